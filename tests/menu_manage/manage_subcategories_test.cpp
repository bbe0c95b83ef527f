/*
 * Drives the subcategory list model of one menu category against a fake HTTP backend and a
 * scripted user interface, then checks the rows, the requests sent and the error state. Tests of
 * the model's operations build the fixture first, since it registers the list reply and restores
 * the session, then the model. Replies are registered before the operation that needs them, and a
 * later one for the same method and path takes over. Loading, adding and toggling run to
 * completion, while drop() and moveBy() return before their saving ends and are polled.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/service_session_fixture.h"
#include "support/test_registry.h"

#include "screen_models/edit_menu/manage_subcategories_model.h"
#include "services/admin_session.h"

#include <QTest>

namespace {

const QString kCategory = QStringLiteral("c1000000-0000-4000-8000-000000000001");
const QByteArray kSubs = "/api/v1/menu/categories/c1000000-0000-4000-8000-000000000001/subcategories";

// Answers the model's questions from preset fields and records what it was asked, so no dialog
// opens.
class FakeSubcategoriesUi : public ManageSubcategoriesUi
{
public:
    QCoro::Task<std::optional<bj::object>> openEditor(std::optional<MenuSubcategory>, qint64 next,
                                                      QList<MenuSubcategory>) override
    {
        nextOrders.append(next);
        co_return body;
    }
    QCoro::Task<bool> confirm(QString title, QString) override
    {
        titles.append(title);
        co_return answer;
    }
    QString cleanErrorText(const QString &text) const override { return text.trimmed(); }

    std::optional<bj::object> body;
    bool answer = true;
    QList<qint64> nextOrders;
    QStringList titles;
};

// Wraps the entries in the list envelope; an empty string gives an empty but valid array.
QByteArray listOf(const char *entries)
{
    return QByteArray(R"({"subcategories":[)") + entries + "]}";
}

struct SubcategoriesFixture {
    SubcategoriesFixture()
    {
        // Old comes last although its order is 0, so the expected order Old, Veg, Meat shows that
        // the model sorts. Veg and Meat carry no isActive and count as active.
        f.backend.on("GET", kSubs, FakeBackend::json(200, listOf(R"({"id":"s1","name":"Veg","displayOrder":5},{"id":"s2","name":"Meat","displayOrder":10},{"id":"s3","name":"Old","displayOrder":0,"isActive":false})")));
        f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
    }
    // Gives the changing requests in order of arrival, without the list reads. The common path is
    // cut off, so a PUT for s1 starts with "PUT /s1"; a POST to the list itself has an empty
    // middle part, hence its two spaces.
    QStringList writes() const
    {
        QStringList out;
        for (const FakeBackend::RecordedRequest &r : f.backend.requests()) {
            if (r.method != "GET")
                out.append(QString::fromUtf8(r.method + ' ' + r.path.mid(kSubs.size()) + ' ' + r.body));
        }
        return out;
    }
    OrderServicesFixture f;
};

QString names(const ManageSubcategoriesModel &model)
{
    QStringList out;
    for (const MenuSubcategory &s : model.items())
        out.append(s.name + u':' + QString::number(s.displayOrder));
    return out.join(u',');
}

} // namespace

class ManageSubcategoriesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loadsSortedAndAddsAfterTheHighestOrder()
    {
        SubcategoriesFixture fx;
        fx.f.backend.on("POST", kSubs, FakeBackend::json(201, "{}"));
        FakeSubcategoriesUi ui;
        ManageSubcategoriesModel model(kCategory, QStringLiteral("Pizza"), &ui);
        QVERIFY(!model.actionsAllowed());
        runTaskVoid(model.load());
        QCOMPARE(names(model), QStringLiteral("Old:0,Veg:5,Meat:10"));
        // The fake reply contains Old whatever the query is, so the request for inactive rows has
        // to be checked separately.
        QVERIFY(fx.f.backend.requests().last().query.contains("includeInactive=true"));
        QVERIFY(model.actionsAllowed());
        ui.body = service_test::objectOf(R"({"name":"Cheese","displayOrder":11,"isActive":true})");
        runTaskVoid(model.edit(std::nullopt));
        // One above the highest order in the list: max(0, 5, 10) + 1 = 11. Counting the rows would
        // give 3.
        QCOMPARE(ui.nextOrders, QList<qint64>{11});
        QCOMPARE(fx.writes(), QStringList{R"(POST  {"name":"Cheese","displayOrder":11,"isActive":true})"});
        QVERIFY(model.hasChanged());
        QVERIFY(!model.errorText());
    }

    void failureKinds_data()
    {
        QTest::addColumn<int>("changeStatus"); // 0: the connection is refused
        QTest::addColumn<int>("reloadStatus");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("needsRefresh");
        QTest::addColumn<bool>("changed");
        // clang-format off
        QTest::newRow("refused by the server") << 409 << 200 << "Name taken." << false << false;
        // The PUT succeeds and the list read after it fails, so the change counts as made and the
        // rows as stale. A refused PUT leaves both flags false.
        QTest::newRow("saved, reload fails") << 200 << 500 << "Your change was saved, but the list could not be refreshed. List down." << true << true;
        // clang-format on
    }

    void failureKinds()
    {
        QFETCH(int, changeStatus);
        QFETCH(int, reloadStatus);
        QFETCH(QString, error);
        QFETCH(bool, needsRefresh);
        QFETCH(bool, changed);
        SubcategoriesFixture fx;
        FakeSubcategoriesUi ui;
        ManageSubcategoriesModel model(kCategory, QStringLiteral("Pizza"), &ui);
        runTaskVoid(model.load());
        fx.f.backend.on("PUT", kSubs + "/s1", FakeBackend::json(changeStatus, R"({"message":"Name taken."})"));
        // Replaced after load() has read the fixture's rows, so toggle() finds s1 and just the
        // later reload can fail.
        fx.f.backend.on("GET", kSubs, FakeBackend::json(reloadStatus, reloadStatus == 200 ? listOf("") : QByteArray(R"({"message":"List down."})")));
        runTaskVoid(model.toggle(QStringLiteral("s1")));
        QCOMPARE(ui.titles, QStringList{"Deactivate Veg?"});
        QCOMPARE(model.errorText().value_or(QString()), error);
        QCOMPARE(model.needsRefresh(), needsRefresh);
        QCOMPARE(model.hasChanged(), changed);
        QCOMPARE(model.actionsAllowed(), !needsRefresh);
    }

    void networkFailureAsksForARefresh()
    {
        SubcategoriesFixture fx;
        FakeSubcategoriesUi ui;
        ManageSubcategoriesModel model(kCategory, QStringLiteral("Pizza"), &ui);
        runTaskVoid(model.load());
        fx.f.backend.stop();
        runTaskVoid(model.toggle(QStringLiteral("s3"))); // activating asks nothing
        QVERIFY(ui.titles.isEmpty());
        QCOMPARE(model.errorText().value_or(QString()),
                 QStringLiteral("Connection interrupted. Check your connection and retry. Refresh subcategories to check whether the change was saved before trying again."));
        QVERIFY(model.needsRefresh());
        // Without an answer the change may or may not have reached the server, so it counts as
        // made and the list has to be read again.
        QVERIFY(model.hasChanged());
        QVERIFY(!model.canDrag());
    }

    void aChangedSessionStopsEveryOperation()
    {
        SubcategoriesFixture fx;
        FakeSubcategoriesUi ui;
        ManageSubcategoriesModel model(kCategory, QStringLiteral("Pizza"), &ui);
        // Another tenant's session is restored meanwhile.
        AdminSession::instance().resetForTesting();
        // The model must already exist here: it was built under t-1, and load() notices that the
        // tenant now differs. Built after the switch, it would belong to t-2 and see no change.
        fx.f.prefs.seed(AdminSession::tenantIdKey, QStringLiteral("t-2"));
        runTaskVoid(model.load());
        QCOMPARE(model.errorText().value_or(QString()), QStringLiteral("Could not load subcategories. Session changed. Reopen this category."));
        QVERIFY(model.needsRefresh());
    }

    void reorderSavesOnlyMovedRowsInOrder()
    {
        SubcategoriesFixture fx;
        for (const char *id : {"/s1", "/s2", "/s3"})
            fx.f.backend.on("PUT", kSubs + id, FakeBackend::json(200, "{}"));
        FakeSubcategoriesUi ui;
        ManageSubcategoriesModel model(kCategory, QStringLiteral("Pizza"), &ui);
        runTaskVoid(model.load());
        // The second argument is a gap between rows, counted before the row is taken out: in a
        // list of three, 3 means behind the last.
        model.drop(1, 1); // onto its own place
        QTRY_VERIFY(!model.isReorderPending());
        QVERIFY(fx.writes().isEmpty());
        model.drop(0, 3); // Old to the end: Veg 5→0, Meat 10→1, Old 0→2
        QVERIFY(!model.actionsAllowed());
        QCOMPARE(names(model), QStringLiteral("Old:0,Veg:5,Meat:10"));
        // Waits for the save to start, as the model may not be busy yet right after the drop. The
        // second half of the condition catches a save that begins and ends between two polls.
        QTRY_VERIFY(model.isSavingOrder() || !fx.writes().isEmpty());
        QTRY_VERIFY(!model.isBusy());
        QCOMPARE(fx.writes(), (QStringList{R"(PUT /s1 {"displayOrder":0})", R"(PUT /s2 {"displayOrder":1})", R"(PUT /s3 {"displayOrder":2})"}));
        QVERIFY(model.hasChanged());
        QVERIFY(!model.errorText());
    }

    // A name is taken when another active row has it, whatever its case and outer blanks. Inactive
    // rows take no part on either side: "old" may be added although Old exists, and s3 may be
    // called Veg while it is inactive.
    void editorNameRules_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("editing"); // "" adds
        QTest::addColumn<QString>("message");
        const QString taken = QStringLiteral("An active subcategory already has this name.");
        // clang-format off
        QTest::newRow("adding a taken name, other case and blanks") << "  veg " << "" << taken;
        QTest::newRow("renaming an active one to a taken name") << "MEAT" << "s1" << taken;
        QTest::newRow("an inactive one may take it") << "Veg" << "s3" << "";
        QTest::newRow("an inactive name is free") << "old" << "" << "";
        QTest::newRow("keeping its own name") << "Veg" << "s1" << "";
        QTest::newRow("others is reserved") << "OTHERS" << "" << "Others is reserved for unassigned items.";
        // clang-format on
    }

    void editorNameRules()
    {
        QFETCH(QString, typed);
        QFETCH(QString, editing);
        QFETCH(QString, message);
        QList<MenuSubcategory> all;
        for (const char *json : {R"({"id":"s1","name":"Veg"})", R"({"id":"s2","name":"Meat"})", R"({"id":"s3","name":"Old","isActive":false})"})
            all.append(MenuSubcategory::fromMap(service_test::objectOf(json)));
        std::optional<MenuSubcategory> edited;
        for (const MenuSubcategory &s : all) {
            if (s.id == editing)
                edited = s;
        }
        QCOMPARE(ManageSubcategoriesModel::validateEditorName(typed, edited, all).value_or(QString()), message);
    }

    void aFailedOrderSaveStopsTheWalk()
    {
        SubcategoriesFixture fx;
        // s2 gets no PUT reply because the walk must end before it. Moving Old one place down
        // gives Veg 5→0, Old 0→1, Meat 10→2, saved from the top, and the second save fails.
        fx.f.backend.on("PUT", kSubs + "/s1", FakeBackend::json(200, "{}"));
        fx.f.backend.on("PUT", kSubs + "/s3", FakeBackend::json(500, R"({"message":"Down."})"));
        FakeSubcategoriesUi ui;
        ManageSubcategoriesModel model(kCategory, QStringLiteral("Pizza"), &ui);
        runTaskVoid(model.load());
        model.moveBy(0, 1); // Veg first, then Old, Meat
        QTRY_VERIFY(!model.isBusy() && !model.isReorderPending());
        // Rows are sent one by one, so Veg's new number stays saved although the whole order does
        // not.
        QCOMPARE(fx.writes(), (QStringList{R"(PUT /s1 {"displayOrder":0})", R"(PUT /s3 {"displayOrder":1})"}));
        QCOMPARE(model.errorText().value_or(QString()),
                 QStringLiteral("Could not save the complete order. Down. The current saved order is shown. Please review it before dragging again."));
        QVERIFY(!model.needsRefresh());
    }
};

KORVELIN_TEST(ManageSubcategoriesTest)
#include "manage_subcategories_test.moc"
