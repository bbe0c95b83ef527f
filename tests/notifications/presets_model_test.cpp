/*
 * Tests the presets list model, the preset editor model and the delivery history model without
 * widgets. Requests go to a fake backend, and the questions a user would answer go to a scripted
 * UI that records them. A typical test registers replies, starts a model, waits for the first
 * load, runs an action to its end and then compares requests, error text and recorded questions.
 * Reload ticks and the send timeout follow the session's clock, which the tests advance, so they
 * happen on demand. The backend is shared by the class, while the session is new for each test.
 */
#include "support/test_registry.h"

#include "notifications_fixture.h"

#include "platform/app_lifecycle.h"
#include "screen_models/notification_presets/notification_presets_model.h"
#include "screen_models/notification_presets/preset_editor_model.h"

#include <QTest>

using namespace notifications_test;

namespace {

// Builds one preset object. The extra text is pasted in as raw JSON members without a leading
// comma. It may repeat a key: with "name":"Fresh" the object holds two names, and the parser keeps
// the later one. The id is not escaped, so it must not contain quotes.
QByteArray presetJson(const QByteArray &id, const QByteArray &extra = {})
{
    QByteArray out = R"({"id":")" + id + R"(","name":"Preset )" + id + R"(","title":"Title )" + id + R"(","text":"Text )" + id + "\"";
    if (!extra.isEmpty())
        out += "," + extra;
    return out + "}";
}

// The maximum is pasted in as raw JSON, so a row can pass 3.0, 4.9 or a quoted "5" and test how
// each is read. An empty value leaves maxPresets out altogether.
QByteArray presetList(const QByteArrayList &rows, const QByteArray &max = {})
{
    return R"({"presets":[)" + rows.join(',') + "]" + (max.isEmpty() ? QByteArray() : ",\"maxPresets\":" + max) + "}";
}

// A task that finishes without waiting for anything, for a callback that has to return one.
QCoro::Task<void> presetsTestNothing()
{
    co_return;
}

// Stands in for the user: each question is recorded and answered at once from a field the test
// sets beforehand. The defaults are the cautious answers, so a test has to opt in to sending,
// deleting or saving.
class ScriptedPresetsUi : public NotificationPresetsUi
{
public:
    // Empty means the user cancelled the choice; otherwise it is the mode to send with.
    std::optional<QString> sendAnswer;
    // The mode each choice was opened on, not the one that was picked.
    QList<QString> offeredModes;
    bool confirmAnswer = false;
    QList<QString> confirmTexts;
    bool editorSaves = false;
    // An empty entry means the editor was opened for a new preset.
    QList<std::optional<bj::object>> edited;
    QStringList successes;

    // The arguments are taken by value, so the coroutine's frame owns them and does not depend on
    // the caller's objects.
    QCoro::Task<std::optional<QString>> chooseSendMode(bj::object, QString mode) override
    {
        offeredModes.append(mode);
        co_return sendAnswer;
    }
    QCoro::Task<bool> confirmDelete(QString text) override
    {
        confirmTexts.append(text);
        co_return confirmAnswer;
    }
    // The answer tells the model whether the editor saved, which decides whether the list is
    // loaded again.
    QCoro::Task<bool> openEditor(std::optional<bj::object> preset) override
    {
        edited.append(preset);
        co_return editorSaves;
    }
    void showSuccess(const QString &text) override { successes.append(text); }
};

} // namespace

class PresetsModelTest : public QObject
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
        m_session = std::make_unique<ServiceSession>();
        m_session->signIn();
        AppLifecycle::instance().resetForTesting();
    }
    // The lifecycle object is shared by the whole process, so a test that stops while paused must
    // not leave that state to the next one.
    void cleanup()
    {
        AppLifecycle::instance().resetForTesting();
        m_session.reset();
    }
    void cleanupTestCase() { ApiHandler::setBaseUrlForTesting(std::nullopt); }

    void maximumAndCreate_data()
    {
        QTest::addColumn<QByteArray>("max");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<bool>("canCreate");
        // With no maxPresets in the reply the maximum is 10, so three saved presets leave room.
        QTest::newRow("absent") << QByteArray() << 3 << 10 << true;
        QTest::newRow("3.0 reached") << QByteArray("3.0") << 3 << 3 << false;
        // 4.9 is cut to 4, not rounded to 5; three saved presets still leave one place.
        QTest::newRow("fraction cut") << QByteArray("4.9") << 3 << 4 << true;
        // A number sent as text counts too: "5" gives 5, and five saved presets fill it.
        QTest::newRow("text") << QByteArray("\"5\"") << 5 << 5 << false;
    }
    void maximumAndCreate()
    {
        QFETCH(QByteArray, max);
        QFETCH(int, count);
        QFETCH(int, maximum);
        QFETCH(bool, canCreate);
        QByteArrayList rows;
        for (int i = 0; i < count; ++i)
            rows.append(presetJson("p" + QByteArray::number(i)));
        m_backend.on("GET", kPresetsPath, FakeBackend::json(200, presetList(rows, max)));
        ScriptedPresetsUi ui;
        NotificationPresetsModel model(&ui);
        // Nothing has been loaded yet, so creating stays off even though no preset is known.
        QVERIFY(!model.canCreate());
        model.start();
        QTRY_VERIFY(model.hasLoaded());
        QCOMPARE(model.maximum(), maximum);
        QCOMPARE(model.canCreate(), canCreate);
        // The first row gives "3/10 saved · Shared with your team".
        QCOMPARE(model.headerSubtitle(), QStringLiteral("%1/%2 saved · Shared with your team").arg(count).arg(maximum));
    }

    void failedFirstLoadKeepsCreateOff()
    {
        m_backend.on("GET", kPresetsPath, FakeBackend::json(503, R"({"message":"later"})"));
        ScriptedPresetsUi ui;
        NotificationPresetsModel model(&ui);
        model.start();
        QTRY_VERIFY(model.error().has_value());
        QCOMPARE(*model.error(), QStringLiteral("[503] later"));
        // The first load failed, so the number of saved presets is unknown and creating stays off.
        QVERIFY(!model.canCreate());
    }

    void reloadsOnlyWhileALastDeliveryRunsInFront()
    {
        // Preset "a" is still queued, and that alone keeps the ticks loading; "b" is finished.
        m_backend.on("GET", kPresetsPath,
                     FakeBackend::json(200, presetList({presetJson("a", R"("lastDelivery":{"status":"QUEUED"})"), presetJson("b", R"("lastDelivery":{"status":"SENT"})")})));
        ScriptedPresetsUi ui;
        NotificationPresetsModel model(&ui);
        model.start();
        QTRY_VERIFY(model.hasLoaded() && !model.isLoading());
        m_backend.clearRequests();
        // Paused before the clock moves, so both ticks fall while the app is in the background and
        // neither may send a request.
        AppLifecycle::instance().setState(AppLifecycle::State::paused);
        m_session->clock.advance(NotificationPresetsModel::tickInterval * 2);
        flush();
        QCOMPARE(m_backend.count("GET", kPresetsPath), 0);
        AppLifecycle::instance().setState(AppLifecycle::State::resumed);
        // No tick has passed since the resume, so this request comes from the return to the front
        // itself.
        QTRY_COMPARE(m_backend.count("GET", kPresetsPath), 1);
        // The next tick is sent only when the model is idle, so a load still running cannot blur
        // the count.
        QTRY_VERIFY(!model.isLoading());
        m_session->clock.advance(NotificationPresetsModel::tickInterval);
        QTRY_COMPARE(m_backend.count("GET", kPresetsPath), 2);
        QTRY_VERIFY(!model.isLoading());
        // Settled: ticks pass without a request.
        m_backend.on("GET", kPresetsPath, FakeBackend::json(200, presetList({presetJson("a", R"("lastDelivery":{"status":"SENT"})")})));
        // Loading directly brings in the finished list without spending a tick; from here no
        // preset has a running delivery.
        runTask(model.load());
        m_backend.clearRequests();
        m_session->clock.advance(NotificationPresetsModel::tickInterval * 3);
        flush();
        QCOMPARE(m_backend.count("GET", kPresetsPath), 0);
    }

    void sendStartsOnThePendingModeAndAdvisesAfterAFailure()
    {
        m_backend.on("GET", kPresetsPath, FakeBackend::json(200, presetList({presetJson("a", R"("deliveryMode":"INBOX_ONLY")")})));
        ScriptedPresetsUi ui;
        NotificationPresetsModel model(&ui);
        model.start();
        QTRY_VERIFY(model.hasLoaded());
        // A copy, because a reload during the test may replace the list it came from.
        const bj::object preset = model.presets().constFirst();

        // Cancelled: nothing sent, nothing busy.
        runTask(model.action(preset, QStringLiteral("send")));
        // Nothing is unconfirmed yet, so the choice opens on the preset's own mode.
        QCOMPARE(ui.offeredModes, QStringList{QStringLiteral("INBOX_ONLY")});
        QCOMPARE(m_backend.count("POST", QByteArray(kPresetsPath + "/a/send")), 0);

        // A send that times out: the advice follows the error, the preset is free again.
        FakeBackend::Reply stall = FakeBackend::json(202, "{}");
        // The reply is held back, so the send can end only by running into its time limit.
        stall.stall = true;
        m_backend.on("POST", kPresetsPath + "/a/send", stall);
        ui.sendAnswer = QStringLiteral("PUSH_ONLY");
        Running<void> sending(model.action(preset, QStringLiteral("send")));
        // The clock moves only after the request has gone out. Moved sooner, the 30 seconds could
        // pass before the time limit had begun to count.
        QVERIFY(m_backend.waitForRequests(m_backend.requests().size() + 1));
        QTRY_VERIFY(model.isBusy(QStringLiteral("a")));
        m_session->clock.advance(std::chrono::seconds(30));
        QTRY_VERIFY(sending.done());
        QVERIFY(!model.isBusy(QStringLiteral("a")));
        // The advice is a line of its own after the error text, so only the end of the message is
        // compared.
        QVERIFY(model.error()->endsWith(u'\n' + NotificationPresetsModel::sendAdvice));

        // The next send starts on the unconfirmed send's mode and succeeds.
        m_backend.on("POST", kPresetsPath + "/a/send", FakeBackend::json(202, R"({"id":"d1","status":"QUEUED"})"));
        // Cancelled again, since this call is only about the offered mode. It must be PUSH_ONLY
        // from the send that timed out, not the preset's INBOX_ONLY.
        ui.sendAnswer.reset();
        runTask(model.action(preset, QStringLiteral("send")));
        QCOMPARE(ui.offeredModes.constLast(), QStringLiteral("PUSH_ONLY"));
        ui.sendAnswer = QStringLiteral("PUSH_ONLY");
        runTask(model.action(preset, QStringLiteral("send")));
        // One entry after four calls: the two cancelled choices and the timed-out send report no
        // success.
        QCOMPARE(ui.successes, QStringList{QStringLiteral("Notification queued for sending.")});
        // The success also clears the error left by the timeout.
        QCOMPARE(model.error(), std::nullopt);
    }

    void pauseAndResumePutTheFetchedCopy_data()
    {
        QTest::addColumn<QByteArray>("shown");
        QTest::addColumn<bool>("sent");
        // "shown" is the schedule on the card, and "sent" is the enabled value that must go back.
        // The card decides the direction: true becomes false, while false or a missing value
        // becomes true.
        QTest::newRow("pause") << QByteArray(R"("enabled":true)") << false;
        QTest::newRow("resume from false") << QByteArray(R"("enabled":false)") << true;
        QTest::newRow("resume when absent") << QByteArray(R"("time":"09:00")") << true;
    }
    void pauseAndResumePutTheFetchedCopy()
    {
        QFETCH(QByteArray, shown);
        QFETCH(bool, sent);
        m_backend.on("GET", kPresetsPath, FakeBackend::json(200, presetList({presetJson("a", R"("schedule":{)" + shown + "}")})));
        // The server's copy differs from the card's: its texts and schedule are what goes back.
        m_backend.on("GET", kPresetsPath + "/a",
                     FakeBackend::json(200, R"({"id":"a","name":"Server name","title":"T","text":"X","schedule":{"frequency":"DAILY","time":"10:30","daysOfWeek":[],"enabled":true}})"));
        m_backend.on("PUT", kPresetsPath + "/a", FakeBackend::json(200, "{}"));
        ScriptedPresetsUi ui;
        NotificationPresetsModel model(&ui);
        model.start();
        QTRY_VERIFY(model.hasLoaded());
        // The action is called "pause" in all three rows, so resuming depends on the card's state
        // and not on the name. The fetched copy says enabled is true each time, which shows that
        // it does not decide either.
        runTask(model.action(model.presets().constFirst(), QStringLiteral("pause")));
        QCOMPARE(m_backend.count("PUT", QByteArray(kPresetsPath + "/a")), 1);
        // Kept in a variable because both iterators passed to the search have to come from the
        // same list.
        const QList<FakeBackend::RecordedRequest> requests = m_backend.requests();
        const auto put = std::find_if(requests.begin(), requests.end(), [](const auto &r) { return r.method == "PUT"; });
        // The name and the time 10:30 come from the fetched copy. That copy has no deliveryMode,
        // so BOTH is filled in, and its id is left out of the body.
        QCOMPARE(put->body, QByteArray(R"({"name":"Server name","title":"T","text":"X","deliveryMode":"BOTH","schedule":{"frequency":"DAILY","time":"10:30","daysOfWeek":[],"enabled":)") + (sent ? "true" : "false") + "}}");
    }

    void vanishedScheduleReloadsAndSaysSo()
    {
        m_backend.on("GET", kPresetsPath, FakeBackend::json(200, presetList({presetJson("a", R"("schedule":{"enabled":true})")})));
        // The list still shows a schedule while the single preset no longer has one, as happens
        // when it is removed elsewhere after the list was loaded.
        m_backend.on("GET", kPresetsPath + "/a", FakeBackend::json(200, presetJson("a", R"("schedule":null)")));
        ScriptedPresetsUi ui;
        NotificationPresetsModel model(&ui);
        model.start();
        QTRY_VERIFY(model.hasLoaded() && !model.isLoading());
        m_backend.clearRequests();
        runTask(model.action(model.presets().constFirst(), QStringLiteral("pause")));
        // The message has to outlast the reload that goes with it; a reload that cleared the error
        // would leave the user without a reason. Nothing is written back.
        QCOMPARE(model.error(), std::optional<QString>(NotificationPresetsModel::noScheduleMessage));
        QCOMPARE(m_backend.count("GET", kPresetsPath), 1);
        QCOMPARE(m_backend.count("PUT", QByteArray(kPresetsPath + "/a")), 0);
    }

    void deleteAskFirstAndEditWorksOnTheServersCopy()
    {
        m_backend.on("GET", kPresetsPath, FakeBackend::json(200, presetList({presetJson("a/b")})));
        // The slash in the id "a/b" has to be sent as %2F. Left as it is, it would split the id
        // into two path segments and miss these routes.
        m_backend.on("DELETE", kPresetsPath + "/a%2Fb", FakeBackend::json(204, ""));
        m_backend.on("GET", kPresetsPath + "/a%2Fb", FakeBackend::json(200, presetJson("a/b", R"("name":"Fresh")")));
        ScriptedPresetsUi ui;
        NotificationPresetsModel model(&ui);
        model.start();
        QTRY_VERIFY(model.hasLoaded() && !model.isLoading());
        const bj::object preset = model.presets().constFirst();
        runTask(model.action(preset, QStringLiteral("delete")));
        // The question names the preset by its name, not its id. The scripted answer is still no,
        // so no DELETE follows.
        QCOMPARE(ui.confirmTexts, QStringList{QStringLiteral("This removes “Preset a/b” and its future scheduled sends.")});
        QCOMPARE(m_backend.count("DELETE", QByteArray(kPresetsPath + "/a%2Fb")), 0);
        ui.confirmAnswer = true;
        runTask(model.action(preset, QStringLiteral("delete")));
        QCOMPARE(m_backend.count("DELETE", QByteArray(kPresetsPath + "/a%2Fb")), 1);

        // Edit: the fetched copy goes to the editor; a save reloads, a cancel does not.
        m_backend.clearRequests();
        runTask(model.edit(preset));
        // The card says "Preset a/b" while the fetched copy says "Fresh", so this tells which of
        // the two reached the editor.
        QCOMPARE(jsonread::text(ui.edited.constLast()->if_contains("name")), QStringLiteral("Fresh"));
        QCOMPARE(m_backend.count("GET", kPresetsPath), 0);
        ui.editorSaves = true;
        // Without an argument the editor opens empty for a new preset. This time it saves, so the
        // list is loaded once more.
        runTask(model.edit());
        QVERIFY(!ui.edited.constLast().has_value());
        QCOMPARE(m_backend.count("GET", kPresetsPath), 1);
        // The preset must be released after the edit, or its card would stay blocked.
        QVERIFY(!model.isBusy(QStringLiteral("a/b")));
    }

    void cardTexts()
    {
        // Day names are shortened to three letters, and a shorter one such as "SU" stays as it is.
        // The next run at 06:30 UTC is shown as 11:30 AM, five hours ahead. With no timezone in
        // the schedule the subtitle falls back to "Tenant timezone".
        const bj::object scheduled = objectOf(R"({"deliveryMode":"PUSH_ONLY","nextRunAt":"2026-12-18T06:30:00Z",
            "schedule":{"frequency":"SELECTED_DAYS","time":"9:05","daysOfWeek":["MONDAY","WEDNESDAY","SU"],"enabled":true},
            "lastDelivery":{"status":"PARTLY_SENT"}})");
        QCOMPARE(notification_presets::subtitle(scheduled), QStringLiteral("SELECTED DAYS · 9:05 AM · Tenant timezone"));
        QCOMPARE(notification_presets::badges(scheduled),
                 QStringList({"Push only", "Scheduled · Next 18 Dec, 11:30 AM", "MON · WED · SU", "Last send: PARTLY SENT"}));
        // Here enabled is the text "true", not the boolean, and the badge says paused. The hour 25
        // is out of range, so a dash takes the place of the time. A missing deliveryMode reads as
        // push and inbox.
        const bj::object paused = objectOf(R"({"schedule":{"frequency":"DAILY","time":"25:00","timezone":"Asia/Dubai","enabled":"true"}})");
        QCOMPARE(notification_presets::subtitle(paused), QStringLiteral("DAILY · — · Asia/Dubai"));
        QCOMPARE(notification_presets::badges(paused), QStringList({"Push & inbox", "Schedule paused"}));
        QCOMPARE(notification_presets::subtitle(objectOf("{}")), QStringLiteral("Manual send"));
    }

    // ---- Editor ----

    void editorStartsFromThePreset_data()
    {
        QTest::addColumn<QByteArray>("preset");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<bool>("scheduled");
        QTest::addColumn<QStringList>("days");
        QTest::addColumn<bool>("enabled");
        // A time with only an hour gets zero minutes. The missing enabled flag counts as on.
        QTest::newRow("hour only") << QByteArray(R"({"schedule":{"time":"7"}})") << QTime(7, 0) << true << QStringList() << true;
        QTest::newRow("no schedule") << QByteArray(R"({"schedule":null})") << QTime(12, 0) << false << QStringList() << true;
        // Hour and minute are read separately: "x" falls back to 12, while 15 is kept, giving
        // 12:15.
        QTest::newRow("unreadable hour") << QByteArray(R"({"schedule":{"time":"x:15","enabled":false}})") << QTime(12, 15) << true
                                         << QStringList() << false;
        // The second FRIDAY is dropped and the order of first appearance stays. The text "no" does
        // not switch the schedule off, whereas the boolean false in the row above does.
        QTest::newRow("days without repeats")
            << QByteArray(R"({"schedule":{"time":"18:45","daysOfWeek":["FRIDAY","MONDAY","FRIDAY"],"enabled":"no"}})")
            << QTime(18, 45) << true << QStringList({"FRIDAY", "MONDAY"}) << true;
    }
    void editorStartsFromThePreset()
    {
        QFETCH(QByteArray, preset);
        QFETCH(QTime, time);
        QFETCH(bool, scheduled);
        QFETCH(QStringList, days);
        QFETCH(bool, enabled);
        // The refresh callback is left empty because these rows only read the starting values and
        // never save.
        PresetEditorModel editor(objectOf(preset), {});
        QCOMPARE(editor.time(), time);
        QCOMPARE(editor.isScheduled(), scheduled);
        QCOMPARE(editor.days(), days);
        QCOMPARE(editor.isEnabled(), enabled);
        // None of the rows names a mode or a frequency, so both show the editor's defaults.
        QCOMPARE(editor.mode(), QStringLiteral("BOTH"));
        QCOMPARE(editor.frequency(), QStringLiteral("DAILY"));
    }

    void editorDayRules()
    {
        PresetEditorModel editor(std::nullopt, {});
        editor.setFrequency(QStringLiteral("SELECTED_DAYS"));
        editor.setDay(QStringLiteral("MONDAY"), true);
        editor.setDay(QStringLiteral("FRIDAY"), true);
        editor.setFrequency(QStringLiteral("WEEKLY"));
        // WEEKLY holds a single day, so of MONDAY and FRIDAY the first one is kept when the
        // frequency changes.
        QCOMPARE(editor.days(), QStringList{QStringLiteral("MONDAY")});
        editor.setDay(QStringLiteral("FRIDAY"), true);
        // In WEEKLY, choosing another day replaces the current one, so days() holds one entry and
        // not two.
        QCOMPARE(editor.days(), QStringList{QStringLiteral("FRIDAY")});
        editor.setDay(QStringLiteral("FRIDAY"), false);
        // The single day can also be switched off, leaving no day at all until another is chosen.
        QVERIFY(editor.days().isEmpty());
    }

    void editorBody_data()
    {
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<bool>("scheduled");
        QTest::addColumn<QByteArray>("schedule");
        // Two days are chosen before the switch to DAILY, and the body must still hold an empty
        // list. The spaces around the zone are trimmed.
        QTest::newRow("daily drops days") << "DAILY"
                                          << " Asia/Karachi " << true
                                          << QByteArray(R"({"frequency":"DAILY","time":"09:05","daysOfWeek":[],"timezone":"Asia/Karachi","enabled":true})");
        // The days stay in the order they were chosen, TUESDAY before MONDAY, and are not sorted
        // by weekday. A zone of spaces only is left out, not sent as an empty text.
        QTest::newRow("blank zone left out") << "SELECTED_DAYS"
                                             << "  " << true
                                             << QByteArray(R"({"frequency":"SELECTED_DAYS","time":"09:05","daysOfWeek":["TUESDAY","MONDAY"],"enabled":true})");
        // With scheduling off the schedule is null, whatever frequency, days and time were set
        // before.
        QTest::newRow("no schedule") << "WEEKLY"
                                     << "" << false << QByteArray("null");
    }
    void editorBody()
    {
        QFETCH(QString, frequency);
        QFETCH(QString, zone);
        QFETCH(bool, scheduled);
        QFETCH(QByteArray, schedule);
        PresetEditorModel editor(std::nullopt, {});
        editor.setName(QStringLiteral(" Lunch "));
        editor.setTitle(QStringLiteral("Hot "));
        editor.setMessage(QStringLiteral(" Now"));
        editor.setMode(QStringLiteral("INBOX_ONLY"));
        editor.setScheduled(true);
        // SELECTED_DAYS comes first because it can hold both days; the row's own frequency is set
        // afterwards and shows what it does with them.
        editor.setFrequency(QStringLiteral("SELECTED_DAYS"));
        editor.setDay(QStringLiteral("TUESDAY"), true);
        editor.setDay(QStringLiteral("MONDAY"), true);
        editor.setFrequency(frequency);
        editor.setTime(QTime(9, 5));
        editor.setTimezone(zone);
        editor.setScheduled(scheduled);
        // Name, title and text are trimmed, so " Lunch " is sent as "Lunch". The comparison is on
        // the written text, so the order of the keys counts as well.
        QCOMPARE(writeJson(editor.body()),
                 QByteArray(R"({"deliveryMode":"INBOX_ONLY","name":"Lunch","title":"Hot","text":"Now","schedule":)") + schedule + "}");
    }

    void editorSaveConflictReloadsFirst()
    {
        m_backend.on("POST", kPresetsPath, FakeBackend::json(409, R"({"message":"You already have 10 presets."})"));
        int refreshes = 0;
        std::optional<QString> errorAtRefresh;
        // The callback needs the editor, but it is passed to the editor's own constructor. It
        // reads this pointer instead, which is set before the first save.
        PresetEditorModel *watched = nullptr;
        // The lambda is not a coroutine itself: it notes the call and the error of that moment,
        // then returns a finished task.
        PresetEditorModel editor(std::nullopt, [&]() -> QCoro::Task<void> {
            ++refreshes;
            errorAtRefresh = watched->error();
            return presetsTestNothing();
        });
        watched = &editor;
        // A failed check sends nothing and keeps the form.
        QVERIFY(!runTask(editor.save()));
        // The form is still empty and the name is the first complaint. The check runs before any
        // request, so the conflict reply is not used yet.
        QCOMPARE(*editor.error(), QStringLiteral("name is required (maximum 100 characters)."));
        QCOMPARE(m_backend.requests().size(), 0);
        editor.setName(QStringLiteral("A"));
        editor.setTitle(QStringLiteral("B"));
        editor.setMessage(QStringLiteral("C"));
        QVERIFY(!runTask(editor.save()));
        QCOMPARE(refreshes, 1);
        // The refresh runs before the conflict is reported, and the earlier "name is required"
        // message is gone by then. The 409 text is set after the refresh, so reloading cannot wipe
        // it.
        QCOMPARE(errorAtRefresh, std::nullopt);
        QCOMPARE(*editor.error(), QStringLiteral("[409] You already have 10 presets."));
        QVERIFY(!editor.isSaving());
        // The typed name stays in the form, so the user can free a place and save again.
        QCOMPARE(editor.name(), QStringLiteral("A"));
    }

    // ---- History ----

    void historyKeepsRunningDeliveriesInFront()
    {
        // The query is part of the route, so the model has to ask for exactly 20 deliveries to get
        // an answer.
        const QByteArray listPath = kPresetsPath + "/p1/deliveries?limit=20";
        m_backend.on("GET", listPath,
                     FakeBackend::json(200, R"([{"id":"d2","status":"SENDING"},{"id":"d1","status":"SENT"}])"));
        DeliveryHistoryModel history(objectOf(presetJson("p1")));
        history.start();
        // The first reply is a bare array; d2 is still sending, which keeps the ticks loading.
        QTRY_COMPARE(history.deliveries().size(), 2);
        QTRY_VERIFY(!history.isLoading());

        // The object shape; d2 dropped out of the newest but is still sending: fetched and kept first.
        m_backend.on("GET", listPath, FakeBackend::json(200, R"({"deliveries":[{"id":"d3","status":"QUEUED"},7,{"id":"d1","status":"SENT"}]})"));
        m_backend.on("GET", "/api/v1/admin/notifications/preset-deliveries/d2", FakeBackend::json(200, R"({"id":"d2","status":"SENT"})"));
        m_session->clock.advance(DeliveryHistoryModel::tickInterval);
        // The new list holds d3, the number 7 and d1. The 7 is not an object and is dropped, and
        // d2 is added in front, giving d2, d3, d1.
        QTRY_VERIFY(history.deliveries().size() == 3 && !history.isLoading());
        QCOMPARE(jsonread::text(history.deliveries().at(0).if_contains("id")), QStringLiteral("d2"));
        // d2 carries the status from its own fetch, not the SENDING it had in the first list.
        QCOMPARE(jsonread::text(history.deliveries().at(0).if_contains("status")), QStringLiteral("SENT"));

        // A failure keeps the list; d3 is still queued, so the tick goes on.
        m_backend.on("GET", listPath, FakeBackend::json(500, R"({"message":"down"})"));
        m_session->clock.advance(DeliveryHistoryModel::tickInterval);
        QTRY_VERIFY(history.error().has_value() && !history.isLoading());
        // The same three deliveries as before the failed request: an error is shown beside the
        // list and does not empty it.
        QCOMPARE(history.deliveries().size(), 3);

        // Nothing in progress: ticks pass without a request.
        m_backend.on("GET", listPath, FakeBackend::json(200, R"([{"id":"d3","status":"SENT"}])"));
        m_backend.on("GET", "/api/v1/admin/notifications/preset-deliveries/d3", FakeBackend::json(200, R"({"id":"d3","status":"SENT"})"));
        m_session->clock.advance(DeliveryHistoryModel::tickInterval);
        // d2 was already SENT, so it is not carried over when the newest list leaves it out. With
        // d1 gone too, only d3 is left, and the successful load clears the error.
        QTRY_VERIFY(history.deliveries().size() == 1 && !history.error().has_value());
        m_backend.clearRequests();
        m_session->clock.advance(DeliveryHistoryModel::tickInterval * 3);
        flush();
        // Counts requests of every kind, so neither the list nor a single delivery may be asked
        // for once all are finished.
        QCOMPARE(m_backend.requests().size(), 0);
        // Stopped while the session and the backend still exist, before the model leaves scope.
        history.dispose();
    }

private:
    FakeBackend m_backend;
    // Rebuilt in init() and dropped in cleanup(), so the clock and the sign-in start fresh for
    // each test.
    std::unique_ptr<ServiceSession> m_session;
};

KORVELIN_TEST(PresetsModelTest)
#include "presets_model_test.moc"
