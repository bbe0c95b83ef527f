#include "board_fixture.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "screens/live_orders/live_order_board_neighbours.h"
#include "screens/live_orders/live_order_card.h"
#include "screens/live_orders/live_order_stage_chip.h"
#include "screen_models/live_orders/live_orders_board_model.h"
#include "screens/live_orders_screen.h"
#include "services/admin_appearance_service.h"
#include "widgets/app_feedback.h"
#include "api/admin_api_core.h"
#include "utils/async/with_timeout.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"
#include "widgets/centered_tab_strip.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QScrollBar>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QWheelEvent>

namespace {

QByteArray richOrder(const QString &id, const QString &status, const QByteArray &extra = {})
{
    QByteArray more = "\"orderNumber\":\"24" + id.right(1).toUtf8()
        + "\",\"total\":1850,\"paymentMethod\":\"cash\",\"createdAt\":\"2026-12-16T07:40:00Z\","
          "\"customerAddressLine\":\"House 12, Street 4, DHA Phase 5, Lahore\","
          "\"items\":[{\"name\":\"Chicken Karahi\",\"quantity\":2,\"unitPrice\":650,"
          "\"selections\":{\"Spice Level\":\"Hot\",\"Size\":\"Half\"}},"
          "{\"name\":\"Garlic Naan\",\"quantity\":4,\"unitPrice\":60},{\"name\":\"Raita\"}]";
    if (!extra.isEmpty())
        more += ',' + extra;
    return orderJson(id, status, more);
}

// Markup a customer or a server could put in any text field: drawn, it loads a local file and
// shows large red text.
const QByteArray kMarkup = "<img src='/tmp/korvelin-probe.png'><font size=7 color=red>BIG</font>";

// Every label and tooltip under the root shows outside text as the text it is.
void expectNoMarkupRendered(QWidget *root)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        const bool rendersMarkup = label->textFormat() == Qt::RichText
            || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        if (rendersMarkup)
            QVERIFY2(!label->text().contains(QLatin1String("<img")), qPrintable(label->objectName()));
    }
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        QVERIFY2(!widget->toolTip().contains(QLatin1String("<img")), qPrintable(widget->objectName()));
        QVERIFY2(widget->toolTip().size() < 1000, qPrintable(widget->objectName()));
    }
}

QStringList cardIds(LiveOrdersScreen &screen)
{
    QStringList ids;
    for (LiveOrderCard *card : screen.grid()->cards())
        ids << card->orderId();
    return ids;
}

// Nothing the board asked for is on its way: neither the stage counts nor the stage's own
// listing. The fake clock jumps only then, since a jump past a request's time limit fails a
// listing the server is still answering.
bool boardAtRest(LiveOrdersScreen &screen)
{
    const LiveOrdersBoardModel *board = screen.board();
    return QTest::qWaitFor(
        [board] { return !board->isCountsRefreshing() && (!board->ordersStream() || !board->ordersStream()->isFetching()); },
        30000);
}

// Paints and zero-timer work already asked for are done.
void settle()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

LiveOrderStageChip *chip(LiveOrdersScreen &screen, const QString &member)
{
    return screen.findChild<LiveOrderStageChip *>(QStringLiteral("live-orders-stage-") + member);
}

// Riders as the rider service would report them, and a record of what the cards asked.
class ScriptedNeighbours : public LiveOrderBoardNeighbours
{
public:
    bool tracksRiderAssignment(const bj::object &source) const override
    {
        const QString status = LiveOrderMaps::status(source);
        return status == u"READY" || status == u"DISPATCHED";
    }
    bool needsRiderCheck(const bj::object &) const override { return true; }
    LiveOrderCardRiderState riderStateFor(const bj::object &source) const override
    {
        return states.value(LiveOrderMaps::orderId(source));
    }
    std::optional<bool> activeRiders() const override { return active; }
    void refreshActiveRiders() override { ++probes; }
    void refreshRiderAssignments(const QList<bj::object> &sources, bool force) override
    {
        for (const bj::object &source : sources)
            refreshed << LiveOrderMaps::orderId(source) + (force ? QStringLiteral("!") : QString());
    }
    void assignReadyOrder(const QString &orderId, const bj::object &) override { assigned << orderId; }
    void contactAssignedRider(const bj::object &, const QString &riderId, bool whatsApp) override
    {
        contacted << riderId + (whatsApp ? QStringLiteral(":wa") : QStringLiteral(":call"));
    }

    QHash<QString, LiveOrderCardRiderState> states;
    std::optional<bool> active;
    int probes = 0;
    QStringList refreshed;
    QStringList assigned;
    QStringList contacted;
};

LiveOrderCardRiderState known(const QString &riderId = {}, const QString &name = {}, bool failed = false)
{
    LiveOrderCardRiderState s;
    s.checking = false;
    s.failed = failed;
    if (!failed)
        s.assignment = LiveOrderRiderAssignment{riderId, name};
    return s;
}

void showBranch(BoardFixture &f, const QString &name)
{
    f.backend.on("GET", "/api/v1/menu/branches/me",
                 FakeBackend::json(200, "{\"branches\":[{\"id\":\"" + kBoardBranch.toUtf8() + "\",\"name\":\"" + name.toUtf8() + "\"}]}"));
    f.backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, "{\"content\":[]}"));
    f.clock.setNow(QDateTime(QDate(2026, 12, 16), QTime(8, 5), Qt::UTC));
}

// A board shown at 1100 px whose stage strip is left scrolled to its end, as the user can leave
// it; the strip's offset is remembered for the next board.
void leaveTheStripAtItsEnd()
{
    LiveOrdersScreen before;
    before.resize(1100, 760);
    before.show();
    QVERIFY(QTest::qWaitForWindowExposed(&before));
    QScrollBar *bar = before.findChild<CenteredTabStrip *>(QStringLiteral("live-orders-stage-tabs"))->horizontalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
}

} // namespace

class BoardScreenTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { AppMotion::setAnimationsEnabled(false); }
    void cleanup()
    {
        FormFactorRules::setForced(std::nullopt);
        AppFeedback::resetForTesting();
    }

    // The message box and rows by board state; skeletons only while waiting.
    void contentStates_data()
    {
        QTest::addColumn<int>("bucket");
        QTest::addColumn<bool>("waiting");
        QTest::addColumn<int>("error"); // 0 none, 1 time-out, 500, 404
        QTest::addColumn<bool>("hasRows");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("showRows");
        QTest::addColumn<bool>("paging"); // a further page loads and a retry is possible
        const int newOrders = int(AdminOrderBucket::newOrders);
        const int delivered = int(AdminOrderBucket::delivered);
        const int cancelled = int(AdminOrderBucket::cancelled);
        const QString interrupted = "Connection interrupted. Showing last loaded orders; retrying automatically.";
        const QString unable = "Unable to load orders. Retrying automatically.";
        QTest::newRow("waiting") << newOrders << true << 0 << false << "" << false << false;
        QTest::newRow("rows") << newOrders << false << 0 << true << "" << true << false;
        QTest::newRow("empty open stage") << newOrders << false << 0 << false << "No orders in this stage right now." << false << false;
        QTest::newRow("empty delivered") << delivered << false << 0 << false << "No delivered orders for this filter." << false << false;
        QTest::newRow("empty cancelled") << cancelled << false << 0 << false << "No cancelled orders for this filter." << false << false;
        QTest::newRow("time-out keeps rows") << newOrders << false << 1 << true << interrupted << true << false;
        QTest::newRow("server error keeps rows") << newOrders << false << 500 << true << interrupted << true << false;
        QTest::newRow("time-out without rows") << newOrders << false << 1 << false << unable << false << false;
        QTest::newRow("delivered paging") << delivered << false << 0 << true << "" << true << true;
        QTest::newRow("open stage never pages") << newOrders << false << 0 << true << "" << true << true;
        QTest::newRow("404 drops rows") << newOrders << false << 404 << true << unable << false << false;
    }
    void contentStates()
    {
        QFETCH(int, bucket);
        QFETCH(bool, waiting);
        QFETCH(int, error);
        QFETCH(bool, hasRows);
        std::exception_ptr e;
        if (error == 1)
            e = std::make_exception_ptr(TimeoutError(QStringLiteral("GET orders")));
        else if (error)
            e = std::make_exception_ptr(AdminApiException(QStringLiteral("x"), error));
        QFETCH(bool, paging);
        const LiveOrdersContentState s = LiveOrdersScreen::contentStateFor(AdminOrderBucket(bucket), waiting, e, hasRows, paging, paging);
        QCOMPARE(s.waiting, waiting);
        QTEST(s.message, "message");
        QTEST(s.showRows, "showRows");
        const bool terminal = isTerminalBucket(AdminOrderBucket(bucket));
        QCOMPARE(s.loadingMore, paging && terminal && !waiting);
        QCOMPARE(s.retryLoadMore, paging && terminal && !waiting);
    }

    void chipCounts()
    {
        using B = AdminOrderBucket;
        // Not selected: the stored count, uncapped, or 0.
        QCOMPARE(LiveOrdersScreen::chipCount(B::ready, B::newOrders, 250, 3), 250);
        QCOMPARE(LiveOrdersScreen::chipCount(B::ready, B::newOrders, std::nullopt, 3), 0);
        // Selected open stage: the count passed in; terminal stages prefer their stored count.
        QCOMPARE(LiveOrdersScreen::chipCount(B::newOrders, B::newOrders, 7, 3), 3);
        QCOMPARE(LiveOrdersScreen::chipCount(B::delivered, B::delivered, 40, 10), 40);
        QCOMPARE(LiveOrdersScreen::chipCount(B::delivered, B::delivered, std::nullopt, 10), 10);
    }

    // First load shows skeletons; a stage never loaded shows its empty text at once instead.
    void firstLoadThenStages()
    {
        BoardFixture f;
        f.setListingDelay(400);
        f.setStage("NEW", rows({richOrder("o1", "PLACED"), richOrder("o2", "ACCEPTED")}));
        FormFactorRules::setForced(FormFactor::desktop);
        LiveOrdersScreen screen;
        screen.resize(1600, 1000);
        screen.show();
        QVERIFY(screen.contentState().waiting);
        QWidget *skeleton = screen.findChild<QWidget *>(QStringLiteral("live-orders-skeleton"));
        QVERIFY(skeleton && skeleton->isVisible());
        QCOMPARE(skeleton->findChildren<QWidget *>(QStringLiteral("live-orders-skeleton-card")).size(), 6);
        QTRY_COMPARE(cardIds(screen), (QStringList{"o1", "o2"}));
        QVERIFY(!skeleton->isVisible());
        QCOMPARE(chip(screen, "newOrders")->count(), 2);

        QTest::mouseClick(chip(screen, "preparing"), Qt::LeftButton);
        QCOMPARE(screen.board()->selectedBucket(), AdminOrderBucket::preparing);
        QVERIFY(!screen.contentState().waiting);
        QCOMPARE(screen.contentState().message, QStringLiteral("No orders in this stage right now."));
        QVERIFY(!skeleton->isVisible());
        QVERIFY(chip(screen, "preparing")->isSelected());

        // The delivered window starts at Today; a pill changes it; coming back resets it.
        QTest::mouseClick(chip(screen, "delivered"), Qt::LeftButton);
        auto *week = screen.findChild<QPushButton *>(QStringLiteral("live-orders-filter-week"));
        QVERIFY(week->isVisible());
        QVERIFY(screen.findChild<QPushButton *>(QStringLiteral("live-orders-filter-today"))->isChecked());
        QTest::mouseClick(week, Qt::LeftButton);
        QCOMPARE(screen.board()->deliveredFilter(), DeliveredFilter::week);
        QVERIFY(week->isChecked());
        QTest::mouseClick(chip(screen, "cancelled"), Qt::LeftButton);
        QTest::mouseClick(chip(screen, "delivered"), Qt::LeftButton);
        QCOMPARE(screen.board()->deliveredFilter(), DeliveredFilter::today);
        QVERIFY(!week->isChecked());
        QTest::mouseClick(chip(screen, "newOrders"), Qt::LeftButton);
        QVERIFY(!week->isVisible());
    }

    // A time-out after rows keeps them under the connection message; a later answer clears it.
    void transientErrorKeepsRows()
    {
        BoardFixture f;
        f.setStage("NEW", rows({richOrder("o1", "PLACED")}));
        FormFactorRules::setForced(FormFactor::desktop);
        LiveOrdersScreen screen;
        screen.resize(1400, 900);
        screen.show();
        QTRY_COMPARE(cardIds(screen), QStringList{"o1"});
        f.setStageReply("NEW", FakeBackend::json(503, R"({"message":"down"})"));
        QVERIFY(boardAtRest(screen));
        f.clock.advance(std::chrono::seconds(30));
        QTRY_VERIFY(screen.contentState().message.startsWith(QStringLiteral("Connection interrupted")));
        QVERIFY(screen.grid()->isVisible());
        QCOMPARE(cardIds(screen), QStringList{"o1"});

        f.setStageReply("NEW", FakeBackend::json(404, R"({"message":"gone"})"));
        QVERIFY(boardAtRest(screen));
        f.clock.advance(std::chrono::seconds(30));
        QTRY_COMPARE(screen.contentState().message, QStringLiteral("Unable to load orders. Retrying automatically."));
        QVERIFY(!screen.grid()->isVisible());
    }

    // A refresh rebuilds only the card whose order changed; the others keep their widgets.
    void refreshRebuildsOnlyChangedCards()
    {
        BoardFixture f;
        f.setStage("NEW", numberedRows("o", 5, "PLACED"));
        FormFactorRules::setForced(FormFactor::desktop);
        // Without riders: their late answers would rebuild cards of their own accord.
        LiveOrderBoardNeighbours noRiders;
        LiveOrdersScreen screen(nullptr, &noRiders);
        screen.resize(1400, 900);
        screen.show();
        QTRY_COMPARE(screen.grid()->cards().size(), 5);
        const QList<LiveOrderCard *> before = screen.grid()->cards();
        QList<int> builds;
        for (LiveOrderCard *card : before)
            builds << card->buildCount();

        QByteArrayList list;
        for (int i = 1; i <= 5; ++i)
            list << orderJson("o" + QString::number(i), i == 3 ? "ACCEPTED" : "PLACED");
        f.setStage("NEW", '[' + list.join(',') + ']');
        QVERIFY(boardAtRest(screen));
        f.clock.advance(std::chrono::seconds(30));
        QTRY_COMPARE(screen.grid()->card("o3")->data().status, QStringLiteral("ACCEPTED"));
        QCOMPARE(screen.grid()->cards(), before);
        for (int i = 0; i < before.size(); ++i)
            QCOMPARE(before.at(i)->buildCount(), builds.at(i) + (i == 2 ? 1 : 0));

        // The same listing again rebuilds nothing. The stage's own answer is the one that could
        // (the counts list the stage too): the cards are checked once it has been handled.
        QVERIFY(boardAtRest(screen));
        QSignalSpy listed(screen.board()->ordersStream(), &OrderListStream::ordersReceived);
        f.clock.advance(std::chrono::seconds(30));
        QTRY_COMPARE(listed.size(), 1);
        settle();
        for (int i = 0; i < before.size(); ++i)
            QCOMPARE(before.at(i)->buildCount(), builds.at(i) + (i == 2 ? 1 : 0));
    }

    // A poll that brings the same orders and counts paints nothing of the board: no card, no
    // stage chip.
    void unchangedPollPaintsNothing()
    {
        BoardFixture f;
        f.setStage("NEW", numberedRows("o", 5, "PLACED"));
        FormFactorRules::setForced(FormFactor::desktop);
        LiveOrderBoardNeighbours noRiders;
        LiveOrdersScreen screen(nullptr, &noRiders);
        screen.resize(1400, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTRY_COMPARE(screen.grid()->cards().size(), 5);
        // The first counts change the chips: they are in and drawn before the paints are counted.
        QVERIFY(boardAtRest(screen));
        settle();

        struct PaintCount : QObject {
            QPointer<QWidget> root;
            QStringList painted;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::Paint && watched->isWidgetType() && root
                    && root->isAncestorOf(static_cast<QWidget *>(watched)))
                    painted << watched->objectName();
                return false;
            }
        } paints;
        // The board's own area (the drawer beside it follows the new-order monitor).
        paints.root = screen.findChild<QAbstractScrollArea *>(QStringLiteral("live-orders-scroll"));
        QVERIFY(paints.root);
        qApp->installEventFilter(&paints);
        QSignalSpy listed(screen.board()->ordersStream(), &OrderListStream::ordersReceived);
        QSignalSpy counted(screen.board(), &LiveOrdersBoardModel::countsChanged);
        f.clock.advance(std::chrono::seconds(30));
        // The stage's own poll and the counts, both answered and handled.
        QVERIFY(screen.board()->isCountsRefreshing());
        QTRY_COMPARE(listed.size(), 1);
        QVERIFY(boardAtRest(screen));
        settle();
        QCOMPARE(counted.size(), 0);
        qApp->removeEventFilter(&paints);
        QVERIFY2(paints.painted.isEmpty(), qPrintable(paints.painted.join(u',')));
    }

    // A stage of many orders builds with its listing only the cards the screen shows; the
    // others follow in later turns, so the first rows are not held up by the rest.
    void cardsInViewFirst()
    {
        BoardFixture f;
        QByteArrayList orders;
        for (int i = 1; i <= 60; ++i)
            orders << richOrder(QStringLiteral("o%1").arg(i), "PLACED");
        f.setStage("NEW", '[' + orders.join(',') + ']');
        FormFactorRules::setForced(FormFactor::desktop);
        LiveOrderBoardNeighbours noRiders;
        LiveOrdersScreen screen(nullptr, &noRiders);
        screen.resize(1400, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        int builtWithListing = -1;
        int inView = 0;
        int perRow = 0;
        connect(screen.board(), &LiveOrdersBoardModel::stageRowsChanged, &screen, [&] {
            if (builtWithListing >= 0 || screen.board()->stageRows().size() < 60)
                return;
            builtWithListing = int(screen.grid()->cards().size());
            perRow = screen.grid()->columns();
            QAbstractScrollArea *area = nullptr;
            for (QWidget *w = screen.grid(); w && !area; w = w->parentWidget())
                area = qobject_cast<QAbstractScrollArea *>(w);
            const QRect view(area->viewport()->mapToGlobal(QPoint(0, 0)), area->viewport()->size());
            for (LiveOrderCard *card : screen.grid()->cards()) {
                if (QRect(card->mapToGlobal(QPoint(0, 0)), card->size()).intersects(view))
                    ++inView;
            }
        });
        QTRY_VERIFY(builtWithListing >= 0);
        QVERIFY(inView > 0);
        // Every card in view, and at most the rest of the last row the view reaches into.
        QVERIFY2(builtWithListing <= inView + perRow,
                 qPrintable(QStringLiteral("%1 built, %2 in view").arg(builtWithListing).arg(inView)));
        QVERIFY(screen.grid()->pendingCards() > 0);
        QTRY_COMPARE(screen.grid()->cards().size(), 60);
        QCOMPARE(screen.grid()->pendingCards(), 0);
    }

    // The card's press goes to the status action; a running action disables it.
    void primaryButtonSendsAction()
    {
        BoardFixture f;
        f.setStage("NEW", rows({richOrder("o1", "PLACED")}));
        f.setStatusReply("o1", FakeBackend::json(200, R"({"status":"ACCEPTED"})"));
        FormFactorRules::setForced(FormFactor::desktop);
        LiveOrdersScreen screen;
        screen.resize(1400, 900);
        screen.show();
        QTRY_COMPARE(cardIds(screen), QStringList{"o1"});
        LiveOrderCard *card = screen.grid()->card("o1");
        auto *primary = card->findChild<QPushButton *>(QStringLiteral("order-card-primary"));
        QVERIFY(primary);
        QCOMPARE(primary->text(), QStringLiteral("Accept"));
        QTest::mouseClick(primary, Qt::LeftButton);
        QTRY_COMPARE(f.statusRequests("o1"), 1);
        QTRY_COMPARE(screen.grid()->card("o1")->data().status, QStringLiteral("ACCEPTED"));
        QCOMPARE(screen.grid()->card("o1")->findChild<QPushButton *>(QStringLiteral("order-card-primary"))->text(),
                 QStringLiteral("Start Cooking"));
    }

    // Cards far from the screen draw their buttons and labels instead of holding widgets for
    // them; the pointer, Tab or scrolling near makes them real again.
    void farCardsDrawTheirControls()
    {
        BoardFixture f;
        QByteArrayList orders;
        for (int i = 1; i <= 40; ++i)
            orders << richOrder(QStringLiteral("o%1").arg(i), "PLACED");
        f.setStage("NEW", '[' + orders.join(',') + ']');
        FormFactorRules::setForced(FormFactor::desktop);
        LiveOrdersScreen screen;
        screen.resize(1400, 900);
        screen.show();
        QTRY_COMPARE(cardIds(screen).size(), 40);
        LiveOrderCard *first = screen.grid()->card("o1");
        LiveOrderCard *last = screen.grid()->card("o40");
        QTRY_VERIFY(!last->controlsLive());
        QVERIFY(first->controlsLive());
        QVERIFY(first->findChild<QPushButton *>(QStringLiteral("order-card-primary")));
        QVERIFY(first->findChild<QLabel *>(QStringLiteral("order-card-total")));
        QVERIFY(last->findChildren<QPushButton *>().isEmpty());
        QVERIFY(last->findChildren<QLabel *>().isEmpty());
        QVERIFY(last->accessibleName().contains(QStringLiteral("Total PKR")));
        QCOMPARE(last->focusPolicy(), Qt::TabFocus);

        // The pointer entering a drawn card makes its controls, which look as drawn and act as
        // ever.
        const QImage drawn = last->grab().toImage();
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(last, &enter);
        QVERIFY(last->controlsLive());
        if (last->grab().toImage() != drawn) {
            drawn.save(QDir::temp().filePath(QStringLiteral("board-drawn-card.png")));
            last->grab().save(QDir::temp().filePath(QStringLiteral("board-live-card.png")));
            QFAIL("the live card looks other than the drawn one");
        }
        auto *primary = last->findChild<QPushButton *>(QStringLiteral("order-card-primary"));
        QVERIFY(primary);
        QCOMPARE(primary->text(), QStringLiteral("Accept"));

        // Tab reaching a drawn card hands the focus to its first real control.
        LiveOrderCard *far = screen.grid()->card("o39");
        QVERIFY(!far->controlsLive());
        screen.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        far->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(far->controlsLive());
        QVERIFY(QApplication::focusWidget() && far->isAncestorOf(QApplication::focusWidget()));

        // Scrolled to the end, the last cards are real and the first ones drawn, settled once
        // the scrolling pauses.
        QAbstractScrollArea *area = nullptr;
        for (QWidget *w = screen.grid(); w && !area; w = w->parentWidget())
            area = qobject_cast<QAbstractScrollArea *>(w);
        QVERIFY(area);
        far->clearFocus();
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        QTRY_VERIFY(!first->controlsLive());
        QVERIFY(first->findChildren<QPushButton *>().isEmpty());
        QVERIFY(screen.grid()->card("o38")->findChild<QPushButton *>(QStringLiteral("order-card-details")));
    }

    // Items preview: two lines, the link to the rest, and selection badges by form factor.
    void cardPreview_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<int>("badges");
        QTest::addColumn<QString>("more");
        QTest::newRow("desktop") << false << 5 << "More: 3";
        QTest::newRow("phone") << true << 7 << "More: 1";
    }
    void cardPreview()
    {
        QFETCH(bool, phone);
        BoardFixture f;
        const QByteArray seven = R"("items":[{"name":"Platter","quantity":1,"selections":{"a":"1","b":"2","c":"3","d":"4","e":"5","f":"6","g":"7"}},)"
                                 R"({"name":"Tea"},{"name":"Naan"}])";
        f.setStage("NEW", rows({orderJson("o1", "PLACED", seven)}));
        FormFactorRules::setForced(phone ? FormFactor::phone : FormFactor::desktop);
        LiveOrdersScreen screen;
        screen.resize(phone ? 420 : 1400, 900);
        screen.show();
        QTRY_COMPARE(cardIds(screen), QStringList{"o1"});
        LiveOrderCard *card = screen.grid()->card("o1");
        QCOMPARE(card->findChildren<QWidget *>(QStringLiteral("order-card-item")).size(), 2);
        QCOMPARE(card->findChild<QPushButton *>(QStringLiteral("order-card-more-items"))->text(),
                 QStringLiteral("+1 more item →"));
        const QList<QWidget *> badges = card->findChildren<QWidget *>(QStringLiteral("order-card-selection"));
        QTEST(int(badges.size()), "badges");
        QTEST(badges.last()->accessibleName(), "more");
    }

    // Order number, customer, address, payment, item names and selections all carry markup; a
    // 5,000-character address makes a tooltip no longer than a screen.
    void cardShowsMarkupAsText()
    {
        BoardFixture f;
        const QByteArray m = kMarkup;
        const QByteArray longAddress(5000, 'a');
        const QByteArray extra = "\"orderNumber\":\"" + m + "\",\"customerName\":\"" + m + "\",\"customerPhone\":\"" + m
            + "\",\"paymentMethod\":\"" + m + "\",\"customerAddressLine\":\"" + m + longAddress
            + "\",\"items\":[{\"name\":\"" + m + "\",\"quantity\":2,\"unitPrice\":650,\"selections\":{\""
            + m + "\":\"" + m + "\"}},{\"name\":\"" + m + "\",\"lineTotal\":90}]";
        f.setStage("NEW", rows({orderJson("o1", "PLACED", extra)}));
        LiveOrdersScreen screen;
        screen.resize(1400, 900);
        screen.show();
        QTRY_COMPARE(cardIds(screen), QStringList{"o1"});
        LiveOrderCard *card = screen.grid()->card("o1");
        QVERIFY(!card->findChildren<QLabel *>().isEmpty());
        expectNoMarkupRendered(card);
        const QWidget *address = card->findChild<QWidget *>(QStringLiteral("order-card-address"));
        QVERIFY(address && !address->toolTip().isEmpty());
    }

    // The rider section of a card: notice, contact, retry, and the primary press routed by state.
    void riderSection()
    {
        BoardFixture f;
        f.setStage("READY", rows({richOrder("r1", "READY"), richOrder("r2", "READY"), richOrder("r3", "READY")}));
        ScriptedNeighbours riders;
        riders.states.insert("r1", known());
        riders.states.insert("r2", known("rid-7", " Bilal "));
        riders.states.insert("r3", known({}, {}, true));
        riders.active = true;
        FormFactorRules::setForced(FormFactor::desktop);
        LiveOrdersScreen screen(nullptr, &riders);
        screen.resize(1400, 900);
        screen.show();
        QTest::mouseClick(chip(screen, "ready"), Qt::LeftButton);
        QTRY_COMPARE(screen.grid()->cards().size(), 3);
        // Every tracked order is looked up after the frame.
        QTRY_COMPARE(riders.refreshed, (QStringList{"r1", "r2", "r3"}));

        LiveOrderCard *free = screen.grid()->card("r1");
        QVERIFY(!free->findChild<QWidget *>("rider-progress-r1"));
        auto *assign = free->findChild<QPushButton *>("order-card-primary");
        QCOMPARE(assign->text(), QStringLiteral("Assign to rider"));
        QTest::mouseClick(assign, Qt::LeftButton);
        QTRY_COMPARE(riders.assigned, QStringList{"r1"});

        LiveOrderCard *taken = screen.grid()->card("r2");
        QVERIFY(taken->findChild<QWidget *>("rider-progress-r2"));
        QCOMPARE(taken->findChild<QLabel *>("rider-progress-text")->text(), QStringLiteral("Waiting for rider pickup"));
        QCOMPARE(taken->findChild<QLabel *>("rider-progress-name")->text(), QStringLiteral("Bilal"));
        QCOMPARE(taken->findChild<QPushButton *>("order-card-primary")->text(), QStringLiteral("Dispatch"));
        QTest::mouseClick(taken->findChild<QPushButton *>("order-card-whatsapp-rider"), Qt::LeftButton);
        QTRY_COMPARE(riders.contacted, QStringList{"rid-7:wa"});

        LiveOrderCard *failed = screen.grid()->card("r3");
        QCOMPARE(failed->findChild<QLabel *>("rider-progress-text")->text(),
                 QStringLiteral("Could not check rider assignment"));
        QVERIFY(!failed->findChild<QPushButton *>("order-card-primary"));
        QTest::mouseClick(failed->findChild<QPushButton *>("order-card-retry-rider"), Qt::LeftButton);
        QTRY_VERIFY(riders.refreshed.contains("r3!"));

        // Availability unknown: the press runs the probe again instead of assigning.
        riders.active.reset();
        const int probes = riders.probes;
        Q_EMIT riders.changed();
        auto *retry = screen.grid()->card("r1")->findChild<QPushButton *>("order-card-primary");
        QCOMPARE(retry->text(), QStringLiteral("Retry rider check"));
        QTest::mouseClick(retry, Qt::LeftButton);
        QTRY_COMPARE(riders.probes, probes + 1);
        QCOMPARE(riders.assigned, QStringList{"r1"});
        QVERIFY(!saveScreenshot(&screen, QStringLiteral("board_screen/riders")).isEmpty());
    }

    // Header badge, total amount and Cancel move under their neighbours on narrow cards.
    void cardWidthRules_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("badgeBelow");
        QTest::addColumn<bool>("amountBelow");
        QTest::addColumn<bool>("cancelBelow");
        QTest::newRow("roomy") << 420 << false << false << false;
        QTest::newRow("300") << 300 << true << false << true;
        QTest::newRow("narrow") << 230 << true << true << true;
    }
    void cardWidthRules()
    {
        QFETCH(int, width);
        LiveOrderCard card({}, {});
        const bj::object row = obj(richOrder("o1", "PLACED"));
        LiveOrderCardContext context;
        card.update(row, row, context);
        card.resize(width, card.heightForWidth(width));
        card.show();
        QCoreApplication::processEvents();
        const auto yOf = [&](const char *name) {
            QWidget *w = card.findChild<QWidget *>(QString::fromLatin1(name));
            return w->mapTo(&card, QPoint(0, 0)).y();
        };
        QCOMPARE(card.width(), width);
        QTEST(yOf("order-card-status") > yOf("order-card-number") + 5, "badgeBelow");
        QTEST(card.findChild<QLabel *>("order-card-total")->mapTo(&card, QPoint(0, 0)).x() < width / 3, "amountBelow");
        QTEST(yOf("order-card-cancel") > yOf("order-card-details") + 5, "cancelBelow");
    }

    // At 1100 px the six stage tabs do not fit their strip: the selected one is always in view,
    // also when the strip opens where an earlier board left it.
    void selectedStageTabStaysInView_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("tap");       // the chip tapped; empty: the role's first stage stays
        QTest::addColumn<bool>("leftAtTheEnd"); // a board before this one left its strip at the end
        QTest::newRow("owner taps Cancelled") << "TENANT_OWNER"
                                              << "cancelled" << false;
        QTest::newRow("owner taps Delivered, then Preparing") << "TENANT_OWNER"
                                                              << "delivered|preparing" << false;
        QTest::newRow("dispatcher opens on New Orders") << "DISPATCHER"
                                                        << "" << true;
    }
    void selectedStageTabStaysInView()
    {
        QFETCH(QString, role);
        QFETCH(QString, tap);
        QFETCH(bool, leftAtTheEnd);
        BoardFixture f(role);
        showBranch(f, QStringLiteral("Gulberg"));
        if (leftAtTheEnd) {
            leaveTheStripAtItsEnd();
            if (QTest::currentTestFailed())
                return;
        }
        LiveOrdersScreen screen;
        screen.resize(1100, 760);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        auto *strip = screen.findChild<CenteredTabStrip *>(QStringLiteral("live-orders-stage-tabs"));
        QTRY_VERIFY(strip->horizontalScrollBar()->maximum() > 0);
        for (const QString &member : tap.split(u'|', Qt::SkipEmptyParts)) {
            QTest::mouseClick(chip(screen, member), Qt::LeftButton);
            QVERIFY(chip(screen, member)->isSelected());
        }
        LiveOrderStageChip *selected = nullptr;
        for (QWidget *w : strip->chips()) {
            if (auto *c = qobject_cast<LiveOrderStageChip *>(w); c && c->isSelected())
                selected = c;
        }
        QVERIFY(selected);
        const auto inView = [&] {
            const QRect box(selected->mapTo(strip->viewport(), QPoint()), selected->size());
            return strip->viewport()->rect().contains(box);
        };
        QTRY_VERIFY2(inView(), qPrintable(selected->objectName()));
        // And it stays there through a resize of the window.
        screen.resize(1000, 760);
        QTRY_VERIFY2(inView(), qPrintable(selected->objectName()));
    }

    // A wheel turn over the tabs moves the tabs while they can move; past their end the turn
    // goes on to the page. The board opens where the user meets it: an earlier board left
    // its strip at the end.
    void wheelOverTheStageTabsMovesThem()
    {
        BoardFixture f;
        showBranch(f, QStringLiteral("Gulberg"));
        f.setStage("NEW", numberedRows(QStringLiteral("o"), 12, QStringLiteral("PLACED")));
        leaveTheStripAtItsEnd();
        if (QTest::currentTestFailed())
            return;
        LiveOrdersScreen screen;
        screen.resize(1100, 760);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTRY_COMPARE(cardIds(screen).size(), 12);
        auto *strip = screen.findChild<CenteredTabStrip *>(QStringLiteral("live-orders-stage-tabs"));
        auto *page = screen.findChild<QAbstractScrollArea *>(QStringLiteral("live-orders-scroll"));
        QVERIFY(strip && page);
        QTRY_VERIFY(strip->horizontalScrollBar()->maximum() > 0 && page->verticalScrollBar()->maximum() > 0);
        // A turn of the wheel (forwards) over a tab, handed up the parents as a real turn is
        // until one takes it (a sent event is not handed on).
        const auto turn = [&](int notches) {
            QWidget *over = chip(screen, QStringLiteral("newOrders"));
            QPointF at = QRectF(over->rect()).center();
            const QPointF global = over->mapToGlobal(at);
            for (QWidget *w = over; w; w = w->parentWidget()) {
                QWheelEvent wheel(at, global, QPoint(), QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                                  Qt::NoScrollPhase, false);
                const bool handled = QApplication::sendEvent(w, &wheel);
                if ((handled && wheel.isAccepted()) || w->isWindow())
                    break;
                at = w->mapToParent(at);
            }
        };
        QScrollBar *tabs = strip->horizontalScrollBar();
        const int start = tabs->value();
        turn(1);
        QVERIFY(tabs->value() > start);
        QCOMPARE(page->verticalScrollBar()->value(), 0);
        turn(50);
        QCOMPARE(tabs->value(), tabs->maximum());
        QCOMPARE(page->verticalScrollBar()->value(), 0);
        turn(1);
        QVERIFY(page->verticalScrollBar()->value() > 0);
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QSize>("size");
        QTest::newRow("desktop") << int(FormFactor::desktop) << QSize(1600, 1000);
        QTest::newRow("tablet") << int(FormFactor::tablet) << QSize(1100, 760);
        QTest::newRow("phone") << int(FormFactor::phone) << QSize(420, 900);
    }
    void screenshots()
    {
        QFETCH(int, form);
        QFETCH(QSize, size);
        BoardFixture f;
        showBranch(f, QStringLiteral("Gulberg Main Boulevard"));
        f.setStage("NEW", rows({richOrder("o1", "PLACED"), richOrder("o2", "PLACED", "\"paymentMethod\":\"bank-transfer\""), richOrder("o3", "ACCEPTED", "\"marketplaceOrderId\":\"m-9\""), richOrder("o4", "PLACED", "\"customerAddressLine\":\"Flat 7, Block C, Askari Tower Two, "
                                                                                                                                                                                                                      "Main Canal Bank Road, Near the Old Bridge, Gulberg III, Lahore, Punjab\"")}));
        FormFactorRules::setForced(FormFactor(form));
        LiveOrdersScreen screen;
        screen.resize(size);
        screen.show();
        QTRY_COMPARE(screen.grid()->cards().size(), 4);
        QTRY_COMPARE(screen.subtitle(), QStringLiteral("Gulberg Main Boulevard"));
        QTest::qWait(50);
        QVERIFY(!saveScreenshot(&screen, QStringLiteral("board_screen/") + QTest::currentDataTag()).isEmpty());
        if (form == int(FormFactor::desktop)) {
            // 1600 wide window, side panel: the grid gets less than 1500, so 3 columns.
            QCOMPARE(screen.grid()->columns(), LiveOrderCardRules::columnsForWidth(screen.grid()->width()));
        }
    }
};

KORVELIN_TEST(BoardScreenTest)
#include "board_screen_test.moc"
