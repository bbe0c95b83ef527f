/*
 * Gives the fixed answers of a board that has no neighbours: the notifications and requests return
 * without doing anything, and the questions get false, an empty value or null. It keeps no state
 * and does not emit changed(), so used as it stands it never asks the screen to redraw. A subclass
 * may therefore override just the part it supplies and leave the rest.
 */
#include "screens/live_orders/live_order_board_neighbours.h"

LiveOrderBoardNeighbours::LiveOrderBoardNeighbours(QObject *parent)
    : QObject(parent)
{
}

LiveOrderBoardNeighbours::~LiveOrderBoardNeighbours() = default;

void LiveOrderBoardNeighbours::boardStarted() { }

void LiveOrderBoardNeighbours::boardBranchChanged() { }

void LiveOrderBoardNeighbours::boardClosing() { }

bool LiveOrderBoardNeighbours::tracksRiderAssignment(const bj::object &) const
{
    return false;
}

bool LiveOrderBoardNeighbours::needsRiderCheck(const bj::object &) const
{
    return false;
}

LiveOrderCardRiderState LiveOrderBoardNeighbours::riderStateFor(const bj::object &) const
{
    return {};
}

// Unknown is a third answer beside true and false: false would claim that a check had found no
// active rider, and no check runs here.
std::optional<bool> LiveOrderBoardNeighbours::activeRiders() const
{
    return std::nullopt;
}

bool LiveOrderBoardNeighbours::isCheckingActiveRiders() const
{
    return false;
}

bool LiveOrderBoardNeighbours::lastRiderCheckForOtherScope() const
{
    return false;
}

QString LiveOrderBoardNeighbours::assigningOrderId() const
{
    return {};
}

QString LiveOrderBoardNeighbours::contactingOrderId() const
{
    return {};
}

void LiveOrderBoardNeighbours::refreshActiveRiders() { }

void LiveOrderBoardNeighbours::refreshRiderAssignments(const QList<bj::object> &, bool) { }

void LiveOrderBoardNeighbours::assignReadyOrder(const QString &, const bj::object &) { }

void LiveOrderBoardNeighbours::contactAssignedRider(const bj::object &, const QString &, bool) { }

LiveOrderActionHooks *LiveOrderBoardNeighbours::actionHooks()
{
    return nullptr;
}

bool LiveOrderBoardNeighbours::isMarketplaceAcceptanceRunning() const
{
    return false;
}

// False leaves the press with the board, so nothing may have been started by then.
bool LiveOrderBoardNeighbours::reviewOnlinePayment(const QString &, const bj::object &, const QString &)
{
    return false;
}

QWidget *LiveOrderBoardNeighbours::customerStrip(const QString &, const bj::object &, const std::optional<QString> &,
                                                 bool)
{
    return nullptr;
}
