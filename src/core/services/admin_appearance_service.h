#pragma once

#include "app_export.h"
#include "platform/preference_keys.h"
#include "models/admin_appearance_settings.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

class PreferencesStore;

// The device's chosen look for the whole process. Starts with the defaults; load() reads the
// saved choice once after the first frame; update() and reset() change it at once and then
// persist. Listeners hear `changed` synchronously, before any write starts.
class APP_EXPORT AdminAppearanceService : public QObject
{
    Q_OBJECT
public:
    static inline const QString fontKey = PreferenceKeys::appearanceFont.key();
    static inline const QString primaryColorKey = PreferenceKeys::appearancePrimaryColor.key();
    static inline const QString accentColorKey = PreferenceKeys::appearanceAccentColor.key();
    static inline const QString textScaleKey = PreferenceKeys::appearanceTextScale.key();

    // `store` null: PreferencesStore::instance() at the time of each call.
    explicit AdminAppearanceService(PreferencesStore *store = nullptr, QObject *parent = nullptr);

    static AdminAppearanceService &instance();
    // Replaces the process-wide service (not owned); nullptr restores the built-in one.
    static void setInstance(AdminAppearanceService *service);

    const AdminAppearanceSettings &settings() const { return m_settings; }
    bool isLoaded() const { return m_loaded; }

    // Reads the saved choice once; later calls (also while the first runs) do nothing.
    // Never fails: anything unreadable leaves the defaults.
    QCoro::Task<void> load();
    // Completes when the four keys are written; at once when nothing changed. A failed
    // write reaches the caller; the new settings stay in force.
    QCoro::Task<void> update(AdminAppearanceSettings::Changes changes);
    // Back to the defaults (notifying only when they differ) and the four keys removed.
    QCoro::Task<void> reset();

Q_SIGNALS:
    void changed();

private:
    PreferencesStore &store() const;
    QCoro::Task<void> persist(AdminAppearanceSettings settings);
    QCoro::Task<AdminAppearanceSettings> readSaved();

    QPointer<PreferencesStore> m_store;
    bool m_hasStore = false;
    AdminAppearanceSettings m_settings;
    bool m_loaded = false;
    bool m_loadStarted = false;
};
