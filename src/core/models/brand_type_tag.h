#pragma once

// Business types: one tenant-wide catalog of labels a brand carries (one) and a marketplace
// section filters by (several). On the wire they are brand type tags.

#include "app_export.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// A reply that does not have the shape of a business type or catalog.
class APP_EXPORT BrandTypeReadError : public std::runtime_error
{
public:
    explicit BrandTypeReadError(const QString &message);
};

// Codes are compared trimmed and upper-cased, never as sent.
APP_EXPORT QString normalizeBrandType(const QString &code);

class APP_EXPORT BrandTypeTag
{
public:
    struct Fields {
        QString id;
        QString code;
        QString name;
        bool isActive = false;
        qint64 activeBrandCount = 0;
        qint64 totalBrandCount = 0;
        qint64 sectionCount = 0;

        bool operator==(const Fields &) const = default;
    };

    BrandTypeTag() = default;
    explicit BrandTypeTag(Fields fields);

    // Requires text "id", "code" and "name" (the code's spelling is left alone: one odd code
    // must not fail a whole catalog); "isActive" only when exactly true; counts are numbers
    // (fraction dropped) or absent (0). Throws BrandTypeReadError otherwise.
    static BrandTypeTag fromMap(const bj::object &map);

    const QString &id() const { return m_f.id; }
    const QString &code() const { return m_f.code; }
    // normalizeBrandType(code()), kept so lists of thousands compare without recomputing.
    const QString &normalizedCode() const { return m_normalizedCode; }
    const QString &name() const { return m_f.name; }
    bool isActive() const { return m_f.isActive; }
    qint64 activeBrandCount() const { return m_f.activeBrandCount; }
    qint64 totalBrandCount() const { return m_f.totalBrandCount; }
    qint64 sectionCount() const { return m_f.sectionCount; }
    const Fields &fields() const { return m_f; }

    bool operator==(const BrandTypeTag &other) const { return m_f == other.m_f; }

private:
    Fields m_f;
    QString m_normalizedCode;
};

class APP_EXPORT BrandTypeCatalog
{
public:
    // The empty catalog: no tags, no untyped brands.
    BrandTypeCatalog() = default;
    BrandTypeCatalog(QList<BrandTypeTag> tags, qint64 untypedActiveBrandCount);

    // "tags" must be a list of objects (server order kept); "untypedActiveBrandCount" a number
    // or absent. Throws BrandTypeReadError otherwise.
    static BrandTypeCatalog fromMap(const bj::object &map);

    const QList<BrandTypeTag> &tags() const { return m_tags; }
    qint64 untypedActiveBrandCount() const { return m_untypedActiveBrandCount; }

    // The first tag whose normalised code equals the normalised `code`.
    std::optional<BrandTypeTag> find(const QString &code) const;
    // Catalog order: the active tags and those among `codes` (so a type a record already
    // carries stays offered after it was archived).
    QList<BrandTypeTag> selectable(const QStringList &codes) const;

private:
    QList<BrandTypeTag> m_tags;
    qint64 m_untypedActiveBrandCount = 0;
};
