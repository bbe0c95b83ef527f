/*
 * Lists print queues, prints PDF bytes directly or after the system dialog, and lets the user pick
 * a queue. Both ways of printing set up a QPrinter first and then pass the bytes to one painting
 * routine, which loads them through a temporary file and draws page by page. Painting failures
 * leave as exceptions, while a cancelled dialog comes back as false or as an empty optional.
 */
#include "widgets/qt_print_backend.h"

#include "navigation/app_dialog.h"

#include <QBoxLayout>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTemporaryDir>

#include <QCoroSignal>

#include <stdexcept>

namespace {

SystemPrinter qtSystemPrinter(const QPrinterInfo &info)
{
    SystemPrinter p;
    p.url = info.printerName();
    // A description that is empty or only spaces gives way to the queue name.
    p.name = info.description().trimmed().isEmpty() ? info.printerName() : info.description();
    p.isDefault = info.isDefault();
    // Only the error state makes a printer unavailable; a busy one still counts as available.
    p.isAvailable = info.state() != QPrinter::Error;
    return p;
}

// The queue a printer entry names: its URL is the queue; a typed name is looked up by name.
QString qtQueueFor(const DirectPrintJob &job)
{
    const QStringList queues = QPrinterInfo::availablePrinterNames();
    if (queues.contains(job.printerUrl))
        return job.printerUrl;
    // The first queue whose description or name equals the job's printer name wins; the comparison
    // is exact, including case.
    for (const QPrinterInfo &info : QPrinterInfo::availablePrinters()) {
        if (info.description() == job.printerName || info.printerName() == job.printerName)
            return info.printerName();
    }
    return job.printerUrl;
}

void qtPreparePrinter(QPrinter &printer, const QString &jobName, const pdf::PageFormat &format)
{
    printer.setDocName(jobName);
    // Full-page mode comes before the zero margins, because Qt's standard mode refuses margins
    // below the printer's minimum. ExactMatch keeps the document's own size instead of the nearest
    // standard paper.
    printer.setFullPage(true);
    printer.setPageSize(
        QPageSize(QSizeF(format.width, format.height), QPageSize::Point, QString(), QPageSize::ExactMatch));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

// Draws every page of `bytes` on `printer`, each rasterised at the printer's resolution.
void qtPaintPdf(QPrinter &printer, const QByteArray &bytes)
{
    // Declared first and so destroyed last: the directory and its file go away after the document
    // is closed, also when an exception leaves the function.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("job.pdf"));
    QFile file(path);
    // A short write counts as a failure, so a truncated document is not printed.
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("The receipt could not be prepared for printing.");
    // Flushes the buffered bytes before the document opens the same path.
    file.close();
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None || document.pageCount() < 1)
        throw std::runtime_error("The receipt could not be read for printing.");
    QPainter painter;
    // Starts only after the document has loaded, so unreadable bytes throw before the printer is
    // started.
    if (!painter.begin(&printer))
        throw std::runtime_error("The printer could not be started.");
    const qreal dpi = printer.resolution();
    for (int page = 0; page < document.pageCount(); ++page) {
        // begin() has already opened the first page, so three pages need two calls.
        if (page > 0)
            printer.newPage();
        const QSizeF points = document.pagePointSize(page);
        // A point is 1/72 inch: at 600 dpi a width of 216 points gives 216 * 600 / 72 = 1800
        // pixels.
        const QSize pixels = (points * dpi / 72.0).toSize();
        const QImage raster = document.render(page, pixels);
        if (raster.isNull())
            throw std::runtime_error("The receipt could not be rasterised for printing.");
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(pixels)), raster);
    }
    painter.end();
}

} // namespace

QCoro::Task<PrintCapabilities> QtPrintBackend::capabilities()
{
    PrintCapabilities caps;
    caps.canListPrinters = true;
    // With a PDF output path set, direct printing is offered even when the system has no queue.
    caps.canPrintDirect = !m_pdfOutput.isEmpty() || !QPrinterInfo::availablePrinterNames().isEmpty();
    co_return caps;
}

QCoro::Task<QList<SystemPrinter>> QtPrintBackend::listPrinters()
{
    QList<SystemPrinter> printers;
    for (const QPrinterInfo &info : QPrinterInfo::availablePrinters())
        printers.append(qtSystemPrinter(info));
    co_return printers;
}

QCoro::Task<bool> QtPrintBackend::printDirect(DirectPrintJob job)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!m_pdfOutput.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_pdfOutput);
    } else {
        printer.setPrinterName(qtQueueFor(job));
        if (!printer.isValid())
            throw std::runtime_error("Printer not found.");
    }
    qtPreparePrinter(printer, job.jobName, job.pageFormat);
    qtPaintPdf(printer, job.bytes);
    // Painting errors have already been thrown by now, so false here comes from the printer's own
    // state.
    co_return printer.printerState() != QPrinter::Aborted &&printer.printerState() != QPrinter::Error;
}

QCoro::Task<bool> QtPrintBackend::printWithDialog(QString jobName, pdf::PageFormat pageFormat, QByteArray bytes)
{
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    qtPreparePrinter(*printer, jobName, pageFormat);
    // Deleted only once its answer is in: the wait hears `finished` after the emitting dialog
    // returns, and a dialog deleted on close would take that call with it (a cancel then never
    // came back). The printer outlives the dialog that points at it.
    auto *dialog = new QPrintDialog(printer.get());
    // The empty lambda is what holds the printer: its captured share lasts until the dialog is
    // destroyed, which can be after this coroutine has ended.
    QObject::connect(dialog, &QObject::destroyed, [printer] {});
    dialog->open();
    const int result = co_await qCoro(static_cast<QDialog *>(dialog), &QDialog::finished);
    dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return false;
    // The dialog worked on this same printer object, so the user's choices are already in it.
    qtPaintPdf(*printer, bytes);
    co_return true;
}

QCoro::Task<std::optional<SystemPrinter>> QtPrintBackend::pickPrinter()
{
    QList<SystemPrinter> printers;
    for (const QPrinterInfo &info : QPrinterInfo::availablePrinters())
        printers.append(qtSystemPrinter(info));
    auto *dialog = new AppDialog();
    dialog->setObjectName(QStringLiteral("printer-picker"));
    auto *column = new QVBoxLayout(dialog);
    column->addWidget(new QLabel(QStringLiteral("Choose a printer"), dialog));
    auto *list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("printer-picker-list"));
    // Rows follow the order of `printers`, so a row number is also an index into that list.
    for (const SystemPrinter &p : printers)
        list->addItem(p.name);
    if (!printers.isEmpty())
        list->setCurrentRow(0);
    column->addWidget(list);
    auto *buttons = new QHBoxLayout();
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    auto *choose = new QPushButton(QStringLiteral("Print"), dialog);
    choose->setObjectName(QStringLiteral("printer-picker-choose"));
    choose->setEnabled(!printers.isEmpty());
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(choose);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &AppDialog::reject);
    QObject::connect(choose, &QPushButton::clicked, dialog, [dialog, list] {
        dialog->setValue(list->currentRow());
        dialog->accept();
    });
    // A dialog that does not open is deleted here, and the caller gets the same empty answer as
    // for a cancel.
    if (!dialog->open()) {
        delete dialog;
        co_return std::nullopt;
    }
    // The dialog may be destroyed during the wait, so its value is read only while this pointer is
    // still set.
    QPointer<AppDialog> guard(dialog);
    QCoro::Task<int> waiting = dialog->awaitFinished();
    const int result = co_await std::move(waiting);
    if (result != AppDialog::Accepted || !guard)
        co_return std::nullopt;
    const int row = guard->value().toInt();
    // A list without a current row reports -1, which ends here as no choice.
    if (row < 0 || row >= printers.size())
        co_return std::nullopt;
    co_return printers.at(row);
}
