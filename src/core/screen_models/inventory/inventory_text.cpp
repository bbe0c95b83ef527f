/*
 * Builds the short strings that inventory views show: readable codes, quantities, local times,
 * banner counts, sync reports and failure messages. The functions are stateless and independent of
 * one another; number formatting goes through PkrMoney and time formatting through LocalTime, so
 * changes there show up here too.
 */
#include "screen_models/inventory/inventory_text.h"

#include "api/admin_api_core.h"
#include "utils/helper/local_time.h"
#include "utils/helper/pkr_money.h"
#include "utils/inventory_unit_conversion.h"

namespace inventory {

QString human(const QString &code)
{
    return inventoryHumanCode(code);
}

QString quantity(double value)
{
    return PkrMoney::majorText(value, 3);
}

QString message(std::exception_ptr error)
{
    if (!error)
        return QString();
    // An exception_ptr reveals its type only when rethrown. The API handler stands first so that
    // its own message is used rather than what().
    try {
        std::rethrow_exception(error);
    } catch (const AdminApiException &e) {
        return e.message();
    } catch (const std::exception &e) {
        QString text = QString::fromUtf8(e.what());
        const qsizetype at = text.indexOf(QLatin1String("Exception: "));
        // 11 is the length of "Exception: ". The match may sit anywhere, so "Load Exception:
        // timeout" becomes "Load timeout".
        if (at >= 0)
            text.remove(at, 11);
        return text;
    } catch (...) {
    }
    return QStringLiteral("Request failed.");
}

QString conflictMessage(const QString &serverMessage)
{
    return serverMessage + QStringLiteral(" Latest inventory data has been loaded; review it before retrying.");
}

QString ledgerTime(const QDateTime &at)
{
    return LocalTime::formatPattern(LocalTime::toDisplayZone(at), u"d MMM, h:mm a");
}

QString queuedTime(const QDateTime &at)
{
    return LocalTime::formatPattern(LocalTime::toDisplayZone(at), u"MMM d, yyyy h:mm a");
}

QString pendingBannerText(int count)
{
    return QString::number(count) + QStringLiteral(" offline inventory ")
        + (count == 1 ? QStringLiteral("change is") : QStringLiteral("changes are"))
        + QStringLiteral(" waiting to sync.");
}

QString sendingBannerText(int count)
{
    return QStringLiteral("Saving ") + QString::number(count) + QStringLiteral(" inventory ")
        + (count == 1 ? QStringLiteral("change") : QStringLiteral("changes")) + QStringLiteral("\u2026");
}

QString flushReportText(const InventorySyncReport &report)
{
    // One failure is enough to switch the wording: 4 applied and 1 failed gives "4 synced, 1 need
    // review."
    if (report.failed > 0)
        return QString::number(report.applied) + QStringLiteral(" synced, ") + QString::number(report.failed)
            + QStringLiteral(" need review.");
    return QString::number(report.applied) + QStringLiteral(" changes synced.");
}

QString variancePercentText(std::optional<double> percent)
{
    if (!percent)
        return QStringLiteral("\u2014");
    // One decimal always shown: "12.5%", "-3.0%".
    QString text = PkrMoney::majorText(*percent, 1);
    // majorText cuts trailing zeros, so 12.0 arrives as "12" and is padded back to "12.0" before
    // the percent sign.
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text + u'%';
}

} // namespace inventory
