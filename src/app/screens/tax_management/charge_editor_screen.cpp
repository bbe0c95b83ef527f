/*
 * Shows the form for one charge rule and keeps it in step with a ChargeEditorModel. Edits go from
 * the widgets to the model's setters, and the model's changed signal runs refresh, which copies
 * the model back into the widgets. buildBody lays out the cards for the current arrangement and
 * leaves many labels empty, so refresh has to follow it. A resize that calls for another
 * arrangement throws the body away and builds a new one, which loses no typed text because the
 * fields are filled from the model. Saving and deleting run as coroutines that close the page only
 * when the model reports success.
 */
#include "screens/tax_management/charge_editor_screen.h"

#include "models/brand_branch_scope.h"
#include "navigation/app_navigator.h"
#include "screen_models/tax_management/tax_management_text.h"
#include "screens/tax_management/tax_management_kit.h"
#include "services/restaurant_brand_service.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/admin_dropdowns.h"
#include "widgets/admin_editor_action_bar.h"
#include "widgets/app_back_button.h"
#include "widgets/app_feedback.h"
#include "widgets/app_header_bar.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/flow_layout.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_panel.h"
#include "widgets/kit/kit_leave_route.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>

namespace {

// A panel with its column layout already in place; the card builders fill it through body() and
// need no margins or spacing of their own.
class ChargeEditorCard : public KitPanel
{
public:
    ChargeEditorCard()
        : KitPanel(16)
    {
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(16, 16, 16, 16);
        m_layout->setSpacing(12);
    }
    QVBoxLayout *body() const { return m_layout; }

private:
    QVBoxLayout *m_layout;
};

// A card heading: icon box and title.
QWidget *chargeEditorHeading(LineIcon icon, const QString &title)
{
    auto *row = new QWidget;
    auto *layout = kitRowLayout(row, 10);
    layout->addWidget(tax_management::chargeIconBox(icon, true));
    layout->addWidget(kitWrappedText(title, 15, 900, AppColors::of(AppColors::textDark)), 1);
    return row;
}

// A row the user taps anywhere on, like its switch.
class ChargeEditorTapRow : public QWidget
{
public:
    // The callback has to be a real function: the release handler calls it without testing for an
    // empty one, and calling an empty std::function throws.
    explicit ChargeEditorTapRow(std::function<void()> onTap)
        : m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }
    void setTapEnabled(bool enabled) { m_enabled = enabled; }

protected:
    // The tap counts on release, not on press, and only for the left button inside the row, so
    // pressing and then sliding off cancels it. A release that doesn't count, or one while taps
    // are disabled, goes to the base class.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (m_enabled && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            // The callback is copied before the call because the tap may change the model and so
            // lead to this row being destroyed. The copy keeps the running function alive, and the
            // handler returns without touching a member afterwards.
            const std::function<void()> tap = m_onTap;
            tap();
            return;
        }
        QWidget::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onTap;
    bool m_enabled = true;
};

// Runs a save or a deletion for the action bar's buttons. The weak pointer is taken by value, so
// it lives in the coroutine's own frame and not in the button's callback, which refresh replaces
// while the task is still running. A page already gone ends the task at once.
QCoro::Task<void> chargeEditorRun(QPointer<ChargeEditorScreen> page, bool deleting)
{
    if (!page)
        co_return;
    QCoro::Task<void> run = deleting ? page->deleteRule() : page->save();
    co_await std::move(run);
}

} // namespace

// The model is created as a child of the page and takes over the rule, the branches and the branch
// id. The order below matters: action bar, then signal connections, then start(), then the body,
// then the first refresh.
ChargeEditorScreen::ChargeEditorScreen(std::optional<ChargeRuleAdmin> rule, QList<Branch> branches,
                                       std::optional<QString> branchId, QWidget *parent)
    : AdaptiveAdminScaffold(parent), m_model(new ChargeEditorModel(std::move(rule), std::move(branches), std::move(branchId), this))
{
    setObjectName(QStringLiteral("charge-editor-screen"));
    auto *bar = new AppHeaderBar;
    bar->setLeading(new AppBackButton);
    const QString title = m_model->isEditing() ? QStringLiteral("Edit Charge") : QStringLiteral("Add Charge");
    bar->titleLabel()->setTextFormat(Qt::RichText);
    bar->titleLabel()->setText(
        title + QStringLiteral("<br><span style=\"font-size:small; font-weight:600; color:%1\">Taxes &amp; Charges</span>").arg(AppColors::css(AppColors::textMuted)));
    // The visible title carries rich text markup for its second line, so the accessible name is
    // set apart to the bare title.
    bar->titleLabel()->setAccessibleName(title);
    setAppBar(bar);
    setShowBranchSwitcher(false);
    setMaxContentWidths(1080, 1220);

    QPointer<ChargeEditorScreen> self(this);
    AdminEditorActionBar::Config config;
    // Made with an empty configuration; refresh supplies the labels, icons and callbacks. It must
    // exist before the model starts, because refresh uses m_actionBar without a null check.
    m_actionBar = new AdminEditorActionBar(config);
    m_actionBar->setObjectName(QStringLiteral("charge-editor-actions"));
    // Framed like every editor's bar: padded off the window's edges over the body's bottom inset.
    setBottomNavigationBar(fixedBottomActionBar(this, m_actionBar));

    connect(m_model, &ChargeEditorModel::changed, this, &ChargeEditorScreen::refresh);
    connect(m_model, &ChargeEditorModel::message, this, [this](const QString &text, int kind) {
        AppFeedback::Options options;
        options.sensitive = kind == ChargeEditorModel::sensitiveMessage;
        AppFeedback::showSnackBar(this, text, options);
    });
    // A changed signal sent during start() already reaches refresh while there is no body yet.
    // That works because the body's widgets are held in lists that are still empty or in null
    // pointers that refresh tests first.
    m_model->start();
    // The width here is the one the widget has before its first real layout. If the final width
    // asks for another arrangement, resizeEvent rebuilds the body.
    m_arrangement = arrangementFor(width());
    buildBody();
    refresh();
}

ChargeEditorScreen::~ChargeEditorScreen()
{
    // The model is still alive here: as a child of the page it is deleted later, when the QObject
    // base is destroyed.
    m_model->dispose();
}

// The width matters only on tablets and larger; anything else gets the phone layout however wide
// it is. With the limit at 760, a width of 759 gives stacked and 760 gives sideBySide.
ChargeEditorScreen::Arrangement ChargeEditorScreen::arrangementFor(int width) const
{
    if (!isTablet(this))
        return Arrangement::phone;
    return width >= sideBySideFrom ? Arrangement::sideBySide : Arrangement::stacked;
}

// Builds the body for m_arrangement, which has to be set beforehand. The lists and pointers to the
// previous body's widgets are emptied first, so that refresh afterwards touches only the new ones.
void ChargeEditorScreen::buildBody()
{
    m_statusTitles.clear();
    m_statusNames.clear();
    m_statusPills.clear();
    m_activeToggles.clear();
    m_methodSubtitles.clear();
    m_methodFields.clear();
    // The chips' host is new as well. With the old shape kept, refreshChips would find nothing
    // changed and leave the new host empty. A real shape starts with "all" or "some", so it never
    // equals the cleared string.
    m_chipsShape.clear();
    m_valuesHeading = nullptr;
    m_valuesSubtitle = nullptr;
    m_valuesPill = nullptr;
    m_allSwitch = nullptr;
    m_allLabel = nullptr;
    m_allNote = nullptr;
    m_chipsHost = nullptr;
    m_kind = nullptr;
    m_valueType = nullptr;
    m_name = nullptr;
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("charge-editor-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    // The bottom margin grows by the action bar's inset, so the last card can be scrolled clear of
    // the bar.
    column->setContentsMargins(12, 12, 12, 12 + int(fixedActionBottomInset(this)));
    column->setSpacing(12);
    switch (m_arrangement) {
    case Arrangement::phone:
        column->addWidget(buildStatusCard(true));
        column->addWidget(buildDetailsCard(true));
        column->addWidget(buildScopeCard());
        break;
    case Arrangement::stacked:
        column->addWidget(buildStatusCard(false));
        column->addWidget(buildDetailsCard(false));
        column->addWidget(buildScopeCard());
        break;
    case Arrangement::sideBySide: {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        // Details and side column share the width 6 to 5. A row of 736 pixels has 724 left after
        // the 12 pixel gap, which gives about 395 to the details and 329 to the side, as far as
        // minimum sizes allow. Top alignment keeps the details card at its own height when the
        // side column is taller.
        row->addWidget(buildDetailsCard(false), 6, Qt::AlignTop);
        auto *side = new QVBoxLayout;
        side->setSpacing(12);
        side->addWidget(buildStatusCard(false));
        side->addWidget(buildScopeCard());
        side->addStretch(1);
        row->addLayout(side, 5);
        column->addLayout(row);
        break;
    }
    }
    column->addStretch(1);
    // QScrollArea::setWidget turns on the content's background filling, so the call that turns it
    // off again has to come after this one.
    scroll->setWidget(content);
    // The scroll area fills its widget by default; the page's background shows through instead.
    content->setAutoFillBackground(false);
    m_content = content;
    setBody(scroll);
}

QWidget *ChargeEditorScreen::buildStatusCard(bool hero)
{
    auto *card = new ChargeEditorCard;
    card->setObjectName(hero ? QStringLiteral("charge-hero-card") : QStringLiteral("charge-status-card"));
    if (!hero)
        card->body()->addWidget(kitWrappedText(QStringLiteral("Status"), 15, 900, AppColors::of(AppColors::textDark)));
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    if (hero)
        row->addWidget(tax_management::chargeIconBox(tax_management::kindIcon(m_model->chargeKind())), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *title = kitWrappedText(QString(), 14, 900, AppColors::of(AppColors::textDark));
    title->setObjectName(QStringLiteral("charge-status-title"));
    QLabel *name = kitWrappedText(QString(), 12.5, 600, AppColors::of(AppColors::textMuted));
    name->setObjectName(QStringLiteral("charge-status-name"));
    texts->addWidget(title);
    texts->addWidget(name);
    row->addLayout(texts, 1);
    QPointer<ChargeEditorModel> model(m_model);
    // The callback reads the model at the moment of the tap and flips that value, so it doesn't
    // depend on what the pill shows. It does nothing during a save or a deletion, or once the
    // model is gone.
    auto *toggle = new ActiveTogglePill(m_model->isActive(), [model] {
        if (model && !model->isSaving() && !model->isDeleting())
            model->setActive(!model->isActive());
    });
    toggle->setObjectName(QStringLiteral("charge-active-toggle"));
    toggle->setAccessibleName(QStringLiteral("Active charge"));
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    card->body()->addLayout(row);
    auto *pills = new QWidget;
    pills->setObjectName(QStringLiteral("charge-status-pills"));
    // The layout installs itself on the widget. refresh casts this widget's layout to FlowLayout
    // without a check, so the two must be changed together.
    new FlowLayout(6, 6, pills);
    card->body()->addWidget(pills);
    m_statusTitles.append(title);
    m_statusNames.append(name);
    m_statusPills.append(pills);
    m_activeToggles.append(toggle);
    // refresh reads this property to choose the title's words: the hero card says whether a charge
    // is being added or edited, the plain one whether it is active.
    if (hero)
        title->setProperty("hero", true);
    return card;
}

QWidget *ChargeEditorScreen::buildDetailsCard(bool phone)
{
    auto *card = new ChargeEditorCard;
    card->setObjectName(QStringLiteral("charge-details-card"));
    card->body()->addWidget(chargeEditorHeading(tax_management::kindIcon(m_model->chargeKind()), QStringLiteral("Charge Setup")));
    QPointer<ChargeEditorModel> model(m_model);

    card->body()->addWidget(kitWrappedText(QStringLiteral("Charge name"), 12, 800, AppColors::of(AppColors::textDark)));
    auto *name = new QLineEdit(m_model->name());
    name->setObjectName(QStringLiteral("charge-name"));
    name->setAccessibleName(QStringLiteral("Charge name"));
    name->setMinimumHeight(42);
    // textEdited fires for the user's typing only, so text set by code would not be sent to the
    // model.
    connect(name, &QLineEdit::textEdited, this, [model](const QString &typed) {
        if (model)
            model->setName(typed);
    });
    m_name = name;
    card->body()->addWidget(name);

    auto *choosers = new QBoxLayout(phone ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    choosers->setSpacing(12);
    // Builds one of the two dropdowns. The kind flag picks both the label lookup and the model
    // setter, and the entries keep the raw code as their value, so the model receives the code and
    // not the label. The outer lambda may capture by reference because it is used only within this
    // method; the change callback outlives it and so copies what it needs.
    const auto addChooser = [&](const QString &label, const QString &objectName, const QStringList &codes, bool kind) {
        auto *field = new AppDropdownButtonFormField;
        field->setDecoration({label, QString(), QString()});
        AppDropdownButton *button = field->dropdown();
        button->setObjectName(objectName);
        button->setAccessibleName(label);
        QList<AppDropdownEntry> entries;
        for (const QString &code : codes)
            entries.append({code, kind ? tax_management::kindLabel(code) : tax_management::valueTypeLabel(code)});
        button->setEntries(entries);
        button->setMenuMaxHeight(280);
        button->setItemHeight(48);
        button->setOnChanged([model, kind](const QVariant &value) {
            if (!model)
                return;
            if (kind)
                model->setChargeKind(value.toString());
            else
                model->setDeductionType(value.toString());
        });
        choosers->addWidget(field, 1);
        return button;
    };
    m_kind = addChooser(QStringLiteral("Charge type"), QStringLiteral("charge-kind"), tax_management::chargeKinds, true);
    m_valueType = addChooser(QStringLiteral("Value type"), QStringLiteral("charge-value-type"), tax_management::valueTypes, false);
    card->body()->addLayout(choosers);

    auto *valuesHead = new QHBoxLayout;
    auto *valuesTexts = new QVBoxLayout;
    m_valuesHeading = kitWrappedText(QString(), 13.5, 900, AppColors::of(AppColors::textDark));
    valuesTexts->addWidget(m_valuesHeading);
    // Only the phone layout has the subtitle and the pill. On the others both pointers stay null,
    // and refresh takes the missing subtitle as the sign to put the unit into the heading.
    if (phone) {
        m_valuesSubtitle = kitWrappedText(QString(), 12, 600, AppColors::of(AppColors::textMuted));
        valuesTexts->addWidget(m_valuesSubtitle);
    }
    valuesHead->addLayout(valuesTexts, 1);
    if (phone) {
        m_valuesPill = kitWrappedText(QString(), 11.5, 800, AppColors::of(AppColors::textSecondary));
        valuesHead->addWidget(m_valuesPill, 0, Qt::AlignVCenter);
    }
    card->body()->addLayout(valuesHead);

    // Digits, an optional point and at most two decimals. "12.5", ".75" and an empty field pass,
    // while "1.234" and "-5" can't be typed. The validator matches the whole text, so the pattern
    // needs no anchors.
    static const QRegularExpression amountPattern(QStringLiteral("[0-9]*\\.?[0-9]{0,2}"));
    for (const QString &method : tax_management::chargeMethods) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(kitAccentIconView(tax_management::methodIcon(method), 20), 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(kitWrappedText(tax_management::methodLabel(method), 13, 800, AppColors::of(AppColors::textDark)));
        QLabel *subtitle = kitWrappedText(QString(), 11.5, 600, AppColors::of(AppColors::textMuted));
        texts->addWidget(subtitle);
        m_methodSubtitles.insert(method, subtitle);
        row->addLayout(texts, 1);
        auto *field = new QLineEdit(m_model->methodValue(method));
        field->setObjectName(QStringLiteral("charge-value-") + method);
        field->setAccessibleName(tax_management::methodLabel(method) + QStringLiteral(" value"));
        field->setPlaceholderText(QStringLiteral("0"));
        field->setAlignment(Qt::AlignRight);
        field->setFixedWidth(phone ? 92 : 116);
        field->setMinimumHeight(40);
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        field->setValidator(new QRegularExpressionValidator(amountPattern, field));
        // Connected after the field got its starting text, so filling it from the model does not
        // write the value back. Unlike the name field, this one also reports changes made by code.
        connect(field, &QLineEdit::textChanged, this, [model, method](const QString &text) {
            if (model)
                model->setMethodValue(method, text);
        });
        m_methodFields.insert(method, field);
        row->addWidget(field, 0, Qt::AlignVCenter);
        card->body()->addLayout(row);
    }
    return card;
}

QWidget *ChargeEditorScreen::buildScopeCard()
{
    auto *card = new ChargeEditorCard;
    card->setObjectName(QStringLiteral("charge-scope-card"));
    card->body()->addWidget(chargeEditorHeading(LineIcon::storefront, QStringLiteral("Branch Scope")));
    QPointer<ChargeEditorModel> model(m_model);
    // One callback serves both the row and its switch, so they follow the same rule: flip the
    // model's current value, unless a save or a deletion is running.
    const auto flip = [model] {
        if (model && !model->isSaving() && !model->isDeleting())
            model->setAllBranches(!model->allBranches());
    };
    auto *row = new ChargeEditorTapRow(flip);
    row->setObjectName(QStringLiteral("charge-all-branches-row"));
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    m_allLabel = kitWrappedText(QString(), 13, 800, AppColors::of(AppColors::textDark));
    m_allNote = kitWrappedText(QString(), 12, 600, AppColors::of(AppColors::textMuted));
    texts->addWidget(m_allLabel);
    texts->addWidget(m_allNote);
    rowLayout->addLayout(texts, 1);
    m_allSwitch = new ActiveTogglePill(m_model->allBranches(), flip);
    m_allSwitch->setObjectName(QStringLiteral("charge-all-branches"));
    rowLayout->addWidget(m_allSwitch, 0, Qt::AlignVCenter);
    card->body()->addWidget(row);
    m_chipsHost = new QWidget;
    m_chipsHost->setObjectName(QStringLiteral("charge-branch-chips"));
    new QVBoxLayout(m_chipsHost);
    m_chipsHost->layout()->setContentsMargins(0, 0, 0, 0);
    card->body()->addWidget(m_chipsHost);
    return card;
}

// Copies the model's state into the widgets and can run at any time, as often as needed. It leaves
// the text of the input fields alone, so the cursor and a half-typed number survive. Only the
// pills, and the chips when their shape changes, are made anew.
void ChargeEditorScreen::refresh()
{
    const bool busy = m_model->isSaving() || m_model->isDeleting();
    const QString kind = m_model->chargeKind();
    const QString type = m_model->deductionType();
    // A blank name falls back to the hint for the charge kind: "  Service  " is shown as
    // "Service", and a name of spaces only shows the hint. The model's own name is not changed.
    const QString shownName = m_model->name().trimmed().isEmpty() ? tax_management::nameHint(kind) : m_model->name().trimmed();
    for (const QPointer<QLabel> &title : std::as_const(m_statusTitles)) {
        if (!title)
            continue;
        if (title->property("hero").toBool())
            title->setText(m_model->isEditing() ? QStringLiteral("Edit Charge") : QStringLiteral("Add Charge"));
        else
            title->setText(m_model->isActive() ? QStringLiteral("Active charge") : QStringLiteral("Inactive charge"));
    }
    for (const QPointer<QLabel> &name : std::as_const(m_statusNames)) {
        if (name)
            name->setText(shownName);
    }
    for (const QPointer<QWidget> &pills : std::as_const(m_statusPills)) {
        if (!pills)
            continue;
        auto *flow = static_cast<FlowLayout *>(pills->layout());
        // takeAt hands the item over to the caller, and a layout item does not own its widget, so
        // both have to be deleted here.
        while (QLayoutItem *item = flow->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const QStringList texts{m_model->isActive() ? QStringLiteral("Active") : QStringLiteral("Inactive"),
                                tax_management::kindLabel(kind), QStringLiteral("All methods"), tax_management::valueTypeLabel(type)};
        flow->addWidget(tax_management::chargeStatusPill(m_model->isActive()));
        // Starts at 1 because the first text, the active state, is already shown by the status
        // pill. The property still holds all four texts in order.
        for (qsizetype i = 1; i < texts.size(); ++i)
            flow->addWidget(tax_management::chargePill(texts.at(i)));
        pills->setProperty("pillTexts", texts);
    }
    for (const QPointer<ActiveTogglePill> &toggle : std::as_const(m_activeToggles)) {
        if (!toggle)
            continue;
        toggle->setValue(m_model->isActive());
        toggle->setTapEnabled(!busy);
    }
    // A current value outside the list shows as the first item.
    if (m_kind)
        m_kind->setValue(QVariant(tax_management::chargeKinds.contains(kind) ? kind : tax_management::chargeKinds.first()));
    if (m_valueType)
        m_valueType->setValue(QVariant(tax_management::valueTypes.contains(type) ? type : tax_management::valueTypes.first()));
    if (m_name && m_name->placeholderText() != tax_management::nameHint(kind))
        m_name->setPlaceholderText(tax_management::nameHint(kind));
    const bool percentage = type == u"PERCENTAGE";
    if (m_valuesHeading)
        m_valuesHeading->setText(m_valuesSubtitle ? QStringLiteral("Payment values")
                                                  : (percentage ? QStringLiteral("Percent by payment method")
                                                                : QStringLiteral("Amount by payment method")));
    if (m_valuesSubtitle)
        m_valuesSubtitle->setText(percentage ? QStringLiteral("Set percent for each method") : QStringLiteral("Set amount for each method"));
    if (m_valuesPill)
        m_valuesPill->setText(percentage ? QStringLiteral("0-100%") : QStringLiteral("PKR"));
    for (auto it = m_methodSubtitles.cbegin(); it != m_methodSubtitles.cend(); ++it) {
        if (it.value())
            it.value()->setText(percentage ? QStringLiteral("Percentage value") : QStringLiteral("Fixed amount"));
    }
    const bool multiBrand = BrandBranchScope::isMultiBrand(RestaurantBrandService::instance().brands());
    if (m_allLabel)
        m_allLabel->setText(multiBrand ? QStringLiteral("Apply to all branches in this brand") : QStringLiteral("Apply to all branches"));
    if (m_allNote) {
        m_allNote->setText(!m_model->allBranches() ? QStringLiteral("Select one or more branches below.")
                                                   : (multiBrand ? QStringLiteral("This rule will apply to the selected brand only.")
                                                                 : QStringLiteral("This rule will apply everywhere.")));
    }
    if (m_allSwitch) {
        m_allSwitch->setValue(m_model->allBranches());
        m_allSwitch->setTapEnabled(!busy);
    }
    // The row is not kept in a member, so it is looked up by the object name given in
    // buildScopeCard; the two names must stay equal.
    if (auto *row = findChild<ChargeEditorTapRow *>(QStringLiteral("charge-all-branches-row")))
        row->setTapEnabled(!busy);
    refreshChips();

    QPointer<ChargeEditorScreen> self(this);
    AdminEditorActionBar::Config config;
    config.title = m_model->isEditing() ? QStringLiteral("Edit charge") : QStringLiteral("Create charge");
    config.subtitle = QStringLiteral("Save charge amounts and branch availability.");
    config.primaryLabel = m_model->isEditing() ? QStringLiteral("Save Charge") : QStringLiteral("Add Charge");
    config.primaryIcon = LineIcons::icon(LineIcon::check, QColor::fromRgba(AppColors::textDark), 18);
    config.primaryBusy = m_model->isSaving();
    // The configuration is new on each refresh, so while the model is busy both buttons are left
    // without a callback and a second save or deletion can't be started from the bar. The busy
    // flags are separate, so only the button whose work is running is marked.
    if (!busy)
        config.onPrimary = [self] { runDetached(chargeEditorRun(self, false), "charge editor: save"); };
    if (m_model->isEditing()) {
        config.secondaryLabel = QStringLiteral("Delete");
        config.secondaryIcon = LineIcons::icon(LineIcon::close, AppColors::of(AppColors::danger), 18);
        config.destructive = true;
        config.secondaryBusy = m_model->isDeleting();
        if (!busy)
            config.onSecondary = [self] { runDetached(chargeEditorRun(self, true), "charge editor: delete"); };
    }
    m_actionBar->setConfig(config);
}

// Rebuilds the chips only when the branch list or the all-branches choice differs from last time;
// otherwise it just updates their checked and enabled state.
void ChargeEditorScreen::refreshChips()
{
    if (!m_chipsHost)
        return;
    const bool busy = m_model->isSaving() || m_model->isDeleting();
    QStringList shapeParts{m_model->allBranches() ? QStringLiteral("all") : QStringLiteral("some")};
    for (const Branch &branch : m_model->branches())
        shapeParts.append(branch.id() + u'=' + branch.name());
    // For branches b1 "Main" and b2 "Mall" with the choice off, the shape is
    // "some|b1=Main|b2=Mall". The selected ids are left out on purpose of the comparison: ticking
    // a chip changes its state, not the shape, so the chip is not replaced under the user's
    // pointer.
    const QString shape = shapeParts.join(u'|');
    if (shape != m_chipsShape) {
        m_chipsShape = shape;
        QLayout *layout = m_chipsHost->layout();
        while (QLayoutItem *item = layout->takeAt(0)) {
            if (QWidget *widget = item->widget()) {
                // Deletion waits for the event loop, since a chip may still be sending its toggled
                // signal when the change arrives here. Hiding takes the old widgets off the screen
                // in the meantime.
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
        if (!m_model->allBranches()) {
            layout->addWidget(kitWrappedText(QStringLiteral("Branches"), 12, 800, AppColors::of(AppColors::textDark)));
            auto *chips = new QWidget;
            auto *flow = new FlowLayout(8, 8, chips);
            QPointer<ChargeEditorModel> model(m_model);
            for (const Branch &branch : m_model->branches()) {
                // The trimmed id is used for the chip, its object name and the model call alike. A
                // branch with a blank id gets no chip, as nothing could be selected by it.
                const QString id = branch.id().trimmed();
                if (id.isEmpty())
                    continue;
                QPushButton *chip = tax_management::branchChip(branch.name(), id, QStringLiteral("charge-branch-") + id);
                connect(chip, &QPushButton::toggled, this, [model, id] {
                    if (model)
                        model->toggleBranch(id);
                });
                flow->addWidget(chip);
            }
            layout->addWidget(chips);
        }
    }
    for (QPushButton *chip : m_chipsHost->findChildren<QPushButton *>()) {
        // toggled also fires for setChecked, and its handler flips the branch in the model.
        // Without the blocker, showing a selected branch as checked would toggle it straight back.
        const QSignalBlocker blocker(chip);
        chip->setChecked(m_model->branchIds().contains(chip->property("branchId").toString()));
        chip->setEnabled(!busy);
    }
}

// The page may be destroyed while the model is saving, so after the wait only local variables are
// used until the weak pointer has been tested. If the model reports false, the page stays open
// with its input.
QCoro::Task<void> ChargeEditorScreen::save()
{
    QPointer<ChargeEditorScreen> self(this);
    QCoro::Task<bool> run = m_model->save();
    const bool saved = co_await std::move(run);
    if (saved && self)
        self->closeSaved();
}

QCoro::Task<void> ChargeEditorScreen::deleteRule()
{
    QPointer<ChargeEditorScreen> self(this);
    QCoro::Task<bool> run = m_model->deleteRule();
    const bool deleted = co_await std::move(run);
    if (deleted && self)
        self->closeSaved();
}

// The common end of save and deleteRule. Both answer true, so whoever opened the page can't tell
// from the answer which of the two happened.
void ChargeEditorScreen::closeSaved()
{
    kitLeaveOwnRoute(this, m_closed, QVariant(true));
}

void ChargeEditorScreen::resizeEvent(QResizeEvent *event)
{
    AdaptiveAdminScaffold::resizeEvent(event);
    // At most one rebuild is waiting at a time, and a resize within the same arrangement costs
    // nothing.
    if (m_relayoutQueued || arrangementFor(event->size().width()) == m_arrangement)
        return;
    // Not inside the resize: the new arrangement replaces the body being laid out.
    m_relayoutQueued = true;
    QPointer<ChargeEditorScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->m_relayoutQueued = false;
        // The width is read again because it may have moved on since the resize. Going from 700 to
        // 800 and back to 740 before the timer fires ends in stacked again, and nothing is
        // rebuilt.
        const Arrangement wanted = self->arrangementFor(self->width());
        if (wanted == self->m_arrangement)
            return;
        // The arrangement is set first because buildBody reads it, and refresh comes last because
        // it fills the labels buildBody leaves empty.
        self->m_arrangement = wanted;
        self->buildBody();
        self->refresh();
    });
}
