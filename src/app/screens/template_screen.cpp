/*
 * Shows the variation and add-on templates on two tabs, as tiles that can be edited or deleted.
 * TemplateListModel holds the data; its changed signal runs render, which turns the current tab's
 * summaries into rows of a small list model, or into skeleton rows while loading. One delegate
 * both paints the tiles and gives the rectangles for hit tests, so a click lands where a button is
 * drawn. Clicks return as a row and a delete flag, and activateTile maps them to the matching list
 * and starts the work detached. Width changes take a separate path, through relayout and the event
 * filter, which recompute the toolbar and the grid without touching the rows.
 */
#include "screens/template_screen.h"

#include "navigation/app_navigator.h"
#include "screens/edit_template/delete_template_dialog.h"
#include "screens/edit_template_screen.h"
#include "screens/manage_category_screen.h"
#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/app_back_button.h"
#include "widgets/app_feedback.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_nav.h"
#include "widgets/kit/kit_styled_box.h"
#include "widgets/kit/kit_refresh.h"
#include "widgets/kit/kit_styled_text.h"
#include "widgets/line_icons.h"
#include "widgets/onboarding_panel.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

#include <cmath>

namespace {

constexpr QRgb kTemplateTileRed = AppColors::danger;
// In this page "compact" means the tablet and desktop form with several columns, and "stacked" the
// phone form with one.
constexpr int kTemplateSkeletonCompact = 6;
constexpr int kTemplateSkeletonStacked = 4;

} // namespace

// ---------------------------------------------------------------- tiles

void TemplateTileListModel::setTiles(QList<Tile> tiles)
{
    // When ids, titles and subtitles match row by row, the rows are kept and only changed delete
    // marks are reported, which spares the view a reset. The skeleton test is needed: during
    // loading m_tiles is empty, so an empty result would count as the same rows and leave the
    // placeholders standing.
    const bool sameRows = m_skeleton == 0 && tiles.size() == m_tiles.size()
        && std::equal(tiles.cbegin(), tiles.cend(), m_tiles.cbegin(), [](const Tile &a, const Tile &b) {
                              return a.id == b.id && a.title == b.title && a.subtitle == b.subtitle;
                          });
    if (sameRows) {
        for (int i = 0; i < tiles.size(); ++i) {
            if (tiles[i].deleting != m_tiles[i].deleting) {
                m_tiles[i].deleting = tiles[i].deleting;
                // Naming the single role tells the view that this one row needs a repaint and
                // nothing else changed.
                Q_EMIT dataChanged(index(i), index(i), {deletingRole});
            }
        }
        return;
    }
    // A different set of rows is announced as a reset, and the skeleton count is cleared inside it
    // so that rowCount switches over in the same step.
    beginResetModel();
    m_tiles = std::move(tiles);
    m_skeleton = 0;
    endResetModel();
}

void TemplateTileListModel::setSkeleton(int count)
{
    // Render may run several times during one load; the same count over an empty list changes
    // nothing, so no reset is sent.
    if (m_skeleton == count && m_tiles.isEmpty())
        return;
    beginResetModel();
    m_tiles.clear();
    m_skeleton = count;
    endResetModel();
}

const TemplateTileListModel::Tile *TemplateTileListModel::tileAt(int row) const
{
    // Gives null for a row out of range. That includes each skeleton row, because setSkeleton
    // empties the list. The pointer is good only until the tiles are next replaced.
    return row >= 0 && row < m_tiles.size() ? &m_tiles[row] : nullptr;
}

int TemplateTileListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent has no children. Placeholder rows take precedence over
    // tiles.
    return parent.isValid() ? 0 : (m_skeleton > 0 ? m_skeleton : int(m_tiles.size()));
}

QVariant TemplateTileListModel::data(const QModelIndex &index, int role) const
{
    // Answered before the tile lookup, since placeholder rows have no tile and would otherwise
    // return an empty value here.
    if (role == skeletonRole)
        return m_skeleton > 0;
    const Tile *tile = tileAt(index.row());
    if (!tile)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return tile->title;
    case idRole:
        return tile->id;
    case subtitleRole:
        return tile->subtitle;
    case deletingRole:
        return tile->deleting;
    default:
        return {};
    }
}

TemplateTileDelegate::Grid TemplateTileDelegate::gridFor(int width, bool compact)
{
    // Splits the width into tiles with gaps between them. With three columns, a gap of 12 and a
    // width of 1000, a tile is (1000 - 24) / 3 = 325 wide and a cell 996 / 3 = 332. The phone form
    // has one column, so a width of 400 gives a 400 tile in a 396 cell.
    Grid grid;
    grid.columns = compact ? templatelist::gridColumns(width) : 1;
    grid.gap = compact ? int(templatelist::gridGap(grid.columns)) : 12;
    // At least 1, even when the view has no width yet. The same limit on cellWidth below matters
    // more, as tileRect divides by it.
    grid.tileWidth = std::max(1, int((width - (grid.columns - 1) * grid.gap) / grid.columns));
    // The view starts its first cell a few pixels in; cells a little short of a third keep
    // three in a row.
    grid.cellWidth = std::max(1, (width - 4) / grid.columns);
    grid.tileHeight = compact ? compactHeight : stackedHeight;
    return grid;
}

// Takes the column from the view's cell but the position from the grid, so tiles line up with the
// page edges and not with the slightly shifted cells. With the 332 cells and 325 tiles above, a
// cell at x 336 is column 1, and its tile starts at 337. The clamp keeps a cell just outside the
// range in a real column.
QRect TemplateTileDelegate::tileRect(const QRect &cell) const
{
    const int column = std::clamp(cell.x() / m_grid.cellWidth, 0, m_grid.columns - 1);
    return QRect(column * (m_grid.tileWidth + m_grid.gap), cell.y(), m_grid.tileWidth, m_grid.tileHeight);
}

QRect TemplateTileDelegate::deleteRect(const QRect &rect) const
{
    const QRect tile = tileRect(rect);
    // QRect::right() is the last pixel inside, so a tile 400 wide at x 0 has 399 there, and the
    // button covers 355 to 386.
    return QRect(tile.right() - 12 - 32, tile.top() + 12, 32, 32);
}

QRect TemplateTileDelegate::editRect(const QRect &rect) const
{
    // 38 is the 32 of the button plus a space of 6.
    return deleteRect(rect).translated(-38, 0);
}

QSize TemplateTileDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // The size is the same for each index, which setUniformItemSizes on the view relies on.
    return QSize(m_grid.tileWidth, m_grid.tileHeight);
}

// Draws the card, then either grey placeholders or the title, subtitle pill and two buttons. The
// painter is shared with the view, so its state is saved here and must be restored on both ways
// out.
void TemplateTileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect tile = tileRect(option.rect);
    QPainter &p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-pixel inset puts the 1 wide outline in the middle of whole pixels, which keeps it
    // sharp with antialiasing and inside the tile.
    card.addRoundedRect(QRectF(tile).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    p.fillPath(card, Qt::white);
    p.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
    p.drawPath(card);
    const QColor grey = QColor::fromRgba(AppColors::placeholderFill);
    // Skeleton rows have no title or id to read, so they are finished here. The circles use the
    // real button rectangles and do not jump when the data arrives.
    if (index.data(TemplateTileListModel::skeletonRole).toBool()) {
        p.setPen(Qt::NoPen);
        p.setBrush(grey);
        p.drawRoundedRect(QRectF(tile.left() + 14, tile.top() + 16, tile.width() * 0.45, 14), 7, 7);
        p.drawRoundedRect(QRectF(tile.left() + 14, tile.top() + 44, 90, 22), 11, 11);
        p.drawRoundedRect(QRectF(tile.left() + 112, tile.top() + 44, 60, 22), 11, 11);
        p.drawEllipse(QRectF(editRect(option.rect)));
        p.drawEllipse(QRectF(deleteRect(option.rect)));
        p.restore();
        return;
    }
    const QRect edit = editRect(option.rect);
    const QRect bin = deleteRect(option.rect);
    // Title on one line, cut with an ellipsis before the buttons.
    QFont titleFont = AppTypography::font(15, 800);
    p.setFont(titleFont);
    p.setPen(QColor::fromRgba(AppColors::textDark));
    // The 20 taken off is the left inset of 14 plus 6 free before the edit button: in a 400 tile
    // the edit button starts at 317, and the title runs from 14 to 311.
    const QRect titleBox(tile.left() + 14, tile.top() + 12, edit.left() - tile.left() - 20, 32);
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(titleFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, titleBox.width()));
    const QString subtitle = index.data(TemplateTileListModel::subtitleRole).toString().trimmed();
    if (!subtitle.isEmpty()) {
        QFont pillFont = AppTypography::font(12, 600);
        const QFontMetrics metrics(pillFont);
        // The pill is at most 260 wide, or the tile less 14 on each side if that is smaller: 260
        // in a 400 tile, 172 in a 200 one. The text gets 20 less than that, which is the 10 of
        // padding at each end.
        const int maxWidth = std::min(260, tile.width() - 28);
        const QString shown = metrics.elidedText(subtitle, Qt::ElideRight, maxWidth - 20);
        const QRectF pill(tile.left() + 14, tile.top() + 50, metrics.horizontalAdvance(shown) + 20, 24);
        p.setPen(Qt::NoPen);
        p.setBrush(grey);
        p.drawRoundedRect(pill, 12, 12);
        p.setFont(pillFont);
        p.setPen(QColor::fromRgba(AppColors::textSecondary));
        p.drawText(pill, Qt::AlignCenter, shown);
    }
    // Round icon buttons.
    p.setPen(Qt::NoPen);
    p.setBrush(grey);
    p.drawEllipse(QRectF(edit));
    LineIcons::paint(p, LineIcon::edit, QRectF(edit).adjusted(8, 8, -8, -8), QColor::fromRgba(AppColors::textSecondary));
    p.setBrush(AppColors::of(AppColors::dangerTintSoft));
    p.drawEllipse(QRectF(bin));
    if (index.data(TemplateTileListModel::deletingRole).toBool()) {
        p.setPen(QPen(QColor::fromRgba(kTemplateTileRed), 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise. The minus sign makes a
        // growing spinner angle turn the three-quarter arc clockwise.
        p.drawArc(QRectF(bin).adjusted(9, 9, -9, -9), -m_spinnerAngle * 16, 270 * 16);
    } else {
        const QIcon icon = menuTrashIcon(QColor::fromRgba(kTemplateTileRed), 18);
        // Taking 7 from each side of the 32 button leaves 18, the size the icon was made for.
        icon.paint(&p, bin.adjusted(7, 7, -7, -7));
    }
    p.restore();
}

bool TemplateTileDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    // The buttons are painted, not widgets, so their tooltips are found by testing the same
    // rectangles that paint uses. Skeleton tiles give none.
    if (event->type() == QEvent::ToolTip && !index.data(TemplateTileListModel::skeletonRole).toBool()) {
        if (editRect(option.rect).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), QStringLiteral("Edit template"), view);
            return true;
        }
        if (deleteRect(option.rect).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), QStringLiteral("Delete template"), view);
            return true;
        }
    }
    // Reached when the pointer is off both buttons, so a tip left over from a button does not stay
    // up.
    QToolTip::hideText();
    return true;
}

// ---------------------------------------------------------------- page

namespace {

// Turns a left-button release on a tile into one call with the row and whether the delete button
// was hit. A release elsewhere on the tile, the edit button included, reports false, which the
// page treats as edit.
class TemplateTileView : public QListView
{
public:
    std::function<void(int, bool)> onActivate;
    // Set by the page to the delegate that paints the tiles; while it is null, releases are
    // ignored.
    TemplateTileDelegate *tiles = nullptr;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QListView::mouseReleaseEvent(event);
        if (event->button() != Qt::LeftButton)
            return;
        const QModelIndex index = indexAt(event->position().toPoint());
        if (!index.isValid() || index.data(TemplateTileListModel::skeletonRole).toBool())
            return;
        const QRect cell = visualRect(index);
        const QPoint at = event->position().toPoint();
        // A cell also contains the gap below its tile, and a release in that gap must not open
        // anything.
        if (!tiles || !tiles->tileRect(cell).contains(at))
            return;
        if (onActivate)
            onActivate(index.row(), tiles->deleteRect(cell).contains(at));
    }
};

} // namespace

TemplateScreen::TemplateScreen(int initialTab, QWidget *parent)
    : AdaptiveAdminScaffold(parent)
{
    // Builds the widgets and their connections first, then lays them out, draws them and starts
    // the model. Later steps read members set by earlier ones, so the order has to stay.
    setObjectName(QStringLiteral("template-screen"));
    m_model = new TemplateListModel(initialTab, static_cast<TemplateListUi *>(this), this);
    auto *bar = new AppHeaderBar(QStringLiteral("Templates"));
    auto *back = new AppBackButton;
    back->setObjectName(QStringLiteral("template-screen-back"));
    bar->setLeading(back);
    auto *reload = new AppIconButton(LineIcons::icon(LineIcon::refresh, QColor::fromRgba(AppColors::textDark), 20), QStringLiteral("Refresh"));
    reload->setObjectName(QStringLiteral("template-screen-refresh"));
    reload->setOnPressed([this] { refresh(); });
    bar->setTrailing(reload);
    setAppBar(bar);
    setMaxContentWidths(1080, 1220);
    setShowBranchSwitcher(false);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setSpacing(12);

    m_toolbar = new QWidget;
    m_toolbar->setObjectName(QStringLiteral("template-toolbar"));
    auto *toolRow = new QHBoxLayout(m_toolbar);
    toolRow->setContentsMargins(10, 10, 10, 10);
    toolRow->setSpacing(10);

    m_tabs = kitStyledBox(QStringLiteral("template-tabs"),
                          QStringLiteral("background:white;border:1px solid %1;border-radius:12px;")
                              .arg(AppColors::css(AppColors::borderLight)));
    auto *tabRow = new QHBoxLayout(m_tabs);
    tabRow->setContentsMargins(3, 3, 3, 3);
    tabRow->setSpacing(3);
    const QString tabNames[2] = {QStringLiteral("Variation"), QStringLiteral("Add-on")};
    // The loop index is the tab number the model uses: 0 for variations, 1 for add-ons.
    for (int i = 0; i < 2; ++i) {
        auto *tab = new QPushButton(tabNames[i]);
        tab->setObjectName(QStringLiteral("template-tab-%1").arg(i));
        tab->setCursor(Qt::PointingHandCursor);
        tab->setMinimumHeight(34);
        AppTypography::apply(tab, 14, 700);
        connect(tab, &QPushButton::clicked, this, [this, i] { m_model->setTab(i); });
        tabRow->addWidget(tab, 1);
        m_tabButtons[i] = tab;
    }
    toolRow->addWidget(m_tabs);
    m_countPill = kitSheetText(QString(), 12, 700, AppColors::textSecondary);
    m_countPill->setObjectName(QStringLiteral("template-count"));
    // The pill's look is appended to the style sheet the label already has; setting it alone would
    // drop the text style.
    m_countPill->setStyleSheet(m_countPill->styleSheet() + QStringLiteral("background:%1;border-radius:12px;padding:0 10px;").arg(AppColors::css(AppColors::placeholderFill)));
    m_countPill->setFixedHeight(26);
    toolRow->addWidget(m_countPill);
    toolRow->addStretch(1);
    m_create = new AppElevatedButton;
    m_create->setObjectName(QStringLiteral("template-create"));
    m_create->setIcon(LineIcons::icon(LineIcon::add, Qt::black, 18));
    m_create->setFixedHeight(40);
    m_create->setOnPressed([this] { createTemplate(); });
    toolRow->addWidget(m_create);
    column->addWidget(new OnboardingPanel(m_toolbar));

    m_empty = kitSheetText(QString(), 13, 500, AppColors::textMuted);
    m_empty->setObjectName(QStringLiteral("template-empty"));
    column->addWidget(m_empty);

    auto *view = new TemplateTileView;
    view->onActivate = [this](int row, bool onDelete) { activateTile(row, onDelete); };
    m_view = view;
    m_view->setObjectName(QStringLiteral("template-tiles"));
    m_view->setViewMode(QListView::IconMode);
    m_view->setFlow(QListView::LeftToRight);
    m_view->setWrapping(true);
    // Icon mode lets items be dragged about by default; Static pins them to the grid.
    m_view->setMovement(QListView::Static);
    m_view->setResizeMode(QListView::Adjust);
    m_view->setUniformItemSizes(true);
    // Clicks act at once through onActivate, so there is no selected state to show.
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setMouseTracking(true);
    m_view->viewport()->setAutoFillBackground(false);
    m_view->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    m_tiles = new TemplateTileListModel(this);
    m_delegate = new TemplateTileDelegate(this);
    view->tiles = m_delegate;
    m_view->setModel(m_tiles);
    m_view->setItemDelegate(m_delegate);
    // eventFilter reads both m_view and m_toolbar, so the filters go in once both exist. The
    // viewport and the view are watched separately, because either can change the width the tiles
    // are measured on.
    m_view->viewport()->installEventFilter(this);
    m_toolbar->installEventFilter(this);
    m_view->installEventFilter(this);
    column->addWidget(m_view, 1);

    m_phoneCreate = new AppElevatedButton;
    m_phoneCreate->setObjectName(QStringLiteral("template-create-phone"));
    m_phoneCreate->setIcon(LineIcons::icon(LineIcon::add, Qt::black, 18));
    m_phoneCreate->setFixedHeight(46);
    m_phoneCreate->setOnPressed([this] { createTemplate(); });
    column->addWidget(m_phoneCreate);
    setBody(body);

    // Each tick turns the arc by 24 degrees, so a full turn takes 15 ticks of 40 ms, or 600 ms.
    // The timer is created stopped; render starts it when a tile is being deleted.
    m_spinner = new QTimer(this);
    m_spinner->setInterval(40);
    connect(m_spinner, &QTimer::timeout, this, [this] {
        m_delegate->setSpinnerAngle((m_delegate->spinnerAngle() + 24) % 360);
        m_view->viewport()->update();
    });

    kitAddRefreshShortcuts(this, [this] { refresh(); });
    connect(m_model, &TemplateListModel::changed, this, [this] { render(); });
    kitOnPaletteChange(this, [this] { render(); });
    // relayout sets m_compact, which render needs for the number of skeleton tiles. The model
    // starts last, so its first change finds a finished page.
    relayout();
    render();
    m_model->start();
}

TemplateScreen::~TemplateScreen()
{
    // Cut the signals before closing: a change sent by close would otherwise call render on a page
    // that is being destroyed.
    disconnect(m_model, nullptr, this, nullptr);
    m_model->close();
}

// Pushes a new page and waits for the push to complete; whatever result the page returns is
// dropped.
QCoro::Task<void> TemplateScreen::open(QWidget *context, int initialTab)
{
    auto *page = new TemplateScreen(initialTab);
    QCoro::Task<std::optional<QVariant>> pushing = AppNav::pushWithTransition(context, page);
    co_await std::move(pushing);
}

void TemplateScreen::refresh()
{
    // Reached from the header button and the refresh shortcuts. Neither can await a task, so the
    // load runs detached.
    runDetached(m_model->load(), "templates: load");
}

void TemplateScreen::createTemplate()
{
    // An empty summary asks the editor for a new template; the open tab decides which kind.
    if (m_model->tab() == 0)
        runDetached(m_model->openVariationTemplateEditor(std::nullopt), "templates: create variation");
    else
        runDetached(m_model->openAddonTemplateEditor(std::nullopt), "templates: create add-on");
}

void TemplateScreen::activateTile(int row, bool onDelete)
{
    // Rows are placeholders while loading and stand for no template, so a click is dropped.
    if (m_model->loading())
        return;
    if (m_model->tab() == 0) {
        // The row comes from the view, and the model's list may have changed since it was drawn,
        // so the index is checked against the list of the current tab.
        if (row < 0 || row >= m_model->variationTemplates().size())
            return;
        // Copied out of the list, because a reload during the edit or delete can replace the
        // entry.
        const VariationTemplateSummary summary = m_model->variationTemplates()[row];
        if (onDelete)
            runDetached(m_model->deleteVariationTemplate(summary), "templates: delete variation");
        else
            runDetached(m_model->openVariationTemplateEditor(summary), "templates: edit variation");
    } else {
        if (row < 0 || row >= m_model->addonTemplates().size())
            return;
        const AddonTemplateSummary summary = m_model->addonTemplates()[row];
        if (onDelete)
            runDetached(m_model->deleteAddonTemplate(summary), "templates: delete add-on");
        else
            runDetached(m_model->openAddonTemplateEditor(summary), "templates: edit add-on");
    }
}

// Brings the widgets in line with the model, and is safe to repeat because setTiles and
// setSkeleton skip rows that have not changed. It also runs on a palette change, since the tab
// style sheets have their colours written in.
void TemplateScreen::render()
{
    const int tab = m_model->tab();
    const QColor primary = AppColors::brandYellow();
    for (int i = 0; i < 2; ++i) {
        m_tabButtons[i]->setStyleSheet(i == tab ? QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:9px;}").arg(primary.name(), AppColors::css(AppColors::textDark))
                                                : QStringLiteral("QPushButton{background:white;color:%1;border:none;border-radius:9px;}").arg(AppColors::css(AppColors::textSecondary)));
    }
    m_countPill->setText(templatelist::countLabel(m_model->count()));
    m_create->setText(tab == 0 ? QStringLiteral("Create Variation") : QStringLiteral("Create Add-on"));
    m_phoneCreate->setText(tab == 0 ? QStringLiteral("Create Variation Template") : QStringLiteral("Create Add-on Template"));
    bool anyDeleting = false;
    // While loading, the empty text is hidden and anyDeleting stays false, which stops the spinner
    // below.
    if (m_model->loading()) {
        m_tiles->setSkeleton(m_compact ? kTemplateSkeletonCompact : kTemplateSkeletonStacked);
        m_empty->hide();
    } else {
        QList<TemplateTileListModel::Tile> tiles;
        if (tab == 0) {
            for (const VariationTemplateSummary &s : m_model->variationTemplates())
                tiles.append({s.id, s.name, s.subtitle(), s.id == m_model->deletingVariationId()});
        } else {
            for (const AddonTemplateSummary &s : m_model->addonTemplates())
                tiles.append({s.id, s.name, s.subtitle(), s.id == m_model->deletingAddonId()});
        }
        // Checked here, as is the empty test below, because the list is moved into the model at
        // the end of this block.
        for (const TemplateTileListModel::Tile &t : std::as_const(tiles))
            anyDeleting = anyDeleting || t.deleting;
        m_empty->setText(tab == 0 ? QStringLiteral("No variation templates found.") : QStringLiteral("No add-on group templates found."));
        m_empty->setVisible(tiles.isEmpty());
        m_tiles->setTiles(std::move(tiles));
    }
    // The timer runs only while there is an arc to turn. With animations off the arc is still
    // painted but stands still.
    if (anyDeleting && AppMotion::animationsEnabled())
        m_spinner->start();
    else
        m_spinner->stop();
}

void TemplateScreen::relayout()
{
    // Chooses between the two forms of the page. It runs on each resize, so widgets hidden for one
    // form must be shown again for the other; that is why visibility is set both ways below.
    m_compact = AdaptiveAdminScaffold::isTablet(this);
    const QMargins padding = m_compact ? AdaptiveAdminScaffold::dashboardMatchedContentPadding(this) : QMargins(16, 12, 16, 12);
    // The body is looked up on each call, and a missing one or one with another layout is left
    // alone.
    if (auto *column = qobject_cast<QVBoxLayout *>(body() ? body()->layout() : nullptr))
        column->setContentsMargins(padding);
    // The toolbar holds tabs, count and create button on tablets and desktops; phones get the
    // tabs alone and the create button at the bottom.
    m_countPill->setVisible(m_compact);
    m_create->setVisible(m_compact);
    m_phoneCreate->setVisible(!m_compact);
    m_toolbar->layout()->setContentsMargins(m_compact ? QMargins(10, 10, 10, 10) : QMargins());
    layoutToolbar();
    layoutTiles();
}

void TemplateScreen::layoutToolbar()
{
    const int toolbarWidth = m_toolbar->width();
    if (m_compact) {
        // A toolbar 800 wide gives the tabs 432 and the button 178; from 860 on they stay at 420
        // and 230.
        m_tabs->setFixedWidth(toolbarWidth < 860 ? int(toolbarWidth * 0.54) : 420);
        m_create->setFixedWidth(toolbarWidth < 860 ? 178 : 230);
    } else {
        // setFixedWidth sets both limits, so both are lifted here; otherwise the tabs would keep
        // their tablet width after a change to the phone form.
        m_tabs->setMinimumWidth(0);
        m_tabs->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

void TemplateScreen::layoutTiles()
{
    // The view lays its cells out within its widest viewport less a scroll bar, whether one
    // shows or not: the tiles are measured on that width.
    const int width = m_view->maximumViewportSize().width() - m_view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_view->verticalScrollBar());
    const TemplateTileDelegate::Grid grid = TemplateTileDelegate::gridFor(width, m_compact);
    const TemplateTileDelegate::Grid &old = m_delegate->grid();
    // Stopping on an unchanged grid spares the view a new layout, and keeps a resize caused by
    // setting the grid from setting it again.
    if (grid.columns == old.columns && grid.tileWidth == old.tileWidth && grid.cellWidth == old.cellWidth && grid.tileHeight == old.tileHeight)
        return;
    m_delegate->setGrid(grid);
    // The gap is added to the height alone; the space between columns comes from tileRect, which
    // places the tiles by their own width and gap.
    m_view->setGridSize(QSize(grid.cellWidth, grid.tileHeight + grid.gap));
}

bool TemplateScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Tiles and toolbar are measured when they themselves resize, because inside the page's own
    // resize event they may still have their old widths. The event goes on to the base class and
    // is not consumed.
    if ((watched == m_view->viewport() || watched == m_view) && event->type() == QEvent::Resize)
        layoutTiles();
    if (watched == m_toolbar && event->type() == QEvent::Resize)
        layoutToolbar();
    return AdaptiveAdminScaffold::eventFilter(watched, event);
}

void TemplateScreen::resizeEvent(QResizeEvent *event)
{
    AdaptiveAdminScaffold::resizeEvent(event);
    // A new window size can change the form of the page, so it is decided again here, after the
    // base class has handled the event.
    relayout();
}

void TemplateScreen::showSnack(const QString &message, bool sensitive)
{
    AppFeedbackOptions options;
    options.sensitive = sensitive;
    AppFeedback::showSnackBar(this, message, options);
}

// The screen data is taken by value and moved on, so no reference to the caller's object has to
// last while the editor is open.
QCoro::Task<bool> TemplateScreen::openEditor(EditTemplateScreen screen)
{
    QCoro::Task<bool> editing = EditTemplatePage::open(this, std::move(screen));
    co_return co_await std::move(editing);
}

// Completes with the dialog's answer. The texts are taken by value for the same reason as in
// openEditor: they must last until the task has run.
QCoro::Task<bool> TemplateScreen::confirmDelete(QString message, QString name, QString title)
{
    QCoro::Task<bool> asking = DeleteTemplateDialog::open(this, std::move(message), std::move(name), std::move(title));
    co_return co_await std::move(asking);
}
