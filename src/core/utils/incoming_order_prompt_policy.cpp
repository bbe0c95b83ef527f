/*
 * Decides by the trimmed, upper-cased action name whether a failed order prompt comes back;
 * unknown actions do.
 */
#include "utils/incoming_order_prompt_policy.h"

bool shouldRetryIncomingOrderPromptAfterFailure(const QString &action, bool paymentApproved)
{
    const QString verb = action.trimmed().toUpper();
    if (verb == u"ACCEPT")
        return false;
    if (verb == u"REVIEW_PAYMENT")
        return !paymentApproved;
    return true;
}
