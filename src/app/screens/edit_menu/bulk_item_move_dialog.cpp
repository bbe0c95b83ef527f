/*
 * Lets the user pick a category, and a subcategory where there are any, and moves the given items
 * there. BulkItemMoveDialogModel holds the lists, the choice and the saving state; the dropdowns
 * and buttons call it, and each changed signal runs render(), which copies the whole state back
 * into the widgets. A successful save comes back as the moved signal, which stores the result and
 * closes the dialog. present() opens the dialog and hands that stored result to the caller.
 */
#include "screens/edit_menu/bulk_item_move_dialog.h"

#include "navigation/app_navigator.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/admin_dropdowns.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/line_icons.h"
#include "widgets/onboarding_panel.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_dialog.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

constexpr QRgb kMoveGrey = AppColors::textMuted;

// QLabel draws its text with the palette's WindowText role. Working on a copy of the label's
// palette leaves the other roles as they were.
void moveTextColor(QLabel *label, const QColor &color)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

// The rounded destination card: the accent's 9 % over white with an 18 % border while a
// destination is chosen, grey otherwise.
class MovePreviewCard : public QWidget
{
public:
    using QWidget::QWidget;
    // render() calls this on every model change, so a repaint is asked for only when the value
    // really differs.
    void setChosen(bool chosen)
    {
        if (chosen != m_chosen) {
            m_chosen = chosen;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = AppColors::accent();
        const QColor fill = m_chosen ? AppColors::over(accent, 0.09) : QColor::fromRgba(AppColors::placeholderFill);
        const QColor border = m_chosen ? AppColors::over(accent, 0.18) : QColor::fromRgba(AppColors::borderLight);
        QPainterPath path;
        // The half-pixel inset puts the 1 px outline on pixel centres. Without it the outer half
        // of the line would fall outside the widget and the rest would look blurred.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        p.fillPath(path, fill);
        p.setPen(QPen(border, 1));
        p.drawPath(path);
    }

private:
    bool m_chosen = false;
};

// Collects the texts the base class needs at construction, before the dialog's own model exists.
// The model passed in is read during the call and not kept.
OnboardingFormDialogOptions moveDialogOptions(const BulkItemMoveDialogModel &model)
{
    OnboardingFormDialogOptions options;
    options.title = QStringLiteral("Move items");
    options.subtitle = model.subtitle();
    options.icon = LineIcon::fileMove;
    options.primaryLabel = model.primaryLabel();
    options.secondaryLabel = QStringLiteral("Cancel");
    options.maxWidth = 640;
    return options;
}

AppDropdownButton *moveDropdown(const QString &objectName, const QString &hint)
{
    auto *dropdown = new AppDropdownButton;
    dropdown->setObjectName(objectName);
    dropdown->setHint(hint);
    dropdown->setMenuMaxHeight(420);
    dropdown->setItemHeight(58);
    return dropdown;
}

} // namespace

// Base classes are initialised before members. A temporary model with a copy of the ids and no
// callbacks supplies the titles first, and only then are the ids and callbacks moved into the real
// model. Moving the ids in the base initialiser would leave the real model with an empty list.
BulkItemMoveDialog::BulkItemMoveDialog(QStringList itemIds, BulkItemMoveDialogModel::Callbacks callbacks, QWidget *parent)
    : OnboardingFormDialog(moveDialogOptions(BulkItemMoveDialogModel(itemIds, {})), new QWidget, parent),
      m_model(new BulkItemMoveDialogModel(std::move(itemIds), std::move(callbacks), this))
{
    setObjectName(QStringLiteral("bulk-item-move-dialog"));
    auto *column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    m_refresh = new AppTextButton(QStringLiteral("Refresh current data"));
    m_refresh->setObjectName(QStringLiteral("bulk-move-refresh"));
    kitAccentIcon(m_refresh, LineIcon::refresh, 18);
    // Passes true, while the first load at the end of the constructor passes false. The button is
    // disabled by render() during loading and saving, so reloads do not overlap with either.
    m_refresh->setOnPressed([this] { runDetached(m_model->loadCategories(true), "bulk item move"); });
    column->addWidget(m_refresh, 0, Qt::AlignLeft);

    auto *spinnerPage = new QWidget;
    m_loadingPage = spinnerPage;
    auto *spinnerLayout = new QVBoxLayout(spinnerPage);
    auto *spinner = new QProgressBar;
    spinner->setObjectName(QStringLiteral("bulk-move-loading"));
    // A range of 0 to 0 turns a QProgressBar into a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(120, 6);
    spinnerLayout->addStretch(1);
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    spinnerLayout->addStretch(1);
    spinnerPage->setMinimumHeight(120);
    column->addWidget(spinnerPage);

    auto *fields = new QWidget;
    auto *fieldColumn = kitColumnLayout(fields, 12);
    m_category = moveDropdown(QStringLiteral("bulk-move-category"), QStringLiteral("Select category"));
    // The choice goes to the model, and render() then sets the dropdown from it. An empty value
    // becomes an empty string, which is how the model's ids express "nothing chosen".
    m_category->setOnChanged([this](const QVariant &value) { m_model->chooseCategory(value.toString()); });
    fieldColumn->addWidget(new OnboardingField(onboardingInputDecoration(QStringLiteral("Destination category"), LineIcon::category),
                                               m_category));
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("bulk-move-subcategories-loading"));
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(3);
    fieldColumn->addWidget(m_progress);
    m_subcategory = moveDropdown(QStringLiteral("bulk-move-subcategory"), QStringLiteral("Select subcategory"));
    m_subcategory->setOnChanged([this](const QVariant &value) { m_model->chooseSubcategory(value.toString()); });
    m_subcategoryField = new OnboardingField(onboardingInputDecoration(QStringLiteral("Subcategory"), LineIcon::tree), m_subcategory);
    fieldColumn->addWidget(m_subcategoryField);
    m_help = new QLabel;
    m_help->setObjectName(QStringLiteral("bulk-move-help"));
    m_help->setWordWrap(true);
    AppTypography::apply(m_help, 12, 500);
    moveTextColor(m_help, QColor::fromRgba(kMoveGrey));
    fieldColumn->addWidget(m_help);
    auto *panelHost = new QWidget;
    m_contentPage = panelHost;
    auto *panelLayout = kitColumnLayout(panelHost, 14);
    panelLayout->addWidget(new OnboardingPanel(fields));

    auto *card = new MovePreviewCard;
    card->setObjectName(QStringLiteral("bulk-move-preview"));
    // Stored as a plain QWidget because MovePreviewCard exists only inside this .cpp. render()
    // casts it back, so nothing but a MovePreviewCard may be put here.
    m_preview = card;
    auto *cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(16, 14, 16, 14);
    cardRow->setSpacing(12);
    // Both icons sit in the same row and render() shows exactly one: this one with a destination,
    // the touch icon without.
    m_moveIcon = kitAccentIconView(LineIcon::fileMove, 26);
    m_tapIcon = new LineIconView(LineIcon::touch, QColor::fromRgba(kMoveGrey), 26);
    cardRow->addWidget(m_moveIcon, 0, Qt::AlignTop);
    cardRow->addWidget(m_tapIcon, 0, Qt::AlignTop);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    m_previewTitle = new QLabel;
    AppTypography::apply(m_previewTitle, 12, 600);
    moveTextColor(m_previewTitle, QColor::fromRgba(AppColors::textSecondary));
    m_previewCategory = new QLabel;
    m_previewCategory->setObjectName(QStringLiteral("bulk-move-preview-category"));
    AppTypography::apply(m_previewCategory, 15, 800);
    m_previewDetail = new QLabel;
    m_previewDetail->setWordWrap(true);
    AppTypography::apply(m_previewDetail, 12, 500);
    moveTextColor(m_previewDetail, QColor::fromRgba(kMoveGrey));
    lines->addWidget(m_previewTitle);
    lines->addWidget(m_previewCategory);
    lines->addWidget(m_previewDetail);
    cardRow->addLayout(lines, 1);
    panelLayout->addWidget(card);
    panelLayout->addWidget(
        new OnboardingNotice(QStringLiteral("Applies to the catalog across all branches. Branch category overrides stay in effect.")));
    column->addWidget(panelHost);

    setOnPrimary(AppButtonAsyncAction([this]() -> QCoro::Task<void> { return m_model->save(); }));
    setOnSecondary([this] { reject(); });
    connect(m_model, &BulkItemMoveDialogModel::changed, this, [this] { render(); });
    // The result is stored before done(), because present() reads it as soon as the dialog has
    // closed.
    connect(m_model, &BulkItemMoveDialogModel::moved, this, [this](const BulkItemMoveResult &result) {
        m_result = result;
        done(Accepted);
    });
    // Draws the initial state, then starts loading. The load comes last because a coroutine task
    // begins running at once, and its changed signals need the connections above.
    render();
    runDetached(m_model->loadCategories(false), "bulk item move");
}

// The model is closed before the base class ends the dialog. The moved handler comes through here
// as well, with its result already stored.
void BulkItemMoveDialog::done(int result)
{
    m_model->close();
    OnboardingFormDialog::done(result);
}

// Reads the complete state each time instead of tracking what changed, so it can be called after
// any signal and in any number.
void BulkItemMoveDialog::render()
{
    const BulkItemMoveDialogModel &model = *m_model;
    setSaving(model.isSaving());
    setErrorText(model.error());
    // The primary button has a handler only while saving is possible; otherwise the handler is
    // taken away, so a press cannot start a save.
    if (model.canSave())
        setOnPrimary(AppButtonAsyncAction([this]() -> QCoro::Task<void> { return m_model->save(); }));
    else
        clearOnPrimary();
    m_refresh->setVisible(model.showsRefresh());
    m_refresh->setEnabled(!model.isSaving() && !model.isLoadingCategories());
    // Exactly one of the two pages is visible, so the fields are never shown beside the spinner.
    m_loadingPage->setVisible(model.isLoadingCategories());
    m_contentPage->setVisible(!model.isLoadingCategories());

    QList<AppDropdownEntry> categories;
    for (const ItemMoveCategory &category : model.categories())
        categories.append({category.id, category.name});
    m_category->setEntries(categories);
    // An empty id is turned into an empty optional rather than a QVariant holding an empty string.
    // The entries are set first, so the value refers to the new list.
    m_category->setValue(model.chosenCategoryId().isEmpty() ? std::nullopt : std::optional<QVariant>(model.chosenCategoryId()));
    m_category->setEnabled(!model.isSaving());

    m_progress->setVisible(model.isLoadingSubcategories());
    // The field appears only with a chosen category whose subcategories have arrived and are not
    // empty. During the load the thin progress bar stands in its place, and a category without
    // subcategories shows just the help text.
    const bool offersSubcategories = !model.isLoadingSubcategories() && !model.chosenCategoryId().isEmpty()
        && !model.subcategories().isEmpty();
    m_subcategoryField->setVisible(offersSubcategories);
    QList<AppDropdownEntry> subcategories;
    for (const MenuSubcategory &subcategory : model.subcategories())
        subcategories.append({subcategory.id, subcategory.name});
    m_subcategory->setEntries(subcategories);
    m_subcategory->setValue(model.chosenSubcategoryId().isEmpty() ? std::nullopt
                                                                  : std::optional<QVariant>(model.chosenSubcategoryId()));
    m_subcategory->setEnabled(!model.isSaving());
    m_help->setText(model.placementHelp());

    // Relies on hasDestination() being true only when chosenCategory() has a value, since the name
    // is read below without another check.
    const bool chosen = model.hasDestination();
    static_cast<MovePreviewCard *>(m_preview)->setChosen(chosen);
    m_moveIcon->setVisible(chosen);
    m_tapIcon->setVisible(!chosen);
    if (chosen) {
        // May be empty even with a destination, because a category alone can be one; the detail
        // line is then hidden.
        const std::optional<MenuSubcategory> subcategory = model.chosenSubcategory();
        m_previewTitle->setText(QStringLiteral("Move ") + model.itemLabel() + QStringLiteral(" to"));
        m_previewCategory->setText(model.chosenCategory()->name);
        m_previewCategory->setVisible(true);
        m_previewDetail->setText(subcategory ? subcategory->name : QString());
        m_previewDetail->setVisible(subcategory && !subcategory->name.isEmpty());
    } else {
        m_previewTitle->setText(QStringLiteral("Choose a destination"));
        m_previewCategory->setVisible(false);
        m_previewDetail->setText(model.placementHelp());
        m_previewDetail->setVisible(true);
    }
}

// Returns a result only if the dialog was accepted and still exists. The guard is needed because
// the dialog can be deleted while this coroutine waits.
QCoro::Task<std::optional<BulkItemMoveResult>> BulkItemMoveDialog::present(QWidget *context, QStringList itemIds,
                                                                           BulkItemMoveDialogModel::Callbacks callbacks)
{
    auto *dialog = new BulkItemMoveDialog(std::move(itemIds), std::move(callbacks));
    QPointer<BulkItemMoveDialog> guard(dialog);
    QCoro::Task<std::optional<int>> waiting = kitDialogResult(dialog, context ? AppNavigator::of(context) : nullptr);
    const std::optional<int> outcome = co_await std::move(waiting);
    // An outcome without a value also differs from Accepted, so a wait that ended without a result
    // counts as cancelled.
    if (!guard || outcome != Accepted)
        co_return std::nullopt;
    co_return guard->result();
}
