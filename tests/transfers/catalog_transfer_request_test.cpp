/*
 * Checks catalog transfer requests without a server: which bodies pass validation and with which
 * message the others fail, how a request is saved and restored, how preview and result replies are
 * read, and what new request ids look like. The helpers build a valid body as JSON text for each
 * of the three kinds of transfer, and a test row spoils one detail by appending members. The text
 * is parsed by objectOf just before use, so a row can also hold values of the wrong JSON type.
 */
#include "support/test_registry.h"

#include "transfers_fixture.h"

#include "models/catalog_transfer.h"

#include <QRegularExpression>
#include <QTest>

#include <limits>

using namespace transfers_test;

namespace {

// Pads n with zeros to twelve decimal digits, so 1 ends in 000000000001. The fixed 4 and 8 keep
// the version and variant digits of a version 4 UUID.
QString uuidNo(int n)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// Consecutive ids, so a count of 2 gives numbers 1 and 2 and no id repeats; a count of 0 gives
// "[]".
QString uuidList(int count, int first = 1)
{
    QStringList ids;
    for (int i = 0; i < count; ++i)
        ids.append(u'"' + uuidNo(first + i) + u'"');
    return u'[' + ids.join(u',') + u']';
}

// An item transfer of ids 1 and 2 from brand 900 to brand 901, with `extra` members
// replacing or following the defaults.
QByteArray itemBody(const QString &extra = {}, const QString &ids = uuidList(2))
{
    QString body = QStringLiteral(R"({"requestId":"%1","resourceType":"ITEMS","ids":%2,"operation":"COPY",)"
                                  R"("sourceBrandId":"%3","destinationBrandId":"%4","destinationCategoryId":"%5")")
                       .arg(uuidNo(999), ids, uuidNo(900), uuidNo(901), uuidNo(800));
    // Appended after the defaults, so a member named again stands twice in the text. The rows rely
    // on the parser letting the later one win.
    if (!extra.isEmpty())
        body += u',' + extra;
    return (body + u'}').toUtf8();
}

// Has no destinationCategoryId, unlike the item body, because a category transfer is refused when
// one is present.
QByteArray categoryBody(const QString &extra = {}, const QString &ids = uuidList(2))
{
    QString body = QStringLiteral(R"({"requestId":"%1","resourceType":"CATEGORIES","ids":%2,"operation":"MOVE",)"
                                  R"("sourceBrandId":"%3","destinationBrandId":"%4")")
                       .arg(uuidNo(999), ids, uuidNo(900), uuidNo(901));
    if (!extra.isEmpty())
        body += u',' + extra;
    return (body + u'}').toUtf8();
}

// Leaves out "operation", which branch settings may omit; rows that need one add it through
// `extra`. Branch 700 is the source, so passing 700 as destination makes the two equal.
QByteArray settingsBody(const QString &extra = {}, const QString &destination = uuidNo(701))
{
    QString body = QStringLiteral(R"({"requestId":"%1","resourceType":"ITEMS","ids":%2,"sourceBranchId":"%3",)"
                                  R"("destinationBranchId":"%4","replaceExisting":false)")
                       .arg(uuidNo(999), uuidList(1), uuidNo(700), destination);
    if (!extra.isEmpty())
        body += u',' + extra;
    return (body + u'}').toUtf8();
}

QString repeated(QChar c, int n)
{
    return QString(n, c);
}

} // namespace

class CatalogTransferRequestTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row expects the first message that applies, so the order of the checks is tested too:
    // the first row has a bad request id and a bad resource type and must report the id.
    void validate_data()
    {
        QTest::addColumn<bool>("branchSettings");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        const QString names = QStringLiteral("Destination names must contain 1–255 characters.");
        const QString items = QStringLiteral("Select between 1 and 1000 unique items.");
        const QString cats = QStringLiteral("Select between 1 and 100 unique categories.");
        const QString one = uuidNo(1);
        // clang-format off
        QTest::newRow("1 request id") << false << QByteArray(R"({"requestId":"abc","resourceType":"NOPE"})") << "A valid request ID is required.";
        // Lower case "items" must not match. The body has no ids or brands either, so the type has
        // to be judged before them.
        QTest::newRow("2 resource type") << false << QString(R"({"requestId":"%1","resourceType":"items"})").arg(uuidNo(9)).toUtf8() << "Choose items or categories.";
        // Numbers 1 to 1000 include those used for the request, the brands and the category;
        // sharing an id with them is no error.
        QTest::newRow("3 1000 items") << false << itemBody({}, uuidList(1000)) << "ok";
        QTest::newRow("3 1001 items") << false << itemBody({}, uuidList(1001)) << items;
        QTest::newRow("3 100 categories") << false << categoryBody({}, uuidList(100)) << "ok";
        QTest::newRow("3 101 categories") << false << categoryBody({}, uuidList(101)) << cats;
        // An empty list, a repeated id, a malformed id and a value that is no list all give the
        // same message as a wrong count.
        QTest::newRow("3 empty ids") << false << itemBody({}, "[]") << items;
        QTest::newRow("3 repeated id") << false << itemBody({}, QString("[\"%1\",\"%1\"]").arg(one)) << items;
        QTest::newRow("3 id not a uuid") << false << itemBody({}, "[\"7\"]") << items;
        QTest::newRow("3 ids not a list") << false << itemBody({}, "null") << items;
        // The appended member turns destination 901 into 900, the source brand.
        QTest::newRow("4 same brands") << false << itemBody(QString(R"("destinationBrandId":"%1")").arg(uuidNo(900))) << "Choose different source and destination brands.";
        QTest::newRow("4 same branches") << true << settingsBody({}, uuidNo(700)) << "Choose different source and destination branches.";
        QTest::newRow("5 settings without operation") << true << settingsBody() << "ok";
        QTest::newRow("5 settings copy") << true << settingsBody(R"("operation":"COPY")") << "ok";
        QTest::newRow("5 settings move") << true << settingsBody(R"("operation":"MOVE")") << "Branch settings support Copy only.";
        // An absent operation passes but an explicit null does not, so the two must stay
        // distinguishable.
        QTest::newRow("5 settings null operation") << true << settingsBody(R"("operation":null)") << "Branch settings support Copy only.";
        // The number 7 is no object, yet it passes here; the item transfer below is refused for an
        // array in the same member.
        QTest::newRow("5 settings overrides unchecked") << true << settingsBody(R"("itemNameOverrides":7)") << "ok";
        QTest::newRow("6 operation") << false << itemBody(R"("operation":"DUPLICATE")") << "Choose Copy or Move.";
        QTest::newRow("7 destination category") << false << itemBody(R"("destinationCategoryId":null)") << "Select a destination category.";
        // Null counts as no subcategory, whereas the destination category above is required and
        // may not be null.
        QTest::newRow("8 subcategory null passes") << false << itemBody(R"("destinationSubcategoryId":null)") << "ok";
        QTest::newRow("8 subcategory") << false << itemBody(R"("destinationSubcategoryId":"x")") << "Select a valid subcategory.";
        // Even null is refused: for a category transfer the presence of the member is what counts.
        QTest::newRow("9 category with destination null") << false << categoryBody(R"("destinationCategoryId":null)") << "Category transfers create their own destination categories.";
        QTest::newRow("9 category with subcategory") << false << categoryBody(QString(R"("destinationSubcategoryId":"%1")").arg(one)) << "Category transfers create their own destination categories.";
        QTest::newRow("10.1 overrides not an object") << false << itemBody(R"("itemNameOverrides":[])") << "Invalid name overrides.";
        QTest::newRow("10 overrides null") << false << itemBody(R"("itemNameOverrides":null,"categoryNameOverrides":null)") << "ok";
        QTest::newRow("10.2 category names in item transfer") << false << itemBody(QString(R"("categoryNameOverrides":{"%1":"A"})").arg(one)) << "Category names can only change in a category transfer.";
        // Only actual entries are refused in an item transfer, so an empty object passes.
        QTest::newRow("10.2 empty category names pass") << false << itemBody(R"("categoryNameOverrides":{})") << "ok";
        // The value is 259 characters long with its four blanks, so the limit of 255 must apply to
        // the trimmed name.
        QTest::newRow("10.3 name 255 with blanks") << false << itemBody(QString(R"("itemNameOverrides":{"%1":"  %2  "})").arg(one, repeated(u'n', 255))) << "ok";
        QTest::newRow("10.3 name 256") << false << itemBody(QString(R"("itemNameOverrides":{"%1":"%2"})").arg(one, repeated(u'n', 256))) << names;
        // Three blanks trim to nothing, which is below the minimum of one character.
        QTest::newRow("10.3 blank name") << false << itemBody(QString(R"("itemNameOverrides":{"%1":"   "})").arg(one)) << names;
        QTest::newRow("10.3 name not text") << false << itemBody(QString(R"("itemNameOverrides":{"%1":5})").arg(one)) << names;
        // The name is fine here; a malformed key shares the message for bad names and is reported
        // before the question whether it was selected.
        QTest::newRow("10.3 key not a uuid") << false << itemBody(R"("itemNameOverrides":{"k1":"Fine"})") << names;
        // Number 50 is a well-formed id, but the default body selects only 1 and 2.
        QTest::newRow("10.3 rename outside ids") << false << itemBody(QString(R"("itemNameOverrides":{"%1":"Fine"})").arg(uuidNo(50))) << "Rename only selected records.";
        // The blank does not fail the UUID check, or the names message would come. The key is then
        // compared with the selection as written, so " …01" differs from "…01".
        QTest::newRow("10.3 padded key is not selected") << false << itemBody(QString(R"("itemNameOverrides":{" %1":"Fine"})").arg(one)) << "Rename only selected records.";
        // The selected ids are categories here, so item keys are not looked up among them; the
        // next row shows that their form still matters.
        QTest::newRow("10.3 category transfer: item keys free") << false << categoryBody(QString(R"("itemNameOverrides":{"%1":"Fine"})").arg(uuidNo(50))) << "ok";
        QTest::newRow("10.3 category transfer: item keys still uuids") << false << categoryBody(R"("itemNameOverrides":{"x":"Fine"})") << names;
        QTest::newRow("10.3 category rename outside ids") << false << categoryBody(QString(R"("categoryNameOverrides":{"%1":"Fine"})").arg(uuidNo(50))) << "Rename only selected records.";
        // clang-format on
    }
    void validate()
    {
        QFETCH(bool, branchSettings);
        QFETCH(QByteArray, body);
        const CatalogTransferRequest request(branchSettings, objectOf(body));
        // An empty optional means the request is valid and is shown as "ok", the word the passing
        // rows expect.
        QTEST(request.validate().value_or(QStringLiteral("ok")), "expected");
    }

    void storedFormAndRestore()
    {
        // Key order and 2 vs 2.0 survive: the body is kept as text.
        const QByteArray body = itemBody(R"("weight":2.0,"count":2)");
        const CatalogTransferRequest request(false, objectOf(body));
        QCOMPARE(request.bodyText(), body);
        // The body must appear inside the stored text byte for byte, 2.0 included.
        QCOMPARE(request.storedText(), QByteArray(R"({"branchSettings":false,"body":)" + body + "}"));
        QCOMPARE(request.requestId(), uuidNo(999));
        QCOMPARE(request.operation(), QStringLiteral("COPY"));

        // Goes through the stored text and the parser again, as a saved request would, and must
        // come out with the same text and compare equal.
        const CatalogTransferRequest restored = CatalogTransferRequest::restore(objectOf(request.storedText()));
        QCOMPARE(restored.storedText(), request.storedText());
        QVERIFY(restored == request);

        const CatalogTransferRequest settings(true, objectOf(settingsBody()));
        // The body names no operation, so this value comes from the branch settings flag.
        QCOMPARE(settings.operation(), QStringLiteral("COPY_SETTINGS"));
        // Only the JSON value true marks branch settings.
        QVERIFY(!CatalogTransferRequest::restore(objectOf(R"({"branchSettings":"true","body":{}})")).branchSettings());
        // The body here is a string that holds "{}", not an object, and must be refused.
        QVERIFY_THROWS_EXCEPTION(CatalogTransferFormatError,
                                 CatalogTransferRequest::restore(objectOf(R"({"branchSettings":true,"body":"{}"})")));
        // A body JSON cannot hold (no saved text gives one; code can build one) is unreadable
        // as a saved request, not an error of the writer that escapes the reader's callers.
        bj::object unwritable = objectOf(R"({"branchSettings":true,"body":{}})");
        // JSON has no notation for infinity, so this member cannot be turned into text.
        unwritable["body"].as_object()["weight"] = std::numeric_limits<double>::infinity();
        QVERIFY_THROWS_EXCEPTION(CatalogTransferFormatError, CatalogTransferRequest::restore(unwritable));

        // The same fields with another request id are another request.
        const CatalogTransferRequest other(false, objectOf(QByteArray(body).replace(uuidNo(999).toUtf8(), uuidNo(998).toUtf8())));
        // Only the id changed from 999 to 998, on a copy of the body, so equality has to take the
        // request id into account.
        QVERIFY(!(other == request));
    }

    // Replies are read leniently: a member that is missing or of the wrong type yields a default
    // instead of an error.
    void replyReaders()
    {
        const CatalogTransferPreview preview(objectOf(
            R"({"canExecute":"true","warnings":["Two items share a name",3],"inventoryLinkedItemIds":["a"],)"
            R"("itemCount":12.9,"categoryCount":"4","items":[{"sourceId":"a"},7,{"sourceId":"b"}],"conflicts":{}})"));
        // The text "true" is not the JSON value true, so execution stays barred.
        QVERIFY(!preview.canExecute());
        // The number 3 among the warnings is kept as text, not dropped.
        QCOMPARE(preview.warnings(), (QStringList{QStringLiteral("Two items share a name"), QStringLiteral("3")}));
        QVERIFY(preview.inventoryLinked());
        // Counts drop the fraction, so 12.9 reads as 12; a count given as text reads as 0, the
        // same as an absent one.
        QCOMPARE(preview.count("itemCount"), 12);
        QCOMPARE(preview.count("categoryCount"), 0);
        QCOMPARE(preview.count("absent"), 0);
        // The 7 between the two objects is skipped.
        QCOMPARE(preview.items().size(), 2);
        // An object where a list is expected reads as an empty list.
        QVERIFY(preview.conflicts().isEmpty());

        const CatalogTransferPreview empty(objectOf(R"({"canExecute":true,"warnings":"none","inventoryLinkedItemIds":[]})"));
        QVERIFY(empty.canExecute());
        QVERIFY(empty.warnings().isEmpty());
        // The list is present but empty, so presence alone does not mean linked inventory.
        QVERIFY(!empty.inventoryLinked());

        const CatalogTransferResult result(objectOf(R"({"operation":"MOVE","itemMappings":[{"sourceId":"a","destinationId":"b"}],"archivedItemCount":-2.5})"));
        QCOMPARE(result.id(), QString());
        QCOMPARE(result.operation(), QStringLiteral("MOVE"));
        QCOMPARE(result.mappings("itemMappings").size(), 1);
        // Cut towards zero: -2.5 gives -2, where rounding down would give -3.
        QCOMPARE(result.count("archivedItemCount"), -2);
    }

    // Requires lower case hex, version digit 4 and a variant digit of 8, 9, a or b. The \z anchor
    // also rejects a trailing newline, which $ would let through.
    void requestIdShape()
    {
        static const QRegularExpression shape(
            QStringLiteral("\\A[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\z"));
        // One id could match by luck, so many are drawn; the first bad one ends the test and is
        // printed.
        for (int i = 0; i < 100; ++i) {
            const QString id = newCatalogTransferId();
            QVERIFY2(shape.match(id).hasMatch(), qPrintable(id));
        }
    }
};

// The class declares Q_OBJECT in a .cpp file, so the moc output has to be included after it.
KORVELIN_TEST(CatalogTransferRequestTest)
#include "catalog_transfer_request_test.moc"
