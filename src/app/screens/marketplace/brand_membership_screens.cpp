/*
 * Draws two pages of brand rows: one reorders the brands of a home section, the other lists the
 * brands of a business type by active state. Each page owns a model, starts its first load in the
 * constructor and redraws from the model on a queued changed signal. Both use BrandRowList, whose
 * delegate paints cards and reads rows through the roles of SectionBrandOrderModel. On the order
 * page a drag, Alt+arrow or menu choice becomes a from row and a drop gap, which goes through
 * runDrop to the model's moveFromDrop. Callbacks into the models go through guarded pointers,
 * since a page can close during a load.
 */
#include "screens/marketplace/brand_membership_screens.h"

#include "navigation/app_dialog.h"
#include "navigation/app_navigator.h"
#include "screen_models/marketplace_home/section_brand_order_model.h"
#include "screen_models/marketplace_home/tag_brands_model.h"
#include "screens/marketplace/marketplace_page_parts.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/admin_dropdowns.h"
#include "widgets/app_back_button.h"
#include "widgets/app_feedback.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_back_bar.h"
#include "widgets/kit/kit_dialog.h"
#include "widgets/kit/kit_text.h"
#include "widgets/line_icons.h"
#include "widgets/onboarding_panel.h"
#include "widgets/signed_cached_image.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QStandardItemModel>
#include <QTimer>

namespace {

const QColor kMembershipGrey = AppColors::of(AppColors::textMuted);
const QColor kMembershipBorder = AppColors::of(AppColors::borderLight);
const QColor kMembershipTile = AppColors::of(AppColors::placeholderFill);

// Takes a size in pixels and sets it in points, at 72 points to 96 pixels: a scaled size of 16
// gives 12 points. Family and other traits come from the base font.
QFont membershipFont(const QFont &base, double size, int weight)
{
    QFont font = base;
    font.setPointSizeF(AppTypography::scaledTextSize(size) * 0.75);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Minimum and maximum both at 0 put the bar in Qt's busy mode, an animation with no percentage.
// The object name is the order page's; TagBrandsScreen sets its own after the call.
QProgressBar *membershipProgress()
{
    auto *bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("brand-order-progress"));
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    return bar;
}

// The window's answers to the brand order page: the reset question and the toasts.
class BrandOrderWidgetUi : public SectionBrandOrderUi
{
public:
    explicit BrandOrderWidgetUi(QWidget *context)
        : m_context(context)
    {
    }
    QCoro::Task<bool> confirmReset(QString title) override;
    void showSuccess(QString message) override
    {
        if (m_context)
            AppFeedback::showSuccess(m_context, message);
    }

private:
    // Becomes null when the page is destroyed, so a toast from a step that ends later is dropped.
    QPointer<QWidget> m_context;
};

// Not a coroutine itself: the dialog is built during the call, and the caller awaits the task that
// kitRunDialog returns. The title goes between curly quotes, which are written as escapes and
// decoded from UTF-8.
QCoro::Task<bool> BrandOrderWidgetUi::confirmReset(QString title)
{
    AppDialog *dialog = marketplaceQuestion(
        QStringLiteral("brand-order-reset-dialog"), QStringLiteral("Reset the whole section?"),
        QString::fromUtf8("All brands in \u201C") + title
            + QString::fromUtf8("\u201D will follow global brand order again, across every business type."),
        QStringLiteral("Reset order"), QStringLiteral("brand-order-reset"));
    return kitRunDialog(dialog, m_context);
}

// A choice chip of the brands-by-type filter.
class TagBrandsChip : public QAbstractButton
{
public:
    // Being checkable, a chip toggles itself on a click, before the model has answered. The chips
    // form no exclusive group; TagBrandsScreen::refresh sets their checked states again from the
    // model's filter.
    TagBrandsChip(const QString &text, bool selected)
    {
        setText(text);
        setCheckable(true);
        setChecked(selected);
        setCursor(Qt::PointingHandCursor);
        AppTypography::apply(this, 13, 800);
    }
    QSize sizeHint() const override
    {
        // Leaves 16 pixels at each side of the text and 8 above and below, on top of the font's
        // own size.
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 32, metrics.height() + 16};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half pixel inset puts the one pixel outline on whole pixels, so it stays sharp. Half
        // the height as radius gives fully round ends.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor accent = AppColors::accent();
        p.setPen(QPen(isChecked() ? accent : kMembershipBorder, 1));
        p.setBrush(isChecked() ? AppColors::over(accent, 0.12) : QColor(Qt::white));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.setPen(isChecked() ? accent.darker(130) : QColor::fromRgba(AppColors::textDark));
        p.drawText(rect(), Qt::AlignCenter, text());
        if (hasFocus()) {
            p.setPen(QPen(accent, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(1, 1, -1, -1), box.height() / 2, box.height() / 2);
        }
    }
};

} // namespace

// ---- Brand rows ------------------------------------------------------------------------------

BrandRowDelegate::BrandRowDelegate(bool withHandle, QObject *parent)
    : QStyledItemDelegate(parent), m_withHandle(withHandle)
{
}

// The height is the same for each row, which the list's setUniformItemSizes(true) relies on.
QSize BrandRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), rowHeight};
}

// Both paint and BrandRowList::mousePressEvent use this square, so the area that starts a drag is
// the area where the dots are drawn. It is centred vertically and keeps a small gap to the row's
// right edge.
QRect BrandRowDelegate::handleRect(const QRect &row)
{
    return QRect(row.right() - handleWidth - 6, row.top() + (row.height() - handleWidth) / 2, handleWidth, handleWidth);
}

// Gives the logo if it is already loaded, otherwise a null image, for which paint draws an icon.
// The first request for a URL starts the load; when the loader's phase changes the view repaints
// and asks again, and then gets the picture. A blank URL never starts a load.
QImage BrandRowDelegate::logoFor(const QString &url, QWidget *view) const
{
    if (url.trimmed().isEmpty())
        return {};
    // A reference into the map, so the loader assigned below is kept for later paints. The loader
    // is a child of the view; once it is destroyed the pointer reads null and a new one is made.
    QPointer<SignedCachedImage> &loader = m_logos[url];
    if (!loader) {
        // A hidden loader per logo: the shared image cache fetches and decodes it once.
        loader = new SignedCachedImage(view);
        loader->setVisible(false);
        loader->setMemCacheSize(96, 96);
        loader->setUrl(url);
        QPointer<QWidget> target(view);
        QObject::connect(loader, &SignedCachedImage::phaseChanged, view, [target] {
            if (target)
                target->update();
        });
    }
    return loader->phase() == SignedCachedImage::Phase::loaded ? loader->image() : QImage();
}

// The painter is shared between rows, so the outer save and restore keep this row's pen, brush and
// font from leaking into the next.
void BrandRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Taking 4 pixels off the top and bottom leaves an 8 pixel gap between neighbouring cards,
    // while the rows themselves touch and leave no dead zone for the pointer.
    const QRect card = option.rect.adjusted(0, 4, -1, -4);
    const bool current = option.state & QStyle::State_HasFocus;
    painter->setPen(QPen(current ? AppColors::accent() : kMembershipBorder, 1));
    painter->setBrush(Qt::white);
    painter->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);

    const QRect tile(card.left() + 14, card.top() + (card.height() - 42) / 2, 42, 42);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(tile), 10, 10);
    painter->setPen(Qt::NoPen);
    painter->setBrush(kMembershipTile);
    painter->drawPath(clip);
    auto *list = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(option.widget));
    const QImage logo = logoFor(index.data(SectionBrandOrderModel::logoUrlRole).toString(), list ? list->viewport() : nullptr);
    if (!logo.isNull()) {
        painter->save();
        painter->setClipPath(clip);
        // Fits the whole logo into the 42 pixel tile without cropping: 200 by 100 becomes 42 by
        // 21. QRect::center rounds down for an even size, so the added 1 puts it back: with the
        // tile at x 0 the centre is 20, and 20 - 21 + 1 gives a left edge of 0.
        const QSize fitted = logo.size().scaled(tile.size(), Qt::KeepAspectRatio);
        const QRect target(tile.center().x() - fitted.width() / 2 + 1, tile.center().y() - fitted.height() / 2 + 1, fitted.width(),
                           fitted.height());
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(target, logo);
        painter->restore();
    } else {
        // Stands in while the logo is loading, when it fails and when the brand has no logo URL.
        LineIcons::paint(*painter, LineIcon::storefront, QRectF(tile).adjusted(10, 10, -10, -10), kMembershipGrey);
    }

    // QRect::right is the last pixel inside the tile, so adding 13 leaves a 12 pixel gap. The text
    // ends 10 pixels before the handle, or before the card's edge in a list without handles.
    const int textLeft = tile.right() + 13;
    const int textRight = (m_withHandle ? handleRect(option.rect).left() : card.right()) - 10;
    const QFont nameFont = membershipFont(option.font, 15, 800);
    const QFont lineFont = membershipFont(option.font, 12, 600);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics lineMetrics(lineFont);
    const int textHeight = nameMetrics.height() + 2 + lineMetrics.height();
    const int top = card.top() + (card.height() - textHeight) / 2;
    // A very narrow row would give a negative width; 0 keeps the rectangles and the elision valid.
    const int width = std::max(0, textRight - textLeft);
    painter->setFont(nameFont);
    painter->setPen(QColor::fromRgba(AppColors::textDark));
    painter->drawText(QRect(textLeft, top, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(index.data(SectionBrandOrderModel::nameRole).toString(), Qt::ElideRight, width));
    painter->setFont(lineFont);
    painter->setPen(kMembershipGrey);
    painter->drawText(QRect(textLeft, top + nameMetrics.height() + 2, width, lineMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      lineMetrics.elidedText(index.data(SectionBrandOrderModel::subtitleRole).toString(), Qt::ElideRight, width));

    if (m_withHandle) {
        // Six grip dots.
        const QRect handle = handleRect(option.rect);
        painter->setPen(Qt::NoPen);
        painter->setBrush(option.state & QStyle::State_Enabled ? kMembershipGrey : kMembershipBorder);
        for (int column = 0; column < 2; ++column) {
            // Two columns 7 pixels apart and three rows 7 pixels apart, around the middle of the
            // handle: x offsets -3 and 4, y offsets -7, 0 and 7.
            for (int row = 0; row < 3; ++row)
                painter->drawEllipse(QPointF(handle.center().x() - 3 + column * 7, handle.center().y() - 7 + row * 7), 2, 2);
        }
    }
    painter->restore();
}

BrandRowList::BrandRowList(bool withHandle, QWidget *parent)
    : QListView(parent), m_withHandle(withHandle)
{
    setItemDelegate(new BrandRowDelegate(withHandle, this));
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    // Qt's own item drag stays off because the mouse handlers below do the reordering and report
    // it through the drop callback.
    setDragDropMode(QAbstractItemView::NoDragDrop);
    viewport()->setAutoFillBackground(false);
}

// Returns a gap, not a row: 0 is before the first row and count is after the last. The upper half
// of a row gives the gap before it and the lower half the gap after it, so the lower half of row 2
// gives 3. Off the rows, a point above the viewport gives 0 and any other gives count.
int BrandRowList::dropRowAt(const QPoint &pos) const
{
    const int count = model() ? model()->rowCount() : 0;
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return pos.y() < 0 ? 0 : count;
    const QRect rect = visualRect(index);
    return index.row() + (pos.y() > rect.center().y() ? 1 : 0);
}

// The common way out for mouse, keyboard and menu moves. dropRow is a gap counted while the moved
// row is still in place, so the receiver must allow for its removal.
void BrandRowList::runDrop(int from, int dropRow)
{
    if (!m_onDrop)
        return;
    // After the event that caused it has returned: the drop may rebuild the page.
    QPointer<BrandRowList> self(this);
    // The callback is checked again here because it may have been cleared between the request and
    // this later turn of the event loop.
    QTimer::singleShot(0, this, [self, from, dropRow] {
        if (self && self->m_onDrop)
            self->m_onDrop(from, dropRow);
    });
}

// A drag starts only with the left button on the handle; other presses go to QListView for normal
// selection and scrolling.
void BrandRowList::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (m_withHandle && m_dragEnabled && index.isValid() && event->button() == Qt::LeftButton
        && BrandRowDelegate::handleRect(visualRect(index)).contains(event->position().toPoint())) {
        m_dragRow = index.row();
        // Starting in the gap just before the row makes the marker valid at once, before the first
        // move.
        m_dropRow = index.row();
        setCurrentIndex(index);
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void BrandRowList::mouseMoveEvent(QMouseEvent *event)
{
    // A negative m_dragRow means that no drag is running.
    if (m_dragRow < 0) {
        QListView::mouseMoveEvent(event);
        return;
    }
    m_dropRow = dropRowAt(event->position().toPoint());
    // Nothing in the model changes during a drag; the repaint only moves the marker that
    // paintEvent draws.
    viewport()->update();
    event->accept();
}

void BrandRowList::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragRow < 0) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    // The row is copied and the drag state cleared before the drop is reported, so the marker is
    // gone by the time the rows move.
    const int from = m_dragRow;
    const int dropRow = dropRowAt(event->position().toPoint());
    m_dragRow = -1;
    m_dropRow = -1;
    viewport()->update();
    event->accept();
    // The gaps on both sides of the dragged row leave it where it is. For row 2 those are 2 and 3,
    // so a plain click on the handle moves nothing, while gap 5 puts it after row 4.
    if (dropRow != from && dropRow != from + 1)
        runDrop(from, dropRow);
}

void BrandRowList::keyPressEvent(QKeyEvent *event)
{
    // The row is -1 when there is no current row, and the test below then also keeps model() from
    // being used on a list without one.
    const int row = currentIndex().row();
    if (m_withHandle && m_dragEnabled && row >= 0 && (event->modifiers() & Qt::AltModifier)) {
        if (event->key() == Qt::Key_Up && row > 0) {
            runDrop(row, row - 1);
            return;
        }
        if (event->key() == Qt::Key_Down && row + 1 < model()->rowCount()) {
            // Moving down has to pass the next row, so the target is two gaps on: row 2 goes to
            // gap 4 and ends up as row 3. Gap 3 would leave it in place. Moving up needs only the
            // gap before the previous row, row - 1.
            runDrop(row, row + 2);
            return;
        }
    }
    QListView::keyPressEvent(event);
}

// Offers the keyboard's one-step moves to the mouse, with the same gap numbers. A move that would
// leave the list is not added.
void BrandRowList::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!m_withHandle || !m_dragEnabled || !index.isValid())
        return;
    const int row = index.row();
    auto *menu = new QMenu(this);
    // popup returns at once, so the menu must delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<BrandRowList> self(this);
    if (row > 0)
        menu->addAction(QStringLiteral("Move up"), this, [self, row] {
            if (self)
                self->runDrop(row, row - 1);
        });
    if (row + 1 < model()->rowCount())
        menu->addAction(QStringLiteral("Move down"), this, [self, row] {
            if (self)
                self->runDrop(row, row + 2);
        });
    // Happens when the list has a single row. The menu was never shown, so it will not close and
    // delete itself, and is deleted here.
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(event->globalPos());
}

void BrandRowList::paintEvent(QPaintEvent *event)
{
    // The rows are painted first so the drop marker lies on top of them. A painter for a scroll
    // area has to open on the viewport, not on the view.
    QListView::paintEvent(event);
    if (m_dragRow < 0 || m_dropRow < 0 || !model())
        return;
    const int count = model()->rowCount();
    int y = 0;
    // The marker sits on the top edge of the row after the gap. The gap after the last row has no
    // such row, so it uses the last row's bottom edge.
    if (m_dropRow < count)
        y = visualRect(model()->index(m_dropRow, 0)).top();
    else if (count > 0)
        y = visualRect(model()->index(count - 1, 0)).bottom();
    QPainter p(viewport());
    p.setPen(QPen(AppColors::accent(), 3));
    p.drawLine(8, y, viewport()->width() - 8, y);
}

// Shared by both pages; the caller's onRetry decides which load runs again.
BrandLoadError::BrandLoadError(const QString &message, std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("brand-load-error"));
    auto *column = kitColumnLayout(this, 10);
    column->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    column->addWidget(new OnboardingNotice(message, true));
    auto *retry = new AppOutlinedButton(QStringLiteral("Retry"));
    retry->setObjectName(QStringLiteral("brand-load-retry"));
    retry->setOnPressed(std::move(onRetry));
    column->addWidget(retry, 0, Qt::AlignHCenter);
}

// ---- Section brand order ---------------------------------------------------------------------

SectionBrandOrderScreen::SectionBrandOrderScreen(MarketplaceHomeSection section, BrandTypeCatalog catalog,
                                                 MarketplaceHomeSectionsService service, QWidget *parent)
    : AdaptiveAdminScaffold(parent), m_ownUi(std::make_unique<BrandOrderWidgetUi>(this))
{
    setObjectName(QStringLiteral("section-brand-order-screen"));
    // The model gets a plain pointer to m_ownUi, which the initializer list has already created.
    // It must not outlive that object, which is why the destructor deletes the model explicitly.
    m_model = new SectionBrandOrderModel(std::move(section), std::move(catalog), std::move(service), m_ownUi.get(), this);

    AppIconButton *menuButton = kitBarIcon(LineIcon::moreVertical, QStringLiteral("Order options"),
                                           QStringLiteral("brand-order-options"));
    QPointer<SectionBrandOrderModel> model(m_model);
    menuButton->setOnPressed([this, model, menuButton] {
        // Checked again at the click, because the button's enabled state dates from the last
        // refresh and the model may have changed since.
        if (!model || !model->menuEnabled())
            return;
        auto *menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("brand-order-menu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction *reload = menu->addAction(QStringLiteral("Refresh brands"), this, [model] {
            if (model)
                runDetached(model->load(model->filter()), "brand order: refresh");
        });
        reload->setData(QStringLiteral("refresh"));
        QAction *reset = menu->addAction(QStringLiteral("Reset to global order"), this, [model] {
            if (model)
                runDetached(model->reset(), "brand order: reset");
        });
        reset->setData(QStringLiteral("reset"));
        // Reset can be unavailable while the menu itself is open to use, so it has its own test.
        reset->setEnabled(model->resetEnabled());
        menu->popup(menuButton->mapToGlobal(QPoint(0, menuButton->height())));
    });
    m_menuButton = menuButton;
    setAppBar(kitBackBar(QStringLiteral("Brand order"), {menuButton}));

    auto *body = new QWidget;
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(dashboardMatchedContentPadding(this));
    m_column->setSpacing(12);
    // Index 0 of the column, refilled by each refresh. The list follows it, and the status block
    // is inserted between the two.
    m_top = new QVBoxLayout;
    m_column->addLayout(m_top);
    m_list = new BrandRowList(true);
    m_list->setObjectName(QStringLiteral("brand-order-list"));
    m_list->setModel(m_model);
    m_list->setOnDrop([model](int from, int dropRow) {
        if (model)
            model->moveFromDrop(from, dropRow);
    });
    m_column->addWidget(m_list, 1);
    setBody(body);

    // Queued, so refresh runs after the click or model step that emitted the signal has returned,
    // and does not replace widgets in the middle of their own handler.
    connect(m_model, &SectionBrandOrderModel::changed, this, &SectionBrandOrderScreen::refresh, Qt::QueuedConnection);
    refresh();
    runDetached(m_model->load(std::nullopt), "brand order: load");
}

// Member objects are destroyed before QObject deletes its children, so a model left to its parent
// would for a moment hold a pointer to a destroyed m_ownUi.
SectionBrandOrderScreen::~SectionBrandOrderScreen()
{
    // The model goes first, so no step of a running load reaches a port that is gone.
    delete m_model;
}

// Rebuilds the heading, status and save bar from the model's current state. The list is kept and
// only updated, so its scroll position is not lost with each change. Old parts go through
// deleteLater, as one of their handlers may still be on the stack.
void SectionBrandOrderScreen::refresh()
{
    SectionBrandOrderModel *model = m_model;
    const bool busy = model->isBusy();
    const bool dirty = model->isDirty();
    const auto &order = model->order();

    if (m_topContent)
        m_topContent->deleteLater();
    auto *inner = new QWidget;
    auto *lines = kitColumnLayout(inner, 10);
    lines->addWidget(new OnboardingHeading(LineIcon::table, model->title(), model->subtitle()));
    auto *field = new AppDropdownButtonFormField;
    field->setObjectName(QStringLiteral("brand-order-filter"));
    field->setDecoration({QStringLiteral("Show brands"), {}, {}});
    QList<AppDropdownEntry> entries;
    for (const auto &[value, label] : model->filterChoices())
        entries.append({value, label});
    field->dropdown()->setEntries(entries);
    // The dropdown has no value for an absent filter, so std::nullopt is shown as an empty string;
    // the handler below turns an empty code back into std::nullopt.
    field->dropdown()->setValue(QVariant(model->filter().value_or(QString())));
    // Locked while the order has unsaved changes, so picking another filter cannot start a load
    // over them. The user has to save or discard first.
    field->setEnabled(!busy && !dirty);
    if (!busy && !dirty) {
        QPointer<SectionBrandOrderModel> guard(model);
        // Set after setValue, so showing the current filter cannot itself trigger a load.
        field->dropdown()->setOnChanged([guard](const QVariant &value) {
            if (!guard)
                return;
            const QString code = value.toString();
            runDetached(guard->load(code.isEmpty() ? std::nullopt : std::optional<QString>(code)), "brand order: filter");
        });
    }
    auto *filterRow = new QHBoxLayout;
    filterRow->setSpacing(8);
    filterRow->addWidget(new LineIconView(LineIcon::tune, kMembershipGrey, 20), 0, Qt::AlignBottom);
    filterRow->addWidget(field, 1);
    lines->addLayout(filterRow);
    if (order) {
        QLabel *count = kitWrappedText(model->countLine(), 13, 700, kMembershipGrey);
        count->setObjectName(QStringLiteral("brand-order-count"));
        lines->addWidget(count);
    }
    m_topContent = new OnboardingPanel(inner);
    m_top->addWidget(m_topContent);

    if (m_status)
        m_status->deleteLater();
    const bool showStatus = model->noticeText() || model->errorText() || busy || model->arranged().isEmpty();
    if (showStatus) {
        auto *status = new QWidget;
        status->setObjectName(QStringLiteral("brand-order-status"));
        auto *column = kitColumnLayout(status, 8);
        if (model->noticeText()) {
            auto *notice = new OnboardingNotice(*model->noticeText());
            notice->setObjectName(QStringLiteral("brand-order-notice"));
            column->addWidget(notice);
        }
        // Without an order there is nothing to show, so the error comes with a Retry button. With
        // one, for example after a later step failed, a plain notice is enough and the list stays
        // visible below it.
        if (model->errorText() && !order) {
            QPointer<SectionBrandOrderModel> guard(model);
            column->addWidget(new BrandLoadError(*model->errorText(), [guard] {
                if (guard)
                    runDetached(guard->load(guard->filter()), "brand order: retry");
            }));
        } else if (model->errorText()) {
            auto *error = new OnboardingNotice(*model->errorText(), true);
            error->setObjectName(QStringLiteral("brand-order-error"));
            column->addWidget(error);
        }
        if (busy)
            column->addWidget(membershipProgress());
        // Waits for a finished load: before that, an empty list only means that the brands are not
        // known yet.
        if (!busy && order && order->brands.isEmpty()) {
            auto *empty = new OnboardingNotice(QStringLiteral("No brands belong to this selection yet."));
            empty->setObjectName(QStringLiteral("brand-order-empty"));
            column->addWidget(empty);
        }
        m_status = status;
        // Index 1 is right below the heading, which pushes the list down.
        m_column->insertWidget(1, status);
    }

    m_list->setVisible(order.has_value());
    // Rows stay readable and scrollable during a load or save, but cannot be moved.
    m_list->setDragEnabled(!busy);
    m_list->setEnabled(true);
    m_menuButton->setEnabled(model->menuEnabled());

    if (m_bottom)
        m_bottom->deleteLater();
    // The bar exists only while there are unsaved changes. During a save it is still drawn, but
    // its buttons get no handler, so a second click cannot start another save.
    if (dirty) {
        auto *barWidget = new QWidget;
        barWidget->setObjectName(QStringLiteral("brand-order-save-bar"));
        auto *row = new QHBoxLayout(barWidget);
        row->setContentsMargins(0, 4, 0, 0);
        row->setSpacing(10);
        row->addStretch(1);
        QPointer<SectionBrandOrderModel> guard(model);
        auto *discard = new AppOutlinedButton(QStringLiteral("Discard changes"));
        discard->setObjectName(QStringLiteral("brand-order-discard"));
        if (!busy)
            discard->setOnPressed([guard] {
                if (guard)
                    guard->discard();
            });
        auto *save = new AppElevatedButton(QStringLiteral("Save order"));
        save->setObjectName(QStringLiteral("brand-order-save"));
        save->setIcon(LineIcons::icon(LineIcon::check, Qt::white, 18));
        if (!busy)
            save->setOnPressed([guard] {
                if (guard)
                    runDetached(guard->save(), "brand order: save");
            });
        row->addWidget(discard);
        row->addWidget(save);
        m_bottom = barWidget;
        m_column->addWidget(barWidget);
    }
}

// ---- Brands by business type -----------------------------------------------------------------

TagBrandsScreen::TagBrandsScreen(BrandTypeTag tag, BrandTypeTagsService service, QWidget *parent)
    : AdaptiveAdminScaffold(parent), m_model(new TagBrandsModel(std::move(tag), std::move(service), this))
{
    setObjectName(QStringLiteral("tag-brands-screen"));
    setAppBar(kitBackBar(QStringLiteral("Brands by type")));

    auto *body = new QWidget;
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(dashboardMatchedContentPadding(this));
    m_column->setSpacing(12);

    auto *inner = new QWidget;
    auto *lines = kitColumnLayout(inner, 12);
    // The constructor's tag was moved into the model by the initializer list, so the name must be
    // read from the model.
    lines->addWidget(new OnboardingHeading(LineIcon::label, m_model->tag().name(), QStringLiteral("Assigned brands in global display order.")));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    // The order of these choices is the order of m_chips, and refresh matches its own list of
    // values to the chips by index. Change both together.
    const QList<QPair<QString, std::optional<bool>>> choices{
        {QStringLiteral("All"), std::nullopt}, {QStringLiteral("Active"), true}, {QStringLiteral("Inactive"), false}};
    QPointer<TagBrandsModel> model(m_model);
    for (const auto &[label, value] : choices) {
        auto *chip = new TagBrandsChip(label, !value.has_value());
        chip->setObjectName(QStringLiteral("tag-brands-chip-") + label.toLower());
        const std::optional<bool> filter = value;
        connect(chip, &QAbstractButton::clicked, this, [model, filter] {
            if (model)
                runDetached(model->load(filter), "tag brands: filter");
        });
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    chips->addStretch(1);
    lines->addLayout(chips);
    m_column->addWidget(new OnboardingPanel(inner));
    setBody(body);

    connect(m_model, &TagBrandsModel::changed, this, &TagBrandsScreen::refresh, Qt::QueuedConnection);
    runDetached(m_model->load(std::nullopt), "tag brands: load");
    // Draws the current phase at once instead of waiting for the first queued signal.
    refresh();
}

const BrandTypeTag &TagBrandsScreen::tag() const
{
    return m_model->tag();
}

void TagBrandsScreen::refresh()
{
    const std::optional<bool> filter = m_model->filter();
    const QList<std::optional<bool>> values{std::nullopt, true, false};
    // Comparing optionals keeps All and Inactive apart: std::nullopt does not equal false. With a
    // filter of false only the third chip is checked.
    for (int i = 0; i < m_chips.size(); ++i)
        static_cast<QAbstractButton *>(m_chips.at(i))->setChecked(values.at(i) == filter);

    if (m_result)
        m_result->deleteLater();
    QWidget *result = nullptr;
    switch (m_model->phase()) {
    case TagBrandsModel::Phase::loading: {
        result = new QWidget;
        auto *column = new QVBoxLayout(result);
        column->setContentsMargins(0, 24, 0, 0);
        auto *bar = membershipProgress();
        bar->setObjectName(QStringLiteral("tag-brands-progress"));
        bar->setFixedWidth(160);
        column->addWidget(bar, 0, Qt::AlignHCenter | Qt::AlignTop);
        column->addStretch(1);
        break;
    }
    case TagBrandsModel::Phase::failed: {
        QPointer<TagBrandsModel> model(m_model);
        // Retries with the filter that failed, not with All.
        result = new BrandLoadError(m_model->errorText(), [model] {
            if (model)
                runDetached(model->load(model->filter()), "tag brands: retry");
        });
        break;
    }
    case TagBrandsModel::Phase::loaded:
        if (m_model->brands().isEmpty()) {
            result = new QWidget;
            auto *column = new QVBoxLayout(result);
            column->setContentsMargins(0, 0, 0, 0);
            auto *notice = new OnboardingNotice(QStringLiteral("No brands match this filter."));
            notice->setObjectName(QStringLiteral("tag-brands-empty"));
            column->addWidget(notice);
            column->addStretch(1);
        } else {
            // Without handles the list refuses drags, Alt+arrow moves and the move menu, so the
            // rows are read-only.
            auto *list = new BrandRowList(false);
            list->setObjectName(QStringLiteral("tag-brands-list"));
            // A view does not own its model. As a child of the list, this one goes when the next
            // refresh deletes the list.
            auto *rows = new QStandardItemModel(list);
            for (const RestaurantBrand &brand : m_model->brands()) {
                auto *item = new QStandardItem(brand.name());
                // The delegate reads the roles of SectionBrandOrderModel, so these items fill the
                // same ones to be painted by the same code.
                item->setData(brand.id(), SectionBrandOrderModel::idRole);
                item->setData(brand.name(), SectionBrandOrderModel::nameRole);
                item->setData(brand.logoUrl(), SectionBrandOrderModel::logoUrlRole);
                // The stored order counts from 0 and the shown position from 1, so a sortOrder of
                // 0 is passed as 1.
                const QString line = SectionBrandOrderModel::positionLine(true, brand.sortOrder() + 1, brand.isActive());
                item->setData(line, SectionBrandOrderModel::subtitleRole);
                // The delegate paints the two lines itself; this role gives a screen reader both
                // of them as one text.
                item->setData(QString(brand.name() + QStringLiteral(", ") + line), Qt::AccessibleTextRole);
                rows->appendRow(item);
            }
            list->setModel(rows);
            result = list;
        }
        break;
    }
    m_result = result;
    m_column->addWidget(result, 1);
}
