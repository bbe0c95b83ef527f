/*
 * Builds a page's header row and moves it out of the way of a floating notice. A change of the
 * notice, or the bar being shown, resized or reparented, posts a layout request to the bar;
 * handling that request measures the overlap and stores a top band or an end inset. The stored
 * band, inset, left margin and row height are turned into margins and a fixed height in one place,
 * so the setters and the notice fitting do not overwrite each other's share.
 */
#include "widgets/app_header_bar.h"

#include "navigation/floating_notice_area.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/kit/kit_clear.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace {

// Also used to work out where the actions end when the notice is fitted, so the layout and that
// calculation stay in step.
constexpr int kRightMargin = 8;

} // namespace

AppHeaderBar::AppHeaderBar(const QString &title, QWidget *parent)
    : QWidget(parent), m_layout(new QHBoxLayout(this)), m_actions(new QHBoxLayout), m_title(new QLabel(title, this))
{
    setObjectName(QStringLiteral("app-header-bar"));
    setFixedHeight(defaultHeight);
    m_layout->setContentsMargins(m_leftMargin, 0, kRightMargin, 0);
    m_layout->setSpacing(8);
    m_title->setObjectName(QStringLiteral("app-header-title"));
    m_title->setTextFormat(Qt::PlainText);
    AppTypography::apply(m_title, 22, 900);
    QPalette pal = m_title->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::textDark));
    m_title->setPalette(pal);
    m_title->setTextInteractionFlags(Qt::NoTextInteraction);
    m_layout->addWidget(m_title, 1);
    m_actions->setSpacing(4);
    m_layout->addLayout(m_actions);
    connect(&FloatingNoticeArea::instance(), &FloatingNoticeArea::changed, this, &AppHeaderBar::scheduleFit);
}

void AppHeaderBar::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString AppHeaderBar::title() const
{
    return m_title->text();
}

void AppHeaderBar::setLeading(QWidget *leading)
{
    if (m_leading == leading)
        return;
    kitRetire(m_layout, m_leading);
    m_leading = leading;
    if (leading) {
        leading->setParent(this);
        m_layout->insertWidget(0, leading, 0, Qt::AlignVCenter);
        leading->show();
        m_leftMargin = 8;
    } else {
        m_leftMargin = 16;
    }
    applyMargins();
}

void AppHeaderBar::addAction(QWidget *action)
{
    action->setParent(this);
    // Taking the trailing widget's own index pushes it one place on: with two actions and a
    // trailing widget at index 2, the new action gets 2 and the trailing widget 3.
    const int index = m_trailing ? m_actions->indexOf(m_trailing) : m_actions->count();
    m_actions->insertWidget(index, action, 0, Qt::AlignVCenter);
    action->show();
}

void AppHeaderBar::setTrailing(QWidget *trailing)
{
    if (m_trailing == trailing)
        return;
    kitRetire(m_actions, m_trailing);
    m_trailing = trailing;
    if (trailing) {
        trailing->setParent(this);
        m_actions->addWidget(trailing, 0, Qt::AlignVCenter);
        trailing->show();
    }
}

void AppHeaderBar::setBarHeight(int height)
{
    m_rowHeight = height;
    applyMargins();
}

void AppHeaderBar::applyMargins()
{
    m_layout->setContentsMargins(m_leftMargin, m_noticeBand, kRightMargin + m_noticeInset, 0);
    // The bar grows by the band, so the row keeps its height: a row of 56 with a band of 40 gives
    // a bar of 96 whose content starts at 40.
    setFixedHeight(m_rowHeight + m_noticeBand);
}

void AppHeaderBar::scheduleFit()
{
    // Fitted when the bar next lays itself out, never inside the notice's own move.
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

bool AppHeaderBar::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::LayoutRequest:
        fitAroundNotice();
        break;
    case QEvent::Show:
    case QEvent::Resize:
    case QEvent::ParentChange:
        scheduleFit();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void AppHeaderBar::fitAroundNotice()
{
    int band = 0;
    int inset = 0;
    const QRect notice = FloatingNoticeArea::instance().areaIn(this);
    // Judged on the row as it stands without room made, so making room never undoes itself.
    if (!notice.isEmpty() && notice.top() < m_rowHeight && notice.bottom() >= 0) {
        // Size hints are summed because the title stretches over all free space; its actual
        // geometry would seem to collide with nearly any notice.
        int leadWidth = 0;
        int visibleItems = 0;
        for (int i = 0; i < m_layout->count(); ++i) {
            QLayoutItem *item = m_layout->itemAt(i);
            if (item->layout() == m_actions || item->isEmpty())
                continue;
            leadWidth += item->sizeHint().width();
            ++visibleItems;
        }
        leadWidth += std::max(0, visibleItems - 1) * m_layout->spacing();
        const int actionsWidth = m_actions->isEmpty() ? 0 : m_actions->sizeHint().width();
        const int leadStart = m_leftMargin;
        const int leadEnd = leadStart + leadWidth;
        const int actionsEnd = width() - kRightMargin;
        const int actionsStart = actionsEnd - actionsWidth;
        const int noticeStart = notice.left() - noticeGap;
        // QRect::right() is the last pixel inside, hence the + 1: a notice at 300 with width 100
        // blocks 292 up to 408, gaps included.
        const int noticeEnd = notice.right() + 1 + noticeGap;
        const bool overLead = leadWidth > 0 && noticeStart < leadEnd && noticeEnd > leadStart;
        const bool overActions = actionsWidth > 0 && noticeStart < actionsEnd && noticeEnd > actionsStart;
        if (overLead || overActions) {
            const int rowWidth = leadWidth + (actionsWidth > 0 ? m_layout->spacing() + actionsWidth : 0);
            // The inset needs a notice that reaches the end of the actions and a row that fits
            // before it. In a bar 800 wide with a notice from 500 to 791, noticeStart is 492 and
            // noticeEnd 800; a row ending at 316 fits, so the inset is 800 - 492 - 8 = 300.
            // Otherwise the row goes below: a notice bottom of 47 gives a band of 56.
            if (noticeEnd >= actionsEnd && leadStart + rowWidth <= noticeStart)
                inset = width() - noticeStart - kRightMargin;
            else
                band = notice.bottom() + 1 + noticeGap;
        }
    }
    // Applying margins can resize the bar, and a resize schedules another fit; stopping on an
    // unchanged result ends that cycle.
    if (band == m_noticeBand && inset == m_noticeInset)
        return;
    m_noticeBand = band;
    m_noticeInset = inset;
    applyMargins();
}

void AppHeaderBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(AppColors::pageBackground));
}
