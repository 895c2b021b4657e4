#include "modal_input_block.h"

#include "form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QWidget>
#include <QWindow>

namespace platform {

namespace {
ModalInputBlock* innermost = nullptr;

// Input that acts on a window; leaving one does not, and is let through so that nothing stays
// highlighted under a mouse that has gone.
bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::Enter:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}
} // namespace

ModalInputBlock::ModalInputBlock(Form& modalWindow)
    : modalWindow_(modalWindow), enclosing_(innermost)
{
    innermost = this;
    // Installed only for the modal showing, so that events cost nothing extra otherwise.
    QCoreApplication::instance()->installEventFilter(this);
}

ModalInputBlock::~ModalInputBlock()
{
    QCoreApplication::instance()->removeEventFilter(this);
    innermost = enclosing_;
}

Form* ModalInputBlock::FormOf(QObject* receiver)
{
    // Events reach the window system's window first, then its widgets; actions and other
    // non-widgets (the receivers of shortcuts) belong to the widget that holds them.
    QWidget* widget = nullptr;
    if (receiver->isWindowType()) {
        const auto* window = static_cast<QWindow*>(receiver);
        for (QWidget* topLevel : QApplication::topLevelWidgets()) {
            if (topLevel->windowHandle() == window) {
                widget = topLevel;
                break;
            }
        }
    } else {
        for (QObject* object = receiver; object != nullptr && widget == nullptr;
             object = object->parent()) {
            if (object->isWidgetType())
                widget = static_cast<QWidget*>(object);
        }
    }
    // A popup (a menu, a list that drops down) belongs to the window it opened from.
    while (widget != nullptr) {
        QWidget* window = widget->window();
        if (window->windowType() != Qt::Popup)
            return qobject_cast<Form*>(window);
        widget = window->parentWidget();
    }
    return nullptr;
}

bool ModalInputBlock::eventFilter(QObject* watched, QEvent* event)
{
    if (innermost != this)
        return false;
    const QEvent::Type type = event->type();
    const bool closeBox = type == QEvent::Close && event->spontaneous();
    if (!IsUserInput(type) && !closeBox && type != QEvent::WindowActivate)
        return false;
    Form* form = FormOf(watched);
    if (form == nullptr || form == &modalWindow_)
        return false;
    if (type == QEvent::WindowActivate) {
        // A window that the user went for while another is shown modally gives way to it, as
        // window managers do for a modal window they know of.
        if (modalWindow_.isVisible()) {
            modalWindow_.raise();
            modalWindow_.activateWindow();
        }
        return false;
    }
    // A close request that is dropped must not count as accepted.
    if (closeBox)
        event->ignore();
    return true;
}

} // namespace platform
