#pragma once

#include "app_export.h"
#include "models/admin_printer.h"
#include "platform/print_backend.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// What the printer form answers: the short name already normalised, the system printer's name
// and URL, and the autoprint flag.
struct APP_EXPORT PrinterDialogResult {
    QString shortName;
    QString systemName;
    QString systemUrl;
    bool autoPrint = false;

    bool operator==(const PrinterDialogResult &other) const = default;
};

// The add/edit printer form without its widgets: where it starts from the edited printer and
// the detected ones, and what a submit accepts.
class APP_EXPORT PrinterFormState
{
public:
    PrinterFormState(std::optional<AdminPrinter> printer, QList<SystemPrinter> systemPrinters);

    const std::optional<AdminPrinter> &printer() const { return m_printer; }
    const QList<SystemPrinter> &systemPrinters() const { return m_systemPrinters; }
    bool isEditing() const { return m_printer.has_value(); }
    bool hasDetected() const { return !m_systemPrinters.isEmpty(); }
    // The typed form: nothing detected, or switched by hand.
    bool typedForm() const { return !hasDetected() || m_manualMode; }

    QString shortName;
    QString manualPrinter;
    bool autoPrint = false;

    bool manualMode() const { return m_manualMode; }
    void setManualMode(bool manual) { m_manualMode = manual; }
    const std::optional<QString> &selectedPrinterUrl() const { return m_selectedPrinterUrl; }
    void selectPrinterUrl(const QString &url) { m_selectedPrinterUrl = url; }
    std::optional<SystemPrinter> selectedPrinter() const;
    const std::optional<QString> &error() const { return m_error; }

    // The answer, or nothing with the error line set (it stays until a submit succeeds).
    std::optional<PrinterDialogResult> submit();

private:
    std::optional<AdminPrinter> m_printer;
    QList<SystemPrinter> m_systemPrinters;
    bool m_manualMode = false;
    std::optional<QString> m_selectedPrinterUrl;
    std::optional<QString> m_error;
};

// The printer management page: the stored printers, the detected system printers, and the
// changes to the list. Dialogs belong to the page; this holds what they decide.
class APP_EXPORT PrinterManagementModel : public QObject
{
    Q_OBJECT
public:
    enum class Tone { info,
                      warning,
                      error };

    explicit PrinterManagementModel(QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    const QList<AdminPrinter> &printers() const { return m_printers; }
    const QList<SystemPrinter> &systemPrinters() const { return m_systemPrinters; }
    bool canAdd() const;
    QString countLine() const;

    // The stored list (always read again) and, when asked, the system's printers.
    QCoro::Task<void> load(bool refreshSystemPrinters = true);
    // Whether the form may open; adding to a full list says so instead.
    bool mayOpenDialog(bool adding);
    // Saves a form's answer for `edited` (none: a new printer) and reloads.
    QCoro::Task<void> saveDialogResult(std::optional<AdminPrinter> edited, PrinterDialogResult result);
    // Shows the new flag at once; a refused change reloads the stored state.
    QCoro::Task<void> toggleAutoPrint(AdminPrinter printer, bool autoPrint);
    // After the user confirmed.
    QCoro::Task<void> removePrinter(AdminPrinter printer);

    // The page went away: nothing is published or said after this.
    void close() { m_open = false; }

Q_SIGNALS:
    void changed();
    void message(const QString &text, PrinterManagementModel::Tone tone);

private:
    void say(const QString &text, Tone tone);
    // Saving and removing end alike: the failure shown, or the list reloaded and `doneText` shown.
    QCoro::Task<void> writeThenReload(std::function<QCoro::Task<void>()> write, QString doneText);

    bool m_open = true;
    bool m_loading = true;
    QList<AdminPrinter> m_printers;
    QList<SystemPrinter> m_systemPrinters;
};
