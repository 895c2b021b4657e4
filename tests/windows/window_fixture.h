#pragma once

#include "platform/application.h"
#include "support/fake_notification_server.h"
#include "support/http_test_server.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>

// What a run of the program's own start-up came to.
struct ProgramRunResult
{
    int exitCode = -1;   // what Run returned
    bool driven = false; // the drive code had its turn
    bool hung = false;   // the watchdog had to end the run; the test has failed then
};

// The program's three windows, created as at start-up, against a service on loopback, a
// notification service on the test's private bus and a settings file in a temporary directory
// (argument 0 names a program in that directory). Writes no settings file unless asked. Resets
// the run-wide state on both ends.
class WindowFixture
{
public:
    WindowFixture();
    ~WindowFixture();

    QString settingsPath() const;
    void writeSettings(const QByteArray& bytes) const;
    QByteArray settingsBytes() const;

    // Runs code as an event handler of a running event loop: a failure that escapes it goes to
    // the default exception handler (an error dialog), as in the running program.
    void runAsEvent(const std::function<void()>& handler);

    // Replaces the fixture's windows by the program's own start-up (once per fixture): the
    // application creates the three windows, shows the main window and runs until the main window
    // closes. drive runs once, driveAfter after the start (inside the settings window's modal
    // showing on a first run), and must lead to the end of the run; a watchdog ends a run that
    // does not end by itself within 20 s and fails the test.
    ProgramRunResult runProgram(const std::function<void()>& drive,
                                std::chrono::milliseconds driveAfter = {});

    QTemporaryDir directory;
    HttpTestServer service;
    FakeNotificationServer notifications;
    std::unique_ptr<platform::Application> application;

private:
    void destroyWindows();
};
