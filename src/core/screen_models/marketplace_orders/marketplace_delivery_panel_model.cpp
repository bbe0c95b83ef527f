/*
 * Keeps a whole order's rider assignment current for a view and runs the two changes to it,
 * assigning a rider and withdrawing one. Resume, change events and the timer go through
 * reloadUnlessBusy() to load(), which stores an assignment or an error and emits changed(). A user
 * action goes through runAction(), which loads, runs the step with its dialog and lets
 * sendAfterRecheck() load once more before the request. m_generation decides which load may write,
 * m_busy keeps polling out of an action, and m_open turns false for good in close().
 */
#include "screen_models/marketplace_orders/marketplace_delivery_panel_model.h"

#include "platform/app_lifecycle.h"
#include "platform/clock.h"
#include "services/admin_session.h"
#include "services/marketplace_delivery_service.h"
#include "services/marketplace_order_monitoring_service.h"
#include "utils/async/detached.h"
#include "utils/helper/number_helper.h"

#include <QStringList>

MarketplaceDeliveryPanelModel::MarketplaceDeliveryPanelModel(QString orderId, QString orderStatus, MarketplaceDeliveryPanelPort port,
                                                             QObject *parent)
    : QObject(parent), m_orderId(std::move(orderId)), m_orderStatus(std::move(orderStatus)), m_port(std::move(port))
{
}

MarketplaceDeliveryPanelModel::~MarketplaceDeliveryPanelModel()
{
    close();
}

bool MarketplaceDeliveryPanelModel::orderFinished() const
{
    // The match is case-sensitive, and m_orderStatus comes only from the constructor and
    // setOrderStatus(); load() does not refresh it.
    static const QStringList finished{QStringLiteral("DELIVERED"), QStringLiteral("COMPLETED"), QStringLiteral("CANCELLED"),
                                      QStringLiteral("REJECTED"), QStringLiteral("FAILED")};
    return finished.contains(m_orderStatus);
}

bool MarketplaceDeliveryPanelModel::locked() const
{
    return (m_assignment && m_assignment->hasStartedDelivery()) || orderFinished();
}

void MarketplaceDeliveryPanelModel::setOrderId(const QString &orderId)
{
    if (orderId == m_orderId)
        return;
    m_orderId = orderId;
    // The old rider must not show under the new order id, so the assignment goes and m_loading is
    // raised before changed(). load() itself only lowers m_loading, so background refreshes leave
    // the shown data in place until the answer arrives.
    m_assignment.reset();
    m_error.reset();
    m_loading = true;
    Q_EMIT changed();
    runDetached(load(), "delivery panel: new order");
}

void MarketplaceDeliveryPanelModel::setOrderStatus(const QString &status)
{
    if (status == m_orderStatus)
        return;
    m_orderStatus = status;
    Q_EMIT changed();
}

void MarketplaceDeliveryPanelModel::start()
{
    // A second call would double the connections and the timer, and a closed panel cannot be
    // started again.
    if (m_started || !m_open)
        return;
    m_started = true;
    m_pagePolling.hold(connect(&AppLifecycle::instance(), &AppLifecycle::resumed, this,
                               [this] { reloadUnlessBusy("delivery panel: resume"); }));
    m_pagePolling.hold(connect(MarketplaceOrderMonitoringService::changes(), &MarketplaceOrderMonitoringService::changed, this,
                               [this] { reloadUnlessBusy("delivery panel: change event"); }));
    AppTimer *timer = m_pagePolling.createTimer(this);
    connect(timer, &AppTimer::timeout, this, [this] {
        if (AppLifecycle::instance().isForeground())
            reloadUnlessBusy("delivery panel: tick");
    });
    timer->start(refreshInterval);
    runDetached(load(), "delivery panel: first load");
}

void MarketplaceDeliveryPanelModel::close()
{
    // Cleared first, so a load or action still waiting for an answer finds the panel closed when
    // it wakes and stores nothing.
    m_open = false;
    m_pagePolling.stop();
}

void MarketplaceDeliveryPanelModel::reloadUnlessBusy(const char *context)
{
    // A load started during an action would raise m_generation, make the action's own load()
    // return false and so end the action without sending.
    if (m_open && !m_busy)
        runDetached(load(), context);
}

void MarketplaceDeliveryPanelModel::say(const QString &text, AppToastType type) const
{
    if (m_open && m_port.message)
        m_port.message(text, type);
}

QCoro::Task<bool> MarketplaceDeliveryPanelModel::load()
{
    if (!m_open)
        co_return false;
    QPointer<MarketplaceDeliveryPanelModel> self(this);
    // Only the newest load may write. If load 4 is still waiting when load 5 starts, load 4 finds
    // m_generation at 5, returns false and leaves m_loading to load 5.
    const quint64 generation = ++m_generation;
    // Taken before the request, so the answer can be tied to the account that asked. The later
    // comparison is by pointer: a replaced profile object counts as another account even if its
    // contents are equal.
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    try {
        QCoro::Task<std::optional<MarketplaceDeliveryAssignment>> reading = MarketplaceDeliveryService::instance().assignment(m_orderId);
        std::optional<MarketplaceDeliveryAssignment> result = co_await std::move(reading);
        if (!self || !m_open || generation != m_generation)
            co_return false;
        const bool same = AdminSession::instance().profile() == profile;
        if (same) {
            m_assignment = std::move(result);
            m_error.reset();
        } else {
            m_assignment.reset();
            m_error = QStringLiteral("Your access changed. Refresh this order.");
        }
        m_loading = false;
        Q_EMIT changed();
        co_return same;
    } catch (const std::exception &e) {
        if (!self || !m_open || generation != m_generation)
            co_return false;
        // A failed read is not thrown on but becomes m_error and false. An action whose first load
        // fails therefore stops without a toast, since runAction() sees no exception.
        m_assignment.reset();
        m_error = QString::fromUtf8(e.what());
        m_loading = false;
        Q_EMIT changed();
    }
    co_return false;
}

QCoro::Task<void> MarketplaceDeliveryPanelModel::runAction(
    std::function<QCoro::Task<void>(std::shared_ptr<const AdminProfile> profile)> step)
{
    if (m_busy || !m_open)
        co_return;
    QPointer<MarketplaceDeliveryPanelModel> self(this);
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    m_busy = true;
    Q_EMIT changed();
    // co_await is not allowed inside a catch handler, so the text is kept here and the reload
    // happens after the try block.
    std::optional<QString> failure;
    try {
        QCoro::Task<bool> first = load();
        const bool fresh = co_await std::move(first);
        if (!self)
            co_return;
        if (fresh) {
            // step is a by-value parameter and lives in this coroutine's frame. The lambdas passed
            // in are coroutines that read their captures from the closure, which has to outlast
            // their waits.
            QCoro::Task<void> stepping = step(profile);
            co_await std::move(stepping);
        }
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (failure) {
        // A request that failed may still have changed the assignment, so it is read again before
        // the message is shown.
        QCoro::Task<bool> reloading = load();
        co_await std::move(reloading);
        if (!self)
            co_return;
        say(*failure, AppToastType::error);
    }
    if (m_open) {
        m_busy = false;
        Q_EMIT changed();
    }
}

QCoro::Task<void> MarketplaceDeliveryPanelModel::sendAfterRecheck(
    std::shared_ptr<const AdminProfile> profile, std::function<bool()> stillAllowed,
    std::function<QCoro::Task<MarketplaceDeliveryAssignment>()> send, QString doneText)
{
    QPointer<MarketplaceDeliveryPanelModel> self(this);
    QCoro::Task<bool> second = load();
    const bool again = co_await std::move(second);
    if (!self)
        co_return;
    // stillAllowed judges the assignment that load() has just stored. If a pickup began while the
    // rider dialog was open, locked() is now true and nothing is sent.
    if (!again || !stillAllowed() || AdminSession::instance().profile() != profile)
        co_return;
    QCoro::Task<MarketplaceDeliveryAssignment> sending = send();
    MarketplaceDeliveryAssignment answer = co_await std::move(sending);
    if (!self)
        co_return;
    if (m_open && AdminSession::instance().profile() == profile) {
        // No changed() here: runAction() emits it when it lowers m_busy.
        m_assignment = std::move(answer);
        say(doneText, AppToastType::success);
    }
}

QCoro::Task<void> MarketplaceDeliveryPanelModel::chooseRider()
{
    auto step = [this](std::shared_ptr<const AdminProfile> profile) -> QCoro::Task<void> {
        QPointer<MarketplaceDeliveryPanelModel> self(this);
        if (locked())
            co_return;
        QCoro::Task<QList<MarketplaceEligibleRider>> listing = MarketplaceDeliveryService::instance().eligibleRiders(m_orderId);
        const QList<MarketplaceEligibleRider> riders = co_await std::move(listing);
        if (!self)
            co_return;
        if (!m_open || AdminSession::instance().profile() != profile)
            co_return;
        if (riders.isEmpty()) {
            say(QStringLiteral("No eligible riders are available for this order."), AppToastType::info);
            co_return;
        }
        // Unlike message, this function and withdrawalReason are called without a check, so the
        // port has to supply both.
        QCoro::Task<std::optional<MarketplaceRiderChoice>> asking = m_port.chooseRider(riders, m_assignment);
        const std::optional<MarketplaceRiderChoice> choice = co_await std::move(asking);
        if (!self)
            co_return;
        if (!choice || !m_open)
            co_return;
        const MarketplaceRiderChoice chosen = *choice;
        const auto allowed = [this] { return !locked(); };
        const auto send = [this, chosen] {
            return MarketplaceDeliveryService::instance().assign(m_orderId, chosen.riderId, chosen.note);
        };
        QCoro::Task<void> sending
            = sendAfterRecheck(profile, allowed, send, QStringLiteral("Rider assigned to the complete order."));
        co_await std::move(sending);
    };
    QCoro::Task<void> running = runAction(std::move(step));
    co_await std::move(running);
}

QCoro::Task<void> MarketplaceDeliveryPanelModel::withdraw()
{
    auto step = [this](std::shared_ptr<const AdminProfile> profile) -> QCoro::Task<void> {
        QPointer<MarketplaceDeliveryPanelModel> self(this);
        // Used twice, before the reason is asked and again by sendAfterRecheck(). "Open" here
        // means not locked; whether the panel is open is tested separately through m_open.
        const auto activeAndOpen = [this] { return !locked() && m_assignment && m_assignment->isActive; };
        if (!activeAndOpen())
            co_return;
        QCoro::Task<std::optional<QString>> asking = m_port.withdrawalReason();
        const std::optional<QString> reason = co_await std::move(asking);
        if (!self)
            co_return;
        // Only a missing reason cancels; an empty text is still sent.
        if (!reason || !m_open)
            co_return;
        const QString why = *reason;
        const auto send = [this, why] { return MarketplaceDeliveryService::instance().unassign(m_orderId, why); };
        QCoro::Task<void> sending
            = sendAfterRecheck(profile, activeAndOpen, send, QStringLiteral("Delivery assignment withdrawn."));
        co_await std::move(sending);
    };
    QCoro::Task<void> running = runAction(std::move(step));
    co_await std::move(running);
}

QString MarketplaceDeliveryPanelModel::money(const QString &currency, qint64 minor)
{
    return currency + u' ' + NumberHelper::groupedMinor(minor);
}

QString MarketplaceDeliveryPanelModel::assignmentLine(const std::optional<MarketplaceDeliveryAssignment> &assignment)
{
    if (!assignment)
        return QStringLiteral("No rider assigned to this order.");
    QString status = assignment->displayStatus();
    // A riderName of "Sam" with the status "IN_TRANSIT" gives "Sam · IN TRANSIT".
    status.replace(u'_', u' ');
    return assignment->riderName + QStringLiteral(" · ") + status;
}

QString MarketplaceDeliveryPanelModel::pickupState(const MarketplaceDeliveryPickup &pickup)
{
    // The order of the tests is the precedence: a cancelled pickup that has a pickedUpAt shows
    // "Cancelled", and a delivered one "Delivered" rather than "Collected". Other pickups show
    // their status, "READY_FOR_PICKUP" as "READY FOR PICKUP".
    if (pickup.cancelled)
        return QStringLiteral("Cancelled");
    if (pickup.orderStatus == u"DELIVERED")
        return QStringLiteral("Delivered");
    if (pickup.pickedUpAt)
        return QStringLiteral("Collected");
    QString status = pickup.orderStatus;
    status.replace(u'_', u' ');
    return status;
}
