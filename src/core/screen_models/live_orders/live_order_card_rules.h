#pragma once

// What an order card shows and which buttons it offers, decided without any widget: the
// card widget only draws a LiveOrderCardData, and the grid only places cards by these rules.

#include "app_export.h"
#include "screen_models/live_orders/live_order_actions.h"
#include "screen_models/live_orders/live_order_glyph.h"
#include "screen_models/live_orders/live_order_maps.h"
#include "services/order_service.h"
#include "utils/json/json.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// What the board knows about an order's rider while the order waits for or travels with one.
// No assignment means nothing is known yet.
struct APP_EXPORT LiveOrderCardRiderState {
    std::optional<LiveOrderRiderAssignment> assignment;
    bool checking = true;
    bool failed = false;

    bool isAssigned() const { return assignment && assignment->hasRider(); }
    // Known to be free of riders, so staff may move it on themselves.
    bool canProgress() const { return assignment && !assignment->hasRider() && !checking && !failed; }
    bool operator==(const LiveOrderCardRiderState &other) const;
};

// The board state one card reads besides its order.
struct APP_EXPORT LiveOrderCardContext {
    AdminOrderBucket selectedBucket = AdminOrderBucket::newOrders;
    bool compact = true;
    // A status action of this order runs.
    bool actionRunning = false;
    bool marketplaceAcceptanceRunning = false;
    // Present only when the board follows this order's rider.
    std::optional<LiveOrderCardRiderState> riderState;
    // The signed-in role assigns riders and this is a delivery order.
    bool needsRiderCheck = false;
    // At least one active rider (true), none (false), unknown (nothing) for the current
    // profile and branch.
    std::optional<bool> activeRiders;
    bool riderCheckRunning = false;
    // The last rider check was made for another profile or branch.
    bool riderCheckForOtherScope = false;
    bool assigningThisOrder = false;
    bool anyRiderAssignment = false;
    bool anyRiderContact = false;
    bool contactingThisOrder = false;

    bool operator==(const LiveOrderCardContext &) const = default;
};

enum class LiveOrderPrimaryKind { statusAction,
                                  reviewPayment,
                                  refreshRiders,
                                  assignRider };

struct APP_EXPORT LiveOrderPrimaryButton {
    bool shown = false;
    QString label;
    LiveOrderGlyph icon = LiveOrderGlyph::arrow;
    bool enabled = false;
    LiveOrderPrimaryKind kind = LiveOrderPrimaryKind::statusAction;
};

// How a stage looks on its tab and on its cards.
struct APP_EXPORT LiveOrderStageLook {
    QString label;
    LiveOrderGlyph icon;
    QColor color;
};

// Everything one card draws.
struct APP_EXPORT LiveOrderCardData {
    QString orderId;
    QString orderNumber;
    // As received, for the badge; `status` trimmed and upper-cased for every comparison.
    QString statusText;
    QString status;
    AdminOrderBucket stage = AdminOrderBucket::newOrders;
    qint64 total = 0;
    QDateTime placedAt;
    QString paymentLabel;
    bool reviewRequired = false;
    QString address;
    std::optional<QString> marketplaceOrderId;
    QList<IncomingOrderItemSummary> items;
    std::optional<QString> nextAction;
    bool mayCancel = false;
    LiveOrderPrimaryButton primary;
    // The rider notice shows when the order's rider state holds its button back.
    bool showRiderNotice = false;
    std::optional<LiveOrderCardRiderState> riderState;
    // The card source, handed to every operation a button starts.
    bj::object source;
};

class APP_EXPORT LiveOrderCardRules
{
public:
    static constexpr int previewItemCount = 2;
    static constexpr int compactSelectionLimit = 4;
    static constexpr int roomySelectionLimit = 6;

    // Grid columns for the width the cards get: 4 from 1500, 3 from 1120, 2 from 720, else 1.
    static int columnsForWidth(double width);
    static double cardWidth(double width, int columns, double gap);

    static LiveOrderStageLook stageLook(AdminOrderBucket bucket);
    // The stage a status belongs to; unknown statuses take the open stage.
    static AdminOrderBucket bucketFromStatus(const QString &status, AdminOrderBucket selected);

    static QList<IncomingOrderItemSummary> itemsFromRow(const bj::object &order);
    static QString address(const bj::object &order);
    // "+1 more item", "+3 more items".
    static QString moreItemsText(int others);

    // The button that moves the order on (shown only with a next action that its rider state
    // allows).
    static LiveOrderPrimaryButton primaryButton(const QString &status, const std::optional<QString> &nextAction,
                                                bool reviewRequired, const LiveOrderCardContext &context);

    static LiveOrderCardData cardData(const bj::object &row, const bj::object &source,
                                      const LiveOrderCardContext &context);

    // The rider notice's first line.
    static QString riderProgressLabel(const QString &status);
    static QString riderNoticeText(const LiveOrderCardRiderState &state, const QString &status);
};
