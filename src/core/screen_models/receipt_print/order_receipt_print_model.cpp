/*
 * Gathers what is needed to print one order's receipt and sends it to the ticked printers. load()
 * collects the order, its marketplace order, the printers and the receipt in locals and publishes
 * them together, while printSelected() runs a fresh load before it builds the document. Both are
 * coroutines, so after a wait they check that the model still exists and, before publishing, that
 * the page is open. close() clears m_open, which also silences say().
 */
#include "screen_models/receipt_print/order_receipt_print_model.h"

#include "screen_models/failure_text.h"
#include "services/admin_session.h"
#include "services/marketplace_order_monitoring_service.h"
#include "services/marketplace_order_receipt_service.h"
#include "services/order_service.h"
#include "services/printer_settings_service.h"
#include "utils/order_json_readers.h"

#include <QPointer>

#include <stdexcept>

namespace {

QString receiptPrintErrorText(std::exception_ptr error)
{
    return apiMessageText(error, QStringLiteral("Request failed."));
}

} // namespace

// Members are initialised in the order they are declared, so m_initialOrder must stay declared
// before m_order: it copies the argument that m_order then moves from.
OrderReceiptPrintModel::OrderReceiptPrintModel(QString orderId, bj::object order, QObject *parent)
    : QObject(parent), m_id(std::move(orderId)), m_initialOrder(order), m_order(std::move(order))
{
}

QString OrderReceiptPrintModel::title() const
{
    // A marketplace order decides the title first; the order number appears only for orders that
    // are not dine-in.
    if (m_marketplaceOrder)
        return QStringLiteral("Marketplace Receipt");
    if (m_receipt && m_receipt->orderType != u"DINE_IN")
        return QStringLiteral("Receipt #") + m_receipt->displayOrderNumber();
    return QStringLiteral("Receipt");
}

void OrderReceiptPrintModel::say(const QString &text, Tone tone)
{
    if (m_open)
        Q_EMIT message(text, tone);
}

QCoro::Task<void> OrderReceiptPrintModel::load(bool reloadOrder)
{
    if (!m_open)
        co_return;
    QPointer<OrderReceiptPrintModel> self(this);
    m_loading = true;
    m_error.reset();
    Q_EMIT changed();
    // Holding the old profile keeps its object alive, so the pointer comparison further down
    // cannot be fooled by a new profile at the same address.
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();

    std::optional<bj::object> working;
    if (!m_order.empty())
        working = m_order;
    // A failed fetch is kept rather than thrown, because an ordinary order can still be shown from
    // the copy already held.
    std::exception_ptr fetchError;
    if (reloadOrder) {
        try {
            QCoro::Task<std::optional<bj::object>> fetching = OrderService::instance().fetchOrderDetails(m_id);
            std::optional<bj::object> fetched = co_await std::move(fetching);
            if (fetched)
                working = std::move(*fetched);
        } catch (...) {
            fetchError = std::current_exception();
        }
        if (!self || !m_open)
            co_return;
    }

    try {
        std::optional<QString> marketplaceId = marketplaceOrderId(working.value_or(bj::object()));
        // The fetched order may lack the marketplace id that the order given at the start had, so
        // that one is the fallback and is written back into the working copy.
        if (!marketplaceId)
            marketplaceId = marketplaceOrderId(m_initialOrder);
        if (marketplaceId) {
            // For a marketplace order the held copy is not good enough: the failed fetch ends the
            // load in the handler below.
            if (fetchError)
                std::rethrow_exception(fetchError);
            if (working)
                (*working)["marketplaceOrderId"] = jval(*marketplaceId);
        }
        std::optional<AdminMarketplaceOrder> marketplace;
        if (working) {
            QCoro::Task<std::optional<AdminMarketplaceOrder>> finding = MarketplaceOrderMonitoringService::instance().completeOrderForBranch(*working);
            marketplace = co_await std::move(finding);
            if (!self || !m_open)
                co_return;
        }
        QCoro::Task<QList<AdminPrinter>> loadingPrinters = PrinterSettingsService::instance().loadPrinters(true);
        const QList<AdminPrinter> printers = co_await std::move(loadingPrinters);
        if (!self || !m_open)
            co_return;
        QSet<QString> selected;
        for (const AdminPrinter &p : printers) {
            if (m_selected.contains(p.id()))
                selected.insert(p.id());
        }
        // Ticks survive a reload only for printers that are still there, and when none is left
        // every printer is ticked. Ticks A, B with printers B, C give B; tick A alone with B, C
        // gives both. Unticking everything before a reload therefore ticks all again.
        if (selected.isEmpty()) {
            for (const AdminPrinter &p : printers)
                selected.insert(p.id());
        }
        std::optional<OrderReceiptData> receipt;
        if (working)
            receipt = OrderReceiptService::fromOrder(*working, m_id);
        // The data was fetched over several waits, so a profile replaced meanwhile discards it
        // instead of publishing a mix of two sessions.
        if (AdminSession::instance().profile() != profile)
            throw std::logic_error("The signed-in account changed.");

        if (working)
            m_order = *working;
        // No wait stands between these assignments, so listeners of changed() see the parts of one
        // load together.
        m_receipt = receipt;
        m_marketplaceOrder = marketplace;
        m_printers = printers;
        m_selected = selected;
        m_error = receipt ? std::nullopt : std::optional<QString>(QStringLiteral("Unable to load receipt for this order."));
        m_loading = false;
        Q_EMIT changed();
        if (fetchError && !working)
            say(receiptPrintErrorText(fetchError), Tone::error);
    } catch (...) {
        if (!self || !m_open)
            co_return;
        // printSelected() takes the missing receipt as the sign that its reload failed, so it has
        // to be cleared here.
        m_receipt.reset();
        m_marketplaceOrder.reset();
        m_error = QStringLiteral("Unable to prepare receipt printing.");
        m_loading = false;
        Q_EMIT changed();
        say(receiptPrintErrorText(std::current_exception()), Tone::error);
    }
}

void OrderReceiptPrintModel::togglePrinter(const QString &printerId, bool selected)
{
    QSet<QString> next = m_selected;
    if (selected)
        next.insert(printerId);
    else
        next.remove(printerId);
    m_selected = next;
    Q_EMIT changed();
}

QCoro::Task<void> OrderReceiptPrintModel::printSelected()
{
    if (!m_receipt || m_printing)
        co_return;
    // The printers are fixed before the reload, which may change the ticks, so the job goes to
    // what was ticked when printing was asked for.
    QList<AdminPrinter> chosen;
    for (const AdminPrinter &p : m_printers) {
        if (m_selected.contains(p.id()))
            chosen.append(p);
    }
    if (chosen.isEmpty()) {
        say(QStringLiteral("Select at least one printer."), Tone::warning);
        co_return;
    }
    QPointer<OrderReceiptPrintModel> self(this);
    m_printing = true;
    Q_EMIT changed();
    QCoro::Task<void> reloading = load(true);
    co_await std::move(reloading);
    if (!self)
        co_return;
    // A failed load has already told the user why, so this only ends the printing state.
    if (!m_open || !m_receipt) {
        m_printing = false;
        if (m_open)
            Q_EMIT changed();
        co_return;
    }
    try {
        ReceiptPdfDocument document;
        if (m_marketplaceOrder) {
            QCoro::Task<ReceiptPdfDocument> building = MarketplaceOrderReceiptService::buildDocument(*m_marketplaceOrder, m_receipt->restaurantName, m_order);
            document = co_await std::move(building);
        } else {
            QCoro::Task<ReceiptPdfDocument> building = OrderReceiptService::buildDocument(*m_receipt);
            document = co_await std::move(building);
        }
        if (!self)
            co_return;
        const QString jobName = QStringLiteral("Receipt_")
            + (m_marketplaceOrder ? m_marketplaceOrder->id : m_receipt->displayOrderNumber())
            + QStringLiteral(".pdf");
        QCoro::Task<QList<PrinterPrintResult>> sending = PrinterSettingsService::instance().printDocumentToPrinters(document, jobName, chosen);
        const QList<PrinterPrintResult> results = co_await std::move(sending);
        if (!self || !m_open)
            co_return;
        const qsizetype ok = std::count_if(results.begin(), results.end(), [](const PrinterPrintResult &r) { return r.ok; });
        // Successes are compared with the results: the system print dialog answers once for
        // however many printers were ticked.
        if (ok > 0 && ok == results.size()) {
            say(QStringLiteral("Receipt sent to ") + QString::number(ok) + QStringLiteral(" printer")
                    + (ok == 1 ? QString() : QStringLiteral("s")) + QStringLiteral("."),
                Tone::info);
        } else if (ok == 0) {
            // An empty result list also counts as nothing printed and gets the general text.
            const QString first = results.isEmpty() ? QString() : results.first().message;
            say(first.isEmpty() ? QStringLiteral("Receipt could not be printed.") : first, Tone::error);
        } else {
            // The total is the number of ticked printers: one success among results for three
            // ticked ones reads "Printed on 1 of 3 printers."
            say(QStringLiteral("Printed on ") + QString::number(ok) + QStringLiteral(" of ")
                    + QString::number(chosen.size()) + QStringLiteral(" printers."),
                Tone::warning);
        }
    } catch (...) {
        if (!self)
            co_return;
        say(receiptPrintErrorText(std::current_exception()), Tone::error);
    }
    if (m_open) {
        m_printing = false;
        Q_EMIT changed();
    }
}
