#pragma once

#include "app_export.h"

#include <QObject>

// The process-wide "the menu changed" signal. Local menu writes call markChanged once they have
// succeeded: the catalog cache drops its copies on catalogInvalidated, then open menu screens
// reload on changes, so a screen never reloads from copies that are about to be dropped. A
// background sync that found new data calls markSynced, which tells the screens only. Both
// signals are delivered inside the call.
class APP_EXPORT AdminMenuCatalogRefreshService : public QObject
{
    Q_OBJECT
public:
    static AdminMenuCatalogRefreshService &instance();

    // Raises the revision and emits it on catalogInvalidated, then on changes.
    void markChanged();
    // Raises the revision and emits it on changes only.
    void markSynced();
    // Counts every change signal; a screen compares it with the revision it last loaded.
    quint64 revision() const { return m_revision; }

Q_SIGNALS:
    // For the catalog cache only.
    void catalogInvalidated(quint64 revision);
    void changes(quint64 revision);

private:
    AdminMenuCatalogRefreshService() = default;

    quint64 m_revision = 0;
};
