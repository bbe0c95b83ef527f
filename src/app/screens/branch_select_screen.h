#pragma once

#include "app_export.h"
#include "widgets/placeholder_screen.h"

#include <optional>

// Not part of this build yet: shows the page frame with a notice. Keeps the branch it was
// asked to show as selected.
class APP_EXPORT BranchSelectScreen : public PlaceholderScreen
{
    Q_OBJECT
public:
    explicit BranchSelectScreen(std::optional<QString> selectedBranchId = std::nullopt, QWidget *parent = nullptr);

    std::optional<QString> selectedBranchId() const { return m_selectedBranchId; }

private:
    std::optional<QString> m_selectedBranchId;
};
