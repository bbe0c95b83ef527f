#pragma once

#include "app_export.h"
#include "models/brand_type_tag.h"
#include "models/restaurant_brand.h"
#include "services/admin_session.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <exception>
#include <optional>

// What a business type is saved with. No id: a new type.
struct APP_EXPORT BrandTypeTagSave {
    std::optional<QString> id;
    bool isActive = true;
    QString name;
    std::optional<QString> code; // sent on create only, trimmed, and only when not blank
};

// The business-type calls of one page or picker, bound to the account signed in when it was
// created: once that account is gone (signed out, switched tenant or user) every call fails
// with "Account changed. Reopen business types." and an answer that arrives after the
// change is refused the same way. Reads need the owner or a branch manager, writes the
// owner. Nothing is cached or retried. Calls hold no reference to the service, so the page
// that owns it may close while one runs.
class APP_EXPORT BrandTypeTagsService
{
public:
    static const QString accountChangedMessage;
    static const QString notAllowedMessage;
    static const QString signInAgainMessage;
    static const QString unexpectedBrandListMessage;

    using Identity = AdminAccount;

    BrandTypeTagsService();

    const Identity &identity() const { return m_identity; }
    bool isCurrent() const;
    // isCurrent, and the signed-in role is the tenant owner (read now, never cached).
    bool canManage() const;

    // All types, or only active (true) or inactive (false) ones.
    QCoro::Task<BrandTypeCatalog> list(std::optional<bool> active = std::nullopt) const;
    QCoro::Task<BrandTypeTag> get(QString tagId) const;
    QCoro::Task<BrandTypeTag> save(BrandTypeTagSave request) const;
    // Refused by the back end while a brand or section uses the type.
    QCoro::Task<void> deleteTag(QString tagId) const;
    // The brands carrying the type; the reply must answer exactly this tenant, type and filter.
    QCoro::Task<QList<RestaurantBrand>> brands(QString tagId, std::optional<bool> active = std::nullopt) const;

    // The identity of the session now.
    static Identity currentIdentity();

private:
    Identity m_identity;
};

// The text shown for a failure of any business-type call: an API error's message followed by
// its distinct field messages, one a line; any other error's own message.
APP_EXPORT QString brandTypeError(std::exception_ptr error);
