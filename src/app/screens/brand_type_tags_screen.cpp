/*
 * Shows the shared catalog of business types as a filterable list of painted cards, with adding,
 * renaming and a menu for those who may manage it. BrandTypeTagsModel holds the state, and
 * render() reads it afresh on each changed signal, while the delegate reads it at paint time.
 * Presses start detached coroutines on the model, which reaches dialogs, messages and the brands
 * page through the ui object. That object is therefore created first, then the model, then the row
 * model built on it. The refresh button, "Retry", the shortcuts and the constructor share
 * refresh() as their way to load.
 */
#include "screens/brand_type_tags_screen.h"

#include "navigation/app_dialog.h"
#include "navigation/app_navigator.h"
#include "navigation/page_factories.h"
#include "screens/marketplace/brand_membership_screens.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/app_back_button.h"
#include "widgets/app_feedback.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_nav.h"
#include "widgets/app_skeleton.h"
#include "widgets/marketing/marketing_ui.h"
#include "widgets/onboarding_form_dialog.h"
#include "widgets/onboarding_panel.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_refresh.h"
#include "widgets/kit/kit_dialog.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_panel.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QStyledItemDelegate>

namespace {

// The type picker, down in the widgets, opens this page without including it.
[[maybe_unused]] const bool g_businessTypesPageRegistered = [] {
    // The lambda around this call runs while static objects are initialised, and the bool exists
    // to give it a place to run. The page is created without a parent, so whoever asks the factory
    // for it has to place it.
    PageFactories::setBusinessTypesPage([]() -> QWidget * { return new BrandTypeTagsScreen; });
    return true;
}();

// The offsets in the delegate are worked out against this height. Less 6 above and below, the card
// is 136 high: the badges start 72 below its top (14 + 44 + 14), and the "View brands" button
// spans 84 to 120. Changing one means checking the others.
constexpr int kTypesRowHeight = 148;

// ---- Row delegate ------------------------------------------------------------------------

// One type as a card: the heading with its menu button, the badges and "View brands". Painted,
// not a widget per row, so a catalog of thousands scrolls and filters at once.
class TagRowDelegate : public QStyledItemDelegate
{
public:
    TagRowDelegate(BrandTypeTagsModel *page, BrandTypeTagListModel *rows, QObject *parent)
        : QStyledItemDelegate(parent), m_page(page), m_rows(rows)
    {
    }

    // The delegate finds out which button was hit and leaves the action to these callbacks. Either
    // may stay unset; the click is then still consumed. The global position is there for placing a
    // popup menu.
    std::function<void(int row, QPoint globalPos)> onMenu;
    std::function<void(int row)> onViewBrands;

    // The 6 above and below leave a gap of 12 between neighbouring cards. Painting and hit testing
    // both start from this rectangle, so a change here moves the drawn buttons and their click
    // areas together.
    static QRectF cardRect(const QRect &row) { return QRectF(row).adjusted(2, 6, -2, -6); }
    static QRectF menuRect(const QRect &row)
    {
        // For a row 600 wide at the origin, the card spans x 2 to 598 and y 6 to 142, which puts
        // this square at x 546 to 586 and y 20 to 60. The dots are drawn 10 inside it, so the
        // click area is larger than the icon.
        const QRectF card = cardRect(row);
        return QRectF(card.right() - 52, card.top() + 14, 40, 40);
    }
    static QRectF viewBrandsRect(const QRect &row, const QFontMetrics &metrics)
    {
        // The width follows the label, so the metrics must come from the font the label is painted
        // with, or the click area drifts from the outline. With a label 80 wide the button is 112
        // wide; on a card ending at x 598 and y 142 it covers x 470 to 582 and y 90 to 126.
        const QRectF card = cardRect(row);
        const double width = metrics.horizontalAdvance(QStringLiteral("View brands")) + 32;
        return QRectF(card.right() - 16 - width, card.bottom() - 16 - 36, width, 36);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // As wide as the list shows, whether or not its scroll bar takes room: a width kept
        // from before the bar appeared would push the cards under it and scroll sideways.
        const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
        // The option's own width is the fallback when the delegate is used outside an item view.
        return QSize(view ? view->viewport()->width() : option.rect.width(), kTypesRowHeight);
    }

    // Draws one card from the type at this row and the model's loading and permission state.
    // Nothing is cached between calls, so a change in that state needs a viewport update to show.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const BrandTypeTag *tag = m_rows->tagAt(index.row());
        // A row that no longer has a type paints nothing. The test comes before save(), so save
        // and restore stay paired.
        if (!tag)
            return;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF card = cardRect(option.rect);
        KitPanel::paintFace(*p, card, 18, Qt::white, AppColors::of(AppColors::borderLight));

        // Heading: icon badge, name, code.
        const QRectF badge(card.left() + 16, card.top() + 14, 44, 44);
        const QColor accent = AppColors::accent();
        p->setPen(Qt::NoPen);
        p->setBrush(AppColors::feedbackIconBg());
        p->drawRoundedRect(badge, 14, 14);
        LineIcons::paint(*p, LineIcon::label, badge.adjusted(11, 11, -11, -11), accent);
        const bool manage = m_page->canManage();
        const double textLeft = badge.right() + 12;
        // The menu square starts 52 from the card's right edge, so stopping the text at 60 leaves
        // 8 between them. Without the menu the text may run to the normal padding of 16.
        const double textRight = card.right() - (manage ? 60 : 16);
        const QFont nameFont = AppTypography::font(16, 900, option.widget);
        const QFont codeFont = AppTypography::font(12, 600, option.widget);
        p->setFont(nameFont);
        p->setPen(QColor::fromRgba(AppColors::textDark));
        const QFontMetrics nameMetrics(nameFont);
        const QRectF nameRect(textLeft, badge.top(), textRight - textLeft, nameMetrics.height());
        // The name is cut with an ellipsis to the room left beside the menu button. The width is
        // rounded down for this, so the cut text doesn't exceed the rectangle by a fraction.
        p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                    nameMetrics.elidedText(tag->name(), Qt::ElideRight, int(nameRect.width())));
        p->setFont(codeFont);
        p->setPen(QColor::fromRgba(AppColors::textMuted));
        const QFontMetrics codeMetrics(codeFont);
        const QRectF codeRect(textLeft, nameRect.bottom() + 2, textRight - textLeft, codeMetrics.height());
        p->drawText(codeRect, Qt::AlignLeft | Qt::AlignVCenter,
                    codeMetrics.elidedText(tag->code(), Qt::ElideRight, int(codeRect.width())));

        // The owner's menu button.
        const bool loading = m_page->isLoading();
        // Greyed out while loading, in step with showMenu(), which ignores requests during that
        // time.
        if (manage)
            LineIcons::paint(*p, LineIcon::moreVertical, menuRect(option.rect).adjusted(10, 10, -10, -10),
                             QColor::fromRgba(loading ? AppColors::borderLight : AppColors::textSecondary));

        // Badges.
        const QFont badgeFont = AppTypography::font(11, 800, option.widget);
        p->setFont(badgeFont);
        const QFontMetrics badgeMetrics(badgeFont);
        double x = card.left() + 16;
        const double y = badge.bottom() + 14;
        // Draws one badge at x and then moves x past it, so the order of the calls is the order on
        // the card. A text 40 wide gives a badge 60 wide, and the next one starts 68 further
        // right. A radius of half the height makes the ends round.
        const auto pill = [&](const QString &text, const QColor &tone) {
            const double width = badgeMetrics.horizontalAdvance(text) + 20;
            const QRectF r(x, y, width, badgeMetrics.height() + 8);
            p->setPen(QPen(AppColors::over(tone, 0.45), 1));
            p->setBrush(AppColors::over(tone, 0.1));
            p->drawRoundedRect(r, r.height() / 2, r.height() / 2);
            p->setPen(tone.darker(115));
            p->drawText(r, Qt::AlignCenter, text);
            x += width + 8;
        };
        pill(tag->isActive() ? QStringLiteral("Active") : QStringLiteral("Inactive"),
             QColor::fromRgba(tag->isActive() ? AppColors::success : AppColors::textMuted));
        // Reads like "3 active / 5 brands": the active brands of this type against all of them.
        pill(QString::number(tag->activeBrandCount()) + QStringLiteral(" active / ")
                 + QString::number(tag->totalBrandCount()) + QStringLiteral(" brands"),
             accent);
        pill(QString::number(tag->sectionCount()) + QStringLiteral(" sections"), accent);

        // "View brands".
        const QFont buttonFont = AppTypography::font(13, 800, option.widget);
        // Size 13 and weight 800 must match the font used in editorEvent(), which measures the
        // same button again for clicks.
        p->setFont(buttonFont);
        const QRectF view = viewBrandsRect(option.rect, QFontMetrics(buttonFont));
        const QColor buttonColor = QColor::fromRgba(loading ? AppColors::borderLight : AppColors::textDark);
        p->setPen(QPen(loading ? QColor::fromRgba(AppColors::borderLight) : QColor::fromRgba(AppColors::borderStrong), 1));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(view, 12, 12);
        p->setPen(buttonColor);
        p->drawText(view, Qt::AlignCenter, QStringLiteral("View brands"));
        p->restore();
    }

    // Turns a left release into a press on one of the painted buttons. The event position and the
    // row rectangle are both in viewport coordinates, so they compare directly. Returning true
    // marks the event as handled; a release elsewhere on the card returns false.
    bool editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QPointF at = mouse->position();
        // The permission is tested along with the position, because without it no menu icon is
        // painted there and the spot must not react.
        if (m_page->canManage() && menuRect(option.rect).contains(at)) {
            if (onMenu)
                onMenu(index.row(), mouse->globalPosition().toPoint());
            return true;
        }
        // Measured anew from the same font as in paint(), since the button's left edge depends on
        // the width of its label.
        const QFontMetrics metrics(AppTypography::font(13, 800, option.widget));
        if (viewBrandsRect(option.rect, metrics).contains(at)) {
            if (onViewBrands)
                onViewBrands(index.row());
            return true;
        }
        return false;
    }

private:
    // Neither model is owned here; the screen creates both and must keep them for as long as the
    // list paints.
    BrandTypeTagsModel *m_page;
    BrandTypeTagListModel *m_rows;
};

// ---- Filter buttons ----------------------------------------------------------------------

class TypesFilterButton : public QPushButton
{
public:
    TypesFilterButton(const QString &text, QWidget *parent)
        : QPushButton(text, parent)
    {
        // The checked state stands for the filter in use. render() sets it from the model, so the
        // buttons need no exclusive group of their own.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(40);
        setFont(AppTypography::font(14, 800, this));
    }

protected:
    // Draws the whole button without calling the base class, so the style's own button face
    // doesn't appear and the checked state shows through the fill.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Moving in by half a pixel puts the one pixel border on pixel centres, which keeps its
        // straight edges sharp and inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::brandYellow());
        } else {
            p.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
            p.setBrush(Qt::white);
        }
        p.drawRoundedRect(r, 12, 12);
        p.setPen(QColor::fromRgba(AppColors::textDark));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// ---- Confirmation ------------------------------------------------------------------------

class TypesConfirmDialog : public AppDialog
{
public:
    // The title, text and confirm label come with the question, so one dialog serves different
    // actions. Its answer is the dialog result: "Cancel" rejects and the other button accepts.
    explicit TypesConfirmDialog(const BrandTypeConfirmation &question)
    {
        setObjectName(QStringLiteral("brand-type-confirm-dialog"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 22, 24, 18);
        layout->setSpacing(12);
        auto *title = new QLabel(question.title, this);
        title->setObjectName(QStringLiteral("brand-type-confirm-title"));
        AppTypography::apply(title, 18, 900);
        layout->addWidget(title);
        auto *text = new QLabel(question.text, this);
        text->setObjectName(QStringLiteral("brand-type-confirm-text"));
        text->setWordWrap(true);
        layout->addWidget(text);
        auto *actions = new QHBoxLayout;
        actions->addStretch(1);
        auto *cancel = new AppOutlinedButton(QStringLiteral("Cancel"), this);
        cancel->setObjectName(QStringLiteral("brand-type-confirm-cancel"));
        cancel->setOnPressed([this] { reject(); });
        auto *confirm = new AppElevatedButton(question.confirmLabel, this);
        confirm->setObjectName(QStringLiteral("brand-type-confirm-ok"));
        confirm->setOnPressed([this] { accept(); });
        actions->addWidget(cancel);
        actions->addWidget(confirm);
        layout->addLayout(actions);
    }
};

// ---- Editor ------------------------------------------------------------------------------

// The add/rename form on the shared form frame.
class TagEditor : public OnboardingFormDialog
{
public:
    // The optional decides the mode. With a type the form renames it and shows its code as fixed
    // text; without one it adds a type and offers a code field. The type is copied into the model
    // rather than moved, because the constructor still reads it further down.
    TagEditor(std::optional<BrandTypeTag> tag, BrandTypeTagsService service)
        : OnboardingFormDialog(optionsFor(tag.has_value()), new QWidget), m_model(new BrandTypeTagEditorModel(tag, std::move(service), this))
    {
        setObjectName(QStringLiteral("brand-type-editor"));
        auto *column = kitColumnLayout(body(), 14);

        m_name = new QLineEdit(m_model->name());
        m_name->setObjectName(QStringLiteral("brand-type-name"));
        // The limit comes from the model, so the field and the model's own rules work with the
        // same number.
        m_name->setMaxLength(BrandTypeTagEditorModel::maxLength);
        connect(m_name, &QLineEdit::textEdited, m_model, &BrandTypeTagEditorModel::setName);
        m_nameField = new OnboardingField(onboardingInputDecoration(QStringLiteral("Display name"), LineIcon::label),
                                          m_name);
        column->addWidget(m_nameField);

        // The code of an existing type is a selectable label instead of an input, so it can be
        // copied but not edited. m_code and m_codeField stay null in this mode.
        if (tag) {
            auto *inner = new QWidget;
            auto *lines = kitColumnLayout(inner, 4);
            auto *caption = new QLabel(QStringLiteral("Code \u00B7 cannot be changed"), inner);
            AppTypography::apply(caption, 12, 700);
            kitSetTextColor(caption, AppColors::of(AppColors::textMuted));
            auto *code = new QLabel(tag->code(), inner);
            code->setObjectName(QStringLiteral("brand-type-fixed-code"));
            code->setTextInteractionFlags(Qt::TextSelectableByMouse);
            AppTypography::apply(code, 15, 900);
            lines->addWidget(caption);
            lines->addWidget(code);
            column->addWidget(new OnboardingPanel(inner, true));
        } else {
            m_code = new QLineEdit;
            m_code->setObjectName(QStringLiteral("brand-type-code"));
            m_code->setMaxLength(BrandTypeTagEditorModel::maxLength);
            connect(m_code, &QLineEdit::textEdited, m_model, &BrandTypeTagEditorModel::setCode);
            m_codeField = new OnboardingField(
                onboardingInputDecoration(QStringLiteral("Code (optional)"), LineIcon::tag,
                                          {QStringLiteral("Leave blank to generate from the name."),
                                           QStringLiteral("e.g. RESTAURANT")}),
                m_code);
            column->addWidget(m_codeField);
        }
        // Return in the name field and the primary button lead to the same save(). Here the task
        // is detached, while the button below receives it as its asynchronous action.
        connect(m_name, &QLineEdit::returnPressed, this, [this] { runDetached(save(), "business type editor"); });

        connect(m_model, &BrandTypeTagEditorModel::changed, this, [this] { render(); });
        setOnPrimary(AppButtonAsyncAction([this]() -> QCoro::Task<void> { return save(); }));
        render();
    }

    BrandTypeTagEditorModel *model() const { return m_model; }

private:
    static OnboardingFormDialogOptions optionsFor(bool existing)
    {
        return OnboardingFormDialogOptions{.title = existing ? QStringLiteral("Rename business type") : QStringLiteral("Add business type"),
                                           .subtitle = QStringLiteral("Use a clear name for the shared catalog."),
                                           .icon = LineIcon::label,
                                           .primaryLabel = existing ? QStringLiteral("Save name") : QStringLiteral("Add type"),
                                           .compact = true};
    }

    // Saves through the model and closes the dialog on success. On failure the dialog stays open,
    // and render() shows the model's messages. The pointer is checked after the wait because the
    // dialog may have been closed and deleted in the meantime.
    QCoro::Task<void> save()
    {
        QPointer<TagEditor> self(this);
        QCoro::Task<bool> saving = m_model->save();
        const bool saved = co_await std::move(saving);
        if (self && saved)
            self->done(Accepted);
    }

    // Copies the model's saving flag and error texts into the form. The texts of the inputs are
    // left alone, so a redraw never disturbs what the user is typing.
    void render()
    {
        setSaving(m_model->isSaving());
        setErrorText(m_model->errorText());
        // Read-only instead of disabled: the text can't change under a running save but can still
        // be selected.
        m_name->setReadOnly(m_model->isSaving());
        m_nameField->setErrorText(m_model->nameError());
        // The code field exists when adding; when renaming there is none to update.
        if (m_code) {
            m_code->setReadOnly(m_model->isSaving());
            m_codeField->setErrorText(m_model->codeError());
        }
    }

    BrandTypeTagEditorModel *m_model;
    QLineEdit *m_name = nullptr;
    // These two code pointers are null while an existing type is renamed.
    QLineEdit *m_code = nullptr;
    OnboardingField *m_nameField = nullptr;
    OnboardingField *m_codeField = nullptr;
};

} // namespace

// ---- Window UI ---------------------------------------------------------------------------

BrandTypeTagsWidgetUi::BrandTypeTagsWidgetUi(QWidget *context)
    : m_context(context)
{
}

QCoro::Task<bool> BrandTypeTagsWidgetUi::confirm(BrandTypeConfirmation question)
{
    // The question is taken by value, so it lives in the coroutine for as long as the dialog is
    // open.
    auto *dialog = new TypesConfirmDialog(question);
    QCoro::Task<bool> asking = kitRunDialog(dialog, m_context);
    co_return co_await std::move(asking);
}

QCoro::Task<bool> BrandTypeTagsWidgetUi::openEditor(std::optional<BrandTypeTag> tag, BrandTypeTagsService service)
{
    // The editor does the saving itself with the service it is given, and a successful save ends
    // it as accepted. The caller therefore gets back a plain yes or no and not the edited type.
    auto *dialog = new TagEditor(std::move(tag), std::move(service));
    QCoro::Task<bool> asking = kitRunDialog(dialog, m_context);
    co_return co_await std::move(asking);
}

void BrandTypeTagsWidgetUi::showSuccess(QString message)
{
    AppFeedback::showSuccess(m_context, message);
}

void BrandTypeTagsWidgetUi::openBrands(BrandTypeTag tag, BrandTypeTagsService service)
{
    // Returns at once and lets the page transition run detached. The brands page receives its own
    // type and service, so it doesn't depend on the row it was opened from.
    runDetached(AppNav::pushWithTransition(m_context, new TagBrandsScreen(std::move(tag), std::move(service))),
                "business types: brands page");
}

// ---- Screen ------------------------------------------------------------------------------

BrandTypeTagsScreen::BrandTypeTagsScreen(QWidget *parent, std::unique_ptr<BrandTypeTagsUi> ui)
    : AdaptiveAdminScaffold(parent), m_ui(ui ? std::move(ui) : std::make_unique<BrandTypeTagsWidgetUi>(this))
{
    setObjectName(QStringLiteral("brand-type-tags-screen"));
    // The order matters: the model keeps the pointer to the ui made in the initialiser list, and
    // the row model reads from the model. The delegate further down needs both.
    m_model = new BrandTypeTagsModel(m_ui.get(), this);
    m_rows = new BrandTypeTagListModel(m_model, this);
    setMaxContentWidths(1080, 1080);
    setShowBranchSwitcher(false);

    auto *bar = new AppHeaderBar(QStringLiteral("Business types"));
    bar->setLeading(new AppBackButton);
    auto *refreshButton = new AppIconButton(
        LineIcons::icon(LineIcon::refresh, QColor::fromRgba(AppColors::textDark), 22),
        QStringLiteral("Refresh business types"));
    refreshButton->setObjectName(QStringLiteral("brand-types-refresh"));
    refreshButton->setOnPressed([this] { refresh(); });
    m_refreshButton = refreshButton;
    bar->addAction(refreshButton);
    setAppBar(bar);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    // Header with the owner's add button and the counts.
    auto *add = new AppElevatedButton(QStringLiteral("Add type"));
    add->setObjectName(QStringLiteral("brand-types-add"));
    add->setIcon(LineIcons::icon(LineIcon::add, QColor::fromRgba(AppColors::textDark), 18));
    // An empty optional asks for a new type. This action is set again by renderHeader() after each
    // load.
    add->setOnPressed([this] { runDetached(m_model->edit(std::nullopt), "business types: add"); });
    m_addButton = add;
    m_badges = new QWidget;
    m_badges->setObjectName(QStringLiteral("brand-types-counts"));
    auto *badgeRow = new QHBoxLayout(m_badges);
    badgeRow->setContentsMargins(56, 0, 0, 0);
    badgeRow->setSpacing(8);
    column->addWidget(new MarketingHeader(QStringLiteral("Business types"),
                                          QStringLiteral("One shared list for your brands and homepage sections."),
                                          LineIcon::category, {add}, m_badges));

    // Filters.
    auto *filters = new QHBoxLayout;
    filters->setSpacing(8);
    // The value has three states: no value means no filter, true the active types and false the
    // inactive ones. render() matches the buttons to its own list by position, so both lists must
    // keep the same order.
    const QList<std::pair<QString, std::optional<bool>>> choices{
        {QStringLiteral("All"), std::nullopt},
        {QStringLiteral("Active"), true},
        {QStringLiteral("Inactive"), false},
    };
    for (const auto &[label, value] : choices) {
        auto *button = new TypesFilterButton(label, body);
        button->setObjectName(QStringLiteral("brand-types-filter-") + label.toLower());
        // A copy for the lambda, which outlives the list of choices in this constructor.
        const std::optional<bool> filter = value;
        connect(button, &QPushButton::clicked, this, [this, filter] { m_model->setFilter(filter); });
        filters->addWidget(button, 1);
        m_filterButtons.append(button);
    }
    column->addLayout(filters);

    // Failure notice with "Retry".
    m_noticeBox = new QWidget(body);
    auto *noticeRow = kitRowLayout(m_noticeBox, 10);
    m_notice = new OnboardingNotice(QString(), true, m_noticeBox);
    m_notice->setObjectName(QStringLiteral("brand-types-error"));
    auto *retry = new AppOutlinedButton(QStringLiteral("Retry"), m_noticeBox);
    retry->setObjectName(QStringLiteral("brand-types-retry"));
    retry->setOnPressed([this] { this->refresh(); });
    m_retryButton = retry;
    noticeRow->addWidget(m_notice, 1);
    noticeRow->addWidget(retry, 0, Qt::AlignTop);
    column->addWidget(m_noticeBox);

    m_progress = new QProgressBar(body);
    m_progress->setObjectName(QStringLiteral("brand-types-progress"));
    // Equal limits of 0 turn the bar into a busy indicator without a percentage, as the progress
    // of a load isn't known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(3);
    column->addWidget(m_progress);

    auto *blocks = new QWidget;
    auto *blockColumn = kitColumnLayout(blocks, 12);
    for (int i = 0; i < 4; ++i)
        blockColumn->addWidget(AppSkeleton::block(112, blocks));
    m_skeleton = new AppSkeletonScope(blocks, body);
    m_skeleton->setObjectName(QStringLiteral("brand-types-skeleton"));
    column->addWidget(m_skeleton);

    // Empty state.
    auto *emptyInner = new QWidget;
    m_emptyLayout = new QVBoxLayout(emptyInner);
    m_emptyLayout->setContentsMargins(0, 8, 0, 8);
    m_emptyPanel = new OnboardingPanel(emptyInner, false, body);
    m_emptyPanel->setObjectName(QStringLiteral("brand-types-empty"));
    column->addWidget(m_emptyPanel);

    m_list = new QListView(body);
    m_list->setObjectName(QStringLiteral("brand-types-list"));
    m_list->setModel(m_rows);
    m_list->setFrameShape(QFrame::NoFrame);
    // Lets the view measure one row and use that size for the rest, which keeps long lists cheap.
    // It holds because sizeHint() gives each row the same height and width; rows of different
    // heights would need this turned off.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lays the rows out again on a resize, so sizeHint() is asked for the new viewport width and
    // the cards keep filling the list.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAutoFillBackground(false);
    auto *delegate = new TagRowDelegate(m_model, m_rows, m_list);
    delegate->onMenu = [this](int row, QPoint globalPos) { showMenu(row, globalPos); };
    // The row is looked up at the time of the click, and one that has no type any more is ignored.
    delegate->onViewBrands = [this](int row) {
        if (const BrandTypeTag *tag = m_rows->tagAt(row))
            m_model->openBrands(*tag);
    };
    m_list->setItemDelegate(delegate);
    // While visible, the list takes the remaining height. When it is hidden, the empty stretch
    // after it can take up the spare room instead.
    column->addWidget(m_list, 1);
    column->addStretch(0);
    setBody(body);

    kitAddRefreshShortcuts(this, [this] { this->refresh(); });

    connect(m_model, &BrandTypeTagsModel::changed, this, [this] { render(); });
    // Badges, labels and icons get their colours when they are created, so a palette change needs
    // a full render and not just a repaint.
    kitOnPaletteChange(this, [this] { render(); });
    // The first render puts the widgets in a state that fits the model before the load begins, so
    // nothing is shown half set up.
    render();
    refresh();
}

BrandTypeTagsScreen::~BrandTypeTagsScreen() = default;

void BrandTypeTagsScreen::refresh()
{
    // A reload over a catalog that is already there isn't started twice. In other states the call
    // goes through to the model, also when a first load has not finished yet.
    if (m_model->isLoading() && m_model->isLoaded())
        return;
    runDetached(m_model->load(), "business types: load");
}

void BrandTypeTagsScreen::renderHeader()
{
    m_addButton->setVisible(m_model->canManage());
    // The button is kept as a general widget, so it is cast back to reach its action. Without an
    // action during a load, a press can't open the editor over a list that is about to change.
    if (auto *add = qobject_cast<AppLoadingButton *>(m_addButton)) {
        if (m_model->isLoading())
            add->clearAction();
        else
            add->setOnPressed([this] { runDetached(m_model->edit(std::nullopt), "business types: add"); });
    }
    auto *row = static_cast<QHBoxLayout *>(m_badges->layout());
    // The badges are made new on each call because their numbers are part of their text. The
    // stretch at the end is an item without a widget, for which deleting the null pointer does
    // nothing.
    while (QLayoutItem *item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Hidden until a catalog has arrived, so counts of zero aren't shown for a list that simply
    // isn't loaded.
    m_badges->setVisible(m_model->isLoaded());
    if (m_model->isLoaded()) {
        row->addWidget(new OnboardingBadge(QString::number(m_model->catalog().tags().size()) + QStringLiteral(" total"),
                                           QColor::fromRgba(AppColors::textMuted), m_badges));
        row->addWidget(new OnboardingBadge(QString::number(m_model->activeCount()) + QStringLiteral(" active"),
                                           QColor::fromRgba(AppColors::success), m_badges));
        row->addStretch(1);
    }
}

// Brings the page in line with the model. It runs after each change and palette switch, so it sets
// both sides of each state, showing and hiding, and relies on nothing left by the call before.
void BrandTypeTagsScreen::render()
{
    const bool loading = m_model->isLoading();
    const bool loaded = m_model->isLoaded();
    m_refreshButton->setEnabled(!loading);
    if (auto *refresh = qobject_cast<AppLoadingButton *>(m_refreshButton)) {
        if (loading)
            refresh->clearAction();
        else
            refresh->setOnPressed([this] { this->refresh(); });
    }
    renderHeader();

    const std::optional<bool> filter = m_model->filter();
    const QList<std::optional<bool>> values{std::nullopt, true, false};
    // Comparing optionals keeps "no value" apart from false. With the filter at false, "All" and
    // "Active" compare unequal and "Inactive" is checked; with no filter, "All" alone matches.
    for (int i = 0; i < m_filterButtons.size(); ++i)
        static_cast<QPushButton *>(m_filterButtons.at(i))->setChecked(values.at(i) == filter);

    // An error shows above the list without hiding it, so types that are still held by the model
    // stay usable next to "Retry".
    m_noticeBox->setVisible(m_model->errorText().has_value());
    m_notice->setText(m_model->errorText().value_or(QString()));
    if (auto *retry = qobject_cast<AppLoadingButton *>(m_retryButton)) {
        if (loading)
            retry->clearAction();
        else
            retry->setOnPressed([this] { this->refresh(); });
    }
    // The two loading signs exclude each other: the first load shows the skeleton, and a later one
    // shows the thin bar above the content already there.
    m_progress->setVisible(loading && loaded);
    m_skeleton->setVisible(loading && !loaded);

    // Needs a finished load, so the empty message doesn't appear during the first load or after it
    // has failed.
    const bool empty = loaded && m_model->visibleTags().isEmpty();
    m_emptyPanel->setVisible(empty);
    if (empty) {
        // Built again each time, because the title and text come from the model and can differ
        // from one call to the next.
        while (QLayoutItem *item = m_emptyLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        auto *icon = kitAccentIconView(LineIcon::category, 36);
        m_emptyLayout->addWidget(icon, 0, Qt::AlignHCenter);
        auto *title = new QLabel(m_model->emptyTitle());
        title->setObjectName(QStringLiteral("brand-types-empty-title"));
        title->setAlignment(Qt::AlignCenter);
        AppTypography::apply(title, 16, 900);
        m_emptyLayout->addWidget(title);
        auto *text = new QLabel(m_model->emptyText());
        text->setObjectName(QStringLiteral("brand-types-empty-text"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        kitSetTextColor(text, AppColors::of(AppColors::textMuted));
        m_emptyLayout->addWidget(text);
    }
    // Visibility follows the rows alone, not the loading flag, so the list can stay up during a
    // reload.
    m_list->setVisible(!m_model->visibleTags().isEmpty());
    // The loading and permission state is painted into the cards but isn't row data, so the
    // repaint is asked for here.
    m_list->viewport()->update();
}

void BrandTypeTagsScreen::showMenu(int row, QPoint globalPos)
{
    // The click may refer to a row that has since gone, and during a load the list is about to
    // change. In both cases no menu opens.
    const BrandTypeTag *found = m_rows->tagAt(row);
    if (!found || m_model->isLoading())
        return;
    // A copy, because the pointer belongs to the row model and a reload while the menu is open
    // could leave it dangling.
    const BrandTypeTag tag = *found;
    const QList<BrandTypeMenuItem> items = m_model->menuFor(tag);
    if (items.isEmpty())
        return;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("brand-type-menu"));
    // popup() below returns at once, so the menu has to outlive this method and delete itself when
    // it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setToolTip(QStringLiteral("Manage ") + tag.name());
    for (const BrandTypeMenuItem &item : items) {
        QAction *action = menu->addAction(item.label);
        action->setObjectName(QStringLiteral("brand-type-menu-") + item.value);
        const QString value = item.value;
        // Type and action key are captured by value, since the choice comes after this method has
        // returned. The key also forms the action's object name, while the label is just what the
        // user reads.
        connect(action, &QAction::triggered, this, [this, tag, value] {
            runDetached(m_model->action(tag, value), "business types: menu action");
        });
    }
    menu->popup(globalPos);
}
