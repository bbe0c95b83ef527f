#pragma once

#include "app_export.h"
#include "models/admin_role.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTime>

#include <exception>
#include <functional>
#include <optional>

// What the engagement editor edits: the selected brand's preparation estimate, the shown
// branch's headline notice, or the tenant's WhatsApp contact button.
enum class EngagementEditorKind { preparation,
                                  headline,
                                  whatsapp };

struct EngagementEditorConfig {
    EngagementEditorKind kind = EngagementEditorKind::preparation;
    std::optional<QString> branchId; // the headline's branch
    std::optional<QString> brandId;  // the estimate's brand
};

// The buttons of the engagement card, in their order.
enum class EngagementCardButton { preparation,
                                  headline,
                                  presets,
                                  whatsapp,
                                  meta };

struct EngagementCardInput {
    std::optional<AdminRole> role;          // none: nobody signed in
    std::optional<QString> profileBrandId;  // the signed-in profile's brand
    std::optional<QString> selectedBrandId; // the selected brand, when it is among the loaded brands
    std::optional<QString> branchId;        // the branch the settings page shows
};

// The buttons the card shows; none (and no card) unless an owner or a branch manager is signed
// in. A manager may set the estimate of the profile's own brand only.
APP_EXPORT QList<EngagementCardButton> engagementCardButtons(const EngagementCardInput &input);

// The editor's form for one kind: it reads the stored settings as soon as it is created, keeps
// what is typed, and saves. It belongs to the account signed in when it was created: a load
// that ends under another tenant applies nothing, and a save under another tenant does nothing.
// The headline's start and end are local date-times chosen through the picker port (a day, then
// a time of day); while a picker is open neither Save nor the tiles respond.
class APP_EXPORT EngagementEditorModel : public QObject
{
    Q_OBJECT
public:
    static constexpr int headlineLimit = 500;
    static constexpr int whatsAppLimit = 50;

    struct DatePick {
        QDate first;
        QDate initial;
        QDate last;
        QString title;
        QString subtitle;
    };
    using DatePicker = std::function<QCoro::Task<std::optional<QDate>>(DatePick)>;
    using TimePicker = std::function<QCoro::Task<std::optional<QTime>>(QString helpText, QTime initial)>;

    explicit EngagementEditorModel(EngagementEditorConfig config, QObject *parent = nullptr);
    ~EngagementEditorModel() override;
    // The dialog closed: nothing more is applied or reported.
    void dispose();

    void setPickers(DatePicker datePicker, TimePicker timePicker);

    // Reads the stored settings again, replacing what was typed ("Reload settings").
    QCoro::Task<void> load();
    // True when saved: the dialog then closes with closingMessage(). False when nothing ran or
    // the save failed (error() says why, everything typed stays).
    QCoro::Task<bool> save();

    // Tapping a tile: a day, then a time; a cancelled step leaves the value as it was.
    QCoro::Task<void> pick(bool start);
    void clearStart();
    void clearEnd();
    void clearHeadline();
    QCoro::Task<void> saveAsPreset();
    QCoro::Task<void> deletePreset(QString text);
    void usePreset(const QString &text);

    // Typed values; ignored while saving.
    void setText(const QString &text);
    void setMinimum(const QString &text);
    void setMaximum(const QString &text);
    void setEnabled(bool on);
    void setShowOnWebsite(bool on);
    void setShowOnMobileApp(bool on);

    EngagementEditorKind kind() const { return m_config.kind; }
    const EngagementEditorConfig &config() const { return m_config; }
    const QString &text() const { return m_text; }
    const QString &minimum() const { return m_minimum; }
    const QString &maximum() const { return m_maximum; }
    bool isLoading() const { return m_loading; }
    bool isLoaded() const { return m_loaded; }
    bool isSaving() const { return m_saving; }
    bool isPicking() const { return m_picking; }
    bool enabled() const { return m_enabled; }
    bool showOnWebsite() const { return m_showOnWebsite; }
    bool showOnMobileApp() const { return m_showOnMobileApp; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QDateTime> &startsAt() const { return m_startsAt; }
    const std::optional<QDateTime> &endsAt() const { return m_endsAt; }
    const QStringList &localPresets() const { return m_localPresets; }
    const std::optional<QString> &tenantId() const { return m_tenantId; }
    // "Save changes" responds: nothing loading, the settings read, no picker open.
    bool canSave() const { return !m_loading && m_loaded && !m_picking; }
    // The tiles and their clear buttons respond.
    bool tilesEnabled() const { return !m_saving && !m_picking; }
    const std::optional<QString> &closingMessage() const { return m_closingMessage; }

    // A failure as the dialog shows it.
    static QString failureText(std::exception_ptr error);
    // Trimmed ASCII digits as a whole number; anything else (overflow included) is absent.
    static std::optional<qint64> minutesOf(const QString &text);

Q_SIGNALS:
    void changed();

private:
    bool sameTenant() const;
    bool gone() const { return m_disposed; }
    QCoro::Task<void> saveKind();
    QCoro::Task<void> refreshPresets();

    EngagementEditorConfig m_config;
    std::optional<QString> m_tenantId;
    DatePicker m_datePicker;
    TimePicker m_timePicker;
    QString m_text;
    QString m_minimum;
    QString m_maximum;
    bool m_loading = true;
    bool m_loaded = false;
    bool m_saving = false;
    bool m_enabled = false;
    bool m_showOnWebsite = false;
    bool m_showOnMobileApp = false;
    bool m_picking = false;
    bool m_disposed = false;
    quint64 m_loadGeneration = 0;
    std::optional<QString> m_error;
    std::optional<QDateTime> m_startsAt;
    std::optional<QDateTime> m_endsAt;
    QStringList m_localPresets;
    std::optional<QString> m_closingMessage;
};
