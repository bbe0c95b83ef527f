/*
 * Tests the catalog transfer page at two levels: the small widgets it is built from, and the whole
 * screen driven through its model against a fake HTTP backend. Before each test or data row,
 * init() builds a new signed-in session and its services and registers the menu replies. The
 * screen tests pick source, destination and category through the model, wait for the widgets to
 * catch up, and save screenshots at a wide and a narrow size. One backend serves the whole class,
 * while cleanup() takes the per-test objects down in an order that keeps borrowed pointers valid.
 */
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "transfers_fixture.h"

#include "screens/catalog_transfers/catalog_transfers_settings_card.h"
#include "screens/catalog_transfers_screen.h"
#include "services/admin_appearance_service.h"
#include "services/catalog_transfer_service.h"
#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "widgets/app_loading_buttons.h"
#include "screens/catalog_transfers/catalog_transfer_ui.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace transfers_test;

namespace {

// The brand and category ids contain letters in their last group, so they cannot equal an id from
// screenItemId(), which pads with decimal digits.
const QString kScreenBrandA = QStringLiteral("00000000-0000-4000-8000-00000000000a");
const QString kScreenBrandB = QStringLiteral("00000000-0000-4000-8000-00000000000b");
const QString kScreenCategory = QStringLiteral("00000000-0000-4000-8000-000000000c01");

// Pads n with zeros to twelve decimal digits, so 3 gives an id ending in 000000000003. The ids
// served by init() and the ids the tests look for both come from here, which keeps them in step.
QString screenItemId(int n)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

} // namespace

// The transfer page's parts and views: the kit's arrangements at their widths, the recent
// tiles, the settings card's permission, and each view drawn wide and narrow.
class CatalogTransfersScreenTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // With animations off, a check or a screenshot does not catch a transition half way.
        AppMotion::setAnimationsEnabled(false);
        // The backend has to be running before its base URL is handed to ApiHandler on the next
        // line.
        QVERIFY(m_backend.start());
        ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
    }
    void init()
    {
        // The backend outlives each test, so a route added by one test, such as the preview reply,
        // would still answer in the next one if it were not cleared here.
        m_backend.clearRoutes();
        m_backend.clearRequests();
        m_session = std::make_unique<TransferSession>();
        // The appearance service is given a pointer to the session's prefs, so the session must be
        // created first and destroyed later.
        m_appearance = std::make_unique<AdminAppearanceService>(&m_session->prefs);
        AdminAppearanceService::setInstance(m_appearance.get());
        m_session->signIn();
        m_service = std::make_unique<CatalogTransferService>();
        // A multi-brand tenant with two brands gives the wizard a source and a different
        // destination to choose.
        m_backend.on("GET", "/api/v1/menu/tenant-capabilities", FakeBackend::json(200, R"({"uiType":{"code":"MULTI_BRAND"}})"));
        m_backend.on("GET", "/api/v1/menu/brands",
                     FakeBackend::json(200, QStringLiteral(R"({"brands":[{"id":"%1","name":"Karachi Kitchen"},)"
                                                           R"({"id":"%2","name":"Grill House"}]})")
                                                .arg(kScreenBrandA, kScreenBrandB)
                                                .toUtf8()));
        m_backend.on("GET", "/api/v1/menu/branches", FakeBackend::json(200, R"({"content":[],"last":true})"));
        m_backend.on("GET", "/api/v1/menu/categories",
                     FakeBackend::json(200, QStringLiteral(R"({"categories":[{"id":"%1","name":"Curries"}]})").arg(kScreenCategory).toUtf8()));
        m_backend.on("GET", "/api/v1/menu/categories/" + kScreenCategory.toUtf8() + "/subcategories",
                     FakeBackend::json(200, R"({"subcategories":[]})"));
        // Builds twelve item objects by hand, with a comma before each one but the first. Item 3
        // is the one whose name contains "Karahi", which the search test relies on, and item 4 is
        // the one marked inactive.
        QByteArray rows;
        for (int i = 1; i <= 12; ++i)
            rows += (i > 1 ? "," : "")
                + QStringLiteral(R"({"id":"%1","name":"%2","categoryId":"%3"%4})")
                      .arg(screenItemId(i), i == 3 ? QStringLiteral("Chicken Karahi") : QStringLiteral("Dish %1").arg(i),
                           kScreenCategory, i == 4 ? QStringLiteral(R"(,"isActive":false)") : QString())
                      .toUtf8();
        m_backend.on("GET", "/api/v1/menu/items", FakeBackend::json(200, "{\"content\":[" + rows + "],\"last\":true}"));
    }
    void cleanup()
    {
        // The order matters: the service goes first, the global instance is cleared before the
        // object behind it is freed, and the session goes last because the appearance service was
        // given a pointer to its prefs.
        m_service.reset();
        AdminAppearanceService::setInstance(nullptr);
        m_appearance.reset();
        m_session.reset();
    }
    // The base URL override is static state that would outlive this class, so it is dropped at the
    // end.
    void cleanupTestCase() { ApiHandler::setBaseUrlForTesting(std::nullopt); }

    void kitArrangements_data()
    {
        // Each row gives a width, a scale and the two arrangements expected there. The limits grow
        // with the scale: 780 for side-by-side columns and 480 for the step row, both inclusive,
        // so 779.9 and 479.9 fall just short.
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("columns");
        QTest::addColumn<bool>("stepRow");
        QTest::newRow("780") << 780.0 << 1.0 << true << true;
        QTest::newRow("779.9") << 779.9 << 1.0 << false << true;
        QTest::newRow("480") << 480.0 << 1.0 << false << true;
        QTest::newRow("479.9") << 479.9 << 1.0 << false << false;
        // 1200 at scale 2 counts as 600, which is too narrow for columns but wide enough for the
        // step row. 1560 lands exactly on the column limit, and 959 counts as 479.5, below both.
        QTest::newRow("1200 at scale 2") << 1200.0 << 2.0 << false << true;
        QTest::newRow("1560 at scale 2") << 1560.0 << 2.0 << true << true;
        QTest::newRow("959 at scale 2") << 959.0 << 2.0 << false << false;
    }
    void kitArrangements()
    {
        QFETCH(double, width);
        QFETCH(double, scale);
        QTEST(CatalogTransferColumns::sideBySideAt(width, scale), "columns");
        QTEST(CatalogTransferSteps::rowAt(width, scale), "stepRow");
        // Real widgets have whole-pixel widths, so only the 780 and 480 rows at scale 1 go on to
        // build them. 779.9 would be cut to 779 and test another width.
        if (scale == 1.0 && width == std::floor(width)) {
            // The widgets follow their own width.
            auto *second = new QWidget;
            CatalogTransferColumns columns(new QWidget, second);
            columns.resize(int(width), 300);
            columns.show();
            QTEST(columns.isSideBySide(), "columns");
            // The second panel's x position shows that the layout really moved it beside the first
            // one, not just that the flag says so. The layout may settle after show(), hence the
            // retry.
            QTRY_COMPARE(second->x() > 0, columns.isSideBySide());
            CatalogTransferSteps steps(1);
            steps.resize(int(width), 80);
            steps.show();
            QTEST(steps.isRowForm(), "stepRow");
            // The step index starts at zero, so index 1 reads as step 2. The narrow text is
            // available even here, where the bar is in row form.
            QCOMPARE(steps.narrowText(), QStringLiteral("Step 2 of 3"));
        }
    }

    // The page placeholder's step bar takes the step bar's form for the width it gets.
    void pagePlaceholderStepBar_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("rowForm");
        // 1000 and 400 lie on either side of the 480 limit that kitArrangements() checks for the
        // real step bar.
        QTest::newRow("wide") << 1000 << true;
        QTest::newRow("narrow") << 400 << false;
    }
    void pagePlaceholderStepBar()
    {
        QFETCH(int, width);
        QFETCH(bool, rowForm);
        CatalogTransferLoading page(false, false);
        page.resize(width, 700);
        page.show();
        QWidget *steps = page.findChild<QWidget *>(QStringLiteral("catalog-transfer-loading-steps"));
        QVERIFY(steps);
        // The placeholder publishes its form as a property, and it is polled because the width
        // reaches the inner bar through layout.
        QTRY_COMPARE(steps->property("rowForm").toBool(), rowForm);
        saveScreenshot(&page, QStringLiteral("transfers/page_loading_") + QString::number(width));
    }

    void partsSayWhatTheyShow()
    {
        CatalogTransferBadge plain(QStringLiteral("Needs attention"));
        // A badge created without a colour falls back to the accent colour.
        QCOMPARE(plain.colour(), AppColors::accent());
        CatalogTransferMetric metric(QStringLiteral("Items created"), 7, true);
        QCOMPARE(metric.valueLabel()->palette().color(QPalette::WindowText), QColor(0x16, 0xA3, 0x4A));
        CatalogTransferSteps first(0);
        // The accessible name carries both the step's title and its state, so the current step is
        // not told by looks alone.
        QVERIFY(first.accessibleName().startsWith(QLatin1String("Destination, current step")));
    }

    void recentTilesAndTheWizard()
    {
        // The recent ids must be in the prefs before the screen is built, under the key the
        // service itself reports.
        m_session->prefs.seed(m_service->recentKey(),
                              QStringList{QStringLiteral("3f2b1c0d-aaaa-4bbb-8ccc-1234567890ab"), QStringLiteral("short")});
        CatalogTransfersScreen screen(m_service.get());
        screen.resize(1300, 900);
        screen.show();
        QTRY_COMPARE(screen.model()->view(), CatalogTransfersModel::View::wizard);
        QTRY_VERIFY(!screen.findChildren<QLabel *>(QStringLiteral("catalog-transfers-recent-title")).isEmpty());
        QStringList titles;
        for (const QLabel *label : screen.findChildren<QLabel *>(QStringLiteral("catalog-transfers-recent-title")))
            titles << label->text();
        // A long id is shown as its first eight characters in capitals, so 3f2b1c0d-aaaa-...
        // becomes 3F2B1C0D. The five-character id is shown as it is.
        QCOMPARE(titles, QStringList({"Transfer 3F2B1C0D", "Transfer short"}));

        runTask(screen.model()->changeSource(kScreenBrandA));
        runTask(screen.model()->changeDestination(kScreenBrandB));
        runTask(screen.model()->changeCategory(kScreenCategory));
        // All twelve items are listed, the inactive item 4 among them.
        QTRY_COMPARE(screen.rowsView()->model()->rowCount(), 12);
        QTRY_VERIFY(screen.rowsView()->isVisible());
        // A click on a row selects it; the search keeps the selection and narrows the list.
        const QModelIndex third = screen.rowsView()->model()->index(2, 0);
        // The click below needs a laid-out, enabled row. With an empty rectangle, its centre would
        // not lie on the row.
        QTRY_VERIFY(screen.rowsView()->isEnabled() && !screen.rowsView()->visualRect(third).isEmpty());
        QTest::mouseClick(screen.rowsView()->viewport(), Qt::LeftButton, {}, screen.rowsView()->visualRect(third).center());
        // The third row is item 3, so the list keeps the order of the reply; sorted by name,
        // Chicken Karahi would have come first.
        QTRY_VERIFY(screen.model()->selected().contains(screenItemId(3)));
        auto *search = screen.findChild<QLineEdit *>(QStringLiteral("catalog-transfers-search"));
        QVERIFY(search && search->isEnabled());
        // Typed in lower case on purpose: the search has to match "Chicken Karahi" regardless of
        // case.
        QTest::keyClicks(search, QStringLiteral("karahi"));
        QTRY_COMPARE(screen.rowsView()->model()->rowCount(), 1);
        QCOMPARE(screen.findChild<QLabel *>(QStringLiteral("catalog-transfers-count"))->text(), QStringLiteral("1 item"));
        // The search field must still be the same widget after filtering. If the list update
        // rebuilt it, the user would lose focus and cursor while typing.
        QCOMPARE(search, screen.findChild<QLineEdit *>(QStringLiteral("catalog-transfers-search")));
        QVERIFY(screen.findChild<AppElevatedButton *>(QStringLiteral("catalog-transfers-preview"))->isEnabled());
        // The scope and content panels stand side by side on a wide page.
        const auto sideBySide = [&screen] {
            // The widgets are looked up again on each call, so the retry below holds no pointer to
            // a widget the screen may have replaced.
            const auto *columns = screen.findChild<CatalogTransferColumns *>();
            const auto *selection = screen.findChild<QWidget *>(QStringLiteral("catalog-transfers-selection"));
            return columns && columns->isVisible() && columns->isSideBySide() && selection && selection->x() > 0;
        };
        QTRY_VERIFY2(sideBySide(), qPrintable(QString::number(screen.findChild<CatalogTransferColumns *>()->width())));
        saveScreenshot(&screen, QStringLiteral("transfers/wizard_wide"));
        screen.resize(700, 900);
        // Gives the event loop time to handle the resize before the picture is taken.
        QTest::qWait(50);
        saveScreenshot(&screen, QStringLiteral("transfers/wizard_narrow"));
    }

    void reviewAndResultViews()
    {
        // The conflict names the same source item as the preview list, and its name-conflict code
        // is what should bring up the rename control checked below.
        m_backend.on("POST", "/api/v1/admin/catalog/transfers/preview",
                     FakeBackend::json(200, QStringLiteral(R"({"canExecute":true,"itemCount":1,"warnings":["Prices differ."],)"
                                                           R"("items":[{"sourceId":"%1","name":"Chicken Karahi","destinationName":"Chicken Karahi"}],)"
                                                           R"("conflicts":[{"code":"ITEM_NAME_CONFLICT","message":"Name taken.","sourceId":"%1"}]})")
                                                .arg(screenItemId(3))
                                                .toUtf8()));
        CatalogTransfersScreen screen(m_service.get());
        screen.resize(1300, 1000);
        screen.show();
        QTRY_COMPARE(screen.model()->view(), CatalogTransfersModel::View::wizard);
        runTask(screen.model()->changeSource(kScreenBrandA));
        runTask(screen.model()->changeDestination(kScreenBrandB));
        runTask(screen.model()->changeCategory(kScreenCategory));
        // Selects through the model, since the mouse path is covered by recentTilesAndTheWizard().
        screen.model()->toggleRow(screenItemId(3), true);
        runTask(screen.model()->check());
        QTRY_VERIFY(screen.findChild<QWidget *>(QStringLiteral("catalog-transfers-review")));
        auto *execute = screen.findChild<AppLoadingButton *>(QStringLiteral("catalog-transfers-execute"));
        QCOMPARE(execute->text(), QStringLiteral("Copy catalog"));
        QVERIFY(screen.findChild<QWidget *>(QStringLiteral("catalog-transfers-conflict-rename")));
        saveScreenshot(&screen, QStringLiteral("transfers/review_wide"));

        // This reply can only be registered after check(), because it repeats the request id of
        // the previewed request. The placeholders are filled in the order request id, source
        // brand, destination brand, item.
        m_backend.on("POST", "/api/v1/admin/catalog/transfers",
                     FakeBackend::json(201, QStringLiteral(R"({"transferId":"t-77","requestId":"%1","operation":"COPY","isReplay":false,)"
                                                           R"("completedAt":"2026-12-17T09:30:00Z","sourceBrandId":"%2","destinationBrandId":"%3",)"
                                                           R"("itemMappings":[{"sourceId":"%4","destinationId":"d-1"}]})")
                                                .arg(screen.model()->previewedRequest()->requestId(), kScreenBrandA, kScreenBrandB, screenItemId(3))
                                                .toUtf8()));
        runTask(screen.model()->execute());
        QTRY_VERIFY(screen.findChild<QWidget *>(QStringLiteral("catalog-transfers-result")));
        saveScreenshot(&screen, QStringLiteral("transfers/result_wide"));
        screen.resize(560, 1000);
        QTest::qWait(50);
        saveScreenshot(&screen, QStringLiteral("transfers/result_narrow"));
    }

    void theCardFollowsThePermission_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("shown");
        QTest::newRow("owner") << "TENANT_OWNER" << true;
        QTest::newRow("manager") << "BRANCH_MANAGER" << true;
        QTest::newRow("dispatcher") << "DISPATCHER" << false;
    }
    void theCardFollowsThePermission()
    {
        QFETCH(QString, role);
        QFETCH(bool, shown);
        // init() has already signed in with the default role. Signing in again before the card is
        // built makes it see the role of this row.
        m_session->signIn(role);
        QWidget host;
        // The host owns the card as its Qt parent and deletes it when it goes out of scope.
        auto *card = new CatalogTransfersSettingsCard(&host);
        host.resize(600, 300);
        host.show();
        // isVisible() is also false while a parent is hidden, so the host has to be shown before
        // this check means anything.
        QCOMPARE(card->isVisible(), shown);
        if (shown)
            saveScreenshot(&host, QStringLiteral("transfers/settings_card"));
    }

private:
    FakeBackend m_backend;
    // Members are destroyed in reverse order, so this declaration order matches the teardown in
    // cleanup() even if that did not run.
    std::unique_ptr<TransferSession> m_session;
    std::unique_ptr<AdminAppearanceService> m_appearance;
    std::unique_ptr<CatalogTransferService> m_service;
};

// The class with Q_OBJECT lives in this .cpp, so its moc output has to be included after it.
KORVELIN_TEST(CatalogTransfersScreenTest)
#include "catalog_transfers_screen_test.moc"
