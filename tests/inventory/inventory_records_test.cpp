/*
 * Feeds small JSON fixtures to the lenient inventory readers and to the records built on them, and
 * compares the results with fixed values; the movement type table and the brand comparison are
 * checked the same way. The table-driven tests work in pairs: a _data slot fills the rows, then
 * the slot of the same name runs once per row and fetches its columns. Helpers in the anonymous
 * namespace turn fixture text into values, and the reader under test gets a fallback that shows
 * whether it accepted or refused the input. No state passes from one test to the next.
 */
#include "support/test_registry.h"

#include "models/inventory.h"
#include "utils/inventory_brand_scope.h"
#include "utils/inventory_movement_types.h"
#include "utils/json/json.h"

#include <QTest>
#include <QTimeZone>

#include <limits>

namespace {

// A fixture that does not parse stops the whole run through qFatal, so a typing error in a row
// cannot pass for a reader returning its fallback.
bj::value recordsJson(const char *text)
{
    // A value no JSON text gives (the parser refuses 1e400) but code can build.
    if (QByteArrayView(text) == "<infinity>")
        return bj::value(std::numeric_limits<double>::infinity());
    std::optional<bj::value> v = parseJson(QByteArray(text));
    if (!v)
        qFatal("bad fixture JSON: %s", text);
    return *v;
}

// The fixture must be a JSON object, since the record builders take objects and not values.
bj::object recordsObject(const char *text)
{
    return recordsJson(text).as_object();
}

// Keeps a missing brand apart from an empty one: a null pointer gives nullopt, while "" gives a
// present, empty string.
std::optional<QString> recordsBrand(const char *text)
{
    if (!text)
        return std::nullopt;
    return QString::fromUtf8(text);
}

} // namespace

// The lenient readers and the records built on them: fallback keys, defaults and derived totals.
class InventoryRecordsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test finds the rows of a slot by its name plus "_data", so both names of a pair must
    // change together or QFETCH finds no columns.
    void readsBooleans_data();
    void readsBooleans();
    void readsIntegers_data();
    void readsIntegers();
    void readsDecimals_data();
    void readsDecimals();
    void readsDates();
    void readsMapsAndLists();
    void derivesPageTotals_data();
    void derivesPageTotals();
    void readsRecordsWithFallbacksAndDefaults();
    void buildsTheSettingsUpdate();
    void sortsChangesBySequence();
    void findsMovementTypes_data();
    void findsMovementTypes();
    void matchesBrandScopes_data();
    void matchesBrandScopes();
};

// Where the input should be understood, the fallback is the opposite of the expected value, so a
// reader that merely returned the fallback would fail. Where the input should be refused, both are
// true, so reading it as false would fail.
void InventoryRecordsTest::readsBooleans_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("fallback");
    QTest::addColumn<bool>("expected");
    // clang-format off
    QTest::newRow("true") << QByteArray("true") << false << true;
    QTest::newRow("text true") << QByteArray(R"("true")") << false << true;
    QTest::newRow("blanks and case") << QByteArray(R"(" TRUE ")") << false << true;
    QTest::newRow("text 1") << QByteArray(R"("1")") << false << true;
    QTest::newRow("number 1") << QByteArray("1") << false << true;
    QTest::newRow("text 0") << QByteArray(R"("0")") << true << false;
    QTest::newRow("text false") << QByteArray(R"("false")") << true << false;
    QTest::newRow("yes is no boolean") << QByteArray(R"("yes")") << true << true;
    QTest::newRow("empty text") << QByteArray(R"("")") << true << true;
    QTest::newRow("null") << QByteArray("null") << true << true;
    QTest::newRow("number 2") << QByteArray("2") << true << true;
    // A number with a decimal part is not taken for the integer 1: "1" above gives true, while
    // "1.0" gives false.
    QTest::newRow("decimal 1.0 reads 1.0") << QByteArray("1.0") << false << false;
    // clang-format on
}

void InventoryRecordsTest::readsBooleans()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, fallback);
    QFETCH(bool, expected);
    QCOMPARE(inventoryBool(recordsJson(json.constData()), fallback), expected);
}

// An expected -1 means the text was refused, because readsIntegers() passes -1 as the fallback. No
// row uses -1 as a real input, which would make the two cases look alike.
void InventoryRecordsTest::readsIntegers_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("expected");
    // clang-format off
    QTest::newRow("decimal truncated") << QByteArray("12.9") << qint64(12);
    // Rounding down would give -13 here; dropping the fraction gives -12.
    QTest::newRow("negative truncated toward zero") << QByteArray("-12.9") << qint64(-12);
    QTest::newRow("text") << QByteArray(R"("12")") << qint64(12);
    QTest::newRow("text with blanks") << QByteArray(R"(" 12 ")") << qint64(12);
    QTest::newRow("signed text") << QByteArray(R"("-7")") << qint64(-7);
    // Text is read more strictly than a number: the number 12.9 is cut to 12, but the text "12.5"
    // is refused as a whole.
    QTest::newRow("decimal text") << QByteArray(R"("12.5")") << qint64(-1);
    QTest::newRow("letters") << QByteArray(R"("abc")") << qint64(-1);
    QTest::newRow("null") << QByteArray("null") << qint64(-1);
    QTest::newRow("grouping") << QByteArray(R"("1,000")") << qint64(-1);
    // These are Arabic-Indic digits for 12. They are refused, so only the ASCII form in the rows
    // above counts as a number.
    QTest::newRow("other digits") << QByteArray(R"("١٢")") << qint64(-1);
    // One more than the largest qint64, 9223372036854775807. The reader must give the fallback and
    // neither wrap to a negative number nor stop at the limit.
    QTest::newRow("beyond int64 text") << QByteArray(R"("9223372036854775808")") << qint64(-1);
    // Casting a double this large to qint64 is undefined in C++, so the range has to be checked
    // before the conversion.
    QTest::newRow("beyond int64 number") << QByteArray("1e300") << qint64(-1);
    QTest::newRow("boolean") << QByteArray("true") << qint64(-1);
    // clang-format on
}

void InventoryRecordsTest::readsIntegers()
{
    QFETCH(QByteArray, json);
    QFETCH(qint64, expected);
    QCOMPARE(inventoryInt(recordsJson(json.constData()), -1), expected);
}

// As with the integers, the expected -1.0 is the fallback and marks refused input; the one
// negative number that is accepted, -100, differs from it.
void InventoryRecordsTest::readsDecimals_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<double>("expected");
    // clang-format off
    QTest::newRow("text") << QByteArray(R"("2.5")") << 2.5;
    QTest::newRow("integer") << QByteArray("3") << 3.0;
    QTest::newRow("exponent text") << QByteArray(R"(" -1e2 ")") << -100.0;
    QTest::newRow("empty text") << QByteArray(R"("")") << -1.0;
    QTest::newRow("object") << QByteArray(R"({"a":1})") << -1.0;
    // Not-a-number and infinity are refused as text here and as a number in the row "infinite
    // value", so a caller cannot get a non-finite result from either form.
    QTest::newRow("NaN text") << QByteArray(R"("NaN")") << -1.0;
    QTest::newRow("Infinity text") << QByteArray(R"("Infinity")") << -1.0;
    QTest::newRow("hex text") << QByteArray(R"("0x10")") << -1.0;
    QTest::newRow("grouped text") << QByteArray(R"("1,5")") << -1.0;
    // Not JSON: recordsJson() knows this marker and builds the infinite double itself.
    QTest::newRow("infinite value") << QByteArray("<infinity>") << -1.0;
    // The JSON parser lets this through because it is a string; the overflow appears when the
    // reader converts it, as the largest double is about 1.8e308.
    QTest::newRow("overflowing text") << QByteArray(R"("1e400")") << -1.0;
    // clang-format on
}

void InventoryRecordsTest::readsDecimals()
{
    QFETCH(QByteArray, json);
    QFETCH(double, expected);
    QCOMPARE(inventoryDouble(recordsJson(json.constData()), -1.0), expected);
}

// Unreadable input gives nullopt. Text with Z or an offset keeps its instant, and text without a
// zone is taken as local time.
void InventoryRecordsTest::readsDates()
{
    QCOMPARE(inventoryDate(recordsJson(R"("")")), std::nullopt);
    QCOMPARE(inventoryDate(recordsJson("null")), std::nullopt);
    QCOMPARE(inventoryDate(nullptr), std::nullopt);
    QCOMPARE(inventoryDate(recordsJson(R"("not a date")")), std::nullopt);
    const std::optional<QDateTime> utc = inventoryDate(recordsJson(R"(" 2025-01-05T10:00:00Z ")"));
    QVERIFY(utc);
    QCOMPARE(*utc, QDateTime(QDate(2025, 1, 5), QTime(10, 0), QTimeZone::utc()));
    // Comparing two QDateTime values compares instants, so the time spec needs a check of its own.
    QCOMPARE(utc->timeSpec(), Qt::UTC);
    const std::optional<QDateTime> offset = inventoryDate(recordsJson(R"("2025-01-05T15:00:00+05:00")"));
    QVERIFY(offset);
    // 15:00 at +05:00 is 10:00 UTC, so both texts must give the same milliseconds since the epoch.
    QCOMPARE(offset->toMSecsSinceEpoch(), utc->toMSecsSinceEpoch());
    const std::optional<QDateTime> local = inventoryDate(recordsJson(R"("2025-01-05T10:00:00")"));
    QVERIFY(local);
    // The instant of a local time depends on the zone of the machine running the test, so the spec
    // and the clock reading are compared and not the epoch value.
    QCOMPARE(local->timeSpec(), Qt::LocalTime);
    QCOMPARE(local->time(), QTime(10, 0));
}

void InventoryRecordsTest::readsMapsAndLists()
{
    QCOMPARE(inventoryMap(recordsJson(R"({"b":1,"a":2})")), recordsObject(R"({"b":1,"a":2})"));
    QVERIFY(inventoryMap(recordsJson("[1]")).empty());
    // Of the five elements only the two objects survive; the number, the null and the text are
    // skipped without losing the rest, and the order stays.
    const QList<bj::object> maps = inventoryMaps(recordsJson(R"([{"a":1},2,null,"x",{"b":2}])"));
    QCOMPARE(maps.size(), 2);
    QCOMPARE(maps.at(1), recordsObject(R"({"b":2})"));
    // A single object is not wrapped into a list of one.
    QVERIFY(inventoryMaps(recordsJson(R"({"a":1})")).isEmpty());
    // The text reader takes a pointer, so an absent key can be passed on as null and reads as
    // empty text.
    QCOMPARE(inventoryText(nullptr), QString());
    const bj::value decimal = recordsJson("12.0");
    // The decimal part is kept in the text: 12.0 does not shorten to "12".
    QCOMPARE(inventoryText(&decimal), QStringLiteral("12.0"));
}

// Rows differ in which totals the JSON holds; the missing ones are derived from the items. With
// three items and nothing else, the total and the size are 3, there is one page, and its number is
// 0.
void InventoryRecordsTest::derivesPageTotals_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("items");
    QTest::addColumn<qint64>("totalElements");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("totalPages");
    QTest::addColumn<qint64>("number");
    // clang-format off
    QTest::newRow("content only") << QByteArray(R"({"content":[{},{},{}]})") << qint64(3) << qint64(3) << qint64(3) << qint64(1) << qint64(0);
    // The size falls back to the item count, here 0, so the page count must be reached without
    // dividing by it.
    QTest::newRow("empty content") << QByteArray(R"({"content":[]})") << qint64(0) << qint64(0) << qint64(0) << qint64(0) << qint64(0);
    // 101 elements at 50 a page fill two pages and leave one over, so the count rounds up to 3.
    // The page number arrives as text and is still read.
    QTest::newRow("pages rounded up") << QByteArray(R"({"content":[{}],"size":50,"totalElements":101,"number":"2"})") << qint64(1) << qint64(101) << qint64(50) << qint64(3) << qint64(2);
    // A size of 0 that was sent is kept, not replaced by the item count. No division is possible,
    // and the one item makes one page.
    QTest::newRow("size zero, items") << QByteArray(R"({"content":[{}],"size":0})") << qint64(1) << qint64(1) << qint64(0) << qint64(1) << qint64(0);
    // Totals that were sent win over derived ones: 400 elements at size 1 would give 400 pages,
    // yet the 9 stays. The "x" is no object, so one item is left, and the size follows that count.
    QTest::newRow("server totals kept") << QByteArray(R"({"content":[{},"x"],"totalPages":9,"totalElements":"400"})") << qint64(1) << qint64(400) << qint64(1) << qint64(9) << qint64(0);
    // clang-format on
}

// The page type is a template, so the function that turns one object into an entry is passed in
// beside the map.
void InventoryRecordsTest::derivesPageTotals()
{
    QFETCH(QByteArray, json);
    const auto page = InventoryPage<InventoryLedgerEntry>::fromMap(recordsObject(json.constData()), &InventoryLedgerEntry::fromMap);
    // QTEST looks up the column by the type of its first argument, so the count is cast to the
    // qint64 the column was declared with.
    QTEST(qint64(page.items.size()), "items");
    QTEST(page.totalElements, "totalElements");
    QTEST(page.size, "size");
    QTEST(page.totalPages, "totalPages");
    QTEST(page.number, "number");
}

void InventoryRecordsTest::readsRecordsWithFallbacksAndDefaults()
{
    // Fallback keys only for absent or null; an empty text counts as present.
    const InventoryIngredient byAlternates = InventoryIngredient::fromMap(recordsObject(R"({"ingredientId":"i1","ingredientName":" Flour ","brandId":"  ","baseUnit":"GRAM"})"));
    QCOMPARE(byAlternates.id, QStringLiteral("i1"));
    QCOMPARE(byAlternates.name, QStringLiteral("Flour"));
    // A brand id of blanks only becomes no brand at all, not an empty id.
    QCOMPARE(byAlternates.brandId, std::nullopt);
    // Without a purchase unit the base unit stands in, and the factor 1.0 fits that: one unit
    // bought is one base unit.
    QCOMPARE(byAlternates.purchaseUnit, QStringLiteral("GRAM"));
    QCOMPARE(byAlternates.purchaseToBaseFactor, 1.0);
    QCOMPARE(byAlternates.active, true);
    const InventoryIngredient emptyId = InventoryIngredient::fromMap(recordsObject(R"({"id":"","ingredientId":"i1","name":null,"ingredientName":"N","sku":12,"brandId":"b1"})"));
    // The id is empty but present, so "i1" is not used, while the null name gives way to "N". The
    // numeric sku 12 becomes text.
    QCOMPARE(emptyId.id, QString());
    QCOMPARE(emptyId.name, QStringLiteral("N"));
    QCOMPARE(emptyId.sku, QStringLiteral("12"));
    QCOMPARE(emptyId.brandId, std::optional<QString>(QStringLiteral("b1")));

    // The missing switches do not share one default: two start off and two start on, so a generic
    // false for absent keys would break the last two.
    const InventoryBranchSettings defaults = InventoryBranchSettings::fromMap({});
    QCOMPARE(defaults.deductionTrigger, QStringLiteral("ORDER_ACCEPTED"));
    QCOMPARE(defaults.enabled, false);
    QCOMPARE(defaults.allowNegativeStock, false);
    QCOMPARE(defaults.autoRestoreOnCancel, true);
    QCOMPARE(defaults.lowStockAlertsEnabled, true);
    // The default trigger replaces an absent key, not an empty text, so code that compares
    // triggers can meet an empty one.
    QCOMPARE(InventoryBranchSettings::fromMap(recordsObject(R"({"deductionTrigger":""})")).deductionTrigger, QString());

    const InventoryMetadata metadata = InventoryMetadata::fromMap(recordsObject(R"({"baseUnits":[" GRAM ","",null,5],"maxSyncBatchSize":"25"})"));
    // List items are trimmed and turned into text; the empty text and the null are dropped, so
    // four items become two.
    QCOMPARE(metadata.baseUnits, (QStringList{QStringLiteral("GRAM"), QStringLiteral("5")}));
    QCOMPARE(metadata.maxSyncBatchSize, 25);
    QCOMPARE(metadata.quantityScale, 6);
    // A missing list reads as empty; the built-in lists come from defaults() and are not mixed
    // into a parsed record.
    QVERIFY(metadata.movementTypes.isEmpty());
    // STOCK_COUNT is left out of these defaults although the lookup in findsMovementTypes() knows
    // it, so the two lists must not be merged blindly.
    QVERIFY(!InventoryMetadata::defaults().movementTypes.contains(QStringLiteral("STOCK_COUNT")));
    QCOMPARE(InventoryMetadata::defaults().acceptedUnits.size(), 6);

    // An absent or null variance stays unknown, while one that is present but unreadable, like
    // "x", becomes 0.0. A caller can therefore tell "no figure" from a figure.
    const InventoryUsageReport usage = InventoryUsageReport::fromMap(recordsObject(R"({"ingredients":[{"ingredientId":"a"},{"ingredientId":"b","variancePercent":"x"},{"variancePercent":null},{"variancePercent":"12.5"}]})"));
    QCOMPARE(usage.ingredients.size(), 4);
    QCOMPARE(usage.ingredients.at(0).variancePercent, std::nullopt);
    QCOMPARE(usage.ingredients.at(1).variancePercent, std::optional<double>(0.0));
    QCOMPARE(usage.ingredients.at(2).variancePercent, std::nullopt);
    QCOMPARE(usage.ingredients.at(3).variancePercent, std::optional<double>(12.5));

    // The status is trimmed and put in upper case, so callers can compare it with one spelling.
    const InventoryMutationResult result = InventoryMutationResult::fromMap(recordsObject(R"({"status":" applied ","clientMutationId":"m1"})"));
    QCOMPARE(result.status, QStringLiteral("APPLIED"));
    QCOMPARE(result.message, QString());

    const InventoryStockBalance balance = InventoryStockBalance::fromMap(recordsObject(R"({"onHandQuantity":"4.25","lowStock":"1","version":3.0})"));
    QCOMPARE(balance.onHandQuantity, 4.25);
    QCOMPARE(balance.lowStock, true);
    QCOMPARE(balance.version, 3);
}

// Compares the written bytes, so the key order counts too. The version that was read goes out as
// expectedVersion, unchanged by the edits.
void InventoryRecordsTest::buildsTheSettingsUpdate()
{
    const InventoryBranchSettings settings = InventoryBranchSettings::fromMap(recordsObject(R"({"enabled":true,"deductionTrigger":"ORDER_PLACED","version":7})"));
    QCOMPARE(writeJson(settings.toUpdatePayload()),
             QByteArray(R"({"enabled":true,"deductionTrigger":"ORDER_PLACED","allowNegativeStock":false,"autoRestoreOnCancel":true,"lowStockAlertsEnabled":true,"expectedVersion":7})"));
    // A field left unset in the changes takes its value from the settings: enabled stays true here
    // though the changes do not mention it.
    InventoryBranchSettingsChanges changes;
    changes.allowNegativeStock = true;
    changes.deductionTrigger = QStringLiteral("ORDER_ACCEPTED");
    QCOMPARE(writeJson(settings.toUpdatePayload(changes)),
             QByteArray(R"({"enabled":true,"deductionTrigger":"ORDER_ACCEPTED","allowNegativeStock":true,"autoRestoreOnCancel":true,"lowStockAlertsEnabled":true,"expectedVersion":7})"));
}

// The server order 7, 3, "5" must become 3, 5, 7, which needs the text "5" read as a number before
// sorting.
void InventoryRecordsTest::sortsChangesBySequence()
{
    const InventorySyncChanges changes = InventorySyncChanges::fromMap(recordsObject(R"({"nextSequence":7,"hasMore":"true","changes":[{"id":"c","syncSequence":7,"occurredAt":"2025-01-05T10:00:00Z"},{"id":"a","syncSequence":3},{"id":"b","syncSequence":"5"}]})"));
    QCOMPARE(changes.nextSequence, 7);
    QCOMPARE(changes.hasMore, true);
    QCOMPARE(changes.changes.size(), 3);
    QCOMPARE(changes.changes.at(0).id, QStringLiteral("a"));
    QCOMPARE(changes.changes.at(1).id, QStringLiteral("b"));
    QCOMPARE(changes.changes.at(2).id, QStringLiteral("c"));
    QVERIFY(changes.changes.at(2).occurredAt);
    // A change without a time keeps none, rather than getting a made-up date.
    QVERIFY(!changes.changes.at(0).occurredAt);
}

// Codes are matched after trimming and without regard to case; what is not found gives the RECEIPT
// entry.
void InventoryRecordsTest::findsMovementTypes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("type");
    // The effect is kept as an int, and the check casts to int as well, because the types on both
    // sides must agree.
    QTest::addColumn<int>("effect");
    // clang-format off
    QTest::newRow("blanks and case") << QStringLiteral(" waste ") << QStringLiteral("WASTE") << int(InventoryMovementEffect::decrease);
    // The result for an unknown code looks like a real receipt, which raises stock, so a caller
    // cannot detect a bad code from the answer.
    QTest::newRow("unknown") << QStringLiteral("TRANSFER") << QStringLiteral("RECEIPT") << int(InventoryMovementEffect::increase);
    QTest::newRow("empty") << QString() << QStringLiteral("RECEIPT") << int(InventoryMovementEffect::increase);
    QTest::newRow("count") << QStringLiteral("stock_count") << QStringLiteral("STOCK_COUNT") << int(InventoryMovementEffect::reconcile);
    QTest::newRow("return") << QStringLiteral("RETURN_TO_SUPPLIER") << QStringLiteral("RETURN_TO_SUPPLIER") << int(InventoryMovementEffect::decrease);
    // clang-format on
}

void InventoryRecordsTest::findsMovementTypes()
{
    QFETCH(QString, code);
    const InventoryMovementTypeInfo &info = inventoryMovementTypeInfo(code);
    QTEST(info.type, "type");
    QTEST(int(info.effect), "effect");
    // Fixes the size of the table, so adding or removing a type means changing this number too.
    QCOMPARE(inventoryMovementTypes().size(), 6);
}

void InventoryRecordsTest::matchesBrandScopes_data()
{
    QTest::addColumn<QString>("a"); // "~" stands for none
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("match");
    QTest::newRow("none and blank") << QStringLiteral("~") << QStringLiteral("  ") << true;
    QTest::newRow("none and a brand") << QStringLiteral("~") << QStringLiteral("b1") << false;
    QTest::newRow("trimmed") << QStringLiteral(" b1") << QStringLiteral("b1 ") << true;
    QTest::newRow("different brands") << QStringLiteral("b1") << QStringLiteral("b2") << false;
}

void InventoryRecordsTest::matchesBrandScopes()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    // An empty QString would become a present, blank brand, so a marker is needed to express no
    // brand.
    const auto brand = [](const QString &text) {
        return text == u"~" ? std::nullopt : std::optional<QString>(text);
    };
    QTEST(inventoryBrandScopesMatch(brand(a), brand(b)), "match");
    QCOMPARE(normalizedInventoryBrandId(recordsBrand(" b1 ")), std::optional<QString>(QStringLiteral("b1")));
    // An empty id normalises to none, in line with the row where a blank brand matches no brand.
    QCOMPARE(normalizedInventoryBrandId(recordsBrand("")), std::nullopt);
}

KORVELIN_TEST(InventoryRecordsTest)

#include "inventory_records_test.moc"
