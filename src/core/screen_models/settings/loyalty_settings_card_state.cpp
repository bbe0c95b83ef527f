/*
 * Holds the editable loyalty programme of a tenant and the switch of one branch, loads both from
 * the admin service and writes them back. Loading turns loosely typed JSON into switches and field
 * texts, then keeps a fingerprint of them as the baseline; the form is dirty while its current
 * fingerprint differs. Saving checks the texts, sends the tenant's settings before the branch's,
 * and loads again, so the new baseline is what the service returned. Both coroutines check that
 * the object still exists and is shown before they apply a result.
 */
#include "screen_models/settings/loyalty_settings_card_state.h"

#include "api/admin_api_service.h"
#include "services/admin_session.h"
#include "utils/async/detached.h"
#include "utils/helper/pkr_money.h"
#include "utils/helper/uuid_helper.h"

#include <QPointer>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

// Objects, arrays and null give an empty text, so raw JSON never ends up in a field or label.
QString loyaltyScalarText(const bj::value &value)
{
    if (value.is_string())
        return qstr(value.get_string());
    if (value.is_object() || value.is_array() || value.is_null())
        return {};
    return jsonTextForm(value);
}

// A null counts as absent: with "enabled" null and "effectiveEnabled" true, the second is found.
// The result points into the map and must not outlive it.
const bj::value *loyaltyFirst(const bj::object &map, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        const bj::value *value = map.if_contains(key);
        if (value && !value->is_null())
            return value;
    }
    return nullptr;
}

} // namespace

LoyaltySettingsCardState::LoyaltySettingsCardState(QObject *parent)
    : QObject(parent)
{
}

LoyaltySettingsCardState::~LoyaltySettingsCardState() = default;

void LoyaltySettingsCardState::setConfig(Config config)
{
    // Only another branch needs new data, and that load replaces unsaved edits. It emits changed
    // itself, hence the early return.
    const bool otherBranch = config.branchId != m_config.branchId;
    m_config = std::move(config);
    if (isShown() && otherBranch) {
        runDetached(load(), "loyalty: reload");
        return;
    }
    Q_EMIT changed();
}

void LoyaltySettingsCardState::start()
{
    if (m_started || m_disposed)
        return;
    m_started = true;
    runDetached(load(), "loyalty: load");
}

void LoyaltySettingsCardState::dispose()
{
    m_disposed = true;
}

// Nothing is applied until the requests have finished, so a failed load leaves the earlier values
// and baseline in place.
QCoro::Task<void> LoyaltySettingsCardState::load()
{
    if (!isShown())
        co_return;
    // If a second load starts while the first waits, the first finds 2 instead of its own 1 and
    // leaves without clearing m_loading, which by then belongs to the second.
    const quint64 generation = ++m_generation;
    // Copied before the first await, because setConfig may replace m_config during it.
    const QString branchId = m_config.branchId.value_or(QString()).trimmed();
    m_loading = true;
    Q_EMIT changed();
    QPointer<LoyaltySettingsCardState> self(this);
    std::exception_ptr failure;
    bj::object tenant;
    std::optional<bj::object> branch;
    try {
        QCoro::Task<std::optional<QString>> tokenTask = AdminSession::instance().getValidAccessToken();
        const std::optional<QString> given = co_await std::move(tokenTask);
        const QString token = given.value_or(QString()).trimmed();
        // Thrown into the catch below, so a missing session is reported the same way as a failed
        // request.
        if (token.isEmpty())
            throw AdminApiException(sessionExpiredMessage);
        QCoro::Task<bj::object> tenantTask = AdminApiService::instance().fetchLoyaltySettings(token);
        tenant = co_await std::move(tenantTask);
        if (!branchId.isEmpty()) {
            try {
                QCoro::Task<bj::object> branchTask = AdminApiService::instance().fetchBranchLoyaltySettings(token, branchId);
                branch = co_await std::move(branchTask);
            } catch (...) {
                // The branch follows the tenant then.
                branch.reset();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Overtaken by a later load (another branch, say): that one applies.
    if (!self || !isShown() || generation != m_generation)
        co_return;
    if (failure) {
        m_loading = false;
        Q_EMIT changed();
        Q_EMIT message(loadFailurePrefix + exceptionText(failure, QStringLiteral("Request failed.")), true);
        co_return;
    }
    applyTenantSettings(tenant);
    applyBranchSettings(branch);
    // Taken after both apply steps, since the fingerprint covers the tenant's and the branch's
    // values.
    m_baselineFingerprint = currentFingerprint();
    m_loading = false;
    Q_EMIT changed();
    // Forced, so listeners hear the state after every completed load even if it equals the last
    // report. It has to follow the clearing of m_loading, during which isDirty is false regardless
    // of the values.
    notifyDirtyChanged(true);
}

void LoyaltySettingsCardState::applyTenantSettings(const bj::object &settings)
{
    QStringList modes;
    bool listed = false;
    if (const bj::value *given = settings.if_contains("redemptionModes"); given && given->is_array()) {
        listed = true;
        for (const bj::value &mode : given->get_array())
            modes.append(loyaltyScalarText(mode).trimmed().toUpper());
    }
    // A missing or empty list turns both ways of redeeming on, while a list naming neither turns
    // both off. A single " reward_items " matches after trimming and upper-casing, and leaves the
    // points discount off.
    const bool none = !listed || modes.isEmpty();
    m_pointsDiscount = none || modes.contains(u"POINTS_DISCOUNT");
    m_rewardItems = none || modes.contains(u"REWARD_ITEMS");
    m_enabled = asBool(settings.if_contains("enabled"));
    const bj::value *earning = settings.if_contains("earning");
    if (earning && earning->is_object()) {
        const bj::object &map = earning->get_object();
        m_texts[int(Field::spendAmount)] = moneyText(map.if_contains("spendAmount"), QStringLiteral("100"),
                                                     map.if_contains("spendAmountMinor"));
        m_texts[int(Field::earnPoints)] = QString::number(asInt(map.if_contains("points"), 10));
    } else {
        m_texts[int(Field::spendAmount)] = QStringLiteral("100");
        m_texts[int(Field::earnPoints)] = QStringLiteral("10");
    }
    // A missing block and a missing key inside it lead to the same defaults, 500 points for 50.
    const bj::value *discount = settings.if_contains("discountRedemption");
    if (discount && discount->is_object()) {
        const bj::object &map = discount->get_object();
        m_texts[int(Field::discountPoints)] = QString::number(asInt(map.if_contains("points"), 500));
        m_texts[int(Field::discountValue)] = moneyText(map.if_contains("amount"), QStringLiteral("50"), map.if_contains("amountMinor"));
    } else {
        m_texts[int(Field::discountPoints)] = QStringLiteral("500");
        m_texts[int(Field::discountValue)] = QStringLiteral("50");
    }
    m_texts[int(Field::expiryMonths)] = QString::number(asInt(settings.if_contains("pointsExpiryMonths"), 6));
}

// Must run after applyTenantSettings, because m_enabled is the value used when the branch has no
// answer or its answer has no readable switch.
void LoyaltySettingsCardState::applyBranchSettings(const std::optional<bj::object> &settings)
{
    if (!settings) {
        m_branchEnabled = m_enabled;
        m_branchSource = QStringLiteral("Tenant default");
        return;
    }
    m_branchEnabled = asBool(loyaltyFirst(*settings, {"enabled", "effectiveEnabled"}), m_enabled);
    const bj::value *source = loyaltyFirst(*settings, {"source", "scope", "mode"});
    const QString text = source ? loyaltyScalarText(*source).trimmed() : QString();
    m_branchSource = text.isEmpty() ? QStringLiteral("Branch override") : text;
}

// Any number but 0 is true. Texts are matched without regard to case or outer blanks; everything
// else, null included, gives the fallback.
bool LoyaltySettingsCardState::asBool(const bj::value *value, bool fallback)
{
    if (!value)
        return fallback;
    if (value->is_bool())
        return value->get_bool();
    if (value->is_number())
        return value->to_number<double>() != 0;
    const QString text = loyaltyScalarText(*value).trimmed().toLower();
    if (text == u"true" || text == u"1" || text == u"yes")
        return true;
    if (text == u"false" || text == u"0" || text == u"no")
        return false;
    return fallback;
}

// A JSON number loses its fraction, so 12.9 gives 12, but the text "12.9" is no whole number and
// gives the fallback.
qint64 LoyaltySettingsCardState::asInt(const bj::value *value, qint64 fallback)
{
    if (!value)
        return fallback;
    if (value->is_int64())
        return value->get_int64();
    if (value->is_uint64())
        return value->get_uint64() > quint64(std::numeric_limits<qint64>::max()) ? fallback : qint64(value->get_uint64());
    if (value->is_double()) {
        const double number = std::trunc(value->get_double());
        // Converting a double outside the range of qint64 is undefined behaviour. The limit lies a
        // little below the type's maximum of about 9.22e18.
        if (!std::isfinite(number) || std::abs(number) > 9.2e18)
            return fallback;
        return qint64(number);
    }
    if (!value->is_string())
        return fallback;
    bool ok = false;
    const qint64 parsed = qstr(value->get_string()).trimmed().toLongLong(&ok);
    return ok ? parsed : fallback;
}

// The major amount wins whenever it is present and not null; the minor one is read only in its
// absence. An unreadable amount gives the fallback rather than an empty field.
QString LoyaltySettingsCardState::moneyText(const bj::value *major, const QString &fallback, const bj::value *minor)
{
    const bool hasMajor = major && !major->is_null();
    const bool hasMinor = minor && !minor->is_null();
    if (!hasMajor && hasMinor) {
        std::optional<double> amount;
        if (minor->is_number())
            amount = minor->to_number<double>();
        else if (minor->is_string()) {
            bool ok = false;
            const double parsed = qstr(minor->get_string()).trimmed().toDouble(&ok);
            if (ok)
                amount = parsed;
        }
        if (!amount || !std::isfinite(*amount))
            return fallback;
        return PkrMoney::minorToMajorText(*amount, 2);
    }
    if (hasMajor) {
        if (major->is_int64() || major->is_uint64())
            return jsonTextForm(*major);
        if (major->is_double()) {
            const double number = major->get_double();
            if (!std::isfinite(number))
                return fallback;
            // A whole amount is shown without decimals, so 100.0 reads "100" just like the
            // integer, and the format 'f' avoids an exponent.
            if (number == std::trunc(number))
                return QString::number(number, 'f', 0);
            // Exactly two decimals, rounded on the decimal digits.
            QString text = PkrMoney::majorText(number, 2);
            // In "12.5" the point is at index 2, so the text is filled up to length 5 and becomes
            // "12.50".
            const qsizetype point = text.indexOf(u'.');
            if (point < 0)
                return text + QStringLiteral(".00");
            return text.leftJustified(point + 3, u'0');
        }
        const QString text = loyaltyScalarText(*major).trimmed();
        return text.isEmpty() ? fallback : text;
    }
    return fallback;
}

QString LoyaltySettingsCardState::text(Field field) const
{
    return m_texts[int(field)];
}

// Stores the text as typed, without applying trimMoneyText or trimWholeText, and emits no changed,
// only a turn of the dirty state.
void LoyaltySettingsCardState::editText(Field field, const QString &typed)
{
    m_texts[int(field)] = typed;
    notifyDirtyChanged();
}

// Outer blanks do not count as an edit, but another spelling of the same number does: "50" and
// "50.00" differ. An unset branch switch reads "null", distinct from off.
QString LoyaltySettingsCardState::currentFingerprint() const
{
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    QStringList parts{flag(m_enabled), flag(m_pointsDiscount), flag(m_rewardItems),
                      m_branchEnabled ? flag(*m_branchEnabled) : QStringLiteral("null")};
    for (const QString &text : m_texts)
        parts.append(text.trimmed());
    return parts.join(u'|');
}

bool LoyaltySettingsCardState::isDirty() const
{
    // A fingerprint always has its separators, so an empty baseline can only mean that no load has
    // succeeded yet.
    if (m_loading || m_baselineFingerprint.isEmpty())
        return false;
    return currentFingerprint() != m_baselineFingerprint;
}

// Unless forced, only a turn is reported: adding a digit to a loaded value and deleting it again
// sends true, then false, and further typing in between sends nothing.
void LoyaltySettingsCardState::notifyDirtyChanged(bool force)
{
    const bool dirty = isDirty();
    if (!force && m_reportedDirty == dirty)
        return;
    m_reportedDirty = dirty;
    Q_EMIT dirtyChanged(dirty);
}

// The common path of the switches. The change comes before the signals so that listeners read the
// new value, and without the right to edit it is dropped silently.
void LoyaltySettingsCardState::update(const std::function<void()> &change)
{
    if (!m_config.mayEdit)
        return;
    change();
    Q_EMIT changed();
    notifyDirtyChanged();
}

void LoyaltySettingsCardState::setEnabled(bool enabled)
{
    update([this, enabled] { m_enabled = enabled; });
}

void LoyaltySettingsCardState::setPointsDiscount(bool on)
{
    update([this, on] { m_pointsDiscount = on; });
}

void LoyaltySettingsCardState::setRewardItems(bool on)
{
    update([this, on] { m_rewardItems = on; });
}

void LoyaltySettingsCardState::setBranchEnabled(bool enabled)
{
    update([this, enabled] { m_branchEnabled = enabled; });
}

// Keeps the longest valid beginning: "12.345" becomes "12.34", "1,200" becomes "1" and "abc"
// becomes empty. The pattern also matches nothing at all, so there is always a capture.
QString LoyaltySettingsCardState::trimMoneyText(const QString &typed)
{
    static const QRegularExpression leading(QStringLiteral("^[0-9]*\\.?[0-9]{0,2}"));
    return leading.match(typed).captured(0);
}

// Drops other characters wherever they stand, so "1,200" becomes "1200", unlike the money variant,
// which stops at the comma.
QString LoyaltySettingsCardState::trimWholeText(const QString &typed)
{
    QString digits;
    for (QChar c : typed) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    return digits;
}

// An empty, unreadable or overflowing text counts as 0, which the checks in save for values above
// 0 then refuse.
qint64 LoyaltySettingsCardState::pointsValue(Field field) const
{
    bool ok = false;
    const qint64 value = text(field).trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

double LoyaltySettingsCardState::moneyValue(Field field) const
{
    bool ok = false;
    const double value = text(field).trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

bj::object LoyaltySettingsCardState::settingsBody() const
{
    bj::object body;
    body["enabled"] = m_enabled;
    bj::array modes;
    if (m_pointsDiscount)
        modes.emplace_back("POINTS_DISCOUNT");
    if (m_rewardItems)
        modes.emplace_back("REWARD_ITEMS");
    body["redemptionModes"] = std::move(modes);
    bj::object earning;
    earning["spendAmount"] = moneyValue(Field::spendAmount);
    earning["points"] = pointsValue(Field::earnPoints);
    body["earning"] = std::move(earning);
    // Sent also with the points discount off, so the stored rule survives.
    bj::object discount;
    discount["points"] = pointsValue(Field::discountPoints);
    discount["amount"] = moneyValue(Field::discountValue);
    body["discountRedemption"] = std::move(discount);
    const qint64 expiry = pointsValue(Field::expiryMonths);
    body["pointsExpiryMonths"] = expiry > 0 ? bj::value(expiry) : bj::value(nullptr);
    return body;
}

// True means the updates were accepted and the card was still shown after the reload. A failure of
// the reload itself is reported by load and does not change the result.
QCoro::Task<bool> LoyaltySettingsCardState::save()
{
    if (m_saving || !m_config.mayEdit || !isShown())
        co_return false;
    // The rules are checked before m_saving is set, so a refusal has nothing to undo. Only the
    // first broken rule is reported.
    if (moneyValue(Field::spendAmount) <= 0 || pointsValue(Field::earnPoints) <= 0) {
        Q_EMIT message(earningRuleMessage, false);
        co_return false;
    }
    // The discount's numbers are checked only while that way of redeeming is on.
    if (m_pointsDiscount && (pointsValue(Field::discountPoints) <= 0 || moneyValue(Field::discountValue) <= 0)) {
        Q_EMIT message(discountRuleMessage, false);
        co_return false;
    }
    if (!m_pointsDiscount && !m_rewardItems) {
        Q_EMIT message(redemptionModeMessage, false);
        co_return false;
    }
    if (pointsValue(Field::expiryMonths) <= 0) {
        Q_EMIT message(expiryMessage, false);
        co_return false;
    }
    m_saving = true;
    Q_EMIT changed();
    QPointer<LoyaltySettingsCardState> self(this);
    // Body, branch id and switch are taken together before the first await, so both requests
    // describe the form at one moment.
    const bj::object body = settingsBody();
    const QString branchId = m_config.branchId.value_or(QString()).trimmed();
    const std::optional<bool> branchEnabled = m_branchEnabled;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<QString>> tokenTask = AdminSession::instance().getValidAccessToken();
        const std::optional<QString> given = co_await std::move(tokenTask);
        const QString token = given.value_or(QString()).trimmed();
        if (token.isEmpty())
            throw AdminApiException(sessionExpiredMessage);
        QCoro::Task<bj::object> tenantTask = AdminApiService::instance().updateLoyaltySettings(token, body);
        co_await std::move(tenantTask);
        // The branch's switch only after the programme it belongs to is stored.
        if (!branchId.isEmpty() && branchEnabled) {
            QCoro::Task<bj::object> branchTask = AdminApiService::instance().updateBranchLoyaltySettings(token, branchId, *branchEnabled);
            co_await std::move(branchTask);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !isShown())
        co_return false;
    // The edits and the old baseline stay, so the form can be sent again. This also covers a
    // failed branch update, when the tenant's settings are already stored.
    if (failure) {
        m_saving = false;
        Q_EMIT changed();
        Q_EMIT message(saveFailurePrefix + exceptionText(failure, QStringLiteral("Request failed.")), true);
        co_return false;
    }
    // m_saving stays set during the reload, so no second save can begin until it has ended.
    QCoro::Task<void> reload = load();
    co_await std::move(reload);
    // The reload waits on the network too, so the object may have gone since the check above.
    if (!self || !isShown())
        co_return false;
    m_saving = false;
    Q_EMIT changed();
    co_return true;
}
