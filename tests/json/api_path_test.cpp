/*
 * Pins how ids and query values are percent-encoded and joined into request URLs. Data rows check
 * the encoder's output first and then the same bytes after a trip through QUrl, which must neither
 * decode nor encode them again. Paths and queries follow different rules: a space becomes %20 in a
 * segment but + in a query, and only path ids can be refused. A refused id makes the whole path
 * invalid and its encoded form empty.
 */
#include "support/test_registry.h"
#include "utils/api_path.h"

#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

class ApiPathTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pathSegment_data();
    void pathSegment();
    void refusedIdInvalidatesPath();
    void queryEncoding_data();
    void queryEncoding();
    void queryKeepsOrderAndRepeats();
    void joinUrl_data();
    // The slot has the same name as the free function under test, so member bodies must write
    // ::joinUrl; the plain name would find the slot.
    void joinUrl();
};

void ApiPathTest::pathSegment_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("segment"); // null = refused
    QTest::newRow("plain") << u"b1"_s << "b1"_ba;
    QTest::newRow("slash") << u"b/1"_s << "b%2F1"_ba;
    QTest::newRow("question mark") << u"a?b"_s << "a%3Fb"_ba;
    QTest::newRow("hash") << u"a#b"_s << "a%23b"_ba;
    QTest::newRow("percent") << u"100%"_s << "100%25"_ba;
    // The percent sign is itself encoded, so decoding once gives back the literal id %2F and not a
    // slash.
    QTest::newRow("encoded-looking") << u"%2F"_s << "%252F"_ba;
    QTest::newRow("plus") << u"a+b"_s << "a%2Bb"_ba;
    QTest::newRow("space") << u"a b"_s << "a%20b"_ba;
    QTest::newRow("semicolon and equals") << u"a;b=c"_s << "a%3Bb%3Dc"_ba;
    QTest::newRow("unicode") << u"café☕"_s << "caf%C3%A9%E2%98%95"_ba;
    QTest::newRow("unreserved") << u"A-z_0.9~"_s << "A-z_0.9~"_ba;
    // Only a segment that is exactly one or two dots is refused; longer text that starts with dots
    // passes.
    QTest::newRow("three dots") << u"..."_s << "..."_ba;
    QTest::newRow("dot slash") << u"./"_s << ".%2F"_ba;
    // A default QByteArray is null, which the test reads as refusal. Dot segments are removed when
    // a URL is normalised, so "." or ".." as an id would change which resource is addressed.
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("dot") << u"."_s << QByteArray();
    QTest::newRow("dot dot") << u".."_s << QByteArray();
}

void ApiPathTest::pathSegment()
{
    QFETCH(QString, id);
    QFETCH(QByteArray, segment);

    const std::optional<QByteArray> encoded = encodePathSegment(id);
    QCOMPARE(encoded.has_value(), !segment.isNull());
    // The same id goes through the path builder, which must agree with the encoder on refusal even
    // when a literal follows.
    const ApiPath path = ApiPath("/api/v1/items").id(id).lit("detail");
    QCOMPARE(path.isValid(), !segment.isNull());
    if (segment.isNull()) {
        QCOMPARE(path.invalidId(), id);
        QVERIFY(path.encoded().isEmpty());
        return;
    }
    QCOMPARE(*encoded, segment);
    QCOMPARE(path.encoded(), "/api/v1/items/" + segment + "/detail");

    // The segment survives QUrl byte for byte.
    const QUrl url = ::joinUrl(QUrl(u"https://api.example.test"_s), path.encoded());
    QVERIFY(url.isValid());
    QCOMPARE(url.toEncoded(), "https://api.example.test/api/v1/items/" + segment + "/detail");
    // Read fully encoded, because a decoded path would show b%2F1 as two segments.
    QCOMPARE(url.path(QUrl::FullyEncoded).toLatin1(), path.encoded());
}

void ApiPathTest::refusedIdInvalidatesPath()
{
    QCOMPARE(ApiPath("/api/v1/admin/branches").id(u"b/1"_s).lit("settings").encoded(),
             "/api/v1/admin/branches/b%2F1/settings"_ba);
    // Slashes at the joints collapse: "/a/", "/b/" and "c" give one slash between neighbours.
    QCOMPARE(ApiPath("/a/").lit("/b/").lit("c").encoded(), "/a/b/c"_ba);

    ApiPath path("/api/v1/orders");
    // The valid i2 at the end does not repair the path, and the empty id does not replace ".." as
    // the reported one.
    path.id(u"o1"_s).lit("items").id(u".."_s).id(QString()).id(u"i2"_s);
    QVERIFY(!path.isValid());
    QCOMPARE(path.invalidId(), u".."_s); // the first refusal is the one reported
    QVERIFY(path.encoded().isEmpty());
}

void ApiPathTest::queryEncoding_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("encoded");
    // Since a space is written as +, a real plus has to become %2B in the next row to stay
    // distinguishable.
    QTest::newRow("space") << u"a b"_s << "a+b"_ba;
    QTest::newRow("plus") << u"a+b"_s << "a%2Bb"_ba;
    QTest::newRow("comma") << u"a,b"_s << "a%2Cb"_ba;
    QTest::newRow("slash") << u"a/b"_s << "a%2Fb"_ba;
    QTest::newRow("question mark") << u"a?b"_s << "a%3Fb"_ba;
    QTest::newRow("ampersand") << u"a&b"_s << "a%26b"_ba;
    QTest::newRow("equals") << u"a=b"_s << "a%3Db"_ba;
    QTest::newRow("hash") << u"a#b"_s << "a%23b"_ba;
    QTest::newRow("newline") << u"a\nb"_s << "a%0Ab"_ba;
    QTest::newRow("percent") << u"100%"_s << "100%25"_ba;
    QTest::newRow("quote and star") << u"'*'"_s << "%27%2A%27"_ba;
    QTest::newRow("utf-8") << u"é☕"_s << "%C3%A9%E2%98%95"_ba;
    QTest::newRow("unreserved") << u"A-z_0.9~"_s << "A-z_0.9~"_ba;
    // An empty value is not refused; the query still carries the key, as "q=".
    QTest::newRow("empty") << QString() << QByteArray();
}

void ApiPathTest::queryEncoding()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, encoded);

    const FormQuery query = FormQuery().add(u"q", value);
    QCOMPARE(query.encoded(), "q=" + encoded);

    // Attached to a URL, the query is sent exactly as encoded.
    const QUrl url = ::joinUrl(QUrl(u"https://api.example.test"_s), "/api/v1/search", query);
    QVERIFY(url.isValid());
    QCOMPARE(url.toEncoded(), "https://api.example.test/api/v1/search?q=" + encoded);
    QCOMPARE(url.query(QUrl::FullyEncoded).toLatin1(), "q=" + encoded);
}

void ApiPathTest::queryKeepsOrderAndRepeats()
{
    FormQuery query;
    QVERIFY(query.isEmpty());
    // Keys are encoded like values, and the second status is kept in its own place instead of
    // replacing the first.
    query.add(u"status", u"open").add(u"page size", u"20").add(u"status", u"held");
    QCOMPARE(query.encoded(), "status=open&page+size=20&status=held"_ba);

    // No '?' without a query.
    QCOMPARE(::joinUrl(QUrl(u"https://api.example.test"_s), "/x", FormQuery()).toEncoded(),
             "https://api.example.test/x"_ba);
}

void ApiPathTest::joinUrl_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QByteArray>("expected");
    // The first two rows expect the same URL: a trailing slash on the base must not double the one
    // that starts the path.
    QTest::newRow("bare host") << u"https://h.example.test"_s << "https://h.example.test/a%2Fb?k=v"_ba;
    QTest::newRow("root slash") << u"https://h.example.test/"_s << "https://h.example.test/a%2Fb?k=v"_ba;
    QTest::newRow("base path") << u"https://h.example.test/pre/"_s << "https://h.example.test/pre/a%2Fb?k=v"_ba;
    QTest::newRow("loopback port") << u"http://127.0.0.1:8080/pre"_s << "http://127.0.0.1:8080/pre/a%2Fb?k=v"_ba;
    // Both ?x=1 and #f go, while the base path /p stays in front of the joined path.
    QTest::newRow("base query dropped") << u"https://h.example.test/p?x=1#f"_s << "https://h.example.test/p/a%2Fb?k=v"_ba;
}

void ApiPathTest::joinUrl()
{
    QFETCH(QString, base);
    QFETCH(QByteArray, expected);
    // The path arrives already encoded; %2F in the result, and not %252F, shows that joining
    // leaves it alone.
    const QUrl url = ::joinUrl(QUrl(base), "/a%2Fb", FormQuery().add(u"k", u"v"));
    QCOMPARE(url.toEncoded(), expected);
}

KORVELIN_TEST(ApiPathTest)
#include "api_path_test.moc"
