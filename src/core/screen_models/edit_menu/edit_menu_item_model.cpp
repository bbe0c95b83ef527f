/*
 * Holds the working state of the menu item editor: it fills text fields and flags from the item it
 * is opened with, reads the stored item and the add-on templates in coroutines, and turns the
 * add-on groups back into a JSON payload. start() fills what is known at once and launches both
 * reads; loadExistingVariations() then replaces that state with the branch and base views of the
 * item, building variation and add-on drafts on the way. Drafts are QObject children of the model
 * or of their group, so lists are swapped first, changed() is emitted, and the replaced drafts are
 * released last. Coroutines can outlive the page, so they check a QPointer and m_closed after
 * waiting and before they touch the model. Discount figures depend on whether the item is edited
 * for one branch or for all, and are filled again when that choice changes.
 */
#include "screen_models/edit_menu/edit_menu_item_model.h"
#include "api/admin_api_service.h"

#include "api/menu_api_handler.h"
#include "api/template_api_handler.h"
#include "models/brand_branch_scope.h"
#include "platform/clock.h"
#include "screen_models/draft_int.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"
#include "utils/async/detached.h"
#include "utils/helper/uuid_helper.h"
#include "utils/image_url_utils.h"

#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

// The page closed while a read was under way: what was read is dropped.
class EditItemClosed : public std::runtime_error
{
public:
    // Thrown by the group readers when they find the model gone or closed after a wait. It unwinds
    // into the catch-all of loadExistingVariations(), which then leaves the state alone.
    EditItemClosed()
        : std::runtime_error("The item editor closed.")
    {
    }
};

// A JSON null is treated like a missing key, so callers test one pointer for both. The pointer
// refers into `map` and is valid only as long as the map is.
const bj::value *editItemField(const bj::object &map, std::string_view key)
{
    const bj::value *value = map.if_contains(key);
    return value && !value->is_null() ? value : nullptr;
}

QString editItemTrimmed(const bj::object &map, std::string_view key)
{
    return jsonread::text(editItemField(map, key)).trimmed();
}

// The text is not trimmed here, and a present but empty value stays different from a missing one:
// "" gives an empty string, null gives none.
std::optional<QString> editItemOptionalText(const bj::object &map, std::string_view key)
{
    const bj::value *value = editItemField(map, key);
    return value ? std::optional<QString>(jsonread::text(value)) : std::nullopt;
}

bool editItemIsOwner()
{
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    return profile && profile->role() == AdminRole::tenantOwner;
}

// Returns the trimmed id when it is a UUID and none for everything else, so placeholders and blank
// ids never reach a request scope.
std::optional<QString> editItemUuid(const std::optional<QString> &id)
{
    if (!id)
        return std::nullopt;
    const QString trimmed = id->trimmed();
    return UuidHelper::isUuid(QStringView(trimmed)) ? std::optional<QString>(trimmed) : std::nullopt;
}

} // namespace

// ---- Value functions -------------------------------------------------------------------

namespace edititem {

// Codes with their short labels, in display order. The codes are also the list of what
// normalizeScheduleDays() lets through, so a code added here becomes accepted there.
const QList<std::pair<QString, QString>> &scheduleDayOptions()
{
    static const QList<std::pair<QString, QString>> options{
        {QStringLiteral("DAILY"), QStringLiteral("Daily")},
        {QStringLiteral("MONDAY"), QStringLiteral("Mon")},
        {QStringLiteral("TUESDAY"), QStringLiteral("Tue")},
        {QStringLiteral("WEDNESDAY"), QStringLiteral("Wed")},
        {QStringLiteral("THURSDAY"), QStringLiteral("Thu")},
        {QStringLiteral("FRIDAY"), QStringLiteral("Fri")},
        {QStringLiteral("SATURDAY"), QStringLiteral("Sat")},
        {QStringLiteral("SUNDAY"), QStringLiteral("Sun")},
    };
    return options;
}

// Expands the group words, drops repeats and unknown codes, and keeps first-seen order. For
// example {"weekends", " Sunday ", "xyz"} becomes {"SATURDAY", "SUNDAY"}. The result is never
// empty.
QStringList normalizeScheduleDays(const QStringList &days)
{
    QStringList result;
    const auto add = [&result](const QString &code) {
        if (!result.contains(code))
            result.append(code);
    };
    for (const QString &day : days) {
        const QString code = day.trimmed().toUpper();
        if (code.isEmpty())
            continue;
        // Daily covers the other days, so it replaces the whole list wherever it stands:
        // {"MONDAY", "DAILY"} gives {"DAILY"}.
        if (code == u"DAILY")
            return {QStringLiteral("DAILY")};
        if (code == u"WEEKDAYS") {
            for (const char *weekday : {"MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY"})
                add(QString::fromLatin1(weekday));
        } else if (code == u"WEEKENDS") {
            add(QStringLiteral("SATURDAY"));
            add(QStringLiteral("SUNDAY"));
        } else {
            add(code);
        }
    }
    result.removeIf([](const QString &code) {
        const auto &options = scheduleDayOptions();
        return std::none_of(options.begin(), options.end(), [&code](const auto &option) { return option.first == code; });
    });
    // Nothing usable left, whether the input was empty or held unknown codes only, means every
    // day.
    if (result.isEmpty())
        result.append(QStringLiteral("DAILY"));
    return result;
}

// Blanks around the digits of a text value are refused here, so " 5" gives the fallback while "5"
// gives 5.
qint64 asInt(const bj::value *value, qint64 fallback)
{
    return draftInt(value, fallback, DraftIntBlanks::refused);
}

// The fallback stands in only for a missing value or blank text. Other text that is not "true",
// "1" or "yes" is false even when the fallback is true, and a number is true unless it is 0.
bool asBool(const bj::value *value, bool fallback)
{
    if (value && value->is_bool())
        return value->get_bool();
    if (value && value->is_number())
        return value->to_number<double>() != 0.0;
    const QString text = (value ? jsonread::text(value) : QString()).trimmed().toLower();
    if (text.isEmpty())
        return fallback;
    return text == u"true" || text == u"1" || text == u"yes";
}

// Each run of characters outside a-z and 0-9 becomes one hyphen, and hyphens at the ends are cut:
// "Hot & Spicy!" becomes "hot-spicy-" and then "hot-spicy". Text with no such letters or digits
// gives "item", so the result is never empty.
QString slugify(const QString &text)
{
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    QString slug = text.trimmed().toLower();
    slug.replace(others, QStringLiteral("-"));
    while (slug.startsWith(u'-'))
        slug.remove(0, 1);
    while (slug.endsWith(u'-'))
        slug.chop(1);
    return slug.isEmpty() ? QStringLiteral("item") : slug;
}

// Accepts 24-hour times with one or two hour digits and exactly two minute digits: "9:05" gives
// (9, 5), while "24:00" and "9:5" give none.
std::optional<std::pair<int, int>> parseScheduleTime(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^([01]?[0-9]|2[0-3]):([0-5][0-9])\\z"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    return std::pair<int, int>(match.captured(1).toInt(), match.captured(2).toInt());
}

// Pads both parts to two digits, so 9 and 5 give "09:05". The ranges are not checked here;
// parseScheduleTime() does that for typed text.
QString formatScheduleTime(int hour, int minute)
{
    return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

std::optional<QString> normalizeScheduleTime(const QString &text)
{
    const std::optional<std::pair<int, int>> time = parseScheduleTime(text);
    if (!time)
        return std::nullopt;
    return formatScheduleTime(time->first, time->second);
}

} // namespace edititem

// ---- Set-up and closing ----------------------------------------------------------------

EditMenuItemModel::EditMenuItemModel(std::optional<MenuItemAdmin> item, QList<MenuItemAdmin> items,
                                     QList<MenuCategory> categories, EditMenuItemUi *ui, QObject *parent)
    : QObject(parent),
      m_item(std::move(item)),
      m_items(std::move(items)),
      m_ui(ui),
      m_nameCtrl(new EditorTextField(QString(), this)),
      m_descCtrl(new EditorTextField(QString(), this)),
      m_priceCtrl(new EditorTextField(QString(), this)),
      m_discountCtrl(new EditorTextField(QString(), this)),
      m_discountSchedule(new DiscountScheduleController(this)),
      m_categories(std::move(categories)),
      m_scheduleStartCtrl(new EditorTextField(QString(), this)),
      m_scheduleEndCtrl(new EditorTextField(QString(), this)),
      m_scheduleMessageCtrl(new EditorTextField(QString(), this)),
      m_loyaltyPointsCtrl(new EditorTextField(QString(), this))
{
}

EditMenuItemModel::~EditMenuItemModel()
{
    // The QPointers held by waiting coroutines are cleared only in the QObject base destructor.
    // The flag already reads closed while this class's own members are being torn down.
    m_closed = true;
}

// Runs once; later calls return at the guard. Everything the item itself supplies is in place
// before the two reads are launched, because a QCoro task runs at once up to its first real wait.
void EditMenuItemModel::start()
{
    if (m_started)
        return;
    m_started = true;
    const MenuItemAdmin *item = m_item ? &*m_item : nullptr;
    m_isNew = !item;
    m_itemId = item ? item->id : QString();
    m_initialStoragePath = item ? item->storagePath : QString();
    m_initialImageVersionToken = item ? item->imageVersionToken() : QString();
    m_nameCtrl->setText(item ? item->name : QString());
    m_descCtrl->setText(item ? item->description : QString());
    m_priceCtrl->setText(item ? QString::number(item->price) : QString());
    m_discountCtrl->setText(item ? QString::number(item->discountPercent) : QStringLiteral("0"));
    m_initialDiscountText = m_discountCtrl->text();
    // An item without a category opens on the default one, the same as a new item does.
    if (item && !item->categoryId.trimmed().isEmpty())
        m_category = menulib::categoryKey(item->categoryId);
    else
        m_category = defaultCategoryKey();
    if (item) {
        m_selectedSubcategoryId = item->subcategoryId;
        m_initialSubcategoryId = item->subcategoryId;
        m_baseCategoryId = item->categoryId;
    }
    // Connected only after the price text is set, so filling the field does not trigger the sync.
    // From here on each edit of the price rewrites the default options' prices.
    connect(m_priceCtrl, &EditorTextField::textChanged, this, &EditMenuItemModel::syncDefaultVariationPricesToBasePrice);
    // A new item has nothing to fetch, so its details count as loaded from the start. For an
    // existing item the flag turns true only when loadExistingVariations() completes.
    m_detailsLoaded = m_isNew;
    // Only a new item opened by a tenant owner starts out applying to all branches; an existing
    // item starts in the branch scope.
    m_availableForAllBranches = m_isNew && editItemIsOwner();
    m_loyaltyRewardEnabled = item && item->loyaltyRewardEnabled;
    m_loyaltyPointsCtrl->setText(item && item->loyaltyPointsPrice ? QString::number(*item->loyaltyPointsPrice) : QString());
    // The schedule known from the item list is shown first. The detail read calls
    // hydrateSchedule() again with the fetched one.
    hydrateSchedule(item ? item->availabilitySchedule : std::nullopt);
    primeInitialImageUrl();
    if (!m_isNew) {
        // Set before the task is launched, because the load itself clears it, on success and on
        // failure alike.
        m_loadingExisting = true;
        runDetached(loadExistingVariations(), "item editor: loading the item");
    }
    runDetached(loadAddOnGroups(), "item editor: loading add-on groups");
}

// Closing ends the model's reactions without deleting anything: waiting coroutines see the flag
// and drop their results, showSnack() goes quiet, and price edits no longer touch the variations.
// A second call does nothing.
void EditMenuItemModel::close()
{
    if (m_closed)
        return;
    m_closed = true;
    disconnect(m_priceCtrl, nullptr, this, nullptr);
}

void EditMenuItemModel::primeInitialImageUrl()
{
    const QString path = m_initialStoragePath.trimmed();
    if (!path.isEmpty())
        m_initialImageUrl = withImageVersionToken(path, m_initialImageVersionToken);
}

// deleteLater() puts the deletion off to the event loop, so code still on the call stack or
// reacting to changed() can finish with the draft. Null is allowed.
void EditMenuItemModel::releaseLater(QObject *draft)
{
    if (draft)
        draft->deleteLater();
}

// Messages are dropped once the page is closed or when there is no UI, so callers need not check
// either before reporting.
void EditMenuItemModel::showSnack(const QString &message, bool sensitive)
{
    if (!m_closed && m_ui)
        m_ui->showSnack(message, sensitive);
}

// Gives a token that is not blank or throws, so a caller that gets past the co_await can use it
// directly. A missing or blank token is reported as an expired session.
QCoro::Task<QString> EditMenuItemModel::accessToken() const
{
    QCoro::Task<std::optional<QString>> asking = AdminSession::instance().getValidAccessToken();
    const std::optional<QString> token = co_await std::move(asking);
    if (!token || token->trimmed().isEmpty())
        throw AdminApiException(QStringLiteral("Session expired. Please login again."));
    co_return *token;
}

// ---- Scope -----------------------------------------------------------------------------

std::optional<QString> EditMenuItemModel::selectedBranchIdForItemScope() const
{
    // The branch picked in the application comes first, but only when its id is a UUID. Any other
    // value falls through to the branch of the signed-in profile.
    if (std::optional<QString> selected = editItemUuid(BranchService::instance().selectedBranchIdForApi()))
        return selected;
    // The profile's branch passes the same UUID test. None from here means the item is read
    // without a branch scope.
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    return profile ? editItemUuid(profile->branchId()) : std::nullopt;
}

bool EditMenuItemModel::canChooseAllBranches() const
{
    return editItemIsOwner();
}

// The stored flag counts only for a tenant owner. For other roles the item is handled as belonging
// to one branch whatever the flag says.
bool EditMenuItemModel::appliesToAllBranches() const
{
    return canChooseAllBranches() && m_availableForAllBranches;
}

bool EditMenuItemModel::isMultiBrandTenant() const
{
    return BrandBranchScope::isMultiBrand(RestaurantBrandService::instance().brands());
}

// A new item and the all-branches scope are free to choose. In a single branch a subcategory can
// be assigned only while the chosen category is still the base item's, compared by category key.
// Until the base view is loaded, or when it names no category, the answer is no.
bool EditMenuItemModel::canAssignSubcategory() const
{
    if (m_isNew || appliesToAllBranches())
        return true;
    if (!m_baseCategoryId)
        return false;
    return menulib::categoryKey(*m_baseCategoryId) == menulib::categoryKey(m_category);
}

// The first category that has a UUID and is not the "other" entry. The result is an empty key when
// no category qualifies, so callers must expect that.
QString EditMenuItemModel::defaultCategoryKey() const
{
    for (const MenuCategory &category : m_categories) {
        if (category.key != u"other" && UuidHelper::isUuid(QStringView(category.id)))
            return category.key;
    }
    return QString();
}

void EditMenuItemModel::setAvailableForAllBranches(bool all)
{
    // The flag has to change before the discount is filled in, because hydrateDiscountScope()
    // reads it through appliesToAllBranches(). Refilling replaces a discount typed for the other
    // scope.
    m_availableForAllBranches = all;
    try {
        hydrateDiscountScope();
    } catch (const std::exception &) {
        // A recurrence the server sent in a form this console cannot read: the scope opens
        // without one rather than keeping the other scope's.
        m_discountSchedule->hydrate(bj::object());
    }
    Q_EMIT changed();
}

void EditMenuItemModel::setScheduleEnabled(bool enabled)
{
    m_scheduleEnabled = enabled;
    Q_EMIT changed();
}

void EditMenuItemModel::setScheduleDays(const QStringList &days)
{
    m_scheduleDays = days;
    Q_EMIT changed();
}

void EditMenuItemModel::setLoyaltyRewardEnabled(bool enabled)
{
    m_loyaltyRewardEnabled = enabled;
    Q_EMIT changed();
}

void EditMenuItemModel::setSelectedSubcategoryId(std::optional<QString> subcategoryId)
{
    m_selectedSubcategoryId = std::move(subcategoryId);
    // Marked as changed on every call, also when the chosen id equals the current one.
    m_subcategoryChanged = true;
    Q_EMIT changed();
}

// Shows the discount of the scope being edited: the base view for all branches, the branch view
// otherwise. It relies on both views being stored, and does nothing for a new item, which has no
// stored discount.
void EditMenuItemModel::hydrateDiscountScope()
{
    if (m_isNew)
        return;
    const bool all = appliesToAllBranches();
    const bj::object &source = all ? m_baseItemData : m_branchItemData;
    const bj::value *sourceValue = editItemField(source, "discountSource");
    // A view that does not name its discount source is read as carrying the item's own discount.
    const QString discountSource = sourceValue ? jsonread::text(sourceValue) : QStringLiteral("ITEM");
    // A schedule is shown only in the scope that owns it. With the source "ITEM" it appears when
    // editing all branches, while a single branch gets the percent with an empty schedule; with
    // "BRANCH" it is the other way round.
    const bool scheduleHere = (discountSource == u"BRANCH" && !all) || (discountSource == u"ITEM" && all);
    // The lookup takes a value, so the object is copied into one. `percent` points into this copy,
    // which must therefore stay alive until the text has been read.
    const bj::value holder(source);
    // For all branches the item's own percent is looked up first. The branch lookup leaves that
    // key out, so a branch shows its configured percent, else the plain one, else "0".
    const bj::value *percent = all
        ? jsonread::firstPresent(&holder, {"itemDiscountPercent", "configuredDiscountPercent", "discountPercent"})
        : jsonread::firstPresent(&holder, {"configuredDiscountPercent", "discountPercent"});
    m_discountCtrl->setText(percent ? jsonread::text(percent) : QStringLiteral("0"));
    // The initial text is taken anew on each fill, so a difference between the two afterwards
    // comes from typing and not from a change of scope.
    m_initialDiscountText = m_discountCtrl->text();
    m_discountSchedule->hydrate(scheduleHere ? source : bj::object());
}

// Replaces every schedule field, so nothing typed or loaded earlier survives. Without a schedule
// the form is switched off, set to daily and blank in its times and message.
void EditMenuItemModel::hydrateSchedule(const std::optional<ItemAvailabilitySchedule> &schedule)
{
    m_scheduleDays.clear();
    if (!schedule) {
        m_scheduleEnabled = false;
        m_initialScheduleEnabled = false;
        m_scheduleDays = {QStringLiteral("DAILY")};
        m_scheduleStartCtrl->setText(QString());
        m_scheduleEndCtrl->setText(QString());
        m_scheduleMessageCtrl->setText(QString());
        return;
    }
    m_scheduleEnabled = schedule->enabled;
    m_initialScheduleEnabled = schedule->enabled;
    // Stored days may hold group words or unknown codes; normalizing turns them into the codes the
    // day options know.
    m_scheduleDays = edititem::normalizeScheduleDays(schedule->daysOfWeek);
    m_scheduleStartCtrl->setText(schedule->startTime);
    m_scheduleEndCtrl->setText(schedule->endTime);
    m_scheduleMessageCtrl->setText(schedule->message);
}

// ---- Loading an existing item ----------------------------------------------------------

QCoro::Task<void> EditMenuItemModel::loadExistingVariations()
{
    // The model can be destroyed during any wait below. The QPointer tells that apart from a page
    // that is merely closed, and it must be tested first because m_closed is itself a member.
    QPointer<EditMenuItemModel> self(this);
    // Declared outside the try block so that drafts already built can still be released when a
    // later step fails or the page closes.
    QList<VariationDraft *> newVariations;
    QList<ItemAddOnDraft *> newAddOns;
    try {
        QCoro::Task<std::optional<QString>> asking = AdminSession::instance().getValidAccessToken();
        const std::optional<QString> token = co_await std::move(asking);
        if (!self || m_closed)
            co_return;
        if (!token || token->trimmed().isEmpty())
            throw AdminApiException(QStringLiteral("Session expired."));
        const std::optional<QString> branchId = selectedBranchIdForItemScope();
        const std::optional<QString> brandId = RestaurantBrandService::instance().selectedBrandIdForApi();
        const QString itemId = m_itemId;
        // Two scopes are read: with the branch, for what this branch shows, and below without it,
        // for the values shared by all branches.
        const AdminApiService::MenuScope branchScope{branchId, brandId};
        QCoro::Task<bj::object> readingBranch = MenuApiHandler::instance().fetchMenuItemById(*token, branchScope, itemId);
        const bj::object branchView = co_await std::move(readingBranch);
        if (!self || m_closed)
            co_return;
        const bj::value *scheduleValue = branchView.if_contains("availabilitySchedule");
        const std::optional<ItemAvailabilitySchedule> schedule = ItemAvailabilitySchedule::fromDynamic(scheduleValue);
        // Without a branch the first answer already is the base view, so one request serves both.
        // With a branch this copy is replaced by a second read.
        bj::object baseView = branchView;
        if (branchId) {
            const AdminApiService::MenuScope baseScope{std::nullopt, brandId};
            QCoro::Task<bj::object> readingBase = MenuApiHandler::instance().fetchMenuItemById(*token, baseScope, itemId);
            baseView = co_await std::move(readingBase);
        }
        if (!self || m_closed)
            co_return;
        // Both views are stored together, after both reads have succeeded, so the discount scope
        // never mixes a fresh view with an old one.
        m_branchItemData = branchView;
        m_baseItemData = baseView;
        // Category and initial subcategory come from the base view, the selected subcategory from
        // the branch view. The selection can therefore differ from the initial value without any
        // edit by the user.
        m_baseCategoryId = editItemOptionalText(baseView, "categoryId");
        m_initialSubcategoryId = editItemOptionalText(baseView, "subcategoryId");
        m_selectedSubcategoryId = editItemOptionalText(branchView, "subcategoryId");
        // An exception from this call ends up in the catch-all below and fails the load, whereas
        // setAvailableForAllBranches() handles it by opening an empty schedule.
        hydrateDiscountScope();

        QCoro::Task<QList<VariationDraft *>> readingGroups = readVariationGroups(branchView);
        newVariations = co_await std::move(readingGroups);
        if (!self || m_closed)
            co_return;
        QCoro::Task<QList<ItemAddOnDraft *>> readingAddOns = readAddOnGroups(branchView);
        newAddOns = co_await std::move(readingAddOns);
        if (!self || m_closed)
            co_return;

        // The current drafts are remembered and not yet released, because views may point to them
        // until they have handled changed().
        const QList<VariationDraft *> oldVariations = m_variations;
        const QList<ItemAddOnDraft *> oldAddOns = m_addOnGroups;
        const bool enabled = menulib::resolveLoyaltyRewardEnabled(branchView, m_loyaltyRewardEnabled);
        // Points typed while the load was running are passed along to the resolver. Text that is
        // no whole number counts as no points, not as 0.
        const std::optional<qint64> typedPoints = [this]() -> std::optional<qint64> {
            bool ok = false;
            const qint64 value = m_loyaltyPointsCtrl->trimmed().toLongLong(&ok);
            return ok ? std::optional<qint64>(value) : std::nullopt;
        }();
        const std::optional<qint64> points = menulib::resolveLoyaltyPointsPrice(branchView, typedPoints);

        hydrateSchedule(schedule);
        m_loyaltyRewardEnabled = enabled;
        // Zero or negative points are shown as an empty field.
        m_loyaltyPointsCtrl->setText(points && *points > 0 ? QString::number(*points) : QString());
        m_variations = newVariations;
        m_addOnGroups = newAddOns;
        // The lists now belong to the members. Without clearing the locals, the clean-up at the
        // end would release the very drafts that were just put on show.
        newVariations.clear();
        newAddOns.clear();
        // Both flags are set before changed() is emitted, so whoever reacts to it sees the
        // finished state together with the new groups.
        m_loadingExisting = false;
        m_detailsLoaded = true;
        Q_EMIT changed();
        for (VariationDraft *old : oldVariations)
            releaseLater(old);
        for (ItemAddOnDraft *old : oldAddOns)
            releaseLater(old);
    } catch (...) {
        // Kept as the editor always did: no message; a later save refuses.
        if (self && !m_closed) {
            // Loading ends here too, but the details stay marked as not loaded. The lists are
            // swapped only on success, so the groups shown so far remain.
            m_loadingExisting = false;
            m_detailsLoaded = false;
            Q_EMIT changed();
        }
    }
    // Drafts read but not taken (closed or failed) go; they are the model's children, so only
    // while it lives.
    if (self) {
        for (VariationDraft *draft : std::as_const(newVariations))
            releaseLater(draft);
        for (ItemAddOnDraft *draft : std::as_const(newAddOns))
            releaseLater(draft);
    }
}

// ---- Variation groups ------------------------------------------------------------------

qint64 EditMenuItemModel::itemBasePrice() const
{
    // Held within 0 to 1000000000, so a typed price read as -5 counts as 0 and one of 2000000000
    // counts as 1000000000. Blank text counts as 0.
    return std::clamp<qint64>(variationdraft::textInt(m_priceCtrl->text(), 0), 0, 1000000000);
}

// Keeps the rule for groups that are not "multi": exactly one default option, and its price equals
// the item's base price. With a base of 500 and options A and B both marked, A stays the default,
// B is unmarked and A's price text becomes "500". An empty group is left as it is, and "multi"
// groups are not touched.
void EditMenuItemModel::ensureSingleDefault(VariationDraft *group)
{
    if (!group || group->selectionType == u"multi")
        return;
    VariationOptionDraft *chosen = nullptr;
    for (VariationOptionDraft *option : std::as_const(group->options)) {
        if (option->isDefault) {
            chosen = option;
            break;
        }
    }
    // With no option marked, the first one becomes the default; otherwise the first marked option
    // wins over later ones.
    if (!chosen && !group->options.isEmpty()) {
        chosen = group->options.first();
        chosen->isDefault = true;
    } else if (chosen) {
        for (VariationOptionDraft *option : std::as_const(group->options))
            option->isDefault = option == chosen;
    }
    // The default's own price is overwritten on each call, so a price typed for the default option
    // lasts only until the next one.
    if (chosen)
        chosen->priceCtrl->setText(QString::number(itemBasePrice()));
}

void EditMenuItemModel::syncDefaultVariationPricesToBasePrice()
{
    for (VariationDraft *group : std::as_const(m_variations))
        ensureSingleDefault(group);
}

// Moves the default mark and lets ensureSingleDefault() give the new default the base price. The
// option that loses the mark keeps its price text as it was. Groups other than "single" and
// indexes out of range are ignored.
void EditMenuItemModel::selectDefaultOption(VariationDraft *group, int index)
{
    if (!group || group->selectionType != u"single" || index < 0 || index >= group->options.size())
        return;
    for (int i = 0; i < group->options.size(); ++i)
        group->options[i]->isDefault = i == index;
    ensureSingleDefault(group);
    Q_EMIT changed();
}

// Switches a group between following its template and holding its own values. Groups without a
// template and local templates have nothing to link to and are ignored.
void EditMenuItemModel::toggleVariationTemplateLink(VariationDraft *group)
{
    if (!group || !group->usesTemplate() || group->isLocalTemplate())
        return;
    // Linking again puts back the values kept earlier, which drops edits made while unlinked.
    // Unlinking takes the snapshot first, so there is something to return to.
    if (group->unlinkTemplate)
        group->restoreLinkedSnapshot();
    else
        group->captureLinkedSnapshot();
    group->unlinkTemplate = !group->unlinkTemplate;
    // The restored options may carry a default price from before the base price was last edited,
    // so the default is brought in line again.
    ensureSingleDefault(group);
    Q_EMIT changed();
}

void EditMenuItemModel::setOptionsExpanded(VariationDraft *group, bool expanded)
{
    setGroupExpanded(group, expanded);
}

void EditMenuItemModel::addVariation()
{
    m_variations.append(VariationDraft::empty(this));
    Q_EMIT changed();
}

void EditMenuItemModel::removeVariation(int index)
{
    removeDraftAt(m_variations, index);
}

// Also opens the group so that the new row is visible. The option is a child of the group and is
// destroyed with it.
void EditMenuItemModel::addOption(VariationDraft *group)
{
    if (!group)
        return;
    group->optionsExpanded = true;
    // The first option of a "single" group starts as its default and gets the base price from
    // ensureSingleDefault(); later options start unmarked.
    const bool isDefault = group->selectionType == u"single" && group->options.isEmpty();
    group->options.append(VariationOptionDraft::empty(isDefault, group));
    ensureSingleDefault(group);
    Q_EMIT changed();
}

void EditMenuItemModel::removeOption(VariationDraft *group, int index)
{
    if (!group || index < 0 || index >= group->options.size())
        return;
    VariationOptionDraft *removed = group->options.takeAt(index);
    // If the default was the one removed, the first remaining option takes its place and its price
    // is replaced by the base price.
    if (group->selectionType == u"single")
        ensureSingleDefault(group);
    // Views hear that the option has left the list before it is released, so they can let go of
    // the pointer while it still exists.
    Q_EMIT changed();
    releaseLater(removed);
}

void EditMenuItemModel::addUpgradeGroup(VariationOptionDraft *option)
{
    if (!option)
        return;
    option->upgradeGroups.append(VariationUpgradeGroupDraft::empty(option));
    Q_EMIT changed();
}

// removeOne() doubles as the membership test: a group that is not in this option's list is neither
// announced nor deleted.
void EditMenuItemModel::removeUpgradeGroup(VariationOptionDraft *option, VariationUpgradeGroupDraft *upgradeGroup)
{
    if (!option || !option->upgradeGroups.removeOne(upgradeGroup))
        return;
    Q_EMIT changed();
    releaseLater(upgradeGroup);
}

void EditMenuItemModel::addUpgradeOption(VariationUpgradeGroupDraft *upgradeGroup)
{
    if (!upgradeGroup)
        return;
    upgradeGroup->options.append(VariationUpgradeOptionDraft::empty(upgradeGroup));
    Q_EMIT changed();
}

void EditMenuItemModel::removeUpgradeOption(VariationUpgradeGroupDraft *upgradeGroup,
                                            VariationUpgradeOptionDraft *upgradeOption)
{
    if (!upgradeGroup || !upgradeGroup->options.removeOne(upgradeOption))
        return;
    Q_EMIT changed();
    releaseLater(upgradeOption);
}

void EditMenuItemModel::clearVariationOptionImage(VariationOptionDraft *option)
{
    clearOptionImage(option);
}

QCoro::Task<void> EditMenuItemModel::pickVariationOptionImage(VariationOptionDraft *option)
{
    return pickOptionImage(option);
}

// Gives the templates that have both an id and a name, sorted by name without regard to case;
// equal names keep the server's order. Token and request errors reach the caller.
QCoro::Task<QList<VariationTemplate>> EditMenuItemModel::loadVariationTemplates()
{
    QCoro::Task<QString> asking = accessToken();
    const QString token = co_await std::move(asking);
    QCoro::Task<QList<bj::object>> fetching = TemplateApiHandler::instance().fetchVariationTemplates(token);
    const QList<bj::object> maps = co_await std::move(fetching);
    QList<VariationTemplate> templates;
    for (const bj::object &map : maps) {
        VariationTemplate entry{editItemTrimmed(map, "id"), editItemTrimmed(map, "name"),
                                editItemTrimmed(map, "selectionTitle"), editItemTrimmed(map, "description")};
        if (!entry.id.isEmpty() && !entry.name.isEmpty())
            templates.append(entry);
    }
    std::stable_sort(templates.begin(), templates.end(), [](const VariationTemplate &a, const VariationTemplate &b) {
        return QString::compare(a.name.toLower(), b.name.toLower()) < 0;
    });
    co_return templates;
}

// The template id is taken by value because the coroutine can still be waiting when the caller's
// own string is gone.
QCoro::Task<QList<bj::object>> EditMenuItemModel::loadVariationTemplateOptions(QString templateId)
{
    QCoro::Task<QString> asking = accessToken();
    const QString token = co_await std::move(asking);
    QCoro::Task<QList<bj::object>> fetching = TemplateApiHandler::instance().fetchVariationTemplateOptions(token, templateId);
    QList<bj::object> options = co_await std::move(fetching);
    std::stable_sort(options.begin(), options.end(), [](const bj::object &a, const bj::object &b) {
        // A missing order counts as 0, so such options come before one with order 1. Options with
        // equal order are sorted by name, here with regard to case.
        const qint64 orderA = variationdraft::readInt(a.if_contains("displayOrder"), 0);
        const qint64 orderB = variationdraft::readInt(b.if_contains("displayOrder"), 0);
        if (orderA != orderB)
            return orderA < orderB;
        return QString::compare(jsonread::text(editItemField(a, "name")), jsonread::text(editItemField(b, "name"))) < 0;
    });
    co_return options;
}

namespace {

// The option maps of one loaded group: named entries, priced from `base` when the entry gives
// no price of its own, the first marked default kept (else the first option).
bj::array variationOptionMaps(const bj::array &source, qint64 base, bool deltaWithoutPrice)
{
    bj::array maps;
    bool defaultTaken = false;
    for (const bj::value &entry : source) {
        // Entries that are no objects or have no name are skipped, so the result can be shorter
        // than the source, or empty.
        if (!entry.is_object())
            continue;
        const bj::object &option = entry.get_object();
        const QString name = editItemTrimmed(option, "name");
        if (name.isEmpty())
            continue;
        const bj::value *price = editItemField(option, "price");
        qint64 value = base;
        // An explicit price wins over a difference. With a base of 500, "price" 650 gives 650;
        // "priceDelta" 150 alone gives 650 when differences are allowed and 500 when they are not.
        if (price)
            value = variationdraft::readInt(price, base);
        else if (deltaWithoutPrice)
            value = base + variationdraft::readInt(option.if_contains("priceDelta"), 0);
        const bj::value *marked = option.if_contains("isDefault");
        // Only a JSON true counts as a mark, not text or a number, and marks after the first are
        // ignored.
        const bool isDefault = !defaultTaken && marked && marked->is_bool() && marked->get_bool();
        defaultTaken = defaultTaken || isDefault;
        bj::object map;
        map["id"] = jval(jsonread::text(editItemField(option, "id")));
        map["name"] = jval(name);
        map["price"] = value;
        map["isDefault"] = isDefault;
        map["imageUrl"] = jval(editItemTrimmed(option, "imageUrl"));
        // Image time and upgrade groups are passed on unread, with null for a missing key, so each
        // map has the same set of keys.
        const bj::value *updated = option.if_contains("imageUpdatedAt");
        map["imageUpdatedAt"] = updated ? *updated : bj::value(nullptr);
        const bj::value *upgrades = option.if_contains("upgradeGroups");
        map["upgradeGroups"] = upgrades ? *upgrades : bj::value(nullptr);
        maps.push_back(std::move(map));
    }
    if (!defaultTaken && !maps.empty())
        maps[0].as_object()["isDefault"] = true;
    return maps;
}

} // namespace

// Builds drafts from the item's variation groups or, when these yield none, from its flat
// variation list. The map is taken by value because `groups` and the entries point into it across
// several waits. The drafts are children of the model, but it does not list them until the caller
// does.
QCoro::Task<QList<VariationDraft *>> EditMenuItemModel::readVariationGroups(bj::object itemMap)
{
    QPointer<EditMenuItemModel> self(this);
    const qint64 base = variationdraft::textInt(m_priceCtrl->trimmed(), 0);
    QList<VariationDraft *> drafts;
    const bj::array *groups = jsonread::asArray(itemMap.if_contains("variationGroups"));
    if (groups && !groups->empty()) {
        QHash<QString, QString> templateNames;
        try {
            // Templates are fetched only when the item has groups, since they serve just to name
            // the linked ones. A failure here does not stop the load.
            QCoro::Task<QList<VariationTemplate>> loading = loadVariationTemplates();
            const QList<VariationTemplate> templates = co_await std::move(loading);
            for (const VariationTemplate &entry : templates)
                templateNames.insert(entry.id, entry.name);
        } catch (...) {
            // Names fall back to the ids.
        }
        if (!self || m_closed)
            throw EditItemClosed();
        // Options already fetched, by template id, so groups sharing a template cause one request.
        // A failed read is stored as an empty list and not tried again.
        QHash<QString, bj::array> fetched;
        for (const bj::value &entry : *groups) {
            if (!entry.is_object())
                continue;
            const bj::object &group = entry.get_object();
            const QString title = editItemTrimmed(group, "title");
            if (title.isEmpty())
                continue;
            const QString templateId = editItemTrimmed(group, "templateId");
            bj::array source;
            // Options stored with the group come first; the template is asked only when the group
            // has no list of its own.
            if (const bj::array *own = jsonread::asArray(group.if_contains("variations"))) {
                source = *own;
            } else if (!templateId.isEmpty()) {
                if (!fetched.contains(templateId)) {
                    bj::array options;
                    try {
                        QCoro::Task<QList<bj::object>> reading = loadVariationTemplateOptions(templateId);
                        const QList<bj::object> maps = co_await std::move(reading);
                        for (const bj::object &map : maps)
                            options.push_back(map);
                    } catch (...) {
                        // A template whose options cannot be read gives none.
                    }
                    if (!self || m_closed)
                        throw EditItemClosed();
                    fetched.insert(templateId, options);
                }
                source = fetched.value(templateId);
            }
            bj::object map;
            map["id"] = jval(jsonread::text(editItemField(group, "id")));
            map["title"] = jval(title);
            // Groups read from the server are opened as a choice of exactly one, whatever limits
            // the entry itself carries.
            map["selectionType"] = "single";
            map["minSelect"] = 1;
            map["maxSelect"] = 1;
            map["options"] = variationOptionMaps(source, base, true);
            // A template whose name was not found is shown by its id. Without a template both are
            // empty and neither key is written.
            const QString templateName = templateNames.value(templateId, templateId);
            if (!templateId.isEmpty())
                map["templateId"] = jval(templateId);
            if (!templateName.isEmpty())
                map["templateName"] = jval(templateName);
            if (!templateId.isEmpty())
                map["_unlinkTemplate"] = false;
            VariationDraft *draft = VariationDraft::fromMap(map, this);
            // Done before the snapshot is taken, so the kept values already have a single default
            // at the base price.
            ensureSingleDefault(draft);
            if (!templateId.isEmpty())
                draft->captureLinkedSnapshot();
            drafts.append(draft);
        }
    }
    const bj::array *flat = jsonread::asArray(itemMap.if_contains("variations"));
    // The flat list is used only when no group produced a draft, so an item carrying both forms
    // does not show its variations twice.
    if (drafts.isEmpty() && flat && !flat->empty()) {
        // Differences are not applied to the flat list: an entry without a price of its own takes
        // the base price.
        bj::array options = variationOptionMaps(*flat, base, false);
        if (!options.empty()) {
            bj::object map;
            map["id"] = "api_variation";
            map["title"] = "Options";
            map["selectionType"] = "single";
            map["minSelect"] = 1;
            map["maxSelect"] = 1;
            map["options"] = std::move(options);
            // The gathered group has no template behind it, so it is marked as unlinked and takes
            // no snapshot.
            map["_unlinkTemplate"] = true;
            VariationDraft *draft = VariationDraft::fromMap(map, this);
            ensureSingleDefault(draft);
            drafts.append(draft);
        }
    }
    co_return QList<VariationDraft *>(drafts);
}

// Adds a group linked to the template, with its options priced from the base typed at this moment.
// Nothing is added when the template has no options or none of them has a name; each case has its
// own message.
void EditMenuItemModel::addVariationFromTemplateOptions(const VariationTemplate &tmpl, const QList<bj::object> &options)
{
    if (options.isEmpty()) {
        showSnack(QStringLiteral("Selected template has no options."));
        return;
    }
    // The typed base price as it reads, not clamped.
    const qint64 base = variationdraft::textInt(m_priceCtrl->trimmed(), 0);
    bj::array source;
    for (const bj::object &option : options)
        source.push_back(option);
    bj::array maps = variationOptionMaps(source, base, true);
    if (maps.empty()) {
        showSnack(QStringLiteral("Selected template has invalid options."));
        return;
    }
    bj::object map;
    map["id"] = "";
    // The title for customers is the template's selection title, with the template's name standing
    // in when that is empty.
    map["title"] = jval(tmpl.selectionTitle.isEmpty() ? tmpl.name : tmpl.selectionTitle);
    map["selectionType"] = "single";
    map["minSelect"] = 1;
    map["maxSelect"] = 1;
    map["options"] = std::move(maps);
    map["templateId"] = jval(tmpl.id);
    map["templateName"] = jval(tmpl.name);
    map["_unlinkTemplate"] = false;
    VariationDraft *draft = VariationDraft::fromMap(map, this);
    ensureSingleDefault(draft);
    // Taken once the default is settled, so relinking later returns to the group as it was added.
    draft->captureLinkedSnapshot();
    m_variations.append(draft);
    Q_EMIT changed();
}

// ---- Add-on groups ---------------------------------------------------------------------

QCoro::Task<void> EditMenuItemModel::loadAddOnGroups()
{
    // The work up to the first store into m_addOnTemplates uses locals, so the model is checked
    // only there and wherever it is touched afterwards.
    QPointer<EditMenuItemModel> self(this);
    m_loadingAddOnTemplates = true;
    Q_EMIT changed();
    try {
        QCoro::Task<QString> asking = accessToken();
        const QString token = co_await std::move(asking);
        QCoro::Task<QList<bj::object>> listing = TemplateApiHandler::instance().fetchAddonGroups(token);
        const QList<bj::object> maps = co_await std::move(listing);
        QList<AddonGroupDraft> templates;
        for (const bj::object &map : maps) {
            AddonGroupDraft group = AddonGroupDraft::fromMap(map);
            // Templates without an id are left out. They could not be asked for options, and
            // readAddOnGroups() can rely on an empty template id matching none of them.
            if (!group.id.isEmpty())
                templates.append(group);
        }
        // Every option read starts before the first is awaited.
        std::vector<QCoro::Task<QList<bj::object>>> reads;
        for (const AddonGroupDraft &group : std::as_const(templates))
            reads.push_back(TemplateApiHandler::instance().fetchAddonGroupOptions(token, group.id));
        // Task i belongs to template i. The templates may therefore be sorted only after this
        // loop, otherwise options would land on the wrong template.
        for (int i = 0; i < templates.size(); ++i) {
            QList<bj::object> options;
            try {
                options = co_await std::move(reads[size_t(i)]);
            } catch (...) {
                // That template shows no options.
            }
            // Sorted while still raw maps, because the previews made from them carry no order of
            // their own.
            std::stable_sort(options.begin(), options.end(), [](const bj::object &a, const bj::object &b) {
                const qint64 orderA = addondraft::optionOrder(a);
                const qint64 orderB = addondraft::optionOrder(b);
                if (orderA != orderB)
                    return orderA < orderB;
                return QString::compare(jsonread::text(editItemField(a, "name")), jsonread::text(editItemField(b, "name"))) < 0;
            });
            QList<AddonOptionPreview> previews;
            for (const bj::object &option : std::as_const(options)) {
                AddonOptionPreview preview = AddonOptionPreview::fromMap(option);
                if (!preview.name.isEmpty())
                    previews.append(preview);
            }
            templates[i] = templates[i].copyWith(previews);
        }
        // Order number first, then name without regard to case; equal entries keep the order in
        // which the server sent them.
        std::stable_sort(templates.begin(), templates.end(), [](const AddonGroupDraft &a, const AddonGroupDraft &b) {
            if (a.sortOrder != b.sortOrder)
                return a.sortOrder < b.sortOrder;
            return QString::compare(a.name.toLower(), b.name.toLower()) < 0;
        });
        if (self && !m_closed)
            m_addOnTemplates = templates;
    } catch (...) {
        if (self && !m_closed)
            showSnack(QStringLiteral("Failed to load add-on groups: ") + exceptionText(std::current_exception()), true);
    }
    // Reached after success and after failure, so the loading state ends either way as long as the
    // page is open.
    if (self && !m_closed) {
        m_loadingAddOnTemplates = false;
        Q_EMIT changed();
    }
}

// Turns the item's stored groups into drafts. Missing values are filled first from the group's
// template, when that is known, and then from fixed defaults. Like readVariationGroups(), it takes
// the map by value and throws when the page closes during a wait.
QCoro::Task<QList<ItemAddOnDraft *>> EditMenuItemModel::readAddOnGroups(bj::object itemMap)
{
    QPointer<EditMenuItemModel> self(this);
    // A copy, because loadAddOnGroups() may replace the member while this coroutine waits, and
    // `tmpl` below points into the list.
    const QList<AddonGroupDraft> templates = m_addOnTemplates;
    const QString itemType = m_item ? m_item->itemType.trimmed() : QString();
    QList<ItemAddOnDraft *> drafts;
    const bj::array *groups = jsonread::asArray(itemMap.if_contains("addOnGroups"));
    if (!groups)
        co_return drafts;
    std::optional<QString> token;
    // The token is asked for only when some group lacks stored options, and at most once, also
    // when asking failed.
    bool tokenAsked = false;
    for (const bj::value &entry : *groups) {
        if (!entry.is_object())
            continue;
        const bj::object &group = entry.get_object();
        const QString id = editItemTrimmed(group, "id");
        const QString templateId = editItemTrimmed(group, "templateId");
        // With neither id there is nothing to fetch options by and nothing to link to, so the
        // entry is skipped.
        if (id.isEmpty() && templateId.isEmpty())
            continue;
        QList<bj::object> optionMaps;
        if (const bj::array *stored = jsonread::asArray(group.if_contains("options"))) {
            for (const bj::value &option : *stored) {
                if (option.is_object())
                    optionMaps.append(option.get_object());
            }
        }
        if (optionMaps.isEmpty()) {
            // Options are read from the template when its id is a UUID, otherwise under the
            // group's own id.
            const QString source = UuidHelper::isUuid(QStringView(templateId)) ? templateId : id;
            if (source.isEmpty())
                continue;
            if (!tokenAsked) {
                tokenAsked = true;
                try {
                    QCoro::Task<std::optional<QString>> asking = AdminSession::instance().getValidAccessToken();
                    token = co_await std::move(asking);
                } catch (...) {
                    token.reset();
                }
                if (!self || m_closed)
                    throw EditItemClosed();
            }
            if (token && !token->trimmed().isEmpty()) {
                try {
                    QCoro::Task<QList<bj::object>> reading = TemplateApiHandler::instance().fetchAddonGroupOptions(*token, source);
                    optionMaps = co_await std::move(reading);
                } catch (...) {
                    // The group keeps no options (or its template's).
                }
                if (!self || m_closed)
                    throw EditItemClosed();
            }
        }
        const AddonGroupDraft *tmpl = nullptr;
        for (const AddonGroupDraft &candidate : templates) {
            if (candidate.id == templateId) {
                tmpl = &candidate;
                break;
            }
        }
        QList<AddonOptionPreview> previews;
        for (const bj::object &map : std::as_const(optionMaps)) {
            AddonOptionPreview preview = AddonOptionPreview::fromMap(map);
            if (!preview.name.isEmpty())
                previews.append(preview);
        }
        // Only when neither the stored nor the fetched options gave a named entry are the
        // template's own options shown.
        if (previews.isEmpty() && tmpl)
            previews = tmpl->options;
        QString title = editItemTrimmed(group, "name");
        if (title.isEmpty())
            title = editItemTrimmed(group, "title");
        if (title.isEmpty() && tmpl)
            title = tmpl->name;
        const bj::value *minValue = editItemField(group, "minSelect");
        const bj::value *maxValue = editItemField(group, "maxSelect");
        // The group's own limits win, then the template's. Without either the range is 0 to 1, an
        // optional single choice.
        const qint64 minimum = addondraft::readInt(minValue, tmpl ? tmpl->minSelect : 0);
        const qint64 maximum = addondraft::readInt(maxValue, tmpl ? tmpl->maxSelect : 1);
        const bj::value *requiredValue = jsonread::firstPresent(&entry, {"isRequired", "required"});
        // An unreadable or missing flag counts as not given, so the template decides; without a
        // template the group is not required.
        const bool required = addondraft::readFlag(requiredValue).value_or(tmpl ? tmpl->isRequired : false);
        // The group's own type is used first, then the item's type, then the fixed default, so the
        // draft never has an empty one.
        QString applicable = editItemTrimmed(group, "applicableItemType");
        if (applicable.isEmpty())
            applicable = itemType;
        if (applicable.isEmpty())
            applicable = QStringLiteral("PIZZA");

        // The template is known: the draft starts from it, and the values stored with the item are
        // then laid over its id, title, limits and flag.
        if (!templateId.isEmpty() && tmpl) {
            ItemAddOnDraft *draft = ItemAddOnDraft::fromTemplate(tmpl->copyWith(previews), this);
            draft->id = id;
            if (!title.isEmpty())
                draft->titleCtrl->setText(title);
            draft->minSelectCtrl->setText(QString::number(minimum));
            draft->maxSelectCtrl->setText(QString::number(maximum));
            draft->isRequired = required;
            draft->applicableItemType = applicable;
            drafts.append(draft);
            continue;
        }
        // No known template: the draft is built from the stored values alone. A template id that
        // was not found is still kept as a link, so the group does not turn into a custom one.
        ItemAddOnDraft::Stored stored;
        stored.applicableItemType = applicable;
        stored.id = id;
        stored.isRequired = required;
        stored.maxSelect = maximum;
        stored.minSelect = minimum;
        stored.title = title;
        // Created without a parent, because the group draft built from `stored` takes the options
        // over.
        for (const AddonOptionPreview &preview : std::as_const(previews))
            stored.options.append(ItemAddOnOptionDraft::fromPreview(preview, nullptr));
        if (!templateId.isEmpty()) {
            stored.templateId = templateId;
            const QString storedName = editItemTrimmed(group, "templateName");
            stored.templateName = storedName.isEmpty() ? title : storedName;
            drafts.append(ItemAddOnDraft::fromExistingLinkedTemplate(std::move(stored), this));
        } else {
            drafts.append(ItemAddOnDraft::fromExistingCustom(std::move(stored), this));
        }
    }
    co_return QList<ItemAddOnDraft *>(drafts);
}

// Makes the model the owner of the new groups and releases the old ones that are not among them.
// Drafts present in both lists survive, so a caller may pass back a changed selection of the
// current groups. The release follows changed(), when views have moved to the new list.
void EditMenuItemModel::setAddOnGroups(QList<ItemAddOnDraft *> groups)
{
    const QList<ItemAddOnDraft *> old = m_addOnGroups;
    for (ItemAddOnDraft *group : std::as_const(groups))
        group->setParent(this);
    m_addOnGroups = groups;
    Q_EMIT changed();
    for (ItemAddOnDraft *group : old) {
        if (!groups.contains(group))
            releaseLater(group);
    }
}

// Gives ids such as "local_group_1700000000000", with the clock's milliseconds at the end. They
// are no UUIDs, so buildApiAddOnGroups() leaves them out of the payload.
QString EditMenuItemModel::localAddOnGroupId() const
{
    const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::instance().now().time_since_epoch()).count();
    return QStringLiteral("local_") + edititem::slugify(QStringLiteral("group")) + u'_' + QString::number(now);
}

// Writes the options in list order and collects their new images as separate multipart parts. An
// unnamed option throws, with its position counted from 1; buildApiAddOnGroups() turns that into a
// message.
bj::array EditMenuItemModel::buildAddOnOptionsPayload(const ItemAddOnDraft *group, int groupIndex,
                                                      QList<AdminMultipartFilePart> *optionImageFiles,
                                                      const QString &partPrefix) const
{
    bj::array options;
    for (int o = 0; o < group->options.size(); ++o) {
        const ItemAddOnOptionDraft *option = group->options[o];
        const QString name = option->nameCtrl->trimmed();
        if (name.isEmpty()) {
            throw AdminApiException(QStringLiteral("Add-on group \"%1\": option %2 name is required.")
                                        .arg(group->titleCtrl->trimmed())
                                        .arg(o + 1));
        }
        bj::object map;
        map["name"] = jval(name);
        map["priceDelta"] = addondraft::textInt(option->priceCtrl->text(), 0);
        // The position in the list is the saved order, so moving an option in the editor is enough
        // to reorder it.
        map["sortOrder"] = o;
        map["isActive"] = true;
        // An image is announced only when it has bytes and the caller supplied a list for the
        // files. Otherwise the option is sent without "imagePartName".
        if (option->imageBytes && !option->imageBytes->isEmpty() && optionImageFiles) {
            // The same name goes into the JSON and onto the part, which ties the two together.
            // Prefix "item", group 1 and option 0 give "item_addon_1_0_image"; both indexes count
            // from 0 and keep names apart within one prefix.
            const QString partName = QStringLiteral("%1_addon_%2_%3_image").arg(partPrefix).arg(groupIndex).arg(o);
            map["imagePartName"] = jval(partName);
            AdminMultipartFilePart part;
            part.fieldName = partName;
            part.imageBytes = *option->imageBytes;
            part.imageFileName = option->imageFileName.value_or(QStringLiteral("addon-option.png"));
            optionImageFiles->append(part);
        }
        options.push_back(std::move(map));
    }
    return options;
}

// Checks and converts the groups in order and stops at the first problem. None means a message has
// been shown and nothing may be sent; an empty array is a valid result for an item without
// add-ons. Image parts added for earlier groups stay in the caller's list after a failure.
std::optional<bj::array> EditMenuItemModel::buildApiAddOnGroups(const QString &itemType,
                                                                QList<AdminMultipartFilePart> *optionImageFiles,
                                                                const QString &partPrefix)
{
    bj::array result;
    for (int g = 0; g < m_addOnGroups.size(); ++g) {
        const ItemAddOnDraft *draft = m_addOnGroups[g];
        const QString templateName = draft->templateNameCtrl->trimmed();
        QString title = draft->titleCtrl->trimmed();
        if (title.isEmpty())
            title = templateName;
        const QString templateId = draft->templateId.trimmed();
        const QString id = draft->id.trimmed();
        // A linked group is sent as a reference only: its title, limits and options belong to the
        // template and are not copied into the payload. The id must be a UUID to count as a
        // reference.
        if (draft->isTemplateLinked()) {
            if (!UuidHelper::isUuid(QStringView(templateId))) {
                showSnack(QStringLiteral("Add-on group \"%1\" is missing a valid template.").arg(title));
                return std::nullopt;
            }
            bj::object linked;
            linked["templateId"] = jval(templateId);
            linked["isTemplateLinked"] = true;
            result.push_back(std::move(linked));
            continue;
        }
        if (title.isEmpty()) {
            showSnack(QStringLiteral("Add-on group title is required."));
            return std::nullopt;
        }
        // Limits are brought into range before they are compared: a maximum of 0 becomes 1 and a
        // minimum of 1200 becomes 999. Blank fields count as 0 and 1.
        const qint64 minSelect = std::clamp<qint64>(addondraft::textInt(draft->minSelectCtrl->text(), 0), 0, 999);
        const qint64 maxSelect = std::clamp<qint64>(addondraft::textInt(draft->maxSelectCtrl->text(), 1), 1, 999);
        // Compared after clamping, so a minimum of 3 with a maximum of 2 is refused, while 0 and 0
        // passes as 0 and 1.
        if (maxSelect < minSelect) {
            showSnack(QStringLiteral("Add-on group \"%1\": max must be >= min.").arg(title));
            return std::nullopt;
        }
        bj::array options;
        try {
            options = buildAddOnOptionsPayload(draft, g, optionImageFiles, partPrefix);
        } catch (const AdminApiException &e) {
            showSnack(e.message());
            return std::nullopt;
        }
        if (options.empty()) {
            showSnack(QStringLiteral("Add-on group \"%1\" must have at least one option.").arg(title));
            return std::nullopt;
        }
        QString applicable = draft->applicableItemType.trimmed();
        if (applicable.isEmpty())
            applicable = itemType;
        bj::object map;
        // Only a UUID is sent as the group's id. A group made in the editor still has a local id,
        // so it goes out without one.
        if (UuidHelper::isUuid(QStringView(id)))
            map["id"] = jval(id);
        map["name"] = jval(title);
        map["minSelect"] = minSelect;
        map["maxSelect"] = maxSelect;
        map["isRequired"] = draft->isRequired;
        // The index counts linked groups as well, so a custom group standing after one linked
        // group gets 1, not 0.
        map["sortOrder"] = g;
        map["isActive"] = true;
        map["isTemplateLinked"] = false;
        map["applicableItemType"] = jval(applicable);
        if (!templateName.isEmpty())
            map["templateName"] = jval(templateName);
        map["options"] = std::move(options);
        result.push_back(std::move(map));
    }
    return result;
}
