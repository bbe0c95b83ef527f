/*
 * Checks how walk-in categories are built from API maps and menu items, and how a label is made
 * from a raw name or key. A merged list is flattened to one string, so ids, labels, explicit
 * orders and sequence are compared in one go. The tests share no state; each works on its own
 * input.
 */
#include "support/test_registry.h"

#include "screen_models/walk_in/walk_in_categories.h"

#include <QTest>

using namespace walkin;

namespace {

QList<bj::object> walkInCategoryMaps(const QByteArray &text)
{
    const bj::value parsed = *parseJson(text);
    QList<bj::object> maps;
    for (const bj::value &v : parsed.as_array())
        maps.append(v.as_object());
    return maps;
}

QList<WalkInMenuItem> walkInCategoryItems(const QByteArray &text)
{
    QList<WalkInMenuItem> items;
    for (const bj::object &map : walkInCategoryMaps(text))
        items.append(WalkInMenuItem::fromMap(map));
    return items;
}

// Each entry reads id/label, with #order added just when the order is explicit: b/Burgers#2
// against a/Apps.
QString walkInCategoryList(const QList<WalkInCategory> &categories)
{
    QStringList out;
    for (const WalkInCategory &c : categories)
        out << c.id + u'/' + c.label + (c.hasDisplayOrder ? u'#' + QString::number(c.displayOrder) : QString());
    return out.join(QStringLiteral(", "));
}

} // namespace

class WalkInCategoriesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void labels_data();
    void labels();
    void merge_data();
    void merge();
    void labelsByKey();
};

void WalkInCategoriesTest::labels_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("display");
    // Outer spaces go, but BBQ keeps its capitals; in the rows with an underscore or dash each
    // word is recast, so HOT becomes Hot.
    QTest::newRow("typed with capitals") << QStringLiteral(" BBQ Wings ") << QStringLiteral("BBQ Wings");
    QTest::newRow("snake case") << QStringLiteral("bbq_wings") << QStringLiteral("Bbq Wings");
    QTest::newRow("capitals with a dash") << QStringLiteral("Spicy-HOT wings") << QStringLiteral("Spicy Hot Wings");
    // A bare uuid and a blank text get different fallbacks, Uncategorized and Other.
    QTest::newRow("uuid") << QStringLiteral("3f2b8c1e-9d4a-4b6e-8f1a-2c3d4e5f6a7b") << QStringLiteral("Uncategorized");
    QTest::newRow("blank") << QStringLiteral("  ") << QStringLiteral("Other");
}

void WalkInCategoriesTest::labels()
{
    QFETCH(QString, text);
    QFETCH(QString, display);
    QCOMPARE(displayCategoryLabel(text), display);
}

void WalkInCategoriesTest::merge_data()
{
    QTest::addColumn<QByteArray>("maps");
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<QString>("merged");
    // Other is appended although neither a map nor an item names it.
    QTest::newRow("explicit order first, the rest by label")
        << QByteArray(R"([{"id":"b","name":"Burgers","displayOrder":2},{"id":"a","name":"Apps"}])") << QByteArray("[]")
        << QStringLiteral("b/Burgers#2, a/Apps, other/Other");
    QTest::newRow("no order anywhere: labels alone")
        << QByteArray(R"([{"id":"b","name":"burgers"},{"id":"A","title":"apps"}])") << QByteArray("[]")
        << QStringLiteral("A/Apps, b/Burgers, other/Other");
    // X is left out because its isActive is the string "true", not a boolean, and no item uses it.
    // deals is inactive too but stays, since an item points to it.
    QTest::newRow("inactive map lends its label to its items")
        << QByteArray(R"([{"id":"deals","name":"Hot Deals","active":false},{"id":"x","name":"X","isActive":"true"}])")
        << QByteArray(R"([{"categoryId":"deals"},{"categoryId":"spicy-wings","categoryOrder":3}])")
        << QStringLiteral("spicy-wings/Spicy Wings#3, deals/Hot Deals, other/Other");
    // Mains and mains! come down to the same key, so they make one category, with the later map's
    // id and label and the item's order 1. Other, given order 0 by an item, moves to the front.
    QTest::newRow("an item's order makes an unordered category explicit; later map wins")
        << QByteArray(R"([{"id":"Mains","name":"Old"},{"key":"mains!","name":"Mains"}])")
        << QByteArray(R"([{"categoryId":"mains","categoryOrder":1},{"categoryId":"other","categoryOrder":0}])")
        << QStringLiteral("other/Other#0, mains!/Mains#1");
}

void WalkInCategoriesTest::merge()
{
    QFETCH(QByteArray, maps);
    QFETCH(QByteArray, items);
    QFETCH(QString, merged);
    // Items come first in this call although the maps column comes first in the rows.
    QCOMPARE(walkInCategoryList(mergeCategoriesFromApi(walkInCategoryItems(items), walkInCategoryMaps(maps))), merged);
}

void WalkInCategoriesTest::labelsByKey()
{
    const QList<bj::object> maps = walkInCategoryMaps(R"([{"id":"drinks","name":"cold_drinks","active":false}])");
    const QList<WalkInMenuItem> items = walkInCategoryItems(R"([{"categoryId":"sides","categoryName":"Side Dishes"}])");
    // The lookups below draw on three sources in turn: the map, though inactive and without items;
    // the item's own categoryName; and last the key itself, split at the underscore.
    const QHash<QString, QString> labels = categoryNameByKeyWithFallback(mergeCategoriesFromApi(items, maps), maps, items);
    QCOMPARE(categoryNameFromKey(QStringLiteral("Drinks"), labels), QStringLiteral("Cold Drinks"));
    QCOMPARE(categoryNameFromKey(QStringLiteral("sides"), labels), QStringLiteral("Side Dishes"));
    QCOMPARE(categoryNameFromKey(QStringLiteral("new_stuff"), labels), QStringLiteral("New Stuff"));
}

KORVELIN_TEST(WalkInCategoriesTest)
#include "walk_in_categories_test.moc"
