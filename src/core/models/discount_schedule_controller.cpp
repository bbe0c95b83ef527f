/*
 * Holds one discount's start and end texts, its recurrence and the flags for what changed, and
 * turns them into the schedule keys of a save body. hydrate() loads a stored map and resets the
 * flags, pick(), clear() and setRecurrence() record edits, and payload() reads the result without
 * altering it. Date texts are kept as given and parsed only in payload(), so a bad date shows up
 * as an exception at save time. A text set straight on a field leaves the flags alone, so user
 * edits must go through pick() or clear() to reach a partial save.
 */
#include "models/discount_schedule_controller.h"

#include "utils/helper/local_time.h"
#include "utils/rider_timeline_calendar.h"

#include <QRegularExpression>

namespace {

// A stated offset or "Z" at the very end: "+05:00", "Z" or "z". \z, not $, so a trailing
// newline does not pass.
bool scheduleHasZoneDesignator(const QString &text)
{
    // The colon is required: "+05:00" matches, while "+0500" and the tail of a bare "2025-01-31"
    // do not.
    static const QRegularExpression pattern(QStringLiteral("(Z|[+-][0-9]{2}:[0-9]{2})\\z"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(text).hasMatch();
}

// The instant of one field's text, none for an empty one. Parsed to the microsecond: a
// full-mode resend of "….000123Z" keeps its six digits.
std::optional<LocalTime::Microseconds> scheduleInstant(const DiscountScheduleDateField *field)
{
    const QString text = field ? field->text().trimmed() : QString();
    if (text.isEmpty())
        return std::nullopt;
    // Checked before parsing, so a date without a zone gets its own message instead of the general
    // one below.
    if (!scheduleHasZoneDesignator(text))
        throw DiscountRecurrenceFormatError("Discount dates need a timezone, e.g. +05:00 or Z.");
    const std::optional<LocalTime::IsoDateTime> parsed = LocalTime::parseIso8601(text);
    const std::optional<LocalTime::Microseconds> instant = parsed ? parsed->instant() : std::nullopt;
    if (!instant)
        throw DiscountRecurrenceFormatError("Enter a valid discount date and time.");
    return instant;
}

// A missing bound becomes an explicit JSON null, so the key is still written.
bj::value scheduleInstantValue(const std::optional<LocalTime::Microseconds> &instant)
{
    return instant ? jval(LocalTime::toIso8601Utc(*instant)) : bj::value(nullptr);
}

} // namespace

DiscountScheduleDateField::DiscountScheduleDateField(QObject *parent)
    : QObject(parent) { }

void DiscountScheduleDateField::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged(m_text);
}

DiscountScheduleController::DiscountScheduleController(QObject *parent)
    : QObject(parent), m_start(new DiscountScheduleDateField(this)), m_end(new DiscountScheduleDateField(this))
{
}

DiscountScheduleDateField *DiscountScheduleController::field(DiscountDateBound bound) const
{
    return bound == DiscountDateBound::start ? m_start.data() : m_end.data();
}

QString DiscountScheduleController::startText() const
{
    return m_start ? m_start->text() : QString();
}

QString DiscountScheduleController::endText() const
{
    return m_end ? m_end->text() : QString();
}

void DiscountScheduleController::hydrate(const bj::object &map)
{
    // Read into a local first because this can throw; no member has been touched yet at that
    // point.
    std::optional<DiscountRecurrence> recurrence = DiscountRecurrence::fromMap(map.if_contains("discountRecurrence"));
    const auto dateText = [&map](std::string_view key) {
        const bj::value *value = map.if_contains(key);
        return value ? jsonread::text(value) : QString();
    };
    // Flags and recurrence are settled before the texts, since setText() emits textChanged and a
    // listener may read them back.
    m_datesDirty = false;
    m_datesCleared = false;
    m_recurrence = std::move(recurrence);
    m_recurrenceDirty = false;
    if (m_start)
        m_start->setText(dateText("discountStartsAt"));
    if (m_end)
        m_end->setText(dateText("discountEndsAt"));
}

void DiscountScheduleController::setRecurrence(std::optional<DiscountRecurrence> recurrence)
{
    m_recurrence = std::move(recurrence);
    m_recurrenceDirty = true;
    Q_EMIT changed();
}

void DiscountScheduleController::pick(DiscountDateBound bound, const QString &text)
{
    m_datesDirty = true; // before the field tells its listeners
    m_datesCleared = false;
    if (DiscountScheduleDateField *target = field(bound))
        target->setText(text);
}

void DiscountScheduleController::clear(std::optional<DiscountDateBound> bound)
{
    const bool clearsStart = !bound || *bound == DiscountDateBound::start;
    const bool clearsEnd = !bound || *bound == DiscountDateBound::end;
    // The flags first: the fields' listeners read them when the texts change.
    m_datesDirty = true;
    // Worked out from the texts before they are emptied. With both dates filled, clearing the
    // start gives false because the end still has text; clearing the end afterwards gives true.
    m_datesCleared = (clearsStart || startText().isEmpty()) && (clearsEnd || endText().isEmpty());
    if (clearsStart && m_start)
        m_start->setText(QString());
    if (clearsEnd && m_end)
        m_end->setText(QString());
}

bj::object DiscountScheduleController::payload(DiscountSchedulePayloadOptions options) const
{
    const bool full = options.creating || options.replacement;
    bj::object out;

    if (full || m_datesDirty) {
        // Full mode skips this shortcut and writes both date keys as null instead.
        if (!full && m_datesCleared) {
            out["clearDiscountSchedule"] = true;
        } else {
            const std::optional<LocalTime::Microseconds> start = scheduleInstant(m_start);
            const std::optional<LocalTime::Microseconds> end = scheduleInstant(m_end);
            // Instants are compared, not texts: 10:00+05:00 and 05:00Z on one day are equal, and
            // an equal end is refused.
            if (start && end && *end <= *start)
                throw DiscountRecurrenceFormatError("Discount end must be after its start.");
            // With one bound set, a partial save still writes both keys, the other one as null.
            if (full || start || end) {
                out["discountStartsAt"] = scheduleInstantValue(start);
                out["discountEndsAt"] = scheduleInstantValue(end);
            } else {
                // Reached when the dates were changed without clear() but both texts are blank,
                // for example after pick() with an empty text.
                out["clearDiscountSchedule"] = true;
            }
        }
    }

    if (full || m_recurrenceDirty) {
        if (!m_recurrence) {
            if (full)
                out["discountRecurrence"] = nullptr;
            else
                out["clearDiscountRecurrence"] = true;
        } else {
            m_recurrence->validate();
            try {
                // Called only for the exception it throws on an unknown zone; the result is
                // dropped. The error is turned into the type whose message reaches the user.
                RiderTimelineCalendar::zone(m_recurrence->timezone);
            } catch (const UnknownTimeZoneError &) {
                throw DiscountRecurrenceFormatError("Choose a valid IANA timezone, such as Asia/Karachi.");
            }
            out["discountRecurrence"] = m_recurrence->toMap();
        }
    }
    return out;
}

// The QPointers turn null once the fields are deleted, so startText() and endText() then return
// empty texts. deleteLater() keeps the controller itself alive until the event loop handles the
// deletion.
void DiscountScheduleController::dispose()
{
    delete m_start.data();
    delete m_end.data();
    deleteLater();
}
