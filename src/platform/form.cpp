#include "form.h"

#include "application.h"
#include "modal_input_block.h"

#include <QAction>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <stdexcept>

namespace platform {

namespace {
const char* const OnShowProperty = "OnShow";
const char* const OnCloseProperty = "OnClose";
const char* const OnClickProperty = "OnClick";
const char* const ShownAtCreationProperty = "shownAtCreation";

} // namespace

Form::Form(QWidget* parent) : QWidget(parent, Qt::Window) {}

void Form::LayoutLoaded()
{
    onShow_ = property(OnShowProperty).toByteArray();
    onClose_ = property(OnCloseProperty).toByteArray();
    if (!onShow_.isEmpty())
        RequireHandler(onShow_ + "()");
    if (!onClose_.isEmpty())
        RequireHandler(onClose_ + "(platform::CloseAction&)");

    const auto bindClick = [this](auto* source, auto signal) {
        const QByteArray handler = source->property(OnClickProperty).toByteArray();
        if (handler.isEmpty())
            return;
        RequireHandler(handler + "()");
        connect(source, signal, this, [this, handler] {
            Application::Instance().Dispatch([this, handler] { CallHandler(handler); });
        });
    };
    for (QAbstractButton* button : findChildren<QAbstractButton*>())
        bindClick(button, &QAbstractButton::clicked);
    for (QAction* action : findChildren<QAction*>())
        bindClick(action, &QAction::triggered);

    // A layout of fixed size gives a window that can be neither resized nor maximised.
    if (minimumSize() == maximumSize()) {
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                       Qt::WindowCloseButtonHint);
    }
}

bool Form::ShownAtCreation() const
{
    return property(ShownAtCreationProperty).toBool();
}

void Form::Show()
{
    if (showHandlerRunning_)
        return;
    if (isVisible()) {
        if (isMinimized())
            setWindowState(windowState() & ~Qt::WindowMinimized);
        raise();
        activateWindow();
        return;
    }
    if (!shownBefore_) {
        shownBefore_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QWidget::show();
    RunShowHandler();
    FocusFirstControl();
    activateWindow();
}

void Form::FocusFirstControl()
{
    // Every showing starts over, whatever held the focus before and whatever the show handler
    // enabled or disabled, so that typing never lands in a field further down.
    if (!isVisible())
        return;
    for (QWidget* control = nextInFocusChain(); control != this;
         control = control->nextInFocusChain()) {
        if (control->window() == this && control->isVisible() && control->isEnabled() &&
            (control->focusPolicy() & Qt::TabFocus)) {
            control->setFocus(Qt::OtherFocusReason);
            // The style draws the focus frame only once the focus has moved by keyboard; the
            // control that a window opens with is where the keyboard acts, so it shows at once.
            setAttribute(Qt::WA_KeyboardFocusChange);
            return;
        }
    }
}

void Form::RunShowHandler()
{
    if (onShow_.isEmpty())
        return;
    showHandlerRunning_ = true;
    const auto reset = qScopeGuard([this] { showHandlerRunning_ = false; });
    Application::Instance().Dispatch([this] { CallHandler(onShow_); });
}

void Form::ShowModal()
{
    Application& application = Application::Instance();
    if (application.Terminated() || modalLoop_ != nullptr)
        return;
    // From the moment it is on screen, input goes to this window alone. A visible window stays
    // on screen and is only brought to the front.
    const ModalInputBlock inputBlock(*this);
    Show();
    QEventLoop loop;
    modalLoop_ = &loop;
    if (isVisible() && !application.Terminated())
        application.RunNestedLoop([&loop] { return loop.exec(); });
    modalLoop_ = nullptr;
    closeQueued_ = false;
    if (isVisible()) {
        // Left by the end of the program: the window goes with the others.
        QWidget::hide();
    }
}

void Form::Close()
{
    if (modalLoop_ != nullptr) {
        // The modal showing ends once the handler that asked for it has returned.
        if (!closeQueued_) {
            closeQueued_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (closeQueued_)
                        CloseNow();
                },
                Qt::QueuedConnection);
        }
        return;
    }
    CloseNow();
}

void Form::CloseNow()
{
    // The close handler and the closing it decides on are one handler, holding nothing of this
    // call's: the dispatch point may run it later, while the windows are painted.
    Application::Instance().Dispatch([this] {
        closeQueued_ = false;
        CloseAction action = CloseAction::Hide;
        // The layout's binding was checked when the window was created.
        if (!onClose_.isEmpty())
            QMetaObject::invokeMethod(this, onClose_.constData(), Qt::DirectConnection,
                                      Q_ARG(platform::CloseAction&, action));
        if (action == CloseAction::None)
            return;
        Application& application = Application::Instance();
        if (application.MainForm() == this) {
            application.Terminate();
            return;
        }
        QWidget::hide();
        if (modalLoop_ != nullptr)
            modalLoop_->quit();
    });
}

void Form::SetVisible(bool visible)
{
    QWidget::setVisible(visible);
}

void Form::Minimize()
{
    if (!isMinimized())
        setWindowState(windowState() | Qt::WindowMinimized);
}

void Form::closeEvent(QCloseEvent* event)
{
    // The close box goes through the same close as the program's own, which dispatches the
    // close handler itself.
    event->ignore();
    Close();
}

void Form::RequireHandler(const QByteArray& signature) const
{
    const QByteArray normalized = QMetaObject::normalizedSignature(signature.constData());
    if (metaObject()->indexOfMethod(normalized.constData()) < 0)
        throw std::logic_error("the layout binds a handler that the window does not have: " +
                               normalized.toStdString());
}

void Form::CallHandler(const QByteArray& name)
{
    QMetaObject::invokeMethod(this, name.constData(), Qt::DirectConnection);
}

} // namespace platform
