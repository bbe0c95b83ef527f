#pragma once

// State and flows of a homepage section's brand order page, without widgets. The arranged
// brands are a list model the page paints; positions stay with places, so a dragged brand
// shows the position it will take.

#include "app_export.h"
#include "models/brand_type_tag.h"
#include "services/marketplace_home_sections_service.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QString>

#include <optional>

// The dialog and toast the page shows; tests answer them directly.
class APP_EXPORT SectionBrandOrderUi
{
public:
    virtual ~SectionBrandOrderUi();
    // The reset question for a section title; true only for "Reset order".
    virtual QCoro::Task<bool> confirmReset(QString title) = 0;
    virtual void showSuccess(QString message) = 0;
};

class APP_EXPORT SectionBrandOrderModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { idRole = Qt::UserRole + 1,
                nameRole,
                logoUrlRole,
                activeRole,
                positionRole, // the section position of the place, from 1
                subtitleRole };

    SectionBrandOrderModel(MarketplaceHomeSection section, BrandTypeCatalog catalog,
                           MarketplaceHomeSectionsService service, SectionBrandOrderUi *ui, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const MarketplaceHomeSection &section() const { return m_section; }
    const std::optional<SectionBrandOrder> &order() const { return m_order; }
    const QList<RestaurantBrand> &arranged() const { return m_arranged; }
    std::optional<QString> filter() const { return m_filter; }
    const QStringList &types() const { return m_types; }
    std::optional<QString> errorText() const { return m_error; }
    std::optional<QString> noticeText() const { return m_notice; }
    bool isBusy() const { return m_busy; }
    bool isDirty() const;

    // The heading, subtitle and count line as shown.
    QString title() const;
    QString subtitle() const;
    QString countLine() const; // empty until an order is loaded
    // The filter's choices: (value, label); "" first for "All business types".
    QList<QPair<QString, QString>> filterChoices() const;
    bool menuEnabled() const;
    bool resetEnabled() const;

    // `dropRow` is where the list would insert the row (before removal); it is converted here,
    // once, to the place the brand takes.
    void moveFromDrop(int from, int dropRow);
    void moveUp(int row);
    void moveDown(int row);
    void discard();

    QCoro::Task<void> load(std::optional<QString> businessType, std::optional<QString> notice = std::nullopt);
    QCoro::Task<void> save();
    QCoro::Task<void> reset();

    // Brand position text of a row: "Section position 3 · Active".
    static QString positionLine(bool global, qint64 position, bool active);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> commit(bool reset);
    void use(const SectionBrandOrder &order);
    void setArranged(QList<RestaurantBrand> brands);

    MarketplaceHomeSection m_section;
    BrandTypeCatalog m_catalog;
    MarketplaceHomeSectionsService m_service;
    SectionBrandOrderUi *m_ui = nullptr;
    std::optional<SectionBrandOrder> m_order;
    QList<RestaurantBrand> m_arranged;
    std::optional<QString> m_filter;
    QStringList m_types;
    std::optional<QString> m_error;
    std::optional<QString> m_notice;
    bool m_busy = true;
};
