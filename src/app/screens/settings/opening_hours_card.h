#pragma once

// The "Active Hours" card: the selected branch's week, today alone on a narrow card (or every
// day on request), every day as a table from an inner width of 680. Slots are edited through
// the page state; the card rebuilds its rows after each change.

#include "app_export.h"
#include "screen_models/settings/settings_screen_model.h"
#include "screens/settings/settings_layout_kit.h"

#include <QHash>
#include <QPixmap>
#include <QPointer>

class QVBoxLayout;

struct APP_EXPORT HoursCardLayout {
    bool compact = false;
    int innerWidth = 0;
    bool tableMode = false;
    QList<DayDef> visibleDays;
    bool addButtonRight = false;
};

class APP_EXPORT SettingsHoursCard : public SettingsCardFrame
{
    Q_OBJECT
public:
    static constexpr int tableWidth = 680;
    // A day row's look follows its open switch over this time.
    static constexpr int dayRowAnimationMs = 180;
    // The card and its loading placeholder cross-fade over this time.
    static constexpr int crossFadeMs = 200;

    explicit SettingsHoursCard(SettingsScreenModel *model, QWidget *parent = nullptr);

    // The card's choices for a window width, the card's width and its padding.
    static HoursCardLayout layoutFor(int windowWidth, int cardWidth, int padding, bool showAllDays);
    const HoursCardLayout &currentLayout() const { return m_layout; }
    // Queues a rebuild after the current event (a button may be the one being pressed).
    void scheduleRebuild();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    QWidget *buildHeader();
    QWidget *buildApplyAllButton(const DayDef &source);
    QWidget *buildDayRow(const DayDef &day);
    QWidget *buildSlotRow(const DayDef &day, int index, const TimeSlot &slot);
    QWidget *buildWeekTable();
    QWidget *buildWeekRow(const DayDef &day, QWidget *parent);
    QWidget *buildSlotChip(const DayDef &day, int index, const TimeSlot &slot, QWidget *parent);
    QWidget *buildTimeButton(const DayDef &day, int index, QTime time, bool opening, bool chip, QWidget *parent);
    QWidget *buildRemoveButton(const DayDef &day, int index, QWidget *parent);
    void crossFade(const QPixmap &before, const QRect &where);

    QPointer<SettingsScreenModel> m_model;
    QWidget *m_content = nullptr;
    HoursCardLayout m_layout;
    // What the last build showed: the placeholder or the card, and each day row's closed look.
    std::optional<bool> m_shownSkeleton;
    QHash<QString, bool> m_shownClosed;
    bool m_queued = false;
};

// The loading placeholder of the card.
APP_EXPORT QWidget *buildHoursSkeleton(bool compact);
