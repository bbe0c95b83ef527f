#pragma once

#include "app_export.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <QCoroTask>
#include <QMap>
#include <QPointer>

class AdvancedAnalyticsScreenModel;
class AdvancedAnalyticsViews;
class AnalyticsViewSlot;
class AppIconButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;
enum class AnalyticsSection;

// "/advanced-analytics": the filters bar, the four tabs and the selected tab's views for the
// question the user asks, following the header's branch and pausing while the console is in
// the background. Refresh: the header button, F5 or Ctrl+R.
class APP_EXPORT AdvancedAnalyticsScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    explicit AdvancedAnalyticsScreen(QWidget *parent = nullptr);
    ~AdvancedAnalyticsScreen() override;

    AdvancedAnalyticsScreenModel *model() const { return m_model; }
    AdvancedAnalyticsViews *views() const { return m_views; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // How often the whole page was made (a change of loading, failure or ready).
    int pageBuilds() const { return m_pageBuilds; }
    // The filter editor; a returned filter is applied.
    QCoro::Task<void> openFilters();

private:
    enum class PageMode { loading,
                          failed,
                          ready };
    void refresh();
    void buildPage(PageMode mode);
    QWidget *pageInner();
    void refreshInner();
    QWidget *sectionWidget(AnalyticsSection section);

    AdvancedAnalyticsScreenModel *m_model;
    AdvancedAnalyticsViews *m_views = nullptr;
    AppIconButton *m_refreshButton = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_column = nullptr;
    QPointer<QWidget> m_page;
    std::optional<PageMode> m_mode;
    QPointer<AnalyticsViewSlot> m_filtersSlot;
    QPointer<AnalyticsViewSlot> m_tabsSlot;
    QPointer<AnalyticsViewSlot> m_notice;
    QPointer<QWidget> m_sections;
    QMap<int, QPointer<QWidget>> m_sectionWidgets;
    QPointer<QLabel> m_updated;
    int m_pageBuilds = 0;
};
