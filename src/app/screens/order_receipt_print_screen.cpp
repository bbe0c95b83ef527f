/*
 * Shows one order's receipt on screen with a bar of printers to tick and print to. The model holds
 * the state: it loads the order and the printers, remembers the ticked ones and prints. Its
 * changed signal leads to render(), which builds the app bar, the body and the printer bar anew
 * from the model, so the widgets keep nothing that must last. Presses and ticks go back to the
 * model, and its message signal comes out as a snack bar. Work that waits runs in coroutines that
 * hold the model through a QPointer, since the page may close before they finish.
 */
#include "screens/order_receipt_print_screen.h"

#include "navigation/page_factories.h"
#include "screens/printer_management_screen.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "utils/helper/local_time.h"
#include "widgets/app_back_button.h"
#include "widgets/app_feedback.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_nav.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_skeleton.h"
#include "screens/printer_management/printer_page_parts.h"
#include "widgets/kit/flow_layout.h"
#include "widgets/kit/kit_back_bar.h"
#include "widgets/line_icons.h"
#include "screens/marketplace_orders/marketplace_order_card.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShortcut>

namespace {

// The walk-in history, down in the widgets, opens this page without including it.
[[maybe_unused]] const bool g_receiptPrintPageRegistered = [] {
    // Runs while the program's static objects are set up, so the factory is in place before anyone
    // asks for the page. The page is made without a parent, so whoever calls the factory has to
    // take it over.
    PageFactories::setReceiptPrintPage(
        [](QString orderId, bj::object order) -> QWidget * { return new OrderReceiptPrintScreen(orderId, order); });
    return true;
}();

// Makes the wrapped labels used by the preview card, the error card and the printer bar. The size
// is in points: 9 becomes 12 logical pixels, 12 becomes 16. Callers give the horizontal alignment
// alone, as vertical centring is added here.
QLabel *printScreenText(const QString &text, double size, bool bold, Qt::Alignment align = Qt::AlignLeft)
{
    auto *label = new QLabel(text);
    // Names, notes and addresses are data. Left to guess the format, QLabel could take a "<" in
    // them for markup and drop part of the text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(align | Qt::AlignVCenter);
    // Sizes are given in points; the console's text is sized in logical pixels.
    AppTypography::apply(label, size * 4.0 / 3.0, bold ? 700 : AppTypography::bodyWeight);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::textDark));
    label->setPalette(pal);
    return label;
}

// A horizontal line made of a frame with a fixed height and a background colour: 1 pixel and light
// between parts, 2 pixels and dark above the total.
QFrame *printScreenRule(bool bold = false)
{
    auto *rule = new QFrame;
    rule->setFixedHeight(bold ? 2 : 1);
    rule->setStyleSheet(bold ? QStringLiteral("background:%1;").arg(AppColors::css(AppColors::textDark)) : QStringLiteral("background:%1;").arg(AppColors::css(AppColors::borderLight)));
    return rule;
}

// The receipt as a card: the same sections as the printed roll, at screen size.
class ReceiptPreviewCard : public QFrame
{
public:
    // Builds the whole card once from the receipt and keeps no reference to it, so changed data
    // needs a new card. The order of the statements is the order on screen.
    explicit ReceiptPreviewCard(const OrderReceiptData &r, double scale)
    {
        setObjectName(QStringLiteral("receipt-preview-card"));
        setStyleSheet(QStringLiteral("#receipt-preview-card{background:white;border:1px solid %1;border-radius:14px;}").arg(AppColors::css(AppColors::borderLight)));
        // The scale and the column must be set before the first text(), section(), kv() or pair(),
        // as these read them.
        m_scale = scale;
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(20, 20, 20, 20);
        m_column->setSpacing(6);
        auto money = [](qint64 amount) { return OrderReceiptService::money(amount); };
        m_column->addWidget(text(QStringLiteral("ORDER RECEIPT"), 14, true, Qt::AlignHCenter));
        m_column->addWidget(text(r.restaurantName, 11, false, Qt::AlignHCenter));
        m_column->addWidget(printScreenRule());
        // A dine-in receipt leaves out the order number here and the phone further down; other
        // order types show both, with "--" for a missing phone.
        if (r.orderType != u"DINE_IN")
            kv(QStringLiteral("Order #"), r.displayOrderNumber());
        kv(QStringLiteral("Order type"), r.orderTypeLabel());
        kv(QStringLiteral("Created"),
           r.createdAt ? LocalTime::format(*r.createdAt, u"dd MMM yyyy, hh:mm a") : QStringLiteral("--"));
        kv(QStringLiteral("Payment"), r.paymentLabel);
        if (!r.branchName.isEmpty())
            kv(QStringLiteral("Branch"), r.branchName);
        if (r.showCustomer()) {
            section(QStringLiteral("Customer"));
            if (!r.customerName.isEmpty())
                kv(QStringLiteral("Name"), r.customerName);
            if (r.orderType != u"DINE_IN")
                kv(QStringLiteral("Phone"), r.phone.isEmpty() ? QStringLiteral("--") : r.phone);
        }
        if (r.showAddress()) {
            section(QStringLiteral("Address"));
            m_column->addWidget(text(r.address.isEmpty() ? QStringLiteral("--") : r.address, 10, false));
        }
        if (!r.notes.isEmpty()) {
            section(QStringLiteral("Notes"));
            m_column->addWidget(text(r.notes, 10, false));
        }
        section(QStringLiteral("Items"));
        for (qsizetype i = 0; i < r.items.size(); ++i) {
            const OrderReceiptItem &item = r.items[i];
            // The line goes between items and not before the first, so three items get two lines.
            if (i > 0)
                m_column->addWidget(printScreenRule());
            pair(item.name.isEmpty() ? QStringLiteral("Item") : item.name,
                 QStringLiteral("x") + QString::number(item.quantity), true);
            // Selections made up of blanks alone count as none and add no empty row.
            if (!item.selections.trimmed().isEmpty())
                m_column->addWidget(text(item.selections, 9, false));
            pair(QStringLiteral("Unit: ") + money(item.unitPrice), money(item.lineTotal), false);
            // The full price is shown just for a discounted item, below its unit price and line
            // total. With a discount of 20 the row ends in "(-20%)".
            if (item.discountPercent > 0) {
                const QString mrpText = QStringLiteral("MRP: ") + money(item.fullUnitPrice) + QStringLiteral(" (-")
                    + QString::number(item.discountPercent) + QStringLiteral("%)");
                QLabel *mrp = text(mrpText, 9, false);
                // Struck through in the text itself: the label's font is the typography's,
                // re-applied whenever the text size changes.
                mrp->setTextFormat(Qt::RichText);
                // The label now reads its text as markup, so the price text is escaped first and
                // the strike tags are the only markup in it.
                mrp->setText(QStringLiteral("<s>") + mrpText.toHtmlEscaped() + QStringLiteral("</s>"));
                m_column->addWidget(mrp);
            }
        }
        // Keeps the Items heading from standing over nothing.
        if (r.items.isEmpty())
            m_column->addWidget(text(QStringLiteral("--"), 10, false));
        section(QStringLiteral("Bill"));
        kv(QStringLiteral("Subtotal"), money(r.subtotal));
        // "Free" needs both a zero fee and a delivery discount. A fee of 0 with a discount of 40
        // gives "Free" and then a saved row of 40; a fee of 0 with no discount gives a plain zero
        // amount and no saved row.
        kv(QStringLiteral("Delivery"),
           r.deliveryFee == 0 && r.deliveryDiscount > 0 ? QStringLiteral("Free") : money(r.deliveryFee));
        if (r.deliveryDiscount > 0)
            kv(QStringLiteral("Delivery saved (included)"), money(r.deliveryDiscount));
        kv(QStringLiteral("Discount"), money(r.discount));
        // Further rows come from the receipt with their own labels, and their amounts are
        // formatted by the receipt service instead of money() directly.
        for (const BillSummaryRow &row : r.billRows)
            kv(row.label, OrderReceiptService::billRowAmount(row));
        m_column->addWidget(printScreenRule(true));
        // The total is the receipt's own figure; nothing is added up on this card.
        pair(QStringLiteral("TOTAL"), money(r.total), true);
        m_column->addWidget(text(QStringLiteral("Thank you"), 10, false, Qt::AlignHCenter));
    }

private:
    // Applies the card's scale before the change from points to pixels. Size 10 at a scale of 0.9
    // is 9 points, which printScreenText() turns into 12 pixels.
    QLabel *text(const QString &t, double size, bool bold, Qt::Alignment align = Qt::AlignLeft) const
    {
        return printScreenText(t, size * m_scale, bold, align);
    }
    void section(const QString &title)
    {
        m_column->addWidget(printScreenRule());
        m_column->addWidget(text(title, 11, true));
    }
    // One label and value row. The label column is 78 wide whatever the scale, so the values line
    // up under each other; a longer label wraps within it, and the value wraps in the width that
    // is left.
    void kv(const QString &label, const QString &value)
    {
        auto *row = new QHBoxLayout;
        QLabel *left = text(label, 10, false);
        left->setFixedWidth(78);
        row->addWidget(left);
        row->addWidget(text(value, 10, false), 1);
        m_column->addLayout(row);
    }
    // A row with its right part set against the right edge, for quantities and amounts. The left
    // part takes the spare width, and a bold row is also one point larger, 11 instead of 10.
    void pair(const QString &left, const QString &right, bool bold)
    {
        auto *row = new QHBoxLayout;
        row->addWidget(text(left, bold ? 11 : 10, bold), 1);
        row->addWidget(text(right, bold ? 11 : 10, bold, Qt::AlignRight));
        m_column->addLayout(row);
    }

    QVBoxLayout *m_column = nullptr;
    double m_scale = 1.0;
};

// A printer's short name on one line, at most `maxWidth` wide and cut with an ellipsis; cut
// again whenever its font changes.
class PrinterChipName : public QLabel
{
public:
    PrinterChipName(QString name, int maxWidth, QWidget *parent)
        : QLabel(parent), m_name(std::move(name)), m_maxWidth(maxWidth)
    {
        setObjectName(QStringLiteral("receipt-printer-name"));
        setTextFormat(Qt::PlainText);
        // Lets clicks on the name fall through to the chip beneath, which does the toggling.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::textDark));
        setPalette(pal);
        AppTypography::apply(this, 13, 700);
        // Must come after the font is applied, because the cut is measured with the current font.
        // The direct call fills in the text even if applying the font caused no font change event.
        elide();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            elide();
    }

private:
    // Cuts from the full m_name and not from the text shown, so a name shortened at a large font
    // comes back whole when the font gets smaller.
    void elide()
    {
        const QString shown = fontMetrics().elidedText(m_name, Qt::ElideRight, m_maxWidth);
        // Text that stays the same is left alone. When it changes, the chip's size hint changes
        // with it, so the chip has to tell the layout around it to measure again.
        if (shown != text()) {
            setText(shown);
            if (parentWidget())
                parentWidget()->updateGeometry();
        }
        setToolTip(shown == m_name ? QString() : m_name);
    }

    QString m_name;
    int m_maxWidth;
};

// A printer to tick: a square box, then its short name (PrinterChipName, at most 130 wide);
// ticked, the chip is highlighted and its box filled with the primary colour. The whole chip
// toggles.
class PrinterChip : public QCheckBox
{
public:
    explicit PrinterChip(const QString &name)
    {
        setCursor(Qt::PointingHandCursor);
        // The check box has no text of its own, as the name sits in a child label, so assistive
        // tools get the name from here.
        setAccessibleName(name);
        auto *row = new QHBoxLayout(this);
        // The left margin of 10 + 16 + 8 = 34 keeps the name clear of the box, which paintEvent()
        // draws and the layout knows nothing about.
        row->setContentsMargins(padding + box + gap, 0, padding, 0);
        m_name = new PrinterChipName(name, 130, this);
        row->addWidget(m_name);
    }

    // Worked out from the name label, with the same padding, box and gap as the row's margins. A
    // name 60 wide gives a chip of 10 + 16 + 8 + 60 + 10 = 104. The height is at least 36: a name
    // 18 high would need 34 and gets 36, one 24 high gets 40.
    QSize sizeHint() const override
    {
        const QSize name = m_name->sizeHint();
        return {padding + box + gap + name.width() + padding, std::max(36, name.height() + 16)};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // A check box normally answers to clicks on its indicator and text; here the entire rectangle
    // counts.
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

    // Replaces the style's drawing entirely, so the ticked look and the focus ring have to be
    // drawn here too. The name is a child widget and paints itself on top.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = AppColors::brandYellow();
        const bool ticked = isChecked();
        p.setPen(QPen(ticked ? primary : QColor::fromRgba(AppColors::borderLight), 1));
        p.setBrush(ticked ? AppColors::selectedBg() : QColor(Qt::white));
        // Moving the edge in by half the pen's width keeps the whole 1 pixel border inside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        // Centred in the height: a chip 36 high has its box from 10 to 26.
        const QRectF square(padding, (height() - box) / 2.0, box, box);
        p.setPen(QPen(ticked ? primary.darker(115) : QColor::fromRgba(AppColors::textMuted), 1.5));
        p.setBrush(ticked ? primary : QColor(Qt::white));
        p.drawRoundedRect(square.adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
        if (ticked) {
            // The corners are fractions of the box, so the mark follows its size. In a box of 16
            // it runs from about (3.8, 8.3) down to (6.9, 11.2) and up to (12.5, 5.1), with y
            // growing downwards.
            QPainterPath mark;
            mark.moveTo(square.left() + box * 0.24, square.top() + box * 0.52);
            mark.lineTo(square.left() + box * 0.43, square.top() + box * 0.70);
            mark.lineTo(square.left() + box * 0.78, square.top() + box * 0.32);
            p.setPen(QPen(QColor::fromRgba(AppColors::textDark), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(mark);
        }
        // Drawn last so that it lies over the border. The pen is 2 wide and set in by 1, so it
        // fills the outer 2 pixels.
        if (hasFocus()) {
            p.setPen(QPen(AppColors::accent(), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
        }
    }

private:
    static constexpr int padding = 10;
    static constexpr int box = 16;
    static constexpr int gap = 8;
    PrinterChipName *m_name = nullptr;
};

// The printer bar, as tall as its content needs at the page's width: chips wrapped onto more
// lines make it taller (its own size hint would measure them one under the other).
class PrinterBar : public QFrame
{
public:
    QSize sizeHint() const override
    {
        // The plain hint stands when there is no parent or the layout's height does not depend on
        // its width. Otherwise the parent's width is used, since the bar's own width may not be
        // set yet when the hint is asked for.
        QSize size = QFrame::sizeHint();
        if (layout() && layout()->hasHeightForWidth() && parentWidget())
            size.setHeight(layout()->totalHeightForWidth(parentWidget()->width()));
        return size;
    }
};

// The error case falls out of the switch to the last return, so a value outside the listed tones
// is also shown as an error.
AppToastType printScreenTone(OrderReceiptPrintModel::Tone tone)
{
    switch (tone) {
    case OrderReceiptPrintModel::Tone::info:
        return AppToastType::info;
    case OrderReceiptPrintModel::Tone::warning:
        return AppToastType::warning;
    case OrderReceiptPrintModel::Tone::error:
        break;
    }
    return AppToastType::error;
}

// The button's action: its parameter lives in the coroutine frame, so a bar rebuilt while the
// print runs takes nothing with it.
QCoro::Task<void> printScreenPrint(QPointer<OrderReceiptPrintModel> model)
{
    // The QPointer turns null once the model is deleted, so a press that arrives after the page
    // has gone does nothing.
    if (!model)
        co_return;
    QCoro::Task<void> printing = model->printSelected();
    co_await std::move(printing);
}

// Comes back to a printer list read again; the order itself is not fetched again.
QCoro::Task<void> printScreenManage(QWidget *context, QPointer<OrderReceiptPrintModel> model)
{
    // The context widget is used before the wait and not after it, as the receipt page may be
    // closed in the meantime.
    QCoro::Task<std::optional<QVariant>> managing = AppNav::pushWithTransition(context, new PrinterManagementScreen);
    co_await std::move(managing);
    // Checked after the wait, not before: the model belongs to the receipt page and goes with it.
    if (!model)
        co_return;
    QCoro::Task<void> loading = model->load(false);
    co_await std::move(loading);
}

} // namespace

OrderReceiptPrintScreen::OrderReceiptPrintScreen(QString orderId, bj::object order, QWidget *parent)
    : AdaptiveAdminScaffold(parent), m_orderId(orderId)
{
    setObjectName(QStringLiteral("order-receipt-print-screen"));
    setShowBranchSwitcher(false);
    setMaxContentWidths(760, 820);
    // m_orderId took its copy in the initializer list, so the id can be moved away here. The model
    // is a child of the page and is deleted with it.
    m_model = new OrderReceiptPrintModel(std::move(orderId), std::move(order), this);
    // Queued: a chip's own toggle changes the model, and the bar it sits in is rebuilt.
    connect(m_model, &OrderReceiptPrintModel::changed, this, &OrderReceiptPrintScreen::render, Qt::QueuedConnection);
    connect(m_model, &OrderReceiptPrintModel::message, this, [this](const QString &text, OrderReceiptPrintModel::Tone tone) {
        AppFeedback::Options options;
        options.type = printScreenTone(tone);
        options.sensitive = tone == OrderReceiptPrintModel::Tone::error;
        AppFeedback::showSnackBar(this, text, options);
    });
    addPrinterRefreshKeys(this, [this] { refresh(); });
    // The scroll area has to exist before render(), which puts the body into it.
    m_scroll = printerPageScroll();
    setBody(m_scroll);
    // Gives the page its bar and body at once, before the load starts; later states arrive through
    // the changed signal.
    render();
    runDetached(m_model->load(true), "receipt print: load");
}

OrderReceiptPrintScreen::~OrderReceiptPrintScreen()
{
    // Child objects are deleted after this body, in the base class destructor, so the model still
    // exists here and can be told that the page is closing.
    m_model->close();
}

// Shared by the app bar button, the refresh keys and the Retry button. Passing true fetches the
// order again as well, unlike the return from printer management.
void OrderReceiptPrintScreen::refresh()
{
    runDetached(m_model->load(true), "receipt print: refresh");
}

// Replaces all three parts of the page each time. Don't keep pointers to widgets inside them
// across a call.
void OrderReceiptPrintScreen::render()
{
    AppIconButton *refreshButton = kitBarIcon(LineIcon::refresh, QStringLiteral("Refresh"), QStringLiteral("receipt-print-refresh"));
    refreshButton->setOnPressed([this] { refresh(); });
    setAppBar(kitBackBar(m_model->title(), {refreshButton}));

    QWidget *content = buildBody();
    // QScrollArea deletes the widget it held before, so the old body and everything in it end
    // here, and m_content must move on to the new one.
    m_scroll->setWidget(content);
    m_content = content;
    // There is something to print only once loading is over and a receipt is there; until then
    // null is passed instead of a bar.
    QWidget *printers = m_model->loading() || !m_model->receipt() ? nullptr : buildPrinterBar();
    setBottomNavigationBar(printers);
    m_bar = printers;
}

// Gives one of three bodies: a placeholder while loading, an error card with Retry when there is
// no receipt, or the receipt itself. Loading is tested first, so a refresh shows the placeholder
// whatever the model still holds.
QWidget *OrderReceiptPrintScreen::buildBody()
{
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 120);
    if (m_model->loading()) {
        column->addWidget(AppSkeleton::block(420));
        column->addStretch();
        return body;
    }
    if (!m_model->receipt()) {
        auto *card = new QFrame;
        card->setObjectName(QStringLiteral("receipt-print-error"));
        auto *errorColumn = new QVBoxLayout(card);
        auto *icon = new QLabel;
        icon->setPixmap(LineIcons::icon(LineIcon::warning, AppColors::of(AppColors::danger), 32).pixmap(32, 32));
        errorColumn->addWidget(icon, 0, Qt::AlignHCenter);
        // The model's own error text comes first; the general sentence is used when it has none.
        errorColumn->addWidget(printScreenText(m_model->error().value_or(QStringLiteral("Unable to open receipt.")), 11,
                                               false, Qt::AlignHCenter));
        auto *retry = new AppElevatedButton(QStringLiteral("Retry"));
        retry->setObjectName(QStringLiteral("receipt-print-retry"));
        retry->setOnPressed([this] { refresh(); });
        errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
        column->addWidget(card);
        column->addStretch();
        return body;
    }
    const double scale = AdaptiveAdminScaffold::compactScale(this);
    QWidget *receipt = nullptr;
    int width = 440;
    // An attached marketplace order is shown in place of the receipt preview, on a card that may
    // grow to 820 instead of 440. The compact scale is given to the preview alone.
    if (m_model->marketplaceOrder()) {
        receipt = new MarketplaceMonitoringOrderCard(*m_model->marketplaceOrder(), true, false);
        width = 820;
    } else {
        receipt = new ReceiptPreviewCard(*m_model->receipt(), scale);
    }
    receipt->setMaximumWidth(width);
    receipt->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The stretches 1, 100 and 1 give the card nearly all the width until it reaches its maximum,
    // and the rest is shared by the two sides. In a body 1000 wide, 968 remain inside the margins:
    // a card of 440 leaves about 264 on each side.
    auto *centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(receipt, 100);
    centred->addStretch(1);
    column->addLayout(centred);
    column->addStretch();
    return body;
}

// Builds the bar for the printers the model holds now: a caption, a chip for each printer, then
// Print and the management button. With no printers it returns early, with a notice and the
// management button but no Print.
QWidget *OrderReceiptPrintScreen::buildPrinterBar()
{
    auto *bar = new PrinterBar;
    bar->setObjectName(QStringLiteral("receipt-printer-bar"));
    bar->setStyleSheet(QStringLiteral("#receipt-printer-bar{background:white;border-top:1px solid %1;}").arg(AppColors::css(AppColors::borderLight)));
    // 720 for the content plus the 16 margin on both sides, so a page 752 wide gets a single row
    // and one 751 wide stacks the parts.
    const bool wide = width() >= 720 + 32;
    QBoxLayout *layout = wide ? static_cast<QBoxLayout *>(new QHBoxLayout(bar)) : new QVBoxLayout(bar);
    layout->setContentsMargins(16, 12, 16, 12);
    const QList<AdminPrinter> &printers = m_model->printers();
    auto *caption = printScreenText(printers.isEmpty() ? QStringLiteral("Printers") : QStringLiteral("Select printers"),
                                    10, true);
    layout->addWidget(caption);
    if (printers.isEmpty()) {
        layout->addWidget(printScreenText(QStringLiteral("No printers added."), 10, false));
        auto *manage = new AppElevatedButton(QStringLiteral("Manage Printers"));
        manage->setObjectName(QStringLiteral("receipt-print-manage"));
        manage->setOnPressed([this] { openPrinterManagement(); });
        layout->addWidget(manage);
        return bar;
    }
    // As many lines as the printers need.
    auto *chipArea = new QWidget;
    chipArea->setObjectName(QStringLiteral("receipt-printer-chips"));
    auto *chips = new FlowLayout(8, 8, chipArea);
    chips->setContentsMargins(0, 0, 0, 0);
    for (const AdminPrinter &printer : printers) {
        auto *chip = new PrinterChip(printer.shortName());
        chip->setObjectName(QStringLiteral("receipt-printer-") + printer.id());
        // Set before the signal is connected, so restoring a tick is not reported to the model as
        // a new choice, which could set off another rebuild.
        chip->setChecked(m_model->selectedPrinterIds().contains(printer.id()));
        // A copy for the handler: the printer is a reference into the model's list, which may be
        // replaced by a reload while the chip still exists.
        const QString id = printer.id();
        connect(chip, &QCheckBox::toggled, this, [this, id](bool on) { m_model->togglePrinter(id, on); });
        chips->addWidget(chip);
    }
    // The chips take the spare room. In a row they are centred in the height beside the buttons;
    // stacked, they fill their cell.
    layout->addWidget(chipArea, 1, wide ? Qt::AlignVCenter : Qt::Alignment());
    auto *print = new AppElevatedButton(m_model->printing() ? QStringLiteral("Printing...") : QStringLiteral("Print"));
    print->setObjectName(QStringLiteral("receipt-print-print"));
    // The press action is attached only while the model allows printing. It captures the model's
    // QPointer and not the page, so it can be checked when it runs.
    if (m_model->canPrint()) {
        QPointer<OrderReceiptPrintModel> model(m_model);
        print->setOnPressedAsync([model]() { return printScreenPrint(model); });
    }
    layout->addWidget(print);
    auto *manage = new AppOutlinedButton(wide ? QStringLiteral("Manage") : QStringLiteral("Manage Printers"));
    // The same object name as the button in the empty bar, so one name finds it in both layouts
    // although the label differs.
    manage->setObjectName(QStringLiteral("receipt-print-manage"));
    manage->setOnPressed([this] { openPrinterManagement(); });
    layout->addWidget(manage);
    return bar;
}

void OrderReceiptPrintScreen::openPrinterManagement()
{
    // The model is handed over as a QPointer, because this page may close while the management
    // page is open.
    runDetached(printScreenManage(this, m_model), "receipt print: printer management");
}
