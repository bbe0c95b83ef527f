#pragma once

#include "app_export.h"
#include "models/data_export.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>
#include <optional>

class DataExportService;

// What the export request form asks of the dialog around it: the day picker, then the time
// picker, for one bound of the period.
class APP_EXPORT DataExportFormUi
{
public:
    struct DayRequest {
        QString title;
        QString subtitle;
        QDate first;
        QDate initial;
        QDate last;
    };
    virtual ~DataExportFormUi() = default;
    virtual QCoro::Task<std::optional<QDate>> pickDay(DayRequest request) = 0;
    virtual QCoro::Task<std::optional<QTime>> pickTime(QString title, QTime initial) = 0;
};

// The export request form's state: dataset, scope and filters, the filters it sends, and the
// submission with its retry mode. The dialog draws it and closes on the returned job.
class APP_EXPORT DataExportFormModel : public QObject
{
    Q_OBJECT
public:
    using Choice = QPair<QString, QString>; // key, label

    static const QList<Choice> &orderTypeChoices();
    static const QList<Choice> &statusChoices();

    struct Inputs {
        DataExportService *service = nullptr;
        DataExportUsage usage = DataExportUsage(bj::object());
        std::optional<bj::object> initialFilters;
        bool retrying = false;
        std::function<void()> onAttemptFinished;
    };

    DataExportFormModel(Inputs inputs, DataExportFormUi *ui, QObject *parent = nullptr);
    ~DataExportFormModel() override;

    // The dialog closed: later results change nothing.
    void close() { m_open = false; }

    const QString &dataset() const { return m_dataset; }
    const QString &scope() const { return m_scope; }
    const QList<Choice> &scopes() const { return m_scopes; }
    bool includeInactive() const { return m_includeInactive; }
    bool isSubmitting() const { return m_submitting; }
    bool isRetrying() const { return m_retrying; }
    // Choices respond only while neither submitting nor retrying.
    bool isEditable() const { return !m_submitting && !m_retrying; }
    const std::optional<QDateTime> &from() const { return m_from; }
    const std::optional<QDateTime> &to() const { return m_to; }
    const QStringList &orderTypes() const { return m_orderTypes; }
    const QStringList &statuses() const { return m_statuses; }
    const std::optional<QString> &error() const { return m_error; }
    const DataExportUsage &usage() const { return m_usage; }
    qint64 maxDateRangeDays() const;
    // Quick ranges that fit the allowance (of 7, 30 and 90 days).
    QList<int> quickRanges() const;
    // "Default", or the bound as "d MMM yyyy, h:mm AP".
    QString boundText(bool start) const;
    // The zone and limits line under the bounds.
    QString caption() const;

    void setDataset(const QString &dataset);
    void setScope(const QString &scope);
    void setIncludeInactive(bool include);
    void toggleOrderType(const QString &key);
    void toggleStatus(const QString &key);
    void applyQuickRange(int days);
    void resetDates();

    bj::object filters() const;
    // The created job, or nothing when the attempt failed (the error then says why).
    QCoro::Task<std::optional<DataExportJob>> submit();
    QCoro::Task<void> pickBound(bool start);

Q_SIGNALS:
    void changed();

private:
    QDateTime now() const;

    DataExportService *m_service;
    DataExportUsage m_usage;
    std::optional<bj::object> m_sourceFilters;
    std::function<void()> m_onAttemptFinished;
    DataExportFormUi *m_ui;
    bool m_open = true;
    QString m_account;
    QString m_dataset = QStringLiteral("MENU");
    QString m_scope = QStringLiteral("all");
    QList<Choice> m_scopes;
    bool m_includeInactive = true;
    bool m_submitting = false;
    bool m_retrying = false;
    std::optional<QDateTime> m_from;
    std::optional<QDateTime> m_to;
    QStringList m_orderTypes;
    QStringList m_statuses;
    std::optional<QString> m_error;
};
