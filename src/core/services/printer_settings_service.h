#pragma once

#include "app_export.h"
#include "platform/preference_keys.h"
#include "models/admin_printer.h"
#include "models/receipt_pdf_document.h"
#include "platform/pdf_layout.h"
#include "platform/print_backend.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

// How sending one document to one printer went.
struct APP_EXPORT PrinterPrintResult {
    bool ok = false;
    QString message;

    bool operator==(const PrinterPrintResult &other) const = default;
};

// A printer entry the list cannot take (its message is for the user).
class APP_EXPORT PrinterSettingsError : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
    ~PrinterSettingsError() override;
};

// The printer list is full (its message is for the user).
class APP_EXPORT PrinterLimitError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
    ~PrinterLimitError() override;
};

// This device's receipt printers (at most five, kept in the preferences under
// "admin_printers_v1") and the sending of receipt documents to them. The printers belong to the
// device, not to an account: signing out keeps them.
class APP_EXPORT PrinterSettingsService
{
public:
    static inline const QString printersKey = PreferenceKeys::printers.key();
    static constexpr int maxPrinters = 5;

    static PrinterSettingsService &instance();

    // The kept list unless `force`; otherwise the stored one (unreadable = empty, kept).
    QCoro::Task<QList<AdminPrinter>> loadPrinters(bool force = false);
    QCoro::Task<QList<AdminPrinter>> autoPrintPrinters();
    // Each change starts from the stored list. Fails with PrinterSettingsError or
    // PrinterLimitError (nothing saved) or the store's write error (the kept list stays).
    QCoro::Task<void> upsertPrinter(AdminPrinter printer);
    QCoro::Task<void> deletePrinter(QString id);
    QCoro::Task<void> setAutoPrint(QString id, bool autoPrint);

    // Available system printers, one per URL, the default first, then by name; never fails.
    QCoro::Task<QList<SystemPrinter>> listSystemPrinters();

    // One PDF straight to each usable printer, one after another: "Sent", "Cancelled" or the
    // error's text per printer.
    QCoro::Task<QList<PrinterPrintResult>> printPdfToPrinters(QString jobName, pdf::PageFormat pageFormat,
                                                              QByteArray bytes, QList<AdminPrinter> printers);
    // A receipt document: one receipt as one job per printer; several as one job per receipt
    // per printer where the system prints directly, else once through the system print dialog.
    QCoro::Task<QList<PrinterPrintResult>> printDocumentToPrinters(ReceiptPdfDocument document, QString jobName,
                                                                   QList<AdminPrinter> printers);

    // Forgets the kept list (tests).
    void resetForTesting() { m_cache.reset(); }

private:
    PrinterSettingsService() = default;
    QCoro::Task<void> savePrinters(QList<AdminPrinter> printers);
    static void validatePrinter(const AdminPrinter &printer, const QList<AdminPrinter> &stored);

    std::optional<QList<AdminPrinter>> m_cache;
};
