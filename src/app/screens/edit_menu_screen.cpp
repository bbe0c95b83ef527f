/*
 * Builds the menu list page and keeps it in step with EditMenuScreenModel. The constructor
 * assembles two stacked pages, a loading skeleton and the real content, then gives the model its
 * presenter hooks, connects its signals and starts it. From then on user input goes to the model
 * (search text, filter keys, selection, button actions), and its changed signal leads back to
 * refresh(), which redraws from the model's current state. Changes to the marks alone take the
 * shorter path through refreshToolbar(). relayout() moves shared widgets between rows as width and
 * text scale change, so it runs after refreshes and on resizes.
 */
#include "screens/edit_menu_screen.h"

#include "navigation/app_navigator.h"
#include "screen_models/edit_menu/menu_list_model.h"
#include "screens/edit_menu/menu_item_tile.h"
#include "screens/edit_menu/menu_list_view.h"
#include "screens/edit_menu_item_screen.h"
#include "screens/manage_category_screen.h"
#include "screens/template_screen.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/admin_drawer.h"
#include "widgets/app_feedback.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_skeleton.h"
#include "screens/edit_menu/bulk_item_move_dialog.h"
#include "widgets/centered_tab_strip.h"
#include "widgets/kit/kit_panel.h"
#include "widgets/kit/kit_text.h"
#include "widgets/line_icons.h"
#include "widgets/menu_category_loading_skeleton.h"
#include "widgets/kit/kit_page_title.h"
#include "widgets/kit/kit_box.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QShortcut>
#include <QStackedLayout>

namespace {

// Fits the page's subtitle to its one line. A branch's name ends with the branch itself
// ("Brand - Branch"): when the line is too short the start gives way, so the branch stays
// readable; the whole text stays in the tooltip and for assistive technology.
class EditMenuSubtitleFit : public QObject
{
public:
    // The label is both the parent and the watched object, so the filter lives exactly as long as
    // the label and m_label can't dangle while events arrive.
    explicit EditMenuSubtitleFit(QLabel *label)
        : QObject(label), m_label(label)
    {
        label->installEventFilter(this);
    }

    // Keeps the whole text and fits it at once. A call made before the label has its final width
    // is put right by the Resize event that follows.
    void setText(const QString &text, bool keepEnd)
    {
        m_full = text;
        m_keepEnd = keepEnd;
        fit();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The room changes with the label's size and the text's width with its font, so either
        // event means measuring again.
        if (watched == m_label && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
            fit();
        // Returning false lets the label handle the event itself; true would swallow its resize
        // and font handling.
        return false;
    }

private:
    // Measures the full text, not the text on show, so a label that was shortened grows back to
    // the whole text once there is room.
    void fit()
    {
        const int room = m_label->contentsRect().width();
        const QFontMetrics metrics = m_label->fontMetrics();
        const bool fits = metrics.horizontalAdvance(m_full) <= room;
        // With keepEnd, "Brand - Branch" loses its start and reads like "…d - Branch"; without it
        // the end goes, as in "Brand - Br…".
        const QString shown = fits ? m_full : metrics.elidedText(m_full, m_keepEnd ? Qt::ElideLeft : Qt::ElideRight, room);
        // Setting a label's text asks for a new layout, and a resize ends up here again, so the
        // label is written only when the shown text really differs.
        if (m_label->text() != shown)
            m_label->setText(shown);
        // The tooltip is cleared when everything fits, so it appears only where it adds something.
        // The accessible name holds the full text in both cases.
        m_label->setToolTip(fits ? QString() : m_full);
        m_label->setAccessibleName(m_full);
    }

    QLabel *m_label;
    // The unshortened text. The label may hold a cut version, so this is the one copy that fit()
    // can measure from.
    QString m_full;
    bool m_keepEnd = false;
};

// A skeleton item card: the square picture and three text bars.
QWidget *editMenuSkeletonCard(bool compact)
{
    auto *card = new KitPanel(18);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(14);
    // The picture is 58 square when compact and 74 otherwise. The same value goes to the skeleton
    // and to its fixed size, so the row can't stretch it.
    const int edge = compact ? 58 : 74;
    auto *image = new AppSkeleton(double(edge), edge, AppSkeleton::Shape::rectangle, compact ? 10 : 12);
    image->setFixedSize(edge, edge);
    row->addWidget(image);
    auto *bars = new QVBoxLayout;
    bars->setSpacing(8);
    // The stretch here and its twin after the bars centre the three bars vertically beside the
    // picture.
    bars->addStretch(1);
    for (const QSize size : {QSize(160, 14), QSize(220, 10), QSize(80, 14)}) {
        auto *bar = new AppSkeleton(double(size.width()), size.height(), AppSkeleton::Shape::rectangle, 6);
        bar->setFixedSize(size);
        bars->addWidget(bar);
    }
    bars->addStretch(1);
    row->addLayout(bars, 1);
    return card;
}

} // namespace

// The order matters: the widgets that refresh() and relayout() touch are made first, then the
// hooks and connections, and the model is started last.
EditMenuScreen::EditMenuScreen(std::shared_ptr<EditMenuCatalogSource> source, QWidget *parent)
    : AdaptiveAdminScaffold(parent), m_model(new EditMenuScreenModel(std::move(source), this))
{
    setObjectName(QStringLiteral("edit-menu-screen"));
    setShowBranchSwitcher(true);
    setMaxContentWidths(900, 1040);
    // Set before anything is built, since the filter chips made in refreshChips() read it.
    m_compact = true;
    auto *bar = new AppHeaderBar;
    bar->titleLabel()->hide();
    // The page's own title and subtitle take the slot of the hidden standard title. buildTitle()
    // also sets m_fitSubtitle, which refresh() calls each time, so it has to run before the first
    // refresh.
    if (auto *row = qobject_cast<QBoxLayout *>(bar->layout()))
        row->insertWidget(row->indexOf(bar->titleLabel()), buildTitle(), 1);
    // Handlers that run as coroutines, and the hooks given to the model, hold this guarded pointer
    // instead of the bare page. It turns null when the page is deleted, so a late call can tell
    // that the page is gone.
    QPointer<EditMenuScreen> self(this);
    auto *refreshButton = new AppIconButton(LineIcons::icon(LineIcon::refresh, QColor::fromRgba(AppColors::textDark), 22),
                                            QStringLiteral("Refresh menu"));
    refreshButton->setObjectName(QStringLiteral("edit-menu-refresh"));
    refreshButton->setOnPressedAsync([self]() -> QCoro::Task<void> {
        if (!self || !self->m_model)
            co_return;
        QCoro::Task<void> loading = self->m_model->loadData({.forceRefresh = true, .notifyOnError = true, .silent = true});
        co_await std::move(loading);
    });
    bar->addAction(refreshButton);
    setAppBar(bar);
    setNavigationBuilder([](QWidget *context, bool asPanel) -> QWidget * {
        return AppDrawer::forPage(context, DrawerDest::editMenu, asPanel);
    });

    auto *body = new QWidget;
    m_pages = new QStackedLayout(body);
    m_skeletonPage = buildSkeleton();
    m_pages->addWidget(m_skeletonPage);
    m_contentPage = new QWidget;
    auto *column = kitColumnLayout(m_contentPage, 10);
    m_previewBar = new QProgressBar;
    m_previewBar->setObjectName(QStringLiteral("edit-menu-preview-progress"));
    // A range from 0 to 0 puts a QProgressBar in its busy state, which moves without showing a
    // percentage.
    m_previewBar->setRange(0, 0);
    m_previewBar->setTextVisible(false);
    m_previewBar->setFixedHeight(2);
    column->addWidget(m_previewBar);
    column->addWidget(buildFilterPanel());
    m_toolbar = buildToolbar();
    column->addWidget(m_toolbar);
    m_warning = new KitPanel(12, AppColors::of(AppColors::dangerTintSoft), AppColors::of(AppColors::dangerBorder));
    m_warning->setObjectName(QStringLiteral("edit-menu-duplicate-warning"));
    auto *warningRow = new QHBoxLayout(m_warning);
    warningRow->setContentsMargins(12, 10, 12, 10);
    warningRow->addWidget(new LineIconView(LineIcon::warning, AppColors::of(AppColors::danger), 18));
    auto *warningText = kitWrappedText(
        QStringLiteral("Duplicate item names detected in the same category. Items in different categories can share a name."),
        12.5, 700, AppColors::of(EditMenuTones::warningText));
    warningRow->addWidget(warningText, 1);
    column->addWidget(m_warning);
    // The list and the "No items found." text share one stack, so swapping them leaves the filter
    // panel above and the action bar below in place.
    auto *listHolder = new QWidget;
    m_listStack = new QStackedLayout(listHolder);
    m_list = new MenuListView(m_model);
    m_listStack->addWidget(m_list);
    m_empty = new QWidget;
    m_empty->setObjectName(QStringLiteral("edit-menu-empty"));
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(0, 40, 0, 0);
    auto *emptyText = kitText(QStringLiteral("No items found."), 14, 700, AppColors::of(AppColors::textMuted));
    emptyText->setAlignment(Qt::AlignHCenter);
    emptyColumn->addWidget(emptyText);
    emptyColumn->addStretch(1);
    m_listStack->addWidget(m_empty);
    column->addWidget(listHolder, 1);
    m_actionBar = buildActionBar();
    column->addWidget(m_actionBar);
    m_pages->addWidget(m_contentPage);
    setBody(body);

    for (const QKeySequence &keys : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
        auto *shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, &EditMenuScreen::reload);
    }

    // Tells the model whether this page is in front. Without a navigator there is no page stack
    // that could cover it, so the answer is true.
    m_model->isTopPage = [self] {
        AppNavigator *navigator = self ? AppNavigator::of(self) : nullptr;
        return !navigator || navigator->isTopPage(self);
    };
    // The presenters are how the model opens other pages and dialogs over this one. Each returns a
    // task, so the model can wait for the result, such as the bool from the editor.
    m_model->editorPresenter = [self](std::optional<MenuItemAdmin> item, QList<MenuItemAdmin> items,
                                      QList<MenuCategory> categories) -> QCoro::Task<bool> {
        return EditMenuItemScreen::open(self, std::move(item), std::move(items), std::move(categories));
    };
    m_model->templatePresenter = [self]() -> QCoro::Task<void> { return TemplateScreen::open(self, 0); };
    m_model->categoryManagerPresenter = [self](QList<MenuCategory> categories, QList<MenuItemAdmin> items,
                                               FeaturedContentType featured) -> QCoro::Task<bool> {
        return ManageCategoriesScreen::open(self, std::move(categories), std::move(items), featured);
    };
    m_model->bulkMovePresenter = [self](QStringList ids, BulkItemMoveDialogModel::Callbacks callbacks)
        -> QCoro::Task<std::optional<BulkItemMoveResult>> {
        return BulkItemMoveDialog::present(self, std::move(ids), std::move(callbacks));
    };
    connect(m_model, &EditMenuScreenModel::changed, this, &EditMenuScreen::refresh);
    // A change of marks touches only the count, the hint and the Move button here, so the chips
    // and the rest of the page are not gone through again.
    connect(m_model, &EditMenuScreenModel::marksChanged, this, [this] { refreshToolbar(); });
    connect(m_model, &EditMenuScreenModel::message, this, [this](const QString &text, EditMenuScreenModel::MessageKind kind) {
        AppFeedbackOptions options;
        // Success and error map to their own toast types and every other kind is shown as info.
        // Only errors are also flagged as sensitive.
        options.type = kind == EditMenuScreenModel::MessageKind::success ? AppToastType::success
                                                                         : (kind == EditMenuScreenModel::MessageKind::error
                                                                                ? AppToastType::error
                                                                                : AppToastType::info);
        options.sensitive = kind == EditMenuScreenModel::MessageKind::error;
        AppFeedback::showSnackBar(this, text, options);
    });
    // Needed before the first refresh(), which returns early while the skeleton is shown. The
    // toolbar's button row belongs to no layout until relayout() places it.
    relayout();
    // Started after the hooks and connections are in place, so signals sent during the start are
    // received. The refresh() after it draws the current state even if the start reports nothing.
    m_model->start();
    refresh();
}

// The model was given this page as its parent, and Qt deletes children only after this destructor
// and the page's members are done. Closing it here happens while those members still exist.
EditMenuScreen::~EditMenuScreen()
{
    if (m_model)
        m_model->close();
}

QWidget *EditMenuScreen::buildTitle()
{
    auto *title = kitText(QStringLiteral("Edit Menu"), 20, 900, AppColors::of(AppColors::textDark));
    title->setObjectName(QStringLiteral("edit-menu-title"));
    m_subtitle = kitText(QStringLiteral("Loading..."), 13, 700, AppColors::of(AppColors::textMuted));
    m_subtitle->setObjectName(QStringLiteral("edit-menu-subtitle"));
    // The Ignored policy stops the text from steering the label's width. Otherwise the shortened
    // text would change the very room that the fitting measures.
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Owned by the label, which the page owns.
    auto *fit = new EditMenuSubtitleFit(m_subtitle);
    m_fitSubtitle = [fit](const QString &text, bool keepEnd) { fit->setText(text, keepEnd); };
    return kitPageTitle(title, m_subtitle);
}

// Builds the search row and two chip strips that start empty; refreshChips() fills them once the
// model has categories and statuses. The search box feeds the model on each text change, including
// the ones refresh() makes.
QWidget *EditMenuScreen::buildFilterPanel()
{
    auto *panel = new QWidget;
    auto *column = kitColumnLayout(panel, 10);
    m_searchRow = new QHBoxLayout;
    m_searchRow->setSpacing(10);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("edit-menu-search"));
    m_search->setPlaceholderText(QStringLiteral("Search menu items..."));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(LineIcons::icon(LineIcon::search, QColor::fromRgba(AppColors::textMuted), 18),
                        QLineEdit::LeadingPosition);
    m_search->setFixedHeight(46);
    m_search->setStyleSheet(
        QStringLiteral("QLineEdit { background: white; border: 1px solid %1; border-radius: 14px; padding: 0 10px; }")
            .arg(AppColors::css(AppColors::borderLight)));
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_model)
            m_model->setSearchText(text);
    });
    m_searchBox = m_search;
    m_searchRow->addWidget(m_search, 1);
    m_selectButton = new AppOutlinedButton(QStringLiteral("Select items"));
    m_selectButton->setObjectName(QStringLiteral("edit-menu-select-items"));
    m_selectButton->setOnPressed([this] {
        if (m_model)
            m_model->startSelection();
    });
    // The button starts in the search row, and relayout() moves it to m_selectBelow when space is
    // short. It is in exactly one of the two rows after each pass.
    m_searchRow->addWidget(m_selectButton);
    column->addLayout(m_searchRow);
    m_selectBelow = new QHBoxLayout;
    // Pushes the button to the right edge when it is moved to this second row.
    m_selectBelow->addStretch(1);
    column->addLayout(m_selectBelow);

    auto *chipsCard = new KitPanel(16);
    chipsCard->setObjectName(QStringLiteral("edit-menu-categories"));
    auto *chipsColumn = new QVBoxLayout(chipsCard);
    chipsColumn->setContentsMargins(8, 8, 8, 8);
    m_categoryStrip = new CenteredTabStrip({}, QStringLiteral("edit-menu-categories"));
    m_categoryStrip->setObjectName(QStringLiteral("edit-menu-category-strip"));
    chipsColumn->addWidget(m_categoryStrip);
    column->addWidget(chipsCard);
    m_statusStrip = new CenteredTabStrip({}, QStringLiteral("edit-menu-status"));
    m_statusStrip->setObjectName(QStringLiteral("edit-menu-status-strip"));
    column->addWidget(m_statusStrip);
    return panel;
}

// Builds the selection card but leaves m_toolbarButtons outside any layout. relayout() puts that
// row either beside the heading or under it, and refreshToolbar() fills the texts and decides
// whether the card is shown.
QWidget *EditMenuScreen::buildToolbar()
{
    auto *card = new KitPanel(16);
    card->setObjectName(QStringLiteral("menu-selection-toolbar"));
    m_toolbarColumn = new QVBoxLayout(card);
    m_toolbarColumn->setContentsMargins(14, 12, 14, 12);
    m_toolbarColumn->setSpacing(10);
    auto *heading = new QWidget;
    auto *headingRow = new QHBoxLayout(heading);
    m_toolbarHeading = headingRow;
    headingRow->setContentsMargins(0, 0, 0, 0);
    headingRow->addWidget(new LineIconView(LineIcon::checkCircle, QColor::fromRgba(AppColors::textDark), 20));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_toolbarCount = kitText(QString(), 14, 900, AppColors::of(AppColors::textDark));
    m_toolbarCount->setObjectName(QStringLiteral("menu-selection-count"));
    m_toolbarHint = kitText(QString(), 12, 500, AppColors::of(AppColors::textMuted));
    texts->addWidget(m_toolbarCount);
    texts->addWidget(m_toolbarHint);
    headingRow->addLayout(texts, 1);
    m_toolbarColumn->addWidget(heading);
    m_toolbarButtons = new QHBoxLayout;
    m_toolbarButtons->setSpacing(10);
    auto *done = new AppTextButton(QStringLiteral("Done"));
    done->setObjectName(QStringLiteral("menu-selection-done"));
    done->setOnPressed([this] {
        if (m_model)
            m_model->endSelection();
    });
    m_moveButton = new AppElevatedButton(QStringLiteral("Move"));
    m_moveButton->setObjectName(QStringLiteral("menu-selection-move"));
    m_moveButton->setIcon(LineIcons::icon(LineIcon::fileMove, QColor::fromRgba(AppColors::textDark), 18));
    QPointer<EditMenuScreen> self(this);
    m_moveButton->setOnPressedAsync([self]() -> QCoro::Task<void> {
        if (!self || !self->m_model)
            co_return;
        QCoro::Task<void> moving = self->m_model->openBulkMove();
        co_await std::move(moving);
    });
    // Done must stay at index 0 and Move at index 1, because relayout() sets their stretch by
    // position.
    m_toolbarButtons->addWidget(done);
    m_toolbarButtons->addWidget(m_moveButton);
    return card;
}

QWidget *EditMenuScreen::buildActionBar()
{
    auto *bar = new KitPanel(0);
    bar->setObjectName(QStringLiteral("edit-menu-action-bar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    QPointer<EditMenuScreen> self(this);
    // Wraps a model method into a button handler. The page and the model are checked at the moment
    // of the press, not when the bar is built, and the handler then waits for the method's task to
    // finish.
    const auto run = [self](QCoro::Task<void> (EditMenuScreenModel::*action)()) {
        return [self, action]() -> QCoro::Task<void> {
            if (!self || !self->m_model)
                co_return;
            QCoro::Task<void> running = (self->m_model.data()->*action)();
            co_await std::move(running);
        };
    };
    auto *categories = new AppOutlinedButton(QStringLiteral("Manage Categories"));
    categories->setObjectName(QStringLiteral("edit-menu-manage-categories"));
    categories->setMaximumWidth(240);
    categories->setOnPressedAsync(run(&EditMenuScreenModel::openCategoryManager));
    auto *templates = new AppOutlinedButton(QStringLiteral("Manage Templates"));
    templates->setObjectName(QStringLiteral("edit-menu-manage-templates"));
    templates->setOnPressedAsync(run(&EditMenuScreenModel::openTemplateManager));
    auto *add = new AppElevatedButton(QStringLiteral("Add Item"));
    add->setObjectName(QStringLiteral("edit-menu-add-item"));
    add->setOnPressedAsync(run(&EditMenuScreenModel::openNewItem));
    // A braced list in a range loop needs a single element type, hence the casts to the common
    // QPushButton base.
    for (QPushButton *button : {static_cast<QPushButton *>(categories), static_cast<QPushButton *>(templates),
                                static_cast<QPushButton *>(add)})
        button->setFixedHeight(42);
    // The widths are shared 1 to 2 between this button and the pair on the right until the caps of
    // 240 and 560 hold them back on wide pages.
    row->addWidget(categories, 1);
    row->addStretch(0);
    auto *right = new QWidget;
    right->setMaximumWidth(560);
    auto *rightRow = kitRowLayout(right, 10);
    rightRow->addWidget(templates, 1);
    rightRow->addWidget(add, 1);
    row->addWidget(right, 2);
    return bar;
}

// Mirrors the shape of the loaded page, with a search bar 46 high like the real one, a category
// row and item cards, so little jumps when the content takes over.
QWidget *EditMenuScreen::buildSkeleton()
{
    auto *content = new QWidget;
    auto *column = kitColumnLayout(content, 12);
    auto *search = new AppSkeleton(std::nullopt, 46, AppSkeleton::Shape::rectangle, 14);
    search->setFixedHeight(46);
    column->addWidget(search);
    column->addWidget(new MenuCategoryLoadingSkeleton(true));
    auto *title = new AppSkeleton(150.0, 18, AppSkeleton::Shape::rectangle, 6);
    title->setFixedSize(150, 18);
    column->addWidget(title);
    for (int i = 0; i < 6; ++i)
        column->addWidget(editMenuSkeletonCard(true));
    column->addStretch(1);
    auto *scope = new AppSkeletonScope(content);
    scope->setObjectName(QStringLiteral("edit-menu-skeleton"));
    scope->setAccessibleName(QStringLiteral("Loading menu"));
    return scope;
}

// A shortcut's slot can't await a task, so the load runs detached. It passes the same options as
// the refresh button, so both ways of refreshing act alike.
void EditMenuScreen::reload()
{
    if (m_model)
        runDetached(m_model->loadData({.forceRefresh = true, .notifyOnError = true, .silent = true}), "edit menu: refresh");
}

// Chip widgets are rebuilt only when their set changes; selection, warnings and status labels are
// updated in place on each call. The chip lists must keep the order of the key lists, because the
// update loops pair them by index.
void EditMenuScreen::refreshChips()
{
    const QList<MenuCategory> chips = m_model->chipCategories();
    // "All" comes first in both lists, so index 0 is never a real category and the two lists stay
    // parallel.
    QStringList keys{menulist::allKey};
    QStringList labels{QStringLiteral("All")};
    for (const MenuCategory &category : chips) {
        keys.append(category.key);
        const QString name = category.name.trimmed();
        // A category whose name is blank after trimming falls back to a label made from its key,
        // so no chip is left without text.
        labels.append(name.isEmpty() ? menulib::categoryLabel(category.key) : name);
    }
    // Keys and labels are compared together, so a rename rebuilds the chips too. Renaming Drinks
    // to Cold Drinks leaves the keys equal but changes the last entry of the list.
    const QStringList signature = keys + labels;
    const bool phone = formFactor() == FormFactor::phone;
    if (signature != m_categoryChipKeys) {
        m_categoryChipKeys = signature;
        m_categoryChips.clear();
        QList<QWidget *> widgets;
        for (int i = 0; i < keys.size(); ++i) {
            auto *chip = new FilterChip(labels.at(i), m_compact, phone);
            chip->setObjectName(QStringLiteral("edit-menu-category-") + keys.at(i));
            // Copied for the lambda, which outlives this call's key list.
            const QString key = keys.at(i);
            connect(chip, &QAbstractButton::clicked, this, [this, key] {
                if (m_model)
                    m_model->setCategoryFilter(key);
            });
            m_categoryChips.append(chip);
            widgets.append(chip);
        }
        m_categoryStrip->setChips(widgets);
    }
    // The filter's key is normalised before it is compared with the chip keys, while the key for
    // "All" is matched as it stands.
    const QString selected = m_model->filter().categoryKey == menulist::allKey
        ? menulist::allKey
        : menulib::categoryKey(m_model->filter().categoryKey);
    for (int i = 0; i < m_categoryChips.size(); ++i) {
        m_categoryChips.at(i)->setSelectedChip(keys.at(i) == selected);
        // Index 0 is left out because duplicates are counted per category and "All" is not one.
        m_categoryChips.at(i)->setWarning(i > 0 && m_model->duplicateCategories().contains(keys.at(i)));
    }

    const QList<menulist::StatusChip> statuses = m_model->statusChips();
    QStringList statusKeys;
    for (const menulist::StatusChip &chip : statuses)
        statusKeys.append(chip.key);
    // Only the keys decide on a rebuild here, unlike the categories above. A label that changes
    // under the same key is written into the existing chip further down.
    if (statusKeys != m_statusChipKeys) {
        m_statusChipKeys = statusKeys;
        m_statusChips.clear();
        QList<QWidget *> widgets;
        for (const menulist::StatusChip &status : statuses) {
            auto *chip = new FilterChip(status.label, m_compact, phone);
            chip->setObjectName(QStringLiteral("edit-menu-status-") + status.key);
            const QString key = status.key;
            connect(chip, &QAbstractButton::clicked, this, [this, key] {
                if (m_model)
                    m_model->setStatusFilter(key);
            });
            m_statusChips.append(chip);
            widgets.append(chip);
        }
        m_statusStrip->setChips(widgets);
    }
    for (int i = 0; i < m_statusChips.size(); ++i) {
        FilterChip *chip = m_statusChips.at(i);
        if (chip->text() != statuses.at(i).label) {
            chip->setText(statuses.at(i).label);
            chip->setAccessibleName(statuses.at(i).label);
            // The new label may need another width, so the layout is asked to measure the chip
            // again.
            chip->updateGeometry();
        }
        chip->setSelectedChip(statuses.at(i).key == m_model->filter().statusKey);
    }
}

// Called from refresh() and directly on marksChanged, so it checks the model itself. The card is
// visible only while items may be moved and selection mode is on; when hidden, its texts are left
// as they were.
void EditMenuScreen::refreshToolbar()
{
    if (!m_model)
        return;
    const bool shown = m_model->canMoveItems() && m_model->selectionMode();
    m_toolbar->setVisible(shown);
    if (!shown)
        return;
    const qsizetype count = m_model->selectedItemIds().size();
    m_toolbarCount->setText(QStringLiteral("%1 selected").arg(count));
    m_toolbarHint->setText(count > 0 ? QString::fromUtf8("Choose a destination when you\u2019re ready.")
                                     : QStringLiteral("Tap an item to select it."));
    // With nothing selected the card stays open with its hint, but there is nothing to move.
    m_moveButton->setEnabled(count > 0);
}

// Redraws the page from the model and can be called at any time, since it keeps no progress of its
// own between calls.
void EditMenuScreen::refresh()
{
    if (!m_model)
        return;
    // The subtitle is set before the skeleton check because the header is visible in both states.
    // Its end is kept only when a branch is selected.
    m_fitSubtitle(m_model->subtitle(), m_model->selectedBranch().has_value());
    const bool preview = !m_model->previewItems().isEmpty();
    // The skeleton needs both conditions: a reload with items already on show keeps them on screen
    // instead of blanking the page.
    const bool skeleton = m_model->loading() && m_model->shownItems().isEmpty();
    m_pages->setCurrentWidget(skeleton ? m_skeletonPage : m_contentPage);
    // The content page is hidden now, so its widgets may stay out of date until a later refresh
    // brings it forward.
    if (skeleton)
        return;
    m_previewBar->setVisible(preview);
    refreshChips();
    // Typing has already put the text in both places, so the check skips the write.
    // QLineEdit::setText would move the cursor to the end and could send textChanged back to the
    // model.
    if (m_search->text() != m_model->filter().query)
        m_search->setText(m_model->filter().query);
    const bool offerSelect = m_model->canMoveItems() && !m_model->selectionMode();
    m_selectButton->setVisible(offerSelect);
    // Selecting is blocked while an order is being saved and when the filters leave no items to
    // select.
    m_selectButton->setEnabled(!m_model->savingOrderCategoryId() && !m_model->filteredIndexes().isEmpty());
    refreshToolbar();
    m_warning->setVisible(!m_model->duplicateKeys().isEmpty());
    m_listStack->setCurrentWidget(m_model->filteredIndexes().isEmpty() ? m_empty : static_cast<QWidget *>(m_list));
    // While preview items are shown the progress bar above is visible and the action bar is
    // hidden; they swap once the preview list is empty.
    m_actionBar->setVisible(!preview);
    // Showing and hiding parts can change what fits, so the arrangement is checked again after
    // them.
    relayout();
}

void EditMenuScreen::resizeEvent(QResizeEvent *event)
{
    AdaptiveAdminScaffold::resizeEvent(event);
    relayout();
}

// Chooses between the wide and narrow arrangements and moves widgets only when the choice differs
// from the current one. Repeated calls during a resize therefore cost little and don't set off
// layout changes of their own.
void EditMenuScreen::relayout()
{
    // A resize can arrive before the filter panel is built, when there is nothing to arrange yet.
    if (!m_searchRow)
        return;
    const double scale = AppTypography::textScaleFactor();
    m_list->tile()->setTextScale(scale);
    // Both limits are inclusive: 320 wide at scale 1.2 keeps the button beside the search box,
    // while 319 wide or a scale of 1.3 sends it below.
    const bool beside = m_contentPage->width() >= 320 && scale <= 1.2;
    // Where the button sits is read from the layout itself, so no separate flag has to be kept in
    // step.
    const bool inRow = m_searchRow->indexOf(m_selectButton) >= 0;
    if (beside != inRow) {
        if (beside) {
            m_selectBelow->removeWidget(m_selectButton);
            m_searchRow->addWidget(m_selectButton);
        } else {
            m_searchRow->removeWidget(m_selectButton);
            m_selectBelow->addWidget(m_selectButton);
        }
    }
    // The toolbar's heading sits above its buttons on a narrow card or with large text.
    const bool stacked = m_toolbar->width() < 560 || scale > 1.2;
    // The second test covers the first pass, when the row has no parent and must be placed even if
    // the stacked flag already matches.
    if (stacked != m_toolbarStacked || !m_toolbarButtons->parent()) {
        m_toolbarStacked = stacked;
        // The row is taken out of both possible homes, since removing an item from a layout that
        // doesn't hold it does nothing.
        if (m_toolbarButtons->parent()) {
            m_toolbarColumn->removeItem(m_toolbarButtons);
            m_toolbarHeading->removeItem(m_toolbarButtons);
        }
        // addLayout() refuses a layout that still has a parent, so the row must be detached before
        // it gets its new place.
        m_toolbarButtons->setParent(nullptr);
        if (stacked)
            m_toolbarColumn->addLayout(m_toolbarButtons);
        else
            m_toolbarHeading->addLayout(m_toolbarButtons);
        // Stacked, the two buttons share the card's full width equally; beside the heading they
        // keep their own widths and leave the room to the texts.
        m_toolbarButtons->setStretch(0, stacked ? 1 : 0);
        m_toolbarButtons->setStretch(1, stacked ? 1 : 0);
    }
}
