/*
 * Checks how a method call travels from a channel to a handler and back, and how the engine host
 * sets up what surrounds it. A call enters through invokeMethod, crosses a BinaryMessenger to the
 * handler set under the channel's name, and the handler's MethodResult carries the answer to the
 * callback. Answers need a running event loop, so the helper call() spins it and turns silence or
 * repeated answers into error responses with codes of their own. The host tests run a widget entry
 * point under an EngineViewController, then check the plugin registry's order and the update
 * folder's permissions.
 */
#include "support/test_registry.h"

#include "engine/engine.h"
#include "engine/engine_view_controller.h"
#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "engine/update_folder.h"
#include "support/test_metatypes.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStandardPaths>
#include <QTest>

namespace {

const QString channelName = QStringLiteral("test/channel");

// Invokes and waits for the answer; a call left unanswered comes back as an error
// with the code "no_answer".
MethodResponse call(const MethodChannel &channel, const QString &method, const EncodableValue &arguments = {})
{
    std::optional<MethodResponse> response;
    int answers = 0;
    channel.invokeMethod(method, arguments, [&](const MethodResponse &r) {
        response = r;
        ++answers;
    });
    if (!QTest::qWaitFor([&] { return response.has_value(); }, 5000))
        return MethodResponse::error(QStringLiteral("no_answer"), {});
    // The loop runs a little longer after the first answer, so that a second one has time to
    // arrive and be counted. Two answers come back as the error "answered_2_times", which fails a
    // row that expects Success.
    QTest::qWait(10);
    if (answers != 1)
        return MethodResponse::error(QStringLiteral("answered_%1_times").arg(answers), {});
    return *response;
}

} // namespace

// Each test builds its own messenger, so a handler set in one test or data row cannot answer in
// another.
class MethodChannelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void handlerAnswers_data();
    void handlerAnswers();
    void answerArrivesAfterTheCallReturns();
    void missingHandlerIsNotImplemented();
    void handlerOutlivesItsChannel();
    void messengerGoneIsNotImplemented();
};

// The answer column picks the branch taken by the handler in handlerAnswers(); the kind column is
// what the caller must then see. "drop" matches no branch there, so the result is destroyed
// unanswered when the handler returns, and the caller must still hear NotImplemented.
void MethodChannelTest::handlerAnswers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<MethodResponse::Kind>("kind");

    QTest::newRow("success") << QStringLiteral("success") << MethodResponse::Kind::Success;
    QTest::newRow("error") << QStringLiteral("error") << MethodResponse::Kind::Error;
    QTest::newRow("not implemented") << QStringLiteral("notImplemented") << MethodResponse::Kind::NotImplemented;
    QTest::newRow("dropped unanswered") << QStringLiteral("drop") << MethodResponse::Kind::NotImplemented;
    QTest::newRow("answered twice, first wins") << QStringLiteral("twice") << MethodResponse::Kind::Success;
    QTest::newRow("answered later") << QStringLiteral("later") << MethodResponse::Kind::Success;
}

void MethodChannelTest::handlerAnswers()
{
    QFETCH(QString, answer);
    QFETCH(MethodResponse::Kind, kind);

    BinaryMessenger messenger;
    MethodChannel channel(channelName, &messenger);
    std::optional<MethodCall> received;
    channel.setMethodCallHandler([&](const MethodCall &c, std::unique_ptr<MethodResult> result) {
        received = c;
        if (answer == u"success") {
            // Echoing the arguments lets the caller compare what it sent with what came back,
            // which covers the trip in both directions.
            result->success(c.arguments);
        } else if (answer == u"error") {
            result->error(QStringLiteral("bad"), QStringLiteral("Bad call."), qint32(3));
        } else if (answer == u"notImplemented") {
            result->notImplemented();
        } else if (answer == u"twice") {
            result->success(c.arguments);
            // This second answer must be swallowed: if it replaced the first, the kind would be
            // Error, and if it were delivered as well, call() would report two answers.
            result->error(QStringLiteral("late"), QStringLiteral("Too late."));
        } else if (answer == u"later") {
            // The shared pointer keeps the result alive until the timer fires and makes the lambda
            // copyable. The arguments are copied too, because the call is only a reference that
            // need not last 20 ms.
            std::shared_ptr<MethodResult> pending(std::move(result));
            QTimer::singleShot(20, [pending, value = c.arguments] { pending->success(value); });
        }
    });

    const EncodableValue arguments(EncodableMap{{QStringLiteral("title"), QStringLiteral("Korvelin")}});
    const MethodResponse response = call(channel, QStringLiteral("doIt"), arguments);
    // Shows that the handler really ran, so NotImplemented in the "drop" and "notImplemented" rows
    // does not come from a missing handler.
    QVERIFY(received.has_value());
    QCOMPARE(received->method, QStringLiteral("doIt"));
    QVERIFY(received->arguments == arguments);
    QCOMPARE(response.kind, kind);
    if (kind == MethodResponse::Kind::Success)
        QVERIFY(response.value == arguments);
    if (kind == MethodResponse::Kind::Error) {
        QCOMPARE(response.errorCode, QStringLiteral("bad"));
        QCOMPARE(response.errorMessage, QStringLiteral("Bad call."));
        QVERIFY(response.errorDetails == EncodableValue(qint32(3)));
    }
}

void MethodChannelTest::answerArrivesAfterTheCallReturns()
{
    BinaryMessenger messenger;
    MethodChannel channel(channelName, &messenger);
    bool handled = false;
    channel.setMethodCallHandler([&](const MethodCall &, std::unique_ptr<MethodResult> result) {
        handled = true;
        result->success();
    });
    bool answered = false;
    channel.invokeMethod(QStringLiteral("m"), {}, [&](const MethodResponse &) { answered = true; });
    // No event loop has run since invokeMethod, so both flags must still be false: neither the
    // handler nor the callback may run inside the call itself.
    QVERIFY(!handled);
    QVERIFY(!answered);
    QTRY_VERIFY(answered);
}

void MethodChannelTest::missingHandlerIsNotImplemented()
{
    BinaryMessenger messenger;
    MethodChannel channel(channelName, &messenger);
    QCOMPARE(call(channel, QStringLiteral("m")).kind, MethodResponse::Kind::NotImplemented);

    channel.setMethodCallHandler([](const MethodCall &, std::unique_ptr<MethodResult> result) { result->success(); });
    QCOMPARE(call(channel, QStringLiteral("m")).kind, MethodResponse::Kind::Success);
    // An empty handler takes the earlier one away, and the channel answers as it did before one
    // was set.
    channel.setMethodCallHandler({});
    QCOMPARE(call(channel, QStringLiteral("m")).kind, MethodResponse::Kind::NotImplemented);

    // A handler on another channel name does not answer this one.
    MethodChannel other(QStringLiteral("test/other"), &messenger);
    other.setMethodCallHandler([](const MethodCall &, std::unique_ptr<MethodResult> result) { result->success(); });
    QCOMPARE(call(channel, QStringLiteral("m")).kind, MethodResponse::Kind::NotImplemented);

    // Undecodable calls never reach a handler.
    bool reached = false;
    channel.setMethodCallHandler([&](const MethodCall &, std::unique_ptr<MethodResult> result) {
        reached = true;
        result->success();
    });
    // The optional tells an empty reply, which is expected here, from no reply at all.
    std::optional<QByteArray> reply;
    // Sent straight through the messenger, because invokeMethod would encode a valid call. The
    // explicit length passes exactly these two bytes.
    messenger.send(channelName, QByteArray("\x07\x09", 2), [&](const QByteArray &r) { reply = r; });
    QTRY_VERIFY(reply.has_value());
    QVERIFY(reply->isEmpty());
    QVERIFY(!reached);
}

// Handlers belong to the messenger under the channel's name, not to the MethodChannel object that
// set them. The owner is destroyed at the end of the inner block, and a second channel of the same
// name still reaches its handler.
void MethodChannelTest::handlerOutlivesItsChannel()
{
    BinaryMessenger messenger;
    {
        MethodChannel owner(channelName, &messenger);
        owner.setMethodCallHandler(
            [](const MethodCall &, std::unique_ptr<MethodResult> result) { result->success(true); });
    }
    const MethodResponse response = call(MethodChannel(channelName, &messenger), QStringLiteral("m"));
    QCOMPARE(response.kind, MethodResponse::Kind::Success);
    QVERIFY(response.value == EncodableValue(true));
}

void MethodChannelTest::messengerGoneIsNotImplemented()
{
    auto messenger = std::make_unique<BinaryMessenger>();
    MethodChannel channel(channelName, messenger.get());
    channel.setMethodCallHandler([](const MethodCall &, std::unique_ptr<MethodResult> result) { result->success(); });
    // The channel outlives its messenger here, and invoking it must still produce an answer
    // instead of using the destroyed object.
    messenger.reset();
    QCOMPARE(call(channel, QStringLiteral("m")).kind, MethodResponse::Kind::NotImplemented);
}

class EngineHostTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void entryPointRunsWithTheEngineMessenger();
    void registryKeepsFirstRegistrationOrder();
    void updateFolderIsPrivate();
};

namespace {
// The entry point is a plain function without captures, so it leaves what it saw in these two
// variables for the test to compare.
BinaryMessenger *messengerSeenByEntryPoint = nullptr;
QWidget *parentSeenByEntryPoint = nullptr;

QWidget *testEntryPoint(QWidget *parent)
{
    messengerSeenByEntryPoint = Engine::messenger();
    parentSeenByEntryPoint = parent;
    auto *root = new QLabel(QStringLiteral("root"), parent);
    root->setObjectName(QStringLiteral("testRootView"));
    return root;
}
} // namespace

void EngineHostTest::entryPointRunsWithTheEngineMessenger()
{
    messengerSeenByEntryPoint = nullptr;
    auto controller = std::make_unique<EngineViewController>(&testEntryPoint);
    QVERIFY(controller->messenger() != nullptr);
    QCOMPARE(messengerSeenByEntryPoint, controller->messenger());
    QCOMPARE(parentSeenByEntryPoint, controller.get());
    QCOMPARE(controller->rootView(), controller->findChild<QWidget *>(QStringLiteral("testRootView")));
    QCOMPARE(Engine::messenger(), controller->messenger());

    // Engine::messenger() follows the controller's life: once the controller is destroyed it must
    // give null, not the old pointer.
    controller.reset();
    QCOMPARE(Engine::messenger(), nullptr);
}

// The names are registered as B, A, C so that a sorted list (A, B, C) would fail. Asking for B
// again returns the same registrar and adds no entry, and that pointer stays usable after C is
// added.
void EngineHostTest::registryKeepsFirstRegistrationOrder()
{
    BinaryMessenger messenger;
    PluginRegistry registry(&messenger);
    PluginRegistrar *first = registry.registrarForPlugin(QStringLiteral("B"));
    registry.registrarForPlugin(QStringLiteral("A"));
    QCOMPARE(registry.registrarForPlugin(QStringLiteral("B")), first);
    registry.registrarForPlugin(QStringLiteral("C"));

    QCOMPARE(registry.registeredPlugins(), (QStringList{"B", "A", "C"}));
    QCOMPARE(first->pluginName(), QStringLiteral("B"));
    QCOMPARE(first->messenger(), &messenger);
}

void EngineHostTest::updateFolderIsPrivate()
{
    // Owner-only access is 0700 in octal. Qt also reports the current user's rights through the
    // User flags, so the comparisons below mask those out; any group or other bit left over fails
    // them.
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const QString folder = sharedUpdateFolderPath();
    QCOMPARE(QFileInfo(folder).fileName(), QStringLiteral("korvelin_admin_updates"));
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(QFileInfo(folder).isWritable());
    QCOMPARE(QFileInfo(folder).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
             ownerOnly);

    // Never in the temporary directory every user can write to.
    QVERIFY2(!QFileInfo(folder).canonicalFilePath().startsWith(QFileInfo(QDir::tempPath()).canonicalFilePath() + u'/'),
             qPrintable(folder));

    // A folder left with looser permissions (a manual chmod) is made private again.
    QVERIFY(QFile::setPermissions(folder, ownerOnly | QFileDevice::ReadOther | QFileDevice::ExeOther));
    // Asking for the path is what repairs the folder: the mode was just loosened to 0705, and this
    // call must bring it back to 0700 before the next check reads it.
    QCOMPARE(sharedUpdateFolderPath(), folder);
    QCOMPARE(QFileInfo(folder).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
             ownerOnly);
}

KORVELIN_TEST(MethodChannelTest)
KORVELIN_TEST(EngineHostTest)
#include "method_channel_test.moc"
