/*
 * Holds the state of the settings page and moves it between the services and the drafts the user
 * edits. Fees, fulfillment and minimum order keep a server baseline beside the draft; dirty flags
 * decide what a save writes and, for fees, radius and minimum order, whether a late answer may
 * replace an edit. resolveBranch() settles the branch, and loadHoursForBranch() loads its hours
 * and delivery settings and starts the loads of its other sections. Coroutines recheck a QPointer
 * after awaits and, where loads can overlap, a generation number or the branch id.
 * saveAllSettings() freezes the dirty flags and runs the matching steps in a fixed order until one
 * fails. The functions at the end derive the card layout and the Save button's state from plain
 * inputs.
 */
#include "screen_models/settings/settings_screen_model.h"

#include "api/admin_api_service.h"
#include "models/brand_branch_scope.h"
#include "services/admin_access.h"
#include "services/admin_session.h"
#include "services/android_keep_alive_service.h"
#include "services/branch_service.h"
#include "services/order_alert_settings_service.h"
#include "services/restaurant_brand_service.h"
#include "services/whatsapp_receipt_service.h"
#include "utils/async/detached.h"
#include "utils/async/first_failure.h"
#include "utils/helper/pkr_money.h"

#include <QHash>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Thrown by the featured content load and the minimum order save when the token comes back blank.
// The minimum order load ends silently in that case.
const QString kSettingsSessionExpired = QStringLiteral("Session expired. Please login again.");

// Folds a missing and a blank id into one case, so callers test a single condition: " 12 " becomes
// "12" and "  " becomes none.
std::optional<QString> settingsTrimmedId(const std::optional<QString> &id)
{
    if (!id)
        return std::nullopt;
    const QString trimmed = id->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// A field that is not there and a JSON null count alike; 0 and an empty string count as present.
bool settingsIsAbsent(const bj::value *value)
{
    return !value || value->is_null();
}

} // namespace

// ---- BranchMinimumOrderValue -----------------------------------------------------------------

std::optional<double> BranchMinimumOrderValue::minorToMajor(const bj::value *minor)
{
    // Gives none both for an absent amount and for one that cannot be read as a number; callers
    // that must tell these apart check for absence first.
    if (settingsIsAbsent(minor))
        return std::nullopt;
    const std::optional<double> value = jsonread::number(minor);
    if (!value)
        return std::nullopt;
    return PkrMoney::minorToMajor(*value);
}

// The minor amount wins over the major one. The major amount is used when the minor is absent or
// unreadable, and 0 when neither gives a number.
double BranchMinimumOrderValue::majorAmount(const bj::value *major, const bj::value *minor)
{
    if (const std::optional<double> fromMinor = minorToMajor(minor))
        return *fromMinor;
    return jsonread::number(major).value_or(0);
}

// Keeps "no override" apart from an override of 0. Unlike majorAmount(), a minor amount that is
// present but unreadable gives none and does not fall back to the major one.
std::optional<double> BranchMinimumOrderValue::nullableMajorAmount(const bj::value *major, const bj::value *minor)
{
    if (!settingsIsAbsent(minor))
        return minorToMajor(minor);
    // A blank text means that no override is set, not that it is zero.
    if (settingsIsAbsent(major) || jsonread::text(major).trimmed().isEmpty())
        return std::nullopt;
    return jsonread::number(major);
}

// Builds a record even without a branch id; loadMinimumOrderValues() drops those before indexing.
BranchMinimumOrderValue BranchMinimumOrderValue::fromMap(const bj::object &map)
{
    const bj::value holder(map);
    BranchMinimumOrderValue record;
    record.branchId = jsonread::text(jsonread::field(&holder, "branchId")).trimmed();
    const bj::value *source = jsonread::field(&holder, "source");
    // A source that is absent or null reads as the tenant default; a present text is kept as it
    // is, trimmed.
    record.source = settingsIsAbsent(source) ? QStringLiteral("TENANT_DEFAULT") : jsonread::text(source).trimmed();
    record.effectiveValue = majorAmount(jsonread::field(&holder, "effectiveValue"),
                                        jsonread::field(&holder, "effectiveValueMinor"));
    record.branchOverride = nullableMajorAmount(jsonread::field(&holder, "branchOverride"),
                                                jsonread::field(&holder, "branchOverrideMinor"));
    return record;
}

// ---- Number routines ---------------------------------------------------------------------------

double SettingsScreenModel::normalizeKm(double km)
{
    // NaN would pass through std::clamp unchanged, so it is caught first. An infinite value also
    // lands on the minimum here, not on the maximum.
    if (!std::isfinite(km))
        return minimumRadiusKm;
    const double clamped = std::clamp(km, minimumRadiusKm, maximumRadiusKm);
    // Rounds to half kilometres: 3.2 doubles to 6.4, rounds to 6 and gives 3, while 3.3 gives 6.6,
    // 7 and 3.5. The second clamp keeps the rounded value in range should a bound not be a
    // multiple of 0.5.
    return std::clamp(std::round(clamped * 2) / 2, minimumRadiusKm, maximumRadiusKm);
}

QString SettingsScreenModel::formatDecimal(double value)
{
    // A fraction under 0.0001 counts as whole: 3.00005 leaves 0.00005 and goes to majorText with
    // 0, while 2.5 leaves 0.5 and goes with 2.
    if (std::fmod(value, 1.0) < 0.0001)
        return PkrMoney::majorText(value, 0);
    return PkrMoney::majorText(value, 2);
}

// The fallback covers an absent value, a null and one that is not a number.
double SettingsScreenModel::toDouble(const bj::value *value, double fallback)
{
    if (settingsIsAbsent(value))
        return fallback;
    return jsonread::number(value).value_or(fallback);
}

// Reads a whole number from any JSON kind, trying the exact integer types before doubles and text
// so that large values lose no digits. Whatever cannot be read gives 0, which callers cannot tell
// from a real 0.
qint64 SettingsScreenModel::toInteger(const bj::value *value)
{
    if (settingsIsAbsent(value))
        return 0;
    if (value->is_int64())
        return value->get_int64();
    // Capped at the largest signed value, because a plain cast of a bigger number would turn
    // negative.
    if (value->is_uint64())
        return qint64(std::min<std::uint64_t>(value->get_uint64(), std::uint64_t(INT64_MAX)));
    if (value->is_double()) {
        // The limit lies just under 2^63; converting a double beyond the integer range is
        // undefined in C++. Inside it the fraction is cut toward zero, so 149.9 gives 149 and -1.5
        // gives -1.
        const double d = value->get_double();
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
            return 0;
        return qint64(std::trunc(d));
    }
    // Text must be a whole number with an optional sign: "+12" gives 12, while "12.5" and "1e3"
    // give 0. Digits too many for 64 bits pass the pattern but fail the conversion below, which
    // also gives 0.
    static const QRegularExpression integerText(QStringLiteral("^[+-]?[0-9]+\\z"));
    const QString text = jsonread::text(value).trimmed();
    if (!integerText.match(text).hasMatch())
        return 0;
    bool ok = false;
    const qint64 parsed = text.toLongLong(&ok);
    return ok ? parsed : 0;
}

// ---- Life --------------------------------------------------------------------------------------

SettingsScreenModel::SettingsScreenModel(QObject *parent)
    : QObject(parent)
{
}

// The QObject base clears the QPointers later in destruction than this body runs; until then the
// flag is what tells a waiting coroutine to stop.
SettingsScreenModel::~SettingsScreenModel()
{
    m_disposed = true;
}

// Runs once; a repeated call, or one after dispose(), does nothing.
void SettingsScreenModel::start()
{
    if (m_started || m_disposed)
        return;
    m_started = true;
    // Set before the loads start, because the minimum order and featured content loads read it.
    m_selectedBranchId = BranchService::instance().selectedBranchIdForApi();
    // These texts fill the fields until the server answers. setText() leaves the numeric drafts
    // and the dirty flags alone, so they do not count as edits.
    setText(TextField::deliveryFeeCtrl, QStringLiteral("0"));
    setText(TextField::initialKmCtrl, QStringLiteral("3"));
    setText(TextField::ratePerKmCtrl, QStringLiteral("0"));
    setText(TextField::minimumOrderCtrl, QStringLiteral("0"));
    // The five loads run independently of each other: none waits for another, and each writes its
    // own section when its answer arrives.
    runDetached(loadRingingSettings(), "settings: ringing");
    runDetached(loadWhatsAppReceiptSettings(), "settings: whatsapp receipts");
    runDetached(refreshBatteryOptimizationStatus(), "settings: battery");
    runDetached(loadMinimumOrderValues(m_selectedBranchId), "settings: minimum order");
    // Empty options let the load take brand and branch from the current selection.
    runDetached(loadFeaturedContentSetting({}), "settings: featured content");
}

// Final for this object, since nothing sets the flag back. Requests already sent run on, but their
// answers are dropped at the next check.
void SettingsScreenModel::dispose()
{
    m_disposed = true;
}

// Changes the selection alone: it starts no load and emits no signal, so the caller does both as
// needed. A blank id clears the selection.
void SettingsScreenModel::setSelectedBranchId(std::optional<QString> branchId)
{
    m_selectedBranchId = settingsTrimmedId(branchId);
    // The cached record must not outlive its id, or code reading m_selectedBranch would still see
    // the previous branch.
    if (m_selectedBranch && m_selectedBranch->id() != m_selectedBranchId)
        m_selectedBranch.reset();
}

// Prefers the record cached by resolveBranch() and then searches the service's list. None means
// that no branch is selected or that neither place knows the id.
std::optional<Branch> SettingsScreenModel::selectedBranch() const
{
    if (!m_selectedBranchId)
        return std::nullopt;
    if (m_selectedBranch && m_selectedBranch->id() == *m_selectedBranchId)
        return m_selectedBranch;
    for (const Branch &branch : BranchService::instance().branches()) {
        if (branch.id() == *m_selectedBranchId)
            return branch;
    }
    return std::nullopt;
}

// Both sides are trimmed, and no selection equals a blank id, so isCurrentBranch("") is true while
// nothing is selected. Loads use this to recognise an answer for a branch the user has left.
bool SettingsScreenModel::isCurrentBranch(const QString &branchId) const
{
    return m_selectedBranchId.value_or(QString()).trimmed() == branchId.trimmed();
}

// ---- Texts -------------------------------------------------------------------------------------

QString SettingsScreenModel::text(TextField field) const
{
    switch (field) {
    case TextField::deliveryFeeCtrl:
        return m_deliveryFeeText;
    case TextField::initialKmCtrl:
        return m_initialKmText;
    case TextField::ratePerKmCtrl:
        return m_ratePerKmText;
    case TextField::minimumOrderCtrl:
        return m_minimumOrderText;
    }
    return {};
}

// Stores what the field already shows, and so emits nothing. Emitting textChanged here would push
// the text back into the field during typing.
void SettingsScreenModel::editText(TextField field, const QString &typed)
{
    switch (field) {
    case TextField::deliveryFeeCtrl:
        m_deliveryFeeText = typed;
        break;
    case TextField::initialKmCtrl:
        m_initialKmText = typed;
        break;
    case TextField::ratePerKmCtrl:
        m_ratePerKmText = typed;
        break;
    case TextField::minimumOrderCtrl:
        m_minimumOrderText = typed;
        break;
    }
}

// For texts that come from the model: stores the value and tells the field to show it.
void SettingsScreenModel::setText(TextField field, const QString &value)
{
    editText(field, value);
    Q_EMIT textChanged(field);
}

// Negative amounts and NaN fail the comparison and are shown as 0.
void SettingsScreenModel::setMinimumOrderText(double amount)
{
    setText(TextField::minimumOrderCtrl, PkrMoney::majorText(amount > 0 ? amount : 0, 2));
}

// ---- Delivery radius and fee --------------------------------------------------------------------

void SettingsScreenModel::setFeeDrafts(double fixedFee, double feeDistanceKm, double extraFeePerKm)
{
    // Replaces the three numbers without touching the field texts or emitting changed(); the dirty
    // flag follows from comparing them with the server's values.
    m_fixedFee = fixedFee;
    m_feeDistanceKm = feeDistanceKm;
    m_extraFeePerKm = extraFeePerKm;
    syncFeeDirty();
}

// The flag is derived from the values, so typing the old value again clears it. Amounts compare
// exactly and the distance with a tolerance of 0.0001 km: 3.00005 against 3 is unchanged, 3.01 is
// an edit.
void SettingsScreenModel::syncFeeDirty()
{
    m_feeDirty = !(m_fixedFee == m_serverFixedFee && std::fabs(m_feeDistanceKm - m_serverFeeDistanceKm) <= 0.0001
                   && m_extraFeePerKm == m_serverExtraFeePerKm);
}

// Takes the server's answer as the new baseline in any case, but lets it into the drafts and
// fields just where the user has no edit pending.
void SettingsScreenModel::applyDeliverySettings(const bj::object &settings)
{
    const bj::value holder(settings);
    // Amounts arrive in hundredths: 15050 becomes 150.5. An absent or unreadable amount becomes 0.
    const double fixedFee = double(toInteger(jsonread::field(&holder, "fixedFeeMinor"))) / 100.0;
    // Without a stored distance 3 km is used, and the result is held within the allowed range.
    const double feeDistance
        = std::clamp(toDouble(jsonread::field(&holder, "fixedFeeUptoKm"), 3), minimumFeeDistanceKm, maximumFeeDistanceKm);
    const double extraFee = double(toInteger(jsonread::field(&holder, "extraFeePerKmMinor"))) / 100.0;
    // An answer without a radius keeps the one shown now.
    const double radius = std::clamp(toDouble(jsonread::field(&holder, "activeRadiusKm"), m_deliveryRadiusKm),
                                     minimumRadiusKm, maximumRadiusKm);
    m_serverFixedFee = fixedFee;
    m_serverFeeDistanceKm = feeDistance;
    m_serverExtraFeePerKm = extraFee;
    // Guards an edit in progress: an answer arriving while the user types must not overwrite the
    // fields.
    if (!m_feeDirty) {
        m_fixedFee = fixedFee;
        m_feeDistanceKm = feeDistance;
        m_extraFeePerKm = extraFee;
        setText(TextField::deliveryFeeCtrl, PkrMoney::majorText(fixedFee, 2));
        setText(TextField::initialKmCtrl, formatDecimal(feeDistance));
        setText(TextField::ratePerKmCtrl, PkrMoney::majorText(extraFee, 2));
    }
    if (!m_radiusDirty)
        m_deliveryRadiusKm = normalizeKm(radius);
    // Compares again because the baseline moved. An edit that happens to equal the new server
    // values is no longer an edit.
    syncFeeDirty();
    Q_EMIT changed();
}

// ---- Fulfillment --------------------------------------------------------------------------------

void SettingsScreenModel::setFulfillmentDrafts(bool deliveryEnabled, bool pickupEnabled, bool dirty)
{
    // The caller states whether this counts as an edit; the loaded values stay as they are. A
    // later syncFulfillmentDirty() works the flag out anew from those.
    m_deliveryEnabled = deliveryEnabled;
    m_pickupEnabled = pickupEnabled;
    m_fulfillmentDirty = dirty;
    Q_EMIT changed();
}

// Replaces the drafts together with their baseline, so unsaved fulfillment edits are dropped when
// the answer arrives.
QCoro::Task<void> SettingsScreenModel::loadFulfillmentSettings(QString branchId)
{
    if (m_disposed)
        co_return;
    QPointer<SettingsScreenModel> self(this);
    m_fulfillmentLoading = true;
    Q_EMIT changed();
    std::exception_ptr failure;
    BranchFulfillmentSettings settings;
    try {
        QCoro::Task<BranchFulfillmentSettings> fetch = BranchService::instance().getBranchFulfillmentSettings(branchId);
        settings = co_await std::move(fetch);
    } catch (...) {
        failure = std::current_exception();
    }
    // A newer load for the branch now selected clears the flag.
    if (!self || m_disposed || !isCurrentBranch(branchId))
        co_return;
    if (failure) {
        // After a failure the branch's own record supplies the modes, and without a record the
        // struct's defaults do. The page stays usable, and the error is reported at the end.
        const std::optional<Branch> branch = selectedBranch();
        settings = branch ? branch->fulfillmentSettings() : BranchFulfillmentSettings{};
    }
    // Draft and baseline are set in one go; with both equal, the cleared dirty flag below is
    // right.
    m_deliveryEnabled = m_loadedDeliveryEnabled = settings.deliveryEnabled;
    m_pickupEnabled = m_loadedPickupEnabled = settings.pickupEnabled;
    m_fulfillmentDirty = false;
    m_fulfillmentLoading = false;
    Q_EMIT changed();
    if (failure)
        Q_EMIT feedback(QStringLiteral("Failed to load fulfillment settings: ") + exceptionText(failure), true);
}

// ---- Minimum order ------------------------------------------------------------------------------

QCoro::Task<void> SettingsScreenModel::loadMinimumOrderValues(std::optional<QString> branchId)
{
    // A blank id counts as none, and the current selection then stands in for it.
    const std::optional<QString> given = settingsTrimmedId(branchId);
    // Leaves before the loading flag is raised, so a user who may not select branches never sees
    // this section loading.
    if (m_disposed || !AdminAccess::canSelectBranch() || (!given && !m_selectedBranchId))
        co_return;
    QPointer<SettingsScreenModel> self(this);
    // Answers of an older load, or of a branch no longer selected, never become the baseline.
    const quint64 generation = ++m_minimumOrderGeneration;
    // Remembers the branch at the time of the call, since the selection can change during the
    // awaits.
    const QString forBranch = given.value_or(m_selectedBranchId.value_or(QString()));
    m_minimumOrderLoading = true;
    Q_EMIT changed();
    // Tests self before touching members, and fails as soon as a newer call has raised the
    // generation.
    const auto isNewest = [&self, this, generation] {
        return self && !m_disposed && generation == m_minimumOrderGeneration;
    };

    // A failed token request is treated like a missing token: loading ends and no error is shown.
    QCoro::Task<std::optional<QString>> tokenTask = AdminSession::instance().getValidAccessToken();
    std::optional<QString> token;
    try {
        token = co_await std::move(tokenTask);
    } catch (...) {
        token.reset();
    }
    // An outdated load leaves without clearing the loading flag, because that flag now belongs to
    // the newer load.
    if (!isNewest())
        co_return;
    if (token.value_or(QString()).trimmed().isEmpty()) {
        m_minimumOrderLoading = false;
        Q_EMIT changed();
        co_return;
    }

    AdminApiService &api = AdminApiService::instance();
    // Both tasks are created before either is awaited. A QCoro task starts running when it is
    // created, so the two requests overlap instead of adding up their waits.
    QCoro::Task<bj::object> tenantTask = api.fetchMinimumOrderValue(*token);
    QCoro::Task<bj::object> branchesTask = api.fetchBranchMinimumOrderValues(*token);
    // Collects an exception instead of letting it escape, so the second answer is still awaited
    // when the first request fails. One message then covers both.
    FirstFailure failure;
    bj::object tenantAnswer;
    bj::object branchesAnswer;
    co_await failure.into(std::move(tenantTask), tenantAnswer);
    co_await failure.into(std::move(branchesTask), branchesAnswer);
    if (!isNewest())
        co_return;
    if (failure.first()) {
        m_minimumOrderLoading = false;
        Q_EMIT changed();
        Q_EMIT feedback(QStringLiteral("Failed to load minimum order value: ") + exceptionText(failure.first()), true);
        co_return;
    }

    // Records by trimmed branch id, where a later duplicate replaces an earlier one. An answer
    // without a usable list leaves this empty, and the tenant default applies below.
    QHash<QString, BranchMinimumOrderValue> index;
    if (const bj::value *list = branchesAnswer.if_contains("branches"); list && list->is_array()) {
        for (const bj::value &element : list->get_array()) {
            if (!element.is_object())
                continue;
            const BranchMinimumOrderValue record = BranchMinimumOrderValue::fromMap(element.get_object());
            if (!record.branchId.isEmpty())
                index.insert(record.branchId, record);
        }
    }
    const bj::value tenantHolder(tenantAnswer);
    const double tenantDefault = BranchMinimumOrderValue::majorAmount(
        jsonread::field(&tenantHolder, "minimumOrderValue"), jsonread::field(&tenantHolder, "minimumOrderValueMinor"));
    const QString key = given ? *given : m_selectedBranchId.value_or(QString()).trimmed();
    const auto found = index.constFind(key);
    // A branch with a record takes override, effective value and source from it. Without one the
    // tenant default decides: 500 gives an effective 500 from TENANT_DEFAULT, and 0 gives
    // DISABLED.
    const bool hasRecord = found != index.constEnd();
    const std::optional<double> overrideValue = hasRecord ? found->branchOverride : std::nullopt;
    const double effective = hasRecord ? found->effectiveValue : tenantDefault;
    const QString source = hasRecord ? found->source
                                     : (tenantDefault > 0 ? QStringLiteral("TENANT_DEFAULT") : QStringLiteral("DISABLED"));

    // Cleared even if the user has moved to another branch, since this is the newest load and no
    // other would do it. The values below are applied just when the branch still matches.
    m_minimumOrderLoading = false;
    if (isCurrentBranch(forBranch)) {
        // Draft and baseline move together or not at all, so an edit keeps the baseline it was
        // compared with.
        if (!m_tenantDefaultDirty)
            m_tenantDefault = m_loadedTenantDefault = tenantDefault;
        if (!m_branchOverrideDirty) {
            m_branchOverride = m_loadedBranchOverride = overrideValue;
            // The field shows the amount in effect, so a branch without an override shows the
            // inherited default.
            setMinimumOrderText(effective);
        }
        m_effectiveMinimumOrder = effective;
        m_minimumOrderSource = source;
    }
    Q_EMIT changed();
}

// ---- Start-up loads -----------------------------------------------------------------------------

QCoro::Task<void> SettingsScreenModel::loadRingingSettings()
{
    // Both reads go into locals and are stored together after the second. The page therefore never
    // combines a new main switch with an old list of muted branches.
    QPointer<SettingsScreenModel> self(this);
    OrderAlertSettingsService &alerts = OrderAlertSettingsService::instance();
    QCoro::Task<bool> enabledTask = alerts.isUserRingingEnabled();
    const bool enabled = co_await std::move(enabledTask);
    if (!self || m_disposed)
        co_return;
    QCoro::Task<QStringList> mutedTask = alerts.mutedBranchIds();
    const QStringList muted = co_await std::move(mutedTask);
    if (!self || m_disposed)
        co_return;
    m_ringingEnabled = enabled;
    m_mutedBranchIds = QSet<QString>(muted.cbegin(), muted.cend());
    m_ringingLoaded = true;
    Q_EMIT changed();
}

QCoro::Task<void> SettingsScreenModel::loadWhatsAppReceiptSettings()
{
    // Value and loaded flag are set in the same step, so a view that waits for the flag never
    // draws the default as if it were the stored choice.
    QPointer<SettingsScreenModel> self(this);
    QCoro::Task<bool> read = WhatsAppReceiptService::instance().isAutoSendEnabled();
    const bool autoSend = co_await std::move(read);
    if (!self || m_disposed)
        co_return;
    m_whatsAppAutoSend = autoSend;
    m_whatsAppLoaded = true;
    Q_EMIT changed();
}

QCoro::Task<void> SettingsScreenModel::refreshBatteryOptimizationStatus()
{
    // Has no loading state: the previous answer stays in place until the new one arrives, which
    // suits repeated calls.
    QPointer<SettingsScreenModel> self(this);
    QCoro::Task<bool> read = AndroidKeepAliveService::instance().isIgnoringBatteryOptimizations();
    const bool ignored = co_await std::move(read);
    if (!self || m_disposed)
        co_return;
    m_batteryOptimizationIgnored = ignored;
    Q_EMIT changed();
}

// Takes the brand from the options, then from the brand selection, then from the selected branch.
// A newer call outdates this one, whose answer and error are then both dropped.
QCoro::Task<void> SettingsScreenModel::loadFeaturedContentSetting(FeaturedLoadOptions options)
{
    QPointer<SettingsScreenModel> self(this);
    const int generation = ++m_featuredGeneration;
    const auto isCurrent = [&self, this, generation] {
        return self && !m_disposed && generation == m_featuredGeneration;
    };
    if (!m_disposed) {
        // Loaded is taken back at once, which locks the card's options until this load succeeds.
        m_featuredLoading = true;
        m_featuredLoaded = false;
        Q_EMIT changed();
    }
    std::exception_ptr failure;
    try {
        RestaurantBrandService &brands = RestaurantBrandService::instance();
        // Awaited before the selected brand is read below, so that the selection is taken with the
        // brand list in place.
        QCoro::Task<QList<RestaurantBrand>> ensure = brands.ensureLoaded();
        co_await std::move(ensure);
        // Checks just that the object still exists, because the code below reads its members.
        // Whether the load is still the newest is decided before anything is written.
        if (!self)
            co_return;
        QCoro::Task<std::optional<QString>> tokenTask = AdminSession::instance().getValidAccessToken();
        const std::optional<QString> token = co_await std::move(tokenTask);
        if (!self)
            co_return;
        // Thrown into the catch below, so a blank token ends like a failed request.
        if (token.value_or(QString()).trimmed().isEmpty())
            throw AdminApiException(kSettingsSessionExpired);

        std::optional<QString> brandId = options.brandId;
        if (!brandId)
            brandId = brands.selectedBrandIdForApi();
        if (!brandId) {
            if (const std::optional<Branch> branch = selectedBranch())
                brandId = branch->brandId();
        }
        // An explicit branch goes before the selection, and a blank one is sent as none.
        const std::optional<QString> branchId = settingsTrimmedId(options.branchId ? options.branchId
                                                                                   : m_selectedBranchId);
        QCoro::Task<bj::object> fetch = AdminApiService::instance().fetchHomeFeaturedContentSetting(
            *token, branchId, settingsTrimmedId(brandId));
        const bj::object answer = co_await std::move(fetch);
        if (!isCurrent())
            co_return;
        const bj::value holder(answer);
        // The answer is taken over as a whole: type, scope and loaded flag are written without a
        // suspension between them.
        m_featuredContentType = FeaturedContentType::fromValue(jsonread::field(&holder, "featuredContentType"));
        m_featuredScope = jsonread::text(jsonread::field(&holder, "scope")).trimmed();
        m_featuredTypeBeingSaved.reset();
        m_featuredLoaded = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isCurrent())
        co_return;
    m_featuredLoading = false;
    Q_EMIT changed();
    // With showError off a failure shows just through the loaded flag, which stays false.
    if (failure && options.showError)
        Q_EMIT feedback(QStringLiteral("Failed to load featured home content: ") + exceptionText(failure), true);
}

// ---- Editing --------------------------------------------------------------------------------------

double SettingsScreenModel::parseDeliveryFee(const QString &text)
{
    // Keeps digits and dots and drops the rest, so grouping marks and units may be typed:
    // "1,250.50" becomes "1250.50". A minus sign is dropped as well, so the result is never
    // negative.
    QString kept;
    for (const QChar c : text) {
        if ((c >= u'0' && c <= u'9') || c == u'.')
            kept.append(c);
    }
    // Asks for at least one digit and at most one dot: "5." gives 5 and ".5" gives 0.5, while "."
    // and "1.2.3" give 0.
    static const QRegularExpression number(QStringLiteral("^(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)\\z"));
    if (!number.match(kept).hasMatch())
        return 0;
    bool ok = false;
    const double value = kept.toDouble(&ok);
    // A run of digits too long for a double ends here as 0.
    if (!ok || !std::isfinite(value) || value < 0)
        return 0;
    return value;
}

// Distances follow the reading rules of amounts, so "5 km" gives 5 and unreadable text gives 0.
double SettingsScreenModel::parseKmValue(const QString &text)
{
    return parseDeliveryFee(text);
}

// Whole metres for the service: 2.5 km becomes 2500. A value the rounding helper cannot turn into
// an integer becomes 0.
qint64 SettingsScreenModel::kmToMeters(double km)
{
    return jsonread::roundHalfAwayFromZero(km * 1000).value_or(0);
}

// The radius snaps to a half kilometre within its bounds. It counts as edited from here on, even
// when moved back to where it was, until a save or a newly adopted first branch clears the flag.
void SettingsScreenModel::moveRadius(double km)
{
    m_deliveryRadiusKm = normalizeKm(km);
    m_radiusDirty = true;
    Q_EMIT changed();
}

// Keeps the raw text and updates the number parsed from it. The text is not reformatted here, as
// that would disturb typing; completeFeeText() does it when the entry is finished.
void SettingsScreenModel::editFeeText(TextField field, const QString &typed)
{
    editText(field, typed);
    switch (field) {
    case TextField::deliveryFeeCtrl:
        m_fixedFee = parseDeliveryFee(typed);
        break;
    case TextField::initialKmCtrl:
        m_feeDistanceKm = parseKmValue(typed);
        break;
    case TextField::ratePerKmCtrl:
        m_extraFeePerKm = parseDeliveryFee(typed);
        break;
    case TextField::minimumOrderCtrl:
        // The minimum order has a draft and flags of its own, kept by editMinimumOrderText(), so
        // the fee comparison is skipped.
        return;
    }
    syncFeeDirty();
    Q_EMIT changed();
}

// Finishes an entry by rewriting the field in its display format: a typed "1,250" is read as 1250
// and written back through majorText.
void SettingsScreenModel::completeFeeText(TextField field)
{
    const QString current = text(field);
    if (field == TextField::initialKmCtrl)
        setText(field, formatDecimal(parseKmValue(current)));
    else if (field != TextField::minimumOrderCtrl)
        setText(field, PkrMoney::majorText(parseDeliveryFee(current), 2));
    // Parses the rewritten text once more, so the number that gets saved is the one the field
    // shows, including any rounding done by the format.
    editFeeText(field, text(field));
}

// An argument of none keeps that mode as it is. Turning delivery off while pickup is already off
// is refused: the drafts stay unchanged, and false tells the caller.
bool SettingsScreenModel::setFulfillmentMode(std::optional<bool> delivery, std::optional<bool> pickup)
{
    const bool nextDelivery = delivery.value_or(m_deliveryEnabled);
    const bool nextPickup = pickup.value_or(m_pickupEnabled);
    if (!nextDelivery && !nextPickup) {
        Q_EMIT feedback(QStringLiteral("At least one fulfillment mode must be enabled."), false);
        return false;
    }
    m_deliveryEnabled = nextDelivery;
    m_pickupEnabled = nextPickup;
    syncFulfillmentDirty();
    Q_EMIT changed();
    return true;
}

// Asking for all branches is a change worth saving in itself, even when the modes equal the loaded
// ones.
void SettingsScreenModel::setFulfillmentApplyToAll(bool apply)
{
    m_fulfillmentApplyToAll = apply;
    syncFulfillmentDirty();
    Q_EMIT changed();
}

// Worked out from the values, so switching a mode off and on again clears the flag unless
// apply-to-all is set.
void SettingsScreenModel::syncFulfillmentDirty()
{
    m_fulfillmentDirty = m_fulfillmentApplyToAll || m_deliveryEnabled != m_loadedDeliveryEnabled
        || m_pickupEnabled != m_loadedPickupEnabled;
}

// An emptied field counts as the amount 0. For a single branch that is an override of 0, not a
// return to the tenant default.
void SettingsScreenModel::editMinimumOrderText(const QString &typed)
{
    editText(TextField::minimumOrderCtrl, typed);
    const QString counted = typed.trimmed().isEmpty() ? QStringLiteral("0") : typed;
    syncMinimumOrderDirtyForInput(parseDeliveryFee(counted));
}

// The amount is parsed before the field is rewritten and then passed on, so the draft comes from
// what the user typed.
void SettingsScreenModel::completeMinimumOrderText()
{
    const double amount = parseDeliveryFee(text(TextField::minimumOrderCtrl));
    setMinimumOrderText(amount);
    syncMinimumOrderDirtyForInput(amount);
}

// Reads the amount from the field again, because the switch decides whether it is the draft of the
// tenant default or of the branch override.
void SettingsScreenModel::setMinimumOrderApplyAllBranches(bool apply)
{
    const double amount = parseDeliveryFee(text(TextField::minimumOrderCtrl));
    m_applyToAllBranches = apply;
    syncMinimumOrderDirtyForInput(amount);
}

// Assigns the typed amount to one of two drafts, so at most one of the two dirty flags is set
// afterwards. It then previews the effective value and its source before anything is saved.
void SettingsScreenModel::syncMinimumOrderDirtyForInput(double amount)
{
    if (m_applyToAllBranches) {
        // For all branches the amount becomes the tenant default and the branch's override draft
        // is dropped. This always counts as an edit, even with the amount unchanged, since other
        // branches may differ.
        m_tenantDefault = amount;
        m_branchOverride.reset();
        m_branchOverrideDirty = false;
        m_tenantDefaultDirty = true;
    } else {
        // Takes back a default that apply-to-all may have changed before it was switched off
        // again.
        m_tenantDefault = m_loadedTenantDefault;
        m_branchOverride = amount;
        // Compared with the amount the branch had in effect: with a default of 500 and no
        // override, typing 500 is no edit, while typing 0 is one.
        m_branchOverrideDirty = amount != m_loadedBranchOverride.value_or(m_loadedTenantDefault);
        m_tenantDefaultDirty = false;
    }
    // An override goes before the default, even an override of 0. The preview is then 0, and the
    // source reads DISABLED.
    const double preview = m_branchOverride.value_or(m_tenantDefault);
    m_effectiveMinimumOrder = preview;
    if (preview <= 0)
        m_minimumOrderSource = QStringLiteral("DISABLED");
    else
        m_minimumOrderSource = m_branchOverride ? QStringLiteral("BRANCH_OVERRIDE") : QStringLiteral("TENANT_DEFAULT");
    Q_EMIT changed();
}

// ---- Save steps -----------------------------------------------------------------------------------

QCoro::Task<bool> SettingsScreenModel::saveHours()
{
    // Hours, radius and fees go out in a single request, and they share one entry in the dirty
    // snapshot. Without a selected branch the save fails at once and shows no message.
    const QString branchId = m_selectedBranchId.value_or(QString()).trimmed();
    if (branchId.isEmpty() || m_disposed)
        co_return false;
    QPointer<SettingsScreenModel> self(this);
    // Starts empty and receives just the edited parts, so an untouched part is not sent from
    // possibly stale state.
    BranchService::SettingsUpdate update;
    if (m_hoursDirty)
        update.activeHours = openinghours::activeHoursMap(m_hours);
    if (m_radiusDirty)
        update.deliveryRadiusMeters = kmToMeters(m_deliveryRadiusKm);
    // Copied before the request, because the user can go on typing while it runs. What was sent,
    // not what is in the drafts by then, becomes the baseline.
    const double fixedFee = m_fixedFee;
    const double feeDistance = m_feeDistanceKm;
    const double extraFee = m_extraFeePerKm;
    // The three fee values travel together even if one of them changed.
    if (m_feeDirty) {
        update.fixedFee = fixedFee;
        update.extraFeePerKm = extraFee;
        update.fixedFeeUptoKm = feeDistance;
    }
    try {
        QCoro::Task<void> write = BranchService::instance().updateBranchSettings(branchId, update);
        co_await std::move(write);
    } catch (...) {
        const QString text = exceptionText(std::current_exception());
        if (self && !m_disposed)
            Q_EMIT feedback(QStringLiteral("Failed to save: ") + text, true);
        co_return false;
    }
    if (!self || m_disposed)
        co_return false;
    m_hoursDirty = false;
    m_dirtyDays.clear();
    m_radiusDirty = false;
    // The service stores the distance within its bounds (a typed 0 becomes 0.1 km): the saved
    // value and, unless the user typed on meanwhile, the field show what is stored.
    const double storedDistance = std::clamp(feeDistance, minimumFeeDistanceKm, maximumFeeDistanceKm);
    if (m_feeDistanceKm == feeDistance && storedDistance != feeDistance) {
        m_feeDistanceKm = storedDistance;
        setText(TextField::initialKmCtrl, formatDecimal(storedDistance));
    }
    m_serverFixedFee = fixedFee;
    m_serverFeeDistanceKm = storedDistance;
    m_serverExtraFeePerKm = extraFee;
    // Finds fee edits made during the request: if 150 was sent and the field now says 200, the
    // baseline is 150 and the fees stay unsaved.
    syncFeeDirty();
    Q_EMIT changed();
    co_return true;
}

// Writes the modes of the selected branch, or of all branches when that switch is set. Without a
// selected branch it fails without a message.
QCoro::Task<bool> SettingsScreenModel::saveFulfillmentSettings()
{
    const QString branchId = m_selectedBranchId.value_or(QString()).trimmed();
    if (branchId.isEmpty() || m_disposed)
        co_return false;
    QPointer<SettingsScreenModel> self(this);
    BranchService::FulfillmentUpdate update;
    update.branchId = branchId;
    update.applyToAllBranches = m_fulfillmentApplyToAll;
    // The selected brand goes first; the branch's own brand fills in when none is selected.
    update.brandId = RestaurantBrandService::instance().selectedBrandIdForApi();
    if (!update.brandId) {
        if (const std::optional<Branch> branch = selectedBranch())
            update.brandId = branch->brandId();
    }
    // The update doubles as a copy of what was sent, and the baseline is taken from it after the
    // await.
    update.deliveryEnabled = m_deliveryEnabled;
    update.pickupEnabled = m_pickupEnabled;
    try {
        QCoro::Task<BranchFulfillmentSettings> write = BranchService::instance().updateBranchFulfillmentSettings(update);
        co_await std::move(write);
    } catch (...) {
        const QString text = exceptionText(std::current_exception());
        if (self && !m_disposed)
            Q_EMIT feedback(QStringLiteral("Failed to save fulfillment settings: ") + text, true);
        co_return false;
    }
    if (!self || m_disposed)
        co_return false;
    m_loadedDeliveryEnabled = update.deliveryEnabled;
    m_loadedPickupEnabled = update.pickupEnabled;
    // Applying to all branches holds for one save and has to be chosen again for the next.
    m_fulfillmentApplyToAll = false;
    m_fulfillmentDirty = false;
    Q_EMIT changed();
    co_return true;
}

QCoro::Task<bool> SettingsScreenModel::saveMinimumOrderValue()
{
    // Nothing to write counts as success, so a caller that stops on failure carries on.
    if (!m_tenantDefaultDirty && !m_branchOverrideDirty)
        co_return true;
    if (m_disposed)
        co_return false;
    QPointer<SettingsScreenModel> self(this);
    // The values are copied before the first suspension, so the request and the baseline set
    // afterwards describe the same edit.
    const QString branchId = m_selectedBranchId.value_or(QString()).trimmed();
    const bool applyToAll = m_applyToAllBranches;
    const bool tenantDirty = m_tenantDefaultDirty;
    const bool overrideDirty = m_branchOverrideDirty;
    const double tenantDefault = m_tenantDefault;
    const std::optional<double> branchOverride = m_branchOverride;
    try {
        QCoro::Task<std::optional<QString>> tokenTask = AdminSession::instance().getValidAccessToken();
        const std::optional<QString> token = co_await std::move(tokenTask);
        if (!self)
            co_return false;
        // Thrown into the catch below, so that a blank token is reported like a refused write.
        if (token.value_or(QString()).trimmed().isEmpty())
            throw AdminApiException(kSettingsSessionExpired);
        AdminApiService &api = AdminApiService::instance();
        if (tenantDirty) {
            // With several brands a tenant-wide write would also reach the branches of brands not
            // selected. The amount is therefore written branch by branch to the ones the filter
            // leaves.
            if (applyToAll && BrandBranchScope::isMultiBrand(RestaurantBrandService::instance().brands())) {
                const QList<Branch> branches = BrandBranchScope::filterBranches(
                    BranchService::instance().branches(), RestaurantBrandService::instance().brands(),
                    RestaurantBrandService::instance().selectedBrandIdForApi());
                // Without this check an empty list would write nothing and still be reported as
                // saved.
                if (branches.isEmpty())
                    throw AdminApiException(QStringLiteral("No branches are available for the selected brand."));
                // Every branch at once, then each answer in branch order; the first failure wins.
                std::vector<QCoro::Task<bj::object>> writes;
                // The tasks begin as they are created, so the loop sends the requests side by
                // side.
                writes.reserve(size_t(branches.size()));
                for (const Branch &branch : branches)
                    writes.push_back(api.updateBranchMinimumOrderValue(*token, branch.id(), tenantDefault));
                FirstFailure first;
                co_await first.settleAll(writes);
                first.rethrowIfAny();
            } else {
                // Without several brands a single request covers the tenant, and the flag tells
                // the API whether the branches are included.
                QCoro::Task<bj::object> write = api.updateMinimumOrderValue(*token, applyToAll, tenantDefault);
                co_await std::move(write);
            }
        }
        // Skipped for apply-to-all, where the typed amount was handled as the tenant default
        // above.
        if (overrideDirty && !applyToAll && !branchId.isEmpty()) {
            QCoro::Task<bj::object> write = api.updateBranchMinimumOrderValue(*token, branchId, branchOverride.value_or(0));
            co_await std::move(write);
        }
    } catch (...) {
        const QString text = exceptionText(std::current_exception());
        if (self && !m_disposed)
            Q_EMIT feedback(QStringLiteral("Failed to save minimum order value: ") + text, true);
        co_return false;
    }
    if (!self || m_disposed)
        co_return false;
    // The flags are cleared before the reload, because loadMinimumOrderValues() leaves an edited
    // value alone and would otherwise not take over the server's answer.
    m_tenantDefaultDirty = false;
    m_branchOverrideDirty = false;
    m_applyToAllBranches = false;
    // The sent values serve as the baseline until the reload delivers the server's own.
    m_loadedTenantDefault = tenantDefault;
    m_loadedBranchOverride = applyToAll ? std::nullopt : branchOverride;
    Q_EMIT changed();
    // Fetches the effective amount and its source as the server now sees them. The write has gone
    // through by then, so a failure that the reload reports itself does not turn the result into
    // false.
    QCoro::Task<void> reload = loadMinimumOrderValues(branchId.isEmpty() ? std::nullopt : std::optional<QString>(branchId));
    co_await std::move(reload);
    co_return true;
}

// ---- The page frame ---------------------------------------------------------------------------------

double SettingsScreenModel::branchRadiusKm(const Branch &branch)
{
    // A radius of 0 or less counts as not set and becomes 3000 m, which is 3 km. The result is
    // snapped like a moved slider, so 2600 m becomes 2.5 km if that lies within the bounds.
    const qint64 meters = branch.deliveryRadiusMeters() > 0 ? branch.deliveryRadiusMeters() : 3000;
    return normalizeKm(double(meters) / 1000.0);
}

// Settles which branch the page shows for a given list: the current selection, else the service's,
// else the first in the list. It does not inform the service itself; tellService asks the caller
// to do so when the choice was made here.
SettingsScreenModel::BranchResolution SettingsScreenModel::resolveBranch(const QList<Branch> &branches)
{
    BranchResolution outcome;
    // An empty list may just not have arrived yet, so the selection is kept and the service is not
    // told.
    if (branches.isEmpty()) {
        outcome.branchId = m_selectedBranchId;
        return outcome;
    }
    if (!m_selectedBranchId)
        m_selectedBranchId = settingsTrimmedId(BranchService::instance().selectedBranchIdForApi());
    if (!m_selectedBranchId) {
        // No selection exists anywhere, so the first branch is adopted with its record as the
        // starting state. Radius, hours and fulfillment edits are cleared, since they belonged to
        // no branch.
        const Branch &first = branches.first();
        m_selectedBranchId = first.id();
        m_selectedBranch = first;
        m_deliveryRadiusKm = branchRadiusKm(first);
        m_radiusDirty = false;
        m_hoursDirty = false;
        m_deliveryEnabled = m_loadedDeliveryEnabled = first.fulfillmentSettings().deliveryEnabled;
        m_pickupEnabled = m_loadedPickupEnabled = first.fulfillmentSettings().pickupEnabled;
        m_fulfillmentDirty = false;
        outcome.tellService = true;
        outcome.branchId = m_selectedBranchId;
        return outcome;
    }
    const auto found = std::find_if(branches.cbegin(), branches.cend(),
                                    [this](const Branch &branch) { return branch.id() == *m_selectedBranchId; });
    // A selected branch that is not in the list is replaced by the first one. The id has to
    // follow, or later loads would ask for a branch the user cannot reach.
    const Branch &chosen = found != branches.cend() ? *found : branches.first();
    if (found == branches.cend()) {
        m_selectedBranchId = chosen.id();
        outcome.tellService = true;
    }
    // Renews the cached record even when the id is unchanged, so selectedBranch() returns this
    // list's data.
    m_selectedBranch = chosen;
    // The list may be delivered again at any time; a radius the user has moved must survive that.
    if (!m_radiusDirty)
        m_deliveryRadiusKm = branchRadiusKm(chosen);
    outcome.branchId = m_selectedBranchId;
    return outcome;
}

// Loads the week and the delivery settings of one branch and sets off the minimum order and
// fulfillment loads beside them. Unsaved hours are given up at once, before the server answers.
QCoro::Task<void> SettingsScreenModel::loadHoursForBranch(QString branchId)
{
    if (m_disposed)
        co_return;
    QPointer<SettingsScreenModel> self(this);
    // Also outdates an open time picker, because pickSlotTime() compares this number when the user
    // answers.
    const int generation = ++m_hoursGeneration;
    const auto isCurrent = [&self, this, generation] {
        return self && !m_disposed && generation == m_hoursGeneration;
    };
    m_hoursLoading = true;
    m_hoursDirty = false;
    m_dirtyDays.clear();
    Q_EMIT changed();
    // Both run detached with their own checks and error messages, so a slow or failed one does not
    // hold up the hours.
    runDetached(loadMinimumOrderValues(branchId), "settings: minimum order");
    runDetached(loadFulfillmentSettings(branchId), "settings: fulfillment");
    try {
        BranchService &branches = BranchService::instance();
        QCoro::Task<bj::object> hoursTask = branches.getBranchActiveHours(branchId, true);
        bj::object stored = co_await std::move(hoursTask);
        if (!isCurrent())
            co_return;
        // Fetched before anything is stored, so a failure here leaves the week as it was instead
        // of combining new hours with old fees.
        QCoro::Task<bj::object> deliveryTask = branches.getBranchDeliverySettings(branchId);
        const bj::object delivery = co_await std::move(deliveryTask);
        if (stored.empty()) {
            // Nothing came back: the branch record's own week, when it is this branch's.
            if (const std::optional<Branch> branch = selectedBranch(); branch && branch->id() == branchId)
                stored = branch->activeHours();
        }
        const bj::value holder(stored);
        // Parsed into a local first, so an exception in parsing also leaves the stored week alone.
        const WeekHours week = openinghours::parseActiveHours(&holder);
        if (!isCurrent())
            co_return;
        m_hours = week;
        m_hoursLoading = false;
        // Cleared once more, because a day may have been edited while the requests ran, and the
        // loaded week has replaced that edit.
        m_hoursDirty = false;
        m_dirtyDays.clear();
        // Applies the delivery settings and announces the change once.
        applyDeliverySettings(delivery);
    } catch (...) {
        const QString text = exceptionText(std::current_exception());
        if (!isCurrent())
            co_return;
        m_hoursLoading = false;
        Q_EMIT changed();
        Q_EMIT feedback(QStringLiteral("Failed to load hours: ") + text, true);
    }
}

// ---- Opening hours ----------------------------------------------------------------------------------

void SettingsScreenModel::setShowAllDays(bool show)
{
    m_showAllDays = show;
    Q_EMIT changed();
}

// Common end of the edits to a single day: it makes the hours unsaved, notes the day and announces
// the change. Call it after m_hours has been changed, since listeners read the week when the
// signal arrives.
void SettingsScreenModel::markDayEdited(const QString &dayKey)
{
    m_hoursDirty = true;
    m_dirtyDays.insert(dayKey);
    Q_EMIT changed();
}

void SettingsScreenModel::toggleOff(const QString &dayKey, bool closed)
{
    // An unknown day must be refused before the subscript below, which would insert it. A switch
    // to the state the day already has is no edit.
    if (!m_hours.contains(dayKey) || m_hours.value(dayKey).closed == closed)
        return;
    DayHours &day = m_hours[dayKey];
    day.closed = closed;
    // Closing a day keeps its slots, so opening it again brings them back. The default slot is
    // added just when there are none.
    if (!closed && day.timeSlots.isEmpty())
        day.timeSlots.append(openinghours::defaultSlot());
    markDayEdited(dayKey);
}

// Refused silently for a closed or full day, and with a message when no further slot fits.
void SettingsScreenModel::addSlot(const QString &dayKey)
{
    if (!m_hours.contains(dayKey))
        return;
    // Works on a copy and writes back at the very end, so a refusal leaves the stored day
    // unchanged.
    const DayHours day = m_hours.value(dayKey);
    if (day.closed || day.timeSlots.size() >= openinghours::maxSlotsPerDay)
        return;
    const std::optional<TimeSlot> suggestion = openinghours::suggestNextSlot(day.timeSlots);
    if (!suggestion) {
        Q_EMIT feedback(QStringLiteral("Unable to add a non-overlapping slot. Adjust current slots first."), false);
        return;
    }
    QList<TimeSlot> slots = day.timeSlots;
    slots.append(*suggestion);
    // The suggestion is tested together with the existing slots, because those may overlap among
    // themselves already.
    if (openinghours::hasOverlap(slots)) {
        Q_EMIT feedback(QStringLiteral("New slot overlaps existing slots. Adjust current slots first."), false);
        return;
    }
    m_hours[dayKey].timeSlots = openinghours::normalizeSlots(slots);
    markDayEdited(dayKey);
}

void SettingsScreenModel::removeSlot(const QString &dayKey, int index)
{
    // The range is checked here because removeAt() requires a valid index.
    if (!m_hours.contains(dayKey) || index < 0 || index >= m_hours.value(dayKey).timeSlots.size())
        return;
    // The day stays open even without a slot left.
    m_hours[dayKey].timeSlots.removeAt(index);
    markDayEdited(dayKey);
}

// Asks for a new time for one end of a slot and stores it if the slot is still the one the user
// was shown. Without a time picker it does nothing.
QCoro::Task<void> SettingsScreenModel::pickSlotTime(QString dayKey, int index, bool openingTime)
{
    if (m_disposed || !m_hours.contains(dayKey) || !m_timePicker)
        co_return;
    const DayHours day = m_hours.value(dayKey);
    if (day.closed || index < 0 || index >= day.timeSlots.size())
        co_return;
    QPointer<SettingsScreenModel> self(this);
    const TimeSlot current = day.timeSlots.at(index);
    const QTime initial = openingTime ? current.start : current.end;
    const QString title = openingTime ? QStringLiteral("Opening time") : QStringLiteral("Closing time");
    // Read, not raised: it serves to notice a load that starts while the dialog is open.
    const int generation = m_hoursGeneration;
    QCoro::Task<std::optional<QTime>> ask = m_timePicker(title, initial);
    const std::optional<QTime> picked = co_await std::move(ask);
    // A cancelled dialog and an unchanged time both end here without marking an edit.
    if (!self || m_disposed || !picked || *picked == initial)
        co_return;
    // A load that replaced the week meanwhile leaves nothing to change.
    const DayHours now = m_hours.value(dayKey);
    // Removing or adding a slot meanwhile can put another one at this index, so the slot itself is
    // compared and not just its position.
    if (generation != m_hoursGeneration || now.closed || index >= now.timeSlots.size()
        || now.timeSlots.at(index) != current)
        co_return;
    QList<TimeSlot> slots = now.timeSlots;
    // Refers into the local copy. The checks below can therefore refuse the new time while the
    // stored day keeps the old one; seconds from the picker are dropped.
    TimeSlot &slot = slots[index];
    (openingTime ? slot.start : slot.end) = QTime(picked->hour(), picked->minute());
    // Refuses a slot without length. An end earlier than the start, such as 22:00 to 02:00, is not
    // refused by this check.
    if (slot.startMinutes() == slot.endMinutes()) {
        Q_EMIT feedback(QStringLiteral("Start and end time cannot be the same."), false);
        co_return;
    }
    if (openinghours::hasOverlap(slots)) {
        Q_EMIT feedback(QStringLiteral("Time slots cannot overlap for the same day."), false);
        co_return;
    }
    m_hours[dayKey].timeSlots = openinghours::normalizeSlots(slots);
    markDayEdited(dayKey);
}

void SettingsScreenModel::applyHoursToAllDays(const DayDef &day)
{
    // The week on screen is about to be replaced by the load, so copying from it would be lost.
    if (m_hoursLoading)
        return;
    // An unknown key yields a default day, which ends in the message below unless it comes with
    // slots.
    const DayHours source = m_hours.value(day.key);
    const QList<TimeSlot> slots = openinghours::normalizeSlots(source.timeSlots);
    if (source.closed || slots.isEmpty()) {
        Q_EMIT feedback(QStringLiteral("Add hours for ") + day.label + QStringLiteral(" before applying to all days."), false);
        return;
    }
    // Overwrites the whole week, the source day included, and opens days that were closed. Each
    // day receives its own copies, so editing one later leaves the others alone.
    for (const DayDef &each : openinghours::weekDays()) {
        DayHours copy;
        copy.closed = false;
        for (const TimeSlot &slot : slots)
            copy.timeSlots.append(slot.copy());
        m_hours.insert(each.key, copy);
    }
    m_showAllDays = true;
    // This flag alone makes the save send the week, and it sends all of it; the per-day marks have
    // no part in that.
    m_hoursDirty = true;
    m_dirtyDays.remove(day.key);
    Q_EMIT changed();
    Q_EMIT feedback(QStringLiteral("Applied ") + day.label + QStringLiteral(" hours to all days."), false);
}

// Records what a card with its own state reports about unsaved edits. True means that the flag
// changed and changed() was emitted; a repeated report or a disposed model gives false.
bool SettingsScreenModel::setHostedDirty(HostedCard card, bool dirty)
{
    // A reference to the card's flag, so the comparison and the assignment below work on the
    // member itself. The last branch stands for autoStage.
    bool &flag = card == HostedCard::payment ? m_paymentDirty
        : card == HostedCard::loyalty        ? m_loyaltyDirty
        : card == HostedCard::cartValue      ? m_cartValueDirty
                                             : m_autoStageDirty;
    if (flag == dirty || m_disposed)
        return false;
    flag = dirty;
    Q_EMIT changed();
    return true;
}

bool SettingsScreenModel::hostedDirty(HostedCard card) const
{
    switch (card) {
    case HostedCard::payment:
        return m_paymentDirty;
    case HostedCard::loyalty:
        return m_loyaltyDirty;
    case HostedCard::cartValue:
        return m_cartValueDirty;
    case HostedCard::autoStage:
        return m_autoStageDirty;
    }
    return false;
}

// Hours, radius and fees fold into one entry because saveHours() writes them together; the two
// minimum order flags fold for the same reason.
SettingsDirtySnapshot SettingsScreenModel::dirtySnapshot() const
{
    SettingsDirtySnapshot snapshot;
    snapshot.autoStage = m_autoStageDirty;
    snapshot.hours = m_hoursDirty || m_radiusDirty || m_feeDirty;
    snapshot.minimumOrder = m_tenantDefaultDirty || m_branchOverrideDirty;
    snapshot.cartValue = m_cartValueDirty;
    snapshot.fulfillment = m_fulfillmentDirty;
    snapshot.loyalty = m_loyaltyDirty;
    snapshot.payment = m_paymentDirty;
    return snapshot;
}

bool SettingsScreenModel::hasUnsavedChanges() const
{
    return dirtySnapshot().any();
}

// False means that a save is already running, that nothing was unsaved, or that a step failed.
// hostedSteps brings the steps of the cards that keep their own state.
QCoro::Task<bool> SettingsScreenModel::saveAllSettings(SettingsSaveSteps hostedSteps)
{
    if (m_savingAll || m_disposed)
        co_return false;
    // Fixes the list of sections before the first write. An edit made to another section during
    // the run waits for the next save.
    const SettingsDirtySnapshot snapshot = dirtySnapshot();
    if (!snapshot.any())
        co_return false;
    QPointer<SettingsScreenModel> self(this);
    m_savingAll = true;
    Q_EMIT changed();
    SettingsSaveSteps steps = std::move(hostedSteps);
    // These three replace whatever the caller put in their places, since the model saves its own
    // sections itself.
    steps.hours = [this] { return saveHours(); };
    steps.minimumOrder = [this] { return saveMinimumOrderValue(); };
    steps.fulfillment = [this] { return saveFulfillmentSettings(); };
    QCoro::Task<bool> run = SettingsSaveRun::run(snapshot, std::move(steps));
    const bool saved = co_await std::move(run);
    // The steps may have taken long enough for the page to close, in which case the result is
    // reported as false even if they succeeded.
    if (!self || m_disposed)
        co_return false;
    m_savingAll = false;
    Q_EMIT changed();
    co_return saved;
}

// ---- The single Save ------------------------------------------------------------------------------

QCoro::Task<bool> SettingsSaveRun::run(SettingsDirtySnapshot snapshot, SettingsSaveSteps steps)
{
    // The array sets the order of the writes. Its pointers refer into steps, a by-value parameter
    // that lives in the coroutine frame as long as the loop needs it.
    const std::pair<bool, SettingsSaveSteps::Step *> order[] = {
        {snapshot.autoStage, &steps.autoStage}, {snapshot.hours, &steps.hours}, {snapshot.minimumOrder, &steps.minimumOrder}, {snapshot.cartValue, &steps.cartValue}, {snapshot.fulfillment, &steps.fulfillment}, {snapshot.loyalty, &steps.loyalty}, {snapshot.payment, &steps.payment}};
    bool answer = true;
    for (const auto &[dirty, step] : order) {
        // An edited section without a step is passed over and does not count as a failure.
        if (!dirty || !*step)
            continue;
        QCoro::Task<bool> run = (*step)();
        answer = co_await std::move(run);
        // The first failure ends the run: if hours succeed and minimum order fails, fulfillment is
        // not started and the answer is false. Finished sections stay saved, and the rest stay
        // unsaved for another try.
        if (!answer)
            break;
    }
    co_return answer;
}

// ---- Arrangement of the page --------------------------------------------------------------------

SettingsLayoutPlan settingsLayoutPlan(const SettingsLayoutInput &input)
{
    using Id = SettingsCardId;
    // A pure function of its input: a list of columns, each with its cards from top to bottom. The
    // gap follows the window width (1120 gives 10, 800 gives 12, 600 gives 14), while the number
    // of columns follows the content width.
    SettingsLayoutPlan plan;
    plan.gap = input.windowWidth >= 1120 ? 10 : (input.windowWidth >= 720 ? 12 : 14);
    // At a content width of 900 there is one column, with radius and fee sharing a card. From 1040
    // on there are two columns and the two cards are separate again.
    const bool twoColumns = input.contentWidth >= 1040;
    const bool sideBySide = input.contentWidth >= 780;
    switch (input.state) {
    case SettingsPageState::loading:
        // While loading, placeholders stand in for the cards and the save bar. The appearance card
        // is real in all states, as it is placed in each arrangement.
        plan.saveBarSkeleton = true;
        if (twoColumns) {
            plan.columns = {{Id::appearance, Id::hoursSkeleton},
                            {Id::radiusSkeleton, Id::feeSkeleton, Id::minimumOrderSkeleton}};
        } else {
            QList<Id> column{Id::appearance};
            if (sideBySide)
                column.append(Id::radiusAndFeeSkeleton);
            else
                column.append({Id::radiusSkeleton, Id::feeSkeleton});
            column.append({Id::minimumOrderSkeleton, Id::hoursSkeleton});
            plan.columns = {column};
        }
        return plan;
    case SettingsPageState::noBranch:
        // The same single column at any width, and no save bar, since there is no branch to save
        // to.
        plan.columns = {{Id::entries, Id::appearance, Id::catalogTransfers, Id::dataExports, Id::noBranchNotice}};
        return plan;
    case SettingsPageState::loaded:
        break;
    }
    plan.saveBar = true;
    // Shared by both loaded arrangements, so the order of these cards and the rule for the
    // restricted ones are kept in one place.
    QList<Id> links{Id::printers, Id::whatsApp, Id::taxes};
    if (input.maySelectBranch)
        links.append({Id::promotions, Id::promotionalOffers, Id::notifications});
    if (twoColumns) {
        QList<Id> side;
        // With ringing allowed its card opens the side column; the single column below places it
        // after payment.
        if (input.mayManageRinging)
            side.append(Id::ringing);
        side.append({Id::engagement, Id::catalogTransfers, Id::dataExports});
        side.append(links);
        side.append({Id::radius, Id::fee, Id::fulfillment, Id::autoStage, Id::minimumOrder, Id::cartValue, Id::loyalty,
                     Id::featured});
        plan.columns = {{Id::appearance, Id::entries, Id::hours, Id::payment}, side};
        return plan;
    }
    // The narrow order is its own list, not the two columns put end to end: engagement comes
    // before entries, and hours follow the shorter cards.
    QList<Id> column{Id::appearance, Id::engagement, Id::entries};
    if (sideBySide)
        column.append(Id::radiusAndFee);
    else
        column.append({Id::radius, Id::fee});
    column.append({Id::fulfillment, Id::autoStage, Id::minimumOrder, Id::cartValue, Id::loyalty, Id::featured,
                   Id::hours, Id::payment});
    if (input.mayManageRinging)
        column.append(Id::ringing);
    column.append({Id::catalogTransfers, Id::dataExports});
    column.append(links);
    plan.columns = {column};
    return plan;
}

// All five conditions must hold. A busy hosted card blocks Save because its own load or write is
// still running, and a branch is needed because saveHours() and saveFulfillmentSettings() fail
// without one.
bool settingsSaveEnabled(const SettingsSaveBarInput &input)
{
    return !input.savingAll && !input.loading && !input.hostedBusy && input.branchSelected && input.unsaved;
}
