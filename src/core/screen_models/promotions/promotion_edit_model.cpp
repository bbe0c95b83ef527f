/*
 * Drives the editing of one promotional banner, from the stored record or an empty form through
 * validation to a multipart create, update or delete. The constructor copies the stored banner
 * into editable fields and keeps the original beside them, so that later steps can work out what
 * changed. Target lists are fetched by coroutines stamped with a shared generation number, and a
 * result from an older run is dropped. Code resuming from a wait looks at a guarded pointer and
 * then at the disposed flag before it touches state or the page. The saving and image-processing
 * flags keep flows from overlapping, and changed() asks the view to read the state again.
 */
#include "screen_models/promotions/promotion_edit_model.h"

#include "api/admin_api_core.h"
#include "api/admin_api_service.h"
#include "api/category_api_handler.h"
#include "api/menu_api_handler.h"
#include "api/promotion_api_handler.h"
#include "platform/file_picker.h"
#include "screen_models/failure_text.h"
#include "screen_models/promotions/promotions_model.h"
#include "services/admin_menu_catalog_refresh_service.h"
#include "services/restaurant_brand_service.h"
#include "utils/async/detached.h"
#include "utils/lossless_png_optimizer.h"
#include "utils/promotion_image_optimizer.h"

#include <QPointer>

namespace {

// An absent text becomes JSON null and the key stays in the body. A banner switched from a URL to
// an item therefore sends an explicit null for actionUrl instead of leaving it out.
bj::value promotionEditNullable(const std::optional<QString> &text)
{
    return text ? jval(*text) : bj::value(nullptr);
}

// Shown by pickImage() and save(). deleteBanner() makes the same owner check but returns without a
// message.
const QString kPromotionOwnerOnly = QStringLiteral("Only the owner can edit tenant-wide banners.");

} // namespace

// A new banner has no m_banner and keeps the defaults from the class: this branch only, visible,
// STANDARD. `ui` is kept as a plain pointer and is not deleted here.
PromotionEditModel::PromotionEditModel(PromotionEditUi *ui, std::optional<PromoAdmin> banner, QObject *parent)
    : QObject(parent), m_ui(ui), m_banner(std::move(banner))
{
    if (m_banner) {
        m_tenantWide = m_banner->tenantWide;
        m_visible = m_banner->active;
        // Anything but an exact "THIN" is edited as STANDARD, so m_bannerType holds one of two
        // values only.
        m_bannerType = m_banner->bannerType == u"THIN" ? QStringLiteral("THIN") : QStringLiteral("STANDARD");
    }
    m_actionType = promotions::normalizeActionType(m_banner ? m_banner->actionType : QString());
    m_targetId = promotions::emptyToNull(m_banner ? m_banner->actionTargetId : QString());
    // The stored URL is taken over only for a URL action. For the other types the field starts
    // empty, just as chooseActionType() leaves it.
    if (m_actionType == promotions::actionExternalUrl && m_banner)
        m_actionUrl = m_banner->actionUrl.trimmed();
}

PromotionEditModel::~PromotionEditModel()
{
    dispose();
}

// The first load runs detached and start() returns at once. Each later catalog change starts a
// full reload, which outdates any load still under way.
void PromotionEditModel::start()
{
    runDetached(loadActionTargets(), "promotion editor: action targets");
    QPointer<PromotionEditModel> self(this);
    // The connection is kept so that dispose() can cut it while the object still exists. Qt would
    // otherwise cut it only when `this` is destroyed.
    m_catalogChanges = connect(&AdminMenuCatalogRefreshService::instance(), &AdminMenuCatalogRefreshService::changes, this,
                               [self](quint64) {
                                   if (self && self->alive())
                                       runDetached(self->loadActionTargets(), "promotion editor: action targets");
                               });
}

// Can be called more than once, and the destructor calls it again. Requests under way are not
// cancelled: their coroutines run on to the next alive() check and stop there, leaving the state
// as it was.
void PromotionEditModel::dispose()
{
    m_disposed = true;
    disconnect(m_catalogChanges);
}

// Compares thin against not thin rather than the raw texts. A stored type that is neither THIN nor
// STANDARD does not count as a layout change while the editor shows STANDARD.
bool PromotionEditModel::layoutChanged() const
{
    return m_banner && isThin() != (m_banner->bannerType == u"THIN");
}

QString PromotionEditModel::existingImageUrl(bool web) const
{
    if (!m_banner)
        return {};
    if (web)
        return m_banner->webImageUrl;
    // The stored phone image belongs to the stored layout, so it is hidden while the layout
    // differs. Going from STANDARD to THIN gives an empty URL here, and going back brings the
    // stored one up again. The web image does not depend on the layout.
    return layoutChanged() ? QString() : m_banner->imageUrl;
}

bool PromotionEditModel::hasImage(bool web) const
{
    return imageBytes(web).has_value() || !existingImageUrl(web).trimmed().isEmpty();
}

QString PromotionEditModel::mobileCaption() const
{
    if (layoutChanged() && !m_mobileBytes)
        return QStringLiteral("Select a new mobile image to match this banner layout.");
    return QStringLiteral("Required banner used on phones.");
}

QList<BannerActionOption> PromotionEditModel::optionsForSelectedType() const
{
    if (m_actionType == promotions::actionBrand)
        return m_brandOptions;
    if (m_actionType == promotions::actionItem)
        return m_itemOptions;
    if (m_actionType == promotions::actionCategory)
        return m_categoryOptions;
    return {};
}

// Brands load separately from items and categories, so the flag to watch depends on the chosen
// type.
bool PromotionEditModel::selectedTargetLoading() const
{
    return m_actionType == promotions::actionBrand ? m_loadingBrands : m_loadingTargets;
}

// Empty when no target is set. An id that is not in the current list gives the "missing" text,
// which also happens before the first load has filled the lists; selectedTargetLoading() tells the
// two cases apart.
QString PromotionEditModel::actionTargetLabel() const
{
    if (!m_targetId || m_targetId->trimmed().isEmpty())
        return {};
    const QList<BannerActionOption> options = optionsForSelectedType();
    for (const BannerActionOption &option : options) {
        if (option.id == *m_targetId)
            return option.label;
    }
    return promotions::actionTargetTexts(m_actionType).missing;
}

QList<BannerActionOption> PromotionEditModel::actionTypeOptions() const
{
    BannerActionOption brand{QString::fromUtf16(promotions::actionBrand), QStringLiteral("Open brand menu")};
    // Disabled during a reload too, even though the brands of the previous load are still held at
    // that time.
    brand.enabled = !m_loadingBrands && !m_brandOptions.isEmpty();
    if (m_loadingBrands)
        brand.description = QStringLiteral("Loading brands…");
    else if (m_brandLoadFailed)
        brand.description = QStringLiteral("Brands couldn’t be loaded.");
    else
        brand.description = QStringLiteral("Set up an active brand first.");
    return {brand,
            {QString::fromUtf16(promotions::actionItem), QStringLiteral("Item")},
            {QString::fromUtf16(promotions::actionCategory), QStringLiteral("Category")},
            {QString::fromUtf16(promotions::actionExternalUrl), QStringLiteral("External URL")}};
}

// True when the action is still the stored brand action with the stored target.
// validateActionFields() uses it to let an untouched destination pass without looking it up.
bool PromotionEditModel::keepsBrandDestination() const
{
    return m_actionType == promotions::actionBrand && m_banner && m_banner->actionType == promotions::actionBrand
        && promotions::emptyToNull(m_banner->actionTargetId) == m_targetId;
}

std::optional<QString> PromotionEditModel::validateActionFields() const
{
    if (m_actionType == promotions::actionBrand) {
        // Turning a hidden banner visible needs a fresh check of its brand. With a stored brand
        // that is no longer in the active list, editing the image of a banner whose visibility
        // stays the same passes, but switching it from inactive to visible gives the error below.
        const bool switchedOn = m_banner && !m_banner->active && m_visible;
        if (keepsBrandDestination() && !switchedOn)
            return std::nullopt;
        const QString id = m_targetId.value_or(QString());
        const bool known = !id.trimmed().isEmpty()
            && std::any_of(m_brandOptions.cbegin(), m_brandOptions.cend(),
                           [&id](const BannerActionOption &o) { return o.id == id; });
        if (!known)
            return QStringLiteral("Choose an active destination brand.");
        return std::nullopt;
    }
    if (m_actionType == promotions::actionExternalUrl)
        return promotions::externalUrlError(m_actionUrl);
    // Items and categories are only checked for a chosen id, not for its presence in the loaded
    // list. A save is therefore possible when that list failed to load.
    if (!m_targetId || m_targetId->trimmed().isEmpty())
        return m_actionType == promotions::actionItem ? QStringLiteral("Please select a menu item.")
                                                      : QStringLiteral("Please select a category.");
    return std::nullopt;
}

std::optional<QString> PromotionEditModel::mobileImageError() const
{
    PromotionMobileImageState state;
    // Reports the stored image whatever the layout is now. The layout change travels as its own
    // field, so the optimizer's rule can weigh the two together.
    state.hasExistingImage = m_banner && !m_banner->imageUrl.trimmed().isEmpty();
    state.hasNewImage = m_mobileBytes.has_value();
    state.isNew = isNew();
    state.thinLayout = isThin();
    state.layoutChanged = layoutChanged();
    return PromotionImageOptimizer::mobileImageError(state);
}

// A new banner sends everything; an existing one sends only what differs from m_banner. If just
// the visibility was switched off, the body is {"isActive": false}, and with no edits it is empty.
// The image bytes are not part of it, since save() passes them separately.
bj::object PromotionEditModel::payloadForSave(qint64 displayOrder) const
{
    // A target id and a URL exclude each other: the one that does not fit the action type becomes
    // none, whatever its field still holds.
    const bool isUrl = m_actionType == promotions::actionExternalUrl;
    const std::optional<QString> targetId = isUrl ? std::nullopt : promotions::emptyToNull(m_targetId.value_or(QString()));
    const std::optional<QString> url = isUrl ? promotions::emptyToNull(promotions::normalizeExternalUrl(m_actionUrl))
                                             : std::nullopt;
    // isNew() must come first, because m_banner is empty for a new banner and the later terms
    // dereference it. The comparison uses normalized values, so a stored type of "item" counts as
    // changed against "ITEM". The three action keys are then sent together, never one alone.
    const bool actionChanged = isNew() || m_actionType != m_banner->actionType
        || targetId != promotions::emptyToNull(m_banner->actionTargetId)
        || url != promotions::emptyToNull(m_banner->actionUrl);
    bj::object body;
    if (isNew()) {
        body["title"] = "Promotion";
        body["displayOrder"] = displayOrder;
    }
    if (isNew() || m_bannerType != m_banner->bannerType)
        body["bannerType"] = jstr(m_bannerType);
    if (actionChanged) {
        body["actionType"] = jstr(m_actionType);
        body["actionTargetId"] = promotionEditNullable(targetId);
        body["actionUrl"] = promotionEditNullable(url);
    }
    if (isNew() || m_visible != m_banner->active)
        body["isActive"] = m_visible;
    return body;
}

// The scope can be chosen only while creating. For an existing banner m_tenantWide keeps the
// stored value, which save() relies on when it passes it to the update.
void PromotionEditModel::setTenantWide(bool on)
{
    if (m_saving || !isNew() || m_tenantWide == on)
        return;
    m_tenantWide = on;
    Q_EMIT changed();
}

void PromotionEditModel::setVisibleToCustomers(bool on)
{
    if (m_saving || m_visible == on)
        return;
    m_visible = on;
    Q_EMIT changed();
}

void PromotionEditModel::setBannerType(const QString &type)
{
    // Refused during image processing as well, because pickImage() prepares the phone image for
    // the layout that is current at that moment. A change in between would leave an image made for
    // the other layout.
    if (isBusy() || type == m_bannerType || (type != u"THIN" && type != u"STANDARD"))
        return;
    m_bannerType = type;
    // A picked phone image fits one layout only.
    m_mobileBytes.reset();
    Q_EMIT changed();
}

// Kept exactly as typed and without changed(). Trimming and adding a scheme wait until
// payloadForSave().
void PromotionEditModel::setActionUrl(const QString &text)
{
    m_actionUrl = text;
}

void PromotionEditModel::chooseActionType(const QString &type)
{
    // Choosing the current type again must not go further, or it would clear the chosen target.
    if (type == m_actionType)
        return;
    m_actionType = type;
    m_targetId.reset();
    if (type != promotions::actionExternalUrl)
        m_actionUrl.clear();
    Q_EMIT changed();
}

void PromotionEditModel::chooseTarget(const QString &id)
{
    m_targetId = id;
    Q_EMIT changed();
}

QCoro::Task<void> PromotionEditModel::loadActionTargets()
{
    if (!alive())
        co_return;
    // Each run takes the next number. If run 3 is waiting when a menu change starts run 4, run 3
    // later sees 3 != 4 and returns without clearing the loading flags, which by then belong to
    // run 4. The old lists stay in place until new ones arrive.
    const quint64 generation = ++m_generation;
    m_loadingTargets = true;
    m_loadingBrands = true;
    m_brandLoadFailed = false;
    Q_EMIT changed();
    QPointer<PromotionEditModel> self(this);
    // Tells the handler below whether the brand load was ever started.
    bool tokenObtained = false;
    try {
        QCoro::Task<QString> tokenTask = promotions::accessToken();
        const QString token = co_await std::move(tokenTask);
        if (!self)
            co_return;
        tokenObtained = true;
        // Brands are offered with or without a branch; their load goes on by itself.
        runDetached(loadBrandOptions(token, generation), "promotion editor: brands");
        QCoro::Task<QString> branchTask = promotions::requireBranchId(true);
        const QString branch = co_await std::move(branchTask);
        if (!self || !alive() || generation != m_generation)
            co_return;
        // Without a branch there are no items or categories to offer, so this ends as a normal
        // result and not as a failure. The brand load started above is unaffected.
        if (branch.isEmpty()) {
            m_itemOptions.clear();
            m_categoryOptions.clear();
            m_loadingTargets = false;
            Q_EMIT changed();
            co_return;
        }
        // The selected brand is read only after the brand service has loaded, since it narrows
        // both the item and the category request.
        QCoro::Task<QList<RestaurantBrand>> brands = RestaurantBrandService::instance().ensureLoaded();
        co_await std::move(brands);
        if (!self)
            co_return;
        const std::optional<QString> brand = RestaurantBrandService::instance().selectedBrandIdForApi();
        AdminApiService::MenuScope scope;
        scope.branchId = branch;
        scope.brandId = brand;
        // QCoro tasks start running when they are created, so both requests are under way before
        // the first one is awaited.
        QCoro::Task<QList<bj::object>> itemsTask = MenuApiHandler::instance().fetchMenuItems(token, scope);
        QCoro::Task<QList<bj::object>> categoriesTask = CategoryApiHandler::instance().fetchMenuCategories(token, brand);
        const QList<bj::object> items = co_await std::move(itemsTask);
        const QList<bj::object> categories = co_await std::move(categoriesTask);
        // Items and categories are replaced together and only by the newest run, so item groups
        // are built from the categories fetched with them.
        if (!self || !alive() || generation != m_generation)
            co_return;
        m_itemOptions = promotions::itemOptions(items, categories);
        m_categoryOptions = promotions::categoryOptions(categories);
        m_loadingTargets = false;
        Q_EMIT changed();
    } catch (...) {
        if (!self || !alive() || generation != m_generation)
            co_return;
        m_loadingTargets = false;
        // Without a token loadBrandOptions() never ran, so its flags have to be settled here or
        // the brand row would stay at "Loading brands…". Once a token was obtained, the brand
        // state is left to that coroutine. Item and category lists from an earlier load are kept
        // in either case.
        if (!tokenObtained) {
            m_loadingBrands = false;
            m_brandLoadFailed = true;
            m_brandOptions.clear();
        }
        Q_EMIT changed();
        m_ui->showMessage(QStringLiteral("Failed to load action targets: ")
                              + requestFailureText(std::current_exception()),
                          true);
    }
}

// Carries the generation of the loadActionTargets() run that started it, so brands of an outdated
// run are dropped. A failure here affects the brand list only.
QCoro::Task<void> PromotionEditModel::loadBrandOptions(QString token, quint64 generation)
{
    QPointer<PromotionEditModel> self(this);
    try {
        QCoro::Task<QList<bj::object>> fetch = AdminApiService::instance().fetchRestaurantBrands(token, true);
        const QList<bj::object> brands = co_await std::move(fetch);
        if (!self || !alive() || generation != m_generation)
            co_return;
        m_brandOptions = promotions::brandOptions(brands);
    } catch (...) {
        if (!self || !alive() || generation != m_generation)
            co_return;
        m_brandOptions.clear();
        m_brandLoadFailed = true;
        m_ui->showMessage(QStringLiteral("Couldn’t load destination brands."), true);
    }
    // Reached after success and after a failure of the current run. An outdated run has returned
    // before this, leaving the flag to its successor.
    m_loadingBrands = false;
    Q_EMIT changed();
}

QCoro::Task<void> PromotionEditModel::pickActionType()
{
    if (!alive())
        co_return;
    BannerOptionSheetRequest request;
    request.options = actionTypeOptions();
    request.title = QStringLiteral("Select Action Type");
    request.searchHint = QStringLiteral("Search action type");
    request.selectedId = m_actionType;
    request.enableSearch = false;
    QPointer<PromotionEditModel> self(this);
    QCoro::Task<std::optional<QString>> picking = m_ui->pickOption(request);
    const std::optional<QString> picked = co_await std::move(picking);
    // A dismissed sheet gives no value and leaves the action as it was.
    if (!self || !alive() || !picked)
        co_return;
    chooseActionType(*picked);
}

QCoro::Task<void> PromotionEditModel::pickActionTarget()
{
    if (!alive() || selectedTargetLoading())
        co_return;
    QList<BannerActionOption> options = optionsForSelectedType();
    const bool itemOrCategory = m_actionType == promotions::actionItem || m_actionType == promotions::actionCategory;
    // A chosen item or category that is no longer in the list gets a row of its own at the top.
    // With id "7" missing from two options the sheet shows three rows, the first labelled with the
    // "missing" text, and picking it keeps "7". Brands get no such row, because
    // validateActionFields() accepts a newly chosen brand only from the active list.
    if (itemOrCategory && m_targetId && !m_targetId->trimmed().isEmpty()) {
        const QString id = *m_targetId;
        if (std::none_of(options.cbegin(), options.cend(), [&id](const BannerActionOption &o) { return o.id == id; })) {
            // Built anew rather than prepended: GCC 12 misreads the rotation of optional members.
            QList<BannerActionOption> withMissing{BannerActionOption{id, actionTargetLabel()}};
            withMissing.append(options);
            options = withMissing;
        }
    }
    const promotions::ActionTargetTexts texts = promotions::actionTargetTexts(m_actionType);
    // Tested after the extra row was added, so a missing selection still opens the sheet when the
    // list itself is empty. The URL type has no options and ends here.
    if (options.isEmpty()) {
        m_ui->showMessage(texts.emptyPicker, false);
        co_return;
    }
    BannerOptionSheetRequest request;
    request.options = std::move(options);
    request.title = QStringLiteral("Select ") + texts.fieldLabel;
    request.searchHint = QStringLiteral("Search ") + texts.fieldLabel.toLower();
    request.selectedId = m_targetId;
    request.prioritizeItemMatches = m_actionType == promotions::actionItem;
    QPointer<PromotionEditModel> self(this);
    QCoro::Task<std::optional<QString>> picking = m_ui->pickOption(request);
    const std::optional<QString> picked = co_await std::move(picking);
    if (!self || !alive() || !picked)
        co_return;
    chooseTarget(*picked);
}

// Returns none after a failure and has by then shown the message itself, so pickImage() adds
// nothing. Only the phone image depends on the layout.
QCoro::Task<std::optional<QByteArray>> PromotionEditModel::prepareImageBytes(QByteArray bytes, bool web)
{
    QPointer<PromotionEditModel> self(this);
    try {
        QCoro::Task<QByteArray> preparing
            = web ? PromotionImageOptimizer::prepareWeb(bytes) : PromotionImageOptimizer::prepare(bytes, isThin());
        QByteArray prepared = co_await std::move(preparing);
        co_return std::optional<QByteArray>(std::move(prepared));
    } catch (const ImageFormatError &e) {
        if (self && alive())
            m_ui->showMessage(e.message(), false);
    } catch (...) {
        // The editor may be gone or disposed when the work fails, and then nobody is left to read
        // the message.
        if (self && alive())
            m_ui->showMessage(QStringLiteral("Unable to process this image."), false);
    }
    co_return std::nullopt;
}

QCoro::Task<void> PromotionEditModel::pickImage(bool web)
{
    if (!alive() || isBusy())
        co_return;
    if (m_tenantWide && !promotions::isTenantOwner()) {
        m_ui->showMessage(kPromotionOwnerOnly, false);
        co_return;
    }
    (web ? m_processingWeb : m_processingMobile) = true;
    Q_EMIT changed();
    QPointer<PromotionEditModel> self(this);
    try {
        QCoro::Task<std::optional<PickedFile>> picking = FilePicker::instance().pickImage();
        const std::optional<PickedFile> picked = co_await std::move(picking);
        if (!self)
            co_return;
        if (picked) {
            QByteArray bytes = picked->bytes;
            // The picker may deliver a path without the content, in which case the file is read
            // here. If both give nothing, the pick counts as unreadable.
            if (bytes.isEmpty() && !picked->path.trimmed().isEmpty())
                bytes = FilePicker::readFile(picked->path);
            if (bytes.isEmpty()) {
                if (alive())
                    m_ui->showMessage(QStringLiteral("Unable to read the selected image."), false);
            } else if (alive()) {
                QCoro::Task<std::optional<QByteArray>> preparing = prepareImageBytes(bytes, web);
                const std::optional<QByteArray> prepared = co_await std::move(preparing);
                if (!self)
                    co_return;
                // Assigned only after successful preparation, so a cancelled or failed pick keeps
                // the image chosen before.
                if (prepared && alive())
                    (web ? m_webBytes : m_mobileBytes) = *prepared;
            }
        }
    } catch (...) {
        if (!self)
            co_return;
        if (alive())
            m_ui->showMessage(QStringLiteral("Unable to open the image picker. Please try again."), false);
    }
    // Cancel, failure and success meet here, so that the flag of this slot is cleared on each of
    // these ways out.
    if (!alive())
        co_return;
    (web ? m_processingWeb : m_processingMobile) = false;
    Q_EMIT changed();
}

// Exceptions are left to pass through to save(), which reports them as a failed save.
QCoro::Task<qint64> PromotionEditModel::fetchNextDisplayOrder(QString token, QString branch)
{
    QCoro::Task<QList<bj::object>> fetch = PromotionApiHandler::instance().fetchManageBranchBanners(token, branch);
    const QList<bj::object> banners = co_await std::move(fetch);
    co_return promotions::nextDisplayOrder(banners);
}

QCoro::Task<void> PromotionEditModel::save()
{
    if (!alive() || isBusy())
        co_return;
    if (m_tenantWide && !promotions::isTenantOwner()) {
        m_ui->showMessage(kPromotionOwnerOnly, false);
        co_return;
    }
    // The image is checked first and only one problem is shown at a time. Both checks run before
    // m_saving is set, so a rejected form needs no resetting.
    std::optional<QString> problem = mobileImageError();
    if (!problem)
        problem = validateActionFields();
    if (problem) {
        m_ui->showMessage(*problem, false);
        co_return;
    }
    // Set before the first wait, so that a second tap finds isBusy() true and returns.
    m_saving = true;
    Q_EMIT changed();
    QPointer<PromotionEditModel> self(this);
    try {
        QCoro::Task<QString> tokenTask = promotions::accessToken();
        const QString token = co_await std::move(tokenTask);
        if (!self || !alive())
            co_return;
        // Stays empty for a tenant-wide banner, which is not tied to one branch.
        QString branch;
        if (!m_tenantWide) {
            QCoro::Task<QString> branchTask = promotions::requireBranchId(false);
            branch = co_await std::move(branchTask);
        }
        if (!self || !alive())
            co_return;
        qint64 order = 0;
        if (isNew()) {
            QCoro::Task<qint64> orderTask = fetchNextDisplayOrder(token, branch);
            order = co_await std::move(orderTask);
            if (!self || !alive())
                co_return;
        } else {
            // payloadForSave() reads the order only for new banners, so an update never sends this
            // value.
            order = m_banner->displayOrder;
        }
        bj::object body = payloadForSave(order);
        if (isNew()) {
            if (m_tenantWide)
                body["applyToAllBranches"] = true;
            QCoro::Task<bj::object> create = PromotionApiHandler::instance().createBranchBannerMultipart(
                token, branch, body, m_mobileBytes.value_or(QByteArray()), m_webBytes);
            co_await std::move(create);
        } else {
            PromotionApiHandler::UpdateFiles files;
            // Empty optionals mean that no new image was picked for the slot.
            files.imageBytes = m_mobileBytes;
            files.imageFileName = QStringLiteral("promotion.png");
            files.webImageBytes = m_webBytes;
            files.webImageFileName = QStringLiteral("promotion-web.png");
            QCoro::Task<bj::object> update = PromotionApiHandler::instance().updateBranchBannerMultipart(
                token, m_banner->id, branch, body, m_tenantWide, files);
            co_await std::move(update);
        }
        if (!self || !alive())
            co_return;
        // Cleared before close(), since this path does not reach the reset at the end. A failure
        // does reach it: the editor stays open with its edits and can save again.
        m_saving = false;
        m_ui->close(true);
        co_return;
    } catch (...) {
        if (!self || !alive())
            co_return;
        m_ui->showMessage(QStringLiteral("Failed to save: ") + requestFailureText(std::current_exception()), true);
    }
    m_saving = false;
    Q_EMIT changed();
}

QCoro::Task<void> PromotionEditModel::deleteBanner()
{
    if (!alive() || m_saving || isNew())
        co_return;
    // Looks at the stored scope, not the editable one, because it is the stored banner that gets
    // deleted.
    if (m_banner->tenantWide && !promotions::isTenantOwner())
        co_return;
    QPointer<PromotionEditModel> self(this);
    QCoro::Task<bool> asking = m_ui->confirmDelete(m_banner->tenantWide);
    const bool confirmed = co_await std::move(asking);
    // m_saving is set only after a yes, so declining leaves the state untouched.
    if (!self || !alive() || !confirmed)
        co_return;
    m_saving = true;
    Q_EMIT changed();
    try {
        QCoro::Task<QString> tokenTask = promotions::accessToken();
        const QString token = co_await std::move(tokenTask);
        if (!self || !alive())
            co_return;
        std::optional<QString> branch;
        if (!m_banner->tenantWide) {
            // The banner's own branch comes first, and the required branch is asked for only when
            // the banner carries none. A tenant-wide banner passes no branch at all.
            branch = promotions::emptyToNull(m_banner->branchId.value_or(QString()));
            if (!branch) {
                QCoro::Task<QString> branchTask = promotions::requireBranchId(false);
                branch = co_await std::move(branchTask);
            }
        }
        if (!self || !alive())
            co_return;
        QCoro::Task<void> removing = PromotionApiHandler::instance().deleteBranchBanner(token, m_banner->id, branch);
        co_await std::move(removing);
        if (!self || !alive())
            co_return;
        m_saving = false;
        // False tells the page that the banner was deleted, not that something failed. A failed
        // delete keeps the editor open and shows a message.
        m_ui->close(false);
        co_return;
    } catch (...) {
        if (!self || !alive())
            co_return;
        m_ui->showMessage(QStringLiteral("Failed to delete: ") + requestFailureText(std::current_exception()), true);
    }
    m_saving = false;
    Q_EMIT changed();
}
