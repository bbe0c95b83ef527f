/*
 * Shows the team accounts of one brand with their quota use, and lets the user create, edit,
 * assign and delete them. BrandAccountsModel holds the state and runs the work; the screen draws
 * from it and redraws when it signals a change. The list model and its delegate keep no rows of
 * their own but read the page model through its visible row indices. When the page model needs an
 * answer from the user, it asks through the BrandAccountsUi object given to it, whose default here
 * opens the dialogs in this code and hands back what they closed with.
 */
#include "screens/brand_accounts_screen.h"

#include "navigation/app_dialog.h"
#include "navigation/app_navigator.h"
#include "screens/brands/brand_confirm_dialog.h"
#include "screens/brands/brand_page_feedback.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/app_back_button.h"
#include "widgets/app_feedback.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/onboarding_form_dialog.h"
#include "widgets/onboarding_panel.h"
#include "widgets/kit/kit_dialog.h"
#include "widgets/kit/kit_box.h"

#include <QAbstractListModel>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyledItemDelegate>

namespace {

const QColor kAccountsGrey = AppColors::of(AppColors::textMuted);
const QColor kAccountsGreen = AppColors::of(AppColors::success);
const QColor kAccountsDark = QColor::fromRgba(AppColors::textDark);

// Reads one field by way of if_contains, which gives null for a missing key where at() would
// throw. Callers take an empty result as "not there" and skip it or show a placeholder.
QString accountsText(const bj::object &map, const char *key)
{
    return jsonread::text(map.if_contains(key));
}

// The visible accounts, one row each; rows are rebuilt in one step after a load or a switch.
class BrandAccountListModel : public QAbstractListModel
{
public:
    explicit BrandAccountListModel(BrandAccountsModel *page, QObject *parent)
        : QAbstractListModel(parent), m_page(page)
    {
        // No rows are copied here, so there is nothing to update by hand: the reset only makes the
        // view drop what it knows and ask again for the count and the data.
        connect(page, &BrandAccountsModel::rowsChanged, this, [this] {
            beginResetModel();
            endResetModel();
        });
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // A flat list has children only under the invalid root index, so a valid parent must
        // report 0.
        return parent.isValid() ? 0 : int(m_page->visibleRows().size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_page->visibleRows().size())
            return QVariant();
        // Two lookups are needed: visibleRows() holds positions in users(), not accounts. With
        // visible rows 2 and 5, list row 1 shows users().at(5).
        const bj::object &account = m_page->users().at(m_page->visibleRows().at(index.row()));
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
            const QString name = accountsText(account, "fullName");
            return name.isEmpty() ? QStringLiteral("Team member") : name;
        }
        return QVariant();
    }
    // Gives the delegate the whole account, as data() offers only the name. The result is null for
    // a row out of range and otherwise points into the page model's list, so use it at once and
    // don't keep it past a reload.
    const bj::object *accountAt(int row) const
    {
        if (row < 0 || row >= m_page->visibleRows().size())
            return nullptr;
        return &m_page->users().at(m_page->visibleRows().at(row));
    }

private:
    BrandAccountsModel *m_page;
};

// One account: avatar, name, role and status pills, e-mail and phone, and the "more" mark of
// its menu for the three staff roles.
class BrandAccountDelegate : public QStyledItemDelegate
{
public:
    BrandAccountDelegate(BrandAccountListModel *rows, QObject *parent)
        : QStyledItemDelegate(parent), m_rows(rows)
    {
    }
    static constexpr int rowHeight = 92;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // As wide as the list shows, whether or not its scroll bar takes room: a width kept
        // from before the bar appeared would push the rows under it and scroll sideways.
        const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
        // Without a view to ask, the width falls back to the rectangle the caller passed in.
        return QSize(view ? view->viewport()->width() : option.rect.width(), rowHeight);
    }

    // Draws the row by hand at fixed offsets from the card's top. The 92 pixel row loses 4 at the
    // top and 4 at the bottom, leaving a card of 84; the name starts at 10, the pills at 36 and
    // the contact line at 60, which ends at 78. A change to rowHeight or to one offset has to be
    // checked against the others.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bj::object *account = m_rows->accountAt(index.row());
        // The row may no longer exist in the page model. Leaving before save() keeps the painter's
        // save and restore calls paired.
        if (!account)
            return;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(option.rect).adjusted(1, 4, -1, -4);
        p->setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
        p->setBrush(Qt::white);
        p->drawRoundedRect(card, 14, 14);
        const QRectF avatar(card.left() + 14, card.center().y() - 20, 40, 40);
        p->setPen(Qt::NoPen);
        p->setBrush(AppColors::of(AppColors::placeholderFill));
        p->drawEllipse(avatar);
        LineIcons::paint(*p, LineIcon::user, avatar.adjusted(10, 10, -10, -10), kAccountsGrey);

        const double x = avatar.right() + 14;
        const QFont nameFont = AppTypography::font(15, 900);
        const QFont small = AppTypography::font(12, 600);
        const QFont pillFont = AppTypography::font(11, 800);
        p->setFont(nameFont);
        p->setPen(kAccountsDark);
        const QString name = index.data().toString();
        p->drawText(QRectF(x, card.top() + 10, card.width() - x - 60, 22), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, int(card.width() - x - 60)));
        // Left edge of the next pill; each call of the lambda below moves it on, so the order of
        // the calls is the order on screen.
        double px = x;
        const auto pill = [&](const QString &text, const QColor &color) {
            // The width follows the text, with 8 pixels of padding on each side. A text 40 wide
            // gives a pill of 56, and the next one starts 62 further right.
            const double w = QFontMetrics(pillFont).horizontalAdvance(text) + 16;
            const QRectF r(px, card.top() + 36, w, 20);
            QColor fill = color;
            // The fill is the text colour at 12 percent, so a caller passes a single colour and
            // both stay matched.
            fill.setAlphaF(0.12);
            p->setPen(Qt::NoPen);
            p->setBrush(fill);
            p->drawRoundedRect(r, 10, 10);
            p->setPen(color);
            p->setFont(pillFont);
            p->drawText(r, Qt::AlignCenter, text);
            px += w + 6;
        };
        pill(BrandAccountsModel::roleLabel(accountsText(*account, "role")), AppColors::accent());
        const bool active = BrandAccountsModel::isActiveAccount(*account);
        pill(active ? QStringLiteral("Active") : QStringLiteral("Inactive"), active ? kAccountsGreen : kAccountsGrey);
        QStringList contact;
        // Empty values are left out before joining, so an account with only a phone shows no stray
        // separator.
        for (const char *key : {"email", "phone"}) {
            const QString value = accountsText(*account, key);
            if (!value.isEmpty())
                contact.append(value);
        }
        p->setFont(small);
        p->setPen(kAccountsGrey);
        p->drawText(QRectF(x, card.top() + 60, card.width() - x - 60, 18), Qt::AlignLeft | Qt::AlignVCenter,
                    contact.join(QStringLiteral("  ·  ")));
        // The same actionsFor() test decides in openMenu() whether a menu appears, so a row
        // without this mark doesn't open one.
        if (!BrandAccountsModel::actionsFor(*account).isEmpty())
            LineIcons::paint(*p, LineIcon::moreVertical, QRectF(card.right() - 44, card.center().y() - 12, 24, 24),
                             kAccountsDark);
        p->restore();
    }

private:
    BrandAccountListModel *m_rows;
};

// "Assignments for …": the direct assignments, each with its remove button.
class AssignmentChooser : public AppDialog
{
public:
    // Builds one line for each assignment. The dialog removes nothing itself: it closes with the
    // chosen row's position as its value, and the caller acts on that.
    AssignmentChooser(const QString &name, const QList<BrandAccountAssignmentRow> &rows)
    {
        setObjectName(QStringLiteral("account-assignments-dialog"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 22, 24, 18);
        layout->setSpacing(10);
        auto *heading = new QLabel(QStringLiteral("Assignments for ") + name, this);
        // A label otherwise guesses the format from its content, so a name containing markup would
        // be rendered as rich text instead of shown as typed.
        heading->setTextFormat(Qt::PlainText);
        AppTypography::apply(heading, 18, 900);
        layout->addWidget(heading);
        auto *intro = new QLabel(QStringLiteral("Remove a direct assignment to this brand or branch. A brand assignment "
                                                "also grants access to its branches."),
                                 this);
        intro->setWordWrap(true);
        layout->addWidget(intro);
        for (const BrandAccountAssignmentRow &row : rows) {
            auto *line = new QHBoxLayout;
            auto *texts = new QVBoxLayout;
            auto *title = new QLabel(row.title, this);
            title->setTextFormat(Qt::PlainText);
            AppTypography::apply(title, 14, 800);
            texts->addWidget(title);
            texts->addWidget(new QLabel(row.subtitle, this));
            line->addLayout(texts, 1);
            auto *remove = new AppIconButton(LineIcons::icon(LineIcon::close, AppColors::of(AppColors::danger), 18),
                                             QStringLiteral("Remove assignment"), this);
            remove->setObjectName(QStringLiteral("account-assignment-remove-%1").arg(row.position));
            // Copied out of the loop variable, because the button is pressed long after the loop
            // has ended. It is the position stored in the row, not the count of the loop.
            const int position = row.position;
            remove->setOnPressed([this, position] {
                // The value has to be set before accept(), since accountsOpen() reads it once the
                // dialog has closed.
                setValue(position);
                accept();
            });
            line->addWidget(remove);
            layout->addLayout(line);
        }
        if (rows.isEmpty())
            layout->addWidget(new QLabel(QStringLiteral("No direct assignments."), this));
        auto *close = new AppTextButton(QStringLiteral("Close"), this);
        close->setOnPressed([this] { reject(); });
        auto *actions = new QHBoxLayout;
        actions->addStretch(1);
        actions->addWidget(close);
        layout->addLayout(actions);
    }
};

// The create/edit form of an account.
class AccountFormDialog : public OnboardingFormDialog
{
public:
    // Builds the fields once, from the form's values at that moment. Later edits go straight to
    // the form model, and render() brings its state back to the widgets. The role can be chosen
    // only for a new account; when editing it is a fixed badge and m_role stays null.
    explicit AccountFormDialog(BrandAccountFormModel *form)
        : OnboardingFormDialog(optionsFor(form->isEditing()), new QWidget), m_form(form)
    {
        setObjectName(QStringLiteral("account-form"));
        setBarrierDismissible(false);
        auto *column = kitColumnLayout(body(), 12);
        auto *brand = new QLabel(form->brand().name());
        brand->setTextFormat(Qt::PlainText);
        AppTypography::apply(brand, 14, 800);
        column->addWidget(brand);
        if (form->isEditing()) {
            auto *row = new QHBoxLayout;
            row->addWidget(new OnboardingBadge(BrandAccountsModel::roleLabel(form->role())));
            row->addStretch(1);
            column->addLayout(row);
        } else {
            m_role = new QComboBox;
            m_role->setObjectName(QStringLiteral("account-form-role"));
            for (const auto &info : BrandAccountsModel::roles())
                m_role->addItem(info.label, info.role);
            // findData() gives -1 for a role that isn't in the list, and the max() turns that into
            // the first entry instead of an empty box.
            m_role->setCurrentIndex(std::max(0, m_role->findData(form->role())));
            // activated fires only when the user picks an entry, so the setCurrentIndex() above
            // doesn't write back to the form.
            connect(m_role, &QComboBox::activated, this, [this](int index) {
                if (m_form)
                    m_form->setRole(m_role->itemData(index).toString());
            });
            column->addWidget(new OnboardingField(onboardingInputDecoration(QStringLiteral("Role"), LineIcon::shieldUser), m_role));
        }
        // Makes a text field bound to one string of the form. The target points into the form
        // object, so it may be used only while the form exists.
        const auto field = [&](const QString &name, const QString &label, LineIcon icon, QString *target,
                               const QString &helper = {}) {
            auto *edit = new QLineEdit(*target);
            edit->setObjectName(name);
            // target is captured by value because the parameter is gone when the signal arrives,
            // and m_form is checked first because the pointer dangles once the form is destroyed.
            // textEdited reports typing only, not changes made by code.
            connect(edit, &QLineEdit::textEdited, this, [this, target](const QString &text) {
                if (m_form)
                    *target = text;
            });
            m_edits.append(edit);
            column->addWidget(new OnboardingField(onboardingInputDecoration(label, icon, {helper, QString()}), edit));
            return edit;
        };
        field(QStringLiteral("account-form-name"), QStringLiteral("Full name"), LineIcon::user, &form->fullName);
        field(QStringLiteral("account-form-email"), QStringLiteral("Email"), LineIcon::atSign, &form->email)
            ->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        field(QStringLiteral("account-form-phone"), QStringLiteral("Phone"), LineIcon::phone, &form->phone)
            ->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        QLineEdit *password = field(QStringLiteral("account-form-password"),
                                    form->isEditing() ? QStringLiteral("New password") : QStringLiteral("Initial password"),
                                    LineIcon::lock, &form->password,
                                    form->isEditing() ? QStringLiteral("Leave blank to keep the current password.") : QString());
        password->setEchoMode(QLineEdit::Password);
        password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);

        auto *activeRow = new QWidget;
        auto *activeLayout = new QHBoxLayout(activeRow);
        activeLayout->setContentsMargins(0, 0, 0, 0);
        auto *activeLabel = new QLabel(QStringLiteral("Active account"));
        AppTypography::apply(activeLabel, 14, 800);
        activeLayout->addWidget(activeLabel, 1);
        // The callback only asks the form for the opposite of its present state. What the pill
        // displays is set in render() from the form, so the form stays the one source of the
        // value.
        m_active = new ActiveTogglePill(form->isActive(), [this] {
            if (m_form)
                m_form->setActive(!m_form->isActive());
        });
        m_active->setObjectName(QStringLiteral("account-form-active"));
        m_active->setAccessibleName(QStringLiteral("Active account"));
        activeLayout->addWidget(m_active);
        column->addWidget(new OnboardingPanel(activeRow, true));

        m_branches = new QWidget;
        auto *branches = new QVBoxLayout(m_branches);
        branches->setContentsMargins(0, 0, 0, 0);
        auto *branchTitle = new QLabel(QStringLiteral("Branch assignments"));
        AppTypography::apply(branchTitle, 14, 900);
        branches->addWidget(branchTitle);
        // The id is captured by each box, so the form is told which branch changed without relying
        // on the order of the boxes.
        for (const bj::object &branch : form->branchChoices()) {
            const QString id = accountsText(branch, "id");
            const QString name = accountsText(branch, "name");
            auto *box = new QCheckBox(name.isEmpty() ? QStringLiteral("Branch") : name);
            box->setObjectName(QStringLiteral("account-form-branch-") + id);
            connect(box, &QCheckBox::toggled, this, [this, id](bool on) {
                if (m_form)
                    m_form->setBranchSelected(id, on);
            });
            m_checks.append(box);
            branches->addWidget(box);
        }
        column->addWidget(m_branches);
        column->addWidget(new OnboardingNotice(
            QStringLiteral("Managers can manage all branches of this brand, including future branches. Inactive "
                           "accounts have no assignments. After activation, use branch assignments to add branches.")));
        // Connecting only covers later changes, so the direct call after it is needed to set the
        // first state of the buttons, fields and branch section.
        connect(form, &BrandAccountFormModel::changed, this, [this] { render(); });
        render();
    }

private:
    // Static because it runs while the arguments of the base class are being built, before this
    // object can be used.
    static OnboardingFormDialogOptions optionsFor(bool editing)
    {
        return OnboardingFormDialogOptions{.title = editing ? QStringLiteral("Edit brand account") : QStringLiteral("Create brand account"),
                                           .icon = LineIcon::user,
                                           .primaryLabel = QStringLiteral("Save"),
                                           .maxWidth = 560};
    }

    // Passes the form's running save to kitAcceptWhenSaved() together with this dialog, and waits
    // for it. A form that is already gone makes this do nothing.
    QCoro::Task<void> save()
    {
        if (!m_form)
            co_return;
        QCoro::Task<void> closing = kitAcceptWhenSaved(this, m_form->save());
        co_await std::move(closing);
    }

    // Copies the form's state to the widgets and is run again on each change signal. It has to
    // stay repeatable: it sets both sides of each state, such as setting or clearing the primary
    // action, so nothing is left over from the run before.
    void render()
    {
        if (!m_form)
            return;
        const bool saving = m_form->isSaving();
        setSaving(saving);
        setErrorText(m_form->errorText());
        if (m_form->canSave())
            setOnPrimary(AppButtonAsyncAction([this]() -> QCoro::Task<void> { return save(); }));
        else
            clearOnPrimary();
        for (QLineEdit *edit : std::as_const(m_edits))
            edit->setEnabled(!saving);
        // Null while editing, where the role is a badge.
        if (m_role)
            m_role->setEnabled(!saving);
        m_active->setValue(m_form->isActive());
        m_active->setTapEnabled(!saving);
        // Branches are offered only for a new, active account, and only if the brand has some to
        // choose. Switching the account to inactive hides the section but leaves the boxes as they
        // were.
        m_branches->setVisible(!m_form->isEditing() && m_form->isActive() && !m_checks.isEmpty());
        for (QCheckBox *box : std::as_const(m_checks))
            box->setEnabled(!saving);
    }

    // The dialog doesn't own the form. The pointer turns null when the form is destroyed, which is
    // why the callbacks and render() test it before use.
    QPointer<BrandAccountFormModel> m_form;
    QComboBox *m_role = nullptr;
    QList<QLineEdit *> m_edits;
    ActiveTogglePill *m_active = nullptr;
    QWidget *m_branches = nullptr;
    QList<QCheckBox *> m_checks;
};

// Opens `dialog` over the page and waits: how it closed, and in `value` the choice it holds then.
QCoro::Task<int> accountsOpen(QPointer<QWidget> context, AppDialog *dialog, QVariant *value)
{
    // The dialog may be deleted during the wait, so it is watched from before the wait, and its
    // value is read only if it still exists. In that case `value` is left untouched.
    QPointer<AppDialog> guard(dialog);
    QCoro::Task<std::optional<int>> waiting = kitDialogResult(dialog, context ? AppNavigator::of(context) : nullptr);
    const std::optional<int> result = co_await std::move(waiting);
    if (value && guard)
        *value = guard->value();
    // Closing without a result counts as rejected, so callers have only one kind of "no" to
    // handle.
    co_return result.value_or(AppDialog::Rejected);
}

// The default answer to the page model's questions: each method opens a dialog over the page and
// returns a task that finishes when the dialog closes. The page is held by a guarded pointer, as
// it can be destroyed while a task waits. Names and rows come in by value, so they live in the
// coroutine for as long as it runs.
class BrandAccountsWidgetUi : public BrandPageFeedback<BrandAccountsUi>
{
public:
    explicit BrandAccountsWidgetUi(QWidget *page)
        : BrandPageFeedback(page), m_page(page)
    {
    }
    QCoro::Task<bool> confirmDelete(QString name) override
    {
        const BrandConfirmDialog::Names names{QStringLiteral("account-confirm-dialog"),
                                              QStringLiteral("account-confirm-ok"), QString()};
        auto *dialog = new BrandConfirmDialog(
            names, QStringLiteral("Delete account?"),
            name + QStringLiteral(" will lose access and all assignments. Their quota slot will be released. History "
                                  "is kept and their email and phone stay reserved."),
            QStringLiteral("Delete account"));
        QCoro::Task<bool> asking = kitRunDialog(dialog, m_page);
        co_return co_await std::move(asking);
    }
    QCoro::Task<std::optional<int>> chooseAssignment(QString name, QList<BrandAccountAssignmentRow> rows) override
    {
        // Lives in the coroutine's frame, so its address stays valid for accountsOpen() while both
        // are suspended.
        QVariant value;
        QCoro::Task<int> opened = accountsOpen(m_page, new AssignmentChooser(name, rows), &value);
        const int result = co_await std::move(opened);
        // An answer needs both an accepting close and a value. An accepted dialog that was deleted
        // before its value could be read would otherwise turn into position 0.
        if (result != AppDialog::Accepted || !value.isValid())
            co_return std::nullopt;
        co_return value.toInt();
    }
    QCoro::Task<bool> openForm(BrandAccountFormModel *form) override
    {
        QCoro::Task<bool> asking = kitRunDialog(new AccountFormDialog(form), m_page);
        co_return co_await std::move(asking);
    }

private:
    QPointer<QWidget> m_page;
};

} // namespace

// Wires the page and starts the first load. The order matters: m_ui must exist before the model
// that gets its pointer, the list model needs the page model, and the change signals are connected
// before load() so that its progress reaches render(). A caller may pass its own ui to replace the
// dialogs.
BrandAccountsScreen::BrandAccountsScreen(RestaurantBrand brand, QWidget *parent, std::unique_ptr<BrandAccountsUi> ui)
    : AdaptiveAdminScaffold(parent), m_ui(ui ? std::move(ui) : std::make_unique<BrandAccountsWidgetUi>(this))
{
    setObjectName(QStringLiteral("brand-accounts-screen"));
    m_model = new BrandAccountsModel(std::move(brand), m_ui.get(), this);
    setMaxContentWidths(900, 900);
    setShowBranchSwitcher(false);

    auto *bar = new AppHeaderBar(QStringLiteral("Brand accounts"));
    bar->setLeading(new AppBackButton);
    auto *refresh = new AppIconButton(LineIcons::icon(LineIcon::refresh, kAccountsDark, 22), QStringLiteral("Refresh accounts"));
    refresh->setObjectName(QStringLiteral("brand-accounts-refresh"));
    bar->addAction(refresh);
    setAppBar(bar);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    m_header = new QWidget;
    m_headerLayout = new QVBoxLayout(m_header);
    m_headerLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_header);
    auto *rows = new BrandAccountListModel(m_model, this);
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("brand-accounts-list"));
    m_list->setModel(rows);
    m_list->setItemDelegate(new BrandAccountDelegate(rows, m_list));
    // Holds because sizeHint() gives the same size for each row; it lets the view measure one row
    // instead of all. Rows of differing height would need this turned off.
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lays the rows out again when the view is resized, which is when sizeHint() picks up the new
    // viewport width.
    m_list->setResizeMode(QListView::Adjust);
    m_list->viewport()->setAutoFillBackground(false);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        const QRect rect = m_list->visualRect(index);
        const QPoint at = m_list->viewport()->mapFromGlobal(QCursor::pos());
        // Only the strip at the right edge opens the menu. In a row 400 wide starting at 0,
        // right() is 399, so a click from x = 339 on counts, and the mark painted at 355 to 379
        // lies inside it. If the pointer isn't over the row at all, its position says nothing and
        // the menu opens anyway.
        if (at.x() >= rect.right() - 60 || !rect.contains(at))
            openMenu(index.row(), m_list->viewport()->mapToGlobal(QPoint(rect.right() - 40, rect.center().y())));
    });
    column->addWidget(m_list, 1);
    setBody(body);

    // The refresh button has no action until the first signal and loses it again during a load, so
    // it can't start a second load on top of a running one.
    connect(m_model, &BrandAccountsModel::changed, this, [this, refresh] {
        if (m_model->isLoading())
            refresh->clearAction();
        else
            refresh->setOnPressed([this] { runDetached(m_model->load(), "brand accounts: refresh"); });
        render();
    });
    // A filter switch changes only the chips and the empty panel, so it skips the full rebuild of
    // the header.
    connect(m_model, &BrandAccountsModel::filterChanged, this, [this] { renderFilter(); });
    render();
    runDetached(m_model->load(), "brand accounts: load");
}

BrandAccountsScreen::~BrandAccountsScreen() = default;

// Offers the actions an account allows and starts the chosen one without waiting for it. It does
// nothing for a row that is gone, during a load or while the model is busy with another action.
void BrandAccountsScreen::openMenu(int row, const QPoint &globalPos)
{
    if (row < 0 || row >= m_model->visibleRows().size() || m_model->isLoading() || m_model->isBusy())
        return;
    // A copy on purpose: exec() below runs its own event loop, in which a reload can replace the
    // list that a reference would point into.
    const bj::object account = m_model->users().at(m_model->visibleRows().at(row));
    const QStringList actions = BrandAccountsModel::actionsFor(account);
    if (actions.isEmpty())
        return;
    QMenu menu(this);
    menu.setToolTip(QStringLiteral("Account actions"));
    // Maps the model's action keys to menu texts. A key missing here would give an entry with an
    // empty label, so extend this table together with actionsFor().
    const QHash<QString, QString> labels{{QStringLiteral("edit"), QStringLiteral("Edit account")},
                                         {QStringLiteral("assign"), QStringLiteral("Manage assignments")},
                                         {QStringLiteral("delete"), QStringLiteral("Delete account")}};
    for (const QString &action : actions)
        menu.addAction(labels.value(action))->setData(action);
    QAction *chosen = menu.exec(globalPos);
    // Null when the menu is dismissed without a choice.
    if (chosen)
        runDetached(m_model->manage(account, chosen->data().toString()), "brand accounts: action");
}

// Brings the chips and the empty panel in line with the filter, without creating widgets.
void BrandAccountsScreen::renderFilter()
{
    // render() leaves m_empty null while loading and after an error, when there are no chips or
    // texts to update.
    if (!m_empty)
        return;
    const bool inactive = m_model->showsInactive();
    // Relies on the order in which render() adds the chips: 0 is active, 1 is inactive. With the
    // inactive filter on, (0 == 1) == true unchecks the first and (1 == 1) == true checks the
    // second.
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChecked((i == 1) == inactive);
    m_empty->setVisible(m_model->visibleRows().isEmpty());
    m_emptyTitle->setText(inactive ? QStringLiteral("No inactive accounts") : QStringLiteral("No active team members"));
    m_emptyLine->setText(inactive ? QStringLiteral("Deleted accounts appear here.")
                                  : QStringLiteral("Create an account to give your team access."));
}

// Rebuilds the header from scratch out of the model's state: the quota panel, then an error if
// there is one, or else the chips and the empty panel. The list below is not rebuilt, only hidden
// during a load.
void BrandAccountsScreen::render()
{
    // These point into the old header content, so they are dropped before it goes. Otherwise an
    // early return below would leave renderFilter() with dead widgets.
    m_chips.clear();
    m_empty = nullptr;
    if (m_headerContent) {
        // A button in the old content may be the very thing that led here, so it must not be
        // deleted while its handler still runs. Until the deferred deletion happens, hiding keeps
        // the old header from showing beside the new one.
        m_headerContent->hide();
        m_headerContent->deleteLater();
    }
    m_headerContent = new QWidget;
    m_headerLayout->addWidget(m_headerContent);
    auto *column = kitColumnLayout(m_headerContent, 12);
    BrandAccountsModel *model = m_model;
    const bool loading = model->isLoading();

    auto *panelBox = new QWidget;
    auto *panel = kitColumnLayout(panelBox, 10);
    panel->addWidget(new OnboardingHeading(LineIcon::user, model->brand().name(),
                                           QStringLiteral("Manage team members and their branch access.")));
    if (loading) {
        panel->addWidget(new OnboardingSkeleton);
    } else {
        const auto &caps = model->capabilities();
        auto *scope = new QLabel(caps && caps->quotaScope == u"PER_TENANT" ? QStringLiteral("Limits across the tenant")
                                                                           : QStringLiteral("Limits for this brand"));
        AppTypography::apply(scope, 12, 700);
        panel->addWidget(scope);
        // The direction is picked from the screen's width at the time of the rebuild: at 524 the
        // quota cards stand side by side, at 523 they are stacked.
        auto *cards = new QBoxLayout(width() >= 460 + 64 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        cards->setSpacing(10);
        for (const auto &info : BrandAccountsModel::roles()) {
            auto *box = new QWidget;
            auto *lines = new QVBoxLayout(box);
            lines->setContentsMargins(0, 0, 0, 0);
            // Raises only the first letter and leaves the rest alone, so "abc" becomes "Abc".
            const QString title = info.quotaKind.left(1).toUpper() + info.quotaKind.mid(1);
            auto *name = new QLabel(title);
            AppTypography::apply(name, 12, 700);
            lines->addWidget(name);
            // A missing figure and a missing limit are handled separately and shown as a dash, so
            // "3 / —" means a known use with no limit given, which is not the same as 0.
            const bj::value *used = model->usage().if_contains(info.quotaKind.toStdString());
            const QString usedText = used ? jsonread::text(used) : QStringLiteral("—");
            const QString limitText = caps && caps->quotaLimits.contains(info.quotaKind)
                ? QString::number(caps->quotaLimits.value(info.quotaKind))
                : QStringLiteral("—");
            auto *figure = new QLabel(usedText + QStringLiteral(" / ") + limitText);
            figure->setObjectName(QStringLiteral("brand-accounts-quota-") + info.quotaKind);
            AppTypography::apply(figure, 18, 900);
            lines->addWidget(figure);
            cards->addWidget(new OnboardingPanel(box, true), 1);
        }
        panel->addLayout(cards);
    }
    auto *create = new AppElevatedButton(QStringLiteral("Create account"));
    create->setObjectName(QStringLiteral("brand-accounts-create"));
    create->setIcon(LineIcons::icon(LineIcon::add, Qt::white, 18));
    // Without permission to create, the button stays visible but gets no action.
    if (model->canCreate())
        create->setOnPressed([model] { runDetached(model->edit(std::nullopt), "brand accounts: create"); });
    auto *createRow = new QHBoxLayout;
    createRow->addStretch(1);
    createRow->addWidget(create);
    panel->addLayout(createRow);
    column->addWidget(new OnboardingPanel(panelBox));

    if (model->errorText()) {
        auto *notice = new OnboardingNotice(*model->errorText(), true);
        notice->setObjectName(QStringLiteral("brand-accounts-error"));
        column->addWidget(notice);
    }
    m_list->setVisible(!loading);
    // On an error the list itself stays visible; only the chips and the empty panel are left out.
    if (loading || model->errorText())
        return;
    auto *chips = new QHBoxLayout;
    m_chips.clear();
    // The order is fixed by renderFilter(), which takes index 1 as the inactive chip.
    for (const bool inactive : {false, true}) {
        auto *chip = new AppOutlinedButton(inactive ? QStringLiteral("Inactive") : QStringLiteral("Active"));
        chip->setObjectName(inactive ? QStringLiteral("brand-accounts-inactive") : QStringLiteral("brand-accounts-active"));
        chip->setCheckable(true);
        chip->setOnPressed([model, inactive] { model->setShowInactive(inactive); });
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);
    m_empty = new QWidget;
    auto *lines = new QVBoxLayout(m_empty);
    lines->setAlignment(Qt::AlignHCenter);
    m_emptyTitle = new QLabel;
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    AppTypography::apply(m_emptyTitle, 15, 900);
    m_emptyLine = new QLabel;
    m_emptyLine->setAlignment(Qt::AlignCenter);
    lines->addWidget(m_emptyTitle);
    lines->addWidget(m_emptyLine);
    auto *emptyPanel = new OnboardingPanel(m_empty);
    column->addWidget(emptyPanel);
    // From here on m_empty means the surrounding panel, so hiding it removes the frame too and not
    // just the two lines inside.
    m_empty = emptyPanel;
    // The new chips and labels are still unset, so they get their state and texts here, by the
    // same path as a later filter switch.
    renderFilter();
}
