/*
 * Holds the form for a customer reward campaign and runs its loading, preview and code generation.
 * initialize() either restores a request saved earlier or refreshes the branches and settles the
 * scope, and runAction() starts whichever flow actionBar() derives from the busy, ready, pending
 * and preview state. generate() saves a new request before sending it, so an attempt with an
 * unclear outcome can be repeated unchanged. Edits drop the preview, and m_busy holds off edits,
 * previews and generation while a flow runs. After a wait the flows check alive(self) before they
 * use the model again.
 */
#include "screen_models/top_customer_campaigns/top_customer_campaign_editor_model.h"

#include "api/admin_api_core.h"
#include "models/promotional_offer.h"
#include "platform/clock.h"
#include "screen_models/failure_text.h"
#include "screen_models/top_customer_campaigns/top_customer_campaigns_model.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"
#include "utils/async/detached.h"
#include "utils/helper/local_time.h"
#include "utils/helper/number_helper.h"

#include <QRegularExpression>

#include <algorithm>

const QString TopCustomerCampaignEditorModel::accountChangedMessage
    = QStringLiteral("Your account changed. Reopen customer rewards to continue.");
const QString TopCustomerCampaignEditorModel::loadFailedMessage = QStringLiteral("Unable to load campaign settings. Please try again.");

namespace {

// The benefit codes go into the request as they stand.
const QString kEditorPercent = QStringLiteral("PERCENT");
const QString kEditorFixed = QStringLiteral("FIXED_MINOR");
const QString kEditorFreeDelivery = QStringLiteral("FREE_DELIVERY");
// The scope codes are not sent: selection() turns them into a flag, a brand id and a list of
// branch ids.
const QString kEditorTenant = QStringLiteral("TENANT");
const QString kEditorBrand = QStringLiteral("BRAND");
const QString kEditorBranches = QStringLiteral("BRANCHES");

// An unset or invalid date becomes JSON null, so its key is still present in the request.
bj::value editorIsoOrNull(const std::optional<QDateTime> &value)
{
    if (!value || !value->isValid())
        return nullptr;
    return jval(LocalTime::toIso8601Utc(*value));
}

// Reads back what editorIsoOrNull() wrote; null, a value that is not a string or unreadable text
// gives no date.
std::optional<QDateTime> editorLocalTime(const bj::value *value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    const std::optional<LocalTime::IsoDateTime> parsed = LocalTime::parseIso8601(qstr(value->get_string()).trimmed());
    if (!parsed)
        return std::nullopt;
    return parsed->toDisplayDateTime();
}

// Tells a refusal from an unclear outcome. A listed status settles the request, while a 500 or a
// failure without a status leaves it saved, so that generate() can send the same one again.
bool editorIsRejection(std::exception_ptr failure)
{
    const std::optional<int> status = apiStatusOf(failure);
    return status && (*status == 400 || *status == 401 || *status == 403 || *status == 404 || *status == 422);
}

} // namespace

TopCustomerCampaignEditorModel::TopCustomerCampaignEditorModel(TopCustomerCampaignEditorUi *ui, QObject *parent)
    : QObject(parent), m_ui(ui)
{
    // The defaults "50" and "TOP" are repeated in restoreForm() for absent values, so change them
    // in both places.
    m_texts = {{CampaignTextField::name, QString()}, {CampaignTextField::description, QString()}, {CampaignTextField::topN, QStringLiteral("50")}, {CampaignTextField::benefitValue, QStringLiteral("10")}, {CampaignTextField::minSubtotal, QStringLiteral("0")}, {CampaignTextField::maxDiscount, QString()}, {CampaignTextField::priority, QStringLiteral("0")}, {CampaignTextField::codePrefix, QStringLiteral("TOP")}};
}

void TopCustomerCampaignEditorModel::dispose()
{
    m_disposed = true;
}

// ---- Rules ---------------------------------------------------------------------------------

std::optional<qint64> TopCustomerCampaignEditorModel::strictWhole(const QString &text)
{
    return NumberHelper::parseDigits(text);
}

// Both limits are allowed and an empty result means valid. For 1 to 1000, "0", "1001" and
// unreadable text all give "Enter 1–1000."
QString TopCustomerCampaignEditorModel::integerError(const QString &text, qint64 lowest, qint64 highest)
{
    const std::optional<qint64> value = strictWhole(text);
    if (value && *value >= lowest && *value <= highest)
        return {};
    return QStringLiteral("Enter ") + QString::number(lowest) + QStringLiteral("–") + QString::number(highest) + u'.';
}

// Works in minor units. Blank text passes only when optional, zero passes unless `positive` is
// set, and text that cannot be read as money fails either way.
QString TopCustomerCampaignEditorModel::amountError(const QString &text, bool optional, bool positive)
{
    if (optional && text.trimmed().isEmpty())
        return {};
    const std::optional<qint64> minor = promotionalMoneyMinor(text);
    if (minor && *minor >= (positive ? 1 : 0))
        return {};
    return QStringLiteral("Enter a valid ") + (positive ? QStringLiteral("positive ") : QString()) + QStringLiteral("amount.");
}

// Trims before matching, as buildRequest() does before it upper-cases: " top5 " passes and goes
// out as "TOP5".
QString TopCustomerCampaignEditorModel::prefixError(const QString &text)
{
    static const QRegularExpression prefix(QStringLiteral("^[A-Za-z0-9]{1,12}\\z"));
    return prefix.match(text.trimmed()).hasMatch() ? QString() : QStringLiteral("Use 1–12 letters or digits.");
}

bool TopCustomerCampaignEditorModel::isBranchManager() const
{
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    return profile && profile->role() == AdminRole::branchManager;
}

bool TopCustomerCampaignEditorModel::canBrand() const
{
    // A brand id must be held first, so m_brandId has to be set before this is asked. A branch
    // manager must also belong to that same brand.
    if (!m_brandId || m_brandId->isEmpty())
        return false;
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    return !profile || profile->role() != AdminRole::branchManager || profile->brandId() == m_brandId;
}

QList<QPair<QString, QString>> TopCustomerCampaignEditorModel::scopeOptions() const
{
    QList<QPair<QString, QString>> options;
    if (!isBranchManager())
        options.append({kEditorTenant, QStringLiteral("All tenant branches")});
    if (canBrand())
        options.append({kEditorBrand, QStringLiteral("Brand · all branches")});
    // Offered to each role, so the list is never empty and settleScope() can fall back to this
    // code.
    options.append({kEditorBranches, QStringLiteral("Selected branches")});
    return options;
}

// Used for both the preview and the final request, so the two describe the choice of customers in
// the same way. The brand id is null and the branch list empty unless their own scope is chosen.
bj::object TopCustomerCampaignEditorModel::selection() const
{
    bj::object scope;
    scope["applyToAllBranches"] = m_scopeCode == kEditorTenant;
    scope["brandId"] = m_scopeCode == kEditorBrand && m_brandId ? jval(*m_brandId) : bj::value(nullptr);
    bj::array ids;
    if (m_scopeCode == kEditorBranches) {
        // Sorted so that the same ticked branches give the same array, whatever order they were
        // ticked in.
        QStringList sorted = m_selectedBranchIds.values();
        std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return QString::compare(a, b) < 0; });
        for (const QString &id : sorted)
            ids.push_back(jval(id));
    }
    scope["branchIds"] = std::move(ids);

    bj::object out;
    // The fallback 0 lies outside the 1 to 1000 that validate() accepts, and validate() runs
    // before a preview or a new request is built.
    out["topN"] = strictWhole(text(CampaignTextField::topN)).value_or(0);
    out["rankingMetric"] = jstr(m_rankingMetric);
    out["currency"] = "PKR";
    out["from"] = editorIsoOrNull(date(CampaignDateField::rankingFrom));
    out["to"] = editorIsoOrNull(date(CampaignDateField::rankingTo));
    out["scope"] = std::move(scope);
    return out;
}

bj::object TopCustomerCampaignEditorModel::buildRequest(const QString &requestId) const
{
    const QString description = text(CampaignTextField::description).trimmed();
    const QString benefit = text(CampaignTextField::benefitValue);
    const QString cap = text(CampaignTextField::maxDiscount);
    bj::object request;
    request["requestId"] = jval(requestId);
    request["name"] = jval(text(CampaignTextField::name).trimmed());
    request["description"] = description.isEmpty() ? bj::value(nullptr) : jval(description);
    request["selection"] = selection();
    request["benefitType"] = jval(m_benefitType);
    // The unit depends on the type: free delivery sends 0, a fixed benefit sends minor units and a
    // percentage sends the whole number typed, so "10" gives 10.
    if (m_benefitType == kEditorFreeDelivery)
        request["benefitValue"] = 0;
    else if (m_benefitType == kEditorFixed)
        request["benefitValue"] = promotionalMoneyMinor(benefit).value_or(0);
    else
        request["benefitValue"] = strictWhole(benefit).value_or(0);
    request["minSubtotalMinor"] = promotionalMoneyMinor(text(CampaignTextField::minSubtotal)).value_or(0);
    // Text left in the cap field from another benefit type is not sent with free delivery;
    // validate() skips it in that case too.
    if (m_benefitType == kEditorFreeDelivery || cap.trimmed().isEmpty())
        request["maxDiscountMinor"] = nullptr;
    else
        request["maxDiscountMinor"] = promotionalMoneyMinor(cap).value_or(0);
    request["startsAt"] = editorIsoOrNull(date(CampaignDateField::validFrom));
    request["endsAt"] = editorIsoOrNull(date(CampaignDateField::validUntil));
    request["priority"] = strictWhole(text(CampaignTextField::priority)).value_or(0);
    request["codePrefix"] = jval(text(CampaignTextField::codePrefix).trimmed().toUpper());
    return request;
}

// Gathers the field errors in one pass so they can be shown together. The branch and date checks
// come only once the fields are right, and report by toast, one at a time.
bool TopCustomerCampaignEditorModel::validate()
{
    QMap<CampaignTextField, QString> errors;
    auto check = [&errors](CampaignTextField field, const QString &message) {
        if (!message.isEmpty())
            errors.insert(field, message);
    };
    if (text(CampaignTextField::name).trimmed().isEmpty())
        check(CampaignTextField::name, QStringLiteral("Enter a name."));
    check(CampaignTextField::topN, integerError(text(CampaignTextField::topN), 1, 1000));
    if (m_benefitType == kEditorFixed)
        check(CampaignTextField::benefitValue, amountError(text(CampaignTextField::benefitValue), false, true));
    else if (m_benefitType != kEditorFreeDelivery)
        check(CampaignTextField::benefitValue, integerError(text(CampaignTextField::benefitValue), 1, 100));
    if (m_benefitType != kEditorFreeDelivery)
        check(CampaignTextField::maxDiscount, amountError(text(CampaignTextField::maxDiscount), true, true));
    check(CampaignTextField::minSubtotal, amountError(text(CampaignTextField::minSubtotal), false, false));
    check(CampaignTextField::priority, integerError(text(CampaignTextField::priority), 0, 2147483647));
    check(CampaignTextField::codePrefix, prefixError(text(CampaignTextField::codePrefix)));
    // Replaces the whole map, so a corrected field loses its old error. The signal comes before
    // the early return so that the page can draw the new ones.
    m_fieldErrors = errors;
    Q_EMIT changed();
    if (!errors.isEmpty())
        return false;
    if (m_scopeCode == kEditorBranches && m_selectedBranchIds.isEmpty()) {
        m_ui->showToast(QStringLiteral("Select at least one branch."));
        return false;
    }
    // Compares only when both ends are set, so an open range passes. Equal ends are refused: 10:00
    // to 10:00 counts as not after.
    auto notAfter = [this](CampaignDateField start, CampaignDateField end) {
        const std::optional<QDateTime> a = date(start);
        const std::optional<QDateTime> b = date(end);
        return a && b && *b <= *a;
    };
    if (notAfter(CampaignDateField::rankingFrom, CampaignDateField::rankingTo)
        || notAfter(CampaignDateField::validFrom, CampaignDateField::validUntil)) {
        m_ui->showToast(QStringLiteral("End must be after start."));
        return false;
    }
    return true;
}

// Compares the key of the draft taken in initialize() with the key that holds now. Without a draft
// it fails as well, and a failure shows the toast, so call it only where a message is wanted.
bool TopCustomerCampaignEditorModel::sameAccount()
{
    if (m_draft && m_draft->key() == TopCustomerCampaignService::draftKey())
        return true;
    m_ui->showToast(accountChangedMessage);
    return false;
}

// ---- Form ----------------------------------------------------------------------------------

void TopCustomerCampaignEditorModel::invalidate()
{
    // The preview answers for the form as it was, so after an edit the action bar asks for a new
    // one before it offers to generate. Field errors stay until the next validate().
    m_preview.reset();
    Q_EMIT changed();
}

void TopCustomerCampaignEditorModel::setText(CampaignTextField field, const QString &value)
{
    // Writing back the same text must not cost the user the preview.
    if (m_busy || m_texts.value(field) == value)
        return;
    m_texts.insert(field, value);
    invalidate();
}

void TopCustomerCampaignEditorModel::setRankingMetric(const QString &value)
{
    if (m_busy)
        return;
    // Unlike setText(), choosing the current value again still drops the preview; the setters
    // below do the same.
    m_rankingMetric = value;
    invalidate();
}

void TopCustomerCampaignEditorModel::setBenefitType(const QString &value)
{
    if (m_busy)
        return;
    m_benefitType = value;
    invalidate();
}

void TopCustomerCampaignEditorModel::setScopeCode(const QString &value)
{
    if (m_busy)
        return;
    // Ticked branches are kept when the scope changes, so they are still there on return;
    // selection() leaves them out meanwhile.
    m_scopeCode = value;
    invalidate();
}

void TopCustomerCampaignEditorModel::setBranchSelected(const QString &branchId, bool selected)
{
    if (m_busy)
        return;
    if (selected)
        m_selectedBranchIds.insert(branchId);
    else
        m_selectedBranchIds.remove(branchId);
    invalidate();
}

void TopCustomerCampaignEditorModel::setDate(CampaignDateField field, std::optional<QDateTime> value)
{
    if (m_busy)
        return;
    m_dates.insert(field, std::move(value));
    invalidate();
}

// The reverse of buildRequest() and selection(). It writes the members directly because its
// callers hold m_busy, and the setters would ignore the values.
void TopCustomerCampaignEditorModel::restoreForm(const bj::object &request)
{
    const bj::object selection = campaignMap(request.if_contains("selection"));
    const bj::object scope = campaignMap(selection.if_contains("scope"));
    auto textOr = [](const bj::value *v, const QString &fallback) {
        return v && !v->is_null() ? jsonread::text(v) : fallback;
    };
    m_texts.insert(CampaignTextField::name, textOr(request.if_contains("name"), QString()));
    m_texts.insert(CampaignTextField::description, textOr(request.if_contains("description"), QString()));
    m_texts.insert(CampaignTextField::topN, textOr(selection.if_contains("topN"), QStringLiteral("50")));
    m_rankingMetric = textOr(selection.if_contains("rankingMetric"), QStringLiteral("TOTAL_SPEND"));
    m_benefitType = textOr(request.if_contains("benefitType"), kEditorPercent);
    const qint64 benefit = campaignInt(request.if_contains("benefitValue"));
    // Needs m_benefitType from the line above it: a fixed benefit is stored in minor units and
    // turned back into money text, other types show the plain number.
    m_texts.insert(CampaignTextField::benefitValue, m_benefitType == kEditorFixed ? promotionalMoneyText(benefit) : QString::number(benefit));
    m_texts.insert(CampaignTextField::minSubtotal, promotionalMoneyText(campaignInt(request.if_contains("minSubtotalMinor"))));
    const bj::value *cap = request.if_contains("maxDiscountMinor");
    m_texts.insert(CampaignTextField::maxDiscount, !cap || cap->is_null() ? QString() : promotionalMoneyText(campaignInt(cap)));
    m_texts.insert(CampaignTextField::priority, QString::number(campaignInt(request.if_contains("priority"))));
    m_texts.insert(CampaignTextField::codePrefix, textOr(request.if_contains("codePrefix"), QStringLiteral("TOP")));
    m_dates.insert(CampaignDateField::rankingFrom, editorLocalTime(selection.if_contains("from")));
    m_dates.insert(CampaignDateField::rankingTo, editorLocalTime(selection.if_contains("to")));
    m_dates.insert(CampaignDateField::validFrom, editorLocalTime(request.if_contains("startsAt")));
    m_dates.insert(CampaignDateField::validUntil, editorLocalTime(request.if_contains("endsAt")));
    const bj::value *brand = scope.if_contains("brandId");
    m_brandId = brand && !brand->is_null() ? std::optional<QString>(jsonread::text(brand)) : std::nullopt;
    const bj::value *all = scope.if_contains("applyToAllBranches");
    // The all-branches flag wins, then a brand id. With the flag false and the brand null, the
    // scope is the selected branches.
    m_scopeCode = all && all->is_bool() && all->get_bool() ? kEditorTenant : !m_brandId ? kEditorBranches
                                                                                        : kEditorBrand;
    m_selectedBranchIds.clear();
    if (const bj::value *ids = scope.if_contains("branchIds"); ids && ids->is_array()) {
        for (const bj::value &id : ids->get_array()) {
            if (id.is_string())
                m_selectedBranchIds.insert(qstr(id.get_string()));
        }
    }
    m_fieldErrors.clear();
    // Tells settleScope() to keep these choices instead of picking a fresh default.
    m_restored = true;
    Q_EMIT changed();
}

// A restored scope is changed only when the present role or brand no longer permits it, and then
// becomes selected branches. A fresh form gets the widest default: the brand if usable, otherwise
// selected branches for a branch manager and the whole tenant for others.
void TopCustomerCampaignEditorModel::settleScope()
{
    const bool manager = isBranchManager();
    if (m_restored) {
        if (m_scopeCode == kEditorTenant && manager)
            m_scopeCode = kEditorBranches;
        if (m_scopeCode == kEditorBrand && !canBrand())
            m_scopeCode = kEditorBranches;
        return;
    }
    // Must come before canBrand(), which reads it.
    m_brandId = RestaurantBrandService::instance().selectedBrandIdForApi();
    m_scopeCode = canBrand() ? kEditorBrand : manager ? kEditorBranches
                                                      : kEditorTenant;
}

// ---- Flows ---------------------------------------------------------------------------------

QCoro::Task<void> TopCustomerCampaignEditorModel::initialize()
{
    QPointer<TopCustomerCampaignEditorModel> self(this);
    m_busy = true;
    m_loadError.reset();
    // Taken once and kept across retries, so sameAccount() goes on comparing with the account that
    // opened the form.
    if (!m_draft)
        m_draft = m_service.draft();
    // A local copy lives in the coroutine, so the read does not depend on the model outliving the
    // wait.
    const CampaignGenerationDraft draft = *m_draft;
    Q_EMIT changed();
    bool failed = false;
    try {
        QCoro::Task<std::optional<bj::object>> read = draft.read();
        const std::optional<bj::object> saved = co_await std::move(read);
        if (!alive(self))
            co_return;
        m_pending = saved;
        if (saved) {
            // The branch list is not fetched on this path: with a request pending, the action bar
            // offers only to retry it.
            restoreForm(*saved);
            m_ready = true;
        } else {
            QCoro::Task<void> refresh = BranchService::instance().refreshBranches();
            co_await std::move(refresh);
            if (!alive(self))
                co_return;
            m_ready = true;
            m_branches = BranchService::instance().branches();
            settleScope();
        }
    } catch (...) {
        // When the read or the refresh fails before m_ready is set, the action bar goes on to
        // offer "Retry loading".
        failed = true;
    }
    if (!alive(self))
        co_return;
    if (failed)
        m_loadError = loadFailedMessage;
    m_busy = false;
    Q_EMIT changed();
}

QCoro::Task<void> TopCustomerCampaignEditorModel::previewCustomers()
{
    // The order matters because the later checks are visible to the user: sameAccount() may show a
    // toast and validate() rewrites the field errors, neither of which should happen while busy.
    if (m_busy || !sameAccount() || !m_ready || !validate())
        co_return;
    QPointer<TopCustomerCampaignEditorModel> self(this);
    m_busy = true;
    m_previewing = true;
    Q_EMIT changed();
    std::exception_ptr failure;
    try {
        QCoro::Task<bj::object> ask = m_service.preview(selection());
        bj::object reply = co_await std::move(ask);
        if (!alive(self))
            co_return;
        m_preview = std::move(reply);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive(self))
        co_return;
    if (failure)
        m_ui->showError(campaignErrorText(failure));
    m_busy = false;
    m_previewing = false;
    Q_EMIT changed();
}

// Saves a new request, sends it, then clears the saved copy if the outcome is settled. Success
// opens the campaign, a refusal returns the values to the form, and other failures leave m_pending
// for a retry.
QCoro::Task<void> TopCustomerCampaignEditorModel::generate()
{
    if (m_busy || !sameAccount() || !m_ready)
        co_return;
    // A pending request is sent as it was saved, so the form is not checked for it.
    if (!m_pending && !validate())
        co_return;
    QPointer<TopCustomerCampaignEditorModel> self(this);
    TopCustomerCampaignEditorUi *ui = m_ui;
    // Copied because the saved request may have to be cleared after the editor has gone.
    const CampaignGenerationDraft draft = *m_draft;
    m_busy = true;
    Q_EMIT changed();

    if (!m_pending) {
        // The id is made here once and saved with the request, so a retry carries the id of the
        // first attempt.
        const bj::object request = buildRequest(CampaignGenerationDraft::requestId());
        std::exception_ptr saveFailure;
        try {
            QCoro::Task<void> save = draft.save(request);
            co_await std::move(save);
        } catch (...) {
            saveFailure = std::current_exception();
        }
        if (!alive(self))
            co_return;
        // Nothing is sent without a saved copy, since an unclear outcome could then not be retried
        // with the same id after the editor closes.
        if (saveFailure) {
            ui->showError(campaignErrorText(saveFailure));
            m_busy = false;
            Q_EMIT changed();
            co_return;
        }
        m_pending = request;
    }
    // Asked again because the account may have changed during the save. The request stays pending
    // and saved, and is not sent under the other account.
    if (!sameAccount()) {
        m_busy = false;
        Q_EMIT changed();
        co_return;
    }

    // A copy, since restoreForm() needs it after the wait and m_pending is reset on the way out.
    const bj::object request = *m_pending;
    std::exception_ptr failure;
    TopCustomerCampaign campaign;
    try {
        QCoro::Task<TopCustomerCampaign> send = m_service.generate(request);
        campaign = co_await std::move(send);
    } catch (...) {
        failure = std::current_exception();
    }
    // For example, a 422 clears the saved request, while a 500 keeps it for "Retry saved
    // campaign".
    const bool rejected = failure && editorIsRejection(failure);
    if (!failure || rejected) {
        // Settled either way: the saved request goes, even when the editor has closed.
        try {
            QCoro::Task<void> clear = draft.clear();
            // A failure to clear is swallowed so that the result of the send is still reported.
            co_await std::move(clear);
        } catch (...) {
        }
    }
    if (!alive(self))
        co_return;
    if (!failure) {
        m_pending.reset();
        m_busy = false;
        Q_EMIT changed();
        // Comes last, with the state already settled, so no member is used after the page is told
        // to move on.
        ui->openCampaign(campaign.id());
        co_return;
    }
    // The refused values go back into the form for correction, and with nothing pending the next
    // attempt gets a new id. Clearing m_ready holds off preview and generation until initialize()
    // has run again.
    if (rejected) {
        restoreForm(request);
        m_pending.reset();
        m_preview.reset();
        m_ready = false;
    }
    ui->showError(campaignErrorText(failure));
    m_busy = false;
    Q_EMIT changed();
    // Started after m_busy is released, because initialize() sets it anew. It refreshes the
    // branches, and settleScope() then keeps the restored scope where it is still permitted.
    if (rejected)
        runDetached(initialize(), "campaign editor: settings");
}

// Asks for a day and then a time; cancelling either one leaves the date as it was.
QCoro::Task<void> TopCustomerCampaignEditorModel::pick(CampaignDateField field)
{
    if (m_busy)
        co_return;
    QPointer<TopCustomerCampaignEditorModel> self(this);
    const QDateTime now = Clock::instance().nowDateTime().toLocalTime();
    const QDateTime initial = date(field).value_or(now);
    const bool ranking = field == CampaignDateField::rankingFrom || field == CampaignDateField::rankingTo;
    QCoro::Task<std::optional<QDate>> askDay
        = m_ui->pickDay(QDate(2020, 1, 1), initial.date(), QDate(now.date().year() + 10, 1, 1),
                        ranking ? QStringLiteral("Order ranking period") : QStringLiteral("Reward validity"));
    const std::optional<QDate> day = co_await std::move(askDay);
    if (!alive(self) || !day)
        co_return;
    QCoro::Task<std::optional<QTime>> askTime = m_ui->pickTime(initial.time());
    const std::optional<QTime> time = co_await std::move(askTime);
    if (!alive(self) || !time)
        co_return;
    // Seconds are dropped, so 14:30:45 is stored as 14:30:00. setDate() tests m_busy again, so a
    // date picked while another flow has started is ignored.
    setDate(field, QDateTime(*day, QTime(time->hour(), time->minute(), 0)));
}

// ---- Action bar ----------------------------------------------------------------------------

CampaignEditorActionBar TopCustomerCampaignEditorModel::actionBar() const
{
    using Action = CampaignEditorActionBar::Action;
    CampaignEditorActionBar bar;
    const qint64 selected = m_preview ? campaignInt(m_preview->if_contains("selectedCount")) : 0;
    bar.title = m_preview ? QString::number(selected) + QStringLiteral(" customers selected") : QStringLiteral("Customer rewards");
    bar.subtitle = QStringLiteral("Preview eligible customers before generating their codes.");
    bar.giftIcon = m_preview || m_pending;
    bar.busy = m_busy;
    // The order of the branches sets the priority. Being busy comes first, and within it an
    // unready form means loading, so generating is what remains after the preview flag.
    if (m_busy) {
        bar.label = !m_ready ? QStringLiteral("Loading settings…")
            : m_previewing   ? QStringLiteral("Finding customers…")
                             : QStringLiteral("Generating codes…");
    } else if (!m_ready) {
        bar.label = QStringLiteral("Retry loading");
        bar.action = Action::retryLoading;
    } else if (m_pending) {
        // Tested ahead of the preview, so a saved request has to be settled before a new one can
        // be made.
        bar.label = QStringLiteral("Retry saved campaign");
        bar.action = Action::retrySaved;
    } else if (!m_preview) {
        bar.label = QStringLiteral("Preview customers");
        bar.action = Action::preview;
    } else {
        bar.label = QStringLiteral("Generate ") + QString::number(selected) + QStringLiteral(" customer codes");
        // A preview that found nobody reads "Generate 0 customer codes" and offers no action.
        bar.action = selected > 0 ? Action::generate : Action::none;
    }
    return bar;
}

void TopCustomerCampaignEditorModel::runAction()
{
    // Worked out again at the press, so it follows the present state and not the bar as last
    // drawn. Retrying and generating share one flow, which tells them apart by m_pending.
    switch (actionBar().action) {
    case CampaignEditorActionBar::Action::retryLoading: runDetached(initialize(), "campaign editor: settings"); return;
    case CampaignEditorActionBar::Action::preview: runDetached(previewCustomers(), "campaign editor: preview"); return;
    case CampaignEditorActionBar::Action::retrySaved:
    case CampaignEditorActionBar::Action::generate: runDetached(generate(), "campaign editor: generate"); return;
    case CampaignEditorActionBar::Action::none: return;
    }
}
