/*
 * Shows one branch's charge rules and opens the editor to add or change them. The screen keeps no
 * charge data of its own: TaxManagementModel holds it, and its changed signal makes rebuild
 * replace the whole scrolled content with a skeleton, a message or a toolbar with tiles. Taps go
 * the other way, through small coroutines that ask the model to open the editor or load again; the
 * model then calls back into the screen's opener, which pushes the editor page. News from the
 * branch and brand services makes the model choose its branch again, while a failed branch load
 * redraws directly. Coroutines and callbacks that may outlive a widget or the model hold it
 * through QPointer.
 */
#include "screens/tax_management_screen.h"

#include "api/admin_api_core.h"
#include "screen_models/tax_management/tax_management_text.h"
#include "screens/tax_management/charge_editor_screen.h"
#include "screens/tax_management/tax_management_kit.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/app_back_button.h"
#include "widgets/app_feedback.h"
#include "widgets/app_header_bar.h"
#include "widgets/kit/kit_page_title.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_nav.h"
#include "widgets/app_skeleton.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/flow_layout.h"
#include "widgets/kit/kit_panel.h"
#include "widgets/kit/kit_text.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {

// Completes with true when the editor page hands back a result that converts to true. A page
// closed without a result counts as false, and so does a context that is already gone.
QCoro::Task<bool> taxPageOpenEditor(QPointer<QWidget> context, TaxManagementModel::EditorRequest request)
{
    if (!context)
        co_return false;
    auto *editor = new ChargeEditorScreen(request.rule, request.branches, request.branchId);
    QCoro::Task<std::optional<QVariant>> pushed = AppNav::pushWithTransition(context, editor);
    const std::optional<QVariant> result = co_await std::move(pushed);
    co_return result && result->toBool();
}

// An empty rule asks for a new charge. The rule is taken by value, so the coroutine owns its copy
// even if the tile it came from is deleted meanwhile.
QCoro::Task<void> taxPageEdit(QPointer<TaxManagementModel> model, std::optional<ChargeRuleAdmin> rule)
{
    if (!model)
        co_return;
    QCoro::Task<void> open = model->openEditor(std::move(rule));
    co_await std::move(open);
}

// The model is checked when the task starts; if it has been destroyed by then, the retry ends
// without loading.
QCoro::Task<void> taxPageRetry(QPointer<TaxManagementModel> model)
{
    if (!model)
        co_return;
    QCoro::Task<void> load = model->loadCharges(true);
    co_await std::move(load);
}

AppElevatedButton *taxPageAddButton(TaxManagementModel *model, const QString &objectName)
{
    auto *button = new AppElevatedButton(QStringLiteral("Add Charge"));
    button->setObjectName(objectName);
    button->setIcon(LineIcons::icon(LineIcon::add, QColor::fromRgba(AppColors::textDark), 18));
    // The press handler keeps a guarded pointer, so a press after the model is gone reaches
    // taxPageEdit with null and ends there.
    QPointer<TaxManagementModel> guard(model);
    // The button holds the page's action lock until the editor closes.
    button->setOnPressedAsync([guard]() -> QCoro::Task<void> { return taxPageEdit(guard, std::nullopt); });
    return button;
}

} // namespace

// Builds the fixed frame, then wires the model, and only then starts it. The order matters: a
// change reported before the connections exist would never reach rebuild.
TaxManagementScreen::TaxManagementScreen(std::optional<QString> branchId, QWidget *parent)
    : AdaptiveAdminScaffold(parent), m_model(new TaxManagementModel(std::move(branchId), this))
{
    setObjectName(QStringLiteral("tax-management-screen"));
    m_bar = new AppHeaderBar(QStringLiteral("Taxes & Charges"));
    m_bar->setLeading(new AppBackButton);
    setAppBar(m_bar);
    setShowBranchSwitcher(false);
    setMaxContentWidths(1080, 1220);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("tax-management-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->viewport()->setAutoFillBackground(false);
    setBody(m_scroll);

    // The opener is stored in the model, so it holds the screen weakly; taxPageOpenEditor answers
    // false once the screen is gone.
    QPointer<QWidget> context(this);
    m_model->setEditorOpener([context](TaxManagementModel::EditorRequest request) {
        return taxPageOpenEditor(context, std::move(request));
    });
    connect(m_model, &TaxManagementModel::changed, this, &TaxManagementScreen::rebuild);
    connect(m_model, &TaxManagementModel::message, this, [this](const QString &text, int kind) {
        // Success messages get their own look; a message of another kind is shown as a plain snack
        // bar.
        if (kind == TaxManagementModel::successMessage) {
            AppFeedback::showSuccess(this, text);
            return;
        }
        AppFeedback::showSnackBar(this, text);
    });
    // The services are shared instances that live on after this screen. Naming this as the
    // receiver ends each connection when the screen is destroyed.
    BranchService &branches = BranchService::instance();
    connect(&branches, &BranchService::branchesPublished, this, [this] { m_model->chooseBranch(true); });
    connect(&branches, &BranchService::loadFailed, this, &TaxManagementScreen::rebuild);
    connect(&RestaurantBrandService::instance(), &RestaurantBrandService::brandsPublished, this,
            [this] { m_model->chooseBranch(false); });
    // The branch is chosen once right away, for branches that are already known, and again when
    // the services publish. The opener and the connections above must be in place before these
    // calls.
    m_model->start();
    m_model->chooseBranch(false);
    branches.branchesStream();
}

TaxManagementScreen::~TaxManagementScreen()
{
    // Child objects are deleted later, in the QObject base destructor, so the model is still alive
    // here and can be told to stop first.
    m_model->dispose();
}

QString TaxManagementScreen::branchLine() const
{
    // A known branch wins over a load failure, so a failed refresh does not hide the name of the
    // branch on show.
    if (const std::optional<Branch> &branch = m_model->shownBranch())
        return branch->name();
    // Failure is reported only while the list is empty. With branches listed but none shown yet,
    // the line below gives "Loading...".
    if (m_model->visibleBranches().isEmpty() && BranchService::instance().hasLoadFailed())
        return QStringLiteral("Branches unavailable");
    return m_model->visibleBranches().isEmpty() ? QStringLiteral("No Branch") : QStringLiteral("Loading...");
}

QString TaxManagementScreen::errorText() const
{
    // Needs a stored load error, because rethrowing a null exception_ptr is undefined. It holds
    // today because rebuild asks for the error card only after testing visibleLoadError.
    const std::exception_ptr failure = m_model->visibleLoadError();
    QString text = TaxManagementModel::loadErrorMessage(failure);
    // Rethrowing is how the type behind an exception_ptr is found. The text for an
    // AdminApiException is returned unchanged; for other types it goes through safeMessage, with a
    // general sentence when that yields nothing.
    try {
        std::rethrow_exception(failure);
    } catch (const AdminApiException &) {
        return text;
    } catch (...) {
    }
    return AppFeedback::safeMessage(text, true).value_or(QStringLiteral("Please try again."));
}

// Builds the content afresh from the model and swaps it in, so no tile has to be updated in place.
// The cases are tested in order: branches not delivered, no branches, charges loading, load error,
// no charges, and last the tiles. The toolbar appears in the last four.
void TaxManagementScreen::rebuild()
{
    kitHeaderSubtitle(m_bar, branchLine());
    m_bar->titleLabel()->setAccessibleName(QStringLiteral("Taxes & Charges"));
    m_bar->titleLabel()->setAccessibleDescription(branchLine());
    m_bar->setProperty("taxBranchLine", branchLine());

    // The viewport is measured rather than the screen, as the scroll bar and the content limits
    // take width away. A width of 0, before the first layout, counts as wide.
    const int available = m_scroll->viewport()->width();
    m_compact = available > 0 && available < compactBelow;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("tax-management-content"));
    auto *layout = new QVBoxLayout(content);
    // A width of 479 gives a margin of 12, 480 gives 14 and 900 gives 18.
    const int margin = m_compact ? 12 : (available >= 900 ? 18 : 14);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(m_compact ? 9 : 10);
    // The skeleton needs both conditions: branches that are already listed are shown even if the
    // model has not yet been marked as delivered.
    if (!m_model->delivered() && m_model->visibleBranches().isEmpty()) {
        auto *skeleton = new QWidget;
        auto *column = kitColumnLayout(skeleton, 12);
        column->addWidget(AppSkeleton::tile(40));
        column->addWidget(AppSkeleton::block(320));
        auto *scope = new AppSkeletonScope(skeleton);
        scope->setObjectName(QStringLiteral("tax-management-skeleton"));
        layout->addWidget(scope);
    } else if (m_model->visibleBranches().isEmpty()) {
        QLabel *none = kitWrappedText(QStringLiteral("No branches found."), 14, 700, AppColors::of(AppColors::textMuted));
        none->setObjectName(QStringLiteral("tax-management-no-branches"));
        none->setAlignment(Qt::AlignCenter);
        // Together with the stretch added after the last case, this centres the message
        // vertically.
        layout->addStretch(1);
        layout->addWidget(none);
    } else {
        layout->addWidget(buildToolbar(m_compact));
        if (m_model->isLoading()) {
            for (int i = 0; i < 4; ++i) {
                auto *card = new KitPanel(16);
                auto *row = new QHBoxLayout(card);
                row->setContentsMargins(14, 14, 14, 14);
                row->addWidget(AppSkeleton::tile(40));
                layout->addWidget(card);
            }
        } else if (m_model->visibleLoadError()) {
            layout->addWidget(buildErrorCard());
        } else if (m_model->charges().isEmpty()) {
            layout->addWidget(buildEmptyCard());
        } else {
            for (const ChargeRuleAdmin &rule : m_model->charges())
                layout->addWidget(buildRuleTile(rule, m_compact));
        }
    }
    layout->addStretch(1);
    // The position is read before the swap, since taking the old content out loses the range it
    // belongs to.
    const int scrolled = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    // Calling setWidget alone would delete the old content at once. A rebuild may start while one
    // of its buttons is still handling a press, so it is taken out first and deleted from the
    // event loop.
    QWidget *old = m_scroll->takeWidget();
    m_scroll->setWidget(content);
    // The scroll area fills its widget by default; the page's background shows through instead.
    content->setAutoFillBackground(false);
    m_content = content;
    if (old)
        old->deleteLater();
    // The bar limits the value to its current range, so after a rebuild with fewer tiles the view
    // stops at the new end.
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

// Lays the same counts and add button out in two ways: stacked under a heading with the branch
// name when compact, in one row otherwise. The object names are the same in both, so lookups by
// name do not depend on the width.
QWidget *TaxManagementScreen::buildToolbar(bool compact)
{
    const int total = int(m_model->charges().size());
    const int active = m_model->activeCount();
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("tax-management-toolbar"));
    // Created before the split because both layouts add it; each path must place it, or it is left
    // without a parent.
    QWidget *activePill = tax_management::chargePill(QString::number(active) + QStringLiteral(" active"), AppColors::of(AppColors::successInk),
                                                     AppColors::of(AppColors::successTint));
    activePill->setObjectName(QStringLiteral("tax-active-count"));
    if (compact) {
        auto *column = kitColumnLayout(bar, 8);
        auto *head = new QHBoxLayout;
        head->setSpacing(10);
        head->addWidget(tax_management::chargeIconBox(LineIcon::receipt, true));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(kitWrappedText(QStringLiteral("Charge Rules"), 14, 900, AppColors::of(AppColors::textDark)));
        const std::optional<Branch> &branch = m_model->shownBranch();
        texts->addWidget(kitWrappedText(branch ? branch->name() : QStringLiteral("Selected branch"), 12, 600, AppColors::of(AppColors::textMuted)));
        head->addLayout(texts, 1);
        column->addLayout(head);
        auto *pills = new QHBoxLayout;
        QWidget *count = tax_management::chargePill(QString::number(total) + QStringLiteral(" total"));
        count->setObjectName(QStringLiteral("tax-total-count"));
        pills->addWidget(count);
        pills->addWidget(activePill);
        pills->addStretch(1);
        column->addLayout(pills);
        column->addWidget(taxPageAddButton(m_model, QStringLiteral("tax-add-charge")));
        return bar;
    }
    auto *row = kitRowLayout(bar, 8);
    // Singular for exactly one: "1 charge", but "0 charges" and "2 charges". The compact pill
    // avoids the question with "total".
    QWidget *count = tax_management::chargePill(QString::number(total) + (total == 1 ? QStringLiteral(" charge") : QStringLiteral(" charges")));
    count->setObjectName(QStringLiteral("tax-total-count"));
    row->addWidget(count);
    row->addWidget(activePill);
    row->addStretch(1);
    row->addWidget(taxPageAddButton(m_model, QStringLiteral("tax-add-charge")));
    return bar;
}

// Turns one rule into a tappable tile of icon, texts and chevron. Compact tiles move the branch
// out of the pills to its own line and add an amount for each payment method.
QWidget *TaxManagementScreen::buildRuleTile(const ChargeRuleAdmin &rule, bool compact)
{
    QPointer<TaxManagementModel> guard(m_model);
    auto *tile = new KitPanel(16);
    // The handler keeps its own copy of the rule, as the model's list can be replaced while the
    // tile is on screen. The tap callback cannot await, so the task runs detached.
    tile->setOnTap([guard, rule] { runDetached(taxPageEdit(guard, rule), "taxes: edit"); });
    tile->setObjectName(QStringLiteral("tax-rule-") + rule.id);
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(14, 12, 12, 12);
    row->setSpacing(12);
    row->addWidget(tax_management::chargeIconBox(tax_management::kindIcon(rule.chargeKind), compact), 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    // A name of blanks counts as missing, and the kind's label stands in as the title. That label
    // is also the first pill.
    const QString title = rule.name.trimmed().isEmpty() ? tax_management::kindLabel(rule.chargeKind) : rule.name;
    QLabel *titleLabel = kitWrappedText(title, 14.5, 900, AppColors::of(AppColors::textDark));
    titleLabel->setObjectName(QStringLiteral("tax-rule-title"));
    head->addWidget(titleLabel, 1);
    head->addWidget(tax_management::chargeStatusPill(rule.isActive));
    column->addLayout(head);
    const QString branch = tax_management::branchName(rule, m_model->visibleBranches());
    if (compact)
        column->addWidget(kitWrappedText(branch, 12, 600, AppColors::of(AppColors::textMuted)));
    auto *pills = new QWidget;
    auto *flow = new FlowLayout(6, 6, pills);
    QStringList texts{tax_management::kindLabel(rule.chargeKind), tax_management::paymentMethodsLabel(rule),
                      tax_management::valueLabel(rule)};
    // A wide tile ends up with four pills, the branch last; a compact one has three, because the
    // branch already stands above them.
    if (!compact)
        texts.append(branch);
    for (const QString &text : texts)
        flow->addWidget(tax_management::chargePill(text));
    // Keeps the pill texts readable as one list, without walking the child labels.
    pills->setProperty("pillTexts", texts);
    pills->setObjectName(QStringLiteral("tax-rule-pills"));
    column->addWidget(pills);
    if (compact) {
        const OrderedMap<QString, double> values = tax_management::effectivePaymentValues(rule);
        auto *breakdown = new QWidget;
        auto *chips = new FlowLayout(6, 6, breakdown);
        // Walking chargeMethods rather than the map fixes the order of the chips; a method without
        // a value gets none.
        for (const QString &code : tax_management::chargeMethods) {
            if (!values.contains(code))
                continue;
            auto *chip = new QWidget;
            auto *chipRow = kitRowLayout(chip, 4);
            chipRow->addWidget(new LineIconView(tax_management::methodIcon(code), QColor::fromRgba(AppColors::textMuted), 14));
            chipRow->addWidget(kitWrappedText(tax_management::methodLabel(code) + u' '
                                                  + tax_management::formatChargeAmount(values.value(code), rule.deductionType),
                                              11.5, 700, AppColors::of(AppColors::textSecondary)));
            chips->addWidget(chip);
        }
        column->addWidget(breakdown);
    }
    row->addLayout(column, 1);
    row->addWidget(new LineIconView(LineIcon::chevronRight, QColor::fromRgba(AppColors::textMuted), 18), 0, Qt::AlignVCenter);
    return tile;
}

QWidget *TaxManagementScreen::buildErrorCard()
{
    auto *card = new KitPanel(16);
    card->setObjectName(QStringLiteral("tax-load-error"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(8);
    column->addWidget(new LineIconView(LineIcon::warning, AppColors::of(AppColors::danger), 28), 0, Qt::AlignHCenter);
    // A refused request gets its own title, since "Could not load" would suggest that trying again
    // helps.
    QLabel *title = kitWrappedText(m_model->loadErrorIsForbidden() ? QStringLiteral("Access not available")
                                                                   : QStringLiteral("Could not load charges"),
                                   15, 900, AppColors::of(AppColors::textDark));
    title->setObjectName(QStringLiteral("tax-load-error-title"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QLabel *text = kitWrappedText(errorText(), 12.5, 600, AppColors::of(AppColors::textMuted));
    text->setObjectName(QStringLiteral("tax-load-error-text"));
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    auto *retry = new AppElevatedButton(QStringLiteral("Retry"));
    retry->setObjectName(QStringLiteral("tax-retry"));
    QPointer<TaxManagementModel> guard(m_model);
    // The lambda is not itself a coroutine: it passes the guard by value into taxPageRetry, so the
    // running task does not depend on the lambda's captures.
    retry->setOnPressedAsync([guard]() -> QCoro::Task<void> { return taxPageRetry(guard); });
    column->addWidget(retry, 0, Qt::AlignHCenter);
    return card;
}

QWidget *TaxManagementScreen::buildEmptyCard()
{
    auto *card = new KitPanel(16);
    card->setObjectName(QStringLiteral("tax-empty"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(18, 22, 18, 22);
    column->setSpacing(8);
    column->addWidget(tax_management::chargeIconBox(LineIcon::receipt), 0, Qt::AlignHCenter);
    QLabel *title = kitWrappedText(QStringLiteral("No charges yet."), 15, 900, AppColors::of(AppColors::textDark));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QLabel *text = kitWrappedText(QStringLiteral("Add a tax, fee, or deduction for this branch."), 12.5, 600, AppColors::of(AppColors::textMuted));
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    // The toolbar above the card shows its own add button at the same time, hence a different
    // object name.
    column->addWidget(taxPageAddButton(m_model, QStringLiteral("tax-empty-add")), 0, Qt::AlignHCenter);
    return card;
}

void TaxManagementScreen::resizeEvent(QResizeEvent *event)
{
    // Rebuilds when the width crosses compactBelow: going from 500 to 470 does, going from 500 to
    // 700 does not. Before the first content exists, a resize queues the first build.
    AdaptiveAdminScaffold::resizeEvent(event);
    if (m_rebuildQueued)
        return;
    const int available = m_scroll->viewport()->width();
    if ((available > 0 && available < compactBelow) == m_compact && m_content)
        return;
    // The flag folds a burst of resize events into one rebuild. The zero timer puts that rebuild
    // after the current event, so the content is not replaced in the middle of a layout pass;
    // rebuild then measures the width again.
    m_rebuildQueued = true;
    QPointer<TaxManagementScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->m_rebuildQueued = false;
        self->rebuild();
    });
}
