// Showing, modal showing, closing and hiding of a window, and the layout's event bindings.
#include "platform/application.h"
#include "test_forms.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {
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
    void closeOfAModalWindowWaitsForTheRunningHandler();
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
