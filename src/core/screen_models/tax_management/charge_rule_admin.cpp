/*
 * Reads charge rules from loosely shaped API JSON into ChargeRuleAdmin and produces the texts and
 * the order in which they are shown. The value readers accept a missing member as a null pointer,
 * so the result of if_contains() goes straight into them and bad input becomes false, 0 or an
 * empty text instead of an exception. ChargeRuleAdmin::fromApi() combines them with the collectors
 * for branch ids and per-method amounts. The label functions work on the finished rule and get its
 * amounts through effectivePaymentValues(), which covers rules with and without per-method
 * entries.
 */
#include "screen_models/tax_management/charge_rule_admin.h"

#include "models/brand_branch_scope.h"
#include "screen_models/tax_management/tax_management_text.h"

#include <algorithm>
#include <cmath>

namespace {

QString chargeScalarText(const bj::value &value)
{
    // A string gives its bare characters; its JSON form would carry quotes and break the
    // comparisons and ids built from this text.
    if (value.is_string())
        return qstr(value.get_string());
    return jsonTextForm(value);
}

// Adds one method's amount. The code is matched in upper case, "ALL" spreads the amount over every
// charge method, and a missing or unknown code adds nothing.
void chargeAddMethodValue(OrderedMap<QString, double> &values, const bj::value *method, const bj::value *value)
{
    const QString code = tax_management::stringValue(method).toUpper();
    const double amount = tax_management::doubleValue(value);
    if (code == u"ALL") {
        for (const QString &each : tax_management::chargeMethods)
            values.insert(each, amount);
    } else if (tax_management::chargeMethods.contains(code)) {
        values.insert(code, amount);
    }
}

// Accepts a branch as a plain id or as an object holding one, so 7, "7" and {"id": 7} name the
// same branch. Null, blank and array values are ignored.
void chargeAddBranch(OrderedSet<QString> &ids, const bj::value *value)
{
    if (!value || value->is_null())
        return;
    if (value->is_object()) {
        const bj::object &object = value->get_object();
        const bj::value *id = object.if_contains("id");
        // The presence of "id" decides, not its content; "branchId" is tried when "id" is absent.
        // If neither is there, the recursive call gets a null pointer and returns at once.
        chargeAddBranch(ids, id ? id : object.if_contains("branchId"));
        return;
    }
    if (value->is_array())
        return;
    const QString text = chargeScalarText(*value).trimmed();
    if (!text.isEmpty())
        ids.insert(text);
}

} // namespace

namespace tax_management {

bool boolValue(const bj::value *value)
{
    if (!value)
        return false;
    if (value->is_bool())
        return value->get_bool();
    if (value->is_object() || value->is_array())
        return false;
    // Texts count as true in any letter case and with spaces around them, such as " Yes ";
    // whatever is not listed here is false.
    const QString text = chargeScalarText(*value).trimmed().toLower();
    return text == u"true" || text == u"1" || text == u"yes";
}

double doubleValue(const bj::value *value)
{
    if (!value)
        return 0;
    if (value->is_number()) {
        const double number = value->to_number<double>();
        // Amounts are added to bills and labels, so infinity and NaN must not get past this
        // function.
        return std::isfinite(number) ? number : 0;
    }
    if (!value->is_string())
        return 0;
    bool ok = false;
    const double parsed = qstr(value->get_string()).trimmed().toDouble(&ok);
    return ok && std::isfinite(parsed) ? parsed : 0;
}

QString stringValue(const bj::value *value)
{
    // Objects and arrays have no sensible one-line text, so they read as empty, just like a
    // missing member.
    if (!value || value->is_null() || value->is_object() || value->is_array())
        return {};
    return chargeScalarText(*value).trimmed();
}

// Takes the amounts in either of two shapes: an array of objects with "paymentMethod" and "value",
// or one object keyed by method, such as {"CASH": 5, "CARD": 2}.
OrderedMap<QString, double> paymentMethodValuesFromApi(const bj::object &rule)
{
    OrderedMap<QString, double> values;
    if (const bj::value *given = rule.if_contains("paymentMethodValues")) {
        if (given->is_array()) {
            for (const bj::value &entry : given->get_array()) {
                if (entry.is_object())
                    chargeAddMethodValue(values, entry.get_object().if_contains("paymentMethod"),
                                         entry.get_object().if_contains("value"));
            }
        } else if (given->is_object()) {
            for (const auto &member : given->get_object()) {
                // The key is wrapped as a JSON value because the helper takes pointers to values;
                // it lives until the end of this pass, longer than the call needs it.
                const bj::value key = jval(qstr(member.key()));
                chargeAddMethodValue(values, &key, &member.value());
            }
        }
    }
    // Tests the result, not the member's presence: a list that held no known method also falls
    // back to the rule's single method and value.
    if (values.isEmpty())
        chargeAddMethodValue(values, rule.if_contains("paymentMethod"), rule.if_contains("value"));
    return values;
}

OrderedSet<QString> branchIdsFromApi(const bj::object &rule)
{
    OrderedSet<QString> ids;
    // The keys are tried in this order and the first one present wins, even if its list is empty;
    // lists under different keys are not merged.
    for (std::string_view key : {"branchIds", "branches", "branchIdList", "branch_ids"}) {
        const bj::value *value = rule.if_contains(key);
        if (!value)
            continue;
        if (value->is_array()) {
            for (const bj::value &element : value->get_array())
                chargeAddBranch(ids, &element);
        } else {
            chargeAddBranch(ids, value);
        }
        break;
    }
    // Added last, so ids from the list keep their place in front. With branchIds 3 and 4 and
    // branchId 4, the result is 3, 4, and fromApi() takes 3 as the rule's main branch.
    chargeAddBranch(ids, rule.if_contains("branchId"));
    return ids;
}

QString kindLabel(const QString &kind)
{
    const QString key = kind.trimmed().toUpper();
    if (key == u"FEE")
        return QStringLiteral("Fee");
    if (key == u"DEDUCTION")
        return QStringLiteral("Deduction");
    // Unknown kinds read as tax, in line with the TAX default in fromApi(); kindSubtitle() and
    // nameHint() end the same way.
    return QStringLiteral("Tax");
}

QString kindSubtitle(const QString &kind)
{
    const QString key = kind.trimmed().toUpper();
    if (key == u"FEE")
        return QStringLiteral("Extra service charge");
    if (key == u"DEDUCTION")
        return QStringLiteral("Reduce the bill");
    return QStringLiteral("Government tax");
}

QString nameHint(const QString &kind)
{
    const QString key = kind.trimmed().toUpper();
    if (key == u"FEE")
        return QStringLiteral("Packaging Fee");
    if (key == u"DEDUCTION")
        return QStringLiteral("Discount");
    return QStringLiteral("GST");
}

QString valueTypeLabel(const QString &type)
{
    return type.trimmed().toUpper() == u"FIXED_PRICE" ? QStringLiteral("Fixed amount") : QStringLiteral("Percentage");
}

QString valueTypeSubtitle(const QString &type)
{
    return type.trimmed().toUpper() == u"FIXED_PRICE" ? QStringLiteral("Flat PKR amount")
                                                      : QStringLiteral("Percent of order subtotal");
}

QString methodLabel(const QString &code)
{
    const QString key = code.trimmed().toUpper();
    if (key == u"ALL")
        return QStringLiteral("All methods");
    if (key == u"ONLINE")
        return QStringLiteral("Online");
    if (key == u"CARD")
        return QStringLiteral("Card");
    // Doubles as the answer for unknown codes, matching the CASH default in fromApi().
    return QStringLiteral("Cash");
}

QString formatChargeAmount(double value, const QString &type)
{
    // Only PERCENTAGE gets the percent sign; any other type is written as an amount in PKR.
    if (type.trimmed().toUpper() == u"PERCENTAGE")
        return formatNumber(value) + u'%';
    return QStringLiteral("PKR ") + formatNumber(value);
}

OrderedMap<QString, double> effectivePaymentValues(const ChargeRuleAdmin &rule)
{
    // Per-method entries take precedence. Without them the single value is applied to its method,
    // or to every charge method for "ALL", so callers need not tell the two forms apart.
    if (!rule.paymentMethodValues.isEmpty())
        return rule.paymentMethodValues;
    OrderedMap<QString, double> values;
    if (rule.paymentMethod == u"ALL") {
        for (const QString &code : chargeMethods)
            values.insert(code, rule.value);
    } else {
        values.insert(rule.paymentMethod, rule.value);
    }
    return values;
}

QString valueLabel(const ChargeRuleAdmin &rule)
{
    const OrderedMap<QString, double> values = effectivePaymentValues(rule);
    if (values.isEmpty())
        return rule.deductionType == u"PERCENTAGE" ? QStringLiteral("0%") : QStringLiteral("PKR 0");
    QStringList formatted;
    for (const QString &code : values.keys())
        formatted.append(formatChargeAmount(values.value(code), rule.deductionType));
    // Compares the formatted texts, so amounts that look the same on screen collapse into one: 5
    // for each of three methods shows a single value.
    if (formatted.size() == 1 || std::all_of(formatted.cbegin(), formatted.cend(), [&formatted](const QString &text) { return text == formatted.first(); }))
        return formatted.first();
    if (formatted.size() == 2) {
        QStringList parts;
        // formatted was filled in the order of the keys, so the same index gives a method and its
        // amount, as in "Cash 5%, Card 2%". Three or more differing amounts are shown as a count.
        for (qsizetype i = 0; i < 2; ++i)
            parts.append(methodLabel(values.keys().at(i)) + u' ' + formatted.at(i));
        return parts.join(QStringLiteral(", "));
    }
    return QString::number(formatted.size()) + QStringLiteral(" values");
}

QString paymentMethodsLabel(const ChargeRuleAdmin &rule)
{
    const QList<QString> keys = effectivePaymentValues(rule).keys();
    if (keys.isEmpty())
        return methodLabel(rule.paymentMethod);
    // Checked before the size, so a rule that covers the full set is not shown as a number of
    // methods.
    if (std::all_of(chargeMethods.cbegin(), chargeMethods.cend(), [&keys](const QString &code) { return keys.contains(code); }))
        return QStringLiteral("All methods");
    if (keys.size() == 1)
        return methodLabel(keys.first());
    return QString::number(keys.size()) + QStringLiteral(" methods");
}

QString branchName(const ChargeRuleAdmin &rule, const QList<Branch> &visible)
{
    if (rule.applyToAllBranches)
        return QStringLiteral("All branches");
    const QStringList visibleIds = BrandBranchScope::branchIds(visible);
    // Only the visible branches matter: with 1 and 2 visible, a rule for 1, 2 and 9 shows as all
    // branches. The empty check is needed because std::all_of is true for an empty range.
    if (!visibleIds.isEmpty() && !rule.branchIds.isEmpty()
        && std::all_of(visibleIds.cbegin(), visibleIds.cend(), [&rule](const QString &id) { return rule.branchIds.contains(id); }))
        return QStringLiteral("All branches");
    // Counts all ids of the rule, including those of branches that are not visible.
    if (rule.branchIds.size() >= 2)
        return QString::number(rule.branchIds.size()) + QStringLiteral(" branches");
    const auto nameOf = [&visible](const QString &id) -> std::optional<QString> {
        for (const Branch &branch : visible) {
            if (branch.id().trimmed() == id)
                return branch.name();
        }
        return std::nullopt;
    };
    if (rule.branchIds.size() == 1) {
        if (const std::optional<QString> name = nameOf(rule.branchIds.values().first()))
            return *name;
    }
    // Reached when the rule has no branch ids or its one id is not visible; a branchId without a
    // visible match ends in the general text below.
    if (const std::optional<QString> name = nameOf(rule.branchId.trimmed()))
        return *name;
    return QStringLiteral("Selected branch");
}

// Active rules come first, then kinds by their code (DEDUCTION, FEE, TAX), then names regardless
// of letter case. The sort is stable, so rules equal in all three keep the order they came in.
void sortRules(QList<ChargeRuleAdmin> &rules)
{
    std::stable_sort(rules.begin(), rules.end(), [](const ChargeRuleAdmin &a, const ChargeRuleAdmin &b) {
        if (a.isActive != b.isActive)
            return a.isActive;
        const int kind = QString::compare(a.chargeKind, b.chargeKind);
        if (kind != 0)
            return kind < 0;
        return QString::compare(a.name.toLower(), b.name.toLower()) < 0;
    });
}

} // namespace tax_management

ChargeRuleAdmin ChargeRuleAdmin::fromApi(const bj::object &rule)
{
    using namespace tax_management;
    ChargeRuleAdmin out;
    // The branch ids and per-method amounts are read first because paymentMethod, value and
    // branchId below are derived from them.
    out.branchIds = branchIdsFromApi(rule);
    out.paymentMethodValues = paymentMethodValuesFromApi(rule);
    out.id = stringValue(rule.if_contains("id"));
    out.name = stringValue(rule.if_contains("name"));
    out.chargeKind = normalizeToken(rule.if_contains("chargeKind"), chargeKinds, QStringLiteral("TAX"));
    out.deductionType = normalizeToken(rule.if_contains("deductionType"), valueTypes, QStringLiteral("PERCENTAGE"));
    const QStringList methods{QStringLiteral("ALL"), QStringLiteral("CASH"), QStringLiteral("ONLINE"), QStringLiteral("CARD")};
    if (!out.paymentMethodValues.isEmpty()) {
        // The single method and value mirror the first entry. A rule sent as "ALL" with 5 has
        // already been spread over the charge methods, so paymentMethod becomes the first of these
        // and not "ALL"; the full picture stays in paymentMethodValues.
        out.paymentMethod = normalizeToken(out.paymentMethodValues.keys().first(), methods, QStringLiteral("CASH"));
        out.value = out.paymentMethodValues.value(out.paymentMethodValues.keys().first());
    } else {
        out.paymentMethod = normalizeToken(rule.if_contains("paymentMethod"), methods, QStringLiteral("CASH"));
        out.value = doubleValue(rule.if_contains("value"));
    }
    const bj::value *active = rule.if_contains("isActive");
    // "isActive" wins whenever it is present, even when false; "active" is read only in its
    // absence. With neither, the rule is inactive.
    out.isActive = boolValue(active ? active : rule.if_contains("active"));
    out.applyToAllBranches = boolValue(rule.if_contains("applyToAllBranches"));
    out.branchId = out.branchIds.isEmpty() ? stringValue(rule.if_contains("branchId")) : out.branchIds.values().first();
    return out;
}
