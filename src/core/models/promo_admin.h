#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QString>

#include <optional>

// One home-screen banner ("promotion") as the banner endpoints return it. Read only through
// fromApi, which never fails: odd values read as their text, 0 or the defaults below.
class APP_EXPORT PromoAdmin
{
public:
    static PromoAdmin fromApi(const bj::object &map);

    QString id;
    QString imageUrl;
    QString webImageUrl;
    qint64 displayOrder = 0;
    bool active = true;
    QString title;
    QString subtitle;
    QString actionType;
    QString actionTargetId;
    QString actionUrl;
    QString bannerType = QStringLiteral("STANDARD");
    std::optional<QString> branchId;
    bool tenantWide = false;

    // The integer a banner's "displayOrder" reads as: an integer unchanged, another number
    // truncated towards zero, else its text as a decimal integer, 0 when that fails.
    static qint64 readDisplayOrder(const bj::value *value);
};
