/*
 * Builds and sends the requests that read, save and delete payment-method settings and order
 * charge rules. Each request first awaits accessToken(), so a missing session fails with 401
 * before anything is sent. The save methods then pass the caller's request to static functions
 * that normalize ids, codes and amounts and build the JSON body. Those functions use neither the
 * session nor the network, and an id in the request helps decide between updating and creating.
 */
#include "services/billing_settings_service.h"

#include "api/admin_api_service.h"
#include "services/admin_session.h"

#include <cmath>

BillingSettingsService &BillingSettingsService::instance()
{
    static BillingSettingsService service;
    return service;
}

QCoro::Task<QString> BillingSettingsService::accessToken()
{
    QCoro::Task<std::optional<QString>> ask = AdminSession::instance().getValidAccessToken();
    const std::optional<QString> token = co_await std::move(ask);
    const QString trimmed = token.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        throw AdminApiException(signInAgainMessage, 401);
    co_return trimmed;
}

QCoro::Task<QList<bj::object>> BillingSettingsService::fetchPaymentSettings(QString branchId)
{
    QCoro::Task<QString> tokenTask = accessToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<QList<bj::object>> fetch = AdminApiService::instance().fetchPaymentMethodSettings(token, branchId);
    QList<bj::object> settings = co_await std::move(fetch);
    co_return settings;
}

// ---- Writes --------------------------------------------------------------------------------------

namespace {

QString billingTrimmedId(const std::optional<QString> &id)
{
    return id.value_or(QString()).trimmed();
}

// Keeps the first occurrence of each id and the order given: " b1 ", "", "b1", "b2" becomes "b1",
// "b2".
QStringList billingUniqueTrimmed(const QStringList &ids)
{
    QStringList out;
    for (const QString &id : ids) {
        const QString trimmed = id.trimmed();
        if (!trimmed.isEmpty() && !out.contains(trimmed))
            out.append(trimmed);
    }
    return out;
}

// A kind other than FEE or DEDUCTION reads as Tax, in line with chargeRuleBody, which falls back
// to TAX.
QString billingKindLabel(const QString &kind)
{
    if (kind == u"FEE")
        return QStringLiteral("Fee");
    if (kind == u"DEDUCTION")
        return QStringLiteral("Deduction");
    return QStringLiteral("Tax");
}

// The allowed codes must be upper case, because the value is upper-cased before the lookup. With
// the charge kinds, " fee " gives FEE, while an unknown "vat" gives the fallback TAX.
QString billingToken(const QString &value, const QStringList &allowed, const QString &fallback)
{
    const QString token = value.trimmed().toUpper();
    return allowed.contains(token) ? token : fallback;
}

} // namespace

// The own branch joins the list even when the user did not choose it: own b1 with b2 chosen gives
// b2, b1. The list can also be empty without applyToAll, when both inputs are blank.
QStringList BillingSettingsService::normalizePaymentBranchIds(bool applyToAll, const QString &ownBranchId,
                                                              const QStringList &chosen)
{
    if (applyToAll)
        return {};
    QStringList ids = billingUniqueTrimmed(chosen);
    const QString own = ownBranchId.trimmed();
    if (!own.isEmpty() && !ids.contains(own))
        ids.append(own);
    return ids;
}

// The targets take one of three shapes. For all branches, branchId is null and branchIds is left
// out; for exactly one target, branchId holds it and branchIds is left out; otherwise branchId is
// null and branchIds lists the targets, which may be an empty array.
bj::object BillingSettingsService::paymentSettingBody(const PaymentSettingRequest &request)
{
    const QString method = request.paymentMethod.trimmed().toUpper();
    const QStringList targets = normalizePaymentBranchIds(request.applyToAllBranches, request.ownBranchId, request.branchIds);
    bj::object body;
    body["paymentMethod"] = jval(method);
    body["isEnabled"] = request.enabled;
    body["applyToAllBranches"] = request.applyToAllBranches;
    const bool single = !request.applyToAllBranches && targets.size() == 1;
    body["branchId"] = single ? jval(targets.first()) : bj::value(nullptr);
    if (!request.applyToAllBranches && targets.size() != 1) {
        bj::array ids;
        for (const QString &id : targets)
            ids.push_back(jval(id));
        body["branchIds"] = std::move(ids);
    }
    // Account details are sent for ONLINE alone; for other methods the keys are absent, not null.
    // A blank IBAN is sent as null.
    if (method == u"ONLINE") {
        body["accountMethodName"] = jval(request.accountMethodName.trimmed());
        body["accountTitle"] = jval(request.accountTitle.trimmed());
        body["accountNumber"] = jval(request.accountNumber.trimmed());
        body["bankName"] = jval(request.bankName.trimmed());
        const QString iban = request.iban.trimmed();
        body["iban"] = iban.isEmpty() ? bj::value(nullptr) : jval(iban);
    }
    return body;
}

// The count is taken after the own branch is added. With a setting id and own branch b1, choosing
// b1 leaves one target and updates; choosing just b2 makes two targets and creates.
bool BillingSettingsService::updatesPaymentSetting(const PaymentSettingRequest &request)
{
    if (billingTrimmedId(request.settingId).isEmpty())
        return false;
    const QStringList targets = normalizePaymentBranchIds(request.applyToAllBranches, request.ownBranchId, request.branchIds);
    return request.applyToAllBranches || targets.size() < 2;
}

// The body and the choice of endpoint derive their targets from the same request through
// normalizePaymentBranchIds, so they cannot disagree. A change to the targeting rule belongs
// there. The setting id travels beside the body, not in it.
QCoro::Task<bj::object> BillingSettingsService::savePaymentSetting(PaymentSettingRequest request)
{
    QCoro::Task<QString> tokenTask = accessToken();
    const QString token = co_await std::move(tokenTask);
    bj::object body = paymentSettingBody(request);
    AdminApiService &api = AdminApiService::instance();
    if (updatesPaymentSetting(request)) {
        QCoro::Task<bj::object> update = api.updatePaymentMethodSetting(token, std::move(body), billingTrimmedId(request.settingId));
        bj::object saved = co_await std::move(update);
        co_return saved;
    }
    QCoro::Task<bj::object> create = api.createPaymentMethodSetting(token, std::move(body));
    bj::object saved = co_await std::move(create);
    co_return saved;
}

QCoro::Task<QList<bj::object>> BillingSettingsService::fetchChargeRules(QString branchId)
{
    QCoro::Task<QString> tokenTask = accessToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<QList<bj::object>> fetch = AdminApiService::instance().fetchOrderChargeRules(token, branchId.trimmed());
    QList<bj::object> rules = co_await std::move(fetch);
    co_return rules;
}

OrderedMap<QString, double> BillingSettingsService::normalizePaymentMethodValues(const OrderedMap<QString, double> &values)
{
    OrderedMap<QString, double> out;
    if (values.isEmpty())
        return out;
    // JSON has no form for NaN or infinity, so these become 0 along with negative amounts. For
    // example, CARD 5, CASH -2 and an unknown code give CASH 0, CARD 5: the method stays selected
    // with a zero amount.
    const auto clean = [](double value) { return std::isfinite(value) && value >= 0 ? value : 0.0; };
    for (const QString &code : {QStringLiteral("CASH"), QStringLiteral("ONLINE"), QStringLiteral("CARD")}) {
        if (const double *value = values.find(code))
            out.insert(code, clean(*value));
    }
    // Runs last so that it overrides single amounts: CASH 2 with ALL 5 ends as 5 for all three
    // methods.
    if (const double *all = values.find(QStringLiteral("ALL"))) {
        for (const QString &code : {QStringLiteral("CASH"), QStringLiteral("ONLINE"), QStringLiteral("CARD")})
            out.insert(code, *all);
    }
    return out;
}

QString BillingSettingsService::methodLabel(const QString &code)
{
    const QString key = code.trimmed().toUpper();
    if (key == u"ALL")
        return QStringLiteral("All methods");
    if (key == u"CASH")
        return QStringLiteral("Cash");
    if (key == u"ONLINE")
        return QStringLiteral("Online");
    if (key == u"CARD")
        return QStringLiteral("Card");
    // An unknown code is shown as it was given, untrimmed; a blank one stays blank and is then
    // skipped by paymentSummary.
    return code;
}

QString BillingSettingsService::paymentSummary(const QStringList &methods)
{
    QStringList labels;
    for (const QString &method : methods) {
        const QString label = methodLabel(method);
        if (!label.trimmed().isEmpty())
            labels.append(label);
    }
    if (labels.isEmpty())
        return QStringLiteral("selected methods");
    if (labels.size() == 1)
        return labels.first();
    // Labels are counted, not compared. This holds for chargeRuleBody, whose keys come from
    // normalizePaymentMethodValues and can be three only when they are CASH, ONLINE and CARD.
    if (labels.size() == 3)
        return QStringLiteral("all payment methods");
    return labels.join(QStringLiteral(", "));
}

// Methods are checked before branches, so a request lacking both is refused for its methods.
// Unknown kinds and types are not refused but replaced by TAX and PERCENTAGE.
bj::object BillingSettingsService::chargeRuleBody(const ChargeRuleRequest &request)
{
    const QString kind = billingToken(request.chargeKind, {QStringLiteral("TAX"), QStringLiteral("FEE"), QStringLiteral("DEDUCTION")},
                                      QStringLiteral("TAX"));
    const QString type = billingToken(request.deductionType, {QStringLiteral("PERCENTAGE"), QStringLiteral("FIXED_PRICE")},
                                      QStringLiteral("PERCENTAGE"));
    // Checked after normalizing, so a request holding nothing but unknown method codes is refused
    // like an empty one.
    const OrderedMap<QString, double> values = normalizePaymentMethodValues(request.paymentMethodValues);
    if (values.isEmpty())
        throw AdminApiException(QStringLiteral("Select at least one payment method."));
    const QString name = request.name.trimmed();
    const QStringList branchIds = billingUniqueTrimmed(request.branchIds);
    if (branchIds.isEmpty())
        throw AdminApiException(QStringLiteral("Select at least one branch."));
    const QString summary = paymentSummary(values.keys());
    bj::object body;
    // A blank name is made from the kind and methods: a FEE on CASH and CARD becomes "Fee (Cash,
    // Card)". The description is generated in either case, here "Fee for Cash, Card orders".
    body["name"] = jval(name.isEmpty() ? billingKindLabel(kind) + QStringLiteral(" (") + summary + u')' : name);
    body["chargeKind"] = jval(kind);
    body["deductionType"] = jval(type);
    bj::array ids;
    for (const QString &id : branchIds)
        ids.push_back(jval(id));
    body["branchIds"] = std::move(ids);
    bj::array entries;
    values.forEach([&entries](const QString &code, double value) {
        bj::object entry;
        entry["paymentMethod"] = jval(code);
        entry["value"] = value;
        entries.push_back(std::move(entry));
    });
    body["paymentMethodValues"] = std::move(entries);
    body["description"] = jval(billingKindLabel(kind) + QStringLiteral(" for ") + summary + QStringLiteral(" orders"));
    body["isActive"] = request.active;
    return body;
}

// The token comes first, so a signed-out user sees the sign-in message before any complaint about
// the rule. chargeRuleBody throws before either endpoint is called, and a blank rule id counts as
// none and creates.
QCoro::Task<bj::object> BillingSettingsService::saveChargeRule(ChargeRuleRequest request)
{
    QCoro::Task<QString> tokenTask = accessToken();
    const QString token = co_await std::move(tokenTask);
    bj::object body = chargeRuleBody(request);
    const QString id = billingTrimmedId(request.ruleId);
    AdminApiService &api = AdminApiService::instance();
    if (!id.isEmpty()) {
        QCoro::Task<bj::object> update = api.updateOrderChargeRule(token, std::move(body), id);
        bj::object saved = co_await std::move(update);
        co_return saved;
    }
    QCoro::Task<bj::object> create = api.createOrderChargeRule(token, std::move(body));
    bj::object saved = co_await std::move(create);
    co_return saved;
}

// The rule's kind is not looked at: the id goes to the endpoint method for order charge rules,
// which saveChargeRule also uses for fees and deductions.
QCoro::Task<void> BillingSettingsService::deleteTaxRule(QString ruleId)
{
    QCoro::Task<QString> tokenTask = accessToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<void> remove = AdminApiService::instance().deleteOrderChargeRule(token, ruleId.trimmed());
    co_await std::move(remove);
}
