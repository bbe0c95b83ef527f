/*
 * Builds the settings page as a set of cards laid out in one or two columns, with a shared save
 * bar below them. Branch lists from the branch service enter through applyBranches, which resolves
 * the selected branch on the model, queues its loads and sets the page state; relayout turns that
 * state, the width and the user's role into a layout plan, and refreshCards pushes current values
 * into the cards and the save bar. Cards are built on first use and cached by id, so they outlive
 * a new arrangement. Some cards keep their own state and report unsaved edits to the model, and a
 * save runs them through guarded steps. The route at the end hosts the page in a boundary that can
 * build it afresh.
 */
#include "screens/settings_screen.h"

#include "screens/cart_value_discount/cart_value_discount_settings_card.h"
#include "screens/catalog_transfers/catalog_transfers_settings_card.h"
#include "screens/data_exports/data_exports_settings_card.h"
#include "screen_models/cart_value_discount/cart_value_discount_settings_card_state.h"
#include "screens/printer_management_screen.h"
#include "screens/promotional_offers_screen.h"
#include "screens/promotions_screen.h"
#include "screens/settings/loyalty_settings_card.h"
#include "screens/settings/settings_delivery_cards.h"
#include "screens/settings/opening_hours_card.h"
#include "screens/settings/order_auto_stage_settings_card.h"
#include "screens/settings/settings_entry_block.h"
#include "screens/settings/settings_instant_cards.h"
#include "screens/settings/tax_payment_settings_card.h"
#include "screens/customer_notifications_screen.h"
#include "screens/tax_management_screen.h"
#include "screen_models/settings/settings_screen_model.h"
#include "models/brand_branch_scope.h"
#include "services/admin_access.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/admin_drawer.h"
#include "widgets/app_feedback.h"
#include "widgets/app_header_bar.h"
#include "widgets/kit/kit_page_title.h"
#include "widgets/kit/kit_scroll_content.h"
#include "screens/settings/appearance_card.h"
#include "widgets/branch_refresh_boundary.h"
#include "widgets/schedule_time_picker.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_nav.h"
#include "widgets/line_icons.h"
#include "widgets/marketing/customer_engagement_card.h"
#include "navigation/app_navigator.h"
#include "widgets/kit/kit_box.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>

namespace {

// The task ends when the pushed page's task does, so whoever awaits it stays busy while the taxes
// page is open. Both arguments are taken by value because the coroutine suspends and may outlive
// the caller's variables.
QCoro::Task<void> settingsOpenTaxes(QPointer<QWidget> context, std::optional<QString> branchId)
{
    // The screen is created only after this check, inside the push call, so an early return leaves
    // no widget behind to delete.
    if (!context)
        co_return;
    QCoro::Task<std::optional<QVariant>> opened = AppNav::pushWithTransition(context, new TaxManagementScreen(branchId));
    co_await std::move(opened);
}

QWidget *settingsPagePromotions()
{
    return new PromotionsScreen;
}

QWidget *settingsPageNotifications()
{
    return new CustomerNotificationsScreen;
}

// Takes over a page that the caller has already built. If the context is gone there is nobody to
// push it, so it is deleted here; otherwise it goes to the navigator and must not be touched by
// the caller again.
QCoro::Task<void> settingsOpenPage(QPointer<QWidget> context, QWidget *page)
{
    if (!context) {
        delete page;
        co_return;
    }
    QCoro::Task<std::optional<QVariant>> opened = AppNav::pushWithTransition(context, page);
    co_await std::move(opened);
}

// On a plain page route, as the notifications page is opened.
QCoro::Task<void> settingsOpenPlain(QPointer<QWidget> context, QWidget *page)
{
    // A context that is gone and a context without a navigator both end up as a null navigator, so
    // one branch covers the two cases and frees the page that was handed in.
    AppNavigator *navigator = context ? AppNavigator::of(context) : nullptr;
    if (!navigator) {
        delete page;
        co_return;
    }
    QPointer<AppRoute> route = navigator->push(page);
    // The route is held through a QPointer since it can be destroyed on its own. With no route
    // left there is nothing to wait for and the task ends at once.
    if (route)
        co_await route->popped();
}

QCoro::Task<void> settingsOpenPrinters(QPointer<QWidget> context)
{
    if (!context)
        co_return;
    QCoro::Task<std::optional<QVariant>> opened = AppNav::pushWithTransition(context, new PrinterManagementScreen);
    co_await std::move(opened);
}

// A task that does nothing and completes. The save bar's callback is a plain lambda that returns a
// task rather than a coroutine, so it needs a ready task to hand back when the page is gone.
QCoro::Task<void> settingsPageVoid()
{
    co_return;
}

} // namespace

namespace {

// A hosted card's save: after a true answer the page takes the card's state as it is now, so an
// edit made while it saved stays savable.
QCoro::Task<bool> settingsPageSaveCartValue(QPointer<CartValueDiscountSettingsCard> card,
                                            QPointer<SettingsScreenModel> model)
{
    // A page without this card has nothing to save here: the step clears the card's dirty flag, so
    // that no stale edit stays marked, and answers true.
    if (!card) {
        if (model)
            model->setHostedDirty(SettingsScreenModel::HostedCard::cartValue, false);
        co_return true;
    }
    QCoro::Task<bool> save = card->state()->save();
    const bool saved = co_await std::move(save);
    // The card and the model are tested again because either can be destroyed while the save is
    // suspended. The flag is read back from the card instead of being set to false: if a value is
    // changed from 10 to 12, saved, and changed to 15 during the save, the page still counts as
    // unsaved. A failed save leaves the flag as it was.
    if (saved && model && card)
        model->setHostedDirty(SettingsScreenModel::HostedCard::cartValue, card->state()->hasUnsavedChanges());
    co_return saved;
}

// The payment card saves last; on true the page takes it as saved.
QCoro::Task<bool> settingsPageSavePayment(QPointer<TaxPaymentSettingsCard> card, QPointer<SettingsScreenModel> model)
{
    if (!card) {
        if (model)
            model->setHostedDirty(SettingsScreenModel::HostedCard::payment, false);
        co_return true;
    }
    // The task is started while the card is known to exist. After the await only the model is
    // needed, because the flag is cleared outright and not read back from the card.
    QCoro::Task<bool> save = card->state()->saveAll();
    const bool saved = co_await std::move(save);
    if (saved && model)
        model->setHostedDirty(SettingsScreenModel::HostedCard::payment, false);
    co_return saved;
}

// The loyalty card reloads after its writes; on true the page takes it as saved.
QCoro::Task<bool> settingsPageSaveLoyalty(QPointer<LoyaltySettingsCard> card, QPointer<SettingsScreenModel> model)
{
    if (!card) {
        if (model)
            model->setHostedDirty(SettingsScreenModel::HostedCard::loyalty, false);
        co_return true;
    }
    // Same pattern as the payment step: a false answer leaves the loyalty flag set, so the edits
    // still count as unsaved on the page.
    QCoro::Task<bool> save = card->state()->save();
    const bool saved = co_await std::move(save);
    if (saved && model)
        model->setHostedDirty(SettingsScreenModel::HostedCard::loyalty, false);
    co_return saved;
}

// The progression card saves first; it shows its own failure on its row.
QCoro::Task<bool> settingsPageSaveAutoStage(QPointer<OrderAutoStageSettingsCard> card,
                                            QPointer<SettingsScreenModel> model)
{
    // Unlike the other three steps, a missing card answers false here and leaves the dirty flag
    // alone. Keep that difference in mind when copying one of these helpers.
    if (!card)
        co_return false;
    QCoro::Task<bool> save = card->state()->saveAll();
    const bool saved = co_await std::move(save);
    if (saved && model && card)
        model->setHostedDirty(SettingsScreenModel::HostedCard::autoStage, card->state()->hasUnsavedChanges());
    co_return saved;
}

// What the progression card works on: the selected branch, and the brand only where the
// tenant has several.
OrderAutoStageSettingsCardState::Config settingsPageAutoStageConfig(const std::optional<QString> &branchId)
{
    // Built anew on each call from the services' current values, so refreshCards can hand the
    // result to the card again and again. With a single brand, brandId and brandName stay unset
    // even if a brand is selected.
    RestaurantBrandService &brands = RestaurantBrandService::instance();
    OrderAutoStageSettingsCardState::Config config;
    config.mayEdit = AdminAccess::canSelectBranch();
    config.isBranchManager = AdminAccess::currentContext().role == AdminRole::branchManager;
    if (BrandBranchScope::isMultiBrand(brands.brands())) {
        config.brandId = brands.selectedBrandIdForApi();
        if (const std::optional<RestaurantBrand> brand = brands.selectedBrand())
            config.brandName = brand->name();
    }
    config.branchId = branchId;
    // Names the scope by tenant, brand and branch, with "null" for a part that is absent. Tenant
    // t1 with a single brand and branch b2 gives "t1:null:b2"; selecting branch b3 gives
    // "t1:null:b3", a different key.
    config.scopeKey = AdminSession::instance().tenantId().value_or(QStringLiteral("null")) + u':'
        + config.brandId.value_or(QStringLiteral("null")) + u':' + branchId.value_or(QStringLiteral("null"));
    return config;
}

// Narrows a branch list to the brand selected for the API. Cards, labels and branch resolution go
// through this one helper, so they agree on which branches belong to the page.
QList<Branch> settingsPageBranchesOfBrand(const QList<Branch> &branches)
{
    RestaurantBrandService &brands = RestaurantBrandService::instance();
    return BrandBranchScope::filterBranches(branches, brands.brands(), brands.selectedBrandIdForApi());
}

// Asks for a time on behalf of the model. The answer is empty when the page is gone, and an empty
// answer from the picker is passed on unchanged, so the model sees both as no time chosen.
QCoro::Task<std::optional<QTime>> settingsPageAskTime(QPointer<QWidget> context, QString title, QTime initial)
{
    if (!context)
        co_return std::nullopt;
    QCoro::Task<std::optional<QTime>> ask = showScheduleTimePicker(context, title, initial);
    const std::optional<QTime> picked = co_await std::move(ask);
    co_return picked;
}

// Makes a placeholder with a head row and the given number of bars below it. With lines at 0 the
// loop adds nothing and just the head remains, which is the form used for the save bar's
// placeholder. withSlider swaps the bars' first measure from 14 to 6.
QWidget *settingsPageSkeletonCard(int lines, bool withSlider)
{
    auto *card = new SettingsCardFrame;
    auto *head = new QHBoxLayout;
    head->addWidget(new SettingsSkeletonBox(40, 12, 40));
    auto *texts = new QVBoxLayout;
    texts->addWidget(new SettingsSkeletonLine(12, 0.5));
    texts->addWidget(new SettingsSkeletonLine(10, 0.8));
    head->addLayout(texts, 1);
    head->addWidget(new SettingsSkeletonBox(24, 12, 70));
    card->contentLayout()->addLayout(head);
    for (int i = 0; i < lines; ++i)
        card->contentLayout()->addWidget(new SettingsSkeletonBox(withSlider ? 6 : 14, 4));
    return card;
}

} // namespace

// ---- The page of one scope --------------------------------------------------------------------------

BranchSettingsScreen::BranchSettingsScreen(QWidget *parent)
    : QWidget(parent), m_model(new SettingsScreenModel(this))
{
    // The order in this constructor matters. The scroll area, the column host and both save bar
    // widgets must exist before applyBranches runs, because relayout uses them without null
    // checks, and the model's signals are connected before start() so that nothing it emits there
    // is missed.
    setObjectName(QStringLiteral("branch-settings-screen"));
    connect(m_model, &SettingsScreenModel::feedback, this, [this](const QString &text, bool sensitive) {
        AppFeedback::Options options;
        options.sensitive = sensitive;
        AppFeedback::showSnackBar(this, text, options);
    });
    auto *layout = kitColumnLayout(this, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("settings-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_columnsHost = new QWidget;
    m_columnsHost->setObjectName(QStringLiteral("settings-columns"));
    kitSetScrollContent(m_scroll, m_columnsHost);
    layout->addWidget(m_scroll, 1);
    m_saveBarSlot = new QVBoxLayout;
    m_saveBarSlot->setContentsMargins(12, 0, 12, 8);
    layout->addLayout(m_saveBarSlot);
    // The save bar keeps this callback, so it holds a QPointer and not a bare this. The lambda
    // itself does not suspend; it returns the page's save task or the empty one.
    QPointer<BranchSettingsScreen> self(this);
    m_saveBar = new SettingsSaveBar([self]() -> QCoro::Task<void> {
        if (!self)
            return settingsPageVoid();
        return self->saveAllSettings();
    });
    m_saveBarSlot->addWidget(m_saveBar);
    // The bar and its placeholder share one slot below the scroll area, so they stay in place
    // while the cards scroll. relayout decides from the plan which of them is visible.
    m_saveBarSkeleton = settingsPageSkeletonCard(0, false);
    m_saveBarSkeleton->setObjectName(QStringLiteral("settings-save-bar-skeleton"));
    m_saveBarSlot->addWidget(m_saveBarSkeleton);

    QPointer<QWidget> pickerContext(this);
    // The model has no widget of its own to open a picker on, so the page lends itself as the
    // context, guarded in case it is destroyed before the model asks.
    m_model->setTimePicker([pickerContext](QString title, QTime initial) {
        return settingsPageAskTime(pickerContext, std::move(title), initial);
    });
    connect(m_model, &SettingsScreenModel::changed, this, &BranchSettingsScreen::refreshCards);
    connect(&AdminSession::instance(), &AdminSession::sessionChanged, this, &BranchSettingsScreen::renewEngagementCard);
    m_model->start();
    BranchService &branches = BranchService::instance();
    connect(&branches, &BranchService::branchesPublished, this,
            [this](const QList<Branch> &list) { applyBranches(list, true); });
    connect(&branches, &BranchService::loadFailed, this, &BranchSettingsScreen::refreshCards);
    // Starts from the list the service already holds. It is passed as not delivered, so an empty
    // list here means "not known yet" and shows placeholders, not the notice about having no
    // branches. The stream is requested afterwards, with the publish signal already connected.
    applyBranches(branches.branches(), false);
    branches.branchesStream();
}

// The model is a child object and would be destroyed only by the QObject base, after this class's
// own members are gone. Disposing of it here ends its work while the page is still whole.
BranchSettingsScreen::~BranchSettingsScreen()
{
    m_model->dispose();
}

void BranchSettingsScreen::applyBranches(const QList<Branch> &branches, bool delivered)
{
    // A sign-out empties the branch list while this page is on its way out: taken as a new
    // scope, it would reload the cards for an account that is gone and report their failures.
    if (!AdminSession::instance().isSignedIn())
        return;
    // Once a list has been published this stays true for the life of the page. An empty list
    // before that gives the loading state; the same empty list afterwards gives noBranch. The test
    // below uses the narrowed list, so a brand without branches counts as empty although other
    // brands have some.
    m_delivered = m_delivered || delivered;
    const QList<Branch> narrowed = settingsPageBranchesOfBrand(branches);
    if (!m_delivered && narrowed.isEmpty()) {
        m_state = SettingsPageState::loading;
        relayout();
        return;
    }
    const SettingsScreenModel::BranchResolution resolution = m_model->resolveBranch(narrowed);
    if (resolution.tellService && resolution.branchId) {
        // Not while the page is being drawn: the branch service announces the change, which
        // builds this page afresh for the branch.
        const QString id = *resolution.branchId;
        QPointer<BranchSettingsScreen> self(this);
        QTimer::singleShot(0, this, [self, id] {
            if (!self)
                return;
            BranchService::instance().setSelectedBranchId(id);
            BranchService::instance().setSelectedBranchIdForApi(id);
        });
    }
    // The selection is read after resolveBranch, which may have just changed it.
    const std::optional<QString> selected = m_model->selectedBranchId();
    // The service can publish the same list many times, and each one comes through here.
    // Remembering the last scheduled id keeps that from restarting the loads: selections b1, b1,
    // b2 schedule two loads, one for b1 and one for b2. The id is stored before the timer fires,
    // so a second publish in between does not queue another.
    if (selected && selected != m_lastScheduledLoad) {
        m_lastScheduledLoad = selected;
        QPointer<BranchSettingsScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            // The selection is read again when the timer fires, so the loads are for the branch
            // selected by then and not the one seen when the timer was set. If the page or the
            // selection is gone, nothing is loaded.
            if (!self || !self->m_model->selectedBranchId())
                return;
            SettingsScreenModel *model = self->m_model;
            const QString branchId = *model->selectedBranchId();
            const std::optional<Branch> branch = model->selectedBranch();
            // Both loads run detached: this function does not wait for them, and their results
            // reach the cards through the model's changed signal and refreshCards.
            runDetached(model->loadHoursForBranch(branchId), "settings: branch load");
            SettingsScreenModel::FeaturedLoadOptions options;
            // The selected id may have no matching branch record. The brand is then left empty and
            // the request goes by branch id alone.
            options.brandId = branch ? branch->brandId() : std::nullopt;
            options.branchId = branchId;
            options.showError = false;
            runDetached(model->loadFeaturedContentSetting(options), "settings: featured content");
        });
    }
    m_state = narrowed.isEmpty() ? SettingsPageState::noBranch : SettingsPageState::loaded;
    relayout();
}

// Picks the most specific name available: the branch, then the brand, then a status text. With a
// brand selected and no branch, the brand's name wins even if the branch list failed to load, so
// the status texts appear only when neither is known. A non-empty list without a resolved branch
// reads as "Loading...".
QString BranchSettingsScreen::branchLabel() const
{
    if (const std::optional<Branch> branch = m_model->selectedBranch())
        return branch->name();
    if (const std::optional<RestaurantBrand> brand = RestaurantBrandService::instance().selectedBrand())
        return brand->name();
    const QList<Branch> narrowed = settingsPageBranchesOfBrand(BranchService::instance().branches());
    if (narrowed.isEmpty() && BranchService::instance().hasLoadFailed())
        return QStringLiteral("Branches unavailable");
    return narrowed.isEmpty() ? QStringLiteral("No Branch") : QStringLiteral("Loading...");
}

// Makes a card whose button opens another page. The action gets the page twice: as a guarded
// widget to push on, which survives suspension, and as a plain pointer for reading values at the
// moment of the press. Both are null if the page is gone, so an action must check the plain
// pointer before using it.
QWidget *BranchSettingsScreen::linkCard(LineIcon icon, const QString &title, const QString &subtitle,
                                        const QString &buttonLabel, int buttonWidth, const QString &objectName,
                                        const QString &buttonName, LinkAction action)
{
    auto *button = new AppElevatedButton(buttonLabel);
    button->setObjectName(buttonName);
    button->setIcon(LineIcons::icon(icon, QColor::fromRgba(AppColors::textDark), 18));
    QPointer<BranchSettingsScreen> self(this);
    // The action ends when the opened page closes: until then the page's action lock holds.
    button->setOnPressedAsync([self, action]() -> QCoro::Task<void> { return action(QPointer<QWidget>(self.data()), self.data()); });
    auto *card = new SettingsLinkCard(icon, title, subtitle, button, buttonWidth);
    card->setObjectName(objectName);
    return card;
}

// Identifies what the engagement card was built for. Tenant t1, no brand and branch b2 give
// "engagement:t1:null:b2"; a change in any of the three parts makes a different key and so a new
// card.
QString BranchSettingsScreen::engagementKey() const
{
    const QString null = QStringLiteral("null");
    return QStringLiteral("engagement:") + AdminSession::instance().tenantId().value_or(null) + u':'
        + RestaurantBrandService::instance().selectedBrandIdForApi().value_or(null) + u':'
        + m_model->selectedBranchId().value_or(null);
}

// The engagement card takes its branch at construction, so a change of scope replaces the whole
// widget. Runs on session changes and at the start of each refreshCards; it does nothing before
// the card was first built or while the key is the same, which keeps frequent refreshes cheap.
void BranchSettingsScreen::renewEngagementCard()
{
    QPointer<QWidget> old = m_cards.value(int(SettingsCardId::engagement));
    if (!old || engagementKey() == m_engagementKey)
        return;
    m_engagementKey = engagementKey();
    auto *fresh = new CustomerEngagementCard(m_model->selectedBranchId(), m_columnsHost);
    // replaceWidget searches nested layouts too, so it finds the card inside its column and puts
    // the new one in the same place. It returns the old layout item, which then belongs to the
    // caller, hence the delete; a null result is harmless.
    if (m_columnsHost->layout())
        delete m_columnsHost->layout()->replaceWidget(old, fresh);
    m_cards.insert(int(SettingsCardId::engagement), fresh);
    // A card that the current plan leaves out is hidden, and its replacement must be hidden as
    // well. The old card's visibility has to be read before it is deleted.
    fresh->setVisible(old->isVisible());
    delete old;
}

// Returns the card for an id, building it on first request. Later calls return the same widget, so
// typed text and loaded state survive a change of columns. Signal connections are made in the
// build step and are therefore not repeated by a new arrangement.
QWidget *BranchSettingsScreen::cardFor(SettingsCardId id)
{
    const int key = int(id);
    if (m_cards.contains(key))
        return m_cards.value(key);
    QWidget *card = nullptr;
    const bool mayEdit = AdminAccess::canSelectBranch();
    switch (id) {
    case SettingsCardId::appearance:
        card = new AdminAppearanceSettingsCard;
        break;
    case SettingsCardId::entries:
        // relayout stores the new plan before it asks for cards, so the gap read here is already
        // the current one. The pointer is kept because the gap may change later while the cached
        // block stays.
        m_entries = buildRestaurantBrandSettingsEntry(m_plan.gap);
        m_entries->setObjectName(QStringLiteral("settings-entries"));
        card = m_entries;
        break;
    case SettingsCardId::radius:
        card = new SettingsRadiusCard(m_model);
        break;
    case SettingsCardId::fee:
        card = new SettingsDeliveryFeeCard(m_model);
        break;
    // Only an empty row. relayout fills it with the radius and fee cards, which are cached under
    // their own ids, so the same two widgets serve both the side-by-side and the separate
    // arrangement without losing input.
    case SettingsCardId::radiusAndFee: {
        card = new QWidget;
        card->setObjectName(QStringLiteral("settings-radius-and-fee"));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(0, 0, 0, 0);
        break;
    }
    case SettingsCardId::fulfillment:
        card = new SettingsFulfillmentCard(m_model);
        break;
    case SettingsCardId::minimumOrder:
        card = new SettingsMinimumOrderCard(m_model);
        break;
    case SettingsCardId::cartValue: {
        // The card holds its own edits. dirtyChanged carries them into the model, which answers
        // for unsaved changes on the whole page, and changed refreshes the save bar, whose state
        // depends on whether this card is loading or saving.
        BranchService &branches = BranchService::instance();
        m_cartValue = new CartValueDiscountSettingsCard(m_model->selectedBranchId(),
                                                        settingsPageBranchesOfBrand(branches.branches()), mayEdit);
        m_cartValue->setObjectName(QStringLiteral("settings-cart-value-discount"));
        connect(m_cartValue->state(), &CartValueDiscountSettingsCardState::dirtyChanged, this,
                [this](bool dirty) { m_model->setHostedDirty(SettingsScreenModel::HostedCard::cartValue, dirty); });
        connect(m_cartValue->state(), &CartValueDiscountSettingsCardState::changed, this,
                &BranchSettingsScreen::refreshCards);
        card = m_cartValue;
        break;
    }
    case SettingsCardId::autoStage: {
        // Busy changes are enough for a refresh here, since the save bar reads just isBusy() from
        // this card's state besides the dirty flag kept in the model.
        m_autoStage = new OrderAutoStageSettingsCard(settingsPageAutoStageConfig(m_model->selectedBranchId()));
        connect(m_autoStage->state(), &OrderAutoStageSettingsCardState::dirtyChanged, this,
                [this](bool dirty) { m_model->setHostedDirty(SettingsScreenModel::HostedCard::autoStage, dirty); });
        connect(m_autoStage->state(), &OrderAutoStageSettingsCardState::busyChanged, this,
                &BranchSettingsScreen::refreshCards);
        card = m_autoStage;
        break;
    }
    case SettingsCardId::loyalty: {
        m_loyalty = new LoyaltySettingsCard(loyaltyConfig());
        connect(m_loyalty->state(), &LoyaltySettingsCardState::changed, this, &BranchSettingsScreen::refreshCards);
        connect(m_loyalty->state(), &LoyaltySettingsCardState::dirtyChanged, this,
                [this](bool dirty) { m_model->setHostedDirty(SettingsScreenModel::HostedCard::loyalty, dirty); });
        card = m_loyalty;
        break;
    }
    case SettingsCardId::payment: {
        BranchService &branches = BranchService::instance();
        m_payment = new TaxPaymentSettingsCard(m_model->selectedBranchId(), settingsPageBranchesOfBrand(branches.branches()),
                                               mayEdit);
        connect(m_payment->state(), &TaxPaymentSettingsCardState::changed, this, &BranchSettingsScreen::refreshCards);
        connect(m_payment->state(), &TaxPaymentSettingsCardState::dirtyChanged, this,
                [this](bool dirty) { m_model->setHostedDirty(SettingsScreenModel::HostedCard::payment, dirty); });
        card = m_payment;
        break;
    }
    case SettingsCardId::printers:
        card = linkCard(LineIcon::receipt, QStringLiteral("Printers"),
                        QStringLiteral("Add receipt printers and choose which ones autoprint accepted orders."),
                        QStringLiteral("Manage Printers"), 200, QStringLiteral("settings-printers"), QStringLiteral("settings-manage-printers"),
                        [](QPointer<QWidget> context, BranchSettingsScreen *) { return settingsOpenPrinters(context); });
        break;
    case SettingsCardId::taxes:
        // The button holds the page's action lock (Save included) until the taxes page closes.
        card = linkCard(LineIcon::percent, QStringLiteral("Taxes & Charges"),
                        QStringLiteral("Manage tax, fee, and deduction rules by payment method."), QStringLiteral("Manage Taxes"),
                        190, QStringLiteral("settings-taxes"), QStringLiteral("settings-manage-taxes"), [](QPointer<QWidget> context, BranchSettingsScreen *page) {
                            // The branch is read when the button is pressed, so the taxes page
                            // opens for the branch selected then and not for the one selected when
                            // this card was built.
                            return settingsOpenTaxes(context, page ? page->m_model->selectedBranchId() : std::nullopt);
                        });
        break;
    case SettingsCardId::promotions:
        card = linkCard(LineIcon::tag, QStringLiteral("Promotions"), QStringLiteral("Manage promo images, order, and active status."),
                        QStringLiteral("Manage Promotions"), 210, QStringLiteral("settings-promotions"), QStringLiteral("settings-manage-promotions"),
                        [](QPointer<QWidget> context, BranchSettingsScreen *) {
                            return settingsOpenPage(context, settingsPagePromotions());
                        });
        break;
    case SettingsCardId::promotionalOffers:
        card = linkCard(LineIcon::percent, QStringLiteral("Promotional Offers"),
                        QStringLiteral("Create promo codes, automatic discounts, schedules, and branch scopes."),
                        QStringLiteral("Manage Offers"), 190, QStringLiteral("settings-promotional-offers"), QStringLiteral("settings-manage-offers"),
                        [](QPointer<QWidget> context, BranchSettingsScreen *) {
                            return settingsOpenPage(context, new PromotionalOffersScreen);
                        });
        break;
    case SettingsCardId::notifications:
        card = linkCard(LineIcon::bell, QStringLiteral("Notifications"),
                        QStringLiteral("Send messages, choose channels and review delivery history."),
                        QStringLiteral("Manage notifications"), 210, QStringLiteral("settings-notifications"), QStringLiteral("settings-manage-notifications"),
                        [](QPointer<QWidget> context, BranchSettingsScreen *) {
                            return settingsOpenPlain(context, settingsPageNotifications());
                        });
        break;
    case SettingsCardId::featured:
        card = new SettingsFeaturedContentCard(m_model);
        break;
    case SettingsCardId::whatsApp:
        card = new SettingsWhatsAppCard(m_model);
        break;
    case SettingsCardId::ringing:
        // Passed as a function and not as a list, so each call sees the branches and the brand as
        // they are at that time.
        card = new SettingsRingingCard(m_model, [] { return settingsPageBranchesOfBrand(BranchService::instance().branches()); });
        break;
    case SettingsCardId::dataExports:
        // Takes no space unless an owner or manager is signed in.
        card = new DataExportsSettingsCard;
        break;
    case SettingsCardId::catalogTransfers:
        // Takes no space unless an owner or manager is signed in.
        card = new CatalogTransfersSettingsCard;
        break;
    case SettingsCardId::engagement:
        // The key is recorded together with the card it describes; otherwise the next refresh
        // would find a mismatch and replace a card that was just made.
        m_engagementKey = engagementKey();
        card = new CustomerEngagementCard(m_model->selectedBranchId());
        break;
    case SettingsCardId::noBranchNotice: {
        auto *notice = new SettingsCardFrame;
        auto *text = new QLabel(
            QStringLiteral("No branches yet. Set up a business branch above to configure orders and delivery."), notice);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        AppTypography::apply(text, 13, 700);
        notice->contentLayout()->addWidget(text);
        notice->setObjectName(QStringLiteral("settings-no-branch-notice"));
        card = notice;
        break;
    }
    // The two placeholders differ in their bars alone: the radius one imitates a slider.
    case SettingsCardId::radiusSkeleton:
    case SettingsCardId::feeSkeleton:
        card = settingsPageSkeletonCard(2, id == SettingsCardId::radiusSkeleton);
        break;
    case SettingsCardId::radiusAndFeeSkeleton: {
        card = new QWidget;
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(settingsPageSkeletonCard(2, true));
        row->addWidget(settingsPageSkeletonCard(2, false));
        break;
    }
    case SettingsCardId::minimumOrderSkeleton:
        card = settingsPageSkeletonCard(2, false);
        break;
    case SettingsCardId::hours:
        card = new SettingsHoursCard(m_model);
        break;
    case SettingsCardId::hoursSkeleton: {
        auto *frame = new SettingsCardFrame;
        frame->contentLayout()->addWidget(buildHoursSkeleton(settingskit::isWideSettings(window() ? window()->width() : width())));
        card = frame;
        break;
    }
    default:
        // Cards whose features are not part of this build take no place.
        break;
    }
    // Parents the card to the column host, which owns it from then on, even when a plan leaves it
    // out. Changing the parent hides a widget, so relayout has to show each card after placing it.
    if (card)
        card->setParent(m_columnsHost);
    // A null result is stored as well, so an id without a card is not tried again. Loops over the
    // cache must therefore expect null.
    m_cards.insert(key, card);
    return card;
}

// Works out the plan for the current width, role and state, and rebuilds the columns only when the
// plan's columns or gap differ from the last one. Can be called often: a resize that leads to the
// same plan just updates the save bar and refreshes the cards.
void BranchSettingsScreen::relayout()
{
    const int windowWidth = window() ? window()->width() : width();
    const QMargins padding = AdaptiveAdminScaffold::dashboardMatchedContentPadding(this);
    SettingsLayoutInput input;
    // The plan is based on the room the cards really get: a viewport of 1000 with padding of 24 on
    // each side leaves 952. The window's width is passed separately.
    input.contentWidth = m_scroll->viewport()->width() - padding.left() - padding.right();
    input.windowWidth = windowWidth;
    input.maySelectBranch = AdminAccess::canSelectBranch();
    const auto profile = AdminSession::instance().profile();
    // Without a profile the role falls back to customer, which is not among the three roles below,
    // so the ringing card is not offered until a profile is known.
    const AdminRole role = profile ? profile->role() : AdminRole::customer;
    input.mayManageRinging = role == AdminRole::tenantOwner || role == AdminRole::branchManager
        || role == AdminRole::dispatcher;
    input.state = m_state;
    const SettingsLayoutPlan plan = settingsLayoutPlan(input);
    // The layout is part of the test because on the first pass a plan could equal the default one
    // while nothing has been placed yet.
    const bool same = plan.columns == m_plan.columns && plan.gap == m_plan.gap && m_columnsHost->layout();
    m_plan = plan;
    if (!same) {
        // Cards outside the new plan remain children of the host. Left visible, they would keep
        // being drawn at their old position over the new columns, so everything is hidden first
        // and the planned cards are shown again below.
        for (QWidget *card : std::as_const(m_cards)) {
            if (card)
                card->hide();
        }
        // A widget accepts a new layout only once the old one is gone. Deleting a layout removes
        // its nested columns but not the widgets in them, so the cached cards stay alive. On the
        // first pass there is none and the delete does nothing.
        delete m_columnsHost->layout();
        auto *columns = new QHBoxLayout(m_columnsHost);
        columns->setContentsMargins(padding);
        columns->setSpacing(plan.gap);
        for (int c = 0; c < plan.columns.size(); ++c) {
            auto *column = new QVBoxLayout;
            column->setSpacing(plan.gap);
            for (SettingsCardId id : plan.columns.at(c)) {
                QWidget *card = cardFor(id);
                if (!card)
                    continue;
                // The radius and fee cards were hidden one by one above, and showing their parent
                // does not bring back a child that was hidden explicitly, so both are shown here
                // by name.
                if (id == SettingsCardId::radiusAndFee) {
                    card->layout()->addWidget(cardFor(SettingsCardId::radius));
                    card->layout()->addWidget(cardFor(SettingsCardId::fee));
                    card->layout()->setSpacing(plan.gap);
                    cardFor(SettingsCardId::radius)->show();
                    cardFor(SettingsCardId::fee)->show();
                }
                column->addWidget(card);
                card->show();
            }
            // The stretch takes up spare height at the bottom, so cards keep their natural height
            // and the shorter column stays aligned to the top.
            column->addStretch(1);
            // Two columns share the width 7 to 5: of 1200 left after the gap, the first gets about
            // 700 and the second 500, as far as the cards' size limits allow. Any other number of
            // columns is shared equally.
            columns->addLayout(column, plan.columns.size() == 2 ? (c == 0 ? 7 : 5) : 1);
        }
        // A block taken from the cache still has the gap of the plan it was built under.
        if (m_entries)
            m_entries->setGap(plan.gap);
    }
    m_saveBar->setVisible(plan.saveBar);
    m_saveBarSkeleton->setVisible(plan.saveBarSkeleton);
    refreshCards();
}

// Brings the header, the cards and the save bar in line with the model and the services. It is the
// common target of the change signals and also the last step of relayout. The engagement card is
// renewed first because that changes the card cache, which must not happen during the loop below.
void BranchSettingsScreen::refreshCards()
{
    renewEngagementCard();
    if (auto *bar = qobject_cast<AppHeaderBar *>(AdaptiveAdminScaffold::of(this) ? AdaptiveAdminScaffold::of(this)->appBar() : nullptr)) {
        // A list that failed to load is not loading any more: the label says so.
        const bool waiting = m_state == SettingsPageState::loading && !BranchService::instance().hasLoadFailed();
        const QString label = waiting ? QString() : branchLabel();
        // The branch label sits under the title in smaller grey type; while loading the line
        // keeps its height, so the title does not jump when the label comes.
        kitHeaderSubtitle(bar, label.isEmpty() ? QStringLiteral(" ") : label);
        bar->titleLabel()->setAccessibleName(QStringLiteral("Settings"));
        bar->titleLabel()->setAccessibleDescription(label);
        bar->setProperty("settingsBranchLabel", label);
    }
    for (QWidget *card : std::as_const(m_cards)) {
        // Cards without unsaved input of their own concern to this page are not listed: the chain
        // covers those that draw from the shared model, and qobject_cast turns a null entry into
        // null, so empty cache entries fall through.
        if (auto *radius = qobject_cast<SettingsRadiusCard *>(card))
            radius->refresh();
        else if (auto *fee = qobject_cast<SettingsDeliveryFeeCard *>(card))
            fee->refresh();
        else if (auto *modes = qobject_cast<SettingsFulfillmentCard *>(card))
            modes->refresh();
        else if (auto *minimum = qobject_cast<SettingsMinimumOrderCard *>(card))
            minimum->refresh();
        else if (auto *featured = qobject_cast<SettingsFeaturedContentCard *>(card))
            featured->refresh();
        else if (auto *whatsApp = qobject_cast<SettingsWhatsAppCard *>(card))
            whatsApp->refresh();
        else if (auto *ringing = qobject_cast<SettingsRingingCard *>(card))
            ringing->refresh();
    }
    // Passed on only with a branch selected, so a selection that is briefly empty does not reset
    // the card; it keeps its last inputs until a branch is known.
    if (m_cartValue && m_model->selectedBranchId())
        m_cartValue->setInputs(m_model->selectedBranchId(), settingsPageBranchesOfBrand(BranchService::instance().branches()),
                               AdminAccess::canSelectBranch());
    if (m_payment && m_model->selectedBranchId())
        m_payment->setInputs(m_model->selectedBranchId(), settingsPageBranchesOfBrand(BranchService::instance().branches()),
                             AdminAccess::canSelectBranch());
    // Read after setInputs, so that a load begun by new inputs already counts as busy. The loyalty
    // and progression cards below follow the same order: configuration first, then the busy flag.
    const bool cartBusy = m_cartValue && (m_cartValue->state()->isLoading() || m_cartValue->state()->isSaving());
    const bool paymentBusy = m_payment && (m_payment->state()->isLoading() || m_payment->state()->isSaving());
    if (m_loyalty)
        m_loyalty->setConfig(loyaltyConfig());
    const bool loyaltyBusy = m_loyalty && (m_loyalty->state()->isLoading() || m_loyalty->state()->isSaving());
    if (m_autoStage)
        m_autoStage->setConfig(settingsPageAutoStageConfig(m_model->selectedBranchId()));
    const bool autoStageBusy = m_autoStage && m_autoStage->state()->isBusy();
    // One busy hosted card is enough to set hostedBusy: if loyalty is still loading while the
    // other three are idle, it is true. Cards that were not built count as idle.
    // settingsSaveEnabled makes the final decision from these values.
    SettingsSaveBarInput bar;
    bar.savingAll = m_model->savingAll();
    bar.loading = m_model->hoursLoading() || m_model->minimumOrderLoading() || m_model->fulfillmentLoading();
    bar.hostedBusy = cartBusy || paymentBusy || autoStageBusy || loyaltyBusy;
    bar.branchSelected = m_model->selectedBranchId().has_value();
    bar.unsaved = m_model->hasUnsavedChanges();
    m_saveBar->refresh(bar.unsaved, bar.savingAll, settingsSaveEnabled(bar));
}

void BranchSettingsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Not inside the resize: the new arrangement changes the sizes being laid out.
    m_relayout.request();
}

void BranchSettingsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Now inside the page frame: its header shows the branch label.
    refreshCards();
}

// branchName is meant for display and can be a fallback such as the brand's name or "Loading...".
// Use branchId to tell whether a branch is selected.
LoyaltySettingsCardState::Config BranchSettingsScreen::loyaltyConfig() const
{
    LoyaltySettingsCardState::Config config;
    config.branchId = m_model->selectedBranchId();
    config.branchName = branchLabel();
    config.mayEdit = AdminAccess::canSelectBranch();
    return config;
}

// Packs the hosted cards' saves for the model, which runs them; nothing is saved here. Each step
// guards its card and the model with a QPointer, because the page can be rebuilt between two
// steps. The pointers are taken at the time of the save, so the steps work on the cards that exist
// then.
SettingsSaveSteps BranchSettingsScreen::hostedSteps()
{
    QPointer<SettingsScreenModel> model(m_model);
    QPointer<CartValueDiscountSettingsCard> cartValue(m_cartValue);
    SettingsSaveSteps steps;
    QPointer<OrderAutoStageSettingsCard> autoStage(m_autoStage);
    steps.autoStage = [autoStage, model] { return settingsPageSaveAutoStage(autoStage, model); };
    steps.cartValue = [cartValue, model] { return settingsPageSaveCartValue(cartValue, model); };
    QPointer<LoyaltySettingsCard> loyalty(m_loyalty);
    steps.loyalty = [loyalty, model] { return settingsPageSaveLoyalty(loyalty, model); };
    QPointer<TaxPaymentSettingsCard> payment(m_payment);
    steps.payment = [payment, model] { return settingsPageSavePayment(payment, model); };
    return steps;
}

// The page may be destroyed while the save is suspended, so after the await only self may be used,
// not this or a member. The success message needs a true answer from the model; on false this
// function shows nothing.
QCoro::Task<void> BranchSettingsScreen::saveAllSettings()
{
    QPointer<BranchSettingsScreen> self(this);
    SettingsSaveSteps steps = hostedSteps();
    QCoro::Task<bool> run = m_model->saveAllSettings(std::move(steps));
    const bool saved = co_await std::move(run);
    if (saved && self)
        AppFeedback::showSuccess(self, QStringLiteral("Settings saved."));
}

// ---- The route --------------------------------------------------------------------------------------

SettingsScreen::SettingsScreen(QWidget *parent)
    : AdaptiveAdminScaffold(parent)
{
    setObjectName(QStringLiteral("settings-screen"));
    setAppBar(new AppHeaderBar(QStringLiteral("Settings")));
    setNavigationBuilder([](QWidget *context, bool asPanel) -> QWidget * {
        return AppDrawer::forPage(context, DrawerDest::settings, asPanel);
    });
    setShowBranchSwitcher(true);
    setMaxContentWidths(900, 1040);
    // The boundary gets a function that makes a page and not a page itself, so each new scope can
    // start with a new model, new cards and an empty cache.
    m_boundary = new BranchRefreshBoundary([]() -> QWidget * {
        // A sign-out clears the selection on its way out, which asks for a page of the new
        // scope: with no account left there is nothing to load, and nothing to report.
        if (!AdminSession::instance().isSignedIn())
            return new QWidget;
        return new BranchSettingsScreen;
    });
    setBody(m_boundary);
}

// Gives null while the boundary holds the blank widget used after a sign-out, since the cast fails
// for it. The result is valid only until the boundary puts in another page, so ask again instead
// of keeping it.
BranchSettingsScreen *SettingsScreen::page() const
{
    return qobject_cast<BranchSettingsScreen *>(m_boundary->child());
}

// Looks the page up on each call and passes its absence on as null, so callers must check the
// result before using it.
SettingsScreenModel *SettingsScreen::model() const
{
    BranchSettingsScreen *current = page();
    return current ? current->model() : nullptr;
}

SettingsEntryBlock *SettingsScreen::entries() const
{
    BranchSettingsScreen *current = page();
    return current ? current->entries() : nullptr;
}
