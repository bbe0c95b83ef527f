/*
 * Builds the business settings card and its two dialogs, one for a branch and one for social
 * links. The card hands its model a BusinessSettingsUi, and the widget version of that interface
 * runs the dialogs over a context widget. What the user types or taps goes into a model, and the
 * model's changed signal calls render(). The dialogs then update their widgets in place, while the
 * card drops its content and builds it anew. Loading and saving are coroutines: the card starts
 * its work through runDetached(), and the dialogs wait for theirs in save().
 */
#include "screens/settings/business_settings_card.h"

#include "navigation/app_navigator.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/line_icons.h"
#include "widgets/onboarding_form_dialog.h"
#include "widgets/onboarding_panel.h"
#include "widgets/kit/kit_accent_icon.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_dialog.h"
#include "widgets/kit/kit_field_pair.h"
#include "widgets/kit/kit_text.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace {

const QColor kBusinessMuted = QColor::fromRgba(AppColors::textMuted);
const QColor kBusinessDark = QColor::fromRgba(AppColors::textDark);

// A one-line text field bound to a model text.
QLineEdit *businessLineEdit(const QString &objectName, const QString &text)
{
    // The edit gets no parent here, so the caller has to put it into a widget that takes it over.
    auto *edit = new QLineEdit(text);
    edit->setObjectName(objectName);
    return edit;
}

// ---- Branch form -------------------------------------------------------------------------

struct BranchFieldLook {
    // Ties a row to the form: it selects the model text, ends the edit's object name and is the
    // lookup key when the constructor places the fields. Change it in those places together,
    // because a lookup with an unknown key yields a null widget.
    const char *key;
    const char *label;
    LineIcon icon;
    // Steers virtual keyboards but does not check input from a hardware keyboard, so the model can
    // still receive other characters, such as letters in a latitude.
    Qt::InputMethodHints hints;
    const char *helper;
};

// clang-format off
const BranchFieldLook kBranchFieldLooks[] = {
    {"name", "Business branch name", LineIcon::storefront, Qt::ImhNone, ""},
    {"address", "Address", LineIcon::locationPin, Qt::ImhNone, ""},
    {"phone", "Contact number", LineIcon::phone, Qt::ImhDialableCharactersOnly, ""},
    {"email", "Email", LineIcon::atSign, Qt::ImhEmailCharactersOnly, ""},
    {"latitude", "Latitude", LineIcon::myLocation, Qt::ImhFormattedNumbersOnly, ""},
    {"longitude", "Longitude", LineIcon::compass, Qt::ImhFormattedNumbersOnly, ""},
    {"deliveryRadiusKm", "Delivery radius (km)", LineIcon::radar, Qt::ImhFormattedNumbersOnly, ""},
    {"minimumOrderValueOverride", "Minimum order override (optional)", LineIcon::basket, Qt::ImhFormattedNumbersOnly,
     "Blank inherits tenant minimum; 0 disables it."},
};
// clang-format on

class BranchForm : public OnboardingFormDialog
{
public:
    // The base class is initialised before m_model, so optionsFor() reads params.branch while
    // params is still whole; only afterwards is it moved into the model. A missing branch means
    // the form adds one, a present branch means it edits.
    explicit BranchForm(BranchFormParams params)
        : OnboardingFormDialog(optionsFor(!params.branch.has_value()), new QWidget),
          m_model(new BranchFormModel(std::move(params), this))
    {
        setObjectName(QStringLiteral("branch-form"));
        // A tap beside the dialog must not close it, as that would drop what has been typed.
        setBarrierDismissible(false);
        auto *column = new QVBoxLayout(body());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);

        // Holds the finished fields until they are placed below, because their order on screen
        // differs from the table's order. A row added to the table also needs its own addWidget()
        // below, or its field stays without a place.
        QHash<QString, QWidget *> fields;
        QLineEdit *previous = nullptr;
        for (const BranchFieldLook &look : kBranchFieldLooks) {
            const QString key = QString::fromLatin1(look.key);
            auto *edit = businessLineEdit(QStringLiteral("branch-form-") + key, m_model->text(key));
            edit->setInputMethodHints(look.hints);
            // textEdited fires for typing but not for setText(), so the model receives just the
            // user's changes. The key is captured by value because the loop variable is gone when
            // the signal arrives.
            connect(edit, &QLineEdit::textEdited, m_model, [this, key](const QString &text) { m_model->setText(key, text); });
            if (previous) {
                // Return moves the focus along the table's order, for example from latitude to
                // longitude. Using the next edit as context ends the connection when either of the
                // two fields is destroyed.
                connect(previous, &QLineEdit::returnPressed, edit, [edit] { edit->setFocus(Qt::TabFocusReason); });
            }
            previous = edit;
            m_edits.append(edit);
            fields.insert(key, new OnboardingField(onboardingInputDecoration(QString::fromUtf8(look.label), look.icon, {QString::fromUtf8(look.helper), QString()}), edit));
        }
        column->addWidget(kitSectionHeading(QStringLiteral("Branch details"),
                                            QStringLiteral("Use the contact details for this location.")));
        column->addWidget(fields.value(QStringLiteral("name")));
        column->addWidget(new KitFieldPair(fields.value(QStringLiteral("phone")), fields.value(QStringLiteral("email")), 20));
        column->addWidget(kitSectionHeading(QStringLiteral("Location & delivery"),
                                            QStringLiteral("Set the branch address and delivery area.")));
        column->addWidget(fields.value(QStringLiteral("address")));
        column->addWidget(
            new KitFieldPair(fields.value(QStringLiteral("latitude")), fields.value(QStringLiteral("longitude")), 20));
        column->addWidget(new KitFieldPair(fields.value(QStringLiteral("deliveryRadiusKm")),
                                           fields.value(QStringLiteral("minimumOrderValueOverride")), 20));
        column->addWidget(kitSectionHeading(QStringLiteral("Order options"),
                                            QStringLiteral("Choose how customers can order from this branch.")));

        auto *toggles = new QWidget;
        auto *rows = kitColumnLayout(toggles, 8);
        // A tap writes the opposite of the model's current value rather than of what the pill
        // shows. The pill gets its new look from render(), so model and display cannot drift apart
        // through the tap itself.
        m_delivery = addToggle(rows, QStringLiteral("delivery"), QStringLiteral("Delivery"), LineIcon::scooter,
                               [this] { m_model->setDeliveryEnabled(!m_model->deliveryEnabled()); });
        addDivider(rows);
        m_pickup = addToggle(rows, QStringLiteral("pickup"), QStringLiteral("Pickup"), LineIcon::bag,
                             [this] { m_model->setPickupEnabled(!m_model->pickupEnabled()); });
        addDivider(rows);
        m_active = addToggle(rows, QStringLiteral("active"), QStringLiteral("Active"), LineIcon::checkCircle,
                             [this] { m_model->setActive(!m_model->isActive()); });
        column->addWidget(new OnboardingPanel(toggles, true));

        connect(m_model, &BranchFormModel::changed, this, [this] { render(); });
        // The first run replaces the provisional "on" that addToggle() gives the pills, sets the
        // enabled states and connects the Save button.
        render();
    }

    BranchFormModel *model() const { return m_model; }

    // Escape, the close button and "Close" all tell the card whether to reload.
    void reject() override { done(m_model->closeResult() ? Accepted : Rejected); }

private:
    // Static because it runs while the base class is being constructed, when no member of the form
    // exists yet.
    static OnboardingFormDialogOptions optionsFor(bool adding)
    {
        OnboardingFormDialogOptions options;
        options.title = adding ? QStringLiteral("Add business branch") : QStringLiteral("Edit business branch");
        options.subtitle = QStringLiteral("Location, contact and order options.");
        options.icon = LineIcon::storefront;
        options.primaryLabel = QStringLiteral("Save branch");
        options.secondaryLabel = QStringLiteral("Close");
        options.maxWidth = 640;
        options.compact = false;
        return options;
    }

    // Adds a row of icon, label and pill to `rows` and returns the pill, so that render() can
    // update it later. The label doubles as the accessible name, since the pill itself carries no
    // text.
    ActiveTogglePill *addToggle(QVBoxLayout *rows, const QString &name, const QString &label, LineIcon icon,
                                std::function<void()> onTap)
    {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(new LineIconView(icon, kBusinessDark, 22));
        row->addWidget(kitWrappedText(label, 14, 800, kBusinessDark), 1);
        // True is just a starting value; render() sets the real one before the constructor ends.
        auto *pill = new ActiveTogglePill(true, std::move(onTap));
        pill->setObjectName(QStringLiteral("branch-form-") + name);
        pill->setAccessibleName(label);
        row->addWidget(pill);
        // Adding the row to the outer layout also gives its widgets their parent, so until here
        // they belong to nobody.
        rows->addLayout(row);
        return pill;
    }

    static void addDivider(QVBoxLayout *rows)
    {
        auto *line = new QFrame;
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background:%1;").arg(AppColors::css(AppColors::borderLight)));
        rows->addWidget(line);
    }

    // Does not close the dialog itself: it passes the dialog and the model's save task to
    // kitAcceptWhenSaved() and waits for that to end.
    QCoro::Task<void> save()
    {
        QCoro::Task<void> closing = kitAcceptWhenSaved(this, m_model->save());
        co_await std::move(closing);
    }

    // Brings the existing widgets in line with the model and can run any number of times. It
    // leaves the texts of the edits alone, so a change signal during typing does not move the
    // cursor; the model's texts are read once, in the constructor.
    void render()
    {
        const bool editable = m_model->isEditable();
        setSaving(m_model->isSaving());
        setErrorText(m_model->errorText());
        // Without an editable model the primary action is taken away, so Save cannot start. The
        // lambda is not a coroutine itself, it just returns the task of save(); a later render()
        // may therefore replace it while that save is still running.
        if (editable)
            setOnPrimary(AppButtonAsyncAction([this]() -> QCoro::Task<void> { return save(); }));
        else
            clearOnPrimary();
        for (QLineEdit *edit : std::as_const(m_edits))
            edit->setEnabled(editable);
        // Sets value, tap state and spoken description together so that they agree. A pill that is
        // on while the form is locked is described as "on, disabled".
        const auto apply = [editable](ActiveTogglePill *pill, bool value) {
            pill->setValue(value);
            pill->setTapEnabled(editable);
            pill->setAccessibleDescription(QStringLiteral("%1, %2").arg(value ? QStringLiteral("on") : QStringLiteral("off"),
                                                                        editable ? QStringLiteral("enabled")
                                                                                 : QStringLiteral("disabled")));
        };
        apply(m_delivery, m_model->deliveryEnabled());
        apply(m_pickup, m_model->pickupEnabled());
        apply(m_active, m_model->isActive());
    }

    // Created with the dialog as its parent, so it lives as long as the dialog and needs no null
    // checks, unlike the form of SocialLinksDialog.
    BranchFormModel *m_model;
    QList<QLineEdit *> m_edits;
    ActiveTogglePill *m_delivery = nullptr;
    ActiveTogglePill *m_pickup = nullptr;
    ActiveTogglePill *m_active = nullptr;
};

// ---- Social links ------------------------------------------------------------------------

LineIcon socialIconFor(const QString &key)
{
    if (key == u"facebook")
        return LineIcon::facebook;
    if (key == u"instagram")
        return LineIcon::instagram;
    if (key == u"tiktok")
        return LineIcon::tiktok;
    // The fallback for keys not named above. A further network in SocialMediaLinks::keys() would
    // get this icon until it has a case of its own.
    return LineIcon::youtube;
}

// Edits a form model that it does not own. The model may be destroyed while the dialog is open, so
// the code that runs after construction checks m_form first.
class SocialLinksDialog : public OnboardingFormDialog
{
public:
    // `form` must not be null: its profile name is read for the subtitle before the constructor
    // body starts, and the body uses the form unchecked.
    explicit SocialLinksDialog(SocialLinksFormModel *form)
        : OnboardingFormDialog(optionsFor(form->profile().name), new QWidget), m_form(form)
    {
        setObjectName(QStringLiteral("social-links-dialog"));
        setBarrierDismissible(false);
        auto *column = new QVBoxLayout(body());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addWidget(new OnboardingNotice(QStringLiteral("Help customers find you online. Use full https:// links, "
                                                              "or leave a field empty to hide it.")));
        // The list of keys decides which fields exist and in which order they appear, so there is
        // no second table to maintain here.
        for (const QString &key : SocialMediaLinks::keys()) {
            auto *edit = businessLineEdit(QStringLiteral("social-links-") + key, m_form->text(key));
            // Web addresses are not dictionary words and may be case-sensitive, so word prediction
            // and automatic capitals are turned off.
            edit->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
            connect(edit, &QLineEdit::textEdited, this, [this, key](const QString &text) {
                if (m_form)
                    m_form->setText(key, text);
            });
            if (!m_edits.isEmpty()) {
                // The last edit in the list is the one built in the previous round. The first
                // field has no predecessor, hence the check for an empty list.
                QLineEdit *previous = m_edits.last();
                connect(previous, &QLineEdit::returnPressed, edit, [edit] { edit->setFocus(Qt::TabFocusReason); });
            }
            m_edits.append(edit);
            column->addWidget(new OnboardingField(onboardingInputDecoration(SocialLinksFormModel::labelFor(key),
                                                                            socialIconFor(key),
                                                                            {QString(), QStringLiteral("https://…")}),
                                                  edit));
        }
        connect(m_form, &SocialLinksFormModel::changed, this, [this] { render(); });
        render();
    }

private:
    static OnboardingFormDialogOptions optionsFor(const QString &name)
    {
        OnboardingFormDialogOptions options;
        options.title = QStringLiteral("Social links");
        options.subtitle = name;
        options.icon = LineIcon::link;
        options.primaryLabel = QStringLiteral("Save links");
        options.secondaryLabel = QStringLiteral("Cancel");
        options.maxWidth = 640;
        options.compact = false;
        return options;
    }

    QCoro::Task<void> save()
    {
        // Without a form there is nothing to save, and the dialog stays open.
        if (!m_form)
            co_return;
        QCoro::Task<void> closing = kitAcceptWhenSaved(this, m_form->save());
        co_await std::move(closing);
    }

    void render()
    {
        if (!m_form)
            return;
        setSaving(m_form->isSaving());
        setErrorText(m_form->errorText());
        // While a save runs there is no primary action, so a second one cannot be started from the
        // button. When saving ends, the next changed signal brings the action and the fields back.
        if (m_form->isSaving())
            clearOnPrimary();
        else
            setOnPrimary(AppButtonAsyncAction([this]() -> QCoro::Task<void> { return save(); }));
        for (QLineEdit *edit : std::as_const(m_edits))
            edit->setEnabled(!m_form->isSaving());
    }

    // Becomes null by itself when the form is destroyed.
    QPointer<SocialLinksFormModel> m_form;
    QList<QLineEdit *> m_edits;
};

// Not a coroutine: it passes on the task of kitRunDialog(). The context is a QPointer, so a window
// that has been closed shows up as null instead of a dangling pointer.
QCoro::Task<bool> businessSettingsOpen(QPointer<QWidget> context, AppDialog *dialog)
{
    return kitRunDialog(dialog, context);
}

} // namespace

// ---- Window UI ---------------------------------------------------------------------------

BusinessSettingsWidgetUi::BusinessSettingsWidgetUi(QWidget *context)
    : m_context(context)
{
}

// Takes the parameters by value, so they belong to the coroutine and can be moved into the form
// without touching the caller's data.
QCoro::Task<bool> BusinessSettingsWidgetUi::openBranchForm(BranchFormParams params)
{
    QCoro::Task<bool> opened = businessSettingsOpen(m_context, new BranchForm(std::move(params)));
    co_return co_await std::move(opened);
}

// `form` has to be valid at the call, because the dialog reads it at once. Later on the dialog
// notices by itself if the form has gone.
QCoro::Task<bool> BusinessSettingsWidgetUi::openSocialLinks(SocialLinksFormModel *form)
{
    QCoro::Task<bool> opened = businessSettingsOpen(m_context, new SocialLinksDialog(form));
    co_return co_await std::move(opened);
}

// ---- Card --------------------------------------------------------------------------------

BusinessSettingsCard::BusinessSettingsCard(QWidget *parent, std::unique_ptr<BusinessSettingsUi> ui)
    : QWidget(parent), m_ui(ui ? std::move(ui) : std::make_unique<BusinessSettingsWidgetUi>(this))
{
    setObjectName(QStringLiteral("business-settings-card"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // For a session that may not see the card, the constructor stops before a model exists. The
    // card is then hidden, and model() returns null, so callers have to check it.
    if (!BusinessSettingsCardModel::isShownToSession()) {
        setVisible(false);
        return;
    }
    // The model gets a plain pointer to an object the card owns. As a child it is deleted by the
    // QWidget destructor, after m_ui has already been destroyed, so its own destructor must not
    // use the UI.
    m_model = new BusinessSettingsCardModel(m_ui.get(), this);
    auto *inner = new QWidget;
    m_column = kitColumnLayout(inner, 12);
    outer->addWidget(new OnboardingPanel(inner));
    // Connected before load() starts, so no change made during loading is missed. The render() in
    // between shows the card's starting state without waiting for data.
    connect(m_model, &BusinessSettingsCardModel::changed, this, [this] { render(); });
    render();
    runDetached(m_model->load(), "business settings: load");
}

BusinessSettingsCard::~BusinessSettingsCard() = default;

// Builds the whole content again from the model after each change. Pointers to widgets inside
// m_content are therefore valid just until the next run and must not be kept.
void BusinessSettingsCard::render()
{
    // A button inside the old content may have caused this very call, so deleting it right away
    // could destroy an object whose click is still being handled. Hiding it first keeps old and
    // new content from showing together until the deletion happens.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget;
    m_column->addWidget(m_content);
    auto *column = kitColumnLayout(m_content, 12);
    // The button lambdas capture this pointer and not the card's members. Model and buttons both
    // live under the card.
    BusinessSettingsCardModel *model = m_model;
    const bool loading = model->isLoading();

    auto *refresh = new AppIconButton(LineIcons::icon(LineIcon::refresh, kBusinessDark, 22),
                                      QStringLiteral("Refresh business settings"));
    refresh->setObjectName(QStringLiteral("business-settings-refresh"));
    // While loading, the button stays visible but gets no action, so a second load cannot be
    // started from it.
    if (!loading)
        refresh->setOnPressed([model] { runDetached(model->load(), "business settings: refresh"); });
    const auto &profile = model->profile();
    column->addWidget(new OnboardingHeading(LineIcon::business, QStringLiteral("Business profile & branches"),
                                            profile ? profile->name
                                                    : QStringLiteral("Public contact, social links and branch setup."),
                                            refresh));

    // The skeleton appears just while nothing has arrived yet. A later refresh keeps the known
    // capabilities, if the model still has them, and so leaves the present content in view.
    if (loading && !model->capabilities())
        column->addWidget(new OnboardingSkeleton);
    if (model->errorText()) {
        auto *notice = new OnboardingNotice(*model->errorText(), true);
        notice->setObjectName(QStringLiteral("business-settings-error"));
        column->addWidget(notice);
    }
    if (model->capabilities() && model->capabilities()->brandSetupRequired) {
        column->addWidget(new OnboardingNotice(
            QStringLiteral("Business setup is pending. An owner can add the first business when onboarding is enabled; "
                           "otherwise contact Superadmin.")));
    }
    if (profile) {
        auto *box = new QWidget;
        auto *lines = kitColumnLayout(box, 4);
        lines->addWidget(kitWrappedText(QStringLiteral("Customer contact"), 12, 700, kBusinessMuted));
        // A missing number, an empty one and one made of spaces all end up empty here and show the
        // "No contact number added" text.
        const QString contact = profile->contactNumber.value_or(QString()).trimmed();
        auto *number = kitWrappedText(contact.isEmpty() ? QStringLiteral("No contact number added") : contact, 15, 900,
                                      kBusinessDark);
        number->setObjectName(QStringLiteral("business-settings-contact"));
        lines->addWidget(number);
        if (model->canEditSocials()) {
            auto *links = new AppTextButton(QStringLiteral("Edit social links"));
            links->setObjectName(QStringLiteral("business-settings-edit-links"));
            kitAccentIcon(links, LineIcon::link, 18);
            if (!loading)
                links->setOnPressed([model] { runDetached(model->editSocialLinks(), "business settings: links"); });
            auto *row = new QHBoxLayout;
            row->addWidget(links);
            row->addStretch(1);
            lines->addLayout(row);
        }
        column->addWidget(new OnboardingPanel(box, true));
    }

    if (BusinessSettingsCardModel::isOwnerSession()) {
        const std::optional<qint64> used = model->branchesUsed();
        const std::optional<qint64> limit = model->branchLimit();
        auto *titleRow = new QHBoxLayout;
        // An unknown count is shown as a dash rather than as zero: two used branches without a
        // known limit read "2 / —".
        auto *title = kitWrappedText(QStringLiteral("Business branches · ")
                                         + (used ? QString::number(*used) : QStringLiteral("—")) + QStringLiteral(" / ")
                                         + (limit ? QString::number(*limit) : QStringLiteral("—")),
                                     14, 900, kBusinessDark);
        title->setObjectName(QStringLiteral("business-settings-branch-count"));
        titleRow->addWidget(title, 1);
        auto *add = new AppIconButton(LineIcons::icon(LineIcon::add, kBusinessDark, 22),
                                      QStringLiteral("Add business branch"));
        add->setObjectName(QStringLiteral("business-settings-add-branch"));
        // When no branch may be added, the button is still shown but does nothing.
        if (model->canAddBranch())
            add->setOnPressed([model] { runDetached(model->addBranch(), "business settings: add branch"); });
        titleRow->addWidget(add);
        column->addLayout(titleRow);

        int index = 0;
        for (const bj::object &branch : model->branches()) {
            auto *rowBox = new QWidget;
            auto *row = kitRowLayout(rowBox, 10);
            row->addWidget(new LineIconView(LineIcon::storefront, kBusinessDark, 22));
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            const QString name = jsonread::text(branch.if_contains("name"));
            texts->addWidget(kitWrappedText(name.isEmpty() ? QStringLiteral("Business branch") : name, 14, 800,
                                            kBusinessDark));
            // contactNumber wins, and phone is used just when the first gives no text. If both are
            // empty, the line is left out.
            QString phone = jsonread::text(branch.if_contains("contactNumber"));
            if (phone.isEmpty())
                phone = jsonread::text(branch.if_contains("phone"));
            if (!phone.isEmpty())
                texts->addWidget(kitWrappedText(phone, 12, 600, kBusinessMuted));
            row->addLayout(texts, 1);
            const bj::value *active = branch.if_contains("isActive");
            // Just an explicit boolean false counts as inactive. A missing isActive, a null or the
            // text "false" shows the branch as active.
            const bool inactive = active && active->is_bool() && !active->get_bool();
            row->addWidget(inactive ? new OnboardingBadge(QStringLiteral("Inactive"), AppColors::of(AppColors::textMuted))
                                    : new OnboardingBadge(QStringLiteral("Active"), AppColors::of(AppColors::success)));
            auto *edit = new AppIconButton(LineIcons::icon(LineIcon::edit, kBusinessDark, 20),
                                           QStringLiteral("Edit branch contact and details"));
            // Numbered by position, starting at 0, so a name may belong to another branch after
            // the list has changed.
            edit->setObjectName(QStringLiteral("business-settings-edit-branch-%1").arg(index++));
            if (!loading) {
                // `branch` is captured as a copy, because the model's list may be replaced while
                // this button still exists; a reference could then dangle.
                edit->setOnPressed([model, branch] {
                    runDetached(model->editBranch(branch), "business settings: edit branch");
                });
            }
            row->addWidget(edit);
            column->addWidget(new OnboardingPanel(rowBox, true));
        }
        column->addWidget(kitWrappedText(
            QStringLiteral("Opening hours, delivery pricing and staff assignments are configured separately after "
                           "creation."),
            12, 600, kBusinessMuted));
    }
}
