#pragma once

#include <QTimer>
#include <functional>

namespace platform {

// A window timer. Ticks come on the event-loop thread, in the main loop and in nested ones
// (modal showings, dialogs), each through Application::Dispatch. Setting the interval or the
// enabled flag to its current value changes nothing; another value starts a fresh period. An
// interval of 0 or less gives no ticks; a later positive interval starts the timer again. A
// timer never ticks while its own previous tick is still running.
class Timer
{
public:
    Timer(int interval, bool enabled, std::function<void()> onTimer);
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    int Interval() const { return interval_; }
    void SetInterval(int interval);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

private:
    void Restart();
    void Tick();

    QTimer timer_;
    int interval_;
    bool enabled_;
    bool ticking_ = false;
    std::function<void()> onTimer_;
};

} // namespace platform
