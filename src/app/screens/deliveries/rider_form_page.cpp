/*
 * Builds and drives a full-page form for creating or editing a rider, with RiderFormModel holding
 * the values, the checks and the saving state. Typing in a field goes to the model, and refresh()
 * then derives errors, enabled state and button actions from it again. Widgets are found through
 * two hashes keyed by the integer value of the field, so build() has to fill them before refresh()
 * runs. A save runs as a detached coroutine that closes the page on success, while open() pushes
 * the page and turns the value it was popped with into an optional rider.
 */
#include "screens/deliveries/rider_form_page.h"

#include "navigation/app_navigator.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/admin_editor_action_bar.h"
#include "widgets/app_back_button.h"
#include "widgets/app_feedback.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/kit/kit_styled_box.h"
#include "widgets/kit/form_error_line.h"
#include "widgets/app_nav.h"
#include "widgets/delivery_skeleton.h"
#include "widgets/onboarding_panel.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_leave_route.h"

#include <QAction>
#include <QBoxLayout>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollArea>

namespace {

using RiderField = RiderFormModel::Field;

// Used both between columns and between rows of a field grid.
constexpr int kRiderFormGap = 10;

// The fixed look of one field. `required` picks the wording and colour of the marker and checks
// nothing; error messages come from the model's fieldError().
struct RiderFieldShape {
    QString label;
    QString hint;
    LineIcon icon;
    bool required;
};

// `edit` changes two fields: the phone hint, and the password's label, hint and marker. A password
// is marked required when creating and optional when editing, where an empty one keeps the old
// password.
RiderFieldShape riderFieldShape(RiderField field, bool edit)
{
    switch (field) {
    case RiderField::fullName:
        return {QStringLiteral("Full name"), QStringLiteral("Enter rider name"), LineIcon::user, true};
    case RiderField::phone:
        return {QStringLiteral("Phone"), edit ? QStringLiteral("Not provided") : QStringLiteral("+92 300 0000000"),
                LineIcon::phone, true};
    case RiderField::username:
        return {QStringLiteral("User ID"), QStringLiteral("ali@korvelin or ali_rider"), LineIcon::atSign, true};
    case RiderField::password:
        return {edit ? QStringLiteral("New password") : QStringLiteral("Password"),
                edit ? QStringLiteral("Leave empty to keep password") : QStringLiteral("At least 8 characters"),
                LineIcon::lock, !edit};
    case RiderField::vehicleType:
        return {QStringLiteral("Vehicle type"), QStringLiteral("Bike, car, or van"), LineIcon::scooter, false};
    case RiderField::vehicleNumber:
        return {QStringLiteral("Vehicle number"), QStringLiteral("Registration number"), LineIcon::label, false};
    case RiderField::fixedCommission:
        return {QStringLiteral("Fixed commission (PKR)"), QStringLiteral("For example, 2.50"), LineIcon::receipt, false};
    case RiderField::distanceCommission:
        return {QStringLiteral("Distance commission / km (PKR)"), QStringLiteral("For example, 2.50"),
                LineIcon::locationPin, false};
    case RiderField::dailySalary:
        return {QStringLiteral("Daily salary (PKR)"), QStringLiteral("For example, 2.50"), LineIcon::clock, false};
    }
    // Reached only by a value outside the cases above. As the switch has no default, a compiler
    // can warn when a new field is left out.
    return {};
}

// Gives the stable part of a field's object names: `phone` becomes "rider-field-phone" for the box
// and "rider-input-phone" for the line edit. Changing a key breaks any lookup or style rule that
// uses those names.
const char *riderFieldKey(RiderField field)
{
    switch (field) {
    case RiderField::fullName:
        return "fullName";
    case RiderField::phone:
        return "phone";
    case RiderField::username:
        return "username";
    case RiderField::password:
        return "password";
    case RiderField::vehicleType:
        return "vehicleType";
    case RiderField::vehicleNumber:
        return "vehicleNumber";
    case RiderField::fixedCommission:
        return "fixedCommission";
    case RiderField::distanceCommission:
        return "distanceCommission";
    case RiderField::dailySalary:
        return "dailySalary";
    }
    return "";
}

// Decides which inputs get RiderMoneyValidator and the numeric keyboard hint in buildField(). A
// new amount field has to be added here as well as to the shape and key tables.
bool riderFieldIsMoney(RiderField field)
{
    return field == RiderField::fixedCommission || field == RiderField::distanceCommission
        || field == RiderField::dailySalary;
}

// Border and padding add up to 9px in both states (1 + 8 at rest, 2 + 7 with focus), so the text
// does not shift when the field gains focus. With an error the focus colour equals the border
// colour, so the field stays red while it is being corrected.
QString riderInputStyle(bool error)
{
    const QString border = error ? QColor::fromRgba(AppColors::danger).name() : QColor::fromRgba(AppColors::borderLight).name();
    const QString focus = error ? border : AppColors::brandYellow().name();
    return QStringLiteral("QLineEdit { background: white; border: 1px solid %1; border-radius: 12px; padding: 8px 8px; }"
                          "QLineEdit:focus { border: 2px solid %2; padding: 7px 7px; }"
                          "QLineEdit:disabled { color: %3; }")
        .arg(border, focus, AppColors::css(AppColors::textMuted));
}

// The fields of a section, flowing in 3, 2 or 1 columns by the section's width.
class RiderFormGrid : public QWidget
{
public:
    // Takes the cells over as children, then places them in one column until the first resize
    // tells the real width.
    explicit RiderFormGrid(QList<QWidget *> cells, QWidget *parent = nullptr)
        : QWidget(parent), m_cells(std::move(cells)), m_grid(new QGridLayout(this))
    {
        m_grid->setContentsMargins(0, 0, 0, 0);
        m_grid->setHorizontalSpacing(kRiderFormGap);
        m_grid->setVerticalSpacing(kRiderFormGap);
        for (QWidget *cell : std::as_const(m_cells))
            cell->setParent(this);
        place(1);
    }

    int columns() const { return m_columns; }

protected:
    // Counts columns from the width of this section, not of the page. In a 1080 wide viewport with
    // the sections side by side, the first gets about 5/11 of the width, less than 490, and so
    // shows one field per row.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place(RiderFormPage::gridColumns(event->size().width()));
    }

private:
    // Fills the grid row by row. With 3 columns, cell 4 goes to row 4 / 3 = 1 and column 4 % 3 =
    // 1.
    void place(int columns)
    {
        // Resizes come in a stream, and most leave the column count as it was; the grid is rebuilt
        // only when the count differs.
        if (columns == m_columns)
            return;
        m_columns = columns;
        // removeWidget() takes the cell out of the layout without deleting or hiding it, so typed
        // text survives the move.
        for (QWidget *cell : std::as_const(m_cells))
            m_grid->removeWidget(cell);
        // Goes over all three possible columns, because QGridLayout keeps the stretch of a column
        // that is no longer used. Going from 3 to 2 without the reset to 0 would leave an empty
        // third column taking its share of the width.
        for (int c = 0; c < 3; ++c)
            m_grid->setColumnStretch(c, c < columns ? 1 : 0);
        for (int i = 0; i < m_cells.size(); ++i)
            m_grid->addWidget(m_cells.at(i), i / columns, i % columns, Qt::AlignTop);
    }

    QList<QWidget *> m_cells;
    QGridLayout *m_grid;
    // 0 means nothing has been placed yet, so that the constructor's place(1) is not skipped as
    // unchanged.
    int m_columns = 0;
};

} // namespace

// Never answers Intermediate, so QLineEdit refuses an edit as soon as isMoneyInput() says no. That
// check must therefore accept each half-typed stage, such as "2." on the way to "2.50", and the
// empty text, or the field could not be cleared.
QValidator::State RiderMoneyValidator::validate(QString &input, int &position) const
{
    Q_UNUSED(position);
    return RiderFormModel::isMoneyInput(input) ? Acceptable : Invalid;
}

// The model is made in the initialiser list because build() reads it. `changed` is connected after
// build(), since refresh() uses widgets that build() creates, and the first refresh() then gives
// the buttons their state. The quota is loaded only when creating, as the edit form has no quota
// panel.
RiderFormPage::RiderFormPage(std::optional<bj::object> rider, std::optional<QString> branchId, QWidget *parent)
    : AdaptiveAdminScaffold(parent), m_model(new RiderFormModel(std::move(rider), std::move(branchId), this))
{
    setObjectName(QStringLiteral("rider-form-page"));
    setMaxContentWidths(1080, 1220);
    build();
    connect(m_model, &RiderFormModel::changed, this, &RiderFormPage::refresh);
    connect(m_model, &RiderFormModel::message, this, [this](const QString &text, RiderFormModel::MessageKind kind) {
        AppFeedback::showToast(this, text, std::nullopt,
                               kind == RiderFormModel::MessageKind::error ? AppToastType::error : AppToastType::info);
    });
    refresh();
    if (!m_model->isEdit())
        runDetached(m_model->loadCapacity(), "rider form: quota");
}

RiderFormPage::~RiderFormPage() = default;

int RiderFormPage::gridColumns(double width)
{
    if (width >= 900)
        return 3;
    if (width >= 560)
        return 2;
    return 1;
}

// Measures the scroll viewport, the width the content really has, and falls back to the page's own
// width while there is no scroll area.
bool RiderFormPage::isCompact() const
{
    const int w = m_scroll ? m_scroll->viewport()->width() : width();
    return w < compactBelowWidth;
}

// A field without an error label gives an empty string, the same answer as a field without an
// error.
QString RiderFormPage::shownError(Field field) const
{
    QLabel *label = m_errors.value(int(field));
    return label ? label->text() : QString();
}

// Creates the widgets once. What changes later is set elsewhere: refresh() handles state and
// actions, arrange() handles direction, spacing and margins.
void RiderFormPage::build()
{
    const bool edit = m_model->isEdit();
    auto *bar = new AppHeaderBar(edit ? QStringLiteral("Edit Rider") : QStringLiteral("Create Rider"));
    auto *back = new AppBackButton;
    back->setObjectName(QStringLiteral("rider-form-back"));
    back->setOnPressed([this] { leave(); });
    m_backButton = back;
    bar->setLeading(back);
    setAppBar(bar);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("rider-form-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_form = new QWidget;
    m_form->setObjectName(QStringLiteral("rider-form"));
    m_form->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(m_form);
    column->setSpacing(12);

    // When editing, this block is skipped and both m_refreshButton and m_capacityLabel stay null,
    // which is why refresh() tests them.
    if (!edit) {
        m_refreshButton = new AppIconButton(LineIcons::icon(LineIcon::refresh, QColor::fromRgba(AppColors::textDark), 20),
                                            QStringLiteral("Refresh rider quota"));
        m_refreshButton->setObjectName(QStringLiteral("rider-quota-refresh"));
        m_refreshButton->setOnPressed([this] { runDetached(m_model->loadCapacity(), "rider form: quota"); });
        auto *heading = new OnboardingHeading(LineIcon::user, QStringLiteral("Shared rider pool"),
                                              m_model->capacityText(), m_refreshButton);
        // The subtitle label is found by its object name inside the heading and then renamed, so a
        // later search for the old name will not find it. If it is not found, the quota text is
        // simply not updated.
        m_capacityLabel = heading->findChild<QLabel *>(QStringLiteral("onboarding-heading-subtitle"));
        if (m_capacityLabel)
            m_capacityLabel->setObjectName(QStringLiteral("rider-quota-text"));
        auto *panel = new OnboardingPanel(heading);
        panel->setObjectName(QStringLiteral("rider-quota-panel"));
        column->addWidget(panel);
    }

    m_sections = new QBoxLayout(QBoxLayout::TopToBottom);
    m_sections->setSpacing(12);
    const QString identitySubtitle = edit
        ? QStringLiteral("Edit profile or login details. Leave the new password empty to keep it unchanged. "
                         "Credential changes require sign-in again when the rider session expires.")
        : QStringLiteral("These credentials are required for fleet app login.");
    QWidget *identity = buildSection(LineIcon::shieldUser, QStringLiteral("Rider identity"), identitySubtitle,
                                     {Field::fullName, Field::phone, Field::username, Field::password});
    identity->setObjectName(QStringLiteral("rider-section-identity"));
    QWidget *vehicle = buildSection(LineIcon::scooter, QStringLiteral("Vehicle and payout"),
                                    QStringLiteral("Optional details. Leave payout fields blank when not used."),
                                    {Field::vehicleType, Field::vehicleNumber, Field::fixedCommission,
                                     Field::distanceCommission, Field::dailySalary});
    vehicle->setObjectName(QStringLiteral("rider-section-vehicle"));
    // The stretch factors divide the width when the sections stand side by side: 1100 free pixels
    // become about 500 for identity and 600 for vehicle.
    m_sections->addWidget(identity, 5);
    m_sections->addWidget(vehicle, 6);
    column->addLayout(m_sections);
    column->addStretch(1);
    m_scroll->setWidget(m_form);
    // setWidget switches the content's background on; the page colour should show through.
    m_form->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The sections follow the width the content really gets, known once the viewport is sized.
    m_scroll->viewport()->installEventFilter(this);
    setBody(m_scroll);

    // Return moves on through the fields in order; on the last one it only leaves the field.
    for (int i = 0; i < 9; ++i) {
        // The hash is keyed by field value, so the loop relies on the nine fields having the
        // values 0 to 8 in reading order. Index 9 finds nothing and gives a null `next`, which
        // marks the last field. Here `edit` is a line edit and hides the bool of the same name.
        QLineEdit *edit = m_inputs.value(i);
        QLineEdit *next = m_inputs.value(i + 1);
        connect(edit, &QLineEdit::returnPressed, this, [edit, next] {
            if (next)
                next->setFocus(Qt::TabFocusReason);
            else
                edit->clearFocus();
        });
    }

    // The callbacks are left unset here; refresh() adds them to this configuration, depending on
    // the model's state.
    AdminEditorActionBar::Config config;
    config.title = edit ? QStringLiteral("Save rider changes") : QStringLiteral("Create delivery rider");
    config.subtitle = QStringLiteral("Rider details, compensation and branch access.");
    config.primaryLabel = edit ? QStringLiteral("Save Rider") : QStringLiteral("Create Rider");
    config.primaryIcon = LineIcons::icon(LineIcon::check, QColor::fromRgba(AppColors::textDark), 18);
    config.secondaryLabel = QStringLiteral("Cancel");
    m_actionBar = new AdminEditorActionBar(config);
    m_actionBar->setObjectName(QStringLiteral("rider-form-actions"));
    // The skeleton wraps the action bar, and refresh() turns its placeholder look on for as long
    // as a save runs.
    m_actionSkeleton = new DeliverySkeleton(m_actionBar, false);
    setBottomNavigationBar(AdaptiveAdminScaffold::fixedBottomActionBar(this, m_actionSkeleton));
}

// The order of `fields` is the order in the grid. Each field passes through buildField(), which
// also registers its input and error line.
QWidget *RiderFormPage::buildSection(LineIcon icon, const QString &title, const QString &subtitle, QList<Field> fields)
{
    auto *content = new QWidget;
    auto *layout = kitColumnLayout(content, 14);
    layout->addWidget(new OnboardingHeading(icon, title, subtitle));
    QList<QWidget *> cells;
    for (Field field : fields)
        cells.append(buildField(field));
    layout->addWidget(new RiderFormGrid(cells));
    // Beside a taller section the extra height goes below the fields.
    layout->addStretch(1);
    return new OnboardingPanel(content);
}

// Besides building the box, this enters the input and its error line in m_inputs and m_errors
// under the same key. refresh() looks up the error line for each input without a null test, so
// both entries are needed.
QWidget *RiderFormPage::buildField(Field field)
{
    const RiderFieldShape fieldShape = riderFieldShape(field, m_model->isEdit());
    const QString key = QString::fromLatin1(riderFieldKey(field));
    QWidget *box = kitStyledBox(QStringLiteral("rider-field-") + key,
                                QStringLiteral("background: %1; border-radius: 14px;")
                                    .arg(AppColors::css(AppColors::placeholderFill)));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *label = kitText(fieldShape.label, 13, 800, AppColors::of(AppColors::textDark));
    label->setWordWrap(true);
    header->addWidget(label, 1);
    auto *marker = kitText(fieldShape.required ? QStringLiteral("Required") : QStringLiteral("Optional"), 11, 800, AppColors::of(fieldShape.required ? AppColors::warningAmber : AppColors::textMuted));
    marker->setObjectName(QStringLiteral("rider-field-marker"));
    header->addWidget(marker, 0, Qt::AlignTop);
    layout->addLayout(header);

    auto *input = new QLineEdit;
    input->setObjectName(QStringLiteral("rider-input-") + key);
    input->setAccessibleName(fieldShape.label);
    input->setPlaceholderText(fieldShape.hint);
    // Setting text from code does not emit textEdited, so a prefilled field does not count as
    // touched and shows no error at first.
    input->setText(m_model->value(field));
    AppTypography::apply(input, 14, 600);
    input->setStyleSheet(riderInputStyle(false));
    input->addAction(LineIcons::icon(fieldShape.icon, QColor::fromRgba(AppColors::textMuted), 18), QLineEdit::LeadingPosition);
    // Input method hints guide on-screen keyboards; they do not stop other characters from a
    // hardware keyboard or from pasting.
    switch (field) {
    case Field::phone:
        input->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        break;
    case Field::username:
        input->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
        break;
    case Field::password: {
        input->setEchoMode(QLineEdit::Password);
        input->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
        auto *toggle = input->addAction(LineIcons::icon(LineIcon::eye, QColor::fromRgba(AppColors::textMuted), 18),
                                        QLineEdit::TrailingPosition);
        toggle->setObjectName(QStringLiteral("rider-password-toggle"));
        toggle->setToolTip(QStringLiteral("Show password"));
        connect(toggle, &QAction::triggered, input, [input, toggle] {
            // `hidden` is the state before the click, so a true value means the text is now being
            // shown and the icon and tooltip must offer to hide it.
            const bool hidden = input->echoMode() == QLineEdit::Password;
            input->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
            toggle->setIcon(LineIcons::icon(hidden ? LineIcon::eyeOff : LineIcon::eye,
                                            QColor::fromRgba(AppColors::textMuted), 18));
            toggle->setToolTip(hidden ? QStringLiteral("Hide password") : QStringLiteral("Show password"));
        });
        break;
    }
    default:
        break;
    }
    if (riderFieldIsMoney(field)) {
        // The input is the validator's parent and deletes it; QLineEdit does not take ownership in
        // setValidator().
        input->setValidator(new RiderMoneyValidator(input));
        input->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    }
    const int index = int(field);
    // The field is marked as touched first, because setValue() may emit `changed` and so run
    // refresh() at once. The refresh() afterwards shows the error state even if the model emitted
    // nothing.
    connect(input, &QLineEdit::textEdited, this, [this, field, index](const QString &text) {
        m_touched.insert(index);
        m_model->setValue(field, text);
        refresh();
    });
    layout->addWidget(input);
    m_inputs.insert(index, input);

    // Two lines of room, kept while there is no error: the fields below never move.
    auto *error = new FormErrorLine(2, 12);
    error->setObjectName(QStringLiteral("rider-field-error"));
    layout->addWidget(error);
    m_errors.insert(index, error);
    return box;
}

// Brings the page in line with the model and may be called at any time after build(). Errors show
// for touched fields, and for the untouched ones too once a save has been tried.
void RiderFormPage::refresh()
{
    const bool saving = m_model->isSaving();
    for (auto it = m_inputs.constBegin(); it != m_inputs.constEnd(); ++it) {
        const Field field = Field(it.key());
        std::optional<QString> message;
        // A saved form is cleared on its way out, not re-checked.
        if (!m_model->isSaved() && (m_showAllErrors || m_touched.contains(it.key())))
            message = m_model->fieldError(field);
        // The cast holds because buildField() puts nothing but FormErrorLine objects into
        // m_errors.
        auto *error = static_cast<FormErrorLine *>(m_errors.value(it.key()));
        const bool wasError = error->hasError();
        error->setError(message);
        // The style sheet is set again only when the error appears or goes away, since setting one
        // makes Qt restyle the widget. A change of wording alone needs no new border.
        if (wasError != message.has_value())
            it.value()->setStyleSheet(riderInputStyle(message.has_value()));
    }
    // Disabling the form covers the fields but not the header's back button or the action bar,
    // which are outside it and are switched off below.
    m_form->setEnabled(!saving);
    if (auto *back = qobject_cast<AppLoadingButton *>(m_backButton)) {
        // The action is taken away during a save and put back afterwards only if it is missing, so
        // ordinary refreshes leave the button alone.
        if (saving)
            back->clearAction();
        else if (!back->hasAction())
            back->setOnPressed([this] { leave(); });
    }
    if (m_refreshButton) {
        if (saving)
            m_refreshButton->clearAction();
        else if (!m_refreshButton->hasAction())
            m_refreshButton->setOnPressed([this] { runDetached(m_model->loadCapacity(), "rider form: quota"); });
    }
    if (m_capacityLabel)
        m_capacityLabel->setText(m_model->capacityText());

    // Starts from the bar's current configuration, so the title, labels and icon set in build()
    // are kept. An empty function stands for an action that is not available now.
    AdminEditorActionBar::Config config = m_actionBar->config();
    config.onPrimary = m_model->canSave() ? std::function<void()>([this] { startSave(); }) : std::function<void()>();
    config.onSecondary = saving ? std::function<void()>() : std::function<void()>([this] { leave(); });
    config.primaryBusy = saving;
    m_actionBar->setConfig(config);
    m_actionSkeleton->setPlaceholder(saving);
}

// Sets the direction of the sections from the viewport width: 979 stacks them, 980 puts them side
// by side.
void RiderFormPage::arrange()
{
    const int w = m_scroll->viewport()->width();
    const bool compact = w < compactBelowWidth;
    const bool sideBySide = w >= sideBySideFromWidth;
    // m_sideBySide starts as false, so without m_arranged a first pass on a narrow page would look
    // unchanged and the margins would never be set.
    if (m_arranged && sideBySide == m_sideBySide)
        return;
    m_arranged = true;
    m_sideBySide = sideBySide;
    m_sections->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_sections->setSpacing(compact ? 10 : 12);
    const QMargins insets = AdaptiveAdminScaffold::dashboardMatchedContentPadding(this);
    // Room under the content for the floating save bar is kept by the frame, which lays the
    // bar out below the body.
    static_cast<QVBoxLayout *>(m_form->layout())->setContentsMargins(insets);
}

// Complements the viewport's event filter, which catches width changes that do not come with a
// resize of the page itself.
void RiderFormPage::resizeEvent(QResizeEvent *event)
{
    AdaptiveAdminScaffold::resizeEvent(event);
    arrange();
}

// Only watches the resize; the event still goes on to the base class, so the scroll area handles
// it as usual.
bool RiderFormPage::eventFilter(QObject *watched, QEvent *event)
{
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        arrange();
    return AdaptiveAdminScaffold::eventFilter(watched, event);
}

// Checks for a running save, ends editing, then turns on the errors of untouched fields before the
// coroutine starts, so that a refused form shows what is missing.
void RiderFormPage::startSave()
{
    if (m_model->isSaving())
        return;
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    m_showAllErrors = true;
    refresh();
    runDetached(save(), "rider form: save");
}

QCoro::Task<void> RiderFormPage::save()
{
    // The page may be destroyed while the save is awaited. `self` then becomes null, and no member
    // may be touched after the co_await before it has been tested.
    QPointer<RiderFormPage> self(this);
    QCoro::Task<std::optional<bj::object>> saving = m_model->save();
    const std::optional<bj::object> saved = co_await std::move(saving);
    // No saved rider means the save did not succeed; the page stays open.
    if (!self || !saved)
        co_return;
    // Empties the visible field before the page closes. clear() does not emit textEdited, so
    // neither the model nor the touched set changes through it.
    if (QLineEdit *password = input(Field::password))
        password->clear();
    closeWith(saved);
}

// Shared by the back button and "Cancel". The test here backs up refresh(), which removes both
// actions during a save.
void RiderFormPage::leave()
{
    if (m_model->isSaving())
        return;
    closeWith(std::nullopt);
}

// Leaving without a save passes an invalid QVariant, which open() cannot convert to
// RiderFormResult and so reports as no rider.
void RiderFormPage::closeWith(const std::optional<bj::object> &rider)
{
    kitLeaveOwnRoute(this, m_closed, rider ? QVariant::fromValue(RiderFormResult{*rider}) : QVariant());
}

QCoro::Task<std::optional<bj::object>> RiderFormPage::open(QWidget *context, std::optional<bj::object> rider,
                                                           std::optional<QString> branchId)
{
    auto *page = new RiderFormPage(std::move(rider), std::move(branchId));
    QPointer<RiderFormPage> guard(page);
    // A QCoro task starts running when it is called, so the push is already under way here and the
    // route can be looked up before the result is awaited.
    QCoro::Task<std::optional<QVariant>> pushing = AppNav::pushWithTransition(context, page);
    // Back and Escape wait while a save runs.
    if (guard) {
        if (AppRoute *route = AppRoute::of(guard)) {
            // The guard refuses to pop while the model is saving. It holds the page weakly, so
            // once the page is gone it allows the pop instead of reading a dead object.
            route->setPopGuard([guard] { return !guard || !guard->m_model->isSaving(); });
        }
    }
    const std::optional<QVariant> result = co_await std::move(pushing);
    // Covers both a push that yielded no result and a page popped with some other value; in either
    // case the caller gets nothing.
    if (!result || !result->canConvert<RiderFormResult>())
        co_return std::nullopt;
    co_return result->value<RiderFormResult>().rider;
}
