/*
 * Builds the short English lines of an offer's preview from the editor's current values, with a
 * placeholder wherever a value is empty. The functions keep no state and validate nothing, so a
 * percentage of 150 is still shown as typed. schedule() formats both of its ends through
 * dateText(), which converts to the machine's local time.
 */
#include "screen_models/promotional_offers/offer_preview_texts.h"

#include <QLocale>

namespace OfferPreviewTexts {

QString dateText(const std::optional<QDateTime> &value)
{
    if (!value || !value->isValid())
        return QStringLiteral("Not set");
    // The fixed US English locale keeps the AM/PM marker the same whatever language the machine
    // uses.
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(value->toLocalTime(), QStringLiteral("dd/MM/yyyy  h:mm AP"));
}

QString schedule(const std::optional<QDateTime> &startsAt, const std::optional<QDateTime> &endsAt)
{
    if (!startsAt && !endsAt)
        return QStringLiteral("No schedule limit");
    if (!startsAt)
        return QStringLiteral("Ends ") + dateText(endsAt);
    if (!endsAt)
        return QStringLiteral("Starts ") + dateText(startsAt);
    return dateText(startsAt) + QStringLiteral(" – ") + dateText(endsAt);
}

QString benefit(const QString &benefitType, const QString &benefitValueText)
{
    if (benefitType == u"FREE_DELIVERY")
        return QStringLiteral("Free delivery");
    // " 15 " with PERCENT gives "15% OFF"; a type other than the two tested is taken as a rupee
    // amount, so "250" gives "PKR 250 OFF".
    const QString value = benefitValueText.trimmed();
    if (value.isEmpty())
        return QStringLiteral("Set discount value");
    if (benefitType == u"PERCENT")
        return value + QStringLiteral("% OFF");
    return QStringLiteral("PKR ") + value + QStringLiteral(" OFF");
}

QString branches(const QString &scopeType, const QList<QString> &selectedIds, const QList<Branch> &shown)
{
    if (scopeType == u"BRAND")
        return QStringLiteral("All branches in this brand");
    if (scopeType != u"BRANCHES")
        return QStringLiteral("All tenant branches");
    if (selectedIds.isEmpty())
        return QStringLiteral("Choose branches");
    // One ticked branch is shown by name; if it is not among the shown ones, the count below is
    // used.
    if (selectedIds.size() == 1) {
        for (const Branch &branch : shown) {
            if (branch.id() == selectedIds.first())
                return branch.name();
        }
    }
    return QString::number(selectedIds.size()) + QStringLiteral(" branches selected");
}

QString name(const QString &nameText)
{
    const QString trimmed = nameText.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Your offer name") : trimmed;
}

QString code(const QString &promoCodeText, bool autoApply)
{
    // A typed code wins over auto apply, and is upper-cased just as the save body sends it.
    const QString trimmed = promoCodeText.trimmed();
    if (!trimmed.isEmpty())
        return trimmed.toUpper();
    return autoApply ? QStringLiteral("Automatic discount") : QStringLiteral("Add a promo code or enable auto apply");
}

QString usage(const QString &usageLimitText)
{
    const QString trimmed = usageLimitText.trimmed();
    return (trimmed.isEmpty() ? QStringLiteral("—") : trimmed) + QStringLiteral(" per customer");
}

} // namespace OfferPreviewTexts
