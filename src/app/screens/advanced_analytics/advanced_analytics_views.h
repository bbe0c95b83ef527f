#pragma once

#include "app_export.h"
#include "models/advanced_analytics.h"
#include "screen_models/advanced_analytics/advanced_analytics_controller.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class AdvancedAnalyticsScreenModel;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

// A place on the page whose content is made again only when what it shows has changed: an
// endpoint's load state and the display choices it depends on, or a text signature.
class APP_EXPORT AnalyticsViewSlot : public QWidget
{
    Q_OBJECT
public:
    explicit AnalyticsViewSlot(QWidget *parent = nullptr);
    QWidget *content() const { return m_content; }
    // Puts `make()` in place unless `signature` is the one shown.
    void showFor(const QString &signature, const std::function<QWidget *()> &make);
    // For an endpoint: the state compared by its answer, failure, loading flag and key.
    bool sameState(const AnalyticsLoadState &state) const;
    void showState(const AnalyticsLoadState &state, const QString &choices, const std::function<QWidget *()> &make,
                   const std::function<bool(QWidget *)> &reuse = {});
    int builds() const { return m_builds; }

private:
    void replace(QWidget *content);

    QVBoxLayout *m_layout;
    QPointer<QWidget> m_content;
    std::optional<QString> m_signature;
    std::optional<AnalyticsLoadState> m_state;
    int m_builds = 0;
};

// The contents of the four analytics tabs, made from the screen model and the controller's
// load states. Each result block is named "analytics-result-<path>" and is rebuilt only when
// its endpoint's state or its display choice changes; the controls rows likewise.
class APP_EXPORT AdvancedAnalyticsViews : public QObject
{
    Q_OBJECT
public:
    AdvancedAnalyticsViews(AdvancedAnalyticsScreenModel *model, QScrollArea *scroll, QObject *parent = nullptr);

    // A fresh content widget for the tab; its blocks are kept up to date by refresh().
    QWidget *section(AnalyticsSection section);
    void refresh();
    // The page's widgets went away.
    void forget();

    // The shown state of an endpoint's block (the never-requested state while scopes load).
    AnalyticsLoadState shownState(AnalyticsEndpoint endpoint) const;
    void exploreItem(const AnalyticsRecord &row);
    QWidget *catalogTrendPanel() const { return m_catalogTrendPanel; }

private:
    struct ResultEntry {
        QPointer<AnalyticsViewSlot> slot;
        AnalyticsEndpoint endpoint;
        std::function<QString()> choices;
        std::function<QWidget *(const AnalyticsResponse &)> build;
        std::function<bool(QWidget *)> reuse;
    };
    struct ControlEntry {
        QPointer<AnalyticsViewSlot> slot;
        std::function<QString()> signature;
        std::function<QWidget *()> build;
    };

    AnalyticsViewSlot *result(AnalyticsEndpoint endpoint, std::function<QWidget *(const AnalyticsResponse &)> build,
                              std::function<QString()> choices = {}, std::function<bool(QWidget *)> reuse = {});
    AnalyticsViewSlot *dynamic(std::function<QString()> signature, std::function<QWidget *()> build);
    void refreshResult(ResultEntry &entry);

    QWidget *overview();
    QWidget *sales();
    QWidget *customers();
    QWidget *operations();
    QWidget *itemsContent(const AnalyticsResponse &response);
    QWidget *itemRow(const AnalyticsRecord &row, const AnalyticsMeta &meta);
    QWidget *timing(const QString &title, const QString &subtitle, const AnalyticsRecord &record);
    QWidget *ratings(const QString &title, std::optional<double> average, qint64 count,
                     const QList<AnalyticsRecord> &rows);

    AdvancedAnalyticsScreenModel *m_model;
    AdvancedAnalyticsController *m_controller;
    QPointer<QScrollArea> m_scroll;
    QList<ResultEntry> m_results;
    QList<ControlEntry> m_controls;
    QList<std::function<void()>> m_hooks;
    QPointer<QWidget> m_catalogTrendPanel;
    QPointer<QVariantAnimation> m_scrollAnimation;
};
