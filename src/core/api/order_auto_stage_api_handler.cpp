#include "api/order_auto_stage_api_handler.h"

#include "models/order_auto_stage_settings.h"
#include "utils/json/json.h"

std::optional<QString> validateStageTimeout(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (!jsonread::isStrictIntegerText(trimmed))
        return QStringLiteral("Enter a whole number of minutes.");
    bool ok = false;
    const qint64 minutes = trimmed.toLongLong(&ok);
    if (!ok || minutes < OrderAutoStageSetting::minTimeoutMinutes || minutes > OrderAutoStageSetting::maxTimeoutMinutes)
        return QStringLiteral("Enter between 1 and 1440 minutes.");
    return std::nullopt;
}
