/*
 * Runs the automatic order stage records and the card's wording helpers against tables of literal
 * inputs, with no backend, session or widget involved. A JSON row goes through parseJson into one
 * of the fromJson readers. What comes out, either the values read or the message of the
 * MarketingFormatError thrown, is flattened into one string and compared with the row's outcome.
 * Accepted and refused input can therefore share a table. The timeout check and the scope wording
 * return text directly and are compared without that step.
 */
#include "support/test_registry.h"

#include "api/order_auto_stage_api_handler.h"
#include "models/marketing_format_error.h"
#include "models/order_auto_stage_settings.h"
#include "screen_models/settings/order_auto_stage_settings_card_state.h"

#include <QTest>

namespace {

// The first two texts are what validateStageTimeout returns for typed input; the other four arrive
// as the message of a MarketingFormatError. Rows compare them whole, so a change of wording in the
// models has to be made here too.
const QString autoStageWholeMinutes = QStringLiteral("Enter a whole number of minutes.");
const QString autoStageRange = QStringLiteral("Enter between 1 and 1440 minutes.");
const QString autoStageBadRecord = QStringLiteral("Invalid automatic order stage settings.");
const QString autoStageBadReply = QStringLiteral("Invalid branch settings response.");
const QString autoStageDuplicates = QStringLiteral("Duplicate branches in settings response.");
const QString autoStageBadBulk = QStringLiteral("Invalid bulk settings response.");

// The view is built from a bare pointer and so runs up to the terminating zero; a fixture cannot
// hold an embedded zero byte.
bj::value autoStageJson(const char *text)
{
    std::optional<bj::value> parsed = parseJson(QByteArrayView(text));
    // A typo in a fixture ends the whole run here. Returning some empty value instead could make a
    // broken row pass as one of the expected refusals.
    if (!parsed)
        qFatal("bad fixture JSON: %s", text);
    return *parsed;
}

// The branch ids read, joined by "|", or the message of the refusal.
QString autoStageListOutcome(const char *text)
{
    try {
        QStringList ids;
        const OrderAutoStageSettingsList list = OrderAutoStageSettingsList::fromJson(autoStageJson(text));
        // The ids are joined in the order branches() yields them, so the outcome also pins the
        // order of the list. An empty list gives an empty string.
        for (const OrderAutoStageSetting &setting : list.branches())
            ids.append(setting.branchId());
        return ids.join(u'|');
    } catch (const MarketingFormatError &e) {
        return e.message();
    }
}

} // namespace

// Each slot with a _data partner runs once per row of that table. Because Q_OBJECT sits in a
// source file, the moc output has to be included at the bottom.
class OrderAutoStageRecordsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void validatesTimeout_data();
    void validatesTimeout();
    void readsRecord_data();
    void readsRecord();
    void readsList_data();
    void readsList();
    void readsBulkReply_data();
    void readsBulkReply();
    void wordsScope_data();
    void wordsScope();
};

void OrderAutoStageRecordsTest::validatesTimeout_data()
{
    QTest::addColumn<QString>("text");
    // An empty message means that the text is accepted.
    QTest::addColumn<QString>("message");
    // clang-format off
    QTest::newRow("1")             << "1" << QString();
    QTest::newRow("1440 trimmed")  << " 1440 " << QString();
    QTest::newRow("leading zeros") << "0015" << QString();
    // 0 and 1441 lie one step outside the accepted range, while 1 and 1440 above are its two ends.
    QTest::newRow("0")             << "0" << autoStageRange;
    QTest::newRow("1441")          << "1441" << autoStageRange;
    // Twenty digits do not fit a 64-bit integer, yet the text is still a whole number. The answer
    // has to be the range message, so a failed conversion must not be reported as bad digits.
    QTest::newRow("past int64")    << "99999999999999999999" << autoStageRange;
    QTest::newRow("empty")         << "" << autoStageWholeMinutes;
    QTest::newRow("blank")         << "   " << autoStageWholeMinutes;
    QTest::newRow("negative")      << "-5" << autoStageWholeMinutes;
    // A sign is refused even where the value would be in range: +5 is not read as 5.
    QTest::newRow("plus")          << "+5" << autoStageWholeMinutes;
    QTest::newRow("decimal")       << "5.0" << autoStageWholeMinutes;
    QTest::newRow("unit")          << "15 min" << autoStageWholeMinutes;
    // These are the Arabic-Indic digits for 15. QChar::isDigit accepts them, so a check built on
    // it would let this row through; ASCII digits alone count.
    QTest::newRow("arabic digits") << QStringLiteral("\u0661\u0665") << autoStageWholeMinutes;
    // clang-format on
}

void OrderAutoStageRecordsTest::validatesTimeout()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    // No value from validateStageTimeout means no complaint. It becomes a null QString, which
    // compares equal to the empty message of the accepted rows.
    QCOMPARE(validateStageTimeout(text).value_or(QString()), message);
}

void OrderAutoStageRecordsTest::readsRecord_data()
{
    QTest::addColumn<QByteArray>("json");
    // The outcome reads id|name|enabled as 1 or 0|minutes. In the first row the id " b1 " is
    // trimmed to b1, the name " Main " keeps its blanks, and the extra keys brandId and updatedAt
    // are ignored.
    QTest::addColumn<QString>("outcome");
    // clang-format off
    QTest::newRow("full")             << QByteArray(R"({"branchId":" b1 ","branchName":" Main ","enabled":true,"stageTimeoutMinutes":15,"brandId":"x","updatedAt":"y"})") << "b1| Main |1|15";
    QTest::newRow("no name")          << QByteArray(R"({"branchId":"b1","branchName":null,"enabled":false,"stageTimeoutMinutes":1440})") << "b1||0|1440";
    // A numeric id is taken as text, 42 becoming "42", and an absent name reads as empty just like
    // the null one above.
    QTest::newRow("numeric id")       << QByteArray(R"({"branchId":42,"enabled":false,"stageTimeoutMinutes":1})") << "42||0|1";
    QTest::newRow("blank id")         << QByteArray(R"({"branchId":"  ","enabled":true,"stageTimeoutMinutes":15})") << autoStageBadRecord;
    QTest::newRow("no id")            << QByteArray(R"({"enabled":true,"stageTimeoutMinutes":15})") << autoStageBadRecord;
    QTest::newRow("enabled as text")  << QByteArray(R"({"branchId":"b1","enabled":"true","stageTimeoutMinutes":15})") << autoStageBadRecord;
    QTest::newRow("enabled as 1")     << QByteArray(R"({"branchId":"b1","enabled":1,"stageTimeoutMinutes":15})") << autoStageBadRecord;
    // The parser stores 15.0 as a double, and the reader goes by the stored kind rather than the
    // value, so it is refused although it equals 15.
    QTest::newRow("minutes 15.0")     << QByteArray(R"({"branchId":"b1","enabled":true,"stageTimeoutMinutes":15.0})") << autoStageBadRecord;
    QTest::newRow("minutes as text")  << QByteArray(R"({"branchId":"b1","enabled":true,"stageTimeoutMinutes":"15"})") << autoStageBadRecord;
    QTest::newRow("minutes 0")        << QByteArray(R"({"branchId":"b1","enabled":true,"stageTimeoutMinutes":0})") << autoStageBadRecord;
    QTest::newRow("minutes 1441")     << QByteArray(R"({"branchId":"b1","enabled":true,"stageTimeoutMinutes":1441})") << autoStageBadRecord;
    // This is the largest unsigned 64-bit value. Narrowed to a signed integer it would turn into
    // -1, so the reader has to cope with the unsigned kind as well.
    QTest::newRow("minutes huge")     << QByteArray(R"({"branchId":"b1","enabled":true,"stageTimeoutMinutes":18446744073709551615})") << autoStageBadRecord;
    QTest::newRow("not an object")    << QByteArray(R"(["b1"])") << autoStageBadRecord;
    // clang-format on
}

void OrderAutoStageRecordsTest::readsRecord()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, outcome);
    QString read;
    try {
        const OrderAutoStageSetting setting = OrderAutoStageSetting::fromJson(autoStageJson(json.constData()));
        // Both strings are filled in one call, so text from the id cannot be taken for the marker
        // of the name. The later calls fill the lowest marker left, so fixture names must not
        // contain one such as %1.
        read = QStringLiteral("%1|%2|%3|%4")
                   .arg(setting.branchId(), setting.branchName())
                   .arg(int(setting.enabled()))
                   .arg(setting.stageTimeoutMinutes());
    } catch (const MarketingFormatError &e) {
        read = e.message();
    }
    QCOMPARE(read, outcome);
}

void OrderAutoStageRecordsTest::readsList_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("outcome");
    // clang-format off
    QTest::newRow("empty")              << QByteArray(R"({"tenantId":"","branches":[]})") << "";
    QTest::newRow("reply order")        << QByteArray(R"({"tenantId":"t","brandId":null,"branches":[{"branchId":"b2","enabled":true,"stageTimeoutMinutes":5},{"branchId":"b1","enabled":false,"stageTimeoutMinutes":9}]})") << "b2|b1";
    // Ids are compared with case, so b1 and B1 are two branches.
    QTest::newRow("ids differ by case") << QByteArray(R"({"tenantId":"t","branches":[{"branchId":"b1","enabled":true,"stageTimeoutMinutes":5},{"branchId":"B1","enabled":true,"stageTimeoutMinutes":5}]})") << "b1|B1";
    // Duplicates are looked for after trimming: " b1" becomes b1 and collides with the first
    // element.
    QTest::newRow("ids differ by blanks") << QByteArray(R"({"tenantId":"t","branches":[{"branchId":"b1","enabled":true,"stageTimeoutMinutes":5},{"branchId":" b1","enabled":true,"stageTimeoutMinutes":5}]})") << autoStageDuplicates;
    QTest::newRow("no tenant")          << QByteArray(R"({"branches":[]})") << autoStageBadReply;
    QTest::newRow("numeric tenant")     << QByteArray(R"({"tenantId":7,"branches":[]})") << autoStageBadReply;
    QTest::newRow("branches object")    << QByteArray(R"({"tenantId":"t","branches":{}})") << autoStageBadReply;
    // One bad element refuses the whole list, and the message is that of the record, not of the
    // list.
    QTest::newRow("bad element")        << QByteArray(R"({"tenantId":"t","branches":[{"branchId":"b1","enabled":true,"stageTimeoutMinutes":5},"b2"]})") << autoStageBadRecord;
    QTest::newRow("not an object")      << QByteArray(R"([])") << autoStageBadReply;
    // clang-format on
}

void OrderAutoStageRecordsTest::readsList()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, outcome);
    QCOMPARE(autoStageListOutcome(json.constData()), outcome);
}

void OrderAutoStageRecordsTest::readsBulkReply_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("outcome");
    // The fragment has no outer braces, so that each row can close it with its own flags and
    // count. It lists two branches, which makes 2 the matching count.
    const QByteArray two = R"("tenantId":"t","branches":[{"branchId":"b1","enabled":true,"stageTimeoutMinutes":5},{"branchId":"b2","enabled":true,"stageTimeoutMinutes":5}])";
    // clang-format off
    QTest::newRow("counted")          << "{" + two + R"(,"applyToAllBranches":true,"updatedBranchCount":2})" << "b1|b2";
    QTest::newRow("none updated")     << QByteArray(R"({"tenantId":"t","branches":[],"applyToAllBranches":true,"updatedBranchCount":0})") << "";
    QTest::newRow("count too high")   << "{" + two + R"(,"applyToAllBranches":true,"updatedBranchCount":3})" << autoStageBadBulk;
    QTest::newRow("count decimal")    << "{" + two + R"(,"applyToAllBranches":true,"updatedBranchCount":2.0})" << autoStageBadBulk;
    QTest::newRow("count as text")    << "{" + two + R"(,"applyToAllBranches":true,"updatedBranchCount":"2"})" << autoStageBadBulk;
    QTest::newRow("count missing")    << "{" + two + R"(,"applyToAllBranches":true})" << autoStageBadBulk;
    // The count matches here; the false flag alone is enough for a refusal.
    QTest::newRow("not everywhere")   << "{" + two + R"(,"applyToAllBranches":false,"updatedBranchCount":2})" << autoStageBadBulk;
    QTest::newRow("everywhere text")  << "{" + two + R"(,"applyToAllBranches":"true","updatedBranchCount":2})" << autoStageBadBulk;
    // The flag and the count of 0 agree with the empty list, but tenantId is absent. The list's
    // own message shows through, so the list is read before the bulk keys can be blamed.
    QTest::newRow("list refused first") << QByteArray(R"({"branches":[],"applyToAllBranches":true,"updatedBranchCount":0})") << autoStageBadReply;
    // clang-format on
}

void OrderAutoStageRecordsTest::readsBulkReply()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, outcome);
    QString read;
    try {
        QStringList ids;
        const OrderAutoStageBulkResult result = OrderAutoStageBulkResult::fromJson(autoStageJson(json.constData()));
        for (const OrderAutoStageSetting &setting : result.updated().branches())
            ids.append(setting.branchId());
        read = ids.join(u'|');
    } catch (const MarketingFormatError &e) {
        read = e.message();
    }
    QCOMPARE(read, outcome);
}

void OrderAutoStageRecordsTest::wordsScope_data()
{
    QTest::addColumn<bool>("manager");
    QTest::addColumn<QString>("brandId");
    QTest::addColumn<QString>("brandName");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("phrase");
    // clang-format off
    QTest::newRow("owner")                 << false << "" << "" << "Apply to all branches" << "all tenant branches";
    QTest::newRow("owner, brand")          << false << "b" << "Grill" << "Apply to all branches in this brand" << "all branches in Grill";
    QTest::newRow("owner, unnamed brand")  << false << "b" << " " << "Apply to all branches in this brand" << "all branches in the selected brand";
    // A brand name without a brand id has no effect: Grill appears in neither text.
    QTest::newRow("manager")               << true << "" << "Grill" << "Apply to all branches you manage" << "all branches you manage";
    QTest::newRow("manager, brand")        << true << "b" << "Grill" << "Apply to all branches you manage in this brand" << "all branches you manage in Grill";
    QTest::newRow("manager, unnamed brand")<< true << "b" << "" << "Apply to all branches you manage in this brand" << "all branches you manage in the selected brand";
    // clang-format on
}

void OrderAutoStageRecordsTest::wordsScope()
{
    QFETCH(bool, manager);
    QFETCH(QString, brandId);
    QFETCH(QString, brandName);
    QFETCH(QString, label);
    QFETCH(QString, phrase);
    // Empty cells stand for an absent value. The blank name " " is not empty and is passed on,
    // which is how the unnamed brand row for the owner tests that scopePhrase treats blanks as no
    // name.
    const std::optional<QString> brand = brandId.isEmpty() ? std::nullopt : std::optional<QString>(brandId);
    const std::optional<QString> name = brandName.isEmpty() ? std::nullopt : std::optional<QString>(brandName);
    QCOMPARE(OrderAutoStageSettingsCardState::applyAllLabel(manager, brand.has_value()), label);
    QCOMPARE(OrderAutoStageSettingsCardState::scopePhrase(manager, brand, name), phrase);
}

KORVELIN_TEST(OrderAutoStageRecordsTest)
#include "order_auto_stage_records_test.moc"
