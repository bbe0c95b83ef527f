#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTime>

#include <chrono>
#include <functional>
#include <optional>

class AppTimer;

// The preset editor's form: name, title, message, delivery mode and an optional schedule
// (every day, one weekday or selected weekdays at a local time), its body and its save. A 409
// reloads the presets page before the message shows. Nothing changes while it saves.
class APP_EXPORT PresetEditorModel : public QObject
{
    Q_OBJECT
public:
    static constexpr int nameLimit = 100;
    static constexpr int titleLimit = 200;
    static constexpr int messageLimit = 2000;

    static const QStringList &weekDays();
    // Value and label of each frequency, in the drop-down's order.
    static const QList<QPair<QString, QString>> &frequencies();

    using Refresh = std::function<QCoro::Task<void>()>;

    PresetEditorModel(std::optional<bj::object> preset, Refresh refresh, QObject *parent = nullptr);

    // The body as it would be sent now.
    bj::object body() const;
    // True when it saved (the dialog then closes with "saved").
    QCoro::Task<bool> save();
    void dispose() { m_disposed = true; }

    void setName(const QString &text);
    void setTitle(const QString &text);
    void setMessage(const QString &text);
    void setMode(const QString &mode);
    void setScheduled(bool on);
    void setFrequency(const QString &frequency);
    void setDay(const QString &day, bool on);
    void setTime(QTime time);
    void setTimezone(const QString &text);
    void setEnabled(bool on);

    bool isNew() const { return !m_id.has_value(); }
    bool isSaving() const { return m_saving; }
    const QString &name() const { return m_name; }
    const QString &title() const { return m_title; }
    const QString &message() const { return m_message; }
    const QString &mode() const { return m_mode; }
    bool isScheduled() const { return m_scheduled; }
    const QString &frequency() const { return m_frequency; }
    const QStringList &days() const { return m_days; }
    QTime time() const { return m_time; }
    const QString &timezone() const { return m_timezone; }
    bool isEnabled() const { return m_enabled; }
    const std::optional<QString> &error() const { return m_error; }

Q_SIGNALS:
    void changed();

private:
    bool editable() const { return !m_saving; }

    std::optional<QString> m_id;
    Refresh m_refresh;
    std::optional<QString> m_tenantId;
    QString m_name;
    QString m_title;
    QString m_message;
    QString m_mode = QStringLiteral("BOTH");
    bool m_scheduled = false;
    QString m_frequency = QStringLiteral("DAILY");
    QTime m_time = QTime(12, 0);
    QStringList m_days;
    QString m_timezone;
    bool m_enabled = true;
    bool m_saving = false;
    bool m_disposed = false;
    std::optional<QString> m_error;
};

// One preset's latest deliveries, newest first; deliveries in progress are fetched again on
// every load and kept in front even once they drop out of the 20 newest. It refreshes every
// 4 s while one is in progress, in the background too.
class APP_EXPORT DeliveryHistoryModel : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds tickInterval{4};

    explicit DeliveryHistoryModel(bj::object preset, QObject *parent = nullptr);
    ~DeliveryHistoryModel() override;

    void start();
    void dispose();
    QCoro::Task<void> load();
    void tick();

    const bj::object &preset() const { return m_preset; }
    const QList<bj::object> &deliveries() const { return m_deliveries; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }

Q_SIGNALS:
    void changed();

private:
    bool isCurrent() const;

    bj::object m_preset;
    std::optional<QString> m_tenantId;
    QList<bj::object> m_deliveries;
    bool m_loading = false;
    bool m_disposed = false;
    std::optional<QString> m_error;
    AppTimer *m_timer = nullptr;
};
