/*
 * Runs a fake notification service: the service object lives on a thread of its own and is
 * exported on a separately named session-bus connection, which start opens and stop closes. Notify
 * records each call, refuses it or withholds the reply, according to the Answer set through
 * setAnswer. The test reads the records from its own thread, so a mutex guards the answer and the
 * records. start does nothing when already running, and stop undoes its steps.
 */
#include "support/fake_notification_server.h"

#include <QAtomicInt>
#include <QDBusConnection>
#include <QDBusContext>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <QVariantMap>

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

QString NewConnectionName()
{
    // The atomic counter gives each server a distinct connection name, even when servers are made
    // on different threads, so two servers never share one named connection.
    static QAtomicInt counter;
    return QStringLiteral("fake-notification-server-%1").arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

// The exported object; it lives on the server's thread, the test reads it from its own.
class FakeNotificationService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    void setAnswer(FakeNotificationServer::Answer answer)
    {
        QMutexLocker lock(&mutex_);
        answer_ = answer;
    }

    QList<FakeNotificationServer::Received> received() const
    {
        QMutexLocker lock(&mutex_);
        return received_;
    }

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& /*appIcon*/,
                const QString& summary, const QString& body, const QStringList& /*actions*/,
                const QVariantMap& /*hints*/, int /*expireTimeout*/)
    {
        QMutexLocker lock(&mutex_);
        switch (answer_) {
        case FakeNotificationServer::Answer::Refuse:
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                           QStringLiteral("notifications are refused"));
            return 0;
        case FakeNotificationServer::Answer::Ignore:
            // A delayed reply that is never sent leaves the caller waiting until its own call
            // times out.
            setDelayedReply(true);
            return 0;
        case FakeNotificationServer::Answer::Show:
            break;
        }
        // As the freedesktop protocol says: a replacement keeps the id it replaces.
        const uint id = replacesId != 0 ? replacesId : ++lastId_;
        received_.append({appName, replacesId, summary, body, id});
        return id;
    }

    void CloseNotification(uint /*id*/) {}

    QStringList GetCapabilities() { return {QStringLiteral("body")}; }

    QString GetServerInformation(QString& vendor, QString& version, QString& protocolVersion)
    {
        vendor = QStringLiteral("Tests");
        version = QStringLiteral("1.0");
        protocolVersion = QStringLiteral("1.2");
        return QStringLiteral("Fake notification server");
    }

private:
    mutable QMutex mutex_;
    FakeNotificationServer::Answer answer_ = FakeNotificationServer::Answer::Show;
    QList<FakeNotificationServer::Received> received_;
    uint lastId_ = 0;
};

FakeNotificationServer::FakeNotificationServer()
    : connectionName_(NewConnectionName()), thread_(std::make_unique<QThread>()),
      service_(std::make_unique<FakeNotificationService>())
{
    // Moved before start, so D-Bus delivers the service's calls on thread_, and a blocking call
    // from the main thread still gets its answer.
    service_->moveToThread(thread_.get());
}

FakeNotificationServer::~FakeNotificationServer()
{
    stop();
}

bool FakeNotificationServer::start()
{
    if (running_)
        return true;
    thread_->start();
    // Set before the bus steps so that the stop in the failure branch below also ends the thread
    // that was just started.
    running_ = true;
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_);
    if (!bus.isConnected() ||
        !bus.registerObject(objectPath, service_.get(), QDBusConnection::ExportAllSlots) ||
        !bus.registerService(serviceName)) {
        stop();
        return false;
    }
    return true;
}

void FakeNotificationServer::stop()
{
    if (!running_)
        return;
    // The connection is looked up by its name; the service and object must be unregistered before
    // disconnectFromBus drops that name.
    QDBusConnection bus(connectionName_);
    if (bus.isConnected()) {
        bus.unregisterService(serviceName);
        bus.unregisterObject(objectPath);
    }
    QDBusConnection::disconnectFromBus(connectionName_);
    thread_->quit();
    thread_->wait();
    running_ = false;
}

void FakeNotificationServer::setAnswer(Answer answer)
{
    service_->setAnswer(answer);
}

QList<FakeNotificationServer::Received> FakeNotificationServer::notifications() const
{
    return service_->received();
}

bool FakeNotificationServer::waitForNotifications(int count, int timeoutMs) const
{
    // qWaitFor keeps processing the caller's events between checks and returns false once
    // timeoutMs has passed with too few records.
    return QTest::qWaitFor([&] { return service_->received().size() >= count; }, timeoutMs);
}

#include "fake_notification_server.moc"
