/*
 * Checks the small value conversions behind the menu: HTTP dates, image links with their version
 * tokens and cache keys, and the JSON written and read when items are saved or moved. Each test
 * has a data slot with inputs and expected values and a slot that makes one call and compares.
 * Nothing goes over the network, and rows share no state apart from the global clock, which
 * httpDate pins and cleanup puts back. JSON inputs go through obj(), which aborts the whole run on
 * a broken fixture, so a typing error there does not look like a failed row.
 */
#include "menu_test_support.h"
#include "support/test_registry.h"

#include "models/bulk_item_move_request.h"
#include "models/bulk_item_move_result.h"
#include "models/menu_item_write_payload.h"
#include "platform/fake_clock.h"
#include "utils/helper/http_date.h"
#include "utils/helper/image_version_helper.h"
#include "utils/helper/url_helper.h"
#include "utils/image_url_utils.h"
#include "widgets/signed_cached_image.h"

#include <QDateTime>
#include <QTest>

using namespace menu_test;
using namespace std::chrono;

class MenuValuesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // httpDate installs a clock that lives on its own stack, so the pointer to it must not stay in
    // place for later rows, even after a failed check.
    void cleanup() { Clock::setInstance(nullptr); }

    // Three date forms are accepted, and anything else must be refused rather than guessed at,
    // since a caller could not tell a shifted time from a right one.
    void httpDate_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("utc"); // ISO text, empty: refused
        QTest::newRow("RFC 1123") << QByteArray("Sun, 06 Nov 1994 08:49:37 GMT") << "1994-11-06T08:49:37Z";
        QTest::newRow("RFC 1123 with blanks around") << QByteArray("  Wed, 01 Jan 2025 10:00:00 GMT ") << "2025-01-01T10:00:00Z";
        // With today pinned to June 2025, year 94 has to be read as 1994 and not 2094, while 25 in
        // the next row stays in this century.
        QTest::newRow("RFC 850, two-digit year of the last century") << QByteArray("Sunday, 06-Nov-94 08:49:37 GMT") << "1994-11-06T08:49:37Z";
        QTest::newRow("RFC 850, two-digit year of this century") << QByteArray("Wednesday, 01-Jan-25 10:00:00 GMT") << "2025-01-01T10:00:00Z";
        // The two blanks before 6 belong to the format, which pads the day to two places; a parser
        // splitting at single blanks would trip here.
        QTest::newRow("asctime, day padded with a blank") << QByteArray("Sun Nov  6 08:49:37 1994") << "1994-11-06T08:49:37Z";
        QTest::newRow("asctime, two-digit day") << QByteArray("Tue Dec 31 23:59:59 2024") << "2024-12-31T23:59:59Z";
        QTest::newRow("leap day") << QByteArray("Thu, 29 Feb 2024 12:00:00 GMT") << "2024-02-29T12:00:00Z";
        // 29 February 2023 must not roll over to 1 March, just as hour 24 below must not become
        // midnight of the next day.
        QTest::newRow("not a leap year") << QByteArray("Thu, 29 Feb 2023 12:00:00 GMT") << "";
        QTest::newRow("hour 24") << QByteArray("Sun, 06 Nov 1994 24:00:00 GMT") << "";
        // The offset is not converted: a zone other than GMT makes the whole date unreadable.
        QTest::newRow("other zone") << QByteArray("Sun, 06 Nov 1994 08:49:37 +0500") << "";
        QTest::newRow("unknown month") << QByteArray("Sun, 06 Nox 1994 08:49:37 GMT") << "";
        QTest::newRow("ISO text") << QByteArray("1994-11-06T08:49:37Z") << "";
        QTest::newRow("empty") << QByteArray() << "";
    }
    void httpDate()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, utc);
        // RFC 850 years are read relative to today; pin today.
        FakeClock clock(sys_days(year_month_day{year{2025}, month{6}, day{1}}));
        Clock::setInstance(&clock);
        const auto parsed = HttpDate::parse(text);
        // An empty expectation means refusal. The return is needed because the lines below
        // dereference the parsed value.
        if (utc.isEmpty()) {
            QVERIFY(!parsed);
            return;
        }
        QVERIFY(parsed);
        // The Z at the end makes Qt read the text as UTC, so the comparison does not depend on the
        // time zone of the machine.
        const QDateTime expected = QDateTime::fromString(utc, Qt::ISODate);
        // Both sides are whole seconds since 1970; the cast gives QCOMPARE the same type on both
        // sides.
        QCOMPARE(qint64(parsed->time_since_epoch().count()), expected.toSecsSinceEpoch());
    }

    // The token becomes the query parameter v, so that a changed image gets a new link. The rows
    // fix where v goes, what happens to the other parameters and when the link is left alone.
    void withImageVersionToken_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expected");
        QTest::newRow("query kept, v added last") << "https://cdn.example/a.png?a=1"
                                                  << "123"
                                                  << "https://cdn.example/a.png?a=1&v=123";
        // The position counts: v stays in front of b, so parameters are not removed and added
        // again at the end.
        QTest::newRow("existing v replaced in its place") << "https://cdn.example/a.png?v=5&b=2"
                                                          << "9"
                                                          << "https://cdn.example/a.png?v=9&b=2";
        QTest::newRow("no query") << " https://cdn.example/a.png "
                                  << " 77 "
                                  << "https://cdn.example/a.png?v=77";
        // Parameters are kept by name, so of a=1&a=2 the later value survives and the earlier one
        // is lost.
        QTest::newRow("repeated name keeps last value") << "https://cdn.example/a.png?a=1&a=2"
                                                        << "3"
                                                        << "https://cdn.example/a.png?a=2&v=3";
        // Values are decoded and written again: a%20b%2Bc is "a b+c", whose blank comes back as +
        // and whose plus sign as %2B.
        QTest::newRow("values encoded again") << "https://cdn.example/a.png?q=a%20b%2Bc"
                                              << "1"
                                              << "https://cdn.example/a.png?q=a+b%2Bc&v=1";
        // The signature covers the query, so one more parameter would make the server reject the
        // link.
        QTest::newRow("signed link unchanged") << "https://s3.example/a.png?X-Amz-Signature=abc&X-Amz-Expires=60"
                                               << "123"
                                               << "https://s3.example/a.png?X-Amz-Signature=abc&X-Amz-Expires=60";
        QTest::newRow("blank token: trimmed link") << "  https://cdn.example/a.png?a=1  "
                                                   << "  "
                                                   << "https://cdn.example/a.png?a=1";
        // Even with a token an empty link stays empty; it must not turn into "?v=5".
        QTest::newRow("empty link") << "   "
                                    << "5"
                                    << "";
        // Port 99999 is above 65535, so the link does not parse as a URL. The token is then added
        // as text, with & because the link already has a question mark.
        QTest::newRow("unparsable link appended") << "https://cdn.example:99999/a.png?x=1"
                                                  << "7"
                                                  << "https://cdn.example:99999/a.png?x=1&v=7";
    }
    void withImageVersionToken()
    {
        QFETCH(QString, url);
        QFETCH(QString, token);
        QFETCH(QString, expected);
        // The leading :: is needed because the slot of the same name hides the free function
        // inside the class; the same goes for isSignedImageUrl and menuItemWritePayload below.
        QCOMPARE(::withImageVersionToken(url, token), expected);
    }

    // A signed link is recognised by its parameter names, in any mix of capitals. One S3 name is
    // enough by itself, whereas the general name "signature" needs an expiry beside it.
    void isSignedImageUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("isSigned");
        QTest::newRow("S3 signature") << "https://b.s3.example/x.png?X-Amz-Signature=1" << true;
        QTest::newRow("S3 algorithm") << "https://b.s3.example/x.png?x-amz-algorithm=AWS4" << true;
        QTest::newRow("S3 credential") << "https://b.s3.example/x.png?X-AMZ-CREDENTIAL=k" << true;
        QTest::newRow("Google signature") << "https://gcs.example/x.png?X-Goog-Signature=1" << true;
        QTest::newRow("Google access id") << "https://gcs.example/x.png?GoogleAccessId=a&Expires=1" << true;
        // Here se is the partner that makes "signature" count; in the next row it is Expires.
        QTest::newRow("signature with se") << "https://blob.example/x.png?se=2025&signature=abc" << true;
        QTest::newRow("signature with expires") << "https://cdn.example/x.png?Signature=abc&Expires=1" << true;
        // Without an expiry the word could be an ordinary parameter, so the link is treated as
        // unsigned.
        QTest::newRow("signature alone") << "https://cdn.example/x.png?signature=abc" << false;
        QTest::newRow("plain") << "https://cdn.example/x.png?v=1" << false;
        QTest::newRow("blank") << "   " << false;
    }
    void isSignedImageUrl()
    {
        QFETCH(QString, url);
        QFETCH(bool, isSigned);
        QCOMPARE(::isSignedImageUrl(url), isSigned);
    }

    // The stamp is looked for in the order imageUpdatedAt, updatedAt, createdAt, and becomes a
    // text token. Times turn into milliseconds since 1970, so one moment gives one token however
    // it is written.
    void tokenFromMap_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("token");
        // A null stamp counts as absent, so the next one is used: 10:00 UTC on 1 January 2025 is
        // 1735725600 s, or 1735725600000 ms.
        QTest::newRow("null first stamp, ISO second") << QByteArray(R"({"imageUpdatedAt":null,"updatedAt":"2025-01-01T10:00:00Z"})") << "1735725600000";
        // createdAt stands first in the record, yet imageUpdatedAt wins: priority decides, not the
        // order of the members.
        QTest::newRow("image stamp first") << QByteArray(R"({"createdAt":"x","imageUpdatedAt":1700000000123})") << "1700000000123";
        // Cut towards zero; rounding down would give -13.
        QTest::newRow("decimal truncated") << QByteArray(R"({"updatedAt":-12.9})") << "-12";
        // 15:00 at +05:00 is 10:00 UTC, hence the same token as in the first row.
        QTest::newRow("offset time") << QByteArray(R"({"updatedAt":"2025-01-01T15:00:00+05:00"})") << "1735725600000";
        // Text that is no time still serves as a token, since it only has to differ when the image
        // changes.
        QTest::newRow("unreadable text trimmed") << QByteArray(R"({"updatedAt":"  abc "})") << "abc";
        QTest::newRow("created only") << QByteArray(R"({"createdAt":5})") << "5";
        QTest::newRow("no stamps") << QByteArray(R"({"name":"x"})") << "";
        // Objects and booleans are no stamps and give an empty token, not their JSON text.
        QTest::newRow("object value") << QByteArray(R"({"updatedAt":{"t":1}})") << "";
        QTest::newRow("bool value") << QByteArray(R"({"updatedAt":true})") << "";
    }
    void tokenFromMap()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, token);
        QCOMPARE(ImageVersionHelper::tokenFromMap(obj(record.constData())), token);
    }

    void isHttpUrl_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isHttp");
        QTest::newRow("https") << "https://x.example/a" << true;
        QTest::newRow("capital scheme") << "HTTPS://x.example/a" << true;
        // The scheme alone decides; a link without a host still counts as http.
        QTest::newRow("no host") << "http:/a" << true;
        QTest::newRow("ftp") << "ftp://x.example/a" << false;
        QTest::newRow("storage path") << "menu/items/a.png" << false;
        QTest::newRow("empty") << "" << false;
    }
    void isHttpUrl()
    {
        QFETCH(QString, text);
        QFETCH(bool, isHttp);
        QCOMPARE(UrlHelper::isHttpUrl(text), isHttp);
    }

    // The key is the link without query and fragment, then "||", then the trimmed token. The token
    // has to be in it because the query, where a version might stand, is cut off.
    void cacheKeyFor_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("key");
        QTest::newRow("query and fragment dropped") << "https://s3.example/m/a.png?X-Amz-Signature=1&X-Amz-Date=2#f"
                                                    << "17"
                                                    << "https://s3.example/m/a.png||17";
        // Signing again changes nothing but the query, so the key stays the same and the cached
        // image can be found again.
        QTest::newRow("re-signed link, same key") << "https://s3.example/m/a.png?X-Amz-Signature=2&X-Amz-Date=3"
                                                  << "17"
                                                  << "https://s3.example/m/a.png||17";
        QTest::newRow("token trimmed") << " https://s3.example/m/a.png "
                                       << " 17 "
                                       << "https://s3.example/m/a.png||17";
        // An empty token still leaves the separator at the end, so the key has the same shape with
        // and without one.
        QTest::newRow("stated port and user kept") << "http://u@cdn.example:8080/a.png?x=1"
                                                   << ""
                                                   << "http://u@cdn.example:8080/a.png||";
        // Cutting applies to absolute links; a relative one goes into the key whole, query
        // included.
        QTest::newRow("relative link keeps its query") << "/media/a.png?x=1"
                                                       << "2"
                                                       << "/media/a.png?x=1||2";
        QTest::newRow("empty link") << "  "
                                    << ""
                                    << "||";
    }
    void cacheKeyFor()
    {
        QFETCH(QString, url);
        QFETCH(QString, token);
        QFETCH(QString, key);
        QCOMPARE(SignedCachedImage::cacheKeyFor(url, token), key);
    }

    void menuItemWritePayload_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QByteArray>("payload");
        // Only the boolean true marks a linked group, which is then cut to templateId and the
        // flag, losing its options. The group with the text "true", the unlinked one and the stray
        // 7 pass through unchanged, and so do the members around the list.
        QTest::newRow("linked group reduced to its template")
            << QByteArray(R"({"name":"Tea","addOnGroups":[{"templateId":"t1","isTemplateLinked":true,"options":[1]},{"name":"own","options":[]},{"isTemplateLinked":"true"},7],"price":2.0})")
            << QByteArray(R"({"name":"Tea","addOnGroups":[{"templateId":"t1","isTemplateLinked":true},{"name":"own","options":[]},{"isTemplateLinked":"true"},7],"price":2.0})");
        // The missing id is written as null rather than left out.
        QTest::newRow("linked group without template id") << QByteArray(R"({"addOnGroups":[{"isTemplateLinked":true}]})") << QByteArray(R"({"addOnGroups":[{"templateId":null,"isTemplateLinked":true}]})");
        QTest::newRow("groups not a list") << QByteArray(R"({"addOnGroups":{"isTemplateLinked":true}})") << QByteArray(R"({"addOnGroups":{"isTemplateLinked":true}})");
    }
    void menuItemWritePayload()
    {
        QFETCH(QByteArray, item);
        QFETCH(QByteArray, payload);
        // The expected text is parsed and written by the same writer, so blanks or the spelling of
        // 2.0 in a row cannot cause a mismatch.
        QCOMPARE(writeJson(::menuItemWritePayload(obj(item.constData()))), normalised(payload));
    }

    // The error texts also fix which rule a request breaks. Rows with an empty json check
    // validation alone.
    void bulkMoveRequest_data()
    {
        QTest::addColumn<QStringList>("itemIds");
        QTest::addColumn<QString>("category"); // "-" for none
        QTest::addColumn<QString>("subcategory");
        QTest::addColumn<bool>("clear");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QByteArray>("json");
        // Empty text cannot stand for "not set", because the row with an invalid subcategory
        // passes an empty string as a given value and expects it to be refused.
        const QString none = QStringLiteral("-");
        QStringList many;
        // Numbers are padded to 12 digits, so 7 ends in 000000000007. All 1001 ids are distinct
        // and shaped like UUIDs, which leaves their count as the one thing wrong.
        for (int i = 0; i < 1001; ++i)
            many.append(QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')));
        const QByteArray idsJson = "[\"" + kItemA.toLatin1() + "\",\"" + kItemB.toLatin1() + "\"]";
        QTest::newRow("to a category") << QStringList{kItemA, kItemB} << kCategory << none << false << ""
                                       << QByteArray("{\"itemIds\":" + idsJson + ",\"categoryId\":\"" + kCategory.toLatin1() + "\"}");
        // Clearing the subcategory is a destination in itself, so no category is needed, and the
        // fields not set do not appear in the JSON.
        QTest::newRow("clear subcategory only") << QStringList{kItemA} << none << none << true << ""
                                                << QByteArray("{\"itemIds\":[\"" + kItemA.toLatin1() + "\"],\"clearSubcategory\":true}");
        QTest::newRow("no items") << QStringList{} << kCategory << none << false << "Select between 1 and 1,000 items." << QByteArray();
        QTest::newRow("1001 items") << many << kCategory << none << false << "Select between 1 and 1,000 items." << QByteArray();
        // The upper limit itself is allowed; together with the row above it pins the boundary
        // between 1000 and 1001.
        QTest::newRow("1000 items") << many.mid(0, 1000) << kCategory << none << false << "" << QByteArray();
        QTest::newRow("repeated item") << QStringList{kItemA, kItemA} << kCategory << none << false << "Select distinct items with valid IDs." << QByteArray();
        QTest::newRow("item not a UUID") << QStringList{QStringLiteral("item-1")} << kCategory << none << false << "Select distinct items with valid IDs." << QByteArray();
        QTest::newRow("category not a UUID") << QStringList{kItemA} << "drinks" << none << false << "Select a valid destination category." << QByteArray();
        QTest::newRow("subcategory not a UUID") << QStringList{kItemA} << none << "" << false << "Select a valid subcategory." << QByteArray();
        // Both ids are valid here, so the contradiction between setting and clearing is what gets
        // reported.
        QTest::newRow("subcategory and clear") << QStringList{kItemA} << kCategory << kItemB << true << "Choose a subcategory or clear the assignment, not both." << QByteArray();
        QTest::newRow("no destination") << QStringList{kItemA} << none << none << false << "Choose a destination or No subcategory / Others." << QByteArray();
    }
    void bulkMoveRequest()
    {
        QFETCH(QStringList, itemIds);
        QFETCH(QString, category);
        QFETCH(QString, subcategory);
        QFETCH(bool, clear);
        QFETCH(QString, error);
        QFETCH(QByteArray, json);
        BulkItemMoveRequest request;
        request.itemIds = itemIds;
        if (category != QLatin1String("-"))
            request.categoryId = category;
        if (subcategory != QLatin1String("-"))
            request.subcategoryId = subcategory;
        request.clearSubcategory = clear;
        // No error compares as empty text, since a null QString equals an empty one.
        QCOMPARE(request.validationError().value_or(QString()), error);
        // Compared as raw text without normalised(), so the order of the members written by toJson
        // counts too.
        if (!json.isEmpty())
            QCOMPARE(writeJson(request.toJson()), json);
    }

    // A value of the wrong kind or a missing member expects "type"; a string that is present but
    // cannot be read as a time expects "format".
    void bulkMoveResultReading_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("outcome");
        // A complete, valid item. The rows below damage one member each, so the outcome can be put
        // down to that member.
        const QByteArray item = R"({"itemId":"i1","brandId":null,"previousCategoryId":"c0","previousSubcategoryId":null,"categoryId":"c1","subcategoryId":"s1","changed":true,"updatedAt":"2025-01-01T10:00:00Z"})";
        // The requested count of 1.9 is there on purpose: it has to come out as 1.
        const auto answer = [](const QByteArray &items, const QByteArray &extra = "") -> QByteArray {
            return QByteArray(R"({"tenantId":"t","requestedItemCount":1.9,"movedItemCount":1,"unchangedItemCount":0,"affectedCategoryIds":["c0","c1"],"items":[)") + items + "]" + extra + "}";
        };
        // Reads as requested count, number of items, then id and subcategory of the first item.
        QTest::newRow("valid, counts truncated") << answer(item) << "ok:1:1:i1:s1";
        QTest::newRow("missing affected ids") << QByteArray(R"({"tenantId":"t","requestedItemCount":1,"movedItemCount":1,"unchangedItemCount":0,"items":[]})") << "type";
        QTest::newRow("affected id not a string") << QByteArray(R"({"tenantId":"t","requestedItemCount":1,"movedItemCount":1,"unchangedItemCount":0,"affectedCategoryIds":[1],"items":[]})") << "type";
        // Numbers may lose their fraction, but the text "1" is not turned into a number.
        QTest::newRow("count as text") << QByteArray(R"({"tenantId":"t","requestedItemCount":"1","movedItemCount":1,"unchangedItemCount":0,"affectedCategoryIds":[],"items":[]})") << "type";
        // replace() changes the array it is called on, so it works on a copy and leaves item whole
        // for the next rows.
        QTest::newRow("item changed as text") << answer(QByteArray(item).replace("\"changed\":true", "\"changed\":\"true\"")) << "type";
        // The quote before categoryId keeps the pattern from matching previousCategoryId.
        QTest::newRow("item category null") << answer(QByteArray(item).replace("\"categoryId\":\"c1\"", "\"categoryId\":null")) << "type";
        // brandId may be null, as in the valid row, but it may not be absent.
        QTest::newRow("item without brand") << answer(QByteArray(item).replace("\"brandId\":null,", "")) << "type";
        QTest::newRow("item time unreadable") << answer(QByteArray(item).replace("2025-01-01T10:00:00Z", "yesterday")) << "format";
    }
    void bulkMoveResultReading()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, outcome);
        QString got;
        // Two exception types are told apart; any other would leave the slot and not pass for an
        // expected outcome.
        try {
            const BulkItemMoveResult r = BulkItemMoveResult::fromJson(obj(answer.constData()));
            // value(0) gives a default item for an empty list, so such an answer ends in a failed
            // comparison and not in an access out of range.
            got = QStringLiteral("ok:%1:%2:%3:%4").arg(r.requestedItemCount).arg(r.items.size()).arg(r.items.value(0).itemId, r.items.value(0).subcategoryId.value_or(QString()));
        } catch (const ItemMoveTypeError &) {
            got = QStringLiteral("type");
        } catch (const ItemMoveFormatError &) {
            got = QStringLiteral("format");
        }
        QCOMPARE(got, outcome);
    }
};

KORVELIN_TEST(MenuValuesTest)

#include "menu_values_test.moc"
