#include "navigation/app_dialog.h"

#include "navigation/app_navigator.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <optional>

namespace {

// The mouse gesture under way when a dialog appears is not the dialog's to take: its release
// is swallowed wherever it lands in the window (the page below the barrier would otherwise
// take a click the dialog interrupted), and so is a press while its buttons are still held.
// A release on the dialog (or its scrim) whose press the dialog did not see is swallowed too.
class ClickGuard : public QObject
{
public:
    explicit ClickGuard(AppDialog *dialog)
        : QObject(dialog), m_dialog(dialog)
    {
        dialog->installEventFilter(this);
    }

    ~ClickGuard() override { stopWatching(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (watched == m_dialog && type == QEvent::Show) {
            m_beganBefore = QGuiApplication::mouseButtons() != Qt::NoButton;
            m_pressSeen = false;
            m_lastRelease.reset();
            if (!m_watching) {
                // Application-wide: the scrim and every control of the panel, added now or later.
                qApp->installEventFilter(this);
                m_watching = true;
            }
            return false;
        }
        if (watched == m_dialog && type == QEvent::Hide) {
            stopWatching();
            return false;
        }
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease
            && type != QEvent::MouseButtonDblClick) {
            return false;
        }
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget)
            return false;
        // An event sent to the dialog itself passes this filter twice (installed on the dialog
        // and on the application); judging it twice would forget its press before the release.
        // The application's filter runs first, then the dialog's own, one right after the other.
        const bool twice = m_watching && watched == m_dialog;
        if (twice && event == m_judgedEvent) {
            m_judgedEvent = nullptr;
            return m_judgedVerdict;
        }
        const bool verdict = judge(widget, event);
        m_judgedEvent = twice ? event : nullptr;
        m_judgedVerdict = verdict;
        return verdict;
    }

private:
    bool judge(QWidget *widget, QEvent *event)
    {
        const QEvent::Type type = event->type();
        // The scrim is the panel's parent: both belong to the dialog.
        QWidget *area = m_dialog->parentWidget() ? m_dialog->parentWidget() : m_dialog;
        const bool ours = widget == area || area->isAncestorOf(widget);
        if (type == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // A release that a label ignores goes on to the card around it as a copy of the
            // same release: it keeps the verdict of the first, which already forgot the press.
            if (m_lastRelease && m_lastRelease->timestamp == mouse->timestamp()
                && m_lastRelease->globalPosition == mouse->globalPosition())
                return m_lastRelease->swallow;
            const bool interrupted = m_beganBefore && widget->window() == m_dialog->window();
            const bool swallow = (ours && !m_pressSeen) || interrupted;
            m_lastRelease = JudgedRelease{mouse->timestamp(), mouse->globalPosition(), swallow};
            if (mouse->buttons() == Qt::NoButton) {
                m_beganBefore = false;
                m_pressSeen = false;
            }
            return swallow;
        }
        // A press starts a new gesture: its release is judged afresh.
        m_lastRelease.reset();
        if (!ours)
            return false;
        if (m_beganBefore)
            return true;
        m_pressSeen = true;
        return false;
    }

    void stopWatching()
    {
        if (m_watching) {
            qApp->removeEventFilter(this);
            m_watching = false;
        }
    }

    struct JudgedRelease {
        quint64 timestamp = 0;
        QPointF globalPosition;
        bool swallow = false;
    };

    AppDialog *m_dialog;
    bool m_beganBefore = false;
    bool m_pressSeen = false;
    std::optional<JudgedRelease> m_lastRelease;
    bool m_watching = false;
    const QEvent *m_judgedEvent = nullptr;
    bool m_judgedVerdict = false;
};

} // namespace

AppDialog::AppDialog(QWidget *parent)
    : QWidget(parent), m_outcome(std::make_shared<QPromise<int>>())
{
    m_outcome->start();
    new ClickGuard(this);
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
    QPointer<AppDialog> self(this);
    ++m_awaiting;
    const int result = co_await outcome;
    if (self && --self->m_awaiting == 0 && self->m_detached)
        self->deleteLater();
    co_return result;
}

void AppDialog::detachFromRoute(QWidget *keeper)
{
    if (m_awaiting == 0)
        return;
    hide();
    setParent(keeper);
    hide();
    m_detached = true;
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

void AppDialog::setBottomSheet(std::optional<SheetHeights> heights)
{
    m_sheet = heights;
    if (m_sheet)
        m_sheetFraction = m_sheet->initial;
    updateGeometry();
}

void AppDialog::setSheetFraction(double fraction)
{
    if (!m_sheet)
        return;
    const double clamped = std::clamp(fraction, m_sheet->minimum, m_sheet->maximum);
    if (clamped == m_sheetFraction)
        return;
    m_sheetFraction = clamped;
    // The overlay places the panel when the dialog asks for a new layout.
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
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
    // A sheet rounds only its top corners: its rounded shape runs on below the window's edge.
    const QRectF shape = m_sheet ? QRectF(rect()).adjusted(0, 0, 0, radius) : QRectF(rect());
    path.addRoundedRect(shape, radius, radius);
    p.fillPath(path, Qt::white);
}

std::optional<QRect> AppDialog::dockedGeometry(const QRect &overlay) const
{
    if (!m_sheet)
        return std::nullopt;
    const int maxWidth = m_maxPanelWidth.value_or(overlay.width());
    const int sheetWidth = std::max(0, std::min(maxWidth, overlay.width()));
    const int sheetHeight = std::max(0, std::min(overlay.height(), int(overlay.height() * m_sheetFraction)));
    return QRect((overlay.width() - sheetWidth) / 2, overlay.height() - sheetHeight, sheetWidth, sheetHeight);
}
