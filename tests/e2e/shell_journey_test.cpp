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
#include <QLineEdit>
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

// The monitor looks for waiting orders every 30 s; a journey has it look now.
void pollNow()
{
    runTaskVoid(NewOrderMonitorService::instance().refresh(), kWait);
}

QPoint centreOf(const Journey &j, const QWidget *widget)
{
    return widget->mapTo(j.window(), widget->rect().center());
}

// A click where the user points, delivered to whatever lies there.
void clickAt(const Journey &j, QPoint point)
{
    QTest::mouseClick(j.window()->windowHandle(), Qt::LeftButton, {}, point);
}

// Closes the notice by its close mark and waits until it has gone. A board can bring up a New
// Order prompt at any moment, and over a prompt the notice takes no click: prompts that came up
// are closed for later first, and the click is tried again when one came up meanwhile.
void closeNotice(Journey &j)
{
    for (int attempt = 0; attempt < 5 && !j.bannerRect().isEmpty(); ++attempt) {
        j.closePrompts();
        QAbstractButton *close = closeMark(j);
        QVERIFY(close);
        clickAt(j, centreOf(j, close));
        if (QTest::qWaitFor([&j] { return j.bannerRect().isEmpty(); }, kWait / 4))
            return;
    }
    QVERIFY(j.bannerRect().isEmpty());
}

// Orders arrive until the notice shows another total; false when none came. The demo adds its
// orders to its branches in turn, so some of them land in branches the account does not see.
bool anotherOrderShows(const Journey &j)
{
    const int before = noticeCard(j) ? noticePill(j) : -1;
    const auto changed = [&j, before] { return noticeCard(j) && noticePill(j) != before; };
    for (int i = 0; i < 4; ++i) {
        addWaitingOrder(j);
        pollNow();
        if (QTest::qWaitFor(changed, 5000))
            return true;
    }
    return QTest::qWaitFor(changed, kPromptWait);
}

// The notice comes, changes its wording and goes over the page on top (`pageOnly`: the top page,
// with the dialogs that orders bring up skipped); no control of the page moves meanwhile.
void noticeHoldsStill(Journey &j, bool pageOnly = false)
{
    if (closeMark(j)) {
        closeNotice(j);
        if (QTest::currentTestFailed())
            return;
    }
    // From a page at rest: what loads or animates on its own has settled.
    QHash<const QWidget *, QRect> places;
    QTRY_VERIFY_WITH_TIMEOUT(j.controlsAtRest(&places, pageOnly), kWait);
    QVERIFY2(places.size() > 3, qPrintable(j.topRouteName()));

    QVERIFY(anotherOrderShows(j));
    JOURNEY_STEP(j.controlsStayAt(places, QStringLiteral("the notice came"), pageOnly));

    // The wording changes; where the account has more than one branch, until it has named
    // another branch, where the demo's orders arrive in turn.
    const QString first = noticeCard(j)->texts().title;
    const bool otherBranches = BranchService::instance().branches().size() > 1;
    bool namedAnother = NewOrderMonitorService::instance().noticeIsForDifferentBranch();
    QStringList seen{first};
    for (int i = 0; i < 6 && noticeCard(j) && (noticeCard(j)->texts().title == first || (otherBranches && !namedAnother));
         ++i) {
        QVERIFY(anotherOrderShows(j));
        namedAnother = namedAnother || NewOrderMonitorService::instance().noticeIsForDifferentBranch();
        seen.append(noticeCard(j) ? noticeCard(j)->texts().title : QString());
        JOURNEY_STEP(j.controlsStayAt(places, QStringLiteral("the notice said \"%1\"").arg(seen.last()), pageOnly));
    }
    QVERIFY2(noticeCard(j) && noticeCard(j)->texts().title != first, qPrintable(seen.join(u" | ")));
    QVERIFY2(!otherBranches || namedAnother, qPrintable(seen.join(u" | ")));
    JOURNEY_STEP(j.controlsStayAt(places, QStringLiteral("the notice changed its wording"), pageOnly));

    JOURNEY_STEP(closeNotice(j));
    JOURNEY_STEP(j.controlsStayAt(places, QStringLiteral("the notice went"), pageOnly));
}

// Tab, again and again, from the focus in `where`: the keyboard focus goes round the page or
// dialog and never onto the notice.
void tabNeverReachesTheNotice(const Journey &j, QWidget *where)
{
    QWidget *start = where->focusWidget();
    for (QWidget *child : where->findChildren<QWidget *>()) {
        if (start)
            break;
        if (child->isVisible() && child->isEnabled() && (child->focusPolicy() & Qt::TabFocus))
            start = child;
    }
    QVERIFY2(start, qPrintable(where->objectName()));
    j.window()->activateWindow();
    start->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget(), kWait);
    for (int i = 0; i < 40; ++i) {
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        QTest::keyClick(focused, Qt::Key_Tab);
        focused = QApplication::focusWidget();
        for (const QWidget *w = focused; w; w = w->parentWidget())
            QVERIFY2(!qobject_cast<const NewOrderStickyNotice *>(w) && !qobject_cast<const NewOrderNoticeDetails *>(w),
                     qPrintable(QStringLiteral("Tab %1 reached the notice").arg(i + 1)));
    }
}

// With a dialog open that holds what the user typed into `field`, an order arrives and the user
// clicks the notice and its close mark: the dialog, its text, the page and the branch stay, and Tab
// goes round the dialog and never onto the notice. Escape closes the dialog at the end.
void dialogOutlastsTheNotice(Journey &j, const QString &dialog, const QString &field, const QString &typed)
{
    JOURNEY_STEP(j.type(field, typed));
    const QString branch = selectedBranch();
    const QString page = j.topRouteName();

    QVERIFY(anotherOrderShows(j));
    clickAt(j, centreOf(j, noticeCard(j)));
    clickAt(j, centreOf(j, closeMark(j)));
    // Long enough for a shift of branch and a page to come, were they to.
    QTest::qWait(1500);
    QVERIFY(j.shown(dialog));
    QCOMPARE(j.topRouteName(), page);
    auto *edit = j.shown<QLineEdit>(field);
    QVERIFY(edit);
    QCOMPARE(edit->text(), typed);
    QCOMPARE(selectedBranch(), branch);
    QVERIFY(noticeCard(j));
    JOURNEY_STEP(j.look(QStringLiteral("notice-over-") + dialog));
    JOURNEY_STEP(tabNeverReachesTheNotice(j, j.shown(dialog)));

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QWidget *form = j.shown(dialog);
    QApplication::sendEvent(form->focusWidget() ? form->focusWidget() : form, &escape);
    JOURNEY_STEP(j.waitUntilGone(dialog));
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
        // Enabled once the branch limit has loaded.
        JOURNEY_STEP(m_j.click(QStringLiteral("business-settings-add-branch")));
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
        // The close mark takes no keyboard focus (Tab never lands on the notice): a click.
        QAbstractButton *close = closeMark(m_j);
        QCOMPARE(close->focusPolicy(), Qt::NoFocus);
        clickAt(m_j, centreOf(m_j, close));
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

    // The notice comes, changes its wording and goes while the user works: nothing on the page
    // moves under the pointer, at the smallest window and a large one. Resting on it opens its
    // wording, which names the branch a click switches to.
    void nothingMovesWhenTheNoticeComesAndGoes()
    {
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-walkInOrder"), QStringLiteral("walk-in-order-screen")));
        JOURNEY_STEP(noticeHoldsStill(m_j));
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-settings"), QStringLiteral("settings-screen")));
        JOURNEY_STEP(noticeHoldsStill(m_j));

        m_j.resize(QSize(1600, 900));
        JOURNEY_STEP(noticeHoldsStill(m_j));
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-walkInOrder"), QStringLiteral("walk-in-order-screen")));
        JOURNEY_STEP(noticeHoldsStill(m_j));

        QVERIFY(anotherOrderShows(m_j));
        NewOrderNoticeCard *card = noticeCard(m_j);
        QTest::mouseMove(m_j.window()->windowHandle(), QPoint(m_j.window()->width() / 2, m_j.window()->height() / 2));
        QTest::mouseMove(m_j.window()->windowHandle(), centreOf(m_j, card));
        NewOrderNoticeDetails *details = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((details = noticeOf(m_j)->details()), kWait);
        // Whole: the branch a click switches to is never cut.
        QCOMPARE(details->shownTitle(), noticeCard(m_j)->texts().title);
        QCOMPARE(details->shownSubtitle(), noticeCard(m_j)->texts().subtitle);
        JOURNEY_STEP(m_j.look(QStringLiteral("notice-wording")));
        QTest::mouseMove(m_j.window()->windowHandle(), QPoint(m_j.window()->width() / 2, m_j.window()->height() / 2));
        QTRY_VERIFY_WITH_TIMEOUT(!noticeOf(m_j)->details(), kWait);
        m_j.resize(QSize(1100, 700));
    }

    // A click on the notice while a dialog holds what the user typed does nothing: the dialog,
    // its text, the page and the branch stay. Tab goes round the form and never onto the notice.
    void theNoticeNeverActsThroughADialog()
    {
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-settings"), QStringLiteral("settings-screen")));
        JOURNEY_STEP(tabNeverReachesTheNotice(m_j, m_j.shown(QStringLiteral("settings-screen"))));
        // Enabled once the branch limit has loaded.
        JOURNEY_STEP(m_j.click(QStringLiteral("business-settings-add-branch")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("branch-form")));
        JOURNEY_STEP(dialogOutlastsTheNotice(m_j, QStringLiteral("branch-form"), QStringLiteral("branch-form-name"),
                                             QStringLiteral("Copper Pot Kitchen - Johar Town")));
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
        // While the prompt stands the notice only shows; once the prompt is closed for later,
        // the notice opens the board again over the home page's board.
        NewOrderNoticeCard *card = noticeCard(m_j);
        const auto promptNumber = [this] {
            QWidget *prompt = m_j.shown(QStringLiteral("incoming-order-dialog"));
            const auto *number = prompt ? prompt->findChild<QLabel *>(QStringLiteral("incoming-order-number")) : nullptr;
            return number ? number->text() : QString();
        };
        const QString standing = promptNumber();
        QVERIFY(!standing.isEmpty());
        clickAt(m_j, centreOf(m_j, card));
        clickAt(m_j, centreOf(m_j, closeMark(m_j)));
        QTest::qWait(1000);
        QCOMPARE(m_j.window()->findChildren<QWidget *>(QStringLiteral("live-orders-screen")).size(), 1);
        QCOMPARE(promptNumber(), standing);
        QVERIFY(noticeCard(m_j));
        JOURNEY_STEP(m_j.closePrompts());
        QTRY_VERIFY_WITH_TIMEOUT((card = noticeCard(m_j)), kWait);
        clickAt(m_j, centreOf(m_j, card));
        QTRY_COMPARE_WITH_TIMEOUT(m_j.window()->findChildren<QWidget *>(QStringLiteral("live-orders-screen")).size(), 2, kWait);

        // Both boards look for waiting orders; only one prompt stands, once one has come.
        QTRY_VERIFY_WITH_TIMEOUT(shownPrompts(m_j) > 0, kPromptWait);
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

    // On the board, with the "Ready" stage open (which new orders do not change), nothing moves
    // when the notice comes, changes and goes, at the smallest window and a large one.
    void nothingMovesOnTheBoard()
    {
        JOURNEY_STEP(m_j.closePrompts());
        JOURNEY_STEP(m_j.click(QStringLiteral("live-orders-stage-ready")));
        JOURNEY_STEP(noticeHoldsStill(m_j, true));
        m_j.resize(QSize(1600, 900));
        JOURNEY_STEP(noticeHoldsStill(m_j, true));
        m_j.resize(QSize(1100, 700));
        // A new order brings the closed notice back.
        QVERIFY(anotherOrderShows(m_j));
        JOURNEY_STEP(m_j.closePrompts());
        JOURNEY_STEP(m_j.click(QStringLiteral("live-orders-stage-newOrders")));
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

// The branch manager of two branches: on the pages they work in, nothing moves when the notice
// comes, changes its wording and goes.
class ManagerShellJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(m_j.start(QStringLiteral("shell-manager"))); }
    void init() { m_j.skipAfterFailure(); }
    void cleanup() { m_j.afterStep(); }
    void cleanupTestCase() { m_j.stop(); }

    void signIn()
    {
        JOURNEY_STEP(m_j.signIn(QStringLiteral("manager"), QStringLiteral("demo-manager"), QStringLiteral("dashboard-screen")));
        QTRY_VERIFY_WITH_TIMEOUT(noticeCard(m_j), kPromptWait);
    }

    void nothingMovesWhenTheNoticeComesAndGoes()
    {
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-walkInOrder"), QStringLiteral("walk-in-order-screen")));
        JOURNEY_STEP(noticeHoldsStill(m_j));
        m_j.resize(QSize(1600, 900));
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-settings"), QStringLiteral("settings-screen")));
        JOURNEY_STEP(noticeHoldsStill(m_j));
        m_j.resize(QSize(1100, 700));
        JOURNEY_STEP(noticeHoldsStill(m_j));
    }

    // A click on the notice while a form holds what the manager typed does nothing; Tab goes
    // round the page and the form and never onto the notice.
    void theNoticeNeverActsThroughADialog()
    {
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-inventory"), QStringLiteral("inventory-screen")));
        JOURNEY_STEP(tabNeverReachesTheNotice(m_j, m_j.shown(QStringLiteral("inventory-screen"))));
        JOURNEY_STEP(m_j.click(QStringLiteral("inventory-tab-1")));
        JOURNEY_STEP(m_j.click(QStringLiteral("inventory-ingredient-new")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("inventory-ingredient-dialog")));
        JOURNEY_STEP(dialogOutlastsTheNotice(m_j, QStringLiteral("inventory-ingredient-dialog"),
                                             QStringLiteral("inventory-ingredient-name"), QStringLiteral("Saffron")));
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
KORVELIN_TEST(ManagerShellJourney)
KORVELIN_TEST(DispatcherShellJourney)

} // namespace shelljourney

#include "shell_journey_test.moc"
