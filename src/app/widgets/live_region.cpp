#include "widgets/live_region.h"

#include <QAccessible>
#include <QWidget>

void announceLiveRegion(QWidget *region, const QString &text)
{
    if (!region)
        return;
    if (region->accessibleName() != text)
        region->setAccessibleName(text);
    if (!region->isVisible())
        return;
    QAccessibleEvent named(region, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent alert(region, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}
