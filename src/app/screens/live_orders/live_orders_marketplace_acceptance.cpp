/*
 * Puts a marketplace order's acceptance in front of the ordinary accept of a branch order.
 * tryAcceptMarketplaceOrder loads the marketplace order, checks it, opens the brand dialog and
 * reports the outcome, while syncMarketplaceAcceptance copies new statuses onto the board's rows
 * as the dialog announces them. Each wait can outlast the board, the login or the chosen branch,
 * so the steps after it first test that all three are unchanged. The running flag spans the whole
 * attempt, and the bool answer tells the caller whether to go on with its own accept. The hooks
 * class at the end leads the status actions into the same path.
 */
#include "screens/live_orders/live_orders_marketplace_acceptance.h"

#include "screen_models/live_orders/live_order_maps.h"
#include "screen_models/live_orders/live_order_status_machine.h"
#include "screen_models/live_orders/live_orders_board_model.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/live_order_alarm_service.h"
#include "services/marketplace_order_monitoring_service.h"
#include "widgets/marketplace_brand_acceptance_dialog.h"
#include "api/admin_api_core.h"
#include "utils/async/detached.h"

#include <QHash>
#include <QSet>

#include <memory>

namespace {

// Flattens the brands' pickups into one list of copies in brand order, so later steps can look up
// a branch order without knowing its brand.
QList<MarketplaceMonitoringFulfillment> fulfillmentsOf(const AdminMarketplaceOrder &order)
{
    QList<MarketplaceMonitoringFulfillment> all;
    for (const MarketplaceMonitoringBrand &brand : order.brands)
        all.append(brand.fulfillments);
    return all;
}

// The first match wins, trimmed and upper-cased, so " placed " compares equal to "PLACED". An
// order that is not in the list gives an empty string, which matches neither status tested below.
QString fulfillmentStatus(const QList<MarketplaceMonitoringFulfillment> &fulfillments, const QString &orderId)
{
    for (const MarketplaceMonitoringFulfillment &f : fulfillments) {
        if (f.orderId == orderId)
            return f.status.trimmed().toUpper();
    }
    return {};
}

} // namespace

LiveOrdersMarketplaceAcceptance::LiveOrdersMarketplaceAcceptance(LiveOrdersBoardModel *board, LiveOrderActions *actions,
                                                                 QWidget *dialogContext, QObject *parent)
    : QObject(parent), m_board(board), m_actions(actions), m_dialogContext(dialogContext), m_marketplace(defaultMarketplace(dialogContext))
{
}

LiveOrdersMarketplaceAcceptance::~LiveOrdersMarketplaceAcceptance() = default;

LiveOrdersMarketplaceAcceptance::Marketplace LiveOrdersMarketplaceAcceptance::defaultMarketplace(QWidget *dialogContext)
{
    // The lambdas only hand over to the services: a coroutine must not live in a lambda's
    // captures, which go away when the members are replaced.
    Marketplace m;
    m.details = [](QString marketplaceOrderId) {
        return MarketplaceOrderMonitoringService::instance().details(std::move(marketplaceOrderId));
    };
    m.acceptanceEnabled = [](bool refresh) { return MarketplaceOrderMonitoringService::instance().acceptanceEnabled(refresh); };
    m.invalidate = [] { MarketplaceOrderMonitoringService::invalidate(); };
    // The presenter may be called long after this function returned, so it holds a guarded
    // pointer: a context widget destroyed meanwhile arrives as null instead of dangling.
    const QPointer<QWidget> context(dialogContext);
    m.present = [context](AdminMarketplaceOrder order, OrderChanged onChanged, Unavailable onUnavailable) {
        return MarketplaceBrandAcceptanceDialog::present(context.data(), std::move(order), std::move(onChanged),
                                                         std::move(onUnavailable));
    };
    return m;
}

void LiveOrdersMarketplaceAcceptance::setMarketplace(Marketplace marketplace)
{
    // The defaults are built afresh, so a member left empty goes back to the default even when an
    // earlier call had replaced it.
    const Marketplace defaults = defaultMarketplace(m_dialogContext);
    m_marketplace.details = marketplace.details ? std::move(marketplace.details) : defaults.details;
    m_marketplace.acceptanceEnabled = marketplace.acceptanceEnabled ? std::move(marketplace.acceptanceEnabled) : defaults.acceptanceEnabled;
    m_marketplace.invalidate = marketplace.invalidate ? std::move(marketplace.invalidate) : defaults.invalidate;
    m_marketplace.present = marketplace.present ? std::move(marketplace.present) : defaults.present;
}

void LiveOrdersMarketplaceAcceptance::attachTo(LiveOrdersIncomingPrompt *prompt)
{
    if (!prompt)
        return;
    // The gate lets the prompt ask whether an acceptance is running; the signal tells it which
    // orders the dialog has taken over. Both are needed, because the orders must stay marked after
    // the run ends.
    prompt->setMarketplaceGate(this);
    connect(this, &LiveOrdersMarketplaceAcceptance::ordersHandedOver, prompt, &LiveOrdersIncomingPrompt::markPrompted);
}

bool LiveOrdersMarketplaceAcceptance::mounted() const
{
    // The board can be destroyed (the guarded pointer turns null) or disposed while the object
    // still exists; both count as gone.
    return m_board && !m_board->isDisposed();
}

void LiveOrdersMarketplaceAcceptance::setRunning(bool running)
{
    if (m_running == running)
        return;
    // The flag changes before the signal, so a listener that asks isMarketplaceAcceptanceRunning()
    // already gets the new value.
    m_running = running;
    Q_EMIT runningChanged(running);
}

QString LiveOrdersMarketplaceAcceptance::outcomeMessage(const MarketplaceBrandAcceptance &acceptance)
{
    // Counts pickups, not brands: one brand with three pickups gives "Accepted Grill · 3 pickups
    // updated."
    const qint64 count = acceptance.updatedFulfillmentCount;
    if (count == 0)
        return QStringLiteral("Selected brands were already accepted. Order refreshed.");
    QStringList names;
    for (const MarketplaceMonitoringBrand &brand : acceptance.order.brands) {
        if (acceptance.newlyAcceptedBrandIds.contains(brand.brandId))
            names.append(brand.brandName);
    }
    return QStringLiteral("Accepted ") + names.join(QStringLiteral(", ")) + QStringLiteral(" · ")
        + QString::number(count) + QLatin1Char(' ')
        + (count == 1 ? QStringLiteral("pickup") : QStringLiteral("pickups")) + QStringLiteral(" updated.");
}

// The order is taken by value because the coroutine and the callbacks it hands to the dialog use
// it after the caller has moved on.
QCoro::Task<bool> LiveOrdersMarketplaceAcceptance::tryAcceptMarketplaceOrder(bj::object order)
{
    const QString marketplaceId = LiveOrderMaps::text(order, "marketplaceOrderId");
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    // These tests come before the running check, so an ordinary order is answered false, and
    // accepted the usual way, even while a marketplace acceptance is open.
    if (marketplaceId.isEmpty() || !profile
        || (profile->role() != AdminRole::tenantOwner && profile->role() != AdminRole::branchManager)) {
        co_return false;
    }
    // Answering true keeps the caller from accepting this order on its own behind the open dialog.
    if (m_running)
        co_return true;

    // This object can be destroyed during any wait below. After the first co_await, members are
    // reached through this pointer, and sameScope tests it first.
    QPointer<LiveOrdersMarketplaceAcceptance> self(this);
    const std::optional<QString> branchId = BranchService::instance().selectedBranchIdForApi();
    const QString boardOrderId = LiveOrderMaps::text(order, "id");
    // Compares the profile by pointer, so a replaced profile object ends the scope even if its
    // contents are equal. The branch is compared by value.
    const auto sameScope = [self, profile, branchId] {
        return self && self->mounted() && AdminSession::instance().profile() == profile
            && BranchService::instance().selectedBranchIdForApi() == branchId;
    };
    setRunning(true);

    // Starts as handled: if the scope changes during a wait, the later steps are skipped and the
    // caller still must not run the ordinary accept. The one path that turns it to false is a
    // marketplace order whose scope is not "TENANT".
    bool answer = true;
    try {
        auto loading = m_marketplace.details(marketplaceId);
        const AdminMarketplaceOrder marketplace = co_await std::move(loading);
        if (sameScope()) {
            if (marketplace.scope != u"TENANT") {
                answer = false;
            } else {
                const QList<MarketplaceMonitoringFulfillment> fulfillments = fulfillmentsOf(marketplace);
                bool contains = false;
                for (const MarketplaceMonitoringFulfillment &f : fulfillments)
                    contains = contains || f.orderId == boardOrderId;
                // Guards against showing a dialog for the wrong order: the answer must carry the
                // requested id and list this branch order among its pickups. The throw lands in
                // the catch below, which shows the message.
                if (marketplace.id != marketplaceId || !contains)
                    throw AdminApiException(QStringLiteral("Marketplace order does not contain this branch order."));

                // Passing true asks for a fresh reading, since the permission may have changed
                // since it was last fetched.
                auto capability = self->m_marketplace.acceptanceEnabled(true);
                const bool enabled = co_await std::move(capability);
                if (sameScope()) {
                    if (!enabled)
                        throw AdminApiException(
                            QStringLiteral("Cannot confirm marketplace acceptance. Refresh and try again."));
                    QStringList siblings;
                    for (const MarketplaceMonitoringFulfillment &f : fulfillments)
                        siblings.append(f.orderId);
                    // Sent before the dialog opens, and with all pickups of the marketplace order,
                    // so that the prompt does not raise a sibling while the dialog is up.
                    Q_EMIT self->ordersHandedOver(siblings);

                    // Runs while the dialog may still be open, so it tests the scope at each call
                    // and captures a copy of the order.
                    OrderChanged changed = [self, sameScope, order](const AdminMarketplaceOrder &updated) {
                        if (sameScope())
                            self->syncMarketplaceAcceptance(updated, order);
                    };
                    Unavailable unavailable = [self, sameScope, boardOrderId] {
                        if (!sameScope())
                            return;
                        // Drops the board's cached details and the monitor's data, so that the
                        // next look at this order does not start from what just proved
                        // unavailable.
                        self->m_board->forgetOrderDetails(boardOrderId);
                        self->m_marketplace.invalidate();
                    };
                    auto dialog = self->m_marketplace.present(marketplace, std::move(changed), std::move(unavailable));
                    const std::optional<MarketplaceBrandAcceptance> result = co_await std::move(dialog);
                    // No result means the dialog was closed without an acceptance: nothing is
                    // reported or printed, but the closing steps below still run.
                    if (result && sameScope()) {
                        self->m_board->notify({outcomeMessage(*result), AppToastType::info, false});
                        // Printing follows only when this acceptance moved this very order
                        // out of "PLACED".
                        QList<MarketplaceMonitoringFulfillment> accepted;
                        // Limits the list to brands accepted by this very attempt; a brand someone
                        // else accepted earlier must not trigger a second receipt.
                        for (const MarketplaceMonitoringBrand &brand : result->order.brands) {
                            if (result->newlyAcceptedBrandIds.contains(brand.brandId))
                                accepted.append(brand.fulfillments);
                        }
                        // The first status comes from the snapshot taken before the dialog, the
                        // second from its result. PLACED then ACCEPTED prints; ACCEPTED before the
                        // dialog opened does not.
                        if (fulfillmentStatus(fulfillments, boardOrderId) == u"PLACED"
                            && fulfillmentStatus(accepted, boardOrderId) == u"ACCEPTED" && self->m_actions) {
                            runDetached(self->m_actions->maybeAutoprintAcceptedOrder(boardOrderId, order),
                                        "live orders: autoprint");
                            runDetached(self->m_actions->maybeSendWhatsAppReceiptForAcceptedOrder(boardOrderId, order),
                                        "live orders: WhatsApp receipt");
                        }
                    }
                }
            }
        }
    } catch (...) {
        // An error from an attempt whose scope has ended is dropped, since its message would
        // appear over another branch or login.
        if (sameScope())
            self->m_board->notify(
                {LiveOrderStatusMachine::errorText(std::current_exception()), AppToastType::error, true});
        answer = true;
    }

    // Reached on success, refusal and failure alike. A changed login or branch still ends the run
    // and refreshes counts and alarm; the stream is reopened just for the scope the attempt began
    // in.
    if (self && self->mounted()) {
        self->setRunning(false);
        if (sameScope())
            self->m_board->reopenOrdersStream();
        runDetached(self->m_board->refreshBucketCounts(), "live orders: stage counts");
        runDetached(LiveOrderAlarmService::instance().refreshNow(), "live orders: alarm");
    }
    co_return answer;
}

void LiveOrdersMarketplaceAcceptance::syncMarketplaceAcceptance(const AdminMarketplaceOrder &order,
                                                                const bj::object &boardOrder)
{
    if (!mounted())
        return;
    const QString boardBranch = m_board->branchId().value_or(QString());
    // The rows are copied into a map first, so the transitions applied below can change the
    // board's lists without disturbing the lookup.
    QHash<QString, bj::object> rows;
    for (const QList<bj::object> &list : m_board->rowsByStreamKey()) {
        for (const bj::object &row : list)
            rows.insert(LiveOrderMaps::text(row, "id"), row);
    }
    // The order's branch is taken from the row, then from the dialog's own key, then assumed to be
    // the board's.
    QString orderBranch = LiveOrderMaps::text(boardOrder, "branchId");
    if (orderBranch.isEmpty())
        orderBranch = LiveOrderMaps::text(boardOrder, "_dialogBranchId");
    if (orderBranch.isEmpty())
        orderBranch = boardBranch;
    // Inserted last, so it replaces a cached row with the same id, and it also covers an order
    // that the board's lists do not hold.
    if (orderBranch == boardBranch)
        rows.insert(LiveOrderMaps::text(boardOrder, "id"), boardOrder);

    for (const MarketplaceMonitoringFulfillment &f : fulfillmentsOf(order)) {
        const auto found = rows.constFind(f.orderId);
        // Pickups of other branches, and those without a known row, have nothing here to update.
        if (found == rows.cend() || f.branchId != boardBranch)
            continue;
        // Forgotten even when the status already matches, because the cached details may predate
        // the acceptance.
        m_board->forgetOrderDetails(f.orderId);
        const bj::object row = *found;
        const QString rowStatus = LiveOrderMaps::text(row, "status");
        // Marketplace statuses come as sent; the board keeps them upper-cased.
        const QString status = f.status.trimmed().toUpper();
        // A row at "PLACED" with a pickup sent as "accepted" becomes a transition from PLACED to
        // ACCEPTED; equal statuses cause none.
        if (rowStatus != status) {
            bj::object answer;
            answer["status"] = jval(status);
            m_board->applyOptimisticOrderTransition(LiveOrderStatusMachine::syncStatusAction, rowStatus, f.orderId,
                                                    row, answer);
        }
    }
}

MarketplaceAcceptanceActionHooks::MarketplaceAcceptanceActionHooks(LiveOrdersMarketplaceAcceptance *acceptance,
                                                                   LiveOrderActionHooks *inner)
    : m_acceptance(acceptance), m_inner(inner)
{
}

bool MarketplaceAcceptanceActionHooks::tracksRiderAssignment(const bj::object &cardSource) const
{
    // The qualified call reaches the base class directly; an unqualified one would call this
    // override again without end.
    return m_inner ? m_inner->tracksRiderAssignment(cardSource) : LiveOrderActionHooks::tracksRiderAssignment(cardSource);
}

QCoro::Task<std::optional<LiveOrderRiderAssignment>> MarketplaceAcceptanceActionHooks::checkRiderAssignment(
    bj::object cardSource)
{
    // The inner hooks are neither owned nor guarded, so they must outlive this object and a check
    // still in progress. Without them there is no assignment to report.
    if (m_inner) {
        auto check = m_inner->checkRiderAssignment(std::move(cardSource));
        std::optional<LiveOrderRiderAssignment> assignment = co_await std::move(check);
        co_return std::optional<LiveOrderRiderAssignment>(assignment);
    }
    co_return std::nullopt;
}

QCoro::Task<bool> MarketplaceAcceptanceActionHooks::tryAcceptMarketplaceOrder(bj::object cardSource)
{
    // With the acceptance object gone, false lets the ordinary accept go ahead.
    if (!m_acceptance)
        co_return false;
    auto attempt = m_acceptance->tryAcceptMarketplaceOrder(std::move(cardSource));
    const bool handled = co_await std::move(attempt);
    co_return handled;
}
