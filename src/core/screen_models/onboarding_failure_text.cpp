/*
 * Passes the caught failure to requestFailureText() and returns its text unchanged.
 */
#include "screen_models/onboarding_failure_text.h"

#include "screen_models/failure_text.h"

QString onboardingFailureText(std::exception_ptr error)
{
    return requestFailureText(error);
}
