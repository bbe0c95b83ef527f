#pragma once

#include "app_export.h"
#include "platform/pdf_layout.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <stdexcept>

// One printable receipt of a batch: a PDF holding just that receipt.
struct APP_EXPORT ReceiptPrintJob {
    QString fileName; // server data (an order id inside): sanitise before it names a file
    QString label;    // empty for a lone receipt
    QByteArray bytes;
    pdf::PageFormat pageFormat;
};

// What every receipt build gives: the batch PDF (one roll page per receipt), one print job per
// receipt of a batch, and a preview PDF cut into pages short enough to rasterise.
struct APP_EXPORT ReceiptPdfDocument {
    QByteArray bytes;
    pdf::PageFormat pageFormat; // the tallest roll page (the first of equally tall ones)
    QList<ReceiptPrintJob> printJobs;
    QSet<int> previewStartPages; // preview pages where the second, third, ... receipt begins
    QByteArray previewBytes;
    QList<qreal> previewPageHeights;
};

// The receipt data cannot make a receipt (an empty batch, an incomplete marketplace order).
class APP_EXPORT ReceiptFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    ~ReceiptFormatError() override;
};

// A preview page came out taller than the rasteriser's limit.
class APP_EXPORT ReceiptStateError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
    ~ReceiptStateError() override;
};
