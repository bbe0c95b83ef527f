/*
 * Drives both loading and saving through one coroutine, run(): it marks the model busy, checks the
 * profile and the token, asks AdminApiService for the request and copies the answer into the
 * stored and the edited values. The setters change only the edited values, and isDirty() compares
 * the two sets. changed() tells listeners to read the getters again. A failed request becomes
 * error text and leaves the edits as they were.
 */
#include "screen_models/marketplace_home/marketplace_visibility_model.h"

#include "api/admin_api_service.h"
#include "services/admin_session.h"
#include "services/tenant_capabilities_service.h"

#include <QPointer>

MarketplaceVisibilityModel::MarketplaceVisibilityModel(QObject *parent)
    : QObject(parent)
{
}

bool MarketplaceVisibilityModel::isDirty() const
{
    // False until the first answer is stored, since there is nothing to compare with before that.
    return m_loaded && (m_loaded->radiusDisplayMode != m_mode || m_loaded->showTooFarBranches != m_showTooFar);
}

void MarketplaceVisibilityModel::setMode(const QString &mode)
{
    if (m_busy || mode == m_mode)
        return;
    m_mode = mode;
    Q_EMIT changed();
}

void MarketplaceVisibilityModel::setShowTooFar(bool show)
{
    if (m_busy || show == m_showTooFar)
        return;
    m_showTooFar = show;
    Q_EMIT changed();
}

QCoro::Task<void> MarketplaceVisibilityModel::run(bool save)
{
    if (m_busy)
        co_return;
    m_busy = true;
    m_saving = save;
    m_error.reset();
    Q_EMIT changed();

    QPointer<MarketplaceVisibilityModel> self(this);
    // Taken before the first suspension, so the comparison after the request can tell whether the
    // tenant changed while it ran.
    const std::optional<QString> tenant = AdminSession::instance().tenantId();
    MarketplaceVisibilitySettings edited;
    edited.radiusDisplayMode = m_mode;
    edited.showTooFarBranches = m_showTooFar;
    try {
        const auto profile = AdminSession::instance().profile();
        if (!profile || profile->role() != AdminRole::tenantOwner)
            throw AdminApiException(QStringLiteral("Only the tenant owner can change these settings."));
        const std::optional<QString> token = co_await AdminSession::instance().getValidAccessToken();
        if (!token || token->isEmpty())
            throw AdminApiException(QStringLiteral("Please sign in again."));
        MarketplaceVisibilitySettings answer;
        if (save) {
            QCoro::Task<MarketplaceVisibilitySettings> saving = AdminApiService::instance().saveMarketplaceVisibility(*token, edited);
            answer = co_await std::move(saving);
        } else {
            QCoro::Task<MarketplaceVisibilitySettings> loading = AdminApiService::instance().fetchMarketplaceVisibility(*token);
            answer = co_await std::move(loading);
        }
        if (AdminSession::instance().tenantId() == tenant) {
            if (save) {
                // The capabilities are refreshed before the answer is stored; if this throws, the
                // handlers below set the error and m_loaded keeps its old value.
                QCoro::Task<std::optional<TenantCapabilities>> refreshing = TenantCapabilitiesService::instance().refresh();
                co_await std::move(refreshing);
            }
            if (!self || !self->shown())
                co_return;
            // The edited values take the server's answer, not what was sent, so isDirty() is false
            // from here.
            m_loaded = answer;
            m_mode = answer.radiusDisplayMode;
            m_showTooFar = answer.showTooFarBranches;
            if (save && m_success)
                m_success(QStringLiteral("Visibility settings saved."));
        }
    } catch (const AdminApiException &error) {
        if (self && self->shown())
            m_error = error.toString();
    } catch (const std::exception &error) {
        if (self && self->shown())
            m_error = QString::fromUtf8(error.what());
    }
    if (!self || !self->shown())
        co_return;
    m_busy = false;
    m_saving = false;
    Q_EMIT changed();
}
