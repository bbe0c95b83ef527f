/*
 * Runs the form for adding or editing one printer and hands the result to an awaiting caller.
 * Edits are written straight into m_state, so submit() works from the state and does not read the
 * widgets. The constructor lays out the fixed rows, while buildPrinterPart() fills one nested
 * layout that switchForm() rebuilds when the user moves between the detected list and a typed
 * name. submit() stores the answer before accepting, because ask() copies it while the accepted
 * signal is being delivered.
 */
#include "screens/printer_management/printer_form_dialog.h"

#include "navigation/app_navigator.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/admin_dropdowns.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/kit/form_error_line.h"
#include "widgets/kit/kit_styled_text.h"
#include "widgets/line_icons.h"
#include "widgets/kit/kit_dialog.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>

namespace {

// The factor 4/3 turns a size of 15 into 20 px and a size of 9 into 12 px. Wrapping lets long text
// grow downwards instead of widening the form.
QLabel *printerFormText(const QString &text, double size, bool bold, QRgb color = AppColors::textDark)
{
    // Sizes are given in points; the console's text is sized in logical pixels.
    QLabel *label = kitSheetText(text, size * 4.0 / 3.0, bold ? 700 : AppTypography::bodyWeight, color);
    label->setWordWrap(true);
    return label;
}

// Focus changes only the border colour and not its width, so the text does not shift when the
// field is entered. The field has no parent until it is added to a layout.
QLineEdit *printerFormField(const QString &hint)
{
    auto *field = new QLineEdit;
    field->setPlaceholderText(hint);
    field->setMinimumHeight(44);
    field->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid %1;border-radius:12px;padding:0 12px;background:white;}"
                                        "QLineEdit:focus{border:1px solid %2;}")
                             .arg(AppColors::css(AppColors::borderStrong), AppColors::css(AppColors::textDark)));
    return field;
}

// Empties the layout, nested ones included, but keeps the layout itself so that it can be filled
// again. takeAt(0) passes ownership of the item to the caller, so the loop ends when nothing is
// left and each item has to be deleted here.
void clearPrinterFormLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // The switch button that asked for the rebuild is still in its click.
            w->hide();
            // Without a parent the old widget leaves the dialog's child tree at once, ahead of its
            // deletion, so a lookup by object name finds only its replacement.
            w->setParent(nullptr);
            w->deleteLater();
        } else if (QLayout *inner = item->layout())
            clearPrinterFormLayout(inner);
        // A widget's item does not own the widget, so the deferred deletion above still stands.
        // For a nested layout the item is the layout itself, which is deleted here once the
        // recursion has emptied it.
        delete item;
    }
}

} // namespace

// Both arguments are moved into m_state, so from here on the form asks the state and not the
// parameters, for instance whether it is editing. The minimum height set at the end is the
// content's hint plus 40, capped at 640: a hint of 500 gives 540, a hint of 700 gives 640.
PrinterFormDialog::PrinterFormDialog(std::optional<AdminPrinter> printer, QList<SystemPrinter> systemPrinters,
                                     QWidget *parent)
    : AppDialog(parent), m_state(std::move(printer), std::move(systemPrinters))
{
    setObjectName(QStringLiteral("printer-form-dialog"));
    setBarrierDismissible(false);
    AdaptiveDialog::WidthOptions widths;
    widths.phoneMaxWidth = 520;
    widths.tabletMaxWidth = 540;
    widths.desktopMaxWidth = 560;
    setWidthOptions(widths);
    setMaxPanelWidth(560);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(22, 20, 22, 20);
    column->setSpacing(12);
    // QScrollArea needs the widget's layout to be installed before this call; the rows added to
    // that layout later are still picked up.
    scroll->setWidget(content);
    outer->addWidget(scroll);

    auto *header = new QHBoxLayout;
    header->addWidget(new LineIconView(LineIcon::receipt, QColor::fromRgba(AppColors::textDark), 24));
    QLabel *title = printerFormText(m_state.isEditing() ? QStringLiteral("Edit Printer") : QStringLiteral("Add Printer"),
                                    15, true);
    title->setObjectName(QStringLiteral("printer-form-title"));
    // The common dialog title size and weight are applied last, over the 20 px the helper has just
    // set.
    AppTypography::apply(title, AdaptiveDialog::titleFontSize(this), AdaptiveDialog::titleWeight);
    header->addWidget(title, 1);
    auto *close = new AppIconButton(LineIcons::icon(LineIcon::close, QColor::fromRgba(AppColors::textDark), 20),
                                    QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("printer-form-close"));
    close->setOnPressed([this] { reject(); });
    header->addWidget(close);
    column->addLayout(header);

    column->addWidget(printerFormText(QStringLiteral("Short name"), 10, true));
    m_shortName = printerFormField(QStringLiteral("Kitchen, Counter, etc."));
    m_shortName->setObjectName(QStringLiteral("printer-form-short-name"));
    m_shortName->setMaxLength(AdminPrinter::maxShortNameLength);
    m_shortName->setText(m_state.shortName);
    connect(m_shortName, &QLineEdit::textEdited, this, [this](const QString &text) { m_state.shortName = text; });
    // Enter only moves the focus on from here, while in the typed printer name field it submits
    // the form.
    connect(m_shortName, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
    column->addWidget(m_shortName);
    column->addWidget(printerFormText(QStringLiteral("Max 19 chars"), 9, false, AppColors::textMuted), 0, Qt::AlignRight);

    // The printer choice has a layout of its own, so rebuilding it leaves the short name and
    // autoprint widgets untouched.
    m_printerPart = new QVBoxLayout;
    m_printerPart->setSpacing(8);
    column->addLayout(m_printerPart);
    buildPrinterPart();

    auto *autoRow = new QHBoxLayout;
    auto *autoText = new QVBoxLayout;
    autoText->addWidget(printerFormText(QStringLiteral("Autoprint accepted orders"), 11, true));
    autoText->addWidget(printerFormText(QStringLiteral("When an order is accepted, print automatically."), 9, false, AppColors::textMuted));
    autoRow->addLayout(autoText, 1);
    // The pill never flips itself: the tap sets the form's flag and the pill shows it.
    m_autoPrint = new ActiveTogglePill(m_state.autoPrint, [this] {
        // This runs on a tap, by which time m_autoPrint has been assigned, although the lambda is
        // created before that.
        m_state.autoPrint = !m_state.autoPrint;
        m_autoPrint->setValue(m_state.autoPrint);
    });
    m_autoPrint->setObjectName(QStringLiteral("printer-form-autoprint"));
    autoRow->addWidget(m_autoPrint);
    column->addLayout(autoRow);

    // Its line is kept while there is no error, so the buttons below stay where they are.
    m_error = new FormErrorLine(1, 13);
    m_error->setObjectName(QStringLiteral("printer-form-error"));
    column->addWidget(m_error);
    // Room the dialog has beyond the form goes below the fields, not between a label and its field.
    column->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new AppOutlinedButton(QStringLiteral("Cancel"));
    cancel->setOnPressed([this] { reject(); });
    buttons->addWidget(cancel);
    auto *save = new AppElevatedButton(QStringLiteral("Save Printer"));
    save->setObjectName(QStringLiteral("printer-form-save"));
    save->setOnPressed([this] { submit(); });
    buttons->addWidget(save);
    column->addLayout(buttons);
    // A scroll area asks for little height of its own: the form asks for its full height, and
    // scrolls only where the window is shorter.
    scroll->setMinimumHeight(qMin(content->sizeHint().height() + 40, 640));
}

// Serves both the first build and each switch: the old widgets go, and the new ones take their
// starting values from m_state. m_printerPart must already exist.
void PrinterFormDialog::buildPrinterPart()
{
    clearPrinterFormLayout(m_printerPart);
    if (!m_state.typedForm()) {
        auto *field = new AppDropdownButtonFormField;
        field->setObjectName(QStringLiteral("printer-form-detected"));
        field->setDecoration({QStringLiteral("Printer"), QString(), QString()});
        QList<AppDropdownEntry> entries;
        // The url is the entry's value and the name only its label, so two printers with the same
        // name stay distinct. A default printer called Office is listed as "Office (Default)".
        for (const SystemPrinter &detected : m_state.systemPrinters())
            entries.append({detected.url, detected.name + (detected.isDefault ? QStringLiteral(" (Default)") : QString())});
        field->dropdown()->setEntries(entries);
        if (m_state.selectedPrinterUrl())
            field->dropdown()->setValue(QVariant(*m_state.selectedPrinterUrl()));
        field->dropdown()->setOnChanged([this](const QVariant &value) { m_state.selectPrinterUrl(value.toString()); });
        m_printerPart->addWidget(field);
    } else {
        m_printerPart->addWidget(printerFormText(QStringLiteral("System printer name"), 10, true));
        QLineEdit *typed = printerFormField(QStringLiteral("Exact printer name from system settings"));
        typed->setObjectName(QStringLiteral("printer-form-system-name"));
        typed->setText(m_state.manualPrinter);
        connect(typed, &QLineEdit::textEdited, this, [this](const QString &text) { m_state.manualPrinter = text; });
        connect(typed, &QLineEdit::returnPressed, this, [this] { submit(); });
        m_printerPart->addWidget(typed);
    }
    // The button names the form it leads to, not the one on show. With nothing detected there is
    // no list to go back to, so it is left out.
    if (m_state.hasDetected()) {
        auto *toggle = new AppTextButton(m_state.typedForm() ? QStringLiteral("Choose detected printer")
                                                             : QStringLiteral("Enter manually"));
        toggle->setObjectName(QStringLiteral("printer-form-switch"));
        toggle->setOnPressed([this] { switchForm(); });
        m_printerPart->addWidget(toggle, 0, Qt::AlignLeft);
    }
}

// Being public, this can be called without the button, so it repeats the check for detected
// printers. The mode is flipped before the rebuild because buildPrinterPart() chooses its widgets
// from the state.
void PrinterFormDialog::switchForm()
{
    if (!m_state.hasDetected())
        return;
    m_state.setManualMode(!m_state.manualMode());
    buildPrinterPart();
}

// The state either gives a result or has its reason in error(). In the second case the dialog
// stays open with the entries as they are and shows that reason.
void PrinterFormDialog::submit()
{
    std::optional<PrinterDialogResult> result = m_state.submit();
    if (!result) {
        m_error->setError(m_state.error());
        return;
    }
    // This must come before accept(), since the handler in ask() reads answer() during the signal.
    m_answer = std::move(result);
    accept();
}

QCoro::Task<std::optional<PrinterDialogResult>> PrinterFormDialog::ask(QWidget *context, std::optional<AdminPrinter> printer,
                                                                       QList<SystemPrinter> systemPrinters)
{
    auto *dialog = new PrinterFormDialog(std::move(printer), std::move(systemPrinters));
    // The answer is taken as the dialog accepts: the dialog may be gone when the wait ends.
    auto answer = std::make_shared<std::optional<PrinterDialogResult>>();
    // Connected before the dialog is run, so the signal cannot be missed. The coroutine and this
    // handler share the answer, which therefore outlives the dialog; the dialog as context ends
    // the connection with it, so the captured pointer is not used later.
    QObject::connect(dialog, &AppDialog::accepted, dialog, [dialog, answer] { *answer = dialog->answer(); });
    QCoro::Task<bool> asking = kitRunDialog(dialog, context);
    const bool accepted = co_await std::move(asking);
    if (!accepted)
        co_return std::nullopt;
    std::optional<PrinterDialogResult> result = *answer;
    co_return result;
}
