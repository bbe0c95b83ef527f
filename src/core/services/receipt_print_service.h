#pragma once

#include "app_export.h"
#include "models/receipt_pdf_document.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <stdexcept>

// A batch stopped at one receipt (its message is for the user).
class APP_EXPORT ReceiptPrintStoppedError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
    ~ReceiptPrintStoppedError() override;
};

// Prints a receipt document from the preview: a batch receipt by receipt on one picked printer
// where the system prints directly, anything else through the system print dialog.
class APP_EXPORT ReceiptPrintService
{
public:
    // True when every job was handed over or the dialog reported printing. A closed `context`,
    // a cancelled pick or a printer that declines answers false.
    static QCoro::Task<bool> print(QPointer<QObject> context, ReceiptPdfDocument document, QString fileName);
};
