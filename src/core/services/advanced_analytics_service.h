#pragma once

#include "app_export.h"

#include <QObject>

// Advanced analytics. Only the session revision exists so far: every analytics view drops its
// cached results when it moves on.
class APP_EXPORT AdvancedAnalyticsService : public QObject
{
    Q_OBJECT
public:
    static AdvancedAnalyticsService &instance();

    static void resetSession();
    int sessionRevision() const { return m_sessionRevision; }

Q_SIGNALS:
    void sessionRevisionChanged(int revision);

private:
    AdvancedAnalyticsService() = default;

    int m_sessionRevision = 0;
};
