/*
 * Shows an ingredient's inputs and keeps them in step with an InventoryIngredientForm, which holds
 * the values. Typing and choices go to the form's setters, and the form's changed signal runs
 * render(), which writes the dependent labels, captions, units and factor back and sets whether
 * "Save" is enabled. present() drives the whole course: it creates form and dialog, waits for the
 * answer, takes the request body at the moment of acceptance and hands it to the screen model.
 */
#include "screens/inventory/inventory_ingredient_dialog.h"

#include "screen_models/inventory/inventory_ingredient_form.h"
#include "screen_models/inventory/inventory_screen_model.h"
#include "services/restaurant_brand_service.h"
#include "theme/app_theme.h"
#include "utils/inventory_form_validation.h"
#include "utils/inventory_unit_conversion.h"
#include "widgets/admin_dropdowns.h"
#include "screens/inventory/inventory_view_kit.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_box.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace {

// The raw code stays the entry's value, which the dropdown callbacks pass to the form; the
// readable text is for display.
QList<AppDropdownEntry> ingredientUnitEntries(const QStringList &codes)
{
    QList<AppDropdownEntry> entries;
    for (const QString &code : codes)
        entries.append(AppDropdownEntry{code, inventoryHumanCode(code)});
    return entries;
}

} // namespace

// The form must not be null, as it is read before the body runs. The dialog becomes its parent, so
// the form is deleted together with the dialog and outside holders need a guarded pointer.
InventoryIngredientDialog::InventoryIngredientDialog(InventoryIngredientForm *form, QWidget *parent)
    : InventoryFormDialog(form->isEdit() ? QStringLiteral("Edit ingredient") : QStringLiteral("New ingredient"),
                          QStringLiteral("Use quantities up to six decimal places."), 560, parent),
      m_form(form)
{
    setObjectName(QStringLiteral("inventory-ingredient-dialog"));
    form->setParent(this);
    addRow(new InventoryFormField(QStringLiteral("Name"),
                                  textField("inventory-ingredient-name", form->name(), &InventoryIngredientForm::setName)));
    addRow(new InventoryFormField(QStringLiteral("SKU (optional)"),
                                  textField("inventory-ingredient-sku", form->sku(), &InventoryIngredientForm::setSku)));
    addRow(new InventoryFormField(
        QStringLiteral("Description (optional)"),
        textField("inventory-ingredient-description", form->description(), &InventoryIngredientForm::setDescription)));
    // An existing ingredient gets its base unit as locked text with no connection to the form, so
    // nothing here can change it. Only a new one gets a picker.
    if (form->isEdit()) {
        auto *base = new QLineEdit(inventoryUnitLabel(form->baseUnit(), 1.0));
        base->setObjectName(QStringLiteral("inventory-ingredient-base-locked"));
        styleField(base, true);
        base->addAction(LineIcons::icon(LineIcon::lock, QColor::fromRgba(AppColors::textMuted), 16),
                        QLineEdit::TrailingPosition);
        m_baseShown = new InventoryFormField(QStringLiteral("Base unit"), base,
                                             QStringLiteral("Fixed after creation to protect recipe and stock history."));
        addRow(m_baseShown);
    } else {
        auto *base = new AppDropdownButtonFormField;
        base->setObjectName(QStringLiteral("inventory-ingredient-base"));
        base->dropdown()->setObjectName(QStringLiteral("inventory-ingredient-base-unit"));
        AppDropdownButtonFormField::Decoration decoration;
        decoration.labelText = QStringLiteral("Base unit");
        base->setDecoration(decoration);
        base->dropdown()->setEntries(ingredientUnitEntries(form->baseUnitChoices()));
        // Set before the callback is attached, so the starting value is not reported back to the
        // form as a choice.
        base->dropdown()->setValue(QVariant(form->baseUnit()));
        QPointer<InventoryIngredientForm> guard(form);
        base->dropdown()->setOnChanged([guard](const QVariant &value) {
            if (guard && value.isValid())
                guard->chooseBaseUnit(value.toString());
        });
        // The caption stays under the picker; a picker's hint shows only while nothing is chosen.
        auto *baseField = new QWidget;
        auto *baseColumn = kitColumnLayout(baseField, 6);
        baseColumn->addWidget(base);
        auto *caption = kitWrappedText(QStringLiteral("The smallest unit used for recipes, stock, thresholds, and cost."),
                                       12, 600, AppColors::of(AppColors::textMuted));
        caption->setObjectName(QStringLiteral("inventory-ingredient-base-caption"));
        baseColumn->addWidget(caption);
        addRow(baseField);
    }
    m_purchase = new AppDropdownButtonFormField;
    m_purchase->setObjectName(QStringLiteral("inventory-ingredient-purchase"));
    m_purchase->dropdown()->setObjectName(QStringLiteral("inventory-ingredient-purchase-unit"));
    AppDropdownButtonFormField::Decoration purchaseDecoration;
    purchaseDecoration.labelText = QStringLiteral("Purchase unit");
    m_purchase->setDecoration(purchaseDecoration);
    QPointer<InventoryIngredientForm> guard(form);
    // Unlike the base unit picker, this one is written to by render(). The m_applying check drops
    // whatever it reports meanwhile, so a value the form has just supplied is not taken for the
    // user's choice.
    m_purchase->dropdown()->setOnChanged([this, guard](const QVariant &value) {
        if (guard && value.isValid() && !m_applying)
            guard->choosePurchaseUnit(value.toString());
    });
    addRow(m_purchase);
    QLineEdit *factor = textField("inventory-ingredient-factor", form->factorText(),
                                  &InventoryIngredientForm::setFactorText, Qt::ImhFormattedNumbersOnly);
    // The labels of the factor, threshold and cost fields start empty because they name the base
    // unit; render() fills them in.
    m_factor = new InventoryFormField(QString(), factor);
    // The rule only feeds the message under the field. Whether the form can be saved is decided
    // separately by canSave() in render(), so a changed limit has to be matched there.
    m_factor->setProblemRule([](const QString &text) { return inventoryQuantityProblem(text, InventoryNumberRule::aboveZero); });
    addRow(m_factor);
    m_threshold = new InventoryFormField(QString(), textField("inventory-ingredient-threshold", form->thresholdText(), &InventoryIngredientForm::setThresholdText, Qt::ImhFormattedNumbersOnly));
    m_threshold->setProblemRule([](const QString &text) { return inventoryQuantityProblem(text, InventoryNumberRule::zeroOrMore); });
    addRow(m_threshold);
    QLineEdit *cost = textField("inventory-ingredient-cost", form->costText(), &InventoryIngredientForm::setCostText,
                                Qt::ImhFormattedNumbersOnly);
    auto *prefix = new QLabel(QStringLiteral("PKR "));
    prefix->setContentsMargins(12, 0, 0, 0);
    QPalette prefixPalette = prefix->palette();
    prefixPalette.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::textMuted));
    prefix->setPalette(prefixPalette);
    // The currency sits inside the field, left of the typed amount.
    cost->setTextMargins(38, 0, 0, 0);
    // The label is a child of the line edit and in no layout, so its position and height are set
    // by hand. The text margin above keeps the typed amount clear of it; a longer currency text
    // would need a wider margin.
    prefix->setParent(cost);
    prefix->move(0, 0);
    prefix->setFixedHeight(40);
    prefix->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    m_cost = new InventoryFormField(QString(), cost, QStringLiteral("Enter rupees; the app sends paisa to the API."));
    m_cost->setProblemRule(&inventoryMoneyProblem);
    addRow(m_cost);
    // A lasting place for the toggle among the rows. render() replaces the toggle inside it, so
    // the row keeps its position.
    m_activeSlot = new QWidget;
    new QVBoxLayout(m_activeSlot);
    m_activeSlot->layout()->setContentsMargins(0, 0, 0, 0);
    addRow(m_activeSlot);
    // The first render() has to come last: it uses the purchase picker, the three number fields
    // and the slot without checking that they exist.
    connect(form, &InventoryIngredientForm::changed, this, &InventoryIngredientDialog::render);
    render();
}

// Makes a styled input that passes typing on to the given setter of the form. It listens to
// textEdited, which Qt sends for the user's edits but not for setText(), so text written by
// render() does not go back into the form and start another round.
QLineEdit *InventoryIngredientDialog::textField(const char *name, const QString &text,
                                                void (InventoryIngredientForm::*setter)(const QString &),
                                                Qt::InputMethodHints hints)
{
    auto *field = new QLineEdit(text);
    field->setObjectName(QString::fromLatin1(name));
    field->setInputMethodHints(hints);
    styleField(field);
    QPointer<InventoryIngredientForm> guard(m_form);
    connect(field, &QLineEdit::textEdited, this, [guard, setter](const QString &typed) {
        if (guard)
            ((*guard).*setter)(typed);
    });
    return field;
}

// Brings the widgets in line with the form after each change. It may run in the middle of typing
// or of a dropdown's callback, so it leaves alone what already matches where rewriting would
// disturb the user.
void InventoryIngredientDialog::render()
{
    // Stays set until the last line. A return added in between would leave it on, and the purchase
    // picker would ignore every later choice.
    m_applying = true;
    const QString basePlural = inventoryUnitLabel(m_form->baseUnit());
    const QStringList choices = m_form->purchaseUnitChoices();
    // The entries are replaced only when the list differs, and before the value is set, so that
    // the value is looked up among the current choices.
    if (choices != m_shownPurchaseChoices) {
        m_shownPurchaseChoices = choices;
        m_purchase->dropdown()->setEntries(ingredientUnitEntries(choices));
    }
    m_purchase->dropdown()->setValue(QVariant(m_form->purchaseUnit()));

    QLineEdit *factor = m_factor->field();
    const bool locked = m_form->factorLocked();
    m_factor->setLabel(QStringLiteral("Purchase-to-base factor (") + basePlural + u')');
    // Run each time because the lock can come and go with the chosen units; passing false makes
    // the field editable again.
    styleField(factor, locked);
    if (locked) {
        m_factor->setCaption(QStringLiteral("Set automatically from the selected purchase unit."));
    } else {
        // With "grams" as the base plural and "kilogram" as the purchase label, this reads "How
        // many grams are in one kilogram?"
        m_factor->setCaption(QStringLiteral("How many ") + basePlural + QStringLiteral(" are in one ")
                             + inventoryUnitLabel(m_form->purchaseUnit(), 1.0) + u'?');
    }
    // Setting the text moves the cursor to the end, so it is skipped when the field already holds
    // the form's text, as when the user has just typed it. A factor supplied by the form does get
    // written, and its problem line is checked again through textChanged.
    if (factor->text() != m_form->factorText())
        factor->setText(m_form->factorText());
    m_threshold->setLabel(QStringLiteral("Default low-stock threshold (") + basePlural + u')');
    m_cost->setLabel(QStringLiteral("Cost per ") + inventoryUnitLabel(m_form->baseUnit(), 1.0) + QStringLiteral(" (PKR)"));

    QLayout *slot = m_activeSlot->layout();
    // Empties the slot before the new toggle goes in. Deleting a layout item does not delete its
    // widget, so the old row is hidden at once and deleted later, when control is back in the
    // event loop and none of its own handlers is still running.
    while (QLayoutItem *item = slot->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    QPointer<InventoryIngredientForm> guard(m_form);
    auto *active = new InventoryToggleRow(m_form->active(), LineIcon::checkCircle, QStringLiteral("Active ingredient"),
                                          QStringLiteral("Allow this ingredient in recipes and stock movements."),
                                          [guard](bool value) {
                                              // Applied after the tap: the row is built again on the change.
                                              QTimer::singleShot(0, guard.data(), [guard, value] {
                                                  if (guard)
                                                      guard->setActive(value);
                                              });
                                          });
    active->setObjectName(QStringLiteral("inventory-ingredient-active"));
    slot->addWidget(active);
    active->show();
    setSaveEnabled(m_form->canSave());
    m_applying = false;
}

// Opens the dialog for the given ingredient, or for a new one when there is none, and saves after
// "Save". The returned task ends only after the save call has finished.
QCoro::Task<void> InventoryIngredientDialog::present(QWidget *context, InventoryScreenModel *model,
                                                     std::optional<InventoryIngredient> ingredient)
{
    if (!model)
        co_return;
    // The model may be destroyed while the dialog is open, so it is held by a guarded pointer and
    // checked again after the wait.
    QPointer<InventoryScreenModel> guard(model);
    auto *form = new InventoryIngredientForm(model->metadata(), ingredient);
    auto *dialog = new InventoryIngredientDialog(form);
    QPointer<InventoryIngredientForm> formGuard(form);
    // The body is read when the dialog closes, before the dialog (and its form) go.
    std::optional<bj::object> body;
    // Only acceptance fills the body; after "Cancel" it stays empty. The lambda writes to a local
    // of this coroutine, which stays alive while run() is awaited. Reading the form after the wait
    // instead would be too late, as it goes with the dialog.
    QObject::connect(dialog, &AppDialog::accepted, dialog, [&body, formGuard] {
        if (formGuard)
            body = formGuard->body(RestaurantBrandService::instance().selectedBrandIdForApi());
    });
    QCoro::Task<bool> asking = InventoryFormDialog::run(dialog, context);
    const bool saved = co_await std::move(asking);
    // Nothing is sent if the user backed out or the model has gone in the meantime.
    if (!saved || !guard)
        co_return;
    QCoro::Task<void> saving = guard->saveIngredient(body, ingredient);
    co_await std::move(saving);
}
