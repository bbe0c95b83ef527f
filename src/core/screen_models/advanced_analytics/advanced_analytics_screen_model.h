#pragma once

#include "app_export.h"
#include "models/advanced_analytics.h"
#include "models/analytics_filter.h"
#include "platform/app_lifecycle.h"
#include "screen_models/advanced_analytics/advanced_analytics_controller.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <exception>
#include <optional>

// The advanced analytics page's own state around its controller: the branches and brands the
// user may analyse, the header's branch, whether the application is in front, the catalog
// lists of the "Sales & catalog" choices and the display measures. Answers of a scope or
// catalog load overtaken by a newer one, a pause, another account or the page closing are
// dropped without touching anything.
class APP_EXPORT AdvancedAnalyticsScreenModel : public QObject
{
    Q_OBJECT
public:
    static inline const QString branchUnavailableText
        = QStringLiteral("The selected branch is not available for analytics.");

    struct Preset {
        int days;
        QString label;
    };
    static const QList<Preset> &presets();

    // A branch is required exactly for a signed-in branch manager.
    explicit AdvancedAnalyticsScreenModel(QObject *parent = nullptr);
    ~AdvancedAnalyticsScreenModel() override;

    // Follows the application's lifecycle and the header's branch, and loads the scopes.
    void start();
    // The page closed: work under way finishes without touching anything.
    void dispose();

    AdvancedAnalyticsController *controller() const { return m_controller; }

    const std::optional<AnalyticsScopeOptions> &scopeOptions() const { return m_scopeOptions; }
    bool scopesLoading() const { return m_scopesLoading; }
    std::exception_ptr scopeError() const { return m_scopeError; }
    bool catalogLoading() const { return m_catalogLoading; }
    const QList<AnalyticsRecord> &categories() const { return m_categories; }
    const QList<AnalyticsRecord> &subcategories() const { return m_subcategories; }
    std::exception_ptr catalogError() const { return m_catalogError; }
    bool isActive() const { return m_active; }
    const std::optional<QString> &lastHeaderBranch() const { return m_lastHeaderBranch; }
    const std::optional<QString> &pendingHeaderBranch() const { return m_pendingHeaderBranch; }
    // Scopes known, not loading and not failed.
    bool scopesReady() const { return m_scopeOptions && !m_scopesLoading && !m_scopeError; }

    // Display measures: they pick which value of an answer a chart shows and send nothing.
    const QString &trendMeasure() const { return m_trendMeasure; }
    const QString &breakdownMeasure() const { return m_breakdownMeasure; }
    const QString &heatmapMeasure() const { return m_heatmapMeasure; }
    const QString &catalogTrendMeasure() const { return m_catalogTrendMeasure; }
    const QString &categoryMeasure() const { return m_categoryMeasure; }
    void setTrendMeasure(const QString &measure);
    void setBreakdownMeasure(const QString &measure);
    void setHeatmapMeasure(const QString &measure);
    void setCatalogTrendMeasure(const QString &measure);
    void setCategoryMeasure(const QString &measure);

    QCoro::Task<void> loadScopes(std::optional<QString> preferredBranchId = std::nullopt);
    void headerBranchChanged(const std::optional<QString> &branchId);
    void apply(const AnalyticsFilter &filter);
    QCoro::Task<void> loadCatalog();
    QCoro::Task<void> selectSection(AnalyticsSection section);
    // An empty id means every category.
    QCoro::Task<void> selectCategory(QString categoryId);
    void preset(int days);
    bool isPreset(int days) const;
    // The business day of the known answers' time zone; none before the first answer.
    std::optional<QDate> businessToday() const;

    QString periodLabel() const;
    QString scopeLabel() const;

    // The refresh button: usable while neither the scopes nor the controller load.
    bool canRefresh() const;
    // A forced reload of the tab, or the scopes again after a failed scope load.
    QCoro::Task<void> refresh();
    bool canOpenFilters() const { return m_scopeOptions.has_value(); }

    void lifecycleChanged(AppLifecycle::State state);

Q_SIGNALS:
    // Anything shown may have changed.
    void changed();

private:
    bool scopeCurrent(quint64 generation) const;
    bool catalogCurrent(quint64 generation) const;
    std::optional<AnalyticsRecord> branchRecord(const QString &branchId) const;
    static AnalyticsFilter withBranch(const AnalyticsFilter &filter, const AnalyticsRecord &record);
    void setMeasure(QString &field, const QString &measure);

    AdvancedAnalyticsController *m_controller;
    std::optional<AnalyticsScopeOptions> m_scopeOptions;
    bool m_scopesLoading = true;
    std::exception_ptr m_scopeError;
    bool m_catalogLoading = false;
    QList<AnalyticsRecord> m_categories;
    QList<AnalyticsRecord> m_subcategories;
    std::exception_ptr m_catalogError;
    quint64 m_catalogGeneration = 0;
    quint64 m_scopeGeneration = 0;
    QString m_trendMeasure = QStringLiteral("revenueMinor");
    QString m_breakdownMeasure = QStringLiteral("revenueMinor");
    QString m_heatmapMeasure = QStringLiteral("fulfillmentOrders");
    QString m_catalogTrendMeasure = QStringLiteral("units");
    QString m_categoryMeasure = QStringLiteral("lineSalesMinor");
    bool m_active = true;
    bool m_started = false;
    bool m_disposed = false;
    std::optional<QString> m_lastHeaderBranch;
    std::optional<QString> m_pendingHeaderBranch;
    QMetaObject::Connection m_headerConnection;
    QMetaObject::Connection m_lifecycleConnection;
};
