#pragma once

#include "loopback_http/loopback_http_server.h"

#include <boost/json.hpp>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

// The demo's data exports: requests (one job per "requestId"; 429 past the daily allowance or
// with a full queue), job state that moves QUEUED → RUNNING → COMPLETED over about 30 s, the
// paged history, the allowance, cancelling and short-lived download links. Links are https on
// a second loopback port with the demo certificate (tls/) and serve a real ZIP of CSV files.
class DemoExports
{
public:
    using Reply = LoopbackHttpServer::Reply;
    using Request = LoopbackHttpServer::RecordedRequest;
    using Query = QHash<QString, QString>;
    // The CSV files (name, content) of a dataset, made from the demo's data when a job completes.
    using CsvSource = std::function<QList<QPair<QString, QByteArray>>(const QString &dataset)>;

    DemoExports();
    ~DemoExports();

    bool loadSeed(const QString &seedDirectory, QString *error);
    void setCsvSource(CsvSource source) { m_csv = std::move(source); }
    // Starts the download port; false when the certificate or the port is unusable.
    bool listenDownloads();
    quint16 downloadPort() const;

    // `branchIds`: the caller's own branches (none for an owner); a request that names no branch
    // or brand covers them, or the whole business when there are none.
    Reply create(const Request &request, const QString &role, const QStringList &branchIds = {});
    Reply job(const QString &id);
    Reply history(const Query &query);
    Reply usage();
    Reply cancel(const QString &id);
    Reply downloadLink(const QString &id);

private:
    struct Job {
        boost::json::object data;
        QDateTime createdAt;
        QDateTime expiresAt; // set once completed
        QString fixedStatus; // a state that no longer moves (FAILED, CANCELLED, EXPIRED, COMPLETED)
        QByteArray archive;  // the ZIP once completed
    };
    boost::json::object view(Job &job);
    Job *find(const QString &id);
    Reply download(const Request &request);

    boost::json::object m_settings;
    int m_linkMinutes = 10;
    QList<Job> m_jobs;                                 // newest first
    QHash<QString, QString> m_byRequest;               // request id → job id
    QHash<QString, QPair<QString, QDateTime>> m_links; // token → job id, expiry
    CsvSource m_csv;
    LoopbackHttpServer *m_downloads = nullptr;
};
