/*
 * Shows the basket of a walk-in order and lets the cashier edit it, and draws the empty basket and
 * the loading placeholders. Data runs in one loop: a handler changes the composer held by
 * WalkInOrderModel, composerChanged calls refresh, and refresh copies the composer back into the
 * widgets. The line tiles are thrown away and rebuilt by buildLine on every refresh, so their
 * handlers hold a line key and not a pointer or an index. While refresh fills the fields,
 * m_applying keeps the multi-line editors from writing back. shareHeight then divides the height
 * between the lines and the fields.
 */
#include "screens/walk_in/walk_in_cart_panel.h"

#include "screen_models/walk_in/walk_in_order_model.h"
#include "screens/walk_in/item_configurator.h"
#include "screens/walk_in/walk_in_text.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "theme/app_theme.h"
#include "utils/async/detached.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/line_icons.h"

#include "widgets/app_skeleton.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_accent_icon.h"
#include "widgets/kit/kit_text.h"

#include <QBoxLayout>
#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

using namespace walkin;

namespace {

// Both styles use the same border width, radius and padding, so selecting a chip changes only its
// colours and its weight. The colours are written into the string, so a chip keeps the old ones
// until refresh sets its style again.
QString cartChipStyle(bool selected)
{
    return selected ? QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 10px; "
                                     "padding: 8px; color: %3; font-weight: 700; }")
                          .arg(AppColors::brandYellow().name(), AppColors::over(AppColors::brandYellow(), 0.75).name(),
                               AppColors::css(AppColors::textDark))
                    : QStringLiteral("QPushButton { background: white; border: 1px solid %1; border-radius: 10px; "
                                     "padding: 8px; color: %2; }")
                          .arg(AppColors::css(AppColors::borderLight), AppColors::css(AppColors::textMuted));
}

// These strings are stored as the composer's paymentMethod, and refresh compares against them to
// find the selected chip. Their order is also a rule: the constructor pairs them by index with its
// labels, and m_paymentChips follows the same order.
const QStringList &cartPayments()
{
    static const QStringList payments{QStringLiteral("CASH"), QStringLiteral("CARD"), QStringLiteral("ONLINE")};
    return payments;
}

// A frame like the panel's and the bar's: white, a light border, rounded.
class WalkInSkeletonFrame : public QWidget
{
public:
    explicit WalkInSkeletonFrame(int radius)
        : m_radius(radius)
    {
    }

protected:
    // The half pixel inset puts the one pixel pen on pixel centres. Without it the antialiased
    // border would spread over two pixels and be cut off at the widget's edge.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(AppColors::of(AppColors::borderLight));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }

private:
    int m_radius;
};

// A placeholder block. With a width it is fixed in both directions; without one only its height is
// fixed and the layout stretches it, so such a block needs a row or column that gives it room.
AppSkeleton *cartBlock(std::optional<int> width, int height, int radius = 8)
{
    auto *block = new AppSkeleton(width ? std::optional<double>(*width) : std::nullopt, height,
                                  AppSkeleton::Shape::rectangle, radius);
    if (width)
        block->setFixedSize(*width, height);
    else
        block->setFixedHeight(height);
    return block;
}

// Up to `lines` lines of `text` in `width`, the last cut with an ellipsis.
QStringList cartWrapped(const QString &text, const QFont &font, int width, int lines)
{
    QStringList out;
    QTextLayout layout(text, font);
    layout.beginLayout();
    int consumed = 0;
    while (out.size() < lines) {
        // createLine gives an invalid line once the text is used up, which ends the loop before
        // the limit for short text.
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The line is laid out by setLineWidth, so textStart and textLength may only be read after
        // it.
        line.setLineWidth(width);
        consumed = line.textStart() + line.textLength();
        out.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    // Text is left over when the limit was reached first. The rest is joined to the last line,
    // which makes it too wide, and elidedText then cuts it at the width with an ellipsis. The
    // check for an empty list protects last() when no line was made.
    if (!out.isEmpty() && consumed < text.size())
        out.last() = QFontMetrics(font).elidedText(out.last() + QStringLiteral(" ") + text.mid(consumed), Qt::ElideRight,
                                                   width);
    return out;
}

} // namespace

WalkInEmptyState::WalkInEmptyState(LineIcon icon, QString title, QString message, qreal lift, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_title(std::move(title)), m_message(std::move(message)), m_lift(lift)
{
    // The title and the message are painted and not held in labels, so the accessible name is what
    // gives a screen reader the text.
    setAccessibleName(m_title + QStringLiteral(". ") + m_message);
    setMinimumHeight(0);
}

// Picks the form from the height available. With no height known it assumes 240, which gives the
// normal form. The limits belong to the larger form: 117 is tiny, 118 is compact, 155 is still
// compact and 156 is normal.
WalkInEmptyState::Form WalkInEmptyState::formFor(std::optional<int> height)
{
    const int available = height.value_or(240);
    if (available < 118)
        return Form::tiny;
    if (available < 156)
        return Form::compact;
    return Form::normal;
}

// Sizes in pixels for each form, and last the number of message lines. The normal case leaves the
// switch and uses the return below, so the function returns a value on every path.
WalkInEmptyState::Look WalkInEmptyState::look(Form form)
{
    switch (form) {
    case Form::tiny:
        return {34, 15, 14.5, 10.5, 1};
    case Form::compact:
        return {42, 18, 16, 11.5, 2};
    case Form::normal:
        break;
    }
    return {54, 22, 16, 12, 2};
}

// Measures the whole block first, then draws the tile, the title and the message downwards from y.
// The message has to be wrapped before the measuring, because its number of lines is part of the
// block's height.
void WalkInEmptyState::paintEvent(QPaintEvent *)
{
    const Look l = look(form());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont titleFont = font();
    // Font pixel sizes are whole numbers, so half sizes are rounded up here: 14.5 becomes 15 and
    // 10.5 becomes 11.
    titleFont.setPixelSize(qRound(l.titlePx));
    titleFont.setBold(true);
    QFont messageFont = font();
    messageFont.setPixelSize(qRound(l.messagePx));
    // Leaves 12 on each side, matching the x of the text rectangles below. The lower limit of 40
    // keeps the wrapping width positive in a very narrow widget.
    const int textWidth = std::max(40, width() - 24);
    const QStringList message = cartWrapped(m_message, messageFont, textWidth, l.messageLines);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics messageMetrics(messageFont);
    const int gap = l.tile > 40 ? 12 : 8;
    const int block = l.tile + gap + titleMetrics.height() + 4 + int(message.size()) * messageMetrics.lineSpacing();
    const int spare = std::max(0, height() - block);
    // A lift of 0 centres the block and a larger one moves it up. With 100 to spare and a lift of
    // 0.3, y is 50 * 0.7 = 35, leaving 65 below. A block taller than the widget has nothing to
    // spare and starts at the top.
    int y = int(spare / 2.0 * (1.0 - m_lift));
    const QRect tile((width() - l.tile) / 2, y, l.tile, l.tile);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::over(AppColors::brandYellow(), 0.22));
    painter.drawRoundedRect(tile, l.tile * 0.3, l.tile * 0.3);
    const QIcon icon = LineIcons::icon(m_icon, QColor::fromRgba(AppColors::textDark), l.icon);
    // QRect::center rounds down for an even size, and the 1 makes up for it. In a 54 wide tile at
    // x 0 the centre is 26, so a 22 wide icon starts at 26 - 11 + 1 = 16 and has 16 on both sides.
    icon.paint(&painter, QRect(tile.center().x() - l.icon / 2 + 1, tile.center().y() - l.icon / 2 + 1, l.icon, l.icon));
    y += l.tile + gap;
    painter.setFont(titleFont);
    painter.setPen(QColor::fromRgba(AppColors::textDark));
    painter.drawText(QRect(12, y, textWidth, titleMetrics.height()), Qt::AlignCenter,
                     titleMetrics.elidedText(m_title, Qt::ElideRight, textWidth));
    y += titleMetrics.height() + 4;
    painter.setFont(messageFont);
    painter.setPen(QColor::fromRgba(AppColors::textMuted));
    for (const QString &line : message) {
        painter.drawText(QRect(12, y, textWidth, messageMetrics.lineSpacing()), Qt::AlignCenter, line);
        y += messageMetrics.lineSpacing();
    }
}

// Creates the widgets once and wires their handlers to the model; texts, visibility and selection
// are left to refresh. The handlers do not update the widgets themselves, they change the model
// and wait for composerChanged.
WalkInCartPanel::WalkInCartPanel(WalkInOrderModel *model, bool compact, QWidget *parent)
    : QWidget(parent), m_model(model), m_compact(compact)
{
    setObjectName(QStringLiteral("walk-in-cart"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute. The
    // selector by object name keeps the border and the fill from being inherited by the child
    // widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#walk-in-cart { background: white; border: 1px solid %1; border-radius: 18px; }").arg(AppColors::css(AppColors::borderLight)));
    auto *column = new QVBoxLayout(this);
    m_column = column;
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    auto *tile = new QLabel;
    tile->setFixedSize(compact ? 36 : 40, compact ? 36 : 40);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(LineIcons::icon(LineIcon::receipt, QColor::fromRgba(AppColors::textDark), 20).pixmap(20, 20));
    kitFollowAppearance(tile, [tile] {
        tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(AppColors::over(AppColors::brandYellow(), 0.28).name()));
    });
    header->addWidget(tile);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_title = walkInLabel(QString(), 2, true, AppColors::textDark);
    m_title->setObjectName(QStringLiteral("walk-in-cart-title"));
    m_subtitle = walkInLabel(QString(), -1, false, AppColors::textMuted);
    m_subtitle->setObjectName(QStringLiteral("walk-in-cart-subtitle"));
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    m_clear = new AppTextButton(QStringLiteral("Clear all"));
    m_clear->setObjectName(QStringLiteral("walk-in-cart-clear"));
    m_clear->setOnPressed([this] {
        if (m_model)
            m_model->clearCart();
    });
    header->addWidget(m_clear);
    m_cancelEdit = new AppTextButton(QStringLiteral("Cancel edit"));
    m_cancelEdit->setObjectName(QStringLiteral("walk-in-cart-cancel-edit"));
    m_cancelEdit->setOnPressed([this] {
        if (m_model)
            m_model->resetOrderComposer();
    });
    header->addWidget(m_cancelEdit);
    column->addLayout(header);

    auto *linesScroll = new QScrollArea;
    m_linesScroll = linesScroll;
    linesScroll->setObjectName(QStringLiteral("walk-in-cart-lines"));
    linesScroll->setWidgetResizable(true);
    linesScroll->setFrameShape(QFrame::NoFrame);
    linesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *linesInner = new QWidget;
    m_lines = kitColumnLayout(linesInner, 10);
    linesScroll->setWidget(linesInner);
    linesScroll->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget, which switches the fill of the inner widget on.
    linesInner->setAutoFillBackground(false);
    column->addWidget(linesScroll, 1);

    auto *footerScroll = new QScrollArea;
    m_footerScroll = footerScroll;
    footerScroll->setObjectName(QStringLiteral("walk-in-cart-footer"));
    footerScroll->setWidgetResizable(true);
    footerScroll->setFrameShape(QFrame::NoFrame);
    footerScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *footer = new QWidget;
    footer->setAutoFillBackground(false);
    footerScroll->viewport()->setAutoFillBackground(false);
    auto *fields = kitColumnLayout(footer, 8);

    auto *types = new QHBoxLayout;
    types->setSpacing(compact ? 5 : 6);
    // The chips are appended in the order of allOrderTypes, and refresh relies on that when it
    // matches a chip to its type by index.
    for (WalkInOrderType type : allOrderTypes()) {
        auto *chip = new QPushButton(orderTypeInfo(type).shortLabel);
        chip->setObjectName(QStringLiteral("walk-in-type-") + orderTypeInfo(type).apiValue);
        chip->setMinimumHeight(compact ? 38 : 42);
        connect(chip, &QPushButton::clicked, this, [this, type] {
            // The order type stays fixed while an order is being submitted. refresh disables the
            // chips as well, and this check holds even if a click arrives before that.
            if (m_model && !m_model->composer().submitting)
                m_model->setComposerState([type](WalkInComposer &c) { c.orderType = type; });
        });
        m_typeChips.append(chip);
        types->addWidget(chip, 1);
    }
    fields->addLayout(types);

    m_tableRow = new QWidget;
    auto *tableRow = new QHBoxLayout(m_tableRow);
    tableRow->setContentsMargins(0, 0, 0, 0);
    m_table = new QLineEdit;
    m_table->setObjectName(QStringLiteral("walk-in-table"));
    m_table->setPlaceholderText(QStringLiteral("T-01"));
    m_table->setAccessibleName(QStringLiteral("Table"));
    // textEdited fires for typing only and not for setText, so refresh can fill this field without
    // the text coming back to the model. The updater borrows the text by reference and is meant to
    // run within the call.
    connect(m_table, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_model)
            m_model->setComposerState([&text](WalkInComposer &c) { c.table = text; });
    });
    tableRow->addWidget(m_table, 1);
    m_guestMinus = new QPushButton(QStringLiteral("−"));
    m_guestMinus->setObjectName(QStringLiteral("walk-in-guests-minus"));
    m_guestMinus->setFixedSize(28, 28);
    connect(m_guestMinus, &QPushButton::clicked, this, [this] {
        // The guest count does not go below 1. refresh disables the button at 1, and the check
        // here guards the decrement itself.
        if (m_model && m_model->composer().guestCount > 1)
            m_model->setComposerState([](WalkInComposer &c) { --c.guestCount; });
    });
    m_guests = walkInLabel(QString(), 0, true, AppColors::textDark);
    m_guests->setObjectName(QStringLiteral("walk-in-guests"));
    auto *guestPlus = new QPushButton(QStringLiteral("+"));
    guestPlus->setObjectName(QStringLiteral("walk-in-guests-plus"));
    guestPlus->setFixedSize(28, 28);
    connect(guestPlus, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->setComposerState([](WalkInComposer &c) { ++c.guestCount; });
    });
    tableRow->addWidget(m_guestMinus);
    tableRow->addWidget(m_guests);
    tableRow->addWidget(guestPlus);
    fields->addWidget(m_tableRow);

    m_phone = new QLineEdit;
    m_phone->setObjectName(QStringLiteral("walk-in-phone"));
    m_phone->setPlaceholderText(QStringLiteral("Customer phone number"));
    m_phone->setAccessibleName(QStringLiteral("Phone number"));
    // A hint for the on-screen keyboard and not a validator: other characters can still be typed
    // or pasted, and they reach the composer as they are.
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    connect(m_phone, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_model)
            m_model->setComposerState([&text](WalkInComposer &c) { c.phone = text; });
    });
    fields->addWidget(m_phone);

    m_addressBox = new QWidget;
    auto *addressColumn = new QVBoxLayout(m_addressBox);
    addressColumn->setContentsMargins(0, 0, 0, 0);
    m_address = new QPlainTextEdit;
    m_address->setObjectName(QStringLiteral("walk-in-address"));
    m_address->setPlaceholderText(QStringLiteral("House, street, area and city"));
    m_address->setAccessibleName(QStringLiteral("Delivery address"));
    // Room for two lines of text, with 16 more for the frame and the margins. Longer addresses
    // scroll inside the editor.
    m_address->setFixedHeight(m_address->fontMetrics().lineSpacing() * 2 + 16);
    // QPlainTextEdit has no signal for user edits alone, and textChanged also fires for
    // setPlainText. m_applying tells the two apart, so text that refresh puts in is not sent back
    // to the model.
    connect(m_address, &QPlainTextEdit::textChanged, this, [this] {
        if (m_model && !m_applying)
            m_model->setComposerState([text = m_address->toPlainText()](WalkInComposer &c) { c.address = text; });
    });
    addressColumn->addWidget(m_address);
    QLabel *note = walkInLabel(QStringLiteral("Typed addresses have no automatic delivery fee. An unchanged saved address "
                                              "keeps its delivery pricing."),
                               -2, false, AppColors::textMuted);
    note->setWordWrap(true);
    addressColumn->addWidget(note);
    fields->addWidget(m_addressBox);

    auto *payments = new QHBoxLayout;
    payments->setSpacing(8);
    // Paired by index with cartPayments, so both lists must have the same length and order. A
    // payment method added there needs its label here.
    const QStringList labels{QStringLiteral("Cash"), QStringLiteral("Card"), QStringLiteral("Online")};
    for (int i = 0; i < cartPayments().size(); ++i) {
        const QString method = cartPayments().at(i);
        auto *chip = new QPushButton(labels.at(i));
        chip->setObjectName(QStringLiteral("walk-in-payment-") + method);
        chip->setMinimumHeight(42);
        connect(chip, &QPushButton::clicked, this, [this, method] {
            if (m_model)
                m_model->setComposerState([&method](WalkInComposer &c) { c.paymentMethod = method; });
        });
        m_paymentChips.append(chip);
        payments->addWidget(chip, 1);
    }
    fields->addLayout(payments);

    m_notes = new QPlainTextEdit;
    m_notes->setObjectName(QStringLiteral("walk-in-notes"));
    m_notes->setAccessibleName(QStringLiteral("Notes"));
    m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * 2 + 16);
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        if (m_model && !m_applying)
            m_model->setComposerState([text = m_notes->toPlainText()](WalkInComposer &c) { c.notes = text; });
    });
    fields->addWidget(m_notes);

    m_pending = new QPushButton;
    m_pending->setObjectName(QStringLiteral("walk-in-pending"));
    m_pending->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 8px; background: %1; "
                                            "border: 1px solid %2; border-radius: 10px; }")
                                 .arg(AppColors::css(WalkInTones::pendingFill), AppColors::css(WalkInTones::pendingBorder)));
    connect(m_pending, &QPushButton::clicked, this, [this] {
        // A second click during a sync is ignored here, because the button itself stays enabled.
        // The sync is a coroutine that runs detached: the click returns at once, and progress
        // shows through the composer's syncingPending and pendingOfflineCount.
        if (m_model && !m_model->composer().syncingPending)
            runDetached(m_model->syncPendingDineInOrders(true), "walk-in: sync from the basket");
    });
    fields->addWidget(m_pending);

    auto *itemsRow = new QHBoxLayout;
    itemsRow->addWidget(walkInLabel(QStringLiteral("Items"), -1, false, AppColors::textMuted));
    itemsRow->addStretch();
    m_items = walkInLabel(QString(), 0, true, AppColors::textDark);
    m_items->setObjectName(QStringLiteral("walk-in-items"));
    itemsRow->addWidget(m_items);
    fields->addLayout(itemsRow);
    auto *totalRow = new QHBoxLayout;
    totalRow->addWidget(walkInLabel(QStringLiteral("Total"), 1, true, AppColors::textDark));
    totalRow->addStretch();
    m_total = walkInLabel(QString(), 3, true, AppColors::accentInk().rgba());
    kitFollowAppearance(m_total, [total = m_total] { kitSetTextColor(total, AppColors::accentInk()); });
    m_total->setObjectName(QStringLiteral("walk-in-total"));
    totalRow->addWidget(m_total);
    fields->addLayout(totalRow);

    m_submit = new AppElevatedButton;
    m_submit->setObjectName(QStringLiteral("walk-in-submit"));
    m_submit->setMinimumHeight(compact ? 46 : 50);
    // The task holds a guarded pointer to the model and not the panel, so it does not depend on
    // the panel staying open. The pointer becomes null if the model is destroyed.
    QPointer<WalkInOrderModel> target = m_model;
    m_submit->setOnPressedAsync([target]() -> QCoro::Task<void> {
        if (!target)
            co_return;
        // The same call serves a new order and a saved edit; refresh only changes the button's
        // text. target belongs to the lambda object and not to the coroutine's frame, so it is
        // read before the await and not after it.
        QCoro::Task<void> creating = target->createOrder();
        co_await std::move(creating);
    });
    fields->addWidget(m_submit);
    footerScroll->setWidget(footer);
    // setWidget turns the fill on; the panel's white shows through instead.
    footer->setAutoFillBackground(false);
    column->addWidget(footerScroll, 1);

    // Without a model the panel is still built, but it stays blank because refresh returns at
    // once.
    if (m_model)
        connect(m_model, &WalkInOrderModel::composerChanged, this, &WalkInCartPanel::refresh);
    // Icons and style sheets made in refresh carry fixed colours, so a palette change has to run
    // it again.
    kitOnPaletteChange(this, [this] { refresh(); });
    // The first fill comes last, since refresh and shareHeight use the widgets, the chip lists and
    // the column created above.
    refresh();
}

// Copies the whole composer into the widgets. It can run at any time and gives the same result for
// the same composer. It also runs inside a click on one of its own line tiles when the model emits
// composerChanged from that click, which decides how the old tiles are removed below.
void WalkInCartPanel::refresh()
{
    if (!m_model)
        return;
    const WalkInComposer &c = m_model->composer();
    const bool editing = c.editingOrderId.has_value();
    const WalkInOrderTypeInfo &type = orderTypeInfo(c.orderType);
    const qint64 qty = m_model->cartQty();
    // The explicit QString gives both branches one type, which the conditional needs where +
    // yields a string builder and not a QString.
    m_title->setText(editing ? QString(QStringLiteral("Edit ") + type.label + QStringLiteral(" Order"))
                             : QString(type.label + QStringLiteral(" Summary")));
    // With order number 12 and a quantity of 3 this reads "Order #12 - 3 items". An order being
    // edited that has no number yet shows a dash in its place.
    if (editing)
        m_subtitle->setText(QStringLiteral("Order #%1 - %2 items")
                                .arg(c.editingOrderNumber ? QString::number(*c.editingOrderNumber) : QStringLiteral("-"))
                                .arg(qty));
    else
        m_subtitle->setText(qty > 0 ? QStringLiteral("%1 items").arg(qty) : QStringLiteral("No items added"));
    // Clear all and Cancel edit are never shown together: during an edit only Cancel edit is
    // offered, and otherwise Clear all appears once there is a line.
    m_clear->setVisible(!editing && !c.cartLines.isEmpty());
    m_cancelEdit->setVisible(editing);
    m_cancelEdit->setEnabled(!c.submitting);

    // takeAt hands the layout item over, so it is deleted here, but that does not delete its
    // widget. The widget may be the tile whose button is being clicked right now, so it is deleted
    // later, from the event loop. Hiding it first keeps it from showing among the new tiles until
    // then. The stretch at the end has an item but no widget.
    while (QLayoutItem *entry = m_lines->takeAt(0)) {
        if (QWidget *widget = entry->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete entry;
    }
    if (c.cartLines.isEmpty()) {
        auto *empty = new WalkInEmptyState(LineIcon::bag, QStringLiteral("Basket is empty"),
                                           QStringLiteral("Tap any menu item to add it here."), 0.3);
        empty->setObjectName(QStringLiteral("walk-in-cart-empty"));
        m_lines->addWidget(empty, 1);
    } else {
        for (int i = 0; i < c.cartLines.size(); ++i)
            m_lines->addWidget(buildLine(i));
        // The stretch takes up the free height, so a few tiles stay at the top and are not spread
        // over the area.
        m_lines->addStretch(1);
    }

    for (int i = 0; i < m_typeChips.size(); ++i) {
        m_typeChips.at(i)->setStyleSheet(cartChipStyle(allOrderTypes().at(i) == c.orderType));
        m_typeChips.at(i)->setEnabled(!c.submitting);
    }
    // A dine-in order shows the table and the guests, the other types show the phone, and a
    // delivery shows the address as well.
    m_tableRow->setVisible(c.orderType == WalkInOrderType::dineIn);
    m_phone->setVisible(c.orderType != WalkInOrderType::dineIn);
    m_addressBox->setVisible(c.orderType == WalkInOrderType::delivery);
    m_guests->setText(QStringLiteral("%1 guests").arg(c.guestCount));
    m_guestMinus->setEnabled(c.guestCount > 1);
    // The flag covers the four fields below. Their change signals are sent during the set calls,
    // so it can be cleared straight after them.
    m_applying = true;
    // A field is set only when its text differs. While the user types, the composer already equals
    // the field, and setting it again would move the cursor and drop the undo history in the
    // middle of a word.
    if (m_table->text() != c.table)
        m_table->setText(c.table);
    if (m_phone->text() != c.phone)
        m_phone->setText(c.phone);
    if (m_address->toPlainText() != c.address)
        m_address->setPlainText(c.address);
    if (m_notes->toPlainText() != c.notes)
        m_notes->setPlainText(c.notes);
    m_applying = false;
    static const QStringList hints{QStringLiteral("No onions"), QStringLiteral("Customer name or pickup note"),
                                   QStringLiteral("Delivery instructions")};
    // The hints are indexed by the numeric value of the order type, so their order must follow the
    // enum. A new order type needs a hint here, or at() is called out of range.
    m_notes->setPlaceholderText(hints.at(int(c.orderType)));
    for (int i = 0; i < m_paymentChips.size(); ++i)
        m_paymentChips.at(i)->setStyleSheet(cartChipStyle(cartPayments().at(i) == c.paymentMethod));
    m_pending->setVisible(c.pendingOfflineCount > 0);
    // One waiting order reads "1 offline order pending    Sync"; three during a sync read "3
    // offline orders pending  (syncing…)".
    m_pending->setText(QStringLiteral("%1 offline order%2 pending%3")
                           .arg(c.pendingOfflineCount)
                           .arg(c.pendingOfflineCount == 1 ? "" : "s")
                           .arg(c.syncingPending ? QStringLiteral("  (syncing…)") : QStringLiteral("    Sync")));
    m_items->setText(QString::number(qty));
    m_total->setText(walkInMoney(m_model->cartTotal()));
    m_submit->setText(editing ? QStringLiteral("Save Changes") : QString(QStringLiteral("Create ") + type.shortLabel));
    // An empty basket cannot be submitted, and an order already on its way cannot be submitted a
    // second time.
    m_submit->setEnabled(!c.cartLines.isEmpty() && !c.submitting);
    // The fields' own height changes only with the order type and the pending strip.
    const int footerKey = int(c.orderType) * 2 + (c.pendingOfflineCount > 0 ? 1 : 0);
    // Doubling the type leaves the lowest bit for the strip, so no two combinations share a key:
    // type value 2 gives 4 without the strip and 5 with it. Comparing keys spares a new
    // measurement on every typed letter.
    if (footerKey != m_footerKey) {
        m_footerKey = footerKey;
        shareHeight();
    }
}

// The choice in shareHeight depends on the panel's height, so it is made again on each resize.
void WalkInCartPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    shareHeight();
}

// Switches between two ways of sharing the height. In a low panel the lines and the fields both
// stretch by 1 and each scrolls in its part. Otherwise the fields get exactly the height they
// need, with no stretch, and the lines take the rest.
void WalkInCartPanel::shareHeight()
{
    const bool split = height() < splitBelow;
    if (split) {
        // Undoes an earlier setFixedHeight, which sets both the minimum and the maximum. If either
        // stayed, the footer could not shrink and grow with the stretch.
        m_footerScroll->setMinimumHeight(0);
        m_footerScroll->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        // Hidden fields still count in the layout's hint until it is activated again.
        m_footerScroll->widget()->layout()->activate();
        // The scroll area has no frame, so the height of its content is also the height it needs
        // to show every field without scrolling.
        m_footerScroll->setFixedHeight(m_footerScroll->widget()->sizeHint().height());
    }
    m_column->setStretchFactor(m_footerScroll, split ? 1 : 0);
}

// Builds the tile for one basket line. The index must be valid in the current composer. The tile
// is made without a parent and gets one when refresh adds it to the lines layout.
QWidget *WalkInCartPanel::buildLine(int index)
{
    // The handlers below capture the key and not the index, because removing a line shifts the
    // indexes of those after it.
    const WalkInCartLine line = m_model->composer().cartLines.at(index);
    auto *tile = new QFrame;
    tile->setObjectName(QStringLiteral("walk-in-cart-line"));
    // All tiles share one object name, so the key is what tells them apart.
    tile->setProperty("lineKey", line.key);
    tile->setStyleSheet(QStringLiteral("#walk-in-cart-line { background: %1; border: 1px solid %2; border-radius: 12px; }")
                            .arg(AppColors::css(WalkInTones::groupFill), AppColors::css(AppColors::borderLight)));
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(6);
    auto *top = new QHBoxLayout;
    QLabel *name = walkInLabel(line.item.name, 0, true, AppColors::textDark);
    name->setWordWrap(true);
    top->addWidget(name, 1);
    const int edge = m_compact ? 32 : 34;
    auto *edit = new QToolButton;
    edit->setObjectName(QStringLiteral("walk-in-line-edit"));
    edit->setToolTip(QStringLiteral("Edit item"));
    edit->setAccessibleName(QStringLiteral("Edit item"));
    edit->setIcon(LineIcons::icon(LineIcon::edit, QColor::fromRgba(AppColors::textDark), 16));
    edit->setFixedSize(edge, edge);
    // The panel does not change the line itself; it passes the key on to whoever is connected to
    // the signal.
    connect(edit, &QToolButton::clicked, this, [this, key = line.key] { Q_EMIT editLineRequested(key); });
    auto *remove = new QToolButton;
    remove->setObjectName(QStringLiteral("walk-in-line-remove"));
    remove->setToolTip(QStringLiteral("Remove"));
    remove->setAccessibleName(QStringLiteral("Remove"));
    remove->setIcon(LineIcons::icon(LineIcon::close, AppColors::of(AppColors::danger), 16));
    remove->setFixedSize(edge, edge);
    connect(remove, &QToolButton::clicked, this, [this, key = line.key] {
        if (m_model)
            m_model->removeLine(key);
    });
    top->addWidget(edit, 0, Qt::AlignTop);
    top->addWidget(remove, 0, Qt::AlignTop);
    column->addLayout(top);
    const QStringList labels = variationLabels(line);
    // A line without variations gets no label at all, so the tile has no blank row.
    if (!labels.isEmpty()) {
        QLabel *chips = walkInLabel(labels.join(QStringLiteral(" · ")), -1, false, AppColors::textSecondary);
        chips->setWordWrap(true);
        column->addWidget(chips);
    }
    auto *bottom = new QHBoxLayout;
    auto *stepper = new QuantityStepper(true);
    // Minus stays active even at a quantity of 1. The press then passes -1 to changeLineQty like
    // any other, and the model decides what becomes of the line.
    stepper->setValue(line.quantity, true);
    connect(stepper, &QuantityStepper::decreased, this, [this, key = line.key] {
        if (m_model)
            m_model->changeLineQty(key, -1);
    });
    connect(stepper, &QuantityStepper::increased, this, [this, key = line.key] {
        if (m_model)
            m_model->changeLineQty(key, 1);
    });
    bottom->addWidget(stepper);
    bottom->addStretch();
    auto *prices = new QVBoxLayout;
    prices->setSpacing(0);
    QLabel *each = walkInLabel(walkInMoney(line.unitPrice) + QStringLiteral(" each"), -2, false, AppColors::textMuted);
    each->setAlignment(Qt::AlignRight);
    // The sum is worked out here from the line: a unit price of 250 and a quantity of 3 give 750
    // under "each" 250.
    QLabel *sum = walkInLabel(walkInMoney(line.unitPrice * line.quantity), 0, true, AppColors::textDark);
    sum->setAlignment(Qt::AlignRight);
    prices->addWidget(each);
    prices->addWidget(sum);
    bottom->addLayout(prices);
    column->addLayout(bottom);
    return tile;
}

// The search field's placeholder. Like the two builders below, it returns a scope widget without a
// parent that wraps the frame, and the caller has to place it.
QWidget *buildWalkInSearchSkeleton(bool compact)
{
    auto *frame = new WalkInSkeletonFrame(14);
    frame->setObjectName(QStringLiteral("walk-in-search-skeleton"));
    frame->setFixedHeight(compact ? 46 : 50);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(10);
    auto *icon = new QLabel;
    icon->setPixmap(LineIcons::icon(LineIcon::search, AppColors::of(AppColors::borderStrong), 18).pixmap(18, 18));
    row->addWidget(icon);
    auto *bar = cartBlock(std::nullopt, 12, 6);
    // The bar and the stretch after it share the row equally until the bar reaches 220; from there
    // the stretch takes the rest.
    bar->setMaximumWidth(220);
    row->addWidget(bar, 1);
    row->addStretch(1);
    return new AppSkeletonScope(frame);
}

// Repeats the panel's margins, spacing, corner radius, tile size and button heights, so that
// little moves when the real panel takes its place. A size changed in the constructor has to be
// changed here too.
QWidget *buildWalkInCartPanelSkeleton(bool compact)
{
    auto *frame = new WalkInSkeletonFrame(18);
    frame->setObjectName(QStringLiteral("walk-in-cart-skeleton"));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    const int tile = compact ? 36 : 40;
    header->addWidget(cartBlock(tile, tile, 10));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(6);
    titles->addWidget(cartBlock(140, 14, 7));
    titles->addWidget(cartBlock(90, 10, 5));
    header->addLayout(titles, 1);
    column->addLayout(header);
    // The lines area: its empty state's tile, title and message.
    auto *middle = new QVBoxLayout;
    middle->setSpacing(10);
    // Two parts of the free height go above and three below, which is 40 to 60. That is close to
    // the empty basket's lift of 0.3, which gives 35 to 65.
    middle->addStretch(2);
    // The radius follows from the height: the 54 high tile gets 14, while the text bars get half
    // their height, 8 and 6, and so have round ends.
    for (const QSize size : {QSize(54, 54), QSize(138, 16), QSize(210, 12)})
        middle->addWidget(cartBlock(size.width(), size.height(), size.height() > 20 ? 14 : size.height() / 2), 0,
                          Qt::AlignHCenter);
    middle->addStretch(3);
    column->addLayout(middle, 1);
    // Adds a row of equally wide blocks to the column. It holds column by reference, so it may
    // only be used inside this function.
    const auto row = [&column](int count, int height, int gap) {
        auto *line = new QHBoxLayout;
        line->setSpacing(gap);
        for (int i = 0; i < count; ++i)
            line->addWidget(cartBlock(std::nullopt, height, 10), 1);
        column->addLayout(line);
    };
    // The order type chips, with the same heights and gaps as the real ones in both sizes.
    row(3, compact ? 38 : 42, compact ? 5 : 6);
    // The placeholder has a table row and no phone or address, as the panel looks for a dine-in
    // order.
    auto *tableRow = new QHBoxLayout;
    tableRow->addWidget(cartBlock(std::nullopt, 44, 10), 1);
    tableRow->addWidget(cartBlock(120, compact ? 48 : 52, 12));
    column->addLayout(tableRow);
    row(3, 42, 8);
    column->addWidget(cartBlock(std::nullopt, 60, 10));
    // The two rows are the items count and the total; only the width of the value on the right
    // differs, 70 and 110.
    for (int width : {70, 110}) {
        auto *summary = new QHBoxLayout;
        summary->addWidget(cartBlock(56, 12, 6));
        summary->addStretch(1);
        summary->addWidget(cartBlock(width, 16, 8));
        column->addLayout(summary);
    }
    column->addWidget(cartBlock(std::nullopt, compact ? 46 : 50, 12));
    return new AppSkeletonScope(frame);
}

QWidget *buildWalkInCartBarSkeleton(bool compact)
{
    // The bar's placeholder has the same sizes in both modes.
    Q_UNUSED(compact);
    auto *frame = new WalkInSkeletonFrame(16);
    frame->setObjectName(QStringLiteral("walk-in-cart-bar-skeleton"));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(12, 10, 12, 10);
    auto *top = new QHBoxLayout;
    top->addWidget(cartBlock(42, 42, 12));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(cartBlock(90, 14, 7));
    texts->addWidget(cartBlock(70, 10, 5));
    top->addLayout(texts, 1);
    column->addLayout(top);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // Equal stretch gives the two button blocks the same width, whatever the width of the bar.
    buttons->addWidget(cartBlock(std::nullopt, 42, 12), 1);
    buttons->addWidget(cartBlock(std::nullopt, 42, 12), 1);
    column->addLayout(buttons);
    return new AppSkeletonScope(frame);
}
