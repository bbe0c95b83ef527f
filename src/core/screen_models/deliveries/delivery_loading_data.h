#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QString>

// The fixed rows the delivery views draw under a skeleton while they load, so placeholders
// have the real shapes.
class APP_EXPORT DeliveryLoadingData
{
public:
    DeliveryLoadingData() = delete;

    // One order of the queue view: "DELIVERED" in "COMPLETED", "CANCELLED" in "CANCELLED",
    // else "READY".
    static bj::object order(const QString &view);
    static bj::object rider();
    static bj::object cashCollection();
};
