/*
 * Tests the helpers that block on a coroutine and save a widget's picture. Small timer coroutines
 * feed runTask and runTaskVoid with a result, an exception and a timeout, and the saved picture is
 * read back from disk.
 */
#include "support/coro_test.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include <QCoroTimer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

QCoro::Task<int> valueAfter(std::chrono::milliseconds wait, int value)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(wait);
    co_await timer;
    co_return value;
}

// Throws after a suspension, so the exception has to travel through the task to reach the caller.
QCoro::Task<void> failAfter(std::chrono::milliseconds wait)
{
    co_await valueAfter(wait, 0);
    throw std::logic_error("boom");
}

} // namespace

class HarnessHelpersTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void runTaskOutcomes();
    void screenshotWritesPng();
};

void HarnessHelpersTest::runTaskOutcomes()
{
    QCOMPARE(runTask(valueAfter(20ms, 7)), 7);
    QCOMPARE(runTask(valueAfter(0ms, 8)), 8);

    bool rethrown = false;
    try {
        runTaskVoid(failAfter(10ms));
    } catch (const std::logic_error &e) {
        rethrown = QByteArray(e.what()) == "boom";
    }
    QVERIFY(rethrown);

    // A task that outlives the limit fails the caller; finishing later must not crash.
    bool timedOut = false;
    try {
        runTask(valueAfter(300ms, 1), 50);
    } catch (const std::runtime_error &) {
        timedOut = true;
    }
    QVERIFY(timedOut);
    // The abandoned task still has about 250 ms to go. Waiting 400 lets its timer fire inside this
    // test, where a crash would be noticed.
    QTest::qWait(400);
}

void HarnessHelpersTest::screenshotWritesPng()
{
    QLabel label(QStringLiteral("Korvelin"));
    label.resize(160, 40);
    const QString path = saveScreenshot(&label, QStringLiteral("harness/label"));
    QVERIFY(path.endsWith(QStringLiteral("/harness/label.png")));
    QVERIFY(QFileInfo(path).isAbsolute());
    const QImage image(path);
    QVERIFY(!image.isNull());
    // The file holds device pixels: at a ratio of 2 the picture is 320 by 80.
    QCOMPARE(image.size(), QSize(160, 40) * label.devicePixelRatioF());
}

KORVELIN_TEST(HarnessHelpersTest)
#include "helpers_test.moc"
