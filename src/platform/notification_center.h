#pragma once

#include "shared/error.h"

#include <QHash>
#include <QString>
#include <memory>

namespace platform {

// One desktop notification. Name is its identity: presenting a record of a name shown before
// replaces the earlier notification instead of adding a second one.
struct Notification
{
    QString Name;
    QString Title;
    QString AlertBody;
};

// The desktop's notification service could not show a notification.
class NotificationError : public Error
{
public:
    using Error::Error;
};

// Desktop notifications through the freedesktop notification service on the session bus.
class NotificationCenter
{
public:
    // A new, empty record; nullptr when there is no session bus or no notification service
    // (neither running nor startable by the bus).
    std::unique_ptr<Notification> CreateNotification();

    // Shows the notification at once with the service's default sound and expiry, replacing
    // the one of the same name that this centre presented before. Blocks until the service
    // answers, for a few seconds at most; throws NotificationError when it refuses or stays
    // silent.
    void PresentNotification(const Notification& notification);

private:
    // Id that the service gave the latest notification of each name.
    QHash<QString, uint> presentedIds_;
};

} // namespace platform
