/*
 * Keeps the demo's customer notifications, branch headlines and WhatsApp button in memory, filled
 * from the seed and changed by requests. Broadcasts and preset sends share `m_sentByRequest`,
 * which maps a requestId to its first answer so that a repeat sends nothing new. No timer drives a
 * broadcast's push: its status is worked out from the elapsed time whenever the record is read.
 * Each request method checks the caller's rights first, then the input, and changes state only
 * after both pass.
 */
#include "marketing.h"

#include "demo_json.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>

using namespace demo;

namespace {

bool marketingManager(const QString &role)
{
    return role == u"TENANT_OWNER" || role == u"BRANCH_MANAGER";
}

} // namespace

bool DemoMarketing::loadSeed(const QString &seedDirectory, QString *error)
{
    bj::value seed;
    if (!readJsonFile(QDir(seedDirectory).filePath(QStringLiteral("marketing.json")), &seed, error))
        return false;
    if (!seed.is_object()) {
        *error = QStringLiteral("marketing.json is not an object");
        return false;
    }
    const bj::object &root = seed.get_object();
    m_customerCount = integerOf(root, "customerCount", 0);
    // A missing key or a value that isn't an array gives an empty list, and elements that aren't
    // objects are skipped. The result holds copies, so the presets can be edited below without
    // touching `root`.
    const auto objects = [&root](bj::string_view key) {
        QList<bj::object> out;
        if (const bj::value *list = root.if_contains(key); list && list->is_array()) {
            for (const bj::value &v : list->get_array()) {
                if (v.is_object())
                    out.append(v.get_object());
            }
        }
        return out;
    };
    m_presets = objects("presets");
    // Each seeded preset brings its earlier deliveries along; they are kept apart from it.
    for (bj::object &preset : m_presets) {
        // The deliveries must be copied out before the erase below. The erase runs for every
        // preset, even when "deliveries" is no array; such a preset simply gets no entry in
        // `m_presetDeliveries`.
        if (bj::value *deliveries = preset.if_contains("deliveries"); deliveries && deliveries->is_array()) {
            QList<bj::object> list;
            for (const bj::value &d : deliveries->get_array()) {
                if (d.is_object())
                    list.append(d.get_object());
            }
            m_presetDeliveries.insert(textOf(preset, "id"), list);
        }
        preset.erase("deliveries");
    }
    m_broadcasts = objects("broadcasts");
    for (const bj::object &h : objects("headlines")) {
        bj::object headline;
        headline["text"] = js(textOf(h, "text"));
        // `at` throws on a missing key, hence the `contains` test. Storing null instead gives a
        // seeded headline the same three keys as one written by a PUT.
        headline["startsAt"] = h.contains("startsAt") ? h.at("startsAt") : bj::value(nullptr);
        headline["endsAt"] = h.contains("endsAt") ? h.at("endsAt") : bj::value(nullptr);
        m_headlines.insert(textOf(h, "branchId"), std::move(headline));
    }
    // Defaults go in first and the seed's members overwrite them, so a seed that names only some
    // members still leaves a complete object.
    m_whatsAppButton["enabled"] = false;
    m_whatsAppButton["showOnWebsite"] = false;
    m_whatsAppButton["showOnMobileApp"] = false;
    m_whatsAppButton["whatsappNumber"] = nullptr;
    if (const bj::value *button = root.if_contains("whatsappButton"); button && button->is_object()) {
        for (const auto &member : button->get_object())
            m_whatsAppButton[member.key()] = member.value();
    }
    return true;
}

// Checks run from role to requestId to content. The repeat test comes before the content checks,
// so a retry gets its answer whatever else its body holds.
DemoMarketing::Reply DemoMarketing::broadcast(const Request &request, const QString &role)
{
    if (!marketingManager(role))
        return message(403, QStringLiteral("Only owners and managers can notify customers."));
    const std::optional<bj::object> body = bodyObject(request.body);
    if (!body)
        return message(400, QStringLiteral("Send a JSON object."));
    const QString requestId = textOf(*body, "requestId").trimmed();
    if (requestId.isEmpty())
        return message(400, QStringLiteral("requestId is required."));
    // A repeat of a send already made: the first answer again, nothing sent twice.
    if (m_sentByRequest.contains(requestId)) {
        // The remembered answer dates from the moment of sending. The live record is looked up by
        // id instead, so that a retry also sees how far the push has come; the remembered one is
        // used only if no broadcast has that id.
        const QString id = textOf(m_sentByRequest.value(requestId), "notificationId");
        for (bj::object &b : m_broadcasts) {
            if (textOf(b, "notificationId") == id) {
                advancePush(b);
                return jsonReply(201, b);
            }
        }
        return jsonReply(201, m_sentByRequest.value(requestId));
    }
    const QString title = textOf(*body, "title").trimmed();
    const QString text = textOf(*body, "text").trimmed();
    const QString mode = textOf(*body, "deliveryMode");
    if (title.isEmpty() || text.isEmpty())
        return message(422, QStringLiteral("Enter a title and a message."));
    // `size()` counts UTF-16 units after trimming, so an emoji outside the basic plane counts as
    // two.
    if (title.size() > 200 || text.size() > 2000)
        return message(422, QStringLiteral("The title may hold 200 characters and the message 2000."));
    if (mode != u"BOTH" && mode != u"PUSH_ONLY" && mode != u"INBOX_ONLY")
        return message(422, QStringLiteral("Unknown delivery mode."));
    bj::object record;
    record["notificationId"] = js(newUuid());
    record["title"] = js(title);
    record["text"] = js(text);
    record["deliveryMode"] = js(mode);
    record["createdAt"] = js(isoUtc(QDateTime::currentDateTimeUtc()));
    // An inbox-only broadcast never enters `m_pushStarted`, so `advancePush` leaves its
    // "UNAVAILABLE" alone.
    record["pushStatus"] = mode == u"INBOX_ONLY" ? "UNAVAILABLE" : "PENDING";
    record["audienceCount"] = m_customerCount;
    // The audience is the full customer count in each mode; only the inbox share drops to 0 for a
    // push-only send.
    record["inboxRecipientCount"] = mode == u"PUSH_ONLY" ? 0 : m_customerCount;
    record["failure"] = 0;
    if (mode != u"INBOX_ONLY") {
        const QString id = textOf(record, "notificationId");
        m_pushStarted.insert(id, QDateTime::currentDateTimeUtc());
        // The count is raised first and then tested, so a push fails when the count reaches 3, 13,
        // 23 and so on. Inbox-only broadcasts don't raise it.
        if (++m_pushCount % 10 == 3)
            m_pushFails.insert(id);
    }
    // New records go to the front, so page 0 of the list starts with the latest send and the
    // seeded ones follow.
    m_broadcasts.prepend(record);
    m_sentByRequest.insert(requestId, record);
    say(QStringLiteral("Broadcast \"%1\" to %2 customers").arg(title).arg(m_customerCount));
    return jsonReply(201, record);
}

// Moves a record to the status its age calls for: "PENDING" at 3 seconds, "SENDING" at 5, a final
// one from 12. A record read for the first time after a minute jumps straight to the final status.
// Records without a start time, such as seeded ones, stay as they are.
void DemoMarketing::advancePush(bj::object &record)
{
    const QString id = textOf(record, "notificationId");
    const auto started = m_pushStarted.constFind(id);
    if (started == m_pushStarted.constEnd())
        return;
    const qint64 ms = started->msecsTo(QDateTime::currentDateTimeUtc());
    if (ms < 4000) {
        record["pushStatus"] = "PENDING";
        return;
    }
    if (ms < 12000) {
        record["pushStatus"] = "SENDING";
        return;
    }
    if (m_pushFails.contains(id)) {
        record["pushStatus"] = "FAILED";
        record["failure"] = m_customerCount;
        record["pushError"] = "The push provider refused the batch: too many requests. Try again in a few minutes.";
    } else {
        record["pushStatus"] = "SENT";
        // A made-up but repeatable number of failures from 0 to 6: 1000 customers give 1000 % 7 =
        // 6.
        record["failure"] = qint64(m_customerCount % 7);
    }
    // Dropping the start time makes the outcome final, since later calls return at the top. The
    // early returns above must keep it, or the push would stay stuck halfway.
    m_pushStarted.remove(id);
}

DemoMarketing::Reply DemoMarketing::listBroadcasts(const QHash<QString, QString> &query, const QString &role)
{
    if (!marketingManager(role))
        return message(403, QStringLiteral("Only owners and managers can read notifications."));
    bool pageOk = true;
    bool sizeOk = true;
    // Pages count from 0. The two flags start as true, so a parameter left out passes the check
    // with its default, while text that isn't a number clears its flag.
    const qint64 page = query.contains(QStringLiteral("page")) ? query.value(QStringLiteral("page")).toLongLong(&pageOk) : 0;
    const qint64 size = query.contains(QStringLiteral("size")) ? query.value(QStringLiteral("size")).toLongLong(&sizeOk) : 20;
    if (!pageOk || !sizeOk || page < 0 || size < 1 || size > 100)
        return message(400, QStringLiteral("page and size must be whole numbers (size 1 to 100)."));
    bj::array content;
    const qint64 first = page * size;
    // With 45 records and size 20, page 1 covers indexes 20 to 39 and 40 < 45 sets hasNext; page 2
    // covers 40 to 44 and is the last. A page past the end gives an empty list. Each record is
    // advanced in place before it is copied, so the stored and the sent status agree.
    for (qint64 i = first; i < std::min<qint64>(first + size, m_broadcasts.size()); ++i) {
        advancePush(m_broadcasts[i]);
        content.push_back(m_broadcasts.at(i));
    }
    bj::object answer;
    answer["broadcasts"] = std::move(content);
    answer["page"] = page;
    answer["size"] = size;
    answer["hasNext"] = first + size < m_broadcasts.size();
    return jsonReply(200, answer);
}

DemoMarketing::Reply DemoMarketing::broadcastById(const QString &notificationId, const QString &role)
{
    if (!marketingManager(role))
        return message(403, QStringLiteral("Only owners and managers can read notifications."));
    for (bj::object &b : m_broadcasts) {
        if (textOf(b, "notificationId") == notificationId) {
            // `b` refers to the stored record, so asking for one broadcast repeatedly moves its
            // push along just as listing does.
            advancePush(b);
            return jsonReply(200, b);
        }
    }
    return message(404, QStringLiteral("Notification not found."));
}

DemoMarketing::Reply DemoMarketing::sendPreset(const Request &request, const QString &presetId, const QString &role)
{
    if (!marketingManager(role))
        return message(403, QStringLiteral("Only owners and managers can notify customers."));
    // Points into `m_presets`, so that list must not change before the last use of `preset` below.
    // The loop doesn't stop at a match: with duplicate ids the last one wins.
    const bj::object *preset = nullptr;
    for (const bj::object &p : m_presets) {
        if (textOf(p, "id") == presetId)
            preset = &p;
    }
    if (!preset)
        return message(404, QStringLiteral("Preset not found."));
    const std::optional<bj::object> body = bodyObject(request.body);
    // A body that isn't a JSON object yields an empty requestId and ends in the same 400. Past
    // that check `body` is known to hold a value, which the uses below rely on.
    const QString requestId = body ? textOf(*body, "requestId").trimmed() : QString();
    if (requestId.isEmpty())
        return message(400, QStringLiteral("requestId is required."));
    // Tested before the delivery mode, so a repeat gets the first answer even if it names another
    // mode. The answer is returned as stored, with no progress worked in.
    if (m_sentByRequest.contains(requestId))
        return jsonReply(202, m_sentByRequest.value(requestId));
    // Leaving the mode out means "BOTH" here; `broadcast` has no such default.
    const QString mode = body->contains("deliveryMode") ? textOf(*body, "deliveryMode") : QStringLiteral("BOTH");
    if (mode != u"BOTH" && mode != u"PUSH_ONLY" && mode != u"INBOX_ONLY")
        return message(422, QStringLiteral("Unknown delivery mode."));
    const bj::object delivery = startDelivery(*preset, mode, false);
    m_sentByRequest.insert(requestId, delivery);
    say(QStringLiteral("Preset \"%1\" queued for %2 customers").arg(textOf(*preset, "name")).arg(m_customerCount));
    return jsonReply(202, delivery);
}

namespace {

// A time of the headline: null, or ISO 8601 text; anything else is refused.
bool demoHeadlineTime(const bj::object &body, bj::string_view key, std::optional<QDateTime> *out)
{
    // A missing key and null both succeed and leave `out` empty, so "no limit" and "not sent" are
    // the same to the caller.
    const bj::value *value = body.if_contains(key);
    if (!value || value->is_null())
        return true;
    if (!value->is_string())
        return false;
    const QDateTime parsed = parseIso(textOf(value));
    if (!parsed.isValid())
        return false;
    *out = parsed;
    return true;
}

} // namespace

// The caller decides `allowed`, which covers reading as well as writing. Any method but PUT skips
// the change and just reports the stored headline; a PUT ends in the same answer, built from what
// is now stored.
DemoMarketing::Reply DemoMarketing::headline(const Request &request, const QString &branchId, bool allowed)
{
    if (!allowed)
        return message(403, QStringLiteral("Only the owner or this branch's manager can change its headline."));
    if (request.method == "PUT") {
        const std::optional<bj::object> body = bodyObject(request.body);
        if (!body)
            return message(400, QStringLiteral("Send a JSON object."));
        const bj::value *text = body->if_contains("text");
        if (text && !text->is_null() && !text->is_string())
            return message(400, QStringLiteral("text must be text."));
        // Missing, null and blank text all end up empty here, which below means clearing the
        // headline.
        const QString trimmed = text && text->is_string() ? textOf(text).trimmed() : QString();
        if (trimmed.size() > 500)
            return message(400, QStringLiteral("Headline must be at most 500 characters."));
        std::optional<QDateTime> starts;
        std::optional<QDateTime> ends;
        if (!demoHeadlineTime(*body, "startsAt", &starts) || !demoHeadlineTime(*body, "endsAt", &ends))
            return message(400, QStringLiteral("Times must be ISO 8601 text."));
        // Compared only when both times are given, so a headline may have just a start or just an
        // end. Equal times are refused too.
        if (starts && ends && !(*ends > *starts))
            return message(400, QStringLiteral("End time must be after start time."));
        // Must run before the clearing branch, which would otherwise drop the dates without a
        // word.
        if (trimmed.isEmpty() && (starts || ends))
            return message(400, QStringLiteral("Enter a headline or clear its dates."));
        if (trimmed.isEmpty()) {
            // Clearing removes the entry rather than storing empty text; the answer below turns a
            // missing entry into null.
            m_headlines.remove(branchId);
            say(QStringLiteral("Headline of branch %1 cleared").arg(branchId));
        } else {
            bj::object headline;
            headline["text"] = js(trimmed);
            headline["startsAt"] = starts ? bj::value(js(isoUtc(*starts))) : bj::value(nullptr);
            headline["endsAt"] = ends ? bj::value(js(isoUtc(*ends))) : bj::value(nullptr);
            m_headlines.insert(branchId, std::move(headline));
            say(QStringLiteral("Headline of branch %1: %2").arg(branchId, trimmed));
        }
    }
    bj::object answer;
    answer["branchId"] = js(branchId);
    answer["headline"] = m_headlines.contains(branchId) ? bj::value(m_headlines.value(branchId)) : bj::value(nullptr);
    return jsonReply(200, answer);
}

// Stricter than the notifications: a branch manager is refused even for reading.
DemoMarketing::Reply DemoMarketing::whatsAppButton(const Request &request, const QString &role)
{
    if (role != u"TENANT_OWNER")
        return message(403, QStringLiteral("Only the tenant owner can change the WhatsApp button."));
    if (request.method == "PUT") {
        const std::optional<bj::object> body = bodyObject(request.body);
        if (!body)
            return message(400, QStringLiteral("Send a JSON object."));
        const bj::value *number = body->if_contains("whatsappNumber");
        const QString text = number && number->is_string() ? textOf(number) : QString();
        // Null or no number at all is accepted and leaves `text` empty. Otherwise it takes a plus
        // sign and 8 to 15 digits, the first not 0; the number in the message has 12.
        if (number && !number->is_null()
            && (!number->is_string() || !QRegularExpression(QStringLiteral("^\\+[1-9][0-9]{7,14}$")).match(text).hasMatch()))
            return message(400, QStringLiteral("Enter an international WhatsApp number, such as +923001234567."));
        // A missing flag, or one that isn't a boolean, reads as false. A PUT therefore replaces
        // the whole setting: a flag left out is switched off, not kept.
        const auto flag = [&body](bj::string_view key) {
            const bj::value *v = body->if_contains(key);
            return v && v->is_bool() && v->get_bool();
        };
        // Only an enabled button needs a number and at least one platform; a disabled one may be
        // saved without either.
        if (flag("enabled") && (text.isEmpty() || !(flag("showOnWebsite") || flag("showOnMobileApp"))))
            return message(400, QStringLiteral("Choose a platform and enter a WhatsApp number."));
        m_whatsAppButton["enabled"] = flag("enabled");
        m_whatsAppButton["showOnWebsite"] = flag("showOnWebsite");
        m_whatsAppButton["showOnMobileApp"] = flag("showOnMobileApp");
        m_whatsAppButton["whatsappNumber"] = text.isEmpty() ? bj::value(nullptr) : bj::value(js(text));
        say(QStringLiteral("WhatsApp button: %1").arg(text.isEmpty() ? QStringLiteral("no number") : text));
    }
    return jsonReply(200, m_whatsAppButton);
}
