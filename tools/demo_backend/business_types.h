#pragma once

#include "loopback_http/loopback_http_server.h"

#include <boost/json.hpp>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The demo's business-type catalog ("/api/v1/admin/brand-type-tags"), kept for the run. Brand
// counts follow the brands' "businessType" and section counts the home sections' types; the
// owner and managers read, only the owner writes; a type a brand or section uses cannot be
// deleted.
class DemoBusinessTypes
{
public:
    using Reply = LoopbackHttpServer::Reply;
    using Request = LoopbackHttpServer::RecordedRequest;

    // Reads "business_types.json" from the seed folder; false with the reason in `error`.
    bool loadSeed(const QString &seedDirectory, QString *error);

    // Whether the path (after "/api/v1") is one of these endpoints.
    static bool handles(const QStringList &segments);
    // Answers a signed-in caller of the given role; `brands` are the tenant's brands and
    // `sectionCounts` the home sections per business type (see DemoHomeSections).
    Reply handle(const Request &request, const QStringList &segments, const QHash<QString, QString> &query,
                 const QString &role, const QString &tenantId, const QList<boost::json::object> &brands,
                 const QHash<QString, qint64> &sectionCounts);

private:
    boost::json::object tagJson(const boost::json::object &tag, const QList<boost::json::object> &brands,
                                const QHash<QString, qint64> &sectionCounts) const;
    boost::json::object *tagById(const QString &id);

    QList<boost::json::object> m_tags;
};
