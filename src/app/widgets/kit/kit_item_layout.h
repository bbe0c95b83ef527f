#pragma once

// Kit: the list-of-items plumbing under a hand-made layout. Replaces the add/take/count/delete
// block, the zero margins and the "measure by laying out at height 0" heightForWidth that each
// custom QLayout (the flow grid, the marketing split and grid) wrote out again.

#include "app_export.h"

#include <QLayout>
#include <QList>

// Holds the items in insertion order and deletes them with itself. A subclass places them in
// `arrange`, which both lays them out (`apply`) and measures: it returns the height used.
class APP_EXPORT KitItemLayout : public QLayout
{
public:
    explicit KitItemLayout(QWidget *parent = nullptr);
    ~KitItemLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override;

protected:
    virtual int arrange(const QRect &rect, bool apply) const = 0;
    // The smallest size that holds every item's size hint / minimum size.
    QSize largestSizeHint() const;
    QSize largestMinimumSize() const;

    QList<QLayoutItem *> m_items;
};
