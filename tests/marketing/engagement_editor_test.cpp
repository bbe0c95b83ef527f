/*
 * Tests the customer engagement card and the editor behind it, both at model level and through the
 * real dialog, against a fake back end with scripted replies. A test signs in through the fixture,
 * registers the replies and only then builds an editor model, because the model starts loading in
 * its constructor. Edits then go through the model's setters, and the checks read the form as one
 * line of text, the error or closing message, and the requests the fake back end recorded. The
 * session and the brand service are shared singletons, so switching accounts also affects models
 * and widgets that are already open.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "navigation/app_dialog.h"
#include "navigation/app_navigator.h"
#include "screen_models/customer_engagement/engagement_editor_model.h"
#include "services/admin_session.h"
#include "services/marketing/customer_engagement_service.h"
#include "services/restaurant_brand_service.h"
#include "theme/app_motion.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/marketing/customer_engagement_card.h"
#include "widgets/rider_date_picker_dialog.h"
#include "widgets/schedule_time_picker.h"

#include <QCheckBox>
#include <QCoroTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

const QString kEditorBrand = QStringLiteral("6f1d2a3b-4c5d-4e6f-8a7b-100000000001");
const QString kEditorOtherBrand = QStringLiteral("6f1d2a3b-4c5d-4e6f-8a7b-100000000002");
const QByteArray kWhatsAppPath = "/api/v1/admin/customer-app-settings/whatsapp-button";
// The branch id used here is "br/1". Its slash must arrive as %2F, or it would split the id into
// two path segments and miss this route.
const QByteArray kHeadlinePath = "/api/v1/admin/branches/br%2F1/headline";
const QByteArray kBrandPath = "/api/v1/menu/brands/6f1d2a3b-4c5d-4e6f-8a7b-100000000001";
// Preparation time is read from the brand itself but written to this separate path, so tests
// register GET on one and PUT on the other.
const QByteArray kPreparationPath = "/api/v1/menu/brands/6f1d2a3b-4c5d-4e6f-8a7b-100000000001/preparation-time";

using Kind = EngagementEditorKind;

// The brand list (two brands, the first selected) and what its load asks on the way.
void serveEditorBrands(FakeBackend &backend, int status = 200)
{
    // The status applies to the brand list alone; the two routes below keep answering 200. That
    // lets a test call this again later with 503 to make just a reload of the list fail.
    backend.on("GET", "/api/v1/menu/brands",
               FakeBackend::json(status, QStringLiteral(R"({"content":[{"id":"%1","name":"Copper Pot"},{"id":"%2","name":"Lantern"}]})").arg(kEditorBrand, kEditorOtherBrand).toUtf8()));
    backend.on("GET", "/api/v1/menu/tenant-capabilities", FakeBackend::json(200, "{}"));
    backend.on("GET", "/api/v1/menu/branches/me",
               FakeBackend::json(200, QStringLiteral(R"([{"id":"b1","brandId":"%1"},{"id":"b2","brandId":"%2"}])").arg(kEditorBrand, kEditorOtherBrand).toUtf8()));
}

// Signs in and leaves the brand service loaded with kEditorBrand selected. Tests that save a
// preparation time need this, since that save reads the brand list again.
void signInWithBrands(OrderServicesFixture &f, const QString &role = QStringLiteral("TENANT_OWNER"),
                      const QString &tenant = QStringLiteral("t-1"), const QByteArray &profileExtra = {})
{
    // The routes go in first so that whatever the sign-in and the brand load request already has
    // an answer.
    serveEditorBrands(f.backend);
    f.restoreSession(QStringLiteral("u-1"), role, tenant, profileExtra);
    // Each task runs to its end before the next starts, so the selection is made on a list that
    // has arrived.
    runTask(RestaurantBrandService::instance().ensureLoaded());
    runTaskVoid(RestaurantBrandService::instance().selectBrand(kEditorBrand));
}

// Another account signed in over the current one.
void switchAccount(OrderServicesFixture &f, const QString &uid, const QString &role, const QString &tenant)
{
    // The old session is dropped before the new one is restored. Models and widgets created
    // earlier stay alive, which is what the tenant and card tests rely on.
    AdminSession::instance().resetForTesting();
    f.restoreSession(uid, role, tenant);
}

// Fills in both ids whatever the kind, so one helper serves all three editors. The slash in the
// branch id is deliberate: it makes the headline tests cover path encoding too.
EngagementEditorConfig editorConfig(Kind kind)
{
    EngagementEditorConfig config;
    config.kind = kind;
    config.branchId = QStringLiteral("br/1");
    config.brandId = kEditorBrand;
    return config;
}

// Searches from the newest request backwards, so after several saves it returns the latest body.
// With no request of that method it returns an empty object.
bj::object lastBody(const FakeBackend &backend, QByteArrayView method)
{
    const QList<FakeBackend::RecordedRequest> all = backend.requests();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if (it->method == method)
            return parseJson(it->body)->as_object();
    }
    return {};
}

// Both the sent and the expected body go through this writer, so spacing in the expected JSON
// doesn't matter and a failed comparison prints readable text.
QString bodyText(const bj::object &body)
{
    return QString::fromUtf8(writeJson(bj::value(body)));
}

// What the form holds, in one line: toggle, boxes, the text, the minutes, start and end.
QString formOf(const EngagementEditorModel &m)
{
    // Times are printed in UTC so the expected strings don't depend on the local zone. Qt::ISODate
    // leaves out milliseconds, so 19:00:00.000Z reads as 19:00:00Z.
    const auto time = [](const std::optional<QDateTime> &t) {
        return t ? t->toUTC().toString(Qt::ISODate) : QStringLiteral("-");
    };
    // Six fields joined by "|". The fourth is minimum, a dash and maximum, so a lone "-" there
    // means both are empty, while in the last two it means no time is set. An untouched form reads
    // "off|||-|-|-".
    return QStringList{m.enabled() ? QStringLiteral("on") : QStringLiteral("off"),
                       (m.showOnWebsite() ? QStringLiteral("W") : QString()) + (m.showOnMobileApp() ? QStringLiteral("M") : QString()),
                       m.text(), m.minimum() + u'-' + m.maximum(), time(m.startsAt()), time(m.endsAt())}
        .join(u'|');
}

// Returns a model whose load has ended, whether it succeeded or failed; callers check the error
// themselves. QVERIFY can't be used here because it returns without a value, so a timeout after 10
// seconds only logs a warning and the caller's own checks then fail.
std::unique_ptr<EngagementEditorModel> loadedEditor(Kind kind)
{
    auto model = std::make_unique<EngagementEditorModel>(editorConfig(kind));
    if (!QTest::qWaitFor([&model] { return !model->isLoading(); }, 10000))
        qWarning("the editor is still loading");
    return model;
}

// A picker that stays open until the test answers it.
struct ScriptedPicker {
    // What the model last asked for is recorded here, so a test can check the title, range and
    // starting value after the picker has closed.
    std::optional<EngagementEditorModel::DatePick> lastDay;
    QString lastTimeHelp;
    QTime lastTimeInitial;
    bool dayOpen = false;
    // The scripted answers. Left unset, either one stands for a picker the user cancelled.
    std::optional<QDate> day;
    std::optional<QTime> time;

    // The callbacks keep a pointer to this object, so it must outlive any pick the model runs with
    // them.
    void attach(EngagementEditorModel &model)
    {
        model.setPickers(
            [this](EngagementEditorModel::DatePick pick) -> QCoro::Task<std::optional<QDate>> {
                lastDay = pick;
                dayOpen = true;
                // This pause makes the day picker really suspend. Without it pick() could run
                // straight through, and a test would have no moment at which to see the editor in
                // its picking state.
                co_await QCoro::sleepFor(std::chrono::milliseconds(1));
                dayOpen = false;
                co_return day;
            },
            [this](QString help, QTime initial) -> QCoro::Task<std::optional<QTime>> {
                lastTimeHelp = help;
                lastTimeInitial = initial;
                co_return time;
            });
    }
};

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data first fills the table
// of rows, and the slot of the same name without that ending then runs once per row.
class EngagementEditorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so every one starts with
    // animations off, even if something changed the setting in between.
    void init() { AppMotion::setAnimationsEnabled(false); }
    void cardButtons_data();
    void cardButtons();
    void loadingPerKind_data();
    void loadingPerKind();
    void tenantSwitch();
    void saveBodies_data();
    void saveBodies();
    void failuresKeepTheForm();
    void pickers();
    void localPresets();
    void renders();
    void reloadFollowsEveryError_data();
    void reloadFollowsEveryError();
};

// A null QString() in a row means the value is absent, such as no role when signed out or no
// selected brand. The expected buttons are listed in the order the card should show them.
void EngagementEditorTest::cardButtons_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("profileBrand");
    QTest::addColumn<QString>("selectedBrand");
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("buttons");
    const QString a = QStringLiteral("A");
    const QString b = QStringLiteral("B");
    const QString br = QStringLiteral("br-1");
    // An owner gets all five. Of these, preparation time depends on a selected brand and the
    // headline on a branch; the next row removes both and keeps the other three.
    QTest::newRow("owner, everything") << "TENANT_OWNER" << QString() << a << br << "prep headline presets whatsapp meta";
    QTest::newRow("owner, no brand, no branch") << "TENANT_OWNER" << QString() << QString() << QString() << "presets whatsapp meta";
    QTest::newRow("owner, empty branch id") << "TENANT_OWNER" << QString() << a << QStringLiteral("") << "prep presets whatsapp meta";
    // For a manager, preparation time also needs the profile's brand to be the selected one. The
    // two rows after this break that match, once with another brand and once with none selected,
    // and only that button goes.
    QTest::newRow("manager of the brand") << "BRANCH_MANAGER" << a << a << br << "prep headline presets";
    QTest::newRow("manager of another brand") << "BRANCH_MANAGER" << b << a << br << "headline presets";
    QTest::newRow("manager, no brand selected") << "BRANCH_MANAGER" << a << QString() << br << "headline presets";
    QTest::newRow("dispatcher") << "DISPATCHER" << a << a << br << "";
    QTest::newRow("rider") << "RIDER" << a << a << br << "";
    QTest::newRow("signed out") << QString() << QString() << a << br << "";
}

void EngagementEditorTest::cardButtons()
{
    QFETCH(QString, role);
    QFETCH(QString, profileBrand);
    QFETCH(QString, selectedBrand);
    QFETCH(QString, branch);
    QFETCH(QString, buttons);
    EngagementCardInput input;
    // The tests use isNull, not isEmpty, so a row can leave an optional field unset or set it to
    // an empty string, and the two cases stay distinct.
    if (!role.isNull())
        input.role = adminRoleFromString(role);
    if (!profileBrand.isNull())
        input.profileBrandId = profileBrand;
    if (!selectedBrand.isNull())
        input.selectedBrandId = selectedBrand;
    if (!branch.isNull())
        input.branchId = branch;
    QStringList names;
    for (EngagementCardButton button : engagementCardButtons(input)) {
        // Indexed by the enum's integer value, so the names must stay in the order in which the
        // enum declares its buttons, and a new button needs its name added here.
        static const char *const kNames[] = {"prep", "headline", "presets", "whatsapp", "meta"};
        names.append(QString::fromLatin1(kNames[int(button)]));
    }
    QCOMPARE(names.join(u' '), buttons);
}

void EngagementEditorTest::loadingPerKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("form");
    // Here showOnWebsite is the string "true", not a boolean, and it must not tick the box. That
    // is why the expected form shows M for the mobile app and no W.
    QTest::newRow("whatsapp") << int(Kind::whatsapp) << kWhatsAppPath
                              << QByteArray(R"({"enabled":true,"showOnWebsite":"true","showOnMobileApp":true,"whatsappNumber":"+923001234567"})")
                              << "on|M|+923001234567|-|-|-";
    QTest::newRow("whatsapp, no number") << int(Kind::whatsapp) << kWhatsAppPath
                                         << QByteArray(R"({"enabled":false,"whatsappNumber":null})") << "off|||-|-|-";
    // The unreadable end time loads as unset instead of failing the whole load. The toggle has no
    // part in a headline and stays off.
    QTest::newRow("headline") << int(Kind::headline) << kHeadlinePath
                              << QByteArray(R"({"headline":{"text":"Eid hours","startsAt":"2026-03-30T19:00:00.000Z","endsAt":"bad"}})")
                              << "off||Eid hours|-|2026-03-30T19:00:00Z|-";
    QTest::newRow("headline cleared") << int(Kind::headline) << kHeadlinePath << QByteArray(R"({"headline":null})")
                                      << "off|||-|-|-";
    // The brand reply carries no separate on/off flag: a range that is present turns the toggle
    // on, and null in the next row turns it off and leaves both fields empty.
    QTest::newRow("preparation") << int(Kind::preparation) << kBrandPath
                                 << QByteArray(R"({"id":"x","standardPreparationTime":{"minMinutes":25,"maxMinutes":40}})")
                                 << "on|||25-40|-|-";
    QTest::newRow("preparation off") << int(Kind::preparation) << kBrandPath
                                     << QByteArray(R"({"id":"x","standardPreparationTime":null})") << "off|||-|-|-";
}

void EngagementEditorTest::loadingPerKind()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, reply);
    QFETCH(QString, form);
    OrderServicesFixture f;
    f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
    // The route has to exist before the model is built, since the constructor sends the request.
    f.backend.on("GET", path, FakeBackend::json(200, reply));
    auto model = std::make_unique<EngagementEditorModel>(editorConfig(Kind(kind)));
    // Checked without returning to the event loop, so it proves that loading begins in the
    // constructor and that Save is off from the first moment.
    QVERIFY(model->isLoading());
    QVERIFY(!model->canSave());
    QTRY_VERIFY(!model->isLoading());
    QVERIFY(!model->error());
    QVERIFY(model->isLoaded() && model->canSave());
    QCOMPARE(formOf(*model), form);
    // One request is enough to open an editor; a second would mean the load ran twice.
    QCOMPARE(f.backend.count("GET", path), 1);
}

// A model belongs to the account it was created under. Switching accounts must neither let a late
// reply fill the form nor let a save write one tenant's settings into another's.
void EngagementEditorTest::tenantSwitch()
{
    OrderServicesFixture f;
    f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
    FakeBackend::Reply slow = FakeBackend::json(200, R"({"enabled":true,"showOnWebsite":true,"whatsappNumber":"+923001234567"})");
    // The delay keeps the reply on its way long enough for the account to change before it lands.
    slow.delayMs = 300;
    f.backend.on("GET", kWhatsAppPath, slow);
    f.backend.on("PUT", kWhatsAppPath, FakeBackend::json(200, "{}"));

    // During the load: nothing applied, no message, Save off.
    auto stale = std::make_unique<EngagementEditorModel>(editorConfig(Kind::whatsapp));
    // Waits until the request has really gone out. Switching earlier would test a load that had
    // not started instead of one overtaken by the switch.
    QVERIFY(f.backend.waitForRequests(1));
    switchAccount(f, QStringLiteral("u-2"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-2"));
    QTRY_VERIFY(!stale->isLoading());
    // The reply had the toggle on, the website ticked and a number in it, so a blank form shows
    // that it was dropped.
    QCOMPARE(formOf(*stale), QStringLiteral("off|||-|-|-"));
    QVERIFY(!stale->error());
    QVERIFY(!stale->isLoaded() && !stale->canSave());

    // After the load: Save stays enabled and does nothing.
    auto open = loadedEditor(Kind::whatsapp);
    // This model loads under t-2, the account signed in at this point, and the switch back to t-1
    // then makes it the foreign one.
    QVERIFY(open->isLoaded());
    switchAccount(f, QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
    QVERIFY(open->canSave());
    QVERIFY(!runTask(open->save()));
    QVERIFY(!open->error());
    // The PUT route above would have answered 200, so a save that slipped through would show up
    // both here and in its result.
    QCOMPARE(f.backend.count("PUT", kWhatsAppPath), 0);
}

// Each row starts from the form that saveBodies loads: WhatsApp off, the headline "Old" with a
// start time, and a preparation range of 5 to 9. Fields a row doesn't edit keep those values.
void EngagementEditorTest::saveBodies_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("edits"); // "on", "off", "web", "mobile", "text=…", "min=…", "max=…", "start=…", "end=…"
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("body");    // empty: nothing sent
    QTest::addColumn<QString>("outcome"); // saved: the closing message ("closed": none); else the error

    const QByteArray none = "{}";
    // Spaces, brackets and the dash are removed before sending, so " +92 (300) 123-4567 " goes out
    // as "+923001234567".
    QTest::newRow("whatsapp number normalised, toast shows the stored number")
        << int(Kind::whatsapp) << QStringList{"on", "web", "text= +92 (300) 123-4567 "} << QByteArray(R"({"whatsappNumber":"+923001234567"})")
        << R"({"enabled":true,"showOnWebsite":true,"showOnMobileApp":false,"whatsappNumber":"+923001234567"})"
        << "WhatsApp number saved: +923001234567";
    QTest::newRow("whatsapp off with no number") << int(Kind::whatsapp) << QStringList{"off"} << QByteArray(R"({"whatsappNumber":null})")
                                                 << R"({"enabled":false,"showOnWebsite":false,"showOnMobileApp":false,"whatsappNumber":null})"
                                                 << "WhatsApp settings saved.";
    // Switching WhatsApp on needs both a platform and a number. This row lacks the first and the
    // next row the second, and both give the same message.
    QTest::newRow("whatsapp on without a platform") << int(Kind::whatsapp) << QStringList{"on", "text=+923001234567"} << none << QString()
                                                    << "Choose a platform and enter a WhatsApp number.";
    QTest::newRow("whatsapp on without a number") << int(Kind::whatsapp) << QStringList{"on", "mobile"} << none << QString()
                                                  << "Choose a platform and enter a WhatsApp number.";
    // A number that was typed is checked even while the toggle is off; only an empty one may be
    // saved then, as null. This one has no country code and begins with a zero.
    QTest::newRow("whatsapp bad number while off") << int(Kind::whatsapp) << QStringList{"off", "text=03001234567"} << none << QString()
                                                   << "Use a country code and 8–15 digits, without a leading zero.";
    // Picked times are local, five hours ahead of UTC, and are sent in UTC. 10:00 becomes 05:00,
    // and 02:30 on 31 March becomes 21:30 on the 30th, so the date changes too.
    QTest::newRow("headline with times in UTC")
        << int(Kind::headline) << QStringList{"text=  Eid hours  ", "start=2026-03-30T10:00", "end=2026-03-31T02:30"} << none
        << R"({"text":"Eid hours","startsAt":"2026-03-30T05:00:00.000Z","endsAt":"2026-03-30T21:30:00.000Z"})"
        << "closed";
    QTest::newRow("headline cleared") << int(Kind::headline) << QStringList{"clear"} << none
                                      << R"({"text":null,"startsAt":null,"endsAt":null})"
                                      << "closed";
    // Clearing first removes the loaded text and start time, which leaves an end time with no
    // headline to go with.
    QTest::newRow("headline dates without text") << int(Kind::headline) << QStringList{"clear", "end=2026-03-31T02:30"} << none
                                                 << QString() << "Enter a headline or clear its dates.";
    // Equal times are refused as well: the end must be strictly later than the start.
    QTest::newRow("headline same minute")
        << int(Kind::headline) << QStringList{"text=x", "start=2026-03-30T10:00", "end=2026-03-30T10:00"} << none << QString()
        << "End time must be after start time.";
    QTest::newRow("preparation range") << int(Kind::preparation) << QStringList{"on", "min= 20 ", "max=45"} << none
                                       << R"({"standardPreparationTime":{"minMinutes":20,"maxMinutes":45}})"
                                       << "closed";
    // A minimum equal to the maximum is a valid range, in contrast to the headline's times.
    QTest::newRow("preparation fixed") << int(Kind::preparation) << QStringList{"on", "min=30", "max=30"} << none
                                       << R"({"standardPreparationTime":{"minMinutes":30,"maxMinutes":30}})"
                                       << "closed";
    // With the toggle off the fields are not checked at all, so neither "abc" nor a minimum
    // without sense blocks the save, and null is sent.
    QTest::newRow("preparation off whatever the fields") << int(Kind::preparation) << QStringList{"off", "min=abc", "max=9"} << none
                                                         << R"({"standardPreparationTime":null})"
                                                         << "closed";
    // "max=" empties the field on purpose. Without it the loaded maximum of 9 would remain and the
    // row would not test a missing value.
    QTest::newRow("preparation only a minimum") << int(Kind::preparation) << QStringList{"on", "min=20", "max="} << none << QString()
                                                << "Enter minimum and maximum minutes.";
    // Only plain digits count. A lenient number parser could read "+20" as 20 and "1e3" as 1000,
    // both within the allowed range.
    QTest::newRow("preparation not whole numbers") << int(Kind::preparation) << QStringList{"on", "min=+20", "max=1e3"} << none
                                                   << QString() << "Enter minimum and maximum minutes.";
    // 1441 is one past the upper limit, so it pins the boundary itself.
    QTest::newRow("preparation out of range") << int(Kind::preparation) << QStringList{"on", "min=10", "max=1441"} << none << QString()
                                              << "Use a preparation range between 1 and 1440 minutes.";
}

void EngagementEditorTest::saveBodies()
{
    QFETCH(int, kind);
    QFETCH(QStringList, edits);
    QFETCH(QByteArray, reply);
    QFETCH(QString, body);
    QFETCH(QString, outcome);
    OrderServicesFixture f;
    signInWithBrands(f);
    f.backend.on("GET", kWhatsAppPath, FakeBackend::json(200, R"({"enabled":false})"));
    // The stored text and start time give the clear edit something to remove; its row would prove
    // little on an empty headline.
    f.backend.on("GET", kHeadlinePath,
                 FakeBackend::json(200, R"({"headline":{"text":"Old","startsAt":"2026-01-01T00:00:00Z","endsAt":null}})"));
    f.backend.on("GET", kBrandPath, FakeBackend::json(200, R"({"standardPreparationTime":{"minMinutes":5,"maxMinutes":9}})"));
    // All three write routes give the row's reply, but only the one for the row's kind should be
    // called.
    for (const QByteArray &path : {kWhatsAppPath, kHeadlinePath, kPreparationPath})
        f.backend.on("PUT", path, FakeBackend::json(200, reply));
    auto model = loadedEditor(Kind(kind));
    QVERIFY(model->canSave());
    for (const QString &edit : std::as_const(edits)) {
        // Takes everything after the first "=" and keeps the spaces, so the model does the
        // trimming. For edits without a value it is empty.
        const QString value = edit.section(u'=', 1);
        if (edit == u"on" || edit == u"off")
            model->setEnabled(edit == u"on");
        else if (edit == u"web")
            model->setShowOnWebsite(true);
        else if (edit == u"mobile")
            model->setShowOnMobileApp(true);
        else if (edit == u"clear")
            model->clearHeadline();
        else if (edit.startsWith(u"text="))
            model->setText(value);
        else if (edit.startsWith(u"min="))
            model->setMinimum(value);
        else if (edit.startsWith(u"max="))
            model->setMaximum(value);
        else if (edit.startsWith(u"start=") || edit.startsWith(u"end=")) {
            // The picker lives only in this block, while the model's callbacks point to it, so the
            // pick has to run to its end before the block closes. A later start or end edit
            // attaches a fresh one.
            ScriptedPicker picker;
            const QDateTime at = QDateTime::fromString(value, Qt::ISODate);
            picker.day = at.date();
            picker.time = at.time();
            picker.attach(*model);
            runTaskVoid(model->pick(edit.startsWith(u"start=")));
        }
    }
    // Signing in has already read the brand list, so the count before the save is needed to tell a
    // reload from that first read.
    const int brandLoads = f.backend.count("GET", "/api/v1/menu/brands");
    const bool saved = runTask(model->save());
    // Every refusal here happens before anything is sent.
    QCOMPARE(saved, !body.isEmpty());
    QVERIFY(!model->isSaving());
    const QByteArray path = kind == int(Kind::whatsapp) ? kWhatsAppPath : kind == int(Kind::headline) ? kHeadlinePath
                                                                                                      : kPreparationPath;
    QCOMPARE(f.backend.count("PUT", path), body.isEmpty() ? 0 : 1);
    if (!body.isEmpty())
        QCOMPARE(bodyText(lastBody(f.backend, "PUT")), bodyText(parseJson(body.toUtf8())->as_object()));
    if (saved) {
        // A save that closes the dialog without a message has no closing message, which the table
        // writes as "closed".
        QCOMPARE(model->closingMessage().value_or(QStringLiteral("closed")), outcome);
        // Other screens see the new estimate: the brands are read again after its save.
        QCOMPARE(f.backend.count("GET", "/api/v1/menu/brands") - brandLoads, kind == int(Kind::preparation) ? 1 : 0);
    } else {
        QCOMPARE(model->error().value_or(QString()), outcome);
    }
}

// Takes one preparation editor through a failed load, a refused save and a save whose follow-up
// read fails, and checks after each failure what the user still sees and can do.
void EngagementEditorTest::failuresKeepTheForm()
{
    OrderServicesFixture f;
    signInWithBrands(f);
    // A failed load: the error, no form, no Save; "Reload settings" reads again.
    f.backend.onSequence("GET", kBrandPath,
                         {FakeBackend::json(500, R"({"message":"Brand service down"})"),
                          FakeBackend::json(200, R"({"standardPreparationTime":null})")});
    // The first scripted reply is the 500. A failed load also ends the loading state, so this
    // returns a model that holds an error instead of a form.
    auto model = loadedEditor(Kind::preparation);
    QCOMPARE(model->error().value_or(QString()), QStringLiteral("[500] Brand service down"));
    QVERIFY(!model->canSave());
    // The same model loads again and takes the second reply; a successful read clears the old
    // error and turns Save on.
    runTaskVoid(model->load());
    QVERIFY(!model->error() && model->canSave());

    // A refused save keeps what was typed.
    f.backend.onSequence("PUT", kPreparationPath,
                         {FakeBackend::json(422, R"({"message":"Brand is archived"})"), FakeBackend::json(200, "{}")});
    // The reloaded brand has no range, so the toggle is off and has to be switched on before the
    // minutes count.
    model->setEnabled(true);
    model->setMinimum(QStringLiteral("15"));
    model->setMaximum(QStringLiteral("25"));
    QVERIFY(!runTask(model->save()));
    QCOMPARE(model->error().value_or(QString()), QStringLiteral("[422] Brand is archived"));
    QCOMPARE(formOf(*model), QStringLiteral("on|||15-25|-|-"));
    QVERIFY(model->canSave());

    // Stored, but the brand reload failed: its failure shows and the dialog stays.
    serveEditorBrands(f.backend, 503);
    QVERIFY(!runTask(model->save()));
    // Two PUTs show that the second save did reach the back end; the false result comes from
    // reading the brands afterwards.
    QCOMPARE(f.backend.count("PUT", kPreparationPath), 2);
    QVERIFY(model->error().has_value());
    QCOMPARE(formOf(*model), QStringLiteral("on|||15-25|-|-"));

    // An id that would change the path is refused before anything is sent.
    EngagementEditorConfig dots = editorConfig(Kind::preparation);
    // As a path segment ".." would climb out of the brand's own address, so the load must end in
    // an error without sending a request.
    dots.brandId = QStringLiteral("..");
    const int before = f.backend.requests().size();
    EngagementEditorModel refused(dots);
    QTRY_VERIFY(!refused.isLoading());
    QVERIFY(refused.error().has_value() && !refused.canSave());
    QCOMPARE(f.backend.requests().size(), before);
}

// Goes through the date and time pickers of the headline's two tiles: an accepted choice, a
// cancelled date, a cancelled time and a second tap while one is open.
void EngagementEditorTest::pickers()
{
    OrderServicesFixture f;
    f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
    // 09:41:30 UTC is 14:41:30 in the local zone, five hours ahead, and that is the starting time
    // the picker is expected to offer.
    f.clock.setNow(QDateTime(QDate(2026, 3, 30), QTime(9, 41, 30), Qt::UTC));
    f.backend.on("GET", kHeadlinePath, FakeBackend::json(200, R"({"headline":{"text":"Hi","endsAt":"1999-05-01T10:15:00Z"}})"));
    auto model = loadedEditor(Kind::headline);
    ScriptedPicker picker;
    picker.attach(*model);

    // An unset start opens at now (local: Karachi), across 2000 to 2100; Save and tiles blocked while open.
    picker.day = QDate(2026, 4, 2);
    // The 59 seconds are there to be dropped: the stored start is 18:05 exactly.
    picker.time = QTime(18, 5, 59);
    // The task is kept without waiting for it, so the checks on the next line run while the day
    // picker is still open.
    QCoro::Task<void> choosing = model->pick(true);
    QVERIFY(model->isPicking() && !model->canSave() && !model->tilesEnabled());
    QTRY_VERIFY(!model->isPicking());
    QCOMPARE(picker.lastDay->title, QStringLiteral("Headline start date"));
    QCOMPARE(picker.lastDay->subtitle, QStringLiteral("Choose a date, then a time."));
    QCOMPARE(picker.lastDay->initial, QDate(2026, 3, 30));
    QCOMPARE(picker.lastDay->first, QDate(2000, 1, 1));
    QCOMPARE(picker.lastDay->last, QDate(2100, 12, 31));
    QCOMPARE(picker.lastTimeHelp, QStringLiteral("Start time"));
    QCOMPARE(picker.lastTimeInitial, QTime(14, 41, 30));
    QCOMPARE(*model->startsAt(), QDateTime(QDate(2026, 4, 2), QTime(18, 5), Qt::LocalTime));
    QVERIFY(model->canSave());

    // The end starts from its own value; an earlier year widens the range.
    picker.day.reset();
    runTaskVoid(model->pick(false));
    QCOMPARE(picker.lastDay->first, QDate(1999, 1, 1));
    QCOMPARE(picker.lastDay->initial, QDate(1999, 5, 1));
    QCOMPARE(model->endsAt()->toUTC(), QDateTime(QDate(1999, 5, 1), QTime(10, 15), Qt::UTC));
    QVERIFY(!model->isPicking() && model->canSave());

    // A cancelled time leaves the tile too; a second tap while one is open is ignored.
    picker.day = QDate(2030, 1, 1);
    picker.time.reset();
    QCoro::Task<void> first = model->pick(false);
    // Returns without opening anything, since the end's picker is still open. The last title and
    // the untouched start time below confirm it.
    runTaskVoid(model->pick(true));
    QTRY_VERIFY(!model->isPicking());
    QCOMPARE(picker.lastDay->title, QStringLiteral("Headline end date"));
    QCOMPARE(picker.lastTimeHelp, QStringLiteral("End time"));
    QCOMPARE(model->endsAt()->toUTC().date(), QDate(1999, 5, 1));
    QCOMPARE(*model->startsAt(), QDateTime(QDate(2026, 4, 2), QTime(18, 5), Qt::LocalTime));

    model->clearEnd();
    QVERIFY(!model->endsAt());
}

// Presets are headline texts kept on this side: no route is registered for them, and they outlive
// the model that saved them.
void EngagementEditorTest::localPresets()
{
    OrderServicesFixture f;
    f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
    f.backend.on("GET", kHeadlinePath, FakeBackend::json(200, R"({"headline":null})"));
    auto model = loadedEditor(Kind::headline);
    QVERIFY(model->localPresets().isEmpty());

    // Text made only of spaces is not worth a preset and leaves the list empty.
    model->setText(QStringLiteral("   "));
    runTaskVoid(model->saveAsPreset());
    QVERIFY(model->localPresets().isEmpty());
    // Surrounding spaces are trimmed before comparing, so the third text equals the first and the
    // list ends up with two entries, not three.
    for (const QString &text : {QStringLiteral(" Closed for Eid "), QStringLiteral("Rain delays"), QStringLiteral("Closed for Eid")}) {
        model->setText(text);
        runTaskVoid(model->saveAsPreset());
    }
    QCOMPARE(model->localPresets(), (QStringList{QStringLiteral("Closed for Eid"), QStringLiteral("Rain delays")}));
    model->usePreset(QStringLiteral("Rain delays"));
    QCOMPARE(model->text(), QStringLiteral("Rain delays"));
    runTaskVoid(model->deletePreset(QStringLiteral("Closed for Eid")));
    QCOMPARE(model->localPresets(), QStringList{QStringLiteral("Rain delays")});

    // Another tenant has its own list; the first tenant's comes back with it.
    switchAccount(f, QStringLiteral("u-2"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-2"));
    // Each check builds a new model, so the list it sees was read for the account signed in now
    // and is not left over from the first model.
    QVERIFY(loadedEditor(Kind::headline)->localPresets().isEmpty());
    switchAccount(f, QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
    QCOMPARE(loadedEditor(Kind::headline)->localPresets(), QStringList{QStringLiteral("Rain delays")});
}

// Shows the card and the three dialogs in a real window, saves their pictures, and checks that the
// widgets follow the session and the model.
void EngagementEditorTest::renders()
{
    OrderServicesFixture f;
    signInWithBrands(f);
    f.backend.on("GET", kWhatsAppPath,
                 FakeBackend::json(200, R"({"enabled":true,"showOnWebsite":true,"showOnMobileApp":false,"whatsappNumber":"+923001112233"})"));
    f.backend.on("GET", kHeadlinePath,
                 FakeBackend::json(200, R"({"headline":{"text":"Free delivery on orders above PKR 2,500 this weekend",)"
                                        R"("startsAt":"2026-12-18T07:00:00.000Z","endsAt":null}})"));
    f.backend.on("GET", kBrandPath, FakeBackend::json(200, R"({"standardPreparationTime":{"minMinutes":25,"maxMinutes":40}})"));
    f.backend.on("PUT", kWhatsAppPath, FakeBackend::json(200, R"({"whatsappNumber":"+923001112233"})"));
    QWidget window;
    window.resize(1180, 820);
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(0, 0, 1180, 820);
    window.show();

    auto *card = new CustomerEngagementCard(QStringLiteral("br/1"), &window);
    card->setGeometry(20, 20, 520, 220);
    card->show();
    QStringList shown;
    // Each button is looked up by the name the card gives it, and the accessible names are
    // collected in the card's own order, so the comparison below checks wording and order
    // together.
    for (EngagementCardButton button : card->buttons()) {
        auto *widget = card->findChild<AppOutlinedButton *>(CustomerEngagementCard::buttonName(button));
        QVERIFY(widget && widget->isVisibleTo(card) && widget->isEnabled());
        shown.append(widget->accessibleName());
    }
    QCOMPARE(shown, (QStringList{"Preparation time", "Branch headline", "Notification presets", "WhatsApp button", "Meta tracking & insights"}));
    saveScreenshot(card, QStringLiteral("marketing/engagement_card"));

    // A dispatcher's card takes no space.
    switchAccount(f, QStringLiteral("u-3"), QStringLiteral("DISPATCHER"), QStringLiteral("t-1"));
    QTRY_VERIFY(!card->isVisible());
    switchAccount(f, QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
    QTRY_VERIFY(card->isVisible() && card->buttons().size() == 5);

    // Keeps the card out of the window pictures taken for the dialogs below.
    card->hide();
    struct Shot {
        Kind kind;
        const char *name;
    };
    for (const Shot &shot : {Shot{Kind::preparation, "preparation"}, Shot{Kind::headline, "headline"}, Shot{Kind::whatsapp, "whatsapp"}}) {
        auto *dialog = new EngagementEditorDialog(editorConfig(shot.kind));
        QVERIFY(dialog->open(navigator));
        QTRY_VERIFY(!dialog->model()->isLoading());
        if (shot.kind == Kind::headline) {
            // A long and a short preset are saved so the picture shows how the dialog lays out
            // both. The short text goes last because it also remains in the text field.
            dialog->model()->setText(QStringLiteral("Kitchen closes early today at 9 PM because of a private event; orders placed "
                                                    "after 8:30 PM will be delivered tomorrow morning"));
            runTaskVoid(dialog->model()->saveAsPreset());
            dialog->model()->setText(QStringLiteral("Free delivery on orders above PKR 2,500 this weekend"));
            runTaskVoid(dialog->model()->saveAsPreset());
        }
        // Gives the event loop time to lay out and paint the dialog before the picture is taken.
        QTest::qWait(50);
        QVERIFY(!dialog->isBarrierDismissible());
        saveScreenshot(&window, QStringLiteral("marketing/engagement_editor_") + QLatin1String(shot.name));
        if (shot.kind == Kind::headline) {
            // A click on the end tile goes through the console's date and time pickers.
            setRiderDatePickerOverride([](QWidget *, RiderDatePickerRequest request) -> QCoro::Task<std::optional<QDate>> {
                co_return request.title == u"Headline end date" ? std::optional<QDate>(QDate(2026, 12, 24)) : std::nullopt;
            });
            setScheduleTimePickerOverride([](QWidget *, QString, QTime, ScheduleTimeEntryMode) -> QCoro::Task<std::optional<QTime>> {
                co_return QTime(21, 30);
            });
            auto *tile = dialog->findChild<QWidget *>(QStringLiteral("headline-end-picker"));
            QVERIFY(tile);
            // The click only starts the pick, which runs through both pickers in the event loop,
            // so the result has to be waited for.
            QTest::mouseClick(tile, Qt::LeftButton);
            QTRY_VERIFY(dialog->model()->endsAt().has_value());
            QCOMPARE(*dialog->model()->endsAt(), QDateTime(QDate(2026, 12, 24), QTime(21, 30), Qt::LocalTime));
            QTRY_VERIFY(tile->findChild<QWidget *>(QStringLiteral("headline-end-clear"))->isVisibleTo(tile));
            // The overrides are global, so they are removed once the tile has been tested;
            // otherwise later date or time pickers would get these scripted answers.
            setRiderDatePickerOverride({});
            setScheduleTimePickerOverride({});
        }
        if (shot.kind == Kind::whatsapp) {
            // The form binds the model: the boxes and number show it; Save closes with the message.
            QVERIFY(dialog->findChild<QCheckBox *>(QStringLiteral("engagement-website"))->isChecked());
            QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("engagement-number"))->text(), QStringLiteral("+923001112233"));
            const std::shared_ptr<std::optional<QString>> message = dialog->closingMessage();
            QPointer<EngagementEditorDialog> guard(dialog);
            // The save goes through the model and no edit was made, so the number loaded from the
            // back end is sent back as it was.
            QCoro::Task<bool> saving = dialog->model()->save();
            QVERIFY(runTask(std::move(saving)));
            QVERIFY(dialog->model()->closingMessage().has_value());
            dialog->done(AppDialog::Accepted);
        } else {
            if (shot.kind == Kind::preparation) {
                QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("engagement-minimum"))->text(), QStringLiteral("25"));
                QVERIFY(dialog->findChild<QLineEdit *>(QStringLiteral("engagement-minimum"))->isEnabled());
            }
            dialog->done(AppDialog::Rejected);
        }
        // Lets the event loop finish closing this dialog before the next one opens on the same
        // navigator.
        QTest::qWait(20);
    }
}

// A save status of 0 means that no save should reach the back end, either because the row doesn't
// save or because the form refuses the input first.
void EngagementEditorTest::reloadFollowsEveryError_data()
{
    QTest::addColumn<int>("loadStatus");
    QTest::addColumn<QString>("minimum"); // typed before Save; empty: nothing saved
    QTest::addColumn<int>("saveStatus");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("reload");
    QTest::newRow("failed load") << 500 << "" << 0 << "[500] Brand service down" << true;
    // The load succeeds here, so the error comes from the form's own check. The reload button has
    // to appear for this one as well.
    QTest::newRow("refused by the form") << 200 << "abc" << 0 << "Enter minimum and maximum minutes." << true;
    QTest::newRow("refused by the back end") << 200 << "15" << 422 << "[422] Brand service down" << true;
    QTest::newRow("no error") << 200 << "" << 0 << "" << false;
}

// "Reload settings" stands beside every error the dialog shows, a failed load's or a refused
// save's, and only then.
void EngagementEditorTest::reloadFollowsEveryError()
{
    QFETCH(int, loadStatus);
    QFETCH(QString, minimum);
    QFETCH(int, saveStatus);
    QFETCH(QString, error);
    QFETCH(bool, reload);
    OrderServicesFixture f;
    signInWithBrands(f);
    // The failed load and the refused save share one message text, so the status in brackets is
    // what tells the two apart in the expected error.
    f.backend.on("GET", kBrandPath,
                 loadStatus == 200 ? FakeBackend::json(200, R"({"standardPreparationTime":null})")
                                   : FakeBackend::json(loadStatus, R"({"message":"Brand service down"})"));
    // Status 0 falls back to 200. If the form let "abc" through, the save would therefore succeed
    // and the check that it fails would catch it.
    f.backend.on("PUT", kPreparationPath, FakeBackend::json(saveStatus == 0 ? 200 : saveStatus, R"({"message":"Brand service down"})"));
    QWidget window;
    window.resize(1180, 820);
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(0, 0, 1180, 820);
    window.show();
    auto *dialog = new EngagementEditorDialog(editorConfig(Kind::preparation));
    QVERIFY(dialog->open(navigator));
    QTRY_VERIFY(!dialog->model()->isLoading());
    if (!minimum.isEmpty()) {
        // The toggle must be on, because with it off the minutes are ignored and the save would go
        // through whatever was typed.
        dialog->model()->setEnabled(true);
        dialog->model()->setMinimum(minimum);
        dialog->model()->setMaximum(QStringLiteral("25"));
        QVERIFY(!runTask(dialog->model()->save()));
    }
    QCOMPARE(dialog->model()->error().value_or(QString()), error);
    auto *button = dialog->findChild<QPushButton *>(QStringLiteral("engagement-reload"));
    // The button exists in the dialog whether or not there is an error; only its visibility
    // changes, so the row compares that and not its presence.
    QVERIFY(button);
    QCOMPARE(button->isVisibleTo(dialog), reload);
    dialog->reject();
}

KORVELIN_TEST(EngagementEditorTest)
#include "engagement_editor_test.moc"
