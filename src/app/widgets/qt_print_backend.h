#pragma once

#include "app_export.h"
#include "platform/print_backend.h"

#include <QString>

// Printing through Qt Print Support (CUPS on Linux). A printer's URL is its CUPS queue name,
// which stays the same between runs; its name is the queue's description. Qt cannot send PDF
// bytes to a printer as they are, so each page is rasterised with Qt Pdf at the printer's
// resolution and drawn on a page of the document's own size (roll printers are raster devices
// anyway).
class APP_EXPORT QtPrintBackend : public PrintBackend
{
public:
    QCoro::Task<PrintCapabilities> capabilities() override;
    QCoro::Task<QList<SystemPrinter>> listPrinters() override;
    QCoro::Task<bool> printDirect(DirectPrintJob job) override;
    QCoro::Task<bool> printWithDialog(QString jobName, pdf::PageFormat pageFormat, QByteArray bytes) override;
    QCoro::Task<std::optional<SystemPrinter>> pickPrinter() override;

    // Direct jobs go to this PDF file instead of a printer (tests: no printer needed).
    void setPdfOutputForTesting(const QString &path) { m_pdfOutput = path; }

private:
    QString m_pdfOutput;
};
