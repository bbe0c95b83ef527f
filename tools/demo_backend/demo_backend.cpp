/*
 * Serves a small in-memory HTTP back end for restaurant orders, deliveries and staff sign-in,
 * filled from JSON seed files. loadSeed has to run first, because the requests, the banner and the
 * order generator read the tenant, branches, staff, riders and orders it loads; listen then opens
 * the port and may start a timer that adds orders. A request passes through handle to route, which
 * answers sign-in calls directly and sends the rest through authenticate before an endpoint method
 * or m_businessTypes answers. Sign-in state is spread over m_sessions, m_refreshIndex and
 * m_grants, which have to change together. Order changes run through applyAction, which also
 * extends the delivery history kept per order in m_assignmentHistory.
 */
#include "demo_backend.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <initializer_list>

namespace bj = boost::json;

namespace {

// Counted from the login, not from the latest refresh: refresh swaps the token but leaves the
// session's end time alone, so a session lasts seven days at the longest.
constexpr int refreshTokenLifetimeDays = 7;
// Used both for the real expiry of a code and for the expiresInSeconds told to the client, so the
// two cannot drift apart.
constexpr int resetCodeLifetimeSeconds = 300;
// Expired access tokens are remembered this long, so their holder hears "expired", not "invalid".
constexpr int expiredGrantMemorySeconds = 3600;
// record drops the oldest entries beyond this number, so a long run does not keep growing in
// memory.
constexpr int requestLogCapacity = 10000;
// New orders stop piling up in a branch that nobody works through.
constexpr int maxWaitingOrdersPerBranch = 25;
// Applied only when a password is reset and counted in QChars; passwords from the seed are taken
// at whatever length they have.
constexpr int minimumPasswordLength = 8;

// The length is passed along because a string_view need not end in a zero byte.
QString qs(bj::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The size has to come from the UTF-8 bytes, not from the QString: "é" is one QChar but two bytes,
// and the QString length would cut the text short.
bj::string js(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return bj::string(utf8.constData(), std::size_t(utf8.size()));
}

// Strings as they are, numbers and booleans in their JSON form, anything else empty.
QString textOf(const bj::value *value)
{
    // Null is accepted so that the result of if_contains can be passed straight in; a missing key
    // then reads as empty text.
    if (!value)
        return {};
    if (value->is_string())
        return qs(value->get_string());
    // This lets an id written as 7 in a seed or a request compare equal to the text "7".
    if (value->is_number() || value->is_bool())
        return QString::fromStdString(bj::serialize(*value));
    return {};
}

// A missing key, a null and a nested object or array all come out empty, so callers test isEmpty
// once instead of checking presence and type separately.
QString textOf(const bj::object &object, bj::string_view key)
{
    return textOf(object.if_contains(key));
}

// Gives the fallback for a missing key and for values that are not numbers, including numbers in
// quotes such as "5". A fraction is cut toward zero, so 2.9 becomes 2.
qint64 integerOf(const bj::object &object, bj::string_view key, qint64 fallback = 0)
{
    const bj::value *value = object.if_contains(key);
    if (!value)
        return fallback;
    if (value->is_int64())
        return value->get_int64();
    if (value->is_uint64())
        return qint64(value->get_uint64());
    if (value->is_double())
        return qint64(value->get_double());
    return fallback;
}

// The one format in which times are stored in orders and events. Milliseconds have to stay in it,
// because addAssignmentEvent may separate two events by a single millisecond.
QString isoUtc(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// Reads back what isoUtc wrote, for sorting and time filters. Text in another form gives an
// invalid QDateTime rather than an error.
QDateTime parseIso(const QString &text)
{
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The buffer is filled in 32-bit words, so the byte count must be a multiple of 4; the callers
// here pass 32. That makes 8 words, and 43 characters once encoded without padding. The alphabet
// has no '+', '/' or '=', so the result can travel in URLs and headers unchanged.
QByteArray randomToken(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), bytes / 4);
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The encoding that the parts of a JWT require: URL alphabet and no '=' padding.
QByteArray base64Url(const QByteArray &data)
{
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Compares without stopping at the first difference, so timing says nothing about the secret.
bool sameSecret(const QString &given, const QString &expected)
{
    // Hashing first gives two arrays of 32 bytes whatever the inputs were, so the loop can index
    // both with one counter and the length of the secret has no effect on the number of steps.
    const QByteArray a = QCryptographicHash::hash(given.toUtf8(), QCryptographicHash::Sha256);
    const QByteArray b = QCryptographicHash::hash(expected.toUtf8(), QCryptographicHash::Sha256);
    // Collects the differing bits of all positions; it stays 0 only if every byte pair was equal.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

LoopbackHttpServer::Reply jsonReply(int status, const bj::value &value)
{
    return LoopbackHttpServer::json(status, QByteArray::fromStdString(bj::serialize(value)));
}

// Refusals go out in this one shape, an object with a "message" text, so a client can show the
// reason in the same way for each status code.
LoopbackHttpServer::Reply message(int status, const QString &text)
{
    bj::object body;
    body["message"] = js(text);
    return jsonReply(status, body);
}

LoopbackHttpServer::Reply noContent()
{
    LoopbackHttpServer::Reply reply;
    reply.status = 204;
    return reply;
}

// Empty input, broken JSON and JSON that is not an object all give nullopt. The handlers then read
// their fields as empty text, so a bad body ends in the same refusal as a missing field.
std::optional<bj::object> bodyObject(const QByteArray &body)
{
    bj::error_code error;
    bj::value value = bj::parse(bj::string_view(body.constData(), std::size_t(body.size())), error);
    if (error || !value.is_object())
        return std::nullopt;
    return std::move(value.get_object());
}

// Form-encoded query: '+' is a space; the first value of a repeated key wins.
QHash<QString, QString> parseQuery(const QByteArray &query)
{
    QHash<QString, QString> out;
    for (const QByteArray &pair : query.split('&')) {
        if (pair.isEmpty())
            continue;
        // A pair without '=' counts as a key with an empty value, and only the first '='
        // separates: "a=b=c" gives the key "a" and the value "b=c".
        const qsizetype eq = pair.indexOf('=');
        QByteArray key = eq < 0 ? pair : pair.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // The plus signs must go before percent-decoding. In "a%2Bb+c" the bare plus becomes a
        // space and %2B then decodes to a real plus, giving "a+b c"; the other order would lose
        // that plus.
        key.replace('+', ' ');
        value.replace('+', ' ');
        const QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(key));
        if (!out.contains(name))
            out.insert(name, QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return out;
}

// Reports failure through the return value and *error, which names the path. Parsing uses the
// error-code overload, so broken JSON does not throw.
bool readJsonFile(const QString &path, bj::value *out, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    const QByteArray text = file.readAll();
    bj::error_code code;
    *out = bj::parse(bj::string_view(text.constData(), std::size_t(text.size())), code);
    if (code) {
        *error = QStringLiteral("%1 is not valid JSON: %2").arg(path, QString::fromStdString(code.message()));
        return false;
    }
    return true;
}

void say(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    // Flushed line by line so that verification codes and new orders show up at once, even when
    // stdout is a pipe and therefore buffered.
    std::fflush(stdout);
}

// Statuses from which an order can no longer be cancelled. No entry of orderSteps leads to
// REJECTED, so an order has it only if the seed says so.
const QStringList &finalStatuses()
{
    static const QStringList statuses{QStringLiteral("DELIVERED"), QStringLiteral("CANCELLED"),
                                      QStringLiteral("REJECTED")};
    return statuses;
}

// The statuses a board stage lists.
std::optional<QStringList> statusesOfBucket(const QString &bucket)
{
    // The comparison is case-sensitive; listOrders passes the name in upper case. NEW and
    // CANCELLED each join two statuses, while the other stages list the one status they are named
    // after. "ACCEPTED" is therefore not a stage and gives nullopt, which the caller turns into a
    // 400.
    if (bucket == u"NEW")
        return QStringList{QStringLiteral("PLACED"), QStringLiteral("ACCEPTED")};
    if (bucket == u"CANCELLED")
        return QStringList{QStringLiteral("CANCELLED"), QStringLiteral("REJECTED")};
    static const QStringList single{QStringLiteral("PREPARING"), QStringLiteral("READY"),
                                    QStringLiteral("DISPATCHED"), QStringLiteral("DELIVERED")};
    if (single.contains(bucket))
        return QStringList{bucket};
    return std::nullopt;
}

// One allowed move of an order: the action a client sends, the status the order must have, and the
// status it gets.
struct Step {
    const char *action;
    const char *from;
    const char *to;
};

// The steps form a single chain from PLACED to DELIVERED, so a stage cannot be skipped. Cancelling
// is not listed, since it starts from several statuses; applyAction treats it separately.
constexpr Step orderSteps[] = {
    {"ACCEPT", "PLACED", "ACCEPTED"},
    {"START_COOKING", "ACCEPTED", "PREPARING"},
    {"MARK_READY", "PREPARING", "READY"},
    {"DISPATCH", "READY", "DISPATCHED"},
    {"MARK_DELIVERED", "DISPATCHED", "DELIVERED"},
};

// One page of a listing in the back end's paging shape.
template<class Show>
bj::object pageOf(const QList<const bj::object *> &matching, int page, int size, Show show)
{
    bj::array content;
    // Widened before multiplying, so that on a 64-bit build a very large page number does not
    // overflow int. Page 2 of size 20 starts at index 40; a start beyond the end skips the loop
    // and gives an empty page, not an error.
    const qsizetype first = qsizetype(page) * size;
    for (qsizetype i = first; i < matching.size() && i < first + size; ++i)
        content.push_back(show(*matching[i]));
    bj::object answer;
    answer["content"] = std::move(content);
    answer["totalElements"] = matching.size();
    // Rounds up without floating point: 41 matches of size 20 give (41 + 19) / 20 = 3 pages, and
    // no matches give 19 / 20 = 0. The size must be at least 1, which the listing methods check
    // before they call.
    answer["totalPages"] = (matching.size() + size - 1) / size;
    answer["number"] = page;
    answer["size"] = size;
    return answer;
}

} // namespace

DemoBackend::DemoBackend(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_server(new LoopbackHttpServer(this))
    , m_signingKey(randomToken(32))
{
    // The handler captures this, so the server must not deliver requests once this object is gone;
    // it is created as a child of this object.
    m_server->setHandler([this](const Request &request) { return handle(request); });
}

DemoBackend::~DemoBackend() = default;

// ---- Seed ----------------------------------------------------------------------------------

bool DemoBackend::loadSeed(QString *error)
{
    // Without a directory option the seed is read from the Qt resources built into the program.
    const QString dir = m_options.seedDirectory.isEmpty() ? QStringLiteral(":/demo_seed") : m_options.seedDirectory;
    const auto file = [&dir](const char *name) { return QDir(dir).filePath(QString::fromLatin1(name)); };
    bj::value tenant, brands, branches, staff, riders, orders, newOrders;
    // The chain stops at the first file that fails, so *error holds the message about that file
    // and is not overwritten by a later one.
    if (!readJsonFile(file("tenant.json"), &tenant, error) || !readJsonFile(file("brands.json"), &brands, error)
        || !readJsonFile(file("branches.json"), &branches, error) || !readJsonFile(file("staff.json"), &staff, error)
        || !readJsonFile(file("riders.json"), &riders, error) || !readJsonFile(file("orders.json"), &orders, error)
        || !readJsonFile(file("new_orders.json"), &newOrders, error))
        return false;
    // The shapes are checked before m_tenant and the lists below are touched, so a bad file leaves
    // them as they were. The get_object and get_array calls further down rely on this check.
    if (!tenant.is_object() || !brands.is_array() || !branches.is_array() || !staff.is_array() || !riders.is_array()
        || !orders.is_array() || !newOrders.is_object()) {
        *error = QStringLiteral("the seed files do not have the expected shapes");
        return false;
    }

    if (!m_businessTypes.loadSeed(dir, error))
        return false;
    // The tenant and the branches have to be in place before the orders: buildOrder copies the
    // tenant id, the branch name and the brand id out of them.
    m_tenant = tenant.get_object();
    const QString tenantId = textOf(m_tenant, "id");
    // Decides where a day begins for the DAY filter of listOrders. A missing or unknown zone name
    // falls back to UTC.
    m_timeZone = QTimeZone(textOf(m_tenant, "timeZone").toUtf8());
    if (!m_timeZone.isValid())
        m_timeZone = QTimeZone::utc();

    m_brands.clear();
    for (const bj::value &brand : brands.get_array()) {
        if (brand.is_object())
            m_brands.append(brand.get_object());
    }
    m_branches.clear();
    m_openingSlots.clear();
    for (const bj::value &value : branches.get_array()) {
        if (!value.is_object())
            continue;
        bj::object branch = value.get_object();
        branch["tenantId"] = js(tenantId);
        // The seed writes a period once for all its days; the endpoint lists one slot a day,
        // days from Sunday (0), periods in seed order.
        bj::value hours = branch.contains("openingSlots") ? branch.at("openingSlots") : bj::value();
        // Removed from the branch itself because branch listings return these objects whole; the
        // slots are kept apart in m_openingSlots.
        branch.erase("openingSlots");
        bj::array slots;
        // Days form the outer loop so the slots come out ordered by day. With a period 09:00 to
        // 17:00 on days 0 and 6 and another 18:00 to 23:00 on day 0, the result is day 0 at 09:00,
        // day 0 at 18:00, then day 6 at 09:00. If the hours are not an array, the loop ends at
        // once and the branch gets an empty list.
        for (qint64 day = 0; day < 7 && hours.is_array(); ++day) {
            for (const bj::value &period : hours.get_array()) {
                const bj::value *days = period.is_object() ? period.get_object().if_contains("days") : nullptr;
                if (!days || !days->is_array())
                    continue;
                const bj::array &list = days->get_array();
                if (std::none_of(list.begin(), list.end(), [day](const bj::value &d) { return d.is_int64() && d.get_int64() == day; }))
                    continue;
                bj::object slot;
                slot["dayOfWeek"] = day;
                slot["opensAt"] = js(textOf(period.get_object(), "opensAt"));
                slot["closesAt"] = js(textOf(period.get_object(), "closesAt"));
                slots.push_back(std::move(slot));
            }
        }
        // The id must be read here, before the next statement moves the branch away and leaves the
        // local object without its fields.
        m_openingSlots.insert(textOf(branch, "id"), std::move(slots));
        m_branches.append(std::move(branch));
    }
    m_riders.clear();
    for (const bj::value &value : riders.get_array()) {
        if (value.is_object())
            m_riders.append(value.get_object());
    }
    m_staff.clear();
    for (const bj::value &value : staff.get_array()) {
        if (!value.is_object())
            continue;
        const bj::object &o = value.get_object();
        StaffAccount account;
        account.id = textOf(o, "id");
        account.username = textOf(o, "username");
        account.email = textOf(o, "email");
        account.fullName = textOf(o, "fullName");
        account.phone = textOf(o, "phone");
        account.role = textOf(o, "role");
        account.password = textOf(o, "password");
        account.brandId = textOf(o, "brandId");
        // An account without branchIds keeps an empty list, and canSeeBranch then shows it no
        // branch at all unless its role is TENANT_OWNER.
        if (const bj::array *ids = o.contains("branchIds") ? o.at("branchIds").if_array() : nullptr) {
            for (const bj::value &id : *ids)
                account.branchIds.append(textOf(&id));
        }
        m_staff.append(account);
    }

    // Taken once for the whole seed, so the ages of the orders relative to each other are exactly
    // those written in the file.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    static const QRegularExpression numberPattern(QStringLiteral("([0-9]+)\\z"));
    m_orders.clear();
    m_assignmentHistory.clear();
    for (const bj::value &value : orders.get_array()) {
        if (!value.is_object())
            continue;
        const bj::object &seed = value.get_object();
        // The seed gives ages instead of dates, so the orders look recent in every run. minutesAgo
        // 40 places the order 2400 seconds before now.
        const QDateTime createdAt = now.addSecs(-60 * integerOf(seed, "minutesAgo"));
        m_orders.append(buildOrder(seed, createdAt));
        // An order on its way came to its rider half-way through its life so far.
        const bj::object *rider = riderById(textOf(seed, "riderId"));
        // Read from the finished order rather than the seed, because buildOrder trims the status
        // and turns it into upper case.
        const QString status = textOf(m_orders.constLast(), "status");
        if (rider && (status == u"DISPATCHED" || status == u"DELIVERED")) {
            const QString orderId = textOf(m_orders.constLast(), "id");
            // Only the fields addAssignmentEvent reads. The events below share this one
            // assignmentId, which is how each of them finds the previous status of the same
            // assignment.
            bj::object assignment;
            assignment["assignmentId"] = js(newUuid());
            assignment["riderId"] = js(textOf(*rider, "id"));
            assignment["riderName"] = js(textOf(*rider, "fullName"));
            // 30 seconds for each minute of age is half the age: an order 40 minutes old was
            // assigned 1200 seconds after it was placed, so 20 minutes ago.
            const QDateTime assignedAt = createdAt.addSecs(30 * integerOf(seed, "minutesAgo"));
            addAssignmentEvent(orderId, assignment, QStringLiteral("ASSIGNED"), QStringLiteral("BRANCH_MANAGER"), assignedAt);
            addAssignmentEvent(orderId, assignment, QStringLiteral("DISPATCHED"), QStringLiteral("RIDER"), assignedAt.addSecs(60));
            if (status == u"DELIVERED")
                addAssignmentEvent(orderId, assignment, status, QStringLiteral("RIDER"), assignedAt.addSecs(120));
        }
        const auto match = numberPattern.match(textOf(seed, "orderNumber"));
        // Keeps the counter above the highest trailing number in the seed, so that generated
        // numbers do not repeat a seeded one. "KD-1042" moves it to at least 1043; an order number
        // that does not end in digits leaves it alone.
        if (match.hasMatch())
            m_nextOrderNumber = std::max(m_nextOrderNumber, match.captured(1).toInt() + 1);
    }
    // Newest first is the order in which listOrders hands out pages, and addIncomingOrder keeps it
    // by prepending. The sort has to wait until the loop is done, because the loop finds the order
    // it has just added through constLast. Orders of the same time stay in seed order.
    std::stable_sort(m_orders.begin(), m_orders.end(), [](const bj::object &a, const bj::object &b) {
        return parseIso(textOf(a, "createdAt")) > parseIso(textOf(b, "createdAt"));
    });
    m_newOrderSeed = newOrders.get_object();
    return true;
}

// Turns a short seed entry into the full order the API returns. Seeded and generated orders both
// pass through here, so they have the same fields. An unknown branch is tolerated: the order is
// built with an empty branch name and brand id.
bj::object DemoBackend::buildOrder(const bj::object &seed, const QDateTime &createdAt)
{
    const QString branchId = textOf(seed, "branchId");
    const bj::object *branch = branchById(branchId);
    const QString status = textOf(seed, "status").trimmed().toUpper();
    const QString type = textOf(seed, "orderType").trimmed().toUpper();
    const QString created = isoUtc(createdAt);

    bj::object order;
    // Seed files may leave the id out; such an order gets a new one in each run.
    order["id"] = js(textOf(seed, "id").isEmpty() ? newUuid() : textOf(seed, "id"));
    order["orderNumber"] = js(textOf(seed, "orderNumber"));
    order["tenantId"] = js(textOf(m_tenant, "id"));
    order["branchId"] = js(branchId);
    order["branchName"] = js(branch ? textOf(*branch, "name") : QString());
    order["brandId"] = js(branch ? textOf(*branch, "brandId") : QString());
    order["status"] = js(status);
    order["orderType"] = js(type);
    order["paymentMethod"] = js(textOf(seed, "paymentMethod"));
    // The same rule as in applyAction: an order counts as paid once it is delivered, whatever the
    // payment method.
    order["paymentStatus"] = status == u"DELIVERED" ? "PAID" : "PENDING";
    order["customerName"] = js(textOf(seed, "customerName"));
    order["customerPhone"] = js(textOf(seed, "customerPhone"));
    const QString address = textOf(seed, "deliveryAddress");
    // The deliveryAddress key is always present, null if there is no address, while
    // customerAddressLine appears only together with an address.
    if (!address.isEmpty()) {
        bj::object where;
        where["formattedAddress"] = js(address);
        where["line1"] = js(address);
        order["deliveryAddress"] = std::move(where);
        order["customerAddressLine"] = js(address);
    } else {
        order["deliveryAddress"] = nullptr;
    }

    qint64 subtotal = 0;
    bj::array items;
    bj::array names;
    if (const bj::value *list = seed.if_contains("items"); list && list->is_array()) {
        for (const bj::value &value : list->get_array()) {
            if (!value.is_object())
                continue;
            const bj::object &line = value.get_object();
            // A missing, zero or negative quantity counts as 1, so a line cannot lower the
            // subtotal through its quantity.
            const qint64 quantity = std::max<qint64>(1, integerOf(line, "quantity", 1));
            const qint64 unitPrice = integerOf(line, "unitPrice");
            bj::object item;
            item["title"] = js(textOf(line, "title"));
            item["name"] = js(textOf(line, "title"));
            item["quantity"] = quantity;
            item["unitPrice"] = unitPrice;
            item["lineTotal"] = quantity * unitPrice;
            subtotal += quantity * unitPrice;
            items.push_back(std::move(item));
            names.push_back(js(textOf(line, "title")));
        }
    }
    const qint64 deliveryFee = type == u"DELIVERY" ? integerOf(seed, "deliveryFee") : 0;
    // Whole-number arithmetic that drops the fraction. Lines of 2 x 750 and 1 x 490 give a
    // subtotal of 1990, and 1990 * 5 / 100 = 99. With a delivery fee of 150 the total is 1990 +
    // 150 + 99 = 2239. The fee itself is not taxed.
    const qint64 tax = subtotal * 5 / 100;
    const qint64 total = subtotal + deliveryFee + tax;
    order["items"] = std::move(items);
    order["itemNames"] = std::move(names);
    bj::object bill;
    bill["subtotal"] = subtotal;
    bill["deliveryFee"] = deliveryFee;
    bill["tax"] = tax;
    bill["total"] = total;
    order["bill"] = std::move(bill);
    order["total"] = total;
    order["createdAt"] = js(created);
    order["updatedAt"] = js(created);
    if (const QString reason = textOf(seed, "cancelReason"); !reason.isEmpty())
        order["cancelReason"] = js(reason);

    // The seed knows only the present status, so the history is a sketch: PLACED first and then,
    // if the order has moved on, its present status with the same time. The steps between are not
    // made up. applyAction appends the real changes later.
    bj::array history;
    bj::object placed;
    placed["status"] = "PLACED";
    placed["at"] = js(created);
    history.push_back(std::move(placed));
    if (status != u"PLACED") {
        bj::object now;
        now["status"] = js(status);
        now["at"] = js(created);
        history.push_back(std::move(now));
    }
    order["statusHistory"] = std::move(history);
    return order;
}

// Called by the timer and by POST /__demo/orders. Returns the id of the new order, or empty text
// if the seed has no branch cycle, the branch in turn is unknown, or that branch already has its
// limit of waiting orders.
QString DemoBackend::addIncomingOrder()
{
    const bj::value *cycleValue = m_newOrderSeed.if_contains("branchCycle");
    const bj::array *cycle = cycleValue ? cycleValue->if_array() : nullptr;
    if (!cycle || cycle->empty())
        return {};
    // The turn is used up even if no order results. Were it advanced only on success, one full
    // branch would block the rotation and the other branches would get nothing.
    const int turn = m_newOrderCounter++;
    // Branches take turns: with three entries in the cycle, turn 4 picks index 4 % 3 = 1. A branch
    // may be listed more than once to get a larger share.
    const QString branchId = textOf(&(*cycle)[std::size_t(turn) % cycle->size()]);
    const bj::object *branch = branchById(branchId);
    if (!branch)
        return {};
    // Only PLACED orders count as waiting, so accepting, finishing or cancelling one makes room
    // for another.
    int waiting = 0;
    for (const bj::object &order : std::as_const(m_orders)) {
        if (textOf(order, "branchId") == branchId && textOf(order, "status") == u"PLACED")
            ++waiting;
    }
    if (waiting >= maxWaitingOrdersPerBranch)
        return {};

    // Each list rotates by its own length, which keeps the combinations from repeating quickly:
    // turn 7 takes index 1 of three order types but index 2 of five customers. The result points
    // into m_newOrderSeed and is null if the list is missing or empty, which textOf accepts.
    const auto pick = [this, turn](const char *key) -> const bj::value * {
        const bj::value *list = m_newOrderSeed.if_contains(key);
        if (!list || !list->is_array() || list->get_array().empty())
            return nullptr;
        return &list->get_array()[std::size_t(turn) % list->get_array().size()];
    };
    bj::object seed;
    seed["id"] = js(newUuid());
    // Taken only after the checks above, so a refused turn leaves no gap in the order numbers.
    seed["orderNumber"] = js(QStringLiteral("KD-%1").arg(m_nextOrderNumber++));
    seed["branchId"] = js(branchId);
    seed["status"] = "PLACED";
    const QString type = textOf(pick("orderTypes"));
    seed["orderType"] = js(type.isEmpty() ? QStringLiteral("DELIVERY") : type);
    seed["paymentMethod"] = turn % 2 ? "CASH" : "CARD_ON_DELIVERY";
    if (const bj::value *customer = pick("customers"); customer && customer->is_object()) {
        seed["customerName"] = js(textOf(customer->get_object(), "name"));
        seed["customerPhone"] = js(textOf(customer->get_object(), "phone"));
        if (type == u"DELIVERY")
            seed["deliveryAddress"] = js(textOf(customer->get_object(), "address"));
    }
    seed["deliveryFee"] = integerOf(m_newOrderSeed, "deliveryFee");
    bj::array items;
    const bj::value *menus = m_newOrderSeed.if_contains("menus");
    // Menus are stored under the brand id, so branches of one brand offer the same dishes. A brand
    // without a menu still gets its order, with no items in it.
    const bj::value *menu = menus && menus->is_object() ? menus->get_object().if_contains(js(textOf(*branch, "brandId")))
                                                         : nullptr;
    if (menu && menu->is_array() && !menu->get_array().empty()) {
        const bj::array &dishes = menu->get_array();
        // Orders vary without randomness, so a run is repeatable. On turn 4 with six dishes: the
        // count is 1 + 4 % 3 = 2, the dishes are 8 % 6 = 2 and 9 % 6 = 3, and the quantities are 1
        // and 2.
        const int count = 1 + turn % 3;
        for (int i = 0; i < count; ++i) {
            const bj::value &dish = dishes[std::size_t(turn * 2 + i) % dishes.size()];
            if (!dish.is_object())
                continue;
            bj::object line = dish.get_object();
            line["quantity"] = 1 + (turn + i) % 2;
            items.push_back(std::move(line));
        }
    }
    seed["items"] = std::move(items);
    bj::object order = buildOrder(seed, QDateTime::currentDateTimeUtc());
    // The id and the printed fields are read before the order is moved into the list, since the
    // local object is no use afterwards.
    const QString id = textOf(order, "id");
    say(QStringLiteral("New order %1 placed at %2.").arg(textOf(order, "orderNumber"), textOf(*branch, "name")));
    // Goes to the front to keep the list newest first. This can move the stored orders in memory,
    // so a pointer from orderById must not be held across a call of this method.
    m_orders.prepend(std::move(order));
    return id;
}

// ---- Listening -----------------------------------------------------------------------------

bool DemoBackend::listen(quint16 port)
{
    if (!m_server->listen(port))
        return false;
    // The timer starts only once the port is open, and the null check prevents a second timer if
    // listen is called again. An interval of 0 or less means orders arrive only on request.
    if (m_options.newOrderIntervalSeconds > 0 && !m_newOrderTimer) {
        m_newOrderTimer = new QTimer(this);
        connect(m_newOrderTimer, &QTimer::timeout, this, [this] { addIncomingOrder(); });
        m_newOrderTimer->start(m_options.newOrderIntervalSeconds * 1000);
    }
    return true;
}

quint16 DemoBackend::port() const
{
    return m_server->port();
}

QString DemoBackend::banner() const
{
    // The port is asked from the server, so the banner is meaningful only after listen has
    // succeeded.
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port());
    QStringList lines;
    lines << QStringLiteral("Korvelin demo back end listening on %1 (loopback only; data lives in memory for this run)")
                 .arg(base);
    lines << QStringLiteral("Tenant: %1 (%2)").arg(textOf(m_tenant, "name"), textOf(m_tenant, "id"));
    lines << QStringLiteral("Demo accounts (demo data for this tool only):");
    // Negative field widths align to the left; the same widths in the loop below keep the account
    // rows under these headings.
    lines << QStringLiteral("  %1 %2 %3").arg(QStringLiteral("role"), -16).arg(QStringLiteral("user name"), -12)
                 .arg(QStringLiteral("password"));
    for (const StaffAccount &account : m_staff) {
        lines << QStringLiteral("  %1 %2 %3").arg(account.role, -16).arg(account.username, -12).arg(account.password);
    }
    lines << QStringLiteral("Access tokens last %1 s.").arg(m_options.accessTokenLifetimeSeconds);
    if (m_options.newOrderIntervalSeconds > 0)
        lines << QStringLiteral("A new \"PLACED\" order arrives every %1 s.").arg(m_options.newOrderIntervalSeconds);
    else
        lines << QStringLiteral("No new orders arrive on their own.");
    lines << QStringLiteral("Request log: GET %1/__demo/requests (DELETE clears it); POST %1/__demo/orders adds an order.")
                 .arg(base);
    return lines.join(QLatin1Char('\n'));
}

// ---- Dispatch ------------------------------------------------------------------------------

LoopbackHttpServer::Reply DemoBackend::handle(const Request &request)
{
    // The path is split first and decoded afterwards, so an encoded slash inside an id stays part
    // of that id. Empty segments are dropped, which makes a doubled or trailing slash harmless for
    // matching: "/api/v1//menu/brands/" is read like "/api/v1/menu/brands".
    QStringList segments;
    for (const QByteArray &segment : request.path.split('/')) {
        if (!segment.isEmpty())
            segments.append(QString::fromUtf8(QByteArray::fromPercentEncoding(segment)));
    }
    const QHash<QString, QString> query = parseQuery(request.query);
    // Leaves before record is reached, so reading the request log does not add entries to it.
    if (segments.value(0) == u"__demo")
        return debugRoute(request, query);

    Reply reply;
    // An exception from a handler, for example from a JSON access of the wrong kind, becomes a 500
    // answer. The request is still recorded below with that status.
    try {
        reply = route(request, segments, query);
    } catch (const std::exception &e) {
        reply = message(500, QStringLiteral("The demo back end failed: %1").arg(QString::fromUtf8(e.what())));
    }
    record(request, reply.status);
    return reply;
}

LoopbackHttpServer::Reply DemoBackend::route(const Request &request, const QStringList &segments,
                                            const QHash<QString, QString> &query)
{
    const QByteArray method = request.method;
    const auto notFound = [&request] {
        return message(404, QStringLiteral("No endpoint %1 %2.")
                                .arg(QString::fromLatin1(request.method), QString::fromUtf8(request.path)));
    };
    if (segments.size() < 3 || segments[0] != u"api" || segments[1] != u"v1")
        return notFound();
    // Drops "api" and "v1", so in the rest of this method s[0] is the first word after the version
    // and the ids sit at fixed places, such as s[2] in admin/orders/{id}.
    const QStringList s = segments.mid(2);
    // Compares the whole path, segment by segment; "*" accepts any one segment. As the lengths
    // must agree, "menu/branches" does not also catch "menu/branches/me".
    const auto is = [&s](std::initializer_list<const char *> parts) {
        if (qsizetype(parts.size()) != s.size())
            return false;
        qsizetype i = 0;
        for (const char *part : parts) {
            if (part[0] != '*' && s[i] != QLatin1String(part))
                return false;
            ++i;
        }
        return true;
    };

    // Without a token.
    if (method == "POST" && is({"auth", "staff", "login"}))
        return login(request);
    if (method == "POST" && is({"auth", "staff", "refresh"}))
        return refresh(request);
    if (method == "POST" && is({"auth", "staff", "logout"}))
        return logout(request);
    if (method == "POST" && is({"auth", "staff", "password-reset", "request"}))
        return passwordResetRequest(request);
    if (method == "POST" && is({"auth", "staff", "password-reset", "confirm"}))
        return passwordResetConfirm(request);
    // Answered without a token, so a client can ask before signing in. If the seed has no version
    // object, minimumVersion is sent as null.
    if (method == "GET" && is({"app-versions", "admin"})) {
        const bj::value *version = m_tenant.if_contains("appVersion");
        return jsonReply(200, version && version->is_object() ? *version : bj::value(bj::object{{"minimumVersion", nullptr}}));
    }

    // With a token: find the endpoint first, so an unknown one is a 404 whoever asks.
    enum class Endpoint {
        none, capabilities, usage, branches, myBranches, brands, businessProfile, deliverySettings, orders,
        orderDetails, orderStatus, historyCancel, openingSlots, riders, rider, eligibleRiders, assignDeliveries,
        assignmentHistory
    };
    Endpoint endpoint = Endpoint::none;
    // Patterns of equal length can overlap. GET admin/orders/history would fit the pattern for a
    // single order, so that branch excludes history, dine-in and customer-insights; these words
    // would otherwise be looked up as order ids. They stay at none here, and
    // DemoBusinessTypes::handles decides about them.
    if (method == "GET" && is({"menu", "tenant-capabilities"}))
        endpoint = Endpoint::capabilities;
    else if (method == "GET" && is({"admin", "onboarding-usage"}))
        endpoint = Endpoint::usage;
    else if (method == "GET" && is({"menu", "branches"}))
        endpoint = Endpoint::branches;
    else if (method == "GET" && is({"menu", "branches", "me"}))
        endpoint = Endpoint::myBranches;
    else if (method == "GET" && is({"menu", "brands"}))
        endpoint = Endpoint::brands;
    else if (method == "GET" && is({"menu", "business-profile"}))
        endpoint = Endpoint::businessProfile;
    else if (method == "GET" && is({"admin", "branches", "*", "delivery-settings"}))
        endpoint = Endpoint::deliverySettings;
    else if (method == "GET" && is({"admin", "orders"}))
        endpoint = Endpoint::orders;
    else if (method == "GET" && is({"admin", "orders", "*"}) && s[2] != u"history" && s[2] != u"dine-in"
             && s[2] != u"customer-insights")
        endpoint = Endpoint::orderDetails;
    else if (method == "PUT" && is({"admin", "orders", "*", "status"}))
        endpoint = Endpoint::orderStatus;
    else if (method == "POST" && is({"admin", "orders", "history", "*", "cancel"}))
        endpoint = Endpoint::historyCancel;
    else if (method == "GET" && is({"admin", "branches", "*", "opening-slots"}))
        endpoint = Endpoint::openingSlots;
    else if (method == "GET" && is({"admin", "riders"}))
        endpoint = Endpoint::riders;
    else if (method == "GET" && is({"admin", "riders", "*"}))
        endpoint = Endpoint::rider;
    else if (method == "GET" && is({"admin", "deliveries", "riders", "eligible"}))
        endpoint = Endpoint::eligibleRiders;
    else if (method == "POST" && is({"admin", "deliveries", "assign"}))
        endpoint = Endpoint::assignDeliveries;
    else if (method == "GET" && is({"admin", "deliveries", "orders", "*", "history"}))
        endpoint = Endpoint::assignmentHistory;
    // A path that is unknown here may still belong to m_businessTypes; only if that declines as
    // well is it a 404.
    if (endpoint == Endpoint::none && !DemoBusinessTypes::handles(s))
        return notFound();

    // authenticate fills this in whenever it returns no caller, so the answer carries the exact
    // reason.
    Reply refusal;
    const std::optional<Caller> caller = authenticate(request, &refusal);
    if (!caller)
        return refusal;
    const StaffAccount &account = *caller->account;
    // At this point none can only mean that m_businessTypes claimed the path in the check before
    // authentication.
    if (endpoint == Endpoint::none)
        return m_businessTypes.handle(request, s, query, account.role, textOf(m_tenant, "id"), m_brands);

    switch (endpoint) {
    case Endpoint::capabilities: {
        bj::value capabilities = m_tenant.contains("capabilities") ? m_tenant.at("capabilities") : bj::object();
        if (!capabilities.is_object())
            capabilities = bj::object();
        // Written last so that the tenant id always matches m_tenant, even if the seed's
        // capabilities contain another one. The object is a copy, so the seed data stays as
        // loaded.
        capabilities.get_object()["tenantId"] = js(textOf(m_tenant, "id"));
        return jsonReply(200, capabilities);
    }
    case Endpoint::usage: {
        const QString brand = query.value(QStringLiteral("brandId")).trimmed();
        // An empty filter matches everything, so the same counting code serves the whole tenant
        // and a single brand.
        const auto inBrand = [&brand](const QString &brandId) { return brand.isEmpty() || brandId == brand; };
        qint64 branches = 0;
        for (const bj::object &branch : std::as_const(m_branches))
            branches += inBrand(textOf(branch, "brandId")) ? 1 : 0;
        const auto staffWithRole = [&](const char *role) {
            qint64 n = 0;
            for (const StaffAccount &a : std::as_const(m_staff))
                n += a.role == QLatin1String(role) && inBrand(a.brandId) ? 1 : 0;
            return n;
        };
        bj::object usage;
        usage["brands"] = brand.isEmpty() ? qint64(m_brands.size()) : 1;
        usage["branches"] = branches;
        usage["managers"] = staffWithRole("BRANCH_MANAGER");
        usage["dispatchers"] = staffWithRole("DISPATCHER");
        qint64 riders = 0;
        for (const bj::object &rider : std::as_const(m_riders)) {
            const bj::value *ids = rider.if_contains("branchIds");
            // A rider has no brand of his own; he belongs to a brand if at least one of his
            // branches does. The flag makes him count once, even if he serves two branches of the
            // brand. Without a filter he counts even if he has no branches.
            bool inScope = brand.isEmpty();
            for (const bj::value &id : ids && ids->is_array() ? ids->get_array() : bj::array()) {
                const bj::object *branch = branchById(textOf(&id));
                inScope = inScope || (branch && textOf(*branch, "brandId") == brand);
            }
            riders += inScope ? 1 : 0;
        }
        usage["riders"] = riders;
        return jsonReply(200, usage);
    }
    case Endpoint::branches: {
        const bj::array list = visibleBranches(account, query.value(QStringLiteral("brandId")).trimmed());
        bj::object page;
        page["totalElements"] = list.size();
        page["content"] = list;
        return jsonReply(200, page);
    }
    case Endpoint::myBranches: {
        bj::object answer;
        answer["branches"] = visibleBranches(account, query.value(QStringLiteral("brandId")).trimmed());
        return jsonReply(200, answer);
    }
    case Endpoint::brands: {
        // Without the parameter only active brands are listed; "false" lists only the inactive
        // ones, and any other value behaves like "true".
        const bool active = query.value(QStringLiteral("active"), QStringLiteral("true")) != u"false";
        bj::array list;
        for (const bj::object &brand : std::as_const(m_brands)) {
            const bj::value *flag = brand.if_contains("isActive");
            // Only an explicit false makes a brand inactive; a missing flag or one that is not a
            // boolean counts as active.
            const bool isActive = !flag || !flag->is_bool() || flag->get_bool();
            if (isActive == active) {
                bj::object copy = brand;
                copy["tenantId"] = js(textOf(m_tenant, "id"));
                list.push_back(std::move(copy));
            }
        }
        bj::object page;
        // The count must be taken before the next statement moves the list away.
        page["totalElements"] = list.size();
        page["content"] = std::move(list);
        return jsonReply(200, page);
    }
    case Endpoint::businessProfile: {
        bj::object profile;
        profile["businessName"] = js(textOf(m_tenant, "name"));
        profile["contactNumber"] = js(textOf(m_tenant, "contactNumber"));
        profile["socialMediaLinks"] = bj::object();
        return jsonReply(200, profile);
    }
    case Endpoint::deliverySettings: {
        // An unknown branch and one outside the account's scope get the same 404, so the answer
        // does not tell them apart.
        const bj::object *branch = branchById(s[2]);
        if (!branch || !canSeeBranch(account, s[2]))
            return message(404, QStringLiteral("Branch not found."));
        bj::object settings;
        settings["branchId"] = js(s[2]);
        const bj::value *radius = branch->if_contains("deliveryRadiusKm");
        // Only the radius can differ between branches, with 5 km if the seed gives no number. The
        // fee values below are the same for each branch.
        settings["activeRadiusKm"] = radius && radius->is_number() ? *radius : bj::value(5.0);
        settings["fixedFeeMinor"] = 15000;
        settings["fixedFeeUptoKm"] = 3.0;
        settings["extraFeePerKmMinor"] = 2000;
        settings["active"] = true;
        return jsonReply(200, settings);
    }
    case Endpoint::orders:
        return listOrders(account, query);
    case Endpoint::orderDetails:
        return orderDetails(account, s[2]);
    case Endpoint::orderStatus:
        return changeOrderStatus(account, s[2], request);
    case Endpoint::historyCancel:
        return cancelFromHistory(account, s[3], request);
    case Endpoint::openingSlots:
        return openingSlots(account, s[2]);
    case Endpoint::riders:
        return listRiders(account, query);
    case Endpoint::rider:
        return riderDetails(account, s[2]);
    case Endpoint::eligibleRiders:
        return eligibleRiders(account, query);
    case Endpoint::assignDeliveries:
        return assignDeliveries(account, request);
    case Endpoint::assignmentHistory:
        return assignmentHistory(account, s[3]);
    // Listed so that the switch covers every Endpoint value; the none case has already returned
    // above.
    case Endpoint::none:
        break;
    }
    return notFound();
}

// Answers without a token and compares the raw path, so these addresses must be written exactly,
// with no extra slash.
LoopbackHttpServer::Reply DemoBackend::debugRoute(const Request &request, const QHash<QString, QString> &query)
{
    if (request.path == "/__demo/requests" && request.method == "GET") {
        // Lets a client poll for news: it passes the lastSequence of the previous answer and gets
        // only later entries. After an answer with 42, since=42 returns entry 43 and up. A missing
        // or unreadable value becomes 0.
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
            item["headers"] = std::move(headers);
            // Sign-in bodies carry passwords and refresh tokens: they stay out of the log.
            if (entry.request.path.startsWith("/api/v1/auth/"))
                item["body"] = nullptr;
            else
                item["body"] = js(QString::fromUtf8(entry.request.body));
            item["status"] = entry.status;
            list.push_back(std::move(item));
        }
        bj::object answer;
        // Sent even if the list is empty, so a poller always has a value to go on with.
        answer["lastSequence"] = m_logSequence;
        answer["requests"] = std::move(list);
        return jsonReply(200, answer);
    }
    if (request.path == "/__demo/requests" && request.method == "DELETE") {
        // Only the entries go; m_logSequence keeps counting, so a client that remembers an older
        // number still gets everything recorded after the clearing.
        m_log.clear();
        return noContent();
    }
    if (request.path == "/__demo/orders" && request.method == "POST") {
        const QString id = addIncomingOrder();
        if (id.isEmpty())
            return message(409, QStringLiteral("No order was added: the branch has too many waiting orders."));
        bj::object answer;
        answer["id"] = js(id);
        return jsonReply(201, answer);
    }
    return message(404, QStringLiteral("No endpoint %1 %2.")
                            .arg(QString::fromLatin1(request.method), QString::fromUtf8(request.path)));
}

void DemoBackend::record(const Request &request, int status)
{
    LogEntry entry;
    // Numbers come from a counter and not from the position in the list, so they stay valid when
    // old entries are dropped from the front.
    entry.sequence = ++m_logSequence;
    entry.receivedAt = QDateTime::currentDateTimeUtc();
    entry.request = request;
    entry.status = status;
    m_log.append(std::move(entry));
    while (m_log.size() > requestLogCapacity)
        m_log.removeFirst();
}

// ---- Authentication ------------------------------------------------------------------------

const DemoBackend::StaffAccount *DemoBackend::accountById(const QString &id) const
{
    // The result points into m_staff. It stays valid during a request because the handlers do not
    // add or remove accounts, but loadSeed rebuilds the list.
    for (const StaffAccount &account : m_staff) {
        if (account.id == id)
            return &account;
    }
    return nullptr;
}

// The account as a client may see it: the password is left out on purpose of this field list, so
// StaffAccount must not be dumped whole. The role is sent under two keys with the same value.
bj::object DemoBackend::userJson(const StaffAccount &account) const
{
    bj::object user;
    user["id"] = js(account.id);
    user["username"] = js(account.username);
    user["email"] = js(account.email);
    user["fullName"] = js(account.fullName);
    user["phone"] = js(account.phone);
    user["role"] = js(account.role);
    user["userRole"] = js(account.role);
    user["tenantId"] = js(textOf(m_tenant, "id"));
    user["tenantName"] = js(textOf(m_tenant, "name"));
    if (!account.brandId.isEmpty())
        user["brandId"] = js(account.brandId);
    else
        user["brandId"] = nullptr;
    // branchId is the first entry of branchIds and is absent if there is none, whereas brandId is
    // always sent, as null if empty.
    if (!account.branchIds.isEmpty())
        user["branchId"] = js(account.branchIds.first());
    bj::array ids;
    for (const QString &id : account.branchIds)
        ids.push_back(js(id));
    user["branchIds"] = std::move(ids);
    return user;
}

// The session must already be in m_sessions with its current refresh token, because the answer
// reads the token from there. login and refresh both store it before they call this.
bj::object DemoBackend::issueTokens(const QString &sessionId, const StaffAccount &account)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime expiresAt = now.addSecs(m_options.accessTokenLifetimeSeconds);
    // Clears out old grants here, so the table does not need a timer of its own. With a token
    // lifetime of 900 seconds a grant is kept for at least 900 + 3600 = 4500 seconds after it was
    // issued, and it goes when the next tokens are issued after that.
    for (auto it = m_grants.begin(); it != m_grants.end();) {
        if (it->expiresAt.addSecs(expiredGrantMemorySeconds) < now)
            it = m_grants.erase(it);
        else
            ++it;
    }

    bj::object header;
    header["alg"] = "HS256";
    header["typ"] = "JWT";
    bj::object claims;
    claims["sub"] = js(account.id);
    claims["tenantId"] = js(textOf(m_tenant, "id"));
    claims["role"] = js(account.role);
    claims["iat"] = now.toSecsSinceEpoch();
    claims["exp"] = expiresAt.toSecsSinceEpoch();
    // Makes each token unique. Two tokens issued to one account within the same second would
    // otherwise have equal claims and an equal signature, and the second would replace the first
    // in m_grants, although it may belong to another session.
    claims["jti"] = js(newUuid());
    // A JWT is header.claims.signature, and the signature covers exactly this encoded text,
    // including the dot.
    const QByteArray signedPart = base64Url(QByteArray::fromStdString(bj::serialize(header))) + '.'
                                  + base64Url(QByteArray::fromStdString(bj::serialize(claims)));
    const QByteArray signature =
        QMessageAuthenticationCode::hash(signedPart, m_signingKey, QCryptographicHash::Sha256);
    const QString accessToken = QString::fromLatin1(signedPart + '.' + base64Url(signature));
    // The whole token is the key under which authenticate finds its session and expiry again; the
    // claims inside it are there for the client and are not read back.
    m_grants.insert(accessToken, AccessGrant{sessionId, expiresAt});

    bj::object answer;
    answer["accessToken"] = js(accessToken);
    answer["refreshToken"] = js(m_sessions.value(sessionId).refreshToken);
    answer["tokenType"] = "Bearer";
    answer["expiresIn"] = m_options.accessTokenLifetimeSeconds;
    answer["user"] = userJson(account);
    return answer;
}

LoopbackHttpServer::Reply DemoBackend::login(const Request &request)
{
    const std::optional<bj::object> body = bodyObject(request.body);
    // The identifier is trimmed but the password is not, since spaces may be part of a password.
    const QString identifier = body ? textOf(*body, "identifier").trimmed() : QString();
    const QString secret = body ? textOf(*body, "secret") : QString();
    if (identifier.isEmpty() || secret.isEmpty())
        return message(400, QStringLiteral("Enter your user name and password."));
    const StaffAccount *found = nullptr;
    for (const StaffAccount &account : std::as_const(m_staff)) {
        if (account.username.compare(identifier, Qt::CaseInsensitive) == 0
            || account.email.compare(identifier, Qt::CaseInsensitive) == 0) {
            found = &account;
            break;
        }
    }
    const QString tenantHeader = QString::fromUtf8(request.header("X-TenantID")).trimmed();
    // The header is optional; only a tenant id that is present and different blocks the login.
    const bool otherTenant = !tenantHeader.isEmpty() && tenantHeader != textOf(m_tenant, "id");
    // Unknown user, wrong password and wrong tenant get one and the same answer, so it does not
    // reveal which was wrong. The test for found comes first because the next one reads its
    // password.
    if (!found || !sameSecret(secret, found->password) || otherTenant)
        return message(401, QStringLiteral("Invalid user name or password."));

    // A session ties together one refresh token and the access tokens issued for it.
    // m_refreshIndex leads from the refresh token to the session id, so both tables must be filled
    // before issueTokens answers. Each login opens a session of its own, so several devices can be
    // signed in at once.
    const QString sessionId = newUuid();
    Session session;
    session.userId = found->id;
    session.refreshToken = QString::fromLatin1(randomToken(32));
    session.refreshExpiresAt = QDateTime::currentDateTimeUtc().addDays(refreshTokenLifetimeDays);
    m_refreshIndex.insert(session.refreshToken, sessionId);
    m_sessions.insert(sessionId, session);
    return jsonReply(200, issueTokens(sessionId, *found));
}

LoopbackHttpServer::Reply DemoBackend::refresh(const Request &request)
{
    const std::optional<bj::object> body = bodyObject(request.body);
    const QString token = body ? textOf(*body, "refreshToken").trimmed() : QString();
    // An unknown token gives an empty session id, which is not in m_sessions, so the check below
    // refuses it without a separate case.
    const QString sessionId = m_refreshIndex.value(token);
    const auto session = m_sessions.find(sessionId);
    if (token.isEmpty() || session == m_sessions.end()
        || session->refreshExpiresAt < QDateTime::currentDateTimeUtc())
        return message(401, QStringLiteral("Your session has ended. Please sign in again."));
    const StaffAccount *account = accountById(session->userId);
    if (!account)
        return message(401, QStringLiteral("Your session has ended. Please sign in again."));
    // Each refresh token works once: the answer carries its successor.
    m_refreshIndex.remove(token);
    // The session gets the new token before issueTokens reads it for the answer, and the index is
    // updated to match. refreshExpiresAt stays as login set it. Access tokens issued earlier
    // remain usable until their own expiry.
    session->refreshToken = QString::fromLatin1(randomToken(32));
    m_refreshIndex.insert(session->refreshToken, sessionId);
    return jsonReply(200, issueTokens(sessionId, *account));
}

LoopbackHttpServer::Reply DemoBackend::logout(const Request &request)
{
    const std::optional<bj::object> body = bodyObject(request.body);
    const QString token = body ? textOf(*body, "refreshToken").trimmed() : QString();
    // take looks the token up and removes it in one step. An unknown or missing token gives an
    // empty id and the answer is still 204, so signing out twice does no harm.
    const QString sessionId = m_refreshIndex.take(token);
    if (!sessionId.isEmpty()) {
        m_sessions.remove(sessionId);
        // Access tokens end together with the session instead of living on until they expire;
        // whoever still sends one hears that it is not valid.
        for (auto it = m_grants.begin(); it != m_grants.end();) {
            if (it->sessionId == sessionId)
                it = m_grants.erase(it);
            else
                ++it;
        }
    }
    return noContent();
}

LoopbackHttpServer::Reply DemoBackend::passwordResetRequest(const Request &request)
{
    const std::optional<bj::object> body = bodyObject(request.body);
    const QString username = body ? textOf(*body, "username").trimmed() : QString();
    if (username.isEmpty())
        return message(400, QStringLiteral("Enter your user name."));
    // The answer is 202 with the same message whether or not an account matches; the loop below
    // only adds a masked phone number.
    bj::object answer;
    answer["message"] = "If the account exists, a verification code was sent to its phone.";
    answer["maskedPhone"] = nullptr;
    answer["expiresInSeconds"] = resetCodeLifetimeSeconds;
    for (const StaffAccount &account : std::as_const(m_staff)) {
        if (account.username.compare(username, Qt::CaseInsensitive) != 0
            && account.email.compare(username, Qt::CaseInsensitive) != 0)
            continue;
        // Padded with zeros to six digits: 4217 becomes "004217". The code is kept as text so that
        // the leading zeros take part in the comparison.
        const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10,
                                                     QLatin1Char('0'));
        // Stored per account, so a second request replaces the first code and only the newest one
        // works.
        m_resetCodes.insert(account.id, ResetCode{code, QDateTime::currentDateTimeUtc().addSecs(resetCodeLifetimeSeconds)});
        // The demo has no messaging service: the code is shown to whoever runs the demo.
        say(QStringLiteral("Verification code for %1: %2 (valid %3 s)")
                .arg(account.username, code)
                .arg(resetCodeLifetimeSeconds));
        // Shows the last four characters after a fixed mask, so "5550142" becomes "******0142". A
        // number of four characters or fewer would be shown whole, so it is left as null.
        if (account.phone.size() > 4)
            answer["maskedPhone"] = js(QStringLiteral("******") + account.phone.right(4));
        break;
    }
    return jsonReply(202, answer);
}

LoopbackHttpServer::Reply DemoBackend::passwordResetConfirm(const Request &request)
{
    const std::optional<bj::object> body = bodyObject(request.body);
    const QString username = body ? textOf(*body, "username").trimmed() : QString();
    const QString otp = body ? textOf(*body, "otp").trimmed() : QString();
    const QString newPassword = body ? textOf(*body, "newPassword") : QString();
    StaffAccount *found = nullptr;
    // Runs over the stored accounts by non-const reference, because the new password is written
    // through found.
    for (StaffAccount &account : m_staff) {
        if (account.username.compare(username, Qt::CaseInsensitive) == 0
            || account.email.compare(username, Qt::CaseInsensitive) == 0) {
            found = &account;
            break;
        }
    }
    const auto code = found ? m_resetCodes.constFind(found->id) : m_resetCodes.cend();
    // The order of the tests matters: found and the iterator must be known to be good before the
    // expiry and the code are read. All four cases give the same answer.
    if (!found || code == m_resetCodes.cend() || code->expiresAt < QDateTime::currentDateTimeUtc()
        || !sameSecret(otp, code->code))
        return message(400, QStringLiteral("The verification code is not valid."));
    // Checked after the code but before the code is used up, so someone who picked a password that
    // is too short can try again with the same code.
    if (newPassword.size() < minimumPasswordLength)
        return message(400, QStringLiteral("Choose a password of at least %1 characters.").arg(minimumPasswordLength));
    found->password = newPassword;
    // Makes the code good for one change only.
    m_resetCodes.remove(found->id);
    // A new password ends every session of the account.
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        // erase returns the next entry, so the iterator is advanced by hand only in the other
        // branch. The refresh token and the session id are taken from the entry first, since both
        // are gone once it is erased.
        if (it->userId == found->id) {
            m_refreshIndex.remove(it->refreshToken);
            const QString sessionId = it.key();
            for (auto grant = m_grants.begin(); grant != m_grants.end();) {
                if (grant->sessionId == sessionId)
                    grant = m_grants.erase(grant);
                else
                    ++grant;
            }
            it = m_sessions.erase(it);
        } else {
            ++it;
        }
    }
    bj::object answer;
    answer["message"] = "Your password was changed. Sign in with the new password.";
    return jsonReply(200, answer);
}

// Returns the signed-in account, or nullopt with *refusal filled. The checks run from the token to
// the session and then to the tenant. The caller holds a pointer into m_staff, valid for the
// current request.
std::optional<DemoBackend::Caller> DemoBackend::authenticate(const Request &request, Reply *refusal)
{
    const QString authorization = QString::fromUtf8(request.header("Authorization")).trimmed();
    if (!authorization.startsWith(QLatin1String("bearer "), Qt::CaseInsensitive)) {
        *refusal = message(401, QStringLiteral("Sign in first: the request carries no access token."));
        return std::nullopt;
    }
    // "bearer " has 7 characters. The header was trimmed before the test, so a bare "Bearer"
    // without a token has already been refused above.
    const QString token = authorization.mid(7).trimmed();
    const auto grant = m_grants.constFind(token);
    if (grant == m_grants.cend()) {
        *refusal = message(401, QStringLiteral("The access token is not valid."));
        return std::nullopt;
    }
    // A token is expired from the very second of its expiry time on. This answer depends on
    // issueTokens keeping expired grants for a while; once a grant is cleared out, the token
    // counts as invalid instead.
    if (grant->expiresAt <= QDateTime::currentDateTimeUtc()) {
        *refusal = message(401, QStringLiteral("The access token has expired."));
        return std::nullopt;
    }
    const auto session = m_sessions.constFind(grant->sessionId);
    // A grant alone is not enough: its session and the account behind it must still exist.
    const StaffAccount *account = session == m_sessions.cend() ? nullptr : accountById(session->userId);
    if (!account) {
        *refusal = message(401, QStringLiteral("Your session has ended. Please sign in again."));
        return std::nullopt;
    }
    // The header may be left out. A wrong tenant is a 403 and not a 401, because the token itself
    // is good and signing in again would not help.
    const QString tenantHeader = QString::fromUtf8(request.header("X-TenantID")).trimmed();
    if (!tenantHeader.isEmpty() && tenantHeader != textOf(m_tenant, "id")) {
        *refusal = message(403, QStringLiteral("The tenant of the request does not match the signed-in account."));
        return std::nullopt;
    }
    return Caller{account};
}

// ---- Scope ---------------------------------------------------------------------------------

const bj::object *DemoBackend::branchById(const QString &id) const
{
    for (const bj::object &branch : m_branches) {
        if (textOf(branch, "id") == id)
            return &branch;
    }
    return nullptr;
}

bool DemoBackend::canSeeBranch(const StaffAccount &account, const QString &branchId) const
{
    // An unknown id is refused even to a TENANT_OWNER, so a caller that got true can rely on the
    // branch existing.
    if (!branchById(branchId))
        return false;
    return account.role == u"TENANT_OWNER" || account.branchIds.contains(branchId);
}

bj::array DemoBackend::visibleBranches(const StaffAccount &account, const QString &brandFilter) const
{
    bj::array list;
    for (const bj::object &branch : m_branches) {
        const QString id = textOf(branch, "id");
        if (!canSeeBranch(account, id))
            continue;
        if (!brandFilter.isEmpty() && textOf(branch, "brandId") != brandFilter)
            continue;
        list.push_back(branch);
    }
    return list;
}

LoopbackHttpServer::Reply DemoBackend::openingSlots(const StaffAccount &account, const QString &branchId) const
{
    if (!canSeeBranch(account, branchId))
        return message(404, QStringLiteral("Branch not found."));
    bj::object answer;
    answer["branchId"] = js(branchId);
    // loadSeed stores a list for each branch, empty if no hours are given, so a visible branch
    // without hours answers with an empty array.
    answer["slots"] = m_openingSlots.value(branchId);
    return jsonReply(200, answer);
}

// ---- Orders --------------------------------------------------------------------------------

bj::object *DemoBackend::orderById(const QString &id)
{
    // Gives write access to the stored order, so changes made through the pointer are lasting. The
    // pointer is good only until m_orders itself grows.
    for (bj::object &order : m_orders) {
        if (textOf(order, "id") == id)
            return &order;
    }
    return nullptr;
}

LoopbackHttpServer::Reply DemoBackend::listOrders(const StaffAccount &account, const QHash<QString, QString> &query)
{
    const QString branchId = query.value(QStringLiteral("branchId")).trimmed();
    if (branchId.isEmpty())
        return message(400, QStringLiteral("branchId is required."));
    if (!canSeeBranch(account, branchId))
        return message(403, QStringLiteral("You do not have access to this branch."));
    const QString brandId = query.value(QStringLiteral("brandId")).trimmed();

    // Left without a value, this means no filter by status, which is different from a list that
    // matches nothing.
    std::optional<QStringList> statuses;
    const QString bucket = query.value(QStringLiteral("bucket")).trimmed().toUpper();
    if (!bucket.isEmpty()) {
        statuses = statusesOfBucket(bucket);
        if (!statuses)
            return message(400, QStringLiteral("Unknown bucket: %1.").arg(bucket));
    }
    const QString window = query.value(QStringLiteral("time"), QStringLiteral("ALL")).trimmed().toUpper();
    if (window != u"ALL" && window != u"DAY" && window != u"WEEK")
        return message(400, QStringLiteral("Unknown time filter: %1.").arg(window));
    bool pageOk = true;
    bool sizeOk = true;
    const int page = query.value(QStringLiteral("page"), QStringLiteral("0")).toInt(&pageOk);
    const int size = query.value(QStringLiteral("size"), QStringLiteral("20")).toInt(&sizeOk);
    if (!pageOk || !sizeOk || page < 0 || size < 1 || size > 500)
        return message(400, QStringLiteral("page must be 0 or more and size between 1 and 500."));

    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The calendar day is that of the tenant, not of UTC. In a zone five hours ahead, an order
    // placed at 20:30 UTC belongs to 01:30 of the next local day.
    const QDate today = now.toTimeZone(m_timeZone).date();
    QList<const bj::object *> matching;
    for (const bj::object &order : std::as_const(m_orders)) {
        if (textOf(order, "branchId") != branchId)
            continue;
        if (!brandId.isEmpty() && textOf(order, "brandId") != brandId)
            continue;
        if (statuses && !statuses->contains(textOf(order, "status")))
            continue;
        const QDateTime created = parseIso(textOf(order, "createdAt"));
        // DAY means the current calendar day, so just after local midnight the list is nearly
        // empty. WEEK below means the last seven times 24 hours, counted back from now.
        if (window == u"DAY" && created.toTimeZone(m_timeZone).date() != today)
            continue;
        if (window == u"WEEK" && created < now.addDays(-7))
            continue;
        // Collects pointers so that only the orders of the requested page are copied, by pageOf.
        // Nothing changes m_orders in between, which keeps them valid.
        matching.append(&order);
    }
    return jsonReply(200, pageOf(matching, page, size, [](const bj::object &order) { return order; }));
}

LoopbackHttpServer::Reply DemoBackend::orderDetails(const StaffAccount &account, const QString &orderId)
{
    const bj::object *order = orderById(orderId);
    if (!order || !canSeeBranch(account, textOf(*order, "branchId")))
        return message(404, QStringLiteral("Order not found."));
    return jsonReply(200, *order);
}

LoopbackHttpServer::Reply DemoBackend::changeOrderStatus(const StaffAccount &account, const QString &orderId,
                                                        const Request &request)
{
    bj::object *order = orderById(orderId);
    if (!order || !canSeeBranch(account, textOf(*order, "branchId")))
        return message(404, QStringLiteral("Order not found."));
    const std::optional<bj::object> body = bodyObject(request.body);
    // Upper case is needed here because applyAction compares the action exactly; "accept" and
    // "ACCEPT" both work for the client.
    const QString action = body ? textOf(*body, "action").trimmed().toUpper() : QString();
    if (action.isEmpty())
        return message(400, QStringLiteral("action is required."));
    return applyAction(account, *order, action, body ? textOf(*body, "cancelReason").trimmed() : QString());
}

LoopbackHttpServer::Reply DemoBackend::cancelFromHistory(const StaffAccount &account, const QString &orderId,
                                                        const Request &request)
{
    bj::object *order = orderById(orderId);
    if (!order || !canSeeBranch(account, textOf(*order, "branchId")))
        return message(404, QStringLiteral("Order not found."));
    const std::optional<bj::object> body = bodyObject(request.body);
    // The same rules as a CANCEL through changeOrderStatus, but the reason is read from "reason"
    // instead of "cancelReason". A missing body is accepted and simply gives no reason.
    return applyAction(account, *order, QStringLiteral("CANCEL"), body ? textOf(*body, "reason").trimmed() : QString());
}

// All checks come before the first write, so a refused action leaves the order, its history and
// its assignment untouched. The callers have already made sure that the account may see the order.
LoopbackHttpServer::Reply DemoBackend::applyAction(const StaffAccount &account, bj::object &order,
                                                  const QString &action, const QString &cancelReason)
{
    const QString current = textOf(order, "status");
    const QString number = textOf(order, "orderNumber");
    QString next;
    if (action == u"CANCEL") {
        // Cancelling works from each status that is not final, including DISPATCHED, when the
        // order is already with a rider.
        if (finalStatuses().contains(current))
            return message(409, QStringLiteral("Order %1 is already %2.").arg(number, current));
        next = QStringLiteral("CANCELLED");
    } else {
        // Tells two refusals apart: an action that is in no step is a 400, while a known action in
        // the wrong status is a 409 that names the status it needs. START_COOKING on a PLACED
        // order, for example, is answered with ACCEPTED as the required status.
        bool known = false;
        for (const Step &step : orderSteps) {
            if (action != QLatin1String(step.action))
                continue;
            known = true;
            if (current != QLatin1String(step.from))
                return message(409, QStringLiteral("Order %1 is %2; %3 needs an order that is %4.")
                                        .arg(number, current, action, QLatin1String(step.from)));
            next = QLatin1String(step.to);
        }
        if (!known)
            return message(400, QStringLiteral("Unknown action: %1.").arg(action));
    }
    // Comes after the status checks, so a rider who sends an action that does not fit the order's
    // status hears about the status first. Cancelling is closed to riders too, as it is not one of
    // the two actions named here.
    if (account.role == u"RIDER" && action != u"DISPATCH" && action != u"MARK_DELIVERED")
        return message(403, QStringLiteral("Riders can only dispatch and deliver orders."));

    const QString now = isoUtc(QDateTime::currentDateTimeUtc());
    order["status"] = js(next);
    order["updatedAt"] = js(now);
    if (next == u"DELIVERED")
        order["paymentStatus"] = "PAID";
    if (next == u"CANCELLED" && !cancelReason.isEmpty())
        order["cancelReason"] = js(cancelReason);
    bj::object change;
    change["status"] = js(next);
    change["at"] = js(now);
    change["action"] = js(action);
    change["byUserId"] = js(account.id);
    // Guarantees an array for the next statement, since get_array needs the value to be one.
    if (!order.contains("statusHistory") || !order["statusHistory"].is_array())
        order["statusHistory"] = bj::array();
    order["statusHistory"].get_array().push_back(std::move(change));

    // The rider who holds the order goes along with it.
    const QString orderId = textOf(order, "id");
    // Only an assignment that is still open is extended. DISPATCH on an assigned order adds a
    // DISPATCHED event and MARK_DELIVERED a DELIVERED one, after which the assignment is closed.
    // An order without a rider gets no event.
    if (const bj::object *held = currentAssignment(orderId)) {
        // held points into the very list that addAssignmentEvent extends, and growing a list can
        // move its elements, so a copy is passed on.
        const bj::object assignment = *held;
        addAssignmentEvent(orderId, assignment, next, account.role, QDateTime::currentDateTimeUtc());
    }
    return jsonReply(200, order);
}

// ---- Riders and delivery assignments -------------------------------------------------------

namespace {

const QString ridersOnlyDeliver = QStringLiteral("Riders cannot manage deliveries.");

// Only the exact status OFFLINE means off shift; a rider with another status, or none, counts as
// available.
bool isOnShift(const bj::object &rider)
{
    return textOf(rider, "status") != u"OFFLINE";
}

bool isActiveAccount(const bj::object &rider)
{
    const bj::value *flag = rider.if_contains("isActive");
    // Only an explicit false closes an account, the same reading as for brands in route.
    return !flag || !flag->is_bool() || flag->get_bool();
}

bool servesBranch(const bj::object &rider, const QString &branchId)
{
    const bj::value *ids = rider.if_contains("branchIds");
    if (!ids || !ids->is_array())
        return false;
    const bj::array &list = ids->get_array();
    return std::any_of(list.begin(), list.end(), [&branchId](const bj::value &id) { return textOf(&id) == branchId; });
}

} // namespace

const bj::object *DemoBackend::riderById(const QString &id) const
{
    for (const bj::object &rider : m_riders) {
        // An empty id matches nobody. Seed orders without a riderId ask with empty text and must
        // get null, not some rider record that lacks an id.
        if (!id.isEmpty() && textOf(rider, "id") == id)
            return &rider;
    }
    return nullptr;
}

bool DemoBackend::canSeeRider(const StaffAccount &account, const bj::object &rider) const
{
    if (account.role == u"TENANT_OWNER")
        return true;
    // Staff see a rider if they share at least one branch with him; it need not be all of his
    // branches.
    return std::any_of(account.branchIds.cbegin(), account.branchIds.cend(),
                       [&rider](const QString &branchId) { return servesBranch(rider, branchId); });
}

bj::object DemoBackend::riderJson(const bj::object &rider) const
{
    bj::object out = rider;
    out["tenantId"] = js(textOf(m_tenant, "id"));
    return out;
}

const bj::object *DemoBackend::currentAssignment(const QString &orderId) const
{
    // The newest event alone decides. ASSIGNED and DISPATCHED mean that a rider holds the order;
    // after DELIVERED or CANCELLED the result is null. The pointer leads into the history list and
    // should not be kept once an event is added.
    const auto history = m_assignmentHistory.constFind(orderId);
    if (history == m_assignmentHistory.cend() || history->isEmpty())
        return nullptr;
    const bj::object &last = history->constLast();
    const QString status = textOf(last, "newStatus");
    return status == u"ASSIGNED" || status == u"DISPATCHED" ? &last : nullptr;
}

void DemoBackend::addAssignmentEvent(const QString &orderId, const bj::object &assignment, const QString &newStatus,
                                     const QString &actorRole, const QDateTime &at)
{
    // operator[] creates the list on the first event of an order, so callers need no setup.
    QList<bj::object> &history = m_assignmentHistory[orderId];
    const QString assignmentId = textOf(assignment, "assignmentId");
    bj::object event;
    event["assignmentId"] = js(assignmentId);
    event["orderId"] = js(orderId);
    event["eventType"] = js(newStatus);
    const bj::object *previous = history.isEmpty() ? nullptr : &history.constLast();
    // The previous status counts only within one assignment; the first event of a new assignment
    // has null there, even if the order had an earlier one.
    if (previous && textOf(*previous, "assignmentId") == assignmentId)
        event["previousStatus"] = js(textOf(*previous, "newStatus"));
    else
        event["previousStatus"] = nullptr;
    event["newStatus"] = js(newStatus);
    event["riderId"] = js(textOf(assignment, "riderId"));
    event["riderName"] = js(textOf(assignment, "riderName"));
    event["actorRole"] = js(actorRole);
    // Readers keep an assignment's newest event by its time: two events never share one.
    QDateTime when = at;
    // If the given time is not later than the previous event, the new event is set 1 ms after it:
    // with the last event at 12:00:00.500, another one at the same time is stored as 12:00:00.501.
    // This keeps the history strictly rising as well as distinct.
    if (previous) {
        const QDateTime before = parseIso(textOf(*previous, "createdAt"));
        if (when <= before)
            when = before.addMSecs(1);
    }
    event["createdAt"] = js(isoUtc(when));
    history.append(std::move(event));
}

LoopbackHttpServer::Reply DemoBackend::listRiders(const StaffAccount &account, const QHash<QString, QString> &query) const
{
    if (account.role == u"RIDER")
        return message(403, ridersOnlyDeliver);
    const QString branchId = query.value(QStringLiteral("branchId")).trimmed();
    if (!branchId.isEmpty() && !canSeeBranch(account, branchId))
        return message(403, QStringLiteral("You do not have access to this branch."));
    const QString active = query.value(QStringLiteral("active")).trimmed();
    // An empty value means no filter; any other text is refused, so a typing mistake does not
    // quietly return the full list.
    if (!active.isEmpty() && active != u"true" && active != u"false")
        return message(400, QStringLiteral("active must be true or false."));
    bool pageOk = true;
    bool sizeOk = true;
    const int page = query.value(QStringLiteral("page"), QStringLiteral("0")).toInt(&pageOk);
    const int size = query.value(QStringLiteral("size"), QStringLiteral("20")).toInt(&sizeOk);
    if (!pageOk || !sizeOk || page < 0 || size < 1 || size > 500)
        return message(400, QStringLiteral("page must be 0 or more and size between 1 and 500."));

    QList<const bj::object *> matching;
    for (const bj::object &rider : m_riders) {
        // Visibility and the branch filter are separate tests: the first keeps to the account's
        // own scope, the second narrows it to one branch.
        if (!canSeeRider(account, rider) || (!branchId.isEmpty() && !servesBranch(rider, branchId)))
            continue;
        if (!active.isEmpty() && isActiveAccount(rider) != (active == u"true"))
            continue;
        matching.append(&rider);
    }
    return jsonReply(200, pageOf(matching, page, size, [this](const bj::object &rider) { return riderJson(rider); }));
}

LoopbackHttpServer::Reply DemoBackend::riderDetails(const StaffAccount &account, const QString &riderId) const
{
    // For a rider the test below compares ids directly, which relies on a rider's staff account
    // and his rider record having the same id in the seed. Others need a branch in common with
    // him. Unknown and hidden riders get the same 404.
    const bj::object *rider = riderById(riderId);
    // A rider may read his own record, not his colleagues'.
    const bool allowed = account.role == u"RIDER" ? account.id == riderId : rider && canSeeRider(account, *rider);
    if (!rider || !allowed)
        return message(404, QStringLiteral("Rider not found."));
    return jsonReply(200, riderJson(*rider));
}

LoopbackHttpServer::Reply DemoBackend::eligibleRiders(const StaffAccount &account, const QHash<QString, QString> &query)
{
    if (account.role == u"RIDER")
        return message(403, ridersOnlyDeliver);
    const QString branchId = query.value(QStringLiteral("branchId")).trimmed();
    if (branchId.isEmpty())
        return message(400, QStringLiteral("branchId is required."));
    if (!canSeeBranch(account, branchId))
        return message(403, QStringLiteral("You do not have access to this branch."));
    const QString orderId = query.value(QStringLiteral("orderId")).trimmed();
    // The order is optional and serves only as a check that it belongs to the branch; the list
    // itself depends on the branch alone.
    if (!orderId.isEmpty()) {
        const bj::object *order = orderById(orderId);
        if (!order || textOf(*order, "branchId") != branchId)
            return message(404, QStringLiteral("Order not found."));
    }
    bj::array list;
    for (const bj::object &rider : std::as_const(m_riders)) {
        // Closed accounts and riders of other branches are left out, whereas riders off shift are
        // listed with eligible false and a reason, so a client can show why they cannot be picked.
        if (!isActiveAccount(rider) || !servesBranch(rider, branchId))
            continue;
        bj::object choice = riderJson(rider);
        choice["eligible"] = isOnShift(rider);
        if (!isOnShift(rider))
            choice["reason"] = "Off shift";
        list.push_back(std::move(choice));
    }
    return jsonReply(200, list);
}

LoopbackHttpServer::Reply DemoBackend::assignDeliveries(const StaffAccount &account, const Request &request)
{
    if (account.role == u"RIDER")
        return message(403, ridersOnlyDeliver);
    const std::optional<bj::object> body = bodyObject(request.body);
    const QString riderId = body ? textOf(*body, "riderId").trimmed() : QString();
    if (riderId.isEmpty())
        return message(400, QStringLiteral("riderId is required."));
    // body can be used without a test here: a missing body would have given an empty riderId and
    // returned above.
    const bj::value *idsValue = body->if_contains("orderIds");
    QStringList orderIds;
    for (const bj::value &id : idsValue && idsValue->is_array() ? idsValue->get_array() : bj::array()) {
        const QString text = id.is_string() ? textOf(&id).trimmed() : QString();
        // A repeated id must be refused at this point. Both copies would pass the check for an
        // existing assignment below, because no event has been written yet, and the order would
        // end up with two assignments. An entry that is not a string fails as well.
        if (text.isEmpty() || orderIds.contains(text))
            return message(400, QStringLiteral("orderIds must list different orders."));
        orderIds.append(text);
    }
    if (orderIds.isEmpty())
        return message(400, QStringLiteral("orderIds must list at least one order."));
    const bj::object *rider = riderById(riderId);
    if (!rider || !canSeeRider(account, *rider))
        return message(404, QStringLiteral("Rider not found."));
    const QString riderName = textOf(*rider, "fullName");
    if (!isActiveAccount(*rider))
        return message(409, QStringLiteral("%1's account is not active.").arg(riderName));
    if (!isOnShift(*rider))
        return message(409, QStringLiteral("%1 is off shift.").arg(riderName));

    // Every order is checked before any is given to the rider.
    for (const QString &orderId : std::as_const(orderIds)) {
        // A return from this loop leaves nothing changed, so a request with several orders
        // succeeds for all of them or for none.
        const bj::object *order = orderById(orderId);
        if (!order || !canSeeBranch(account, textOf(*order, "branchId")))
            return message(404, QStringLiteral("Order not found."));
        const QString number = textOf(*order, "orderNumber");
        const QString type = textOf(*order, "orderType");
        if (type != u"DELIVERY" && type != u"HOME_DELIVERY")
            return message(400, QStringLiteral("Order %1 is not a delivery order.").arg(number));
        const QString status = textOf(*order, "status");
        if (status != u"READY")
            return message(409, QStringLiteral("Order %1 is %2; only ready orders can be given to a rider.").arg(number, status));
        // An assigned order stays READY until it is dispatched, so the status check above does not
        // catch it; only the event history shows that a rider already has it.
        if (const bj::object *held = currentAssignment(orderId))
            return message(409, QStringLiteral("Order %1 is already assigned to %2.").arg(number, textOf(*held, "riderName")));
        if (!servesBranch(*rider, textOf(*order, "branchId")))
            return message(409, QStringLiteral("%1 does not deliver for %2.").arg(riderName, textOf(*order, "branchName")));
    }

    // One time for the whole request, so orders handed over together carry the same assignedAt.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    bj::array assignments;
    for (const QString &orderId : std::as_const(orderIds)) {
        bj::object assignment;
        assignment["assignmentId"] = js(newUuid());
        assignment["orderId"] = js(orderId);
        // The order is certain to exist, since the loop above looked up the same ids and nothing
        // has changed m_orders since.
        assignment["orderNumber"] = js(textOf(*orderById(orderId), "orderNumber"));
        assignment["riderId"] = js(riderId);
        assignment["riderName"] = js(riderName);
        assignment["status"] = "ASSIGNED";
        assignment["isActive"] = true;
        assignment["assignedAt"] = js(isoUtc(now));
        // The event has to be written before the assignment is moved into the answer. It is also
        // the only lasting record of the handover: the order itself is not changed, and
        // currentAssignment reads the rider from here.
        addAssignmentEvent(orderId, assignment, QStringLiteral("ASSIGNED"), account.role, now);
        assignments.push_back(std::move(assignment));
    }
    bj::object answer;
    answer["assignments"] = std::move(assignments);
    return jsonReply(200, answer);
}

LoopbackHttpServer::Reply DemoBackend::assignmentHistory(const StaffAccount &account, const QString &orderId)
{
    if (account.role == u"RIDER")
        return message(403, ridersOnlyDeliver);
    const bj::object *order = orderById(orderId);
    if (!order || !canSeeBranch(account, textOf(*order, "branchId")))
        return message(404, QStringLiteral("Order not found."));
    bj::array events;
    // Events come oldest first, as they were appended. An order that was never given to a rider
    // answers with an empty array, not a 404.
    for (const bj::object &event : m_assignmentHistory.value(orderId))
        events.push_back(event);
    return jsonReply(200, events);
}
