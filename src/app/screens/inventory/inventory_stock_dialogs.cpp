/*
 * Runs the dialogs for stock movements, counts, transfers and low-stock thresholds, from opening
 * them to handing the result to the model. For the first three a form object holds the entered
 * values: widgets write edits into it by line position, its changed signal schedules one render(),
 * and render() compares card keys to decide which line cards stay and which are replaced. The flow
 * coroutines at the end own the forms while a dialog is open, then check that window and model
 * still exist before saving. Movement and count can hand over to each other when the user picks a
 * type that belongs to the other dialog.
 */
#include "screens/inventory/inventory_stock_dialogs.h"

#include "screen_models/inventory/inventory_screen_model.h"
#include "screen_models/inventory/inventory_stock_forms.h"
#include "screen_models/inventory/inventory_text.h"
#include "screens/inventory/inventory_movement_parts.h"
#include "screens/inventory/inventory_sync_parts.h"
#include "theme/app_theme.h"
#include "utils/inventory_form_validation.h"
#include "utils/inventory_unit_conversion.h"
#include "widgets/app_feedback.h"
#include "widgets/app_loading_buttons.h"
#include "screens/inventory/inventory_transfer_line_layout.h"
#include "screens/inventory/inventory_view_kit.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_box.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

// Hides at once and deletes from the event loop, so a widget can be dropped while one of its own
// handlers is still running. Null is accepted, which the first render of the type picker relies
// on.
void stockDialogsDrop(QWidget *widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->deleteLater();
}

// A plain white card with a thin grey border around a line's parts.
class StockDialogLineCard : public QWidget
{
public:
    explicit StockDialogLineCard(const QString &name)
    {
        setObjectName(name);
        // A plain QWidget subclass does not paint a style sheet background or border without this
        // attribute.
        setAttribute(Qt::WA_StyledBackground);
        // The selector names this one object, so the border does not spread to the child widgets.
        // The name must therefore be usable as a style sheet id, as "count-line-0" is.
        setStyleSheet(QStringLiteral("#%1 { background: white; border: 1px solid %2; border-radius: 16px; }")
                          .arg(name, AppColors::css(AppColors::borderLight)));
    }
};

// Puts `card` at `position` of the line list in place of the card there, which goes; `keys`
// (when given) remembers what each card was drawn for.
template<class Card>
void stockDialogsPlace(QVBoxLayout *lines, QList<Card *> &cards, int position, Card *card, QStringList *keys = nullptr,
                       const QString &key = QString())
{
    // Callers go through the positions in ascending order, so `position` is at most the number of
    // cards: a smaller one replaces, an equal one appends. When `keys` is given it must stay as
    // long as `cards`, since both are read with the same index.
    if (position < cards.size()) {
        // replaceWidget() returns the layout item of the old card, which now belongs to the
        // caller. Deleting it frees the item only; the old card itself is dropped on the next
        // line.
        delete lines->replaceWidget(cards.at(position), card);
        stockDialogsDrop(cards.at(position));
        cards[position] = card;
        if (keys)
            (*keys)[position] = key;
    } else {
        lines->addWidget(card);
        cards.append(card);
        if (keys)
            keys->append(key);
    }
    card->show();
}

// Drops the cards past the first `count`.
template<class Card>
void stockDialogsTrim(QVBoxLayout *lines, QList<Card *> &cards, qsizetype count, QStringList *keys = nullptr)
{
    // Surplus cards go from the end, because render() has already redrawn the positions before
    // them. Removing B from A, B, C redraws position 1 for C and then trims position 2.
    while (cards.size() > count) {
        Card *gone = cards.takeLast();
        if (keys)
            keys->removeLast();
        lines->removeWidget(gone);
        stockDialogsDrop(gone);
    }
}

QWidget *stockDialogsHeader(const QString &title, bool removable, std::function<void()> onRemove)
{
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto *label = kitText(title, 14, 900, AppColors::of(AppColors::textDark));
    label->setObjectName(QStringLiteral("inventory-line-title"));
    row->addWidget(label, 1);
    // When the line cannot be removed there is no button at all, and the callback is discarded.
    if (removable)
        row->addWidget(inventory_parts::removeButton(std::move(onRemove)));
    return header;
}

QLineEdit *stockDialogsNumberField(const QString &name, const QString &text, std::function<void(const QString &)> onEdit)
{
    auto *field = new QLineEdit(text);
    field->setObjectName(name);
    // The hint affects on-screen keyboards; a hardware keyboard can still enter other characters,
    // so the text is not certain to be a number.
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    InventoryFormDialog::styleField(field);
    // textEdited fires for the user's typing but not for setText(), so text set by code does not
    // come back as an edit.
    QObject::connect(field, &QLineEdit::textEdited, field, [onEdit](const QString &typed) {
        if (onEdit)
            onEdit(typed);
    });
    return field;
}

QLineEdit *stockDialogsReasonLine(const QString &text, std::function<void(const QString &)> onEdit)
{
    auto *field = new QLineEdit(text);
    field->setObjectName(QStringLiteral("inventory-stock-reason"));
    InventoryFormDialog::styleField(field);
    QObject::connect(field, &QLineEdit::textEdited, field, [onEdit](const QString &typed) {
        if (onEdit)
            onEdit(typed);
    });
    return field;
}

QPushButton *stockDialogsAddButton(const QString &text, std::function<void()> onAdd)
{
    auto *button = new AppOutlinedButton(text);
    button->setObjectName(QStringLiteral("inventory-stock-add-line"));
    button->setIcon(LineIcons::icon(LineIcon::add, QColor::fromRgba(AppColors::textDark), 18));
    button->setOnPressed(std::move(onAdd));
    return button;
}

QWidget *stockDialogsAligned(QWidget *button)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button);
    // The stretch takes the spare width, so the button keeps its natural size at the left instead
    // of filling the row.
    layout->addStretch(1);
    return row;
}

// Rebuilds happen after the event that asked for them, so no widget is deleted inside its own
// signal.
template<class Form>
void stockDialogsFollow(QWidget *dialog, Form *form, std::function<void()> render)
{
    // The flag is shared by the signal handler and the timer callback, which both outlive this
    // call. It folds several changes in one pass of the event loop into a single render.
    auto pending = std::make_shared<bool>(false);
    QObject::connect(form, &Form::changed, dialog, [dialog, pending, render] {
        if (*pending)
            return;
        *pending = true;
        // The dialog is the context of both the connection and the timer, so closing and deleting
        // it cancels a waiting render instead of running it on a destroyed dialog.
        QTimer::singleShot(0, dialog, [pending, render] {
            *pending = false;
            // The flag is cleared before rendering, so a change signalled during render()
            // schedules another pass and is not lost.
            render();
        });
    });
}

// "Ingredient" over a line's ingredient picker.
QWidget *stockDialogsPickerField(const QString &name, const QList<InventoryStockBalance> &choices, const QString &chosenId,
                                 std::function<void(const QString &)> onChoose)
{
    auto *pickerField = new QWidget;
    auto *pickerColumn = kitColumnLayout(pickerField, 6);
    pickerColumn->addWidget(kitText(QStringLiteral("Ingredient"), 13, 800, AppColors::of(AppColors::textSecondary)));
    pickerColumn->addWidget(inventory_parts::ingredientPicker(
        name, choices, chosenId, [](const InventoryStockBalance &b) { return b.ingredientName; }, std::move(onChoose)));
    return pickerField;
}

// Offers the choices again when they changed (another line took or gave back an ingredient).
void stockDialogsRefreshPicker(InventoryIngredientPicker *picker, const QList<InventoryStockBalance> &choices,
                               const QString &chosenId)
{
    // The picker comes from a findChild() lookup, which gives null when there is none.
    if (picker)
        picker->setChoices(
            inventory_parts::ingredientEntries(choices, [](const InventoryStockBalance &b) { return b.ingredientName; }),
            chosenId);
}

// Names what a line card was drawn for, in count and transfer dialogs alike: position 0 with
// ingredient "abc" gives "0|abc|r" when removable and "0|abc|" when not. The typed quantity is
// left out, so typing does not replace the field that has the focus.
QString stockDialogsCountKey(int position, const QString &ingredientId, bool removable)
{
    return QString::number(position) + u'|' + ingredientId + (removable ? u"|r" : u"|");
}

// The type picker; a type that belongs to the other stock dialog closes this one, after the
// pick has finished.
template<class Form>
MovementTypeDropdown *stockDialogsTypePicker(AppDialog *dialog, Form *form, const QString &type)
{
    // Form and dialog are held weakly, because the picker's callback must not keep either alive or
    // reach one that is gone.
    QPointer<AppDialog> self(dialog);
    QPointer<Form> guard(form);
    return new MovementTypeDropdown(type, [self, guard](const QString &code) {
        if (!self || !guard)
            return;
        // chooseType() returning true means that the other dialog takes over. The form remembers
        // this, and the flow reads it after the rejection has ended this dialog.
        if (guard->chooseType(code))
            QTimer::singleShot(0, self.data(), [self] {
                if (self)
                    self->reject();
            });
    });
}

// The title row (with its remove button) and the ingredient picker of line `position`.
template<class Form>
std::pair<QWidget *, QWidget *> stockDialogsLineHead(Form *form, int position, const QString &title,
                                                     const QString &pickerPrefix, const QString &chosenId,
                                                     const QList<InventoryStockBalance> &choices, bool removable)
{
    // The callbacks keep the position they were built with. They stay correct because the position
    // is part of the card's key, so a line that moves up gets a new card with new callbacks.
    QPointer<Form> guard(form);
    // Positions count from 0 and titles from 1, so position 0 with the title "Count " reads "Count
    // 1".
    QWidget *header = stockDialogsHeader(title + QString::number(position + 1), removable, [guard, position] {
        if (guard)
            guard->removeLine(position);
    });
    QWidget *picker = stockDialogsPickerField(pickerPrefix + QString::number(position) + u'-' + chosenId, choices,
                                              chosenId, [guard, position](const QString &id) {
                                                  if (guard)
                                                      guard->chooseIngredient(position, id);
                                              });
    return {header, picker};
}

// A line's quantity in the ingredient's base unit, with what the stock holds under it.
InventoryFormField *stockDialogsQuantityField(const QString &label, const QString &name, const QString &text,
                                              std::function<void(const QString &)> onEdit, const QString &note,
                                              InventoryNumberRule rule)
{
    auto *field = new InventoryFormField(label, stockDialogsNumberField(name, text, std::move(onEdit)), note);
    // The rule only describes the problem with the typed text; the edit callback still passes each
    // text to the form, valid or not.
    field->setProblemRule([rule](const QString &typed) { return inventoryQuantityProblem(typed, rule); });
    return field;
}

// The parameters are taken by value, because a coroutine's reference parameters could dangle once
// it is suspended. A context that is gone counts as a refusal.
QCoro::Task<bool> stockDialogsConfirm(QPointer<QWidget> context, QString title, QString message)
{
    if (!context)
        co_return false;
    QCoro::Task<bool> asking = inventoryConfirm(context, title, message);
    const bool answer = co_await std::move(asking);
    co_return answer;
}

} // namespace

// ---- movement -------------------------------------------------------------------------------

InventoryMovementDialog::InventoryMovementDialog(InventoryMovementForm *form, QWidget *parent)
    : InventoryFormDialog(QStringLiteral("Record stock movement"),
                          QStringLiteral("Receive, waste, return, count, or correct on-hand stock."), 720, parent),
      m_form(form)
{
    setObjectName(QStringLiteral("inventory-movement-dialog"));
    auto *typeHolder = new QWidget;
    // Only an empty slot is made here. render() fills it and swaps the picker when the type
    // changes, so the row keeps its place at the top.
    m_typeSlot = new QVBoxLayout(typeHolder);
    m_typeSlot->setContentsMargins(0, 0, 0, 0);
    addRow(typeHolder);
    auto *lines = new QWidget;
    m_lines = kitColumnLayout(lines, 12);
    addRow(lines);
    QPointer<InventoryMovementForm> guard(form);
    m_add = stockDialogsAddButton(QStringLiteral("Add another ingredient"), [guard] {
        if (guard)
            guard->addLine();
    });
    addRow(stockDialogsAligned(m_add));
    m_reason = new QPlainTextEdit;
    m_reason->setObjectName(QStringLiteral("inventory-stock-reason"));
    // Tab moves on to the next control instead of being typed into the reason.
    m_reason->setTabChangesFocus(true);
    m_reason->setFixedHeight(64);
    // The numbered places are filled by number and not by their order in the text: 1 is the focus
    // border, 2 the background, 3 the text colour.
    m_reason->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %2; border: 1px solid transparent;"
                                           " border-radius: 12px; padding: 6px 8px; color: %3; }"
                                           " QPlainTextEdit:focus { border: 1.5px solid %1; }")
                                .arg(inventory_view::primary().name(), AppColors::css(AppColors::placeholderFill),
                                     AppColors::css(AppColors::textDark)));
    connect(m_reason, &QPlainTextEdit::textChanged, this, [this] {
        if (m_form)
            m_form->setReason(m_reason->toPlainText());
    });
    auto *reasonRow = new QWidget;
    auto *reasonLayout = kitRowLayout(reasonRow, 8);
    auto *note = new LineIconView(LineIcon::edit, QColor::fromRgba(AppColors::textMuted), 18);
    reasonLayout->addWidget(note, 0, Qt::AlignTop);
    reasonLayout->addWidget(m_reason, 1);
    auto *reasonField = new QWidget;
    auto *reasonColumn = kitColumnLayout(reasonField, 6);
    m_reasonLabel = kitText(QString(), 13, 800, AppColors::of(AppColors::textSecondary));
    m_reasonLabel->setObjectName(QStringLiteral("inventory-stock-reason-label"));
    reasonColumn->addWidget(m_reasonLabel);
    reasonColumn->addWidget(reasonRow);
    auto *caption = kitWrappedText(QStringLiteral("Required for inventory audit history."), 12, 600, AppColors::of(AppColors::textMuted));
    caption->setMaximumHeight(caption->fontMetrics().lineSpacing() * 2 + 2);
    reasonColumn->addWidget(caption);
    addRow(reasonField);
    stockDialogsFollow(this, form, [this] { render(); });
    // Has to come last, as render() uses the type slot, the line list, the add button and the
    // reason widgets made above.
    render();
}

QList<MovementIngredientCard *> InventoryMovementDialog::cards() const
{
    return m_cards;
}

// Brings the widgets in line with the form and can be run any number of times. Cards whose key
// still matches stay as they are, which preserves the cursor and focus in their fields.
void InventoryMovementDialog::render()
{
    if (!m_form)
        return;
    const InventoryMovementTypeInfo &type = m_form->typeInfo();
    // The picker's object name carries the type it was built for, so comparing names tells whether
    // it has to be replaced.
    if (!m_typePicker || m_typePicker->objectName() != MovementTypeDropdown::identity(type.type)) {
        stockDialogsDrop(m_typePicker);
        m_typePicker = stockDialogsTypePicker(this, m_form.data(), type.type);
        m_typeSlot->addWidget(m_typePicker);
        m_typePicker->show();
    }

    const QList<InventoryMovementDraft> &lines = m_form->lines();
    const bool removable = m_form->canRemoveLines();
    QPointer<InventoryMovementForm> guard(m_form);
    for (int i = 0; i < lines.size(); ++i) {
        const InventoryMovementDraft &line = lines.at(i);
        // Unlike in the other two dialogs the type is part of the key, so changing the type
        // redraws each line card. The card stores the key itself, which is why no separate key
        // list is passed on below.
        const QString key = MovementIngredientCard::keyOf(i, line.balance.ingredientId, type.type, removable);
        if (i < m_cards.size() && m_cards.at(i)->key() == key) {
            // A card that stays still needs its choices renewed, since another line may have taken
            // or released an ingredient.
            m_cards.at(i)->setChoices(m_form->choicesFor(i));
            continue;
        }
        MovementIngredientCard::Inputs inputs;
        inputs.position = i;
        inputs.draft = line;
        inputs.choices = m_form->choicesFor(i);
        inputs.type = type;
        inputs.balanceText = inventory::quantity(line.balance.onHandQuantity);
        inputs.removable = removable;
        inputs.onRemove = [guard, i] {
            if (guard)
                guard->removeLine(i);
        };
        inputs.onIngredient = [guard, i](const QString &id) {
            if (guard)
                guard->chooseIngredient(i, id);
        };
        inputs.onQuantity = [guard, i](const QString &text) {
            if (guard)
                guard->setQuantityText(i, text);
        };
        inputs.onCost = [guard, i](const QString &text) {
            if (guard)
                guard->setCostText(i, text);
        };
        stockDialogsPlace(m_lines, m_cards, i, new MovementIngredientCard(std::move(inputs)));
    }
    // Follows the loop, which has already given the remaining lines their cards, so only leftovers
    // at the end are removed here.
    stockDialogsTrim(m_lines, m_cards, lines.size());
    m_add->setVisible(m_form->canAddLine());
    // Comes after the cards and the add button have settled, because both affect the height the
    // dialog needs.
    refitHeight();
    m_reasonLabel->setText(QStringLiteral("Reason for ") + type.label.toLower());
    if (m_reason->placeholderText() != type.reasonHint) {
        m_reason->setPlaceholderText(type.reasonHint);
        // The text box draws its grey example only when it next paints, which a type change
        // alone does not bring about.
        m_reason->viewport()->update();
    }
    setSaveEnabled(m_form->canSave());
}

// ---- line cards -----------------------------------------------------------------------------

template<class Form>
void InventoryLineCardsDialog::addLinesAndReason(Form *form, const QString &reason)
{
    // Shared by the count and transfer dialogs, which call it after adding their own first row, so
    // the lines, the add button and the reason follow below that row. It creates m_lines and
    // m_add, so it has to run before the first render().
    auto *lines = new QWidget;
    m_lines = kitColumnLayout(lines, 12);
    addRow(lines);
    QPointer<Form> guard(form);
    m_add = stockDialogsAddButton(QStringLiteral("Add ingredient"), [guard] {
        if (guard)
            guard->addLine();
    });
    addRow(stockDialogsAligned(m_add));
    addRow(new InventoryFormField(QStringLiteral("Reason"), stockDialogsReasonLine(reason, [guard](const QString &text) {
                                      if (guard)
                                          guard->setReason(text);
                                  })));
}

// ---- count ----------------------------------------------------------------------------------

InventoryCountDialog::InventoryCountDialog(InventoryCountForm *form, QWidget *parent)
    : InventoryLineCardsDialog(QStringLiteral("Reconcile stock count"),
                               QStringLiteral("Enter the physical quantity currently available."), 720, parent),
      m_form(form)
{
    setObjectName(QStringLiteral("inventory-count-dialog"));
    // The type is fixed to STOCK_COUNT here, and the picker is not rebuilt: choosing a type of the
    // movement dialog closes this one.
    m_typePicker = stockDialogsTypePicker(this, form, QStringLiteral("STOCK_COUNT"));
    addRow(m_typePicker);
    addLinesAndReason(form, form->reason());
    stockDialogsFollow(this, form, [this] { render(); });
    render();
    // Save is switched on once and render() leaves it alone, whereas the movement and transfer
    // dialogs follow canSave() on each render.
    setSaveEnabled(true);
}

void InventoryCountDialog::render()
{
    if (!m_form)
        return;
    const QList<InventoryCountDraft> &lines = m_form->lines();
    const bool removable = m_form->canRemoveLines();
    QPointer<InventoryCountForm> guard(m_form);
    for (int i = 0; i < lines.size(); ++i) {
        const InventoryCountDraft &line = lines.at(i);
        // A typed count keeps its card; a picked ingredient (which resets the count) does not.
        const QString key = stockDialogsCountKey(i, line.balance.ingredientId, removable);
        // m_cards and m_cardKeys are parallel lists, so the bounds check on the first covers the
        // second as well.
        if (i < m_cards.size() && m_cardKeys.at(i) == key) {
            stockDialogsRefreshPicker(m_cards.at(i)->findChild<InventoryIngredientPicker *>(), m_form->choicesFor(i),
                                      line.balance.ingredientId);
            continue;
        }
        auto *card = new StockDialogLineCard(QStringLiteral("count-line-") + QString::number(i));
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(14, 14, 14, 14);
        column->setSpacing(10);
        const auto [header, pickerField] = stockDialogsLineHead(m_form.data(), i, QStringLiteral("Count "), QStringLiteral("count-"),
                                                                line.balance.ingredientId, m_form->choicesFor(i), removable);
        column->addWidget(header);
        column->addWidget(pickerField);
        const QString unit = line.balance.baseUnit;
        // Zero is a valid count, as a shelf can turn out to be empty, so this field uses
        // zeroOrMore where the transfer quantity requires a value above zero.
        column->addWidget(stockDialogsQuantityField(
            QStringLiteral("Counted quantity (") + unit + u')', QStringLiteral("inventory-line-counted"), line.countedText,
            [guard, i](const QString &text) {
                if (guard)
                    guard->setCountedText(i, text);
            },
            QStringLiteral("System quantity: ") + inventory::quantity(line.balance.onHandQuantity) + u' ' + unit,
            InventoryNumberRule::zeroOrMore));
        // The cast makes the card's type match the QWidget list m_cards; without it the template
        // could not settle on one card type.
        stockDialogsPlace(m_lines, m_cards, i, static_cast<QWidget *>(card), &m_cardKeys, key);
    }
    // The key list is trimmed together with the cards; otherwise an old key could match a line
    // added later at that position.
    stockDialogsTrim(m_lines, m_cards, lines.size(), &m_cardKeys);
    m_add->setVisible(m_form->canAddLine());
    refitHeight();
}

// ---- transfer -------------------------------------------------------------------------------

InventoryTransferDialog::InventoryTransferDialog(InventoryTransferForm *form, QWidget *parent)
    : InventoryLineCardsDialog(QStringLiteral("Transfer stock"), QStringLiteral("Move inventory between authorized branches."),
                               720, parent),
      m_form(form)
{
    // The destination picker gets no entries here. The first render() at the end fills it from the
    // form.
    setObjectName(QStringLiteral("inventory-transfer-dialog"));
    QPointer<InventoryTransferForm> guard(form);
    auto *destination = new AppDropdownButtonFormField;
    AppDropdownButtonFormField::Decoration decoration;
    decoration.labelText = QStringLiteral("To branch");
    destination->setDecoration(decoration);
    m_destination = destination->dropdown();
    m_destination->setObjectName(QStringLiteral("inventory-transfer-destination"));
    m_destination->setOnChanged([guard](const QVariant &value) {
        // An invalid value, meaning no choice, is not passed on, so the form keeps its
        // destination.
        if (guard && value.isValid())
            guard->chooseDestination(value.toString());
    });
    addRow(destination);
    addLinesAndReason(form, QString());
    stockDialogsFollow(this, form, [this] { render(); });
    render();
}

void InventoryTransferDialog::render()
{
    // Only a form that found a possible transfer is drawn; in the other states the dialog is left
    // without lines, which is why transfer() checks the state before it creates one.
    if (!m_form || m_form->opening() != InventoryTransferForm::Opening::ready)
        return;
    const QList<Branch> destinations = m_form->destinationChoices();
    QStringList ids;
    for (const Branch &branch : destinations)
        ids.append(branch.id());
    // The entries are set again only when the list of ids differs, and the order counts: "a", "b"
    // and "b", "a" are different lists.
    if (ids != m_destinationIds) {
        m_destinationIds = ids;
        QList<AppDropdownEntry> entries;
        for (const Branch &branch : destinations)
            entries.append(AppDropdownEntry{branch.id(), branch.name()});
        m_destination->setEntries(entries);
    }
    // Set on each render, because the form decides which destination holds and the picker merely
    // shows it.
    m_destination->setValue(QVariant(m_form->destination().id()));

    const QList<InventoryMovementDraft> &lines = m_form->lines();
    const bool removable = m_form->canRemoveLines();
    QPointer<InventoryTransferForm> guard(m_form);
    for (int i = 0; i < lines.size(); ++i) {
        const InventoryMovementDraft &line = lines.at(i);
        const QString key = stockDialogsCountKey(i, line.balance.ingredientId, removable);
        const QList<InventoryStockBalance> choices = m_form->choicesFor(i);
        if (i < m_cards.size() && m_cardKeys.at(i) == key) {
            stockDialogsRefreshPicker(m_cards.at(i)->findChild<InventoryIngredientPicker *>(), choices,
                                      line.balance.ingredientId);
            continue;
        }
        const auto [header, pickerField] = stockDialogsLineHead(m_form.data(), i, QStringLiteral("Ingredient "),
                                                                QStringLiteral("transfer-"), line.balance.ingredientId,
                                                                choices, removable);
        const QString unit = line.balance.baseUnit;
        auto *quantity = stockDialogsQuantityField(
            QStringLiteral("Quantity (") + unit + u')', QStringLiteral("inventory-line-quantity"), line.quantityText,
            [guard, i](const QString &text) {
                if (guard)
                    guard->setQuantityText(i, text);
            },
            QStringLiteral("Available: ") + inventory::quantity(line.balance.onHandQuantity) + u' ' + unit,
            InventoryNumberRule::aboveZero);
        // The card is named after its position, which keeps the style sheet selectors of
        // neighbouring cards apart: "transfer-line-0", "transfer-line-1".
        auto *card = new StockDialogLineCard(QStringLiteral("transfer-line-") + QString::number(i));
        auto *frame = new QVBoxLayout(card);
        frame->setContentsMargins(14, 14, 14, 14);
        frame->addWidget(new InventoryTransferLineLayout(header, pickerField, quantity));
        stockDialogsPlace(m_lines, m_cards, i, static_cast<QWidget *>(card), &m_cardKeys, key);
    }
    stockDialogsTrim(m_lines, m_cards, lines.size(), &m_cardKeys);
    m_add->setVisible(m_form->canAddLine());
    refitHeight();
    // Read again after each change of the form, so the button follows the lines, the quantities
    // and the destination as the form judges them.
    setSaveEnabled(m_form->canSave());
}

// ---- flows ----------------------------------------------------------------------------------

namespace inventory_stock {

namespace {

// Gives the form a way to read the model's stock at the time of each call instead of a copy made
// at opening. Once the model is gone the list is empty.
InventoryStockSource stockDialogsStockOf(QPointer<InventoryScreenModel> model)
{
    return [model] { return model ? model->stock() : QList<InventoryStockBalance>(); };
}

} // namespace

// Shows the movement and count dialogs in turn until the user saves or leaves. Each round builds a
// new form from the same starting balance, so entered quantities do not carry over; only the
// chosen type does, and only on the way back from a count.
QCoro::Task<void> movementFlow(QWidget *context, InventoryScreenModel *model,
                               std::optional<InventoryStockBalance> balance, QString initialType)
{
    // Weak pointers are taken before the first suspension, because window and model can both
    // disappear while a dialog is open.
    QPointer<QWidget> where(context);
    QPointer<InventoryScreenModel> guard(model);
    if (!model)
        co_return;
    // Without a given balance the first stock row is used, and with no stock at all there is
    // nothing to record, so the flow ends without a dialog.
    if (!balance) {
        if (model->stock().isEmpty())
            co_return;
        balance = model->stock().first();
    }
    bool counting = false;
    QString type = initialType;
    while (where && guard) {
        if (!counting) {
            // Owned by this coroutine's frame, so the form stays alive while the dialog runs and
            // can still be read after the dialog has ended.
            auto form = std::make_unique<InventoryMovementForm>(stockDialogsStockOf(guard), *balance, type);
            auto *dialog = new InventoryMovementDialog(form.get());
            QCoro::Task<bool> asking = InventoryFormDialog::run(dialog, where);
            const bool saved = co_await std::move(asking);
            if (!where || !guard)
                co_return;
            // Must be checked before `saved`: a handover closes the dialog by rejecting it, so it
            // arrives with `saved` false and would otherwise look like a cancel.
            if (form->handOver()) {
                counting = true;
                continue;
            }
            if (!saved)
                co_return;
            QCoro::Task<void> saving = guard->saveMovement(form->type(), form->requestLines(), form->reason());
            co_await std::move(saving);
            co_return;
        }
        auto form = std::make_unique<InventoryCountForm>(stockDialogsStockOf(guard), *balance);
        auto *dialog = new InventoryCountDialog(form.get());
        QCoro::Task<bool> asking = InventoryFormDialog::run(dialog, where);
        const bool saved = co_await std::move(asking);
        if (!where || !guard)
            co_return;
        // The same handover in the other direction. A non-empty type sends the loop back to the
        // movement dialog, which then opens with that type.
        if (!form->handOverType().isEmpty()) {
            counting = false;
            type = form->handOverType();
            continue;
        }
        if (!saved)
            co_return;
        // Lets the model ask the user questions during the save without knowing the window. If the
        // window has closed by then, the answer is no.
        InventoryScreenModel::Confirm confirm = [where](QString title, QString message) {
            return stockDialogsConfirm(where, title, message);
        };
        QCoro::Task<void> saving = guard->saveStockCount(form->requestLines(), form->reason(), confirm);
        co_await std::move(saving);
        co_return;
    }
}

QCoro::Task<void> transfer(QWidget *context, InventoryScreenModel *model, QList<Branch> branches)
{
    QPointer<QWidget> where(context);
    QPointer<InventoryScreenModel> guard(model);
    if (!model)
        co_return;
    InventoryTransferForm::Sources sources;
    // A model without a branch gives an empty id here.
    sources.branchId = model->branchId().value_or(QString());
    sources.stock = stockDialogsStockOf(guard);
    // Ingredients and settings are read through the weak pointer at each call, so the form sees
    // later changes and gets empty results once the model is gone.
    sources.ingredients = [guard] { return guard ? guard->ingredients() : QList<InventoryIngredient>(); };
    sources.settings = [guard] { return guard ? guard->settings() : std::optional<InventoryBranchSettings>(); };
    auto form = std::make_unique<InventoryTransferForm>(std::move(sources), branches);
    // Both dead ends are settled before a dialog exists. Without a destination the flow ends
    // silently; with destinations but no matching ingredient the user is told why nothing opens.
    if (form->opening() == InventoryTransferForm::Opening::noDestination)
        co_return;
    if (form->opening() == InventoryTransferForm::Opening::noCompatiblePair) {
        if (where)
            AppFeedback::showSnackBar(where, QStringLiteral("No ingredient is compatible with another accessible branch."));
        co_return;
    }
    auto *dialog = new InventoryTransferDialog(form.get());
    QCoro::Task<bool> asking = InventoryFormDialog::run(dialog, where);
    const bool saved = co_await std::move(asking);
    // Any of the three ends the flow with nothing written: the dialog was left, the window closed
    // or the model went away while it was open.
    if (!saved || !where || !guard)
        co_return;
    QCoro::Task<void> saving
        = guard->saveTransfer(form->destination().id(), form->requestLines(), form->reason());
    co_await std::move(saving);
}

// The balance is taken by value, so the row being edited stays the same even if the model reloads
// its stock while the dialog is open.
QCoro::Task<void> threshold(QWidget *context, InventoryScreenModel *model, InventoryStockBalance balance)
{
    QPointer<QWidget> where(context);
    QPointer<InventoryScreenModel> guard(model);
    if (!model)
        co_return;
    auto *dialog = new InventoryFormDialog(QStringLiteral("Low-stock threshold"), balance.ingredientName, 560);
    dialog->setObjectName(QStringLiteral("inventory-threshold-dialog"));
    // Shared by the field's callback and this coroutine. It starts as the current threshold, so
    // saving without typing sends the same value again.
    auto text = std::make_shared<QString>(inventory::quantity(balance.lowStockThreshold));
    dialog->addRow(new InventoryFormField(QStringLiteral("Threshold (") + balance.baseUnit + u')',
                                          stockDialogsNumberField(QStringLiteral("inventory-threshold"), *text,
                                                                  [text](const QString &typed) { *text = typed; })));
    QCoro::Task<bool> asking = InventoryFormDialog::run(dialog, where);
    const bool saved = co_await std::move(asking);
    if (!saved || !where || !guard)
        co_return;
    // The text goes to the model as typed, with no conversion to a number here.
    QCoro::Task<void> saving = guard->saveThreshold(balance, *text);
    co_await std::move(saving);
}

} // namespace inventory_stock
