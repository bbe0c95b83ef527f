/*
 * Draws the shared look of the sign-in and password-recovery pages: background, labels, text
 * field, card, gradient panel and icon badge. The painted widgets keep a few values, and their
 * setters store a new value and call update(), leaving the drawing to paintEvent(). The text field
 * works through its style sheet instead, which restyle() writes anew when the error state flips.
 * Its hidden state has no flag of its own; the echo mode is the one source for it.
 */
#include "screens/auth_page_parts.h"

#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "widgets/kit/kit_text.h"

#include <QAction>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>

namespace AuthPage {

void paintBackground(QPainter &p, const QRectF &area)
{
    const QColor grey = QColor::fromRgba(AppColors::pageBackground);
    p.fillRect(area, grey);
    // The glow reaches 1.1 times the longer side. For an area of 1000 × 600 that is 1100, with the
    // middle stop at 605; the far corner lies about 1166 away and so stays plain grey.
    const double radius = std::max(area.width(), area.height()) * 1.1;
    QRadialGradient glow(area.topLeft(), radius);
    // The stops are blended over the grey beforehand, so the glow meets the background at its edge
    // without a visible step.
    glow.setColorAt(0, AppColors::over(AppColors::brandYellow(), 0.28, grey));
    glow.setColorAt(0.55, AppColors::over(AppColors::brandYellow(), 0.08, grey));
    glow.setColorAt(1, grey);
    p.fillRect(area, glow);
}

QLabel *fieldLabel(const QString &content, QWidget *parent)
{
    return text(content, 13, 800, AppColors::textDark, parent);
}

QLabel *text(const QString &content, double size, int weight, QRgb color, QWidget *parent)
{
    return kitWrappedText(content, size, weight, AppColors::of(color), parent);
}

} // namespace AuthPage

// ---- AuthTextField ---------------------------------------------------------------------

AuthTextField::AuthTextField(LineIcon leadingIcon, const QString &hint, QWidget *parent)
    : QLineEdit(parent)
{
    setPlaceholderText(hint);
    setMinimumHeight(48);
    AppTypography::apply(this, 14, 600);
    QAction *leading = addAction(LineIcons::icon(leadingIcon, QColor::fromRgba(AppColors::textMuted), 18),
                                 QLineEdit::LeadingPosition);
    // The icon is decoration; a disabled action cannot be triggered by a click.
    leading->setEnabled(false);
    restyle();
}

// A second call returns at once and keeps the first button with its object name. The start in
// hidden mode is set directly, so hiddenToggled is not emitted for it.
void AuthTextField::enablePasswordToggle(const QString &toggleObjectName)
{
    if (m_toggle)
        return;
    setEchoMode(QLineEdit::Password);
    m_toggle = addAction(LineIcons::icon(LineIcon::eye, QColor::fromRgba(AppColors::textMuted), 18),
                         QLineEdit::TrailingPosition);
    m_toggle->setObjectName(toggleObjectName);
    m_toggle->setToolTip(QStringLiteral("Show password"));
    // Flips whatever the echo mode is at the time of the click, so the button stays right after
    // setTextHidden() was called from elsewhere.
    connect(m_toggle, &QAction::triggered, this, [this] { setTextHidden(!isTextHidden()); });
}

// Works without an eye button too, in which case just the echo mode changes. The signal goes out
// last, when echo mode, icon and tooltip already agree, and not at all if nothing changed.
void AuthTextField::setTextHidden(bool hidden)
{
    if (hidden == isTextHidden())
        return;
    setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    if (m_toggle) {
        // An open eye while hidden (press to show), a crossed-out eye while shown.
        m_toggle->setIcon(LineIcons::icon(hidden ? LineIcon::eye : LineIcon::eyeOff,
                                          QColor::fromRgba(AppColors::textMuted), 18));
        m_toggle->setToolTip(hidden ? QStringLiteral("Show password") : QStringLiteral("Hide password"));
    }
    Q_EMIT hiddenToggled(hidden);
}

void AuthTextField::setErrorState(bool error)
{
    // Skips a needless new style sheet when a form sets the same state again, for instance on each
    // keystroke.
    if (m_error == error)
        return;
    m_error = error;
    restyle();
}

// In the error state both outlines use the danger colour, so focusing the field does not hide the
// error; otherwise focus brings the accent colour. The arguments fill %1 to %5 by number, not by
// where they stand in the text: %3 is the background though it comes first.
void AuthTextField::restyle()
{
    const QString border = AppColors::css(m_error ? AppColors::danger : AppColors::borderLight);
    const QString focus = m_error ? AppColors::css(AppColors::danger) : AppColors::accent().name();
    setStyleSheet(QStringLiteral("QLineEdit { background: %3; border: 1px solid %1; border-radius: 14px;"
                                 " padding: 0 10px; color: %4; }"
                                 "QLineEdit:focus { border: 2px solid %2; background: white; }"
                                 "QLineEdit:disabled { color: %5; }")
                      .arg(border, focus, AppColors::css(AppColors::surfaceSubtle), AppColors::css(AppColors::textDark),
                           AppColors::css(AppColors::textSubtle)));
}

// ---- AuthCard --------------------------------------------------------------------------

AuthCard::AuthCard(double radius, QWidget *parent)
    : QWidget(parent), m_radius(radius)
{
    // Keeps a layout inside the card clear of the strip where the shadow is painted; paintEvent()
    // insets the card by the same margin.
    setContentsMargins(shadowMargin, shadowMargin, shadowMargin, shadowMargin);
}

void AuthCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
    p.setPen(Qt::NoPen);
    // Stacks twelve faint layers, the widest first, each moved down by 4 so the shadow falls below
    // the card. At i = 12 the alpha is 7 - 6 = 1, at i = 1 it is 7 - 0 = 7; where layers overlap
    // they add up, so the shade deepens towards the card.
    for (int i = shadowMargin - 2; i >= 1; i -= 1) {
        QColor shade = AppColors::of(AppColors::textDark);
        shade.setAlpha(std::max(1, 7 - i / 2));
        p.setBrush(shade);
        p.drawRoundedRect(card.adjusted(-i, -i + 4, i, i + 4), m_radius + i, m_radius + i);
    }
    p.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
    p.setBrush(Qt::white);
    // Painted last to cover the middle of the shadow. The half-pixel inset puts the one-pixel
    // outline on whole pixels.
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

// ---- GradientPanel ---------------------------------------------------------------------

GradientPanel::GradientPanel(QList<QColor> colors, QWidget *parent)
    : QWidget(parent), m_colors(std::move(colors))
{
}

void GradientPanel::setColors(QList<QColor> colors)
{
    m_colors = std::move(colors);
    update();
}

void GradientPanel::setCornerRadii(double topLeft, double topRight, double bottomRight, double bottomLeft)
{
    m_radii[0] = topLeft;
    m_radii[1] = topRight;
    m_radii[2] = bottomRight;
    m_radii[3] = bottomLeft;
    update();
}

// Walks the outline clockwise from the top edge, with a quarter arc per corner in a box twice the
// radius wide. Qt counts angles counter-clockwise from three o'clock, so a sweep of -90 turns
// clockwise: the top-right arc runs from 90 to 0. A radius of 0 leaves a square corner. Radii are
// used as given, so two on one side must fit its length together.
void GradientPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath path;
    const double tl = m_radii[0], tr = m_radii[1], br = m_radii[2], bl = m_radii[3];
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    QLinearGradient fill(r.topLeft(), r.bottomRight());
    // No colours gives plain white. One colour is handled apart because the spacing below divides
    // by the count less one; three colours land at 0, 0.5 and 1.
    if (m_colors.isEmpty()) {
        fill.setColorAt(0, Qt::white);
    } else if (m_colors.size() == 1) {
        fill.setColorAt(0, m_colors.first());
        fill.setColorAt(1, m_colors.first());
    } else {
        for (int i = 0; i < m_colors.size(); ++i)
            fill.setColorAt(double(i) / (m_colors.size() - 1), m_colors.at(i));
    }
    p.fillPath(path, fill);
}

// ---- IconBadgeView ---------------------------------------------------------------------

IconBadgeView::IconBadgeView(LineIcon icon, const QColor &iconColor, int size, double radius, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_iconColor(iconColor), m_radius(radius)
{
    setFixedSize(size, size);
}

void IconBadgeView::setIconColor(const QColor &color)
{
    m_iconColor = color;
    update();
}

void IconBadgeView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(AppColors::of(AuthTones::badgeEdge), 1));
    p.setBrush(Qt::white);
    // Capping the radius at half the side turns a large value into a circle: a size of 40 leaves a
    // 38 wide shape and a cap of 19.
    p.drawRoundedRect(r, std::min(m_radius, r.width() / 2), std::min(m_radius, r.height() / 2));
    // The icon takes the middle 52% of the badge, as 24% is cut from each side.
    const double inset = r.width() * 0.24;
    LineIcons::paint(p, m_icon, r.adjusted(inset, inset, -inset, -inset), m_iconColor);
}
