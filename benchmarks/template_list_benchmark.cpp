// How long the option template list takes to show 1,000 templates of each kind (from the two
// requests over loopback to the first full paint) and to switch between its tabs.

#include "bench_support.h"
#include "support/fake_backend.h"
#include "support/order_services_fixture.h"

#include "navigation/app_navigator.h"
#include "screens/template_screen.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

// Times the option template page against a fake backend that answers with 1,000 variation
// templates and 1,000 add-on groups. Seven rounds push a new page and wait until its tiles are
// filled; the last page is kept, and thirty rounds then click its two tabs in turn. The session is
// restored and both answers are registered before any page exists, since each page loads from
// them. The medians of both loops go out through templateBenchReport().
constexpr int kTemplatesPerKind = 1000;

// Builds either answer under the given key. Add-on groups get a maxSelect from 1 to 5 and a
// sortOrder from 0 to 39, so 25 groups share each sortOrder and a sort has many ties to settle.
// Group 47, for example, gets maxSelect 3 and sortOrder 7.
QByteArray templateBenchList(const char *key, bool addon)
{
    QByteArray out = QByteArray("{\"") + key + "\":[";
    for (int i = 0; i < kTemplatesPerKind; ++i) {
        if (i)
            out += ',';
        const QByteArray n = QByteArray::number(i);
        out += addon ? QByteArray("{\"id\":\"g" + n + "\",\"name\":\"Toppings " + n + "\",\"minSelect\":0,\"maxSelect\":" + QByteArray::number(1 + i % 5)
                                  + ",\"sortOrder\":" + QByteArray::number(i % 40) + "}")
                     : QByteArray("{\"id\":\"v" + n + "\",\"name\":\"Size " + n + "\",\"selectionTitle\":\"Choose your size\",\"description\":\"\"}");
    }
    return out + "]}";
}

// Sorts its own copy. With 30 tab switches it returns index 15, the upper of the two middle
// values; an empty list is not allowed.
double templateBenchMedian(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

void templateBenchReport(const char *name, const char *what, const QList<double> &times, double target)
{
    benchLine(name, templateBenchMedian(times), "ms", target);
    std::printf("%s: median %.2f ms (min %.2f, max %.2f) over %lld\n", what, templateBenchMedian(times),
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                static_cast<long long>(times.size()));
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "Asia/Karachi");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QStandardPaths::setTestModeEnabled(true);
    AppMotion::setAnimationsEnabled(false);
    FormFactorRules::setForced(FormFactor::desktop);

    OrderServicesFixture session;
    session.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
    session.backend.on("GET", "/api/v1/menu/variation-templates", FakeBackend::json(200, templateBenchList("templates", false)));
    session.backend.on("GET", "/api/v1/menu/addon-groups", FakeBackend::json(200, templateBenchList("groups", true)));

    QWidget window;
    window.resize(1440, 900);
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(0, 0, 1440, 900);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    QList<double> firstDisplay;
    TemplateScreen *screen = nullptr;
    for (int round = 0; round < 7; ++round) {
        // Popping the previous page and running its events stays outside the timed span.
        if (screen)
            navigator->pop();
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        screen = new TemplateScreen(0);
        navigator->push(screen);
        // Waits for the rows as well as for the end of loading, so a page that has its data but no
        // tiles yet does not count as shown. The tiles are checked against one kind's 1,000 rows,
        // not the 2,000 of both answers.
        if (!benchUntil([&] { return !screen->model()->loading() && screen->tiles()->rowCount() == kTemplatesPerKind; }, 20000)) {
            std::fprintf(stderr, "the page never loaded\n");
            return 1;
        }
        QCoreApplication::sendPostedEvents();
        window.repaint();
        firstDisplay.append(t.nsecsElapsed() / 1e6);
    }
    // A page's first display, as every list page; a tab switch within a frame.
    templateBenchReport("first_display_2000_templates", "template list, first display of 1000 + 1000 templates (incl. loopback fetches)",
                        firstDisplay, 300);

    QList<double> switches;
    for (int round = 0; round < 30; ++round) {
        // Round 0 clicks tab 1, round 1 clicks tab 0, and so on, so each click goes to the other
        // tab than the click before. The button is looked up before the timer starts, which keeps
        // the search through the page's children out of the result.
        auto *tab = screen->findChild<QPushButton *>(QStringLiteral("template-tab-%1").arg((round + 1) % 2));
        QElapsedTimer t;
        t.start();
        // click() emits its signal before it returns, so directly connected slots run inside the
        // timed span; the lines after it deliver what they posted and paint the result.
        tab->click();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        window.repaint();
        switches.append(t.nsecsElapsed() / 1e6);
    }
    templateBenchReport("tab_switch", "template list, tab switch with a repaint", switches, 16);
    return 0;
}
