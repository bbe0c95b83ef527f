/*
 * Keeps the device's printer list as JSON text in the preferences, with a copy in m_cache, and
 * sends PDFs to those printers. Each change rereads the store with loadPrinters(true), edits that
 * list and hands it to savePrinters, which replaces the copy after the write has succeeded.
 * Printing goes through PrintBackend: printDocumentToPrinters passes its direct jobs to
 * printPdfToPrinters, which turns a thrown error into a result, so one failing printer does not
 * keep the next from its turn.
 */
#include "services/printer_settings_service.h"

#include "platform/preferences_store.h"
#include "utils/ordered_map.h"
#include "utils/json/stored_json.h"

#include <algorithm>

PrinterSettingsError::~PrinterSettingsError() = default;
PrinterLimitError::~PrinterLimitError() = default;

namespace {

// Keeps the order of the input. Saving and both print methods filter through here, so an unusable
// entry is neither written nor sent a job.
QList<AdminPrinter> printersUsable(const QList<AdminPrinter> &printers)
{
    QList<AdminPrinter> usable;
    for (const AdminPrinter &p : printers) {
        if (p.isUsable())
            usable.append(p);
    }
    return usable;
}

// Rethrows the stored exception, since that is the way to reach its what() text. Anything not
// derived from std::exception gets the fixed sentence.
QString printerErrorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Printing failed.");
    }
}

} // namespace

PrinterSettingsService &PrinterSettingsService::instance()
{
    static PrinterSettingsService service;
    return service;
}

QCoro::Task<QList<AdminPrinter>> PrinterSettingsService::loadPrinters(bool force)
{
    // An empty list counts as kept too: m_cache tests whether a list was loaded, not whether it
    // has entries, so a device without printers does not reread the store on each call.
    if (!force && m_cache)
        co_return QList<AdminPrinter>(*m_cache);
    QList<AdminPrinter> loaded;
    try {
        QCoro::Task<std::optional<QString>> reading = PreferencesStore::instance().getString(printersKey);
        const std::optional<QString> stored = co_await std::move(reading);
        // Missing or blank text, text that does not parse and JSON other than an array all leave
        // the list empty without an error.
        if (stored && !stored->trimmed().isEmpty()) {
            const std::optional<bj::value> parsed = parseJson(stored->toUtf8());
            if (parsed && parsed->is_array()) {
                for (const bj::value &element : parsed->get_array()) {
                    if (!element.is_object())
                        continue;
                    const AdminPrinter printer = AdminPrinter::fromJson(element.get_object());
                    // The limit counts accepted entries, not array positions: with seven stored
                    // and the first two unusable, the other five are all loaded.
                    if (printer.isUsable() && loaded.size() < maxPrinters)
                        loaded.append(printer);
                }
            }
        }
    } catch (...) {
        // An error part way through also drops the entries read before it, so callers get the
        // whole list or an empty one.
        loaded.clear();
    }
    m_cache = loaded;
    co_return loaded;
}

QCoro::Task<QList<AdminPrinter>> PrinterSettingsService::autoPrintPrinters()
{
    QCoro::Task<QList<AdminPrinter>> loading = loadPrinters();
    const QList<AdminPrinter> printers = co_await std::move(loading);
    QList<AdminPrinter> automatic;
    for (const AdminPrinter &p : printers) {
        if (p.autoPrint())
            automatic.append(p);
    }
    co_return automatic;
}

QCoro::Task<void> PrinterSettingsService::savePrinters(QList<AdminPrinter> printers)
{
    // Filters before cutting, so unusable entries do not use up places among the five.
    QList<AdminPrinter> kept = printersUsable(printers).mid(0, maxPrinters);
    bj::array array;
    for (const AdminPrinter &p : kept)
        array.push_back(p.toJson());
    const QString text = storedJsonText(printersKey, array);
    QCoro::Task<void> writing = PreferencesStore::instance().setString(printersKey, text);
    co_await std::move(writing);
    // Reached only when the write did not throw; otherwise m_cache still holds the list from
    // before the change.
    m_cache = kept;
}

// Throws at the first rule broken, so the user sees one message at a time. It changes nothing, and
// upsertPrinter calls it before touching the list.
void PrinterSettingsService::validatePrinter(const AdminPrinter &printer, const QList<AdminPrinter> &stored)
{
    const QString name = AdminPrinter::normalizeShortName(printer.shortName());
    if (name.isEmpty())
        throw PrinterSettingsError("Printer short name is required.");
    if (name.size() > AdminPrinter::maxShortNameLength)
        throw PrinterSettingsError("Printer short name must be less than 20 characters.");
    if (printer.systemUrl().trimmed().isEmpty() || printer.systemName().trimmed().isEmpty())
        throw PrinterSettingsError("Select a printer.");
    const QString url = printer.systemUrl().trimmed().toLower();
    for (const AdminPrinter &other : stored) {
        // An entry with the same id is the one being replaced; without this skip, saving a printer
        // under its unchanged name or URL would clash with itself.
        if (other.id() == printer.id())
            continue;
        // Compared without regard to case: a stored "Kitchen" clashes with a new "KITCHEN".
        if (other.shortName().trimmed().toLower() == name.toLower())
            throw PrinterSettingsError("A printer with this short name already exists.");
        if (other.systemUrl().trimmed().toLower() == url)
            throw PrinterSettingsError("This printer is already added.");
    }
}

// Replaces the entry with the same id in place, keeping its position, or appends a new one. The
// printer is taken by value because the coroutine still needs it after suspending on the load.
QCoro::Task<void> PrinterSettingsService::upsertPrinter(AdminPrinter printer)
{
    QCoro::Task<QList<AdminPrinter>> loading = loadPrinters(true);
    QList<AdminPrinter> printers = co_await std::move(loading);
    validatePrinter(printer, printers);
    const auto at = std::find_if(printers.begin(), printers.end(),
                                 [&printer](const AdminPrinter &p) { return p.id() == printer.id(); });
    if (at != printers.end()) {
        *at = printer;
    } else {
        // The limit applies to additions only: with five printers stored, editing one passes and a
        // sixth throws before anything is saved.
        if (printers.size() >= maxPrinters)
            throw PrinterLimitError("You can add up to 5 printers.");
        printers.append(printer);
    }
    QCoro::Task<void> saving = savePrinters(printers);
    co_await std::move(saving);
}

QCoro::Task<void> PrinterSettingsService::deletePrinter(QString id)
{
    QCoro::Task<QList<AdminPrinter>> loading = loadPrinters(true);
    QList<AdminPrinter> printers = co_await std::move(loading);
    // An unknown id removes nothing, and the unchanged list is still written back.
    printers.removeIf([&id](const AdminPrinter &p) { return p.id() == id; });
    QCoro::Task<void> saving = savePrinters(printers);
    co_await std::move(saving);
}

QCoro::Task<void> PrinterSettingsService::setAutoPrint(QString id, bool autoPrint)
{
    QCoro::Task<QList<AdminPrinter>> loading = loadPrinters(true);
    QList<AdminPrinter> printers = co_await std::move(loading);
    const auto at = std::find_if(printers.begin(), printers.end(), [&id](const AdminPrinter &p) { return p.id() == id; });
    // An unknown id ends here without a write.
    if (at == printers.end())
        co_return;
    *at = at->copyWith(autoPrint);
    QCoro::Task<void> saving = savePrinters(printers);
    co_await std::move(saving);
}

QCoro::Task<QList<SystemPrinter>> PrinterSettingsService::listSystemPrinters()
{
    try {
        QCoro::Task<PrintCapabilities> asking = PrintBackend::instance().capabilities();
        const PrintCapabilities caps = co_await std::move(asking);
        if (!caps.canListPrinters)
            co_return QList<SystemPrinter>();
        QCoro::Task<QList<SystemPrinter>> listing = PrintBackend::instance().listPrinters();
        const QList<SystemPrinter> reported = co_await std::move(listing);
        OrderedMap<QString, SystemPrinter> byKey;
        for (const SystemPrinter &p : reported) {
            // The trimmed URL identifies a printer, and its name stands in when the URL is blank.
            // An entry with neither has nothing to be told apart by and is left out.
            const QString key = p.url.trimmed().isEmpty() ? p.name.trimmed() : p.url.trimmed();
            if (!key.isEmpty() && p.isAvailable)
                byKey.insert(key, p);
        }
        QList<SystemPrinter> kept = byKey.values();
        // Default printers come first, then names compared in lower case: a default "Till" with
        // "Kitchen" and "bar" gives Till, bar, Kitchen. Equal names keep their order from the map.
        std::stable_sort(kept.begin(), kept.end(), [](const SystemPrinter &a, const SystemPrinter &b) {
            if (a.isDefault != b.isDefault)
                return a.isDefault;
            return QString::compare(a.name.toLower(), b.name.toLower(), Qt::CaseSensitive) < 0;
        });
        co_return kept;
    } catch (...) {
        co_return QList<SystemPrinter>();
    }
}

// Results follow the order of the usable printers. An unusable one gets no entry, so the answer
// can be shorter than the list passed in and must not be matched to it by index.
QCoro::Task<QList<PrinterPrintResult>> PrinterSettingsService::printPdfToPrinters(QString jobName,
                                                                                  pdf::PageFormat pageFormat,
                                                                                  QByteArray bytes,
                                                                                  QList<AdminPrinter> printers)
{
    QList<PrinterPrintResult> results;
    for (const AdminPrinter &printer : printersUsable(printers)) {
        DirectPrintJob job;
        job.printerUrl = printer.systemUrl();
        job.printerName = printer.systemName();
        job.jobName = jobName;
        job.pageFormat = pageFormat;
        job.bytes = bytes;
        PrinterPrintResult result;
        // The try covers one printer, so its error becomes its own result and the loop goes on.
        try {
            QCoro::Task<bool> sending = PrintBackend::instance().printDirect(job);
            const bool sent = co_await std::move(sending);
            result = sent ? PrinterPrintResult{true, QStringLiteral("Sent")}
                          : PrinterPrintResult{false, QStringLiteral("Cancelled")};
        } catch (...) {
            result = PrinterPrintResult{false, printerErrorText(std::current_exception())};
        }
        results.append(result);
    }
    co_return results;
}

QCoro::Task<QList<PrinterPrintResult>> PrinterSettingsService::printDocumentToPrinters(ReceiptPdfDocument document,
                                                                                       QString jobName,
                                                                                       QList<AdminPrinter> printers)
{
    const QList<AdminPrinter> usable = printersUsable(printers);
    if (usable.isEmpty())
        co_return QList<PrinterPrintResult>();
    // With no separate jobs or just one, the document's own bytes and page format are sent under
    // the given job name.
    if (document.printJobs.size() < 2) {
        QCoro::Task<QList<PrinterPrintResult>> single = printPdfToPrinters(jobName, document.pageFormat, document.bytes, usable);
        co_return co_await std::move(single);
    }
    QCoro::Task<PrintCapabilities> asking = PrintBackend::instance().capabilities();
    const PrintCapabilities caps = co_await std::move(asking);
    QList<PrinterPrintResult> results;
    // The dialog prints the whole document once and yields a single result, however many printers
    // were passed. An error from it reaches the caller, unlike one from a direct job.
    if (!caps.canPrintDirect) {
        QCoro::Task<bool> dialog = PrintBackend::instance().printWithDialog(jobName, document.pageFormat, document.bytes);
        const bool printed = co_await std::move(dialog);
        results.append(printed ? PrinterPrintResult{true, QStringLiteral("Sent using system printing")}
                               : PrinterPrintResult{false, QStringLiteral("Cancelled")});
        co_return results;
    }
    // Each printer gets the full batch before the next one starts, with its own count and failure.
    for (const AdminPrinter &printer : usable) {
        int sent = 0;
        std::optional<PrinterPrintResult> failed;
        for (const ReceiptPrintJob &job : document.printJobs) {
            QCoro::Task<QList<PrinterPrintResult>> sending = printPdfToPrinters(job.fileName, job.pageFormat, job.bytes, QList<AdminPrinter>{printer});
            const QList<PrinterPrintResult> one = co_await std::move(sending);
            // One printer was passed, so one result is expected; the fallback covers an empty
            // list.
            const PrinterPrintResult outcome = one.value(0, PrinterPrintResult{false, QStringLiteral("Cancelled")});
            if (!outcome.ok) {
                // If the second of three receipts fails, the message is that receipt's label, the
                // error text and "(1 receipts sent)".
                failed = PrinterPrintResult{false, job.label + QStringLiteral(": ") + outcome.message + QStringLiteral(" (") + QString::number(sent) + QStringLiteral(" receipts sent)")};
                // Leaves out the remaining receipts for this printer only; the next printer starts
                // again from the first.
                break;
            }
            ++sent;
        }
        results.append(failed ? *failed
                              : PrinterPrintResult{true, QString::number(sent) + QStringLiteral(" receipts sent")});
    }
    co_return results;
}
