#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One branch of an offer's branch list.
struct APP_EXPORT PromotionalOfferBranch {
    QString branchId;
    QString branchName;

    static PromotionalOfferBranch fromMap(const bj::object &map);
    bool operator==(const PromotionalOfferBranch &) const = default;
};

// A promo code (with a code) or an automatic discount (without), as the back end sends it.
// Read leniently: every key has a default, nothing fails. Money in minor units.
struct APP_EXPORT PromotionalOffer {
    QString id;
    QString name;
    std::optional<QString> campaignId;
    std::optional<QString> description;
    std::optional<QString> promoCode;
    bool isActive = true;
    bool isAutoApply = false;
    std::optional<QDateTime> startsAt; // local time
    std::optional<QDateTime> endsAt;
    qint64 priority = 0;
    QString triggerType = QStringLiteral("NONE");
    std::optional<qint64> triggerValue;
    qint64 minSubtotalMinor = 0;
    QString benefitType = QStringLiteral("PERCENT");
    qint64 benefitValue = 0;
    std::optional<qint64> maxDiscountMinor;
    qint64 usageLimitPerCustomer = 1;
    bool stackable = false;
    bool applyToAllBranches = false;
    std::optional<QString> brandId;
    std::optional<QString> scopeType;
    QList<PromotionalOfferBranch> branches;
    bool isEffectiveNow = false;

    // An object under "data" is read instead of the map itself.
    static PromotionalOffer fromMap(const bj::object &map);

    // scopeType, else "BRAND" with a brand id, else "BRANCHES".
    QString effectiveScope() const;

    bool operator==(const PromotionalOffer &) const = default;
};

// What the editor may offer and how long its texts may be.
struct APP_EXPORT PromotionalOfferMetadata {
    QStringList triggerTypes;
    QStringList benefitTypes;
    qint64 nameMaxLength = 120;
    qint64 descriptionMaxLength = 500;
    qint64 promoCodeMaxLength = 50;
    bj::object defaults;

    static PromotionalOfferMetadata fromMap(const bj::object &map);
};

// Minor units as major-unit text with at most two decimals: 12340 → "123.4".
APP_EXPORT QString promotionalMoneyText(qint64 minor);
// Major-unit text as minor units: "1,500" → 150000; empty → 0 (absent with allowEmpty).
APP_EXPORT std::optional<qint64> promotionalMoneyMinor(const QString &text, bool allowEmpty = false);
