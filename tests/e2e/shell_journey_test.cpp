#include "journey.h"

#include "support/coro_test.h"
#include "support/test_registry.h"

#include "api/api_handler.h"
#include "runner/main_app_window.h"
#include "screens/live_orders/live_order_stage_chip.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/new_order_monitor_service.h"
#include "widgets/admin_drawer.h"
#include "widgets/new_order_sticky_notice.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QSet>

#include <algorithm>

namespace shelljourney {

namespace {

constexpr int kWait = Journey::wait;
// The open board looks for waiting orders every 30 s.
constexpr int kPromptWait = 45000;

NewOrderStickyNotice *noticeOf(const Journey &j)
{
    return j.window() ? j.window()->findChild<NewOrderStickyNotice *>() : nullptr;
}

NewOrderNoticeCard *noticeCard(const Journey &j)
{
    NewOrderStickyNotice *notice = noticeOf(j);
    return notice && notice->isVisible() ? notice->card() : nullptr;
}

QAbstractButton *closeMark(const Journey &j)
{
    NewOrderNoticeCard *card = noticeCard(j);
    return card ? card->findChild<QAbstractButton *>(QStringLiteral("new-order-notice-close")) : nullptr;
}

QString selectedBranch()
{
    return BranchService::instance().selectedBranchIdForApi().value_or(QString());
}

// The number the notice's pill shows, or -1 while it shows none.
int noticePill(const Journey &j)
{
    NewOrderNoticeCard *card = noticeCard(j);
    return card ? card->texts().pill.toInt() : -1;
}

// The count on the shown drawer's Live Orders item, or -1 while no drawer shows one.
int drawerBadge(const Journey &j)
{
    for (const AppDrawerItem *item : j.window()->findChildren<AppDrawerItem *>()) {
        if (item->isVisible() && item->dest() == DrawerDest::liveOrders)
            return item->badgeText().isEmpty() ? 0 : item->badgeText().toInt();
    }
    return -1;
}

int stageCount(const Journey &j, const QString &member)
{
    const auto *chip = j.shown<LiveOrderStageChip>(QStringLiteral("live-orders-stage-") + member);
    return chip ? chip->count() : -1;
}

int shownPrompts(const Journey &j)
{
    int shown = 0;
    for (const QWidget *prompt : j.window()->findChildren<QWidget *>(QStringLiteral("incoming-order-dialog"))) {
        if (prompt->isVisible())
            ++shown;
    }
    return shown;
}

// How many colours a picture holds: a part drawn blank holds one or two.
int colours(const QImage &image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2)
            seen.insert(image.pixel(x, y));
    }
    return int(seen.size());
}

void addWaitingOrder(const Journey &j)
{
    runTask(ApiHandler().request(QStringLiteral("POST"), QUrl(j.baseUrl() + QStringLiteral("/__demo/orders")), HttpHeaders()));
}

// The orders of a branch's first stage as the back end lists them.
QList<bj::object> firstStage(const Journey &j, const QString &branchId)
{
    const HttpHeaders headers{{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + j.accessToken()},
                              {QStringLiteral("X-TenantID"), kDemoTenant}};
    const QUrl url(j.baseUrl() + QStringLiteral("/api/v1/admin/orders?branchId=") + branchId
                   + QStringLiteral("&bucket=NEW&time=ALL&page=0&size=200"));
    const HttpResponse answer = runTask(ApiHandler().get(url, headers));
    const std::optional<bj::value> parsed = parseJson(answer.bodyBytes);
    QList<bj::object> rows;
    if (const bj::array *content = jsonread::asArray(parsed ? jsonread::field(&*parsed, "content") : nullptr)) {
        for (const bj::value &row : *content) {
            if (row.is_object())
                rows.append(row.get_object());
        }
    }
    return rows;
}

int placed(const QList<bj::object> &rows)
{
    return int(std::count_if(rows.cbegin(), rows.cend(),
                             [](const bj::object &row) { return Journey::textAt(row, "status") == u"PLACED"; }));
}

// The prompt on top takes Escape as its close icon.
void escapePrompt(const Journey &j)
{
    QWidget *prompt = j.shown(QStringLiteral("incoming-order-dialog"));
    QVERIFY(prompt);
    QWidget *target = prompt->focusWidget() ? prompt->focusWidget() : prompt;
    QTest::keyClick(target, Qt::Key_Escape);
}

} // namespace

// The tenant owner with orders waiting in three branches: the new-order notice floats over
// every page and dialog without hiding a control, its close mark only hides it, the counts
// agree where they count the same orders, a page opened from the drawer comes in with its
// drawer, and signing out leaves nothing behind on the login page.
class OwnerShellJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(m_j.start(QStringLiteral("shell-owner"))); }
    void init() { m_j.skipAfterFailure(); }
    void cleanup() { m_j.afterStep(); }
    void cleanupTestCase() { m_j.stop(); }

    void signIn()
    {
        JOURNEY_STEP(m_j.signIn(QStringLiteral("owner"), QStringLiteral("demo-owner"), QStringLiteral("dashboard-screen")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_j.bannerRect().isEmpty(), kWait);
        JOURNEY_STEP(m_j.bannerCoversNoControl());
    }

    // The notice sits top right on every page; the header's actions and the branch switcher
    // end before it or move below it, and a dialog that would reach under it starts below it.
    void theNoticeLeavesEveryControlFree()
    {
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-marketplaceOrders"), QStringLiteral("marketplace-orders-screen")));
        QVERIFY(!m_j.bannerRect().isEmpty());
        JOURNEY_STEP(m_j.bannerCoversNoControl());
        QVERIFY(m_j.shown(QStringLiteral("branch-header-switcher")));

        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-walkInOrder"), QStringLiteral("walk-in-order-screen")));
        QVERIFY(!m_j.bannerRect().isEmpty());
        JOURNEY_STEP(m_j.bannerCoversNoControl());
        QVERIFY(m_j.shown(QStringLiteral("walk-in-history-button")));

        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-settings"), QStringLiteral("settings-screen")));
        QVERIFY(!m_j.bannerRect().isEmpty());
        QAbstractButton *addBranch = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((addBranch = m_j.shown<QAbstractButton>(QStringLiteral("business-settings-add-branch"))), kWait);
        JOURNEY_STEP(m_j.clickButton(addBranch));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("branch-form")));
        QVERIFY(!m_j.bannerRect().isEmpty());
        JOURNEY_STEP(m_j.bannerCoversNoControl());
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QWidget *form = m_j.shown(QStringLiteral("branch-form"));
        QApplication::sendEvent(form->focusWidget() ? form->focusWidget() : form, &escape);
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("branch-form")));
    }

    // A page opened from the drawer comes in with its drawer: the page transition pictures
    // the page as it is when pushed, and a drawer made blank there stays away for its length.
    void aPageComesInWithItsDrawer()
    {
        JOURNEY_STEP(m_j.waitForNavigationGuard());
        QAbstractButton *item = m_j.shown<QAbstractButton>(QStringLiteral("drawer-item-editMenu"));
        QVERIFY(item);
        QTest::mouseClick(item, Qt::LeftButton);
        QWidget *page = m_j.window()->findChild<QWidget *>(QStringLiteral("edit-menu-screen"));
        QVERIFY(page);
        auto *panel = page->findChild<QWidget *>(QStringLiteral("admin-persistent-navigation"));
        QVERIFY(panel && panel->isVisibleTo(page));
        const QImage pictured = page->grab(QRect(panel->mapTo(page, QPoint(0, 0)), panel->size())).toImage();
        QVERIFY2(colours(pictured) > 40, qPrintable(QString::number(colours(pictured))));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("edit-menu-screen")));
    }

    // The close mark hides the notice and nothing else: the page, the branch and the route stay.
    void theCloseMarkOnlyHidesTheNotice()
    {
        QTRY_VERIFY_WITH_TIMEOUT(closeMark(m_j), kWait);
        const QString page = m_j.topRouteName();
        const QString branch = selectedBranch();
        // From the keyboard: Return on the focused close mark.
        QAbstractButton *close = closeMark(m_j);
        close->setFocus(Qt::TabFocusReason);
        QTest::keyClick(close, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(m_j.bannerRect().isEmpty(), kWait);
        QTest::qWait(800);
        QCOMPARE(m_j.topRouteName(), page);
        QCOMPARE(selectedBranch(), branch);

        // A new order brings it back. A click that just misses the small round mark (a hair
        // right of its circle, on the card) hides it again too.
        addWaitingOrder(m_j);
        QTRY_VERIFY_WITH_TIMEOUT(closeMark(m_j), kPromptWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("notice-back")));
        close = closeMark(m_j);
        const QPoint beside = close->mapTo(m_j.window(), close->rect().center() + QPoint(12, 0));
        QTest::mouseClick(m_j.window()->windowHandle(), Qt::LeftButton, {}, beside);
        QTRY_VERIFY_WITH_TIMEOUT(m_j.bannerRect().isEmpty(), kWait);
        QTest::qWait(800);
        QCOMPARE(m_j.topRouteName(), page);
        QCOMPARE(selectedBranch(), branch);
        JOURNEY_STEP(m_j.look(QStringLiteral("notice-closed")));
    }

    // The drawer's badge and the notice's pill count the waiting orders of every alerting
    // branch; the board's "New Orders" tab counts the selected branch's whole first stage
    // (waiting and accepted orders): they agree with the back end's own lists.
    void theCountsAgree()
    {
        addWaitingOrder(m_j);
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-liveOrders"), QStringLiteral("live-orders-screen")));
        QTRY_VERIFY_WITH_TIMEOUT(noticePill(m_j) > 0, kPromptWait);
        QTRY_COMPARE_WITH_TIMEOUT(drawerBadge(m_j), noticePill(m_j), kWait);
        QCOMPARE(drawerBadge(m_j), NewOrderMonitorService::instance().pendingOrderCount());
        int waiting = 0;
        for (const QString &branch : {kDemoGulberg, kDemoModelTown, kDemoClifton})
            waiting += placed(firstStage(m_j, branch));
        QTRY_COMPARE_WITH_TIMEOUT(drawerBadge(m_j), waiting, kPromptWait);
        QTRY_COMPARE_WITH_TIMEOUT(stageCount(m_j, QStringLiteral("newOrders")), int(firstStage(m_j, kDemoGulberg).size()), kPromptWait);
        JOURNEY_STEP(m_j.closePrompts());
        JOURNEY_STEP(m_j.look(QStringLiteral("counts")));
    }

    // Logout from a page with loads of its own: the login page shows no message.
    void signOutLeavesNoMessage()
    {
        JOURNEY_STEP(m_j.closePrompts());
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-deliveries"), QStringLiteral("delivery-management-screen")));
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-logout"), QStringLiteral("admin-login-screen")));
        QElapsedTimer watch;
        watch.start();
        while (watch.elapsed() < 3000) {
            QVERIFY2(m_j.lastToast().isEmpty(), qPrintable(m_j.lastToast()));
            QTest::qWait(50);
        }
        QVERIFY(!AdminSession::instance().isSignedIn());
    }

    // A message still up when the user signs out does not follow them to the login page.
    void signOutClearsTheMessageShown()
    {
        JOURNEY_STEP(m_j.signIn(QStringLiteral("owner"), QStringLiteral("demo-owner"), QStringLiteral("dashboard-screen")));
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-liveOrders"), QStringLiteral("live-orders-screen")));
        QWidget *prompt = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((prompt = m_j.shown(QStringLiteral("incoming-order-dialog"))), kPromptWait);
        const QString number = prompt->findChild<QLabel *>(QStringLiteral("incoming-order-number"))->text();
        JOURNEY_STEP(m_j.clickButton(prompt->findChild<QAbstractButton *>(QStringLiteral("incoming-order-primary"))));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Order ") + number + QStringLiteral(" accepted.")));
        JOURNEY_STEP(m_j.closePrompts());
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-logout"), QStringLiteral("admin-login-screen")));
        QVERIFY2(m_j.lastToast().isEmpty(), qPrintable(m_j.lastToast()));
    }

private:
    Journey m_j;
};

// The dispatcher, whose home page is the board: the notice opens a second board over it, and
// still only one "New Order" prompt stands at a time; Escape closes it for later. The counts
// follow the back end.
class DispatcherShellJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(m_j.start(QStringLiteral("shell-dispatcher"))); }
    void init() { m_j.skipAfterFailure(); }
    void cleanup() { m_j.afterStep(); }
    void cleanupTestCase() { m_j.stop(); }

    void signInToTheBoard()
    {
        JOURNEY_STEP(m_j.signIn(QStringLiteral("dispatcher"), QStringLiteral("demo-dispatcher"), QStringLiteral("live-orders-screen")));
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("incoming-order-dialog")), kPromptWait);
        QTRY_VERIFY_WITH_TIMEOUT(noticeCard(m_j), kWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("first-prompt")));
    }

    void oneNewOrderPromptAtATime()
    {
        // The notice opens the board again over the home page's board.
        NewOrderNoticeCard *card = noticeCard(m_j);
        const QPoint middle = card->mapTo(m_j.window(), card->rect().center());
        QTest::mouseClick(m_j.window()->windowHandle(), Qt::LeftButton, {}, middle);
        QTRY_COMPARE_WITH_TIMEOUT(m_j.window()->findChildren<QWidget *>(QStringLiteral("live-orders-screen")).size(), 2, kWait);

        // Both boards look for waiting orders; only one prompt stands.
        QElapsedTimer watch;
        watch.start();
        int most = 0;
        while (watch.elapsed() < 4000) {
            most = std::max(most, shownPrompts(m_j));
            QTest::qWait(20);
        }
        QCOMPARE(most, 1);
        JOURNEY_STEP(m_j.look(QStringLiteral("one-prompt")));

        // Escape closes it for later; the next waiting order follows, again alone.
        const QString first = m_j.shown(QStringLiteral("incoming-order-dialog"))
                                  ->findChild<QLabel *>(QStringLiteral("incoming-order-number"))
                                  ->text();
        JOURNEY_STEP(escapePrompt(m_j));
        const auto another = [&] {
            QWidget *prompt = m_j.shown(QStringLiteral("incoming-order-dialog"));
            const auto *number = prompt ? prompt->findChild<QLabel *>(QStringLiteral("incoming-order-number")) : nullptr;
            return number && number->text() != first;
        };
        QTRY_VERIFY_WITH_TIMEOUT(another(), kPromptWait);
        QCOMPARE(shownPrompts(m_j), 1);
        JOURNEY_STEP(m_j.closePrompts());
    }

    // The badge and the notice's pill count the orders waiting in the dispatcher's branch; the
    // "New Orders" tab counts that branch's whole first stage, accepted orders included.
    void theCountsFollowTheBackEnd()
    {
        JOURNEY_STEP(m_j.closePrompts());
        const QList<bj::object> rows = firstStage(m_j, kDemoGulberg);
        QVERIFY(placed(rows) > 0 && placed(rows) < rows.size());
        QTRY_COMPARE_WITH_TIMEOUT(drawerBadge(m_j), placed(rows), kPromptWait);
        QCOMPARE(noticePill(m_j), placed(rows));
        QTRY_COMPARE_WITH_TIMEOUT(stageCount(m_j, QStringLiteral("newOrders")), int(rows.size()), kPromptWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("counts")));
    }

    void signOut()
    {
        JOURNEY_STEP(m_j.closePrompts());
        m_j.signOut();
    }

private:
    Journey m_j;
};

KORVELIN_TEST(OwnerShellJourney)
KORVELIN_TEST(DispatcherShellJourney)

} // namespace shelljourney

#include "shell_journey_test.moc"
