#pragma once

#include "app_export.h"
#include "models/admin_profile.h"
#include "screen_models/live_orders/live_order_maps.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppTimer;
class LiveOrderActions;
class LiveOrdersBoardModel;

// What the "New Order" prompt shows of one order, read once when the prompt opens.
struct APP_EXPORT IncomingOrderPromptView {
    static inline const QString hiddenPhone = QStringLiteral("+92*********");

    QString orderId;
    // "--" when the order has none.
    QString orderNumber;
    // Upper-cased; may be empty.
    QString status;
    QString dateLine;
    QString branchName;
    // Empty rows are not shown.
    QString address;
    // The customer's phone, or hiddenPhone.
    QString phone;
    QString paymentLabel;
    bool onlinePayment = false;
    QString screenshotUrl;
    // Whole rupees.
    qint64 total = 0;
    // Never empty: at least "Order items unavailable".
    QList<IncomingOrderItemSummary> items;

    // `order` is the map the search found (with its "_dialog…" keys), `merged` the same order
    // with its loaded details written over it.
    static IncomingOrderPromptView read(const bj::object &order, const bj::object &merged);
    // The lines of the merged map, else up to four of the order's item names, else the
    // single "Order items unavailable".
    static QList<IncomingOrderItemSummary> itemSummaries(const bj::object &order, const bj::object &merged);
    // "bill"."total" when "bill" is a map, else "total"; 0 when unreadable.
    static qint64 readTotal(const bj::object &merged);
};

// What the payment review shows and offers.
struct APP_EXPORT OnlinePaymentReviewRequest {
    QString orderNumber;
    QString paymentLabel;
    // Blank: no proof was uploaded.
    QString proofUrl;
    qint64 total = 0;
    // The green phone button; the dialog stays open.
    std::function<void()> callCustomer;
};

// The prompt's dialogs. IncomingPromptWidgetUi opens them on the window's navigator; tests
// answer them directly.
class APP_EXPORT IncomingPromptUi
{
public:
    virtual ~IncomingPromptUi();

    // "ACCEPT", "REVIEW_PAYMENT" or "REJECT"; empty when the prompt was closed.
    virtual QCoro::Task<QString> showIncomingOrder(IncomingOrderPromptView view) = 0;
    // True only when the user accepted the payment.
    virtual QCoro::Task<bool> reviewOnlinePayment(OnlinePaymentReviewRequest request) = 0;
};

// The marketplace acceptance as the prompt sees it: a running acceptance holds the search
// back, and a marketplace branch order is handed to it before it is accepted.
class APP_EXPORT IncomingPromptMarketplaceGate
{
public:
    virtual ~IncomingPromptMarketplaceGate();

    virtual bool isMarketplaceAcceptanceRunning() const = 0;
    // True when the order was handled there and the ordinary accept must not run.
    virtual QCoro::Task<bool> tryAcceptMarketplaceOrder(bj::object order) = 0;
};

// While the board is open, looks every 30 s for orders waiting for acceptance ("PLACED") in
// every branch whose alerts are on, and puts the newest one not yet shown in front of the user
// as a modal "New Order" prompt: accept it, review its online payment first, or reject it with
// a reason. Riders never see it. One search at a time, and one prompt at a time in the whole
// program (also with a second board open over the first); the next waiting order follows as
// soon as a prompt ends.
//
// The board calls start() once it runs, branchChanged() when it follows another branch, and
// dispose() when it closes. Messages go out through the board's `message`.
class APP_EXPORT LiveOrdersIncomingPrompt : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds checkInterval{30};
    static constexpr int searchPageSize = 200;
    // Item names listed when an order has no detailed lines.
    static constexpr int fallbackItemNames = 4;

    // None is owned. `actions` sends the status changes and asks for the cancel reason.
    LiveOrdersIncomingPrompt(LiveOrdersBoardModel *board, LiveOrderActions *actions, IncomingPromptUi *ui,
                             QObject *parent = nullptr);
    ~LiveOrdersIncomingPrompt() override;

    // Not owned; null: no order is a marketplace acceptance.
    void setMarketplaceGate(IncomingPromptMarketplaceGate *gate) { m_gate = gate; }

    // Searches now, then every 30 s.
    void start();
    // Stops the timer; running steps end quietly.
    void dispose();
    // The board follows another branch (or took the first one): search again.
    void branchChanged();

    // ---- state ----
    const QSet<QString> &promptedIncomingOrderIds() const { return m_promptedIncomingOrderIds; }
    // Orders handed elsewhere (a marketplace acceptance) are not prompted afterwards.
    void markPrompted(const QStringList &orderIds);
    bool isPromptOpen() const { return m_incomingPromptOpen; }
    bool isCheckRunning() const { return m_incomingPromptCheckRunning; }

    // ---- flows ----
    // Safe at any time: returns at once when a search, a prompt (of any board) or a marketplace
    // acceptance runs.
    QCoro::Task<void> checkAndShowIncomingOrderDialog();
    QCoro::Task<void> showIncomingOrderDialog(bj::object order);
    // The alert-enabled branches to search: every branch for owners and managers, else the
    // profile's branches and the selected one.
    static QCoro::Task<QStringList> targetBranchIdsForApprovalDialog();
    // Picks the newest waiting order among the listings (branch id → rows), skipping
    // prompted ids and orders in another status; each candidate carries "_dialogBranchId"
    // and "_dialogBranchName".
    static std::optional<bj::object> newestCandidate(const QList<std::pair<QString, QList<bj::object>>> &listings,
                                                     const QHash<QString, QString> &branchNames,
                                                     const QSet<QString> &prompted);

    QCoro::Task<void> handleCallCustomer(QString orderId, bj::object order);
    static QString customerPhoneFromSource(const bj::object &source);
    // "16 Dec 26  2:05 PM" in local time.
    static QString dialogDateTime(const QDateTime &value);

    // ---- payment review ----
    QCoro::Task<bool> showOnlinePaymentReviewDialog(OnlinePaymentReviewRequest request);
    // A card's "Review Payment": review, then the board's ordinary accept.
    QCoro::Task<void> handleOnlinePaymentReviewAccept(QString status, QString orderId, bj::object row);

Q_SIGNALS:
    void stateChanged();

private:
    struct Scope {
        std::shared_ptr<const AdminProfile> profile;
        std::optional<QString> tenantId;
        bool operator==(const Scope &) const = default;
    };
    static Scope currentScope();

    bool mounted() const;
    bool marketplaceRunning() const;
    void triggerCheck();
    // Runs the chosen action; true when it completed its steps or failed (not when it was
    // abandoned or handled by the marketplace acceptance).
    QCoro::Task<bool> carryOut(QString result, bj::object order, bj::object merged, IncomingOrderPromptView view);
    QCoro::Task<bool> acceptFromPrompt(bj::object order, bj::object merged, IncomingOrderPromptView view);
    void notify(const QString &text, int type, bool sensitive);

    QPointer<LiveOrdersBoardModel> m_board;
    QPointer<LiveOrderActions> m_actions;
    IncomingPromptUi *m_ui = nullptr;
    IncomingPromptMarketplaceGate *m_gate = nullptr;
    AppTimer *m_timer = nullptr;
    bool m_disposed = false;

    QSet<QString> m_promptedIncomingOrderIds;
    bool m_incomingPromptOpen = false;
    bool m_incomingPromptCheckRunning = false;
};
