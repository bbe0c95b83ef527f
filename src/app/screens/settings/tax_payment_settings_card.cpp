/*
 * Draws the payment methods card from a state object and sends user actions back to it. Controls
 * call the state, whose change signal leads to a refresh; that compares a key describing the
 * current arrangement with the last one built. A different key replaces the whole body, while the
 * same key only updates switches, check boxes and chips in place, so text fields keep their
 * cursor. Field texts travel separately: typing goes to the state's draft, and drafts are copied
 * into the fields after a rebuild or when the state replaces them. Anything that alters which
 * controls exist must therefore be part of the key.
 */
#include "screens/settings/tax_payment_settings_card.h"

#include "models/brand_branch_scope.h"
#include "services/restaurant_brand_service.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/app_feedback.h"
#include "widgets/app_skeleton.h"
#include "widgets/kit/kit_accent_icon.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/flow_layout.h"
#include "screens/tax_management/tax_management_kit.h"
#include "widgets/kit/kit_panel.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_clear.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>

namespace {

using PaymentField = TaxPaymentSettingsCardState::TextField;

// Computed once, when the program loads. The accent colour is instead read inside
// kitFollowAppearance callbacks, so tints based on it can be worked out again.
const QColor kPaymentDark = QColor::fromRgba(AppColors::textDark);
const QColor kPaymentMuted = QColor::fromRgba(AppColors::textMuted);
const QColor kPaymentRed = AppColors::of(AppColors::danger);
const QColor kPaymentGreen = AppColors::of(AppColors::success);

// The 9 px margins leave exactly 20 px of the 38 px tile, the size asked of the icon. Without
// auto-fill, a plain child widget would not paint the palette's Window colour and the tint would
// be missing.
QWidget *paymentCardIconTile(LineIcon icon)
{
    auto *tile = new QWidget;
    tile->setFixedSize(38, 38);
    auto *layout = new QHBoxLayout(tile);
    layout->setContentsMargins(9, 9, 9, 9);
    layout->addWidget(kitAccentIconView(icon, 20));
    tile->setAutoFillBackground(true);
    kitFollowAppearance(tile, [tile] {
        QPalette pal = tile->palette();
        pal.setColor(QPalette::Window, AppColors::over(AppColors::accent(), 0.1));
        tile->setPalette(pal);
    });
    return tile;
}

// Icon, title and subtitle, then the trailing part.
QWidget *paymentCardRowHeader(LineIcon icon, const QString &title, const QString &subtitle, QWidget *trailing)
{
    auto *row = new QWidget;
    auto *layout = kitRowLayout(row, 12);
    layout->addWidget(paymentCardIconTile(icon), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(kitWrappedText(title, 14, 800, kPaymentDark));
    texts->addWidget(kitWrappedText(subtitle, 12, 600, kPaymentMuted));
    // The stretch of 1 gives the texts all spare width, which pushes the trailing part to the
    // right end and leaves long subtitles room before they wrap.
    layout->addLayout(texts, 1);
    if (trailing)
        layout->addWidget(trailing, 0, Qt::AlignVCenter);
    return row;
}

// Each entry holds three strings read by position: the label (also the accessible name), the
// placeholder and the suffix of the field's object name. The order here is the order in the grid,
// and showTexts walks the same list, so a field added here is both built and filled.
const QList<std::pair<PaymentField, QStringList>> &paymentCardFields()
{
    static const QList<std::pair<PaymentField, QStringList>> fields = {
        {PaymentField::accountMethodName, {QStringLiteral("Method name"), QStringLiteral("Bank Transfer"), QStringLiteral("accountMethodName")}},
        {PaymentField::accountTitle, {QStringLiteral("Account title"), QStringLiteral("Korvelin Foods"), QStringLiteral("accountTitle")}},
        {PaymentField::accountNumber, {QStringLiteral("Account number"), QStringLiteral("0123456789012"), QStringLiteral("accountNumber")}},
        {PaymentField::bankName, {QStringLiteral("Bank name"), QStringLiteral("Habib Bank"), QStringLiteral("bankName")}},
        {PaymentField::iban, {QStringLiteral("IBAN"), QStringLiteral("Optional"), QStringLiteral("iban")}},
    };
    return fields;
}

// Joins the method and the field's enum number, so a field numbered 2 under ONLINE becomes
// "ONLINE/2". Both the insertion into m_edits and the lookup in showTexts use this function and
// must keep doing so.
QString paymentCardEditKey(const QString &method, PaymentField field)
{
    return method + u'/' + QString::number(int(field));
}

} // namespace

TaxPaymentSettingsCard::TaxPaymentSettingsCard(std::optional<QString> branchId, QList<Branch> branches,
                                               bool maySelectBranch, QWidget *parent)
    : SettingsCardFrame(parent), m_state(new TaxPaymentSettingsCardState(this))
{
    setObjectName(QStringLiteral("settings-payment-methods"));
    // Connected before setInputs and start, so a signal sent during either call is not missed. The
    // closing refresh builds the body if no signal did; if one did and nothing changed since, the
    // key matches and only values are set.
    connect(m_state, &TaxPaymentSettingsCardState::changed, this, &TaxPaymentSettingsCard::refresh);
    connect(m_state, &TaxPaymentSettingsCardState::textsReplaced, this, &TaxPaymentSettingsCard::showTexts);
    connect(m_state, &TaxPaymentSettingsCardState::message, this, [this](const QString &text, bool sensitive) {
        AppFeedback::Options options;
        options.sensitive = sensitive;
        AppFeedback::showSnackBar(this, text, options);
    });
    m_state->setInputs(std::move(branchId), std::move(branches), maySelectBranch);
    m_state->start();
    refresh();
}

// The state is created with this card as its parent, so the base class would delete it only after
// this class's members are gone. Disposing here ends its work while m_edits and the other members
// still exist.
TaxPaymentSettingsCard::~TaxPaymentSettingsCard()
{
    m_state->dispose();
}

void TaxPaymentSettingsCard::setInputs(std::optional<QString> branchId, QList<Branch> branches, bool maySelectBranch)
{
    m_state->setInputs(std::move(branchId), std::move(branches), maySelectBranch);
}

LineIcon TaxPaymentSettingsCard::methodIcon(const QString &code)
{
    // Case and outer spaces do not matter: " card " becomes "CARD". Unknown and empty codes fall
    // through to the receipt.
    const QString key = code.trimmed().toUpper();
    if (key == u"ALL")
        return LineIcon::wallet;
    if (key == u"CASH")
        return LineIcon::payments;
    if (key == u"ONLINE")
        return LineIcon::domain;
    if (key == u"CARD")
        return LineIcon::creditCard;
    return LineIcon::receipt;
}

// Describes which controls the body needs, not their values. Selected branch ids and the saving
// flag are left out on purpose of the key's role: refresh applies both in place, and including
// them would replace the text fields on every chip click or save.
QString TaxPaymentSettingsCard::shapeKey() const
{
    // While loading, the skeleton looks the same whatever the other inputs are, so changes to them
    // cause no rebuild.
    if (m_state->isLoading())
        return QStringLiteral("loading");
    // The column test must stay the same as the one in buildDraftPanel, or a resize could cross
    // the limit without a rebuild. With a padding of 14 the limit is 680 + 28 = 708: a card 707
    // wide gives "one", 708 gives "two".
    QStringList parts{m_state->isLocked() ? QStringLiteral("locked") : QStringLiteral("open"),
                      BrandBranchScope::isMultiBrand(RestaurantBrandService::instance().brands()) ? QStringLiteral("brands")
                                                                                                  : QStringLiteral("brand"),
                      width() >= twoFieldWidth + 2 * padding() ? QStringLiteral("two") : QStringLiteral("one"),
                      settingskit::isDenseSettings(settingskit::settingsWindowWidth(this)) ? QStringLiteral("dense")
                                                                                           : QStringLiteral("roomy")};
    // The name is included as well as the id, so renaming a branch rebuilds its chip, whose label
    // is set only on creation.
    for (const Branch &branch : m_state->branches())
        parts.append(branch.id() + u'=' + branch.name());
    // Both flags decide which controls exist: enabled shows the account fields for ONLINE, and
    // allBranches hides the chips. A draft that is on for some branches adds "ONLINE+on+some".
    for (const QString &method : TaxPaymentSettingsCardState::methods) {
        const auto &draft = m_state->draft(method);
        parts.append(method + (draft.enabled ? u"+on" : u"+off") + (draft.allBranches ? u"+all" : u"+some"));
    }
    return parts.join(u'|');
}

// Entry point for state changes and for resizes. The first call always builds, because m_shape
// starts empty and a key never is.
void TaxPaymentSettingsCard::refresh()
{
    const QString shape = shapeKey();
    if (shape != m_shape) {
        // Stored before rebuilding, so a refresh arriving during the rebuild finds a matching key
        // and does not start a second one.
        m_shape = shape;
        rebuild();
        return;
    }
    // Same controls: only their values change.
    const bool locked = m_state->isLocked();
    for (const QString &method : TaxPaymentSettingsCardState::methods) {
        const auto &draft = m_state->draft(method);
        // Controls are found by the object names given in buildDraftPanel, so the prefixes must
        // match there. The lock needs no handling for the check box, chips and fields, since it is
        // part of the key and changing it rebuilds them.
        if (auto *toggle = findChild<ActiveTogglePill *>(QStringLiteral("payment-toggle-") + method)) {
            toggle->setValue(draft.enabled);
            toggle->setLoading(m_state->isSaving());
            toggle->setTapEnabled(!locked && !m_state->isSaving());
        }
        if (auto *box = findChild<QCheckBox *>(QStringLiteral("payment-all-branches-") + method)) {
            // setChecked emits toggled when the value changes, and that is connected to
            // toggleAllBranches. Unblocked, showing the state's value would flip it again.
            const QSignalBlocker blocker(box);
            box->setChecked(draft.allBranches);
        }
        // Searches all push buttons under the card and keeps those tagged with this method, since
        // the same branch has a separate chip in each method's panel.
        for (QPushButton *chip : findChildren<QPushButton *>()) {
            if (chip->property("paymentMethod").toString() != method)
                continue;
            const QSignalBlocker blocker(chip);
            chip->setChecked(draft.selectedBranchIds.contains(chip->property("branchId").toString()));
        }
    }
}

void TaxPaymentSettingsCard::rebuild()
{
    // The map holds plain pointers into the old body, so it is emptied before that body is
    // retired; otherwise showTexts could reach fields that no longer exist.
    m_edits.clear();
    kitRetire(contentLayout(), m_body);
    if (m_state->isLoading()) {
        auto *skeleton = new QWidget;
        auto *layout = kitColumnLayout(skeleton, 12);
        layout->addWidget(AppSkeleton::tile(40));
        for (int i = 0; i < 3; ++i)
            layout->addWidget(AppSkeleton::block(i == 0 ? 44 : 64));
        m_body = new AppSkeletonScope(skeleton);
        m_body->setObjectName(QStringLiteral("payment-card-skeleton"));
    } else {
        m_body = buildContent();
    }
    contentLayout()->addWidget(m_body);
    // New fields start empty. The drafts already hold what was typed, because each edit is passed
    // to the state, so a rebuild caused by a resize loses no text.
    showTexts();
}

QWidget *TaxPaymentSettingsCard::buildContent()
{
    // Dense windows get tighter spacing, 10 instead of 14. The same test is in the key, so
    // crossing the limit rebuilds with the new value.
    const bool dense = settingskit::isDenseSettings(settingskit::settingsWindowWidth(this));
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("payment-card-content"));
    auto *layout = kitColumnLayout(content, dense ? 10 : 14);

    layout->addWidget(new SettingsSectionTitle(LineIcon::creditCard, QStringLiteral("Payment Methods"),
                                               QStringLiteral("Enable customer payment options and manage online account details.")));
    if (m_state->isLocked()) {
        QLabel *locked = kitWrappedText(QStringLiteral("Select a branch with management access to edit these settings."), 12,
                                        700, kPaymentRed);
        locked->setObjectName(QStringLiteral("payment-card-locked"));
        layout->addWidget(locked);
    }

    // Rounded panels with a fill and a border: the cash notice, the cash row and each method.
    auto *notice = new KitPanel(14);
    kitFollowAppearance(notice, [notice] {
        notice->setFill(AppColors::over(AppColors::accent(), 0.07));
        notice->setBorder(AppColors::over(AppColors::accent(), 0.2));
    });
    auto *noticeLayout = new QHBoxLayout(notice);
    noticeLayout->setContentsMargins(12, 10, 12, 10);
    noticeLayout->setSpacing(10);
    noticeLayout->addWidget(kitAccentIconView(LineIcon::info, 18), 0, Qt::AlignTop);
    noticeLayout->addWidget(
        kitWrappedText(QStringLiteral("Cash on Delivery is mandatory and always enabled. Online and card payments can be "
                                      "switched on when needed."),
                       12, 600, kPaymentDark),
        1);
    layout->addWidget(notice);

    // Fixed content: no switch and no draft, so refresh has nothing to update here.
    auto *cash = new KitPanel(14, Qt::white, QColor::fromRgba(AppColors::borderLight));
    auto *cashLayout = new QVBoxLayout(cash);
    cashLayout->setContentsMargins(12, 12, 12, 12);
    auto *required = new SettingsPill({AppColors::over(kPaymentGreen, 0.1), AppColors::over(kPaymentGreen, 0.3), kPaymentGreen},
                                      QStringLiteral("Required"), std::nullopt, true);
    required->setObjectName(QStringLiteral("payment-cash-required"));
    cashLayout->addWidget(paymentCardRowHeader(methodIcon(QStringLiteral("CASH")), QStringLiteral("Cash on Delivery"),
                                               QStringLiteral("Always available for every branch."), required));
    layout->addWidget(cash);

    for (const QString &method : TaxPaymentSettingsCardState::methods)
        layout->addWidget(buildDraftPanel(method));

    return content;
}

QWidget *TaxPaymentSettingsCard::buildDraftPanel(const QString &method)
{
    const auto &draft = m_state->draft(method);
    const bool locked = m_state->isLocked();
    // The callbacks hold a guarded pointer and a copy of the method, not the draft reference, so
    // one that runs after the state is deleted does nothing.
    QPointer<TaxPaymentSettingsCardState> state(m_state);
    auto *panel = new KitPanel(14, Qt::white, QColor::fromRgba(AppColors::borderLight));
    panel->setObjectName(QStringLiteral("payment-panel-") + method);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    auto *toggle = new ActiveTogglePill(draft.enabled, [state, method] {
        if (state)
            state->toggleEnabled(method);
    });
    toggle->setObjectName(QStringLiteral("payment-toggle-") + method);
    toggle->setAccessibleName(TaxPaymentSettingsCardState::methodLabel(method));
    toggle->setTapEnabled(!locked && !m_state->isSaving());
    toggle->setLoading(m_state->isSaving());
    const bool online = method == u"ONLINE";
    layout->addWidget(paymentCardRowHeader(methodIcon(method), TaxPaymentSettingsCardState::methodLabel(method),
                                           online ? QStringLiteral("Bank or wallet details shown to customers.")
                                                  : QStringLiteral("Card payment availability."),
                                           toggle));

    const bool multiBrand = BrandBranchScope::isMultiBrand(RestaurantBrandService::instance().brands());
    auto *scope = new QCheckBox(multiBrand ? QStringLiteral("Apply to all branches in this brand")
                                           : QStringLiteral("Apply to all branches"));
    scope->setObjectName(QStringLiteral("payment-all-branches-") + method);
    AppTypography::apply(scope, 12.5, 700);
    // Set before toggled is connected, so building the panel does not report a change to the
    // state. The chips below follow the same order.
    scope->setChecked(draft.allBranches);
    scope->setEnabled(!locked);
    connect(scope, &QCheckBox::toggled, this, [state, method] {
        if (state)
            state->toggleAllBranches(method);
    });
    layout->addWidget(scope);

    if (!draft.allBranches) {
        // Branches with a blank id get no chip, as there would be nothing to select by. If none
        // remain, a note replaces the chips.
        QList<Branch> listed;
        for (const Branch &branch : m_state->branches()) {
            if (!branch.id().trimmed().isEmpty())
                listed.append(branch);
        }
        if (listed.isEmpty()) {
            layout->addWidget(kitWrappedText(QStringLiteral("This payment method will apply to the selected branch."), 12,
                                             600, kPaymentMuted));
        } else {
            layout->addWidget(kitWrappedText(QStringLiteral("Branches"), 12, 800, kPaymentDark));
            auto *chips = new QWidget;
            auto *flow = new FlowLayout(8, 8, chips);
            for (const Branch &branch : listed) {
                // The trimmed id serves for the object name, the selection lookup and the toggle
                // alike, so " b1 " is treated as "b1" in all three.
                const QString id = branch.id().trimmed();
                QPushButton *chip = tax_management::branchChip(branch.name(), id,
                                                               QStringLiteral("payment-branch-chip-") + method + u'-' + id);
                chip->setProperty("paymentMethod", method);
                chip->setChecked(draft.selectedBranchIds.contains(id));
                chip->setEnabled(!locked);
                connect(chip, &QPushButton::toggled, this, [state, method, id] {
                    if (state)
                        state->toggleBranch(method, id);
                });
                flow->addWidget(chip);
            }
            layout->addWidget(chips);
        }
    }

    // Only ONLINE has account fields, and only while enabled. For other methods m_edits has no
    // entries, and showTexts skips them.
    if (online && draft.enabled) {
        const bool two = width() >= twoFieldWidth + 2 * padding();
        auto *fields = new QWidget;
        auto *grid = new QGridLayout(fields);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(10);
        int index = 0;
        for (const auto &[field, texts] : paymentCardFields()) {
            auto *block = new QWidget;
            auto *blockLayout = kitColumnLayout(block, 4);
            blockLayout->addWidget(kitWrappedText(texts.at(0), 12, 700, kPaymentDark));
            auto *edit = new QLineEdit;
            edit->setObjectName(QStringLiteral("payment-field-") + method + u'-' + texts.at(2));
            edit->setPlaceholderText(texts.at(1));
            edit->setAccessibleName(texts.at(0));
            edit->setReadOnly(locked);
            edit->setEnabled(!locked);
            edit->setMinimumHeight(40);
            blockLayout->addWidget(edit);
            // A plain copy, because lambdas cannot capture structured bindings before C++20.
            const PaymentField which = field;
            // textEdited fires for user input only, not for setText, so filling the fields from
            // the drafts does not come back as an edit.
            connect(edit, &QLineEdit::textEdited, this, [state, method, which](const QString &typed) {
                if (state)
                    state->editText(method, which, typed);
            });
            // Placing the cursor in a field already counts as an edit.
            const auto touched = [this, state] {
                if (state && !m_muting)
                    state->markDirty();
            };
            // Unlike textEdited, these two signals can also fire when setText moves the cursor or
            // clears a selection. That is why touched checks m_muting, which showTexts raises
            // while it writes.
            connect(edit, &QLineEdit::cursorPositionChanged, this, touched);
            connect(edit, &QLineEdit::selectionChanged, this, touched);
            m_edits.insert(paymentCardEditKey(method, field), edit);
            // In two columns, index 3 lands in row 1, column 1, and the fifth field stands alone
            // in row 2. In one column the index is the row.
            grid->addWidget(block, two ? index / 2 : index, two ? index % 2 : 0);
            ++index;
        }
        layout->addWidget(fields);
    }
    return panel;
}

// Copies the drafts into the fields that exist. Equal texts are skipped because setText would move
// the cursor to the end and drop the selection and undo history. m_muting keeps these writes from
// marking the state dirty.
void TaxPaymentSettingsCard::showTexts()
{
    m_muting = true;
    for (const QString &method : TaxPaymentSettingsCardState::methods) {
        const auto &draft = m_state->draft(method);
        for (const auto &entry : paymentCardFields()) {
            if (QLineEdit *edit = m_edits.value(paymentCardEditKey(method, entry.first))) {
                if (edit->text() != draft.text(entry.first))
                    edit->setText(draft.text(entry.first));
            }
        }
    }
    m_muting = false;
}

// Asks for a refresh on each resize, but the body is replaced only if the key changes, for example
// when the card crosses the two-column limit or the window the dense one.
void TaxPaymentSettingsCard::resizeEvent(QResizeEvent *event)
{
    SettingsCardFrame::resizeEvent(event);
    // Not inside the resize: the new arrangement changes the height being laid out.
    m_refreshNext.request();
}
