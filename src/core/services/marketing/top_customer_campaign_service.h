#pragma once

#include "app_export.h"
#include "models/marketing/top_customer_campaign.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// The saved copy of a generation request that has not been settled yet, one per API base,
// tenant and user, so that a request whose reply was lost is sent again as it was (same request
// id) and never creates a second set of codes. The key is fixed when the draft is made.
class APP_EXPORT CampaignGenerationDraft
{
public:
    static const QString saveFailedMessage;

    explicit CampaignGenerationDraft(QString key);

    const QString &key() const { return m_key; }

    // The saved request, or nothing. Saved text that is JSON but no object gives an empty
    // object; text that is no JSON at all fails.
    QCoro::Task<std::optional<bj::object>> read() const;
    // Durable when it completes; a failed write raises AdminApiException(saveFailedMessage).
    QCoro::Task<void> save(bj::object request) const;
    QCoro::Task<void> clear() const;

    // A random version-4 UUID, lower case.
    static QString requestId();

private:
    QString m_key;
};

// The five campaign endpoints for the signed-in account. It holds no state: each screen makes
// its own. Without a token every call fails with "Please sign in again." before sending.
class APP_EXPORT TopCustomerCampaignService
{
public:
    static const QString signInAgainMessage;

    // Every campaign, page after page (100 a page) until "totalPages" is reached.
    QCoro::Task<QList<bj::object>> listAll();
    QCoro::Task<TopCustomerCampaign> get(QString campaignId);
    QCoro::Task<bj::object> preview(bj::object selection);
    QCoro::Task<TopCustomerCampaign> generate(bj::object request);
    QCoro::Task<TopCustomerCampaign> setActive(QString campaignId, bool active);

    // The draft of the account signed in now.
    CampaignGenerationDraft draft() const;
    // "top_customer_generation:" + the trimmed API base URL + ":" + tenant + ":" + user id,
    // "null" for a missing part.
    static QString draftKey();

private:
    static QCoro::Task<QString> token();
};
