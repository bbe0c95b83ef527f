/*
 * Draws the exports page from the state held by its model: a header with the allowance, notices,
 * and job cards grouped by progress. Each model change reaches refresh(), which queues a rebuild
 * that replaces the whole scrolled content, so no card is updated in place. Buttons call back into
 * the model, which is also given the screen itself at construction. The button callbacks hold a
 * guarded pointer to the model and their own copies of the job or id, because the cards and the
 * job lists behind them are short-lived.
 */
#include "screens/data_exports_screen.h"

#include "navigation/app_navigator.h"
#include "platform/clock.h"
#include "screens/data_export_form.h"
#include "services/data_export_service.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "utils/helper/local_time.h"
#include "widgets/app_back_button.h"
#include "widgets/app_feedback.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/kit/kit_box.h"
#include "screens/data_exports/data_export_ui.h"
#include "widgets/line_icons.h"
#include "widgets/onboarding_form_dialog.h"
#include "widgets/onboarding_panel.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_busy_bar.h"
#include "widgets/kit/kit_flow_box.h"
#include "widgets/kit/kit_scroll.h"
#include "widgets/kit/kit_confirm.h"
#include "widgets/kit/kit_divider.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace {

// A small grey icon with 12-pt text.
QWidget *exportsMetadata(LineIcon icon, const QString &text, const QString &name = {})
{
    auto *item = new QWidget;
    auto *row = kitRowLayout(item, 5);
    row->addWidget(new LineIconView(icon, QColor::fromRgba(AppColors::textMuted), 14));
    auto *label = kitText(text, 12, 700, AppColors::of(AppColors::textMuted));
    // The name goes on the text label and not on the holder, so a lookup by name finds the value
    // itself.
    if (!name.isEmpty())
        label->setObjectName(name);
    row->addWidget(label);
    return item;
}

// The compact action look of the header button and every card action.
void exportsActionStyle(AppLoadingButton *button)
{
    // A minimum and not a fixed height, so the button can still grow when its content needs more.
    button->setMinimumHeight(38);
    button->setFont(AppTypography::font(13, 800, button));
}

// Completed and failed are matched by name before the pending test. Whatever is left, such as a
// cancelled or expired job that is not pending, is grey.
QColor exportsStatusColor(const DataExportJob &job)
{
    if (job.status() == u"COMPLETED")
        return AppColors::of(AppColors::successInk);
    if (job.status() == u"FAILED")
        return AppColors::of(AppColors::danger);
    if (job.pending())
        return AppColors::accent();
    return AppColors::of(AppColors::textMuted);
}

// Returns null when the key is missing, but a valid pointer when the key holds a JSON null, so
// callers that care test both. The pointer leads into `object` and is good only while that object
// lives unchanged.
const bj::value *exportsField(const bj::object &object, std::string_view key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &it->value();
}

// A grey label over a selectable value.
QWidget *exportsDetail(const QString &label, const QString &value)
{
    auto *item = new QWidget;
    auto *column = kitColumnLayout(item, 2);
    column->addWidget(kitWrappedText(label, 11.5, 700, AppColors::of(AppColors::textMuted)));
    auto *text = kitWrappedText(value, 13, 700, AppColors::of(AppColors::textDark));
    // Makes values such as the export ID selectable, so they can be copied with the mouse.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(text);
    return item;
}

OnboardingFormDialogOptions exportsCancelOptions()
{
    return OnboardingFormDialogOptions{.title = QStringLiteral("Cancel export?"),
                                       .subtitle = QStringLiteral("This stops preparation. The request still counts toward the daily limit."),
                                       .icon = LineIcon::error,
                                       .primaryLabel = QStringLiteral("Cancel export"),
                                       .secondaryLabel = QStringLiteral("Keep export"),
                                       .maxWidth = 440,
                                       .compact = true};
}

} // namespace

// The header bar and scroll area are created before the model is connected, because refresh() uses
// m_refresh and rebuild() fills m_scroll. The model receives this screen, the shared service and
// its QObject parent.
DataExportsScreen::DataExportsScreen(QWidget *parent)
    : AdaptiveAdminScaffold(parent), m_model(new DataExportsModel(this, &DataExportService::instance(), this))
{
    setObjectName(QStringLiteral("data-exports-screen"));
    auto *bar = new AppHeaderBar(QStringLiteral("Data exports"));
    bar->setLeading(new AppBackButton);
    m_refresh = new AppIconButton(LineIcons::icon(LineIcon::refresh, QColor::fromRgba(AppColors::textDark), 22),
                                  QStringLiteral("Refresh exports"));
    m_refresh->setObjectName(QStringLiteral("data-exports-refresh"));
    // A plain press callback cannot await, so the load runs detached and its progress reaches the
    // page through the changed signal.
    m_refresh->setOnPressed([this] { runDetached(m_model->load(), "data exports: refresh"); });
    bar->addAction(m_refresh);
    setAppBar(bar);
    setShowBranchSwitcher(false);
    setMaxContentWidths(1180, 1280);

    m_scroll = kitPageScroll(QStringLiteral("data-exports-scroll"));
    setBody(m_scroll);

    // Connected before start(), so a change signalled while the model starts is not missed.
    connect(m_model, &DataExportsModel::changed, this, &DataExportsScreen::refresh);
    // Colours are fixed into labels and icons when they are built, so a palette change needs new
    // widgets and not just a repaint.
    kitOnPaletteChange(this, [this] { rebuild(); });
    m_model->start();
    // Called directly, so the page has content at once and does not wait for a queued rebuild.
    rebuild();
}

// The model is a child object and would be deleted only by the QObject base destructor, after this
// class's own members are gone. Disposing of it here happens while the screen it refers to is
// still whole.
DataExportsScreen::~DataExportsScreen()
{
    m_model->dispose();
}

// A screen that sits in no route counts as current, so it behaves the same when used outside the
// navigator.
bool DataExportsScreen::isRouteCurrent() const
{
    const AppRoute *route = AppRoute::of(this);
    return !route || route->isCurrent();
}

// The form is opened over this screen and takes over the inputs. The result is empty when the form
// closes without a created job.
QCoro::Task<std::optional<DataExportJob>> DataExportsScreen::openForm(DataExportFormModel::Inputs inputs)
{
    QCoro::Task<std::optional<DataExportJob>> task = DataExportForm::open(this, std::move(inputs));
    const std::optional<DataExportJob> job = co_await std::move(task);
    co_return job;
}

QCoro::Task<bool> DataExportsScreen::confirmCancel()
{
    QCoro::Task<bool> asking = kitConfirm(this, exportsCancelOptions(), QStringLiteral("data-export-cancel-dialog"));
    co_return co_await std::move(asking);
}

void DataExportsScreen::showToast(const QString &text)
{
    AppFeedback::showToast(this, text);
}

void DataExportsScreen::refresh()
{
    // The refresh button lives in the header bar, which rebuild() does not recreate, so its state
    // is set here and takes effect before the queued rebuild.
    m_refresh->setEnabled(!m_model->isLoading());
    // Queued and coalesced: a change can come from a button inside the list.
    m_rebuildNext.request();
}

// A missing count leaves the badge out, while a count of 0 shows a badge reading 0. Callers use
// this to tell an unknown number from an empty list.
QWidget *DataExportsScreen::sectionTitle(const QString &title, const QString &subtitle, std::optional<int> count)
{
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(2, 8, 2, 0);
    column->setSpacing(2);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *heading = kitText(title, 16, 900, AppColors::of(AppColors::textDark));
    row->addWidget(heading);
    if (count) {
        auto *badge = new OnboardingBadge(QString::number(*count), AppColors::accent());
        badge->setObjectName(QStringLiteral("data-exports-count"));
        row->addWidget(badge);
    }
    row->addStretch(1);
    column->addLayout(row);
    column->addWidget(kitWrappedText(subtitle, 12.5, 600, AppColors::of(AppColors::textMuted)));
    holder->setObjectName(QStringLiteral("data-exports-section"));
    // The sections share one object name, so the accessible name is what tells them apart.
    holder->setAccessibleName(title);
    return holder;
}

// Builds the top panel from the model's current state. Both the button and the allowance line are
// decided anew on each rebuild, so nothing here listens for changes.
QWidget *DataExportsScreen::buildHeader()
{
    auto *content = new QWidget;
    auto *column = kitColumnLayout(content, 12);
    // A stored request changes only the caption and icon. Both forms of the button make the same
    // create() call without a job.
    const bool retry = m_model->pendingRequest().has_value();
    auto *button = new AppElevatedButton(retry ? QStringLiteral("Retry request") : QStringLiteral("New export"));
    button->setObjectName(QStringLiteral("data-exports-new"));
    button->setIcon(LineIcons::icon(retry ? LineIcon::refresh : LineIcon::add, QColor::fromRgba(AppColors::textDark), 18));
    exportsActionStyle(button);
    // The button gets a handler only while a request is allowed. When the model changes, the
    // rebuilt header decides again.
    if (m_model->canRequest()) {
        const QPointer<DataExportsModel> model(m_model);
        button->setOnPressedAsync([model]() -> QCoro::Task<void> {
            // The lambda is not a coroutine itself: it must return a task in either case, so a
            // vanished model yields one that finishes at once. Its capture is read before it
            // returns and is not needed after a suspension.
            if (!model)
                return []() -> QCoro::Task<void> { co_return; }();
            return model->create(std::nullopt);
        });
    }
    column->addWidget(new DataExportRowLayout(new OnboardingHeading(LineIcon::fileMove, QStringLiteral("Export your business data"),
                                                                    QStringLiteral("Menu, orders and customers · Private to your account.")),
                                              button));
    column->addWidget(kitDivider());
    const std::optional<DataExportUsage> &usage = m_model->usage();
    // The placeholder appears only while no allowance is known. During a later refresh the known
    // figures stay on screen, and a load that ends without any shows the unavailable text.
    if (!usage && m_model->isLoading()) {
        column->addWidget(new DataExportLoading(true));
    } else if (!usage) {
        auto *unavailable = kitWrappedText(QStringLiteral("Export allowance unavailable"), 12.5, 700, AppColors::of(AppColors::textMuted));
        unavailable->setObjectName(QStringLiteral("data-exports-allowance"));
        column->addWidget(unavailable);
    } else {
        column->addWidget(kitFlowBox(
            {exportsMetadata(LineIcon::arrowRight, QStringLiteral("%1 requests left").arg(usage->remainingRequests()),
                             QStringLiteral("data-exports-remaining")),
             exportsMetadata(LineIcon::repeat, QStringLiteral("%1 queued · %2 running").arg(usage->queuedJobs()).arg(usage->runningJobs())),
             exportsMetadata(LineIcon::clock, QStringLiteral("%1-day file availability").arg(usage->retentionDays()))},
            14, 6));
    }
    auto *surface = new DataExportSurface(content);
    surface->setObjectName(QStringLiteral("data-exports-header"));
    return surface;
}

// Builds one card: icon, title, status and metadata in the leading part, the actions in the
// trailing part, then progress, error and details below when they apply. `job` refers to an entry
// of a list local to rebuild(), so callbacks must capture copies and not the reference.
QWidget *DataExportsScreen::buildCard(const DataExportJob &job)
{
    const QString id = job.id();
    const bj::object &data = job.data();
    const QPointer<DataExportsModel> model(m_model);
    auto *content = new QWidget;
    auto *column = kitColumnLayout(content, 10);

    auto *leading = new QWidget;
    auto *leadingRow = kitRowLayout(leading, 12);
    // at() throws on a missing key, so the key is checked first and a JSON null is passed on in
    // its place.
    leadingRow->addWidget(new DataExportIcon(dataExportDatasetIcon(jsonTextForm(data.contains("dataset") ? data.at("dataset") : bj::value()))),
                          0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto *title = kitText(job.label() + QStringLiteral(" export"), 16, 900, AppColors::of(AppColors::textDark));
    title->setObjectName(QStringLiteral("data-export-title"));
    titleRow->addWidget(title);
    auto *badge = new OnboardingBadge(job.statusLabel(), exportsStatusColor(job));
    badge->setObjectName(QStringLiteral("data-export-status"));
    badge->setAccessibleName(job.statusLabel());
    titleRow->addWidget(badge);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    texts->addWidget(kitWrappedText(data_exports::date(exportsField(data, "createdAt")) + QStringLiteral(" · ") + data_exports::scopeLabel(job), 12.5, 600, AppColors::of(AppColors::textSecondary)));
    QList<QWidget *> meta{exportsMetadata(LineIcon::table, data_exports::rowsText(job.rows()))};
    // The size item appears only when the key is present, so a job without one shows just its rows
    // and, where set, its expiry.
    if (const bj::value *size = exportsField(data, "sizeBytes"))
        meta.append(exportsMetadata(LineIcon::fileMove, data_exports::bytes(size)));
    if (job.expiresAt())
        meta.append(exportsMetadata(LineIcon::clock, QStringLiteral("Expires ") + data_exports::date(exportsField(data, "expiresAt"))));
    texts->addWidget(kitFlowBox(meta, 14, 6));
    leadingRow->addLayout(texts, 1);

    auto *trailing = new QWidget;
    auto *actions = kitColumnLayout(trailing, 8);
    // Busy is tracked per job id. A busy card keeps its download and cancel buttons but gives them
    // no handler, so a second press starts nothing.
    const bool busy = m_model->isBusy(id);
    // Both the job's own flag and the current time must agree. The clock is read when the card is
    // built, so a file that expires later loses the button at the next rebuild.
    if (job.downloadAvailable() && job.successfulAndUnexpired(Clock::instance().now())) {
        auto *download = new AppElevatedButton(busy ? QStringLiteral("Opening…") : QStringLiteral("Download ZIP"));
        download->setObjectName(QStringLiteral("data-export-download"));
        download->setIcon(LineIcons::icon(LineIcon::arrowRight, QColor::fromRgba(AppColors::textDark), 18));
        exportsActionStyle(download);
        if (!busy) {
            // The second argument of action() separates the two uses: true here for the download,
            // false for the cancellation below.
            download->setOnPressed([model, job] {
                if (model)
                    runDetached(model->action(job, true), "data exports: download");
            });
        }
        actions->addWidget(download);
    }
    if (job.pending()) {
        auto *cancel = new AppOutlinedButton(QStringLiteral("Cancel export"));
        cancel->setObjectName(QStringLiteral("data-export-cancel"));
        cancel->setIcon(LineIcons::icon(LineIcon::close, QColor::fromRgba(AppColors::textDark), 18));
        exportsActionStyle(cancel);
        if (!busy) {
            // Returns the task to the button, so the button can follow the cancellation to its
            // end, unlike the detached download above.
            cancel->setOnPressedAsync([model, job]() -> QCoro::Task<void> {
                if (!model)
                    return []() -> QCoro::Task<void> { co_return; }();
                return model->action(job, false);
            });
        }
        actions->addWidget(cancel);
    }
    const QString status = job.status();
    // These action blocks are independent tests and not one chain, so a card shows whichever of
    // them apply, stacked in this order with Details last.
    if (status == u"EXPIRED" || status == u"FAILED" || status == u"CANCELLED") {
        auto *again = new AppOutlinedButton(QStringLiteral("Generate again"));
        again->setObjectName(QStringLiteral("data-export-again"));
        again->setIcon(LineIcons::icon(LineIcon::refresh, QColor::fromRgba(AppColors::textDark), 18));
        exportsActionStyle(again);
        // This permission is asked for the page as a whole and not for this job, so the Generate
        // again buttons gain or lose their handlers together.
        if (m_model->canRegenerate()) {
            again->setOnPressedAsync([model, job]() -> QCoro::Task<void> {
                if (!model)
                    return []() -> QCoro::Task<void> { co_return; }();
                // Passing the job bases the new request on this one, where the header button
                // passes none.
                return model->create(job);
            });
        }
        actions->addWidget(again);
    }
    // The model holds a single expanded id, so the details of at most one job are open at a time.
    // The state lives there because the cards themselves do not survive a rebuild.
    const bool open = m_model->expandedId() == id;
    auto *details = new AppTextButton(QStringLiteral("Details"));
    details->setObjectName(QStringLiteral("data-export-details-toggle"));
    details->setIcon(LineIcons::icon(open ? LineIcon::dropDown : LineIcon::chevronRight, QColor::fromRgba(AppColors::textSecondary), 18));
    details->setOnPressed([model, id] {
        if (model)
            model->toggleDetails(id);
    });
    actions->addWidget(details);
    column->addWidget(new DataExportRowLayout(leading, trailing));

    // A pending job that is not QUEUED is described as being prepared, whatever its exact status.
    if (job.pending()) {
        QProgressBar *progress = kitBusyBar(AppColors::of(AppColors::borderLight));
        progress->setObjectName(QStringLiteral("data-export-progress"));
        column->addWidget(progress);
        column->addWidget(kitWrappedText(status == u"QUEUED" ? QStringLiteral("Queued · You can leave this page.")
                                                             : QStringLiteral("Preparing files in the background…"),
                                         12.5, 600, AppColors::of(AppColors::textMuted)));
    }
    // Tests for both a missing key and a JSON null, so an empty error field does not produce a
    // notice.
    if (const bj::value *message = exportsField(data, "errorMessage"); message && !message->is_null()) {
        QString text = jsonTextForm(*message);
        const QString code = data.contains("errorCode") ? jsonTextForm(data.at("errorCode")) : QString();
        // Only these three limits can be helped by a smaller request, so only they get the extra
        // advice. Another code, or none, leaves the message as it came.
        if (code == u"ROW_LIMIT_EXCEEDED" || code == u"SIZE_LIMIT_EXCEEDED" || code == u"TIME_LIMIT_EXCEEDED")
            text += QStringLiteral(" Try fewer branches or a shorter date range.");
        auto *notice = new OnboardingNotice(text, true);
        notice->setObjectName(QStringLiteral("data-export-error"));
        column->addWidget(notice);
    }
    if (open)
        column->addWidget(buildDetails(job));
    auto *card = new DataExportSurface(content);
    // Replaces the surface's general name with one for each job: the id a1 gives export-row-a1.
    card->setObjectName(QStringLiteral("export-row-") + id);
    return card;
}

// Builds the expanded part of a card: the requested filters and the export files in two inset
// panels, then an availability notice if needed and the export ID. It is called only for the open
// card, so closed ones cost nothing.
QWidget *DataExportsScreen::buildDetails(const DataExportJob &job)
{
    const bj::object &data = job.data();
    // Held in a local because the pointers that exportsField() returns below lead into this object
    // and must stay valid until the function ends.
    const bj::object filters = job.filters();
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("data-export-details"));
    auto *column = kitColumnLayout(holder, 10);
    column->addWidget(kitDivider());

    auto *requested = new QWidget;
    auto *left = kitColumnLayout(requested, 8);
    left->addWidget(kitWrappedText(QStringLiteral("Requested filters"), 13.5, 900, AppColors::of(AppColors::textDark)));
    left->addWidget(exportsDetail(QStringLiteral("Scope"), data_exports::scopeLabel(job)));
    const QString dataset = job.dataset();
    if (dataset == u"MENU") {
        const bj::value *inactive = exportsField(filters, "includeInactive");
        // Only an explicit false counts as active records only. A missing key, a null or a value
        // of another type reads as including inactive records.
        const bool activeOnly = inactive && inactive->is_bool() && !inactive->as_bool();
        left->addWidget(exportsDetail(QStringLiteral("Catalog"), activeOnly ? QStringLiteral("Active records only") : QStringLiteral("Includes inactive records")));
    } else {
        // The start decides whether there is a period at all; the end is read only when a start
        // exists. The end day is not part of the range, so 1 May to 1 June covers orders up to 31
        // May. Without a start, customers read as lifetime history and other datasets as the last
        // 30 days.
        const bj::value *from = exportsField(filters, "from");
        QString period;
        if (from && !from->is_null())
            period = data_exports::date(from) + QStringLiteral(" – ") + data_exports::date(exportsField(filters, "to"))
                + QStringLiteral(" (end exclusive)");
        else
            period = dataset == u"CUSTOMERS" ? QStringLiteral("Lifetime history") : QStringLiteral("Last 30 days (business limit applies)");
        left->addWidget(exportsDetail(QStringLiteral("Order placement dates"), period));
        left->addWidget(exportsDetail(QStringLiteral("Order types"),
                                      data_exports::names(exportsField(filters, "orderTypes"), QStringLiteral("All order types"))));
        left->addWidget(exportsDetail(QStringLiteral("Order statuses"),
                                      data_exports::names(exportsField(filters, "statuses"), QStringLiteral("All statuses"))));
    }
    left->addWidget(exportsDetail(QStringLiteral("Snapshot"), data_exports::date(exportsField(data, "snapshotAt"))));

    auto *files = new QWidget;
    auto *right = kitColumnLayout(files, 8);
    right->addWidget(kitWrappedText(QStringLiteral("Export files"), 13.5, 900, AppColors::of(AppColors::textDark)));
    // A stored name wins even while the job is pending. Without one, the pending state separates
    // an archive still to come from one whose name is unknown.
    const bj::value *fileName = exportsField(data, "fileName");
    const QString archive = fileName && !fileName->is_null() ? jsonTextForm(*fileName)
                                                             : (job.pending() ? QStringLiteral("Not ready yet") : QStringLiteral("Name unavailable"));
    right->addWidget(exportsDetail(QStringLiteral("ZIP archive"), archive));
    // Keeps the list alive for the loop below, where the name, row and size pointers lead into its
    // entries.
    const QList<bj::object> entries = job.files();
    if (entries.isEmpty()) {
        right->addWidget(kitWrappedText(job.pending() ? QStringLiteral("File details appear when preparation finishes.")
                                                      : QStringLiteral("No individual file details available."),
                                        12.5, 600, AppColors::of(AppColors::textMuted)));
    }
    for (const bj::object &file : entries) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(kitAccentIconView(LineIcon::receipt, 16), 0, Qt::AlignTop);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(1);
        const bj::value *name = exportsField(file, "name");
        auto *nameLabel = kitWrappedText(name ? jsonTextForm(*name) : QString(), 13, 800, AppColors::of(AppColors::textDark));
        nameLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lines->addWidget(nameLabel);
        const bj::value *rows = exportsField(file, "rows");
        const QString rowsText = rows ? jsonTextForm(*rows) : QStringLiteral("null");
        // The type is tested first because to_number() throws on a value that is not a number. A
        // numeric 1 gives "1 row", while 0 and 2 give "0 rows" and "2 rows".
        const bool one = rows && rows->is_number() && rows->to_number<double>() == 1;
        lines->addWidget(kitWrappedText(rowsText + (one ? QStringLiteral(" row") : QStringLiteral(" rows")) + QStringLiteral(" · ")
                                            + data_exports::bytes(exportsField(file, "sizeBytes")),
                                        12, 600, AppColors::of(AppColors::textMuted)));
        row->addLayout(lines, 1);
        right->addLayout(row);
    }
    const bj::value *push = exportsField(data, "pushStatus");
    const QString pushStatus = push ? jsonTextForm(*push) : QString();
    // Stays in place when the status is missing or is none of the four values tested below.
    QString ready = QStringLiteral("Not available");
    if (pushStatus == u"SENT")
        ready = QStringLiteral("Sent");
    else if (pushStatus == u"NO_DEVICES")
        ready = QStringLiteral("No registered devices");
    else if (pushStatus == u"FAILED")
        ready = QStringLiteral("Could not send");
    else if (pushStatus == u"PENDING")
        ready = QStringLiteral("Pending");
    right->addWidget(exportsDetail(QStringLiteral("Ready notification"), ready));

    // Equal weights share the width evenly while the panels stand side by side.
    column->addWidget(new DataExportColumns(new DataExportSurface(requested, true), new DataExportSurface(files, true), 1, 1));
    const bj::value *available = exportsField(data, "downloadAvailable");
    // Only a flag that is present, boolean and true keeps the notice away; a completed job with a
    // missing or null flag shows it.
    if (job.status() == u"COMPLETED" && !(available && available->is_bool() && available->as_bool()))
        column->addWidget(new OnboardingNotice(QStringLiteral("This file is not currently available to download. Refresh to check its availability.")));
    column->addWidget(exportsDetail(QStringLiteral("Export ID"), job.id()));
    return holder;
}

// Recreates the content from the model and swaps it into the scroll area. Everything the user sees
// below the header bar comes from here, so state that must last, such as the expanded job, has to
// live in the model.
void DataExportsScreen::rebuild()
{
    // Read before the old content is replaced, since the swap can move the scroll bar.
    const int kept = m_scroll->verticalScrollBar()->value();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("data-exports-content"));
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(dashboardMatchedContentPadding(this));
    column->setSpacing(12);
    // Without access only the centred message is built: no header, notices or job cards.
    if (!m_model->isAllowed()) {
        auto *text = kitWrappedText(QStringLiteral("Sign in as an owner or manager to view your exports."), 15, 700, AppColors::of(AppColors::textMuted));
        text->setObjectName(QStringLiteral("data-exports-signed-out"));
        text->setAlignment(Qt::AlignCenter);
        column->addStretch(1);
        column->addWidget(text);
        column->addStretch(1);
    } else {
        column->addWidget(buildHeader());
        const std::optional<DataExportUsage> &usage = m_model->usage();
        // The notice needs a reason. The next request time is only added to it, converted to local
        // time, and is not shown alone.
        if (usage && usage->blockedReason()) {
            QString text = *usage->blockedReason();
            if (usage->nextRequestAvailableAt())
                text += QStringLiteral(" Next request window: ")
                    + LocalTime::formatPattern(usage->nextRequestAvailableAt()->toLocalTime(), u"d MMM yyyy, h:mm a") + u'.';
            auto *notice = new OnboardingNotice(text);
            notice->setObjectName(QStringLiteral("data-exports-blocked"));
            column->addWidget(notice);
        }
        // An error is added above the job sections and does not replace them, so jobs the model
        // still holds stay visible after a failed refresh.
        if (m_model->error()) {
            auto *inner = new QWidget;
            auto *v = kitColumnLayout(inner, 8);
            auto *notice = new OnboardingNotice(*m_model->error(), true);
            notice->setObjectName(QStringLiteral("data-exports-error"));
            v->addWidget(notice);
            auto *retry = new AppTextButton(QStringLiteral("Try again"));
            retry->setObjectName(QStringLiteral("data-exports-try-again"));
            kitAccentIcon(retry, LineIcon::refresh, 18);
            // While a load is running the button has no handler, so pressing it cannot start
            // another.
            if (!m_model->isLoading()) {
                const QPointer<DataExportsModel> model(m_model);
                retry->setOnPressed([model] {
                    if (model)
                        runDetached(model->load(), "data exports: try again");
                });
            }
            v->addWidget(retry, 0, Qt::AlignLeft);
            column->addWidget(new DataExportSurface(inner));
        }
        const QList<DataExportJob> pending = m_model->pendingJobs();
        // The two sections for pending and unfinished jobs disappear when empty, title included,
        // while the history section below keeps its title.
        if (!pending.isEmpty()) {
            column->addWidget(sectionTitle(QStringLiteral("In progress"), QStringLiteral("Exports continue preparing in the background."),
                                           int(pending.size())));
            for (const DataExportJob &job : pending)
                column->addWidget(buildCard(job));
        }
        const QList<DataExportJob> unfinished = m_model->unfinishedJobs();
        if (!unfinished.isEmpty()) {
            column->addWidget(sectionTitle(QStringLiteral("Request update"), QStringLiteral("Recent requests that did not finish."), std::nullopt));
            for (const DataExportJob &job : unfinished)
                column->addWidget(buildCard(job));
        }
        const QList<DataExportJob> recent = m_model->recentJobs();
        // The count is shown only once the history is known, so a 0 means an empty history and not
        // one that has yet to load.
        column->addWidget(sectionTitle(QStringLiteral("Export history"), QStringLiteral("Latest 15 successful exports · Unexpired files only"),
                                       m_model->history() ? std::optional<int>(int(recent.size())) : std::nullopt));
        // Three outcomes: the placeholder while the first history loads, the empty panel only for
        // a history that loaded without entries, and the loop otherwise. A failed first load takes
        // the loop, so the page does not claim that there are no exports.
        if (!m_model->history() && m_model->isLoading()) {
            column->addWidget(new DataExportLoading(false));
        } else if (!m_model->history() || !recent.isEmpty()) {
            for (const DataExportJob &job : recent)
                column->addWidget(buildCard(job));
        } else {
            auto *inner = new QWidget;
            auto *v = new QVBoxLayout(inner);
            v->setContentsMargins(0, 8, 0, 8);
            v->setSpacing(6);
            v->addWidget(new DataExportIcon(LineIcon::fileMove), 0, Qt::AlignHCenter);
            auto *title = kitWrappedText(QStringLiteral("No available exports yet"), 15, 900, AppColors::of(AppColors::textDark));
            title->setAlignment(Qt::AlignCenter);
            v->addWidget(title);
            auto *text = kitWrappedText(QStringLiteral("Completed exports appear here until their files expire."), 12.5, 600, AppColors::of(AppColors::textMuted));
            text->setAlignment(Qt::AlignCenter);
            v->addWidget(text);
            auto *empty = new DataExportSurface(inner);
            empty->setObjectName(QStringLiteral("data-exports-empty"));
            column->addWidget(empty);
        }
        // Takes up the spare height, so a short list stays at the top instead of spreading out.
        column->addStretch(1);
    }
    // The scroll area takes ownership of the new content and deletes the previous one with all its
    // buttons. This is why refresh() queues the rebuild and does not run it inside a press.
    m_scroll->setWidget(content);
    // Repeated on purpose: setWidget() turns the background fill on again, which would paint over
    // the page behind the list.
    content->setAutoFillBackground(false);
    if (kept > 0) {
        const QPointer<QScrollArea> scroll(m_scroll);
        // The scroll range fits the new content only after it has been laid out, so the position
        // is restored in a later event loop turn. If the list became shorter the bar limits the
        // value: 900 kept against a maximum of 400 ends at 400. Using the screen as context drops
        // the call if the screen is destroyed first.
        QTimer::singleShot(0, this, [scroll, kept] {
            if (scroll)
                scroll->verticalScrollBar()->setValue(kept);
        });
    }
}
