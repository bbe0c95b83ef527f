// How long the live orders board takes to take in a fresh listing of 200 orders (the 30 s
// poll of an open stage at its page size) and bring its cards up to date: the model's merge
// and optimistic filter, the screen's card contexts, the per-card comparison, the rebuild of
// the cards that changed and the grid's layout. The listing is handed to the board as its
// stream delivers it, so the loopback round trip is not part of the figure.

#include "board_fixture.h"

#include "screen_models/live_orders/live_orders_board_model.h"
#include "screens/live_orders_screen.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

bj::array listing(int n, int changed, int round)
{
    bj::array rows;
    for (int i = 1; i <= n; ++i) {
        const QByteArray note = i <= changed ? "round " + QByteArray::number(round) : QByteArray("steady");
        rows.push_back(obj(orderJson(QStringLiteral("o%1").arg(i), QStringLiteral("PLACED"),
                                     "\"orderNumber\":\"" + QByteArray::number(1000 + i)
                                         + "\",\"total\":1850,\"paymentMethod\":\"cash\","
                                           "\"createdAt\":\"2026-12-16T07:40:00Z\",\"customerAddressLine\":\"House 12, "
                                           "Street 4, Lahore\",\"note\":\""
                                         + note + "\","
                                                  "\"items\":[{\"name\":\"Chicken Karahi\",\"quantity\":2,\"unitPrice\":650,"
                                                  "\"selections\":{\"Spice Level\":\"Hot\"}},{\"name\":\"Naan\",\"quantity\":4,"
                                                  "\"unitPrice\":60},{\"name\":\"Raita\"}]")));
    }
    return rows;
}

QList<bj::object> asRows(const bj::array &array)
{
    QList<bj::object> rows;
    for (const bj::value &v : array)
        rows.append(v.get_object());
    return rows;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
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

    constexpr int orders = 200;
    constexpr int rounds = 15;
    BoardFixture f;
    f.setStage("NEW", QByteArray(writeJson(bj::value(listing(orders, 0, 0)))));
    FormFactorRules::setForced(FormFactor::desktop);
    LiveOrdersScreen screen;
    screen.resize(1600, 1000);
    screen.show();
    QElapsedTimer first;
    first.start();
    if (!QTest::qWaitFor([&] { return screen.grid()->cards().size() == orders; }, 20000)) {
        std::fprintf(stderr, "the board never showed %d cards\n", orders);
        return 1;
    }
    std::printf("first listing of %d orders shown (incl. loopback fetch): %lld ms\n", orders,
                static_cast<long long>(first.elapsed()));

    OrderListStream *stream = screen.board()->ordersStream();
    for (const int changed : {0, 10, orders}) {
        QList<double> times;
        for (int round = 1; round <= rounds; ++round) {
            const QList<bj::object> rows = asRows(listing(orders, changed, round));
            QElapsedTimer t;
            t.start();
            Q_EMIT stream->ordersReceived(rows);
            // Layout and paint of what changed, as the next frame does it.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            times.append(t.nsecsElapsed() / 1e6);
        }
        std::printf("refresh of %d orders, %3d changed: median %.2f ms (min %.2f, max %.2f) over %d rounds\n", orders,
                    changed, median(times), *std::min_element(times.begin(), times.end()),
                    *std::max_element(times.begin(), times.end()), rounds);
    }
    return 0;
}
