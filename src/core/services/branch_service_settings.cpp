/*
 * Reads and writes a branch's opening hours, delivery settings and fulfillment modes, and converts
 * between the back end's flat list of opening slots and a map keyed by day. Each call runs
 * ensureTenantScope first and waits for an access token before it talks to the back end. Opening
 * hours and delivery settings are cached by branch id, and this code writes to those caches only
 * while the session generation and tenant scope noted before the first wait still hold. Without a
 * token the reads give cached, listed, default or empty values, while the updates throw. Both
 * updates finish by refreshing the branch list.
 */
#include "services/branch_service.h"

#include "services/admin_session.h"
#include "api/admin_api_core.h"
#include "api/branch_api_handler.h"
#include "api/response_format_error.h"
#include "utils/helper/number_helper.h"
#include "utils/helper/pkr_money.h"
#include "utils/helper/time_helper.h"
#include "utils/helper/uuid_helper.h"

#include <algorithm>
#include <array>

namespace {

// Built in this order, so the map lists the days Sunday first.
const std::array<std::string_view, 7> kDayKeys{"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

const QString kSessionExpired = QStringLiteral("Your session has expired.");

// A token made only of spaces counts as signed out, the same as no token at all.
bool signedIn(const std::optional<QString> &token)
{
    return token && !token->trimmed().isEmpty();
}

// A period both conversions keep: two valid times that name different minutes.
bool isUsablePeriod(const QString &start, const QString &end)
{
    if (start.isEmpty() || end.isEmpty())
        return false;
    const std::optional<int> from = TimeHelper::minuteOfDay(start);
    const std::optional<int> to = TimeHelper::minuteOfDay(end);
    // Only equal minutes are refused, so a period that runs past midnight, such as 22:00 to 02:00,
    // is kept.
    return from && to && *from != *to;
}

bj::object closedDay()
{
    bj::object day;
    day["off"] = true;
    day["start"] = "00:00";
    day["end"] = "00:00";
    day["slots"] = bj::array();
    return day;
}

// Applied to distances from the caller and to those read back alike: 0 becomes 0.1 and 5000
// becomes 1000.
double clampKm(double km)
{
    return std::clamp(km, 0.1, 1000.0);
}

} // namespace

bj::object BranchService::openingSlotsToActiveHours(const QList<bj::object> &openingSlots)
{
    // Every day starts out closed, so a day without a usable slot still has an entry and the
    // lookup by day key below finds an object.
    bj::object hours;
    for (std::string_view key : kDayKeys)
        hours[key] = closedDay();

    for (const bj::object &slot : openingSlots) {
        // The default of -1 lies outside 0 to 6, so a slot that names no day is dropped by the
        // range check.
        qint64 day = NumberHelper::toInt(slot.if_contains("dayOfWeek"), -1);
        // Sunday is accepted as 7 as well as 0, and both end up under "sun", the first entry of
        // kDayKeys.
        if (day == 7)
            day = 0;
        if (day < 0 || day > 6)
            continue;
        const QString opens = jsonread::text(slot.if_contains("opensAt")).trimmed();
        const QString closes = jsonread::text(slot.if_contains("closesAt")).trimmed();
        if (!isUsablePeriod(opens, closes))
            continue;

        bj::object &entry = hours[kDayKeys[size_t(day)]].as_object();
        // Slots for the same day add up: the periods gathered so far are copied out, extended and
        // stored again, in the order the back end listed them.
        bj::array periods = entry["slots"].is_array() ? entry["slots"].as_array() : bj::array();
        bj::object period;
        period["start"] = jstr(opens);
        period["end"] = jstr(closes);
        periods.emplace_back(std::move(period));
        // The day's summary names the first period listed, not the earliest one.
        const bj::object &first = periods.front().as_object();
        entry["off"] = false;
        entry["start"] = first.at("start");
        entry["end"] = first.at("end");
        // Stored last, because first refers into periods and its times have to be copied before
        // the array is moved away.
        entry["slots"] = std::move(periods);
    }
    return hours;
}

// Writes one slot for each usable period, numbered by the day's place in kDayKeys, so Sunday goes
// out as 0 and never as 7. Two periods on "mon" give two slots with dayOfWeek 1. A closed day is
// expressed by having no slot at all.
QList<bj::object> BranchService::activeHoursToOpeningSlots(const bj::object &activeHours)
{
    QList<bj::object> result;
    for (size_t dayNumber = 0; dayNumber < kDayKeys.size(); ++dayNumber) {
        const bj::object *entry = jsonread::asObject(activeHours.if_contains(kDayKeys[dayNumber]));
        if (!entry)
            continue;
        // Only a real true closes the day. When "off" is missing or is not a boolean, the periods
        // decide.
        const bj::value *off = entry->if_contains("off");
        if (off && off->is_bool() && off->as_bool())
            continue;
        // Only the periods count: a day's own "start" and "end" are never sent.
        const bj::array *periods = jsonread::asArray(entry->if_contains("slots"));
        if (!periods || periods->empty())
            continue;
        for (const bj::value &item : *periods) {
            if (!item.is_object())
                continue;
            const bj::object &period = item.as_object();
            const QString start = jsonread::text(period.if_contains("start")).trimmed();
            const QString end = jsonread::text(period.if_contains("end")).trimmed();
            if (!isUsablePeriod(start, end))
                continue;
            bj::object wire;
            wire["dayOfWeek"] = qint64(dayNumber);
            wire["opensAt"] = jstr(start);
            wire["closesAt"] = jstr(end);
            wire["isActive"] = true;
            result.append(std::move(wire));
        }
    }
    return result;
}

QCoro::Task<bj::object> BranchService::getBranchDeliverySettings(QString branchId)
{
    ensureTenantScope();
    auto tokenTask = AdminSession::instance().getValidAccessToken();
    const std::optional<QString> token = co_await std::move(tokenTask);
    // With a token the cache below is not consulted here; it serves only the signed-out case,
    // where an empty cached object counts as no entry.
    if (signedIn(token)) {
        auto read = safeDeliverySettings(*token, branchId);
        co_return co_await std::move(read);
    }
    const auto cached = m_deliverySettingsCache.constFind(branchId);
    if (cached != m_deliverySettingsCache.cend() && !cached->empty())
        co_return bj::object(*cached);
    co_return defaultDeliverySettings();
}

QCoro::Task<bj::object> BranchService::getBranchActiveHours(QString branchId, bool forceRefresh)
{
    ensureTenantScope();
    // A cached map is returned without asking for a token. An empty one is treated as missing and
    // fetched again.
    if (!forceRefresh) {
        const auto cached = m_activeHoursCache.constFind(branchId);
        if (cached != m_activeHoursCache.cend() && !cached->empty())
            co_return bj::object(*cached);
    }
    // Noted before the first wait, because the user may sign out or switch tenant while this
    // coroutine is suspended.
    const quint64 generation = m_sessionGeneration;
    const QString tenantScope = m_tenantScope;
    auto tokenTask = AdminSession::instance().getValidAccessToken();
    const std::optional<QString> token = co_await std::move(tokenTask);
    // The empty object differs from a map of seven closed days: it says the hours are unknown, and
    // it is not cached.
    if (!signedIn(token))
        co_return bj::object();

    auto fetch = BranchApiHandler::instance().fetchOpeningSlots(*token, branchId);
    const bj::object reply = co_await std::move(fetch);
    QList<bj::object> openingSlots;
    // A missing or null list means no slots and gives seven closed days. Any other type that is
    // not a list throws, so a malformed answer is not mistaken for a closed branch, while single
    // entries that are not objects are skipped.
    if (const bj::value *list = reply.if_contains("slots"); list && !list->is_null()) {
        if (!list->is_array())
            throw ResponseTypeError(QStringLiteral("Opening slots must be a list."));
        for (const bj::value &item : list->as_array()) {
            if (item.is_object())
                openingSlots.append(item.as_object());
        }
    }
    bj::object hours = openingSlotsToActiveHours(openingSlots);
    // An answer for a tenant that is no longer signed in must not fill this one's cache.
    if (isCurrentSession(generation, tenantScope))
        m_activeHoursCache.insert(branchId, hours);
    co_return hours;
}

QCoro::Task<BranchFulfillmentSettings> BranchService::getBranchFulfillmentSettings(QString branchId)
{
    ensureTenantScope();
    auto tokenTask = AdminSession::instance().getValidAccessToken();
    const std::optional<QString> token = co_await std::move(tokenTask);
    if (signedIn(token)) {
        auto fetch = BranchApiHandler::instance().fetchBranchFulfillmentSettings(*token, branchId);
        const bj::object reply = co_await std::move(fetch);
        co_return BranchFulfillmentSettings::fromMap(reply);
    }
    // Signed out, the settings come from the branch list already held, and an id not found there
    // gets default-constructed settings.
    for (const Branch &branch : std::as_const(m_branches)) {
        if (branch.id() == branchId)
            co_return BranchFulfillmentSettings(branch.fulfillmentSettings());
    }
    co_return BranchFulfillmentSettings{};
}

QCoro::Task<BranchFulfillmentSettings> BranchService::updateBranchFulfillmentSettings(FulfillmentUpdate update)
{
    // Checked before any wait, so a request with both modes off fails with 400 without a token or
    // a call to the back end.
    if (!update.deliveryEnabled && !update.pickupEnabled)
        throw AdminApiException(QStringLiteral("At least one fulfillment mode must be enabled"), 400);
    ensureTenantScope();
    auto tokenTask = AdminSession::instance().getValidAccessToken();
    const std::optional<QString> token = co_await std::move(tokenTask);
    if (!signedIn(token))
        throw AdminApiException(kSessionExpired);

    bj::object reply;
    // The wide write is addressed by brandId and does not use branchId; the single write is the
    // reverse.
    if (update.applyToAllBranches) {
        auto write = BranchApiHandler::instance().applyBranchFulfillmentSettings(
            *token, UuidHelper::uuidOrNull(update.brandId), update.deliveryEnabled, update.pickupEnabled);
        reply = co_await std::move(write);
    } else {
        auto write = BranchApiHandler::instance().updateBranchFulfillmentSettings(
            *token, update.branchId, update.deliveryEnabled, update.pickupEnabled);
        reply = co_await std::move(write);
    }
    // The write has gone through by now, so an exception from this refresh does not mean the
    // settings were left unsaved.
    auto refresh = refreshBranches();
    co_await std::move(refresh);
    co_return BranchFulfillmentSettings::fromMap(reply);
}

QCoro::Task<void> BranchService::updateBranchSettings(QString branchId, SettingsUpdate update)
{
    ensureTenantScope();
    const quint64 generation = m_sessionGeneration;
    const QString tenantScope = m_tenantScope;
    auto tokenTask = AdminSession::instance().getValidAccessToken();
    const std::optional<QString> token = co_await std::move(tokenTask);
    if (!signedIn(token))
        throw AdminApiException(kSessionExpired);

    // Hours and delivery settings are separate writes, hours first. If the delivery part throws,
    // the new hours are already saved and cached; if the hours write throws, delivery is not
    // attempted.
    if (update.activeHours) {
        auto write = BranchApiHandler::instance().updateOpeningSlots(
            *token, branchId, activeHoursToOpeningSlots(*update.activeHours));
        co_await std::move(write);
        // The map as given, not a re-read: the editor shows exactly what it saved.
        if (isCurrentSession(generation, tenantScope))
            m_activeHoursCache.insert(branchId, *update.activeHours);
    }

    // The delivery write sends every field, so the current settings are read first to fill in
    // whatever the update leaves out. An update with only fixedFee keeps the current radius, limit
    // and extra fee.
    if (update.deliveryRadiusMeters || update.fixedFee || update.extraFeePerKm || update.fixedFeeUptoKm) {
        auto read = safeDeliverySettings(*token, branchId);
        const bj::object current = co_await std::move(read);

        // A missing or null flag counts as active, while a value that is not a boolean counts as
        // inactive.
        const bj::value *activeValue = current.if_contains("active");
        const bool active = !activeValue || activeValue->is_null() || (activeValue->is_bool() && activeValue->as_bool());
        // The update gives metres and the back end takes kilometres: 5500 becomes 5.5, while 50
        // becomes 0.05 and is raised to 0.1. If neither source has a radius, 8 km is used.
        const double radiusKm = clampKm(update.deliveryRadiusMeters
                                            ? double(*update.deliveryRadiusMeters) / 1000.0
                                            : NumberHelper::toDouble(current.if_contains("activeRadiusKm"), 8));
        // Only the update's fees are in major units and need converting; those read back are
        // already minor, and converting them again would multiply them.
        const qint64 fixedFeeMinor = update.fixedFee ? PkrMoney::majorToMinor(*update.fixedFee)
                                                     : NumberHelper::toInt(current.if_contains("fixedFeeMinor"), 0);
        const double fixedFeeUptoKm = clampKm(update.fixedFeeUptoKm
                                                  ? *update.fixedFeeUptoKm
                                                  : NumberHelper::toDouble(current.if_contains("fixedFeeUptoKm"), 3));
        const qint64 extraFeeMinor = update.extraFeePerKm
            ? PkrMoney::majorToMinor(*update.extraFeePerKm)
            : NumberHelper::toInt(current.if_contains("extraFeePerKmMinor"), 0);

        auto write = BranchApiHandler::instance().updateDeliverySettings(*token, branchId, radiusKm, fixedFeeMinor,
                                                                         fixedFeeUptoKm, extraFeeMinor, active);
        const bj::object saved = co_await std::move(write);
        // The cache takes the back end's reply to the write, not the values that were sent.
        if (isCurrentSession(generation, tenantScope))
            m_deliverySettingsCache.insert(branchId, saved);
    }

    auto refresh = refreshBranches();
    co_await std::move(refresh);
}
