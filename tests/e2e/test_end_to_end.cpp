// The real program on a virtual X display (Xvfb), started as a user starts it: from a directory of
// its own beside its settings file, against the stand-in service on loopback, with a notification
// service on the test's private session bus. It is driven with xdotool like a user would.

#include "shared/password_encoding.h"
#include "support/closed_port.h"
#include "support/fake_notification_server.h"
#include "support/http_test_server.h"
#include "support/program_files.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <csignal>
#include <functional>
#include <optional>
#include <sys/prctl.h>

namespace {

const QString User = QStringLiteral("demo");
const QString Password = QStringLiteral("demo-passwort");
const QString Host = QStringLiteral("heim.tolvex.example");
constexpr int ChildTimeoutMs = 5000;
// The titles of the program's main and settings windows.
const QString MainWindowTitle = QStringLiteral("Tolvex-Client");
const QString SetupWindowTitle = QStringLiteral("Tolvex-Setup");

// A child process that never outlives its owner, whether the test passed or failed, nor the test
// process, should that be killed (a time-out, say).
class ChildProcess : public QProcess
{
public:
    ChildProcess()
    {
        setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    }

    // True once the process has ended, also when it ended before this call, which
    // QProcess::waitForFinished counts as a failure once the event loop has seen the end.
    bool waitForEnd(int timeoutMs) { return state() == NotRunning || waitForFinished(timeoutMs); }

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

// The service for the tests that time the program's requests: answers "/ip.php" with an address
// and "/update.php" with "OK", holding an update's answer back for a while when asked to, and
// notes when each request arrived.
class TimedService
{
public:
    static constexpr unsigned long UpdateDelayMs = 2500;

    TimedService() : server_(SERVICE_PORT)
    {
        server_.setAnswerForPath("/ip.php", HttpTestServer::Answer::text(200, "1.2.3.4"));
        server_.setAnswerForPath("/update.php", HttpTestServer::Answer::text(200, "OK"));
        clock_.start();
        // Runs in the server's thread: holding it back holds the answer back.
        server_.setRequestObserver([this](const QByteArray& request) {
            const QByteArray target = HttpTestServer::targets({request}).value(0);
            {
                const QMutexLocker lock(&mutex_);
                arrivals_.append({target.split('?').first(), clock_.elapsed()});
            }
            if (request.startsWith("GET /update.php") && slowUpdates) {
                updateWaits = true;
                QThread::msleep(UpdateDelayMs);
                updateAnswered = true;
            }
        });
    }

    struct Arrival
    {
        QByteArray path;
        qint64 atMs;
    };
    QList<Arrival> arrivals() const
    {
        const QMutexLocker lock(&mutex_);
        return arrivals_;
    }

    std::atomic<bool> slowUpdates{false};
    std::atomic<bool> updateWaits{false};
    std::atomic<bool> updateAnswered{false};

private:
    HttpTestServer server_;
    QElapsedTimer clock_;
    mutable QMutex mutex_;
    QList<Arrival> arrivals_;
};

// The program on a desktop: under a window manager, against the timed service.
struct DesktopRun
{
    TimedService service;
    FakeNotificationServer notifications;
    QTemporaryDir dir;
    ChildProcess windowManager;
    ChildProcess rootWatch; // what happens to the windows, as the root window sees it
    ChildProcess program;
};

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void normalStartNotifiesAndEndsByMenu();
    void unreachableServiceEndsStartWithReport();
    void inputDuringARequestIsHandledWhenItEnds_data();
    void inputDuringARequestIsHandledWhenItEnds();
    void windowKeptHiddenHoldsNoRequest();
    void firstStartKeepsTheSettingsWindowOnScreen_data();
    void firstStartKeepsTheSettingsWindowOnScreen();
    void firstStartTakesNoInputOnTheMainWindow();
    void startUnderABusyWindowManagerHidesTheSettingsWindow();

private:
    QProcessEnvironment displayEnvironment() const;
    // The output of xdotool on the virtual display; nothing when it failed or found nothing.
    std::optional<QByteArray> xdotool(const QStringList& arguments);
    QStringList visibleWindows(const QStringList& searchTerms);
    // The visible windows whose title is title.
    QStringList visibleWindowsTitled(const QString& title);
    void startStandin(ChildProcess& standin);
    // Copies the program into dir beside a settings file holding settings (by default a complete
    // one) and starts it there.
    void startProgram(const QTemporaryDir& dir, ChildProcess& program,
                      const QByteArray& settings = CompleteSettingsFile(User, Password, Host, 1));
    // Starts a window manager on the virtual display, as a desktop has one.
    void startWindowManager(ChildProcess& windowManager);
    // Runs wmctrl on the virtual display; false when it failed.
    bool wmctrl(const QStringList& arguments);
    // Starts the window manager, the watch of the root window and the program beside settings. A
    // busy window manager is held stopped from the program's start until startedUp says that the
    // program has done what it does at its start (and half a second more for what follows at
    // once), so that the window manager takes all of that up at once afterwards, as one busy
    // elsewhere does.
    void startProgramOnDesktop(DesktopRun& run, const QByteArray& settings, bool busyWindowManager,
                               const std::function<bool()>& startedUp);
    // Whether a window titled title exists, on screen or not.
    bool windowExists(const QString& title);
    // Starts the window manager and the program and waits until the program has sent its
    // start-up update and minimised its main window.
    void startOnDesktop(DesktopRun& run, bool busyWindowManager = false);
    // Starts a first run (a settings file without settings) and waits until both windows are on
    // screen and the settings window is the active one; sets mainWindow_ and setupWindow_.
    void startFirstRunOnDesktop(DesktopRun& run, bool busyWindowManager);
    // Starts watching what happens to the windows on the root window of the virtual display.
    void watchRootWindow(ChildProcess& watch);
    // The windows that the root window saw unmapped or withdrawn, as hexadecimal ids.
    static QStringList unmappedWindows(ChildProcess& watch);
    // The X window id of the active window; empty when there is none.
    QString activeWindow();
    // Brings the minimised main window back on screen and waits until it is active; sets
    // mainWindow_.
    void bringBackMainWindow();
    // Brings the main window back and chooses "Datei" > "Update erzwingen" with mouse and keys.
    void forceUpdate(const ChildProcess& program);

    QString xdotoolPath_;
    QString openboxPath_;
    QString wmctrlPath_;
    QString xevPath_;
    QTemporaryDir runtimeDir_; // the program's XDG_RUNTIME_DIR, so that Qt does not warn of none
    ChildProcess xvfb_;
    QString display_;
    QString mainWindow_;  // the main window's X window id, once found
    QString setupWindow_; // the settings window's, once found
};

void TestEndToEnd::initTestCase()
{
    const QString xvfbPath = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    xdotoolPath_ = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    openboxPath_ = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    wmctrlPath_ = QStandardPaths::findExecutable(QStringLiteral("wmctrl"));
    xevPath_ = QStandardPaths::findExecutable(QStringLiteral("xev"));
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

QStringList TestEndToEnd::visibleWindowsTitled(const QString& title)
{
    return visibleWindows({QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')});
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

void TestEndToEnd::startProgram(const QTemporaryDir& dir, ChildProcess& program,
                                const QByteArray& settings)
{
    const QString path = CopyProgramBesideSettings(QStringLiteral(CLIENT_PROGRAM), dir, settings);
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
                     mainWindow = visibleWindowsTitled(MainWindowTitle);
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

    QVERIFY2(program.waitForEnd(10000), "the program did not end after \"Beenden\"");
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

    QVERIFY2(program.waitForEnd(20000), "the program did not end");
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

void TestEndToEnd::startWindowManager(ChildProcess& windowManager)
{
    windowManager.setProcessEnvironment(displayEnvironment());
    windowManager.setProcessChannelMode(QProcess::MergedChannels);
    // The previous test's window manager may still hold the display for a moment after it ended:
    // --replace waits for it to let go, and one that gave up all the same is started again.
    QByteArray said;
    const bool started = QTest::qWaitFor(
        [&] {
            if (windowManager.state() == QProcess::NotRunning) {
                said += windowManager.readAll();
                windowManager.start(openboxPath_, {QStringLiteral("--replace")});
                if (!windowManager.waitForStarted(ChildTimeoutMs))
                    said += windowManager.errorString().toUtf8() + '\n';
            }
            // wmctrl -m answers once a window manager has taken the display.
            return wmctrl({QStringLiteral("-m")});
        },
        20000);
    said += windowManager.readAll();
    QVERIFY2(started, qPrintable(QStringLiteral("the window manager did not start: ") +
                                 QString::fromLocal8Bit(said)));
}

bool TestEndToEnd::wmctrl(const QStringList& arguments)
{
    ChildProcess tool;
    tool.setProcessEnvironment(displayEnvironment());
    tool.setStandardOutputFile(QProcess::nullDevice());
    tool.setStandardErrorFile(QProcess::nullDevice());
    tool.start(wmctrlPath_, arguments);
    return tool.waitForFinished(ChildTimeoutMs) && tool.exitStatus() == QProcess::NormalExit &&
           tool.exitCode() == 0;
}

void TestEndToEnd::startProgramOnDesktop(DesktopRun& run, const QByteArray& settings,
                                         bool busyWindowManager,
                                         const std::function<bool()>& startedUp)
{
    QVERIFY2(!openboxPath_.isEmpty() && !wmctrlPath_.isEmpty(),
             "openbox or wmctrl is not installed (scripts/install-deps installs them)");
    startWindowManager(run.windowManager);
    watchRootWindow(run.rootWatch);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(run.notifications.start());
    const auto windowManager = pid_t(run.windowManager.processId());
    if (busyWindowManager)
        ::kill(windowManager, SIGSTOP);
    startProgram(run.dir, run.program, settings);
    if (busyWindowManager) {
        const bool done = QTest::qWaitFor(startedUp, 30000);
        QTest::qWait(500);
        ::kill(windowManager, SIGCONT);
        QVERIFY2(done, "the program did not start up while the window manager was busy");
    }
}

bool TestEndToEnd::windowExists(const QString& title)
{
    const std::optional<QByteArray> ids =
        xdotool({QStringLiteral("search"), QStringLiteral("--name"),
                 QLatin1Char('^') + title + QLatin1Char('$')});
    return ids && !ids->trimmed().isEmpty();
}

void TestEndToEnd::startOnDesktop(DesktopRun& run, bool busyWindowManager)
{
    // Started up once the start-up update has been answered and reported.
    startProgramOnDesktop(run, CompleteSettingsFile(User, Password, Host, 1), busyWindowManager,
                          [&run] { return !run.notifications.notifications().isEmpty(); });
    if (QTest::currentTestFailed())
        return;
    FakeNotificationServer& notifications = run.notifications;
    ChildProcess& program = run.program;
    QVERIFY2(
        QTest::qWaitFor([&] { return !notifications.notifications().isEmpty(); }, 30000),
        qPrintable(QStringLiteral("no notification of the start-up update; the program wrote: ") +
                   QString::fromUtf8(program.readAllStandardError())));
    // Started: the main window minimises itself shortly after the start-up update.
    QVERIFY2(
        QTest::qWaitFor([this] { return visibleWindowsTitled(MainWindowTitle).isEmpty(); }, 10000),
        "the main window did not minimise itself");
}

void TestEndToEnd::startFirstRunOnDesktop(DesktopRun& run, bool busyWindowManager)
{
    // A settings file without the mark of a saved setup: the program starts with the settings
    // window, shown modally.
    // Started up once both windows exist: the program then waits in the modal showing.
    startProgramOnDesktop(run, QByteArray(), busyWindowManager, [this] {
        return windowExists(MainWindowTitle) && windowExists(SetupWindowTitle);
    });
    if (QTest::currentTestFailed())
        return;
    QStringList mainWindow;
    QStringList setupWindow;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     mainWindow = visibleWindowsTitled(MainWindowTitle);
                     setupWindow = visibleWindowsTitled(SetupWindowTitle);
                     return mainWindow.size() == 1 && setupWindow.size() == 1;
                 },
                 20000),
             qPrintable(QStringLiteral("the main window (%1) and the settings window (%2) are "
                                       "not both on screen; the program %3 and wrote: %4")
                            .arg(mainWindow.size())
                            .arg(setupWindow.size())
                            .arg(run.program.state() == QProcess::Running ? QStringLiteral("runs")
                                                                          : QStringLiteral("ended"),
                                 QString::fromUtf8(run.program.readAllStandardError()))));
    mainWindow_ = mainWindow.first();
    setupWindow_ = setupWindow.first();
    QVERIFY2(QTest::qWaitFor([this] { return activeWindow() == setupWindow_; }, 5000),
             "the settings window is not the active window");
}

void TestEndToEnd::watchRootWindow(ChildProcess& watch)
{
    QVERIFY2(!xevPath_.isEmpty(), "xev is not installed (scripts/install-deps installs it)");
    watch.setProcessEnvironment(displayEnvironment());
    watch.start(xevPath_, {QStringLiteral("-root"), QStringLiteral("-event"),
                           QStringLiteral("substructure")});
    QVERIFY2(watch.waitForStarted(ChildTimeoutMs), qPrintable(watch.errorString()));
    // It watches once it reports a message to the root window, as a switch of workspace sends.
    QByteArray seen;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     wmctrl({QStringLiteral("-s"), QStringLiteral("0")});
                     seen += watch.readAllStandardOutput();
                     return seen.contains("ClientMessage");
                 },
                 10000),
             "xev does not watch the root window");
}

QStringList TestEndToEnd::unmappedWindows(ChildProcess& watch)
{
    // xev reports each on two lines: "UnmapNotify event, ..., synthetic YES|NO, ...", then
    // "event 0x..., window 0x..., from_configure ...". A window that the program hides is
    // reported so (the notice to the window manager), whether or not it had been mapped yet.
    watch.waitForReadyRead(200);
    static const QRegularExpression unmap(
        QStringLiteral(R"(UnmapNotify event[^\n]*\n\s*event 0x[0-9a-f]+, window 0x([0-9a-f]+))"));
    QStringList windows;
    const QString output = QString::fromLatin1(watch.readAllStandardOutput());
    for (const QRegularExpressionMatch& match : unmap.globalMatch(output))
        windows << match.captured(1);
    return windows;
}

QString TestEndToEnd::activeWindow()
{
    const std::optional<QByteArray> active = xdotool({QStringLiteral("getactivewindow")});
    return active ? QString::fromLatin1(active->trimmed()) : QString();
}

void TestEndToEnd::bringBackMainWindow()
{
    // The window manager iconified the main window after the start; a user brings it back.
    QStringList mainWindow;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     wmctrl({QStringLiteral("-F"), QStringLiteral("-a"), MainWindowTitle});
                     mainWindow = visibleWindowsTitled(MainWindowTitle);
                     return mainWindow.size() == 1;
                 },
                 10000),
             "the main window did not come back on the screen");
    mainWindow_ = mainWindow.first();
    // Input reaches it once the window manager has made it the active window again and has ended
    // its animation of the restore.
    QVERIFY2(QTest::qWaitFor([this] { return activeWindow() == mainWindow_; }, 10000),
             "the main window did not become active");
    QTest::qWait(500);
}

void TestEndToEnd::forceUpdate(const ChildProcess& program)
{
    bringBackMainWindow();
    if (QTest::currentTestFailed())
        return;
    const QString pid = QString::number(program.processId());
    const qsizetype windowsBefore = visibleWindows({QStringLiteral("--pid"), pid}).size();
    QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), mainWindow_,
                     QStringLiteral("20"), QStringLiteral("10"), QStringLiteral("click"),
                     QStringLiteral("1")}));
    QVERIFY2(
        QTest::qWaitFor(
            [&] {
                return visibleWindows({QStringLiteral("--pid"), pid}).size() == windowsBefore + 1;
            },
            10000),
        "the menu \"Datei\" did not open");
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Return")}));
}

void TestEndToEnd::inputDuringARequestIsHandledWhenItEnds_data()
{
    QTest::addColumn<bool>("closeBox"); // else a click on "Info" in the menu bar
    QTest::newRow("close box") << true;
    QTest::newRow("click on Info") << false;
}

// What a user does while the program waits for the service is handled as soon as the request is
// answered, without any further input such as a mouse move.
void TestEndToEnd::inputDuringARequestIsHandledWhenItEnds()
{
    QFETCH(bool, closeBox);
    DesktopRun run;
    startOnDesktop(run);
    if (QTest::currentTestFailed())
        return;

    run.service.slowUpdates = true;
    forceUpdate(run.program);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(QTest::qWaitFor([&] { return run.service.updateWaits.load(); }, 10000),
             "no update request after \"Update erzwingen\"");
    if (closeBox) {
        QVERIFY(wmctrl({QStringLiteral("-F"), QStringLiteral("-c"), MainWindowTitle}));
    } else {
        // "Info" is the last entry of the menu bar, "Datei" and "Einstellungen" come before it.
        QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), mainWindow_,
                         QStringLiteral("162"), QStringLiteral("10"), QStringLiteral("click"),
                         QStringLiteral("1")}));
    }
    QVERIFY(!run.service.updateAnswered);
    QVERIFY(QTest::qWaitFor([&] { return run.service.updateAnswered.load(); }, 10000));

    if (closeBox) {
        QVERIFY2(run.program.waitForEnd(5000), "the program did not end after its close box");
        QCOMPARE(run.program.exitCode(), 0);
        return;
    }
    const QString pid = QString::number(run.program.processId());
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     return !visibleWindows({QStringLiteral("--pid"), pid, QStringLiteral("--name"),
                                             QStringLiteral("^Form1$")})
                                 .isEmpty();
                 },
                 5000),
             "the About window did not open");
}

// A window that was on screen once and is now kept hidden by the window manager (here on another
// workspace, which unmaps it) is not waited for before a request.
void TestEndToEnd::windowKeptHiddenHoldsNoRequest()
{
    DesktopRun run;
    startOnDesktop(run);
    if (QTest::currentTestFailed())
        return;

    // "Einstellungen" in the menu bar, by keyboard, opens the settings window beside.
    bringBackMainWindow();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("alt"), QStringLiteral("Right"),
                     QStringLiteral("Return")}));
    QVERIFY2(
        QTest::qWaitFor([&] { return visibleWindowsTitled(SetupWindowTitle).size() == 1; }, 10000),
        "the settings window did not open");
    QVERIFY(wmctrl({QStringLiteral("-F"), QStringLiteral("-r"), SetupWindowTitle,
                    QStringLiteral("-t"), QStringLiteral("1")}));
    QVERIFY2(
        QTest::qWaitFor([&] { return visibleWindowsTitled(SetupWindowTitle).isEmpty(); }, 10000),
        "the settings window is still on screen");

    const qsizetype before = run.service.arrivals().size();
    forceUpdate(run.program);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(QTest::qWaitFor([&] { return run.service.arrivals().size() == before + 3; }, 10000));
    const QList<TimedService::Arrival> forced = run.service.arrivals().mid(before);
    QCOMPARE(forced.at(0).path, QByteArray("/ip.php"));
    QCOMPARE(forced.at(1).path, QByteArray("/update.php"));
    QCOMPARE(forced.at(2).path, QByteArray("/ip.php"));
    // Each request used to wait half a second for the hidden window, a second in all.
    const qint64 spanMs = forced.at(2).atMs - forced.at(0).atMs;
    QVERIFY2(spanMs < 800, qPrintable(QStringLiteral("three requests took %1 ms").arg(spanMs)));
}

void TestEndToEnd::firstStartKeepsTheSettingsWindowOnScreen_data()
{
    QTest::addColumn<bool>("busyWindowManager");
    // Each row is a first start in a window manager session of its own.
    QTest::newRow("fresh session 1") << false;
    QTest::newRow("fresh session 2") << false;
    QTest::newRow("fresh session 3") << false;
    QTest::newRow("busy window manager") << true;
}

// The settings window, on screen since its creation, becomes modal where it is: it is never taken
// off the screen, which a window manager still busy with its first showing would not put back.
void TestEndToEnd::firstStartKeepsTheSettingsWindowOnScreen()
{
    QFETCH(bool, busyWindowManager);
    DesktopRun run;
    startFirstRunOnDesktop(run, busyWindowManager);
    if (QTest::currentTestFailed())
        return;

    QTest::qWait(500);
    QCOMPARE(visibleWindowsTitled(SetupWindowTitle), QStringList{setupWindow_});
    const QString setupWindowHex = QString::number(setupWindow_.toULongLong(), 16);
    QVERIFY2(!unmappedWindows(run.rootWatch).contains(setupWindowHex),
             "the settings window was taken off the screen");

    // Closed without a save, it ends the program.
    QVERIFY(wmctrl({QStringLiteral("-F"), QStringLiteral("-c"), SetupWindowTitle}));
    QVERIFY2(run.program.waitForEnd(10000),
             "the program did not end when the settings window closed");
    QCOMPARE(run.program.exitCode(), 0);
}

// While the settings window is shown modally, the main window's menu and close box do nothing,
// and going for the main window hands the activation on to the settings window.
void TestEndToEnd::firstStartTakesNoInputOnTheMainWindow()
{
    DesktopRun run;
    startFirstRunOnDesktop(run, false);
    if (QTest::currentTestFailed())
        return;
    // Aside, where the settings window covers none of it.
    QVERIFY(wmctrl({QStringLiteral("-F"), QStringLiteral("-r"), MainWindowTitle,
                    QStringLiteral("-e"), QStringLiteral("0,0,0,-1,-1")}));
    QTest::qWait(300);

    const QString pid = QString::number(run.program.processId());
    const QStringList windowsBefore = visibleWindows({QStringLiteral("--pid"), pid});
    QCOMPARE(windowsBefore.size(), 2);
    // "Datei", then "Info", the first and the last entry of the menu bar.
    for (const char* x : {"20", "162"}) {
        QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), mainWindow_,
                         QString::fromLatin1(x), QStringLiteral("10"), QStringLiteral("click"),
                         QStringLiteral("1")}));
        QTest::qWait(700);
        QCOMPARE(visibleWindows({QStringLiteral("--pid"), pid}), windowsBefore);
        QVERIFY2(QTest::qWaitFor([this] { return activeWindow() == setupWindow_; }, 5000),
                 "the settings window did not stay the active window");
    }
    QVERIFY(wmctrl({QStringLiteral("-F"), QStringLiteral("-c"), MainWindowTitle}));
    QTest::qWait(1000);
    QVERIFY2(run.program.state() == QProcess::Running,
             "the main window's close box ended the program");
    QCOMPARE(visibleWindows({QStringLiteral("--pid"), pid}), windowsBefore);
}

// A window manager that takes up the program's requests only after the start-up update still
// leaves the settings window hidden and the main window minimised.
void TestEndToEnd::startUnderABusyWindowManagerHidesTheSettingsWindow()
{
    DesktopRun run;
    startOnDesktop(run, true);
    if (QTest::currentTestFailed())
        return;
    QTest::qWait(500);
    QCOMPARE(visibleWindows({QStringLiteral("--pid"), QString::number(run.program.processId())}),
             QStringList());
}

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "test_end_to_end.moc"
