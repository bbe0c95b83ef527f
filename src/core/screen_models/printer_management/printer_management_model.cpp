/*
 * Holds the printer page's state and the rules of its add and edit form. PrinterFormState starts
 * from an edited or new printer and submit() turns the input into a result or an error;
 * saveDialogResult then writes that result. Saving and removing go through writeThenReload, while
 * toggleAutoPrint changes the shown list first and reloads only on failure. Because the page can
 * close or the model be destroyed during an await, the coroutines hold a QPointer and test it
 * before touching members again.
 */
#include "screen_models/printer_management/printer_management_model.h"

#include "screen_models/failure_text.h"
#include "services/printer_settings_service.h"

#include <QPointer>

#include <exception>

PrinterFormState::PrinterFormState(std::optional<AdminPrinter> printer, QList<SystemPrinter> systemPrinters)
    : m_printer(std::move(printer)), m_systemPrinters(std::move(systemPrinters))
{
    if (m_printer) {
        shortName = m_printer->shortName();
        manualPrinter = m_printer->systemName();
        autoPrint = m_printer->autoPrint();
    }
    // An edited printer counts as detected only if its trimmed URL equals a listed URL exactly;
    // the names are not compared.
    bool editedDetected = false;
    const QString editedUrl = m_printer ? m_printer->systemUrl().trimmed() : QString();
    if (m_printer) {
        for (const SystemPrinter &detected : std::as_const(m_systemPrinters))
            editedDetected = editedDetected || detected.url == editedUrl;
    }
    // Typing is the start mode when nothing was detected or the edited printer is not in the list,
    // so its stored name stays visible in the text field instead of being swapped for another
    // device.
    m_manualMode = m_systemPrinters.isEmpty() || (m_printer && !editedDetected);
    // A new printer starts with the first detected one selected. An edited printer that was not
    // detected gets that selection too, but the form opens in manual mode.
    if (editedDetected)
        m_selectedPrinterUrl = editedUrl;
    else if (!m_systemPrinters.isEmpty())
        m_selectedPrinterUrl = m_systemPrinters.first().url;
}

std::optional<SystemPrinter> PrinterFormState::selectedPrinter() const
{
    if (!m_selectedPrinterUrl)
        return std::nullopt;
    for (const SystemPrinter &detected : m_systemPrinters) {
        if (detected.url == *m_selectedPrinterUrl)
            return detected;
    }
    return std::nullopt;
}

// Checks run in order and stop at the first failure, so one error shows at a time and the short
// name comes first. The old error is cleared only on success.
std::optional<PrinterDialogResult> PrinterFormState::submit()
{
    const QString name = AdminPrinter::normalizeShortName(shortName);
    if (name.isEmpty()) {
        m_error = QStringLiteral("Printer short name is required.");
        return std::nullopt;
    }
    if (name.size() > AdminPrinter::maxShortNameLength) {
        m_error = QStringLiteral("Short name must be less than 20 characters.");
        return std::nullopt;
    }
    QString systemName;
    QString systemUrl;
    if (typedForm()) {
        // A typed printer has no separate URL, so the same trimmed text serves as both.
        systemName = manualPrinter.trimmed();
        systemUrl = systemName;
    } else {
        const std::optional<SystemPrinter> chosen = selectedPrinter();
        if (!chosen) {
            m_error = QStringLiteral("Select a printer.");
            return std::nullopt;
        }
        // Name and URL stand in for each other when one is blank: a printer named "Counter" with a
        // blank URL is stored with "Counter" in both fields.
        systemName = chosen->name.trimmed().isEmpty() ? chosen->url : chosen->name;
        systemUrl = chosen->url.trimmed().isEmpty() ? chosen->name : chosen->url;
    }
    // Catches blank typed text as well as a detected printer whose name and URL are both empty.
    if (systemName.isEmpty() || systemUrl.isEmpty()) {
        m_error = QStringLiteral("Printer name is required.");
        return std::nullopt;
    }
    m_error.reset();
    return PrinterDialogResult{name, systemName, systemUrl, autoPrint};
}

PrinterManagementModel::PrinterManagementModel(QObject *parent)
    : QObject(parent) { }

bool PrinterManagementModel::canAdd() const
{
    return m_printers.size() < PrinterSettingsService::maxPrinters;
}

QString PrinterManagementModel::countLine() const
{
    return QString::number(m_printers.size()) + QStringLiteral(" of ") + QString::number(PrinterSettingsService::maxPrinters)
        + QStringLiteral(" printers added");
}

// Drops messages once the page is closed, so callers that finish late needn't test m_open
// themselves.
void PrinterManagementModel::say(const QString &text, Tone tone)
{
    if (m_open)
        Q_EMIT message(text, tone);
}

QCoro::Task<void> PrinterManagementModel::load(bool refreshSystemPrinters)
{
    if (!m_open)
        co_return;
    QPointer<PrinterManagementModel> self(this);
    m_loading = true;
    Q_EMIT changed();
    try {
        QCoro::Task<QList<AdminPrinter>> loading = PrinterSettingsService::instance().loadPrinters(true);
        QList<AdminPrinter> printers = co_await std::move(loading);
        if (!self || !m_open)
            co_return;
        // Without a refresh the current detected list is carried over unchanged.
        QList<SystemPrinter> detected = m_systemPrinters;
        if (refreshSystemPrinters) {
            QCoro::Task<QList<SystemPrinter>> listing = PrinterSettingsService::instance().listSystemPrinters();
            detected = co_await std::move(listing);
            // The listing is a second suspension, so the check is repeated. self comes first
            // because m_open can't be read on a destroyed model.
            if (!self || !m_open)
                co_return;
        }
        // Both lists are replaced together after the last await, so a failure in either request
        // leaves the previous lists on screen.
        m_printers = std::move(printers);
        m_systemPrinters = std::move(detected);
        m_loading = false;
        Q_EMIT changed();
    } catch (...) {
        const QString text = requestFailureText(std::current_exception());
        if (!self || !m_open)
            co_return;
        m_loading = false;
        Q_EMIT changed();
        say(text, Tone::error);
    }
}

// Only adding is limited; editing stays possible with a full list.
bool PrinterManagementModel::mayOpenDialog(bool adding)
{
    if (adding && m_printers.size() >= PrinterSettingsService::maxPrinters) {
        say(QStringLiteral("You can add up to 5 printers."), Tone::warning);
        return false;
    }
    return true;
}

// No edited printer means adding, and the new entry is created with an empty id.
QCoro::Task<void> PrinterManagementModel::saveDialogResult(std::optional<AdminPrinter> edited, PrinterDialogResult result)
{
    const bool adding = !edited;
    const AdminPrinter printer = AdminPrinter::create(edited ? edited->id() : QString(), result.shortName,
                                                      result.systemName, result.systemUrl, result.autoPrint);
    // The call is wrapped so that it starts inside writeThenReload's try block, where its failures
    // are turned into a message.
    const auto write = [printer] { return PrinterSettingsService::instance().upsertPrinter(printer); };
    QCoro::Task<void> saving
        = writeThenReload(write, adding ? QStringLiteral("Printer added.") : QStringLiteral("Printer updated."));
    co_await std::move(saving);
}

QCoro::Task<void> PrinterManagementModel::toggleAutoPrint(AdminPrinter printer, bool autoPrint)
{
    QPointer<PrinterManagementModel> self(this);
    // The switch shows its new position before the write finishes; if the write fails, the reload
    // below brings back the stored value.
    for (AdminPrinter &shown : m_printers) {
        if (shown.id() == printer.id())
            shown = shown.copyWith(autoPrint);
    }
    Q_EMIT changed();
    // The text is kept for later because C++ does not allow co_await inside a catch handler, and
    // the reload has to be awaited.
    std::optional<QString> failure;
    try {
        QCoro::Task<void> storing = PrinterSettingsService::instance().setAutoPrint(printer.id(), autoPrint);
        co_await std::move(storing);
    } catch (...) {
        failure = requestFailureText(std::current_exception());
    }
    if (!self || !failure)
        co_return;
    QCoro::Task<void> reloading = load(false);
    co_await std::move(reloading);
    // Spoken after the reload, when the list has gone back to what is stored. load() reports its
    // own failure separately.
    if (self)
        say(*failure, Tone::error);
}

QCoro::Task<void> PrinterManagementModel::removePrinter(AdminPrinter printer)
{
    const QString id = printer.id();
    const auto write = [id] { return PrinterSettingsService::instance().deletePrinter(id); };
    QCoro::Task<void> removing = writeThenReload(write, QStringLiteral("Printer removed."));
    co_await std::move(removing);
}

// A failed write reports its error and skips the reload. After a successful one the list is
// reloaded first and doneText follows, even if the reload itself failed, since the write did take
// effect.
QCoro::Task<void> PrinterManagementModel::writeThenReload(std::function<QCoro::Task<void>()> write, QString doneText)
{
    QPointer<PrinterManagementModel> self(this);
    try {
        QCoro::Task<void> writing = write();
        co_await std::move(writing);
    } catch (...) {
        const QString text = requestFailureText(std::current_exception());
        if (self)
            say(text, Tone::error);
        co_return;
    }
    if (!self)
        co_return;
    // Passing false skips a new search for system printers, which a change to the saved ones does
    // not affect.
    QCoro::Task<void> reloading = load(false);
    co_await std::move(reloading);
    if (self)
        say(doneText, Tone::info);
}
