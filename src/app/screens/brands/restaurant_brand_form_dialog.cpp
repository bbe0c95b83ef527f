/*
 * Builds the form for adding or editing a business and keeps it in step with a BrandFormModel. The
 * constructor fills the text fields from the model once; after that typing flows into the model,
 * and the model's changed signal runs render(), which updates enabled states, the logo and
 * messages but leaves the typed text alone. The business type stays in the picker until save()
 * reads it. save() checks logo and picker first, then awaits the model and closes the dialog only
 * when the outcome is saved or unchanged. reveal() scrolls to the part that needs attention.
 */
#include "screens/brands/restaurant_brand_form_dialog.h"

#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/brand_type_picker.h"
#include "widgets/onboarding_panel.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_field_pair.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

namespace {

const QColor kBrandFormRed = AppColors::of(AppColors::danger);
const QColor kBrandFormGrey = QColor::fromRgba(AppColors::textMuted);

// The logo box: a red border while a logo is missing or could not be prepared.
class BrandLogoBox : public QWidget
{
public:
    // A plain field: whoever changes it must also call update(), or the old border stays on
    // screen.
    bool alert = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(alert ? kBrandFormRed : QColor::fromRgba(AppColors::borderLight), alert ? 2 : 1));
        p.setBrush(AppColors::of(AppColors::surfaceSubtle));
        // The path lies 1 px inside the widget because a pen is centred on its path: in a 100 px
        // wide box the 2 px alert border runs along 1 and 99 and so covers 0 to 2 and 98 to 100
        // without being cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);
    }
};

OnboardingFormDialogOptions brandFormOptions(bool editing)
{
    return OnboardingFormDialogOptions{.title = editing ? QStringLiteral("Edit business") : QStringLiteral("Add business"),
                                       .subtitle = QStringLiteral("Profile, logo and business details."),
                                       .icon = LineIcon::storefront,
                                       .primaryLabel = QStringLiteral("Save"),
                                       .maxWidth = 600};
}

} // namespace

// The base class is initialised before m_model, so brand.has_value() is read before the brand is
// moved into the model. The model is a child of the dialog and goes with it.
RestaurantBrandFormDialog::RestaurantBrandFormDialog(std::optional<RestaurantBrand> brand, BrandFormFeedback *feedback)
    : OnboardingFormDialog(brandFormOptions(brand.has_value()), new QWidget),
      m_model(new BrandFormModel(std::move(brand), feedback, this))
{
    setObjectName(QStringLiteral("restaurant-brand-form"));
    setBarrierDismissible(true);
    auto *column = kitColumnLayout(body(), 12);

    // Logo.
    auto *logoBox = new BrandLogoBox;
    logoBox->setObjectName(QStringLiteral("restaurant-brand-logo"));
    m_logoBox = logoBox;
    auto *logoRow = new QHBoxLayout(logoBox);
    logoRow->setContentsMargins(14, 12, 14, 12);
    logoRow->setSpacing(14);
    m_logoPreview = new QLabel;
    m_logoPreview->setFixedSize(68, 68);
    m_logoPreview->setAlignment(Qt::AlignCenter);
    m_logoPreview->setStyleSheet(QStringLiteral("background:%1;border-radius:12px;").arg(AppColors::css(AppColors::placeholderFill)));
    logoRow->addWidget(m_logoPreview, 0, Qt::AlignTop);
    auto *logoTexts = new QVBoxLayout;
    logoTexts->setSpacing(4);
    logoTexts->addWidget(kitWrappedText(QStringLiteral("Business logo"), 14, 900, QColor::fromRgba(AppColors::textDark)));
    logoTexts->addWidget(kitWrappedText(QStringLiteral("Required · square image only (1:1)"), 12, 600, kBrandFormGrey));
    m_logoStatus = kitWrappedText(QString(), 12, 700, kBrandFormGrey);
    logoTexts->addWidget(m_logoStatus);
    auto *logoButtons = new QHBoxLayout;
    m_pickButton = new AppTextButton(QStringLiteral("Upload logo"));
    m_pickButton->setObjectName(QStringLiteral("restaurant-brand-pick-logo"));
    kitAccentIcon(m_pickButton, LineIcon::add, 18);
    logoButtons->addWidget(m_pickButton);
    m_removeButton = new AppIconButton(LineIcons::icon(LineIcon::close, kBrandFormRed, 20), QStringLiteral("Remove logo"));
    m_removeButton->setObjectName(QStringLiteral("restaurant-brand-remove-logo"));
    logoButtons->addWidget(m_removeButton);
    logoButtons->addStretch(1);
    logoTexts->addLayout(logoButtons);
    m_logoProblem = kitWrappedText(QString(), 12, 700, kBrandFormRed);
    m_logoProblem->setObjectName(QStringLiteral("restaurant-brand-logo-error"));
    logoTexts->addWidget(m_logoProblem);
    logoRow->addLayout(logoTexts, 1);
    column->addWidget(logoBox);

    // Makes a single-line editor bound to one model field. textEdited fires for the user's edits
    // but not for setText(), so text set by code does not come back to the model. Adding the
    // editor to m_edits is what lets render() disable it during a save; an editor made in another
    // way would stay editable.
    const auto lineEdit = [this](BrandFormModel::Field field, const QString &name) {
        auto *edit = new QLineEdit(m_model->text(field));
        edit->setObjectName(name);
        connect(edit, &QLineEdit::textEdited, m_model, [this, field](const QString &text) { m_model->setText(field, text); });
        m_edits.append(edit);
        return edit;
    };
    column->addWidget(kitSectionHeading(QStringLiteral("Business details"), QStringLiteral("Name is required")));
    m_nameField = new OnboardingField(onboardingInputDecoration(QStringLiteral("Business name"), LineIcon::cutlery,
                                                                {QString(), QStringLiteral("e.g. Tolvane")}),
                                      lineEdit(BrandFormModel::Field::name, QStringLiteral("restaurant-brand-name")));
    m_picker = new BrandTypePicker(QStringList{m_model->businessType()}, false);
    column->addWidget(new KitFieldPair(m_nameField, m_picker, 18));
    m_description = new QPlainTextEdit(m_model->text(BrandFormModel::Field::description));
    m_description->setObjectName(QStringLiteral("restaurant-brand-description"));
    m_description->setPlaceholderText(QStringLiteral("A short introduction to your business"));
    m_description->setFixedHeight(64);
    // QPlainTextEdit has no signal for user edits alone, so textChanged is used. The initial text
    // went in through the constructor, before this connection, and is not written back; a later
    // setPlainText() would be.
    connect(m_description, &QPlainTextEdit::textChanged, m_model, [this] {
        m_model->setText(BrandFormModel::Field::description, m_description->toPlainText());
    });
    column->addWidget(
        new OnboardingField(onboardingInputDecoration(QStringLiteral("Description"), LineIcon::receipt), m_description));
    column->addWidget(kitSectionHeading(QStringLiteral("Business contact"), QStringLiteral("Optional · public information")));
    column->addWidget(new KitFieldPair(
        new OnboardingField(onboardingInputDecoration(QStringLiteral("Owner / business name"), LineIcon::user),
                            lineEdit(BrandFormModel::Field::ownerName, QStringLiteral("restaurant-brand-owner"))),
        new OnboardingField(onboardingInputDecoration(QStringLiteral("Owner contact (public)"), LineIcon::phone,
                                                      {QString(), QStringLiteral("Phone or email")}),
                            lineEdit(BrandFormModel::Field::ownerContact, QStringLiteral("restaurant-brand-owner-contact"))),
        18));
    column->addWidget(new OnboardingField(
        onboardingInputDecoration(QStringLiteral("Business contact number"), LineIcon::phone,
                                  {QString(), QStringLiteral("Customer helpline (optional)")}),
        lineEdit(BrandFormModel::Field::contactNumber, QStringLiteral("restaurant-brand-contact"))));

    // Advanced settings, collapsed at first.
    auto *toggle = new QToolButton;
    toggle->setObjectName(QStringLiteral("restaurant-brand-advanced"));
    toggle->setText(QStringLiteral("Advanced settings — Slug and display order"));
    toggle->setCheckable(true);
    toggle->setToolButtonStyle(Qt::ToolButtonTextOnly);
    column->addWidget(toggle);
    m_advanced = new QWidget;
    auto *advanced = kitColumnLayout(m_advanced, 12);
    advanced->addWidget(new OnboardingField(
        onboardingInputDecoration(QStringLiteral("Slug"), LineIcon::link,
                                  {QStringLiteral("Optional URL-friendly identifier."), QStringLiteral("e.g. tolvane")}),
        lineEdit(BrandFormModel::Field::slug, QStringLiteral("restaurant-brand-slug"))));
    QLineEdit *sortOrder = lineEdit(BrandFormModel::Field::sortOrder, QStringLiteral("restaurant-brand-sort-order"));
    // The pattern must match the whole text, so "12" is accepted and "-1" refused. The empty
    // string matches too, which the blank "append to end" choice depends on.
    sortOrder->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), sortOrder));
    sortOrder->setInputMethodHints(Qt::ImhDigitsOnly);
    const bool editing = m_model->isEditing();
    advanced->addWidget(new OnboardingField(
        onboardingInputDecoration(QStringLiteral("Sort order"), LineIcon::dashboard,
                                  {editing ? QStringLiteral("Lower numbers appear first.")
                                           : QStringLiteral("Leave blank to add the brand at the end."),
                                   editing ? QString() : QStringLiteral("Append to end")}),
        sortOrder));
    // Hidden to match the toggle, which starts unchecked; from here on its toggled signal carries
    // the visibility. The two fields exist and are bound to the model even while collapsed.
    m_advanced->setVisible(false);
    connect(toggle, &QToolButton::toggled, m_advanced, &QWidget::setVisible);
    column->addWidget(m_advanced);

    m_pickButton->setOnPressed([this] { runDetached(m_model->pickLogo(), "brand form: logo"); });
    m_removeButton->setOnPressed([this] { m_model->removeLogo(); });
    connect(m_model, &BrandFormModel::changed, this, [this] { render(); });
    // A failed save reloads the picker and passes it the model's save error; the dialog stays open
    // with the entered values.
    connect(m_model, &BrandFormModel::saveFailed, this, [this] { m_picker->reload(m_model->saveError()); });
    setOnPrimary(AppButtonAsyncAction([this]() -> QCoro::Task<void> { return save(); }));
    // The first render comes last because it touches the widgets created above, and no changed
    // signal has to arrive before the dialog looks right.
    render();
}

// Runs the checks in order and stops at the first that fails, leaving the dialog open. render()
// already withdraws the primary action while the model saves or prepares a logo; the test at the
// top covers a call that arrives in that state all the same.
QCoro::Task<void> RestaurantBrandFormDialog::save()
{
    if (m_model->isSaving() || m_model->isPickingLogo())
        co_return;
    if (!m_model->hasLogo()) {
        // This flag stays set until render() finds a logo. The reveal is explicit, so each press
        // of Save without a logo scrolls back to the box, even when the message is already
        // showing.
        m_logoRequired = true;
        render();
        reveal(m_logoBox);
        co_return;
    }
    if (!m_picker->validate())
        co_return;
    QPointer<RestaurantBrandFormDialog> self(this);
    const QStringList codes = m_picker->selectedCodes();
    // The model takes one code: the first selected, or an empty string when nothing is selected.
    QCoro::Task<BrandFormModel::SaveOutcome> saving = m_model->save(codes.isEmpty() ? QString() : codes.first());
    const BrandFormModel::SaveOutcome outcome = co_await std::move(saving);
    // The dialog can be destroyed or closed during the await, so members must not be touched
    // before this test, and the code after it goes through self.
    if (!self || self->isFinished())
        co_return;
    // An unchanged form closes as Rejected, so the caller sees the same result as after a cancel.
    // With another outcome the dialog stays open for a new try.
    if (outcome == BrandFormModel::SaveOutcome::saved)
        self->done(Accepted);
    else if (outcome == BrandFormModel::SaveOutcome::unchanged)
        self->done(Rejected);
}

// Scrolls the nearest enclosing scroll area until the part is visible. The zero timer waits for
// the event loop, so a message that was just shown can take its place in the layout first. The
// dialog as timer context drops the call if the dialog is destroyed, and the QPointer covers the
// part itself. A fifth of the viewport is kept as vertical margin: 100 px for a height of 500.
void RestaurantBrandFormDialog::reveal(QWidget *part)
{
    QPointer<QWidget> target(part);
    QTimer::singleShot(0, this, [this, target] {
        if (!target)
            return;
        for (QWidget *w = target->parentWidget(); w; w = w->parentWidget()) {
            if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
                scroll->ensureWidgetVisible(target, 0, scroll->viewport()->height() / 5);
                return;
            }
        }
    });
}

// Brings the widgets in line with the model and can be run at any time, as it is for each changed
// signal. Only saving locks the fields; while a logo is being prepared the user can go on typing,
// but the logo buttons and the primary action are withdrawn.
void RestaurantBrandFormDialog::render()
{
    const bool saving = m_model->isSaving();
    const bool picking = m_model->isPickingLogo();
    const bool hasLogo = m_model->hasLogo();
    if (hasLogo)
        m_logoRequired = false;
    setSaving(saving);
    setErrorText(std::nullopt);
    for (QLineEdit *edit : std::as_const(m_edits))
        edit->setEnabled(!saving);
    m_description->setEnabled(!saving);
    m_picker->setEditable(!saving);
    m_nameField->setErrorText(m_model->formError().value_or(QString()));

    const std::optional<QByteArray> &bytes = m_model->logoBytes();
    QPixmap preview;
    // Bytes that do not decode as an image are treated like a missing logo. Expanding fills the
    // whole 68 px square: a 200 by 100 image becomes 136 by 68 and the fixed-size label cuts the
    // sides.
    if (bytes && preview.loadFromData(*bytes)) {
        m_logoPreview->setPixmap(preview.scaled(68, 68, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    } else {
        m_logoPreview->setPixmap(QPixmap());
        const QString name = m_model->text(BrandFormModel::Field::name).trimmed();
        // The placeholder is the first letter of the trimmed name, so " tolvane" gives "T" and a
        // blank name gives "R".
        m_logoPreview->setText(name.isEmpty() ? QStringLiteral("R") : name.left(1).toUpper());
        AppTypography::apply(m_logoPreview, 22, 900);
    }
    const std::optional<QString> status = m_model->logoStatusText();
    m_logoStatus->setText(status.value_or(QString()));
    m_logoStatus->setVisible(status.has_value());
    m_pickButton->setText(picking ? QStringLiteral("Preparing logo…")
                                  : (hasLogo ? QStringLiteral("Change logo") : QStringLiteral("Upload logo")));
    if (saving || picking)
        m_pickButton->clearAction();
    else
        m_pickButton->setOnPressed([this] { runDetached(m_model->pickLogo(), "brand form: logo"); });
    m_removeButton->setVisible(hasLogo);
    if (saving || picking)
        m_removeButton->clearAction();
    else
        m_removeButton->setOnPressed([this] { m_model->removeLogo(); });
    const std::optional<QString> &logoError = m_model->logoError();
    // Two causes light the box: a save tried without a logo, and an error from the model. The
    // model's text wins; the "required" message is the fallback and is set even when the label is
    // about to be hidden.
    const bool alert = m_logoRequired || logoError.has_value();
    // The cast relies on the constructor having stored a BrandLogoBox in m_logoBox; change both
    // places together.
    static_cast<BrandLogoBox *>(m_logoBox)->alert = alert;
    m_logoBox->update();
    m_logoProblem->setText(logoError.value_or(BrandFormModel::logoRequiredMessage));
    m_logoProblem->setVisible(alert);
    if (saving || picking)
        clearOnPrimary();
    else
        setOnPrimary(AppButtonAsyncAction([this]() -> QCoro::Task<void> { return save(); }));

    // Scrolls only when the error differs from the one last rendered, otherwise every later render
    // would pull the page back to the logo. A cleared error is remembered as well, so the same
    // text scrolls again if it returns. The form error below follows the same rule.
    if (logoError && logoError != m_shownLogoError)
        reveal(m_logoBox);
    m_shownLogoError = logoError;
    if (m_model->formError() && m_model->formError() != m_shownFormError)
        reveal(m_nameField);
    m_shownFormError = m_model->formError();
}
