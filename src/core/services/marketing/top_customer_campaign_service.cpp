/*
 * Stores unsettled generation requests in the preferences and forwards campaign calls to the admin
 * API. Each service call first gets a token through token(), then sends one request, or one per
 * page in listAll(), and hands back the reply raw or parsed. The draft and the calls are not tied
 * together here: the caller saves the request before generate() and clears it once the outcome is
 * known.
 */
#include "services/marketing/top_customer_campaign_service.h"
#include "platform/preference_keys.h"

#include "api/admin_api_service.h"
#include "platform/preferences_store.h"
#include "services/admin_session.h"
#include "utils/helper/random_uuid.h"
#include "utils/json/stored_json.h"

const QString CampaignGenerationDraft::saveFailedMessage = QStringLiteral("Unable to save the campaign request. Please try again.");
const QString TopCustomerCampaignService::signInAgainMessage = QStringLiteral("Please sign in again.");

// ---- Draft ---------------------------------------------------------------------------------

CampaignGenerationDraft::CampaignGenerationDraft(QString key)
    : m_key(std::move(key))
{
}

QCoro::Task<std::optional<bj::object>> CampaignGenerationDraft::read() const
{
    // Copied because draft() returns a temporary: the draft object may be gone once this coroutine
    // is suspended, so nothing after the first wait may rely on m_key.
    const QString key = m_key;
    QCoro::Task<std::optional<QString>> stored = PreferencesStore::instance().getString(key);
    const std::optional<QString> text = co_await std::move(stored);
    if (!text)
        co_return std::nullopt;
    const std::optional<bj::value> parsed = parseJson(text->toUtf8());
    // Broken text raises an error instead of passing for "nothing saved", so the caller does not
    // take a damaged draft for an absent one.
    if (!parsed)
        throw std::runtime_error("The saved campaign request is not valid JSON.");
    if (!parsed->is_object())
        co_return bj::object();
    co_return parsed->get_object();
}

QCoro::Task<void> CampaignGenerationDraft::save(bj::object request) const
{
    const QString key = m_key;
    // A PreferencesWriteError from building the text or from writing it becomes the message for
    // the user; other exceptions pass through unchanged.
    try {
        const QString text = storedJsonText(key, request);
        QCoro::Task<void> write = PreferencesStore::instance().setString(key, text);
        co_await std::move(write);
    } catch (const PreferencesWriteError &) {
        throw AdminApiException(saveFailedMessage);
    }
}

// Unlike save(), it translates no error: a failed removal reaches the caller as the store raised
// it.
QCoro::Task<void> CampaignGenerationDraft::clear() const
{
    const QString key = m_key;
    QCoro::Task<void> removal = PreferencesStore::instance().remove(key);
    co_await std::move(removal);
}

QString CampaignGenerationDraft::requestId()
{
    return randomUuidV4();
}

// ---- Service -------------------------------------------------------------------------------

QString TopCustomerCampaignService::draftKey()
{
    // Reads the session at the time of the call. For tenant t1 and user u1 the key ends in
    // ":t1:u1"; signed out it ends in ":null:null".
    const AdminSession &session = AdminSession::instance();
    const std::shared_ptr<const AdminProfile> profile = session.profile();
    const QString base = AdminApiService::instance().handler().baseUrl().trimmed();
    const QString tenant = profile ? profile->restaurantId() : QStringLiteral("null");
    const QString uid = profile ? profile->uid() : QStringLiteral("null");
    return PreferenceKeys::topCustomerGeneration.key() + base + u':' + tenant + u':' + uid;
}

CampaignGenerationDraft TopCustomerCampaignService::draft() const
{
    return CampaignGenerationDraft(draftKey());
}

QCoro::Task<QString> TopCustomerCampaignService::token()
{
    QCoro::Task<std::optional<QString>> task = AdminSession::instance().getValidAccessToken();
    const std::optional<QString> token = co_await std::move(task);
    // A blank token is treated like a missing one, so no request goes out with empty credentials.
    if (!token || token->trimmed().isEmpty())
        throw AdminApiException(signInAgainMessage);
    co_return *token;
}

QCoro::Task<QList<bj::object>> TopCustomerCampaignService::listAll()
{
    QCoro::Task<QString> tokenTask = token();
    // One token serves all pages; it is not renewed between them.
    const QString accessToken = co_await std::move(tokenTask);
    QList<bj::object> rows;
    // Strictly one page after another: the count of the first page decides how far to go.
    for (int page = 0;;) {
        QCoro::Task<bj::object> fetch = AdminApiService::instance().fetchTopCustomerCampaigns(accessToken, page);
        const bj::object reply = co_await std::move(fetch);
        rows.append(campaignRows(reply.if_contains("campaigns")));
        const qint64 pages = campaignInt(reply.if_contains("totalPages"));
        ++page;
        // Pages count from 0 and the total is taken from each reply. With a total of 3, pages 0, 1
        // and 2 are read; with 0, the loop ends after page 0. An error on any page fails the whole
        // call and the rows gathered so far are lost.
        if (page >= pages)
            break;
    }
    co_return rows;
}

QCoro::Task<TopCustomerCampaign> TopCustomerCampaignService::get(QString campaignId)
{
    QCoro::Task<QString> tokenTask = token();
    const QString accessToken = co_await std::move(tokenTask);
    QCoro::Task<bj::object> fetch = AdminApiService::instance().fetchTopCustomerCampaign(accessToken, campaignId);
    const bj::object reply = co_await std::move(fetch);
    co_return TopCustomerCampaign::fromMap(reply);
}

QCoro::Task<bj::object> TopCustomerCampaignService::preview(bj::object selection)
{
    QCoro::Task<QString> tokenTask = token();
    const QString accessToken = co_await std::move(tokenTask);
    QCoro::Task<bj::object> fetch = AdminApiService::instance().previewTopCustomers(accessToken, std::move(selection));
    const bj::object reply = co_await std::move(fetch);
    // Handed back unparsed, unlike the single-campaign calls, so the caller reads the fields
    // itself.
    co_return reply;
}

// Sends the request exactly as given and adds no request id. To repeat a request whose reply was
// lost, the caller must pass the saved object with its old id, not a newly built one.
QCoro::Task<TopCustomerCampaign> TopCustomerCampaignService::generate(bj::object request)
{
    QCoro::Task<QString> tokenTask = token();
    const QString accessToken = co_await std::move(tokenTask);
    QCoro::Task<bj::object> send = AdminApiService::instance().generateTopCustomerCampaign(accessToken, std::move(request));
    const bj::object reply = co_await std::move(send);
    co_return TopCustomerCampaign::fromMap(reply);
}

// `active` is the state wanted, not a toggle, and the result is built from the server's reply
// rather than from the argument.
QCoro::Task<TopCustomerCampaign> TopCustomerCampaignService::setActive(QString campaignId, bool active)
{
    QCoro::Task<QString> tokenTask = token();
    const QString accessToken = co_await std::move(tokenTask);
    QCoro::Task<bj::object> send = AdminApiService::instance().setTopCustomerCampaignActive(accessToken, active, campaignId);
    const bj::object reply = co_await std::move(send);
    co_return TopCustomerCampaign::fromMap(reply);
}
