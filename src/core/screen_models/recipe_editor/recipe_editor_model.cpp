/*
 * Keeps the editable draft of one menu item's recipe and turns it into a save request. The
 * constructor fills the draft from an existing recipe and starts load(), which brings the item's
 * options and the server's findings. A component belongs to an option through its trigger type and
 * reference id, and the lists, counts and suggestions are worked out from that pair on request.
 * Number fields stay as typed text and are parsed when needed. save() sends the draft only when
 * brokenRules() finds nothing, and answers that arrive after the editor closed are dropped.
 */
#include "screen_models/recipe_editor/recipe_editor_model.h"

#include "api/admin_api_service.h"
#include "api/inventory_api_handler.h"
#include "api/menu_api_handler.h"
#include "services/admin_session.h"
#include "services/restaurant_brand_service.h"
#include "utils/async/detached.h"
#include "utils/helper/number_helper.h"
#include "utils/helper/pkr_money.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Components of this type belong to the item itself and are saved with a null reference.
const QString kRecipeEditorBaseItem = QStringLiteral("BASE_ITEM");
// The order matters: load() picks the first of these types that has options when the selected type
// has none.
const QStringList kRecipeEditorTypes = {QStringLiteral("VARIATION"), QStringLiteral("ADD_ON"), QStringLiteral("UPGRADE")};

// A failure whose text is the user's message as it stands.
class RecipeEditorFailure : public std::runtime_error
{
public:
    explicit RecipeEditorFailure(const QString &text)
        : std::runtime_error(text.toStdString())
    {
    }
};

// Text that is no number and values such as infinity both give none, so callers have one failure
// case to handle.
std::optional<double> recipeEditorDecimal(const QString &text)
{
    const std::optional<double> value = NumberHelper::parseReal(text.trimmed());
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

// An absent text and a blank one come out the same, which the comparison with the server's
// findings relies on.
QString recipeEditorTrimmed(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

QString recipeEditorText(const bj::object &map, std::string_view key)
{
    return jsonread::text(map.if_contains(key)).trimmed();
}

} // namespace

// ---- Component ----------------------------------------------------------------------------

RecipeComponentDraft::RecipeComponentDraft(QString ingredientId, QString triggerType,
                                           std::optional<QString> triggerReferenceId, QString unit,
                                           QString quantityText, QString wasteText, QObject *parent)
    : QObject(parent), ingredientId(std::move(ingredientId)), triggerType(std::move(triggerType)), triggerReferenceId(std::move(triggerReferenceId)), unit(std::move(unit)), m_quantityText(std::move(quantityText)), m_wasteText(std::move(wasteText))
{
}

void RecipeComponentDraft::setQuantityText(const QString &text)
{
    // An unchanged text raises no signal, so a field that writes back what it was just told does
    // not start a loop.
    if (text == m_quantityText)
        return;
    m_quantityText = text;
    Q_EMIT quantityTextChanged(text);
}

void RecipeComponentDraft::setWasteText(const QString &text)
{
    if (text == m_wasteText)
        return;
    m_wasteText = text;
    Q_EMIT wasteTextChanged(text);
}

double RecipeComponentDraft::quantity() const
{
    // Unreadable text counts as 0, which the rule for quantities above zero then rejects.
    return recipeEditorDecimal(m_quantityText).value_or(0);
}

double RecipeComponentDraft::wastePercent() const
{
    // Zero is a valid waste, so unreadable text becomes -1 instead, which falls outside 0 to 100
    // and is caught by the rules.
    return recipeEditorDecimal(m_wasteText).value_or(-1);
}

// ---- Helpers ------------------------------------------------------------------------------

QString RecipeEditorModel::number(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    return PkrMoney::majorText(value, 6);
}

QString RecipeEditorModel::itemName(const bj::object &item)
{
    QString name = recipeEditorText(item, "name");
    if (name.isEmpty())
        name = recipeEditorText(item, "title");
    return name.isEmpty() ? QStringLiteral("Menu item") : name;
}

QString RecipeEditorModel::categoryName(const bj::object &item)
{
    QString name = recipeEditorText(item, "_resolvedCategoryName");
    if (name.isEmpty())
        name = recipeEditorText(item, "categoryName");
    if (name.isEmpty()) {
        // The nested category is read only when it is an object; any other kind of value ends in
        // "Uncategorized".
        if (const bj::value *category = item.if_contains("category"); category && category->is_object())
            name = recipeEditorText(category->get_object(), "name");
    }
    return name.isEmpty() ? QStringLiteral("Uncategorized") : name;
}

QString RecipeEditorModel::cleanError(const QString &text)
{
    QString out = text;
    // One occurrence of each prefix is cut, so "Exception: Bad state: No item" becomes "No item".
    for (const QString &prefix : {QStringLiteral("Exception: "), QStringLiteral("Bad state: ")}) {
        const qsizetype at = out.indexOf(prefix);
        if (at >= 0)
            out.remove(at, prefix.size());
    }
    return out.trimmed();
}

QString RecipeEditorModel::scopeKey(const QString &triggerType, const std::optional<QString> &referenceId)
{
    // Gives "VARIATION:12" for reference 12. A missing reference and an empty one give the same
    // key.
    return triggerType + u':' + referenceId.value_or(QString());
}

QString RecipeEditorModel::sectionName(const QString &type)
{
    if (type == u"VARIATION")
        return QStringLiteral("Variations");
    if (type == u"ADD_ON")
        return QStringLiteral("Add-ons");
    if (type == u"UPGRADE")
        return QStringLiteral("Variation Add-ons");
    return type;
}

// ---- Creation and load ----------------------------------------------------------------------

RecipeEditorModel::RecipeEditorModel(RecipeEditorInputs inputs, QObject *parent)
    : QObject(parent), m_inputs(std::move(inputs))
{
    // Only active ingredients are offered for new components; the full list stays in m_inputs so
    // that ingredient() can still find inactive ones.
    for (const InventoryIngredient &ingredient : std::as_const(m_inputs.ingredients)) {
        if (ingredient.active)
            m_activeIngredients.append(ingredient);
    }
    if (const std::optional<InventoryRecipe> &recipe = m_inputs.existingRecipe) {
        m_nameText = recipe->name;
        m_yieldText = number(recipe->yieldQuantity);
        m_active = recipe->active;
        // Saved amounts become text like typed ones, so loaded and new components go through the
        // same parsing and rules.
        for (const InventoryRecipeComponent &c : recipe->components)
            m_components.append(makeComponent(c.ingredientId, c.triggerType, c.triggerReferenceId, c.baseUnit,
                                              number(c.quantityBase), number(c.wastePercent)));
    }
    // The task runs right here up to its first wait. Signals raised in that stretch reach nobody,
    // as nothing can be connected before the constructor ends.
    runDetached(load(), "recipe editor load");
}

RecipeEditorModel::~RecipeEditorModel()
{
    m_closed = true;
}

void RecipeEditorModel::close()
{
    m_closed = true;
}

RecipeComponentDraft *RecipeEditorModel::makeComponent(QString ingredientId, QString triggerType,
                                                       std::optional<QString> referenceId, QString unit,
                                                       QString quantityText, QString wasteText)
{
    // The model is the parent and deletes the draft with itself; removeComponent() is the way to
    // drop one earlier.
    return new RecipeComponentDraft(std::move(ingredientId), std::move(triggerType), std::move(referenceId),
                                    std::move(unit), std::move(quantityText), std::move(wasteText), this);
}

QCoro::Task<void> RecipeEditorModel::load()
{
    const QPointer<RecipeEditorModel> self(this);
    // A load started later (Try again while one is on its way) wins: an earlier answer,
    // failed or not, must not replace what the newer one shows.
    const quint64 generation = ++m_loadGeneration;
    if (mounted()) {
        m_loading = true;
        m_loadError.clear();
        Q_EMIT changed();
    }
    // Past this point the list is known to hold at least one ingredient, which the call to first()
    // at the end of the load depends on.
    if (m_activeIngredients.isEmpty()) {
        m_loading = false;
        m_loadError = QStringLiteral("Create or activate an ingredient before building a recipe.");
        Q_EMIT changed();
        co_return;
    }
    // The item is put together in a local copy, so a load that fails or is overtaken leaves
    // m_itemMap as it was.
    bj::object working = m_inputs.item.value_or(bj::object());
    const bool callerGaveMap = !working.empty();
    const QString itemId = m_inputs.itemId;
    try {
        QCoro::Task<std::optional<QString>> tokenTask = AdminSession::instance().getValidAccessToken();
        const std::optional<QString> token = co_await std::move(tokenTask);
        if (!self || !loadCurrent(generation))
            co_return;
        if (!token || token->trimmed().isEmpty())
            throw RecipeEditorFailure(QStringLiteral("Your session expired. Please log in again."));

        QCoro::Task<InventoryRecipeConfiguration> configurationTask = InventoryApiHandler::instance().fetchRecipeConfiguration(*token, itemId);
        const InventoryRecipeConfiguration configuration = co_await std::move(configurationTask);
        if (!self || !loadCurrent(generation))
            co_return;
        // An answer without an item id is accepted; only a different id is refused.
        if (!configuration.itemId.isEmpty() && configuration.itemId != itemId)
            throw RecipeEditorFailure(QStringLiteral("The server returned configuration for a different menu item."));

        AdminApiService::MenuScope scope;
        scope.branchId = m_inputs.branchId;
        scope.brandId = RestaurantBrandService::instance().selectedBrandIdForApi();
        // Failed details are kept aside at first, because a caller who passed an item map has
        // given enough to go on.
        std::exception_ptr detailsFailure;
        try {
            QCoro::Task<bj::object> detailsTask = MenuApiHandler::instance().fetchMenuItemById(*token, scope, itemId);
            const bj::object details = co_await std::move(detailsTask);
            // Fetched fields replace the caller's fields of the same key, and keys the answer
            // lacks keep the caller's values.
            for (const auto &entry : details)
                working[entry.key()] = entry.value();
        } catch (...) {
            detailsFailure = std::current_exception();
        }
        if (!self || !loadCurrent(generation))
            co_return;
        // Without a map from the caller the details were the only source, so their failure ends
        // the load.
        if (detailsFailure && !callerGaveMap)
            std::rethrow_exception(detailsFailure);

        // Checked after the overlay, so this covers an id from the caller's map as well as one
        // from the details.
        const QString mapId = recipeEditorText(working, "id");
        if (!mapId.isEmpty() && mapId != itemId)
            throw RecipeEditorFailure(QStringLiteral("This menu item changed while loading. Return and select it again."));
        QString mapName = recipeEditorText(working, "name");
        if (mapName.isEmpty())
            mapName = recipeEditorText(working, "itemName");
        // The configuration's name is only the last resort, used when the map has neither "name"
        // nor "itemName".
        if (mapName.isEmpty() && !configuration.itemName.isEmpty())
            working["name"] = jval(configuration.itemName);

        m_options = inventoryRecipeReferenceOptionsFromConfiguration(configuration, working);
        // Must follow the assignment of m_options, as saved references are matched against those
        // options.
        normalizeLegacyComponentReferences();
        const auto hasType = [this](const QString &type) {
            return std::any_of(m_options.begin(), m_options.end(),
                               [&](const InventoryRecipeReferenceOption &o) { return o.triggerType == type; });
        };
        // A reload keeps the chosen type while it has options. Otherwise the first type with
        // options is taken: an item with only add-ons opens on ADD_ON, and one without options on
        // VARIATION.
        if (!hasType(m_selectedType)) {
            m_selectedType = QStringLiteral("VARIATION");
            for (const QString &type : kRecipeEditorTypes) {
                if (hasType(type)) {
                    m_selectedType = type;
                    break;
                }
            }
        }
        m_itemMap = std::move(working);
        m_serverValidation = configuration.recipeValidation;
        // Only a blank name is filled in, so a saved name or one typed during the load survives.
        // An item called "Burger" gives "Burger recipe".
        if (m_nameText.trimmed().isEmpty()) {
            m_nameText = itemName(m_itemMap) + QStringLiteral(" recipe");
            Q_EMIT nameTextChanged(m_nameText);
        }
        m_composerIngredient = m_activeIngredients.first().id;
        m_loading = false;
        Q_EMIT changed();
    } catch (...) {
        // An overtaken load stays silent even when it fails; the newer one reports for itself.
        if (!self || !loadCurrent(generation))
            co_return;
        m_loading = false;
        m_loadError = cleanError(exceptionText(std::current_exception()));
        Q_EMIT changed();
    }
}

void RecipeEditorModel::normalizeLegacyComponentReferences()
{
    for (RecipeComponentDraft *component : std::as_const(m_components)) {
        if (component->triggerType == kRecipeEditorBaseItem || !component->triggerReferenceId)
            continue;
        for (const InventoryRecipeReferenceOption &option : std::as_const(m_options)) {
            if (option.triggerType == component->triggerType && option.matchesReference(component->triggerReferenceId)) {
                // An option can accept a reference other than its own id. The saved one is
                // rewritten to the option's id because belongs() compares ids exactly, and an
                // unconverted component would not be listed under its option.
                component->triggerReferenceId = option.triggerReferenceId;
                break;
            }
        }
    }
}

// ---- Texts and flags ------------------------------------------------------------------------

void RecipeEditorModel::setNameText(const QString &text)
{
    if (text == m_nameText)
        return;
    m_nameText = text;
    Q_EMIT nameTextChanged(text);
}

void RecipeEditorModel::setYieldText(const QString &text)
{
    if (text == m_yieldText)
        return;
    m_yieldText = text;
    Q_EMIT yieldTextChanged(text);
}

void RecipeEditorModel::setComposerQuantityText(const QString &text)
{
    if (text == m_composerQuantityText)
        return;
    m_composerQuantityText = text;
    Q_EMIT composerQuantityTextChanged(text);
}

void RecipeEditorModel::setComposerWasteText(const QString &text)
{
    if (text == m_composerWasteText)
        return;
    m_composerWasteText = text;
    Q_EMIT composerWasteTextChanged(text);
}

void RecipeEditorModel::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    Q_EMIT changed();
}

// ---- Components -----------------------------------------------------------------------------

bool RecipeEditorModel::belongs(const RecipeComponentDraft *component, const QString &triggerType,
                                const std::optional<QString> &referenceId) const
{
    // Both parts must match exactly, and a missing reference does not equal an empty one.
    return component->triggerType == triggerType && component->triggerReferenceId == referenceId;
}

QList<RecipeComponentDraft *> RecipeEditorModel::componentsFor(const QString &triggerType,
                                                               const std::optional<QString> &referenceId) const
{
    QList<RecipeComponentDraft *> out;
    for (RecipeComponentDraft *component : m_components) {
        if (belongs(component, triggerType, referenceId))
            out.append(component);
    }
    return out;
}

QList<InventoryIngredient> RecipeEditorModel::availableIngredients(const QString &triggerType,
                                                                   const std::optional<QString> &referenceId) const
{
    // An ingredient may be used once in each option, so only this option's components count; the
    // same ingredient under another option does not block it.
    QSet<QString> used;
    for (const RecipeComponentDraft *component : componentsFor(triggerType, referenceId))
        used.insert(component->ingredientId);
    QList<InventoryIngredient> out;
    for (const InventoryIngredient &ingredient : m_activeIngredients) {
        if (!used.contains(ingredient.id))
            out.append(ingredient);
    }
    return out;
}

std::optional<InventoryIngredient> RecipeEditorModel::ingredient(const QString &id) const
{
    // Searches inactive ingredients too, so a saved component whose ingredient was switched off
    // later can still be named.
    for (const InventoryIngredient &ingredient : m_inputs.ingredients) {
        if (ingredient.id == id)
            return ingredient;
    }
    return std::nullopt;
}

void RecipeEditorModel::openComposer(const QString &triggerType, const std::optional<QString> &referenceId)
{
    const QString key = scopeKey(triggerType, referenceId);
    // Asking for the composer that is already open closes it. One key is held for the whole
    // editor, so opening another option's composer closes the first.
    if (m_openComposerKey == key)
        m_openComposerKey.reset();
    else
        m_openComposerKey = key;
    const QList<InventoryIngredient> available = availableIngredients(triggerType, referenceId);
    m_composerIngredient = available.isEmpty() ? std::nullopt : std::optional<QString>(available.first().id);
    // The composer's fields are shared by all options, so they start afresh instead of carrying
    // over what was typed for another one.
    setComposerQuantityText(QStringLiteral("1"));
    setComposerWasteText(QStringLiteral("0"));
    m_validationMessage.clear();
    Q_EMIT changed();
}

void RecipeEditorModel::closeComposer()
{
    m_openComposerKey.reset();
    Q_EMIT changed();
}

void RecipeEditorModel::chooseComposerIngredient(const QString &id)
{
    // The id is taken unchecked; composer() replaces it when the option cannot offer it.
    m_composerIngredient = id;
    Q_EMIT changed();
}

RecipeComposerView RecipeEditorModel::composer(const QString &triggerType, const std::optional<QString> &referenceId)
{
    RecipeComposerView view;
    // With no composer open the key is empty of any value and equals no scope key, so the
    // untouched view is returned.
    if (m_openComposerKey != scopeKey(triggerType, referenceId))
        return view;
    view.available = availableIngredients(triggerType, referenceId);
    if (view.available.isEmpty()) {
        view.kind = RecipeComposerView::Kind::Notice;
        view.notice = QStringLiteral("Every active ingredient is already added to this option.");
        return view;
    }
    view.kind = RecipeComposerView::Kind::Composer;
    const bool chosenAvailable = m_composerIngredient && std::any_of(view.available.begin(), view.available.end(), [&](const InventoryIngredient &i) { return i.id == *m_composerIngredient; });
    if (!chosenAvailable)
        m_composerIngredient = view.available.first().id;
    view.ingredientId = *m_composerIngredient;
    const std::optional<InventoryIngredient> chosen = ingredient(view.ingredientId);
    view.unit = chosen ? chosen->baseUnit : QString();
    return view;
}

void RecipeEditorModel::addFromComposer(const QString &triggerType, const std::optional<QString> &referenceId)
{
    const std::optional<double> quantity = recipeEditorDecimal(m_composerQuantityText);
    const std::optional<double> waste = recipeEditorDecimal(m_composerWasteText);
    // Unreadable text gives no value and is refused just like zero or a negative quantity.
    if (!m_composerIngredient || !quantity || *quantity <= 0) {
        m_validationMessage = QStringLiteral("Select an ingredient and enter a quantity greater than zero.");
        Q_EMIT changed();
        return;
    }
    // Both ends are allowed: 0 and 100 pass, while an empty field does not.
    if (!waste || *waste < 0 || *waste > 100) {
        m_validationMessage = QStringLiteral("Waste must be between 0 and 100%.");
        Q_EMIT changed();
        return;
    }
    const std::optional<InventoryIngredient> chosen = ingredient(*m_composerIngredient);
    if (!chosen)
        return;
    // The numbers are written back from their parsed values, so the component's text is in the
    // editor's own format, not as typed.
    m_components.append(makeComponent(chosen->id, triggerType, referenceId, chosen->baseUnit, number(*quantity),
                                      number(*waste)));
    m_openComposerKey.reset();
    m_validationMessage.clear();
    Q_EMIT changed();
}

QList<RecipeIngredientSuggestion> RecipeEditorModel::suggestionsFor(const InventoryRecipeReferenceOption &option) const
{
    // Ingredients the option already has are not suggested to it. This also drops the option's own
    // components should it count among its siblings.
    QSet<QString> own;
    for (const RecipeComponentDraft *component : componentsFor(option.triggerType, option.triggerReferenceId))
        own.insert(component->ingredientId);
    QSet<QString> siblings;
    QHash<QString, QString> names;
    for (const InventoryRecipeReferenceOption &other : m_options) {
        if (other.sharesIngredientSuggestionScopeWith(option))
            siblings.insert(other.triggerReferenceId);
        names.insert(other.triggerReferenceId, other.optionName);
    }
    QList<RecipeIngredientSuggestion> out;
    QSet<QString> offered;
    for (RecipeComponentDraft *component : m_components) {
        const QString reference = component->triggerReferenceId.value_or(QString());
        // Each ingredient is offered once, from the first component that carries it. If Small has
        // flour and cheese, Large has flour and both share a scope, Large is offered the cheese
        // from Small.
        if (!component->triggerReferenceId || !siblings.contains(reference) || own.contains(component->ingredientId)
            || offered.contains(component->ingredientId))
            continue;
        offered.insert(component->ingredientId);
        out.append({component, names.value(reference, QStringLiteral("another option"))});
    }
    return out;
}

void RecipeEditorModel::useSuggestion(const InventoryRecipeReferenceOption &option,
                                      const RecipeIngredientSuggestion &suggestion)
{
    // The suggested component may have been removed since the list was made, in which case there
    // is nothing to copy.
    const RecipeComponentDraft *source = suggestion.component.data();
    if (!source)
        return;
    // A new draft is made from the source's values, so later edits to either one leave the other
    // alone.
    m_components.append(makeComponent(source->ingredientId, option.triggerType, option.triggerReferenceId, source->unit,
                                      number(source->quantity()), number(source->wastePercent())));
    m_validationMessage.clear();
    Q_EMIT changed();
}

void RecipeEditorModel::removeComponent(RecipeComponentDraft *component)
{
    // The lookup comes first, so a component already removed or belonging elsewhere is not
    // deleted.
    const qsizetype at = m_components.indexOf(component);
    if (at < 0)
        return;
    m_components.removeAt(at);
    // Deletion waits for the event loop, because the call may come from a view or signal handler
    // that still uses the component.
    component->deleteLater();
    Q_EMIT changed();
}

void RecipeEditorModel::selectType(const QString &type)
{
    m_selectedType = type;
    // An open composer and its message belong to the options of the type just left.
    m_openComposerKey.reset();
    m_validationMessage.clear();
    Q_EMIT changed();
}

QList<RecipeComponentDraft *> RecipeEditorModel::orphanedComponents() const
{
    QList<RecipeComponentDraft *> out;
    // These components point at no valid option, so no option's list needs to show them; they are
    // collected here and block the save until removed.
    for (RecipeComponentDraft *component : m_components) {
        if (!inventoryRecipeComponentHasValidReference(m_options, component->triggerReferenceId,
                                                       component->triggerType))
            out.append(component);
    }
    return out;
}

QList<InventoryRecipeInvalidComponent> RecipeEditorModel::reportedInvalidComponents() const
{
    QList<InventoryRecipeInvalidComponent> out;
    for (const InventoryRecipeInvalidComponent &entry : m_serverValidation.invalidComponents) {
        // The server's findings date from the last load, so each is reported only while a matching
        // component is still in the draft; removing that component clears it without a new
        // request. The draft's type is trimmed and put in upper case but the entry's is used as it
        // stands, so it must already be in that form.
        const bool present = std::any_of(m_components.begin(), m_components.end(), [&](const RecipeComponentDraft *c) {
            return c->ingredientId == entry.ingredientId && c->triggerType.trimmed().toUpper() == entry.triggerType
                && recipeEditorTrimmed(c->triggerReferenceId) == recipeEditorTrimmed(entry.triggerReferenceId);
        });
        if (present)
            out.append(entry);
    }
    return out;
}

QString RecipeEditorModel::reportedValidationMessage() const
{
    const QList<InventoryRecipeInvalidComponent> reported = reportedInvalidComponents();
    if (reported.isEmpty())
        return {};
    QStringList lines{
        QStringLiteral("The server found invalid relations in this saved recipe. Remove or replace them before saving:")};
    for (const InventoryRecipeInvalidComponent &entry : reported) {
        // A missing name falls back to the ingredient's id and a missing message to the issue
        // code, so each line says which relation is meant.
        const QString name = entry.ingredientName.isEmpty() ? entry.ingredientId : entry.ingredientName;
        const QString message = entry.message.isEmpty() ? entry.issueCode : entry.message;
        lines.append(QStringLiteral("• ") + name + QStringLiteral(": ") + message);
    }
    return lines.join(u'\n');
}

// ---- Counts and grouping ----------------------------------------------------------------------

bool RecipeEditorModel::isMapped(const InventoryRecipeReferenceOption &option) const
{
    return std::any_of(m_components.begin(), m_components.end(), [&](const RecipeComponentDraft *c) {
        return belongs(c, option.triggerType, option.triggerReferenceId);
    });
}

int RecipeEditorModel::mappedOptionCount() const
{
    return int(std::count_if(m_options.begin(), m_options.end(),
                             [this](const InventoryRecipeReferenceOption &o) { return isMapped(o); }));
}

int RecipeEditorModel::optionCountOfType(const QString &type) const
{
    return int(std::count_if(m_options.begin(), m_options.end(),
                             [&](const InventoryRecipeReferenceOption &o) { return o.triggerType == type; }));
}

QList<RecipeOptionGroup> RecipeEditorModel::groupsOfSelectedType() const
{
    QList<RecipeOptionGroup> groups;
    QHash<QString, qsizetype> indexByKey;
    for (const InventoryRecipeReferenceOption &option : m_options) {
        if (option.triggerType != m_selectedType)
            continue;
        // Options are grouped by the scope in which they share suggestions, and groups keep the
        // order of first appearance: keys A, B, A give group A with two options and then B with
        // one.
        const QString key = option.ingredientSuggestionScopeKey();
        qsizetype at = indexByKey.value(key, -1);
        if (at < 0) {
            // Positions are stored instead of pointers, as appending to the list may move its
            // elements.
            at = groups.size();
            indexByKey.insert(key, at);
            RecipeOptionGroup group;
            // The first option of a group sets the title; without a group name the section's name
            // stands in.
            group.title = option.groupName.isEmpty() ? sectionName(m_selectedType) : option.groupName;
            groups.append(group);
        }
        groups[at].options.append(option);
        if (isMapped(option))
            ++groups[at].mappedCount;
    }
    return groups;
}

// ---- Save -------------------------------------------------------------------------------------

QList<bj::object> RecipeEditorModel::componentObjects() const
{
    QList<bj::object> out;
    for (const RecipeComponentDraft *component : m_components) {
        bj::object o;
        o["ingredientId"] = jval(component->ingredientId);
        o["triggerType"] = jval(component->triggerType);
        // A base item is written with null even if its draft still carries a reference.
        o["triggerReferenceId"] = component->triggerType == kRecipeEditorBaseItem || !component->triggerReferenceId
            ? bj::value(nullptr)
            : jval(*component->triggerReferenceId);
        // Unreadable text appears as 0 here and as -1 for the waste. brokenRules() refuses both,
        // so save() does not send them.
        o["quantity"] = component->quantity();
        o["unit"] = jval(component->unit);
        o["wastePercent"] = component->wastePercent();
        out.append(std::move(o));
    }
    return out;
}

QStringList RecipeEditorModel::brokenRules() const
{
    const std::optional<double> yield = recipeEditorDecimal(m_yieldText);
    // The relation and duplicate checks get the same objects that saveBody() sends, so they judge
    // what would be saved.
    const QList<bj::object> objects = componentObjects();
    QStringList messages;
    if (m_nameText.trimmed().isEmpty())
        messages.append(QStringLiteral("Enter a recipe name."));
    if (!yield || *yield <= 0)
        messages.append(QStringLiteral("Yield quantity must be greater than zero."));
    if (m_components.isEmpty())
        messages.append(QStringLiteral("Add at least one ingredient."));
    // The two relation messages exclude each other: while orphaned components exist only theirs is
    // shown, and the server's findings come up once those are gone.
    const bool orphaned = !orphanedComponents().isEmpty();
    if (orphaned)
        messages.append(QStringLiteral("Remove ingredient relations for options that are no longer active on this item."));
    if (!orphaned && !reportedInvalidComponents().isEmpty())
        messages.append(QStringLiteral("Remove or replace the invalid ingredient relations reported by the server."));
    if (!missingInventoryRecipeRelations(objects, m_options).isEmpty())
        messages.append(QStringLiteral("Add an ingredient to every variation, add-on, and variation add-on option."));
    if (std::any_of(m_components.begin(), m_components.end(), [](const RecipeComponentDraft *c) { return c->quantity() <= 0; }))
        messages.append(QStringLiteral("Every ingredient quantity must be greater than zero."));
    if (std::any_of(m_components.begin(), m_components.end(), [](const RecipeComponentDraft *c) {
            return c->wastePercent() < 0 || c->wastePercent() > 100;
        }))
        messages.append(QStringLiteral("Every waste value must be between 0 and 100%."));
    if (!duplicateInventoryRecipeComponentKeys(objects).isEmpty())
        messages.append(QStringLiteral("Remove duplicate ingredients from the same item option."));
    return messages;
}

bj::object RecipeEditorModel::saveBody() const
{
    bj::object body;
    body["name"] = jval(m_nameText.trimmed());
    // The fallback of 0 is not reached through save(), where a missing or unreadable yield has
    // already been refused.
    body["yieldQuantity"] = recipeEditorDecimal(m_yieldText).value_or(0);
    body["active"] = m_active;
    // A new recipe has no version yet, so the field is left out instead of being sent empty.
    if (m_inputs.existingRecipe)
        body["expectedVersion"] = m_inputs.existingRecipe->version;
    bj::array components;
    qint64 order = 0;
    for (bj::object o : componentObjects()) {
        // The order is the position in m_components counted from 0, so the first component is sent
        // as 0 and the second as 1.
        o["displayOrder"] = order++;
        components.push_back(std::move(o));
    }
    body["components"] = std::move(components);
    return body;
}

QCoro::Task<void> RecipeEditorModel::save()
{
    // A second call while a save is running does nothing, so one draft is not sent twice at the
    // same time.
    if (m_saving)
        co_return;
    const QStringList broken = brokenRules();
    if (!broken.isEmpty()) {
        // All broken rules are shown together, one on each line, so they can be corrected in one
        // go.
        m_validationMessage = broken.join(u'\n');
        Q_EMIT changed();
        Q_EMIT scrollToTopRequested();
        co_return;
    }
    const QPointer<RecipeEditorModel> self(this);
    m_saving = true;
    m_validationMessage.clear();
    Q_EMIT changed();
    // Built before the first wait, so edits made while the request is out do not slip into it.
    const bj::object body = saveBody();
    const QString itemId = m_inputs.itemId;
    QString failure;
    try {
        QCoro::Task<std::optional<QString>> tokenTask = AdminSession::instance().getValidAccessToken();
        const std::optional<QString> token = co_await std::move(tokenTask);
        if (!self || !mounted())
            co_return;
        if (!token || token->trimmed().isEmpty())
            throw RecipeEditorFailure(QStringLiteral("Your session expired. Please log in again."));
        QCoro::Task<InventoryRecipe> saveTask = InventoryApiHandler::instance().saveRecipe(*token, body, itemId);
        co_await std::move(saveTask);
    } catch (...) {
        // Only a local is written in the handler, as the model may be gone by now; the members are
        // touched after the check below.
        failure = cleanError(exceptionText(std::current_exception()));
        // An empty text means success further down, so a failure without words must be given some.
        if (failure.isEmpty())
            failure = QStringLiteral("Failed to save item recipe.");
    }
    if (!self || !mounted())
        co_return;
    // Lowered before the outcome is announced, so a listener of feedback() or finished() finds the
    // model ready to save again.
    m_saving = false;
    Q_EMIT changed();
    if (failure.isEmpty()) {
        Q_EMIT feedback(QStringLiteral("Recipe saved."), false);
        Q_EMIT finished(true);
    } else {
        Q_EMIT feedback(QStringLiteral("Failed to save recipe: ") + failure, true);
    }
}
