/*
 * Builds the catalog transfer page from its model and passes the user's choices back to it. When
 * the model signals a change, the screen queues one pass that compares a key of what is on show
 * with the key of the page last built, then either rebuilds the panels or refreshes just the row
 * list. Callbacks inside the panels call the model, whose next change brings the next page. The
 * row list and, within one scope, the search field outlive rebuilds, so they are detached before
 * the old page is dropped. The confirm and rename dialogs are coroutines that resolve to the
 * user's answer.
 */
#include "screens/catalog_transfers_screen.h"

#include "navigation/app_navigator.h"
#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "utils/helper/local_time.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/admin_dropdowns.h"
#include "widgets/app_back_button.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/kit/kit_box.h"
#include "screens/catalog_transfers/catalog_transfer_ui.h"
#include "widgets/line_icons.h"
#include "widgets/onboarding_form_dialog.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_busy_bar.h"
#include "widgets/kit/kit_flow_box.h"
#include "widgets/kit/kit_scroll.h"
#include "widgets/kit/kit_dialog.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QBoxLayout>
#include <QEasingCurve>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

const QColor kTransfersGreen(0x16, 0xA3, 0x4A);

QLabel *transfersSelectable(const QString &text)
{
    QLabel *label = kitWrappedText(text, 13, 600, AppColors::of(AppColors::textDark));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Reads a field as display text. A missing key and a JSON null both give an empty string, which
// callers take as "not there"; a string comes back without quotes, and other types go through
// jsonTextForm, so a numeric id can still be shown and compared.
QString transfersField(const bj::object &row, std::string_view key)
{
    const bj::value *value = row.if_contains(key);
    if (!value || value->is_null())
        return {};
    return value->is_string() ? qstr(value->as_string()) : jsonTextForm(*value);
}

// Just a JSON boolean true counts. A missing key, null, the number 1 or the string "true" all read
// as false.
bool transfersFlag(const bj::object &row, std::string_view key)
{
    const bj::value *value = row.if_contains(key);
    return value && value->is_bool() && value->as_bool();
}

QWidget *transfersRow(const QList<QWidget *> &items, int spacing = 8)
{
    return kitFlowBox(items, spacing, spacing);
}

QIcon transfersIcon(LineIcon icon)
{
    return LineIcons::icon(icon, QColor::fromRgba(AppColors::textDark), 18);
}

// The result multiplies row and list heights, so a zero or negative factor falls back to 1 instead
// of collapsing them.
double transfersRowScale()
{
    const double scale = AppTypography::textScaleFactor();
    return scale > 0 ? scale : 1;
}

// A form dialog whose primary and secondary buttons close it with their own answers.
class TransfersDialog : public OnboardingFormDialog
{
public:
    TransfersDialog(OnboardingFormDialogOptions options, QWidget *body)
        : OnboardingFormDialog(std::move(options), body)
    {
    }
};

} // namespace

// ---- Rows ---------------------------------------------------------------------------------

CatalogTransferRowsModel::CatalogTransferRowsModel(CatalogTransfersModel *state, QObject *parent)
    : QAbstractListModel(parent), m_state(state)
{
}

// Takes a fresh snapshot of the positions, within the state's rows, that pass the current filter.
// It has to run whenever the state's rows or query change, because rowCount() and data() work from
// the snapshot. The assignment sits between the two reset calls so that attached views drop what
// they remembered about the old rows. Without a state the list is empty.
void CatalogTransferRowsModel::refresh()
{
    beginResetModel();
    m_visible = m_state ? m_state->visibleRows() : QList<qsizetype>();
    endResetModel();
}

// Announces a change of the selection role for the whole list, without a reset, so the view keeps
// its place. An empty list has no last row to name, hence the check.
void CatalogTransferRowsModel::repaintMarks()
{
    if (!m_visible.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_visible.size()) - 1), {selectedRole});
}

// The list is flat: a valid parent is itself a row, and rows have no children.
int CatalogTransferRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_visible.size());
}

// Maps a row of the view to a row of the state in two steps. With m_visible holding 0, 3 and 5,
// view row 1 gives the state's row 3. There is no check here: the state must exist and both
// positions must be in range, which data() makes sure of before calling.
const bj::object &CatalogTransferRowsModel::rowAt(int row) const
{
    return m_state->rows().at(m_visible.at(row));
}

QVariant CatalogTransferRowsModel::data(const QModelIndex &index, int role) const
{
    // The last test covers the time between a model change and the queued refresh(). The snapshot
    // may then still hold position 9 while the state has shrunk to 4 rows; such a row gives an
    // empty value instead of reading past the end.
    if (!m_state || !index.isValid() || index.row() >= m_visible.size() || m_visible.at(index.row()) >= m_state->rows().size())
        return {};
    const bj::object &row = rowAt(index.row());
    const QString id = CatalogTransfersModel::idOf(row);
    switch (role) {
    case Qt::DisplayRole:
        return CatalogTransfersModel::nameOf(row);
    case idRole:
        return id;
    case selectedRole:
        // Read from the live state and not from the snapshot, so a repaint shows the current mark
        // even before the next refresh().
        return m_state->selected().contains(id);
    // The second line of a row. An inactive item in the category "Drinks" reads "Drinks ·
    // Inactive"; an active item without a category gives an empty string, and the delegate then
    // centres the name alone. Category rows get a fixed sentence in place of a category name,
    // worded by whether settings or records are copied.
    case subtitleRole: {
        QStringList parts;
        if (m_state->resourceType() == u"CATEGORIES") {
            parts << (m_state->settingsMode() ? QStringLiteral("Includes items in this branch category")
                                              : QStringLiteral("Includes subcategories and items"));
        } else if (const QString category = transfersField(row, "categoryName"); !category.isEmpty()) {
            parts << category;
        }
        if (!CatalogTransfersModel::isActive(row))
            parts << QStringLiteral("Inactive");
        return parts.join(QStringLiteral(" · "));
    }
    // The checkbox is painted and is no widget of its own, so the selected state has to be spoken
    // as part of the row's text.
    case Qt::AccessibleTextRole:
        return QString(CatalogTransfersModel::nameOf(row)
                       + (m_state->selected().contains(id) ? QStringLiteral(", selected") : QStringLiteral(", not selected")));
    default:
        return {};
    }
}

QSize CatalogTransferRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // No width of its own: the list gives each row the viewport's width. A width taken from the
    // view once would outlast the vertical scroll bar's arrival and push the rows past the edge.
    return {0, int(std::lround(rowHeight * transfersRowScale())) + gap};
}

// Draws one row as a card with a checkbox, a title and an optional subtitle. Everything is read
// through the index's roles, so the delegate needs no access to the state. The painter is shared
// with the other rows, which is why its state is saved first and restored at the end; an early
// return in between would leak pen, brush and font into the next row.
void CatalogTransferRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel border on pixel centres and inside the row. The
    // bottom also gives up the gap, which becomes the space between cards: a row rectangle of 300
    // by 76 yields a box 299 wide and 75 less the gap high.
    const QRectF box = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5 - gap);
    const bool selected = index.data(CatalogTransferRowsModel::selectedRole).toBool();
    const QColor accent = AppColors::accent();
    if (selected) {
        painter->setPen(QPen(AppColors::over(accent, 0.30), 1));
        painter->setBrush(AppColors::over(accent, 0.09));
    } else {
        painter->setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
        painter->setBrush(AppColors::of(AppColors::surfaceSubtle));
    }
    painter->drawRoundedRect(box, 12, 12);
    // The checkbox.
    const QRectF check(box.left() + 14, box.center().y() - 10, 20, 20);
    painter->setPen(QPen(selected ? accent : AppColors::of(AppColors::textSubtle), 2));
    painter->setBrush(selected ? accent : QColor(Qt::white));
    painter->drawRoundedRect(check, 5, 5);
    if (selected)
        LineIcons::paint(*painter, LineIcon::check, check.adjusted(3, 3, -3, -3), Qt::white);
    // Text starts 48 pixels into the box: 14 of margin, 20 of checkbox and 14 of space. With 14
    // more kept free at the right, a box 299 wide leaves 237 for the text, and longer text is
    // elided to that width.
    const double x = check.right() + 14;
    const double width = box.right() - 14 - x;
    const QFont title = AppTypography::font(14, 700, option.widget);
    const QFont small = AppTypography::font(12, AppTypography::bodyWeight, option.widget);
    const QString subtitle = index.data(CatalogTransferRowsModel::subtitleRole).toString();
    const QFontMetricsF titleMetrics(title);
    const QFontMetricsF smallMetrics(small);
    // The height of both lines together, used to centre them as one block. With line heights of 20
    // and 16 the block is 39, so the title starts 19.5 above the middle. The 3 between the lines
    // appears again where y moves down to the subtitle, and the two must stay equal or the block
    // sits off centre.
    const double block = titleMetrics.height() + (subtitle.isEmpty() ? 0 : smallMetrics.height() + 3);
    double y = box.center().y() - block / 2;
    painter->setFont(title);
    painter->setPen(QColor::fromRgba(AppColors::textDark));
    painter->drawText(QRectF(x, y, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
    if (!subtitle.isEmpty()) {
        y += titleMetrics.height() + 3;
        painter->setFont(small);
        painter->setPen(QColor::fromRgba(AppColors::textMuted));
        painter->drawText(QRectF(x, y, width, smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          smallMetrics.elidedText(subtitle, Qt::ElideRight, width));
    }
    painter->restore();
}

// ---- Screen -------------------------------------------------------------------------------

CatalogTransfersScreen::CatalogTransfersScreen(CatalogTransferService *service, QWidget *parent)
    : AdaptiveAdminScaffold(parent), m_model(new CatalogTransfersModel(this, service, this))
{
    setObjectName(QStringLiteral("catalog-transfers-screen"));
    m_bar = new AppHeaderBar(QStringLiteral("Catalog transfers"));
    m_bar->setLeading(new AppBackButton);
    m_bar->titleLabel()->setWordWrap(true);
    m_bar->setBarHeight(toolbarHeightFor(AppTypography::textScaleFactor()));
    setAppBar(m_bar);
    setShowBranchSwitcher(false);
    setMaxContentWidths(1080, 1220);

    m_scroll = kitPageScroll(QStringLiteral("catalog-transfers-scroll"));
    setBody(m_scroll);

    // The row model, the view and its delegate are made once. rebuild() moves this same view from
    // one page to the next, so its model, settings and click connection do not have to be set up
    // again.
    m_rows = new CatalogTransferRowsModel(m_model, this);
    m_rowsView = new QListView;
    m_rowsView->setObjectName(QStringLiteral("catalog-transfers-rows"));
    m_rowsView->setAccessibleName(QStringLiteral("Catalog content"));
    m_rowsView->setModel(m_rows);
    m_rowsView->setItemDelegate(new CatalogTransferRowDelegate(m_rowsView));
    m_rowsView->setFrameShape(QFrame::NoFrame);
    // Qt's own selection is switched off because the marks belong to the transfer model: a click
    // toggles the row there and the delegate paints the result.
    m_rowsView->setSelectionMode(QAbstractItemView::NoSelection);
    m_rowsView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // This holds because the delegate's size hint is the same for all rows. It lets the view
    // measure one row instead of up to a thousand; rows of differing height would be laid out
    // wrongly with it on.
    m_rowsView->setUniformItemSizes(true);
    m_rowsView->viewport()->setAutoFillBackground(false);
    // The new mark is the opposite of the one the row shows now. While an action runs the click is
    // dropped, so the selection cannot shift under a request in progress.
    connect(m_rowsView, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (!m_model->busy())
            m_model->toggleRow(index.data(CatalogTransferRowsModel::idRole).toString(),
                               !index.data(CatalogTransferRowsModel::selectedRole).toBool());
    });

    // Connected before start(), so a change signalled from inside start() is not missed. The
    // direct rebuild() below then gives the page its first content without waiting for the event
    // loop.
    connect(m_model, &CatalogTransfersModel::changed, this, &CatalogTransfersScreen::onChanged);
    // Chips, icons and labels take their colours when they are built, so new colours need new
    // widgets. This calls rebuild() directly because the page key holds no colours, and
    // onChanged() would see nothing to do.
    kitOnPaletteChange(this, [this] { rebuild(); });
    m_model->start();
    rebuild();
}

CatalogTransfersScreen::~CatalogTransfersScreen()
{
    m_model->dispose();
    // The kept widgets may be outside the page's tree at this moment.
    if (m_rowsView && !m_rowsView->parent())
        delete m_rowsView;
    if (m_search && !m_search->parent())
        delete m_search;
}

// Lets the bar grow with larger text, within limits. A text scale of 2 gives one and a half times
// the default height, and a scale of 0.8 still gives the full default height.
int CatalogTransfersScreen::toolbarHeightFor(double textScale)
{
    return int(std::lround(AppHeaderBar::defaultHeight * std::clamp(textScale, 1.0, 1.5)));
}

void CatalogTransfersScreen::showEvent(QShowEvent *event)
{
    AdaptiveAdminScaffold::showEvent(event);
    // The text scale may have changed while the page was covered.
    m_bar->setBarHeight(toolbarHeightFor(AppTypography::textScaleFactor()));
    // The route is looked up on show because the page may not belong to one at construction. The
    // flag is set once a route is found, so a show without a route tries again next time, and
    // later shows do not install a second guard.
    if (m_guarded)
        return;
    if (AppRoute *route = AppRoute::of(this)) {
        m_guarded = true;
        // Back, Escape and the back button wait while an action runs.
        const QPointer<CatalogTransfersModel> model(m_model);
        // The guard is stored in the route, which may ask after the model has gone; the tracked
        // pointer is then null and leaving is allowed.
        route->setPopGuard([model] { return !model || !model->busy(); });
    }
}

// Joins the state that the panels are built from into one string; onChanged() rebuilds when it
// differs from the string of the page on show. A new panel that reads more of the model needs its
// value added here, or the page will not follow it. The query is left out on purpose, and of the
// visible rows just their emptiness goes in: narrowing 40 rows to 12 keeps the key and the search
// field undisturbed, while narrowing to none changes it and brings the "No matching results"
// panel.
QString CatalogTransfersScreen::pageKey() const
{
    const CatalogTransfersModel &m = *m_model;
    QStringList parts;
    parts << QString::number(int(m.view())) << QString::number(m.busy()) << m.status().value_or(QString())
          << m.error().value_or(QString()) << QString::number(m.settingsMode()) << m.operation() << m.resourceType()
          << m.sourceBrandId().value_or(QString()) << m.destinationBrandId().value_or(QString())
          << m.sourceBranchId().value_or(QString()) << m.destinationBranchId().value_or(QString())
          << m.destinationCategoryId().value_or(QString()) << m.destinationSubcategoryId().value_or(QString())
          << QString::number(m.rowsLoading()) << QString::number(m.rowsFailed()) << QString::number(m.rows().size())
          << QString::number(m.visibleRows().isEmpty()) << QString::number(m.selected().size())
          << QString::number(m.destinationCategories().size()) << QString::number(m.destinationSubcategories().size())
          << QString::number(m.preview().has_value()) << QString::number(m.previewStale())
          << (m.pendingRequest() ? m.pendingRequest()->requestId() : QString())
          << (m.result() ? m.result()->id() : QString()) << m.recent().join(u',')
          << QString::number(m.resetInventoryTracking()) << QString::number(m.replaceExisting());
    // Name overrides go in as "id=name" so that a rename alone changes the key. Sorting them makes
    // the text independent of the order in which the containers hand out their entries.
    QStringList names;
    for (auto it = m.itemNameOverrides().cbegin(); it != m.itemNameOverrides().cend(); ++it)
        names << it.key() + u'=' + it.value();
    for (auto it = m.categoryNameOverrides().cbegin(); it != m.categoryNameOverrides().cend(); ++it)
        names << it.key() + u'=' + it.value();
    names.sort();
    parts << names;
    // A control character that is not expected in names or ids keeps neighbouring fields apart.
    // Joined without it, "ab" followed by an empty field would equal "a" followed by "b".
    return parts.join(QChar(0x1F));
}

void CatalogTransfersScreen::onChanged()
{
    // Queued and coalesced: a change can come from a control inside the page.
    if (m_rebuildQueued)
        return;
    // Three changes signalled in one handler lead to a single pass, which reads the model's state
    // as it is by then. Naming this object as the timer's context drops the pass if the page is
    // destroyed first.
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the work and not after it, so a change signalled during the rebuild
        // queues another pass instead of being lost.
        m_rebuildQueued = false;
        if (pageKey() == m_builtKey) {
            // A keystroke: only the list and its count change.
            updateRowsArea();
            return;
        }
        rebuild();
    });
}

// Brings the list, its count line and its height up to date without touching the other panels. It
// runs after a change that leaves the page key as it was, and at the end of rebuild(), where the
// new count line is still empty.
void CatalogTransfersScreen::updateRowsArea()
{
    // First, because the row count below is read from the snapshot that this call renews.
    m_rows->refresh();
    const int visible = m_rows->rowCount();
    // A view without the selection panel may have no count line. The text reads "1 item" or "12
    // items", and rows still being loaded are not counted.
    if (m_countLine) {
        const bool categories = m_model->resourceType() == u"CATEGORIES";
        m_countLine->setText(m_model->rowsLoading()
                                 ? QStringLiteral("Loading source catalog")
                                 : QStringLiteral("%1 %2").arg(visible).arg(
                                     categories ? (visible == 1 ? QStringLiteral("category") : QStringLiteral("categories"))
                                                : (visible == 1 ? QStringLiteral("item") : QStringLiteral("items"))));
    }
    // The list is as tall as its rows up to a limit, after which it scrolls inside the page. At
    // scale 1, no rows give 76, three give 228, and five would need 380 and get 340. At scale 1.5,
    // three rows would need 342 and get 340 too, since the limits themselves do not scale.
    const double height = std::clamp(visible * 76.0 * transfersRowScale(), 76.0, 340.0);
    m_rowsView->setFixedHeight(int(std::lround(height)));
    m_rowsView->setEnabled(!m_model->busy());
}

// Moves the page to a scroll position, at once or over a quarter of a second. With animations
// turned off in the app the jump is immediate even when the caller asks for movement.
void CatalogTransfersScreen::scrollTo(int value, bool animated)
{
    QScrollBar *bar = m_scroll->verticalScrollBar();
    if (!animated || !AppMotion::animationsEnabled()) {
        bar->setValue(value);
        return;
    }
    // The scroll bar owns the animation, so it cannot outlive the bar it moves, and it deletes
    // itself when it ends. No start value is set, which makes it begin from wherever the bar is
    // when it starts.
    auto *animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(250);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setEndValue(value);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void CatalogTransfersScreen::scrollToTop(bool animated)
{
    scrollTo(0, animated);
}

// The maximum is read inside the timer callback: at the time of the call it still describes the
// page before the new panel was laid out, and scrolling to it would stop short.
void CatalogTransfersScreen::scrollToBottom()
{
    // After the review panel has been laid out.
    QTimer::singleShot(0, this, [this] { scrollTo(m_scroll->verticalScrollBar()->maximum(), true); });
}

// Shows the question and resolves to the answer that kitAskDialog gives. The confirmation is taken
// by value, so the coroutine owns its text while it is suspended and does not depend on the
// caller's copy.
QCoro::Task<bool> CatalogTransfersScreen::confirm(CatalogTransferConfirmation confirmation)
{
    const OnboardingFormDialogOptions options{
        .title = confirmation.title,
        .subtitle = confirmation.subtitle,
        .icon = confirmation.kind == CatalogTransferConfirmation::Kind::move ? LineIcon::fileMove : LineIcon::tune,
        .primaryLabel = confirmation.primaryLabel,
        .maxWidth = 520,
        .compact = true};
    QLabel *text = kitWrappedText(confirmation.text, 13.5, 600, AppColors::of(AppColors::textSecondary));
    auto *dialog = new TransfersDialog(options, text);
    dialog->setObjectName(QStringLiteral("catalog-transfers-confirm"));
    QPointer<TransfersDialog> guard(dialog);
    // The tracked pointer keeps a late call from reaching a dialog that has already been deleted.
    dialog->setOnPrimary(AppButtonCallback([guard] {
        if (guard)
            guard->done(AppDialog::Accepted);
    }));
    QCoro::Task<bool> asking = kitAskDialog(dialog, AppNavigator::of(this));
    co_return co_await std::move(asking);
}

// Asks for a destination name, starting from the current one. It resolves to a name that passed
// destinationNameFrom(), or to nothing when the dialog could not open or ended in any way but
// acceptance, so callers can take an empty result as "leave the name alone". The arguments are
// values for the same reason as in confirm().
QCoro::Task<std::optional<QString>> CatalogTransfersScreen::askName(QString subtitle, QString fieldLabel, QString initial)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(kitWrappedText(fieldLabel, 12.5, 700, AppColors::of(AppColors::textSecondary)));
    auto *field = new QLineEdit(initial);
    field->setObjectName(QStringLiteral("catalog-transfers-name"));
    field->setAccessibleName(fieldLabel);
    field->setMaxLength(CatalogTransfersModel::nameLimit);
    field->setMinimumHeight(44);
    column->addWidget(field);
    const OnboardingFormDialogOptions options{
        .title = QStringLiteral("Destination name"),
        .subtitle = subtitle,
        .icon = LineIcon::edit,
        .primaryLabel = QStringLiteral("Use name"),
        .compact = true};
    auto *dialog = new TransfersDialog(options, body);
    dialog->setObjectName(QStringLiteral("catalog-transfers-rename"));
    QPointer<TransfersDialog> guard(dialog);
    // The answer is kept outside the dialog and shared with its callback. By the time the
    // coroutine resumes the dialog and its text field may be gone, so the text must not be read
    // from the field then.
    auto chosen = std::make_shared<std::optional<QString>>();
    // The field lives inside the dialog, so the check on the dialog has to come before the field
    // is touched.
    dialog->setOnPrimary(AppButtonCallback([guard, field, chosen] {
        if (!guard)
            return;
        // A rejected name leaves the dialog open with the message, and the user can correct the
        // text. Accepting happens just below, after the name has been stored, so an accepted
        // dialog has a name in chosen.
        const std::optional<QString> name = CatalogTransfersModel::destinationNameFrom(field->text());
        if (!name) {
            guard->setErrorText(QStringLiteral("Enter 1–255 characters."));
            return;
        }
        *chosen = name;
        guard->done(AppDialog::Accepted);
    }));
    // A dialog that did not open will not finish either, so waiting for it would hang. It is
    // deleted here and the call ends as if it had been cancelled.
    if (!dialog->open(AppNavigator::of(this))) {
        delete dialog;
        co_return std::nullopt;
    }
    // Focus is given once the dialog is open; with the old name fully selected, typing replaces
    // it.
    field->setFocus();
    field->selectAll();
    QCoro::Task<int> finished = dialog->awaitFinished();
    const int result = co_await std::move(finished);
    if (result != AppDialog::Accepted)
        co_return std::nullopt;
    std::optional<QString> answer = *chosen;
    co_return answer;
}

// ---- Layout routines ----------------------------------------------------------------------

QWidget *CatalogTransfersScreen::panel(const QString &title, const QString &subtitle, LineIcon icon,
                                       const QList<QWidget *> &children)
{
    // Stacks a heading and the given widgets in one card, in list order. The card takes over the
    // children through the layout.
    auto *inner = new QWidget;
    auto *column = kitColumnLayout(inner, 12);
    // The green success heading is chosen by comparing the title text. Rewording "Transfer
    // complete" in buildResultPanel() without changing it here would turn that heading back to the
    // accent colour.
    column->addWidget(new CatalogTransferHeading(title, subtitle, icon, title == u"Transfer complete"));
    // Null entries are skipped, so a caller may leave a gap for a part it does not need.
    for (QWidget *child : children) {
        if (child)
            column->addWidget(child);
    }
    return new CatalogTransferSurface(inner);
}

// Wraps a button for the foot of a panel. In a viewport 800 wide the button sits at the right,
// between 210 and 320 wide; at 599 it is given the whole row. The width is measured while
// building, so the arrangement reflects the viewport at that moment.
QWidget *CatalogTransfersScreen::action(QWidget *button)
{
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    const bool wide = m_scroll->viewport()->width() >= 600;
    if (wide) {
        row->addStretch(1);
        button->setMinimumWidth(210);
        button->setMaximumWidth(320);
    }
    row->addWidget(button, wide ? 0 : 1);
    return holder;
}

QWidget *CatalogTransfersScreen::disclosure(const QString &title, const QList<QWidget *> &children, bool expanded,
                                            LineIcon icon)
{
    // A header button that shows and hides the content below it. The open state lives in these
    // widgets alone, so a rebuilt page starts from the expanded argument again. Unlike panel(),
    // this takes no null children.
    auto *inner = new QWidget;
    auto *column = kitColumnLayout(inner, 8);
    auto *header = new QToolButton;
    header->setObjectName(QStringLiteral("catalog-transfers-disclosure"));
    header->setText(title);
    header->setIcon(transfersIcon(icon));
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setCheckable(true);
    header->setChecked(expanded);
    header->setAutoRaise(true);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->setFont(AppTypography::font(13.5, 800, header));
    column->addWidget(header);
    auto *content = new QWidget;
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(4, 0, 4, 4);
    contentColumn->setSpacing(8);
    for (QWidget *child : children)
        contentColumn->addWidget(child);
    content->setVisible(expanded);
    column->addWidget(content);
    connect(header, &QToolButton::toggled, content, &QWidget::setVisible);
    return new CatalogTransferSurface(inner, true);
}

// Builds a captioned drop-down from JSON rows, using their ids as values and their names as text.
// The callback gets the id that was picked. The list is fixed at build time; changed rows reach
// the user through the next rebuild.
QWidget *CatalogTransfersScreen::dropdown(const QString &label, const std::optional<QString> &current,
                                          const QList<bj::object> &rows, std::function<void(std::optional<QString>)> onChange)
{
    auto *holder = new QWidget;
    auto *column = kitColumnLayout(holder, 4);
    const QString lower = label.toLower();
    // The icon follows from words in the label, tested in this order. "Subcategory (optional)"
    // contains "category", "Source branch" contains "branch", and "Source brand" matches neither
    // and gets the storefront. A reworded label can therefore change its icon.
    const LineIcon icon = lower.contains(u"category") ? LineIcon::category
        : lower.contains(u"branch")                   ? LineIcon::business
                                                      : LineIcon::storefront;
    auto *caption = new QHBoxLayout;
    caption->addWidget(new LineIconView(icon, QColor::fromRgba(AppColors::textMuted), 14));
    caption->addWidget(kitText(label, 12.5, 700, AppColors::of(AppColors::textSecondary)), 1);
    column->addLayout(caption);
    auto *box = new AppDropdownButton;
    // "Source brand" becomes catalog-transfers-field-source-brand. Replacing works in place, so it
    // is done on a copy of the constant string. Rewording a label renames the widget as well.
    box->setObjectName(QStringLiteral("catalog-transfers-field-") + QString(lower).replace(u' ', u'-'));
    box->setAccessibleName(label);
    QList<AppDropdownEntry> entries;
    for (const bj::object &row : rows)
        entries.append({CatalogTransfersModel::idOf(row), CatalogTransfersModel::nameOf(row)});
    box->setEntries(entries);
    box->setHint(QStringLiteral("Select ") + label.toLower());
    box->setMenuMaxHeight(320);
    box->setItemHeight(52);
    // The current value goes in before the callback is attached, so filling in the present choice
    // cannot come back as a change by the user.
    if (current)
        box->setValue(QVariant(*current));
    // While an action runs, or with nothing to choose, no callback is attached and the field
    // cannot change the model.
    if (!m_model->busy() && !rows.isEmpty()) {
        box->setOnChanged([onChange](const QVariant &value) {
            const QString id = value.toString();
            onChange(id);
        });
    }
    column->addWidget(box);
    return holder;
}

// Builds a row of chips of which the one equal to the current value is highlighted. A click passes
// the chip's value, not its label, to the callback, so labels can be reworded freely while the
// values must match what the model compares against.
QWidget *CatalogTransfersScreen::choices(const QList<std::tuple<QString, QString, LineIcon>> &options,
                                         const QString &current, std::function<void(const QString &)> onChoose)
{
    QList<QWidget *> chips;
    const QColor accent = AppColors::accent();
    for (const auto &[value, label, icon] : options) {
        const bool selected = value == current;
        auto *chip = new QPushButton(label);
        chip->setObjectName(QStringLiteral("catalog-transfers-choice-") + value);
        chip->setIcon(LineIcons::icon(icon, selected ? accent : QColor::fromRgba(AppColors::textMuted), 16));
        chip->setCheckable(true);
        chip->setChecked(selected);
        // The style's corner radius of 18 is half of this height, which gives the chip round ends.
        // Changing one calls for changing the other.
        chip->setMinimumHeight(36);
        chip->setEnabled(!m_model->busy());
        chip->setStyleSheet(selected ? QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 18px; "
                                                      "padding: 0 14px; color: %3; font-weight: 700; }")
                                           .arg(AppColors::selectedBg().name(), accent.name(), AppColors::css(AppColors::textDark))
                                     : QStringLiteral("QPushButton { background: %1; border: 1px solid %2; "
                                                      "border-radius: 18px; padding: 0 14px; color: %3; }")
                                           .arg(AppColors::css(AppColors::placeholderFill), AppColors::css(AppColors::borderLight),
                                                AppColors::css(AppColors::textSecondary)));
        // The value is copied into the callback under its own name because the loop variable is a
        // reference into the options, and those are gone by the time of a click.
        connect(chip, &QPushButton::clicked, this, [onChoose, value = value] { onChoose(value); });
        chips.append(chip);
    }
    return transfersRow(chips);
}

QWidget *CatalogTransfersScreen::toggle(const QString &title, const QString &description, bool value,
                                        std::function<void(bool)> onChange)
{
    auto *inner = new QWidget;
    auto *row = kitRowLayout(inner, 12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(kitWrappedText(title, 13.5, 800, AppColors::of(AppColors::textDark)));
    texts->addWidget(kitWrappedText(description, 12.5, 500, AppColors::of(AppColors::textMuted)));
    row->addLayout(texts, 1);
    // The pill's callback carries no value, so it sends the opposite of the value this widget was
    // built with. That works because the model's flags are part of the page key: a pill built off
    // sends true, the key changes, and the rebuilt page holds a pill that will send false.
    auto *pill = new ActiveTogglePill(value, [onChange, value] { onChange(!value); });
    pill->setFixedSize(62, 30);
    pill->setAccessibleName(title);
    // Both the loading look and the tap lock follow the busy state, so an option cannot change
    // while a request that may use it is running.
    pill->setLoading(m_model->busy());
    pill->setTapEnabled(!m_model->busy());
    row->addWidget(pill, 0, Qt::AlignVCenter);
    return new CatalogTransferSurface(inner, true);
}

// ---- Page ---------------------------------------------------------------------------------

void CatalogTransfersScreen::rebuild()
{
    // Recorded before the widgets are made. If the model changes while the page is being built,
    // its key then differs from this one and the queued pass builds again.
    m_builtKey = pageKey();
    // The kept widgets leave the old page before it goes.
    m_rowsView->setParent(nullptr);
    if (m_search)
        m_search->setParent(nullptr);
    // Taking the widget hands its ownership back to this method. Deletion waits for the event
    // loop, because a handler of a control in the old page may still be on the call stack.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("catalog-transfers-content"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 24);
    column->setSpacing(14);
    const CatalogTransfersModel &m = *m_model;
    const CatalogTransfersModel::View view = m.view();

    // The cases are tested from the most restrictive down: a refused account sees neither errors
    // nor panels, the first load shows a placeholder for the whole page, and everything after that
    // works with whatever the model has.
    if (view == CatalogTransfersModel::View::refused) {
        column->addWidget(new CatalogTransferEmpty(QStringLiteral("Catalog transfers unavailable"),
                                                   QStringLiteral("This account cannot access catalog transfers."),
                                                   LineIcon::lock));
    } else if (!m.access() && m.busy()) {
        column->addWidget(new CatalogTransferLoading(false, false));
    } else {
        // An error goes above the current view and does not replace it, so choices already made
        // stay on screen. Retry is offered while no access data has arrived; later on, the panels
        // have actions of their own for trying again.
        if (m.error()) {
            column->addWidget(new CatalogTransferNotice(*m.error(), true));
            if (!m.access()) {
                auto *retry = new AppOutlinedButton(QStringLiteral("Retry"));
                retry->setObjectName(QStringLiteral("catalog-transfers-retry"));
                retry->setIcon(transfersIcon(LineIcon::refresh));
                const QPointer<CatalogTransfersModel> model(m_model);
                // The lambda is no coroutine itself: it hands back the task that the model's
                // coroutine creates. Its captures are therefore needed just for the call, and a
                // rebuild that deletes this button during the action leaves the task intact. A
                // vanished model gives a task that is already finished. The other async buttons on
                // this page follow the same pattern.
                retry->setOnPressedAsync([model]() -> QCoro::Task<void> {
                    if (!model)
                        return []() -> QCoro::Task<void> { co_return; }();
                    return model->load();
                });
                column->addWidget(action(retry));
            }
        }
        // The general progress card is for work that has no placeholder elsewhere. Loading rows
        // show one in the selection panel, a check shows one in the wizard, and loading details
        // fill the result view, so those are excluded here to avoid two signs of progress for one
        // action.
        if (m.busy() && m.access() && !m.rowsLoading() && m.status() != CatalogTransfersModel::checking
            && m.status() != CatalogTransfersModel::loadingDetails) {
            auto *inner = new QWidget;
            auto *progress = new QVBoxLayout(inner);
            progress->setContentsMargins(0, 0, 0, 0);
            progress->addWidget(kitWrappedText(m.status().value_or(CatalogTransfersModel::updating), 14, 700, AppColors::of(AppColors::textDark)));
            // A transfer is the one action that gets an extra line, since it can run long and the
            // page has to stay open meanwhile.
            if (m.status() == CatalogTransfersModel::transferring)
                progress->addWidget(kitWrappedText(QStringLiteral("Large selections can take longer. Keep this page open "
                                                                  "until the transfer finishes."),
                                                   12.5, 500, AppColors::of(AppColors::textMuted)));
            progress->addWidget(kitBusyBar(AppColors::of(AppColors::placeholderFill)));
            auto *surface = new CatalogTransferSurface(inner);
            surface->setObjectName(QStringLiteral("catalog-transfers-progress"));
            column->addWidget(surface);
        }
        switch (view) {
        case CatalogTransfersModel::View::unavailable: {
            QLabel *line = kitWrappedText(QStringLiteral("Transfers require multi-brand or marketplace mode. Your existing "
                                                         "catalog remains available through Edit Menu."),
                                          13.5, 600, AppColors::of(AppColors::textDark));
            column->addWidget(panel(QStringLiteral("Catalog transfers unavailable"),
                                    QStringLiteral("This tenant currently uses single-brand mode."), LineIcon::info, {line}));
            break;
        }
        case CatalogTransfersModel::View::resultLoading:
            column->addWidget(new CatalogTransferResultLoading);
            break;
        case CatalogTransfersModel::View::result:
            column->addWidget(buildResultPanel());
            break;
        case CatalogTransfersModel::View::wizard:
            column->addWidget(buildWizard());
            break;
        case CatalogTransfersModel::View::resume:
            column->addWidget(buildResumePanel());
            break;
        // The refused view was dealt with above and adds nothing here.
        default:
            break;
        }
        // Recent transfers stay hidden while a request waits to be resumed, so opening an old
        // result cannot lead away from the unfinished one.
        if (!m.recent().isEmpty() && !m.pendingRequest() && m.access())
            column->addWidget(buildRecentPanel());
    }
    // Takes up the spare height, so a short page keeps its panels at the top instead of spreading
    // them out.
    column->addStretch(1);
    m_scroll->setWidget(content);
    // setWidget turns the fill on; the page's own background shows through instead.
    content->setAutoFillBackground(false);
    // Last, because it fills the count line created during this build and sets the kept list to
    // the height for its current rows.
    updateRowsArea();
}

// Stacks the progress steps, the two choosing panels and, once there is something to review, the
// third panel. A running check shows a placeholder in the review's place even if an earlier
// preview exists. Testing the preview here is what allows buildReviewPanel() to read it without a
// check.
QWidget *CatalogTransfersScreen::buildWizard()
{
    auto *holder = new QWidget;
    auto *column = kitColumnLayout(holder, 14);
    column->addWidget(new CatalogTransferSteps(m_model->stepIndex()));
    column->addWidget(new CatalogTransferColumns(buildScopePanel(), buildSelectionPanel()));
    if (m_model->status() == CatalogTransfersModel::checking)
        column->addWidget(new CatalogTransferLoading(false, true));
    else if (m_model->preview())
        column->addWidget(buildReviewPanel());
    return holder;
}

// Builds the first step, whose fields depend on the earlier answers. Copying between brands asks
// for two brands and, for items, a category; copying settings asks for one brand and then two of
// its branches. The reference to the model is for reading during the build, whereas the callbacks
// keep a tracked pointer because they run later.
QWidget *CatalogTransfersScreen::buildScopePanel()
{
    const CatalogTransfersModel &m = *m_model;
    const QPointer<CatalogTransfersModel> model(m_model);
    QList<QWidget *> children;
    children << choices({{QStringLiteral("BRANDS"), QStringLiteral("Between brands"), LineIcon::storefront},
                         {QStringLiteral("BRANCHES"), QStringLiteral("Between Branches"), LineIcon::tune}},
                        m.settingsMode() ? QStringLiteral("BRANCHES") : QStringLiteral("BRANDS"), [model](const QString &value) {
                            if (model)
                                model->chooseMode(value == u"BRANCHES");
                        });
    if (m.settingsMode()) {
        children << new CatalogTransferNotice(QStringLiteral("Copy item prices, availability and other overrides between "
                                                             "branches of one brand. Shared catalog items stay the same."));
    } else {
        // Copy or move is a question for brands alone; settings can just be copied, so that mode
        // has no such chips.
        children << choices({{QStringLiteral("COPY"), QStringLiteral("Copy"), LineIcon::fileMove},
                             {QStringLiteral("MOVE"), QStringLiteral("Move"), LineIcon::fileMove}},
                            m.operation(), [model](const QString &value) {
                                if (model)
                                    model->chooseOperation(value);
                            });
        children << new CatalogTransferNotice(
            m.operation() == u"MOVE"
                ? QStringLiteral("Create new destination records, then archive the originals. Order history is preserved.")
                : QStringLiteral("Copy items or categories to another brand. The source catalog stays unchanged."));
    }
    // The drop-downs below are still added when there are no brands, but they have no entries, and
    // this notice tells the user why.
    if (m.brands().isEmpty())
        children << new CatalogTransferNotice(QStringLiteral("No accessible ")
                                              + (m.settingsMode() ? QStringLiteral("branches") : QStringLiteral("brand manager assignments"))
                                              + QStringLiteral(" are available for this operation."));
    children << dropdown(m.settingsMode() ? QStringLiteral("Brand") : QStringLiteral("Source brand"), m.sourceBrandId(),
                         m.brands(), [model](std::optional<QString> id) {
                             // changeSource() returns a task and this callback cannot await it, so
                             // it is run detached, with a text that names the action. Choices that
                             // return no task, such as the subcategory or the destination branch,
                             // are called directly.
                             if (model)
                                 runDetached(model->changeSource(id), "catalog transfers: source");
                         });
    if (!m.settingsMode()) {
        // The source brand is left out of the destinations. With brands A, B and C and B as the
        // source, the list offers A and C; before a source is chosen it offers all three.
        QList<bj::object> destinations;
        for (const bj::object &row : m.brands()) {
            if (!m.sourceBrandId() || CatalogTransfersModel::idOf(row) != *m.sourceBrandId())
                destinations.append(row);
        }
        children << dropdown(QStringLiteral("Destination brand"), m.destinationBrandId(), destinations,
                             [model](std::optional<QString> id) {
                                 if (model)
                                     runDetached(model->changeDestination(id), "catalog transfers: destination");
                             });
        // Items need a category to go into, and categories belong to a brand, so the field appears
        // after the destination brand is known. Whole categories bring their own structure and get
        // a notice instead.
        if (m.resourceType() == u"ITEMS" && m.destinationBrandId()) {
            children << dropdown(QStringLiteral("Destination category"), m.destinationCategoryId(),
                                 m.destinationCategories(), [model](std::optional<QString> id) {
                                     if (model)
                                         runDetached(model->changeCategory(id), "catalog transfers: category");
                                 });
            // Not while busy: the list may be empty just because the categories are still on their
            // way.
            if (m.destinationCategories().isEmpty() && !m.busy())
                children << new CatalogTransferNotice(QStringLiteral("This brand has no active destination categories. "
                                                                     "Create one in Manage Categories first."));
            if (!m.destinationSubcategories().isEmpty()) {
                // A made-up first row with an empty id lets the user go back to having no
                // subcategory. An unset choice is passed as an empty string below, which matches
                // this row and shows it as the current one.
                QList<bj::object> subcategories{bj::object{{"id", ""}, {"name", "No subcategory · Others"}}};
                subcategories << m.destinationSubcategories();
                children << dropdown(QStringLiteral("Subcategory (optional)"),
                                     m.destinationSubcategoryId().value_or(QString()), subcategories,
                                     [model](std::optional<QString> id) {
                                         if (model)
                                             model->chooseSubcategory(id.value_or(QString()));
                                     });
            }
        } else if (m.resourceType() == u"CATEGORIES") {
            children << new CatalogTransferNotice(QStringLiteral("Selected categories create new categories, including "
                                                                 "their subcategories and items, at the destination."));
        }
    } else if (m.sourceBrandId()) {
        // Branch fields appear once a brand is chosen, as the branches offered depend on it. The
        // list is held in a local because it feeds both drop-downs and the count at the end.
        const QList<bj::object> branches = m.branches();
        children << dropdown(QStringLiteral("Source branch"), m.sourceBranchId(), branches, [model](std::optional<QString> id) {
            if (model)
                runDetached(model->chooseSourceBranch(id), "catalog transfers: source branch");
        });
        QList<bj::object> destinations;
        for (const bj::object &row : branches) {
            // As with the brands, the source cannot be its own destination.
            if (!m.sourceBranchId() || CatalogTransfersModel::idOf(row) != *m.sourceBranchId())
                destinations.append(row);
        }
        children << dropdown(QStringLiteral("Destination branch"), m.destinationBranchId(), destinations,
                             [model](std::optional<QString> id) {
                                 if (model)
                                     model->chooseDestinationBranch(id);
                             });
        // With a single branch the destination list ends up empty as soon as that branch is the
        // source, so the notice says what is needed.
        if (branches.size() < 2)
            children << new CatalogTransferNotice(QStringLiteral("Two accessible branches in this brand are needed to copy settings."));
    }
    QWidget *surface = panel(QStringLiteral("1. Choose the destination"),
                             QStringLiteral("Choose where your catalog content will go."), LineIcon::dispatch, children);
    surface->setObjectName(QStringLiteral("catalog-transfers-scope"));
    return surface;
}

// Builds the second step: what kind of content, a search field, the count line, then the list or a
// panel that explains its absence, and the preview button. The count line is left empty here and
// filled by updateRowsArea() at the end of the rebuild.
QWidget *CatalogTransfersScreen::buildSelectionPanel()
{
    const CatalogTransfersModel &m = *m_model;
    const QPointer<CatalogTransfersModel> model(m_model);
    const bool categories = m.resourceType() == u"CATEGORIES";
    QList<QWidget *> children;
    children << choices({{QStringLiteral("ITEMS"), QStringLiteral("Items"), LineIcon::cutlery},
                         {QStringLiteral("CATEGORIES"), QStringLiteral("Categories"), LineIcon::category}},
                        m.resourceType(), [model](const QString &value) {
                            if (model)
                                runDetached(model->chooseResourceType(value), "catalog transfers: resource");
                        });
    // The search field starts empty for every scope.
    const QString key = QStringLiteral("search:%1:%2:%3")
                            .arg(m.sourceBrandId().value_or(QString()), m.sourceBranchId().value_or(QString()), m.resourceType());
    // Within one scope the same field is put back into every new page, which keeps the typed text.
    // Changing the brand, the branch or the kind of content changes the key, so switching from
    // ITEMS to CATEGORIES deletes the old field and makes an empty one. rebuild() has already
    // detached the old field, so deleting it here does not disturb a page.
    if (!m_search || key != m_searchKey) {
        delete m_search;
        m_searchKey = key;
        m_search = new QLineEdit;
        m_search->setObjectName(QStringLiteral("catalog-transfers-search"));
        m_search->addAction(LineIcons::icon(LineIcon::search, QColor::fromRgba(AppColors::textMuted), 18),
                            QLineEdit::LeadingPosition);
        m_search->setMinimumHeight(44);
        connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) { m_model->setQuery(text); });
    }
    // Set on every build because a reused field must follow the current state too; "ITEMS" gives
    // "Search items".
    m_search->setPlaceholderText(QStringLiteral("Search ") + m.resourceType().toLower());
    m_search->setAccessibleName(m_search->placeholderText());
    m_search->setEnabled(!m.busy() && m.sourceReady());
    children << m_search;

    auto *countRow = new QWidget;
    auto *count = new QHBoxLayout(countRow);
    count->setContentsMargins(0, 0, 0, 0);
    QLabel *line = kitText(QString(), 12.5, 700, AppColors::of(AppColors::textMuted));
    line->setObjectName(QStringLiteral("catalog-transfers-count"));
    // Remembered so that updateRowsArea() can change the count on a keystroke without a rebuild.
    m_countLine = line;
    count->addWidget(line, 1);
    auto *selectedBadge = new CatalogTransferBadge(QStringLiteral("%1 selected").arg(m.selected().size()));
    selectedBadge->setObjectName(QStringLiteral("catalog-transfers-selected"));
    count->addWidget(selectedBadge);
    children << countRow;

    const QString type = m.resourceType().toLower();
    // The order of these cases matters. Loading and failure come first, since rows may be missing
    // or left over from before in both. Next comes the missing source, and after that an empty
    // result can be read properly: rows that exist but are all filtered out mean no match, and no
    // rows at all mean an empty source.
    if (m.rowsLoading()) {
        children << new CatalogTransferLoading(true, false);
    } else if (m.rowsFailed()) {
        children << new CatalogTransferEmpty(QStringLiteral("Could not load this catalog"),
                                             QStringLiteral("Try loading the source catalog again."), LineIcon::cloudOff);
        auto *reload = new AppOutlinedButton(QStringLiteral("Reload catalog"));
        reload->setObjectName(QStringLiteral("catalog-transfers-reload"));
        reload->setIcon(transfersIcon(LineIcon::refresh));
        reload->setOnPressedAsync([model]() -> QCoro::Task<void> {
            if (!model)
                return []() -> QCoro::Task<void> { co_return; }();
            return model->reloadRows();
        });
        children << reload;
    } else if (!m.sourceReady()) {
        children << new CatalogTransferEmpty(QStringLiteral("Choose a source"),
                                             QStringLiteral("Select a brand or branch to browse its catalog."),
                                             LineIcon::storefront);
    } else if (!m.rows().isEmpty() && !m.visibleRows().isEmpty()) {
        // The kept list joins the page in this case alone. In the others it stays without a parent
        // after rebuild() detached it, which is why the destructor has to look for it.
        children << m_rowsView;
    } else if (!m.rows().isEmpty()) {
        children << new CatalogTransferEmpty(QStringLiteral("No matching results"),
                                             QStringLiteral("Try a different name, description or category."), LineIcon::search);
    } else {
        children << new CatalogTransferEmpty(QStringLiteral("No ") + type + QStringLiteral(" available"),
                                             QStringLiteral("This source has no ") + type + QStringLiteral(" to transfer."),
                                             LineIcon::inventory);
    }
    // Tells the user why the preview button below stays disabled although content has been
    // selected.
    if (!m.selected().isEmpty() && !m.destinationReady())
        children << kitWrappedText(QStringLiteral("Complete the destination fields to preview this transfer."), 12.5, 600, AppColors::of(AppColors::textMuted));
    auto *preview = new AppElevatedButton(QStringLiteral("Preview transfer"));
    preview->setObjectName(QStringLiteral("catalog-transfers-preview"));
    preview->setIcon(transfersIcon(LineIcon::checkCircle));
    preview->setMinimumHeight(44);
    // The action is attached when the model is ready for a check; otherwise the button is disabled
    // and has no action at all. Selection size and the destination fields are in the page key, so
    // the button is built anew when they change.
    if (m.canPreview()) {
        preview->setOnPressedAsync([model]() -> QCoro::Task<void> {
            if (!model)
                return []() -> QCoro::Task<void> { co_return; }();
            return model->check();
        });
    } else {
        preview->setEnabled(false);
    }
    children << preview;
    QWidget *surface = panel(QStringLiteral("2. Select content"),
                             categories ? QStringLiteral("Up to 100 categories and 1,000 included items.")
                                        : QStringLiteral("Choose up to 1,000 items."),
                             LineIcon::check, children);
    surface->setObjectName(QStringLiteral("catalog-transfers-selection"));
    return surface;
}

// Builds the third step from the preview: its state, figures, warnings, conflicts, options, names
// and the final button. The model must hold a preview, which buildWizard() tests before calling.
// The reference taken here is used during the build alone; callbacks copy what they need.
QWidget *CatalogTransfersScreen::buildReviewPanel()
{
    const CatalogTransfersModel &m = *m_model;
    const QPointer<CatalogTransfersModel> model(m_model);
    const CatalogTransferPreview &preview = *m.preview();
    const bool stale = m.previewStale();
    const bool settings = m.settingsMode();
    QList<QWidget *> children;
    // Being out of date outranks the preview's own verdict: a preview that could be executed no
    // longer says so once the choices behind it have changed. The final button below applies the
    // same two tests.
    CatalogTransferBadge *state = stale ? new CatalogTransferBadge(QStringLiteral("Changes need a new preview"))
        : preview.canExecute()          ? new CatalogTransferBadge(QStringLiteral("Ready to transfer"), kTransfersGreen)
                                        : new CatalogTransferBadge(QStringLiteral("Needs attention"));
    state->setObjectName(QStringLiteral("catalog-transfers-state"));
    const QString kind = settings  ? QStringLiteral("Copy branch settings")
        : m.operation() == u"MOVE" ? QStringLiteral("Brand move")
                                   : QStringLiteral("Brand copy");
    children << transfersRow({state, new CatalogTransferBadge(kind, AppColors::of(AppColors::textMuted))});
    // The figures depend on what is being transferred. A brand copy of items shows just the items
    // included; one of categories shows four figures; copying settings adds the overrides that
    // exist and those to be cleared. Open orders are listed when there are any.
    QList<QWidget *> metrics;
    const bool categories = m.resourceType() == u"CATEGORIES";
    if (categories)
        metrics << new CatalogTransferMetric(QStringLiteral("Categories selected"), preview.count("selectedCount"));
    metrics << new CatalogTransferMetric(QStringLiteral("Items included"), preview.count("itemCount"));
    if (!settings && categories) {
        metrics << new CatalogTransferMetric(QStringLiteral("New categories"), preview.count("categoryCount"));
        metrics << new CatalogTransferMetric(QStringLiteral("Subcategories"), preview.count("subcategoryCount"));
    }
    if (settings) {
        metrics << new CatalogTransferMetric(QStringLiteral("Existing overrides"), preview.count("destinationOverrideCount"));
        metrics << new CatalogTransferMetric(QStringLiteral("Restore defaults"), preview.count("overridesToClear"));
    }
    if (preview.count("inFlightOrderCount") > 0)
        metrics << new CatalogTransferMetric(QStringLiteral("Open orders"), preview.count("inFlightOrderCount"));
    children << transfersRow(metrics, 10);
    for (const QString &warning : preview.warnings())
        children << new CatalogTransferNotice(warning);
    bool nameConflict = false;
    for (const bj::object &conflict : preview.conflicts()) {
        const QString code = transfersField(conflict, "code");
        // One conflict over a name is enough, and the code is searched rather than compared, so a
        // longer code containing this text counts as well. The result decides whether the list of
        // names further down starts open.
        nameConflict = nameConflict || code.contains(u"NAME_CONFLICT");
        // A conflict without a message shows its code, so the red box is not left blank.
        QString text = transfersField(conflict, "message");
        if (text.isEmpty())
            text = code;
        AppTextButton *rename = nullptr;
        // A rename button is offered when the model can tell which record the conflict is about;
        // otherwise the notice stands without an action.
        if (const std::optional<CatalogTransferRenameTarget> target = m.renameTargetFor(conflict)) {
            rename = new AppTextButton(QStringLiteral("Rename ") + CatalogTransfersModel::nameOf(target->row));
            rename->setObjectName(QStringLiteral("catalog-transfers-conflict-rename"));
            rename->setIcon(transfersIcon(LineIcon::edit));
            // A copy, because the preview that the row came from may be replaced before the button
            // is pressed.
            const CatalogTransferRenameTarget chosen = *target;
            rename->setOnPressedAsync([model, chosen]() -> QCoro::Task<void> {
                if (!model)
                    return []() -> QCoro::Task<void> { co_return; }();
                return model->rename(chosen);
            });
        }
        children << new CatalogTransferNotice(text, true, rename);
    }
    // Offered when the preview reports items linked to inventory. The value comes from the model
    // and not from the widget, so it survives a rebuild.
    if (!settings && preview.inventoryLinked())
        children << toggle(QStringLiteral("Reset inventory in destination"),
                           QStringLiteral("Copied items will have tracking disabled and no recipe. I will configure "
                                          "inventory at the destination."),
                           m.resetInventoryTracking(), [model](bool value) {
                               if (model)
                                   model->setResetInventoryTracking(value);
                           });
    // Offered when the destination already has overrides, since without any there is nothing to
    // replace. The text includes how many will be cleared.
    if (settings && preview.count("destinationOverrideCount") > 0)
        children << toggle(QStringLiteral("Replace destination overrides"),
                           QStringLiteral("Replace full item overrides. %1 will be cleared to restore brand defaults. "
                                          "Source settings stay unchanged.")
                               .arg(preview.count("overridesToClear")),
                           m.replaceExisting(), [model](bool value) {
                               if (model)
                                   model->setReplaceExisting(value);
                           });
    // Copying settings creates no records, so there are no destination names to edit in that mode.
    if (!settings) {
        QList<QWidget *> names;
        // Makes one row of the name list and appends it to names. It captures by reference, which
        // is fine because it is called within this method alone; the pen's callback inside it
        // outlives the method and so holds its own copy of the row.
        const auto nameTile = [&](const bj::object &row, bool category) {
            auto *tile = new QWidget;
            auto *line = new QHBoxLayout(tile);
            line->setContentsMargins(0, 0, 0, 0);
            line->addWidget(new LineIconView(category ? LineIcon::category : LineIcon::cutlery,
                                             QColor::fromRgba(AppColors::textMuted), 18));
            auto *texts = new QVBoxLayout;
            texts->setSpacing(0);
            // Shows the name the record will get, while the pen's label below uses the name it has
            // at the source, so the user can tell which record is meant.
            texts->addWidget(kitWrappedText(m.destinationName(row, category), 13, 700, AppColors::of(AppColors::textDark)));
            texts->addWidget(kitWrappedText(category                                    ? QStringLiteral("Category")
                                                : transfersFlag(row, "inventoryLinked") ? QStringLiteral("Item · Inventory reset required")
                                                                                        : QStringLiteral("Item"),
                                            11.5, 600, AppColors::of(AppColors::textMuted)));
            line->addLayout(texts, 1);
            auto *pen = new AppIconButton(transfersIcon(LineIcon::edit),
                                          QStringLiteral("Rename ") + CatalogTransfersModel::nameOf(row));
            const CatalogTransferRenameTarget target{row, category};
            pen->setOnPressedAsync([model, target]() -> QCoro::Task<void> {
                if (!model)
                    return []() -> QCoro::Task<void> { co_return; }();
                return model->rename(target);
            });
            line->addWidget(pen);
            names << tile;
        };
        for (const bj::object &row : preview.categories())
            nameTile(row, true);
        for (const bj::object &row : preview.items())
            nameTile(row, false);
        auto *list = new QWidget;
        auto *listColumn = new QVBoxLayout(list);
        listColumn->setContentsMargins(0, 0, 0, 0);
        for (QWidget *tile : std::as_const(names))
            listColumn->addWidget(tile);
        // The names get a scroll area of their own, limited to 280, so a preview of many items
        // does not push the final button far down the page.
        auto *scroller = new QScrollArea;
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setWidgetResizable(true);
        scroller->setWidget(list);
        scroller->viewport()->setAutoFillBackground(false);
        // Has to follow setWidget(), which switches the fill on.
        list->setAutoFillBackground(false);
        scroller->setMaximumHeight(280);
        children << disclosure(QStringLiteral("Destination names"), {scroller}, nameConflict, LineIcon::label);
    }
    AppLoadingButton *button = nullptr;
    // Executing is possible with a current preview that reports no obstacle. In every other case
    // the button runs the check again, so the way forward from changed choices or solved conflicts
    // is a new preview.
    if (!stale && preview.canExecute()) {
        const QString label = settings ? QStringLiteral("Copy settings")
            : m.operation() == u"MOVE" ? QStringLiteral("Move catalog")
                                       : QStringLiteral("Copy catalog");
        button = new AppElevatedButton(label);
        button->setIcon(transfersIcon(settings ? LineIcon::tune : LineIcon::fileMove));
        button->setOnPressedAsync([model]() -> QCoro::Task<void> {
            if (!model)
                return []() -> QCoro::Task<void> { co_return; }();
            // False marks a new transfer built from the current choices; the resume panel passes
            // true to repeat the saved request.
            return model->execute(false);
        });
    } else {
        button = new AppOutlinedButton(QStringLiteral("Check changes"));
        button->setIcon(transfersIcon(LineIcon::refresh));
        button->setOnPressedAsync([model]() -> QCoro::Task<void> {
            if (!model)
                return []() -> QCoro::Task<void> { co_return; }();
            return model->check();
        });
    }
    button->setObjectName(QStringLiteral("catalog-transfers-execute"));
    button->setEnabled(!m.busy());
    children << action(button);
    QWidget *surface = panel(QStringLiteral("3. Review transfer"), m.routeSummary(), LineIcon::checkCircle, children);
    surface->setObjectName(QStringLiteral("catalog-transfers-review"));
    return surface;
}

// Shows a finished transfer. The model must hold a result. Wording, keys and figures follow the
// operation recorded in that result and not the wizard's present mode, since a result opened from
// the recent list may be of another kind.
QWidget *CatalogTransfersScreen::buildResultPanel()
{
    const CatalogTransfersModel &m = *m_model;
    const QPointer<CatalogTransfersModel> model(m_model);
    const CatalogTransferResult &result = *m.result();
    const bj::object &data = result.data();
    const QString operation = transfersField(data, "operation");
    const bool settings = operation == u"COPY_SETTINGS";
    // A replayed result is named first, whatever the operation was, because the user needs to know
    // that nothing was done twice.
    const QString subtitle = transfersFlag(data, "isReplay") ? QStringLiteral("Recovered the original result. Nothing was duplicated.")
        : settings                                           ? QStringLiteral("Destination branch item settings have been updated.")
                                                             : QStringLiteral("The destination catalog is ready.");
    QList<QWidget *> children;
    QList<QWidget *> badges;
    badges << new CatalogTransferBadge(settings                   ? QStringLiteral("Settings copied")
                                           : operation == u"MOVE" ? QStringLiteral("Catalog moved")
                                                                  : QStringLiteral("Catalog copied"),
                                       kTransfersGreen);
    const bj::value *completed = data.if_contains("completedAt");
    // Without a completion time, or with one that cannot be parsed, the date badge is left out and
    // the rest of the panel is unaffected.
    if (const std::optional<QDateTime> at = completed ? LocalTime::parse(completed) : std::nullopt)
        badges << new CatalogTransferBadge(LocalTime::formatPattern(at->toLocalTime(), u"d MMM yyyy, h:mm a"),
                                           AppColors::of(AppColors::textMuted));
    children << transfersRow(badges);
    // Settings go between branches and catalogs between brands, so both the field names and the
    // list in which the ids are looked up change with the operation.
    const QString sourceKey = settings ? QStringLiteral("sourceBranchId") : QStringLiteral("sourceBrandId");
    const QString destinationKey = settings ? QStringLiteral("destinationBranchId") : QStringLiteral("destinationBrandId");
    const QString source = transfersField(data, sourceKey.toStdString());
    const QString destination = transfersField(data, destinationKey.toStdString());
    // The route line needs both ids, and the access data to turn them into names; if any of these
    // is missing the line is omitted.
    if (!source.isEmpty() && !destination.isEmpty() && m.access()) {
        const QList<bj::object> &rows = settings ? m.access()->branches : m.access()->brands;
        children << kitWrappedText(CatalogTransfersModel::nameIn(rows, source) + QStringLiteral(" to ")
                                       + CatalogTransfersModel::nameIn(rows, destination),
                                   13.5, 700, AppColors::of(AppColors::textDark));
    }
    QList<QWidget *> metrics;
    if (settings) {
        metrics << new CatalogTransferMetric(QStringLiteral("Overrides copied"), result.count("copiedOverrideCount"), true)
                << new CatalogTransferMetric(QStringLiteral("Defaults restored"), result.count("clearedOverrideCount"))
                << new CatalogTransferMetric(QStringLiteral("Items unchanged"), result.count("unchangedItemCount"));
    } else {
        // Created records are counted from the mappings themselves, one for each pair of source
        // and destination, while archived ones come from counters in the result.
        metrics << new CatalogTransferMetric(QStringLiteral("Items created"), result.mappings("itemMappings").size(), true)
                << new CatalogTransferMetric(QStringLiteral("Categories created"), result.mappings("categoryMappings").size());
        if (!result.mappings("subcategoryMappings").isEmpty())
            metrics << new CatalogTransferMetric(QStringLiteral("Subcategories"), result.mappings("subcategoryMappings").size());
        if (operation == u"MOVE")
            metrics << new CatalogTransferMetric(QStringLiteral("Items archived"), result.count("archivedItemCount"))
                    << new CatalogTransferMetric(QStringLiteral("Categories archived"), result.count("archivedCategoryCount"));
    }
    children << transfersRow(metrics, 10);
    for (const QString &warning : result.warnings())
        children << new CatalogTransferNotice(warning);
    QSet<QString> resetIds;
    if (const bj::value *ids = data.if_contains("inventoryResetItemIds"); ids && ids->is_array()) {
        // Ids are turned into text in the same way as transfersField() does it. Both sides must
        // agree, or an id sent as a number would not be found when the mappings are compared with
        // this set.
        for (const bj::value &id : ids->as_array())
            resetIds.insert(id.is_string() ? qstr(id.as_string()) : jsonTextForm(id));
    }
    if (!resetIds.isEmpty()) {
        children << new CatalogTransferNotice(QStringLiteral("Configure inventory for %1 destination items before using "
                                                             "stock tracking.")
                                                  .arg(resetIds.size()));
        QList<QWidget *> destinations;
        for (const bj::object &mapping : result.mappings("itemMappings")) {
            // The reset ids are matched against the source side of each mapping, and the
            // destination side is shown, since that is where the user has to work. With s1 in the
            // set and a mapping from s1 to d9, the list shows d9.
            if (resetIds.contains(transfersField(mapping, "sourceId")))
                destinations << transfersSelectable(transfersField(mapping, "destinationId"));
        }
        // If no mapping matches, the notice with the count still stands and the empty section is
        // left out.
        if (!destinations.isEmpty())
            children << disclosure(QStringLiteral("Destination items for inventory setup"), destinations, false,
                                   LineIcon::inventory);
    }
    QList<QWidget *> details{transfersSelectable(QStringLiteral("Transfer ID: ") + result.id())};
    // Results without a request id show the transfer id alone.
    if (const QString request = transfersField(data, "requestId"); !request.isEmpty())
        details << transfersSelectable(QStringLiteral("Request ID: ") + request);
    children << disclosure(QStringLiteral("Transfer details"), details, false, LineIcon::info);
    QList<QWidget *> mappings;
    // Adds one block for each mapping under the given key; a kind with no mappings adds nothing.
    // The calls below set the order: categories, subcategories, items.
    const auto addMappings = [&](std::string_view key, const QString &label) {
        for (const bj::object &mapping : result.mappings(key)) {
            auto *box = new QWidget;
            auto *boxColumn = new QVBoxLayout(box);
            boxColumn->setContentsMargins(0, 0, 0, 0);
            boxColumn->addWidget(kitWrappedText(label, 11.5, 800, AppColors::of(AppColors::textMuted)));
            boxColumn->addWidget(transfersSelectable(QStringLiteral("From: ") + transfersField(mapping, "sourceId")
                                                     + QStringLiteral("\nTo: ") + transfersField(mapping, "destinationId")));
            mappings << new CatalogTransferSurface(box, true);
        }
    };
    addMappings("categoryMappings", QStringLiteral("Category"));
    addMappings("subcategoryMappings", QStringLiteral("Subcategory"));
    addMappings("itemMappings", QStringLiteral("Item"));
    auto *mappingList = new QWidget;
    auto *mappingColumn = new QVBoxLayout(mappingList);
    mappingColumn->setContentsMargins(0, 0, 0, 0);
    for (QWidget *box : std::as_const(mappings))
        mappingColumn->addWidget(box);
    auto *mappingScroll = new QScrollArea;
    mappingScroll->setFrameShape(QFrame::NoFrame);
    mappingScroll->setWidgetResizable(true);
    mappingScroll->setWidget(mappingList);
    mappingScroll->viewport()->setAutoFillBackground(false);
    mappingList->setAutoFillBackground(false);
    // Large transfers can have a mapping for every record, so this list too scrolls within a fixed
    // limit.
    mappingScroll->setMaximumHeight(240);
    children << disclosure(QStringLiteral("Record mappings"), {mappingScroll}, false, LineIcon::repeat);
    auto *again = new AppOutlinedButton(QStringLiteral("New transfer"));
    again->setObjectName(QStringLiteral("catalog-transfers-new"));
    again->setIcon(transfersIcon(LineIcon::add));
    again->setOnPressedAsync([model]() -> QCoro::Task<void> {
        if (!model)
            return []() -> QCoro::Task<void> { co_return; }();
        return model->newTransfer();
    });
    again->setEnabled(!m.busy());
    children << action(again);
    QWidget *surface = panel(QStringLiteral("Transfer complete"), subtitle, LineIcon::checkCircle, children);
    surface->setObjectName(QStringLiteral("catalog-transfers-result"));
    return surface;
}

// Built when a request was saved and its outcome is still open. The model must hold that request.
// The panel offers nothing but a repeat of the same request, with its id on view for reference.
QWidget *CatalogTransfersScreen::buildResumePanel()
{
    const CatalogTransfersModel &m = *m_model;
    const QPointer<CatalogTransfersModel> model(m_model);
    const CatalogTransferRequest &pending = *m.pendingRequest();
    QList<QWidget *> children;
    // The operation is turned into words for the sentence: "COPY_SETTINGS" becomes "copy settings"
    // and "MOVE" becomes "move".
    children << new CatalogTransferNotice(QStringLiteral("Retry the saved ")
                                          + pending.operation().toLower().replace(u'_', u' ')
                                          + QStringLiteral(" request to safely recover its result. It will not duplicate "
                                                           "completed work."));
    children << disclosure(QStringLiteral("Request details"),
                           {transfersSelectable(QStringLiteral("Request ID: ") + pending.requestId())}, false, LineIcon::info);
    auto *retry = new AppElevatedButton(QStringLiteral("Retry same request"));
    retry->setObjectName(QStringLiteral("catalog-transfers-retry-same"));
    retry->setIcon(transfersIcon(LineIcon::refresh));
    retry->setOnPressedAsync([model]() -> QCoro::Task<void> {
        if (!model)
            return []() -> QCoro::Task<void> { co_return; }();
        // True repeats the saved request instead of making a new one from the wizard's choices,
        // which is what the promise in the notice above rests on.
        return model->execute(true);
    });
    retry->setEnabled(!m.busy());
    children << action(retry);
    QWidget *surface = panel(QStringLiteral("Resume transfer"), m.pendingSummary(), LineIcon::history, children);
    surface->setObjectName(QStringLiteral("catalog-transfers-resume"));
    return surface;
}

// Lists the model's recent transfer ids, in its order, in a section that starts closed. Pressing
// one asks the model to open that result, and the resulting change brings the result view.
QWidget *CatalogTransfersScreen::buildRecentPanel()
{
    const QPointer<CatalogTransfersModel> model(m_model);
    QList<QWidget *> tiles;
    for (const QString &id : m_model->recent()) {
        auto *tile = new QPushButton;
        tile->setObjectName(QStringLiteral("catalog-transfers-recent"));
        tile->setFlat(true);
        tile->setEnabled(!m_model->busy());
        auto *row = new QHBoxLayout(tile);
        row->setContentsMargins(10, 6, 10, 6);
        row->addWidget(new LineIconView(LineIcon::checkCircle, kTransfersGreen, 18));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        // A long id is cut to its first eight characters in capitals, so "a1b2c3d4e5" reads
        // "Transfer A1B2C3D4"; an id of eight or fewer is shown unchanged. The whole id stands
        // below it, so two with the same beginning can be told apart.
        const QString title = QStringLiteral("Transfer ") + (id.size() <= 8 ? id : id.left(8).toUpper());
        QLabel *titleLabel = kitText(title, 13, 800, AppColors::of(AppColors::textDark));
        titleLabel->setObjectName(QStringLiteral("catalog-transfers-recent-title"));
        texts->addWidget(titleLabel);
        QLabel *whole = kitText(id, 11.5, 500, AppColors::of(AppColors::textMuted));
        // Ignoring the label's own width keeps a long id from forcing the row, and with it the
        // page, to become wider.
        whole->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(whole);
        row->addLayout(texts, 1);
        row->addWidget(new LineIconView(LineIcon::chevronRight, AppColors::of(AppColors::textSubtle), 16));
        // A push button works out its size from its own text and icon, not from a layout placed
        // inside it. Without this minimum the two lines of text would be squeezed.
        tile->setMinimumHeight(54);
        // The button has no text of its own, as its labels are child widgets, so assistive
        // technology needs the name set here.
        tile->setAccessibleName(title);
        // The id is copied into the callback because the loop's reference does not last until the
        // click.
        connect(tile, &QPushButton::clicked, this, [model, id] {
            if (model)
                runDetached(model->openRecent(id), "catalog transfers: recent");
        });
        tiles << tile;
    }
    return disclosure(QStringLiteral("Recent transfers on this device"), tiles, false, LineIcon::history);
}
