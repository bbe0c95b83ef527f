/*
 * Shows the broadcast history as painted cards, with actions to write, resend and load more. The
 * model owns the data and the load state, and `refresh` turns that state into visible widgets and
 * enabled actions. The list view asks its delegate for card heights, which are cached by record
 * key and width, and uses the delegate's geometry again to find clicks on the painted button. When
 * pages are appended, the view tries to repaint only the new cards. Composing goes through the
 * model, while `openComposer` and `showPendingNotice` supply the dialog and the notice.
 */
#include "screens/customer_notifications_screen.h"

#include "screen_models/customer_notifications/notification_delivery.h"
#include "screens/customer_notifications/broadcast_composer.h"
#include "screens/notification_presets_screen.h"
#include "screens/top_customer_campaigns/campaign_parts.h"
#include "services/admin_session.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/app_feedback.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/line_icons.h"
#include "widgets/marketing/marketing_ui.h"
#include "widgets/marketing/notification_delivery_controls.h"
#include "widgets/onboarding_panel.h"
#include "widgets/kit/kit_ring_face.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_refresh.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {

// Card measuring and card painting both take their fonts from these functions. A font changed in
// only one of the two places would make the text miss the height reserved for it.
QFont notificationsTitleFont(const QWidget *context)
{
    return AppTypography::font(15, 800, context);
}

QFont notificationsSubtitleFont(const QWidget *context)
{
    return AppTypography::font(12, 600, context);
}

QFont notificationsBodyFont(const QWidget *context)
{
    return AppTypography::font(13.5, 500, context);
}

QFont notificationsButtonFont(const QWidget *context)
{
    return AppTypography::font(13, 800, context);
}

// The circle holds a 20 pixel bell with 8 pixels on each side: 8 + 20 + 8 = 36.
constexpr int kNotificationsIcon = 36;
constexpr int kNotificationsButtonHeight = 36;

// A title that is missing, null or empty falls back to "Notification", so the heading line is
// never blank.
QString notificationsTitle(const bj::object &record)
{
    const bj::value *title = record.if_contains("title");
    const QString text = title && !title->is_null() ? jsonread::text(title) : QString();
    return text.isEmpty() ? QStringLiteral("Notification") : text;
}

// Missing and null both give an empty string, for which measuring and painting leave out the body
// and the gap above it.
QString notificationsMessage(const bj::object &record)
{
    const bj::value *text = record.if_contains("text");
    return text && !text->is_null() ? jsonread::text(text) : QString();
}

// The extra width is the 16 pixel mark, 8 pixels between mark and text, and 14 pixels of padding
// on each side (28). A text 50 pixels wide gives a button of 102. The offsets used in `paint` must
// add up to the same sum.
QSize notificationsResendSize(const QWidget *context)
{
    const QFontMetrics m(notificationsButtonFont(context));
    return {m.horizontalAdvance(QStringLiteral("Resend")) + 16 + 8 + 28, kNotificationsButtonHeight};
}

// The forward-to-inbox mark of the "Resend" button.
void paintNotificationsForward(QPainter &p, const QRectF &box, const QColor &color)
{
    p.save();
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // In a 16 by 16 box the envelope covers x 1 to 11 and y 3 to 13. The arrow runs along y 12
    // from x 10 to its tip at x 16, so it starts just inside the envelope's right edge.
    const QRectF r = box.adjusted(1, 3, -5, -3);
    p.drawRoundedRect(r, 1.5, 1.5);
    QPainterPath flap;
    flap.moveTo(r.topLeft());
    flap.lineTo(r.center().x(), r.center().y());
    flap.lineTo(r.topRight());
    p.drawPath(flap);
    const QPointF tip(box.right(), r.bottom() - 1);
    p.drawLine(QPointF(box.right() - 6, tip.y()), tip);
    p.drawLine(QPointF(box.right() - 2.5, tip.y() - 3), tip);
    p.drawLine(QPointF(box.right() - 2.5, tip.y() + 3), tip);
    p.restore();
}

// Takes a guarded pointer by value, so the coroutine keeps its own copy and pushes nothing if the
// page is already gone.
QCoro::Task<void> notificationsOpenPresets(QPointer<QWidget> context)
{
    if (!context)
        co_return;
    QCoro::Task<void> push = CampaignParts::pushAndWait(context, new NotificationPresetsScreen);
    co_await std::move(push);
}

} // namespace

// ---- Card delegate -------------------------------------------------------------------------

BroadcastCardDelegate::BroadcastCardDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

// The next `sizeHint` for this key measures the card again.
void BroadcastCardDelegate::forget(const QString &key)
{
    m_heights.remove(key);
}

void BroadcastCardDelegate::forgetAll()
{
    m_heights.clear();
}

// Used for both painting and hit testing, so the click area matches the drawn button. Wide cards
// have it at the top right, narrow ones at the bottom right. `QRect::right()` is the last pixel
// inside, hence the + 1: with right() 399, a padding of 16 and a width of 100, the button covers
// 284 to 383 and leaves 16 pixels free.
QRect BroadcastCardDelegate::resendRect(const QRect &card, const bj::object &record, const QWidget *context) const
{
    const QSize size = notificationsResendSize(context);
    if (card.width() >= wideFrom)
        return QRect(card.right() - padding - size.width() + 1, card.top() + padding, size.width(), size.height());
    return QRect(card.right() - padding - size.width() + 1, card.top() + cardHeight(record, card.width(), context) - padding - size.height(),
                 size.width(), size.height());
}

// Adds up the same blocks that `paint` draws, in the same order: heading, optional message,
// delivery summary and, on narrow cards, a row for the button. Any spacing changed here must
// change in `paint` too, or content will overlap or leave a hole. The gap between cards is not
// included.
int BroadcastCardDelegate::cardHeight(const bj::object &record, int width, const QWidget *context) const
{
    const bool wide = width >= wideFrom;
    const int inner = std::max(1, width - 2 * padding);
    const QFontMetrics title(notificationsTitleFont(context));
    const QFontMetrics subtitle(notificationsSubtitleFont(context));
    const QString created = broadcastCreatedText(record.if_contains("createdAt"));
    int heading = title.height() + (created.isEmpty() ? 0 : 2 + subtitle.height());
    // The heading is at least as tall as what stands beside it: the button on wide cards, the icon
    // on narrow ones.
    heading = std::max(heading, wide ? kNotificationsButtonHeight : kNotificationsIcon);
    int h = padding + heading;
    const QString message = notificationsMessage(record);
    if (!message.isEmpty()) {
        const QFontMetrics body(notificationsBodyFont(context));
        // The huge height lets the text wrap to as many lines as it needs; only the width limits
        // it.
        h += 10 + body.boundingRect(QRect(0, 0, inner, 1000000), Qt::TextWordWrap, message).height();
    }
    h += 12 + NotificationDeliveryResult::heightFor(notificationDeliverySummary(record), inner, context);
    if (!wide)
        h += 12 + kNotificationsButtonHeight;
    return h + padding;
}

// Measuring wraps text, so the result is kept per record key. A cached height counts only for the
// width it was measured at; after a resize the entry is measured again and overwritten. The cache
// holds the bare card height, and the gap is added on return.
QSize BroadcastCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const BroadcastHistoryModel *>(index.model());
    const QWidget *view = option.widget;
    // Cards fill the viewport, so its width is the one to wrap at; the option's rectangle serves
    // only when there is no view.
    const int width = view ? static_cast<const QAbstractItemView *>(view)->viewport()->width() : option.rect.width();
    if (!model)
        return {width, 0};
    const QString key = model->keyAt(index.row());
    const auto it = m_heights.constFind(key);
    if (it != m_heights.constEnd() && it->width == width)
        return {width, it->height + gap};
    const int height = cardHeight(model->recordAt(index.row()), width, view);
    m_heights.insert(key, Measure{width, height});
    return {width, height + gap};
}

void BroadcastCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const BroadcastHistoryModel *>(index.model());
    if (!model)
        return;
    const QWidget *view = option.widget;
    const bj::object &record = model->recordAt(index.row());
    // The item's rectangle includes the gap below the card, which stays unpainted.
    const QRect card = option.rect.adjusted(0, 0, 0, -gap);
    const bool wide = card.width() >= wideFrom;
    QPainter &p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    kitPaintRingedFace(p, card, 16, QColor::fromRgba(AppColors::borderLight), Qt::white);
    if (option.state & QStyle::State_HasFocus) {
        p.setPen(QPen(AppColors::accent(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(card).adjusted(1, 1, -1, -1), 16, 16);
    }

    const int left = card.left() + padding;
    const int inner = card.width() - 2 * padding;
    int y = card.top() + padding;
    const QColor accent = AppColors::accent();
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::over(accent, 0.14));
    p.drawEllipse(QRect(left, y, kNotificationsIcon, kNotificationsIcon));
    LineIcons::paint(p, LineIcon::bell, QRectF(left + 8, y + 8, 20, 20), accent);

    const QRect resend = resendRect(card, record, view);
    const int textLeft = left + kNotificationsIcon + 12;
    // On wide cards the title stops 12 pixels before the button. On narrow cards the button sits
    // at the bottom, so the title may use the full width.
    const int textRight = wide ? resend.left() - 12 : card.right() - padding;
    const QFont titleFont = notificationsTitleFont(view);
    const QFontMetrics title(titleFont);
    const QFontMetrics subtitle(notificationsSubtitleFont(view));
    const QString created = broadcastCreatedText(record.if_contains("createdAt"));
    int heading = title.height() + (created.isEmpty() ? 0 : 2 + subtitle.height());
    const int headingBox = std::max(heading, wide ? kNotificationsButtonHeight : kNotificationsIcon);
    // Centres the title and date in the heading box: 30 pixels of text in a box of 36 start 3
    // pixels down.
    int ty = y + (headingBox - heading) / 2;
    p.setFont(titleFont);
    p.setPen(QColor::fromRgba(AppColors::textDark));
    // On a very narrow card the space can become negative, so the eliding width is held at 0 or
    // more.
    p.drawText(QRect(textLeft, ty, textRight - textLeft, title.height()), Qt::AlignLeft | Qt::AlignVCenter,
               title.elidedText(notificationsTitle(record), Qt::ElideRight, std::max(0, textRight - textLeft)));
    if (!created.isEmpty()) {
        p.setFont(notificationsSubtitleFont(view));
        p.setPen(QColor::fromRgba(AppColors::textMuted));
        p.drawText(QRect(textLeft, ty + title.height() + 2, textRight - textLeft, subtitle.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, created);
    }
    y += headingBox;

    const QString message = notificationsMessage(record);
    if (!message.isEmpty()) {
        y += 10;
        const QFont bodyFont = notificationsBodyFont(view);
        // Measured with the same font, width and flags as in `cardHeight`, so the text fits the
        // space reserved there.
        const QRect textRect = QFontMetrics(bodyFont).boundingRect(QRect(0, 0, inner, 1000000), Qt::TextWordWrap, message);
        p.setFont(bodyFont);
        p.setPen(QColor::fromRgba(AppColors::textSecondary));
        p.drawText(QRect(left, y, inner, textRect.height()), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, message);
        y += textRect.height();
    }
    y += 12;
    const NotificationDeliverySummary summary = notificationDeliverySummary(record);
    NotificationDeliveryResult::paint(p, QRect(left, y, inner, NotificationDeliveryResult::heightFor(summary, inner, view)),
                                      summary, view);

    // The outlined "Resend" button.
    p.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1.2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(resend).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const QColor ink = QColor::fromRgba(AppColors::textDark);
    paintNotificationsForward(p, QRectF(resend.left() + 14, resend.center().y() - 8, 16, 16), ink);
    p.setFont(notificationsButtonFont(view));
    p.setPen(ink);
    // The text starts after 14 pixels of padding, the 16 pixel mark and 8 pixels of space, the
    // same parts that `notificationsResendSize` adds up.
    p.drawText(resend.adjusted(14 + 16 + 8, 0, -14, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Resend"));
    p.restore();
}

// ---- List ----------------------------------------------------------------------------------

BroadcastListView::BroadcastListView(BroadcastHistoryModel *model, std::function<void(const bj::object &)> onResend,
                                     QWidget *parent)
    : QListView(parent), m_model(model), m_delegate(new BroadcastCardDelegate(this)), m_onResend(std::move(onResend))
{
    setObjectName(QStringLiteral("notifications-list"));
    setAccessibleName(QStringLiteral("Delivery history"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    setModel(model);
    setItemDelegate(m_delegate);
    // After a reset the cached heights may belong to records that are no longer listed.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { m_delegate->forgetAll(); });
    // A reset, removal, move or reorder can shift cards already on screen, so the next layout must
    // repaint everything.
    const auto notOnlyAppended = [this] { m_appendOnly = false; };
    connect(model, &QAbstractItemModel::modelReset, this, notOnlyAppended);
    connect(model, &QAbstractItemModel::rowsRemoved, this, notOnlyAppended);
    connect(model, &QAbstractItemModel::rowsMoved, this, notOnlyAppended);
    connect(model, &QAbstractItemModel::layoutChanged, this, notOnlyAppended);
}

// Takes a snapshot that `doItemsLayout` compares with the new layout to see whether painting the
// new cards is enough. The model already holds the new rows here: 20 rows added to 20 arrive as
// start 20 and end 39 with a row count of 40, which counts as appended at the end.
void BroadcastListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    const bool atEnd = !parent.isValid() && end == m_model->rowCount() - 1;
    if (m_appendedFrom < 0) {
        // The first page since the last layout: remember what is on screen before the view
        // forgets its row positions.
        m_appendedFrom = start;
        m_appendOnly = atEnd && isVisible();
        m_offsetBeforeAppend = verticalOffset();
        m_widthBeforeAppend = viewport()->width();
        m_shownBeforeAppend.clear();
        const QRect port = viewport()->rect();
        const QModelIndex top = indexAt(port.topLeft());
        // Records the old rows from the top of the viewport down to its bottom edge. A row without
        // a rectangle has no known position to compare, so the partial repaint is given up.
        for (int row = top.isValid() ? top.row() : 0; m_appendOnly && row < start; ++row) {
            const QRect rect = visualRect(m_model->index(row));
            if (rect.isEmpty()) {
                m_appendOnly = false;
                break;
            }
            if (rect.top() > port.bottom())
                break;
            m_shownBeforeAppend.append({row, rect});
        }
    } else if (!atEnd) {
        // A further insert before the layout keeps the first snapshot and first row, so the new
        // area covers both pages. An insert anywhere but at the end rules the partial repaint out.
        m_appendOnly = false;
    }
    // The base call comes last because the positions read above are lost with it.
    QListView::rowsInserted(parent, start, end);
}

// Lays out as usual, but after a pure append repaints only the new cards. Anything else takes the
// plain path with a full repaint.
void BroadcastListView::doItemsLayout()
{
    const int appendedFrom = m_appendedFrom;
    const bool appendOnly = m_appendOnly;
    // The pending state is cleared before the layout runs, so each snapshot serves one layout
    // only.
    m_appendedFrom = -1;
    m_appendOnly = false;
    if (appendedFrom < 0 || !appendOnly) {
        QListView::doItemsLayout();
        return;
    }
    QWidget *port = viewport();
    const bool wasOff = port->testAttribute(Qt::WA_UpdatesDisabled);
    // Drops the full repaint the base layout would request. The attribute is set directly because
    // `setUpdatesEnabled(true)` would itself schedule a repaint of the whole viewport.
    port->setAttribute(Qt::WA_UpdatesDisabled, true);
    QListView::doItemsLayout();
    port->setAttribute(Qt::WA_UpdatesDisabled, wasOff);
    // Scroll offset, width and every recorded rectangle must be as before. If one differs, the
    // pixels on screen are out of date and the whole viewport is painted.
    bool unmoved = verticalOffset() == m_offsetBeforeAppend && port->width() == m_widthBeforeAppend;
    for (const ShownRow &shown : std::as_const(m_shownBeforeAppend))
        unmoved = unmoved && visualRect(m_model->index(shown.row)) == shown.rect;
    m_shownBeforeAppend.clear();
    if (!unmoved) {
        port->update();
        return;
    }
    QRect fresh;
    // Rows run downwards, so the first new row outside the viewport ends the search. If the page
    // was added entirely below the visible part, `fresh` stays empty and nothing is painted.
    for (int row = appendedFrom; row < m_model->rowCount(); ++row) {
        const QRect rect = visualRect(m_model->index(row)).intersected(port->rect());
        if (rect.isEmpty())
            break;
        fresh |= rect;
    }
    // Below the last card the list's empty tail may have been painted; it stays empty.
    if (!fresh.isEmpty())
        port->update(fresh);
}

void BroadcastListView::dataChanged(const QModelIndex &from, const QModelIndex &to, const QList<int> &roles)
{
    // QListView lays every row out again on any change; a record whose card keeps its height
    // only needs its own row painted.
    bool moved = false;
    for (int row = from.row(); row <= to.row(); ++row) {
        // The laid-out height includes the gap, so the gap is added to the new height before the
        // two are compared.
        const int before = visualRect(m_model->index(row)).height();
        m_delegate->forget(m_model->keyAt(row));
        const int after = m_delegate->cardHeight(m_model->recordAt(row), viewport()->width(), this) + BroadcastCardDelegate::gap;
        moved = moved || before != after;
    }
    // Calling the QAbstractItemView version directly skips QListView's new layout and leaves only
    // the repaint of the changed rows.
    if (moved)
        QListView::dataChanged(from, to, roles);
    else
        QAbstractItemView::dataChanged(from, to, roles);
}

// Removes the gap from the item's rectangle so that it matches the card given to `paint`. A row
// without a rectangle gives an empty result, which contains no click.
QRect BroadcastListView::resendButtonRect(int row) const
{
    const QRect rect = visualRect(m_model->index(row));
    if (rect.isEmpty())
        return {};
    return m_delegate->resendRect(rect.adjusted(0, 0, 0, -BroadcastCardDelegate::gap), m_model->recordAt(row), this);
}

void BroadcastListView::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid()
        && resendButtonRect(index.row()).contains(event->position().toPoint()) && m_onResend) {
        // The local copy stays valid even if the callback leads to a change of the model's rows.
        const bj::object record = m_model->recordAt(index.row());
        m_onResend(record);
        event->accept();
        return;
    }
    QListView::mouseReleaseEvent(event);
}

// The button is only painted and cannot take focus, so Return, Enter and Space on the current card
// stand in for a click on it.
void BroadcastListView::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        && currentIndex().isValid() && m_onResend) {
        const bj::object record = m_model->recordAt(currentIndex().row());
        m_onResend(record);
        return;
    }
    QListView::keyPressEvent(event);
}

void BroadcastListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // Only the width affects how text wraps and where the button goes. A change of height alone
    // keeps all card heights, so no new layout is requested for it.
    if (viewport()->width() != m_measuredWidth) {
        m_measuredWidth = viewport()->width();
        scheduleDelayedItemsLayout();
    }
}

// ---- Page ----------------------------------------------------------------------------------

CustomerNotificationsScreen::CustomerNotificationsScreen(QWidget *parent)
    : AdaptiveAdminScaffold(parent), m_model(new CustomerNotificationsModel(this, this))
{
    setObjectName(QStringLiteral("customer-notifications-screen"));
    m_refreshButton = new AppIconButton(LineIcons::icon(LineIcon::refresh, QColor::fromRgba(AppColors::textDark), 22),
                                        QStringLiteral("Refresh notifications"));
    m_refreshButton->setObjectName(QStringLiteral("notifications-refresh"));
    CampaignParts::setUpPage(this, QStringLiteral("Customer notifications"), {m_refreshButton});
    setMaxContentWidths(1000, 1000);
    // The shortcuts do not go through the refresh button, whose action is removed during a load,
    // so they check the load state themselves.
    kitAddRefreshShortcuts(this, [this] {
        if (!m_model->isLoading())
            reload();
    });

    auto *page = new QWidget;
    auto *pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    m_signedOut = kitWrappedText(QStringLiteral("Sign in as an owner or manager."), 15, 700, AppColors::of(AppColors::textSecondary));
    m_signedOut->setObjectName(QStringLiteral("notifications-signed-out"));
    m_signedOut->setAlignment(Qt::AlignCenter);
    pageColumn->addWidget(m_signedOut);

    m_content = new QWidget;
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(isTablet(this) ? dashboardMatchedContentPadding(this) : QMargins(16, 14, 16, 16));
    column->setSpacing(12);
    auto *create = new AppElevatedButton(QStringLiteral("New notification"));
    create->setObjectName(QStringLiteral("notifications-new"));
    create->setIcon(LineIcons::icon(LineIcon::add, QColor::fromRgba(AppColors::textDark), 18));
    create->setOnPressed([this] { runDetached(m_model->compose(), "notifications: compose"); });
    auto *presets = new AppOutlinedButton(QStringLiteral("Saved presets"));
    presets->setObjectName(QStringLiteral("notifications-presets"));
    presets->setIcon(LineIcons::icon(LineIcon::label, QColor::fromRgba(AppColors::textDark), 18));
    QPointer<CustomerNotificationsScreen> self(this);
    // The lambda is not a coroutine itself: it passes a guarded pointer by value and returns the
    // task, so the running coroutine does not depend on the lambda's captures.
    presets->setOnPressedAsync([self]() -> QCoro::Task<void> {
        return notificationsOpenPresets(QPointer<QWidget>(self.data()));
    });
    column->addWidget(new MarketingHeader(QStringLiteral("Customer notifications"),
                                          QStringLiteral("Updates and offers, delivered your way."), LineIcon::bell,
                                          {create, presets}));
    column->addWidget(kitWrappedText(QStringLiteral("Delivery history"), 16, 900, AppColors::of(AppColors::textDark)));
    m_error = new OnboardingNotice(QString(), true);
    m_error->setObjectName(QStringLiteral("notifications-error"));
    column->addWidget(m_error);
    m_loading = new OnboardingSkeleton;
    m_loading->setObjectName(QStringLiteral("notifications-loading"));
    column->addWidget(m_loading);
    m_empty = new OnboardingPanel(kitWrappedText(QStringLiteral("No notifications sent yet."), 14, 700, AppColors::of(AppColors::textSecondary)));
    m_empty->setObjectName(QStringLiteral("notifications-empty"));
    column->addWidget(m_empty);
    // Resend starts from the whole record of the card. The guarded pointer makes the callback do
    // nothing once the page is gone.
    m_list = new BroadcastListView(m_model->history(), [self](const bj::object &record) {
        if (self)
            runDetached(self->m_model->compose(record), "notifications: resend");
    });
    column->addWidget(m_list, 1);
    m_loadMore = new AppOutlinedButton(QStringLiteral("Load more"));
    m_loadMore->setObjectName(QStringLiteral("notifications-load-more"));
    column->addWidget(m_loadMore, 0, Qt::AlignHCenter);
    pageColumn->addWidget(m_content, 1);
    setBody(page);

    connect(m_model, &CustomerNotificationsModel::changed, this, &CustomerNotificationsScreen::refresh);
    // The row count decides between list, skeleton and empty panel, so changes to the history
    // refresh the page as well as the model's own signal.
    connect(m_model->history(), &QAbstractItemModel::modelReset, this, &CustomerNotificationsScreen::refresh);
    connect(m_model->history(), &QAbstractItemModel::rowsInserted, this, &CustomerNotificationsScreen::refresh);
    connect(&AdminSession::instance(), &AdminSession::sessionChanged, this, &CustomerNotificationsScreen::refresh);
    // Started after the connections so that no change it reports is missed. The `refresh` that
    // follows sets the first state even if nothing was reported.
    m_model->start();
    refresh();
}

CustomerNotificationsScreen::~CustomerNotificationsScreen()
{
    // Runs in the destructor body, while the screen's own members still exist.
    m_model->dispose();
}

void CustomerNotificationsScreen::showEvent(QShowEvent *event)
{
    AdaptiveAdminScaffold::showEvent(event);
    refresh();
}

// Calls `load` without an argument, whereas "Load more" passes true.
void CustomerNotificationsScreen::reload()
{
    runDetached(m_model->load(), "notifications: refresh");
}

// Derives the whole page from the current state, so it may be called at any time and in any order.
// A first load shows the skeleton. A load with rows present keeps the list and changes the lower
// button to "Loading…" if there is a next page. A failed first load shows the error without the
// "No notifications sent yet." panel.
void CustomerNotificationsScreen::refresh()
{
    const bool allowed = m_model->isAllowed();
    m_signedOut->setVisible(!allowed);
    m_content->setVisible(allowed);
    if (allowed)
        m_refreshButton->setOnPressed([this] { reload(); });
    else
        m_refreshButton->clearAction();
    if (!allowed)
        return;
    const bool loading = m_model->isLoading();
    const bool empty = m_model->history()->rowCount() == 0;
    // Takes back the action set above, so the button cannot start a second load while one is
    // running.
    if (loading)
        m_refreshButton->clearAction();
    m_error->setVisible(m_model->error().has_value());
    if (m_model->error())
        m_error->setText(*m_model->error());
    m_loading->setVisible(loading && empty);
    m_empty->setVisible(!loading && !m_model->error() && empty);
    m_list->setVisible(!empty);
    // Depends only on there being a next page, so the button stays in place during a load and just
    // loses its action.
    m_loadMore->setVisible(m_model->hasNext());
    m_loadMore->setText(loading ? QStringLiteral("Loading…") : QStringLiteral("Load more"));
    if (loading)
        m_loadMore->clearAction();
    else
        m_loadMore->setOnPressed([this] { runDetached(m_model->load(true), "notifications: load more"); });
}

// Completes when the composer closes, so an awaiting caller continues only after that.
QCoro::Task<void> CustomerNotificationsScreen::openComposer(std::optional<bj::object> pending,
                                                            std::optional<bj::object> notification)
{
    QCoro::Task<void> composer = BroadcastComposer::open(this, std::move(pending), std::move(notification));
    co_await std::move(composer);
}

// `review` becomes the action behind the "Review pending" button of the snack bar.
void CustomerNotificationsScreen::showPendingNotice(std::function<void()> review)
{
    AppFeedback::showActionSnackBar(this, CustomerNotificationsModel::pendingNoticeText, QStringLiteral("Review pending"),
                                    std::move(review));
}
