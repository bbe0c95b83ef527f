/*
 * Shows one of three bodies, loading, error or ready, chosen from the model's state each time the
 * model reports a change. build() makes the fixed frame once: header, drawer, shortcuts and a
 * scrolled page. refresh() then updates the branch line and swaps the page's top widget when the
 * state calls for it. In the ready state showReady() builds the settings card, banner and tab
 * strip, and refreshTab() puts the current tab or its placeholder below them. Tabs are created on
 * first visit and kept until the ready view is dropped.
 */
#include "screens/inventory_screen.h"

#include "screen_models/inventory/inventory_screen_model.h"
#include "screens/inventory/inventory_activity_tab.h"
#include "screens/inventory/inventory_ingredients_tab.h"
#include "screens/inventory/inventory_recipes_tab.h"
#include "screens/inventory/inventory_settings_card.h"
#include "screens/inventory/inventory_stock_tab.h"
#include "screens/inventory/inventory_sync_parts.h"
#include "screens/inventory/inventory_tab_strip.h"
#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "utils/async/detached.h"
#include "widgets/admin_drawer.h"
#include "widgets/app_feedback.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_skeleton.h"
#include "screens/inventory/inventory_loading_skeleton.h"
#include "screens/inventory/inventory_view_kit.h"
#include "widgets/kit/kit_refresh.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_box.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// Fades `widget` in over the cross-fade time (at once when animations are off).
void inventoryFadeIn(QWidget *widget)
{
    // Leaving early adds no effect, so the widget simply stays fully visible.
    if (!widget || !AppMotion::animationsEnabled())
        return;
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0);
    // The widget takes ownership of the effect, and setting one deletes any earlier effect on the
    // same widget, so a repeated fade starts again from 0.
    widget->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", widget);
    fade->setDuration(InventoryScreen::crossFadeMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    QPointer<QWidget> target(widget);
    QObject::connect(fade, &QPropertyAnimation::finished, widget, [target] {
        // The effect's offscreen drawing is only needed while fading.
        if (target)
            target->setGraphicsEffect(nullptr);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Hides the widget at once but leaves its deletion to the event loop, because the call can come
// from a handler of a button inside that very widget. The caller's pointer is cleared through the
// reference, so a second call does nothing.
void inventoryDrop(QWidget *&widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->deleteLater();
    widget = nullptr;
}

} // namespace

InventoryScreen::InventoryScreen(QWidget *parent)
    : InventoryScreen(nullptr, parent)
{
}

// With no model given, the screen creates one as its child and starts it at the end. A model
// passed in is not started here, and it must outlive the screen because the destructor calls
// close() on it.
InventoryScreen::InventoryScreen(InventoryScreenModel *model, QWidget *parent)
    : AdaptiveAdminScaffold(parent), m_model(model ? model : new InventoryScreenModel(this))
{
    setObjectName(QStringLiteral("inventory-screen"));
    m_model->setErrorCleaner([](const QString &text) { return AppFeedback::productionErrorMessage(text); });
    // The widgets have to exist before the connections below and the first refresh(), since
    // refreshTitle() and refreshBody() use the labels, page layout and scroll area without a null
    // check.
    build();
    connect(m_model, &InventoryScreenModel::changed, this, &InventoryScreen::refresh);
    // A sync change touches the banner alone, leaving the body and the current tab as they are.
    connect(m_model, &InventoryScreenModel::syncChanged, this, [this] {
        if (m_banner)
            m_banner->refresh();
    });
    connect(m_model, &InventoryScreenModel::message, this,
            [this](const QString &text) { AppFeedback::showSnackBar(this, text); });
    refresh();
    if (!model)
        m_model->start();
}

InventoryScreen::~InventoryScreen()
{
    m_model->close();
}

QString InventoryScreen::branchLine() const
{
    return m_branchLabel ? m_branchLabel->text() : QString();
}

QString InventoryScreen::bodyState() const
{
    return m_state;
}

// The texts are taken by value so that they live in the coroutine's own frame while the dialog is
// open, even if the caller's strings are gone by then.
QCoro::Task<bool> InventoryScreen::confirm(QString title, QString message)
{
    QCoro::Task<bool> asking = inventoryConfirm(this, title, message);
    const bool answer = co_await std::move(asking);
    co_return answer;
}

void InventoryScreen::build()
{
    auto *bar = new AppHeaderBar;
    bar->titleLabel()->hide();
    auto *title = new QWidget;
    auto *column = kitColumnLayout(title, 0);
    column->addStretch(1);
    auto *heading = kitText(QStringLiteral("Inventory"), 20, 900, AppColors::of(AppColors::textDark));
    heading->setObjectName(QStringLiteral("inventory-title"));
    column->addWidget(heading);
    m_branchLabel = kitText(QStringLiteral("Inventory"), 13, 700, AppColors::of(AppColors::textMuted));
    m_branchLabel->setObjectName(QStringLiteral("inventory-branch"));
    column->addWidget(m_branchLabel);
    // This grey bar shares its place with the branch label. refreshTitle() shows exactly one of
    // the two.
    auto *branchBar = new AppSkeleton(120, 12, AppSkeleton::Shape::rectangle, 6);
    branchBar->setObjectName(QStringLiteral("inventory-branch-placeholder"));
    branchBar->setFixedSize(120, 12);
    m_branchBar = branchBar;
    column->addWidget(branchBar);
    column->addStretch(1);
    // The two-line title goes in at the index of the bar's own hidden title label, with stretch 1
    // so that it takes the free width.
    if (auto *row = qobject_cast<QBoxLayout *>(bar->layout()))
        row->insertWidget(row->indexOf(bar->titleLabel()), title, 1);
    auto *refreshButton = new AppIconButton(LineIcons::icon(LineIcon::refresh, QColor::fromRgba(AppColors::textDark), 22),
                                            QStringLiteral("Refresh"));
    refreshButton->setObjectName(QStringLiteral("inventory-refresh"));
    // The guarded pointer turns a press after the model's destruction into a no-op.
    QPointer<InventoryScreenModel> model(m_model);
    refreshButton->setOnPressedAsync([model]() -> QCoro::Task<void> {
        if (model) {
            QCoro::Task<void> refreshing = model->refresh();
            co_await std::move(refreshing);
        }
    });
    bar->addAction(refreshButton);
    setAppBar(bar);
    setNavigationBuilder([](QWidget *context, bool asPanel) -> QWidget * {
        return AppDrawer::forPage(context, DrawerDest::inventory, asPanel);
    });
    setShowBranchSwitcher(true);
    kitAddRefreshShortcuts(this, [this] { runDetached(m_model->refresh(), "inventory: refresh"); });

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("inventory-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("inventory-page"));
    page->setAutoFillBackground(true);
    QPalette pagePalette = page->palette();
    pagePalette.setColor(QPalette::Window, QColor::fromRgba(AppColors::pageBackground));
    page->setPalette(pagePalette);
    m_pageLayout = kitColumnLayout(page, 0);
    // State widgets are inserted at index 0, so this stretch always stays below them and takes up
    // the spare height of a tall window.
    m_pageLayout->addStretch(1);
    m_scroll->setWidget(page);
    setBody(m_scroll);
}

void InventoryScreen::refresh()
{
    refreshTitle();
    refreshBody();
}

void InventoryScreen::refreshTitle()
{
    const std::optional<QString> name = m_model->branchName();
    m_branchLabel->setText(name.value_or(QStringLiteral("Inventory")));
    // The placeholder needs both conditions: a known name stays visible during a reload, and a
    // missing name after loading falls back to "Inventory".
    const bool placeholder = !name && m_model->loading();
    m_branchLabel->setVisible(!placeholder);
    m_branchBar->setVisible(placeholder);
}

void InventoryScreen::refreshBody()
{
    // Loading wins over an error, so a retry shows the skeleton even if the previous error text is
    // still set.
    const QString state = m_model->loading() ? QStringLiteral("loading")
        : !m_model->error().isEmpty()        ? QStringLiteral("error")
                                             : QStringLiteral("ready");
    if (state == u"loading") {
        // An unchanged state keeps its widget. The skeleton is rebuilt only on entering the state
        // or when the selected tab changes during the load.
        if (m_state != state || m_loadingTab != m_model->tab()) {
            inventoryDrop(m_stateWidget);
            // The state widget may be the ready view itself, which was just dropped together with
            // its tabs. Clearing this pointer makes the next ready state build a new one.
            m_ready = nullptr;
            m_loadingTab = m_model->tab();
            m_stateWidget = new InventoryLoadingSkeleton(m_model->tab(),
                                                         AdaptiveAdminScaffold::dashboardMatchedContentPadding(this));
            m_pageLayout->insertWidget(0, m_stateWidget);
            m_stateWidget->show();
        }
    } else if (state == u"error") {
        // A different error text replaces the panel, while a repeat of the same text keeps the one
        // on screen.
        if (m_state != state || m_errorShown != m_model->error()) {
            inventoryDrop(m_stateWidget);
            m_ready = nullptr;
            m_errorShown = m_model->error();
            QPointer<InventoryScreenModel> model(m_model);
            m_stateWidget = new InventoryErrorState(QStringLiteral("Inventory could not be loaded"), m_model->error(),
                                                    [model] {
                                                        if (model)
                                                            model->retry();
                                                    });
            m_pageLayout->insertWidget(0, m_stateWidget);
            m_stateWidget->show();
        }
    } else if (m_state != state || !m_ready) {
        inventoryDrop(m_stateWidget);
        showReady();
    }
    // Only a change of state scrolls back to the top, so refreshing data in the ready state keeps
    // the reader's place. The comparison needs the old m_state and must come before the assignment
    // below.
    if (m_state != state)
        m_scroll->verticalScrollBar()->setValue(0);
    m_state = state;
    // These widgets exist only once showReady() has run, which the branch above ensures for this
    // state.
    if (state == u"ready") {
        m_settingsCard->refresh();
        m_banner->refresh();
        m_tabs->setSelected(m_model->tab());
        refreshTab();
    }
}

// Builds the ready view without any tab content. refreshBody() calls refreshTab() right afterwards
// to fill it.
void InventoryScreen::showReady()
{
    m_ready = new QWidget;
    m_ready->setObjectName(QStringLiteral("inventory-ready"));
    m_readyLayout = new QVBoxLayout(m_ready);
    // The loading skeleton is given the same padding, so both line up at the same edges.
    m_readyLayout->setContentsMargins(AdaptiveAdminScaffold::dashboardMatchedContentPadding(this));
    m_readyLayout->setSpacing(12);
    m_settingsCard = new InventorySettingsCard(m_model);
    m_readyLayout->addWidget(m_settingsCard);
    m_banner = new InventorySyncBanner(m_model);
    m_readyLayout->addWidget(m_banner);
    QPointer<InventoryScreenModel> model(m_model);
    // A tap only tells the model. The strip's selection is set from the model's tab in
    // refreshBody().
    m_tabs = new InventoryTabStrip([model](int tab) {
        if (model)
            model->selectTab(tab);
    });
    m_tabs->setSelected(m_model->tab());
    m_readyLayout->addWidget(m_tabs);
    // Tab widgets belong to the ready view they were added to, so none from an earlier view may be
    // reused here.
    m_tabContent = nullptr;
    m_activity = nullptr;
    m_stock = nullptr;
    m_tabWidgets = {nullptr, nullptr, nullptr, nullptr};
    // Real keys start at 0, so -1 matches none and the next refreshTab() must put content in
    // place.
    m_contentKey = -1;
    // Registering the ready view as the state widget lets the loading and error branches drop it
    // like any other body.
    m_stateWidget = m_ready;
    m_pageLayout->insertWidget(0, m_ready);
    m_ready->show();
}

// Creates the tab's content and also keeps a pointer of its concrete type, because refreshTab()
// calls a refresh() that a plain QWidget does not have.
QWidget *InventoryScreen::tabWidget(int tab)
{
    switch (tab) {
    case InventoryScreenModel::activityTab: {
        auto *activity = new InventoryActivityTab(m_model);
        m_activity = activity;
        return activity;
    }
    case InventoryScreenModel::ingredientsTab: {
        auto *ingredients = new InventoryIngredientsTab(m_model);
        m_ingredients = ingredients;
        return ingredients;
    }
    case InventoryScreenModel::stockTab: {
        auto *stock = new InventoryStockTab(m_model);
        m_stock = stock;
        return stock;
    }
    case InventoryScreenModel::recipesTab: {
        auto *recipes = new InventoryRecipesTab(m_model);
        m_recipes = recipes;
        return recipes;
    }
    default:
        return new InventoryInlineEmpty(unavailableTabNotice);
    }
}

void InventoryScreen::refreshTab()
{
    const int tab = m_model->tab();
    bool placeholder = false;
    switch (tab) {
    case InventoryScreenModel::ingredientsTab:
        placeholder = m_model->ingredientsLoading();
        break;
    case InventoryScreenModel::recipesTab:
        // The recipes tab waits for both lists, so it keeps its placeholder until recipes and
        // ingredients have finished loading.
        placeholder = m_model->recipesLoading() || m_model->ingredientsLoading();
        break;
    case InventoryScreenModel::activityTab:
        placeholder = m_model->activityLoading();
        break;
    default:
        break;
    }
    // Gives each pair of tab and placeholder its own number: tab 1 is 2 when loaded and 3 while
    // loading, tab 2 is 4 or 5. An unchanged key means the right widget is already showing, so a
    // data refresh neither swaps it nor fades it again.
    const int key = tab * 2 + (placeholder ? 1 : 0);
    if (key != m_contentKey) {
        m_contentKey = key;
        if (m_tabContent) {
            m_tabContent->hide();
            // Placeholders go; a tab's content is kept for the next visit.
            if (!m_tabWidgets.contains(m_tabContent.data())) {
                // Takes the placeholder out of the layout now, as its deletion waits for the event
                // loop.
                m_readyLayout->removeWidget(m_tabContent);
                m_tabContent->deleteLater();
            }
        }
        QWidget *content = nullptr;
        if (placeholder) {
            content = new InventoryTabLoadingSkeleton(tab);
            m_readyLayout->addWidget(content);
        } else if (m_tabWidgets.at(tab)) {
            // A kept tab never left the layout and was merely hidden, so showing it again is
            // enough.
            content = m_tabWidgets.at(tab);
        } else {
            content = tabWidget(tab);
            m_tabWidgets[tab] = content;
            m_readyLayout->addWidget(content);
        }
        m_tabContent = content;
        // Shown now rather than on the layout's queued show, so no frame goes by without it.
        content->show();
        inventoryFadeIn(content);
    }
    // The tab's own refresh waits until loading ends. The key then changes, the real content
    // replaces the placeholder and the calls below fill it.
    if (placeholder)
        return;
    // Only the current tab is refreshed. This runs even when the key is unchanged, so a kept tab
    // that missed changes while hidden catches up on its next visit.
    if (tab == InventoryScreenModel::activityTab && m_activity)
        m_activity->refresh();
    if (tab == InventoryScreenModel::stockTab && m_stock)
        m_stock->refresh();
    if (tab == InventoryScreenModel::ingredientsTab && m_ingredients)
        m_ingredients->refresh();
    if (tab == InventoryScreenModel::recipesTab && m_recipes)
        m_recipes->refresh();
}
