/*
 * Lets the user choose a first and a last day in a calendar and hands the pair to an awaiting
 * coroutine. Each click goes through pick(), which changes m_start and m_end, and refresh() then
 * derives the marks, the summary and the state of the apply button from those two dates. A valid
 * start with an invalid end means the choice is half made, and range() stays empty until both are
 * set. showDateRangePicker() uses the override if one is set, and otherwise opens the dialog and
 * waits for it to finish.
 */
#include "widgets/date_range_picker.h"

#include "navigation/app_navigator.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/calendar_month_button.h"
#include "widgets/line_icons.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPalette>
#include <QPointer>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Holds the one override of the process, created empty on first use.
DateRangePickerFunction &dateRangePickerOverride()
{
    static DateRangePickerFunction picker;
    return picker;
}

QString dateRangePickerDay(QDate day)
{
    // A fixed locale keeps the month names English whatever the system language is, as in "Mar 5,
    // 2024".
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(day, QStringLiteral("MMM d, yyyy"));
}

} // namespace

DateRangePickerDialog::DateRangePickerDialog(const DateRangePickerRequest &request, QWidget *parent)
    : AppDialog(parent), m_firstAllowed(request.firstDate), m_lastAllowed(request.lastDate)
{
    setObjectName(QStringLiteral("date-range-picker"));
    // maxSize can only narrow the dialog: 300 gives 300, while 600 still gives 440.
    const double width = request.maxSize ? std::min(440, request.maxSize->width()) : 440;
    setWidthOptions({.phoneMaxWidth = width, .tabletMaxWidth = width, .desktopMaxWidth = width});
    if (request.maxSize)
        setMaximumHeight(request.maxSize->height());
    if (request.initialRange) {
        // Limits the start first and then uses it as the lower bound for the end, so the end
        // cannot come before the start. With March allowed, Feb 20 to Mar 10 becomes Mar 1 to Mar
        // 10. std::clamp needs ordered bounds, so firstDate must not be after lastDate.
        m_start = std::clamp(request.initialRange->first, m_firstAllowed, m_lastAllowed);
        m_end = std::clamp(request.initialRange->second, m_start, m_lastAllowed);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(kitAccentIconView(LineIcon::event, 22, this));
    auto *title = new QLabel(request.helpText, this);
    title->setObjectName(QStringLiteral("date-range-picker-title"));
    title->setWordWrap(true);
    AppTypography::apply(title, 17, 900);
    header->addWidget(title, 1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("date-range-picker-close"));
    close->setIcon(LineIcons::icon(LineIcon::close, QColor::fromRgba(AppColors::textSecondary), 20));
    close->setToolTip(QStringLiteral("Close"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &AppDialog::reject);
    header->addWidget(close);
    layout->addLayout(header);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("date-range-picker-summary"));
    m_summary->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::accentInk().name()));
    AppTypography::apply(m_summary, 15, 800);
    layout->addWidget(m_summary);

    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("date-range-picker-calendar"));
    m_calendar->setDateRange(m_firstAllowed, m_lastAllowed);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setGridVisible(false);
    keepCalendarMonthNamesClear(m_calendar);
    // Opens the calendar at the end of the initial range. It does not count as a pick, since only
    // clicked and activated lead to pick().
    if (m_end.isValid())
        m_calendar->setSelectedDate(m_end);
    QPalette palette = m_calendar->palette();
    palette.setColor(QPalette::Highlight, AppColors::accentInk());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    m_calendar->setPalette(palette);
    m_today = request.currentDate;
    connect(m_calendar, &QCalendarWidget::clicked, this, &DateRangePickerDialog::pick);
    // Covers choosing a day with the Enter key, which sends no click.
    connect(m_calendar, &QCalendarWidget::activated, this, &DateRangePickerDialog::pick);
    layout->addWidget(m_calendar, 1);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new AppOutlinedButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("date-range-picker-cancel"));
    cancel->setOnPressed([this] { reject(); });
    m_apply = new AppElevatedButton(request.confirmText, this);
    m_apply->setObjectName(QStringLiteral("date-range-picker-apply"));
    m_apply->setIcon(LineIcons::icon(LineIcon::check, QColor::fromRgba(AppColors::textDark), 18));
    m_apply->setOnPressed([this] {
        // Keeps the dialog from being accepted through this button without a full range, even if
        // the handler runs while the button should be disabled.
        if (!range())
            return;
        accept();
    });
    actions->addWidget(cancel);
    actions->addWidget(m_apply);
    layout->addLayout(actions);
    // Comes last because it uses the calendar, the summary and the apply button, which must all
    // exist.
    refresh();
}

void DateRangePickerDialog::pick(QDate day)
{
    if (!day.isValid() || day < m_firstAllowed || day > m_lastAllowed)
        return;
    // Clicking Mar 10 and then Mar 5 gives Mar 5 to Mar 10; a third click on Mar 20 starts over
    // with only a first day. Clicking the same day twice gives a one-day range.
    if (!m_start.isValid() || m_end.isValid()) {
        m_start = day;
        m_end = QDate();
    } else if (day < m_start) {
        m_end = m_start;
        m_start = day;
    } else {
        m_end = day;
    }
    refresh();
}

std::optional<std::pair<QDate, QDate>> DateRangePickerDialog::range() const
{
    if (!m_start.isValid() || !m_end.isValid())
        return std::nullopt;
    return std::pair{m_start, m_end};
}

void DateRangePickerDialog::refresh()
{
    // A null date clears the format of every day, so marks of the previous range do not linger.
    m_calendar->setDateTextFormat(QDate(), QTextCharFormat());
    QTextCharFormat today;
    today.setFontUnderline(true);
    today.setFontWeight(QFont::Black);
    m_calendar->setDateTextFormat(m_today, today);
    QTextCharFormat marked;
    marked.setBackground(AppColors::over(AppColors::accent(), 0.18));
    if (m_start.isValid()) {
        // With only the first day chosen, the loop marks just that day.
        const QDate last = m_end.isValid() ? m_end : m_start;
        for (QDate d = m_start; d <= last; d = d.addDays(1)) {
            QTextCharFormat f = marked;
            // Setting a format replaces the day's earlier one, so today's underline and weight
            // must be merged in again when it lies inside the range.
            if (d == m_today)
                f.merge(today);
            m_calendar->setDateTextFormat(d, f);
        }
    }
    if (!m_start.isValid())
        m_summary->setText(QStringLiteral("Choose the first day"));
    else if (!m_end.isValid())
        m_summary->setText(dateRangePickerDay(m_start) + QStringLiteral(" – …"));
    else
        m_summary->setText(dateRangePickerDay(m_start) + QStringLiteral(" – ") + dateRangePickerDay(m_end));
    m_apply->setEnabled(range().has_value());
}

QCoro::Task<std::optional<std::pair<QDate, QDate>>> showDateRangePicker(QWidget *context, DateRangePickerRequest request)
{
    // The override is copied into the coroutine's frame, so replacing it during the wait does not
    // destroy the function being awaited.
    if (const DateRangePickerFunction picker = dateRangePickerOverride()) {
        QCoro::Task<std::optional<std::pair<QDate, QDate>>> task = picker(context, request);
        co_return co_await std::move(task);
    }
    auto *dialog = new DateRangePickerDialog(request);
    AppNavigator *navigator = context ? AppNavigator::of(context) : nullptr;
    // A dialog that could not be opened has no parent here, so it is deleted by hand, and the
    // caller gets the same empty answer as for a cancel.
    if (!dialog->open(navigator)) {
        delete dialog;
        co_return std::nullopt;
    }
    // The dialog may be destroyed by the time the wait ends, so the result is read through the
    // guard and not through the raw pointer.
    QPointer<DateRangePickerDialog> guard(dialog);
    QCoro::Task<int> finishing = dialog->awaitFinished();
    const int result = co_await std::move(finishing);
    if (result != AppDialog::Accepted || !guard)
        co_return std::nullopt;
    co_return guard->range();
}

void setDateRangePickerOverride(DateRangePickerFunction picker)
{
    dateRangePickerOverride() = std::move(picker);
}
