/*
 * Checks PrivateFlagEditorModel against a fake HTTP back end: which labels and notes it accepts,
 * how it cleans a label, and what save() sends and reports. The service singleton and the API base
 * URL are shared by the whole process, so they are set and cleared around the tests. init()
 * empties the routes and recorded requests and signs in afresh, then each test registers the
 * replies it needs, drives a model and reads back its state or the recorded requests.
 */
#include "support/test_registry.h"

#include "marketing_fixture.h"

#include "api/api_handler.h"
#include "screen_models/customer_insights/private_flag_editor_model.h"
#include "services/marketing/customer_insights_service.h"

#include <QTest>

using namespace marketing_test;

namespace {
// The "o-1" in this path has to match the order id given to the models below, or the PUT misses
// its route and the counts by path read zero.
const QByteArray kFlagPath = "/api/v1/admin/orders/o-1/customer-flags";

CustomerPrivateFlag flagOf(const QString &tag, const QString &type, const QString &note = {})
{
    CustomerPrivateFlag flag;
    flag.id = QStringLiteral("f-1");
    flag.tag = tag;
    flag.type = type;
    // An empty note is never assigned, so the flag keeps whatever "no note" is by default instead
    // of holding an empty string.
    if (!note.isEmpty())
        flag.note = note;
    return flag;
}
} // namespace

class PrivateFlagEditorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // QVERIFY returns from the slot on failure, so the base URL is only redirected once the
        // fake server is listening.
        QVERIFY(m_backend.start());
        ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
    }
    void init()
    {
        m_backend.clearRoutes();
        m_backend.clearRequests();
        m_session = std::make_unique<MarketingSession>();
        m_session->signIn();
        CustomerInsightsService::instance().resetForTesting();
    }
    void cleanup()
    {
        CustomerInsightsService::instance().resetForTesting();
        m_session.reset();
    }
    // Clearing the override matters because it is process-wide and would otherwise go on pointing
    // at this object's back end after it is gone.
    void cleanupTestCase() { ApiHandler::setBaseUrlForTesting(std::nullopt); }

    void checks_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("noteLength");
        QTest::addColumn<QString>("labelMessage");
        QTest::addColumn<QString>("noteMessage");
        QTest::newRow("blank label") << "   " << 0 << "Enter a flag label."
                                     << "";
        // One space, 60 letters and one space make 62 characters typed. The row passes only if the
        // limit of 60 is applied after trimming.
        QTest::newRow("sixty after trimming") << QString(u' ') + QString(60, u'x') + u' ' << 0 << ""
                                              << "";
        QTest::newRow("sixty-one") << QString(61, u'x') << 0 << "Use at most 60 characters."
                                   << "";
        // This row and the next sit on either side of the note limit: 1000 characters pass and
        // 1001 are refused.
        QTest::newRow("note of 1000") << "Late payer" << 1000 << ""
                                      << "";
        QTest::newRow("note of 1001") << "Late payer" << 1001 << ""
                                      << "Use at most 1,000 characters.";
    }
    void checks()
    {
        QFETCH(QString, label);
        QFETCH(int, noteLength);
        QFETCH(QString, labelMessage);
        QFETCH(QString, noteMessage);
        // No error is folded into an empty string, so one text column can describe both the
        // accepted and the refused rows.
        QCOMPARE(PrivateFlagEditorModel::labelError(label).value_or(QString()), labelMessage);
        QCOMPARE(PrivateFlagEditorModel::noteError(QString(noteLength, u'n')).value_or(QString()), noteMessage);
    }

    void labelCollapse_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("spaces") << "  Late   payer  "
                                << "Late payer";
        QTest::newRow("tabs and newlines") << "Late\t\n payer"
                                           << "Late payer";
        // Unicode spaces count as whitespace too. The no-break space and the ideographic space
        // between the words become one plain space, and the trailing thin space is dropped.
        QTest::newRow("no-break and ideographic spaces") << QStringLiteral("Late\u00A0\u3000payer\u2009") << "Late payer";
        QTest::newRow("plain") << "VIP"
                               << "VIP";
    }
    void labelCollapse()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QCOMPARE(PrivateFlagEditorModel::collapsedLabel(typed), sent);
    }

    void startsAndKeepsTheLabelWhenEditing()
    {
        PrivateFlagEditorModel fresh(QStringLiteral("o-1"), CustomerInsightsService::currentScope(), std::nullopt);
        QCOMPARE(fresh.type(), QStringLiteral("REVIEW_REQUIRED"));
        QVERIFY(!fresh.isEditing());
        // A type the editor doesn't know falls back to REVIEW_REQUIRED, while the note is taken
        // over as stored.
        PrivateFlagEditorModel unknown(QStringLiteral("o-1"), CustomerInsightsService::currentScope(),
                                       flagOf(QStringLiteral("Odd"), QStringLiteral("SOMETHING_NEW"), QStringLiteral("n")));
        QCOMPARE(unknown.type(), QStringLiteral("REVIEW_REQUIRED"));
        QCOMPARE(unknown.note(), QStringLiteral("n"));
        // The label is fixed once a flag exists: setLabel() on an editing model is ignored, so
        // "Odd" stays.
        unknown.setLabel(QStringLiteral("Changed"));
        QCOMPARE(unknown.label(), QStringLiteral("Odd"));
    }

    void savesOnceWithTheBodyInOrder()
    {
        FakeBackend::Reply slow = FakeBackend::json(200, R"({"id":"f-9"})");
        // The delay keeps the first save in flight while the checks below run. With an immediate
        // reply, isSaving() could already be false again.
        slow.delayMs = 100;
        m_backend.on("PUT", kFlagPath, slow);
        PrivateFlagEditorModel model(QStringLiteral("o-1"), CustomerInsightsService::currentScope(), std::nullopt);
        model.setLabel(QStringLiteral("  Late   payer "));
        model.setType(QStringLiteral("PAYMENT_ISSUE"));
        // Running starts the save without waiting for it, which leaves the test free to touch the
        // model in the middle of the request.
        Running<bool> saving(model.save());
        QVERIFY(model.isSaving());
        // Nothing changes while saving, and a second save does nothing.
        model.setNote(QStringLiteral("ignored"));
        QCOMPARE(model.note(), QString());
        // The second save reports false rather than joining the first one, and the count of 1
        // further down shows that it sent nothing.
        QCOMPARE(runTask(model.save()), false);
        QTRY_VERIFY(saving.done());
        QCOMPARE(saving.value(), true);
        QCOMPARE(m_backend.count("PUT", kFlagPath), 1);
        // The body is compared as raw bytes, so key order counts: tag, type, note. The typed label
        // arrives collapsed, and an empty note is sent as "" instead of being left out.
        QCOMPARE(m_backend.requests().constLast().body, QByteArray(R"({"tag":"Late payer","type":"PAYMENT_ISSUE","note":""})"));
    }

    void failuresKeepTheFormOpen_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("server refusal") << "TENANT_OWNER" << 403 << "Dispatchers cannot flag customers.";
        QTest::newRow("server failure without message") << "TENANT_OWNER" << 500 << "Unable to save customer flag.";
        // Status 0 stands for "no request expected": no route is registered, and the dispatcher is
        // turned down before any PUT goes out.
        QTest::newRow("dispatcher") << "DISPATCHER" << 0 << "Your access has changed. Reopen the order.";
    }
    void failuresKeepTheFormOpen()
    {
        QFETCH(QString, role);
        QFETCH(int, status);
        QFETCH(QString, message);
        // make_unique would build the new session before the assignment destroyed the old one.
        // Resetting first keeps the two from existing at the same time.
        m_session.reset();
        m_session = std::make_unique<MarketingSession>();
        m_session->signIn(role);
        // The 403 carries a message, which is shown as it is. The other status has an empty body,
        // so the model must fall back to its own text.
        if (status == 403)
            m_backend.on("PUT", kFlagPath, FakeBackend::json(403, R"({"message":"Dispatchers cannot flag customers."})"));
        else if (status)
            m_backend.on("PUT", kFlagPath, FakeBackend::json(status, ""));
        PrivateFlagEditorModel model(QStringLiteral("o-1"), CustomerInsightsService::currentScope(), std::nullopt);
        model.setLabel(QStringLiteral("Rude"));
        model.setNote(QStringLiteral("Shouted at the rider"));
        QCOMPARE(runTask(model.save()), false);
        QCOMPARE(model.error().value_or(QString()), message);
        QVERIFY(!model.isSaving());
        // A failed save must leave what was typed, so the user can try again without entering it a
        // second time.
        QCOMPARE(model.label(), QStringLiteral("Rude"));
        QCOMPARE(model.note(), QStringLiteral("Shouted at the rider"));
        QCOMPARE(m_backend.count("PUT", kFlagPath), status ? 1 : 0);
    }

    void blankLabelSendsNothing()
    {
        PrivateFlagEditorModel model(QStringLiteral("o-1"), CustomerInsightsService::currentScope(), std::nullopt);
        QCOMPARE(runTask(model.save()), false);
        // Nothing was typed, so it is save() itself that runs the label rule and fills in the
        // field error before giving up.
        QCOMPARE(model.fieldErrors().label, std::optional<QString>(QStringLiteral("Enter a flag label.")));
        QCOMPARE(m_backend.requests().size(), 0);
    }

private:
    FakeBackend m_backend;
    std::unique_ptr<MarketingSession> m_session;
};

KORVELIN_TEST(PrivateFlagEditorTest)
#include "private_flag_editor_test.moc"
