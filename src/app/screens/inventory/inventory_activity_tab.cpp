/*
 * Draws the inventory activity view: a top row with low-stock alerts and usage variance, and below
 * it a stock ledger with paging. Data is pulled from InventoryScreenModel whenever refresh() runs;
 * it compares the model's state with copies of what was last shown and rebuilds the top row on a
 * difference. The ledger takes another path: entries go into a list model, a delegate paints them,
 * and the list view grows to the height of its rows instead of scrolling. User actions go back as
 * detached tasks on the screen model, so their results become visible at a later refresh().
 */
#include "screens/inventory/inventory_activity_tab.h"

#include "screen_models/inventory/inventory_screen_model.h"
#include "screen_models/inventory/inventory_text.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/app_loading_buttons.h"
#include "screens/inventory/inventory_loading_skeleton.h"
#include "screens/inventory/inventory_view_kit.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_box.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace {

// Shared by the alert icon, the usage percentages and the ledger delegate. Both colors are
// computed once during static initialization, so they keep that value for the life of the process.
const QColor kActivityGreen = AppColors::of(AppColors::success);
const QColor kActivityRed = AppColors::of(AppColors::danger);

// A panel with a header row (icon tile, bold title, optional control) over its content.
QWidget *activityPanel(const QString &title, LineIcon icon, QWidget *control, QWidget *content,
                       QVBoxLayout **bodyOut = nullptr, QBoxLayout **headerOut = nullptr)
{
    // Builds the header as its own row above the content. The title takes the stretch, which
    // pushes a control to the right edge, including one added later through headerOut. The out
    // pointers stay usable as long as the panel's body exists.
    auto *body = new QWidget;
    auto *layout = kitColumnLayout(body, 12);
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new InventoryIconBox(icon, 42), 0, Qt::AlignVCenter);
    auto *titleLabel = kitText(title, 16, 900, AppColors::of(AppColors::textDark));
    titleLabel->setObjectName(QStringLiteral("inventory-activity-panel-title"));
    header->addWidget(titleLabel, 1);
    if (control)
        header->addWidget(control, 0, Qt::AlignVCenter);
    layout->addLayout(header);
    if (content)
        layout->addWidget(content);
    if (bodyOut)
        *bodyOut = layout;
    if (headerOut)
        *headerOut = header;
    return new InventoryPanel(body);
}

// The usage window's badge: a menu of the three windows.
class InventoryUsageBadge : public InventoryBadge
{
public:
    // The callback is kept by value and called with the chosen number of days. The badge never
    // changes its own text: a new window shows up when usagePanel() builds a fresh badge from the
    // model.
    InventoryUsageBadge(int days, std::function<void(int)> onChoose)
        : InventoryBadge(QString::number(days) + QStringLiteral(" DAYS"), QColor::fromRgba(AppColors::textMuted)),
          m_onChoose(std::move(onChoose))
    {
        setObjectName(QStringLiteral("inventory-usage-period"));
        setToolTip(QStringLiteral("Change reporting period"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            openMenu();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return)
            openMenu();
        else
            InventoryBadge::keyPressEvent(event);
    }

private:
    void openMenu()
    {
        // The menu is a child of the badge and also deletes itself on closing, so repeated
        // openings don't pile up hidden menus. popup() returns at once, which is why the choice
        // arrives through the action's callback and not as a result here.
        auto *menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("inventory-usage-period-menu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const QList<QPair<QString, int>> choices{{QStringLiteral("Last 7 days"), 7},
                                                 {QStringLiteral("Last 30 days"), 30},
                                                 {QStringLiteral("Last 90 days"), 90}};
        for (const auto &[text, days] : choices) {
            // Copied into a plain variable because a structured binding can't be captured by a
            // lambda before C++20. Each action thus holds its own number, for example 30 for "Last
            // 30 days".
            const int chosen = days;
            menu->addAction(text, this, [this, chosen] {
                if (m_onChoose)
                    m_onChoose(chosen);
            });
        }
        menu->popup(mapToGlobal(QPoint(0, height())));
    }

    std::function<void(int)> m_onChoose;
};

// One alert as icon, name and stock line. An observed 3 against a threshold of 10 in kg reads "3 /
// 10 kg", with the unit written once for both numbers.
QWidget *alertRow(const InventoryAlert &alert)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(10);
    auto *icon = new QLabel;
    icon->setPixmap(LineIcons::icon(LineIcon::warning, kActivityRed, 20).pixmap(20, 20));
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(kitText(alert.ingredientName, 14, 800, AppColors::of(AppColors::textDark)));
    texts->addWidget(kitText(inventory::quantity(alert.observedQuantity) + QStringLiteral(" / ")
                                 + inventory::quantity(alert.thresholdQuantity) + u' ' + alert.baseUnit,
                             12.5, 600, AppColors::of(AppColors::textMuted)));
    layout->addLayout(texts, 1);
    return row;
}

// One ingredient with its theoretical and actual usage on the left and the variance percentage on
// the right. The unit follows the actual amount and stands for both.
QWidget *usageRow(const InventoryUsageIngredient &ingredient)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("inventory-usage-row"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(kitText(ingredient.ingredientName, 14, 800, AppColors::of(AppColors::textDark)));
    texts->addWidget(kitText(QStringLiteral("Theoretical ") + inventory::quantity(ingredient.theoreticalUsage)
                                 + QStringLiteral(" \u2022 Actual ")
                                 + inventory::quantity(ingredient.actualUsage) + u' ' + ingredient.baseUnit,
                             12.5, 600, AppColors::of(AppColors::textMuted)));
    layout->addLayout(texts, 1);
    // The color follows the sign of the absolute variance, while the text comes from
    // variancePercent. A variance of exactly zero counts as green.
    auto *percent = kitText(inventory::variancePercentText(ingredient.variancePercent), 14, 900, ingredient.variance > 0 ? kActivityRed : kActivityGreen);
    percent->setObjectName(QStringLiteral("inventory-usage-variance"));
    layout->addWidget(percent, 0, Qt::AlignVCenter);
    return row;
}

// Stacks ready-made rows in list order. Adding them to the host's layout makes the host their
// parent, so deleting the host deletes the rows too.
QWidget *rowsOf(const QList<QWidget *> &rows)
{
    auto *host = new QWidget;
    auto *layout = kitColumnLayout(host, 6);
    for (QWidget *row : rows)
        layout->addWidget(row);
    return host;
}

// A plain dot inset by two units on each side, used as the load-more button's icon while a page is
// loading.
QIcon activityBusyDot()
{
    return paintedIcon(14, [](QPainter &painter, const QRectF &box) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(AppColors::textMuted));
        painter.drawEllipse(box.adjusted(2, 2, -2, -2));
    });
}

} // namespace

// ---- ledger model ---------------------------------------------------------------------------

void InventoryLedgerListModel::setEntries(const QList<InventoryLedgerEntry> &entries)
{
    // Picks the cheapest correct notification for the view. If the new list starts with the ids
    // already shown and is longer, it is treated as an appended page and becomes a row insertion,
    // which keeps the existing rows in place. Anything else, such as a shorter list, a changed
    // order or a first fill, resets the model unless the list is the very same one.
    const qsizetype shown = m_entries.size();
    bool extends = entries.size() > shown && shown > 0;
    for (qsizetype i = 0; extends && i < shown; ++i)
        extends = entries.at(i).id == m_entries.at(i).id;
    if (extends) {
        // The range is inclusive: with 3 rows shown and 5 entries coming in, rows 3 to 4 are
        // announced. The assignment must sit between the begin and end calls, since the view asks
        // for the new row count once the insertion ends.
        beginInsertRows(QModelIndex(), int(shown), int(entries.size() - 1));
        m_entries = entries;
        endInsertRows();
        return;
    }
    // QList shares its buffer between copies, so an equal data pointer and size mean the list
    // hasn't changed since it was stored. This avoids a reset on refreshes caused by other parts
    // of the screen.
    if (entries.constData() == m_entries.constData() && entries.size() == shown)
        return;
    beginResetModel();
    m_entries = entries;
    endResetModel();
}

int InventoryLedgerListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has rows only under the invalid root index; returning the count for a real row
    // would make every entry look like a parent.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QString InventoryLedgerListModel::subtitleOf(const InventoryLedgerEntry &entry)
{
    // The movement type is always present, while reason and time are appended together with their
    // bullet only if set, so a missing part leaves no dangling separator.
    QString text = inventory::human(entry.movementType);
    if (!entry.reason.isEmpty())
        text += QStringLiteral(" \u2022 ") + entry.reason;
    if (entry.occurredAt)
        text += QStringLiteral(" \u2022 ") + inventory::ledgerTime(*entry.occurredAt);
    return text;
}

QString InventoryLedgerListModel::amountOf(const InventoryLedgerEntry &entry)
{
    // Zero counts as incoming and gets a plus sign, matching incomingRole below. Keep both tests
    // the same, or the sign and the badge color will disagree. A negative delta gets no prefix
    // here.
    const bool incoming = entry.quantityDelta >= 0;
    return (incoming ? QStringLiteral("+") : QString()) + inventory::quantity(entry.quantityDelta) + u' '
        + entry.baseUnit;
}

QVariant InventoryLedgerListModel::data(const QModelIndex &index, int role) const
{
    // Rejects stale rows past the end before the entry is read.
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const InventoryLedgerEntry &entry = m_entries.at(index.row());
    switch (role) {
    case titleRole:
        return entry.ingredientName;
    case subtitleRole:
        return subtitleOf(entry);
    case amountRole:
        return amountOf(entry);
    case incomingRole:
        return entry.quantityDelta >= 0;
    case Qt::AccessibleTextRole:
    case Qt::DisplayRole:
        // The delegate paints from the custom roles, so this joined sentence is what accessibility
        // tools and generic readers of the display role get: name, subtitle and amount in one
        // string.
        return QString(entry.ingredientName + QStringLiteral(", ") + subtitleOf(entry) + QStringLiteral(", ")
                       + amountOf(entry));
    default:
        return {};
    }
}

// ---- ledger delegate ------------------------------------------------------------------------

QSize InventoryLedgerDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The height is the same for every row, which the list depends on twice: for its uniform item
    // sizes and for computing its total height from the row count.
    return QSize(option.rect.width(), rowHeight);
}

void InventoryLedgerDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    // The painter is shared with the view and the other rows, so pen, brush, font and render hints
    // are put back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const bool incoming = index.data(InventoryLedgerListModel::incomingRole).toBool();
    const QColor tone = incoming ? kActivityGreen : kActivityRed;
    const QRectF badge(r.left(), r.top() + (r.height() - 36) / 2.0, 36, 36);
    painter->setPen(Qt::NoPen);
    painter->setBrush(incoming ? AppColors::of(AppColors::successTint) : AppColors::of(AppColors::dangerTint));
    painter->drawEllipse(badge);
    painter->setPen(QPen(tone, 2.2, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = badge.center();
    // The horizontal stroke alone is a minus; the vertical stroke added for incoming entries turns
    // it into a plus.
    painter->drawLine(QPointF(c.x() - 6, c.y()), QPointF(c.x() + 6, c.y()));
    if (incoming)
        painter->drawLine(QPointF(c.x(), c.y() - 6), QPointF(c.x(), c.y() + 6));

    static thread_local QFont titleFont;
    static thread_local QFont subtitleFont;
    static thread_local QFont amountFont;
    // Set again on each paint, so the row always uses what AppTypography returns now, not what it
    // returned at the first call.
    titleFont = AppTypography::font(14, 800);
    subtitleFont = AppTypography::font(12.5, 600);
    amountFont = AppTypography::font(14, 900);
    const QString amount = index.data(InventoryLedgerListModel::amountRole).toString();
    const QFontMetrics amountMetrics(amountFont);
    // The amount is measured first because it is never shortened; title and subtitle share
    // whatever width is left.
    const int amountWidth = amountMetrics.horizontalAdvance(amount);
    painter->setFont(amountFont);
    painter->setPen(tone);
    painter->drawText(QRect(r.right() - amountWidth, r.top(), amountWidth + 1, r.height()),
                      Qt::AlignVCenter | Qt::AlignRight, amount);

    const int left = r.left() + 36 + 12;
    // Leaves 12 pixels between text and amount. In a row from x 0 to 299 with an amount 60 wide,
    // the text starts at 48 and gets 299 - 60 - 12 - 48 = 179. The clamp keeps a very narrow row
    // from producing a negative width.
    const int textWidth = std::max(0, r.right() - amountWidth - 12 - left);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    const int titleTop = r.top() + 8;
    painter->setFont(titleFont);
    painter->setPen(QColor::fromRgba(AppColors::textDark));
    painter->drawText(QRect(left, titleTop, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(index.data(InventoryLedgerListModel::titleRole).toString(), Qt::ElideRight,
                                              textWidth));
    // The subtitle wraps onto a second line at most, the rest cut with an ellipsis.
    const QString subtitle = index.data(InventoryLedgerListModel::subtitleRole).toString();
    painter->setFont(subtitleFont);
    painter->setPen(QColor::fromRgba(AppColors::textMuted));
    int top = titleTop + titleMetrics.height() + 1;
    QString rest = subtitle;
    for (int line = 0; line < 2 && !rest.isEmpty(); ++line) {
        QString shown;
        // The second line always takes the whole remainder and elides it. The first line does so
        // only when everything fits, and clearing the rest then ends the loop.
        if (line == 1 || subtitleMetrics.horizontalAdvance(rest) <= textWidth) {
            shown = subtitleMetrics.elidedText(rest, Qt::ElideRight, textWidth);
            rest.clear();
        } else {
            qsizetype cut = rest.size();
            // Steps back from space to space until the part before it fits. If only "Count fix" of
            // "Count fix note" fits, cut goes from 14 to 9, this line shows "Count fix", and
            // trimming the rest leaves "note" for the next one.
            while (cut > 0 && subtitleMetrics.horizontalAdvance(rest.left(cut)) > textWidth)
                cut = rest.lastIndexOf(u' ', cut - 1);
            if (cut <= 0)
                cut = 1;
            shown = rest.left(cut);
            rest = rest.mid(cut).trimmed();
        }
        painter->drawText(QRect(left, top, textWidth, subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          shown);
        top += subtitleMetrics.height();
    }
    painter->restore();
}

// ---- full-height list -----------------------------------------------------------------------

InventoryFullHeightList::InventoryFullHeightList(QWidget *parent)
    : QListView(parent)
{
    setFrameShape(QFrame::NoFrame);
    // Valid only while the delegate returns one height for all rows; it lets the view measure a
    // single item instead of each one.
    setUniformItemSizes(true);
    // Both scroll bars stay off because the widget is made as tall as its content, leaving
    // vertical scrolling to whatever contains the tab.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows are for reading only, so they take neither selection nor keyboard focus.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

QSize InventoryFullHeightList::sizeHint() const
{
    // Works without a model too, giving a height of zero. The width of 200 is just a hint, as the
    // horizontal policy is expanding.
    const int rows = model() ? model()->rowCount() : 0;
    return QSize(200, rows * InventoryLedgerDelegate::rowHeight);
}

QSize InventoryFullHeightList::minimumSizeHint() const
{
    return sizeHint();
}

void InventoryFullHeightList::fitRows()
{
    // Has to run after each change in the row count, since a fixed height doesn't follow the model
    // by itself. The tab connects it to both signals that setEntries() can cause.
    setFixedHeight(sizeHint().height());
}

// ---- the tab --------------------------------------------------------------------------------

InventoryActivityTab::InventoryActivityTab(InventoryScreenModel *model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("inventory-activity-tab"));
    auto *layout = kitColumnLayout(this, 12);
    auto *topHost = new QWidget;
    // Kept as a QBoxLayout, not a QHBoxLayout, because resizeEvent() switches its direction. Its
    // panels are added later by rebuildTop().
    m_top = new QBoxLayout(QBoxLayout::LeftToRight, topHost);
    m_top->setContentsMargins(0, 0, 0, 0);
    m_top->setSpacing(12);
    layout->addWidget(topHost);

    m_ledgerModel = new InventoryLedgerListModel(this);
    m_ledgerView = new InventoryFullHeightList;
    m_ledgerView->setObjectName(QStringLiteral("inventory-ledger-list"));
    m_ledgerView->setAccessibleName(QStringLiteral("Stock ledger"));
    m_ledgerView->setItemDelegate(new InventoryLedgerDelegate(m_ledgerView));
    m_ledgerView->setModel(m_ledgerModel);
    // Connected before the first refresh(), so the initial fill already sizes the list.
    connect(m_ledgerModel, &QAbstractItemModel::rowsInserted, m_ledgerView, &InventoryFullHeightList::fitRows);
    connect(m_ledgerModel, &QAbstractItemModel::modelReset, m_ledgerView, &InventoryFullHeightList::fitRows);
    auto *ledgerContent = new QWidget;
    auto *ledgerColumn = kitColumnLayout(ledgerContent, 0);
    m_ledgerEmpty = new InventoryInlineEmpty(QStringLiteral("No stock movements recorded yet."));
    ledgerColumn->addWidget(m_ledgerEmpty);
    ledgerColumn->addWidget(m_ledgerView);
    auto *ledger = activityPanel(QStringLiteral("Stock ledger"), LineIcon::table, nullptr, ledgerContent, &m_ledgerBody,
                                 &m_ledgerHeader);
    ledger->setObjectName(QStringLiteral("inventory-ledger-panel"));
    layout->addWidget(ledger);
    layout->addStretch(1);
    refresh();
}

QWidget *InventoryActivityTab::alertsPanel()
{
    QWidget *content = nullptr;
    // Failure is tested before emptiness; otherwise a failed load with no alerts would claim that
    // there are none.
    if (m_model->alertsFailed()) {
        content = new InventoryInlineEmpty(QStringLiteral("Low-stock alerts could not be loaded."));
    } else if (m_model->alerts().isEmpty()) {
        content = new InventoryInlineEmpty(QStringLiteral("No open low-stock alerts."));
    } else {
        QList<QWidget *> rows;
        for (const InventoryAlert &alert : m_model->alerts())
            rows.append(alertRow(alert));
        content = rowsOf(rows);
    }
    auto *panel = activityPanel(QStringLiteral("Low-stock alerts"), LineIcon::warning, nullptr, content);
    panel->setObjectName(QStringLiteral("inventory-alerts-panel"));
    return panel;
}

QWidget *InventoryActivityTab::usagePanel()
{
    const int days = m_model->usageDays();
    // The badge's callback may run after the screen model is gone, so it holds a guarded pointer
    // and checks it on each choice instead of capturing the tab.
    QPointer<InventoryScreenModel> model(m_model);
    auto *badge = new InventoryUsageBadge(days, [model](int chosen) {
        if (model)
            runDetached(model->changeUsagePeriod(chosen), "inventory: usage window");
    });
    QWidget *content = nullptr;
    const std::optional<InventoryUsageReport> &usage = m_model->usage();
    // Loading wins over failure and over an older report, so after a change of window the skeleton
    // replaces numbers that belong to the previous period. A missing report and one without
    // ingredients share the same note.
    if (m_model->usageLoading()) {
        content = new InventoryUsageLoadingSkeleton;
    } else if (m_model->usageFailed()) {
        content = new InventoryInlineEmpty(QStringLiteral("Inventory usage could not be loaded."));
    } else if (!usage || usage->ingredients.isEmpty()) {
        content = new InventoryInlineEmpty(QStringLiteral("No inventory usage is available yet."));
    } else {
        QList<QWidget *> rows;
        // Shows the first usageRowsShown ingredients in the order of the report; the rest are left
        // out without a hint.
        for (qsizetype i = 0; i < usage->ingredients.size() && i < InventoryScreenModel::usageRowsShown; ++i)
            rows.append(usageRow(usage->ingredients.at(i)));
        content = rowsOf(rows);
    }
    auto *panel = activityPanel(QString::number(days) + QStringLiteral("-day usage"), LineIcon::trendingUp, badge,
                                content);
    panel->setObjectName(QStringLiteral("inventory-usage-panel"));
    return panel;
}

void InventoryActivityTab::rebuildTop()
{
    // Both pointers are null on the first build. Old panels leave the layout at once so they take
    // no space, but are destroyed later from the event loop, so a rebuild reached from the old
    // badge's own callback doesn't delete it while its code is running.
    for (QWidget *old : {m_alerts, m_usage}) {
        if (old) {
            m_top->removeWidget(old);
            old->hide();
            old->deleteLater();
        }
    }
    m_alerts = alertsPanel();
    m_usage = usagePanel();
    m_top->addWidget(m_alerts, 1, Qt::AlignTop);
    m_top->addWidget(m_usage, 1, Qt::AlignTop);
    // Qt doesn't immediately show children added to a parent that is already visible, so both are
    // shown explicitly.
    m_alerts->show();
    m_usage->show();
}

void InventoryActivityTab::refresh()
{
    if (!m_model)
        return;
    // Order is ledger, alerts, usage. The check below uses just the last two, as the ledger isn't
    // part of the top row.
    const bool failures[3] = {m_model->ledgerFailed(), m_model->alertsFailed(), m_model->usageFailed()};
    const std::optional<InventoryUsageReport> &usage = m_model->usage();
    // Compares buffers, not contents. The stored copy shares the model's buffer and keeps it
    // alive, so its address can't be reused by a new list, and a write on the model's side has to
    // detach to a new one. Equal has_value() results are established first, which makes reading
    // m_shownUsage safe when usage is set.
    const bool usageChanged = usage.has_value() != m_shownUsage.has_value()
        || (usage && usage->ingredients.constData() != m_shownUsage->ingredients.constData());
    if (!m_topBuilt || usageChanged || m_model->alerts().constData() != m_shownAlerts.constData()
        || m_model->alerts().size() != m_shownAlerts.size() || m_model->usageDays() != m_shownDays
        || m_model->usageLoading() != m_shownUsageLoading || failures[1] != m_shownFailures[1]
        || failures[2] != m_shownFailures[2]) {
        // Remember what is being shown before rebuilding. Any new input to the top panels needs
        // both a comparison above and a copy here, or its changes won't appear.
        m_topBuilt = true;
        m_shownAlerts = m_model->alerts();
        m_shownUsage = usage;
        m_shownDays = m_model->usageDays();
        m_shownUsageLoading = m_model->usageLoading();
        for (int i = 0; i < 3; ++i)
            m_shownFailures[i] = failures[i];
        rebuildTop();
    }
    // Runs on every refresh, since setEntries() and the button state do their own change checks.
    refreshLedger();
}

void InventoryActivityTab::refreshLedger()
{
    m_ledgerModel->setEntries(m_model->ledger());
    const bool empty = m_model->ledger().isEmpty();
    auto *emptyNote = static_cast<InventoryInlineEmpty *>(m_ledgerEmpty);
    if (empty) {
        auto *note = new InventoryInlineEmpty(m_model->ledgerFailed()
                                                  ? QStringLiteral("The stock ledger could not be loaded.")
                                                  : QStringLiteral("No stock movements recorded yet."));
        if (note->text() != emptyNote->text()) {
            delete m_ledgerBody->replaceWidget(m_ledgerEmpty, note);
            m_ledgerEmpty->deleteLater();
            m_ledgerEmpty = note;
        } else {
            delete note;
        }
    }
    // Exactly one of the note and the list is visible.
    m_ledgerEmpty->setVisible(empty);
    m_ledgerView->setVisible(!empty);

    const bool more = m_model->hasMoreLedger();
    const bool loadingMore = m_model->loadingMoreLedger();
    // On the last page the button is hidden but kept, so it can return if a later ledger has more
    // entries. If there was never a second page, it is never created.
    if (!more) {
        if (m_loadMore)
            m_loadMore->hide();
        return;
    }
    auto *button = static_cast<AppTextButton *>(m_loadMore);
    if (!button) {
        button = new AppTextButton;
        button->setObjectName(QStringLiteral("inventory-ledger-load-more"));
        m_loadMore = button;
        m_ledgerHeader->addWidget(button, 0, Qt::AlignVCenter);
        // Stores the opposite of the current state so that the check below is sure to differ and
        // gives the new button its text, icon and action.
        m_shownLoadingMore = !loadingMore;
    }
    if (m_shownLoadingMore != loadingMore) {
        m_shownLoadingMore = loadingMore;
        if (loadingMore) {
            button->setText(QStringLiteral("Loading\u2026"));
            button->setIcon(activityBusyDot());
            // The action is removed while a page is loading and set again afterwards, so that
            // presses in between don't request another page.
            button->clearAction();
        } else {
            button->setText(QStringLiteral("Load more"));
            button->setIcon(QIcon());
            QPointer<InventoryScreenModel> model(m_model);
            button->setOnPressed([model] {
                if (model)
                    runDetached(model->loadMoreLedger(), "inventory: ledger page");
            });
        }
    }
    button->show();
}

void InventoryActivityTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A width equal to sideBySideFrom already counts as side by side. The layout is touched only
    // when the threshold is crossed, and turning its direction keeps the existing panels instead
    // of rebuilding them.
    const bool side = width() >= sideBySideFrom;
    if (side == m_sideBySide)
        return;
    m_sideBySide = side;
    m_top->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}
