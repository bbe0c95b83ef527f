/*
 * Tests the helpers that turn rupee amounts, loosely typed JSON numbers and server times into
 * values and display text. The table tests come in pairs: a slot ending in _data fills rows of
 * input and expected result, and the slot of the same name fetches one row and compares. Free
 * functions ahead of the classes build inputs and turn results into readable text. The local-time
 * tests share process-wide state, namely the system zone, the default locale and the instance held
 * by Clock, so they check or set it before a test and reset it afterwards.
 */
#include "support/test_registry.h"

#include "platform/fake_clock.h"
#include "utils/helper/local_time.h"
#include "utils/helper/number_helper.h"
#include "utils/helper/pkr_money.h"
#include "utils/helper/time_helper.h"
#include "utils/json/json.h"
#include "support/test_metatypes.h"

#include <QLocale>
#include <QTest>
#include <QTimeZone>

#include <cmath>
#include <limits>

using namespace std::chrono;

namespace {

using OptInt = std::optional<qint64>;
using OptReal = std::optional<double>;
using OptText = std::optional<QString>;
using OptMinute = std::optional<int>;

// "<absent>" stands for no value at all; anything else is JSON text.
std::optional<bj::value> jsonOrAbsent(const QByteArray &text)
{
    // The markers are tested before parsing because they are not JSON and would end in the qFatal
    // below.
    if (text == "<absent>")
        return std::nullopt;
    // A value no JSON text gives (the parser refuses 1e400) but code can build.
    if (text == "<infinity>")
        return bj::value(std::numeric_limits<double>::infinity());
    // A fixture that does not parse stops the whole run. If it came back as no value, it would
    // look like the absent case, and a row that expects the fallback would pass for the wrong
    // reason.
    std::optional<bj::value> v = parseJson(text);
    if (!v)
        qFatal("bad fixture JSON: %s", text.constData());
    return v;
}

// Turns a parse result into text, so that a failed compare prints both times. The suffix makes the
// time spec part of the comparison: a UTC value of 10:00 reads "2025-01-01 10:00:00.000 (not
// local)" and cannot match a row that expects local time.
QString shown(const std::optional<QDateTime> &value)
{
    if (!value)
        return QStringLiteral("<none>");
    return value->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
        + (value->timeSpec() == Qt::LocalTime ? QString() : QStringLiteral(" (not local)"));
}

// Builds an instant with microsecond precision from UTC calendar fields. The fields are added
// without a range check, which lets a caller pass us = -1 to step one microsecond back over
// midnight.
LocalTime::Microseconds utc(int y, unsigned mo, unsigned d, int h, int mi, int s, int us = 0)
{
    return LocalTime::Microseconds(sys_days(year_month_day{year{y}, month{mo}, day{d}})) + hours{h} + minutes{mi}
    + seconds{s} + microseconds{us};
}

} // namespace

// QTest keeps table cells as QVariant, so a column type must be a known metatype. The macro
// specializes a template at global scope, which is why these lines stand outside the anonymous
// namespace.
Q_DECLARE_METATYPE(OptInt)
Q_DECLARE_METATYPE(OptReal)
Q_DECLARE_METATYPE(OptMinute)

class PkrMoneyTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QTest finds the private slots through the meta object. It does not run a _data slot as a
    // test but calls it first, then runs the slot of the same name once for each row. Both names
    // must match, or the rows are never used.
    void formatMinor_data();
    void formatMinor();
    void minorToMajorText_data();
    void minorToMajorText();
    void majorText_data();
    void majorText();
    void tryParseMajor_data();
    void tryParseMajor();
    void tryParseMinor_data();
    void tryParseMinor();
    void majorToMinor_data();
    void majorToMinor();
    void unroundedMinorValue();
};

// One rupee is 100 minor units. The text drops trailing zeros and then a bare point: 150050 is
// 1500.50 and reads 1500.5, while 100 is 1.00 and reads 1.
void PkrMoneyTest::formatMinor_data()
{
    QTest::addColumn<qint64>("minor");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "PKR 0";
    // The whole part of -50 / 100 is 0 and has no sign, so the minus has to come from the amount
    // itself. The row for -1 depends on the same rule.
    QTest::newRow("negative half rupee") << qint64(-50) << "PKR -0.5";
    QTest::newRow("two digits") << qint64(1999) << "PKR 19.99";
    QTest::newRow("trailing zero cut") << qint64(150050) << "PKR 1500.5";
    QTest::newRow("whole rupees, point cut") << qint64(100) << "PKR 1";
    QTest::newRow("one paisa") << qint64(1) << "PKR 0.01";
    QTest::newRow("minus one paisa") << qint64(-1) << "PKR -0.01";
    QTest::newRow("no grouping") << qint64(123456789) << "PKR 1234567.89";
    // Exact beyond 2^53, where a double would already have lost paisa.
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "PKR 92233720368547758.07";
    // The magnitude 9223372036854775808 does not fit a positive qint64, so simply negating the
    // smallest value before formatting would overflow.
    QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << "PKR -92233720368547758.08";
}

void PkrMoneyTest::formatMinor()
{
    QFETCH(qint64, minor);
    QFETCH(QString, text);
    QCOMPARE(PkrMoney::formatMinor(minor), text);
}

// The digits column is an upper limit on decimals, not a fixed width: 1 paisa with six digits
// reads 0.01, without padding.
void PkrMoneyTest::minorToMajorText_data()
{
    QTest::addColumn<qint64>("minor");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("text");
    QTest::newRow("default six digits") << qint64(1) << 6 << "0.01";
    // 155 is 1.55, exactly halfway between 1.5 and 1.6. Ties go away from zero, so the negative
    // twin gives -1.6 and not -1.5.
    QTest::newRow("tie away from zero") << qint64(155) << 1 << "1.6";
    QTest::newRow("negative tie away from zero") << qint64(-155) << 1 << "-1.6";
    // -4 is -0.04, which rounds to 0.0 at one digit. The sign must be settled after rounding, or
    // the text would be -0.
    QTest::newRow("rounds to zero, no minus") << qint64(-4) << 1 << "0";
    QTest::newRow("half rupee to whole") << qint64(50) << 0 << "1";
    QTest::newRow("minus half rupee to whole") << qint64(-50) << 0 << "-1";
    // 99995 is 999.95. Rounding the last place up carries through all the nines and adds a digit
    // in front: 1000.0, cut to 1000.
    QTest::newRow("carry through nines") << qint64(99995) << 1 << "1000";
    QTest::newRow("negative digits clamp to 0") << qint64(49) << -3 << "0";
}

void PkrMoneyTest::minorToMajorText()
{
    QFETCH(qint64, minor);
    QFETCH(int, digits);
    QFETCH(QString, text);
    // The rows with six digits also call without the argument, which pins the default. Were the
    // default 1, the amount of 1 paisa would read 0 instead of 0.01.
    if (digits == 6)
        QCOMPARE(PkrMoney::minorToMajorText(minor), text);
    QCOMPARE(PkrMoney::minorToMajorText(minor, digits), text);
}

// Here the input is a double, so the rows separate ties that are exact in binary, such as 0.125,
// from ties that exist only in the written decimal digits, such as 2.675, whose stored value lies
// slightly below the half.
void PkrMoneyTest::majorText_data()
{
    QTest::addColumn<double>("major");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("text");
    QTest::newRow("1234.5") << 1234.5 << 2 << "1234.5";
    QTest::newRow("12") << 12.0 << 2 << "12";
    QTest::newRow("0.004 is 0") << 0.004 << 2 << "0";
    QTest::newRow("-0.004 is 0, not -0") << -0.004 << 2 << "0";
    QTest::newRow("negative zero") << -0.0 << 2 << "0";
    QTest::newRow("tie 0.125") << 0.125 << 2 << "0.13";
    QTest::newRow("tie -0.125") << -0.125 << 2 << "-0.13";
    // Binary rounding ('f' formatting) writes these as 2.67 and 1.00.
    QTest::newRow("2.675 rounds up") << 2.675 << 2 << "2.68";
    QTest::newRow("1.005 rounds up") << 1.005 << 2 << "1.01";
    // The sum is stored as 0.30000000000000004. Rounded to 12 decimals it is 0.300000000000, and
    // cutting the zeros leaves 0.3.
    QTest::newRow("float noise gone") << (0.1 + 0.2) << 12 << "0.3";
    // The input has its last 1 in the 13th decimal. With 20 digits honoured it would show; with
    // the limit of 12 it rounds away.
    QTest::newRow("digits clamp to 12") << 1.0000000000001 << 20 << "1";
    QTest::newRow("no exponent form") << 1e21 << 2 << "1000000000000000000000";
    QTest::newRow("whole tie") << -2.5 << 0 << "-3";
    QTest::newRow("not a number") << std::nan("") << 2 << "NaN";
}

void PkrMoneyTest::majorText()
{
    QFETCH(double, major);
    QFETCH(int, digits);
    QFETCH(QString, text);
    QCOMPARE(PkrMoney::majorText(major, digits), text);
}

// An empty optional stands for two outcomes: text that is refused, and empty text when allowEmpty
// is true. With allowEmpty false, empty text counts as 0, so a caller that must tell a blank field
// from a typed 0 has to pass true.
void PkrMoneyTest::tryParseMajor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("allowEmpty");
    QTest::addColumn<OptReal>("major");
    QTest::newRow("grouped") << "1,250.50" << false << OptReal(1250.5);
    QTest::newRow("empty is zero") << "" << false << OptReal(0.0);
    QTest::newRow("blank is zero") << "  " << false << OptReal(0.0);
    QTest::newRow("empty allowed is none") << "" << true << OptReal();
    QTest::newRow("only commas allowed empty") << " ,, " << true << OptReal();
    QTest::newRow("abc") << "abc" << false << OptReal();
    QTest::newRow("Infinity") << "Infinity" << false << OptReal();
    QTest::newRow("NaN") << "NaN" << false << OptReal();
    // A value too large for a double is refused, since it could only become infinity. One too
    // small is accepted, because 0 is its nearest value.
    QTest::newRow("overflow") << "1e400" << false << OptReal();
    QTest::newRow("underflow is zero") << "1e-400" << false << OptReal(0.0);
    QTest::newRow("negative") << "-5" << false << OptReal(-5.0);
    QTest::newRow("plus and bare fraction") << " +.5 " << false << OptReal(0.5);
    QTest::newRow("exponent") << "1.5e3" << false << OptReal(1500.0);
    // Blanks are tolerated around the number but not inside it. The comma is the grouping mark
    // that is accepted.
    QTest::newRow("inner blank") << "1 000" << false << OptReal();
    QTest::newRow("double sign") << "--5" << false << OptReal();
    QTest::newRow("hex") << "0x10" << false << OptReal();
    QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("\u0661\u0662") << false << OptReal();
}

void PkrMoneyTest::tryParseMajor()
{
    QFETCH(QString, text);
    QFETCH(bool, allowEmpty);
    QFETCH(OptReal, major);
    // QCOMPARE is tolerant for two plain doubles, but optionals are compared with ==, so the
    // parser must return exactly the expected double.
    QCOMPARE(PkrMoney::tryParseMajor(text, allowEmpty), major);
}

// These rows take text straight to whole paisa, with the same treatment of empty and refused text
// as tryParseMajor(), plus rounding and a range limit.
void PkrMoneyTest::tryParseMinor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("allowEmpty");
    QTest::addColumn<OptInt>("minor");
    QTest::newRow("0.125 away from zero") << "0.125" << false << OptInt(13);
    QTest::newRow("-0.125 away from zero") << "-0.125" << false << OptInt(-13);
    QTest::newRow("0.1") << "0.1" << false << OptInt(10);
    // Multiplying the double 1.005 by 100 gives 100.49999999999999, which would round to 100. The
    // expected 101 comes from rounding the decimal digits 100.5 as written.
    QTest::newRow("1.005 on decimal digits") << "1.005" << false << OptInt(101);
    QTest::newRow("grouped") << "1,250.50" << false << OptInt(125050);
    QTest::newRow("empty is zero") << "" << false << OptInt(0);
    QTest::newRow("empty allowed is none") << "" << true << OptInt();
    QTest::newRow("not a number") << "12a" << false << OptInt();
    // 1e17 rupees are 1e19 paisa, above the qint64 maximum of about 9.22e18. The text is refused
    // rather than saturated, unlike in majorToMinor().
    QTest::newRow("beyond 64 bits") << "1e17" << false << OptInt();
    QTest::newRow("fifteen digits exact") << "9,999,999,999,999.99" << false << OptInt(999999999999999);
}

void PkrMoneyTest::tryParseMinor()
{
    QFETCH(QString, text);
    QFETCH(bool, allowEmpty);
    QFETCH(OptInt, minor);
    // Rows with allowEmpty false also use the short call, which pins false as the default: empty
    // text must give 0 there and not an empty result.
    if (!allowEmpty)
        QCOMPARE(PkrMoney::tryParseMinor(text), minor);
    QCOMPARE(PkrMoney::tryParseMinor(text, allowEmpty), minor);
}

// This conversion returns a plain number and cannot refuse, so odd input needs a fixed answer: NaN
// gives 0 and values out of range stop at the qint64 limits. A bare cast of such doubles would be
// undefined behaviour.
void PkrMoneyTest::majorToMinor_data()
{
    QTest::addColumn<double>("major");
    QTest::addColumn<qint64>("minor");
    QTest::newRow("tie up") << 0.125 << qint64(13);
    QTest::newRow("tie down") << -0.125 << qint64(-13);
    QTest::newRow("2.675") << 2.675 << qint64(268);
    // 19.99 * 100 is 1998.9999999999998 in binary, so truncating instead of rounding would lose
    // one paisa.
    QTest::newRow("19.99") << 19.99 << qint64(1999);
    QTest::newRow("float noise") << (0.1 + 0.2) << qint64(30);
    QTest::newRow("negative zero") << -0.0 << qint64(0);
    QTest::newRow("not a number") << std::nan("") << qint64(0);
    QTest::newRow("saturates high") << 1e300 << std::numeric_limits<qint64>::max();
    QTest::newRow("saturates low") << -1e300 << std::numeric_limits<qint64>::min();
}

void PkrMoneyTest::majorToMinor()
{
    QFETCH(double, major);
    QFETCH(qint64, minor);
    QCOMPARE(PkrMoney::majorToMinor(major), minor);
}

// tryParseMinorValue() keeps the fraction that tryParseMinor() rounds: 0.125 gives 12.5 here and
// 13 there. Empty and refused text behave as in the other parsers.
void PkrMoneyTest::unroundedMinorValue()
{
    QCOMPARE(PkrMoney::tryParseMinorValue(u"0.125"), OptReal(12.5));
    QCOMPARE(PkrMoney::tryParseMinorValue(u"", true), OptReal());
    QCOMPARE(PkrMoney::tryParseMinorValue(u"x"), OptReal());
    QCOMPARE(PkrMoney::minorToMajor(150050), 1500.5);
}

class NumberHelperTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void toInt_data();
    void toInt();
    void toDouble_data();
    void toDouble();
};

// JSON numbers and JSON text follow different rules. A number with a fraction is truncated toward
// zero, so 7.9 gives 7, while the text "4.2" is not an integer and gives the fallback.
void NumberHelperTest::toInt_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("expected");
    // The fallback is -1 in every row.
    QTest::newRow("integer") << QByteArray("12") << qint64(12);
    QTest::newRow("7.9 truncates") << QByteArray("7.9") << qint64(7);
    QTest::newRow("-7.9 truncates toward zero") << QByteArray("-7.9") << qint64(-7);
    QTest::newRow("text 42") << QByteArray(R"("42")") << qint64(42);
    QTest::newRow("text with blanks and sign") << QByteArray(R"(" -42 ")") << qint64(-42);
    QTest::newRow("text with plus") << QByteArray(R"("+42")") << qint64(42);
    QTest::newRow("text 4.2") << QByteArray(R"("4.2")") << qint64(-1);
    QTest::newRow("absent") << QByteArray("<absent>") << qint64(-1);
    QTest::newRow("null") << QByteArray("null") << qint64(-1);
    QTest::newRow("bool") << QByteArray("true") << qint64(-1);
    QTest::newRow("list") << QByteArray("[5]") << qint64(-1);
    // 1e19 exceeds the qint64 range, and converting such a double is undefined, so the range has
    // to be tested before the cast.
    QTest::newRow("double beyond 64 bits") << QByteArray("1e19") << qint64(-1);
    QTest::newRow("text beyond 64 bits") << QByteArray(R"("99999999999999999999")") << qint64(-1);
    QTest::newRow("unsigned beyond int64") << QByteArray("18446744073709551615") << qint64(-1);
    QTest::newRow("other scripts' digits") << QByteArray(R"("٤٢")") << qint64(-1);
    QTest::newRow("hex text") << QByteArray(R"("0x1F")") << qint64(-1);
}

void NumberHelperTest::toInt()
{
    QFETCH(QByteArray, json);
    QFETCH(qint64, expected);
    const std::optional<bj::value> value = jsonOrAbsent(json);
    // The helper takes a pointer, with nullptr for a missing field. The pointer refers into the
    // local optional, which must therefore stay alive for the whole call.
    QCOMPARE(NumberHelper::toInt(value ? &*value : nullptr, -1), expected);
}

// Text may carry blanks and an exponent, but the result must be finite: the texts NaN and Infinity
// and a stored infinity all give the fallback. A bool is not read as 1 or 0.
void NumberHelperTest::toDouble_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<double>("expected");
    // The fallback is -1 in every row.
    QTest::newRow("real") << QByteArray("2.5") << 2.5;
    QTest::newRow("integer") << QByteArray("3") << 3.0;
    QTest::newRow("text 4.2") << QByteArray(R"("4.2")") << 4.2;
    QTest::newRow("text exponent with blanks") << QByteArray(R"(" 1e3 ")") << 1000.0;
    QTest::newRow("bool") << QByteArray("true") << -1.0;
    QTest::newRow("absent") << QByteArray("<absent>") << -1.0;
    QTest::newRow("null") << QByteArray("null") << -1.0;
    QTest::newRow("text NaN") << QByteArray(R"("NaN")") << -1.0;
    QTest::newRow("text Infinity") << QByteArray(R"("Infinity")") << -1.0;
    QTest::newRow("infinite value") << QByteArray("<infinity>") << -1.0;
    QTest::newRow("text abc") << QByteArray(R"("abc")") << -1.0;
}

void NumberHelperTest::toDouble()
{
    QFETCH(QByteArray, json);
    QFETCH(double, expected);
    const std::optional<bj::value> value = jsonOrAbsent(json);
    QCOMPARE(NumberHelper::toDouble(value ? &*value : nullptr, -1.0), expected);
}

class LocalTimeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QTest calls init() and cleanup() around each test function and each of its data rows, so no
    // row inherits the clock or locale of the one before.
    void init();
    void cleanup();

    void parsesServerTimes_data();
    void parsesServerTimes();
    void parsesOnlyTextAndDateTimes();
    void keepsMicroseconds();
    void writesUtcText();
    void formatsPatterns_data();
    void formatsPatterns();
    void formatFallsBack();
    void timeAgo_data();
    void timeAgo();

private:
    // Clock is given the address of this member, so cleanup() has to take it back before the test
    // object goes away.
    FakeClock m_clock;
};

void LocalTimeTest::init()
{
    // A failed compare in init() keeps QTest from running the test body. In another zone the
    // tables would otherwise produce a long list of misleading failures.
    QCOMPARE(QTimeZone::systemTimeZoneId(), QByteArray("Asia/Karachi"));
    Clock::setInstance(&m_clock);
}

void LocalTimeTest::cleanup()
{
    Clock::setInstance(nullptr);
    // formatsPatterns() changes the default locale and returns early if its last compare fails, so
    // the reset belongs here, where it runs in either case.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Text with Z or an offset names an instant and is moved to local time; text without one is
// already local and keeps its reading. Anything malformed or out of range yields no value.
void LocalTimeTest::parsesServerTimes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("local"); // Asia/Karachi, +05:00 all year
    QTest::newRow("Z instant shown local") << "2025-01-01T10:00:00Z"
                                           << "2025-01-01 15:00:00.000";
    QTest::newRow("no zone is wall time") << "2025-01-01T10:00:00"
                                          << "2025-01-01 10:00:00.000";
    // 10:00 at +02:00 is 08:00 UTC, which is 13:00 in Karachi.
    QTest::newRow("offset, blank separator") << "2025-01-01 10:00:00+02:00"
                                             << "2025-01-01 13:00:00.000";
    QTest::newRow("offset without colon") << "2025-01-01T10:00:00-0130"
                                          << "2025-01-01 16:30:00.000";
    // 23:30 at -01 is 00:30 UTC on 2 January, so the local reading of 05:30 falls on the next day
    // as well.
    QTest::newRow("hour-only offset, next day") << "2025-01-01T23:30:00-01"
                                                << "2025-01-02 05:30:00.000";
    QTest::newRow("fraction past ms dropped") << "2025-01-01T10:00:00.123456789Z"
                                              << "2025-01-01 15:00:00.123";
    // The digits are a decimal fraction of a second, so 5 means 500 ms and not 5 ms. A lower-case
    // z is accepted here, although a lower-case t is refused below.
    QTest::newRow("comma fraction") << "2025-01-01T10:00:00,5z"
                                    << "2025-01-01 15:00:00.500";
    QTest::newRow("no seconds") << "2025-01-01T10:00"
                                << "2025-01-01 10:00:00.000";
    QTest::newRow("date alone") << "2025-01-01"
                                << "2025-01-01 00:00:00.000";
    QTest::newRow("surrounding blanks") << "  2025-01-01T10:00:00Z \n"
                                        << "2025-01-01 15:00:00.000";
    QTest::newRow("blank") << "   "
                           << "<none>";
    QTest::newRow("30 February refused, not rolled over") << "2025-02-30"
                                                          << "<none>";
    QTest::newRow("month 13") << "2025-13-01T00:00:00Z"
                              << "<none>";
    QTest::newRow("hour 24") << "2025-01-01T24:00:00"
                             << "<none>";
    QTest::newRow("minute 60") << "2025-01-01T10:60"
                               << "<none>";
    QTest::newRow("lower-case t") << "2025-01-01t10:00"
                                  << "<none>";
    QTest::newRow("trailing text") << "2025-01-01T10:00:00Z x"
                                   << "<none>";
    QTest::newRow("short fields") << "2025-1-1"
                                  << "<none>";
    QTest::newRow("one-digit offset hour") << "2025-01-01T10:00:00+5:00"
                                           << "<none>";
    QTest::newRow("time alone") << "10:00"
                                << "<none>";
}

void LocalTimeTest::parsesServerTimes()
{
    QFETCH(QString, text);
    QFETCH(QString, local);
    QCOMPARE(shown(LocalTime::parse(text)), local);
    // The same text goes in again as a JSON value, so that both overloads are held to one table.
    const bj::value asJson = jval(text);
    QCOMPARE(shown(LocalTime::parse(&asJson)), local);
}

void LocalTimeTest::parsesOnlyTextAndDateTimes()
{
    const bj::value number(12345);
    QCOMPARE(shown(LocalTime::parse(&number)), QStringLiteral("<none>"));
    // The cast selects the overload that takes a JSON pointer; a bare nullptr would not name that
    // type.
    QCOMPARE(shown(LocalTime::parse(static_cast<const bj::value *>(nullptr))), QStringLiteral("<none>"));
    QCOMPARE(shown(LocalTime::parse(QDateTime())), QStringLiteral("<none>"));

    const QDateTime utcValue(QDate(2025, 1, 1), QTime(10, 0), Qt::UTC);
    QCOMPARE(shown(LocalTime::parse(utcValue)), QStringLiteral("2025-01-01 15:00:00.000"));
    // A value that carries its own zone is kept as it is.
    const QDateTime zoned(QDate(2025, 1, 1), QTime(10, 0), QTimeZone("Europe/Berlin"));
    // QDateTime equality compares instants: 10:00 in Berlin equals 14:00 in Karachi. The next
    // check of the time spec is what shows that the value was not converted.
    QCOMPARE(LocalTime::parse(zoned), std::optional<QDateTime>(zoned));
    QCOMPARE(LocalTime::parse(zoned)->timeSpec(), Qt::TimeZone);
}

void LocalTimeTest::keepsMicroseconds()
{
    const auto parsed = LocalTime::parseIso8601(u"2025-01-01T10:00:00.1234567+05:00");
    QVERIFY(parsed);
    // The seventh digit is cut, not rounded: .1234567 would otherwise end in 123457.
    QCOMPARE(parsed->microsecond, 123456);
    QCOMPARE(parsed->instant(), std::optional(utc(2025, 1, 1, 5, 0, 0, 123456)));
    // Without an offset the text gives a wall-clock reading but no point in time, so instant() has
    // nothing to return.
    QVERIFY(!LocalTime::parseIso8601(u"2025-01-01T10:00:00")->instant());
}

// The fraction has three digits when the time falls on a whole millisecond and six otherwise:
// 45600 microseconds are 45.6 ms and read .045600.
void LocalTimeTest::writesUtcText()
{
    QCOMPARE(LocalTime::toIso8601Utc(utc(2025, 3, 1, 19, 0, 0)), QStringLiteral("2025-03-01T19:00:00.000Z"));
    QCOMPARE(LocalTime::toIso8601Utc(utc(2025, 3, 1, 19, 0, 0, 123)), QStringLiteral("2025-03-01T19:00:00.000123Z"));
    QCOMPARE(LocalTime::toIso8601Utc(utc(2025, 3, 1, 19, 0, 0, 45600)), QStringLiteral("2025-03-01T19:00:00.045600Z"));
    // One microsecond before the epoch is a negative count. Splitting it must round down, not
    // toward zero, or the date would stay on 1 January 1970.
    QCOMPARE(LocalTime::toIso8601Utc(utc(1970, 1, 1, 0, 0, 0, -1)), QStringLiteral("1969-12-31T23:59:59.999999Z"));
    // Local midnight in Karachi is 19:00 UTC the day before.
    QCOMPARE(LocalTime::toIso8601Utc(QDateTime(QDate(2025, 3, 2), QTime(0, 0), Qt::LocalTime)),
             QStringLiteral("2025-03-01T19:00:00.000Z"));
    QCOMPARE(LocalTime::toIso8601Utc(QDateTime()), QString());
}

void LocalTimeTest::formatsPatterns_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");
    const QString afternoon = QStringLiteral("2025-01-01T10:05:09.250Z"); // 15:05:09.250 local, a Wednesday
    QTest::newRow("short weekday, AM/PM") << afternoon << "EEE, MMM d, yyyy h:mm a"
                                          << "Wed, Jan 1, 2025 3:05 PM";
    QTest::newRow("long names") << afternoon << "EEEE d MMMM"
                                << "Wednesday 1 January";
    // Qt's own h gives the 24-hour value when the pattern has no AM/PM part, so handing this
    // pattern to QDateTime::toString() would give 15:05.
    QTest::newRow("h without a is still 12-hour") << afternoon << "h:mm"
                                                  << "3:05";
    QTest::newRow("24-hour") << afternoon << "HH:mm:ss"
                             << "15:05:09";
    QTest::newRow("padded numbers") << afternoon << "dd/MM/yy hh"
                                    << "01/01/25 03";
    // Two quotes in a row stand for one quote character, both inside quoted text and outside it.
    // Letters within quotes are copied and not read as fields.
    QTest::newRow("quoted literal and quote") << afternoon << "h 'o''clock' a, ''yy"
                                              << "3 o'clock PM, '25";
    QTest::newRow("fraction") << afternoon << "s.SSS"
                              << "9.250";
    QTest::newRow("midnight") << "2025-01-01T00:00:00"
                              << "h:mm a"
                              << "12:00 AM";
    QTest::newRow("noon") << "2025-01-01T12:00:00"
                          << "h:mm a"
                          << "12:00 PM";
}

void LocalTimeTest::formatsPatterns()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    QCOMPARE(LocalTime::format(text, pattern), expected);
    // Names and day periods stay English whatever the default locale says.
    QLocale::setDefault(QLocale(QLocale::Urdu, QLocale::Pakistan));
    QCOMPARE(LocalTime::format(text, pattern), expected);
}

// Missing, unreadable and invalid times give the fallback text and never a partly filled pattern.
// The default is "--", and the third argument replaces it.
void LocalTimeTest::formatFallsBack()
{
    QCOMPARE(LocalTime::format(static_cast<const bj::value *>(nullptr), u"yyyy"), QStringLiteral("--"));
    QCOMPARE(LocalTime::format(QStringLiteral("not a time"), u"yyyy", QStringLiteral("n/a")), QStringLiteral("n/a"));
    QCOMPARE(LocalTime::format(QDateTime(), u"yyyy"), QStringLiteral("--"));
}

void LocalTimeTest::timeAgo_data()
{
    QTest::addColumn<qint64>("msBeforeNow");
    QTest::addColumn<QString>("text");
    QTest::newRow("one second in the future") << qint64(-1000) << "0 sec";
    // The sign has to be tested on milliseconds. Dividing -1 ms by 1000 gives 0 seconds, which
    // would be taken for now and read "0s ago".
    QTest::newRow("one ms in the future") << qint64(-1) << "0 sec";
    QTest::newRow("now") << qint64(0) << "0s ago";
    QTest::newRow("59 s") << qint64(59'000) << "59s ago";
    QTest::newRow("59.999 s truncates") << qint64(59'999) << "59s ago";
    QTest::newRow("60 s") << qint64(60'000) << "1m ago";
    // Each unit is truncated: 1439 minutes are 23 full hours, and the step to days comes at
    // exactly 24 hours. Days are the largest unit, hence 400d.
    QTest::newRow("23 h 59 min") << qint64((23 * 60 + 59) * 60'000LL) << "23h ago";
    QTest::newRow("24 h") << qint64(24 * 3'600'000LL) << "1d ago";
    QTest::newRow("47 h 59 min") << qint64((47 * 60 + 59) * 60'000LL) << "1d ago";
    QTest::newRow("400 days") << qint64(400 * 86'400'000LL) << "400d ago";
}

void LocalTimeTest::timeAgo()
{
    QFETCH(qint64, msBeforeNow);
    QFETCH(QString, text);
    // With the clock fixed, the boundaries can be hit to the millisecond. A negative msBeforeNow
    // is negated again below and so lands after now.
    m_clock.setNow(QDateTime(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC));
    const QDateTime nowUtc = m_clock.nowDateTime();
    QCOMPARE(LocalTime::timeAgo(nowUtc.addMSecs(-msBeforeNow)), text);
    // The same instant as a local value reads the same.
    QCOMPARE(LocalTime::timeAgo(nowUtc.addMSecs(-msBeforeNow).toLocalTime()), text);
}

class TimeHelperTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void minuteOfDay_data();
    void minuteOfDay();
    void formatStoredTime_data();
    void formatStoredTime();
};

// The result is hour * 60 + minute, from 0 to 1439: 9:05 is 9 * 60 + 5 = 545. Exactly two parts
// are required, so "7" and "07:30:00" are both refused.
void TimeHelperTest::minuteOfDay_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<OptMinute>("minute");
    QTest::newRow("0:00") << "0:00" << OptMinute(0);
    QTest::newRow("23:59") << "23:59" << OptMinute(1439);
    QTest::newRow("9:05") << "9:05" << OptMinute(545);
    QTest::newRow("09:05") << "09:05" << OptMinute(545);
    // A single minute digit is the number 5, not the tens digit of 50.
    QTest::newRow("one-digit minute") << "9:5" << OptMinute(545);
    QTest::newRow("blanks around parts") << " 9 : 05 " << OptMinute(545);
    QTest::newRow("leading plus") << "+9:05" << OptMinute(545);
    QTest::newRow("24:00") << "24:00" << OptMinute();
    QTest::newRow("no colon") << "7" << OptMinute();
    QTest::newRow("seconds") << "07:30:00" << OptMinute();
    QTest::newRow("minute 60") << "12:60" << OptMinute();
    QTest::newRow("negative hour") << "-1:00" << OptMinute();
    QTest::newRow("empty hour") << ":30" << OptMinute();
    QTest::newRow("other scripts' digits") << QString::fromUtf8("\u0669:\u0660\u0665") << OptMinute();
}

void TimeHelperTest::minuteOfDay()
{
    QFETCH(QString, text);
    QFETCH(OptMinute, minute);
    QCOMPARE(TimeHelper::minuteOfDay(text), minute);
}

// No value, empty text and an invalid time all come out as no value, so the caller decides what to
// show. Hours 0 and 12 both read 12 and differ in AM or PM alone.
void TimeHelperTest::formatStoredTime_data()
{
    QTest::addColumn<OptText>("stored");
    QTest::addColumn<OptText>("shown");
    QTest::newRow("13:05") << OptText("13:05") << OptText("1:05 PM");
    QTest::newRow("midnight") << OptText("00:00") << OptText("12:00 AM");
    QTest::newRow("noon") << OptText("12:00") << OptText("12:00 PM");
    QTest::newRow("21:05 trimmed") << OptText(" 21:05 ") << OptText("9:05 PM");
    QTest::newRow("minute padded") << OptText("9:5") << OptText("9:05 AM");
    QTest::newRow("none") << OptText() << OptText();
    QTest::newRow("empty") << OptText("") << OptText();
    QTest::newRow("24:00") << OptText("24:00") << OptText();
}

void TimeHelperTest::formatStoredTime()
{
    QFETCH(OptText, stored);
    // This local variable hides the free function shown() for the rest of the method.
    QFETCH(OptText, shown);
    QCOMPARE(TimeHelper::formatStoredTime(stored), shown);
}

// The classes with Q_OBJECT are defined in a .cpp, so their moc output has to be included in this
// same file, after the definitions.
KORVELIN_TEST(PkrMoneyTest)
KORVELIN_TEST(NumberHelperTest)
KORVELIN_TEST(LocalTimeTest)
KORVELIN_TEST(TimeHelperTest)

#include "money_time_helpers_test.moc"
