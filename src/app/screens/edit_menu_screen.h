#pragma once

#include "app_export.h"
#include "screen_models/edit_menu/edit_menu_screen_model.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <QPointer>

#include <functional>
#include <memory>

class AppElevatedButton;
class AppOutlinedButton;
class AppTextButton;
class CenteredTabStrip;
class FilterChip;
class MenuListView;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QStackedLayout;
class QVBoxLayout;

// The menu item list of the selected brand and branch: filters, search, the grouped list with
// its switches, drag handles and selection, and the way to the item editor, the option
// templates and the category manager. Opened by "/edit-menu" and "/menu-stock".
class APP_EXPORT EditMenuScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    explicit EditMenuScreen(std::shared_ptr<EditMenuCatalogSource> source = nullptr, QWidget *parent = nullptr);
    ~EditMenuScreen() override;

    EditMenuScreenModel &model() const { return *m_model; }
    MenuListView *listView() const { return m_list; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildTitle();
    QWidget *buildFilterPanel();
    QWidget *buildToolbar();
    QWidget *buildActionBar();
    QWidget *buildSkeleton();
    void refresh();
    void refreshChips();
    void refreshToolbar();
    void relayout();
    void reload();

    QPointer<EditMenuScreenModel> m_model;
    QLabel *m_subtitle = nullptr;
    // Shows `text` as the subtitle in its one line; when it is cut, `keepEnd` keeps its end.
    std::function<void(const QString &text, bool keepEnd)> m_fitSubtitle;
    QStackedLayout *m_pages = nullptr;
    QWidget *m_skeletonPage = nullptr;
    QWidget *m_contentPage = nullptr;
    QProgressBar *m_previewBar = nullptr;
    QLineEdit *m_search = nullptr;
    QHBoxLayout *m_searchRow = nullptr;
    QWidget *m_searchBox = nullptr;
    AppOutlinedButton *m_selectButton = nullptr;
    QHBoxLayout *m_selectBelow = nullptr;
    CenteredTabStrip *m_categoryStrip = nullptr;
    CenteredTabStrip *m_statusStrip = nullptr;
    QList<FilterChip *> m_categoryChips;
    QStringList m_categoryChipKeys;
    QList<FilterChip *> m_statusChips;
    QStringList m_statusChipKeys;
    QWidget *m_toolbar = nullptr;
    QLabel *m_toolbarCount = nullptr;
    QLabel *m_toolbarHint = nullptr;
    AppElevatedButton *m_moveButton = nullptr;
    QVBoxLayout *m_toolbarColumn = nullptr;
    QHBoxLayout *m_toolbarButtons = nullptr;
    QHBoxLayout *m_toolbarHeading = nullptr;
    bool m_toolbarStacked = false;
    QWidget *m_warning = nullptr;
    QStackedLayout *m_listStack = nullptr;
    MenuListView *m_list = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_actionBar = nullptr;
    bool m_compact = true;
};
