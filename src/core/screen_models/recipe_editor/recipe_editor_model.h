#pragma once

// The state of the recipe editor without its widgets: what it is given, the editable texts, the
// components in display order, the item's options they reference, the composer, the rules a
// save must pass and the save itself. The page draws it and acts on its signals.

#include "app_export.h"
#include "models/inventory.h"
#include "models/inventory_recipe_options.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

// One editable component. Its identity is the handle: removal goes by object, never by value,
// and removing it deletes it together with its two texts.
class APP_EXPORT RecipeComponentDraft : public QObject
{
    Q_OBJECT
public:
    RecipeComponentDraft(QString ingredientId, QString triggerType, std::optional<QString> triggerReferenceId,
                         QString unit, QString quantityText, QString wasteText, QObject *parent = nullptr);

    QString ingredientId;
    QString triggerType;
    std::optional<QString> triggerReferenceId;
    QString unit;

    const QString &quantityText() const { return m_quantityText; }
    const QString &wasteText() const { return m_wasteText; }
    void setQuantityText(const QString &text);
    void setWasteText(const QString &text);

    // The trimmed text as a finite decimal number; 0 (quantity) or -1 (waste) when it is not one.
    double quantity() const;
    double wastePercent() const;

Q_SIGNALS:
    void quantityTextChanged(const QString &text);
    void wasteTextChanged(const QString &text);

private:
    QString m_quantityText;
    QString m_wasteText;
};

struct APP_EXPORT RecipeEditorInputs {
    QString itemId;
    std::optional<bj::object> item; // as the caller has it; may carry "_resolvedCategoryName"
    std::optional<InventoryRecipe> existingRecipe;
    QList<InventoryIngredient> ingredients;
    std::optional<QString> branchId;
};

// A component of a sibling option offered to another option, with that option's name.
struct APP_EXPORT RecipeIngredientSuggestion {
    QPointer<RecipeComponentDraft> component;
    QString optionName;
};

// The options of one type that come from one option group of the item.
struct APP_EXPORT RecipeOptionGroup {
    QString title;
    QList<InventoryRecipeReferenceOption> options;
    int mappedCount = 0;
};

// What a scope shows below its components.
struct APP_EXPORT RecipeComposerView {
    enum class Kind { Nothing,
                      Notice,
                      Composer };
    Kind kind = Kind::Nothing;
    QString notice;
    QList<InventoryIngredient> available;
    QString ingredientId;
    QString unit;
};

class APP_EXPORT RecipeEditorModel : public QObject
{
    Q_OBJECT
public:
    explicit RecipeEditorModel(RecipeEditorInputs inputs, QObject *parent = nullptr);
    ~RecipeEditorModel() override;

    // Whole numbers without a point; else six decimals rounded on the decimal digits, trailing
    // zeros and point cut.
    static QString number(double value);
    static QString itemName(const bj::object &item);
    static QString categoryName(const bj::object &item);
    static QString cleanError(const QString &text);
    static QString scopeKey(const QString &triggerType, const std::optional<QString> &referenceId);
    static QString sectionName(const QString &type);

    const RecipeEditorInputs &inputs() const { return m_inputs; }
    const QList<InventoryIngredient> &activeIngredients() const { return m_activeIngredients; }

    // Runs at creation and from the error view's "Try again".
    QCoro::Task<void> load();
    // The page is gone: nothing changes any more after an answer arrives.
    void close();
    bool isClosed() const { return m_closed; }

    // ---- State ----
    const QString &nameText() const { return m_nameText; }
    const QString &yieldText() const { return m_yieldText; }
    const QString &composerQuantityText() const { return m_composerQuantityText; }
    const QString &composerWasteText() const { return m_composerWasteText; }
    void setNameText(const QString &text);
    void setYieldText(const QString &text);
    void setComposerQuantityText(const QString &text);
    void setComposerWasteText(const QString &text);

    bool isActive() const { return m_active; }
    void setActive(bool active);
    const QList<RecipeComponentDraft *> &components() const { return m_components; }
    const bj::object &itemMap() const { return m_itemMap; }
    const QList<InventoryRecipeReferenceOption> &referenceOptions() const { return m_options; }
    const InventoryRecipeValidation &serverValidation() const { return m_serverValidation; }
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    const QString &loadError() const { return m_loadError; }
    const QString &validationMessage() const { return m_validationMessage; }
    const std::optional<QString> &openComposerKey() const { return m_openComposerKey; }
    const std::optional<QString> &composerIngredientId() const { return m_composerIngredient; }
    const QString &selectedType() const { return m_selectedType; }

    // ---- Components and options ----
    QList<RecipeComponentDraft *> componentsFor(const QString &triggerType,
                                                const std::optional<QString> &referenceId) const;
    QList<InventoryIngredient> availableIngredients(const QString &triggerType,
                                                    const std::optional<QString> &referenceId) const;
    std::optional<InventoryIngredient> ingredient(const QString &id) const;

    void openComposer(const QString &triggerType, const std::optional<QString> &referenceId);
    void closeComposer();
    void chooseComposerIngredient(const QString &id);
    RecipeComposerView composer(const QString &triggerType, const std::optional<QString> &referenceId);
    void addFromComposer(const QString &triggerType, const std::optional<QString> &referenceId);

    QList<RecipeIngredientSuggestion> suggestionsFor(const InventoryRecipeReferenceOption &option) const;
    void useSuggestion(const InventoryRecipeReferenceOption &option, const RecipeIngredientSuggestion &suggestion);
    void removeComponent(RecipeComponentDraft *component);
    void selectType(const QString &type);

    QList<RecipeComponentDraft *> orphanedComponents() const;
    QList<InventoryRecipeInvalidComponent> reportedInvalidComponents() const;
    QString reportedValidationMessage() const;

    // ---- Counts and grouping ----
    bool isMapped(const InventoryRecipeReferenceOption &option) const;
    int mappedOptionCount() const;
    int optionCountOfType(const QString &type) const;
    QList<RecipeOptionGroup> groupsOfSelectedType() const;

    // ---- Save ----
    // The broken rules' messages in order; empty when the recipe may be sent.
    QStringList brokenRules() const;
    // The save body, keys in the server's order.
    bj::object saveBody() const;
    QCoro::Task<void> save();

Q_SIGNALS:
    // Any state change the page redraws on.
    void changed();
    void nameTextChanged(const QString &text);
    void yieldTextChanged(const QString &text);
    void composerQuantityTextChanged(const QString &text);
    void composerWasteTextChanged(const QString &text);
    // The banner at the top must come into view.
    void scrollToTopRequested();
    // A message for the page's feedback; `error` shows it as a cleaned error.
    void feedback(const QString &text, bool error);
    // Saved: the page closes with this result.
    void finished(bool saved);

private:
    bool mounted() const { return !m_closed; }
    bool loadCurrent(quint64 generation) const { return mounted() && generation == m_loadGeneration; }
    RecipeComponentDraft *makeComponent(QString ingredientId, QString triggerType,
                                        std::optional<QString> referenceId, QString unit, QString quantityText,
                                        QString wasteText);
    void normalizeLegacyComponentReferences();
    QList<bj::object> componentObjects() const;
    bool belongs(const RecipeComponentDraft *component, const QString &triggerType,
                 const std::optional<QString> &referenceId) const;

    RecipeEditorInputs m_inputs;
    QList<InventoryIngredient> m_activeIngredients;

    QString m_nameText;
    QString m_yieldText = QStringLiteral("1");
    bool m_active = true;
    QList<RecipeComponentDraft *> m_components;
    bj::object m_itemMap;
    QList<InventoryRecipeReferenceOption> m_options;
    InventoryRecipeValidation m_serverValidation;
    bool m_loading = true;
    bool m_saving = false;
    QString m_loadError;
    QString m_validationMessage;
    std::optional<QString> m_openComposerKey;
    std::optional<QString> m_composerIngredient;
    QString m_composerQuantityText = QStringLiteral("1");
    QString m_composerWasteText = QStringLiteral("0");
    QString m_selectedType = QStringLiteral("VARIATION");
    bool m_closed = false;
    quint64 m_loadGeneration = 0;
};
