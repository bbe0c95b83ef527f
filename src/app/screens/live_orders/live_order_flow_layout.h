/*
 * Declares a wrapping layout whose height depends on the width it is given, so a parent has to ask
 * heightForWidth for the real height.
 */
#pragma once

#include "app_export.h"

#include <QLayout>
#include <QList>

// Items left to right, wrapping onto the next line when the width runs out.
class APP_EXPORT LiveOrderFlowLayout : public QLayout
{
public:
    LiveOrderFlowLayout(int hSpacing, int vSpacing, QWidget *parent = nullptr);
    ~LiveOrderFlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    // QList::value gives null for an index out of range, which QLayout callers rely on to end
    // their iteration.
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override;
    // Covers the largest single item, not a whole row.
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;

private:
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_hSpacing;
    int m_vSpacing;
};
