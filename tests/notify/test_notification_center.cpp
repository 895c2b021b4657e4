/*
 * Tests NotificationCenter against a FakeNotificationServer on the session bus, which records the
 * notifications it receives and can be told to refuse or ignore calls. The tests cover how
 * replacement ids chain per notification name, that CreateNotification gives nullptr when no
 * service or no bus is reachable, and that a failed presentation throws quickly and stores no id.
 * main doubles as a helper: started with the child argument, it only creates a record and prints
 * the outcome, so one test can probe a missing bus in a fresh process with its own environment.
 */
#include "platform/notification_center.h"
#include "support/fake_notification_server.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using platform::Notification;
using platform::NotificationCenter;

namespace {

// Run as a child process: reports whether a record could be created on whatever bus the
// environment names.
const char createInChildArgument[] = "--create-notification";

int CreateInChild()
{
    NotificationCenter center;
    // No newline is written, so the parent can compare the whole output exactly.
    std::fputs(center.CreateNotification() ? "record" : "none", stdout);
    return 0;
}

Notification MakeNotification(const QString& name, const QString& body)
{
    Notification notification;
    notification.Name = name;
    notification.Title = QStringLiteral("Tolvex-Client");
    notification.AlertBody = body;
    return notification;
}

} // namespace

class NotificationCenterTest : public QObject
{
    Q_OBJECT

private slots:
    void presentedNotificationReplacesOnlyItsOwnName()
    {
        FakeNotificationServer server;
        QVERIFY(server.start());
        NotificationCenter center;
        QVERIFY(center.CreateNotification() != nullptr);

        center.PresentNotification(
            MakeNotification(QStringLiteral("Tolvex-Client"), QStringLiteral("first")));
        center.PresentNotification(
            MakeNotification(QStringLiteral("Tolvex-Client"), QStringLiteral("second")));
        center.PresentNotification(
            MakeNotification(QStringLiteral("other"), QStringLiteral("third")));
        center.PresentNotification(
            MakeNotification(QStringLiteral("Tolvex-Client"), QStringLiteral("fourth")));

        const QList<FakeNotificationServer::Received> received = server.notifications();
        QCOMPARE(received.size(), 4);
        for (const FakeNotificationServer::Received& one : received) {
            // appName stays the same even for the notification named other, so Name only decides
            // which earlier notification gets replaced.
            QCOMPARE(one.appName, QStringLiteral("Tolvex-Client"));
            QCOMPARE(one.summary, QStringLiteral("Tolvex-Client"));
        }
        QCOMPARE(received[0].body, QStringLiteral("first"));
        // The first notification of a name replaces nothing, shown as id 0.
        QCOMPARE(received[0].replacesId, 0u);
        QCOMPARE(received[1].body, QStringLiteral("second"));
        // The second notification with the same name replaces the id the server gave the first.
        QCOMPARE(received[1].replacesId, received[0].id);
        QCOMPARE(received[2].body, QStringLiteral("third"));
        // A different name starts its own chain and gets a new id.
        QCOMPARE(received[2].replacesId, 0u);
        QVERIFY(received[2].id != received[0].id);
        QCOMPARE(received[3].body, QStringLiteral("fourth"));
        // The fourth chains to the latest notification of its own name, the second, and not to the
        // third, which was sent in between.
        QCOMPARE(received[3].replacesId, received[1].id);
    }

    void noRecordWithoutService()
    {
        // A bus that can start a real notification service on demand would answer, so the first
        // check cannot hold there and the test is skipped.
        if (QDBusConnection::sessionBus().interface()->activatableServiceNames().value().contains(
                QStringLiteral("org.freedesktop.Notifications")))
            QSKIP("this machine's session bus can start a real notification service");
        NotificationCenter center;
        QVERIFY(center.CreateNotification() == nullptr);

        FakeNotificationServer server;
        QVERIFY(server.start());
        QVERIFY(center.CreateNotification() != nullptr);
        // The same center reports the service as gone after stop, so availability is not fixed by
        // earlier calls.
        server.stop();
        QVERIFY(center.CreateNotification() == nullptr);
    }

    void noRecordWithoutSessionBus()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The address names a socket in an empty temporary directory, so connecting must fail. The
        // check runs in a child so that the changed environment reaches a process that has not yet
        // opened a session bus connection.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus")));
        QProcess child;
        child.setProcessEnvironment(environment);
        // The child runs this same test program with the helper argument, which main handles.
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(createInChildArgument)});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        // Exit code 0 together with the output "none" means CreateNotification returned nullptr
        // without crashing or throwing.
        QCOMPARE(child.readAllStandardOutput(), QByteArray("none"));
    }

    void failedPresentationThrows_data()
    {
        QTest::addColumn<FakeNotificationServer::Answer>("answer");
        QTest::newRow("refused") << FakeNotificationServer::Answer::Refuse;
        QTest::newRow("unanswered") << FakeNotificationServer::Answer::Ignore;
    }

    void failedPresentationThrows()
    {
        QFETCH(FakeNotificationServer::Answer, answer);
        FakeNotificationServer server;
        QVERIFY(server.start());
        server.setAnswer(answer);
        NotificationCenter center;
        const Notification notification =
            MakeNotification(QStringLiteral("Tolvex-Client"), QStringLiteral("body"));

        QElapsedTimer clock;
        clock.start();
        QVERIFY_THROWS_EXCEPTION(platform::NotificationError,
                                 center.PresentNotification(notification));
        // The event loop stands still meanwhile, so the wait must stay short.
        QVERIFY(clock.elapsed() < 10000);
        // Neither a refused call nor an unanswered one is recorded as shown.
        QVERIFY(server.notifications().isEmpty());

        // A failure leaves no id behind: the next notification replaces nothing.
        server.setAnswer(FakeNotificationServer::Answer::Show);
        center.PresentNotification(notification);
        QCOMPARE(server.notifications().value(0).replacesId, 0u);
    }
};

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // Child mode needs exactly one argument equal to the helper flag; any other command line goes
    // to QTest.
    if (argc == 2 && qstrcmp(argv[1], createInChildArgument) == 0)
        return CreateInChild();
    NotificationCenterTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_notification_center.moc"
