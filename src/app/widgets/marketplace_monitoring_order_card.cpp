/*
 * Lays a marketplace order out as nested text, from brands to branch orders to items and their
 * selections, with a bill after each branch order and the whole order's bill at the end. The
 * constructor does all the work through three helpers for a text, a two-column row and a bill. It
 * reads the order once and keeps no reference, so a changed order needs a new card.
 */
#include "widgets/marketplace_monitoring_order_card.h"

#include "services/marketplace_order_receipt_service.h"
#include "theme/app_theme.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>

namespace {

QLabel *monitoringCardText(const QString &text, QRgb color, bool bold = false)
{
    auto *label = new QLabel(text);
    // Names and selections are shown as written. Under the label's automatic format, a text that
    // looks like markup, such as <b>x</b>, would be rendered instead.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(color));
    label->setPalette(pal);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

// The layout is returned without a parent; addLayout() takes it over and places its labels under
// the card.
QHBoxLayout *monitoringCardRow(const QString &left, const QString &right, bool bold = false)
{
    auto *row = new QHBoxLayout;
    // The stretch gives the left text the spare width, so the value takes just what it needs.
    row->addWidget(monitoringCardText(left, AppColors::textSecondary, bold), 1);
    QLabel *value = monitoringCardText(right, AppColors::textDark, bold);
    // Top alignment keeps the value level with the first line when the left text wraps.
    value->setAlignment(Qt::AlignRight | Qt::AlignTop);
    row->addWidget(value);
    return row;
}

void monitoringCardBill(QVBoxLayout *column, const QString &currency, const MarketplaceMonitoringBill &bill)
{
    auto money = [&currency](double amount) { return MarketplaceOrderReceiptService::money(currency, amount); };
    column->addLayout(monitoringCardRow(QStringLiteral("Subtotal"), money(bill.subtotal)));
    // "Free" needs both a zero fee and a delivery discount. A fee of 0 with a discount of 15 shows
    // "Free", 0 without a discount shows a zero amount, and a fee of 10 shows as 10 whatever the
    // discount.
    column->addLayout(monitoringCardRow(QStringLiteral("Delivery"), bill.deliveryFee == 0 && bill.deliveryDiscount > 0 ? QStringLiteral("Free") : money(bill.deliveryFee)));
    column->addLayout(monitoringCardRow(QStringLiteral("Discount"), money(bill.discount)));
    column->addLayout(monitoringCardRow(QStringLiteral("Total"), money(bill.total), true));
}

} // namespace

MarketplaceMonitoringOrderCard::MarketplaceMonitoringOrderCard(const AdminMarketplaceOrder &order,
                                                               bool showMarketplaceOrderId, bool, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("marketplace-order-card"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(6);
    if (showMarketplaceOrderId)
        column->addWidget(monitoringCardText(QStringLiteral("Marketplace order ") + order.id, AppColors::textMuted));
    for (const MarketplaceMonitoringBrand &brand : order.brands) {
        column->addWidget(monitoringCardText(brand.brandName, AppColors::textDark, true));
        for (const MarketplaceMonitoringFulfillment &f : brand.fulfillments) {
            column->addWidget(monitoringCardText(f.branchName + QStringLiteral(" - #") + QString::number(f.orderNumber),
                                                 AppColors::textSecondary, true));
            for (const MarketplaceMonitoringItem &item : f.items) {
                column->addLayout(monitoringCardRow(
                    item.name + QStringLiteral(" x") + QString::number(item.quantity),
                    MarketplaceOrderReceiptService::money(order.currency, item.lineTotal)));
                for (const OrderItemSelection &s : item.selections)
                    column->addWidget(monitoringCardText(s.title + QStringLiteral(": ") + s.values, AppColors::textMuted));
            }
            monitoringCardBill(column, order.currency, f.bill);
        }
        // Each brand ends with a rule, the last one too, which sets the brands apart from the
        // order's total.
        auto *rule = new QFrame;
        rule->setFrameShape(QFrame::HLine);
        column->addWidget(rule);
    }
    column->addWidget(monitoringCardText(order.totalLabel(),
                                         AppColors::textDark, true));
    monitoringCardBill(column, order.currency, order.bill);
}
