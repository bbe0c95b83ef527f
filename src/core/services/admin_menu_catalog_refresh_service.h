#pragma once

#include "app_export.h"

#include <QObject>

// The process-wide "the menu changed" signal. Menu writes raise it once they have succeeded;
// the menu catalog cache drops its copies on catalogInvalidated, then open menu screens reload
// on changes, so a screen never reloads from copies that are about to be dropped.
class APP_EXPORT AdminMenuCatalogRefreshService : public QObject
{
    Q_OBJECT
public:
    static AdminMenuCatalogRefreshService &instance();

    // Increments the change counter and emits it on catalogInvalidated, then on changes.
    void markChanged();
    quint64 changeCount() const { return m_changeCount; }

Q_SIGNALS:
    // For the catalog cache only.
    void catalogInvalidated(quint64 changeCount);
    void changes(quint64 changeCount);

private:
    AdminMenuCatalogRefreshService() = default;

    quint64 m_changeCount = 0;
};
