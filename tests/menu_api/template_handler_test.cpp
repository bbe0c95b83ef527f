/*
 * Runs menu template and add-on operations of TemplateApiHandler as data rows against a fake
 * backend. Each row holds a lambda that starts one operation and hands its task to an adapter
 * coroutine, so lists, objects and void results all end as a QString. operations() registers the
 * row's route, runs the call with the token "tok", and then checks the outcome, the number of
 * menuWritten signals and the request that was recorded. A refusal is compared through the same
 * result column as a success, as the text of the caught AdminApiException.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/test_registry.h"

#include "api/menu_write_events.h"
#include "api/template_api_handler.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using TemplateCall = std::function<QCoro::Task<QString>(TemplateApiHandler &, QString)>;

// Bad fixture text ends the whole run through qFatal, so the last line is reached only with a
// parsed JSON object.
bj::object templateObj(const char *text)
{
    std::optional<bj::value> v = parseJson(QByteArray(text));
    if (!v || !v->is_object())
        qFatal("bad fixture JSON: %s", text);
    return v->get_object();
}

// Folds a list into "count:names" in list order: objects named Dips and Toppings give
// "2:Dips,Toppings", and an empty list gives "0:". The task is a by-value parameter, so it lives
// in the coroutine frame until the await is over.
QCoro::Task<QString> templateCount(QCoro::Task<QList<bj::object>> task)
{
    const QList<bj::object> list = co_await std::move(task);
    QStringList names;
    for (const bj::object &entry : list)
        names.append(jsonread::text(entry.if_contains("name")));
    co_return QString::number(list.size()) + u':' + names.join(u',');
}

// Writes the answer back to JSON text, so an empty object shows up as "{}", which the rows with an
// empty success reply rely on.
QCoro::Task<QString> templateObject(QCoro::Task<bj::object> task)
{
    const bj::object answer = co_await std::move(task);
    co_return QString::fromUtf8(writeJson(bj::value(answer)));
}

// A void task has no value to compare, so the fixed word shows that the await came back normally.
// A refusal throws out of the co_await and the word is never returned.
QCoro::Task<QString> templateDone(QCoro::Task<void> task)
{
    co_await std::move(task);
    co_return QStringLiteral("done");
}

QList<AdminMultipartFilePart> templateFiles()
{
    AdminMultipartFilePart part;
    // This name has to equal imagePartName in the row's JSON and the second part name checked in
    // operations().
    part.fieldName = QStringLiteral("opt-1");
    // The length counts 8 leading bytes and the 7 letters of "picture". It has to change together
    // with the literal, or the array is cut short or reads past its end.
    part.imageBytes = QByteArray("\x89PNG\r\n\x1a\npicture", 15);
    part.imageFileName = QStringLiteral("olive.png");
    return {part};
}

struct TemplateRow {
    TemplateCall call;
    QByteArray method;
    QByteArray target;
    QByteArray body; // expected JSON body (or the "data" part); empty: none
    int status;
    QByteArray reply;
    QString result; // or the failure text
    int signals;
};

} // namespace

// Makes the std::function type known to Qt's meta-type system, through which addColumn and QFETCH
// carry the call. The macro specialises a Qt template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(TemplateCall)

class TemplateHandlerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before operations(). Values must be streamed in the order and with the
    // exact types of the columns: a plain string literal is stored as a QString, which suits
    // "result", while the byte columns need an explicit QByteArray.
    void operations_data()
    {
        QTest::addColumn<TemplateCall>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("signalCount");
        const QByteArray groups = "/api/v1/menu/addon-groups";
        const QByteArray variations = "/api/v1/menu/variation-templates";
        using H = TemplateApiHandler;
        // clang-format off
        QTest::newRow("groups: objects only, in order") << TemplateCall([](H &h, QString t) { return templateCount(h.fetchAddonGroups(t)); })
            << QByteArray("GET") << groups << QByteArray() << 200 << QByteArray(R"({"groups":[{"name":"Dips"},7,"x",{"name":"Toppings"}]})") << "2:Dips,Toppings" << 0;
        // The slash in the id "v/1" must travel as %2F, or it would split the path into another
        // segment. "options" holds an object here instead of an array, and the expected result is
        // an empty list, not a failure.
        QTest::newRow("template options: not a list is none") << TemplateCall([](H &h, QString t) { return templateCount(h.fetchVariationTemplateOptions(t, QStringLiteral("v/1"))); })
            << QByteArray("GET") << variations + "/v%2F1/options" << QByteArray() << 200 << QByteArray(R"({"options":{"name":"x"}})") << "0:" << 0;
        // With an empty error body there is no server message, so the text is the handler's own
        // sentence with the status in front.
        QTest::newRow("read failure") << TemplateCall([](H &h, QString t) { return templateCount(h.fetchAddonGroupOptions(t, QStringLiteral("g1"))); })
            << QByteArray("GET") << groups + "/g1/options" << QByteArray() << 500 << QByteArray("") << "[500] Failed to load add-on options." << 0;
        // The input gives 2 before 0, and the body shows that 2 is maxSelect and 0 is minSelect.
        // The name is sent without its outer spaces.
        QTest::newRow("update group") << TemplateCall([](H &h, QString t) { return templateObject(h.updateAddonGroup(t, {QStringLiteral("g1"), 2, 0, QStringLiteral(" Dips "), 3})); })
            << QByteArray("PUT") << groups + "/g1" << QByteArray(R"({"name":"Dips","minSelect":0,"maxSelect":2,"sortOrder":3})") << 200 << QByteArray(R"({"id":"g1"})") << R"({"id":"g1"})" << 1;
        // Sends the same body as the row above; with a 409 the write must not be announced.
        QTest::newRow("update group refused: no signal") << TemplateCall([](H &h, QString t) { return templateObject(h.updateAddonGroup(t, {QStringLiteral("g1"), 2, 0, QStringLiteral("Dips"), 3})); })
            << QByteArray("PUT") << groups + "/g1" << QByteArray(R"({"name":"Dips","minSelect":0,"maxSelect":2,"sortOrder":3})") << 409 << QByteArray("") << "[409] Failed to update add-on group." << 0;
        // A missing isActive and a null one are both sent as true; just the explicit false stays
        // false. Three options go out but the reply lists one, so "1:Garlic" shows that the result
        // comes from the reply.
        QTest::newRow("add options: active unless false") << TemplateCall([](H &h, QString t) {
                QList<bj::object> options{templateObj(R"({"name":"Garlic"})"), templateObj(R"({"name":"Mint","isActive":null})"), templateObj(R"({"name":"Old","isActive":false})")};
                return templateCount(h.addAddonGroupOptions(t, QStringLiteral("g1"), options)); })
            << QByteArray("POST") << groups + "/g1/options"
            << QByteArray(R"({"options":[{"name":"Garlic","isActive":true},{"name":"Mint","isActive":true},{"name":"Old","isActive":false}]})") << 201 << QByteArray(R"({"options":[{"name":"Garlic"}]})") << "1:Garlic" << 1;
        // None of the five input values is true, yet the body carries isActive true; the false
        // flag adds no removeImage key.
        QTest::newRow("update option without removeImage") << TemplateCall([](H &h, QString t) { return templateObject(h.updateAddonGroupOption(t, {QStringLiteral(" Olive "), QStringLiteral("o1"), 50, false, 2})); })
            << QByteArray("PUT") << groups + "/options/o1" << QByteArray(R"({"name":"Olive","priceDelta":50,"sortOrder":2,"isActive":true})") << 200 << QByteArray("{}") << "{}" << 1;
        // The expected body is the JSON of the "data" part; the picture travels in a part of its
        // own.
        QTest::newRow("create group with a picture") << TemplateCall([](H &h, QString t) { return templateObject(h.createAddonGroupMultipart(t, templateObj(R"({"name":"Toppings","options":[{"name":"Olive","imagePartName":"opt-1"}]})"), templateFiles())); })
            << QByteArray("POST") << groups << QByteArray(R"({"name":"Toppings","options":[{"name":"Olive","imagePartName":"opt-1"}]})") << 201 << QByteArray("") << "{}" << 1;
        QTest::newRow("delete group, 204") << TemplateCall([](H &h, QString t) { return templateDone(h.deleteAddonGroup(t, QStringLiteral("g1"))); })
            << QByteArray("DELETE") << groups + "/g1" << QByteArray() << 204 << QByteArray("") << "done" << 1;
        // The input order is description, name, selection title. The title of two spaces trims to
        // nothing, so the name "Crust" takes its place.
        QTest::newRow("create template: blank title is the name") << TemplateCall([](H &h, QString t) { return templateObject(h.createVariationTemplate(t, {QStringLiteral(" Thin "), QStringLiteral(" Crust "), QStringLiteral("  ")})); })
            << QByteArray("POST") << variations << QByteArray(R"({"name":"Crust","selectionTitle":"Crust","description":"Thin"})") << 201 << QByteArray(R"({"id":"v1"})") << R"({"id":"v1"})" << 1;
        // attributes is sent as an explicit JSON null, while the upgrade groups, left unset here,
        // add no key to the body.
        QTest::newRow("update template option: no empty upgrade groups") << TemplateCall([](H &h, QString t) {
                TemplateApiHandler::Api::VariationOptionUpdate input;
                input.attributes = nullptr;
                input.displayOrder = 1;
                input.name = QStringLiteral(" Large ");
                input.optionId = QStringLiteral("vo1");
                input.priceDelta = 300;
                return templateObject(h.updateVariationTemplateOption(t, input)); })
            << QByteArray("PUT") << variations + "/options/vo1" << QByteArray(R"({"name":"Large","priceDelta":300,"displayOrder":1,"attributes":null})") << 200 << QByteArray("{}") << "{}" << 1;
        // Here the reply carries a message, and it is shown in place of a sentence from the
        // handler.
        QTest::newRow("delete template option refused") << TemplateCall([](H &h, QString t) { return templateDone(h.deleteVariationTemplateOption(t, QStringLiteral("vo1"))); })
            << QByteArray("DELETE") << variations + "/options/vo1" << QByteArray() << 404 << QByteArray(R"({"message":"Option not found."})") << "[404] Option not found." << 0;
        // clang-format on
    }

    void operations()
    {
        QFETCH(TemplateCall, call);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, result);
        QFETCH(int, signalCount);
        OrderServicesFixture f;
        f.backend.on(method, target, FakeBackend::json(status, reply));
        // The emitter is shared by the rows, but the spy is new for each one and attached before
        // the call, so its count starts at zero.
        QSignalSpy written(&MenuWriteEvents::instance(), &MenuWriteEvents::menuWritten);
        QString outcome;
        // An exception stored in the task comes out of runTask. Another exception type is not
        // caught here and would not be turned into an outcome.
        try {
            outcome = runTask(call(TemplateApiHandler::instance(), QStringLiteral("tok")));
        } catch (const AdminApiException &e) {
            outcome = e.toString();
        }
        QCOMPARE(outcome, result);
        QCOMPARE(written.count(), signalCount);
        const QList<FakeBackend::RecordedRequest> requests = f.backend.requests();
        // QCOMPARE leaves the slot on failure, so this also guards the index 0 used below. It
        // shows too that neither a retry nor a second request was made.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, method);
        // The target is compared undecoded, otherwise "%2F" and "/" could not be told apart.
        QCOMPARE(requests[0].rawTarget, target);
        QCOMPARE(requests[0].header("Authorization"), QByteArray("Bearer tok"));
        QByteArray sent = requests[0].body;
        // A multipart request must have the JSON first and the picture second. Its "data" part
        // then stands for the body, so the check below serves both kinds of request.
        if (!requests[0].parts.isEmpty()) {
            QCOMPARE(requests[0].parts.size(), 2);
            QCOMPARE(requests[0].parts[0].name, QByteArray("data"));
            QCOMPARE(requests[0].parts[1].name, QByteArray("opt-1"));
            sent = requests[0].parts[0].body;
        }
        // An empty column means that nothing may be sent. Otherwise the expected text is parsed
        // and written again by writeJson, so spacing in the row does not matter, but the bytes
        // sent must match that writer's output.
        if (body.isEmpty())
            QVERIFY(sent.isEmpty());
        else
            QCOMPARE(sent, writeJson(*parseJson(body)));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the generated moc code is included after
// it.
KORVELIN_TEST(TemplateHandlerTest)
#include "template_handler_test.moc"
