#pragma once

#include "app_export.h"
#include "models/admin_marketplace_order.h"
#include "models/admin_printer.h"
#include "services/order_receipt_service.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

// The receipt print page of one order: the order's receipt (the marketplace receipt when the
// order is one brand's part of a marketplace order the user sees whole), the device's printers
// with the ticked ones, and printing on them.
class APP_EXPORT OrderReceiptPrintModel : public QObject
{
    Q_OBJECT
public:
    enum class Tone { info,
                      warning,
                      error };

    OrderReceiptPrintModel(QString orderId, bj::object order, QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    bool printing() const { return m_printing; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<OrderReceiptData> &receipt() const { return m_receipt; }
    const std::optional<AdminMarketplaceOrder> &marketplaceOrder() const { return m_marketplaceOrder; }
    const QList<AdminPrinter> &printers() const { return m_printers; }
    const QSet<QString> &selectedPrinterIds() const { return m_selected; }
    const bj::object &order() const { return m_order; }
    bool canPrint() const { return !m_printing && !m_selected.isEmpty(); }
    QString title() const;

    // (Re)loads the order (fetched when `reloadOrder`), its marketplace order, the printers,
    // the selection and the receipt; the last load to finish publishes.
    QCoro::Task<void> load(bool reloadOrder = true);
    void togglePrinter(const QString &printerId, bool selected);
    QCoro::Task<void> printSelected();

    // The page went away: nothing is published or said after this.
    void close() { m_open = false; }

Q_SIGNALS:
    void changed();
    void message(const QString &text, OrderReceiptPrintModel::Tone tone);

private:
    void say(const QString &text, Tone tone);

    QString m_id;
    bj::object m_initialOrder;
    bj::object m_order;
    bool m_open = true;
    bool m_loading = true;
    bool m_printing = false;
    std::optional<QString> m_error;
    std::optional<OrderReceiptData> m_receipt;
    std::optional<AdminMarketplaceOrder> m_marketplaceOrder;
    QList<AdminPrinter> m_printers;
    QSet<QString> m_selected;
};
