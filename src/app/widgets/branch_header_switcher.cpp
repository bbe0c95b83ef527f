#include "widgets/branch_header_switcher.h"

GlobalBranchHeaderSwitcher::GlobalBranchHeaderSwitcher(bool compact, int width, int trailingGap, QWidget *parent)
    : QWidget(parent)
    , m_compact(compact)
    , m_width(width)
    , m_trailingGap(trailingGap)
{
    setObjectName(QStringLiteral("global-branch-header-switcher"));
    setFixedWidth(width + trailingGap);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}
