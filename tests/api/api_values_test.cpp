/*
 * Checks how the API layer builds requests and decodes answers, without a server: the helpers are
 * called directly with prepared texts, tokens and response objects. Most checks come in pairs,
 * where a _data slot fills a table and the slot of the same base name runs once per row. Decoded
 * JSON is written back to compact bytes before it is compared, so key order and number form count
 * as well as values. The base URL and default tenant are static overrides shared by all ApiHandler
 * objects, so they are cleared after every row to keep rows independent of each other.
 */
#include "support/test_registry.h"

#include "api/admin_api_service.h"
#include "api/api_handler.h"
#include "utils/helper/jwt_helper.h"
#include "utils/helper/uuid_helper.h"
#include "utils/json/json.h"
#include "api/network_error_classifier.h"
#include "utils/async/with_timeout.h"

#include <QTest>

namespace {

// JWT segments use the URL-safe alphabet without padding, so the byte "a" becomes "YQ" and not
// "YQ==".
QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// A token with the given payload JSON (the signature is never checked on this side).
QString jwtWith(const QByteArray &payloadJson)
{
    // Base64 output is ASCII, so fromLatin1 loses nothing. The payload goes in byte for byte,
    // which lets a row pass JSON that is not an object, such as a list.
    return QString::fromLatin1(base64Url(R"({"alg":"HS256","typ":"JWT"})") + '.' + base64Url(payloadJson) + ".sig");
}

// Sets just the status and the body; the other members of the response keep their defaults, so a
// decoder under test must get by with these two.
HttpResponse answer(int status, const QByteArray &body)
{
    HttpResponse r;
    r.statusCode = status;
    r.bodyBytes = body;
    return r;
}

// Comparing bytes instead of values makes the checks stricter: 2.0 and 2 differ, and so do two
// objects with the same members in another order.
QByteArray compact(const bj::value &v)
{
    return writeJson(v);
}

// Wraps the decoded objects in one array so that a whole list compares with a single JSON text. No
// objects at all gives "[]", which is what rows expect when nothing could be read.
QByteArray itemsJson(const QList<bj::object> &items)
{
    bj::array a;
    for (const auto &o : items)
        a.push_back(o);
    return writeJson(a);
}

} // namespace

// Pins which texts count as a UUID and in what form they are returned: outer whitespace goes,
// letter case stays, and a near miss gives nothing instead of a repaired value.
class UuidHelperTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void uuidOrNull_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected"); // empty: nothing
        QTest::newRow("lower v4") << "3f2b8c1e-9d4a-4b6e-8f21-0c5d7e9a1b23"
                                  << "3f2b8c1e-9d4a-4b6e-8f21-0c5d7e9a1b23";
        // The result keeps its capitals, so a caller that compares ids as text must handle case
        // itself. The row also covers version 1 and variant B.
        QTest::newRow("upper, padded, trimmed")
            << "  3F2B8C1E-9D4A-1B6E-BF21-0C5D7E9A1B23 \n"
            << "3F2B8C1E-9D4A-1B6E-BF21-0C5D7E9A1B23";
        QTest::newRow("version 5") << "3f2b8c1e-9d4a-5b6e-af21-0c5d7e9a1b23"
                                   << "3f2b8c1e-9d4a-5b6e-af21-0c5d7e9a1b23";
        // The version is the first digit of the third group. Here 6b6e gives 6, which is refused,
        // while 1, 4 and 5 pass in the rows above.
        QTest::newRow("version 6 refused") << "3f2b8c1e-9d4a-6b6e-8f21-0c5d7e9a1b23"
                                           << "";
        QTest::newRow("version 0 refused") << "3f2b8c1e-9d4a-0b6e-8f21-0c5d7e9a1b23"
                                           << "";
        // The variant is the first digit of the fourth group: 8f21, BF21 and af21 pass above, cf21
        // does not.
        QTest::newRow("variant c refused") << "3f2b8c1e-9d4a-4b6e-cf21-0c5d7e9a1b23"
                                           << "";
        // QUuid::toString() adds braces by default, so its plain output would be refused here;
        // WithoutBraces gives the accepted form.
        QTest::newRow("braces refused") << "{3f2b8c1e-9d4a-4b6e-8f21-0c5d7e9a1b23}"
                                        << "";
        QTest::newRow("trailing junk refused") << "3f2b8c1e-9d4a-4b6e-8f21-0c5d7e9a1b23x"
                                               << "";
        // The newline is removed by trimming and does not survive in the result, which matters for
        // an id that is later put into a path.
        QTest::newRow("final newline only is trimmed") << "3f2b8c1e-9d4a-4b6e-8f21-0c5d7e9a1b23\n"
                                                       << "3f2b8c1e-9d4a-4b6e-8f21-0c5d7e9a1b23";
        // A word without the UUID shape yields nothing and throws nothing, so callers can use the
        // result to tell ids from other values.
        QTest::newRow("scope name") << "ALL"
                                    << "";
        QTest::newRow("blank") << "   "
                               << "";
    }
    void uuidOrNull()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        const auto got = UuidHelper::uuidOrNull(QStringView(input));
        // A refused input comes back as an empty optional, which value_or turns into the empty
        // text used in the table.
        QCOMPARE(got.value_or(QString()), expected);
        // Both functions must agree on every row: isUuid is true exactly where uuidOrNull is
        // expected to return a value.
        QCOMPARE(UuidHelper::isUuid(QStringView(input)), !expected.isEmpty());
        QCOMPARE(UuidHelper::isUuid(std::optional<QString>()), false);
    }
};
KORVELIN_TEST(UuidHelperTest)

class ApiValuesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after every test function and every data row, also after a failed one.
    // The overrides are static, so without it a tenant or URL set by one row would leak into the
    // next.
    void cleanup()
    {
        ApiHandler::setBaseUrlForTesting(std::nullopt);
        ApiHandler::setDefaultTenantIdForTesting(std::nullopt);
    }

    void uriJoinsBaseAndPath_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("withQuery");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("trailing slash, one slash") << "https://api.example.com/" << QByteArray("/api/v1/x") << false
                                                   << QByteArray("https://api.example.com/api/v1/x");
        // Blanks around the base and its final slash are dropped before joining, but its own path
        // stays: "/root" plus "/api/v1/x" gives "/root/api/v1/x".
        QTest::newRow("base path kept") << " https://h.example/root/ " << QByteArray("/api/v1/x") << false
                                        << QByteArray("https://h.example/root/api/v1/x");
        // Without a query map the path's own query must survive; the next row shows that a map
        // replaces it.
        QTest::newRow("path query kept without map") << "https://h.example" << QByteArray("/a?keep=1") << false
                                                     << QByteArray("https://h.example/a?keep=1");
        // With a map, "drop=1" disappears entirely. Values are form-encoded: the space becomes
        // "+", so a real plus has to become %2B, the comma becomes %2C, and é becomes its two
        // UTF-8 bytes. The repeated key z keeps both entries in their places.
        QTest::newRow("query map replaces, form-encoded in order")
            << "https://h.example" << QByteArray("/a?drop=1") << true
            << QByteArray("https://h.example/a?z=a+b&a=1%2C2%2B3&z=%C3%A9");
        // Decoding %2F would split the id into two path segments, and encoding it again would give
        // %252F, so the escaped form must pass through unchanged.
        QTest::newRow("encoded id stays encoded") << "https://h.example" << QByteArray("/items/a%2Fb") << false
                                                  << QByteArray("https://h.example/items/a%2Fb");
    }
    void uriJoinsBaseAndPath()
    {
        QFETCH(QString, base);
        QFETCH(QByteArray, path);
        QFETCH(bool, withQuery);
        QFETCH(QByteArray, expected);
        // An absent query and a present one are different cases: absent keeps the query in the
        // path, present replaces it.
        std::optional<FormQuery> query;
        if (withQuery) {
            query.emplace();
            // The keys are neither sorted nor unique, so a container that sorts or merges keys
            // would fail this row.
            query->add(u"z", u"a b").add(u"a", u"1,2+3").add(u"z", u"é");
        }
        // toEncoded() is compared because the readable text forms of QUrl may decode escapes and
        // hide a difference.
        QCOMPARE(ApiHandler(base).uri(path, query).toEncoded(), expected);
    }

    // A base URL of blanks counts as not set and falls back to the value compiled in. The override
    // is set afterwards, so the first comparison sees the build setting and the second shows that
    // a default-constructed handler picks up the override.
    void blankBaseUrlFallsBackToBuildSetting()
    {
        QCOMPARE(ApiHandler(QStringLiteral("  ")).baseUrl(), QStringLiteral(KORVELIN_API_BASE_URL));
        ApiHandler::setBaseUrlForTesting(QUrl(QStringLiteral("http://127.0.0.1:9")));
        QCOMPARE(ApiHandler().baseUrl(), QStringLiteral("http://127.0.0.1:9"));
    }

    // As a path segment, ".." would climb from /admin/orders to /admin, so the id has to be
    // refused before a URI exists. Nothing was sent, so the exception carries no status code.
    void refusedIdNeverBecomesAUri()
    {
        try {
            AdminApiService::instance().uri(ApiPath("/api/v1/admin/orders").id(QStringLiteral("..")));
            QFAIL("a refused id must not produce a URI");
        } catch (const AdminApiException &e) {
            QVERIFY(!e.statusCode());
        }
    }

    // Plain http is accepted for loopback hosts in these rows, while https is accepted for a
    // remote one. A problem is reported as text, and empty text means the URL may be used.
    void baseUrlProblem_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://api.example.com" << true;
        QTest::newRow("http loopback v4") << "http://127.0.0.1:8080" << true;
        QTest::newRow("http localhost") << "http://localhost:8080" << true;
        QTest::newRow("http loopback v6") << "http://[::1]:8080" << true;
        QTest::newRow("http remote") << "http://api.example.com" << false;
        // An address in a private network is still another machine, so it gets no exception from
        // the https rule as loopback does.
        QTest::newRow("http private address") << "http://192.168.1.10" << false;
        QTest::newRow("ftp") << "ftp://api.example.com" << false;
        QTest::newRow("no host") << "https://" << false;
    }
    void baseUrlProblem()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        // Looks just at whether there is a problem text, so its wording can change without
        // touching this test.
        QCOMPARE(ApiHandler::baseUrlProblem(url).isEmpty(), allowed);
    }

    // The tenant is looked up in a fixed order: the explicit argument, the token's tenantId claim,
    // its tenantID claim, then the default. Values are trimmed, and when nothing is left the
    // header is omitted and not sent empty.
    void tenantHeaderResolution_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("explicitTenant");
        QTest::addColumn<QString>("defaultTenant");
        QTest::addColumn<QString>("expected"); // empty: header left out
        // The two claim names differ in case alone, so the lookup has to match keys exactly;
        // tenantId wins and its blanks are trimmed.
        const QString withTenantId = jwtWith(R"({"tenantId":" t-claim ","tenantID":"other"})");
        const QString onlyUpper = jwtWith(R"({"tenantID":"t-upper"})");
        // A null claim counts as absent, so the search goes on to the second spelling and does not
        // stop here.
        const QString nullClaim = jwtWith(R"({"tenantId":null,"tenantID":"t-upper"})");
        const QString numeric = jwtWith(R"({"tenantId":42})");
        const QString noClaim = jwtWith(R"({"sub":"u1"})");
        // Decodes properly and is valid JSON, but it is a list, so there are no claims to read and
        // the default applies.
        const QString arrayPayload = jwtWith(R"(["tenantId"])");
        QTest::newRow("claim tenantId") << withTenantId << ""
                                        << ""
                                        << "t-claim";
        QTest::newRow("only tenantID") << onlyUpper << ""
                                       << ""
                                       << "t-upper";
        QTest::newRow("null tenantId falls to tenantID") << nullClaim << ""
                                                         << ""
                                                         << "t-upper";
        QTest::newRow("numeric claim in text form") << numeric << ""
                                                    << ""
                                                    << "42";
        QTest::newRow("explicit overrides claim") << withTenantId << "  t-explicit "
                                                  << "dflt"
                                                  << "t-explicit";
        QTest::newRow("no claim: default") << noClaim << ""
                                           << " dflt "
                                           << "dflt";
        QTest::newRow("non-object payload: default") << arrayPayload << ""
                                                     << "dflt"
                                                     << "dflt";
        // A token without dots has no payload segment. It is still sent as the bearer token; just
        // the tenant falls back to the default.
        QTest::newRow("opaque token: default") << "opaque"
                                               << ""
                                               << "dflt"
                                               << "dflt";
        QTest::newRow("bad base64: default") << "a.%%%.c"
                                             << ""
                                             << "dflt"
                                             << "dflt";
        QTest::newRow("nothing at all: no header") << noClaim << ""
                                                   << ""
                                                   << "";
    }
    void tenantHeaderResolution()
    {
        QFETCH(QString, token);
        QFETCH(QString, explicitTenant);
        QFETCH(QString, defaultTenant);
        QFETCH(QString, expected);
        ApiHandler::setDefaultTenantIdForTesting(defaultTenant);
        const HttpHeaders headers = ApiHandler(QStringLiteral("https://h.example")).authHeaders(token, explicitTenant);
        QCOMPARE(headers.value(u"X-TenantID").value_or(QString()), expected);
        // Asked for in lower case on purpose: header names match regardless of case.
        QCOMPARE(headers.contains(u"x-tenantid"), !expected.isEmpty());
        // Order: Authorization, X-TenantID (when any), Content-Type.
        QCOMPARE(headers.entries().first().first, QStringLiteral("Authorization"));
        QCOMPARE(headers.entries().first().second, QStringLiteral("Bearer ") + token);
        QCOMPARE(headers.entries().last().first, QStringLiteral("Content-Type"));
        // Passing false as the third argument leaves Content-Type out, although the default call
        // ends with it.
        QVERIFY(!ApiHandler(QStringLiteral("https://h.example")).authHeaders(token, explicitTenant, false).contains(u"Content-Type"));
    }

    // Claims are read leniently: exp may be a number or numeric text, and an unusable value means
    // no expiry instead of an exception.
    void jwtClaims_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<qint64>("expectedExp"); // 0: none
        QTest::addColumn<QString>("expectedTenant");
        QTest::newRow("integer exp") << QByteArray(R"({"exp":1700000000,"tenantId":"t1"})") << qint64(1700000000) << "t1";
        // The fraction is cut, not rounded: 1700000000.9 gives 1700000000, so a token never
        // appears to live longer than it states.
        QTest::newRow("fractional exp truncated") << QByteArray(R"({"exp":1700000000.9})") << qint64(1700000000) << "";
        QTest::newRow("text exp") << QByteArray(R"({"exp":"1700000000"})") << qint64(1700000000) << "";
        QTest::newRow("zero exp") << QByteArray(R"({"exp":0})") << qint64(0) << "";
        QTest::newRow("junk exp") << QByteArray(R"({"exp":"soon"})") << qint64(0) << "";
        // Unlike authHeaders(), tenantIdFromJwt() accepts just the exact spelling tenantId, so
        // this token gives an empty tenant here.
        QTest::newRow("only tenantID is not read here") << QByteArray(R"({"tenantID":"t2"})") << qint64(0) << "";
        QTest::newRow("null tenant") << QByteArray(R"({"tenantId":null})") << qint64(0) << "";
    }
    void jwtClaims()
    {
        QFETCH(QByteArray, payload);
        QFETCH(qint64, expectedExp);
        QFETCH(QString, expectedTenant);
        const QString token = jwtWith(payload);
        const auto exp = JwtHelper::expiresAtFromJwt(token);
        QCOMPARE(exp ? exp->toSecsSinceEpoch() : qint64(0), expectedExp);
        // The expiry is returned in local time. The comparison above uses seconds since the epoch,
        // so it does not depend on the machine's time zone.
        if (exp)
            QCOMPARE(exp->timeSpec(), Qt::LocalTime);
        QCOMPARE(JwtHelper::tenantIdFromJwt(token), expectedTenant);
        QVERIFY(!JwtHelper::payload(QStringLiteral("no-dots")));
    }

    // Pins the order in which the user-facing text is chosen: a fixed text for 502, then message,
    // detail, error, the raw body, and finally the caller's fallback. Blank and null members are
    // passed over.
    void errorMessage_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        const QString fallback = QStringLiteral("Failed to load orders.");
        QTest::newRow("502 wins over message") << 502 << QByteArray(R"({"message":"upstream"})")
                                               << "Service unavailable. Please try again shortly.";
        QTest::newRow("message trimmed") << 400 << QByteArray(R"({"message":"  Bad input "})") << "Bad input";
        QTest::newRow("blank message, detail") << 400 << QByteArray(R"({"message":"  ","detail":"Nope"})") << "Nope";
        QTest::newRow("error as number") << 409 << QByteArray(R"({"error":409})") << "409";
        QTest::newRow("null members skipped") << 400 << QByteArray(R"({"message":null,"detail":null,"error":"E"})")
                                              << "E";
        // None of the known members is present, so the raw body is shown, which at least keeps the
        // server's code visible.
        QTest::newRow("object without members: body") << 400 << QByteArray(R"({"code":"X1"})") << R"({"code":"X1"})";
        QTest::newRow("plain text body") << 500 << QByteArray("  Internal trouble \n") << "Internal trouble";
        // Markup would be unreadable in a message, so HTML gives the fallback where plain text
        // with the same status is shown. The next row has no doctype and uses capitals, so
        // detection relies on neither.
        QTest::newRow("html page: failure text") << 500 << QByteArray("<!DOCTYPE html><html><body>Oops</body></html>")
                                                 << fallback;
        QTest::newRow("html fragment: failure text") << 500 << QByteArray("<BODY>err</BODY>") << fallback;
        QTest::newRow("empty: failure text") << 404 << QByteArray("  ") << fallback;
    }
    void errorMessage()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        try {
            AdminApiService::throwResponseError(answer(status, body), QStringLiteral("Failed to load orders."));
        } catch (const AdminApiException &e) {
            QCOMPARE(e.message(), expected);
            QCOMPARE(e.statusCode(), std::optional<int>(status));
            // toString() puts the status in front: status 400 with "Nope" gives "[400] Nope".
            QCOMPARE(e.toString(), QStringLiteral("[%1] %2").arg(status).arg(expected));
            // Leaves before QFAIL, which is reached when throwResponseError() returns without
            // throwing.
            return;
        }
        QFAIL("no exception");
    }

    void fieldErrors_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("expected"); // "field=message" in order
        // Several messages for one field become one text, with a line break between them; the
        // blank entry adds no empty line.
        QTest::newRow("list joined, blanks dropped")
            << QByteArray(R"({"errors":{"name":["Too short"," ","Taken"]}})") << QStringList{"name=Too short\nTaken"};
        // Zero and false are real values and must not be dropped as if they were blank.
        QTest::newRow("number and bool in text form")
            << QByteArray(R"({"errors":{"qty":0,"flag":false}})") << QStringList{"qty=0", "flag=false"};
        // z comes before a in both the body and the result, so fields keep the server's order and
        // are not sorted.
        QTest::newRow("nested object and null left out, order kept")
            << QByteArray(R"({"errors":{"z":"Z","nested":{"a":"b"},"n":null,"a":" A "}})") << QStringList{"z=Z", "a=A"};
        QTest::newRow("blank key dropped") << QByteArray(R"({"errors":{" ":"x","k":"v"}})") << QStringList{"k=v"};
        // An empty list gives no entry at all, not a field with an empty message.
        QTest::newRow("empty list yields nothing") << QByteArray(R"({"errors":{"k":[]}})") << QStringList{};
        QTest::newRow("errors not an object") << QByteArray(R"({"errors":["a"]})") << QStringList{};
        // An unreadable body means no field errors. It must not throw, as the caller is already
        // dealing with a failed answer.
        QTest::newRow("not JSON") << QByteArray("oops") << QStringList{};
    }
    void fieldErrors()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, expected);
        QStringList got;
        for (const auto &[field, message] : AdminApiService::extractFieldErrors(body))
            got.append(field + u'=' + message);
        QCOMPARE(got, expected);
    }

    void decoders()
    {
        // Empty 200 → empty object; a list is not an object.
        QCOMPARE(compact(AdminApiService::jsonOrThrow(answer(200, "  "))), QByteArray("{}"));
        // The any-value variant accepts a bare scalar, where jsonOrThrow() insists on an object.
        QCOMPARE(compact(AdminApiService::jsonAnyOrThrow(answer(200, "5"))), QByteArray("5"));
        // A wrong JSON type and broken JSON must look the same to the caller. Status 201 shows
        // that the code is taken from the answer and is not a fixed 200.
        for (const QByteArray &bad : {QByteArray("[1]"), QByteArray("{oops")}) {
            try {
                AdminApiService::jsonOrThrow(answer(201, bad));
                QFAIL("expected a format error");
            } catch (const AdminApiException &e) {
                QCOMPARE(e.message(), QStringLiteral("Unexpected server response format."));
                QCOMPARE(e.statusCode(), std::optional<int>(201));
                QVERIFY(e.fieldErrors().isEmpty());
            }
        }
        // Key order of an object survives decoding.
        QCOMPARE(compact(AdminApiService::jsonOrThrow(answer(200, R"({"z":1,"a":2.0})"))),
                 QByteArray(R"({"z":1,"a":2.0})"));
    }

    void listDecoding_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("top-level list, non-objects dropped") << QByteArray(R"([{"a":1},2,"x",{"b":2}])")
                                                             << QByteArray(R"([{"a":1},{"b":2}])");
        // A null member counts as missing, so the search moves on from items to rules; the 3 is
        // then dropped as a non-object.
        QTest::newRow("null items, rules list") << QByteArray(R"({"items":null,"rules":[{"r":1},3]})")
                                                << QByteArray(R"([{"r":1}])");
        // Priority comes from the decoder's own key order, not from the body: content wins
        // although orders is written first.
        QTest::newRow("content first") << QByteArray(R"({"orders":[{"o":1}],"content":[{"c":1}]})")
                                       << QByteArray(R"([{"c":1}])");
        // The first key with a non-null value decides. As content is an object, the result is
        // empty and items is not tried.
        QTest::newRow("first present not a list") << QByteArray(R"({"content":{"c":1},"items":[{"i":1}]})")
                                                  << QByteArray("[]");
        QTest::newRow("trail last") << QByteArray(R"({"trail":[{"t":1}]})") << QByteArray(R"([{"t":1}])");
        QTest::newRow("scalar") << QByteArray("7") << QByteArray("[]");
    }
    void listDecoding()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, expected);
        QCOMPARE(itemsJson(AdminApiService::jsonListOrThrow(answer(200, body))), expected);
    }

    void pageDecoding_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("items");
        QTest::addColumn<qint64>("totalElements");
        QTest::addColumn<qint64>("totalPages");
        QTest::addColumn<qint64>("number");
        QTest::addColumn<qint64>("size");
        // A bare list is treated as one complete page. The 3 is removed before counting, so both
        // total and size are 2.
        QTest::newRow("list") << QByteArray(R"([{"a":1},{"a":2},3])") << 2 << qint64(2) << qint64(1) << qint64(0)
                              << qint64(2);
        QTest::newRow("empty list") << QByteArray("[]") << 0 << qint64(0) << qint64(0) << qint64(0) << qint64(0);
        // A size that is present stays as sent, even zero. The total falls back to the 3 items,
        // and the page count is 1 without a division by zero.
        QTest::newRow("size text 0, no totalPages")
            << QByteArray(R"({"content":[{},{},{}],"size":"0"})") << 3 << qint64(3) << qint64(1) << qint64(0) << qint64(0);
        // The page count is rounded up: 21 elements at 10 per page need 3 pages, even when this
        // page is empty.
        QTest::newRow("pages from total and size")
            << QByteArray(R"({"content":[],"size":10,"totalElements":21})") << 0 << qint64(21) << qint64(3) << qint64(0)
            << qint64(10);
        QTest::newRow("fractional numbers truncated, text number")
            << QByteArray(R"({"riders":[{}],"totalElements":40.9,"totalPages":"4","number":2.7,"size":10})") << 1
            << qint64(40) << qint64(4) << qint64(2) << qint64(10);
        // Unusable text is treated like a missing member, so total and size come from the 2 items,
        // and 2 divided by 2 gives one page.
        QTest::newRow("unparsable text counts as absent")
            << QByteArray(R"({"orders":[{},{}],"totalElements":"many","totalPages":"x"})") << 2 << qint64(2)
            << qint64(1) << qint64(0) << qint64(2);
        // The total is the largest qint64. The common formula (total + size - 1) / size would
        // overflow here, so the rounding up has to work without that addition; half of it rounded
        // up is 4611686018427387904.
        QTest::newRow("pages from a total at the top of the range")
            << QByteArray(R"({"content":[],"size":2,"totalElements":9223372036854775807})") << 0
            << qint64(9223372036854775807) << qint64(4611686018427387904) << qint64(0) << qint64(2);
        QTest::newRow("scalar body: empty page") << QByteArray("\"x\"") << 0 << qint64(0) << qint64(0) << qint64(0)
                                                 << qint64(0);
    }
    void pageDecoding()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, items);
        QFETCH(qint64, totalElements);
        QFETCH(qint64, totalPages);
        QFETCH(qint64, number);
        QFETCH(qint64, size);
        const AdminDataPage page = AdminApiService::jsonPageOrThrow(answer(200, body));
        QCOMPARE(page.items.size(), items);
        QCOMPARE(page.totalElements, totalElements);
        QCOMPARE(page.totalPages, totalPages);
        QCOMPARE(page.number, number);
        QCOMPARE(page.size, size);
    }

    // Nulls are removed at every depth, but containers stay: e loses its member and remains as {},
    // and g stays []. Removing a null from an array moves later elements forward, so b shrinks
    // from three entries to two.
    void nullStripping()
    {
        const auto input = parseJson(R"({"a":null,"b":[1,null,{"c":null,"d":2}],"e":{"f":null},"g":[]})");
        const auto stripped = AdminApiService::stripNullJsonValues(*input);
        QVERIFY(stripped);
        QCOMPARE(compact(*stripped), QByteArray(R"({"b":[1,{"d":2}],"e":{},"g":[]})"));
        // A null at the top has nothing left to return and gives the same empty result as no
        // input, whereas the map variant below returns an empty object.
        QVERIFY(!AdminApiService::stripNullJsonValues(bj::value(nullptr)));
        QVERIFY(!AdminApiService::stripNullJsonValues(std::nullopt));
        QCOMPARE(compact(AdminApiService::stripNullJsonMap(parseJson(R"({"x":null})")->as_object())),
                 QByteArray("{}"));
    }

    void multipartParts()
    {
        // The data part is built first and its JSON is written unchanged: the null member is still
        // there, so stripping is a separate step for the caller.
        MultipartRequest request = AdminApiService::multipartWithJsonData(
            "POST", QUrl(QStringLiteral("https://h.example/x")), HttpHeaders{}, *parseJson(R"({"z":1,"a":null})"));
        // Four files go in and two are kept: the one with a blank field name and the one without
        // bytes are skipped. With the data part that makes three.
        AdminApiService::addMultipartFileParts(
            request, {{QStringLiteral(" gallery "), QByteArray("img1"), QStringLiteral("  ")}, {QStringLiteral("  "), QByteArray("img2"), QStringLiteral("b.png")}, {QStringLiteral("empty"), QByteArray(), QStringLiteral("c.png")}, {QStringLiteral("photo"), QByteArray("img3"), QStringLiteral("Shot.JPEG")}});
        QCOMPARE(request.parts.size(), 3);
        QCOMPARE(request.parts[0].name, QByteArray("data"));
        QVERIFY(!request.parts[0].fileName);
        QCOMPARE(request.parts[0].contentType, QByteArray("application/json; charset=utf-8"));
        QCOMPARE(request.parts[0].body, QByteArray(R"({"z":1,"a":null})"));
        QCOMPARE(request.parts[1].name, QByteArray("gallery"));
        // A blank file name is replaced by "image.png", and the content type then follows from
        // that name.
        QCOMPARE(request.parts[1].fileName.value_or(QString()), QStringLiteral("image.png"));
        QCOMPARE(request.parts[1].contentType, QByteArray("image/png"));
        QCOMPARE(request.parts[2].contentType, QByteArray("image/jpeg"));

        QCOMPARE(AdminApiService::multipartContentTypeForFileName(QStringLiteral("a.webp")), QByteArray("image/webp"));
        QCOMPARE(AdminApiService::multipartContentTypeForFileName(QStringLiteral("a.GIF")), QByteArray("image/gif"));
        // Just the last extension counts, so "a.jpg.txt" is not a JPEG and gets the image/png
        // default.
        QCOMPARE(AdminApiService::multipartContentTypeForFileName(QStringLiteral("a.jpg.txt")), QByteArray("image/png"));
    }

    // Errors arrive in two forms: a ConnectionFailure with a kind, or a general exception that can
    // be judged by its text alone. Both paths need rows.
    void recoverableNetworkErrors_data()
    {
        QTest::addColumn<int>("kind"); // -1: plain runtime_error with the text
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("recoverable");
        QTest::newRow("refused") << int(ConnectionFailure::Kind::ConnectionRefused) << "Connection refused" << true;
        QTest::newRow("other kind, plain text") << int(ConnectionFailure::Kind::Other) << "Network request failed: x"
                                                << false;
        QTest::newRow("text names a broken pipe") << -1 << "write failed: Broken pipe" << true;
        QTest::newRow("text names handshake") << -1 << "HandshakeException: bad cert" << true;
        QTest::newRow("unrelated") << -1 << "Invalid state" << false;
    }
    void recoverableNetworkErrors()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(bool, recoverable);
        // A negative kind selects the untyped exception; other values are cast back to the enum
        // that the row converted to int.
        std::exception_ptr error = kind < 0 ? std::make_exception_ptr(std::runtime_error(text.toStdString()))
                                            : std::make_exception_ptr(ConnectionFailure(ConnectionFailure::Kind(kind), text));
        QCOMPARE(isRecoverableNetworkError(error), recoverable);
        QVERIFY(isRecoverableNetworkError(std::make_exception_ptr(TimeoutError(QStringLiteral("GET request")))));
        QVERIFY(!isRecoverableNetworkError(std::make_exception_ptr(AdminApiException(QStringLiteral("[401] x")))));
        // Passing a null exception_ptr to std::rethrow_exception is undefined behaviour, so the
        // classifier has to handle null before it looks inside.
        QVERIFY(!isRecoverableNetworkError(std::exception_ptr()));
    }
};
KORVELIN_TEST(ApiValuesTest)

#include "api_values_test.moc"
