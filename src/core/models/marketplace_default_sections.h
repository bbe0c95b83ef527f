#pragma once

// The four ready-made sections of the marketplace home page and the changes the console sends
// for them. The code is the wire value; "All brands" never carries a brand limit.

#include "app_export.h"
#include "models/marketplace_home_section.h"

#include <QList>
#include <QString>

#include <optional>

enum class MarketplaceDefaultSectionType { all,
                                           top,
                                           newest,
                                           nearby };

struct APP_EXPORT MarketplaceDefaultSectionTypeInfo {
    MarketplaceDefaultSectionType type;
    QString code;
    QString label;
    QString description;
};

// The four in their fixed order.
APP_EXPORT const QList<MarketplaceDefaultSectionTypeInfo> &marketplaceDefaultSectionTypes();
APP_EXPORT const MarketplaceDefaultSectionTypeInfo &marketplaceDefaultSectionInfo(MarketplaceDefaultSectionType type);
// Exact (case-sensitive) match of a wire code.
APP_EXPORT std::optional<MarketplaceDefaultSectionType> marketplaceDefaultSectionTypeOf(const QString &code);
// Every type but "All brands" has a limit from 1 to 100.
APP_EXPORT bool marketplaceDefaultSectionHasLimit(MarketplaceDefaultSectionType type);

struct APP_EXPORT MarketplaceDefaultSection {
    MarketplaceDefaultSectionType type = MarketplaceDefaultSectionType::all;
    QString title;
    bool isActive = false;
    qint64 sortOrder = 0;
    std::optional<qint64> brandLimit;
    std::optional<qint64> windowDays;
    bool requiresLocation = false;

    QString code() const { return marketplaceDefaultSectionInfo(type).code; }

    // Strict; throws MarketplaceHomeFormatError "Invalid default homepage settings. Please refresh."
    static MarketplaceDefaultSection fromMap(const bj::object &map);

    bool operator==(const MarketplaceDefaultSection &) const = default;
};

struct APP_EXPORT MarketplaceDefaultSettings {
    QString tenantId;
    QList<MarketplaceDefaultSection> sections; // exactly four, one of each type, by position then code

    static MarketplaceDefaultSettings fromMap(const bj::object &map);

    bool operator==(const MarketplaceDefaultSettings &) const = default;
};

// One change to a default section; what is not given stays as stored.
struct APP_EXPORT MarketplaceDefaultSectionUpdate {
    MarketplaceDefaultSectionType type = MarketplaceDefaultSectionType::all;
    bool isActive = false;
    std::optional<QString> title;
    std::optional<qint64> sortOrder;
    std::optional<qint64> brandLimit;

    // Checks the heading (1–120 after trimming), position (0 or more) and limit (1–100, none
    // for "All brands"), throwing MarketplaceHomeFormatError; then {"code", "isActive",
    // "title" (trimmed), "sortOrder", "brandLimit"}, each optional key only when given.
    bj::object toMap() const;
};
