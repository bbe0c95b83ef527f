#pragma once

// The schedule of one item or category discount while its editor is open: optional start and
// end instants, an optional weekly recurrence, and what the user changed since the editor was
// filled. It builds the schedule keys of the editor's save body.

#include "app_export.h"
#include "models/discount_recurrence.h"
#include "utils/json/json.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

// One date of the schedule as text: an ISO 8601 date-time with a zone designator, or empty for
// no limit. Texts from the back end stay exactly as sent.
class APP_EXPORT DiscountScheduleDateField : public QObject
{
    Q_OBJECT
public:
    explicit DiscountScheduleDateField(QObject *parent = nullptr);
    QString text() const { return m_text; }
    // Tells textChanged only when the text differs.
    void setText(const QString &text);

Q_SIGNALS:
    void textChanged(const QString &text);

private:
    QString m_text;
};

enum class DiscountDateBound { start,
                               end };

// Full mode (either flag): the whole schedule is written. Otherwise only what changed.
struct DiscountSchedulePayloadOptions {
    bool creating = false;
    bool replacement = false;
};

class APP_EXPORT DiscountScheduleController : public QObject
{
    Q_OBJECT
public:
    explicit DiscountScheduleController(QObject *parent = nullptr);

    // Null after dispose().
    DiscountScheduleDateField *startField() const { return m_start; }
    DiscountScheduleDateField *endField() const { return m_end; }
    DiscountScheduleDateField *field(DiscountDateBound bound) const;
    QString startText() const;
    QString endText() const;

    bool datesDirty() const { return m_datesDirty; }
    bool datesCleared() const { return m_datesCleared; }
    bool recurrenceDirty() const { return m_recurrenceDirty; }
    const std::optional<DiscountRecurrence> &recurrence() const { return m_recurrence; }

    // Fills from an item or category map ("discountStartsAt", "discountEndsAt",
    // "discountRecurrence") and resets the flags. Only the fields tell their listeners. An
    // unreadable "discountRecurrence" (a "rules" that is no list) throws
    // DiscountRecurrenceFormatError and leaves the controller as it was.
    void hydrate(const bj::object &map);
    // Stores the recurrence (none: switched off), marks it changed and tells `changed`.
    void setRecurrence(std::optional<DiscountRecurrence> recurrence);
    // A picked date: the text goes into that field; dates changed, not cleared.
    void pick(DiscountDateBound bound, const QString &text);
    // Empties one field, or both with no bound; dates changed, cleared when both are empty.
    void clear(std::optional<DiscountDateBound> bound = std::nullopt);

    // The schedule keys to merge into the save body, or DiscountRecurrenceFormatError with the
    // user text. Changes nothing, so a failed save can be retried.
    bj::object payload(DiscountSchedulePayloadOptions options = {}) const;

    // Releases the start field, then the end field, then (later) the controller itself.
    void dispose();

Q_SIGNALS:
    // After each change of the recurrence.
    void changed();

private:
    QPointer<DiscountScheduleDateField> m_start;
    QPointer<DiscountScheduleDateField> m_end;
    bool m_datesDirty = false;
    bool m_datesCleared = false;
    std::optional<DiscountRecurrence> m_recurrence;
    bool m_recurrenceDirty = false;
};
