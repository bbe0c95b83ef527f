#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QString>
#include <QWidget>

#include <optional>

// The customer history strip of an order card. It is given the order and, when the order map
// carried one, the "customerInsights" value as received; loading and showing the customer's
// history belongs to the customer marketing feature, so for now the strip holds its inputs
// and shows nothing.
class APP_EXPORT CustomerInsightsStrip : public QWidget
{
    Q_OBJECT
public:
    struct Fields {
        QString orderId;
        std::optional<bj::value> seed;
        std::optional<QString> marketplaceOrderId;
        bool compact = false;
    };

    explicit CustomerInsightsStrip(Fields fields, QWidget *parent = nullptr);

    const Fields &fields() const { return m_fields; }

private:
    Fields m_fields;
};
