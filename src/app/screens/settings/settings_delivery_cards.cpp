/*
 * Builds the settings cards for delivery radius, fee, order modes and minimum order, and the bar
 * that saves them. The cards keep no setting of their own: input goes to the SettingsScreenModel,
 * and refresh() reads the model back into the widgets. The constructors call refresh() once and
 * connect no signal to it, so a card's owner has to call it after the model changes. Editable text
 * takes a second path, the model's textChanged signal, and a flag marks text written by code so
 * that it is not taken for a finished edit. The save bar knows no model and works from a save
 * function and three flags.
 */
#include "screens/settings/settings_delivery_cards.h"

#include "models/brand_branch_scope.h"
#include "services/admin_access.h"
#include "services/restaurant_brand_service.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/helper/pkr_money.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/kit/kit_accent_icon.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_focused_wheel_slider.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QSlider>

#include <cmath>
#include <optional>

namespace {

using SettingsField = SettingsScreenModel::TextField;

// The colour is set through the palette's WindowText role, so the label needs no style sheet of
// its own.
QLabel *settingsCardsMuted(const QString &text, double size, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    AppTypography::apply(label, size, 600);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::textMuted));
    label->setPalette(pal);
    return label;
}

// The pill's own colour; none (an invalid colour) stands for the accent of the moment.
constexpr const char *kPillColourProperty = "settingsPillColour";

// Reads the colour from the pill's property and not from a parameter, so the same function serves
// a new value and a change of appearance. The fill takes the colour at 0.10 and the border at
// 0.30, and the text colour is chosen against that same fill.
void settingsCardsStylePill(QLabel *pill)
{
    // A property that was never set yields an invalid colour, so a new pill starts in the accent.
    const QColor own = pill->property(kPillColourProperty).value<QColor>();
    const QColor color = own.isValid() ? own : AppColors::accent();
    pill->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border: 1px solid %3; border-radius: 11px; }")
                            .arg(AppColors::over(color, 0.10).name(), AppColors::inkOn(color, {AppColors::over(color, 0.10)}).name(),
                                 AppColors::over(color, 0.30).name()));
}

// A pill whose text and colours change: a rounded label. One in the accent takes each new
// palette while it lives, with the text it shows.
QLabel *settingsCardsPill(QWidget *parent)
{
    auto *pill = new QLabel(parent);
    AppTypography::apply(pill, 12, 800);
    pill->setAlignment(Qt::AlignCenter);
    pill->setContentsMargins(10, 4, 10, 4);
    kitFollowAppearance(pill, [pill] { settingsCardsStylePill(pill); });
    return pill;
}

// `text` on the pill in `color`, or without one in the accent.
void settingsCardsPaintPill(QLabel *pill, const QString &text, const std::optional<QColor> &color = std::nullopt)
{
    pill->setText(text);
    pill->setAccessibleName(text);
    // The property must be set before the styling call, which reads it. Passing no colour stores
    // an invalid one and so clears a colour left from an earlier call.
    pill->setProperty(kPillColourProperty, color.value_or(QColor()));
    settingsCardsStylePill(pill);
}

// A row: icon, title with subtitle, and the switch at the right.
QWidget *settingsCardsSwitchRow(LineIcon icon, const QString &title, const QString &subtitle, ActiveTogglePill *toggle,
                                QLabel **titleOut, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    layout->addWidget(kitAccentIconView(icon, 22, row), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *titleLabel = new QLabel(title, row);
    AppTypography::apply(titleLabel, 14, 800);
    texts->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        QLabel *sub = settingsCardsMuted(subtitle, 12, row);
        sub->setWordWrap(true);
        texts->addWidget(sub);
    }
    layout->addLayout(texts, 1);
    // The callers create the switch without a parent; from here on the row owns it and deletes it.
    toggle->setParent(row);
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    // Callers whose title is filled in later ask for the label; the others pass null.
    if (titleOut)
        *titleOut = titleLabel;
    return row;
}

// Digits with at most one point and at most two decimals; other input is refused.
QValidator *settingsCardsMoneyValidator(QObject *parent)
{
    // Accepts an empty text, "12.", ".5" and "12.50"; refuses "1.234" and "1,5". Every part is
    // optional, so any text that can be typed is also a complete match and the validator never
    // holds back editingFinished. The \z anchors at the very end, where $ would also match before
    // a final line break.
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9]*\\.?[0-9]{0,2}\\z")), parent);
}

// Asks the brand service on each call, so the wording in the cards follows the brand list at the
// time of their refresh().
bool settingsCardsMultiBrand()
{
    return BrandBranchScope::isMultiBrand(RestaurantBrandService::instance().brands());
}

} // namespace

// ---- Active Radius ----------------------------------------------------------------------------------

QString SettingsRadiusCard::formatKm(double km)
{
    // Whole kilometres are shown without decimals and others with one, so 7 stays whole and 7.5
    // reads "7.5". One decimal is exact for the slider's half-kilometre stops.
    if (std::fmod(km, 1.0) == 0)
        return PkrMoney::majorText(km, 0);
    return QString::number(km, 'f', 1);
}

SettingsRadiusCard::SettingsRadiusCard(SettingsScreenModel *model, QWidget *parent)
    : SettingsCardFrame(parent), m_model(model)
{
    setObjectName(QStringLiteral("settings-radius-card"));
    // An empty holder in the title for the pill, which refresh() replaces whenever its text
    // changes.
    m_trailing = new QWidget;
    auto *trailingLayout = new QHBoxLayout(m_trailing);
    trailingLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout()->addWidget(new SettingsSectionTitle(LineIcon::radar, QStringLiteral("Active Radius"),
                                                        QStringLiteral("Set delivery radius for this branch (3–15 km)."),
                                                        m_trailing));
    auto *panel = new QWidget(this);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 4, 0, 0);
    auto *reachRow = new QHBoxLayout;
    auto *reachTitle = new QLabel(QStringLiteral("Delivery reach"), panel);
    AppTypography::apply(reachTitle, 13, 700);
    m_reach = new QLabel(panel);
    m_reach->setObjectName(QStringLiteral("settings-radius-reach"));
    AppTypography::apply(m_reach, 13, 800);
    reachRow->addWidget(reachTitle);
    reachRow->addStretch(1);
    reachRow->addWidget(m_reach);
    panelLayout->addLayout(reachRow);
    m_slider = new KitFocusedWheelSlider(panel);
    m_slider->setObjectName(QStringLiteral("settings-radius-slider"));
    m_slider->setAccessibleName(QStringLiteral("Delivery radius"));
    // One stop per half kilometre: 24 steps from 3 to 15.
    m_slider->setRange(6, 30);
    // The slider counts half kilometres, so an arrow key moves 0.5 km and a page step 1 km.
    m_slider->setSingleStep(1);
    m_slider->setPageStep(2);
    panelLayout->addWidget(m_slider);
    auto *ends = new QHBoxLayout;
    ends->addWidget(settingsCardsMuted(QStringLiteral("3 km"), 11.5, panel));
    ends->addStretch(1);
    ends->addWidget(settingsCardsMuted(QStringLiteral("15 km"), 11.5, panel));
    panelLayout->addLayout(ends);
    contentLayout()->addWidget(panel);
    // Connected after setRange(), which lifts the slider from 0 to 6 and would otherwise send 3 km
    // to the model. Dividing by 2.0 keeps the half: stop 15 gives 7.5 km, where integer division
    // would give 7.
    connect(m_slider, &QSlider::valueChanged, this, [this](int halves) {
        if (m_model)
            m_model->moveRadius(halves / 2.0);
    });
    refresh();
}

// Shows the model's radius in the pill, the percentage and the slider. It only reads the model,
// and with the model gone the widgets stay as they are.
void SettingsRadiusCard::refresh()
{
    if (!m_model)
        return;
    // The clamp is for display alone; a stored radius outside 3 to 15 is not changed by it.
    const double shown = std::clamp(m_model->deliveryRadiusKm(), 3.0, 15.0);
    // The position within the 12 km between the ends: 9 km gives (9 - 3) / 12 = 0.5, shown as 50%.
    const double reach = std::clamp((shown - 3) / 12, 0.0, 1.0);
    const QString kmText = formatKm(shown) + QStringLiteral(" km");
    // The pill is made anew only when its text differs, so a refresh that changes nothing keeps
    // the widget. The old pill is deleted first, which also takes it out of the layout, so the
    // holder has at most one.
    if (!m_pill || m_pill->text() != kmText) {
        delete m_pill;
        m_pill = new SettingsPill({}, kmText, LineIcon::radar, false, m_trailing);
        m_pill->setObjectName(QStringLiteral("settings-radius-pill"));
        // The colours are computed inside the callback, so a new accent gives new colours and not
        // those from the pill's creation.
        kitFollowAppearance(m_pill, [pill = m_pill] {
            pill->setLook({AppColors::over(AppColors::accent(), 0.10), AppColors::over(AppColors::accent(), 0.3),
                           AppColors::accentInk()});
        });
        m_trailing->layout()->addWidget(m_pill);
    }
    m_reach->setText(QStringLiteral("%1%").arg(std::lround(reach * 100)));
    // setValue() emits valueChanged, which would write the rounded stop back to the model. A
    // stored 7.3 km becomes lround(14.6) = 15, and without the blocker a mere refresh would turn
    // it into 7.5 km.
    const QSignalBlocker quiet(m_slider);
    m_slider->setValue(int(std::lround(shown * 2)));
    m_slider->setEnabled(m_model->selectedBranchId().has_value());
}

// ---- Delivery Fee -----------------------------------------------------------------------------------

SettingsDeliveryFeeCard::SettingsDeliveryFeeCard(SettingsScreenModel *model, QWidget *parent)
    : SettingsCardFrame(parent), m_model(model)
{
    setObjectName(QStringLiteral("settings-fee-card"));
    m_pillLabel = settingsCardsPill(this);
    m_pillLabel->setObjectName(QStringLiteral("settings-fee-pill"));
    contentLayout()->addWidget(new SettingsSectionTitle(LineIcon::scooter, QStringLiteral("Delivery Fee"),
                                                        QStringLiteral("Set initial km, initial rate and rate per km."),
                                                        m_pillLabel));
    auto *fields = new QWidget(this);
    m_fields = new QGridLayout(fields);
    m_fields->setContentsMargins(0, 4, 0, 0);
    m_fields->setHorizontalSpacing(10);
    m_fields->setVerticalSpacing(8);
    contentLayout()->addWidget(fields);
    // The order of these calls fixes the order of m_fieldBlocks, from which resizeEvent() derives
    // each block's column or row.
    addField(SettingsField::initialKmCtrl, QStringLiteral("Initial Km"), QStringLiteral("3.0"), QString(),
             QStringLiteral("km"), QStringLiteral("settings-fee-initial-km"));
    addField(SettingsField::deliveryFeeCtrl, QStringLiteral("Initial Rate"), QStringLiteral("0"), QStringLiteral("PKR "),
             QString(), QStringLiteral("settings-fee-initial-rate"));
    addField(SettingsField::ratePerKmCtrl, QStringLiteral("Rate Per Km"), QStringLiteral("0"), QStringLiteral("PKR "),
             QStringLiteral("/km"), QStringLiteral("settings-fee-rate-per-km"));
    m_summary = settingsCardsMuted(QString(), 12.5, this);
    m_summary->setObjectName(QStringLiteral("settings-fee-summary"));
    m_summary->setWordWrap(true);
    contentLayout()->addWidget(m_summary);
    // The signal also reports fields that belong to other cards. showText() finds no edit for
    // those and returns.
    connect(model, &SettingsScreenModel::textChanged, this, [this](SettingsScreenModel::TextField field) {
        showText(field);
    });
    // textChanged tells only of later changes, so the present texts are fetched once here.
    for (SettingsField field : {SettingsField::initialKmCtrl, SettingsField::deliveryFeeCtrl, SettingsField::ratePerKmCtrl})
        showText(field);
    refresh();
}

// Builds one labelled field and registers it twice: the edit in m_edits under its field number,
// for showText() and refresh(), and the whole block in m_fieldBlocks, for the grid. The block is
// not placed here; resizeEvent() does that.
QLineEdit *SettingsDeliveryFeeCard::addField(SettingsField field, const QString &label, const QString &hint,
                                             const QString &prefix, const QString &suffix, const QString &objectName)
{
    auto *block = new QWidget;
    auto *column = kitColumnLayout(block, 4);
    auto *title = new QLabel(label, block);
    AppTypography::apply(title, 12.5, 700);
    column->addWidget(title);
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    // The trailing space of "PKR " is cut because the row's spacing already separates the unit
    // from the field.
    if (!prefix.isEmpty())
        row->addWidget(settingsCardsMuted(prefix.trimmed(), 12.5, block));
    auto *edit = new QLineEdit(block);
    edit->setObjectName(objectName);
    edit->setAccessibleName(label);
    edit->setPlaceholderText(hint);
    edit->setValidator(settingsCardsMoneyValidator(edit));
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    AppTypography::apply(edit, 14, 700);
    row->addWidget(edit, 1);
    if (!suffix.isEmpty())
        row->addWidget(settingsCardsMuted(suffix, 12.5, block));
    column->addLayout(row);
    m_edits.insert(int(field), edit);
    m_fieldBlocks.append(block);
    // Each keystroke goes to the model as raw text. setText() does not emit textEdited, so texts
    // from the model do not come back this way.
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString &text) {
        if (m_model)
            m_model->editFeeText(field, text);
    });
    // Leaving the field or pressing Enter ends the edit. The flag keeps a finish that arrives
    // while showText() is writing from being passed on as the user's.
    connect(edit, &QLineEdit::editingFinished, this, [this, field] {
        if (m_model && !m_applying)
            m_model->completeFeeText(field);
    });
    return edit;
}

// Copies the model's text into its field. Equal text is left alone, so when the model reports back
// what was just typed, the cursor and selection stay where the user has them.
void SettingsDeliveryFeeCard::showText(SettingsField field)
{
    QLineEdit *edit = m_edits.value(int(field));
    if (!edit || !m_model)
        return;
    const QString text = m_model->text(field);
    if (edit->text() == text)
        return;
    // Raised around the whole write, including the cursor move, and lowered again before control
    // returns.
    m_applying = true;
    edit->setText(text);
    edit->setCursorPosition(int(text.size()));
    m_applying = false;
}

void SettingsDeliveryFeeCard::refresh()
{
    if (!m_model)
        return;
    // Editing needs a selected branch and an account that may select branches.
    const bool readOnly = !m_model->selectedBranchId() || !AdminAccess::canSelectBranch();
    for (QLineEdit *edit : std::as_const(m_edits)) {
        // Read-only, unlike disabled, still lets the text be selected and copied. The grey base
        // below makes the difference visible.
        edit->setReadOnly(readOnly);
        QPalette pal = edit->palette();
        pal.setColor(QPalette::Base, readOnly ? QColor::fromRgba(AppColors::placeholderFill) : QColor(Qt::white));
        edit->setPalette(pal);
    }
    // Negative amounts are shown as 0. The order of the arguments matters: std::max returns the
    // first one when the comparison fails, so a value that is not a number also becomes 0.
    const QString rate = PkrMoney::majorText(std::max(0.0, m_model->fixedFee()), 2);
    const QString perKm = PkrMoney::majorText(std::max(0.0, m_model->extraFeePerKm()), 2);
    settingsCardsPaintPill(m_pillLabel, QStringLiteral("PKR %1 + %2/km").arg(rate, perKm));
    m_summary->setText(QStringLiteral("PKR %1 for first %2 km, then PKR %3 per additional km.")
                           .arg(rate, SettingsScreenModel::formatDecimal(std::max(0.0, m_model->feeDistanceKm())), perKm));
}

// Places the field blocks in the grid, and does so again only when the width crosses the limit. At
// 419 px there is one column, at 420 px there are three.
void SettingsDeliveryFeeCard::resizeEvent(QResizeEvent *event)
{
    SettingsCardFrame::resizeEvent(event);
    // The three fields share a row from 420 px, else they stack.
    const int columns = event->size().width() >= 420 ? 3 : 1;
    // Resizes that keep the column count leave the grid as it is.
    if (columns == m_columns)
        return;
    m_columns = columns;
    // All blocks leave their old cells before any gets a new one. removeWidget() does not delete
    // them or change their parent.
    for (QWidget *block : std::as_const(m_fieldBlocks))
        m_fields->removeWidget(block);
    // The third block, index 2, goes to row 0, column 2 when the fields share a row, and to row 2,
    // column 0 when they stack.
    for (int i = 0; i < m_fieldBlocks.size(); ++i)
        m_fields->addWidget(m_fieldBlocks.at(i), columns == 3 ? 0 : i, columns == 3 ? i : 0);
    // When stacked, the second and third columns go back to stretch 0; otherwise these empty
    // columns would still claim a share of the width.
    for (int c = 0; c < 3; ++c)
        m_fields->setColumnStretch(c, columns == 3 || c == 0 ? 1 : 0);
}

// ---- Customer order modes ---------------------------------------------------------------------------

SettingsFulfillmentCard::SettingsFulfillmentCard(SettingsScreenModel *model, QWidget *parent)
    : SettingsCardFrame(parent), m_model(model)
{
    setObjectName(QStringLiteral("settings-fulfillment-card"));
    m_pill = settingsCardsPill(this);
    m_pill->setObjectName(QStringLiteral("settings-fulfillment-pill"));
    contentLayout()->addWidget(
        new SettingsSectionTitle(LineIcon::bag, QStringLiteral("Customer order modes"),
                                 QStringLiteral("Choose which fulfillment options customers can use for this branch."), m_pill));
    QPointer<SettingsScreenModel> guard(model);
    // Each switch asks for the opposite of the value it shows and passes nullopt for the mode that
    // was not pressed. The starting value here is provisional, as refresh() sets the model's value
    // at the end of the constructor.
    m_delivery = new ActiveTogglePill(true, [guard, this] {
        if (guard)
            guard->setFulfillmentMode(!m_delivery->value(), std::nullopt);
    });
    m_delivery->setObjectName(QStringLiteral("settings-fulfillment-delivery"));
    m_delivery->setAccessibleName(QStringLiteral("Delivery orders"));
    m_pickup = new ActiveTogglePill(true, [guard, this] {
        if (guard)
            guard->setFulfillmentMode(std::nullopt, !m_pickup->value());
    });
    m_pickup->setObjectName(QStringLiteral("settings-fulfillment-pickup"));
    m_pickup->setAccessibleName(QStringLiteral("Pickup / takeaway orders"));
    m_applyAll = new ActiveTogglePill(false, [guard, this] {
        if (guard)
            guard->setFulfillmentApplyToAll(!m_applyAll->value());
    });
    m_applyAll->setObjectName(QStringLiteral("settings-fulfillment-apply-all"));
    contentLayout()->addWidget(settingsCardsSwitchRow(LineIcon::scooter, QStringLiteral("Delivery orders"),
                                                      QStringLiteral("Allow customers to order to an address."), m_delivery,
                                                      nullptr, this));
    contentLayout()->addWidget(settingsCardsSwitchRow(LineIcon::storefront, QStringLiteral("Pickup / takeaway orders"),
                                                      QStringLiteral("Allow customers to collect from the branch."),
                                                      m_pickup, nullptr, this));
    // The title is empty because its wording depends on the brands; refresh() writes it through
    // m_applyAllLabel.
    contentLayout()->addWidget(settingsCardsSwitchRow(LineIcon::tree, QString(), QString(), m_applyAll,
                                                      &m_applyAllLabel, this));
    // Must come last, since refresh() uses all three switches, the pill and the label without a
    // null check.
    refresh();
}

// Brings the switches, the wording and the pill in line with the model. The switches take no
// presses without a branch, without the right to select one, during loading or while the page is
// being saved.
void SettingsFulfillmentCard::refresh()
{
    if (!m_model)
        return;
    const bool loading = m_model->fulfillmentLoading();
    const bool readOnly = !m_model->selectedBranchId() || !AdminAccess::canSelectBranch() || loading
        || m_model->savingAll();
    m_delivery->setValue(m_model->deliveryEnabled());
    m_pickup->setValue(m_model->pickupEnabled());
    m_applyAll->setValue(m_model->fulfillmentApplyToAll());
    for (ActiveTogglePill *toggle : {m_delivery, m_pickup, m_applyAll}) {
        toggle->setTapEnabled(!readOnly);
        toggle->setLoading(loading);
    }
    // The reach is named by brand when there are several brands, and by access when there are not.
    const QString applyText = settingsCardsMultiBrand() ? QStringLiteral("Apply to all branches in this brand")
                                                        : QStringLiteral("Apply to all accessible branches");
    m_applyAllLabel->setText(applyText);
    m_applyAll->setAccessibleName(applyText);
    // The ellipsis stays while the modes are loading, so the pill does not name a mode before the
    // values have arrived.
    QString pill = QStringLiteral("…");
    if (!loading) {
        if (m_model->deliveryEnabled() && m_model->pickupEnabled())
            pill = QStringLiteral("Both enabled");
        else
            pill = m_model->deliveryEnabled() ? QStringLiteral("Delivery only") : QStringLiteral("Pickup only");
    }
    settingsCardsPaintPill(m_pill, pill);
}

// ---- Minimum Order ------------------------------------------------------------------------------------

QString SettingsMinimumOrderCard::formatPkr(double amount)
{
    // Zero, negative amounts and a value that is not a number fail the comparison and are shown as
    // 0.
    return QStringLiteral("PKR ") + PkrMoney::majorText(amount > 0 ? amount : 0, 2);
}

// Wires one money field and one switch to the model. The text follows the same two paths as in the
// fee card: typing goes out at once, and the model's own text comes in through textChanged.
SettingsMinimumOrderCard::SettingsMinimumOrderCard(SettingsScreenModel *model, QWidget *parent)
    : SettingsCardFrame(parent), m_model(model)
{
    setObjectName(QStringLiteral("settings-minimum-order-card"));
    m_pill = settingsCardsPill(this);
    m_pill->setObjectName(QStringLiteral("settings-minimum-order-pill"));
    contentLayout()->addWidget(
        new SettingsSectionTitle(LineIcon::basket, QStringLiteral("Minimum Order"),
                                 QStringLiteral("Require a minimum subtotal before customers can place an order."), m_pill));
    auto *label = new QLabel(QStringLiteral("Set minimum order value"), this);
    AppTypography::apply(label, 12.5, 700);
    contentLayout()->addWidget(label);
    auto *row = new QHBoxLayout;
    row->addWidget(settingsCardsMuted(QStringLiteral("PKR"), 12.5, this));
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("settings-minimum-order-field"));
    m_field->setAccessibleName(QStringLiteral("Set minimum order value"));
    m_field->setPlaceholderText(QStringLiteral("0"));
    m_field->setValidator(settingsCardsMoneyValidator(m_field));
    m_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    AppTypography::apply(m_field, 14, 700);
    row->addWidget(m_field, 1);
    contentLayout()->addLayout(row);
    QPointer<SettingsScreenModel> guard(model);
    m_applyAll = new ActiveTogglePill(false, [guard, this] {
        if (guard)
            guard->setMinimumOrderApplyAllBranches(!m_applyAll->value());
    });
    m_applyAll->setObjectName(QStringLiteral("settings-minimum-order-apply-all"));
    QWidget *applyRow = settingsCardsSwitchRow(LineIcon::tree, QString(), QString(), m_applyAll, &m_applyAllLabel, this);
    applyRow->setObjectName(QStringLiteral("minimum-order-apply-all-row"));
    contentLayout()->addWidget(applyRow);
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_model)
            m_model->editMinimumOrderText(text);
    });
    // The flag is up while the handler below writes the field, so a finish during that write is
    // not reported as the user's.
    connect(m_field, &QLineEdit::editingFinished, this, [this] {
        if (m_model && !m_applying)
            m_model->completeMinimumOrderText();
    });
    // Reacts to this card's field alone. Equal text is skipped, which keeps the cursor in place
    // while the user types.
    connect(model, &SettingsScreenModel::textChanged, this, [this](SettingsScreenModel::TextField field) {
        if (field != SettingsField::minimumOrderCtrl || !m_model)
            return;
        const QString text = m_model->text(field);
        if (m_field->text() == text)
            return;
        m_applying = true;
        m_field->setText(text);
        m_field->setCursorPosition(int(text.size()));
        m_applying = false;
    });
    // The first text is set directly because the signal reports only later changes. setText()
    // emits neither textEdited nor editingFinished, so nothing goes back to the model.
    m_field->setText(model->text(SettingsField::minimumOrderCtrl));
    refresh();
}

// Updates the look and the lock of the card but not the field's text, which comes only through
// textChanged. A refresh in the middle of typing therefore leaves the input alone.
void SettingsMinimumOrderCard::refresh()
{
    if (!m_model)
        return;
    const bool loading = m_model->minimumOrderLoading();
    const bool readOnly = !m_model->selectedBranchId() || !AdminAccess::canSelectBranch() || loading
        || m_model->savingAll();
    m_field->setReadOnly(readOnly);
    QPalette pal = m_field->palette();
    pal.setColor(QPalette::Base, readOnly ? QColor::fromRgba(AppColors::placeholderFill) : QColor(Qt::white));
    m_field->setPalette(pal);
    m_applyAll->setValue(m_model->applyToAllBranches());
    m_applyAll->setTapEnabled(!readOnly);
    m_applyAll->setLoading(loading);
    const QString applyText = settingsCardsMultiBrand() ? QStringLiteral("Apply to all branches in this brand")
                                                        : QStringLiteral("Apply to all branches");
    m_applyAllLabel->setText(applyText);
    m_applyAll->setAccessibleName(applyText);
    const double amount = m_model->effectiveMinimumOrder();
    // Red stands for no minimum. An amount above zero takes the accent when its source is the
    // branch's own override, and the success colour for any other source. Here nullopt means the
    // accent and not a missing colour. The source is compared in upper case, so its letter case
    // does not matter.
    std::optional<QColor> colour = QColor(0xDC, 0x26, 0x26);
    if (amount > 0 && m_model->minimumOrderSource().toUpper() == u"BRANCH_OVERRIDE")
        colour = std::nullopt;
    else if (amount > 0)
        colour = AppColors::of(AppColors::success);
    // Loading is tested first, so the ellipsis replaces both the amount and "Disabled" until the
    // load is over.
    settingsCardsPaintPill(m_pill, loading ? QStringLiteral("…") : (amount > 0 ? formatPkr(amount) : QStringLiteral("Disabled")),
                           colour);
}

// ---- Save bar -----------------------------------------------------------------------------------------

SettingsSaveBar::SettingsSaveBar(std::function<QCoro::Task<void>()> save, QWidget *parent)
    : SettingsCardFrame(parent), m_save(std::move(save))
{
    setObjectName(QStringLiteral("settings-save-bar"));
    auto *row = new QHBoxLayout;
    m_notice = settingsCardsMuted(QString(), 12, this);
    m_notice->setObjectName(QStringLiteral("settings-unsaved-notice"));
    row->addWidget(m_notice, 1);
    // The button starts without an action; refresh() installs one when saving is possible.
    m_button = new AppElevatedButton(QStringLiteral("Save"), this);
    m_button->setObjectName(QStringLiteral("settings-save"));
    row->addWidget(m_button);
    contentLayout()->addLayout(row);
}

// Covers three cases. Enabled and idle gives "Save" with an action, disabled and idle gives "Save"
// without one, and a running save gives "Saving..." whatever the value of enabled.
void SettingsSaveBar::refresh(bool unsaved, bool savingAll, bool enabled)
{
    // The notice is emptied and not hidden, so its stretch keeps the button at the right edge.
    m_notice->setText(unsaved ? QStringLiteral("You have unsaved changes.") : QString());
    const int windowWidth = settingskit::settingsWindowWidth(this);
    const double textSize = settingskit::isDenseSettings(windowWidth) ? 11 : (settingskit::isWideSettings(windowWidth) ? 11.5 : 12);
    AppTypography::apply(m_notice, textSize, 700);
    // The button is at least 118 by 36 in a dense window, 132 by 38 in a wide one and 132 by 42
    // otherwise. The width is read on every call, so the sizes follow the window at each refresh.
    m_button->setMinimumSize(settingskit::isDenseSettings(windowWidth) ? QSize(118, 36)
                                                                       : (settingskit::isWideSettings(windowWidth) ? QSize(132, 38) : QSize(132, 42)));
    if (!savingAll)
        m_button->setText(QStringLiteral("Save"));
    if (enabled && !savingAll) {
        // An action already in place is kept, so repeated refreshes do not replace it.
        if (!m_button->hasAction()) {
            // The lambda gets its own copy of the function and does not capture the bar, so
            // starting a save does not depend on the bar's members.
            auto save = m_save;
            m_button->setOnPressedAsync([save] { return save(); });
        }
    } else if (!savingAll) {
        m_button->clearAction();
    } else {
        // Only the text changes here. The action stays installed, so it is not removed while the
        // save it started is still running.
        m_button->setText(QStringLiteral("Saving..."));
    }
}
