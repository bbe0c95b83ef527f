/*
 * Runs CatalogTransfersModel on a real CatalogTransferService, with the HTTP back end and the user
 * interface faked. init registers default replies for a tenant with two brands, and a test
 * replaces a route before the call that is to see the new answer. open() builds and loads the
 * model, and chooseOneItem() takes it to the point where a preview is possible. From there check()
 * previews and execute() sends. The tests then read the model's view, error and selection, the
 * recorded requests and the questions noted by TransfersTestUi.
 */
#include "support/test_registry.h"

#include "transfers_fixture.h"

#include "api/admin_api_core.h"
#include "screen_models/catalog_transfers/catalog_transfers_model.h"
#include "services/catalog_transfer_service.h"

#include <QTest>

using namespace transfers_test;

namespace {

// The endings a, b and c01 are hexadecimal digits, so brand and category ids are valid UUIDs that
// cannot equal a decimal id from transfersItemId.
const QString kBrandA = QStringLiteral("00000000-0000-4000-8000-00000000000a");
const QString kBrandB = QStringLiteral("00000000-0000-4000-8000-00000000000b");
const QString kBranch1 = QStringLiteral("00000000-0000-4000-8000-000000000101");
const QString kBranch2 = QStringLiteral("00000000-0000-4000-8000-000000000102");
const QString kCategory = QStringLiteral("00000000-0000-4000-8000-000000000c01");

// Pads n to twelve digits, so the ids keep one length up to the 1001 that selectionLimits reaches.
QString transfersItemId(int n)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// Answers the page's questions as told and remembers what it was asked.
class TransfersTestUi : public CatalogTransfersUi
{
public:
    bool confirmAnswer = true;
    // No value stands for a dismissed dialog. A value set here answers each later question too,
    // until a test changes it.
    std::optional<QString> nameAnswer;
    QList<CatalogTransferConfirmation> confirmations;
    QStringList nameInitials;
    int tops = 0;

    // Answers without suspending, so the model's coroutine passes the question at once. The list
    // also lets a test prove that nothing was asked.
    QCoro::Task<bool> confirm(CatalogTransferConfirmation confirmation) override
    {
        confirmations.append(confirmation);
        co_return confirmAnswer;
    }
    // Keeps the text the dialog would start with, which shows whether the model offered the
    // preview's name or a stored override.
    QCoro::Task<std::optional<QString>> askName(QString, QString, QString initial) override
    {
        nameInitials.append(initial);
        std::optional<QString> answer = nameAnswer;
        co_return answer;
    }
    void scrollToTop(bool) override { ++tops; }
    void scrollToBottom() override { }
};

} // namespace

// The transfer page's state over the fake back end: loading, scope changes, selection,
// preview and staleness, execution with its confirmation, retry and conflict refresh, and the
// account the page was opened for.
class CatalogTransfersModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_backend.start());
        ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
    }
    void init()
    {
        m_backend.clearRoutes();
        m_backend.clearRequests();
        // Assigned in place: open() gives the model the address of m_ui, so answers and records
        // are reset without moving the object.
        m_ui = TransfersTestUi();
        m_session = std::make_unique<TransferSession>();
        m_session->signIn();
        m_service = std::make_unique<CatalogTransferService>();
        m_backend.on("GET", "/api/v1/menu/tenant-capabilities", FakeBackend::json(200, R"({"uiType":{"code":"MULTI_BRAND"}})"));
        m_backend.on("GET", "/api/v1/menu/brands",
                     FakeBackend::json(200, QStringLiteral(R"({"brands":[{"id":"%1","name":"Karachi Kitchen"},)"
                                                           R"({"id":"%2","name":"Grill House"}]})")
                                                .arg(kBrandA, kBrandB)
                                                .toUtf8()));
        // Both branches belong to brand A, the second through brand.id. The route names no query,
        // so it answers for brand B as well, which ends up without branches because rows of
        // another brand are dropped.
        m_backend.on("GET", "/api/v1/menu/branches",
                     FakeBackend::json(200, QStringLiteral(R"({"content":[{"id":"%1","name":"Gulberg","brandId":"%3"},)"
                                                           R"({"id":"%2","name":"Model Town","brand":{"id":"%3"}}],"last":true})")
                                                .arg(kBranch1, kBranch2, kBrandA)
                                                .toUtf8()));
        m_backend.on("GET", "/api/v1/menu/categories",
                     FakeBackend::json(200, QStringLiteral(R"({"categories":[{"id":"%1","name":"Curries"},)"
                                                           R"({"id":"c-old","name":"Old","isActive":false}]})")
                                                .arg(kCategory)
                                                .toUtf8()));
        m_backend.on("POST", "/api/v1/admin/catalog/transfers/preview", FakeBackend::json(200, R"({"canExecute":true})"));
        setItems(3);
    }
    // The model was given raw pointers to m_ui and m_service, so it has to go before the service.
    void cleanup()
    {
        m_model.reset();
        m_service.reset();
        m_session.reset();
    }
    void cleanupTestCase() { ApiHandler::setBaseUrlForTesting(std::nullopt); }

    void aFailedLoadLeavesEverythingUnset()
    {
        m_backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(500, R"({"message":"Brands are down."})"));
        open();
        // The capabilities were read before the brands failed, but nothing half-loaded may show.
        QVERIFY(!m_model->access() && !m_model->pendingRequest() && m_model->recent().isEmpty());
        // The page shows the server's text alone, without the status in brackets that outcomeOf
        // adds in the service tests.
        QCOMPARE(m_model->error().value_or(QString()), QStringLiteral("Brands are down."));
        QCOMPARE(m_model->view(), CatalogTransfersModel::View::loadFailed);
        QCOMPARE(m_ui.tops, 1);

        // "Retry" loads again; field errors follow the message line by line.
        m_backend.on("GET", "/api/v1/menu/brands",
                     FakeBackend::json(422, R"({"message":"Bad scope.","fieldErrors":{"brand":"Unknown brand"}})"));
        runTask(m_model->load());
        QCOMPARE(m_model->error().value_or(QString()), QStringLiteral("Bad scope.\nUnknown brand"));
    }

    // Each row starts from a finished preview and makes one change. destinationBrandKept covers
    // the destination category too, since a category belongs to its brand. rowsKept means rows are
    // listed afterwards: the items route answers for whichever brand is asked, so a new source
    // finds the same three.
    void scopeChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("destinationBrandKept");
        QTest::addColumn<bool>("rowsKept");
        QTest::newRow("mode chip, the same mode again") << "mode" << false << false;
        QTest::newRow("source = current destination") << "sourceIsDestination" << false << true;
        QTest::newRow("another source") << "otherSource" << true << true;
        QTest::newRow("operation") << "operation" << true << true;
        QTest::newRow("resource type") << "resource" << true << true;
    }
    void scopeChanges()
    {
        QFETCH(QString, change);
        QFETCH(bool, destinationBrandKept);
        QFETCH(bool, rowsKept);
        open();
        runTask(m_model->changeSource(kBrandA));
        runTask(m_model->changeDestination(kBrandB));
        runTask(m_model->changeCategory(kCategory));
        m_model->toggleRow(transfersItemId(1), true);
        runTask(m_model->check());
        QVERIFY(m_model->preview() && m_model->stepIndex() == 2);
        QCOMPARE(m_model->destinationCategories().size(), 1); // the inactive one is not offered

        // Some rows choose what is already set: false is the current mode, brand A the current
        // source and ITEMS the current type. They count as scope changes all the same.
        if (change == u"mode")
            m_model->chooseMode(false);
        else if (change == u"sourceIsDestination")
            runTask(m_model->changeSource(kBrandB));
        else if (change == u"otherSource")
            runTask(m_model->changeSource(kBrandA));
        else if (change == u"operation")
            m_model->chooseOperation(QStringLiteral("MOVE"));
        else
            runTask(m_model->chooseResourceType(QStringLiteral("ITEMS")));

        // Every scope change drops the preview.
        QVERIFY(!m_model->preview() && !m_model->previewedRequest());
        // When brand B becomes the source while it is the destination, the destination gives way
        // and takes its category with it.
        QCOMPARE(m_model->destinationBrandId().has_value(), destinationBrandKept);
        QCOMPARE(m_model->destinationCategoryId().has_value(), destinationBrandKept);
        QCOMPARE(m_model->rows().isEmpty(), !rowsKept);
        // The operation keeps the selection; everything else starts it again.
        QCOMPARE(m_model->selected().isEmpty(), change != u"operation");
    }

    void branchScopeNeverPairsABranchWithItself()
    {
        open();
        m_model->chooseMode(true);
        QCOMPARE(m_model->brands().size(), 1); // only Karachi Kitchen has branches
        runTask(m_model->changeSource(kBrandA));
        QCOMPARE(m_model->branches().size(), 2);
        runTask(m_model->chooseSourceBranch(kBranch1));
        m_model->chooseDestinationBranch(kBranch2);
        // In branch mode the two branches are enough; no destination brand or category has been
        // chosen here.
        QVERIFY(m_model->destinationReady());
        QCOMPARE(m_model->routeSummary(), QStringLiteral("Gulberg to Model Town"));
        // This is still the row load started by chooseSourceBranch, as choosing the destination
        // branch sends no request. The item query names the branch together with its brand.
        QCOMPARE(m_backend.requests().constLast().query, QByteArray("brandId=") + kBrandA.toUtf8() + "&branchId=" + kBranch1.toUtf8() + "&page=0&size=50");
        // Branch 2 is the destination at this point. Making it the source clears the destination,
        // and the route is not ready until another one is chosen.
        runTask(m_model->chooseSourceBranch(kBranch2));
        QVERIFY(!m_model->destinationBranchId());
        QVERIFY(!m_model->destinationReady());
    }

    void selectionLimits_data()
    {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<int>("limit");
        QTest::newRow("items") << "ITEMS" << 1000;
        QTest::newRow("categories") << "CATEGORIES" << 100;
    }
    void selectionLimits()
    {
        QFETCH(QString, resource);
        QFETCH(int, limit);
        open();
        runTask(m_model->changeSource(kBrandA));
        runTask(m_model->chooseResourceType(resource));
        // Far fewer rows are loaded than the limit allows. toggleRow takes the ids anyway, so the
        // test needs no catalog of a thousand items.
        for (int i = 1; i <= limit; ++i)
            m_model->toggleRow(transfersItemId(i), true);
        QCOMPARE(m_model->selected().size(), limit);
        QVERIFY(!m_model->error());
        // One past the limit, so id 1001 or 101, leaves the selection as it was and sets the
        // error.
        m_model->toggleRow(transfersItemId(limit + 1), true);
        QCOMPARE(m_model->selected().size(), limit);
        QCOMPARE(m_model->error().value_or(QString()), CatalogTransfersModel::limitReached);
        // Taking one id out makes room, so the id refused before now goes in and the error clears.
        m_model->toggleRow(transfersItemId(1), false);
        m_model->toggleRow(transfersItemId(limit + 1), true);
        QVERIFY(m_model->selected().contains(transfersItemId(limit + 1)));
        QVERIFY(!m_model->error());
    }

    void renameAndSwitchesOnlyMarkThePreviewStale()
    {
        m_backend.on("POST", "/api/v1/admin/catalog/transfers/preview",
                     FakeBackend::json(200, QStringLiteral(R"({"canExecute":true,"itemCount":1,"inventoryLinkedItemIds":["x"],)"
                                                           R"("items":[{"sourceId":"%1","name":"Karahi","destinationName":"Karahi"}],)"
                                                           R"("conflicts":[{"code":"ITEM_NAME_CONFLICT","sourceId":"%1"},)"
                                                           R"({"code":"ITEM_NAME_CONFLICT","sourceId":"gone"}]})")
                                                .arg(transfersItemId(1))
                                                .toUtf8()));
        chooseOneItem();
        runTask(m_model->check());
        QVERIFY(m_model->previewedRequest() && !m_model->previewStale());
        const QList<bj::object> conflicts = m_model->preview()->conflicts();
        // The second conflict names a source that is not among the preview's items, so there is
        // nothing to rename; the first names item 1, which is.
        QVERIFY(!m_model->renameTargetFor(conflicts.at(1)));
        const std::optional<CatalogTransferRenameTarget> target = m_model->renameTargetFor(conflicts.at(0));
        QVERIFY(target && !target->category);

        // A dismissed rename changes nothing; a given name is stored and the preview goes stale.
        runTask(m_model->rename(*target));
        QVERIFY(!m_model->previewStale());
        m_ui.nameAnswer = QStringLiteral("Karahi (Grill)");
        runTask(m_model->rename(*target));
        QVERIFY(m_model->previewStale() && m_model->preview());
        QCOMPARE(m_model->itemNameOverrides().value(transfersItemId(1)), QStringLiteral("Karahi (Grill)"));
        runTask(m_model->rename(*target));
        // The dialog starts from the preview's destinationName as long as there is no override,
        // twice here because the first rename was dismissed. The third time it starts from the
        // stored override.
        QCOMPARE(m_ui.nameInitials, QStringList({"Karahi", "Karahi", "Karahi (Grill)"}));

        // "Check changes" previews again, with the override.
        runTask(m_model->check());
        QVERIFY(!m_model->previewStale());
        const bj::object sent = parsed(m_backend.requests().constLast().body).as_object();
        // Overrides are keyed by the id of the source item, the same id the conflict carried.
        QCOMPARE(sent.at("itemNameOverrides").as_object().at(jstr(transfersItemId(1))), bj::value("Karahi (Grill)"));
        m_model->setResetInventoryTracking(true);
        QVERIFY(m_model->previewStale());

        // A selection change drops it.
        m_model->toggleRow(transfersItemId(2), true);
        QVERIFY(!m_model->preview());
        // Names and the reset choice were made for the old selection, so they go with the preview.
        // A rename or the switch alone leaves the old preview visible and marked stale.
        QVERIFY(m_model->itemNameOverrides().isEmpty() && !m_model->resetInventoryTracking());
    }

    // Three spaces trim to nothing and are refused; 255 characters are accepted and 256 are not.
    // An empty stored column stands for no value, since the test turns a missing name into an
    // empty string.
    void nameRule_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // empty: refused
        QTest::newRow("spaces only") << "   "
                                     << "";
        QTest::newRow("256 characters") << QString(256, u'x') << "";
        QTest::newRow("255 characters") << QString(255, u'x') << QString(255, u'x');
        QTest::newRow("trimmed") << "  Grill Karahi "
                                 << "Grill Karahi";
    }
    void nameRule()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QCOMPARE(CatalogTransfersModel::destinationNameFrom(typed).value_or(QString()), stored);
    }

    void aCancelledMoveSendsNothing()
    {
        m_backend.on("POST", "/api/v1/admin/catalog/transfers/preview", FakeBackend::json(200, R"({"canExecute":true})"));
        chooseOneItem();
        // Chosen before check(), because a change of operation drops a preview that is already
        // there.
        m_model->chooseOperation(QStringLiteral("MOVE"));
        runTask(m_model->check());
        m_ui.confirmAnswer = false;
        runTask(m_model->execute());
        QCOMPARE(m_ui.confirmations.size(), 1);
        QCOMPARE(m_ui.confirmations.first().title, QStringLiteral("Move this catalog?"));
        QCOMPARE(m_ui.confirmations.first().subtitle, QStringLiteral("Karachi Kitchen to Grill House"));
        QCOMPARE(m_backend.count("POST", "/api/v1/admin/catalog/transfers"), 0);
        // The preview survives the refusal, so the move can be started again without another
        // check.
        QVERIFY(m_model->previewedRequest());
    }

    void aDroppedConnectionResumesWithTheSameRequest()
    {
        m_backend.on("POST", "/api/v1/admin/catalog/transfers/preview", FakeBackend::json(200, R"({"canExecute":true})"));
        FakeBackend::Reply drop;
        drop.closeWithoutAnswer = true;
        m_backend.on("POST", "/api/v1/admin/catalog/transfers", drop);
        chooseOneItem();
        runTask(m_model->check());
        // Noted before execute(), so that the retry can be held to this id and not to a newly made
        // one.
        const QString requestId = m_model->previewedRequest()->requestId();
        runTask(m_model->execute());
        // A copy asks nothing.
        QVERIFY(m_ui.confirmations.isEmpty());
        // The request was stored before the POST and a lost answer settles nothing, so the page
        // offers to resume it.
        QCOMPARE(m_model->view(), CatalogTransfersModel::View::resume);
        QCOMPARE(m_model->error().value_or(QString()),
                 QStringLiteral("Connection interrupted. Retry the same request; completed transfers will not run twice."));
        QCOMPARE(m_model->pendingSummary(), QStringLiteral("1 items · Karachi Kitchen to Grill House"));

        m_backend.on("POST", "/api/v1/admin/catalog/transfers",
                     FakeBackend::json(200, QStringLiteral(R"({"transferId":"t-9","requestId":"%1","operation":"COPY",)"
                                                           R"("isReplay":true,"itemMappings":[]})")
                                                .arg(requestId)
                                                .toUtf8()));
        // Counted from here instead of assuming 1, so the check on the retry does not depend on
        // how often the dropped attempt went out.
        const int before = m_backend.count("POST", "/api/v1/admin/catalog/transfers");
        runTask(m_model->execute(true));
        QCOMPARE(m_backend.count("POST", "/api/v1/admin/catalog/transfers"), before + 1);
        // Covers the dropped attempt and the retry together. The exact path comparison leaves out
        // the preview, whose path is longer.
        for (const auto &sent : m_backend.requests()) {
            if (sent.method == "POST" && sent.path == "/api/v1/admin/catalog/transfers")
                QCOMPARE(parsed(sent.body).as_object().at("requestId"), bj::value(jstr(requestId)));
        }
        QVERIFY(m_ui.confirmations.isEmpty());
        // A replayed result is shown like a first one: the view changes, the id enters the recent
        // list and the old error is gone.
        QCOMPARE(m_model->view(), CatalogTransfersModel::View::result);
        QCOMPARE(m_model->recent(), QStringList{QStringLiteral("t-9")});
        QVERIFY(!m_model->error());
    }

    void aConflictPrunesTheSelectionAndTheDestination()
    {
        m_backend.on("POST", "/api/v1/admin/catalog/transfers/preview", FakeBackend::json(200, R"({"canExecute":true})"));
        m_backend.on("POST", "/api/v1/admin/catalog/transfers", FakeBackend::json(409, R"({"message":"The catalog changed."})"));
        chooseOneItem();
        m_model->toggleRow(transfersItemId(3), true);
        runTask(m_model->check());
        // Item 3 and the destination category are gone by the time the transfer runs.
        setItems(2);
        m_backend.on("GET", "/api/v1/menu/categories", FakeBackend::json(200, R"({"categories":[]})"));
        runTask(m_model->execute());
        QCOMPARE(m_model->error().value_or(QString()), QStringLiteral("The catalog changed."));
        // The 409 makes the model load rows and categories again. Items 1 and 3 were selected and
        // only 1 is still listed, so the selection shrinks to it; the category is cleared because
        // its list comes back empty.
        QCOMPARE(m_model->selected(), QSet<QString>{transfersItemId(1)});
        QVERIFY(!m_model->destinationCategoryId() && m_model->destinationCategories().isEmpty());
        // A 409 is a final answer, so nothing stays pending, and the page returns to the wizard
        // instead of offering a resume.
        QVERIFY(!m_model->preview() && !m_model->pendingRequest());
        QCOMPARE(m_model->view(), CatalogTransfersModel::View::wizard);
    }

    void anotherAccountDropsEveryLaterResult()
    {
        open();
        runTask(m_model->changeSource(kBrandA));
        FakeBackend::Reply slow = FakeBackend::json(200, R"({"categories":[{"id":"late","name":"Late"}]})");
        // Leaves time to sign in as another user while the categories are on their way.
        slow.delayMs = 300;
        m_backend.on("GET", "/api/v1/menu/categories", slow);
        Running<void> loading(m_model->changeDestination(kBrandB));
        // One more than recorded so far, so the wait ends when the categories request itself has
        // arrived.
        QVERIFY(m_backend.waitForRequests(m_backend.requests().size() + 1));
        // Tenant and role stay the same; another user id is enough for the model to refuse. The
        // late category must not show up in the list.
        m_session->signIn(QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"), QStringLiteral("u2"));
        QTRY_VERIFY(loading.done());
        QVERIFY(!m_model->allowed());
        QCOMPARE(m_model->view(), CatalogTransfersModel::View::refused);
        QVERIFY(m_model->destinationCategories().isEmpty());
        // From here on the model has to stay inert: toggling selects nothing, and the unchanged
        // count shows that a reload sends nothing.
        const int sent = m_backend.requests().size();
        m_model->toggleRow(transfersItemId(1), true);
        runTask(m_model->reloadRows());
        QVERIFY(m_model->selected().isEmpty());
        QCOMPARE(m_backend.requests().size(), sent);
    }

private:
    // Runs load() to its end, so on return the model has either its access data or an error.
    void open()
    {
        m_model = std::make_unique<CatalogTransfersModel>(&m_ui, m_service.get());
        runTask(m_model->load());
    }
    // Brand copy of item 1 into the destination category, ready to preview.
    void chooseOneItem()
    {
        // The order matters: the category is picked from the destination's list, and changing the
        // source empties the selection, so the row comes last.
        open();
        runTask(m_model->changeSource(kBrandA));
        runTask(m_model->changeDestination(kBrandB));
        runTask(m_model->changeCategory(kCategory));
        m_model->toggleRow(transfersItemId(1), true);
        QVERIFY(m_model->canPreview());
    }
    // Serves items 1 to count, all in kCategory, as a single last page. A second call replaces the
    // route but not the rows a model already holds; those change at its next load.
    void setItems(int count)
    {
        QByteArray rows;
        for (int i = 1; i <= count; ++i)
            rows += (i > 1 ? "," : "")
                + QStringLiteral(R"({"id":"%1","name":"Item %2","categoryId":"%3"})").arg(transfersItemId(i)).arg(i).arg(kCategory).toUtf8();
        m_backend.on("GET", "/api/v1/menu/items", FakeBackend::json(200, "{\"content\":[" + rows + "],\"last\":true}"));
        m_backend.on("GET", "/api/v1/menu/categories/" + kCategory.toUtf8() + "/subcategories",
                     FakeBackend::json(200, R"({"subcategories":[]})"));
    }

    FakeBackend m_backend;
    std::unique_ptr<TransferSession> m_session;
    std::unique_ptr<CatalogTransferService> m_service;
    // Built by open() and not by init, so a test can replace routes before the first load.
    std::unique_ptr<CatalogTransfersModel> m_model;
    TransfersTestUi m_ui;
};

// moc output for a Q_OBJECT class in a .cpp file has to be included after the class definition.
KORVELIN_TEST(CatalogTransfersModelTest)
#include "catalog_transfers_model_test.moc"
