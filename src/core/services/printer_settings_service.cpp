#include "services/printer_settings_service.h"

PrinterSettingsService &PrinterSettingsService::instance()
{
    static PrinterSettingsService service;
    return service;
}

QCoro::Task<QList<LocalReceiptPrinter>> PrinterSettingsService::autoPrintPrinters()
{
    co_return QList<LocalReceiptPrinter>{};
}

QCoro::Task<QList<PrintAttemptResult>> PrinterSettingsService::printDocumentToPrinters(
    ReceiptPdfDocument /*document*/, QString /*jobName*/, QList<LocalReceiptPrinter> printers)
{
    QList<PrintAttemptResult> results;
    for (const LocalReceiptPrinter &printer : printers)
        results.append({printer, false, QStringLiteral("Printing is not available in this build.")});
    co_return results;
}
