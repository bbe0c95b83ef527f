/*
 * Holds one promotional offer while it is created or edited, keeps its branch choice in step with
 * the brand and branch lists, and builds and sends the JSON body of a save. The constructor fills
 * the state from the offer or from the metadata defaults, and start() then subscribes to the lists
 * until dispose(). Setters store a value and report it through announce(), which is silent once
 * disposed. save() first runs payload(), which checks the field texts, the branches, the dates and
 * the discount in that order, and only then asks for a token and sends. Warnings, failures and
 * success reach the page through m_ui, which this class does not delete.
 */
#include "screen_models/promotional_offers/promotional_offer_editor_model.h"

#include "api/admin_api_core.h"
#include "api/promotional_offer_api_handler.h"
#include "models/brand_branch_scope.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"
#include "utils/helper/local_time.h"
#include "utils/helper/number_helper.h"
#include "utils/helper/pkr_money.h"

#include <QPointer>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {
QString offerEditorTriggerLabel(const QString &type)
{
    return type == u"ORDER_SEQUENCE" ? QStringLiteral("Order sequence") : QStringLiteral("No special trigger");
}

QString offerEditorBenefitLabel(const QString &type)
{
    if (type == u"FREE_DELIVERY")
        return QStringLiteral("Free delivery");
    if (type == u"PERCENT")
        return QStringLiteral("Percentage");
    // Any type other than the two above is labelled as a fixed amount, matching payload(), which
    // reads its value as money.
    return QStringLiteral("Fixed amount");
}

// An emptied field is sent as null, not as "". The callers trim first, so a text of spaces becomes
// null too.
bj::value offerEditorTextOrNull(const QString &text)
{
    if (text.isEmpty())
        return nullptr;
    return jval(text);
}

bj::value offerEditorDateOrNull(const std::optional<QDateTime> &value)
{
    // An invalid date counts as no date, so it is never formatted into the body.
    if (!value || !value->isValid())
        return nullptr;
    return jval(LocalTime::toIso8601Utc(*value));
}
} // namespace

// Members are initialised in the order the class declares them: m_branches copies the list before
// m_inputBranches moves it away. Declaring them the other way round would make m_branches copy a
// moved-from list. m_inputBranches keeps the original list as the fallback for
// syncSelectedBrandScope().
PromotionalOfferEditorModel::PromotionalOfferEditorModel(std::optional<PromotionalOffer> offer,
                                                         PromotionalOfferMetadata metadata, QList<Branch> branches,
                                                         PromotionalOfferEditorUi *ui, QObject *parent)
    : QObject(parent), m_ui(ui), m_offer(std::move(offer)), m_metadata(std::move(metadata)),
      m_branches(branches), m_inputBranches(std::move(branches))
{
    const bj::object &defaults = m_metadata.defaults;
    // value(0) gives an empty text when the metadata lists no types, where first() would not be
    // allowed.
    const QString firstTrigger = m_metadata.triggerTypes.value(0);
    const QString firstBenefit = m_metadata.benefitTypes.value(0);
    const std::optional<QString> selectedBrand = RestaurantBrandService::instance().selectedBrandIdForApi();
    if (m_offer) {
        const PromotionalOffer &o = *m_offer;
        m_texts[Field::name] = o.name;
        m_texts[Field::description] = o.description.value_or(QString());
        m_texts[Field::promoCode] = o.promoCode.value_or(QString());
        m_texts[Field::priority] = QString::number(o.priority);
        m_texts[Field::triggerValue] = o.triggerValue ? QString::number(*o.triggerValue) : QString();
        m_texts[Field::minSubtotal] = promotionalMoneyText(o.minSubtotalMinor);
        // Only FIXED_MINOR holds money in minor units and needs the money format; a percentage of
        // 15 is shown as plain "15".
        m_texts[Field::benefitValue] = o.benefitType == u"FIXED_MINOR" ? promotionalMoneyText(o.benefitValue) : QString::number(o.benefitValue);
        m_texts[Field::maxDiscount] = o.maxDiscountMinor ? promotionalMoneyText(*o.maxDiscountMinor) : QString();
        m_texts[Field::usageLimit] = QString::number(o.usageLimitPerCustomer);
        m_triggerType = o.triggerType;
        m_benefitType = o.benefitType;
        m_isActive = o.isActive;
        m_isAutoApply = o.isAutoApply;
        m_stackable = o.stackable;
        // An explicit scope wins. Without one it is derived: the all-branches flag means TENANT,
        // otherwise a missing brand means BRANCHES and a present one means BRAND.
        if (o.scopeType)
            m_scopeType = *o.scopeType;
        else if (o.applyToAllBranches)
            m_scopeType = QStringLiteral("TENANT");
        else if (!o.brandId)
            m_scopeType = QStringLiteral("BRANCHES");
        else
            m_scopeType = QStringLiteral("BRAND");
        // An offer without a brand takes the one selected in the app, which then filters the
        // branches shown and makes the BRAND scope available.
        m_brandId = o.brandId ? o.brandId : selectedBrand;
        for (const PromotionalOfferBranch &branch : o.branches)
            m_branchIds.insert(branch.branchId.trimmed());
        m_startsAt = o.startsAt;
        m_endsAt = o.endsAt;
    } else {
        // A new offer starts from the metadata's defaults; the last argument of each call applies
        // when the key is missing or null.
        m_texts[Field::priority] = QString::number(defaultInt(defaults, "priority", 0));
        m_texts[Field::minSubtotal] = promotionalMoneyText(defaultInt(defaults, "minSubtotalMinor", 0));
        // The default is shown as the back end gives it, whatever the benefit type.
        m_texts[Field::benefitValue] = QString::number(defaultInt(defaults, "benefitValue", 10));
        m_texts[Field::usageLimit] = QString::number(defaultInt(defaults, "usageLimitPerCustomer", 1));
        m_triggerType = defaultText(defaults, "triggerType", firstTrigger);
        m_benefitType = defaultText(defaults, "benefitType", firstBenefit);
        m_isActive = defaultBool(defaults, "isActive", true);
        m_isAutoApply = defaultBool(defaults, "isAutoApply", false);
        m_stackable = defaultBool(defaults, "stackable", false);
        // A new offer starts with the narrowest scope, so payload() refuses it until a branch is
        // ticked.
        m_scopeType = QStringLiteral("BRANCHES");
        m_brandId = selectedBrand;
    }
    // A type the metadata does not list would have no entry in the select, so the first listed one
    // replaces it.
    if (!m_metadata.triggerTypes.contains(m_triggerType))
        m_triggerType = firstTrigger;
    if (!m_metadata.benefitTypes.contains(m_benefitType))
        m_benefitType = firstBenefit;
    // A branch manager with a single branch has nothing to choose, so it is ticked for them.
    // Existing ticks are left alone.
    if (isManager() && m_branchIds.isEmpty() && m_branches.size() == 1)
        m_branchIds.insert(m_branches.first().id());
}

PromotionalOfferEditorModel::~PromotionalOfferEditorModel() = default;

void PromotionalOfferEditorModel::start()
{
    // A second start would connect the signals twice and run the sync twice for each event; a
    // disposed model cannot be started again.
    if (m_started || m_disposed)
        return;
    m_started = true;
    RestaurantBrandService &brands = RestaurantBrandService::instance();
    BranchService &branches = BranchService::instance();
    // Both connections are made before the streams are requested, so a list published during those
    // calls is not missed.
    connect(&brands, &RestaurantBrandService::brandsPublished, this, [this] { syncSelectedBrandScope(); });
    connect(&branches, &BranchService::branchesPublished, this, [this] { syncSelectedBrandScope(); });
    brands.brandsStream();
    branches.branchesStream();
}

void PromotionalOfferEditorModel::dispose()
{
    // The flag is never reset. It is needed besides the disconnects because a save that is already
    // waiting still resumes later and checks it.
    m_disposed = true;
    // The null signal and slot match every connection from this service to this model.
    disconnect(&RestaurantBrandService::instance(), nullptr, this, nullptr);
    disconnect(&BranchService::instance(), nullptr, this, nullptr);
}

void PromotionalOfferEditorModel::announce()
{
    if (!m_disposed)
        Q_EMIT changed();
}

bool PromotionalOfferEditorModel::refreshesPreview(Field field)
{
    return field == Field::name || field == Field::promoCode || field == Field::description || field == Field::benefitValue;
}

void PromotionalOfferEditorModel::setText(Field field, const QString &text)
{
    // Stopping on equal text also keeps a page that writes the text back on changed() from
    // looping.
    if (m_texts.value(field) == text)
        return;
    m_texts[field] = text;
    // The other fields are stored without a signal, so typing a priority, for example, does not
    // trigger a refresh; payload() reads the stored text anyway.
    if (refreshesPreview(field))
        announce();
}

void PromotionalOfferEditorModel::setBenefitType(const QString &type)
{
    // The same digits mean different things per type: "10" is ten percent under PERCENT but an
    // amount of money under a fixed discount. The old value is therefore dropped.
    m_benefitType = type;
    m_texts[Field::benefitValue].clear();
    announce();
}

void PromotionalOfferEditorModel::setTriggerType(const QString &type)
{
    m_triggerType = type;
    announce();
}

void PromotionalOfferEditorModel::setActive(bool on)
{
    m_isActive = on;
    announce();
}

void PromotionalOfferEditorModel::setAutoApply(bool on)
{
    m_isAutoApply = on;
    announce();
}

void PromotionalOfferEditorModel::setStackable(bool on)
{
    m_stackable = on;
    announce();
}

void PromotionalOfferEditorModel::setScopeType(const QString &scope)
{
    m_scopeType = scope;
    announce();
}

void PromotionalOfferEditorModel::toggleBranch(const QString &id)
{
    // remove() reports whether the id was present, so a failed removal means the branch was not
    // ticked and has to be added.
    if (!m_branchIds.remove(id))
        m_branchIds.insert(id);
    announce();
}

void PromotionalOfferEditorModel::setStartsAt(std::optional<QDateTime> value)
{
    m_startsAt = std::move(value);
    announce();
}

void PromotionalOfferEditorModel::setEndsAt(std::optional<QDateTime> value)
{
    m_endsAt = std::move(value);
    announce();
}

bool PromotionalOfferEditorModel::isManager() const
{
    // The role is read from the session on each call, not cached. Without a profile the answer is
    // false.
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    return profile && profile->role() == AdminRole::branchManager;
}

QList<PromotionalOfferEditorModel::Option> PromotionalOfferEditorModel::benefitOptions() const
{
    QList<Option> options;
    for (const QString &type : m_metadata.benefitTypes)
        options.append({type, offerEditorBenefitLabel(type)});
    return options;
}

QList<PromotionalOfferEditorModel::Option> PromotionalOfferEditorModel::triggerOptions() const
{
    QList<Option> options;
    for (const QString &type : m_metadata.triggerTypes)
        options.append({type, offerEditorTriggerLabel(type)});
    return options;
}

QList<PromotionalOfferEditorModel::Option> PromotionalOfferEditorModel::scopeOptions() const
{
    QList<Option> options;
    // A branch manager is not offered the tenant scope, but an offer that already has it keeps the
    // entry so that the select can show its current value.
    if (!isManager() || m_scopeType == u"TENANT")
        options.append({QStringLiteral("TENANT"), QStringLiteral("All tenant branches")});
    // The brand scope needs an id to send, so it is offered only when one is known.
    if (m_brandId)
        options.append({QStringLiteral("BRAND"), QStringLiteral("All branches in this brand")});
    options.append({QStringLiteral("BRANCHES"), QStringLiteral("Selected branches")});
    return options;
}

QString PromotionalOfferEditorModel::scopeNote() const
{
    if (m_scopeType == u"TENANT")
        return QStringLiteral("Includes current and future branches across the tenant.");
    if (m_scopeType == u"BRAND") {
        // This wording stays when the brand is not in the loaded list, for instance before the
        // brands arrive.
        QString brandName = QStringLiteral("this brand");
        for (const RestaurantBrand &brand : RestaurantBrandService::instance().brands()) {
            if (m_brandId && brand.id() == *m_brandId) {
                brandName = brand.name();
                break;
            }
        }
        return QStringLiteral("Includes current and future branches of ") + brandName + QStringLiteral(".");
    }
    return QStringLiteral("Choose the branches where this offer applies.");
}

QString PromotionalOfferEditorModel::managerBrandNote() const
{
    if (isManager() && m_scopeType == u"BRAND")
        return QStringLiteral("Brand-wide offers require a brand manager assignment.");
    return {};
}

QString PromotionalOfferEditorModel::retainedNote() const
{
    if (m_scopeType != u"BRANCHES")
        return {};
    // Ticks are kept even when their branch is not in the current view, and payload() sends them
    // as well. One such id is enough for the note.
    const QStringList shown = BrandBranchScope::branchIds(m_branches);
    for (const QString &id : m_branchIds) {
        if (!shown.contains(id))
            return QStringLiteral("Previously selected branches outside this view are retained.");
    }
    return {};
}

// Runs on each brand or branch event: works out the branches to show for the offer's brand, may
// tick a default one, then publishes the new list. It only adds ticks and never removes any, so a
// selection survives a list that is short or still loading.
void PromotionalOfferEditorModel::syncSelectedBrandScope()
{
    if (m_disposed)
        return;
    QList<Branch> source = BranchService::instance().branches();
    // Until the service has branches, the list given to the constructor stands in, so the page
    // does not go blank.
    if (source.isEmpty())
        source = m_inputBranches;
    const QList<Branch> shown = BrandBranchScope::filterBranches(source, RestaurantBrandService::instance().brands(), m_brandId);
    // Events often bring the same list again. Stopping here avoids a needless refresh, and also
    // keeps the default ticks below from returning after the user has cleared them.
    if (BrandBranchScope::signature(shown) == BrandBranchScope::signature(m_branches))
        return;
    const QStringList shownIds = BrandBranchScope::branchIds(shown);
    // With nothing ticked yet, the branch selected in the app is the default, but only if it is
    // among those shown.
    if (m_scopeType == u"BRANCHES" && m_branchIds.isEmpty()) {
        const std::optional<QString> selected = BranchService::instance().selectedBranchIdForApi();
        if (selected && shownIds.contains(*selected))
            m_branchIds.insert(*selected);
    }
    // This comes after the step above, so it applies only if that one ticked nothing.
    if (isManager() && m_branchIds.isEmpty() && shown.size() == 1)
        m_branchIds.insert(shown.first().id());
    // The list is stored before the signal because listeners read it back through branches().
    m_branches = shown;
    announce();
}

// ---- Validators ---------------------------------------------------------------------------

std::optional<qint64> PromotionalOfferEditorModel::wholeNumber(const QString &text)
{
    return NumberHelper::parseDigits(text);
}

std::optional<QString> PromotionalOfferEditorModel::required(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("This field is required.");
    return std::nullopt;
}

std::optional<QString> PromotionalOfferEditorModel::nonNegativeInt(const QString &text)
{
    // No range test is needed: only digits are accepted, so "-1", "1.5" and an empty text all fail
    // to parse.
    if (!wholeNumber(text))
        return QStringLiteral("Enter zero or a positive number.");
    return std::nullopt;
}

std::optional<QString> PromotionalOfferEditorModel::positiveInt(const QString &text)
{
    const std::optional<qint64> value = wholeNumber(text);
    // Zero parses as a whole number but is refused here, so "0" fails and "1" passes.
    if (!value || *value < 1)
        return QStringLiteral("Enter a positive whole number.");
    return std::nullopt;
}

std::optional<QString> PromotionalOfferEditorModel::money(const QString &text)
{
    // A blank amount is valid because the field is optional; payload() then sends null for it.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const std::optional<qint64> minor = PkrMoney::tryParseMinor(text.trimmed());
    if (!minor || *minor < 0)
        return QStringLiteral("Enter a positive amount.");
    return std::nullopt;
}

std::optional<QString> PromotionalOfferEditorModel::minimumSubtotal(const QString &text)
{
    // This is the parser payload() uses for the same field, so a text accepted here does not reach
    // the zero fallback there.
    const std::optional<qint64> minor = promotionalMoneyMinor(text);
    if (!minor || *minor < 0)
        return QStringLiteral("Enter zero or a valid amount.");
    return std::nullopt;
}

QString PromotionalOfferEditorModel::defaultText(const bj::object &defaults, std::string_view key,
                                                 const QString &fallback)
{
    // A missing key and an explicit null both give the fallback; a value that is not a string is
    // used in its text form.
    const bj::value *value = defaults.if_contains(key);
    if (!value || value->is_null())
        return fallback;
    return jsonTextForm(*value);
}

// Reads a whole number from whatever JSON form it arrives in: signed, unsigned, fractional or
// text. Whatever cannot be represented in 64 signed bits gives the fallback.
qint64 PromotionalOfferEditorModel::defaultInt(const bj::object &defaults, std::string_view key, qint64 fallback)
{
    const bj::value *value = defaults.if_contains(key);
    if (!value || value->is_null())
        return fallback;
    if (value->is_int64())
        return value->get_int64();
    // Values above the signed maximum would turn negative in the cast, so they are refused first.
    if (value->is_uint64())
        return value->get_uint64() > quint64(std::numeric_limits<qint64>::max()) ? fallback
                                                                                 : qint64(value->get_uint64());
    if (value->is_double()) {
        // The fraction is cut towards zero: 12.9 gives 12 and -12.9 gives -12.
        const double d = std::trunc(value->get_double());
        // Converting a double outside the 64-bit range is undefined, so the limits sit just inside
        // it (the real one is about 9.22e18). Infinity and NaN are caught here too.
        if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18)
            return fallback;
        return qint64(d);
    }
    // The anchors require the whole text to be a number: "+5" passes, while "5 items" and the text
    // form of a boolean do not.
    static const QRegularExpression integer(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    const QString textForm = jsonTextForm(*value).trimmed();
    if (!integer.match(textForm).hasMatch())
        return fallback;
    // The pattern does not limit the number of digits, so a number too long for 64 bits is caught
    // by this flag.
    bool ok = false;
    const qint64 parsed = textForm.toLongLong(&ok);
    return ok ? parsed : fallback;
}

bool PromotionalOfferEditorModel::defaultBool(const bj::object &defaults, std::string_view key, bool fallback)
{
    const bj::value *value = defaults.if_contains(key);
    if (!value || value->is_null())
        return fallback;
    if (value->is_bool())
        return value->get_bool();
    // A value that is present but not a boolean does not use the fallback: "TRUE" gives true, and
    // any other text, "1" included, gives false.
    return jsonTextForm(*value).toLower() == u"true";
}

// ---- Body and save ------------------------------------------------------------------------

std::optional<bj::object> PromotionalOfferEditorModel::payload()
{
    // The fields on screen, each with its validator.
    QHash<Field, QString> errors;
    // Messages are collected rather than returned one by one, so that one attempt marks all the
    // failing fields.
    const auto check = [&](Field field, std::optional<QString> message) {
        if (message)
            errors.insert(field, *message);
    };
    check(Field::name, required(text(Field::name)));
    // A field that is not shown is not checked, since its message would block the save with
    // nothing on screen to correct.
    if (showsValueField())
        check(Field::benefitValue, required(text(Field::benefitValue)));
    check(Field::minSubtotal, minimumSubtotal(text(Field::minSubtotal)));
    if (showsMaxDiscount())
        check(Field::maxDiscount, money(text(Field::maxDiscount)));
    if (showsTriggerValue())
        check(Field::triggerValue, positiveInt(text(Field::triggerValue)));
    check(Field::priority, nonNegativeInt(text(Field::priority)));
    check(Field::usageLimit, positiveInt(text(Field::usageLimit)));
    // The comparison has to come before the assignment. A successful check that clears old
    // messages counts as a change too, so the page removes them.
    const bool errorsChanged = errors != m_errors;
    m_errors = errors;
    if (errorsChanged)
        announce();
    if (!errors.isEmpty())
        return std::nullopt;

    const QList<QString> ids = m_branchIds.values();
    // From here on the checks involve more than one field or the scope; each stops at once, so a
    // single warning is shown per attempt.
    if (m_scopeType == u"BRANCHES" && ids.isEmpty()) {
        m_ui->showWarning(QStringLiteral("Select at least one branch."));
        return std::nullopt;
    }
    // Equal dates are refused as well, as the end must be strictly later. An offer with only one
    // of the dates passes.
    if (m_startsAt && m_endsAt && !(*m_endsAt > *m_startsAt)) {
        m_ui->showWarning(QStringLiteral("End date must be after start date."));
        return std::nullopt;
    }
    // The unit follows the type: percent stays a whole number, and other amounts become minor
    // units. Free delivery has no amount and sends 0.
    std::optional<qint64> value;
    if (m_benefitType == u"FREE_DELIVERY")
        value = 0;
    else if (m_benefitType == u"PERCENT")
        value = wholeNumber(text(Field::benefitValue));
    else
        value = promotionalMoneyMinor(text(Field::benefitValue));
    const bool percent = m_benefitType == u"PERCENT";
    // The empty case is tested first, so the value is not read when parsing failed. For PERCENT, 1
    // and 100 pass while 0 and 101 are refused; the 0 of free delivery is exempt.
    if (!value || (m_benefitType != u"FREE_DELIVERY" && *value <= 0) || (percent && *value > 100)) {
        m_ui->showWarning(percent ? QStringLiteral("Percentage must be between 1 and 100.")
                                  : QStringLiteral("Enter a positive discount amount."));
        return std::nullopt;
    }

    bj::object body;
    body["name"] = jval(text(Field::name).trimmed());
    body["description"] = offerEditorTextOrNull(text(Field::description).trimmed());
    body["promoCode"] = offerEditorTextOrNull(text(Field::promoCode).trimmed().toUpper());
    body["isActive"] = m_isActive;
    body["isAutoApply"] = m_isAutoApply;
    body["startsAt"] = offerEditorDateOrNull(m_startsAt);
    body["endsAt"] = offerEditorDateOrNull(m_endsAt);
    // The text was validated above, so the fallback only spares a read of an empty optional.
    body["priority"] = wholeNumber(text(Field::priority)).value_or(0);
    body["triggerType"] = jval(m_triggerType);
    // A number typed under another trigger stays in the texts when the trigger changes, so it is
    // sent only while its field is shown.
    if (showsTriggerValue())
        body["triggerValue"] = wholeNumber(text(Field::triggerValue)).value_or(0);
    else
        body["triggerValue"] = nullptr;
    body["minSubtotalMinor"] = promotionalMoneyMinor(text(Field::minSubtotal)).value_or(0);
    body["benefitType"] = jval(m_benefitType);
    body["benefitValue"] = *value;
    const QString maxDiscount = text(Field::maxDiscount).trimmed();
    // A blank cap is sent as null, which keeps it distinct from a cap of 0.
    if (showsMaxDiscount() && !maxDiscount.isEmpty())
        body["maxDiscountMinor"] = PkrMoney::tryParseMinor(maxDiscount).value_or(0);
    else
        body["maxDiscountMinor"] = nullptr;
    body["usageLimitPerCustomer"] = wholeNumber(text(Field::usageLimit)).value_or(0);
    body["stackable"] = m_stackable;
    bj::object scope;
    // The three scope keys are always present, and only the one belonging to the chosen scope
    // carries a value. With two branches ticked but TENANT chosen, the body has applyToAllBranches
    // true, brandId null and an empty branchIds, while the ticks stay in the model.
    scope["applyToAllBranches"] = m_scopeType == u"TENANT";
    if (m_scopeType == u"BRAND" && m_brandId)
        scope["brandId"] = jval(*m_brandId);
    else
        scope["brandId"] = nullptr;
    bj::array branchIds;
    if (m_scopeType == u"BRANCHES") {
        for (const QString &id : ids)
            branchIds.push_back(jval(id));
    }
    scope["branchIds"] = std::move(branchIds);
    body["scope"] = std::move(scope);
    return body;
}

QCoro::Task<void> PromotionalOfferEditorModel::save()
{
    // payload() runs without suspending, so m_saving is set before the first co_await and a second
    // click ends here.
    if (m_saving || m_disposed)
        co_return;
    std::optional<bj::object> body = payload();
    if (!body)
        co_return;
    m_saving = true;
    announce();
    // The model can be destroyed while the coroutine waits. This pointer lives in the coroutine's
    // own frame and becomes null when that happens.
    QPointer<PromotionalOfferEditorModel> self(this);
    // The id is copied for the same reason: after a wait, m_offer may no longer exist.
    const std::optional<QString> offerId = m_offer ? std::optional<QString>(m_offer->id) : std::nullopt;
    // The failure is only stored in the catch, so that success and failure both pass the check on
    // the model's lifetime before touching it.
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<QString>> tokenTask = AdminSession::instance().getValidAccessToken();
        const std::optional<QString> token = co_await std::move(tokenTask);
        const QString trimmed = token.value_or(QString()).trimmed();
        // A missing token is thrown so that it takes the same route to the page as a failed
        // request.
        if (trimmed.isEmpty())
            throw AdminApiException(QStringLiteral("Session expired. Please login again."));
        if (offerId) {
            QCoro::Task<bj::object> send = PromotionalOfferApiHandler::instance().replace(trimmed, *offerId, *body);
            co_await std::move(send);
        } else {
            QCoro::Task<bj::object> send = PromotionalOfferApiHandler::instance().create(trimmed, *body);
            co_await std::move(send);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The order matters: m_disposed is a member and may be read only once the pointer has shown
    // that the model still exists.
    if (!self || m_disposed)
        co_return;
    if (!failure) {
        // m_saving stays true after a success, so no second save can start while the page is
        // closing.
        m_ui->closeSaved();
        co_return;
    }
    // The flag is cleared and announced before the error is shown, so the form already accepts
    // another attempt by then.
    m_saving = false;
    announce();
    m_ui->showSaveError(exceptionText(failure));
}
