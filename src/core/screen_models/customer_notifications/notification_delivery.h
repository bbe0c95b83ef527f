#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>

#include <optional>

// What one send delivered, as the notification pages show it: the channel, the inbox copies,
// the push run and its audience. Broadcast records and preset delivery results share the keys.

// Who a notifications page acts for: the tenant and the signed-in profile. A page whose account
// has changed since it opened no longer shows or sends anything.
struct APP_EXPORT NotificationAccount {
    std::optional<QString> tenantId;
    std::optional<QString> uid;
    bool operator==(const NotificationAccount &) const = default;

    static NotificationAccount now();
};

// "Push & inbox", "Push only", "Inbox only"; anything else reads as both.
APP_EXPORT QString notificationModeLabel(const QString &mode);
// The three delivery modes in the chooser's order.
APP_EXPORT const QList<QString> &notificationModes();

struct APP_EXPORT NotificationDeliveryBadge {
    enum class Tone { mode,
                      grey,
                      red };
    QString label;
    Tone tone = Tone::grey;
    bool operator==(const NotificationDeliveryBadge &) const = default;
};

struct APP_EXPORT NotificationDeliverySummary {
    QList<NotificationDeliveryBadge> badges;
    QString audience;
    std::optional<QString> pushError;
};

APP_EXPORT NotificationDeliverySummary notificationDeliverySummary(const bj::object &record);

// "PENDING" or "SENDING": the push still runs.
APP_EXPORT bool isBroadcastRunning(const bj::object &record);
// Local "d MMM yyyy · h:mm a"; "" when the value is no date-time.
APP_EXPORT QString broadcastCreatedText(const bj::value *createdAt);
