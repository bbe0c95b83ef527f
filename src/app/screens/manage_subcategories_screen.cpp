/*
 * Draws the page that lists the subcategories of one category, and the dialog that adds or edits
 * one of them. The model holds the data and decides what is allowed: buttons start its coroutines
 * detached, it calls back into the screen for the editor, the confirmation and readable error
 * text, and its stateChanged signal makes rebuild() redraw from the current state. Reordering goes
 * through one set of callbacks that rows and drag handles share. Leaving goes through
 * requestClose(), which hands the model's changed flag to the route.
 */
#include "screens/manage_subcategories_screen.h"

#include "navigation/app_navigator.h"
#include "screens/manage_category_screen.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/app_back_button.h"
#include "widgets/app_feedback.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_nav.h"
#include "screens/menu_categories/menu_reorder_list.h"
#include "widgets/delivery_skeleton.h"
#include "widgets/kit/kit_clear.h"
#include "widgets/kit/kit_dialog.h"
#include "widgets/kit/kit_styled_text.h"
#include "widgets/line_icons.h"
#include "widgets/onboarding_panel.h"
#include "widgets/kit/kit_leave_route.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>

namespace {

// The moves the rows and handles ask of the model.
MenuReorderMoves subcategoryMoves(ManageSubcategoriesModel *model)
{
    // The lambdas ask the model when they are called, so a row built earlier still sees the
    // present count and lock state. They hold a bare pointer, so whatever keeps these moves must
    // not use them after the model is gone.
    return MenuReorderMoves{
        .model = model,
        .canMove = [model] { return model->canDrag(); },
        .count = [model] { return int(model->items().size()); },
        .moveBy = [model](int index, int delta) { model->moveBy(index, delta); },
        .setDragging = [model](bool dragging) { model->setDragging(dragging); },
        .drop = [model](int from, int row) { model->drop(from, row); },
    };
}

} // namespace

// A missing subcategory means add, a present one means edit. The base class is initialized before
// the members, so the title is chosen while the parameter is still intact. After that it has been
// moved from, and the body must read m_subcategory instead.
SubcategoryEditorDialog::SubcategoryEditorDialog(std::optional<MenuSubcategory> subcategory, qint64 nextDisplayOrder,
                                                 QList<MenuSubcategory> subcategories, QWidget *parent)
    : OnboardingFormDialog(
        OnboardingFormDialogOptions{
            .title = subcategory ? QStringLiteral("Edit subcategory") : QStringLiteral("Add subcategory"),
            .subtitle = QStringLiteral("Group items within a category."),
            .icon = LineIcon::tree,
            .primaryLabel = QStringLiteral("Save"),
            .maxWidth = 640,
        },
        new QWidget, parent),
      m_subcategory(std::move(subcategory)),
      m_next(nextDisplayOrder),
      m_subcategories(std::move(subcategories))
{
    setObjectName(QStringLiteral("subcategory-editor-dialog"));
    // The qualified call picks the base dialog's content widget. This class has a body() of its
    // own that yields the data to save, and the unqualified name would find that one.
    auto *column = new QVBoxLayout(OnboardingFormDialog::body());
    column->setContentsMargins(0, 0, 0, 0);
    m_name = new QLineEdit(m_subcategory ? m_subcategory->name : QString());
    m_name->setObjectName(QStringLiteral("subcategory-name"));
    // QLineEdit applies the limit to typed text and to text already in the field, so save() does
    // not receive a longer name.
    m_name->setMaxLength(MenuSubcategory::maxNameLength);
    m_field = new OnboardingField(onboardingInputDecoration(QStringLiteral("Subcategory name"), LineIcon::tree), m_name);
    column->addWidget(m_field);
    connect(m_name, &QLineEdit::returnPressed, this, [this] { save(); });
    setOnPrimary(AppButtonCallback([this] { save(); }));
    // Focus is set on the next turn of the event loop, after the constructor has returned and the
    // dialog has had a chance to be shown. The field is also the timer's context, so the call is
    // dropped if the field is destroyed first.
    QTimer::singleShot(0, m_name, [name = QPointer<QLineEdit>(m_name)] {
        if (name)
            name->setFocus();
    });
}

// Reached from both Enter and the Save button. A rejected name leaves the dialog open with the
// message under the field; an accepted one becomes the body that open() picks up.
void SubcategoryEditorDialog::save()
{
    const std::optional<QString> message = ManageSubcategoriesModel::validateEditorName(m_name->text(), m_subcategory, m_subcategories);
    // Runs on success too: the empty string clears the message left by an earlier failed try.
    m_field->setErrorText(message.value_or(QString()));
    if (message) {
        // A click on Save took the keyboard: hand it back so the name can be corrected at once.
        m_name->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Must come before accept(), because the accepted handler in open() copies this body as soon
    // as the signal fires. The second argument is true when adding, and m_next is passed in both
    // modes.
    m_body = ManageSubcategoriesModel::editorBody(m_name->text(), !m_subcategory, m_next);
    accept();
}

QCoro::Task<std::optional<bj::object>> SubcategoryEditorDialog::open(QWidget *context, std::optional<MenuSubcategory> subcategory,
                                                                     qint64 nextDisplayOrder, QList<MenuSubcategory> subcategories)
{
    auto *dialog = new SubcategoryEditorDialog(std::move(subcategory), nextDisplayOrder, std::move(subcategories),
                                               context ? context->window() : nullptr);
    // The body is copied out while the dialog is certain to exist. After the await, this coroutine
    // reads just the shared copy and does not touch the dialog, which may be gone by then.
    auto outcome = std::make_shared<std::optional<bj::object>>();
    QObject::connect(dialog, &AppDialog::accepted, dialog, [outcome, dialog] { *outcome = dialog->body(); });
    QCoro::Task<bool> asking = kitRunDialog(dialog, context);
    const bool accepted = co_await std::move(asking);
    // Cancelling gives no value, which the caller can tell apart from a saved body.
    if (!accepted)
        co_return std::nullopt;
    co_return std::optional<bj::object>(*outcome);
}

ManageSubcategoriesScreen::ManageSubcategoriesScreen(QString categoryId, QString categoryName, QWidget *parent)
    : AdaptiveAdminScaffold(parent)
{
    setObjectName(QStringLiteral("manage-subcategories-screen"));
    // The screen is passed twice: first as the interface the model calls for dialogs, then as the
    // QObject argument. The model therefore holds a pointer to a screen still under construction,
    // so loading has to wait until the end of this constructor.
    m_model = new ManageSubcategoriesModel(std::move(categoryId), std::move(categoryName),
                                           static_cast<ManageSubcategoriesUi *>(this), this);
    auto *bar = new AppHeaderBar(QStringLiteral("Subcategories"));
    auto *back = new AppBackButton;
    back->setObjectName(QStringLiteral("manage-subcategories-back"));
    back->setOnPressed([this] { requestClose(); });
    bar->setLeading(back);
    m_refresh = new AppIconButton(LineIcons::icon(LineIcon::refresh, QColor::fromRgba(AppColors::textDark), 20),
                                  QStringLiteral("Refresh subcategories"));
    m_refresh->setObjectName(QStringLiteral("subcategories-refresh"));
    m_refresh->setOnPressed([this] { runDetached(m_model->load(), "subcategories: load"); });
    bar->setTrailing(m_refresh);
    setAppBar(bar);
    setMaxContentWidths(900, 1040);
    setShowBranchSwitcher(false);

    // The column is filled from top to bottom in the order of the code below. endMenuListPage()
    // then adds the list part and returns the layout that rebuild() puts the rows in.
    const MenuListPage page = menuListPage();
    QVBoxLayout *column = page.column;

    auto *add = new AppElevatedButton(QStringLiteral("Add subcategory"));
    add->setObjectName(QStringLiteral("subcategories-add"));
    add->setIcon(LineIcons::icon(LineIcon::add, Qt::black, 18));
    add->setOnPressed([this] { runDetached(m_model->edit(std::nullopt), "subcategories: add"); });
    m_add = add;
    auto *heading = new OnboardingHeading(LineIcon::tree, m_model->categoryName(),
                                          QStringLiteral("Optional groups inside this category. Items without a group appear under Others."), add);
    column->addWidget(new OnboardingPanel(heading));

    // Created without text; rebuild() chooses between the drag hint and the saving message.
    m_hint = kitSheetText(QString(), 13, 600, AppColors::textMuted);
    m_hint->setObjectName(QStringLiteral("subcategories-hint"));
    column->addWidget(m_hint);

    // One wrapper holds the notice and the Retry button, so a single setVisible() in rebuild()
    // shows or hides both.
    m_error = new QWidget;
    auto *errorRow = new QHBoxLayout(m_error);
    errorRow->setContentsMargins(0, 0, 0, 0);
    auto *notice = new OnboardingNotice(QString(), true);
    m_notice = notice;
    notice->setObjectName(QStringLiteral("subcategories-error"));
    errorRow->addWidget(notice, 1);
    auto *retry = new AppOutlinedButton(QStringLiteral("Retry"));
    retry->setObjectName(QStringLiteral("subcategories-retry"));
    retry->setIcon(LineIcons::icon(LineIcon::refresh, QColor::fromRgba(AppColors::textDark), 18));
    retry->setOnPressed([this] { runDetached(m_model->load(), "subcategories: retry"); });
    m_retry = retry;
    errorRow->addWidget(retry, 0, Qt::AlignVCenter);
    column->addWidget(m_error);

    auto *emptyText = kitSheetText(QStringLiteral("No subcategories yet. Items are shown directly under this category."), 14, 600, AppColors::textMuted);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    emptyText->setMinimumHeight(80);
    m_empty = new OnboardingPanel(emptyText);
    m_empty->setObjectName(QStringLiteral("subcategories-empty"));
    column->addWidget(m_empty);

    m_list = new QWidget;
    m_listLayout = endMenuListPage(page, m_list, QStringLiteral("subcategories-list"));
    setBody(page.scroll);

    // Connected before the load starts, so a state change made during its first steps is not
    // missed. The direct rebuild() call then paints the starting state without waiting for a
    // signal.
    connect(m_model, &ManageSubcategoriesModel::stateChanged, this, [this] { rebuild(); });
    rebuild();
    // Stays last: a QCoro coroutine runs at once up to its first suspension, so stateChanged can
    // fire inside this call, and rebuild() uses every widget created above.
    runDetached(m_model->load(), "subcategories: open");
}

QCoro::Task<bool> ManageSubcategoriesScreen::open(QWidget *context, QString categoryId, QString categoryName)
{
    auto *page = new ManageSubcategoriesScreen(std::move(categoryId), std::move(categoryName));
    // The callback leads to the same requestClose() as the back button, so both ways out obey the
    // model and report the same result.
    return pushMenuListPage(context, page, [page] { page->requestClose(); });
}

// Does nothing when the page is already leaving, has no route, or the model refuses. The model is
// asked last, so it does not get a close request for a page that cannot close anyway.
void ManageSubcategoriesScreen::requestClose()
{
    AppRoute *route = AppRoute::of(this);
    if (m_closed || !route || route->isFinished() || !m_model->requestClose())
        return;
    // Set before leaving, so a second press during the transition stops at the guard above.
    m_closed = true;
    kitLeaveRoute(route, m_model->hasChanged());
}

// Not a coroutine itself: it passes on the dialog's task, and the model awaits that directly.
QCoro::Task<std::optional<bj::object>> ManageSubcategoriesScreen::openEditor(std::optional<MenuSubcategory> subcategory,
                                                                             qint64 nextDisplayOrder,
                                                                             QList<MenuSubcategory> subcategories)
{
    return SubcategoryEditorDialog::open(this, std::move(subcategory), nextDisplayOrder, std::move(subcategories));
}

// The model supplies the title and the button label, while the warning about lost assignments is
// the same for each action that asks. The final argument marks the action as destructive.
QCoro::Task<bool> ManageSubcategoriesScreen::confirm(QString title, QString actionLabel)
{
    return showCategoryConfirm(this, std::move(title),
                               QStringLiteral("Assigned items will stay in this category but lose their subcategory. "
                                              "Reactivating it will not restore assignments."),
                               std::move(actionLabel), true);
}

QString ManageSubcategoriesScreen::cleanErrorText(const QString &text) const
{
    return AppFeedback::productionErrorMessage(text);
}

// Brings the page in line with the model: first the fixed widgets, then the rows. Rows are
// normally thrown away and built again, so nothing outside this function should keep a pointer to
// one.
void ManageSubcategoriesScreen::rebuild()
{
    const ManageSubcategoriesModel &m = *m_model;
    // True just for a load with nothing loaded before it. A later refresh keeps the present rows
    // on screen instead of going back to the skeleton.
    const bool loadingFirst = !m.isLoaded() && m.isBusy();
    m_refresh->setEnabled(m.canLoad());
    m_add->setEnabled(m.actionsAllowed());
    // A single row has nowhere to move, so the hint appears from two rows up.
    m_hint->setVisible(m.items().size() >= 2);
    m_hint->setText(m.isSavingOrder() ? QStringLiteral("Saving order…") : QStringLiteral("Drag the handles to reorder subcategories."));
    m_error->setVisible(bool(m.errorText()));
    m_notice->setText(m.errorText().value_or(QString()));
    m_retry->setEnabled(m.canLoad());
    // An empty list counts as empty only when no work is running and no error is shown. Otherwise
    // a failed load would claim that there are no subcategories.
    m_empty->setVisible(!m.isBusy() && m.items().isEmpty() && !m.errorText());

    // The pressed handle holds the mouse until the release: rebuilding the rows now would
    // delete it and lose the release, leaving the page in its drag for good.
    if (m.isDragging() && !loadingFirst && m_listLayout->count() == m.items().size()) {
        // With the rows kept, just their buttons and toggles are switched. The count test above
        // guards this: with four rows on screen and three items in the model, the rows no longer
        // match and the full rebuild below runs even during a drag.
        const bool allowed = m.actionsAllowed();
        for (AppIconButton *button : m_list->findChildren<AppIconButton *>())
            button->setEnabled(allowed);
        for (ActiveTogglePill *toggle : m_list->findChildren<ActiveTogglePill *>())
            toggle->setTapEnabled(allowed);
        return;
    }

    kitClearLayout(m_listLayout);
    if (loadingFirst) {
        MenuSubcategory sample;
        sample.name = QStringLiteral("Subcategory name");
        for (int i = 0; i < 3; ++i)
            m_listLayout->addWidget(new DeliverySkeleton(buildRow(i, sample, true), true));
        return;
    }
    for (int i = 0; i < m.items().size(); ++i)
        m_listLayout->addWidget(buildRow(i, m.items()[i], false));
}

// Builds one row from the model's state at this moment. The index goes into object names and
// reordering, while the actions use the id. A placeholder row gets no drag handle and no working
// buttons.
QWidget *ManageSubcategoriesScreen::buildRow(int index, const MenuSubcategory &subcategory, bool placeholder)
{
    auto *row = new MenuReorderRow(subcategoryMoves(m_model), index, QStringLiteral("subcategory-row"));
    row->setAccessibleName(subcategory.name);
    // The user's text scale, found by scaling a 14 point size and dividing by 14. If 14 becomes
    // 21, the scale is 1.5.
    const double textScale = AppTypography::scaledTextSize(14) / 14.0;
    // Buttons share the line with the text when the page is at least 480 wide, or has no width
    // yet, and scaled 14 point text is at most 20. A 600 wide page with text scaled to 18 gets one
    // line; at 21, or at a width of 479, the buttons go below. This is decided when the row is
    // built, so a later resize does not change it by itself.
    const bool oneLine = (width() <= 0 || width() >= 480) && 14 * textScale <= 20;
    auto *outer = new QVBoxLayout(row);
    outer->setContentsMargins(12, 10, 8, 10);
    outer->setSpacing(6);
    auto *line = new QHBoxLayout;
    line->setSpacing(10);
    auto *icon = new QLabel;
    kitAccentPixmap(icon, LineIcon::tree, 22);
    line->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = kitSheetText(subcategory.name, 15, 800, AppColors::textDark);
    name->setObjectName(QStringLiteral("subcategory-name-%1").arg(index));
    texts->addWidget(name);
    texts->addWidget(kitSheetText((subcategory.isActive ? QStringLiteral("Active") : QStringLiteral("Inactive"))
                                      + QStringLiteral(" · Display order ") + QString::number(subcategory.displayOrder),
                                  12, 600, AppColors::textMuted));
    line->addLayout(texts, 1);

    const bool allowed = !placeholder && m_model->actionsAllowed();
    // Copied because the button callbacks outlive this call and the reference with it. An id also
    // still names the same subcategory after a reorder, which an index would not.
    const QString id = subcategory.id;
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    auto *toggle = new ActiveTogglePill(subcategory.isActive, [this, id] { runDetached(m_model->toggle(id), "subcategories: toggle"); });
    toggle->setObjectName(QStringLiteral("subcategory-active-%1").arg(index));
    toggle->setAccessibleName(subcategory.name + QStringLiteral(" active"));
    // Busy is a state of the whole model, so the toggles of all real rows show loading together,
    // not just the one that was pressed.
    toggle->setLoading(!placeholder && m_model->isBusy());
    toggle->setTapEnabled(allowed);
    buttons->addWidget(toggle);
    auto *edit = new AppIconButton(LineIcons::icon(LineIcon::edit, QColor::fromRgba(AppColors::textDark), 20), QStringLiteral("Edit subcategory"));
    edit->setObjectName(QStringLiteral("subcategory-edit-%1").arg(index));
    edit->setOnPressed([this, id] { runDetached(m_model->edit(id), "subcategories: edit"); });
    edit->setEnabled(allowed);
    auto *remove = new AppIconButton(menuTrashIcon(AppColors::of(AppColors::danger)), QStringLiteral("Delete subcategory"));
    remove->setObjectName(QStringLiteral("subcategory-delete-%1").arg(index));
    remove->setOnPressed([this, id] { runDetached(m_model->remove(id), "subcategories: delete"); });
    remove->setEnabled(allowed);
    buttons->addWidget(edit);
    buttons->addWidget(remove);
    if (!placeholder) {
        // Both callbacks are asked again whenever the handle needs them, so the grip color and
        // saving look can change without a new row. The model pointer is copied in, so the lambda
        // does not capture the screen.
        MenuReorderHandle::Look look{
            .gripColor = [](bool enabled) { return AppColors::of(enabled ? AppColors::textMuted : AppColors::borderStrong); },
            .saving = [model = m_model] { return model->isSavingOrder(); },
        };
        // The row name must stay equal to the one given to MenuReorderRow at the top of this
        // function, as it ties the handle to the rows inside m_list. canDrag() is read once here,
        // so a change reaches the handle through the next full rebuild.
        auto *handle = new MenuReorderHandle(subcategoryMoves(m_model), m_list, QStringLiteral("subcategory-row"), index,
                                             m_model->canDrag(), std::move(look), true);
        handle->setAccessibleName(QStringLiteral("Drag to reorder ") + subcategory.name);
        handle->setObjectName(QStringLiteral("subcategory-drag-%1").arg(index));
        buttons->addWidget(handle);
    }
    if (oneLine) {
        line->addLayout(buttons);
        outer->addLayout(line);
    } else {
        outer->addLayout(line);
        // The stretch in front takes up the free width and pushes the buttons to the right edge of
        // their own line.
        buttons->insertStretch(0, 1);
        outer->addLayout(buttons);
    }
    return row;
}
