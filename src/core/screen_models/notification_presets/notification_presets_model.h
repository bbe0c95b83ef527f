#pragma once

#include "app_export.h"
#include "screen_models/page_polling.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class AppTimer;

// Texts of the presets page and its dialogs.
namespace notification_presets {

// A delivery whose "status" is "QUEUED" or "SENDING".
APP_EXPORT bool pending(const bj::value *delivery);
// The value as text ("Unknown" when absent or null), every "_" a space, case kept.
APP_EXPORT QString status(const bj::value *value);
// Local "d MMM, h:mm a"; "—" when the value is no date-time.
APP_EXPORT QString date(const bj::value *value);
// "Manual send", else "<frequency> · <12-hour time or —> · <time zone or Tenant timezone>".
APP_EXPORT QString subtitle(const bj::object &preset);
// The card's badges: mode, schedule state, days, last send.
APP_EXPORT QStringList badges(const bj::object &preset);
// The preset's id as text.
APP_EXPORT QString idOf(const bj::object &preset);

} // namespace notification_presets

// What the presets page asks of the widgets around it.
class APP_EXPORT NotificationPresetsUi
{
public:
    virtual ~NotificationPresetsUi() = default;
    // The send dialog starting at `mode`; the chosen mode, or none when cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseSendMode(bj::object preset, QString mode) = 0;
    virtual QCoro::Task<bool> confirmDelete(QString text) = 0;
    // The preset editor on the server's copy (none: a new preset); true when it saved.
    virtual QCoro::Task<bool> openEditor(std::optional<bj::object> preset) = 0;
    virtual void showSuccess(const QString &text) = 0;
};

// The presets page's state: the tenant's presets with the server's maximum, the 15 s reload
// while a last delivery runs (in the foreground only), and the operations on one preset —
// send, delete, pause or resume, edit — each marking it busy until it ends. It works only for
// the tenant that opened it, and only for owners and managers.
class APP_EXPORT NotificationPresetsModel : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds tickInterval{15};
    static constexpr int defaultMaximum = 10;
    static const QString sendAdvice;
    static const QString noScheduleMessage;

    explicit NotificationPresetsModel(NotificationPresetsUi *ui, QObject *parent = nullptr);
    ~NotificationPresetsModel() override;

    void start();
    void dispose();

    QCoro::Task<void> load();
    void tick();
    // "send", "delete" or "pause" (which pauses or resumes).
    QCoro::Task<void> action(bj::object preset, QString action);
    QCoro::Task<void> edit(std::optional<bj::object> preset = std::nullopt);

    bool isAllowed() const;
    bool isLoading() const { return m_loading; }
    bool hasLoaded() const { return m_loaded; }
    bool canCreate() const { return m_loaded && m_presets.size() < m_maximum; }
    bool isBusy(const QString &id) const { return m_busy.contains(id); }
    int maximum() const { return m_maximum; }
    const QList<bj::object> &presets() const { return m_presets; }
    const std::optional<QString> &error() const { return m_error; }
    QString headerSubtitle() const;

Q_SIGNALS:
    void changed();

private:
    bool isShown() const { return m_started && !m_disposed; }
    QCoro::Task<void> runAction(QString id, bj::object preset, QString action, std::optional<QString> mode);

    NotificationPresetsUi *m_ui;
    std::optional<QString> m_tenantId;
    bool m_started = false;
    bool m_disposed = false;
    bool m_loading = false;
    bool m_loaded = false;
    int m_maximum = defaultMaximum;
    QList<bj::object> m_presets;
    QSet<QString> m_busy;
    std::optional<QString> m_error;
    PagePolling m_pagePolling;
};
