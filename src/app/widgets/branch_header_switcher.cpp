/*
 * Works out a branch's opening status from its weekly hours and draws it in the header as a wide
 * card or a small tile that can open the branch picker. Data runs one way:
 * GlobalBranchHeaderSwitcher gathers branches, brands and hours from the services, packs them into
 * a Config, and BranchHeaderSwitcher turns that into a BranchScheduleStatus, which its painting,
 * tooltip and height read. BranchSchedule does the time arithmetic in minutes of the day. A pick
 * travels back as a signal to the global widget, which tells the branch service and loads the new
 * hours. Hours arrive asynchronously, so a generation counter and the branch id decide whether an
 * answer still counts.
 */
#include "widgets/branch_header_switcher.h"
#include "widgets/card_paint.h"

#include "platform/native_text.h"
#include "services/admin_access.h"
#include "services/branch_service.h"
#include "services/business_clock.h"
#include "services/restaurant_brand_service.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "navigation/app_navigator.h"
#include "navigation/page_factories.h"
#include "utils/async/detached.h"
#include "models/brand_branch_scope.h"
#include "utils/helper/local_time.h"
#include "utils/helper/number_helper.h"
#include "widgets/app_header_bar.h"
#include "widgets/kit/kit_accent_icon.h"
#include "widgets/line_icons.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Index 0 = Monday, as QDate::dayOfWeek() - 1.
const std::array<std::string_view, 7> kShortDayKeys{"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
// Same order as the short keys, so one index serves both; these are looked up when the short key
// is absent.
const std::array<std::string_view, 7> kFullDayKeys{"monday", "tuesday", "wednesday", "thursday",
                                                   "friday", "saturday", "sunday"};

// The same wall-clock reading `minutes` after the start of `date`, in the zone of `like`.
QDateTime wallTime(const QDateTime &like, const QDate &date, int minutes)
{
    // Expects 0 to 1439, the range minuteOfDay() yields; 1110 becomes 18:30.
    const QTime time(minutes / 60, minutes % 60);
    // The constructor that takes a time spec cannot carry a named zone, so a zoned reading has to
    // hand over the zone itself. The offset passed below matters for a fixed-offset reading and is
    // ignored for local time and UTC.
    if (like.timeSpec() == Qt::TimeZone)
        return QDateTime(date, time, like.timeZone());
    return QDateTime(date, time, like.timeSpec(), like.offsetFromUtc());
}

// An end before the start is kept, because it means the slot runs past midnight: 22:00 to 02:00
// becomes {1320, 120}. Equal times give no slot, so 00:00 to 00:00 does not count as open all day.
std::optional<ScheduleSlot> parseSlot(const bj::value *start, const bj::value *end)
{
    const std::optional<int> from = BranchSchedule::minuteOfDay(start);
    const std::optional<int> to = BranchSchedule::minuteOfDay(end);
    if (!from || !to || *from == *to)
        return std::nullopt;
    return ScheduleSlot{*from, *to, false};
}

QColor toneTint(const QColor &tone, double alpha)
{
    QColor c = tone;
    c.setAlphaF(alpha);
    return c;
}

// The struck-out storefront is the plain one with two lines over it: a wide white one that clears
// a gap, then a thinner coloured one inside it. In an 18 pixel box they are 2.88 and 1.44 pixels
// wide, so the order of the two matters.
void paintIcon(QPainter &p, BranchScheduleStatus::Icon icon, const QRectF &box, const QColor &color)
{
    switch (icon) {
    case BranchScheduleStatus::Icon::clock:
        LineIcons::paint(p, LineIcon::clock, box, color);
        return;
    case BranchScheduleStatus::Icon::store:
        LineIcons::paint(p, LineIcon::storefront, box, color);
        return;
    case BranchScheduleStatus::Icon::storeOff: {
        LineIcons::paint(p, LineIcon::storefront, box, color);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const double inset = box.width() * 0.12;
        const QRectF r = box.adjusted(inset, inset, -inset, -inset);
        p.setPen(QPen(QColor(Qt::white), box.width() * 0.16, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(r.topLeft(), r.bottomRight());
        p.setPen(QPen(color, box.width() * 0.08, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(r.topLeft(), r.bottomRight());
        p.restore();
        return;
    }
    }
}

// The wide card's measures: the icon box and its margins to the left of the texts, the margin
// to their right, and the room the "Change" chip and its chevron take.
constexpr double kIconBox = 34;
// Comes to 52, measured from the card's left edge. paintWide() places the icon box and texts with
// the same 8 and 10, so a change there must be made here too, or wideText() measures a width that
// is not the one drawn.
constexpr double kTextLeft = 8 + kIconBox + 10;
constexpr double kTextRight = 10;
// The gap and the chevron's room are subtracted in wideText() and again while painting; both must
// use the same values for a status that was measured to fit to stay clear of the chip.
constexpr double kChipGap = 8;
constexpr double kChevronRoom = 18;
// Both sides together, so 9 pixels on each side of the word.
constexpr double kChipPadding = 18;
constexpr int kWideHeight = 52;
constexpr int kCompactHeight = 48;
// A card with a two-line status takes the header row's full height: this little above and
// below its texts, and around the card.
constexpr double kTwoLinePadding = 2;
constexpr double kTwoLineInset = 1;
// A status set one line smaller to fit stays at least this size.
constexpr int kSmallestStatusPixels = 11;

// One source for the chip's font, so that the width measured for the layout is the width painted.
QFont changeChipFont(const QWidget *context)
{
    return AppTypography::font(11.5, 800, context);
}

double changeChipWidth(const QWidget *context)
{
    return QFontMetricsF(changeChipFont(context)).horizontalAdvance(QStringLiteral("Change")) + kChipPadding;
}

// The text in two lines of at most `width`, broken after a " • " where that fits, else after the
// most words that fit; empty when two lines cannot hold it.
QStringList twoLinesOf(const QString &text, const QFontMetricsF &fm, double width)
{
    // A bullet with spaces around it becomes a word of its own, which is how the loop recognises
    // it.
    const QStringList words = text.split(u' ');
    std::optional<QStringList> byWords;
    // Runs from the longest first line to the shortest and leaves at least one word on each line.
    // A text of one word never enters the loop and gives an empty list.
    for (qsizetype cut = words.size() - 1; cut >= 1; --cut) {
        const QString first = words.mid(0, cut).join(u' ');
        const QString second = words.mid(cut).join(u' ');
        if (fm.horizontalAdvance(first) > width || fm.horizontalAdvance(second) > width)
            continue;
        // "Open now • 9 AM–5 PM" breaks at cut 3 into "Open now •" and "9 AM–5 PM": the bullet
        // stays at the end of the first line. This wins over a word break found earlier in the
        // loop.
        if (words.at(cut - 1) == u"\u2022")
            return {first, second};
        // The first fit has the most words in its first line, so later ones do not replace it.
        if (!byWords)
            byWords = QStringList{first, second};
    }
    return byWords.value_or(QStringList());
}

// The mark is 0.8 of the size wide and 0.4 high around its centre. The pen has a floor of 1.4:
// size 10 gives 1.6, while size 6 would give 0.96 and is raised.
void paintChevronDown(QPainter &p, const QPointF &centre, double size, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, std::max(1.4, size * 0.16), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(centre.x() - size * 0.4, centre.y() - size * 0.2);
    path.lineTo(centre.x(), centre.y() + size * 0.2);
    path.lineTo(centre.x() + size * 0.4, centre.y() - size * 0.2);
    p.drawPath(path);
    p.restore();
}

} // namespace

// ---- BranchSchedule -----------------------------------------------------------------------------

BranchSchedule::BranchSchedule(bj::object activeHours)
    : m_hours(std::move(activeHours)) { }

// Reads "18:30" as 1110. Parts after the minutes are ignored, so "09:00:00" gives 540, and
// anything outside 0:00 to 23:59, "24:00" included, gives nothing, which makes parseSlot() drop
// the slot.
std::optional<int> BranchSchedule::minuteOfDay(const bj::value *value)
{
    const QStringList parts = jsonread::text(value).trimmed().split(u':');
    if (parts.size() < 2)
        return std::nullopt;
    const std::optional<qint64> hour = NumberHelper::parseInteger(parts[0]);
    const std::optional<qint64> minute = NumberHelper::parseInteger(parts[1]);
    if (!hour || !minute || *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59)
        return std::nullopt;
    return int(*hour * 60 + *minute);
}

// Takes Qt's weekday numbers, 1 for Monday to 7 for Sunday, and returns an empty list for a closed
// day, an unusable entry or a number out of range.
QList<ScheduleSlot> BranchSchedule::slotsForWeekday(int weekday) const
{
    if (weekday < 1 || weekday > 7)
        return {};
    // The long key is a fallback for a missing short key, not for a short key whose entry turns
    // out unusable.
    const bj::value *entryValue = m_hours.if_contains(kShortDayKeys[size_t(weekday - 1)]);
    if (!entryValue)
        entryValue = m_hours.if_contains(kFullDayKeys[size_t(weekday - 1)]);
    const bj::object *entry = jsonread::asObject(entryValue);
    if (!entry)
        return {};
    // Closes the day just for a real boolean true; a text or a number under this key leaves the
    // slots in force.
    const bj::value *off = entry->if_contains("off");
    if (off && off->is_bool() && off->as_bool())
        return {};

    QList<ScheduleSlot> result;
    // Unusable items are skipped one by one, so a bad period does not lose the good ones beside
    // it.
    if (const bj::array *periods = jsonread::asArray(entry->if_contains("slots"))) {
        for (const bj::value &item : *periods) {
            if (!item.is_object())
                continue;
            if (const std::optional<ScheduleSlot> slot = parseSlot(item.as_object().if_contains("start"), item.as_object().if_contains("end")))
                result.append(*slot);
        }
    }
    // A day may also carry a single start and end directly on its entry. They are read when the
    // list is missing, empty or without one usable period.
    if (result.isEmpty()) {
        if (const std::optional<ScheduleSlot> slot = parseSlot(entry->if_contains("start"), entry->if_contains("end")))
            result.append(*slot);
    }
    // Callers rely on this order: the status lists the slots as they come, and currentSlot()
    // returns the first match. Slots with the same start keep their stored order.
    std::stable_sort(result.begin(), result.end(),
                     [](const ScheduleSlot &a, const ScheduleSlot &b) { return a.start < b.start; });
    return result;
}

bool BranchSchedule::hasSlots() const
{
    for (int day = 1; day <= 7; ++day) {
        if (!slotsForWeekday(day).isEmpty())
            return true;
    }
    return false;
}

// A slot's end is exclusive: with 9:00 to 17:00, minute 1019 is open and minute 1020 is not.
// Today's slots are tried before the tail of yesterday's.
std::optional<ScheduleSlot> BranchSchedule::currentSlot(const QDateTime &now) const
{
    const int m = now.time().hour() * 60 + now.time().minute();
    const int today = now.date().dayOfWeek();
    for (const ScheduleSlot &slot : slotsForWeekday(today)) {
        if (slot.end > slot.start && slot.start <= m && m < slot.end)
            return slot;
        // Before midnight an overnight slot needs just its start, since its end belongs to the
        // next day.
        if (slot.isOvernight() && m >= slot.start)
            return slot;
    }
    // The part of an overnight slot after midnight is stored under the day it began. On Tuesday at
    // 1:30, minute 90 lies before the end, 120, of Monday's 22:00 to 02:00. Monday wraps back to
    // Sunday, 7.
    const int yesterday = today == 1 ? 7 : today - 1;
    for (const ScheduleSlot &slot : slotsForWeekday(yesterday)) {
        // The mark tells displaySlotsForCurrentDay() that this slot is not among today's.
        if (slot.isOvernight() && m < slot.end)
            return slot.asPreviousDay();
    }
    return std::nullopt;
}

std::optional<QDateTime> BranchSchedule::nextOpening(const QDateTime &now) const
{
    std::optional<QDateTime> best;
    // Eight days, not seven: if the one slot is Monday 9:00 and it is Monday 10:00, today's start
    // has passed and the next is found at i = 7.
    for (int i = 0; i <= 7; ++i) {
        const QDate day = now.date().addDays(i);
        for (const ScheduleSlot &slot : slotsForWeekday(day.dayOfWeek())) {
            // Built in the zone of `now`, so the comparison and the day count in nextOpeningText()
            // are made on one clock.
            const QDateTime start = wallTime(now, day, slot.start);
            if (start > now && (!best || start < *best))
                best = start;
        }
    }
    return best;
}

// Lists all of today's slots, not just the current one, as in "9 AM–12 PM, 1:30 PM–5 PM". A slot
// left over from yesterday gives "Until 2 AM" instead, because today's list does not contain it.
QString BranchSchedule::displaySlotsForCurrentDay(const QDateTime &now, const ScheduleSlot &current) const
{
    if (current.fromPreviousDay)
        return QStringLiteral("Until ") + formatMinutes(current.end);
    QStringList parts;
    for (const ScheduleSlot &slot : slotsForWeekday(now.date().dayOfWeek()))
        parts.append(formatMinutes(slot.start) + u'\u2013' + formatMinutes(slot.end));
    return parts.join(QStringLiteral(", "));
}

// Twelve-hour reading of 0 to 1439: 0 gives "12 AM", 720 "12 PM", 810 "1:30 PM".
QString BranchSchedule::formatMinutes(int minutes)
{
    const int hour = minutes / 60;
    const int minute = minutes % 60;
    const int shown = hour % 12 == 0 ? 12 : hour % 12;
    QString text = QString::number(shown);
    // Full hours go without minutes; others are padded to two digits, so 545 reads "9:05 AM".
    if (minute != 0)
        text += u':' + QStringLiteral("%1").arg(minute, 2, 10, QLatin1Char('0'));
    return text + (hour < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

// Counts calendar dates, not spans of 24 hours: at 23:00, an opening at 8:00 the next morning is
// "tomorrow". Both readings must be in the same zone for that.
QString BranchSchedule::nextOpeningText(const QDateTime &now, const QDateTime &next)
{
    const qint64 days = now.date().daysTo(next.date());
    const QString time = LocalTime::formatPattern(next, u"h:mm a");
    if (days == 0)
        return QStringLiteral("Opens today at ") + time;
    if (days == 1)
        return QStringLiteral("Opens tomorrow at ") + time;
    // nextOpening() looks at most seven days ahead, so a weekday is enough; today's own weekday
    // name here means a week from now, as an opening later today was handled above.
    return QStringLiteral("Opens ") + LocalTime::formatPattern(next, u"EEE") + QStringLiteral(" at ") + time;
}

// ---- BranchScheduleStatus -------------------------------------------------------------------

BranchScheduleStatus BranchScheduleStatus::fromBranch(const std::optional<Branch> &branch,
                                                      const bj::object &activeHours, bool loadingHours,
                                                      const std::optional<QString> &brandName,
                                                      std::optional<QDateTime> now)
{
    // The checks below run from the strongest fact to the weakest, and the first that applies
    // returns: no branch, inactive, hours still loading, no usable hours, open, closed.
    // mobileText() matches the beginnings of these labels.
    const QColor grey = QColor::fromRgba(greyTone);
    const QColor green = QColor::fromRgba(greenTone);
    const QColor red = QColor::fromRgba(redTone);
    const QColor accent = AppColors::accent();

    // Without a branch, the brand's name tells the two cases apart: no name yet means data is
    // still on its way, a name means the brand is known and has nothing to show.
    if (!branch) {
        if (!brandName)
            return {QStringLiteral("Loading branch..."), QStringLiteral("Loading branch details"), grey, Icon::store};
        return {QStringLiteral("No branches yet"), QStringLiteral("No branches yet"), grey, Icon::store};
    }
    // Comes before the hours, so an inactive branch never reads as open. The stated reason goes
    // first, then a planned reopening, then a general text.
    if (!branch->isActive()) {
        QString reason = branch->inactiveReason().trimmed();
        if (reason.isEmpty()) {
            if (const std::optional<BranchOpeningReminder> &reminder = branch->branchOpeningReminder())
                reason = QStringLiteral("Scheduled to reopen ")
                    + LocalTime::formatPattern(reminder->reminderAt.toLocalTime(), u"EEE, d MMM • h:mm a");
            else
                reason = QStringLiteral("Branch is inactive");
        }
        return {QStringLiteral("Inactive • ") + reason, QStringLiteral("Inactive. ") + reason, red, Icon::storeOff};
    }
    // Applies while there are no hours at all. Hours already at hand keep giving a status during a
    // reload, so the label does not jump back to "Checking".
    if (loadingHours && activeHours.empty())
        return {QStringLiteral("Checking opening hours..."), QStringLiteral("Checking opening hours"), grey,
                Icon::clock};

    const BranchSchedule schedule(activeHours);
    // Covers missing hours as well as hours in which no weekday yields a slot; without this they
    // would read as "Outside active hours".
    if (!schedule.hasSlots())
        return {QStringLiteral("Active • Opening hours unavailable"), QStringLiteral("Active. Opening hours unavailable"),
                green, Icon::store};

    // The hours are the business's wall-clock hours, so "now" is read on its clock too.
    const QDateTime at = now ? *now : BusinessClock::nowIn(BusinessClock::zoneOf(*branch));
    if (const std::optional<ScheduleSlot> current = schedule.currentSlot(at)) {
        const QString slots = schedule.displaySlotsForCurrentDay(at, *current);
        const QString label = slots.isEmpty() ? QStringLiteral("Open now") : QStringLiteral("Open now • ") + slots;
        return {label, label, green, Icon::store};
    }
    QString label = QStringLiteral("Outside active hours • No upcoming slot");
    if (const std::optional<QDateTime> next = schedule.nextOpening(at))
        label = QStringLiteral("Outside active hours • ") + BranchSchedule::nextOpeningText(at, *next);
    // This is the state drawn in the accent. The colour is fixed into the status here, so a
    // palette change needs the status built again.
    return {label, label, accent, Icon::clock};
}

BranchScheduleStatus BranchScheduleStatus::branchesUnavailable()
{
    return {QStringLiteral("Branches unavailable"), QStringLiteral("Branches unavailable"), QColor::fromRgba(greyTone),
            Icon::storeOff};
}

// Works from the label's wording, so a label changed in fromBranch() or branchesUnavailable() must
// be changed here too. Both "Loading branch..." and "Checking opening hours..." fall through to
// "Checking".
QString BranchScheduleStatus::mobileText() const
{
    if (label == u"No branches yet")
        return QStringLiteral("Set up");
    if (label == u"Branches unavailable")
        return QStringLiteral("Unavailable");
    if (label.startsWith(u"Open now") || label.startsWith(u"Active •"))
        return QStringLiteral("Open");
    if (label.startsWith(u"Inactive") || label.startsWith(u"Outside active hours"))
        return QStringLiteral("Closed");
    return QStringLiteral("Checking");
}

// ---- BranchHeaderSwitcher ---------------------------------------------------------------------

BranchHeaderSwitcher::BranchHeaderSwitcher(QWidget *parent)
    : KitTapTarget(parent)
{
    setObjectName(QStringLiteral("branch-header-switcher"));
    // Makes Qt repaint when the pointer enters or leaves, which the hover fill in paintWide()
    // depends on.
    setAttribute(Qt::WA_Hover);
    // Gives the status, cursor, focus policy and minimum height their first values before an owner
    // sets a real config.
    setConfig({});
    // Some states are drawn in the accent: a new palette shows at once, not at the next config.
    kitFollowAppearance(this, [this] { showStatus(); });
}

void BranchHeaderSwitcher::setConfig(Config config)
{
    m_config = std::move(config);
    // Cursor, focus, hover fill, chip and chevron all follow canChange, so a switcher that cannot
    // change neither looks clickable nor takes keyboard focus.
    setCursor(m_config.canChange ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(m_config.canChange ? Qt::StrongFocus : Qt::NoFocus);
    setMinimumHeight(m_config.compact ? kCompactHeight : kWideHeight);
    showStatus();
}

void BranchHeaderSwitcher::showStatus()
{
    // A known branch outranks a failed load: the unavailable status appears when there is no
    // branch to show.
    m_status = !m_config.branch && m_config.branchesUnavailable
        ? BranchScheduleStatus::branchesUnavailable()
        : BranchScheduleStatus::fromBranch(m_config.branch, m_config.activeHours, m_config.loadingHours,
                                           m_config.brandName);
    // Needs the new status, so it must stay after the assignment.
    applyAccessibility();
    update();
}

QString BranchHeaderSwitcher::titleText() const
{
    if (m_config.branch) {
        const QString name = m_config.branch->name().trimmed();
        // In the compact form a blank name falls through to the brand's name; in the wide form the
        // branch's name is returned as it is, blank or not.
        if (!name.isEmpty() || !m_config.compact)
            return m_config.compact ? name : m_config.branch->name();
    }
    if (m_config.brandName)
        return *m_config.brandName;
    return QStringLiteral("Select branch");
}

QStringList BranchHeaderSwitcher::statusLines() const
{
    // One less than the widget's width, because paintWide() insets the card by half a pixel on
    // each side; each caller of wideText() must pass the same width.
    return m_config.compact ? QStringList() : wideText(width() - 1.0).statusLines;
}

bool BranchHeaderSwitcher::isStatusCut() const
{
    return !m_config.compact && wideText(width() - 1.0).cut;
}

BranchHeaderSwitcher::WideText BranchHeaderSwitcher::wideText(double cardWidth) const
{
    // Chooses the roomiest layout that holds the status, in this order: one line beside the chip,
    // one line under it, two lines, one smaller line, one cut line. Painting, height and tooltip
    // each ask again, so they agree as long as config, width and font are the same.
    WideText text;
    text.statusFont = AppTypography::font(12, 700, this);
    // The status line only while it stays small next to the title.
    if (m_config.compact || 13 * AppTypography::scaleFor(this) >= 20)
        return text;
    const QString &label = m_status.label;
    const QFontMetricsF fm(text.statusFont);
    const double needed = fm.horizontalAdvance(label);
    const double fullWidth = std::max(0.0, cardWidth - kTextLeft - kTextRight);
    // At a card width of 299 the full width is 299 - 52 - 10 = 237; with a chip of 60 pixels, 237
    // - 60 - 8 - 18 = 151 remain beside it.
    const double besideChip = m_config.canChange ? fullWidth - changeChipWidth(this) - kChipGap - kChevronRoom : fullWidth;
    text.statusLines = {label};
    if (needed <= besideChip)
        return text;
    // Set before the next tests, so it holds for each layout that follows: the chip moves up
    // beside the title and the status gets the full width.
    text.underChip = m_config.canChange;
    if (needed <= fullWidth)
        return text;

    // One title line, two status lines and 2 pixels above and below.
    const double twoLineCard = QFontMetricsF(AppTypography::font(14, 800, this)).height() + 2 * fm.height()
        + 2 * kTwoLinePadding;
    // The card and its inset must fit the header row; with larger text they do not, and the status
    // stays on one line.
    if (twoLineCard + 2 * kTwoLineInset <= AppHeaderBar::defaultHeight) {
        const QStringList lines = twoLinesOf(label, fm, fullWidth);
        if (!lines.isEmpty()) {
            text.statusLines = lines;
            text.cardHeight = twoLineCard;
            return text;
        }
    }
    // Too tall for two lines at this text size: one line, a little smaller while that stays
    // readable, else cut with the whole status in the tooltip.
    QFont smaller = text.statusFont;
    // Goes down pixel by pixel, so the first size that fits is the largest one.
    for (int pixels = smaller.pixelSize() - 1; pixels >= kSmallestStatusPixels; --pixels) {
        smaller.setPixelSize(pixels);
        if (QFontMetricsF(smaller).horizontalAdvance(label) <= fullWidth) {
            text.statusFont = smaller;
            return text;
        }
    }
    // Cut at the normal size, not the smallest, since shrinking did not save the text anyway.
    text.statusLines = {fm.elidedText(label, Qt::ElideRight, fullWidth)};
    text.cut = true;
    return text;
}

// Takes the view's own width, without the trailing gap of the widget around it. The result depends
// on the current status, so it is to be asked after setConfig().
int BranchHeaderSwitcher::heightForWidth(int width) const
{
    if (m_config.compact)
        return kCompactHeight;
    const WideText text = wideText(width - 1.0);
    if (text.cardHeight <= 0)
        return kWideHeight;
    // A two-line card of 51.5 needs 53.5 and gives 54; a lower one still gets the usual 52.
    return std::max(kWideHeight, int(std::ceil(text.cardHeight + 2 * kTwoLineInset)));
}

void BranchHeaderSwitcher::applyAccessibility()
{
    // The outcome depends on config, status, width and font, since the width and font decide
    // whether the status is cut; whatever changes one of these must call this again.
    QString spoken;
    if (!m_config.branch)
        spoken = QStringLiteral("Select branch");
    else if (m_config.canChange)
        spoken = QStringLiteral("Change branch. ") + titleText() + QStringLiteral(". ") + m_status.semanticLabel;
    else
        spoken = titleText() + QStringLiteral(". ") + m_status.semanticLabel;
    setAccessibleName(spoken);
    // The phone tile shows one word of the status; the card, all of it unless it had to be cut.
    const bool shownInFull = !m_config.compact && !wideText(width() - 1.0).cut;
    // An empty text removes a tooltip left from an earlier, narrower state.
    setToolTip(shownInFull ? QString() : NativeText::plainToolTip(titleText() + u'\n' + m_status.label));
}

void BranchHeaderSwitcher::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_config.compact)
        paintCompact(p);
    else
        paintWide(p);
}

void BranchHeaderSwitcher::paintWide(QPainter &p)
{
    const QColor tone = m_status.color;
    const WideText text = wideText(width() - 1.0);
    // One line keeps the frame's card; two take the header row's height.
    const double cardHeight = text.cardHeight > 0 ? std::min(text.cardHeight, height() - 1.0) : height() - 9.0;
    // The half-pixel offset puts the one-pixel border on whole pixels, which keeps it sharp under
    // antialiasing.
    const QRectF card(0.5, (height() - cardHeight) / 2, width() - 1.0, cardHeight);
    CardPaint::drawRoundedFace(p, card, 14, QPen(QColor::fromRgba(AppColors::borderLight), 1),
                               underMouse() && m_config.canChange ? AppColors::of(WidgetTones::softFill)
                                                                  : QColor(Qt::white));

    // Shrinks with a low card so that at least 5 pixels stay free above and below.
    const double iconBox = std::min(kIconBox, card.height() - 10);
    const QRectF box(card.left() + 8, card.center().y() - iconBox / 2, iconBox, iconBox);
    p.setPen(Qt::NoPen);
    p.setBrush(toneTint(tone, 0.12));
    p.drawRoundedRect(box, 10, 10);
    paintIcon(p, m_status.icon, box.adjusted(8, 8, -8, -8), tone);

    const QFont titleFont = AppTypography::font(14, 800, this);
    const double titleHeight = QFontMetricsF(titleFont).height();
    const double lineHeight = QFontMetricsF(text.statusFont).height();
    // Top of the whole text block, centred as one. With large text the list of status lines is
    // empty and the title alone is centred.
    double y = card.center().y() - (titleHeight + lineHeight * text.statusLines.size()) / 2;

    const double textRight = card.right() - kTextRight;
    double right = textRight;
    if (m_config.canChange) {
        // Beside the title when the status runs under it, else in the card's middle.
        const double middle = text.underChip ? y + titleHeight / 2 : card.center().y();
        // Beside the title the chip is held to the title's height plus 2, so a 19 pixel title
        // gives 21 and the chip keeps off the status line under it.
        const double chipHeight = text.underChip ? std::min(24.0, titleHeight + 2) : 24.0;
        paintChevronDown(p, QPointF(right - 6, middle), 10, QColor::fromRgba(AppColors::textMuted));
        // `right` moves left past each piece drawn, chevron first, then chip and gap; what remains
        // is the title's room.
        right -= kChevronRoom;
        const double chipWidth = changeChipWidth(this);
        const QRectF chipRect(right - chipWidth, middle - chipHeight / 2, chipWidth, chipHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(AppColors::placeholderFill));
        p.drawRoundedRect(chipRect, chipHeight / 2, chipHeight / 2);
        p.setPen(QColor::fromRgba(AppColors::textSecondary));
        p.setFont(changeChipFont(this));
        p.drawText(chipRect, Qt::AlignCenter, QStringLiteral("Change"));
        right = chipRect.left() - kChipGap;
    }

    const double left = box.right() + 10;
    const double titleWidth = std::max(0.0, right - left);
    p.setFont(titleFont);
    p.setPen(QColor::fromRgba(AppColors::textDark));
    p.drawText(QRectF(left, y, titleWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(titleFont).elidedText(titleText(), Qt::ElideRight, titleWidth));
    y += titleHeight;
    // Under the chip the status may run to the card's text margin; beside it, it ends where the
    // title does.
    const double statusWidth = std::max(0.0, (text.underChip ? textRight : right) - left);
    p.setFont(text.statusFont);
    p.setPen(tone);
    for (const QString &line : text.statusLines) {
        p.drawText(QRectF(left, y, statusWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

void BranchHeaderSwitcher::paintCompact(QPainter &p)
{
    const QColor tone = m_status.color;
    const double circle = 28;
    const QRectF circleRect(width() / 2.0 - circle / 2, 3, circle, circle);
    p.setPen(Qt::NoPen);
    p.setBrush(toneTint(tone, 0.14));
    p.drawEllipse(circleRect);
    paintIcon(p, m_status.icon, circleRect.adjusted(7, 7, -7, -7), tone);
    p.setBrush(tone);
    p.setPen(QPen(QColor(Qt::white), 1.5));
    // The dot repeats the tone at the circle's upper right and sticks out one pixel past it; the
    // white pen separates the two.
    p.drawEllipse(QRectF(circleRect.right() - 8, circleRect.top() - 1, 9, 9));

    const QFont font = AppTypography::font(10, 800, this);
    const QFontMetricsF fm(font);
    const QString text = m_status.mobileText();
    const double chevron = m_config.canChange ? 9 : 0;
    const double textWidth = std::min(fm.horizontalAdvance(text), width() - chevron - 2.0);
    // Text and chevron are centred as one group: at a width of 60, with a text of 28 and 9 for the
    // chevron, the text starts at 11.5.
    const double startX = (width() - textWidth - chevron) / 2;
    const QRectF textRect(startX, circleRect.bottom() + 2, textWidth, fm.height());
    p.setFont(font);
    p.setPen(tone);
    p.drawText(textRect, Qt::AlignCenter, fm.elidedText(text, Qt::ElideRight, textWidth));
    if (m_config.canChange)
        paintChevronDown(p, QPointF(textRect.right() + 5, textRect.center().y()), 6, tone);
}

// Accepting the left press makes this widget receive the release too. Other presses go to QWidget,
// which ignores them and so lets them reach the parent.
void BranchHeaderSwitcher::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_config.canChange)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void BranchHeaderSwitcher::resizeEvent(QResizeEvent *event)
{
    // A new width can change whether the status is cut, and with it the tooltip.
    KitTapTarget::resizeEvent(event);
    applyAccessibility();
}

void BranchHeaderSwitcher::changeEvent(QEvent *event)
{
    // A font change alters the measured widths in the same way as a resize, and the drawing as
    // well.
    if (event->type() == QEvent::FontChange) {
        applyAccessibility();
        update();
    }
    QWidget::changeEvent(event);
}

void BranchHeaderSwitcher::openPicker()
{
    // One picker at a time: a second press while it is open does nothing until the coroutine below
    // clears the flag.
    if (!m_config.canChange || m_pickerOpen)
        return;
    // The root navigator is preferred; the one around this widget is the fallback. Both are tried
    // before the page is created, so no page is left without a navigator to go to.
    AppNavigator *navigator = rootNavigatorKey().currentState();
    if (!navigator)
        navigator = AppNavigator::of(this);
    if (!navigator)
        return;
    const std::optional<QString> shownId = m_config.branch ? std::optional<QString>(m_config.branch->id()) : std::nullopt;
    QWidget *page = PageFactories::branchPicker(shownId);
    const QVariant argument = shownId ? QVariant(*shownId) : QVariant();
    m_pickerOpen = true;
    QPointer<BranchHeaderSwitcher> self(this);
    // Captures nothing and takes everything as parameters: those are copied into the coroutine's
    // frame, while captures would vanish with the lambda when openPicker() returns.
    auto run = [](QPointer<BranchHeaderSwitcher> self, QPointer<AppNavigator> navigator, QWidget *page,
                  QVariant argument, std::optional<QString> shownId) -> QCoro::Task<void> {
        auto pushed = navigator->pushForResult(page, RouteSettings{QStringLiteral("/select-branch"), argument});
        const QVariant result = co_await std::move(pushed);
        // The switcher may have been destroyed while the picker was open.
        if (!self)
            co_return;
        // Cleared before the result is looked at, so a cancelled picker can be opened again.
        self->m_pickerOpen = false;
        // Requires exactly a Branch; closing the picker with no result or another type changes
        // nothing.
        if (!result.canConvert<Branch>() || result.metaType() != QMetaType::fromType<Branch>())
            co_return;
        const Branch picked = result.value<Branch>();
        // Compares with the branch shown when the picker opened; choosing it again sends no
        // signal.
        if (shownId && picked.id() == *shownId)
            co_return;
        Q_EMIT self->branchPicked(picked);
    };
    auto task = run(self, navigator, page, argument, shownId);
    runDetached(std::move(task), "opening the branch picker");
}

// ---- GlobalBranchHeaderSwitcher ---------------------------------------------------------------

GlobalBranchHeaderSwitcher::GlobalBranchHeaderSwitcher(bool compact, int width, int trailingGap, QWidget *parent)
    : QWidget(parent), m_compact(compact), m_width(width), m_trailingGap(trailingGap), m_view(new BranchHeaderSwitcher(this))
{
    setObjectName(QStringLiteral("global-branch-header-switcher"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    connect(m_view, &BranchHeaderSwitcher::branchPicked, this, &GlobalBranchHeaderSwitcher::selectBranch);

    BranchService &branches = BranchService::instance();
    RestaurantBrandService &brands = RestaurantBrandService::instance();
    // Starts from what the service already holds, since the stream connected below reports later
    // changes.
    m_branches = branches.branches();
    syncSelectedBranch();
    connect(branches.branchesStream(), &BranchService::branchesPublished, this,
            &GlobalBranchHeaderSwitcher::handleBranches);
    connect(brands.brandsStream(), &RestaurantBrandService::brandsPublished, this,
            &GlobalBranchHeaderSwitcher::handleBrands);
    // Failure changes no branch data, but rebuild() reads hasLoadFailed() and can then show the
    // unavailable status.
    connect(&branches, &BranchService::loadFailed, this, &GlobalBranchHeaderSwitcher::rebuild);
    // Another text size may need another height.
    kitFollowAppearance(this, [this] { rebuild(); });
    rebuild();
    if (m_selectedBranch)
        loadActiveHours(*m_selectedBranch);
}

GlobalBranchHeaderSwitcher::~GlobalBranchHeaderSwitcher()
{
    // A request still running finds a newer generation and drops its answer.
    ++m_hoursGeneration;
}

// Needs the right to select and something to select: two branches, two brands, or no branch chosen
// yet.
bool GlobalBranchHeaderSwitcher::canChange() const
{
    return AdminAccess::canSelectBranch()
        && (m_branches.size() >= 2 || RestaurantBrandService::instance().brands().size() >= 2 || !m_selectedBranch);
}

void GlobalBranchHeaderSwitcher::handleBranches(const QList<Branch> &branches)
{
    // Read before the sync, which overwrites the selected branch.
    const std::optional<QString> previousId = m_selectedBranch ? std::optional<QString>(m_selectedBranch->id()) : std::nullopt;
    m_branches = branches;
    syncSelectedBranch();
    rebuild();
    // Hours are requested when the shown branch is new, not each time the same branch is published
    // again.
    if (m_selectedBranch && (!previousId || m_selectedBranch->id() != *previousId))
        loadActiveHours(*m_selectedBranch);
}

void GlobalBranchHeaderSwitcher::handleBrands()
{
    syncSelectedBranch();
    rebuild();
}

// Brings the shown branch in line with the brand's branches and the service's selection: the
// selected one if it is in the filtered list, else the first. With an empty list, branch and hours
// are cleared together.
void GlobalBranchHeaderSwitcher::syncSelectedBranch()
{
    RestaurantBrandService &brands = RestaurantBrandService::instance();
    const QList<Branch> filtered = BrandBranchScope::filterBranches(m_branches, brands.brands(), brands.selectedBrandIdForApi());
    if (filtered.isEmpty()) {
        m_selectedBranch.reset();
        m_activeHours = bj::object();
        m_loadingHours = false;
        return;
    }
    const QString wanted = BranchService::instance().selectedBranchIdForApi().value_or(QString()).trimmed();
    auto found = std::find_if(filtered.cbegin(), filtered.cend(), [&wanted](const Branch &b) { return b.id() == wanted; });
    const Branch chosen = found != filtered.cend() ? *found : filtered.first();
    const bool sameAsShown = m_selectedBranch && m_selectedBranch->id() == chosen.id();
    // Keeps hours that were loaded separately when the same branch arrives again without any of
    // its own; a plain assignment would blank them on each refresh.
    if (!sameAsShown || !chosen.activeHours().empty() || m_activeHours.empty())
        m_activeHours = chosen.activeHours();
    m_selectedBranch = chosen;
    // The fallback was shown instead of the stored selection, so the service has to be told.
    if (wanted != chosen.id())
        followSelection(chosen.id());
}

// The call is bound to `this`, so Qt drops it if the widget is destroyed first and the captured
// pointer is not used afterwards.
void GlobalBranchHeaderSwitcher::followSelection(const QString &branchId)
{
    // Never inside a paint, a layout or another listener's notice: the selection change runs
    // from the event loop, and only while this branch is still the one shown and not selected.
    QMetaObject::invokeMethod(
        this,
        [this, branchId] {
            if (!m_selectedBranch || m_selectedBranch->id() != branchId)
                return;
            if (BranchService::instance().selectedBranchIdForApi().value_or(QString()).trimmed() == branchId)
                return;
            BranchService::instance().selectBranch(*m_selectedBranch);
        },
        Qt::QueuedConnection);
}

// Shows the picked branch at once with the hours it carries, without waiting for the service to
// publish, then asks for the current hours.
void GlobalBranchHeaderSwitcher::selectBranch(const Branch &branch)
{
    if (m_selectedBranch && m_selectedBranch->id() == branch.id())
        return;
    BranchService::instance().selectBranch(branch);
    m_selectedBranch = branch;
    m_activeHours = branch.activeHours();
    m_loadingHours = true;
    rebuild();
    loadActiveHours(branch);
}

void GlobalBranchHeaderSwitcher::loadActiveHours(const Branch &branch)
{
    // Each request takes the next number. If A is asked as 5 and B as 6, A's late answer finds 6
    // and is dropped.
    const quint64 generation = ++m_hoursGeneration;
    m_activeHours = branch.activeHours();
    m_loadingHours = true;
    rebuild();

    auto run = [](QPointer<GlobalBranchHeaderSwitcher> self, quint64 generation, QString branchId) -> QCoro::Task<void> {
        std::optional<bj::object> hours;
        try {
            auto read = BranchService::instance().getBranchActiveHours(branchId);
            hours = co_await std::move(read);
        } catch (...) {
            // Any error ends up as "no hours", so the code after it runs for failures too.
            hours.reset();
        }
        // The id is checked besides the number because syncSelectedBranch() can change or clear
        // the branch without starting a request. A dropped answer leaves the loading flag alone.
        if (!self || self->m_hoursGeneration != generation || !self->m_selectedBranch
            || self->m_selectedBranch->id() != branchId)
            co_return;
        // A failure keeps the branch's own hours; nothing is shown to the user.
        if (hours)
            self->m_activeHours = *hours;
        // Also reached after a failure, otherwise the status could stay at "Checking opening
        // hours...".
        self->m_loadingHours = false;
        self->rebuild();
    };
    auto task = run(QPointer<GlobalBranchHeaderSwitcher>(this), generation, branch.id());
    runDetached(std::move(task), "loading the branch's opening hours");
}

void GlobalBranchHeaderSwitcher::rebuild()
{
    RestaurantBrandService &brands = RestaurantBrandService::instance();
    // With neither a branch nor a brand there is nothing to name, so the widget takes no room in
    // the header.
    if (!m_selectedBranch && brands.brands().isEmpty()) {
        m_view->hide();
        setFixedSize(0, 0);
        return;
    }
    BranchHeaderSwitcher::Config config;
    config.branch = m_selectedBranch;
    if (const std::optional<RestaurantBrand> brand = brands.selectedBrand())
        config.brandName = brand->name();
    config.activeHours = m_activeHours;
    config.loadingHours = m_loadingHours;
    config.compact = m_compact;
    config.canChange = canChange();
    // Set when loading failed and no branch is at hand; an empty list without a failure gets the
    // ordinary texts.
    config.branchesUnavailable = !m_selectedBranch && m_branches.isEmpty() && BranchService::instance().hasLoadFailed();
    m_view->setConfig(std::move(config));
    // Undoes the zero size that the hidden state fixed as both minimum and maximum.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setFixedWidth(m_width + m_trailingGap);
    // Must follow setConfig(), as the height depends on the new status.
    const int viewHeight = m_view->heightForWidth(m_width);
    setMinimumHeight(viewHeight);
    // The layout may not have given this widget its new height yet, so the view gets at least what
    // it needs; resizeEvent() corrects it later. The trailing gap stays outside the view.
    m_view->setGeometry(0, 0, m_width, std::max(height(), viewHeight));
    m_view->show();
    updateGeometry();
}

QSize GlobalBranchHeaderSwitcher::sizeHint() const
{
    // Asks isHidden(), not isVisible(): a view that was shown counts even while its window is not
    // on screen, so the layout gets the right size beforehand.
    if (m_view->isHidden())
        return QSize(0, 0);
    return QSize(m_width + m_trailingGap, m_view->heightForWidth(m_width));
}

void GlobalBranchHeaderSwitcher::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The view fills the height the header gives, and paintWide() centres the card in it.
    if (!m_view->isHidden())
        m_view->setGeometry(0, 0, m_width, height());
}
