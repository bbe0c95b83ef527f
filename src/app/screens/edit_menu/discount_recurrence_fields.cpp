/*
 * Edits the weekly repetition of a discount: a time zone and a list of windows, each with weekdays
 * and optional hours. The fields never change their own data. A click copies the current
 * recurrence, edits the copy and gives it to the owner's callback, and the controls follow once
 * the owner passes the new value to setState(), which rebuilds them all. Time and zone are picked
 * in dialogs awaited by coroutines, which check afterwards that the widget and the window still
 * exist. The zone dialog accepts a name only if the calendar knows it.
 */
#include "screens/edit_menu/discount_recurrence_fields.h"

#include "navigation/app_navigator.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "utils/helper/time_helper.h"
#include "utils/rider_timeline_calendar.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/line_icons.h"
#include "widgets/onboarding_panel.h"
#include "widgets/schedule_time_picker.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_dialog.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr QRgb recurrenceErrorRed = AppColors::danger;

// A clickable row made of other widgets: its size is its layout's, its children let the
// clicks through.
class RecurrenceRowButton : public QAbstractButton
{
public:
    explicit RecurrenceRowButton(QWidget *parent = nullptr)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    // The layout decides the size; 40 by 24 is used only while no layout has been set.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(40, 24); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }
    // Only marks the child; the caller still has to add it to the layout. A child that handles the
    // mouse itself, such as the toggle pill, would otherwise take the press and the row would not
    // report a click.
    void addPassive(QWidget *child) { child->setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    // Draws nothing but the focus ring. A row that wants a background sets a style sheet together
    // with WA_StyledBackground, and Qt paints that before this runs.
    void paintEvent(QPaintEvent *) override
    {
        if (!hasFocus())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::accent(), 1.5));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
};

// The zone name on at most two lines, the second cut with an ellipsis.
class RecurrenceZoneLabel : public QWidget
{
public:
    RecurrenceZoneLabel(const QString &text, QWidget *parent)
        : QWidget(parent), m_text(text)
    {
        setObjectName(QStringLiteral("discount-recurrence-zone-text"));
        AppTypography::apply(this, 13, 700);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    QString text() const { return m_text; }
    // The height depends on the current width: a 200 px text asks for two lines at a width of 150
    // and for one at 220. The floor of 120 stops a label that has not been laid out yet from
    // asking for a second line too early.
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        const int lines = fm.horizontalAdvance(m_text) > std::max(width(), 120) ? 2 : 1;
        return {fm.horizontalAdvance(m_text), fm.lineSpacing() * lines};
    }
    QSize minimumSizeHint() const override { return {40, QFontMetrics(font()).lineSpacing()}; }

protected:
    // The size hint is computed from the width, so the layout has to ask for it again after each
    // resize.
    void resizeEvent(QResizeEvent *) override { updateGeometry(); }
    // QTextLayout is used only to find the line breaks; the text itself is drawn with drawText()
    // so that the last line can be elided.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(QColor::fromRgba(AppColors::textDark));
        const QFontMetrics fm(font());
        QTextLayout layout(m_text, font());
        layout.beginLayout();
        double y = 0;
        for (int line = 0; line < 2; ++line) {
            QTextLine textLine = layout.createLine();
            if (!textLine.isValid())
                break;
            textLine.setLineWidth(width());
            const QString part = m_text.mid(textLine.textStart());
            // This is the final line, either because it is the second or because the text ends in
            // it. It gets all the remaining text, and elidedText() shortens that only if it is too
            // wide.
            if (line == 1 || textLine.textStart() + textLine.textLength() >= m_text.size()) {
                p.drawText(QPointF(0, y + fm.ascent()), fm.elidedText(part, Qt::ElideRight, width()));
                break;
            }
            p.drawText(QPointF(0, y + fm.ascent()), part.left(textLine.textLength()));
            y += fm.lineSpacing();
        }
        layout.endLayout();
    }

private:
    QString m_text;
};

// Plain text is forced so that a label showing data, such as the zone name, is never read as
// markup. Wrapping is on by default, and callers that need a single line turn it off.
QLabel *recurrenceLabel(const QString &text, double size, int weight, QRgb color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(QColor::fromRgba(color).name()));
    AppTypography::apply(label, size, weight);
    return label;
}

// A row with a label and an on/off pill that flips as a whole.
RecurrenceRowButton *recurrenceToggleRow(const QString &key, std::optional<LineIcon> icon, const QString &text,
                                         double textSize, bool on, bool enabled, QWidget *parent)
{
    auto *row = new RecurrenceRowButton(parent);
    row->setObjectName(key);
    row->setAccessibleName(text);
    // The row does not hold the on/off state. It shows the value given at construction, and a
    // click leads to a rebuild with the new one.
    row->setCheckable(false);
    row->setEnabled(enabled);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(2, 2, 2, 2);
    h->setSpacing(8);
    if (icon) {
        auto *glyph = kitAccentIconView(*icon, 18, row);
        row->addPassive(glyph);
        h->addWidget(glyph);
    }
    auto *label = recurrenceLabel(text, textSize, 800, AppColors::textDark, row);
    label->setWordWrap(false);
    row->addPassive(label);
    h->addWidget(label);
    h->addStretch(1);
    // The pill gets no callback and lets clicks through, so it is just a picture of the state; the
    // row's clicked signal is the one to connect to.
    auto *pill = new ActiveTogglePill(on, nullptr, ActiveTogglePill::Style{.width = 46, .height = 24}, row);
    pill->setObjectName(key + QStringLiteral("-pill"));
    pill->setTapEnabled(enabled);
    row->addPassive(pill);
    h->addWidget(pill);
    return row;
}

// Both branches fill all placeholders in one arg() call but number them differently: the padding
// is %3 in the highlighted style and %1 in the plain one. Keep the order of the arguments in step
// when editing either.
QString recurrenceButtonStyle(bool highlighted, const QString &padding = QStringLiteral("4px 8px"))
{
    const QColor accent = AppColors::accent();
    if (highlighted)
        return QStringLiteral("QPushButton, QToolButton { background: %1; color: %4; border: 1px solid %2; "
                              "border-radius: 8px; padding: %3; }"
                              "QPushButton:disabled, QToolButton:disabled { color: %5; }")
            .arg(AppColors::over(accent, 0.18).name(), accent.name(), padding, AppColors::css(AppColors::textDark),
                 AppColors::css(AppColors::textSubtle));
    return QStringLiteral("QPushButton, QToolButton { background: white; color: %2; border: 1px solid %3; "
                          "border-radius: 8px; padding: %1; }"
                          "QPushButton:disabled, QToolButton:disabled { color: %4; }")
        .arg(padding, AppColors::css(AppColors::textBody), AppColors::css(AppColors::borderLight), AppColors::css(AppColors::textSubtle));
}

// Finds the time the picker opens with. With nothing stored it is 09:00 for a start and 18:00 for
// an end. Otherwise hour and minute are repaired separately: "14:30" stays 14:30, "7" gives 07:00,
// and "25:10" gives 09:10. A bad hour falls back to 9 for an end time too.
QTime recurrenceInitialTime(const std::optional<QString> &stored, bool start)
{
    if (!stored)
        return start ? QTime(9, 0) : QTime(18, 0);
    const QStringList parts = stored->split(u':');
    bool hourOk = false;
    bool minuteOk = false;
    int hour = parts.value(0).toInt(&hourOk);
    int minute = parts.size() > 1 ? parts.value(1).toInt(&minuteOk) : 0;
    if (!hourOk || hour < 0 || hour > 23)
        hour = 9;
    if (!minuteOk || minute < 0 || minute > 59)
        minute = 0;
    return QTime(hour, minute);
}

// The starting point of every new window: all seven days and no times, which the editor shows as
// "All day".
DiscountRecurrenceRule recurrenceAllWeek()
{
    return DiscountRecurrenceRule{DiscountRecurrence::weekdays(), std::nullopt, std::nullopt};
}

} // namespace

// ---- Weekday chips ------------------------------------------------------------------------

DiscountWeekdayChips::DiscountWeekdayChips(const QStringList &selected, bool enabled,
                                           std::function<void(QString day)> onTap, QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // One chip per weekday, in the order of weekdays(); place() depends on that order for the
    // positions.
    for (const QString &day : DiscountRecurrence::weekdays()) {
        const QString lower = day.toLower();
        auto *chip = new QToolButton(this);
        chip->setObjectName(lower);
        chip->setCheckable(true);
        chip->setChecked(selected.contains(day));
        chip->setEnabled(enabled);
        chip->setAccessibleName(lower);
        chip->setToolTip(lower);
        // The short form used by place(): "monday" becomes "M" + "on" = "Mon". It is kept as a
        // property because the visible text may be cut further.
        chip->setProperty("fullLabel", QString(lower.left(1).toUpper() + lower.mid(1, 2)));
        // The style is fixed from the checked state at construction. A click changes the look only
        // when the owner builds new chips from the changed days.
        chip->setStyleSheet(recurrenceButtonStyle(chip->isChecked(), QStringLiteral("0px")));
        AppTypography::apply(chip, 12, 700);
        // onTap is called without a check, so the chips must be given a callable. It receives the
        // name as weekdays() spells it, not the lower-case object name.
        connect(chip, &QToolButton::clicked, this, [onTap, day](bool) { onTap(day); });
        m_chips.append(chip);
    }
}

// Fits chips of at least 30 px (times the text scale) with gaps of 4. Adding 4 to the width pays
// for the gap that the last chip lacks: 234 px gives 238 / 34 = 7 chips, 200 px gives 204 / 34 =
// 6. The lower limit of 1 keeps the divisions by this number valid at zero width.
int DiscountWeekdayChips::chipsPerRow(double width, double scale)
{
    return std::clamp(int(std::floor((width + 4) / (30 * scale + 4))), 1, 7);
}

double DiscountWeekdayChips::scale() const
{
    return AppTypography::scaleFor(this);
}

double DiscountWeekdayChips::chipHeight() const
{
    return std::round(32 * scale());
}

// The row count is rounded up: seven chips at six per row give (7 + 5) / 6 = 2 rows, so at scale 1
// the height is 2 * 32 + 4 = 68.
int DiscountWeekdayChips::heightForWidth(int width) const
{
    const int perRow = chipsPerRow(width, scale());
    const int rows = (int(m_chips.size()) + perRow - 1) / perRow;
    return int(rows * chipHeight() + (rows - 1) * 4);
}

QSize DiscountWeekdayChips::sizeHint() const
{
    // Prefers one row with room for three-letter labels: at scale 1 that is 7 * 46 + 6 * 4 = 346
    // px wide and 32 high.
    const int width = int(7 * (46 * scale()) + 6 * 4);
    return {width, heightForWidth(width)};
}

QSize DiscountWeekdayChips::minimumSizeHint() const
{
    // One chip is enough as a minimum, because place() wraps the rest into further rows.
    return {int(30 * scale()), int(chipHeight())};
}

void DiscountWeekdayChips::resizeEvent(QResizeEvent *)
{
    place();
}

// Sets the chip positions by hand, since the number per row changes with the width. The chips
// share the full width of a row, so they grow beyond 30 px when there is space.
void DiscountWeekdayChips::place()
{
    const double s = scale();
    const int perRow = chipsPerRow(width(), s);
    const double chipWidth = (width() - (perRow - 1) * 4.0) / perRow;
    const double h = chipHeight();
    for (int i = 0; i < m_chips.size(); ++i) {
        const int row = i / perRow;
        const int column = i % perRow;
        QToolButton *chip = m_chips[i];
        const double x = column * (chipWidth + 4);
        // Both edges are rounded and the width is their difference, so rounding errors do not add
        // up along the row. At 240 px a chip is 30.86 wide: the second runs from 35 to 66 and the
        // third starts at 70, which keeps the gap at 4.
        chip->setGeometry(QRect(int(std::round(x)), int(row * (h + 4)), int(std::round(x + chipWidth) - std::round(x)),
                                int(h)));
        const QString full = chip->property("fullLabel").toString();
        // Below 42 px (scaled) just two letters are shown, "Mo" instead of "Mon".
        chip->setText(chipWidth < 42 * s ? full.left(2) : full);
    }
    if (height() != heightForWidth(width()))
        updateGeometry();
}

// ---- Recurrence editor -------------------------------------------------------------------

DiscountRecurrenceFields::DiscountRecurrenceFields(std::optional<DiscountRecurrence> recurrence,
                                                   DiscountRecurrenceChange onChanged, QString defaultZone,
                                                   bool enabled, QWidget *parent)
    : QWidget(parent), m_recurrence(std::move(recurrence)), m_onChanged(std::move(onChanged)),
      m_defaultZone(std::move(defaultZone)), m_enabled(enabled)
{
    setObjectName(QStringLiteral("discount-recurrence-fields"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// The way new data enters the editor. An unchanged value returns early, so the controls and the
// keyboard focus in them survive an owner that reports the same state again.
void DiscountRecurrenceFields::setState(std::optional<DiscountRecurrence> recurrence, bool enabled)
{
    if (recurrence == m_recurrence && enabled == m_enabled)
        return;
    m_recurrence = std::move(recurrence);
    m_enabled = enabled;
    rebuild();
}

// Every edit leaves through here. m_recurrence is deliberately not touched: the owner has to
// answer with setState(), or the controls keep showing the old value. Without a callback the edit
// is dropped.
void DiscountRecurrenceFields::change(std::optional<DiscountRecurrence> recurrence)
{
    if (m_onChanged)
        m_onChanged(std::move(recurrence));
}

// Swaps one window in a copy of the current recurrence and reports the copy. An index that no
// longer exists is ignored, because the list may have become shorter since the control was made.
void DiscountRecurrenceFields::replaceRule(int index, DiscountRecurrenceRule rule)
{
    if (!m_recurrence || index < 0 || index >= m_recurrence->rules.size())
        return;
    DiscountRecurrence next = *m_recurrence;
    next.rules[index] = std::move(rule);
    change(std::move(next));
}

// Switching off reports an empty value, and the windows are not remembered here. Switching on
// again starts with the default zone and one all-day window for the whole week.
void DiscountRecurrenceFields::toggleRecurrence()
{
    if (m_recurrence)
        change(std::nullopt);
    else
        change(DiscountRecurrence{m_defaultZone, {recurrenceAllWeek()}});
}

// Discards all controls and builds them again from m_recurrence and m_enabled. No control is kept
// across a rebuild, so indices captured in the handlers match the list they were built from.
void DiscountRecurrenceFields::rebuild()
{
    // The old controls may be the sender of the click being handled: they go after it.
    if (m_content) {
        // Hidden at once so that the layout leaves it out until the event loop deletes it;
        // otherwise old and new controls would share the space for a moment.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    auto *column = kitColumnLayout(m_content, 10);

    auto *toggle = recurrenceToggleRow(QStringLiteral("discount-recurrence-toggle"), LineIcon::repeat,
                                       QStringLiteral("Repeat discount"), 14, m_recurrence.has_value(), m_enabled,
                                       m_content);
    connect(toggle, &QAbstractButton::clicked, this, [this] { toggleRecurrence(); });
    column->addWidget(toggle);

    if (!m_recurrence) {
        auto *hint = recurrenceLabel(QStringLiteral("Uses the dates above. Enable to choose days & hours."), 12.5,
                                     500, AppColors::textSecondary, m_content);
        hint->setObjectName(QStringLiteral("discount-recurrence-off-hint"));
        column->addWidget(hint);
    } else {
        auto *zone = new RecurrenceRowButton(m_content);
        zone->setObjectName(QStringLiteral("discount-recurrence-zone"));
        zone->setAccessibleName(QStringLiteral("Business timezone"));
        zone->setEnabled(m_enabled);
        zone->setStyleSheet(QStringLiteral("#discount-recurrence-zone { background: white; border: 1px solid %1; "
                                           "border-radius: 10px; }")
                                .arg(AppColors::css(AppColors::borderLight)));
        // The row's own paintEvent() draws only the focus ring, so without this attribute the
        // white background and border of the style sheet would not appear.
        zone->setAttribute(Qt::WA_StyledBackground);
        auto *zoneRow = new QHBoxLayout(zone);
        zoneRow->setContentsMargins(10, 8, 10, 8);
        zoneRow->setSpacing(8);
        auto *globe = kitAccentIconView(LineIcon::globe, 18, zone);
        auto *zoneText = new RecurrenceZoneLabel(m_recurrence->timezone, zone);
        auto *expand = new LineIconView(LineIcon::dropDown, QColor::fromRgba(AppColors::textSecondary), 18, zone);
        for (QWidget *part : {static_cast<QWidget *>(globe), static_cast<QWidget *>(zoneText), static_cast<QWidget *>(expand)}) {
            zone->addPassive(part);
            // Only the zone name stretches; the two icons keep their natural width.
            zoneRow->addWidget(part, part == zoneText ? 1 : 0);
        }
        connect(zone, &QAbstractButton::clicked, this, [this] { runDetached(pickZone(), "discount zone dialog"); });
        column->addWidget(zone);

        for (int i = 0; i < m_recurrence->rules.size(); ++i)
            column->addWidget(buildWindowCard(i, m_content));

        auto *add = new QPushButton(QStringLiteral("Add window"), m_content);
        kitAccentIcon(add, LineIcon::add, 18);
        add->setObjectName(QStringLiteral("discount-add-window"));
        // The button stays visible but disabled once the number of windows reaches maxRules.
        add->setEnabled(m_enabled && m_recurrence->rules.size() < DiscountRecurrence::maxRules);
        add->setStyleSheet(recurrenceButtonStyle(false));
        AppTypography::apply(add, 13, 800);
        // Starts from the recurrence at the time of the click, not from the one seen when the
        // button was built.
        connect(add, &QPushButton::clicked, this, [this] {
            if (!m_recurrence)
                return;
            DiscountRecurrence next = *m_recurrence;
            next.rules.append(recurrenceAllWeek());
            change(std::move(next));
        });
        column->addWidget(add, 0, Qt::AlignLeft);
    }
    m_layout->addWidget(m_content);
    // Shown now rather than by the layout's queued show, so the new controls are there when
    // the click that replaced the old ones returns.
    m_content->show();
}

// Builds the card of one window. m_recurrence must be set and the index must be in range;
// rebuild() calls it from a loop that ensures both. The object names carry the zero-based index,
// while the user sees index + 1.
QWidget *DiscountRecurrenceFields::buildWindowCard(int index, QWidget *parent)
{
    // A copy for drawing the card. The handlers read the window again from m_recurrence, so they
    // never write back old values.
    const DiscountRecurrenceRule rule = m_recurrence->rules.at(index);
    const QString key = QStringLiteral("discount-window-") + QString::number(index);
    const QString number = QString::number(index + 1);
    // One stored time is enough to count as a timed window, so an incomplete one still shows both
    // tiles and can be completed.
    const bool hasTime = rule.startTime || rule.endTime;
    const double scale = AppTypography::scaleFor(this);

    auto *card = new QFrame(parent);
    card->setObjectName(key);
    card->setStyleSheet(QStringLiteral("#%1 { background: white; border: 1px solid %2; border-radius: 12px; }")
                            .arg(key, AppColors::css(AppColors::borderLight)));
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(12, 10, 12, 12);
    v->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *title = recurrenceLabel(QStringLiteral("Window ") + number, 13.5, 900, AppColors::textDark, card);
    title->setObjectName(key + QStringLiteral("-title"));
    title->setWordWrap(false);
    header->addWidget(title);
    auto *allDay = recurrenceToggleRow(key + QStringLiteral("-all-day"), std::nullopt, QStringLiteral("All day"), 12,
                                       !hasTime, m_enabled, card);
    // Turns a timed window into an all-day one by clearing both times, even if just one was set.
    // The other way round it fills in 09:00 to 18:00, so the two times are never started half
    // empty.
    connect(allDay, &QAbstractButton::clicked, this, [this, index] {
        if (!m_recurrence || index >= m_recurrence->rules.size())
            return;
        DiscountRecurrenceRule next = m_recurrence->rules.at(index);
        if (next.startTime || next.endTime) {
            next.startTime.reset();
            next.endTime.reset();
        } else {
            next.startTime = QStringLiteral("09:00");
            next.endTime = QStringLiteral("18:00");
        }
        replaceRule(index, std::move(next));
    });
    // With enlarged text the toggle no longer fits beside the title and moves below it: a scale of
    // 1.4 gives 16.8 and keeps it in the header, 1.5 gives 18 and moves it.
    const bool allDayBelow = 12 * scale > 17;
    if (!allDayBelow)
        header->addWidget(allDay);
    header->addStretch(1);
    // The last window has no remove button; a recurrence is ended with the repeat toggle instead.
    if (m_recurrence->rules.size() > 1) {
        auto *remove = new QToolButton(card);
        remove->setObjectName(key + QStringLiteral("-remove"));
        remove->setIcon(LineIcons::icon(LineIcon::close, QColor::fromRgba(AppColors::textSecondary), 18));
        remove->setToolTip(QStringLiteral("Remove window ") + number);
        remove->setAccessibleName(remove->toolTip());
        remove->setAutoRaise(true);
        remove->setEnabled(m_enabled);
        connect(remove, &QToolButton::clicked, this, [this, index] {
            if (!m_recurrence || index >= m_recurrence->rules.size())
                return;
            DiscountRecurrence next = *m_recurrence;
            // Later windows move up by one. The rebuild that follows gives them new numbers, names
            // and captured indices.
            next.rules.removeAt(index);
            change(std::move(next));
        });
        header->addWidget(remove);
    }
    v->addLayout(header);
    if (allDayBelow)
        v->addWidget(allDay, 0, Qt::AlignLeft);

    auto *chips = new DiscountWeekdayChips(
        rule.daysOfWeek, m_enabled, [this, index](const QString &day) {
            if (!m_recurrence || index >= m_recurrence->rules.size())
                return;
            DiscountRecurrenceRule next = m_recurrence->rules.at(index);
            const QStringList before = next.daysOfWeek;
            QStringList days;
            for (const QString &candidate : DiscountRecurrence::weekdays()) {
                // Keeps a day if exactly one of the two holds: it was selected, or it is the one
                // tapped. With Monday and Wednesday selected, tapping Wednesday leaves Monday, and
                // tapping Friday adds it. Walking through weekdays() also keeps the result in week
                // order, which the preset comparison below needs.
                if (before.contains(candidate) != (candidate == day))
                    days.append(candidate);
            }
            next.daysOfWeek = days;
            replaceRule(index, std::move(next));
        },
        card);
    chips->setObjectName(key + QStringLiteral("-days"));
    v->addWidget(chips);

    auto *presets = new QHBoxLayout;
    presets->setSpacing(6);
    const QStringList &all = DiscountRecurrence::weekdays();
    // The slices rely on weekdays() starting with Monday: five entries from 0 are the working
    // days, two from 5 the weekend.
    const QList<std::pair<QString, QStringList>> presetDays{
        {QStringLiteral("Every day"), all},
        {QStringLiteral("Weekdays"), all.mid(0, 5)},
        {QStringLiteral("Weekend"), all.mid(5, 2)},
    };
    for (const auto &presetEntry : presetDays) {
        // Named copies: clang 14 cannot capture structured bindings.
        const QString label = presetEntry.first;
        const QStringList days = presetEntry.second;
        auto *preset = new QPushButton(label, card);
        preset->setObjectName(key + QStringLiteral("-preset-") + label.toLower().replace(u' ', u'-'));
        // Compares the lists in order, so the same days stored in another order would not
        // highlight the preset.
        const bool matches = rule.daysOfWeek == days;
        preset->setProperty("highlighted", matches);
        preset->setStyleSheet(recurrenceButtonStyle(matches, QStringLiteral("3px 6px")));
        preset->setEnabled(m_enabled);
        AppTypography::apply(preset, 11.5, 700);
        connect(preset, &QPushButton::clicked, this, [this, index, days] {
            if (!m_recurrence || index >= m_recurrence->rules.size())
                return;
            DiscountRecurrenceRule next = m_recurrence->rules.at(index);
            next.daysOfWeek = days;
            replaceRule(index, std::move(next));
        });
        presets->addWidget(preset);
    }
    presets->addStretch(1);
    v->addLayout(presets);

    if (hasTime) {
        auto *times = new QHBoxLayout;
        times->setSpacing(8);
        // Makes the start tile first, then the end tile, with the same code.
        for (const bool start : {true, false}) {
            const std::optional<QString> stored = start ? rule.startTime : rule.endTime;
            auto *tile = new RecurrenceRowButton(card);
            const QString tileKey = key + (start ? QStringLiteral("-start-time") : QStringLiteral("-end-time"));
            tile->setObjectName(tileKey);
            tile->setAccessibleName(QStringLiteral("Choose ") + (start ? QStringLiteral("start") : QStringLiteral("end")) + QStringLiteral(" time for window ")
                                    + number);
            tile->setEnabled(m_enabled);
            tile->setAttribute(Qt::WA_StyledBackground);
            tile->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
                                    .arg(tileKey, AppColors::css(AppColors::surfaceSubtle), AppColors::css(AppColors::borderLight)));
            auto *row = new QHBoxLayout(tile);
            row->setContentsMargins(10, 6, 10, 6);
            row->setSpacing(8);
            auto *clock = kitAccentIconView(LineIcon::clock, 18, tile);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(0);
            auto *caption = recurrenceLabel(start ? QStringLiteral("From") : QStringLiteral("Until"), 11, 600,
                                            AppColors::textMuted, tile);
            // A time that cannot be formatted, such as one not yet set, reads "Choose".
            auto *value = recurrenceLabel(TimeHelper::formatStoredTime(stored).value_or(QStringLiteral("Choose")), 13.5,
                                          800, AppColors::textDark, tile);
            value->setObjectName(tileKey + QStringLiteral("-value"));
            for (QWidget *part : {static_cast<QWidget *>(clock), static_cast<QWidget *>(caption), static_cast<QWidget *>(value)})
                tile->addPassive(part);
            texts->addWidget(caption);
            texts->addWidget(value);
            row->addWidget(clock);
            row->addLayout(texts, 1);
            // The handler keeps the index and which end was pressed; pickTime() looks up the
            // stored time itself.
            connect(tile, &QAbstractButton::clicked, this,
                    [this, index, start] { runDetached(pickTime(index, start), "discount window time"); });
            times->addWidget(tile, 1);
        }
        v->addLayout(times);
        // Names the zone because the day changes at midnight there, not on the user's device.
        if (rule.overnight()) {
            auto *overnight = recurrenceLabel(QStringLiteral("Ends the next day · ") + m_recurrence->timezone, 12, 700,
                                              AppColors::accent().rgba(), card);
            overnight->setObjectName(key + QStringLiteral("-overnight"));
            v->addWidget(overnight);
        }
    }
    // Removing the last day is not prevented: the empty list is reported to the owner like any
    // other edit, and the card shows this message.
    if (rule.daysOfWeek.isEmpty()) {
        auto *error = recurrenceLabel(QStringLiteral("Select at least one weekday."), 12, 700, recurrenceErrorRed, card);
        error->setObjectName(key + QStringLiteral("-days-error"));
        v->addWidget(error);
    }
    // Without the hasTime test an all-day window would match too, since two empty optionals are
    // equal. The times are compared as stored text.
    if (hasTime && rule.startTime == rule.endTime) {
        auto *error = recurrenceLabel(QStringLiteral("Choose different times, or select All day."), 12, 700,
                                      recurrenceErrorRed, card);
        error->setObjectName(key + QStringLiteral("-times-error"));
        v->addWidget(error);
    }
    return card;
}

// Asks for one end of a window and reports the changed window. Cancelling changes nothing. The
// answer is stored as zero-padded 24-hour text, for example "09:05".
QCoro::Task<void> DiscountRecurrenceFields::pickTime(int index, bool start)
{
    if (!m_recurrence || index >= m_recurrence->rules.size())
        co_return;
    QPointer<DiscountRecurrenceFields> self(this);
    // This reference points into m_recurrence and is used only before the wait. While the picker
    // is open setState() may replace the list, so the window is looked up again afterwards.
    const DiscountRecurrenceRule &shown = m_recurrence->rules.at(index);
    const QTime initial = recurrenceInitialTime(start ? shown.startTime : shown.endTime, start);
    const QString title = start ? QStringLiteral("Window starts") : QStringLiteral("Window ends");
    QCoro::Task<std::optional<QTime>> picking = showScheduleTimePicker(this, title, initial);
    const std::optional<QTime> chosen = co_await std::move(picking);
    // self has to be tested first, because the other conditions read members of this widget. A
    // window removed in the meantime ends the edit without a change.
    if (!self || !chosen || !m_recurrence || index >= m_recurrence->rules.size())
        co_return;
    // The window as it is now: the other time and the weekdays stay.
    DiscountRecurrenceRule next = m_recurrence->rules.at(index);
    (start ? next.startTime : next.endTime) = chosen->toString(QStringLiteral("HH:mm"));
    replaceRule(index, std::move(next));
}

// Works like pickTime() for the zone that all windows share. The copy is taken after the wait, so
// windows edited in the meantime are kept.
QCoro::Task<void> DiscountRecurrenceFields::pickZone()
{
    if (!m_recurrence)
        co_return;
    QPointer<DiscountRecurrenceFields> self(this);
    QCoro::Task<std::optional<QString>> asking = showDiscountTimezoneDialog(this, m_recurrence->timezone);
    const std::optional<QString> zone = co_await std::move(asking);
    if (!self || !zone || !m_recurrence)
        co_return;
    DiscountRecurrence next = *m_recurrence;
    next.timezone = *zone;
    change(std::move(next));
}

// ---- Zone dialog -------------------------------------------------------------------------

DiscountTimezoneDialog::DiscountTimezoneDialog(const QString &current, QWidget *parent)
    : AppDialog(parent)
{
    setObjectName(QStringLiteral("discount-timezone-dialog"));
    setWidthOptions({.phoneMaxWidth = 440, .tabletMaxWidth = 440, .desktopMaxWidth = 440});
    auto *layout = new QVBoxLayout(this);
    const QMargins padding = AdaptiveDialog::panelPadding(this);
    layout->setContentsMargins(padding);
    layout->setSpacing(12);

    auto *title = new QLabel(QStringLiteral("Business timezone"), this);
    title->setObjectName(QStringLiteral("discount-timezone-title"));
    title->setFont(AdaptiveDialog::titleStyle(this));
    layout->addWidget(title);

    m_edit = new QLineEdit(current, this);
    m_edit->setObjectName(QStringLiteral("discount-timezone-field"));
    m_edit->setPlaceholderText(QStringLiteral("Asia/Karachi"));
    m_field = new OnboardingField(onboardingInputDecoration(QStringLiteral("IANA timezone"), LineIcon::globe,
                                                            {.hint = QStringLiteral("Asia/Karachi")}),
                                  m_edit, this);
    layout->addWidget(m_field);
    // Enter takes the same checked path as the Apply button.
    connect(m_edit, &QLineEdit::returnPressed, this, &DiscountTimezoneDialog::apply);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (const QString &zone : {QStringLiteral("Asia/Karachi"), QStringLiteral("UTC"), QStringLiteral("Europe/London"),
                                QStringLiteral("America/New_York")}) {
        auto *chip = new QPushButton(zone, this);
        chip->setObjectName(QStringLiteral("discount-timezone-chip-") + zone);
        chip->setStyleSheet(recurrenceButtonStyle(false));
        AppTypography::apply(chip, 12, 700);
        // A chip only fills the field; the user still has to apply it. A leftover error is removed
        // because it belonged to the previous text.
        connect(chip, &QPushButton::clicked, this, [this, zone] {
            m_edit->setText(zone);
            m_field->setErrorText(QString());
        });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    layout->addLayout(chips);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(int(AdaptiveDialog::actionSpacing(this)));
    actions->addStretch(1);
    auto *cancel = new AppOutlinedButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("discount-timezone-cancel"));
    cancel->setOnPressed([this] { reject(); });
    auto *applyButton = new AppElevatedButton(QStringLiteral("Apply"), this);
    applyButton->setObjectName(QStringLiteral("discount-timezone-apply"));
    applyButton->setOnPressed([this] { apply(); });
    actions->addWidget(cancel);
    actions->addWidget(applyButton);
    layout->addLayout(actions);
}

// Closes the dialog only with a zone the calendar can find. The lookup is made just for the
// exception it throws on an unknown name; its result is not used. Spaces around the name are
// removed first, so " UTC " is stored as "UTC".
void DiscountTimezoneDialog::apply()
{
    const QString name = m_edit->text().trimmed();
    try {
        RiderTimelineCalendar::zone(name);
    } catch (const UnknownTimeZoneError &) {
        m_field->setErrorText(QStringLiteral("Enter a valid IANA timezone."));
        return;
    }
    // Set before accept(), since the waiting coroutine reads it once the dialog has closed. After
    // a cancel it is never read.
    m_chosen = name;
    accept();
}

// Gives the chosen zone, or nothing if the dialog was cancelled or deleted during the wait. The
// result code is compared first, and the guard then protects the access to the dialog.
QCoro::Task<std::optional<QString>> showDiscountTimezoneDialog(QWidget *context, QString current)
{
    auto *dialog = new DiscountTimezoneDialog(current);
    QPointer<DiscountTimezoneDialog> guard(dialog);
    QCoro::Task<std::optional<int>> waiting = kitDialogResult(dialog, context ? AppNavigator::of(context) : nullptr);
    const std::optional<int> result = co_await std::move(waiting);
    if (result != AppDialog::Accepted || !guard)
        co_return std::nullopt;
    co_return guard->chosenZone();
}
