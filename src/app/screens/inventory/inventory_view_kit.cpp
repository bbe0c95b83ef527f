/*
 * Holds the shared building blocks of the inventory pages: a panel with a shadow, icon tiles,
 * badges, chips, headers, empty and error states and a toggle row. The larger blocks build a body
 * widget and wrap it in InventoryPanel, which reserves the room for its shadow and paints the
 * card. Smaller ones paint themselves from the same colours. Sizes and painting depend on each
 * other, so paddings used in a size hint must match those used when drawing.
 */
#include "screens/inventory/inventory_view_kit.h"

#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/card_paint.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_box.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace inventory_view {

QColor primary()
{
    return AppColors::brandYellow();
}

// tintAlpha runs from 0 to 255; the toggle row's 31 is about 12 percent. The label has no parent,
// so the caller must put it in a layout or own it.
QLabel *iconSquare(LineIcon icon, int tintAlpha)
{
    auto *square = new QLabel;
    square->setFixedSize(34, 34);
    square->setAlignment(Qt::AlignCenter);
    square->setPixmap(LineIcons::icon(icon, AppColors::of(AppColors::textDark), 18).pixmap(18, 18));
    QColor tint = primary();
    tint.setAlpha(tintAlpha);
    square->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(AppColors::css(tint.rgba())));
    return square;
}

void paintIconTile(QPainter &painter, const QRectF &tile, LineIcon icon)
{
    const QColor tint = primary();
    QColor fill = tint;
    fill.setAlphaF(0.18);
    QColor border = tint;
    border.setAlphaF(0.38);
    // The tile is taken to be square: only its width sets the corner radius and the icon's size. A
    // 44 px tile gets an icon of 44 * 0.38 = 16.72 px, placed around the centre.
    const int edge = int(tile.width());
    const int r = InventoryIconBox::cornerRadius(edge);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    const double iconEdge = edge * 0.38;
    LineIcons::paint(painter, icon, QRectF(tile.center().x() - iconEdge / 2, tile.center().y() - iconEdge / 2, iconEdge, iconEdge),
                     AppColors::of(InventoryTones::iconInk));
}

// Keeps one optional note in a layout. `view` and `shown` belong to the caller and carry the state
// between calls: the text last shown and its widget, or null when the text is empty. The same text
// again returns early, so make() runs only for a new, non-empty one.
void showNote(QBoxLayout *layout, int index, QWidget *&view, QString &shown, const QString &text,
              const std::function<QWidget *()> &make)
{
    if (text == shown)
        return;
    shown = text;
    if (view) {
        // Hidden at once so that it takes no room in the layout while it waits for deletion.
        view->hide();
        view->deleteLater();
        view = nullptr;
    }
    if (text.isEmpty())
        return;
    view = make();
    // The index must be the note's place among the layout's items; the outgoing note may still be
    // counted there until it is deleted.
    layout->insertWidget(index, view);
    view->show();
}

} // namespace inventory_view

namespace {

void inventoryKitShadowLayers(QPainter &painter, const QRectF &card)
{
    painter.setPen(Qt::NoPen);
    // Three overlapping shapes, largest first, each moved down by 2. For i = 3 the shape reaches 3
    // px out at the sides, 1 above and 5 below the card. The radius grows with i so the curves
    // stay parallel to the card's corners.
    for (int i = 3; i >= 1; --i) {
        painter.setBrush(AppColors::of(InventoryTones::panelShadow));
        painter.drawRoundedRect(card.adjusted(-i, -i + 2, i, i + 2), InventoryPanel::radius + i,
                                InventoryPanel::radius + i);
    }
}

} // namespace

// ---- InventoryPanel -------------------------------------------------------------------------

InventoryPanel::InventoryPanel(QWidget *content, QMargins padding, QColor background, QWidget *parent)
    : QWidget(parent), m_background(background)
{
    auto *layout = new QVBoxLayout(this);
    // The shadow is painted inside the widget, so its reach is added to the padding on each side.
    // The content keeps the asked distance from the card's edge, not from the widget's.
    layout->setContentsMargins(padding + QMargins(shadowReach, shadowReach, shadowReach, shadowReach));
    layout->setSpacing(0);
    if (content)
        setContent(content);
}

void InventoryPanel::setContent(QWidget *content)
{
    // The panel owns its content: the previous widget is deleted later, so the new one must be a
    // different widget. Null leaves the panel empty.
    if (m_content) {
        layout()->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = content;
    if (content)
        layout()->addWidget(content);
}

void InventoryPanel::setBackground(const QColor &background)
{
    m_background = background;
    update();
}

void InventoryPanel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The card sits 2 px above the middle, which leaves the shadow, itself moved down by 2, more
    // room below than above.
    QRectF card = QRectF(rect()).adjusted(shadowReach, shadowReach - 2, -shadowReach, -shadowReach - 2);
    // A panel can be far taller than the window (a long ledger): only the part around what is
    // exposed is drawn, its cut edges falling outside the exposed rectangle.
    const QRect exposed = event->rect();
    // Wide enough for the rounded corners and the shadow of a cut edge to fall outside the exposed
    // part, where they would look like a real end of the card.
    const double margin = radius + shadowReach + 4;
    // Only an edge farther away than the margin is moved. If painting starts at y = 1000 of a long
    // panel, the card's top becomes 1000 - margin; near the real top it stays as it is.
    if (exposed.top() - margin > card.top())
        card.setTop(exposed.top() - margin);
    if (exposed.bottom() + margin < card.bottom())
        card.setBottom(exposed.bottom() + margin);
    // Cuts off the false ends made above, so just the straight middle of the card is seen.
    painter.setClipRect(exposed);
    CardPaint::drawShadow(painter, card, shadowReach, radius + shadowReach, QStringLiteral("inventory-panel"),
                          inventoryKitShadowLayers);
    // The inset of half a pixel puts the 1 px border fully on one row of pixels instead of across
    // two.
    CardPaint::drawRoundedFace(painter, card.adjusted(0.5, 0.5, -0.5, -0.5), radius,
                               QPen(QColor::fromRgba(AppColors::borderLight), 1), m_background);
}

// ---- InventoryIconBox -----------------------------------------------------------------------

InventoryIconBox::InventoryIconBox(LineIcon icon, int edge, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_edge(edge)
{
    setFixedSize(edge, edge);
}

void InventoryIconBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    inventory_view::paintIconTile(painter, QRectF(0, 0, m_edge, m_edge), m_icon);
}

// ---- InventoryRowList -----------------------------------------------------------------------

InventoryRowList::InventoryRowList(const QString &objectName, const QString &accessibleName, bool uniformRows, bool hover,
                                   QWidget *parent)
    : QListView(parent)
{
    setObjectName(objectName);
    setAccessibleName(accessibleName);
    setFrameShape(QFrame::NoFrame);
    // With uniform sizes Qt measures one row and uses its size for the rest, so pass true only if
    // the rows are equally high.
    setUniformItemSizes(uniformRows);
    // Both bars are off because fitRows() makes the view as tall as its size hint.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without tracking Qt sends mouse moves only while a button is held, and rows could not react
    // to hovering.
    setMouseTracking(hover);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

QSize InventoryRowList::minimumSizeHint() const
{
    // Keeps a layout from squeezing the list below its full size hint.
    return sizeHint();
}

void InventoryRowList::fitRows()
{
    // Fixes the height as it is now. It does not follow later changes, so call this again when the
    // rows or their heights change.
    setFixedHeight(sizeHint().height());
}

// ---- InventoryBadge -------------------------------------------------------------------------

InventoryBadge::InventoryBadge(const QString &text, const QColor &color, QWidget *parent)
    : QWidget(parent), m_text(text), m_color(color)
{
    setFont(AppTypography::font(11.5, 900, this));
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize InventoryBadge::sizeHint() const
{
    const QFontMetrics metrics(font());
    // 10 px beside the text on each side and 4 above and below: a text 40 px wide gives a badge of
    // 60. The font set in the constructor is used here and in painting, so the text fits.
    return QSize(metrics.horizontalAdvance(m_text) + 20, metrics.height() + 8);
}

void InventoryBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_color;
    fill.setAlphaF(0.10);
    QColor border = m_color;
    border.setAlphaF(0.35);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    // Half the height as radius turns the ends into half circles at any font size.
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setPen(m_color);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

// ---- InventorySectionHeader -----------------------------------------------------------------

InventorySectionHeader::InventorySectionHeader(LineIcon icon, const QString &title, const QString &subtitle,
                                               const QString &actionLabel, std::function<void()> action,
                                               QWidget *parent)
    : QWidget(parent)
{
    auto *body = new QWidget;
    m_column = kitColumnLayout(body, 12);
    auto *rowHost = new QWidget;
    m_row = kitRowLayout(rowHost, 12);
    m_row->addWidget(new InventoryIconBox(icon, 44), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = kitText(title, 16, 900, AppColors::of(AppColors::textDark));
    titleLabel->setObjectName(QStringLiteral("inventory-section-title"));
    texts->addWidget(titleLabel);
    auto *subtitleLabel = kitWrappedText(subtitle, 13, 600, AppColors::of(AppColors::textMuted));
    // Room for two lines and 2 px to spare: a line spacing of 17 gives 36 px. A longer subtitle is
    // cut rather than making the header taller.
    subtitleLabel->setMaximumHeight(subtitleLabel->fontMetrics().lineSpacing() * 2 + 2);
    texts->addWidget(subtitleLabel);
    m_row->addLayout(texts, 1);
    m_column->addWidget(rowHost);
    auto *button = new AppElevatedButton(actionLabel);
    button->setObjectName(QStringLiteral("inventory-section-action"));
    button->setIcon(LineIcons::icon(LineIcon::add, QColor::fromRgba(AppColors::textDark), 18));
    // Without an action the button is still shown but has no handler.
    if (action)
        button->setOnPressed(std::move(action));
    m_button = button;
    m_row->addWidget(button, 0, Qt::AlignVCenter);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new InventoryPanel(body));
}

// Moves the button only when the side changes. m_below must match the layout that holds the
// button, and the constructor starts with it in the row.
void InventorySectionHeader::place(bool below)
{
    if (below == m_below)
        return;
    m_below = below;
    if (below) {
        // It has to leave one layout before joining the other; in the row it comes back at the
        // end, after the texts.
        m_row->removeWidget(m_button);
        m_column->addWidget(m_button);
    } else {
        m_column->removeWidget(m_button);
        m_row->addWidget(m_button, 0, Qt::AlignVCenter);
    }
}

void InventorySectionHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Judged by the whole widget's width, including the panel's padding and shadow; wideFrom
    // itself still counts as wide.
    place(width() < wideFrom);
}

// ---- InventoryEmptyPanel --------------------------------------------------------------------

InventoryEmptyPanel::InventoryEmptyPanel(LineIcon icon, const QString &title, const QString &message, QWidget *parent)
    : QWidget(parent)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(8, 12, 8, 12);
    column->setSpacing(10);
    column->addWidget(new InventoryIconBox(icon, 46), 0, Qt::AlignHCenter);
    auto *titleLabel = kitText(title, 16, 900, AppColors::of(AppColors::textDark));
    titleLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(titleLabel, 0, Qt::AlignHCenter);
    auto *text = kitWrappedText(message, 13, 600, AppColors::of(AppColors::textMuted));
    text->setAlignment(Qt::AlignCenter);
    // Limits the line length on wide pages; the message wraps and stays centred under the title.
    text->setMaximumWidth(420);
    column->addWidget(text, 0, Qt::AlignHCenter);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new InventoryPanel(body));
}

// ---- InventoryErrorState --------------------------------------------------------------------

InventoryErrorState::InventoryErrorState(const QString &title, const QString &message, std::function<void()> retry,
                                         QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("inventory-error-state"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    column->addWidget(new InventoryIconBox(LineIcon::warning, 48), 0, Qt::AlignHCenter);
    auto *titleLabel = kitText(title, 17, 900, AppColors::of(AppColors::textDark));
    titleLabel->setObjectName(QStringLiteral("inventory-error-title"));
    titleLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(titleLabel, 0, Qt::AlignHCenter);
    auto *text = kitWrappedText(message, 13, 600, AppColors::of(AppColors::textMuted));
    text->setObjectName(QStringLiteral("inventory-error-message"));
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    auto *button = new AppElevatedButton(QStringLiteral("Try again"));
    button->setObjectName(QStringLiteral("inventory-error-retry"));
    button->setIcon(LineIcons::icon(LineIcon::refresh, QColor::fromRgba(AppColors::textDark), 18));
    // With no retry given the button still appears, but pressing it runs nothing.
    if (retry)
        button->setOnPressed(std::move(retry));
    column->addWidget(button, 0, Qt::AlignHCenter);
    auto *panel = new InventoryPanel(body);
    // The card stops growing at 520 px and is centred by the layout below.
    panel->setMaximumWidth(520);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 32, 16, 32);
    layout->addWidget(panel, 0, Qt::AlignHCenter);
}

// ---- InventoryInlineEmpty -------------------------------------------------------------------

InventoryInlineEmpty::InventoryInlineEmpty(const QString &text, QWidget *parent)
    : QWidget(parent), m_label(kitText(text, 13, 600, AppColors::of(AppColors::textMuted)))
{
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    m_label->setObjectName(QStringLiteral("inventory-inline-empty"));
    auto *layout = new QVBoxLayout(this);
    // No panel here: only 20 px above and below set the text apart, so it can sit inside a card or
    // a list, as in the queue dialog.
    layout->setContentsMargins(0, 20, 0, 20);
    layout->addWidget(m_label);
}

QString InventoryInlineEmpty::text() const
{
    return m_label->text();
}

// ---- InventorySummaryChip -------------------------------------------------------------------

InventorySummaryChip::InventorySummaryChip(const QString &label, const QString &value, QWidget *parent)
    : QWidget(parent), m_label(label), m_value(value)
{
    setAccessibleName(text());
    // With Maximum the size hint is the largest width, so a layout may make the chip narrower but
    // not wider. When narrower, textsFor() shortens the texts.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QFont InventorySummaryChip::labelFont() const
{
    return AppTypography::font(12, 600, this);
}

// Sized and cut with the same fractional metrics: rounded whole-pixel advances can come out
// narrower than the laid-out text, and the chip would cut its own text at the width it asked for.
const InventorySummaryChip::Texts &InventorySummaryChip::textsFor(qreal available) const
{
    const QFont smallFont = labelFont();
    // The result is kept for one width and one font, so repeated paints do not measure again.
    // Label and value are not part of this test, so changing them would also need the stored texts
    // reset.
    if (available == m_textsWidth && smallFont == m_textsFont)
        return m_texts;
    QFont heavyFont = smallFont;
    heavyFont.setWeight(QFont::Black);
    const QFontMetricsF small(smallFont);
    const QFontMetricsF heavy(heavyFont);
    const QString lead = m_label + QStringLiteral("  ");
    Texts texts;
    // The label takes its room first and the value gets the rest. With 100 px and a label of 60
    // the value has 40; with 50 px the label is cut to 50 and nothing is left for the value. The
    // lower limit of 0 covers a chip narrower than its padding.
    texts.leadWidth = std::min(small.horizontalAdvance(lead), std::max<qreal>(0, available));
    texts.lead = small.elidedText(lead, Qt::ElideRight, texts.leadWidth);
    texts.value = heavy.elidedText(m_value, Qt::ElideRight, std::max<qreal>(0, available - texts.leadWidth));
    m_texts = texts;
    m_textsFont = smallFont;
    m_textsWidth = available;
    return m_texts;
}

QString InventorySummaryChip::shownText() const
{
    // 24 is the padding of 12 px on each side. sizeHint() and paintEvent() use the same figure,
    // and the three must change together.
    const Texts &texts = textsFor(width() - 24);
    return texts.lead + texts.value;
}

QSize InventorySummaryChip::sizeHint() const
{
    const QFont smallFont = labelFont();
    // Measured once per font; a font change makes the stored hint useless.
    if (m_hint.isValid() && smallFont == m_hintFont)
        return m_hint;
    QFont heavyFont = smallFont;
    heavyFont.setWeight(QFont::Black);
    const QFontMetricsF small(smallFont);
    const QFontMetricsF heavy(heavyFont);
    const qreal textWidth = small.horizontalAdvance(m_label + QStringLiteral("  ")) + heavy.horizontalAdvance(m_value);
    // Rounded up so the chip is never narrower than its text: a text of 70.3 px asks for 71 + 24 =
    // 95, which leaves 71 when painting.
    m_hint = QSize(int(std::ceil(textWidth)) + 24, int(std::ceil(heavy.height())) + 12);
    m_hintFont = smallFont;
    return m_hint;
}

void InventorySummaryChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(box, 10, 10);
    const Texts texts = textsFor(width() - 24);
    QFont font = labelFont();
    QRectF r = QRectF(rect()).adjusted(12, 0, -12, 0);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(AppColors::textMuted));
    painter.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, texts.lead);
    font.setWeight(QFont::Black);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(AppColors::textDark));
    // The value starts where the label's measured width ends. That width includes the two spaces,
    // which form the gap.
    r.setLeft(r.left() + texts.leadWidth);
    painter.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, texts.value);
}

// ---- InventoryToggleRow ---------------------------------------------------------------------

InventoryToggleRow::InventoryToggleRow(bool active, LineIcon icon, const QString &title, const QString &subtitle,
                                       std::function<void(bool)> onChange, QWidget *parent)
    : QWidget(parent), m_active(active), m_onChange(std::move(onChange))
{
    // Lets the row take focus by Tab or click, which keyPressEvent() needs.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    row->addWidget(inventory_view::iconSquare(icon, 31), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(kitText(title, 14, 900, AppColors::of(AppColors::textDark)));
    if (!subtitle.isEmpty()) {
        auto *sub = kitWrappedText(subtitle, 12.5, 600, AppColors::of(AppColors::textMuted));
        // At most two lines of subtitle, as in the section header.
        sub->setMaximumHeight(sub->fontMetrics().lineSpacing() * 2 + 2);
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    ActiveTogglePill::Style style;
    style.width = 46;
    style.height = 24;
    auto *pill = new ActiveTogglePill(
        active, [this] { toggle(); }, style);
    pill->setObjectName(QStringLiteral("inventory-toggle-pill"));
    row->addWidget(pill, 0, Qt::AlignVCenter);
}

void InventoryToggleRow::toggle()
{
    // Only reports the wanted state. m_active is not changed here, so the owner has to carry the
    // change out, and a second press before that reports the same value again.
    if (m_onChange)
        m_onChange(!m_active);
}

void InventoryToggleRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Acts on release and only inside the row, so the user can still back out by dragging away
    // before letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        toggle();
}

void InventoryToggleRow::keyPressEvent(QKeyEvent *event)
{
    // Return is the main key and Enter the one on the keypad; Qt reports them apart. Other keys go
    // to the base class, which lets them pass on to the parent.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        toggle();
        return;
    }
    QWidget::keyPressEvent(event);
}

void InventoryToggleRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
    painter.setBrush(Qt::white);
    // Inset by half a pixel so the border stays sharp and inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}
