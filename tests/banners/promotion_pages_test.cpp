/*
 * Drives the promotions list, the promotion editor and the banner option sheet as real widgets in
 * a shown window, against a fake back end. Each test slot builds a PromotionPagesWindow, which
 * scripts the replies and restores a session before the window appears, then pushes a page and
 * waits for a named widget through shownPromoChild. The delete dialog and the option sheet are
 * coroutine tasks: a test starts one, works its widgets, and only then runs the task to its end.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "navigation/app_navigator.h"
#include "screens/promotions/banner_option_sheet.h"
#include "screens/promotions/promotion_edit_screen.h"
#include "screens/promotions_screen.h"
#include "widgets/handle_drag_column.h"
#include "widgets/status_pill.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

namespace {

// The rows carry the cases bannersList checks: t1 has a null branch and counts as tenant-wide, b1
// is a plain active banner of branch A, b2 is inactive with an empty title. Changing a row shifts
// the expected counts and texts there.
const QByteArray kPagesBanners = R"({"banners":[
  {"id":"t1","branchId":null,"title":"Iftar deals in every branch","displayOrder":0,"active":true,"actionType":"EXTERNAL_URL"},
  {"id":"b1","branchId":"A","title":"Karahi Night","subtitle":"Chicken Karahi for two","displayOrder":1,"active":true,"actionType":"ITEM"},
  {"id":"b2","branchId":"A","title":"","displayOrder":2,"active":false,"actionType":"BRAND","bannerType":"THIN"}]})";

// f is declared first and so destroyed last: the window goes down while the back end its pages
// talk to still exists.
struct PromotionPagesWindow {
    explicit PromotionPagesWindow(const QString &role)
    {
        // The replies are registered before the session is restored and before a page can ask, so
        // an early request for one of these paths finds its answer.
        f.backend.on("GET", "/api/v1/menu/banners/manage", FakeBackend::json(200, kPagesBanners));
        f.backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[{"id":"b1","name":"Lantern"}]})"));
        f.backend.on("GET", "/api/v1/menu/items/sync", FakeBackend::json(200, R"({"items":[]})"));
        f.backend.on("GET", "/api/v1/menu/categories", FakeBackend::json(200, R"({"categories":[]})"));
        f.restoreSession(QStringLiteral("u-1"), role, QStringLiteral("t-1"), {}, kBranchA);
        window.resize(1320, 860);
        navigator = new AppNavigator(&window);
        navigator->setGeometry(0, 0, 1320, 860);
        window.show();
    }
    OrderServicesFixture f;
    QWidget window;
    AppNavigator *navigator = nullptr;
};

// Looks the child up again on each poll, for up to 3 seconds, because pages and dialogs may create
// it late. Gives null on a time-out, so callers verify the pointer before using it.
template<class T>
T *shownPromoChild(QWidget &window, const QString &name)
{
    T *found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            found = window.findChild<T *>(name);
            return found && found->isVisible();
        },
        3000);
    // After a time-out the pointer may still name a widget that exists but is hidden; that counts
    // as not found.
    return found && found->isVisible() ? found : nullptr;
}

// Builds categories × perCategory options, grouped in category order. With c = 1 and i = 3 the
// option is "i1-3", labelled "Chicken 103", under "Category 1".
QList<BannerActionOption> pagesMenuOptions(int categories, int perCategory)
{
    QList<BannerActionOption> options;
    for (int c = 0; c < categories; ++c) {
        for (int i = 0; i < perCategory; ++i) {
            BannerActionOption option;
            option.id = QStringLiteral("i%1-%2").arg(c).arg(i);
            // Odd positions are "Chicken", even ones "Paneer", so the labels starting with
            // "Chicken 10" are 101, 103 and 105 when a category has six options.
            option.label = QStringLiteral("%1 %2").arg(i % 2 ? QStringLiteral("Chicken") : QStringLiteral("Paneer")).arg(c * 100 + i);
            option.groupKey = QStringLiteral("c%1/others").arg(c);
            option.groupLabel = QStringLiteral("Category %1").arg(c);
            options.append(option);
        }
    }
    return options;
}

} // namespace

class PromotionPagesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void bannersList();
    void editorArrangementAndDelete();
    void optionSheet();
};

void PromotionPagesTest::bannersList()
{
    PromotionPagesWindow w(QStringLiteral("BRANCH_MANAGER"));
    auto *screen = new PromotionsScreen;
    w.navigator->push(screen);
    HandleDragColumn *list = shownPromoChild<HandleDragColumn>(w.window, QStringLiteral("promotions-list"));
    QVERIFY(list);
    QCOMPARE(list->rows().size(), 3);
    // For a manager the tenant-wide banner is locked: no handle, a lock with its tooltip.
    QWidget *locked = list->rows().first();
    QCOMPARE(locked->objectName(), QStringLiteral("promo_t1"));
    QVERIFY(!locked->findChild<DragHandle *>());
    QCOMPARE(locked->findChild<QWidget *>(QStringLiteral("promo-lock"))->toolTip(), QStringLiteral("Tenant-wide · View only"));
    QVERIFY(list->rows().at(1)->findChild<DragHandle *>());
    // b2 has an empty title, so its row shows the fallback text.
    QCOMPARE(list->rows().at(2)->findChild<QLabel *>(QStringLiteral("promo-title"))->text(), QStringLiteral("Promotion"));
    QCOMPARE(list->rows().at(2)->findChild<StatusPill *>(QStringLiteral("promo-status"))->text(), QStringLiteral("Inactive"));
    // Counts t1 and b1; the inactive b2 is listed but not counted.
    QCOMPARE(w.window.findChild<StatusPill *>(QStringLiteral("promotions-active"))->text(), QStringLiteral("2 active"));
    QCOMPARE(w.window.findChild<QLabel *>(QStringLiteral("promotions-hint"))->text(), QStringLiteral("Drag handles to reorder"));
    QCOMPARE(w.window.findChild<QWidget *>(QStringLiteral("promotions-add"))->size(), QSize(176, 40));
    saveScreenshot(&w.window, QStringLiteral("banners/promotions_list"));
}

void PromotionPagesTest::editorArrangementAndDelete()
{
    PromotionPagesWindow w(QStringLiteral("TENANT_OWNER"));
    auto *page = new PromotionEditScreen(PromoAdmin::fromApi(parseJson(R"({"id":"t1","branchId":null,"title":"Iftar",
        "actionType":"EXTERNAL_URL","actionUrl":"https://social.example/iftar","bannerType":"STANDARD","active":true})")
                                                                 ->as_object()));
    w.navigator->push(page);
    QVERIFY(shownPromoChild<QWidget>(w.window, QStringLiteral("promotion-image-column")));
    QTRY_COMPARE(page->arrangement(), PromotionEditScreen::Arrangement::sideBySide);
    // The brands arrive from the back end after the page is shown; waiting here keeps their
    // loading out of the checks and the screenshot.
    QTRY_VERIFY(!page->model()->loadingBrands());
    QCOMPARE(w.window.findChild<QLabel *>(QStringLiteral("promotion-scope-text"))->text(), QStringLiteral("Tenant-wide banner"));
    QCOMPARE(w.window.findChild<QLineEdit *>(QStringLiteral("promotion-action-url"))->text(),
             QStringLiteral("https://social.example/iftar"));
    QCOMPARE(w.window.findChild<QLabel *>(QStringLiteral("promotion-mobile-badge"))->text(), QStringLiteral("1536×1024 PNG"));
    saveScreenshot(&w.window, QStringLiteral("banners/promotion_editor"));
    // Going from STANDARD to THIN changes the required mobile size from 1536×1024 to 1300×450, so
    // the page asks for a new image. The caption is waited for first, and the badge is then
    // compared at once.
    page->model()->setBannerType(QStringLiteral("THIN"));
    QTRY_COMPARE(w.window.findChild<QLabel *>(QStringLiteral("promotion-mobile-caption"))->text(),
                 QStringLiteral("Select a new mobile image to match this banner layout."));
    QCOMPARE(w.window.findChild<QLabel *>(QStringLiteral("promotion-mobile-badge"))->text(), QStringLiteral("1300×450 PNG"));
    QCOMPARE(PromotionEditScreen::imageColumnWidth(1100), 500);
    QCOMPARE(PromotionEditScreen::imageColumnWidth(950), 450);
    QCOMPARE(PromotionEditScreen::imageColumnWidth(760), 320);

    // Drops what loading the page sent, so the loop at the end sees only requests recorded from
    // here on.
    w.f.backend.clearRequests();
    {
        // The task stays pending on the dialog's answer. Running it to its end before the click on
        // Cancel would wait for an answer nobody gives.
        QCoro::Task<void> deleting = page->model()->deleteBanner();
        QWidget *dialog = shownPromoChild<QWidget>(w.window, QStringLiteral("promotion-delete-dialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("promotion-delete-message"))->text(),
                 QStringLiteral("Remove this promotion from all branches? Its banner images will also be deleted."));
        saveScreenshot(&w.window, QStringLiteral("banners/promotion_delete_dialog"));
        // Escape does not close it; Cancel does, without a request.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());
        QTest::mouseClick(dialog->findChild<QWidget *>(QStringLiteral("promotion-delete-cancel")), Qt::LeftButton);
        // Finishes the task before the requests are examined, so a write sent after the dialog
        // closed would be seen too.
        runTaskVoid(std::move(deleting));
    }
    // Only writes count: a read the page started earlier may still land.
    for (const auto &request : w.f.backend.requests())
        QVERIFY2(request.method == "GET", QByteArray(request.method + ' ' + request.rawTarget).constData());
}

void PromotionPagesTest::optionSheet()
{
    PromotionPagesWindow w(QStringLiteral("TENANT_OWNER"));
    BannerOptionSheetRequest request;
    request.options = pagesMenuOptions(4, 6);
    // Index 1 is "i0-1", the second option of the first category, which is row 2 of the unfiltered
    // list.
    request.options[1].enabled = false;
    request.options[1].description = QStringLiteral("Not sold today");
    request.title = QStringLiteral("Select Menu Item");
    request.searchHint = QStringLiteral("Search menu item");
    request.selectedId = QStringLiteral("i0-2");
    request.prioritizeItemMatches = true;
    auto *page = new QWidget;
    w.navigator->push(page);
    QCoro::Task<std::optional<QString>> picking = BannerOptionSheet::show(page, request);
    auto *sheet = shownPromoChild<BannerOptionSheet>(w.window, QStringLiteral("banner-option-sheet"));
    QVERIFY(sheet);
    // One heading row for each of the 4 categories plus the 24 options.
    QCOMPARE(sheet->listModel()->rowCount(), 4 + 24);
    saveScreenshot(&w.window, QStringLiteral("banners/option_sheet"));
    QTest::keyClicks(sheet->searchField(), QStringLiteral("chicken 10"));
    QVERIFY(sheet->listModel()->rowCount() > 0);
    // Search results keep their headings: the first row is a heading, not an option.
    QCOMPARE(sheet->listModel()->data(sheet->listModel()->index(0, 0), BannerOptionListModel::headingRole).toBool(), true);
    sheet->searchField()->setText(QStringLiteral("zzzz qqq"));
    QVERIFY(!sheet->listView()->isVisible());
    QVERIFY(sheet->findChild<QLabel *>(QStringLiteral("banner-option-empty"))->isVisible());
    // Brings the whole list back, which the row numbers below rely on: row 0 is the first heading,
    // row 1 "i0-0", row 2 the disabled "i0-1", row 3 "i0-2".
    sheet->searchField()->clear();
    // A disabled row does not answer; an enabled one closes the sheet with its id.
    sheet->pickRow(2);
    QVERIFY(sheet->isVisible());
    sheet->pickRow(3);
    // Row 3 is also the preselected option, so picking the current choice still answers with its
    // id rather than with nothing.
    QCOMPARE(runTask(std::move(picking)), std::optional<QString>(QStringLiteral("i0-2")));
}

KORVELIN_TEST(PromotionPagesTest)
#include "promotion_pages_test.moc"
