// How long the inventory screen takes to read its biggest answers (5,000 stock balances or
// 5,000 ingredients, from the answer's bytes to records), and how long the recipe editor's
// option work takes for an item with 300 options and 600 components: the reference options
// from the configuration and the item's own data, then the duplicate and coverage checks.

#include "bench_support.h"
#include "models/inventory.h"
#include "models/inventory_recipe_options.h"
#include "utils/json/json.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace {

// Both generated answers have this many rows, and the timed readers compare their record count
// with it, so a row lost in parsing stops the program.
constexpr int kRows = 5000;
// Needs to be a multiple of ten, because the variations are split over ten groups by integer
// division. With 105 there would be 100 variations, 100 upgrades and 105 add-ons, 305 in all, and
// the final check for 315 would abort.
constexpr int kOptionsPerKind = 100; // variations, add-ons and upgrades: 300 options
constexpr int kComponents = 600;

QByteArray stockAnswer()
{
    QByteArray json = R"({"branchId":"b1","stock":[)";
    for (int i = 0; i < kRows; ++i) {
        // One arg call fills both places of %2. Row 7 gets an id ending in 000000000007, SKU-7,
        // quantity 8.75, lowStock true and version 7. The quantity is a JSON number while the
        // threshold is a string, so the reader meets both forms. The comma goes before each row
        // but the first.
        json += (i ? "," : "") + QStringLiteral(R"({"branchId":"b1","ingredientId":"c1d2e3f4-0a1b-4c2d-9e3f-%1","ingredientName":"Ingredient %2","sku":"SKU-%2","baseUnit":"GRAM","onHandQuantity":%3,"lowStockThreshold":"250.5","lowStock":%4,"version":%5,"updatedAt":"2026-12-10T06:00:00Z"})").arg(i, 12, 10, QLatin1Char('0')).arg(i).arg(i * 1.25).arg(i % 7 == 0 ? "true" : "false").arg(i % 13).toUtf8();
    }
    return json + "]}";
}

QByteArray ingredientAnswer()
{
    QByteArray json = "[";
    for (int i = 0; i < kRows; ++i) {
        // The root is a bare array here, not an object with a list inside. Rows whose index
        // divides by three carry a quoted brand id and the others a JSON null, so both cases are
        // read.
        json += (i ? "," : "") + QStringLiteral(R"({"id":"c1d2e3f4-0a1b-4c2d-9e3f-%1","tenantId":"t","brandId":%2,"sku":"SKU-%3","name":"Ingredient %3","description":"Stored chilled.","baseUnit":"GRAM","purchaseUnit":"KILOGRAM","purchaseToBaseFactor":1000.0,"defaultLowStockThreshold":250,"costPerBaseUnitMinor":1.25,"active":true,"version":3,"createdAt":"2026-11-01T10:00:00Z"})").arg(i, 12, 10, QLatin1Char('0')).arg(i % 3 ? QStringLiteral("null") : QStringLiteral("\"brand-1\"")).arg(i).toUtf8();
    }
    return json + "]";
}

// Builds one set of options twice, as the item's own data and as the configuration, with the same
// ids in both. The configuration is parsed before the components are made, since they are derived
// from its options. Components are appended, so the caller passes an empty list.
bj::object bigItem(InventoryRecipeConfiguration *configuration, QList<bj::object> *components)
{
    bj::array variations;
    bj::array configOptions;
    // The two reference ids differ on purpose of the data: "canon-v0-0" is the trigger and "v0-0"
    // the selection. The item's own data holds only the second form.
    const auto configOption = [&configOptions](const char *type, const QString &id, const QString &group,
                                               const QString &name) {
        bj::object o;
        o["triggerType"] = type;
        o["triggerReferenceId"] = jstr(QStringLiteral("canon-") + id);
        o["selectionReferenceId"] = jstr(id);
        o["groupName"] = jstr(group);
        o["optionName"] = jstr(name);
        configOptions.push_back(std::move(o));
    };
    for (int g = 0; g < 10; ++g) {
        bj::array options;
        // Ten options in each of ten groups, each with one upgrade of its own. Group 3, option 7
        // gives v3-7 and u3-7, so no id repeats.
        for (int o = 0; o < kOptionsPerKind / 10; ++o) {
            const QString id = QStringLiteral("v%1-%2").arg(g).arg(o);
            bj::array upgrades;
            const QString upgradeId = QStringLiteral("u%1-%2").arg(g).arg(o);
            upgrades.push_back(bj::object{{"id", jstr(upgradeId)}, {"name", "Extra"}});
            options.push_back(bj::object{{"id", jstr(id)},
                                         {"name", jstr(QStringLiteral("Option %1").arg(o))},
                                         {"upgradeGroups", bj::array{bj::object{{"id", jstr(QStringLiteral("ug%1").arg(g))}, {"name", "Cheese"}, {"options", std::move(upgrades)}}}}});
            configOption("VARIATION", id, QStringLiteral("Group %1").arg(g), QStringLiteral("Option %1").arg(o));
            configOption("UPGRADE", upgradeId, QStringLiteral("Cheese"), QStringLiteral("Extra"));
        }
        variations.push_back(bj::object{{"id", jstr(QStringLiteral("g%1").arg(g))},
                                        {"name", jstr(QStringLiteral("Group %1").arg(g))},
                                        {"options", std::move(options)}});
    }
    bj::array addOns;
    for (int a = 0; a < kOptionsPerKind; ++a) {
        const QString id = QStringLiteral("a%1").arg(a);
        addOns.push_back(bj::object{{"id", jstr(id)}, {"name", jstr(QStringLiteral("Add-on %1").arg(a))}});
        configOption("ADD_ON", id, QStringLiteral("Extras"), QStringLiteral("Add-on %1").arg(a));
    }
    bj::object answer;
    answer["itemId"] = "item";
    answer["options"] = std::move(configOptions);
    *configuration = InventoryRecipeConfiguration::fromMap(answer);
    for (int c = 0; c < kComponents; ++c) {
        // Wraps round the 300 options, so 600 components refer to each option twice. The remainder
        // needs at least one parsed option.
        const InventoryRecipeConfigurationOption &option = configuration->options.at(c % configuration->options.size());
        bj::object component;
        // Ingredients repeat every 40 and options every 300, so a pair of both would first recur
        // after 600. Components 0 and 300 share an option but use i0 and i20.
        component["ingredientId"] = jstr(QStringLiteral("i%1").arg(c % 40));
        component["triggerType"] = jstr(option.triggerType);
        // The component stores the selection id under the trigger key, so it carries the id found
        // in the item's data and not the "canon-" one.
        component["triggerReferenceId"] = jstr(option.selectionReferenceId);
        components->append(std::move(component));
    }
    bj::object item;
    item["id"] = "item";
    item["variationGroups"] = std::move(variations);
    item["addOnGroups"] = bj::array{bj::object{{"id", "extras"}, {"name", "Extras"}, {"options", std::move(addOns)}}};
    return item;
}

// Takes its list by value, so sorting leaves the caller's order alone. The list must not be empty.
// Fifteen values give index 7, the middle one; an even count gives the upper of the two middle
// values.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Calls the work 15 times and reports the median, so a slow first run counts for little. Records
// created inside the work are destroyed before it returns, so freeing them is part of the time.
// Passing the budget adds a mark to the printed line, and main still returns 0.
template<class Work>
void measure(const char *name, const char *what, double budgetMs, Work work)
{
    QList<double> times;
    for (int run = 0; run < 15; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.append(timer.nsecsElapsed() / 1e6);
    }
    const double m = median(times);
    benchLine(name, m, "ms", budgetMs);
    std::printf("%s: median %.2f ms (min %.2f, max %.2f) over %lld, budget %.0f ms%s\n", what, m,
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                static_cast<long long>(times.size()), budgetMs, m > budgetMs ? "  OVER BUDGET" : "");
}

} // namespace

// Inputs are generated before the measurements that use them, so only parsing, record building and
// option work are timed. A wrong result aborts instead of yielding a fast but meaningless figure.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray stock = stockAnswer();
    const QByteArray ingredients = ingredientAnswer();
    measure("stock_5000_from_bytes", "5,000 stock balances from bytes", 30, [&stock] {
        // The parsed answer stays alive for the whole loop, because the rows are reached through a
        // pointer into it.
        const std::optional<bj::value> answer = parseJson(stock);
        QList<InventoryStockBalance> rows;
        for (const bj::object &row : inventoryMaps(answer->as_object().if_contains("stock")))
            rows.append(InventoryStockBalance::fromMap(row));
        if (rows.size() != kRows)
            std::abort();
    });
    measure("ingredients_5000_from_bytes", "5,000 ingredients from bytes", 30, [&ingredients] {
        const std::optional<bj::value> answer = parseJson(ingredients);
        QList<InventoryIngredient> rows;
        // The array is the root value itself, so its own address is passed where the stock case
        // looks up a member.
        for (const bj::object &row : inventoryMaps(&*answer))
            rows.append(InventoryIngredient::fromMap(row));
        if (rows.size() != kRows)
            std::abort();
    });
    InventoryRecipeConfiguration configuration;
    QList<bj::object> components;
    const bj::object item = bigItem(&configuration, &components);
    measure("recipe_options_coverage", "300 options and 600 components: options, duplicates, coverage", 5, [&] {
        const QList<InventoryRecipeReferenceOption> options = inventoryRecipeReferenceOptionsFromConfiguration(configuration, item);
        const QStringList duplicates = duplicateInventoryRecipeComponentKeys(components);
        Q_UNUSED(duplicates);
        const QList<InventoryRecipeReferenceOption> missing = missingInventoryRecipeRelations(components, options);
        // Every option has two components, so nothing may be reported missing, and all 300 options
        // must have come out of the configuration.
        if (options.size() != 3 * kOptionsPerKind || !missing.isEmpty())
            std::abort();
    });
    return 0;
}
