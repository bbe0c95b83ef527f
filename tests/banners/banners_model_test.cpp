/*
 * Tests the promotions list at two levels: the plain rules that read, order, drag and merge
 * banners, and PromotionsModel running against a fake back end. JSON text becomes objects or
 * PromoAdmin values, and results are mostly compared as joined id strings, so a wrong order can be
 * read straight from the failure output. The model tests share a sequence: register answers,
 * restore a session whose role and branch drive the model, load, then clear the recorded requests
 * so that later checks count just the step being tested. Messages to the user are collected by a
 * recording ui and compared at the end.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/service_session_fixture.h"
#include "support/test_registry.h"

#include "models/promo_admin.h"
#include "screen_models/promotions/promotions_model.h"

#include <QTest>

namespace {

const QByteArray kBannersManagePath = "/api/v1/menu/banners/manage";

// The text must be a valid JSON array whose elements are objects, because the parse result is
// dereferenced without a check.
QList<bj::object> bannerMaps(const QByteArray &jsonList)
{
    QList<bj::object> out;
    // Held in a named variable because the loop walks an array inside it. Before C++23, a
    // temporary reached through as_array() in the loop header would be gone before the first pass.
    const std::optional<bj::value> parsed = parseJson(jsonList);
    for (const bj::value &v : parsed->as_array())
        out.append(v.as_object());
    return out;
}

// Keeps the list order, so comparing one string checks members, order and duplicates together.
QString bannerIds(const QList<PromoAdmin> &banners)
{
    QStringList ids;
    for (const PromoAdmin &banner : banners)
        ids.append(banner.id);
    return ids.join(QLatin1Char(','));
}

// Puts "!" in front of a message flagged sensitive, so one string comparison covers both text and
// flag. Tests declare it before the model that gets its address, so it is destroyed after the
// model.
class RecordingPromotionsUi : public PromotionsUi
{
public:
    void showMessage(const QString &text, bool sensitive) override
    {
        messages.append((sensitive ? QStringLiteral("!") : QString()) + text);
    }
    QStringList messages;
};

// The argument is pasted in verbatim and must already be a serialized JSON array.
QByteArray bannerListAnswer(const QByteArray &banners)
{
    return R"({"banners":)" + banners + "}";
}

// Two branch banners of branch A around a tenant-wide one.
const QByteArray kMixedBanners = R"([{"id":"t1","branchId":null,"displayOrder":1},)"
                                 R"({"id":"b1","branchId":"A","displayOrder":2,"active":false},)"
                                 R"({"id":"b2","branchId":"A","displayOrder":3}])";

} // namespace

// Needs neither session nor back end. Qt Test runs a slot once for each row of the _data slot with
// the same name.
class BannerRulesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reader_data();
    void reader();
    void ordering_data();
    void ordering();
    void dragTarget_data();
    void dragTarget();
    void merge();
};

void BannerRulesTest::reader_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected"); // id|order|active|type|tenantWide|branch
    // clang-format off
    QTest::newRow("trimmed id, text order") << QByteArray(R"({"id":" b1 ","displayOrder":"3"})") << "b1|3|1|STANDARD|0|-";
    // 2.9 is cut to 2 rather than rounded to 3, and the numeric id 5 comes out as text.
    QTest::newRow("fraction truncated") << QByteArray(R"({"id":5,"displayOrder":2.9})") << "5|2|1|STANDARD|0|-";
    // Also pins the defaults: no id gives empty text, an unreadable order gives 0, and the absent
    // flag, type and branch give active, STANDARD and not tenant-wide.
    QTest::newRow("odd order") << QByteArray(R"({"displayOrder":"x"})") << "|0|1|STANDARD|0|-";
    QTest::newRow("isActive false alone") << QByteArray(R"({"isActive":false})") << "|0|0|STANDARD|0|-";
    QTest::newRow("active null, isActive false") << QByteArray(R"({"active":null,"isActive":false})") << "|0|0|STANDARD|0|-";
    // The text "true" is not the boolean true, so the banner reads as inactive.
    QTest::newRow("active text true") << QByteArray(R"({"active":"true"})") << "|0|0|STANDARD|0|-";
    // A branchId that is present but null decides the matter, even against an explicit
    // applyToAllBranches of false.
    QTest::newRow("null branch is tenant-wide") << QByteArray(R"({"branchId":null,"applyToAllBranches":false})") << "|0|1|STANDARD|1|-";
    QTest::newRow("all branches without key") << QByteArray(R"({"applyToAllBranches":true})") << "|0|1|STANDARD|1|-";
    // A real branch id overrides applyToAllBranches. It keeps its leading blank, whereas the
    // banner id in the first row is trimmed.
    QTest::newRow("branch wins") << QByteArray(R"({"branchId":" A","applyToAllBranches":true})") << "|0|1|STANDARD|0| A";
    QTest::newRow("type upper-cased") << QByteArray(R"({"bannerType":"thin"})") << "|0|1|THIN|0|-";
    // clang-format on
}

// Flattens the banner to one line. Booleans print as 1 or 0, and "-" marks an absent branch, which
// an empty string could not be told from.
void BannerRulesTest::reader()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    const PromoAdmin p = PromoAdmin::fromApi(parseJson(json)->as_object());
    const QString actual = QStringList{p.id, QString::number(p.displayOrder), QString::number(p.active), p.bannerType,
                                       QString::number(p.tenantWide), p.branchId.value_or(QStringLiteral("-"))}
                               .join(QLatin1Char('|'));
    QCOMPARE(actual, expected);
}

void BannerRulesTest::ordering_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("ids");
    // clang-format off
    QTest::newRow("3 1 2") << QByteArray(R"([{"id":"a","displayOrder":3},{"id":"b","displayOrder":1},{"id":"c","displayOrder":2}])") << "b,c,a";
    QTest::newRow("0 2 1: zero first") << QByteArray(R"([{"id":"a","displayOrder":2},{"id":"b","displayOrder":0},{"id":"c","displayOrder":1}])") << "b,c,a";
    // With equal orders throughout, the incoming sequence stays: b remains before a, although
    // sorting by id would swap them.
    QTest::newRow("all zero kept") << QByteArray(R"([{"id":"b","displayOrder":0},{"id":"a","displayOrder":0}])") << "b,a";
    QTest::newRow("all five kept") << QByteArray(R"([{"id":"b","displayOrder":5},{"id":"a","displayOrder":5}])") << "b,a";
    // Here the orders differ somewhere, so sorting applies and equal orders fall back to the id: x
    // has 1, then y and z share 2.
    QTest::newRow("ties by id") << QByteArray(R"([{"id":"z","displayOrder":2},{"id":"y","displayOrder":2},{"id":"x","displayOrder":1}])") << "x,y,z";
    // clang-format on
}

void BannerRulesTest::ordering()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, ids);
    QCOMPARE(bannerIds(promotions::ordered(bannerMaps(json))), ids);
}

// The list has three rows. "to" names a gap between rows, from 0 above the first to 3 below the
// last, while "target" is the row's index after it has been taken out and put back.
void BannerRulesTest::dragTarget_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("target"); // -1: nothing moves
    // Taking out row 0 shifts the rows below it up by one, so gap 3 becomes index 2.
    QTest::newRow("first below last") << 0 << 3 << 2;
    QTest::newRow("last to top") << 2 << 0 << 0;
    QTest::newRow("dropped in place") << 1 << 1 << -1;
    // Gap 2 is the lower edge of row 1; after the shift it is index 1 again, so there is no move.
    QTest::newRow("dropped just below itself") << 1 << 2 << -1;
    // 9 is limited to the last gap, 3, and then gives 2 as in the first row.
    QTest::newRow("far past the end") << 0 << 9 << 2;
    QTest::newRow("start outside") << 3 << 0 << -1;
}

void BannerRulesTest::dragTarget()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, target);
    QCOMPARE(promotions::dragTarget(from, to, 3).value_or(-1), target);
}

// The desired order leads: a and c stay although the answer lacks them, b keeps its place but
// takes the later of its two entries, and the unknown x is appended once despite appearing twice.
void BannerRulesTest::merge()
{
    const QList<PromoAdmin> desired = promotions::ordered(bannerMaps(R"([{"id":"a"},{"id":"b"},{"id":"c"}])"));
    const QList<PromoAdmin> merged = promotions::mergeByDesiredOrder(
        desired, bannerMaps(R"([{"id":"x","title":"new"},{"id":"b","title":"old"},{"id":"b","title":"fresh"},{"id":"x"}])"));
    QCOMPARE(bannerIds(merged), QStringLiteral("a,b,c,x"));
    QCOMPARE(merged[1].title, QStringLiteral("fresh"));
    QCOMPARE(promotions::actionLabel(QStringLiteral(" brand ")), QStringLiteral("Brand menu"));
    QCOMPARE(promotions::actionLabel(QString()), QStringLiteral("External URL"));
    QCOMPARE(promotions::countLabel(1), QStringLiteral("1 promotion"));
    QCOMPARE(promotions::countLabel(0), QStringLiteral("0 promotions"));
}

// Runs the model's coroutines with the session role and selected branch as inputs, and checks both
// the requests sent and the list shown.
class BannersModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loadByRoleAndBranch_data();
    void loadByRoleAndBranch();
    void orderSave();
    void orderSaveRefusedForManager();
    void editorClosed();
};

void BannersModelTest::loadByRoleAndBranch_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("query");   // of the list request; "-" when none is sent
    QTest::addColumn<QString>("message"); // shown
    // clang-format off
    QTest::newRow("owner, branch") << "TENANT_OWNER" << kBranchA << QString("branchId=" + kBranchA) << QString();
    // An empty query means that a request is sent without a branch filter, unlike "-".
    QTest::newRow("owner, whole tenant") << "TENANT_OWNER" << QString() << QString() << QString();
    QTest::newRow("manager, branch") << "BRANCH_MANAGER" << kBranchA << QString("branchId=" + kBranchA) << QString();
    QTest::newRow("manager, no branch") << "BRANCH_MANAGER" << QString() << "-" << "!Select a branch first.";
    // clang-format on
}

// Requests are cleared after the session is restored, so that traffic from restoring it cannot be
// taken for the load's.
void BannersModelTest::loadByRoleAndBranch()
{
    QFETCH(QString, role);
    QFETCH(QString, branch);
    QFETCH(QString, query);
    QFETCH(QString, message);
    OrderServicesFixture f;
    f.backend.on("GET", kBannersManagePath, FakeBackend::json(200, bannerListAnswer(kMixedBanners)));
    f.restoreSession(QStringLiteral("u-1"), role, QStringLiteral("t-1"), {}, branch);
    f.backend.clearRequests();
    RecordingPromotionsUi ui;
    PromotionsModel model(&ui);
    runTaskVoid(model.load());
    QVERIFY(!model.isLoading());
    QCOMPARE(ui.messages.join(QLatin1Char('\n')), message);
    if (query == QStringLiteral("-")) {
        QVERIFY(f.backend.requests().isEmpty());
        QVERIFY(model.banners().isEmpty());
        return;
    }
    QCOMPARE(QString::fromLatin1(f.backend.requests().last().query), query);
    QCOMPARE(bannerIds(model.banners()), QStringLiteral("t1,b1,b2"));
    // b1 carries active false, which leaves t1 and b2.
    QCOMPARE(model.activeCount(), 2);
    // The first banner is the tenant-wide t1, which a manager may see but not edit.
    QCOMPARE(PromotionsModel::canEdit(model.banners().first()), role == QStringLiteral("TENANT_OWNER"));
}

// A drag changes the list at once and starts saving. The branch banners go out together in one
// PATCH of ids, the tenant-wide one in a PUT of its own, and the answers are then merged into the
// list on screen.
void BannersModelTest::orderSave()
{
    OrderServicesFixture f;
    f.backend.on("GET", kBannersManagePath, FakeBackend::json(200, bannerListAnswer(kMixedBanners)));
    const QByteArray bulkPath = "/api/v1/menu/branches/" + kBranchA.toUtf8() + "/banners/display-order/bulk";
    f.backend.on("PATCH", bulkPath,
                 FakeBackend::json(200, R"({"banners":[{"id":"b2","branchId":"A","title":"two"},{"id":"new","branchId":"A"}]})"));
    f.backend.on("PUT", "/api/v1/menu/banners/t1", FakeBackend::json(200, R"({"id":"t1","branchId":null,"displayOrder":2})"));
    f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"), {}, kBranchA);
    RecordingPromotionsUi ui;
    PromotionsModel model(&ui);
    runTaskVoid(model.load());
    f.backend.clearRequests();
    // The tenant-wide banner dragged below the last one.
    model.drag(0, 3);
    QCOMPARE(bannerIds(model.banners()), QStringLiteral("b1,b2,t1"));
    // Checked before the event loop runs again, while the save is still under way. QTRY_VERIFY
    // below turns the loop until it ends.
    QVERIFY(model.isSavingOrder());
    model.drag(0, 2); // ignored while saving
    QTRY_VERIFY(!model.isSavingOrder());
    const QList<FakeBackend::RecordedRequest> sent = f.backend.requests();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].method, QByteArray("PATCH"));
    // Compared as parsed values, so key order and spacing in the body do not matter.
    QCOMPARE(*parseJson(sent[0].body), *parseJson(R"({"bannerIds":["b1","b2"]})"));
    QCOMPARE(sent[1].path, QByteArray("/api/v1/menu/banners/t1"));
    QCOMPARE(sent[1].parts.size(), 1);
    QCOMPARE(sent[1].parts.first().name, QByteArray("data"));
    // In b1, b2, t1 the moved banner has zero-based index 2, and that is the number sent.
    QCOMPARE(*parseJson(sent[1].parts.first().body), *parseJson(R"({"displayOrder":2})"));
    // The PATCH answer lacks b1 and t1, which keep their places; b2 takes its new title and "new"
    // goes to the end.
    QCOMPARE(bannerIds(model.banners()), QStringLiteral("b1,b2,t1,new"));
    QCOMPARE(model.banners()[1].title, QStringLiteral("two"));
    QVERIFY(!model.orderChanged());
    QCOMPARE(ui.messages, QStringList{QStringLiteral("Promotion order updated.")});
}

// Moving b2 above b1 leaves t1 first, yet the save is refused because the list contains a
// tenant-wide banner. The new order shows until the refusal, then a reload replaces it.
void BannersModelTest::orderSaveRefusedForManager()
{
    OrderServicesFixture f;
    f.backend.on("GET", kBannersManagePath, FakeBackend::json(200, bannerListAnswer(kMixedBanners)));
    f.restoreSession(QStringLiteral("u-1"), QStringLiteral("BRANCH_MANAGER"), QStringLiteral("t-1"), {}, kBranchA);
    RecordingPromotionsUi ui;
    PromotionsModel model(&ui);
    runTaskVoid(model.load());
    f.backend.clearRequests();
    model.drag(2, 1);
    QCOMPARE(bannerIds(model.banners()), QStringLiteral("t1,b2,b1"));
    QTRY_VERIFY(!model.isSavingOrder());
    QCOMPARE(ui.messages,
             QStringList{QStringLiteral("!Failed to update order: Only the owner can reorder tenant-wide banners.")});
    // Nothing was written; the back end's order came back.
    QCOMPARE(f.backend.requests().size(), 1);
    QCOMPARE(f.backend.requests().first().method, QByteArray("GET"));
    QCOMPARE(bannerIds(model.banners()), QStringLiteral("t1,b1,b2"));
}

// The first argument tells how the editor ended: no value means nothing changed and nothing is
// requested, false means deleted, true means saved.
void BannersModelTest::editorClosed()
{
    OrderServicesFixture f;
    // Holds b2 alone, so the reloaded list differs from t1,b2, the list left by the immediate
    // removal.
    FakeBackend::Reply slow = FakeBackend::json(200, bannerListAnswer(R"([{"id":"b2"}])"));
    f.backend.on("GET", kBannersManagePath, FakeBackend::json(200, bannerListAnswer(kMixedBanners)));
    f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"), {}, kBranchA);
    RecordingPromotionsUi ui;
    PromotionsModel model(&ui);
    runTaskVoid(model.load());
    f.backend.clearRequests();
    runTaskVoid(model.editorClosed(std::nullopt, model.banners().first()));
    QVERIFY(f.backend.requests().isEmpty());
    slow.delayMs = 200;
    f.backend.on("GET", kBannersManagePath, slow);
    // Started without waiting for its end, so the list can be examined while the delayed reload is
    // outstanding.
    service_test::Running<void> closing(model.editorClosed(false, model.banners()[1]));
    // The deleted banner leaves the list at once, before the reload.
    QCOMPARE(bannerIds(model.banners()), QStringLiteral("t1,b2"));
    QTRY_VERIFY(closing.done());
    QCOMPARE(bannerIds(model.banners()), QStringLiteral("b2"));
    runTaskVoid(model.editorClosed(true, std::nullopt));
    QCOMPARE(ui.messages, (QStringList{QStringLiteral("Promotion deleted."), QStringLiteral("Promotion saved.")}));
}

// The moc file included below is required because the Q_OBJECT classes are defined in a .cpp;
// without it their meta-object code would be missing at link time.
KORVELIN_TEST(BannerRulesTest)
KORVELIN_TEST(BannersModelTest)
#include "banners_model_test.moc"
