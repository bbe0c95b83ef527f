#pragma once

#include "app_export.h"
#include "platform/pdf_layout.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// A printer as the system reports it. The URL is what the backend reaches it by (a stable
// queue name); the name is what people read (the URL when the system gives none).
struct APP_EXPORT SystemPrinter {
    QString url;
    QString name;
    bool isDefault = false;
    bool isAvailable = true;
};

struct APP_EXPORT PrintCapabilities {
    bool canPrintDirect = false;
    bool canListPrinters = false;
};

// One finished PDF for one printer. The document is printed as it is: its pages at their own
// size, never laid out again for the printer's paper.
struct APP_EXPORT DirectPrintJob {
    QString printerUrl;
    QString printerName;
    QString jobName;
    pdf::PageFormat pageFormat;
    QByteArray bytes;
};

// The system's printing: what it can do, its printers, direct printing, its print dialog and a
// printer picker. The desktop one lives with the widgets (it needs the print dialog); tests
// install FakePrintBackend.
class APP_EXPORT PrintBackend
{
public:
    PrintBackend() = default;
    virtual ~PrintBackend();
    Q_DISABLE_COPY_MOVE(PrintBackend)

    // The installed backend; without one, a backend that can do nothing.
    static PrintBackend &instance();
    // Installs a backend (not owned); nullptr restores the one that can do nothing.
    static void setInstance(PrintBackend *backend);

    virtual QCoro::Task<PrintCapabilities> capabilities() = 0;
    virtual QCoro::Task<QList<SystemPrinter>> listPrinters() = 0;
    // True when the job was handed over, false when it was not (cancelled); throws on failure.
    virtual QCoro::Task<bool> printDirect(DirectPrintJob job) = 0;
    // The whole document in the system's print dialog: true when printed, false when cancelled.
    virtual QCoro::Task<bool> printWithDialog(QString jobName, pdf::PageFormat pageFormat, QByteArray bytes) = 0;
    // The system's printers to choose one from; nothing when the choice was cancelled.
    virtual QCoro::Task<std::optional<SystemPrinter>> pickPrinter() = 0;
};

// Records every job and answers as scripted.
class APP_EXPORT FakePrintBackend : public PrintBackend
{
public:
    struct DialogCall {
        QString jobName;
        pdf::PageFormat pageFormat;
        QByteArray bytes;
    };

    QCoro::Task<PrintCapabilities> capabilities() override;
    QCoro::Task<QList<SystemPrinter>> listPrinters() override;
    QCoro::Task<bool> printDirect(DirectPrintJob job) override;
    QCoro::Task<bool> printWithDialog(QString jobName, pdf::PageFormat pageFormat, QByteArray bytes) override;
    QCoro::Task<std::optional<SystemPrinter>> pickPrinter() override;

    PrintCapabilities caps{true, true};
    QList<SystemPrinter> printers;
    // Direct jobs in the order they came, whatever their answer.
    QList<DirectPrintJob> jobs;
    QList<DialogCall> dialogs;
    // Answers of direct jobs by their position in `jobs` (default true); a text fails the job.
    QHash<int, bool> answers;
    QHash<int, QString> failures;
    bool dialogAnswer = true;
    std::optional<SystemPrinter> picked;
    bool failCapabilities = false;
};
