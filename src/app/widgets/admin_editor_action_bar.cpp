/*
 * Lays out a bar with a primary action, an optional secondary one, and a painted title where there
 * is room. A configuration is stored whole, pushed into the two buttons, and turned into a layout
 * by width arithmetic. That layout is recomputed from the configured labels for height, placement
 * and painting rather than stored, so the three agree for the same width and font. The buttons sit
 * in a child widget and the title is painted in the space left of it, so placement has to come
 * before painting.
 */
#include "widgets/admin_editor_action_bar.h"

#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/app_loading_buttons.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace {
constexpr double buttonHeight = 40;
constexpr double titleGap = 16;

// A still grey dot where the button's icon goes while its action is busy.
QIcon busyDot()
{
    QPixmap pm(36, 36);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(AppColors::placeholderFill));
    p.drawEllipse(QRectF(0, 0, 18, 18));
    return QIcon(pm);
}
} // namespace

double AdminEditorActionBar::buttonWidth(double labelWidth, bool hasIcon, double maxWidth)
{
    const double w = labelWidth + 32 + (hasIcon ? 26 : 0);
    // The button needs 32 beyond its label and another 26 for an icon: a label of 80 with an icon
    // gives 138, cut to 100 if maxWidth is 100. The upper bound is raised to at least 48 because
    // std::clamp is undefined when its bounds are reversed, so a maxWidth of 30 still yields 48.
    return std::clamp(w, 48.0, std::max(48.0, maxWidth));
}

QString AdminEditorActionBar::shownSecondaryLabel(const QString &secondaryLabel, bool narrow, bool destructive)
{
    return narrow && destructive ? QStringLiteral("Delete") : secondaryLabel;
}

AdminEditorActionBar::Layout AdminEditorActionBar::layoutFor(double width, double primaryWidth,
                                                             std::optional<double> secondaryWidth)
{
    Layout layout;
    layout.narrow = width < narrowBelow;
    layout.primaryWidth = primaryWidth;
    layout.secondaryWidth = secondaryWidth.value_or(0);
    const double total = primaryWidth + (secondaryWidth ? *secondaryWidth + gap : 0);
    layout.showTitle = !layout.narrow && width - total >= titleRoom;
    if (layout.narrow) {
        // When the buttons fit side by side, the primary grows into the spare width, so at 360
        // with a secondary of 90 it gets 270 less the gap. Otherwise it takes a full line of its
        // own and the secondary keeps its width.
        if (total <= width) {
            layout.primaryWidth = width - (secondaryWidth ? *secondaryWidth + gap : 0);
        } else {
            layout.primaryWidth = width;
            layout.primaryOnOwnLine = true;
        }
    }
    return layout;
}

AdminEditorActionBar::AdminEditorActionBar(const Config &config, QWidget *parent)
    : QWidget(parent), m_config(config), m_actions(new QWidget(this)), m_primary(new AppElevatedButton(QString(), m_actions)), m_secondary(new AppTextButton(QString(), m_actions))
{
    m_actions->setObjectName(QStringLiteral("admin-editor-actions"));
    m_primary->setObjectName(QStringLiteral("editor-primary-action"));
    m_secondary->setObjectName(QStringLiteral("editor-secondary-action"));
    for (QPushButton *b : {static_cast<QPushButton *>(m_primary), static_cast<QPushButton *>(m_secondary)}) {
        b->setIconSize(QSize(18, 18));
        AppTypography::apply(b, 14, 900);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    applyConfig();
}

void AdminEditorActionBar::setConfig(const Config &config)
{
    m_config = config;
    applyConfig();
}

// Has to match the 14 and 900 applied to the buttons in the constructor, since their widths are
// measured with this font.
QFont AdminEditorActionBar::labelFont() const
{
    return AppTypography::font(14, 900, this);
}

AdminEditorActionBar::Layout AdminEditorActionBar::computeLayout(double width) const
{
    const QFontMetricsF fm(labelFont());
    const bool narrow = width < narrowBelow;
    // Measured from the full label and not from the button's text, which place() may already have
    // shortened; otherwise a bar once squeezed would not widen its buttons again. The primary is
    // counted with an icon even if it has none.
    const double primary = buttonWidth(fm.horizontalAdvance(m_config.primaryLabel), true, width);
    std::optional<double> secondary;
    if (m_config.secondaryLabel) {
        const QString shown = shownSecondaryLabel(*m_config.secondaryLabel, narrow, m_config.destructive);
        secondary = buttonWidth(fm.horizontalAdvance(shown), !m_config.secondaryIcon.isNull(), width);
    }
    return layoutFor(width, primary, secondary);
}

void AdminEditorActionBar::applyConfig()
{
    const bool busy = isBusy();
    m_primary->setIcon(m_config.primaryBusy ? busyDot() : m_config.primaryIcon);
    // While isBusy() holds, neither button keeps an action, though the dot appears just on one
    // whose own flag is set. A missing callback clears the action in the same way.
    if (busy || !m_config.onPrimary)
        m_primary->clearAction();
    else
        m_primary->setOnPressed(m_config.onPrimary);
    m_secondary->setVisible(m_config.secondaryLabel.has_value());
    if (m_config.secondaryLabel) {
        m_secondary->setAccessibleName(*m_config.secondaryLabel);
        m_secondary->setIcon(m_config.secondaryBusy ? busyDot() : m_config.secondaryIcon);
        const QRgb color = m_config.destructive ? AppColors::danger : AppColors::textDark;
        QPalette palette = m_secondary->palette();
        palette.setColor(QPalette::ButtonText, QColor::fromRgba(color));
        m_secondary->setPalette(palette);
        if (busy || !m_config.onSecondary)
            m_secondary->clearAction();
        else
            m_secondary->setOnPressed(m_config.onSecondary);
    }
    m_primary->setAccessibleName(m_config.primaryLabel);
    // New labels can change the height the bar needs, so the parent layout is told. place() runs
    // directly because no resize event comes if the size stays the same.
    updateGeometry();
    place();
    update();
}

int AdminEditorActionBar::heightForWidth(int width) const
{
    const Layout layout = computeLayout(width);
    return int(layout.primaryOnOwnLine ? 2 * buttonHeight + gap : buttonHeight);
}

QSize AdminEditorActionBar::sizeHint() const
{
    return {720, heightForWidth(720)};
}

QSize AdminEditorActionBar::minimumSizeHint() const
{
    return {48, int(buttonHeight)};
}

void AdminEditorActionBar::place()
{
    const double w = width();
    const Layout layout = computeLayout(w);
    const QFontMetricsF fm(labelFont());
    const QString secondaryShown = m_config.secondaryLabel
        ? shownSecondaryLabel(*m_config.secondaryLabel, layout.narrow, m_config.destructive)
        : QString();
    // Labels are cut with an ellipsis when the button is narrower than they are.
    auto fitLabel = [&](const QString &label, double buttonW, bool icon) {
        // Subtracts the same 32 and 26 that buttonWidth() adds. The extra 1 is slack for rounding:
        // a label of 80 in a 138 wide button with an icon gets 81, so it is not cut.
        return fm.elidedText(label, Qt::ElideRight, std::max(0.0, buttonW - 32 - (icon ? 26 : 0)) + 1);
    };
    m_primary->setText(fitLabel(m_config.primaryLabel, layout.primaryWidth, true));
    m_secondary->setText(fitLabel(secondaryShown, layout.secondaryWidth, !m_config.secondaryIcon.isNull()));

    const bool hasSecondary = m_config.secondaryLabel.has_value();
    const int h = int(buttonHeight);
    if (layout.primaryOnOwnLine) {
        m_actions->setGeometry(0, 0, int(w), height());
        // Positions are relative to m_actions, the parent of both buttons. Here the secondary sits
        // at the right of the first line and the primary fills the second.
        m_secondary->setGeometry(int(w - layout.secondaryWidth), 0, int(layout.secondaryWidth), h);
        m_primary->setGeometry(0, int(buttonHeight + gap), int(w), h);
        return;
    }
    const double total = layout.primaryWidth + (hasSecondary ? layout.secondaryWidth + gap : 0);
    const int top = std::max(0, (height() - h) / 2);
    m_actions->setGeometry(int(w - total), 0, int(total), height());
    double x = 0;
    if (hasSecondary) {
        m_secondary->setGeometry(int(x), top, int(layout.secondaryWidth), h);
        x += layout.secondaryWidth + gap;
    }
    m_primary->setGeometry(int(x), top, int(layout.primaryWidth), h);
}

void AdminEditorActionBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void AdminEditorActionBar::changeEvent(QEvent *event)
{
    // A new font can alter the measured widths without any resize event to trigger placement.
    if (event->type() == QEvent::FontChange)
        place();
    QWidget::changeEvent(event);
}

void AdminEditorActionBar::paintEvent(QPaintEvent *)
{
    const Layout layout = computeLayout(width());
    if (!layout.showTitle)
        return;
    const double room = m_actions->geometry().left() - titleGap;
    if (room <= 0)
        return;
    QPainter painter(this);
    const QFont titleFont = AppTypography::font(14, 800, this);
    const QFont subtitleFont = AppTypography::font(12, 600, this);
    const QFontMetricsF tfm(titleFont);
    const QFontMetricsF sfm(subtitleFont);
    const double titleH = tfm.height();
    const double blockH = titleH + (m_config.subtitle.isEmpty() ? 0 : sfm.height());
    // Title and subtitle are centred as one block: heights of 20 and 16 in a bar of 40 put the
    // title at 2 and the subtitle at 22. Without a subtitle the title is centred alone.
    double y = (height() - blockH) / 2;
    painter.setFont(titleFont);
    painter.setPen(QColor::fromRgba(AppColors::textDark));
    painter.drawText(QRectF(0, y, room, titleH), Qt::AlignLeft | Qt::AlignVCenter,
                     tfm.elidedText(m_config.title, Qt::ElideRight, room));
    if (!m_config.subtitle.isEmpty()) {
        y += titleH;
        painter.setFont(subtitleFont);
        painter.setPen(QColor::fromRgba(AppColors::textMuted));
        painter.drawText(QRectF(0, y, room, sfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         sfm.elidedText(m_config.subtitle, Qt::ElideRight, room));
    }
}
