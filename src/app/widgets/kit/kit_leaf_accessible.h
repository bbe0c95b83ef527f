#pragma once

// Kit: the accessible face of a widget that stands as one element, its inner widgets hidden
// from assistive technology. Replaces the four "no children" overrides that the loading areas
// and the engagement toggle each wrote out.

#include <QAccessibleWidget>

class KitLeafAccessible : public QAccessibleWidget
{
public:
    KitLeafAccessible(QWidget *widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role)
    {
    }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
};
