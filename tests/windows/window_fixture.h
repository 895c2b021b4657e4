#pragma once

#include "platform/application.h"
#include "support/fake_notification_server.h"
#include "support/http_test_server.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <functional>
#include <memory>

// The program's three windows, created as at start-up, against a service on loopback, a
// notification service on the test's private bus and a settings file in a temporary directory
// (argument 0 names a program in that directory). Resets the run-wide state on both ends.
class WindowFixture
{
public:
    WindowFixture();
    ~WindowFixture();

    QString settingsPath() const;
    void writeSettings(const QByteArray& bytes) const;
    QByteArray settingsBytes() const;
    // A complete settings file as a save writes it.
    static QByteArray completeSettings(const QString& user, const QString& password,
                                       const QString& host, int minutes);

    // Runs code as an event handler of a running event loop: a failure that escapes it goes to
    // the default exception handler (an error dialog), as in the running program.
    void runAsEvent(const std::function<void()>& handler);

    QTemporaryDir directory;
    HttpTestServer service;
    FakeNotificationServer notifications;
    std::unique_ptr<platform::Application> application;
};
