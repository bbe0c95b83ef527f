/*
 * Adds the incoming order prompt and the marketplace acceptance to the rider neighbours, and
 * passes the board's start, branch change and closing on to the prompt.
 */
#include "screens/live_orders/live_order_screen_neighbours.h"

#include "utils/async/detached.h"

// m_hooks needs m_acceptance, so the member order matters. The qualified actionHooks() call
// returns the rider part; the plain virtual call would return &m_hooks itself.
LiveOrderScreenNeighbours::LiveOrderScreenNeighbours(LiveOrdersBoardModel *board, LiveOrderActions *actions,
                                                     QWidget *context, QObject *parent)
    : LiveOrderRiderNeighbours(board, actions, context, parent), m_promptUi(context), m_acceptance(new LiveOrdersMarketplaceAcceptance(board, actions, context, this))
      // Accepts go to the marketplace acceptance first; rider checks stay with the riders.
      ,
      m_hooks(m_acceptance, LiveOrderRiderNeighbours::actionHooks()), m_prompt(new LiveOrdersIncomingPrompt(board, actions, &m_promptUi, this))
{
    m_acceptance->attachTo(m_prompt);
    // A card's buttons wait while an acceptance runs.
    connect(m_acceptance, &LiveOrdersMarketplaceAcceptance::runningChanged, this, &LiveOrderBoardNeighbours::changed);
}

// The prompt is a child object and outlives the members, m_promptUi among them, so it is disposed
// here first. After boardClosing() this is a second dispose().
LiveOrderScreenNeighbours::~LiveOrderScreenNeighbours()
{
    m_prompt->dispose();
}

void LiveOrderScreenNeighbours::boardStarted()
{
    m_prompt->start();
}

void LiveOrderScreenNeighbours::boardBranchChanged()
{
    m_prompt->branchChanged();
}

void LiveOrderScreenNeighbours::boardClosing()
{
    m_prompt->dispose();
}

bool LiveOrderScreenNeighbours::isMarketplaceAcceptanceRunning() const
{
    return m_acceptance->isMarketplaceAcceptanceRunning();
}

// True is returned as soon as the review is started; it says nothing about its outcome.
bool LiveOrderScreenNeighbours::reviewOnlinePayment(const QString &orderId, const bj::object &source,
                                                    const QString &status)
{
    runDetached(m_prompt->handleOnlinePaymentReviewAccept(status, orderId, source), "live orders: payment review");
    return true;
}
