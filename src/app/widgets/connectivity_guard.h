#pragma once

#include "app_export.h"
#include "widgets/connectivity_service.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QWindow;

// Wraps the application's content once, above every page and dialog. It passes each change
// report of the connectivity source and each answer of the back end to ConnectivityService,
// checks once after the first frame, and installs the online check on the navigators of its
// content.
class APP_EXPORT ConnectivityGuard : public QWidget
{
    Q_OBJECT
public:
    explicit ConnectivityGuard(QWidget *child, QWidget *parent = nullptr);
    ~ConnectivityGuard() override;

    QWidget *child() const { return m_child; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void noteFrame();
    void watchWindow();
    static QCoro::Task<void> checkOnce();

    QWidget *m_child;
    ConnectivityNavObserver m_observer;
    QList<QPointer<AppNavigator>> m_observed;
    QPointer<QWindow> m_window;
    bool m_firstFrameSeen = false;
};
