#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>
#include <stdexcept>

// An export reply (or a saved export request) that cannot be read.
class APP_EXPORT DataExportFormatError : public std::runtime_error
{
public:
    explicit DataExportFormatError(const QString &message);
    ~DataExportFormatError() override;
};

struct APP_EXPORT ExportDataset {
    QString apiValue;
    QString label;
    QString description;

    // Menu, orders, customers, in this order.
    static const QList<ExportDataset> &all();
    static const ExportDataset *find(const QString &apiValue);
};

// One export job as the back end sent it. Texts are the values' text forms ("null" when absent).
class APP_EXPORT DataExportJob
{
public:
    explicit DataExportJob(bj::object data)
        : m_data(std::move(data))
    {
    }
    const bj::object &data() const { return m_data; }

    QString id() const;
    QString status() const;
    QString dataset() const;
    QString label() const;
    // "RUNNING" → "Running", "" → "Unknown".
    QString statusLabel() const;
    QList<bj::object> files() const;
    qint64 rows() const;
    bj::object filters() const;
    std::optional<QDateTime> createdAt() const;
    std::optional<QDateTime> expiresAt() const;
    bool downloadAvailable() const;
    // Queued or running.
    bool pending() const;
    // Completed, with files that have not expired at `now`.
    bool successfulAndUnexpired(std::chrono::system_clock::time_point now) const;

private:
    bj::object m_data;
};

// The tenant's export allowance. Counts that are not JSON numbers fail the reading.
class APP_EXPORT DataExportUsage
{
public:
    // Throws DataExportFormatError for a count of another type.
    explicit DataExportUsage(const bj::object &reply);

    const bj::object &settings() const { return m_settings; }
    qint64 remainingRequests() const { return m_remainingRequests; }
    qint64 queuedJobs() const { return m_queuedJobs; }
    qint64 runningJobs() const { return m_runningJobs; }
    std::optional<QDateTime> nextRequestAvailableAt() const { return m_nextRequestAvailableAt; }

    bool enabled() const;
    qint64 maxQueuedJobs() const;
    qint64 maxDays() const;
    qint64 retentionDays() const;
    // Why no export can be requested now, or nothing.
    std::optional<QString> blockedReason() const;

private:
    bj::object m_settings;
    qint64 m_remainingRequests = 0;
    qint64 m_queuedJobs = 0;
    qint64 m_runningJobs = 0;
    std::optional<QDateTime> m_nextRequestAvailableAt;
};

// One page of the export history. Counts that are not JSON numbers fail the reading.
struct APP_EXPORT DataExportPage {
    QList<DataExportJob> jobs;
    qint64 page = 0;
    qint64 size = 20;
    qint64 totalElements = 0;

    static DataExportPage fromReply(const bj::object &reply);
};

// The first broken rule's message, or nothing when the filters may be sent.
APP_EXPORT std::optional<QString> validateExportFilters(const bj::object &filters, qint64 maxDays,
                                                        std::chrono::system_clock::time_point now);
// Local midnight of the calendar day 365 days before `now`.
APP_EXPORT QDateTime earliestDataExportDate(std::chrono::system_clock::time_point now);
// Completed, unexpired jobs (one per id), newest first (ties by id), at most 15.
APP_EXPORT QList<DataExportJob> recentSuccessfulExports(const QList<DataExportJob> &jobs,
                                                        std::chrono::system_clock::time_point now);
APP_EXPORT QString newExportRequestId();
