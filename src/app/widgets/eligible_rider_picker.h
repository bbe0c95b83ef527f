#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// One rider offered by the picker, read from a map of either eligible-riders endpoint.
struct APP_EXPORT EligibleRiderChoice {
    QString riderId;        // "id", else "riderId"
    QString name;           // "fullName", else "name", else "Rider"
    QString phone;          // "phone", else "phoneNumber"
    bool selectable = true; // false when the map says the rider is not eligible or has no id
    QString reason;         // why not, when the map says so

    static EligibleRiderChoice fromMap(const bj::object &map);
};

// The picker's answer: the chosen rider, or no rider when the user chose to dispatch
// without assigning.
struct APP_EXPORT RiderPickerResult {
    std::optional<QString> riderId;
};

using EligibleRiderLoader = std::function<QCoro::Task<QList<EligibleRiderChoice>>()>;

// Opens the eligible-rider picker over the window of `context` (the root navigator when null).
// The loader runs when the picker opens and again on "Retry"; its failures are shown inside.
// Nothing when the picker is dismissed or cannot be shown.
APP_EXPORT QCoro::Task<std::optional<RiderPickerResult>> showEligibleRiderPicker(
    QWidget *context, EligibleRiderLoader loader, QString title, bool allowDispatchWithoutAssigning = false,
    std::optional<QString> subtitle = std::nullopt);
