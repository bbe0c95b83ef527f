// How long the business types page takes to show a catalog of 2,000 types (from the request
// over loopback to the first full paint), to switch its filter, and how long one keystroke in
// the type picker's choice dialog search takes to filter and repaint the list.

#include "bench_support.h"
#include "types_fixture.h"

#include "navigation/app_navigator.h"
#include "screens/brand_type_tags_screen.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"
#include "widgets/brand_type_picker.h"
#include "widgets/onboarding_form_dialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <cstdio>

using namespace types_test;

namespace {

// A generated catalog is served by a local fake server to the types page and then to a type
// picker, and three interactions are timed against it. The page is pushed seven times for its
// first display, and its last instance takes 30 filter clicks. That page is then popped, a form
// with the picker replaces it, and the picker's dialog receives real key events in its search
// field. The three sample lists end up in report(), which works on medians.
constexpr int kTypes = 2000;

// The eight words rotate, so each occurs 250 times, and the index keeps names unique. For i = 1
// the name is "Grocery 1" and the derived code GROCERY_1, which is the code main gives the picker
// as its current type; a change to the words or their order breaks that link.
QByteArray bigCatalog()
{
    QList<QByteArray> tags;
    tags.reserve(kTypes);
    const char *words[] = {"Restaurant", "Grocery", "Pharmacy", "Bakery", "Florist", "Butcher", "Cafe", "Deli"};
    for (int i = 0; i < kTypes; ++i) {
        const QString name = QStringLiteral("%1 %2").arg(QLatin1String(words[i % 8])).arg(i);
        tags.append(tagJson(QStringLiteral("id-%1").arg(i), name.toUpper().replace(u' ', u'_'), name, i % 3 != 0,
                            i % 7, i % 11, i % 2));
    }
    return catalogJson(tags);
}

// Takes the list by value because sorting would disturb the caller's samples. It reads index size
// / 2, so 7 samples give the fourth smallest and 64 give index 32; an empty list is not allowed.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Expects a non-empty list. The size is cast because QList counts in qsizetype, which need not
// match the %lld in the format string.
void report(const char *name, const char *what, const QList<double> &times, double target)
{
    benchLine(name, median(times), "ms", target);
    std::printf("%s: median %.2f ms (min %.2f, max %.2f) over %lld\n", what, median(times),
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                static_cast<long long>(times.size()));
}

// The work of one frame after an input: posted events, then a synchronous paint of `view`.
double frame(QElapsedTimer &t, QAbstractItemView *view)
{
    // Delivers events already posted, such as layout requests, so that the paint below shows the
    // list in its final state.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    view->viewport()->repaint();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    // Both variables are set ahead of QApplication, which picks its platform plugin while it is
    // being constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "Asia/Karachi");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Points the writable standard locations at test directories, keeping the user's own files out
    // of the run.
    QStandardPaths::setTestModeEnabled(true);
    AppMotion::setAnimationsEnabled(false);
    FormFactorRules::setForced(FormFactor::desktop);

    FakeBackend backend;
    if (!backend.start())
        return 1;
    ApiHandler::setBaseUrlForTesting(backend.baseUrl());
    const QByteArray catalog = bigCatalog();
    // The same reply answers the page in each of its seven rounds and later the picker.
    backend.on("GET", kTagsPath, FakeBackend::json(200, catalog));
    SessionFixture session;
    session.signIn(QStringLiteral("TENANT_OWNER"));

    QWidget window;
    window.resize(1440, 900);
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(0, 0, 1440, 900);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    QList<double> firstDisplay;
    BrandTypeTagsScreen *screen = nullptr;
    for (int round = 0; round < 7; ++round) {
        if (screen)
            navigator->pop();
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        screen = new BrandTypeTagsScreen;
        navigator->push(screen);
        // Both flags are needed: a model that has not begun its request could also report that it
        // is not loading.
        if (!benchUntil([&] { return screen->model()->isLoaded() && !screen->model()->isLoading(); }, 20000)) {
            std::fprintf(stderr, "the page never loaded\n");
            return 1;
        }
        window.repaint();
        firstDisplay.append(frame(t, screen->listView()));
    }
    // A page's first display, as every list page; a filter or keystroke within a frame.
    report("first_display_2000_types", "business types page, first display of 2000 types (incl. loopback fetch)", firstDisplay, 300);

    QList<double> filters;
    const char *names[] = {"brand-types-filter-active", "brand-types-filter-inactive", "brand-types-filter-all"};
    for (int round = 0; round < 30; ++round) {
        // The button is looked up before the timer starts, so the search through the widget tree
        // is not measured. The names cycle active, inactive, all, so consecutive clicks always ask
        // for a different filter, ten times each.
        auto *button = screen->findChild<QWidget *>(QString::fromLatin1(names[round % 3]));
        QElapsedTimer t;
        t.start();
        QTest::mouseClick(button, Qt::LeftButton);
        filters.append(frame(t, screen->listView()));
    }
    report("filter_switch", "filter switch", filters, 16);

    // The choice dialog of a record that carries a type: the picker loads all 2000.
    navigator->pop();
    // The last page has been popped, so screen must not be used from here on. The picker is a
    // child of this form and goes away with it.
    auto *form = new QWidget;
    auto *picker = new BrandTypePicker({QStringLiteral("GROCERY_1")}, true, form);
    picker->resize(480, 200);
    navigator->push(form);
    // Loading the picker is not part of any measurement, so no timer runs here.
    if (!QTest::qWaitFor([&] { return picker->model()->isLoaded() && !picker->model()->isLoading(); }, 20000))
        return 1;
    QCoreApplication::processEvents();
    QTest::mouseClick(picker->findChild<QWidget *>(QStringLiteral("brand-type-choose")), Qt::LeftButton);
    OnboardingFormDialog *dialog = nullptr;
    // The assignment inside the condition keeps the dialog for use below, and the && stops before
    // isVisible() while the dialog has not been found yet.
    if (!QTest::qWaitFor([&] { return (dialog = window.findChild<OnboardingFormDialog *>(QStringLiteral("brand-type-choices"))) && dialog->isVisible(); }, 5000))
        return 1;
    auto *search = dialog->findChild<QLineEdit *>(QStringLiteral("brand-type-search"));
    auto *list = dialog->findChild<QListView *>(QStringLiteral("brand-type-choice-list"));
    // Read before any typing, so this is the length of the unfiltered list.
    const int offered = list->model()->rowCount();
    QList<double> keys;
    for (int round = 0; round < 4; ++round) {
        // One round types the eight characters of "bakery 1" and then deletes them with eight
        // backspaces, so the next round starts from an empty field. Four rounds give 64 samples,
        // in which narrowing and widening the list weigh equally. Bakery names are those with i %
        // 8 == 3, so "Bakery 11", "Bakery 19" and "Bakery 107" begin with the full text.
        for (const QChar c : QStringLiteral("bakery 1")) {
            QElapsedTimer t;
            t.start();
            QTest::keyClick(search, c.toLatin1());
            keys.append(frame(t, list));
        }
        for (int i = 0; i < 8; ++i) {
            QElapsedTimer t;
            t.start();
            QTest::keyClick(search, Qt::Key_Backspace);
            keys.append(frame(t, list));
        }
    }
    std::printf("choice dialog lists %d offered types (the active ones and the record's own)\n",
                offered);
    report("choice_search_keystroke", "choice dialog search keystroke", keys, 16);
    return 0;
}
