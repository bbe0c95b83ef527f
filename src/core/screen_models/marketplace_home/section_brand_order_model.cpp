/*
 * Keeps two versions of a section's brands: the order as the service last returned it, and the
 * arranged list that dragging changes. use() fills both from an answer, the move methods alter
 * only the arranged list, and isDirty() compares the two. save() and reset() share commit(), which
 * sends the change and then either takes the answer or loads the section again. m_busy blocks
 * moves, discards and commits while a request runs, and it starts out set, so the first load() has
 * to finish before anything can be edited.
 */
#include "screen_models/marketplace_home/section_brand_order_model.h"

#include "api/admin_api_core.h"
#include "services/brand_type_tags_service.h"

#include <QPointer>

SectionBrandOrderUi::~SectionBrandOrderUi() = default;

SectionBrandOrderModel::SectionBrandOrderModel(MarketplaceHomeSection section, BrandTypeCatalog catalog,
                                               MarketplaceHomeSectionsService service, SectionBrandOrderUi *ui,
                                               QObject *parent)
    : QAbstractListModel(parent), m_section(std::move(section)), m_catalog(std::move(catalog)), m_service(std::move(service)),
      m_ui(ui), m_types(m_section.businessTypes)
{
}

int SectionBrandOrderModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_arranged.size());
}

QVariant SectionBrandOrderModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_arranged.size())
        return {};
    const RestaurantBrand &brand = m_arranged.at(index.row());
    // A filtered order can have gaps: entries with sectionSortOrder 0, 3 and 5 show positions 1, 4
    // and 6, and those numbers stay with the rows while the brands move. Without a matching entry
    // the row itself is counted from 1.
    const qint64 position = m_order && index.row() < m_order->brands.size() ? m_order->brands.at(index.row()).sectionSortOrder + 1
                                                                            : index.row() + 1;
    switch (role) {
    case idRole:
        return brand.id();
    case Qt::DisplayRole:
    case nameRole:
        return brand.name();
    case logoUrlRole:
        return brand.logoUrl();
    case activeRole:
        return brand.isActive();
    case positionRole:
        return position;
    case subtitleRole:
    case Qt::AccessibleTextRole:
        return positionLine(false, position, brand.isActive());
    default:
        return {};
    }
}

QString SectionBrandOrderModel::positionLine(bool global, qint64 position, bool active)
{
    return (global ? QStringLiteral("Global position ") : QStringLiteral("Section position ")) + QString::number(position)
        + QStringLiteral(" \u00B7 ") + (active ? QStringLiteral("Active") : QStringLiteral("Inactive"));
}

bool SectionBrandOrderModel::isDirty() const
{
    if (!m_order)
        return false;
    if (m_order->brands.size() != m_arranged.size())
        return true;
    // Ids are compared place by place, so moving a brand away and back again leaves nothing to
    // save.
    for (int i = 0; i < m_arranged.size(); ++i) {
        if (m_arranged.at(i).id() != m_order->brands.at(i).brand.id())
            return true;
    }
    return false;
}

QString SectionBrandOrderModel::title() const
{
    return m_order ? m_order->title : m_section.title;
}

QString SectionBrandOrderModel::subtitle() const
{
    return m_filter ? QString::fromUtf8("Drag to swap this type\u2019s positions. Other brands stay in place.")
                    : QStringLiteral("Drag to arrange all brands in this section.");
}

QString SectionBrandOrderModel::countLine() const
{
    if (!m_order)
        return {};
    const qsizetype count = m_order->brands.size();
    return QString::number(count) + (count == 1 ? QStringLiteral(" brand") : QStringLiteral(" brands")) + QStringLiteral(" \u00B7 ")
        + (m_order->hasCustomOrder ? QStringLiteral("Custom order") : QStringLiteral("Global order"));
}

QList<QPair<QString, QString>> SectionBrandOrderModel::filterChoices() const
{
    QList<QPair<QString, QString>> choices{{QString(), QStringLiteral("All business types")}};
    for (const QString &code : m_types) {
        // A code that the catalog does not know is offered under the code itself.
        const std::optional<BrandTypeTag> tag = m_catalog.find(code);
        QString label = code;
        if (tag)
            label = tag->isActive() ? tag->name() : tag->name() + QStringLiteral(" \u00B7 Inactive");
        choices.append({code, label});
    }
    return choices;
}

bool SectionBrandOrderModel::menuEnabled() const
{
    // Off while there are unsaved moves, because load() and a reset both replace the arranged
    // list.
    return !m_busy && !isDirty() && m_order.has_value();
}

bool SectionBrandOrderModel::resetEnabled() const
{
    // menuEnabled() has to come first: it establishes that m_order has a value before it is read.
    return menuEnabled() && m_order->hasCustomOrder;
}

void SectionBrandOrderModel::setArranged(QList<RestaurantBrand> brands)
{
    beginResetModel();
    m_arranged = std::move(brands);
    endResetModel();
}

void SectionBrandOrderModel::moveFromDrop(int from, int dropRow)
{
    if (m_busy || from < 0 || from >= m_arranged.size())
        return;
    // Taking the row out shifts the later ones up by one. With four rows, from 1 and dropRow 4
    // give place 3, while from 3 and dropRow 1 give place 1.
    int to = dropRow > from ? dropRow - 1 : dropRow;
    // A drop row beyond either end becomes the first or last place; the list is not empty here, as
    // `from` was found valid.
    to = std::clamp(to, 0, int(m_arranged.size()) - 1);
    if (to != from) {
        // Qt's own move counts the destination before removal, as the drop row does.
        beginMoveRows({}, from, from, {}, dropRow > from ? to + 1 : to);
        m_arranged.move(from, to);
        endMoveRows();
        // Positions belong to places: every row between the two places shows another one now.
        Q_EMIT dataChanged(index(std::min(from, to)), index(std::max(from, to)));
    }
    m_notice.reset();
    Q_EMIT changed();
}

void SectionBrandOrderModel::moveUp(int row)
{
    if (row > 0)
        moveFromDrop(row, row - 1);
}

void SectionBrandOrderModel::moveDown(int row)
{
    // The drop row lies behind the next brand: row 1 passes 3, which becomes place 2.
    if (row + 1 < m_arranged.size())
        moveFromDrop(row, row + 2);
}

void SectionBrandOrderModel::discard()
{
    if (m_busy || !m_order)
        return;
    // m_order is assigned to itself here; the effect is that the arranged list is rebuilt from it
    // and the moves are dropped.
    use(*m_order);
    Q_EMIT changed();
}

void SectionBrandOrderModel::use(const SectionBrandOrder &order)
{
    m_order = order;
    m_types = order.businessTypes;
    m_filter = order.businessType;
    QList<RestaurantBrand> brands;
    brands.reserve(order.brands.size());
    for (const SectionBrandEntry &entry : order.brands)
        brands.append(entry.brand);
    setArranged(std::move(brands));
}

QCoro::Task<void> SectionBrandOrderModel::load(std::optional<QString> businessType, std::optional<QString> notice)
{
    // There must be no early return on m_busy here: it is true before the first load, and commit()
    // calls this with it set.
    m_busy = true;
    m_filter = businessType;
    m_order.reset();
    setArranged({});
    m_error.reset();
    m_notice = notice;
    Q_EMIT changed();

    QPointer<SectionBrandOrderModel> self(this);
    // Copies held by the coroutine, so the request does not depend on members of a model that is
    // destroyed while it waits.
    const MarketplaceHomeSectionsService service = m_service;
    const QString sectionId = m_section.id;
    try {
        QCoro::Task<SectionBrandOrder> loading = service.brands(sectionId, businessType);
        const SectionBrandOrder order = co_await std::move(loading);
        if (!self)
            co_return;
        use(order);
    } catch (...) {
        if (!self)
            co_return;
        // m_order stays empty after a failure, so menuEnabled() and commit() refuse until a later
        // load succeeds.
        m_error = brandTypeError(std::current_exception());
    }
    m_busy = false;
    Q_EMIT changed();
}

QCoro::Task<void> SectionBrandOrderModel::save()
{
    QCoro::Task<void> committing = commit(false);
    co_await std::move(committing);
}

QCoro::Task<void> SectionBrandOrderModel::reset()
{
    QCoro::Task<void> committing = commit(true);
    co_await std::move(committing);
}

QCoro::Task<void> SectionBrandOrderModel::commit(bool reset)
{
    if (m_busy || !m_order)
        co_return;
    QPointer<SectionBrandOrderModel> self(this);
    if (reset) {
        if (!m_ui)
            co_return;
        // m_busy is not set while the question is open, so another action can run meanwhile; the
        // state is checked again after the answer.
        QCoro::Task<bool> asking = m_ui->confirmReset(m_order->title);
        const bool confirmed = co_await std::move(asking);
        if (!self || !confirmed || m_busy || !m_order)
            co_return;
    }
    m_busy = true;
    m_error.reset();
    m_notice.reset();
    Q_EMIT changed();

    const MarketplaceHomeSectionsService service = m_service;
    const SectionBrandOrder loaded = *m_order;
    QStringList ids;
    for (const RestaurantBrand &brand : m_arranged)
        ids.append(brand.id());
    std::optional<SectionBrandOrder> answer;
    bool conflict = false;
    try {
        if (reset) {
            QCoro::Task<SectionBrandOrder> resetting = service.resetBrandOrder(loaded.sectionId);
            answer = co_await std::move(resetting);
        } else {
            QCoro::Task<SectionBrandOrder> saving = service.saveBrandOrder(loaded, ids);
            answer = co_await std::move(saving);
        }
    } catch (const AdminApiException &error) {
        if (!self)
            co_return;
        // Only noted here and handled after the try statement, because C++ does not allow co_await
        // inside a catch handler.
        if (error.statusCode() == 409)
            conflict = true;
        else
            m_error = brandTypeError(std::current_exception());
    } catch (...) {
        if (!self)
            co_return;
        m_error = brandTypeError(std::current_exception());
    }
    if (!self)
        co_return;
    if (conflict) {
        // The user's moves are given up: load() empties the arranged list and fetches the order
        // without a filter.
        QCoro::Task<void> reloading = load(std::nullopt, QStringLiteral("This section changed. Review its latest order before saving again."));
        co_await std::move(reloading);
    } else if (answer) {
        if (m_ui)
            m_ui->showSuccess(reset ? QStringLiteral("Global brand order restored.") : QStringLiteral("Brand order saved."));
        // An answer limited to one business type is not shown; the whole section is loaded
        // instead, which also clears the filter.
        if (!answer->businessType) {
            use(*answer);
        } else {
            QCoro::Task<void> reloading = load(std::nullopt);
            co_await std::move(reloading);
        }
    }
    if (!self)
        co_return;
    m_busy = false;
    Q_EMIT changed();
}
