#pragma once

#include "app_export.h"
#include "navigation/app_dialog.h"
#include "screen_models/printer_management/printer_management_model.h"

#include <QCoroTask>
#include <QPointer>

#include <optional>

class ActiveTogglePill;
class FormErrorLine;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// Adds or edits one printer: short name, the system printer (picked from the detected ones or
// typed), autoprint. Only its own buttons close it.
class APP_EXPORT PrinterFormDialog : public AppDialog
{
    Q_OBJECT
public:
    PrinterFormDialog(std::optional<AdminPrinter> printer, QList<SystemPrinter> systemPrinters,
                      QWidget *parent = nullptr);

    PrinterFormState &state() { return m_state; }
    const std::optional<PrinterDialogResult> &answer() const { return m_answer; }
    void submit();
    void switchForm();

    // Opens the dialog over `context`'s navigator and waits for it: the answer, or nothing
    // when it was closed without one.
    static QCoro::Task<std::optional<PrinterDialogResult>> ask(QWidget *context, std::optional<AdminPrinter> printer,
                                                               QList<SystemPrinter> systemPrinters);

private:
    void buildPrinterPart();

    PrinterFormState m_state;
    std::optional<PrinterDialogResult> m_answer;
    QLineEdit *m_shortName = nullptr;
    QVBoxLayout *m_printerPart = nullptr;
    FormErrorLine *m_error = nullptr;
    ActiveTogglePill *m_autoPrint = nullptr;
};
