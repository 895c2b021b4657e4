/*
 * Builds an isolated environment for window tests: a temporary directory, a loopback HTTP service,
 * a notification server, and the application with its three windows. The constructor points the
 * service base address at the loopback server and clears the run-wide client state before any
 * window exists. runProgram deletes those windows and lets the application create them again. It
 * then arms a drive timer and a watchdog timer and blocks in Run until the program ends.
 */
#include "window_fixture.h"

#include "client/info.h"
#include "client/programm.h"
#include "setup/setup.h"
#include "shared/service_url.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <algorithm>

namespace {
// Far longer than any run of these tests takes.
constexpr std::chrono::seconds RunLimit{20};
constexpr std::chrono::milliseconds MinimumDriveDelay{1};
} // namespace

WindowFixture::WindowFixture()
{
    Q_INIT_RESOURCE(resources);
    // Construction throws rather than letting a test run with no directory or notification server.
    if (!directory.isValid() || !notifications.start())
        throw std::runtime_error("test fixture cannot start");
    SetServiceBaseAddress(service.baseAddress());
    // Clearing here and in the destructor keeps state from one test out of the next.
    ClientState = {};
    SetupGespeichert.clear();
    application = std::make_unique<platform::Application>(
        directory.filePath(QStringLiteral("tolvex-client")).toUtf8());
    application->Initialize();
    Client = new TClient;
    SetupForm = new TSetupForm;
    AboutBox = new TAboutBox;
}

WindowFixture::~WindowFixture()
{
    // Windows go before the application they were created under.
    destroyWindows();
    application.reset();
    ClientState = {};
    SetupGespeichert.clear();
}

QString WindowFixture::settingsPath() const
{
    return directory.filePath(QStringLiteral("Settings.cfg"));
}

void WindowFixture::writeSettings(const QByteArray& bytes) const
{
    QFile file(settingsPath());
    // A short write fails the same way as a failed open; Truncate drops any earlier content.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("settings file cannot be written");
}

QByteArray WindowFixture::settingsBytes() const
{
    QFile file(settingsPath());
    // A missing or unreadable file gives an empty array, just like an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WindowFixture::runAsEvent(const std::function<void()>& handler)
{
    application->RunNestedLoop([this, &handler] {
        application->Dispatch(handler);
        return 0;
    });
}

ProgramRunResult WindowFixture::runProgram(const std::function<void()>& drive,
                                           std::chrono::milliseconds driveAfter)
{
    // The constructor's windows must not survive next to the program's own.
    destroyWindows();
    application->CreateForm(Client);
    application->CreateForm(SetupForm);
    application->CreateForm(AboutBox);

    ProgramRunResult result;
    {
        QObject timers; // cancels both timers once Run has returned or thrown
        // Always a timer, never a queued call: the painting before a blocking request takes
        // queued calls but no timers, and the drive must not run inside the start-up update.
        const std::chrono::milliseconds timerDelay = std::max(driveAfter, MinimumDriveDelay);
        // The default driveAfter of 0 becomes 1 ms, so the drive still arrives through a timer;
        // 500 ms stays 500 ms.
        QTimer::singleShot(timerDelay, &timers, [&result, &drive] {
            result.driven = true;
            drive();
        });
        // QFAIL only records the failure and returns from this lambda; Terminate is what makes Run
        // return.
        QTimer::singleShot(RunLimit, &timers, [this, &result] {
            result.hung = true;
            application->Terminate();
            QFAIL("the program did not end within 20 s");
        });
        // Both lambdas hold result by reference, which is safe because their timers die with the
        // block's QObject.
        result.exitCode = application->Run();
    }
    return result;
}

// Nulling after delete makes a second call harmless, as in the destructor after runProgram.
void WindowFixture::destroyWindows()
{
    delete AboutBox;
    delete SetupForm;
    delete Client;
    AboutBox = nullptr;
    SetupForm = nullptr;
    Client = nullptr;
}
