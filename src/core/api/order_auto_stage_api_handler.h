#pragma once

// The client of automatic order progression: the branches' settings and the write of one
// branch. The card talks to the server only through OrderAutoStageRepository.

#include "app_export.h"
#include "api/admin_api_service.h"
#include "models/order_auto_stage_settings.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class AdminApiService;
class ApiPath;
class FormQuery;

// The message for a stage wait typed as text, or none when it is a whole number of minutes
// in the allowed range.
APP_EXPORT std::optional<QString> validateStageTimeout(const QString &text);

class APP_EXPORT OrderAutoStageRepository
{
public:
    virtual ~OrderAutoStageRepository() = default;
    // The settings of the branches the caller may see; of one brand when a brand id is given.
    virtual QCoro::Task<OrderAutoStageSettingsList> list(std::optional<QString> brandId) = 0;
    // Saves one branch; answers the server's record of that branch.
    virtual QCoro::Task<OrderAutoStageSetting> updateBranch(QString branchId, bool enabled, qint64 stageTimeoutMinutes) = 0;
    // Writes one setting to every branch in the caller's scope (of one brand when given).
    virtual QCoro::Task<OrderAutoStageBulkResult> updateAll(std::optional<QString> brandId, bool enabled,
                                                            qint64 stageTimeoutMinutes)
        = 0;
};

class APP_EXPORT OrderAutoStageApiHandler : public OrderAutoStageRepository
{
public:
    static constexpr std::chrono::seconds requestLimit{30};
    static inline const QString signInAgainMessage = QStringLiteral("Please sign in again.");

    using TokenReader = std::function<QString()>;
    using TenantReader = std::function<std::optional<QString>()>;

    // The readers are asked at each request; the token is not refreshed here.
    OrderAutoStageApiHandler(AdminApiService &api, TokenReader accessToken, TenantReader tenantId);

    QCoro::Task<OrderAutoStageSettingsList> list(std::optional<QString> brandId) override;
    QCoro::Task<OrderAutoStageSetting> updateBranch(QString branchId, bool enabled, qint64 stageTimeoutMinutes) override;
    QCoro::Task<OrderAutoStageBulkResult> updateAll(std::optional<QString> brandId, bool enabled,
                                                    qint64 stageTimeoutMinutes) override;

    // {"enabled", "stageTimeoutMinutes"}, or an AdminApiException with the wait's message.
    static bj::object payload(bool enabled, qint64 stageTimeoutMinutes);
    // The trimmed id when it is a UUID, else AdminApiException "A valid branch or brand ID is
    // required.".
    static QString id(const QString &value);
    // One exchange: 401 without a token, the API's own errors, TimeoutError after 30 s, and a
    // MarketingFormatError "Invalid settings response." unless the reply is a JSON object.
    QCoro::Task<bj::object> request(QString method, ApiPath path, std::optional<bj::object> body,
                                    std::optional<FormQuery> query);

private:
    AdminApiService *m_api;
    TokenReader m_accessToken;
    TenantReader m_tenantId;
};
