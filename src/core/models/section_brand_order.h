#pragma once

// The brands of one custom homepage section in their order, as the server computes it.

#include "app_export.h"
#include "models/marketplace_home_section.h"
#include "models/restaurant_brand.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct APP_EXPORT SectionBrandEntry {
    RestaurantBrand brand;
    // The brand's place in the whole section from 0, also when the answer is limited to a type.
    qint64 sectionSortOrder = 0;

    bool operator==(const SectionBrandEntry &) const = default;
};

struct APP_EXPORT SectionBrandOrder {
    QString sectionId;
    QString title;
    QStringList businessTypes;
    std::optional<QString> businessType; // none: the whole section
    bool hasCustomOrder = false;
    QString updatedAt; // the version sent back with the next save
    QList<SectionBrandEntry> brands;

    // Strict; throws MarketplaceHomeFormatError for a value of another kind.
    static SectionBrandOrder fromMap(const bj::object &map);

    bool operator==(const SectionBrandOrder &) const = default;
};
