/*
 * Builds the row of exclusive chips that picks a delivery mode, and draws by hand the badges,
 * audience line and error box of one send. A click on a chip goes out to the caller's handler and
 * shows on the chips only when the caller answers through setMode. For the result, setRecord turns
 * the record into a summary, from which heightFor measures the block and paint draws it. Those two
 * repeat the same arithmetic over the shared gap constants and deliveryBadgeRows, so a change of
 * spacing in one needs the same change in the other.
 */
#include "widgets/marketing/notification_delivery_controls.h"

#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/kit/flow_layout.h"
#include "widgets/kit/kit_box.h"
#include "widgets/line_icons.h"
#include "widgets/onboarding_panel.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

// The gap between badges in a row and also between rows of badges.
constexpr int kDeliveryBadgeGap = 6;
constexpr int kDeliveryLineGap = 8;
constexpr int kDeliveryErrorPadding = 10;

// The chip's own icon: an envelope with a dot (unread mail), a bell, or an inbox tray.
void paintDeliveryChipIcon(QPainter &p, const QString &mode, const QRectF &box, const QColor &color)
{
    // Only PUSH_ONLY and INBOX_ONLY are told apart; every other mode string falls through to the
    // envelope. This return comes before save(), so save and restore stay paired.
    if (mode == u"PUSH_ONLY") {
        LineIcons::paint(p, LineIcon::bell, box, color);
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // The shapes are fractions of the box, so they scale with it: an 18 by 18 box leaves about
    // 13.7 by 10.4 to draw in.
    const QRectF r = box.adjusted(box.width() * 0.12, box.height() * 0.22, -box.width() * 0.12, -box.height() * 0.2);
    if (mode == u"INBOX_ONLY") {
        QPainterPath tray;
        tray.moveTo(r.left(), r.center().y());
        tray.lineTo(r.left() + r.width() * 0.3, r.center().y());
        tray.lineTo(r.left() + r.width() * 0.38, r.center().y() + r.height() * 0.2);
        tray.lineTo(r.right() - r.width() * 0.38, r.center().y() + r.height() * 0.2);
        tray.lineTo(r.right() - r.width() * 0.3, r.center().y());
        tray.lineTo(r.right(), r.center().y());
        p.drawRoundedRect(r, 2, 2);
        p.drawPath(tray);
    } else {
        // The envelope gives up 18% of the width on the right to make room for the dot. The flap's
        // tip at 0.41 is the middle of the remaining 0.82.
        p.drawRoundedRect(r.adjusted(0, 0, -r.width() * 0.18, 0), 2, 2);
        QPainterPath flap;
        flap.moveTo(r.left(), r.top());
        flap.lineTo(r.left() + r.width() * 0.41, r.center().y());
        flap.lineTo(r.right() - r.width() * 0.18, r.top());
        p.drawPath(flap);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(r.right() - r.width() * 0.06, r.top() + 1), 2.6, 2.6);
    }
    p.restore();
}

// One mode: a rounded chip with its icon and label, filled with the accent colour when chosen.
class DeliveryModeChip : public QAbstractButton
{
public:
    DeliveryModeChip(const QString &mode, QWidget *parent)
        : QAbstractButton(parent), m_mode(mode)
    {
        setCheckable(true);
        setText(notificationModeLabel(mode));
        setAccessibleName(text());
        // This name is the key by which chip() and setMode find a chip again, so the prefix and
        // the lower-casing must match in all three places.
        setObjectName(QStringLiteral("delivery-mode-") + mode.toLower());
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics m(AppTypography::font(13, 700, this));
        // The 44 added to the text are the 36 before it (12 margin, 18 icon, 6 gap) and 8 after
        // it, the same offsets paintEvent draws with. The text is measured in the font it is
        // painted in, or labels would be cut off.
        return {m.horizontalAdvance(text()) + 18 + 18 + 8, 36};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = AppColors::accent();
        QColor fill = isChecked() ? AppColors::over(accent, 0.16) : QColor::fromRgba(AppColors::placeholderFill);
        QColor border = isChecked() ? accent : QColor::fromRgba(AppColors::borderLight);
        QColor ink = isChecked() ? QColor::fromRgba(AppColors::textDark) : QColor::fromRgba(AppColors::textSecondary);
        if (!isEnabled()) {
            // setAlphaF replaces the colour's alpha rather than scaling it.
            fill.setAlphaF(0.6);
            ink.setAlphaF(0.5);
            border.setAlphaF(0.5);
        }
        p.setPen(QPen(border, hasFocus() ? 2 : 1));
        p.setBrush(fill);
        // The inset of 1 keeps the 2 wide focus border inside the widget, since half of a pen's
        // width falls outside the shape.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 18, 18);
        paintDeliveryChipIcon(p, m_mode, QRectF(12, (height() - 18) / 2.0, 18, 18), isChecked() ? accent : ink);
        p.setPen(ink);
        p.setFont(AppTypography::font(13, 700, this));
        p.drawText(rect().adjusted(36, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QString m_mode;
};

QFont deliveryBadgeFont(const QWidget *context)
{
    return AppTypography::font(12, 700, context);
}

// Badge rows at `width`: each row the badges that fit side by side.
QList<QList<int>> deliveryBadgeRows(const NotificationDeliverySummary &summary, int width, const QFont &font)
{
    QList<QList<int>> rows;
    int x = 0;
    for (int i = 0; i < summary.badges.size(); ++i) {
        const int w = OnboardingBadge::pillSize(summary.badges.at(i).label, font).width();
        // The first badge opens a row, and a badge wider than the whole width gets a row of its
        // own instead of being dropped. The gap after the last badge does not count against the
        // width: at 200, badges of 90 and 80 share a row (96 + 80 = 176), and one of 70 moves to
        // the next (182 + 70 = 252). No badges give no rows.
        if (rows.isEmpty() || (x > 0 && x + w > width)) {
            rows.append(QList<int>());
            x = 0;
        }
        rows.last().append(i);
        x += w + kDeliveryBadgeGap;
    }
    return rows;
}

} // namespace

// ---- Controls ------------------------------------------------------------------------------

NotificationDeliveryControls::NotificationDeliveryControls(const QString &mode, OnChanged onChanged, QWidget *parent)
    : QWidget(parent), m_mode(mode), m_onChanged(std::move(onChanged)), m_group(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("notification-delivery-controls"));
    auto *column = kitColumnLayout(this, 8);
    auto *heading = new QLabel(QStringLiteral("Deliver through"));
    AppTypography::apply(heading, 13, 800);
    column->addWidget(heading);
    auto *chips = new QWidget;
    auto *flow = new FlowLayout(8, 8, chips);
    flow->setContentsMargins(0, 0, 0, 0);
    m_group->setExclusive(true);
    for (const QString &each : notificationModes()) {
        auto *chip = new DeliveryModeChip(each, chips);
        // A mode that is not in notificationModes() leaves all chips unchecked.
        chip->setChecked(each == mode);
        chip->setEnabled(static_cast<bool>(m_onChanged));
        flow->addWidget(chip);
        m_group->addButton(chip);
        // Qt has already checked the clicked chip by the time this runs, hence the step back to
        // m_mode before the handler is called. The mode is captured by value because the loop's
        // reference does not outlive the loop. Clicking the chip already chosen reports its mode
        // again.
        connect(chip, &QAbstractButton::clicked, this, [this, each] {
            if (!m_onChanged)
                return;
            // The caller decides: the chip shows its choice only once told (setMode).
            setMode(m_mode);
            m_onChanged(each);
        });
    }
    column->addWidget(chips);
}

QAbstractButton *NotificationDeliveryControls::chip(const QString &mode) const
{
    // Null when no chip has that mode; the case of the letters does not matter.
    return findChild<QAbstractButton *>(QStringLiteral("delivery-mode-") + mode.toLower());
}

// Changes the chips with setChecked, which does not emit clicked, so the handler is not called.
// The click handler passes m_mode itself, so the argument may be the very member assigned here.
void NotificationDeliveryControls::setMode(const QString &mode)
{
    m_mode = mode;
    for (QAbstractButton *button : m_group->buttons()) {
        const bool on = button->objectName() == QStringLiteral("delivery-mode-") + mode.toLower();
        if (button->isChecked() != on) {
            // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted
            // around each change. Two chips may be checked for a moment until the loop reaches the
            // old one.
            m_group->setExclusive(false);
            button->setChecked(on);
            m_group->setExclusive(true);
        }
    }
}

// ---- Result --------------------------------------------------------------------------------

NotificationDeliveryResult::NotificationDeliveryResult(const bj::object &record, QWidget *parent)
    : QWidget(parent), m_summary(notificationDeliverySummary(record))
{
    setObjectName(QStringLiteral("notification-delivery-result"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // sizePolicy() returns a copy, so the flag counts only once the copy is set back.
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setRecord(record);
}

void NotificationDeliveryResult::setRecord(const bj::object &record)
{
    m_summary = notificationDeliverySummary(record);
    // The block is painted without child labels, so a screen reader gets its text from the
    // accessible name: badges, audience, then the error if there is one.
    QStringList spoken;
    for (const NotificationDeliveryBadge &badge : m_summary.badges)
        spoken.append(badge.label);
    spoken.append(m_summary.audience);
    if (m_summary.pushError)
        spoken.append(*m_summary.pushError);
    setAccessibleName(spoken.join(QStringLiteral(", ")));
    // A new record can change the number of rows or the error's height, so the layout has to ask
    // for the size again; a repaint alone would keep the old height.
    updateGeometry();
    update();
}

QColor NotificationDeliveryResult::toneColor(NotificationDeliveryBadge::Tone tone)
{
    switch (tone) {
    case NotificationDeliveryBadge::Tone::mode:
        return AppColors::accent();
    case NotificationDeliveryBadge::Tone::red:
        return QColor::fromRgba(OnboardingNotice::errorColor);
    case NotificationDeliveryBadge::Tone::grey:
        break;
    }
    return QColor::fromRgba(AppColors::textMuted);
}

// Adds up the block from top to bottom. With two rows of badges 22 high, text 16 high and an error
// 32 high: 2 * 22 + 6 = 50, then 8 + 16 makes 74, then 8 + 32 + 20 makes 134.
int NotificationDeliveryResult::heightFor(const NotificationDeliverySummary &summary, int width, const QWidget *context)
{
    const QFont badgeFont = deliveryBadgeFont(context);
    // One sample label sets the height of every row, here and in paint.
    const int badgeHeight = OnboardingBadge::pillSize(QStringLiteral("X"), badgeFont).height();
    const QList<QList<int>> rows = deliveryBadgeRows(summary, std::max(1, width), badgeFont);
    int h = int(rows.size()) * badgeHeight + std::max<int>(0, int(rows.size()) - 1) * kDeliveryBadgeGap;
    const QFontMetrics text(AppTypography::font(12.5, 600, context));
    h += kDeliveryLineGap + text.height();
    if (summary.pushError) {
        // The 24 are the 16 wide icon and 8 of space, so a width of 320 leaves 276 for the text.
        // The huge height lets the wrapped text grow freely, and the lower bound of 1 keeps the
        // width positive in very narrow places.
        const QRect r = text.boundingRect(QRect(0, 0, std::max(1, width - 2 * kDeliveryErrorPadding - 24), 100000),
                                          Qt::TextWordWrap, *summary.pushError);
        h += kDeliveryLineGap + r.height() + 2 * kDeliveryErrorPadding;
    }
    return h;
}

void NotificationDeliveryResult::paint(QPainter &p, const QRect &rect, const NotificationDeliverySummary &summary,
                                       const QWidget *context)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QFont badgeFont = deliveryBadgeFont(context);
    const int badgeHeight = OnboardingBadge::pillSize(QStringLiteral("X"), badgeFont).height();
    int y = rect.top();
    const QList<QList<int>> rows = deliveryBadgeRows(summary, std::max(1, rect.width()), badgeFont);
    for (const QList<int> &row : rows) {
        int x = rect.left();
        for (int i : row) {
            const NotificationDeliveryBadge &badge = summary.badges.at(i);
            const QSize size = OnboardingBadge::pillSize(badge.label, badgeFont);
            OnboardingBadge::paintPill(p, QRect(QPoint(x, y), size), badge.label, toneColor(badge.tone), badgeFont);
            x += size.width() + kDeliveryBadgeGap;
        }
        y += badgeHeight + kDeliveryBadgeGap;
    }
    // The loop has already added a badge gap below the last row; this tops it up from 6 to 8.
    y += kDeliveryLineGap - kDeliveryBadgeGap;
    const QFont textFont = AppTypography::font(12.5, 600, context);
    const QFontMetrics metrics(textFont);
    p.setFont(textFont);
    p.setPen(QColor::fromRgba(AppColors::textSecondary));
    // Cut with an ellipsis rather than wrapped, because heightFor reserves a single line for the
    // audience.
    p.drawText(QRect(rect.left(), y, rect.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               metrics.elidedText(summary.audience, Qt::ElideRight, rect.width()));
    y += metrics.height();
    if (summary.pushError) {
        y += kDeliveryLineGap;
        // Must equal the wrap width in heightFor, or the error could break into more lines than
        // the block has room for.
        const int textWidth = std::max(1, rect.width() - 2 * kDeliveryErrorPadding - 24);
        const QRect textRect = metrics.boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, *summary.pushError);
        const QRect box(rect.left(), y, rect.width(), textRect.height() + 2 * kDeliveryErrorPadding);
        const QColor warn = QColor::fromRgba(OnboardingNotice::errorColor);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::over(warn, 0.08));
        p.drawRoundedRect(box, 10, 10);
        LineIcons::paint(p, LineIcon::warning, QRectF(box.left() + kDeliveryErrorPadding, box.top() + kDeliveryErrorPadding, 16, 16),
                         warn);
        p.setPen(warn);
        p.drawText(QRect(box.left() + kDeliveryErrorPadding + 24, box.top() + kDeliveryErrorPadding, textWidth,
                         textRect.height()),
                   Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, *summary.pushError);
    }
    p.restore();
}

int NotificationDeliveryResult::heightForWidth(int width) const
{
    return heightFor(m_summary, width, this);
}

QSize NotificationDeliveryResult::sizeHint() const
{
    return {320, heightFor(m_summary, 320, this)};
}

QSize NotificationDeliveryResult::minimumSizeHint() const
{
    // The height belongs to the current width, not to the 120 returned beside it, so the minimum
    // follows the wrapping actually shown; 320 stands in while the width is 0.
    return {120, heightFor(m_summary, width() > 0 ? width() : 320, this)};
}

void NotificationDeliveryResult::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, rect(), m_summary, this);
}
