#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>

// One option group a customer chose on an order line: its title and its values joined by ", ".
struct APP_EXPORT OrderItemSelection {
    QString title;
    QString values;

    bool operator==(const OrderItemSelection &other) const = default;
};

// The options chosen on one order line, grouped by title in the order each group was first met.
// Branch, walk-in and marketplace orders spell their option data differently; every shape the
// back ends send is walked here, so the receipts and screens read one form.
APP_EXPORT QList<OrderItemSelection> orderItemSelections(const bj::object &line);

// One "Title: values" line per group, joined by "\n"; "" when nothing was chosen.
APP_EXPORT QString formatOrderItemSelections(const bj::object &line);

// The customer's phone and address of an order, "" where none is found.
class APP_EXPORT OrderContactDetails
{
public:
    OrderContactDetails(QString phone, QString address)
        : m_phone(std::move(phone)), m_address(std::move(address)) { }

    static OrderContactDetails fromOrder(const bj::object &order);

    const QString &phone() const { return m_phone; }
    const QString &address() const { return m_address; }

    // {"customerPhone", "customerAddressLine"} of a walk-in order of this type: no phone for
    // "DINE_IN", an address only for "DELIVERY" (exact, case-sensitive), blank as null.
    bj::object toWalkInPayload(const QString &orderType) const;

private:
    QString m_phone;
    QString m_address;
};
