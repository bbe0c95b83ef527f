#pragma once

#include "loopback_http/loopback_http_server.h"

#include <boost/json.hpp>

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The demo's customer-engagement endpoints, kept for the run: broadcasts and preset sends
// (both idempotent by "requestId": a repeated id answers the first result and sends
// nothing new), the branch headline and the WhatsApp contact button. The brands' preparation
// estimates live with the brands (brands.cpp).
class DemoMarketing
{
public:
    using Reply = LoopbackHttpServer::Reply;
    using Request = LoopbackHttpServer::RecordedRequest;

    // Reads "marketing.json" from the seed folder; false with the reason in `error`.
    bool loadSeed(const QString &seedDirectory, QString *error);

    // Answers a signed-in caller of the given role; `segments` follow "/api/v1".
    Reply broadcast(const Request &request, const QString &role);
    // Newest first, `size` (default 20) a page, with "hasNext".
    Reply listBroadcasts(const QHash<QString, QString> &query, const QString &role);
    Reply broadcastById(const QString &notificationId, const QString &role);
    // Presets (marketing_presets.cpp): the list with "maxPresets" and create; one preset's read,
    // update and delete; its deliveries (newest first) and one delivery.
    Reply presets(const Request &request, const QString &role);
    Reply preset(const Request &request, const QString &presetId, const QString &role);
    Reply presetDeliveries(const QString &presetId, const QHash<QString, QString> &query, const QString &role);
    Reply presetDelivery(const QString &deliveryId, const QString &role);
    Reply sendPreset(const Request &request, const QString &presetId, const QString &role);
    // `allowed`: the caller is the owner or the manager of that branch.
    Reply headline(const Request &request, const QString &branchId, bool allowed);
    // The owner's WhatsApp contact button of the customer apps.
    Reply whatsAppButton(const Request &request, const QString &role);

private:
    // A push sent during the run moves on with time: pending, sending, then sent (or, for every
    // tenth, failed with an error).
    void advancePush(boost::json::object &record);
    static constexpr qint64 kMaxPresets = 10;
    // The preset as answered: its next run (in its time zone, else Asia/Karachi) and last delivery.
    boost::json::object presetView(const boost::json::object &preset);
    void advanceDelivery(boost::json::object &delivery);
    boost::json::object startDelivery(const boost::json::object &preset, const QString &mode, bool scheduled);
    // Sends every enabled schedule that came due since it was last looked at.
    void runDueSchedules();
    // The 400 answer naming the fields in error, or nothing for a good body.
    std::optional<Reply> presetRefusal(const boost::json::object &body) const;
    QHash<QString, QList<boost::json::object>> m_presetDeliveries; // preset id → deliveries, newest first
    QHash<QString, QDateTime> m_deliveryStarted;                   // delivery id → when it was queued
    QHash<QString, QDateTime> m_presetNextRun;                     // preset id → its next scheduled send

    qint64 m_customerCount = 0;
    qint64 m_pushCount = 0;
    QHash<QString, QDateTime> m_pushStarted; // notification id → when it was sent
    QSet<QString> m_pushFails;               // notification ids whose push will fail
    QList<boost::json::object> m_presets;
    QList<boost::json::object> m_broadcasts;             // newest first
    QHash<QString, boost::json::object> m_sentByRequest; // request id → the answer given
    QHash<QString, boost::json::object> m_headlines;     // branch id → {"text", "startsAt", "endsAt"}
    boost::json::object m_whatsAppButton;
};
