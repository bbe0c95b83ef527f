/*
 * Starts server-side exports, lists, follows and cancels them, and checks their download links, in
 * coroutines that may resume after the account has changed or the service has been destroyed.
 * Server calls go through request, which adds the token and turns replies into an object or an
 * exception. A submission passes from submit through submitGuarded to submitOnce, which keeps the
 * body in the preferences store around the call. Code that needs members after a wait first tests
 * a local copy of m_alive, then compares the account or key it took before the wait.
 */
#include "services/data_export_service.h"
#include "platform/preference_keys.h"

#include "api/admin_api_service.h"
#include "platform/clock.h"
#include "platform/preferences_store.h"
#include "services/admin_session.h"
#include "api/exchange_limit.h"
#include "api/service_endpoints.h"
#include "utils/async/shared_result.h"
#include "utils/helper/checked_count.h"
#include "utils/helper/local_time.h"
#include "utils/json/stored_json.h"

#include <QSet>

namespace {

// These texts reach the user as exception messages, so each should tell them what to do next.
const QString kExportSignIn = QStringLiteral("Please sign in again.");
const QString kExportReopen = QStringLiteral("Your account changed. Reopen Data exports.");
const QString kExportFailed = QStringLiteral("Could not complete this export request. Please try again.");
const QString kExportIncomplete = QStringLiteral("The server response was incomplete. Please retry.");
const QString kExportTimedOut = QStringLiteral("The connection timed out. Retry to check the same request.");
const QString kExportConnection = QStringLiteral("Could not connect. Check your connection and retry.");
const QString kExportLinkUnavailable = QStringLiteral("The download link is unavailable or expired. Please try Download again.");

// Start of the key a request is saved under. After a change here, requests already saved under the
// old prefix would no longer be found and re-sent.
const QString kExportPendingPrefix = PreferenceKeys::dataExportPending.key();

} // namespace

DataExportService::DataExportService(TokenProvider token, AccountProvider account)
    : m_token(std::move(token)), m_account(std::move(account))
{
    // Calling an empty std::function throws, so both providers are filled in here. They are asked
    // again at each use, which is how a change of session is noticed.
    if (!m_token)
        m_token = [] { return AdminSession::instance().getValidAccessToken(); };
    if (!m_account)
        m_account = [] { return currentAccount(); };
}

// Coroutines still waiting hold their own shared pointer to this flag, so they can read false
// after the members are gone.
DataExportService::~DataExportService()
{
    *m_alive = false;
}

DataExportService &DataExportService::instance()
{
    static DataExportService service;
    return service;
}

QString DataExportService::currentAccount()
{
    return AdminSession::instance().accountText();
}

QString DataExportService::accountKey() const
{
    return m_account();
}

// Worked out afresh on each call. Comparing the result with an earlier copy therefore reveals a
// change of account or of base URL.
QString DataExportService::pendingKey() const
{
    return kExportPendingPrefix + AdminApiService::instance().handler().baseUrl() + u':' + accountKey();
}

// ---- One request ---------------------------------------------------------------------------

QCoro::Task<bj::object> DataExportService::request(QByteArray method, ApiPath path,
                                                   std::optional<QByteArray> bodyText, std::optional<FormQuery> query)
{
    // Taken before the first wait, so that a token fetched for one account is not used after a
    // switch to another.
    const QString account = accountKey();
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<QString> token = co_await m_token();
    // This test comes first because accountKey reads a member, which no longer exists once the
    // service is destroyed.
    if (!*alive)
        throw AdminApiException(kExportReopen);
    if (!token || token->isEmpty() || accountKey() != account)
        throw AdminApiException(kExportSignIn);
    if (!path.isValid())
        throw AdminApiException(QStringLiteral("Invalid identifier."));

    // A separate handler takes just the base URL from the shared one, so the limit set below stays
    // with this request.
    ApiHandler handler(AdminApiService::instance().handler().baseUrl());
    handler.setGetLimit(requestLimit);
    const QUrl target = handler.uri(path.encoded(), query);
    // Any method other than GET goes out as POST, and a body passed along with GET is dropped.
    const bool get = method == "GET";

    ServiceExchange exchange{.handler = handler,
                             .method = get ? QStringLiteral("GET") : QStringLiteral("POST"),
                             .target = target,
                             .headers = handler.authHeaders(*token),
                             .body = get ? std::nullopt : bodyText,
                             .limit = requestLimit,
                             .what = QStringLiteral("Data export request"),
                             .timedOutText = kExportTimedOut,
                             .connectionText = kExportConnection};
    QCoro::Task<HttpResponse> sending = sendServiceExchange(std::move(exchange));
    const HttpResponse response = co_await std::move(sending);

    // The account may have changed while the server was answering. The reply is then discarded
    // before its status or content is looked at.
    if (!*alive || accountKey() != account)
        throw AdminApiException(kExportReopen);
    // Stays empty when the body is not a JSON object. The status is judged first, so an error with
    // an unreadable body still reports its status code, with the general failure text.
    bj::object reply;
    if (std::optional<bj::value> parsed = parseJson(response.bodyBytes); parsed && parsed->is_object())
        reply = std::move(parsed->get_object());
    if (response.statusCode != 200 && response.statusCode != 202) {
        QString message = jsonread::text(reply.if_contains("message"));
        if (message.isEmpty())
            message = kExportFailed;
        throw AdminApiException(message, response.statusCode);
    }
    // A 200 or 202 without usable content counts as a failure. An empty object is refused in the
    // same way as a body that did not parse.
    if (reply.empty())
        throw AdminApiException(kExportIncomplete);
    co_return reply;
}

// ---- Submission ----------------------------------------------------------------------------

QCoro::Task<DataExportJob> DataExportService::submit(bj::object filters)
{
    const QString key = pendingKey();
    // The flight is looked up by key, so callers with the same account and base URL wait for one
    // result, and filters given by a later caller who joins it are not sent.
    const std::shared_ptr<SharedResult<DataExportJob>> flight = flightUnder(m_running, key);
    auto start = [this, key, filters]() { return submitGuarded(key, filters); };
    QCoro::Task<DataExportJob> shared = flight->run(start);
    co_return co_await std::move(shared);
}

// Clears the entry in m_running on success and on failure, so that the next submit starts a new
// run instead of joining a finished one. It uses the key it was given, since pendingKey may name
// another account by now.
QCoro::Task<DataExportJob> DataExportService::submitGuarded(QString key, bj::object filters)
{
    const std::shared_ptr<bool> alive = m_alive;
    try {
        QCoro::Task<DataExportJob> once = submitOnce(key, std::move(filters));
        DataExportJob job = co_await std::move(once);
        if (*alive)
            m_running.remove(key);
        co_return job;
    } catch (...) {
        if (*alive)
            m_running.remove(key);
        throw;
    }
}

QCoro::Task<DataExportJob> DataExportService::submitOnce(QString key, bj::object filters)
{
    PreferencesStore &store = PreferencesStore::instance();
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<QString> stored = co_await store.getString(key);
    // If the account changed during the read, sending now would post one account's request with
    // another's token.
    if (!*alive || pendingKey() != key)
        throw AdminApiException(kExportReopen);
    QByteArray bodyText;
    if (stored) {
        // The earlier request goes out again as it was saved, whatever was asked now.
        const std::optional<bj::value> parsed = parseJson(stored->toUtf8());
        if (!parsed || !parsed->is_object())
            throw DataExportFormatError(QStringLiteral("The saved export request could not be read."));
        // The saved text itself is used, not a new serialisation of the parsed value, so the retry
        // carries the same request id.
        bodyText = stored->toUtf8();
    } else {
        bj::object body = std::move(filters);
        // Set after the filters are taken over, so it replaces a requestId they might already
        // contain.
        body["requestId"] = jstr(newExportRequestId());
        bodyText = storedJsonText(key, body).toUtf8();
    }
    // Must finish before the request is sent. Otherwise a crash or lost connection could leave a
    // job on the server whose request id is forgotten here, and a retry would create a second one.
    co_await store.setString(key, QString::fromUtf8(bodyText));
    // The saved request stays under the old key and goes out when that account submits again.
    if (!*alive || pendingKey() != key)
        throw AdminApiException(kExportReopen);

    // C++ does not allow co_await inside a catch block, so the exception is kept here and rethrown
    // once the saved request has been removed.
    std::exception_ptr refusal;
    try {
        QCoro::Task<bj::object> post = request("POST", ServiceEndpoints::dataExports(), bodyText);
        bj::object reply = co_await std::move(post);
        // The job is built before the saved request is removed. If the reply cannot be turned into
        // a job and this throws a non-refusal, the request remains for a retry.
        DataExportJob job(std::move(reply));
        co_await store.remove(key);
        co_return job;
    } catch (const AdminApiException &e) {
        // An exception without a status counts as 0 and leaves the request saved, as do 408 and
        // 503, because the server may have acted on it. A 409 or 422 falls through to the removal
        // below.
        const int status = e.statusCode().value_or(0);
        if (status < 400 || status >= 500 || status == 408)
            throw;
        refusal = std::current_exception();
    }
    // A definite refusal: this request will never create a job.
    co_await store.remove(key);
    std::rethrow_exception(refusal);
}

QCoro::Task<std::optional<bj::object>> DataExportService::pendingRequest()
{
    const QString key = pendingKey();
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<QString> stored = co_await PreferencesStore::instance().getString(key);
    // A change of account during the read gives the same answer as nothing saved, so one account's
    // request is not shown to another.
    if (!*alive || pendingKey() != key || !stored)
        co_return std::nullopt;
    std::optional<bj::value> parsed = parseJson(stored->toUtf8());
    if (!parsed || !parsed->is_object())
        throw DataExportFormatError(QStringLiteral("The saved export request could not be read."));
    co_return std::move(parsed->get_object());
}

// ---- Jobs ----------------------------------------------------------------------------------

QCoro::Task<DataExportJob> DataExportService::job(QString id)
{
    QCoro::Task<bj::object> call = request("GET", ServiceEndpoints::dataExports().id(id));
    bj::object reply = co_await std::move(call);
    co_return DataExportJob(std::move(reply));
}

QCoro::Task<DataExportPage> DataExportService::history(int page)
{
    // Pages count from 0, as recentJobs relies on.
    FormQuery query;
    query.add(u"page", QString::number(page));
    query.add(u"size", QString::number(historyPageSize));
    QCoro::Task<bj::object> call = request("GET", ServiceEndpoints::dataExports(), std::nullopt, query);
    const bj::object reply = co_await std::move(call);
    co_return DataExportPage::fromReply(reply);
}

QCoro::Task<QList<DataExportJob>> DataExportService::recentJobs()
{
    const QString account = accountKey();
    const std::shared_ptr<bool> alive = m_alive;
    QList<DataExportJob> successful;
    QList<DataExportJob> pendingJobs;
    QSet<QString> pendingIds;
    QSet<QString> seen;
    for (int page = 0; page < historyPageLimit; ++page) {
        QCoro::Task<DataExportPage> fetch = history(page);
        const DataExportPage reply = co_await std::move(fetch);
        // Each request checks the account only for its own duration. This comparison spans the
        // whole loop, so pages of two accounts are not merged.
        if (!*alive || accountKey() != account)
            throw AdminApiException(kExportReopen);
        bool newJob = false;
        for (const DataExportJob &job : reply.jobs) {
            const QString id = job.id();
            // Must be tested before the id is inserted, or no job would ever count as new.
            newJob = newJob || !seen.contains(id);
            seen.insert(id);
            // Jobs can move to a later page while the pages are being read, so the same pending
            // job may turn up twice.
            if (job.pending() && !pendingIds.contains(id)) {
                pendingIds.insert(id);
                pendingJobs.append(job);
            }
        }
        // The list kept so far is filtered again together with each new page, so the result covers
        // all pages read and not just the last.
        successful = recentSuccessfulExports(successful + reply.jobs, Clock::instance().now());
        // Pages seen so far times their size; a product past 64 bits is past any total.
        const std::optional<qint64> next = checked::add(reply.page, 1);
        // Uses the page and size the server reported. With size 20 and 45 jobs in total, pages 0,
        // 1 and 2 cover 20, 40 and 60, so reading stops after page 2.
        const std::optional<qint64> covered = next ? checked::multiply(*next, reply.size) : std::nullopt;
        if (!covered || *covered >= reply.totalElements || reply.jobs.isEmpty())
            break;
        // A server that keeps answering the same jobs would be read without end.
        if (!newJob)
            break;
    }
    co_return pendingJobs + successful;
}

QCoro::Task<DataExportUsage> DataExportService::usage()
{
    QCoro::Task<bj::object> call = request("GET", ServiceEndpoints::dataExports().lit("usage"));
    const bj::object reply = co_await std::move(call);
    co_return DataExportUsage(reply);
}

QCoro::Task<DataExportJob> DataExportService::cancel(QString id)
{
    QCoro::Task<bj::object> call = request("POST", ServiceEndpoints::dataExports().id(id).lit("cancel"));
    bj::object reply = co_await std::move(call);
    co_return DataExportJob(std::move(reply));
}

QCoro::Task<QUrl> DataExportService::downloadLink(QString id)
{
    QCoro::Task<bj::object> call = request("POST", ServiceEndpoints::dataExports().id(id).lit("download-link"));
    const bj::object reply = co_await std::move(call);
    // Strict mode makes a malformed address invalid instead of letting Qt repair it, and a missing
    // url gives no usable host, so both are refused below.
    const QUrl url(jsonread::text(reply.if_contains("url")), QUrl::StrictMode);
    const auto expires = LocalTime::parseIso8601(jsonread::text(reply.if_contains("expiresAt")).trimmed());
    // A missing or unreadable expiry becomes nullopt and is refused below, not taken as a link
    // without an end.
    const auto expiresAt = expires ? expires->instant() : std::nullopt;
    const qint64 nowMicros = std::chrono::floor<std::chrono::microseconds>(Clock::instance().now()).time_since_epoch().count();
    // The link must be https, name a host and carry no user name or password. A link that expires
    // at this very microsecond is already refused. The expiry is tested for presence before it is
    // read, so the order of these conditions matters.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userInfo().isEmpty() || !expiresAt || expiresAt->time_since_epoch().count() <= nowMicros)
        throw AdminApiException(kExportLinkUnavailable);
    co_return url;
}
