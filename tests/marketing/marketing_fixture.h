#pragma once

#include "support/service_session_fixture.h"

namespace marketing_test {
using namespace service_test;
using MarketingSession = service_test::ServiceSession;
} // namespace marketing_test
