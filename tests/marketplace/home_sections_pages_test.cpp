/*
 * Drives the models of the default sections page and the homepage sections page over a fake back
 * end, then draws both pages and their editors. Scripted UI objects stand in for dialogs and
 * collect success messages, so a test can follow an action from the model call to the request
 * body, the resulting order and the text shown. Every test starts signed in with marketplace
 * capabilities already fetched, because loading the homepage sections depends on them. Routes can
 * be registered again in the middle of a test, which is how a server whose data changes between
 * two calls is played.
 */
#include "marketplace_fixture.h"

#include "support/screenshot.h"
#include "support/test_registry.h"

#include "navigation/app_navigator.h"
#include "screen_models/marketplace_home/marketplace_default_sections_model.h"
#include "screen_models/marketplace_home/marketplace_home_sections_model.h"
#include "screens/marketplace_default_sections_screen.h"
#include "screens/marketplace_home_sections_screen.h"
#include "services/tenant_capabilities_service.h"
#include "theme/app_motion.h"
#include "utils/async/detached.h"
#include "navigation/app_dialog.h"
#include "widgets/onboarding_form_dialog.h"

#include <QLabel>
#include <QTest>

using namespace marketplace_test;

namespace {

const QByteArray kPagesBase = "/api/v1/admin/marketplace/home-sections";
const QByteArray kPagesDefaults = "/api/v1/admin/marketplace/home-sections/default-settings";
const QByteArray kPagesCapabilities = "/api/v1/menu/tenant-capabilities";
const QByteArray kPagesTypes = "/api/v1/admin/brand-type-tags";

// The limit is passed as raw JSON text, not as a number, so that a caller can write null for a
// section without one.
QByteArray pagesDefault(const QByteArray &code, int order, bool active, const QByteArray &limit)
{
    return R"({"id":"d-)" + code + R"(","code":")" + code + R"(","title":"T )" + code + R"(","isActive":)" + (active ? "true" : "false")
        + R"(,"sortOrder":)" + QByteArray::number(order) + R"(,"brandLimit":)" + limit + R"(,"requiresLocation":false})";
}

// The four in the order ALL, TOP, NEW, NEARBY, unless `order` says otherwise (positions by code).
QByteArray pagesDefaults(const QList<int> &order = {0, 1, 2, 3}, bool allActive = true)
{
    // The array itself always lists ALL, TOP, NEW, NEARBY; only sortOrder changes. With {3, 0, 1,
    // 2} ALL gets position 3 and TOP position 0, so a model that shows TOP, NEW, NEARBY, ALL has
    // sorted by sortOrder. NEW is inactive in every reply.
    return R"({"tenantId":"t-1","sections":[)" + pagesDefault("ALL_BRANDS", order.at(0), allActive, "null") + ","
        + pagesDefault("TOP_BRANDS", order.at(1), true, "10") + "," + pagesDefault("NEW_BRANDS", order.at(2), false, "8") + ","
        + pagesDefault("NEARBY_BRANDS", order.at(3), true, "12") + "]}";
}

// The types are raw JSON, which lets a test use odd casing or codes missing from the catalog.
QByteArray pagesSection(const QByteArray &id, bool active, const QByteArray &types = R"(["RESTAURANT"])")
{
    return R"({"id":")" + id + R"(","title":"Section )" + id + R"(","businessTypes":)" + types + R"(,"isActive":)"
        + (active ? "true" : "false") + "}";
}

QByteArray pagesList(const QByteArrayList &sections)
{
    return R"({"sections":[)" + sections.join(',') + "]}";
}

// Answers for the user on the default sections page: the editor closes at once with no result, and
// success messages are kept for the test to compare.
struct DefaultsScript : MarketplaceDefaultSectionsUi {
    QStringList messages;
    QCoro::Task<std::optional<MarketplaceDefaultSettings>> openEditor(MarketplaceDefaultSection, MarketplaceHomeSectionsService) override
    {
        co_return std::nullopt;
    }
    void showSuccess(QString message) override { messages << message; }
};

// Answers for the user on the homepage sections page. Deletion is declined unless a test sets
// `confirm`, and `asked` counts the questions, which tells "declined" apart from "never asked".
struct SectionsScript : MarketplaceHomeSectionsUi {
    bool confirm = false;
    int asked = 0;
    QStringList messages;
    QCoro::Task<bool> confirmDelete(QString) override
    {
        ++asked;
        co_return confirm;
    }
    QCoro::Task<bool> openEditor(std::optional<MarketplaceHomeSection>, MarketplaceHomeSectionsService) override { co_return false; }
    void showSuccess(QString message) override { messages << message; }
    QCoro::Task<void> openDefaults() override { co_return; }
    QCoro::Task<void> openBusinessTypes() override { co_return; }
    QCoro::Task<void> openBrandManagement() override { co_return; }
    QCoro::Task<void> openBrandOrder(MarketplaceHomeSection, BrandTypeCatalog, MarketplaceHomeSectionsService) override { co_return; }
};

// Gives the displayed order as one short string, three letters per code: NEARBY_BRANDS becomes
// NEA. Orders can then be compared in a single check.
QString pagesCodes(const MarketplaceDefaultSettings &settings)
{
    QStringList codes;
    for (const MarketplaceDefaultSection &section : settings.sections)
        codes << section.code().left(3);
    return codes.join(u',');
}

QString pagesIds(const QList<MarketplaceHomeSection> &sections)
{
    QStringList ids;
    for (const MarketplaceHomeSection &section : sections)
        ids << section.id;
    return ids.join(u',');
}

} // namespace

// The default sections page and the homepage sections page: their models over the fake back
// end, the editors' rules, and both pages drawn.
class HomeSectionsPagesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void defaultsToggleAndReorder();
    void defaultsFailedSave_data();
    void defaultsFailedSave();
    void defaultEditorRules_data();
    void defaultEditorRules();

    void sectionsLoadNeedsCapabilities();
    void sectionsReorderRollsBackOnConflict();
    void sectionsVisibilityFlipsTheStoredValue();
    void sectionsDeleteOnlyAfterConfirmation();
    void sectionEditor();
    void accountChangeLeavesThePageInert();
    void renders();

private:
    // Deliberately not a slot: Qt Test runs every private slot as a test, apart from the reserved
    // set-up and clean-up names and the _data functions.
    void allowSections();

    FakeBackend m_backend;
    std::unique_ptr<ServiceSession> m_session;
};

void HomeSectionsPagesTest::initTestCase()
{
    QVERIFY(m_backend.start());
    ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
    // renders() takes its pictures after short fixed waits, so a running animation could be caught
    // half-way.
    AppMotion::setAnimationsEnabled(false);
}

void HomeSectionsPagesTest::init()
{
    m_backend.clearRoutes();
    m_backend.clearRequests();
    // Capabilities left from an earlier test have to go before the new session signs in and
    // allowSections() fetches them again.
    TenantCapabilitiesService::instance().resetForTesting();
    m_session = std::make_unique<ServiceSession>();
    m_session->signIn();
    allowSections();
}

// Grants the marketplace and fetches the capabilities, so it needs a signed-in session. It also
// serves the type catalog: RESTAURANT is active, BAKERY is not, and one active business has no
// type. Tests can call it again to undo a failing capabilities route.
void HomeSectionsPagesTest::allowSections()
{
    m_backend.on("GET", kPagesCapabilities, FakeBackend::json(200, R"({"tenantId":"t-1","uiType":{"marketplaceEnabled":true}})"));
    runTask(TenantCapabilitiesService::instance().refresh());
    m_backend.on("GET", kPagesTypes,
                 FakeBackend::json(200, R"({"tags":[{"id":"t1","code":"RESTAURANT","name":"Restaurants","isActive":true},)"
                                        R"({"id":"t2","code":"BAKERY","name":"Bakeries","isActive":false}],"untypedActiveBrandCount":1})"));
    // Drops the capabilities request made just above, so tests that expect zero requests count
    // only their own. The routes stay.
    m_backend.clearRequests();
}

void HomeSectionsPagesTest::cleanup()
{
    flush();
    m_session.reset();
    TenantCapabilitiesService::instance().resetForTesting();
    flush();
}

void HomeSectionsPagesTest::cleanupTestCase()
{
    ApiHandler::setBaseUrlForTesting(std::nullopt);
}

void HomeSectionsPagesTest::defaultsToggleAndReorder()
{
    m_backend.on("GET", kPagesDefaults, FakeBackend::json(200, pagesDefaults()));
    DefaultsScript ui;
    MarketplaceDefaultSectionsModel model(&ui);
    runTaskVoid(model.load());
    QCOMPARE(pagesCodes(*model.settings()), QStringLiteral("ALL,TOP,NEW,NEA"));
    QCOMPARE(model.visibleBadge(), QStringLiteral("3 of 4 visible"));

    // A drop where the card already is sends nothing.
    m_backend.clearRequests();
    // The second argument is a gap between cards, counted before the card is taken out, not a
    // final index. Gaps 1 and 2 are the two edges of card 1, so neither call moves it.
    runTaskVoid(model.reorder(1, 2));
    runTaskVoid(model.reorder(1, 1));
    QCOMPARE(m_backend.requests().size(), 0);

    m_backend.on("PUT", kPagesDefaults, FakeBackend::json(200, pagesDefaults({3, 0, 1, 2})));
    // Gap 4 lies after the last of four cards, so ALL goes to the end. The body lists all four
    // sections with positions renumbered from 0 to 3, not just the card that moved.
    runTaskVoid(model.reorder(0, 4));
    QCOMPARE(parsed(m_backend.requests().last().body),
             parsed(R"({"sections":[{"code":"TOP_BRANDS","isActive":true,"sortOrder":0},{"code":"NEW_BRANDS","isActive":false,"sortOrder":1},)"
                    R"({"code":"NEARBY_BRANDS","isActive":true,"sortOrder":2},{"code":"ALL_BRANDS","isActive":true,"sortOrder":3}]})"));
    QCOMPARE(pagesCodes(*model.settings()), QStringLiteral("TOP,NEW,NEA,ALL"));
    QCOMPARE(ui.messages, QStringList{QStringLiteral("Default sections saved.")});

    // The toggle sends the code and the flipped flag only.
    runTaskVoid(model.toggle(1));
    // Index 1 refers to the new order TOP, NEW, NEARBY, ALL, so the toggle hits NEW_BRANDS, which
    // was inactive and is sent as true.
    QCOMPARE(parsed(m_backend.requests().last().body), parsed(R"({"sections":[{"code":"NEW_BRANDS","isActive":true}]})"));
}

void HomeSectionsPagesTest::defaultsFailedSave_data()
{
    QTest::addColumn<bool>("drag");
    QTest::addColumn<bool>("reloadWorks");
    QTest::addColumn<QString>("shown");

    // The three possible orders all differ: ALL,TOP,NEW,NEA before the drag, TOP,ALL,NEW,NEA as
    // dragged, and NEA,ALL,TOP,NEW on the server. The expected text therefore shows which one the
    // model ended with.
    QTest::newRow("drag, reload works: the stored order") << true << true << "NEA,ALL,TOP,NEW";
    QTest::newRow("drag, reload fails: the order before the drag") << true << false << "ALL,TOP,NEW,NEA";
    QTest::newRow("toggle, reload fails: unchanged") << false << false << "ALL,TOP,NEW,NEA";
}

void HomeSectionsPagesTest::defaultsFailedSave()
{
    QFETCH(bool, drag);
    QFETCH(bool, reloadWorks);
    m_backend.on("GET", kPagesDefaults, FakeBackend::json(200, pagesDefaults()));
    DefaultsScript ui;
    MarketplaceDefaultSectionsModel model(&ui);
    runTaskVoid(model.load());
    // Registered after the first load, so it answers only the reload that follows the failed save.
    // Positions {1, 2, 3, 0} put NEARBY first.
    m_backend.on("GET", kPagesDefaults, reloadWorks ? FakeBackend::json(200, pagesDefaults({1, 2, 3, 0})) : FakeBackend::json(500, R"({"message":"Down."})"));
    m_backend.on("PUT", kPagesDefaults, FakeBackend::json(400, R"({"message":"Refused."})"));
    if (drag)
        runTaskVoid(model.reorder(0, 2));
    else
        runTaskVoid(model.toggle(0));
    QTEST(pagesCodes(*model.settings()), "shown");
    // The refusal of the save stays on screen even when the reload fails as well; "Down." must not
    // replace it.
    QCOMPARE(model.errorText(), std::optional<QString>(QStringLiteral("Refused.")));
    QVERIFY(ui.messages.isEmpty());
    QVERIFY(!model.isBusy());
}

void HomeSectionsPagesTest::defaultEditorRules_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("errors");  // "title|limit"
    QTest::addColumn<QByteArray>("sent"); // empty: nothing sent

    const QString number = QStringLiteral("Enter a number from 1 to 100.");
    // The all-brands section has no limit, so the "0" is neither reported as an error nor sent.
    // The heading is trimmed before it goes out.
    QTest::newRow("all brands: no limit sent") << int(MarketplaceDefaultSectionType::all) << " Everything "
                                               << "0"
                                               << "|"
                                               << QByteArray(R"({"sections":[{"code":"ALL_BRANDS","isActive":true,"title":"Everything"}]})");
    // 100 is the highest limit accepted. The rows below step just outside the range at both ends
    // with 0 and 101, and an empty field is refused with the same message.
    QTest::newRow("limit 100") << int(MarketplaceDefaultSectionType::top) << "Top"
                               << "100"
                               << "|"
                               << QByteArray(R"({"sections":[{"code":"TOP_BRANDS","isActive":true,"title":"Top","brandLimit":100}]})");
    QTest::newRow("limit 0") << int(MarketplaceDefaultSectionType::top) << "Top"
                             << "0"
                             << "|" + number << QByteArray();
    QTest::newRow("limit 101") << int(MarketplaceDefaultSectionType::nearby) << "Near"
                               << "101"
                               << "|" + number << QByteArray();
    QTest::newRow("empty limit") << int(MarketplaceDefaultSectionType::newest) << "New"
                                 << ""
                                 << "|" + number << QByteArray();
    // The text before the bar is the heading's error and the text after it the limit's. The 5 is
    // in range, so nothing follows the bar.
    QTest::newRow("blank heading") << int(MarketplaceDefaultSectionType::newest) << "  "
                                   << "5"
                                   << "Enter a heading.|" << QByteArray();
}

void HomeSectionsPagesTest::defaultEditorRules()
{
    QFETCH(int, type);
    QFETCH(QString, title);
    QFETCH(QString, limit);
    MarketplaceDefaultSection section;
    section.type = MarketplaceDefaultSectionType(type);
    section.title = QStringLiteral("Old");
    section.isActive = true;
    DefaultSectionEditorModel editor(section, MarketplaceHomeSectionsService());
    // The section was built without setting a limit, and the field then starts at 10.
    QCOMPARE(editor.limit(), QStringLiteral("10"));
    editor.setTitle(title);
    editor.setLimit(limit);
    QTEST(QString(editor.titleError() + u'|' + editor.limitError()), "errors");
    // The route is there for the refused rows too, so a save without a result there comes from the
    // editor's rules and not from a failing call.
    m_backend.on("PUT", kPagesDefaults, FakeBackend::json(200, pagesDefaults()));
    const std::optional<MarketplaceDefaultSettings> saved = runTask(editor.save());
    QFETCH(QByteArray, sent);
    // An empty `sent` marks a row the editor must refuse: save() gives no result and no request
    // leaves.
    QCOMPARE(saved.has_value(), !sent.isEmpty());
    if (sent.isEmpty())
        QCOMPARE(m_backend.requests().size(), 0);
    else
        QCOMPARE(parsed(m_backend.requests().last().body), parsed(sent));
}

void HomeSectionsPagesTest::sectionsLoadNeedsCapabilities()
{
    // init() has already fetched the capabilities successfully, yet this 503 is enough to refuse
    // the load, so the earlier answer is not relied on. The list route would work, which makes the
    // count of 0 below meaningful.
    m_backend.on("GET", kPagesCapabilities, FakeBackend::json(503, R"({"message":"Down."})"));
    m_backend.on("GET", kPagesBase, FakeBackend::json(200, pagesList({})));
    SectionsScript ui;
    MarketplaceHomeSectionsModel model(&ui);
    runTaskVoid(model.load());
    QCOMPARE(model.errorText(), std::optional<QString>(QStringLiteral("Homepage sections are available to marketplace owners.")));
    QVERIFY(!model.isLoaded());
    QCOMPARE(m_backend.count("GET", kPagesBase), 0);

    // Replaces the failing route and fetches again. The same model must then recover on its next
    // load(), without being rebuilt.
    allowSections();
    // One code for each case: "restaurant" finds its catalog entry despite the lower case, BAKERY
    // is found but inactive and gets a suffix, and GONE is not in the catalog, so the bare code is
    // shown.
    m_backend.on("GET", kPagesBase, FakeBackend::json(200, pagesList({pagesSection("a", true, R"(["restaurant","BAKERY","GONE"])")})));
    runTaskVoid(model.load());
    QVERIFY(model.isLoaded());
    QCOMPARE(model.typeBadges(model.sections().first()),
             (QStringList{QStringLiteral("Restaurants"), QString::fromUtf8("Bakeries \u00B7 Inactive"), QStringLiteral("GONE")}));
    // The catalog reply counts one untyped business, so this checks the singular wording.
    QCOMPARE(model.untypedNotice(), QStringLiteral("1 active business has no business type."));
    QCOMPARE(model.sectionsBadge(), QStringLiteral("1 custom sections"));
}

void HomeSectionsPagesTest::sectionsReorderRollsBackOnConflict()
{
    m_backend.on("GET", kPagesBase, FakeBackend::json(200, pagesList({pagesSection("a", true), pagesSection("b", true), pagesSection("c", false)})));
    SectionsScript ui;
    MarketplaceHomeSectionsModel model(&ui);
    runTaskVoid(model.load());
    m_backend.clearRequests();
    // Gap 1 is the lower edge of card 0, so the card stays where it is and nothing is sent.
    runTaskVoid(model.reorder(0, 1)); // in place
    QCOMPARE(m_backend.requests().size(), 0);

    m_backend.on("PUT", kPagesBase + "/order", FakeBackend::json(409, R"({"message":"Stale."})"));
    // The list the reload finds is the server's; during the failed call the moved copy showed.
    m_backend.on("GET", kPagesBase, FakeBackend::json(200, pagesList({pagesSection("c", false), pagesSection("a", true), pagesSection("b", true)})));
    // Moving card 0 to the gap after the last card turns a,b,c into b,c,a.
    runTaskVoid(model.reorder(0, 3));
    // The order request is looked up as the first one because the reload after the conflict adds
    // more requests behind it.
    QCOMPARE(parsed(m_backend.requests().first().body), parsed(R"({"sectionIds":["b","c","a"]})"));
    // c,a,b matches neither the old order nor the dragged one, so it can only have come from the
    // reload.
    QCOMPARE(pagesIds(model.sections()), QStringLiteral("c,a,b"));
    QCOMPARE(model.errorText(), std::optional<QString>(QStringLiteral("Sections changed elsewhere. The latest list is loaded; please try again.")));
    QVERIFY(ui.messages.isEmpty());
}

void HomeSectionsPagesTest::sectionsVisibilityFlipsTheStoredValue()
{
    m_backend.on("GET", kPagesBase, FakeBackend::json(200, pagesList({pagesSection("a", true)})));
    SectionsScript ui;
    MarketplaceHomeSectionsModel model(&ui);
    runTaskVoid(model.load());
    // Someone else hid it meanwhile: the stored (hidden) value is flipped, so it shows again.
    m_backend.on("GET", kPagesBase + "/a", FakeBackend::json(200, pagesSection("a", false)));
    m_backend.on("PUT", kPagesBase + "/a", FakeBackend::json(200, pagesSection("a", true)));
    runTaskVoid(model.toggleVisibility(model.sections().first()));
    // A single copy of the list is kept so that begin() and end() belong to the same container.
    const QList<FakeBackend::RecordedRequest> sent = m_backend.requests();
    // The PUT is searched for by method, since the section is read before it and its place among
    // the requests is not fixed.
    const auto put = std::find_if(sent.begin(), sent.end(), [](const auto &r) { return r.method == "PUT"; });
    QVERIFY(put != sent.end());
    QCOMPARE(parsed(put->body), parsed(R"({"title":"Section a","businessTypes":["RESTAURANT"],"isActive":true})"));
    QCOMPARE(ui.messages, QStringList{QStringLiteral("Section visibility updated.")});
}

void HomeSectionsPagesTest::sectionsDeleteOnlyAfterConfirmation()
{
    m_backend.on("GET", kPagesBase, FakeBackend::json(200, pagesList({pagesSection("a", true)})));
    m_backend.on("DELETE", kPagesBase + "/a", FakeBackend::json(204, QByteArray()));
    SectionsScript ui;
    MarketplaceHomeSectionsModel model(&ui);
    runTaskVoid(model.load());
    // `confirm` is still false here: the question is asked once and the section must survive.
    runTaskVoid(model.deleteSection(model.sections().first()));
    QCOMPARE(ui.asked, 1);
    QCOMPARE(m_backend.count("DELETE", QByteArray(kPagesBase + "/a")), 0);
    // The same model is used again, so a declined deletion must not leave it blocked for the next
    // attempt.
    ui.confirm = true;
    runTaskVoid(model.deleteSection(model.sections().first()));
    QCOMPARE(m_backend.count("DELETE", QByteArray(kPagesBase + "/a")), 1);
    QCOMPARE(ui.messages, QStringList{QStringLiteral("Section deleted.")});
}

void HomeSectionsPagesTest::sectionEditor()
{
    SectionEditorModel editor(std::nullopt, MarketplaceHomeSectionsService());
    editor.setTitle(QStringLiteral("   "));
    QCOMPARE(editor.titleError(), QStringLiteral("Enter a heading."));
    // A type is chosen, so the blank heading alone stops the save. No reload callback is needed,
    // as nothing reaches the server.
    QVERIFY(!runTask(editor.save({QStringLiteral("A")}, {})));
    QCOMPARE(m_backend.requests().size(), 0);

    // Codes sorted by code units, the heading trimmed; a refusal shows its field messages and
    // reloads the picker first.
    editor.setTitle(QStringLiteral("  Dinner "));
    // A new section starts out active, so one toggle gives the isActive false seen in the body.
    editor.toggleActive();
    m_backend.on("POST", kPagesBase,
                 FakeBackend::json(400, R"({"message":"Check the form.","errors":{"title":"Too long.","businessTypes":"Unknown type."}})"));
    int reloads = 0;
    // The coroutine reaches `reloads` through the closure, so both must live until it ends. They
    // do, because runTask() waits for the save within this statement.
    const bool saved = runTask(editor.save({QStringLiteral("bakery"), QStringLiteral("BAKERY"), QStringLiteral("Z")}, [&reloads]() -> QCoro::Task<void> {
        ++reloads;
        co_return;
    }));
    QVERIFY(!saved);
    // By code unit, capitals come before small letters: B is 0x42, Z is 0x5A and b is 0x62. A
    // locale-aware sort would put the two bakery codes side by side. Codes that differ only in
    // case are both kept.
    QCOMPARE(parsed(m_backend.requests().last().body), parsed(R"({"title":"Dinner","businessTypes":["BAKERY","Z","bakery"],"isActive":false})"));
    QCOMPARE(reloads, 1);
    // The general message comes first, then the field messages on their own lines, heading before
    // types.
    QCOMPARE(editor.errorText(), std::optional<QString>(QStringLiteral("Check the form.\nToo long.\nUnknown type.")));

    m_backend.on("POST", kPagesBase, FakeBackend::json(201, pagesSection("new", false)));
    // The same editor can save after a refusal, so the earlier error doesn't lock it.
    QVERIFY(runTask(editor.save({QStringLiteral("Z")}, {})));
}

void HomeSectionsPagesTest::accountChangeLeavesThePageInert()
{
    m_backend.on("GET", kPagesBase, FakeBackend::json(200, pagesList({pagesSection("a", true), pagesSection("b", true)})));
    SectionsScript ui;
    // Deletion would be confirmed if the question were asked, so the absence of a DELETE below
    // isn't owed to the script declining.
    ui.confirm = true;
    MarketplaceHomeSectionsModel model(&ui);
    runTaskVoid(model.load());
    // Role and tenant are passed explicitly and only the user changes to "u2", so the page must be
    // tied to the person signed in and not merely to the tenant.
    m_session->signIn(QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"), QStringLiteral("u2"));
    m_backend.clearRequests();
    runTaskVoid(model.load());
    runTaskVoid(model.reorder(0, 2));
    runTaskVoid(model.deleteSection(model.sections().first()));
    runTaskVoid(model.edit(std::nullopt));
    // None of the four calls may reach the server for the new user, not even the plain load().
    QCOMPARE(m_backend.requests().size(), 0);
    QCOMPARE(ui.asked, 0);
    // The old list stays as it was instead of being cleared or reloaded.
    QCOMPARE(pagesIds(model.sections()), QStringLiteral("a,b"));
}

void HomeSectionsPagesTest::renders()
{
    m_backend.on("GET", kPagesBase, FakeBackend::json(200, pagesList({pagesSection("a", true, R"(["RESTAURANT","BAKERY"])"), pagesSection("b", false)})));
    m_backend.on("GET", kPagesDefaults, FakeBackend::json(200, pagesDefaults()));
    auto window = std::make_unique<QWidget>();
    window->resize(1100, 860);
    auto *navigator = new AppNavigator(window.get());
    // The window has no layout, so the navigator must be given the window's size by hand to fill
    // the picture.
    navigator->setGeometry(0, 0, 1100, 860);
    auto *sections = new MarketplaceHomeSectionsScreen;
    navigator->push(sections);
    window->show();
    // Loading is asynchronous, so the list widget appears only after the reply has been handled; a
    // direct check here would come too early.
    QTRY_VERIFY(sections->findChild<QWidget *>(QStringLiteral("home-sections-list")));
    QTest::qWait(50);
    QVERIFY(!saveScreenshot(window.get(), QStringLiteral("marketplace/home_sections")).isEmpty());

    // The section editor, opened as the menu's "Edit section" does.
    m_backend.on("GET", kPagesBase + "/a", FakeBackend::json(200, pagesSection("a", true, R"(["RESTAURANT","BAKERY"])")));
    // edit() stays pending while the dialog is open, so waiting for it here would block the test
    // before it could reject the dialog.
    runDetached(sections->model()->edit(sections->model()->sections().first()), "test: edit");
    AppDialog *editor = nullptr;
    // The assignment inside the condition is intended: each poll looks the dialog up again, and
    // `editor` holds it once the check passes.
    QTRY_VERIFY((editor = window->findChild<AppDialog *>(QStringLiteral("section-editor"))) && editor->isVisible());
    QTest::qWait(100);
    QVERIFY(!saveScreenshot(window.get(), QStringLiteral("marketplace/section_editor")).isEmpty());
    editor->reject();
    // The page is busy until edit() has seen the dialog close. Waiting for that finishes the first
    // page's work before the next screen is pushed.
    QTRY_VERIFY(!sections->model()->isBusy());

    auto *defaults = new MarketplaceDefaultSectionsScreen;
    navigator->push(defaults);
    QTRY_VERIFY(defaults->findChild<QWidget *>(QStringLiteral("default-sections-list")));
    QTest::qWait(50);
    QVERIFY(!saveScreenshot(window.get(), QStringLiteral("marketplace/default_sections")).isEmpty());
    // Index 1 is TOP_BRANDS in the default order, a section that does have a limit to edit.
    runDetached(defaults->model()->edit(1), "test: default edit");
    QTRY_VERIFY((editor = window->findChild<AppDialog *>(QStringLiteral("default-section-editor"))) && editor->isVisible());
    QTest::qWait(100);
    QVERIFY(!saveScreenshot(window.get(), QStringLiteral("marketplace/default_section_editor")).isEmpty());
    editor->reject();
    window.reset();
}

// A Q_OBJECT class defined in a .cpp needs its .moc included after the class, as below; without it
// the meta-object code is missing at link time.
KORVELIN_TEST(HomeSectionsPagesTest)
#include "home_sections_pages_test.moc"
