/*
 * Talks to the freedesktop notification service over the session bus. CreateNotification first
 * checks that the service runs or can be started. PresentNotification calls Notify with the id
 * that the service last returned for the same name, so the new notification replaces the earlier
 * one, and then stores the new id.
 */
#include "platform/notification_center.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QStringList>
#include <QVariantMap>

namespace platform {

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString appName = QStringLiteral("Tolvex-Client");
// The specification reads -1 as the server's default expiry.
const int expireAsServerDecides = -1;
// The event loop stands still during the call, so a hanging service must not hold it for long.
const int answerTimeoutMs = 5000;

bool ServiceAvailable()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusConnectionInterface* daemon = bus.interface();
    if (daemon == nullptr)
        return false;
    // Bounds each daemon query below, so a stalled bus cannot hold the event loop past five
    // seconds per call.
    daemon->setTimeout(answerTimeoutMs);
    const QDBusReply<bool> registered = daemon->isServiceRegistered(serviceName);
    if (registered.isValid() && registered.value())
        return true;
    // A service that is not running but can be started by the bus on demand counts as available.
    const QDBusReply<QStringList> activatable = daemon->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(serviceName);
}

} // namespace

std::unique_ptr<Notification> NotificationCenter::CreateNotification()
{
    if (!ServiceAvailable())
        return nullptr;
    return std::make_unique<Notification>();
}

void NotificationCenter::PresentNotification(const Notification& notification)
{
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, serviceName,
                                                       QStringLiteral("Notify"));
    // A replaces id of 0 asks the service for a new notification.
    const uint replacesId = presentedIds_.value(notification.Name, 0);
    // Follows Notify's argument order: application name, replaces id, icon (empty), summary, body,
    // actions, hints, expiry.
    call << appName << replacesId << QString() << notification.Title << notification.AlertBody
         << QStringList() << QVariantMap() << expireAsServerDecides;

    // Block, not BlockWithGui: no other event handler may run while the notification is shown.
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(call, QDBus::Block, answerTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        Raise(NotificationError(
            QStringLiteral("Die Benachrichtigung konnte nicht angezeigt werden: %1 (%2)")
                .arg(reply.errorMessage(), reply.errorName())));
    // A valid reply carries the new notification's id as a uint.
    const QDBusReply<uint> id(reply);
    if (!id.isValid())
        Raise(NotificationError(
            QStringLiteral("Der Benachrichtigungsdienst hat unerwartet geantwortet.")));
    // Overwrites the previous id for this name, so the next presentation replaces this
    // notification.
    presentedIds_.insert(notification.Name, id.value());
}

} // namespace platform
