/*
 * Asks for one date within a range, picked on a calendar or typed, and returns it or nothing.
 * m_selected is the state both entry pages share: calendar signals and checked typed text go
 * through setSelectedDate, which clamps the date, brings the calendar into line and rewrites the
 * label. Applying or switching pages first runs saveInput, so faulty typed text keeps the dialog
 * open on the field. showRiderDatePicker awaits the dialog and reads its date after acceptance,
 * unless an override function is set, which then answers instead.
 */
#include "widgets/rider_date_picker_dialog.h"

#include "navigation/app_navigator.h"
#include "platform/clock.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/calendar_month_button.h"
#include "widgets/line_icons.h"
#include "widgets/kit/kit_accent_icon.h"
#include "widgets/kit/kit_dialog.h"
#include "widgets/kit/kit_icon_tile.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QHeaderView>
#include <QStackedWidget>
#include <QTableView>
#include <QTextCharFormat>
#include <QPalette>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A function-local static is built on first use, so the order in which other globals are
// initialised does not matter. It is empty until an override is set.
RiderDatePickerFunction &riderDatePickerOverride()
{
    static RiderDatePickerFunction picker;
    return picker;
}

// The selected-date panel's light accent wash.
class RiderDatePickerPanel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(AppColors::over(AppColors::accent(), 0.25), 1));
        painter.setBrush(AppColors::over(AppColors::accent(), 0.07));
        // The pen is centred on its path, so moving the path in by half a pixel keeps the whole 1
        // px line inside the widget. A panel 200 wide is outlined from 0.5 to 199.5, and the
        // stroke covers 0 to 200.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

// The month grid: the selected day white on the accent colour, today ringed in it, days
// outside the range grey.
class RiderDatePickerCalendar : public QCalendarWidget
{
public:
    using QCalendarWidget::QCalendarWidget;
    // Set by the dialog after construction; while it is null, no cell gets the ring.
    QDate today;

protected:
    // Replaces Qt's cell drawing entirely. The painter is restored at the end because it is shared
    // with the other cells.
    void paintCell(QPainter *painter, const QRect &rect, QDate date) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool enabled = date >= minimumDate() && date <= maximumDate();
        const bool inMonth = date.month() == monthShown();
        // The shorter edge sets the diameter, less a 4 px gap: a cell of 48 by 32 gets a circle of
        // 28.
        const double side = std::min(rect.width(), rect.height()) - 4;
        const QRectF circle(rect.center().x() - side / 2 + 0.5, rect.center().y() - side / 2 + 0.5, side, side);
        QColor ink = QColor::fromRgba(AppColors::textDark);
        // Selection is tested before today, so when both fall on one day the filled circle is
        // drawn and the ring is left out.
        if (date == selectedDate()) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(AppColors::accent());
            painter->drawEllipse(circle);
            ink = Qt::white;
        } else {
            if (date == today) {
                painter->setPen(QPen(AppColors::accent(), 1.4));
                painter->setBrush(Qt::NoBrush);
                // Half of the 1.4 stroke, 0.7, lies outside its path, so the inset of 1 keeps the
                // ring within the size of the filled circle.
                painter->drawEllipse(circle.adjusted(1, 1, -1, -1));
            }
            if (!enabled)
                ink = AppColors::of(AppColors::textSubtle);
            else if (!inMonth)
                ink = AppColors::of(AppColors::textSubtle);
        }
        painter->setPen(ink);
        QFont font = painter->font();
        font.setWeight(date == selectedDate() ? QFont::Bold : QFont::Medium);
        painter->setFont(font);
        painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
        painter->restore();
    }
};

} // namespace

// Expects a first date no later than the last, as std::clamp requires. An invalid `today` in the
// request is replaced by the clock's current local date. The widgets are built in full before the
// two refresh calls at the end fill them.
RiderDatePickerDialog::RiderDatePickerDialog(const RiderDatePickerRequest &request, QWidget *parent)
    : AppDialog(parent), m_first(request.firstDate), m_last(request.lastDate),
      m_today(request.today.isValid() ? request.today : Clock::instance().nowDateTime().toLocalTime().date())
{
    setObjectName(QStringLiteral("rider-date-picker-surface"));
    setWidthOptions({.phoneMaxWidth = 440, .tabletMaxWidth = 440, .desktopMaxWidth = 440});
    setInsetOptions({.phoneHorizontal = 16, .tabletHorizontal = 16, .desktopHorizontal = 16});
    // An initial date outside the range moves to the nearer end: with a range of March 1 to March
    // 31, April 5 becomes March 31.
    m_selected = std::clamp(request.initialDate, m_first, m_last);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    // The accent calendar tile.
    header->addWidget(new KitIconTile(LineIcon::event, 36, {.radius = 10, .inset = 8}, std::nullopt, this));
    auto *title = new QLabel(request.title, this);
    title->setObjectName(QStringLiteral("rider-date-picker-title"));
    // Plain text shows any markup in the caller's title as literal characters.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    AppTypography::apply(title, 17, 900);
    header->addWidget(title, 1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("rider-date-picker-close"));
    close->setIcon(LineIcons::icon(LineIcon::close, QColor::fromRgba(AppColors::textSecondary), 20));
    close->setToolTip(QStringLiteral("Close"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &AppDialog::reject);
    header->addWidget(close);
    layout->addLayout(header);

    auto *subtitle = new QLabel(request.subtitle, this);
    subtitle->setObjectName(QStringLiteral("rider-date-picker-subtitle"));
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setWordWrap(true);
    subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::textSecondary)));
    AppTypography::apply(subtitle, 13, 500);
    layout->addWidget(subtitle);

    auto *panel = new RiderDatePickerPanel(this);
    auto *panelRow = new QHBoxLayout(panel);
    panelRow->setContentsMargins(14, 10, 8, 10);
    panelRow->setSpacing(8);
    auto *panelTexts = new QVBoxLayout;
    panelTexts->setSpacing(2);
    auto *caption = new QLabel(QStringLiteral("Selected date"), panel);
    caption->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::textMuted)));
    AppTypography::apply(caption, 12, 700);
    panelTexts->addWidget(caption);
    // Created before the calendar's signals are connected, since their handler writes to this
    // label.
    m_selectedLabel = new QLabel(panel);
    m_selectedLabel->setObjectName(QStringLiteral("rider-selected-date"));
    m_selectedLabel->setTextFormat(Qt::PlainText);
    m_selectedLabel->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::accentInk().name()));
    AppTypography::apply(m_selectedLabel, 15, 800);
    panelTexts->addWidget(m_selectedLabel);
    panelRow->addLayout(panelTexts, 1);
    m_modeButton = new QToolButton(panel);
    m_modeButton->setObjectName(QStringLiteral("rider-date-picker-mode"));
    m_modeButton->setAutoRaise(true);
    m_modeButton->setIconSize(QSize(22, 22));
    connect(m_modeButton, &QToolButton::clicked, this, &RiderDatePickerDialog::toggleEntryMode);
    panelRow->addWidget(m_modeButton, 0, Qt::AlignVCenter);
    layout->addWidget(panel);

    m_entry = new QStackedWidget(this);
    auto *calendar = new RiderDatePickerCalendar(this);
    calendar->today = m_today;
    m_calendar = calendar;
    m_calendar->setObjectName(QStringLiteral("rider-date-picker-calendar"));
    // m_selected was clamped to this same range, so the calendar and the dialog start on the same
    // date.
    m_calendar->setDateRange(m_first, m_last);
    m_calendar->setSelectedDate(m_selected);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setGridVisible(false);
    // The cell painter draws the selection; the view's own highlight stays invisible.
    QPalette palette = m_calendar->palette();
    palette.setColor(QPalette::Highlight, Qt::transparent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    m_calendar->setPalette(palette);
    // The grid is a child that Qt creates inside the calendar and is reachable only by its object
    // name; if the lookup finds nothing, the calendar keeps its default row heights.
    if (auto *grid = m_calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"))) {
        grid->setPalette(palette);
        grid->verticalHeader()->setMinimumSectionSize(32);
        grid->verticalHeader()->setDefaultSectionSize(32);
    }
    m_calendar->setMinimumHeight(250);
    QTextCharFormat weekday;
    weekday.setForeground(AppColors::of(AppColors::textMuted));
    weekday.setFontWeight(QFont::DemiBold);
    m_calendar->setHeaderTextFormat(weekday);
    // Qt colours Saturday and Sunday red by default, so both need the format set explicitly. Only
    // the header row shows it, as paintCell chooses its own ink for the days.
    m_calendar->setWeekdayTextFormat(Qt::Saturday, weekday);
    m_calendar->setWeekdayTextFormat(Qt::Sunday, weekday);
    m_calendar->setStyleSheet(QStringLiteral(
                                  "#qt_calendar_navigationbar { background: white; }"
                                  "#qt_calendar_navigationbar QToolButton { color: %1; font-weight: 800; background: transparent; }")
                                  .arg(AppColors::css(AppColors::textDark)));
    keepCalendarMonthNamesClear(m_calendar);
    const QColor arrowInk = QColor::fromRgba(AppColors::textDark);
    for (const auto &[name, left] : {std::pair{"qt_calendar_prevmonth", true}, std::pair{"qt_calendar_nextmonth", false}}) {
        if (auto *arrow = m_calendar->findChild<QToolButton *>(QLatin1String(name))) {
            const bool pointsLeft = left;
            arrow->setIcon(paintedIcon(20, [arrowInk, pointsLeft](QPainter &painter, const QRectF &box) {
                painter.setPen(QPen(arrowInk, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                // The sign of dx turns the chevron. In a 20 by 20 box at the origin, the left
                // arrow has dx = 3 and runs (13, 5), (7, 10), (13, 15); the right arrow has dx =
                // -3, which puts its tip at x = 13.
                const double dx = box.width() * 0.15 * (pointsLeft ? 1 : -1);
                const QPointF c = box.center();
                painter.drawPolyline(QPolygonF{QPointF(c.x() + dx, c.y() - box.height() * 0.25),
                                               QPointF(c.x() - dx, c.y()),
                                               QPointF(c.x() + dx, c.y() + box.height() * 0.25)});
            }));
            arrow->setAccessibleName(pointsLeft ? QStringLiteral("Previous month") : QStringLiteral("Next month"));
        }
    }
    // Connected after the range and the initial date are set, so neither calls back during
    // construction. A click on a new day may arrive through both signals, which does no harm
    // because setting the same date twice changes nothing.
    connect(m_calendar, &QCalendarWidget::clicked, this, &RiderDatePickerDialog::setSelectedDate);
    connect(m_calendar, &QCalendarWidget::selectionChanged, this,
            [this] { setSelectedDate(m_calendar->selectedDate()); });
    // The calendar is page 0 and the form below becomes page 1; refreshMode switches by these
    // numbers, so the order of the two addWidget calls matters.
    m_entry->addWidget(m_calendar);

    auto *form = new QWidget(this);
    auto *formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 4, 0, 4);
    formColumn->setSpacing(6);
    auto *fieldLabel = new QLabel(QStringLiteral("Date"), form);
    AppTypography::apply(fieldLabel, 12, 700);
    fieldLabel->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::textBody)));
    formColumn->addWidget(fieldLabel);
    m_field = new QLineEdit(form);
    m_field->setObjectName(QStringLiteral("rider-date-picker-field"));
    m_field->setAccessibleName(QStringLiteral("Date"));
    m_field->setPlaceholderText(QStringLiteral("mm/dd/yyyy"));
    m_field->setInputMethodHints(Qt::ImhDate);
    AppTypography::apply(m_field, 15, 600);
    fieldLabel->setBuddy(m_field);
    // Enter takes the same path as the apply button, including the check of the typed text.
    connect(m_field, &QLineEdit::returnPressed, this, &RiderDatePickerDialog::apply);
    formColumn->addWidget(m_field);
    m_fieldError = new QLabel(form);
    m_fieldError->setObjectName(QStringLiteral("rider-date-picker-error"));
    m_fieldError->setTextFormat(Qt::PlainText);
    m_fieldError->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::danger)));
    AppTypography::apply(m_fieldError, 12, 600);
    m_fieldError->hide();
    formColumn->addWidget(m_fieldError);
    formColumn->addStretch(1);
    m_entry->addWidget(form);
    layout->addWidget(m_entry, 1);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new AppOutlinedButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("rider-date-picker-cancel"));
    cancel->setOnPressed([this] { reject(); });
    auto *applyButton = new AppElevatedButton(QStringLiteral("Apply date"), this);
    applyButton->setObjectName(QStringLiteral("rider-date-picker-apply"));
    applyButton->setIcon(LineIcons::icon(LineIcon::check, QColor::fromRgba(AppColors::textDark), 18));
    applyButton->setOnPressed([this] { apply(); });
    actions->addWidget(cancel);
    actions->addWidget(applyButton);
    layout->addLayout(actions);
    // Both calls need every child widget in place: the first writes the label, the second brings
    // the visible page and the mode button in line with m_typed.
    refreshSelected();
    refreshMode();
}

// Returns the message to show, or nothing when the text is a usable date. The shape test runs
// before parsing and insists on a four-digit year, so 3/7/24 is refused at once. 02/30/2024 has
// the right shape but parses to no valid date, and gets the same format message.
std::optional<QString> RiderDatePickerDialog::typedDateError(const QString &text, QDate first, QDate last)
{
    static const QRegularExpression shape(QStringLiteral("^[0-9]{1,2}/[0-9]{1,2}/[0-9]{4}\\z"));
    const QString trimmed = text.trimmed();
    const QDate date = shape.match(trimmed).hasMatch() ? QDate::fromString(trimmed, typedFormat) : QDate();
    if (!date.isValid())
        return invalidFormatText;
    // Both ends of the range are allowed.
    if (date < first || date > last)
        return outOfRangeText;
    return std::nullopt;
}

// Returns whether the dialog may go on. On the calendar page there is nothing to save, since each
// pick is already in m_selected. On the typed page a faulty text leaves m_selected as it was and
// shows the error, which is also set as the field's accessible description for screen readers.
bool RiderDatePickerDialog::saveInput()
{
    if (!m_typed)
        return true;
    if (const std::optional<QString> error = typedDateError(m_field->text(), m_first, m_last)) {
        m_fieldError->setText(*error);
        m_fieldError->show();
        m_field->setAccessibleDescription(*error);
        return false;
    }
    m_fieldError->hide();
    m_field->setAccessibleDescription(QString());
    // Parses the same trimmed text that has just passed the check, so the date is valid and in
    // range here.
    setSelectedDate(QDate::fromString(m_field->text().trimmed(), typedFormat));
    return true;
}

void RiderDatePickerDialog::apply()
{
    if (!saveInput())
        return;
    // The value is stored before accept() finishes the dialog, so it is in place when the result
    // is reported.
    setValue(m_selected);
    accept();
}

// Leaving the typed page requires a valid date, while leaving the calendar always works. The date
// carries over in both directions through m_selected.
void RiderDatePickerDialog::toggleEntryMode()
{
    if (!saveInput())
        return;
    // Drops the focus before the page changes, so a control on the page being hidden does not keep
    // it; on the typed page refreshMode then focuses the field.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    m_typed = !m_typed;
    refreshMode();
}

// The mode button's icon and texts describe the page a click leads to, not the one on show.
void RiderDatePickerDialog::refreshMode()
{
    if (m_typed) {
        // Refilled from m_selected on each switch, so a date picked on the calendar replaces
        // whatever was typed earlier.
        m_field->setText(m_selected.toString(typedFormat));
        m_fieldError->hide();
        m_entry->setCurrentIndex(1);
        kitAccentIcon(m_modeButton, LineIcon::event, 22);
        m_modeButton->setToolTip(QStringLiteral("Show calendar"));
        m_modeButton->setAccessibleName(QStringLiteral("Show calendar"));
        m_field->setFocus();
    } else {
        m_entry->setCurrentIndex(0);
        kitAccentIcon(m_modeButton, LineIcon::edit, 22);
        m_modeButton->setToolTip(QStringLiteral("Enter date"));
        m_modeButton->setAccessibleName(QStringLiteral("Enter date"));
    }
}

void RiderDatePickerDialog::resizeEvent(QResizeEvent *event)
{
    AppDialog::resizeEvent(event);
    const QWidget *host = window();
    // The width of the whole window decides, not that of the dialog: at 399 px the side margins
    // are 12, at 400 px they are 20.
    const int side = host && host->width() < 400 ? 12 : 20;
    QMargins margins = layout()->contentsMargins();
    // Margins are set only when they differ, because each change invalidates the layout and could
    // lead to another resize.
    if (margins.left() != side)
        layout()->setContentsMargins(side, margins.top(), side, margins.bottom());
}

// The one way in for a new date after construction. An invalid date is ignored and one out of
// range moves to the nearer end.
void RiderDatePickerDialog::setSelectedDate(QDate date)
{
    if (!date.isValid())
        return;
    m_selected = std::clamp(date, m_first, m_last);
    // The comparison ends the loop between dialog and calendar: setting the calendar's date emits
    // selectionChanged, which calls back here, and by then both dates are equal. m_selected must
    // therefore be assigned first.
    if (m_calendar->selectedDate() != m_selected)
        m_calendar->setSelectedDate(m_selected);
    refreshSelected();
}

void RiderDatePickerDialog::refreshSelected()
{
    // The locale is fixed, so the wording does not follow the system's language: March 7, 2024
    // reads "Thursday, March 7, 2024".
    m_selectedLabel->setText(QLocale(QLocale::English, QLocale::UnitedStates).toString(m_selected, QLocale::LongFormat));
}

QCoro::Task<std::optional<QDate>> showRiderDatePicker(QWidget *context, RiderDatePickerRequest request)
{
    // Takes a copy of the override, so replacing it during the wait does not affect the call in
    // progress.
    if (const RiderDatePickerFunction picker = riderDatePickerOverride()) {
        QCoro::Task<std::optional<QDate>> task = picker(context, request);
        co_return co_await std::move(task);
    }
    auto *dialog = new RiderDatePickerDialog(request);
    QPointer<RiderDatePickerDialog> guard(dialog);
    QCoro::Task<std::optional<int>> finishing = kitDialogResult(dialog, context ? AppNavigator::of(context) : nullptr);
    const std::optional<int> result = co_await std::move(finishing);
    // An empty result also compares unequal to Accepted, so it needs no test of its own. The guard
    // covers a dialog destroyed before this coroutine resumes.
    if (result != AppDialog::Accepted || !guard)
        co_return std::nullopt;
    co_return guard->selectedDate();
}

// Applies to later calls of showRiderDatePicker; passing an empty function brings the dialog back.
void setRiderDatePickerOverride(RiderDatePickerFunction picker)
{
    riderDatePickerOverride() = std::move(picker);
}
