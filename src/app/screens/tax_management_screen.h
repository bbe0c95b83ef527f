#pragma once

#include "app_export.h"
#include "screen_models/tax_management/tax_management_model.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <optional>

class AppHeaderBar;
class QScrollArea;

// "Taxes & Charges": the charge rules of one branch as tiles, with the toolbar that counts them
// and opens the editor for a new rule; a tile opens the editor for its rule.
class APP_EXPORT TaxManagementScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    // Content narrower than this is laid out compact.
    static constexpr int compactBelow = 480;

    explicit TaxManagementScreen(std::optional<QString> branchId = std::nullopt, QWidget *parent = nullptr);
    ~TaxManagementScreen() override;

    TaxManagementModel *model() const { return m_model; }
    // The shown branch's name, "Loading...", "No Branch" or, while no branch is listed because
    // the list failed to load, "Branches unavailable".
    QString branchLine() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    QWidget *buildToolbar(bool compact);
    QWidget *buildRuleTile(const ChargeRuleAdmin &rule, bool compact);
    QWidget *buildErrorCard();
    QWidget *buildEmptyCard();
    QString errorText() const;

    TaxManagementModel *m_model;
    AppHeaderBar *m_bar;
    QScrollArea *m_scroll;
    QWidget *m_content = nullptr;
    bool m_compact = false;
    bool m_rebuildQueued = false;
};
