// The real program on a virtual X display (Xvfb), started as a user starts it: from a directory of
// its own beside its settings file, against the stand-in service on loopback, with a notification
// service on the test's private session bus. It is driven with xdotool like a user would.

#include "shared/password_encoding.h"
#include "support/closed_port.h"
#include "support/fake_notification_server.h"
#include "support/program_files.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <optional>
#include <sys/prctl.h>

namespace {

const QString User = QStringLiteral("demo");
const QString Password = QStringLiteral("demo-passwort");
const QString Host = QStringLiteral("heim.tolvex.example");
constexpr int ChildTimeoutMs = 5000;

// A child process that never outlives its owner, whether the test passed or failed, nor the test
// process, should that be killed (a time-out, say).
class ChildProcess : public QProcess
{
public:
    ChildProcess()
    {
        setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    }

    ~ChildProcess() override
    {
        if (state() == NotRunning)
            return;
        terminate();
        if (!waitForFinished(ChildTimeoutMs)) {
            kill();
            waitForFinished(ChildTimeoutMs);
        }
    }
};

// Waits until the process has printed a whole line, or has ended, or time is up.
bool WaitForLine(QProcess& process, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    return true;
}

// What the program wrote to stderr, less the lines of Qt's own categorised logging.
QString OwnErrorOutput(const QByteArray& bytes)
{
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.removeIf([](const QString& line) { return line.startsWith(QLatin1String("qt.")); });
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void normalStartNotifiesAndEndsByMenu();
    void unreachableServiceEndsStartWithReport();

private:
    QProcessEnvironment displayEnvironment() const;
    // The output of xdotool on the virtual display; nothing when it failed or found nothing.
    std::optional<QByteArray> xdotool(const QStringList& arguments);
    QStringList visibleWindows(const QStringList& searchTerms);
    void startStandin(ChildProcess& standin);
    // Copies the program into dir beside a complete settings file and starts it there.
    void startProgram(const QTemporaryDir& dir, ChildProcess& program);

    QString xdotoolPath_;
    QTemporaryDir runtimeDir_; // the program's XDG_RUNTIME_DIR, so that Qt does not warn of none
    ChildProcess xvfb_;
    QString display_;
};

void TestEndToEnd::initTestCase()
{
    const QString xvfbPath = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    xdotoolPath_ = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xvfbPath.isEmpty())
        QSKIP("Xvfb is not installed (scripts/install-deps installs it)");
    if (xdotoolPath_.isEmpty())
        QSKIP("xdotool is not installed (scripts/install-deps installs it)");
    QVERIFY(runtimeDir_.isValid());

    // Xvfb picks a free display itself and writes its number to the given descriptor: stdout.
    xvfb_.setStandardErrorFile(QProcess::nullDevice());
    xvfb_.start(xvfbPath,
                {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                 QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                 QStringLiteral("tcp")});
    QVERIFY2(xvfb_.waitForStarted(ChildTimeoutMs), qPrintable(xvfb_.errorString()));
    QVERIFY2(WaitForLine(xvfb_, 15000), "Xvfb did not report its display number");
    display_ = QLatin1Char(':') + QString::fromLatin1(xvfb_.readLine()).trimmed();
}

QProcessEnvironment TestEndToEnd::displayEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir_.path());
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

std::optional<QByteArray> TestEndToEnd::xdotool(const QStringList& arguments)
{
    ChildProcess tool;
    tool.setProcessEnvironment(displayEnvironment());
    tool.start(xdotoolPath_, arguments);
    if (!tool.waitForFinished(ChildTimeoutMs) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0)
        return std::nullopt;
    return tool.readAllStandardOutput();
}

QStringList TestEndToEnd::visibleWindows(const QStringList& searchTerms)
{
    const std::optional<QByteArray> ids = xdotool(
        QStringList{QStringLiteral("search"), QStringLiteral("--onlyvisible")} + searchTerms);
    return ids ? QString::fromLatin1(*ids).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
               : QStringList();
}

void TestEndToEnd::startStandin(ChildProcess& standin)
{
    standin.start(QStringLiteral(STANDIN_PROGRAM),
                  {QStringLiteral("--port"), QString::number(SERVICE_PORT)});
    QVERIFY2(standin.waitForStarted(ChildTimeoutMs), qPrintable(standin.errorString()));
    // Its first line, the base address, comes once it listens.
    QVERIFY2(WaitForLine(standin, 10000),
             qPrintable(QStringLiteral("the stand-in service did not start: ") +
                        QString::fromUtf8(standin.readAllStandardError())));
    QCOMPARE(standin.readLine().trimmed(),
             QByteArray("http://127.0.0.1:" + QByteArray::number(SERVICE_PORT)));
}

void TestEndToEnd::startProgram(const QTemporaryDir& dir, ChildProcess& program)
{
    const QString path = CopyProgramBesideSettings(QStringLiteral(CLIENT_PROGRAM), dir,
                                                   CompleteSettingsFile(User, Password, Host, 1));
    QVERIFY(!path.isEmpty());

    program.setProcessEnvironment(displayEnvironment());
    program.setWorkingDirectory(dir.path());
    program.start(path, {});
    QVERIFY2(program.waitForStarted(ChildTimeoutMs), qPrintable(program.errorString()));
}

void TestEndToEnd::normalStartNotifiesAndEndsByMenu()
{
    FakeNotificationServer notifications;
    QVERIFY(notifications.start());
    ChildProcess standin;
    startStandin(standin);
    if (QTest::currentTestFailed())
        return;
    const QTemporaryDir dir;
    ChildProcess program;
    startProgram(dir, program);
    if (QTest::currentTestFailed())
        return;

    // The start-up update reports its result as a desktop notification.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     return !notifications.notifications().isEmpty() ||
                            program.state() == QProcess::NotRunning;
                 },
                 30000),
             "neither a notification nor an end of the program within 30 s");
    QVERIFY2(!notifications.notifications().isEmpty(),
             qPrintable(QStringLiteral("no notification; the program wrote: ") +
                        QString::fromUtf8(program.readAllStandardError())));
    const FakeNotificationServer::Received shown = notifications.notifications().first();
    QCOMPARE(shown.appName, QStringLiteral("Tolvex-Client"));
    QCOMPARE(shown.summary, QStringLiteral("Tolvex-Client"));
    QCOMPARE(shown.body, QStringLiteral("IP-Update erfolgreich"));

    // Ends like a user ends it: the menu "Datei", then its last entry "Beenden".
    QStringList mainWindow;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     mainWindow = visibleWindows(
                         {QStringLiteral("--name"), QStringLiteral("^Tolvex-Client$")});
                     return mainWindow.size() == 1;
                 },
                 10000),
             "the main window is not on the screen");
    QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), mainWindow.first(),
                     QStringLiteral("20"), QStringLiteral("10"), QStringLiteral("click"),
                     QStringLiteral("1")}));
    // The open menu is a window of its own; keys typed before it is there reach the main window.
    const QString pid = QString::number(program.processId());
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     return visibleWindows({QStringLiteral("--pid"), pid}).size() == 2;
                 },
                 10000),
             "the menu \"Datei\" did not open");
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")}));

    QVERIFY2(program.waitForFinished(10000), "the program did not end after \"Beenden\"");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(OwnErrorOutput(program.readAllStandardError()), QString());
}

void TestEndToEnd::unreachableServiceEndsStartWithReport()
{
    // Every connection to the service is refused for the whole test.
    const ClosedPort service(SERVICE_PORT);
    FakeNotificationServer notifications;
    QVERIFY(notifications.start());
    const QTemporaryDir dir;
    ChildProcess program;
    startProgram(dir, program);
    if (QTest::currentTestFailed())
        return;

    QVERIFY2(program.waitForFinished(20000), "the program did not end");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    const QString report = OwnErrorOutput(program.readAllStandardError());
    // The failure's class, the program file and the message.
    QVERIFY2(report.contains(QStringLiteral("HttpError")) &&
                 report.contains(QStringLiteral("tolvex-client")) &&
                 report.contains(QStringLiteral("Keine Verbindung zu 127.0.0.1 möglich")),
             qPrintable(report));
    QVERIFY2(!report.contains(Password) && !report.contains(Verschluesseln(Password)),
             "the report holds the password");
    QVERIFY(notifications.notifications().isEmpty());
}

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "test_end_to_end.moc"
