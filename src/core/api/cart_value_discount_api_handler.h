#pragma once

#include "app_export.h"
#include "api/admin_api_core.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// The cart value discount calls as the settings card reaches them. Stateless: each member
// forwards to AdminApiService::instance() and passes its answer and failures on.
class APP_EXPORT CartValueDiscountApiHandler
{
public:
    // The four values of a rule as the updates send them (major units; no cap is null).
    struct RuleValues {
        qint64 discountPercent = 1;
        bool enabled = false;
        std::optional<double> maximumDiscount;
        double minimumCartValue = 0;
    };

    static CartValueDiscountApiHandler &instance();

    QCoro::Task<bj::object> getTenantDefault(QString accessToken);
    QCoro::Task<bj::object> listBranches(QString accessToken);
    QCoro::Task<bj::object> getBranch(QString accessToken, QString branchId);
    // Always for all branches.
    QCoro::Task<bj::object> updateTenantDefault(QString accessToken, RuleValues values);
    QCoro::Task<bj::object> updateBranch(QString accessToken, QString branchId, RuleValues values);

private:
    CartValueDiscountApiHandler() = default;
};
