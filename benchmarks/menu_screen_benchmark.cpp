// The menu screen's work over a catalog of 5,000 items: merging the server's categories with
// the categories the items name, and grouping the items into category sections and
// subcategory groups. Both run on the GUI thread on every reload.

#include "bench_support.h"
#include "models/menu_subcategory.h"
#include "models/menu_subcategory_groups.h"
#include "screen_models/edit_menu/menu_category.h"
#include "screen_models/edit_menu/menu_item_admin.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kItems = 5000;
constexpr int kCategories = 40;

// Turns JSON text into an object. The text must parse and be an object at its top level, as the
// result is used without a test.
bj::object screenBenchObject(const QString &text)
{
    return parseJson(text.toUtf8())->as_object();
}

// Sorts its own copy. For the 30 runs used here it returns index 15, the upper of the two middle
// values. An empty list has no valid index.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

void report(const char *name, const char *what, const QList<double> &times, double target)
{
    benchLine(name, median(times), "ms", target);
    std::printf("%s: median %.2f ms (min %.2f, max %.2f) over %lld\n", what, median(times),
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                static_cast<long long>(times.size()));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<bj::object> categories;
    for (int c = 0; c < kCategories; ++c) {
        QStringList subs;
        // Three subcategories per category, numbered 0 to 2. The items further down use i % 4, so
        // a quarter of them name a number 3 that no category lists.
        for (int s = 0; s < 3; ++s)
            subs.append(QStringLiteral(R"({"id":"sub-%1-%2","categoryId":"cat-%1","name":"Sub %2","displayOrder":%2,"isActive":true})").arg(c).arg(s));
        // The display order runs against the list order: cat-0 gets 40 and cat-39 gets 1, so data
        // that is already sorted cannot flatter the result. The joined subcategories are filled in
        // last, so that no later arg() call searches their text for place markers.
        categories.append(screenBenchObject(QStringLiteral(R"({"id":"cat-%1","name":"Category %1","displayOrder":%2,"isActive":true,"discountPercent":%3,"subcategories":[%4]})")
                                                .arg(c)
                                                .arg(kCategories - c)
                                                .arg(c % 4 ? 0 : 10)
                                                .arg(subs.join(u','))));
    }
    QList<bj::object> maps;
    QList<MenuItemAdmin> items;
    for (int i = 0; i < kItems; ++i) {
        // Gives 45 category numbers for 40 listed categories, so cat-40 to cat-44 are known from
        // items alone. Item 43 names cat-43 and sub-43-3, neither of which is in the category
        // list, while item 45 is back at cat-0.
        const int c = i % (kCategories + 5); // a few categories only the items name
        maps.append(screenBenchObject(QStringLiteral(R"({"id":"item-%1","name":"Item %1","categoryId":"cat-%2","subcategoryId":"sub-%2-%3","price":%4,"categoryOrder":%5,"isAvailable":true,"imageUpdatedAt":"2024-01-01T00:00:00Z"})")
                                          .arg(i)
                                          .arg(c)
                                          .arg(i % 4)
                                          .arg(300 + i % 700)
                                          .arg(c)));
        // Each item is kept in two forms made from the same JSON: the merge takes the typed items,
        // the grouping takes the raw maps. Both steps therefore work on the same catalog.
        items.append(MenuItemAdmin::fromMap(maps.last()));
    }

    QList<double> merge;
    QList<double> group;
    for (int run = 0; run < 30; ++run) {
        QElapsedTimer t;
        t.start();
        // The result is kept in a variable, so it is freed at the end of the round and not inside
        // the timed part. The same holds for the sections below.
        const QList<MenuCategory> merged = menulib::mergeCategoriesFromApi(items, categories);
        merge.append(double(t.nsecsElapsed()) / 1e6);
        // All 40 listed categories must survive the merge; those that only items name may come on
        // top of that. Fewer than 40 ends the program before any figure is printed.
        if (merged.size() < kCategories)
            qFatal("merged only %lld categories", static_cast<long long>(merged.size()));
        // Restarted after the check, so the grouping time holds nothing of the merge.
        t.restart();
        const auto sections = groupMenuCatalog(maps, categories, menuItemCategoryId, menuItemSubcategoryId,
                                               [](const bj::object &) { return QStringLiteral("Other"); });
        group.append(double(t.nsecsElapsed()) / 1e6);
        if (sections.isEmpty())
            qFatal("no sections");
    }
    // Both run on the GUI thread at every reload: each within half a frame.
    report("merge_categories_5000_items", "mergeCategoriesFromApi over 5,000 items", merge, 8);
    report("group_catalog_5000_items", "groupMenuCatalog over 5,000 items", group, 8);
    return 0;
}
