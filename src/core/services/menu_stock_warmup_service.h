#pragma once

#include "app_export.h"

#include <QCoroTask>
#include <QString>

class QWidget;

// Pre-loads the menu of the selected scope after sign-in. Only the session-change reset
// exists so far; the warm-up itself comes with the menu catalog feature.
class APP_EXPORT MenuStockWarmupService
{
public:
    static MenuStockWarmupService &instance();

    // New warm-up generation, nothing warmed, and the catalog service reset.
    void resetForSessionChange();

    // Pre-loads the menu of the signed-in owner's or manager's scope; stops early when the
    // session changes or `context` goes away. Never fails visibly. Until the menu catalog
    // feature lands it has nothing to load and completes at once.
    QCoro::Task<void> warmup(QWidget *context);

    quint64 generation() const { return m_generation; }

private:
    MenuStockWarmupService() = default;

    quint64 m_generation = 0;
    bool m_running = false;
    QString m_warmedScope;
};
