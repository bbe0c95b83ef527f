#pragma once

#include "app_export.h"
#include "theme/app_theme.h"
#include "models/branch.h"
#include "utils/json/json.h"
#include "widgets/kit/kit_tap_target.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

// ---- Weekly schedule ------------------------------------------------------------------------

// One opening period of a day in minutes after local midnight (0..1439, start != end). A period
// whose end is before its start runs past midnight into the next day.
struct APP_EXPORT ScheduleSlot {
    int start = 0;
    int end = 0;
    // Yesterday's overnight period, still running this morning.
    bool fromPreviousDay = false;

    bool isOvernight() const { return end < start; }
    ScheduleSlot asPreviousDay() const { return ScheduleSlot{start, end, true}; }
    bool operator==(const ScheduleSlot &) const = default;
};

// Queries over one active-hours map ("sun".."sat" with "off", "start", "end", "slots"). All
// times are the wall-clock times of the zone of the `now` given (local time in the console).
class APP_EXPORT BranchSchedule
{
public:
    explicit BranchSchedule(bj::object activeHours);

    // Lenient on purpose, unlike TimeHelper::minuteOfDay: parts after the second are ignored,
    // so "09:30:00" gives 570; a bare "9", "24:00" or "9:60" give nothing.
    static std::optional<int> minuteOfDay(const bj::value *value);

    // The periods of a weekday (1 = Monday .. 7 = Sunday), sorted by start. An "off" day has
    // none even when it still lists periods; a day without usable periods falls back to its
    // own "start" and "end".
    QList<ScheduleSlot> slotsForWeekday(int weekday) const;
    bool hasSlots() const;
    // Today's running period, else yesterday's overnight period still running.
    std::optional<ScheduleSlot> currentSlot(const QDateTime &now) const;
    // The earliest period start strictly after now within today and the seven days after.
    // Days are stepped by the calendar, so a daylight-saving change never moves a start.
    std::optional<QDateTime> nextOpening(const QDateTime &now) const;
    // "Until 2 AM" for yesterday's period, else every period of today ("9 AM–5 PM, 7 PM–11 PM").
    QString displaySlotsForCurrentDay(const QDateTime &now, const ScheduleSlot &current) const;

    // 540 → "9 AM", 570 → "9:30 AM", 0 → "12 AM", 735 → "12:15 PM".
    static QString formatMinutes(int minutes);
    // "Opens today at 5:00 PM", "Opens tomorrow at 9:00 AM", "Opens Wed at 9:00 AM".
    static QString nextOpeningText(const QDateTime &now, const QDateTime &next);

private:
    bj::object m_hours;
};

// What the header says about the shown branch: texts, tone and icon.
class APP_EXPORT BranchScheduleStatus
{
public:
    enum class Icon { store,
                      clock,
                      storeOff };

    QString label;
    QString semanticLabel;
    QColor color;
    Icon icon = Icon::store;

    static constexpr QRgb greyTone = AppColors::textMuted;
    static constexpr QRgb greenTone = AppColors::success;
    static constexpr QRgb redTone = AppColors::danger;

    // `now` is read once per derivation: when not given, the clock's time on the business's
    // wall clock (BusinessClock), the one its hours are written in.
    static BranchScheduleStatus fromBranch(const std::optional<Branch> &branch, const bj::object &activeHours,
                                           bool loadingHours, const std::optional<QString> &brandName,
                                           std::optional<QDateTime> now = std::nullopt);

    // No branch to show because the branch list could not be loaded: said as such, never as a
    // brand without branches nor as a load still under way.
    static BranchScheduleStatus branchesUnavailable();

    // The one word of the compact tile: "Set up", "Open", "Closed", "Unavailable" or "Checking".
    QString mobileText() const;
};

// ---- Views ------------------------------------------------------------------------------------

// The header control itself, drawn from what it is given: a wide card, or on phones a small
// status tile. When it may change the branch it is a button that opens "/select-branch" on the
// root navigator and reports a different branch picked there through branchPicked().
class APP_EXPORT BranchHeaderSwitcher : public KitTapTarget<>
{
    Q_OBJECT
public:
    struct Config {
        std::optional<Branch> branch;
        std::optional<QString> brandName;
        bj::object activeHours;
        bool loadingHours = false;
        bool compact = false;
        bool canChange = false;
        // The branch list could not be loaded; shown while there is no branch.
        bool branchesUnavailable = false;
    };

    explicit BranchHeaderSwitcher(QWidget *parent = nullptr);

    void setConfig(Config config);
    const Config &config() const { return m_config; }
    const BranchScheduleStatus &status() const { return m_status; }
    // The name shown: the branch's, else the brand's, else "Select branch".
    QString titleText() const;
    // The wide card's status as it is drawn at the present size: one line, or two when one
    // cannot hold it (the card then takes the header row's full height); empty while the text
    // size hides the line, and on phones.
    QStringList statusLines() const;
    // The status had to be cut to fit; the tooltip then carries it in full.
    bool isStatusCut() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // Pushes the picker (only when the config allows a change) and awaits its answer.
    void openPicker();

Q_SIGNALS:
    void branchPicked(const Branch &branch);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void tap() override { openPicker(); }
    bool canTap() const override { return m_config.canChange; }
    void changeEvent(QEvent *event) override;

private:
    // Where the wide card's texts go at a card width.
    struct WideText {
        QFont statusFont;
        QStringList statusLines;
        // The status is wider than the room beside the "Change" chip and runs under it, the chip
        // moving up beside the title.
        bool underChip = false;
        bool cut = false;
        double cardHeight = 0; // the card's height for two lines; 0: the frame's own
    };
    WideText wideText(double cardWidth) const;

    void paintWide(QPainter &p);
    void paintCompact(QPainter &p);
    // The status from the config as of now, in the colours of now.
    void showStatus();
    void applyAccessibility();

    Config m_config;
    BranchScheduleStatus m_status;
    bool m_pickerOpen = false;
};

// The branch switcher of the page frame's header. It follows the branch and brand lists,
// keeps the console's selected branch in the selected brand (picking the brand's first branch
// when the selection is missing or elsewhere), loads the shown branch's opening hours and
// shows whether it is open now. It sizes itself to `width` plus `trailingGap`, or to nothing
// while there is neither a branch nor a brand to show. Nothing to call, nothing reported:
// a choice goes straight to BranchService.
class APP_EXPORT GlobalBranchHeaderSwitcher : public QWidget
{
    Q_OBJECT
public:
    GlobalBranchHeaderSwitcher(bool compact, int width, int trailingGap, QWidget *parent = nullptr);
    ~GlobalBranchHeaderSwitcher() override;

    bool isCompact() const { return m_compact; }
    int switcherWidth() const { return m_width; }
    int trailingGap() const { return m_trailingGap; }

    // What it shows now.
    const std::optional<Branch> &shownBranch() const { return m_selectedBranch; }
    const bj::object &activeHours() const { return m_activeHours; }
    bool isLoadingHours() const { return m_loadingHours; }
    bool canChange() const;
    BranchHeaderSwitcher *view() const { return m_view; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void handleBranches(const QList<Branch> &branches);
    void handleBrands();
    void syncSelectedBranch();
    void followSelection(const QString &branchId);
    void selectBranch(const Branch &branch);
    void loadActiveHours(const Branch &branch);
    void rebuild();

    bool m_compact;
    int m_width;
    int m_trailingGap;
    BranchHeaderSwitcher *m_view;
    QList<Branch> m_branches;
    std::optional<Branch> m_selectedBranch;
    bj::object m_activeHours;
    bool m_loadingHours = false;
    quint64 m_hoursGeneration = 0;
};
