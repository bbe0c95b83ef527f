// The settings page's cards that write at once: order ringing on this device, WhatsApp
// receipts, and the featured content of the customer home screen.

#include "screen_models/settings/settings_screen_model.h"

#include "api/admin_api_service.h"
#include "services/admin_push_notification_service.h"
#include "services/admin_session.h"
#include "services/live_order_alarm_service.h"
#include "services/order_alert_settings_service.h"
#include "services/restaurant_brand_service.h"
#include "services/whatsapp_receipt_service.h"

#include <QPointer>

// ---- Order ringing --------------------------------------------------------------------------------

QList<Branch> SettingsScreenModel::ringingBranches(const QList<Branch> &branches)
{
    // The place in the result comes from an id's first appearance and the record from its last:
    // ids "a", "b", " a " give two entries, with the third record at index 0.
    QList<Branch> listed;
    // Trimmed id to index in listed. The indexes stay valid because the list is only appended to
    // or overwritten in place.
    QHash<QString, qsizetype> placeOf;
    for (const Branch &branch : branches) {
        const QString id = branch.id().trimmed();
        // A blank id could be neither muted nor told apart from another blank one, so such a
        // branch is left out.
        if (id.isEmpty())
            continue;
        if (const auto found = placeOf.constFind(id); found != placeOf.constEnd()) {
            listed[*found] = branch;
            continue;
        }
        placeOf.insert(id, listed.size());
        listed.append(branch);
    }
    return listed;
}

// Counts by absence from the muted set, so a branch nobody has muted counts as enabled. Pass the
// result of ringingBranches(), since a branch listed twice would count twice.
int SettingsScreenModel::ringingEnabledCount(const QList<Branch> &listed) const
{
    int count = 0;
    for (const Branch &branch : listed) {
        if (!m_mutedBranchIds.contains(branch.id().trimmed()))
            ++count;
    }
    return count;
}

QString SettingsScreenModel::ringingStatusLine(int listed, int enabled)
{
    // Tested before the enabled count, because an empty list also has 0 enabled and would
    // otherwise read as all muted.
    if (listed == 0)
        return QStringLiteral("No accessible branches found.");
    if (enabled > 0)
        return QStringLiteral("The phone rings only for enabled branches.");
    return QStringLiteral("All branches are muted. The phone will not ring.");
}

// Shows the new value at once, then lets writeInstantly() confirm it or put the old one back. The
// ringing switches share m_ringingBusy, so a second tap on either is dropped while a write runs.
QCoro::Task<void> SettingsScreenModel::setRingingEnabled(bool enabled)
{
    if (m_ringingBusy || m_disposed)
        co_return;
    const bool before = m_ringingEnabled;
    m_ringingBusy = true;
    m_ringingEnabled = enabled;
    Q_EMIT changed();
    // The steps run strictly in this order, and an exception in one skips the rest. The lambda
    // captures the flag alone, so it needs nothing of the model after a suspension.
    const auto write = [enabled]() -> QCoro::Task<void> {
        QCoro::Task<void> user = OrderAlertSettingsService::instance().setUserRingingEnabled(enabled);
        co_await std::move(user);
        QCoro::Task<void> push = AdminPushNotificationService::instance().setOrderAlertsEnabled(enabled);
        co_await std::move(push);
        QCoro::Task<void> alarm = LiveOrderAlarmService::instance().setEnabled(enabled);
        co_await std::move(alarm);
        // Switching on asks the alarm to look at the orders right away; switching off has no such
        // step.
        if (enabled) {
            QCoro::Task<void> check = LiveOrderAlarmService::instance().refreshNow();
            co_await std::move(check);
        }
    };
    // Steps done before a failure keep their new values.
    const auto restore = [this, before] { m_ringingEnabled = before; };
    // The empty text means that success stays silent and just a failure gives feedback.
    QCoro::Task<void> writing = writeInstantly(&SettingsScreenModel::m_ringingBusy, write, restore, QString());
    co_await std::move(writing);
}

// Takes the id by value, because a reference could dangle once the coroutine suspends.
QCoro::Task<void> SettingsScreenModel::setBranchRingingEnabled(QString branchId, bool enabled)
{
    const QString id = branchId.trimmed();
    if (id.isEmpty() || m_ringingBusy || m_disposed)
        co_return;
    // The whole set is copied so that restore can put it back in one assignment, whether the id
    // was in it before or not.
    const QSet<QString> before = m_mutedBranchIds;
    m_ringingBusy = true;
    // The set holds muted branches, so enabling removes the id and disabling inserts it.
    if (enabled)
        m_mutedBranchIds.remove(id);
    else
        m_mutedBranchIds.insert(id);
    Q_EMIT changed();
    QPointer<SettingsScreenModel> self(this);
    // The model can be gone when the service answers, so self is tested before m_ringingEnabled is
    // read through this.
    const auto write = [this, self, id, enabled]() -> QCoro::Task<void> {
        QCoro::Task<void> writing = OrderAlertSettingsService::instance().setBranchRingingEnabled(id, enabled);
        co_await std::move(writing);
        // The alarm starts or stops for that branch's waiting orders.
        if (self && m_ringingEnabled) {
            QCoro::Task<void> check = LiveOrderAlarmService::instance().refreshNow();
            co_await std::move(check);
        }
    };
    const auto restore = [this, before] { m_mutedBranchIds = before; };
    QCoro::Task<void> writing = writeInstantly(&SettingsScreenModel::m_ringingBusy, write, restore, QString());
    co_await std::move(writing);
}

// ---- WhatsApp receipts ----------------------------------------------------------------------------

QCoro::Task<void> SettingsScreenModel::setWhatsAppReceiptEnabled(bool enabled)
{
    // WhatsApp has its own busy flag, so this write and a ringing write may run at the same time.
    if (m_whatsAppBusy || m_disposed)
        co_return;
    const bool before = m_whatsAppAutoSend;
    m_whatsAppBusy = true;
    m_whatsAppAutoSend = enabled;
    Q_EMIT changed();
    const auto write = [enabled] { return WhatsAppReceiptService::instance().setAutoSendEnabled(enabled); };
    const auto restore = [this, before] { m_whatsAppAutoSend = before; };
    QCoro::Task<void> writing
        = writeInstantly(&SettingsScreenModel::m_whatsAppBusy, write, restore,
                         enabled ? QStringLiteral("WhatsApp receipts enabled.") : QStringLiteral("WhatsApp receipts disabled."));
    co_await std::move(writing);
}

// Second half of the instant switches. The caller has already set the busy flag, shown the new
// value and emitted changed(); this awaits the write and settles the outcome. The functions are
// taken by value, which keeps the captures of a coroutine lambda alive in this frame until the
// write ends.
QCoro::Task<void> SettingsScreenModel::writeInstantly(bool SettingsScreenModel::*busy,
                                                      std::function<QCoro::Task<void>()> write,
                                                      std::function<void()> restore, QString doneText)
{
    QPointer<SettingsScreenModel> self(this);
    std::exception_ptr failure;
    // The exception is stored rather than handled in the catch, so success and failure pass the
    // same check for a closed page.
    try {
        QCoro::Task<void> writing = write();
        co_await std::move(writing);
    } catch (...) {
        failure = std::current_exception();
    }
    // self comes first, since reading m_disposed of a destroyed model would be invalid. The busy
    // flag may stay set here, because the switches refuse a disposed model anyway.
    if (!self || m_disposed)
        co_return;
    if (failure) {
        // The old value is back before the feedback goes out, so a listener never reads the
        // refused one.
        restore();
        Q_EMIT feedback(exceptionText(failure, QStringLiteral("Request failed.")), true);
    } else if (!doneText.isEmpty()) {
        Q_EMIT feedback(doneText, false);
    }
    // Cleared after the feedback, so a handler that directly starts the same switch again is still
    // turned away.
    this->*busy = false;
    Q_EMIT changed();
}

// ---- Featured home content ------------------------------------------------------------------------

SettingsScreenModel::FeaturedCardView SettingsScreenModel::featuredCardViewOf(const FeaturedCardInput &input)
{
    // The card's brand is the selected one if the list has it, else the sole brand. The setting's
    // brand id also accepts a selected id the list lacks: with two brands and "b9" selected but
    // unlisted, settingBrandId is "b9" and the pill falls back to the scope.
    FeaturedCardView view;
    const std::optional<QString> selected = input.selectedBrandIdForApi;
    for (const RestaurantBrand &brand : input.brands) {
        if (selected && brand.id() == *selected) {
            view.cardBrand = brand;
            break;
        }
    }
    if (!view.cardBrand && input.brands.size() == 1)
        view.cardBrand = input.brands.first();
    if (view.cardBrand)
        view.settingBrandId = view.cardBrand->id();
    else if (selected)
        view.settingBrandId = selected;
    else
        view.settingBrandId = input.branchBrandId;
    // Just a tenant with two or more brands must name one; with none or one, an empty id is
    // allowed.
    view.missingBrand = input.brands.size() >= 2 && view.settingBrandId.value_or(QString()).trimmed().isEmpty();
    // A failed load ends loading without setting loaded, so the options stay locked until a load
    // succeeds.
    view.optionsEnabled = !input.loading && input.loaded && !view.missingBrand && input.maySelectBranch;
    if (view.cardBrand)
        view.pill = view.cardBrand->name();
    else
        view.pill = input.scope.toUpper() == u"TENANT" ? QStringLiteral("Tenant setting") : QStringLiteral("Home setting");
    return view;
}

QCoro::Task<void> SettingsScreenModel::setFeaturedContentType(std::optional<QString> brandId, FeaturedContentType type)
{
    // Choosing the type already in force sends nothing.
    if (m_featuredSaving || m_disposed || type == m_featuredContentType)
        co_return;
    m_featuredSaving = true;
    // The pick is kept apart from m_featuredContentType, which changes on the server's answer. A
    // failure therefore has nothing to restore.
    m_featuredTypeBeingSaved = type;
    Q_EMIT changed();
    QPointer<SettingsScreenModel> self(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<QString>> tokenTask = AdminSession::instance().getValidAccessToken();
        const std::optional<QString> given = co_await std::move(tokenTask);
        const QString token = given.value_or(QString()).trimmed();
        // Thrown so that a blank token ends in the same feedback and clean-up as a failed request.
        if (token.isEmpty())
            throw AdminApiException(QStringLiteral("Session expired. Please login again."));
        QCoro::Task<bj::object> write = AdminApiService::instance().updateHomeFeaturedContentSetting(token, brandId, type.wireValue());
        const bj::object answer = co_await std::move(write);
        // The brand list carries each brand's type: it is read again.
        if (!brandId.value_or(QString()).trimmed().isEmpty()) {
            QCoro::Task<QList<RestaurantBrand>> refresh = RestaurantBrandService::instance().refresh();
            co_await std::move(refresh);
        }
        // The awaits above touch locals and services, so the model is checked once, before its
        // members are written.
        if (!self || m_disposed)
            co_return;
        // The stored type and scope come from the answer, not from the request.
        const bj::value holder(answer);
        m_featuredContentType = FeaturedContentType::fromValue(jsonread::field(&holder, "featuredContentType"));
        m_featuredScope = jsonread::text(jsonread::field(&holder, "scope")).trimmed();
        // Worded after the request, whatever the answer says.
        Q_EMIT feedback(type == FeaturedContentType::items ? QStringLiteral("Customers will see featured items on the home screen.")
                                                           : QStringLiteral("Customers will see featured categories on the home screen."),
                        false);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_disposed)
        co_return;
    if (failure)
        Q_EMIT feedback(exceptionText(failure, QStringLiteral("Request failed.")), true);
    m_featuredSaving = false;
    m_featuredTypeBeingSaved.reset();
    Q_EMIT changed();
}

// Gathers service and model state into a plain input, so the rules in featuredCardViewOf() depend
// on nothing but their argument.
SettingsScreenModel::FeaturedCardView SettingsScreenModel::featuredCardView(bool maySelectBranch) const
{
    RestaurantBrandService &brands = RestaurantBrandService::instance();
    FeaturedCardInput input;
    input.brands = brands.brands();
    input.selectedBrandIdForApi = brands.selectedBrandIdForApi();
    if (const std::optional<Branch> branch = selectedBranch())
        input.branchBrandId = branch->brandId();
    input.maySelectBranch = maySelectBranch;
    input.loading = m_featuredLoading;
    input.loaded = m_featuredLoaded;
    input.scope = m_featuredScope;
    return featuredCardViewOf(input);
}
