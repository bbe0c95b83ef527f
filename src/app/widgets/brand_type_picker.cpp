/*
 * Lets the user pick one or several business types, with the selection and load state held in a
 * model and the controls built anew from it on each change. The constructor renders once and then
 * starts a load; the model's changed signal brings later states back into render(). Single mode
 * writes a choice straight to the model, while multiple mode opens a dialog with a model of its
 * own and takes over its list only when it is accepted. The dialog and the management page are
 * awaited in detached coroutines, which hold the picker weakly and check it again after the wait.
 */
#include "widgets/brand_type_picker.h"

#include "navigation/app_navigator.h"
#include "navigation/page_factories.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_nav.h"
#include "widgets/app_skeleton.h"
#include "widgets/kit/kit_box.h"
#include "widgets/marketing/marketing_select_field.h"
#include "widgets/onboarding_form_dialog.h"
#include "widgets/onboarding_panel.h"
#include "widgets/kit/kit_dialog.h"
#include "widgets/kit/kit_item_layout.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QStyledItemDelegate>

namespace {

constexpr QRgb kRed = AppColors::danger;

// Lays its items out left to right and wraps them onto further lines. Its wrap rule is its own:
// unlike FlowLayout, a chip wider than the row is not narrowed to fit.
class ChipFlow : public KitItemLayout
{
public:
    using KitItemLayout::KitItemLayout;
    Qt::Orientations expandingDirections() const override { return {}; }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override { return largestMinimumSize(); }

private:
    // Returns the height used and moves the items only when apply is true, so measuring and
    // placing share one wrap rule. In a row 100 wide, chips of 60 and 32 fit exactly (60 + 8 +
    // 32), while 60 and 40 need 108 and wrap; with chips 30 high the result is then 30 + 8 + 30 =
    // 68.
    int arrange(const QRect &rect, bool apply) const override
    {
        constexpr int gap = 8;
        int x = rect.x();
        int y = rect.y();
        int line = 0;
        for (QLayoutItem *item : m_items) {
            const QSize hint = item->sizeHint();
            // QRect::right() is left + width - 1, hence the + 1 to reach the real edge. The x >
            // rect.x() test keeps a chip that already starts a line in place however wide it is;
            // without it an oversized first chip would be pushed down by a stray gap.
            if (x > rect.x() && x + hint.width() > rect.right() + 1) {
                x = rect.x();
                y += line + gap;
                line = 0;
            }
            if (apply)
                item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + gap;
            line = std::max(line, hint.height());
        }
        return y + line - rect.y();
    }
};

// A selected type: its label and, while changes are allowed, a remove mark.
class Chip : public QPushButton
{
public:
    Chip(const QString &label, bool removable, QWidget *parent)
        : QPushButton(parent), m_label(label), m_removable(removable)
    {
        setObjectName(QStringLiteral("brand-type-chip"));
        // The label is painted by hand and never set as the button's text, so assistive tools get
        // their name for the chip from here.
        setAccessibleName(removable ? QString(QStringLiteral("Remove ") + label) : label);
        // A disabled button emits no clicked(), so the remove handler can be connected to each
        // chip whether or not it may be removed.
        setEnabled(removable);
        setFont(AppTypography::font(12, 700, this));
        setCursor(removable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    QString label() const { return m_label; }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // Must agree with the offsets in paintEvent(). A removable chip with a label 60 wide is
        // 104 wide: the text runs from 12 to 72, the mark from 76 to 92, and 12 remain on the
        // right. Without a mark it is 84, with 12 on either side.
        return QSize(metrics.horizontalAdvance(m_label) + (m_removable ? 44 : 24), metrics.height() + 14);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the one-pixel outline on pixel centres, which keeps it sharp
        // and inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
        p.setBrush(AppColors::of(AppColors::placeholderFill));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setPen(QColor::fromRgba(AppColors::textDark));
        p.drawText(QRectF(12, 0, width() - (m_removable ? 36 : 24), height()), Qt::AlignVCenter | Qt::AlignLeft,
                   m_label);
        if (m_removable)
            LineIcons::paint(p, LineIcon::close, QRectF(width() - 28, (height() - 16) / 2.0, 16, 16),
                             QColor::fromRgba(AppColors::textSecondary));
    }

private:
    QString m_label;
    bool m_removable;
};

// The multiple field: the current summary with a down arrow.
class ChoiceField : public QPushButton
{
public:
    ChoiceField(const QString &text, QWidget *parent)
        : QPushButton(text, parent)
    {
        setObjectName(QStringLiteral("brand-type-choose"));
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
        setMinimumHeight(28);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The style's own painting is bypassed, so the disabled look has to be chosen here.
        p.setPen(QColor::fromRgba(isEnabled() ? AppColors::textDark : AppColors::textMuted));
        // The text area stops 28 short of the right edge, leaving 4 between it and the arrow,
        // which takes the 22 pixels starting at width - 24.
        p.drawText(QRectF(0, 0, width() - 28, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        LineIcons::paint(p, LineIcon::dropDown, QRectF(width() - 24, (height() - 22) / 2.0, 22, 22),
                         QColor::fromRgba(AppColors::textSecondary));
    }
};

// One row of the choice dialog: name, active businesses, a checkbox in the accent colour.
class ChoiceDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The height is the same for each row, as setUniformItemSizes() on the list requires: the view
    // may measure one row and use its size for the rest.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return QSize(option.rect.width(), 56);
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The view uses one painter for its rows, so pen, brush, font and render hint are put back
        // at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        if (option.state & QStyle::State_MouseOver)
            p->fillRect(r, AppColors::of(AppColors::surfaceSubtle));
        const QFont nameFont = AppTypography::font(14, 800, option.widget);
        const QFont subFont = AppTypography::font(12, 600, option.widget);
        const QFontMetrics nameMetrics(nameFont);
        // The 56 taken off the width covers the left margin and the checkbox column. In a row 400
        // wide starting at 0 the text spans 8 to 352 and the box 363 to 383, so a long name is
        // elided before it reaches the box.
        const QRectF textRect(r.left() + 8, r.top() + 8, r.width() - 56, nameMetrics.height());
        p->setFont(nameFont);
        p->setPen(QColor::fromRgba(AppColors::textDark));
        p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                    nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                           int(textRect.width())));
        p->setFont(subFont);
        p->setPen(QColor::fromRgba(AppColors::textMuted));
        p->drawText(QRectF(textRect.left(), textRect.bottom() + 2, textRect.width(), QFontMetrics(subFont).height()),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    index.data(BrandTypeChoicesModel::SubtitleRole).toString());
        const bool checked = index.data(BrandTypeChoicesModel::CheckedRole).toBool();
        const QRectF box(r.right() - 36, r.center().y() - 10, 20, 20);
        const QColor accent = AppColors::accent();
        p->setPen(QPen(checked ? accent : AppColors::of(AppColors::textSubtle), 2));
        p->setBrush(checked ? accent : QColor(Qt::white));
        p->drawRoundedRect(box, 4, 4);
        if (checked)
            LineIcons::paint(*p, LineIcon::check, box.adjusted(2, 2, -2, -2), Qt::white);
        p->restore();
    }
};

// The multiple-choice dialog.
class TypeChoices : public OnboardingFormDialog
{
public:
    // Runs on its own model, so toggling rows leaves the picker's selection alone until the dialog
    // is accepted and the caller applies the result.
    TypeChoices(QList<BrandTypeTag> choices, QStringList selected)
        : OnboardingFormDialog(options(), new QWidget), m_model(new BrandTypeChoicesModel(std::move(choices), std::move(selected), this))
    {
        setObjectName(QStringLiteral("brand-type-choices"));
        auto *column = kitColumnLayout(body(), 10);
        auto *search = new QLineEdit;
        search->setObjectName(QStringLiteral("brand-type-search"));
        // The lambda reads m_list and m_empty, which are assigned further down, so no text may be
        // put into the search field before they exist.
        connect(search, &QLineEdit::textChanged, this, [this](const QString &text) {
            // The filter has to be applied before the row count is read. After that just one of
            // the list and the empty message is visible.
            m_model->setQuery(text);
            m_empty->setVisible(m_model->rowCount() == 0);
            m_list->setVisible(m_model->rowCount() > 0);
        });
        column->addWidget(new OnboardingField(onboardingInputDecoration(QStringLiteral("Search types"), LineIcon::search),
                                              search));
        m_list = new QListView;
        m_list->setObjectName(QStringLiteral("brand-type-choice-list"));
        m_list->setModel(m_model);
        // A view does not own its delegate; the list is made its parent so that the two are
        // deleted together.
        m_list->setItemDelegate(new ChoiceDelegate(m_list));
        m_list->setUniformItemSizes(true);
        m_list->setFrameShape(QFrame::NoFrame);
        // The view's own selection is switched off because the checked state lives in the model,
        // and a click toggles it there.
        m_list->setSelectionMode(QAbstractItemView::NoSelection);
        m_list->setMouseTracking(true);
        m_list->setMinimumHeight(300);
        // The list shows the model directly, without a proxy, so the clicked row is the model's
        // own row even while a search is narrowing it.
        connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { m_model->toggleRow(index.row()); });
        column->addWidget(m_list);
        m_empty = new QLabel(QStringLiteral("No matching business types."));
        m_empty->setObjectName(QStringLiteral("brand-type-choices-empty"));
        m_empty->setAlignment(Qt::AlignCenter);
        m_empty->setMinimumHeight(60);
        m_empty->setVisible(m_model->rowCount() == 0);
        m_list->setVisible(m_model->rowCount() > 0);
        column->addWidget(m_empty);

        setOnPrimary(AppButtonCallback([this] {
            // The value must be set before accept(), since askChoices() reads it once the dialog
            // has finished. Finishing with nothing checked stores an empty list, which is a valid
            // answer and not the same as cancelling.
            setValue(QVariant(m_model->selection()));
            accept();
        }));
    }

    BrandTypeChoicesModel *model() const { return m_model; }

private:
    // Static because it is called for the base constructor's argument, before the members of this
    // class exist.
    static OnboardingFormDialogOptions options()
    {
        OnboardingFormDialogOptions o;
        o.title = QStringLiteral("Choose business types");
        o.subtitle = QStringLiteral("Include businesses matching any selected type.");
        o.icon = LineIcon::category;
        o.primaryLabel = QStringLiteral("Done");
        o.secondaryLabel = QStringLiteral("Cancel");
        o.maxWidth = 480;
        o.compact = true;
        return o;
    }

    BrandTypeChoicesModel *m_model;
    QListView *m_list;
    QLabel *m_empty;
};

// Shows the dialog and gives the checked codes, or nullopt when it was not accepted. Callers must
// keep nullopt apart from an empty list, which means that the selection was cleared.
QCoro::Task<std::optional<QStringList>> askChoices(QPointer<QWidget> context, QList<BrandTypeTag> choices,
                                                   QStringList selected)
{
    auto *dialog = new TypeChoices(std::move(choices), std::move(selected));
    // The dialog may be deleted while this coroutine is suspended, so it is watched through a
    // QPointer and tested before its value is read.
    QPointer<TypeChoices> alive(dialog);
    QCoro::Task<std::optional<int>> finished = kitDialogResult(dialog, context ? AppNavigator::of(context) : nullptr);
    const std::optional<int> result = co_await std::move(finished);
    if (result != AppDialog::Accepted || !alive)
        co_return std::nullopt;
    co_return alive->value().toStringList();
}

} // namespace

BrandTypePicker::BrandTypePicker(QStringList initialCodes, bool multiple, QWidget *parent)
    : QWidget(parent), m_model(new BrandTypePickerModel(std::move(initialCodes), multiple, this))
{
    setObjectName(QStringLiteral("brand-type-picker"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    // Connected before reload() is called, so that a change raised while the load is starting is
    // drawn too.
    connect(m_model, &BrandTypePickerModel::changed, this, [this] { render(); });
    render();
    reload();
}

// Editability belongs to this widget and not to the model, so no changed signal follows from it
// and the controls have to be rendered again here.
void BrandTypePicker::setEditable(bool editable)
{
    if (m_editable == editable)
        return;
    m_editable = editable;
    render();
}

void BrandTypePicker::reload(std::optional<QString> error)
{
    runDetached(m_model->reload(std::move(error)), "business type picker: load");
}

void BrandTypePicker::render()
{
    // The old content is deleted later because render() can run inside a click on one of its own
    // children, such as a chip that removes its code. Until then it stays in the column beside its
    // successor; hiding it keeps it from taking up space.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    auto *column = kitColumnLayout(m_content, 8);

    const bool enabled = m_model->isControlEnabled(m_editable);
    const bool loading = m_model->isLoading();
    const bool loaded = m_model->isLoaded();
    // The placeholder block stands in for the field only during a load with nothing loaded before.
    // A later load keeps the field on screen and adds the thin progress bar below.
    if (loading && !loaded) {
        column->addWidget(new AppSkeletonScope(AppSkeleton::block(56)));
    } else if (!m_model->isMultiple()) {
        const QList<BrandTypeOption> options = m_model->options();
        // value(0) gives an empty string when nothing is selected, where indexing the list would
        // be invalid.
        const QString value = m_model->selected().value(0);
        MarketingSelectField::ChangeAction change;
        // The callback stays empty while the control is disabled, so the field has nothing to
        // call.
        if (enabled)
            change = [this](const QString &code) { m_model->choose(code); };
        OnboardingInputDecoration decoration = onboardingInputDecoration(QStringLiteral("Business type"), LineIcon::category);
        decoration.enabled = enabled;
        column->addWidget(new MarketingSelectField(
            value, options, [](const QString &) { return LineIcon::category; }, decoration, change, m_content));
    } else {
        auto *field = new ChoiceField(m_model->fieldText(), m_content);
        field->setEnabled(enabled);
        connect(field, &QPushButton::clicked, this, [this] { chooseMany(); });
        OnboardingInputDecoration decoration = onboardingInputDecoration(QStringLiteral("Business types"), LineIcon::category);
        decoration.enabled = enabled;
        column->addWidget(new OnboardingField(decoration, field, m_content));
        if (!m_model->selected().isEmpty()) {
            auto *chips = new QWidget(m_content);
            chips->setObjectName(QStringLiteral("brand-type-chips"));
            auto *flow = new ChipFlow(chips);
            const QList<BrandTypeOption> options = m_model->options();
            QHash<QString, QString> labels;
            for (const BrandTypeOption &option : options)
                labels.insert(option.first, option.second);
            for (const QString &code : m_model->selected()) {
                // A selected code that is not among the options is shown as the code itself, so it
                // stays visible and can still be removed while editing is enabled.
                auto *chip = new Chip(labels.value(code, code), enabled, chips);
                // The code is captured by copy: the loop variable is a reference that is gone by
                // the time the chip is clicked.
                connect(chip, &QPushButton::clicked, this, [this, code] { m_model->removeCode(code); });
                flow->addWidget(chip);
            }
            column->addWidget(chips);
        }
    }
    if (loading && loaded) {
        auto *progress = new QProgressBar(m_content);
        progress->setObjectName(QStringLiteral("brand-type-progress"));
        // A range of 0 to 0 turns the bar into a busy indicator, as the progress of the load is
        // not known.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedHeight(3);
        column->addWidget(progress);
    }
    if (const std::optional<QString> error = m_model->errorText()) {
        auto *label = new QLabel(*error, m_content);
        label->setObjectName(QStringLiteral("brand-type-error"));
        label->setWordWrap(true);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, QColor::fromRgba(kRed));
        label->setPalette(pal);
        AppTypography::apply(label, 12, 700);
        column->addWidget(label);
    }
    const QString hint = m_model->emptyHint();
    if (!hint.isEmpty()) {
        auto *label = new QLabel(hint, m_content);
        label->setObjectName(QStringLiteral("brand-type-hint"));
        label->setWordWrap(true);
        AppTypography::apply(label, 12, 600);
        column->addWidget(label);
    }
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // Offered only after a failed load and not while another is running. Without edit permission
    // the button still appears but gets no action.
    if (m_model->lastLoadFailed() && !loading) {
        auto *retry = new AppTextButton(QStringLiteral("Retry types"), m_content);
        retry->setObjectName(QStringLiteral("brand-type-retry"));
        if (m_editable)
            retry->setOnPressed([this] { reload(); });
        buttons->addWidget(retry);
    }
    if (m_model->canManage()) {
        auto *manage = new AppTextButton(QStringLiteral("Manage types"), m_content);
        manage->setObjectName(QStringLiteral("brand-type-manage"));
        // Unlike the retry button, this one stays in view during a load and merely loses its
        // action, so the row does not jump for users who can manage types.
        if (m_editable && !loading)
            manage->setOnPressed([this] { manageTypes(); });
        buttons->addWidget(manage);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    m_column->addWidget(m_content);
}

namespace {

// Free functions, not capturing lambdas: a coroutine keeps its parameters, never a closure.
QCoro::Task<void> chooseManyFlow(QPointer<BrandTypePicker> self, QList<BrandTypeTag> choices, QStringList selected)
{
    QCoro::Task<std::optional<QStringList>> asking = askChoices(self.data(), std::move(choices), std::move(selected));
    const std::optional<QStringList> chosen = co_await std::move(asking);
    // Everything may have changed while the dialog was open: the picker can be gone, the dialog
    // cancelled, or the model no longer current. In each of these cases the answer is dropped.
    if (self && chosen && self->model()->isCurrent())
        self->model()->change(*chosen);
}

QCoro::Task<void> manageTypesFlow(QPointer<BrandTypePicker> self, QWidget *catalogPage)
{
    QCoro::Task<std::optional<QVariant>> pushing = AppNav::pushWithTransition(self.data(), catalogPage);
    // The page's result is ignored. However it was closed, the types may have been edited there,
    // so a picker that is still alive and current loads them again.
    co_await std::move(pushing);
    if (self && self->model()->isCurrent())
        self->reload();
}

} // namespace

void BrandTypePicker::chooseMany()
{
    // Checked again at the click, because the model's state may differ from the one the button was
    // rendered with.
    if (!m_model->isControlEnabled(m_editable))
        return;
    // The offered types and the selection are passed by value, so a load that ends while the
    // dialog is open does not alter the list being edited.
    QCoro::Task<void> task = chooseManyFlow(QPointer<BrandTypePicker>(this), m_model->offeredTags(), m_model->selected());
    runDetached(std::move(task), "business type picker: choices");
}

void BrandTypePicker::manageTypes()
{
    QWidget *page = PageFactories::businessTypesPage();
    // The factory may give no page; nothing is opened then and no reload follows.
    if (!page)
        return;
    QCoro::Task<void> task = manageTypesFlow(QPointer<BrandTypePicker>(this), page);
    runDetached(std::move(task), "business type picker: manage types");
}
