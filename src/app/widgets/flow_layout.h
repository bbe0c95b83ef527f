#pragma once

#include "app_export.h"

#include <QLayout>
#include <QList>

// Items left to right, wrapping onto the next run when the width runs out. By default runs
// start at the left and items sit at the top of their run; a run can instead be centred or end
// at the right, and its items be centred vertically.
class APP_EXPORT FlowLayout : public QLayout
{
public:
    FlowLayout(int hSpacing, int vSpacing, QWidget *parent = nullptr);
    ~FlowLayout() override;

    // Qt::AlignLeft (default), Qt::AlignHCenter or Qt::AlignRight for each run.
    void setRunAlignment(Qt::Alignment alignment);
    Qt::Alignment runAlignment() const { return m_runAlignment; }
    void setCentresRuns(bool centred);

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override;
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;

private:
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_hSpacing;
    int m_vSpacing;
    Qt::Alignment m_runAlignment = Qt::AlignLeft;
    bool m_centred = false;
};
