#pragma once

#include "app_export.h"
#include "widgets/placeholder_screen.h"

#include <optional>

// The details page of one order. Not part of this build yet: the page frame with a notice.
class APP_EXPORT OrderDetailsScreen : public PlaceholderScreen
{
    Q_OBJECT
public:
    explicit OrderDetailsScreen(QString orderId, std::optional<QString> marketplaceOrderId = std::nullopt,
                                QWidget *parent = nullptr);

    QString orderId() const { return m_orderId; }
    std::optional<QString> marketplaceOrderId() const { return m_marketplaceOrderId; }

private:
    QString m_orderId;
    std::optional<QString> m_marketplaceOrderId;
};
