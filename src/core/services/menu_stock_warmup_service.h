#pragma once

#include "app_export.h"

#include <QCoroTask>
#include <QString>

class QObject;

// Prepares the menu of the selected scope right after sign-in, so menu, walk-in and picture
// lists open without waiting: starts the catalog's background sync, loads the items through
// the cache and fills the menu image cache with every item picture, one download at a time.
// Runs once per scope and session.
class APP_EXPORT MenuStockWarmupService
{
public:
    static MenuStockWarmupService &instance();

    // New warm-up generation (a running one stops at its next step), nothing warmed, and the
    // catalog service reset.
    void resetForSessionChange();

    // Only for tenant owners and branch managers; stops when the session, the branch or the
    // brand changes or `context` goes away. Never fails.
    QCoro::Task<void> warmup(QObject *context);

    quint64 generation() const { return m_generation; }
    bool isStarted() const { return m_started; }
    const QString &scopeKey() const { return m_scopeKey; }

private:
    MenuStockWarmupService() = default;
    QCoro::Task<void> run(QObject *context);

    quint64 m_generation = 0;
    bool m_started = false;
    QString m_scopeKey;
};
