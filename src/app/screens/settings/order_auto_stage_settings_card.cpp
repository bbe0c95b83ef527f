/*
 * Shows one branch's automatic progression settings and turns input into calls on the state object
 * that the card creates and owns. A switch or the minutes field calls the state, the state emits
 * changed, and refresh() copies the state's values back to the widgets. refresh() first reduces
 * the state to a body kind from 0 to 4; the body is rebuilt only when that kind or the branch
 * differs, or the body is gone, and is otherwise updated in place. When the state needs a yes or
 * no from the user, it calls the confirmer set in the constructor, which suspends until the dialog
 * closes.
 */
#include "screens/settings/order_auto_stage_settings_card.h"

#include "navigation/app_dialog.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/app_skeleton.h"
#include "widgets/line_icons.h"
#include "widgets/kit/kit_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Fixed colours that do not follow the theme: the first marks a failed load or a row's error, the
// second the notice about overdue orders.
const QColor kAutoStageError(0xDC, 0x26, 0x26);
const QColor kAutoStageWarning(0xB4, 0x53, 0x09);

// Word wrap lets a long sentence grow downwards instead of forcing the card wider.
QLabel *autoStageLabel(const QString &text, double size, int weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    AppTypography::apply(label, size, weight);
    return label;
}

// QLabel draws its text with the WindowText role. The palette is copied, changed and set back, so
// the label's other roles stay as they were.
void autoStageColour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// A rounded grey tile the row's parts sit in.
QWidget *autoStageTile(QWidget *parent)
{
    auto *tile = new QWidget(parent);
    tile->setObjectName(QStringLiteral("auto-stage-tile"));
    // A plain QWidget does not paint a style sheet background unless this attribute is set.
    tile->setAttribute(Qt::WA_StyledBackground);
    // The rule selects by object name. Without the selector the fill and border would also reach
    // the labels and the field inside the tile.
    tile->setStyleSheet(QStringLiteral("#auto-stage-tile { background: %1; border: 1px solid %2; border-radius: 12px; }")
                            .arg(AppColors::css(SettingsTones::tileFill), AppColors::css(SettingsTones::tileBorder)));
    return tile;
}

} // namespace

// The header, the body slot and the progress bar are built before the state is configured and
// started. refresh() uses them without a null check and can run as soon as the state emits
// changed, so new widgets of that sort belong above the connect.
OrderAutoStageSettingsCard::OrderAutoStageSettingsCard(OrderAutoStageSettingsCardState::Config config, QWidget *parent)
    : SettingsCardFrame(parent), m_state(new OrderAutoStageSettingsCardState(this))
{
    setObjectName(QStringLiteral("order-auto-stage-settings"));
    m_refresh = new QToolButton;
    m_refresh->setAutoRaise(true);
    m_refresh->setIcon(LineIcons::icon(LineIcon::refresh, QColor::fromRgba(AppColors::textDark), 20));
    m_refresh->setToolTip(QStringLiteral("Refresh settings"));
    m_refresh->setAccessibleName(QStringLiteral("Refresh settings"));
    // The click handlers hold a guarded pointer, so a press that arrives after the state is gone
    // does nothing.
    QPointer<OrderAutoStageSettingsCardState> state(m_state);
    connect(m_refresh, &QToolButton::clicked, this, [state] {
        if (state)
            runDetached(state->load(), "automatic progression: refresh");
    });
    contentLayout()->addWidget(new SettingsSectionTitle(LineIcon::clock, QStringLiteral("Automatic order progression"),
                                                        QStringLiteral("Control how accepted orders advance for this branch."),
                                                        m_refresh));
    // Holds one body at a time; rebuildBody() deletes the old one before it adds the next.
    m_bodySlot = new QVBoxLayout;
    m_bodySlot->setContentsMargins(0, 12, 0, 0);
    contentLayout()->addLayout(m_bodySlot);
    m_progress = new QProgressBar(this);
    // An empty range turns the bar into a moving busy indicator, because a save reports no
    // percentage here. refresh() shows it only during a save.
    m_progress->setRange(0, 0);
    m_progress->setFixedHeight(3);
    m_progress->setTextVisible(false);
    contentLayout()->addWidget(m_progress);

    // With the card gone nobody can be asked, so the confirmer answers false, the same as a
    // cancel.
    QPointer<OrderAutoStageSettingsCard> self(this);
    m_state->setConfirmer([self](QString title, QString text) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        // The captured pointer belongs to the lambda object and not to the coroutine's frame, so
        // it is read here, before the await, and not after it. The task itself is a local and
        // lives in the frame while the coroutine is suspended.
        QCoro::Task<bool> asking = self->confirm(std::move(title), std::move(text));
        const bool answer = co_await std::move(asking);
        co_return answer;
    });
    // Connected before setConfig() and start(), so that a change emitted by either already reaches
    // the card.
    connect(m_state, &OrderAutoStageSettingsCardState::changed, this, &OrderAutoStageSettingsCard::refresh);
    m_state->setConfig(std::move(config));
    m_state->start();
    // Draws the first body even if the state has emitted nothing yet. m_bodyKind starts at -1,
    // which matches no kind, so the first refresh() builds a body in every case.
    refresh();
}

OrderAutoStageSettingsCard::~OrderAutoStageSettingsCard()
{
    // The state is a child object and is deleted only after this body, by the QObject destructor,
    // so dispose() runs while the card's members still exist.
    m_state->dispose();
}

// Only passes the inputs on. The widgets follow when the state emits changed.
void OrderAutoStageSettingsCard::setConfig(OrderAutoStageSettingsCardState::Config config)
{
    m_state->setConfig(std::move(config));
}

// Returns true only when the dialog closes as accepted; every other result counts as no. The
// strings are taken by value because a coroutine's parameters are kept in its frame, while a
// reference could dangle across the await.
QCoro::Task<bool> OrderAutoStageSettingsCard::confirm(QString title, QString text)
{
    auto *dialog = new AppDialog(this);
    dialog->setObjectName(QStringLiteral("auto-stage-bulk-dialog"));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(12);
    column->addWidget(autoStageLabel(title, 17, 800, dialog));
    column->addWidget(autoStageLabel(text, 13, 500, dialog));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    auto *apply = new QPushButton(QStringLiteral("Apply settings"), dialog);
    apply->setObjectName(QStringLiteral("confirm-auto-stage-bulk"));
    // Makes Enter press the apply button.
    apply->setDefault(true);
    connect(cancel, &QPushButton::clicked, dialog, &AppDialog::reject);
    connect(apply, &QPushButton::clicked, dialog, &AppDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(apply);
    column->addLayout(buttons);
    QPointer<AppDialog> guard(dialog);
    // A dialog that did not open will never finish, so awaiting it would leave the caller
    // suspended. It is released and the answer is no.
    if (!dialog->open()) {
        dialog->deleteLater();
        co_return false;
    }
    QCoro::Task<int> closing = dialog->awaitFinished();
    // After the await nothing of the card is touched; only the integer result is read.
    const int result = co_await std::move(closing);
    co_return result == AppDialog::Accepted;
}

// Opens the explanation without awaiting it, since nothing depends on how it closes. A dialog that
// fails to open is released at once.
void OrderAutoStageSettingsCard::openHelp()
{
    auto *dialog = new AppDialog(this);
    dialog->setObjectName(QStringLiteral("auto-stage-help-dialog"));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(12);
    column->addWidget(autoStageLabel(QStringLiteral("Automatic order progression"), 17, 800, dialog));
    column->addWidget(autoStageLabel(
        QStringLiteral("The timeout applies separately to each accepted order stage. Delivery orders move through Accepted, "
                       "Preparing, Ready, Dispatched and Delivered. Other order types skip Dispatched."),
        13, 500, dialog));
    auto *ok = new QPushButton(QStringLiteral("Got it"), dialog);
    connect(ok, &QPushButton::clicked, dialog, &AppDialog::accept);
    column->addWidget(ok, 0, Qt::AlignRight);
    if (!dialog->open())
        dialog->deleteLater();
}

// Repeats the outline of buildRow(), from heading and switch to field, hint and apply line, so the
// card changes little in shape when loading ends. A change to the row's layout should be mirrored
// here.
QWidget *OrderAutoStageSettingsCard::buildSkeleton()
{
    auto *inner = new QWidget;
    auto *column = kitColumnLayout(inner, 10);
    auto *heading = new QHBoxLayout;
    heading->addWidget(new AppSkeleton(18, 18, AppSkeleton::Shape::rectangle, 4));
    auto *bar = new AppSkeleton(std::nullopt, 16);
    bar->setWidthFactor(0.5);
    heading->addWidget(bar, 1);
    column->addLayout(heading);
    auto *switchTile = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->addWidget(new AppSkeleton(150, 16));
    texts->addWidget(new AppSkeleton(130, 12));
    switchTile->addLayout(texts);
    switchTile->addStretch(1);
    switchTile->addWidget(new AppSkeleton(56, 28, AppSkeleton::Shape::rectangle, 14));
    column->addLayout(switchTile);
    column->addWidget(new AppSkeleton(100, 14));
    column->addWidget(new AppSkeleton(std::nullopt, 44));
    column->addWidget(new AppSkeleton(100, 12));
    // The last placeholder takes the size that buildRow() gives the apply switch: 52 by 26 in a
    // dense window, else 56 by 28.
    const bool dense = settingskit::isDenseSettings(settingskit::settingsWindowWidth(this));
    auto *apply = new QHBoxLayout;
    apply->addWidget(new AppSkeleton(180, 14));
    apply->addStretch(1);
    apply->addWidget(new AppSkeleton(dense ? 52 : 56, dense ? 26 : 28, AppSkeleton::Shape::rectangle, 14));
    column->addLayout(apply);
    return new AppSkeletonScope(inner);
}

// Creates the row's widgets and stores those that change later in the m_ pointers. Texts that
// depend on the state are left empty or provisional, because refresh() fills them straight after
// the build. The row reference is used only during the build; the handlers look up the state again
// on each press.
QWidget *OrderAutoStageSettingsCard::buildRow(const OrderAutoStageSettingsCardState::BranchDraft &row)
{
    const QString branchId = row.baseline().branchId();
    const QString name = row.baseline().branchName();
    const int windowWidth = settingskit::settingsWindowWidth(this);
    const bool dense = settingskit::isDenseSettings(windowWidth);
    const bool wide = settingskit::isWideSettings(windowWidth);
    QPointer<OrderAutoStageSettingsCardState> state(m_state);

    auto *body = new QWidget;
    auto *column = kitColumnLayout(body, 10);

    auto *heading = new QHBoxLayout;
    auto *shop = new QLabel(body);
    shop->setPixmap(LineIcons::icon(LineIcon::storefront, QColor::fromRgba(AppColors::textDark), 18).pixmap(18, 18));
    heading->addWidget(shop);
    heading->addWidget(autoStageLabel(name, 14, 800, body), 1);
    auto *info = new QToolButton(body);
    info->setAutoRaise(true);
    info->setIcon(LineIcons::icon(LineIcon::info, QColor::fromRgba(AppColors::textDark), 18));
    info->setToolTip(QStringLiteral("How automatic progression works"));
    info->setAccessibleName(QStringLiteral("How automatic progression works"));
    connect(info, &QToolButton::clicked, this, &OrderAutoStageSettingsCard::openHelp);
    heading->addWidget(info);
    column->addLayout(heading);

    auto *switchTile = autoStageTile(body);
    auto *switchRow = new QHBoxLayout(switchTile);
    switchRow->setContentsMargins(12, 10, 12, 10);
    auto *switchTexts = new QVBoxLayout;
    switchTexts->addWidget(autoStageLabel(QStringLiteral("Automatic progression"), 13.5, 700, switchTile));
    m_rowToggleText = autoStageLabel(QString(), 12, 500, switchTile);
    autoStageColour(m_rowToggleText, AppColors::of(SettingsTones::slateInk));
    switchTexts->addWidget(m_rowToggleText);
    switchRow->addLayout(switchTexts, 1);
    ActiveTogglePill::Style rowLook;
    rowLook.width = 56;
    rowLook.height = 28;
    m_rowToggle = new ActiveTogglePill(
        row.enabled,
        [state] {
            // Flips the value the state holds now, not the one from build time. The empty check
            // comes before first(), which must not be called on an empty list.
            if (state && state->isEditable() && !state->rows().isEmpty())
                state->setRowEnabled(!state->rows().first().enabled);
        },
        rowLook);
    m_rowToggle->setObjectName(QStringLiteral("auto-stage-toggle-") + branchId);
    m_rowToggle->setAccessibleName(QStringLiteral("Automatic progression for ") + name);
    // The pill is drawn 28 px high, but the widget takes at least 44, like the minutes field
    // below.
    m_rowToggle->setMinimumHeight(44);
    switchRow->addWidget(m_rowToggle, 0, Qt::AlignVCenter);
    column->addWidget(switchTile);

    auto *waitTile = autoStageTile(body);
    auto *waitColumn = new QVBoxLayout(waitTile);
    waitColumn->setContentsMargins(12, 10, 12, 10);
    waitColumn->addWidget(autoStageLabel(QStringLiteral("Wait per stage"), 13, 700, waitTile));
    auto *field = new QHBoxLayout;
    m_minutes = new QLineEdit(row.minutes, waitTile);
    m_minutes->setObjectName(QStringLiteral("auto-stage-minutes-") + branchId);
    m_minutes->setAccessibleName(QStringLiteral("Wait per stage"));
    // The hint only asks for a digit keyboard on screen and filters nothing. Text reaches
    // setRowMinutes() as typed, and an error that the row then carries is shown by refresh().
    m_minutes->setInputMethodHints(Qt::ImhDigitsOnly);
    m_minutes->setMinimumHeight(44);
    // textEdited fires for the user's typing but not for setText(), so the write-back in refresh()
    // does not return to the state as an edit.
    connect(m_minutes, &QLineEdit::textEdited, this, [state](const QString &text) {
        if (state)
            state->setRowMinutes(text);
    });
    field->addWidget(m_minutes, 1);
    field->addWidget(autoStageLabel(QStringLiteral("min"), 13, 600, waitTile));
    waitColumn->addLayout(field);
    // The upper end is one full day, 24 × 60 = 1440.
    auto *hint = autoStageLabel(QStringLiteral("1\u20131440 minutes"), 12, 500, waitTile);
    autoStageColour(hint, AppColors::of(SettingsTones::slateInk));
    waitColumn->addWidget(hint);
    column->addWidget(waitTile);

    auto *applyRow = new QWidget(body);
    applyRow->setObjectName(QStringLiteral("auto-stage-apply-all-row"));
    auto *applyLine = new QHBoxLayout(applyRow);
    applyLine->setContentsMargins(0, 0, 0, 0);
    // The text size is 12 in a dense window, 12.5 in a wide one and 13 otherwise. Dense is tested
    // first and so wins if both hold.
    m_applyLabel = autoStageLabel(
        OrderAutoStageSettingsCardState::applyAllLabel(m_state->config().isBranchManager, m_state->config().brandId.has_value()),
        dense ? 12 : wide ? 12.5
                          : 13,
        600, applyRow);
    applyLine->addWidget(m_applyLabel, 1);
    ActiveTogglePill::Style applyLook;
    applyLook.width = dense ? 52 : 56;
    applyLook.height = dense ? 26 : 28;
    m_applyToggle = new ActiveTogglePill(
        m_state->applyToAll(),
        [state] {
            if (state && state->isEditable())
                state->setApplyToAll(!state->applyToAll());
        },
        applyLook);
    m_applyToggle->setObjectName(QStringLiteral("auto-stage-apply-all"));
    applyLine->addWidget(m_applyToggle);
    column->addWidget(applyRow);

    m_error = autoStageLabel(QString(), 12.5, 600, body);
    autoStageColour(m_error, kAutoStageError);
    column->addWidget(m_error);
    // The sentence is fixed; refresh() only shows or hides it, as the state's showsWarning()
    // decides.
    m_warning = autoStageLabel(QStringLiteral("Enabling automation or shortening the wait can advance overdue orders."), 12.5, 600,
                               body);
    autoStageColour(m_warning, kAutoStageWarning);
    column->addWidget(m_warning);
    return body;
}

// Replaces the body with one for m_bodyKind, which refresh() must set first. Deleting the old body
// also takes it out of the slot and clears the guarded pointers to its toggles, field and labels,
// so none of them points at a deleted widget.
void OrderAutoStageSettingsCard::rebuildBody()
{
    if (m_body)
        delete m_body.data();
    QWidget *body = nullptr;
    switch (m_bodyKind) {
    case 0:
        body = buildSkeleton();
        break;
    case 1: {
        body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        auto *text = autoStageLabel(m_state->loadError().value_or(QString()), 13, 600, body);
        autoStageColour(text, kAutoStageError);
        column->addWidget(text);
        auto *retry = new QPushButton(LineIcons::icon(LineIcon::refresh, QColor::fromRgba(AppColors::textDark), 18),
                                      QStringLiteral("Retry"), body);
        QPointer<OrderAutoStageSettingsCardState> state(m_state);
        connect(retry, &QPushButton::clicked, this, [state] {
            if (state)
                runDetached(state->load(), "automatic progression: retry");
        });
        column->addWidget(retry, 0, Qt::AlignLeft);
        break;
    }
    case 2:
        // first() is valid here because refresh() picks kind 2 only when there is a row.
        body = buildRow(m_state->rows().first());
        break;
    case 3:
        body = autoStageLabel(QStringLiteral("Automatic progression settings are unavailable for the selected branch."), 13, 500,
                              nullptr);
        break;
    default:
        body = autoStageLabel(QStringLiteral("Select a branch to manage automatic progression."), 13, 500, nullptr);
        break;
    }
    m_body = body;
    // The bodies are made without a parent; adding one to the card's layout gives it its parent
    // and so its owner.
    m_bodySlot->addWidget(body);
}

// Picks the body by priority: loading, then a load error, then a row, then a selected branch
// without a row, and last no branch. A reload therefore shows the placeholder even while rows
// still exist.
void OrderAutoStageSettingsCard::refresh()
{
    int kind = 4;
    QString branch;
    if (m_state->isLoading())
        kind = 0;
    else if (m_state->loadError())
        kind = 1;
    else if (!m_state->rows().isEmpty()) {
        kind = 2;
        branch = m_state->rows().first().baseline().branchId();
    } else if (m_state->config().branchId && !m_state->config().branchId->isEmpty())
        kind = 3;
    // The branch is compared too, because its name and id are built into the row. Going from one
    // branch to another keeps kind 2 but still rebuilds, while typing in the same branch changes
    // neither value and leaves the field and its focus alone.
    if (kind != m_bodyKind || branch != m_bodyBranch || !m_body) {
        m_bodyKind = kind;
        m_bodyBranch = branch;
        rebuildBody();
    }
    // A reload is not offered during other work or while there are unsaved edits.
    m_refresh->setEnabled(!m_state->isBusy() && !m_state->hasUnsavedChanges());
    m_progress->setVisible(m_state->isSaving());
    // Everything below updates row widgets and reads the first row, so it needs kind 2 and a list
    // that is not empty.
    if (kind != 2 || m_state->rows().isEmpty())
        return;
    const OrderAutoStageSettingsCardState::BranchDraft &row = m_state->rows().first();
    const bool editable = m_state->isEditable();
    if (m_rowToggle) {
        m_rowToggle->setValue(row.enabled);
        m_rowToggle->setLoading(m_state->isSaving());
        m_rowToggle->setTapEnabled(editable);
    }
    if (m_rowToggleText)
        m_rowToggleText->setText(row.enabled ? QStringLiteral("Orders advance automatically.")
                                             : QStringLiteral("Order stages are updated manually."));
    // Setting even an equal text would move the cursor to the end, so the field is written only
    // when the text differs.
    if (m_minutes) {
        // The user's own edit is already in the field; only outside changes are written back.
        if (m_minutes->text() != row.minutes) {
            const QSignalBlocker quiet(m_minutes);
            m_minutes->setText(row.minutes);
        }
        m_minutes->setEnabled(editable);
    }
    if (m_applyToggle) {
        m_applyToggle->setValue(m_state->applyToAll());
        m_applyToggle->setTapEnabled(editable);
    }
    if (m_applyLabel) {
        m_applyLabel->setText(OrderAutoStageSettingsCardState::applyAllLabel(m_state->config().isBranchManager,
                                                                             m_state->config().brandId.has_value()));
        m_applyLabel->setEnabled(editable);
    }
    // A hidden label takes no room in the layout, so a row without an error leaves no gap.
    if (m_error) {
        m_error->setText(row.error.value_or(QString()));
        m_error->setVisible(row.error.has_value());
    }
    if (m_warning)
        m_warning->setVisible(m_state->showsWarning());
}
