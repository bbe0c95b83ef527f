// The item editor's choices made through pickers and managers: schedule days and times, the
// category and subcategory, groups added from templates, and the add-on group edits.

#include "screen_models/edit_menu/edit_menu_item_model.h"

#include "api/category_api_handler.h"
#include "services/admin_session.h"
#include "services/restaurant_brand_service.h"
#include "utils/helper/uuid_helper.h"

#include <QPointer>

#include <algorithm>

// ---- Default answers of the page port (a page without sheets chooses nothing) ------------

QCoro::Task<std::optional<QString>> EditMenuItemUi::pickCategorySheet(QList<MenuCategory>, QString)
{
    // The empty answer makes pickCategory() return before selectCategory(), so the item keeps its
    // current category.
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> EditMenuItemUi::pickVariationTemplateSheet(QList<VariationTemplate>)
{
    co_return std::nullopt;
}

// An empty answer ends addAddOnFromTemplate() without appending a group and without a message.
QCoro::Task<std::optional<QString>> EditMenuItemUi::pickAddOnTemplateSheet(QList<AddonGroupDraft>)
{
    co_return std::nullopt;
}

// The result tells whether the manager wrote something. False lets runCategoryManager() skip the
// reload from the API.
QCoro::Task<bool> EditMenuItemUi::openCategoryManager(QList<MenuCategory>, QList<MenuItemAdmin>, FeaturedContentType)
{
    co_return false;
}

QCoro::Task<bool> EditMenuItemUi::openSubcategoryManager(QString, QString)
{
    co_return false;
}

// Returns no result, so openManageTemplates() can't tell whether templates were edited and reloads
// the add-on groups whenever the screen finishes.
QCoro::Task<void> EditMenuItemUi::openTemplateScreen(int)
{
    co_return;
}

// ---- Schedule ----------------------------------------------------------------------------

void EditMenuItemModel::toggleScheduleDay(const QString &key)
{
    if (m_saving)
        return;
    // Normalised so that " mon " and "MON" toggle the same entry.
    const QString day = key.trimmed().toUpper();
    if (day.isEmpty())
        return;
    // DAILY stands alone: choosing it replaces all single days, and choosing it again leaves it
    // set.
    if (day == u"DAILY") {
        m_scheduleDays = {day};
    } else {
        // A single day ends DAILY before it is toggled. From {DAILY}, MON gives {MON}; TUE then
        // gives {MON, TUE}; MON again gives {TUE}.
        m_scheduleDays.removeAll(QStringLiteral("DAILY"));
        if (m_scheduleDays.contains(day))
            m_scheduleDays.removeAll(day);
        else
            m_scheduleDays.append(day);
        // The list never stays empty here: switching off the last single day turns the schedule
        // back to DAILY.
        if (m_scheduleDays.isEmpty())
            m_scheduleDays = {QStringLiteral("DAILY")};
    }
    Q_EMIT changed();
}

// Compares both times as minutes of the day. 22:00 to 02:00 gives 120 < 1320, so it crosses; 09:00
// to 17:00 gives 1020 < 540, so it doesn't. Equal times don't count as crossing, and neither does
// a start or end that can't be parsed.
bool EditMenuItemModel::scheduleCrossesMidnight() const
{
    const auto start = edititem::parseScheduleTime(m_scheduleStartCtrl->text());
    const auto end = edititem::parseScheduleTime(m_scheduleEndCtrl->text());
    if (!start || !end)
        return false;
    return end->first * 60 + end->second < start->first * 60 + start->second;
}

void EditMenuItemModel::setScheduleTime(EditorTextField *field, int hour, int minute)
{
    if (!field || m_closed)
        return;
    // The field itself signals only when its text differs, while changed() below is emitted even
    // if the same time was picked again.
    field->setText(edititem::formatScheduleTime(hour, minute));
    Q_EMIT changed();
}

// ---- Category and subcategory ------------------------------------------------------------

QList<MenuCategory> EditMenuItemModel::serverCategories() const
{
    QList<MenuCategory> servers;
    for (const MenuCategory &category : m_categories) {
        // Leaves out the "other" group and entries whose id is not a UUID, so the pickers and the
        // category manager are offered only categories with a server-style id.
        if (category.key != u"other" && UuidHelper::isUuid(QStringView(category.id)))
            servers.append(category);
    }
    return servers;
}

// Accepts an id or a key, since both are normalised first. A category with a blank name and a key
// that matches no category both fall back to the label derived from the key.
QString EditMenuItemModel::categoryName(const QString &idOrKey) const
{
    const QString key = menulib::categoryKey(idOrKey);
    for (const MenuCategory &category : m_categories) {
        if (category.key == key) {
            const QString name = category.name.trimmed();
            return name.isEmpty() ? menulib::categoryLabel(key) : name;
        }
    }
    return menulib::categoryLabel(key);
}

// The pointer refers into m_categories and is valid only until that list changes, so don't hold it
// across an await or a reload. Null means the current key has no entry in the list.
const MenuCategory *EditMenuItemModel::selectedCategory() const
{
    const QString key = menulib::categoryKey(m_category);
    for (const MenuCategory &category : m_categories) {
        if (category.key == key)
            return &category;
    }
    return nullptr;
}

void EditMenuItemModel::selectCategory(const QString &key)
{
    const QString chosen = menulib::categoryKey(key);
    // A subcategory belongs to one category, so a real change drops it and marks the subcategory
    // as changed. Picking the same category again keeps the chosen subcategory and leaves the mark
    // alone.
    if (m_category != chosen) {
        m_selectedSubcategoryId.reset();
        m_subcategoryChanged = true;
    }
    m_category = chosen;
    Q_EMIT changed();
}

// Builds the list in a fixed order: the "None" entry with an empty id, a placeholder for an
// unresolved current value, then the active subcategories. With a and b active and c selected, the
// result is None, c, a, b.
QList<SubcategoryChoice> EditMenuItemModel::subcategoryChoices() const
{
    QList<MenuSubcategory> active;
    if (const MenuCategory *category = selectedCategory()) {
        for (const MenuSubcategory &sub : category->subcategories) {
            if (sub.isActive)
                active.append(sub);
        }
    }
    QList<SubcategoryChoice> choices;
    // The wording depends on whether the category has active subcategories: only then are
    // unassigned items shown under Others.
    choices.append({QString(), active.isEmpty() ? QStringLiteral("None — directly under category") : QStringLiteral("None — Others")});
    const QString value = subcategoryValue();
    const bool known = std::any_of(active.cbegin(), active.cend(), [&value](const MenuSubcategory &sub) { return sub.id == value; });
    // Keeps the current value among the choices even when its subcategory is inactive or absent
    // from the loaded category; otherwise the selection would have no matching entry.
    if (!value.isEmpty() && !known)
        choices.append({value, QStringLiteral("Current subcategory (refresh to resolve)")});
    for (const MenuSubcategory &sub : std::as_const(active))
        choices.append({sub.id, sub.name});
    return choices;
}

// Reads as empty while assignment isn't possible, although m_selectedSubcategoryId itself is left
// untouched. An empty string therefore covers both "none chosen" and "can't be assigned here".
QString EditMenuItemModel::subcategoryValue() const
{
    return canAssignSubcategory() ? m_selectedSubcategoryId.value_or(QString()) : QString();
}

QString EditMenuItemModel::subcategoryHelpText() const
{
    return canAssignSubcategory()
        ? QStringLiteral("Subcategories are shared across this item’s branches. Unassigned items appear in Others when this category has groups.")
        : QStringLiteral("This branch uses a different category. Subcategories can only be assigned to the item’s original category, or when editing all branches.");
}

// Stays false until the item's details are loaded, and during a save, even where the category
// itself would allow a subcategory.
bool EditMenuItemModel::canChangeSubcategory() const
{
    return !m_saving && m_detailsLoaded && canAssignSubcategory();
}

QCoro::Task<void> EditMenuItemModel::pickCategory()
{
    if (m_saving || !m_ui)
        co_return;
    const QList<MenuCategory> servers = serverCategories();
    // With nothing to pick from, the category manager opens directly instead of an empty sheet.
    if (servers.isEmpty()) {
        QCoro::Task<void> managing = openManageCategories();
        co_await std::move(managing);
        co_return;
    }
    // The model may be destroyed while the sheet is open. After the await, self must be tested
    // before m_closed, because reading a member of a deleted model is undefined.
    QPointer<EditMenuItemModel> self(this);
    QCoro::Task<std::optional<QString>> asking = m_ui->pickCategorySheet(servers, menulib::categoryKey(m_category));
    const std::optional<QString> answer = co_await std::move(asking);
    if (!self || m_closed || !answer)
        co_return;
    // The sheet can answer with a marker instead of a category key; it must be handled before
    // selectCategory(), which would take it for a key.
    if (*answer == QLatin1String(manageMarker)) {
        QCoro::Task<void> managing = openManageCategories();
        co_await std::move(managing);
        co_return;
    }
    selectCategory(*answer);
}

QCoro::Task<void> EditMenuItemModel::openManageCategories()
{
    if (m_saving || !m_ui)
        co_return;
    QList<MenuCategory> categories = serverCategories();
    // Categories without an order are sorted at unorderedCategoryPosition. Equal positions go by
    // name regardless of case, so "bar" precedes "Cafe" at the same order, and entries equal in
    // both keep their previous sequence.
    std::stable_sort(categories.begin(), categories.end(), [](const MenuCategory &a, const MenuCategory &b) {
        const qint64 orderA = a.hasOrder ? a.order : menulib::unorderedCategoryPosition;
        const qint64 orderB = b.hasOrder ? b.order : menulib::unorderedCategoryPosition;
        if (orderA != orderB)
            return orderA < orderB;
        return QString::compare(a.name.toLower(), b.name.toLower()) < 0;
    });
    QPointer<EditMenuItemModel> self(this);
    QCoro::Task<FeaturedContentType> resolving = menulib::resolveCurrentFeaturedContentType();
    const FeaturedContentType featured = co_await std::move(resolving);
    if (!self || m_closed)
        co_return;
    // Captures the sorted list and the resolved content type by value; m_items is read when
    // runCategoryManager() calls this.
    const auto open = [this, categories, featured] { return m_ui->openCategoryManager(categories, m_items, featured); };
    QCoro::Task<void> managing = runCategoryManager(open, QStringLiteral("Could not refresh categories: "));
    co_await std::move(managing);
}

QCoro::Task<void> EditMenuItemModel::openManageSubcategories()
{
    const MenuCategory *category = selectedCategory();
    // Needs a category with a UUID, because the subcategory manager is opened by category id.
    if (m_saving || !m_ui || !category || !UuidHelper::isUuid(QStringView(category->id)))
        co_return;
    // Copied out because the pointer leads into m_categories, which can be replaced while the
    // manager is open.
    const QString categoryId = category->id;
    const QString categoryName = category->name;
    const auto open = [this, categoryId, categoryName] { return m_ui->openSubcategoryManager(categoryId, categoryName); };
    QCoro::Task<void> managing = runCategoryManager(open, QStringLiteral("Could not refresh subcategories: "));
    co_await std::move(managing);
}

// Shared path of both managers: opens one, waits for it, and reloads the categories only if it
// reports a write. The callable is taken by value so that it lives as long as this coroutine.
QCoro::Task<void> EditMenuItemModel::runCategoryManager(std::function<QCoro::Task<bool>()> open, QString failurePrefix)
{
    QPointer<EditMenuItemModel> self(this);
    QCoro::Task<bool> managing = open();
    const bool wrote = co_await std::move(managing);
    if (!self || m_closed || !wrote)
        co_return;
    // Covers the reload alone, which is why the prefixes speak of refreshing. An exception from
    // the manager itself passes on to the caller.
    try {
        QCoro::Task<void> reloading = reloadCategoriesFromApi();
        co_await std::move(reloading);
    } catch (...) {
        if (self && !m_closed)
            showSnack(failurePrefix + exceptionText(std::current_exception()), true);
    }
}

QCoro::Task<void> EditMenuItemModel::reloadCategoriesFromApi()
{
    QPointer<EditMenuItemModel> self(this);
    QCoro::Task<QString> asking = accessToken();
    const QString token = co_await std::move(asking);
    // The brands must be loaded before the selected brand id is read on the next step, since that
    // id scopes the category request.
    QCoro::Task<QList<RestaurantBrand>> brands = RestaurantBrandService::instance().ensureLoaded();
    co_await std::move(brands);
    const std::optional<QString> brandId = RestaurantBrandService::instance().selectedBrandIdForApi();
    QCoro::Task<QList<bj::object>> fetching = CategoryApiHandler::instance().fetchMenuCategories(token, brandId, true);
    const QList<bj::object> maps = co_await std::move(fetching);
    // One check after the last await is enough: the steps since the token arrived use only locals
    // and the service singletons, and members are touched again only below. Failures propagate to
    // runCategoryManager(), which shows them.
    if (!self || m_closed)
        co_return;
    applyReloadedCategories(menulib::mergeCategoriesFromApi(m_items, maps));
}

// Replaces the list first and then repairs the selection against it, so that the category and
// subcategory don't point at entries the reload removed.
void EditMenuItemModel::applyReloadedCategories(QList<MenuCategory> merged)
{
    m_categories = std::move(merged);
    const MenuCategory *selected = selectedCategory();
    // The chosen category is gone: fall back to the default one. This counts as a subcategory
    // change, since the old subcategory belonged to the removed category.
    if (!selected) {
        m_category = defaultCategoryKey();
        m_selectedSubcategoryId.reset();
        m_subcategoryChanged = true;
    } else if (m_selectedSubcategoryId) {
        const QString id = *m_selectedSubcategoryId;
        // Searches all subcategories, active or not, so one that was merely deactivated stays
        // selected and appears in subcategoryChoices() as the placeholder.
        const bool held = std::any_of(selected->subcategories.cbegin(), selected->subcategories.cend(),
                                      [&id](const MenuSubcategory &sub) { return sub.id == id; });
        if (!held) {
            // Gone from the server: nothing to send for it.
            m_selectedSubcategoryId.reset();
            m_subcategoryChanged = false;
        }
    }
    Q_EMIT changed();
}

// ---- From templates ----------------------------------------------------------------------

QCoro::Task<void> EditMenuItemModel::addVariationFromTemplate()
{
    QPointer<EditMenuItemModel> self(this);
    try {
        QCoro::Task<std::optional<VariationTemplate>> picking = pickVariationTemplate();
        const std::optional<VariationTemplate> tmpl = co_await std::move(picking);
        // An empty result covers a dismissed sheet, an empty template list and a detour to the
        // template manager. Each ends the action without an error.
        if (!tmpl || !self || m_closed)
            co_return;
        // The options are fetched separately by template id, and the group is added only once they
        // have arrived, so a failed load leaves the item's variations as they were.
        QCoro::Task<QList<bj::object>> loading = loadVariationTemplateOptions(tmpl->id);
        const QList<bj::object> options = co_await std::move(loading);
        if (!self || m_closed)
            co_return;
        addVariationFromTemplateOptions(*tmpl, options);
    } catch (...) {
        if (self && !m_closed)
            showSnack(QStringLiteral("Failed to load template: ") + exceptionText(std::current_exception()), true);
    }
}

QCoro::Task<std::optional<VariationTemplate>> EditMenuItemModel::pickVariationTemplate()
{
    QPointer<EditMenuItemModel> self(this);
    QCoro::Task<QList<VariationTemplate>> loading = loadVariationTemplates();
    const QList<VariationTemplate> templates = co_await std::move(loading);
    if (!self || m_closed || !m_ui)
        co_return std::nullopt;
    if (templates.isEmpty()) {
        showSnack(QStringLiteral("No variation templates found. Create one first."));
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> asking = m_ui->pickVariationTemplateSheet(templates);
    const std::optional<QString> answer = co_await std::move(asking);
    if (!self || m_closed || !answer)
        co_return std::nullopt;
    // Going to the manager ends this pick. The user starts the action again to choose from the
    // edited templates.
    if (*answer == QLatin1String(manageTemplatesMarker)) {
        QCoro::Task<void> managing = openManageTemplates(0);
        co_await std::move(managing);
        co_return std::nullopt;
    }
    // Looks the answer up in the same list the sheet was given. An id that matches nothing is
    // treated as no choice.
    for (const VariationTemplate &tmpl : templates) {
        if (tmpl.id == *answer)
            co_return VariationTemplate(tmpl);
    }
    co_return std::nullopt;
}

QCoro::Task<void> EditMenuItemModel::openManageTemplates(int tab)
{
    if (m_saving || !m_ui)
        co_return;
    QPointer<EditMenuItemModel> self(this);
    QCoro::Task<void> showing = m_ui->openTemplateScreen(tab);
    co_await std::move(showing);
    if (!self || m_closed)
        co_return;
    // Runs after either tab, so add-on templates edited on that screen are available for the next
    // pick.
    QCoro::Task<void> reloading = loadAddOnGroups();
    co_await std::move(reloading);
}

// ---- Add-on groups -----------------------------------------------------------------------

void EditMenuItemModel::addCustomAddOnGroup()
{
    m_addOnGroups.append(ItemAddOnDraft::empty(localAddOnGroupId(), this));
    Q_EMIT changed();
}

QCoro::Task<void> EditMenuItemModel::addAddOnFromTemplate()
{
    QPointer<EditMenuItemModel> self(this);
    try {
        // Loads only when no templates are held yet; otherwise the held list is offered without
        // waiting. If it is still empty after loading, pickAddOnTemplate() tells the user.
        if (m_addOnTemplates.isEmpty()) {
            QCoro::Task<void> loading = loadAddOnGroups();
            co_await std::move(loading);
            if (!self || m_closed)
                co_return;
        }
        QCoro::Task<std::optional<AddonGroupDraft>> picking = pickAddOnTemplate();
        const std::optional<AddonGroupDraft> tmpl = co_await std::move(picking);
        if (!tmpl || !self || m_closed)
            co_return;
        m_addOnGroups.append(ItemAddOnDraft::fromTemplate(*tmpl, this));
        Q_EMIT changed();
    } catch (...) {
        if (self && !m_closed)
            showSnack(QStringLiteral("Failed to add add-on template: ") + exceptionText(std::current_exception()), true);
    }
}

QCoro::Task<std::optional<AddonGroupDraft>> EditMenuItemModel::pickAddOnTemplate()
{
    if (!m_ui)
        co_return std::nullopt;
    if (m_addOnTemplates.isEmpty()) {
        showSnack(QStringLiteral("No add-on templates found. Create one first."));
        co_return std::nullopt;
    }
    QPointer<EditMenuItemModel> self(this);
    // A copy, because m_addOnTemplates may be replaced while the sheet is open. The answer is then
    // matched against exactly the templates that were shown.
    const QList<AddonGroupDraft> templates = m_addOnTemplates;
    QCoro::Task<std::optional<QString>> asking = m_ui->pickAddOnTemplateSheet(templates);
    const std::optional<QString> answer = co_await std::move(asking);
    if (!self || m_closed || !answer)
        co_return std::nullopt;
    if (*answer == QLatin1String(manageTemplatesMarker)) {
        // Tab 1 is used for add-on templates, tab 0 for variation templates.
        QCoro::Task<void> managing = openManageTemplates(1);
        co_await std::move(managing);
        co_return std::nullopt;
    }
    for (const AddonGroupDraft &tmpl : templates) {
        if (tmpl.id == *answer)
            co_return AddonGroupDraft(tmpl);
    }
    co_return std::nullopt;
}

// Switches a group between following its template and being edited on its own. Groups that use no
// template are ignored.
void EditMenuItemModel::toggleAddOnTemplateLink(ItemAddOnDraft *group)
{
    if (!group || !group->usesTemplate())
        return;
    // The two branches mirror each other: unlinking captures the linked state before setting the
    // flag, and linking again restores that snapshot before clearing it. Keep them paired, as a
    // restore relies on an earlier capture.
    if (group->unlinkTemplate) {
        group->restoreLinkedSnapshot();
        group->unlinkTemplate = false;
    } else {
        group->captureLinkedSnapshot();
        group->unlinkTemplate = true;
    }
    Q_EMIT changed();
}

void EditMenuItemModel::setAddOnOptionsExpanded(ItemAddOnDraft *group, bool expanded)
{
    setGroupExpanded(group, expanded);
}

void EditMenuItemModel::removeAddOnGroup(int index)
{
    removeDraftAt(m_addOnGroups, index);
}

void EditMenuItemModel::addAddOnOption(ItemAddOnDraft *group)
{
    if (!group)
        return;
    // Expands the group so that the new blank option is visible at once.
    group->optionsExpanded = true;
    group->options.append(ItemAddOnOptionDraft::empty(group));
    Q_EMIT changed();
}

void EditMenuItemModel::removeAddOnOption(ItemAddOnDraft *group, int index)
{
    if (group)
        removeDraftAt(group->options, index);
}

QCoro::Task<void> EditMenuItemModel::pickAddOnOptionImage(ItemAddOnOptionDraft *option)
{
    return pickOptionImage(option);
}

void EditMenuItemModel::clearAddOnOptionImage(ItemAddOnOptionDraft *option)
{
    clearOptionImage(option);
}
