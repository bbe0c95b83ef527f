// How long the item editor takes to show an item with 20 variation groups of 30 options and 10
// add-on groups (item and template reads over loopback included), to follow one keystroke in the
// base price (every default option follows it), and to open one 30-option group.

#include "bench_support.h"
#include "support/fake_backend.h"
#include "support/order_services_fixture.h"

#include "navigation/app_navigator.h"
#include "screens/edit_menu_item_screen.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QLocale>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

// The same id goes into the served route and into the item handed to the editor; if the two
// differ, the editor's read does not reach the stubbed answer.
const QString kItemBenchId = QStringLiteral("e1000000-0000-4000-8000-0000000000b1");
const QString kItemBenchCategory = QStringLiteral("e2000000-0000-4000-8000-0000000000b1");

QByteArray itemBenchView()
{
    QByteArray groups;
    for (int g = 0; g < 20; ++g) {
        QByteArray options;
        // The comma goes before each option but the first, so the array never ends in one. Prices
        // run from 500 for option 0 to 790 for option 29. Option 0 is the group's default, and its
        // 500 equals the item's base price.
        for (int o = 0; o < 30; ++o)
            options += (o ? "," : "") + QByteArray("{\"name\":\"Option ") + QByteArray::number(o) + "\",\"price\":"
                + QByteArray::number(500 + o * 10) + (o == 0 ? ",\"isDefault\":true}" : "}");
        groups += (g ? "," : "") + QByteArray("{\"title\":\"Group ") + QByteArray::number(g) + "\",\"variations\":[" + options + "]}";
    }
    QByteArray addOns;
    for (int g = 0; g < 10; ++g) {
        QByteArray options;
        for (int o = 0; o < 8; ++o)
            options += (o ? "," : "") + QByteArray("{\"name\":\"Extra ") + QByteArray::number(o) + "\",\"priceDelta\":50}";
        addOns += (g ? "," : "") + QByteArray("{\"name\":\"Extras ") + QByteArray::number(g)
            + "\",\"minSelect\":0,\"maxSelect\":3,\"options\":[" + options + "]}";
    }
    return "{\"categoryId\":\"" + kItemBenchCategory.toUtf8() + "\",\"discountSource\":\"ITEM\",\"variationGroups\":[" + groups
        + "],\"addOnGroups\":[" + addOns + "]}";
}

// Takes the list by value, so sorting leaves the caller's samples in the order they were measured.
// With an even count it returns the upper of the two middle values: for 30 samples that is index
// 15, the sixteenth smallest. The list must not be empty.
double itemBenchMedian(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

void itemBenchReport(const char *name, const char *what, const QList<double> &times, double target)
{
    benchLine(name, itemBenchMedian(times), "ms", target);
    std::printf("%s: median %.2f ms (min %.2f, max %.2f) over %lld\n", what, itemBenchMedian(times),
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                static_cast<long long>(times.size()));
}

} // namespace

int main(int argc, char **argv)
{
    // Set before the QApplication is constructed, because Qt chooses its platform plugin there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "Asia/Karachi");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QStandardPaths::setTestModeEnabled(true);
    AppMotion::setAnimationsEnabled(false);
    FormFactorRules::setForced(FormFactor::desktop);

    OrderServicesFixture session;
    session.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
    // Brands and both template lists are answered empty, so the groups the editor shows come from
    // the item's own view. The routes are in place before the first page is made.
    session.backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
    session.backend.on("GET", "/api/v1/menu/variation-templates", FakeBackend::json(200, R"({"templates":[]})"));
    session.backend.on("GET", "/api/v1/menu/addon-groups", FakeBackend::json(200, R"({"groups":[]})"));
    session.backend.on("GET", "/api/v1/menu/items/" + kItemBenchId.toUtf8(), FakeBackend::json(200, itemBenchView()));

    // The item in hand carries no groups. The editor has to read them from the back end, which is
    // why the first-display time includes loopback.
    const QByteArray itemJson = "{\"id\":\"" + kItemBenchId.toUtf8() + "\",\"name\":\"Platter\",\"categoryId\":\""
        + kItemBenchCategory.toUtf8() + "\",\"basePrice\":500}";
    const std::optional<bj::value> itemValue = parseJson(itemJson);
    MenuItemAdmin item = MenuItemAdmin::fromMap(*jsonread::asObject(&*itemValue));

    QWidget window;
    window.resize(1440, 900);
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(0, 0, 1440, 900);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    QList<double> firstDisplay;
    EditMenuItemScreen *page = nullptr;
    for (int round = 0; round < 7; ++round) {
        // The previous round's page is popped and pending events run before the clock starts, so
        // that work stays out of the sample. The seventh page is left open for the two
        // measurements below.
        if (page)
            navigator->pop();
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        page = new EditMenuItemScreen(item, {}, {});
        navigator->push(page);
        // Waits for both reads as well as the 20 groups, since the model could meet one condition
        // before the others.
        if (!benchUntil([&] { return !page->model()->loadingExisting() && !page->model()->loadingAddOnTemplates()
                                  && page->model()->variations().size() == 20; },
                        20000)) {
            std::fprintf(stderr, "the item never loaded\n");
            return 1;
        }
        // Posted layout work is delivered first, then repaint() paints synchronously, so the
        // sample ends after the frame is drawn and not when it is merely scheduled.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        window.repaint();
        firstDisplay.append(t.nsecsElapsed() / 1e6);
    }
    itemBenchReport("first_display_600_options", "item editor, first display of 20 x 30 variation options and 10 add-on groups (incl. loopback)",
                    firstDisplay, 300);

    auto *price = page->findChild<QLineEdit *>(QStringLiteral("item-price"));
    price->setFocus();
    QList<double> keys;
    for (int round = 0; round < 30; ++round) {
        QElapsedTimer t;
        t.start();
        // Even rounds type a 5 and odd rounds delete it again, so the price does not grow over the
        // 30 rounds and the median covers both kinds of edit.
        QTest::keyClick(price, round % 2 ? Qt::Key_Backspace : Qt::Key_5);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        window.repaint();
        keys.append(t.nsecsElapsed() / 1e6);
    }
    itemBenchReport("base_price_keystroke", "item editor, base-price keystroke with defaults following and a repaint", keys, 16);

    QList<double> opens;
    // Looked up by name at each use, so no pointer is kept across a click that may rebuild the
    // group's widgets.
    auto chevron = [&](int group) {
        return page->findChild<QPushButton *>(QStringLiteral("item-variation-%1-chevron").arg(group));
    };
    for (int round = 0; round < 20; ++round) {
        QPushButton *open = chevron(round % 20);
        QElapsedTimer t;
        t.start();
        open->click();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        window.repaint();
        opens.append(t.nsecsElapsed() / 1e6);
        // processEvents() called outside a running event loop does not carry out deleteLater(), so
        // deferred deletions are flushed by hand. This happens after the sample is taken, and
        // again after the closing click, so old widgets neither pile up nor slow a later round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The second click puts the group back outside the timed part, so a later round does not
        // also lay out this group's 30 rows.
        chevron(round % 20)->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    // Opening a group builds its 30 option rows: a few frames, not one.
    itemBenchReport("open_30_option_group", "item editor, opening one 30-option group with a repaint", opens, 50);
    // main returns 0 whatever the medians are; it returns 1 only when the window is not exposed or
    // the item does not load.
    return 0;
}
