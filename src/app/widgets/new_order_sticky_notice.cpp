/*
 * Floats a small card over the pages while the order monitor wants a notice shown, and opens Live
 * Orders when it is clicked. Signals from the monitor, the appearance settings and the session all
 * lead to rebuild(), which reads the current state and creates, updates or retires the card.
 * place() then works out the geometry from the area that the surrounding layer passes on with each
 * resize. Hovering the card starts a timer that opens a second card with the full wording, and
 * both cards hand clicks and hover back to the notice. The notice also keeps its place reserved
 * while the session may see it, even when no card shows.
 */
#include "widgets/new_order_sticky_notice.h"

#include "models/admin_profile.h"
#include "navigation/app_navigator.h"
#include "navigation/floating_notice_area.h"
#include "services/admin_appearance_service.h"
#include "services/admin_session.h"
#include "services/new_order_monitor_service.h"
#include "theme/app_glyph.h"
#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/kit/kit_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QChildEvent>
#include <QEasingCurve>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace {

const QString kLiveOrdersRoute = QStringLiteral("/live-orders");
// elideKeepingBranch() searches for exactly this text between brand and branch. A place name
// joined in another way is simply cut at its end.
const QString kPlaceSeparator = QStringLiteral(" \u00B7 ");

// Resting card metrics (logical pixels).
constexpr int kRestHeight = 36;
constexpr int kRestTile = 26;
// The tile starts clear of the close mark's circle at the top left corner.
constexpr int kRestTileLeft = 14;
constexpr int kRestGap = 7;
constexpr int kRestPadRight = 7;
constexpr int kRestPillHeight = 22;
// The widest total the pill shows: the card is measured for it, so its size never follows the total.
const QString kWidestPill = QStringLiteral("99+");

// Details card metrics (logical pixels).
constexpr int kPadX = 14;
constexpr int kPadY = 12;
constexpr int kTile = 38;
constexpr int kGap = 12;
constexpr int kPillHeight = 24;
constexpr int kArrow = 18;
constexpr int kMaxCompactWidth = 520;
// Between the resting card and the details below it.
constexpr int kDetailsGap = 6;

constexpr int kCloseMark = 20;
// The close mark takes clicks a little around its circle: a click that just misses a mark this
// small must not land on the card, which opens another page.
constexpr int kCloseHit = 28;
constexpr double kSlideFraction = 0.18;
constexpr int kInMs = 280;
constexpr int kOutMs = 200;
// A dialog or sheet above the pages: the card shows, faded, and takes no action.
constexpr double kInertOpacity = 0.45;

const QColor kPillColor(AppColors::textDark);

QFont titleFont(const QWidget *context)
{
    return AppTypography::font(14.0, 700, context);
}

QFont subtitleFont(const QWidget *context)
{
    return AppTypography::font(12.5, 500, context);
}

QFont noticePillFont(const QWidget *context)
{
    return AppTypography::font(12.0, 700, context);
}

// Text width plus 8 on each side, but at least 4 more than the height, so short totals stay a pill
// and do not shrink to a circle. At height 22, a digit 7 wide would give 23 and is raised to 26.
int pillWidth(const QString &text, const QWidget *context, int height)
{
    return std::max(height + 4, QFontMetrics(noticePillFont(context)).horizontalAdvance(text) + 16);
}

// Dark marks on a light primary, white ones on a dark primary.
QColor onColor(const QColor &background)
{
    return background.lightnessF() > 0.6 ? QColor(AppColors::textDark) : QColor(Qt::white);
}

// The outline is given in fractions of box, so one drawing serves both tiles: 16 pixels in the
// resting card (26 less 5 on each side) and 22 in the details (38 less 8 on each side).
void paintBell(QPainter &p, const QRectF &box, const QColor &color)
{
    const double w = box.width();
    const double h = box.height();
    const double x = box.x();
    const double y = box.y();
    QPainterPath bell;
    bell.moveTo(x + w * 0.50, y + h * 0.14);
    bell.cubicTo(x + w * 0.30, y + h * 0.14, x + w * 0.24, y + h * 0.32, x + w * 0.24, y + h * 0.48);
    bell.lineTo(x + w * 0.24, y + h * 0.62);
    bell.lineTo(x + w * 0.14, y + h * 0.74);
    bell.lineTo(x + w * 0.86, y + h * 0.74);
    bell.lineTo(x + w * 0.76, y + h * 0.62);
    bell.lineTo(x + w * 0.76, y + h * 0.48);
    bell.cubicTo(x + w * 0.76, y + h * 0.32, x + w * 0.70, y + h * 0.14, x + w * 0.50, y + h * 0.14);
    bell.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(bell);
    // The clapper spans 0.73 to 0.91 of the height, so it meets the rim at 0.74 without a gap.
    p.drawEllipse(QPointF(x + w * 0.50, y + h * 0.82), w * 0.09, h * 0.09);
}

// The white card with its soft shadow and a border in the primary colour.
void paintCardFace(QPainter &p, const QRectF &card, double radius, const QColor &primary)
{
    // Six stacked layers build the shadow, with alpha falling from 12 to 2 as they grow. The
    // outermost reaches 4.8 pixels to the sides, 2.4 up and 6.6 down, and the widget's margin
    // around the card has to hold that or the shadow is clipped. More steps would need another
    // alpha formula, as 14 - 2 * i is zero at 7 and negative after it.
    for (int i = 1; i <= 6; ++i) {
        QColor shade(0, 0, 0, 14 - 2 * i);
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawRoundedRect(card.adjusted(-i * 0.8, -i * 0.4, i * 0.8, i * 1.1), radius + i, radius + i);
    }
    QColor border = primary;
    border.setAlphaF(0.8);
    p.setPen(QPen(border, 1.5));
    p.setBrush(Qt::white);
    // Half of the 1.5 pen width, so that the stroke stays within the card rectangle.
    p.drawRoundedRect(card.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
}

void paintPill(QPainter &p, const QRectF &pill, const QString &text, const QWidget *context)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kPillColor);
    p.drawRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
    p.setPen(Qt::white);
    p.setFont(noticePillFont(context));
    p.drawText(pill, Qt::AlignCenter, text);
}

// The small round close mark at the resting card's top left corner. It never takes the keyboard
// focus: Tab from a form must not end up on it.
class CloseMark : public QAbstractButton
{
public:
    explicit CloseMark(QWidget *parent)
        : QAbstractButton(parent)
    {
        // modalStateChanged() finds the button by this name, so the two strings have to change
        // together.
        setObjectName(QStringLiteral("new-order-notice-close"));
        setAccessibleName(QStringLiteral("Hide new order notice for 3 minutes"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(kCloseHit, kCloseHit);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            p.setOpacity(kInertOpacity);
        // (28 - 20) / 2 = 4, plus 1 to leave room for the pen, gives a circle 18 wide. The rim
        // around it takes clicks but is not painted.
        const double inset = (kCloseHit - kCloseMark) / 2.0;
        const QRectF r = QRectF(rect()).adjusted(inset + 1, inset + 1, -inset - 1, -inset - 1);
        p.setPen(QPen(QColor(AppColors::borderLight), 1));
        p.setBrush(underMouse() && isEnabled() ? QColor(AppColors::placeholderFill) : QColor(Qt::white));
        p.drawEllipse(r);
        AppGlyphs::paint(p, AppGlyph::close, r.adjusted(5, 5, -5, -5), QColor(AppColors::textSecondary));
    }
};

} // namespace

// ---- NewOrderStickyNotice -----------------------------------------------------------------

NewOrderStickyNotice::Texts NewOrderStickyNotice::textsFor(int total, int count, const QString &name,
                                                           bool forDifferentBranch)
{
    // Title and pill can show different numbers: for another branch the title uses that branch's
    // count, while the pill shows the total. With total 5, count 2 and the name "Brand · North",
    // the title is "2 new orders at Brand · North" and the pill "5".
    Texts texts;
    const QString trimmedName = name.trimmed();
    if (forDifferentBranch) {
        const QString place = trimmedName.isEmpty() ? QStringLiteral("another branch") : trimmedName;
        if (count > 1)
            texts.title = QString::number(count) + QStringLiteral(" new orders at ") + place;
        else
            texts.title = QStringLiteral("New order at ") + place;
        if (trimmedName.isEmpty())
            texts.subtitle = QStringLiteral("Tap to shift branch and respond.");
        else
            texts.subtitle = QStringLiteral("Tap to shift to ") + trimmedName + QStringLiteral(".");
        // Stays empty for the current branch and for an unnamed one, which makes
        // elideKeepingBranch() fall back to a plain cut at the end.
        texts.place = trimmedName;
    } else {
        if (total == 1)
            texts.title = QStringLiteral("New order is waiting");
        else
            texts.title = QString::number(total) + QStringLiteral(" new orders are waiting");
        texts.subtitle = QStringLiteral("Open Live Orders to review and respond.");
    }
    // 99 is still written out and 100 becomes "99+". faceSize() measures kWidestPill, so a longer
    // form here would need that constant changed too.
    texts.pill = total < 100 ? QString::number(total) : QStringLiteral("99+");
    return texts;
}

// Shortens the brand before the branch, because the branch tells the user where a click leads.
// "New order at Brand · North" first becomes something like "New order at Br… · North", then "New
// order at North", and only then is the end cut. Text that fits comes back unchanged.
QString NewOrderStickyNotice::elideKeepingBranch(const QString &text, const QString &place,
                                                 const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const qsizetype at = place.isEmpty() ? -1 : text.indexOf(place);
    // The last separator counts, so "A · B · C" has the brand "A · B" and the branch "C". A
    // separator at position 0 leaves no brand to shorten and is treated like none.
    const qsizetype separator = place.lastIndexOf(kPlaceSeparator);
    if (at < 0 || separator <= 0)
        return metrics.elidedText(text, Qt::ElideRight, width);
    const QString before = text.left(at);
    const QString after = text.mid(at + place.size());
    const QString brand = place.left(separator);
    const QString branch = place.mid(separator + kPlaceSeparator.size());
    const QString kept = kPlaceSeparator + branch;
    const int room = width - metrics.horizontalAdvance(before + kept + after);
    // At least a letter of the brand and the ellipsis, or the brand goes altogether.
    if (room >= metrics.horizontalAdvance(brand.left(1) + QStringLiteral("\u2026"))) {
        // The joined text is measured again below, since the widths of separately measured parts
        // need not add up to the width of the whole.
        const QString cutBrand = metrics.elidedText(brand, Qt::ElideRight, room);
        const QString candidate = before + cutBrand + kept + after;
        if (!cutBrand.isEmpty() && metrics.horizontalAdvance(candidate) <= width)
            return candidate;
    }
    return metrics.elidedText(before + branch + after, Qt::ElideRight, width);
}

NewOrderStickyNotice::NewOrderStickyNotice(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("new-order-sticky-notice"));
    setFocusPolicy(Qt::NoFocus);
    hide();
    m_openTimer.setSingleShot(true);
    m_openTimer.setInterval(detailsOpenDelayMs);
    connect(&m_openTimer, &QTimer::timeout, this, &NewOrderStickyNotice::openDetails);
    m_closeTimer.setSingleShot(true);
    m_closeTimer.setInterval(detailsCloseDelayMs);
    connect(&m_closeTimer, &QTimer::timeout, this, [this] {
        // Card and details are separate widgets, so moving from one to the other first counts as
        // leaving. The details close only if the pointer is on neither when the delay ends.
        const bool pointerOn = (m_card && m_card->underMouse()) || (m_details && m_details->underMouse());
        if (!pointerOn)
            closeDetails();
    });
    NewOrderMonitorService &monitor = NewOrderMonitorService::instance();
    connect(&monitor, &NewOrderMonitorService::changed, this, &NewOrderStickyNotice::rebuild);
    connect(&AdminAppearanceService::instance(), &AdminAppearanceService::changed, this,
            &NewOrderStickyNotice::rebuild);
    // The role decides whether the account sees the notice (and so whether its place is kept).
    connect(&AdminSession::instance(), &AdminSession::sessionChanged, this, &NewOrderStickyNotice::rebuild);
    // Picks up what the monitor already holds instead of waiting for its next signal.
    rebuild();
}

NewOrderStickyNotice::~NewOrderStickyNotice()
{
    FloatingNoticeArea::instance().reserve(parentWidget(), QRect());
    // The details are a child of the parent widget, not of the notice, so the notice has to delete
    // them itself.
    delete m_details.data();
}

NewOrderNoticeCard *NewOrderStickyNotice::card() const
{
    return m_card;
}

// Null also while the details exist but are hidden, so a caller gets them only when they show.
NewOrderNoticeDetails *NewOrderStickyNotice::details() const
{
    return m_details && m_details->isVisible() ? m_details.data() : nullptr;
}

// The resting card without its shadow, in the parent's coordinates, at the top right of the area.
// QRect::right() is the last pixel inside, hence the + 1: in an area 1000 wide starting at 0, with
// inset 14 and a face 90 wide, left is 999 + 1 - 14 - 90 = 896, which leaves 14 free.
QRect NewOrderStickyNotice::faceRect() const
{
    if (m_area.isEmpty())
        return {};
    const QSize face = NewOrderNoticeCard::faceSize(this);
    const int inset = isCompact() ? 10 : 14;
    return QRect(m_area.right() + 1 - inset - face.width(), m_area.top() + inset, face.width(), face.height());
}

// The place to reserve: the face joined with the visible circle of the close mark, without the
// shadow. It does not depend on a card being there, so the reservation does not come and go with
// the orders. footprint() is the variant for a card that is up.
QRect NewOrderStickyNotice::slot() const
{
    if (!sessionSeesNotice())
        return {};
    const QRect face = faceRect();
    if (face.isEmpty())
        return {};
    const int margin = NewOrderNoticeCard::outerMargin;
    const int inset = (kCloseHit - kCloseMark) / 2;
    // closeMarkPosition() counts from the card widget's corner, which lies outerMargin above and
    // left of the face. The inset of 4 then leads from the 28 pixel click area to the 20 pixel
    // circle.
    const QRect closeMark(face.topLeft() - QPoint(margin, margin) + NewOrderNoticeCard::closeMarkPosition()
                              + QPoint(inset, inset),
                          QSize(kCloseMark, kCloseMark));
    return face.united(closeMark);
}

QRect NewOrderStickyNotice::footprint() const
{
    // Empty as soon as the notice is withdrawn, even while the old card still slides out, because
    // rebuild() clears m_card first.
    if (!m_card || isHidden())
        return {};
    return slot();
}

bool NewOrderStickyNotice::sessionSeesNotice() const
{
    // A rider's board never shows waiting orders, so nothing would wait that a rider could act on.
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    // A session that is signed in but has no profile yet counts as not seeing the notice.
    return AdminSession::instance().isSignedIn() && profile && profile->role() != AdminRole::rider;
}

void NewOrderStickyNotice::updateReservation()
{
    FloatingNoticeArea::instance().reserve(parentWidget(), slot());
}

void NewOrderStickyNotice::placeIn(const QRect &area)
{
    m_area = area;
    place();
    // The area's width decides whether the details are compact, and only setContent() passes that
    // on to them. place() does not call it, so the details need a full rebuild.
    if (m_details)
        rebuild();
}

bool NewOrderStickyNotice::isCompact() const
{
    return m_area.width() < compactWidthBelow;
}

// Prefers the navigator wrapped by the surrounding layer and falls back to the root one. The
// result can be null, which isInert() allows for.
AppNavigator *NewOrderStickyNotice::navigator() const
{
    if (auto *layer = qobject_cast<GlobalNewOrderNoticeLayer *>(parentWidget())) {
        if (auto *navigator = qobject_cast<AppNavigator *>(layer->child()))
            return navigator;
    }
    return rootNavigatorKey().currentState();
}

// Two kinds of dialog are checked: a modal window of the application and a dialog route on top of
// the navigator's stack. Painting, clicks, the close mark and the opening of the details all ask
// here.
bool NewOrderStickyNotice::isInert() const
{
    if (QApplication::activeModalWidget())
        return true;
    const AppNavigator *nav = navigator();
    const AppRoute *top = nav ? nav->currentRoute() : nullptr;
    return top && top->kind() == AppRoute::Kind::dialog;
}

void NewOrderStickyNotice::modalStateChanged()
{
    const bool inert = isInert();
    // Acts only on a change, so a route signal that leaves the state as it was causes no repaint.
    if (inert == m_wasInert)
        return;
    m_wasInert = inert;
    if (inert)
        closeDetails();
    if (m_card) {
        if (auto *close = m_card->findChild<QAbstractButton *>(QStringLiteral("new-order-notice-close")))
            close->setEnabled(!inert);
        m_card->setCursor(inert ? Qt::ArrowCursor : Qt::PointingHandCursor);
        // The card reads isInert() while painting, so the fade appears only with a repaint.
        m_card->update();
    }
}

// Brings the card in line with the monitor and can run any number of times. If no notice is
// wanted, the card leaves; if the total is unchanged, the card is updated in place; if it differs,
// a new card replaces the old one.
void NewOrderStickyNotice::rebuild()
{
    NewOrderMonitorService &monitor = NewOrderMonitorService::instance();
    monitor.ensureStarted();
    updateReservation();

    if (!sessionSeesNotice() || !monitor.shouldShowNotice()) {
        m_cardTotal = -1;
        closeDetails();
        NewOrderNoticeCard *leaving = m_card;
        // Cleared before the card slides out, so a notice that returns meanwhile gets a new card.
        // The destroyed handler below then finds m_card set and leaves the notice visible.
        m_card = nullptr;
        if (!leaving || !AppMotion::animationsEnabled()) {
            if (leaving)
                leaving->animateOutAndDelete();
            hide();
            return;
        }
        // Takes no clicks once the leaving card is gone.
        connect(leaving, &QObject::destroyed, this, [this] {
            if (!m_card)
                hide();
        });
        leaving->animateOutAndDelete();
        return;
    }

    const int total = monitor.pendingOrderCount();
    const bool different = monitor.noticeIsForDifferentBranch();
    const Texts texts = textsFor(total, monitor.noticeBranchOrderCount(),
                                 monitor.noticeBranchName().value_or(QString()), different);
    const QColor primary = AdminAppearanceService::instance().settings().primaryColor();
    // A new total is a new card: the old one leaves while the new one comes in, in the same place.
    const bool fresh = !m_card || m_cardTotal != total;
    if (fresh) {
        if (m_card)
            m_card->animateOutAndDelete();
        m_card = new NewOrderNoticeCard(this, total);
        m_cardTotal = total;
        // A new card starts with an enabled close mark and the hand cursor. Resetting the flag
        // lets modalStateChanged() at the end see a change if a dialog is already open, and fade
        // this card too.
        m_wasInert = false;
    }
    m_card->setContent(texts, monitor.noticeBranchId(), primary);
    // Has to come before place(), because placeDetails() measures the width from the wording set
    // here.
    if (m_details)
        m_details->setContent(texts, monitor.noticeBranchId(), !isCompact(), primary);
    show();
    raise();
    place();
    if (fresh) {
        // The card hides itself in its constructor and is shown only now, after place() has given
        // it its size.
        m_card->show();
        m_card->animateIn();
        // A hover that opened the wording stays with the card that replaced it.
        if (m_details && m_details->isVisible())
            m_details->raise();
    }
    modalStateChanged();
    setAccessibleName(texts.title);
    setAccessibleDescription(texts.subtitle);
}

void NewOrderStickyNotice::place()
{
    // Done before the early return, so an area that has become empty also clears the reservation.
    updateReservation();
    const QRect face = faceRect();
    if (face.isEmpty())
        return;
    const int margin = NewOrderNoticeCard::outerMargin;
    // The widget is larger than the face by the margin that holds the shadow. cardRect() takes the
    // same margin off again when painting and when testing clicks.
    setGeometry(face.adjusted(-margin, -margin, margin, margin));
    // A replaced card stays a child until its slide has ended, so the old and the new card are
    // both resized here.
    for (NewOrderNoticeCard *card : findChildren<NewOrderNoticeCard *>(Qt::FindDirectChildrenOnly))
        card->resize(size());
    placeDetails();
}

void NewOrderStickyNotice::placeDetails()
{
    if (!m_details || m_area.isEmpty())
        return;
    const int margin = NewOrderNoticeCard::outerMargin;
    const QRect face = faceRect();
    const int height = NewOrderNoticeDetails::cardHeight();
    int width = 0;
    int left = 0;
    if (isCompact()) {
        // Leaves 10 free on each side up to the cap: an area 360 wide gives 340, one 600 wide
        // gives 520.
        width = std::min(m_area.width() - 20, kMaxCompactWidth);
        left = m_area.left() + 10;
    } else {
        // As wide as the wording needs: it opens only under the pointer and covers nothing the
        // user is about to click, and a branch name cut short would leave them guessing where a
        // click takes them.
        width = std::min(m_details->contentWidth(), m_area.width() - 28);
        // Ends flush with the card's right edge, which lies 14 from the area's edge. The limit of
        // 28 less than the area keeps the same 14 free on the left.
        left = face.right() + 1 - width;
    }
    // An area narrower than the side gaps would give a negative width.
    width = std::max(width, 0);
    const int top = face.bottom() + 1 + kDetailsGap;
    m_details->setGeometry(QRect(left, top, width, height).adjusted(-margin, -margin, margin, margin));
}

void NewOrderStickyNotice::pointerEntered()
{
    // Runs for the card and for the details alike. If the details already show, stopping the
    // pending close is all that is needed.
    m_closeTimer.stop();
    if (!m_details || !m_details->isVisible())
        m_openTimer.start();
}

void NewOrderStickyNotice::pointerLeft()
{
    // A pointer that only passes over the card leaves before the delay ends, and the details never
    // open.
    m_openTimer.stop();
    if (m_details && m_details->isVisible())
        m_closeTimer.start();
}

void NewOrderStickyNotice::openDetails()
{
    // Things can change during the delay: the card may be gone, a dialog may have opened, or the
    // pointer may have moved on.
    if (!m_card || isInert() || !parentWidget() || !m_card->underMouse())
        return;
    if (!m_details) {
        // Created on first use and then kept, hidden between uses. The parent is the notice's own
        // parent, since the details lie below the notice's geometry and would be clipped as its
        // child.
        m_details = new NewOrderNoticeDetails(this, parentWidget());
    }
    NewOrderMonitorService &monitor = NewOrderMonitorService::instance();
    m_details->setContent(m_card->texts(), monitor.noticeBranchId(), !isCompact(),
                          AdminAppearanceService::instance().settings().primaryColor());
    placeDetails();
    m_details->show();
    m_details->raise();
}

// Stops both timers as well, otherwise a pending opening could bring the details back right after
// they were closed.
void NewOrderStickyNotice::closeDetails()
{
    m_openTimer.stop();
    m_closeTimer.stop();
    if (m_details)
        m_details->hide();
}

void NewOrderStickyNotice::activate(const std::optional<QString> &branchId)
{
    // Without a notice branch the card does not react; above a dialog it only shows.
    if (!branchId || isInert())
        return;
    closeDetails();
    runDetached(openLiveOrders(*branchId), "open live orders from notice");
}

// Takes branchId by value, because the coroutine can suspend and outlive the call in activate(); a
// reference could dangle by then. Navigator and notice are held in QPointers for the same reason:
// either may be destroyed during the wait.
QCoro::Task<void> NewOrderStickyNotice::openLiveOrders(QString branchId)
{
    QPointer<AppNavigator> navigator = rootNavigatorKey().currentState();
    if (!navigator)
        navigator = AppNavigator::of(this);
    QPointer<NewOrderStickyNotice> self(this);
    NewOrderMonitorService &monitor = NewOrderMonitorService::instance();
    const bool shifted = co_await monitor.shiftToNoticeBranch(branchId);
    // Started whether or not the shift succeeded, and before the checks that may end the
    // coroutine.
    runDetached(monitor.refresh(), "new-order poll after notice");
    // A prompt or form that came up while the branch list loaded holds the user's attention (and
    // maybe their typing): opening the board now would remove it with every page above home.
    if (!self || self->isInert())
        co_return;
    // Without a successful shift the user stays on the current page.
    if (shifted && navigator)
        navigator->pushNamedAndRemoveUntilFirst(kLiveOrdersRoute);
}

// ---- GlobalNewOrderNoticeLayer ------------------------------------------------------------

GlobalNewOrderNoticeLayer::GlobalNewOrderNoticeLayer(QWidget *child, QWidget *parent)
    : QWidget(parent), m_child(child)
{
    setObjectName(QStringLiteral("global-new-order-notice-layer"));
    auto *layout = kitColumnLayout(this, 0);
    if (child)
        layout->addWidget(child);
    // Not in the layout: it floats over the page.
    m_notice = new NewOrderStickyNotice(this);
    m_notice->raise();
    if (auto *navigator = qobject_cast<AppNavigator *>(child))
        connect(navigator, &AppNavigator::routesChanged, m_notice, &NewOrderStickyNotice::modalStateChanged);
}

void GlobalNewOrderNoticeLayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Until the first resize the notice has no area, so faceRect() is empty and place() leaves the
    // geometry alone.
    m_notice->placeIn(rect());
}

// Also runs while the constructor adds the child, before the notice exists, hence the null test.
void GlobalNewOrderNoticeLayer::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    // Whatever is added later stays under the notice.
    if (event->added() && m_notice && event->child() != m_notice) {
        // Each raise() puts its widget above all its siblings, so the details have to follow the
        // notice.
        m_notice->raise();
        if (NewOrderNoticeDetails *details = m_notice->details())
            details->raise();
    }
}

// ---- NewOrderNoticeFace -------------------------------------------------------------------

NewOrderNoticeFace::NewOrderNoticeFace(NewOrderStickyNotice *notice, QWidget *parent)
    : QWidget(parent), m_notice(notice)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

QRect NewOrderNoticeFace::cardRect() const
{
    return rect().adjusted(outerMargin, outerMargin, -outerMargin, -outerMargin);
}

void NewOrderNoticeFace::mousePressEvent(QMouseEvent *event)
{
    // Only the card face counts, not the shadow margin around it. Since the release is tested in
    // the same way, dragging off the card before letting go cancels the click.
    m_pressed = event->button() == Qt::LeftButton && cardRect().contains(event->position().toPoint());
    // Accepted even on the shadow, so that the press does not travel on to the parent widget.
    event->accept();
}

void NewOrderNoticeFace::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton
        && cardRect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    // Passes the branch set with the wording on display, so a click goes where the card said it
    // would.
    if (click && !isLeaving() && m_notice)
        m_notice->activate(m_branchId);
}

void NewOrderNoticeFace::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (m_notice && !isLeaving())
        m_notice->pointerEntered();
}

void NewOrderNoticeFace::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // Not limited to cards that stay: a pointer going off a leaving card still has to stop a
    // pending opening.
    if (m_notice)
        m_notice->pointerLeft();
}

// ---- NewOrderNoticeCard -------------------------------------------------------------------

NewOrderNoticeCard::NewOrderNoticeCard(NewOrderStickyNotice *notice, int total)
    : NewOrderNoticeFace(notice, notice), m_total(total), m_closeButton(new CloseMark(this))
{
    setObjectName(QStringLiteral("new-order-notice-card"));
    m_closeButton->move(closeMarkPosition());
    connect(static_cast<QAbstractButton *>(m_closeButton), &QAbstractButton::clicked, this, [this] {
        // The card does not remove itself. It leaves when rebuild() finds that the monitor no
        // longer wants a notice shown.
        if (m_notice && !m_notice->isInert())
            NewOrderMonitorService::instance().dismissNotice();
    });
    hide();
}

QSize NewOrderNoticeCard::faceSize(const QWidget *context)
{
    // With "99+" measuring 24, the pill is 40 wide and the face 14 + 26 + 7 + 40 + 7 = 94.
    const int width = kRestTileLeft + kRestTile + kRestGap + pillWidth(kWidestPill, context, kRestPillHeight)
        + kRestPadRight;
    return {width, kRestHeight};
}

void NewOrderNoticeCard::setContent(const NewOrderStickyNotice::Texts &texts, const std::optional<QString> &branchId,
                                    const QColor &primary)
{
    m_texts = texts;
    m_branchId = branchId;
    m_primary = primary;
    setAccessibleName(texts.title);
    setAccessibleDescription(texts.subtitle);
    // A repaint is enough, since the size is the same for every total.
    update();
}

void NewOrderNoticeCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_notice && m_notice->isInert())
        p.setOpacity(kInertOpacity);
    const QRectF card = QRectF(cardRect());
    paintCardFace(p, card, 12, m_primary);

    const QRectF tile(card.left() + kRestTileLeft, card.center().y() - kRestTile / 2.0, kRestTile, kRestTile);
    p.setPen(Qt::NoPen);
    p.setBrush(m_primary);
    p.drawRoundedRect(tile, 8, 8);
    paintBell(p, tile.adjusted(5, 5, -5, -5), onColor(m_primary));

    // The pill keeps to the right end of the room measured for the widest total.
    const int pillW = pillWidth(m_texts.pill, this, kRestPillHeight);
    const QRectF pill(card.right() - kRestPadRight - pillW, card.center().y() - kRestPillHeight / 2.0, pillW,
                      kRestPillHeight);
    paintPill(p, pill, m_texts.pill, this);
}

void NewOrderNoticeCard::animateIn()
{
    runSlide(true);
}

void NewOrderNoticeCard::animateOutAndDelete()
{
    // A second call must not restart the slide or schedule the deletion anew.
    if (m_leaving)
        return;
    m_leaving = true;
    // Disabling reaches child widgets too, so the close mark stops working along with the card.
    setEnabled(false);
    if (!AppMotion::animationsEnabled()) {
        hide();
        deleteLater();
        return;
    }
    runSlide(false);
}

void NewOrderNoticeCard::runSlide(bool entering)
{
    if (!AppMotion::animationsEnabled()) {
        move(0, 0);
        setGraphicsEffect(nullptr);
        return;
    }
    // A card replaced within the 280 ms of its entry still has that slide running, and two
    // animations would fight over position and opacity.
    if (m_slide)
        m_slide->stop(); // deletes itself without reaching its end
    // Reuses the effect of an interrupted slide. The QPointer turns null when
    // setGraphicsEffect(nullptr) deletes the effect, which the lambda below checks for.
    QPointer<QGraphicsOpacityEffect> effect = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    auto *animation = new QVariantAnimation(this);
    m_slide = animation;
    animation->setDuration(entering ? kInMs : kOutMs);
    animation->setEasingCurve(entering ? QEasingCurve::OutBack : QEasingCurve::InCubic);
    animation->setStartValue(entering ? 0.0 : 1.0);
    animation->setEndValue(entering ? 1.0 : 0.0);
    // int(36 * 0.18) = 6 pixels. The card moves from 6 above its place down to 0, and at t = 0.5
    // it sits at -3.
    const int travel = int(kRestHeight * kSlideFraction);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, effect, travel](const QVariant &value) {
        const double t = value.toDouble();
        // OutBack runs past 1.0 before it settles, which is no valid opacity.
        if (effect)
            effect->setOpacity(std::clamp(t, 0.0, 1.0));
        move(0, int(-(1.0 - t) * travel));
    });
    connect(animation, &QVariantAnimation::finished, this, [this, entering] {
        if (entering) {
            move(0, 0);
            // At rest the card needs no effect, and without one it is painted directly again.
            setGraphicsEffect(nullptr);
        } else {
            hide();
            // A direct delete would destroy the animation, a child of this card, in the middle of
            // its own signal.
            deleteLater();
        }
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- NewOrderNoticeDetails ----------------------------------------------------------------

NewOrderNoticeDetails::NewOrderNoticeDetails(NewOrderStickyNotice *notice, QWidget *parent)
    : NewOrderNoticeFace(notice, parent)
{
    setObjectName(QStringLiteral("new-order-notice-details"));
    hide();
}

int NewOrderNoticeDetails::cardHeight()
{
    // 12 + 38 + 12 = 62, whatever the wording; the text is centred within it.
    return kPadY + kTile + kPadY;
}

void NewOrderNoticeDetails::setContent(const NewOrderStickyNotice::Texts &texts, const std::optional<QString> &branchId,
                                       bool wide, const QColor &primary)
{
    m_texts = texts;
    m_branchId = branchId;
    m_wide = wide;
    m_primary = primary;
    setAccessibleName(texts.title);
    setAccessibleDescription(texts.subtitle);
    // Holds the uncut wording, since the painted title and subtitle may be shortened.
    setToolTip(texts.title + QLatin1Char('\n') + texts.subtitle);
    update();
}

// The width at which neither line is cut. It has to add up the same parts that textBox() takes
// off: a longest line of 200 and a pill of 28 give 326, or 352 with the arrow, and textBox() then
// leaves 208 for the text.
int NewOrderNoticeDetails::contentWidth() const
{
    const int text = std::max(QFontMetrics(titleFont(this)).horizontalAdvance(m_texts.title),
                              QFontMetrics(subtitleFont(this)).horizontalAdvance(m_texts.subtitle));
    // A little slack: elision kicks in a few pixels before the measured advance.
    int width = kPadX + kTile + kGap + text + 8 + kGap + pillWidth(m_texts.pill, this, kPillHeight) + kPadX;
    if (m_wide)
        width += 8 + kArrow;
    return width;
}

QRectF NewOrderNoticeDetails::textBox() const
{
    const QRectF card = QRectF(cardRect());
    double right = card.right() - kPadX;
    if (m_wide)
        right -= kArrow + 8;
    right -= pillWidth(m_texts.pill, this, kPillHeight) + kGap;
    const double left = card.left() + kPadX + kTile + kGap;
    // On a card too narrow for its fixed parts the box has width 0 rather than a negative one.
    return QRectF(left, card.top(), std::max(0.0, right - left), card.height());
}

QString NewOrderNoticeDetails::shownTitle() const
{
    return NewOrderStickyNotice::elideKeepingBranch(m_texts.title, m_texts.place, QFontMetrics(titleFont(this)),
                                                    int(textBox().width()));
}

QString NewOrderNoticeDetails::shownSubtitle() const
{
    return NewOrderStickyNotice::elideKeepingBranch(m_texts.subtitle, m_texts.place, QFontMetrics(subtitleFont(this)),
                                                    int(textBox().width()));
}

void NewOrderNoticeDetails::paintEvent(QPaintEvent *)
{
    // Needs no faded state: openDetails() refuses while a dialog is up, and modalStateChanged()
    // closes the details when one appears.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(cardRect());
    paintCardFace(p, card, 14, m_primary);

    const QRectF tile(card.left() + kPadX, card.top() + kPadY, kTile, kTile);
    p.setPen(Qt::NoPen);
    p.setBrush(m_primary);
    p.drawRoundedRect(tile, 10, 10);
    paintBell(p, tile.adjusted(8, 8, -8, -8), onColor(m_primary));

    // Walks in from the right edge in the same steps as textBox(), so a changed gap has to be
    // changed in both or the text runs into the pill.
    double right = card.right() - kPadX;
    if (m_wide) {
        const QRectF arrow(right - kArrow, card.center().y() - kArrow / 2.0, kArrow, kArrow);
        AppGlyphs::paint(p, AppGlyph::chevronRight, arrow, QColor(AppColors::textMuted));
        right = arrow.left() - 8;
    }
    const int pillW = pillWidth(m_texts.pill, this, kPillHeight);
    paintPill(p, QRectF(right - pillW, card.center().y() - kPillHeight / 2.0, pillW, kPillHeight), m_texts.pill, this);

    const QRectF box = textBox();
    const QFontMetrics titleMetrics(titleFont(this));
    const QFontMetrics subtitleMetrics(subtitleFont(this));
    // Both lines and the 2 pixels between them are centred as one block: heights of 18 and 16 make
    // 36, which starts 13 below the top of the 62 pixel card.
    const int blockHeight = titleMetrics.height() + 2 + subtitleMetrics.height();
    const double top = card.center().y() - blockHeight / 2.0;
    p.setFont(titleFont(this));
    p.setPen(QColor(AppColors::textDark));
    p.drawText(QRectF(box.left(), top, box.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               shownTitle());
    p.setFont(subtitleFont(this));
    p.setPen(QColor(AppColors::textSecondary));
    p.drawText(QRectF(box.left(), top + titleMetrics.height() + 2, box.width(), subtitleMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter, shownSubtitle());
}
