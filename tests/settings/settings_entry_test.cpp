/*
 * Tests the entry tiles of the settings page, by role and by tenant capabilities, and the width
 * steps of the settings cards. Where a test needs a session it builds SettingsEntryFixture before
 * any widget: the fixture registers the fake answers, restores the session and finishes a
 * capabilities refresh, so the widgets start from known data. The capabilities come from one
 * shared service, so a test changes the tiles by registering another answer and refreshing again.
 * The result is read back through entryTileNames, with waiting checks where the widgets follow
 * later.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "navigation/app_navigator.h"
#include "screen_models/settings/settings_screen_model.h"
#include "screens/marketplace_home_sections_screen.h"
#include "screens/settings/settings_entry_block.h"
#include "screens/settings/settings_layout_kit.h"
#include "screens/settings_screen.h"
#include "services/restaurant_brand_service.h"
#include "services/tenant_capabilities_service.h"
#include "theme/app_motion.h"
#include "screens/settings/business_settings_card.h"
#include "theme/form_factor.h"

#include <QTest>

namespace {

const QByteArray kEntryCapabilitiesPath = "/api/v1/menu/tenant-capabilities";

// The closing "}}" ends both the inner uiType object and the outer one: true gives
// {"tenantId":"t-1","uiType":{"marketplaceEnabled":true}}.
QByteArray entryCapabilities(bool marketplace)
{
    return QByteArray(R"({"tenantId":"t-1","uiType":{"marketplaceEnabled":)") + (marketplace ? "true" : "false") + "}}";
}

// The tiles of a block, top to bottom, by objectName.
QStringList entryTileNames(const QWidget *block)
{
    // findChildren follows the object tree, not the screen, which is why the list is sorted by
    // position below.
    QList<SettingsEntryTile *> tiles = block->findChildren<SettingsEntryTile *>();
    // isHidden is about the tile itself, not its ancestors, so a tile on a page that is not
    // showing still counts.
    tiles.removeIf([](const SettingsEntryTile *tile) { return tile->isHidden(); });
    // Global positions make tiles with different parents comparable. They mean something only
    // after layout, so callers show the window first.
    std::stable_sort(tiles.begin(), tiles.end(),
                     [](const QWidget *a, const QWidget *b) { return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y(); });
    QStringList names;
    for (const SettingsEntryTile *tile : tiles)
        names.append(tile->objectName());
    return names;
}

class SettingsEntryFixture : public OrderServicesFixture
{
public:
    // The answers must be registered before the session is restored and the capabilities are
    // refreshed, because the refresh reads them.
    explicit SettingsEntryFixture(const QString &role, bool marketplace)
    {
        backend.on("GET", kEntryCapabilitiesPath, FakeBackend::json(200, entryCapabilities(marketplace)));
        backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
        // The same one-branch list goes out under two keys: "content" for all branches, "branches"
        // for the user's own.
        const QByteArray list = QStringLiteral(R"([{"id":"%1","name":"Gulberg"}])").arg(kBranchA).toUtf8();
        backend.on("GET", "/api/v1/menu/branches", FakeBackend::json(200, "{\"content\":" + list + "}"));
        backend.on("GET", "/api/v1/menu/branches/me", FakeBackend::json(200, "{\"branches\":" + list + "}"));
        restoreSession(QStringLiteral("u-1"), role, QStringLiteral("t-1"));
        runTask(TenantCapabilitiesService::instance().refresh());
    }
};

} // namespace

class SettingsEntryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QTest runs this once before the tests, so no later check has to wait for a transition.
    void initTestCase() { AppMotion::setAnimationsEnabled(false); }
    void kitStepsAtItsWidths_data();
    void kitStepsAtItsWidths();
    void tilesFollowTheRole_data();
    void tilesFollowTheRole();
    void homepageTileFollowsCapabilities();
    void pageKeepsEveryEntry();
    void render_data();
    void render();
};

// The rows stand on both sides of two inclusive steps: 719 to 720 turns wide on and lowers the
// padding from 16 to 14, 1119 to 1120 turns dense on and gives padding 13 and radius 16.
void SettingsEntryTest::kitStepsAtItsWidths_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<bool>("dense");
    QTest::addColumn<int>("padding");
    QTest::addColumn<int>("radius");
    // clang-format off
    QTest::newRow("phone")        << 719 << false << false << 16 << 18;
    QTest::newRow("exactly 720")  << 720 << true << false << 14 << 18;
    QTest::newRow("1119")         << 1119 << true << false << 14 << 18;
    QTest::newRow("exactly 1120") << 1120 << true << true << 13 << 16;
    // clang-format on
}

void SettingsEntryTest::kitStepsAtItsWidths()
{
    QFETCH(int, width);
    QFETCH(bool, wide);
    QFETCH(bool, dense);
    QFETCH(int, padding);
    QFETCH(int, radius);
    QCOMPARE(settingskit::isWideSettings(width), wide);
    QCOMPARE(settingskit::isDenseSettings(width), dense);
    QCOMPARE(settingskit::settingsCardPadding(width), padding);
    QCOMPARE(settingskit::settingsCardRadius(width), radius);

    // A card frame in a window of that width pads by the same rule, and follows a resize.
    QWidget window;
    window.resize(width, 400);
    // The frame is in no layout, so its own width does not follow the window; the padding has to
    // come from the window's width.
    auto *frame = new SettingsCardFrame(&window);
    window.show();
    QCOMPARE(frame->padding(), padding);
    // Each row crosses a step: 1120 shrinks to 700 and expects 16, the narrower ones grow to 1200
    // and expect 13.
    window.resize(width >= 1120 ? 700 : 1200, 400);
    QTRY_COMPARE(frame->padding(), width >= 1120 ? 16 : 13);

    // Without an available width the bar is 140 wide, even with a factor of 1.5; with 300
    // available, 0.5 gives 300 * 0.5 = 150.
    SettingsSkeletonLine line(10, 1.5);
    QCOMPARE(line.barWidth(std::nullopt), 140);
    SettingsSkeletonLine half(10, 0.5);
    QCOMPARE(half.barWidth(300), 150);
}

void SettingsEntryTest::tilesFollowTheRole_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("marketplace");
    QTest::addColumn<QStringList>("tiles");
    QTest::addColumn<QStringList>("brandsOnly");
    // Listed in screen order, since the comparison with entryTileNames is ordered.
    const QStringList all{"settings-brands", "settings-business-types", "settings-homepage-sections"};
    // clang-format off
    QTest::newRow("owner, marketplace")    << "TENANT_OWNER" << true << all << QStringList{"settings-brands"};
    // mid(0, 2) drops the last name, so only the homepage tile depends on the marketplace here.
    QTest::newRow("owner, no marketplace") << "TENANT_OWNER" << false << all.mid(0, 2) << QStringList{"settings-brands"};
    // The marketplace is on for this tenant too, yet the homepage tile is missing: the role
    // decides as well.
    QTest::newRow("manager")               << "BRANCH_MANAGER" << true << QStringList{"settings-business-types"} << QStringList();
    QTest::newRow("dispatcher")            << "DISPATCHER" << true << QStringList() << QStringList();
    // clang-format on
}

void SettingsEntryTest::tilesFollowTheRole()
{
    QFETCH(QString, role);
    QFETCH(bool, marketplace);
    QFETCH(QStringList, tiles);
    QFETCH(QStringList, brandsOnly);
    SettingsEntryFixture f(role, marketplace);
    QWidget window;
    window.resize(1200, 900);
    auto *column = new QVBoxLayout(&window);
    SettingsEntryBlock *block = buildRestaurantBrandSettingsEntry(14);
    SettingsEntryBlock *brands = buildBrandsManagementEntry();
    // Both blocks share one window; entryTileNames searches below the block it is given, so their
    // tiles do not mix.
    column->addWidget(block);
    column->addWidget(brands);
    window.show();
    // Everyone sees the business card, under its brand key.
    auto *card = block->findChild<BusinessSettingsCard *>();
    // Leaves the test when the card is missing, before the next line dereferences it.
    QVERIFY(card);
    QCOMPARE(card->property("businessSettingsKey").toString(), QStringLiteral("business-settings-"));
    QTRY_COMPARE(entryTileNames(block), tiles);
    QCOMPARE(entryTileNames(brands), brandsOnly);
    QVERIFY(!brands->findChild<BusinessSettingsCard *>());
}

// Keeps one block alive while the capabilities go from off to on and back to off, so the tile has
// to come and go without a rebuild by the test.
void SettingsEntryTest::homepageTileFollowsCapabilities()
{
    SettingsEntryFixture f(QStringLiteral("TENANT_OWNER"), false);
    QWidget window;
    window.resize(1200, 900);
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(0, 0, 1200, 900);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    SettingsEntryBlock *block = buildRestaurantBrandSettingsEntry(10);
    column->addWidget(block);
    column->addStretch(1);
    navigator->push(page);
    window.show();
    QCOMPARE(entryTileNames(block), (QStringList{"settings-brands", "settings-business-types"}));

    // Registering the path again replaces the fixture's answer, but nothing changes on screen
    // until the refresh asks for it.
    f.backend.on("GET", kEntryCapabilitiesPath, FakeBackend::json(200, entryCapabilities(true)));
    runTask(TenantCapabilitiesService::instance().refresh());
    QTRY_COMPARE(entryTileNames(block).size(), 3);
    auto *tile = block->findChild<SettingsEntryTile *>(QStringLiteral("settings-homepage-sections"));
    QVERIFY(tile);
    QTest::mouseClick(tile, Qt::LeftButton);
    // Searched from the window, because the opened screen is not part of the block.
    QTRY_VERIFY(window.findChild<MarketplaceHomeSectionsScreen *>());

    // Capabilities of nobody (signed out) take the tile away again.
    TenantCapabilitiesService::instance().resetForTesting();
    // The same block must fall from 3 tiles to 2, although another screen has been opened over its
    // page.
    f.backend.on("GET", kEntryCapabilitiesPath, FakeBackend::json(200, entryCapabilities(false)));
    runTask(TenantCapabilitiesService::instance().refresh());
    QTRY_COMPARE(entryTileNames(block).size(), 2);
}

// The page still reaches everything earlier work put on it, by role.
void SettingsEntryTest::pageKeepsEveryEntry()
{
    SettingsEntryFixture f(QStringLiteral("BRANCH_MANAGER"), true);
    QWidget window;
    window.resize(1200, 900);
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(0, 0, 1200, 900);
    auto *screen = new SettingsScreen;
    navigator->push(screen);
    window.show();
    for (const char *name : {"settings-business", "settings-business-types", "settings-cart-value-discount",
                             "settings-printers", "settings-manage-printers", "settings-promotional-offers"})
        QTRY_VERIFY2(screen->findChild<QWidget *>(QLatin1String(name)), name);
    // Checked after the waits above, when the other entries exist; on a page still empty this
    // would pass without proving anything.
    QVERIFY(!screen->findChild<QWidget *>(QStringLiteral("settings-brands")));
    QVERIFY(screen->model());
    QTRY_VERIFY(screen->model()->ringingLoaded());
    QTRY_VERIFY(!screen->model()->featuredLoading());
}

void SettingsEntryTest::render_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("desktop") << 1280;
    QTest::newRow("tablet") << 700;
}

void SettingsEntryTest::render()
{
    QFETCH(int, width);
    SettingsEntryFixture f(QStringLiteral("TENANT_OWNER"), true);
    // Width 1280 is forced to desktop and 700 to tablet, so the result does not depend on the
    // machine running the test.
    FormFactorRules::setForced(width >= 1100 ? FormFactor::desktop : FormFactor::tablet);
    QWidget window;
    window.resize(width, 900);
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(0, 0, width, 900);
    auto *screen = new SettingsScreen;
    navigator->push(screen);
    window.show();
    QTRY_VERIFY(screen->entries());
    QTRY_COMPARE(entryTileNames(screen->entries()).size(), 3);
    // Runs the event loop a little longer so pending layout and painting reach the image.
    QTest::qWait(100);
    saveScreenshot(&window, QStringLiteral("settings/entries_%1").arg(width));
    FormFactorRules::setForced(std::nullopt);
}

// The class with Q_OBJECT is defined in a .cpp file, so moc's output has to be included below it.
KORVELIN_TEST(SettingsEntryTest)
#include "settings_entry_test.moc"
