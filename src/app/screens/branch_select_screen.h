#pragma once

#include "app_export.h"
#include "screen_models/branch_select/branch_select_model.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

// The full-page branch picker ("/select-branch"): every branch the user may reach, grouped by
// brand, and the brands without branches. Picking a branch closes the page with that Branch
// as the route's result; picking a brand without branches selects that brand alone and closes
// the page without a result.
class APP_EXPORT BranchSelectScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    explicit BranchSelectScreen(std::optional<QString> initialBranchId = std::nullopt, QWidget *parent = nullptr);

    const std::optional<QString> &initialBranchId() const { return m_initialBranchId; }
    BranchSelectModel *model() const { return m_model; }

    // The letter of a brand tile ("R" for an empty name) and of a fallback tile ("B").
    static QString brandInitial(const QString &brandName);
    static QString fallbackInitial(const QString &label);

    // Closes the page with `branch` as its result (ignored while a brand choice is saved).
    void pickBranch(const Branch &branch);

private:
    void rebuildList();
    void closeWith(const QVariant &result);
    QWidget *branchCard(const BranchSelectItem &item, bool brandIdentity);
    QWidget *branchlessCard(const BranchSelectItem &item);

    std::optional<QString> m_initialBranchId;
    BranchSelectModel *m_model;
    QPointer<QWidget> m_listHost;
};
