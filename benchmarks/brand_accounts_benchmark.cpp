// How long the brand accounts page takes to show 2,000 accounts (from the requests over
// loopback to the first full paint of the list), and how long the Active/Inactive switch
// takes to filter and repaint it.

#include "bench_support.h"
#include "scope/scope_fixture.h"

#include "navigation/app_navigator.h"
#include "screens/brand_accounts_screen.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QLocale>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <cstdio>

using namespace scope_test;

namespace {

// Seven times in a row, main pushes a fresh page onto a navigator, waits for its accounts to
// arrive from a local fake server and paints it; the last page stays up for 30 flips of the
// Active/Inactive filter. Canned replies, base URL, sign-in and an exposed window all come before
// the first timer starts, so the samples hold page work and not setup. Both measurements end in
// frame(), which flushes events, paints the list and reads the running timer, and report() turns
// each list of samples into a median.
constexpr int kAccounts = 2000;
const QString kBenchBrand = QStringLiteral("b1000000-0000-4000-8000-000000000001");

// Roles rotate with i % 3, giving 667 managers, 667 dispatchers and 666 riders, the same counts as
// the onboarding usage reply in main; change kAccounts and that reply has to follow. Every fourth
// account is inactive, so 1,500 of the 2,000 are active. For i = 4 the id starts with a0000004,
// the role is DISPATCHER and isActive is false.
QByteArray manyAccounts()
{
    QByteArray out = "[";
    const char *roles[] = {"BRANCH_MANAGER", "DISPATCHER", "RIDER"};
    for (int i = 0; i < kAccounts; ++i) {
        out += (i ? "," : "")
            + QStringLiteral(R"({"id":"%1","fullName":"Team member %2","email":"member%2@example.com",)"
                             R"("phone":"+92 300 %3","role":"%4","isActive":%5})")
                  .arg(QStringLiteral("a%1-0000-4000-8000-000000000000").arg(i, 7, 10, QLatin1Char('0')))
                  .arg(i)
                  .arg(1000000 + i)
                  .arg(QLatin1String(roles[i % 3]))
                  .arg(i % 4 == 0 ? QStringLiteral("false") : QStringLiteral("true"))
                  .toUtf8();
    }
    return out + "]";
}

// Sorts its own copy, so the caller's samples keep their run order. The list must not be empty. An
// even count gives the upper of the two middle values: 30 samples yield index 15.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Needs at least one sample, since the minimum and maximum are dereferenced directly. The target
// is only handed to benchLine; nothing here compares against it.
void report(const char *name, const char *what, const QList<double> &times, double target)
{
    benchLine(name, median(times), "ms", target);
    std::printf("%s: median %.2f ms (min %.2f, max %.2f) over %lld\n", what, median(times),
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                static_cast<long long>(times.size()));
}

// The caller starts the timer before the input it measures, so the result spans that input, the
// events it posted and the paint. repaint() draws at once, whereas update() would only schedule a
// paint that could fall outside the reading.
double frame(QElapsedTimer &t, QAbstractItemView *view)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    view->viewport()->repaint();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    // The platform has to be set before QApplication is constructed, because the constructor loads
    // the platform plugin.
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
    ApiHandler::setBaseUrlForTesting(backend.baseUrl());
    backend.on("GET", "/api/v1/menu/tenant-capabilities",
               FakeBackend::json(200, R"({"tenantId":"t-1","maxManagers":5000,"maxDispatchers":5000,"maxRiders":5000})"));
    backend.on("GET", "/api/v1/admin/onboarding-usage",
               FakeBackend::json(200, R"({"managers":667,"dispatchers":667,"riders":666})"));
    // The path carries the same brand id as the brand object built below for the page.
    backend.on("GET", "/api/v1/admin/brands/" + kBenchBrand.toUtf8() + "/users", FakeBackend::json(200, manyAccounts()));
    backend.on("GET", "/api/v1/menu/branches", FakeBackend::json(200, R"({"content":[]})"));
    ScopeFixture fixture;
    fixture.signIn(QStringLiteral("t-1"), QStringLiteral("TENANT_OWNER"));

    // Declared after the backend and the fixture, so it is destroyed, along with its child
    // navigator, while both still exist.
    QWidget window;
    window.resize(1440, 900);
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(0, 0, 1440, 900);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    const RestaurantBrand brand = RestaurantBrand::fromMap(
        objectOf(QStringLiteral(R"({"id":"%1","name":"Copper Pot"})").arg(kBenchBrand).toUtf8()));
    QList<double> firstDisplay;
    BrandAccountsScreen *screen = nullptr;
    for (int round = 0; round < 7; ++round) {
        if (screen)
            navigator->pop();
        // Work left over from popping the previous page runs here, ahead of the timer.
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        screen = new BrandAccountsScreen(brand);
        navigator->push(screen);
        if (!benchUntil([&] { return !screen->model()->isLoading(); }, 20000)) {
            std::fprintf(stderr, "the page never loaded\n");
            return 1;
        }
        // Paints the whole window, page header and all, before frame() flushes what is still
        // pending and paints the list once more; both count towards the sample.
        window.repaint();
        firstDisplay.append(frame(t, screen->listView()));
    }
    std::printf("accounts listed: %d active of %d\n", screen->listView()->model()->rowCount(), kAccounts);
    // A page's first display, as every list page; a switch within a frame.
    report("first_display_2000_accounts", "brand accounts page, first display of 2000 accounts (incl. loopback fetch)", firstDisplay, 300);

    QList<double> switches;
    for (int round = 0; round < 30; ++round) {
        QElapsedTimer t;
        t.start();
        // Alternates true and false so that each round after the first really changes the filter;
        // setting the same value twice would time a switch that does nothing.
        screen->model()->setShowInactive(round % 2 == 0);
        switches.append(frame(t, screen->listView()));
    }
    report("active_inactive_switch", "Active/Inactive switch", switches, 16);
    return 0;
}
