/*
 * Drives the application's marketing pages as an owner and as a branch manager, checking both what
 * the pages show and which requests the back end logged. Each test class owns one Journey, started
 * in initTestCase and stopped in cleanupTestCase, and Qt Test runs its private slots in the order
 * they are declared. The slots share one signed-in session, so a step begins on the page and with
 * the data its predecessor left, and reordering them breaks the chain. The free helpers look
 * widgets and models up by object name at every call. Steps that count requests clear the log
 * first.
 */
#include "journey.h"

#include "support/test_registry.h"

#include "platform/file_picker.h"
#include "runner/main_app_window.h"
#include "screen_models/customer_notifications/customer_notifications_model.h"
#include "screen_models/top_customer_campaigns/top_customer_campaigns_model.h"
#include "screens/promotional_offers/offer_card_delegate.h"
#include "screens/top_customer_campaigns/campaign_parts.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/app_nav.h"
#include "widgets/marketing/marketing_select_field.h"
#include "widgets/marketing/notification_delivery_controls.h"
#include "widgets/onboarding_panel.h"

#include <QAction>
#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDate>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// The common limit, in milliseconds, for the polling waits here. Two waits that follow a
// notification's delivery spell out longer limits of their own.
constexpr int kMarketingWait = Journey::wait;
// Seed facts (tools/demo_backend/seed/).
const QString kMarketingGulberg = QStringLiteral("7a2e3b4c-5d6e-4f70-9b8c-200000000001");
// Banner tiles carry their id in the object name after "promo_", so this id serves both to check a
// tile's place in the list and to find the tile itself.
const QString kMarketingTenantBanner = QStringLiteral("b5a1c2d3-0000-4000-8000-000000000001");

// The parsed JSON body of a logged request.
bj::object marketingBody(const bj::object &entry)
{
    // The log keeps the body as text, so it is parsed again here. A body that does not parse, or
    // that is not a JSON object, becomes an empty object, and a check on one of its keys then
    // fails in the step that makes it.
    const std::optional<bj::value> body = parseJson(Journey::textAt(entry, "body").toUtf8());
    return body && body->is_object() ? body->get_object() : bj::object();
}

// Scrolls the page around `widget` until its top is in view, for the picture.
void marketingScrollTo(QWidget *widget)
{
    // The search starts at the parent and stops at the nearest scroll area, so with nested areas
    // just the inner one moves. A null widget skips the loop, and callers may pass the result of a
    // lookup unchecked.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
            // The position is measured in the scrolled content, not in the viewport, so the
            // present scroll offset does not matter. A widget 500 px down the content sets the bar
            // to 484 and keeps 16 px of air above it. The bar clamps the value to its range, so a
            // widget near the end of the page stays lower in the view.
            scroll->verticalScrollBar()->setValue(widget->mapTo(scroll->widget(), QPoint()).y() - 16);
            // Runs the event loop for a moment, so that the move is laid out and painted before
            // the caller takes its picture.
            QTest::qWait(20);
            return;
        }
    }
}

// The text of a shown line edit or text box, or "(none)" when none is shown.
QString marketingFieldText(const Journey &j, const QString &name)
{
    // The line edit is tried before the text box, so callers need not know which kind a field is.
    // The fallback text is not empty on purpose of comparison: a wait for an emptied field, as in
    // branchHeadline after the clear, is not met by a field that is absent.
    if (auto *line = j.shown<QLineEdit>(name))
        return line->text();
    if (auto *box = j.shown<QPlainTextEdit>(name))
        return box->toPlainText();
    return QStringLiteral("(none)");
}

// The offers listed on the open offers page (every card, also those scrolled out of view).
OfferListModel *marketingOfferList(const Journey &j)
{
    // The model is found by type among the page's descendants. It is fetched anew at each call
    // instead of being kept, because the steps leave this page and come back to it. Null means
    // that the page is not shown or holds no such model yet.
    QWidget *page = j.shown(QStringLiteral("promotional-offers-screen"));
    return page ? page->findChild<OfferListModel *>() : nullptr;
}

// Row of the first offer with exactly this name, or -1. The page not being shown also gives -1, so
// waiting for a row of 0 or more covers both the page opening and its list loading. For the same
// reason -1 alone does not tell a removed offer from an absent page.
int marketingOfferRow(const Journey &j, const QString &name)
{
    const OfferListModel *list = marketingOfferList(j);
    for (int row = 0; list && row < list->rowCount(); ++row) {
        if (list->offerAt(row).name == name)
            return row;
    }
    return -1;
}

// Scrolls the offer's card into view; its rectangle in the grid.
QRectF marketingShowOffer(const Journey &j, const QString &name)
{
    // Both parts are needed: the row comes from the model, while the rectangle comes from the
    // grid, and either can be there before the other.
    const auto listed = [&] { return marketingOfferRow(j, name) >= 0 && j.shown<OfferGridView>(QStringLiteral("offer-grid")); };
    // Returns an empty rectangle on a timeout instead of failing here, because the QVERIFY macros
    // leave with a bare return and this function has a value to give. Callers test isEmpty() and
    // report the failure themselves.
    if (!QTest::qWaitFor(listed, kMarketingWait))
        return {};
    auto *grid = j.shown<OfferGridView>(QStringLiteral("offer-grid"));
    const QRectF card = grid->cardRect(marketingOfferRow(j, name));
    // The grid holds the cards as rectangles, not as child widgets, so marketingScrollTo cannot be
    // used on one. The card's centre is mapped into the content of the nearest scroll area
    // instead.
    for (QWidget *w = grid->parentWidget(); w; w = w->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
            const QPoint inContent = grid->mapTo(scroll->widget(), card.center().toPoint());
            // The vertical margin is half the card plus 20 px, which brings in the whole card and
            // not just its centre. For a card 180 px high centred at y 400 the margin is 110, so
            // 290 to 510 is made visible and the card spans 310 to 490.
            scroll->ensureVisible(inContent.x(), inContent.y(), 0, int(card.height() / 2) + 20);
            break;
        }
    }
    // Still valid after the scrolling, since it is in the grid's own coordinates and the grid
    // moves as a whole.
    return card;
}

// Presses one of the painted controls of the offer's card.
void marketingPressOffer(const Journey &j, const QString &name, OfferCardDelegate::Hit control)
{
    const QRectF card = marketingShowOffer(j, name);
    // An empty rectangle stands for an offer that did not appear in time or a grid that was not
    // shown. The macro returns from this helper alone, not from the calling slot, which is why the
    // steps wrap their calls to it in JOURNEY_STEP.
    QVERIFY2(!card.isEmpty(), qPrintable(name + QStringLiteral(" is not listed")));
    auto *grid = j.shown<OfferGridView>(QStringLiteral("offer-grid"));
    // The switch sits elsewhere in a compact card, so its rectangle is worked out with the same
    // flag the grid holds for this offer. The other controls depend on the card and the control
    // alone. With the wrong flag the click could land beside the switch.
    const bool compact = grid->stateFor(marketingOfferList(j)->offerAt(marketingOfferRow(j, name))).compact;
    const QRectF box = control == OfferCardDelegate::Hit::toggle ? OfferCardDelegate::toggleRect(card, compact)
                                                                 : OfferCardDelegate::actionRect(card, control);
    // The click is aimed at a point and not at a widget, so it waits until navigation is idle and
    // the page under that point has settled.
    QTRY_VERIFY_WITH_TIMEOUT(!AppNav::isBusy(), kMarketingWait);
    QTest::mouseClick(grid, Qt::LeftButton, {}, box.center().toPoint());
}

// Picks the option shown as `label` in a marketing select field.
void marketingChoose(const Journey &j, const QString &fieldName, const QString &label)
{
    // The field may still be on its way when the caller gets here. Once this wait has passed, the
    // lookup below can be used without a null check.
    QTRY_VERIFY2_WITH_TIMEOUT(j.shown<MarketingSelectField>(fieldName), qPrintable(fieldName), kMarketingWait);
    auto *field = j.shown<MarketingSelectField>(fieldName);
    field->openPopup();
    // The pointer is tested before its visibility, because the field may have no popup until it
    // has been opened.
    QTRY_VERIFY_WITH_TIMEOUT(field->popup() && field->popup()->isVisible(), kMarketingWait);
    QListView *list = field->popup()->list();
    // Searches from the first row for one exact match on the shown text. A label that merely
    // contains the wanted one does not count, so "Percentage" would not pick an entry with more
    // words in it.
    const QModelIndexList found = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, label, 1, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(fieldName + QStringLiteral(" does not offer ") + label));
    // Scrolling has to come before visualRect(), which is relative to the viewport. For an entry
    // further down a long list the rectangle would otherwise lie outside the visible part and the
    // click would miss it.
    list->scrollTo(found.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(found.first()).center());
    // Waits until the field itself shows the choice, so the caller goes on only after the click
    // has taken effect.
    QTRY_COMPARE_WITH_TIMEOUT(field->label(), label, kMarketingWait);
}

// Nothing around `widget` cuts into its width: each ancestor up to the window spans it.
bool marketingWholeAcross(const QWidget *widget)
{
    // A missing or hidden widget counts as not whole. marketingEditorColumnsFault relies on this
    // to report an absent tile as a fault and to use the tile pointer afterwards without another
    // check.
    if (!widget || !widget->isVisible())
        return false;
    for (const QWidget *up = widget->parentWidget(); up; up = up->parentWidget()) {
        // Only the horizontal extent is compared, so being scrolled up or down on the page does
        // not matter. A widget 200 px wide at x 120 ends at 320 and fails in an ancestor 300 px
        // wide.
        const int left = widget->mapTo(up, QPoint(0, 0)).x();
        if (left < 0 || left + widget->width() > up->width())
            return false;
        // Tested after the comparison, so the window's own width is checked too before the walk
        // stops.
        if (up->isWindow())
            break;
    }
    return true;
}

// What keeps the offer editor's columns from sharing the width 6 : 5 with the name showing
// all it holds and every switch standing whole with its title in the right column; empty when
// nothing does.
QString marketingEditorColumnsFault(const Journey &j)
{
    const QWidget *left = j.shown(QStringLiteral("offer-editor-left"));
    const QWidget *right = j.shown(QStringLiteral("offer-editor-right"));
    if (!left || !right)
        return QStringLiteral("no two columns");
    // 6 : 5 means that the left column has 6/11, about 0.545, of the two widths added together; a
    // gap between the columns is not counted. With the tolerance, shares between roughly 0.525 and
    // 0.565 pass: 600 and 500 px do, while two equal columns, at 0.5, do not.
    const double share = double(left->width()) / (left->width() + right->width());
    if (std::abs(share - 6.0 / 11.0) >= 0.02)
        return QStringLiteral("left column %1 of %2 px").arg(left->width()).arg(left->width() + right->width());
    const auto *name = j.shown<QLineEdit>(QStringLiteral("offer-field-name"));
    // The text's measured width plus 12 px must fit into the field, so a name 150 px wide needs a
    // field of at least 162 px. The check says little while the field is empty, which is why a
    // name is typed before the columns are examined.
    if (!name || name->fontMetrics().horizontalAdvance(name->text()) + 12 > name->width())
        return QStringLiteral("the name field cuts its text");
    // The tiles are looked up inside the right column, so one that has slipped into the left
    // column comes back as null and is reported as cut.
    for (const char *tileName : {"offer-toggle-auto-apply", "offer-toggle-stackable", "offer-toggle-active"}) {
        const QWidget *tile = Journey::shownIn(right, QString::fromLatin1(tileName));
        if (!marketingWholeAcross(tile))
            return QString::fromLatin1(tileName) + QStringLiteral(" is cut");
        // The switch is found by its type without regard to visibility; marketingWholeAcross then
        // turns down one that is missing or hidden.
        if (!marketingWholeAcross(tile->findChild<ActiveTogglePill *>()))
            return QString::fromLatin1(tileName) + QStringLiteral(" cuts its switch");
        for (const QLabel *label : tile->findChildren<QLabel *>()) {
            // Hidden and blank labels show no text that could be cut.
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            // A wrapping label is whole when it is as high as its text needs at the present width.
            // A single-line label is whole when its text fits, or when the text already ends in an
            // ellipsis and so was shortened to fit. The ellipsis test belongs to the single-line
            // case alone.
            const bool whole = label->wordWrap() ? label->height() >= label->heightForWidth(label->width())
                                                 : label->text().endsWith(u'…') || label->fontMetrics().horizontalAdvance(label->text()) <= label->width();
            if (!whole || !marketingWholeAcross(label))
                return label->text() + QStringLiteral(" is cut");
        }
    }
    return {};
}

// The promotion tiles shown, top to bottom, by banner id.
QStringList marketingBannerTiles(const Journey &j)
{
    QWidget *list = j.shown(QStringLiteral("promotions-list"));
    QList<QWidget *> tiles;
    for (QWidget *tile : list ? list->findChildren<QWidget *>() : QList<QWidget *>()) {
        // The underscore matters: "promo-handle" and "promo-lock", which sit inside the tiles,
        // have a hyphen and so are not taken for tiles.
        if (tile->isVisible() && tile->objectName().startsWith(QLatin1String("promo_")))
            tiles.append(tile);
    }
    // findChildren() follows the object tree, which need not match the layout once tiles have been
    // moved. Sorting by the position within the list gives the order the user sees, and the
    // reorder checks depend on that.
    std::sort(tiles.begin(), tiles.end(), [list](const QWidget *a, const QWidget *b) {
        return a->mapTo(list, QPoint()).y() < b->mapTo(list, QPoint()).y();
    });
    QStringList ids;
    // Drops the six characters of "promo_" and leaves the banner id, as it also appears in the
    // request paths.
    for (const QWidget *tile : tiles)
        ids.append(tile->objectName().mid(6));
    return ids;
}

// A PNG of that size, as the file chooser hands it over.
PickedFile marketingPicture(QSize size)
{
    // The picture is drawn and encoded in memory, and this helper writes no file. The path below
    // merely accompanies the bytes.
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0xF5, 0x9E, 0x0B));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return PickedFile{QStringLiteral("/journey/banner.png"), bytes};
}

} // namespace

// The tenant owner's promotional offers, from the Settings page: the list filtered by state, an
// offer switched off and on, its usage read, one removed, one created with a promo code and then
// edited; and the customer reward campaigns reached from there.
class OwnerOffersJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // If the start fails, Qt Test runs none of the steps but still calls cleanupTestCase, so
    // stop() is also reached after a failed start.
    void initTestCase() { QVERIFY(m_j.start(QStringLiteral("owner-offers"))); }
    // Runs before every slot. A step builds on the page and the data left by the one before it, so
    // going on after a failure would just produce misleading follow-up errors.
    void init() { m_j.skipAfterFailure(); }
    void cleanup() { m_j.afterStep(); }
    void cleanupTestCase() { m_j.stop(); }

    // Ends on the dashboard, where the next step opens the drawer.
    void signIn() { m_j.signIn(QStringLiteral("owner"), QStringLiteral("demo-owner"), QStringLiteral("dashboard-screen")); }

    void openOffers()
    {
        JOURNEY_STEP(m_j.closePrompts());
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-settings"), QStringLiteral("settings-screen")));
        JOURNEY_STEP(m_j.click(QStringLiteral("settings-manage-offers")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("promotional-offers-screen")));
        // The page being shown does not mean that its offers have arrived, so the step waits for a
        // known one.
        QTRY_VERIFY_WITH_TIMEOUT(marketingOfferRow(m_j, QStringLiteral("Welcome 15% off")) >= 0, kMarketingWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("offers-listed")));
    }

    // "Inactive" asks the back end for the switched-off offers only; "All" brings the rest back.
    void filterByState()
    {
        // Forgets the requests of the first, unfiltered listing, so that the query check below
        // looks at what the filter caused.
        m_j.clearRequests();
        auto *inactive = m_j.shown(QStringLiteral("offers-filter-inactive"));
        QVERIFY(inactive);
        QTest::mouseClick(inactive, Qt::LeftButton);
        const auto onlyInactive = [this] {
            const OfferListModel *list = marketingOfferList(m_j);
            // An empty list holds no active offer either and would pass the loop below while the
            // answer is still under way. Asking for one known inactive offer rules that out.
            if (!list || list->rowCount() == 0 || marketingOfferRow(m_j, QStringLiteral("Model Town lassi happy hour")) < 0)
                return false;
            for (int row = 0; row < list->rowCount(); ++row) {
                if (list->offerAt(row).isActive)
                    return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(onlyInactive(), kMarketingWait);
        QCOMPARE(m_j.shown<QLabel>(QStringLiteral("offers-metric-active"))->text(), QStringLiteral("0"));
        JOURNEY_STEP(m_j.look(QStringLiteral("offers-inactive")));
        // The rows alone would look the same if the page had filtered what it already held. The
        // logged query shows that the back end was asked, and one matching request is enough.
        bool askedForInactive = false;
        for (const bj::object &entry : m_j.succeeded(QStringLiteral("GET"), QStringLiteral("/api/v1/admin/promotional-offers/manage")))
            askedForInactive = askedForInactive || Journey::textAt(entry, "target").contains(QLatin1String("active=false"));
        QVERIFY(askedForInactive);

        // The list has to be complete again before this step ends, because the next ones press
        // controls on "Welcome 15% off", an active offer that the inactive filter hides.
        QTest::mouseClick(m_j.shown(QStringLiteral("offers-filter-all")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(marketingOfferRow(m_j, QStringLiteral("Welcome 15% off")) >= 0, kMarketingWait);
    }

    void switchAnOfferOffAndOn()
    {
        const QString welcome = QStringLiteral("Welcome 15% off");
        m_j.clearRequests();
        JOURNEY_STEP(marketingPressOffer(m_j, welcome, OfferCardDelegate::Hit::toggle));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Offer deactivated.")));
        // The row is looked up again at every poll rather than remembered, so the check holds even
        // if the switch changes the order of the list.
        QTRY_VERIFY_WITH_TIMEOUT(!marketingOfferList(m_j)->offerAt(marketingOfferRow(m_j, welcome)).isActive, kMarketingWait);
        // Brings the card back into view for the picture and makes sure that it is still listed.
        // The second press does its own scrolling.
        QVERIFY(!marketingShowOffer(m_j, welcome).isEmpty());
        JOURNEY_STEP(m_j.look(QStringLiteral("offer-switched-off")));
        JOURNEY_STEP(marketingPressOffer(m_j, welcome, OfferCardDelegate::Hit::toggle));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Offer activated.")));
        QTRY_VERIFY_WITH_TIMEOUT(marketingOfferList(m_j)->offerAt(marketingOfferRow(m_j, welcome)).isActive, kMarketingWait);
        // The pattern takes one path segment for the offer's id. One request each shows that a
        // press was not sent twice. The two patterns do not overlap, since "activate" has to
        // follow a slash and so does not match "deactivate".
        QCOMPARE(m_j.succeeded(QStringLiteral("PUT"), QStringLiteral("/api/v1/admin/promotional-offers/manage/[^/]+/deactivate")).size(), 1);
        QCOMPARE(m_j.succeeded(QStringLiteral("PUT"), QStringLiteral("/api/v1/admin/promotional-offers/manage/[^/]+/activate")).size(), 1);
    }

    void readUsage()
    {
        JOURNEY_STEP(marketingPressOffer(m_j, QStringLiteral("Welcome 15% off"), OfferCardDelegate::Hit::usage));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("offer-usage-dialog")));
        // Gives an empty list while the dialog is not shown, so it can be polled. The labels share
        // one object name, hence the search for all of them; on a failure the message lists what
        // was shown, joined by bars.
        const auto values = [this] {
            QStringList texts;
            if (QWidget *dialog = m_j.shown(QStringLiteral("offer-usage-dialog"))) {
                for (const QLabel *value : dialog->findChildren<QLabel *>(QStringLiteral("usage-value"))) {
                    if (value->isVisible())
                        texts << value->text();
                }
            }
            return texts;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(values().contains(QStringLiteral("184")), qPrintable(values().join(u'|')), kMarketingWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("offer-usage")));
        JOURNEY_STEP(m_j.click(QStringLiteral("usage-close")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("offer-usage-dialog")));
    }

    void removeAnOffer()
    {
        // The offer stays removed for the rest of the journey, and the later steps do not use it.
        const QString eid = QStringLiteral("Eid lunch deal");
        m_j.clearRequests();
        // The painted control just opens the question. The deletion is sent after the
        // confirmation, and the log is checked for exactly one.
        JOURNEY_STEP(marketingPressOffer(m_j, eid, OfferCardDelegate::Hit::remove));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("offer-remove-dialog")));
        JOURNEY_STEP(m_j.click(QStringLiteral("offer-remove-confirm")));
        QTRY_VERIFY_WITH_TIMEOUT(marketingOfferRow(m_j, eid) < 0, kMarketingWait);
        QCOMPARE(m_j.succeeded(QStringLiteral("DELETE"), QStringLiteral("/api/v1/admin/promotional-offers/manage/[^/]+")).size(), 1);
        JOURNEY_STEP(m_j.look(QStringLiteral("offer-removed")));
    }

    void createAPromoCodeOffer()
    {
        // Cleared before the editor opens, so the single creation request counted at the end can
        // only come from this step.
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("offers-create")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("promotional-offer-editor")));
        // A provisional name that gives the column check some text to measure. Typing replaces
        // what a field holds, so the final name can be entered further down without clearing this
        // one.
        JOURNEY_STEP(m_j.type(QStringLiteral("offer-field-name"), QStringLiteral("Summer Lunch Deal")));
        // Both columns keep their share of the width at every size the window takes, and after
        // a date is picked.
        for (const QSize size : {QSize(1100, 700), QSize(1440, 960), QSize(1600, 900)}) {
            // Each size is examined with the same text in the form. The message carries the size,
            // for example " at 1440 x 960", because the check itself does not know which round it
            // is in.
            m_j.resize(size);
            const QString at = QStringLiteral(" at %1 x %2").arg(size.width()).arg(size.height());
            QTRY_VERIFY2_WITH_TIMEOUT(m_j.shown(QStringLiteral("offer-editor-right")), qPrintable(at), kMarketingWait);
            QTRY_VERIFY2_WITH_TIMEOUT(marketingEditorColumnsFault(m_j).isEmpty(), qPrintable(marketingEditorColumnsFault(m_j) + at),
                                      kMarketingWait);
            JOURNEY_STEP(m_j.look(QStringLiteral("offer-editor-%1").arg(size.width())));
            // The switches are further down the form, so they get a picture of their own.
            // Scrolling back to the name afterwards lets the next size start from the same place.
            JOURNEY_STEP(marketingScrollTo(m_j.shown(QStringLiteral("offer-toggle-auto-apply"))));
            JOURNEY_STEP(m_j.look(QStringLiteral("offer-editor-rules-%1").arg(size.width())));
            JOURNEY_STEP(marketingScrollTo(m_j.shown(QStringLiteral("offer-field-name"))));
        }
        // Returns to the smallest of the three sizes, where a longer date text is most likely to
        // push the columns out of their share.
        m_j.resize(QSize(1100, 700));
        JOURNEY_STEP(marketingScrollTo(m_j.shown(QStringLiteral("offer-starts-at"))));
        QTest::mouseClick(m_j.shown(QStringLiteral("offer-starts-at")), Qt::LeftButton);
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("rider-date-picker-surface")));
        // Changes the picker to typed entry, which makes the date independent of the month the
        // calendar shows.
        JOURNEY_STEP(m_j.click(QStringLiteral("rider-date-picker-mode")));
        // Counted from today, so the start lies in the future whenever the test runs.
        const QDate day = QDate::currentDate().addDays(3);
        JOURNEY_STEP(m_j.type(QStringLiteral("rider-date-picker-field"), day.toString(QStringLiteral("MM/dd/yyyy"))));
        JOURNEY_STEP(m_j.click(QStringLiteral("rider-date-picker-apply")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("schedule-time-picker")));
        // It opens on the dial; the time is typed.
        if (m_j.shown(QStringLiteral("schedule-time-dial")))
            JOURNEY_STEP(m_j.click(QStringLiteral("schedule-time-mode")));
        JOURNEY_STEP(m_j.type(QStringLiteral("schedule-time-hour"), QStringLiteral("11")));
        JOURNEY_STEP(m_j.type(QStringLiteral("schedule-time-minute"), QStringLiteral("30")));
        JOURNEY_STEP(m_j.click(QStringLiteral("schedule-time-am")));
        JOURNEY_STEP(m_j.click(QStringLiteral("schedule-time-ok")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("schedule-time-picker")));
        // False both while the tile is missing and while it reads "Not set". It is used twice, to
        // wait for the date to appear and, negated, to wait for it to be cleared.
        const auto startShown = [this] {
            const auto *value = Journey::shownIn<QLabel>(m_j.shown(QStringLiteral("offer-starts-at")), QStringLiteral("date-tile-value"));
            return value && value->text() != u"Not set";
        };
        QTRY_VERIFY_WITH_TIMEOUT(startShown(), kMarketingWait);
        // The same column check with a date in the tile, whose text is no longer the short
        // placeholder.
        QTRY_VERIFY2_WITH_TIMEOUT(marketingEditorColumnsFault(m_j).isEmpty(),
                                  qPrintable(marketingEditorColumnsFault(m_j) + QStringLiteral(" with a start date")), kMarketingWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("offer-editor-dated")));
        // Cleared again: this offer runs without a boundary.
        JOURNEY_STEP(m_j.clickButton(Journey::shownIn<QAbstractButton>(m_j.shown(QStringLiteral("offer-starts-at")), QStringLiteral("date-tile-clear"))));
        QTRY_VERIFY_WITH_TIMEOUT(!startShown(), kMarketingWait);
        // Takes the place of the provisional name; this is the name the list is searched for after
        // saving, here and in the next steps.
        JOURNEY_STEP(m_j.type(QStringLiteral("offer-field-name"), QStringLiteral("Journey weekend treat")));
        JOURNEY_STEP(m_j.type(QStringLiteral("offer-field-promo-code"), QStringLiteral("JOURNEY20")));
        JOURNEY_STEP(m_j.type(QStringLiteral("offer-field-description"), QStringLiteral("Twenty percent off at the weekend.")));
        JOURNEY_STEP(marketingChoose(m_j, QStringLiteral("offer-benefit-type"), QStringLiteral("Percentage")));
        JOURNEY_STEP(m_j.type(QStringLiteral("offer-field-benefit-value"), QStringLiteral("20")));
        // Offered at Gulberg only.
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("offer-branch-") + kMarketingGulberg), kMarketingWait);
        // The boxes of the branches share one object name, so the right one is found inside the
        // row that is named after the branch id.
        JOURNEY_STEP(m_j.clickButton(Journey::shownIn<QAbstractButton>(m_j.shown(QStringLiteral("offer-branch-") + kMarketingGulberg),
                                                                       QStringLiteral("offer-branch-check"))));
        JOURNEY_STEP(m_j.look(QStringLiteral("offer-filled")));
        JOURNEY_STEP(m_j.click(QStringLiteral("editor-primary-action")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("promotional-offers-screen"), QStringLiteral("offer-created")));
        QTRY_VERIFY_WITH_TIMEOUT(marketingOfferRow(m_j, QStringLiteral("Journey weekend treat")) >= 0, kMarketingWait);
        const QList<bj::object> created = m_j.succeeded(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/promotional-offers/manage"));
        // One press, one offer: a second request would mean that the form was submitted twice.
        QCOMPARE(created.size(), 1);
        QCOMPARE(created.first().at("status").to_number<qint64>(), qint64(201));
        // From here on the check is on what was sent and not on what the page shows, so a value
        // lost between the form and the request is noticed.
        const bj::object body = marketingBody(created.first());
        QCOMPARE(Journey::textAt(body, "promoCode"), QStringLiteral("JOURNEY20"));
        QCOMPARE(body.at("benefitValue").to_number<qint64>(), qint64(20));
        const bj::value scope = body.at("scope");
        // Compared as serialised text, so the array must hold this one id and nothing else. A
        // further ticked branch, or a missing one, changes the text.
        QCOMPARE(bj::serialize(scope.at("branchIds")), std::string("[\"") + kMarketingGulberg.toStdString() + "\"]");
        QVERIFY(!marketingShowOffer(m_j, QStringLiteral("Journey weekend treat")).isEmpty());
        JOURNEY_STEP(m_j.look(QStringLiteral("offer-created-card")));
    }

    void editTheNewOffer()
    {
        m_j.clearRequests();
        JOURNEY_STEP(marketingPressOffer(m_j, QStringLiteral("Journey weekend treat"), OfferCardDelegate::Hit::edit));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("promotional-offer-editor")));
        // The promo code from the previous step shows that the editor was filled from this offer
        // and did not open blank.
        QCOMPARE(marketingFieldText(m_j, QStringLiteral("offer-field-promo-code")), QStringLiteral("JOURNEY20"));
        JOURNEY_STEP(m_j.type(QStringLiteral("offer-field-name"), QStringLiteral("Journey weekend feast")));
        JOURNEY_STEP(m_j.type(QStringLiteral("offer-field-benefit-value"), QStringLiteral("25")));
        JOURNEY_STEP(m_j.click(QStringLiteral("editor-primary-action")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("promotional-offers-screen"), QStringLiteral("offer-edited")));
        QTRY_VERIFY_WITH_TIMEOUT(marketingOfferRow(m_j, QStringLiteral("Journey weekend feast")) >= 0, kMarketingWait);
        // The new name being listed is not enough. The old one has to be gone too, which shows
        // that the offer was changed and not saved as a second one.
        QCOMPARE(marketingOfferRow(m_j, QStringLiteral("Journey weekend treat")), -1);
        const QList<bj::object> saved = m_j.succeeded(QStringLiteral("PUT"), QStringLiteral("/api/v1/admin/promotional-offers/manage/[^/]+"));
        QCOMPARE(saved.size(), 1);
        // A JSON number is expected here, converted to an integer for the comparison; the form
        // field it was typed into holds text.
        QCOMPARE(marketingBody(saved.first()).at("benefitValue").to_number<qint64>(), qint64(25));
    }

    // The rewards list's back arrow leads to the offers again.
    void customerRewardsAndBack()
    {
        JOURNEY_STEP(m_j.click(QStringLiteral("offers-rewards")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("top-customer-campaigns-screen")));
        QTRY_VERIFY_WITH_TIMEOUT(campaignCard(QStringLiteral("Top customer reward")), kMarketingWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("campaigns")));
        JOURNEY_STEP(m_j.back(QStringLiteral("promotional-offers-screen")));
        QTRY_VERIFY_WITH_TIMEOUT(marketingOfferRow(m_j, QStringLiteral("Welcome 15% off")) >= 0, kMarketingWait);
        // Opened a second time because the next step starts on this page.
        JOURNEY_STEP(m_j.click(QStringLiteral("offers-rewards")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("top-customer-campaigns-screen")));
    }

    // "Top customer reward": 320 recipients, every seventh code redeemed.
    void recipientsAndUsage()
    {
        QTRY_VERIFY_WITH_TIMEOUT(campaignCard(QStringLiteral("Top customer reward")), kMarketingWait);
        JOURNEY_STEP(m_j.clickButton(Journey::shownIn<QAbstractButton>(campaignCard(QStringLiteral("Top customer reward")),
                                                                       QStringLiteral("campaign-card-open"))));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("top-customer-campaign-detail")));
        // Fetches the model through the view at each call, or null while the view is not shown.
        // The static cast is unchecked and relies on this view being given a
        // CampaignRecipientListModel.
        const auto listed = [this] {
            auto *view = m_j.shown<CampaignParts::RecipientListView>(QStringLiteral("campaign-recipients"));
            return view ? static_cast<CampaignRecipientListModel *>(view->model()) : nullptr;
        };
        // Waits for the full number, since the search, the redeemed count and the filter below are
        // compared with it.
        QTRY_VERIFY_WITH_TIMEOUT(listed() && listed()->rowCount() == 320, kMarketingWait);
        JOURNEY_STEP(marketingScrollTo(m_j.shown(QStringLiteral("campaign-recipients"))));
        JOURNEY_STEP(m_j.look(QStringLiteral("campaign-recipients")));

        // A code typed into the search finds its one recipient.
        const QString code = Journey::textAt(listed()->rowAt(9), "promoCode");
        // Makes sure that a real code was read. An empty text typed into the search would leave
        // the whole list standing and blur the cause of the failure.
        QVERIFY(code.startsWith(QLatin1String("VIP-")));
        // Typed in lower case although the code begins with capitals, so the search has to ignore
        // case to find it.
        JOURNEY_STEP(m_j.type(QStringLiteral("campaign-search"), code.toLower()));
        QTRY_COMPARE_WITH_TIMEOUT(listed()->rowCount(), 1, kMarketingWait);
        QCOMPARE(Journey::textAt(listed()->rowAt(0), "promoCode"), code);
        JOURNEY_STEP(m_j.look(QStringLiteral("campaign-search")));
        // An empty search brings every recipient back. The count below would otherwise see just
        // the one match.
        JOURNEY_STEP(m_j.type(QStringLiteral("campaign-search"), QString()));
        QTRY_COMPARE_WITH_TIMEOUT(listed()->rowCount(), 320, kMarketingWait);

        // Counted over the unfiltered list, where isRedeemed() adds 1 or 0 for each row. The
        // expected figure is an integer division: 320 / 7 is 45, since 45 times 7 is 315 and the
        // last five rows do not complete another seven.
        int redeemed = 0;
        for (int row = 0; row < listed()->rowCount(); ++row)
            redeemed += CampaignRecipientListModel::isRedeemed(listed()->rowAt(row));
        QCOMPARE(redeemed, 320 / 7);
        // The number of rows has to fall to the count just made. The loop after it looks at the
        // rows themselves, because the right number could also be made up of the wrong recipients.
        JOURNEY_STEP(m_j.click(QStringLiteral("campaign-redeemed-only")));
        QTRY_COMPARE_WITH_TIMEOUT(listed()->rowCount(), redeemed, kMarketingWait);
        for (int row = 0; row < listed()->rowCount(); ++row)
            QVERIFY(CampaignRecipientListModel::isRedeemed(listed()->rowAt(row)));
        JOURNEY_STEP(m_j.look(QStringLiteral("campaign-redeemed-only")));

        // The copy button of the first tile.
        auto *view = m_j.shown<CampaignParts::RecipientListView>(QStringLiteral("campaign-recipients"));
        // The code is read from the filtered list, whose row 0 is also the tile that
        // copyButtonRect(0) refers to. The clipboard is emptied first so that an earlier text
        // cannot pass for the copied one.
        const QString first = Journey::textAt(listed()->rowAt(0), "promoCode");
        QApplication::clipboard()->clear();
        // The copy button is known by its rectangle in the viewport, so the click goes to the
        // viewport at that rectangle's centre.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->copyButtonRect(0).center());
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Code copied.")));
        QCOMPARE(QApplication::clipboard()->text(), first);
        // A second press turns the filter off again.
        JOURNEY_STEP(m_j.click(QStringLiteral("campaign-redeemed-only")));
        QTRY_COMPARE_WITH_TIMEOUT(listed()->rowCount(), 320, kMarketingWait);
        JOURNEY_STEP(m_j.back(QStringLiteral("top-customer-campaigns-screen")));
    }

    // A campaign for the five best customers: previewed, generated, and opened.
    void createACampaign()
    {
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("campaigns-create")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("top-customer-campaign-editor")));
        JOURNEY_STEP(m_j.type(QStringLiteral("campaign-field-name"), QStringLiteral("Journey regulars")));
        // The number typed here comes back three times: in the text of the generate button, in the
        // recipients listed, and in the codes found among the offers in the next step.
        JOURNEY_STEP(m_j.type(QStringLiteral("campaign-field-top-customers"), QStringLiteral("5")));
        JOURNEY_STEP(m_j.type(QStringLiteral("campaign-field-benefit-value"), QStringLiteral("15")));
        // Typed in small letters, while the request is expected to carry "JRNY"; the change to
        // capitals therefore happens before anything is sent.
        JOURNEY_STEP(m_j.type(QStringLiteral("campaign-field-code-prefix"), QStringLiteral("jrny")));
        JOURNEY_STEP(m_j.look(QStringLiteral("campaign-filled")));
        JOURNEY_STEP(m_j.click(QStringLiteral("editor-primary-action")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("campaign-preview")));
        // The same button first asks for the preview and then generates the codes. Waiting for its
        // new text and for it to be enabled keeps the second press from arriving while it still
        // has its first meaning.
        const auto generate = [this] {
            auto *button = m_j.shown<QAbstractButton>(QStringLiteral("editor-primary-action"));
            return button && button->isEnabled() && button->text() == u"Generate 5 customer codes";
        };
        QTRY_VERIFY_WITH_TIMEOUT(generate(), kMarketingWait);
        JOURNEY_STEP(marketingScrollTo(m_j.shown(QStringLiteral("campaign-preview"))));
        JOURNEY_STEP(m_j.look(QStringLiteral("campaign-previewed")));
        JOURNEY_STEP(m_j.click(QStringLiteral("editor-primary-action")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("top-customer-campaign-detail"), QStringLiteral("campaign-generated")));
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("campaign-panel")), kMarketingWait);
        // A missing view gives -1 and so stays distinct from a view that has no rows yet.
        const auto recipients = [this] {
            auto *view = m_j.shown<CampaignParts::RecipientListView>(QStringLiteral("campaign-recipients"));
            return view ? view->model()->rowCount() : -1;
        };
        QTRY_COMPARE_WITH_TIMEOUT(recipients(), 5, kMarketingWait);
        const QList<bj::object> sent = m_j.succeeded(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/promotional-offers/top-customers/campaigns"));
        // The button was pressed twice, once for the preview and once to generate, yet just one
        // campaign may have been created.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(Journey::textAt(marketingBody(sent.first()), "codePrefix"), QStringLiteral("JRNY"));
        JOURNEY_STEP(marketingScrollTo(m_j.shown(QStringLiteral("campaign-recipients"))));
        JOURNEY_STEP(m_j.look(QStringLiteral("campaign-generated-recipients")));

        // Back skips the editor; the new campaign leads the list.
        JOURNEY_STEP(m_j.back(QStringLiteral("top-customer-campaigns-screen")));
        QTRY_VERIFY_WITH_TIMEOUT(campaignCard(QStringLiteral("Journey regulars")), kMarketingWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("campaigns-with-new")));
    }

    // Its codes are listed among the promotional offers.
    void backToTheOffers()
    {
        JOURNEY_STEP(m_j.back(QStringLiteral("promotional-offers-screen")));
        // Not every offer has a promo code; one without it counts as an empty text and does not
        // match. The hyphen belongs to the generated codes, which are the prefix followed by "-"
        // and more.
        const auto codes = [this] {
            int count = 0;
            const OfferListModel *list = marketingOfferList(m_j);
            for (int row = 0; list && row < list->rowCount(); ++row)
                count += list->offerAt(row).promoCode.value_or(QString()).startsWith(QLatin1String("JRNY-"));
            return count;
        };
        QTRY_COMPARE_WITH_TIMEOUT(codes(), 5, kMarketingWait);
        JOURNEY_STEP(m_j.back(QStringLiteral("settings-screen")));
    }

    void signOut() { m_j.signOut(); }

private:
    // The visible campaign card of that name on the rewards list, or null.
    QWidget *campaignCard(const QString &name) const
    {
        QWidget *page = m_j.shown(QStringLiteral("top-customer-campaigns-screen"));
        // The cards share one object name and are told apart by their accessible name. A page that
        // is not shown gives an empty list and so null, which lets callers poll this function.
        for (QWidget *card : page ? page->findChildren<QWidget *>(QStringLiteral("campaign-card")) : QList<QWidget *>()) {
            if (card->isVisible() && card->accessibleName() == name)
                return card;
        }
        return nullptr;
    }

    // One session for the whole class; it carries the sign-in, the open page and the request log
    // from slot to slot.
    Journey m_j;
};

KORVELIN_TEST(OwnerOffersJourney)

// The tenant owner's home-screen banners and the "Customer updates & marketing" card: a
// promotion added with a picture and a link, moved, and deleted; the preparation estimate, the
// branch headline (saved, then cleared), the WhatsApp button and the Meta tracking settings.
class OwnerPromotionsJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(m_j.start(QStringLiteral("owner-promotions"))); }
    void init() { m_j.skipAfterFailure(); }
    void cleanup() { m_j.afterStep(); }
    void cleanupTestCase() { m_j.stop(); }

    void signIn() { m_j.signIn(QStringLiteral("owner"), QStringLiteral("demo-owner"), QStringLiteral("dashboard-screen")); }

    // Gulberg's three banners under the tenant-wide one.
    void openPromotions()
    {
        JOURNEY_STEP(m_j.closePrompts());
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-settings"), QStringLiteral("settings-screen")));
        JOURNEY_STEP(m_j.click(QStringLiteral("settings-manage-promotions")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("promotions-screen")));
        // The tile list is sorted by position, so its first entry is the tile at the top of the
        // page.
        QTRY_COMPARE_WITH_TIMEOUT(marketingBannerTiles(m_j).size(), 4, kMarketingWait);
        QCOMPARE(marketingBannerTiles(m_j).first(), kMarketingTenantBanner);
        JOURNEY_STEP(m_j.look(QStringLiteral("promotions-listed")));
    }

    void addAPromotion()
    {
        // Kept to prove at the end that the last tile is a new one and not an existing one that
        // has moved there.
        const QStringList before = marketingBannerTiles(m_j);
        // Has to be set before the pick button is pressed, because that press is what asks the
        // picker for a file.
        Journey::filePicker().next = marketingPicture(QSize(1536, 1024));
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("promotions-add")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("promotion-edit-screen")));
        JOURNEY_STEP(m_j.click(QStringLiteral("promotion-mobile-pick")));
        // The button's new text is the sign that the picture has been taken over; until then the
        // form is not complete enough to save.
        QTRY_COMPARE_WITH_TIMEOUT(m_j.shown<QAbstractButton>(QStringLiteral("promotion-mobile-pick"))->text(), QStringLiteral("Change Image"),
                                  kMarketingWait);
        JOURNEY_STEP(m_j.type(QStringLiteral("promotion-action-url"), QStringLiteral("https://www.instagram.com/copperpot")));
        JOURNEY_STEP(m_j.look(QStringLiteral("promotion-filled")));
        JOURNEY_STEP(m_j.click(QStringLiteral("editor-primary-action")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("promotions-screen"), QStringLiteral("promotion-added")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Promotion saved.")));
        QTRY_COMPARE_WITH_TIMEOUT(marketingBannerTiles(m_j).size(), 5, kMarketingWait);
        // The new banner is expected at the end of the list. Its id is remembered here for the two
        // steps that move and delete it.
        m_added = marketingBannerTiles(m_j).last();
        QVERIFY(!before.contains(m_added));
        // The path names the branch, so this also checks that the banner was added to Gulberg and
        // not to another branch.
        const QList<bj::object> created
            = m_j.succeeded(QStringLiteral("POST"), QStringLiteral("/api/v1/menu/branches/") + kMarketingGulberg + QStringLiteral("/banners"));
        QCOMPARE(created.size(), 1);
        JOURNEY_STEP(marketingScrollTo(m_j.shown(QStringLiteral("promo_") + m_added)));
        JOURNEY_STEP(m_j.look(QStringLiteral("promotion-added-tile")));
    }

    // "Move up" and "Move down" on the handle's menu save the new order at once.
    void reorder()
    {
        // savedOrders() counts from this point. The log is not cleared between the two moves, so
        // the count goes from 1 to 2.
        m_j.clearRequests();
        JOURNEY_STEP(moveAdded(QStringLiteral("Move up")));
        // Of five tiles the new one has index 4, so moving up takes it to 3 and moving down
        // returns it to 4. The tile and the saved request are waited for separately, since the
        // order on the page alone does not show that it was stored.
        QTRY_COMPARE_WITH_TIMEOUT(marketingBannerTiles(m_j).indexOf(m_added), 3, kMarketingWait);
        QTRY_COMPARE_WITH_TIMEOUT(savedOrders(), 1, kMarketingWait);
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Promotion order updated.")));
        JOURNEY_STEP(m_j.look(QStringLiteral("promotion-moved-up")));
        JOURNEY_STEP(moveAdded(QStringLiteral("Move down")));
        QTRY_COMPARE_WITH_TIMEOUT(marketingBannerTiles(m_j).indexOf(m_added), 4, kMarketingWait);
        QTRY_COMPARE_WITH_TIMEOUT(savedOrders(), 2, kMarketingWait);
    }

    void deleteThePromotion()
    {
        m_j.clearRequests();
        QWidget *tile = m_j.shown(QStringLiteral("promo_") + m_added);
        QVERIFY(tile);
        QTRY_VERIFY_WITH_TIMEOUT(!AppNav::isBusy(), kMarketingWait);
        // Presses the body of the tile, a third of the way across and halfway down, so on a tile
        // of 300 by 90 px at (100, 45). The tile itself opens the editor, while the handle inside
        // it serves for moving.
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(tile->width() / 3, tile->height() / 2));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("promotion-edit-screen")));
        // In this editor the secondary action asks to delete the promotion. The list must then be
        // back to its four tiles with the remembered id gone, so that no other banner was removed
        // in its place.
        JOURNEY_STEP(m_j.click(QStringLiteral("editor-secondary-action")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("promotion-delete-dialog")));
        JOURNEY_STEP(m_j.click(QStringLiteral("promotion-delete-confirm")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("promotions-screen"), QStringLiteral("promotion-deleted")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Promotion deleted.")));
        QTRY_COMPARE_WITH_TIMEOUT(marketingBannerTiles(m_j).size(), 4, kMarketingWait);
        QVERIFY(!marketingBannerTiles(m_j).contains(m_added));
        QCOMPARE(m_j.succeeded(QStringLiteral("DELETE"), QStringLiteral("/api/v1/menu/branches/[^/]+/banners/") + m_added).size(), 1);
        // The steps that follow use the card on the Settings page.
        JOURNEY_STEP(m_j.back(QStringLiteral("settings-screen")));
    }

    void preparationTime()
    {
        m_j.clearRequests();
        JOURNEY_STEP(openEditor(QStringLiteral("engagement-preparation")));
        // Waits for the stored value before typing, so that a late answer cannot overwrite what
        // was entered.
        QTRY_COMPARE_WITH_TIMEOUT(marketingFieldText(m_j, QStringLiteral("engagement-minimum")), QStringLiteral("25"), kMarketingWait);
        JOURNEY_STEP(m_j.type(QStringLiteral("engagement-minimum"), QStringLiteral("20")));
        JOURNEY_STEP(m_j.type(QStringLiteral("engagement-maximum"), QStringLiteral("35")));
        JOURNEY_STEP(saveEditor());
        const QList<bj::object> saved = m_j.succeeded(QStringLiteral("PUT"), QStringLiteral("/api/v1/menu/brands/[^/]+/preparation-time"));
        QCOMPARE(saved.size(), 1);
        // The whole body is compared as text, so the order of the keys counts and an extra or
        // missing field fails the check.
        QCOMPARE(bj::serialize(marketingBody(saved.first())), std::string(R"({"standardPreparationTime":{"minMinutes":20,"maxMinutes":35}})"));
    }

    // The seeded headline is replaced, then cleared.
    void branchHeadline()
    {
        m_j.clearRequests();
        JOURNEY_STEP(openEditor(QStringLiteral("engagement-headline-button")));
        QTRY_COMPARE_WITH_TIMEOUT(marketingFieldText(m_j, QStringLiteral("engagement-headline")).isEmpty(), false, kMarketingWait);
        JOURNEY_STEP(m_j.type(QStringLiteral("engagement-headline"), QStringLiteral("Karahi night every Friday")));
        JOURNEY_STEP(saveEditor());
        // Opened a second time to see the headline come back from a fresh load, and to have a
        // stored text that can be cleared.
        JOURNEY_STEP(openEditor(QStringLiteral("engagement-headline-button")));
        QTRY_COMPARE_WITH_TIMEOUT(marketingFieldText(m_j, QStringLiteral("engagement-headline")), QStringLiteral("Karahi night every Friday"),
                                  kMarketingWait);
        JOURNEY_STEP(m_j.click(QStringLiteral("engagement-clear-headline")));
        QTRY_COMPARE_WITH_TIMEOUT(marketingFieldText(m_j, QStringLiteral("engagement-headline")), QString(), kMarketingWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("headline-cleared")));
        JOURNEY_STEP(saveEditor());
        const QList<bj::object> saved
            = m_j.succeeded(QStringLiteral("PUT"), QStringLiteral("/api/v1/admin/branches/") + kMarketingGulberg + QStringLiteral("/headline"));
        // Two saves were made in this step, and the log lists them in the order they were sent:
        // the new text first, then the clearing.
        QCOMPARE(saved.size(), 2);
        QCOMPARE(Journey::textAt(marketingBody(saved.at(0)), "text"), QStringLiteral("Karahi night every Friday"));
        // A cleared headline is sent as an explicit null under the "text" key, not as an empty
        // string.
        QVERIFY(marketingBody(saved.at(1)).at("text").is_null());
    }

    void whatsAppButton()
    {
        JOURNEY_STEP(openEditor(QStringLiteral("engagement-whatsapp")));
        QTRY_COMPARE_WITH_TIMEOUT(marketingFieldText(m_j, QStringLiteral("engagement-number")), QStringLiteral("+923001112233"), kMarketingWait);
        // Typed with spaces, as people write numbers; the message below shows it without them,
        // "+923007654321", so the spaces are removed on the way.
        JOURNEY_STEP(m_j.type(QStringLiteral("engagement-number"), QStringLiteral("+92 300 7654321")));
        JOURNEY_STEP(m_j.click(QStringLiteral("onboarding-form-primary")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("WhatsApp number saved: +923007654321")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("engagement-editor")));
    }

    void metaTracking()
    {
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("engagement-meta")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("meta-marketing-screen")));
        JOURNEY_STEP(m_j.click(QStringLiteral("meta-edit")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("meta-settings-dialog")));
        JOURNEY_STEP(m_j.type(QStringLiteral("meta-field-pixelId"), QStringLiteral("1234567890123")));
        JOURNEY_STEP(m_j.click(QStringLiteral("onboarding-form-primary")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("meta-settings-dialog")));
        // An empty text while the badge is not shown lets the comparison below go on polling until
        // the page has the new state.
        const auto status = [this] {
            auto *badge = m_j.shown<OnboardingBadge>(QStringLiteral("meta-status"));
            return badge ? badge->label() : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Configured · Not verified"), kMarketingWait);
        const QList<bj::object> saved = m_j.succeeded(QStringLiteral("PUT"), QStringLiteral("/api/v1/admin/marketing/meta"));
        QCOMPARE(saved.size(), 1);
        QCOMPARE(Journey::textAt(marketingBody(saved.first()), "pixelId"), QStringLiteral("1234567890123"));
        JOURNEY_STEP(m_j.look(QStringLiteral("meta-saved")));
        JOURNEY_STEP(m_j.back(QStringLiteral("settings-screen")));
    }

    void signOut() { m_j.signOut(); }

private:
    void moveAdded(const QString &text)
    {
        // Looked up inside the remembered tile at each call, because an earlier move may have
        // changed the tiles.
        QWidget *handle = Journey::shownIn(m_j.shown(QStringLiteral("promo_") + m_added), QStringLiteral("promo-handle"));
        QVERIFY(handle);
        // The second move follows closely on the first, so it waits until the handle accepts input
        // again.
        QTRY_VERIFY_WITH_TIMEOUT(handle->isEnabled(), kMarketingWait);
        // The entries of the handle's menu are its actions, and triggering one does what choosing
        // it would, without opening the menu. The function leaves at the match, so reaching the
        // end means that no entry has this text.
        for (QAction *action : handle->actions()) {
            if (action->text() == text) {
                action->trigger();
                return;
            }
        }
        QFAIL(qPrintable(text + QStringLiteral(" is not offered")));
    }

    // Counts successful order requests since the log was last cleared, so the figure has a meaning
    // only next to the clearRequests() call of the step that uses it.
    int savedOrders() const
    {
        return int(m_j.succeeded(QStringLiteral("PATCH"), QStringLiteral("/api/v1/menu/branches/[^/]+/banners/display-order/bulk")).size());
    }

    // Opens one of the card's editors on the Settings page and waits until it has loaded.
    void openEditor(const QString &button)
    {
        JOURNEY_STEP(marketingScrollTo(m_j.shown(QStringLiteral("settings-engagement"))));
        JOURNEY_STEP(m_j.click(button));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("engagement-editor")));
        // The editor's window is there before its values are. While the placeholder is shown,
        // typed text could be replaced by the loaded values.
        QTRY_VERIFY_WITH_TIMEOUT(!m_j.shown(QStringLiteral("engagement-editor-skeleton")), kMarketingWait);
        // The switch slides to its value.
        QTest::qWait(300);
        JOURNEY_STEP(m_j.look(button + QStringLiteral("-loaded")));
    }

    void saveEditor()
    {
        // Waits for the editor to close and for the Settings page to be in front again, so that a
        // caller can open the next editor or read the log straight away.
        JOURNEY_STEP(m_j.click(QStringLiteral("onboarding-form-primary")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("engagement-editor")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("settings-screen")));
    }

    Journey m_j;
    // The bare id of the banner made by addAPromotion, without the "promo_" prefix. It is empty
    // until that step has run, so the steps for moving and deleting depend on it.
    QString m_added;
};

KORVELIN_TEST(OwnerPromotionsJourney)

// The tenant owner's customer notifications: the sent list paged with "Load more", a new
// notification followed until its push has gone out, and a saved preset created, edited, sent
// and deleted.
class OwnerNotificationsJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(m_j.start(QStringLiteral("owner-notifications"))); }
    void init() { m_j.skipAfterFailure(); }
    void cleanup() { m_j.afterStep(); }
    void cleanupTestCase() { m_j.stop(); }

    void signIn() { m_j.signIn(QStringLiteral("owner"), QStringLiteral("demo-owner"), QStringLiteral("dashboard-screen")); }

    // 45 earlier sends, 20 at a time.
    void listAndLoadMore()
    {
        JOURNEY_STEP(m_j.closePrompts());
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-settings"), QStringLiteral("settings-screen")));
        JOURNEY_STEP(m_j.click(QStringLiteral("settings-manage-notifications")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("customer-notifications-screen")));
        // Pages of 20 give 20, 40 and then 45 rows, the last page holding the remaining five.
        // After it there is nothing more to fetch, and the button has to disappear.
        QTRY_COMPARE_WITH_TIMEOUT(sentRows(), 20, kMarketingWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("notifications-listed")));
        JOURNEY_STEP(m_j.click(QStringLiteral("notifications-load-more")));
        QTRY_COMPARE_WITH_TIMEOUT(sentRows(), 40, kMarketingWait);
        JOURNEY_STEP(m_j.click(QStringLiteral("notifications-load-more")));
        QTRY_COMPARE_WITH_TIMEOUT(sentRows(), 45, kMarketingWait);
        QTRY_VERIFY_WITH_TIMEOUT(!m_j.shown(QStringLiteral("notifications-load-more")), kMarketingWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("notifications-all")));
    }

    // The composer follows the push from pending through sending to sent.
    void sendANotification()
    {
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("notifications-new")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("broadcast-composer")));
        JOURNEY_STEP(m_j.type(QStringLiteral("composer-title"), QStringLiteral("Karahi night")));
        JOURNEY_STEP(m_j.type(QStringLiteral("composer-message"), QStringLiteral("Chicken karahi for two at Gulberg tonight.")));
        JOURNEY_STEP(m_j.look(QStringLiteral("composer-filled")));
        JOURNEY_STEP(m_j.click(QStringLiteral("onboarding-form-primary")));
        QStringList seen;
        // Reads the present push state and, as a side effect, notes each change in "seen". The
        // wait below calls it again and again, so repeats of the last label are skipped and each
        // state is noted once. It sees no more than the polling does: a state that came and went
        // between two calls would not be recorded.
        const auto push = [this, &seen] {
            QString label;
            if (auto *result = m_j.shown<NotificationDeliveryResult>(QStringLiteral("composer-result"))) {
                for (const NotificationDeliveryBadge &badge : result->summary().badges) {
                    if (badge.label.startsWith(QLatin1String("Push: ")))
                        label = badge.label;
                }
            }
            if (!label.isEmpty() && (seen.isEmpty() || seen.last() != label))
                seen.append(label);
            return label;
        };
        // Longer than the usual limit, because the delivery has to pass through its states before
        // the final one shows.
        QTRY_COMPARE_WITH_TIMEOUT(push(), QStringLiteral("Push: sent"), 30000);
        // The complete sequence is compared, so a skipped state, or one out of order, fails even
        // though the last label is right.
        QCOMPARE(seen, QStringList({QStringLiteral("Push: pending"), QStringLiteral("Push: sending"), QStringLiteral("Push: sent")}));
        JOURNEY_STEP(m_j.look(QStringLiteral("composer-sent")));
        const QList<bj::object> sent = m_j.succeeded(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/notifications/broadcast"));
        QCOMPARE(sent.size(), 1);
        // No delivery mode was chosen in this step, so this is the one the composer starts with.
        QCOMPARE(Journey::textAt(marketingBody(sent.first()), "deliveryMode"), QStringLiteral("BOTH"));
        // After the sending, the same primary button closes the composer.
        JOURNEY_STEP(m_j.click(QStringLiteral("onboarding-form-primary")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("broadcast-composer")));
        // The list starts again from its newest page, with this send on top.
        const auto newest = [this] {
            auto *list = m_j.shown<QAbstractItemView>(QStringLiteral("notifications-list"));
            auto *history = list ? qobject_cast<BroadcastHistoryModel *>(list->model()) : nullptr;
            return history && history->rowCount() > 0 ? Journey::textAt(history->recordAt(0), "title") : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(newest(), QStringLiteral("Karahi night"), kMarketingWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("notifications-after-send")));
    }

    void createAPreset()
    {
        JOURNEY_STEP(m_j.click(QStringLiteral("notifications-presets")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("notification-presets-screen")));
        QTRY_COMPARE_WITH_TIMEOUT(presetCards().size(), 4, kMarketingWait);
        // Taken before the new preset is made. The card that is not among these names afterwards
        // is the new one, wherever the page places it.
        const QStringList seeded = presetCards();
        JOURNEY_STEP(m_j.click(QStringLiteral("presets-create")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("preset-editor")));
        JOURNEY_STEP(m_j.type(QStringLiteral("preset-name"), QStringLiteral("Karahi night")));
        JOURNEY_STEP(m_j.type(QStringLiteral("preset-title"), QStringLiteral("Karahi tonight")));
        JOURNEY_STEP(m_j.type(QStringLiteral("preset-message"), QStringLiteral("Chicken karahi for two, fresh from the tandoor.")));
        JOURNEY_STEP(m_j.click(QStringLiteral("onboarding-form-primary")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("preset-editor")));
        QTRY_COMPARE_WITH_TIMEOUT(presetCards().size(), 5, kMarketingWait);
        for (const QString &card : presetCards()) {
            if (!seeded.contains(card))
                m_preset = card;
        }
        // Stops here if no new card was identified, since the following steps find their card by
        // this name.
        QVERIFY(!m_preset.isEmpty());
        QVERIFY(presetTexts().contains(QStringLiteral("Karahi tonight")));
        JOURNEY_STEP(marketingScrollTo(m_j.shown(m_preset)));
        JOURNEY_STEP(m_j.look(QStringLiteral("preset-created")));
    }

    void editThePreset()
    {
        JOURNEY_STEP(m_j.clickButton(Journey::shownIn<QAbstractButton>(m_j.shown(m_preset), QStringLiteral("preset-edit"))));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("preset-editor")));
        // The wait for the title from the previous step shows that the editor was loaded with this
        // preset, and keeps the load from overwriting the new text.
        QTRY_COMPARE_WITH_TIMEOUT(marketingFieldText(m_j, QStringLiteral("preset-title")), QStringLiteral("Karahi tonight"), kMarketingWait);
        JOURNEY_STEP(m_j.type(QStringLiteral("preset-title"), QStringLiteral("Karahi for two tonight")));
        JOURNEY_STEP(m_j.click(QStringLiteral("onboarding-form-primary")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("preset-editor")));
        QTRY_VERIFY_WITH_TIMEOUT(presetTexts().contains(QStringLiteral("Karahi for two tonight")), kMarketingWait);
    }

    // Queued, then sending, then sent on the card.
    void sendThePreset()
    {
        JOURNEY_STEP(m_j.clickButton(Journey::shownIn<QAbstractButton>(m_j.shown(m_preset), QStringLiteral("preset-send"))));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("preset-send-dialog")));
        JOURNEY_STEP(m_j.click(QStringLiteral("onboarding-form-primary")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Notification queued for sending.")));
        // Any state will do here; the picture is taken while the send is still in progress, and
        // the final state is waited for below.
        QTRY_VERIFY_WITH_TIMEOUT(lastSend().startsWith(QLatin1String("Last send: ")), kMarketingWait);
        JOURNEY_STEP(marketingScrollTo(m_j.shown(m_preset)));
        JOURNEY_STEP(m_j.look(QStringLiteral("preset-queued")));
        // The page looks again every 15 s while a send runs.
        QTRY_COMPARE_WITH_TIMEOUT(lastSend(), QStringLiteral("Last send: SENT"), 40000);
        JOURNEY_STEP(marketingScrollTo(m_j.shown(m_preset)));
        JOURNEY_STEP(m_j.look(QStringLiteral("preset-sent")));
    }

    void deleteThePreset()
    {
        m_j.clearRequests();
        QWidget *card = m_j.shown(m_preset);
        QVERIFY(card);
        // Deleting is an action belonging to the card and not a button on it, so it is found by
        // its name and triggered directly.
        auto *remove = card->findChild<QAction *>(QStringLiteral("preset-delete"));
        QVERIFY(remove);
        remove->trigger();
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("preset-delete-dialog")));
        JOURNEY_STEP(m_j.click(QStringLiteral("onboarding-form-primary")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("preset-delete-dialog")));
        QTRY_COMPARE_WITH_TIMEOUT(presetCards().size(), 4, kMarketingWait);
        QVERIFY(!presetCards().contains(m_preset));
        // mid(12) removes the twelve characters of "preset-card-" and leaves the id the request
        // path ends with.
        QCOMPARE(m_j.succeeded(QStringLiteral("DELETE"), QStringLiteral("/api/v1/admin/notifications/presets/") + m_preset.mid(12)).size(), 1);
        JOURNEY_STEP(m_j.back(QStringLiteral("customer-notifications-screen")));
        JOURNEY_STEP(m_j.back(QStringLiteral("settings-screen")));
    }

    void signOut() { m_j.signOut(); }

private:
    // Gives -1 while the list is not shown, so that a missing page is not mistaken for an empty
    // one.
    int sentRows() const
    {
        auto *list = m_j.shown<QAbstractItemView>(QStringLiteral("notifications-list"));
        return list ? list->model()->rowCount() : -1;
    }

    // The object names of the preset cards shown.
    QStringList presetCards() const
    {
        QStringList names;
        QWidget *page = m_j.shown(QStringLiteral("notification-presets-screen"));
        // The object name holds the preset's id and so identifies a card across reloads, which the
        // widget pointer might not.
        for (QWidget *card : page ? page->findChildren<QWidget *>() : QList<QWidget *>()) {
            if (card->isVisible() && card->objectName().startsWith(QLatin1String("preset-card-")))
                names.append(card->objectName());
        }
        return names;
    }

    QStringList presetTexts() const
    {
        QStringList texts;
        QWidget *card = m_j.shown(m_preset);
        // Collects the labels whether they are visible or not, because callers look for one text
        // among them and do not need to know its label.
        for (const QLabel *label : card ? card->findChildren<QLabel *>() : QList<QLabel *>())
            texts.append(label->text());
        return texts;
    }

    QString lastSend() const
    {
        QWidget *card = m_j.shown(m_preset);
        // The card may carry other badges, so the right one is recognised by how its text begins.
        // Without a send so far, or without the card, the result is empty.
        for (const OnboardingBadge *badge : card ? card->findChildren<OnboardingBadge *>() : QList<OnboardingBadge *>()) {
            if (badge->label().startsWith(QLatin1String("Last send: ")))
                return badge->label();
        }
        return QString();
    }

    Journey m_j;
    // The full object name of the card made by createAPreset, prefix included, so it can be passed
    // to shown() as it is. The later steps of this class depend on it.
    QString m_preset;
};

KORVELIN_TEST(OwnerNotificationsJourney)

// The branch manager on the same pages: the tenant-wide banner locked and the order of a list
// that holds it kept, an offer created for the manager's branch, the card without the owner's
// WhatsApp and Meta buttons, the branch headline saved, and the sent notifications.
class ManagerMarketingJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(m_j.start(QStringLiteral("manager-marketing"))); }
    void init() { m_j.skipAfterFailure(); }
    void cleanup() { m_j.afterStep(); }
    void cleanupTestCase() { m_j.stop(); }

    void signIn() { m_j.signIn(QStringLiteral("manager"), QStringLiteral("demo-manager"), QStringLiteral("dashboard-screen")); }

    void tenantWideBannerIsLocked()
    {
        JOURNEY_STEP(m_j.closePrompts());
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-settings"), QStringLiteral("settings-screen")));
        JOURNEY_STEP(m_j.click(QStringLiteral("settings-manage-promotions")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("promotions-screen")));
        QTRY_COMPARE_WITH_TIMEOUT(marketingBannerTiles(m_j).size(), 4, kMarketingWait);
        QWidget *tenantWide = m_j.shown(QStringLiteral("promo_") + kMarketingTenantBanner);
        QVERIFY(tenantWide);
        // The lock takes the place of the handle: the tenant-wide tile must have the one and lack
        // the other.
        QWidget *lock = Journey::shownIn(tenantWide, QStringLiteral("promo-lock"));
        QVERIFY(lock);
        QCOMPARE(lock->toolTip(), QStringLiteral("Tenant-wide · View only"));
        QVERIFY(!Journey::shownIn(tenantWide, QStringLiteral("promo-handle")));
        JOURNEY_STEP(m_j.look(QStringLiteral("promotions-manager")));

        // A tap on it opens nothing; moving a branch banner is refused and nothing is sent.
        QTest::mouseClick(tenantWide, Qt::LeftButton, {}, QPoint(tenantWide->width() / 3, tenantWide->height() / 2));
        // There is no event to wait for when nothing is meant to happen, so the step allows a
        // fixed time in which the editor would have opened.
        QTest::qWait(400);
        QVERIFY(!m_j.shown(QStringLiteral("promotion-edit-screen")));
        const QStringList before = marketingBannerTiles(m_j);
        m_j.clearRequests();
        // Index 1 is the second tile from the top, a branch banner with others below it, so moving
        // it down is a real change of order.
        QWidget *handle = Journey::shownIn(m_j.shown(QStringLiteral("promo_") + before.at(1)), QStringLiteral("promo-handle"));
        QVERIFY(handle);
        QAction *down = nullptr;
        for (QAction *action : handle->actions())
            down = action->text() == u"Move down" ? action : down;
        QVERIFY(down);
        down->trigger();
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Failed to update order: Only the owner can reorder tenant-wide banners.")));
        QTest::qWait(300);
        JOURNEY_STEP(m_j.look(QStringLiteral("promotions-manager-refused")));
        // The whole order is compared with the one noted before, so a tile that was moved on the
        // page and not put back is noticed.
        QTRY_COMPARE_WITH_TIMEOUT(marketingBannerTiles(m_j), before, kMarketingWait);
        QCOMPARE(m_j.succeeded(QStringLiteral("PATCH"), QStringLiteral("/api/v1/menu/branches/[^/]+/banners/display-order/bulk")).size(), 0);
        JOURNEY_STEP(m_j.back(QStringLiteral("settings-screen")));
    }

    // Without the tenant-wide scope, for the manager's own branch.
    void createABranchOffer()
    {
        JOURNEY_STEP(m_j.click(QStringLiteral("settings-manage-offers")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("promotional-offers-screen")));
        QTRY_VERIFY_WITH_TIMEOUT(marketingOfferRow(m_j, QStringLiteral("Welcome 15% off")) >= 0, kMarketingWait);
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("offers-create")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("promotional-offer-editor")));
        auto *scope = m_j.shown<MarketingSelectField>(QStringLiteral("offer-scope"));
        QVERIFY(scope);
        // A manager's new offer starts with this scope, without anything having been chosen.
        QCOMPARE(scope->label(), QStringLiteral("Selected branches"));
        JOURNEY_STEP(m_j.type(QStringLiteral("offer-field-name"), QStringLiteral("Gulberg tea time")));
        JOURNEY_STEP(m_j.type(QStringLiteral("offer-field-promo-code"), QStringLiteral("CHAI10")));
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("offer-branch-") + kMarketingGulberg), kMarketingWait);
        JOURNEY_STEP(m_j.clickButton(Journey::shownIn<QAbstractButton>(m_j.shown(QStringLiteral("offer-branch-") + kMarketingGulberg),
                                                                       QStringLiteral("offer-branch-check"))));
        scope->openPopup();
        QTRY_VERIFY_WITH_TIMEOUT(scope->popup() && scope->popup()->isVisible(), kMarketingWait);
        // The popup's entries are copied into a list so that a failure can print everything that
        // was offered. The choice for the whole tenant must not be among them.
        QStringList offered;
        for (int row = 0; row < scope->popup()->list()->model()->rowCount(); ++row)
            offered.append(scope->popup()->list()->model()->index(row, 0).data().toString());
        QVERIFY2(!offered.contains(QStringLiteral("All tenant branches")), qPrintable(offered.join(u'|')));
        // Escape closes the popup without choosing anything, so the scope stays as it was for the
        // save below.
        QTest::keyClick(scope->popup(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!scope->popup() || !scope->popup()->isVisible(), kMarketingWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("manager-offer-filled")));
        JOURNEY_STEP(m_j.click(QStringLiteral("editor-primary-action")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("promotional-offers-screen"), QStringLiteral("manager-offer-created")));
        QTRY_VERIFY_WITH_TIMEOUT(marketingOfferRow(m_j, QStringLiteral("Gulberg tea time")) >= 0, kMarketingWait);
        QCOMPARE(m_j.succeeded(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/promotional-offers/manage")).size(), 1);
        JOURNEY_STEP(m_j.back(QStringLiteral("settings-screen")));
    }

    void branchHeadline()
    {
        QWidget *card = m_j.shown(QStringLiteral("settings-engagement"));
        QVERIFY(card);
        JOURNEY_STEP(marketingScrollTo(card));
        // Waiting for the headline button first gives the two absence checks their meaning: on a
        // card that is not filled yet, the WhatsApp and Meta buttons would be missing in any case.
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("engagement-headline-button")), kMarketingWait);
        QVERIFY(!m_j.shown(QStringLiteral("engagement-whatsapp")));
        QVERIFY(!m_j.shown(QStringLiteral("engagement-meta")));
        JOURNEY_STEP(m_j.look(QStringLiteral("manager-engagement-card")));
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("engagement-headline-button")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("engagement-editor")));
        // As in the owner's openEditor, typing waits until the placeholder has gone, so that the
        // loaded headline does not replace the new one.
        QTRY_VERIFY_WITH_TIMEOUT(!m_j.shown(QStringLiteral("engagement-editor-skeleton")), kMarketingWait);
        JOURNEY_STEP(m_j.type(QStringLiteral("engagement-headline"), QStringLiteral("Closed for Eid until 5 PM")));
        JOURNEY_STEP(m_j.click(QStringLiteral("onboarding-form-primary")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("engagement-editor")));
        const QList<bj::object> saved = m_j.succeeded(QStringLiteral("PUT"), QStringLiteral("/api/v1/admin/branches/[^/]+/headline"));
        QCOMPARE(saved.size(), 1);
        QCOMPARE(Journey::textAt(marketingBody(saved.first()), "text"), QStringLiteral("Closed for Eid until 5 PM"));
    }

    void sentNotifications()
    {
        JOURNEY_STEP(m_j.click(QStringLiteral("settings-manage-notifications")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("customer-notifications-screen")));
        const auto rows = [this] {
            auto *list = m_j.shown<QAbstractItemView>(QStringLiteral("notifications-list"));
            return list ? list->model()->rowCount() : -1;
        };
        // The first page is enough here; the paging itself is covered by the owner's journey.
        QTRY_COMPARE_WITH_TIMEOUT(rows(), 20, kMarketingWait);
        JOURNEY_STEP(m_j.click(QStringLiteral("notifications-presets")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("notification-presets-screen")));
        // Waits for one known preset by its id, which shows that the manager's page has loaded its
        // presets and not just its frame.
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("preset-card-3e5f7a9b-1c2d-4e3f-8a4b-700000000001")), kMarketingWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("manager-presets")));
        JOURNEY_STEP(m_j.back(QStringLiteral("customer-notifications-screen")));
        JOURNEY_STEP(m_j.back(QStringLiteral("settings-screen")));
    }

    void signOut() { m_j.signOut(); }

private:
    Journey m_j;
};

KORVELIN_TEST(ManagerMarketingJourney)
#include "marketing_journey_test.moc"
