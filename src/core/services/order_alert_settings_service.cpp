/*
 * Keeps two device preferences, the ringing switch and a JSON list of muted branch ids, and works
 * out from them which branches may ring. Reads swallow storage errors and answer with a default,
 * while a failed write goes on to the caller. A mute change passes through the write queue to
 * applyMute, which rereads the stored list before it rewrites it. As the library loads, a static
 * initialiser gives the session steps their role-aware ringing check.
 */
#include "services/order_alert_settings_service.h"
#include "platform/preference_keys.h"

#include "platform/preferences_store.h"
#include "utils/async/serial_queue.h"
#include "utils/json/json.h"
#include "services/session_steps.h"
#include "utils/json/stored_json.h"

#include <QSet>

const QString OrderAlertSettingsService::userRingingEnabledKey = PreferenceKeys::userRingingEnabled.key();
const QString OrderAlertSettingsService::mutedBranchIdsKey = PreferenceKeys::mutedAlertBranchIds.key();

OrderAlertSettingsService::OrderAlertSettingsService()
    : m_muteWrites(std::make_unique<SerialWriteQueue>())
{
}

// Defined here because the header only forward-declares SerialWriteQueue, and the unique_ptr needs
// the complete type to delete it.
OrderAlertSettingsService::~OrderAlertSettingsService() = default;

OrderAlertSettingsService &OrderAlertSettingsService::instance()
{
    static OrderAlertSettingsService service;
    return service;
}

QCoro::Task<bool> OrderAlertSettingsService::isUserRingingEnabled()
{
    std::optional<bool> stored;
    try {
        stored = co_await PreferencesStore::instance().getBool(userRingingEnabledKey);
    } catch (...) {
        // A failed read counts as no stored value, so the key's own fallback decides below.
        stored.reset();
    }
    co_return stored.value_or(PreferenceKeys::userRingingEnabled.flagFallback());
}

QCoro::Task<bool> OrderAlertSettingsService::effectiveRingingEnabled(bool roleMayRing)
{
    // The role outranks the preference, which is not even read when the role may not ring.
    if (!roleMayRing)
        co_return false;
    co_return co_await isUserRingingEnabled();
}

QCoro::Task<QStringList> OrderAlertSettingsService::mutedBranchIds()
{
    std::optional<QString> raw;
    try {
        raw = co_await PreferencesStore::instance().getString(mutedBranchIdsKey);
    } catch (...) {
        co_return QStringList();
    }
    if (!raw || raw->trimmed().isEmpty())
        co_return QStringList();
    const std::optional<bj::value> decoded = parseJson(raw->toUtf8());
    const bj::array *list = decoded ? jsonread::asArray(&*decoded) : nullptr;
    // Text that is not a JSON array mutes nothing, so damaged storage lets branches ring instead
    // of silencing them.
    if (!list)
        co_return QStringList();
    QStringList ids;
    for (const bj::value &element : *list) {
        const QString id = jsonread::text(&element).trimmed();
        if (!id.isEmpty() && !ids.contains(id))
            ids.append(id);
    }
    co_return ids;
}

QCoro::Task<QStringList> OrderAlertSettingsService::filterEnabledBranchIds(QList<std::optional<QString>> branchIds)
{
    if (!co_await isUserRingingEnabled())
        co_return QStringList();
    const QStringList mutedList = co_await mutedBranchIds();
    const QSet<QString> muted(mutedList.cbegin(), mutedList.cend());
    QStringList kept;
    QSet<QString> seen;
    // With b2 muted, the ids " b1", "b1", blank and "b2" come out as just "b1".
    for (const std::optional<QString> &raw : branchIds) {
        const QString id = raw.value_or(QString()).trimmed();
        if (id.isEmpty() || seen.contains(id))
            continue;
        seen.insert(id);
        if (!muted.contains(id))
            kept.append(id);
    }
    co_return kept;
}

QCoro::Task<QStringList> OrderAlertSettingsService::filterEnabledBranchIds(QStringList branchIds)
{
    QList<std::optional<QString>> ids;
    ids.reserve(branchIds.size());
    for (const QString &id : branchIds)
        ids.append(id);
    // The element type selects the other overload; passing a QStringList here would call this one
    // again.
    co_return co_await filterEnabledBranchIds(std::move(ids));
}

QCoro::Task<void> OrderAlertSettingsService::setBranchRingingEnabled(QString branchId, bool enabled)
{
    const QString id = branchId.trimmed();
    if (id.isEmpty())
        co_return;
    // A named step that is not itself a coroutine: its captures must outlive the write.
    SerialWriteQueue::Step step = [this, id, enabled] { return applyMute(id, enabled); };
    co_await m_muteWrites->enqueue(std::move(step));
}

QCoro::Task<void> OrderAlertSettingsService::applyMute(QString id, bool enabled)
{
    // The list is read inside the queued step, not when the change was asked for. Two quick mutes
    // of b1 and b2 therefore both survive, since the second step reads what the first has written.
    QStringList muted = co_await mutedBranchIds();
    if (enabled)
        muted.removeAll(id);
    else if (!muted.contains(id))
        muted.append(id);
    PreferencesStore &store = PreferencesStore::instance();
    if (muted.isEmpty()) {
        co_await store.remove(mutedBranchIdsKey);
        co_return;
    }
    bj::array list;
    for (const QString &mutedId : std::as_const(muted))
        list.push_back(jval(mutedId));
    const QString text = storedJsonText(mutedBranchIdsKey, list);
    co_await store.setString(mutedBranchIdsKey, text);
}

QCoro::Task<void> OrderAlertSettingsService::setUserRingingEnabled(bool enabled)
{
    co_await PreferencesStore::instance().setBool(userRingingEnabledKey, enabled);
}

namespace {

// Its part of the session's sign-in, restore and sign-out, registered as the library loads.
[[maybe_unused]] const bool g_alertSettingsSessionSteps = [] {
    SessionSteps &steps = SessionSteps::instance();
    // The lambda looks up the service when it is called, so registering it does not construct the
    // service during library load.
    steps.effectiveRingingEnabled = [](bool roleMayRing) {
        return OrderAlertSettingsService::instance().effectiveRingingEnabled(roleMayRing);
    };
    return true;
}();

} // namespace
