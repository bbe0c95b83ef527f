/*
 * Shows the advanced analytics page and keeps it in step with its model. The model's changed
 * signal leads to refresh(), which picks one of three modes and either builds a new page through
 * buildPage() or updates the present one through refreshInner(). The page's widgets are held in
 * QPointers because a rebuild swaps them out while the screen lives on. m_views supplies the
 * section contents and has to exist before the first refresh(), since buildPage() calls it.
 * openFilters() runs the filter editor as a coroutine and hands the chosen filter back to the
 * model.
 */
#include "screens/advanced_analytics_screen.h"

#include "models/drawer_dest.h"
#include "screen_models/advanced_analytics/advanced_analytics_screen_model.h"
#include "screen_models/advanced_analytics/analytics_filter_editor_model.h"
#include "screens/advanced_analytics/advanced_analytics_filters.h"
#include "screens/advanced_analytics/advanced_analytics_views.h"
#include "screens/advanced_analytics/analytics_filter_editor.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/admin_drawer.h"
#include "widgets/kit/kit_box.h"
#include "screens/advanced_analytics/advanced_analytics_loading.h"
#include "screens/advanced_analytics/advanced_analytics_widgets.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/line_icons.h"
#include "widgets/kit/kit_refresh.h"
#include "widgets/kit/kit_scroll.h"
#include "widgets/kit/kit_scroll_content.h"
#include "widgets/kit/kit_clear.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Sums up what blocks the views as one string, used both to decide what to show and as the key of
// the notice slot: "access", "scope:" plus a message, or empty when nothing blocks. Missing access
// is tested first, so it wins over a scope message.
QString analyticsScreenNotice(const AdvancedAnalyticsScreenModel *model)
{
    const AdvancedAnalyticsController *controller = model->controller();
    if (!controller->hasAccess())
        return QStringLiteral("access");
    if (const std::optional<QString> message = controller->validation())
        return QStringLiteral("scope:") + *message;
    return QString();
}

} // namespace

AdvancedAnalyticsScreen::AdvancedAnalyticsScreen(QWidget *parent)
    : AdaptiveAdminScaffold(parent), m_model(new AdvancedAnalyticsScreenModel(this))
{
    setObjectName(QStringLiteral("advanced-analytics-screen"));
    auto *bar = new AppHeaderBar(QStringLiteral("Advanced Analytics"));
    m_refreshButton = new AppIconButton(LineIcons::icon(LineIcon::refresh, QColor::fromRgba(AppColors::textDark), 22),
                                        QStringLiteral("Refresh analytics"));
    m_refreshButton->setObjectName(QStringLiteral("analytics-refresh"));
    bar->addAction(m_refreshButton);
    setAppBar(bar);
    setNavigationBuilder([](QWidget *context, bool asPanel) -> QWidget * {
        return AppDrawer::forPage(context, DrawerDest::advancedAnalytics, asPanel);
    });
    setShowBranchSwitcher(true);
    setMaxContentWidths(1200, 1500);
    kitAddRefreshShortcuts(this, [this] {
        if (m_model->canRefresh())
            runDetached(m_model->refresh(), "advanced analytics: refresh");
    });

    m_scroll = kitPageScroll(QStringLiteral("analytics-scroll"));
    auto *content = new QWidget;
    m_column = new QVBoxLayout(content);
    QMargins padding = dashboardMatchedContentPadding(this);
    padding.setRight(padding.right() + 6);
    padding.setBottom(padding.bottom() + 24);
    m_column->setContentsMargins(padding);
    m_column->setSpacing(0);
    // The stretch stays last: buildPage() inserts the page at index 0, so a short page keeps to
    // the top instead of spreading over the full height.
    m_column->addStretch(1);
    kitSetScrollContent(m_scroll, content);
    setBody(m_scroll);

    m_views = new AdvancedAnalyticsViews(m_model, m_scroll, this);
    connect(m_model, &AdvancedAnalyticsScreenModel::changed, this, &AdvancedAnalyticsScreen::refresh);
    // Colours such as the one in m_updated's style sheet are fixed when the widget is made, so a
    // palette change needs a rebuild in the same mode. Before the first refresh() m_mode is empty
    // and there is no page to rebuild.
    kitOnPaletteChange(this, [this] {
        if (m_mode)
            buildPage(*m_mode);
    });
    // The signal is connected before start(), so a change announced from there is not missed. The
    // refresh() that follows builds the first page even if start() announces nothing.
    m_model->start();
    refresh();
}

AdvancedAnalyticsScreen::~AdvancedAnalyticsScreen()
{
    // Called here while this class's members are intact; child objects are deleted later, in the
    // base class destructor, when this part of the screen is already gone.
    m_model->dispose();
}

// A running load beats a stored error, so a retry can show the loading page before the old error
// is cleared.
void AdvancedAnalyticsScreen::refresh()
{
    const PageMode mode = m_model->scopesLoading() ? PageMode::loading
        : m_model->scopeError()                    ? PageMode::failed
                                                   : PageMode::ready;
    // An empty m_mode differs from every mode, so the first call builds. A page that stays failed
    // has no slots to update; the early return also leaves the button as it was set when that page
    // was built.
    if (mode != m_mode)
        buildPage(mode);
    else if (mode == PageMode::failed)
        return;
    else
        refreshInner();
    // While the button shows its own loading state its action is left in place, and a later
    // refresh() can clear it.
    if (m_model->canRefresh())
        m_refreshButton->setOnPressedAsync([this] { return m_model->refresh(); });
    else if (!m_refreshButton->isLoading())
        m_refreshButton->clearAction();
}

// Replaces the whole page, also when the mode is unchanged, as after a palette change. m_mode is
// set first, and the references to the old page are dropped before the new one is made.
void AdvancedAnalyticsScreen::buildPage(PageMode mode)
{
    ++m_pageBuilds;
    m_mode = mode;
    m_views->forget();
    // Without this, sectionWidget() could return a holder that still belongs to the outgoing page
    // instead of making one under the new m_sections.
    m_sectionWidgets.clear();
    kitRetire(m_column, m_page);
    QWidget *page = nullptr;
    if (mode == PageMode::failed) {
        // The retry button may outlive the model, so the callback holds a guarded pointer and does
        // nothing once the model is gone.
        QPointer<AdvancedAnalyticsScreenModel> guard(m_model);
        page = new AnalyticsErrorNotice(m_model->scopeError(), [guard] {
            if (guard)
                runDetached(guard->loadScopes(), "advanced analytics: scopes retry");
        });
        page->setObjectName(QStringLiteral("analytics-scope-error"));
    } else {
        // pageInner() points the slot members at new widgets and refreshInner() fills them, so the
        // order matters. The loading page wraps the same filled content, which is why both modes
        // share this branch.
        QWidget *inner = pageInner();
        refreshInner();
        page = mode == PageMode::loading ? new AnalyticsLoading(inner) : inner;
        page->setObjectName(mode == PageMode::loading ? QStringLiteral("analytics-page-loading")
                                                      : QStringLiteral("analytics-page"));
    }
    m_page = page;
    m_column->insertWidget(0, page);
}

QWidget *AdvancedAnalyticsScreen::pageInner()
{
    auto *inner = new QWidget;
    auto *column = kitColumnLayout(inner, 16);
    m_filtersSlot = new AnalyticsViewSlot;
    m_tabsSlot = new AnalyticsViewSlot;
    m_notice = new AnalyticsViewSlot;
    m_notice->setObjectName(QStringLiteral("analytics-notice"));
    m_sections = new QWidget;
    m_sections->setObjectName(QStringLiteral("analytics-sections"));
    auto *sections = new QVBoxLayout(m_sections);
    sections->setContentsMargins(0, 0, 0, 0);
    m_updated = new QLabel;
    m_updated->setObjectName(QStringLiteral("analytics-updated"));
    m_updated->setWordWrap(true);
    AppTypography::apply(m_updated, 12, 600);
    m_updated->setStyleSheet(QStringLiteral("color:%1;").arg(AppColors::css(AppColors::textMuted)));
    column->addWidget(m_filtersSlot);
    column->addWidget(m_tabsSlot);
    column->addWidget(m_notice);
    column->addWidget(m_sections);
    column->addWidget(m_updated);
    return inner;
}

// Makes the holder of a section on first use and keeps it for the life of the page, so switching
// back to a tab finds the same widget. The reference into the map lets the new holder be stored
// straight in its entry.
QWidget *AdvancedAnalyticsScreen::sectionWidget(AnalyticsSection section)
{
    QPointer<QWidget> &slot = m_sectionWidgets[int(section)];
    if (!slot) {
        // A holder of its own: a tab whose content is one result block keeps that block's name.
        slot = new QWidget;
        slot->setObjectName(QStringLiteral("analytics-section-%1").arg(int(section)));
        auto *layout = new QVBoxLayout(slot);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_views->section(section));
        m_sections->layout()->addWidget(slot);
    }
    return slot;
}

void AdvancedAnalyticsScreen::refreshInner()
{
    if (!m_filtersSlot)
        return;
    // The callbacks below are kept by widgets and run later, so they check this pointer before
    // touching the screen.
    QPointer<AdvancedAnalyticsScreen> self(this);
    m_filtersSlot->showFor(AnalyticsFiltersBar::signature(m_model), [this, self]() -> QWidget * {
        return new AnalyticsFiltersBar(m_model, [self] {
            if (self)
                runDetached(self->openFilters(), "advanced analytics: filters");
        });
    });
    const AnalyticsSection section = m_model->controller()->section();
    m_tabsSlot->showFor(QString::number(int(section)), [this] { return analyticsTabs(m_model); });

    // During loading the notice is blank whatever the access or scope state, so the loading page
    // shows the sections area.
    const QString notice = m_model->scopesLoading() ? QString() : analyticsScreenNotice(m_model);
    m_notice->showFor(notice, [this, self, notice]() -> QWidget * {
        if (notice == QStringLiteral("access"))
            return new AnalyticsEmpty(QStringLiteral("Please sign in again to view analytics."), QString());
        // The builder has to return a widget even for no notice, so it gives one of zero height.
        if (notice.isEmpty()) {
            auto *none = new QWidget;
            none->setFixedHeight(0);
            return none;
        }
        auto *body = new QWidget;
        auto *column = kitColumnLayout(body, 14);
        // Cuts off the six characters of "scope:", so "scope:Pick a branch" shows as "Pick a
        // branch".
        auto *message = new QLabel(notice.mid(6));
        message->setWordWrap(true);
        message->setObjectName(QStringLiteral("analytics-scope-message"));
        AppTypography::apply(message, 13.5, 600);
        column->addWidget(message);
        auto *choose = new AppElevatedButton(QStringLiteral("Choose branch"));
        choose->setObjectName(QStringLiteral("analytics-choose-branch"));
        choose->setOnPressed([self] {
            if (self)
                runDetached(self->openFilters(), "advanced analytics: choose branch");
        });
        column->addWidget(choose, 0, Qt::AlignLeft);
        auto *panel = new AnalyticsPanel(QStringLiteral("Choose your analytics scope"), QString(), LineIcon::storefront, body);
        panel->setObjectName(QStringLiteral("analytics-scope-panel"));
        return panel;
    });
    // Notice and sections exclude each other. With a notice up, no holder is made for the current
    // section.
    m_notice->setVisible(!notice.isEmpty());
    m_sections->setVisible(notice.isEmpty());
    if (notice.isEmpty()) {
        QWidget *shown = sectionWidget(section);
        // All holders made so far share one layout, so the others must be hidden or the tabs would
        // stack up.
        for (const QPointer<QWidget> &widget : std::as_const(m_sectionWidgets)) {
            if (widget)
                widget->setVisible(widget == shown);
        }
    }
    // Comes after sectionWidget(), so a section made just now is already known to m_views.
    m_views->refresh();

    const std::optional<AnalyticsMeta> meta = m_model->controller()->meta();
    m_updated->setVisible(meta.has_value() && !m_model->scopesLoading());
    if (meta)
        m_updated->setText(QStringLiteral("Updated ") + meta->updatedLabel() + QStringLiteral(" · ") + meta->timezone
                           + QStringLiteral(". Each view refreshes independently."));
}

// Does nothing until the scope options are there, because the editor is built from them. A
// dismissed editor gives no filter and leaves the current one untouched.
QCoro::Task<void> AdvancedAnalyticsScreen::openFilters()
{
    if (!m_model->scopeOptions())
        co_return;
    const AdvancedAnalyticsController *controller = m_model->controller();
    AnalyticsFilterEditorModel editor(controller->filter(), *m_model->scopeOptions(), controller->branchRequired(),
                                      controller->meta());
    QPointer<AdvancedAnalyticsScreen> self(this);
    QCoro::Task<std::optional<AnalyticsFilter>> presenting = AnalyticsFilterEditor::present(this, std::move(editor));
    const std::optional<AnalyticsFilter> chosen = co_await std::move(presenting);
    // The screen can be destroyed while the editor is open, so self is tested before m_model is
    // used again.
    if (!self || !chosen)
        co_return;
    m_model->apply(*chosen);
}
