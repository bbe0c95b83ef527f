/*
 * Decides who may use the board's rider features and runs the asynchronous flows behind them:
 * probing for active riders, assigning a rider to a ready order, and contacting the assigned
 * rider. A flow captures the profile and branch it starts under, and after waiting it checks that
 * this object still exists and that the scope still matches. An overtaken flow ends through
 * FlowStopped, while other errors go to the board through showFailure. Assignments are kept in the
 * shared assignments object, and the changed signal tells the cards to redraw.
 */
#include "screens/live_orders/live_order_rider_actions.h"

#include "services/delivery_management_service.h"
#include "services/marketplace_delivery_service.h"
#include "services/rider_contact_launcher.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/order_service.h"
#include "api/admin_api_service.h"

namespace {

const QString kNotReady = QStringLiteral("This order is no longer ready. Refresh Live Orders.");
const QString kAlreadyAssigned = QStringLiteral("This order is already assigned to a rider.");
const QString kNoBranch = QStringLiteral("Select a branch before assigning riders.");
const QString kScopeChanged = QStringLiteral("The selected account or branch changed.");
const QString kSignInAgain = QStringLiteral("Please sign in again.");
const QString kAssigned = QStringLiteral("Rider assigned.");
const QString kRiderChanged = QStringLiteral("Rider assignment changed. Please use the updated rider contact buttons.");
const QString kOtherRiderRecord = QStringLiteral("Could not load this rider\u2019s contact details. Please retry.");
const QString kNoPhone = QStringLiteral("Rider phone number is not available.");
const QString kWhatsAppFailed = QStringLiteral("Unable to open WhatsApp for this rider.");
const QString kDialerFailed = QStringLiteral("Unable to open phone dialer.");
const QString kMarketplaceSubtitle = QStringLiteral("Assign one rider to all pickups in this marketplace order.");
// A rider choice given up because the account or the branch changed after it was made.
const QString kRiderNotSentAfterScopeChange = QStringLiteral("Not sent: the account or branch changed meanwhile. Please try again.");

// Ends a flow without a message: the board went away, the scope changed or a step was
// overtaken.
struct FlowStopped {
};

QString actionText(const bj::object &map, std::string_view key)
{
    // A missing key gives an empty string, so callers can test isEmpty and fall back to another
    // source.
    const bj::value *value = map.if_contains(key);
    return value ? jsonread::text(value) : QString();
}

// The row with every member of `top` laid over it.
bj::object overlaid(const bj::object &row, const bj::object &top)
{
    bj::object merged = row;
    // The merge is shallow: a nested object in top replaces the row's whole. A row with status
    // READY and number 5, under a top with status DISPATCHED, gives DISPATCHED and 5.
    for (const auto &member : top)
        merged[member.key()] = member.value();
    return merged;
}

QString riderErrorText(std::exception_ptr error)
{
    return exceptionText(error, QStringLiteral("Something went wrong."));
}

} // namespace

LiveOrderRiderBoard::~LiveOrderRiderBoard() = default;

LiveOrderRiderScope LiveOrderRiderScope::current()
{
    // Scopes are compared member by member, and the profile is a shared pointer, so a newly
    // created profile object counts as another scope even when its contents are equal.
    return {AdminSession::instance().profile(), BranchService::instance().selectedBranchIdForApi()};
}

LiveOrderRiderActions::LiveOrderRiderActions(LiveOrderRiderBoard *board, LiveOrderRiderAssignments *assignments,
                                             QObject *parent)
    : QObject(parent), m_board(board), m_assignments(assignments)
{
}

LiveOrderRiderActions::~LiveOrderRiderActions() = default;

void LiveOrderRiderActions::setRiderPicker(RiderPicker picker)
{
    // An empty function is accepted; assignReadyOrder then builds the standard picker each time it
    // runs.
    m_picker = std::move(picker);
}

// ---- gates -------------------------------------------------------------------------------

bool LiveOrderRiderActions::canAssignRiders(AdminRole role)
{
    return role == AdminRole::tenantOwner || role == AdminRole::branchManager;
}

bool LiveOrderRiderActions::canAssignRiders() const
{
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    return profile && canAssignRiders(profile->role());
}

bool LiveOrderRiderActions::isDeliveryOrderType(const QString &orderType)
{
    // The comparison is exact, so "delivery" in lower case does not count as a delivery order.
    return orderType.isEmpty() || orderType == u"DELIVERY" || orderType == u"HOME_DELIVERY";
}

bool LiveOrderRiderActions::needsRiderCheck(const QString &orderType) const
{
    return canAssignRiders() && isDeliveryOrderType(orderType);
}

bool LiveOrderRiderActions::tracksRiderAssignment(const QString &status, const QString &orderType) const
{
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    // Without a profile the role reads as customer, which passes the rider test, so the status and
    // the order type alone decide.
    const AdminRole role = profile ? profile->role() : AdminRole::customer;
    return role != AdminRole::rider && (status == u"READY" || status == u"DISPATCHED")
        && isDeliveryOrderType(orderType);
}

bool LiveOrderRiderActions::boardExists() const
{
    // m_assignments is a QPointer and turns null when its object is destroyed. m_board is a plain
    // pointer, so the board object itself must still be alive when this is called.
    return m_board && m_board->boardExists() && m_assignments;
}

bool LiveOrderRiderActions::isCurrentScope(const LiveOrderRiderScope &scope) const
{
    return boardExists() && scope == LiveOrderRiderScope::current();
}

std::optional<bool> LiveOrderRiderActions::hasActiveRiders() const
{
    // An answer probed under another scope is reported as unknown, not as false, because false
    // means that there are no riders to assign.
    if (!m_ridersScope || *m_ridersScope != LiveOrderRiderScope::current())
        return std::nullopt;
    return m_hasActiveRiders;
}

LiveOrderRiderOrder LiveOrderRiderActions::orderOf(const bj::object &row) const
{
    return LiveOrderRiderOrder::fromRow(row, m_board ? m_board->marketplaceOrderIdOf(row) : std::nullopt);
}

void LiveOrderRiderActions::showFailure(std::exception_ptr error, const LiveOrderRiderScope &scope, AppToastType type)
{
    // A failure from a scope that is no longer current is dropped. The last argument marks the
    // text as sensitive, so the board cleans it before showing it.
    if (isCurrentScope(scope))
        m_board->showMessage(riderErrorText(error), type, true);
}

// ---- active-rider probe ------------------------------------------------------------------

QCoro::Task<void> LiveOrderRiderActions::refreshActiveRiders()
{
    if (!canAssignRiders() || !boardExists())
        co_return;
    const LiveOrderRiderScope scope = LiveOrderRiderScope::current();
    // A running probe for the same scope will answer this call too. After a scope change the call
    // goes on and overtakes the older probe.
    if (m_loadingActiveRiders && m_ridersScope == scope)
        co_return;
    // Each probe takes its own number. If probe 1 is still waiting when a branch change starts
    // probe 2, probe 1 later finds 1 against 2 and leaves the state to its successor.
    const int generation = ++m_ridersGeneration;
    // While the same scope is probed again the previous answer stays readable, so the cards do not
    // fall back to unknown on each refresh.
    if (m_ridersScope != scope)
        m_hasActiveRiders.reset();
    m_ridersScope = scope;
    m_loadingActiveRiders = true;
    Q_EMIT changed();

    QPointer<LiveOrderRiderActions> self(this);
    std::optional<bool> found;
    bool failed = false;
    try {
        QCoro::Task<AdminDataPage> probing = DeliveryManagementService::instance().listRidersPage(true, QString(), 0, 1);
        const AdminDataPage page = co_await std::move(probing);
        // Only whether the page holds a row matters, not how many riders there are.
        found = !page.items.isEmpty();
    } catch (...) {
        failed = true;
    }
    // The pointer must be tested first, since the members cannot be read once the object is gone.
    if (!self || generation != m_ridersGeneration || !isCurrentScope(scope))
        co_return;
    // A failed probe is stored as unknown, so an error is not mistaken for a tenant without
    // riders.
    m_hasActiveRiders = failed ? std::nullopt : found;
    m_loadingActiveRiders = false;
    Q_EMIT changed();
}

QCoro::Task<void> LiveOrderRiderActions::ridersTick(QList<LiveOrderRiderOrder> trackedOrders)
{
    QPointer<LiveOrderRiderActions> self(this);
    // A QCoro task starts running when it is created, so the probe is already under way while the
    // assignments are refreshed. It is awaited last so that the tick ends only after both.
    QCoro::Task<void> probe = refreshActiveRiders();
    if (m_assignments) {
        QCoro::Task<void> refreshing = m_assignments->refresh(trackedOrders, true);
        co_await std::move(refreshing);
    }
    co_await std::move(probe);
}

// ---- assigning -----------------------------------------------------------------------------

QCoro::Task<std::optional<bj::object>> LiveOrderRiderActions::readyDetails(QString orderId)
{
    // The status is not checked here; assignReadyOrder tests the result for READY itself.
    QCoro::Task<std::optional<bj::object>> loading = OrderService::instance().fetchOrderDetails(orderId);
    std::optional<bj::object> details = co_await std::move(loading);
    co_return details;
}

// The parameters are taken by value because they must live in the coroutine frame across the
// waits. The scope is tested before the first request and after each wait, so riders loaded for
// one account or branch are not offered under another.
QCoro::Task<QList<EligibleRiderChoice>> LiveOrderRiderActions::loadEligibleRiders(LiveOrderRiderScope scope,
                                                                                  QString branchId,
                                                                                  QString orderId,
                                                                                  std::optional<QString> marketplaceId)
{
    QPointer<LiveOrderRiderActions> self(this);
    if (!self || !isCurrentScope(scope))
        throw AdminApiException(kScopeChanged);
    QCoro::Task<std::optional<QString>> fetching = AdminSession::instance().getValidAccessToken();
    const std::optional<QString> token = co_await std::move(fetching);
    // A blank token is treated like a missing one, before any rider request is sent.
    if (!token || token->trimmed().isEmpty())
        throw AdminApiException(kSignInAgain);
    if (!self || !isCurrentScope(scope))
        throw AdminApiException(kScopeChanged);
    QList<bj::object> riders;
    // A marketplace order is looked up by its marketplace id alone, so branchId may be empty on
    // this path.
    if (marketplaceId) {
        QCoro::Task<QList<bj::object>> loading
            = AdminApiService::instance().fetchMarketplaceEligibleRiders(*token, *marketplaceId);
        riders = co_await std::move(loading);
    } else {
        QCoro::Task<QList<bj::object>> loading = DeliveryManagementService::instance().eligibleRiders(branchId, orderId);
        riders = co_await std::move(loading);
    }
    if (!self || !isCurrentScope(scope))
        throw AdminApiException(kScopeChanged);
    QList<EligibleRiderChoice> choices;
    choices.reserve(riders.size());
    for (const bj::object &rider : riders)
        choices.append(EligibleRiderChoice::fromMap(rider));
    co_return choices;
}

// Loads the order and checks that it is ready and has no rider, lets the user pick, then repeats
// both checks before sending anything. Every path on which this object survives ends in the shared
// cleanup after the try block.
QCoro::Task<void> LiveOrderRiderActions::assignReadyOrder(QString orderId, bj::object row)
{
    if (m_assigningOrderId || !boardExists())
        co_return;
    QPointer<LiveOrderRiderActions> self(this);
    const LiveOrderRiderScope scope = LiveOrderRiderScope::current();
    // Set before the first wait, so that a second call returns at the guard above. The cleanup has
    // to reset it, or no further assignment could start.
    m_assigningOrderId = orderId;
    Q_EMIT changed();

    try {
        QCoro::Task<std::optional<bj::object>> loading = readyDetails(orderId);
        std::optional<bj::object> details = co_await std::move(loading);
        if (!self || !isCurrentScope(scope))
            throw FlowStopped{};
        // Missing details count as not ready. The status is normalised first, so " ready " passes.
        if (!details || actionText(*details, "status").trimmed().toUpper() != u"READY")
            throw AdminApiException(kNotReady);

        // The fresh details take precedence, and the row is used only when they carry no
        // marketplace id.
        std::optional<QString> marketplaceId = m_board->marketplaceOrderIdOf(*details);
        if (!marketplaceId)
            marketplaceId = m_board->marketplaceOrderIdOf(row);
        bj::object merged = overlaid(row, *details);
        // Writes the resolved id back, so that code reading the merged map finds it even if it
        // came from the other source.
        if (marketplaceId)
            merged["marketplaceOrderId"] = jval(*marketplaceId);
        const LiveOrderRiderOrder mergedOrder = LiveOrderRiderOrder::fromRow(merged, marketplaceId);
        // The cards look up their state through an order built from their own row, which may
        // differ from the merged one, so both forms are kept.
        const LiveOrderRiderOrder rowOrder = orderOf(row);

        // Nothing assigned yet, or the flow stops (already assigned: fails; overtaken: quietly).
        auto requireFree = [&](std::optional<LiveOrderRiderAssignment> current) {
            // An empty check result is handled as overtaken, not as an order without a rider.
            if (!self || !isCurrentScope(scope) || !current)
                throw FlowStopped{};
            if (current->hasRider()) {
                // The rider found is stored before the flow fails, so the card can show who has
                // the order.
                m_assignments->remember(rowOrder, *current);
                throw AdminApiException(kAlreadyAssigned);
            }
        };
        QCoro::Task<std::optional<LiveOrderRiderAssignment>> checking = m_assignments->check(mergedOrder, true);
        requireFree(co_await std::move(checking));

        // The branch comes from the details, then the row, then the selected branch. With none in
        // the details and "3" in the row, "3" is used even if another branch is selected.
        QString branchId = actionText(*details, "branchId");
        if (branchId.isEmpty())
            branchId = actionText(row, "branchId");
        if (branchId.isEmpty())
            branchId = scope.branchId.value_or(QString());
        QString number = actionText(*details, "orderNumber");
        if (number.isEmpty())
            number = actionText(row, "orderNumber");

        // Only an ordinary order needs a branch here, since marketplace riders are found without
        // one.
        if (!marketplaceId && branchId.isEmpty())
            throw AdminApiException(kNoBranch);
        if (!boardExists())
            throw FlowStopped{};

        RiderPickerRequest request;
        request.orderLabel = number.isEmpty() ? QString() : QStringLiteral("#") + number;
        request.allowDispatchWithoutAssigning = true;
        if (marketplaceId)
            request.subtitle = kMarketplaceSubtitle;
        // The lambda is not a coroutine itself. It hands on the task of loadEligibleRiders, whose
        // frame holds its own copies of the arguments, so the captures need not outlive the call.
        request.loader = [self, scope, branchId, orderId, marketplaceId]() -> QCoro::Task<QList<EligibleRiderChoice>> {
            if (!self)
                throw AdminApiException(kScopeChanged);
            return self->loadEligibleRiders(scope, branchId, orderId, marketplaceId);
        };
        // Works on a copy, so that a call to setRiderPicker while the dialog is open does not
        // destroy the function in use.
        RiderPicker picker = m_picker;
        if (!picker) {
            QWidget *context = m_board->dialogContext();
            picker = [context](RiderPickerRequest r) {
                return showEligibleRiderPicker(context, std::move(r.loader), r.orderLabel,
                                               r.allowDispatchWithoutAssigning, r.subtitle);
            };
        }
        QCoro::Task<std::optional<RiderPickerResult>> picking = picker(std::move(request));
        const std::optional<RiderPickerResult> picked = co_await std::move(picking);
        // No result means that the picker was closed without a choice, which ends the flow without
        // a message.
        if (!picked || !self)
            throw FlowStopped{};
        // Chosen by the user: from here a flow given up for a changed scope says so.
        if (!isCurrentScope(scope)) {
            if (self->boardExists())
                self->m_board->showMessage(kRiderNotSentAfterScopeChange, AppToastType::error, false);
            throw FlowStopped{};
        }

        // The order may have changed while the picker was open, so the details and the assignment
        // are fetched again before anything is sent.
        QCoro::Task<std::optional<bj::object>> reloading = readyDetails(orderId);
        details = co_await std::move(reloading);
        if (!self)
            throw FlowStopped{};
        if (!isCurrentScope(scope)) {
            if (self->boardExists())
                self->m_board->showMessage(kRiderNotSentAfterScopeChange, AppToastType::error, false);
            throw FlowStopped{};
        }
        if (!details || actionText(*details, "status").trimmed().toUpper() != u"READY")
            throw AdminApiException(kNotReady);
        QCoro::Task<std::optional<LiveOrderRiderAssignment>> rechecking = m_assignments->check(mergedOrder, true);
        requireFree(co_await std::move(rechecking));

        // A result without a rider id means dispatching without assigning. That goes through the
        // board's own status action, with the newest details laid over the merged row.
        if (!picked->riderId) {
            QCoro::Task<void> dispatching = m_board->handleStatusAction(QStringLiteral("DISPATCH"), QStringLiteral("READY"),
                                                                        orderId, overlaid(merged, *details));
            co_await std::move(dispatching);
        } else {
            const QString riderId = *picked->riderId;
            LiveOrderRiderAssignment assignment;
            if (!marketplaceId) {
                QCoro::Task<bj::object> sending
                    = DeliveryManagementService::instance().assignDeliveries({orderId}, riderId);
                const bj::object answer = co_await std::move(sending);
                QString name;
                bool named = false;
                // The entry for this order supplies the name. Once one matches, its name is kept
                // even if empty; the top-level riderName serves only when no entry matches.
                if (const bj::value *list = answer.if_contains("assignments"); list && list->is_array()) {
                    for (const bj::value &entry : list->get_array()) {
                        const bj::object *map = entry.if_object();
                        if (map && actionText(*map, "orderId") == orderId) {
                            name = actionText(*map, "riderName");
                            named = true;
                            break;
                        }
                    }
                }
                if (!named)
                    name = actionText(answer, "riderName");
                assignment = {riderId, name};
            } else {
                QCoro::Task<MarketplaceDeliveryAssignment> sending
                    = MarketplaceDeliveryService::instance().assign(*marketplaceId, riderId);
                const MarketplaceDeliveryAssignment answer = co_await std::move(sending);
                // An answer that names no rider still means the chosen one was assigned.
                const QString answeredId = answer.riderId.trimmed();
                // The text "null" also counts as no id: with rider "7" chosen, an answer of "null"
                // or blank records "7", while "9" records "9".
                assignment = {answeredId.isEmpty() || answeredId == u"null" ? riderId : answeredId,
                              answer.riderName};
            }
            // The request has already gone through here, so a changed scope only skips the local
            // record and the message.
            if (self && isCurrentScope(scope)) {
                m_assignments->remember(rowOrder, assignment);
                m_assignments->remember(mergedOrder, assignment);
                m_board->showMessage(kAssigned, AppToastType::success, false);
            }
        }
    } catch (const FlowStopped &) {
        // Overtaken or gone: nothing to say.
    } catch (...) {
        // The object may have been destroyed during a wait, and showFailure reads its members.
        if (self)
            showFailure(std::current_exception(), scope, AppToastType::info);
    }

    if (!self)
        co_return;
    // The reset happens even when the board is gone; only the signal depends on the board.
    m_assigningOrderId.reset();
    if (boardExists())
        Q_EMIT changed();
    // Runs after success, failure and a closed picker alike, because the checks may have shown
    // that the order has moved on and the board's stored details are out of date.
    if (isCurrentScope(scope)) {
        m_board->forgetOrderDetails(orderId);
        m_board->refreshBucketCounts();
        QCoro::Task<void> probing = refreshActiveRiders();
        co_await std::move(probing);
    }
}

// ---- contacting ----------------------------------------------------------------------------

QCoro::Task<void> LiveOrderRiderActions::contactAssignedRider(bj::object row, QString riderId, bool whatsapp)
{
    // Contacting has its own marker, so it can run while an assignment is in progress, but not
    // twice at once.
    if (m_contactingOrderId || !boardExists())
        co_return;
    QPointer<LiveOrderRiderActions> self(this);
    const LiveOrderRiderScope scope = LiveOrderRiderScope::current();
    const LiveOrderRiderOrder order = orderOf(row);
    m_contactingOrderId = order.idText;
    Q_EMIT changed();

    try {
        QCoro::Task<std::optional<LiveOrderRiderAssignment>> checking = m_assignments->check(order, true);
        const std::optional<LiveOrderRiderAssignment> current = co_await std::move(checking);
        if (!self || !isCurrentScope(scope) || !current)
            throw FlowStopped{};
        // The card may be out of date. If it shows rider 7 and the check returns 9, the flow stops
        // instead of contacting someone who no longer has the order.
        if (!current->hasRider() || current->riderId != riderId)
            throw AdminApiException(kRiderChanged);

        QCoro::Task<bj::object> loading = DeliveryManagementService::instance().getRider(riderId);
        const bj::object rider = co_await std::move(loading);
        if (!self || !isCurrentScope(scope))
            throw FlowStopped{};
        // Another refresh may have stored a different rider while the record was loading, so the
        // known state is compared once more.
        const LiveOrderRiderState state = m_assignments->stateFor(order);
        if (!state.assignment || state.assignment->riderId != riderId)
            throw AdminApiException(kRiderChanged);

        QString recordId = actionText(rider, "id").trimmed();
        if (recordId.isEmpty())
            recordId = actionText(rider, "riderId").trimmed();
        // A record that names a different rider is refused, so its phone number is not used. A
        // record with neither id field is accepted.
        if (!recordId.isEmpty() && recordId != riderId)
            throw AdminApiException(kOtherRiderRecord);

        std::optional<QString> phone;
        // The first number that can be normalised wins, so a usable phoneNumber is taken when
        // phone is empty or unusable. The launcher receives the text as it was read, not the
        // normalised form.
        for (std::string_view key : {std::string_view("phone"), std::string_view("phoneNumber")}) {
            const QString candidate = actionText(rider, key);
            if (RiderContactLauncher::normalizedPhone(candidate)) {
                phone = candidate;
                break;
            }
        }
        if (!phone)
            throw AdminApiException(kNoPhone);

        QCoro::Task<bool> launching = whatsapp ? RiderContactLauncher::whatsapp(*phone)
                                               : RiderContactLauncher::call(*phone);
        const bool opened = co_await std::move(launching);
        // The launcher reports failure by returning false, which is turned into an exception so
        // that it takes the same path to the board as the other errors.
        if (!opened)
            throw AdminApiException(whatsapp ? kWhatsAppFailed : kDialerFailed);
    } catch (const FlowStopped &) {
        // Overtaken or gone: nothing to say.
    } catch (...) {
        if (self)
            showFailure(std::current_exception(), scope, AppToastType::warning);
    }

    if (!self)
        co_return;
    // Reached after success and failure alike, so the next contact can start.
    m_contactingOrderId.reset();
    if (boardExists())
        Q_EMIT changed();
}
