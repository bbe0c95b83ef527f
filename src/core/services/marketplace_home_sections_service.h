#pragma once

#include "app_export.h"
#include "models/marketplace_default_sections.h"
#include "models/marketplace_home_section.h"
#include "models/section_brand_order.h"
#include "services/admin_session.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The homepage section calls of one screen, bound to the account signed in when it was made:
// after a change of account every call fails with "Account changed. Reopen homepage sections."
// Only the owner of a marketplace tenant may use it; both are checked before and after the
// token is taken. Nothing is cached or retried, and calls hold no reference to the service,
// so the screen that made it may close while one runs.
class APP_EXPORT MarketplaceHomeSectionsService
{
public:
    static const QString accountChangedMessage;
    static const QString notAllowedMessage;
    static const QString unexpectedBrandListMessage;

    using Identity = AdminAccount;

    MarketplaceHomeSectionsService();

    const Identity &identity() const { return m_identity; }
    // The bound account is still the session's.
    bool isCurrent() const;

    QCoro::Task<QList<MarketplaceHomeSection>> list() const;
    QCoro::Task<MarketplaceHomeSection> get(QString sectionId) const;
    // No id: create (answered 201); else update (200). The body is the caller's.
    QCoro::Task<MarketplaceHomeSection> save(std::optional<QString> sectionId, bj::object body) const;
    QCoro::Task<void> deleteSection(QString sectionId) const;
    QCoro::Task<QList<MarketplaceHomeSection>> reorder(QStringList sectionIds) const;

    QCoro::Task<MarketplaceDefaultSettings> defaults() const;
    // One to four updates of different types, else "Choose one to four different default
    // sections." before any request. The answer always holds all four.
    QCoro::Task<MarketplaceDefaultSettings> saveDefaults(QList<MarketplaceDefaultSectionUpdate> updates) const;

    // The answer must be this tenant's, for this section and this type filter.
    QCoro::Task<SectionBrandOrder> brands(QString sectionId, std::optional<QString> businessType) const;
    QCoro::Task<SectionBrandOrder> saveBrandOrder(SectionBrandOrder order, QStringList brandIds) const;
    QCoro::Task<SectionBrandOrder> resetBrandOrder(QString sectionId) const;

    static Identity currentIdentity();

private:
    Identity m_identity;
};
