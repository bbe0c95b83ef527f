/*
 * Drives the offers model, the usage view and the whole page against a fake backend, checking
 * requests, messages, lists and pixels. OffersFixture supplies the replies, and RecordingOffersUi
 * takes the page's place, logging what the model asks and answering from preset flags. Model
 * operations are coroutines started detached, so the tests poll until loading or changing has
 * ended. A reply has to be set before the request meant to receive it goes out. The number of list
 * requests shows whether an action led to a reload.
 */
#include "support/order_services_fixture.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "screen_models/promotional_offers/promotional_offers_model.h"
#include "screens/promotional_offers/offer_card_delegate.h"
#include "screens/promotional_offers/offer_usage_dialog.h"
#include "screens/promotional_offers_screen.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"
#include "utils/async/detached.h"

#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

namespace {

const QByteArray kOffersPath = "/api/v1/admin/promotional-offers/manage";
const QByteArray kMetadataPath = "/api/v1/admin/promotional-offers/manage/metadata";

// Records what the model asks of the page; confirmations and the editor answer as told.
class RecordingOffersUi : public PromotionalOffersUi
{
public:
    // The prefix lets one string comparison check both the severity and the text.
    void showMessage(const QString &text, bool error) override { messages.append((error ? "error: " : "ok: ") + text); }
    QCoro::Task<bool> confirmRemove(PromotionalOffer offer) override
    {
        asked.append(offer.id);
        co_return confirm;
    }
    QCoro::Task<bool> openEditor(std::optional<PromotionalOffer> offer, PromotionalOfferMetadata, QList<Branch>) override
    {
        // An empty optional means a new offer is being created, logged as "new".
        edited.append(offer ? offer->name : QStringLiteral("new"));
        co_return saved;
    }
    QCoro::Task<void> openCampaigns(std::optional<QString> campaignId) override
    {
        campaigns.append(campaignId.value_or(QStringLiteral("none")));
        co_return;
    }
    QStringList messages, asked, edited, campaigns;
    // By default a removal is confirmed and the editor closes without saving. A test that expects
    // a reload after editing has to set saved.
    bool confirm = true;
    bool saved = false;
};

QByteArray offersJson(std::initializer_list<QByteArray> offers)
{
    return "{\"content\":[" + QByteArrayList(offers).join(',') + "]}";
}

// Tests reach these offers through first() and last(), so their sort order matters: o-1 leads with
// priority 5, o-3 follows with the default 0, and the inactive o-2 comes last.
const QByteArray kOfferA = R"({"id":"o-1","name":"Welcome","promoCode":"W15","isActive":true,"priority":5,"applyToAllBranches":true})";
const QByteArray kOfferB = R"({"id":"o-2","name":"Paused","isActive":false,"applyToAllBranches":true})";
const QByteArray kCampaignOffer = R"({"id":"o-3","name":"VIP","campaignId":"c-9","applyToAllBranches":true})";

class OffersFixture : public OrderServicesFixture
{
public:
    OffersFixture()
    {
        backend.on("GET", "/api/v1/menu/branches/me", FakeBackend::json(200, R"({"branches":[]})"));
        backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
        backend.on("GET", kMetadataPath, FakeBackend::json(200, R"({"data":{}})"));
        // The handler reads listReplies and delayMs when a request arrives, so a test can change
        // them between loads.
        backend.onRequest("GET", kOffersPath, [this](const FakeBackend::RecordedRequest &request) {
            // An unfiltered request has no active parameter and gives an empty string. That is why
            // tests use QString() as the key for the unfiltered list.
            const QString active = QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(QStringLiteral("active"));
            FakeBackend::Reply reply = listReplies.value(active, FakeBackend::json(200, offersJson({kOfferA, kOfferB, kCampaignOffer})));
            // The shared delay can lengthen a reply's own delay but not shorten it.
            reply.delayMs = std::max(reply.delayMs, delayMs);
            return reply;
        });
        restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
    }
    int lists() const { return backend.count("GET", kOffersPath); }
    QHash<QString, FakeBackend::Reply> listReplies;
    int delayMs = 0;
};

} // namespace

class OffersFlowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { AppMotion::setAnimationsEnabled(false); }
    // Runs after each test row, so a forced form factor does not leak into the next one.
    void cleanup() { FormFactorRules::setForced(std::nullopt); }
    void firstFailureAndRetry();
    void failedReloadKeepsListAndFilter();
    void filterRefusedWhileLoading();
    void toggleSendsOneChange();
    void removeConfirmedOrCancelled();
    void editRefetchesAndCampaignOpensCampaigns();
    void usageDialog();
    void render_data();
    void render();
    void cardsOnScreenFollowChanges_data();
    void cardsOnScreenFollowChanges();
};

void OffersFlowTest::firstFailureAndRetry()
{
    OffersFixture f;
    // Takes the place of the fixture's metadata reply: the first load gets the 500 and the retry
    // gets the 200.
    f.backend.onSequence("GET", kMetadataPath,
                         {FakeBackend::json(500, R"({"message":"Offer settings are down"})"), FakeBackend::json(200, "{}")});
    // Both requests fail here, and the check below expects the metadata error to be the one
    // reported.
    f.listReplies.insert(QString(), FakeBackend::json(503, R"({"message":"also down"})"));
    RecordingOffersUi ui;
    PromotionalOffersModel model(&ui);
    model.start();
    QTRY_VERIFY(!model.isLoading());
    QCOMPARE(model.errorMessage(), std::optional<QString>(QStringLiteral("[500] Offer settings are down")));
    QVERIFY(!model.metadata());
    // The list request went out beside the metadata and was awaited too.
    QCOMPARE(f.lists(), 1);

    // Without this entry the handler returns to its default reply of three offers.
    f.listReplies.remove(QString());
    runDetached(model.load(), "test");
    QTRY_VERIFY(model.metadata().has_value());
    QVERIFY(!model.errorMessage());
    QCOMPARE(model.offers().size(), 3);
    QCOMPARE(model.offers().first().name, QStringLiteral("Welcome"));
    QCOMPARE(model.offers().last().name, QStringLiteral("Paused"));
    // The VIP offer has no isActive key and counts as active by default, so it and Welcome make
    // two.
    QCOMPARE(model.activeCount(), 2);
}

void OffersFlowTest::failedReloadKeepsListAndFilter()
{
    OffersFixture f;
    // Fails just the inactive filter, so the first, unfiltered load succeeds.
    f.listReplies.insert(QStringLiteral("false"), FakeBackend::json(500, R"({"message":"down"})"));
    RecordingOffersUi ui;
    PromotionalOffersModel model(&ui);
    model.start();
    QTRY_VERIFY(model.metadata().has_value());
    model.setFilter(false);
    // Checked without waiting: the loading state must be set before setFilter returns.
    QVERIFY(model.isLoadingFilter());
    QTRY_VERIFY(!model.isLoading());
    QVERIFY(model.errorMessage());
    // The filter goes back to its earlier value, so it still describes the three offers left in
    // the list.
    QCOMPARE(model.filter(), std::nullopt);
    QCOMPARE(model.offers().size(), 3);
    QVERIFY(model.metadata().has_value());
}

void OffersFlowTest::filterRefusedWhileLoading()
{
    OffersFixture f;
    // Keeps the first load in flight while the filter is set.
    f.delayMs = 150;
    f.listReplies.insert(QStringLiteral("true"), FakeBackend::json(200, offersJson({kOfferA})));
    RecordingOffersUi ui;
    PromotionalOffersModel model(&ui);
    model.start();
    model.setFilter(true);
    // The call is dropped, not queued, so the filter has to be set again after the load. The two
    // list requests counted below are the first load and that second attempt.
    QCOMPARE(model.filter(), std::nullopt);
    QTRY_VERIFY(!model.isLoading());
    model.setFilter(true);
    QCOMPARE(model.filter(), std::optional<bool>(true));
    QTRY_VERIFY(!model.isLoading());
    QCOMPARE(model.offers().size(), 1);
    QCOMPARE(f.lists(), 2);
    const QString query = QString::fromLatin1(f.backend.requests().last().query);
    // Accepts the filter either in the recorded query or as part of the counted path.
    QVERIFY(query.contains(QStringLiteral("active=true")) || f.backend.count("GET", QByteArray(kOffersPath + "?active=true")) == 1);
}

void OffersFlowTest::toggleSendsOneChange()
{
    OffersFixture f;
    FakeBackend::Reply change = FakeBackend::json(200, R"({"data":{"id":"o-1","isActive":false}})");
    // Holds the PUT open long enough for the second call to arrive while the first is pending.
    change.delayMs = 100;
    f.backend.on("PUT", kOffersPath + "/o-1/deactivate", change);
    RecordingOffersUi ui;
    PromotionalOffersModel model(&ui);
    model.start();
    QTRY_VERIFY(model.metadata().has_value());
    // Held by value, so both calls name the same offer whatever the later reload does to the list.
    const PromotionalOffer offer = model.offers().first();
    runDetached(model.setActive(offer, false), "test");
    // The same offer is already changing, so this call must send nothing and show no message.
    runDetached(model.setActive(offer, false), "test");
    QVERIFY(model.isChanging(QStringLiteral("o-1")));
    QTRY_VERIFY(!model.isChanging(QStringLiteral("o-1")));
    QCOMPARE(f.backend.count("PUT", QByteArray(kOffersPath + "/o-1/deactivate")), 1);
    // One list request from the start and one reload after the successful change.
    QCOMPARE(f.lists(), 2);
    QCOMPARE(ui.messages, QStringList{QStringLiteral("ok: Offer deactivated.")});

    // The paused offer is last in the list. A refused change must show the server's message with
    // its status and also clear the changing mark, or the card would stay busy.
    f.backend.on("PUT", kOffersPath + "/o-2/activate", FakeBackend::json(409, R"({"message":"Offer changed meanwhile"})"));
    runDetached(model.setActive(model.offers().last(), true), "test");
    QTRY_COMPARE(ui.messages.size(), 2);
    QCOMPARE(ui.messages.last(), QStringLiteral("error: [409] Offer changed meanwhile"));
    QVERIFY(!model.isChanging(QStringLiteral("o-2")));
}

void OffersFlowTest::removeConfirmedOrCancelled()
{
    OffersFixture f;
    // A 204 with an empty body must count as success.
    f.backend.on("DELETE", kOffersPath + "/o-1", FakeBackend::json(204, ""));
    RecordingOffersUi ui;
    PromotionalOffersModel model(&ui);
    model.start();
    QTRY_VERIFY(model.metadata().has_value());
    ui.confirm = false;
    runDetached(model.remove(model.offers().first()), "test");
    // Nothing observable happens after a cancel, so this leaves time for a stray DELETE to show
    // up.
    QTest::qWait(50);
    QCOMPARE(f.backend.count("DELETE", QByteArray(kOffersPath + "/o-1")), 0);
    ui.confirm = true;
    runDetached(model.remove(model.offers().first()), "test");
    // The reload follows the delete, so once the second list request is seen the DELETE count is
    // settled.
    QTRY_COMPARE(f.lists(), 2);
    QCOMPARE(f.backend.count("DELETE", QByteArray(kOffersPath + "/o-1")), 1);
    QCOMPARE(ui.asked.size(), 2);
    // Unlike a toggle, a successful removal shows no message.
    QVERIFY(ui.messages.isEmpty());
}

void OffersFlowTest::editRefetchesAndCampaignOpensCampaigns()
{
    OffersFixture f;
    // The name differs from the one in the list, which proves the editor received the refetched
    // offer. The raw string needs its own delimiter because the name ends in a parenthesis
    // followed by a quote.
    f.backend.on("GET", kOffersPath + "/o-1",
                 FakeBackend::json(200, R"json({"data":{"id":"o-1","name":"Welcome (fresh)"}})json"));
    RecordingOffersUi ui;
    ui.saved = true;
    PromotionalOffersModel model(&ui);
    model.start();
    QTRY_VERIFY(model.metadata().has_value());
    runDetached(model.openEditor(model.offers().first()), "test");
    QTRY_COMPARE(ui.edited, QStringList{QStringLiteral("Welcome (fresh)")});
    // The editor reported a save, so the list is loaded again.
    QTRY_COMPARE(f.lists(), 2);

    PromotionalOffer campaign;
    for (const PromotionalOffer &o : model.offers()) {
        if (o.campaignId)
            campaign = o;
    }
    // An offer with a campaignId goes to the campaigns page instead: no refetch of o-3 and no
    // second editor entry.
    runDetached(model.openEditor(campaign), "test");
    QTRY_COMPARE(ui.campaigns, QStringList{QStringLiteral("c-9")});
    QCOMPARE(ui.edited.size(), 1);
    QCOMPARE(f.backend.count("GET", QByteArray(kOffersPath + "/o-3")), 0);
}

void OffersFlowTest::usageDialog()
{
    {
        // Rows follow a fixed order, not the JSON order. The unknown key x is left out, null shows
        // as "-", and 12345 stays a plain number.
        const QList<OfferUsageRow> rows = offerUsageRows(obj(R"({"lastUsedAt":null,"totalRedemptions":3,"x":1,"totalDiscountMinor":12345})"));
        QCOMPARE(rows, (QList<OfferUsageRow>{{QStringLiteral("Total Redemptions"), QStringLiteral("3")}, {QStringLiteral("Total Discount Minor"), QStringLiteral("12345")}, {QStringLiteral("Last Used At"), QStringLiteral("-")}}));
        QVERIFY(offerUsageRows(obj(R"({"other":1})")).isEmpty());
    }
    // Both variables are captured by reference, so they are declared before the body and outlive
    // it.
    int calls = 0;
    bool fail = true;
    OfferUsageBody body([&calls, &fail]() -> QCoro::Task<bj::object> {
        ++calls;
        if (fail)
            throw std::runtime_error("down");
        co_return obj(R"({"totalRedemptions":3})");
    });
    body.resize(400, 300);
    body.show();
    QTRY_VERIFY(body.findChild<QWidget *>(QStringLiteral("marketing-load-error")));
    QCOMPARE(calls, 1);
    // A resize lays the view out again but must not start another load.
    body.resize(500, 320);
    QTest::qWait(20);
    QCOMPARE(calls, 1);
    // Changed before the click, so the retry succeeds and the call count ends at two.
    fail = false;
    auto *retry = body.findChild<QWidget *>(QStringLiteral("marketing-try-again"));
    QVERIFY(retry);
    QTest::mouseClick(retry, Qt::LeftButton);
    QTRY_VERIFY(body.findChild<QWidget *>(QStringLiteral("usage-row")));
    QCOMPARE(calls, 2);
}

void OffersFlowTest::render_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<QSize>("size");
    QTest::newRow("desktop") << int(FormFactor::desktop) << QSize(1400, 1400);
    QTest::newRow("phone") << int(FormFactor::phone) << QSize(430, 1600);
}

void OffersFlowTest::render()
{
    QFETCH(int, form);
    QFETCH(QSize, size);
    OffersFixture f;
    f.listReplies.insert(QString(), FakeBackend::json(200, offersJson({kOfferA, kOfferB, kCampaignOffer, R"({"id":"o-4","name":"Free delivery weekend","description":"Delivery fee waived on orders above PKR 2,000.","isAutoApply":true,"stackable":true,"benefitType":"FREE_DELIVERY","minSubtotalMinor":200000,"usageLimitPerCustomer":4,"isEffectiveNow":true,"applyToAllBranches":true,"endsAt":"2026-12-31T18:00:00Z"})"})));
    // Set before the page is built, so it is constructed for that form.
    FormFactorRules::setForced(FormFactor(form));
    PromotionalOffersScreen screen;
    screen.resize(size);
    screen.show();
    // Taken before waiting for the metadata, to catch the loading state. The check is that
    // saveScreenshot returns a non-empty result; no reference image is compared.
    QVERIFY(!saveScreenshot(&screen, QStringLiteral("offers/%1-loading").arg(QTest::currentDataTag())).isEmpty());
    QTRY_VERIFY(screen.model()->metadata().has_value());
    QTest::qWait(30);
    QVERIFY(!saveScreenshot(&screen, QStringLiteral("offers/%1").arg(QTest::currentDataTag())).isEmpty());
}

void OffersFlowTest::cardsOnScreenFollowChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("toggle running") << QStringLiteral("toggle");
    QTest::newRow("offer renamed on reload") << QStringLiteral("renamed");
    QTest::newRow("reload with the same offers") << QStringLiteral("same");
}

// The grid keeps the pixels of cards whose offer and state did not change; what the window
// shows must still be what a fresh paint of the page gives.
void OffersFlowTest::cardsOnScreenFollowChanges()
{
    QFETCH(QString, change);
    OffersFixture f;
    FakeBackend::Reply slowChange = FakeBackend::json(200, R"({"data":{"id":"o-1","isActive":false}})");
    // Far longer than the 50 ms wait after the toggle, so the comparison happens while the card
    // still shows its changing state.
    slowChange.delayMs = 400;
    f.backend.on("PUT", kOffersPath + "/o-1/deactivate", slowChange);
    FormFactorRules::setForced(FormFactor::desktop);
    PromotionalOffersScreen screen;
    screen.resize(1200, 1000);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QTRY_VERIFY(screen.model()->metadata().has_value() && !screen.model()->isLoading());
    QTest::qWait(30);
    auto *scroll = screen.findChild<QScrollArea *>();
    QVERIFY(scroll);
    // Both rectangles are mapped to window coordinates and intersected, which leaves out grid rows
    // scrolled outside the viewport.
    const auto gridArea = [&] {
        const QRect grid(screen.grid()->mapTo(&screen, QPoint()), screen.grid()->size());
        const QRect viewport(scroll->viewport()->mapTo(&screen, QPoint()), scroll->viewport()->size());
        return grid & viewport;
    };
    // Reads the pixels the window is showing, including any the grid kept from earlier paints.
    const auto onScreen = [&] {
        return screen.screen()->grabWindow(screen.winId()).toImage().copy(gridArea()).convertToFormat(QImage::Format_RGB32);
    };
    // Renders the widgets anew. Both images use the same format, so a difference comes from the
    // pixels and not from how they are stored.
    const auto painted = [&] { return screen.grab(gridArea()).toImage().convertToFormat(QImage::Format_RGB32); };
    // Two empty images would compare equal and hide a failure.
    QVERIFY(!gridArea().isEmpty());
    // A baseline: the two images must agree before the change, or a later difference would prove
    // nothing about it.
    QCOMPARE(onScreen(), painted());

    if (change == QStringLiteral("toggle")) {
        runDetached(screen.model()->setActive(screen.model()->offers().first(), false), "test");
        QTest::qWait(50);
        QVERIFY(screen.model()->isChanging(QStringLiteral("o-1")));
    } else {
        if (change == QStringLiteral("renamed")) {
            QByteArray renamed = kOfferA;
            renamed.replace("Welcome", "Welcome back");
            f.listReplies.insert(QString(), FakeBackend::json(200, offersJson({renamed, kOfferB, kCampaignOffer})));
        }
        runDetached(screen.model()->load(), "test");
        QTRY_VERIFY(!screen.model()->isLoading());
        QTest::qWait(50);
    }
    // Reading the names from the list model shows whether the rename reached the cards. The new
    // name must be there in the renamed case and missing in the other two.
    auto *cards = screen.findChild<OfferListModel *>();
    QVERIFY(cards);
    QStringList names;
    for (int row = 0; row < cards->rowCount(); ++row)
        names.append(cards->offerAt(row).name);
    QCOMPARE(names.contains(QStringLiteral("Welcome back")), change == QStringLiteral("renamed"));
    QCOMPARE(onScreen(), painted());
}

// The .moc include that follows is needed because the Q_OBJECT class is declared in a source file.
KORVELIN_TEST(OffersFlowTest)
#include "offers_flow_test.moc"
