/*
 * Draws the shared parts of the settings page and picks their sizes: card frame, section title,
 * pill, icon button and skeleton placeholders. Cards and titles size themselves by the width of
 * the window they sit in rather than their own, through settingsWindowWidth and the wide and dense
 * thresholds. They measure once in the constructor and again when shown, since a widget may join
 * its real window only after it is built. After that a card follows its window through an event
 * filter, while a title measures again when it is itself resized. The other parts take their sizes
 * from constructor arguments or fixed numbers and paint themselves.
 */
#include "screens/settings/settings_layout_kit.h"

#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "widgets/card_paint.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_icon_tile.h"

#include <QBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace settingskit {

bool isWideSettings(int windowWidth)
{
    return windowWidth >= wideWidth;
}

bool isDenseSettings(int windowWidth)
{
    return windowWidth >= denseWidth;
}

int settingsCardPadding(int windowWidth)
{
    // Dense is tested first: a width that passes both tests must get 13, not 14.
    if (isDenseSettings(windowWidth))
        return 13;
    return isWideSettings(windowWidth) ? 14 : 16;
}

int settingsCardRadius(int windowWidth)
{
    return isDenseSettings(windowWidth) ? 16 : 18;
}

int settingsWindowWidth(const QWidget *widget)
{
    // window() returns the widget itself when it has no enclosing window; its own width is then
    // the one to use.
    const QWidget *top = widget->window();
    return top && top != widget ? top->width() : widget->width();
}

} // namespace settingskit

namespace {

// 0 narrow, 1 wide, 2 dense.
int settingsKitStep(int windowWidth)
{
    if (settingskit::isDenseSettings(windowWidth))
        return 2;
    return settingskit::isWideSettings(windowWidth) ? 1 : 0;
}

} // namespace

// ---- Card frame ----------------------------------------------------------------------------------

SettingsCardFrame::SettingsCardFrame(QWidget *parent)
    : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(10);
    // Writes to m_layout, so the layout must exist by now.
    applyWindowWidth();
}

// Jumps to the given state without a fade. A running fade is stopped first, or its next
// valueChanged would overwrite the blend set here.
void SettingsCardFrame::setSubtle(bool subtle)
{
    if (m_subtleAnimation)
        m_subtleAnimation->stop();
    // Comparing the target alone is not enough. If a fade to subtle was just stopped at 0.4,
    // m_subtle is already true, and returning on that would leave the card stuck at 0.4 instead of
    // 1.0.
    if (m_subtle == subtle && m_subtleBlend == (subtle ? 1.0 : 0.0))
        return;
    m_subtle = subtle;
    m_subtleBlend = subtle ? 1.0 : 0.0;
    update();
}

// Fades m_subtleBlend to the new state, where 0 is the plain look and 1 the subtle one. m_subtle
// takes the target at once, while the blend that paintEvent reads catches up over durationMs. With
// animations off or a duration of zero or less it falls back to setSubtle.
void SettingsCardFrame::animateSubtle(bool subtle, int durationMs)
{
    if (!AppMotion::animationsEnabled() || durationMs <= 0) {
        setSubtle(subtle);
        return;
    }
    if (m_subtleAnimation)
        m_subtleAnimation->stop();
    m_subtle = subtle;
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    // Starts from the current blend, not from 0 or 1, so reversing a fade halfway through does not
    // make the colours jump.
    animation->setStartValue(m_subtleBlend);
    animation->setEndValue(subtle ? 1.0 : 0.0);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_subtleBlend = value.toDouble();
        update();
    });
    m_subtleAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Picks padding and radius for the current window width and stores them for paintEvent. It runs on
// each resize of the watched window, so it returns early when nothing changes.
void SettingsCardFrame::applyWindowWidth()
{
    const int windowWidth = settingskit::settingsWindowWidth(this);
    const int padding = settingskit::settingsCardPadding(windowWidth);
    const int radius = settingskit::settingsCardRadius(windowWidth);
    // The margin is compared as well because m_padding and m_radius could already match before any
    // margins were written to the layout.
    if (padding == m_padding && radius == m_radius && m_layout->contentsMargins().left() == padding + shadowMargin)
        return;
    m_padding = padding;
    m_radius = radius;
    // The face is painted 2 px above centre to leave more room for the shadow below. Taking 2 from
    // the top margin and adding 2 to the bottom keeps the padding inside the face equal on all
    // four sides; change this together with the face rectangle in paintEvent.
    m_layout->setContentsMargins(padding + shadowMargin, padding + shadowMargin - 2, padding + shadowMargin,
                                 padding + shadowMargin + 2);
    update();
}

void SettingsCardFrame::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QWidget *top = window();
    // The card may have been moved to another window since it was last shown, so the filter is
    // taken off the old window and put on the new one. A card that is its own window watches
    // nothing.
    if (top != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top != this ? top : nullptr;
        if (m_watchedWindow)
            m_watchedWindow->installEventFilter(this);
    }
    applyWindowWidth();
}

// Only observes: the event goes on to the base class, so the window still handles its own resize.
// Qt has already updated the width when a resize event arrives, so measuring here gives the new
// size.
bool SettingsCardFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        applyWindowWidth();
    return QWidget::eventFilter(watched, event);
}

void SettingsCardFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF face = QRectF(rect()).adjusted(shadowMargin, shadowMargin - 2, -shadowMargin, -shadowMargin - 2);
    const double radius = m_radius;
    const double blend = m_subtleBlend;
    // The shadow cannot blend smoothly like the colours, so it switches from four layers to two at
    // the middle of the fade.
    const int layers = blend >= 0.5 ? 2 : 4;
    CardPaint::drawShadow(p, face, shadowMargin + 2, m_radius + shadowMargin + 2,
                          QStringLiteral("settings-card-%1-%2").arg(m_radius).arg(layers),
                          [radius, layers](QPainter &painter, const QRectF &card) {
                              painter.setPen(Qt::NoPen);
                              // Draws from the outermost layer inwards. Layer 4 sits 4 px lower,
                              // is 2 px wider on each side and reaches 5.2 px below the face;
                              // layer 1 nearly hugs it.
                              for (int i = layers; i >= 1; --i) {
                                  painter.setBrush(AppColors::of(SettingsTones::frameShadow));
                                  painter.drawRoundedRect(card.translated(0, 1.0 * i).adjusted(-i * 0.5, 0, i * 0.5, i * 0.3),
                                                          radius, radius);
                              }
                          });
    // Mixes each channel linearly, alpha included: at blend 0.25, an alpha going from 1.0 to 0.2
    // gives 0.8.
    const auto mix = [blend](const QColor &plain, const QColor &subtle) {
        return QColor::fromRgbF(float(plain.redF() + (subtle.redF() - plain.redF()) * blend),
                                float(plain.greenF() + (subtle.greenF() - plain.greenF()) * blend),
                                float(plain.blueF() + (subtle.blueF() - plain.blueF()) * blend),
                                float(plain.alphaF() + (subtle.alphaF() - plain.alphaF()) * blend));
    };
    p.setPen(QPen(mix(QColor::fromRgba(AppColors::borderLight), AppColors::of(SettingsTones::frameEdgeTint)), 1));
    p.setBrush(mix(QColor(Qt::white), AppColors::of(SettingsTones::frameFillTint)));
    // The half-pixel inset puts the 1 px outline on pixel centres, so it stays sharp and inside
    // the face.
    p.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// ---- Section title -------------------------------------------------------------------------------

SettingsSectionTitle::SettingsSectionTitle(LineIcon icon, const QString &title, const QString &subtitle,
                                           QWidget *trailing, QWidget *parent)
    : QWidget(parent), m_icon(icon)
{
    auto *row = kitRowLayout(this, 12);
    // The accent icon on a pale accent square, sized by applySizes() below.
    m_iconTile = new KitIconTile(icon, 0, {}, std::nullopt, this);
    row->addWidget(m_iconTile, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(title, this);
    m_title->setWordWrap(true);
    m_subtitle = new QLabel(subtitle, this);
    m_subtitle->setWordWrap(true);
    // A hidden label takes no room in the layout, so a title without a subtitle gets no empty
    // second line.
    m_subtitle->setVisible(!subtitle.isEmpty());
    QPalette pal = m_subtitle->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::textMuted));
    m_subtitle->setPalette(pal);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    // Comes last because it resizes the tile and both labels, which must all exist.
    applySizes();
}

void SettingsSectionTitle::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applySizes();
}

void SettingsSectionTitle::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applySizes();
}

// Applies the tile and font sizes for the window's step, and does nothing while the step stays the
// same. This keeps the frequent calls from resizeEvent cheap and stops the size changes made here
// from setting off further rounds.
void SettingsSectionTitle::applySizes()
{
    const int step = settingsKitStep(settingskit::settingsWindowWidth(this));
    if (step == m_appliedStep)
        return;
    m_appliedStep = step;
    static constexpr int tileEdges[] = {44, 42, 40};
    static constexpr double titleSizes[] = {17, 16, 15};
    static constexpr double subtitleSizes[] = {13, 12.5, 12};
    const int edge = tileEdges[step];
    m_iconTile->setFixedSize(edge, edge);
    // Radius and inset scale with the tile: an edge of 40 gives a radius of 12 and an inset of 9.6
    // around the icon.
    m_iconTile->setLook({.radius = edge * 0.3, .inset = edge * 0.24});
    AppTypography::apply(m_title, titleSizes[step], 900);
    AppTypography::apply(m_subtitle, subtitleSizes[step], 600);
}

// ---- Pill ----------------------------------------------------------------------------------------

SettingsPill::SettingsPill(Look look, const QString &text, std::optional<LineIcon> icon, bool small, QWidget *parent)
    : QWidget(parent), m_look(std::move(look)), m_text(text), m_icon(icon), m_small(small)
{
    AppTypography::apply(this, small ? 11 : 12, 800);
    // The text is painted rather than held in a label, so assistive tools can only learn it from
    // the accessible name.
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Swaps colours only. The text and icon stay as they are, so the size hint is still right and a
// repaint is enough.
void SettingsPill::setLook(Look look)
{
    m_look = std::move(look);
    update();
}

// The size policy is fixed, so this hint is the size a layout gives the pill. The paddings, the
// icon edge and the gap of 4 must match paintEvent or the text gets cut off. A small pill with an
// icon, a font height of 14 and 40 px of text comes to 16 + 14 + 4 + 40 = 74 wide and 6 + 14 = 20
// high.
QSize SettingsPill::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int padX = m_small ? 8 : 10;
    const int padY = m_small ? 3 : 5;
    const int iconEdge = m_icon ? metrics.height() : 0;
    const int gap = m_icon ? 4 : 0;
    return {padX * 2 + iconEdge + gap + metrics.horizontalAdvance(m_text), padY * 2 + metrics.height()};
}

void SettingsPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(m_look.border, 1));
    p.setBrush(m_look.background);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QFontMetrics metrics(font());
    double x = m_small ? 8 : 10;
    if (m_icon) {
        const double edge = metrics.height();
        LineIcons::paint(p, *m_icon, QRectF(x, (height() - edge) / 2, edge, edge), m_look.foreground);
        x += edge + 4;
    }
    p.setPen(m_look.foreground);
    p.setFont(font());
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

// ---- Action icon button ---------------------------------------------------------------------------

SettingsActionIconButton::SettingsActionIconButton(LineIcon icon, std::function<void()> onTap,
                                                   std::optional<QColor> color, QWidget *parent)
    : KitTapTarget(parent), m_icon(icon), m_onTap(std::move(onTap)), m_color(color.value_or(QColor::fromRgba(AppColors::textDark)))
{
    setFixedSize(36, 36);
    // An empty callback makes the button inert: no focus, a plain cursor and half opacity when
    // painted. The member is tested because the onTap argument has already been moved from.
    setFocusPolicy(m_onTap ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void SettingsActionIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_onTap ? 1.0 : 0.5);
    p.setPen(hasFocus() ? QPen(AppColors::accent(), 1.5) : Qt::NoPen);
    p.setBrush(QColor::fromRgba(AppColors::placeholderFill));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
    // An inset of 9 on each side of the 36 px button leaves an 18 px icon.
    LineIcons::paint(p, m_icon, QRectF(rect()).adjusted(9, 9, -9, -9), m_color);
}

// ---- Skeleton pieces ------------------------------------------------------------------------------

SettingsSkeletonLine::SettingsSkeletonLine(int height, double widthFactor, QWidget *parent)
    : QWidget(parent), m_height(height), m_factor(std::clamp(std::isfinite(widthFactor) ? widthFactor : 0.0, 0.0, 1.0))
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int SettingsSkeletonLine::barWidth(std::optional<int> available) const
{
    return int(std::lround(m_factor * (available ? *available : 140)));
}

void SettingsSkeletonLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(AppColors::placeholderFill).darker(104));
    p.drawRoundedRect(QRectF(0, 0, barWidth(width()), m_height), m_height / 2.0, m_height / 2.0);
}

SettingsSkeletonBox::SettingsSkeletonBox(int height, int radius, std::optional<int> width, QWidget *parent)
    : QWidget(parent), m_radius(radius)
{
    setFixedHeight(height);
    // With a width the box stays at that size; without one it stretches across the room its layout
    // offers.
    if (width)
        setFixedWidth(*width);
    else
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsSkeletonBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(AppColors::placeholderFill).darker(104));
    p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}
