/*
 * Puts a form for one private flag (label, type and note) over a model that holds the values, the
 * errors and the saving state. Edits go from the widgets into the model, and its changed signal
 * comes back through render(), which refreshes the type, the errors and the enabled state but
 * leaves the label and note text alone. Saving runs as a detached coroutine, while open() turns
 * the dialog's life into one awaitable result. The note needs a fixed order: limitNote() cuts the
 * text before the model receives it.
 */
#include "widgets/marketing/private_flag_editor.h"

#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/admin_dropdowns.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_dialog.h"
#include "widgets/onboarding_panel.h"

#include <QAbstractTextDocumentLayout>
#include <QBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QTextCursor>

#include <algorithm>
#include <cmath>

namespace {

// The note's frame sizes itself from the editor's size hint, which a plain text edit keeps at
// its default whatever height it is given.
class PrivateFlagNoteEdit : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;
    // limitNote() fixes the height, which also sets minimumHeight(), so the hint follows the
    // visible lines. The width stays the base class's.
    QSize sizeHint() const override { return QSize(QPlainTextEdit::sizeHint().width(), minimumHeight()); }
};

OnboardingFormDialogOptions privateFlagEditorOptions(bool editing)
{
    OnboardingFormDialogOptions o;
    o.title = editing ? QStringLiteral("Edit private flag") : QStringLiteral("Add private flag");
    o.subtitle = QStringLiteral("Shared across this customer’s orders with your business.");
    o.icon = LineIcon::tag;
    o.primaryLabel = QStringLiteral("Save flag");
    o.maxWidth = 520;
    o.compact = true;
    return o;
}

} // namespace

// The base is built before m_model, so the title is chosen from the flag before the flag is moved
// into the model.
PrivateFlagEditor::PrivateFlagEditor(QString orderId, QString scope, std::optional<CustomerPrivateFlag> flag, QWidget *parent)
    : KitModelFormDialog(privateFlagEditorOptions(flag.has_value()), new QWidget, parent),
      m_model(new PrivateFlagEditorModel(std::move(orderId), std::move(scope), std::move(flag), this))
{
    disposeOnClose(m_model);
    setObjectName(QStringLiteral("private-flag-editor"));
    setBarrierDismissible(false);
    auto *column = kitColumnLayout(body(), 12);

    m_label = new QLineEdit(m_model->label());
    m_label->setObjectName(QStringLiteral("private-flag-label"));
    m_label->setAccessibleName(QStringLiteral("Flag label"));
    m_label->setFrame(false);
    m_label->setMaxLength(int(PrivateFlagEditorModel::labelLimit));
    // An existing flag keeps its label: it is shown read-only, while the type and note can still
    // change.
    m_label->setReadOnly(m_model->isEditing());
    connect(m_label, &QLineEdit::textEdited, this, [this](const QString &text) { m_model->setLabel(text); });
    m_labelField = new OnboardingField(onboardingInputDecoration(QStringLiteral("Flag label"), LineIcon::label), m_label);
    column->addWidget(m_labelField);

    m_type = new AppDropdownButton;
    m_type->setObjectName(QStringLiteral("private-flag-type"));
    m_type->setAccessibleName(QStringLiteral("Flag type"));
    QList<AppDropdownEntry> entries;
    const OrderedMap<QString, QString> &types = customerFlagTypeLabels();
    for (const QString &code : types.keys())
        entries.append({code, types.value(code)});
    m_type->setEntries(entries);
    m_type->setValue(QVariant(m_model->type()));
    m_type->setOnChanged([this](const QVariant &value) { m_model->setType(value.toString()); });
    column->addWidget(new OnboardingField(onboardingInputDecoration(QStringLiteral("Flag type"), LineIcon::tag), m_type));

    m_note = new PrivateFlagNoteEdit;
    m_note->setObjectName(QStringLiteral("private-flag-note"));
    m_note->setAccessibleName(QStringLiteral("Private note (optional)"));
    m_note->setFrameShape(QFrame::NoFrame);
    m_note->setTabChangesFocus(true);
    // Filled before textChanged is connected, so loading the stored note does not count as an
    // edit. The limitNote() call below then gives the editor its first height.
    m_note->setPlainText(m_model->note());
    m_note->viewport()->setAutoFillBackground(false);
    connect(m_note, &QPlainTextEdit::textChanged, this, [this] {
        if (m_applying)
            return;
        limitNote();
        m_model->setNote(m_note->toPlainText());
    });
    m_noteField = new OnboardingField(onboardingInputDecoration(QStringLiteral("Private note (optional)"), std::nullopt), m_note);
    column->addWidget(m_noteField);
    limitNote();

    // The weak pointer turns a press that arrives after the dialog is destroyed into no action.
    QPointer<PrivateFlagEditor> self(this);
    setOnPrimary(AppButtonCallback([self] {
        if (self)
            runDetached(self->save(), "private flag editor: save");
    }));
    connect(m_model, &PrivateFlagEditorModel::changed, this, &PrivateFlagEditor::render);
    render();
}

QCoro::Task<bool> PrivateFlagEditor::open(QWidget *context, QString orderId, QString scope, std::optional<CustomerPrivateFlag> flag)
{
    // Only a save closes it as accepted; not saved when it could not open.
    return kitRunDialog(new PrivateFlagEditor(std::move(orderId), std::move(scope), std::move(flag)), context);
}

QCoro::Task<void> PrivateFlagEditor::save()
{
    QCoro::Task<void> closing = kitAcceptWhenSaved(this, m_model->save());
    co_await std::move(closing);
}

// The note keeps at most its limit of characters, however they arrive (typing or pasting),
// and grows from two to four lines before it scrolls.
void PrivateFlagEditor::limitNote()
{
    const QString text = m_note->toPlainText();
    if (text.size() > PrivateFlagEditorModel::noteLimit) {
        // setPlainText() would emit textChanged and re-enter this method. With the signal blocked,
        // the handler that called it passes the cut text to the model once.
        const QSignalBlocker block(m_note);
        // Read before setPlainText(), which puts the cursor back at the start. With a limit of
        // 100, a cursor at 130 after a paste would go to 100, and one at 40 would stay at 40.
        const int position = std::min(m_note->textCursor().position(), int(PrivateFlagEditorModel::noteLimit));
        m_note->setPlainText(text.left(PrivateFlagEditorModel::noteLimit));
        QTextCursor cursor = m_note->textCursor();
        cursor.setPosition(position);
        m_note->setTextCursor(cursor);
    }
    // A plain text edit's layout reports its height in lines, not pixels: 1 becomes 2, 3 stays 3
    // and 9 becomes 4.
    const int lines = std::clamp(int(std::ceil(m_note->document()->documentLayout()->documentSize().height())), 2, 4);
    // With 3 lines, a line spacing of 18 and a document margin of 4 this is 3 * 18 + 2 * 4 + 2 =
    // 64 pixels.
    const int height = lines * m_note->fontMetrics().lineSpacing() + 2 * int(m_note->document()->documentMargin()) + 2;
    // An unchanged height is skipped, so ordinary typing does not ask for a new layout on each
    // key.
    if (m_note->minimumHeight() != height || m_note->maximumHeight() != height) {
        m_note->setFixedHeight(height);
        m_note->updateGeometry();
    }
}

// Runs once from the constructor and then on each change of the model. The fields are disabled
// during a save so that its values cannot be edited under it, and a missing field error is passed
// on as an empty string.
void PrivateFlagEditor::render()
{
    const bool saving = m_model->isSaving();
    setSaving(saving);
    setPrimaryLabel(saving ? QStringLiteral("Saving…") : QStringLiteral("Save flag"));
    setErrorText(m_model->error());
    m_label->setEnabled(!saving);
    m_type->setEnabled(!saving);
    m_note->setEnabled(!saving);
    m_type->setValue(QVariant(m_model->type()));
    const PrivateFlagEditorModel::FieldErrors &errors = m_model->fieldErrors();
    m_labelField->setErrorText(errors.label.value_or(QString()));
    m_noteField->setErrorText(errors.note.value_or(QString()));
}
