/*
 * Checks the edit menu screen from its parts up to the whole: the functions that lay out an item
 * tile and name its controls, then a complete screen over a fixed six-item menu, then the branch
 * name in the header. The tile tests need no window, while the screen tests show a real
 * EditMenuScreen, wait for its model to load and act on widgets found by object name. Before each
 * test init() puts the backend, session and appearance service in place, and cleanup() takes them
 * down in reverse order.
 */
#include "support/coro_test.h"
#include "support/fake_backend.h"
#include "support/screenshot.h"
#include "support/service_session_fixture.h"
#include "support/test_registry.h"

#include "api/api_handler.h"
#include "screen_models/edit_menu/menu_list_model.h"
#include "screens/edit_menu/menu_item_tile.h"
#include "screens/edit_menu/menu_list_view.h"
#include "screens/edit_menu_screen.h"
#include "services/admin_appearance_service.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"
#include "theme/app_motion.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using menutile::TilePart;

namespace {

const QString kScreenCategory = QStringLiteral("c2000000-0000-4000-8000-000000000002");
const QString kScreenDrinks = QStringLiteral("c3000000-0000-4000-8000-000000000003");

// Answers with the same menu whatever scope is asked for. Items 0 to 2 are in Karahi and 3 to 5 in
// Drinks; Mutton Karahi is the one featured item and Seekh Kebab the one unavailable. Tea and tea
// differ only in case, which is what sets off the duplicate warning.
class ScreenSource : public EditMenuCatalogSource
{
public:
    QCoro::Task<QList<bj::object>> fetchItems(QString, std::optional<QString>, std::optional<QString>, bool, Preview) override
    {
        QList<bj::object> maps;
        const char *names[] = {"Chicken Karahi", "Mutton Karahi", "Seekh Kebab", "Tea", "tea", "Mint Lemonade"};
        for (int i = 0; i < 6; ++i) {
            maps.append(bj::object{{"id", jstr(QStringLiteral("e0000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')))},
                                   {"name", names[i]},
                                   {"description", i % 2 ? "" : "Cooked fresh in a wok with tomatoes and green chillies"},
                                   {"categoryId", jstr(i < 3 ? kScreenCategory : kScreenDrinks)},
                                   {"price", 1000},
                                   {"discountPercent", i == 0 ? 15 : 0},
                                   {"isAvailable", i != 2},
                                   {"isFeatured", i == 1},
                                   {"categoryOrderPosition", i}});
        }
        co_return maps;
    }
    QCoro::Task<QList<bj::object>> fetchCategories(QString, std::optional<QString>, bool) override
    {
        co_return QList<bj::object>{bj::object{{"id", jstr(kScreenCategory)}, {"name", "Karahi"}, {"displayOrder", 1}},
                                    bj::object{{"id", jstr(kScreenDrinks)}, {"name", "Drinks"}, {"displayOrder", 2}}};
    }
    QCoro::Task<FeaturedContentType> featuredContentType() override { co_return FeaturedContentType::items; }
};

} // namespace

class EditMenuScreenTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // Off before a screen is built, so the checks need not wait for transitions.
        AppMotion::setAnimationsEnabled(false);
        m_backend = std::make_unique<FakeBackend>();
        QVERIFY(m_backend->start());
        ApiHandler::setBaseUrlForTesting(m_backend->baseUrl());
        m_session = std::make_unique<service_test::ServiceSession>();
        // Built on a pointer to the session's prefs, so it is made after the session and dropped
        // before it.
        m_appearance = std::make_unique<AdminAppearanceService>(&m_session->prefs);
        AdminAppearanceService::setInstance(m_appearance.get());
        BranchService::instance().clearRuntimeState();
        RestaurantBrandService::instance().clearRuntimeState();
        m_backend->on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
        m_backend->on("GET", "/api/v1/menu/branches/me", FakeBackend::json(200, R"({"content":[]})"));
        m_session->signIn();
        BranchService::instance().setSelectedBranchIdForApi(QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7"));
    }
    // Screens are locals of the tests and are gone by now. The appearance service is unset as the
    // shared instance before it is destroyed, so later callers are not handed a dead object.
    void cleanup()
    {
        BranchService::instance().clearRuntimeState();
        RestaurantBrandService::instance().clearRuntimeState();
        AdminAppearanceService::setInstance(nullptr);
        m_appearance.reset();
        m_session.reset();
        ApiHandler::setBaseUrlForTesting(std::nullopt);
        m_backend.reset();
        AppMotion::setAnimationsEnabled(true);
    }

    // At scale 1.0 a width of 900 gives the wide form and 600 the narrow one, where the controls
    // sit below the image. The last two rows keep 900 and change only the state.
    void tileHitAreas_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("selection");
        QTest::addColumn<bool>("featured");
        QTest::addColumn<bool>("actionsBelow");
        QTest::newRow("wide") << 900 << false << true << false;
        QTest::newRow("narrow") << 600 << false << true << true;
        QTest::newRow("wide, categories featured") << 900 << false << false << false;
        QTest::newRow("selection mode") << 900 << true << true << false;
    }
    // Lays out a tile with tileAreas() and feeds the centres of its boxes back to partAt(), so
    // drawing areas and hit testing are held to the same rectangles.
    void tileHitAreas()
    {
        QFETCH(int, width);
        QFETCH(bool, selection);
        QFETCH(bool, featured);
        QFETCH(bool, actionsBelow);
        menutile::TileState state;
        state.selectionMode = selection;
        state.showFeaturedToggle = featured;
        const bool wide = menutile::isWide(width, 1.0);
        const QRect row(0, 0, width, menutile::tileHeight(wide, true, 2, 2, false, 1.0));
        const menutile::TileAreas areas = menutile::tileAreas(row, wide, true, state, false);
        // Each control owns its own 44 × 44 target; the image and text open the editor.
        QCOMPARE(menutile::partAt(areas, state, areas.image.center()), selection ? TilePart::card : TilePart::card);
        // QRect::bottomLeft() is still a pixel of the row, so the row can receive a click here and
        // must match it to no part.
        QCOMPARE(menutile::partAt(areas, state, row.bottomLeft()), TilePart::none); // the gap below the card
        // Selection mode trades the controls for a check box, so the checks on the controls
        // further down do not apply and the row ends here.
        if (selection) {
            QCOMPARE(menutile::partAt(areas, state, areas.check.center()), TilePart::check);
            QVERIFY(areas.availability.isNull() && areas.edit.isNull());
            return;
        }
        QVERIFY(areas.check.isNull());
        // The featured star is left out of this loop because its box is null when the toggle is
        // not shown; it is checked separately below.
        for (const auto &[box, part] : {std::pair{areas.availability, TilePart::availability}, std::pair{areas.handle, TilePart::handle},
                                        std::pair{areas.edit, TilePart::edit}}) {
            QCOMPARE(box.size(), QSize(44, 44));
            QCOMPARE(menutile::partAt(areas, state, box.center()), part);
            QVERIFY(areas.card.contains(box));
            QCOMPARE(box.top() > areas.image.bottom(), actionsBelow);
        }
        QCOMPARE(areas.featured.isNull(), !featured);
        if (featured)
            QCOMPARE(menutile::partAt(areas, state, areas.featured.center()), TilePart::featured);
        QVERIFY(!areas.details.intersects(areas.availability));
        // The narrow form at large text even on a wide row.
        QVERIFY(!menutile::isWide(900, 1.31));
    }

    // One item and one state are changed step by step, so each check rests on the flags set before
    // it and the order matters.
    void controlStatesAndNames()
    {
        MenuItemAdmin item;
        item.name = QStringLiteral("Tea");
        item.isActive = false;
        menutile::TileState state;
        QCOMPARE(menutile::availabilityTooltip(item, state), QStringLiteral("Mark available"));
        QVERIFY(!menutile::featuredEnabled(item, state)); // unavailable and not featured
        item.isFeatured = true;
        QVERIFY(menutile::featuredEnabled(item, state)); // may still be un-featured
        QCOMPARE(menutile::featuredTooltip(item), QStringLiteral("Remove from featured"));
        state.savingAvailability = true;
        // A running availability save locks both switches, though featuredEnabled() allowed the
        // same item just above.
        QVERIFY(!menutile::availabilityEnabled(state) && !menutile::featuredEnabled(item, state));
        QCOMPARE(menutile::availabilityTooltip(item, state), QStringLiteral("Saving availability"));
        QCOMPARE(menutile::handleLabel(state), QStringLiteral("Reordering unavailable for this view"));
        state.canReorder = true;
        QCOMPARE(menutile::handleLabel(state), QStringLiteral("Drag to change item order"));
        state.savingOrder = true;
        // canReorder is still true here, so the saving text takes precedence over the drag hint.
        QCOMPARE(menutile::handleLabel(state), QStringLiteral("Saving item order"));
    }

    void screenShowsTheMenu_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("desktop") << QSize(1440, 900);
        QTest::newRow("tablet") << QSize(1100, 760);
    }
    // Runs the screen at each window size through loading, chips, rows, filters and a selection by
    // long press. The steps share one screen, so each starts from the filters the one before left.
    void screenShowsTheMenu()
    {
        QFETCH(QSize, size);
        EditMenuScreen screen(std::make_shared<ScreenSource>());
        screen.resize(size);
        screen.show();
        MenuListView *list = screen.listView();
        QTRY_VERIFY(!screen.model().loading());
        QTRY_COMPARE(screen.model().items().size(), 6);
        QTRY_VERIFY(list->isVisible());
        auto *warning = screen.findChild<QWidget *>(QStringLiteral("edit-menu-duplicate-warning"));
        QVERIFY(warning && warning->isVisible());
        auto *drinks = screen.findChild<QAbstractButton *>(QStringLiteral("edit-menu-category-") + kScreenDrinks);
        QVERIFY(drinks);
        // The lookup is by base class and object name, so the cast relies on the category buttons
        // being FilterChip objects. Drinks carries the warning because Tea and tea are both in it.
        QVERIFY(static_cast<FilterChip *>(drinks)->isWarning());
        auto *available = screen.findChild<QAbstractButton *>(QStringLiteral("edit-menu-status-available"));
        // All six items but Seekh Kebab.
        QCOMPARE(available->text(), QStringLiteral("Available 5"));
        QCOMPARE(screen.findChild<QAbstractButton *>(QStringLiteral("edit-menu-status-featured"))->text(),
                 QStringLiteral("Featured 1/6"));
        // Rows: two headers, six items, two gaps; one name per card for assistive technology.
        QCOMPARE(list->listModel()->rowCount(), 10);
        // Rows are found by item id, since headers and gaps take up rows too and filtering moves
        // the items.
        const int teaRow = list->listModel()->rowOfItem(QStringLiteral("e0000000-0000-4000-8000-000000000003"));
        QCOMPARE(list->listModel()->data(list->listModel()->index(teaRow), Qt::AccessibleTextRole).toString(), QStringLiteral("Tea"));
        QCOMPARE(list->controlName(teaRow, TilePart::availability), QStringLiteral("Availability for Tea"));
        // The data tag is part of the file name, so the two sizes do not overwrite each other's
        // picture.
        QVERIFY(!saveScreenshot(&screen, QStringLiteral("edit_menu/%1").arg(QTest::currentDataTag())).isEmpty());

        // A status chip narrows the list; the search too, and it stops dragging.
        available->click();
        QTRY_COMPARE(screen.model().filteredItems().size(), 5);
        screen.findChild<QLineEdit *>(QStringLiteral("edit-menu-search"))->setText(QStringLiteral("karahi"));
        // Chicken Karahi and Mutton Karahi, found although the query is in lower case.
        QTRY_COMPARE(screen.model().filteredItems().size(), 2);
        QVERIFY(!list->tile()->stateFor(list->listModel()->rowOfItem(QStringLiteral("e0000000-0000-4000-8000-000000000000"))).canReorder);
        // A long press selects; the toolbar counts the selection.
        screen.findChild<QLineEdit *>(QStringLiteral("edit-menu-search"))->clear();
        // Back to five and not six, because the Available filter is still on.
        QTRY_COMPARE(screen.model().filteredItems().size(), 5);
        const int first = list->listModel()->rowOfItem(QStringLiteral("e0000000-0000-4000-8000-000000000000"));
        // The image has no control of its own and counts as part of the card, so a press there can
        // grow into a long press.
        const QPoint point = list->areasOf(first).image.center();
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, point);
        // Waiting runs the event loop with the button still down, so the hold is noticed before
        // the release; the extra 100 ms leaves some room past the threshold.
        QTest::qWait(MenuListView::holdMs + 100);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, point);
        QVERIFY(screen.model().selectionMode());
        auto *toolbar = screen.findChild<QWidget *>(QStringLiteral("menu-selection-toolbar"));
        QTRY_VERIFY(toolbar->isVisible());
        QCOMPARE(screen.findChild<QLabel *>(QStringLiteral("menu-selection-count"))->text(), QStringLiteral("1 selected"));
        QVERIFY(!saveScreenshot(&screen, QStringLiteral("edit_menu/%1-selection").arg(QTest::currentDataTag())).isEmpty());
    }

    // The subtitle names the branch; where the header cannot hold all of it, the brand before
    // the branch gives way first and the whole name stays in the tooltip.
    void subtitleKeepsTheBranchName_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("cut");
        QTest::newRow("1100: cut") << 1100 << true;
        QTest::newRow("1440: whole") << 1440 << false;
    }
    void subtitleKeepsTheBranchName()
    {
        QFETCH(int, width);
        QFETCH(bool, cut);
        const QString name = QStringLiteral("Copper Pot Kitchen & Charcoal Grill Family Restaurant and Banquet Hall - Model Town Extension Commercial Block East");
        // Takes the place of the empty list from init(), so it is set before the screen is built.
        // The id must be the branch selected in init(). The name goes into the JSON unescaped,
        // which works because it holds no quote or backslash.
        m_backend->on("GET", "/api/v1/menu/branches/me",
                      FakeBackend::json(200, R"({"branches":[{"id":"7c9e6679-7425-40de-944b-e07fc1f90ae7","name":")" + name.toUtf8() + R"("}]})"));
        EditMenuScreen screen(std::make_shared<ScreenSource>());
        screen.resize(width, 800);
        screen.show();
        auto *subtitle = screen.findChild<QLabel *>(QStringLiteral("edit-menu-subtitle"));
        QVERIFY(subtitle);
        // The model has the full name at either width; only the label's text is shortened.
        QTRY_COMPARE(screen.model().subtitle(), name);
        QTRY_VERIFY(!screen.model().loading());
        // Retried because the label's width and text may still change while the layout settles. A
        // text that fits could also have lost the branch, so the next check asks for that ending.
        QTRY_VERIFY2(subtitle->fontMetrics().horizontalAdvance(subtitle->text()) <= subtitle->width(), qPrintable(subtitle->text()));
        QVERIFY2(subtitle->text().endsWith(QStringLiteral("Model Town Extension Commercial Block East")), qPrintable(subtitle->text()));
        QCOMPARE(subtitle->text() != name, cut);
        // The tooltip is filled only when the text was cut and must be empty when the whole name
        // shows.
        QCOMPARE(subtitle->toolTip(), cut ? name : QString());
    }

private:
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<service_test::ServiceSession> m_session;
    std::unique_ptr<AdminAppearanceService> m_appearance;
};

KORVELIN_TEST(EditMenuScreenTest)
#include "edit_menu_screen_test.moc"
