#include "widgets/rider_date_picker_dialog.h"

#include "navigation/app_navigator.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/line_icons.h"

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

RiderDatePickerFunction &riderDatePickerOverride()
{
    static RiderDatePickerFunction picker;
    return picker;
}

} // namespace

RiderDatePickerDialog::RiderDatePickerDialog(const RiderDatePickerRequest &request, QWidget *parent)
    : AppDialog(parent), m_first(request.firstDate), m_last(request.lastDate)
{
    setObjectName(QStringLiteral("rider-date-picker-surface"));
    setWidthOptions({.phoneMaxWidth = 440, .tabletMaxWidth = 440, .desktopMaxWidth = 440});
    m_selected = std::clamp(request.initialDate, m_first, m_last);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new LineIconView(LineIcon::event, AppColors::accent(), 22, this));
    auto *title = new QLabel(request.title, this);
    title->setObjectName(QStringLiteral("rider-date-picker-title"));
    title->setWordWrap(true);
    AppTypography::apply(title, 17, 900);
    header->addWidget(title, 1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("rider-date-picker-close"));
    close->setIcon(LineIcons::icon(LineIcon::close, QColor::fromRgba(AppColors::textSecondary), 20));
    close->setToolTip(QStringLiteral("Close"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &AppDialog::reject);
    header->addWidget(close);
    layout->addLayout(header);

    auto *subtitle = new QLabel(request.subtitle, this);
    subtitle->setObjectName(QStringLiteral("rider-date-picker-subtitle"));
    subtitle->setWordWrap(true);
    subtitle->setStyleSheet(QStringLiteral("color: #4B5563;"));
    AppTypography::apply(subtitle, 13, 500);
    layout->addWidget(subtitle);

    auto *caption = new QLabel(QStringLiteral("Selected date"), this);
    caption->setStyleSheet(QStringLiteral("color: #6B7280;"));
    AppTypography::apply(caption, 12, 700);
    layout->addWidget(caption);
    m_selectedLabel = new QLabel(this);
    m_selectedLabel->setObjectName(QStringLiteral("rider-selected-date"));
    m_selectedLabel->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::accent().name()));
    AppTypography::apply(m_selectedLabel, 15, 800);
    layout->addWidget(m_selectedLabel);

    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("rider-date-picker-calendar"));
    m_calendar->setDateRange(m_first, m_last);
    m_calendar->setSelectedDate(m_selected);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setGridVisible(false);
    // The selected day white on the accent colour, as everywhere else.
    QPalette palette = m_calendar->palette();
    palette.setColor(QPalette::Highlight, AppColors::accent());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    m_calendar->setPalette(palette);
    QTextCharFormat today;
    today.setFontUnderline(true);
    m_calendar->setDateTextFormat(QDate::currentDate(), today);
    connect(m_calendar, &QCalendarWidget::clicked, this, &RiderDatePickerDialog::setSelectedDate);
    connect(m_calendar, &QCalendarWidget::selectionChanged, this,
            [this] { setSelectedDate(m_calendar->selectedDate()); });
    layout->addWidget(m_calendar, 1);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new AppOutlinedButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("rider-date-picker-cancel"));
    cancel->setOnPressed([this] { reject(); });
    auto *apply = new AppElevatedButton(QStringLiteral("Apply date"), this);
    apply->setObjectName(QStringLiteral("rider-date-picker-apply"));
    apply->setIcon(LineIcons::icon(LineIcon::check, QColor::fromRgba(AppColors::textDark), 18));
    apply->setOnPressed([this] {
        setValue(m_selected);
        accept();
    });
    actions->addWidget(cancel);
    actions->addWidget(apply);
    layout->addLayout(actions);
    refreshSelected();
}

void RiderDatePickerDialog::setSelectedDate(QDate date)
{
    if (!date.isValid())
        return;
    m_selected = std::clamp(date, m_first, m_last);
    if (m_calendar->selectedDate() != m_selected)
        m_calendar->setSelectedDate(m_selected);
    refreshSelected();
}

void RiderDatePickerDialog::refreshSelected()
{
    m_selectedLabel->setText(QLocale().toString(m_selected, QLocale::LongFormat));
}

QCoro::Task<std::optional<QDate>> showRiderDatePicker(QWidget *context, RiderDatePickerRequest request)
{
    if (const RiderDatePickerFunction picker = riderDatePickerOverride()) {
        QCoro::Task<std::optional<QDate>> task = picker(context, request);
        co_return co_await std::move(task);
    }
    auto *dialog = new RiderDatePickerDialog(request);
    AppNavigator *navigator = context ? AppNavigator::of(context) : nullptr;
    if (!dialog->open(navigator)) {
        delete dialog;
        co_return std::nullopt;
    }
    QPointer<RiderDatePickerDialog> guard(dialog);
    QCoro::Task<int> finishing = dialog->awaitFinished();
    const int result = co_await std::move(finishing);
    if (result != AppDialog::Accepted || !guard)
        co_return std::nullopt;
    co_return guard->selectedDate();
}

void setRiderDatePickerOverride(RiderDatePickerFunction picker)
{
    riderDatePickerOverride() = std::move(picker);
}
