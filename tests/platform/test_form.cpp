// Showing, modal showing, closing and hiding of a window, and the layout's event bindings.
#include "platform/application.h"
#include "test_forms.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <utility>

namespace {
// Counts the Hide events of a window: each is a time it left the screen.
class HideCounter : public QObject
{
public:
    explicit HideCounter(QWidget& window) { window.installEventFilter(this); }
    int hides = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            ++hides;
        return false;
    }
};

// Asks for its window's close when it is painted next.
class ClosingWhenPainted : public QWidget
{
public:
    explicit ClosingWhenPainted(platform::Form& window) : QWidget(&window), window_(window) {}

    void CloseAtNextPaint()
    {
        armed_ = true;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (std::exchange(armed_, false))
            window_.Close();
    }

private:
    platform::Form& window_;
    bool armed_ = false;
};

// A window whose layout binds a click to a handler it does not have.
class WindowWithUnboundClick : public platform::Form
{
public:
    WindowWithUnboundClick()
    {
        auto* button = new QPushButton(this);
        button->setProperty("OnClick", "NoSuchHandler");
        LayoutLoaded();
    }
};
} // namespace

class TestForm : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void showRunsTheShowHandlerOnlyWhenHidden();
    void showFromInsideItsOwnShowHandlerDoesNothing();
    void modalShowingOfAVisibleWindowWaitsUntilItCloses();
    void aWindowShownModallyTakesInputAloneAndStaysOnScreen();
    void closeOfAModalWindowWaitsForTheRunningHandler();
    void closeAskedWhileTheWindowsArePaintedRunsWholeAfterwards();
    void hidingRunsNoCloseHandler();
    void eachShowingFocusesTheFirstControlThatCanTakeIt();
    void theControlAWindowOpensWithShowsItsFocusFrame();
    void closeActionNoneKeepsTheWindowOpen();
    void fixedSizeWindowHasNoMaximiseButton();
    void layoutBindingAMissingHandlerIsRefused();

private:
    std::unique_ptr<platform::Application> application_;
    std::unique_ptr<MainTestForm> main_;
    std::unique_ptr<SecondTestForm> second_;
};

void TestForm::init()
{
    LoggingForm::log.clear();
    application_ = std::make_unique<platform::Application>("tests/program");
    application_->Initialize();
    main_ = std::make_unique<MainTestForm>();
    second_ = std::make_unique<SecondTestForm>();
}

void TestForm::cleanup()
{
    second_.reset();
    main_.reset();
    application_.reset();
}

void TestForm::showRunsTheShowHandlerOnlyWhenHidden()
{
    second_->Show();
    QVERIFY(second_->isVisible());
    second_->Show();
    QCOMPARE(LoggingForm::log, QStringList({"second.show"}));

    second_->SetVisible(false);
    second_->Show();
    QCOMPARE(LoggingForm::log, QStringList({"second.show", "second.show"}));
}

void TestForm::showFromInsideItsOwnShowHandlerDoesNothing()
{
    second_->onShow = [this] { second_->Show(); };
    second_->Show();
    QCOMPARE(LoggingForm::log, QStringList({"second.show"}));
}

void TestForm::modalShowingOfAVisibleWindowWaitsUntilItCloses()
{
    second_->Show();
    int ticksWhileModal = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] {
        if (++ticksWhileModal == 3)
            second_->close(); // the close box
    });
    ticker.start(10);

    second_->ShowModal();

    QCOMPARE(LoggingForm::log, QStringList({"second.show", "second.close"}));
    QCOMPARE(ticksWhileModal, 3);
    QVERIFY(!second_->isVisible());
    QVERIFY(!second_->IsShownModally());
}

// A visible window becomes modal where it is, without leaving the screen; meanwhile clicks, keys,
// shortcuts and the close box of the other windows do nothing, and activating one of them hands
// the activation on to the modal window.
void TestForm::aWindowShownModallyTakesInputAloneAndStaysOnScreen()
{
    auto* mainButton = new QPushButton(QStringLiteral("main"), main_.get());
    auto* mainAction = new QAction(main_.get());
    mainAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    mainAction->setShortcutContext(Qt::ApplicationShortcut);
    main_->addAction(mainAction);
    auto* closeButton = new QPushButton(QStringLiteral("close"), second_.get());
    int mainClicks = 0;
    int shortcuts = 0;
    connect(mainButton, &QPushButton::clicked, [&mainClicks] { ++mainClicks; });
    connect(mainAction, &QAction::triggered, [&shortcuts] { ++shortcuts; });
    connect(closeButton, &QPushButton::clicked, [this] { second_->Close(); });
    const auto useMainWindow = [&] {
        QTest::mouseClick(main_->windowHandle(), Qt::LeftButton, {},
                          mainButton->geometry().center());
        QTest::keyClick(main_->windowHandle(), Qt::Key_U, Qt::ControlModifier);
    };
    main_->Show();
    second_->Show();
    QVERIFY(QTest::qWaitForWindowExposed(second_.get()));
    const HideCounter secondWindow(*second_);

    bool activationHandedOn = false;
    QTimer::singleShot(0, second_.get(), [&] {
        useMainWindow();
        main_->close(); // its close box
        main_->activateWindow();
        activationHandedOn =
            QTest::qWaitFor([this] { return QApplication::activeWindow() == second_.get(); }, 2000);
        QTest::mouseClick(second_->windowHandle(), Qt::LeftButton, {},
                          closeButton->geometry().center());
    });
    second_->ShowModal();

    QCOMPARE(mainClicks, 0);
    QCOMPARE(shortcuts, 0);
    QVERIFY(activationHandedOn);
    QCOMPARE(LoggingForm::log, QStringList({"main.show", "second.show", "second.close"}));
    QCOMPARE(secondWindow.hides, 1); // only by its close
    QVERIFY(!second_->isVisible());

    // The same input acts once the modal showing has ended.
    useMainWindow();
    QCOMPARE(mainClicks, 1);
    QCOMPARE(shortcuts, 1);
}

void TestForm::closeOfAModalWindowWaitsForTheRunningHandler()
{
    QTimer::singleShot(0, second_.get(), [this] {
        platform::Application::Instance().Dispatch([this] {
            second_->Close();
            LoggingForm::log << "handler end";
        });
    });
    second_->ShowModal();
    QCOMPARE(LoggingForm::log, QStringList({"second.show", "handler end", "second.close"}));
}

// The windows are painted before a blocking call, and no handler runs meanwhile: a close asked for
// then runs once the event loop takes its next turn, its close handler first and then what the
// handler decided.
void TestForm::closeAskedWhileTheWindowsArePaintedRunsWholeAfterwards()
{
    auto* closer = new ClosingWhenPainted(*second_);
    closer->resize(10, 10);
    second_->onClose = [](platform::CloseAction& action) { action = platform::CloseAction::None; };
    second_->Show();
    QVERIFY(QTest::qWaitForWindowExposed(second_.get()));
    closer->CloseAtNextPaint();

    platform::Application::BeforeBlockingCall();
    QCOMPARE(LoggingForm::log, QStringList({"second.show"}));
    QVERIFY(second_->isVisible());

    QTRY_COMPARE(LoggingForm::log, QStringList({"second.show", "second.close"}));
    QVERIFY(second_->isVisible());
}

void TestForm::hidingRunsNoCloseHandler()
{
    second_->Show();
    second_->SetVisible(false);
    QVERIFY(!second_->isVisible());
    QCOMPARE(LoggingForm::log, QStringList({"second.show"}));
}

void TestForm::eachShowingFocusesTheFirstControlThatCanTakeIt()
{
    // In the focus order: a label, a disabled and a hidden control, then two that take focus.
    new QLabel(QStringLiteral("takes no focus"), second_.get());
    auto* disabled = new QLineEdit(second_.get());
    auto* hidden = new QPushButton(second_.get());
    auto* first = new QLineEdit(second_.get());
    auto* later = new QPushButton(second_.get());
    disabled->setEnabled(false);
    hidden->hide();

    second_->Show();
    QCOMPARE(second_->focusWidget(), first);

    // Shown again: the focus starts over, and what the show handler enabled counts.
    later->setFocus();
    second_->SetVisible(false);
    second_->onShow = [disabled] { disabled->setEnabled(true); };
    second_->Show();
    QCOMPARE(second_->focusWidget(), disabled);

    // Brought to the front while visible: the focus stays.
    later->setFocus();
    second_->Show();
    QCOMPARE(second_->focusWidget(), later);
}

// The keyboard acts on the control a window opens with, so it looks as if Tab had brought the focus
// there, frame included.
void TestForm::theControlAWindowOpensWithShowsItsFocusFrame()
{
    auto* button = new QPushButton(QStringLiteral("OK"), second_.get());
    second_->Show();
    QVERIFY(QTest::qWaitForWindowActive(second_.get()));
    QVERIFY(button->hasFocus());
    const QImage atOpening = button->grab().toImage();

    QTest::keyClick(button, Qt::Key_Tab);
    QVERIFY(button->hasFocus());
    const QImage afterTab = button->grab().toImage();
    button->clearFocus();
    QVERIFY2(button->grab().toImage() != afterTab, "no focus frame to compare with");
    QVERIFY(atOpening == afterTab);
}

void TestForm::closeActionNoneKeepsTheWindowOpen()
{
    second_->Show();
    second_->onClose = [](platform::CloseAction& action) { action = platform::CloseAction::None; };
    second_->Close();
    QVERIFY(second_->isVisible());
    second_->onClose = nullptr;
    second_->Close();
    QVERIFY(!second_->isVisible());
}

void TestForm::fixedSizeWindowHasNoMaximiseButton()
{
    const Qt::WindowFlags flags = main_->windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QCOMPARE(main_->minimumSize(), main_->maximumSize());
}

void TestForm::layoutBindingAMissingHandlerIsRefused()
{
    QVERIFY_THROWS_EXCEPTION(std::logic_error, WindowWithUnboundClick());
}

QTEST_MAIN(TestForm)
#include "test_form.moc"
