#include "models/marketing/customer_order_insights.h"

std::optional<CustomerOrderInsights> CustomerOrderInsights::parse(const bj::value *value)
{
    if (!value || !value->is_object())
        return std::nullopt;
    return CustomerOrderInsights{value->get_object()};
}
