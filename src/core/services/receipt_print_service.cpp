/*
 * Prints a document for a caller that may go away meanwhile. Several jobs go one by one to a
 * picked printer if the backend prints directly; otherwise the whole document goes to the dialog.
 * The context is checked again after waits in the direct path, because QPointer turns null once
 * its object is destroyed.
 */
#include "services/receipt_print_service.h"

#include "platform/print_backend.h"

#include <optional>

ReceiptPrintStoppedError::~ReceiptPrintStoppedError() = default;

QCoro::Task<bool> ReceiptPrintService::print(QPointer<QObject> context, ReceiptPdfDocument document, QString fileName)
{
    PrintBackend &backend = PrintBackend::instance();
    if (document.printJobs.size() > 1) {
        QCoro::Task<PrintCapabilities> asking = backend.capabilities();
        const PrintCapabilities caps = co_await std::move(asking);
        if (!context)
            co_return false;
        if (caps.canPrintDirect) {
            QCoro::Task<std::optional<SystemPrinter>> picking = backend.pickPrinter();
            const std::optional<SystemPrinter> printer = co_await std::move(picking);
            if (!printer || !context)
                co_return false;
            for (const ReceiptPrintJob &job : std::as_const(document.printJobs)) {
                // Receipts already handed over stay printed; closing the context only holds back
                // the rest.
                if (!context)
                    co_return false;
                DirectPrintJob direct{printer->url, printer->name, job.fileName, job.pageFormat, job.bytes};
                bool handedOver = false;
                bool failed = false;
                try {
                    QCoro::Task<bool> printing = backend.printDirect(std::move(direct));
                    handedOver = co_await std::move(printing);
                } catch (...) {
                    // The error's own text is dropped: the user is told which receipt the batch
                    // stopped at.
                    failed = true;
                }
                if (failed) {
                    const QString text = QStringLiteral("Printing stopped at ") + job.label + QStringLiteral(".");
                    throw ReceiptPrintStoppedError(text.toStdString());
                }
                // A declined job ends the batch quietly, without an exception.
                if (!handedOver)
                    co_return false;
            }
            co_return true;
        }
    }
    QCoro::Task<bool> dialog = backend.printWithDialog(fileName, document.pageFormat, document.bytes);
    const bool printed = co_await std::move(dialog);
    co_return printed;
}
