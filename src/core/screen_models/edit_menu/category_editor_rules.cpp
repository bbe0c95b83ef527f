/*
 * Decides, from plain values alone, whether a category may be saved, featured or deleted, and
 * words the messages shown for it.
 */
#include "screen_models/edit_menu/category_editor_rules.h"

#include <QRegularExpression>

namespace categoryeditor {

std::optional<QString> validate(const QString &name, const QString &discountText)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("Category name is required.");
    // The pattern refuses a form such as "+5" that toLongLong() would take. Digits too long for
    // qint64 pass it but clear ok, so they get the same range message.
    static const QRegularExpression decimal(QStringLiteral("^-?[0-9]+\\z"));
    const QString discount = discountText.trimmed();
    bool ok = decimal.match(discount).hasMatch();
    const qint64 value = ok ? discount.toLongLong(&ok) : 0;
    if (!ok || value < 0 || value > 100)
        return QStringLiteral("Discount must be between 0 and 100.");
    return std::nullopt;
}

qint64 discountOf(const QString &discountText)
{
    // Text that does not parse counts as 0, and "150" becomes 100.
    return std::clamp<qint64>(discountText.trimmed().toLongLong(), 0, 100);
}

QString replaceDiscountsMessage(int itemCount)
{
    return QStringLiteral("This applies the full discount, dates and repeat windows to %1 current branch items, "
                          "replacing their existing discount overrides. Future items are not included.")
        .arg(itemCount);
}

FeatureToggle featureToggle(bool featured, bool featuredCategoriesEnabled, int itemCount)
{
    // Tested first, so a featured category can be turned off even when it is empty or the feature
    // mode is off.
    if (featured)
        return FeatureToggle::turnOff;
    if (!featuredCategoriesEnabled)
        return FeatureToggle::explainFeatureMode;
    if (itemCount < 1)
        return FeatureToggle::explainEmptyCategory;
    return FeatureToggle::turnOn;
}

bool deleteConfirmed(const QString &typed, const QString &categoryName)
{
    // Case and outer blanks do not matter: " pizza " confirms "Pizza".
    return typed.trimmed().toLower() == categoryName.trimmed().toLower();
}

QString deleteMessage(const QString &categoryName, int itemCount)
{
    // Both values go in with one arg() call, so a "%2" inside the name stays as typed.
    return QStringLiteral("Deleting \"%1\" will affect %2 item(s). This cannot be undone.")
        .arg(categoryName.trimmed(), QString::number(itemCount));
}

QString emptyCategoryMessage(const QString &categoryName)
{
    const QString name = categoryName.trimmed();
    const QString subject = name.isEmpty() ? QStringLiteral("this category") : QStringLiteral("\"") + name + QStringLiteral("\"");
    return QStringLiteral("Add at least one item to ") + subject + QStringLiteral(" before featuring it on the customer home.");
}

} // namespace categoryeditor
