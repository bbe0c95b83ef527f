/*
 * Turns a bill's JSON object into display rows. One list of entries is chosen and read in order;
 * each entry's amount, label and direction are worked out, and BillRowList merges those that
 * match. The bill's own totals for tax, fees and deductions are considered only afterwards,
 * because each is added just when the rows so far show no counterpart, which keeps an amount from
 * appearing twice. Reading is lenient: an amount that cannot be understood counts as zero, and
 * zero amounts give no row.
 */
#include "utils/bill_summary_rows.h"

#include "utils/helper/checked_count.h"
#include "utils/helper/number_helper.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

// Integers as they are, other numbers rounded half away from zero, text only as a whole number.
qint64 billToInt(const bj::value *value)
{
    if (!value || value->is_null())
        return 0;
    if (value->is_int64())
        return value->get_int64();
    // An unsigned value above the signed range counts as 0 instead of wrapping to a negative
    // amount.
    if (value->is_uint64())
        return value->get_uint64() > quint64(std::numeric_limits<qint64>::max()) ? 0 : qint64(value->get_uint64());
    if (value->is_double())
        return jsonread::roundHalfAwayFromZero(value->get_double()).value_or(0);
    if (!value->is_string())
        return 0;
    return NumberHelper::parseInteger(qstr(value->get_string())).value_or(0);
}

// Key order is priority. Missing and null are skipped alike, but a present zero ends the search:
// {"tax": 0, "taxTotal": 50} yields the 0.
const bj::value *billFirstNotNull(const bj::object &map, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        const bj::value *value = map.if_contains(key);
        if (value && !value->is_null())
            return value;
    }
    return nullptr;
}

// A major amount of zero falls through to the minor keys, which hold hundredths: "amountMinor"
// 1250 is 12.5 and gives 13, -1250 gives -13, and 40 rounds to 0, so the caller skips that entry.
qint64 billEntryAmount(const bj::object &entry)
{
    const qint64 major = billToInt(billFirstNotNull(
        entry, {"amount", "chargeAmount", "taxAmount", "calculatedAmount", "appliedAmount", "totalAmount"}));
    if (major != 0)
        return major;
    const qint64 minor = billToInt(billFirstNotNull(entry, {"amountMinor", "chargeAmountMinor", "taxAmountMinor", "calculatedAmountMinor", "appliedAmountMinor", "totalAmountMinor", "valueMinor"}));
    if (minor == 0)
        return 0;
    return jsonread::roundHalfAwayFromZero(double(minor) / 100.0).value_or(0);
}

QString billFirstNonEmpty(const bj::object &map, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        const QString text = jsonread::text(map.if_contains(key)).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

// "SERVICE_CHARGE" becomes "Service Charge"; a kind made only of separators gives "Charge".
QString billPrettyEnumLabel(const QString &kind)
{
    static const QRegularExpression separators(QStringLiteral("[_\\s]+"));
    QStringList words;
    for (const QString &part : kind.split(separators, Qt::SkipEmptyParts)) {
        const QString lower = part.trimmed().toLower();
        if (!lower.isEmpty())
            words << lower.left(1).toUpper() + lower.mid(1);
    }
    return words.isEmpty() ? QStringLiteral("Charge") : words.join(QLatin1Char(' '));
}

// The entry's own name wins. Without one the kind is prettified, and an empty kind or "TAX" gives
// "Tax".
QString billChargeLabel(const bj::object &entry, const QString &kind)
{
    const QString name = billFirstNonEmpty(entry, {"name", "chargeName", "label", "title"});
    if (!name.isEmpty())
        return name;
    const QString upper = kind.trimmed().toUpper();
    if (!upper.isEmpty() && upper != u"TAX")
        return billPrettyEnumLabel(upper);
    return QStringLiteral("Tax");
}

class BillRowList
{
public:
    void add(const QString &label, qint64 amount, bool isDeduction, const QString &kind)
    {
        if (amount == 0)
            return;
        BillSummaryRow row;
        row.label = label.trimmed().isEmpty() ? QStringLiteral("Charge") : label.trimmed();
        row.kind = kind.trimmed().isEmpty() ? QStringLiteral("CHARGE") : kind.trimmed();
        row.isDeduction = isDeduction;
        // The smallest amount has no 64-bit magnitude: it shows as the largest one, as a sum of
        // rows past the range does.
        const qint64 magnitude = amount == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max()
            : amount < 0                                                      ? -amount
                                                                              : amount;
        // Direction is part of the key, so "+|tax|vat" and "-|tax|vat" stay two rows and a
        // deduction is never summed into a charge.
        const QString key = (isDeduction ? QStringLiteral("-") : QStringLiteral("+")) + QLatin1Char('|')
            + row.kind.toLower() + QLatin1Char('|') + row.label.toLower();
        const int at = int(m_keys.indexOf(key));
        if (at >= 0) {
            // The merged row keeps the earlier position but takes the later spelling: "VAT" 5
            // followed by "Vat" 7 leaves one row "Vat" 12. The sum is clamped, not wrapped.
            row.amount = checked::addClamped(m_rows[at].amount, magnitude);
            m_rows[at] = row;
        } else {
            row.amount = magnitude;
            m_rows.append(row);
            m_keys.append(key);
        }
    }

    // Compares the whole kind, so "SERVICE_FEE" does not count as "FEE". Only the row's side is
    // upper-cased; the argument must already be in upper case.
    bool hasKind(QStringView kind) const
    {
        return std::any_of(m_rows.begin(), m_rows.end(),
                           [&](const BillSummaryRow &r) { return r.kind.toUpper() == kind; });
    }
    bool hasDeduction() const
    {
        return std::any_of(m_rows.begin(), m_rows.end(), [](const BillSummaryRow &r) { return r.isDeduction; });
    }

    QList<BillSummaryRow> rows() const { return m_rows; }

private:
    QList<BillSummaryRow> m_rows;
    // Parallel to m_rows: the key at an index belongs to the row at that index, so both lists must
    // grow together.
    QStringList m_keys;
};

// Only a JSON false switches an entry off; a missing key, null, 0 or the text "false" leaves it
// active.
bool billInactive(const bj::object &entry)
{
    for (std::string_view key : {"active", "isActive"}) {
        const bj::value *v = entry.if_contains(key);
        if (v && v->is_bool() && !v->get_bool())
            return true;
    }
    return false;
}

} // namespace

QList<BillSummaryRow> parseBillSummaryRows(const bj::object &bill)
{
    BillRowList rows;
    // The lists are alternatives and are not combined: the first non-null one is used, even when
    // it is empty.
    const bj::value *source = billFirstNotNull(bill, {"adjustments", "charges", "taxes", "orderCharges"});
    if (source && source->is_array()) {
        for (const bj::value &element : source->get_array()) {
            const bj::object *entry = element.if_object();
            if (!entry || billInactive(*entry))
                continue;
            const qint64 amount = billEntryAmount(*entry);
            if (amount == 0)
                continue;
            const QString kind = billFirstNonEmpty(*entry, {"chargeKind", "kind", "type"}).toUpper();
            // A negative amount is a deduction whatever its kind. A positive one becomes a
            // deduction through its kind: "PROMO_CODE" with 50 gives a deduction row of 50, and so
            // does -50 with kind "FEE", since add() stores the magnitude.
            const bool deduction = amount < 0 || kind.contains(QStringLiteral("DEDUCTION"))
                || kind.contains(QStringLiteral("DISCOUNT")) || kind.contains(QStringLiteral("PROMO"));
            rows.add(billChargeLabel(*entry, kind), amount, deduction, kind.isEmpty() ? QStringLiteral("CHARGE") : kind);
        }
    }
    if (!rows.hasKind(u"TAX")) {
        const qint64 tax = billToInt(billFirstNotNull(bill, {"tax", "taxTotal"}));
        // Totals that are zero or negative add no row, unlike negative list entries, which become
        // deductions.
        if (tax > 0)
            rows.add(QStringLiteral("Tax"), tax, false, QStringLiteral("TAX"));
    }
    if (!rows.hasKind(u"FEE")) {
        const qint64 fees = billToInt(billFirstNotNull(bill, {"fees", "fee"}));
        if (fees > 0)
            rows.add(QStringLiteral("Fees"), fees, false, QStringLiteral("FEE"));
    }
    // Looks at direction instead of kind, so a single discount row from the list is enough to
    // leave out the bill's own deduction total.
    if (!rows.hasDeduction()) {
        const qint64 deductions = billToInt(billFirstNotNull(bill, {"deductions", "deduction"}));
        if (deductions > 0)
            rows.add(QStringLiteral("Deductions"), deductions, true, QStringLiteral("DEDUCTION"));
    }
    return rows.rows();
}
