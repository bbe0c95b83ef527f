// How long a homepage section's brand order page takes to show 500 brands (from the request
// over loopback to the first full paint), and one handle drop with the repaint it causes.

#include "bench_support.h"
#include "support/fake_backend.h"
#include "support/service_session_fixture.h"

#include "navigation/app_navigator.h"
#include "screen_models/marketplace_home/section_brand_order_model.h"
#include "screens/marketplace/brand_membership_screens.h"
#include "services/tenant_capabilities_service.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <cstdio>

using namespace service_test;

namespace {

// Serves one canned brand order from a fake backend and times a page that shows it in an offscreen
// window. The capabilities are refreshed before the first push, so the rounds time only the page.
// Seven rounds each push a newly built page and wait for its model to load; the last page stays on
// the navigator, and the forty drop rounds then reorder that same loaded list. Both sets of times
// end in report(), which gives the median to benchLine() and prints the spread.
constexpr int kBrands = 500;

// Every fifth brand, starting with b0, is inactive, which makes 100 of the 500. The sort order
// equals the index, so the brands arrive already in their custom order.
QByteArray bigOrder()
{
    QByteArrayList entries;
    for (int i = 0; i < kBrands; ++i)
        entries.append(R"({"brand":{"id":"b)" + QByteArray::number(i) + R"(","name":"Brand number )" + QByteArray::number(i)
                       + R"(","isActive":)" + (i % 5 ? "true" : "false") + R"(},"sectionSortOrder":)" + QByteArray::number(i) + "}");
    return R"({"tenantId":"t-1","sectionId":"s1","title":"Everything","businessTypes":["RESTAURANT"],"businessType":null,)"
           R"("hasCustomOrder":true,"updatedAt":"v1","brands":[)"
        + entries.join(',') + "]}";
}

// Takes the list by value, so sorting leaves the caller's times in the order they were run. An
// even count gives the upper of the two middle values: 40 drops read index 20, the 21st smallest.
// The list must not be empty.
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
    // The platform is chosen while QApplication is constructed, so this has to be set before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "Asia/Karachi");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QStandardPaths::setTestModeEnabled(true);
    AppMotion::setAnimationsEnabled(false);
    FormFactorRules::setForced(FormFactor::desktop);

    FakeBackend backend;
    if (!backend.start())
        return 1;
    // Set before the session signs in and the capabilities are refreshed, so that requests made
    // through this base URL reach the fake backend.
    ApiHandler::setBaseUrlForTesting(backend.baseUrl());
    backend.on("GET", "/api/v1/admin/marketplace/home-sections/s1/brands", FakeBackend::json(200, bigOrder()));
    backend.on("GET", "/api/v1/menu/tenant-capabilities", FakeBackend::json(200, R"({"tenantId":"t-1","uiType":{"marketplaceEnabled":true}})"));
    ServiceSession session;
    session.signIn(QStringLiteral("TENANT_OWNER"));
    runTask(TenantCapabilitiesService::instance().refresh());

    QWidget window;
    window.resize(1440, 900);
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(0, 0, 1440, 900);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    MarketplaceHomeSection section;
    section.id = QStringLiteral("s1");
    section.title = QStringLiteral("Everything");
    section.businessTypes = {QStringLiteral("RESTAURANT")};

    QList<double> firstDisplay;
    SectionBrandOrderScreen *screen = nullptr;
    for (int round = 0; round < 7; ++round) {
        // The old page is popped and its events are run before the timer starts, so taking it down
        // is not counted in the next display.
        if (screen)
            navigator->pop();
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        screen = new SectionBrandOrderScreen(section, BrandTypeCatalog(), MarketplaceHomeSectionsService());
        navigator->push(screen);
        // An order alone is not enough: the model must also have stopped being busy, or the paint
        // below could catch the page halfway.
        if (!benchUntil([&] { return screen->model()->order().has_value() && !screen->model()->isBusy(); }, 20000)) {
            std::fprintf(stderr, "the page never loaded\n");
            return 1;
        }
        // Pending layout and update events are delivered first, so that the synchronous repaint()
        // draws the settled page inside the timed span.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        window.repaint();
        firstDisplay.append(t.nsecsElapsed() / 1e6);
    }
    // A page's first display, as every list page; a drop within a frame.
    report("first_display_500_brands", "section brand order, first display of 500 brands (incl. loopback fetch)", firstDisplay, 300);

    QList<double> drops;
    BrandRowList *list = screen->list();
    // Even rounds ask for a move from 0 to 6 and odd rounds for one from 5 to 0, so the same drop
    // is never timed twice in a row.
    for (int round = 0; round < 40; ++round) {
        QElapsedTimer t;
        t.start();
        // What a handle drop runs once its event has returned: the move, then the frame.
        screen->model()->moveFromDrop(round % 2 ? 5 : 0, round % 2 ? 0 : 6);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        list->viewport()->repaint();
        window.repaint();
        drops.append(t.nsecsElapsed() / 1e6);
    }
    report("drop_with_repaint", "one drop with its repaint", drops, 16);
    return 0;
}
