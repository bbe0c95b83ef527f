/*
 * Shows and edits a branch's weekly opening hours, as one table when the card is wide enough and
 * otherwise as separate day rows. Data runs one way: the builders read the settings model, the
 * controls call back into it, and its changed signal queues a rebuild that replaces the whole
 * content widget. No control alters the displayed hours itself. The builders also read the stored
 * layout, so rebuild has to compute that before it calls them. What survives a rebuild is the
 * card's small memory of what it last showed, which decides whether a change is animated.
 */
#include "screens/settings/opening_hours_card.h"

#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "utils/helper/time_helper.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/kit/kit_accent_icon.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/flow_layout.h"
#include "widgets/kit/kit_panel.h"
#include "theme/app_motion.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/kit/kit_divider.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>

namespace {

// The colour goes in through a copy of the label's palette, so only the text role differs from
// what the typography call left behind. QColor::fromRgba keeps the alpha byte, which the plain
// QColor constructor would drop.
QLabel *hoursCardLabel(const QString &text, double size, int weight, QRgb colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    AppTypography::apply(label, size, weight);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    label->setPalette(pal);
    return label;
}

SettingsPill::Look hoursPillLook(const QColor &colour)
{
    // Fill and border are the same tone at 10 % and 30 %. The ink is chosen against that same 10 %
    // fill, so the two fill values have to change together or the text is matched to a background
    // that isn't drawn.
    return {AppColors::over(colour, 0.10), AppColors::over(colour, 0.30), AppColors::inkOn(colour, {AppColors::over(colour, 0.10)})};
}

SettingsPill *hoursCardPill(const QString &text, const QColor &colour, std::optional<LineIcon> icon, QWidget *parent)
{
    return new SettingsPill(hoursPillLook(colour), text, icon, true, parent);
}

// A pill in the accent, which takes each new palette while the pill lives.
SettingsPill *hoursAccentPill(const QString &text, QWidget *parent)
{
    // The pill is created with an empty look, and the callback fills it in. It reads the accent
    // when it runs instead of capturing a colour, which is what lets a later palette take effect.
    auto *pill = new SettingsPill({}, text, std::nullopt, true, parent);
    kitFollowAppearance(pill, [pill] { pill->setLook(hoursPillLook(AppColors::accent())); });
    return pill;
}

// The widget takes ownership of the effect and can hold just one, so dimming a widget replaces and
// deletes whatever effect it had before.
void hoursDim(QWidget *widget, double opacity)
{
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(opacity);
    widget->setGraphicsEffect(effect);
}

// Shared by the day rows and the table chips, so both layouts show the same badge under the same
// object name.
SettingsPill *hoursCrossMidnightBadge(QWidget *parent)
{
    auto *badge = hoursCardPill(QStringLiteral("Cross midnight"), AppColors::of(SettingsTones::crossMidnight), LineIcon::clock, parent);
    badge->setObjectName(QStringLiteral("settings-hours-cross-midnight"));
    return badge;
}

// The day's open switch (on = open); the table uses its compact size.
ActiveTogglePill *buildOpenSwitch(SettingsScreenModel *owner, const DayDef &day, bool closed, bool loading, bool small)
{
    QPointer<SettingsScreenModel> model(owner);
    const QString key = day.key;
    // The tap sends the opposite of the state the switch was built with: an open day (closed is
    // false) sends true to toggleOff, a closed one sends false. The value is fixed at build time,
    // so the switch relies on the rebuild after a change to get the next one right. The guarded
    // pointer turns a tap after the model's end into nothing.
    const auto onTap = [model, key, closed] {
        if (model)
            model->toggleOff(key, !closed);
    };
    ActiveTogglePill::Style style;
    if (small) {
        style.width = 48;
        style.height = 24;
    }
    auto *open = new ActiveTogglePill(!closed, onTap, style);
    open->setObjectName(QStringLiteral("settings-hours-open-") + day.key);
    open->setAccessibleName(day.label + QStringLiteral(" open"));
    open->setTapEnabled(!loading);
    return open;
}

// One slot of the week table: a white rounded chip.
class HoursSlotChip : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // The face is inset by half a pixel so that the one-pixel outline lies on whole pixels and
    // isn't cut off at the widget's edge. The radius is half the height, which gives fully round
    // ends: a 100 by 30 chip draws a 99 by 29 face with a radius of 14.5.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::over(AppColors::accent(), 0.30), 1));
        p.setBrush(QColor(Qt::white));
        const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(face, face.height() / 2, face.height() / 2);
    }
};

} // namespace

// Works only from its arguments and today's day, so rebuild and resizeEvent can both call it and
// compare results. At or above tableWidth the whole week is shown whatever showAllDays says; below
// it, that flag chooses between the week and today alone.
HoursCardLayout SettingsHoursCard::layoutFor(int windowWidth, int cardWidth, int padding, bool showAllDays)
{
    HoursCardLayout layout;
    // Compact applies in two separate cases: when the window counts as wide for the settings page,
    // whatever the card's width, and when the card itself is narrower than 360.
    layout.compact = settingskit::isWideSettings(windowWidth) || cardWidth < 360;
    // Clamped because a card that hasn't been laid out can be narrower than its padding: a width
    // of 20 with a padding of 16 would give -12, and becomes 0.
    layout.innerWidth = std::max(0, cardWidth - 2 * padding);
    layout.tableMode = layout.innerWidth >= tableWidth;
    if (layout.tableMode || showAllDays)
        layout.visibleDays = openinghours::weekDays();
    else
        layout.visibleDays = {openinghours::todayDayDef()};
    layout.addButtonRight = windowWidth >= 600;
    return layout;
}

// The first build runs before a parent layout has sized the card, so its layout is provisional.
// The first resize that yields a different layout queues a rebuild.
SettingsHoursCard::SettingsHoursCard(SettingsScreenModel *model, QWidget *parent)
    : SettingsCardFrame(parent), m_model(model)
{
    setObjectName(QStringLiteral("settings-hours-card"));
    connect(model, &SettingsScreenModel::changed, this, &SettingsHoursCard::scheduleRebuild);
    rebuild();
}

// Merges a burst of requests into one rebuild on the next turn of the event loop. The delay also
// matters because a request can start in a click on a button inside the content that rebuild is
// about to discard.
void SettingsHoursCard::scheduleRebuild()
{
    if (m_queued)
        return;
    m_queued = true;
    QPointer<SettingsHoursCard> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Cleared before rebuilding, so that a change raised during the rebuild can queue another
        // pass instead of being swallowed.
        self->m_queued = false;
        self->rebuild();
    });
}

void SettingsHoursCard::resizeEvent(QResizeEvent *event)
{
    SettingsCardFrame::resizeEvent(event);
    // This has to use the same width formula as rebuild, the card's width less the shadow margin
    // on both sides. If the two differed, a resize could keep finding a layout that rebuild never
    // stores.
    const HoursCardLayout next = layoutFor(settingskit::settingsWindowWidth(this), event->size().width() - 2 * shadowMargin,
                                           padding(), m_model && m_model->showAllDays());
    // Only differences that alter the built widgets count. The inner width is left out, since it
    // matters only through tableMode; comparing it would rebuild the card on nearly every pixel of
    // a window drag.
    if (next.tableMode != m_layout.tableMode || next.compact != m_layout.compact
        || next.visibleDays != m_layout.visibleDays || next.addButtonRight != m_layout.addButtonRight)
        scheduleRebuild();
}

// Discards the current content and builds it again from the model. The order matters: the layout
// is computed first, the old content is captured while still in place, and the fade starts once
// the new content exists.
void SettingsHoursCard::rebuild()
{
    if (!m_model)
        return;
    m_layout = layoutFor(settingskit::settingsWindowWidth(this), width() - 2 * shadowMargin, padding(),
                         m_model->showAllDays());
    const bool skeleton = m_model->hoursLoading();
    // Fades only when the placeholder gives way to real hours or the reverse. The first build has
    // no earlier state to compare with, and ordinary edits keep the same state, so both swap at
    // once.
    const bool fade = m_content && m_shownSkeleton && *m_shownSkeleton != skeleton && AppMotion::animationsEnabled()
        && isVisible();
    QPixmap before;
    QRect beforeRect;
    if (fade) {
        // The picture and its position must be taken before the old content is hidden and the new
        // one takes its place in the layout.
        before = m_content->grab();
        beforeRect = m_content->geometry();
    }
    if (m_content) {
        // deleteLater waits for the event loop, so without hiding it first the old content would
        // still take up room in the layout beside its replacement.
        m_content->hide();
        m_content->deleteLater();
    }
    m_shownSkeleton = skeleton;
    m_content = new QWidget(this);
    auto *column = kitColumnLayout(m_content, 10);
    contentLayout()->addWidget(m_content);
    if (skeleton) {
        column->addWidget(buildHoursSkeleton(m_layout.compact));
    } else {
        column->addWidget(buildHeader());
        const DayDef source = openinghours::applyAllSourceDay(m_layout.visibleDays);
        // The button is offered only while the day it would copy from has unsaved changes; editing
        // some other day doesn't bring it up.
        if (m_model->dirtyDays().contains(source.key)) {
            auto *row = new QHBoxLayout;
            row->addStretch(1);
            row->addWidget(buildApplyAllButton(source));
            column->addLayout(row);
        }
        // This is the same width rule as tableMode, which buildHeader uses to choose between the
        // week pill and the toggle. Change both together, or the header and the body will disagree
        // about the layout.
        if (m_layout.visibleDays.size() > 1 && m_layout.innerWidth >= tableWidth) {
            column->addWidget(buildWeekTable());
        } else {
            for (const DayDef &day : std::as_const(m_layout.visibleDays))
                column->addWidget(buildDayRow(day));
        }
    }
    if (fade)
        crossFade(before, beforeRect);
}

// Lays a picture of the old content over the new one and runs two opacity animations of equal
// length, one falling from 1 to 0 and the other rising from 0 to 1. The picture is placed by hand
// outside the layout, so it keeps its old position while the new content is laid out beneath it.
void SettingsHoursCard::crossFade(const QPixmap &before, const QRect &where)
{
    auto *old = new QLabel(this);
    old->setObjectName(QStringLiteral("settings-hours-fading"));
    old->setPixmap(before);
    old->setGeometry(where);
    // The picture stays on top until it has faded, so it must let clicks through to the new
    // controls below.
    old->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *oldOpacity = new QGraphicsOpacityEffect(old);
    old->setGraphicsEffect(oldOpacity);
    old->show();
    old->raise();
    auto *fadeOut = new QPropertyAnimation(oldOpacity, "opacity", old);
    fadeOut->setDuration(crossFadeMs);
    fadeOut->setStartValue(1.0);
    fadeOut->setEndValue(0.0);
    // The label owns its effect and its animation, so deleting it at the end removes all three.
    connect(fadeOut, &QPropertyAnimation::finished, old, &QObject::deleteLater);
    fadeOut->start();

    QPointer<QWidget> content(m_content);
    auto *newOpacity = new QGraphicsOpacityEffect(m_content);
    newOpacity->setOpacity(0);
    m_content->setGraphicsEffect(newOpacity);
    // Effect and animation belong to the new content, so a rebuild in the middle of the fade takes
    // them away together with it.
    auto *fadeIn = new QPropertyAnimation(newOpacity, "opacity", m_content);
    fadeIn->setDuration(crossFadeMs);
    fadeIn->setStartValue(0.0);
    fadeIn->setEndValue(1.0);
    // The effect renders the whole subtree off-screen on every paint: drop it once visible.
    connect(fadeIn, &QPropertyAnimation::finished, m_content, [content] {
        if (content)
            content->setGraphicsEffect(nullptr);
    });
    fadeIn->start(QAbstractAnimation::DeleteWhenStopped);
}

// Enabled only while hours are neither loading nor being saved with the rest of the page. The
// click handler holds its own copy of the source day, so it doesn't depend on the caller's
// variable.
QWidget *SettingsHoursCard::buildApplyAllButton(const DayDef &source)
{
    auto *apply = new QPushButton(QStringLiteral("Apply to all days"), m_content);
    apply->setObjectName(QStringLiteral("settings-hours-apply-all"));
    apply->setToolTip(QStringLiteral("Copy ") + source.label + QStringLiteral(" hours to every day"));
    const bool enabled = !m_model->hoursLoading() && !m_model->savingAll();
    apply->setEnabled(enabled);
    if (!enabled) {
        auto *dim = new QGraphicsOpacityEffect(apply);
        dim->setOpacity(0.55);
        apply->setGraphicsEffect(dim);
    }
    QPointer<SettingsScreenModel> model(m_model);
    connect(apply, &QPushButton::clicked, this, [model, source] {
        if (model)
            model->applyHoursToAllDays(source);
    });
    return apply;
}

QWidget *SettingsHoursCard::buildHeader()
{
    // Created without a parent and handed to the section title at the end, so a new early return
    // in between would leak it.
    auto *trailing = new QWidget;
    auto *row = kitRowLayout(trailing, 6);
    if (m_model->hoursDirty())
        row->addWidget(hoursCardPill(QStringLiteral("Unsaved"), AppColors::of(SettingsTones::unsaved), LineIcon::edit, trailing));
    // The table already shows the full week, so a static pill takes the place of the toggle
    // between today and all days.
    if (m_layout.tableMode) {
        auto *week = hoursAccentPill(QStringLiteral("7 days"), trailing);
        week->setObjectName(QStringLiteral("settings-hours-week-pill"));
        row->addWidget(week);
    } else {
        QPointer<SettingsScreenModel> model(m_model);
        auto *toggle = new SettingsActionIconButton(
            m_model->showAllDays() ? LineIcon::dropDown : LineIcon::chevronRight,
            [model] {
                // Reads the flag at the click rather than at build time, so two quick clicks
                // before the rebuild flip it twice and end where they began.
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

// Builds one day as its own framed card for the narrow layout. A closed day returns early with a
// short notice, so its stored slots and the add button don't appear.
QWidget *SettingsHoursCard::buildDayRow(const DayDef &day)
{
    const DayHours hours = m_model->day(day.key);
    const bool loading = m_model->hoursLoading();
    auto *frame = new SettingsCardFrame(m_content);
    frame->setObjectName(QStringLiteral("settings-hours-day-") + day.key);
    // A row built right after its switch flipped starts from the look it had.
    const auto shown = m_shownClosed.constFind(day.key);
    // The remembered state outlives the row widgets. If a day was last shown open and is now
    // closed, the new frame starts open and animates to the closed look; a day with no entry yet
    // takes its look at once.
    if (shown != m_shownClosed.constEnd() && *shown != hours.closed) {
        frame->setSubtle(*shown);
        frame->animateSubtle(hours.closed, dayRowAnimationMs);
    } else {
        frame->setSubtle(hours.closed);
    }
    // Stored only after the comparison above; storing it earlier would make the two states equal
    // and the animation would never run.
    m_shownClosed.insert(day.key, hours.closed);
    auto *top = new QHBoxLayout;
    // Compact rows cut the visible name to three letters, so "Monday" reads "Mon". The switch's
    // accessible name still uses the full label.
    const QString label = m_layout.compact ? day.label.left(3) : day.label;
    top->addWidget(hoursCardLabel(label, 14, 800, AppColors::textDark, frame));
    if (hours.closed) {
        top->addWidget(hoursCardPill(QStringLiteral("Closed"), QColor::fromRgba(AppColors::textMuted), std::nullopt, frame));
    } else {
        auto *count = hoursAccentPill(QString::number(hours.timeSlots.size()) + QStringLiteral(" slots"), frame);
        count->setObjectName(QStringLiteral("settings-hours-slots-") + day.key);
        top->addWidget(count);
    }
    top->addStretch(1);
    top->addWidget(buildOpenSwitch(m_model, day, hours.closed, loading, false));
    frame->contentLayout()->addLayout(top);
    if (hours.closed) {
        frame->contentLayout()->addWidget(
            hoursCardLabel(QStringLiteral("Closed for this day."), 12.5, 600, AppColors::textMuted, frame));
        return frame;
    }
    if (hours.timeSlots.isEmpty())
        frame->contentLayout()->addWidget(
            hoursCardLabel(QStringLiteral("No time slots added yet."), 12.5, 600, AppColors::textMuted, frame));
    for (int i = 0; i < hours.timeSlots.size(); ++i)
        frame->contentLayout()->addWidget(buildSlotRow(day, i, hours.timeSlots.at(i)));
    // Using >= also treats a day that arrives with more slots than the limit as full. The label
    // spells out the number 4, so it has to be kept in step with maxSlotsPerDay.
    const bool full = hours.timeSlots.size() >= openinghours::maxSlotsPerDay;
    auto *add = new AppElevatedButton(full ? QStringLiteral("Max 4 slots") : QStringLiteral("Add Slot"), frame);
    add->setObjectName(QStringLiteral("settings-hours-add-") + day.key);
    add->setIcon(LineIcons::icon(LineIcon::add, QColor(Qt::black), 16));
    // The button is enabled exactly while it has an action.
    if (!loading && !full) {
        QPointer<SettingsScreenModel> model(m_model);
        const QString key = day.key;
        add->setOnPressed([model, key] {
            if (model)
                model->addSlot(key);
        });
    }
    auto *addRow = new QHBoxLayout;
    // The stretch goes on the side opposite the button: before it to push it right in windows from
    // 600 wide, after it to keep it left in narrower ones.
    if (m_layout.addButtonRight)
        addRow->addStretch(1);
    addRow->addWidget(add);
    if (!m_layout.addButtonRight)
        addRow->addStretch(1);
    frame->contentLayout()->addLayout(addRow);
    return frame;
}

// The index is the slot's position in the day's list and is all that its buttons use to identify
// it. It holds only until the list changes, after which the rebuild numbers the rows afresh.
QWidget *SettingsHoursCard::buildSlotRow(const DayDef &day, int index, const TimeSlot &slot)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("settings-hours-slot-%1-%2").arg(day.key).arg(index));
    auto *column = kitColumnLayout(row, 2);
    auto *line = new QHBoxLayout;
    line->addWidget(buildTimeButton(day, index, slot.start, true, false, row));
    line->addWidget(hoursCardLabel(QStringLiteral("to"), 12.5, 700, AppColors::textMuted, row));
    line->addWidget(buildTimeButton(day, index, slot.end, false, false, row));
    line->addStretch(1);
    line->addWidget(buildRemoveButton(day, index, row));
    column->addLayout(line);
    if (slot.crossesMidnight())
        column->addWidget(hoursCrossMidnightBadge(row), 0, Qt::AlignLeft);
    return row;
}

// One builder serves both ends of a slot: opening tells the model which end to edit, and chip only
// selects the flat, smaller style for the table. With the key "mon" and index 0, the opening
// button is named settings-hours-open-mon-0.
QWidget *SettingsHoursCard::buildTimeButton(const DayDef &day, int index, QTime time, bool opening, bool chip,
                                            QWidget *parent)
{
    auto *button = new QPushButton(TimeHelper::format12Hour(time), parent);
    button->setObjectName(QStringLiteral("settings-hours-%1-%2-%3").arg(opening ? "open" : "close", day.key).arg(index));
    button->setEnabled(!m_model->hoursLoading());
    if (chip) {
        AppTypography::apply(button, 12, 700);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
    }
    QPointer<SettingsScreenModel> model(m_model);
    const QString key = day.key;
    // The handler captures the model pointer and plain values but nothing of the button, since a
    // rebuild may delete the button while a time is still being picked.
    connect(button, &QPushButton::clicked, this, [model, key, index, opening] {
        if (model)
            runDetached(model->pickSlotTime(key, index, opening), "settings: slot time");
    });
    return button;
}

QWidget *SettingsHoursCard::buildRemoveButton(const DayDef &day, int index, QWidget *parent)
{
    auto *remove = new QToolButton(parent);
    remove->setObjectName(QStringLiteral("settings-hours-remove-%1-%2").arg(day.key).arg(index));
    remove->setIcon(LineIcons::icon(LineIcon::close, AppColors::of(AppColors::danger), 16));
    // The button shows only an icon, so this name is what a screen reader has to announce.
    remove->setAccessibleName(QStringLiteral("Remove slot"));
    remove->setAutoRaise(true);
    const bool enabled = !m_model->hoursLoading();
    remove->setEnabled(enabled);
    if (!enabled)
        hoursDim(remove, 0.5);
    QPointer<SettingsScreenModel> model(m_model);
    const QString key = day.key;
    connect(remove, &QToolButton::clicked, this, [model, key, index] {
        if (model)
            model->removeSlot(key, index);
    });
    return remove;
}

QWidget *SettingsHoursCard::buildWeekTable()
{
    // The week table's rounded panel, on a faint grey.
    auto *panel = new KitPanel(14, AppColors::of(AppColors::surfaceSubtle), AppColors::of(AppColors::borderLight), m_content);
    panel->setObjectName(QStringLiteral("settings-hours-week"));
    auto *rows = new QVBoxLayout(panel);
    // The one-pixel margin keeps rows and dividers from running over the panel's outermost pixel.
    rows->setContentsMargins(1, 1, 1, 1);
    rows->setSpacing(0);
    for (int i = 0; i < m_layout.visibleDays.size(); ++i) {
        // Dividers go between rows only: seven days get six, with none above the first.
        if (i > 0)
            rows->addWidget(kitDivider(panel));
        rows->addWidget(buildWeekRow(m_layout.visibleDays.at(i), panel));
    }
    return panel;
}

QWidget *SettingsHoursCard::buildWeekRow(const DayDef &day, QWidget *parent)
{
    const DayHours hours = m_model->day(day.key);
    const bool loading = m_model->hoursLoading();
    // The table doesn't animate a flip, but it still records the state. Otherwise, narrowing the
    // card later would make buildDayRow replay a change the user has already seen.
    m_shownClosed.insert(day.key, hours.closed);
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("settings-hours-day-") + day.key);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(14, 10, 14, 10);
    line->setSpacing(12);
    auto *label = hoursCardLabel(day.label, 13.5, 800, AppColors::textDark, row);
    // Every row has its own layout, so a fixed label width is what lines up the second column from
    // day to day.
    label->setFixedWidth(96);
    line->addWidget(label, 0, Qt::AlignVCenter);
    // Closed is tested first, so a closed day that still has slots shows as closed. In all three
    // cases the middle part takes the spare width, which holds the switch at the right edge.
    if (hours.closed) {
        auto *closed = new QWidget(row);
        auto *closedLine = kitRowLayout(closed, 6);
        auto *icon = new QLabel(closed);
        icon->setPixmap(LineIcons::icon(LineIcon::lock, QColor::fromRgba(AppColors::textMuted), 14).pixmap(14, 14));
        closedLine->addWidget(icon);
        closedLine->addWidget(hoursCardLabel(QStringLiteral("Closed"), 12.5, 700, AppColors::textMuted, closed));
        closedLine->addStretch(1);
        line->addWidget(closed, 1);
    } else if (hours.timeSlots.isEmpty()) {
        line->addWidget(hoursCardLabel(QStringLiteral("No slots added"), 12.5, 600, AppColors::textMuted, row), 1);
    } else {
        auto *chips = new QWidget(row);
        auto *flow = new FlowLayout(8, 6, chips);
        flow->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < hours.timeSlots.size(); ++i)
            flow->addWidget(buildSlotChip(day, i, hours.timeSlots.at(i), chips));
        line->addWidget(chips, 1);
    }
    const bool full = hours.timeSlots.size() >= openinghours::maxSlotsPerDay;
    // A closed day gets no add button here, just as buildDayRow leaves it out.
    if (!hours.closed) {
        auto *add = new QToolButton(row);
        add->setObjectName(QStringLiteral("settings-hours-add-") + day.key);
        add->setText(full ? QStringLiteral("Max") : QStringLiteral("Add"));
        kitAccentIcon(add, LineIcon::add, 14);
        add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        AppTypography::apply(add, 12, 800);
        const bool enabled = !loading && !full;
        add->setEnabled(enabled);
        if (!enabled)
            hoursDim(add, 0.45);
        QPointer<SettingsScreenModel> model(m_model);
        const QString key = day.key;
        connect(add, &QToolButton::clicked, this, [model, key] {
            if (model)
                model->addSlot(key);
        });
        line->addWidget(add, 0, Qt::AlignVCenter);
    }
    line->addWidget(buildOpenSwitch(m_model, day, hours.closed, loading, true), 0, Qt::AlignVCenter);
    return row;
}

// The table's counterpart of buildSlotRow, with the same object names and the same button
// builders. The midnight badge sits inline here instead of on a line of its own.
QWidget *SettingsHoursCard::buildSlotChip(const DayDef &day, int index, const TimeSlot &slot, QWidget *parent)
{
    auto *chip = new HoursSlotChip(parent);
    chip->setObjectName(QStringLiteral("settings-hours-slot-%1-%2").arg(day.key).arg(index));
    auto *line = new QHBoxLayout(chip);
    line->setContentsMargins(6, 2, 2, 2);
    line->setSpacing(2);
    line->addWidget(buildTimeButton(day, index, slot.start, true, true, chip));
    line->addWidget(hoursCardLabel(QStringLiteral("to"), 11.5, 700, AppColors::textMuted, chip));
    line->addWidget(buildTimeButton(day, index, slot.end, false, true, chip));
    if (slot.crossesMidnight())
        line->addWidget(hoursCrossMidnightBadge(chip));
    line->addWidget(buildRemoveButton(day, index, chip));
    return chip;
}

// Builds the placeholder from fixed sizes and reads nothing from the model, so it can be shown
// before any hours exist. The widget has no parent until the caller adds it to a layout.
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
    // Seven rows are drawn even where the loaded card will show only today, so the card's height
    // can change when the hours arrive.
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
