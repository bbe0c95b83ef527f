#pragma once

#include "app_export.h"
#include "models/advanced_analytics.h"

#include <QPointer>
#include <QWidget>

#include "widgets/live_region.h"
class QVBoxLayout;

// Shows its child as a loading placeholder: one element named "Loading analytics" announced
// to assistive technology, nothing below it reachable by keyboard or pointer, and one shimmer
// for every placeholder inside. Inside another AnalyticsLoading it adds nothing of its own, so
// a page wrapped whole and the endpoint placeholders on it make one region and one shimmer.
class APP_EXPORT AnalyticsLoading : public QWidget
{
    Q_OBJECT
public:
    static inline const QString label = QStringLiteral("Loading analytics");

    explicit AnalyticsLoading(QWidget *child, QWidget *parent = nullptr);
    QWidget *content() const { return m_child; }
    // True while an enclosing AnalyticsLoading does the announcing and the shimmer.
    bool isNested() const { return !m_region; }

protected:
    bool event(QEvent *event) override;

private:
    void becomeNested();

    QWidget *m_child;
    QVBoxLayout *m_layout;
    QPointer<LiveRegion> m_region;
};

// The placeholder shaped like one endpoint's content.
class APP_EXPORT AnalyticsEndpointSkeleton : public AnalyticsLoading
{
    Q_OBJECT
public:
    explicit AnalyticsEndpointSkeleton(AnalyticsEndpoint endpoint, QWidget *parent = nullptr);
    AnalyticsEndpoint endpoint() const { return m_endpoint; }

private:
    AnalyticsEndpoint m_endpoint;
};

// Axis bars of the trend placeholder: six from 400 px of width, else three.
APP_EXPORT int analyticsTrendSkeletonAxisBars(int width);
