/*
 * Hands out short-lived map sessions and serves the HTML page that belongs to each. A signed-in
 * POST checks the wanted view, stores a new id with its expiry in `m_mapSessions` and answers with
 * a URL holding that id. `mapPage` later looks the id up in the same table, so a session must be
 * created before its page can be opened.
 */
#include "demo_backend.h"

#include "demo_json.h"

#include <QFile>

#include <cmath>

using namespace demo;

void DemoBackend::addMapRoutes()
{
    addRoute("POST", {"admin", "maps", "interactive-session"}, Access::signedIn,
             [this](const Call &call) { return createMapSession(call.request); });
}

// ---- Interactive map sessions and the map page ---------------------------------------------

namespace {

// Takes any JSON number, whole or fractional, and includes both limits: with a limit of 90, 90 and
// -90 pass and 90.5 does not. `out` stays untouched on failure.
bool mapCoordinateIn(const bj::object &center, bj::string_view key, double limit, double *out)
{
    const bj::value *value = center.if_contains(key);
    if (!value || !(value->is_double() || value->is_int64() || value->is_uint64()))
        return false;
    const double number = value->to_number<double>();
    if (!std::isfinite(number) || number < -limit || number > limit)
        return false;
    *out = number;
    return true;
}

} // namespace

LoopbackHttpServer::Reply DemoBackend::createMapSession(const Request &request)
{
    const std::optional<bj::object> body = bodyObject(request.body);
    if (!body)
        return message(400, QStringLiteral("The body must be a JSON object."));
    const bj::object &fields = *body;
    const bj::value *center = fields.if_contains("center");
    double latitude = 0;
    double longitude = 0;
    if (!center || !center->is_object() || !mapCoordinateIn(center->as_object(), "latitude", 90, &latitude)
        || !mapCoordinateIn(center->as_object(), "longitude", 180, &longitude))
        return message(400, QStringLiteral("center needs a latitude and a longitude."));
    const bj::value *zoom = fields.if_contains("zoom");
    // Only a JSON integer counts, so 12 passes while 12.5 and "12" are refused.
    if (!zoom || !zoom->is_int64() || zoom->as_int64() < 1 || zoom->as_int64() > 22)
        return message(400, QStringLiteral("zoom must be a whole number from 1 to 22."));
    static const QStringList mapTypes{QStringLiteral("roadmap"), QStringLiteral("satellite"),
                                      QStringLiteral("terrain"), QStringLiteral("hybrid")};
    if (!mapTypes.contains(textOf(fields, "mapType")))
        return message(400, QStringLiteral("Unsupported map type."));

    // The view is checked but not stored: a session is just an id and an expiry 900 seconds ahead,
    // which `mapPage` compares with the clock.
    const QString id = newUuid();
    const QDateTime expires = QDateTime::currentDateTimeUtc().addSecs(15 * 60);
    m_mapSessions.insert(id, expires);
    bj::object answer;
    answer["sessionId"] = js(id);
    answer["mapUrl"] = js(QStringLiteral("http://127.0.0.1:%1/map/%2").arg(port()).arg(id));
    answer["expiresAt"] = js(isoUtc(expires));
    return jsonReply(200, answer);
}

LoopbackHttpServer::Reply DemoBackend::mapPage(const QStringList &segments) const
{
    Reply reply;
    // Set before the session check, so the 404 page carries the same headers as the map page.
    reply.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("text/html; charset=utf-8")});
    reply.headers.append({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store")});
    // `value(1)` gives an empty string when the path is too short, so the lookup may run before
    // the size is tested. The end test must stay ahead of `session.value()`, which needs a real
    // entry.
    const auto session = m_mapSessions.constFind(segments.value(1));
    if (segments.size() != 2 || session == m_mapSessions.constEnd()
        || session.value() < QDateTime::currentDateTimeUtc()) {
        reply.status = 404;
        reply.body = QByteArrayLiteral("<!DOCTYPE html><title>Map session not found</title><p>Map session not found.</p>");
        return reply;
    }
    QFile page(QStringLiteral(":/demo_map/map_page.html"));
    page.open(QIODevice::ReadOnly);
    // The placeholder is replaced together with its single quotes, because the serialized string
    // brings its own double quotes.
    QByteArray html = page.readAll();
    // The tile address reaches the page as a JSON string literal, never as pasted text.
    html.replace(QByteArrayLiteral("'__TILE_URL__'"), QByteArray::fromStdString(bj::serialize(bj::value(js(m_options.mapTilesUrl)))));
    reply.status = 200;
    reply.body = html;
    return reply;
}
