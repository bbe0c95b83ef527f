#pragma once

#include "app_export.h"
#include "models/data_export.h"
#include "utils/api_path.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

template<class T>
class SharedResult;

// Server-side data exports: requests, job state, history, allowance, cancelling and download
// links. An export request creates at most one job however often it is sent: its body (with a
// request id made once) is saved per account before it is sent, re-sent as saved until its
// outcome is known, and forgotten only on success or a definite refusal (4xx but 408). Its
// requests have 30 s each, accept 200 and 202 and are never resent after a 401. The console
// never fetches an archive: downloadLink only hands back a checked link for the browser.
class APP_EXPORT DataExportService
{
public:
    using TokenProvider = std::function<QCoro::Task<std::optional<QString>>()>;
    using AccountProvider = std::function<QString()>;

    static constexpr std::chrono::seconds requestLimit{30};
    static constexpr int historyPageSize = 20;
    // recentJobs reads no further than this many pages.
    static constexpr int historyPageLimit = 200;

    // Absent providers: the session's token and currentAccount().
    explicit DataExportService(TokenProvider token = {}, AccountProvider account = {});
    ~DataExportService();
    DataExportService(const DataExportService &) = delete;
    DataExportService &operator=(const DataExportService &) = delete;

    static DataExportService &instance();

    // tenant ":" uid ":" "AdminRole." + role member name; "null" for a missing part.
    static QString currentAccount();
    QString accountKey() const;
    // "data-export-v1:" + API base URL + ":" + account text.
    QString pendingKey() const;

    // Quick submits of one account share one request; a saved request is sent instead of
    // new filters until its outcome is known.
    QCoro::Task<DataExportJob> submit(bj::object filters);
    QCoro::Task<DataExportJob> job(QString id);
    QCoro::Task<DataExportPage> history(int page);
    // Pending jobs first (first seen wins), then recentSuccessfulExports of all pages read.
    QCoro::Task<QList<DataExportJob>> recentJobs();
    QCoro::Task<DataExportUsage> usage();
    QCoro::Task<DataExportJob> cancel(QString id);
    QCoro::Task<QUrl> downloadLink(QString id);
    QCoro::Task<std::optional<bj::object>> pendingRequest();

private:
    // One request to a path of ServiceEndpoints::dataExports(); GET, or a POST of `bodyText` (none: no body).
    QCoro::Task<bj::object> request(QByteArray method, ApiPath path, std::optional<QByteArray> bodyText = std::nullopt,
                                    std::optional<FormQuery> query = std::nullopt);
    QCoro::Task<DataExportJob> submitGuarded(QString key, bj::object filters);
    QCoro::Task<DataExportJob> submitOnce(QString key, bj::object filters);

    TokenProvider m_token;
    AccountProvider m_account;
    QHash<QString, std::shared_ptr<SharedResult<DataExportJob>>> m_running;
    // False once the service is gone: a request still under way when it goes resumes without it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
