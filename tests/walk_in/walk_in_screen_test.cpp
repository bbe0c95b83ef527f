/*
 * Tests the walk-in order screen, its cart panel, its empty basket state and the pure layout
 * functions behind them, using real widgets and a local fake HTTP backend. Menu data does not come
 * over HTTP: an in-memory catalog source feeds 24 generated items to the model, and a shared flag
 * can hold that answer back so the loading state can be inspected. Widgets are found by object
 * name, so renaming one breaks the lookups here. init and cleanup swap process-wide state (base
 * URL, appearance instance, branch selection, animations), so they must stay in step. Data-driven
 * tests place their rows on both sides of a size threshold.
 */
#include "support/coro_test.h"
#include "api/admin_api_service.h"
#include "support/fake_backend.h"
#include "support/screenshot.h"
#include "support/service_session_fixture.h"
#include "support/test_registry.h"

#include "api/api_handler.h"
#include "navigation/app_navigator.h"
#include "screen_models/walk_in/walk_in_layout.h"
#include "screen_models/walk_in/walk_in_order_queue.h"
#include "screens/walk_in/walk_in_cart_panel.h"
#include "screens/walk_in/walk_in_menu_list.h"
#include "screens/walk_in_order_screen.h"
#include "services/admin_appearance_service.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"
#include "theme/app_motion.h"
#include "widgets/app_loading_buttons.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QCoroSignal>
#include <QTest>
#include <QCoroTimer>

using namespace walkin;

namespace {

// Selected in init for each test; titleLineFollowsTheBranch also lists it as the first of its two
// branches.
const QString kScreenBranch = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");

// Builds its menu in memory, so what a test sees depends only on the model and the widgets, not on
// menu requests to the backend.
class WalkInScreenSource : public WalkInCatalogSource
{
public:
    // Counts only fetches asked for with forceRefresh, which lets a test tell a user's reload from
    // an ordinary load.
    int forcedFetches = 0;
    // When set, the menu arrives only once it is true.
    std::shared_ptr<bool> gate;

    QCoro::Task<QList<bj::object>> fetchItems(QString, AdminApiService::MenuScope, bool forceRefresh) override
    {
        // Counted on entry, before the wait on the gate, so a held fetch already shows in the
        // counter.
        if (forceRefresh)
            ++forcedFetches;
        // The coroutine keeps its own shared pointer, so the flag stays alive through the wait
        // even if the source's gate is replaced. Polling with a 5 ms sleep leaves the event loop
        // running, so the screen can paint its loading state meanwhile. Without a gate the list is
        // returned at once.
        if (const std::shared_ptr<bool> opened = gate) {
            while (!*opened)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        }
        QList<bj::object> maps;
        const QStringList categories{QStringLiteral("Karahi"), QStringLiteral("BBQ"), QStringLiteral("Breads"),
                                     QStringLiteral("Drinks")};
        // The remainder by 4 deals out six items per category. Item 5, for example, is "BBQ
        // special 5": 5 % 4 = 1 picks BBQ, the price is 300 + 250 = 550, and 5 % 5 = 0 gives it
        // the 10 percent discount.
        for (int i = 0; i < 24; ++i) {
            const QString category = categories.at(i % 4);
            maps.append(bj::object{{"id", jstr(QStringLiteral("i%1").arg(i))},
                                   {"name", jstr(QStringLiteral("%1 special %2").arg(category).arg(i))},
                                   {"description", jstr(QStringLiteral("House recipe number %1").arg(i))},
                                   {"categoryId", jstr(category.toLower())},
                                   {"categoryName", jstr(category)},
                                   {"price", 300 + 50 * i},
                                   {"discountPercent", i % 5 == 0 ? 10 : 0},
                                   {"addOns", bj::array()}});
        }
        co_return maps;
    }
    QCoro::Task<QList<bj::object>> fetchCategories(QString, std::optional<QString>, bool) override
    {
        // With no categories from here, the categoryId and categoryName on the items are the only
        // category data the model gets.
        co_return QList<bj::object>();
    }
};

} // namespace

class WalkInScreenTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void arrangements_data();
    void arrangements();
    void aBranchChangeResetsTheOrder();
    void refreshButtonReloadsTheMenu();
    void cardsAndChipsAreNamedOneByOne();
    void titleLineFollowsTheBranch();
    void firstLoadShowsCardPlaceholders_data();
    void firstLoadShowsCardPlaceholders();
    void screenComposesAndCreatesAnOrder_data();
    void screenComposesAndCreatesAnOrder();
    void emptyStateFollowsItsHeight_data();
    void emptyStateFollowsItsHeight();
    void cartPanelSharesItsHeightBelow760_data();
    void cartPanelSharesItsHeightBelow760();
    void basketSheetClosesOnEscape();

private:
    // Members are destroyed in reverse order, so the appearance service goes before the session
    // whose preferences it was given, and the backend goes last.
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<service_test::ServiceSession> m_session;
    std::unique_ptr<AdminAppearanceService> m_appearance;
};

// Runs before each test row. The order matters: the backend must be started before its URL is
// read, the session must exist before the appearance service takes its preferences, and the branch
// is selected only after the old runtime state is cleared and the user is signed in.
void WalkInScreenTest::init()
{
    // Without animations a widget's visibility and geometry can be checked without waiting for a
    // transition to finish.
    AppMotion::setAnimationsEnabled(false);
    m_backend = std::make_unique<FakeBackend>();
    QVERIFY(m_backend->start());
    ApiHandler::setBaseUrlForTesting(m_backend->baseUrl());
    m_session = std::make_unique<service_test::ServiceSession>();
    m_appearance = std::make_unique<AdminAppearanceService>(&m_session->prefs);
    AdminAppearanceService::setInstance(m_appearance.get());
    // The queue is a singleton that outlives a test, so orders left by an earlier one would
    // otherwise carry over.
    WalkInOrderQueue::instance().resetForTesting();
    BranchService::instance().clearRuntimeState();
    RestaurantBrandService::instance().clearRuntimeState();
    // Registered before sign-in, so a brand request from that point on gets an empty page instead
    // of an unanswered route.
    m_backend->on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
    m_session->signIn();
    BranchService::instance().setSelectedBranchIdForApi(kScreenBranch);
}

// Undoes init so that later tests in the same process start clean. Global references are dropped
// before the objects they point to.
void WalkInScreenTest::cleanup()
{
    BranchService::instance().clearRuntimeState();
    RestaurantBrandService::instance().clearRuntimeState();
    // Must come before the reset below, or the global instance would point to a destroyed service.
    AdminAppearanceService::setInstance(nullptr);
    m_appearance.reset();
    m_session.reset();
    // An empty optional removes the override, so no address of the stopped backend is left behind.
    ApiHandler::setBaseUrlForTesting(std::nullopt);
    m_backend.reset();
    AppMotion::setAnimationsEnabled(true);
}

// Each boundary has a row on either side: 980 against 979 for the side cart, 720 against 719 for
// the cart's compact form, and 640 against 639 for the compact screen.
void WalkInScreenTest::arrangements_data()
{
    QTest::addColumn<QSize>("body");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<int>("cartWidth");
    QTest::addColumn<bool>("compactCart");
    QTest::addColumn<bool>("compact");
    // The cart is compact here although the height is 900, so a narrow body is enough to cause it.
    // At 1240 wide it is the height that decides.
    QTest::newRow("980 wide") << QSize(980, 900) << true << 340 << true << false;
    QTest::newRow("1240 x 720") << QSize(1240, 720) << true << 360 << false << false;
    QTest::newRow("1240 x 719") << QSize(1240, 719) << true << 360 << true << false;
    // Without a side cart its width is 0 and its compact flag stays false.
    QTest::newRow("979 wide") << QSize(979, 900) << false << 0 << false << false;
    QTest::newRow("640 wide") << QSize(640, 900) << false << 0 << false << false;
    QTest::newRow("639 wide") << QSize(639, 900) << false << 0 << false << true;
}

// Checks plain functions of a size, with no widget involved, so a changed breakpoint shows up here
// before it shows up as a layout difference.
void WalkInScreenTest::arrangements()
{
    QFETCH(QSize, body);
    QFETCH(bool, wide);
    QFETCH(int, cartWidth);
    QFETCH(bool, compactCart);
    QFETCH(bool, compact);
    // The extra parentheses are needed: the preprocessor would otherwise split the braced list at
    // its commas into separate macro arguments. The list comparisons below need them for the same
    // reason.
    QCOMPARE(walkInArrangement(body), (WalkInArrangement{wide, cartWidth, compactCart, compact}));
    // Menu columns and card heights at their thresholds.
    QCOMPARE((QList<int>{walkInMenuColumns(619), walkInMenuColumns(620), walkInMenuColumns(919), walkInMenuColumns(920),
                         walkInMenuColumns(1359), walkInMenuColumns(1360)}),
             (QList<int>{1, 2, 2, 3, 3, 4}));
    // Card height depends on the column count: 154 for one or two columns, 156 for three or four.
    QCOMPARE((QList<int>{walkInMenuCardHeight(1), walkInMenuCardHeight(2), walkInMenuCardHeight(3), walkInMenuCardHeight(4)}),
             (QList<int>{154, 154, 156, 156}));
}

// Works on the model alone. It gives each checked field a value that differs from an empty one,
// switches the branch, then tells apart what belongs to the old branch from what the cashier
// keeps.
void WalkInScreenTest::aBranchChangeResetsTheOrder()
{
    WalkInOrderModel model(std::make_shared<WalkInScreenSource>());
    // Replaces the replay hook with one that does nothing, so sending queued orders cannot mix
    // into this test.
    model.replayPending = [] {};
    // The load has to finish first: the next line dereferences the optional item, which is there
    // only once the menu has arrived.
    runTaskVoid(model.loadData({}));
    // Item i1 has no options to choose, so the configurator can submit a line right away.
    model.addCartLine(*ItemConfiguratorState(*model.currentMenuItem(QStringLiteral("i1"))).submit());
    model.selectCategory(QStringLiteral("bbq"));
    model.setSearchText(QStringLiteral("special"));
    model.setComposerState([](WalkInComposer &c) {
        c.orderType = WalkInOrderType::delivery;
        c.paymentMethod = QStringLiteral("CARD");
        c.guestCount = 3;
        c.table = QStringLiteral("T2");
        c.notes = QStringLiteral("ring twice");
        c.phone = QStringLiteral("0300");
        c.address = QStringLiteral("House 1");
        c.editingOrderId = QStringLiteral("o-1");
    });
    // No event loop pass lies between the switch and the checks, so they see the state the switch
    // itself leaves: the old menu gone and the new one still loading.
    model.switchBranch(QStringLiteral("b-2"));
    const WalkInComposer &c = model.composer();
    QVERIFY(c.cartLines.isEmpty() && c.table.isEmpty() && c.notes.isEmpty() && c.phone.isEmpty() && c.address.isEmpty());
    QVERIFY(!c.editingOrderId);
    QVERIFY(model.catalog().items().isEmpty() && model.loading());
    // The selected category was "bbq". It falls back to "all" because categories belong to a
    // branch's menu, while the typed search text is kept.
    QCOMPARE(model.selectedCategoryKey(), QStringLiteral("all"));
    // What stays.
    QCOMPARE(c.orderType, WalkInOrderType::delivery);
    QCOMPARE(c.paymentMethod, QStringLiteral("CARD"));
    QCOMPARE(c.guestCount, 3);
    QCOMPARE(model.searchQuery(), QStringLiteral("special"));
    QCOMPARE(model.branchId(), std::optional<QString>(QStringLiteral("b-2")));
}

// Clicks the real button and follows the click through to the source's counter.
void WalkInScreenTest::refreshButtonReloadsTheMenu()
{
    auto source = std::make_shared<WalkInScreenSource>();
    WalkInOrderScreen screen(source);
    screen.resize(1280, 800);
    screen.show();
    QTRY_VERIFY(!screen.model().loading());
    QTRY_VERIFY(screen.menuView()->menuModel()->rowCount() > 0);
    // A baseline rather than zero, so the test does not depend on whether the opening load was
    // itself a forced one.
    const int before = source->forcedFetches;
    auto *refresh = screen.findChild<AppIconButton *>(QStringLiteral("walk-in-refresh"));
    QVERIFY(refresh);
    QTest::mouseClick(refresh, Qt::LeftButton);
    QTRY_COMPARE(source->forcedFetches, before + 1);
    // The menu stays on screen while it reloads, and the button is free again afterwards.
    QVERIFY(screen.menuView()->menuModel()->rowCount() > 0);
    QTRY_VERIFY(refresh->isEnabled());
}

void WalkInScreenTest::cardsAndChipsAreNamedOneByOne()
{
    WalkInOrderScreen screen(std::make_shared<WalkInScreenSource>());
    screen.resize(1400, 860);
    screen.show();
    // The model may finish loading before the list has its rows, so both conditions are awaited
    // together.
    QTRY_VERIFY(!screen.model().loading() && screen.menuView()->menuModel()->rowCount() > 0);
    // Several cards share a painted row, yet each is its own button for assistive technology.
    QAccessibleInterface *menu = QAccessible::queryAccessibleInterface(screen.menuView());
    QVERIFY(menu);
    // Compared with the item count, not the row count: with several cards to a row there are fewer
    // rows than accessible children.
    QCOMPARE(menu->childCount(), screen.menuView()->menuModel()->itemCount());
    QAccessibleInterface *first = menu->child(0);
    QAccessibleInterface *second = menu->child(1);
    const WalkInMenuItem &item = screen.menuView()->menuModel()->item(0);
    // The spoken price is the effective one, so a discounted item must be announced at its reduced
    // price.
    QCOMPARE(first->text(QAccessible::Name), item.name + QStringLiteral(", ") + walkInMoney(item.effectivePrice()));
    QCOMPARE(first->role(), QAccessible::Button);
    QVERIFY(!first->rect().isEmpty() && !first->rect().intersects(second->rect()));
    // rect and childAt both use screen coordinates, so the centre can be passed straight back.
    // Comparing pointers also requires the same interface object to be returned for the same card
    // each time.
    QCOMPARE(menu->childAt(first->rect().center().x(), first->rect().center().y()), first);
    QCOMPARE(menu->indexOfChild(second), 1);
    // A chip names its category and count; a search changes the count only.
    auto *all = screen.findChild<QAbstractButton *>(QStringLiteral("walk-in-category-all"));
    QVERIFY(all);
    // The count covers the whole generated menu; the search below leaves the six items whose
    // number divides by 4, which are the Karahi ones.
    QCOMPARE(all->accessibleName(), QStringLiteral("All, 24 items"));
    screen.findChild<QLineEdit *>(QStringLiteral("walk-in-search"))->setText(QStringLiteral("karahi"));
    QTRY_COMPARE(all->accessibleName(), QStringLiteral("All, 6 items"));
    // Same pointer as before the search: the chip is updated in place. Rebuilding it would leave
    // the pointer held here dangling.
    QCOMPARE(screen.findChild<QAbstractButton *>(QStringLiteral("walk-in-category-all")), all);
}

// Follows the header line through three states: a branch id without a list, the list arriving, and
// another branch being selected.
void WalkInScreenTest::titleLineFollowsTheBranch()
{
    const QString other = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    // The list is served only when refreshBranches asks for it, which is why the line can still be
    // seen in its waiting state below.
    m_backend->on("GET", "/api/v1/menu/branches/me",
                  FakeBackend::json(200, "{\"branches\":[{\"id\":\"" + kScreenBranch.toLatin1() + "\",\"name\":\"Gulberg\"},{\"id\":\"" + other.toLatin1() + "\",\"name\":\"DHA Phase 6\"}]}"));
    WalkInOrderScreen screen(std::make_shared<WalkInScreenSource>());
    screen.resize(1280, 800);
    screen.show();
    auto *line = screen.findChild<QLabel *>(QStringLiteral("walk-in-branch-line"));
    QVERIFY(line);
    QCOMPARE(line->text(), QStringLiteral("Loading branch...")); // no list delivered yet
    runTaskVoid(BranchService::instance().refreshBranches());
    QTRY_COMPARE(line->text(), QStringLiteral("Gulberg"));
    // Changes the selection in the service, not in the screen, to prove that the screen listens
    // and passes the new id on to its model.
    BranchService::instance().setSelectedBranchIdForApi(other);
    QTRY_COMPARE(line->text(), QStringLiteral("DHA Phase 6"));
    QCOMPARE(screen.model().branchId(), std::optional<QString>(other));
    // The line sits under the title, not among the header's actions.
    auto *title = screen.findChild<QLabel *>(QStringLiteral("walk-in-title"));
    QVERIFY(title && title->isVisible() && line->isVisible());
    QCOMPARE(title->text(), QStringLiteral("Walk-in Order"));
    // A shared parent is also what makes the two geometries comparable, since each is given in its
    // parent's coordinates.
    QCOMPARE(line->parentWidget(), title->parentWidget());
    // QRect's bottom is top + height - 1. A title at 10 with height 20 ends at 29, so a line
    // starting directly beneath it at 30 passes.
    QVERIFY(line->geometry().top() >= title->geometry().bottom());
}

// The second column counts rows of placeholder cards; the test multiplies it by the number of
// columns the screen shows.
void WalkInScreenTest::firstLoadShowsCardPlaceholders_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("rows");
    QTest::newRow("wide") << QSize(1400, 860) << 5;
    QTest::newRow("narrow") << QSize(900, 900) << 4;
    QTest::newRow("compact") << QSize(600, 900) << 7;
}

namespace {

// A missing widget and a hidden one both give false, so a caller that must know the widget was
// deleted has to use findChild itself.
bool walkInShown(const QWidget &root, const QString &name)
{
    const QWidget *widget = root.findChild<QWidget *>(name);
    return widget && widget->isVisible();
}

} // namespace

// Holds the menu back, checks that placeholders stand where the real parts will be, then opens the
// gate and checks that the two have changed places.
void WalkInScreenTest::firstLoadShowsCardPlaceholders()
{
    QFETCH(QSize, size);
    QFETCH(int, rows);
    auto source = std::make_shared<WalkInScreenSource>();
    auto gate = std::make_shared<bool>(false);
    // Set before the screen exists, because a fetch reads the gate once as it starts; a later
    // assignment would miss a load already under way.
    source->gate = gate;
    WalkInOrderScreen screen(source);
    screen.resize(size);
    screen.show();
    auto *loading = screen.findChild<QWidget *>(QStringLiteral("walk-in-menu-loading"));
    QTRY_VERIFY(loading && loading->isVisible());
    // A compact screen uses one column whatever the list model reports, so its row expects 1 * 7 =
    // 7 placeholders.
    const int columns = screen.arrangement().compact ? 1 : screen.menuView()->menuModel()->columns();
    QTRY_COMPARE(screen.findChildren<QWidget *>(QStringLiteral("walk-in-card-skeleton")).size(), columns * rows);
    QVERIFY(screen.findChild<QWidget *>(QStringLiteral("menu-category-loading-skeleton"))->isVisible());
    QVERIFY(!screen.findChild<QWidget *>(QStringLiteral("walk-in-categories"))->isVisible());
    // The search box, the cart panel and the cart bar stand in as frames too.
    const bool wide = screen.arrangement().wide;
    QVERIFY(walkInShown(screen, QStringLiteral("walk-in-search-skeleton")));
    QVERIFY(!walkInShown(screen, QStringLiteral("walk-in-search")));
    // Side cart and bottom bar exclude each other, and so do their placeholders: exactly one is
    // visible in either arrangement.
    QCOMPARE(walkInShown(screen, QStringLiteral("walk-in-cart-skeleton")), wide);
    QCOMPARE(walkInShown(screen, QStringLiteral("walk-in-cart-bar-skeleton")), !wide);
    QVERIFY(!walkInShown(screen, QStringLiteral("walk-in-cart")) && !walkInShown(screen, QStringLiteral("walk-in-cart-bar")));
    if (wide)
        QCOMPARE(screen.findChild<QWidget *>(QStringLiteral("walk-in-cart-skeleton"))->width(),
                 screen.arrangement().cartWidth);
    saveScreenshot(&screen, QStringLiteral("walk_in_loading_%1").arg(QTest::currentDataTag()));

    // Loads started before or after the opening all go through.
    *gate = true;
    // Awaited, since a held fetch notices the open gate only at its next poll.
    QTRY_VERIFY(screen.menuView()->isVisible());
    QVERIFY(!loading->isVisible());
    // findChildren also returns hidden widgets, so an empty result means the placeholders were
    // deleted. The container above is only hidden and is still read through its pointer.
    QVERIFY(screen.findChildren<QWidget *>(QStringLiteral("walk-in-card-skeleton")).isEmpty());
    QVERIFY(!screen.findChild<QWidget *>(QStringLiteral("menu-category-loading-skeleton")));
    QVERIFY(screen.findChild<QWidget *>(QStringLiteral("walk-in-categories"))->isVisible());
    QVERIFY(!screen.findChild<QWidget *>(QStringLiteral("walk-in-search-skeleton")));
    QVERIFY(!screen.findChild<QWidget *>(QStringLiteral("walk-in-cart-skeleton")));
    QVERIFY(!screen.findChild<QWidget *>(QStringLiteral("walk-in-cart-bar-skeleton")));
    QVERIFY(walkInShown(screen, QStringLiteral("walk-in-search")));
    QCOMPARE(walkInShown(screen, QStringLiteral("walk-in-cart")), wide);
    QCOMPARE(walkInShown(screen, QStringLiteral("walk-in-cart-bar")), !wide);
}

void WalkInScreenTest::screenComposesAndCreatesAnOrder_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("wide") << QSize(1400, 860);
    QTest::newRow("narrow") << QSize(600, 900);
}

// Walks through one order as a cashier would: search, tap, choose the type, type a phone number,
// submit. The narrow row stops at the cart bar; the wide row goes on to the request that was sent.
void WalkInScreenTest::screenComposesAndCreatesAnOrder()
{
    QFETCH(QSize, size);
    m_backend->on("POST", "/api/v1/admin/orders/dine-in",
                  FakeBackend::json(201, R"({"status":"CREATED","order":{"id":"o9","orderType":"TAKEAWAY"}})"));
    WalkInOrderScreen screen(std::make_shared<WalkInScreenSource>());
    // Answers online without asking the network, so submitting takes the direct path and not the
    // offline one.
    screen.model().connectivityCheck = []() -> QCoro::Task<bool> { co_return true; };
    // Takes the place of the item dialog and submits the configurator's initial state at once, so
    // a tap on a card leads straight to a cart line.
    screen.model().itemPresenter = [](WalkInMenuItem item, std::optional<WalkInCartLine> line)
        -> QCoro::Task<std::optional<WalkInCartLine>> {
        std::optional<WalkInCartLine> answer = ItemConfiguratorState(item, line).submit();
        co_return answer;
    };
    screen.resize(size);
    screen.show();
    QTRY_VERIFY(!screen.model().loading());
    QTRY_VERIFY(screen.menuView()->menuModel()->rowCount() > 0);
    // Only tells the two data rows apart, 1400 from 600; the layout's own limit is tested in
    // arrangements.
    const bool wide = size.width() >= 1000;
    QCOMPARE(screen.arrangement().wide, wide);

    // A search narrows the menu; a tap on a card adds its item.
    screen.findChild<QLineEdit *>(QStringLiteral("walk-in-search"))->setText(QStringLiteral("bbq special 5"));
    QTRY_VERIFY(screen.menuView()->menuModel()->itemCount() > 0);
    QCOMPARE(screen.menuView()->menuModel()->item(0).id, QStringLiteral("i5"));
    const QModelIndex first = screen.menuView()->menuModel()->index(0);
    QRect row = screen.menuView()->visualRect(first);
    // List rows are not always cards, so the first row of that kind is looked up before a position
    // is computed.
    for (int r = 0; r < screen.menuView()->menuModel()->rowCount(); ++r) {
        if (screen.menuView()->menuModel()->rowAt(r).kind == WalkInMenuListModel::RowKind::cards) {
            row = screen.menuView()->visualRect(screen.menuView()->menuModel()->index(r));
            break;
        }
    }
    // The list has no widget per card. The point comes from the delegate's own geometry for the
    // first slot, and the click goes to the viewport because visualRect is in viewport
    // coordinates.
    QTest::mouseClick(screen.menuView()->viewport(), Qt::LeftButton, {}, WalkInMenuDelegate::cardRect(row, screen.menuView()->menuModel()->columns(), 0).center());
    QTRY_COMPARE(screen.model().cartQty(), qint64(1));
    screen.findChild<QLineEdit *>(QStringLiteral("walk-in-search"))->clear();
    QTest::qWait(50);
    saveScreenshot(&screen, wide ? QStringLiteral("walk_in_screen_wide") : QStringLiteral("walk_in_screen_narrow"));

    if (!wide) {
        QVERIFY(screen.findChild<QWidget *>(QStringLiteral("walk-in-cart-bar"))->isVisible());
        QCOMPARE(screen.findChild<QLabel *>(QStringLiteral("walk-in-bar-count"))->text(), QStringLiteral("1 items"));
        return;
    }
    auto *cart = screen.findChild<WalkInCartPanel *>(QStringLiteral("walk-in-cart"));
    QVERIFY(cart->isVisible());
    QCOMPARE(cart->findChild<QLabel *>(QStringLiteral("walk-in-cart-title"))->text(), QStringLiteral("Dine-in Summary"));
    cart->findChild<QPushButton *>(QStringLiteral("walk-in-type-TAKEAWAY"))->click();
    // The type is TAKEAWAY on the server's side and Pickup on the screen, so both words refer to
    // the same choice.
    QCOMPARE(cart->findChild<QLabel *>(QStringLiteral("walk-in-cart-title"))->text(), QStringLiteral("Pickup Summary"));
    QVERIFY(cart->findChild<QLineEdit *>(QStringLiteral("walk-in-phone"))->isVisible());
    // Typed key by key through the real field, so the next check proves that edits reach the
    // composer.
    QTest::keyClicks(cart->findChild<QLineEdit *>(QStringLiteral("walk-in-phone")), QStringLiteral("0300 1234567"));
    QCOMPARE(screen.model().composer().phone, QStringLiteral("0300 1234567"));
    auto *submit = cart->findChild<AppElevatedButton *>(QStringLiteral("walk-in-submit"));
    QCOMPARE(submit->text(), QStringLiteral("Create Pickup"));
    submit->click();
    // The emptied basket is the sign that the answer was handled; the request is examined only
    // after that.
    QTRY_VERIFY(screen.model().composer().cartLines.isEmpty());
    QCOMPARE(m_backend->count("POST", "/api/v1/admin/orders/dine-in"), 1);
    const bj::object sent = service_test::parsed(m_backend->requests().last().body).as_object();
    QCOMPARE(sent.at("customerPhone"), bj::value("0300 1234567"));
    QCOMPARE(cart->findChild<QLabel *>(QStringLiteral("walk-in-cart-subtitle"))->text(), QStringLiteral("No items added"));
}

void WalkInScreenTest::emptyStateFollowsItsHeight_data()
{
    QTest::addColumn<int>("height"); // -1: unbounded
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("tile");
    // The forms travel as int because the column type is int; the test casts the chosen form the
    // same way.
    const int normal = int(WalkInEmptyState::Form::normal);
    const int compact = int(WalkInEmptyState::Form::compact);
    const int tiny = int(WalkInEmptyState::Form::tiny);
    // A height of -1 becomes an empty optional in the test, meaning no limit, and takes the
    // roomiest form.
    QTest::newRow("unbounded") << -1 << normal << 54;
    QTest::newRow("156") << 156 << normal << 54;
    QTest::newRow("155") << 155 << compact << 42;
    QTest::newRow("118") << 118 << compact << 42;
    QTest::newRow("117") << 117 << tiny << 34;
    QTest::newRow("100") << 100 << tiny << 34;
}

void WalkInScreenTest::emptyStateFollowsItsHeight()
{
    QFETCH(int, height);
    QFETCH(int, form);
    QFETCH(int, tile);
    const WalkInEmptyState::Form chosen = WalkInEmptyState::formFor(height < 0 ? std::nullopt : std::optional<int>(height));
    QCOMPARE(int(chosen), form);
    QCOMPARE(WalkInEmptyState::look(chosen).tile, tile);
    // Only the tiny form cuts the message to one line.
    QCOMPARE(WalkInEmptyState::look(chosen).messageLines, chosen == WalkInEmptyState::Form::tiny ? 1 : 2);
    if (height > 0) {
        // A widget of that height takes the same form.
        WalkInEmptyState state(LineIcon::bag, QStringLiteral("Basket is empty"), QStringLiteral("Tap any menu item."));
        // The form follows from resize alone; the widget is never shown here.
        state.resize(300, height);
        QCOMPARE(int(state.form()), form);
    }
}

void WalkInScreenTest::cartPanelSharesItsHeightBelow760_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("split");
    QTest::newRow("700") << 700 << true;
    QTest::newRow("759") << 759 << true;
    QTest::newRow("760") << 760 << false;
    QTest::newRow("800") << 800 << false;
}

// Below a panel height of 760 the lines and the footer get equal shares and the footer scrolls.
// From 760 up the footer takes its full height and the lines get what remains.
void WalkInScreenTest::cartPanelSharesItsHeightBelow760()
{
    QFETCH(int, height);
    QFETCH(bool, split);
    WalkInOrderModel model(std::make_shared<WalkInScreenSource>());
    // Delivery shows the most fields, so the footer's own height is well above a half.
    model.setComposerState([](WalkInComposer &c) { c.orderType = WalkInOrderType::delivery; });
    // The panel holds a pointer to the model, so the model is declared first and therefore
    // destroyed last.
    WalkInCartPanel panel(&model, false);
    panel.resize(360, height);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QScrollArea *lines = panel.linesArea();
    QScrollArea *footer = panel.footerArea();
    const int natural = footer->widget()->sizeHint().height();
    if (split) {
        // One pixel of difference is allowed because an odd height cannot be halved: 501 would
        // give 250 and 251.
        QTRY_VERIFY2(std::abs(lines->height() - footer->height()) <= 1,
                     qPrintable(QStringLiteral("%1 / %2").arg(lines->height()).arg(footer->height())));
        // Without this, equal heights could be a coincidence; it proves the footer was cut below
        // what its content asks for.
        QVERIFY(natural > footer->height());
    } else {
        QTRY_COMPARE(footer->height(), natural);
        QVERIFY(lines->height() > 0);
    }
    // The empty basket's state sits in the lines area and sizes itself from it.
    auto *empty = panel.findChild<WalkInEmptyState *>(QStringLiteral("walk-in-cart-empty"));
    QVERIFY(empty && empty->isVisible());
    QCOMPARE(empty->form(), WalkInEmptyState::formFor(empty->height()));
    saveScreenshot(&panel, QStringLiteral("walk_in_cart_%1").arg(height));
}

// On a narrow window the basket opens in a sheet from "Review"; Escape closes it as a click on
// the dim area does.
void WalkInScreenTest::basketSheetClosesOnEscape()
{
    QWidget window;
    window.resize(600, 900);
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(window.rect());
    rootNavigatorKey().attach(navigator);
    // Declared after the window, so it runs before the window and its navigator are destroyed,
    // also when a failed check returns early.
    const auto detach = qScopeGuard([] { rootNavigatorKey().attach(nullptr); });
    auto *screen = new WalkInOrderScreen(std::make_shared<WalkInScreenSource>());
    navigator->push(screen);
    window.show();
    window.activateWindow();
    // Key events and focus need an active window, so this wait comes before the interaction.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_VERIFY(!screen->model().loading());
    screen->model().addCartLine(*ItemConfiguratorState(*screen->model().currentMenuItem(QStringLiteral("i1"))).submit());
    auto *review = screen->findChild<AppOutlinedButton *>(QStringLiteral("walk-in-bar-review"));
    QTRY_VERIFY(review && review->isVisible() && review->isEnabled());
    QTest::mouseClick(review, Qt::LeftButton);
    // Turns null if the sheet is deleted, which lets the last check accept both a deleted and a
    // hidden sheet.
    QPointer<QWidget> sheet;
    // Searched from the window, because the sheet need not be a child of the screen. The inner
    // parentheses make the assignment part of the condition.
    QTRY_VERIFY((sheet = window.findChild<QWidget *>(QStringLiteral("walk-in-summary-sheet"))) && sheet->isVisible());
    // A kit button's press drops the keyboard focus: the key then goes to the window.
    auto *clear = sheet->findChild<AppTextButton *>(QStringLiteral("walk-in-cart-clear"));
    QVERIFY(clear);
    QTest::mouseClick(clear, Qt::LeftButton);
    QTRY_VERIFY(screen->model().composer().cartLines.isEmpty());
    // Emptying the basket must not close the sheet, or the Escape below would have nothing to
    // prove.
    QVERIFY(sheet->isVisible());
    // The focus widget may be null after the click, in which case the window itself gets the key.
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QTest::keyClick(target, Qt::Key_Escape);
    QTRY_VERIFY(!sheet || !sheet->isVisible());
    // Closing the sheet frees the button again, even with an empty basket.
    QTRY_VERIFY(review->isEnabled());
}

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
KORVELIN_TEST(WalkInScreenTest)
#include "walk_in_screen_test.moc"
