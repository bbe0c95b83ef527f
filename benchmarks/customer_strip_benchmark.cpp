// What 200 compact customer strips on a board cost when the insights service notifies: one
// notification that changed 100 of their histories (those strips rebuild, the window repaints),
// and one that changed none of them (every strip compares and stops).

#include "bench_support.h"
#include "support/fake_backend.h"
#include "support/service_session_fixture.h"

#include "api/api_handler.h"
#include "services/marketing/customer_insights_service.h"
#include "theme/app_motion.h"
#include "widgets/customer_insights_strip.h"

#include <QApplication>
#include <QBoxLayout>
#include <QElapsedTimer>
#include <QScrollArea>

#include <algorithm>
#include <cstdio>

using namespace service_test;

namespace {

// Puts 200 strips in a scroll area, each starting from a round 0 history, and calls the insights
// service's change notification by hand in 21 rounds. A round first seeds newer histories for the
// first 100 strips with signals blocked, then times one notification with a repaint, then a second
// notification with nothing new. That order matters, because the second is only quiet once the
// first has been handled. Both medians must be below their limits for an exit code of 0.
constexpr int stripBenchCount = 200;
constexpr int stripBenchChanged = 100;
constexpr int stripBenchRounds = 21;

// The copy is sorted and the samples are not; with 21 rounds the result is index 10, the true
// middle.
double stripBenchMedian(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The comparison is strict, so a median equal to the limit counts as missed. The result feeds the
// exit code.
bool stripBenchReport(const char *name, const char *what, const QList<double> &times, double limitMs)
{
    const double median = stripBenchMedian(times);
    benchLine(name, median, "ms", limitMs);
    std::printf("%s: median %.3f ms (min %.3f, max %.3f) over %lld — limit %.0f ms: %s\n", what, median,
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                static_cast<long long>(times.size()), limitMs, median < limitMs ? "met" : "MISSED");
    return median < limitMs;
}

QString stripBenchId(int i)
{
    return QStringLiteral("7d1e2f30-4a5b-4c6d-8e9f-%1").arg(i, 12, 10, QLatin1Char('0'));
}

// Every round changes what a strip has to show. Round 3 for strip 9 gives 32 placed orders (3 * 10
// + 9 % 7), ordinal 4 and the time 10:00:03. Because i % 7 stays below 10, no order count from one
// round can turn up again in another.
std::shared_ptr<const CustomerOrderInsights> stripBenchHistory(int round, int i)
{
    bj::object o = parsed(R"({"phoneMatched":true,"tenantOrders":{"placedOrderCount":3},
        "flags":[{"id":"f1","tag":"Regular","type":"VIP"},{"id":"f2","tag":"Late payer","type":"PAYMENT_ISSUE"}]})")
                       .as_object();
    o["orderOrdinal"] = round + 1;
    o["tenantOrders"].as_object()["placedOrderCount"] = round * 10 + i % 7;
    o["evaluatedAt"] = jval(QStringLiteral("2026-03-01T10:%1:%2Z").arg(round / 60, 2, 10, QLatin1Char('0')).arg(round % 60, 2, 10, QLatin1Char('0')));
    return CustomerOrderInsights::fromMap(o);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppMotion::setAnimationsEnabled(false);
    FakeBackend backend;
    // Exits with 2 here, apart from the 1 that stands for a missed limit.
    if (!backend.start())
        return 2;
    ApiHandler::setBaseUrlForTesting(backend.baseUrl());
    ServiceSession session;
    session.signIn();
    CustomerInsightsService &service = CustomerInsightsService::instance();

    QScrollArea window;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    QList<CustomerInsightsStrip *> strips;
    for (int i = 0; i < stripBenchCount; ++i) {
        // Built with the same ids that are seeded later; adding the strip to the layout hands its
        // ownership to the content widget.
        auto *strip = new CustomerInsightsStrip({stripBenchId(i), std::nullopt, stripBenchHistory(0, i), std::nullopt, true});
        column->addWidget(strip);
        strips.append(strip);
    }
    window.setWidget(content);
    window.setWidgetResizable(true);
    window.resize(420, 900);
    window.show();
    // Lets the first layout and paint finish, so their cost does not land in round 1.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();

    QList<double> changedTimes;
    QList<double> quietTimes;
    for (int round = 1; round <= stripBenchRounds; ++round) {
        // The service takes 100 newer histories in one batch and tells its listeners once.
        service.blockSignals(true);
        for (int i = 0; i < stripBenchChanged; ++i)
            service.acceptSeed(stripBenchId(i), stripBenchHistory(round, i));
        service.blockSignals(false);
        QElapsedTimer timer;
        timer.start();
        Q_EMIT service.changed();
        // Paints at once, so the sample includes drawing the rebuilt strips that are in view.
        window.viewport()->repaint();
        changedTimes.append(timer.nsecsElapsed() / 1e6);

        timer.restart();
        // Nothing was seeded since the last notification, so this times only the strips' check,
        // without a repaint.
        Q_EMIT service.changed();
        quietTimes.append(timer.nsecsElapsed() / 1e6);
    }
    int rebuilt = 0;
    for (CustomerInsightsStrip *strip : strips)
        rebuilt += strip->buildCount() > 1 ? 1 : 0;
    std::printf("%d of %d strips rebuilt at least once\n", rebuilt, stripBenchCount);
    const bool changedMet = stripBenchReport("notification_changing_100_histories", "notification changing 100 histories, rebuilt and repainted", changedTimes, 16);
    const bool quietMet = stripBenchReport("notification_changing_none", "notification changing none", quietTimes, 1);
    ApiHandler::setBaseUrlForTesting(std::nullopt);
    return changedMet && quietMet ? 0 : 1;
}
