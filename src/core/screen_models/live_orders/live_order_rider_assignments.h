#pragma once

// What the live orders board knows about the riders of its delivery orders. One cache belongs
// to one board and forgets everything when the signed-in profile or the selected branch
// changes. The board hands in orders as LiveOrderRiderOrder (see there for what it must pass).

#include "app_export.h"
#include "models/admin_profile.h"
#include "utils/async/outcome.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// The rider an order is assigned to; both texts empty when nobody is.
struct APP_EXPORT LiveOrderRiderAssignment {
    QString riderId;
    QString riderName;

    bool hasRider() const { return !riderId.isEmpty(); }
    bool operator==(const LiveOrderRiderAssignment &) const = default;

    // An assignment map ({"riderId", "riderName", "status" or "assignmentStatus", "isActive"}):
    // a rider only when "isActive" is exactly true, the id is not blank or "null", and the
    // status is not one that ends an assignment.
    static LiveOrderRiderAssignment fromMap(const bj::object &map);
    // Assignment history entries: the latest entry of each assignment decides. Throws
    // ResponseFormatError "Invalid rider assignment history." for an entry without an id or a
    // readable time, and AdminApiException "Unable to confirm rider assignment." when the
    // history names more than one current rider or a current state it cannot vouch for.
    static LiveOrderRiderAssignment fromHistory(const QList<bj::object> &entries);
    // Statuses after which an assignment no longer has a rider.
    static bool isNoRiderStatus(const QString &upperStatus);
};

struct APP_EXPORT LiveOrderRiderState {
    std::optional<LiveOrderRiderAssignment> assignment; // nothing known yet
    bool checking = true;
    bool failed = false;

    bool isAssigned() const { return assignment && assignment->hasRider(); }
    // Known to have no rider: the order may go out without one.
    bool canProgress() const { return assignment && !assignment->hasRider() && !checking && !failed; }
    bool operator==(const LiveOrderRiderState &) const = default;

    // An order the cache has not seen: nothing known, checking.
    static LiveOrderRiderState unseen() { return {}; }
};

// An order as the cache needs it. The board builds it from the row it shows (or the row laid
// over the order's details):
//   idText             - the text form of the row's "id", untrimmed ("null" when the row has
//                        none), as the branch history endpoint and the cache key use it;
//   marketplaceOrderId - the row's marketplace order id as the marketplace-id reader of order
//                        maps gives it (trimmed, nothing when blank); set: a marketplace order.
struct APP_EXPORT LiveOrderRiderOrder {
    QString idText;
    std::optional<QString> marketplaceOrderId;

    // "marketplace:<id>" for marketplace orders, else "order:<idText>".
    QString key() const;
    bool isMarketplace() const { return marketplaceOrderId.has_value(); }

    // idText read from the row; the marketplace id as the board's reader found it.
    static LiveOrderRiderOrder fromRow(const bj::object &row, std::optional<QString> marketplaceOrderId);
};

// Per order key: the last known assignment and whether a check runs or failed. Answers are
// reused for 45 s unless a check is forced; concurrent checks of one order share one load; a
// load overtaken by remember(), a change of profile or branch, or dispose() changes nothing.
// `changed` is emitted after every change of state.
class APP_EXPORT LiveOrderRiderAssignments : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds reuseWindow{45};

    explicit LiveOrderRiderAssignments(QObject *parent = nullptr);
    ~LiveOrderRiderAssignments() override;

    // The order's current assignment; nothing when the load was overtaken. Load failures reach
    // the caller (the state then shows failed).
    QCoro::Task<std::optional<LiveOrderRiderAssignment>> check(LiveOrderRiderOrder order, bool force = false);
    // Checks every order at once; individual failures are swallowed.
    QCoro::Task<void> refresh(QList<LiveOrderRiderOrder> orders, bool force = false);
    LiveOrderRiderState stateFor(const LiveOrderRiderOrder &order);
    // Stores a known assignment as checked now; a load still running for the order is dropped.
    void remember(const LiveOrderRiderOrder &order, const LiveOrderRiderAssignment &assignment);
    // Nothing changes after this, and `changed` is no longer emitted.
    void dispose();
    bool isDisposed() const { return m_disposed; }

Q_SIGNALS:
    void changed();

private:
    using Flight = async_detail::Outcome<std::optional<LiveOrderRiderAssignment>>;
    using Token = std::shared_ptr<int>;

    void ensureScope();
    bool isCurrent(const QString &key, const Token &token, int generation);
    void notify();
    void rememberName(const LiveOrderRiderAssignment &assignment);
    QCoro::Task<void> load(LiveOrderRiderOrder order, QString key, Token token, int generation,
                           std::shared_ptr<Flight> flight);
    static QCoro::Task<LiveOrderRiderAssignment> read(LiveOrderRiderOrder order);
    QCoro::Task<LiveOrderRiderAssignment> withRiderName(LiveOrderRiderAssignment assignment);

    QHash<QString, LiveOrderRiderState> m_states;
    QHash<QString, std::chrono::system_clock::time_point> m_checkedAt;
    QHash<QString, Token> m_loadTokens;
    QHash<QString, std::shared_ptr<Flight>> m_inFlight;
    QHash<QString, QString> m_riderNames;
    std::shared_ptr<const AdminProfile> m_scopeProfile;
    std::optional<QString> m_scopeBranchId;
    bool m_scopeKnown = false;
    int m_generation = 0;
    bool m_disposed = false;
};
