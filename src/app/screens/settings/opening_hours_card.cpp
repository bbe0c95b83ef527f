#include "screens/settings/opening_hours_card.h"

#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "utils/helper/time_helper.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/app_loading_buttons.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>

namespace {

QLabel *hoursCardLabel(const QString &text, double size, int weight, QRgb colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    AppTypography::apply(label, size, weight);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    label->setPalette(pal);
    return label;
}

SettingsPill *hoursCardPill(const QString &text, const QColor &colour, std::optional<LineIcon> icon, QWidget *parent)
{
    return new SettingsPill({AppColors::over(colour, 0.10), AppColors::over(colour, 0.30), colour.darker(115)}, text, icon,
                            true, parent);
}

} // namespace

HoursCardLayout SettingsHoursCard::layoutFor(int windowWidth, int cardWidth, int padding, bool showAllDays)
{
    HoursCardLayout layout;
    layout.compact = settingskit::isWideSettings(windowWidth) || cardWidth < 360;
    layout.innerWidth = std::max(0, cardWidth - 2 * padding);
    layout.tableMode = layout.innerWidth >= tableWidth;
    if (layout.tableMode || showAllDays)
        layout.visibleDays = openinghours::weekDays();
    else
        layout.visibleDays = {openinghours::todayDayDef()};
    layout.addButtonRight = windowWidth >= 600;
    return layout;
}

SettingsHoursCard::SettingsHoursCard(SettingsScreenModel *model, QWidget *parent)
    : SettingsCardFrame(parent), m_model(model)
{
    setObjectName(QStringLiteral("settings-hours-card"));
    connect(model, &SettingsScreenModel::changed, this, &SettingsHoursCard::scheduleRebuild);
    rebuild();
}

void SettingsHoursCard::scheduleRebuild()
{
    if (m_queued)
        return;
    m_queued = true;
    QPointer<SettingsHoursCard> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->m_queued = false;
        self->rebuild();
    });
}

void SettingsHoursCard::resizeEvent(QResizeEvent *event)
{
    SettingsCardFrame::resizeEvent(event);
    const HoursCardLayout next = layoutFor(settingskit::settingsWindowWidth(this), event->size().width() - 2 * shadowMargin,
                                           padding(), m_model && m_model->showAllDays());
    if (next.tableMode != m_layout.tableMode || next.compact != m_layout.compact
        || next.visibleDays != m_layout.visibleDays || next.addButtonRight != m_layout.addButtonRight)
        scheduleRebuild();
}

void SettingsHoursCard::rebuild()
{
    if (!m_model)
        return;
    m_layout = layoutFor(settingskit::settingsWindowWidth(this), width() - 2 * shadowMargin, padding(),
                         m_model->showAllDays());
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    contentLayout()->addWidget(m_content);
    if (m_model->hoursLoading()) {
        column->addWidget(buildHoursSkeleton(m_layout.compact));
        return;
    }
    column->addWidget(buildHeader());
    const DayDef source = openinghours::applyAllSourceDay(m_layout.visibleDays);
    if (m_model->dirtyDays().contains(source.key)) {
        auto *apply = new QPushButton(QStringLiteral("Apply to all days"), m_content);
        apply->setObjectName(QStringLiteral("settings-hours-apply-all"));
        apply->setToolTip(QStringLiteral("Copy ") + source.label + QStringLiteral(" hours to every day"));
        apply->setEnabled(!m_model->hoursLoading() && !m_model->savingAll());
        QPointer<SettingsScreenModel> model(m_model);
        connect(apply, &QPushButton::clicked, this, [model, source] {
            if (model)
                model->applyHoursToAllDays(source);
        });
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(apply);
        column->addLayout(row);
    }
    const bool table = m_layout.visibleDays.size() > 1 && m_layout.tableMode;
    for (const DayDef &day : std::as_const(m_layout.visibleDays))
        column->addWidget(buildDayRow(day, table));
}

QWidget *SettingsHoursCard::buildHeader()
{
    auto *trailing = new QWidget;
    auto *row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    if (m_model->hoursDirty())
        row->addWidget(hoursCardPill(QStringLiteral("Unsaved"), QColor(0xD9, 0x77, 0x06), LineIcon::edit, trailing));
    if (m_layout.tableMode) {
        row->addWidget(hoursCardPill(QStringLiteral("7 days"), AppColors::accent(), std::nullopt, trailing));
    } else {
        QPointer<SettingsScreenModel> model(m_model);
        auto *toggle = new SettingsActionIconButton(
            m_model->showAllDays() ? LineIcon::dropDown : LineIcon::chevronRight,
            [model] {
                if (model)
                    model->setShowAllDays(!model->showAllDays());
            },
            std::nullopt, trailing);
        toggle->setObjectName(QStringLiteral("settings-hours-show-all"));
        toggle->setAccessibleName(m_model->showAllDays() ? QStringLiteral("Show today only") : QStringLiteral("Show all days"));
        row->addWidget(toggle);
    }
    return new SettingsSectionTitle(LineIcon::clock, QStringLiteral("Active Hours"),
                                    QStringLiteral("Set branch operating hours for each day with multiple slots."), trailing);
}

QWidget *SettingsHoursCard::buildDayRow(const DayDef &day, bool table)
{
    const DayHours hours = m_model->day(day.key);
    const bool loading = m_model->hoursLoading();
    auto *frame = new SettingsCardFrame(m_content);
    frame->setObjectName(QStringLiteral("settings-hours-day-") + day.key);
    frame->setSubtle(hours.closed);
    auto *top = new QHBoxLayout;
    const QString label = m_layout.compact && !table ? day.label.left(3) : day.label;
    top->addWidget(hoursCardLabel(label, 14, 800, AppColors::textDark, frame));
    if (hours.closed)
        top->addWidget(hoursCardPill(QStringLiteral("Closed"), QColor::fromRgba(AppColors::textMuted), std::nullopt, frame));
    else
        top->addWidget(hoursCardPill(QString::number(hours.timeSlots.size()) + QStringLiteral(" slots"), AppColors::accent(),
                                     std::nullopt, frame));
    top->addStretch(1);
    QPointer<SettingsScreenModel> model(m_model);
    const QString key = day.key;
    const bool closed = hours.closed;
    auto *open = new ActiveTogglePill(!hours.closed, [model, key, closed] {
        if (model)
            model->toggleOff(key, !closed);
    });
    open->setObjectName(QStringLiteral("settings-hours-open-") + day.key);
    open->setAccessibleName(day.label + QStringLiteral(" open"));
    open->setTapEnabled(!loading);
    top->addWidget(open);
    frame->contentLayout()->addLayout(top);
    if (hours.closed) {
        frame->contentLayout()->addWidget(
            hoursCardLabel(QStringLiteral("Closed for this day."), 12.5, 600, AppColors::textMuted, frame));
        return frame;
    }
    if (hours.timeSlots.isEmpty())
        frame->contentLayout()->addWidget(
            hoursCardLabel(table ? QStringLiteral("No slots added") : QStringLiteral("No time slots added yet."), 12.5, 600,
                           AppColors::textMuted, frame));
    for (int i = 0; i < hours.timeSlots.size(); ++i)
        frame->contentLayout()->addWidget(buildSlotRow(day, i, hours.timeSlots.at(i)));
    const bool full = hours.timeSlots.size() >= openinghours::maxSlotsPerDay;
    QString addText = table ? QStringLiteral("Add") : QStringLiteral("Add Slot");
    if (full)
        addText = table ? QStringLiteral("Max") : QStringLiteral("Max 4 slots");
    auto *add = new QPushButton(LineIcons::icon(LineIcon::add, AppColors::accent(), 16), addText, frame);
    add->setObjectName(QStringLiteral("settings-hours-add-") + day.key);
    add->setEnabled(!loading && !full);
    connect(add, &QPushButton::clicked, this, [model, key] {
        if (model)
            model->addSlot(key);
    });
    auto *addRow = new QHBoxLayout;
    if (m_layout.addButtonRight)
        addRow->addStretch(1);
    addRow->addWidget(add);
    if (!m_layout.addButtonRight)
        addRow->addStretch(1);
    frame->contentLayout()->addLayout(addRow);
    return frame;
}

QWidget *SettingsHoursCard::buildSlotRow(const DayDef &day, int index, const TimeSlot &slot)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("settings-hours-slot-%1-%2").arg(day.key).arg(index));
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *line = new QHBoxLayout;
    const bool loading = m_model->hoursLoading();
    QPointer<SettingsScreenModel> model(m_model);
    const QString key = day.key;
    const auto timeButton = [&](QTime time, bool opening) {
        auto *button = new QPushButton(TimeHelper::format12Hour(time), row);
        button->setObjectName(QStringLiteral("settings-hours-%1-%2-%3").arg(opening ? "open" : "close", key).arg(index));
        button->setEnabled(!loading);
        connect(button, &QPushButton::clicked, this, [model, key, index, opening] {
            if (model)
                runDetached(model->pickSlotTime(key, index, opening), "settings: slot time");
        });
        return button;
    };
    line->addWidget(timeButton(slot.start, true));
    line->addWidget(hoursCardLabel(QStringLiteral("to"), 12.5, 700, AppColors::textMuted, row));
    line->addWidget(timeButton(slot.end, false));
    line->addStretch(1);
    auto *remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("settings-hours-remove-%1-%2").arg(key).arg(index));
    remove->setIcon(LineIcons::icon(LineIcon::close, QColor(0xDC, 0x26, 0x26), 16));
    remove->setAccessibleName(QStringLiteral("Remove slot"));
    remove->setEnabled(!loading);
    connect(remove, &QToolButton::clicked, this, [model, key, index] {
        if (model)
            model->removeSlot(key, index);
    });
    line->addWidget(remove);
    column->addLayout(line);
    if (slot.crossesMidnight()) {
        auto *badge = hoursCardPill(QStringLiteral("Cross midnight"), QColor(0x4F, 0x46, 0xE5), LineIcon::clock, row);
        badge->setObjectName(QStringLiteral("settings-hours-cross-midnight"));
        column->addWidget(badge, 0, Qt::AlignLeft);
    }
    return row;
}

QWidget *buildHoursSkeleton(bool compact)
{
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("settings-hours-skeleton"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    auto *head = new QHBoxLayout;
    head->addWidget(new SettingsSkeletonBox(compact ? 36 : 40, 12, compact ? 36 : 40));
    auto *texts = new QVBoxLayout;
    texts->addWidget(new SettingsSkeletonLine(12, 0.4));
    texts->addWidget(new SettingsSkeletonLine(10, 0.7));
    head->addLayout(texts, 1);
    head->addWidget(new SettingsSkeletonBox(22, 11, 64));
    column->addLayout(head);
    column->addWidget(new SettingsSkeletonBox(compact ? 12 : 14, 6));
    for (int i = 0; i < 7; ++i) {
        auto *row = new QHBoxLayout;
        row->addWidget(new SettingsSkeletonLine(12, 0.6), 1);
        row->addWidget(new SettingsSkeletonBox(compact ? 24 : 28, 8, compact ? 64 : 72));
        row->addWidget(new SettingsSkeletonBox(compact ? 24 : 28, 8, compact ? 64 : 72));
        row->addWidget(new SettingsSkeletonBox(compact ? 20 : 24, 12, 44));
        column->addLayout(row);
    }
    return card;
}
