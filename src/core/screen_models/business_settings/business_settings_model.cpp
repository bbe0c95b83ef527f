/*
 * Holds the logic of the business settings card and of its two forms, for social links and for
 * branches. The card's load() gathers capabilities, brands, profile, branches and usage for the
 * current tenant and brand scope, and the rights and quota checks read that stored result. The
 * card opens the forms through its UI interface and reloads when they report a change. Each form
 * validates first, then gets a token and sends its request, and turns failures into a message it
 * keeps. Code that resumes after an await checks a QPointer before it uses the model again.
 */
#include "screen_models/business_settings/business_settings_model.h"

#include "api/admin_api_service.h"
#include "models/brand_branch_scope.h"
#include "models/business_branch_draft.h"
#include "screen_models/failure_text.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"
#include "services/tenant_capabilities_service.h"
#include "screen_models/onboarding_failure_text.h"

#include <QPointer>

namespace {

// Without a profile the role falls back to customer, which passes neither the owner check nor the
// test for showing the card.
AdminRole businessSettingsRole()
{
    const auto profile = AdminSession::instance().profile();
    return profile ? profile->role() : AdminRole::customer;
}

// The token of the session, or the failure the card and its dialogs show.
QCoro::Task<QString> businessSettingsToken()
{
    const std::optional<QString> token = co_await AdminSession::instance().getValidAccessToken();
    // A blank token counts as none, so no request is sent with it.
    if (!token || token->trimmed().isEmpty())
        throw AdminApiException(BusinessSettingsCardModel::signInAgainMessage);
    co_return *token;
}

// A null object and an absent key both give an empty text, which lets the branch form fill its
// fields the same way for a new branch and an existing one.
QString branchText(const bj::object *branch, const char *key)
{
    if (!branch)
        return QString();
    const bj::value *value = branch->if_contains(key);
    return value ? jsonTextForm(*value) : QString();
}

// True only for a stored boolean false. A null map, an absent key or a value of another type gives
// false, so the branch form's switches start on unless the data turns them off.
bool branchFlagIsFalse(const bj::object *map, const char *key)
{
    const bj::value *value = map ? map->if_contains(key) : nullptr;
    return value && value->is_bool() && !value->get_bool();
}

// The owner may edit in any scope. Other roles need a non-empty brand scope equal to the brand of
// their own profile, so without a scope they are refused. The card uses this to offer the form,
// and the form asks again when it saves.
bool mayEditSocials(const std::optional<QString> &brandScope)
{
    const auto profile = AdminSession::instance().profile();
    if (!profile)
        return false;
    if (profile->role() == AdminRole::tenantOwner)
        return true;
    return brandScope && profile->brandId() && !brandScope->isEmpty() && *brandScope == profile->brandId()->trimmed();
}

} // namespace

BusinessSettingsUi::~BusinessSettingsUi() = default;

// ---- Card --------------------------------------------------------------------------------

const QString BusinessSettingsCardModel::signInAgainMessage = QStringLiteral("Please sign in again.");
const QString BusinessSettingsCardModel::loadFailedMessage = QStringLiteral("Business settings could not be loaded. Please retry.");

BusinessSettingsCardModel::BusinessSettingsCardModel(BusinessSettingsUi *ui, QObject *parent)
    : QObject(parent), m_ui(ui)
{
}

bool BusinessSettingsCardModel::isShownToSession()
{
    const AdminRole role = businessSettingsRole();
    return role == AdminRole::tenantOwner || role == AdminRole::branchManager;
}

bool BusinessSettingsCardModel::isOwnerSession()
{
    return businessSettingsRole() == AdminRole::tenantOwner;
}

bool BusinessSettingsCardModel::canEditSocials() const
{
    return mayEditSocials(m_brandScope);
}

std::optional<qint64> BusinessSettingsCardModel::branchesUsed() const
{
    return parseQuotaInteger(jsonread::text(m_usage.if_contains("branches")));
}

// An empty result means either that the capabilities are not loaded or that they list no branch
// limit; callers cannot tell the two apart.
std::optional<qint64> BusinessSettingsCardModel::branchLimit() const
{
    if (!m_capabilities || !m_capabilities->quotaLimits.contains(QStringLiteral("branches")))
        return std::nullopt;
    return m_capabilities->quotaLimits.value(QStringLiteral("branches"));
}

// Answers no while anything needed is unknown: during a load, without capabilities or without a
// usage count. Where a brand is required, one must also be selected. Only then is the used count
// held against the quota.
bool BusinessSettingsCardModel::canAddBranch() const
{
    const std::optional<qint64> used = branchesUsed();
    if (m_loading || !m_capabilities || !used)
        return false;
    if (m_capabilities->brandRequired && !m_brandScope)
        return false;
    return !m_capabilities->quotaReached(QStringLiteral("branches"), {{QStringLiteral("branches"), *used}});
}

// Collects everything in local variables and stores it in one go at the end, so a failure halfway
// leaves the card's earlier data intact and only sets the error.
QCoro::Task<void> BusinessSettingsCardModel::load()
{
    QPointer<BusinessSettingsCardModel> self(this);
    const quint64 generation = ++m_generation;
    const QString tenant = RestaurantBrandService::currentTenantScope();
    // Checked after the awaits: false once the card is gone, a newer load has started or the
    // tenant has changed. The pointer comes first because the generation is read from the card
    // itself.
    const auto current = [&] {
        return self && m_generation == generation && RestaurantBrandService::currentTenantScope() == tenant;
    };
    m_loading = true;
    m_error.reset();
    Q_EMIT changed();
    try {
        QCoro::Task<QString> tokenTask = businessSettingsToken();
        const QString token = co_await std::move(tokenTask);
        if (!current())
            co_return;
        QCoro::Task<std::optional<TenantCapabilities>> capsTask = TenantCapabilitiesService::instance().refresh();
        const std::optional<TenantCapabilities> caps = co_await std::move(capsTask);
        if (!current())
            co_return;
        if (!caps)
            throw AdminApiException(loadFailedMessage);
        RestaurantBrandService &brands = RestaurantBrandService::instance();
        QCoro::Task<QList<RestaurantBrand>> brandsTask = brands.refresh();
        co_await std::move(brandsTask);
        if (!current())
            co_return;
        const std::optional<RestaurantBrand> selected = brands.selectedBrand();
        // A selected brand narrows the card to that brand even where none is required. If a brand
        // is required but none is selected, the scope stays empty and the profile is left unset.
        // With neither, the card covers the whole tenant.
        const bool brandScoped = caps->brandRequired || selected.has_value();
        const std::optional<QString> scope = brandScoped && selected ? std::optional<QString>(selected->id()) : std::nullopt;

        std::optional<BusinessProfile> profile;
        // The tenant-wide profile needs its own request; a brand's profile is built from the brand
        // already fetched.
        if (!brandScoped) {
            QCoro::Task<bj::object> profileTask = AdminApiService::instance().fetchBusinessProfile(token);
            const bj::object answer = co_await std::move(profileTask);
            if (!current())
                co_return;
            profile = BusinessProfile::fromMap(answer);
        } else if (selected) {
            profile = BusinessProfile{selected->name(), selected->contactNumber(), selected->socialMediaLinks()};
        }

        QList<bj::object> branches;
        bj::object usage;
        // Only the owner's load asks for branches and usage; for other roles both stay empty.
        if (isOwnerSession()) {
            QCoro::Task<QList<bj::object>> branchesTask = AdminApiService::instance().fetchBranches(token, scope);
            const QList<bj::object> listed = co_await std::move(branchesTask);
            if (!current())
                co_return;
            branches = BrandBranchScope::filterBranchMaps(listed, brands.brands(), scope);
            QCoro::Task<bj::object> usageTask = TenantCapabilitiesService::instance().usage(scope);
            usage = co_await std::move(usageTask);
            if (!current())
                co_return;
        }
        // There is no await between these assignments, so profile, scope, branches and usage come
        // from the same load.
        m_capabilities = caps;
        m_profile = std::move(profile);
        m_brandScope = scope;
        m_branches = std::move(branches);
        m_usage = std::move(usage);
    } catch (...) {
        // An outdated load must not show its failure over the state of a newer one.
        if (!current())
            co_return;
        m_error = onboardingFailureText(std::current_exception());
    }
    m_loading = false;
    Q_EMIT changed();
}

// Checks the quota before the form opens, so a full quota shows up as an error on the card and not
// after the user has filled in the fields. The form checks again when it saves.
QCoro::Task<void> BusinessSettingsCardModel::addBranch()
{
    if (!isOwnerSession())
        co_return;
    QPointer<BusinessSettingsCardModel> self(this);
    try {
        QCoro::Task<void> check = TenantCapabilitiesService::instance().requireCapacity(QStringLiteral("branches"),
                                                                                        m_brandScope);
        co_await std::move(check);
    } catch (...) {
        if (self) {
            m_error = onboardingFailureText(std::current_exception());
            Q_EMIT changed();
        }
        co_return;
    }
    if (!self)
        co_return;
    QCoro::Task<void> opening = openBranchForm(std::nullopt);
    co_await std::move(opening);
}

// Skips the quota check, since changing an existing branch adds none.
QCoro::Task<void> BusinessSettingsCardModel::editBranch(bj::object branch)
{
    if (!isOwnerSession())
        co_return;
    QCoro::Task<void> opening = openBranchForm(std::move(branch));
    co_await std::move(opening);
}

// Common end of adding and editing: opens the form and, if it asks for a reload, refreshes the
// shared branch service before the card. If that refresh fails, the card shows the error and keeps
// its old data.
QCoro::Task<void> BusinessSettingsCardModel::openBranchForm(std::optional<bj::object> branch)
{
    QPointer<BusinessSettingsCardModel> self(this);
    BranchFormParams params;
    params.branch = std::move(branch);
    params.brandId = m_brandScope;
    params.brandRequired = m_capabilities ? m_capabilities->brandRequired : false;
    QCoro::Task<bool> dialog = m_ui->openBranchForm(std::move(params));
    const bool reload = co_await std::move(dialog);
    if (!self || !reload)
        co_return;
    try {
        QCoro::Task<void> refreshing = BranchService::instance().refreshBranches();
        co_await std::move(refreshing);
    } catch (...) {
        if (self) {
            m_error = onboardingFailureText(std::current_exception());
            Q_EMIT changed();
        }
        co_return;
    }
    if (!self)
        co_return;
    QCoro::Task<void> loading = load();
    co_await std::move(loading);
}

QCoro::Task<void> BusinessSettingsCardModel::editSocialLinks()
{
    if (!m_profile || !canEditSocials())
        co_return;
    QPointer<BusinessSettingsCardModel> self(this);
    // The card is the form's parent, so the form is also deleted if the card dies while the dialog
    // is open. The guard pointer covers that case, and the deletion after the dialog keeps forms
    // from piling up on the card.
    auto *form = new SocialLinksFormModel(*m_profile, m_brandScope, this);
    QPointer<SocialLinksFormModel> formGuard(form);
    QCoro::Task<bool> dialog = m_ui->openSocialLinks(form);
    const bool saved = co_await std::move(dialog);
    // Runs before the check on the card, so the form is released whether or not anything was
    // saved. deleteLater() lets code of the dialog that is still running finish with the form
    // first.
    if (formGuard)
        formGuard->deleteLater();
    if (!self || !saved)
        co_return;
    QCoro::Task<void> loading = load();
    co_await std::move(loading);
}

// ---- Social links ------------------------------------------------------------------------

SocialLinksFormModel::SocialLinksFormModel(BusinessProfile profile, std::optional<QString> brandScope,
                                           QObject *parent)
    : QObject(parent), m_profile(std::move(profile)), m_brandScope(std::move(brandScope))
{
    // Texts are stored by position in the list of keys, and text(), setText() and save() rely on
    // the same order. A link that is not set starts as an empty text.
    const auto &keys = SocialMediaLinks::keys();
    for (size_t i = 0; i < keys.size(); ++i)
        m_texts[i] = m_profile.socialMediaLinks.value(keys[i]).value_or(QString());
}

// Capitalizes the first letter, so "website" becomes "Website". The two names above need their own
// case because that rule would give "Tiktok" and "Youtube".
QString SocialLinksFormModel::labelFor(const QString &key)
{
    if (key == u"tiktok")
        return QStringLiteral("TikTok");
    if (key == u"youtube")
        return QStringLiteral("YouTube");
    return key.isEmpty() ? key : key.left(1).toUpper() + key.mid(1);
}

QString SocialLinksFormModel::text(const QString &key) const
{
    const auto &keys = SocialMediaLinks::keys();
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key)
            return m_texts[i];
    }
    return QString();
}

// An unknown key is ignored, and no signal is emitted for a change.
void SocialLinksFormModel::setText(const QString &key, const QString &text)
{
    const auto &keys = SocialMediaLinks::keys();
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key)
            m_texts[i] = text;
    }
}

// True only when the request succeeded and the form still exists; a second call during a save
// gives false. The links are validated before the token is fetched, so a badly formed link causes
// no request.
QCoro::Task<bool> SocialLinksFormModel::save()
{
    if (m_saving)
        co_return false;
    QPointer<SocialLinksFormModel> self(this);
    m_saving = true;
    m_error.reset();
    Q_EMIT changed();
    try {
        // The session may have changed while the form was open, so the right is checked again
        // here. Throwing sends the refusal through the same error handling as a failed request.
        if (!mayEditSocials(m_brandScope))
            throw AdminApiException(QStringLiteral("Unable to save social links."), 403);
        bj::object typed;
        const auto &keys = SocialMediaLinks::keys();
        // Known keys are included even when their field is empty, so the links are built from the
        // complete form.
        for (size_t i = 0; i < keys.size(); ++i)
            typed[keys[i].toStdString()] = jstr(m_texts[i].trimmed());
        const bj::value typedValue(typed);
        const SocialMediaLinks links = SocialMediaLinks::fromMap(&typedValue);
        links.validate();
        QCoro::Task<QString> tokenTask = businessSettingsToken();
        const QString token = co_await std::move(tokenTask);
        if (!self)
            co_return false;
        QCoro::Task<bj::object> saving = AdminApiService::instance().replaceSocialMediaLinks(token, m_brandScope, links.toMap());
        co_await std::move(saving);
        if (!self)
            co_return false;
        m_saving = false;
        Q_EMIT changed();
        co_return true;
    } catch (const SocialLinkFormatError &e) {
        if (self)
            m_error = e.message();
    } catch (...) {
        if (self)
            m_error = onboardingFailureText(std::current_exception());
    }
    if (!self)
        co_return false;
    m_saving = false;
    Q_EMIT changed();
    co_return false;
}

// ---- Branch form -------------------------------------------------------------------------

const QString BranchFormModel::uncertainMessage = QStringLiteral("The result is uncertain. Close this dialog and refresh branches before trying again.");

// The order here fixes the positions in the stored texts: the constructor appends in this order,
// and text(), setText() and draft() look values up by it. A key added here also becomes part of
// the draft.
const QStringList &BranchFormModel::fieldKeys()
{
    static const QStringList keys{QStringLiteral("name"),
                                  QStringLiteral("address"),
                                  QStringLiteral("phone"),
                                  QStringLiteral("email"),
                                  QStringLiteral("latitude"),
                                  QStringLiteral("longitude"),
                                  QStringLiteral("deliveryRadiusKm"),
                                  QStringLiteral("minimumOrderValueOverride")};
    return keys;
}

// Fills the form from the branch, or with empty texts when there is none. The minimum order
// override is the exception among the fields: it is read from "branchOverride" inside the branch's
// "minimumOrderValue" object, not from a key of its own name.
BranchFormModel::BranchFormModel(BranchFormParams params, QObject *parent)
    : QObject(parent), m_params(std::move(params))
{
    const bj::object *branch = m_params.branch ? &*m_params.branch : nullptr;
    for (const QString &key : fieldKeys()) {
        if (key == u"minimumOrderValueOverride") {
            const bj::value *minimum = branch ? branch->if_contains("minimumOrderValue") : nullptr;
            const bj::object *map = minimum ? minimum->if_object() : nullptr;
            m_texts.append(branchText(map, "branchOverride"));
        } else {
            m_texts.append(branchText(branch, key.toUtf8().constData()));
        }
    }
    const bj::value *fulfillment = branch ? branch->if_contains("fulfillmentSettings") : nullptr;
    const bj::object *settings = fulfillment ? fulfillment->if_object() : nullptr;
    // A new branch starts with delivery, pickup and active all on, because no stored false is
    // found.
    m_delivery = !branchFlagIsFalse(settings, "deliveryEnabled");
    m_pickup = !branchFlagIsFalse(settings, "pickupEnabled");
    m_active = !branchFlagIsFalse(branch, "isActive");
}

QString BranchFormModel::text(const QString &key) const
{
    const qsizetype i = fieldKeys().indexOf(key);
    return i < 0 ? QString() : m_texts.at(i);
}

// Unknown keys and edits while the form is not editable are dropped. Unlike the switches below, a
// text change emits no signal.
void BranchFormModel::setText(const QString &key, const QString &text)
{
    const qsizetype i = fieldKeys().indexOf(key);
    if (i >= 0 && isEditable())
        m_texts[i] = text;
}

void BranchFormModel::setDeliveryEnabled(bool on)
{
    if (!isEditable())
        return;
    m_delivery = on;
    Q_EMIT changed();
}

void BranchFormModel::setPickupEnabled(bool on)
{
    if (!isEditable())
        return;
    m_pickup = on;
    Q_EMIT changed();
}

void BranchFormModel::setActive(bool on)
{
    if (!isEditable())
        return;
    m_active = on;
    Q_EMIT changed();
}

// Builds the unchecked input for validation: texts go in as typed, and save() passes the result to
// the draft validator.
bj::object BranchFormModel::draft() const
{
    bj::object draft;
    for (qsizetype i = 0; i < fieldKeys().size(); ++i)
        draft[fieldKeys().at(i).toStdString()] = jstr(m_texts.at(i));
    const QString minimum = text(QStringLiteral("minimumOrderValueOverride"));
    // A blank override becomes null, replacing the empty text the loop put in. "250" stays the
    // text "250", while "  " turns into null.
    if (minimum.trimmed().isEmpty())
        draft["minimumOrderValueOverride"] = nullptr;
    const bj::object *branch = m_params.branch ? &*m_params.branch : nullptr;
    const QString ownBrand = branchText(branch, "brandId").trimmed();
    // The branch's own brand wins over the card's scope, so editing does not move it: a branch of
    // "b1" opened under scope "b2" keeps "b1". With neither present, the draft has no brand key.
    if (!ownBrand.isEmpty())
        draft["brandId"] = jstr(ownBrand);
    else if (m_params.brandId)
        draft["brandId"] = jstr(*m_params.brandId);
    draft["deliveryEnabled"] = m_delivery;
    draft["pickupEnabled"] = m_pickup;
    draft["active"] = m_active;
    return draft;
}

// Tells whether an add may have gone through despite the error. Once the request has started, a
// 409 is a clear refusal and gives false, while a 500, an error without a status or an exception
// of another type gives true. Edits and failures before the request are never uncertain.
bool BranchFormModel::isUncertainFailure(std::exception_ptr error, bool requestStarted, bool adding)
{
    if (!requestStarted || !adding || !error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const AdminApiException &e) {
        return !(e.statusCode() && *e.statusCode() < 500);
    } catch (...) {
    }
    return true;
}

QCoro::Task<bool> BranchFormModel::save()
{
    // After an uncertain add further saves are refused, because sending it again could create the
    // branch twice.
    if (m_saving || m_uncertain)
        co_return false;
    if (!BusinessSettingsCardModel::isOwnerSession())
        co_return false;
    QPointer<BranchFormModel> self(this);
    m_saving = true;
    m_error.reset();
    Q_EMIT changed();
    bool requestStarted = false;
    // Kept beyond the handler because the conflict handling below has to await, which C++ does not
    // allow inside a catch block.
    std::exception_ptr failure;
    try {
        const bj::object body = BusinessBranchDraft::validate(draft(), m_params.brandRequired);
        if (isNew()) {
            // The number of branches may have grown since the form was opened, so the capacity is
            // checked again right before the add.
            QCoro::Task<void> check = TenantCapabilitiesService::instance().requireCapacity(QStringLiteral("branches"),
                                                                                            m_params.brandId);
            co_await std::move(check);
            if (!self)
                co_return false;
        }
        QCoro::Task<QString> tokenTask = businessSettingsToken();
        const QString token = co_await std::move(tokenTask);
        if (!self)
            co_return false;
        // Set directly before the request, so a bad draft, a full quota or a missing token counts
        // as a definite failure and leaves the form open for another try.
        requestStarted = true;
        const std::optional<QString> id = isNew() ? std::nullopt
                                                  : std::optional<QString>(branchText(&*m_params.branch, "id"));
        QCoro::Task<bj::object> saving = AdminApiService::instance().saveBusinessBranch(token, id, body);
        co_await std::move(saving);
        if (!self)
            co_return false;
        // Updates the capabilities before success is reported; the form stays in its saving state
        // until then.
        QCoro::Task<std::optional<TenantCapabilities>> refreshing = TenantCapabilitiesService::instance().refresh();
        co_await std::move(refreshing);
        if (!self)
            co_return false;
        m_saving = false;
        Q_EMIT changed();
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    m_uncertain = isUncertainFailure(failure, requestStarted, isNew());
    m_requestSent = requestStarted;
    if (m_uncertain) {
        m_error = uncertainMessage;
    } else {
        // Draft errors carry their own text for the user; other failures go through the shared
        // wording.
        try {
            std::rethrow_exception(failure);
        } catch (const BranchDraftFormatError &e) {
            m_error = e.message();
        } catch (...) {
            m_error = onboardingFailureText(failure);
        }
    }
    // Shows the error right away, while the saving flag stays set until the refresh below is done.
    Q_EMIT changed();
    const bool conflict = apiStatusOf(failure) == 409;
    if (conflict) {
        // A conflict suggests that the known capabilities and usage are out of date, so both are
        // fetched again. Their answers are not used here, and a failure is swallowed so that the
        // original error stays on display.
        try {
            QCoro::Task<std::optional<TenantCapabilities>> refreshing = TenantCapabilitiesService::instance().refresh();
            co_await std::move(refreshing);
            QCoro::Task<bj::object> counting = TenantCapabilitiesService::instance().usage(m_params.brandId);
            co_await std::move(counting);
        } catch (...) {
        }
        if (!self)
            co_return false;
    }
    m_saving = false;
    Q_EMIT changed();
    co_return false;
}
