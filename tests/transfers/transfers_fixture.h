#pragma once

#include "support/service_session_fixture.h"

namespace transfers_test {
using namespace service_test;
using TransferSession = service_test::ServiceSession;
} // namespace transfers_test
