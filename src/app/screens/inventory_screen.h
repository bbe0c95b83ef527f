#pragma once

#include "app_export.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>

class InventoryActivityTab;
class InventoryIngredientsTab;
class InventoryRecipesTab;
class InventorySettingsCard;
class InventoryStockTab;
class InventoryScreenModel;
class InventorySyncBanner;
class InventoryTabStrip;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The inventory page ("/inventory"): the selected branch's stock, ingredients, recipes and
// activity in four tabs, with the offline queue's banner above them. Its state and flows live in
// InventoryScreenModel; this view draws them: the loading placeholder, the error panel, or the
// ready page. Refresh (button, F5, Ctrl+R) reloads silently with the menu data forced.
class APP_EXPORT InventoryScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    static inline const QString unavailableTabNotice = QStringLiteral("This tab is not available in this build.");
    static constexpr int crossFadeMs = 220;

    // Without a model the screen makes its own and starts it.
    explicit InventoryScreen(QWidget *parent = nullptr);
    InventoryScreen(InventoryScreenModel *model, QWidget *parent);
    ~InventoryScreen() override;

    InventoryScreenModel *model() const { return m_model; }
    QString branchLine() const;
    // "loading", "error" or "ready".
    QString bodyState() const;
    QWidget *tabContent() const { return m_tabContent; }

    // The screen's confirmation ("Cancel"/"Continue").
    QCoro::Task<bool> confirm(QString title, QString message);

private:
    void build();
    void refresh();
    void refreshTitle();
    void refreshBody();
    void refreshTab();
    void showReady();
    QWidget *tabWidget(int tab);

    InventoryScreenModel *m_model;
    QLabel *m_branchLabel = nullptr;
    QWidget *m_branchBar = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_pageLayout = nullptr;
    QWidget *m_stateWidget = nullptr;
    QString m_state;
    int m_loadingTab = -1;
    QString m_errorShown;

    // The ready page's parts.
    QWidget *m_ready = nullptr;
    QVBoxLayout *m_readyLayout = nullptr;
    InventorySettingsCard *m_settingsCard = nullptr;
    InventorySyncBanner *m_banner = nullptr;
    InventoryTabStrip *m_tabs = nullptr;
    QPointer<QWidget> m_tabContent;
    QPointer<InventoryActivityTab> m_activity;
    QPointer<InventoryIngredientsTab> m_ingredients;
    QPointer<InventoryRecipesTab> m_recipes;
    QPointer<InventoryStockTab> m_stock;
    // Each tab's content once built, kept while the page is ready (a visit shows it again).
    QList<QPointer<QWidget>> m_tabWidgets{nullptr, nullptr, nullptr, nullptr};
    int m_contentKey = -1;
};
