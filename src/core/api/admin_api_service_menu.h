#pragma once

// Menu categories and subcategories (definitions in admin_api_service_menu.cpp).
// Ids go into the path as one encoded segment each; ids documented as UUIDs are checked and
// trimmed first. JSON exchanges have a 30 s limit, a write with an image only the transport's
// own. Local refusals are AdminApiExceptions without status. These methods never signal a menu
// change: the facade CategoryApiHandler does, after a write succeeded.

#include "api/admin_api_core.h"

class APP_EXPORT AdminCategoryEndpoints : public virtual AdminApiCore
{
public:
    // Categories and subcategories.
    QCoro::Task<QList<bj::object>> fetchCategories(QString accessToken, std::optional<QString> brandId,
                                                   std::optional<bool> active = std::nullopt);
    // A missing "subcategories" list is "Invalid subcategory response.".
    QCoro::Task<QList<bj::object>> fetchSubcategories(QString accessToken, QString categoryId,
                                                      bool includeInactive);
    struct CategoryCreateInput {
        std::optional<QString> brandId;
        QString description;
        bj::object discountFields; // the category screen's own fields, sent as they are
        qint64 displayOrder = 0;
        std::optional<QByteArray> imageBytes; // given: multipart with "category-image.png"
        bool isFeatured = false;
        QString name;
    };
    QCoro::Task<bj::object> createCategory(QString accessToken, CategoryCreateInput input);
    struct CategoryUpdateInput {
        std::optional<QString> brandId;
        QString categoryId;
        std::optional<QString> description;
        bj::object discountFields;
        qint64 displayOrder = 0;
        std::optional<QByteArray> imageBytes;
        bool isActive = true;
        bool isFeatured = false;
        std::optional<QString> name;
        bool removeImage = false;
    };
    QCoro::Task<bj::object> updateCategory(QString accessToken, CategoryUpdateInput input);
    struct CategoryDiscountInput {
        std::optional<QString> branchId; // required (a UUID) for the scope "BRANCH"
        QString categoryId;
        qint64 discountPercent = 0; // clamped to 0..100
        bj::object discountFields;
        QString scope; // trimmed and upper-cased
    };
    QCoro::Task<bj::object> updateCategoryDiscount(QString accessToken, CategoryDiscountInput input);
    QCoro::Task<bj::object> setCategoryFeatured(QString accessToken, QString categoryId, bool featured);
    // Ids trimmed, blank ones dropped; none left: no request and an empty list.
    QCoro::Task<QList<bj::object>> bulkUpdateCategoryDisplayOrder(QString accessToken,
                                                                  std::optional<QString> brandId,
                                                                  QStringList categoryIds);
    QCoro::Task<void> deleteCategory(QString accessToken, QString categoryId);
    // No subcategory id: create (POST, 201 only); else update (PUT, 200 only).
    QCoro::Task<bj::object> saveSubcategory(QString accessToken, QString categoryId, bj::object subcategory,
                                            std::optional<QString> subcategoryId);
    QCoro::Task<void> deleteSubcategory(QString accessToken, QString categoryId, QString subcategoryId);

protected:
    AdminCategoryEndpoints() = default;
};
