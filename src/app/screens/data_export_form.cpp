/*
 * Builds the dialog in which a user picks a dataset, scope, dates and filters for an export, or
 * retries a request already stored. The choices live in the model: controls are created from its
 * values and write back to it, and its changed signal updates the heading and buttons at once and
 * requests a rebuild of the content. Because a rebuild replaces the very control that was used,
 * chips, toggle and dropdown put off their model calls to a later turn of the event loop. The form
 * also supplies the day and time pickers. On success submit stores the job in a shared result and
 * closes the dialog, and open returns that result.
 */
#include "screens/data_export_form.h"

#include "navigation/app_navigator.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/admin_dropdowns.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/kit/kit_box.h"
#include "screens/data_exports/data_export_ui.h"
#include "widgets/onboarding_panel.h"
#include "widgets/rider_date_picker_dialog.h"
#include "widgets/schedule_time_picker.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_dialog.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace {

// A choice or filter chip; taps are queued because they rebuild the form around the chip.
class ExportChip : public QWidget
{
public:
    // The callback is run without a check, so it must hold a function. The chip's look is fixed at
    // creation; a new selection shows when the form is rebuilt with new chips.
    ExportChip(const QString &label, bool selected, bool enabled, std::function<void()> onTap,
               std::optional<LineIcon> icon = std::nullopt)
        : m_label(label), m_selected(selected), m_onTap(std::move(onTap)), m_icon(icon)
    {
        setEnabled(enabled);
        setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
        setAccessibleName(label);
        setFont(AppTypography::font(13, 800, this));
        // Measured with the font set just above, so the order matters. The 28 is padding and an
        // icon adds 24, 16 for itself and 8 as a gap: a label of 60 gives a width of 88, or 112
        // with an icon. Painting then leaves 64 for the text in both cases.
        setFixedSize(QFontMetrics(font()).horizontalAdvance(label) + (icon ? 24 : 0) + 28, 34);
    }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(isEnabled() ? 1 : 0.55);
        p.setPen(m_selected ? QPen(AppColors::accent(), 1.2) : QPen(QColor::fromRgba(AppColors::borderLight), 1));
        p.setBrush(m_selected ? AppColors::feedbackIconBg() : QColor(Qt::white));
        // A radius of 17 is half the fixed height of 34, which makes the ends round.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 17, 17);
        const QColor ink = m_selected ? QColor::fromRgba(AppColors::textDark) : QColor::fromRgba(AppColors::textSecondary);
        double x = 14;
        if (m_icon) {
            LineIcons::paint(p, *m_icon, QRectF(x, (height() - 16) / 2.0, 16, 16), m_selected ? AppColors::accent() : ink);
            x += 24;
        }
        p.setPen(ink);
        p.setFont(font());
        p.drawText(QRectF(x, 0, width() - x - 10, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Acts on release and only inside the chip, so dragging off it cancels the tap. The timer
        // is bound to the chip, and a queued tap is dropped if the chip is deleted first.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEnabled())
            QTimer::singleShot(0, this, [this] { m_onTap(); });
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Other keys go to the base class, which leaves them unaccepted so that they can reach the
        // dialog.
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return)
            QTimer::singleShot(0, this, [this] { m_onTap(); });
        else
            QWidget::keyPressEvent(event);
    }

private:
    QString m_label;
    bool m_selected;
    std::function<void()> m_onTap;
    std::optional<LineIcon> m_icon;
};

// Chips that wrap onto further rows.
QWidget *exportChipRows(const QList<QWidget *> &chips, int perRow)
{
    auto *holder = new QWidget;
    auto *column = kitColumnLayout(holder, 8);
    QHBoxLayout *row = nullptr;
    for (int i = 0; i < chips.size(); ++i) {
        // Opens a new row at every multiple of perRow, which must not be zero. Seven chips at
        // three per row start rows at 0, 3 and 6 and are split 3, 3 and 1.
        if (i % perRow == 0) {
            row = new QHBoxLayout;
            row->setSpacing(8);
            column->addLayout(row);
        }
        row->addWidget(chips.at(i));
    }
    // Without chips no row was made and the pointer is still null.
    if (row)
        row->addStretch(1);
    return holder;
}

OnboardingFormDialogOptions exportFormOptions(bool retrying)
{
    // Sets the texts for the opening mode only. render writes the same title and button label
    // again when the mode changes, so the wording has to be kept equal in both places.
    return OnboardingFormDialogOptions{.title = retrying ? QStringLiteral("Retry export request") : QStringLiteral("New export"),
                                       .subtitle = QStringLiteral("Choose your data and download a ZIP of CSV files."),
                                       .icon = LineIcon::fileMove,
                                       .primaryLabel = retrying ? QStringLiteral("Retry same request") : QStringLiteral("Generate export"),
                                       .maxWidth = 740,
                                       .compact = true};
}

} // namespace

DataExportForm::DataExportForm(DataExportFormModel::Inputs inputs, QWidget *parent)
    : OnboardingFormDialog(exportFormOptions(inputs.retrying), new QWidget, parent)
{
    setObjectName(QStringLiteral("data-export-form"));
    setBarrierDismissible(false);
    // The base class has already read inputs.retrying, so the inputs can be moved here. The model
    // must exist before buildContent, which reads it throughout.
    m_model = new DataExportFormModel(std::move(inputs), this, this);
    auto *column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    m_content = buildContent();
    column->addWidget(m_content);
    setOnPrimary(AppButtonAsyncAction([this]() -> QCoro::Task<void> { return submit(); }));
    connect(m_model, &DataExportFormModel::changed, this, [this] {
        // The heading and buttons can change right away, but the rebuild is only requested, since
        // the signal may come from a handler of a control it would replace.
        render();
        m_rebuildNext.request();
    });
    // Ends the model's work however the dialog is closed. The destructor calls close too, for a
    // form that is destroyed without finishing, so close can run twice on one model.
    connect(this, &AppDialog::finished, m_model, &DataExportFormModel::close);
    render();
}

DataExportForm::~DataExportForm()
{
    m_model->close();
}

QCoro::Task<std::optional<DataExportJob>> DataExportForm::open(QWidget *context, DataExportFormModel::Inputs inputs)
{
    auto *dialog = new DataExportForm(std::move(inputs));
    // Taken before waiting, because the dialog may be gone when the wait is over; the shared
    // pointer keeps the result alive without it.
    const std::shared_ptr<std::optional<DataExportJob>> result = dialog->m_result;
    QCoro::Task<bool> asking = kitRunDialog(dialog, context);
    // The yes or no of the dialog is not used: a stored job is the answer, and a dismissed form
    // leaves the result empty.
    co_await std::move(asking);
    co_return std::optional<DataExportJob>(*result);
}

QCoro::Task<void> DataExportForm::submit()
{
    // The form can be destroyed while the request is under way, so it is watched through a
    // QPointer and the result is held separately.
    QPointer<DataExportForm> self(this);
    const std::shared_ptr<std::optional<DataExportJob>> result = m_result;
    QCoro::Task<std::optional<DataExportJob>> task = m_model->submit();
    const std::optional<DataExportJob> job = co_await std::move(task);
    // Without a job the form stays open, and render shows the model's error for another try.
    if (!self || !job)
        co_return;
    *result = job;
    // Closes only after the job is stored, because open reads the result as soon as the dialog
    // ends.
    done(Accepted);
}

void DataExportForm::render()
{
    // Covers the parts of the dialog outside the content widget, which rebuild does not replace.
    setSaving(m_model->isSubmitting());
    setErrorText(m_model->error());
    // A failure that leaves the request stored turns the form into its retry mode.
    if (auto *title = findChild<QLabel *>(QStringLiteral("onboarding-heading-title")))
        title->setText(m_model->isRetrying() ? QStringLiteral("Retry export request") : QStringLiteral("New export"));
    if (auto *primary = findChild<QPushButton *>(QStringLiteral("onboarding-form-primary")))
        primary->setText(m_model->isRetrying() ? QStringLiteral("Retry same request") : QStringLiteral("Generate export"));
}

void DataExportForm::rebuild()
{
    // Built before the old content is taken out, so the layout can swap them in the same position.
    QWidget *fresh = buildContent();
    // The layout hands back the old item; it is ours to delete.
    delete body()->layout()->replaceWidget(m_content, fresh);
    // Deleted later rather than now, in case one of its controls is still handling an event.
    m_content->deleteLater();
    m_content = fresh;
}

QWidget *DataExportForm::buildContent()
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("data-export-form-content"));
    auto *column = kitColumnLayout(content, 14);
    // Read once for the whole build. Controls keep this value until the next rebuild, so a change
    // of the model's editable state has to be followed by its changed signal.
    const bool editable = m_model->isEditable();
    // Handlers hold this guarded pointer instead of the form, and check it because they may run
    // after the model is gone.
    const QPointer<DataExportFormModel> model(m_model);

    if (m_model->isRetrying()) {
        auto *notice = new OnboardingNotice(QStringLiteral("The previous request was not confirmed. Retry safely with the original filters; no duplicate export will be created."));
        notice->setObjectName(QStringLiteral("data-export-retry-notice"));
        column->addWidget(notice);
    }

    // Dataset.
    column->addWidget(kitWrappedText(QStringLiteral("Data to export"), 14, 900, AppColors::of(AppColors::textDark)));
    QList<QWidget *> datasetChips;
    for (const ExportDataset &dataset : ExportDataset::all()) {
        // Copied because the tap handler runs long after the loop variable has ended.
        const QString value = dataset.apiValue;
        auto *chip = new ExportChip(
            dataset.label, value == m_model->dataset(), editable, [model, value] {
                if (model)
                    model->setDataset(value);
            },
            dataExportDatasetIcon(value));
        chip->setObjectName(QStringLiteral("data-export-dataset-") + value.toLower());
        datasetChips.append(chip);
    }
    column->addWidget(exportChipRows(datasetChips, 3));
    // An unknown dataset gives no entry, and the description is then left out.
    if (const ExportDataset *chosen = ExportDataset::find(m_model->dataset())) {
        auto *description = kitWrappedText(chosen->description, 12.5, 600, AppColors::of(AppColors::textMuted));
        description->setObjectName(QStringLiteral("data-export-dataset-description"));
        column->addWidget(description);
    }

    // Scope.
    auto *dropdown = new AppDropdownButton;
    dropdown->setObjectName(QStringLiteral("data-export-scope"));
    QList<AppDropdownEntry> entries;
    for (const DataExportFormModel::Choice &scope : m_model->scopes())
        entries.append({scope.first, scope.second});
    dropdown->setEntries(entries);
    dropdown->setValue(QVariant(m_model->scope()));
    dropdown->setEnabled(editable);
    dropdown->setOnChanged([model](const QVariant &value) {
        if (!model)
            return;
        const QString scope = value.toString();
        // The text is copied out first, since the value reference does not last until the timer
        // fires. With the model as its context, the call is dropped if the model is deleted before
        // then.
        QTimer::singleShot(0, model, [model, scope] {
            if (model)
                model->setScope(scope);
        });
    });
    column->addWidget(new OnboardingField(onboardingInputDecoration(QStringLiteral("Export scope"), LineIcon::storefront), dropdown));
    column->addWidget(kitWrappedText(QStringLiteral("Only data you can access is included."), 12.5, 600, AppColors::of(AppColors::textMuted)));

    // The menu has one option of its own. Dates, order types and statuses apply to orders, so they
    // are built only in the other branch.
    if (m_model->dataset() == u"MENU") {
        auto *inner = new QWidget;
        auto *row = kitRowLayout(inner, 12);
        row->addWidget(new DataExportIcon(LineIcon::inventory), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(kitWrappedText(QStringLiteral("Include inactive items"), 14, 900, AppColors::of(AppColors::textDark)));
        texts->addWidget(kitWrappedText(QStringLiteral("Export the complete catalog."), 12.5, 600, AppColors::of(AppColors::textMuted)));
        row->addLayout(texts, 1);
        const bool include = m_model->includeInactive();
        // The handler sets the opposite of the value seen at build time rather than flipping the
        // current one. With include false, two quick taps before a rebuild both set true.
        auto *toggle = new ActiveTogglePill(include, [model, include] {
            QTimer::singleShot(0, model, [model, include] {
                if (model)
                    model->setIncludeInactive(!include);
            });
        });
        toggle->setObjectName(QStringLiteral("data-export-include-inactive"));
        toggle->setAccessibleName(QStringLiteral("Include inactive items"));
        toggle->setLoading(m_model->isSubmitting());
        toggle->setTapEnabled(editable);
        row->addWidget(toggle, 0, Qt::AlignVCenter);
        column->addWidget(new DataExportSurface(inner, true));
    } else {
        auto *panel = new QWidget;
        auto *inner = kitColumnLayout(panel, 10);
        inner->addWidget(kitWrappedText(QStringLiteral("Order placement dates"), 14, 900, AppColors::of(AppColors::textDark)));
        inner->addWidget(kitWrappedText(m_model->dataset() == u"ORDERS"
                                            ? QStringLiteral("Default: last 30 days, within your business limit.")
                                            : QStringLiteral("Default: lifetime history. Dates filter customer orders, not signups."),
                                        12.5, 600, AppColors::of(AppColors::textMuted)));
        auto *quick = new QHBoxLayout;
        quick->setSpacing(8);
        for (int days : m_model->quickRanges()) {
            // Created as unselected whatever the dates are: these chips are shortcuts that fill in
            // a range, not a lasting choice. The chip queues its taps itself, so the handler calls
            // the model directly.
            auto *chip = new ExportChip(QStringLiteral("%1 days").arg(days), false, editable, [model, days] {
                if (model)
                    model->applyQuickRange(days);
            });
            chip->setObjectName(QStringLiteral("data-export-range-%1").arg(days));
            quick->addWidget(chip);
        }
        auto *reset = new AppTextButton(QStringLiteral("Reset dates"));
        reset->setObjectName(QStringLiteral("data-export-reset-dates"));
        // While the form is not editable the button gets no handler, so a press has nothing to
        // call.
        if (editable) {
            reset->setOnPressed([model] {
                QTimer::singleShot(0, model, [model] {
                    if (model)
                        model->resetDates();
                });
            });
        }
        quick->addWidget(reset);
        quick->addStretch(1);
        inner->addLayout(quick);
        // Makes either bound's button, true for the start and false for the end. The form is used
        // only while building; the press handler keeps just the model and the flag.
        const auto boundButton = [this, model, editable](bool start) {
            auto *button = new AppOutlinedButton((start ? QStringLiteral("From: ") : QStringLiteral("Until: ")) + m_model->boundText(start));
            button->setObjectName(start ? QStringLiteral("data-export-from") : QStringLiteral("data-export-until"));
            button->setIcon(LineIcons::icon(LineIcon::event, QColor::fromRgba(AppColors::textSecondary), 18));
            if (editable) {
                button->setOnPressed([model, start] {
                    // Choosing a bound waits for the user, while a press handler cannot wait, so
                    // the task is left to run on its own.
                    if (model)
                        runDetached(model->pickBound(start), "data export form: pick");
                });
            }
            return button;
        };
        inner->addWidget(new DataExportColumns(boundButton(true), boundButton(false), 1, 1));
        auto *caption = kitWrappedText(m_model->caption(), 12, 600, AppColors::of(AppColors::textMuted));
        caption->setObjectName(QStringLiteral("data-export-caption"));
        inner->addWidget(caption);
        column->addWidget(new DataExportSurface(panel, true));
        column->addWidget(kitWrappedText(QStringLiteral("Leave filters unselected to include all orders."), 12.5, 600, AppColors::of(AppColors::textMuted)));

        // Serves both filter groups. The types flag decides which model list a tap toggles, the
        // prefix of the object names and whether 2 or 3 chips go in a row.
        const auto chipGroup = [editable, model](const QString &title, const QList<DataExportFormModel::Choice> &choices,
                                                 const QStringList &chosen, bool types) {
            auto *group = new QWidget;
            auto *v = kitColumnLayout(group, 8);
            v->addWidget(kitWrappedText(title, 13, 900, AppColors::of(AppColors::textDark)));
            QList<QWidget *> chips;
            for (const DataExportFormModel::Choice &choice : choices) {
                const QString key = choice.first;
                // A chip is marked when its key is in the chosen list, and a tap toggles that key.
                // Several can be chosen at once, and none chosen means no filter.
                auto *chip = new ExportChip(choice.second, chosen.contains(key), editable, [model, key, types] {
                    if (!model)
                        return;
                    if (types)
                        model->toggleOrderType(key);
                    else
                        model->toggleStatus(key);
                });
                chip->setObjectName((types ? QStringLiteral("data-export-type-") : QStringLiteral("data-export-status-")) + key.toLower());
                chips.append(chip);
            }
            v->addWidget(exportChipRows(chips, types ? 2 : 3));
            return group;
        };
        // The 2 to 3 split follows the chips per row of the two groups.
        column->addWidget(new DataExportColumns(
            chipGroup(QStringLiteral("Order types"), DataExportFormModel::orderTypeChoices(), m_model->orderTypes(), true),
            chipGroup(QStringLiteral("Order statuses"), DataExportFormModel::statusChoices(), m_model->statuses(), false), 2, 3));
    }

    auto *infoRow = new QHBoxLayout;
    infoRow->setSpacing(8);
    infoRow->addWidget(new LineIconView(LineIcon::info, QColor::fromRgba(AppColors::textMuted), 16), 0, Qt::AlignTop);
    // The stretch gives the text the width beside the icon, in which it can wrap.
    infoRow->addWidget(kitWrappedText(QStringLiteral("Prepared in the background. Files stay available for %1 days.")
                                          .arg(m_model->usage().retentionDays()),
                                      12.5, 600, AppColors::of(AppColors::textMuted)),
                       1);
    column->addLayout(infoRow);
    // Returned without a parent; the constructor and rebuild each put it into the body's layout,
    // which takes it over.
    return content;
}

QCoro::Task<std::optional<QDate>> DataExportForm::pickDay(DayRequest request)
{
    // The fields are filled by position, so their order must match the picker's struct. As a local
    // of the coroutine, the request stays valid while the picker is open.
    const RiderDatePickerRequest picker{request.first, request.initial, request.last, request.title, request.subtitle};
    QCoro::Task<std::optional<QDate>> task = showRiderDatePicker(this, picker);
    const std::optional<QDate> day = co_await std::move(task);
    // A picker closed without a choice gives an empty value, which is passed on as it is.
    co_return day;
}

// The title and time are taken by value, so the coroutine keeps its own copies while the picker is
// open.
QCoro::Task<std::optional<QTime>> DataExportForm::pickTime(QString title, QTime initial)
{
    QCoro::Task<std::optional<QTime>> task = showScheduleTimePicker(this, title, initial);
    const std::optional<QTime> time = co_await std::move(task);
    co_return time;
}
