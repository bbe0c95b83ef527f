/*
 * Checks the discount schedule's data without widgets: reading a recurrence from JSON, writing it
 * back, validating it, and building the payload from hydrated values and later edits. Small
 * helpers turn JSON into models and models into text, so that rows can give input and expected
 * output as strings. Errors arrive as exceptions, and their messages are compared as text in the
 * same way. The last test covers what the tables cannot: signals, flags, a hydrate that fails
 * halfway and disposal.
 */
#include "support/test_registry.h"

#include "models/discount_recurrence.h"
#include "models/discount_schedule_controller.h"
#include "utils/json/json.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

// Accepts any JSON value and not just objects, because the read rows also feed in strings, lists
// and null. Text that does not parse ends the run.
bj::value scheduleJson(const QByteArray &text)
{
    std::optional<bj::value> v = parseJson(text);
    if (!v)
        qFatal("bad JSON %s", text.constData());
    return *v;
}

// Results are compared as written text, so key order and explicit nulls count as well as values.
QByteArray scheduleText(const bj::value &v)
{
    return writeJson(v);
}

// A window as one line: "MONDAY,FRIDAY 09:00-18:00", "-" for a missing time.
QString scheduleRuleLine(const DiscountRecurrenceRule &rule)
{
    // A window with no days and no times gives " ---": empty days, a blank, then a dash for each
    // time around the separating dash.
    return rule.daysOfWeek.join(u',') + u' ' + rule.startTime.value_or(QStringLiteral("-")) + u'-'
        + rule.endTime.value_or(QStringLiteral("-"));
}

// For JSON objects only: fromMap gives nothing for other values, and the result is used here
// without a check.
DiscountRecurrence scheduleRecurrenceOf(const QByteArray &json)
{
    const bj::value v = scheduleJson(json);
    return *DiscountRecurrence::fromMap(&v);
}

// Empty text means valid. Other kinds of exception are not caught and so fail the test.
QString scheduleValidation(const DiscountRecurrence &recurrence)
{
    try {
        recurrence.validate();
        return {};
    } catch (const DiscountRecurrenceFormatError &error) {
        return QString::fromUtf8(error.what());
    }
}

// All the windows are valid by themselves, so nothing but their number can make validation fail. A
// count of 0 gives an empty list.
QByteArray scheduleRules(int count)
{
    QByteArrayList rules;
    for (int i = 0; i < count; ++i)
        rules << R"({"daysOfWeek":["MONDAY"],"startTime":null,"endTime":null})";
    return R"({"timezone":"Asia/Karachi","rules":[)" + rules.join(',') + "]}";
}

} // namespace

// Each data slot fills the table for the slot it is named after; hydrateAndSignals runs once,
// without one.
class DiscountScheduleTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void read_data();
    void read();
    void write_data();
    void write();
    void validate_data();
    void validate();
    void payload_data();
    void payload();
    void hydrateAndSignals();
};

// There are three outcomes: no recurrence, a recurrence, or an exception. Where an exception is
// expected, the other columns are not looked at.
void DiscountScheduleTest::read_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QStringList>("rules");
    QTest::addColumn<bool>("throws");

    // A value that is not an object counts as "no recurrence" and is not an error.
    QTest::newRow("a string") << QByteArray(R"("Asia/Karachi")") << false << QString() << QStringList() << false;
    QTest::newRow("a list") << QByteArray("[{}]") << false << QString() << QStringList() << false;
    QTest::newRow("null") << QByteArray("null") << false << QString() << QStringList() << false;
    // An empty object does count as a recurrence, with no zone and no windows. Refusing it is left
    // to validation.
    QTest::newRow("empty object") << QByteArray("{}") << true << QString() << QStringList() << false;
    // Reading does not judge: the blank before the zone and the lower-case day are kept. The 1 and
    // the "x" are skipped, while the empty object becomes a window with no days or times.
    QTest::newRow("zone kept untrimmed, non-objects skipped")
        << QByteArray(R"({"timezone":" Asia/Karachi","rules":[1,"x",{"daysOfWeek":["monday","FRIDAY"],"startTime":"22:00","endTime":"02:00"},{}]})")
        << true << QStringLiteral(" Asia/Karachi") << QStringList{QStringLiteral("monday,FRIDAY 22:00-02:00"), QStringLiteral(" ---")}
        << false;
    // Numbers are taken over as their text, so 900 becomes "900". It is not a valid time, but
    // validation is what reports that.
    QTest::newRow("numbers as text") << QByteArray(R"({"timezone":5,"rules":[{"daysOfWeek":[1],"startTime":900}]})")
                                     << true << QStringLiteral("5") << QStringList{QStringLiteral("1 900--")} << false;
    // A missing list is read as empty, but a list key that holds something else throws.
    QTest::newRow("rules not a list") << QByteArray(R"({"timezone":"UTC","rules":{}})") << false << QString()
                                      << QStringList() << true;
    // The same holds one level down, and it ends the reading of the whole recurrence, not just of
    // that window.
    QTest::newRow("days not a list") << QByteArray(R"({"rules":[{"daysOfWeek":"MONDAY"}]})") << false << QString()
                                     << QStringList() << true;
}

void DiscountScheduleTest::read()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, present);
    QFETCH(QString, zone);
    QFETCH(QStringList, rules);
    QFETCH(bool, throws);
    const bj::value value = scheduleJson(json);
    if (throws) {
        QVERIFY_THROWS_EXCEPTION(DiscountRecurrenceFormatError, DiscountRecurrence::fromMap(&value));
        return;
    }
    const std::optional<DiscountRecurrence> read = DiscountRecurrence::fromMap(&value);
    QCOMPARE(read.has_value(), present);
    if (!read)
        return;
    QCOMPARE(read->timezone, zone);
    // The windows are compared as lines, which checks their order and number too.
    QStringList lines;
    for (const DiscountRecurrenceRule &rule : read->rules)
        lines << scheduleRuleLine(rule);
    QCOMPARE(lines, rules);
}

void DiscountScheduleTest::write_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("written");
    // MONDAY comes three times in some form and is written once, ahead of SUNDAY. The zone's
    // leading blank goes out unchanged, since writing does not trim.
    QTest::newRow("days in fixed order, once, valid only")
        << QByteArray(R"({"timezone":" Asia/Karachi","rules":[{"daysOfWeek":["SUNDAY","monday","MONDAY","MONDAY"],"startTime":"09:00","endTime":"18:00"}]})")
        << QByteArray(R"({"timezone":" Asia/Karachi","rules":[{"daysOfWeek":["MONDAY","SUNDAY"],"startTime":"09:00","endTime":"18:00"}]})");
    // The input has no startTime and a null endTime; both come out as null. The fixed key order
    // does not depend on the input's.
    QTest::newRow("all day keeps both keys as null, keys in order")
        << QByteArray(R"({"rules":[{"endTime":null,"daysOfWeek":["SATURDAY","SUNDAY"]}],"timezone":"UTC"})")
        << QByteArray(R"({"timezone":"UTC","rules":[{"daysOfWeek":["SATURDAY","SUNDAY"],"startTime":null,"endTime":null}]})");
}

// Writing a second time must change nothing, so a recurrence that is loaded and saved repeatedly
// stays the same.
void DiscountScheduleTest::write()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, written);
    const DiscountRecurrence recurrence = scheduleRecurrenceOf(json);
    QCOMPARE(scheduleText(recurrence.toMap()), written);
    // Read back, the written form is the same again.
    QCOMPARE(scheduleText(scheduleRecurrenceOf(written).toMap()), written);
}

void DiscountScheduleTest::validate_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("overnight"); // of the first window

    // The messages are compared word for word, so a change to a text in the model needs the same
    // change here.
    const QString zone = QStringLiteral("Choose a business timezone.");
    const QString count = QStringLiteral("Add between 1 and 28 discount windows.");
    const QString days = QStringLiteral("Choose at least one weekday for each window.");
    const QString differ = QStringLiteral("Start and end times must differ. Choose All day instead.");
    const QString times = QStringLiteral("Choose a start and end time for each window.");
    // Puts one rule into a recurrence that is otherwise valid, so the rule alone decides the
    // result.
    const auto one = [](const QByteArray &rule) { return QByteArray(R"({"timezone":"Asia/Karachi","rules":[)" + rule + "]}"); };

    // Both the zone and the windows are missing here; the zone is reported because it is checked
    // first.
    QTest::newRow("empty object") << QByteArray("{}") << zone << false;
    QTest::newRow("blank zone before no windows") << QByteArray(R"({"timezone":"  ","rules":[]})") << zone << false;
    // Validation just wants a zone that is not blank. Whether it exists is tested later by the
    // payload, which refuses this one.
    QTest::newRow("leading blank passes here") << QByteArray(R"({"timezone":" Asia/Karachi","rules":[{"daysOfWeek":["MONDAY"]}]})")
                                               << QString() << false;
    QTest::newRow("no windows") << scheduleRules(0) << count << false;
    QTest::newRow("28 windows") << scheduleRules(28) << QString() << false;
    // Both ends are tested: 1 to 28 windows pass, 0 and 29 do not.
    QTest::newRow("29 windows") << scheduleRules(29) << count << false;
    QTest::newRow("no weekday") << one(R"({"daysOfWeek":[]})") << days << false;
    QTest::newRow("lower-case weekday") << one(R"({"daysOfWeek":["monday"]})") << days << false;
    // The limit of seven is on entries, not on different days. Eight times MONDAY fails, while the
    // two in the next row pass.
    QTest::newRow("eight entries") << one(R"({"daysOfWeek":["MONDAY","MONDAY","MONDAY","MONDAY","MONDAY","MONDAY","MONDAY","MONDAY"]})")
                                   << days << false;
    QTest::newRow("repeats pass") << one(R"({"daysOfWeek":["MONDAY","MONDAY"]})") << QString() << false;
    QTest::newRow("overnight is valid") << one(R"({"daysOfWeek":["MONDAY"],"startTime":"22:00","endTime":"02:00"})")
                                        << QString() << true;
    QTest::newRow("day window") << one(R"({"daysOfWeek":["MONDAY"],"startTime":"09:00","endTime":"18:00"})") << QString()
                                << false;
    // Equal times get their own message, which points to All day, and do not count as overnight.
    QTest::newRow("equal times") << one(R"({"daysOfWeek":["MONDAY"],"startTime":"09:00","endTime":"09:00"})") << differ
                                 << false;
    // Overnight is worked out even for times that are not valid, and goes by their text: "9:00"
    // sorts after "18:00", so it is true here although nine is earlier.
    QTest::newRow("one hour digit") << one(R"({"daysOfWeek":["MONDAY"],"startTime":"9:00","endTime":"18:00"})") << times
                                    << true;
    // A missing end sorts before any start, which makes this overnight; in the next row, with the
    // start missing, it is not.
    QTest::newRow("start only") << one(R"({"daysOfWeek":["MONDAY"],"startTime":"09:00"})") << times << true;
    QTest::newRow("end only") << one(R"({"daysOfWeek":["MONDAY"],"endTime":"09:00"})") << times << false;
    // The whole text has to match. A regular expression that ends in a plain dollar sign would let
    // this final newline through.
    QTest::newRow("trailing newline") << one(R"({"daysOfWeek":["MONDAY"],"startTime":"09:00\n","endTime":"18:00"})")
                                      << times << false;
    // The hour has to be a real one, so two digits in the right places are not enough.
    QTest::newRow("hour 24") << one(R"({"daysOfWeek":["MONDAY"],"startTime":"24:00","endTime":"18:00"})") << times << true;
    // These characters are digits to Unicode but not ASCII, so a general digit test would wrongly
    // accept them.
    QTest::newRow("other script digits") << one(R"({"daysOfWeek":["MONDAY"],"startTime":"٠٩:00","endTime":"18:00"})")
                                         << times << true;
    // The first window has bad times and the second no days. The message is about times, so one
    // window is checked completely before the next.
    QTest::newRow("windows checked in order")
        << QByteArray(R"({"timezone":"UTC","rules":[{"daysOfWeek":["MONDAY"],"startTime":"x","endTime":"y"},{"daysOfWeek":[]}]})")
        << times << false;
}

void DiscountScheduleTest::validate()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, message);
    QFETCH(bool, overnight);
    const DiscountRecurrence recurrence = scheduleRecurrenceOf(json);
    QCOMPARE(scheduleValidation(recurrence), message);
    // The empty list is tested first, because first() may not be called on it.
    QCOMPARE(!recurrence.rules.isEmpty() && recurrence.rules.first().overnight(), overnight);
}

void DiscountScheduleTest::payload_data()
{
    // hydrate: the item map; edits: "start=<text>", "end=<text>" (picks), "clear", "clear:start",
    // "clear:end", "off", "recurrence=<json>"; mode: "change", "creating", "replacement".
    QTest::addColumn<QByteArray>("hydrate");
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("expected"); // JSON, or the error message

    // The start has an offset: 10:00+05:00 is 05:00Z, which is the form the rows below expect.
    const QByteArray both = R"({"discountStartsAt":"2025-03-01T10:00:00+05:00","discountEndsAt":"2025-03-08T00:00:00Z"})";
    // Written with its keys in the order the payload uses, so the same text can serve as input and
    // as expected output.
    const QByteArray lunch = R"({"timezone":"Asia/Karachi","rules":[{"daysOfWeek":["MONDAY"],"startTime":"12:00","endTime":"15:00"}]})";
    // All three values are unusable: a start without a zone, an end that is no date, and a
    // recurrence without zone or windows.
    const QByteArray broken = R"({"discountStartsAt":"2025-03-01 10:00","discountEndsAt":"soon","discountRecurrence":{"timezone":"","rules":[]}})";

    // A change sends just what was edited, so old bad values do not block it.
    QTest::newRow("untouched is empty, even when invalid") << broken << QStringList() << QStringLiteral("change") << QByteArray("{}");
    // Creating names all three keys, with null for those that have no value.
    QTest::newRow("creating with nothing")
        << QByteArray("{}") << QStringList() << QStringLiteral("creating")
        << QByteArray(R"({"discountStartsAt":null,"discountEndsAt":null,"discountRecurrence":null})");
    // A full payload sends untouched values too and so has to check them. The start comes first,
    // which is why its message is the one returned.
    QTest::newRow("full mode validates untouched dates") << broken << QStringList() << QStringLiteral("replacement")
                                                         << QByteArray("Discount dates need a timezone, e.g. +05:00 or Z.");
    QTest::newRow("offset converted to UTC, full resend")
        << both << QStringList() << QStringLiteral("replacement")
        << QByteArray(R"({"discountStartsAt":"2025-03-01T05:00:00.000Z","discountEndsAt":"2025-03-08T00:00:00.000Z","discountRecurrence":null})");
    // The instants are one microsecond apart. QDateTime holds milliseconds, so a comparison
    // through it alone would find them equal and refuse the end.
    QTest::newRow("microseconds kept")
        << QByteArray(R"({"discountStartsAt":"2025-03-01T10:00:00.000123Z","discountEndsAt":"2025-03-01T10:00:00.000124+00:00"})")
        << QStringList() << QStringLiteral("creating")
        << QByteArray(R"({"discountStartsAt":"2025-03-01T10:00:00.000123Z","discountEndsAt":"2025-03-01T10:00:00.000124Z","discountRecurrence":null})");
    // The dates go out as a pair: clearing the end sends the untouched start again, now converted
    // to UTC.
    QTest::newRow("clear end only") << both << QStringList{QStringLiteral("clear:end")} << QStringLiteral("change")
                                    << QByteArray(R"({"discountStartsAt":"2025-03-01T05:00:00.000Z","discountEndsAt":null})");
    // With both dates gone, a change sends a single flag in place of two nulls.
    QTest::newRow("clear both") << both << QStringList{QStringLiteral("clear")} << QStringLiteral("change")
                                << QByteArray(R"({"clearDiscountSchedule":true})");
    // Clearing the dates one by one must end in the same request as clearing both at once.
    QTest::newRow("clear one then the other") << both << QStringList{QStringLiteral("clear:start"), QStringLiteral("clear:end")}
                                              << QStringLiteral("change") << QByteArray(R"({"clearDiscountSchedule":true})");
    // The flag belongs to changes; a full payload states the empty values themselves.
    QTest::newRow("cleared, then full mode writes nulls")
        << both << QStringList{QStringLiteral("clear")} << QStringLiteral("creating")
        << QByteArray(R"({"discountStartsAt":null,"discountEndsAt":null,"discountRecurrence":null})");
    // A new pick cancels the clear, so the pair is sent, with null for the side that stayed empty.
    QTest::newRow("a pick after a clear") << both << QStringList{QStringLiteral("clear"), QStringLiteral("end=2025-04-01T00:00:00.000Z")}
                                          << QStringLiteral("change") << QByteArray(R"({"discountStartsAt":null,"discountEndsAt":"2025-04-01T00:00:00.000Z"})");
    // Blank text counts as no date. The dates were touched and none is left, so this is a clear.
    QTest::newRow("touched, both blank") << QByteArray(R"({"discountStartsAt":"  "})") << QStringList{QStringLiteral("end=")}
                                         << QStringLiteral("change") << QByteArray(R"({"clearDiscountSchedule":true})");
    QTest::newRow("lower-case z passes") << QByteArray("{}") << QStringList{QStringLiteral("start=2025-03-01T10:00:00z")}
                                         << QStringLiteral("change") << QByteArray(R"({"discountStartsAt":"2025-03-01T10:00:00.000Z","discountEndsAt":null})");
    QTest::newRow("no designator") << QByteArray("{}") << QStringList{QStringLiteral("start=2025-03-01T10:00:00")} << QStringLiteral("change")
                                   << QByteArray("Discount dates need a timezone, e.g. +05:00 or Z.");
    // An offset needs its minutes: "+05" is treated like no zone at all.
    QTest::newRow("short offset") << QByteArray("{}") << QStringList{QStringLiteral("start=2025-03-01T10:00:00+05")} << QStringLiteral("change")
                                  << QByteArray("Discount dates need a timezone, e.g. +05:00 or Z.");
    // The zone is in order here, so the check gets as far as the calendar, which has no 30
    // February.
    QTest::newRow("no such day") << QByteArray("{}") << QStringList{QStringLiteral("end=2025-02-30T10:00:00Z")} << QStringLiteral("change")
                                 << QByteArray("Enter a valid discount date and time.");
    // The start is checked completely before the end. If the zones of both were tested first,
    // "tomorrow" would bring up the timezone message instead.
    QTest::newRow("start tested before end")
        << QByteArray("{}") << QStringList{QStringLiteral("start=2025-02-30T10:00:00Z"), QStringLiteral("end=tomorrow")} << QStringLiteral("change")
        << QByteArray("Enter a valid discount date and time.");
    // 10:00+05:00 and 05:00Z are the same instant, and the end has to be later, not equal.
    QTest::newRow("equal instants") << QByteArray("{}")
                                    << QStringList{QStringLiteral("start=2025-03-01T10:00:00+05:00"), QStringLiteral("end=2025-03-01T05:00:00Z")}
                                    << QStringLiteral("change") << QByteArray("Discount end must be after its start.");
    QTest::newRow("dates fail before the recurrence")
        << QByteArray("{}") << QStringList{QStringLiteral("start=2025-03-01T10:00"), QStringLiteral("recurrence={\"timezone\":\"\"}")}
        << QStringLiteral("change") << QByteArray("Discount dates need a timezone, e.g. +05:00 or Z.");
    // The dates were not touched, so their keys are absent; just the recurrence is cleared.
    QTest::newRow("recurrence off, change") << QByteArray(R"({"discountRecurrence":)" + lunch + "}") << QStringList{QStringLiteral("off")}
                                            << QStringLiteral("change") << QByteArray(R"({"clearDiscountRecurrence":true})");
    QTest::newRow("recurrence set, change") << QByteArray("{}") << QStringList{QStringLiteral("recurrence=") + QString::fromUtf8(lunch)}
                                            << QStringLiteral("change") << QByteArray(R"({"discountRecurrence":)" + lunch + "}");
    QTest::newRow("stored recurrence, full")
        << QByteArray(R"({"discountRecurrence":)" + lunch + "}") << QStringList() << QStringLiteral("replacement")
        << QByteArray(R"({"discountStartsAt":null,"discountEndsAt":null,"discountRecurrence":)" + lunch + "}");
    // Both the zone and the number of windows are wrong. The message shows that the zone is not
    // looked up until the rest is valid.
    QTest::newRow("validation before the zone lookup")
        << QByteArray("{}") << QStringList{QStringLiteral("recurrence={\"timezone\":\"Mars/Olympus\",\"rules\":[]}")} << QStringLiteral("change")
        << QByteArray("Add between 1 and 28 discount windows.");
    QTest::newRow("unknown zone")
        << QByteArray("{}")
        << QStringList{QStringLiteral("recurrence={\"timezone\":\"Mars/Olympus\",\"rules\":[{\"daysOfWeek\":[\"MONDAY\"]}]}")}
        << QStringLiteral("change") << QByteArray("Choose a valid IANA timezone, such as Asia/Karachi.");
    // Trimming would make this a known zone. The payload does not do it, so whoever sets the zone
    // has to.
    QTest::newRow("zone looked up untrimmed")
        << QByteArray("{}")
        << QStringList{QStringLiteral("recurrence={\"timezone\":\" Asia/Karachi\",\"rules\":[{\"daysOfWeek\":[\"MONDAY\"]}]}")}
        << QStringLiteral("change") << QByteArray("Choose a valid IANA timezone, such as Asia/Karachi.");
}

// Hydrates once, applies the edits in the order given, then asks for the payload. Edits are told
// apart by their prefix, and an unknown one fails the row at once, so a typing mistake cannot pass
// as "no edit".
void DiscountScheduleTest::payload()
{
    QFETCH(QByteArray, hydrate);
    QFETCH(QStringList, edits);
    QFETCH(QString, mode);
    QFETCH(QByteArray, expected);

    DiscountScheduleController controller;
    controller.hydrate(scheduleJson(hydrate).as_object());
    for (const QString &edit : edits) {
        if (edit.startsWith(u"start="))
            controller.pick(DiscountDateBound::start, edit.mid(6));
        else if (edit.startsWith(u"end="))
            controller.pick(DiscountDateBound::end, edit.mid(4));
        else if (edit == u"clear")
            controller.clear();
        else if (edit == u"clear:start")
            controller.clear(DiscountDateBound::start);
        else if (edit == u"clear:end")
            controller.clear(DiscountDateBound::end);
        else if (edit == u"off")
            controller.setRecurrence(std::nullopt);
        else if (edit.startsWith(u"recurrence="))
            controller.setRecurrence(scheduleRecurrenceOf(edit.mid(11).toUtf8()));
        else
            QFAIL(qPrintable(edit));
    }
    // The mode "change" matches neither text and so leaves both options false.
    const DiscountSchedulePayloadOptions options{.creating = mode == u"creating", .replacement = mode == u"replacement"};
    QByteArray actual;
    try {
        // JSON and error message end up in the same variable, which is why a row can expect either
        // in one column.
        actual = scheduleText(controller.payload(options));
    } catch (const DiscountRecurrenceFormatError &error) {
        actual = error.what();
    }
    QCOMPARE(actual, expected);
    // A payload changes nothing: asking again gives the same answer.
    try {
        QCOMPARE(scheduleText(controller.payload(options)), actual);
    } catch (const DiscountRecurrenceFormatError &error) {
        // If only one of the two calls threw, a message would be compared with JSON and the test
        // would fail.
        QCOMPARE(QByteArray(error.what()), actual);
    }
}

void DiscountScheduleTest::hydrateAndSignals()
{
    DiscountScheduleController controller;
    // Two kinds of listener are watched: those of the controller as a whole and those of the start
    // field's text.
    QSignalSpy changed(&controller, &DiscountScheduleController::changed);
    QSignalSpy startChanged(controller.startField(), &DiscountScheduleDateField::textChanged);

    controller.pick(DiscountDateBound::start, QStringLiteral("2025-03-01T05:00:00.000Z"));
    controller.setRecurrence(DiscountRecurrence{QStringLiteral("UTC"), {}});
    // Two edits but one signal, so edits to a date and to the recurrence are not both announced
    // this way.
    QCOMPARE(changed.count(), 1);
    QVERIFY(controller.datesDirty() && controller.recurrenceDirty());

    // Filling resets every flag and tells only the fields.
    controller.hydrate(scheduleJson(R"({"discountStartsAt":"2025-01-01T00:00:00Z","discountEndsAt":null})").as_object());
    QCOMPARE(changed.count(), 1);
    // One from the pick and one from hydrate; the controller's own signal did not fire again.
    QCOMPARE(startChanged.count(), 2);
    QCOMPARE(controller.startText(), QStringLiteral("2025-01-01T00:00:00Z"));
    QCOMPARE(controller.endText(), QString());
    QVERIFY(!controller.datesDirty() && !controller.datesCleared() && !controller.recurrenceDirty());
    // The map has no recurrence key, so the one set before must go and not linger.
    QVERIFY(!controller.recurrence());

    // An unreadable recurrence leaves the controller as it was.
    controller.pick(DiscountDateBound::end, QStringLiteral("2025-02-01T00:00:00Z"));
    // The map also has no dates. If hydrate wrote before it had read the recurrence, the end text
    // and the edited flag checked below would be lost.
    QVERIFY_THROWS_EXCEPTION(DiscountRecurrenceFormatError,
                             controller.hydrate(scheduleJson(R"({"discountRecurrence":{"rules":5}})").as_object()));
    QVERIFY(controller.datesDirty());
    QCOMPARE(controller.endText(), QStringLiteral("2025-02-01T00:00:00Z"));

    // dispose: the fields go at once, the controller after the event loop turns.
    QPointer<DiscountScheduleController> owner(new DiscountScheduleController);
    QPointer<DiscountScheduleDateField> field = owner->startField();
    // The controller deletes itself after this call, so it has to be made with new and must not be
    // deleted by the caller.
    owner->dispose();
    QVERIFY(!field);
    QVERIFY(owner);
    // Polling runs the event loop, which is what lets the pending deletion happen.
    QTRY_VERIFY(!owner);
}

// The moc include has to come after the class, because Q_OBJECT is used in this source file.
KORVELIN_TEST(DiscountScheduleTest)
#include "discount_schedule_test.moc"
