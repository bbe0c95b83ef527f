/*
 * Checks the Meta marketing rules as plain functions, then the page and editor models against a
 * fake back end. The model tests register canned replies, restore a session for a role and tenant,
 * and clear the recorded requests, so that what is recorded afterwards comes from the call under
 * test. Days chosen by the user include both ends, while the query sent to the server ends at the
 * midnight after the last day; many expected values follow from that difference. The models depend
 * on the session, so it has to be restored before they are constructed.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/test_registry.h"

#include "platform/fake_clock.h"
#include "services/admin_session.h"
#include "screen_models/meta_marketing/meta_marketing_model.h"

#include <QTest>
#include <QUrl>

namespace {

// Serves both the GET that loads the settings and the PUT that saves them; the fake back end tells
// the two apart by method.
const QByteArray kMetaPath = "/api/v1/admin/marketing/meta";
const QByteArray kMetaActionsPath = "/api/v1/admin/marketing/meta/actions";
const QByteArray kMetaInsightsPath = "/api/v1/admin/marketing/meta/insights";

// Shortens a day list to its size, first and last day, which keeps the data rows readable. The
// empty case is answered first because first() and last() must not be called on an empty list.
QString metaDays(const QList<QDate> &days)
{
    if (days.isEmpty())
        return QStringLiteral("none");
    return QString::number(days.size()) + u' ' + days.first().toString(Qt::ISODate) + u' '
        + days.last().toString(Qt::ISODate);
}

} // namespace

class MetaRulesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dayList_data();
    void dayList();
    void labels();
    void numbers_data();
    void numbers();
    void range();
    void catalogue();
};

// The range runs from 1 Mar 00:00 UTC up to, but not including, 31 Mar 00:00 UTC. In Karachi
// (UTC+5) it ends at 05:00 on 31 Mar, which adds that day. In Bogota (UTC-5) it starts at 19:00 on
// 28 Feb, which adds a day in front. In UTC the end is exactly midnight, so 31 Mar stays out.
void MetaRulesTest::dayList_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("days");
    // The range 1 Mar … 30 Mar 2026 (30 UTC days).
    QTest::newRow("ahead") << "Asia/Karachi"
                           << "31 2026-03-01 2026-03-31";
    QTest::newRow("behind") << "America/Bogota"
                            << "31 2026-02-28 2026-03-30";
    QTest::newRow("UTC") << "UTC"
                         << "30 2026-03-01 2026-03-30";
    QTest::newRow("unknown falls back to UTC days") << "Mars/Olympus"
                                                    << "30 2026-03-01 2026-03-30";
    // Clocks go forward on 8 Mar in New York; both ends fall on the day before in UTC−5/−4.
    QTest::newRow("daylight saving") << "America/New_York"
                                     << "31 2026-02-28 2026-03-30";
}

void MetaRulesTest::dayList()
{
    QFETCH(QString, zone);
    QFETCH(QString, days);
    const meta_marketing::DayRange range{QDate(2026, 3, 1), QDate(2026, 3, 30)};
    QCOMPARE(metaDays(meta_marketing::dayList(range, zone)), days);
}

void MetaRulesTest::labels()
{
    QCOMPARE(meta_marketing::statusLabel(std::nullopt), QStringLiteral("Not Configured"));
    // This status has a wording of its own; turning its words into title case, as words() does,
    // would give "Configured Unverified".
    QCOMPARE(meta_marketing::statusLabel(QStringLiteral("CONFIGURED_UNVERIFIED")), QStringLiteral("Configured · Not verified"));
    QCOMPARE(meta_marketing::statusLabel(QStringLiteral("VERIFIED")), QStringLiteral("Verified"));
    QCOMPARE(meta_marketing::words(QStringLiteral("ADD_TO_CART")), QStringLiteral("Add To Cart"));
    QCOMPARE(meta_marketing::rangeLabel({QDate(2026, 3, 1), QDate(2026, 3, 30)}), QStringLiteral("1 Mar 2026 – 30 Mar 2026 · UTC"));
    QCOMPARE(meta_marketing::rangeStartText({QDate(2026, 3, 1), QDate(2026, 3, 30)}), QStringLiteral("2026-03-01T00:00:00.000Z"));
    // The end is exclusive: midnight of 31 Mar takes in all of 30 Mar. The label above shows the
    // last included day instead, so the two must not be swapped.
    QCOMPARE(meta_marketing::rangeEndText({QDate(2026, 3, 1), QDate(2026, 3, 30)}), QStringLiteral("2026-03-31T00:00:00.000Z"));
}

void MetaRulesTest::numbers_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("money");
    // The same value is read twice: as a plain count, and as hundredths of a currency unit, so
    // 1234567 is also 12,345.67.
    QTest::newRow("grouped") << QByteArray(R"({"v":1234567})") << "1,234,567"
                             << "12,345.67";
    QTest::newRow("minor units") << QByteArray(R"({"v":123456})") << "123,456"
                                 << "1,234.56";
    // 2.5 hundredths are 0.025, which rounds up to 0.03.
    QTest::newRow("decimals") << QByteArray(R"({"v":2.5})") << "2.5"
                              << "0.03";
    // Counts show up to three decimals, rounded, so 1.23456 becomes 1.235.
    QTest::newRow("three decimals") << QByteArray(R"({"v":1.23456})") << "1.235"
                                    << "0.01";
    QTest::newRow("absent") << QByteArray(R"({})") << "0"
                            << "0.00";
    // Text is not converted even when it holds digits; it counts as 0, just like a missing value.
    QTest::newRow("not a number") << QByteArray(R"({"v":"12"})") << "0"
                                  << "0.00";
    // The count keeps each digit of the smallest 64-bit integer. The amount goes through a double,
    // and doubles of that size are 16 apart, so 758.08 at the end turns into 760.00.
    QTest::newRow("beyond whole units") << QByteArray(R"({"v":-9223372036854775808})") << "-9,223,372,036,854,775,808"
                                        << "-92,233,720,368,547,760.00";
}

void MetaRulesTest::numbers()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, count);
    QFETCH(QString, money);
    const bj::object map = parseJson(json)->as_object();
    QCOMPARE(meta_marketing::countText(meta_marketing::numberAt(map, "v")), count);
    QCOMPARE(meta_marketing::moneyText(meta_marketing::numberAt(map, "v")), money);
}

void MetaRulesTest::range()
{
    // The last day is the current UTC day and the first lies 29 days before it, which makes 30. At
    // 23:30 UTC many zones are already on 31 Mar, so a local date would show up here.
    QCOMPARE(meta_marketing::defaultRange(QDateTime(QDate(2026, 3, 30), QTime(23, 30), Qt::UTC)),
             (meta_marketing::DayRange{QDate(2026, 3, 1), QDate(2026, 3, 30)}));
    // 366 days counted with both ends pass; 367 do not.
    QVERIFY(!meta_marketing::rangeError(QDate(2025, 1, 1), QDate(2026, 1, 1)));
    // From 1 Jan 2025 to 1 Jan 2026 is 365 days apart and 366 counted; one day later makes 367.
    QCOMPARE(meta_marketing::rangeError(QDate(2025, 1, 1), QDate(2026, 1, 2)).value_or(QString()),
             QStringLiteral("Choose a range of no more than 366 days."));
    // 760 is the first width with four tiles; a single pixel less drops to two.
    QCOMPARE(meta_marketing::tilesPerRow(760), 4);
    QCOMPARE(meta_marketing::tilesPerRow(759), 2);
    QCOMPARE(meta_marketing::tilesPerRow(299), 1);
    // The daily table's columns fill the row exactly, the rounding going to the last.
    QCOMPARE(meta_marketing::dailyColumnWidths(700), (std::array<int, 3>{300, 200, 200}));
    // 706 × 3/7 is cut to 302 and 706 × 2/7 to 201; the last column takes the remaining 203, so no
    // gap or overflow is left.
    QCOMPARE(meta_marketing::dailyColumnWidths(706), (std::array<int, 3>{302, 201, 203}));
    QCOMPARE(meta_marketing::dailyColumnWidths(0), (std::array<int, 3>{0, 0, 0}));
    // A width below zero gives empty columns, never negative sizes.
    QCOMPARE(meta_marketing::dailyColumnWidths(-4), (std::array<int, 3>{0, 0, 0}));
}

void MetaRulesTest::catalogue()
{
    // The list may come bare or under "actions". Elements that are not objects, like the 3, are
    // skipped, and a null list is read as empty.
    QCOMPARE(meta_marketing::readCatalogue(parseJson(R"([{"action":"A"},3])")).size(), 1);
    QCOMPARE(meta_marketing::readCatalogue(parseJson(R"({"actions":null})")).size(), 0);
    QCOMPARE(meta_marketing::readCatalogue(parseJson(R"({"actions":[{"action":"A"},{"action":"B"}]})")).size(), 2);
    // No body at all, or "actions" of the wrong type, throws. That keeps a broken reply apart from
    // a catalogue that is really empty.
    QVERIFY_THROWS_EXCEPTION(std::exception, meta_marketing::readCatalogue(std::nullopt));
    QVERIFY_THROWS_EXCEPTION(std::exception, meta_marketing::readCatalogue(parseJson(R"({"actions":"x"})")));
}

// Drives the page and editor models through a restored session and canned replies. Each test
// builds its own fixture, so replies, sessions and recorded requests do not carry over.
class MetaMarketingModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nothingForNonOwner();
    void loadOrderAndFailure();
    void newRange();
    void saveBody_data();
    void saveBody();
    void tenantChange();
};

void MetaMarketingModelTest::nothingForNonOwner()
{
    OrderServicesFixture f;
    f.restoreSession(QStringLiteral("u-1"), QStringLiteral("BRANCH_MANAGER"), QStringLiteral("t-1"), {}, kBranchA);
    f.backend.clearRequests();
    MetaMarketingModel model;
    QVERIFY(!model.allowed());
    // The role is checked before anything is sent: load() has to finish normally and leave the
    // request list empty.
    runTaskVoid(model.load());
    QVERIFY(f.backend.requests().isEmpty());
}

void MetaMarketingModelTest::loadOrderAndFailure()
{
    OrderServicesFixture f;
    f.backend.on("GET", kMetaPath, FakeBackend::json(200, R"({"enabled":true,"connectionStatus":"CONFIGURED_UNVERIFIED"})"));
    f.backend.on("GET", kMetaActionsPath, FakeBackend::json(200, R"({"actions":[{"action":"PURCHASE","serverVerified":true}]})"));
    f.backend.on("GET", kMetaInsightsPath, FakeBackend::json(200, R"({"serverEvents":4})"));
    f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
    f.backend.clearRequests();
    MetaMarketingModel model;
    runTaskVoid(model.load());
    QVERIFY(!model.error());
    const QList<FakeBackend::RecordedRequest> sent = f.backend.requests();
    // The three requests go out one after another, settings first and insights last, so their
    // places in the list can be checked.
    QCOMPARE(sent.size(), 3);
    QCOMPARE(sent[0].path, kMetaPath);
    QCOMPARE(sent[1].path, kMetaActionsPath);
    QCOMPARE(sent[2].path, kMetaInsightsPath);
    const meta_marketing::DayRange range = model.range();
    // 29 days between the ends means 30 days counted, the default range.
    QCOMPARE(range.first.daysTo(range.last), 29);
    // The colons in the times must be percent-encoded; the expected text is built from the model's
    // own range, so the test does not depend on today's date.
    QCOMPARE(QString::fromLatin1(sent[2].query),
             QStringLiteral("from=%1&to=%2")
                 .arg(QString::fromLatin1(QUrl::toPercentEncoding(meta_marketing::rangeStartText(range))),
                      QString::fromLatin1(QUrl::toPercentEncoding(meta_marketing::rangeEndText(range)))));
    QCOMPARE(model.catalogue().size(), 1);
    QVERIFY(model.settings().has_value());

    // A failed load keeps what was shown and says why.
    f.backend.on("GET", kMetaInsightsPath, FakeBackend::json(500, R"({"message":"Insights are down"})"));
    // The 500 takes the place of the earlier insights reply, so settings and catalogue still
    // succeed and the load fails at its last step.
    runTaskVoid(model.load());
    QVERIFY(model.error().has_value());
    QVERIFY2(model.error()->contains(u"Insights are down"), qPrintable(*model.error()));
    // These are the insights of the first load; the failed one must not clear them.
    QVERIFY(model.insights().has_value());
    // The loading flag has to be reset on the failure path too, or the page would stay busy.
    QVERIFY(!model.isLoading());
}

void MetaMarketingModelTest::newRange()
{
    OrderServicesFixture f;
    f.backend.on("GET", kMetaPath, FakeBackend::json(200, "{}"));
    f.backend.on("GET", kMetaActionsPath, FakeBackend::json(200, "[]"));
    f.backend.on("GET", kMetaInsightsPath, FakeBackend::json(200, "{}"));
    f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
    MetaMarketingModel model;
    f.backend.clearRequests();
    // The range is 367 days long and is refused before any request is made.
    runTaskVoid(model.applyRange(QDate(2025, 1, 1), QDate(2026, 1, 2)));
    QCOMPARE(model.error().value_or(QString()), QStringLiteral("Choose a range of no more than 366 days."));
    QVERIFY(f.backend.requests().isEmpty());
    // An accepted range clears the earlier error, becomes the model's range and loads at once. The
    // last request is the insights one, and its end is 2 Jan, the midnight after the chosen last
    // day.
    runTaskVoid(model.applyRange(QDate(2025, 1, 1), QDate(2026, 1, 1)));
    QVERIFY(!model.error());
    QCOMPARE(model.range(), (meta_marketing::DayRange{QDate(2025, 1, 1), QDate(2026, 1, 1)}));
    QVERIFY(f.backend.requests().last().query.startsWith("from=2025-01-01T00%3A00%3A00.000Z&to=2026-01-02T"));
}

void MetaMarketingModelTest::saveBody_data()
{
    QTest::addColumn<QByteArray>("stored");
    // A small command: the first word picks the control and the rest, after one space, is the
    // value.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("error"); // empty: saved
    // LEGACY stands for a stored action that the editor's empty catalogue does not know; saving
    // must keep it.
    const QByteArray base = R"({"enabled":true,"websiteEnabled":true,"enabledActions":["LEGACY","PURCHASE"],"pixelId":"123"})";
    QTest::newRow("stored actions first") << base << "tick ADD_TO_CART"
                                          << "";
    QTest::newRow("zero pixel") << base << "pixel 0"
                                << "Enter a valid pixelId using positive digits.";
    QTest::newRow("33 digits") << base << "pixel 123456789012345678901234567890123"
                               << "Enter a valid pixelId using positive digits.";
    // Three spaces follow the word, so the value is two blanks. Blank counts as no pixel, and the
    // base has website tracking switched on.
    QTest::newRow("no pixel for the website") << base << "pixel   "
                                              << "Website tracking requires a Pixel ID.";
    // Seven characters are one short of the minimum. The format is checked even while tracking is
    // disabled.
    QTest::newRow("short token with tracking off") << QByteArray(R"({"enabled":false})") << "token abcdefg"
                                                   << "Enter the Meta app client token (8–255 letters, digits, underscores or hyphens).";
    QTest::newRow("ad account with prefix") << base << "account act_987"
                                            << "";
}

void MetaMarketingModelTest::saveBody()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, edit);
    QFETCH(QString, error);
    OrderServicesFixture f;
    f.backend.on("PUT", kMetaPath, FakeBackend::json(200, "{}"));
    f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
    MetaSettingsEditorModel editor(parseJson(stored)->as_object(), {});
    // Takes everything after the first space, so further spaces stay part of the value.
    const QString value = edit.section(u' ', 1);
    // Fields are addressed by number: 0 is the pixel, 2 the client token and 3 the ad account.
    // Renumbering them in the editor breaks these calls.
    if (edit.startsWith(u"tick"))
        editor.setSelected(value, true);
    else if (edit.startsWith(u"pixel"))
        editor.setField(0, value);
    else if (edit.startsWith(u"token"))
        editor.setField(2, value);
    else if (edit.startsWith(u"account"))
        editor.setField(3, value);
    f.backend.clearRequests();
    const bool saved = runTask(editor.save());
    QCOMPARE(saved, error.isEmpty());
    QCOMPARE(editor.error().value_or(QString()), error);
    QVERIFY(!editor.isSaving());
    // A refused save must stop before the network, so the canned PUT is never reached.
    if (!saved) {
        QVERIFY(f.backend.requests().isEmpty());
        return;
    }
    const bj::value body = *parseJson(f.backend.requests().last().body);
    // The whole settings object is sent, not just the change: a switch missing from the stored
    // data goes out as false and blank fields as null. The order of the actions counts, stored
    // ones first and the new one last.
    if (edit.startsWith(u"tick"))
        QCOMPARE(body, *parseJson(R"({"enabled":true,"websiteEnabled":true,"mobileAppEnabled":false,
            "enabledActions":["LEGACY","PURCHASE","ADD_TO_CART"],"pixelId":"123","appId":null,"appClientToken":null,
            "adAccountId":null,"businessId":null})"));
    else
        QCOMPARE(body.as_object().at("adAccountId"), bj::value("act_987"));
}

// Swaps the tenant while a load is still running. Both models were made under t-1 and have to stop
// working for t-2, even though the new session has the same user and role.
void MetaMarketingModelTest::tenantChange()
{
    OrderServicesFixture f;
    FakeBackend::Reply slow = FakeBackend::json(200, R"({"enabled":true})");
    // The delay keeps the first request open long enough for the session to be replaced before its
    // reply arrives.
    slow.delayMs = 300;
    f.backend.on("GET", kMetaPath, slow);
    f.backend.on("GET", kMetaActionsPath, FakeBackend::json(200, "[]"));
    f.backend.on("GET", kMetaInsightsPath, FakeBackend::json(200, "{}"));
    f.backend.on("PUT", kMetaPath, FakeBackend::json(200, "{}"));
    f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
    MetaMarketingModel model;
    MetaSettingsEditorModel editor(std::nullopt, {});
    // A QCoro task starts running when it is called, so the load is already waiting for the slow
    // reply when the session is reset below.
    QCoro::Task<void> loading = model.load();
    AdminSession::instance().resetForTesting();
    f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-2"));
    // The task is moved because it cannot be copied. Waiting for it lets the late t-1 reply arrive
    // before the checks.
    runTaskVoid(std::move(loading));
    QVERIFY(!model.allowed());
    // The reply was a valid 200, but it belongs to the old tenant and must not be stored.
    QVERIFY(!model.settings().has_value());
    f.backend.clearRequests();
    // A PUT reply is registered, so a false result comes from the editor's own tenant check and
    // not from a failing back end.
    QVERIFY(!runTask(editor.save()));
    QVERIFY(f.backend.requests().isEmpty());
}

KORVELIN_TEST(MetaRulesTest)
KORVELIN_TEST(MetaMarketingModelTest)
#include "meta_marketing_test.moc"
