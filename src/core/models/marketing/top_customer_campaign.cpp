/*
 * Wraps a campaign reply as raw JSON and reads single values from it on demand. fromMap finds the
 * object that holds the payload, then campaignMap and campaignRows copy out the campaign and its
 * recipients, so the result does not depend on the reply staying alive. The free functions also
 * work on their own, and campaignBenefit builds its wording on campaignInt.
 */
#include "models/marketing/top_customer_campaign.h"

#include "models/promotional_offer.h"

#include <cmath>
#include <limits>

TopCustomerCampaign::TopCustomerCampaign(bj::object campaign, QList<bj::object> recipients)
    : m_campaign(std::move(campaign)), m_recipients(std::move(recipients))
{
}

TopCustomerCampaign TopCustomerCampaign::fromMap(const bj::object &reply)
{
    // Points into the reply without copying. A "data" value that is not an object is ignored, and
    // the outer object is read instead.
    const bj::object *source = &reply;
    if (const bj::value *data = reply.if_contains("data"); data && data->is_object())
        source = &data->get_object();
    return TopCustomerCampaign(campaignMap(source->if_contains("campaign")), campaignRows(source->if_contains("recipients")));
}

QString TopCustomerCampaign::id() const
{
    return jsonread::text(m_campaign.if_contains("id"));
}

QString TopCustomerCampaign::name() const
{
    const bj::value *name = m_campaign.if_contains("name");
    // An explicit null gets the default name just like a missing key.
    if (!name || name->is_null())
        return QStringLiteral("Customer rewards");
    return jsonread::text(name);
}

bool TopCustomerCampaign::isActive() const
{
    const bj::value *active = m_campaign.if_contains("isActive");
    return active && active->is_bool() && active->get_bool();
}

qint64 campaignInt(const bj::value *value)
{
    // Rules out values that are not figures before the text form is parsed; true would otherwise
    // depend on how its text reads.
    if (!value || value->is_bool() || value->is_null() || value->is_object() || value->is_array())
        return 0;
    bool ok = false;
    // Going through double accepts text such as " 12.9 " or "1e3" (1000), but integers beyond 2^53
    // may lose their last digits.
    const double number = jsonTextForm(*value).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return 0;
    const double truncated = std::trunc(number);
    // Outside 64 bits the conversion is undefined; such a figure counts as unreadable.
    if (truncated >= 9.2e18 || truncated <= -9.2e18)
        return 0;
    return qint64(truncated);
}

bj::object campaignMap(const bj::value *value)
{
    if (value && value->is_object())
        return value->get_object();
    return {};
}

QList<bj::object> campaignRows(const bj::value *value)
{
    QList<bj::object> rows;
    if (!value || !value->is_array())
        return rows;
    for (const bj::value &entry : value->get_array()) {
        // Other entries are dropped and the rest keep their order, so a row's index may differ
        // from its place in the JSON list.
        if (entry.is_object())
            rows.append(entry.get_object());
    }
    return rows;
}

QString campaignBenefit(const bj::object &campaignOrRequest)
{
    const QString type = jsonread::text(campaignOrRequest.if_contains("benefitType"));
    const qint64 value = campaignInt(campaignOrRequest.if_contains("benefitValue"));
    if (type == u"FREE_DELIVERY")
        return QStringLiteral("Free delivery");
    if (type == u"FIXED_MINOR")
        return QStringLiteral("PKR ") + promotionalMoneyText(value) + QStringLiteral(" off");
    // Any type other than the two codes above is worded as a percentage.
    return QString::number(value) + QStringLiteral("% off");
}
