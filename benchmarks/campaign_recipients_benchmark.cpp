// How long a campaign's detail page takes to show 1,000 recipients (from the request over
// loopback to the first full paint), and how long one keystroke in its search takes to filter
// the recipients and repaint the page.

#include "bench_support.h"
#include "support/order_services_fixture.h"

#include "screen_models/top_customer_campaigns/top_customer_campaigns_model.h"
#include "screens/top_customer_campaigns_screen.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLocale>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

// Builds one campaign reply with 1,000 recipients, serves it from a local fake server, and times
// the detail page on it in two ways. Seven pages are created and deleted in turn, each timed from
// construction to a full window paint. The last page is kept, and its search field is filled and
// emptied a character at a time, with a window paint after each change. The samples are reduced to
// medians, taken from a sorted copy at index size / 2, so the lists must not be empty.
double recipientsMedian(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The median goes to benchLine together with the target, and the printed line adds the spread. No
// pass or fail is decided here, and main returns 0 however slow the samples are.
void recipientsReport(const char *name, const char *what, const QList<double> &times, double target)
{
    benchLine(name, recipientsMedian(times), "ms", target);
    std::printf("%s: median %.2f ms (min %.2f, max %.2f) over %lld\n", what, recipientsMedian(times),
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                static_cast<long long>(times.size()));
}

// The campaign header is fixed text that agrees with the rows only for a count of 1000: every
// seventh recipient has redeemed, which makes 142, and 142 times 42500 is the 6035000 given as
// total discount. Another count, or another redemption rule, needs new header totals.
QByteArray recipientsDetail(int count)
{
    QByteArrayList rows;
    for (int i = 1; i <= count; ++i) {
        const bool redeemed = i % 7 == 0;
        // For i = 7 this gives rank 7, phone +92 300 1000259, code VIP-10091, 33 delivered
        // checkouts, a spend of 4993000 and a redemption. Spend falls steadily as the rank number
        // grows and is still 4000000 at i = 1000.
        rows.append(R"({"rank":)" + QByteArray::number(i) + R"(,"fullName":"Customer number )" + QByteArray::number(i)
                    + R"(","phone":"+92 300 )" + QByteArray::number(1000000 + i * 37) + R"(","email":)"
                    + (i % 3 ? "\"guest" + QByteArray::number(i) + "@example.pk\"" : QByteArray("null"))
                    + R"(,"promoCode":"VIP-)" + QByteArray::number(10000 + i * 13) + R"(","redemptionCount":)"
                    + (redeemed ? "1" : "0") + R"(,"isActive":true,"deliveredCheckoutCount":)" + QByteArray::number(40 - i % 30)
                    + R"(,"totalSpendMinor":)" + QByteArray::number(5000000 - i * 1000) + R"(,"totalDiscountMinor":)"
                    + (redeemed ? "42500" : "0") + R"(,"lastRedeemedAt":)" + (redeemed ? "\"2025-03-05T09:07:00Z\"" : "null") + "}");
    }
    return R"({"campaign":{"id":"c1","name":"Top customer reward","isActive":true,"benefitType":"PERCENT","benefitValue":25,)"
           R"("maxDiscountMinor":75000,"selectedCount":1000,"redeemedVoucherCount":142,"totalDiscountMinor":6035000,)"
           R"("selection":{"scope":{"applyToAllBranches":true}}},"recipients":[)"
        + rows.join(',') + "]}";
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
    // The path ends in the campaign id c1, which is also the id each page is constructed with.
    f.backend.on("GET", "/api/v1/admin/promotional-offers/top-customers/campaigns/c1", FakeBackend::json(200, recipientsDetail(1000)));
    f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));

    QWidget window;
    window.resize(1440, 1000);
    // The layout belongs to the window, and addWidget makes the window the parent of each page.
    // With no margins the page fills the window.
    auto *host = new QVBoxLayout(&window);
    host->setContentsMargins(0, 0, 0, 0);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    QList<double> firstDisplay;
    TopCustomerCampaignDetailScreen *screen = nullptr;
    for (int round = 0; round < 7; ++round) {
        // Deleting a null pointer does nothing, which covers the first round. In later rounds the
        // old page also leaves the layout, so two pages never share the window, and the events
        // that follow are handled before the timer starts.
        delete screen;
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        screen = new TopCustomerCampaignDetailScreen(QStringLiteral("c1"));
        host->addWidget(screen);
        // The campaign must be present as well as the loading finished, so a page without data is
        // not taken for a loaded one.
        if (!benchUntil([&] { return screen->model()->campaign().has_value() && !screen->model()->isLoading(); }, 20000))
            return 1;
        // Layout requests posted while the rows were filled in are delivered first; otherwise the
        // paint could show the page before it is laid out.
        QCoreApplication::sendPostedEvents();
        window.repaint();
        firstDisplay.append(t.nsecsElapsed() / 1e6);
    }

    // Typing "customer number 12" a letter at a time, then deleting it again.
    auto *search = screen->findChild<QLineEdit *>(QStringLiteral("campaign-search"));
    // The text has 18 characters, so a round gives 18 samples typing and 18 deleting, 108 over the
    // three rounds. Eleven recipients have names that begin with the full text: number 12 and
    // numbers 120 to 129.
    const QString typed = QStringLiteral("customer number 12");
    QList<double> keystrokes;
    for (int round = 0; round < 3; ++round) {
        for (int n = 1; n <= typed.size(); ++n) {
            QElapsedTimer t;
            t.start();
            // Sets the whole prefix at once, which makes one text change per sample, as a typed
            // letter would.
            search->setText(typed.left(n));
            QCoreApplication::sendPostedEvents();
            window.repaint();
            keystrokes.append(t.nsecsElapsed() / 1e6);
        }
        // Starts one short of the full length, because setting the text already in the field would
        // signal no change and time nothing. Ending at 0 leaves the field empty for the next
        // round.
        for (int n = typed.size() - 1; n >= 0; --n) {
            QElapsedTimer t;
            t.start();
            search->setText(typed.left(n));
            QCoreApplication::sendPostedEvents();
            window.repaint();
            keystrokes.append(t.nsecsElapsed() / 1e6);
        }
    }
    // A page's first display, as every list page; a keystroke within a frame.
    recipientsReport("first_display_1000_recipients", "campaign detail, first display of 1000 recipients (incl. loopback fetch)",
                     firstDisplay, 300);
    recipientsReport("search_keystroke", "search keystroke: filter and repaint", keystrokes, 16);
    return 0;
}
