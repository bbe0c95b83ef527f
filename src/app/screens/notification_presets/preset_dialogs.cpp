/*
 * Builds the dialogs for working with one notification preset: picking the delivery mode of a
 * single send, confirming a delete, editing, and reading past deliveries. The static functions run
 * a dialog through kitRunDialog and turn its end into a value that a coroutine can await. The
 * editor and the history each keep their state in a model: user actions call the model, and
 * render(), connected to its changed signal, copies that state back into the widgets. The send
 * dialog has no model and passes its answer out through a shared optional.
 */
#include "screens/notification_presets/preset_dialogs.h"

#include "screen_models/notification_presets/notification_presets_model.h"
#include "screens/customer_notifications/notification_form_fields.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "utils/helper/time_helper.h"
#include "widgets/kit/flow_layout.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_text.h"
#include "widgets/marketing/customer_engagement_card.h"
#include "widgets/marketing/notification_delivery_controls.h"
#include "widgets/onboarding_panel.h"
#include "widgets/schedule_time_picker.h"
#include "widgets/kit/kit_confirm.h"
#include "widgets/kit/kit_dialog.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// %1 and %2 are the chosen chip's fill and border.
const QString kPresetDayChipStyle = QStringLiteral(
    "QPushButton { background: %3; color: %4; border: 1px solid %5; border-radius: 16px; padding: 6px 14px; }"
    "QPushButton:checked { background: %1; color: %6; border: 1px solid %2; }"
    "QPushButton:disabled { color: %7; }");

} // namespace

// ---- Send ----------------------------------------------------------------------------------

PresetSendDialog::PresetSendDialog(const bj::object &preset, const QString &mode, QWidget *parent)
    : OnboardingFormDialog(
        [&preset] {
            OnboardingFormDialogOptions o;
            o.title = QStringLiteral("Send notification?");
            // A preset with a missing or null title gives an empty string, so the subtitle then
            // reads: Send “” to this tenant’s customers.
            const bj::value *title = preset.if_contains("title");
            o.subtitle = QStringLiteral("Send “") + (title && !title->is_null() ? jsonread::text(title) : QString())
                + QStringLiteral("” to this tenant’s customers. This does not change the saved preset.");
            o.icon = LineIcon::arrowRight;
            o.primaryLabel = QStringLiteral("Send now");
            o.maxWidth = 520;
            o.compact = true;
            return o;
        }(),
        new QWidget, parent)
{
    setObjectName(QStringLiteral("preset-send-dialog"));
    auto *column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    // No model stands behind this dialog, so the control itself holds the mode: a pick is written
    // back with setMode() and read again by the primary button. The callback uses m_controls,
    // which is assigned only after the constructor returns, so it must not be called during that
    // construction.
    m_controls = new NotificationDeliveryControls(mode, [this](const QString &chosen) { m_controls->setMode(chosen); });
    column->addWidget(m_controls);
    // The mode is stored before done(), so it is in place when the code waiting on the dialog
    // resumes. Closing in another way skips this callback and leaves the optional empty.
    setOnPrimary(AppButtonCallback([this] {
        *m_chosen = m_controls->mode();
        done(Accepted);
    }));
}

QCoro::Task<std::optional<QString>> PresetSendDialog::ask(QWidget *context, bj::object preset, QString mode)
{
    auto *dialog = new PresetSendDialog(preset, mode);
    // Taking a share of the result before the dialog runs lets the last line read it without
    // touching the dialog, which may already be destroyed by then.
    const std::shared_ptr<std::optional<QString>> chosen = dialog->m_chosen;
    QCoro::Task<bool> run = kitRunDialog(dialog, context);
    // The accepted flag is dropped because the optional says the same: it holds a mode only after
    // the primary button was pressed.
    co_await std::move(run);
    co_return std::optional<QString>(*chosen);
}

// Not a coroutine itself: there is no co_await, so the caller directly awaits the task that
// kitConfirm returns. The text becomes the subtitle as it is, so the caller words the whole
// question.
QCoro::Task<bool> confirmPresetDelete(QWidget *context, QString text)
{
    OnboardingFormDialogOptions options{
        .title = QStringLiteral("Delete preset?"),
        .subtitle = text,
        .icon = LineIcon::bell,
        .primaryLabel = QStringLiteral("Delete"),
        .maxWidth = 640,
    };
    return kitConfirm(context, std::move(options), QStringLiteral("preset-delete-dialog"));
}

// ---- Editor --------------------------------------------------------------------------------

PresetEditorDialog::PresetEditorDialog(std::optional<bj::object> preset, PresetEditorModel::Refresh refresh, QWidget *parent)
    : KitModelFormDialog(
        [&preset] {
            OnboardingFormDialogOptions o;
            // The preset can still be read here, because base classes are initialised before
            // members and the move into m_model comes later. A set optional means an edit, an
            // empty one a new preset.
            o.title = preset ? QStringLiteral("Edit notification preset") : QStringLiteral("Create notification preset");
            o.subtitle = QStringLiteral("Save a reusable message for your team.");
            o.icon = LineIcon::bell;
            o.primaryLabel = QStringLiteral("Save preset");
            o.maxWidth = 560;
            o.compact = true;
            return o;
        }(),
        new QWidget, parent),
      m_model(new PresetEditorModel(std::move(preset), std::move(refresh), this))
{
    disposeOnClose(m_model);
    setObjectName(QStringLiteral("preset-editor"));
    // Edits live only in the model until they are saved, so a stray click outside would throw them
    // away.
    setBarrierDismissible(false);
    auto *column = kitColumnLayout(body(), 12);
    // The three text fields work alike: the length limit comes from PresetEditorModel, so the
    // field and the model share one number, and the callback hands the text to the model.
    m_name = new NotificationTextField(QStringLiteral("Preset name"), QStringLiteral("preset-name"), PresetEditorModel::nameLimit,
                                       1, 1, [this](const QString &t) { m_model->setName(t); });
    m_title = new NotificationTextField(QStringLiteral("Notification title"), QStringLiteral("preset-title"),
                                        PresetEditorModel::titleLimit, 1, 2, [this](const QString &t) { m_model->setTitle(t); });
    m_message = new NotificationTextField(QStringLiteral("Message"), QStringLiteral("preset-message"),
                                          PresetEditorModel::messageLimit, 1, 5,
                                          [this](const QString &t) { m_model->setMessage(t); });
    column->addWidget(m_name);
    column->addWidget(m_title);
    column->addWidget(m_message);
    m_controls = new NotificationDeliveryControls(m_model->mode(), [this](const QString &mode) { m_model->setMode(mode); });
    column->addWidget(m_controls);
    m_scheduled = new EngagementToggle(QStringLiteral("Send on a schedule"), m_model->isScheduled(),
                                       [this](bool on) { m_model->setScheduled(on); });
    m_scheduled->setObjectName(QStringLiteral("preset-scheduled"));
    column->addWidget(m_scheduled);

    // Everything that belongs to the schedule sits in this one widget, so render() can hide or
    // disable the whole group with a single call.
    m_schedule = new QWidget;
    auto *schedule = kitColumnLayout(m_schedule, 12);
    m_frequency = new QComboBox;
    m_frequency->setObjectName(QStringLiteral("preset-frequency"));
    m_frequency->setAccessibleName(QStringLiteral("Frequency"));
    // The second part of each pair is the visible label, the first the value kept as item data.
    // Choosing and restoring both go by the data, so a label can change without affecting what the
    // model receives.
    for (const auto &frequency : PresetEditorModel::frequencies())
        m_frequency->addItem(frequency.second, frequency.first);
    // activated is emitted only when the user picks an entry, so setting the index in render()
    // does not come back here as a choice.
    connect(m_frequency, &QComboBox::activated, this,
            [this](int index) { m_model->setFrequency(m_frequency->itemData(index).toString()); });
    schedule->addWidget(new OnboardingField(onboardingInputDecoration(QStringLiteral("Frequency"), std::nullopt), m_frequency));
    m_days = new QWidget;
    auto *days = new FlowLayout(8, 8, m_days);
    days->setContentsMargins(0, 0, 0, 0);
    const QColor accent = AppColors::accent();
    for (const QString &day : PresetEditorModel::weekDays()) {
        // The label is the first letter plus the next two in lower case, and the accessible name
        // spells the day out: a day written MONDAY shows as Mon and is announced as Monday.
        auto *chip = new QPushButton(day.left(1) + day.mid(1, 2).toLower());
        // render() finds the chip again by this name, so the two places must build it in the same
        // way.
        chip->setObjectName(QStringLiteral("preset-day-") + day.toLower());
        chip->setAccessibleName(day.left(1) + day.mid(1).toLower());
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        // The arguments follow the numbers in the style: %1 and %2 for the chosen chip, %3 to %5
        // for the plain chip's fill, text and border, %6 for the chosen text and %7 for the
        // disabled text. Changing their order here changes which state gets which colour.
        chip->setStyleSheet(kPresetDayChipStyle.arg(AppColors::over(accent, 0.18).name(), accent.name(),
                                                    AppColors::css(AppColors::placeholderFill), AppColors::css(AppColors::textSecondary),
                                                    AppColors::css(AppColors::borderLight), AppColors::css(AppColors::textDark),
                                                    AppColors::css(AppColors::textSubtle)));
        // clicked is not emitted by setChecked(), unlike toggled, so render() can set the chips
        // without calling back into the model.
        connect(chip, &QPushButton::clicked, this, [this, day](bool on) { m_model->setDay(day, on); });
        days->addWidget(chip);
    }
    schedule->addWidget(m_days);
    m_time = new AppOutlinedButton;
    m_time->setObjectName(QStringLiteral("preset-time"));
    m_time->setIcon(LineIcons::icon(LineIcon::clock, QColor::fromRgba(AppColors::textDark), 18));
    // Both coroutine buttons capture this guarded pointer, which turns null when the dialog is
    // destroyed, so a late press starts nothing.
    QPointer<PresetEditorDialog> self(this);
    m_time->setOnPressed([self] {
        if (self)
            runDetached(self->pickTime(), "preset editor: time");
    });
    schedule->addWidget(m_time, 0, Qt::AlignLeft);
    m_timezone = new QLineEdit(m_model->timezone());
    m_timezone->setObjectName(QStringLiteral("preset-timezone"));
    m_timezone->setAccessibleName(QStringLiteral("Timezone"));
    m_timezone->setFrame(false);
    // textEdited reports typing only. The setText() in render() does not emit it, so no loop
    // arises between the field and the model.
    connect(m_timezone, &QLineEdit::textEdited, this, [this](const QString &t) { m_model->setTimezone(t); });
    schedule->addWidget(new OnboardingField(
        onboardingInputDecoration(QStringLiteral("Timezone"), std::nullopt,
                                  {.helper = QStringLiteral("Leave blank to use the tenant timezone."), .hint = QStringLiteral("Asia/Karachi")}),
        m_timezone));
    // Not the same as the switch above: that one decides whether the schedule group is shown at
    // all, while this one marks an existing schedule as active or not and leaves its settings
    // visible.
    m_enabled = new EngagementToggle(QStringLiteral("Schedule active"), m_model->isEnabled(),
                                     [this](bool on) { m_model->setEnabled(on); });
    m_enabled->setObjectName(QStringLiteral("preset-enabled"));
    schedule->addWidget(m_enabled);
    column->addWidget(m_schedule);

    setOnPrimary(AppButtonCallback([self] {
        if (self)
            runDetached(self->save(), "preset editor: save");
    }));
    connect(m_model, &PresetEditorModel::changed, this, &PresetEditorDialog::render);
    // The texts are filled in only once, here. render() changes whether these fields can be edited
    // but never their text, so it cannot disturb someone who is typing.
    m_name->setText(m_model->name());
    m_title->setText(m_model->title());
    m_message->setText(m_model->message());
    render();
}

QCoro::Task<bool> PresetEditorDialog::open(QWidget *context, std::optional<bj::object> preset, PresetEditorModel::Refresh refresh)
{
    // Only a save closes it as accepted.
    return kitRunDialog(new PresetEditorDialog(std::move(preset), std::move(refresh)), context);
}

QCoro::Task<void> PresetEditorDialog::save()
{
    // The running save goes to kitAcceptWhenSaved together with the dialog. Nothing after the
    // await uses the dialog, as it may have closed in the meantime.
    QCoro::Task<void> closing = kitAcceptWhenSaved(this, m_model->save());
    co_await std::move(closing);
}

QCoro::Task<void> PresetEditorDialog::pickTime()
{
    // While saving, render() disables the group that holds the time button. This check covers
    // direct calls as well, since the method is public.
    if (m_model->isSaving())
        co_return;
    // The dialog can be destroyed while the picker is open. The guarded pointer lives in the
    // coroutine's own frame, so it can still be tested after the wait, and m_model is reached only
    // if the dialog is there. A picker closed without a time leaves the model as it was.
    QPointer<PresetEditorDialog> self(this);
    QCoro::Task<std::optional<QTime>> picker = showScheduleTimePicker(this, QStringLiteral("Notification time"), m_model->time());
    const std::optional<QTime> picked = co_await std::move(picker);
    if (self && picked)
        m_model->setTime(*picked);
}

// Copies the model into the widgets, never the other way round, so it can be run after any change
// and as often as needed. While a save runs, the inputs are locked so that the form keeps matching
// what is being saved.
void PresetEditorDialog::render()
{
    const bool editable = !m_model->isSaving();
    setSaving(m_model->isSaving());
    setErrorText(m_model->error());
    for (NotificationTextField *field : {m_name, m_title, m_message})
        field->setEditable(editable);
    m_controls->setMode(m_model->mode());
    m_controls->setEnabled(editable);
    m_scheduled->setValue(m_model->isScheduled());
    m_scheduled->setEnabled(editable);
    m_schedule->setVisible(m_model->isScheduled());
    m_schedule->setEnabled(editable);
    {
        const QSignalBlocker block(m_frequency);
        // findData() gives -1 for a frequency that is not in the list, and the box then shows no
        // selection instead of a wrong one.
        const int index = m_frequency->findData(m_model->frequency());
        m_frequency->setCurrentIndex(index);
    }
    // A daily schedule needs no choice of days. The chips are only hidden: the model's days are
    // not cleared here, and the loop below keeps the chips in step even when they can't be seen.
    m_days->setVisible(m_model->frequency() != u"DAILY");
    for (const QString &day : PresetEditorModel::weekDays()) {
        if (auto *chip = m_days->findChild<QPushButton *>(QStringLiteral("preset-day-") + day.toLower()))
            chip->setChecked(m_model->days().contains(day));
    }
    m_time->setText(QStringLiteral("Time: ") + TimeHelper::format12Hour(m_model->time()));
    // setText() moves the cursor to the end. While the user types, the field and the model already
    // agree, so skipping equal text keeps the cursor in place for an edit in the middle of the
    // name.
    if (m_timezone->text() != m_model->timezone())
        m_timezone->setText(m_model->timezone());
    m_enabled->setValue(m_model->isEnabled());
}

// ---- History -------------------------------------------------------------------------------

DeliveryHistoryDialog::DeliveryHistoryDialog(bj::object preset, QWidget *parent)
    : KitModelFormDialog(
        [&preset] {
            OnboardingFormDialogOptions o;
            o.title = QStringLiteral("Delivery history");
            // Read before the preset is moved into m_model, as in the editor. Without a name the
            // subtitle is just the part that starts at the dot.
            const bj::value *name = preset.if_contains("name");
            o.subtitle = (name && !name->is_null() ? jsonread::text(name) : QString())
                + QStringLiteral(" · Times use this device’s timezone.");
            o.icon = LineIcon::history;
            o.primaryLabel = QStringLiteral("Refresh");
            o.secondaryLabel = QStringLiteral("Close");
            o.maxWidth = 560;
            o.compact = true;
            return o;
        }(),
        new QWidget, parent),
      m_model(new DeliveryHistoryModel(std::move(preset), this))
{
    disposeOnClose(m_model);
    setObjectName(QStringLiteral("delivery-history"));
    setBarrierDismissible(true);
    auto *column = kitColumnLayout(body(), 10);
    column->addWidget(new OnboardingNotice(QStringLiteral(
        "Queued means accepted for processing. Inbox recipients and push device results are shown separately; they do "
        "not indicate that a customer read the message.")));
    // The skeleton, the empty note and the list are created together, and render() switches the
    // first two. The list stays visible and simply has no rows when there is nothing to show.
    m_loading = new OnboardingSkeleton;
    column->addWidget(m_loading);
    m_empty = kitWrappedText(QStringLiteral("No deliveries yet."), 13.5, 700, AppColors::of(AppColors::textSecondary));
    m_empty->setObjectName(QStringLiteral("delivery-history-empty"));
    column->addWidget(m_empty);
    m_list = new QWidget;
    m_listColumn = kitColumnLayout(m_list, 10);
    column->addWidget(m_list);
    QPointer<DeliveryHistoryDialog> self(this);
    setOnPrimary(AppButtonCallback([self] {
        if (self)
            runDetached(self->m_model->load(), "delivery history: refresh");
    }));
    connect(m_model, &DeliveryHistoryModel::changed, this, &DeliveryHistoryDialog::render);
    // The signal is connected before the start, so a change reported while starting is not missed.
    // The render() after it draws the first state even if no signal came.
    m_model->start();
    render();
}

QCoro::Task<void> DeliveryHistoryDialog::open(QWidget *context, bj::object preset)
{
    QCoro::Task<bool> run = kitRunDialog(new DeliveryHistoryDialog(std::move(preset)), context);
    // Closing the history has no outcome to report. The await only keeps the caller waiting until
    // the dialog is closed.
    co_await std::move(run);
}

void DeliveryHistoryDialog::render()
{
    const bool loading = m_model->isLoading();
    const QList<bj::object> &deliveries = m_model->deliveries();
    setErrorText(m_model->error());
    QPointer<DeliveryHistoryDialog> self(this);
    // Without an action the button can't start a second load on top of the running one. The next
    // render() after loading puts the action back.
    if (loading)
        clearOnPrimary();
    else
        setOnPrimary(AppButtonCallback([self] {
            if (self)
                runDetached(self->m_model->load(), "delivery history: refresh");
        }));
    // The skeleton stands in only while there is nothing else to show. Loading with no rows shows
    // the skeleton, reloading with three rows keeps those rows on screen, and no rows with no load
    // running shows the empty note.
    m_loading->setVisible(loading && deliveries.isEmpty());
    m_empty->setVisible(!loading && deliveries.isEmpty());
    // The form of std::equal with both ends compares the lengths too, so an added or removed
    // delivery counts as a change. An unchanged list keeps its widgets, which spares a rebuild on
    // each signal.
    if (std::equal(deliveries.begin(), deliveries.end(), m_shown.begin(), m_shown.end()))
        return;
    m_shown = deliveries;
    // takeAt() removes the item from the layout but frees neither the item nor its widget, so both
    // are deleted here.
    while (QLayoutItem *item = m_listColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const bj::object &delivery : deliveries) {
        auto *content = new QWidget;
        auto *rows = kitColumnLayout(content, 6);
        auto *top = new QHBoxLayout;
        top->setSpacing(10);
        const bj::value *status = delivery.if_contains("status");
        top->addWidget(new OnboardingBadge(notification_presets::status(status)));
        top->addWidget(kitWrappedText(notification_presets::date(delivery.if_contains("createdAt")), 12, 600, AppColors::of(AppColors::textMuted)),
                       1);
        rows->addLayout(top);
        const bj::value *title = delivery.if_contains("title");
        rows->addWidget(kitWrappedText(title && !title->is_null() ? jsonread::text(title) : QString(), 14, 800, AppColors::of(AppColors::textDark)));
        // The result and the error are independent: an entry can show both, one or neither. A
        // result that is not an object is skipped, because the widget needs an object to read
        // from.
        if (const bj::value *result = delivery.if_contains("result"); result && result->is_object())
            rows->addWidget(new NotificationDeliveryResult(result->get_object()));
        if (const bj::value *error = delivery.if_contains("error"); error && !error->is_null())
            rows->addWidget(kitWrappedText(jsonread::text(error), 11.5, 600, AppColors::of(AppColors::textMuted)));
        auto *panel = new OnboardingPanel(content, true);
        panel->setObjectName(QStringLiteral("delivery-history-entry"));
        m_listColumn->addWidget(panel);
    }
}
