#include "widgets/customer_insights_strip.h"

CustomerInsightsStrip::CustomerInsightsStrip(Fields fields, QWidget *parent)
    : QWidget(parent), m_fields(std::move(fields))
{
    setObjectName(QStringLiteral("customer-insights-strip"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(0);
}
