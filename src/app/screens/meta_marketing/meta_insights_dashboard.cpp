/*
 * Draws one insights JSON object as a column of panels: header, count tiles, a note, actions,
 * order values, a daily table and campaign labels. setData stores the input and calls rebuild,
 * which makes all the content anew and deletes the old; a resize that changes the layout choice
 * queues the same rebuild. rebuild sets the layout members from the current width before it calls
 * the builders, since the header and tiles read them. The daily table model outlives the rebuilds:
 * buildDaily refills it and attaches it to a new table, whose columns are refitted each time its
 * viewport is resized.
 */
#include "screens/meta_marketing/meta_insights_dashboard.h"

#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/line_icons.h"
#include "screens/meta_marketing/meta_marketing_loading_skeleton.h"
#include "widgets/onboarding_panel.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QProgressBar>
#include <QResizeEvent>
#include <QTableView>

namespace {

// Used both for the table's row sections and for its fixed height, so the two agree on how many
// rows fit.
constexpr int kMetaDailyRowHeight = 40;

QLabel *metaDashLabel(const QString &text, double size, int weight, QRgb color = AppColors::textDark)
{
    auto *label = new QLabel(text);
    // Some texts come from the JSON, such as campaign ids and action names, so markup in them is
    // shown as typed and not interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    AppTypography::apply(label, size, weight);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(color));
    label->setPalette(pal);
    return label;
}

QWidget *metaDashSection(LineIcon icon, const QString &title, const QString &subtitle, QWidget *content,
                         const QString &objectName)
{
    auto *inner = new QWidget;
    auto *column = kitColumnLayout(inner, 12);
    column->addWidget(new OnboardingHeading(icon, title, subtitle));
    column->addWidget(content);
    auto *panel = new OnboardingPanel(inner);
    panel->setObjectName(objectName);
    return panel;
}

QWidget *metaDashEmpty(const QString &text)
{
    QLabel *label = metaDashLabel(text, 13, 600, AppColors::textMuted);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(QStringLiteral("meta-empty"));
    label->setMinimumHeight(56);
    return label;
}

// A bar of a share of its width in a tone; not read out.
class MetaDashBar : public QWidget
{
public:
    // The fraction is drawn as given, without clamping, so the caller must keep it within 0 to 1.
    MetaDashBar(double fraction, double opacity)
        : m_fraction(fraction), m_opacity(opacity)
    {
        setFixedHeight(6);
        setAccessibleName(QString());
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    double fraction() const { return m_fraction; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The full-width track is painted first, so a zero share still shows an empty bar.
        p.setBrush(AppColors::of(AppColors::placeholderFill));
        p.drawRoundedRect(QRectF(rect()), 3, 3);
        if (m_fraction <= 0)
            return;
        QColor tone = AppColors::accent();
        // Replaces the accent's own alpha, so one accent colour serves both the strong and the
        // faint bars.
        tone.setAlphaF(m_opacity);
        p.setBrush(tone);
        // A fraction of 0.25 in a bar 200 wide fills the left 50.
        p.drawRoundedRect(QRectF(0, 0, width() * m_fraction, height()), 3, 3);
    }

private:
    double m_fraction;
    double m_opacity;
};

} // namespace

MetaDailyTableModel::MetaDailyTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

// The days decide which rows the table has, and the JSON rows only supply counts by date. A day
// without a JSON row therefore still appears with zeros, and a JSON row for a day outside the list
// is never shown.
void MetaDailyTableModel::setDays(QList<QDate> days, const QList<bj::object> &rows)
{
    // Days and counts change together inside the reset, so an attached view does not read new days
    // against old counts.
    beginResetModel();
    m_days = std::move(days);
    m_byDate.clear();
    for (const bj::object &row : rows) {
        const auto date = row.find("date");
        const QString key = date == row.end() ? QString() : jsonread::text(&date->value());
        // If two rows carry the same date, the later one is the one shown; their counts are not
        // added up.
        m_byDate.insert(key, {meta_marketing::numberAt(row, "serverEvents"), meta_marketing::numberAt(row, "clientEvents")});
    }
    endResetModel();
}

int MetaDailyTableModel::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, so a valid parent must answer 0; columnCount follows the same
    // rule.
    return parent.isValid() ? 0 : int(m_days.size());
}

int MetaDailyTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant MetaDailyTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_days.size())
        return {};
    // Dates align left and counts align right, so the digits line up; the header uses the same
    // split to sit over its column.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(index.column() == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    const QDate day = m_days.at(index.row());
    if (index.column() == 0)
        return QLocale(QLocale::English, QLocale::UnitedStates).toString(day, QStringLiteral("d MMM yyyy"));
    // The lookup key is the day as yyyy-MM-dd, so the "date" text in the JSON has to be in exactly
    // that form to match.
    const std::pair<double, double> counts = m_byDate.value(day.toString(Qt::ISODate), {0, 0});
    return meta_marketing::countText(index.column() == 1 ? counts.first : counts.second);
}

QVariant MetaDailyTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(section == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    static const QString titles[3] = {QStringLiteral("Date"), QStringLiteral("Server"), QStringLiteral("Client")};
    // The index is not checked here: sections run from 0 to 2 because columnCount is 3, and a new
    // column needs a title too.
    return titles[section];
}

MetaInsightsDashboard::MetaInsightsDashboard(QWidget *parent)
    : QWidget(parent), m_dailyModel(new MetaDailyTableModel(this))
{
    setObjectName(QStringLiteral("meta-insights-dashboard"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
}

// What shows depends on two inputs: no insights while loading gives the skeleton, insights while
// loading gives the old figures under a progress bar, and no insights without loading leaves just
// the header. The rebuild happens before this returns, so widgets found earlier inside the
// dashboard are no longer valid afterwards.
void MetaInsightsDashboard::setData(std::optional<bj::object> insights, meta_marketing::DayRange range, bool loading,
                                    PickRange onPickRange)
{
    m_insights = std::move(insights);
    m_range = range;
    m_loading = loading;
    m_onPickRange = std::move(onPickRange);
    rebuild();
}

void MetaInsightsDashboard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int width = event->size().width();
    // Compared with what the last rebuild chose, so dragging the window edge within one layout
    // keeps the existing widgets and the table's scroll position.
    if (meta_marketing::tilesPerRow(width) != m_tilesPerRow || meta_marketing::sectionsSideBySide(width) != m_sideBySide
        || meta_marketing::sectionsSideBySide(width) != m_headerBeside)
        QMetaObject::invokeMethod(this, &MetaInsightsDashboard::rebuild, Qt::QueuedConnection);
}

bool MetaInsightsDashboard::eventFilter(QObject *watched, QEvent *event)
{
    // Checked against the current table, as the filter may also be called for the viewport of one
    // about to be replaced.
    if (event->type() == QEvent::Resize && m_daily && watched == m_daily->viewport())
        fitDailyColumns();
    // The base answer lets the event go on, so the viewport still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void MetaInsightsDashboard::fitDailyColumns()
{
    // Resizing a section can resize the viewport and bring the event filter back here; the flag
    // stops that inner call.
    if (!m_daily || m_fittingColumns)
        return;
    m_fittingColumns = true;
    QHeaderView *header = m_daily->horizontalHeader();
    const std::array<int, 3> widths = meta_marketing::dailyColumnWidths(m_daily->viewport()->width());
    for (int i = 0; i < 3 && i < header->count(); ++i) {
        // Sections that already have their width are left alone, which saves needless layout work
        // and signals.
        if (header->sectionSize(i) != widths[i])
            header->resizeSection(i, widths[i]);
    }
    m_fittingColumns = false;
}

QWidget *MetaInsightsDashboard::buildHeader()
{
    auto *header = new QWidget;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(metaDashLabel(QStringLiteral("Korvelin traction"), 18, 900));
    titles->addWidget(metaDashLabel(QStringLiteral("Activity recorded by Korvelin, not Meta advertising results."), 13, 600,
                                    AppColors::textMuted));
    auto *button = new AppOutlinedButton(meta_marketing::rangeLabel(m_range));
    button->setObjectName(QStringLiteral("meta-range-button"));
    kitAccentIcon(button, LineIcon::event, 18);
    if (m_onPickRange) {
        // The button holds its own copy of the callback and does not read the member, which the
        // next setData replaces.
        const PickRange pick = m_onPickRange;
        button->setOnPressed([pick] { pick(); });
    }
    // Side by side, the titles take all the spare width and the button keeps its own; stacked, the
    // button stays left at its natural size.
    if (m_headerBeside) {
        auto *row = new QHBoxLayout(header);
        row->setContentsMargins(0, 0, 0, 0);
        row->addLayout(titles, 1);
        row->addWidget(button, 0, Qt::AlignVCenter);
    } else {
        auto *column = kitColumnLayout(header, 10);
        column->addLayout(titles);
        column->addWidget(button, 0, Qt::AlignLeft);
    }
    return header;
}

// Places the four counts in a grid whose width in tiles was chosen by rebuild. The count per row
// must be at least 1, as it divides the tile index.
QWidget *MetaInsightsDashboard::buildTiles(const bj::object &insights)
{
    struct Tile {
        LineIcon icon;
        const char *key;
        const char *label;
    };
    static const Tile tiles[] = {{LineIcon::checkCircle, "serverEvents", "Verified server events"},
                                 {LineIcon::touch, "clientEvents", "Client events"},
                                 {LineIcon::user, "uniqueCustomers", "Customer accounts"},
                                 {LineIcon::eye, "anonymousSessions", "Anonymous sessions"}};
    auto *host = new QWidget;
    host->setObjectName(QStringLiteral("meta-tiles"));
    auto *grid = new QGridLayout(host);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    for (int i = 0; i < 4; ++i) {
        auto *inner = new QWidget;
        auto *lines = kitColumnLayout(inner, 6);
        lines->addWidget(kitAccentIconView(tiles[i].icon, 22));
        QLabel *value = metaDashLabel(meta_marketing::countText(meta_marketing::numberAt(insights, tiles[i].key)), 24, 900);
        value->setObjectName(QStringLiteral("meta-tile-value"));
        lines->addWidget(value);
        lines->addWidget(metaDashLabel(QString::fromLatin1(tiles[i].label), 12.5, 700, AppColors::textMuted));
        lines->addStretch(1);
        // With 2 per row, tile 3 lands in row 1, column 1; with 4 per row all tiles share row 0.
        grid->addWidget(new OnboardingPanel(inner), i / m_tilesPerRow, i % m_tilesPerRow);
    }
    // Equal stretch keeps the columns equally wide, however long the numbers in them are.
    for (int c = 0; c < m_tilesPerRow; ++c)
        grid->setColumnStretch(c, 1);
    return host;
}

QWidget *MetaInsightsDashboard::buildNote(const bj::object &insights)
{
    auto *note = new QWidget;
    note->setObjectName(QStringLiteral("meta-context-note"));
    auto *row = new QHBoxLayout(note);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(8);
    row->addWidget(new LineIconView(LineIcon::info, QColor::fromRgba(AppColors::textMuted), 16), 0, Qt::AlignTop);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addWidget(metaDashLabel(
        QStringLiteral("Accounts and anonymous sessions are separate measures, not a combined count of people."), 12, 500,
        AppColors::textMuted));
    const auto first = insights.find("firstRecordedAt");
    // The line is optional: a missing, non-string or unparsable time leaves it out, and the rest
    // of the note still shows.
    if (first != insights.end() && first->value().is_string()) {
        const QDateTime at = QDateTime::fromString(jsonread::text(&first->value()), Qt::ISODateWithMs);
        if (at.isValid()) {
            QLabel *line = metaDashLabel(QStringLiteral("First activity: ")
                                             + QLocale(QLocale::English, QLocale::UnitedStates)
                                                   .toString(at.toUTC(), QStringLiteral("d MMM yyyy · h:mm AP"))
                                             + QStringLiteral(" UTC"),
                                         12, 500, AppColors::textMuted);
            line->setObjectName(QStringLiteral("meta-first-activity"));
            lines->addWidget(line);
        }
    }
    row->addLayout(lines, 1);
    return note;
}

QWidget *MetaInsightsDashboard::buildActions(const bj::object &insights)
{
    const QList<bj::object> rows = meta_marketing::rows(insights, "actions");
    QWidget *body = nullptr;
    if (rows.isEmpty()) {
        body = metaDashEmpty(QStringLiteral("No actions recorded in this period."));
    } else {
        // One maximum is taken over both groups, so a client bar and a server bar of the same
        // length stand for the same count.
        double largest = 0;
        for (const bj::object &row : rows)
            largest = std::max(largest, meta_marketing::numberAt(row, "count"));
        body = new QWidget;
        auto *column = kitColumnLayout(body, 8);
        // Client reported actions come first, then the verified ones; a group without rows gets no
        // heading.
        for (const bool verified : {false, true}) {
            QList<const bj::object *> group;
            for (const bj::object &row : rows) {
                const auto flag = row.find("serverVerified");
                // Only a real boolean true counts as verified. A missing flag or one of another
                // type puts the action among the client reported ones.
                const bool isVerified = flag != row.end() && flag->value().is_bool() && flag->value().get_bool();
                // The group points into rows, which stays unchanged and outlives it.
                if (isVerified == verified)
                    group.append(&row);
            }
            if (group.isEmpty())
                continue;
            auto *line = new QHBoxLayout;
            line->addWidget(new LineIconView(verified ? LineIcon::shield : LineIcon::touch, QColor::fromRgba(AppColors::textMuted), 16));
            line->addWidget(metaDashLabel(verified ? QStringLiteral("Verified by server") : QStringLiteral("Client reported"), 12, 800,
                                          AppColors::textMuted),
                            1);
            column->addLayout(line);
            for (const bj::object *row : std::as_const(group)) {
                const double count = meta_marketing::numberAt(*row, "count");
                const auto action = row->find("action");
                auto *top = new QHBoxLayout;
                top->addWidget(metaDashLabel(meta_marketing::words(action == row->end() ? QString() : jsonread::text(&action->value())),
                                             13.5, 700),
                               1);
                top->addWidget(metaDashLabel(meta_marketing::countText(count), 13.5, 800));
                column->addLayout(top);
                // A count of 50 against a largest of 200 gives 0.25. The test avoids dividing by
                // zero when all counts are 0, and the clamp turns a negative count into an empty
                // bar.
                const double fraction = largest > 0 ? std::clamp(count / largest, 0.0, 1.0) : 0;
                auto *bar = new MetaDashBar(fraction, verified ? 0.75 : 0.40);
                bar->setObjectName(QStringLiteral("meta-action-bar"));
                column->addWidget(bar);
            }
        }
    }
    return metaDashSection(LineIcon::trendingUp, QStringLiteral("Actions"), QStringLiteral("Event counts for the selected period."),
                           body, QStringLiteral("meta-actions"));
}

// Each JSON row becomes a panel of its own under its currency badge, and amounts of different
// currencies are never added together. The closing remark about unpaid orders shows even when
// there are no rows.
QWidget *MetaInsightsDashboard::buildValues(const bj::object &insights)
{
    const QList<bj::object> rows = meta_marketing::rows(insights, "values");
    auto *body = new QWidget;
    auto *column = kitColumnLayout(body, 10);
    if (rows.isEmpty())
        column->addWidget(metaDashEmpty(QStringLiteral("No order value recorded in this period.")));
    for (const bj::object &row : rows) {
        auto *inner = new QWidget;
        auto *lines = kitColumnLayout(inner, 8);
        const auto currency = row.find("currency");
        lines->addWidget(new OnboardingBadge(currency == row.end() ? QString() : jsonread::text(&currency->value())), 0,
                         Qt::AlignLeft);
        // The amounts are passed on in minor units, as the JSON keys say, and moneyText makes the
        // text. The lambda refers to this pass's layout, so it must not be kept beyond the loop
        // body.
        const auto valueRow = [&lines](const QString &label, double minor) {
            auto *line = new QHBoxLayout;
            line->addWidget(metaDashLabel(label, 13, 600, AppColors::textSecondary), 1);
            QLabel *amount = metaDashLabel(meta_marketing::moneyText(minor), 14, 800);
            amount->setObjectName(QStringLiteral("meta-amount"));
            amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            line->addWidget(amount, 1);
            lines->addLayout(line);
        };
        valueRow(QStringLiteral("Placed"), meta_marketing::numberAt(row, "placedOrderValueMinor"));
        auto *divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        divider->setStyleSheet(QStringLiteral("color:%1;").arg(AppColors::css(AppColors::borderLight)));
        lines->addWidget(divider);
        valueRow(QStringLiteral("Delivered"), meta_marketing::numberAt(row, "deliveredOrderValueMinor"));
        column->addWidget(new OnboardingPanel(inner, true));
    }
    column->addWidget(metaDashLabel(QStringLiteral("Placed value includes unpaid cash-on-delivery orders."), 12, 500,
                                    AppColors::textMuted));
    return metaDashSection(LineIcon::receipt, QStringLiteral("Order value"),
                           QStringLiteral("Placed and delivered orders, by currency."), body, QStringLiteral("meta-values"));
}

QWidget *MetaInsightsDashboard::buildDaily(const bj::object &insights)
{
    const auto zoneIt = insights.find("timezone");
    // A missing or null timezone falls back to UTC. The same zone picks the days and appears in
    // the subtitle, so the two cannot disagree.
    const QString zone = zoneIt == insights.end() || zoneIt->value().is_null() ? QStringLiteral("UTC")
                                                                               : jsonread::text(&zoneIt->value());
    // Filled before the table is measured below, because its height depends on the row count.
    // During a rebuild the previous table, if there is one, is still attached and sees this reset
    // too.
    m_dailyModel->setDays(meta_marketing::dayList(m_range, zone), meta_marketing::rows(insights, "daily"));
    auto *table = new QTableView;
    m_daily = table;
    table->setObjectName(QStringLiteral("meta-daily-table"));
    // The view does not take ownership of the model; its parent is the dashboard, so it survives
    // when the table is deleted.
    table->setModel(m_dailyModel);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(kMetaDailyRowHeight);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Stretch shares the width equally; the sections are sized from the viewport instead, here
    // rather than in the view's own resize handling, which a section change would re-enter.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->horizontalHeader()->setStretchLastSection(false);
    // Without this the style's minimum could widen a narrow column beyond its fitted width.
    table->horizontalHeader()->setMinimumSectionSize(0);
    table->horizontalHeader()->setHighlightSections(false);
    // The first resize of the viewport already passes through the filter, so the columns are
    // fitted without a separate call here.
    table->viewport()->installEventFilter(this);
    table->setShowGrid(false);
    table->setFrameShape(QFrame::NoFrame);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setAlternatingRowColors(true);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette pal = table->palette();
    pal.setColor(QPalette::Base, AppColors::of(AppColors::surfaceSubtle));
    pal.setColor(QPalette::AlternateBase, Qt::white);
    table->setPalette(pal);
    const int header = table->horizontalHeader()->sizeHint().height();
    // At most six days show at once and the rest scroll: 3 days give 3 * 40 = 120 below the
    // header, 30 days give 6 * 40 = 240.
    const int shown = std::min(6, int(m_dailyModel->rowCount()));
    table->setFixedHeight(header + shown * kMetaDailyRowHeight + 2);
    return metaDashSection(LineIcon::event, QStringLiteral("Daily activity"),
                           QStringLiteral("Server and client events · ") + zone, table, QStringLiteral("meta-daily"));
}

// Has no empty state of its own; rebuild calls it only when there are campaign rows.
QWidget *MetaInsightsDashboard::buildCampaigns(const QList<bj::object> &campaigns)
{
    auto *body = new QWidget;
    auto *column = kitColumnLayout(body, 8);
    for (const bj::object &row : campaigns) {
        auto *line = new QHBoxLayout;
        const auto id = row.find("campaignId");
        line->addWidget(metaDashLabel(id == row.end() ? QString() : jsonread::text(&id->value()), 13, 700), 1);
        line->addWidget(metaDashLabel(meta_marketing::countText(meta_marketing::numberAt(row, "clientEvents")) + QStringLiteral(" events"),
                                      13, 600, AppColors::textSecondary));
        column->addLayout(line);
    }
    return metaDashSection(LineIcon::label, QStringLiteral("Campaign labels"),
                           QStringLiteral("Client event labels, not Meta attribution or spend."), body, QStringLiteral("meta-campaigns"));
}

// Builds the new content completely, then swaps it for the old. All display state comes from the
// members that setData stored and from the current width, so it can run again at any time with the
// same outcome.
void MetaInsightsDashboard::rebuild()
{
    const int w = width();
    m_tilesPerRow = meta_marketing::tilesPerRow(w);
    m_sideBySide = meta_marketing::sectionsSideBySide(w);
    m_headerBeside = m_sideBySide;
    auto *content = new QWidget;
    auto *column = kitColumnLayout(content, 14);
    column->addWidget(buildHeader());
    if (!m_insights && m_loading) {
        column->addWidget(new MetaInsightsSkeleton);
    } else if (m_insights) {
        if (m_loading) {
            auto *progress = new QProgressBar;
            progress->setObjectName(QStringLiteral("meta-progress"));
            // A range of 0 to 0 makes the bar a busy indicator, as no real progress is known.
            progress->setRange(0, 0);
            progress->setTextVisible(false);
            progress->setFixedHeight(3);
            column->addWidget(progress);
        }
        const bj::object &insights = *m_insights;
        column->addWidget(buildTiles(insights));
        column->addWidget(buildNote(insights));
        // The sections are built before the layout is chosen, so both arrangements hold the same
        // widgets and only their placing differs.
        QWidget *actions = buildActions(insights);
        QWidget *values = buildValues(insights);
        QWidget *daily = buildDaily(insights);
        const QList<bj::object> campaignRows = meta_marketing::rows(insights, "campaigns");
        QWidget *campaigns = campaignRows.isEmpty() ? nullptr : buildCampaigns(campaignRows);
        if (m_sideBySide) {
            auto *row = new QHBoxLayout;
            row->setSpacing(12);
            // The columns share the width 6 to 5, so 1112 less the 12 gap gives about 600 and 500.
            // Top alignment keeps the actions panel at its own height when the right column is
            // taller.
            row->addWidget(actions, 6, Qt::AlignTop);
            auto *right = new QVBoxLayout;
            right->setSpacing(12);
            right->addWidget(values);
            right->addWidget(daily);
            if (campaigns)
                right->addWidget(campaigns);
            // Takes up the spare height when the actions panel is the taller side, so the
            // right-hand panels are not stretched.
            right->addStretch(1);
            row->addLayout(right, 5);
            column->addLayout(row);
        } else {
            column->addWidget(actions);
            column->addWidget(values);
            column->addWidget(daily);
            if (campaigns)
                column->addWidget(campaigns);
        }
    }
    // The deletion is immediate and takes the old table and range button with it, so a rebuild
    // must not be run from inside an event of a widget in the old content.
    if (m_content)
        delete m_content;
    m_content = content;
    m_column->addWidget(content);
}
