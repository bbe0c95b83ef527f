#pragma once

#include "app_export.h"
#include "api/admin_api_service.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The category endpoints as the category screens reach them. Stateless. Every write that
// succeeds raises MenuWriteEvents (the catalog refresh service marks the change), so cached copies are
// dropped and open menu screens reload; a failed write signals nothing.
class APP_EXPORT CategoryApiHandler
{
public:
    static CategoryApiHandler &instance();

    // Every category of the brand, active or not.
    QCoro::Task<QList<bj::object>> fetchMenuCategories(QString accessToken, std::optional<QString> brandId,
                                                       bool forceRefresh = false);
    // Only categories whose "isActive" (missing counts as true) equals `active`; none given: active ones.
    QCoro::Task<QList<bj::object>> fetchCategories(QString accessToken, std::optional<QString> brandId,
                                                   std::optional<bool> active = std::nullopt);
    QCoro::Task<QList<bj::object>> fetchSubcategories(QString accessToken, QString categoryId,
                                                      bool includeInactive = false);

    QCoro::Task<bj::object> createCategory(QString accessToken, AdminApiService::CategoryCreateInput input);
    QCoro::Task<bj::object> updateCategory(QString accessToken, AdminApiService::CategoryUpdateInput input);
    QCoro::Task<bj::object> updateCategoryDiscount(QString accessToken, AdminApiService::CategoryDiscountInput input);
    QCoro::Task<bj::object> setCategoryFeatured(QString accessToken, QString categoryId, bool featured);
    // Signals a change even when no id was left to send.
    QCoro::Task<QList<bj::object>> bulkUpdateCategoryDisplayOrder(QString accessToken, std::optional<QString> brandId,
                                                                  QStringList categoryIds);
    QCoro::Task<void> deleteCategory(QString accessToken, QString categoryId);
    QCoro::Task<bj::object> saveSubcategory(QString accessToken, QString categoryId, bj::object subcategory,
                                            std::optional<QString> subcategoryId);
    QCoro::Task<void> deleteSubcategory(QString accessToken, QString categoryId, QString subcategoryId);

private:
    CategoryApiHandler() = default;
};
