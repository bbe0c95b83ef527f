/*
 * Drives the order screens end to end as three signed-in users: an owner, a branch manager and a
 * dispatcher. Free helpers read what widgets show, measure cut-off labels, extract PDF text and
 * fetch recorded request bodies; Board adds the steps shared on the live orders board. Each
 * journey class owns a Journey and a Board that refers to it, and its slots run in declaration
 * order, one often starting on the page, printer set-up or basket total that the one before left.
 * Steps usually act through widgets, wait by polling, then compare the screen with the request
 * sent.
 */
#include "journey.h"

#include "support/coro_test.h"
#include "support/test_registry.h"

#include "models/admin_printer.h"
#include "platform/print_backend.h"
#include "platform/share_service.h"
#include "services/printer_settings_service.h"
#include "runner/main_app_window.h"
#include "screens/walk_in/walk_in_menu_list.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/onboarding_panel.h"

#include <QApplication>
#include <QBuffer>
#include <QCalendarWidget>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTableView>
#include <QTemporaryDir>

// Named, so that nothing here meets another journey's file-local names when the journeys are
// built together in one unity batch.
namespace ordersjourney {

// Seed facts (tools/demo_backend/seed/).
// Gulberg: KD-1002 a waiting pickup; KD-1003 an accepted delivery of a customer flagged as a
// cancellation risk, with options, notes and every kind of bill row; 1004 its part of a
// marketplace order; KD-1007 a ready pickup.
const QString kWaitingPickup = QStringLiteral("9c4a5b6d-7e8f-4b92-9dae-400000000002");
// The owner's details, receipt, print-page and customer-analysis steps all look for this order
// among the new orders, so no step here may change its status. The private flag put on it is
// removed again in the same step.
const QString kAccepted = QStringLiteral("9c4a5b6d-7e8f-4b92-9dae-400000000003");
// Shown under the "preparing" stage with the number #1004. The owner opens it as part of a whole
// marketplace order with a second branch order, #1022, while the manager gets this part alone.
const QString kMarketplacePart = QStringLiteral("9c4a5b6d-7e8f-4b92-9dae-400000000004");
// The dispatcher's journey moves this order from ready to dispatched. The owner's tour of the
// stages therefore looks for a different ready order, kReady, and does not depend on this one
// staying put.
const QString kReadyPickup = QStringLiteral("9c4a5b6d-7e8f-4b92-9dae-400000000007");
// One order of each other stage at Gulberg.
const QString kPreparing = QStringLiteral("9c4a5b6d-7e8f-4b92-9dae-400000000005");
const QString kReady = QStringLiteral("9c4a5b6d-7e8f-4b92-9dae-400000000006");
const QString kDispatched = QStringLiteral("9c4a5b6d-7e8f-4b92-9dae-400000000008");
// This one and the rejected order below are from earlier days, so the board lists them after the
// "All" filter has been clicked.
const QString kDeliveredDaysAgo = QStringLiteral("9c4a5b6d-7e8f-4b92-9dae-400000000011");
const QString kRejectedDaysAgo = QStringLiteral("9c4a5b6d-7e8f-4b92-9dae-400000000014");
// Clifton's waiting order paid online with a transfer slip.
const QString kOnlinePaid = QStringLiteral("9c4a5b6d-7e8f-4b92-9dae-400000000021");
// The newest marketplace order: Model Town's part accepted, Clifton's waiting.
const QString kNewestMarketplace = QStringLiteral("3e7a9c02-4b2d-4c8e-9f01-500000000002");
// Chicken Karahi with its "Full" size and the "Raita" add-on.
const QString kKarahiFull = QStringLiteral("4ad26daf-7d6b-5d08-ac15-ade56e0aa5c9");
// Option ids serve twice: as the ending of the "walk-in-option-" widget names and as the values
// expected in the request body.
const QString kKarahiRaita = QStringLiteral("813aa70f-767d-590c-87de-f26a12240476");
// Never chosen: it is looked up to check that the spice level is shown but disabled once a size is
// picked.
const QString kKarahiExtraHot = QStringLiteral("e45e92a1-d177-5770-86cb-cb7a0bca6299");

// The upper limit in milliseconds for the polling checks below. They go on as soon as their
// condition holds, so a larger value slows failing runs and not passing ones.
constexpr int kWait = Journey::wait;

// A short name for the Journey helper, so that the free functions and the steps below can call it
// unqualified.
QString textAt(const bj::object &object, std::string_view key)
{
    return Journey::textAt(object, key);
}

// What the user reads inside a widget: its visible labels and button texts, in order.
QString visibleTexts(const QWidget *widget)
{
    // The joined text comes in the order findChildren returns the widgets, which need not be their
    // order on screen. Callers therefore test it with contains() and do not rely on positions.
    QStringList texts;
    if (!widget)
        return {};
    // The search is recursive, so texts of nested cards are included. What a scroll area has moved
    // out of view still counts as visible to Qt and is included as well.
    for (const QWidget *child : widget->findChildren<QWidget *>()) {
        if (!child->isVisible())
            continue;
        if (const auto *label = qobject_cast<const QLabel *>(child))
            texts << label->text();
        else if (const auto *button = qobject_cast<const QAbstractButton *>(child))
            texts << button->text();
        else if (const auto *badge = qobject_cast<const OnboardingBadge *>(child))
            texts << badge->label();
    }
    // The separator keeps neighbouring texts apart: labels "1" and "004" give "1|004", which does
    // not match a search for "1004".
    return texts.join(u'|');
}

// A missing label and an empty one both give an empty string, so the result can be polled while a
// page is still being built. A check that needs the label to exist has to test for non-empty text.
QString labelText(const QWidget *parent, const QString &name)
{
    const auto *label = Journey::shownIn<QLabel>(parent, name);
    return label ? label->text() : QString();
}

// The labels inside `widget` that the user cannot read whole: a wrapped one shorter than its
// lines, a one-line one narrower than its text (a deliberate cut ends in an ellipsis), or one
// that a parent inside `widget` cuts off.
QStringList cutTexts(const QWidget *widget)
{
    QStringList cut;
    // Callers take an empty list as "nothing is cut". A missing widget must therefore return an
    // entry, or a page that never appeared would pass.
    if (!widget)
        return {QStringLiteral("(nothing shown)")};
    for (const QLabel *label : widget->findChildren<QLabel *>()) {
        if (!label->isVisible() || label->text().trimmed().isEmpty())
            continue;
        const QString text = label->text();
        // A wrapped label needs the height its text takes at its present width: three lines of 16
        // px need 48, so a height of 32 is reported. The two tests after the colon belong
        // together, so a one-line label is whole if it ends in an ellipsis or if its text fits the
        // width.
        bool whole = label->wordWrap() ? label->height() >= label->heightForWidth(label->width())
                                       : text.endsWith(u'…')
                || label->fontMetrics().horizontalAdvance(text) <= label->contentsRect().width();
        // The label's rectangle is mapped into each parent up to and including the given widget.
        // In a parent 100 px high, a label at y 90 with height 20 reaches past the edge and is
        // cut. Stopping there means that an outer scroll area does not count: a card scrolled
        // partly out of view is not reported for that.
        for (const QWidget *up = label->parentWidget(); whole && up && up != widget->parentWidget(); up = up->parentWidget())
            whole = up->rect().contains(QRect(label->mapTo(up, QPoint(0, 0)), label->size()));
        if (!whole)
            cut << text;
    }
    return cut;
}

// The labels of that name inside `widget`, top to bottom.
QList<QLabel *> labelsNamed(const QWidget *widget, const QString &name)
{
    QList<QLabel *> found;
    // A null widget gives an empty list here, unlike in cutTexts, so callers have to check for the
    // rows they expect.
    for (QLabel *label : widget ? widget->findChildren<QLabel *>(name) : QList<QLabel *>()) {
        if (label->isVisible())
            found << label;
    }
    // Sorted by the y position inside the widget, because findChildren does not promise screen
    // order. The bill check pairs the i-th name with the i-th amount and depends on this. Labels
    // at the same height have no fixed order between them.
    std::sort(found.begin(), found.end(), [widget](const QLabel *a, const QLabel *b) {
        return a->mapTo(widget, QPoint()).y() < b->mapTo(widget, QPoint()).y();
    });
    return found;
}

// Scrolls the page around `widget` until the whole of it is in view, for the picture.
void scrollIntoView(QWidget *widget)
{
    // The search starts at the parent and uses the nearest scroll area. A null widget, or one
    // outside a scroll area, leaves everything as it is.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
            const QPoint at = widget->mapTo(scroll->widget(), QPoint(0, 0));
            // The point is the widget's vertical middle and the margin is half its height plus 8.
            // For a widget at y 300 with height 100 that is 350 with a margin of 58, so the range
            // from 292 to 408 is brought into view.
            scroll->ensureVisible(at.x(), at.y() + widget->height() / 2, 0, widget->height() / 2 + 8);
            // Lets the event loop lay out and paint the new scroll position before the caller
            // takes its picture.
            QTest::qWait(20);
            return;
        }
    }
}

// The text of every page of a PDF, for checking what a printed or saved receipt says.
QString pdfText(const QByteArray &bytes)
{
    // The document reads from this buffer and does not own it. The buffer is declared first so
    // that it is destroyed after the document.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    QString text;
    // Bytes that do not load as a PDF have no pages, so the result is empty and a later search in
    // it fails, with the empty text as its message.
    for (int page = 0; page < document.pageCount(); ++page)
        text += document.getAllText(page).text() + u'\n';
    return text;
}

// The body of the last request with that method and path that the back end accepted.
bj::object lastBody(const Journey &j, const QString &method, const QString &path)
{
    // An empty object comes back when no such request succeeded, when its body is not JSON and
    // when the JSON is not an object. Callers clear the recorded requests before the action they
    // test, so that the last match belongs to that action.
    const QList<bj::object> sent = j.succeeded(method, path);
    if (sent.isEmpty())
        return {};
    const std::optional<bj::value> body = parseJson(textAt(sent.constLast(), "body").toUtf8());
    return body && body->is_object() ? body->get_object() : bj::object();
}

// Clicks a day in a calendar the way a user does: on its cell.
void clickDay(QCalendarWidget *calendar, QDate day)
{
    // QCalendarWidget shows its days in an inner table view, and that is where a click on a date
    // has to go.
    auto *view = calendar->findChild<QTableView *>();
    // A failed check returns from this helper alone and not from the test that called it, so
    // callers wrap the call in JOURNEY_STEP. The same holds for Board's steps.
    QVERIFY(view);
    QAbstractItemModel *model = view->model();
    bool inMonth = false;
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            bool number = false;
            // The grid also holds the weekday names. They do not convert to a number and are
            // skipped.
            const int shown = model->data(index).toInt(&number);
            if (!number)
                continue;
            // The shown month runs from its first "1" to the next month's.
            if (shown == 1)
                inMonth = !inMonth;
            // A row may start 29, 30, 31, 1, 2: for day 30 the leading 30 is passed over because
            // no "1" has come yet, and the month's own 30 is taken. Only the day number is
            // compared, so the calendar must already show the month of the wanted date.
            if (inMonth && shown == day.day()) {
                // Item views take their mouse events on the viewport, and visualRect gives the
                // cell in viewport coordinates.
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
                return;
            }
        }
    }
    // Reached when the shown month has no such day, for example day 31 in a month of 30 days.
    QFAIL(qPrintable(QStringLiteral("no cell for ") + day.toString(Qt::ISODate)));
}

// A journey's steps on the live orders board.
class Board
{
public:
    explicit Board(Journey &j)
        : m_j(j) { }

    // Looked up afresh on each call and null while the card is not shown. Polling checks depend on
    // this to see a card come or go, so the result should not be kept across a stage change.
    QWidget *card(const QString &orderId) const { return m_j.shown(QStringLiteral("live-order-card-") + orderId); }

    // Clicks the stage's chip and does not wait for its orders. Callers follow it with waitForCard
    // for an order that belongs to the stage. The argument is the ending of the chip's object
    // name, such as "preparing" or "newOrders".
    void stage(const QString &member)
    {
        auto *chip = m_j.shown<QAbstractButton>(QStringLiteral("live-orders-stage-") + member);
        QVERIFY2(chip, qPrintable(member));
        QTest::mouseClick(chip, Qt::LeftButton);
    }

    // Waits for the card and for the stage's fade-in to end.
    void waitForCard(const QString &orderId)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(card(orderId), qPrintable(orderId + QStringLiteral(" is not on the board")), kWait);
        // The stage content carries a graphics effect while it fades in. Waiting until the effect
        // is gone keeps half-transparent cards out of the pictures, and clicks off a moving page.
        const auto still = [this] {
            const QWidget *content = m_j.shown(QStringLiteral("live-orders-stage-content"));
            return content && !content->graphicsEffect();
        };
        QTRY_VERIFY_WITH_TIMEOUT(still(), kWait);
    }

    // One of a card's own controls (the card makes them as they come into view).
    QAbstractButton *button(const QString &orderId, const QString &name) const
    {
        // Null while the control has not been made yet, so callers that read its text guard
        // against that.
        return Journey::shownIn<QAbstractButton>(card(orderId), name);
    }

    // Waits until the control exists and is enabled, then clicks it. A card can be on the board
    // before its buttons are, so a direct click after waitForCard could find nothing.
    void press(const QString &orderId, const QString &name)
    {
        // The button is looked up anew in every poll and again for the click, so no pointer to a
        // replaced control is used.
        QTRY_VERIFY2_WITH_TIMEOUT(button(orderId, name) && button(orderId, name)->isEnabled(), qPrintable(name), kWait);
        JOURNEY_STEP(m_j.clickButton(button(orderId, name)));
    }

    // Empty while the card's label has not been made; a caller that needs the value polls for
    // non-empty text first.
    QString text(const QString &orderId, const QString &name) const { return labelText(card(orderId), name); }

    // New-order prompts, and the acceptance dialog that stands for the prompt of a waiting part
    // of a marketplace order, closed for later.
    void closePrompts()
    {
        // Closing one dialog can uncover or be followed by another, so both kinds are looked for
        // again in each round. The loop ends as soon as no acceptance dialog is shown, and the
        // count keeps it from running forever if dialogs keep coming.
        for (int i = 0; i < 10; ++i) {
            JOURNEY_STEP(m_j.closePrompts());
            QWidget *acceptance = m_j.shown(QStringLiteral("marketplace-brand-acceptance"));
            if (!acceptance)
                return;
            auto *close = Journey::shownIn<QAbstractButton>(acceptance, QStringLiteral("close-brand-selection"));
            QVERIFY(close);
            QTest::mouseClick(close, Qt::LeftButton);
            // The next round looks for the same object name, so the closed dialog has to be gone
            // first or it would be taken for a new one.
            JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("marketplace-brand-acceptance")));
        }
    }

    // The board looks for waiting orders as it opens on a branch: its prompts are let come and
    // closed until a quiet moment.
    void settlePrompts()
    {
        // Two clocks run here: one restarts with each prompt, and the other limits the whole wait.
        // A prompt closed at 1.5 s moves the earliest end to about 3.5 s, since two quiet seconds
        // must follow it.
        QElapsedTimer quiet;
        quiet.start();
        QElapsedTimer overall;
        overall.start();
        while (quiet.elapsed() < 2000 && overall.elapsed() < kWait) {
            QTest::qWait(100);
            // Both kinds of dialog count as a prompt, matching what closePrompts closes.
            if (m_j.shown(QStringLiteral("incoming-order-dialog")) || m_j.shown(QStringLiteral("marketplace-brand-acceptance"))) {
                JOURNEY_STEP(closePrompts());
                quiet.restart();
            }
        }
    }

    // Picks a branch in the header's switcher and waits for the board to show it.
    void pickBranch(const QString &branchId, const QString &branchName)
    {
        // An open prompt would stand between the click and the header, so prompts are closed
        // before the switcher is used.
        JOURNEY_STEP(closePrompts());
        QWidget *switcher = m_j.shown(QStringLiteral("branch-header-switcher"));
        QVERIFY(switcher);
        // The click waits until the switcher's accessible name offers a change of branch. A click
        // before that might not open the selection page.
        QTRY_VERIFY_WITH_TIMEOUT(switcher->accessibleName().startsWith(QLatin1String("Change branch.")), kWait);
        QTest::mouseClick(switcher, Qt::LeftButton);
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("branch-select-screen")));
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("branch-card-") + branchId), kWait);
        QTest::mouseClick(m_j.shown(QStringLiteral("branch-card-") + branchId), Qt::LeftButton);
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("live-orders-screen")));
        // The page being open does not show which branch it displays, so the branch name is
        // awaited in the subtitle. Without this, a following step could act on the former branch's
        // orders.
        QTRY_VERIFY_WITH_TIMEOUT(labelText(m_j.root(), QStringLiteral("live-orders-subtitle")).contains(branchName), kWait);
        // Opening on another branch starts a new search for waiting orders, so its prompts are
        // dealt with here and not left to interrupt the caller's next click.
        JOURNEY_STEP(settlePrompts());
    }

private:
    // Not owned. The Journey must outlive this object, which the journey classes ensure by
    // declaring it first.
    Journey &m_j;
};

// The tenant owner with the orders: the live board's stages, an order's details, its receipt
// printed and saved, a waiting order rejected, an online payment reviewed, the customer analysis
// with a private flag, the marketplace order history with an order accepted on the brands'
// behalf, a dine-in order at the counter and its edit, and the customer feedback.
class OwnerOrdersJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls initTestCase once before the test slots and cleanupTestCase once after them;
    // init and cleanup run around every slot.
    void initTestCase() { QVERIFY(m_j.start(QStringLiteral("orders-owner"))); }
    // Later slots start from the state earlier ones left, so after a failure their results would
    // say little about the screens they check.
    void init() { m_j.skipAfterFailure(); }
    void cleanup() { m_j.afterStep(); }
    void cleanupTestCase() { m_j.stop(); }

    // The slots run in the order they are declared, and that order is part of the test: moving or
    // removing one can take away the page, the printer or the order that a later one starts from.
    void signIn() { m_j.signIn(QStringLiteral("owner"), QStringLiteral("demo-owner"), QStringLiteral("dashboard-screen")); }
    void everyStageListsItsOrders();
    void aCardOpensItsDetails();
    // Begins on the details page that the slot above leaves open, and returns to the board.
    void theReceiptIsPrintedAndSavedAsPdf();
    void aMarketplaceOrderPrintsOneReceiptPerBranchOrder();
    void theReceiptPagePrintsOnTheTickedPrinters();
    void aWaitingOrderIsRejectedWithAReason();
    void theCustomerAnalysisKeepsAPrivateFlag();
    void anOnlinePaymentIsReviewedAtClifton();
    void theOrderHistoryPagesFiltersAndAcceptsForBrands();
    void aDineInOrderWithASizeAndAnAddOnIsCreated();
    // Continues in the history dialog that the dine-in slot leaves open, and edits the order
    // created there.
    void aRecentWalkInOrderIsEdited();
    void feedbackIsPublished();
    void signOut()
    {
        // A new-order prompt can come at any time on the signed-in pages, so it is closed before
        // the sign-out begins.
        JOURNEY_STEP(m_board.closePrompts());
        m_j.signOut();
    }

private:
    // Declared before the board, which keeps a reference to it, so it is constructed first and
    // destroyed last.
    Journey m_j;
    Board m_board{m_j};
    // Holds the saved receipt copy. The directory and its contents are removed when this object is
    // destroyed.
    QTemporaryDir m_files;
    // The basket total as shown when the dine-in order was created. The next slot compares it with
    // the total of the reopened order, so it has to outlive the first slot.
    QString m_basketTotal;
};

void OwnerOrdersJourney::everyStageListsItsOrders()
{
    // Signing in leads to the dashboard, where prompts for waiting orders may already be open over
    // the drawer.
    JOURNEY_STEP(m_board.closePrompts());
    JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-liveOrders"), QStringLiteral("live-orders-screen")));
    JOURNEY_STEP(m_board.waitForCard(kAccepted));
    // The first picture should show the board itself, so the prompts that follow its opening are
    // waited for and closed first.
    JOURNEY_STEP(m_board.settlePrompts());
    JOURNEY_STEP(m_j.look(QStringLiteral("stage-new")));
    // clang-format off
    const QList<std::pair<QString, QString>> stages{
        {QStringLiteral("preparing"), kPreparing}, {QStringLiteral("ready"), kReady},
        {QStringLiteral("dispatched"), kDispatched}, {QStringLiteral("delivered"), kDeliveredDaysAgo},
        {QStringLiteral("cancelled"), kRejectedDaysAgo}};
    // clang-format on
    for (const auto &[stage, orderId] : stages) {
        JOURNEY_STEP(m_board.stage(stage));
        // Closed orders of earlier days are under "All".
        if (stage == u"delivered" || stage == u"cancelled")
            JOURNEY_STEP(m_j.click(QStringLiteral("live-orders-filter-all")));
        // Each listed order belongs to the stage beside it, so its card proves both that the chip
        // worked and that the stage loaded its own orders.
        JOURNEY_STEP(m_board.waitForCard(orderId));
        JOURNEY_STEP(m_j.look(QStringLiteral("stage-") + stage));
    }
    // The marketplace part carries the number the marketplace pages show.
    JOURNEY_STEP(m_board.stage(QStringLiteral("preparing")));
    JOURNEY_STEP(m_board.waitForCard(kMarketplacePart));
    // The number is read from the accessible name, which is available whatever kind of widget
    // draws it. An empty string stands for a number not made yet.
    const auto number = [this] {
        const QWidget *shown = Journey::shownIn(m_board.card(kMarketplacePart), QStringLiteral("order-card-number"));
        return shown ? shown->accessibleName() : QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(number(), QStringLiteral("#1004"), kWait);
}

void OwnerOrdersJourney::aCardOpensItsDetails()
{
    // The stage tour ended on "preparing", so the board is moved back to where this order is
    // listed.
    JOURNEY_STEP(m_board.stage(QStringLiteral("newOrders")));
    JOURNEY_STEP(m_board.waitForCard(kAccepted));
    // The card can be present before its total is. Reading too early would keep an empty string
    // and spoil the comparison with the details page.
    QTRY_VERIFY_WITH_TIMEOUT(!m_board.text(kAccepted, QStringLiteral("order-card-total")).isEmpty(), kWait);
    // Read now because the board is left with the next click.
    const QString boardTotal = m_board.text(kAccepted, QStringLiteral("order-card-total"));
    JOURNEY_STEP(m_board.press(kAccepted, QStringLiteral("order-card-details")));
    JOURNEY_STEP(m_j.waitForPage(QStringLiteral("order-details-screen")));
    // The page opens before the order is loaded. The list marks the point from which the texts can
    // be read once, without polling.
    QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("order-details-list")), kWait);
    JOURNEY_STEP(m_j.look(QStringLiteral("order-details")));
    const QWidget *page = m_j.shown(QStringLiteral("order-details-screen"));
    const QString texts = visibleTexts(page);
    // The summary, the item's chosen options and notes, and the bill with each of its rows.
    for (const char *expected : {"Order #KD-1003", "Status: ACCEPTED", "Vegetable Biryani", "Size: Family",
                                 "Add-ons: Raita x2, Salad", "Note: Less spicy", "Subtotal", "GST (5%)", "Total"})
        QVERIFY2(texts.contains(QLatin1String(expected)), qPrintable(QLatin1String(expected) + QStringLiteral(" / ") + texts));
    // The same total as on the board.
    QCOMPARE(labelText(page, QStringLiteral("order-details-total")), boardTotal);

    // The kitchen reads every option and note whole, and the bill's labels stand uncut with
    // their amounts in one column, level with them; in the default window and in a large one.
    for (const QSize size : {QSize(1100, 700), QSize(1440, 960)}) {
        m_j.resize(size);
        const QString at = QStringLiteral(" at %1 x %2").arg(size.width()).arg(size.height());
        // The cards are looked up by name for every use, so a layout that is rebuilt after the
        // resize is measured in its new form.
        const auto card = [this](const char *name) { return m_j.shown(QString::fromLatin1(name)); };
        // Polled because the layout settles some time after the window has its new size. The texts
        // still cut at the end are part of the message, with the window size.
        QTRY_VERIFY2_WITH_TIMEOUT(cutTexts(card("order-details-items-card")).isEmpty(),
                                  qPrintable(cutTexts(card("order-details-items-card")).join(u'|') + at), kWait);
        JOURNEY_STEP(scrollIntoView(card("order-details-items-card")));
        JOURNEY_STEP(m_j.look(QStringLiteral("order-details-items-%1").arg(size.width())));
        QWidget *bill = card("order-details-bill-card");
        QTRY_VERIFY2_WITH_TIMEOUT(cutTexts(bill).isEmpty(), qPrintable(cutTexts(bill).join(u'|') + at), kWait);
        // Both lists run from top to bottom, so equal positions in them belong to the same row of
        // the bill.
        const QList<QLabel *> names = labelsNamed(bill, QStringLiteral("order-details-label"));
        const QList<QLabel *> values = labelsNamed(bill, QStringLiteral("order-details-value"));
        QStringList shownNames;
        for (const QLabel *name : names)
            shownNames << name->text();
        for (const char *row : {"Service charge", "Loyalty reward"})
            QVERIFY2(shownNames.contains(QLatin1String(row)), qPrintable(shownNames.join(u'|') + at));
        // Checked before the loop, which uses one index for both lists: a row without an amount
        // would shift all pairs below it.
        QCOMPARE(values.size(), names.size());
        for (qsizetype i = 0; i < values.size(); ++i) {
            const QLabel *name = names.at(i);
            const QLabel *value = values.at(i);
            // Each amount's left edge is compared with the first amount's, measured in the bill's
            // coordinates, since the labels may have different parents.
            QVERIFY2(value->mapTo(bill, QPoint()).x() == values.first()->mapTo(bill, QPoint()).x(),
                     qPrintable(name->text() + QStringLiteral(" is out of the amounts' column") + at));
            // The first lines of label and amount share one middle.
            const double nameMiddle = name->mapTo(bill, name->contentsRect().topLeft()).y() + name->fontMetrics().height() / 2.0;
            // The middle is the top of the contents plus half a line of the label's own font. A
            // name starting at y 10 with a 20 px line and an amount at y 8 with a 24 px line both
            // give 20. Using one line and not the label's height keeps a wrapped name comparable;
            // a difference of up to 2 px is allowed.
            const double valueMiddle = value->mapTo(bill, value->contentsRect().topLeft()).y() + value->fontMetrics().height() / 2.0;
            QVERIFY2(std::abs(nameMiddle - valueMiddle) <= 2, qPrintable(name->text() + QStringLiteral(" stands off its amount") + at));
        }
        JOURNEY_STEP(scrollIntoView(bill));
        JOURNEY_STEP(m_j.look(QStringLiteral("order-details-bill-%1").arg(size.width())));
    }
    // The following slots start from the default window size.
    m_j.resize(QSize(1100, 700));
}

// Needs the details page of the accepted order to be open already. One receipt is printed through
// the dialog and saved as a file, and both ways must use the same file name.
void OwnerOrdersJourney::theReceiptIsPrintedAndSavedAsPdf()
{
    // Without the temporary directory the save path below would be meaningless, so this is checked
    // first.
    QVERIFY(m_files.isValid());
    SystemPrinter counter;
    counter.url = QStringLiteral("counter-pdf");
    counter.name = QStringLiteral("Counter PDF");
    counter.isDefault = true;
    // This printer and the picked one stay set for the next slot, which expects its jobs on the
    // address "counter-pdf" and clears just the recorded jobs and dialogs.
    Journey::printers().printers = {counter};
    Journey::printers().picked = counter;
    Journey::printers().jobs.clear();
    Journey::printers().dialogs.clear();
    const QString saved = m_files.filePath(QStringLiteral("receipt-copy.pdf"));
    // The path at which the share button's copy is expected below. It ends in another name than
    // the one the app should suggest, so the suggestion and the chosen path can be told apart.
    Journey::savePanel().next = saved;

    JOURNEY_STEP(m_j.click(QStringLiteral("order-details-receipt")));
    JOURNEY_STEP(m_j.waitForPage(QStringLiteral("receipt-pdf-preview-screen")));
    QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("receipt-section-0")), kWait);
    QVERIFY(!m_j.shown(QStringLiteral("receipt-section-1"))); // one branch order, one receipt
    JOURNEY_STEP(m_j.look(QStringLiteral("receipt-preview")));

    // A single receipt goes through the print dialog, where the user picks the printer.
    JOURNEY_STEP(m_j.click(QStringLiteral("receipt-preview-print")));
    QTRY_COMPARE_WITH_TIMEOUT(Journey::printers().dialogs.size(), 1, kWait);
    // The receipt must have gone to the dialog and not, in addition, straight to a printer.
    QVERIFY(Journey::printers().jobs.isEmpty());
    const QByteArray bytes = Journey::printers().dialogs.constFirst().bytes;
    // Every PDF begins with these characters, so this tells a document from an empty or failed one
    // before its text is read.
    QVERIFY(bytes.startsWith("%PDF-"));
    const QString printed = pdfText(bytes);
    QVERIFY2(printed.contains(QLatin1String("KD-1003")), qPrintable(printed));

    // The copy is offered under the order's own number and said where it went.
    JOURNEY_STEP(m_j.click(QStringLiteral("receipt-preview-share")));
    // The file is written some time after the click, so its existence is polled.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(saved), kWait);
    QCOMPARE(Journey::savePanel().lastSuggestedName, QStringLiteral("Receipt_KD-1003.pdf"));
    QCOMPARE(Journey::printers().dialogs.constFirst().jobName, QStringLiteral("Receipt_KD-1003.pdf"));
    // The message shows the path as the platform writes it, with backslashes on Windows, while
    // Qt's own path uses forward slashes.
    JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Receipt saved to ") + QDir::toNativeSeparators(saved)));
    QTest::qWait(400); // the message fades in
    JOURNEY_STEP(m_j.look(QStringLiteral("receipt-saved")));
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Existing is not enough: the first five bytes show that the file holds a PDF.
    QVERIFY(file.read(5) == "%PDF-");

    // Back by way of the details page to the board, where the next slot begins.
    JOURNEY_STEP(m_j.back(QStringLiteral("order-details-screen")));
    JOURNEY_STEP(m_j.back(QStringLiteral("live-orders-screen")));
    QVERIFY(m_board.card(kAccepted));
}

// The owner sees the marketplace order behind a branch order whole: its receipt is one receipt
// for each branch order, printed one by one on the printer picked once.
void OwnerOrdersJourney::aMarketplaceOrderPrintsOneReceiptPerBranchOrder()
{
    JOURNEY_STEP(m_board.closePrompts());
    JOURNEY_STEP(m_board.stage(QStringLiteral("preparing")));
    JOURNEY_STEP(m_board.waitForCard(kMarketplacePart));
    JOURNEY_STEP(m_board.press(kMarketplacePart, QStringLiteral("order-card-details")));
    JOURNEY_STEP(m_j.waitForPage(QStringLiteral("order-details-screen")));
    // Read again for each poll, because the texts of the whole marketplace order can arrive after
    // the page itself.
    const auto texts = [this] { return visibleTexts(m_j.shown(QStringLiteral("order-details-screen"))); };
    QTRY_VERIFY2_WITH_TIMEOUT(texts().contains(QLatin1String("Full marketplace order")), qPrintable(texts()), kWait);
    for (const char *expected : {"Branch order #1004", "#1022", "Marketplace Order"})
        QVERIFY2(texts().contains(QLatin1String(expected)), qPrintable(QLatin1String(expected) + QStringLiteral(" / ") + texts()));
    JOURNEY_STEP(m_j.look(QStringLiteral("marketplace-order-details")));

    // The single receipt printed before left a dialog entry, and the count of two below must cover
    // this order's jobs alone.
    Journey::printers().jobs.clear();
    Journey::printers().dialogs.clear();
    JOURNEY_STEP(m_j.click(QStringLiteral("order-details-receipt")));
    JOURNEY_STEP(m_j.waitForPage(QStringLiteral("receipt-pdf-preview-screen")));
    // Sections are counted from 0, so section 1 is the second receipt. The printing starts once
    // both are there.
    QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("receipt-section-1")), kWait);
    JOURNEY_STEP(m_j.click(QStringLiteral("receipt-preview-print")));
    // The jobs arrive one after the other, so their number is polled before they are read.
    QTRY_COMPARE_WITH_TIMEOUT(Journey::printers().jobs.size(), 2, kWait);
    QStringList printed;
    // The const view keeps the range loop from detaching, and so copying, the shared Qt list.
    for (const DirectPrintJob &job : std::as_const(Journey::printers().jobs)) {
        QCOMPARE(job.printerUrl, QStringLiteral("counter-pdf"));
        QVERIFY(job.bytes.startsWith("%PDF-"));
        printed << pdfText(job.bytes);
    }
    // The jobs must come in the order of the branch orders, #1004 before #1022. value() gives an
    // empty string for a missing entry, where at() would stop the program.
    QVERIFY2(printed.value(0).contains(QLatin1String("#1004")), qPrintable(printed.value(0)));
    QVERIFY2(printed.value(1).contains(QLatin1String("#1022")), qPrintable(printed.value(1)));
    JOURNEY_STEP(m_j.look(QStringLiteral("marketplace-receipts")));
    JOURNEY_STEP(m_j.back(QStringLiteral("order-details-screen")));
    JOURNEY_STEP(m_j.back(QStringLiteral("live-orders-screen")));
    // The next slot waits for an order among the new ones and does not choose the stage itself.
    JOURNEY_STEP(m_board.stage(QStringLiteral("newOrders")));
}

// From the card's printer button: the receipt on screen down to its last row above the printer
// bar, the printers' names on their chips, and the receipt printed on the ticked ones.
void OwnerOrdersJourney::theReceiptPagePrintsOnTheTickedPrinters()
{
    // As many printers as this machine may keep, one with a short name and the others with
    // names of the longest kind: their chips take two lines in the default window.
    QList<AdminPrinter> printers{
        AdminPrinter::create(QStringLiteral("p-kitchen"), QStringLiteral("TANDOOR STATION 2"), QStringLiteral("Counter PDF"),
                             QStringLiteral("counter-pdf"), false),
        AdminPrinter::create(QStringLiteral("p-bar"), QStringLiteral("Bar"), QStringLiteral("Bar PDF"), QStringLiteral("bar-pdf"), false)};
    // The name also yields the id and the address: "FRONT COUNTER LEFT" becomes the id
    // "front-counter-left" and the address "front counter left". With the two above this makes
    // five printers, the number expected in the jobs and the message below.
    for (const QString &name : {QStringLiteral("FRONT COUNTER LEFT"), QStringLiteral("FRONT COUNTER RIGHT"), QStringLiteral("ROOFTOP GRILL PASS")})
        printers.append(AdminPrinter::create(name.toLower().replace(u' ', u'-'), name, name, name.toLower(), false));
    for (const AdminPrinter &printer : printers)
        runTaskVoid(PrinterSettingsService::instance().upsertPrinter(printer));
    // Cleared after the marketplace receipts, so that the five jobs counted at the end all belong
    // to this page.
    Journey::printers().jobs.clear();
    Journey::printers().dialogs.clear();

    JOURNEY_STEP(m_board.closePrompts());
    JOURNEY_STEP(m_board.waitForCard(kAccepted));
    JOURNEY_STEP(m_board.press(kAccepted, QStringLiteral("order-card-print")));
    JOURNEY_STEP(m_j.waitForPage(QStringLiteral("order-receipt-print-screen")));
    QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("receipt-printer-bar")), kWait);
    for (const QSize size : {QSize(1100, 700), QSize(1440, 960)}) {
        m_j.resize(size);
        const QString at = QStringLiteral(" at %1 x %2").arg(size.width()).arg(size.height());
        // Waited for after each resize, since the page, the bar and the chips are all looked up
        // again for the new size.
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("receipt-printer-bar")), kWait);
        QWidget *page = m_j.shown(QStringLiteral("order-receipt-print-screen"));
        QWidget *printerBar = m_j.shown(QStringLiteral("receipt-printer-bar"));
        QTRY_VERIFY2_WITH_TIMEOUT(cutTexts(printerBar).isEmpty(), qPrintable(cutTexts(printerBar).join(u'|') + at), kWait);
        // No taller than its lines of chips need.
        const QWidget *chipArea = m_j.shown(QStringLiteral("receipt-printer-chips"));
        QVERIFY(chipArea);
        // The limit follows from the height the chips need at their present width. Chips that need
        // 80 px allow a bar of at most 106 px, so a bar stretched by the layout fails.
        QVERIFY2(printerBar->height() <= chipArea->heightForWidth(chipArea->width()) + 24 + 2,
                 qPrintable(QStringLiteral("the printer bar is %1 px for %2 px of chips").arg(printerBar->height()).arg(chipArea->height()) + at));
        // The long name is cut with an ellipsis, the short one shown whole.
        const QString kitchen = labelText(m_j.shown(QStringLiteral("receipt-printer-p-kitchen")), QStringLiteral("receipt-printer-name"));
        // A cut name must still tell the printer apart. "TANDOOR…" has 8 characters and is too
        // short, while "TANDOOR S…" has 10 and passes.
        QVERIFY2(kitchen == u"TANDOOR STATION 2" || (kitchen.endsWith(u'…') && kitchen.size() > 8), qPrintable(kitchen + at));
        QCOMPARE(labelText(m_j.shown(QStringLiteral("receipt-printer-p-bar")), QStringLiteral("receipt-printer-name")), QStringLiteral("Bar"));
        // Scrolled to the end, the receipt's last rows stand above the bar.
        auto *scroll = page->findChild<QScrollArea *>();
        QVERIFY(scroll);
        // The range of the scroll bar depends on the window size, so the end is set anew for each
        // size.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QTest::qWait(50);
        QWidget *receipt = m_j.shown(QStringLiteral("receipt-preview-card"));
        QVERIFY(receipt);
        // The measuring stops at the card itself, so the rows that are scrolled out of the page
        // are not reported as cut.
        QVERIFY2(cutTexts(receipt).isEmpty(), qPrintable(cutTexts(receipt).join(u'|') + at));
        // The bar and the rows have different parents, so both are measured in the page's
        // coordinates.
        const int barTop = printerBar->mapTo(page, QPoint(0, 0)).y();
        for (const QString &last : {QStringLiteral("Loyalty reward"), QStringLiteral("TOTAL"), QStringLiteral("Thank you")}) {
            // Found by its exact text, since these labels are not looked up by name. If several
            // visible labels have the same text, the last one found is measured.
            const QLabel *row = nullptr;
            for (const QLabel *label : receipt->findChildren<QLabel *>()) {
                if (label->isVisible() && label->text() == last)
                    row = label;
            }
            QVERIFY2(row, qPrintable(last + at));
            // The lower edge of the row may touch the bar but not pass it: with the bar at y 600 a
            // row ending at 600 passes and one ending at 601 fails.
            const int bottom = row->mapTo(page, QPoint(0, row->height())).y();
            QVERIFY2(bottom <= barTop, qPrintable(last + QStringLiteral(" lies under the printer bar") + at));
        }
        JOURNEY_STEP(m_j.look(QStringLiteral("receipt-print-page-%1").arg(size.width())));
    }
    // Back to the default size before the receipt is printed and the board is used again.
    m_j.resize(QSize(1100, 700));

    // All ticked: one job on each printer, named after the order's number.
    JOURNEY_STEP(m_j.click(QStringLiteral("receipt-print-print")));
    JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Receipt sent to 5 printers.")));
    // The message is shown after the sending, so the count is compared directly, without polling.
    QCOMPARE(Journey::printers().jobs.size(), 5);
    for (const DirectPrintJob &job : std::as_const(Journey::printers().jobs))
        QCOMPARE(job.jobName, QStringLiteral("Receipt_KD-1003.pdf"));
    JOURNEY_STEP(m_j.back(QStringLiteral("live-orders-screen")));
    // These printers were stored through the settings service and would outlast this slot, so they
    // are deleted again by their ids.
    for (const AdminPrinter &printer : printers)
        runTaskVoid(PrinterSettingsService::instance().deletePrinter(printer.id()));
}

void OwnerOrdersJourney::aWaitingOrderIsRejectedWithAReason()
{
    JOURNEY_STEP(m_board.closePrompts());
    JOURNEY_STEP(m_board.waitForCard(kWaitingPickup));
    // From here on, the recorded requests come from the rejection, so the last matching one is the
    // one to check.
    m_j.clearRequests();
    JOURNEY_STEP(m_board.press(kWaitingPickup, QStringLiteral("order-card-cancel")));
    JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("cancel-reason-dialog")));
    JOURNEY_STEP(m_j.click(QStringLiteral("cancel-reason-option-0")));
    // Read while the dialog is open, because the button goes away with it. The test compares the
    // request with the text the user saw and so does not depend on the wording.
    const QString reason = m_j.shown<QAbstractButton>(QStringLiteral("cancel-reason-option-0"))->text();
    JOURNEY_STEP(m_j.click(QStringLiteral("cancel-reason-confirm")));
    JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("cancel-reason-dialog")));
    // The board drops the card after the rejection has gone through. Waiting for that puts the
    // request among the recorded ones before its body is read.
    QTRY_VERIFY_WITH_TIMEOUT(!m_board.card(kWaitingPickup), kWait);
    const bj::object body = lastBody(m_j, QStringLiteral("PUT"), QStringLiteral("/api/v1/admin/orders/") + kWaitingPickup + QStringLiteral("/status"));
    QCOMPARE(textAt(body, "cancelReason"), reason);
    JOURNEY_STEP(m_j.look(QStringLiteral("rejected")));
    // It is listed with the cancelled orders.
    JOURNEY_STEP(m_board.stage(QStringLiteral("cancelled")));
    JOURNEY_STEP(m_board.waitForCard(kWaitingPickup));
    // The next slot looks for the accepted order, which is listed here and not under the cancelled
    // ones.
    JOURNEY_STEP(m_board.stage(QStringLiteral("newOrders")));
}

void OwnerOrdersJourney::theCustomerAnalysisKeepsAPrivateFlag()
{
    JOURNEY_STEP(m_board.closePrompts());
    JOURNEY_STEP(m_board.waitForCard(kAccepted));
    // The board's cards draw the strip's button until the pointer comes to it.
    QWidget *strip = Journey::shownIn(m_board.card(kAccepted), QStringLiteral("customer-insights-strip"));
    QVERIFY(strip);
    // The point lies 20 px from the right edge and halfway down. It has to be inside the strip for
    // the event to be a plausible arrival of the pointer.
    const QPointF inside(strip->width() - 20, strip->height() / 2.0);
    QEnterEvent pointerComes(inside, inside, strip->mapToGlobal(inside));
    // The event is sent directly to the strip, so the test does not depend on where the machine's
    // real pointer is. The press that follows waits until the real button has been made.
    QApplication::sendEvent(strip, &pointerComes);
    JOURNEY_STEP(m_board.press(kAccepted, QStringLiteral("customer-analysis-button")));
    JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("customer-analysis-dialog")));
    // Loaded, and the dialog grown to its content.
    const auto loaded = [this] {
        // The content can exist while the dialog is still small, so the body's height has to pass
        // 200 px as well before the picture is taken.
        const QWidget *body = m_j.shown(QStringLiteral("customer-analysis-body"));
        return m_j.shown(QStringLiteral("customer-analysis-content")) && body && body->height() > 200;
    };
    QTRY_VERIFY_WITH_TIMEOUT(loaded(), kWait);
    JOURNEY_STEP(m_j.look(QStringLiteral("customer-analysis")));

    // The two requests checked below, the saving of the flag and its removal, are both looked up
    // among those recorded from here on.
    m_j.clearRequests();
    JOURNEY_STEP(m_j.click(QStringLiteral("customer-analysis-add")));
    JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("private-flag-editor")));
    JOURNEY_STEP(m_j.type(QStringLiteral("private-flag-label"), QStringLiteral("Call on arrival")));
    JOURNEY_STEP(m_j.type(QStringLiteral("private-flag-note"), QStringLiteral("Gate is locked after 10 pm")));
    JOURNEY_STEP(m_j.click(QStringLiteral("onboarding-form-primary")));
    JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("private-flag-editor")));
    const bj::object flag = lastBody(m_j, QStringLiteral("PUT"), QStringLiteral("/api/v1/admin/orders/") + kAccepted + QStringLiteral("/customer-flags"));
    QCOMPARE(textAt(flag, "tag"), QStringLiteral("Call on arrival"));
    QCOMPARE(textAt(flag, "note"), QStringLiteral("Gate is locked after 10 pm"));
    // Reads the list of flags anew each time. It is used twice, first to wait for the flag and
    // later to wait until it is gone.
    const auto flagShown = [this] { return visibleTexts(m_j.shown(QStringLiteral("customer-analysis-flags"))).contains(QLatin1String("Call on arrival")); };
    QTRY_VERIFY_WITH_TIMEOUT(flagShown(), kWait);
    JOURNEY_STEP(m_j.look(QStringLiteral("customer-analysis-flag-saved")));

    // Removed again, after a confirmation.
    QWidget *flags = m_j.shown(QStringLiteral("customer-analysis-flags"));
    QAbstractButton *remove = nullptr;
    // The position of the new flag among the others is not assumed. The numbered cards are
    // searched for its text, and the remove button with the same number is taken from that card.
    for (int i = 0; i < 10 && !remove; ++i) {
        QWidget *card = Journey::shownIn(flags, QStringLiteral("customer-analysis-flag-%1").arg(i));
        if (card && visibleTexts(card).contains(QLatin1String("Call on arrival")))
            remove = Journey::shownIn<QAbstractButton>(card, QStringLiteral("customer-analysis-remove-%1").arg(i));
    }
    QVERIFY(remove);
    JOURNEY_STEP(m_j.clickButton(remove));
    JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("private-flag-remove-dialog")));
    QWidget *confirm = m_j.shown(QStringLiteral("private-flag-remove-dialog"));
    // The primary button has the same object name as the one in the flag editor, so it is looked
    // up inside this dialog and not on the whole screen.
    JOURNEY_STEP(m_j.clickButton(Journey::shownIn<QAbstractButton>(confirm, QStringLiteral("onboarding-form-primary"))));
    // The path is a pattern: the flag's own id follows the last slash and is not known to the
    // test.
    QTRY_VERIFY_WITH_TIMEOUT(!m_j.succeeded(QStringLiteral("DELETE"), QStringLiteral("/api/v1/admin/orders/") + kAccepted + QStringLiteral("/customer-flags/.+")).isEmpty(), kWait);
    // The list must be shown as well as free of the flag. A list that is missing for a moment
    // would give no text and look like a successful removal.
    QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("customer-analysis-flags")) && !flagShown(), kWait);
    JOURNEY_STEP(m_j.click(QStringLiteral("customer-analysis-close")));
    JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("customer-analysis-dialog")));
}

void OwnerOrdersJourney::anOnlinePaymentIsReviewedAtClifton()
{
    // This order belongs to another branch than those used so far, so the board has to be switched
    // before its card can appear.
    JOURNEY_STEP(m_board.pickBranch(kDemoClifton, QStringLiteral("Clifton")));
    JOURNEY_STEP(m_board.closePrompts());
    JOURNEY_STEP(m_board.waitForCard(kOnlinePaid));

    // The customer's transfer slip, from the order's details.
    JOURNEY_STEP(m_board.press(kOnlinePaid, QStringLiteral("order-card-details")));
    JOURNEY_STEP(m_j.waitForPage(QStringLiteral("order-details-screen")));
    JOURNEY_STEP(m_j.click(QStringLiteral("order-details-view-screenshot")));
    JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("order-details-screenshot-dialog")));
    QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("order-details-screenshot-image")), kWait);
    JOURNEY_STEP(m_j.look(QStringLiteral("payment-screenshot")));
    JOURNEY_STEP(m_j.click(QStringLiteral("order-details-screenshot-close")));
    JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("order-details-screenshot-dialog")));
    // A prompt that came while the details page was open would be in the way of the back button.
    JOURNEY_STEP(m_board.closePrompts());
    JOURNEY_STEP(m_j.back(QStringLiteral("live-orders-screen")));

    // Reviewed and accepted from the board.
    JOURNEY_STEP(m_board.closePrompts());
    // The button may not be made yet, so a missing one counts as an empty text and the poll goes
    // on.
    QTRY_COMPARE_WITH_TIMEOUT(m_board.button(kOnlinePaid, QStringLiteral("order-card-primary"))
                                  ? m_board.button(kOnlinePaid, QStringLiteral("order-card-primary"))->text()
                                  : QString(),
                              QStringLiteral("Review Payment"), kWait);
    m_j.clearRequests();
    JOURNEY_STEP(m_board.press(kOnlinePaid, QStringLiteral("order-card-primary")));
    JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("payment-review-dialog")));
    QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("payment-review-proof")), kWait);
    JOURNEY_STEP(m_j.look(QStringLiteral("payment-review")));
    JOURNEY_STEP(m_j.click(QStringLiteral("payment-review-accept")));
    JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("payment-review-dialog")));
    // One path for both the wait and the reading, so that they look at the same request.
    const QString status = QStringLiteral("/api/v1/admin/orders/") + kOnlinePaid + QStringLiteral("/status");
    // The dialog can be gone before the back end has answered. Reading the body without this wait
    // could find no request.
    QTRY_VERIFY_WITH_TIMEOUT(!m_j.succeeded(QStringLiteral("PUT"), status).isEmpty(), kWait);
    QCOMPARE(textAt(lastBody(m_j, QStringLiteral("PUT"), status), "action"), QStringLiteral("ACCEPT"));
    JOURNEY_STEP(m_j.look(QStringLiteral("payment-accepted")));
    // Leaves the board on the branch on which this slot found it.
    JOURNEY_STEP(m_board.pickBranch(kDemoGulberg, QStringLiteral("Gulberg")));
}

void OwnerOrdersJourney::theOrderHistoryPagesFiltersAndAcceptsForBrands()
{
    JOURNEY_STEP(m_board.closePrompts());
    JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-marketplaceOrders"), QStringLiteral("marketplace-orders-screen")));
    const auto count = [this] {
        const auto *badge = m_j.shown<OnboardingBadge>(QStringLiteral("marketplace-orders-count"));
        return badge ? badge->label() : QString();
    };
    const auto pageLabel = [this] { return labelText(m_j.root(), QStringLiteral("marketplace-orders-page-label")); };
    // The figures fit together: with 20 orders on a page, 55 orders make two full pages and a
    // third of 15.
    QTRY_COMPARE_WITH_TIMEOUT(count(), QStringLiteral("55 orders"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(pageLabel(), QStringLiteral("Page 1 of 3"), kWait);
    // Each order has its own title.
    const auto titles = [this] {
        QStringList shown;
        for (const QLabel *title : m_j.root()->findChildren<QLabel *>(QStringLiteral("marketplace-order-title"))) {
            if (title->isVisible())
                shown << title->text();
        }
        return shown;
    };
    // The list makes its cards as they come into view: scrolled down a screen at a time, the
    // whole page shows.
    QTRY_VERIFY_WITH_TIMEOUT(!titles().isEmpty(), kWait);
    JOURNEY_STEP(m_j.look(QStringLiteral("history")));
    QScrollBar *bar = m_j.shown<QScrollArea>(QStringLiteral("marketplace-orders-list"))->verticalScrollBar();
    // At most 60 steps are taken, and the loop ends early once 20 titles are visible. The pause
    // gives the list time to make the cards that have come into view.
    for (int step = 0; step < 60 && titles().size() < 20; ++step) {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QTest::qWait(20);
    }
    QTRY_COMPARE_WITH_TIMEOUT(titles().size(), 20, kWait);
    const QStringList firstPage = titles();
    // A set drops duplicates, so 20 entries remain only if all 20 titles differ. A card that was
    // repeated in place of another would lower the number.
    QCOMPARE(QSet<QString>(firstPage.cbegin(), firstPage.cend()).size(), 20);
    JOURNEY_STEP(m_j.look(QStringLiteral("history-end")));
    // Back to the top, so that the list is at its start when the next page is asked for.
    bar->triggerAction(QAbstractSlider::SliderToMinimum);

    JOURNEY_STEP(m_j.click(QStringLiteral("marketplace-orders-next")));
    QTRY_COMPARE_WITH_TIMEOUT(pageLabel(), QStringLiteral("Page 2 of 3"), kWait);
    JOURNEY_STEP(m_j.click(QStringLiteral("marketplace-orders-next")));
    QTRY_COMPARE_WITH_TIMEOUT(pageLabel(), QStringLiteral("Page 3 of 3"), kWait);
    JOURNEY_STEP(m_j.look(QStringLiteral("history-last-page")));
    JOURNEY_STEP(m_j.click(QStringLiteral("marketplace-orders-previous")));
    QTRY_COMPARE_WITH_TIMEOUT(pageLabel(), QStringLiteral("Page 2 of 3"), kWait);

    // Today only: the older orders drop out; the cross brings them back.
    JOURNEY_STEP(m_j.click(QStringLiteral("marketplace-orders-range")));
    JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("date-range-picker")));
    auto *calendar = m_j.shown<QCalendarWidget>(QStringLiteral("date-range-picker-calendar"));
    QVERIFY(calendar);
    // Read once, so that both clicks mean the same day even if midnight passes between them.
    const QDate today = QDate::currentDate();
    JOURNEY_STEP(clickDay(calendar, today));
    // The second click on the same day ends the range where it began, so it covers one day.
    JOURNEY_STEP(clickDay(calendar, today));
    JOURNEY_STEP(m_j.click(QStringLiteral("date-range-picker-apply")));
    JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("date-range-picker")));
    // Turns "12 orders" into 12 and any label of another form, such as an empty one during
    // loading, into -1.
    const auto counted = [&] {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^(\\d+) orders$")).match(count());
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    // The value -1 is refused, so the wait does not end on a label that is still loading, and 55
    // is refused because the filter would have had no effect.
    QTRY_VERIFY_WITH_TIMEOUT(counted() >= 0 && counted() < 55, kWait);
    QVERIFY(m_j.shown(QStringLiteral("marketplace-orders-clear")));
    JOURNEY_STEP(m_j.look(QStringLiteral("history-today")));
    const QList<bj::object> listed = m_j.succeeded(QStringLiteral("GET"), QStringLiteral("/api/v1/admin/marketplace/orders"));
    // The smaller number could also come from filtering on screen. The start date in the request's
    // target shows that the back end was asked for the range.
    QVERIFY(!listed.isEmpty() && textAt(listed.constLast(), "target").contains(QLatin1String("from=")));
    JOURNEY_STEP(m_j.click(QStringLiteral("marketplace-orders-clear")));
    QTRY_COMPARE_WITH_TIMEOUT(count(), QStringLiteral("55 orders"), kWait);
    // Clearing the range also returns to the first page, although the second was shown before it
    // was set.
    QTRY_COMPARE_WITH_TIMEOUT(pageLabel(), QStringLiteral("Page 1 of 3"), kWait);

    // The newest order waits for one brand: accepted on its behalf from the order's page.
    QWidget *newest = nullptr;
    // The title holds the first eight characters of kNewestMarketplace in capitals: 3e7a9c02
    // becomes 3E7A9C02. The card found is kept in "newest" for the steps after the wait.
    const auto findNewest = [&] {
        for (QWidget *card : m_j.root()->findChildren<QWidget *>(QStringLiteral("marketplace-order-card"))) {
            if (card->isVisible() && labelText(card, QStringLiteral("marketplace-order-title")) == u"Order 3E7A9C02")
                newest = card;
        }
        return newest != nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(findNewest(), kWait);
    // Kept for comparison before the card's page is opened. Both pages use the same object name
    // for the total, so each lookup names its own parent.
    const QString listedTotal = labelText(newest, QStringLiteral("marketplace-order-total"));
    JOURNEY_STEP(m_j.clickButton(Journey::shownIn<QAbstractButton>(newest, QStringLiteral("marketplace-order-open"))));
    JOURNEY_STEP(m_j.waitForPage(QStringLiteral("marketplace-order-detail-screen")));
    QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("marketplace-accept-brands")), kWait);
    QCOMPARE(labelText(m_j.shown(QStringLiteral("marketplace-order-detail-screen")), QStringLiteral("marketplace-order-total")), listedTotal);
    JOURNEY_STEP(m_j.look(QStringLiteral("marketplace-order")));
    m_j.clearRequests();
    JOURNEY_STEP(m_j.click(QStringLiteral("marketplace-accept-brands")));
    JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("marketplace-brand-acceptance")));
    // A check row is ticked on its box, at its left end.
    auto *selectAll = m_j.shown<QAbstractButton>(QStringLiteral("select-all-pending-brands"));
    QVERIFY(selectAll);
    // A default click would land in the middle of the row, so the position is given: 8 px from the
    // left and halfway down.
    QTest::mouseClick(selectAll, Qt::LeftButton, {}, QPoint(8, selectAll->height() / 2));
    QTRY_VERIFY_WITH_TIMEOUT(selectAll->isChecked(), kWait);
    JOURNEY_STEP(m_j.click(QStringLiteral("confirm-marketplace-brands"))); // review
    const auto confirmText = [this] {
        const auto *confirm = m_j.shown<QAbstractButton>(QStringLiteral("confirm-marketplace-brands"));
        return confirm ? confirm->text() : QString();
    };
    // The same button first leads to the review and then accepts. Its new text shows that the
    // review has been reached; without this wait the second click could still meet the first
    // stage.
    QTRY_COMPARE_WITH_TIMEOUT(confirmText(), QStringLiteral("Accept 1 brand"), kWait);
    JOURNEY_STEP(m_j.look(QStringLiteral("acceptance-review")));
    JOURNEY_STEP(m_j.click(QStringLiteral("confirm-marketplace-brands"))); // accept
    JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("marketplace-brand-acceptance")));
    JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Accepted Lantern Tandoor · 1 pickup updated.")));
    // Exactly one request is expected, so two clicks on the same button must not have sent the
    // acceptance twice.
    QCOMPARE(m_j.succeeded(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/marketplace/orders/") + kNewestMarketplace + QStringLiteral("/accept-on-behalf")).size(), 1);
    // With no brand left waiting, the page must take the offer to accept away.
    QTRY_VERIFY_WITH_TIMEOUT(!m_j.shown(QStringLiteral("marketplace-accept-brands")), kWait);
    JOURNEY_STEP(m_j.look(QStringLiteral("marketplace-order-accepted")));
    JOURNEY_STEP(m_j.back(QStringLiteral("marketplace-orders-screen")));
    QTRY_COMPARE_WITH_TIMEOUT(count(), QStringLiteral("55 orders"), kWait);
}

void OwnerOrdersJourney::aDineInOrderWithASizeAndAnAddOnIsCreated()
{
    JOURNEY_STEP(m_board.closePrompts());
    JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-walkInOrder"), QStringLiteral("walk-in-order-screen")));
    // Wide enough for the basket beside the menu.
    m_j.resize(QSize(1440, 960));
    // The basket appears beside the menu after the window has been widened, and the steps below
    // keep working in it. The wide window stays until the end of the next slot.
    QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("walk-in-cart")), kWait);
    const auto menu = [this] { return m_j.shown<WalkInMenuView>(QStringLiteral("walk-in-menu")); };
    // The menu has to be loaded before the search is typed, or an empty list could not be told
    // from a search without results.
    QTRY_VERIFY_WITH_TIMEOUT(menu() && menu()->menuModel()->itemCount() > 0, kWait);
    JOURNEY_STEP(m_j.type(QStringLiteral("walk-in-search"), QStringLiteral("Chicken Karahi")));
    // The search takes effect with a delay. The wait ends when the first item is the wanted dish,
    // because the click below goes to the card at position 0.
    QTRY_VERIFY_WITH_TIMEOUT(menu()->menuModel()->itemCount() > 0 && menu()->menuModel()->item(0).name == u"Chicken Karahi", kWait);
    QRect cardRect;
    // The assignment inside the condition is intended: each poll stores the rectangle, and the one
    // that ends the wait is used for the click. It is empty until the card has been laid out.
    QTRY_VERIFY_WITH_TIMEOUT(!(cardRect = menu()->cardRect(0)).isEmpty(), kWait);
    // The card is reached by its rectangle in the view, so the click goes to the viewport and not
    // to a widget of its own.
    QTest::mouseClick(menu()->viewport(), Qt::LeftButton, {}, cardRect.center());

    JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("walk-in-configurator")));
    JOURNEY_STEP(m_j.click(QStringLiteral("walk-in-option-") + kKarahiFull));
    JOURNEY_STEP(m_j.click(QStringLiteral("walk-in-option-") + kKarahiRaita));
    // The order carries one variation, the size: the spice level is shown without a choice.
    const auto spiceOffered = [this] {
        // A missing option counts as offered. The wait below therefore ends only when the option
        // is shown and disabled, not when it is absent.
        const auto *hot = m_j.shown<QAbstractButton>(QStringLiteral("walk-in-option-") + kKarahiExtraHot);
        return !hot || hot->isEnabled();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!spiceOffered(), kWait);
    // Full replaces the base price (650) and Raita adds 80.
    const auto chosen = [this] {
        // Both tiles have to be checked at the same time, which shows that choosing the add-on did
        // not undo the size.
        for (const QString &id : {kKarahiFull, kKarahiRaita}) {
            const auto *tile = m_j.shown<QAbstractButton>(QStringLiteral("walk-in-option-") + id);
            if (!tile || !tile->isChecked())
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(chosen(), kWait);
    // The sum is 650 + 80 = 730. If the size's price were added to the base price and did not
    // replace it, the total would be higher.
    QCOMPARE(labelText(m_j.root(), QStringLiteral("walk-in-config-total")), QStringLiteral("PKR 730"));
    JOURNEY_STEP(m_j.look(QStringLiteral("configured")));
    JOURNEY_STEP(m_j.click(QStringLiteral("walk-in-config-submit")));
    JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("walk-in-configurator")));

    QWidget *cart = m_j.shown(QStringLiteral("walk-in-cart"));
    // The basket is filled after the dialog closes. The subtitle writes "items" for one item too.
    QTRY_COMPARE_WITH_TIMEOUT(labelText(cart, QStringLiteral("walk-in-cart-subtitle")), QStringLiteral("1 items"), kWait);
    const auto lines = [cart] { return visibleTexts(Journey::shownIn(cart, QStringLiteral("walk-in-cart-lines"))); };
    QTRY_VERIFY2_WITH_TIMEOUT(lines().contains(QLatin1String("Size: Full")) && lines().contains(QLatin1String("Raita")),
                              qPrintable(lines()), kWait);
    JOURNEY_STEP(m_j.click(QStringLiteral("walk-in-type-DINE_IN")));
    JOURNEY_STEP(m_j.type(QStringLiteral("walk-in-table"), QStringLiteral("T-05")));
    // Kept for the history check below and for the next slot, which reopens the same order.
    m_basketTotal = labelText(cart, QStringLiteral("walk-in-total"));
    QVERIFY(!m_basketTotal.isEmpty());
    JOURNEY_STEP(m_j.look(QStringLiteral("basket")));
    // From here on, the recorded requests show how often the order was created.
    m_j.clearRequests();
    QCOMPARE(m_j.shown<QAbstractButton>(QStringLiteral("walk-in-submit"))->text(), QStringLiteral("Create Dine-in"));
    JOURNEY_STEP(m_j.click(QStringLiteral("walk-in-submit")));
    JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Dine-in order created.")));
    // The basket is empty again: once the create action has let go of the page, "Create
    // Dine-in" stays off, so a hurried second click sends nothing.
    auto *submit = m_j.shown<AppLoadingButton>(QStringLiteral("walk-in-submit"));
    QVERIFY(submit);
    // The button is also off while the action lock is held. Checking before the lock is released
    // would pass for that reason and say nothing about the empty basket.
    QTRY_VERIFY_WITH_TIMEOUT(!AppButtonActionLock::isLocked(submit->scope()), kWait);
    QVERIFY(!submit->isEnabled());
    // Clicked although it is disabled. The count of one creation request below shows that the
    // click had no effect.
    QTest::mouseClick(submit, Qt::LeftButton);

    // The back end holds it at the basket's total, with the size and the add-on.
    const QList<bj::object> created = m_j.succeeded(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/orders/dine-in"));
    QCOMPARE(created.size(), 1);
    const std::optional<bj::value> body = parseJson(textAt(created.constFirst(), "body").toUtf8());
    QVERIFY(body && body->is_object());
    const bj::object &line = body->get_object().at("items").as_array().at(0).as_object();
    // The size must travel as the line's variation and Raita as its add-on, so the two ids are
    // checked in separate fields.
    QCOMPARE(textAt(line, "variationId"), kKarahiFull);
    QCOMPARE(jsonread::text(&line.at("addOnModifierIds").as_array().at(0)), kKarahiRaita);
    QCOMPARE(textAt(body->get_object(), "tableLabel"), QStringLiteral("T-05"));

    // The history lists it first, at the basket's total.
    JOURNEY_STEP(m_j.click(QStringLiteral("walk-in-history-button")));
    JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("walk-in-history")));
    JOURNEY_STEP(m_j.click(QStringLiteral("walk-in-history-type-DINE_IN")));
    // Takes the first visible card of the list. The new order is expected there, which is what the
    // checks on its dish and amount confirm.
    const auto newest = [this]() -> QWidget * {
        QWidget *history = m_j.shown(QStringLiteral("walk-in-history"));
        const QList<QWidget *> cards = history ? history->findChildren<QWidget *>(QStringLiteral("walk-in-history-card")) : QList<QWidget *>();
        for (QWidget *card : cards) {
            if (card->isVisible())
                return card;
        }
        return nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(newest() && visibleTexts(newest()).contains(QLatin1String("Chicken Karahi")), kWait);
    // The dialog is left open after this, because the next slot starts in it.
    QCOMPARE(labelText(newest(), QStringLiteral("walk-in-history-amount")), m_basketTotal);
    JOURNEY_STEP(m_j.look(QStringLiteral("walk-in-history")));
}

void OwnerOrdersJourney::aRecentWalkInOrderIsEdited()
{
    QWidget *history = m_j.shown(QStringLiteral("walk-in-history"));
    QVERIFY(history);
    QWidget *newest = nullptr;
    // Picks the first visible card, the same one the slot above has just checked.
    for (QWidget *card : history->findChildren<QWidget *>(QStringLiteral("walk-in-history-card"))) {
        if (card->isVisible() && !newest)
            newest = card;
    }
    QVERIFY(newest);
    // The title serves as the order's identity from here on: it appears in the basket's header and
    // finds the same card again after the saving.
    const QString title = labelText(newest, QStringLiteral("walk-in-history-card-title"));
    JOURNEY_STEP(m_j.clickButton(Journey::shownIn<QAbstractButton>(newest, QStringLiteral("walk-in-history-edit"))));
    JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("walk-in-history")));
    JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Walk-in order loaded. Update the cart and save changes.")));
    QWidget *cart = m_j.shown(QStringLiteral("walk-in-cart"));
    QVERIFY(cart);
    // The header names the order being edited by its number.
    QTRY_COMPARE_WITH_TIMEOUT(labelText(cart, QStringLiteral("walk-in-cart-title")), QStringLiteral("Edit Dine-in Order"), kWait);
    QCOMPARE(labelText(cart, QStringLiteral("walk-in-cart-subtitle")), title + QStringLiteral(" - 1 items"));
    // The reopened order must cost what it cost when it was created, which shows that size and
    // add-on came back with it.
    QCOMPARE(labelText(cart, QStringLiteral("walk-in-total")), m_basketTotal);
    JOURNEY_STEP(m_j.look(QStringLiteral("walk-in-editing")));

    // A second karahi through the line's configurator and one more guest, saved.
    m_j.clearRequests();
    JOURNEY_STEP(m_j.click(QStringLiteral("walk-in-line-edit")));
    JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("walk-in-configurator")));
    // Raises the quantity of the existing line from one to two and adds no second line.
    JOURNEY_STEP(m_j.click(QStringLiteral("walk-in-config-plus")));
    JOURNEY_STEP(m_j.click(QStringLiteral("walk-in-config-submit")));
    JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("walk-in-configurator")));
    JOURNEY_STEP(m_j.click(QStringLiteral("walk-in-guests-plus")));
    // The subtitle counts pieces and not lines: one line with quantity 2 reads "2 items". Waiting
    // for it also makes sure that the total read next includes the second piece.
    QTRY_COMPARE_WITH_TIMEOUT(labelText(cart, QStringLiteral("walk-in-cart-subtitle")), title + QStringLiteral(" - 2 items"), kWait);
    const QString total = labelText(cart, QStringLiteral("walk-in-total"));
    // The button's text tells an edit from a new order, which read "Create Dine-in" in the slot
    // above.
    QCOMPARE(m_j.shown<QAbstractButton>(QStringLiteral("walk-in-submit"))->text(), QStringLiteral("Save Changes"));
    JOURNEY_STEP(m_j.click(QStringLiteral("walk-in-submit")));
    JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Dine-in order updated.")));
    // The pattern accepts any order id, because the test has not read the id of the order it
    // created. The count of one makes up for that.
    const QList<bj::object> updates = m_j.succeeded(QStringLiteral("PUT"), QStringLiteral("/api/v1/admin/orders/history/.+"));
    QCOMPARE(updates.size(), 1);
    const std::optional<bj::value> body = parseJson(textAt(updates.constFirst(), "body").toUtf8());
    QVERIFY(body && body->is_object());
    // One click on the plus is expected to give two guests, so the order started with one.
    QCOMPARE(body->get_object().at("guestCount").to_number<qint64>(), qint64(2));
    QCOMPARE(body->get_object().at("items").as_array().at(0).as_object().at("quantity").to_number<qint64>(), qint64(2));
    // The heading for a new order returns, which shows that the page has left the editing mode.
    QTRY_COMPARE_WITH_TIMEOUT(labelText(cart, QStringLiteral("walk-in-cart-title")), QStringLiteral("Dine-in Summary"), kWait);
    JOURNEY_STEP(m_j.look(QStringLiteral("walk-in-saved")));

    // The history shows the order at its new total.
    JOURNEY_STEP(m_j.click(QStringLiteral("walk-in-history-button")));
    JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("walk-in-history")));
    // Searches by title and not by position, so the right order is found wherever the list places
    // it after the change.
    const auto edited = [&]() -> QWidget * {
        QWidget *history = m_j.shown(QStringLiteral("walk-in-history"));
        for (QWidget *card : history ? history->findChildren<QWidget *>(QStringLiteral("walk-in-history-card")) : QList<QWidget *>()) {
            if (card->isVisible() && labelText(card, QStringLiteral("walk-in-history-card-title")) == title)
                return card;
        }
        return nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(edited(), kWait);
    // Polled, because the list may show the old amount until it has been loaded again.
    QTRY_COMPARE_WITH_TIMEOUT(labelText(edited(), QStringLiteral("walk-in-history-amount")), total, kWait);
    JOURNEY_STEP(m_j.click(QStringLiteral("walk-in-history-close")));
    JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("walk-in-history")));
    // Undoes the widening from the dine-in slot, so the pages after this one are shown in the
    // default window.
    m_j.resize(QSize(1100, 700));
}

void OwnerOrdersJourney::feedbackIsPublished()
{
    JOURNEY_STEP(m_board.closePrompts());
    JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-feedback"), QStringLiteral("feedback-screen")));
    // Collects the visible cards anew on each call, as publishing and filtering can change them.
    const auto cards = [this] {
        QList<QWidget *> shown;
        for (QWidget *card : m_j.root()->findChildren<QWidget *>(QStringLiteral("feedback-card"))) {
            if (card->isVisible())
                shown << card;
        }
        return shown;
    };
    QTRY_VERIFY_WITH_TIMEOUT(cards().size() >= 4, kWait);
    JOURNEY_STEP(m_j.look(QStringLiteral("feedback")));
    // A private review is published.
    QWidget *privateCard = nullptr;
    // The first private review is taken. Which one that is does not matter, as the steps below
    // follow it by its order.
    for (QWidget *card : cards()) {
        if (!privateCard && visibleTexts(card).contains(QLatin1String("Private feedback")))
            privateCard = card;
    }
    QVERIFY(privateCard);
    // Identifies the review after the publication, when its card may have been replaced and the
    // old pointer may no longer be used.
    const QString order = labelText(privateCard, QStringLiteral("feedback-order"));
    QVERIFY(!order.isEmpty());
    const auto reviewOf = [&]() -> QWidget * {
        for (QWidget *card : cards()) {
            if (labelText(card, QStringLiteral("feedback-order")) == order)
                return card;
        }
        return nullptr;
    };
    m_j.clearRequests();
    QWidget *toggle = Journey::shownIn(privateCard, QStringLiteral("feedback-publication-toggle"));
    QVERIFY(toggle);
    // The name describes what the switch would do, so this confirms before the click that the
    // review is still private.
    QCOMPARE(toggle->accessibleName(), QStringLiteral("Publish in the customer app"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Feedback is now visible to customers.")));
    const bj::object body = lastBody(m_j, QStringLiteral("PUT"), QStringLiteral("/api/v1/admin/reviews/publication"));
    // The key is looked up before it is read, because the body is an empty object if no such
    // request succeeded.
    QVERIFY(body.contains("isPublic") && body.at("isPublic").as_bool());
    QTRY_VERIFY_WITH_TIMEOUT(reviewOf() && visibleTexts(reviewOf()).contains(QLatin1String("Public feedback")), kWait);
    JOURNEY_STEP(m_j.look(QStringLiteral("feedback-published")));
    // Five stars only.
    QWidget *fiveStars = m_j.shown(QStringLiteral("feedback-filter-5"));
    QVERIFY(fiveStars);
    QTest::mouseClick(fiveStars, Qt::LeftButton);
    // Overall ratings that round to five.
    const auto ratings = [&] {
        QStringList shown;
        for (QWidget *card : cards()) {
            const QWidget *rating = Journey::shownIn(card, QStringLiteral("feedback-rating"));
            // A card without a rating adds an empty text. It converts to 0, so the check below
            // fails for it and the card is not passed over.
            shown << (rating ? rating->accessibleName() : QString());
        }
        return shown;
    };
    const auto allFive = [&] {
        const QStringList shown = ratings();
        // std::all_of is true for an empty range, so a list that is empty while the filter loads
        // must be refused separately.
        return !shown.isEmpty() && std::all_of(shown.cbegin(), shown.cend(), [](const QString &rating) {
            // Takes what follows the first space as the number: a name of the form "Rating 4.6"
            // gives 4.6 and passes, while 4.4 is refused. Text that is not a number converts to 0.
            return rating.section(u' ', 1).toDouble() >= 4.5;
        });
    };
    QTRY_VERIFY2_WITH_TIMEOUT(allFive(), qPrintable(ratings().join(u',')), kWait);
    JOURNEY_STEP(m_j.look(QStringLiteral("feedback-five-stars")));

    // A review opens its order.
    QWidget *first = cards().value(0);
    QVERIFY(first);
    // Read before the click, since the card leaves the screen with its page.
    const QString reviewed = labelText(first, QStringLiteral("feedback-order"));
    // The click is aimed 12 px below the card's top edge and halfway across, not at the middle of
    // the card, where other controls may lie.
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(first->width() / 2, 12));
    JOURNEY_STEP(m_j.waitForPage(QStringLiteral("order-details-screen")));
    const auto detailTexts = [this] { return visibleTexts(m_j.shown(QStringLiteral("order-details-screen"))); };
    QTRY_VERIFY2_WITH_TIMEOUT(detailTexts().contains(reviewed), qPrintable(reviewed + QStringLiteral(" / ") + detailTexts()), kWait);
    JOURNEY_STEP(m_j.back(QStringLiteral("feedback-screen")));
}

// The branch manager sees the marketplace orders as their own part, and the receipt of their
// part of a marketplace order is the standard one.
class ManagerOrdersJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // This class has a Journey of its own, so it signs in separately and takes over no page or
    // printer from the owner's steps.
    void initTestCase() { QVERIFY(m_j.start(QStringLiteral("orders-manager"))); }
    void init() { m_j.skipAfterFailure(); }
    void cleanup() { m_j.afterStep(); }
    void cleanupTestCase() { m_j.stop(); }

    void signIn() { m_j.signIn(QStringLiteral("manager"), QStringLiteral("demo-manager"), QStringLiteral("dashboard-screen")); }

    void theOrderHistoryShowsTheAssignedPart()
    {
        JOURNEY_STEP(m_board.closePrompts());
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-marketplaceOrders"), QStringLiteral("marketplace-orders-screen")));
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("marketplace-orders-partial-notice")), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("marketplace-assigned-badge")), kWait);
        // A card must be there before the texts are searched below: an empty list would contain no
        // other brand either.
        QWidget *first = m_j.shown(QStringLiteral("marketplace-order-card"));
        QVERIFY(first);
        // The amount covers the manager's part and not the whole order, and its label has to say
        // so.
        QCOMPARE(labelText(first, QStringLiteral("marketplace-order-total-label")), QStringLiteral("Visible total"));
        // Only the manager's branches.
        const QString texts = visibleTexts(m_j.shown(QStringLiteral("marketplace-orders-list")));
        QVERIFY2(!texts.contains(QLatin1String("Lantern Tandoor")), qPrintable(texts));
        JOURNEY_STEP(m_j.look(QStringLiteral("history-assigned")));
    }

    void theMarketplacePartHasTheStandardReceipt()
    {
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-liveOrders"), QStringLiteral("live-orders-screen")));
        // The marketplace part belongs to this branch, so it is chosen explicitly and not assumed
        // to be the branch opened after the sign-in.
        JOURNEY_STEP(m_board.pickBranch(kDemoGulberg, QStringLiteral("Gulberg")));
        JOURNEY_STEP(m_board.closePrompts());
        JOURNEY_STEP(m_board.stage(QStringLiteral("preparing")));
        JOURNEY_STEP(m_board.waitForCard(kMarketplacePart));
        JOURNEY_STEP(m_board.press(kMarketplacePart, QStringLiteral("order-card-details")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("order-details-screen")));
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("order-details-list")), kWait);
        const QString texts = visibleTexts(m_j.shown(QStringLiteral("order-details-screen")));
        // The owner sees the same order as "Branch order #1004" inside a full marketplace order.
        // For the manager it must read like any other order.
        QVERIFY2(texts.contains(QLatin1String("Order #1004")), qPrintable(texts));
        JOURNEY_STEP(m_j.look(QStringLiteral("marketplace-part-details")));
        JOURNEY_STEP(m_j.click(QStringLiteral("order-details-receipt")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("receipt-pdf-preview-screen")));
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("receipt-section-0")), kWait);
        // The owner gets a second section here for the other branch order; the manager must not.
        QVERIFY(!m_j.shown(QStringLiteral("receipt-section-1")));
        JOURNEY_STEP(m_j.look(QStringLiteral("marketplace-part-receipt")));
        JOURNEY_STEP(m_j.back(QStringLiteral("order-details-screen")));
        JOURNEY_STEP(m_j.back(QStringLiteral("live-orders-screen")));
    }

    void signOut()
    {
        JOURNEY_STEP(m_board.closePrompts());
        m_j.signOut();
    }

private:
    Journey m_j;
    Board m_board{m_j};
};

// The dispatcher works the live board alone: signs in to it, sees no other destination, and
// dispatches a ready order.
class DispatcherOrdersJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(m_j.start(QStringLiteral("orders-dispatcher"))); }
    void init() { m_j.skipAfterFailure(); }
    void cleanup() { m_j.afterStep(); }
    void cleanupTestCase() { m_j.stop(); }

    void signInToTheBoard()
    {
        // The expected first page differs from the other two users: this one lands on the board
        // and not on a dashboard.
        JOURNEY_STEP(m_j.signIn(QStringLiteral("dispatcher"), QStringLiteral("demo-dispatcher"), QStringLiteral("live-orders-screen")));
        JOURNEY_STEP(m_board.settlePrompts());
        QStringList destinations;
        // Gathers the visible drawer entries by the beginning of their names, so that an entry
        // added later is noticed without being listed here.
        for (const QAbstractButton *item : m_j.root()->findChildren<QAbstractButton *>()) {
            if (item->isVisible() && item->objectName().startsWith(QLatin1String("drawer-item-")))
                destinations << item->objectName();
        }
        // The whole list is compared: an additional destination fails, and so does a missing live
        // board.
        QCOMPARE(destinations, QStringList{QStringLiteral("drawer-item-liveOrders")});
    }

    void dispatchAReadyOrder()
    {
        JOURNEY_STEP(m_board.stage(QStringLiteral("ready")));
        JOURNEY_STEP(m_board.waitForCard(kReadyPickup));
        // A missing button counts as an empty text, so the poll also covers the time until the
        // card has made its controls.
        QTRY_COMPARE_WITH_TIMEOUT(m_board.button(kReadyPickup, QStringLiteral("order-card-primary"))
                                      ? m_board.button(kReadyPickup, QStringLiteral("order-card-primary"))->text()
                                      : QString(),
                                  QStringLiteral("Dispatch"), kWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("ready")));
        m_j.clearRequests();
        JOURNEY_STEP(m_board.press(kReadyPickup, QStringLiteral("order-card-primary")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Dispatch")));
        // The card must leave the ready stage before the request is read and the next stage is
        // opened. Finding it later under "dispatched" completes the move.
        QTRY_VERIFY_WITH_TIMEOUT(!m_board.card(kReadyPickup), kWait);
        const QString status = QStringLiteral("/api/v1/admin/orders/") + kReadyPickup + QStringLiteral("/status");
        QCOMPARE(textAt(lastBody(m_j, QStringLiteral("PUT"), status), "action"), QStringLiteral("DISPATCH"));
        JOURNEY_STEP(m_board.stage(QStringLiteral("dispatched")));
        JOURNEY_STEP(m_board.waitForCard(kReadyPickup));
        JOURNEY_STEP(m_j.look(QStringLiteral("dispatched")));
    }

    void signOut()
    {
        JOURNEY_STEP(m_board.closePrompts());
        m_j.signOut();
    }

private:
    Journey m_j;
    // As in the other journeys, this member refers to the one above it and must stay below it.
    Board m_board{m_j};
};

// The three classes declare Q_OBJECT in a .cpp file, so the moc output has to be included at the
// end of that file, after the classes it describes.
KORVELIN_TEST(OwnerOrdersJourney)
KORVELIN_TEST(ManagerOrdersJourney)
KORVELIN_TEST(DispatcherOrdersJourney)

} // namespace ordersjourney

#include "orders_journey_test.moc"
