#pragma once

#include "app_export.h"

#include <QWidget>

// The header control that shows the selected branch and lets the user pick another. It is
// sized to exactly `width` logical pixels followed by `trailingGap`. Until the branch
// services exist it shows nothing, as it does whenever no branch is selected.
class APP_EXPORT GlobalBranchHeaderSwitcher : public QWidget
{
    Q_OBJECT
public:
    GlobalBranchHeaderSwitcher(bool compact, int width, int trailingGap, QWidget *parent = nullptr);

    bool isCompact() const { return m_compact; }
    int switcherWidth() const { return m_width; }
    int trailingGap() const { return m_trailingGap; }

private:
    bool m_compact;
    int m_width;
    int m_trailingGap;
};
