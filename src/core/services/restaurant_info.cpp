/*
 * Holds the restaurant name on display and its saved copy in the preferences. Changes pass through
 * show, which signals only a different text; load tries the saved name, then the session's
 * profile, then a branch fetched from the API.
 */
#include "services/restaurant_info.h"

#include "platform/preferences_store.h"
#include "services/admin_session.h"
#include "api/branch_api_handler.h"

const QString RestaurantInfo::defaultName = QStringLiteral("Restaurant");

RestaurantInfo &RestaurantInfo::instance()
{
    static RestaurantInfo info;
    return info;
}

void RestaurantInfo::show(const QString &name)
{
    if (m_restaurantName == name)
        return;
    m_restaurantName = name;
    Q_EMIT restaurantNameChanged(name);
}

void RestaurantInfo::reset()
{
    show(defaultName);
}

QCoro::Task<void> RestaurantInfo::saveRestaurantName(QString name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        co_return;
    // Shown before the write, so the new name is visible even if saving fails.
    show(trimmed);
    co_await PreferencesStore::instance().setString(AdminSession::restaurantNameKey, trimmed);
}

QCoro::Task<void> RestaurantInfo::clear()
{
    reset();
    co_await PreferencesStore::instance().remove(AdminSession::restaurantNameKey);
}

QCoro::Task<void> RestaurantInfo::load()
{
    // A name read for one account is never shown after the account changed meanwhile.
    const auto owner = AdminSession::instance().profile();
    // Profile objects are compared by pointer, so a replaced profile object counts as a change of
    // account even if it describes the same one.
    const auto sameAccount = [owner] { return AdminSession::instance().profile() == owner; };
    const auto saved = co_await PreferencesStore::instance().getString(AdminSession::restaurantNameKey);
    if (!sameAccount())
        co_return;
    if (saved && !saved->trimmed().isEmpty()) {
        show(saved->trimmed());
        co_return;
    }
    if (const auto profile = AdminSession::instance().profile()) {
        const QString fromProfile = profile->restaurantName().trimmed();
        if (!fromProfile.isEmpty()) {
            co_await saveRestaurantName(fromProfile);
            co_return;
        }
    }
    // Last resort: the first branch the user may open names the place.
    QString branchName;
    try {
        const auto token = co_await AdminSession::instance().getValidAccessToken();
        if (!token || token->trimmed().isEmpty())
            co_return;
        SessionFanOut &fanOut = AdminSession::instance().fanOut();
        // Loading the brands settles the selection, so the id passed to the branch request below
        // reflects it.
        co_await fanOut.ensureBrandsLoaded();
        const auto branches = co_await BranchApiHandler::instance().fetchAccessibleBranches(
            *token, fanOut.selectedBrandIdForApi());
        if (!branches.isEmpty()) {
            const bj::value first(branches.first());
            branchName = jsonread::text(jsonread::field(&first, "name")).trimmed();
        }
    } catch (...) {
        co_return;
    }
    // The account is checked again because the token, brand and branch requests all suspended
    // since the last check.
    if (!branchName.isEmpty() && sameAccount())
        show(branchName);
}
