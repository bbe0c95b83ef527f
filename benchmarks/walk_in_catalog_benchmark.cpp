// How long the counter screen's catalog pane takes to work out its views for 5,000 items in
// 40 categories (each with three subcategories): the visible items, the category chip counts
// and the subcategory groups of one category, for a filter change and for a typed query.

#include "bench_support.h"
#include "screen_models/walk_in/walk_in_catalog.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kItems = 5000;
constexpr int kCategories = 40;

walkin::WalkInCatalog benchmarkCatalog()
{
    QList<bj::object> categories;
    for (int c = 0; c < kCategories; ++c) {
        bj::array subcategories;
        for (int s = 0; s < 3; ++s) {
            subcategories.push_back(bj::object{{"id", jstr(QStringLiteral("s%1-%2").arg(c).arg(s))},
                                               {"name", jstr(QStringLiteral("Section %1").arg(s))},
                                               {"displayOrder", s},
                                               {"isActive", true}});
        }
        categories.append(bj::object{{"id", jstr(QStringLiteral("cat-%1").arg(c))},
                                     {"name", jstr(QStringLiteral("Category %1").arg(c))},
                                     {"displayOrder", c},
                                     {"subcategories", std::move(subcategories)}});
    }
    QList<walkin::WalkInMenuItem> items;
    for (int i = 0; i < kItems; ++i) {
        const int c = i % kCategories;
        bj::object map{{"id", jstr(QStringLiteral("item-%1").arg(i))},
                       {"name", jstr(QStringLiteral("Dish %1 karahi").arg(i))},
                       {"description", jstr(QStringLiteral("Freshly made with spice blend %1.").arg(i % 97))},
                       {"categoryId", jstr(QStringLiteral("cat-%1").arg(c))},
                       {"categoryName", jstr(QStringLiteral("Category %1").arg(c))},
                       {"subcategoryId", jstr(QStringLiteral("s%1-%2").arg(c).arg(i % 4))},
                       {"displayOrder", i / kCategories},
                       {"price", 100 + i % 900}};
        items.append(walkin::WalkInMenuItem::fromMap(map));
    }
    return walkin::WalkInCatalog(std::move(items), std::move(categories));
}

template<class Fn>
double medianMs(Fn fn)
{
    QList<double> runs;
    for (int i = 0; i < 9; ++i) {
        QElapsedTimer timer;
        timer.start();
        fn(i);
        runs.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(runs.begin(), runs.end());
    return runs.at(runs.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const walkin::WalkInCatalog catalog = benchmarkCatalog();
    const auto views = [&catalog](const QString &filter, const QString &query) {
        const QList<walkin::WalkInMenuItem> visible = catalog.visibleItems(filter, query);
        const QHash<QString, int> counts = catalog.categoryCounts(query);
        const auto groups = catalog.subcategoryGroups(catalog.visibleItems(QStringLiteral("cat-7"), query), query);
        return visible.size() + counts.size() + groups.size();
    };
    // The first query on a freshly loaded catalog also prepares the search texts.
    {
        const walkin::WalkInCatalog fresh = benchmarkCatalog();
        QElapsedTimer timer;
        timer.start();
        fresh.categoryCounts(QStringLiteral("karahi"));
        const double first = timer.nsecsElapsed() / 1e6;
        std::printf("first query on a new catalog:           %.2f ms\n", first);
        // The views back a keystroke or a chip on the GUI thread: half a frame leaves the rest to
        // the repaint; the first query after a load prepares the search texts within a frame.
        benchLine("first_query_new_catalog", first, "ms", 16);
    }
    // Every run types a query of its own, so no run finds the scores of the one before.
    const double filter = medianMs([&](int run) { views(QStringLiteral("cat-%1").arg(run), QString()); });
    std::printf("filter change (one category, no query): %.2f ms\n", filter);
    const double all = medianMs([&](int) { views(QStringLiteral("all"), QString()); });
    std::printf("all categories, no query:               %.2f ms\n", all);
    const double query = medianMs([&](int run) { views(QStringLiteral("all"), QStringLiteral("karahi 1%1").arg(run)); });
    std::printf("new query \"karahi 1N\":                  %.2f ms\n", query);
    const double inCategory = medianMs([&](int run) { views(QStringLiteral("cat-3"), QStringLiteral("spice%1").arg(run)); });
    std::printf("new query \"spiceN\" in one category:     %.2f ms\n", inCategory);
    const double again = medianMs([&](int run) { views(QStringLiteral("cat-%1").arg(run), QStringLiteral("karahi 12")); });
    std::printf("same query again (filter change):       %.2f ms\n", again);
    benchLine("filter_change", filter, "ms", 8);
    benchLine("all_categories", all, "ms", 8);
    benchLine("new_query", query, "ms", 8);
    benchLine("new_query_in_category", inCategory, "ms", 8);
    benchLine("same_query_filter_change", again, "ms", 8);
    return 0;
}
