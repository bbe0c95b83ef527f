/*
 * Keeps the chosen appearance in memory and mirrors it to four preference keys. load() replaces
 * the defaults with the saved choice in one go, while update() and reset() change the settings and
 * emit the signal before they touch the store. Their four store operations are started together
 * and awaited as a group, so a failure is reported only after all four have ended.
 */
#include "services/admin_appearance_service.h"

#include "platform/preferences_store.h"
#include "utils/async/first_failure.h"

#include <exception>
#include <stdexcept>
#include <vector>

namespace {
// Not owned: whoever sets it must reset it before destroying the service, or instance() would
// return a dangling reference.
AdminAppearanceService *g_appearanceOverride = nullptr;

// A saved value that exists with another type: the whole saved choice is unreadable.
struct WrongTypeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Awaits every started step, then rethrows the first failure: the steps were started
// together and each must finish before the caller hears of a failure.
QCoro::Task<void> awaitAllSteps(std::vector<QCoro::Task<void>> steps)
{
    FirstFailure failures;
    co_await failures.settleAll(steps);
    failures.rethrowIfAny();
}
} // namespace

AdminAppearanceService::AdminAppearanceService(PreferencesStore *store, QObject *parent)
    : QObject(parent), m_store(store), m_hasStore(store != nullptr)
{
}

AdminAppearanceService &AdminAppearanceService::instance()
{
    if (g_appearanceOverride)
        return *g_appearanceOverride;
    // Created on first use and never deleted, so it stays valid while other static objects are
    // destroyed at exit.
    static AdminAppearanceService *service = new AdminAppearanceService();
    return *service;
}

void AdminAppearanceService::setInstance(AdminAppearanceService *service)
{
    g_appearanceOverride = service;
}

PreferencesStore &AdminAppearanceService::store() const
{
    // A given store that has since been destroyed leaves the QPointer null, and the call falls
    // back to the process-wide store.
    if (m_hasStore && m_store)
        return *m_store;
    return PreferencesStore::instance();
}

QCoro::Task<AdminAppearanceSettings> AdminAppearanceService::readSaved()
{
    PreferencesStore &prefs = store();
    auto font = co_await prefs.getString(fontKey);
    // An empty result alone could mean a missing key, which is fine and gives the default, or a
    // value of another type. containsKey tells them apart, and one value of the wrong type gives
    // up all four.
    if (!font && co_await prefs.containsKey(fontKey))
        throw WrongTypeError("font");
    auto primary = co_await prefs.getInt(primaryColorKey);
    if (!primary && co_await prefs.containsKey(primaryColorKey))
        throw WrongTypeError("primary colour");
    auto accent = co_await prefs.getInt(accentColorKey);
    if (!accent && co_await prefs.containsKey(accentColorKey))
        throw WrongTypeError("accent colour");
    auto scale = co_await prefs.getDouble(textScaleKey);
    if (!scale && co_await prefs.containsKey(textScaleKey))
        throw WrongTypeError("text scale");

    AdminAppearanceSettings::Changes read;
    // An unknown font name is milder than a wrong type: only the font falls back to its default,
    // and the saved colours and scale still apply.
    read.fontChoice = adminFontChoiceFromName(font.value_or(QString()))
                          .value_or(AdminAppearanceSettings::defaultFontChoice);
    read.primaryColorValue = primary.value_or(AdminAppearanceSettings::defaultPrimaryColorValue);
    read.accentColorValue = accent.value_or(AdminAppearanceSettings::defaultAccentColorValue);
    read.textScale = scale.value_or(AdminAppearanceSettings::defaultTextScale);
    co_return AdminAppearanceSettings::defaults().copyWith(read);
}

QCoro::Task<void> AdminAppearanceService::load()
{
    if (m_loaded || m_loadStarted)
        co_return;
    // Set before the first suspension, so a call made during the read returns at once. That call's
    // completion therefore does not mean the settings are loaded; isLoaded() tells.
    m_loadStarted = true;
    // The service can be destroyed while the read is suspended; the guard is checked before any
    // member is touched again.
    QPointer<AdminAppearanceService> self(this);
    AdminAppearanceSettings loaded;
    try {
        loaded = co_await readSaved();
    } catch (...) {
        loaded = AdminAppearanceSettings::defaults();
    }
    if (!self)
        co_return;
    m_settings = loaded;
    m_loaded = true;
    // Emitted even when the result equals the defaults, so listeners also learn that loading has
    // ended.
    Q_EMIT changed();
}

QCoro::Task<void> AdminAppearanceService::update(AdminAppearanceSettings::Changes changes)
{
    const AdminAppearanceSettings next = m_settings.copyWith(changes);
    if (next == m_settings)
        co_return;
    m_settings = next;
    Q_EMIT changed();
    co_await persist(next);
}

QCoro::Task<void> AdminAppearanceService::reset()
{
    if (!m_settings.isDefault()) {
        m_settings = AdminAppearanceSettings::defaults();
        Q_EMIT changed();
    }
    // The keys are removed even when the settings already are the defaults: after a load that met
    // an unreadable value, memory holds the defaults while the store still holds the old entries.
    PreferencesStore &prefs = store();
    // QCoro tasks start when they are called, so all four removals are under way before the first
    // is awaited.
    std::vector<QCoro::Task<void>> removals;
    removals.push_back(prefs.remove(fontKey));
    removals.push_back(prefs.remove(primaryColorKey));
    removals.push_back(prefs.remove(accentColorKey));
    removals.push_back(prefs.remove(textScaleKey));
    co_await awaitAllSteps(std::move(removals));
}

QCoro::Task<void> AdminAppearanceService::persist(AdminAppearanceSettings settings)
{
    PreferencesStore &prefs = store();
    // All four keys are written even if one field changed, so a first change also saves the
    // defaults of the other three. The font goes out as the name that readSaved() parses back.
    std::vector<QCoro::Task<void>> writes;
    writes.push_back(prefs.setString(fontKey, adminFontChoiceName(settings.fontChoice())));
    writes.push_back(prefs.setInt(primaryColorKey, qint64(settings.primaryColorValue())));
    writes.push_back(prefs.setInt(accentColorKey, qint64(settings.accentColorValue())));
    writes.push_back(prefs.setDouble(textScaleKey, settings.textScale()));
    co_await awaitAllSteps(std::move(writes));
}
