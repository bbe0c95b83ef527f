/*
 * Sends walk-in orders to a demo back end and checks what comes back, from creation and replay
 * through edits, cancelling and history to prices. Most slots start from one JSON body made by a
 * helper and change the fields they care about. The source order reference in that body is the key
 * by which a repeat is recognised, so a slot that expects a new order needs a reference of its
 * own. The slots share one back end and its orders, and each signs in for itself. One switch on
 * the back end cuts walk-in writes and has to be set back before the next write.
 */
#include "support/coro_test.h"
#include "support/demo_backend_process.h"
#include "support/test_registry.h"

#include "api/admin_api_service.h"
#include "api/api_handler.h"
#include "api/menu_api_handler.h"
#include "screen_models/walk_in/item_configurator_state.h"
#include "screen_models/walk_in/walk_in_composer.h"
#include "screen_models/walk_in/walk_in_submission.h"
#include "utils/json/json.h"

#include <QTest>

namespace {

// Gives the access token for a user. The slots pass it to each call themselves, so nothing here
// depends on a token kept between slots.
QString walkInDemoLogin(const char *user, const char *password)
{
    StaffLoginRequest request{QString::fromUtf8(user), QString::fromUtf8(password), std::nullopt};
    return runTask(AdminApiService::instance().login(std::move(request))).accessToken;
}

// A complete takeaway order with one line, which callers adjust through the returned object. The
// reference decides whether the back end sees a new order or a duplicate; the remaining fields can
// stay the same between orders.
bj::object walkInDemoBody(const QString &reference, const QString &itemId, const QString &notes)
{
    bj::object item;
    item["itemId"] = jval(itemId);
    // Two of the item, so an order's total is twice its unit price unless a caller changes this.
    item["quantity"] = 2;
    item["variationId"] = nullptr;
    item["addOnModifierIds"] = bj::array();
    item["redemptionType"] = "REGULAR";
    bj::object body;
    body["branchId"] = jval(kDemoGulberg);
    body["orderType"] = "TAKEAWAY";
    body["sourceOrderRef"] = jval(reference);
    body["sourceDeviceId"] = "ADMIN-APP";
    body["placedAt"] = "2026-12-16T09:30:00.000000Z";
    body["placedOffline"] = false;
    body["paymentMethod"] = "CASH";
    body["tableLabel"] = nullptr;
    body["guestCount"] = nullptr;
    body["notes"] = jval(notes);
    body["customerPhone"] = "0300 1234567";
    body["customerAddressLine"] = nullptr;
    body["items"] = bj::array{item};
    return body;
}

// Reads the outcome of one order, from a single create or from one entry of a sync's results. The
// value has to hold an object, otherwise as_object throws and the test fails.
QString walkInDemoStatus(const bj::value &result)
{
    return jsonread::text(result.as_object().if_contains("status"));
}

} // namespace

// Walk-in orders on the demo back end: created once per reference, replayed as duplicates, listed
// with the branch's orders, edited until the kitchen moves them on, and a network switch that
// breaks the writes on the wire.
class WalkInDemoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The address is kept in a member because setNetwork builds its own URLs from it later.
        m_url = m_backend.start(QStringLiteral(KORVELIN_DEMO_BACKEND_PROGRAM),
                                {QStringLiteral("--new-order-interval"), QStringLiteral("0")});
        QVERIFY2(!m_url.isEmpty(), "the demo back end did not start");
        ApiHandler::setBaseUrlForTesting(QUrl(m_url));
        ApiHandler::setDefaultTenantIdForTesting(kDemoTenant);
        AdminApiService::instance().resetForTesting();
    }
    void cleanupTestCase()
    {
        AdminApiService::instance().resetForTesting();
        ApiHandler::setBaseUrlForTesting(std::nullopt);
        ApiHandler::setDefaultTenantIdForTesting(std::nullopt);
        m_backend.stop();
    }

    void createReplayEditAndCancel()
    {
        AdminApiService &api = AdminApiService::instance();
        const QString owner = walkInDemoLogin("owner", "demo-owner");
        AdminApiService::MenuScope scope;
        scope.branchId = kDemoGulberg;
        const QList<bj::object> menu = runTask(api.fetchMenuItems(owner, scope));
        // Two different items are needed: the edit below swaps the first for the second, which
        // would prove nothing if they were the same.
        QVERIFY(menu.size() > 1);
        const QString first = jsonread::text(menu.at(0).if_contains("id"));
        const QString second = jsonread::text(menu.at(1).if_contains("id"));

        const bj::object created = runTask(api.createDineInOrder(owner, walkInDemoBody(QStringLiteral("POS-demo-1"), first, QStringLiteral("window"))));
        QCOMPARE(walkInDemoStatus(created), QStringLiteral("CREATED"));
        const bj::object order = created.at("order").as_object();
        const QString id = jsonread::text(order.if_contains("id"));
        // The source names the staff channel and stays apart from the order type, which is
        // takeaway here.
        QCOMPARE(jsonread::text(order.if_contains("orderSource")), QStringLiteral("STAFF_DINE_IN"));
        QCOMPARE(jsonread::text(order.if_contains("orderType")), QStringLiteral("TAKEAWAY"));
        QCOMPARE(jsonread::text(order.at("items").as_array().at(0).as_object().if_contains("itemId")), first);

        // A repeat of the reference, alone or in a replay, is a duplicate; a new one is created.
        QCOMPARE(walkInDemoStatus(runTask(api.createDineInOrder(owner, walkInDemoBody(QStringLiteral("POS-demo-1"), first, QStringLiteral("window"))))),
                 QStringLiteral("DUPLICATE"));
        // The batch mixes a known reference with a new one, so it shows that a duplicate does not
        // stop the order after it from being created. The results are read by position, in the
        // order the bodies were sent.
        const bj::object synced = runTask(api.syncDineInOrders(
            owner, {walkInDemoBody(QStringLiteral("POS-demo-1"), first, QStringLiteral("window")), walkInDemoBody(QStringLiteral("POS-demo-2"), second, QStringLiteral("queued"))}));
        const bj::array &results = synced.at("results").as_array();
        QCOMPARE(walkInDemoStatus(results.at(0)), QStringLiteral("DUPLICATE"));
        QCOMPARE(walkInDemoStatus(results.at(1)), QStringLiteral("CREATED"));
        QCOMPARE(jsonread::text(results.at(1).as_object().if_contains("sourceOrderRef")), QStringLiteral("POS-demo-2"));

        // Both are among the branch's orders.
        AdminApiService::AdminOrdersQuery query;
        query.branchId = kDemoGulberg;
        query.bucket = QStringLiteral("NEW");
        query.timeFilter = QStringLiteral("ALL");
        query.pageSize = 100;
        // Adding a bool counts 1 for a match. POS-demo-1 was sent three times and POS-demo-2 once,
        // yet the count has to be 2, one order per reference.
        int walkIns = 0;
        for (const bj::object &listed : runTask(api.fetchAdminOrders(owner, query)))
            walkIns += jsonread::text(listed.if_contains("sourceOrderRef")).startsWith(u"POS-demo-");
        QCOMPARE(walkIns, 2);

        // An edit sticks.
        bj::object change = walkInDemoBody(QString(), second, QStringLiteral("no onions"));
        // These fields say where and when the order was created, and the edit is sent without
        // them. The order is addressed by its id instead, and its reference is checked below to
        // have survived.
        for (const char *key : {"branchId", "sourceOrderRef", "sourceDeviceId", "placedAt", "placedOffline"})
            change.erase(key);
        change["orderType"] = "DINE_IN";
        change["tableLabel"] = "T4";
        change["guestCount"] = 3;
        runTask(api.updateAdminOrderFromHistory(owner, id, change));
        const bj::object edited = runTask(api.fetchAdminOrderDetails(owner, id));
        QCOMPARE(jsonread::text(edited.if_contains("notes")), QStringLiteral("no onions"));
        QCOMPARE(jsonread::text(edited.if_contains("tableLabel")), QStringLiteral("T4"));
        // The edit replaced the line: the item is now the second one from the menu, where the
        // order was created with the first.
        QCOMPARE(jsonread::text(edited.at("items").as_array().at(0).as_object().if_contains("itemId")), second);
        QCOMPARE(jsonread::text(edited.if_contains("sourceOrderRef")), QStringLiteral("POS-demo-1"));

        // The kitchen at work does not end the counter's edits: the order can still change.
        runTask(api.updateAdminOrderStatus(owner, id, QStringLiteral("START_COOKING"), std::nullopt));
        // A new table label, so that the read below can tell this edit from the one before it.
        // Sending T4 again would pass even if the edit had been ignored.
        change["tableLabel"] = "T5";
        runTask(api.updateAdminOrderFromHistory(owner, id, change));
        QCOMPARE(jsonread::text(runTask(api.fetchAdminOrderDetails(owner, id)).if_contains("tableLabel")), QStringLiteral("T5"));

        // Once the order has moved on, an edit is a conflict.
        runTask(api.cancelAdminOrderFromHistory(owner, id, QStringLiteral("Guest left")));
        // The same body was accepted a moment ago, so the 409 comes from the state of the order
        // and not from what is sent.
        try {
            runTask(api.updateAdminOrderFromHistory(owner, id, change));
            QFAIL("an edit of a cancelled order passed");
        } catch (const AdminApiException &e) {
            QCOMPARE(e.statusCode(), std::optional<int>(409));
        }

        // The network switch breaks walk-in writes on the wire; reads still work.
        setNetwork("drop");
        // The two handlers tell apart a refusal and a lost connection. An AdminApiException means
        // that the back end answered, which is a failure here, and its handler has to stand before
        // the general one because handlers are tried in order.
        try {
            runTask(api.createDineInOrder(owner, walkInDemoBody(QStringLiteral("POS-demo-3"), first, QStringLiteral("lost"))));
            QFAIL("a dropped walk-in write passed");
        } catch (const AdminApiException &) {
            QFAIL("a dropped walk-in write was answered");
        } catch (const std::exception &) {
        }
        // Runs while the switch is still on drop: a read that throws here would fail the slot.
        runTask(api.fetchAdminOrderDetails(owner, id));
        setNetwork("up");
        // The same reference as the dropped write. CREATED rather than DUPLICATE shows that the
        // lost request left no order behind.
        QCOMPARE(walkInDemoStatus(runTask(api.createDineInOrder(owner, walkInDemoBody(QStringLiteral("POS-demo-3"), first, QStringLiteral("lost"))))),
                 QStringLiteral("CREATED"));

        // History: the branch's walk-in orders of one type, newest first, with the seeded earlier ones.
        AdminApiService::AdminOrderHistoryQuery history;
        history.branchId = kDemoGulberg;
        // The history filter is called pickup, while the orders it returns carry the type
        // TAKEAWAY.
        history.orderType = QStringLiteral("pickup");
        const bj::object page = runTask(api.fetchAdminOrderHistory(owner, history));
        QStringList references;
        for (const bj::value &listed : page.at("content").as_array()) {
            QCOMPARE(jsonread::text(listed.as_object().if_contains("orderType")), QStringLiteral("TAKEAWAY"));
            references << jsonread::text(listed.as_object().if_contains("sourceOrderRef"));
        }
        // The reference created last has to come first. QStringList::value gives an empty string
        // past the end, so a list that is too short fails the comparison instead of reading out of
        // bounds.
        QCOMPARE(references.value(0), QStringLiteral("POS-demo-3"));
        QCOMPARE(references.value(1), QStringLiteral("POS-demo-2"));
        // Two of the references come from this slot, so at least two more have to come from the
        // seed.
        QVERIFY(references.size() >= 4);
        QVERIFY(!references.contains(QStringLiteral("POS-demo-1"))); // now a dine-in order
        QCOMPARE(jsonread::text(page.if_contains("totalPages")), QStringLiteral("1"));
    }

    // An order is priced as the counter's basket priced it: the branch's own price, the item's
    // discount on the base alone, a size that replaces the base, add-ons on top and no tax added;
    // the counter reads the order number as a number.
    void linesArePricedAsTheBasket_data()
    {
        QTest::addColumn<QString>("itemId");
        QTest::addColumn<QString>("variationId");
        QTest::addColumn<QStringList>("addOnIds");
        // The expected price of a single unit once branch price, discount, size and add-ons are
        // applied. For the discount row that is 850 less 20 %, or 170, which leaves 680.
        QTest::addColumn<qint64>("unitPrice");
        // clang-format off
        // Gulberg sells Chicken Karahi at 380; Full is 650; Raita 80, Extra naan 50.
        QTest::newRow("branch price") << "fbeb05bc-7673-5bb1-9796-f7bb72edfb3f" << QString() << QStringList() << qint64(380);
        // The size replaces the base price, so the sum is 650 + 80 + 50 = 780. If it were added to
        // the branch price of 380, the result would be 1160.
        QTest::newRow("size and add-ons") << "fbeb05bc-7673-5bb1-9796-f7bb72edfb3f" << "4ad26daf-7d6b-5d08-ac15-ade56e0aa5c9"
                                          << QStringList{"813aa70f-767d-590c-87de-f26a12240476", "a3213ed2-c44b-5196-89a8-d39df6404172"}
                                          << qint64(780);
        // Butter Chicken: 850 with 20 % off.
        QTest::newRow("discount") << "925e02bd-688a-578b-9a21-713fc26ed097" << QString() << QStringList() << qint64(680);
        // clang-format on
    }

    void linesArePricedAsTheBasket()
    {
        QFETCH(QString, itemId);
        QFETCH(QString, variationId);
        QFETCH(QStringList, addOnIds);
        QFETCH(qint64, unitPrice);
        AdminApiService &api = AdminApiService::instance();
        const QString owner = walkInDemoLogin("owner", "demo-owner");
        // The row's tag makes the reference unique. With one reference for the three rows, the
        // second and third would be taken as repeats of the first order and never priced.
        bj::object body = walkInDemoBody(QStringLiteral("POS-price-") + QString::fromLatin1(QTest::currentDataTag()), itemId, QString());
        // A reference into the body, so the changes below land in what is sent. It holds as long
        // as the body's items are not replaced.
        bj::object &line = body["items"].as_array().at(0).as_object();
        // An empty id means that the row has no size, and the null that the helper put there
        // stays.
        if (!variationId.isEmpty())
            line["variationId"] = jval(variationId);
        bj::array addOns;
        for (const QString &id : addOnIds)
            addOns.push_back(jval(id));
        line["addOnModifierIds"] = std::move(addOns);
        const bj::object created = runTask(api.createDineInOrder(owner, body));
        const bj::object &order = created.at("order").as_object();
        const bj::object &ordered = order.at("items").as_array().at(0).as_object();
        QCOMPARE(ordered.at("unitPrice").to_number<qint64>(), unitPrice);
        // Two of them, and nothing on top.
        QCOMPARE(order.at("total").to_number<qint64>(), 2 * unitPrice);
        // The order states its total twice, at the top and inside its bill, and both have to
        // agree. For the row at 780 each reads 1560.
        QCOMPARE(order.at("bill").as_object().at("total").to_number<qint64>(), 2 * unitPrice);
        // Checks the JSON type itself, since a number sent as text would still look right once
        // printed.
        QVERIFY(order.at("orderNumber").is_int64());
    }

    // The counter's basket, configured from the item as the branch serves it, costs what the
    // order created from it costs: Gulberg sells Chicken Karahi at 380, Half 350, Full 650, Extra
    // naan 50; a spice level would take 30 off, but the order carries one variation alone.
    void theBasketTotalIsTheOrdersTotal_data()
    {
        // The names of the options to choose, as the item served by the branch spells them.
        QTest::addColumn<QStringList>("taps");
        QTest::addColumn<qint64>("total");
        QTest::newRow("half, mild") << QStringList{"Half", "Mild"} << qint64(350);
        // Full takes the place of the base and the naan is added: 650 + 50 = 700. Mild is chosen
        // too but leaves the price alone.
        QTest::newRow("full, mild, extra naan") << QStringList{"Full", "Mild", "Extra naan"} << qint64(700);
    }

    void theBasketTotalIsTheOrdersTotal()
    {
        QFETCH(QStringList, taps);
        QFETCH(qint64, total);
        const QString owner = walkInDemoLogin("owner", "demo-owner");
        AdminApiService::MenuScope scope;
        scope.branchId = kDemoGulberg;
        const bj::object shown = runTask(MenuApiHandler::instance().fetchMenuItemById(
            owner, scope, QStringLiteral("fbeb05bc-7673-5bb1-9796-f7bb72edfb3f")));
        const walkin::WalkInMenuItem karahi = walkin::WalkInMenuItem::fromMap(shown);
        walkin::ItemConfiguratorState state(karahi);
        // Options are toggled in the order the item lists them, not in the order of the taps. A
        // name that matches no option is skipped silently and shows up only as a wrong total.
        for (const walkin::WalkInOptionGroup &group : karahi.optionGroups) {
            for (const walkin::WalkInOption &option : group.options) {
                if (taps.contains(option.name))
                    state.toggleOption(group, option);
            }
        }
        // The result is empty when the configurator does not yield a line, so it is checked before
        // it is dereferenced for the basket.
        const std::optional<walkin::WalkInCartLine> line = state.submit();
        QVERIFY(line);
        walkin::WalkInComposer composer;
        composer.cartLines = {*line};
        // The basket is checked before anything is sent. If this passes and the last comparison
        // fails, the difference lies in the payload or in the back end's pricing.
        QCOMPARE(walkin::cartTotal(composer.cartLines), total);

        const bj::object created = runTask(AdminApiService::instance().createDineInOrder(
            owner, walkin::buildDineInOrderPayload(composer, kDemoGulberg, std::chrono::system_clock::now())));
        QCOMPARE(walkInDemoStatus(created), QStringLiteral("CREATED"));
        QCOMPARE(created.at("order").as_object().at("total").to_number<qint64>(), total);
    }

    // A line with a size and add-ons is created once and replayed from the offline queue as a
    // duplicate; the back end stays up through both.
    void sizeAndAddOnsAreCreatedAndReplayed()
    {
        AdminApiService &api = AdminApiService::instance();
        const QString owner = walkInDemoLogin("owner", "demo-owner");
        const QString karahi = QStringLiteral("fbeb05bc-7673-5bb1-9796-f7bb72edfb3f");
        bj::object body = walkInDemoBody(QStringLiteral("POS-demo-options"), karahi, QString());
        bj::object &line = body["items"].as_array().at(0).as_object();
        line["quantity"] = 1;
        line["variationId"] = "4ad26daf-7d6b-5d08-ac15-ade56e0aa5c9";                 // Full, 650
        line["addOnModifierIds"] = bj::array{"813aa70f-767d-590c-87de-f26a12240476",  // Raita, 80
                                             "a3213ed2-c44b-5196-89a8-d39df6404172"}; // Extra naan, 50
        const bj::object created = runTask(api.createDineInOrder(owner, body));
        QCOMPARE(walkInDemoStatus(created), QStringLiteral("CREATED"));
        const bj::object &order = created.at("order").as_object();
        const bj::object &ordered = order.at("items").as_array().at(0).as_object();
        QCOMPARE(jsonread::text(ordered.if_contains("itemId")), karahi);

        // Replayed twice, because an offline queue may send the same order more than once. The
        // second pass shows that handling one duplicate does not change how the next is answered.
        for (int replay = 0; replay < 2; ++replay) {
            const bj::object synced = runTask(api.syncDineInOrders(owner, {body}));
            QCOMPARE(walkInDemoStatus(synced.at("results").as_array().at(0)), QStringLiteral("DUPLICATE"));
        }
        // An answered request alone would not show that the process outlived it, so that is asked
        // of the process itself.
        QVERIFY(m_backend.isRunning());
    }

private:
    // Posts to a control address of the demo back end, outside the API and without a token.
    // Whoever sets drop has to set up again, because the mode stays with the back end that the
    // slots share. A failed comparison here leaves only this helper, so the caller runs on, but
    // the slot is still marked as failed.
    void setNetwork(const char *mode)
    {
        const QUrl url(m_url + QStringLiteral("/__demo/walk-in?network=") + QLatin1String(mode));
        QCOMPARE(runTask(ApiHandler().request(QStringLiteral("POST"), url, HttpHeaders())).statusCode, 200);
    }

    DemoBackendProcess m_backend;
    QString m_url;
};

// Registers the class for the test runner. The moc include after it has to stay in this file,
// where the class is declared.
KORVELIN_TEST(WalkInDemoTest)
#include "walk_in_demo_test.moc"
