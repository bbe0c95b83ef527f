/*
 * Drives ManageCategoriesModel and the categoryeditor rules with no window involved. A test that
 * can send requests builds a CategoriesFixture, which holds the fake backend and the session, then
 * a FakeCategoriesUi and a model over startRows(). The model asks the fake ui for decisions and
 * leaves its messages there, while its requests end up in the backend's record, so the checks read
 * those two places. Order saves wait on the fixture's clock: a test has to advance it, or close
 * the model, before a write can be expected. The ui is declared before the model because the model
 * is handed a pointer to it.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/service_session_fixture.h"
#include "support/test_registry.h"

#include "screen_models/edit_menu/category_editor_rules.h"
#include "screen_models/edit_menu/manage_categories_model.h"
#include "services/menu_stock_warmup_service.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString kCat1 = QStringLiteral("c1000000-0000-4000-8000-000000000001");
const QString kCat2 = QStringLiteral("c2000000-0000-4000-8000-000000000002");
const QString kCat3 = QStringLiteral("c3000000-0000-4000-8000-000000000003");
const QString kNew = QStringLiteral("c9000000-0000-4000-8000-000000000009");
const QByteArray kCats = "/api/v1/menu/categories";

// Builds one category as the server would send it. The name is pasted in without escaping, so it
// must not contain a quote or a backslash.
QByteArray categoryJson(const QString &id, const char *name, int order, bool featured = false)
{
    return QByteArray(R"({"id":")") + id.toUtf8() + R"(","name":")" + name + R"(","displayOrder":)"
        + QByteArray::number(order) + R"(,"isFeatured":)" + (featured ? "true" : "false") + "}";
}

QByteArray categoriesAnswer()
{
    return "{\"categories\":[" + categoryJson(kCat1, "Pizza", 1) + "," + categoryJson(kCat2, "Pasta", 2) + ","
        + categoryJson(kCat3, "Drinks", 3, true) + "]}";
}

// The rows are passed in as Drinks, Pizza, Pasta, out of menu order on purpose, and
// MenuCategory::other() is added last. A test that reads back exactly Pizza, Pasta, Drinks
// therefore proves both the ordering and that the extra row is not shown.
QList<MenuCategory> startRows()
{
    QList<bj::object> maps;
    for (const QByteArray &json : {categoryJson(kCat3, "Drinks", 3, true), categoryJson(kCat1, "Pizza", 1), categoryJson(kCat2, "Pasta", 2)})
        maps.append(service_test::objectOf(json));
    QList<MenuCategory> rows = menulib::mergeCategoriesFromApi({}, maps);
    rows.append(MenuCategory::other());
    return rows;
}

// Ids restart at i0 on each call, so two joined lists share ids: itemsIn(kCat1, 2) +
// itemsIn(kCat3, 1) holds i0, i1, i0. That is fine for counting by category, but not for a test
// that looks items up by id.
QList<MenuItemAdmin> itemsIn(const QString &categoryId, int count)
{
    QList<MenuItemAdmin> items;
    for (int i = 0; i < count; ++i) {
        MenuItemAdmin item;
        item.id = QStringLiteral("i%1").arg(i);
        item.categoryId = categoryId;
        items.append(item);
    }
    return items;
}

// Stands in for the dialogs. Questions are answered at once from editorAnswer and confirmAnswer,
// so a model task never waits for a user here, and what would have been shown is kept as text in
// call order.
class FakeCategoriesUi : public ManageCategoriesUi
{
public:
    QCoro::Task<std::optional<CategoryEditorResult>> openEditor(CategoryEditorRequest request) override
    {
        requests.append(request);
        co_return std::optional<CategoryEditorResult>(editorAnswer);
    }
    QCoro::Task<bool> confirmDelete(QString, int) override { co_return confirmAnswer; }
    void showFeatureModeDialog() override { dialogs.append(QStringLiteral("feature-mode")); }
    void showEmptyCategoryDialog(const QString &name) override { dialogs.append(QStringLiteral("empty:") + name); }
    QCoro::Task<bool> openSubcategories(QString, QString) override { co_return false; }
    // The prefix keeps the failure flag together with the text: "E:" marks a failure and "I:"
    // plain information, so one string comparison checks both.
    void showMessage(const QString &text, bool failure) override { messages.append((failure ? "E:" : "I:") + text); }

    // Left unset, the editor comes back without a result; a create test has to fill this in before
    // it calls the model.
    std::optional<CategoryEditorResult> editorAnswer;
    bool confirmAnswer = true;
    QList<CategoryEditorRequest> requests;
    QStringList dialogs;
    QStringList messages;
};

// The order 4 is the one that follows the three rows of startRows(). The schedule has its three
// fields present but null, and the same nulls are expected again in the discount request.
CategoryEditorResult editorResult(const char *name, qint64 percent)
{
    CategoryEditorResult result;
    result.name = QString::fromUtf8(name);
    result.discountPercent = percent;
    result.displayOrder = 4;
    result.discountSchedulePayload = service_test::objectOf(R"({"discountStartsAt":null,"discountEndsAt":null,"discountRecurrence":null})");
    return result;
}

// Sets up the backend answers first and restores the session last. The defaults describe an owner
// with no branch in a tenant that needs no brand; tests change the role, the branch or the
// capabilities to reach the other paths. A test can register a route again afterwards to replace
// one of these answers, as the bulk order test does.
struct CategoriesFixture {
    explicit CategoriesFixture(const QString &role = QStringLiteral("TENANT_OWNER"), const QString &branch = {},
                               const QByteArray &capabilities = R"({"tenantId":"t-1","brandRequired":false})")
    {
        f.backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
        f.backend.on("GET", "/api/v1/menu/tenant-capabilities", FakeBackend::json(200, capabilities));
        f.backend.on("GET", "/api/v1/menu/branches/me", FakeBackend::json(200, R"({"content":[]})"));
        // This answer is fixed: it lists the same three categories however many writes a test has
        // made before the next read.
        f.backend.on("GET", kCats, FakeBackend::json(200, categoriesAnswer()));
        f.backend.on("PATCH", kCats + "/display-order/bulk", FakeBackend::json(200, R"({"categories":[]})"));
        f.restoreSession(QStringLiteral("u-1"), role, QStringLiteral("t-1"), {}, branch);
    }
    // The warmup service is a process-wide instance, so it is reset here to keep one test's
    // session out of the next. A destructor body runs before the members are destroyed, which
    // means f still exists during the reset.
    ~CategoriesFixture() { MenuStockWarmupService::instance().resetForSessionChange(); }

    // Reads are left out, so the counts in the tests do not depend on how often the model or a
    // service loads something. The list is a fresh copy on each call and has to be fetched again
    // to see later requests.
    QList<FakeBackend::RecordedRequest> writes() const
    {
        QList<FakeBackend::RecordedRequest> out;
        for (const FakeBackend::RecordedRequest &r : f.backend.requests()) {
            if (r.method != "GET")
                out.append(r);
        }
        return out;
    }
    // One line per write in sending order, such as "PUT /api/v1/menu/categories/<id> {...}". The
    // body is the raw text, so comparing whole lines also fixes the order of the JSON keys.
    QStringList writeLines() const
    {
        QStringList out;
        for (const FakeBackend::RecordedRequest &r : writes())
            out.append(QString::fromUtf8(r.method + ' ' + r.path + ' ' + r.body));
        return out;
    }

    OrderServicesFixture f;
};

// Gives the expected bulk order body: ids a and b become {"categoryIds":["a","b"]}. The order of
// the ids is the order being saved.
QString orderBody(std::initializer_list<QString> ids)
{
    QStringList quoted;
    for (const QString &id : ids)
        quoted.append(u'"' + id + u'"');
    return QStringLiteral(R"({"categoryIds":[%1]})").arg(quoted.join(u','));
}

} // namespace

// Each slot builds its own objects, so the tests can run alone or in any order. QTest takes the
// rows for a slot from the slot of the same name ending in _data.
class ManageCategoriesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rowsAreTheServersCategoriesInMenuOrder()
    {
        FakeCategoriesUi ui;
        ManageCategoriesModel model(startRows(), itemsIn(kCat1, 2) + itemsIn(kCat3, 1), FeaturedContentType::categories, &ui);
        QStringList names;
        for (const MenuCategory &row : model.rows())
            names.append(row.name);
        QCOMPARE(names, (QStringList{"Pizza", "Pasta", "Drinks"}));
        QCOMPARE(model.itemCount(model.rows()[0]), 2);
        QCOMPARE(model.totalItemCount(), 3);
        // Three rows ordered 1 to 3 give 4 for the next category, and a model without rows starts
        // at 1.
        QCOMPARE(model.nextOrder(), 4);
        QCOMPARE(ManageCategoriesModel({}, {}, FeaturedContentType::items, &ui).nextOrder(), 1);
    }

    // The rows start as Pizza, Pasta, Drinks. The first drop gives Drinks, Pizza, Pasta. The
    // second takes Pizza from index 1 with target 3; the target counts the row still in its old
    // place, so Pizza lands at 3 - 1 = 2 and the result is Drinks, Pasta, Pizza.
    void dropsWithinTheDelaySaveOnceInTheNewOrder()
    {
        CategoriesFixture fx;
        FakeCategoriesUi ui;
        ManageCategoriesModel model(startRows(), {}, FeaturedContentType::items, &ui);
        model.drop(2, 0); // Drinks to the top
        fx.f.clock.advance(100ms);
        model.drop(1, 3); // Pizza below Pasta: "counted before removal"
        // The second drop has to restart the 200 ms delay. By now 299 ms have passed since the
        // first drop but 199 since the second, so a timer left over from the first would already
        // have written. One more millisecond makes the save due.
        fx.f.clock.advance(199ms);
        QVERIFY(fx.writes().isEmpty());
        fx.f.clock.advance(1ms);
        // The clock is the fixture's, but the request itself still needs the event loop, hence the
        // waiting form. The rows are read after the model stops being busy, when the save has
        // finished.
        QTRY_COMPARE(fx.writes().size(), 1);
        QTRY_VERIFY(!model.isBusy());
        QCOMPARE(service_test::parsed(fx.writes()[0].body), service_test::parsed(orderBody({kCat3, kCat2, kCat1}).toUtf8()));
        QCOMPARE(model.rows()[0].order, 1);
        QVERIFY(model.rows()[2].hasOrder);
        QVERIFY(model.close());
    }

    void bulkOrderFallbackAndFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<QString>("message");
        const QString put = QStringLiteral("PUT /api/v1/menu/categories/");
        // clang-format off
        QTest::newRow("404: one update per row") << 404
            << QStringList{QStringLiteral("PATCH"), put + kCat2 + R"( {"displayOrder":1,"isActive":true,"isFeatured":false,"removeImage":false})",
                           put + kCat1 + R"( {"displayOrder":2,"isActive":true,"isFeatured":false,"removeImage":false})",
                           put + kCat3 + R"( {"displayOrder":3,"isActive":true,"isFeatured":true,"removeImage":false})"}
            << QString();
        // Only the 404 leads to the single updates. They follow the new order Pasta, Pizza,
        // Drinks, and Drinks is sent too although its position 3 did not change, with its featured
        // flag kept. Another error stops after the bulk request and is reported with the status
        // and the server's own text.
        QTest::newRow("500: reported, nothing more") << 500 << QStringList{QStringLiteral("PATCH")}
            << QStringLiteral("E:Failed to update category order: [500] Order down.");
        // clang-format on
    }

    void bulkOrderFallbackAndFailure()
    {
        QFETCH(int, status);
        QFETCH(QStringList, writes);
        QFETCH(QString, message);
        CategoriesFixture fx;
        fx.f.backend.on("PATCH", kCats + "/display-order/bulk", FakeBackend::json(status, R"({"message":"Order down."})"));
        // These routes exist in the 500 case as well, so an unwanted single update would go
        // through and appear as an extra line in the comparison below.
        for (const QString &id : {kCat1, kCat2, kCat3})
            fx.f.backend.on("PUT", kCats + "/" + id.toUtf8(), FakeBackend::json(200, "{}"));
        FakeCategoriesUi ui;
        ManageCategoriesModel model(startRows(), {}, FeaturedContentType::items, &ui);
        model.moveBy(0, 1);
        fx.f.clock.advance(200ms);
        QTRY_COMPARE(fx.writes().size(), writes.size());
        QTRY_VERIFY(!model.isBusy());
        QStringList lines = fx.writeLines();
        // Keeps "PATCH" from the first line and drops its path and body, since the body of a bulk
        // save is checked in the other order tests.
        lines[0] = lines[0].left(5);
        QCOMPARE(lines, writes);
        // value(0) gives an empty string when nothing was shown, so the 404 row also checks that a
        // working fallback stays silent.
        QCOMPARE(ui.messages.value(0), message);
        QCOMPARE(model.rows()[0].id, kCat2); // a failed save keeps the dragged order on screen
    }

    // The clock is never advanced here, so the write can only come from close(). The model is on
    // the heap so that it can be deleted while the save is still on its way; the save must not
    // need the model or report to the ui afterwards.
    void closingStartsThePendingSave()
    {
        CategoriesFixture fx;
        FakeCategoriesUi ui;
        auto *model = new ManageCategoriesModel(startRows(), {}, FeaturedContentType::items, &ui);
        // Target 3 means below the last row: Pizza leaves index 0 and ends at 2, giving Pasta,
        // Drinks, Pizza.
        model->drop(0, 3);
        QVERIFY(model->close());
        delete model; // the page is gone; its save runs on
        QTRY_COMPARE(fx.writes().size(), 1);
        QCOMPARE(service_test::parsed(fx.writes()[0].body), service_test::parsed(orderBody({kCat2, kCat3, kCat1}).toUtf8()));
        QVERIFY(ui.messages.isEmpty());
    }

    void deleteThenSavesTheRemainingOrder()
    {
        CategoriesFixture fx;
        fx.f.backend.on("DELETE", kCats + "/" + kCat2.toUtf8(), FakeBackend::json(204, {}));
        FakeCategoriesUi ui;
        ManageCategoriesModel model(startRows(), {}, FeaturedContentType::items, &ui);
        runTaskVoid(model.deleteCategory(kCat2));
        // runTaskVoid returns when the delete task is done, so both writes are already there and
        // no waiting is needed. The DELETE has to come first, then the order.
        QCOMPARE(fx.writes().size(), 2);
        QCOMPARE(fx.writes()[0].method, QByteArray("DELETE"));
        // The backend's category list is fixed and still names kCat2 after the DELETE, and the
        // expected order holds the three ids.
        QCOMPARE(service_test::parsed(fx.writes()[1].body), service_test::parsed(orderBody({kCat1, kCat2, kCat3}).toUtf8()));
        QCOMPARE(ui.messages, QStringList{"I:Category deleted."});
        QVERIFY(model.hasChanged());
        // With the confirmation declined the count has to stay at the two writes made before.
        ui.confirmAnswer = false;
        runTaskVoid(model.deleteCategory(kCat1));
        QCOMPARE(fx.writes().size(), 2);
    }

    // The capabilities ask for a brand while the brand list is empty, so none can be chosen. The
    // editor is still opened first, with order 4 suggested, and the refusal comes before any
    // request. Since nothing changed, close() answers false, where a moved row makes it answer
    // true.
    void createRefusedWithoutTheRequiredBrand()
    {
        CategoriesFixture fx(QStringLiteral("TENANT_OWNER"), {}, R"({"tenantId":"t-1","brandRequired":true})");
        FakeCategoriesUi ui;
        ui.editorAnswer = editorResult("Soups", 0);
        ManageCategoriesModel model(startRows(), {}, FeaturedContentType::items, &ui);
        runTaskVoid(model.createCategory());
        QCOMPARE(ui.requests.value(0).displayOrder, 4);
        QCOMPARE(ui.messages, QStringList{"E:Failed to add category: Select a business before creating a category."});
        QVERIFY(fx.writes().isEmpty());
        QVERIFY(!model.hasChanged());
        QVERIFY(!model.close());
    }

    void createSendsTheDiscountToItsScope_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("branch");
        // Empty means that no discount request is expected after the create.
        QTest::addColumn<QString>("discountBody");
        QTest::addColumn<QString>("message");
        const QString schedule = QStringLiteral(R"("discountStartsAt":null,"discountEndsAt":null,"discountRecurrence":null)");
        // clang-format off
        QTest::newRow("owner, all branches") << "TENANT_OWNER" << QString() << (R"({"scope":"TENANT",)" + schedule + R"(,"discountPercent":15})") << "I:Category added.";
        QTest::newRow("manager, a branch") << "BRANCH_MANAGER" << kBranchA << (R"({"scope":"BRANCH",)" + schedule + R"(,"discountPercent":15,"branchId":")" + kBranchA + R"("})") << "I:Category added.";
        // The category has already been posted when the missing branch is found, so this row
        // expects one write and a failure message.
        QTest::newRow("manager, no branch") << "BRANCH_MANAGER" << QString() << QString() << "E:Failed to add category: Select an assigned branch first.";
        // clang-format on
    }

    void createSendsTheDiscountToItsScope()
    {
        QFETCH(QString, role);
        QFETCH(QString, branch);
        QFETCH(QString, discountBody);
        QFETCH(QString, message);
        CategoriesFixture fx(role, branch);
        // The answer carries nothing but the new id, which is what the discount route below is
        // registered under.
        fx.f.backend.on("POST", kCats, FakeBackend::json(201, R"({"id":")" + kNew.toUtf8() + R"("})"));
        fx.f.backend.on("PUT", kCats + "/" + kNew.toUtf8() + "/discount", FakeBackend::json(200, "{}"));
        FakeCategoriesUi ui;
        // The blanks around the name are there to be trimmed: the create body has to say "Soups".
        ui.editorAnswer = editorResult(" Soups ", 15);
        ManageCategoriesModel model(startRows(), {}, FeaturedContentType::items, &ui);
        runTaskVoid(model.createCategory());
        const auto writes = fx.writes();
        QCOMPARE(writes.size(), discountBody.isEmpty() ? 1 : 2);
        QCOMPARE(service_test::parsed(writes[0].body),
                 service_test::parsed(R"({"name":"Soups","discountPercent":15,"description":"","displayOrder":4,"isFeatured":false,"isActive":true})"));
        if (!discountBody.isEmpty())
            QCOMPARE(service_test::parsed(writes[1].body), service_test::parsed(discountBody.toUtf8()));
        QCOMPARE(ui.messages, QStringList{message});
        QVERIFY(!model.isBusy());
    }

    // Walks through the rules in order: the feature mode is wrong, the category is empty, the
    // featured route is missing, and a flag is taken off. Both models share one ui, so their
    // dialogs land in a single list.
    void featuredToggleRules()
    {
        CategoriesFixture fx;
        fx.f.backend.on("PUT", kCats + "/" + kCat1.toUtf8() + "/featured", FakeBackend::json(404, R"({"message":"No route"})"));
        fx.f.backend.on("PUT", kCats + "/" + kCat1.toUtf8(), FakeBackend::json(200, "{}"));
        fx.f.backend.on("PUT", kCats + "/" + kCat3.toUtf8() + "/featured", FakeBackend::json(200, "{}"));
        FakeCategoriesUi ui;
        // Pizza has an item here, so the feature mode is the sole reason for the refusal.
        ManageCategoriesModel itemsMode(startRows(), itemsIn(kCat1, 1), FeaturedContentType::items, &ui);
        runTaskVoid(itemsMode.toggleFeatured(kCat1));
        ManageCategoriesModel model(startRows(), itemsIn(kCat1, 1), FeaturedContentType::categories, &ui);
        runTaskVoid(model.toggleFeatured(kCat2)); // no items
        QCOMPARE(ui.dialogs, (QStringList{"feature-mode", "empty:Pasta"}));
        QVERIFY(fx.writes().isEmpty());

        runTaskVoid(model.toggleFeatured(kCat1)); // the featured endpoint is missing: the update carries the flag
        runTaskVoid(model.toggleFeatured(kCat3)); // removing is always allowed
        const QStringList lines = fx.writeLines();
        // Pizza takes two writes, the refused /featured call and the full update that replaces it,
        // and Drinks takes one. Drinks has no items in this model, which does not matter for
        // taking the flag off.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].startsWith("PUT /api/v1/menu/categories/" + kCat1 + "/featured {\"isFeatured\":true}"));
        QCOMPARE(service_test::parsed(fx.writes()[1].body),
                 service_test::parsed(R"({"name":"Pizza","description":"","displayOrder":1,"isActive":true,"isFeatured":true,"removeImage":false})"));
        QVERIFY(lines[2].endsWith("/featured {\"isFeatured\":false}"));
        // The 404 is not reported, because the update that followed it succeeded.
        QCOMPARE(ui.messages, (QStringList{"I:Pizza featured on home.", "I:Drinks removed from home."}));
    }

    void editorRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("message");
        const QString range = QStringLiteral("Discount must be between 0 and 100.");
        // clang-format off
        QTest::newRow("100 accepted") << "Pizza" << "100" << QString();
        QTest::newRow("0 with blanks") << "Pizza" << " 0 " << QString();
        QTest::newRow("101") << "Pizza" << "101" << range;
        QTest::newRow("-1") << "Pizza" << "-1" << range;
        QTest::newRow("12.5") << "Pizza" << "12.5" << range;
        // An empty discount is refused and not read as 0; the rows above show that blanks around a
        // number are accepted but fractions are not.
        QTest::newRow("empty") << "Pizza" << "" << range;
        // Both fields are wrong here, and the message about the name has to win.
        QTest::newRow("blank name first") << "   " << "x" << "Category name is required.";
        // clang-format on
    }

    void editorRules()
    {
        QFETCH(QString, name);
        QFETCH(QString, discount);
        QFETCH(QString, message);
        QCOMPARE(categoryeditor::validate(name, discount).value_or(QString()), message);
    }

    void dialogRules()
    {
        using categoryeditor::FeatureToggle;
        // The typed name is compared without outer blanks and without regard to case, but it must
        // be the whole name: "Piz" is not enough.
        QVERIFY(categoryeditor::deleteConfirmed(QStringLiteral("  pIZZA "), QStringLiteral("Pizza")));
        QVERIFY(!categoryeditor::deleteConfirmed(QStringLiteral("Piz"), QStringLiteral("Pizza")));
        // The name contains "%2" to catch chained arg() calls. Filling in the name first and the
        // count second would also replace the marker inside the name and show "Pizza 3".
        QCOMPARE(categoryeditor::deleteMessage(QStringLiteral(" Pizza %2 "), 3),
                 QStringLiteral("Deleting \"Pizza %2\" will affect 3 item(s). This cannot be undone."));
        QCOMPARE(categoryeditor::emptyCategoryMessage(QStringLiteral("  ")),
                 QStringLiteral("Add at least one item to this category before featuring it on the customer home."));
        // Arguments are the current flag, whether categories can be featured, and the item count.
        // A set flag can be cleared whatever the other two say; otherwise the mode is checked
        // before the count, and one item is enough.
        QCOMPARE(categoryeditor::featureToggle(true, false, 0), FeatureToggle::turnOff);
        QCOMPARE(categoryeditor::featureToggle(false, false, 5), FeatureToggle::explainFeatureMode);
        QCOMPARE(categoryeditor::featureToggle(false, true, 0), FeatureToggle::explainEmptyCategory);
        QCOMPARE(categoryeditor::featureToggle(false, true, 1), FeatureToggle::turnOn);
    }
};

// A Q_OBJECT class declared in a .cpp needs its moc output included after the class, so the
// include below has to stay at the end.
KORVELIN_TEST(ManageCategoriesTest)
#include "manage_categories_test.moc"
