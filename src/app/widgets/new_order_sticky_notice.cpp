#include "widgets/new_order_sticky_notice.h"

#include "services/admin_appearance_service.h"
#include "services/new_order_monitor_service.h"
#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "navigation/app_navigator.h"
#include "navigation/floating_notice_area.h"
#include "utils/async/detached.h"
#include "theme/app_glyph.h"
#include "widgets/kit/kit_box.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QChildEvent>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace {

const QString kLiveOrdersRoute = QStringLiteral("/live-orders");

// Card metrics (logical pixels).
constexpr int kPadX = 14;
constexpr int kPadY = 12;
constexpr int kTile = 38;
constexpr int kGap = 12;
constexpr int kPillHeight = 24;
constexpr int kArrow = 18;
constexpr int kCloseMark = 20;
// The close mark takes clicks a little around its circle: a click that just misses a mark this
// small must not land on the card, which opens another page.
constexpr int kCloseHit = 28;
constexpr int kMaxCompactWidth = 520;
constexpr int kMaxOtherBranchWidth = 470;
constexpr int kMaxWidth = 410;
constexpr double kSlideFraction = 0.18;
constexpr int kInMs = 280;
constexpr int kOutMs = 200;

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

int pillWidth(const QString &text, const QWidget *context)
{
    return std::max(kPillHeight + 4, QFontMetrics(noticePillFont(context)).horizontalAdvance(text) + 16);
}

// Dark marks on a light primary, white ones on a dark primary.
QColor onColor(const QColor &background)
{
    return background.lightnessF() > 0.6 ? QColor(AppColors::textDark) : QColor(Qt::white);
}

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
    p.drawEllipse(QPointF(x + w * 0.50, y + h * 0.82), w * 0.09, h * 0.09);
}

// The small round close mark at the card's top left corner.
class CloseMark : public QAbstractButton
{
public:
    explicit CloseMark(QWidget *parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("new-order-notice-close"));
        setAccessibleName(QStringLiteral("Hide new order notice for 3 minutes"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(kCloseHit, kCloseHit);
    }

protected:
    // Return and Enter press it too: left to the card, they would open the live orders page.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->accept();
            animateClick();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double inset = (kCloseHit - kCloseMark) / 2.0;
        const QRectF r = QRectF(rect()).adjusted(inset + 1, inset + 1, -inset - 1, -inset - 1);
        p.setPen(QPen(QColor(AppColors::borderLight), 1));
        p.setBrush(underMouse() || hasFocus() ? QColor(AppColors::placeholderFill) : QColor(Qt::white));
        p.drawEllipse(r);
        AppGlyphs::paint(p, AppGlyph::close, r.adjusted(5, 5, -5, -5), QColor(AppColors::textSecondary));
    }
};

} // namespace

// ---- NewOrderStickyNotice -----------------------------------------------------------------

NewOrderStickyNotice::Texts NewOrderStickyNotice::textsFor(int total, int count, const QString &name,
                                                           bool forDifferentBranch)
{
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
    } else {
        if (total == 1)
            texts.title = QStringLiteral("New order is waiting");
        else
            texts.title = QString::number(total) + QStringLiteral(" new orders are waiting");
        texts.subtitle = QStringLiteral("Open Live Orders to review and respond.");
    }
    texts.pill = total < 100 ? QString::number(total) : QStringLiteral("99+");
    return texts;
}

NewOrderStickyNotice::NewOrderStickyNotice(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("new-order-sticky-notice"));
    hide();
    NewOrderMonitorService &monitor = NewOrderMonitorService::instance();
    connect(&monitor, &NewOrderMonitorService::changed, this, &NewOrderStickyNotice::rebuild);
    connect(&AdminAppearanceService::instance(), &AdminAppearanceService::changed, this,
            &NewOrderStickyNotice::rebuild);
    rebuild();
}

NewOrderStickyNotice::~NewOrderStickyNotice()
{
    FloatingNoticeArea::instance().reserve(parentWidget(), QRect());
}

NewOrderNoticeCard *NewOrderStickyNotice::card() const
{
    return m_card;
}

QRect NewOrderStickyNotice::footprint() const
{
    if (!m_card || isHidden())
        return {};
    const int margin = NewOrderNoticeCard::outerMargin;
    const QRect face = geometry().adjusted(margin, margin, -margin, -margin);
    const int inset = (kCloseHit - kCloseMark) / 2;
    const QRect closeMark(geometry().topLeft() + NewOrderNoticeCard::closeMarkPosition() + QPoint(inset, inset),
                          QSize(kCloseMark, kCloseMark));
    return face.united(closeMark);
}

void NewOrderStickyNotice::updateReservation()
{
    FloatingNoticeArea::instance().reserve(parentWidget(), footprint());
}

void NewOrderStickyNotice::placeIn(const QRect &area)
{
    m_area = area;
    place();
    // The wide layout shows an arrow the compact one leaves out.
    if (m_card && m_card->isWide() == isCompact())
        rebuild();
}

bool NewOrderStickyNotice::isCompact() const
{
    return m_area.width() < compactWidthBelow;
}

int NewOrderStickyNotice::maxCardWidth(bool forDifferentBranch) const
{
    if (isCompact())
        return kMaxCompactWidth;
    return forDifferentBranch ? kMaxOtherBranchWidth : kMaxWidth;
}

void NewOrderStickyNotice::rebuild()
{
    NewOrderMonitorService &monitor = NewOrderMonitorService::instance();
    monitor.ensureStarted();

    if (!monitor.shouldShowNotice()) {
        m_cardTotal = -1;
        NewOrderNoticeCard *leaving = m_card;
        m_card = nullptr;
        // The leaving card gives its place back at once: what it covered is usable again.
        updateReservation();
        if (!leaving || !AppMotion::animationsEnabled()) {
            if (leaving)
                leaving->animateOutAndDelete();
            hide();
            return;
        }
        // Takes no room and no clicks once the leaving card is gone.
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
    // A new total is a new card: the old one leaves while the new one comes in.
    const bool fresh = !m_card || m_cardTotal != total;
    if (fresh) {
        if (m_card)
            m_card->animateOutAndDelete();
        m_card = new NewOrderNoticeCard(this, total);
        m_cardTotal = total;
    }
    m_card->setContent(texts, monitor.noticeBranchId(), !isCompact(),
                       AdminAppearanceService::instance().settings().primaryColor());
    show();
    raise();
    place();
    if (fresh) {
        m_card->show();
        m_card->animateIn();
    }
    setAccessibleName(texts.title);
}

void NewOrderStickyNotice::place()
{
    if (m_area.isEmpty())
        return;
    const int margin = NewOrderNoticeCard::outerMargin;
    const int height = NewOrderNoticeCard::cardHeight() + 2 * margin;
    int cardWidth = 0;
    if (m_card) {
        const bool different = NewOrderMonitorService::instance().noticeIsForDifferentBranch();
        if (isCompact())
            cardWidth = std::min(m_area.width() - 20, maxCardWidth(different));
        else
            cardWidth = std::min({m_card->contentWidth(), maxCardWidth(different), m_area.width() - 28});
    } else if (isVisible()) {
        cardWidth = width() - 2 * margin; // a leaving card keeps its place
    }
    cardWidth = std::max(cardWidth, 0);
    const int width = cardWidth + 2 * margin;
    const int x = isCompact() ? m_area.left() + 10 - margin : m_area.right() + 1 - 14 - cardWidth - margin;
    const int y = m_area.top() + (isCompact() ? 10 : 14) - margin;
    setGeometry(x, y, width, height);
    for (NewOrderNoticeCard *card : findChildren<NewOrderNoticeCard *>(Qt::FindDirectChildrenOnly)) {
        if (card == m_card)
            card->resize(size());
    }
    updateReservation();
}

QCoro::Task<void> NewOrderStickyNotice::openLiveOrders(QString branchId)
{
    QPointer<AppNavigator> navigator = rootNavigatorKey().currentState();
    if (!navigator)
        navigator = AppNavigator::of(this);
    NewOrderMonitorService &monitor = NewOrderMonitorService::instance();
    const bool shifted = co_await monitor.shiftToNoticeBranch(branchId);
    runDetached(monitor.refresh(), "new-order poll after notice");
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
}

void GlobalNewOrderNoticeLayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_notice->placeIn(rect());
}

void GlobalNewOrderNoticeLayer::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    // Whatever is added later stays under the notice.
    if (event->added() && m_notice && event->child() != m_notice)
        m_notice->raise();
}

// ---- NewOrderNoticeCard -------------------------------------------------------------------

NewOrderNoticeCard::NewOrderNoticeCard(NewOrderStickyNotice *notice, int total)
    : QWidget(notice), m_notice(notice), m_total(total), m_closeButton(new CloseMark(this))
{
    setObjectName(QStringLiteral("new-order-notice-card"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    m_closeButton->move(closeMarkPosition());
    connect(static_cast<QAbstractButton *>(m_closeButton), &QAbstractButton::clicked, this,
            [] { NewOrderMonitorService::instance().dismissNotice(); });
    hide();
}

int NewOrderNoticeCard::cardHeight()
{
    return kPadY + kTile + kPadY;
}

void NewOrderNoticeCard::setContent(const NewOrderStickyNotice::Texts &texts, const std::optional<QString> &branchId,
                                    bool wide, const QColor &primary)
{
    m_texts = texts;
    m_branchId = branchId;
    m_wide = wide;
    m_primary = primary;
    setAccessibleName(texts.title);
    setAccessibleDescription(texts.subtitle);
    update();
}

int NewOrderNoticeCard::contentWidth() const
{
    const int text = std::max(QFontMetrics(titleFont(this)).horizontalAdvance(m_texts.title),
                              QFontMetrics(subtitleFont(this)).horizontalAdvance(m_texts.subtitle));
    // A little slack: elision kicks in a few pixels before the measured advance.
    int width = kPadX + kTile + kGap + text + 8 + kGap + pillWidth(m_texts.pill, this) + kPadX;
    if (m_wide)
        width += 8 + kArrow;
    return width;
}

QRect NewOrderNoticeCard::cardRect() const
{
    return rect().adjusted(outerMargin, outerMargin, -outerMargin, -outerMargin);
}

void NewOrderNoticeCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(cardRect());
    constexpr double radius = 14;

    // Soft shadow: a few widening, fading outlines below the card.
    for (int i = 1; i <= 6; ++i) {
        QColor shade(0, 0, 0, 14 - 2 * i);
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawRoundedRect(card.adjusted(-i * 0.8, -i * 0.4, i * 0.8, i * 1.1), radius + i, radius + i);
    }
    QColor border = m_primary;
    border.setAlphaF(0.8);
    p.setPen(QPen(border, 1.5));
    p.setBrush(Qt::white);
    p.drawRoundedRect(card.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);

    // Bell tile.
    const QRectF tile(card.left() + kPadX, card.top() + kPadY, kTile, kTile);
    p.setPen(Qt::NoPen);
    p.setBrush(m_primary);
    p.drawRoundedRect(tile, 10, 10);
    paintBell(p, tile.adjusted(8, 8, -8, -8), onColor(m_primary));

    // Right side: arrow (wide windows) and the pill.
    double right = card.right() - kPadX;
    if (m_wide) {
        const QRectF arrow(right - kArrow, card.center().y() - kArrow / 2.0, kArrow, kArrow);
        AppGlyphs::paint(p, AppGlyph::chevronRight, arrow, QColor(AppColors::textMuted));
        right = arrow.left() - 8;
    }
    const int pillW = pillWidth(m_texts.pill, this);
    const QRectF pill(right - pillW, card.center().y() - kPillHeight / 2.0, pillW, kPillHeight);
    p.setBrush(kPillColor);
    p.drawRoundedRect(pill, kPillHeight / 2.0, kPillHeight / 2.0);
    p.setPen(Qt::white);
    p.setFont(noticePillFont(this));
    p.drawText(pill, Qt::AlignCenter, m_texts.pill);

    // Title and subtitle, one line each, cut with an ellipsis.
    const double textLeft = tile.right() + kGap;
    const int textWidth = std::max(0, int(pill.left() - kGap - textLeft));
    const QFont title = titleFont(this);
    const QFont subtitle = subtitleFont(this);
    const QFontMetrics titleMetrics(title);
    const QFontMetrics subtitleMetrics(subtitle);
    const int blockHeight = titleMetrics.height() + 2 + subtitleMetrics.height();
    const double top = card.center().y() - blockHeight / 2.0;
    p.setFont(title);
    p.setPen(QColor(AppColors::textDark));
    p.drawText(QRectF(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               titleMetrics.elidedText(m_texts.title, Qt::ElideRight, textWidth));
    p.setFont(subtitle);
    p.setPen(QColor(AppColors::textSecondary));
    p.drawText(QRectF(textLeft, top + titleMetrics.height() + 2, textWidth, subtitleMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter, subtitleMetrics.elidedText(m_texts.subtitle, Qt::ElideRight, textWidth));

    if (hasFocus()) {
        p.setPen(QPen(QColor(AppColors::textDark), 1.5, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(card.adjusted(2.5, 2.5, -2.5, -2.5), radius - 2, radius - 2);
    }
}

void NewOrderNoticeCard::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton && cardRect().contains(event->position().toPoint());
    event->accept();
}

void NewOrderNoticeCard::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton
        && cardRect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        activate();
}

void NewOrderNoticeCard::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

void NewOrderNoticeCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    update();
}

void NewOrderNoticeCard::activate()
{
    // Without a notice branch the card does not react.
    if (m_leaving || !m_branchId)
        return;
    runDetached(m_notice->openLiveOrders(*m_branchId), "open live orders from notice");
}

void NewOrderNoticeCard::animateIn()
{
    runSlide(true);
}

void NewOrderNoticeCard::animateOutAndDelete()
{
    if (m_leaving)
        return;
    m_leaving = true;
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
    if (m_slide)
        m_slide->stop(); // deletes itself without reaching its end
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
    const int travel = int(cardHeight() * kSlideFraction);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, effect, travel](const QVariant &value) {
        const double t = value.toDouble();
        if (effect)
            effect->setOpacity(std::clamp(t, 0.0, 1.0));
        move(0, int(-(1.0 - t) * travel));
    });
    connect(animation, &QVariantAnimation::finished, this, [this, entering] {
        if (entering) {
            move(0, 0);
            setGraphicsEffect(nullptr);
        } else {
            hide();
            deleteLater();
        }
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
