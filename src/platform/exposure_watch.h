#pragma once

#include <QDeadlineTimer>
#include <QHash>
#include <QObject>

class QWidget;

namespace platform {

// Knows which windows were just put on screen and have not been exposed by the window system yet
// in this showing. Only those are worth waiting for before a blocking call: a window that was
// exposed once and is now kept hidden (on another workspace, shaded) or covered would hold every
// call for nothing, and so would a new one that the window system keeps hidden for long.
class ExposureWatch : public QObject
{
public:
    // Watches the show and hide events of every window of the application object, if one exists.
    ExposureWatch();

    // True while a window shown less than half a second ago has not been exposed yet.
    bool AnyWindowAwaitsFirstExposure();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Windows shown and not seen exposed since, each with the end of its wait.
    QHash<const QWidget*, QDeadlineTimer> awaitingExposure_;
};

} // namespace platform
