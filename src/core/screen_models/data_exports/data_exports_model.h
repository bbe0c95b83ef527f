#pragma once

#include "app_export.h"
#include "screen_models/page_polling.h"
#include "models/data_export.h"
#include "screen_models/data_exports/data_export_form_model.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

class AppTimer;
class DataExportService;

// Texts of the exports page.
namespace data_exports {

// ISO 8601 text as local "d MMM yyyy, h:mm AP"; "—" when it does not parse.
APP_EXPORT QString date(const bj::value *value);
// "512 B", "1.5 KB", "2.0 MB" (one decimal, halves away from zero); "—" for a non-number.
APP_EXPORT QString bytes(const bj::value *value);
// "DINE_IN" → "Dine In", items joined by " · "; the fallback for anything but a non-empty list.
APP_EXPORT QString names(const bj::value *value, const QString &fallback);
// The job's scope: all data, its one branch or brand by name, else the counts.
APP_EXPORT QString scopeLabel(const DataExportJob &job);
// "1 row", "1,234 rows".
APP_EXPORT QString rowsText(qint64 rows);

} // namespace data_exports

// What the exports page asks of the screen around it.
class APP_EXPORT DataExportsUi
{
public:
    virtual ~DataExportsUi() = default;
    // The page's route is the top one, or it has none.
    virtual bool isRouteCurrent() const = 0;
    // Opens the request form; the created job, or nothing when it was closed without one.
    virtual QCoro::Task<std::optional<DataExportJob>> openForm(DataExportFormModel::Inputs inputs) = 0;
    virtual QCoro::Task<bool> confirmCancel() = 0;
    virtual void showToast(const QString &text) = 0;
};

// The data exports page's state: pending, unfinished and available exports, the allowance, a
// stored request, and the flows that follow them (the 5 s tick, resume, requests, downloads,
// cancelling). It works only for the account it started with.
class APP_EXPORT DataExportsModel : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds tickInterval{5};

    DataExportsModel(DataExportsUi *ui, DataExportService *service, QObject *parent = nullptr);
    ~DataExportsModel() override;

    void start();
    void dispose();

    QCoro::Task<void> load();
    QCoro::Task<void> poll();
    QCoro::Task<void> create(std::optional<DataExportJob> source);
    QCoro::Task<void> action(DataExportJob job, bool download);
    QCoro::Task<void> refreshUsage();
    // One tick of the timer.
    void tick();
    void toggleDetails(const QString &id);

    bool isAllowed() const;
    bool isVisible() const;
    bool isLoading() const { return m_loading; }
    const std::optional<DataExportUsage> &usage() const { return m_usage; }
    const std::optional<QList<DataExportJob>> &history() const { return m_history; }
    const std::optional<DataExportJob> &focusJob() const { return m_focusJob; }
    const std::optional<bj::object> &pendingRequest() const { return m_pendingRequest; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &expandedId() const { return m_expandedId; }
    bool isBusy(const QString &id) const { return m_busy.contains(id); }
    // The focus job, then the history without it.
    QList<DataExportJob> jobs() const;
    QList<DataExportJob> pendingJobs() const;
    // Neither pending nor completed.
    QList<DataExportJob> unfinishedJobs() const;
    QList<DataExportJob> recentJobs() const;
    // New requests are possible (or a stored one can be retried).
    bool canRequest() const;
    // "Generate again" is possible.
    bool canRegenerate() const;

Q_SIGNALS:
    void changed();

private:
    void replace(const DataExportJob &job);
    // Sends the stored request again to learn the job it made; see load().
    QCoro::Task<void> resolvePending(bj::object request);
    bool stillHere() const { return !m_disposed; }

    DataExportsUi *m_ui;
    DataExportService *m_service;
    QString m_account;
    bool m_started = false;
    bool m_disposed = false;
    std::optional<DataExportUsage> m_usage;
    std::optional<QList<DataExportJob>> m_history;
    std::optional<DataExportJob> m_focusJob;
    std::optional<bj::object> m_pendingRequest;
    std::optional<QString> m_error;
    std::optional<QString> m_expandedId;
    bool m_loading = false;
    QSet<QString> m_busy;
    PagePolling m_pagePolling;
};
