#pragma once

// Branches, restaurant brands, brand staff accounts, business types, the business profile and
// the tenant's capabilities (definitions in admin_api_service_branches.cpp).
// Ids go into the path as one encoded segment each; ids documented as UUIDs are checked
// and trimmed first. Local refusals are AdminApiExceptions without status.

#include "api/admin_api_core.h"

class APP_EXPORT AdminBranchEndpoints : public virtual AdminApiCore
{
public:
    // Branches. A brand filter that is not a UUID means the whole tenant and is left out.
    QCoro::Task<QList<bj::object>> fetchBranches(QString accessToken, std::optional<QString> brandId);
    QCoro::Task<QList<bj::object>> fetchAccessibleBranches(QString accessToken,
                                                           std::optional<QString> brandId = std::nullopt);
    // No branch id: create (POST); else update (PUT). "tenantId" is never sent.
    QCoro::Task<bj::object> saveBusinessBranch(QString accessToken, std::optional<QString> branchId,
                                               bj::object branch);
    QCoro::Task<QList<bj::object>> fetchBranchAssignments(QString accessToken, QString branchId);
    QCoro::Task<void> removeBranchAssignment(QString accessToken, QString branchId, QString userId);

    // Restaurant brands. Null values are dropped from the brand map; with logo bytes the
    // write goes as multipart with the logo as "brand-logo.png".
    QCoro::Task<QList<bj::object>> fetchRestaurantBrands(QString accessToken, bool active = true);
    QCoro::Task<bj::object> createRestaurantBrand(QString accessToken, bj::object brand,
                                                  std::optional<QByteArray> logoBytes = std::nullopt);
    QCoro::Task<bj::object> updateRestaurantBrand(QString accessToken, QString brandId, bj::object brand,
                                                  std::optional<QByteArray> logoBytes = std::nullopt,
                                                  bool removeLogo = false);
    // No brand id: sends "defaultBrandId": null.
    QCoro::Task<bj::object> setDefaultBrand(QString accessToken, std::optional<QString> brandId);
    // No brand id: the tenant's business profile; else that brand's links.
    QCoro::Task<bj::object> replaceSocialMediaLinks(QString accessToken, std::optional<QString> brandId,
                                                    bj::object links);
    QCoro::Task<bj::object> fetchBusinessProfile(QString accessToken);

    // Brand staff accounts and assignments.
    QCoro::Task<QList<bj::object>> fetchBrandUsers(QString accessToken, QString brandId);
    // No user id: create with the role checked and the branch ids; else update without
    // "role" and without branch ids.
    QCoro::Task<bj::object> saveBrandUser(QString accessToken, QStringList branchIds, QString brandId,
                                          bj::object account, std::optional<QString> userId);
    QCoro::Task<void> deleteBrandUser(QString accessToken, QString brandId, QString userId);
    QCoro::Task<QList<bj::object>> fetchRestaurantBrandAssignments(QString accessToken, QString brandId);
    // kind "manager"/"managers" → ".../assignments/managers", "staff" → ".../staff", else none.
    QCoro::Task<bj::object> assignRestaurantBrandUsers(QString accessToken, QString brandId,
                                                       QString assignmentKind, QStringList userIds);
    QCoro::Task<void> removeRestaurantBrandAssignment(QString accessToken, QString brandId, QString userId);

    // Business types (brand type tags on the wire).
    struct BrandTypeTagInput {
        std::optional<QString> code; // sent on create only, when not blank
        bool isActive = true;
        QString name;
        std::optional<QString> tagId; // none: create
    };
    QCoro::Task<bj::object> fetchBrandTypeTags(QString accessToken, std::optional<bool> active = std::nullopt);
    QCoro::Task<bj::object> fetchBrandTypeTag(QString accessToken, QString tagId);
    QCoro::Task<bj::object> saveBrandTypeTag(QString accessToken, BrandTypeTagInput tag);
    QCoro::Task<void> deleteBrandTypeTag(QString accessToken, QString tagId);
    QCoro::Task<bj::object> fetchTagBrands(QString accessToken, std::optional<bool> active, QString tagId);

    // Tenant capabilities and the usage counted against their quotas.
    QCoro::Task<bj::object> fetchTenantCapabilities(QString accessToken);
    // "brandId" is sent as given, only when given.
    QCoro::Task<bj::object> fetchOnboardingUsage(QString accessToken, std::optional<QString> brandId);

protected:
    AdminBranchEndpoints() = default;
};
