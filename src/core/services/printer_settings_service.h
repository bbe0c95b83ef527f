#pragma once

#include "app_export.h"
#include "models/receipt_pdf_document.h"

#include <QCoroTask>
#include <QList>
#include <QString>

// A local receipt printer as the printer settings keep it.
struct APP_EXPORT LocalReceiptPrinter {
    QString id;
    QString name;
};

// How one print attempt went.
struct APP_EXPORT PrintAttemptResult {
    LocalReceiptPrinter printer;
    bool success = false;
    QString message;
};

// The local receipt printers. Printers cannot be set up in this build yet, so none is marked
// for automatic printing and nothing is printed.
class APP_EXPORT PrinterSettingsService
{
public:
    static PrinterSettingsService &instance();

    // The printers marked for automatic printing; none so far.
    QCoro::Task<QList<LocalReceiptPrinter>> autoPrintPrinters();
    // One result per printer; each fails while printing is unavailable.
    QCoro::Task<QList<PrintAttemptResult>> printDocumentToPrinters(ReceiptPdfDocument document, QString jobName,
                                                                   QList<LocalReceiptPrinter> printers);

private:
    PrinterSettingsService() = default;
};
