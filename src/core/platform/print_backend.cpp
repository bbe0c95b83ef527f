#include "platform/print_backend.h"

#include <stdexcept>

namespace {

class NoPrintBackend final : public PrintBackend
{
public:
    QCoro::Task<PrintCapabilities> capabilities() override { co_return PrintCapabilities{}; }
    QCoro::Task<QList<SystemPrinter>> listPrinters() override { co_return QList<SystemPrinter>(); }
    QCoro::Task<bool> printDirect(DirectPrintJob) override
    {
        throw std::runtime_error("Printing is not available on this device.");
        // Not reached, but a co_return is what makes this body a coroutine, so the exception is
        // kept in the task and surfaces where it is awaited.
        co_return false;
    }
    QCoro::Task<bool> printWithDialog(QString, pdf::PageFormat, QByteArray) override
    {
        throw std::runtime_error("Printing is not available on this device.");
        co_return false;
    }
    QCoro::Task<std::optional<SystemPrinter>> pickPrinter() override { co_return std::nullopt; }
};

PrintBackend *&installedPrintBackend()
{
    static PrintBackend *backend = nullptr;
    return backend;
}

} // namespace

PrintBackend::~PrintBackend() = default;

PrintBackend &PrintBackend::instance()
{
    static NoPrintBackend none;
    PrintBackend *installed = installedPrintBackend();
    return installed ? *installed : none;
}

void PrintBackend::setInstance(PrintBackend *backend)
{
    installedPrintBackend() = backend;
}

QCoro::Task<PrintCapabilities> FakePrintBackend::capabilities()
{
    if (failCapabilities)
        throw std::runtime_error("capabilities unavailable");
    co_return PrintCapabilities(caps);
}

QCoro::Task<QList<SystemPrinter>> FakePrintBackend::listPrinters()
{
    co_return QList<SystemPrinter>(printers);
}

QCoro::Task<bool> FakePrintBackend::printDirect(DirectPrintJob job)
{
    // Taken before the append, so the first job is number 0: answers holding {1: false} turns down
    // the second job only. A job that fails is still recorded, and a failure text wins over an
    // answer for the same number.
    const int index = int(jobs.size());
    jobs.append(job);
    if (failures.contains(index))
        throw std::runtime_error(failures.value(index).toStdString());
    co_return answers.value(index, true);
}

QCoro::Task<bool> FakePrintBackend::printWithDialog(QString jobName, pdf::PageFormat pageFormat, QByteArray bytes)
{
    dialogs.append({jobName, pageFormat, bytes});
    co_return bool(dialogAnswer);
}

QCoro::Task<std::optional<SystemPrinter>> FakePrintBackend::pickPrinter()
{
    co_return std::optional<SystemPrinter>(picked);
}
