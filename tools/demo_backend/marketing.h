#pragma once

#include "loopback_http/loopback_http_server.h"

#include <boost/json.hpp>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The demo's customer-engagement endpoints, kept for the run: broadcasts and preset sends
// (both idempotent by "requestId": a repeated id answers the first result and sends
// nothing new), the branch headline and the brand preparation time.
class DemoMarketing
{
public:
    using Reply = LoopbackHttpServer::Reply;
    using Request = LoopbackHttpServer::RecordedRequest;

    // Reads "marketing.json" from the seed folder; false with the reason in `error`.
    bool loadSeed(const QString &seedDirectory, QString *error);

    // Answers a signed-in caller of the given role; `segments` follow "/api/v1".
    Reply broadcast(const Request &request, const QString &role);
    Reply listBroadcasts() const;
    Reply listPresets() const;
    Reply sendPreset(const Request &request, const QString &presetId, const QString &role);
    Reply headline(const Request &request, const QString &branchId);
    Reply preparationTime(const Request &request, const QString &brandId);

private:
    qint64 m_customerCount = 0;
    QList<boost::json::object> m_presets;
    QList<boost::json::object> m_broadcasts;               // newest first
    QHash<QString, boost::json::object> m_sentByRequest;   // request id → the answer given
    QHash<QString, boost::json::object> m_headlines;       // branch id → headline
    QHash<QString, boost::json::value> m_preparationTimes; // brand id → range or null
};
