/*
 * Hosts the tenant onboarding card for an owner session, or a plain notice for other sessions, and
 * runs the dialogs and pages the card leads to. The screen creates the ui object first and lends
 * it by raw pointer to both its model and the card, so their requests come back to
 * BrandManagementWidgetUi. That class answers with coroutines that hold the page in a QPointer,
 * since the page can close while one of them waits. rebuild() picks card or notice at construction
 * and again on a session change. BrandAssignmentsDialog has a model of its own and redraws from it
 * after each change.
 */
#include "screens/brand_management_screen.h"

#include "navigation/app_dialog.h"
#include "navigation/app_navigator.h"
#include "screen_models/brand_management/brand_assignments_model.h"
#include "screen_models/onboarding_failure_text.h"
#include "screens/brand_accounts_screen.h"
#include "screens/brand_type_tags_screen.h"
#include "screens/brands/brand_confirm_dialog.h"
#include "screens/brands/brand_page_feedback.h"
#include "services/admin_session.h"
#include "services/tenant_capabilities_service.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/admin_dropdowns.h"
#include "widgets/app_back_button.h"
#include "widgets/app_feedback.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_nav.h"
#include "widgets/onboarding_panel.h"
#include "widgets/kit/kit_box.h"
#include "screens/brands/restaurant_brand_form_dialog.h"
#include "screens/brands/tenant_onboarding_card.h"
#include "widgets/kit/kit_dialog.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

namespace {

// Users assigned straight to one brand; assign and unassign by user id.
class BrandAssignmentsDialog : public AppDialog
{
public:
    // Builds the fixed parts once; the role, the assign button's action and the user rows depend
    // on model state and are left to render(). The model is a child of the dialog and goes with
    // it.
    BrandAssignmentsDialog(RestaurantBrand brand, std::shared_ptr<BrandAssignmentsFeedback> feedback)
        : m_model(new BrandAssignmentsModel(std::move(brand), std::move(feedback), this))
    {
        setObjectName(QStringLiteral("brand-assignments-dialog"));
        setMaxPanelWidth(620);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(22, 18, 22, 18);
        layout->setSpacing(12);
        auto *heading = new QHBoxLayout;
        auto *title = new QLabel(m_model->brand().name() + QStringLiteral(" access"));
        title->setTextFormat(Qt::PlainText);
        AppTypography::apply(title, 17, 900);
        heading->addWidget(title, 1);
        auto *close = new AppIconButton(LineIcons::icon(LineIcon::close, QColor::fromRgba(AppColors::textDark), 20),
                                        QStringLiteral("Close"));
        close->setOnPressed([this] { reject(); });
        heading->addWidget(close);
        layout->addLayout(heading);

        auto *row = new QHBoxLayout;
        m_ids = new QLineEdit;
        m_ids->setObjectName(QStringLiteral("brand-assignments-ids"));
        // textEdited reports typing but not clear(), so when the model empties the field through
        // userIdsCleared, the change doesn't come back to it as new input.
        connect(m_ids, &QLineEdit::textEdited, m_model, &BrandAssignmentsModel::setUserIdsText);
        connect(m_model, &BrandAssignmentsModel::userIdsCleared, m_ids, &QLineEdit::clear);
        row->addWidget(new OnboardingField(onboardingInputDecoration(QStringLiteral("User IDs"), LineIcon::user,
                                                                     {QString(), QStringLiteral("Paste comma-separated user IDs")}),
                                           m_ids),
                       1);
        m_role = new QComboBox;
        m_role->setObjectName(QStringLiteral("brand-assignments-role"));
        m_role->addItem(QStringLiteral("Manager"), QStringLiteral("manager"));
        m_role->addItem(QStringLiteral("Staff"), QStringLiteral("staff"));
        // The model gets the item data, not the label: choosing "Staff" passes "staff". activated
        // fires on a user's choice, so filling the box above sets no role.
        connect(m_role, &QComboBox::activated, this, [this](int index) { m_model->setRole(m_role->itemData(index).toString()); });
        row->addWidget(m_role, 0, Qt::AlignBottom);
        layout->addLayout(row);
        m_assign = new AppElevatedButton(QStringLiteral("Assign users"));
        m_assign->setObjectName(QStringLiteral("brand-assignments-assign"));
        layout->addWidget(m_assign);
        m_list = new QWidget;
        m_listLayout = kitColumnLayout(m_list, 8);
        layout->addWidget(m_list);
        connect(m_model, &BrandAssignmentsModel::changed, this, [this] { render(); });
        render();
        // The first load waits for the next turn of the event loop, after the constructor is done.
        // With the model as the timer's context, the call is dropped if the dialog goes first.
        QPointer<BrandAssignmentsModel> model(m_model);
        QTimer::singleShot(0, m_model, [model] {
            if (model)
                runDetached(model->refresh(), "brand assignments: load");
        });
    }

private:
    // Redraws the state-dependent parts from the model. It runs on each changed signal, so it must
    // give the right result however often it is called.
    void render()
    {
        m_role->setEnabled(!m_model->isAssigning());
        // The action is taken away while an assignment runs, and the render that follows its end
        // puts it back, so one press doesn't start a second assignment.
        if (m_model->isAssigning())
            m_assign->clearAction();
        else
            m_assign->setOnPressed([this] { runDetached(m_model->assign(), "brand assignments: assign"); });
        // takeAt() hands over the layout item, and deleting that item leaves its widget alive, so
        // both need removing. The widget goes through deleteLater() because this render can be set
        // off by the "Remove" button of the very row being cleared.
        while (QLayoutItem *item = m_listLayout->takeAt(0)) {
            if (QWidget *w = item->widget())
                w->deleteLater();
            delete item;
        }
        if (m_model->isLoading()) {
            m_listLayout->addWidget(new QLabel(QStringLiteral("Loading…")));
            return;
        }
        if (m_model->assignments().isEmpty()) {
            auto *none = new QLabel(QStringLiteral("No assigned users yet."));
            none->setObjectName(QStringLiteral("brand-assignments-empty"));
            m_listLayout->addWidget(none);
            return;
        }
        for (const RestaurantBrandAssignment &assignment : m_model->assignments()) {
            auto *rowBox = new QWidget;
            auto *row = new QHBoxLayout(rowBox);
            row->setContentsMargins(0, 0, 0, 0);
            auto *texts = new QVBoxLayout;
            // A user without a name is shown by id. Plain text keeps markup characters in a name
            // from being read as rich text.
            auto *name = new QLabel(assignment.name.isEmpty() ? assignment.userId : assignment.name);
            name->setTextFormat(Qt::PlainText);
            AppTypography::apply(name, 14, 800);
            texts->addWidget(name);
            const QString subtitle = BrandAssignmentsModel::subtitleOf(assignment);
            if (!subtitle.isEmpty()) {
                auto *sub = new QLabel(subtitle);
                sub->setTextFormat(Qt::PlainText);
                AppTypography::apply(sub, 12, 600);
                texts->addWidget(sub);
            }
            row->addLayout(texts, 1);
            auto *remove = new AppIconButton(LineIcons::icon(LineIcon::close, AppColors::of(AppColors::danger), 18),
                                             QStringLiteral("Remove"));
            // The lambda holds its own copy of the assignment, since the model's list can change
            // before the button is pressed.
            remove->setOnPressed([this, assignment] { runDetached(m_model->remove(assignment), "brand assignments: remove"); });
            row->addWidget(remove);
            m_listLayout->addWidget(new OnboardingPanel(rowBox, true));
        }
    }

    BrandAssignmentsModel *m_model;
    QLineEdit *m_ids = nullptr;
    QComboBox *m_role = nullptr;
    AppElevatedButton *m_assign = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
};

// The page's dialogs and messages over the window that holds it.
class BrandManagementWidgetUi : public BrandPageFeedback<TenantOnboardingUi, BrandFormFeedback>
{
public:
    explicit BrandManagementWidgetUi(BrandManagementScreen *page)
        : BrandPageFeedback(page), m_page(page)
    {
    }

    QCoro::Task<bool> openBrandForm(std::optional<RestaurantBrand> brand) override
    {
        // This local pointer stays valid to test after a wait, when the page may be gone. The page
        // owns this object, unless it was given another ui, so a live page also means that members
        // may still be used.
        QPointer<BrandManagementScreen> page(m_page);
        if (!TenantOnboardingCardModel::isOwnerSession())
            co_return false;
        // An empty optional means a new brand, and that alone needs room in the "brands" quota.
        // Editing an existing brand goes straight to the form, even with the quota used up.
        if (!brand) {
            try {
                QCoro::Task<void> check = TenantCapabilitiesService::instance().requireCapacity(QStringLiteral("brands"));
                co_await std::move(check);
            } catch (...) {
                // A refused or failed check arrives as an exception. Its text is shown if the page
                // is still there, and false tells the caller that no form was completed.
                if (page)
                    AppFeedback::showSnackBar(page, onboardingFailureText(std::current_exception()));
                co_return false;
            }
            if (!page)
                co_return false;
        }
        auto *dialog = new RestaurantBrandFormDialog(std::move(brand), this);
        QCoro::Task<bool> opened = open(page, dialog);
        co_return co_await std::move(opened);
    }

    QCoro::Task<void> openAssignments(RestaurantBrand brand) override
    {
        QPointer<BrandManagementScreen> page(m_page);
        // The feedback object is shared with the dialog's model rather than borrowed from this ui,
        // because the assignments model expects another interface than the one implemented here.
        auto feedback = std::make_shared<PageFeedback>(page);
        QCoro::Task<bool> opened = open(page, new BrandAssignmentsDialog(std::move(brand), feedback));
        co_await std::move(opened);
    }

    QCoro::Task<void> deactivateBrand(RestaurantBrand brand) override
    {
        QPointer<BrandManagementScreen> page(m_page);
        if (!page)
            co_return;
        // The work is handed back to the page's model, which is looked up through the page after
        // the null check; with the page gone the request ends quietly.
        QCoro::Task<void> deactivating = page->model()->deactivate(std::move(brand));
        co_await std::move(deactivating);
    }

    QCoro::Task<void> openAccounts(RestaurantBrand brand) override
    {
        QPointer<BrandManagementScreen> page(m_page);
        if (!page)
            co_return;
        // The pushed page's result is awaited but dropped, as the caller is promised no value.
        QCoro::Task<std::optional<QVariant>> pushing = AppNav::pushWithTransition(page, new BrandAccountsScreen(std::move(brand)));
        co_await std::move(pushing);
    }

    QCoro::Task<bool> confirm(QString title, QString text, QString confirmLabel) override
    {
        const BrandConfirmDialog::Names names{QStringLiteral("brand-confirm-dialog"), QStringLiteral("brand-confirm-ok"),
                                              QStringLiteral("brand-confirm-cancel")};
        auto *dialog = new BrandConfirmDialog(names, title, text, confirmLabel);
        QCoro::Task<bool> opened = open(m_page, dialog);
        co_return co_await std::move(opened);
    }

private:
    using PageFeedback = BrandPageFeedback<BrandAssignmentsFeedback>;

    // Static, with the page taken by value, so the waiting coroutine keeps its own guarded pointer
    // and never reaches through this object.
    static QCoro::Task<bool> open(QPointer<BrandManagementScreen> page, AppDialog *dialog)
    {
        QCoro::Task<bool> asking = kitRunDialog(dialog, page);
        co_return co_await std::move(asking);
    }

    QPointer<BrandManagementScreen> m_page;
};

} // namespace

BrandManagementScreen::BrandManagementScreen(QWidget *parent, std::unique_ptr<TenantOnboardingUi> ui)
    : AdaptiveAdminScaffold(parent)
{
    setObjectName(QStringLiteral("brand-management-screen"));
    // A ui passed in replaces the widget one. It has to exist before the next line, because the
    // model is given its raw pointer.
    m_ui = ui ? std::move(ui) : std::make_unique<BrandManagementWidgetUi>(this);
    m_model = new BrandManagementModel(m_ui.get(), this);
    setMaxContentWidths(1320, 1320);
    setShowBranchSwitcher(false);
    setResizeToAvoidBottomInset(true);
    // An account change shows the notice (or the card) at once.
    connect(&AdminSession::instance(), &AdminSession::sessionChanged, this, [this] { rebuild(); });
    rebuild();
}

BrandManagementScreen::~BrandManagementScreen() = default;

// Chooses the view for the current session. The first call builds in either case, since m_card is
// still null. After that, an owner session that changes but stays an owner's keeps its card and
// whatever was entered there, while losing owner rights swaps in the notice and regaining them
// creates a new card.
void BrandManagementScreen::rebuild()
{
    const bool owner = TenantOnboardingCardModel::isOwnerSession();
    if (m_card && owner == m_ownerView)
        return;
    m_ownerView = owner;
    auto *bar = new AppHeaderBar(QStringLiteral("Manage brands"));
    bar->setLeading(new AppBackButton);
    if (owner) {
        auto *types = new AppIconButton(LineIcons::icon(LineIcon::category, QColor::fromRgba(AppColors::textDark), 22),
                                        QStringLiteral("Business types"));
        types->setObjectName(QStringLiteral("brand-management-types"));
        types->setOnPressed([this] {
            runDetached(AppNav::pushWithTransition(this, new BrandTypeTagsScreen), "brands: business types");
        });
        bar->addAction(types);
    }
    setAppBar(bar);
    // Cleared before the branch, so card() returns null while the notice is shown and the early
    // return above can't take the notice for a finished owner view.
    m_card = nullptr;
    if (!owner) {
        auto *notice = new QLabel(QStringLiteral("Brand management is available to the owner."));
        notice->setObjectName(QStringLiteral("brand-management-owner-only"));
        notice->setAlignment(Qt::AlignCenter);
        AppTypography::apply(notice, 15, 700);
        setBody(notice);
        return;
    }
    auto *scroll = new QScrollArea;
    // The content follows the width of the viewport, and the stretch below the card takes the
    // spare height, so a short card stays at the top.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    // The card gets the same ui object as the page's model, so both open their dialogs over this
    // page.
    m_card = new TenantOnboardingCard(m_ui.get());
    m_card->setMaximumWidth(1320);
    column->addWidget(m_card, 0, Qt::AlignTop);
    column->addStretch(1);
    scroll->setWidget(content);
    setBody(scroll);
}
