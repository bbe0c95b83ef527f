/*
 * Pins the behaviour of the JSON helpers and the ordered containers. Document tests parse text,
 * inspect the value and write it back, where key order and the difference between integers and
 * decimals must survive. Reader tests feed parsed values to small conversion functions that answer
 * unusable input with an empty result, a null pointer or false. The last class checks that the map
 * and set iterate in insertion order.
 */
#include "support/test_registry.h"
#include "utils/json/json.h"
#include "utils/json/stored_json.h"
#include "utils/ordered_map.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// For fixtures that must be valid: qFatal ends the whole run on a bad one, so tests that expect a
// refusal call parseJson themselves.
bj::value parsed(const QByteArray &text)
{
    std::optional<bj::value> v = parseJson(text);
    if (!v)
        qFatal("fixture JSON does not parse: %s", text.constData());
    return *v;
}

QByteArray nested(int depth)
{
    // nested(2) gives [[]]. Depth 200 must parse and 300 must be refused, so the tests bracket the
    // depth limit without fixing its exact value.
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

} // namespace

class JsonDocumentTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keyOrderAndDuplicateKeys();
    void roundTrip_data();
    void roundTrip();
    void refusedText_data();
    void refusedText();
    void writerRefusesNonFinite();
    void stringConversions();
};

void JsonDocumentTest::keyOrderAndDuplicateKeys()
{
    // The repeated "z" takes the later value, 3, but keeps the place of its first appearance.
    const bj::value v = parsed(R"({"z":1,"a":2.0,"z":3,"m":null,"b":{"y":1,"x":2}})");
    QStringList keys;
    for (const auto &kv : v.as_object())
        keys << qstr(kv.key());
    QCOMPARE(keys, QStringList({u"z"_s, u"a"_s, u"m"_s, u"b"_s}));
    QCOMPARE(v.at("z").as_int64(), 3);
    QVERIFY(v.at("a").is_double());
    QCOMPARE(writeJson(v), R"({"z":3,"a":2.0,"m":null,"b":{"y":1,"x":2}})"_ba);

    // Built values are written in insertion order too.
    bj::object o;
    o["zeta"] = 1;
    o["alpha"] = jval(u"é"_s);
    o["mid"] = 2.5;
    QCOMPARE(writeJson(o), R"({"zeta":1,"alpha":"é","mid":2.5})"_ba);
}

void JsonDocumentTest::roundTrip_data()
{
    QTest::addColumn<QByteArray>("text");
    // The kind travels as an int, which needs no metatype declaration.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("written");

    const auto row = [](const char *name, QByteArray text, bj::kind kind, QByteArray written) {
        QTest::newRow(name) << text << int(kind) << written;
    };
    row("scalar int", "5", bj::kind::int64, "5");
    row("scalar string", R"("x")", bj::kind::string, R"("x")");
    row("scalar true", "true", bj::kind::bool_, "true");
    row("scalar null", " null ", bj::kind::null, "null");
    row("2 stays integer", "2", bj::kind::int64, "2");
    row("2.0 stays decimal", "2.0", bj::kind::double_, "2.0");
    // An exponent makes the literal a decimal even though its value is whole, and the written .0
    // keeps it one on the next read.
    row("exponent is decimal", "1e3", bj::kind::double_, "1000.0");
    row("negative zero", "-0.0", bj::kind::double_, "-0.0");
    row("0.1", "0.1", bj::kind::double_, "0.1");
    row("int64 min", "-9223372036854775808", bj::kind::int64, "-9223372036854775808");
    // Whole literals step through the kinds by size: int64 where it fits, then uint64, and one
    // past the uint64 maximum a double.
    row("uint64 max", "18446744073709551615", bj::kind::uint64, "18446744073709551615");
    // The double nearest this literal is 2^64; it is written with its shortest digits,
    // 18446744073709552, padded with zeros.
    row("past uint64", "18446744073709551616", bj::kind::double_, "18446744073709552000.0");
    // Literals Boost's fast path converts one unit off; they must come back unchanged.
    row("exact tiny", "1.1430767782883795e-192", bj::kind::double_, "1.1430767782883795e-192");
    row("exact huge", "3.846094024344204e+245", bj::kind::double_, "3.846094024344204e+245");
    // Exponent form starts at 1e21; JsonReadTest has 1e20 still written out in full.
    row("large exponent form", "1e21", bj::kind::double_, "1e+21");
    row("small exponent form", "1.5e-7", bj::kind::double_, "1.5e-7");
    // On the small side 0.000001 is still written in fixed form, while 1.5e-7 above needs an
    // exponent.
    row("small fixed form", "0.000001", bj::kind::double_, "0.000001");
    // Too small rounds to zero and is accepted, whereas too large is refused in refusedText.
    row("below the double range reads as zero", "1e-400", bj::kind::double_, "0.0");
    row("largest double", "1.7976931348623157e308", bj::kind::double_, "1.7976931348623157e+308");
    row("whitespace and nesting", " [1, {\"b\" : [ ]}, \"\"]\n", bj::kind::array, R"([1,{"b":[]},""])");
    row("escapes", R"("q\"b\\s\/n\nt\tc\u0001e\u00e9")", bj::kind::string, R"("q\"b\\s/n\nt\tc\u0001eé")");
    // The two escaped halves join into U+1F600, written as its four UTF-8 bytes.
    row("surrogate pair", R"("\ud83d\ude00")", bj::kind::string, "\"\xF0\x9F\x98\x80\"");
    row("deep within limit", nested(200), bj::kind::array, nested(200));
}

void JsonDocumentTest::roundTrip()
{
    QFETCH(QByteArray, text);
    QFETCH(int, kind);
    QFETCH(QByteArray, written);

    const std::optional<bj::value> v = parseJson(text);
    QVERIFY(v);
    QCOMPARE(int(v->kind()), kind);
    QCOMPARE(writeJson(*v), written);
    // Written text reads back as the same value.
    const std::optional<bj::value> again = parseJson(writeJson(*v));
    QVERIFY(again);
    // Values are compared here because the written text may differ from the input, as 1000.0 does
    // from 1e3.
    QVERIFY(*again == *v);
}

void JsonDocumentTest::refusedText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("blank") << "  "_ba;
    QTest::newRow("unclosed") << "{"_ba;
    QTest::newRow("trailing comma") << "[1,]"_ba;
    QTest::newRow("two values") << "1 2"_ba;
    QTest::newRow("NaN literal") << "NaN"_ba;
    QTest::newRow("Infinity literal") << "[Infinity]"_ba;
    QTest::newRow("comment") << "// c\n1"_ba;
    QTest::newRow("single quotes") << "{'a':1}"_ba;
    QTest::newRow("bare key") << "{a:1}"_ba;
    // The byte 0xFF cannot occur anywhere in valid UTF-8.
    QTest::newRow("invalid UTF-8") << "\"\xff\""_ba;
    QTest::newRow("too deep") << nested(300);
    // A number no double holds finitely: refused like any other malformed text, so no reader
    // meets an infinity and every parsed value can be written back.
    QTest::newRow("literal past the double range") << R"({"price":1e400})"_ba;
    QTest::newRow("negative literal past the range") << "[1,-1e400]"_ba;
    // The range rule holds for plain digits too: this is 1 followed by 400 zeros, with no exponent
    // to give it away.
    QTest::newRow("integer literal past the range") << "1" + QByteArray(400, '0');
    // This is 2e308 written out, just above the largest double of about 1.8e308.
    QTest::newRow("past the range with a fraction") << "[2" + QByteArray(308, '0') + ".5]";
}

void JsonDocumentTest::refusedText()
{
    QFETCH(QByteArray, text);
    QVERIFY(!parseJson(text));
}

void JsonDocumentTest::writerRefusesNonFinite()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // JSON has no spelling for NaN or infinity, so writing one has to throw; the next two lines
    // check that a bad number nested in an array or in inner objects is found as well.
    QVERIFY_THROWS_EXCEPTION(JsonWriteError, writeJson(bj::value(nan)));
    QVERIFY_THROWS_EXCEPTION(JsonWriteError, writeJson(bj::array{1, -inf}));
    QVERIFY_THROWS_EXCEPTION(JsonWriteError, writeJson(bj::object{{"a", bj::object{{"b", inf}}}}));

    // A stored value that cannot be written is a write that did not happen, for that key.
    try {
        // Only PreferencesWriteError is caught below, so a JsonWriteError that escaped unconverted
        // would fail the test too.
        storedJsonText(u"admin_inventory_queue"_s, bj::array{bj::object{{"quantity", inf}}});
        QFAIL("a non-finite value was stored");
    } catch (const PreferencesWriteError &e) {
        // The error carries the key, so a caller can tell which stored entry was not written.
        QCOMPARE(e.key(), u"admin_inventory_queue"_s);
    }
    QCOMPARE(storedJsonText(u"k"_s, bj::array{1, 2.5}), u"[1,2.5]"_s);
}

void JsonDocumentTest::stringConversions()
{
    // Mixes characters of one to four UTF-8 bytes with a quote and a newline, so both the encoding
    // and the escaping are exercised.
    const QString s = u"Zoë ☕ \U0001F600 \"q\" \n"_s;
    QCOMPARE(qstr(jstr(s)), s);
    const bj::value v = parsed(writeJson(jval(s)));
    QCOMPARE(qstr(v.as_string()), s);
    // The text form of a string is its bare content, without quotes or escapes.
    QCOMPARE(jsonTextForm(v), s);
}

// These readers take a pointer, with null standing for an absent field, so a lookup can be passed
// straight to a conversion.
class JsonReadTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void textForm_data();
    void textForm();
    void number_data();
    void number();
    void flexibleBool_data();
    void flexibleBool();
    void strictIntegerText_data();
    void strictIntegerText();
    void roundHalfAwayFromZero_data();
    void roundHalfAwayFromZero();
    void fieldAccess();
};

void JsonReadTest::textForm_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");
    QTest::newRow("int") << "12"_ba << u"12"_s;
    QTest::newRow("negative int") << "-3"_ba << u"-3"_s;
    // The .0 is kept, so a decimal stays recognisable in its text form.
    QTest::newRow("integral decimal") << "12.0"_ba << u"12.0"_s;
    QTest::newRow("decimal") << "2.5"_ba << u"2.5"_s;
    QTest::newRow("shortest digits") << "0.30000000000000004"_ba << u"0.30000000000000004"_s;
    QTest::newRow("large decimal") << "1e21"_ba << u"1e+21"_s;
    QTest::newRow("below large") << "1e20"_ba << u"100000000000000000000.0"_s;
    QTest::newRow("string") << R"(" a ")"_ba << u" a "_s;
    // Text is passed through as it is: the trailing zero stays, and so do the blanks in the row
    // above.
    QTest::newRow("numeric string") << R"("2.50")"_ba << u"2.50"_s;
    QTest::newRow("true") << "true"_ba << u"true"_s;
    QTest::newRow("false") << "false"_ba << u"false"_s;
    // Null, objects and arrays have no text form. QCOMPARE treats a null and an empty QString as
    // equal, so these rows accept either.
    QTest::newRow("null") << "null"_ba << QString();
    QTest::newRow("object") << R"({"a":1})"_ba << QString();
    QTest::newRow("array") << "[1]"_ba << QString();
}

void JsonReadTest::textForm()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    const bj::value v = parsed(json);
    QCOMPARE(jsonTextForm(v), expected);
    QCOMPARE(jsonread::text(&v), expected);
}

void JsonReadTest::number_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("present");
    QTest::addColumn<double>("expected");
    const auto yes = [](const char *name, QByteArray json, double d) { QTest::newRow(name) << json << true << d; };
    // The 0.0 only fills the column; number() compares the value only when one is present.
    const auto no = [](const char *name, QByteArray json) { QTest::newRow(name) << json << false << 0.0; };
    yes("int", "12", 12);
    // A double cannot hold this value exactly; both the reader's result and the expected literal
    // round to 2^64.
    yes("uint64", "18446744073709551615", 18446744073709551615.0);
    yes("decimal", "-2.5", -2.5);
    yes("text", R"("3.25")", 3.25);
    yes("text trimmed", R"(" 3.5 ")", 3.5);
    yes("text plus sign", R"("+4")", 4);
    yes("text minus", R"("-4")", -4);
    yes("text exponent", R"("1e3")", 1000);
    yes("text leading point", R"(".5")", 0.5);
    no("empty text", R"("")");
    no("blank text", R"("  ")");
    no("words", R"("abc")");
    no("trailing junk", R"("12abc")");
    no("comma decimal", R"("1,5")");
    // The C function strtod would accept this spelling, and NaN and Infinity below as well; the
    // reader has to refuse them itself.
    no("hex", R"("0x10")");
    no("double sign", R"("+-1")");
    no("NaN text", R"("NaN")");
    no("Infinity text", R"("Infinity")");
    no("inf text", R"("inf")");
    // Text that overflows gives no value instead of infinity, matching the parser's refusal of
    // such literals.
    no("overflowing text", R"("1e400")");
    // Digits of other scripts are not converted, although Unicode gives them numeric values.
    no("other digits", R"("١٢")");
    no("bool", "true");
    no("null", "null");
    no("array", "[1]");
}

void JsonReadTest::number()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, present);
    QFETCH(double, expected);
    const bj::value v = parsed(json);
    const std::optional<double> n = jsonread::number(&v);
    QCOMPARE(n.has_value(), present);
    if (present)
        QCOMPARE(*n, expected);
    // A null pointer must read as no number, just as JSON null does.
    QVERIFY(!jsonread::number(nullptr));
}

void JsonReadTest::flexibleBool_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("expected"); // -1 = none
    QTest::newRow("true") << "true"_ba << 1;
    QTest::newRow("false") << "false"_ba << 0;
    QTest::newRow("text true any case") << R"("TRUE")"_ba << 1;
    QTest::newRow("text yes trimmed") << R"(" Yes ")"_ba << 1;
    QTest::newRow("text 1") << R"("1")"_ba << 1;
    QTest::newRow("text false") << R"("false")"_ba << 0;
    QTest::newRow("text no") << R"("NO")"_ba << 0;
    QTest::newRow("text 0") << R"("0")"_ba << 0;
    QTest::newRow("number 1") << "1"_ba << 1;
    QTest::newRow("number 0") << "0"_ba << 0;
    QTest::newRow("number 1.0") << "1.0"_ba << 1;
    // There is no general truthiness: of the numbers only 0 and 1 count, so 2 and -1 give no
    // answer instead of true.
    QTest::newRow("number 2") << "2"_ba << -1;
    QTest::newRow("number -1") << "-1"_ba << -1;
    // Of the words, only true, yes, false and no are shown to count; short forms such as y and on
    // give no answer.
    QTest::newRow("text y") << R"("y")"_ba << -1;
    QTest::newRow("text on") << R"("on")"_ba << -1;
    QTest::newRow("empty text") << R"("")"_ba << -1;
    QTest::newRow("null") << "null"_ba << -1;
    QTest::newRow("object") << "{}"_ba << -1;
}

void JsonReadTest::flexibleBool()
{
    QFETCH(QByteArray, json);
    QFETCH(int, expected);
    const bj::value v = parsed(json);
    const std::optional<bool> b = jsonread::flexibleBool(&v);
    // Folds the three outcomes into one int: true is 1, false is 0 and no answer is -1.
    QCOMPARE(b ? int(*b) : -1, expected);
}

void JsonReadTest::strictIntegerText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("zero") << u"0"_s << true;
    // Checks form and not range: leading zeros are fine, and the number may be larger than an
    // int64 can hold.
    QTest::newRow("digits") << u"0012345678901234567890"_s << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("space") << u" 1"_s << false;
    QTest::newRow("plus") << u"+1"_s << false;
    QTest::newRow("minus") << u"-1"_s << false;
    QTest::newRow("decimal") << u"1.0"_s << false;
    // A regular expression ending in $ could let this final newline through, so the row guards
    // against such a check.
    QTest::newRow("trailing newline") << u"12\n"_s << false;
    // QChar::isDigit is true for these characters, so the check has to compare with ASCII 0 to 9.
    QTest::newRow("arabic-indic digits") << u"١٢"_s << false;
    QTest::newRow("fullwidth digit") << u"１"_s << false;
}

void JsonReadTest::strictIntegerText()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(jsonread::isStrictIntegerText(text), expected);
}

void JsonReadTest::roundHalfAwayFromZero_data()
{
    QTest::addColumn<double>("input");
    QTest::addColumn<bool>("present");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("half up") << 2.5 << true << qint64(3);
    // Halves move away from zero on both sides, so -2.5 gives -3, where rounding half up would
    // give -2.
    QTest::newRow("negative half") << -2.5 << true << qint64(-3);
    QTest::newRow("small half") << 0.5 << true << qint64(1);
    QTest::newRow("below half") << 2.4999999 << true << qint64(2);
    QTest::newRow("negative below half") << -0.4 << true << qint64(0);
    // -2^63 is exactly representable as a double and fits, so it must be accepted.
    QTest::newRow("int64 min") << -9223372036854775808.0 << true << std::numeric_limits<qint64>::min();
    // One more than the largest qint64. Converting an out-of-range double to an integer is
    // undefined in C++, so the range has to be tested before the cast.
    QTest::newRow("2^63") << 9223372036854775808.0 << false << qint64(0);
    QTest::newRow("below int64") << -1e19 << false << qint64(0);
    QTest::newRow("NaN") << std::nan("") << false << qint64(0);
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << false << qint64(0);
}

void JsonReadTest::roundHalfAwayFromZero()
{
    QFETCH(double, input);
    QFETCH(bool, present);
    QFETCH(qint64, expected);
    const std::optional<qint64> r = jsonread::roundHalfAwayFromZero(input);
    QCOMPARE(r.has_value(), present);
    if (present)
        QCOMPARE(*r, expected);
}

void JsonReadTest::fieldAccess()
{
    using namespace jsonread;
    const bj::value v = parsed(R"({"a":null,"b":0,"c":"x","data":{"id":7},"list":[1]})");

    QCOMPARE(field(&v, "missing"), nullptr);
    const bj::value *a = field(&v, "a");
    QVERIFY(a && a->is_null()); // present null is not absent
    QCOMPARE(field(nullptr, "a"), nullptr);
    // Looking up a key in an array gives null like a missing key, so nested lookups need no type
    // check in between.
    QCOMPARE(field(field(&v, "list"), "a"), nullptr);

    // Absent and null entries are skipped, but 0 counts as present, so "b" wins over "c".
    // Comparing pointers also shows that the result refers into v and is not a copy.
    QCOMPARE(firstPresent(&v, {"missing", "a", "b", "c"}), field(&v, "b"));
    QCOMPARE(firstPresent(&v, {"missing", "a"}), nullptr);

    QCOMPARE(unwrapData(&v), field(&v, "data"));
    const bj::value nullData = parsed(R"({"data":null,"id":1})");
    // A null "data" does not count as a wrapper, so the whole object comes back and its id stays
    // reachable.
    QCOMPARE(unwrapData(&nullData), &nullData);
    const bj::value list = parsed(R"([{"data":1}])");
    // Only an object is unwrapped; a "data" key inside a list element is left alone.
    QCOMPARE(unwrapData(&list), &list);
    QCOMPARE(unwrapData(nullptr), nullptr);

    QVERIFY(asObject(field(&v, "data")));
    // A value of the wrong type gives null, the same answer as an absent one.
    QCOMPARE(asObject(field(&v, "list")), nullptr);
    QVERIFY(asArray(field(&v, "list")));
    QCOMPARE(asArray(field(&v, "data")), nullptr);
    QCOMPARE(asArray(nullptr), nullptr);
    QCOMPARE(text(nullptr), QString());
}

class OrderedMapTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void iterationFollowsFirstInsertion();
};

void OrderedMapTest::iterationFollowsFirstInsertion()
{
    OrderedMap<QString, int> m;
    // Each value is the map's size before the insertion, so the four keys start with 0, 1, 2 and
    // 3.
    for (const auto &k : {u"zeta"_s, u"alpha"_s, u"mid"_s, u"beta"_s})
        m.insert(k, int(m.size()));
    m.insert(u"alpha"_s, 10); // existing key keeps its place
    m.remove(u"mid"_s);
    m.insert(u"mid"_s, 20); // removed and re-added goes last
    // The operator creates the missing entry with a zero value at the end, and the addition makes
    // it 5.
    m[u"new"_s] += 5;
    QCOMPARE(m.keys(), QList<QString>({u"zeta"_s, u"alpha"_s, u"beta"_s, u"mid"_s, u"new"_s}));
    // alpha was overwritten in place with 10, and mid came back last with 20 before new was added.
    QCOMPARE(m.values(), QList<int>({0, 10, 3, 20, 5}));
    // Taking a key returns its value and removes the entry, so the five keys become four.
    QCOMPARE(m.take(u"zeta"_s), 0);
    QVERIFY(!m.contains(u"zeta"_s));
    QCOMPARE(m.size(), 4);

    OrderedSet<QString> s;
    QVERIFY(s.insert(u"b"_s));
    QVERIFY(s.insert(u"a"_s));
    // The return value says whether the element was new; this repeat of b is refused and leaves it
    // in first place.
    QVERIFY(!s.insert(u"b"_s));
    QVERIFY(s.insert(u"c"_s));
    QVERIFY(s.remove(u"a"_s));
    QVERIFY(s.insert(u"a"_s));
    // a was removed and added again, so it now follows c.
    QCOMPARE(s.values(), QList<QString>({u"b"_s, u"c"_s, u"a"_s}));
}

KORVELIN_TEST(JsonDocumentTest)
KORVELIN_TEST(JsonReadTest)
KORVELIN_TEST(OrderedMapTest)
#include "json_test.moc"
