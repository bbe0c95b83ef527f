#include "screens/branch_select_screen.h"

BranchSelectScreen::BranchSelectScreen(std::optional<QString> selectedBranchId, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("Select Branch"), parent)
    , m_selectedBranchId(std::move(selectedBranchId))
{
    setObjectName(QStringLiteral("branch-select-screen"));
}
