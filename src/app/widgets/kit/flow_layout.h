#pragma once

// Kit: the flow grid, chips and tiles wrapping onto further runs (was widgets/flow_layout.h).

#include "app_export.h"
#include "widgets/kit/kit_item_layout.h"

// Items left to right, wrapping onto the next run when the width runs out. By default runs
// start at the left and items sit at the top of their run; a run can instead be centred or end
// at the right, and its items be centred vertically.
class APP_EXPORT FlowLayout : public KitItemLayout
{
public:
    FlowLayout(int hSpacing, int vSpacing, QWidget *parent = nullptr);

    // Qt::AlignLeft (default), Qt::AlignHCenter or Qt::AlignRight for each run.
    void setRunAlignment(Qt::Alignment alignment);
    Qt::Alignment runAlignment() const { return m_runAlignment; }
    void setCentresRuns(bool centred);

    Qt::Orientations expandingDirections() const override { return {}; }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override { return largestMinimumSize(); }

private:
    int arrange(const QRect &rect, bool apply) const override;

    int m_hSpacing;
    int m_vSpacing;
    Qt::Alignment m_runAlignment = Qt::AlignLeft;
    bool m_centred = false;
};
