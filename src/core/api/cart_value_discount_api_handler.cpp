/*
 * Reads and updates the cart value discount rule, for the tenant default or for one branch,
 * through AdminApiService. Reads pass straight through; both updates first turn their RuleValues
 * into the service's input with cartDiscountInput, so the two send the same shape.
 */
#include "api/cart_value_discount_api_handler.h"
#include "api/admin_api_service.h"

namespace {

AdminApiService::CartValueDiscountInput cartDiscountInput(const CartValueDiscountApiHandler::RuleValues &values)
{
    AdminApiService::CartValueDiscountInput input;
    input.discountPercent = values.discountPercent;
    input.enabled = values.enabled;
    // Tests whether a cap was given, not its size: an unset optional becomes JSON null, while a
    // cap of 0 stays the number 0.
    input.maximumDiscount = values.maximumDiscount ? bj::value(*values.maximumDiscount) : bj::value(nullptr);
    input.minimumCartValue = values.minimumCartValue;
    return input;
}

} // namespace

CartValueDiscountApiHandler &CartValueDiscountApiHandler::instance()
{
    static CartValueDiscountApiHandler handler;
    return handler;
}

QCoro::Task<bj::object> CartValueDiscountApiHandler::getTenantDefault(QString accessToken)
{
    return AdminApiService::instance().fetchCartValueDiscount(std::move(accessToken));
}

QCoro::Task<bj::object> CartValueDiscountApiHandler::listBranches(QString accessToken)
{
    return AdminApiService::instance().fetchBranchCartValueDiscounts(std::move(accessToken));
}

QCoro::Task<bj::object> CartValueDiscountApiHandler::getBranch(QString accessToken, QString branchId)
{
    return AdminApiService::instance().fetchBranchCartValueDiscount(std::move(accessToken), std::move(branchId));
}

QCoro::Task<bj::object> CartValueDiscountApiHandler::updateTenantDefault(QString accessToken, RuleValues values)
{
    // The input is built from copies before this method returns, so nothing sent later refers back
    // to values.
    return AdminApiService::instance().updateCartValueDiscount(std::move(accessToken), cartDiscountInput(values));
}

QCoro::Task<bj::object> CartValueDiscountApiHandler::updateBranch(QString accessToken, QString branchId,
                                                                  RuleValues values)
{
    return AdminApiService::instance().updateBranchCartValueDiscount(std::move(accessToken), std::move(branchId),
                                                                     cartDiscountInput(values));
}
