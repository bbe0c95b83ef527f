#include "screens/order_receipt_print_screen.h"

#include "navigation/page_factories.h"
#include "screens/printer_management_screen.h"
#include "theme/app_theme.h"
#include "utils/async/detached.h"
#include "utils/helper/local_time.h"
#include "widgets/app_back_button.h"
#include "widgets/app_feedback.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_nav.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_skeleton.h"
#include "widgets/line_icons.h"
#include "screens/marketplace_orders/marketplace_order_card.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QShortcut>

namespace {

// The walk-in history, down in the widgets, opens this page without including it.
[[maybe_unused]] const bool g_receiptPrintPageRegistered = [] {
    PageFactories::setReceiptPrintPage(
        [](QString orderId, bj::object order) -> QWidget * { return new OrderReceiptPrintScreen(orderId, order); });
    return true;
}();

QLabel *printScreenText(const QString &text, double size, bool bold, Qt::Alignment align = Qt::AlignLeft)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(align | Qt::AlignVCenter);
    QFont font = label->font();
    font.setPointSizeF(size);
    font.setBold(bold);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::textDark));
    label->setPalette(pal);
    return label;
}

QFrame *printScreenRule(bool bold = false)
{
    auto *rule = new QFrame;
    rule->setFixedHeight(bold ? 2 : 1);
    rule->setStyleSheet(bold ? QStringLiteral("background:#111827;") : QStringLiteral("background:#E5E7EB;"));
    return rule;
}

// The receipt as a card: the same sections as the printed roll, at screen size.
class ReceiptPreviewCard : public QFrame
{
public:
    explicit ReceiptPreviewCard(const OrderReceiptData &r, double scale)
    {
        setObjectName(QStringLiteral("receipt-preview-card"));
        setStyleSheet(QStringLiteral("#receipt-preview-card{background:white;border:1px solid #E5E7EB;border-radius:14px;}"));
        m_scale = scale;
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(20, 20, 20, 20);
        m_column->setSpacing(6);
        auto money = [](qint64 amount) { return OrderReceiptService::money(amount); };
        m_column->addWidget(text(QStringLiteral("ORDER RECEIPT"), 14, true, Qt::AlignHCenter));
        m_column->addWidget(text(r.restaurantName, 11, false, Qt::AlignHCenter));
        m_column->addWidget(printScreenRule());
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
            if (i > 0)
                m_column->addWidget(printScreenRule());
            pair(item.name.isEmpty() ? QStringLiteral("Item") : item.name,
                 QStringLiteral("x") + QString::number(item.quantity), true);
            if (!item.selections.trimmed().isEmpty())
                m_column->addWidget(text(item.selections, 9, false));
            pair(QStringLiteral("Unit: ") + money(item.unitPrice), money(item.lineTotal), false);
            if (item.discountPercent > 0) {
                QLabel *mrp = text(QStringLiteral("MRP: ") + money(item.fullUnitPrice) + QStringLiteral(" (-")
                                       + QString::number(item.discountPercent) + QStringLiteral("%)"),
                                   9, false);
                QFont font = mrp->font();
                font.setStrikeOut(true);
                mrp->setFont(font);
                m_column->addWidget(mrp);
            }
        }
        if (r.items.isEmpty())
            m_column->addWidget(text(QStringLiteral("--"), 10, false));
        section(QStringLiteral("Bill"));
        kv(QStringLiteral("Subtotal"), money(r.subtotal));
        kv(QStringLiteral("Delivery"),
           r.deliveryFee == 0 && r.deliveryDiscount > 0 ? QStringLiteral("Free") : money(r.deliveryFee));
        if (r.deliveryDiscount > 0)
            kv(QStringLiteral("Delivery saved (included)"), money(r.deliveryDiscount));
        kv(QStringLiteral("Discount"), money(r.discount));
        for (const BillSummaryRow &row : r.billRows)
            kv(row.label, OrderReceiptService::billRowAmount(row));
        m_column->addWidget(printScreenRule(true));
        pair(QStringLiteral("TOTAL"), money(r.total), true);
        m_column->addWidget(text(QStringLiteral("Thank you"), 10, false, Qt::AlignHCenter));
    }

private:
    QLabel *text(const QString &t, double size, bool bold, Qt::Alignment align = Qt::AlignLeft) const
    {
        return printScreenText(t, size * m_scale, bold, align);
    }
    void section(const QString &title)
    {
        m_column->addWidget(printScreenRule());
        m_column->addWidget(text(title, 11, true));
    }
    void kv(const QString &label, const QString &value)
    {
        auto *row = new QHBoxLayout;
        QLabel *left = text(label, 10, false);
        left->setFixedWidth(78);
        row->addWidget(left);
        row->addWidget(text(value, 10, false), 1);
        m_column->addLayout(row);
    }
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
    if (!model)
        co_return;
    QCoro::Task<void> printing = model->printSelected();
    co_await std::move(printing);
}

// Comes back to a printer list read again; the order itself is not fetched again.
QCoro::Task<void> printScreenManage(QWidget *context, QPointer<OrderReceiptPrintModel> model)
{
    QCoro::Task<std::optional<QVariant>> managing = AppNav::pushWithTransition(context, new PrinterManagementScreen);
    co_await std::move(managing);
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
    m_model = new OrderReceiptPrintModel(std::move(orderId), std::move(order), this);
    // Queued: a chip's own toggle changes the model, and the bar it sits in is rebuilt.
    connect(m_model, &OrderReceiptPrintModel::changed, this, &OrderReceiptPrintScreen::render, Qt::QueuedConnection);
    connect(m_model, &OrderReceiptPrintModel::message, this, [this](const QString &text, OrderReceiptPrintModel::Tone tone) {
        AppFeedback::Options options;
        options.type = printScreenTone(tone);
        options.sensitive = tone == OrderReceiptPrintModel::Tone::error;
        AppFeedback::showSnackBar(this, text, options);
    });
    for (const QKeySequence &keys : {QKeySequence(QKeySequence::Refresh), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
        auto *shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, &OrderReceiptPrintScreen::refresh);
    }
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    setBody(m_scroll);
    render();
    runDetached(m_model->load(true), "receipt print: load");
}

OrderReceiptPrintScreen::~OrderReceiptPrintScreen()
{
    m_model->close();
}

void OrderReceiptPrintScreen::refresh()
{
    runDetached(m_model->load(true), "receipt print: refresh");
}

void OrderReceiptPrintScreen::render()
{
    auto *bar = new AppHeaderBar(m_model->title());
    bar->setLeading(new AppBackButton);
    auto *refreshButton = new AppIconButton(LineIcons::icon(LineIcon::refresh, QColor::fromRgba(AppColors::textDark), 22),
                                            QStringLiteral("Refresh"));
    refreshButton->setObjectName(QStringLiteral("receipt-print-refresh"));
    refreshButton->setOnPressed([this] { refresh(); });
    bar->addAction(refreshButton);
    setAppBar(bar);

    QWidget *content = buildBody();
    m_scroll->setWidget(content);
    m_content = content;
    QWidget *printers = m_model->loading() || !m_model->receipt() ? nullptr : buildPrinterBar();
    setBottomNavigationBar(printers);
    m_bar = printers;
}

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
        icon->setPixmap(LineIcons::icon(LineIcon::warning, QColor(0xDC2626), 32).pixmap(32, 32));
        errorColumn->addWidget(icon, 0, Qt::AlignHCenter);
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
    if (m_model->marketplaceOrder()) {
        receipt = new MarketplaceMonitoringOrderCard(*m_model->marketplaceOrder(), true, false);
        width = 820;
    } else {
        receipt = new ReceiptPreviewCard(*m_model->receipt(), scale);
    }
    receipt->setMaximumWidth(width);
    receipt->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(receipt, 100);
    centred->addStretch(1);
    column->addLayout(centred);
    column->addStretch();
    return body;
}

QWidget *OrderReceiptPrintScreen::buildPrinterBar()
{
    auto *bar = new QFrame;
    bar->setObjectName(QStringLiteral("receipt-printer-bar"));
    bar->setStyleSheet(QStringLiteral("#receipt-printer-bar{background:white;border-top:1px solid #E5E7EB;}"));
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
    auto *chips = new QHBoxLayout;
    for (const AdminPrinter &printer : printers) {
        auto *chip = new QCheckBox(printer.shortName());
        chip->setObjectName(QStringLiteral("receipt-printer-") + printer.id());
        chip->setMaximumWidth(160);
        chip->setChecked(m_model->selectedPrinterIds().contains(printer.id()));
        const QString id = printer.id();
        connect(chip, &QCheckBox::toggled, this, [this, id](bool on) { m_model->togglePrinter(id, on); });
        chips->addWidget(chip);
    }
    chips->addStretch();
    layout->addLayout(chips, 1);
    auto *print = new AppElevatedButton(m_model->printing() ? QStringLiteral("Printing...") : QStringLiteral("Print"));
    print->setObjectName(QStringLiteral("receipt-print-print"));
    if (m_model->canPrint()) {
        QPointer<OrderReceiptPrintModel> model(m_model);
        print->setOnPressedAsync([model]() { return printScreenPrint(model); });
    }
    layout->addWidget(print);
    auto *manage = new AppOutlinedButton(wide ? QStringLiteral("Manage") : QStringLiteral("Manage Printers"));
    manage->setObjectName(QStringLiteral("receipt-print-manage"));
    manage->setOnPressed([this] { openPrinterManagement(); });
    layout->addWidget(manage);
    return bar;
}

void OrderReceiptPrintScreen::openPrinterManagement()
{
    runDetached(printScreenManage(this, m_model), "receipt print: printer management");
}
