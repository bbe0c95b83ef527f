#pragma once

// The item editor's state: what the page was given, every field it edits, the scope (all
// branches or the selected branch), the availability schedule, loyalty, the discount schedule,
// the variation and add-on drafts, and the full load of an existing item (branch view and base
// view). Text fields are EditorTextFields the page binds to; drafts are owned here and released
// after the current event when removed or replaced.

#include "app_export.h"
#include "api/admin_api_core.h"
#include "models/discount_schedule_controller.h"
#include "screen_models/edit_menu/add_on_drafts.h"
#include "screen_models/edit_menu/editor_text_field.h"
#include "screen_models/edit_menu/menu_category.h"
#include "screen_models/edit_menu/menu_item_admin.h"
#include "screen_models/edit_menu/variation_drafts.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

// A picked and prepared option picture.
struct APP_EXPORT EditorPickedImage {
    QByteArray bytes;
    QString fileName;
};

// What the editor asks of its page.
class APP_EXPORT EditMenuItemUi
{
public:
    virtual ~EditMenuItemUi() = default;
    // A message; `sensitive` for failure texts that end in an error's text (shown cleaned).
    virtual void showSnack(const QString &message, bool sensitive) = 0;
    // An option picture: picked, cropped and prepared; none when the user cancelled.
    virtual QCoro::Task<std::optional<EditorPickedImage>> pickOptionImageFile() = 0;
    // The item picture's file contents (empty when unreadable); none when cancelled.
    virtual QCoro::Task<std::optional<QByteArray>> pickImageFile() = 0;
    // The square crop dialog (not closed by a click outside); none when cancelled.
    virtual QCoro::Task<std::optional<QByteArray>> cropSquareImage(QByteArray bytes, QString title) = 0;
    // "Delete Item" for the name; true only for "Delete".
    virtual QCoro::Task<bool> confirmDeleteItem(QString name) = 0;
    // The page closes with this result (true after a save or a delete).
    virtual void closeEditor(bool result) = 0;

    // The picker sheets answer with the chosen entry's id (a category's key) or their marker
    // ("__manage__", "__manage_templates__"); none when dismissed.
    virtual QCoro::Task<std::optional<QString>> pickCategorySheet(QList<MenuCategory> categories, QString selectedKey);
    virtual QCoro::Task<std::optional<QString>> pickVariationTemplateSheet(QList<VariationTemplate> templates);
    virtual QCoro::Task<std::optional<QString>> pickAddOnTemplateSheet(QList<AddonGroupDraft> templates);
    // The managers; true when they changed something.
    virtual QCoro::Task<bool> openCategoryManager(QList<MenuCategory> categories, QList<MenuItemAdmin> items,
                                                  FeaturedContentType featured);
    virtual QCoro::Task<bool> openSubcategoryManager(QString categoryId, QString categoryName);
    // The option template list on the given tab (0 variations, 1 add-on groups), until it closes.
    virtual QCoro::Task<void> openTemplateScreen(int tab);
};

// One entry of the subcategory dropdown ("" is no subcategory).
struct APP_EXPORT SubcategoryChoice {
    QString value;
    QString label;
};

// The fields of a branch override body.
struct APP_EXPORT BranchOverrideFields {
    bj::array addOnGroups;
    std::optional<bj::object> schedule;
    QString categoryId;
    std::optional<QString> description;
    qint64 discount = 0;
    qint64 displayOrder = 0;
    bool isAvailable = true;
    bool isFeatured = false;
    std::optional<qint64> points;
    bool rewardEnabled = false;
    QString name;
    qint64 price = 0;
    bj::array variationGroups;
};

namespace edititem {

// The schedule day codes with their chip labels, in the order a save sends them.
APP_EXPORT const QList<std::pair<QString, QString>> &scheduleDayOptions();
// Codes in order of first appearance: "DAILY" alone wins, "WEEKDAYS"/"WEEKENDS" expand,
// unknown words go, and nothing left means {"DAILY"}.
APP_EXPORT QStringList normalizeScheduleDays(const QStringList &days);
// An integer as it is, another number truncated toward zero, else text parsed as an integer.
APP_EXPORT qint64 asInt(const bj::value *value, qint64 fallback);
// A bool as it is, a number when not 0, text "true"/"1"/"yes"; blank text gives `fallback`.
APP_EXPORT bool asBool(const bj::value *value, bool fallback);
// Lower-case a-z/0-9 runs joined by "-"; "item" when nothing is left.
APP_EXPORT QString slugify(const QString &text);
// "H:mm" or "HH:mm", hour 0-23, minute two digits (blanks around allowed).
APP_EXPORT std::optional<std::pair<int, int>> parseScheduleTime(const QString &text);
APP_EXPORT QString formatScheduleTime(int hour, int minute);
APP_EXPORT std::optional<QString> normalizeScheduleTime(const QString &text);

} // namespace edititem

class APP_EXPORT EditMenuItemModel : public QObject
{
    Q_OBJECT
public:
    // `item`: none for a new item. Nothing happens before start().
    EditMenuItemModel(std::optional<MenuItemAdmin> item, QList<MenuItemAdmin> items, QList<MenuCategory> categories,
                      EditMenuItemUi *ui, QObject *parent = nullptr);
    ~EditMenuItemModel() override;

    // Fills the fields and starts the loads (the existing item's, the add-on templates').
    void start();
    // The page closed: loads finishing later change nothing, messages stop, fields are released.
    void close();
    bool isClosed() const { return m_closed; }

    // ---- Given and fixed ----
    const std::optional<MenuItemAdmin> &item() const { return m_item; }
    const QList<MenuItemAdmin> &items() const { return m_items; }
    bool isNew() const { return m_isNew; }
    const QString &itemId() const { return m_itemId; }
    const QString &initialStoragePath() const { return m_initialStoragePath; }
    const QString &initialImageVersionToken() const { return m_initialImageVersionToken; }
    const std::optional<QString> &initialImageUrl() const { return m_initialImageUrl; }

    // ---- Fields ----
    EditorTextField *nameCtrl() const { return m_nameCtrl; }
    EditorTextField *descCtrl() const { return m_descCtrl; }
    EditorTextField *priceCtrl() const { return m_priceCtrl; }
    EditorTextField *discountCtrl() const { return m_discountCtrl; }
    EditorTextField *scheduleStartCtrl() const { return m_scheduleStartCtrl; }
    EditorTextField *scheduleEndCtrl() const { return m_scheduleEndCtrl; }
    EditorTextField *scheduleMessageCtrl() const { return m_scheduleMessageCtrl; }
    EditorTextField *loyaltyPointsCtrl() const { return m_loyaltyPointsCtrl; }
    DiscountScheduleController *discountSchedule() const { return m_discountSchedule; }
    const QString &initialDiscountText() const { return m_initialDiscountText; }
    const bj::object &branchItemData() const { return m_branchItemData; }
    const bj::object &baseItemData() const { return m_baseItemData; }
    const QList<MenuCategory> &categories() const { return m_categories; }
    const QString &category() const { return m_category; }
    const std::optional<QString> &baseCategoryId() const { return m_baseCategoryId; }
    const std::optional<QString> &initialSubcategoryId() const { return m_initialSubcategoryId; }
    const std::optional<QString> &selectedSubcategoryId() const { return m_selectedSubcategoryId; }
    bool subcategoryChanged() const { return m_subcategoryChanged; }
    const QList<VariationDraft *> &variations() const { return m_variations; }
    const QList<AddonGroupDraft> &addOnTemplates() const { return m_addOnTemplates; }
    bool loadingAddOnTemplates() const { return m_loadingAddOnTemplates; }
    const QList<ItemAddOnDraft *> &addOnGroups() const { return m_addOnGroups; }
    bool availableForAllBranches() const { return m_availableForAllBranches; }
    bool saving() const { return m_saving; }
    bool loadingExisting() const { return m_loadingExisting; }
    bool detailsLoaded() const { return m_detailsLoaded; }
    bool scheduleEnabled() const { return m_scheduleEnabled; }
    bool initialScheduleEnabled() const { return m_initialScheduleEnabled; }
    const QStringList &scheduleDays() const { return m_scheduleDays; }
    bool loyaltyRewardEnabled() const { return m_loyaltyRewardEnabled; }

    // ---- Scope ----
    // The selected branch when it is a UUID, else the profile's UUID branch.
    std::optional<QString> selectedBranchIdForItemScope() const;
    bool canChooseAllBranches() const;
    bool appliesToAllBranches() const;
    bool isMultiBrandTenant() const;
    bool canAssignSubcategory() const;
    // The first category that is not "other" and has a UUID id; "" when none.
    QString defaultCategoryKey() const;
    // The all-branches switch: the discount field and schedule follow the new scope.
    void setAvailableForAllBranches(bool all);

    // Fills the discount field and schedule for the current scope (nothing for a new item).
    void hydrateDiscountScope();
    void hydrateSchedule(const std::optional<ItemAvailabilitySchedule> &schedule);

    // ---- Variation groups ----
    // The base price as an integer, clamped to 0..1,000,000,000 (0 when it does not read).
    qint64 itemBasePrice() const;
    // A single group keeps exactly one default (the first marked, else the first option), and
    // the default shows the base price.
    void ensureSingleDefault(VariationDraft *group);
    void syncDefaultVariationPricesToBasePrice();
    void selectDefaultOption(VariationDraft *group, int index);
    void toggleVariationTemplateLink(VariationDraft *group);
    void setOptionsExpanded(VariationDraft *group, bool expanded);
    void addVariation();
    void removeVariation(int index);
    void addOption(VariationDraft *group);
    void removeOption(VariationDraft *group, int index);
    void addUpgradeGroup(VariationOptionDraft *option);
    void removeUpgradeGroup(VariationOptionDraft *option, VariationUpgradeGroupDraft *upgradeGroup);
    void addUpgradeOption(VariationUpgradeGroupDraft *upgradeGroup);
    void removeUpgradeOption(VariationUpgradeGroupDraft *upgradeGroup, VariationUpgradeOptionDraft *upgradeOption);
    void clearVariationOptionImage(VariationOptionDraft *option);
    QCoro::Task<void> pickVariationOptionImage(VariationOptionDraft *option);
    // Sorted by lower-cased name; AdminApiException "Session expired. Please login again."
    // without a token.
    QCoro::Task<QList<VariationTemplate>> loadVariationTemplates();
    // Sorted by "displayOrder", then name.
    QCoro::Task<QList<bj::object>> loadVariationTemplateOptions(QString templateId);
    // A loaded item's groups ("variationGroups", else the flat "variations") as new drafts.
    QCoro::Task<QList<VariationDraft *>> readVariationGroups(bj::object itemMap);

    // ---- Add-on groups ----
    // The templates with their options; fills addOnTemplates().
    QCoro::Task<void> loadAddOnGroups();
    // A stored item's "addOnGroups" as new drafts, matched against addOnTemplates() as it is now.
    QCoro::Task<QList<ItemAddOnDraft *>> readAddOnGroups(bj::object itemMap);
    QString localAddOnGroupId() const;
    // Replaces the item's groups (they become the model's); the former ones go after the
    // current event.
    void setAddOnGroups(QList<ItemAddOnDraft *> groups);
    // The "addOnGroups" of an item write, or none after a message. With `optionImageFiles` the
    // option pictures are added to it.
    std::optional<bj::array> buildApiAddOnGroups(const QString &itemType,
                                                 QList<AdminMultipartFilePart> *optionImageFiles = nullptr,
                                                 const QString &partPrefix = QStringLiteral("item"));
    // Throws AdminApiException for an option without a name.
    bj::array buildAddOnOptionsPayload(const ItemAddOnDraft *group, int groupIndex,
                                       QList<AdminMultipartFilePart> *optionImageFiles, const QString &partPrefix) const;

    // ---- Picture, duplicate names, delete ----
    const std::optional<QByteArray> &pickedImageBytes() const { return m_pickedImageBytes; }
    // Pick, crop ("Crop item image") and prepare a new item picture.
    QCoro::Task<void> pickImage();
    // The 720 × 720 PNG, or none after the optimizer's message.
    QCoro::Task<std::optional<QByteArray>> prepareImageBytes(QByteArray bytes);
    // Trimmed; "" for blanks and the texts null, none and undefined in any case.
    static QString normalizedStoragePath(const QString &path);
    static bool hasValidStoragePath(const QString &path);
    bool hasDuplicateNameInSelectedCategory(const QString &name) const;
    QCoro::Task<bool> confirmDeleteItem(QString name);
    QCoro::Task<void> deleteItem();

    // ---- Save ----
    // Checks in a fixed order (the first problem is shown and nothing is sent), then creates,
    // updates for all branches, or writes the selected branch's override; closes with true.
    QCoro::Task<void> save();
    bj::object subcategoryPayload() const;
    QStringList orderedScheduleDays() const;
    // The switched-on schedule object, or none (with a message when it is on but incomplete).
    std::optional<bj::object> buildAvailabilitySchedulePayload();
    // What "availabilitySchedule" carries, or none when the key is left out.
    std::optional<bj::object> availabilityScheduleForSave(const std::optional<bj::object> &built) const;
    bj::object buildBranchOverridePayload(const BranchOverrideFields &fields) const;
    // The checked group list (empty without groups), or none after a message.
    std::optional<bj::array> buildVariationsPayload();
    std::optional<bj::array> buildVariationUpgradeGroupsPayload(const QList<VariationUpgradeGroupDraft *> &groups,
                                                                const QString &context);
    // Finds or creates the templates that exist only here; returns the list with the back
    // end's ids and writes them into the drafts once every group is done.
    QCoro::Task<bj::array> syncTemplatesToApi(QString token, bj::array groups);
    QCoro::Task<std::optional<VariationTemplate>> findTemplateByName(QString name);
    bj::array buildApiVariationGroups(const bj::array &groups, QList<AdminMultipartFilePart> *optionImageFiles = nullptr,
                                      const QString &partPrefix = QStringLiteral("item")) const;

    // ---- Edits the form makes ----
    void setScheduleEnabled(bool enabled);
    void setScheduleDays(const QStringList &days);
    void setLoyaltyRewardEnabled(bool enabled);
    // The subcategory picker's choice (none: no subcategory); marks the subcategory changed.
    void setSelectedSubcategoryId(std::optional<QString> subcategoryId);

    // ---- Schedule ----
    // "DAILY" and single days exclude each other; removing the last single day selects "DAILY".
    void toggleScheduleDay(const QString &key);
    // Both times valid and the end earlier than the start.
    bool scheduleCrossesMidnight() const;
    void setScheduleTime(EditorTextField *field, int hour, int minute);

    // ---- Category and subcategory ----
    static constexpr const char *manageMarker = "__manage__";
    static constexpr const char *manageTemplatesMarker = "__manage_templates__";
    // Not "other" and a UUID id, in list order: only these can be chosen.
    QList<MenuCategory> serverCategories() const;
    QString categoryName(const QString &idOrKey) const;
    const MenuCategory *selectedCategory() const;
    // Another category than the selected one drops the subcategory.
    void selectCategory(const QString &key);
    QList<SubcategoryChoice> subcategoryChoices() const;
    QString subcategoryValue() const;
    QString subcategoryHelpText() const;
    bool canChangeSubcategory() const;
    // The category sheet, or the manager when no category can be chosen.
    QCoro::Task<void> pickCategory();
    // Reloads the categories after the manager changed something; a failed reload is shown.
    QCoro::Task<void> openManageCategories();
    QCoro::Task<void> openManageSubcategories();
    // Throws on failure ("Session expired. Please login again." without a token).
    QCoro::Task<void> reloadCategoriesFromApi();
    // The reloaded list replaces the categories; a selection that went is repaired.
    void applyReloadedCategories(QList<MenuCategory> merged);

    // ---- From templates ----
    QCoro::Task<void> addVariationFromTemplate();
    QCoro::Task<std::optional<VariationTemplate>> pickVariationTemplate();
    // A linked, collapsed group from a template's options, or a message and nothing added.
    void addVariationFromTemplateOptions(const VariationTemplate &tmpl, const QList<bj::object> &options);
    QCoro::Task<void> openManageTemplates(int tab);

    // ---- Add-on groups ----
    void addCustomAddOnGroup();
    QCoro::Task<void> addAddOnFromTemplate();
    QCoro::Task<std::optional<AddonGroupDraft>> pickAddOnTemplate();
    void toggleAddOnTemplateLink(ItemAddOnDraft *group);
    void setAddOnOptionsExpanded(ItemAddOnDraft *group, bool expanded);
    void removeAddOnGroup(int index);
    void addAddOnOption(ItemAddOnDraft *group);
    void removeAddOnOption(ItemAddOnDraft *group, int index);
    QCoro::Task<void> pickAddOnOptionImage(ItemAddOnOptionDraft *option);
    void clearAddOnOptionImage(ItemAddOnOptionDraft *option);

    // Shown only while the page is open.
    void showSnack(const QString &message, bool sensitive = false);

Q_SIGNALS:
    // Any field or flag the page shows changed ("setState").
    void changed();

private:
    QCoro::Task<void> loadExistingVariations();
    QCoro::Task<QString> accessToken() const;
    void primeInitialImageUrl();
    // Released after the current event, so no view still shows them.
    void releaseLater(QObject *draft);
    // A category or subcategory manager that wrote reloads the categories; a failed reload keeps
    // the list and is told after `failurePrefix`.
    QCoro::Task<void> runCategoryManager(std::function<QCoro::Task<bool>()> open, QString failurePrefix);
    // Variation and add-on drafts are edited alike: these serve both kinds.
    template<typename Group>
    void setGroupExpanded(Group *group, bool expanded);
    template<typename Draft>
    void removeDraftAt(QList<Draft *> &drafts, int index);
    template<typename OptionDraft>
    void clearOptionImage(OptionDraft *option);
    template<typename OptionDraft>
    QCoro::Task<void> pickOptionImage(OptionDraft *option);
    // Closes the page with true.
    void finish();

    std::optional<MenuItemAdmin> m_item;
    QList<MenuItemAdmin> m_items;
    EditMenuItemUi *m_ui;
    bool m_started = false;
    bool m_closed = false;

    bool m_isNew = true;
    QString m_itemId;
    QString m_initialStoragePath;
    QString m_initialImageVersionToken;
    std::optional<QString> m_initialImageUrl;
    std::optional<QByteArray> m_pickedImageBytes;
    EditorTextField *m_nameCtrl;
    EditorTextField *m_descCtrl;
    EditorTextField *m_priceCtrl;
    EditorTextField *m_discountCtrl;
    QString m_initialDiscountText = QStringLiteral("0");
    DiscountScheduleController *m_discountSchedule;
    bj::object m_branchItemData;
    bj::object m_baseItemData;
    QList<MenuCategory> m_categories;
    QString m_category;
    std::optional<QString> m_baseCategoryId;
    std::optional<QString> m_initialSubcategoryId;
    std::optional<QString> m_selectedSubcategoryId;
    bool m_subcategoryChanged = false;
    QList<VariationDraft *> m_variations;
    QList<AddonGroupDraft> m_addOnTemplates;
    bool m_loadingAddOnTemplates = false;
    QList<ItemAddOnDraft *> m_addOnGroups;
    bool m_availableForAllBranches = false;
    bool m_saving = false;
    bool m_loadingExisting = false;
    bool m_detailsLoaded = false;
    bool m_scheduleEnabled = false;
    bool m_initialScheduleEnabled = false;
    QStringList m_scheduleDays;
    EditorTextField *m_scheduleStartCtrl;
    EditorTextField *m_scheduleEndCtrl;
    EditorTextField *m_scheduleMessageCtrl;
    bool m_loyaltyRewardEnabled = false;
    EditorTextField *m_loyaltyPointsCtrl;
};

template<typename Group>
void EditMenuItemModel::setGroupExpanded(Group *group, bool expanded)
{
    if (!group)
        return;
    group->optionsExpanded = expanded;
    Q_EMIT changed();
}

template<typename Draft>
void EditMenuItemModel::removeDraftAt(QList<Draft *> &drafts, int index)
{
    if (index < 0 || index >= drafts.size())
        return;
    Draft *removed = drafts.takeAt(index);
    Q_EMIT changed();
    releaseLater(removed);
}

template<typename OptionDraft>
void EditMenuItemModel::clearOptionImage(OptionDraft *option)
{
    if (!option || m_saving)
        return;
    option->imageBytes.reset();
    option->imageFileName.reset();
    option->removeImage = !option->imageUrl.trimmed().isEmpty();
    Q_EMIT changed();
}

template<typename OptionDraft>
QCoro::Task<void> EditMenuItemModel::pickOptionImage(OptionDraft *option)
{
    if (!option || m_saving || !m_ui)
        co_return;
    QPointer<EditMenuItemModel> self(this);
    QPointer<OptionDraft> target(option);
    QCoro::Task<std::optional<EditorPickedImage>> picking = m_ui->pickOptionImageFile();
    const std::optional<EditorPickedImage> picked = co_await std::move(picking);
    if (!picked || !self || m_closed || !target)
        co_return;
    target->imageBytes = picked->bytes;
    target->imageFileName = picked->fileName;
    target->removeImage = false;
    Q_EMIT changed();
}
