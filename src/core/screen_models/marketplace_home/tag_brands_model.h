#pragma once

// The brands that carry one business type, in global display order, filtered by their active
// flag. Only the newest load is shown; one it replaced is ignored when it finishes.

#include "app_export.h"
#include "models/brand_type_tag.h"
#include "models/restaurant_brand.h"
#include "services/brand_type_tags_service.h"

#include <QObject>
#include <QCoroTask>

#include <optional>

class APP_EXPORT TagBrandsModel : public QObject
{
    Q_OBJECT
public:
    enum class Phase { loading,
                       failed,
                       loaded };

    TagBrandsModel(BrandTypeTag tag, BrandTypeTagsService service, QObject *parent = nullptr);

    const BrandTypeTag &tag() const { return m_tag; }
    std::optional<bool> filter() const { return m_filter; }
    Phase phase() const { return m_phase; }
    const QList<RestaurantBrand> &brands() const { return m_brands; }
    const QString &errorText() const { return m_error; }

    // A new load for the filter, also when it is the current one.
    QCoro::Task<void> load(std::optional<bool> filter);

Q_SIGNALS:
    void changed();

private:
    BrandTypeTag m_tag;
    BrandTypeTagsService m_service;
    std::optional<bool> m_filter;
    Phase m_phase = Phase::loading;
    QList<RestaurantBrand> m_brands;
    QString m_error;
    quint64 m_generation = 0;
};
