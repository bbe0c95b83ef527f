#pragma once

// The shared marketplace's configuration (definitions in admin_api_service_marketplace_config.cpp).
// Section and order ids go into the path as one encoded segment each. 30 s limit each.
// Visibility answers that the settings reader refuses throw its
// MarketplaceVisibilityFormatError (models/marketplace_visibility_settings.h).

#include "api/admin_api_core.h"

class APP_EXPORT AdminMarketplaceConfigEndpoints : public virtual AdminApiCore
{
public:
    QCoro::Task<bj::object> fetchMarketplaceHomeSections(QString accessToken);
    QCoro::Task<bj::object> fetchMarketplaceHomeSection(QString accessToken, QString sectionId);
    // No section id: create (POST, 201 only); else update (PUT, 200 only).
    QCoro::Task<bj::object> saveMarketplaceHomeSection(QString accessToken, bj::object section,
                                                       std::optional<QString> sectionId);
    // 204 only.
    QCoro::Task<void> deleteMarketplaceHomeSection(QString accessToken, QString sectionId);
    QCoro::Task<bj::object> reorderMarketplaceHomeSections(QString accessToken, QStringList sectionIds);
    QCoro::Task<bj::object> fetchMarketplaceDefaultSections(QString accessToken);
    QCoro::Task<bj::object> saveMarketplaceDefaultSections(QString accessToken, QList<bj::object> sections);

    // "businessType" only when given (an empty one is sent empty).
    QCoro::Task<bj::object> fetchSectionBrands(QString accessToken, std::optional<QString> businessType,
                                               QString sectionId);
    QCoro::Task<bj::object> saveSectionBrandOrder(QString accessToken, QStringList brandIds,
                                                  std::optional<QString> businessType, QString expectedUpdatedAt,
                                                  QString sectionId);
    QCoro::Task<bj::object> resetSectionBrandOrder(QString accessToken, QString sectionId);

    QCoro::Task<struct MarketplaceVisibilitySettings> fetchMarketplaceVisibility(QString accessToken);
    // A value the settings reader refuses is never sent.
    QCoro::Task<struct MarketplaceVisibilitySettings> saveMarketplaceVisibility(
        QString accessToken, struct MarketplaceVisibilitySettings settings);

    // 1 to 100 distinct ids, each exactly UUID-shaped (any version), else "Select between 1 and
    // 100 distinct brands." without a request.
    QCoro::Task<bj::object> acceptMarketplaceBrands(QString accessToken, QStringList brandIds, QString orderId);

protected:
    AdminMarketplaceConfigEndpoints() = default;
};
