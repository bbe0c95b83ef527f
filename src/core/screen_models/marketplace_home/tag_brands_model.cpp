/*
 * Loads the brands of one tag and publishes the outcome as a phase with either a list or an error
 * text. Each load() empties the previous result first and takes a new generation number, which
 * decides whether its answer still counts.
 */
#include "screen_models/marketplace_home/tag_brands_model.h"

#include <QPointer>

TagBrandsModel::TagBrandsModel(BrandTypeTag tag, BrandTypeTagsService service, QObject *parent)
    : QObject(parent), m_tag(std::move(tag)), m_service(std::move(service))
{
}

QCoro::Task<void> TagBrandsModel::load(std::optional<bool> filter)
{
    const quint64 generation = ++m_generation;
    m_filter = filter;
    m_phase = Phase::loading;
    m_brands.clear();
    m_error.clear();
    Q_EMIT changed();

    QPointer<TagBrandsModel> self(this);
    const BrandTypeTagsService service = m_service;
    const QString tagId = m_tag.id();
    std::optional<QList<RestaurantBrand>> brands;
    QString failure;
    try {
        QCoro::Task<QList<RestaurantBrand>> loading = service.brands(tagId, filter);
        brands = co_await std::move(loading);
    } catch (...) {
        failure = brandTypeError(std::current_exception());
    }
    // With load(true) as generation 1 and load(false) as 2, the first answer finds 1 against 2 and
    // stops.
    if (!self || generation != self->m_generation)
        co_return;
    if (brands) {
        m_brands = std::move(*brands);
        m_phase = Phase::loaded;
    } else {
        m_error = failure;
        m_phase = Phase::failed;
    }
    Q_EMIT changed();
}
