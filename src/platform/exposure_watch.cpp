#include "exposure_watch.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <chrono>

namespace platform {

namespace {
// Long enough for any window system to expose a new window; a window it keeps hidden longer (a
// new window on another workspace) is not waited for beyond it.
constexpr std::chrono::milliseconds FirstExposureWait{500};
} // namespace

ExposureWatch::ExposureWatch()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

bool ExposureWatch::AnyWindowAwaitsFirstExposure()
{
    awaitingExposure_.removeIf([](const auto& entry) { return entry.value().hasExpired(); });
    if (awaitingExposure_.isEmpty())
        return false;
    bool awaiting = false;
    // Only live windows are looked up: a key may name a window destroyed meanwhile.
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        const auto entry = awaitingExposure_.find(window);
        if (entry == awaitingExposure_.end())
            continue;
        const QWindow* handle = window->windowHandle();
        if (!window->isVisible() || window->isMinimized() || handle == nullptr ||
            handle->isExposed())
            awaitingExposure_.erase(entry);
        else
            awaiting = true;
    }
    return awaiting;
}

bool ExposureWatch::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType()) {
        const auto* widget = static_cast<const QWidget*>(watched);
        if (widget->isWindow()) {
            // A window put on screen again, by the program or by restoring it, is new to the
            // window system; a hidden or minimised one awaits nothing.
            if (type == QEvent::Show)
                awaitingExposure_.insert(widget, QDeadlineTimer(FirstExposureWait));
            else
                awaitingExposure_.remove(widget);
        }
    }
    return false;
}

} // namespace platform
