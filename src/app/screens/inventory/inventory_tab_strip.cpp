/*
 * Draws a row of tabs with a pill that slides to the selected one, inside a scroll area that lets
 * the row move sideways when it is narrow. A click goes through setSelected(), which checks the
 * right button and starts the slide, and then calls the owner's callback. The row paints the panel
 * and the pill behind the buttons, which paint only icon, label and focus ring. At rest the pill
 * has no stored position: it is read from the selected button at each paint, so it follows a
 * resize.
 */
#include "screens/inventory/inventory_tab_strip.h"

#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "widgets/line_icons.h"

#include <QBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>

namespace {

// Labels and icons share one index, which is also the tab number given to onSelect. A tab added
// here needs an icon at the same place, and the counts in sizeHint() must follow.
const QStringList kInventoryTabLabels{QStringLiteral("Stock"), QStringLiteral("Ingredients"), QStringLiteral("Recipes"),
                                      QStringLiteral("Activity")};
const QList<LineIcon> kInventoryTabIcons{LineIcon::inventory, LineIcon::basket, LineIcon::receipt, LineIcon::history};
constexpr int kInventoryTabHeight = 42;
// Used both around the buttons and between them. The strip's height is therefore 42 + 2 * 4 = 50
// px.
constexpr int kInventoryTabPad = 4;

} // namespace

// The panel behind the buttons; paints the sliding raised pill.
class InventoryTabStrip::Row : public QWidget
{
public:
    Row()
    {
        m_animation = new QVariantAnimation(this);
        m_animation->setDuration(animationMs);
        m_animation->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_pill = value.toRectF();
            update();
        });
    }

    // Where the pill rests: the selected button's geometry at paint time.
    std::function<QRectF()> target;

    // The caller changes the selection first, so target() already gives the new button while
    // `from` is the old one's place.
    void moveTo(const QRectF &from, bool animate)
    {
        // Stopped before the early return as well: paintEvent() uses target() only when no slide
        // is running.
        m_animation->stop();
        if (!animate || from.isEmpty() || !AppMotion::animationsEnabled()) {
            update();
            return;
        }
        m_animation->setStartValue(from);
        m_animation->setEndValue(target());
        m_animation->start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::of(AppColors::placeholderFill));
        painter.drawRoundedRect(QRectF(rect()), 16, 16);
        // During a slide the pill follows the animated value, otherwise the button's present
        // geometry.
        const QRectF pill = m_animation->state() == QAbstractAnimation::Running ? m_pill : target();
        if (pill.isEmpty())
            return;
        painter.setBrush(AppColors::of(InventoryTones::selectedTabShadow));
        painter.drawRoundedRect(pill.translated(0, 1.5), 12, 12);
        painter.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    QVariantAnimation *m_animation;
    QRectF m_pill;
};

// A flat tab: icon and one-line label, dark when selected, grey otherwise.
class InventoryTabStrip::TabButton : public QAbstractButton
{
public:
    TabButton(int index, QWidget *parent)
        : QAbstractButton(parent), m_index(index)
    {
        setText(kInventoryTabLabels.at(index));
        setAccessibleName(kInventoryTabLabels.at(index));
        setObjectName(QStringLiteral("inventory-tab-%1").arg(index));
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kInventoryTabHeight);
        setFont(AppTypography::font(13.5, 800, this));
    }

    QSize sizeHint() const override { return QSize(narrowTabWidth, kInventoryTabHeight); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor tone = isChecked() ? QColor::fromRgba(AppColors::textDark) : QColor::fromRgba(AppColors::textMuted);
        const QFontMetrics metrics(font());
        const int iconSize = 18;
        const int gap = 8;
        // The 20 leaves 10 px on each side. A tab of 112 px has 112 - 20 - 18 - 8 = 66 px for its
        // label, and a longer one ends in an ellipsis.
        const int room = std::max(0, width() - 20 - iconSize - gap);
        const QString shown = metrics.elidedText(text(), Qt::ElideRight, room);
        const int contentWidth = iconSize + gap + metrics.horizontalAdvance(shown);
        // Icon, gap and the label as cut are centred as one block.
        const int left = (width() - contentWidth) / 2;
        LineIcons::paint(painter, kInventoryTabIcons.at(m_index),
                         QRectF(left, (height() - iconSize) / 2.0, iconSize, iconSize), tone);
        painter.setPen(tone);
        painter.setFont(font());
        painter.drawText(QRect(left + iconSize + gap, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
        if (hasFocus()) {
            painter.setPen(QPen(AppColors::accent(), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 10, 10);
        }
    }

private:
    int m_index;
};

InventoryTabStrip::InventoryTabStrip(std::function<void(int)> onSelect, QWidget *parent)
    : QScrollArea(parent), m_onSelect(std::move(onSelect)), m_row(new Row)
{
    setObjectName(QStringLiteral("inventory-tabs"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    auto *layout = new QHBoxLayout(m_row);
    layout->setContentsMargins(kInventoryTabPad, kInventoryTabPad, kInventoryTabPad, kInventoryTabPad);
    layout->setSpacing(kInventoryTabPad);
    for (int i = 0; i < kInventoryTabLabels.size(); ++i) {
        auto *button = new TabButton(i, m_row);
        connect(button, &QAbstractButton::clicked, this, [this, i] {
            // A click on the checked tab has just unchecked it, as checkable buttons do;
            // setSelected() checks it again. The callback comes after, so it sees the new
            // selection, and it also runs for a tab that was already selected.
            setSelected(i);
            if (m_onSelect)
                m_onSelect(i);
        });
        m_buttons.append(button);
        layout->addWidget(button, 1);
    }
    // Reads m_selected at the time of the call, so it needs no update when the selection changes.
    // It must be set before the row is first painted.
    m_row->target = [this] { return QRectF(m_buttons.at(m_selected)->geometry()); };
    setWidget(m_row);
    // The scroll area fills its widget's background; the row paints its own rounded panel.
    m_row->setAutoFillBackground(false);
    setFixedHeight(kInventoryTabHeight + 2 * kInventoryTabPad);
    m_buttons.first()->setChecked(true);
}

QSize InventoryTabStrip::sizeHint() const
{
    // Four tabs and five pads, two at the ends and three between: 4 * 112 + 5 * 4 = 468 px wide.
    return QSize(4 * narrowTabWidth + 5 * kInventoryTabPad, kInventoryTabHeight + 2 * kInventoryTabPad);
}

QSize InventoryTabStrip::minimumSizeHint() const
{
    // A width of 0 lets a parent make the strip narrower than its tabs, which is when it scrolls.
    return QSize(0, kInventoryTabHeight + 2 * kInventoryTabPad);
}

bool InventoryTabStrip::sharesWidth() const
{
    return width() >= shareFrom;
}

// Does not call m_onSelect, so the owner can set the tab from code without being called back. A
// number out of range changes nothing.
void InventoryTabStrip::setSelected(int tab)
{
    if (tab < 0 || tab >= m_buttons.size())
        return;
    const bool changed = tab != m_selected;
    // Taken before m_selected changes, as it is where the slide begins.
    const QRectF from(m_buttons.at(m_selected)->geometry());
    m_selected = tab;
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons.at(i)->setChecked(i == tab);
    m_row->moveTo(from, changed);
    // With shared width the tabs all fit, so there is nothing to scroll to.
    if (!sharesWidth())
        ensureWidgetVisible(m_buttons.at(tab), 0, 0);
}

void InventoryTabStrip::resizeEvent(QResizeEvent *event)
{
    const bool share = width() >= shareFrom;
    for (QAbstractButton *button : std::as_const(m_buttons)) {
        if (share) {
            // Both limits are reset because setFixedWidth() in the narrow case sets the minimum
            // and the maximum.
            button->setMinimumWidth(0);
            button->setMaximumWidth(QWIDGETSIZE_MAX);
        } else {
            button->setFixedWidth(narrowTabWidth);
        }
    }
    QScrollArea::resizeEvent(event);
    m_row->update();
}
