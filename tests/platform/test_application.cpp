// Start-up order, the two ends of a run and the routing of failures by the application object.
#include "platform/application.h"
#include "shared/error.h"
#include "support/dialog_closer.h"
#include "test_forms.h"

#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

// Each test gets a fresh, initialized platform::Application. The static form hooks and
// LoggingForm::log are reset in init because they would otherwise carry over from one test to the
// next.
class TestApplication : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void createFormOnlyRegisters();
    void startUpCreatesAndShowsInOrder();
    void closingTheMainWindowEndsTheRunWithZero();
    void mainWindowClosedInsideStartUpModalShowing();
    void failureBeforeTheLoopLeavesRunAndDestroysWindows();
    void failureInsideTheLoopGoesToTheDefaultHandler();
    void failureOfANestedHandlerReachesItsCaller();
    void fullStopRule_data();
    void fullStopRule();

private:
    void RegisterAll();
    // init builds a new application for each test and cleanup destroys it at the end.
    std::unique_ptr<platform::Application> application_;
};

void TestApplication::init()
{
    LoggingForm::log.clear();
    // Cleared so that a hook set by a previous test cannot run in this test's forms.
    MainTestForm::configure = nullptr;
    SecondTestForm::configure = nullptr;
    application_ = std::make_unique<platform::Application>("tests/program");
    application_->Initialize();
}

void TestApplication::cleanup()
{
    application_.reset();
}

void TestApplication::RegisterAll()
{
    application_->CreateForm(MainWindow);
    application_->CreateForm(SecondWindow);
    application_->CreateForm(ThirdWindow);
}

void TestApplication::createFormOnlyRegisters()
{
    RegisterAll();
    // CreateForm only registers the windows; the global pointers stay null until Run starts up.
    QVERIFY(MainWindow == nullptr);
    QVERIFY(SecondWindow == nullptr);
    QVERIFY(ThirdWindow == nullptr);
}

void TestApplication::startUpCreatesAndShowsInOrder()
{
    // Each flag starts opposite to its expected value, so a show handler that never ran fails both
    // checks.
    bool mainExistedAtSecondShow = false;
    bool thirdExistedAtSecondShow = true;
    bool ticked = false;
    SecondTestForm::configure = [&](SecondTestForm& form) {
        form.onShow = [&] {
            mainExistedAtSecondShow = MainWindow != nullptr;
            thirdExistedAtSecondShow = ThirdWindow != nullptr;
        };
    };
    MainTestForm::configure = [&](MainTestForm& form) {
        form.onShow = [&] {
            // A timer that fell due before the loop ticks only once the loop runs.
            QTimer::singleShot(0, &form, [&] {
                ticked = true;
                LoggingForm::log << "loop";
                MainWindow->Close();
            });
            // The sleep lets the zero timer fall due while the show handler is still running; the
            // log shows that it still fires only after both shows, once the loop of Run has
            // started.
            QTest::qSleep(20);
        };
    };
    RegisterAll();

    QCOMPARE(application_->Run(), 0);

    QCOMPARE(LoggingForm::log, QStringList({"second.show", "main.show", "loop", "main.close"}));
    // When the second window is shown, the main window already exists but the third does not yet.
    QVERIFY(mainExistedAtSecondShow);
    QVERIFY(!thirdExistedAtSecondShow);
    QVERIFY(ticked);
    // The windows are gone once the run has ended.
    QVERIFY(MainWindow == nullptr && SecondWindow == nullptr && ThirdWindow == nullptr);
}

void TestApplication::closingTheMainWindowEndsTheRunWithZero()
{
    MainTestForm::configure = [](MainTestForm& form) {
        form.onShow = [&form] {
            // The close box, as the user presses it.
            QTimer::singleShot(0, &form, [&form] { form.close(); });
        };
    };
    RegisterAll();
    QCOMPARE(application_->Run(), 0);
    // Closing the widget directly rather than through Close must also end Run with 0.
    QCOMPARE(LoggingForm::log.last(), QStringLiteral("main.close"));
}

void TestApplication::mainWindowClosedInsideStartUpModalShowing()
{
    SecondTestForm::configure = [](SecondTestForm& form) {
        // Closing the second window closes the main window from inside the modal loop that the
        // main window's show handler opened.
        form.onClose = [](platform::CloseAction&) { MainWindow->Close(); };
    };
    MainTestForm::configure = [](MainTestForm& form) {
        form.onShow = [] {
            // The zero timer closes the modal window once its loop is running; ShowModal blocks
            // until then.
            QTimer::singleShot(0, SecondWindow, [] { SecondWindow->close(); });
            SecondWindow->ShowModal();
            LoggingForm::log << "modal returned";
        };
    };
    RegisterAll();

    QCOMPARE(application_->Run(), 0);
    // The main window closes before ShowModal returns, yet Run still ends with 0 once the handler
    // finishes.
    QCOMPARE(LoggingForm::log, QStringList({"second.show", "main.show", "second.close",
                                            "main.close", "modal returned"}));
    // Event loops of the process run again after such an end.
    bool laterLoopRan = false;
    QEventLoop later;
    // The 10 ms timer must set the flag before the 50 ms one quits, which shows that this later
    // loop still processes timers.
    QTimer::singleShot(10, &later, [&laterLoopRan] { laterLoopRan = true; });
    QTimer::singleShot(50, &later, &QEventLoop::quit);
    later.exec();
    QVERIFY(laterLoopRan);
}

void TestApplication::failureBeforeTheLoopLeavesRunAndDestroysWindows()
{
    bool loopRan = false;
    MainTestForm::configure = [&](MainTestForm& form) {
        form.onShow = [&] {
            // Tied to the window, so that the call, which never runs, goes with it instead of
            // running in a later test's event loop.
            QTimer::singleShot(0, &form, [&] { loopRan = true; });
            throw Error(QStringLiteral("Keine Verbindung"));
        };
    };
    RegisterAll();
    DialogCloser dialogs;

    QVERIFY_THROWS_EXCEPTION(Error, application_->Run());
    QVERIFY(MainWindow == nullptr && SecondWindow == nullptr && ThirdWindow == nullptr);
    // A failure before the loop leaves Run as an exception and does not appear as a dialog.
    QVERIFY(dialogs.texts().isEmpty());
    // The timer queued in the show handler never fired, because the loop was not entered.
    QVERIFY(!loopRan);
}

void TestApplication::failureInsideTheLoopGoesToTheDefaultHandler()
{
    MainTestForm::configure = [](MainTestForm& form) {
        form.onShow = [&form] {
            QTimer::singleShot(0, &form, [] {
                // A Dispatch called straight from the loop has no enclosing Dispatch, so its
                // failure goes to the default handler, which shows a dialog; the code after
                // Dispatch still runs.
                platform::Application::Instance().Dispatch(
                    [] { throw Error(QStringLiteral("Fehler 42")); });
                LoggingForm::log << "loop goes on";
                MainWindow->Close();
            });
        };
    };
    RegisterAll();
    DialogCloser dialogs;

    QCOMPARE(application_->Run(), 0);
    // The shown text ends in a full stop, as WithFullStop adds one after a final digit.
    QCOMPARE(dialogs.texts(), QStringList({"Fehler 42."}));
    QVERIFY(LoggingForm::log.contains("loop goes on"));
}

void TestApplication::failureOfANestedHandlerReachesItsCaller()
{
    bool callerSawFailure = false;
    MainTestForm::configure = [&](MainTestForm& form) {
        form.onShow = [&] {
            QTimer::singleShot(0, &form, [&] {
                platform::Application& application = platform::Application::Instance();
                application.Dispatch([&] {
                    try {
                        // A failure in the nested Dispatch reaches the enclosing one's code, which
                        // catches it, so the default handler gets nothing and no dialog appears.
                        application.Dispatch([] { throw Error(QStringLiteral("innen")); });
                    } catch (const Error&) {
                        callerSawFailure = true;
                    }
                });
                MainWindow->Close();
            });
        };
    };
    RegisterAll();
    DialogCloser dialogs;

    QCOMPARE(application_->Run(), 0);
    QVERIFY(callerSawFailure);
    QVERIFY(dialogs.texts().isEmpty());
}

void TestApplication::fullStopRule_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // An empty message stays empty instead of becoming a lone full stop.
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("letter") << "Fehler"
                            << "Fehler.";
    QTest::newRow("digit") << "Fehler 404"
                           << "Fehler 404.";
    // A non-ASCII letter at the end gets a full stop just as an ASCII one does.
    QTest::newRow("umlaut") << QString::fromUtf8("Gerät") << QString::fromUtf8("Gerät.");
    QTest::newRow("full stop") << "Fehler."
                               << "Fehler.";
    // Endings such as ! or ) count as final punctuation, so nothing is added.
    QTest::newRow("exclamation mark") << "Keine Verbindung möglich!"
                                      << "Keine Verbindung möglich!";
    QTest::newRow("closing parenthesis") << "Fehler (5)"
                                         << "Fehler (5)";
    // A slash does not count as final punctuation, so a full stop follows it.
    QTest::newRow("slash") << "a/"
                           << "a/.";
}

void TestApplication::fullStopRule()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(WithFullStop(message), shown);
}

QTEST_MAIN(TestApplication)
#include "test_application.moc"
