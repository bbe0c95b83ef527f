/*
 * Answers a demo or test client that wants to look into or steer the running back end. One method
 * compares path and method pair by pair, and the first match acts and returns; a known path with
 * an unlisted method falls through to the closing 404. The log and reset codes are read from the
 * back end's own members, while catalog and inventory switches are passed on to the objects that
 * act on them.
 */
#include "demo_backend.h"

#include "demo_json.h"

using namespace demo;

// The /__demo endpoints: the request log, new orders on demand, the network switches and the
// password reset codes. They stay out of the log.
LoopbackHttpServer::Reply DemoBackend::debugRoute(const Request &request, const Query &query)
{
    if (request.path == "/__demo/requests" && request.method == "GET") {
        // A missing or unreadable "since" becomes 0. The comparison below is strict, so since=41
        // lists entries from 42 on and a client can pass back the last number it saw.
        const qint64 since = query.value(QStringLiteral("since")).toLongLong();
        bj::array list;
        for (const LogEntry &entry : std::as_const(m_log)) {
            if (entry.sequence <= since)
                continue;
            bj::object item;
            item["sequence"] = entry.sequence;
            item["receivedAt"] = js(isoUtc(entry.receivedAt));
            item["method"] = js(QString::fromLatin1(entry.request.method));
            item["target"] = js(QString::fromUtf8(entry.request.rawTarget));
            item["path"] = js(QString::fromUtf8(entry.request.path));
            item["query"] = js(QString::fromUtf8(entry.request.query));
            bj::array headers;
            for (const auto &header : entry.request.headers) {
                bj::object h;
                h["name"] = js(QString::fromLatin1(header.first));
                h["value"] = js(QString::fromUtf8(header.second));
                headers.push_back(std::move(h));
            }
            // The body is chosen by path prefix, so endpoints added under these two prefixes get
            // the same treatment without a change here.
            item["headers"] = std::move(headers);
            // Sign-in bodies carry passwords and refresh tokens: they stay out of the log.
            if (entry.request.path.startsWith("/api/v1/auth/"))
                item["body"] = nullptr;
            else if (entry.request.path.startsWith("/api/v1/admin/riders"))
                item["body"] = js(maskedRiderBody(entry.request.body));
            else
                item["body"] = js(QString::fromUtf8(entry.request.body));
            item["status"] = entry.status;
            list.push_back(std::move(item));
        }
        // lastSequence comes from the running counter, not from the last listed entry, so it is
        // there even when the list is empty.
        bj::object answer;
        answer["lastSequence"] = m_logSequence;
        answer["requests"] = std::move(list);
        return jsonReply(200, answer);
    }
    if (request.path == "/__demo/requests" && request.method == "DELETE") {
        // Drops the entries but leaves m_logSequence alone, so a "since" value a client already
        // holds still fits what is logged next.
        m_log.clear();
        return noContent();
    }
    // The demo sends no messages: a test reads the verification code it would have sent.
    if (request.path == "/__demo/password-reset-codes" && request.method == "GET") {
        bj::array codes;
        // Codes are keyed by account id. A code whose account can't be found is still listed, with
        // an empty username.
        for (auto it = m_resetCodes.constBegin(); it != m_resetCodes.constEnd(); ++it) {
            const StaffAccount *account = accountById(it.key());
            bj::object item;
            item["username"] = js(account ? account->username : QString());
            item["code"] = js(it->code);
            codes.push_back(std::move(item));
        }
        bj::object answer;
        answer["codes"] = std::move(codes);
        return jsonReply(200, answer);
    }
    if (request.path == "/__demo/catalog/drop-next-answer" && request.method == "POST") {
        m_catalog.dropNextAnswer();
        return noContent();
    }
    if (request.path == "/__demo/orders" && request.method == "POST") {
        // An empty id is how addIncomingOrder says that nothing was added.
        const QString id = addIncomingOrder();
        if (id.isEmpty())
            return message(409, QStringLiteral("No order was added: the branch has too many waiting orders."));
        bj::object answer;
        answer["id"] = js(id);
        return jsonReply(201, answer);
    }
    if (request.path == "/__demo/inventory" && request.method == "POST") {
        // An unknown or missing value returns 400 before any switch is touched, so the former
        // setting stays.
        const QString network = query.value(QStringLiteral("network"));
        if (network == u"up")
            m_inventory.setNetwork(DemoInventory::Network::up);
        else if (network == u"drop")
            m_inventory.setNetwork(DemoInventory::Network::drop);
        else if (network == u"stall")
            m_inventory.setNetwork(DemoInventory::Network::stall);
        else
            return message(400, QStringLiteral("network must be drop, stall or up."));
        bj::object answer;
        answer["network"] = js(network);
        return jsonReply(200, answer);
    }
    if (request.path == "/__demo/walk-in" && request.method == "POST") {
        // Walk-in orders have a switch of their own: setting it leaves the inventory network as it
        // is, and the other way round.
        const QString network = query.value(QStringLiteral("network"));
        if (network == u"up")
            m_walkInNetwork = WalkInNetwork::up;
        else if (network == u"drop")
            m_walkInNetwork = WalkInNetwork::drop;
        else if (network == u"stall")
            m_walkInNetwork = WalkInNetwork::stall;
        else
            return message(400, QStringLiteral("network must be drop, stall or up."));
        bj::object answer;
        answer["network"] = js(network);
        return jsonReply(200, answer);
    }
    // Reached by unknown paths and by known paths with another method alike.
    return message(404, QStringLiteral("No endpoint %1 %2.").arg(QString::fromLatin1(request.method), QString::fromUtf8(request.path)));
}
