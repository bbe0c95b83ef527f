#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>

// A reward campaign as the server returns it: the campaign object and its recipient rows, both
// kept as loose JSON. The readers below never fail: a missing or mistyped value takes its
// default, so a half-broken reply still shows what it has.
class APP_EXPORT TopCustomerCampaign
{
public:
    TopCustomerCampaign() = default;
    TopCustomerCampaign(bj::object campaign, QList<bj::object> recipients);

    // A detail, generation or activation reply, or the same wrapped in an object "data".
    static TopCustomerCampaign fromMap(const bj::object &reply);

    const bj::object &campaign() const { return m_campaign; }
    const QList<bj::object> &recipients() const { return m_recipients; }

    // "" when absent.
    QString id() const;
    // "Customer rewards" when absent.
    QString name() const;
    // Only the JSON boolean true counts.
    bool isActive() const;

private:
    bj::object m_campaign;
    QList<bj::object> m_recipients;
};

// The value's text form read as a decimal number, truncated toward zero; 0 when absent or
// unreadable (12.9 → 12, "7" → 7, true → 0).
APP_EXPORT qint64 campaignInt(const bj::value *value);
// A copy of an object; anything else gives an empty object.
APP_EXPORT bj::object campaignMap(const bj::value *value);
// The object entries of a list; anything else gives none.
APP_EXPORT QList<bj::object> campaignRows(const bj::value *value);
// "Free delivery", "PKR 150 off" or "15% off" from "benefitType" and "benefitValue".
APP_EXPORT QString campaignBenefit(const bj::object &campaignOrRequest);
