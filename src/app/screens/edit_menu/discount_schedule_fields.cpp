/*
 * Draws and drives the optional start and end bounds of a discount, with the repeat windows below
 * them. The controller holds the texts and the recurrence; refresh() reads them, converts each
 * instant to wall-clock time in the zone in force and pushes the result into the tiles, the order
 * warning, the zone line and the recurrence view. Edits travel the other way: a tile click starts
 * pick(), which awaits a date dialog and then a time dialog before handing the controller a UTC
 * text. m_busy spans both dialogs and locks the controls meanwhile. bindController() must follow
 * each change of controller, since it moves the signal connections.
 */
#include "screens/edit_menu/discount_schedule_fields.h"

#include "platform/clock.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "utils/helper/local_time.h"
#include "utils/helper/time_helper.h"
#include "utils/rider_timeline_calendar.h"
#include "screens/edit_menu/discount_recurrence_fields.h"
#include "widgets/line_icons.h"
#include "widgets/onboarding_panel.h"
#include "widgets/rider_date_picker_dialog.h"
#include "widgets/schedule_time_picker.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Shared by the height calculation, the placing of the clear button and the painting, so the three
// stay aligned only while they use the same value.
constexpr int scheduleTilePadding = 12;
// Counted in the tile's height even while the button is hidden, so a tile does not grow when a
// value appears.
constexpr int scheduleClearSize = 26;

// RiderTimelineCalendar::zone() reports an unknown name by throwing; this turns that one exception
// into false so that callers can fall back. Other exceptions still pass through.
bool scheduleZoneKnown(const QString &name)
{
    try {
        RiderTimelineCalendar::zone(name);
        return true;
    } catch (const UnknownTimeZoneError &) {
        return false;
    }
}

// The instant a field's text names, none when it does not parse.
std::optional<QDateTime> scheduleReadable(const QString &text)
{
    return LocalTime::parse(text);
}

} // namespace

// ---- Date tile ----------------------------------------------------------------------------

DiscountDateTile::DiscountDateTile(DiscountDateBound bound, QWidget *parent)
    : QAbstractButton(parent), m_bound(bound)
{
    const bool start = bound == DiscountDateBound::start;
    const QString word = start ? QStringLiteral("start") : QStringLiteral("end");
    // The same word builds the names of the tile and its button, for example
    // "discount-start-picker" and "discount-start-clear".
    setObjectName(QStringLiteral("discount-") + word + QStringLiteral("-picker"));
    setText(start ? QStringLiteral("Starts") : QStringLiteral("Ends"));
    // Needs the text set just before, as does the description on the next line.
    setAccessibleName(text());
    setAccessibleDescription(QStringLiteral("Select ") + text() + QStringLiteral(" date and time"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // As a child it is disabled together with the tile, yet it takes its own clicks, so clearing
    // does not also open the date dialog.
    m_clear = new QToolButton(this);
    m_clear->setObjectName(QStringLiteral("discount-") + word + QStringLiteral("-clear"));
    m_clear->setToolTip(QStringLiteral("Clear ") + word + QStringLiteral(" date"));
    m_clear->setAccessibleName(m_clear->toolTip());
    m_clear->setIcon(LineIcons::icon(LineIcon::close, QColor::fromRgba(AppColors::textSecondary), 16));
    m_clear->setAutoRaise(true);
    m_clear->setFixedSize(scheduleClearSize, scheduleClearSize);
    m_clear->hide();
    // The tile does not empty itself: the owner clears the controller's field and the new state
    // comes back through setValue().
    connect(m_clear, &QToolButton::clicked, this, &DiscountDateTile::clearRequested);
}

QString DiscountDateTile::emptyText() const
{
    return m_bound == DiscountDateBound::start ? QStringLiteral("No start limit") : QStringLiteral("No end limit");
}

// Takes texts already formatted for display. The clearable flag is separate because a stored text
// that does not parse arrives here as an empty date, and the user must still be able to remove it.
void DiscountDateTile::setValue(const QString &dateText, const QString &timeText, bool clearable)
{
    m_date = dateText;
    m_time = timeText;
    m_clear->setVisible(clearable);
    placeClear();
    updateGeometry();
    update();
}

// Two rows are used when the tile is narrow or the text is large. The 14 px value font passes 20
// px at a scale of about 1.43: a 280 px tile stays on one row at scale 1.4 (19.6) and stacks at
// 1.5 (21).
bool DiscountDateTile::stackedAt(int width) const
{
    return width < 240 || 14 * AppTypography::scaleFor(this) > 20;
}

bool DiscountDateTile::isStacked() const
{
    return stackedAt(width());
}

// Must mirror the rows that paintEvent() draws. With a label 15 px high and a value 18 px high,
// the stacked tile needs 24 + 26 + 4 + 18 = 72 px and the single row 24 + 26 = 50 px.
int DiscountDateTile::heightForWidth(int width) const
{
    const int label = QFontMetrics(AppTypography::font(12, 700, this)).height();
    const int value = QFontMetrics(AppTypography::font(14, 800, this)).height();
    if (stackedAt(width))
        return 2 * scheduleTilePadding + std::max(label, scheduleClearSize) + 4 + value;
    return 2 * scheduleTilePadding + std::max({label, value, scheduleClearSize});
}

QSize DiscountDateTile::sizeHint() const
{
    return {280, heightForWidth(280)};
}

// 120 is below the 240 px limit, so the minimum is measured for the stacked form at any text
// scale.
QSize DiscountDateTile::minimumSizeHint() const
{
    return {120, heightForWidth(120)};
}

// The button is a real child and not painted, so it has to be moved by hand, also when the new
// width switches between one row and two.
void DiscountDateTile::resizeEvent(QResizeEvent *)
{
    placeClear();
}

void DiscountDateTile::placeClear()
{
    // Stacked: the clear button takes the expand icon's place at the end of the label row.
    const int right = width() - scheduleTilePadding + 4;
    // On one row, 20 px are left for the expand icon. At width 280 the right edge is 272 and the
    // button starts at 226; stacked at width 200 it starts at 192 - 26 = 166.
    const int x = isStacked() ? right - scheduleClearSize : right - 20 - scheduleClearSize;
    const int y = isStacked() ? scheduleTilePadding : (height() - scheduleClearSize) / 2;
    m_clear->move(x, y);
}

void DiscountDateTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool hasValue = !m_date.isEmpty();
    const QColor accent = AppColors::accent();
    // Inset by half of the widest frame pen, 1.5, so that the outline is not cut off at the
    // widget's edge.
    const QRectF frame = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    p.setPen(QPen(hasValue ? accent : QColor::fromRgba(AppColors::borderLight), hasValue ? 1.5 : 1));
    p.setBrush(isEnabled() ? QColor(Qt::white) : AppColors::of(AppColors::surfaceSubtle));
    p.drawRoundedRect(frame, 12, 12);
    // Drawn inside the frame, so focus adds to the accent or grey outline and leaves the tile's
    // size alone.
    if (hasFocus()) {
        p.setPen(QPen(accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(frame.adjusted(1, 1, -1, -1), 11, 11);
    }

    const QFont labelFont = AppTypography::font(12, 700, this);
    const QFont valueFont = AppTypography::font(14, 800, this);
    const QFontMetrics labelMetrics(labelFont);
    const QFontMetrics valueMetrics(valueFont);
    const bool stacked = isStacked();
    const int left = scheduleTilePadding;
    const int clearRoom = m_clear->isVisible() ? scheduleClearSize + 4 : 0;
    // Keeps text clear of the button placed by placeClear(). At width 280 on one row the text ends
    // at 280 - 12 - 50 = 218, 8 px before the button.
    const int right = width() - scheduleTilePadding - (stacked ? clearRoom : 20 + clearRoom);
    const QColor muted = QColor::fromRgba(AppColors::textMuted);

    QRect valueBox;
    p.setFont(labelFont);
    p.setPen(muted);
    if (stacked) {
        // The label row is as tall as the clear button beside it.
        const int rowHeight = std::max(labelMetrics.height(), scheduleClearSize);
        p.drawText(QRect(left, scheduleTilePadding, right - left, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, text());
        // The value has a row of its own below the button, so it may use the full width between
        // the paddings.
        valueBox = QRect(left, scheduleTilePadding + rowHeight + 4, width() - 2 * scheduleTilePadding, valueMetrics.height());
    } else {
        const int labelWidth = labelMetrics.horizontalAdvance(text()) + 12;
        p.drawText(QRect(left, 0, labelWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
        valueBox = QRect(left + labelWidth, 0, right - left - labelWidth, height());
        LineIcons::paint(p, LineIcon::dropDown, QRectF(width() - scheduleTilePadding - 18, (height() - 18) / 2.0, 18, 18),
                         muted);
    }
    p.setFont(valueFont);
    // Only the date decides whether there is a value; a time without a date is not drawn.
    if (!hasValue) {
        p.setPen(AppColors::of(AppColors::textSubtle));
        p.drawText(valueBox, Qt::AlignLeft | Qt::AlignVCenter, valueMetrics.elidedText(emptyText(), Qt::ElideRight, valueBox.width()));
        return;
    }
    const QString date = valueMetrics.elidedText(m_date, Qt::ElideRight, valueBox.width());
    p.setPen(QColor::fromRgba(AppColors::textDark));
    p.drawText(valueBox, Qt::AlignLeft | Qt::AlignVCenter, date);
    const int timeLeft = valueBox.left() + valueMetrics.horizontalAdvance(date) + 8;
    // The date has priority and the time gets what remains. In a box from 12 to 187, a date 90 px
    // wide puts the time at 110 with 77 px to fill; a date that uses up the box leaves the time
    // out.
    if (timeLeft < valueBox.right()) {
        p.setPen(accent);
        p.drawText(QRect(timeLeft, valueBox.top(), valueBox.right() - timeLeft, valueBox.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   valueMetrics.elidedText(m_time, Qt::ElideRight, valueBox.right() - timeLeft));
    }
}

// ---- Schedule block -----------------------------------------------------------------------

DiscountScheduleFields::DiscountScheduleFields(DiscountScheduleController *controller, bool enabled,
                                               QString defaultZone, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_enabled(enabled), m_defaultZone(std::move(defaultZone))
{
    setObjectName(QStringLiteral("discount-schedule-fields"));
    auto *inner = new QWidget;
    auto *column = kitColumnLayout(inner, 10);

    auto *heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(kitAccentIconView(LineIcon::event, 20, inner));
    auto *title = new QLabel(QStringLiteral("Discount schedule"), inner);
    title->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppColors::css(AppColors::textDark)));
    AppTypography::apply(title, 15, 900);
    heading->addWidget(title);
    auto *info = new QToolButton(inner);
    info->setObjectName(QStringLiteral("discount-schedule-info"));
    info->setAutoRaise(true);
    info->setIcon(LineIcons::icon(LineIcon::info, QColor::fromRgba(AppColors::textMuted), 18));
    info->setToolTip(QStringLiteral("Optional campaign dates. Repeat windows apply within these bounds. The discount "
                                    "stops at the selected end time."));
    info->setAccessibleName(info->toolTip());
    // A click shows the tip too: not everyone hovers.
    connect(info, &QToolButton::clicked, info,
            [info] { QToolTip::showText(info->mapToGlobal(QPoint(0, info->height())), info->toolTip(), info); });
    heading->addWidget(info);
    heading->addStretch(1);
    column->addLayout(heading);

    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    m_start = new DiscountDateTile(DiscountDateBound::start, inner);
    m_end = new DiscountDateTile(DiscountDateBound::end, inner);
    for (DiscountDateTile *t : {m_start, m_end}) {
        // Worked out per tile and captured by value, so each handler keeps its own bound after the
        // loop ends.
        const DiscountDateBound bound = t == m_start ? DiscountDateBound::start : DiscountDateBound::end;
        // A click handler cannot await, so the coroutine is started detached; pick() itself
        // refuses a second start while one is running.
        connect(t, &QAbstractButton::clicked, this, [this, bound] { runDetached(pick(bound), "discount date pick"); });
        connect(t, &DiscountDateTile::clearRequested, this, [this, bound] {
            if (m_controller && m_enabled && !m_busy)
                m_controller->clear(bound);
        });
        tiles->addWidget(t, 1);
    }
    column->addLayout(tiles);

    m_orderError = new QLabel(QStringLiteral("Choose an end date and time after the start."), inner);
    m_orderError->setObjectName(QStringLiteral("discount-schedule-order-error"));
    m_orderError->setWordWrap(true);
    m_orderError->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppColors::css(AppColors::danger)));
    AppTypography::apply(m_orderError, 12, 700);
    column->addWidget(m_orderError);

    m_zoneLine = new QWidget(inner);
    m_zoneLine->setObjectName(QStringLiteral("discount-schedule-zone-line"));
    auto *zoneRow = kitRowLayout(m_zoneLine, 6);
    m_zoneIcon = new QLabel(m_zoneLine);
    m_zoneIcon->setPixmap(LineIcons::icon(LineIcon::globe, QColor::fromRgba(AppColors::textMuted), 16).pixmap(16, 16));
    m_zoneText = new QLabel(m_zoneLine);
    m_zoneText->setObjectName(QStringLiteral("discount-schedule-zone"));
    m_zoneText->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppColors::css(AppColors::textSecondary)));
    AppTypography::apply(m_zoneText, 12, 600);
    m_clearDates = new QPushButton(QStringLiteral("Clear dates"), m_zoneLine);
    m_clearDates->setObjectName(QStringLiteral("discount-clear-dates"));
    m_clearDates->setFlat(true);
    m_clearDates->setCursor(Qt::PointingHandCursor);
    m_clearDates->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 2px 6px; }"
                                               "QPushButton:disabled { color: %2; }")
                                    .arg(AppColors::css(AppColors::danger), AppColors::css(AppColors::textSubtle)));
    AppTypography::apply(m_clearDates, 12.5, 800);
    connect(m_clearDates, &QPushButton::clicked, this, [this] {
        if (m_controller && m_enabled && !m_busy)
            m_controller->clear();
    });
    zoneRow->addWidget(m_zoneIcon);
    zoneRow->addWidget(m_zoneText);
    zoneRow->addStretch(1);
    zoneRow->addWidget(m_clearDates);
    column->addWidget(m_zoneLine);

    auto *divider = new QFrame(inner);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::borderLight)));
    column->addWidget(divider);

    // Starts empty and disabled; refresh() gives it the real state. Its edits go straight to the
    // controller, and it shows the result once refresh() passes the recurrence back through
    // setState().
    m_recurrence = new DiscountRecurrenceFields(
        std::nullopt,
        [this](std::optional<DiscountRecurrence> recurrence) {
            if (m_controller)
                m_controller->setRecurrence(std::move(recurrence));
        },
        m_defaultZone, false, inner);
    column->addWidget(m_recurrence);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new OnboardingPanel(inner, true, this));

    // Must come last: it ends in refresh(), which touches every widget created above.
    bindController();
}

void DiscountScheduleFields::setController(DiscountScheduleController *controller)
{
    // Binding again is needed only for a different controller; for the same one the existing
    // connections still hold.
    if (controller == m_controller)
        return;
    m_controller = controller;
    bindController();
}

void DiscountScheduleFields::setEditable(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    refresh();
}

// Drops the old connections before adding new ones, so a replaced controller or its date fields
// can no longer trigger a refresh and no signal is connected twice. With a null controller it only
// disconnects and refreshes.
void DiscountScheduleFields::bindController()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    if (m_controller) {
        m_connections.append(connect(m_controller, &DiscountScheduleController::changed, this, &DiscountScheduleFields::refresh));
        for (DiscountScheduleDateField *field : {m_controller->startField(), m_controller->endField()}) {
            if (field)
                m_connections.append(connect(field, &DiscountScheduleDateField::textChanged, this, &DiscountScheduleFields::refresh));
        }
        // Queued so that refresh() runs from the event loop, not in the middle of the controller's
        // destruction.
        m_connections.append(connect(m_controller, &QObject::destroyed, this, &DiscountScheduleFields::refresh, Qt::QueuedConnection));
    }
    refresh();
}

// The zone name as it is stored, without checking that the database knows it. pick() compares this
// raw name to notice a change made while its dialogs are open.
QString DiscountScheduleFields::storedZone() const
{
    if (m_controller && m_controller->recurrence())
        return m_controller->recurrence()->timezone;
    return m_defaultZone;
}

// The zone used for display and picking. An unknown stored name gives way to the default, which is
// returned unchecked; refresh() therefore tests the result again.
QString DiscountScheduleFields::zone() const
{
    const QString stored = storedZone();
    return scheduleZoneKnown(stored) ? stored : m_defaultZone;
}

DiscountDateTile *DiscountScheduleFields::tile(DiscountDateBound bound) const
{
    return bound == DiscountDateBound::start ? m_start : m_end;
}

// Rebuilds the whole visible state from the controller and the two flags m_enabled and m_busy, so
// it can be called at any time and in any order. Without a controller the texts are empty and the
// controls are disabled.
void DiscountScheduleFields::refresh()
{
    const QString zoneName = zone();
    const bool zoneUsable = scheduleZoneKnown(zoneName);
    const QString startText = m_controller ? m_controller->startText() : QString();
    const QString endText = m_controller ? m_controller->endText() : QString();
    const bool editable = m_controller && m_enabled;

    std::optional<QDateTime> readable[2] = {scheduleReadable(startText), scheduleReadable(endText)};
    const QString texts[2] = {startText, endText};
    DiscountDateTile *tiles[2] = {m_start, m_end};
    for (int i = 0; i < 2; ++i) {
        QString date;
        QString time;
        // An unreadable text or an unusable zone leaves both strings empty, and the tile then
        // shows its "No start limit" or "No end limit" wording.
        if (readable[i] && zoneUsable) {
            const QDateTime local = RiderTimelineCalendar::local(*readable[i], zoneName);
            date = LocalTime::formatPattern(local, u"d MMM yyyy");
            time = TimeHelper::format12Hour(local.time());
        }
        tiles[i]->setEnabled(editable && !m_busy);
        // Tests the raw text, not the parsed value, so an unreadable text keeps its clear button.
        tiles[i]->setValue(date, time, !texts[i].isEmpty());
    }
    // Compares instants, so the zone plays no part. Equal times count as an error: an end equal to
    // the start shows the warning, one a minute later hides it. It is only a warning, as pick()
    // does not check the order.
    m_orderError->setVisible(readable[0] && readable[1] && !(*readable[1] > *readable[0]));

    const bool noRecurrence = !m_controller || !m_controller->recurrence();
    const bool anyText = !startText.isEmpty() || !endText.isEmpty();
    m_zoneIcon->setVisible(noRecurrence);
    m_zoneText->setVisible(noRecurrence);
    m_zoneText->setText(QStringLiteral("Times in ") + zoneName);
    m_clearDates->setVisible(anyText);
    m_clearDates->setEnabled(editable && !m_busy);
    // The line serves two purposes. Without a recurrence it names the zone; with one it remains
    // only to carry "Clear dates", and disappears when both texts are empty.
    m_zoneLine->setVisible(noRecurrence || anyText);

    m_recurrence->setState(m_controller ? m_controller->recurrence() : std::nullopt, editable && !m_busy);
}

// Asks for a date, then a time, and stores them as one UTC instant. Nothing is written until both
// are chosen, so cancelling either dialog keeps the old value. The widget or the controller may go
// away during each wait, hence the guarded pointers and the checks after it.
QCoro::Task<void> DiscountScheduleFields::pick(DiscountDateBound bound)
{
    if (!m_enabled || m_busy || !m_controller)
        co_return;
    QPointer<DiscountScheduleFields> self(this);
    QPointer<DiscountScheduleController> controller = m_controller;
    const QString zoneName = zone();
    // Kept beside the effective name, so that a change of the stored zone is seen even when both
    // names resolve to the same default.
    const QString zoneKey = storedZone();
    const bool start = bound == DiscountDateBound::start;
    const QString own = start ? controller->startText() : controller->endText();
    const QString other = start ? controller->endText() : controller->startText();
    // Opens on the field's own value, else on the other bound, else on now. With only a start of
    // 08:00 UTC and a zone two hours ahead, picking the end opens on the start's day at 10:00.
    const QDateTime seed = scheduleReadable(own).value_or(scheduleReadable(other).value_or(Clock::instance().nowDateTime()));
    const QDateTime initial = RiderTimelineCalendar::local(seed, zoneName);

    // Set before the first wait, so a further click finds it and returns at once; the refresh then
    // disables the controls.
    m_busy = true;
    refresh();
    // Busy ends also when a dialog fails; the failure still goes on to the caller.
    struct BusyEnd {
        QPointer<DiscountScheduleFields> block;
        ~BusyEnd()
        {
            if (block) {
                block->m_busy = false;
                block->refresh();
            }
        }
    } busyEnd{self};

    // Widens the usual range of 2000 to 2100 when the stored year lies outside it, so the initial
    // date is always selectable. A value in 2105 moves the last date to 31 December 2105.
    const int year = initial.date().year();
    RiderDatePickerRequest request;
    request.firstDate = std::min(QDate(2000, 1, 1), QDate(year, 1, 1));
    request.initialDate = initial.date();
    request.lastDate = std::max(QDate(2100, 12, 31), QDate(year, 12, 31));
    request.title = start ? QStringLiteral("Discount start date") : QStringLiteral("Discount end date");
    request.subtitle = QStringLiteral("Choose a date, then a time. Times use ") + zoneName + u'.';
    QCoro::Task<std::optional<QDate>> choosingDate = showRiderDatePicker(this, request);
    const std::optional<QDate> date = co_await std::move(choosingDate);
    // The self test must come first, because m_enabled belongs to a widget that may have been
    // destroyed during the wait.
    if (!self || !date || !m_enabled)
        co_return;

    const QString timeTitle = start ? QStringLiteral("Start time") : QStringLiteral("End time");
    QCoro::Task<std::optional<QTime>> choosingTime = showScheduleTimePicker(this, timeTitle, QTime(initial.time().hour(), initial.time().minute()));
    const std::optional<QTime> time = co_await std::move(choosingTime);
    // The chosen time has meaning only for the controller and zone the dialogs were opened with.
    // If either was replaced meanwhile, the choice is dropped instead of being stored as a
    // different instant.
    if (!self || !time || !m_enabled || !controller || m_controller != controller || storedZone() != zoneKey)
        co_return;
    // Reads the choice as wall-clock time in the zone, with seconds at zero: 09:30 in a zone two
    // hours ahead becomes 07:30 UTC.
    const QDateTime wallClock(*date, QTime(time->hour(), time->minute()), RiderTimelineCalendar::zone(zoneName));
    // m_busy is still set here, so a refresh caused by this call keeps the controls locked until
    // busyEnd goes out of scope and refreshes once more.
    controller->pick(bound, LocalTime::toIso8601Utc(wallClock.toUTC()));
}
