/*
 * Provides the delivery screen's dialogs for giving a reason and for reading an order's assignment
 * history, and the port through which the screen opens these and other pages. Each port method
 * first checks that it has a screen, then starts a dialog, page or message over it; the
 * asynchronous ones wait for it to finish and pass on its answer, if it has one. The history sheet
 * hands its loader to an async data widget, which calls back into build() with events and load
 * state, and build() turns them into a header and a column of history cards. Cancelling,
 * dismissing and having no screen all come back as an empty or false result, so callers need only
 * one path for "nothing chosen".
 */
#include "screens/deliveries/delivery_assignment_dialogs.h"

#include "navigation/app_navigator.h"
#include "screen_models/deliveries/delivery_rows.h"
#include "screens/deliveries/cash_settlement_dialog.h"
#include "screens/deliveries/rider_fleet_tab.h"
#include "screens/deliveries/rider_form_page.h"
#include "screens/deliveries/delivery_tab_parts.h"
#include "screens/marketplace_orders_screen.h"
#include "screens/rider_detail_screen.h"
#include "screens/rider_tracking/rider_activity_timeline.h"
#include "services/marketplace_order_monitoring_service.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/app_feedback.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_nav.h"
#include "widgets/delivery_async_data.h"
#include "widgets/delivery_skeleton.h"
#include "widgets/eligible_rider_picker.h"
#include "widgets/line_icons.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_dialog.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_divider.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>

namespace {

// The label is fixed to the glyph's size, but callers may enlarge it afterwards for a badge; the
// pixmap keeps its size, so they also centre it.
QLabel *assignmentIconLabel(LineIcon icon, QRgb color, int size, QWidget *parent = nullptr)
{
    auto *label = new QLabel(parent);
    label->setPixmap(LineIcons::icon(icon, QColor::fromRgba(color), size).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

// No person-added, person-removed, task or payment glyph exists in the kit: the nearest ones.
LineIcon assignmentHistoryGlyph(delivery::history::EventIcon icon)
{
    using delivery::history::EventIcon;
    // There is no default case, so a compiler can warn when an icon is added to the enum and not
    // handled here. The history case leaves the switch to share the return below with any value
    // outside the enum.
    switch (icon) {
    case EventIcon::errorOutline:
        return LineIcon::error;
    case EventIcon::personRemoved:
    case EventIcon::personAdded:
        return LineIcon::user;
    case EventIcon::taskDone:
        return LineIcon::checkCircle;
    case EventIcon::payments:
        return LineIcon::receipt;
    case EventIcon::route:
        return LineIcon::dispatch;
    case EventIcon::history:
        break;
    }
    return LineIcon::history;
}

// "Rider: name" as one rounded chip.
QWidget *assignmentMetaChip(LineIcon icon, const QString &label, const QString &value, QWidget *parent)
{
    auto *chip = new QWidget(parent);
    chip->setObjectName(QStringLiteral("history-meta-chip"));
    chip->setAttribute(Qt::WA_StyledBackground);
    // The id selector limits the fill and border to the chip itself; a rule without a selector
    // would also apply to the labels inside it.
    chip->setStyleSheet(QStringLiteral("#history-meta-chip { background: %1; border: 1px solid %2; "
                                       "border-radius: 10px; }")
                            .arg(AppColors::css(AppColors::surfaceSubtle), AppColors::css(AppColors::borderLight)));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(8, 5, 10, 5);
    row->setSpacing(6);
    row->addWidget(assignmentIconLabel(icon, AppColors::textMuted, 14, chip));
    row->addWidget(kitText(label + QStringLiteral(": "), 12.5, 800, AppColors::of(AppColors::textDark), chip));
    auto *text = kitText(value, 12.5, 600, AppColors::of(AppColors::textSecondary), chip);
    // The name comes from the caption, so the "Rider" chip's value is called "history-chip-rider"
    // and the "By" chip's "history-chip-by". Changing a caption changes the name its label is
    // found by.
    text->setObjectName(QStringLiteral("history-chip-") + label.toLower());
    row->addWidget(text);
    return chip;
}

// The sheet's grip: dragging it moves the sheet's height between its limits; a release well
// below the lowest height closes the sheet.
class DeliverySheetGrip : public QWidget
{
public:
    // The sheet is also the grip's parent, so the grip is destroyed with it and the plain pointer
    // does not outlive the sheet.
    explicit DeliverySheetGrip(AppDialog *sheet)
        : QWidget(sheet), m_sheet(sheet)
    {
        setFixedHeight(22);
        setCursor(Qt::SizeVerCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::of(AppColors::borderStrong));
        // A bar of 44 by 5 pixels, centred across the width: in a grip 400 wide it runs from 178
        // to 222.
        p.drawRoundedRect(QRectF(width() / 2.0 - 22, 9, 44, 5), 2.5, 2.5);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // Global coordinates are used because the grip moves with the sheet's edge while it is
        // dragged, which would distort positions measured inside the grip.
        m_startY = event->globalPosition().y();
        m_startFraction = m_sheet->sheetFraction();
        // Reset on each press, so that a click without movement is not judged by where the
        // previous drag ended.
        m_wanted = m_startFraction;
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // The drag is measured as a share of the parent's height, so without a parent of positive
        // height there is nothing to divide by.
        const QWidget *host = m_sheet->parentWidget();
        if (!host || host->height() <= 0)
            return;
        // Moving down lowers the fraction: from 0.70, a drag of 80 pixels down in a parent 800
        // high gives 0.70 - 0.10 = 0.60. m_wanted keeps this raw value, which may lie beyond the
        // sheet's limits, because the release test needs to know how far past the lowest height
        // the user pulled.
        m_wanted = m_startFraction - (event->globalPosition().y() - m_startY) / host->height();
        m_sheet->setSheetFraction(m_wanted);
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        // The margin of 0.12 separates resizing to the lowest height from closing: with a minimum
        // of 0.50 the sheet closes only below 0.38. A sheet without bottom sheet heights is never
        // closed from here.
        if (m_sheet->bottomSheet() && m_wanted < m_sheet->bottomSheet()->minimum - 0.12)
            m_sheet->reject();
    }

private:
    AppDialog *m_sheet;
    double m_startY = 0;
    double m_startFraction = 0;
    double m_wanted = 0;
};

// A coroutine of its own rather than a capturing lambda: the picker may drop its loader while
// a load runs.
QCoro::Task<QList<EligibleRiderChoice>> assignmentRiderChoices(QCoro::Task<QList<bj::object>> loading)
{
    // The task is a by-value parameter, so it lives in this coroutine's frame until the load ends.
    // An exception from the load passes on to whoever awaits the choices.
    const QList<bj::object> rows = co_await std::move(loading);
    QList<EligibleRiderChoice> list;
    list.reserve(rows.size());
    for (const bj::object &row : rows)
        list.append(EligibleRiderChoice::fromMap(row));
    co_return list;
}

using DeliveryHistoryData = DeliveryAsyncData<QList<bj::object>>;

} // namespace

// ---- Reason prompt -----------------------------------------------------------------------------

DeliveryReasonDialog::DeliveryReasonDialog(const QString &title, QWidget *parent)
    : AppDialog(parent), m_field(new QLineEdit)
{
    setObjectName(QStringLiteral("delivery-reason-dialog"));
    // The layout is installed on the dialog at once, so the field and labels created without a
    // parent are adopted by the dialog as they are added.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 16);
    layout->setSpacing(14);
    auto *heading = kitText(title, 18, 900, AppColors::of(AppColors::textDark));
    heading->setObjectName(QStringLiteral("delivery-reason-title"));
    layout->addWidget(heading);
    auto *caption = kitText(QStringLiteral("Reason"), 12.5, 700, AppColors::of(AppColors::textMuted));
    layout->addWidget(caption);
    m_field->setObjectName(QStringLiteral("delivery-reason-field"));
    m_field->setAccessibleName(QStringLiteral("Reason"));
    m_field->setPlaceholderText(QStringLiteral("Reason"));
    caption->setBuddy(m_field);
    layout->addWidget(m_field);
    layout->addLayout(deliveryDialogButtons(this, QStringLiteral("Done"), QStringLiteral("delivery-reason-cancel"),
                                            QStringLiteral("delivery-reason-done")));
}

// A field holding only spaces gives an empty string. Done is not blocked in that case, so callers
// can receive an empty reason.
QString DeliveryReasonDialog::reason() const
{
    return m_field->text().trimmed();
}

// Focus is set after the base class has handled the show, so the user can type the reason straight
// away.
void DeliveryReasonDialog::showEvent(QShowEvent *event)
{
    AppDialog::showEvent(event);
    m_field->setFocus(Qt::OtherFocusReason);
}

// Gives the trimmed text after Done and nullopt otherwise. An empty string therefore means that
// Done was pressed with a blank field, which is a different answer from cancelling.
QCoro::Task<std::optional<QString>> DeliveryReasonDialog::ask(QWidget *context, QString title)
{
    auto *dialog = new DeliveryReasonDialog(title);
    // Read when Done is pressed: the dialog may be gone by the time the await resumes.
    auto reason = std::make_shared<QString>();
    // Connected before the dialog is run, so the acceptance cannot be missed. The dialog is also
    // the connection's context, which ends the connection with it, while the shared string lives
    // on in this coroutine.
    QObject::connect(dialog, &AppDialog::accepted, dialog, [dialog, reason] { *reason = dialog->reason(); });
    QCoro::Task<std::optional<int>> waiting = kitDialogResult(dialog, context ? AppNavigator::of(context) : nullptr);
    const std::optional<int> result = co_await std::move(waiting);
    // An optional without a value also differs from Accepted, so a dialog that ended without any
    // result is treated like a cancel.
    if (result != AppDialog::Accepted)
        co_return std::nullopt;
    co_return QString(*reason);
}

// ---- History card ------------------------------------------------------------------------------

DeliveryAssignmentHistoryCard::DeliveryAssignmentHistoryCard(const bj::object &event, const QString &riderLabel,
                                                             bool isLast, QWidget *parent)
    : QWidget(parent), m_isLast(isLast)
{
    using namespace delivery;
    setObjectName(QStringLiteral("assignment-history-card"));
    const QString type = history::eventType(event);
    const history::EventStyle style = history::eventStyle(type);
    // Kept for paintEvent(), which tints the disc behind the badge and the connector line with the
    // same colour as the glyph.
    m_color = style.color;

    auto *row = kitRowLayout(this, 12);
    auto *badge = assignmentIconLabel(assignmentHistoryGlyph(style.icon), style.color, 18, this);
    badge->setObjectName(QStringLiteral("history-badge"));
    // The 18 pixel glyph sits centred in a 36 pixel square. paintEvent() draws its disc at fixed
    // coordinates for exactly this square in the widget's top left corner, so the badge's size and
    // position must change together with the painting.
    badge->setFixedSize(36, 36);
    badge->setAlignment(Qt::AlignCenter);
    row->addWidget(badge, 0, Qt::AlignTop);

    auto *card = new QWidget(this);
    card->setObjectName(QStringLiteral("history-card-body"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#history-card-body { background: white; border: 1px solid %1; "
                                       "border-radius: 14px; }")
                            .arg(AppColors::css(AppColors::borderLight)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    auto *title = kitText(rows::pretty(type), 14.5, 900, AppColors::of(AppColors::textDark), card);
    title->setObjectName(QStringLiteral("history-event-title"));
    top->addWidget(title, 1);
    top->addWidget(assignmentIconLabel(LineIcon::clock, AppColors::textMuted, 14, card));
    auto *time = kitText(history::timeText(event), 12.5, 700, AppColors::of(AppColors::textMuted), card);
    time->setObjectName(QStringLiteral("history-event-time"));
    top->addWidget(time);
    column->addLayout(top);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    chips->addWidget(assignmentMetaChip(LineIcon::truck, QStringLiteral("Rider"), riderLabel, card));
    chips->addWidget(assignmentMetaChip(LineIcon::shieldUser, QStringLiteral("By"), history::actorText(event), card));
    chips->addStretch(1);
    column->addLayout(chips);

    // Events without a transition text get no box at all, so the card closes up instead of showing
    // an empty strip.
    const QString transition = history::transitionText(event);
    if (!transition.isEmpty()) {
        auto *box = new QWidget(card);
        box->setObjectName(QStringLiteral("history-transition"));
        box->setAttribute(Qt::WA_StyledBackground);
        const QColor tint = QColor::fromRgba(style.color);
        // The style sheet needs the colour in separate channels to add its own alpha; 20 out of
        // 255 gives a tint of about 8 percent behind the dark text.
        box->setStyleSheet(QStringLiteral("#history-transition { background: rgba(%1,%2,%3,20); border-radius: 10px; }")
                               .arg(tint.red())
                               .arg(tint.green())
                               .arg(tint.blue()));
        auto *line = new QHBoxLayout(box);
        line->setContentsMargins(10, 6, 10, 6);
        line->setSpacing(6);
        line->addWidget(assignmentIconLabel(LineIcon::repeat, style.color, 14, box));
        auto *text = kitText(transition, 12.5, 700, AppColors::of(AppColors::textDark), box);
        text->setObjectName(QStringLiteral("history-transition-text"));
        line->addWidget(text, 1);
        column->addWidget(box);
    }
    // The reason line is optional too. Its text wraps, so a long reason makes the card taller and
    // the connector beside it longer.
    const QString reason = rows::text(event, {"reason"});
    if (!reason.isEmpty()) {
        auto *line = new QHBoxLayout;
        line->setSpacing(6);
        line->addWidget(assignmentIconLabel(LineIcon::edit, AppColors::textMuted, 14, card), 0, Qt::AlignTop);
        auto *text = kitText(reason, 12.5, 600, AppColors::of(AppColors::textSecondary), card);
        text->setObjectName(QStringLiteral("history-reason"));
        text->setWordWrap(true);
        line->addWidget(text, 1);
        column->addLayout(line);
    }
    row->addWidget(card, 1);
    // The connector runs into the gap below the card.
    setContentsMargins(0, 0, 0, 0);
}

// Draws what lies behind the child widgets: the pale disc under the badge and, except on the last
// card, the line leading towards the next one. Children are painted after their parent, so the
// glyph stays on top of the disc.
void DeliveryAssignmentHistoryCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tone = QColor::fromRgba(m_color);
    QColor fill = tone;
    fill.setAlpha(30);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // Inset by half a pixel, the 35 pixel disc fills the 36 pixel badge area without its smoothed
    // edge being cut off.
    p.drawEllipse(QRectF(0.5, 0.5, 35, 35));
    // The line runs at x = 18, the middle of the 36 pixel badge, and starts at y = 40, which
    // leaves a gap of 4 pixels below it. On a card 120 high it is drawn from 40 to 120.
    if (!m_isLast) {
        QColor faint = tone;
        faint.setAlpha(70);
        p.setPen(QPen(faint, 2));
        // Down to the widget's bottom and on into the 10 px gap to the next entry.
        p.drawLine(QPointF(18, 40), QPointF(18, height()));
    }
}

// ---- History sheet -----------------------------------------------------------------------------

DeliveryHistorySheet::DeliveryHistorySheet(DeliveryAssignmentPort::HistorySheet sheet, bool narrow, QWidget *parent)
    : AppDialog(parent), m_sheet(std::move(sheet))
{
    setObjectName(QStringLiteral("delivery-history-sheet"));
    setMaxPanelWidth(maxSheetWidth);
    // The heights are chosen once from the width found at opening; resizing the window later does
    // not switch between the two sets.
    setBottomSheet(narrow ? SheetHeights{0.82, 0.58, 0.94} : SheetHeights{0.70, 0.48, 0.94});
    auto *layout = kitColumnLayout(this, 0);
    layout->addWidget(new DeliverySheetGrip(this));
    // Three copies of a placeholder event give the cards their shape while loading; the header's
    // "3 events" text in build() matches this number.
    const QList<bj::object> placeholders(3, delivery::history::placeholderEvent());
    // Copied out so that the load callback owns its loader and does not reach into the sheet
    // through this.
    const DeliveryAssignmentPort::RowsLoader loader = m_sheet.loader;
    // The data widget calls the second function to produce its content, so the whole sheet below
    // the grip, header included, comes from build() for a given load state.
    auto *data = new DeliveryHistoryData(
        [loader]() -> QCoro::Task<QList<bj::object>> { return loader(); }, placeholders,
        [this](const QList<bj::object> &events, bool loading, bool failed, std::function<void()> retry) {
            return build(events, loading, failed, std::move(retry));
        });
    m_data = data;
    layout->addWidget(data, 1);
}

QString DeliveryHistorySheet::countText() const
{
    // While loading, m_countText was worked out from the placeholder events, so it is withheld
    // instead of being reported as a real count.
    return m_loading ? QString() : m_countText;
}

bool DeliveryHistorySheet::isLoading() const
{
    return m_loading;
}

QWidget *DeliveryHistorySheet::content() const
{
    // The cast relies on the constructor having stored a DeliveryHistoryData here. That alias is
    // private to this source file, so changing the widget's type means changing both places.
    return static_cast<DeliveryHistoryData *>(m_data)->content();
}

// Makes a complete new widget tree for one load state and returns it without a parent, leaving its
// ownership to the caller. The loading flag and count text are stored first, so countText() and
// isLoading() describe the content built last.
QWidget *DeliveryHistorySheet::build(const QList<bj::object> &events, bool loading, bool failed,
                                     std::function<void()> retry)
{
    m_loading = loading;
    m_countText = delivery::history::countText(events.size(), failed);
    auto *root = new QWidget;
    auto *layout = kitColumnLayout(root, 0);

    auto *header = new QWidget(root);
    auto *head = new QHBoxLayout(header);
    head->setContentsMargins(20, 4, 12, 14);
    head->setSpacing(12);
    auto *badge = assignmentIconLabel(LineIcon::history, AppColors::textDark, 20, header);
    badge->setFixedSize(38, 38);
    badge->setAlignment(Qt::AlignCenter);
    badge->setObjectName(QStringLiteral("history-sheet-badge"));
    badge->setStyleSheet(QStringLiteral("#history-sheet-badge { background: %1; border-radius: 12px; }")
                             .arg(AppColors::css(AppColors::placeholderFill)));
    head->addWidget(badge);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = kitText(QStringLiteral("Order #") + m_sheet.orderLabel, 17, 900, AppColors::of(AppColors::textDark), header);
    title->setObjectName(QStringLiteral("history-sheet-title"));
    titles->addWidget(title);
    titles->addWidget(kitText(QStringLiteral("Assignment history"), 13, 700, AppColors::of(AppColors::textMuted), header));
    head->addLayout(titles, 1);
    // During loading the fixed text only gives the skeleton a realistic width; the real count,
    // which also takes a failed load into account, replaces it afterwards.
    auto *count = kitText(loading ? QStringLiteral("3 events") : m_countText, 13, 800, AppColors::of(AppColors::textSecondary));
    count->setObjectName(QStringLiteral("history-sheet-count"));
    head->addWidget(new DeliverySkeleton(count, loading, false, header));
    auto *close = new AppIconButton(LineIcons::icon(LineIcon::close, QColor::fromRgba(AppColors::textDark), 20),
                                    QStringLiteral("Close"), header);
    close->setObjectName(QStringLiteral("history-sheet-close"));
    // Closes by the same reject() as a long downward drag on the grip, so both ways of leaving end
    // with the same result.
    close->setOnPressed([this] { reject(); });
    head->addWidget(close);
    layout->addWidget(header);

    layout->addWidget(kitDivider(root));

    auto *scroll = new QScrollArea(root);
    scroll->setObjectName(QStringLiteral("history-sheet-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(10);
    // A failure is shown only once no load is running, so a retry in progress shows cards instead
    // of the old error. Only this branch uses the retry function, which is why it can be moved
    // away here.
    if (failed && !loading) {
        column->addWidget(new DeliveryLoadError(std::move(retry)));
    } else if (events.isEmpty()) {
        column->addWidget(
            new DeliveryEmptyCard(QStringLiteral("No assignment history was recorded for this order."), false));
    } else {
        for (qsizetype i = 0; i < events.size(); ++i) {
            const bj::object &event = events.at(i);
            // The event is passed together with the order row's own rider and the rider rows,
            // which gives the lookup more to go on than the event alone.
            const QString rider = delivery::history::riderLabel(event, m_sheet.rowRiderId, m_sheet.rowRiderName,
                                                                m_sheet.riderRows);
            // Only the final index is marked as last: with three events, cards 0 and 1 draw a
            // connector and card 2 does not.
            auto *card = new DeliveryAssignmentHistoryCard(event, rider, i == events.size() - 1);
            column->addWidget(new DeliverySkeleton(card, loading));
        }
    }
    // Takes up the spare height, so a short history stays at the top instead of spreading over the
    // sheet.
    column->addStretch(1);
    // The scroll area takes ownership of the body. The body's layout has to be in place before
    // this call, or the body would not become visible.
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    // Repeated after setWidget() because that call switches the widget's background filling back
    // on; without this line the body would cover the sheet with its own background.
    body->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);
    return root;
}

// Completes when the sheet has closed. The dialog's yes or no answer is dropped, since the sheet
// only displays and has nothing to report.
QCoro::Task<void> DeliveryHistorySheet::present(QWidget *context, DeliveryAssignmentPort::HistorySheet sheet)
{
    const QWidget *window = context ? context->window() : nullptr;
    // Measured on the whole window, not on the widget passed in, which may be only a part of it.
    // Without a context the wide heights are used.
    const bool narrow = window && window->width() < narrowBelowWidth;
    auto *dialog = new DeliveryHistorySheet(std::move(sheet), narrow);
    QCoro::Task<bool> asking = kitRunDialog(dialog, context);
    co_await std::move(asking);
}

// ---- The screen's port -------------------------------------------------------------------------

DeliveryScreenAssignmentPort::DeliveryScreenAssignmentPort(QWidget *screen)
    : m_screen(screen)
{
}

QCoro::Task<std::optional<QString>> DeliveryScreenAssignmentPort::pickRider(RowsLoader loader, QString orderLabel)
{
    if (!m_screen)
        co_return std::nullopt;
    // Runs the port's loader anew each time the picker asks, and lets assignmentRiderChoices()
    // convert the rows. The loader is captured by value, as the picker may call this after the
    // present statement has finished.
    EligibleRiderLoader choices = [loader]() -> QCoro::Task<QList<EligibleRiderChoice>> {
        return assignmentRiderChoices(loader());
    };
    QCoro::Task<std::optional<RiderPickerResult>> picking
        = showEligibleRiderPicker(m_screen, std::move(choices), orderLabel);
    const std::optional<RiderPickerResult> result = co_await std::move(picking);
    // A picker that was dismissed and one that returned a result without a rider id look the same
    // to the caller: no rider was picked.
    if (!result || !result->riderId)
        co_return std::nullopt;
    co_return QString(*result->riderId);
}

// Keeps the distinction made by DeliveryReasonDialog::ask(): nullopt for a cancelled prompt, a
// possibly empty string for a confirmed one.
QCoro::Task<std::optional<QString>> DeliveryScreenAssignmentPort::promptReason(QString title)
{
    if (!m_screen)
        co_return std::nullopt;
    QCoro::Task<std::optional<QString>> asking = DeliveryReasonDialog::ask(m_screen, title);
    std::optional<QString> reason = co_await std::move(asking);
    co_return reason;
}

QCoro::Task<void> DeliveryScreenAssignmentPort::openMarketplaceOrder(QString marketplaceOrderId)
{
    if (!m_screen)
        co_return;
    auto *page = new MarketplaceMonitoringDetailScreen(marketplaceOrderId, MarketplaceOrderMonitoringService::instance());
    QCoro::Task<std::optional<QVariant>> pushing = AppNav::pushWithTransition(m_screen, page);
    // The coroutine stays suspended until the push task completes, so code awaiting this method
    // continues only then. The value the page may return is not used.
    co_await std::move(pushing);
}

QCoro::Task<void> DeliveryScreenAssignmentPort::showHistory(HistorySheet sheet)
{
    if (!m_screen)
        co_return;
    QCoro::Task<void> showing = DeliveryHistorySheet::present(m_screen, std::move(sheet));
    co_await std::move(showing);
}

QCoro::Task<void> DeliveryScreenAssignmentPort::openRiderDay(RiderDay day)
{
    if (!m_screen)
        co_return;
    // The whole day selection is handed over on construction, including whether the route is to be
    // opened, so nothing has to be set on the page after it is pushed.
    auto *page = new RiderDetailScreen(day.riderId, day.branchId, day.range, day.openRoute);
    QCoro::Task<std::optional<QVariant>> pushing = AppNav::pushWithTransition(m_screen, page);
    co_await std::move(pushing);
}

// False covers a missing screen as well as a refusal, so a rider is never reported as confirmed
// without the dialog having been answered.
QCoro::Task<bool> DeliveryScreenAssignmentPort::confirmDeactivation(QString text)
{
    if (!m_screen)
        co_return false;
    QCoro::Task<bool> asking = RiderDeactivateDialog::ask(m_screen, text);
    const bool confirmed = co_await std::move(asking);
    co_return confirmed;
}

// Hands back what the form page returned, unchanged; without a screen the answer is nullopt and no
// form is opened.
QCoro::Task<std::optional<bj::object>> DeliveryScreenAssignmentPort::openRiderForm(std::optional<bj::object> rider,
                                                                                   std::optional<QString> branchId)
{
    if (!m_screen)
        co_return std::nullopt;
    QCoro::Task<std::optional<bj::object>> opening = RiderFormPage::open(m_screen, std::move(rider), branchId);
    std::optional<bj::object> saved = co_await std::move(opening);
    co_return saved;
}

// True means that a settlement was recorded, false that the dialog was cancelled or could not be
// shown.
QCoro::Task<bool> DeliveryScreenAssignmentPort::settleCash(CashSettlementSheet sheet)
{
    if (!m_screen)
        co_return false;
    QCoro::Task<bool> settling = CashSettlementDialog::present(m_screen, std::move(sheet));
    const bool recorded = co_await std::move(settling);
    co_return recorded;
}

// Unlike the methods above, the two message methods return at once and report nothing, so a
// message without a screen is silently dropped.
void DeliveryScreenAssignmentPort::showToast(const QString &text, AppToastType type)
{
    if (m_screen)
        AppFeedback::showToast(m_screen, text, std::nullopt, type);
}

void DeliveryScreenAssignmentPort::showSensitiveSnackBar(const QString &text)
{
    if (!m_screen)
        return;
    AppFeedbackOptions options;
    // Only this option differs from the defaults; it marks the text as sensitive for the feedback
    // code, which a plain showToast() call does not do.
    options.sensitive = true;
    AppFeedback::showSnackBar(m_screen, text, options);
}
