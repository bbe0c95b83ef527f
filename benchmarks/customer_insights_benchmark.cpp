// What the customer history service costs a board that shows 1,000 orders: one refresh pass's
// bookkeeping (reading ten batch replies of 100 histories, taking them, and every strip reading
// its value and error once), the same pass end to end over loopback, and 200 strips attaching and
// detaching in one turn of the event loop.

#include "bench_support.h"
#include "support/fake_backend.h"
#include "support/service_session_fixture.h"

#include "api/api_handler.h"
#include "services/marketing/customer_insights_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using namespace service_test;

namespace {

// Attaches 1,000 order ids to the shared insights service and keeps them attached while two kinds
// of refresh are timed: replies parsed and seeded directly from memory, then service.refresh()
// against a local fake server. A third measurement attaches and drops 200 other ids. Both refresh
// variants get their JSON from the same reply builder, whose timestamp depends on the round. Two
// of the three medians have a limit, and missing either makes the process exit with 1.
constexpr int insightsBenchOrders = 1000;
constexpr int insightsBenchStrips = 200;
constexpr int insightsBenchRounds = 15;

// Works on a copy and takes index 7 of the 15 rounds. The list must hold at least one value.
double insightsBenchMedian(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// A limit of 0 or less means the timing is only printed: no benchLine, no verdict, and the result
// is true. Otherwise the median has to be strictly below the limit, so exactly 20 ms against a
// limit of 20 is a miss.
bool insightsBenchReport(const char *name, const char *what, const QList<double> &times, double limitMs)
{
    const double median = insightsBenchMedian(times);
    if (limitMs > 0)
        benchLine(name, median, "ms", limitMs);
    std::printf("%s: median %.2f ms (min %.2f, max %.2f) over %lld", what, median,
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                static_cast<long long>(times.size()));
    if (limitMs > 0)
        std::printf(" — limit %.0f ms: %s", limitMs, median < limitMs ? "met" : "MISSED");
    std::printf("\n");
    return limitMs <= 0 || median < limitMs;
}

// Pads the number to twelve digits, so 42 ends in 000000000042 and every id has the same length
// and shape.
QString insightsBenchId(int i)
{
    return QStringLiteral("9c4a5b6d-7e8f-4b92-9dae-%1").arg(i, 12, 10, QLatin1Char('0'));
}

// One batch reply as the server sends it.
QByteArray insightsBenchReply(const QStringList &ids, int round)
{
    bj::array items;
    for (const QString &id : ids) {
        bj::object insights;
        insights["phoneMatched"] = true;
        insights["phoneNumber"] = "+92 321 4000001";
        insights["tenantOrders"] = bj::object{{"placedOrderCount", 21},
                                              {"deliveredOrderCount", 18},
                                              {"cancelledOrderCount", 1},
                                              {"activeOrderCount", 2}};
        insights["orderOrdinal"] = 19;
        insights["flags"] = bj::array{bj::object{{"id", "f-1"}, {"tag", "Regular"}, {"type", "VIP"}, {"note", nullptr}}};
        insights["systemFlags"] = bj::array{bj::object{{"code", "HIGH_CANCELLATION_RATE"}}};
        // The minute comes from the round, so each round's histories carry a later time than the
        // one before. The direct rounds 1 to 15 use minutes 01 to 15; the loopback rounds 101 to
        // 115 wrap to minutes 41 to 55 and so stay later than all of them. More rounds must not
        // let the minutes wrap past each other.
        insights["evaluatedAt"] = jval(QStringLiteral("2026-03-01T10:%1:00.000123Z").arg(round % 60, 2, 10, QLatin1Char('0')));
        items.push_back(bj::object{{"orderId", jstr(id)}, {"customerInsights", std::move(insights)}});
    }
    return writeJson(items);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ServiceSession session;
    session.signIn();
    CustomerInsightsService &service = CustomerInsightsService::instance();

    QStringList ids;
    // Holding the attachments keeps all 1,000 orders attached through both refresh measurements.
    std::vector<CustomerInsightsService::Attachment> board;
    for (int i = 0; i < insightsBenchOrders; ++i) {
        ids << insightsBenchId(i);
        board.push_back(service.attach(ids.constLast()));
    }
    QList<QStringList> batches;
    // mid() stops at the end of the list, so a last batch may be shorter without special handling.
    for (qsizetype start = 0; start < ids.size(); start += CustomerInsightsService::batchSize)
        batches << ids.mid(start, CustomerInsightsService::batchSize);

    bool met = true;

    // Bookkeeping of one pass, with the replies already in memory.
    QList<double> bookkeeping;
    for (int round = 1; round <= insightsBenchRounds; ++round) {
        // The replies are written before the timer starts, so only reading and taking them is
        // measured.
        QList<QByteArray> replies;
        for (const QStringList &batch : batches)
            replies << insightsBenchReply(batch, round);
        QElapsedTimer timer;
        timer.start();
        for (const QByteArray &text : replies) {
            const std::optional<bj::value> reply = parseJson(text);
            for (const bj::value &item : reply->as_array()) {
                const bj::object &o = item.as_object();
                service.acceptSeed(qstr(o.at("orderId").as_string()),
                                   CustomerOrderInsights::fromMap(o.at("customerInsights").as_object()));
            }
        }
        int shown = 0;
        // Every order is asked for its value and its error, as a strip would do. With a value and
        // no error for each, the sum is exactly 1,000; an order with neither, or with both, shifts
        // it and the check below aborts the run.
        for (const QString &id : ids)
            shown += (service.value(id) ? 1 : 0) + (service.error(id) ? 1 : 0);
        bookkeeping << timer.nsecsElapsed() / 1e6;
        if (shown != insightsBenchOrders)
            qFatal("histories were not taken");
    }
    // Unlike &&, the &= always makes the call, so a later report is printed even after an earlier
    // limit was missed.
    met &= insightsBenchReport("pass_bookkeeping_1000_orders", "pass bookkeeping, 1,000 orders", bookkeeping, 20);

    // The same pass end to end: token, ten requests over loopback, bookkeeping.
    FakeBackend backend;
    if (!backend.start())
        qFatal("no loopback server");
    ApiHandler::setBaseUrlForTesting(backend.baseUrl());
    // The handler below captures this by reference and so sees the value of the pass that is
    // running.
    int round = 100;
    // Answers with exactly the ids that were asked for, so the reply follows the service's own
    // batching. Writing the reply happens within the timed pass and is part of its figure.
    backend.onRequest("POST", "/api/v1/admin/orders/customer-insights", [&](const FakeBackend::RecordedRequest &r) {
        QStringList asked;
        const bj::value request = parsed(r.body);
        for (const bj::value &v : request.as_object().at("orderIds").as_array())
            asked << qstr(v.as_string());
        return FakeBackend::json(200, insightsBenchReply(asked, round));
    });
    QList<double> passes;
    for (int i = 0; i < insightsBenchRounds; ++i) {
        ++round;
        QElapsedTimer timer;
        timer.start();
        runTask(service.refresh(), 30000);
        passes << timer.nsecsElapsed() / 1e6;
    }
    // The limit of 0 makes this informational, and the result is left out of the exit code.
    insightsBenchReport("whole_pass", "whole pass over loopback (10 requests), 1,000 orders", passes, 0);

    // A board page rebuilding: 200 strips attach and detach in one turn.
    QList<double> churn;
    for (int i = 0; i < insightsBenchRounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        {
            // The inner scope destroys the attachments before the timer is read, so detaching is
            // included. No events are processed in between, which keeps everything in one turn of
            // the event loop.
            std::vector<CustomerInsightsService::Attachment> strips;
            strips.reserve(insightsBenchStrips);
            // These ids differ from the board's, so the strips are not further attachments to
            // orders that are already attached.
            for (int s = 0; s < insightsBenchStrips; ++s)
                strips.push_back(service.attach(QStringLiteral("strip-%1").arg(s)));
        }
        churn << timer.nsecsElapsed() / 1e6;
    }
    met &= insightsBenchReport("strips_attach_detach_200", "200 strips attach and detach in one turn", churn, 5);

    // The board lets go of its attachments before the service is reset.
    board.clear();
    service.resetForTesting();
    ApiHandler::setBaseUrlForTesting(std::nullopt);
    return met ? 0 : 1;
}
