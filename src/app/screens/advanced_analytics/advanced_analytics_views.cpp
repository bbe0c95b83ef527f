/*
 * Builds the four sections of the analytics screen and keeps them in step with the model and the
 * controller. A section method registers slots through result() for endpoint answers and dynamic()
 * for controls, and arranges them in panels. refresh() then recomputes, for each visible slot, a
 * load state or a signature string and rebuilds the content only when that differs from what is
 * shown. User choices go the other way: handlers call setters or detached loads and leave the
 * widgets alone, so a change shows at the next refresh(). forget() drops the registrations that
 * refresh() walks.
 */
#include "screens/advanced_analytics/advanced_analytics_views.h"

#include "screen_models/advanced_analytics/advanced_analytics_screen_model.h"
#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "screens/advanced_analytics/advanced_analytics_loading.h"
#include "screens/advanced_analytics/advanced_analytics_widgets.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/card_paint.h"
#include "widgets/kit/flow_layout.h"
#include "widgets/line_icons.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_clear.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QEasingCurve>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QSet>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

using ViewsOptions = AnalyticsChoice::Options;

// Lays the parts out top to bottom in list order. The host has no parent when it is returned, so
// the caller must place it in a layout or a panel.
QWidget *viewsStack(const QList<QWidget *> &parts, int spacing)
{
    auto *host = new QWidget;
    auto *column = kitColumnLayout(host, spacing);
    for (QWidget *part : parts)
        column->addWidget(part);
    return host;
}

// `_field`: a labelled choice 190 px wide.
QWidget *viewsField(const QString &label, const QString &value, const ViewsOptions &options,
                    std::function<void(const QString &)> onChanged)
{
    auto *choice = new AnalyticsChoice(label, value, options, std::move(onChanged));
    choice->setFixedWidth(190);
    // The object name is derived from the label: "Group by" becomes "analytics-choice-group-by".
    // Fields with the same label get the same name, as "Measure" does on several panels, so a
    // lookup by name has to start from the right panel.
    choice->setObjectName(QStringLiteral("analytics-choice-") + label.toLower().replace(QLatin1Char(' '), QLatin1Char('-')));
    return choice;
}

// Puts the controls in a flow layout with no outer margin, in list order. As with viewsStack, the
// returned host still needs a parent.
QWidget *viewsControls(const QList<QWidget *> &controls)
{
    auto *host = new QWidget;
    auto *flow = new FlowLayout(10, 10, host);
    flow->setContentsMargins(0, 0, 0, 0);
    for (QWidget *control : controls)
        flow->addWidget(control);
    return host;
}

// `_valueRow`: label at the start, value at the end.
QWidget *viewsValueRow(const QString &label, const QString &value)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 7, 0, 7);
    layout->setSpacing(16);
    // Stretch 1 gives the label all the width the value leaves over, which pushes the value to the
    // end of the row.
    layout->addWidget(kitWrappedText(label, 13, 600, AppColors::of(AppColors::textSecondary)), 1);
    auto *valueLabel = kitWrappedText(value, 13, 800, AppColors::of(AppColors::textDark));
    // The value stays on one line, so in a narrow row it is the label that wraps and a figure is
    // not split.
    valueLabel->setWordWrap(false);
    valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(valueLabel);
    return row;
}

// `_smallStat`: the label above a large bold value in a small rounded tile.
class ViewsSmallStat : public QWidget
{
public:
    ViewsSmallStat(const QString &label, const QString &value)
    {
        // Gives the tile one spoken name that joins both texts, for example "Units sold: 42",
        // since the label and the figure are separate child widgets.
        setAccessibleName(label + QStringLiteral(": ") + value);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(6);
        column->addWidget(kitWrappedText(label, 12, 700, AppColors::of(AppColors::textSecondary)));
        column->addWidget(kitWrappedText(value, 20, 900, AppColors::of(AppColors::textDark)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The rectangle is pulled in by half a pixel on each side so that the 1 px outline runs
        // through pixel centres. A tile 100 px wide gets its outline from 0.5 to 99.5; drawn on
        // the bare rect, half of the line would fall outside the widget and be clipped.
        CardPaint::drawRoundedFace(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14,
                                   QPen(QColor::fromRgba(AppColors::borderLight), 1), AppColors::of(AppColors::surfaceSubtle));
    }
};

// A closed-at-first section under a toggle row.
QWidget *viewsCollapsible(const QString &title, QWidget *content)
{
    // Returns the toggle row and the content in one column. The content is placed in that column
    // for good and is only shown or hidden, so opening and closing builds nothing. The open state
    // lives in the button alone: when the surrounding content is rebuilt, the section starts
    // closed again.
    auto *host = new QWidget;
    auto *column = kitColumnLayout(host, 8);
    auto *toggle = new QToolButton;
    toggle->setObjectName(QStringLiteral("analytics-composition-toggle"));
    // Qt buttons read a single "&" as the mark of a shortcut letter, so it is doubled for display:
    // "Sales composition & definitions" would otherwise lose its ampersand. The accessible name
    // below takes the plain title.
    toggle->setText(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
    toggle->setAccessibleName(title);
    toggle->setCheckable(true);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(Qt::RightArrow);
    toggle->setAutoRaise(true);
    AppTypography::apply(toggle, 13, 800);
    column->addWidget(toggle);
    column->addWidget(content);
    // The explicit hide is what keeps the content closed when the host is later shown, because Qt
    // shows the children of a widget unless they were hidden themselves. It matches the unchecked
    // state the button starts in.
    content->hide();
    // The content is the context object of the connection, so the connection ends when the content
    // is destroyed and the handler cannot run with a dead pointer. The button is the sender and
    // therefore alive whenever the handler runs.
    QObject::connect(toggle, &QToolButton::toggled, content, [toggle, content](bool open) {
        toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        content->setVisible(open);
    });
    return host;
}

// The keys do double duty: they identify the choice in the model and are the field names read from
// each response row, as in row.number(measure.toStdString()). Renaming a key here would make those
// lookups miss. The list is built once, and the reference stays valid for the rest of the program.
const ViewsOptions &viewsSalesMeasures()
{
    static const ViewsOptions options{{QStringLiteral("revenueMinor"), QStringLiteral("Delivered sales")},
                                      {QStringLiteral("fulfillmentOrders"), QStringLiteral("Fulfillment orders")},
                                      {QStringLiteral("checkoutOrders"), QStringLiteral("Customer checkouts")}};
    return options;
}

// The same three measures as viewsSalesMeasures, but with fulfillment orders first and delivered
// sales last.
const ViewsOptions &viewsHeatMeasures()
{
    static const ViewsOptions options{{QStringLiteral("fulfillmentOrders"), QStringLiteral("Fulfillment orders")},
                                      {QStringLiteral("checkoutOrders"), QStringLiteral("Customer checkouts")},
                                      {QStringLiteral("revenueMinor"), QStringLiteral("Delivered sales")}};
    return options;
}

// The keys are handed unchanged to the controller's setBucket(). The trend on the overview and the
// catalog trend both use this list and the same bucket, so a change on one section also holds on
// the other.
const ViewsOptions &viewsBuckets()
{
    static const ViewsOptions options{{QStringLiteral("DAY"), QStringLiteral("Daily")},
                                      {QStringLiteral("WEEK"), QStringLiteral("Weekly")},
                                      {QStringLiteral("MONTH"), QStringLiteral("Monthly")}};
    return options;
}

// A trend shown for another measure of the same answer: the chart takes the new values in place.
bool viewsRetarget(QWidget *content, const AnalyticsLoadState &state, const QString &measure, const QString &moneyMeasure)
{
    // Returns false when the shown content has no chart, as with a placeholder or an error, or
    // when there is no answer to take values from. The slot then falls back to a full rebuild.
    auto *chart = content->findChild<AnalyticsTrendChart *>();
    if (!chart || !state.response)
        return false;
    // The meta is copied because the formatter below stays with the chart, while the state passed
    // in may be a temporary of the caller.
    const AnalyticsMeta meta = state.response->meta;
    // The key and the formatter are set together, so money formatting cannot linger on a count.
    // With moneyMeasure "revenueMinor", choosing "checkoutOrders" gives a plain number format and
    // choosing "revenueMinor" gives the currency format of this answer.
    chart->setValueKey(measure, measure == moneyMeasure ? AnalyticsValueFormatter([meta](std::optional<double> v) { return meta.money(v); }) : AnalyticsValueFormatter([](std::optional<double> v) { return analyticsNumber(v); }));
    return true;
}

// Writes a condition as one character for use inside a signature string, where only a change of
// the text matters.
QString viewsFlag(bool flag)
{
    return flag ? QStringLiteral("1") : QStringLiteral("0");
}

// Turns a list of options into text so that it can be part of a signature. Two options, an empty
// key "All categories" and the key "7" named "Drinks", give "=All categories" and "7=Drinks" on
// two lines. A new, missing or renamed option therefore changes the signature.
QString viewsOptionsText(const ViewsOptions &options)
{
    QStringList parts;
    for (const auto &[key, label] : options)
        parts.append(key + QLatin1Char('=') + label);
    return parts.join(QLatin1Char('\n'));
}

} // namespace

// ---- Slots ---------------------------------------------------------------------------------

AnalyticsViewSlot::AnalyticsViewSlot(QWidget *parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    // The slot adds no margin or spacing, so swapping its content does not shift the surrounding
    // layout by anything but the size of the content.
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

// The one place where the content of a slot changes. The old widget is handed to kitRetire before
// m_content is overwritten, since afterwards nothing here would point to it. A null content leaves
// the slot empty, and the next showFor() or showState() then builds even for an unchanged
// signature.
void AnalyticsViewSlot::replace(QWidget *content)
{
    // Counts each replacement, including one with null. Calls that return early or reuse the
    // content do not count.
    ++m_builds;
    kitRetire(m_layout, m_content);
    m_content = content;
    if (content)
        m_layout->addWidget(content);
}

// Used for the slots made by dynamic(). The signature has to name everything make() reads that can
// change: a value left out would go on showing its old state, because make() is not called while
// the text stays the same.
void AnalyticsViewSlot::showFor(const QString &signature, const std::function<QWidget *()> &make)
{
    // The content is checked as well because a new slot may start with a signature equal to the
    // first one asked for, such as an empty one, without having built anything.
    if (m_signature == signature && m_content)
        return;
    m_signature = signature;
    replace(make());
}

// Decides whether the shown load state and the new one stand for the same thing. The cheap parts
// are compared first: key, loading flag, error and whether an answer is present. Answers then
// count as equal by the address of their records and not by their values, so an equal answer that
// was fetched anew still leads to a rebuild.
bool AnalyticsViewSlot::sameState(const AnalyticsLoadState &state) const
{
    if (!m_state)
        return false;
    const AnalyticsLoadState &shown = *m_state;
    if (shown.key != state.key || shown.loading != state.loading || shown.error != state.error
        || shown.response.has_value() != state.response.has_value())
        return false;
    // Here both states lack an answer, since the presence was compared above, so there is nothing
    // left to tell them apart.
    if (!state.response)
        return true;
    // Answers are compared by their records' identity: a cached answer shown again is the same.
    const AnalyticsResponse &a = *shown.response;
    const AnalyticsResponse &b = *state.response;
    // Relies on copies of a record giving back the same fields object, since m_state holds a copy
    // of the state. Of the rows, only the count and the first one are compared: two answers with
    // 12 rows each and the same data and first record count as one. The isEmpty() check must come
    // before first(), which requires a non-empty list.
    return &a.data.fields() == &b.data.fields() && a.rows.size() == b.rows.size()
        && (a.rows.isEmpty() || &a.rows.first().fields() == &b.rows.first().fields());
}

// Three outcomes. The same state with the same choices does nothing. The same state with other
// choices first offers the content to reuse(), which may update it in place. In all other cases
// make() builds new content. For example, switching a trend from sales to orders retargets the
// chart, while an answer for another key rebuilds it.
void AnalyticsViewSlot::showState(const AnalyticsLoadState &state, const QString &choices,
                                  const std::function<QWidget *()> &make, const std::function<bool(QWidget *)> &reuse)
{
    if (sameState(state) && m_content) {
        if (m_signature == choices)
            return;
        // Only a display choice changed: the content may take it in place.
        if (reuse && reuse(m_content)) {
            // The signature is stored only after reuse() has returned true. When it returns false
            // the code falls through to a full build, which stores the same signature together
            // with the state.
            m_signature = choices;
            return;
        }
    }
    // State and choices are stored before make() runs, so they describe the content that replace()
    // is about to place. m_state is left alone in the reuse path, where it is already equal.
    m_state = state;
    m_signature = choices;
    replace(make());
}

// ---- Views ---------------------------------------------------------------------------------

AdvancedAnalyticsViews::AdvancedAnalyticsViews(AdvancedAnalyticsScreenModel *model, QScrollArea *scroll, QObject *parent)
    : QObject(parent), m_model(model), m_controller(model->controller()), m_scroll(scroll)
{
}

// Drops the registrations only; the slots and their widgets are not deleted here. Without this
// call, entries of a section built earlier stay in the lists and refresh() goes on walking over
// them and running their hooks.
void AdvancedAnalyticsViews::forget()
{
    m_results.clear();
    m_controls.clear();
    m_hooks.clear();
}

// Maps two situations to a plain loading state: scopes still loading, and an endpoint for which
// there is neither key, answer nor error. The second would otherwise have nothing to show. The
// replacement state is the same each time, with an empty key, so a slot showing it compares as
// unchanged and its placeholder is not rebuilt at each refresh().
AnalyticsLoadState AdvancedAnalyticsViews::shownState(AnalyticsEndpoint endpoint) const
{
    const AnalyticsLoadState state = m_controller->state(endpoint);
    // Scopes that are loading win even over an answer the controller already holds, so results
    // give way to the placeholder until the scopes are there.
    if (m_model->scopesLoading() || (state.key.isEmpty() && !state.response && !state.error))
        return AnalyticsLoadState{std::nullopt, nullptr, true, QString()};
    return state;
}

// Creates a slot whose content depends on one endpoint. build turns an answer into widgets,
// choices gives the text of the display options that build reads, and reuse may apply a changed
// option in place. Without choices the slot rebuilds only for a changed state; without reuse each
// changed option leads to a rebuild.
AnalyticsViewSlot *AdvancedAnalyticsViews::result(AnalyticsEndpoint endpoint,
                                                  std::function<QWidget *(const AnalyticsResponse &)> build,
                                                  std::function<QString()> choices, std::function<bool(QWidget *)> reuse)
{
    auto *slot = new AnalyticsViewSlot;
    slot->setObjectName(QStringLiteral("analytics-result-") + analyticsEndpointPath(endpoint));
    m_results.append(ResultEntry{slot, endpoint, std::move(choices), std::move(build), std::move(reuse)});
    // The first fill happens here, at once and without the visibility check of refresh(), as a new
    // slot has no parent yet. It takes the entry from the list and not the arguments, which have
    // been moved from.
    refreshResult(m_results.last());
    return slot;
}

// The counterpart of result() for controls, which depend on a signature in place of a load state.
// It too fills the slot before returning it, so a caller can put it straight into a panel.
AnalyticsViewSlot *AdvancedAnalyticsViews::dynamic(std::function<QString()> signature, std::function<QWidget *()> build)
{
    auto *slot = new AnalyticsViewSlot;
    m_controls.append(ControlEntry{slot, std::move(signature), std::move(build)});
    // The functions are called through the stored entry, because the parameters were moved into it
    // one line above.
    slot->showFor(m_controls.last().signature(), m_controls.last().build);
    return slot;
}

void AdvancedAnalyticsViews::refreshResult(ResultEntry &entry)
{
    if (!entry.slot)
        return;
    const AnalyticsLoadState state = shownState(entry.endpoint);
    // An entry without choices gets an empty text each time, so the choices never differ and
    // showState() reacts to the state alone.
    const QString choices = entry.choices ? entry.choices() : QString();
    const AnalyticsEndpoint endpoint = entry.endpoint;
    const auto build = entry.build;
    // The retry handler lives as long as the result widget, which may outlast the controller, so
    // it holds a guarded pointer and does nothing once the controller is gone.
    QPointer<AdvancedAnalyticsController> controller(m_controller);
    entry.slot->showState(
        state, choices,
        [state, endpoint, build, controller]() -> QWidget * {
            // Runs only when showState() decides to rebuild. State, endpoint and build are
            // captured by value, since the widget may keep them after the entry has been cleared
            // by forget(). A skeleton is made and handed over on each build, whatever the state,
            // so the result widget can choose what to show.
            return new AnalyticsResult(
                state,
                [controller, endpoint] {
                    if (controller)
                        runDetached(controller->load(endpoint, true), "advanced analytics: retry");
                },
                build, new AnalyticsEndpointSkeleton(endpoint));
        },
        entry.reuse);
}

// Brings the registered slots up to date after a change in the model or the controller. It may be
// called often, because a slot whose state and signature are unchanged returns early. Builders
// must not call result() or dynamic(), as that would append to a list while it is being walked
// here.
void AdvancedAnalyticsViews::refresh()
{
    for (ResultEntry &entry : m_results) {
        // isVisibleTo(window()) asks whether the slot would be visible if its window were, so it
        // is also true while the whole window is hidden. A slot inside a hidden part of the page
        // is skipped and keeps its old content until a refresh() that finds it visible.
        if (entry.slot && entry.slot->isVisibleTo(entry.slot->window()))
            refreshResult(entry);
    }
    for (ControlEntry &entry : m_controls) {
        if (entry.slot && entry.slot->isVisibleTo(entry.slot->window()))
            entry.slot->showFor(entry.signature(), entry.build);
    }
    // Hooks run without a visibility check and on each refresh, so each of them has to test for
    // itself whether there is anything to do.
    for (const std::function<void()> &hook : m_hooks)
        hook();
}

// Each call builds new widgets and appends new entries to the lists, also for a section that was
// built before. The entries of the earlier build remain until forget() is called.
QWidget *AdvancedAnalyticsViews::section(AnalyticsSection section)
{
    switch (section) {
    case AnalyticsSection::overview:
        return overview();
    case AnalyticsSection::sales:
        return sales();
    case AnalyticsSection::customers:
        return customers();
    case AnalyticsSection::operations:
        return operations();
    }
    // Reached only for a value outside the four cases. The empty widget means that callers get
    // something to place and need no null check.
    return new QWidget;
}

// ---- Overview ------------------------------------------------------------------------------

QWidget *AdvancedAnalyticsViews::overview()
{
    AdvancedAnalyticsScreenModel *model = m_model;
    AdvancedAnalyticsController *controller = m_controller;

    // Registered without choices or reuse, since nothing in this block depends on a display
    // option: it is rebuilt only when the state of the summary endpoint changes.
    QWidget *summary = result(AnalyticsEndpoint::summary, [](const AnalyticsResponse &response) -> QWidget * {
        const AnalyticsRecord current = response.data.record("current");
        const AnalyticsRecord change = response.data.record("change");
        const AnalyticsMeta &meta = response.meta;
        auto *tiles = new AnalyticsTiles(
            {new AnalyticsMetric({.label = QStringLiteral("Delivered sales"),
                                  .value = meta.money(current.number("revenueMinor")),
                                  .icon = LineIcon::payments,
                                  .changePercent = change.number("revenuePct"),
                                  .highlighted = true}),
             new AnalyticsMetric({.label = QStringLiteral("Fulfillment orders"),
                                  .value = analyticsNumber(current.number("fulfillmentOrders")),
                                  .icon = LineIcon::receipt,
                                  .changePercent = change.number("fulfillmentOrdersPct")}),
             new AnalyticsMetric({.label = QStringLiteral("Customer checkouts"),
                                  .value = analyticsNumber(current.number("checkoutOrders")),
                                  .icon = LineIcon::bag,
                                  .note = QStringLiteral("Distinct checkouts in this scope")}),
             new AnalyticsMetric({.label = QStringLiteral("Avg. checkout value"),
                                  .value = meta.money(current.number("averageCheckoutValueMinor")),
                                  .icon = LineIcon::wallet,
                                  .changePercent = change.number("averageCheckoutValuePct")})},
            160, true);
        // The short note is what stays on screen. The exact comparison period is in its tooltip,
        // because that text depends on the answer's meta.
        auto *note = new AnalyticsNote(
            QStringLiteral("Changes compare with the previous period of equal length. Orders use their placement date."));
        note->setToolTip(QStringLiteral("Compared with ") + meta.comparisonLabel()
                         + QStringLiteral(". The preceding period has the same elapsed duration."));
        auto *glanceTiles = new AnalyticsTiles(
            {new ViewsSmallStat(QStringLiteral("Units sold"), analyticsNumber(current.number("unitsSold"))),
             new ViewsSmallStat(QStringLiteral("Completion rate"), analyticsPercent(current.number("completionRatePct"))),
             new ViewsSmallStat(QStringLiteral("Cancellation rate"),
                                analyticsPercent(current.number("cancellationRatePct"))),
             new ViewsSmallStat(QStringLiteral("Active fulfillments"),
                                analyticsNumber(current.number("activeFulfillments")))},
            150, false);
        // These rows sit inside the collapsible section, so they are built with the rest of the
        // summary and merely hidden. Amounts go through the meta of this answer, so each carries
        // the money format that belongs to it.
        QWidget *composition = viewsStack(
            {viewsValueRow(QStringLiteral("Net merchandise"), meta.money(current.number("merchandiseNetMinor"))),
             viewsValueRow(QStringLiteral("Delivery fees"), meta.money(current.number("deliveryFeesMinor"))),
             viewsValueRow(QStringLiteral("Tax"), meta.money(current.number("taxMinor"))),
             viewsValueRow(QStringLiteral("Other adjustments"), meta.money(current.number("otherAdjustmentsMinor"))),
             viewsValueRow(QStringLiteral("Discounts already included"), meta.money(current.number("discountMinor"))),
             viewsValueRow(QStringLiteral("Avg. fulfillment value"),
                           meta.money(current.number("averageFulfillmentValueMinor"))),
             new AnalyticsNote(QStringLiteral(
                 "Delivered sales include stored order totals, fees, tax and adjustments. Discounts are already "
                 "included. These figures do not measure payment settlement or profit. A delivered checkout can "
                 "contain other fulfillments still in progress.")),
             new AnalyticsNote(QStringLiteral("Historical periods use current order statuses and catalog attribution. "
                                              "Grouped checkout counts overlap; use the summary total above."))},
            8);
        auto *glance = new AnalyticsPanel(
            QStringLiteral("Sales at a glance"), QStringLiteral("Financial components and fulfillment outcomes"),
            LineIcon::analytics,
            viewsStack({glanceTiles, viewsCollapsible(QStringLiteral("Sales composition & definitions"), composition)},
                       12));
        return viewsStack({tiles, note, glance}, 16);
    });

    // The signature holds both values shown in the two fields, for example "revenueMinor|DAY".
    // When either changes, also from elsewhere, the controls are rebuilt with the current
    // selection.
    const auto trendControls = dynamic(
        [controller, model]() -> QString { return model->trendMeasure() + QLatin1Char('|') + controller->bucket(); },
        [controller, model]() -> QWidget * {
            return viewsControls(
                {viewsField(QStringLiteral("Measure"), model->trendMeasure(), viewsSalesMeasures(),
                            [model](const QString &key) { model->setTrendMeasure(key); }),
                 viewsField(QStringLiteral("Group by"), controller->bucket(), viewsBuckets(), [controller](const QString &key) {
                     runDetached(controller->setBucket(key), "advanced analytics: bucket");
                 })});
        });
    // The choices name only the measure. The bucket is not among them, so a new bucket reaches
    // this chart through a changed load state of the endpoint, while a new measure redraws the
    // answer that is already there.
    QWidget *trend = result(
        AnalyticsEndpoint::revenueTrend,
        [model](const AnalyticsResponse &response) -> QWidget * {
            const QString measure = model->trendMeasure();
            const AnalyticsMeta meta = response.meta;
            // Only "revenueMinor" is an amount; the other two measures are counts. viewsRetarget()
            // makes the same distinction when the measure changes in place, so the two have to
            // stay in agreement.
            AnalyticsValueFormatter format = measure == QStringLiteral("revenueMinor")
                ? AnalyticsValueFormatter([meta](std::optional<double> v) { return meta.money(v); })
                : AnalyticsValueFormatter([](std::optional<double> v) { return analyticsNumber(v); });
            return new AnalyticsTrendChart(response.rows, measure, QStringLiteral("Sales over time"), format);
        },
        [model] { return model->trendMeasure(); },
        [model, controller](QWidget *content) {
            // Called only when the state is the one already shown, so the answer read from the
            // controller belongs to this chart. If the content holds no chart the result is false
            // and the slot rebuilds.
            return viewsRetarget(content, controller->state(AnalyticsEndpoint::revenueTrend), model->trendMeasure(),
                                 QStringLiteral("revenueMinor"));
        });
    auto *trendPanel = new AnalyticsPanel(QStringLiteral("Sales over time"),
                                          QStringLiteral("Follow delivered sales and order activity"),
                                          LineIcon::trendingUp, trend, trendControls);

    const auto breakdownControls = dynamic(
        [controller, model]() -> QString { return controller->dimension() + QLatin1Char('|') + model->breakdownMeasure(); },
        [controller, model]() -> QWidget * {
            // The keys go unchanged to the controller's setDimension(). "BRANCH" and "BRAND" are
            // also compared by name in the builder below, which treats their labels differently.
            static const ViewsOptions dimensions{{QStringLiteral("BRANCH"), QStringLiteral("Branch")},
                                                 {QStringLiteral("BRAND"), QStringLiteral("Brand")},
                                                 {QStringLiteral("ORDER_TYPE"), QStringLiteral("Order type")},
                                                 {QStringLiteral("ORDER_SOURCE"), QStringLiteral("Order source")},
                                                 {QStringLiteral("PAYMENT_METHOD"), QStringLiteral("Payment method")},
                                                 {QStringLiteral("STATUS"), QStringLiteral("Status")}};
            return viewsControls(
                {viewsField(QStringLiteral("Compare by"), controller->dimension(), dimensions,
                            [controller](const QString &key) {
                                runDetached(controller->setDimension(key), "advanced analytics: dimension");
                            }),
                 viewsField(QStringLiteral("Measure"), model->breakdownMeasure(), viewsSalesMeasures(),
                            [model](const QString &key) { model->setBreakdownMeasure(key); })});
        });
    // No reuse function is given, so a new measure or dimension rebuilds the bars. The dimension
    // is among the choices because the builder reads it to decide how labels are written, not only
    // to load data.
    QWidget *breakdown = result(
        AnalyticsEndpoint::breakdown,
        [model, controller](const AnalyticsResponse &response) -> QWidget * {
            const QString measure = model->breakdownMeasure();
            // Branch and brand labels are shown exactly as they arrive. Labels of the other
            // dimensions, such as order type or status, go through analyticsLabel() first; doing
            // that to a branch name could alter it.
            const bool plainLabels = controller->dimension() == QStringLiteral("BRANCH")
                || controller->dimension() == QStringLiteral("BRAND");
            QList<AnalyticsBarEntry> entries;
            for (const AnalyticsRecord &row : response.rows) {
                const QString label = row.text("label");
                // The measure key is used directly as the field name of the row. A row without
                // that field counts as 0, both in the text and in the length of the bar, so it
                // still gets an entry.
                const std::optional<double> value = row.number(measure.toStdString());
                entries.append(AnalyticsBarEntry{
                    .label = plainLabels ? label : analyticsLabel(label),
                    .valueText = measure == QStringLiteral("revenueMinor") ? response.meta.money(value.value_or(0))
                                                                           : analyticsNumber(value.value_or(0)),
                    .detail = analyticsNumber(row.number("fulfillmentOrders")) + QStringLiteral(" fulfillments · ")
                        + analyticsPercent(row.number("revenueSharePct")) + QStringLiteral(" of delivered sales"),
                    .value = value.value_or(0)});
            }
            return viewsStack({new AnalyticsBars(entries),
                               new AnalyticsNote(QStringLiteral("Checkout counts can overlap across groups. Payment "
                                                                "groups show order sales, not captured or settled payments."))},
                              16);
        },
        [model, controller]() -> QString { return model->breakdownMeasure() + QLatin1Char('|') + controller->dimension(); });
    auto *breakdownPanel = new AnalyticsPanel(QStringLiteral("Compare performance"),
                                              QStringLiteral("Explore branches, brands and order channels"),
                                              LineIcon::analytics, breakdown, breakdownControls);

    const auto heatControls = dynamic([model] { return model->heatmapMeasure(); },
                                      [model]() -> QWidget * {
                                          return viewsControls({viewsField(QStringLiteral("Measure"), model->heatmapMeasure(),
                                                                           viewsHeatMeasures(), [model](const QString &key) {
                                                                               model->setHeatmapMeasure(key);
                                                                           })});
                                      });
    // The formatter passed to the heatmap stays with that widget, so it gets a guarded pointer.
    // When the model is gone the formatter falls back to plain numbers.
    QPointer<AdvancedAnalyticsScreenModel> guard(model);
    QWidget *heat = result(
        AnalyticsEndpoint::heatmap,
        [model, guard](const AnalyticsResponse &response) -> QWidget * {
            const AnalyticsMeta meta = response.meta;
            // The value form follows the measure shown, also after a measure change in place.
            auto *map = new AnalyticsHeatmap(response.rows, model->heatmapMeasure(), meta.timezone,
                                             [guard, meta](double value) {
                                                 return guard && guard->heatmapMeasure() == QStringLiteral("revenueMinor")
                                                     ? meta.money(value)
                                                     : analyticsNumber(value);
                                             });
            map->setObjectName(QStringLiteral("analytics-heatmap"));
            // Records the number of rows of the answer the map was built from. It needs no update
            // when the map is reused, since that happens only for the same answer.
            map->setProperty("analyticsQuery", QVariant::fromValue(response.rows.size()));
            return map;
        },
        [model] { return model->heatmapMeasure(); },
        [model, controller](QWidget *content) {
            // The lookup goes by the object name set in the builder above, so the two strings must
            // stay the same. If no map is found, or there is no answer, the slot rebuilds.
            auto *map = content->findChild<AnalyticsHeatmap *>(QStringLiteral("analytics-heatmap"));
            const AnalyticsLoadState state = controller->state(AnalyticsEndpoint::heatmap);
            if (!map || !state.response)
                return false;
            map->setValues(state.response->rows, model->heatmapMeasure());
            return true;
        });
    auto *heatPanel = new AnalyticsPanel(QStringLiteral("Your busiest hours"),
                                         QStringLiteral("Spot weekly patterns in the business timezone"), LineIcon::table,
                                         heat, heatControls);
    return viewsStack({summary, trendPanel, breakdownPanel, heatPanel}, 16);
}

// ---- Sales & catalog -----------------------------------------------------------------------

QWidget *AdvancedAnalyticsViews::sales()
{
    AdvancedAnalyticsScreenModel *model = m_model;
    AdvancedAnalyticsController *controller = m_controller;

    // Merges the categories of two sources: first the model's catalog, then rows of the categories
    // answer whose id has not come up yet. For an id in both, the catalog's name is used. Records
    // without an id are left out, as they could not be selected. The empty key at the top stands
    // for no category.
    const auto categoryOptions = [model, controller] {
        ViewsOptions options{{QString(), QStringLiteral("All categories")}};
        QSet<QString> seen;
        for (const AnalyticsRecord &record : model->categories()) {
            if (const std::optional<QString> id = record.id("id"); id && !seen.contains(*id)) {
                seen.insert(*id);
                options.append({*id, record.text("name")});
            }
        }
        // Reads whatever answer the controller holds at the moment, so the list can grow after the
        // controls were first built. The signature below contains the option texts for that
        // reason.
        if (const std::optional<AnalyticsResponse> response = controller->state(AnalyticsEndpoint::categories).response) {
            for (const AnalyticsRecord &row : response->rows) {
                if (const std::optional<QString> id = row.id("categoryId"); id && !seen.contains(*id)) {
                    seen.insert(*id);
                    options.append({*id, row.text("categoryName")});
                }
            }
        }
        return options;
    };
    // Only the model supplies subcategories, so there is no merging here and ids are not checked
    // for repeats.
    const auto subcategoryOptions = [model] {
        ViewsOptions options{{QString(), QStringLiteral("All subcategories")}};
        for (const AnalyticsRecord &record : model->subcategories()) {
            if (const std::optional<QString> id = record.id("id"))
                options.append({*id, record.text("name")});
        }
        return options;
    };
    // Both lists are static because the handlers and builders that use them run long after this
    // method has returned.
    static const ViewsOptions rankBy{{QStringLiteral("UNITS"), QStringLiteral("Units sold")},
                                     {QStringLiteral("LINE_SALES"), QStringLiteral("Item line sales")}};
    static const ViewsOptions orders{{QStringLiteral("DESC"), QStringLiteral("Highest first")},
                                     {QStringLiteral("ASC"), QStringLiteral("Lowest first")}};

    QWidget *sellerControls = dynamic(
        [=] {
            // Contains the full option lists as well as the four selections, since the catalog can
            // arrive while the selection stays the same. Without the option texts the category
            // field would keep showing only "All categories" after the catalog has loaded. An
            // unset category or subcategory is written as empty text, matching the key of the
            // "All" option.
            return QStringList{viewsOptionsText(categoryOptions()), viewsOptionsText(subcategoryOptions()),
                               controller->categoryId().value_or(QString()),
                               controller->subcategoryId().value_or(QString()), controller->sortBy(),
                               controller->direction()}
                .join(QLatin1Char('#'));
        },
        [=]() -> QWidget * {
            return viewsControls(
                {viewsField(QStringLiteral("Category"), controller->categoryId().value_or(QString()), categoryOptions(),
                            [model](const QString &key) {
                                // The key is passed on as it is, so "All categories" reaches
                                // selectCategory() as an empty string. The choice goes through the
                                // model and not directly to the controller, unlike the other three
                                // fields.
                                runDetached(model->selectCategory(key), "advanced analytics: category");
                            }),
                 viewsField(QStringLiteral("Subcategory"), controller->subcategoryId().value_or(QString()),
                            subcategoryOptions(),
                            [controller](const QString &key) {
                                // The category is passed along unchanged because setCatalog()
                                // takes both values. The empty key of "All subcategories" is
                                // turned into nullopt, so the controller gets no id and not an
                                // empty one.
                                runDetached(controller->setCatalog(controller->categoryId(),
                                                                   key.isEmpty() ? std::nullopt : std::optional<QString>(key)),
                                            "advanced analytics: subcategory");
                            }),
                 viewsField(QStringLiteral("Rank by"), controller->sortBy(), rankBy,
                            [controller](const QString &key) {
                                // Sorting takes the key and the direction together. Each of the
                                // two fields supplies its own new value and reads the other from
                                // the controller when the choice is made, so neither overwrites
                                // the other with an old value.
                                runDetached(controller->sortItems(key, controller->direction()), "advanced analytics: rank");
                            }),
                 viewsField(QStringLiteral("Order"), controller->direction(), orders, [controller](const QString &key) {
                     runDetached(controller->sortItems(controller->sortBy(), key), "advanced analytics: order");
                 })});
        });

    // A strip above the best sellers for the state of the catalog itself, apart from the state of
    // the items. Its signature has two flags, such as "1|0" while loading and "0|1" after a
    // failure. Both parts can show together, as the two checks are independent.
    QWidget *catalogState = dynamic(
        [model] {
            return QStringList{viewsFlag(model->catalogLoading()), viewsFlag(bool(model->catalogError()))}.join(QLatin1Char('|'));
        },
        [model, controller]() -> QWidget * {
            auto *host = new QWidget;
            auto *column = kitColumnLayout(host, 12);
            if (model->catalogLoading()) {
                auto *progress = new QProgressBar;
                progress->setObjectName(QStringLiteral("analytics-catalog-progress"));
                // In Qt a progress bar whose minimum and maximum are both 0 shows a busy
                // animation, which suits a load of unknown length.
                progress->setRange(0, 0);
                progress->setTextVisible(false);
                progress->setFixedHeight(3);
                column->addWidget(progress);
            }
            if (model->catalogError()) {
                QPointer<AdvancedAnalyticsScreenModel> guard(model);
                auto *notice = new AnalyticsErrorNotice(model->catalogError(), [guard, controller] {
                    if (!guard)
                        return;
                    // The retry repeats what fits the present selection: with a category chosen
                    // that category is selected again, otherwise the whole catalog is loaded. The
                    // category is read at the press, not when the notice was built, and only after
                    // the guard has shown that the model still exists.
                    if (const std::optional<QString> category = controller->categoryId())
                        runDetached(guard->selectCategory(*category), "advanced analytics: catalog retry");
                    else
                        runDetached(guard->loadCatalog(), "advanced analytics: catalog retry");
                });
                notice->setObjectName(QStringLiteral("analytics-catalog-error"));
                column->addWidget(notice);
            }
            // With neither progress nor error there is nothing to show, and a fixed height of 0
            // keeps the host from taking up room of its own. The next signature change builds a
            // new host without that limit.
            if (column->isEmpty()) {
                host->setFixedHeight(0);
            }
            return host;
        });

    // The sort key is the only choice, because itemRow() uses it to pick which change percentage a
    // row shows. The direction does not affect how an answer is drawn, so it is not included.
    QWidget *items = result(
        AnalyticsEndpoint::items, [this](const AnalyticsResponse &response) { return itemsContent(response); },
        [controller] { return controller->sortBy(); });
    auto *sellers = new AnalyticsPanel(
        QStringLiteral("Best sellers"), QStringLiteral("Find the most sold items in a category or subcategory"),
        LineIcon::star,
        viewsStack({catalogState, items,
                    new AnalyticsNote(QStringLiteral("Category filters apply to best sellers and the catalog trend. Item "
                                                     "line sales include direct discounts, before order-level "
                                                     "promotions, fees and tax."))},
                   12),
        sellerControls);

    QWidget *catalogControls = dynamic(
        [model, controller] {
            // The last part says only whether an item is selected, because that decides about the
            // "Clear item" button. Moving from one item to another leaves these controls as they
            // are; the panel title follows through the hook further down.
            return QStringList{model->catalogTrendMeasure(), controller->bucket(), viewsFlag(controller->itemId().has_value())}
                .join(QLatin1Char('|'));
        },
        [model, controller]() -> QWidget * {
            static const ViewsOptions measures{{QStringLiteral("units"), QStringLiteral("Units sold")},
                                               {QStringLiteral("lineSalesMinor"), QStringLiteral("Item line sales")}};
            QList<QWidget *> controls{
                viewsField(QStringLiteral("Measure"), model->catalogTrendMeasure(), measures,
                           [model](const QString &key) { model->setCatalogTrendMeasure(key); }),
                viewsField(QStringLiteral("Group by"), controller->bucket(), viewsBuckets(), [controller](const QString &key) {
                    runDetached(controller->setBucket(key), "advanced analytics: bucket");
                })};
            // The button exists only while an item is selected. Pressing it selects nullopt, after
            // which the flag in the signature turns to "0" and the next refresh() builds the
            // controls without the button.
            if (controller->itemId()) {
                auto *clear = new AppTextButton(QStringLiteral("Clear item"));
                clear->setObjectName(QStringLiteral("analytics-clear-item"));
                kitAccentIcon(clear, LineIcon::close, 16);
                clear->setOnPressed([controller] {
                    runDetached(controller->selectItem(std::nullopt), "advanced analytics: clear item");
                });
                controls.append(clear);
            }
            return viewsControls(controls);
        });
    // Works like the overview trend with "lineSalesMinor" as the amount: a measure change is
    // applied to the chart in place, whereas a new item, category or bucket arrives as a changed
    // load state.
    QWidget *catalogTrend = result(
        AnalyticsEndpoint::catalogTrend,
        [model](const AnalyticsResponse &response) -> QWidget * {
            const QString measure = model->catalogTrendMeasure();
            const AnalyticsMeta meta = response.meta;
            AnalyticsValueFormatter format = measure == QStringLiteral("lineSalesMinor")
                ? AnalyticsValueFormatter([meta](std::optional<double> v) { return meta.money(v); })
                : AnalyticsValueFormatter([](std::optional<double> v) { return analyticsNumber(v); });
            return new AnalyticsTrendChart(response.rows, measure, QStringLiteral("Catalog sales trend"), format);
        },
        [model] { return model->catalogTrendMeasure(); },
        [model, controller](QWidget *content) {
            return viewsRetarget(content, controller->state(AnalyticsEndpoint::catalogTrend),
                                 model->catalogTrendMeasure(), QStringLiteral("lineSalesMinor"));
        });
    const auto catalogTitle = [controller] {
        return controller->itemName() ? QStringLiteral("Item trend · ") + *controller->itemName()
                                      : QStringLiteral("Catalog sales trend");
    };
    auto *trendPanel = new AnalyticsPanel(catalogTitle(), QStringLiteral("Explore the selected category, subcategory or item"),
                                          LineIcon::history, catalogTrend, catalogControls);
    trendPanel->setObjectName(QStringLiteral("analytics-catalog-trend"));
    // Kept as a member so that exploreItem() can scroll to this panel.
    m_catalogTrendPanel = trendPanel;
    QPointer<AnalyticsPanel> trendGuard(trendPanel);
    // Remembers the title that is on screen now. It is shared because the hook has to find the
    // label by its old text and then update that memory for its next run; a plain local would be
    // gone when this method returns.
    auto shownTitle = std::make_shared<QString>(catalogTitle());
    // The panel is created once and is not inside a slot, so its title cannot change through a
    // rebuild. This hook compares the wanted title with the shown one at each refresh(), for
    // example "Catalog sales trend" against "Item trend · Soup", and returns at once when they are
    // equal.
    m_hooks.append([trendGuard, shownTitle, catalogTitle] {
        const QString title = catalogTitle();
        if (!trendGuard || title == *shownTitle)
            return;
        // Only the first label with the old title is changed, then the search stops. A later label
        // that happens to carry the same text keeps it.
        for (QLabel *label : trendGuard->findChildren<QLabel *>()) {
            if (label->text() == *shownTitle) {
                label->setText(title);
                break;
            }
        }
        // The property repeats the text of the title and is updated along with it. Its first value
        // is set right after the hook is registered.
        trendGuard->setProperty("title", title);
        *shownTitle = title;
    });
    trendPanel->setProperty("title", catalogTitle());

    QWidget *categoryControls = dynamic([model] { return model->categoryMeasure(); },
                                        [model]() -> QWidget * {
                                            static const ViewsOptions measures{
                                                {QStringLiteral("lineSalesMinor"), QStringLiteral("Item line sales")},
                                                {QStringLiteral("units"), QStringLiteral("Units sold")}};
                                            return viewsControls({viewsField(QStringLiteral("Measure"),
                                                                             model->categoryMeasure(), measures,
                                                                             [model](const QString &key) {
                                                                                 model->setCategoryMeasure(key);
                                                                             })});
                                        });
    QPointer<AdvancedAnalyticsScreenModel> modelGuard(model);
    // A measure change rebuilds the bars from the same answer, as no reuse function is given. The
    // bars cover all rows of the categories answer, and the detail line shows units and sales
    // share whichever measure is chosen.
    QWidget *categories = result(
        AnalyticsEndpoint::categories,
        [model, modelGuard](const AnalyticsResponse &response) -> QWidget * {
            const QString measure = model->categoryMeasure();
            QList<AnalyticsBarEntry> entries;
            for (const AnalyticsRecord &row : response.rows) {
                const std::optional<double> value = row.number(measure.toStdString());
                AnalyticsBarEntry entry{
                    .label = row.text("categoryName", QStringLiteral("Uncategorized")),
                    .valueText = measure == QStringLiteral("lineSalesMinor") ? response.meta.money(value.value_or(0))
                                                                             : analyticsNumber(value.value_or(0)),
                    .detail = analyticsNumber(row.number("units")) + QStringLiteral(" units · ")
                        + analyticsPercent(row.number("salesSharePct")) + QStringLiteral(" of item line sales"),
                    .value = value.value_or(0)};
                // Only a row with an id can be tapped, because the id is what selectCategory()
                // needs. A row without one is still drawn, and takes the name "Uncategorized" when
                // it has none of its own.
                if (const std::optional<QString> id = row.id("categoryId")) {
                    const QString category = *id;
                    // The handler owns a copy of the id and a guarded pointer to the model, as it
                    // stays with the bar after this builder and its response reference are gone.
                    entry.onTap = [modelGuard, category] {
                        if (modelGuard)
                            runDetached(modelGuard->selectCategory(category), "advanced analytics: category bar");
                    };
                }
                entries.append(entry);
            }
            return new AnalyticsBars(entries);
        },
        [model] { return model->categoryMeasure(); });
    auto *categoryPanel = new AnalyticsPanel(QStringLiteral("Category performance"),
                                             QStringLiteral("All delivered-sale categories in the shared branch and brand scope"),
                                             LineIcon::category, categories, categoryControls);
    return viewsStack({sellers, trendPanel, categoryPanel}, 16);
}

// Builds one page of best sellers: the rows, each followed by a divider, and a paging line. It
// runs again for each changed state of the items endpoint, including a change of the loading flag,
// and this is how the paging buttons lose and regain their handlers.
QWidget *AdvancedAnalyticsViews::itemsContent(const AnalyticsResponse &response)
{
    const AnalyticsRecord &data = response.data;
    const QList<AnalyticsRecord> rows = data.rows("rows");
    auto *host = new QWidget;
    auto *column = kitColumnLayout(host, 0);
    // An empty page shows a notice, and the code goes on to the paging line, so the counts stay
    // visible in that case too.
    if (rows.isEmpty()) {
        column->addWidget(new AnalyticsEmpty(QStringLiteral("No delivered item sales in this selection"),
                                             QStringLiteral("Try a different period or adjust your filters.")));
    }
    for (const AnalyticsRecord &row : rows) {
        column->addWidget(itemRow(row, response.meta));
        column->addSpacing(10);
        column->addWidget(analyticsDivider());
        column->addSpacing(10);
    }
    // Pages count from 0 in the data and from 1 on screen. Page 0 of 3 reads "Page 1 of 3"; with
    // no pages at all the text says "Page 0" and not "Page 1".
    const qint64 page = data.count("page");
    const qint64 totalPages = data.count("totalPages");
    // The flag is read from the controller, since the response does not carry it. While a load is
    // running neither button gets a handler, so a second press cannot ask for a further page
    // before the first has arrived.
    const bool loading = m_controller->state(AnalyticsEndpoint::items).loading;
    auto *paging = new QHBoxLayout;
    paging->setSpacing(8);
    auto *line = kitWrappedText(analyticsNumber(data.number("totalElements")) + QStringLiteral(" items · Page ")
                                    + (totalPages == 0 ? QStringLiteral("0") : QString::number(page + 1))
                                    + QStringLiteral(" of ") + analyticsNumber(data.number("totalPages")),
                                12.5, 700, AppColors::of(AppColors::textSecondary));
    line->setObjectName(QStringLiteral("analytics-items-paging"));
    paging->addWidget(line, 1);
    AdvancedAnalyticsController *controller = m_controller;
    // The lambda captures by reference and is called only within this method. The handlers that
    // outlive it capture the controller and the step by value.
    const auto pageButton = [&](bool back, const QString &tooltip, const QString &name, bool enabled, int delta) {
        // The kit has one chevron; the previous-page arrow is it turned round.
        const QIcon icon = paintedIcon(20, [back](QPainter &p, const QRectF &box) {
            if (back) {
                // Moves the centre of the box to the origin, turns by 180 degrees and moves back.
                // In a 20 by 20 box at the origin, the point (13, 10) lands on (7, 10). Without
                // the two moves the turn would be around the painter's origin and the arrow would
                // leave the box.
                p.translate(box.center());
                p.rotate(180);
                p.translate(-box.center());
            }
            LineIcons::paint(p, LineIcon::chevronRight, box, QColor::fromRgba(AppColors::textDark));
        });
        auto *button = new AppIconButton(icon, tooltip);
        button->setObjectName(name);
        // A button that cannot be used stays in place but gets no handler, so the paging line
        // looks the same on the first and last page.
        if (enabled) {
            button->setOnPressed([controller, delta] {
                // The target is computed from the controller's page at the press and not from the
                // page that was drawn.
                runDetached(controller->turnPage(controller->page() + delta), "advanced analytics: page");
            });
        }
        paging->addWidget(button);
    };
    // With 3 pages, page 0 allows only next (0 >= 1 fails, 1 < 3 holds), page 1 allows both and
    // page 2 only previous, as 3 < 3 fails. With totalPages 0 there is no next page either.
    pageButton(true, QStringLiteral("Previous page"), QStringLiteral("analytics-previous-page"), page >= 1 && !loading, -1);
    pageButton(false, QStringLiteral("Next page"), QStringLiteral("analytics-next-page"),
               page + 1 < totalPages && !loading, 1);
    column->addSpacing(6);
    column->addLayout(paging);
    return host;
}

// Builds the block for one item from its record: names with fallbacks, then units, amount and
// change in a flow layout, then the trend button where the item can be selected.
QWidget *AdvancedAnalyticsViews::itemRow(const AnalyticsRecord &row, const AnalyticsMeta &meta)
{
    auto *host = new QWidget;
    host->setObjectName(QStringLiteral("analytics-item-row"));
    auto *column = kitColumnLayout(host, 4);
    column->addWidget(kitWrappedText(row.text("itemName", QStringLiteral("Unknown item")), 15, 800, AppColors::of(AppColors::textDark)));
    column->addWidget(kitWrappedText(row.text("categoryName", QStringLiteral("Uncategorized")) + QStringLiteral(" · ")
                                         + row.text("subcategoryName", QStringLiteral("Others")),
                                     12.5, 600, AppColors::of(AppColors::textSecondary)));
    auto *figures = new QWidget;
    auto *flow = new FlowLayout(18, 6, figures);
    flow->setContentsMargins(0, 6, 0, 0);
    flow->addWidget(kitWrappedText(analyticsNumber(row.number("units")) + QStringLiteral(" units"), 13, 700, AppColors::of(AppColors::textDark)));
    auto *money = kitWrappedText(meta.money(row.number("lineSalesMinor")), 13, 800, AppColors::of(AppColors::textDark));
    // Replaces the text colour given to the label a line earlier. WindowText is the palette role a
    // label draws its text with, so the amount appears in the accent colour.
    QPalette pal = money->palette();
    pal.setColor(QPalette::WindowText, AppColors::accentInk());
    money->setPalette(pal);
    flow->addWidget(money);
    // The change shown belongs to the figure the list is ranked by: "unitsChangePct" for "UNITS",
    // and "salesChangePct" for any other sort key. The percentage may be missing, and is passed on
    // as an optional to both the text and the colour.
    const bool units = m_controller->sortBy() == QStringLiteral("UNITS");
    const std::optional<double> change = row.number(units ? "unitsChangePct" : "salesChangePct");
    auto *changeLabel = kitWrappedText(analyticsPercent(change, true), 12.5, 700, analyticsChangeColor(change));
    changeLabel->setObjectName(QStringLiteral("analytics-item-change"));
    flow->addWidget(changeLabel);
    column->addWidget(figures);
    // Without an item id there is nothing to load a trend for, so such a row gets no button.
    if (row.id("itemId")) {
        auto *explore = new AppTextButton(QStringLiteral("Explore trend"));
        explore->setObjectName(QStringLiteral("analytics-explore-trend"));
        kitAccentIcon(explore, LineIcon::trendingUp, 16);
        // The handler keeps its own copy of the row and a guarded pointer, because the button can
        // outlive both the response and this object.
        QPointer<AdvancedAnalyticsViews> self(this);
        explore->setOnPressed([self, row] {
            if (self)
                self->exploreItem(row);
        });
        auto *line = new QHBoxLayout;
        // The button goes into a row with a stretch behind it, which keeps it at its own width at
        // the start.
        line->addWidget(explore);
        line->addStretch(1);
        column->addLayout(line);
    }
    return host;
}

// Starts loading the trend of the item and scrolls the trend panel into view without waiting for
// the answer. The two are independent, so the page moves even if the load takes long or fails.
void AdvancedAnalyticsViews::exploreItem(const AnalyticsRecord &row)
{
    runDetached(m_controller->selectItem(row), "advanced analytics: explore item");
    QPointer<AdvancedAnalyticsViews> self(this);
    // After the next frame, when the trend panel has its place.
    QTimer::singleShot(0, this, [self] {
        // All pointers are checked again here, since the section may have been replaced between
        // the press and the timer. A panel that is not visible has no useful position to scroll
        // to.
        if (!self || !self->m_scroll || !self->m_catalogTrendPanel || !self->m_catalogTrendPanel->isVisible())
            return;
        QScrollArea *scroll = self->m_scroll;
        QWidget *panel = self->m_catalogTrendPanel;
        // The position is measured within the scrolled content and not the viewport, so it does
        // not depend on how far the page is scrolled now. mapTo() requires the scrolled widget to
        // be an ancestor of the panel.
        const int top = panel->mapTo(scroll->widget(), QPoint(0, 0)).y();
        QScrollBar *bar = scroll->verticalScrollBar();
        // Leaves a gap of 4 % of the viewport height above the panel and keeps the value within
        // the range of the bar. With the panel at 900 and a viewport 600 px high, the target is
        // 900 - 24 = 876; if the bar ends at 800, it is 800.
        const int target = std::clamp(top - int(std::lround(scroll->viewport()->height() * 0.04)), bar->minimum(),
                                      bar->maximum());
        // With animations turned off the page jumps to the same target in one step.
        if (!AppMotion::animationsEnabled()) {
            bar->setValue(target);
            return;
        }
        // A run still in progress is stopped first, otherwise two animations would set the same
        // bar in turn and the page would jitter.
        if (self->m_scrollAnimation)
            self->m_scrollAnimation->stop();
        // The bar is the parent of the animation, so both go together if the page is destroyed
        // during the scroll.
        auto *animation = new QVariantAnimation(bar);
        animation->setStartValue(bar->value());
        animation->setEndValue(target);
        animation->setDuration(300);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        QObject::connect(animation, &QVariantAnimation::valueChanged, bar,
                         [bar](const QVariant &value) { bar->setValue(value.toInt()); });
        self->m_scrollAnimation = animation;
        // The animation deletes itself when it stops or ends. The null check before the next
        // stop() therefore depends on m_scrollAnimation becoming null along with it.
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

// ---- Customers and operations --------------------------------------------------------------

QWidget *AdvancedAnalyticsViews::customers()
{
    // The whole section is one result slot without choices, so it shows a single placeholder, and
    // a single retry reloads all of it. It has no controls and nothing that is updated in place.
    return result(AnalyticsEndpoint::customers, [](const AnalyticsResponse &response) -> QWidget * {
        const AnalyticsRecord &data = response.data;
        auto *tiles = new AnalyticsTiles(
            {new ViewsSmallStat(QStringLiteral("Customers"), analyticsNumber(data.number("customers"))),
             new ViewsSmallStat(QStringLiteral("New to this scope"), analyticsNumber(data.number("newCustomers"))),
             new ViewsSmallStat(QStringLiteral("Returning customers"), analyticsNumber(data.number("returningCustomers"))),
             new ViewsSmallStat(QStringLiteral("Repeat customer rate"),
                                analyticsPercent(data.number("repeatCustomerRatePct")))},
            160, false);
        QWidget *loyalty = viewsStack(
            {viewsValueRow(QStringLiteral("Repeat customers in period"), analyticsNumber(data.number("repeatCustomersInPeriod"))),
             viewsValueRow(QStringLiteral("Returning customer rate"), analyticsPercent(data.number("returningCustomerRatePct"))),
             viewsValueRow(QStringLiteral("Delivered customer checkouts"), analyticsNumber(data.number("checkoutOrders"))),
             viewsValueRow(QStringLiteral("Avg. checkouts per customer"),
                           analyticsNumber(data.number("averageCheckoutsPerCustomer"), 2)),
             new AnalyticsNote(QStringLiteral("Returning customers purchased before this period in the same scope. "
                                              "Repeat customers placed two or more delivered checkouts during this period."))},
            0);
        QList<AnalyticsBarEntry> frequency;
        for (const AnalyticsRecord &row : data.rows("frequency")) {
            // The text is made from number(), which may be missing, while the bar length needs a
            // plain number and takes count(). The operations and rating bars do the same.
            frequency.append(AnalyticsBarEntry{.label = analyticsLabel(row.text("key")),
                                               .valueText = analyticsNumber(row.number("customers"))
                                                   + QStringLiteral(" customers"),
                                               .value = double(row.count("customers"))});
        }
        auto *split = new AnalyticsSplit(
            new AnalyticsPanel(QStringLiteral("Customer loyalty"), QStringLiteral("Purchase behavior within the selected scope"),
                               LineIcon::user, loyalty),
            new AnalyticsPanel(QStringLiteral("Purchase frequency"),
                               QStringLiteral("Delivered checkouts per customer in this period"), LineIcon::repeat,
                               new AnalyticsBars(frequency)));
        return viewsStack({tiles, split,
                           new AnalyticsNote(QStringLiteral(
                               "Only delivered customer-app purchases contribute. Staff-created orders are excluded. New "
                               "and returning are relative to the selected branch, brand, currency and order type."))},
                          16);
    });
}

// Makes the panel for one duration, used for both acceptance and completion. The two records must
// have the same field names, since the keys are fixed here.
QWidget *AdvancedAnalyticsViews::timing(const QString &title, const QString &subtitle, const AnalyticsRecord &record)
{
    // Captures the record by reference, which is fine because the lambda is called only while this
    // method runs. A missing duration becomes a dash without a unit, so it cannot be taken for 0
    // minutes.
    const auto minutes = [&record](std::string_view key) {
        const std::optional<double> value = record.number(key);
        return value ? analyticsNumber(value, 2) + QStringLiteral(" min") : QStringLiteral("—");
    };
    QWidget *body = viewsStack({kitWrappedText(minutes("averageMinutes"), 26, 900, AppColors::of(AppColors::textDark)),
                                kitWrappedText(QStringLiteral("Average"), 12, 700, AppColors::of(AppColors::textSecondary)),
                                viewsValueRow(QStringLiteral("Median"), minutes("medianMinutes")),
                                viewsValueRow(QStringLiteral("90th percentile"), minutes("p90Minutes")),
                                viewsValueRow(QStringLiteral("Measured fulfillments"), analyticsNumber(record.number("samples"))),
                                new AnalyticsNote(QStringLiteral("Only valid recorded timestamps contribute. No samples "
                                                                 "means the duration is unavailable."))},
                               4);
    return new AnalyticsPanel(title, subtitle, LineIcon::clock, body);
}

// Makes the panel for one kind of review. Average, count and rows are passed separately because
// their field names differ between food and rider reviews.
QWidget *AdvancedAnalyticsViews::ratings(const QString &title, std::optional<double> average, qint64 count,
                                         const QList<AnalyticsRecord> &rows)
{
    // A fixed locale gives a decimal point whatever the language of the system. It is created once
    // and shared by all calls.
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    QList<AnalyticsBarEntry> entries;
    for (const AnalyticsRecord &row : rows) {
        entries.append(AnalyticsBarEntry{.label = analyticsNumber(row.number("rating")) + QStringLiteral(" stars"),
                                         .valueText = analyticsNumber(row.number("reviews")),
                                         .value = double(row.count("reviews"))});
    }
    // One decimal is kept: 4.37 is shown as "4.4 / 5", and 4 as "4.0 / 5". With no average the
    // panel shows a dash, because a 0 would read as a very bad rating.
    const QString shown = average ? english.toString(*average, 'f', 1) + QStringLiteral(" / 5") : QStringLiteral("—");
    return new AnalyticsPanel(title, analyticsNumber(double(count)) + QStringLiteral(" reviews"), LineIcon::star,
                              viewsStack({kitWrappedText(shown, 26, 900, AppColors::of(AppColors::textDark)), new AnalyticsBars(entries)}, 18));
}

// Like customers(), one slot for the whole page. It captures this because timing() and ratings()
// are members; the parts are then stacked as timings, outcomes, ratings and the closing note.
QWidget *AdvancedAnalyticsViews::operations()
{
    return result(AnalyticsEndpoint::operations, [this](const AnalyticsResponse &response) -> QWidget * {
        const AnalyticsRecord &data = response.data;
        QList<AnalyticsBarEntry> statuses;
        // One bar for each status in the answer, in the order received. A status is not filtered
        // out when its count is 0.
        for (const AnalyticsRecord &row : data.rows("statuses")) {
            statuses.append(AnalyticsBarEntry{.label = analyticsLabel(row.text("status")),
                                              .valueText = analyticsNumber(row.number("fulfillmentOrders")),
                                              .value = double(row.count("fulfillmentOrders"))});
        }
        auto *outcomes = new AnalyticsPanel(
            QStringLiteral("Fulfillment outcomes"), QStringLiteral("Current statuses of orders placed in the selected period"),
            LineIcon::checkCircle,
            viewsStack({new AnalyticsBars(statuses),
                        new AnalyticsNote(analyticsNumber(data.number("autoCompletedFulfillments"))
                                          + QStringLiteral(" auto-completed fulfillments are excluded from measured "
                                                           "completion times. They still contribute to delivered sales."))},
                       16));
        return viewsStack(
            {new AnalyticsSplit(timing(QStringLiteral("Order acceptance"), QStringLiteral("Placed to confirmed"),
                                       data.record("acceptance")),
                                timing(QStringLiteral("Order completion"), QStringLiteral("Placed to delivered"),
                                       data.record("completion"))),
             outcomes,
             new AnalyticsSplit(ratings(QStringLiteral("Food ratings"), data.number("foodRatingAverage"),
                                        data.count("foodRatingCount"), data.rows("foodRatings")),
                                ratings(QStringLiteral("Rider ratings"), data.number("riderRatingAverage"),
                                        data.count("riderRatingCount"), data.rows("riderRatings"))),
             new AnalyticsNote(QStringLiteral(
                 "Ratings belong to orders placed in this period and include reviews received through the last update. "
                 "Missing ratings are excluded from averages. Food and rider reviews have separate counts."))},
            16);
    });
}
