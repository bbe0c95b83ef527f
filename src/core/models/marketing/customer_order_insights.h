#pragma once

#include "app_export.h"
#include "utils/helper/local_time.h"
#include "utils/json/json.h"
#include "utils/ordered_map.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// A customer's phone-based history with this business, as attached to an order, and the fuller
// analysis of the customer dialog. Read from loose JSON: a missing or mistyped scalar takes its
// default, and only a flag list that is present but not a list fails the reading, with
// MarketingFormatError. The top-level records are shared as pointers to const: whether two
// histories are "the same" is decided by identity, never by comparing fields.

// The customer's orders with this business.
struct APP_EXPORT CustomerOrderCounts {
    qint64 placedOrderCount = 0;
    qint64 deliveredOrderCount = 0;
    qint64 cancelledOrderCount = 0;
    qint64 activeOrderCount = 0;

    static CustomerOrderCounts fromMap(const bj::object &map);
};

// A flag this business's team put on the customer.
struct APP_EXPORT CustomerPrivateFlag {
    QString id;
    QString tag;
    QString type = QStringLiteral("OTHER");
    std::optional<QString> note;

    static CustomerPrivateFlag fromMap(const bj::object &map);
};

// A flag raised by the platform's own assessment.
struct APP_EXPORT CustomerSystemFlag {
    QString label;

    static CustomerSystemFlag fromMap(const bj::object &map);
};

// One kind of anonymous community report, with how often it was made.
struct APP_EXPORT CustomerFlagSummary {
    QString label;
    qint64 reportCount = 0;

    static CustomerFlagSummary fromMap(const bj::object &map);
};

// How often the customer cancelled orders themselves.
struct APP_EXPORT CustomerCancellationRisk {
    qint64 totalOrdersPlaced = 0;
    qint64 userRequestedCancellationCount = 0;
    // An int64 for integer text ("12"), a double otherwise ("12.5", "12.0"), so that
    // jsonTextForm shows it as it came.
    std::optional<bj::value> cancellationRatePercent;

    static CustomerCancellationRisk fromMap(const bj::object &map);
};

struct APP_EXPORT CustomerOrderInsights {
    bool phoneMatched = false;
    std::optional<QString> phoneNumber;
    std::optional<CustomerOrderCounts> tenantOrders;
    // This order's place among the customer's orders with this business, from 1.
    std::optional<qint64> orderOrdinal;
    QList<CustomerPrivateFlag> flags;
    QList<CustomerSystemFlag> systemFlags;
    // When the server computed the history; a text without a zone is this machine's local time.
    std::optional<LocalTime::Microseconds> evaluatedAt;

    // Null unless the value is a JSON object; MarketingFormatError as fromMap.
    static std::shared_ptr<const CustomerOrderInsights> parse(const bj::value *value);
    static std::shared_ptr<const CustomerOrderInsights> fromMap(const bj::object &map);

    // "3rd order with us"; none without an ordinal of at least 1.
    std::optional<QString> ordinalLabel() const;
};

struct APP_EXPORT CustomerOrderAnalysis {
    bool phoneMatched = false;
    // Lifetime checkouts across the platform.
    std::optional<qint64> totalOrdersPlaced;
    QList<CustomerFlagSummary> flags;
    QList<CustomerSystemFlag> systemFlags;
    std::optional<CustomerCancellationRisk> cancellationRisk;

    static std::shared_ptr<const CustomerOrderAnalysis> fromMap(const bj::object &map);
};

// Flag type code → label, in the order the flag editor offers the types.
APP_EXPORT const OrderedMap<QString, QString> &customerFlagTypeLabels();
