#pragma once

#include "app_export.h"

#include <QString>

// Whether an order whose prompt action failed is put in front of the user again. A failed
// accept is not: the order stays on the board, and a second prompt could accept it twice.
// A failed rejection, or a failure before the payment was approved, is.
APP_EXPORT bool shouldRetryIncomingOrderPromptAfterFailure(const QString &action, bool paymentApproved);
