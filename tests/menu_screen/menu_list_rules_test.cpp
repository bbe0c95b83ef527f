/*
 * Checks the rules that order, filter, count, price and reorder menu items, using plain values
 * with no window and no requests. Helpers build items and run category JSON through the same merge
 * that handles API data, so the sort, filter, row and reorder checks work on merged categories,
 * not hand-made ones. Filtering feeds row building: the rows refer to items by index in the
 * filtered list, so the two results have to be read together. Each test builds its own data and
 * shares nothing but the two category ids.
 */
#include "support/service_session_fixture.h"
#include "support/test_registry.h"

#include "screen_models/edit_menu/menu_list_rules.h"

#include <QTest>

namespace {

// The JSON literals and expected keys below spell these ids out again, so a change here must be
// made there too. The UUID form matters as well: planReorder accepts this id but refuses one like
// "local".
const QString kPizza = QStringLiteral("a1000000-0000-4000-8000-000000000001");
const QString kPasta = QStringLiteral("a2000000-0000-4000-8000-000000000002");

// Pads the number to twelve decimal digits, so 9 ends in 000000000009. Equal width makes the text
// order of ids follow n, which matters where id is the last tie-break.
QString rulesItemId(int n)
{
    return QStringLiteral("b0000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// Without a position the item counts as unplaced and sorts behind the placed ones of its category.
// Fields not set here keep their defaults; the status counts rely on isActive starting as true.
MenuItemAdmin rulesItem(int n, const QString &name, const QString &category, std::optional<qint64> position = std::nullopt)
{
    MenuItemAdmin item;
    item.id = rulesItemId(n);
    item.name = name;
    item.categoryId = category;
    item.categoryOrderPosition = position;
    return item;
}

// Every element of the JSON array must be an object, or as_object() throws and the test fails.
// Pass the items too when some name a category absent from the JSON, since the merge makes
// categories for those.
QList<MenuCategory> rulesCategories(const QByteArray &json, const QList<MenuItemAdmin> &items = {})
{
    QList<bj::object> maps;
    // Held in a local because the loop walks an array inside it; calling as_array() on a temporary
    // here would leave the loop reading a destroyed value.
    const bj::value list = service_test::parsed(json);
    for (const bj::value &value : list.as_array())
        maps.append(value.as_object());
    return menulib::mergeCategoriesFromApi(items, maps);
}

// Keeps the input order, so one comparison with a list of names checks both which items came back
// and how they are sorted.
QStringList rulesNames(const QList<MenuItemAdmin> &items)
{
    QStringList names;
    for (const MenuItemAdmin &item : items)
        names.append(item.name);
    return names;
}

} // namespace

class MenuListRulesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void naturalOrder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        // As text "10" comes before "2"; comparing the digit runs as numbers gives 2 < 10, hence
        // -1.
        QTest::newRow("numbers by value") << "item 2"
                                          << "item 10" << -1;
        QTest::newRow("digits before letters") << "b"
                                               << "a10" << 1;
        // "a" runs out of chunks while "a1" still has one, so the shorter name goes first.
        QTest::newRow("fewer chunks first") << "a"
                                            << "a1" << -1;
        // Both runs are worth 7, so the tie goes to the text, where "7" is greater than "007".
        QTest::newRow("equal numbers, then text") << "a7"
                                                  << "a007" << 1;
        QTest::newRow("trimmed, any case") << " Pizza-2"
                                           << "pizza-10 " << -1;
        // Neither run fits a signed 64-bit integer. As text "9" beats "1", giving 1, although by
        // value the second number is the larger.
        QTest::newRow("a run past 64 bits is text") << "x99999999999999999999"
                                                    << "x100000000000000000000" << 1;
        QTest::newRow("same text") << "Tea"
                                   << "tea" << 0;
    }
    // Compares with exact values, so the function has to return -1, 0 or 1 and not just a number
    // of the right sign. The swapped call proves the result is symmetric, which a sort needs for a
    // stable, consistent order.
    void naturalOrder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QCOMPARE(menulist::naturalCompare(a, b), expected);
        QCOMPARE(menulist::naturalCompare(b, a), -expected);
    }

    void allCategoriesOrder()
    {
        // Orders 2 and 1, and two without one: 1, 2, then the unordered in merged order.
        // An item whose category has no record gets one of its own from the merge, placed by name.
        const QList<MenuItemAdmin> items{rulesItem(1, "Zinger", "zeta"), rulesItem(2, "Margherita", kPizza),
                                         rulesItem(3, "Arrabbiata", kPasta, 5), rulesItem(4, "Alfredo", kPasta),
                                         rulesItem(5, "Bento", "beta"), rulesItem(6, "Carbonara", kPasta, 1),
                                         rulesItem(7, "Loose", "nowhere")};
        // Zeta is listed before Beta here, yet Bento is expected ahead of Zinger: categories
        // without a displayOrder end up by name, not in the order they were received.
        const QList<MenuCategory> categories = rulesCategories(
            R"([{"id":"a1000000-0000-4000-8000-000000000001","name":"Pizza","displayOrder":2},
                {"id":"a2000000-0000-4000-8000-000000000002","name":"Pasta","displayOrder":1},
                {"id":"zeta","name":"Zeta"},{"id":"beta","name":"Beta"}])",
            items);
        const QStringList sorted = rulesNames(menulist::sortItemsForAllCategory(items, categories));
        // Pasta has order 1 and gives Carbonara (position 1), Arrabbiata (5), then the unplaced
        // Alfredo. Pizza has order 2. Beta, nowhere and Zeta follow by name.
        QCOMPARE(sorted, (QStringList{"Carbonara", "Arrabbiata", "Alfredo", "Margherita", "Bento", "Loose", "Zinger"}));
        // Inside a category: positioned first by position, then lower-cased name, name, id.
        QVERIFY(menulist::compareMenuItemsInsideCategory(rulesItem(1, "b", kPasta, 3), rulesItem(2, "a", kPasta)) < 0);
        // The names tie once lower-cased, so a later key has to separate them; a result of 0 would
        // leave their order to chance of input.
        QVERIFY(menulist::compareMenuItemsInsideCategory(rulesItem(1, "Tea", kPasta), rulesItem(2, "tea", kPasta)) < 0);
    }

    void duplicatesAndCounts()
    {
        // Inactive and featured at once, to show that the featured count does not leave out
        // unavailable items.
        MenuItemAdmin off = rulesItem(4, "Chai", kPasta);
        off.isActive = false;
        off.isFeatured = true;
        const QList<MenuItemAdmin> items{rulesItem(1, "Tea", kPizza), rulesItem(2, " tea", kPizza), rulesItem(3, "Tea", kPasta),
                                         off, rulesItem(5, "  ", kPizza), rulesItem(6, "", kPizza)};
        // Names are compared trimmed and lower-cased within one category, so "Tea" and " tea"
        // share a key that is reported once. The Tea in the other category does not clash, and the
        // two blank names are not treated as duplicates.
        QCOMPARE(menulist::duplicateNamesInSameCategory(items), QStringList{QStringLiteral("a1000000-0000-4000-8000-000000000001::tea")});
        const menulist::StatusCounts counts = menulist::statusCounts(items);
        QStringList labels;
        for (const menulist::StatusChip &chip : menulist::statusChips(counts, true))
            labels.append(chip.label);
        QCOMPARE(labels, (QStringList{"All items", "Available 5", "Unavailable 1", "Featured 1/6", "Not featured"}));
        // Passing false leaves three of the five chips.
        QCOMPARE(menulist::statusChips(counts, false).size(), 3);
    }

    void shownPrice_data()
    {
        QTest::addColumn<qint64>("price");
        QTest::addColumn<qint64>("percent");
        QTest::addColumn<qint64>("shown");
        QTest::addColumn<bool>("struck");
        QTest::newRow("15 % off") << qint64(1000) << qint64(15) << qint64(850) << true;
        // A discount of 150 % would give -500; the price stops at 0 instead.
        QTest::newRow("over 100 %") << qint64(1000) << qint64(150) << qint64(0) << true;
        // 1 less 10 % is 0.9, and whole units cut that to 0. The price did change, so the old one
        // is struck.
        QTest::newRow("truncated") << qint64(1) << qint64(10) << qint64(0) << true;
        // A discount on a price of 0 changes nothing, so there is no old price to strike out.
        QTest::newRow("free item") << qint64(0) << qint64(15) << qint64(0) << false;
        QTest::newRow("no discount") << qint64(1000) << qint64(0) << qint64(1000) << false;
    }
    void shownPrice()
    {
        QFETCH(qint64, price);
        QFETCH(qint64, percent);
        MenuItemAdmin item;
        item.price = price;
        item.discountPercent = percent;
        QTEST(menulist::shownPrice(item), "shown");
        QTEST(menulist::discountChangesPrice(item), "struck");
    }

    void filterAndRows()
    {
        const QList<MenuCategory> categories = rulesCategories(
            R"([{"id":"a1000000-0000-4000-8000-000000000001","name":"Pizza","displayOrder":1,
                 "subcategories":[{"id":"s1","name":"Classic","displayOrder":1}]},
                {"id":"a2000000-0000-4000-8000-000000000002","name":"Pasta","displayOrder":2}])");
        MenuItemAdmin classic = rulesItem(1, "Margherita", kPizza);
        classic.subcategoryId = QStringLiteral("s1");
        MenuItemAdmin off = rulesItem(3, "Marinara", kPasta);
        off.isActive = false;
        const QList<MenuItemAdmin> items{classic, rulesItem(2, "Pepperoni", kPizza), off, rulesItem(4, "Penne", kPasta)};

        menulist::Filter all;
        // A default filter lets everything through, including the inactive Marinara.
        const QList<MenuItemAdmin> shown = menulist::filterItems(items, categories, all);
        const menulist::MenuRows rows = menulist::buildMenuRows(shown, categories, menulist::categoryNameByKeyWithFallback(categories), true, false);
        QStringList outline;
        for (const menulist::MenuRow &row : rows.rows) {
            switch (row.kind) {
            case menulist::MenuRow::Kind::categoryHeader:
                outline.append(QStringLiteral("# %1 (%2)").arg(row.title).arg(row.count));
                break;
            case menulist::MenuRow::Kind::subcategoryHeading:
                outline.append(QStringLiteral("## %1").arg(row.title));
                break;
            case menulist::MenuRow::Kind::item:
                // The row holds an index, not a copy of the item, so it is valid just for the list
                // that was given to buildMenuRows. The full stop makes the last-in-group flag
                // visible in the outline.
                outline.append(shown.at(row.item).name + (row.last ? QStringLiteral(".") : QString()));
                break;
            case menulist::MenuRow::Kind::gap:
                outline.append(QStringLiteral("-"));
                break;
            }
        }
        // Pizza has a subcategory, so its item without one goes under "Others". Pasta has none and
        // lists its items straight below the header. A gap closes each category, the final one
        // included.
        QCOMPARE(outline, (QStringList{"# Pizza (2)", "## Classic", "Margherita.", "## Others", "Pepperoni.", "-", "# Pasta (2)", "Marinara", "Penne.", "-"}));
        // Groups follow the subcategory split: index 1 is Pizza's "Others" group, with the
        // category id inside its key.
        QCOMPARE(rows.groups.at(1).key, QStringLiteral("menu-category-section-a1000000-0000-4000-8000-000000000001-others"));

        // One category, unavailable only: no header; a search ranks across categories.
        menulist::Filter narrowed;
        narrowed.categoryKey = kPasta;
        narrowed.statusKey = menulist::statusUnavailable;
        QCOMPARE(rulesNames(menulist::filterItems(items, categories, narrowed)), QStringList{"Marinara"});
        menulist::Filter searched;
        // "marg" matches Margherita but not Marinara, which shares just the first three letters.
        searched.query = QStringLiteral("marg");
        QCOMPARE(rulesNames(menulist::filterItems(items, categories, searched)), QStringList{"Margherita"});
    }

    void reorderPlans_data()
    {
        QTest::addColumn<int>("newIndex");
        QTest::addColumn<int>("oldIndex");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("third to the top") << 0 << 2 << QString() << QStringList{"C", "A", "B", "D", "E"};
        // The new index is a slot in the list as it stood before the move. Taking A out of place 0
        // shifts slot 2 to 1, which puts A between B and C.
        QTest::newRow("first below the second (counted before removal)") << 2 << 0 << QString() << QStringList{"B", "A", "C", "D", "E"};
        // Slot 5 equals the size of the group and means after the last item.
        QTest::newRow("to the end") << 5 << 1 << QString() << QStringList{"A", "C", "D", "E", "B"};
    }
    void reorderPlans()
    {
        QFETCH(int, newIndex);
        QFETCH(int, oldIndex);
        QFETCH(QString, error);
        QFETCH(QStringList, order);
        const QList<MenuCategory> categories = rulesCategories(R"([{"id":"a1000000-0000-4000-8000-000000000001","name":"Pizza"}])");
        QList<MenuItemAdmin> group;
        for (int i = 0; i < 5; ++i)
            group.append(rulesItem(i, QString(QChar(u'A' + i)), kPizza, i));
        // A hidden item of the same category keeps its place in the full order.
        const QList<MenuItemAdmin> loaded = group + QList<MenuItemAdmin>{rulesItem(9, "Hidden", kPizza)};
        const menulist::ReorderPlan plan = menulist::planReorder(loaded, categories, group, newIndex, oldIndex);
        QCOMPARE(plan.error, error);
        QCOMPARE(plan.categoryId, kPizza);
        // The plan covers the whole loaded category, not just the dragged group, so the item that
        // was not on screen is still in it, after the five placed ones.
        QCOMPARE(rulesNames(plan.full), order + QStringList{"Hidden"});
    }

    void reorderRefusals()
    {
        const QList<MenuCategory> categories = rulesCategories(R"([{"id":"a1000000-0000-4000-8000-000000000001","name":"Pizza"},{"id":"local","name":"Local"}])");
        // A search result group can mix categories: a drop beyond the own category's run is refused.
        const QList<MenuItemAdmin> mixed{rulesItem(1, "A", kPizza), rulesItem(2, "B", kPizza), rulesItem(3, "X", kPasta),
                                         rulesItem(4, "Y", kPasta)};
        // Pizza's items fill the first two places, so its slots end at 2; slot 4 lies behind
        // Pasta's items.
        QCOMPARE(menulist::planReorder(mixed, categories, mixed, 4, 0).error,
                 QStringLiteral("Items can only be reordered inside their own category."));
        const QList<MenuItemAdmin> local{rulesItem(5, "L1", "local"), rulesItem(6, "L2", "local")};
        QCOMPARE(menulist::planReorder(local, categories, local, 0, 1).error,
                 QStringLiteral("This category does not have a valid server ID yet."));
        // The loaded items no longer hold the group's items.
        QCOMPARE(menulist::planReorder({rulesItem(1, "A", kPizza)}, categories, mixed.mid(0, 2), 0, 1).error,
                 QStringLiteral("The menu changed. Refresh before reordering items."));
        // Old index 7 points past the four items. There is nothing to move, so the plan is marked
        // silent.
        QVERIFY(menulist::planReorder(mixed, categories, mixed, 0, 7).silent);
    }

    void customPositions()
    {
        // The second entry has a null itemId and falls back to id, trimmed to "b", with its
        // position read from text. The entry with an empty id and the bare 7 are dropped. "x"
        // keeps its entry but gives no position.
        const auto read = menulist::readCustomPositions(service_test::objectOf(
            R"({"items":[{"itemId":"a","customPosition":2.9},{"itemId":null,"id":" b ","customPosition":"4"},
                         {"id":"c","customPosition":"x"},{"itemId":"","customPosition":1},7,
                         {"itemId":"a","customPosition":null}]})"));
        // Three ids remain: a, b and c. The repeated "a" replaces the value but keeps its first
        // place in the list.
        QCOMPARE(read.size(), 3);
        QCOMPARE(read.at(0).first, QStringLiteral("a"));
        QCOMPARE(read.at(0).second, std::nullopt); // the later entry wins
        QCOMPARE(read.at(1), (std::pair<QString, std::optional<qint64>>(QStringLiteral("b"), 4)));
        QCOMPARE(read.at(2).second, std::nullopt);
        QVERIFY(menulist::readCustomPositions(service_test::objectOf(R"({"items":{}})")).isEmpty());
        // The result is the number of listed values that y has passed: 35 is beyond 10 and 30, so
        // 2. Past them all it equals the list size, the same end slot that planReorder accepts as
        // a new index.
        QCOMPARE(menulist::dropIndexForY({10, 30, 50}, 35), 2);
        QCOMPARE(menulist::dropIndexForY({10, 30, 50}, 90), 3);
    }
};

KORVELIN_TEST(MenuListRulesTest)
#include "menu_list_rules_test.moc"
