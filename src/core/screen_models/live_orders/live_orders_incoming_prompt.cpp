/*
 * Finds the newest order still waiting for acceptance in the signed-in user's branches, asks the
 * user about it and carries out the answer. A timer tick, a branch change or the end of a prompt
 * starts a check, which lists the orders, picks one and hands it to showIncomingOrderDialog();
 * carryOut() then accepts, reviews the payment or rejects. The set of prompted ids keeps an order
 * from being picked again until a step takes its id out. Two flags and a program-wide count keep
 * searches and prompts from overlapping. The controller may be gone when a coroutine resumes,
 * hence the QPointer tests after awaits.
 */
#include "screen_models/live_orders/live_orders_incoming_prompt.h"

#include "platform/clock.h"
#include "platform/url_launcher.h"
#include "screen_models/live_orders/live_order_actions.h"
#include "screen_models/live_orders/live_order_status_machine.h"
#include "screen_models/live_orders/live_orders_board_model.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/live_order_alarm_service.h"
#include "services/order_alert_settings_service.h"
#include "services/order_service.h"
#include "utils/async/detached.h"
#include "utils/helper/local_time.h"
#include "utils/helper/uuid_helper.h"
#include "utils/incoming_order_prompt_policy.h"

#include <QtNumeric>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// The answers carryOut() understands from the prompt. An empty answer never reaches it, and an
// unknown one ends there without any action.
const QString kAccept = QStringLiteral("ACCEPT");
const QString kReviewPayment = QStringLiteral("REVIEW_PAYMENT");
const QString kReject = QStringLiteral("REJECT");

// Upper end of the quantity clamp in itemSummaries(): a line with quantity 20000 is shown and
// multiplied as 9999.
constexpr qint64 kMaxLineQuantity = 9999;

// Prompt flows running in the whole program. Two boards can be alive at once (the bottom page
// and one opened over it from the new-order notice or a desktop notification): each would put
// its own prompt over the other's.
int g_promptsOpen = 0;

// Counts one running prompt flow for as long as it lives, however its frame ends.
class OpenPromptMark
{
public:
    OpenPromptMark() { ++g_promptsOpen; }
    ~OpenPromptMark() { --g_promptsOpen; }
    // A copy would count down without ever having counted up; the count would end below zero and
    // hide a prompt that is really open.
    OpenPromptMark(const OpenPromptMark &) = delete;
    OpenPromptMark &operator=(const OpenPromptMark &) = delete;
};

// JSON null counts as missing. The pointer leads into `map`, so it holds only while that map lives
// and the entry is not removed or replaced.
const bj::value *present(const bj::object &map, std::string_view key)
{
    const auto it = map.find(key);
    return it == map.end() || it->value().is_null() ? nullptr : &it->value();
}

// The order of `keys` is the order of preference. Only missing and null values are passed over:
// with "line1" set but "formattedAddress" an empty string, the empty string is what comes back.
const bj::value *firstPresent(const bj::object &map, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        if (const bj::value *v = present(map, key))
            return v;
    }
    return nullptr;
}

// The value of `key` in `first`, else in `second`; null when neither has it.
const bj::value *eitherOf(const bj::object &first, const bj::object &second, std::string_view key)
{
    if (const bj::value *v = present(first, key))
        return v;
    return present(second, key);
}

// Details win over the row for a shared key, even when their value is null, and nested objects are
// replaced whole rather than merged. A null "status" in the details thus hides the row's "PLACED"
// in the result, which is why readers of the merged map often fall back to the row through
// eitherOf().
bj::object mergedWith(const bj::object &order, const bj::object &details)
{
    bj::object merged = order;
    for (const auto &entry : details)
        merged[entry.key()] = entry.value();
    return merged;
}

// Uses the same Clock that supplies the check timer, cut to whole milliseconds.
QDateTime nowUtc()
{
    const auto now = Clock::instance().now();
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count(), Qt::UTC);
}

// The created time of an order; now when it has none or it cannot be read.
QDateTime createdAtOrNow(const bj::object &order)
{
    const bj::value *created = present(order, "createdAt");
    const std::optional<QDateTime> parsed = created ? LocalTime::parse(created) : std::nullopt;
    return parsed ? *parsed : nowUtc();
}

// The structured delivery address is preferred; when it is missing, is not an object or gives
// blank text, the address line of the row itself is used.
QString addressOf(const bj::object &merged, const bj::object &order)
{
    if (const bj::value *delivery = present(merged, "deliveryAddress"); delivery && delivery->is_object()) {
        const QString text = LiveOrderMaps::text(firstPresent(delivery->get_object(), {"formattedAddress", "line1", "label"}));
        if (!text.isEmpty())
            return text;
    }
    return LiveOrderMaps::cleanAddress(present(order, "customerAddressLine"));
}

// The first map takes precedence, so callers pass the fuller one first. "--" stands in when
// neither map has a number.
QString orderNumberOf(const bj::object &first, const bj::object &second)
{
    const bj::value *number = eitherOf(first, second, "orderNumber");
    return number ? LiveOrderMaps::text(number) : QStringLiteral("--");
}

// Turns a failed listing into an empty one, so that one unreachable branch does not end the search
// in the others: an exception would leave the awaiting loop in checkAndShowIncomingOrderDialog().
// The id is taken by value because the coroutine keeps running after the call has returned.
QCoro::Task<QList<bj::object>> waitingOrdersOf(QString branchId)
{
    try {
        auto fetch = OrderService::instance().fetchOrders(branchId, AdminOrderBucket::newOrders,
                                                          LiveOrdersIncomingPrompt::searchPageSize,
                                                          AdminOrderTimeFilter::all);
        QList<bj::object> rows = co_await std::move(fetch);
        co_return QList<bj::object>(rows);
    } catch (...) {
        // This branch yields nothing this time; the next search asks again.
    }
    co_return QList<bj::object>();
}

} // namespace

IncomingPromptUi::~IncomingPromptUi() = default;
IncomingPromptMarketplaceGate::~IncomingPromptMarketplaceGate() = default;

// ---- the view ----

qint64 IncomingOrderPromptView::readTotal(const bj::object &merged)
{
    // A bill object settles the total by itself; the top-level "total" is read only when there is
    // no such object.
    if (const bj::value *bill = present(merged, "bill"); bill && bill->is_object())
        return LiveOrderMaps::toInt(present(bill->get_object(), "total"), 0);
    return LiveOrderMaps::toInt(present(merged, "total"), 0);
}

// Builds the lines from the first source that gives any: the merged items, then the item names of
// the row, then a single placeholder. The result is therefore never empty, and the prompt has at
// least one line to draw.
QList<IncomingOrderItemSummary> IncomingOrderPromptView::itemSummaries(const bj::object &order,
                                                                       const bj::object &merged)
{
    QList<IncomingOrderItemSummary> summaries;
    if (const bj::value *items = present(merged, "items"); items && items->is_array()) {
        for (const bj::value &item : items->get_array()) {
            if (!item.is_object())
                continue;
            const bj::object &line = item.get_object();
            const bj::value *nameValue = firstPresent(line, {"title", "name"});
            // A line without a name is called "Item", whereas one whose name is there but reads as
            // blank is left out by the next test.
            const QString name = nameValue ? LiveOrderMaps::text(nameValue) : QStringLiteral("Item");
            if (name.isEmpty())
                continue;
            // A missing quantity counts as 1, and the clamp lifts zero or a negative number to 1
            // as well.
            const qint64 quantity = std::clamp<qint64>(LiveOrderMaps::toInt(firstPresent(line, {"quantity", "qty"}), 1), 1,
                                                       kMaxLineQuantity);
            const qint64 unitPrice = LiveOrderMaps::toInt(present(line, "unitPrice"), 0);
            const bj::value *lineTotalValue = firstPresent(line, {"lineTotal", "totalPrice", "subtotal"});
            // Marks a total that is missing or cannot be read. A fallback of 0 could not be told
            // from a line that really costs 0, and such a line must not have its total recomputed.
            constexpr qint64 unreadable = std::numeric_limits<qint64>::min();
            qint64 lineTotal = LiveOrderMaps::toInt(lineTotalValue, unreadable);
            // A product beyond 64 bits is no total at all: the line shows its unit price alone
            // rather than a total of 0 it does not have.
            bool totalKnown = true;
            // A readable total from the order is kept as it is. Otherwise it is quantity times
            // unit price, so 3 at 250 gives 750. Without a unit price the multiplication is
            // skipped and the total is 0; an overflow also sets it to 0 but marks it as unknown.
            if (lineTotal == unreadable && (unitPrice < 1 || qMulOverflow(quantity, unitPrice, &lineTotal))) {
                totalKnown = unitPrice < 1;
                lineTotal = 0;
            }
            IncomingOrderItemSummary summary;
            summary.title = QString::number(quantity) + QStringLiteral(" X ") + name;
            // With 2 at 150 the line shows 150 each and the total 300; with an unknown total the
            // unit price stands alone. Without a unit price a total of at least 1 is shown by
            // itself, and with neither the price line stays empty.
            if (unitPrice >= 1 && !totalKnown)
                summary.priceLine = LiveOrderMaps::moneyText(unitPrice) + QStringLiteral(" each");
            else if (unitPrice >= 1)
                summary.priceLine = LiveOrderMaps::moneyText(unitPrice) + QStringLiteral(" each • ")
                    + LiveOrderMaps::moneyText(lineTotal);
            else if (lineTotal >= 1)
                summary.priceLine = LiveOrderMaps::moneyText(lineTotal);
            summary.selections = LiveOrderMaps::incomingItemSelections(line);
            summaries.append(summary);
        }
    }
    // Happens when the details failed to load or had no usable items. These lines carry titles
    // only, without prices or selections, and at most `fallbackItemNames` of them are shown.
    if (summaries.isEmpty()) {
        const QStringList names = LiveOrderMaps::itemNamesFromRow(order);
        for (const QString &name : names.mid(0, LiveOrdersIncomingPrompt::fallbackItemNames)) {
            IncomingOrderItemSummary summary;
            summary.title = name;
            summaries.append(summary);
        }
    }
    if (summaries.isEmpty()) {
        IncomingOrderItemSummary summary;
        summary.title = QStringLiteral("Order items unavailable");
        summaries.append(summary);
    }
    return summaries;
}

// The id comes from the row alone, because that is the id the search recorded as prompted. Number,
// status and payment method prefer the merged map but fall back to the row where the details hold
// null. The status is upper-cased here and later passed to the board as the status the order had
// before the action.
IncomingOrderPromptView IncomingOrderPromptView::read(const bj::object &order, const bj::object &merged)
{
    IncomingOrderPromptView view;
    view.orderId = LiveOrderMaps::orderId(order);
    view.orderNumber = orderNumberOf(merged, order);
    view.status = LiveOrderMaps::text(eitherOf(merged, order, "status")).toUpper();
    view.dateLine = LiveOrdersIncomingPrompt::dialogDateTime(createdAtOrNow(merged));
    // This key is written by newestCandidate(), not by the server; it is read from the row so that
    // the details cannot replace it.
    view.branchName = LiveOrderMaps::text(order, "_dialogBranchName");
    view.address = addressOf(merged, order);
    const QString phone = LiveOrderMaps::text(merged, "customerPhone");
    view.phone = phone.isEmpty() ? hiddenPhone : phone;
    const QString method = LiveOrderMaps::text(eitherOf(merged, order, "paymentMethod"));
    view.paymentLabel = LiveOrderMaps::paymentMethodLabel(method);
    view.onlinePayment = LiveOrderMaps::isOnlinePaymentMethod(method);
    view.screenshotUrl = LiveOrderMaps::paymentScreenshotUrl(merged);
    view.total = readTotal(merged);
    view.items = itemSummaries(order, merged);
    return view;
}

// ---- the controller ----

LiveOrdersIncomingPrompt::LiveOrdersIncomingPrompt(LiveOrdersBoardModel *board, LiveOrderActions *actions,
                                                   IncomingPromptUi *ui, QObject *parent)
    : QObject(parent), m_board(board), m_actions(actions), m_ui(ui)
{
    // The timer is only prepared here; nothing is searched until start() is called.
    m_timer = Clock::instance().createTimer(this);
    connect(m_timer, &AppTimer::timeout, this, &LiveOrdersIncomingPrompt::triggerCheck);
}

LiveOrdersIncomingPrompt::~LiveOrdersIncomingPrompt() = default;

// Checks once straight away, since the timer's first tick comes a full interval later. Once
// disposed, the controller cannot be started again.
void LiveOrdersIncomingPrompt::start()
{
    if (m_disposed)
        return;
    triggerCheck();
    m_timer->start(checkInterval);
}

// Running coroutines are not cancelled: they find mounted() false after their next await and stop
// there. A prompt already on screen is not closed from here.
void LiveOrdersIncomingPrompt::dispose()
{
    m_disposed = true;
    m_timer->stop();
}

// Searches now instead of at the next tick. If a search or prompt is already under way the call
// has no effect, and the end of a prompt starts a new search anyway.
void LiveOrdersIncomingPrompt::branchChanged()
{
    triggerCheck();
}

// Keeps the given orders out of later searches of this controller. Ids are trimmed because the
// search compares them exactly.
void LiveOrdersIncomingPrompt::markPrompted(const QStringList &orderIds)
{
    for (const QString &id : orderIds) {
        const QString trimmed = id.trimmed();
        if (!trimmed.isEmpty())
            m_promptedIncomingOrderIds.insert(trimmed);
    }
}

// Identifies the sign-in a search belongs to. The search takes it at the start and compares it
// after its awaits, so orders listed for one user or tenant are not put before the next.
LiveOrdersIncomingPrompt::Scope LiveOrdersIncomingPrompt::currentScope()
{
    return {AdminSession::instance().profile(), AdminSession::instance().tenantId()};
}

// The condition for touching the board or showing anything. It can turn false during any await, so
// a result obtained before one is no longer valid after it.
bool LiveOrdersIncomingPrompt::mounted() const
{
    return !m_disposed && m_board && !m_board->isDisposed();
}

bool LiveOrdersIncomingPrompt::marketplaceRunning() const
{
    return m_gate && m_gate->isMarketplaceAcceptanceRunning();
}

// May be called at any time and as often as wanted, because the check itself turns away
// overlapping runs.
void LiveOrdersIncomingPrompt::triggerCheck()
{
    if (mounted())
        runDetached(checkAndShowIncomingOrderDialog(), "live orders: incoming-order check");
}

void LiveOrdersIncomingPrompt::notify(const QString &text, int type, bool sensitive)
{
    if (mounted())
        m_board->notify({text, AppToastType(type), sensitive});
}

// Owners and managers watch every branch in the branch list. Other roles, and owners or managers
// with no usable branch there, watch the branches of their profile plus the selected one. Both
// ways end in the alert settings filter, so a branch with alerts switched off raises no prompt.
QCoro::Task<QStringList> LiveOrdersIncomingPrompt::targetBranchIdsForApprovalDialog()
{
    BranchService &branches = BranchService::instance();
    auto loading = branches.ensureSelectedBranchLoaded();
    // Must finish before the branch list and the selected branch are read below. The profile is
    // also read after it, so that a sign-in change during the wait is seen.
    co_await std::move(loading);
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    // With nobody signed in the role counts as customer, which leaves the selected branch as the
    // only source of ids.
    const AdminRole role = profile ? profile->role() : AdminRole::customer;

    QStringList ids;
    auto add = [&ids](const QString &id) {
        const QString trimmed = id.trimmed();
        // Drops blank or malformed ids and repeats; a branch named both in the profile and by the
        // selection would otherwise be listed twice.
        if (UuidHelper::isUuid(QStringView(trimmed)) && !ids.contains(trimmed))
            ids.append(trimmed);
    };
    if (role == AdminRole::tenantOwner || role == AdminRole::branchManager) {
        if (branches.branches().isEmpty()) {
            try {
                auto refresh = branches.refreshBranches();
                co_await std::move(refresh);
            } catch (...) {
                // An empty list falls back to the profile's own branches below.
            }
        }
        for (const Branch &branch : branches.branches())
            add(branch.id());
        // The filtered list is final even when it is empty: if alerts are off in all these
        // branches, the profile's branches are not tried instead.
        if (!ids.isEmpty()) {
            auto filter = OrderAlertSettingsService::instance().filterEnabledBranchIds(ids);
            QStringList enabled = co_await std::move(filter);
            co_return QStringList(enabled);
        }
    }
    if (profile) {
        // A missing branch id becomes an empty string, which the UUID test in add() turns away.
        add(profile->branchId().value_or(QString()));
        for (const QString &id : profile->branchIds())
            add(id);
    }
    add(branches.selectedBranchIdForApi().value_or(QString()));
    auto filter = OrderAlertSettingsService::instance().filterEnabledBranchIds(ids);
    QStringList enabled = co_await std::move(filter);
    co_return QStringList(enabled);
}

// Picks one order across all listings and returns a copy tagged with its branch, or nothing when
// no order qualifies. It does not record the order as prompted; the caller does that.
std::optional<bj::object> LiveOrdersIncomingPrompt::newestCandidate(
    const QList<std::pair<QString, QList<bj::object>>> &listings, const QHash<QString, QString> &branchNames,
    const QSet<QString> &prompted)
{
    struct Candidate {
        bj::object order;
        QDateTime created;
    };
    QList<Candidate> candidates;
    for (const auto &[branchId, rows] : listings) {
        for (const bj::object &row : rows) {
            const QString id = LiveOrderMaps::orderId(row);
            if (id.isEmpty() || prompted.contains(id))
                continue;
            const QString status = LiveOrderMaps::status(row);
            // A row without a status is accepted, since the listing was asked for the new-orders
            // stage; any other status than "PLACED" means the order is not waiting.
            if (!status.isEmpty() && status != u"PLACED")
                continue;
            bj::object copy = row;
            // The branch is attached here because the listings are about to be flattened into one
            // list. A branch without a known name gets an empty one.
            copy["_dialogBranchId"] = jval(branchId);
            copy["_dialogBranchName"] = jval(branchNames.value(branchId));
            // The time is read from `row`, as `copy` has been moved from by then. An order without
            // a readable time counts as created now and so sorts ahead of older ones.
            candidates.append({std::move(copy), createdAtOrNow(row)});
        }
    }
    if (candidates.isEmpty())
        return std::nullopt;
    // Newest first. The sort is stable, so of two orders created at the same moment the one from
    // the earlier branch, or higher up in its listing, is chosen.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate &a, const Candidate &b) { return a.created > b.created; });
    return candidates.first().order;
}

// One search from start to finish. It shows at most one prompt; further waiting orders get their
// turn when that prompt ends and starts the next check.
QCoro::Task<void> LiveOrdersIncomingPrompt::checkAndShowIncomingOrderDialog()
{
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    // Riders get no prompts. The other tests let a check through only while no search, prompt or
    // marketplace acceptance is going on, including prompts of another board.
    if ((profile && profile->role() == AdminRole::rider) || !mounted() || m_incomingPromptOpen
        || marketplaceRunning() || m_incomingPromptCheckRunning || g_promptsOpen > 0) {
        co_return;
    }
    QPointer<LiveOrdersIncomingPrompt> self(this);
    // Set before the first await, so that a timer tick or branch change during the search finds it
    // and leaves.
    m_incomingPromptCheckRunning = true;
    Q_EMIT stateChanged();
    const Scope scope = currentScope();
    // The references are to locals of this coroutine, which live as long as the lambda does. It is
    // asked again after awaits, because the user may have signed out or switched meanwhile.
    auto isCurrent = [&self, &scope] { return self && self->mounted() && currentScope() == scope; };

    try {
        auto targets = targetBranchIdsForApprovalDialog();
        const QStringList branchIds = co_await std::move(targets);
        if (isCurrent() && !self->marketplaceRunning() && !branchIds.isEmpty()) {
            // Every branch at once; each answer is awaited in turn.
            std::vector<QCoro::Task<QList<bj::object>>> fetches;
            for (const QString &id : branchIds)
                fetches.push_back(waitingOrdersOf(id));
            QList<std::pair<QString, QList<bj::object>>> listings;
            // Results are matched to branches by index, so `fetches` and `branchIds` must keep the
            // same order and length. Awaiting them in turn costs no extra time, as they are
            // already running.
            for (qsizetype i = 0; i < qsizetype(fetches.size()); ++i) {
                QList<bj::object> rows = co_await std::move(fetches[i]);
                listings.append({branchIds.at(i), std::move(rows)});
            }
            if (isCurrent()) {
                QHash<QString, QString> names;
                for (const Branch &branch : BranchService::instance().branches())
                    names.insert(branch.id(), branch.name());
                const std::optional<bj::object> candidate = newestCandidate(listings, names, self->m_promptedIncomingOrderIds);
                // Another board's prompt that opened meanwhile goes first; this order waits.
                if (candidate && !self->marketplaceRunning() && g_promptsOpen == 0) {
                    const QString id = LiveOrderMaps::orderId(*candidate);
                    if (!id.isEmpty()) {
                        // Recorded before the prompt opens, so later searches pass over the order
                        // whatever the user answers. carryOut() takes the id out again where the
                        // order should come back.
                        self->m_promptedIncomingOrderIds.insert(id);
                        // Runs detached, so the search does not stay open while the user decides.
                        // A QCoro task starts at once and runs to its first suspension, so the
                        // prompt's own flag and count are already set when the search flag is
                        // cleared below.
                        runDetached(self->showIncomingOrderDialog(*candidate), "live orders: incoming-order prompt");
                    }
                }
            }
        }
    } catch (...) {
        // A failed search ends quietly; the next tick searches again.
    }
    // Placed after the try block so that failure, an outdated sign-in and an empty result all
    // clear the flag; left set, it would block every later check.
    if (self) {
        self->m_incomingPromptCheckRunning = false;
        Q_EMIT self->stateChanged();
    }
}

// Loads the details, lets the marketplace gate take the order, else prompts and carries out the
// answer. `order` is taken by value, since the search that passed it ends long before the user
// answers.
QCoro::Task<void> LiveOrdersIncomingPrompt::showIncomingOrderDialog(bj::object order)
{
    if (!mounted() || m_incomingPromptOpen)
        co_return;
    const QString id = LiveOrderMaps::orderId(order);
    if (id.isEmpty())
        co_return;
    QPointer<LiveOrdersIncomingPrompt> self(this);
    m_incomingPromptOpen = true;
    // An optional, so that the mark can be given up before the coroutine's frame is destroyed. If
    // the frame ends early, its destruction still lowers the count.
    std::optional<OpenPromptMark> openMark;
    openMark.emplace();
    Q_EMIT stateChanged();

    try {
        std::optional<bj::object> details;
        try {
            auto load = OrderService::instance().fetchOrderDetails(id);
            details = co_await std::move(load);
        } catch (...) {
            // Without details the prompt is still shown, built from the row alone.
            details.reset();
        }
        bj::object merged = order;
        if (self && details) {
            if (self->mounted())
                self->m_board->storeOrderDetails(id, *details);
            merged = mergedWith(order, *details);
        }
        const IncomingOrderPromptView view = IncomingOrderPromptView::read(order, merged);

        bool handled = false;
        // Orders not paid online are offered to the gate before the user sees anything, and if it
        // handles one there is no prompt. An order paid online comes to the gate in
        // acceptFromPrompt(), after the payment has been approved.
        if (self && !view.onlinePayment && self->m_gate) {
            auto marketplace = self->m_gate->tryAcceptMarketplaceOrder(merged);
            handled = co_await std::move(marketplace);
        }
        if (self && self->mounted() && !handled && self->m_ui) {
            auto prompt = self->m_ui->showIncomingOrder(view);
            const QString result = co_await std::move(prompt);
            // An empty result means no choice was made. Nothing is sent, and the id stays among
            // the prompted ones.
            if (self && self->mounted() && !result.isEmpty()) {
                auto carry = self->carryOut(result, order, merged, view);
                const bool finished = co_await std::move(carry);
                // Also true after a failed action, so the alarm and counts are brought in line
                // with the server either way.
                if (finished && self && self->mounted()) {
                    runDetached(LiveOrderAlarmService::instance().refreshNow(), "live orders: alarm");
                    runDetached(self->m_board->refreshBucketCounts(), "live orders: stage counts");
                }
            }
        }
    } catch (...) {
        // Outside the chosen action nothing is reported: the prompt just ends.
    }
    // Has to come before triggerCheck(): with this prompt still counted, the new check would leave
    // at its first test and the next order would wait for the timer.
    openMark.reset();
    if (self) {
        self->m_incomingPromptOpen = false;
        Q_EMIT self->stateChanged();
        self->triggerCheck();
    }
}

// Returns whether the alarm and counts should be refreshed: true once an action was sent or
// something threw, false when nothing was sent from here or the gate took the order. Failures are
// reported here and do not reach the caller.
QCoro::Task<bool> LiveOrdersIncomingPrompt::carryOut(QString result, bj::object order, bj::object merged,
                                                     IncomingOrderPromptView view)
{
    QPointer<LiveOrdersIncomingPrompt> self(this);
    const QString id = view.orderId;
    // Declared outside the try block because the handler needs it to decide whether the prompt may
    // return.
    bool paymentApproved = false;
    try {
        if (result == kAccept) {
            // Awaited inside the try block, so a failure of the acceptance is caught below;
            // handing the task on unawaited would bypass the handler.
            auto accept = acceptFromPrompt(order, merged, view);
            co_return co_await std::move(accept);
        }
        if (result == kReviewPayment) {
            bj::object callSource = merged;
            callSource["id"] = jval(id);
            // The callback runs while this coroutine is suspended and possibly after the
            // controller is gone, so it holds a guarded pointer and its own copies.
            OnlinePaymentReviewRequest request{view.orderNumber, view.paymentLabel, view.screenshotUrl, view.total,
                                               [self, id, callSource] {
                                                   if (self)
                                                       runDetached(self->handleCallCustomer(id, callSource),
                                                                   "live orders: call customer");
                                               }};
            auto review = showOnlinePaymentReviewDialog(std::move(request));
            const bool approved = co_await std::move(review);
            if (!self || !approved)
                co_return false;
            // From here on a failure concerns the acceptance and no longer the review, and the
            // retry policy is told so.
            paymentApproved = true;
            auto accept = self->acceptFromPrompt(order, merged, view);
            co_return co_await std::move(accept);
        }
        if (result == kReject) {
            if (!m_actions)
                co_return false;
            auto ask = m_actions->promptCancelReason();
            const std::optional<QString> reason = co_await std::move(ask);
            if (!self)
                co_return false;
            // Backing out of the reason dialog counts as no decision. With the id removed, the
            // check that follows this prompt can offer the same order again.
            if (!reason) {
                self->m_promptedIncomingOrderIds.remove(id);
                co_return false;
            }
            if (!self->m_actions)
                co_return false;
            auto send = self->m_actions->setAction(LiveOrderStatusMachine::cancelAction, id, reason);
            const std::optional<bj::object> answer = co_await std::move(send);
            // The rejection has been sent by now, so the result is true even with no board left to
            // update.
            if (!self || !self->mounted())
                co_return true;
            self->m_board->applyOptimisticOrderTransition(LiveOrderStatusMachine::cancelAction, view.status, id,
                                                          order, answer);
            self->notify(QStringLiteral("Order #") + view.orderNumber + QStringLiteral(" rejected."),
                         int(AppToastType::info), false);
            co_return true;
        }
        co_return false;
    } catch (...) {
        // The text must be taken inside the handler: std::current_exception() is null once it has
        // been left.
        const QString text = LiveOrderStatusMachine::errorText(std::current_exception());
        if (self) {
            // The policy looks at the chosen answer and whether the payment was approved. Removing
            // the id lets the next search find the order again.
            if (shouldRetryIncomingOrderPromptAfterFailure(result, paymentApproved))
                self->m_promptedIncomingOrderIds.remove(id);
            self->notify(text, int(AppToastType::error), true);
        }
    }
    // Reached only after an exception, since each path through the try block returns by itself.
    co_return true;
}

// The gate is asked first; when it handles the order nothing is sent from here, and the board is
// left alone. Exceptions pass to carryOut(), which reports them.
QCoro::Task<bool> LiveOrdersIncomingPrompt::acceptFromPrompt(bj::object order, bj::object merged,
                                                             IncomingOrderPromptView view)
{
    QPointer<LiveOrdersIncomingPrompt> self(this);
    if (m_gate) {
        auto marketplace = m_gate->tryAcceptMarketplaceOrder(merged);
        const bool handled = co_await std::move(marketplace);
        if (!self || handled)
            co_return false;
    }
    if (!self->m_actions)
        co_return false;
    // The actions object can disappear during the request while this controller stays, so it is
    // guarded separately and tested again before printing.
    QPointer<LiveOrderActions> actions = self->m_actions;
    auto send = actions->setAction(LiveOrderStatusMachine::acceptAction, view.orderId);
    const std::optional<bj::object> answer = co_await std::move(send);
    if (!self || !self->mounted())
        co_return true;
    const bj::object copy = order;
    self->m_board->applyOptimisticOrderTransition(LiveOrderStatusMachine::acceptAction, view.status, view.orderId,
                                                  copy, answer);
    // Starts only once the server has taken the acceptance without an error. Both run detached, so
    // a slow printer or receipt delays neither the message nor the next prompt.
    if (actions) {
        runDetached(actions->maybeAutoprintAcceptedOrder(view.orderId, copy, answer), "live orders: autoprint");
        runDetached(actions->maybeSendWhatsAppReceiptForAcceptedOrder(view.orderId, copy, answer),
                    "live orders: WhatsApp receipt");
    }
    self->notify(QStringLiteral("Order #") + view.orderNumber + QStringLiteral(" accepted."), int(AppToastType::info),
                 false);
    co_return true;
}

// Tries the order itself, then its delivery address, then its customer object, moving on when a
// place gives blank text. An empty result means no phone was found.
QString LiveOrdersIncomingPrompt::customerPhoneFromSource(const bj::object &source)
{
    if (const QString phone = LiveOrderMaps::text(firstPresent(source, {"customerPhone", "phone"}));
        !phone.isEmpty()) {
        return phone;
    }
    if (const bj::value *address = present(source, "deliveryAddress"); address && address->is_object()) {
        const QString phone = LiveOrderMaps::text(firstPresent(address->get_object(), {"phone", "customerPhone"}));
        if (!phone.isEmpty())
            return phone;
    }
    if (const bj::value *customer = present(source, "customer"); customer && customer->is_object()) {
        const QString phone = LiveOrderMaps::text(firstPresent(customer->get_object(), {"phone", "phoneNumber"}));
        if (!phone.isEmpty())
            return phone;
    }
    return {};
}

// A time of 14:05 in the display zone reads "2:05 PM" after the date. Only the time part is
// upper-cased, so the month name keeps its own case.
QString LiveOrdersIncomingPrompt::dialogDateTime(const QDateTime &value)
{
    const QDateTime local = LocalTime::toDisplayZone(value);
    return LocalTime::formatPattern(local, u"dd MMM yy") + QStringLiteral("  ")
        + LocalTime::formatPattern(local, u"h:mm a").toUpper();
}

// Looks for a phone in the row and cached details first and asks the server only when they have
// none. A failed request is treated like an order without a phone and ends in the warning.
QCoro::Task<void> LiveOrdersIncomingPrompt::handleCallCustomer(QString orderId, bj::object order)
{
    QPointer<LiveOrdersIncomingPrompt> self(this);
    if (!mounted())
        co_return;
    QString phone = customerPhoneFromSource(m_board->orderCardSource(order));
    if (phone.isEmpty()) {
        std::optional<bj::object> details;
        try {
            auto load = m_board->fetchAndCacheOrderDetails(orderId);
            details = co_await std::move(load);
        } catch (...) {
            details.reset();
        }
        if (!self || !self->mounted())
            co_return;
        if (details)
            phone = customerPhoneFromSource(*details);
    }
    // Keeps ASCII digits and plus signs, so "(0555) 12-34" becomes "05551234" and the tel: address
    // has no spaces or brackets. Text without any of these leaves nothing and ends in the warning
    // below.
    QString digits;
    for (const QChar c : phone.trimmed()) {
        if ((c >= u'0' && c <= u'9') || c == u'+')
            digits.append(c);
    }
    if (digits.isEmpty()) {
        notify(QStringLiteral("Customer phone is not available."), int(AppToastType::warning), false);
        co_return;
    }
    // A dialer that reports failure and one that throws lead to the same message.
    bool opened = false;
    try {
        auto open = UrlLauncher::instance().open(QUrl(QStringLiteral("tel:") + digits));
        opened = co_await std::move(open);
    } catch (...) {
        opened = false;
    }
    if (self && !opened)
        self->notify(QStringLiteral("Unable to open phone dialer."), int(AppToastType::warning), false);
}

// Returns false when no dialog can be shown, so callers treat that like a refused payment and
// accept nothing. It does not test the controller after the wait; callers have to.
QCoro::Task<bool> LiveOrdersIncomingPrompt::showOnlinePaymentReviewDialog(OnlinePaymentReviewRequest request)
{
    if (!mounted() || !m_ui)
        co_return false;
    auto review = m_ui->reviewOnlinePayment(std::move(request));
    const bool approved = co_await std::move(review);
    co_return approved;
}

// The payment review for an order outside the prompt. It leaves the prompted ids alone, and an
// approved order goes through handleStatusAction() with the status the caller gave.
QCoro::Task<void> LiveOrdersIncomingPrompt::handleOnlinePaymentReviewAccept(QString status, QString orderId,
                                                                            bj::object row)
{
    QPointer<LiveOrdersIncomingPrompt> self(this);
    if (!mounted())
        co_return;
    try {
        bj::object source = m_board->orderCardSource(row);
        // The details are requested only when the map at hand has no payment screenshot to show.
        if (LiveOrderMaps::paymentScreenshotUrl(source).isEmpty()) {
            auto load = m_board->fetchAndCacheOrderDetails(orderId);
            const std::optional<bj::object> details = co_await std::move(load);
            if (!self || !self->mounted())
                co_return;
            // Read again through the board, which has cached the new details by now, so the row is
            // laid over them.
            if (details)
                source = self->m_board->orderCardSource(row);
        }
        // The bill's total is used when it has one; otherwise the order's own total counts, from
        // the fuller map first and then the row. An empty bill beside a total of 900 gives 900.
        qint64 total = 0;
        const bj::value *bill = present(source, "bill");
        if (bill && bill->is_object() && present(bill->get_object(), "total"))
            total = LiveOrderMaps::toInt(present(bill->get_object(), "total"), 0);
        else
            total = LiveOrderMaps::toInt(eitherOf(source, row, "total"), 0);
        const QString method = LiveOrderMaps::text(eitherOf(source, row, "paymentMethod"));
        const bj::object callSource = source;
        OnlinePaymentReviewRequest request{orderNumberOf(source, row), LiveOrderMaps::paymentMethodLabel(method),
                                           LiveOrderMaps::paymentScreenshotUrl(source), total,
                                           [self, orderId, callSource] {
                                               if (self)
                                                   runDetached(self->handleCallCustomer(orderId, callSource),
                                                               "live orders: call customer");
                                           }};
        auto review = showOnlinePaymentReviewDialog(std::move(request));
        const bool approved = co_await std::move(review);
        // A refused or dismissed review ends quietly, with nothing sent and no message.
        if (!self || !approved || !self->m_actions)
            co_return;
        auto accept = self->m_actions->handleStatusAction(LiveOrderStatusMachine::acceptAction, status, orderId,
                                                          source);
        co_await std::move(accept);
    } catch (...) {
        const QString text = LiveOrderStatusMachine::errorText(std::current_exception());
        if (self)
            self->notify(text, int(AppToastType::error), true);
    }
}
