#pragma once

// The "Active Hours" card: the selected branch's week, today alone on a narrow card (or every
// day on request), every day as a table from an inner width of 680. Slots are edited through
// the page state; the card rebuilds its rows after each change.

#include "app_export.h"
#include "screen_models/settings/settings_screen_model.h"
#include "screens/settings/settings_layout_kit.h"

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
    QWidget *buildDayRow(const DayDef &day, bool table);
    QWidget *buildSlotRow(const DayDef &day, int index, const TimeSlot &slot);

    QPointer<SettingsScreenModel> m_model;
    QWidget *m_content = nullptr;
    HoursCardLayout m_layout;
    bool m_queued = false;
};

// The loading placeholder of the card.
APP_EXPORT QWidget *buildHoursSkeleton(bool compact);
