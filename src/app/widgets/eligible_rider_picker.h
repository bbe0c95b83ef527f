#pragma once

#include "app_export.h"
#include "theme/app_theme.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QRgb>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// One candidate rider, read from a row of either eligible-riders endpoint. Rows without usable
// keys still give a rider (with defaults); one without an id can never be chosen.
struct APP_EXPORT EligibleRiderChoice {
    QString riderId;     // "riderId", else "id"
    QString fullName;    // "fullName", else "name", else "phone", else "Rider"
    QString phone;       // "phone", else "phoneNumber"
    QString username;    // "username", else "email"
    QString statusLabel; // "ON_DELIVERY" reads "On Delivery"
    QRgb statusColor = AppColors::textSubtle;
    bool eligible = true;
    QString ineligibleReason;

    // Eligible and with an id; the status plays no part (the server decides eligibility).
    bool selectable() const { return eligible && !riderId.trimmed().isEmpty(); }

    static EligibleRiderChoice fromMap(const bj::object &map);
};

// The picker's answer: the chosen rider, or no rider when the user chose to dispatch
// without assigning.
struct APP_EXPORT RiderPickerResult {
    std::optional<QString> riderId;
};

using EligibleRiderLoader = std::function<QCoro::Task<QList<EligibleRiderChoice>>()>;

// Opens the "Assign a rider" dialog over the window of `context` (the root navigator when null).
// The loader runs when the dialog opens and again on "Retry"; its failures stay inside the
// dialog. `orderLabel` ("#" + number, or empty) goes into the default subtitle, which `subtitle`
// replaces. Nothing when the dialog is closed without a choice or cannot be shown.
APP_EXPORT QCoro::Task<std::optional<RiderPickerResult>> showEligibleRiderPicker(
    QWidget *context, EligibleRiderLoader loader, QString orderLabel, bool allowDispatchWithoutAssigning = false,
    std::optional<QString> subtitle = std::nullopt);
