/*
 * Exercises the analytics model from request to screen: a filter is validated and turned into
 * query fields, a JSON reply is parsed into rows and metadata, and numbers become display text.
 * Rule-heavy parts are driven by tables, where a data slot fills rows and its partner slot runs
 * once per row; the remaining slots build their inputs inline. Expected texts are compared in
 * full, so rewording a message or changing a separator in the model fails here. The date rules
 * take today as an argument, and only the business-day test replaces the process-wide clock.
 */
#include "support/test_registry.h"

#include "models/advanced_analytics.h"
#include "models/analytics_filter.h"
#include "platform/fake_clock.h"
#include "utils/json/json.h"

#include <QTest>

#include <cmath>
#include <limits>

namespace {

// Holds one JSON member without the enclosing braces, so each user adds "{", its own data member
// and "}". parseFailures_data edits this text by exact byte match, so changing the spacing or a
// value here can turn a replacement into a no-op and leave that row with valid metadata.
const QByteArray kAnalyticsTestMeta = R"("meta":{"tenantId":"t-1","fromDate":"2026-11-01","toDate":"2026-11-30",
"timezone":"Asia/Karachi","currency":"PKR","moneyScale":2,"partialPeriod":true,
"generatedAt":"2026-12-01T09:05:00Z","previousFromInclusive":"2026-10-01T19:00:00Z",
"previousToExclusive":"2026-10-31T19:00:00Z"})";

// Sets just the fields the money tests depend on and takes the scale as a parameter, so one amount
// can be tried at different scales without parsing a reply.
AnalyticsMeta analyticsTestMeta(int scale)
{
    AnalyticsMeta meta;
    meta.currency = QStringLiteral("PKR");
    meta.moneyScale = scale;
    meta.timezone = QStringLiteral("Asia/Karachi");
    return meta;
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the slot with the same name before the suffix. The two names must therefore be changed
// together, and the column names must match the QFETCH names and types.
class AnalyticsModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void filterRules_data();
    void filterRules();
    void filterQueryAndCopy();
    void businessToday();
    void parseFailures_data();
    void parseFailures();
    void parsedAnswer();
    void money_data();
    void money();
    void formatters_data();
    void formatters();
};

// Each row changes a default filter and names the one message expected, with an empty string
// standing for a valid filter. Where a row breaks two rules, it also pins the order in which they
// are checked.
void AnalyticsModelTest::filterRules_data()
{
    QTest::addColumn<bool>("branchRequired");
    QTest::addColumn<QStringList>("change"); // from, to, branch, currency, view, source ("-" = keep)
    QTest::addColumn<QString>("message");
    const QString none = QStringLiteral("-");
    // clang-format off
    QTest::newRow("default owner") << false << QStringList{none, none, none, none, none, none} << QString();
    QTest::newRow("manager without branch") << true << QStringList{none, none, none, none, none, none} << "Select an assigned branch to view analytics.";
    // An empty branch differs from "-": it is really passed to copyWith, and must be refused just
    // like a branch that was never set.
    QTest::newRow("manager empty branch") << true << QStringList{none, none, "", none, none, none} << "Select an assigned branch to view analytics.";
    QTest::newRow("manager with branch") << true << QStringList{none, none, "b-1", none, none, none} << QString();
    QTest::newRow("order view") << false << QStringList{none, none, none, none, "PICKUP", none} << "Choose a valid order type.";
    QTest::newRow("order source") << false << QStringList{none, none, none, none, none, "WEB"} << "Choose a valid order source.";
    QTest::newRow("empty currency") << false << QStringList{none, none, none, "", none, none} << "Enter a three-letter currency code, such as PKR.";
    QTest::newRow("currency digits") << false << QStringList{none, none, none, "PK1", none, none} << "Enter a three-letter currency code, such as PKR.";
    // Blanks and lower case are accepted by validation; toQuery is what sends the cleaned form, as
    // filterQueryAndCopy checks.
    QTest::newRow("currency blanks") << false << QStringList{none, none, none, " pkr ", none, none} << QString();
    // The month lacks its leading zero, so a date must be in full yyyy-MM-dd form and not merely
    // be understandable.
    QTest::newRow("unreadable date") << false << QStringList{"2024-1-01", "2024-01-02", none, none, none, none} << "Choose valid start and end dates.";
    QTest::newRow("30 February") << false << QStringList{"2024-02-30", "2024-03-02", none, none, none, none} << "Choose valid start and end dates.";
    // Both ends count towards the length: 1 January to 31 December 2024 is 366 days in a leap year
    // and passes, while one day more makes 367 and fails in the next row.
    QTest::newRow("leap year 366") << false << QStringList{"2024-01-01", "2024-12-31", none, none, none, none} << QString();
    QTest::newRow("367 days") << false << QStringList{"2024-01-01", "2025-01-01", none, none, none, none} << "Choose a period of 366 days or fewer.";
    QTest::newRow("end before start") << false << QStringList{"2024-03-02", "2024-03-01", none, none, none, none} << "The end date must be on or after the start date.";
    QTest::newRow("one day") << false << QStringList{"2024-03-02", "2024-03-02", none, none, none, none} << QString();
    // The runner fixes today at 2026-12-16, so this row sits exactly on the limit and the next one
    // is a day past it.
    QTest::newRow("to is today") << false << QStringList{"2026-12-01", "2026-12-16", none, none, none, none} << QString();
    QTest::newRow("to after today") << false << QStringList{"2026-12-01", "2026-12-17", none, none, none, none} << "Choose dates up to today in the business timezone.";
    // With no end date there is no range to measure, yet the start alone is still held to the
    // limit of today.
    QTest::newRow("only from after today") << false << QStringList{"2026-12-17", none, none, none, none, none} << "Choose dates up to today in the business timezone.";
    // Both the branch and the view are wrong here; the branch message must win, so the branch rule
    // has to be tested first.
    QTest::newRow("branch before view") << true << QStringList{none, none, none, none, "X", none} << "Select an assigned branch to view analytics.";
    // clang-format on
}

void AnalyticsModelTest::filterRules()
{
    QFETCH(bool, branchRequired);
    QFETCH(QStringList, change);
    QFETCH(QString, message);
    // Maps the "-" marker to an absent optional, which copyWith reads as "leave this field alone".
    // Any other text, including an empty one, becomes a real value, which lets the table tell "not
    // given" from "given but empty".
    auto given = [&](int i) -> std::optional<QString> {
        return change[i] == QStringLiteral("-") ? std::nullopt : std::optional<QString>(change[i]);
    };
    const AnalyticsFilter filter = AnalyticsFilter().copyWith({.fromDate = given(0),
                                                               .toDate = given(1),
                                                               .branchId = given(2),
                                                               .currency = given(3),
                                                               .orderView = given(4),
                                                               .orderSource = given(5)});
    const std::optional<QString> result = filter.validate(branchRequired, QDate(2026, 12, 16));
    // A valid filter yields no message, which value_or turns into the empty string used by the
    // passing rows.
    QCOMPARE(result.value_or(QString()), message);
}

// Covers what reaches the server and how copies are made. Unset fields are left out of the query
// rather than sent empty, so a default filter yields just the two order fields.
void AnalyticsModelTest::filterQueryAndCopy()
{
    const OrderedMap<QString, QString> plain = AnalyticsFilter().toQuery();
    QCOMPARE(plain.keys(), (QList<QString>{QStringLiteral("orderView"), QStringLiteral("orderSource")}));
    QCOMPARE(plain.value(QStringLiteral("orderView")), QStringLiteral("ALL"));

    const AnalyticsFilter full = AnalyticsFilter().copyWith({.fromDate = QStringLiteral("2026-11-01"),
                                                             .toDate = QStringLiteral("2026-11-30"),
                                                             .branchId = QStringLiteral("b-1"),
                                                             .brandId = QStringLiteral("r-1"),
                                                             .currency = QStringLiteral(" pkr "),
                                                             .orderView = QStringLiteral("DELIVERY")});
    const OrderedMap<QString, QString> query = full.toQuery();
    // Joining the keys checks their order as well as their presence. Currency comes last even
    // though it is given before orderView, so the order belongs to toQuery and not to the caller.
    QCOMPARE(query.keys().join(QLatin1Char(',')),
             QStringLiteral("fromDate,toDate,branchId,brandId,orderView,orderSource,currency"));
    QCOMPARE(query.value(QStringLiteral("currency")), QStringLiteral("PKR"));
    // A currency of blanks alone trims to nothing, and the key is then dropped instead of being
    // sent with an empty value.
    QVERIFY(!full.copyWith({.currency = QStringLiteral("  ")}).toQuery().contains(QStringLiteral("currency")));

    // An absent optional means "keep", so removing a value needs a separate flag. The flag beats a
    // value passed in the same call: "b-2" is given together with clearBranch, and the branch
    // still ends up unset. Fields not mentioned carry over from the source filter.
    const AnalyticsFilter cleared
        = full.copyWith({.branchId = QStringLiteral("b-2"), .clearBranch = true, .clearBrand = true, .clearCurrency = true});
    QVERIFY(!cleared.branchId() && !cleared.brandId() && !cleared.currency());
    QCOMPARE(cleared.fromDate(), full.fromDate());
    QCOMPARE(cleared.orderView(), QStringLiteral("DELIVERY"));
}

void AnalyticsModelTest::businessToday()
{
    // 20:30 UTC on 16 December is already the 17th in Karachi (UTC+5) and still the 16th in New York.
    FakeClock clock(std::chrono::sys_days{std::chrono::year{2026} / 12 / 16} + std::chrono::hours{20}
                    + std::chrono::minutes{30});
    // Has to come before the analyticsToday calls, since they take the current instant from the
    // installed clock.
    Clock::setInstance(&clock);
    QCOMPARE(analyticsToday(QStringLiteral("Asia/Karachi")), QDate(2026, 12, 17));
    QCOMPARE(analyticsToday(QStringLiteral("America/New_York")), QDate(2026, 12, 16));
    const AnalyticsFilter filter
        = AnalyticsFilter().copyWith({.fromDate = QStringLiteral("2026-12-17"), .toDate = QStringLiteral("2026-12-17")});
    // The same one-day filter for the 17th passes with Karachi's today and fails with New York's,
    // which shows why today must be worked out in the business timezone before validating.
    QVERIFY(!filter.validate(false, analyticsToday(QStringLiteral("Asia/Karachi"))));
    QVERIFY(filter.validate(false, analyticsToday(QStringLiteral("America/New_York"))));
    // An unknown zone must throw; falling back to UTC or local time would quietly move the date
    // limit.
    QVERIFY_THROWS_EXCEPTION(std::exception, analyticsToday(QStringLiteral("Mars/Olympus")));
    Clock::setInstance(nullptr);
}

// The three messages mark how far parsing got: the outer shape of the reply, the metadata fields,
// or the data member. Each row is well-formed JSON, so it is the structure or a value that gets
// refused, not the syntax.
void AnalyticsModelTest::parseFailures_data()
{
    QTest::addColumn<int>("endpoint");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("message");
    const int summary = int(AnalyticsEndpoint::summary);
    const int trend = int(AnalyticsEndpoint::revenueTrend);
    const QByteArray meta = kAnalyticsTestMeta;
    // Works on a copy of the shared metadata and swaps one piece of it, keeping an empty data
    // object, so the altered field is what the row is about.
    auto withMeta = [&](const QByteArray &from, const QByteArray &to) -> QByteArray {
        QByteArray changed = meta;
        changed.replace(from, to);
        return QByteArray("{" + changed + R"(,"data":{}})");
    };
    // clang-format off
    QTest::newRow("not an object") << summary << QByteArray("[]") << "Invalid analytics response.";
    QTest::newRow("data absent") << summary << QByteArray("{" + meta + "}") << "Invalid analytics response.";
    QTest::newRow("meta not object") << summary << QByteArray(R"({"meta":[],"data":{}})") << "Invalid analytics response.";
    // A null data member counts as present and gets the data message, whereas the missing member
    // two rows up fails as a bad reply.
    QTest::newRow("data null") << summary << QByteArray("{" + meta + R"(,"data":null})") << "Invalid analytics data.";
    // The trend endpoint expects a list, so the accepted shape of data depends on which endpoint
    // was asked.
    QTest::newRow("list endpoint object") << trend << QByteArray("{" + meta + R"(,"data":{}})") << "Invalid analytics data.";
    QTest::newRow("scale 7") << summary << withMeta(R"("moneyScale":2)", R"("moneyScale":7)") << "Invalid analytics response metadata.";
    // A scale written as text is refused, not converted, even though its digits would be a usable
    // number.
    QTest::newRow("scale text") << summary << withMeta(R"("moneyScale":2)", R"("moneyScale":"2")") << "Invalid analytics response metadata.";
    QTest::newRow("no generatedAt") << summary << withMeta(R"("generatedAt")", R"("generated")") << "Invalid analytics response metadata.";
    QTest::newRow("bad generatedAt") << summary << withMeta("2026-12-01T09:05:00Z", "yesterday") << "Invalid analytics response metadata.";
    QTest::newRow("unknown zone") << summary << withMeta("Asia/Karachi", "Asia/Nowhere") << "Invalid analytics response metadata.";
    QTest::newRow("tenant number") << summary << withMeta(R"("t-1")", "1") << "Invalid analytics response metadata.";
    // clang-format on
}

void AnalyticsModelTest::parseFailures()
{
    QFETCH(int, endpoint);
    QFETCH(QByteArray, json);
    QFETCH(QString, message);
    const std::optional<bj::value> value = parseJson(json);
    // Guards the dereference below: a failed check returns from the slot, so parse never sees an
    // empty optional.
    QVERIFY(value);
    try {
        // Reaching the next line means nothing was thrown, which is itself the failure. The
        // endpoint travels through the table as an int and is cast back here.
        AnalyticsResponse::parse(AnalyticsEndpoint(endpoint), *value);
        QFAIL("parsed");
    } catch (const AnalyticsFormatError &error) {
        QCOMPARE(error.message(), message);
    }
}

// Follows one good reply through parsing and the record accessors. The list deliberately mixes in
// a bare 7, and the fields have mismatched types, to show that odd entries are skipped or replaced
// by a fallback rather than rejecting the whole reply.
void AnalyticsModelTest::parsedAnswer()
{
    const QByteArray json = "{" + kAnalyticsTestMeta
        + R"(,"data":[{"bucket":"2026-11-01","revenueMinor":1250,"label":" x ","inf":0},7,{"bucket":"b","nested":{"a":"z"},"list":[{"k":1},2]}]})";
    bj::value parsed = *parseJson(json);
    // No JSON text holds an infinity (the parser refuses 1e400); a value built by code can.
    parsed.at("data").at(0).as_object()["inf"] = std::numeric_limits<double>::infinity();
    const AnalyticsResponse answer = AnalyticsResponse::parse(AnalyticsEndpoint::revenueTrend, parsed);
    // Three elements give two rows because the bare 7 is not an object. Later indexes shift as a
    // result: rows[1] is the third element of the JSON list.
    QCOMPARE(answer.rows.size(), 2);
    // A list endpoint fills rows and leaves the single-object data empty.
    QVERIFY(answer.data.isEmpty());
    const AnalyticsRecord first = answer.rows.first();
    QCOMPARE(first.number("revenueMinor"), std::optional<double>(1250));
    QCOMPARE(first.count("revenueMinor"), 1250);
    QVERIFY(!first.number("bucket"));
    // An infinity is treated like a missing number: number gives nothing and count gives 0, so it
    // cannot leak into totals or labels.
    QVERIFY(!first.number("inf"));
    QCOMPARE(first.count("inf"), 0);
    // Ids are trimmed, so " x " becomes "x"; a missing key gives no id instead of an empty one.
    QCOMPARE(first.id("label"), std::optional<QString>(QStringLiteral("x")));
    QVERIFY(!first.id("missing"));
    // The field exists but holds a number, and text returns the fallback instead of converting it.
    QCOMPARE(first.text("revenueMinor", QStringLiteral("none")), QStringLiteral("none"));
    QCOMPARE(answer.rows[1].record("nested").text("a"), QStringLiteral("z"));
    // The same filtering applies to nested lists: of {"k":1} and 2, one row remains. Asking for
    // that list as a single record gives an empty record.
    QCOMPARE(answer.rows[1].rows("list").size(), 1);
    QVERIFY(answer.rows[1].record("list").isEmpty());

    const AnalyticsMeta &meta = answer.meta;
    QVERIFY(meta.partialPeriod);
    QCOMPARE(meta.tenantId, QStringLiteral("t-1"));
    // Labels use the business timezone from the metadata: 09:05 UTC plus five hours is 14:05.
    QCOMPARE(meta.updatedLabel(), QStringLiteral("1 Dec, 14:05"));
    // Both bounds are shown as they come, including the exclusive end. 19:00 UTC on 31 October is
    // midnight on 1 November in Karachi, and no day is subtracted.
    QCOMPARE(meta.comparisonLabel(), QStringLiteral("2 Oct 2026, 00:00 – 1 Nov 2026, 00:00 (Asia/Karachi)"));
}

// Amounts are in minor units, divided by ten to the power of the scale and shown with at most two
// decimals. For example, 123456 at scale 2 is 1234.56.
void AnalyticsModelTest::money_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // clang-format off
    QTest::newRow("scale 2") << 2 << 123456.0 << "PKR 1,234.56";
    QTest::newRow("scale 0") << 0 << 5.0 << "PKR 5";
    // 1235 at scale 3 is 1.235, a tie at the second decimal, and it goes up to 1.24. The negative
    // row shows that ties move away from zero, giving -1.24 and not -1.23.
    QTest::newRow("scale 3 half up") << 3 << 1235.0 << "PKR 1.24";
    QTest::newRow("scale 3 below half") << 3 << 1234.0 << "PKR 1.23";
    QTest::newRow("scale 3 negative half") << 3 << -1235.0 << "PKR -1.24";
    QTest::newRow("trailing zero") << 2 << 123450.0 << "PKR 1,234.5";
    QTest::newRow("whole") << 2 << 100000000.0 << "PKR 1,000,000";
    // -4 at scale 3 is -0.004, which rounds to zero; the minus sign must go too, so that "-0" is
    // never shown.
    QTest::newRow("tiny negative is zero") << 3 << -4.0 << "PKR 0";
    QTest::newRow("negative zero") << 2 << -0.0 << "PKR 0";
    QTest::newRow("scale 6") << 6 << 1234565000.0 << "PKR 1,234.57";
    QTest::newRow("scale 1") << 1 << 12345.0 << "PKR 1,234.5";
    // Minor units need not be whole: 10.5 is 0.105, which rounds to 0.11.
    QTest::newRow("fraction") << 2 << 10.5 << "PKR 0.11";
    QTest::newRow("not finite") << 2 << nan << "—";
    // clang-format on
}

void AnalyticsModelTest::money()
{
    QFETCH(int, scale);
    QFETCH(double, amount);
    QFETCH(QString, text);
    QCOMPARE(analyticsTestMeta(scale).money(amount), text);
    // Runs for every row, so a missing amount is checked at each scale in the table and must show
    // a dash, not a zero.
    QCOMPARE(analyticsTestMeta(scale).money(std::nullopt), QStringLiteral("—"));
}

// The formatters are called while the table is being built, so each row already holds finished
// text and the runner only compares two strings.
void AnalyticsModelTest::formatters_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    const double inf = std::numeric_limits<double>::infinity();
    // clang-format off
    QTest::newRow("number grouped") << analyticsNumber(1234567.5) << "1,234,568";
    // 2.505 has no exact binary form, so the formatter must still treat it as the decimal tie it
    // looks like and give 2.51.
    QTest::newRow("number decimals") << analyticsNumber(2.505, 2) << "2.51";
    QTest::newRow("number trailing zero") << analyticsNumber(1234.5, 2) << "1,234.5";
    QTest::newRow("number negative zero") << analyticsNumber(-0.2) << "0";
    QTest::newRow("number none") << analyticsNumber(std::nullopt) << "—";
    QTest::newRow("number infinite") << analyticsNumber(inf) << "—";
    QTest::newRow("percent") << analyticsPercent(12.34) << "12.3%";
    QTest::newRow("percent whole") << analyticsPercent(12.04) << "12%";
    // 4.25 is exact in binary, so this is a true tie: it must give 4.3, where rounding half to
    // even would give 4.2. The second argument asks for a plus sign on rises; zero stays unsigned.
    QTest::newRow("percent rise") << analyticsPercent(4.25, true) << "+4.3%";
    QTest::newRow("percent fall") << analyticsPercent(-4.25, true) << "-4.3%";
    QTest::newRow("percent zero") << analyticsPercent(0.0, true) << "0%";
    // The signed form is used for changes, so a missing value reads as having nothing to compare
    // with; the unsigned form shows the dash.
    QTest::newRow("percent none signed") << analyticsPercent(std::nullopt, true) << "No comparison";
    QTest::newRow("percent none") << analyticsPercent(std::nullopt) << "—";
    // Some codes have their own wording. Others fall back to a general rule, as in the next row:
    // underscores become spaces and only the first letter stays upper case.
    QTest::newRow("label known") << analyticsLabel("THREE_TO_FIVE") << "3–5 checkouts";
    QTest::newRow("label other") << analyticsLabel("CASH_ON_DELIVERY") << "Cash on delivery";
    QTest::newRow("label all") << analyticsLabel("ALL") << "All";
    QTest::newRow("label empty") << analyticsLabel("") << "Unknown";
    QTest::newRow("date") << analyticsDate(QDate(2026, 3, 5)) << "2026-03-05";
    // clang-format on
}

void AnalyticsModelTest::formatters()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

// The class with Q_OBJECT is defined in a .cpp, so the generated moc code has to be included here,
// after the class; its name follows this source file's name and must change with it.
KORVELIN_TEST(AnalyticsModelTest)
#include "analytics_model_test.moc"
