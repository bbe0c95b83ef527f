#pragma once

#include "loopback_http/loopback_http_server.h"

#include <boost/json.hpp>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The demo's marketplace home page ("/api/v1/admin/marketplace/home-sections"), kept for the
// run: custom sections over business types with their own brand order or the global one, the
// four default sections (partial updates merged, the answer always complete), and the brand
// order of a section per business type with a version that refuses stale saves (409). The
// tenant owner only (403 for others).
class DemoHomeSections
{
public:
    using Reply = LoopbackHttpServer::Reply;
    using Request = LoopbackHttpServer::RecordedRequest;

    // Reads "home_sections.json" from the seed folder; false with the reason in `error`.
    bool loadSeed(const QString &seedDirectory, QString *error);

    // `segments` are the path after "/api/v1" ("admin", "marketplace", "home-sections", …);
    // `brands` the tenant's brands in any order (their "sortOrder" is the global order).
    Reply handle(const Request &request, const QStringList &segments, const QHash<QString, QString> &query,
                 const QString &role, const QString &tenantId, const QList<boost::json::object> &brands);
    // How many custom sections filter by each business type (by trimmed upper-case code), as
    // they stand now: the business-type catalog counts a type's sections from this.
    QHash<QString, qint64> sectionsPerBusinessType() const;

private:
    struct Section {
        boost::json::object fields; // id, title, businessTypes, isActive
        QStringList customOrder;    // brand ids; empty: the global order
        QString updatedAt;
    };

    Section *sectionById(const QString &id);
    boost::json::object sectionJson(const Section &section) const;
    boost::json::object listJson() const;
    boost::json::object defaultsJson(const QString &tenantId) const;
    // The section's brands in display order (custom order first, the rest by global order).
    QList<boost::json::object> sectionBrands(const Section &section, const QList<boost::json::object> &brands) const;
    boost::json::object orderJson(const Section &section, const QString &tenantId, const QString &businessType,
                                  const QList<boost::json::object> &brands) const;
    QString nextVersion();

    Reply writeSection(const Request &request, const QString &sectionId);
    Reply saveDefaults(const Request &request, const QString &tenantId);
    Reply saveOrder(const Request &request, Section &section, const QString &tenantId, const QList<boost::json::object> &brands);

    QList<Section> m_sections;
    QList<boost::json::object> m_defaults;
    QDateTime m_lastVersion;
};
