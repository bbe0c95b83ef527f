#pragma once

#include "app_export.h"
#include "screen_models/walk_in/walk_in_layout.h"
#include "screen_models/walk_in/walk_in_order_model.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <QCoroTask>
#include <QPointer>

#include <memory>

class QLabel;
class QLineEdit;
class QHBoxLayout;
class QPushButton;
class QStackedLayout;
class AppElevatedButton;
class AppIconButton;
class AppOutlinedButton;
class CenteredTabStrip;
class QAbstractButton;
class WalkInCartPanel;
class WalkInMenuView;

// The counter screen: the branch's menu with its search and category chips beside (or above)
// the basket, the item configurator, the walk-in history, and the order's creation. It follows
// the globally selected branch.
class APP_EXPORT WalkInOrderScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    explicit WalkInOrderScreen(std::shared_ptr<walkin::WalkInCatalogSource> source = nullptr,
                               QWidget *parent = nullptr);
    ~WalkInOrderScreen() override;

    walkin::WalkInOrderModel &model() const { return *m_model; }
    const walkin::WalkInArrangement &arrangement() const { return m_arrangement; }
    WalkInMenuView *menuView() const { return m_menu; }

    // Opens the walk-in history and loads the order it answers with.
    QCoro::Task<void> showHistory();
    // The basket in a bottom sheet that follows every change, until dismissed.
    QCoro::Task<void> showSummarySheet();
    // Opens the editor of the cart line with `key`, from the cart panel or the summary sheet.
    void editCartLine(const QString &key);
    // Follows BranchService's selection: a new branch empties the basket, the catalog and the
    // order fields, ends edit mode and reloads.
    void followSelectedBranch();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildTitle();
    // The title's branch line, from the list the branch service holds and whether its last
    // load failed.
    void refreshBranchLine();
    void relayout();
    void refreshCatalog();
    void showMenuSkeleton(bool shown);
    // Which of the search box, the cart panel, the cart bar and their stand-ins show.
    void applyVisibility();
    void refreshChips();
    void refreshBar();

    QPointer<walkin::WalkInOrderModel> m_model;
    walkin::WalkInArrangement m_arrangement;
    bool m_arranged = false;
    QLabel *m_branchLine = nullptr;
    QWidget *m_body = nullptr;
    QHBoxLayout *m_row = nullptr;
    QLineEdit *m_search = nullptr;
    QLabel *m_addedPill = nullptr;
    CenteredTabStrip *m_chipStrip = nullptr;
    bool m_branchesDelivered = false;
    QWidget *m_empty = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_loadingCards = nullptr;
    QWidget *m_chipScroll = nullptr;
    QWidget *m_chipSkeletonHolder = nullptr;
    QString m_skeletonKey;
    bool m_placeholders = false;
    QHBoxLayout *m_toolbar = nullptr;
    QPointer<QWidget> m_searchSkeleton;
    QPointer<QWidget> m_cartSkeleton;
    QPointer<QWidget> m_barSkeleton;
    WalkInMenuView *m_menu = nullptr;
    WalkInCartPanel *m_cart = nullptr;
    QWidget *m_bar = nullptr;
    QLabel *m_barCount = nullptr;
    QLabel *m_barTotal = nullptr;
    AppElevatedButton *m_barCreate = nullptr;
    int m_columns = 0;
    // The chips by category key, in strip order, kept while the categories stay the same.
    QStringList m_chipKeys;
    QList<QAbstractButton *> m_chipButtons;
    QString m_chipSelected;
};
