// The item editor's writes: the item picture, the duplicate-name rule, the delete, and the save
// (create, update for all branches, or the selected branch's override).

#include "screen_models/edit_menu/edit_menu_item_model.h"
#include "api/admin_api_service.h"

#include "api/menu_api_handler.h"
#include "models/menu_subcategory.h"
#include "services/admin_session.h"
#include "services/restaurant_brand_service.h"
#include "services/tenant_capabilities_service.h"
#include "utils/category_image_optimizer.h"
#include "utils/helper/uuid_helper.h"

#include <QPointer>
#include <QRegularExpression>

namespace {

// A decimal integer with an optional sign; none for anything else (12.50, 1,200, blanks).
std::optional<qint64> saveDecimal(const QString &text)
{
    // The \z anchor matches only at the very end of the text, so "50" followed by a line break is
    // refused, where $ would let it through. The pattern is static and is built once.
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+\\z"));
    if (!integer.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    // Digits that match can still be too large for 64 bits. For "99999999999999999999" toLongLong
    // clears ok, and the caller gets none instead of a wrong number.
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Copies each key over, replacing a value already stored under the same name, so keys merged later
// win over those set before the call.
void saveMerge(bj::object &into, const bj::object &keys)
{
    for (const auto &entry : keys)
        into[entry.key()] = entry.value();
}

QString saveFailureText(std::exception_ptr error)
{
    return exceptionText(error);
}

} // namespace

// ---- Picture, names, delete ------------------------------------------------------------

QString EditMenuItemModel::normalizedStoragePath(const QString &path)
{
    // The words null, none and undefined count as no path in any letter case, so " NULL " comes
    // out as an empty string. Other paths keep their case and lose only the outer blanks.
    const QString trimmed = path.trimmed();
    const QString lower = trimmed.toLower();
    if (lower == u"null" || lower == u"none" || lower == u"undefined")
        return QString();
    return trimmed;
}

bool EditMenuItemModel::hasValidStoragePath(const QString &path)
{
    return !normalizedStoragePath(path).isEmpty();
}

// Names are compared trimmed and in lower case, and categories by their key, so " Cola" clashes
// with "cola" in the same category but not in another one. A blank name is never a duplicate here;
// save() refuses it on its own.
bool EditMenuItemModel::hasDuplicateNameInSelectedCategory(const QString &name) const
{
    const QString wanted = name.trimmed().toLower();
    if (wanted.isEmpty())
        return false;
    const QString key = menulib::categoryKey(m_category);
    for (const MenuItemAdmin &other : m_items) {
        // An item being edited is itself in m_items. Without this skip, saving it under an
        // unchanged name would report it as its own duplicate.
        if (!m_isNew && other.id == m_itemId)
            continue;
        if (menulib::categoryKey(other.categoryId) == key && other.name.trimmed().toLower() == wanted)
            return true;
    }
    return false;
}

// Only ImageFormatError becomes a message and an empty result. Any other exception passes through
// to the coroutine that awaits this one.
QCoro::Task<std::optional<QByteArray>> EditMenuItemModel::prepareImageBytes(QByteArray bytes)
{
    try {
        QCoro::Task<QByteArray> preparing = CategoryImageOptimizer::prepare(bytes);
        const QByteArray prepared = co_await std::move(preparing);
        co_return prepared;
    } catch (const ImageFormatError &e) {
        showSnack(QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

// Runs pick, crop and prepare in turn and stores the picture only when all three have given a
// result. Cancelling at any step therefore leaves an earlier choice in m_pickedImageBytes as it
// was.
QCoro::Task<void> EditMenuItemModel::pickImage()
{
    if (!m_ui)
        co_return;
    // The editor can be destroyed while a dialog is open. The QPointer then turns null, and it has
    // to be tested after each await before any member is touched.
    QPointer<EditMenuItemModel> self(this);
    QCoro::Task<std::optional<QByteArray>> picking = m_ui->pickImageFile();
    const std::optional<QByteArray> bytes = co_await std::move(picking);
    if (!self || !bytes)
        co_return;
    // No value means that nothing was picked and ends quietly above; a value with no bytes is a
    // file that gave no data, which the user is told about.
    if (bytes->isEmpty()) {
        showSnack(QStringLiteral("Could not read selected image."));
        co_return;
    }
    if (m_closed)
        co_return;
    QCoro::Task<std::optional<QByteArray>> cropping = m_ui->cropSquareImage(*bytes, QStringLiteral("Crop item image"));
    const std::optional<QByteArray> cropped = co_await std::move(cropping);
    if (!self || !cropped || m_closed)
        co_return;
    QCoro::Task<std::optional<QByteArray>> preparing = prepareImageBytes(*cropped);
    const std::optional<QByteArray> prepared = co_await std::move(preparing);
    if (!self || !prepared || m_closed)
        co_return;
    // The picture is only held here. Nothing is uploaded until save() sends these bytes along with
    // the item.
    m_pickedImageBytes = prepared;
    Q_EMIT changed();
}

// Without a UI the answer is false, so deleteItem() can't go on without someone having confirmed.
QCoro::Task<bool> EditMenuItemModel::confirmDeleteItem(QString name)
{
    if (!m_ui)
        co_return false;
    QCoro::Task<bool> asking = m_ui->confirmDeleteItem(name);
    const bool confirmed = co_await std::move(asking);
    co_return confirmed;
}

// Shares m_saving with save(), which returns at once while the flag is set. The flag is raised
// only after the confirmation, so a cancelled dialog leaves no state to undo.
QCoro::Task<void> EditMenuItemModel::deleteItem()
{
    if (m_saving || m_isNew || !m_item)
        co_return;
    QPointer<EditMenuItemModel> self(this);
    QCoro::Task<bool> asking = confirmDeleteItem(m_item->name);
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed || m_closed)
        co_return;
    m_saving = true;
    Q_EMIT changed();
    // Copied before the awaits, so the request names the item that was confirmed and doesn't
    // depend on m_item later.
    const QString itemId = m_item->id;
    try {
        QCoro::Task<QString> token = accessToken();
        const QString bearer = co_await std::move(token);
        QCoro::Task<void> deleting = MenuApiHandler::instance().deleteMenuItem(bearer, itemId);
        co_await std::move(deleting);
        if (!self)
            co_return;
        // Success returns from here, before the reset at the end, so this method doesn't release
        // m_saving for an editor that has finished. Only a failure in an open editor reaches that
        // reset.
        if (!m_closed) {
            finish();
            co_return;
        }
    } catch (...) {
        if (self)
            showSnack(QStringLiteral("Failed to delete item: ") + saveFailureText(std::current_exception()), true);
    }
    if (self && !m_closed) {
        m_saving = false;
        Q_EMIT changed();
    }
}

void EditMenuItemModel::finish()
{
    // Read before close(), so that closeEditor() can still be called whatever close() does with
    // m_ui.
    EditMenuItemUi *ui = m_ui;
    close();
    if (ui)
        ui->closeEditor(true);
}

// ---- Save pieces -----------------------------------------------------------------------

bj::object EditMenuItemModel::subcategoryPayload() const
{
    // An empty object means that there is nothing to send. For an existing item this needs a
    // changed subcategory, and save() relies on the emptiness to skip its follow-up request.
    if (canAssignSubcategory() && (m_isNew || m_subcategoryChanged))
        return subcategoryAssignmentPayload(m_isNew, m_initialSubcategoryId, m_selectedSubcategoryId);
    return bj::object();
}

QStringList EditMenuItemModel::orderedScheduleDays() const
{
    QStringList days;
    // Walks the fixed list of options and not the selection, so the codes come out in the same
    // order however the days were ticked. A selected code that isn't among the options is dropped.
    for (const auto &[code, label] : edititem::scheduleDayOptions()) {
        if (m_scheduleDays.contains(code))
            days.append(code);
    }
    return days;
}

// Returns none both when the schedule is off and when its input is invalid. A message is shown
// only in the second case, so the caller must look at m_scheduleEnabled to tell the two apart.
std::optional<bj::object> EditMenuItemModel::buildAvailabilitySchedulePayload()
{
    if (!m_scheduleEnabled)
        return std::nullopt;
    const QStringList days = orderedScheduleDays();
    if (days.isEmpty()) {
        showSnack(QStringLiteral("Select at least one schedule day."));
        return std::nullopt;
    }
    const std::optional<QString> start = edititem::normalizeScheduleTime(m_scheduleStartCtrl->text());
    const std::optional<QString> end = edititem::normalizeScheduleTime(m_scheduleEndCtrl->text());
    if (!start || !end) {
        showSnack(QStringLiteral("Choose a start and end time for the availability schedule."));
        return std::nullopt;
    }
    // The normalized times are compared, so two spellings of one time are caught as well. Only
    // equality is refused; an end earlier than the start passes this check.
    if (*start == *end) {
        showSnack(QStringLiteral("Schedule start and end time cannot be the same."));
        return std::nullopt;
    }
    bj::object schedule;
    schedule["enabled"] = true;
    bj::array codes;
    for (const QString &day : days)
        codes.push_back(jval(day));
    schedule["daysOfWeek"] = std::move(codes);
    schedule["startTime"] = jval(*start);
    schedule["endTime"] = jval(*end);
    const QString message = m_scheduleMessageCtrl->trimmed();
    if (!message.isEmpty())
        schedule["message"] = jval(message);
    return schedule;
}

// Chooses between three outcomes. With the schedule on, the built object is sent; with one that
// was on and is now off, an explicit "off" object is sent; otherwise none is returned and save()
// leaves the key out. Leaving it out in the second case would give the server no sign that the
// schedule was switched off.
std::optional<bj::object> EditMenuItemModel::availabilityScheduleForSave(const std::optional<bj::object> &built) const
{
    if (m_scheduleEnabled)
        return built;
    if (m_isNew || !m_initialScheduleEnabled)
        return std::nullopt;
    bj::object off;
    off["enabled"] = false;
    off["daysOfWeek"] = bj::array();
    off["startTime"] = "";
    off["endTime"] = "";
    off["message"] = "";
    return off;
}

// Description and points are written as null when they have no value, while a missing schedule
// leaves its key out altogether. Keep that difference when adding fields.
bj::object EditMenuItemModel::buildBranchOverridePayload(const BranchOverrideFields &fields) const
{
    bj::object body;
    body["categoryId"] = jval(fields.categoryId);
    body["priceOverride"] = fields.price;
    body["isAvailable"] = fields.isAvailable;
    body["isFeatured"] = fields.isFeatured;
    body["reason"] = "Admin menu update";
    body["name"] = jval(fields.name);
    body["description"] = fields.description ? jval(*fields.description) : bj::value(nullptr);
    // Positions start at 1 here: 0 or a negative order is sent as 1, while 7 stays 7.
    body["displayOrder"] = fields.displayOrder > 0 ? fields.displayOrder : 1;
    body["variationGroups"] = fields.variationGroups;
    body["addOnGroups"] = fields.addOnGroups;
    body["loyaltyRewardEnabled"] = fields.rewardEnabled;
    body["loyaltyPointsPrice"] = fields.points ? bj::value(*fields.points) : bj::value(nullptr);
    if (fields.schedule)
        body["availabilitySchedule"] = *fields.schedule;
    // Set in every case here. save() takes the key out again and puts it back only when the
    // discount was edited.
    body["discountPercent"] = fields.discount;
    return body;
}

// ---- The save --------------------------------------------------------------------------

QCoro::Task<void> EditMenuItemModel::save()
{
    if (m_saving)
        co_return;
    const QString name = m_nameCtrl->trimmed();
    if (name.isEmpty()) {
        showSnack(QStringLiteral("Name is required."));
        co_return;
    }
    const QString priceText = m_priceCtrl->trimmed();
    if (priceText.isEmpty()) {
        showSnack(QStringLiteral("Price is required."));
        co_return;
    }
    const QString discountText = m_discountCtrl->trimmed();
    if (discountText.isEmpty()) {
        showSnack(QStringLiteral("Discount is required (enter 0 if none)."));
        co_return;
    }
    if (hasDuplicateNameInSelectedCategory(name)) {
        showSnack(QStringLiteral("This category already has an item with this name."));
        co_return;
    }
    // A price that isn't a whole number becomes 0 here and is refused further down. "12.50" thus
    // ends in the message that the price must be greater than 0, after the discount and category
    // checks have had their turn.
    const qint64 price = saveDecimal(priceText).value_or(0);
    const std::optional<qint64> discount = saveDecimal(discountText);
    // Unlike the price, text that can't be read is refused on the spot: "0" and "100" pass, "101",
    // "-1" and "5.5" don't.
    if (!discount || *discount < 0 || *discount > 100) {
        showSnack(QStringLiteral("Discount must be an integer from 0 to 100."));
        co_return;
    }
    bj::object discountKeys;
    try {
        // Built before anything is sent, because a malformed recurrence throws here and its text
        // can be shown while the editor is still idle.
        discountKeys = m_discountSchedule->payload({.creating = m_isNew});
    } catch (const DiscountRecurrenceFormatError &e) {
        showSnack(QString::fromUtf8(e.what()));
        co_return;
    }
    // Compares the raw text with the initial text and not the numbers, so changing "5" to "05"
    // counts as an edit. It decides whether discountPercent is sent; discountKeys is merged into
    // the body either way.
    const bool sendDiscount = m_isNew || m_discountCtrl->text() != m_initialDiscountText || m_discountSchedule->datesDirty()
        || m_discountSchedule->recurrenceDirty();
    const QString categoryText = m_category.trimmed();
    if (categoryText.isEmpty()) {
        showSnack(QStringLiteral("Category is required."));
        co_return;
    }
    QString categoryId;
    const QString categoryKey = menulib::categoryKey(categoryText);
    // The first category with the same key supplies the id. If none matches, or the match has no
    // UUID as its id, the check below stops the save.
    for (const MenuCategory &category : std::as_const(m_categories)) {
        if (category.key == categoryKey) {
            categoryId = category.id.trimmed();
            break;
        }
    }
    if (!UuidHelper::isUuid(QStringView(categoryId))) {
        showSnack(QStringLiteral("Please select a valid server category."));
        co_return;
    }
    if (price <= 0) {
        showSnack(QStringLiteral("Price must be greater than 0."));
        co_return;
    }
    // The text is wrapped in a JSON value because asInt() reads one. The fallback is 0, which the
    // next check refuses when the reward is on; with the reward off, points are sent as null.
    const bj::value pointsText(jstr(m_loyaltyPointsCtrl->trimmed()));
    const qint64 points = edititem::asInt(&pointsText, 0);
    if (m_loyaltyRewardEnabled && points <= 0) {
        showSnack(QStringLiteral("Enter a points price greater than 0 for this reward item."));
        co_return;
    }
    // Either a newly picked picture or a stored path is enough. A stored path that is just the
    // word "null" doesn't count.
    if (!m_pickedImageBytes && !hasValidStoragePath(normalizedStoragePath(m_initialStoragePath))) {
        showSnack(QStringLiteral("Please select a square PNG/JPG/JPEG image."));
        co_return;
    }
    if (!m_isNew && !m_detailsLoaded) {
        showSnack(QStringLiteral("Item details are still loading. Please try again."));
        co_return;
    }
    const std::optional<bj::array> variationPayload = buildVariationsPayload();
    if (!variationPayload)
        co_return;
    QString itemType = QStringLiteral("PIZZA");
    if (!m_isNew && m_item && !m_item->itemType.trimmed().isEmpty())
        itemType = m_item->itemType.trimmed();
    // A first build without a file list, made so that invalid add-ons stop the save before any
    // request. The branch override uses this result; the multipart save builds the groups again to
    // collect their files.
    const std::optional<bj::array> firstAddOns = buildApiAddOnGroups(itemType);
    if (!firstAddOns)
        co_return;
    const std::optional<QString> branchId = selectedBranchIdForItemScope();
    const bool allBranches = appliesToAllBranches();
    if (!allBranches && (!branchId || branchId->isEmpty())) {
        showSnack(QStringLiteral("Please select a branch first."));
        co_return;
    }
    const std::optional<bj::object> built = buildAvailabilitySchedulePayload();
    // With the schedule on, no result means that the input was refused and the message has already
    // been shown. With it off, no result is normal and the save goes on.
    if (m_scheduleEnabled && !built)
        co_return;
    const std::optional<bj::object> schedule = availabilityScheduleForSave(built);
    const QString descriptionText = m_descCtrl->trimmed();
    const std::optional<QString> description = descriptionText.isEmpty() ? std::nullopt : std::optional<QString>(descriptionText);
    const bj::value pointsValue = m_loyaltyRewardEnabled ? bj::value(points) : bj::value(nullptr);
    const bj::object subcategory = subcategoryPayload();
    const std::optional<QByteArray> picture = m_pickedImageBytes;
    const bool isNew = m_isNew;
    const QString itemId = m_itemId;

    m_saving = true;
    Q_EMIT changed();
    QPointer<EditMenuItemModel> self(this);
    try {
        QCoro::Task<QString> asking = accessToken();
        const QString token = co_await std::move(asking);
        if (!self)
            co_return;
        QCoro::Task<QList<RestaurantBrand>> brands = RestaurantBrandService::instance().ensureLoaded();
        // The returned list isn't used. The wait is there so that the selected brand is read only
        // after the brands have loaded.
        co_await std::move(brands);
        if (!self)
            co_return;
        const std::optional<QString> brandId = RestaurantBrandService::instance().selectedBrandIdForApi();
        std::optional<TenantCapabilities> capabilities = TenantCapabilitiesService::instance().current();
        if (!capabilities) {
            QCoro::Task<std::optional<TenantCapabilities>> refreshing = TenantCapabilitiesService::instance().refresh();
            capabilities = co_await std::move(refreshing);
            if (!self)
                co_return;
        }
        // Thrown inside the try block, so it reaches the user through the handler below as "Failed
        // to add item: ..." and m_saving is released there too.
        if (isNew && capabilities && capabilities->brandRequired && !brandId)
            throw AdminApiException(QStringLiteral("Create and select a business before adding menu items."));
        const QString imageFileName = edititem::slugify(name) + QStringLiteral(".png");

        // Has to come before either write, since both build their variation groups from the groups
        // returned here and not from variationPayload.
        QCoro::Task<bj::array> syncing = syncTemplatesToApi(token, *variationPayload);
        const bj::array groups = co_await std::move(syncing);
        if (!self)
            co_return;
        // A new item takes this path for both scopes; the scope then shows in availabilityScope
        // and branchId. Only an existing item edited for one branch goes to the override below.
        if (isNew || allBranches) {
            const QString prefix = isNew ? QStringLiteral("item_create") : QStringLiteral("item_update");
            QList<AdminMultipartFilePart> files;
            // Both build calls append to the same file list under the same prefix, so they must
            // run before the upload is put together from body and files.
            const bj::array variationGroups = buildApiVariationGroups(groups, &files, prefix);
            const std::optional<bj::array> addOnGroups = buildApiAddOnGroups(itemType, &files, prefix);
            if (!addOnGroups) {
                if (!m_closed) {
                    m_saving = false;
                    Q_EMIT changed();
                }
                co_return;
            }
            bj::object body;
            body["categoryId"] = jval(categoryId);
            if (isNew) {
                // A create takes only subcategoryId from the payload, while an update merges every
                // key it holds.
                if (const bj::value *chosen = subcategory.if_contains("subcategoryId"))
                    body["subcategoryId"] = *chosen;
            } else {
                saveMerge(body, subcategory);
            }
            body["name"] = jval(name);
            body["description"] = description ? jval(*description) : bj::value(nullptr);
            body["basePrice"] = price;
            if (isNew || sendDiscount)
                body["discountPercent"] = *discount;
            saveMerge(body, discountKeys);
            body["itemType"] = jval(itemType);
            // A new item starts with fixed values: not featured, order 1, active. An update
            // repeats the item's current ones, because this save doesn't edit them.
            body["isFeatured"] = isNew ? false : m_item->isFeatured;
            body["displayOrder"] = isNew ? 1 : m_item->displayOrder;
            body["isActive"] = isNew ? true : m_item->isActive;
            body["variationGroups"] = variationGroups;
            body["addOnGroups"] = *addOnGroups;
            if (isNew)
                body["availabilityScope"] = allBranches ? "ALL_BRANCHES" : "THIS_BRANCH_ONLY";
            body["loyaltyRewardEnabled"] = m_loyaltyRewardEnabled;
            body["loyaltyPointsPrice"] = pointsValue;
            if (isNew && !allBranches)
                body["branchId"] = jval(*branchId);
            if (brandId)
                body["brandId"] = jval(*brandId);
            if (schedule)
                body["availabilitySchedule"] = *schedule;
            AdminApiService::MenuItemUpload upload{body, picture, imageFileName, files};
            if (isNew) {
                QCoro::Task<bj::object> creating = MenuApiHandler::instance().createMenuItemMultipart(token, upload);
                co_await std::move(creating);
            } else {
                QCoro::Task<bj::object> updating = MenuApiHandler::instance().updateMenuItemMultipart(token, body, itemId, picture,
                                                                                                      imageFileName, files);
                co_await std::move(updating);
            }
        } else {
            BranchOverrideFields fields;
            fields.addOnGroups = *firstAddOns;
            fields.schedule = schedule;
            fields.categoryId = categoryId;
            fields.description = description;
            fields.discount = *discount;
            fields.displayOrder = m_item->displayOrder;
            fields.isAvailable = m_item->isActive;
            fields.isFeatured = m_item->isFeatured;
            fields.points = m_loyaltyRewardEnabled ? std::optional<qint64>(points) : std::nullopt;
            fields.rewardEnabled = m_loyaltyRewardEnabled;
            fields.name = name;
            fields.price = price;
            fields.variationGroups = buildApiVariationGroups(groups);
            bj::object body = buildBranchOverridePayload(fields);
            // An untouched discount must not be written as the branch's own value, so the key set
            // by buildBranchOverridePayload() is removed and returns only if the discount was
            // edited.
            body.erase("discountPercent");
            if (sendDiscount)
                body["discountPercent"] = *discount;
            saveMerge(body, discountKeys);
            AdminApiService::BranchItemOverrideInput input{*branchId, body, picture, imageFileName, itemId};
            QCoro::Task<bj::object> overriding = MenuApiHandler::instance().upsertBranchItemOverride(token, input);
            co_await std::move(overriding);
            if (!self)
                co_return;
            // The override body carries no subcategory, so a changed one goes to the item itself
            // in a second request without picture or files. If that request fails, the override
            // has already been sent and the editor stays open with the error.
            if (!subcategory.empty()) {
                QCoro::Task<bj::object> following = MenuApiHandler::instance().updateMenuItemMultipart(token, subcategory, itemId,
                                                                                                       std::nullopt, QString(), {});
                co_await std::move(following);
            }
        }
        if (!self)
            co_return;
        if (!m_closed) {
            finish();
            co_return;
        }
    } catch (...) {
        if (self) {
            showSnack(QStringLiteral("Failed to %1 item: ").arg(isNew ? QStringLiteral("add") : QStringLiteral("update"))
                          + saveFailureText(std::current_exception()),
                      true);
        }
    }
    // Reached after a failure with the editor still open. Releasing m_saving lets the user correct
    // the input and try again.
    if (self && !m_closed) {
        m_saving = false;
        Q_EMIT changed();
    }
}
