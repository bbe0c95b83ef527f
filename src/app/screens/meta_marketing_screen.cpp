/*
 * Shows the Meta tracking settings and the insights dashboard on one page, and edits the settings
 * in a dialog. The page's model holds the loaded data; its changed signal makes rebuild create the
 * whole content again, so widgets are not updated one by one. User actions run as detached or
 * button-driven coroutines that end in a model call, which leads back to rebuild through that
 * signal. The dialog has a model of its own, fed by the inputs, and a successful save closes it
 * and makes the page load again. Coroutines and callbacks hold QPointers, because the page or
 * dialog can go away while they wait.
 */
#include "screens/meta_marketing_screen.h"

#include "navigation/app_navigator.h"
#include "navigation/page_factories.h"
#include "platform/clock.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/app_back_button.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/date_range_picker.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_text.h"
#include "widgets/line_icons.h"
#include "widgets/marketing/customer_engagement_card.h"
#include "screens/meta_marketing/meta_insights_dashboard.h"
#include "screens/meta_marketing/meta_marketing_loading_skeleton.h"
#include "widgets/onboarding_form_dialog.h"
#include "widgets/onboarding_panel.h"
#include "widgets/kit/kit_dialog.h"
#include "widgets/kit/kit_scroll_content.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// The engagement card, down in the widgets, opens this page without including it.
[[maybe_unused]] const bool g_metaMarketingPageRegistered = [] {
    // The variable exists for its initialiser, which runs during static initialisation and
    // registers the factory. The factory makes a fresh, parentless page on each call, so the
    // caller has to take ownership.
    PageFactories::setMetaMarketingPage([]() -> QWidget * { return new MetaMarketingScreen; });
    return true;
}();

// Masks a password-mode field with "•".
class MetaTokenMaskStyle : public QProxyStyle
{
public:
    // Answers the one hint for the mask character, with the Unicode code point of the bullet, and
    // passes the others on to the base style.
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *returnData) const override
    {
        if (hint == QStyle::SH_LineEdit_PasswordCharacter)
            return 0x2022;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Runs the dialog's save. Both pointers are taken by value, so they live in the coroutine frame
// across the wait.
QCoro::Task<void> metaEditorSave(QPointer<OnboardingFormDialog> dialog, QPointer<MetaSettingsEditorModel> model)
{
    if (!model)
        co_return;
    QCoro::Task<bool> saving = model->save();
    const bool saved = co_await std::move(saving);
    // The dialog may have been destroyed during the save, so it is checked again. After a failed
    // save it stays open, and the changed handler set up in MetaSettingsEditor::open shows the
    // model's error text.
    if (saved && dialog)
        dialog->done(AppDialog::Accepted);
}

// Starts one page action: 0 loads, 1 picks a range, and other values open the editor. The page is
// checked before the start; pickRange and edit check it again themselves after their own waits,
// and nothing here touches it afterwards.
QCoro::Task<void> metaPageRun(QPointer<MetaMarketingScreen> page, int what)
{
    if (!page)
        co_return;
    QCoro::Task<void> run = what == 0 ? page->model()->load() : (what == 1 ? page->pickRange() : page->edit());
    co_await std::move(run);
}

} // namespace

// Creates the inputs from the model's starting values and wires each one to write its edits back.
// The flow is one way for the values: refresh does not write text or check marks into the inputs,
// so typing is not disturbed by the changed signal.
MetaSettingsEditor::MetaSettingsEditor(const std::optional<bj::object> &settings, QList<bj::object> catalogue, QWidget *parent)
    : QWidget(parent), m_model(new MetaSettingsEditorModel(settings, std::move(catalogue), this))
{
    setObjectName(QStringLiteral("meta-settings-editor"));
    auto *column = kitColumnLayout(this, 12);
    QPointer<MetaSettingsEditorModel> model(m_model);
    auto *toggle = new EngagementToggle(QStringLiteral("Enable Meta tracking"), m_model->enabled(), [model](bool on) {
        if (model && !model->isSaving())
            model->setEnabled(on);
    });
    toggle->setObjectName(QStringLiteral("meta-enabled"));
    column->addWidget(toggle);
    // Inputs in this list are the ones refresh disables during a save. A new editable control has
    // to be added here too, or it could still be changed while the save runs.
    m_inputs.append(toggle);
    auto *platforms = new QHBoxLayout;
    for (const bool website : {true, false}) {
        auto *box = new QCheckBox(website ? QStringLiteral("Website") : QStringLiteral("Mobile app"));
        box->setObjectName(website ? QStringLiteral("meta-website") : QStringLiteral("meta-mobile"));
        box->setChecked(website ? m_model->websiteEnabled() : m_model->mobileAppEnabled());
        // Connected after setChecked, so setting the starting state does not echo back into the
        // model as if the user had clicked.
        connect(box, &QCheckBox::toggled, this, [model, website](bool on) {
            if (model)
                website ? model->setWebsiteEnabled(on) : model->setMobileAppEnabled(on);
        });
        platforms->addWidget(box);
        m_inputs.append(box);
    }
    platforms->addStretch(1);
    column->addLayout(platforms);
    // The index ties together the model's field, its key, its label and m_fields. Index 2 is the
    // client token, which alone gets the mask and the eye button; refresh relies on the same
    // index, so reordering the fields means changing each of these places.
    for (int i = 0; i < 5; ++i) {
        auto *edit = new QLineEdit(m_model->field(i));
        edit->setObjectName(QStringLiteral("meta-field-") + QString::fromLatin1(MetaSettingsEditorModel::fieldKeys[i]));
        edit->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
        // textEdited fires for the user's edits and not for setText, so text set by code would not
        // reach the model this way.
        connect(edit, &QLineEdit::textEdited, this, [model, i](const QString &text) {
            if (model)
                model->setField(i, text);
        });
        m_fields[i] = edit;
        m_inputs.append(edit);
        OnboardingInputDecoration decoration = onboardingInputDecoration(MetaSettingsEditorModel::fieldLabel(i),
                                                                         i == 2 ? LineIcon::key : LineIcon::tag);
        if (i == 2) {
            auto *style = new MetaTokenMaskStyle;
            // QWidget::setStyle does not take ownership, so the style is made a child of the field
            // and is deleted with it.
            style->setParent(edit);
            edit->setStyle(style);
            auto *eye = new AppIconButton(LineIcons::icon(LineIcon::eye, QColor::fromRgba(AppColors::textMuted), 18),
                                          QStringLiteral("Show client token"));
            eye->setObjectName(QStringLiteral("meta-token-eye"));
            // The button flips the flag in the model and leaves the field alone; refresh then sets
            // the echo mode. It is not in m_inputs, so the token can be shown or hidden during a
            // save.
            eye->setOnPressed([model] {
                if (model)
                    model->toggleTokenHidden();
            });
            m_eye = eye;
            auto *withEye = new QWidget;
            auto *row = new QHBoxLayout(withEye);
            row->setContentsMargins(0, 0, 0, 0);
            row->addWidget(edit, 1);
            row->addWidget(eye);
            column->addWidget(new OnboardingField(decoration, withEye));
        } else {
            column->addWidget(new OnboardingField(decoration, edit));
        }
    }
    column->addWidget(new OnboardingNotice(QStringLiteral("Use the public app client token, not an app secret or access token. "
                                                          "Switching tracking off keeps these settings for later.")));
    column->addWidget(kitWrappedText(QStringLiteral("Tracking actions"), 14, 800, AppColors::of(AppColors::textDark)));
    for (const bj::object &entry : m_model->catalogue()) {
        const auto actionIt = entry.find("action");
        // The raw action string is the key for isSelected, setSelected and the object name; only
        // the title below is made readable. A missing action gives an empty string.
        const QString action = actionIt == entry.end() ? QString() : jsonread::text(&actionIt->value());
        const auto labelIt = entry.find("label");
        // A missing or null label falls back to the action. Underscores become spaces in either
        // case, so an entry with action "add_to_cart" and no label is titled "add to cart".
        QString title = labelIt == entry.end() || labelIt->value().is_null() ? action : jsonread::text(&labelIt->value());
        title.replace(u'_', u' ');
        const auto verifiedIt = entry.find("serverVerified");
        // Requires a real JSON true: a missing key, null, a number or the string "true" counts as
        // not verified.
        const bool verified = verifiedIt != entry.end() && verifiedIt->value().is_bool() && verifiedIt->value().get_bool();
        auto *box = new QCheckBox(title + u'\n' + (verified ? QStringLiteral("Verified by Korvelin") : QStringLiteral("Customer app activity")));
        box->setObjectName(QStringLiteral("meta-action-") + action);
        box->setChecked(m_model->isSelected(action));
        connect(box, &QCheckBox::toggled, this, [model, action](bool on) {
            if (model)
                model->setSelected(action, on);
        });
        column->addWidget(box);
        m_inputs.append(box);
    }
    // Comes last because refresh uses m_fields[2] and m_eye without a null check, so both must
    // exist before the first call or signal.
    connect(m_model, &MetaSettingsEditorModel::changed, this, &MetaSettingsEditor::refresh);
    refresh();
}

// Brings the parts that depend on model state up to date: whether inputs are enabled, how the
// token is displayed and what the eye button says. The accessible name is copied from the tooltip,
// so the two cannot differ.
void MetaSettingsEditor::refresh()
{
    const bool saving = m_model->isSaving();
    for (QWidget *input : std::as_const(m_inputs))
        input->setEnabled(!saving);
    m_fields[2]->setEchoMode(m_model->tokenHidden() ? QLineEdit::Password : QLineEdit::Normal);
    m_eye->setToolTip(m_model->tokenHidden() ? QStringLiteral("Show client token") : QStringLiteral("Hide client token"));
    m_eye->setAccessibleName(m_eye->toolTip());
}

// Builds the editor and its dialog, runs it and returns whether it was accepted. The settings and
// catalogue come in by value, so the coroutine keeps its own copies and does not depend on the
// caller's. A null context gives a dialog without a parent.
QCoro::Task<bool> MetaSettingsEditor::open(QWidget *context, std::optional<bj::object> settings, QList<bj::object> catalogue)
{
    OnboardingFormDialogOptions options;
    options.title = QStringLiteral("Meta tracking settings");
    options.subtitle = QStringLiteral("Customer consent is required before advertising events are sent.");
    options.icon = LineIcon::touch;
    options.primaryLabel = QStringLiteral("Save settings");
    options.maxWidth = 640;
    auto *editor = new MetaSettingsEditor(settings, std::move(catalogue));
    auto *dialog = new OnboardingFormDialog(options, editor, context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("meta-settings-dialog"));
    dialog->setBarrierDismissible(false);
    QPointer<OnboardingFormDialog> guard(dialog);
    QPointer<MetaSettingsEditorModel> model(editor->model());
    // Carries the editor model's state to the dialog frame, so the saving state and the error text
    // follow each change. The dialog is the connection's context object, so the link ends with it.
    QObject::connect(editor->model(), &MetaSettingsEditorModel::changed, dialog, [guard, model] {
        if (!guard || !model)
            return;
        guard->setSaving(model->isSaving());
        guard->setErrorText(model->error());
    });
    // The primary button does not close the dialog by itself; metaEditorSave does so after the
    // model reports success, which leaves the entries in place for another try.
    dialog->setOnPrimary(AppButtonAsyncAction([guard, model]() -> QCoro::Task<void> { return metaEditorSave(guard, model); }));
    dialog->setOnSecondary([guard] {
        if (guard)
            guard->reject();
    });
    QCoro::Task<bool> asking = kitRunDialog(dialog, context);
    const bool accepted = co_await std::move(asking);
    co_return accepted;
}

MetaMarketingScreen::MetaMarketingScreen(QWidget *parent)
    : AdaptiveAdminScaffold(parent), m_model(new MetaMarketingModel(this))
{
    setObjectName(QStringLiteral("meta-marketing-screen"));
    auto *bar = new AppHeaderBar(QStringLiteral("Meta tracking & insights"));
    bar->setLeading(new AppBackButton);
    auto *refresh = new AppIconButton(LineIcons::icon(LineIcon::refresh, QColor::fromRgba(AppColors::textDark), 20),
                                      QStringLiteral("Refresh"));
    refresh->setObjectName(QStringLiteral("meta-refresh"));
    // Callbacks capture this guarded pointer instead of a raw this, so a press or resumed
    // coroutine that outlives the page finds null.
    QPointer<MetaMarketingScreen> self(this);
    refresh->setOnPressed([self] {
        if (self)
            runDetached(metaPageRun(self, 0), "meta page: refresh");
    });
    m_refresh = refresh;
    bar->addAction(refresh);
    setAppBar(bar);
    setShowBranchSwitcher(false);
    setMaxContentWidths(1240, 1240);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("meta-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->viewport()->setAutoFillBackground(false);
    setBody(m_scroll);
    // Connected before the first load, so changes the load reports reach the page. The rebuild
    // call below shows the initial state first, and needs m_scroll and m_refresh to be set by
    // then.
    connect(m_model, &MetaMarketingModel::changed, this, &MetaMarketingScreen::rebuild);
    // Colours are read from the palette while widgets are built, so a palette change needs the
    // content built anew.
    kitOnPaletteChange(this, [this] { rebuild(); });
    rebuild();
    runDetached(m_model->load(), "meta page: load");
}

MetaMarketingScreen::~MetaMarketingScreen()
{
    // The model is a child object, so it still exists here; the base class destructors delete it
    // afterwards.
    m_model->dispose();
}

// Asks for a range and hands it to the model. Cancelling gives no value and leaves the current
// range as it is.
QCoro::Task<void> MetaMarketingScreen::pickRange()
{
    QPointer<MetaMarketingScreen> self(this);
    DateRangePickerRequest request;
    request.helpText = QStringLiteral("Traction date range (UTC)");
    request.firstDate = QDate(2020, 1, 1);
    // The last day offered is today in UTC, not local time. At 22:00 five hours behind UTC it is
    // already 03:00 of the next day there, so that next day can be picked.
    request.lastDate = Clock::instance().nowDateTime().toUTC().date();
    request.currentDate = request.lastDate;
    request.initialRange = std::pair(m_model->range().first, m_model->range().last);
    request.maxSize = QSize(560, 720);
    QCoro::Task<std::optional<std::pair<QDate, QDate>>> picking = showDateRangePicker(this, request);
    const std::optional<std::pair<QDate, QDate>> picked = co_await std::move(picking);
    // The page may be gone once the picker closes, so self is tested before m_model is touched.
    if (!self || !picked)
        co_return;
    QCoro::Task<void> applying = m_model->applyRange(picked->first, picked->second);
    co_await std::move(applying);
}

QCoro::Task<void> MetaMarketingScreen::edit()
{
    QPointer<MetaMarketingScreen> self(this);
    QCoro::Task<bool> opening = MetaSettingsEditor::open(this, m_model->settings(), m_model->catalogue());
    const bool saved = co_await std::move(opening);
    // A cancelled dialog needs no reload. After a save the page loads again instead of copying
    // values out of the editor, whose model goes away with the dialog.
    if (!self || !saved)
        co_return;
    QCoro::Task<void> reload = m_model->load();
    co_await std::move(reload);
}

void MetaMarketingScreen::keyPressEvent(QKeyEvent *event)
{
    // Control is tested as a bit, so Ctrl+R matches with further modifiers held as well. The
    // handled key returns early and is not passed to the base class.
    if (event->key() == Qt::Key_F5 || (event->key() == Qt::Key_R && event->modifiers() & Qt::ControlModifier)) {
        runDetached(m_model->load(), "meta page: refresh");
        return;
    }
    AdaptiveAdminScaffold::keyPressEvent(event);
}

void MetaMarketingScreen::resizeEvent(QResizeEvent *event)
{
    AdaptiveAdminScaffold::resizeEvent(event);
    // The 24 is the content's left and right margin, 12 each, set in rebuild; a viewport 700 wide
    // leaves 676 for the panel. Changing those margins means changing this number.
    const bool beside = meta_marketing::panelButtonBeside(m_scroll->viewport()->width() - 24);
    if (beside != m_panelBeside) {
        // Stored before the rebuild is queued, so further resizes on the same side of the
        // threshold do not queue another. Queuing lets the resize event finish before the content
        // is replaced.
        m_panelBeside = beside;
        QMetaObject::invokeMethod(this, &MetaMarketingScreen::rebuild, Qt::QueuedConnection);
    }
}

// Builds a complete new content tree from the model and swaps it in at the end. It runs for model
// changes, palette changes and a crossed width threshold, so state that must survive belongs in
// the model or the page, not in these widgets.
void MetaMarketingScreen::rebuild()
{
    const bool loading = m_model->isLoading();
    m_refresh->setEnabled(!loading);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("meta-content"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 24);
    column->setSpacing(14);
    if (!m_model->allowed()) {
        QLabel *only = kitWrappedText(QStringLiteral("Only the tenant owner can manage Meta settings."), 15, 700, AppColors::of(AppColors::textDark));
        only->setObjectName(QStringLiteral("meta-owner-only"));
        only->setAlignment(Qt::AlignCenter);
        column->addStretch(1);
        column->addWidget(only);
        column->addStretch(1);
        // No dashboard is built in this branch, and the previous one belongs to the content being
        // replaced, so the pointer is cleared.
        m_dashboard = nullptr;
    } else {
        QPointer<MetaMarketingScreen> self(this);
        if (const std::optional<QString> &error = m_model->error()) {
            auto *notice = new OnboardingNotice(*error, true);
            notice->setObjectName(QStringLiteral("meta-error"));
            column->addWidget(notice);
        }
        // The skeleton is for a load with no settings yet. A later refresh keeps the existing
        // panel with its button disabled, and if there are neither settings nor a running load, no
        // panel is added.
        if (loading && !m_model->settings()) {
            column->addWidget(new MetaTrackingSettingsSkeleton);
        } else if (const std::optional<bj::object> &settings = m_model->settings()) {
            auto *editButton = new AppOutlinedButton(QStringLiteral("Edit tracking settings"));
            editButton->setObjectName(QStringLiteral("meta-edit"));
            kitAccentIcon(editButton, LineIcon::settings, 18);
            if (!loading)
                editButton->setOnPressedAsync([self]() -> QCoro::Task<void> { return metaPageRun(self, 2); });
            else
                editButton->setEnabled(false);
            auto *inner = new QWidget;
            auto *lines = kitColumnLayout(inner, 12);
            if (m_panelBeside) {
                lines->addWidget(new OnboardingHeading(LineIcon::touch, QStringLiteral("Meta event tracking"),
                                                       QStringLiteral("Website and mobile app event settings."), editButton));
            } else {
                lines->addWidget(new OnboardingHeading(LineIcon::touch, QStringLiteral("Meta event tracking"),
                                                       QStringLiteral("Website and mobile app event settings.")));
                lines->addWidget(editButton, 0, Qt::AlignLeft);
            }
            // A missing or null status becomes an empty optional, which leaves the wording for
            // that case to statusLabel. Other values are passed as text.
            const auto status = settings->find("connectionStatus");
            const std::optional<QString> statusText = status == settings->end() || status->value().is_null()
                ? std::nullopt
                : std::optional<QString>(jsonread::text(&status->value()));
            auto *badges = new QHBoxLayout;
            auto *statusBadge = new OnboardingBadge(meta_marketing::statusLabel(statusText));
            statusBadge->setObjectName(QStringLiteral("meta-status"));
            badges->addWidget(statusBadge);
            const auto enabled = settings->find("enabled");
            // A missing or non-boolean value reads as off, so the badge says "Tracking enabled"
            // for a JSON true alone.
            const bool on = enabled != settings->end() && enabled->value().is_bool() && enabled->value().get_bool();
            auto *trackingBadge = new OnboardingBadge(on ? QStringLiteral("Tracking enabled") : QStringLiteral("Tracking off"),
                                                      QColor::fromRgba(AppColors::textMuted));
            trackingBadge->setObjectName(QStringLiteral("meta-tracking"));
            badges->addWidget(trackingBadge);
            badges->addStretch(1);
            lines->addLayout(badges);
            lines->addWidget(new OnboardingNotice(
                QStringLiteral("Configuration does not confirm delivery to Meta. Verify events in Meta Events Manager after "
                               "customer consent. Manage advertising credentials and campaigns in your Meta account.")));
            auto *panel = new OnboardingPanel(inner);
            panel->setObjectName(QStringLiteral("meta-tracking-panel"));
            column->addWidget(panel);
        }
        auto *dashboard = new MetaInsightsDashboard;
        m_dashboard = dashboard;
        // Left empty during a load, so the dashboard is given no range action then; otherwise it
        // starts pickRange through metaPageRun.
        MetaInsightsDashboard::PickRange pick;
        if (!loading)
            pick = [self] {
                if (self)
                    runDetached(metaPageRun(self, 1), "meta page: range");
            };
        column->addWidget(dashboard);
        dashboard->setData(m_model->insights(), m_model->range(), loading, pick);
        column->addStretch(1);
    }
    // The swap comes after the new tree is finished, so the old content stays in the scroll area
    // while this method works.
    kitReplaceScrollContent(m_scroll, m_content, content, true);
}
