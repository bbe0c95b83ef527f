// How long the banner editor's searchable target sheet takes to open over 5,000 menu items in
// 40 categories (built, shown and painted), and one search keystroke (rank, regroup, repaint).

#include "bench_support.h"
#include "support/order_services_fixture.h"

#include "navigation/app_navigator.h"
#include "screen_models/promotions/promotion_action_options.h"
#include "screens/promotions/banner_option_sheet.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLocale>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

// 5000 items over 40 categories make 125 in each.
constexpr int kSheetBenchCategories = 40;
constexpr int kSheetBenchItems = 5000;

// The text must hold a JSON array whose elements are all objects. The objects are copied out, so
// the list outlives the parsed value.
QList<bj::object> sheetBenchMaps(const QByteArray &json)
{
    QList<bj::object> out;
    const std::optional<bj::value> parsed = parseJson(json);
    for (const bj::value &v : parsed->as_array())
        out.append(v.as_object());
    return out;
}

// Sorting the copy puts the minimum first and the maximum last. Seven openings give index 3, the
// true middle; 112 keystrokes give index 56, the upper of the two middle values. The target goes
// only to the BENCH line.
void sheetBenchReport(const char *name, const char *what, QList<double> times, double target)
{
    std::sort(times.begin(), times.end());
    benchLine(name, times.at(times.size() / 2), "ms", target);
    std::printf("%s: median %.2f ms (min %.2f, max %.2f) over %lld\n", what, times.at(times.size() / 2), times.first(),
                times.last(), static_cast<long long>(times.size()));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "Asia/Karachi");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QStandardPaths::setTestModeEnabled(true);
    AppMotion::setAnimationsEnabled(false);
    FormFactorRules::setForced(FormFactor::desktop);
    OrderServicesFixture session;

    // Used twice in each item name, by the last digit of the index and by the digit before it,
    // which gives 100 word pairs; the index at the end keeps every name unique.
    static const char *const words[] = {"Chicken", "Beef", "Paneer", "Mutton", "Prawn", "Veg", "Spicy", "Garlic", "Butter", "Tikka"};
    QByteArray categories = "[";
    for (int c = 0; c < kSheetBenchCategories; ++c) {
        if (c)
            categories += ',';
        categories += "{\"id\":\"c" + QByteArray::number(c) + "\",\"name\":\"Category " + QByteArray::number(c) + "\",\"displayOrder\":"
            + QByteArray::number(c) + ",\"subcategories\":[{\"id\":\"s" + QByteArray::number(c) + "\",\"name\":\"Specials\",\"displayOrder\":1}]}";
    }
    categories += ']';
    QByteArray items = "[";
    for (int i = 0; i < kSheetBenchItems; ++i) {
        if (i)
            items += ',';
        // Items go round the categories in turn, and every third also names its category's
        // subcategory: item 42 falls in c2 with s2, while item 41 falls in c1 with none.
        const int c = i % kSheetBenchCategories;
        items += "{\"id\":\"i" + QByteArray::number(i) + "\",\"name\":\"" + words[i % 10] + ' ' + words[(i / 10) % 10] + ' '
            + QByteArray::number(i) + "\",\"description\":\"House special\",\"categoryId\":\"c" + QByteArray::number(c) + "\""
            + (i % 3 == 0 ? ",\"subcategoryId\":\"s" + QByteArray::number(c) + "\"" : QByteArray()) + '}';
    }
    items += ']';
    BannerOptionSheetRequest request;
    // The options are built once, outside the timed rounds, so opening a sheet is measured without
    // parsing the JSON.
    request.options = promotions::itemOptions(sheetBenchMaps(items), sheetBenchMaps(categories));
    request.title = QStringLiteral("Select Menu Item");
    request.searchHint = QStringLiteral("Search menu item");
    request.prioritizeItemMatches = true;

    QWidget window;
    window.resize(1440, 900);
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(0, 0, 1440, 900);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    QList<double> opens;
    QList<double> keystrokes;
    // Exactly one name begins with this text, ignoring case: item 1290, "Chicken Tikka 1290",
    // since its last digit picks Chicken and the 9 before it picks Tikka.
    const QString query = QStringLiteral("chicken tikka 12");
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer t;
        t.start();
        // A new sheet each round, so the figure includes building it and not just showing it
        // again.
        auto *sheet = new BannerOptionSheet(request, &window);
        sheet->open(navigator);
        QCoreApplication::sendPostedEvents();
        // repaint() paints before it returns, so the sample ends with the frame drawn rather than
        // only scheduled.
        window.repaint();
        opens.append(t.nsecsElapsed() / 1e6);
        // Types the query one character at a time, from "c" to the full text: 16 samples a round,
        // 112 in all.
        for (qsizetype k = 1; k <= query.size(); ++k) {
            QElapsedTimer key;
            key.start();
            sheet->searchField()->setText(query.left(k));
            QCoreApplication::sendPostedEvents();
            window.repaint();
            keystrokes.append(key.nsecsElapsed() / 1e6);
        }
        // Closes the sheet and lets the closing events run outside the timing, before the next
        // round opens another over the same navigator.
        sheet->reject();
        QCoreApplication::processEvents();
    }
    // A sheet opens within the time of a page's first cards; a keystroke within a frame.
    sheetBenchReport("sheet_open_5000_items", "banner target sheet, open over 5000 items (build, show, paint)", opens, 100);
    sheetBenchReport("search_keystroke", "banner target sheet, one search keystroke (rank, regroup, repaint)", keystrokes, 16);
    return 0;
}
