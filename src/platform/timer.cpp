/*
 * Wraps a QTimer. Every change goes through Restart, which runs the QTimer only while the timer is
 * enabled with a positive interval. Tick checks the same conditions again and adds a reentrancy
 * flag before dispatching the handler.
 */
#include "timer.h"

#include "application.h"

#include <QScopeGuard>
#include <utility>

namespace platform {

Timer::Timer(int interval, bool enabled, std::function<void()> onTimer)
    : interval_(interval), enabled_(enabled), onTimer_(std::move(onTimer))
{
    timer_.setTimerType(Qt::PreciseTimer);
    // With timer_ as the context object, the connection ends when the timer is destroyed.
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Tick(); });
    Restart();
}

void Timer::SetInterval(int interval)
{
    if (interval == interval_)
        return;
    interval_ = interval;
    Restart();
}

void Timer::SetEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    Restart();
}

void Timer::Restart()
{
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
    else
        timer_.stop();
}

void Timer::Tick()
{
    // A tick that comes while the previous one still runs (it waits in a dialog) is dropped.
    if (ticking_ || !enabled_ || interval_ <= 0)
        return;
    ticking_ = true;
    // The guard clears the flag even when Dispatch throws, so later ticks are not blocked for
    // good.
    const auto reset = qScopeGuard([this] { ticking_ = false; });
    Application::Instance().Dispatch(onTimer_);
}

} // namespace platform
