// How long the promotional offers page takes to show 1,000 offers (from the request over
// loopback to the first full paint), to show a filter's answer once it has arrived, and how
// much memory it takes above the empty page frame.

#include "bench_support.h"
#include "support/order_services_fixture.h"

#include "screen_models/promotional_offers/promotional_offers_model.h"
#include "screens/promotional_offers/offer_card_delegate.h"
#include "screens/promotional_offers_screen.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"
#include "widgets/adaptive_admin_scaffold.h"
#include "widgets/app_header_bar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

// Sorts its own copy. The five display times give the true middle, while the ten filter times give
// index 5, the upper of the two middle values.
double offersMedian(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// `target` 0: no target, the figure is only shown.
void offersReport(const char *name, const char *what, const QList<double> &times, double target)
{
    if (target > 0)
        benchLine(name, offersMedian(times), "ms", target);
    std::printf("%s: median %.2f ms (min %.2f, max %.2f) over %lld\n", what, offersMedian(times),
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                static_cast<long long>(times.size()));
}

// Resident memory in MB from the Linux proc file, which states it in kB. It returns 0 when the
// value cannot be read, so both readings of a difference have to succeed.
double offersRssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// Writes the server's answer as JSON text with count offers. An activeEvery of 0 makes all of them
// active; 4 would make offers 0, 4, 8 and so on inactive.
QByteArray offersList(int count, int activeEvery)
{
    QByteArrayList offers;
    for (int i = 0; i < count; ++i) {
        // The test for 0 comes first and ends the expression, so the remainder is not taken by
        // zero.
        const bool active = activeEvery == 0 || i % activeEvery != 0;
        // Offer 0 gets the code VIP-10000 and a null campaign, offer 1 gets VIP-10001 and campaign
        // c-1. Quotes inside the pieces are part of the JSON, so each piece has to leave off
        // exactly where the next one goes on.
        offers.append(R"({"id":"o-)" + QByteArray::number(i) + R"(","name":"Reward code )" + QByteArray::number(i)
                      + R"(","promoCode":"VIP-)" + QByteArray::number(10000 + i) + R"(","isActive":)"
                      + (active ? "true" : "false") + R"(,"priority":)" + QByteArray::number(i % 9)
                      + R"(,"benefitType":"PERCENT","benefitValue":25,"applyToAllBranches":true,"isEffectiveNow":true,)"
                        R"("endsAt":"2026-12-31T18:00:00Z","campaignId":)"
                      + (i % 2 ? QByteArray("\"c-1\"") : QByteArray("null")) + '}');
    }
    // Joining puts commas between offers only, so a count of 0 still gives a valid answer with an
    // empty list.
    return "{\"content\":[" + offers.join(',') + "]}";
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

    OrderServicesFixture f;
    f.backend.on("GET", "/api/v1/menu/branches/me", FakeBackend::json(200, R"({"branches":[]})"));
    f.backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
    f.backend.on("GET", "/api/v1/admin/promotional-offers/manage/metadata", FakeBackend::json(200, "{}"));
    f.backend.on("GET", "/api/v1/admin/promotional-offers/manage", FakeBackend::json(200, offersList(1000, 0)));
    // The inactive answer is the first one with each "true" turned into "false", which also
    // changes the other two flags of an offer. It holds 1,000 offers as well, so both filter
    // directions load and show the same number.
    f.backend.on("GET", "/api/v1/admin/promotional-offers/manage?active=false",
                 FakeBackend::json(200, offersList(1000, 0).replace("true", "false")));
    // Comes after the routes are set up, so that a request sent from here on finds its answer.
    f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));

    QWidget window;
    window.resize(1440, 1000);
    auto *host = new QVBoxLayout(&window);
    host->setContentsMargins(0, 0, 0, 0);
    // The empty page frame, for the memory baseline.
    auto *frame = new AdaptiveAdminScaffold;
    frame->setAppBar(new AppHeaderBar(QStringLiteral("Promotional Offers")));
    frame->setBody(new QWidget);
    host->addWidget(frame);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    // Painted before memory is read, so what any first paint loads, such as fonts, is in the
    // baseline and is not charged to the offers.
    window.repaint();
    const double baseline = offersRssMb();
    delete frame;

    QList<double> firstDisplay;
    PromotionalOffersScreen *screen = nullptr;
    for (int round = 0; round < 5; ++round) {
        // The screen before is deleted and its leftover events are handled before the timer
        // starts, so no round pays for tearing down the last one. In the first round the pointer
        // is null and the delete does nothing. The fifth screen stays for the filter runs.
        delete screen;
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        screen = new PromotionalOffersScreen;
        host->addWidget(screen);
        // Waits for both the metadata and the offers, as they come from separate requests and the
        // page is complete only with the two. If they take longer than the limit, the program ends
        // with 1.
        if (!benchUntil([&] { return screen->model()->metadata().has_value() && !screen->model()->isLoading(); },
                        20000))
            return 1;
        // Layout requests are still queued when the data is in. Delivering them first lets the
        // repaint show the final layout and counts that work in the display time.
        QCoreApplication::sendPostedEvents();
        window.repaint();
        firstDisplay.append(t.nsecsElapsed() / 1e6);
    }
    // Read while one screen with its 1,000 offers is alive, before the filter runs replace its
    // list.
    const double used = offersRssMb() - baseline;

    // A filter switch from the tap to the painted grid, the loopback fetch of 1000 offers included.
    PromotionalOffersModel *model = screen->model();
    QList<double> filterSwitch;
    for (int round = 0; round < 10; ++round) {
        QElapsedTimer t;
        t.start();
        // Switches between inactive offers and no filter, so each round changes the filter and
        // sends a request. Round 9 sets no filter, which leaves the active offers on the page for
        // the runs below.
        model->setFilter(round % 2 == 0 ? std::optional<bool>(false) : std::nullopt);
        // Relies on the model counting as loading as soon as the filter is set; otherwise the wait
        // would end before the answer is in.
        if (!benchUntil([&] { return !model->isLoading(); }, 20000))
            return 1;
        QCoreApplication::sendPostedEvents();
        window.repaint();
        filterSwitch.append(t.nsecsElapsed() / 1e6);
    }
    // The page's part once an answer is in: its refresh and the repaint.
    QList<double> filterShown;
    for (int round = 0; round < 10; ++round) {
        QElapsedTimer t;
        t.start();
        // Tells the page that the model has changed although its data is the same. The page goes
        // through its refresh with no request behind it, which separates its own cost from the
        // fetch in the figure above.
        Q_EMIT model->changed();
        QCoreApplication::sendPostedEvents();
        window.repaint();
        filterShown.append(t.nsecsElapsed() / 1e6);
    }
    // A page's first display, as every list page; an arrived answer shown within a frame.
    offersReport("first_display_1000_offers", "offers page, first display of 1000 offers (incl. loopback fetch)", firstDisplay, 300);
    // Shown without a target, since the time includes the local backend's answer and its parsing
    // and not the page alone.
    offersReport("filter_switch_with_fetch", "filter switch incl. loopback fetch", filterSwitch, 0);
    offersReport("filter_answer_shown", "filter answer shown (page refresh and repaint)", filterShown, 16);
    std::printf("memory above the empty page frame: %.1f MB\n", used);
    return 0;
}
