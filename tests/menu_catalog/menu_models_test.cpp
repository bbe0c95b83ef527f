/*
 * Table tests for the menu models: reading items from loosely typed JSON, merging categories,
 * grouping items under subcategories, and the small rules for names, keys and payloads. The input
 * is written as JSON text and goes through modelsObject() or modelsObjects() into the code under
 * test. The larger results are then flattened into one line of text by the summary helpers, so a
 * row can state its whole expected outcome and a mismatch shows every field at once. No clock,
 * network or shared state is involved, so the tests don't depend on one another.
 */
#include "support/test_registry.h"

#include "models/menu_subcategory.h"
#include "models/menu_subcategory_groups.h"
#include "screen_models/edit_menu/menu_category.h"
#include "screen_models/edit_menu/menu_item_admin.h"
#include "widgets/menu_subcategory_heading.h"

#include <QTest>

namespace {

// Text that doesn't parse is a mistake in the test data and not in the code under test, so it ends
// the run instead of failing one row.
bj::object modelsObject(const QByteArray &text)
{
    const std::optional<bj::value> parsed = parseJson(text);
    if (!parsed || !parsed->is_object())
        qFatal("bad fixture JSON: %s", text.constData());
    return parsed->as_object();
}

// The array itself is checked here. Its entries are taken to be objects, and as_object() throws on
// one that is not.
QList<bj::object> modelsObjects(const QByteArray &text)
{
    QList<bj::object> out;
    const std::optional<bj::value> parsed = parseJson(text);
    if (!parsed || !parsed->is_array())
        qFatal("bad fixture JSON: %s", text.constData());
    for (const bj::value &entry : parsed->as_array())
        out.append(entry.as_object());
    return out;
}

// The dash keeps "not set" apart from a real 0.
QString optionalText(const std::optional<qint64> &value)
{
    return value ? QString::number(*value) : QStringLiteral("-");
}

// The fields a row checks, as "name=value" joined with spaces.
QString itemSummary(const MenuItemAdmin &item)
{
    QStringList parts{QStringLiteral("type=") + item.itemType,
                      QStringLiteral("active=%1").arg(item.isActive),
                      QStringLiteral("featured=%1").arg(item.isFeatured),
                      QStringLiteral("price=%1").arg(item.price),
                      QStringLiteral("discount=%1").arg(item.discountPercent),
                      QStringLiteral("catOrder=") + optionalText(item.categoryOrder),
                      QStringLiteral("points=") + optionalText(item.loyaltyPointsPrice),
                      QStringLiteral("reward=%1/%2").arg(item.loyaltyRewardEnabled).arg(item.loyaltyRewardAvailable),
                      QStringLiteral("version=") + item.imageVersionToken()};
    // The version comes last and may be empty, which is why many expected texts end in "version=".
    return parts.join(u' ');
}

// Written as key:name:order. hasOrder decides on the dash, so a category at position 0 doesn't
// look like one without a position.
QString categorySummary(const QList<MenuCategory> &categories)
{
    QStringList out;
    for (const MenuCategory &c : categories)
        out.append(QStringLiteral("%1:%2:%3").arg(c.key, c.name, c.hasOrder ? QString::number(c.order) : QStringLiteral("-")));
    return out.join(u'|');
}

using Row = bj::object;

// Written as name=ids. The tilde stands for a group without a name, which is a different result
// from a group named Others.
QString groupSummary(const QList<MenuSubcategoryGroup<Row>> &groups)
{
    QStringList out;
    for (const MenuSubcategoryGroup<Row> &group : groups) {
        QStringList ids;
        for (const Row &row : group.items)
            ids.append(jsonread::text(row.if_contains("id")));
        out.append(group.name.value_or(QStringLiteral("~")) + QLatin1Char('=') + ids.join(u','));
    }
    return out.join(u'|');
}

} // namespace

class MenuModelsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row writes out all the fields, so it also shows that the odd value leaves the others at
    // their defaults.
    void itemReaders_data()
    {
        QTest::addColumn<QByteArray>("map");
        QTest::addColumn<QString>("expected");
        // clang-format off
        QTest::newRow("empty")                  << QByteArray("{}") << "type=PIZZA active=1 featured=0 price=0 discount=0 catOrder=- points=- reward=0/0 version=";
        // The override goes before the price of 500, and a JSON number loses its fraction: 450.9
        // becomes 450.
        QTest::newRow("override truncated")     << QByteArray(R"({"priceOverride":450.9,"price":500})") << "type=PIZZA active=1 featured=0 price=450 discount=0 catOrder=- points=- reward=0/0 version=";
        QTest::newRow("price text")             << QByteArray(R"({"price":"500","discount":"12"})") << "type=PIZZA active=1 featured=0 price=500 discount=12 catOrder=- points=- reward=0/0 version=";
        // A fraction in text is treated unlike one in a number: "499.5" is not a whole number and
        // gives 0, not 499.
        QTest::newRow("fraction text")          << QByteArray(R"({"price":"499.5"})") << "type=PIZZA active=1 featured=0 price=0 discount=0 catOrder=- points=- reward=0/0 version=";
        // The first key present settles the matter, so isActive is not consulted once available is
        // false. The number 1 doesn't count as true for featured.
        QTest::newRow("available hides active") << QByteArray(R"({"available":false,"isActive":true,"featured":1})") << "type=PIZZA active=0 featured=0 price=0 discount=0 catOrder=- points=- reward=0/0 version=";
        // A text is not a boolean here either: the key is present but isn't true, so the item is
        // inactive.
        QTest::newRow("available as text")      << QByteArray(R"({"available":"true"})") << "type=PIZZA active=0 featured=0 price=0 discount=0 catOrder=- points=- reward=0/0 version=";
        // The type keeps its spaces. Of the two spaces after combo one belongs to the value and
        // one to the join.
        QTest::newRow("blank type, untrimmed")  << QByteArray(R"({"itemType":" combo ","isAvailable":true})") << "type= combo  active=1 featured=0 price=0 discount=0 catOrder=- points=- reward=0/0 version=";
        // The key is spelt this way on purpose: the reader accepts it, and its 4 goes before the 9
        // in the category map.
        QTest::newRow("misspelt category order")<< QByteArray(R"({"categoryOder":"4","category":{"displayOrder":9}})") << "type=PIZZA active=1 featured=0 price=0 discount=0 catOrder=4 points=- reward=0/0 version=";
        QTest::newRow("category map order")     << QByteArray(R"({"category":{"displayOrder":9}})") << "type=PIZZA active=1 featured=0 price=0 discount=0 catOrder=9 points=- reward=0/0 version=";
        // Small numbers are taken as seconds and multiplied by 1000, so this row and the next give
        // the same version.
        QTest::newRow("created in seconds")     << QByteArray(R"({"createdAt":1700000000})") << "type=PIZZA active=1 featured=0 price=0 discount=0 catOrder=- points=- reward=0/0 version=1700000000000";
        QTest::newRow("created in ms")          << QByteArray(R"({"createdAt":1700000000000})") << "type=PIZZA active=1 featured=0 price=0 discount=0 catOrder=- points=- reward=0/0 version=1700000000000";
        // The limit itself still counts as seconds; a value has to be greater than 10^12 to be
        // taken as milliseconds.
        QTest::newRow("10^12 still seconds")    << QByteArray(R"({"imageUpdatedAt":1000000000000})") << "type=PIZZA active=1 featured=0 price=0 discount=0 catOrder=- points=- reward=0/0 version=1000000000000000";
        // Blank text counts as not there, so the search goes on to pointsPrice.
        QTest::newRow("blank points skipped")   << QByteArray(R"({"loyaltyPointsPrice":"  ","pointsPrice":120})") << "type=PIZZA active=1 featured=0 price=0 discount=0 catOrder=- points=120 reward=0/0 version=";
        // Text that is not blank ends the search even when it is no number, so the 120 behind it
        // is not used.
        QTest::newRow("first found decides")    << QByteArray(R"({"loyaltyPointsPrice":"abc","pointsPrice":120})") << "type=PIZZA active=1 featured=0 price=0 discount=0 catOrder=- points=- reward=0/0 version=";
        QTest::newRow("nested points")          << QByteArray(R"({"branchItemOverride":{"pointsPrice":"75"}})") << "type=PIZZA active=1 featured=0 price=0 discount=0 catOrder=- points=75 reward=0/0 version=";
        // The text is matched without regard to case. With nothing said about availability, an
        // enabled reward counts as available too.
        QTest::newRow("nested reward YES")      << QByteArray(R"({"loyalty":{"rewardEnabled":"YES"}})") << "type=PIZZA active=1 featured=0 price=0 discount=0 catOrder=- points=- reward=1/1 version=";
        // A 0 at the top level is an answer and not a gap, so the nested true is never reached.
        QTest::newRow("top-level 0 wins")       << QByteArray(R"({"loyaltyRewardEnabled":0,"override":{"loyaltyRewardEnabled":true}})") << "type=PIZZA active=1 featured=0 price=0 discount=0 catOrder=- points=- reward=0/0 version=";
        QTest::newRow("availability no")        << QByteArray(R"({"loyaltyRewardEnabled":true,"rewardAvailable":"no"})") << "type=PIZZA active=1 featured=0 price=0 discount=0 catOrder=- points=- reward=1/0 version=";
        // clang-format on
    }
    void itemReaders()
    {
        QFETCH(QByteArray, map);
        QFETCH(QString, expected);
        QCOMPARE(itemSummary(MenuItemAdmin::fromMap(modelsObject(map))), expected);
    }

    // Covers what the one-line summary leaves out: the schedule, the subcategory and the copy
    // rules.
    void scheduleAndCopy()
    {
        const MenuItemAdmin item = MenuItemAdmin::fromMap(modelsObject(
            R"({"categoryOrderPosition":3,"subcategory":{"id":" s1 "},"availabilitySchedule":{"enabled":"1","daysOfWeek":[" mon","","Tue"],"startTime":" 09:00 "}})"));
        QVERIFY(item.availabilitySchedule);
        QCOMPARE(item.availabilitySchedule->enabled, true);
        // Days are trimmed and put in upper case, and the blank entry is dropped.
        QCOMPARE(item.availabilitySchedule->daysOfWeek, (QStringList{QStringLiteral("MON"), QStringLiteral("TUE")}));
        QCOMPARE(item.availabilitySchedule->startTime, QStringLiteral("09:00"));
        QCOMPARE(item.availabilitySchedule->endTime, QString());
        QCOMPARE(item.subcategoryId, std::optional<QString>(QStringLiteral("s1")));
        // The second argument clears the position and goes before the 7 passed with it.
        QCOMPARE(item.copyWith(7, true).categoryOrderPosition, std::nullopt);
        // No value means "leave as it is" and not "remove", which is why clearing needs its own
        // flag.
        QCOMPARE(item.copyWith(std::nullopt).categoryOrderPosition, std::optional<qint64>(3));
        QCOMPARE(item.copyWith(7).categoryOrderPosition, std::optional<qint64>(7));
    }

    // The result always has a catch-all with the key "other" in these rows. Positioned categories
    // come first and the rest follow by name.
    void categoryMerge_data()
    {
        QTest::addColumn<QByteArray>("categories");
        QTest::addColumn<QByteArray>("items");
        QTest::addColumn<QString>("expected");
        const QByteArray uuid = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
        // clang-format off
        QTest::newRow("nothing: the catch-all")     << QByteArray("[]") << QByteArray("[]") << "other:Other:-";
        // A category without an id falls on the key "other" and gives it the name Misc, so no
        // second catch-all is added.
        QTest::newRow("no id takes other's place")  << QByteArray(R"([{"name":"Misc"}])") << QByteArray("[]") << "other:Misc:-";
        // A UUID says nothing to a reader, so it is not turned into a label as other keys are. The
        // entry stands after Other by name.
        QTest::newRow("uuid without name")          << QByteArray("[{\"id\":\"" + uuid + "\"}]") << QByteArray("[]") << "other:Other:-|0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d:Uncategorized:-";
        // A2 replaces A1 because 2 is lower than 5. A3 has the same 2 and comes later, so it
        // doesn't replace A2.
        QTest::newRow("lower order wins, then first") << QByteArray(R"([{"id":"a","name":"A1","displayOrder":5},{"id":"a","name":"A2","displayOrder":2},{"id":"a","name":"A3","displayOrder":2}])") << QByteArray("[]") << "a:A2:2|other:Other:-";
        // A position beats none even when it comes later, and a position given as text is read as
        // a number.
        QTest::newRow("positioned beats later")     << QByteArray(R"([{"id":"a","name":"A1"},{"id":"a","name":"A2","displayOrder":"7"}])") << QByteArray("[]") << "a:A2:7|other:Other:-";
        QTest::newRow("null order falls to order")  << QByteArray(R"([{"id":"a","name":"A","displayOrder":null,"order":3}])") << QByteArray("[]") << "a:A:3|other:Other:-";
        // The category has no position of its own and takes the lowest one among its items. Of 4,
        // 2 and -1 that is 2, as the negative one is ignored.
        QTest::newRow("position from items")        << QByteArray(R"([{"id":"b","name":"B"}])") << QByteArray(R"([{"categoryId":"b","categoryOrder":4},{"categoryId":"b","categoryOrder":2},{"categoryId":"b","categoryOrder":-1}])") << "b:B:2|other:Other:-";
        // The name is made from the key: "fast-food" becomes "Fast Food".
        QTest::newRow("category only on items")     << QByteArray("[]") << QByteArray(R"([{"categoryId":"fast-food","discountPercent":15}])") << "fast-food:Fast Food:-|other:Other:-";
        // The names are compared without regard to case. By character code Zeta would come before
        // yak.
        QTest::newRow("unpositioned after, by name")<< QByteArray(R"([{"id":"z","name":"Zeta"},{"id":"y","name":"yak"},{"id":"m","name":"Mid","displayOrder":1}])") << QByteArray("[]") << "m:Mid:1|other:Other:-|y:yak:-|z:Zeta:-";
        // clang-format on
    }
    void categoryMerge()
    {
        QFETCH(QByteArray, categories);
        QFETCH(QByteArray, items);
        QFETCH(QString, expected);
        QList<MenuItemAdmin> typed;
        for (const bj::object &map : modelsObjects(items))
            typed.append(MenuItemAdmin::fromMap(map));
        const QList<MenuCategory> merged = menulib::mergeCategoriesFromApi(typed, modelsObjects(categories));
        QCOMPARE(categorySummary(merged), expected);
        // The summary has no field for the discount, so the percentage taken over from the item is
        // checked apart for this row.
        if (QByteArray(QTest::currentDataTag()) == "category only on items")
            QCOMPARE(merged.first().discountPercent, 15);
    }

    void keysLabelsAndDiscounts()
    {
        using namespace menulib;
        // The spaces and the ampersand between the words form one run and become a single hyphen;
        // those at the ends are dropped.
        QCOMPARE(sanitizeCategoryKeyInput(QStringLiteral("  Hot & Spicy ")), QStringLiteral("hot-spicy"));
        QCOMPARE(sanitizeCategoryKeyInput(QStringLiteral("--A--B--")), QStringLiteral("a-b"));
        // The accented letter is not among the characters kept. It leaves nothing but a separator
        // at the end, which is cut off.
        QCOMPARE(sanitizeCategoryKeyInput(QStringLiteral("Café")), QStringLiteral("caf"));
        // No character of this name is kept, and an empty key would be useless, so it becomes the
        // catch-all key.
        QCOMPARE(categoryKey(QStringLiteral("Кофе")), QStringLiteral("other"));
        QCOMPARE(categoryLabel(QStringLiteral("hot-drinks")), QStringLiteral("Hot Drinks"));
        QCOMPARE(categoryLabel(QStringLiteral("  ")), QStringLiteral("Other"));
        QCOMPARE(categoryLabel(QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d")), QStringLiteral("Uncategorized"));
        const bj::value values = *parseJson(R"([12.9,"150","-5","abc",null,"12.5"])");
        QList<qint64> percents;
        for (const bj::value &value : values.as_array())
            percents.append(parseDiscountPercent(&value));
        percents.append(parseDiscountPercent(nullptr));
        // Numbers lose their fraction, so 12.9 gives 12. The result is held between 0 and 100, so
        // "150" gives 100 and "-5" gives 0. Text that is no whole number, null and a missing value
        // all give 0.
        QCOMPARE(percents, (QList<qint64>{12, 100, 0, 0, 0, 0, 0}));
    }

    void subcategoryGroups_data()
    {
        QTest::addColumn<QByteArray>("subcategories");
        QTest::addColumn<QByteArray>("items");
        QTest::addColumn<bool>("orderByItem");
        QTest::addColumn<QString>("expected");
        // s2 and s3 share position 1, so their order in this list decides between them.
        const QByteArray three = R"([{"id":"s1","name":"One","displayOrder":2},{"id":"s2","name":"Two","displayOrder":1},{"id":"s3","name":"Three","displayOrder":1}])";
        // clang-format off
        QTest::newRow("no items")                 << three << QByteArray("[]") << false << "";
        // By position the groups are Two, Three, One. Item b finds s3 although its id has spaces
        // around it, and x without a subcategory goes to Others at the end.
        QTest::newRow("display order, Others last") << three << QByteArray(R"([{"id":"x"},{"id":"a","subcategoryId":"s1"},{"id":"b","subcategoryId":" s3 "},{"id":"c","subcategoryId":"s2"}])") << false << "Two=c|Three=b|One=a|Others=x";
        // The groups follow the first item of each, b, x and a, so Others stands in the middle.
        // Three has no items and gets no group.
        QTest::newRow("by first item")            << three << QByteArray(R"([{"id":"b","subcategoryId":"s2"},{"id":"x"},{"id":"a","subcategoryId":"s1"}])") << true << "Two=b|Others=x|One=a";
        // One subcategory is inactive and the other has a blank id. With none left to divide by,
        // all items form one group without a name, rather than a lone Others.
        QTest::newRow("none usable: one flat group") << QByteArray(R"([{"id":"s1","isActive":false},{"id":"","name":"Blank"}])") << QByteArray(R"([{"id":"a","subcategoryId":"s1"},{"id":"b"}])") << false << "~=a,b";
        // One usable subcategory is enough to keep the division, so the item of the inactive one
        // moves to Others and is not lost.
        QTest::newRow("inactive goes to Others")  << QByteArray(R"([{"id":"s1","name":"Off","isActive":false},{"id":"s2","name":"On"}])") << QByteArray(R"([{"id":"a","subcategoryId":"s1"},{"id":"b","subcategoryId":"s2"}])") << false << "On=b|Others=a";
        // The repeated s1 keeps the place of its first entry and takes the name of its last. With
        // the last entry's position 3 it would have come after Mid.
        QTest::newRow("same id: first place, last name") << QByteArray(R"([{"id":"s1","name":"First","displayOrder":1},{"id":"s2","name":"Mid","displayOrder":2},{"id":"s1","name":"Last","displayOrder":3}])") << QByteArray(R"([{"id":"a","subcategoryId":"s2"},{"id":"b","subcategoryId":"s1"}])") << false << "Last=b|Mid=a";
        // clang-format on
    }
    void subcategoryGroups()
    {
        QFETCH(QByteArray, subcategories);
        QFETCH(QByteArray, items);
        QFETCH(bool, orderByItem);
        QFETCH(QString, expected);
        QList<MenuSubcategory> subs;
        for (const bj::object &map : modelsObjects(subcategories))
            subs.append(MenuSubcategory::fromMap(map));
        // The id reader is passed in, so the grouping doesn't have to know how a row stores its
        // subcategory.
        const auto groups = groupMenuSubcategories(modelsObjects(items), subs, menuItemSubcategoryId, orderByItem);
        QCOMPARE(groupSummary(groups), expected);
    }

    void catalogSections()
    {
        // Mixes the forms a category may come in: positions as a decimal, as text and as a whole
        // number, and one category with "key" in place of "id".
        const QList<bj::object> categories = modelsObjects(
            R"([{"id":"c2","name":"Two","displayOrder":2.0},{"id":"c3","name":"Three","displayOrder":"3","subcategories":[{"id":"s","name":"Sub"}]},{"key":"c1","name":"One","displayOrder":1}])");
        // Item b points to a category that is not in the list, and e belongs to a category with
        // subcategories but names none.
        const QList<bj::object> items = modelsObjects(
            R"([{"id":"a","categoryId":"c2"},{"id":"b","categoryId":"zz","categoryName":"Lost"},{"id":"c","categoryId":"c3","subcategoryId":"s"},{"id":"d","categoryId":"c1"},{"id":"e","categoryId":"c3"}])");
        // The last reader supplies the heading for items whose category is unknown, here Lost for
        // item b, whose section comes last. A category without subcategories gets one group
        // without a name.
        const auto sections = groupMenuCatalog(
            items, categories, menuItemCategoryId, menuItemSubcategoryId,
            [](const bj::object &item) { return jsonread::text(item.if_contains("categoryName")); });
        QStringList summary;
        for (const auto &section : sections)
            summary.append(section.name + QLatin1Char('[') + groupSummary(section.groups) + QLatin1Char(']'));
        // 2.0 is a decimal literal: it sorts with the categories without an order.
        QCOMPARE(summary.join(u' '), QStringLiteral("One[~=d] Three[Sub=c|Others=e] Two[~=a] Lost[~=b]"));
    }

    // The items moved are a subset of the full list. They share out the places they held before, 0
    // and 2, in their new order, and x keeps place 1.
    void groupOrderMerge()
    {
        const QStringList full{QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("b")};
        const auto self = [](const QString &s) { return s; };
        QCOMPARE(mergeMenuGroupOrder(full, QStringList{QStringLiteral("b"), QStringLiteral("a")}, self),
                 (QStringList{QStringLiteral("b"), QStringLiteral("x"), QStringLiteral("a")}));
        // An id given twice and an id not in the full list are both refused, since either would
        // lose or invent an entry.
        for (const QStringList &bad : {QStringList{QStringLiteral("a"), QStringLiteral("a")},
                                       QStringList{QStringLiteral("a"), QStringLiteral("q")}}) {
            // Starts empty in each round, so a merge that doesn't throw fails the comparison
            // below.
            QString message;
            try {
                mergeMenuGroupOrder(full, bad, self);
            } catch (const MenuGroupOrderError &e) {
                message = QString::fromUtf8(e.what());
            }
            QCOMPARE(message, QStringLiteral("The menu changed. Refresh before reordering items."));
        }
    }

    void nameRuleLabelAndPayload()
    {
        // The reserved name is compared after trimming and without regard to case. A returned text
        // is the error to show, and no value means the name is fine.
        QCOMPARE(MenuSubcategory::validateName(QStringLiteral("  OTHERS ")), std::optional<QString>(QStringLiteral("Others is reserved for unassigned items.")));
        QCOMPARE(MenuSubcategory::validateName(QStringLiteral("   ")), std::optional<QString>(QStringLiteral("Enter a subcategory name.")));
        // 255 characters is the longest name accepted, and the next line shows the first that is
        // refused.
        QCOMPARE(MenuSubcategory::validateName(QString(255, u'x')), std::nullopt);
        QCOMPARE(MenuSubcategory::validateName(QString(256, u'x')), std::optional<QString>(QStringLiteral("Use at most 255 characters.")));

        QList<MenuSubcategory> subs{MenuSubcategory::fromMap(modelsObject(R"({"id":"s1","name":"Wraps"})"))};
        QCOMPARE(menuSubcategorySearchLabel(QStringLiteral("s1"), subs), QStringLiteral("Wraps"));
        // An id that is not in the list is shown like an unassigned item. The next check shows
        // that with no subcategories at all the label stays empty.
        QCOMPARE(menuSubcategorySearchLabel(QStringLiteral("zz"), subs), QStringLiteral("Others"));
        QCOMPARE(menuSubcategorySearchLabel(QStringLiteral("s1"), {}), QString());
        QCOMPARE(MenuSubcategoryHeading::countText(0) + u'|' + MenuSubcategoryHeading::countText(1) + u'|' + MenuSubcategoryHeading::countText(2),
                 QStringLiteral("0 items|1 item|2 items"));

        QCOMPARE(writeJson(subcategoryAssignmentPayload(true, std::nullopt, std::nullopt)), QByteArray("{}"));
        const QByteArray clearing = R"({"clearSubcategory":true})";
        const QByteArray assigning = R"({"subcategoryId":"s2"})";
        // Going from s1 to none has to be said outright, because a payload without the field would
        // read as no change.
        QCOMPARE(writeJson(subcategoryAssignmentPayload(false, QStringLiteral("s1"), std::nullopt)), clearing);
        // Blank text counts as no subcategory, and there was none before, so nothing is sent.
        QCOMPARE(writeJson(subcategoryAssignmentPayload(false, std::nullopt, QStringLiteral("  "))), QByteArray("{}"));
        // The new id is sent trimmed, and no clearing flag goes with it.
        QCOMPARE(writeJson(subcategoryAssignmentPayload(false, QStringLiteral("s1"), QStringLiteral(" s2 "))), assigning);
    }
};

KORVELIN_TEST(MenuModelsTest)
#include "menu_models_test.moc"
