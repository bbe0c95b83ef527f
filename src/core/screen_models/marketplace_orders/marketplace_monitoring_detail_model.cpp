/*
 * Holds one marketplace order for its page and runs the two whole-order actions, accepting waiting
 * brands and moving the order on. Timer, resume and change events call load(), which stands back
 * while a load or an action is running. An action starts with beginAction(), calls actionGone() or
 * actionGoesOn() after its waits, and ends in cleanUp() unless the model is gone. m_generation
 * lets an action outdate a running load, and the profile taken at the start is compared before a
 * fetched order is kept.
 */
#include "screen_models/marketplace_orders/marketplace_monitoring_detail_model.h"

#include "platform/app_lifecycle.h"
#include "platform/clock.h"
#include "services/admin_session.h"
#include "services/marketplace_order_monitoring_service.h"
#include "utils/async/detached.h"

#include <QStringList>

MarketplaceMonitoringDetailModel::MarketplaceMonitoringDetailModel(QString orderId, MarketplaceOrderMonitoringService *service,
                                                                   MarketplaceDetailPort port, QObject *parent)
    : QObject(parent), m_orderId(std::move(orderId)), m_service(service ? service : &MarketplaceOrderMonitoringService::instance()),
      m_port(std::move(port))
{
}

MarketplaceMonitoringDetailModel::~MarketplaceMonitoringDetailModel()
{
    close();
}

bool MarketplaceMonitoringDetailModel::canManage() const
{
    // Worked out anew on each call from the order held now, so the actions ask again once they
    // have stored a fresh one. No order or no profile gives false.
    if (!m_order || m_order->scope != u"TENANT")
        return false;
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    return profile && (profile->role() == AdminRole::tenantOwner || profile->role() == AdminRole::branchManager);
}

bool MarketplaceMonitoringDetailModel::canAccept() const
{
    // m_acceptanceUnavailable is raised by the acceptance dialog's callback and never lowered in
    // this class, so one such report turns accepting off for the life of the model.
    return canManage() && m_acceptanceEnabled && !m_acceptanceUnavailable;
}

QString MarketplaceMonitoringDetailModel::progressionText(const AdminMarketplaceOrder &order)
{
    static const QStringList closed{QStringLiteral("DELIVERED"), QStringLiteral("CANCELLED"), QStringLiteral("REJECTED"),
                                    QStringLiteral("FAILED")};
    // Closed is tested first, since a closed order without a next action would otherwise be
    // described as waiting for its brands.
    if (closed.contains(order.status))
        return QStringLiteral("This order is closed.");
    if (!order.nextDeliveryAction())
        return QStringLiteral("All remaining brands must reach the next stage.");
    return QStringLiteral("Update all remaining brands together. A rider is optional.");
}

void MarketplaceMonitoringDetailModel::start()
{
    if (m_started || !m_open)
        return;
    m_started = true;
    m_pagePolling.hold(connect(&AppLifecycle::instance(), &AppLifecycle::resumed, this,
                               [this] { runDetached(load(), "marketplace order: resume"); }));
    // changes() is static, so these events come in even when the constructor was given a service
    // of its own.
    m_pagePolling.hold(connect(MarketplaceOrderMonitoringService::changes(), &MarketplaceOrderMonitoringService::changed, this,
                               [this] { runDetached(load(), "marketplace order: change event"); }));
    AppTimer *timer = m_pagePolling.createTimer(this);
    connect(timer, &AppTimer::timeout, this, &MarketplaceMonitoringDetailModel::tick);
    timer->start(refreshInterval);
    runDetached(load(), "marketplace order: first load");
}

void MarketplaceMonitoringDetailModel::close()
{
    m_open = false;
    m_pagePolling.stop();
}

void MarketplaceMonitoringDetailModel::tick()
{
    if (m_open && AppLifecycle::instance().isForeground())
        runDetached(load(), "marketplace order: tick");
}

bool MarketplaceMonitoringDetailModel::sameProfile(const std::shared_ptr<const AdminProfile> &profile) const
{
    // Compares the pointers, not the contents: a replaced profile object counts as another
    // account.
    return AdminSession::instance().profile() == profile;
}

void MarketplaceMonitoringDetailModel::say(const QString &text) const
{
    if (m_open && m_port.message)
        m_port.message(text);
}

QCoro::Task<void> MarketplaceMonitoringDetailModel::load()
{
    // Overlapping triggers are dropped, not queued; a later tick reads the order again.
    if (m_loading || m_busy || !m_open)
        co_return;
    QPointer<MarketplaceMonitoringDetailModel> self(this);
    // beginAction() raises this number too. A load that got 7 finds 8 once an action has begun,
    // drops its answer and leaves m_loading alone.
    const quint64 generation = ++m_generation;
    m_loading = true;
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    Q_EMIT changed();
    try {
        QCoro::Task<AdminMarketplaceOrder> reading = m_service->details(m_orderId);
        AdminMarketplaceOrder order = co_await std::move(reading);
        if (!self || !m_open)
            co_return;
        bool enabled = false;
        // The second request is made only where it matters: without waiting brands in a TENANT
        // order there is nothing to accept, so false stands.
        if (order.scope == u"TENANT" && !order.pendingBrands().isEmpty()) {
            QCoro::Task<bool> asking = m_service->acceptanceEnabled();
            enabled = co_await std::move(asking);
            if (!self || !m_open)
                co_return;
        }
        if (generation == m_generation) {
            if (sameProfile(profile))
                m_order = std::move(order);
            else
                m_order.reset();
            m_acceptanceEnabled = enabled;
            m_error.reset();
        }
    } catch (const std::exception &e) {
        if (!self || !m_open)
            co_return;
        if (generation == m_generation) {
            m_order.reset();
            m_error = QString::fromUtf8(e.what());
        }
    }
    if (!self || !m_open || generation != m_generation)
        co_return;
    m_loading = false;
    Q_EMIT changed();
}

std::shared_ptr<const AdminProfile> MarketplaceMonitoringDetailModel::beginAction()
{
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    ++m_generation;
    m_busy = true;
    // The overtaken load returns without lowering m_loading, so it is done here; otherwise load()
    // would keep refusing to run after the action.
    m_loading = false;
    Q_EMIT changed();
    return profile;
}

// Static and given the QPointer because the model may no longer exist; callers must touch no
// member once this returns true. The cached orders are dropped even then, as a request may already
// have changed the order.
bool MarketplaceMonitoringDetailModel::actionGone(const QPointer<MarketplaceMonitoringDetailModel> &self)
{
    if (self)
        return false;
    MarketplaceOrderMonitoringService::invalidate();
    return true;
}

bool MarketplaceMonitoringDetailModel::actionGoesOn(const QPointer<MarketplaceMonitoringDetailModel> &self,
                                                    const std::shared_ptr<const AdminProfile> &profile)
{
    if (actionGone(self))
        return false;
    // On false the clean-up has already been done, so callers just return.
    if (!self->m_open || !self->sameProfile(profile)) {
        self->cleanUp(profile);
        return false;
    }
    return true;
}

void MarketplaceMonitoringDetailModel::cleanUp(const std::shared_ptr<const AdminProfile> &profile)
{
    if (m_open) {
        // Lowered before invalidate(), so a reload asked for from then on is not turned away by
        // load(). A closed page skips this part and only drops the cached orders.
        m_busy = false;
        if (!sameProfile(profile))
            m_order.reset();
        Q_EMIT changed();
    }
    MarketplaceOrderMonitoringService::invalidate();
}

QCoro::Task<void> MarketplaceMonitoringDetailModel::acceptBrands()
{
    if (m_busy || !canAccept() || !m_open)
        co_return;
    QPointer<MarketplaceMonitoringDetailModel> self(this);
    const std::shared_ptr<const AdminProfile> profile = beginAction();
    try {
        QCoro::Task<AdminMarketplaceOrder> reading = m_service->details(m_orderId);
        AdminMarketplaceOrder fresh = co_await std::move(reading);
        // Only the model's existence matters here, as the next request needs nothing but
        // m_service; page and account are checked after it.
        if (actionGone(self))
            co_return;
        QCoro::Task<bool> asking = m_service->acceptanceEnabled(true);
        const bool enabled = co_await std::move(asking);
        if (!actionGoesOn(self, profile))
            co_return;
        // Stored before canAccept(), which reads both members; testing first would judge the old
        // order.
        m_order = fresh;
        m_acceptanceEnabled = enabled;
        if (!canAccept() || fresh.pendingBrands().isEmpty()) {
            say(orderChangedText);
            cleanUp(profile);
            co_return;
        }
        Q_EMIT changed();
        // The dialog holds these callbacks and may outlive the model, so they capture the QPointer
        // and test it before touching a member.
        MarketplaceDetailPort::OrderChanged onOrderChanged = [self, profile](const AdminMarketplaceOrder &order) {
            if (self && self->m_open && self->sameProfile(profile)) {
                self->m_order = order;
                Q_EMIT self->changed();
            }
        };
        MarketplaceDetailPort::Unavailable onUnavailable = [self] {
            if (self && self->m_open) {
                self->m_acceptanceUnavailable = true;
                Q_EMIT self->changed();
            }
        };
        QCoro::Task<std::optional<MarketplaceBrandAcceptance>> asked = m_port.acceptBrands(fresh, onOrderChanged, onUnavailable);
        const std::optional<MarketplaceBrandAcceptance> result = co_await std::move(asked);
        if (!actionGoesOn(self, profile))
            co_return;
        if (result) {
            if (result->updatedFulfillmentCount != 0) {
                QStringList names;
                // Names follow the order of the brands, not of the accepted ids. Brands A and B
                // with a count of 3 give "Accepted A, B · 3 pickups updated."; a count of 1 ends
                // in "1 pickup updated."
                for (const MarketplaceMonitoringBrand &brand : result->order.brands) {
                    if (result->newlyAcceptedBrandIds.contains(brand.brandId))
                        names << brand.brandName;
                }
                const qint64 n = result->updatedFulfillmentCount;
                say(QStringLiteral("Accepted ") + names.join(QStringLiteral(", ")) + QStringLiteral(" · ") + QString::number(n)
                    + (n == 1 ? QStringLiteral(" pickup") : QStringLiteral(" pickups")) + QStringLiteral(" updated."));
            } else {
                say(QStringLiteral("Selected brands were already accepted. Order refreshed."));
            }
        }
    } catch (const std::exception &e) {
        if (actionGone(self))
            co_return;
        if (m_open && sameProfile(profile))
            say(QString::fromUtf8(e.what()));
    }
    // Reached after an acceptance, a dialog left without one and an error alike, so m_busy is
    // lowered in each case.
    cleanUp(profile);
}

QCoro::Task<void> MarketplaceMonitoringDetailModel::progress(QString action)
{
    if (m_busy || !canManage() || !m_open)
        co_return;
    QPointer<MarketplaceMonitoringDetailModel> self(this);
    const std::shared_ptr<const AdminProfile> profile = beginAction();
    std::optional<QString> failure;
    try {
        QCoro::Task<AdminMarketplaceOrder> reading = m_service->details(m_orderId);
        AdminMarketplaceOrder fresh = co_await std::move(reading);
        if (!actionGoesOn(self, profile))
            co_return;
        m_order = fresh;
        // action was picked from the order shown earlier. If that one offered DISPATCH and the
        // fresh one no longer does, the user is told and no confirmation is asked.
        if (!canManage() || fresh.nextDeliveryAction() != action) {
            say(orderChangedText);
            cleanUp(profile);
            co_return;
        }
        Q_EMIT changed();
        // Any action other than DISPATCH is worded as the delivery, here and in the closing
        // message.
        QCoro::Task<bool> confirming = m_port.confirmProgress(action == u"DISPATCH");
        const bool confirmed = co_await std::move(confirming);
        if (!actionGoesOn(self, profile))
            co_return;
        if (!confirmed) {
            cleanUp(profile);
            co_return;
        }
        // The confirmation can stay open for a long time. If the order was dispatched elsewhere
        // meanwhile, nextDeliveryAction() no longer matches and updateStatus() is not called.
        QCoro::Task<AdminMarketplaceOrder> rereading = m_service->details(m_orderId);
        AdminMarketplaceOrder again = co_await std::move(rereading);
        if (!actionGoesOn(self, profile))
            co_return;
        m_order = again;
        if (canManage() && again.nextDeliveryAction() == action) {
            QCoro::Task<AdminMarketplaceOrder> sending = m_service->updateStatus(m_orderId, action);
            AdminMarketplaceOrder answer = co_await std::move(sending);
            if (!actionGoesOn(self, profile))
                co_return;
            m_order = std::move(answer);
            m_error.reset();
            say(action == u"DISPATCH" ? QStringLiteral("Whole order dispatched.") : QStringLiteral("Whole order delivered."));
        } else {
            say(orderChangedText);
        }
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (actionGone(self))
        co_return;
    // Handled here because co_await is not allowed inside a catch handler. A failed updateStatus()
    // leaves open whether the order moved, so it is read once more; an error of that read is
    // swallowed and the first failure is the one reported.
    if (failure) {
        std::optional<AdminMarketplaceOrder> reloaded;
        try {
            QCoro::Task<AdminMarketplaceOrder> reading = m_service->details(m_orderId);
            reloaded = co_await std::move(reading);
        } catch (...) {
        }
        if (actionGone(self))
            co_return;
        if (m_open && sameProfile(profile)) {
            m_order = reloaded;
            // With a reloaded order the failure is only a message; without one m_order is empty
            // and the failure stays as the page's error.
            m_error = reloaded ? std::nullopt : failure;
            say(*failure);
        }
    }
    cleanUp(profile);
}
