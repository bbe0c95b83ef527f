/*
 * Turns replies about automatic order stages into value objects and refuses a whole reply by
 * throwing MarketingFormatError when a check fails. The readers nest: the bulk reader runs the
 * list reader on the same reply, and that runs the record reader on each entry of "branches". Each
 * result is built after its checks have passed, so a caller gets either a complete object or an
 * exception.
 */
#include "models/order_auto_stage_settings.h"

#include "models/marketing_format_error.h"

#include <QSet>

namespace {

// Missing and null both read as empty text, so fromJson refuses a null branchId but accepts a null
// branchName as an empty name.
QString autoStageText(const bj::object &object, std::string_view key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->value().is_null())
        return {};
    return jsonread::text(&it->value());
}

} // namespace

// Keeps the values as given. The id and range checks live in fromJson, so a direct caller has to
// meet them itself.
OrderAutoStageSetting::OrderAutoStageSetting(QString branchId, QString branchName, bool enabled,
                                             qint64 stageTimeoutMinutes)
    : m_branchId(std::move(branchId)), m_branchName(std::move(branchName)), m_enabled(enabled),
      m_stageTimeoutMinutes(stageTimeoutMinutes)
{
}

OrderAutoStageSetting OrderAutoStageSetting::fromJson(const bj::value &value)
{
    const auto refuse = [] { return MarketingFormatError(QStringLiteral("Invalid automatic order stage settings.")); };
    const bj::object *object = value.if_object();
    if (!object)
        throw refuse();
    const QString branchId = autoStageText(*object, "branchId").trimmed();
    if (branchId.isEmpty())
        throw refuse();
    const bj::value *enabled = jsonread::field(&value, "enabled");
    if (!enabled || !enabled->is_bool())
        throw refuse();
    const bj::value *minutes = jsonread::field(&value, "stageTimeoutMinutes");
    // A literal too large for int64 is held as uint64 and is out of range anyway.
    if (!minutes || !minutes->is_int64())
        throw refuse();
    const qint64 timeout = minutes->get_int64();
    // Both bounds are allowed: 1 and 1440 pass, 0 and 1441 are refused.
    if (timeout < minTimeoutMinutes || timeout > maxTimeoutMinutes)
        throw refuse();
    return OrderAutoStageSetting(branchId, autoStageText(*object, "branchName"), enabled->get_bool(), timeout);
}

OrderAutoStageSettingsList::OrderAutoStageSettingsList(QList<OrderAutoStageSetting> branches)
    : m_branches(std::move(branches))
{
}

OrderAutoStageSettingsList OrderAutoStageSettingsList::fromJson(const bj::value &value)
{
    const bj::array *branches = jsonread::asArray(jsonread::field(&value, "branches"));
    const bj::value *tenant = jsonread::field(&value, "tenantId");
    // tenantId must be a string for the reply to be accepted, but its value is not kept.
    if (!branches || !tenant || !tenant->is_string())
        throw MarketingFormatError(QStringLiteral("Invalid branch settings response."));
    QList<OrderAutoStageSetting> read;
    read.reserve(qsizetype(branches->size()));
    QSet<QString> ids;
    for (const bj::value &element : *branches) {
        read.append(OrderAutoStageSetting::fromJson(element));
        ids.insert(read.constLast().branchId());
    }
    // The set drops repeats, so the ids a, b, a leave 2 ids for 3 records and the reply is
    // refused. Ids are already trimmed here, so "a" and " a" collide too.
    if (ids.size() != read.size())
        throw MarketingFormatError(QStringLiteral("Duplicate branches in settings response."));
    return OrderAutoStageSettingsList(std::move(read));
}

OrderAutoStageBulkResult::OrderAutoStageBulkResult(OrderAutoStageSettingsList updated)
    : m_updated(std::move(updated))
{
}

OrderAutoStageBulkResult OrderAutoStageBulkResult::fromJson(const bj::value &value)
{
    // Runs first, so a malformed list is reported with its own message and the count below has a
    // list to be measured against.
    OrderAutoStageSettingsList list = OrderAutoStageSettingsList::fromJson(value);
    const bj::value *everywhere = jsonread::field(&value, "applyToAllBranches");
    const bj::value *count = jsonread::field(&value, "updatedBranchCount");
    // A decimal count is refused: the server states how many rows it wrote, not a measure.
    const bool counted = count
        && ((count->is_int64() && count->get_int64() == qint64(list.branches().size()))
            || (count->is_uint64() && count->get_uint64() == quint64(list.branches().size())));
    // A false applyToAllBranches is refused like a missing one, and so is a count of 2 beside
    // three listed branches.
    if (!everywhere || !everywhere->is_bool() || !everywhere->get_bool() || !counted)
        throw MarketingFormatError(QStringLiteral("Invalid bulk settings response."));
    return OrderAutoStageBulkResult(std::move(list));
}
