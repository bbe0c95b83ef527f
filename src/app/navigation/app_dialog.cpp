#include "navigation/app_dialog.h"

#include "navigation/app_navigator.h"

#include <QCoroFuture>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

AppDialog::AppDialog(QWidget *parent)
    : QWidget(parent)
    , m_outcome(std::make_shared<QPromise<int>>())
{
    m_outcome->start();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_StyledBackground, false);
    hide();
}

AppDialog::~AppDialog()
{
    if (!m_finished) {
        m_outcome->addResult(Rejected);
        m_outcome->finish();
    }
}

void AppDialog::setWidthOptions(AdaptiveDialog::WidthOptions options)
{
    m_widthOptions = options;
    updateGeometry();
}

void AppDialog::setInsetOptions(AdaptiveDialog::InsetOptions options)
{
    m_insetOptions = options;
    updateGeometry();
}

bool AppDialog::open(AppNavigator *navigator)
{
    if (m_finished || m_route)
        return false;
    AppNavigator *target = navigator ? navigator : rootNavigatorKey().currentState();
    if (!target)
        return false;
    target->showDialog(this);
    return true;
}

bool AppDialog::isOpen() const
{
    return m_route && !m_finished;
}

AppRoute *AppDialog::route() const
{
    return m_route.data();
}

QCoro::Task<int> AppDialog::awaitFinished()
{
    QFuture<int> outcome = m_outcome->future();
    co_return co_await outcome;
}

void AppDialog::accept()
{
    done(Accepted);
}

void AppDialog::reject()
{
    done(Rejected);
}

void AppDialog::done(int result)
{
    if (m_finished)
        return;
    m_finished = true;
    m_result = result;
    // Told before the route goes, so whoever awaits `finished` hears it while the dialog
    // still exists (a queued resumption on a deleted dialog would be lost).
    finishWith(result);
    // Close exactly this dialog's route, wherever it sits in the history.
    if (AppRoute *route = m_route.data()) {
        if (AppNavigator *navigator = route->navigator())
            navigator->removeRoute(route, result);
    } else {
        hide();
    }
}

void AppDialog::routeClosed()
{
    if (m_finished)
        return;
    m_finished = true;
    m_result = Rejected;
    finishWith(Rejected);
}

void AppDialog::finishWith(int result)
{
    m_outcome->addResult(result);
    m_outcome->finish();
    Q_EMIT finished(result);
    if (result == Accepted)
        Q_EMIT accepted();
    else if (result == Rejected)
        Q_EMIT rejected();
}

void AppDialog::dismissRequested()
{
    if (m_dismissible)
        reject();
}

void AppDialog::barrierDismissRequested()
{
    if (m_dismissible && m_barrierDismissible)
        reject();
}

void AppDialog::setMaxPanelWidth(std::optional<int> width)
{
    m_maxPanelWidth = width;
    updateGeometry();
}

void AppDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        dismissRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AppDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = AdaptiveDialog::radius(this);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    p.fillPath(path, Qt::white);
}
