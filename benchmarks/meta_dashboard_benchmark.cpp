// How long the Meta traction dashboard takes to show a 366-day range (built, laid out and
// painted), and to lay itself out again when its width crosses a breakpoint.

#include "bench_support.h"
#include "support/order_services_fixture.h"

#include "theme/app_motion.h"
#include "theme/form_factor.h"
#include "screens/meta_marketing/meta_insights_dashboard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

// Sorts its own copy once, which makes the first value the minimum and the last the maximum. The 9
// display times give index 4 as the median, and the 18 relayout times give index 9, the upper of
// the two middle ones.
void metaBenchReport(const char *name, const char *what, QList<double> times, double target)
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
    // Set before the application object and before any date is handled, so that local time is the
    // same on any machine and matches the timezone named in the data.
    qputenv("TZ", "Asia/Karachi");
    QApplication app(argc, argv);
    // Fixes how numbers and dates are written. Their text widths affect the layout, so the
    // machine's own locale could shift the figures.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QStandardPaths::setTestModeEnabled(true);
    AppMotion::setAnimationsEnabled(false);
    // Keeps the form factor at desktop through the width changes below, so those measure the
    // dashboard's own breakpoint.
    FormFactorRules::setForced(FormFactor::desktop);
    OrderServicesFixture session;

    // Both ends belong to the range: the 365 days of 2025 and the first day of 2026 make 366.
    const meta_marketing::DayRange range{QDate(2025, 1, 1), QDate(2026, 1, 1)};
    bj::object insights;
    insights["serverEvents"] = 15200;
    insights["clientEvents"] = 482110;
    insights["uniqueCustomers"] = 3100;
    insights["anonymousSessions"] = 9400;
    bj::array daily;
    // Runs one day past the range, up to 2 January 2026, so the data has 367 rows of which the
    // last lies outside the days shown. The counts follow the day of the month: a 31st has 93
    // server and 341 client events.
    for (QDate day = range.first; day <= range.last.addDays(1); day = day.addDays(1)) {
        bj::object row;
        row["date"] = jstr(day.toString(Qt::ISODate));
        row["serverEvents"] = day.day() * 3;
        row["clientEvents"] = day.day() * 11;
        daily.push_back(std::move(row));
    }
    insights["daily"] = std::move(daily);
    bj::array actions;
    for (int i = 0; i < 8; ++i) {
        bj::object action;
        action["action"] = jstr(QStringLiteral("ACTION_%1").arg(i));
        action["count"] = 100 * (i + 1);
        action["serverVerified"] = i % 2 == 0;
        actions.push_back(std::move(action));
    }
    insights["actions"] = std::move(actions);
    insights["timezone"] = "Asia/Karachi";

    QWidget window;
    window.resize(1300, 1400);
    window.show();
    // Painting is timed only once the window is really exposed, since a window that is not may
    // skip its paints. If that does not happen the program ends with 1 and prints no figure.
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    QList<double> shown;
    QList<double> relayouts;
    for (int round = 0; round < 9; ++round) {
        QElapsedTimer t;
        t.start();
        // A new dashboard in each round, so building it is part of the time. The one before has
        // been deleted, so a single dashboard is laid out and painted.
        auto *dashboard = new MetaInsightsDashboard(&window);
        dashboard->setGeometry(0, 0, 1200, 1400);
        dashboard->show();
        dashboard->setData(insights, range, false, {});
        // Delivers the queued layout requests now, without waiting for the event loop. The repaint
        // then draws the finished layout, and the cost of both falls inside the timer.
        QCoreApplication::sendPostedEvents();
        window.repaint();
        shown.append(t.nsecsElapsed() / 1e6);
        // The dashboard stands at 1200 here, so going to 800 and back to 1200 crosses the
        // breakpoint twice, once in each direction. Nine rounds give 18 relayout times.
        for (const int width : {800, 1200}) {
            QElapsedTimer r;
            r.start();
            dashboard->resize(width, 1400);
            QCoreApplication::sendPostedEvents();
            window.repaint();
            relayouts.append(r.nsecsElapsed() / 1e6);
        }
        // Comes after the last reading, so tearing the dashboard down is in neither figure.
        delete dashboard;
    }
    // A page's first display, as every page; a relayout within a frame.
    metaBenchReport("range_366_days_shown", "meta dashboard, 366-day range shown (build, layout, paint)", shown, 300);
    metaBenchReport("relayout_across_breakpoint", "meta dashboard, relayout across the 850 breakpoint", relayouts, 16);
    return 0;
}
