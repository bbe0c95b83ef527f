/*
 * Shows promotions as a scrolling list under a toolbar and opens the editor to add or change one.
 * The data sits in PromotionsModel: its changed signal runs rebuild, which makes the whole content
 * anew, so no tile is updated in place. Input flows the other way, with taps going through
 * promoOpenEditor and openEditor to the model's editorClosed, and drops or menu moves going to its
 * drag. Callbacks that can outlive the screen or model hold QPointers and check them first.
 * PromotionsScreen supplies the header and hosts the list in a BranchRefreshBoundary.
 */
#include "screens/promotions_screen.h"

#include "screens/promotions/promotion_edit_screen.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/app_back_button.h"
#include "widgets/app_feedback.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_nav.h"
#include "widgets/app_skeleton.h"
#include "widgets/branch_refresh_boundary.h"
#include "widgets/handle_drag_column.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_panel.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_scroll_content.h"
#include "widgets/line_icons.h"
#include "widgets/signed_cached_image.h"
#include "widgets/status_pill.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// A fully rounded light grey pill with heavy text.
class PromoOrderPill : public QWidget
{
public:
    PromoOrderPill(const QString &text, bool compact)
        : m_text(text), m_compact(compact)
    {
        // The font has to be on the widget before layout asks for a size, because sizeHint
        // measures the text with font().
        AppTypography::apply(this, compact ? 11 : 12.5, 800);
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        const int padX = m_compact ? 8 : 10;
        const int padY = m_compact ? 3 : 5;
        // Padding is added on both sides. A compact pill whose text measures 40 by 14 becomes 40 +
        // 16 by 14 + 6, that is 56 by 20, and the fixed size policy holds it there.
        return {metrics.horizontalAdvance(m_text) + 2 * padX, metrics.height() + 2 * padY};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::of(AppColors::placeholderFill));
        // A radius of half the height turns the short sides into half circles: 10 for a pill 20
        // high.
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.setPen(QColor::fromRgba(AppColors::textDark));
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    bool m_compact;
};

// Returns a new widget with no parent and no fixed size; the caller sizes it or hands it on. The
// background shows only because autoFillBackground is on, as a plain QWidget does not otherwise
// paint its palette colour.
QWidget *promoImageFallback()
{
    auto *box = new QWidget;
    box->setAutoFillBackground(true);
    QPalette pal = box->palette();
    pal.setColor(QPalette::Window, AppColors::of(PromotionsTones::pageWash));
    box->setPalette(pal);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new LineIconView(LineIcon::dashboard, QColor::fromRgba(AppColors::textMuted), 22), 0, Qt::AlignCenter);
    return box;
}

QWidget *promoImage(const PromoAdmin &banner, int width, int height)
{
    // A banner without an image gets the fallback at the same fixed size, so the text beside it
    // starts at the same place in every row.
    if (banner.imageUrl.isEmpty()) {
        QWidget *fallback = promoImageFallback();
        fallback->setFixedSize(width, height);
        return fallback;
    }
    auto *image = new SignedCachedImage;
    image->setObjectName(QStringLiteral("promo-image"));
    image->setFit(SignedCachedImage::Fit::cover);
    image->setBoxSize(width, height);
    image->setBorderRadius(12);
    // The cache size is twice the box in each direction, so the 86 by 58 image of a tile asks for
    // 172 by 116.
    image->setMemCacheSize(width * 2, height * 2);
    image->setPlaceholder(new AppSkeleton(width, height, AppSkeleton::Shape::rectangle, 12));
    image->setErrorPlaceholder(promoImageFallback());
    // The address is set last, when fit, sizes and both placeholders are already in place for
    // whatever loading shows.
    image->setUrl(banner.imageUrl);
    image->setFixedSize(width, height);
    return image;
}

QWidget *promoPlaceholderTile()
{
    auto *tile = new KitPanel(14);
    // Equals the height of a real tile, so rows keep their height when data replaces the skeleton.
    // Here 10 + 56 + 10 gives 76; in buildTile it is 9 + 58 + 9.
    tile->setFixedHeight(76);
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(12);
    row->addWidget(new AppSkeleton(84, 56));
    auto *lines = new QVBoxLayout;
    lines->setSpacing(8);
    lines->addStretch(1);
    lines->addWidget(new AppSkeleton(180, 12, AppSkeleton::Shape::rectangle, 6));
    lines->addWidget(new AppSkeleton(110, 10, AppSkeleton::Shape::rectangle, 5));
    lines->addStretch(1);
    row->addLayout(lines, 1);
    row->addWidget(new AppSkeleton(28, 28, AppSkeleton::Shape::rectangle, 8));
    return tile;
}

// Both arguments are taken by value so that the coroutine frame owns them. The button or tile
// whose callback started it may be replaced by a rebuild while the editor is open. A screen that
// is already gone ends the call quietly.
QCoro::Task<void> promoOpenEditor(QPointer<BranchPromotionsScreen> screen, std::optional<PromoAdmin> banner)
{
    if (!screen)
        co_return;
    QCoro::Task<void> open = screen->openEditor(std::move(banner));
    co_await std::move(open);
}

} // namespace

BranchPromotionsScreen::BranchPromotionsScreen(QWidget *parent)
    : QWidget(parent), m_model(new PromotionsModel(this, this))
{
    setObjectName(QStringLiteral("branch-promotions"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("promotions-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll);
    // Connected before load starts, since a QCoro task runs at once up to its first suspension and
    // may report a change on the way. The direct rebuild call gives the screen content without
    // waiting for a signal.
    connect(m_model, &PromotionsModel::changed, this, &BranchPromotionsScreen::rebuild);
    rebuild();
    runDetached(m_model->load(), "promotions: load");
}

BranchPromotionsScreen::~BranchPromotionsScreen()
{
    // Runs in the destructor body, while the members of this class still exist; the model was
    // given this screen when it was made.
    m_model->dispose();
}

void BranchPromotionsScreen::showMessage(const QString &text, bool sensitive)
{
    AppFeedback::Options options;
    options.sensitive = sensitive;
    AppFeedback::showSnackBar(this, text, options);
}

// Pushes the editor, waits until it closes and passes the outcome to the model along with the
// banner that was opened. An empty banner means a new promotion was being added.
QCoro::Task<void> BranchPromotionsScreen::openEditor(std::optional<PromoAdmin> banner)
{
    QPointer<BranchPromotionsScreen> self(this);
    QCoro::Task<std::optional<QVariant>> pushed = AppNav::pushWithTransition(this, new PromotionEditScreen(banner));
    const std::optional<QVariant> result = co_await std::move(pushed);
    // The wait lasts as long as the editor is open, and this screen may be destroyed meanwhile. No
    // member may be touched before this check.
    if (!self)
        co_return;
    // Has three outcomes: true after a save, false after a delete, and empty when the editor
    // closed without a valid result. Calling toBool on an invalid QVariant would give false and
    // make a plain exit look like a delete.
    std::optional<bool> closedWith;
    if (result && result->isValid())
        closedWith = result->toBool();
    QCoro::Task<void> closing = m_model->editorClosed(closedWith, banner);
    co_await std::move(closing);
}

void BranchPromotionsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QMargins padding = AdaptiveAdminScaffold::dashboardMatchedContentPadding(this);
    // Compares the width left between the content margins, not the full width. Content is rebuilt
    // only when this answer flips, so dragging a window edge does not recreate every tile at each
    // step.
    const bool sideBySide = event->size().width() - padding.left() - padding.right() >= toolbarSideBySideFrom;
    if (sideBySide != m_toolbarSideBySide) {
        m_toolbarSideBySide = sideBySide;
        // Not inside the resize: the rebuilt content replaces the one being laid out.
        QMetaObject::invokeMethod(this, &BranchPromotionsScreen::rebuild, Qt::QueuedConnection);
    }
}

QWidget *BranchPromotionsScreen::buildToolbar(int width)
{
    Q_UNUSED(width);
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("promotions-toolbar"));
    // Created without a parent; the addLayout call in either branch below hands it over to the
    // layout of the bar.
    auto *pills = new QHBoxLayout;
    pills->setSpacing(8);
    auto *count = new PromoOrderPill(promotions::countLabel(m_model->banners().size()), true);
    count->setObjectName(QStringLiteral("promotions-count"));
    pills->addWidget(count);
    auto *active = new StatusPill(QString::number(m_model->activeCount()) + QStringLiteral(" active"),
                                  QColor::fromRgba(StatusPill::activeTone), true);
    active->setObjectName(QStringLiteral("promotions-active"));
    pills->addWidget(active);
    QLabel *hint = kitText(m_model->hint(), 12.5, 600, AppColors::of(AppColors::textMuted));
    hint->setObjectName(QStringLiteral("promotions-hint"));
    pills->addWidget(hint);
    pills->addStretch(1);

    auto *add = new AppElevatedButton(QStringLiteral("Add Promotion"));
    add->setObjectName(QStringLiteral("promotions-add"));
    add->setIcon(LineIcons::icon(LineIcon::add, QColor::fromRgba(AppColors::textDark), 18));
    QPointer<BranchPromotionsScreen> self(this);
    // The button holds its action until the editor has closed and the reload has finished.
    add->setOnPressedAsync([self]() -> QCoro::Task<void> { return promoOpenEditor(self, std::nullopt); });
    if (m_toolbarSideBySide) {
        auto *row = kitRowLayout(bar, 12);
        row->addLayout(pills, 1);
        add->setFixedSize(176, 40);
        row->addWidget(add);
    } else {
        auto *column = kitColumnLayout(bar, 10);
        column->addLayout(pills);
        add->setFixedHeight(42);
        column->addWidget(add);
    }
    return bar;
}

// Builds one row and passes the widget at its right end out through handleOut: a drag handle if
// the banner can be edited, a lock if not. Setting it in both cases lets rebuild keep one handle
// per row. The index is the row's position from zero, shown to the user as index + 1, so index 0
// reads "Order 1".
QWidget *BranchPromotionsScreen::buildTile(const PromoAdmin &banner, int index, QWidget **handleOut)
{
    const bool editable = PromotionsModel::canEdit(banner);
    QPointer<BranchPromotionsScreen> self(this);
    // Stays empty for a row that cannot be edited. Otherwise the lambda keeps its own copy of the
    // banner, as the reference passed in points into the model's list, which can change before the
    // tap.
    std::function<void()> onTap;
    if (editable) {
        onTap = [self, banner] {
            if (self)
                runDetached(promoOpenEditor(self, banner), "promotions: edit");
        };
    }
    auto *tile = new KitPanel(14);
    tile->setOnTap(onTap);
    tile->setObjectName(QStringLiteral("promo_") + banner.id);
    tile->setFixedHeight(76);
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(9, 9, 9, 9);
    row->setSpacing(12);
    row->addWidget(promoImage(banner, 86, 58));

    auto *lines = new QVBoxLayout;
    lines->setSpacing(3);
    lines->addStretch(1);
    const QString title = banner.title.isEmpty() ? QStringLiteral("Promotion") : banner.title;
    QLabel *titleLabel = kitText(title, 14, 800, AppColors::of(AppColors::textDark));
    titleLabel->setObjectName(QStringLiteral("promo-title"));
    titleLabel->setMinimumWidth(40);
    // With the Ignored policy the layout disregards the width of the text, so a long title cannot
    // push the handle out of the row. The text itself is cut with an ellipsis at 420 pixels,
    // measured in the label's own font.
    titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleLabel->setText(titleLabel->fontMetrics().elidedText(title, Qt::ElideRight, 420));
    lines->addWidget(titleLabel);
    if (!banner.subtitle.isEmpty()) {
        QLabel *subtitle = kitText(banner.subtitle, 12, 500, AppColors::of(AppColors::textMuted));
        subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        subtitle->setText(subtitle->fontMetrics().elidedText(banner.subtitle, Qt::ElideRight, 420));
        lines->addWidget(subtitle);
    }
    auto *pills = new QHBoxLayout;
    pills->setSpacing(6);
    auto *status = new StatusPill(banner.active ? QStringLiteral("Active") : QStringLiteral("Inactive"),
                                  QColor::fromRgba(banner.active ? StatusPill::activeTone : StatusPill::inactiveTone), true);
    status->setObjectName(QStringLiteral("promo-status"));
    pills->addWidget(status);
    auto *position = new PromoOrderPill(QStringLiteral("Order ") + QString::number(index + 1), true);
    position->setObjectName(QStringLiteral("promo-position"));
    pills->addWidget(position);
    auto *action = new PromoOrderPill(promotions::actionLabel(banner.actionType), true);
    action->setObjectName(QStringLiteral("promo-action"));
    pills->addWidget(action);
    pills->addStretch(1);
    lines->addLayout(pills);
    lines->addStretch(1);
    row->addLayout(lines, 1);

    if (editable) {
        auto *handle = new DragHandle(QStringLiteral("Reorder ") + title);
        handle->setObjectName(QStringLiteral("promo-handle"));
        // Blocks a further reorder from this handle while an earlier one is still being saved;
        // rebuild sets the same condition on the list.
        handle->setEnabled(!m_model->isSavingOrder());
        // Makes Qt show the handle's own actions as its context menu, which offers reordering
        // without a drag. The first row gets no "Move up", the last no "Move down", and a single
        // row gets neither.
        handle->setContextMenuPolicy(Qt::ActionsContextMenu);
        QPointer<PromotionsModel> model(m_model);
        const int count = int(m_model->banners().size());
        if (index > 0) {
            auto *up = new QAction(QStringLiteral("Move up"), handle);
            // The index is fixed when the tile is built, so it holds only as long as the order
            // does. After a reorder the tiles must be rebuilt before their menus are used again.
            connect(up, &QAction::triggered, this, [model, index] {
                if (model)
                    model->drag(index, index - 1);
            });
            handle->addAction(up);
        }
        if (index + 1 < count) {
            auto *down = new QAction(QStringLiteral("Move down"), handle);
            connect(down, &QAction::triggered, this, [model, index] {
                // The second argument is a gap between rows, counted with the moved row still in
                // place. From index 0 in a list of three, gap 1 lies right below the row itself,
                // so moving down one place needs gap 2. Moving up from index 2 needs gap 1, hence
                // the plain index - 1 above.
                if (model)
                    model->drag(index, index + 2);
            });
            handle->addAction(down);
        }
        row->addWidget(handle, 0, Qt::AlignVCenter);
        *handleOut = handle;
    } else {
        auto *lock = new LineIconView(LineIcon::lock, QColor::fromRgba(AppColors::textMuted), 20);
        lock->setObjectName(QStringLiteral("promo-lock"));
        lock->setToolTip(QStringLiteral("Tenant-wide · View only"));
        lock->setAccessibleName(QStringLiteral("Tenant-wide · View only"));
        lock->setFixedSize(40, 40);
        row->addWidget(lock, 0, Qt::AlignVCenter);
        *handleOut = lock;
    }
    return tile;
}

// Picks one of three contents from the model: placeholders, the empty text or the list. Anything
// kept only in the old widgets is lost here, so state that has to survive belongs in the model or
// the screen.
void BranchPromotionsScreen::rebuild()
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("promotions-content"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(AdaptiveAdminScaffold::dashboardMatchedContentPadding(this));
    column->setSpacing(12);
    // Placeholders appear only when there is nothing to show yet. A reload with banners already
    // present keeps the toolbar and rows visible.
    if (m_model->isLoading() && m_model->banners().isEmpty()) {
        auto *placeholders = new QVBoxLayout;
        placeholders->setSpacing(8);
        for (int i = 0; i < 4; ++i)
            placeholders->addWidget(promoPlaceholderTile());
        auto *scope = new AppSkeletonScope;
        auto *inner = new QWidget;
        inner->setLayout(placeholders);
        scope->setObjectName(QStringLiteral("promotions-loading"));
        auto *scopeColumn = new QVBoxLayout(scope);
        scopeColumn->setContentsMargins(0, 0, 0, 0);
        scopeColumn->addWidget(inner);
        column->addWidget(scope);
    } else {
        column->addWidget(buildToolbar(width()));
        if (m_model->banners().isEmpty()) {
            QLabel *empty = kitText(QStringLiteral("No promotions yet."), 14, 600, AppColors::of(AppColors::textMuted));
            empty->setObjectName(QStringLiteral("promotions-empty"));
            empty->setAlignment(Qt::AlignCenter);
            const QWidget *top = window();
            // Takes 48 percent of the window height, so the centred text sits in the upper part of
            // the page; a window 1000 high gives it about 480.
            empty->setFixedHeight(int((top ? top->height() : 700) * 0.48));
            column->addWidget(empty);
        } else {
            auto *list = new HandleDragColumn(8);
            list->setObjectName(QStringLiteral("promotions-list"));
            QList<QWidget *> rows;
            QList<QWidget *> handles;
            for (int i = 0; i < m_model->banners().size(); ++i) {
                QWidget *handle = nullptr;
                rows.append(buildTile(m_model->banners().at(i), i, &handle));
                handles.append(handle);
            }
            // Both lists must have the same length and order, as entry i of handles belongs to
            // entry i of rows.
            list->setRows(rows, handles);
            list->setDragEnabled(!m_model->isSavingOrder());
            QPointer<PromotionsModel> model(m_model);
            list->setOnDrop([model](int from, int dropRow) {
                if (model)
                    model->drag(from, dropRow);
            });
            column->addWidget(list);
        }
    }
    column->addStretch(1);

    // The new content is complete before it takes the place of the old one in m_content.
    kitReplaceScrollContent(m_scroll, m_content, content, true);
}

PromotionsScreen::PromotionsScreen(QWidget *parent)
    : AdaptiveAdminScaffold(parent)
{
    setObjectName(QStringLiteral("promotions-screen"));
    auto *bar = new AppHeaderBar(QStringLiteral("Promotions"));
    bar->setLeading(new AppBackButton);
    setAppBar(bar);
    setShowBranchSwitcher(false);
    // Passes a factory instead of a finished widget, so the boundary can create a fresh list, with
    // its own model and load, whenever it needs one.
    setBody(new BranchRefreshBoundary([] { return new BranchPromotionsScreen; }));
}

// Looks the list up through the boundary on each call and returns null if the body or its child is
// of another type. Ask again instead of storing the pointer, since the boundary may hold a
// different list later.
BranchPromotionsScreen *PromotionsScreen::banners() const
{
    auto *boundary = qobject_cast<BranchRefreshBoundary *>(body());
    return boundary ? qobject_cast<BranchPromotionsScreen *>(boundary->child()) : nullptr;
}
