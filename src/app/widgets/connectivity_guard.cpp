#include "widgets/connectivity_guard.h"

#include "utils/async/detached.h"
#include "widgets/kit/kit_box.h"

#include <QBoxLayout>
#include <QEvent>
#include <QTimer>
#include <QWindow>

ConnectivityGuard::ConnectivityGuard(QWidget *child, QWidget *parent)
    : QWidget(parent), m_child(child)
{
    setObjectName(QStringLiteral("connectivity-guard"));
    auto *layout = kitColumnLayout(this, 0);
    if (child) {
        layout->addWidget(child);
        // Pages opened before the first frame are checked right after it (noteFrame).
        m_observer.hold();
        QList<AppNavigator *> navigators = child->findChildren<AppNavigator *>();
        if (auto *own = qobject_cast<AppNavigator *>(child))
            navigators.prepend(own);
        for (AppNavigator *navigator : navigators) {
            navigator->addObserver(&m_observer);
            m_observed.append(navigator);
        }
    }
    connect(&ConnectivitySource::instance(), &ConnectivitySource::connectivityChanged, this,
            [](const NetworkKinds &kinds) { ConnectivityService::handleConnectivityResults(kinds); });
    // An answer from the back end shows it as surely as a probe; queued, so the dialog never
    // closes from inside the exchange that brought the answer.
    connect(
        &BackendContact::instance(), &BackendContact::answered, this,
        [] { ConnectivityService::handleBackendAnswer(); }, Qt::QueuedConnection);
}

ConnectivityGuard::~ConnectivityGuard()
{
    // What the guard started ends with it, before the pages it would have told go.
    ConnectivityService::endChecks();
    for (const QPointer<AppNavigator> &navigator : std::as_const(m_observed)) {
        if (navigator)
            navigator->removeObserver(&m_observer);
    }
}

void ConnectivityGuard::noteFrame()
{
    if (m_firstFrameSeen)
        return;
    m_firstFrameSeen = true;
    if (m_window)
        m_window->removeEventFilter(this);
    // After the frame being drawn now.
    QTimer::singleShot(0, this, [this] {
        runDetached(checkOnce(), "first connectivity check");
        m_observer.release();
    });
}

// The window's exposure, which draws the first frame, marks it: opaque pages usually cover the
// guard and its child entirely, and Qt paints neither of them then.
void ConnectivityGuard::watchWindow()
{
    QWindow *handle = window()->windowHandle();
    if (m_firstFrameSeen || !handle || handle == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = handle;
    handle->installEventFilter(this);
    if (handle->isExposed())
        noteFrame();
}

bool ConnectivityGuard::event(QEvent *event)
{
    if (event->type() == QEvent::Show)
        watchWindow();
    return QWidget::event(event);
}

bool ConnectivityGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed())
        noteFrame();
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<void> ConnectivityGuard::checkOnce()
{
    const quint64 generation = ConnectivityService::checkGeneration();
    NetworkKinds kinds;
    try {
        kinds = co_await ConnectivitySource::instance().checkConnectivity();
    } catch (...) {
        kinds.clear();
    }
    if (generation != ConnectivityService::checkGeneration())
        co_return;
    ConnectivityService::handleConnectivityResults(kinds);
}
