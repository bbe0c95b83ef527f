/*
 * Plays four users through the real window against the demo back end: the owner twice, a branch
 * manager and a dispatcher. A step clicks as a user would, waits until the back end's request log
 * shows the expected question, then asks the back end the same question directly and compares its
 * answer with what the widgets show. Clearing the log before a click is what ties a logged request
 * to that click. The slots of a class share one journey and build on each other, so their order is
 * part of the test. The free functions above the classes hold the checks they share.
 */
#include "journey.h"

#include "support/coro_test.h"
#include "support/test_registry.h"

#include "api/admin_api_service.h"
#include "models/data_export.h"
#include "platform/url_launcher.h"
#include "runner/main_app_window.h"
#include "services/branch_service.h"
#include "utils/api_path.h"
#include "screens/advanced_analytics/advanced_analytics_widgets.h"
#include "screens/dashboard/metric_card.h"
#include "widgets/onboarding_panel.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QUrlQuery>

#include <cmath>

namespace {

// Seed facts (tools/demo_backend/seed/): Copper Pot Kitchen has Gulberg and Model Town,
// Lantern Tandoor has Clifton and a "Karahi" category; Mutton Korma is Copper Pot's own dish.
const QString kAnalyticsGulberg = QStringLiteral("Copper Pot Kitchen - Gulberg");
const QString kAnalyticsModelTown = QStringLiteral("Copper Pot Kitchen - Model Town");
const QString kAnalyticsPotBrand = QStringLiteral("Copper Pot Kitchen");
const QString kAnalyticsLanternBrand = QStringLiteral("Lantern Tandoor");
// The seeded completed export (tools/demo_backend/seed/exports.json), scoped to Gulberg.
const QString kAnalyticsSeededExport = QStringLiteral("6a7b8c9d-0e1f-4a2b-8c3d-a00000000004");

// The limit for a single wait on the page. The waits poll and end as soon as their condition
// holds, so a generous limit costs time only on failure.
constexpr int kAnalyticsWait = Journey::wait;
// A new export is queued 5 s and prepared for 25 s more; the page polls every 5 s.
constexpr int kAnalyticsExportWait = 60000;

QString analyticsText(const bj::object &object, std::string_view key)
{
    return Journey::textAt(object, key);
}

// The logged target is a path with its query, which QUrl accepts without a host. For
// /a/b?page=1&size=10 the result holds the two pairs page and size.
QUrlQuery analyticsQueryOf(const bj::object &entry)
{
    return QUrlQuery(QUrl(analyticsText(entry, "target")).query());
}

// The newest request with that method and path that the back end answered below 300 and whose
// query holds every pair of `wanted`, if any.
std::optional<bj::object> analyticsAnswered(const Journey &j, const QString &method, const QString &path,
                                            const QList<QPair<QString, QString>> &wanted = {})
{
    // The log is walked from its end because a page may ask the same thing more than once, and the
    // latest request is the one behind what is shown now.
    const QList<bj::object> found = j.succeeded(method, path);
    for (auto it = found.crbegin(); it != found.crend(); ++it) {
        const QUrlQuery query = analyticsQueryOf(*it);
        // With no wanted pairs the test is true at once and the newest request matches. A
        // parameter missing from the query reads as an empty string, so it cannot match a pair
        // with a value. Parameters that were not asked for are ignored.
        const bool all = std::all_of(wanted.cbegin(), wanted.cend(), [&query](const QPair<QString, QString> &pair) {
            return query.queryItemValue(pair.first, QUrl::FullyDecoded) == pair.second;
        });
        if (all)
            return *it;
    }
    return std::nullopt;
}

// The answer the console got for that logged request, asked again with the same question.
bj::object analyticsAnswer(const Journey &j, const bj::object &entry)
{
    // Takes the parameters from the log instead of building them anew, so the comparison uses
    // exactly the question that the page asked, including defaults the test does not know.
    FormQuery query;
    for (const auto &[name, value] : analyticsQueryOf(entry).queryItems(QUrl::FullyDecoded))
        query.add(name, value);
    // The last part of the path names the endpoint: /api/v1/admin/analytics/advanced/summary gives
    // summary.
    const QString endpoint = analyticsText(entry, "path").section(u'/', -1);
    return runTask(AdminApiService::instance().fetchAdvancedAnalytics(j.accessToken(), endpoint, query));
}

// Writes a count with comma groups, so 12345.0 becomes 12,345. A fraction is cut off, not rounded,
// which does no harm for the whole counts passed in here.
QString analyticsGrouped(double value)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(qint64(value));
}

// The texts of the visible labels inside `parent`, in creation order.
QStringList analyticsLabelsIn(const QWidget *parent)
{
    // A null parent gives an empty list. That lets callers pass the result of a lookup straight in
    // while the page is still being built, and a waiting macro simply tries again.
    QStringList texts;
    if (!parent)
        return texts;
    for (const QLabel *label : parent->findChildren<QLabel *>()) {
        if (label->isVisible())
            texts.append(label->text());
    }
    return texts;
}

// The texts of the tags that sum up the analytics question.
QStringList analyticsTags(const Journey &j)
{
    QStringList texts;
    if (const QWidget *host = j.shown(QStringLiteral("analytics-tags"))) {
        for (const AnalyticsTag *tag : host->findChildren<AnalyticsTag *>()) {
            if (tag->isVisible())
                texts.append(tag->text());
        }
    }
    return texts;
}

// Empty while the tile is missing or still loading. A comparison that waits therefore does not
// settle on a figure left from the previous branch or order type while the new one is on its way.
QString analyticsTileValue(const Journey &j, int index)
{
    const auto *tile = j.shown<MetricCard>(QStringLiteral("dashboard-tile-%1").arg(index));
    return tile && !tile->content().loading ? tile->content().value : QString();
}

// The visible children of that name inside `parent`, in creation order.
QList<QWidget *> analyticsShownIn(const QWidget *parent, const QString &name)
{
    QList<QWidget *> out;
    if (!parent)
        return out;
    for (QWidget *widget : parent->findChildren<QWidget *>(name)) {
        if (widget->isVisible())
            out.append(widget);
    }
    return out;
}

// Scrolls the page as a user would until the widget of that name shows, then pictures it.
void analyticsLookAt(Journey &j, const QString &name, const QString &shot)
{
    QWidget *widget = j.shown(name);
    QVERIFY2(widget, qPrintable(name));
    // Climbs from the widget to the nearest scroll area whose content holds it, scrolls that one
    // and stops. A widget outside a scroll area is pictured where it is.
    for (QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(parent);
        if (area && area->widget() && area->widget()->isAncestorOf(widget)) {
            area->ensureWidgetVisible(widget, 0, 24);
            break;
        }
    }
    // Lets the event loop run so that the scrolled page is laid out and painted before the picture
    // is taken.
    QTest::qWait(50);
    j.look(shot);
}

// A painted control without a button class (chips): clicked in its middle.
void analyticsTap(const Journey &j, const QString &name)
{
    // The widget is looked up afresh for the wait and again for the click, because a page that is
    // redrawn in between may have replaced it. Without a position, mouseClick aims at the centre.
    QTRY_VERIFY2_WITH_TIMEOUT(j.shown(name) && j.shown(name)->isEnabled(), qPrintable(name + QStringLiteral(" is not there")),
                              kAnalyticsWait);
    QTest::mouseClick(j.shown(name), Qt::LeftButton);
}

// Picks `text` in the drop-down inside the visible `holder`, through its pop-up list.
void analyticsChooseIn(const Journey &j, const QString &holder, const QString &text)
{
    // The holder may be the drop-down itself or a widget around it. Null is returned until the box
    // is visible, enabled and offers the text, so the wait below also covers a list that is still
    // being loaded.
    const auto box = [&]() -> QComboBox * {
        QWidget *parent = j.shown(holder);
        auto *combo = qobject_cast<QComboBox *>(parent);
        if (!combo && parent)
            combo = parent->findChild<QComboBox *>();
        return combo && combo->isVisible() && combo->isEnabled() && combo->findText(text) >= 0 ? combo : nullptr;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(box(), qPrintable(holder + QStringLiteral(" does not offer ") + text), kAnalyticsWait);
    QComboBox *combo = box();
    const int index = combo->findText(text);
    combo->showPopup();
    QAbstractItemView *list = combo->view();
    QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), kAnalyticsWait);
    // Built with the box's own column and root index, because the pop-up shows that part of the
    // model and not necessarily the first column at the top level.
    const QModelIndex item = combo->model()->index(index, combo->modelColumn(), combo->rootModelIndex());
    // An entry below the visible part of the pop-up has a rectangle outside the viewport, and a
    // click there would miss it.
    list->scrollTo(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
    // The pop-up closes once the choice is taken. Going on earlier could send the next click into
    // the open list.
    QTRY_VERIFY_WITH_TIMEOUT(!list->isVisible(), kAnalyticsWait);
}

// Clicks `day` in the calendar as a user would, turning to its month first.
void analyticsClickDay(QCalendarWidget *calendar, QDate day)
{
    // Counts months on one scale, so that neighbouring months differ by 1 even across a year:
    // December 2026 is 2026 × 12 + 12 = 24324 and January 2027 is 24325.
    const int wanted = day.year() * 12 + day.month();
    // At most 24 turns, so a button that does nothing ends the loop instead of hanging the test.
    // The comparison after it then reports that the month was not reached.
    for (int i = 0; i < 24 && calendar->yearShown() * 12 + calendar->monthShown() != wanted; ++i) {
        const bool back = calendar->yearShown() * 12 + calendar->monthShown() > wanted;
        // These are the object names that Qt gives the inner parts of QCalendarWidget. They are
        // not part of its public interface, so a missing part is checked for and not assumed away.
        auto *turn = calendar->findChild<QToolButton *>(back ? QStringLiteral("qt_calendar_prevmonth") : QStringLiteral("qt_calendar_nextmonth"));
        QVERIFY(turn);
        QTest::mouseClick(turn, Qt::LeftButton);
    }
    QCOMPARE(calendar->yearShown() * 12 + calendar->monthShown(), wanted);
    auto *view = calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
    QVERIFY(view);
    // The shown month's days run from the first cell reading 1 to the cell before the next 1.
    int ones = 0;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        for (int column = 0; column < view->model()->columnCount(); ++column) {
            const QModelIndex cell = view->model()->index(row, column);
            const int number = cell.data().toInt();
            ones += number == 1 ? 1 : 0;
            if (ones == 1 && number == day.day()) {
                // Item views take mouse events on their viewport, and visualRect is given in the
                // viewport's coordinates, so the two belong together.
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
                return;
            }
        }
    }
    // Reached only when no cell matched, since a hit returns out of both loops.
    QFAIL(qPrintable(QStringLiteral("no cell for ") + day.toString(Qt::ISODate)));
}

// The form used by the fromDate and toDate parameters and by the text of the period editor, such
// as 2026-03-09.
QString analyticsIsoDate(QDate day)
{
    return day.toString(Qt::ISODate);
}

// The metric of that label in the analytics overview, as its value reads.
QString analyticsMetricValue(const Journey &j, const QString &label)
{
    // A null name matches children whatever they are called, so the metric is found by its
    // accessible name among the visible widgets of the summary. Without a match the result is
    // empty, and a wait tries again.
    for (QWidget *metric : analyticsShownIn(j.shown(QStringLiteral("analytics-result-summary")), QString())) {
        if (metric->accessibleName() != label)
            continue;
        if (const auto *value = metric->findChild<QLabel *>(QStringLiteral("analyticsMetricValue")))
            return value->text();
    }
    return {};
}

// Opens the drawer's Settings page and from it the page behind `button`.
void analyticsOpenFromSettings(Journey &j, const QString &button, const QString &page)
{
    // Prompts are closed first because one lying over the page would take the click meant for the
    // drawer. The function ends with the page in view, so callers can use its widgets at once.
    JOURNEY_STEP(j.closePrompts());
    JOURNEY_STEP(j.openFromDrawer(QStringLiteral("drawer-item-settings"), QStringLiteral("settings-screen")));
    JOURNEY_STEP(j.click(button));
    j.waitForPage(page);
}

// The visible card of that export, or null.
QWidget *analyticsExportCard(const Journey &j, const QString &id)
{
    return j.shown(QStringLiteral("export-row-") + id);
}

QString analyticsExportStatus(const Journey &j, const QString &id)
{
    // The badge is searched inside the card of that export, since each card on the page has one of
    // the same name. Without a badge the status is empty.
    const auto *badge = Journey::shownIn<OnboardingBadge>(analyticsExportCard(j, id), QStringLiteral("data-export-status"));
    return badge ? badge->label() : QString();
}

// The id of the export the back end made for the newest request, from the console's polls.
QString analyticsNewestExportId(const Journey &j)
{
    const QRegularExpression id(QStringLiteral("^/api/v1/admin/exports/([0-9a-f-]{36})$"));
    // The id appears in no request that the test makes, so it is read from the address the page
    // polls. Until the page has polled once there is nothing to find, and the result is empty.
    const QList<bj::object> polls = j.succeeded(QStringLiteral("GET"), QStringLiteral("/api/v1/admin/exports/[0-9a-f-]{36}"));
    for (auto it = polls.crbegin(); it != polls.crend(); ++it) {
        const QString found = id.match(analyticsText(*it, "path")).captured(1);
        // The seeded export has an address of the same shape and may be polled as well, so it must
        // not be taken for the new one.
        if (!found.isEmpty() && found != kAnalyticsSeededExport)
            return found;
    }
    return {};
}

// The transfer wizard has loaded what the last choice needs: its search takes input again.
bool analyticsTransfersReady(const Journey &j)
{
    const QWidget *search = j.shown(QStringLiteral("catalog-transfers-search"));
    return search && search->isEnabled();
}

// A choice in the transfer wizard, then the wait for what it loads: the page is drawn anew
// after each change, and its choice chips take input again once the wizard is idle.
void analyticsTransferChoice(const Journey &j, const QString &field, const QString &text)
{
    JOURNEY_STEP(analyticsChooseIn(j, field, text));
    // Gives the page time to take the change and switch its chips off. Checked immediately, the
    // chips could still be enabled from before the choice, and the wait below would end too early.
    QTest::qWait(20);
    QTRY_VERIFY_WITH_TIMEOUT(j.shown(QStringLiteral("catalog-transfers-choice-ITEMS"))
                                 && j.shown(QStringLiteral("catalog-transfers-choice-ITEMS"))->isEnabled(),
                             kAnalyticsWait);
}

// Requests a new export of `dataset` in the exports page's form; `id` names the job it started.
void analyticsRequestExport(Journey &j, const QString &dataset, QString *id)
{
    // Empties the log so that the POST and the polls found below belong to this request. Without
    // it, an export started earlier could be mistaken for the new one.
    j.clearRequests();
    JOURNEY_STEP(j.click(QStringLiteral("data-exports-new")));
    JOURNEY_STEP(j.waitForDialog(QStringLiteral("data-export-form")));
    JOURNEY_STEP(analyticsTap(j, QStringLiteral("data-export-dataset-") + dataset.toLower()));
    // The form shows the chosen dataset's description once it has taken the choice.
    const auto description = [&j] {
        const auto *label = j.shown<QLabel>(QStringLiteral("data-export-dataset-description"));
        return label ? label->text() : QString();
    };
    // The expected text comes from the app's own dataset list. Submitting before the form has
    // taken the choice could send the dataset that was selected before.
    QTRY_COMPARE_WITH_TIMEOUT(description(), ExportDataset::find(dataset)->description, kAnalyticsWait);
    JOURNEY_STEP(j.click(QStringLiteral("onboarding-form-primary")));
    JOURNEY_STEP(j.waitUntilGone(QStringLiteral("data-export-form")));
    JOURNEY_STEP(j.waitForToast(QStringLiteral("Export started. You can leave this page while it is prepared.")));
    const std::optional<bj::object> post = analyticsAnswered(j, QStringLiteral("POST"), QStringLiteral("/api/v1/admin/exports"));
    QVERIFY(post);
    // The log keeps the body as text. It is parsed to check that the dataset that was clicked is
    // the one that was sent.
    const std::optional<bj::value> body = parseJson(analyticsText(*post, "body").toUtf8());
    QVERIFY(body && body->is_object());
    QCOMPARE(analyticsText(body->get_object(), "dataset"), dataset);
    // The id is assigned inside the condition, so each try looks again and the last one leaves it
    // set. It goes out through a pointer because the Qt Test macros return without a value and so
    // need a void function. The longer limit is used because the page has to poll first.
    QTRY_VERIFY_WITH_TIMEOUT(!(*id = analyticsNewestExportId(j)).isEmpty(), kAnalyticsExportWait);
}

// The dashboard for the selected branch and order type: the four tiles read the back end's
// figures, the top sellers card its first item and the category card one legend row for each
// category that sold.
void analyticsCheckDashboard(const Journey &j, const QString &branch, const QString &orderView)
{
    const QString token = j.accessToken();
    AdminApiService &api = AdminApiService::instance();
    // The expected figures are asked of the back end at run time instead of being written down
    // here, so the check keeps working when the seed data or the day changes.
    const bj::object summary = runTask(api.fetchDashboardSummary(token, branch, orderView));
    const QString orders = QString::number(summary.at("ordersToday").to_number<qint64>());
    QTRY_COMPARE_WITH_TIMEOUT(analyticsTileValue(j, 1), orders, kAnalyticsWait);
    // For the sales tile only the currency is checked. The order count in tile 1, which is awaited
    // first, is the figure compared exactly.
    QVERIFY2(analyticsTileValue(j, 0).startsWith(QLatin1String("PKR ")), qPrintable(analyticsTileValue(j, 0)));

    const QList<bj::object> sellers = runTask(api.fetchTopSellers(token, branch, orderView, QStringLiteral("TODAY")));
    // The first visible row, read by its accessible name. An empty string means that the card has
    // no rows yet, which keeps the comparison waiting.
    const auto firstSeller = [&j]() -> QString {
        const QList<QWidget *> rows = analyticsShownIn(j.shown(QStringLiteral("top-sellers-card")), QStringLiteral("top-seller-row"));
        return rows.isEmpty() ? QString() : rows.first()->accessibleName();
    };
    // Early in the day there may be no sales for this branch and order type. The card then has to
    // show its empty state, and reading a first seller would fail.
    if (sellers.isEmpty())
        QTRY_VERIFY_WITH_TIMEOUT(j.shown(QStringLiteral("top-sellers-empty")), kAnalyticsWait);
    else
        QTRY_COMPARE_WITH_TIMEOUT(firstSeller(), analyticsText(sellers.first(), "itemName"), kAnalyticsWait);

    const QList<bj::object> categories = runTask(api.fetchSalesByCategory(token, branch, orderView, QStringLiteral("TODAY")));
    // A category may be listed with no revenue, and such a one gets no legend row. With revenues
    // of 500, 0 and 200 the card has to show two rows.
    const qsizetype sold = std::count_if(categories.cbegin(), categories.cend(),
                                         [](const bj::object &row) { return row.at("revenueMinor").to_number<qint64>() > 0; });
    QTRY_COMPARE_WITH_TIMEOUT(analyticsShownIn(j.shown(QStringLiteral("sales-by-category-card")), QStringLiteral("category-legend-row")).size(),
                              sold, kAnalyticsWait);
}

// The revenue card's range pill: the card asks for that period and its total is the sum of the
// answer's days in whole rupees.
void analyticsCheckRevenueRange(Journey &j, const QString &branch, const QString &orderView, const QString &range)
{
    // The log is emptied so that the wait cannot be met by a request from an earlier range or from
    // loading the page.
    j.clearRequests();
    JOURNEY_STEP(analyticsTap(j, QStringLiteral("dashboard-pill-revenue-") + range.toLower()));
    QTRY_VERIFY_WITH_TIMEOUT(analyticsAnswered(j, QStringLiteral("GET"), QStringLiteral("/api/v1/admin/dashboard/revenue-heatmap"),
                                               {{QStringLiteral("period"), range}, {QStringLiteral("branchId"), branch}}),
                             kAnalyticsWait);
    const QList<bj::object> rows = runTask(AdminApiService::instance().fetchRevenueHeatmap(j.accessToken(), branch, orderView, range));
    qint64 total = 0;
    // Each day is rounded to whole rupees before it is added, and the card has to do it in the
    // same order. Two days of 150 minor units give 2 + 2 = 4, while rounding their sum of 300
    // would give 3.
    for (const bj::object &row : rows)
        total += std::llround(double(row.at("revenueMinor").to_number<qint64>()) / 100.0);
    const auto shownTotal = [&j] {
        const auto *label = j.shown<QLabel>(QStringLiteral("revenue-total"));
        return label ? label->text() : QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(shownTotal(), QStringLiteral("PKR ") + QString::number(total), kAnalyticsWait);
    QVERIFY(j.shown(QStringLiteral("revenue-chart")));
    analyticsLookAt(j, QStringLiteral("revenue-total"), QStringLiteral("dashboard-revenue-") + range.toLower());
}

// The analytics overview of the current question: its figures are the back end's.
void analyticsCheckOverview(Journey &j, const QList<QPair<QString, QString>> &question)
{
    // Filled inside the waiting condition and safe to dereference after it, because the macro
    // leaves the function if no request matched in time.
    std::optional<bj::object> summary;
    QTRY_VERIFY_WITH_TIMEOUT(summary = analyticsAnswered(j, QStringLiteral("GET"), QStringLiteral("/api/v1/admin/analytics/advanced/summary"), question),
                             kAnalyticsWait);
    const bj::object answer = analyticsAnswer(j, *summary);
    // Refers into the answer, which therefore has to stay a named object until the last figure has
    // been compared.
    const bj::object &current = answer.at("data").at("current").as_object();
    QTRY_COMPARE_WITH_TIMEOUT(analyticsMetricValue(j, QStringLiteral("Fulfillment orders")), analyticsGrouped(current.at("fulfillmentOrders").to_number<double>()),
                              kAnalyticsWait);
    // No wait is needed for this and the next metric: the one compared above comes from the same
    // summary, so once it is right the answer has been drawn.
    QCOMPARE(analyticsMetricValue(j, QStringLiteral("Customer checkouts")), analyticsGrouped(current.at("checkoutOrders").to_number<double>()));
    QVERIFY2(analyticsMetricValue(j, QStringLiteral("Delivered sales")).startsWith(QLatin1String("PKR ")),
             qPrintable(analyticsMetricValue(j, QStringLiteral("Delivered sales"))));
    // The other views of the tab draw their answers.
    QTRY_VERIFY_WITH_TIMEOUT(Journey::shownIn(j.shown(QStringLiteral("analytics-result-revenue-trend")), QStringLiteral("analyticsTrendChart")),
                             kAnalyticsWait);
    // A period without delivered sales yet (today, just after midnight) has no bars to draw.
    if (current.at("revenueMinor").to_number<double>() > 0)
        QTRY_VERIFY_WITH_TIMEOUT(Journey::shownIn(j.shown(QStringLiteral("analytics-result-breakdown")), QStringLiteral("analyticsBarsCanvas")),
                                 kAnalyticsWait);
    QTRY_VERIFY_WITH_TIMEOUT(j.shown(QStringLiteral("analytics-heatmap")), kAnalyticsWait);
    // Checked last, when the views above have drawn, so that a notice from a request that failed
    // on the way would be on the page by now.
    QVERIFY(!j.shown(QStringLiteral("analyticsErrorNotice")));
}

// The period editor of the filter dialog: a range picked day by day in its calendar.
void analyticsPickPeriod(Journey &j, QDate first, QDate last)
{
    // Works inside the open filter dialog and only fills in the period. Nothing is asked of the
    // back end until the caller applies the filters.
    JOURNEY_STEP(j.click(QStringLiteral("analytics-editor-period")));
    JOURNEY_STEP(j.waitForDialog(QStringLiteral("date-range-picker")));
    auto *calendar = j.shown<QCalendarWidget>(QStringLiteral("date-range-picker-calendar"));
    QVERIFY(calendar);
    // The two clicks mark the ends of the range, the earlier day first. The second may need a turn
    // to another month, which the helper does by itself.
    JOURNEY_STEP(analyticsClickDay(calendar, first));
    JOURNEY_STEP(analyticsClickDay(calendar, last));
    JOURNEY_STEP(j.click(QStringLiteral("date-range-picker-apply")));
    JOURNEY_STEP(j.waitUntilGone(QStringLiteral("date-range-picker")));
    // The button is looked up after the picker has closed, and its text has to name both days.
    // That shows that the picker handed over the range and not just one end of it.
    auto *period = j.shown<QAbstractButton>(QStringLiteral("analytics-editor-period"));
    QVERIFY(period);
    QTRY_VERIFY2_WITH_TIMEOUT(period->text().contains(analyticsIsoDate(first) + QStringLiteral(" – ") + analyticsIsoDate(last)), qPrintable(period->text()),
                              kAnalyticsWait);
}

// "Best sellers" lists the back end's first page and pages on.
void analyticsCheckBestSellers(Journey &j)
{
    // Expects an emptied log and the sales tab just opened, so that the newest items request is
    // the one for the first page.
    std::optional<bj::object> items;
    QTRY_VERIFY_WITH_TIMEOUT(items = analyticsAnswered(j, QStringLiteral("GET"), QStringLiteral("/api/v1/admin/analytics/advanced/items")), kAnalyticsWait);
    const bj::object answer = analyticsAnswer(j, *items);
    const bj::object &data = answer.at("data").as_object();
    const bj::array &rows = data.at("rows").as_array();
    QVERIFY(!rows.empty());
    const QString total = analyticsGrouped(data.at("totalElements").to_number<double>());
    const QString pages = analyticsGrouped(data.at("totalPages").to_number<double>());
    // The step that turns the page needs a second one. With too little data the test stops here
    // with a clear reason, not later at a button that cannot be used.
    QVERIFY(data.at("totalPages").to_number<qint64>() > 1);
    const auto paging = [&j] {
        const auto *label = j.shown<QLabel>(QStringLiteral("analytics-items-paging"));
        return label ? label->text() : QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(paging(), total + QStringLiteral(" items · Page 1 of ") + pages, kAnalyticsWait);
    const QList<QWidget *> shownRows = analyticsShownIn(j.shown(QStringLiteral("analytics-result-items")), QStringLiteral("analytics-item-row"));
    QCOMPARE(shownRows.size(), qsizetype(rows.size()));
    // The first label in a row is the item's name. Comparing the first row also checks that the
    // page keeps the back end's order.
    QCOMPARE(analyticsLabelsIn(shownRows.first()).value(0), analyticsText(rows.at(0).as_object(), "itemName"));
    JOURNEY_STEP(analyticsLookAt(j, QStringLiteral("analytics-items-paging"), QStringLiteral("analytics-best-sellers")));

    j.clearRequests();
    JOURNEY_STEP(j.click(QStringLiteral("analytics-next-page")));
    // The query counts pages from 0 and the label from 1, so page=1 in the request belongs to Page
    // 2 on the screen.
    QTRY_VERIFY_WITH_TIMEOUT(analyticsAnswered(j, QStringLiteral("GET"), QStringLiteral("/api/v1/admin/analytics/advanced/items"),
                                               {{QStringLiteral("page"), QStringLiteral("1")}, {QStringLiteral("size"), QStringLiteral("10")}}),
                             kAnalyticsWait);
    QTRY_COMPARE_WITH_TIMEOUT(paging(), total + QStringLiteral(" items · Page 2 of ") + pages, kAnalyticsWait);
    QVERIFY(j.shown<QAbstractButton>(QStringLiteral("analytics-previous-page"))->isEnabled());
}

} // namespace

// The tenant owner's dashboard and Advanced Analytics: today's figures of the selected branch,
// the revenue ranges, an order type, another branch from the header; then the analytics
// overview, a period preset, a branch and dates from the filter editor, the best sellers with
// their pages, the customers and operations views, a refresh, and back to the dashboard.
class OwnerAnalyticsJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(m_j.start(QStringLiteral("owner-analytics"))); }
    // Runs before each slot. The slots continue from where the previous one left the window, so
    // after a failure the later ones would only report follow-up errors.
    void init() { m_j.skipAfterFailure(); }
    void cleanup() { m_j.afterStep(); }
    void cleanupTestCase() { m_j.stop(); }

    void signIn() { m_j.signIn(QStringLiteral("owner"), QStringLiteral("demo-owner"), QStringLiteral("dashboard-screen")); }

    void dashboardShowsTodaysFigures()
    {
        // A branch is selected some time after signing in, and the dashboard's figures depend on
        // it. Comparing earlier would race with that choice.
        QTRY_VERIFY_WITH_TIMEOUT(BranchService::instance().selectedBranchIdForApi(), kAnalyticsWait);
        JOURNEY_STEP(analyticsCheckDashboard(m_j, kDemoGulberg, QStringLiteral("ALL")));
        JOURNEY_STEP(analyticsLookAt(m_j, QStringLiteral("sales-by-category-card"), QStringLiteral("dashboard-today")));
        JOURNEY_STEP(analyticsCheckRevenueRange(m_j, kDemoGulberg, QStringLiteral("ALL"), QStringLiteral("WEEK")));
        JOURNEY_STEP(analyticsCheckRevenueRange(m_j, kDemoGulberg, QStringLiteral("ALL"), QStringLiteral("MONTH")));
    }

    void anOrderTypeNarrowsTheFigures()
    {
        m_j.clearRequests();
        JOURNEY_STEP(analyticsTap(m_j, QStringLiteral("dashboard-pill-delivery")));
        // Both pairs have to be in one request, so a request for the right branch with another
        // order type does not count.
        const QList<QPair<QString, QString>> delivery{{QStringLiteral("branchId"), kDemoGulberg},
                                                      {QStringLiteral("orderView"), QStringLiteral("DELIVERY")}};
        QTRY_VERIFY_WITH_TIMEOUT(analyticsAnswered(m_j, QStringLiteral("GET"), QStringLiteral("/api/v1/admin/dashboard/summary"), delivery), kAnalyticsWait);
        QTRY_VERIFY_WITH_TIMEOUT(analyticsAnswered(m_j, QStringLiteral("GET"), QStringLiteral("/api/v1/admin/dashboard/top-sellers"), delivery), kAnalyticsWait);
        JOURNEY_STEP(analyticsCheckDashboard(m_j, kDemoGulberg, QStringLiteral("DELIVERY")));
        JOURNEY_STEP(analyticsLookAt(m_j, QStringLiteral("top-sellers-card"), QStringLiteral("dashboard-delivery")));
    }

    void theHeaderBranchMovesTheDashboard()
    {
        m_j.clearRequests();
        // Opens the page of branches from the header, as a user would. The dashboard has to come
        // back by itself once a card has been clicked.
        QWidget *switcher = m_j.shown(QStringLiteral("branch-header-switcher"));
        QVERIFY(switcher);
        QTest::mouseClick(switcher, Qt::LeftButton);
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("branch-select-screen")));
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("branch-card-") + kDemoModelTown), kAnalyticsWait);
        QTest::mouseClick(m_j.shown(QStringLiteral("branch-card-") + kDemoModelTown), Qt::LeftButton);
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("dashboard-screen")));
        // The order type stays as chosen.
        QTRY_VERIFY_WITH_TIMEOUT(analyticsAnswered(m_j, QStringLiteral("GET"), QStringLiteral("/api/v1/admin/dashboard/sales-by-category"),
                                                   {{QStringLiteral("branchId"), kDemoModelTown}, {QStringLiteral("orderView"), QStringLiteral("DELIVERY")}}),
                                 kAnalyticsWait);
        // Compares with the figures for Model Town and deliveries. If the page had kept the old
        // branch, or had dropped the order type, the counts would be checked against the wrong
        // question and the step could fail.
        JOURNEY_STEP(analyticsCheckDashboard(m_j, kDemoModelTown, QStringLiteral("DELIVERY")));
        JOURNEY_STEP(m_j.look(QStringLiteral("dashboard-model-town")));
    }

    // The header's branch is the analytics scope; the owner's figures of it are shown.
    void analyticsOverviewShowsTheFigures()
    {
        m_j.clearRequests();
        JOURNEY_STEP(m_j.closePrompts());
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-advancedAnalytics"), QStringLiteral("advanced-analytics-screen")));
        // Only the branch is given, so the default period is left open. The comparison still uses
        // the right days, because the question is read back from the log.
        JOURNEY_STEP(analyticsCheckOverview(m_j, {{QStringLiteral("branchId"), kDemoModelTown}}));
        JOURNEY_STEP(analyticsLookAt(m_j, QStringLiteral("analytics-result-breakdown"), QStringLiteral("analytics-overview")));
    }

    void aPresetAsksForItsDays()
    {
        m_j.clearRequests();
        JOURNEY_STEP(analyticsTap(m_j, QStringLiteral("analytics-period-7")));
        const QDate today = QDate::currentDate();
        // Seven days counting today, so the first is today less 6. On 10 March the range runs from
        // 4 to 10 March.
        JOURNEY_STEP(analyticsCheckOverview(m_j, {{QStringLiteral("fromDate"), analyticsIsoDate(today.addDays(-6))}, {QStringLiteral("toDate"), analyticsIsoDate(today)}}));
        // The tag writes the dates for people, such as 4 Mar 2026 – 10 Mar 2026, while the request
        // carries them in ISO form. Both are built from the same day.
        const QString period = QLocale(QLocale::English).toString(today.addDays(-6), QStringLiteral("d MMM yyyy")) + QStringLiteral(" – ")
            + QLocale(QLocale::English).toString(today, QStringLiteral("d MMM yyyy"));
        QTRY_VERIFY2_WITH_TIMEOUT(analyticsTags(m_j).contains(period), qPrintable(analyticsTags(m_j).join(u'|')), kAnalyticsWait);
    }

    // The filter editor: another branch and a period picked in the calendar.
    void theFilterEditorAppliesABranchAndDates()
    {
        JOURNEY_STEP(m_j.click(QStringLiteral("analytics-filters")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("analytics-filter-editor")));
        const QDate today = QDate::currentDate();
        // Eleven days that do not end today, so the range cannot be confused with the seven-day
        // preset of the step before. Depending on the date it reaches into the previous month, and
        // the calendar then has to be turned.
        JOURNEY_STEP(analyticsPickPeriod(m_j, today.addDays(-12), today.addDays(-2)));
        JOURNEY_STEP(analyticsChooseIn(m_j, QStringLiteral("analytics-editor-branch"), kAnalyticsGulberg));
        JOURNEY_STEP(m_j.look(QStringLiteral("analytics-filters-chosen")));
        // Cleared after the editor is filled in and just before it is applied, so that the
        // requests found belong to the new filters.
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("analytics-apply-filters")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("analytics-filter-editor")));
        JOURNEY_STEP(analyticsCheckOverview(m_j, {{QStringLiteral("branchId"), kDemoGulberg}, {QStringLiteral("fromDate"), analyticsIsoDate(today.addDays(-12))}, {QStringLiteral("toDate"), analyticsIsoDate(today.addDays(-2))}}));
        QTRY_VERIFY2_WITH_TIMEOUT(analyticsTags(m_j).contains(kAnalyticsGulberg), qPrintable(analyticsTags(m_j).join(u'|')), kAnalyticsWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("analytics-filtered")));
    }

    void bestSellersPageOn()
    {
        m_j.clearRequests();
        JOURNEY_STEP(analyticsTap(m_j, QStringLiteral("analytics-tab-sales")));
        // Leaves the list on its second page. The views below it are then checked in that state,
        // to see that paging did not disturb them.
        JOURNEY_STEP(analyticsCheckBestSellers(m_j));
        QTRY_VERIFY_WITH_TIMEOUT(Journey::shownIn(m_j.shown(QStringLiteral("analytics-result-categories")), QStringLiteral("analyticsBarsCanvas")),
                                 kAnalyticsWait);
        JOURNEY_STEP(analyticsLookAt(m_j, QStringLiteral("analytics-result-categories"), QStringLiteral("analytics-sales-page-2")));
    }

    void customersAndOperations()
    {
        m_j.clearRequests();
        JOURNEY_STEP(analyticsTap(m_j, QStringLiteral("analytics-tab-customers")));
        std::optional<bj::object> customers;
        QTRY_VERIFY_WITH_TIMEOUT(customers = analyticsAnswered(m_j, QStringLiteral("GET"), QStringLiteral("/api/v1/admin/analytics/advanced/customers")),
                                 kAnalyticsWait);
        const bj::object answer = analyticsAnswer(m_j, *customers);
        // The count is taken from the answer and only has to appear among the labels of the card,
        // so the check does not depend on where in the card it stands.
        const QString count = analyticsGrouped(answer.at("data").at("customers").to_number<double>());
        QTRY_VERIFY2_WITH_TIMEOUT(analyticsLabelsIn(m_j.shown(QStringLiteral("analytics-result-customers"))).contains(count),
                                  qPrintable(analyticsLabelsIn(m_j.shown(QStringLiteral("analytics-result-customers"))).join(u'|')), kAnalyticsWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("analytics-customers")));

        JOURNEY_STEP(analyticsTap(m_j, QStringLiteral("analytics-tab-operations")));
        // Matches a whole label that is a duration, such as 12 min or 1,234.5 min. A caption that
        // merely contains the word does not count.
        const QRegularExpression minutes(QStringLiteral("^[0-9][0-9.,]* min$"));
        const auto timings = [&] {
            const QStringList texts = analyticsLabelsIn(m_j.shown(QStringLiteral("analytics-result-operations")));
            return std::count_if(texts.cbegin(), texts.cend(), [&](const QString &text) { return minutes.match(text).hasMatch(); });
        };
        // Average, median and 90th percentile of acceptance and of completion.
        QTRY_COMPARE_WITH_TIMEOUT(timings(), qsizetype(6), kAnalyticsWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("analytics-operations")));
    }

    void refreshAsksAgain()
    {
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("analytics-refresh")));
        // The operations tab is still open from the step before and the filter still names
        // Gulberg, so the refresh has to ask exactly this question again.
        QTRY_VERIFY_WITH_TIMEOUT(analyticsAnswered(m_j, QStringLiteral("GET"), QStringLiteral("/api/v1/admin/analytics/advanced/operations"),
                                                   {{QStringLiteral("branchId"), kDemoGulberg}}),
                                 kAnalyticsWait);
        // The button has to be usable again once the answers are in. The next step leaves the
        // page, and it should not do so in the middle of loading.
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown<QAbstractButton>(QStringLiteral("analytics-refresh"))->isEnabled(), kAnalyticsWait);
    }

    void backToTheDashboard()
    {
        JOURNEY_STEP(m_j.closePrompts());
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-dashboard"), QStringLiteral("dashboard-screen")));
        // The header still names Model Town; the dashboard starts on all orders again.
        analyticsCheckDashboard(m_j, kDemoModelTown, QStringLiteral("ALL"));
    }

    void signOut() { m_j.signOut(); }

private:
    // One window, one back end and one log for the whole class. This is why a slot can go on from
    // the page the previous one ended on.
    Journey m_j;
};

// The tenant owner's data exports and catalog transfer from the Settings page: the seeded
// export's scope and archive name, a menu export followed until its file is ready and handed to
// the browser, then one item copied to another brand's category through the whole wizard.
class OwnerTransfersExportsJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(m_j.start(QStringLiteral("owner-transfers-exports"))); }
    void init() { m_j.skipAfterFailure(); }
    void cleanup() { m_j.afterStep(); }
    void cleanupTestCase() { m_j.stop(); }

    void signIn() { m_j.signIn(QStringLiteral("owner"), QStringLiteral("demo-owner"), QStringLiteral("dashboard-screen")); }

    void theSeededExportNamesItsScopeAndArchive()
    {
        // Leaves the exports page open, and the next slot starts its own request from there.
        JOURNEY_STEP(analyticsOpenFromSettings(m_j, QStringLiteral("settings-open-exports"), QStringLiteral("data-exports-screen")));
        QTRY_VERIFY_WITH_TIMEOUT(analyticsExportCard(m_j, kAnalyticsSeededExport), kAnalyticsWait);
        QVERIFY2(analyticsLabelsIn(analyticsExportCard(m_j, kAnalyticsSeededExport)).join(u'|').contains(QStringLiteral(" · ") + kAnalyticsGulberg),
                 qPrintable(analyticsLabelsIn(analyticsExportCard(m_j, kAnalyticsSeededExport)).join(u'|')));
        // The card is looked up again for each use and not kept in a variable, since a page that
        // polls may rebuild its cards and leave an old pointer dangling.
        auto *details = Journey::shownIn<QAbstractButton>(analyticsExportCard(m_j, kAnalyticsSeededExport), QStringLiteral("data-export-details-toggle"));
        QVERIFY(details);
        JOURNEY_STEP(m_j.clickButton(details));
        QTRY_VERIFY_WITH_TIMEOUT(Journey::shownIn(analyticsExportCard(m_j, kAnalyticsSeededExport), QStringLiteral("data-export-details")), kAnalyticsWait);
        // Read after the details have opened, because only visible labels are collected and the
        // archive name is one of the details.
        const QStringList texts = analyticsLabelsIn(analyticsExportCard(m_j, kAnalyticsSeededExport));
        // Eight digits and four digits, as in orders-export-20260309-0930.zip. The anchors make
        // the name the whole label.
        const QRegularExpression archive(QStringLiteral("^orders-export-[0-9]{8}-[0-9]{4}\\.zip$"));
        QVERIFY2(std::any_of(texts.cbegin(), texts.cend(), [&](const QString &text) { return archive.match(text).hasMatch(); }),
                 qPrintable(texts.join(u'|')));
        JOURNEY_STEP(m_j.look(QStringLiteral("exports-seeded-details")));
    }

    void aMenuExportIsPreparedAndDownloaded()
    {
        QString id;
        JOURNEY_STEP(analyticsRequestExport(m_j, QStringLiteral("MENU"), &id));
        QTRY_VERIFY_WITH_TIMEOUT(analyticsExportCard(m_j, id), kAnalyticsWait);
        // Both states are accepted. The id becomes known only after the page has polled, and by
        // then the job may already have left the queue.
        QVERIFY(QStringList({QStringLiteral("Queued"), QStringLiteral("Running")}).contains(analyticsExportStatus(m_j, id)));
        QVERIFY2(analyticsLabelsIn(analyticsExportCard(m_j, id)).join(u'|').contains(QStringLiteral(" · All business data")),
                 qPrintable(analyticsLabelsIn(analyticsExportCard(m_j, id)).join(u'|')));
        JOURNEY_STEP(m_j.look(QStringLiteral("exports-in-progress")));
        QTRY_COMPARE_WITH_TIMEOUT(analyticsExportStatus(m_j, id), QStringLiteral("Completed"), kAnalyticsExportWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("exports-completed")));

        // Forgets links opened earlier, so that a size of 1 below means that this click opened one
        // link and no more.
        Journey::launcher().opened.clear();
        auto *download = Journey::shownIn<QAbstractButton>(analyticsExportCard(m_j, id), QStringLiteral("data-export-download"));
        QVERIFY(download);
        JOURNEY_STEP(m_j.clickButton(download));
        QTRY_COMPARE_WITH_TIMEOUT(Journey::launcher().opened.size(), qsizetype(1), kAnalyticsWait);
        // The test's launcher records the address instead of opening a browser. The check is on
        // what is handed over, and no file is fetched.
        const QUrl link = Journey::launcher().opened.first();
        QCOMPARE(link.scheme(), QStringLiteral("https"));
        QVERIFY2(link.path().endsWith(QLatin1String(".zip")), qPrintable(link.toString()));
        // Exactly one request for a link, so a single click neither asks twice nor reuses a link
        // without asking.
        QCOMPARE(m_j.succeeded(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/exports/") + id + QStringLiteral("/download-link")).size(), 1);
        QVERIFY(!m_j.shown(QStringLiteral("data-exports-error")));
        JOURNEY_STEP(m_j.back(QStringLiteral("settings-screen")));
        QVERIFY(m_j.shown(QStringLiteral("settings-open-exports")));
    }

    void copyAnItemToAnotherBrand()
    {
        JOURNEY_STEP(analyticsOpenFromSettings(m_j, QStringLiteral("settings-open-transfers"), QStringLiteral("catalog-transfers-screen")));
        JOURNEY_STEP(analyticsTransferChoice(m_j, QStringLiteral("catalog-transfers-field-source-brand"), kAnalyticsPotBrand));
        // The brand's whole menu is listed, each row as wide as the list.
        QListView *menu = nullptr;
        // The pointer is set inside the condition, so each try takes the list that is on the page
        // at that moment. More than 100 rows shows that the whole menu is there and not a first
        // page of it.
        QTRY_VERIFY_WITH_TIMEOUT((menu = m_j.shown<QListView>(QStringLiteral("catalog-transfers-rows"))) && menu->model()->rowCount() > 100,
                                 kAnalyticsWait);
        // A vertical range above 0 shows that the rows have been laid out. Only then does a
        // horizontal maximum of 0 mean that nothing sticks out to the side, since a list not yet
        // laid out would read 0 as well.
        QTRY_VERIFY_WITH_TIMEOUT(menu->verticalScrollBar()->maximum() > 0, kAnalyticsWait);
        QCOMPARE(menu->horizontalScrollBar()->maximum(), 0);
        // The order of the choices matters: the categories offered in the next step are those of
        // the destination brand chosen here.
        JOURNEY_STEP(analyticsTransferChoice(m_j, QStringLiteral("catalog-transfers-field-destination-brand"), kAnalyticsLanternBrand));
        JOURNEY_STEP(analyticsTransferChoice(m_j, QStringLiteral("catalog-transfers-field-destination-category"), QStringLiteral("Karahi")));
        // The search takes input once the wizard has loaded what the last choice needs.
        QTRY_VERIFY_WITH_TIMEOUT(analyticsTransfersReady(m_j), kAnalyticsWait);
        JOURNEY_STEP(m_j.type(QStringLiteral("catalog-transfers-search"), QStringLiteral("Mutton Korma")));
        // A new pointer, because the page is drawn anew after each choice and the list found above
        // may no longer exist.
        QListView *rows = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((rows = m_j.shown<QListView>(QStringLiteral("catalog-transfers-rows"))) && rows->model()->rowCount() == 1, kAnalyticsWait);
        const QModelIndex row = rows->model()->index(0, 0);
        QCOMPARE(row.data().toString(), QStringLiteral("Mutton Korma"));
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(row).center());
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("catalog-transfers-preview")));
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("catalog-transfers-review")), kAnalyticsWait);
        // The button's text shows that the review is ready for a catalog copy, as opposed to a
        // copy of branch settings, which uses the same button with another text.
        QTRY_COMPARE_WITH_TIMEOUT(m_j.shown<QPushButton>(QStringLiteral("catalog-transfers-execute"))->text(), QStringLiteral("Copy catalog"),
                                  kAnalyticsWait);
        QCOMPARE(m_j.succeeded(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/catalog/transfers/preview")).size(), 1);
        JOURNEY_STEP(analyticsLookAt(m_j, QStringLiteral("catalog-transfers-review"), QStringLiteral("transfer-review")));

        JOURNEY_STEP(m_j.click(QStringLiteral("catalog-transfers-execute")));
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("catalog-transfers-result")), kAnalyticsWait);
        // The log was last cleared before the preview, so it holds the preview's POST as well.
        // That goes to a longer path and is not counted, which leaves the one real run.
        const QList<bj::object> runs = m_j.succeeded(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/catalog/transfers"));
        QCOMPARE(runs.size(), 1);
        const std::optional<bj::value> body = parseJson(analyticsText(runs.first(), "body").toUtf8());
        QVERIFY(body && body->is_object());
        QCOMPARE(analyticsText(body->get_object(), "operation"), QStringLiteral("COPY"));
        QCOMPARE(analyticsText(body->get_object(), "resourceType"), QStringLiteral("ITEMS"));
        // The result names both brands in words. The request checked above carries the operation,
        // so together they show that what was asked is what is reported.
        QVERIFY(analyticsLabelsIn(m_j.shown(QStringLiteral("catalog-transfers-result"))).contains(kAnalyticsPotBrand + QStringLiteral(" to ") + kAnalyticsLanternBrand));
        JOURNEY_STEP(analyticsLookAt(m_j, QStringLiteral("catalog-transfers-result"), QStringLiteral("transfer-result")));
        JOURNEY_STEP(m_j.back(QStringLiteral("settings-screen")));
        QVERIFY(m_j.shown(QStringLiteral("settings-open-transfers")));
    }

    void signOut() { m_j.signOut(); }

private:
    Journey m_j;
};

// The branch manager: the dashboard of their branch and another of theirs from the header,
// Advanced Analytics on their header branch and on another branch from the filter editor, an
// orders export of their branches cancelled while it is prepared, a copy of branch item
// settings from Gulberg to Model Town, and the one brand they may copy between.
class ManagerAnalyticsJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(m_j.start(QStringLiteral("manager-analytics"))); }
    void init() { m_j.skipAfterFailure(); }
    void cleanup() { m_j.afterStep(); }
    void cleanupTestCase() { m_j.stop(); }

    void signIn() { m_j.signIn(QStringLiteral("manager"), QStringLiteral("demo-manager"), QStringLiteral("dashboard-screen")); }

    void dashboardOfTheirBranches()
    {
        QTRY_VERIFY_WITH_TIMEOUT(BranchService::instance().selectedBranchIdForApi(), kAnalyticsWait);
        // Dereferenced without a check because the wait above has just seen the value present. The
        // manager's first branch is read and not assumed, and the rest of the slot works with
        // either.
        const QString first = *BranchService::instance().selectedBranchIdForApi();
        JOURNEY_STEP(analyticsCheckDashboard(m_j, first, QStringLiteral("ALL")));
        JOURNEY_STEP(analyticsTap(m_j, QStringLiteral("dashboard-pill-takeaway")));
        JOURNEY_STEP(analyticsCheckDashboard(m_j, first, QStringLiteral("TAKEAWAY")));

        // Takes whichever of the two branches is not selected, so the switch is a real change in
        // both cases.
        const QString other = first == kDemoGulberg ? kDemoModelTown : kDemoGulberg;
        QWidget *switcher = m_j.shown(QStringLiteral("branch-header-switcher"));
        QVERIFY(switcher);
        QTest::mouseClick(switcher, Qt::LeftButton);
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("branch-select-screen")));
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("branch-card-") + other), kAnalyticsWait);
        // Checked only after the other branch's card is there. While the list is still loading,
        // the missing Clifton card would prove nothing.
        QVERIFY(!m_j.shown(QStringLiteral("branch-card-") + kDemoClifton));
        QTest::mouseClick(m_j.shown(QStringLiteral("branch-card-") + other), Qt::LeftButton);
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("dashboard-screen")));
        JOURNEY_STEP(analyticsCheckDashboard(m_j, other, QStringLiteral("TAKEAWAY")));
        JOURNEY_STEP(m_j.look(QStringLiteral("dashboard-other-branch")));
    }

    void analyticsOnTheirBranches()
    {
        m_j.clearRequests();
        // The previous slot changed the branch in the header, so it is read again here and
        // compared with the scope that the analytics page starts from.
        const QString header = *BranchService::instance().selectedBranchIdForApi();
        JOURNEY_STEP(m_j.closePrompts());
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-advancedAnalytics"), QStringLiteral("advanced-analytics-screen")));
        JOURNEY_STEP(analyticsCheckOverview(m_j, {{QStringLiteral("branchId"), header}}));
        JOURNEY_STEP(m_j.look(QStringLiteral("analytics-manager-overview")));

        // The drop-down offers branches by name, while the request further down carries an id. The
        // same condition is used for both, so they name the same branch.
        const QString other = header == kDemoGulberg ? kAnalyticsModelTown : kAnalyticsGulberg;
        JOURNEY_STEP(m_j.click(QStringLiteral("analytics-filters")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("analytics-filter-editor")));
        JOURNEY_STEP(analyticsChooseIn(m_j, QStringLiteral("analytics-editor-branch"), other));
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("analytics-apply-filters")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("analytics-filter-editor")));
        JOURNEY_STEP(analyticsCheckOverview(m_j, {{QStringLiteral("branchId"), header == kDemoGulberg ? kDemoModelTown : kDemoGulberg}}));

        m_j.clearRequests();
        JOURNEY_STEP(analyticsTap(m_j, QStringLiteral("analytics-period-1")));
        const QString today = analyticsIsoDate(QDate::currentDate());
        // The one-day preset starts and ends today, so both parameters hold the same date. Just
        // after midnight there may be no sales, which the overview check allows for.
        JOURNEY_STEP(analyticsCheckOverview(m_j, {{QStringLiteral("fromDate"), today}, {QStringLiteral("toDate"), today}}));
        JOURNEY_STEP(m_j.look(QStringLiteral("analytics-manager-today")));

        JOURNEY_STEP(m_j.closePrompts());
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-dashboard"), QStringLiteral("dashboard-screen")));
        QTRY_VERIFY_WITH_TIMEOUT(!analyticsTileValue(m_j, 1).isEmpty(), kAnalyticsWait);
    }

    void anOrdersExportIsCancelled()
    {
        JOURNEY_STEP(analyticsOpenFromSettings(m_j, QStringLiteral("settings-open-exports"), QStringLiteral("data-exports-screen")));
        QString id;
        JOURNEY_STEP(analyticsRequestExport(m_j, QStringLiteral("ORDERS"), &id));
        // The button is there only while the export can still be cancelled, so this has to happen
        // soon after the request, before the file is ready.
        QTRY_VERIFY_WITH_TIMEOUT(Journey::shownIn(analyticsExportCard(m_j, id), QStringLiteral("data-export-cancel")), kAnalyticsWait);
        JOURNEY_STEP(m_j.clickButton(Journey::shownIn<QAbstractButton>(analyticsExportCard(m_j, id), QStringLiteral("data-export-cancel"))));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("data-export-cancel-dialog")));
        // Searched inside the dialog because the request form's main button has the same name. A
        // search of the whole window would not say which of them is meant.
        JOURNEY_STEP(m_j.clickButton(Journey::shownIn<QAbstractButton>(m_j.shown(QStringLiteral("data-export-cancel-dialog")),
                                                                       QStringLiteral("onboarding-form-primary"))));
        // A request for "All my assigned branches" covers the manager's two branches.
        QVERIFY2(analyticsLabelsIn(analyticsExportCard(m_j, id)).join(u'|').contains(QStringLiteral(" · 2 branches · 0 brands")),
                 qPrintable(analyticsLabelsIn(analyticsExportCard(m_j, id)).join(u'|')));
        QTRY_COMPARE_WITH_TIMEOUT(analyticsExportStatus(m_j, id), QStringLiteral("Cancelled"), kAnalyticsWait);
        // The badge could have changed on the page alone. The log shows that the back end accepted
        // one cancel for exactly this export.
        QCOMPARE(m_j.succeeded(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/exports/") + id + QStringLiteral("/cancel")).size(), 1);
        QVERIFY(Journey::shownIn(analyticsExportCard(m_j, id), QStringLiteral("data-export-again")));
        JOURNEY_STEP(m_j.look(QStringLiteral("exports-cancelled")));
        JOURNEY_STEP(m_j.back(QStringLiteral("settings-screen")));
        QVERIFY(m_j.shown(QStringLiteral("settings-open-exports")));
    }

    void copyBranchSettings()
    {
        JOURNEY_STEP(analyticsOpenFromSettings(m_j, QStringLiteral("settings-open-transfers"), QStringLiteral("catalog-transfers-screen")));
        // Switches the wizard from items to branch settings. This has to come first, because the
        // fields chosen next, a brand and two of its branches, belong to that kind of transfer.
        JOURNEY_STEP(m_j.click(QStringLiteral("catalog-transfers-choice-BRANCHES")));
        JOURNEY_STEP(analyticsTransferChoice(m_j, QStringLiteral("catalog-transfers-field-brand"), kAnalyticsPotBrand));
        JOURNEY_STEP(analyticsTransferChoice(m_j, QStringLiteral("catalog-transfers-field-source-branch"), kAnalyticsGulberg));
        JOURNEY_STEP(analyticsTransferChoice(m_j, QStringLiteral("catalog-transfers-field-destination-branch"), kAnalyticsModelTown));
        QListView *rows = nullptr;
        // Rows alone are not enough, since they may be left from an earlier choice while the new
        // ones load. The search being enabled shows that the wizard is idle, and more than two
        // rows leave some unselected.
        QTRY_VERIFY_WITH_TIMEOUT(analyticsTransfersReady(m_j) && (rows = m_j.shown<QListView>(QStringLiteral("catalog-transfers-rows")))
                                     && rows->model()->rowCount() > 2,
                                 kAnalyticsWait);
        // Two rows are clicked one after the other through the same pointer, which holds as long
        // as selecting a row does not rebuild the list.
        for (int i = 0; i < 2; ++i) {
            const QModelIndex row = rows->model()->index(i, 0);
            QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(row).center());
        }
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("catalog-transfers-preview")));
        // The button appears only with the review, so until then the expression yields an empty
        // string. Without that guard the first try would call text on a null pointer.
        QTRY_COMPARE_WITH_TIMEOUT(m_j.shown<QPushButton>(QStringLiteral("catalog-transfers-execute"))
                                      ? m_j.shown<QPushButton>(QStringLiteral("catalog-transfers-execute"))->text()
                                      : QString(),
                                  QStringLiteral("Copy settings"), kAnalyticsWait);
        JOURNEY_STEP(analyticsLookAt(m_j, QStringLiteral("catalog-transfers-review"), QStringLiteral("settings-copy-review")));
        JOURNEY_STEP(m_j.click(QStringLiteral("catalog-transfers-execute")));
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("catalog-transfers-result")), kAnalyticsWait);
        const QList<bj::object> runs = m_j.succeeded(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/catalog/branch-settings/copy"));
        QCOMPARE(runs.size(), 1);
        const std::optional<bj::value> body = parseJson(analyticsText(runs.first(), "body").toUtf8());
        QVERIFY(body && body->is_object());
        // The wizard was filled in by names and the request carries ids. Comparing both ends also
        // catches a copy that runs in the wrong direction.
        QCOMPARE(analyticsText(body->get_object(), "sourceBranchId"), kDemoGulberg);
        QCOMPARE(analyticsText(body->get_object(), "destinationBranchId"), kDemoModelTown);
        QVERIFY(analyticsLabelsIn(m_j.shown(QStringLiteral("catalog-transfers-result"))).contains(kAnalyticsGulberg + QStringLiteral(" to ") + kAnalyticsModelTown));
        JOURNEY_STEP(analyticsLookAt(m_j, QStringLiteral("catalog-transfers-result"), QStringLiteral("settings-copy-result")));
        JOURNEY_STEP(m_j.back(QStringLiteral("settings-screen")));
        QVERIFY(m_j.shown(QStringLiteral("settings-open-transfers")));
    }

    // Between brands, a manager copies only from and to the brands they manage as a whole:
    // Copper Pot Kitchen names them its manager, Lantern Tandoor does not.
    void onlyTheirBrandBetweenBrands()
    {
        JOURNEY_STEP(m_j.click(QStringLiteral("settings-open-transfers")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("catalog-transfers-screen")));
        // Reads the names in the box as it is at each try. The loop's condition also covers a
        // missing box, which gives an empty list and keeps the comparison waiting.
        const auto offered = [this] {
            const auto *box = m_j.shown<QComboBox>(QStringLiteral("catalog-transfers-field-source-brand"));
            QStringList names;
            for (int i = 0; box && i < box->count(); ++i)
                names << box->itemText(i);
            return names;
        };
        // The complete list is compared, so one brand too many fails as surely as the right one
        // missing.
        QTRY_COMPARE_WITH_TIMEOUT(offered(), QStringList{kAnalyticsPotBrand}, kAnalyticsWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("transfers-manager-brands")));
        JOURNEY_STEP(m_j.back(QStringLiteral("settings-screen")));
    }

    void signOut() { m_j.signOut(); }

private:
    Journey m_j;
};

// The dispatcher lands on the board and is offered neither the dashboard nor the analytics
// pages nor the Settings page with its transfer and export cards.
class DispatcherAnalyticsJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(m_j.start(QStringLiteral("dispatcher-analytics"))); }
    void init() { m_j.skipAfterFailure(); }
    void cleanup() { m_j.afterStep(); }
    void cleanupTestCase() { m_j.stop(); }

    // The last argument is the page this role has to land on after signing in, which for the
    // dispatcher is the board and not the dashboard.
    void signIn() { m_j.signIn(QStringLiteral("dispatcher"), QStringLiteral("demo-dispatcher"), QStringLiteral("live-orders-screen")); }

    void noAnalyticsInTheDrawer()
    {
        JOURNEY_STEP(m_j.closePrompts());
        // Waits for an entry that the dispatcher does have. Once it shows, the drawer has been
        // filled, and an entry missing below is really not offered.
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("drawer-item-liveOrders")), kAnalyticsWait);
        // One loop over the three entries, with the name as the failure message, so that a failing
        // run says which of them was offered.
        for (const char *dest : {"dashboard", "advancedAnalytics", "settings"})
            QVERIFY2(!m_j.shown(QStringLiteral("drawer-item-") + QLatin1String(dest)), dest);
    }

    void signOut() { m_j.signOut(); }

private:
    Journey m_j;
};

// Each class is registered by itself and starts and stops its own journey, so none relies on
// another having run. The one moc include below covers the four classes, since they are declared
// in this file.
KORVELIN_TEST(OwnerAnalyticsJourney)
KORVELIN_TEST(OwnerTransfersExportsJourney)
KORVELIN_TEST(ManagerAnalyticsJourney)
KORVELIN_TEST(DispatcherAnalyticsJourney)
#include "analytics_journey_test.moc"
