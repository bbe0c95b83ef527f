#pragma once

#include "app_export.h"
#include "screen_models/brand_management/brand_accounts_model.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <memory>

class QListView;
class QPushButton;
class QVBoxLayout;

// The owner's page for the staff accounts of one brand: quota use, the active and inactive
// accounts (a list view with a painted delegate, so thousands of rows stay cheap), and
// creating, editing and deleting accounts and removing their direct assignments.
class APP_EXPORT BrandAccountsScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    explicit BrandAccountsScreen(RestaurantBrand brand, QWidget *parent = nullptr,
                                 std::unique_ptr<BrandAccountsUi> ui = nullptr);
    ~BrandAccountsScreen() override;

    BrandAccountsModel *model() const { return m_model; }
    QListView *listView() const { return m_list; }

private:
    void render();
    // The chips and the empty state after a filter switch, without rebuilding the header.
    void renderFilter();
    void openMenu(int row, const QPoint &globalPos);

    std::unique_ptr<BrandAccountsUi> m_ui;
    BrandAccountsModel *m_model = nullptr;
    QListView *m_list = nullptr;
    QWidget *m_header = nullptr;
    QVBoxLayout *m_headerLayout = nullptr;
    QWidget *m_headerContent = nullptr;
    QList<QPushButton *> m_chips;
    QWidget *m_empty = nullptr;
    class QLabel *m_emptyTitle = nullptr;
    class QLabel *m_emptyLine = nullptr;
};
