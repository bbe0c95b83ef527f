#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// A tenant's plan as the back end decides it: feature switches and how many brands,
// branches and staff accounts it may have.
struct APP_EXPORT TenantCapabilities {
    QString tenantId;
    bool marketplaceEnabled = false;
    bool brandOnboardingEnabled = false;
    bool brandRequired = false;
    std::optional<QString> defaultBrandId;
    bool tenantDataConversionRequired = false;
    bool brandSetupRequired = false;
    QString quotaScope = QStringLiteral("PER_TENANT");
    bool marketplaceVisibilitySupported = false;
    // Limit per quota kind ("brands", "branches", "managers", "dispatchers", "riders").
    QMap<QString, qint64> quotaLimits;

    // Limit used when the answer gives none, or none that is a whole number.
    static constexpr qint64 defaultQuotaLimit = 5;
    static const QStringList &quotaKinds();

    static TenantCapabilities fromMap(const bj::object &answer);

    // False for a kind without a limit; else whether the used count (0 when missing)
    // has reached the limit.
    bool quotaReached(const QString &kind, const QHash<QString, qint64> &usedCounts) const;

    bool operator==(const TenantCapabilities &other) const = default;
};

// Whole decimal number in the text form the back end sends ("12", "-3"); nullopt for
// fractions, blanks and anything else.
APP_EXPORT std::optional<qint64> parseQuotaInteger(const QString &text);
