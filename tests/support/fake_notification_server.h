#pragma once

#include <QList>
#include <QString>
#include <memory>

class FakeNotificationService;
class QThread;

// The freedesktop notification service (org.freedesktop.Notifications) on the test's private
// session bus. It answers on a connection and a thread of its own, so a test may call it with a
// blocking call from the main thread.
class FakeNotificationServer
{
public:
    struct Received
    {
        QString appName;
        uint replacesId = 0;
        QString summary;
        QString body;
        uint id = 0; // the id the service answered with
    };

    enum class Answer
    {
        Show,   // record the notification and return its id
        Refuse, // reply with a D-Bus error, record nothing
        Ignore, // never reply, record nothing
    };

    FakeNotificationServer();
    ~FakeNotificationServer();

    // Takes the service name; false when that fails (e.g. another owner holds it).
    bool start();
    // Gives the service name up; the bus then has no notification service again.
    void stop();

    void setAnswer(Answer answer);
    // Notifications shown so far, oldest first.
    QList<Received> notifications() const;
    // Runs the caller's event loop until at least count notifications arrived or timeoutMs ran out.
    bool waitForNotifications(int count, int timeoutMs = 5000) const;

private:
    const QString connectionName_;
    std::unique_ptr<QThread> thread_;
    std::unique_ptr<FakeNotificationService> service_;
    bool running_ = false;
};
