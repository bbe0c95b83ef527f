/*
 * Checks a walk-in menu catalog built from five items and one category map: what it lists for a
 * category and a query, how it groups and counts, and how it follows a replaced item. Cleaning of
 * error texts is checked apart from the catalog. The catalog is made anew for each test, so
 * replacing an item in one cannot affect another. Names are compared as sequences, so the order of
 * a list matters as much as its content.
 */
#include "support/test_registry.h"

#include "screen_models/walk_in/walk_in_catalog.h"

#include <QTest>

using namespace walkin;

namespace {

// text must be a JSON array of objects. The parsed value stays in a local, so the loop does not
// walk a temporary.
QList<bj::object> catalogTestMaps(const QByteArray &text)
{
    const bj::value parsed = *parseJson(text);
    QList<bj::object> maps;
    for (const bj::value &v : parsed.as_array())
        maps.append(v.as_object());
    return maps;
}

// The items differ by case: Classic has no subcategory, Cola's category is named just by the item
// itself, Lassi is inactive and Fries has no category at all.
WalkInCatalog catalogTestCatalog()
{
    QList<WalkInMenuItem> items;
    for (const bj::object &map : catalogTestMaps(R"([
        {"id":"b1","name":"Zinger","categoryId":"c-burgers","subcategoryId":"s1","displayOrder":2,"price":500,
         "description":"crispy chicken"},
        {"id":"b2","name":"Classic","categoryId":"c-burgers","displayOrder":1,"price":400},
        {"id":"d1","name":"Cola","categoryId":"drinks","categoryName":"Drinks","price":100},
        {"id":"d2","name":"Lassi","categoryId":"drinks","active":false},
        {"id":"x1","name":"Fries","price":150,"description":"crispy potato"}])"))
        items.append(WalkInMenuItem::fromMap(map));
    return WalkInCatalog(items, catalogTestMaps(R"([{"id":"c-burgers","name":"Burgers","displayOrder":1,
        "subcategories":[{"id":"s1","name":"Beef","displayOrder":1,"isActive":true}]}])"));
}

QStringList catalogTestNames(const QList<WalkInMenuItem> &items)
{
    QStringList names;
    for (const WalkInMenuItem &item : items)
        names << item.name;
    return names;
}

} // namespace

class WalkInCatalogTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void visibleItemsAndCounts_data();
    void visibleItemsAndCounts();
    void subcategoriesAndCategories();
    void searchFollowsReplacedItem();
    void errorText_data();
    void errorText();
};

void WalkInCatalogTest::visibleItemsAndCounts_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("visible");
    QTest::addColumn<int>("count");
    // Category order first, then the key, display order and name; unorderable items never show.
    QTest::newRow("all") << QStringLiteral("all") << QString()
                         << QStringList{QStringLiteral("Classic"), QStringLiteral("Zinger"), QStringLiteral("Cola"),
                                        QStringLiteral("Fries")}
                         << 4;
    QTest::newRow("one category, key as typed") << QStringLiteral("C-Burgers") << QString()
                                                << QStringList{QStringLiteral("Classic"), QStringLiteral("Zinger")} << 2;
    // The spaces around the query are ignored; Zinger and Fries both have the word in their
    // description and not in their name.
    QTest::newRow("a word of the description") << QStringLiteral("all") << QStringLiteral(" crispy ")
                                               << QStringList{QStringLiteral("Zinger"), QStringLiteral("Fries")} << 2;
    // Fries matches the word too, but lies outside the category.
    QTest::newRow("search within a category") << QStringLiteral("c-burgers") << QStringLiteral("crispy")
                                              << QStringList{QStringLiteral("Zinger")} << 1;
    // Zinger holds just the id s1; the label Beef comes from the category map, so the search has
    // to join the two.
    QTest::newRow("the subcategory label is searched") << QStringLiteral("all") << QStringLiteral("beef")
                                                       << QStringList{QStringLiteral("Zinger")} << 1;
}

void WalkInCatalogTest::visibleItemsAndCounts()
{
    QFETCH(QString, filter);
    QFETCH(QString, query);
    QFETCH(QStringList, visible);
    QFETCH(int, count);
    const WalkInCatalog catalog = catalogTestCatalog();
    QCOMPARE(catalogTestNames(catalog.visibleItems(filter, query)), visible);
    // The count takes the same filter and query as the list and must agree with its length.
    QCOMPARE(catalog.menuItemCountForCategory(filter, query), count);
}

void WalkInCatalogTest::subcategoriesAndCategories()
{
    const WalkInCatalog catalog = catalogTestCatalog();
    QStringList categories;
    for (const WalkInCategory &category : catalog.categories())
        categories << category.label;
    // Burgers comes from the map, Drinks from Cola's own categoryName, and Other takes in Fries,
    // which names no category.
    QCOMPARE(categories, (QStringList{QStringLiteral("Burgers"), QStringLiteral("Drinks"), QStringLiteral("Other")}));
    QVERIFY(catalog.hasCategory(QStringLiteral("Drinks")));
    QVERIFY(!catalog.hasCategory(QStringLiteral("desserts")));
    // value gives 0 for a key that is not there, so this holds whether a category without matches
    // is counted as 0 or left out.
    QCOMPARE(catalog.categoryCounts(QStringLiteral("crispy")).value(QStringLiteral("drinks")), 0);

    const auto groups = catalog.subcategoryGroups(catalog.visibleItems(QStringLiteral("c-burgers"), QString()), QString());
    // Zinger falls under s1, and Classic, with no subcategory, makes up the Others group at the
    // end.
    QCOMPARE(groups.size(), 2);
    QCOMPARE(groups.at(0).name, std::optional<QString>(QStringLiteral("Beef")));
    QCOMPARE(catalogTestNames(groups.at(0).items), QStringList{QStringLiteral("Zinger")});
    QCOMPARE(groups.at(1).name, std::optional<QString>(QStringLiteral("Others")));
    // Texts the item lacks stay in the list as empty entries, and the fallback label Others is a
    // searchable field too.
    QCOMPARE(catalog.searchFields(*catalog.currentMenuItem(QStringLiteral("b2"))),
             (QStringList{QStringLiteral("Classic"), QString(), QStringLiteral("Others"), QString()}));
    QCOMPARE(walkInMoney(1250), QStringLiteral("PKR 1,250"));
}

void WalkInCatalogTest::searchFollowsReplacedItem()
{
    // The search works from texts prepared on the first query; a fuller copy of an item with
    // new texts must be found by them, not by the old ones.
    WalkInCatalog catalog = catalogTestCatalog();
    QCOMPARE(catalogTestNames(catalog.visibleItems(QStringLiteral("all"), QStringLiteral("zinger"))),
             QStringList{QStringLiteral("Zinger")});
    // A copy: nothing changes in the catalog until replaceItem hands it back.
    WalkInMenuItem tower = *catalog.currentMenuItem(QStringLiteral("b1"));
    tower.name = QStringLiteral("Tower");
    catalog.replaceItem(QStringLiteral("b1"), tower);
    QCOMPARE(catalogTestNames(catalog.visibleItems(QStringLiteral("all"), QStringLiteral("tower"))),
             QStringList{QStringLiteral("Tower")});
    // The old name must stop matching as well; a refresh that merely added the new text would
    // still give 1.
    QCOMPARE(catalog.menuItemCountForCategory(QStringLiteral("all"), QStringLiteral("zinger")), 0);
    // The same texts again, but no longer orderable: the kept texts must not keep it listed.
    tower.isOrderable = false;
    catalog.replaceItem(QStringLiteral("b1"), tower);
    QCOMPARE(catalog.menuItemCountForCategory(QStringLiteral("all"), QStringLiteral("tower")), 0);
    tower.isOrderable = true;
    // This time the name stays and the description changes, so refreshing on a new name alone
    // would not be enough.
    tower.description = QStringLiteral("stacked high");
    catalog.replaceItem(QStringLiteral("b1"), tower);
    QCOMPARE(catalogTestNames(catalog.visibleItems(QStringLiteral("all"), QStringLiteral("stacked"))),
             QStringList{QStringLiteral("Tower")});
}

void WalkInCatalogTest::errorText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("status word and quotes") << QStringLiteral("409 CONFLICT \"Order changed\"")
                                            << QStringLiteral("Order changed");
    QTest::newRow("bracketed status") << QStringLiteral("[500] Internal error") << QStringLiteral("Internal error");
    // In the text itself each quote follows a backslash, so the bracket, the status word and the
    // escaped quotes all have to come off.
    QTest::newRow("both, escaped quotes") << QStringLiteral("[409] 409 CONFLICT \\\"Order changed\\\"")
                                          << QStringLiteral("Order changed");
    QTest::newRow("single quotes") << QStringLiteral("'No stock'") << QStringLiteral("No stock");
    // Three characters with the quotes; the text comes back untouched, quotes included.
    QTest::newRow("too short to unwrap") << QStringLiteral("\"a\"") << QStringLiteral("\"a\"");
    // Once the bracket and the space are gone the text is empty, and a general message stands in
    // for it.
    QTest::newRow("nothing left") << QStringLiteral("[502] ") << QStringLiteral("Request failed. Please try again.");
}

void WalkInCatalogTest::errorText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(cleanWalkInErrorText(text), shown);
}

KORVELIN_TEST(WalkInCatalogTest)
#include "walk_in_catalog_test.moc"
