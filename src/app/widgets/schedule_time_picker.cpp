/*
 * Lets the user set a time of day by typing into two boxes or pointing at a painted face, and
 * delivers it to an awaiting caller. The dialog holds hour, minute and AM/PM; the dial keeps its
 * own copy of hour and minute. Picks on the face reach the dialog by signal and come back through
 * refresh(), while valid typed digits go to the dialog and straight on to the dial. Confirming
 * stores the time as the dialog's value before accepting, and the coroutine reads it once the wait
 * is over.
 */
#include "widgets/schedule_time_picker.h"

#include "navigation/app_navigator.h"
#include "services/admin_appearance_service.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/kit/kit_box.h"
#include "widgets/line_icons.h"
#include "widgets/kit/kit_dialog.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr QRgb timePickerInk = AppColors::textDark;
constexpr QRgb timePickerWell = AppColors::placeholderFill;
constexpr QRgb timePickerMutedInk = AppColors::textSecondary;
constexpr double timePickerRadius = 24;

// Returned by reference so the setter can replace the function and the show function can read it.
// The static is built on first call, so it does not depend on the initialisation order of other
// files.
ScheduleTimePickerFunction &scheduleTimePickerOverride()
{
    static ScheduleTimePickerFunction picker;
    return picker;
}

// Text on a fill: white on a dark colour, black on a light one.
QColor timePickerTextOn(const QColor &fill)
{
    // Weighted by how bright each channel looks: pure yellow gives 0.886 and gets black text, pure
    // blue gives 0.114 and gets white.
    const double luminance = 0.299 * fill.redF() + 0.587 * fill.greenF() + 0.114 * fill.blueF();
    return luminance < 0.5 ? QColor(Qt::white) : QColor(Qt::black);
}

// One or two ASCII digits within [low, high].
std::optional<int> timePickerNumber(const QString &text, int low, int high)
{
    // Matches the whole string, so signs, inner spaces and other scripts' digits fail, and toInt()
    // below can neither fail nor overflow. "07" reads as 7.
    static const QRegularExpression digits(QStringLiteral("\\A[0-9]{1,2}\\z"));
    const QString trimmed = text.trimmed();
    if (!digits.match(trimmed).hasMatch())
        return std::nullopt;
    const int value = trimmed.toInt();
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

// ---- Dial ---------------------------------------------------------------------------------

ScheduleTimeDial::ScheduleTimeDial(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("schedule-time-dial"));
    setMinimumSize(220, 220);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(256);
    setCursor(Qt::PointingHandCursor);
}

// Emits no signal, so the dialog can push its values back while handling a pick without starting a
// loop. The values are not range-checked here.
void ScheduleTimeDial::setSelection(int hour12, int minute)
{
    m_hour12 = hour12;
    m_minute = minute;
    update();
}

void ScheduleTimeDial::setShowsMinutes(bool minutes)
{
    m_minutes = minutes;
    update();
}

// Converted to QRectF first because QRect::center() works in whole pixels: a 256-pixel side has
// its middle at 128, not 127.
QPointF ScheduleTimeDial::centre() const
{
    return QRectF(rect()).center();
}

double ScheduleTimeDial::radius() const
{
    return std::min(width(), height()) / 2.0 - 4;
}

QPointF ScheduleTimeDial::pointFor(int value, bool minutes) const
{
    // The remainder puts hour 12 at zero turns, the same place as minute 0.
    const double turns = minutes ? value / 60.0 : (value % 12) / 12.0;
    // Measured clockwise from the top, hence sine for x and negated cosine for y, as y grows
    // downwards. Hour 3 is a quarter turn, which lands straight right of the centre.
    const double angle = turns * 2 * std::numbers::pi;
    // The inset of 28 keeps the hand's disc, radius 22, inside the rim with 6 pixels to spare.
    const double r = radius() - 28;
    return centre() + QPointF(std::sin(angle) * r, -std::cos(angle) * r);
}

void ScheduleTimeDial::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = centre();
    const double r = radius();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(timePickerWell));
    p.drawEllipse(c, r, r);

    const QColor accent = AppColors::accent();
    const int selected = m_minutes ? m_minute : m_hour12;
    // The hand is drawn before the labels so that its disc lies under the number it points at.
    const QPointF hand = pointFor(selected, m_minutes);
    p.setPen(QPen(accent, 2));
    p.drawLine(c, hand);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawEllipse(c, 4, 4);
    p.drawEllipse(hand, 22, 22);

    p.setFont(AppTypography::font(15, 600, this));
    for (int i = 0; i < 12; ++i) {
        // Hours run 12, 1 to 11 and minutes 00, 05 to 55, both starting at the top.
        const int value = m_minutes ? i * 5 : (i == 0 ? 12 : i);
        const QString label = m_minutes ? QString::number(value).rightJustified(2, u'0') : QString::number(value);
        const QPointF at = pointFor(value, m_minutes);
        // Minutes between the labels can still cover one. On a full-size face the labels sit 96
        // pixels from the centre, so at minute 7 the "05" is about 20 pixels from the hand and
        // changes colour, while the "10" is about 30 away and does not.
        const bool onHand = QLineF(at, hand).length() < 22;
        p.setPen(onHand ? timePickerTextOn(accent) : QColor::fromRgba(timePickerInk));
        p.drawText(QRectF(at.x() - 20, at.y() - 20, 40, 40), Qt::AlignCenter, label);
    }
}

// Turns a point into the nearest value by direction alone; distance from the centre does not
// matter. The mode is read once, before the signal goes out, so a release that makes the dialog
// switch to minutes cannot also set a minute.
void ScheduleTimeDial::pickAt(const QPointF &point, bool released)
{
    const QPointF d = point - centre();
    // This close to the centre there is no usable direction, so nothing changes and no signal is
    // sent, even on release.
    if (std::hypot(d.x(), d.y()) < 1)
        return;
    // The inverse of pointFor(). atan2 gives negative angles for the left half, so nine o'clock
    // comes out as minus a quarter turn and becomes three quarters below, which is hour 9.
    double angle = std::atan2(d.x(), -d.y()); // 0 at twelve o'clock, clockwise
    if (angle < 0)
        angle += 2 * std::numbers::pi;
    const double turns = angle / (2 * std::numbers::pi);
    if (m_minutes) {
        // Rounding can reach 60 just before the top; 59.6 becomes 60 and wraps to 0.
        m_minute = int(std::lround(turns * 60)) % 60;
        update();
        Q_EMIT minutePicked(m_minute, released);
    } else {
        // The same wrap for hours, with 0 then stored as 12, since the dial holds 1 to 12.
        const int hour = int(std::lround(turns * 12)) % 12;
        m_hour12 = hour == 0 ? 12 : hour;
        update();
        Q_EMIT hourPicked(m_hour12, released);
    }
}

void ScheduleTimeDial::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        pickAt(event->position(), false);
}

void ScheduleTimeDial::mouseMoveEvent(QMouseEvent *event)
{
    // Move events report no single button, so the held set is tested. Qt keeps sending moves here
    // while the button is down, so a drag that leaves the face still picks by direction.
    if (event->buttons() & Qt::LeftButton)
        pickAt(event->position(), false);
}

void ScheduleTimeDial::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        pickAt(event->position(), true);
}

// ---- Dialog -------------------------------------------------------------------------------

ScheduleTimePickerDialog::ScheduleTimePickerDialog(const QString &title, QTime initial, ScheduleTimeEntryMode mode,
                                                   QWidget *parent)
    : AppDialog(parent), m_mode(mode)
{
    setObjectName(QStringLiteral("schedule-time-picker"));
    setWidthOptions({.phoneMaxWidth = 360, .tabletMaxWidth = 360, .desktopMaxWidth = 360});
    // An invalid time starts at midnight, shown as 12:00 AM.
    const QTime start = initial.isValid() ? initial : QTime(0, 0);
    m_pm = start.hour() >= 12;
    // 13:05 becomes 1 with PM set, 00:30 becomes 12 with AM, and 12:00 stays 12 with PM.
    m_hour12 = start.hour() % 12 == 0 ? 12 : start.hour() % 12;
    m_minute = start.minute();

    const QColor accent = AppColors::accent();
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(14);

    m_caption = new QLabel(title, this);
    m_caption->setObjectName(QStringLiteral("schedule-time-title"));
    m_caption->setWordWrap(true);
    m_caption->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::textDark)));
    AppTypography::apply(m_caption, 13, 700);
    layout->addWidget(m_caption);

    const QString boxStyle = QStringLiteral(
                                 "QLineEdit { background: %2; color: %3; border: 2px solid %2; border-radius: 8px; }"
                                 "QLineEdit:focus { border-color: %1; background: white; }")
                                 .arg(accent.name(), AppColors::css(AppColors::placeholderFill), AppColors::css(AppColors::textDark));
    auto *row = new QGridLayout;
    row->setHorizontalSpacing(8);
    row->setVerticalSpacing(4);
    const auto makeBox = [&](const char *name, const QString &accessible) {
        auto *box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setAccessibleName(accessible);
        box->setAlignment(Qt::AlignCenter);
        box->setMaxLength(2);
        box->setInputMethodHints(Qt::ImhDigitsOnly);
        box->setStyleSheet(boxStyle);
        box->setFixedHeight(72);
        box->setMinimumWidth(84);
        AppTypography::apply(box, 34, 500);
        // Routes presses on the box through eventFilter(), which uses them in dial mode.
        box->installEventFilter(this);
        return box;
    };
    m_hourBox = makeBox("schedule-time-hour", QStringLiteral("Hour"));
    m_minuteBox = makeBox("schedule-time-minute", QStringLiteral("Minute"));
    auto *colon = new QLabel(QStringLiteral(":"), this);
    colon->setAlignment(Qt::AlignCenter);
    AppTypography::apply(colon, 34, 500);
    row->addWidget(m_hourBox, 0, 0);
    row->addWidget(colon, 0, 1);
    row->addWidget(m_minuteBox, 0, 2);

    auto *period = new QWidget(this);
    auto *periodColumn = kitColumnLayout(period, 0);
    const auto makePeriod = [&](const char *name, const QString &text) {
        auto *button = new QPushButton(text, period);
        button->setObjectName(QString::fromLatin1(name));
        button->setCheckable(true);
        button->setFixedSize(52, 36);
        AppTypography::apply(button, 14, 700);
        periodColumn->addWidget(button);
        return button;
    };
    m_am = makePeriod("schedule-time-am", QStringLiteral("AM"));
    m_pmButton = makePeriod("schedule-time-pm", QStringLiteral("PM"));
    // The two buttons are not an exclusive group. A click on the one already checked would uncheck
    // it, but setPm() ends in refresh(), which sets both states again.
    connect(m_am, &QPushButton::clicked, this, [this] { setPm(false); });
    connect(m_pmButton, &QPushButton::clicked, this, [this] { setPm(true); });
    row->addWidget(period, 0, 3, Qt::AlignVCenter);
    auto *hourCaption = new QLabel(QStringLiteral("Hour"), this);
    auto *minuteCaption = new QLabel(QStringLiteral("Minute"), this);
    for (QLabel *caption : {hourCaption, minuteCaption}) {
        caption->setObjectName(QStringLiteral("schedule-time-box-caption"));
        caption->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::textSecondary)));
        AppTypography::apply(caption, 12, 500);
    }
    row->addWidget(hourCaption, 1, 0);
    row->addWidget(minuteCaption, 1, 2);
    row->setColumnStretch(0, 1);
    row->setColumnStretch(2, 1);
    layout->addLayout(row);

    // textEdited fires for user edits only, so setText() in refresh() does not come back here.
    // Text out of range leaves the last good hour in place, and the box itself is not rewritten,
    // which would disturb typing: "1" on the way to "12" counts as 1 for the moment. The dial is
    // created further down, but no edit can arrive before the constructor ends.
    connect(m_hourBox, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (const auto hour = timePickerNumber(text, 1, 12)) {
            m_hour12 = *hour;
            m_dial->setSelection(m_hour12, m_minute);
        }
    });
    connect(m_minuteBox, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (const auto minute = timePickerNumber(text, 0, 59)) {
            m_minute = *minute;
            m_dial->setSelection(m_hour12, m_minute);
        }
    });

    m_error = new QLabel(QStringLiteral("Enter a valid time"), this);
    m_error->setObjectName(QStringLiteral("schedule-time-error"));
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::danger)));
    AppTypography::apply(m_error, 12, 600);
    m_error->hide();
    layout->addWidget(m_error);

    m_dial = new ScheduleTimeDial(this);
    m_dial->setSelection(m_hour12, m_minute);
    // Dragging only updates the hour; the face moves on to minutes when the button is let go.
    connect(m_dial, &ScheduleTimeDial::hourPicked, this, [this](int hour, bool released) {
        m_hour12 = hour;
        if (released)
            m_dial->setShowsMinutes(true);
        refresh();
    });
    connect(m_dial, &ScheduleTimeDial::minutePicked, this, [this](int minute, bool) {
        m_minute = minute;
        refresh();
    });
    layout->addWidget(m_dial);

    auto *actions = new QHBoxLayout;
    m_modeButton = new QToolButton(this);
    m_modeButton->setObjectName(QStringLiteral("schedule-time-mode"));
    m_modeButton->setAutoRaise(true);
    m_modeButton->setIconSize(QSize(24, 24));
    connect(m_modeButton, &QToolButton::clicked, this, [this] {
        // Going to typed entry always succeeds, but going back needs both boxes valid, because the
        // dial draws from the stored numbers.
        if (m_mode == ScheduleTimeEntryMode::dial) {
            setEntryMode(ScheduleTimeEntryMode::typed);
        } else if (readTypedBoxes()) {
            setEntryMode(ScheduleTimeEntryMode::dial);
        }
    });
    actions->addWidget(m_modeButton);
    actions->addStretch(1);
    // Text buttons in the accent colour, as the rest of the dialog.
    const QString textButton = QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                                              "padding: 8px 14px; border-radius: 8px; }"
                                              "QPushButton:hover { background: %2; }")
                                   .arg(AppColors::accentInk().name(), AppColors::over(accent, 0.10).name());
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("schedule-time-cancel"));
    connect(cancel, &QPushButton::clicked, this, &AppDialog::reject);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("schedule-time-ok"));
    connect(ok, &QPushButton::clicked, this, &ScheduleTimePickerDialog::confirm);
    for (QPushButton *button : {cancel, ok}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(textButton);
        AppTypography::apply(button, 14, 800);
    }
    actions->addWidget(cancel);
    actions->addWidget(ok);
    layout->addLayout(actions);

    // Has to come last: it touches the boxes, dial, error label, mode button and AM/PM buttons
    // created above.
    setEntryMode(mode);
}

// Applies a mode to the widgets without checking the boxes, which callers leaving typed entry do
// first. The face starts again on hours each time, and an earlier error message is cleared.
void ScheduleTimePickerDialog::setEntryMode(ScheduleTimeEntryMode mode)
{
    m_mode = mode;
    const bool dial = mode == ScheduleTimeEntryMode::dial;
    m_dial->setVisible(dial);
    m_dial->setShowsMinutes(false);
    m_hourBox->setReadOnly(dial);
    m_minuteBox->setReadOnly(dial);
    m_hourBox->setCursor(dial ? Qt::PointingHandCursor : Qt::IBeamCursor);
    m_minuteBox->setCursor(dial ? Qt::PointingHandCursor : Qt::IBeamCursor);
    m_error->hide();
    const QColor accent = AppColors::accent();
    m_modeButton->setIcon(LineIcons::icon(dial ? LineIcon::keyboard : LineIcon::clock, accent, 24));
    m_modeButton->setToolTip(dial ? QStringLiteral("Switch to text input mode") : QStringLiteral("Switch to dial picker mode"));
    refresh();
    // During construction the dialog is not visible yet, and showEvent() gives the focus instead.
    if (!dial && isVisible())
        m_hourBox->setFocus();
}

QTime ScheduleTimePickerDialog::time() const
{
    // The remainder turns 12 into 0 before the PM half is added: 12 AM gives 0, 12 PM gives 12 and
    // 1 PM gives 13.
    return QTime((m_hour12 % 12) + (m_pm ? 12 : 0), m_minute);
}

void ScheduleTimePickerDialog::setPm(bool pm)
{
    m_pm = pm;
    refresh();
}

// Checks both boxes before storing either, so a good hour beside a bad minute changes nothing. The
// message is shown or hidden to match on each call.
bool ScheduleTimePickerDialog::readTypedBoxes()
{
    const auto hour = timePickerNumber(m_hourBox->text(), 1, 12);
    const auto minute = timePickerNumber(m_minuteBox->text(), 0, 59);
    m_error->setVisible(!hour || !minute);
    if (!hour || !minute)
        return false;
    m_hour12 = *hour;
    m_minute = *minute;
    return true;
}

void ScheduleTimePickerDialog::confirm()
{
    // Only typed entry needs the check; in dial mode the numbers come from the face and are
    // already in range.
    if (m_mode == ScheduleTimeEntryMode::typed && !readTypedBoxes())
        return;
    // The value must be set before accept(), since showScheduleTimePicker() reads it after the
    // accepted result arrives.
    setValue(time());
    accept();
}

// Copies the stored hour, minute and half out to the widgets, never the other way. Whatever text
// the boxes held is replaced, so typed input has to be read with readTypedBoxes() first if it is
// to count.
void ScheduleTimePickerDialog::refresh()
{
    m_hourBox->setText(QString::number(m_hour12));
    m_minuteBox->setText(QString::number(m_minute).rightJustified(2, u'0'));
    m_dial->setSelection(m_hour12, m_minute);
    // The selected half in the appearance's primary colour, the other in grey.
    const QColor primary = AdminAppearanceService::instance().settings().primaryColor();
    const QString on = QStringLiteral("QPushButton { background: %1; color: %2; border: none; }")
                           .arg(primary.name(), timePickerTextOn(primary).name());
    const QString off = QStringLiteral("QPushButton { background: %1; color: %2; border: none; }").arg(AppColors::css(AppColors::placeholderFill)).arg(AppColors::css(AppColors::textSecondary));
    m_am->setChecked(!m_pm);
    m_pmButton->setChecked(m_pm);
    // The corner rule is appended to the colours: AM rounds its top corners and PM its bottom
    // ones, so the stacked pair looks like one control.
    m_am->setStyleSheet((m_pm ? off : on) + QStringLiteral("QPushButton { border-top-left-radius: 8px; "
                                                           "border-top-right-radius: 8px; }"));
    m_pmButton->setStyleSheet((m_pm ? on : off) + QStringLiteral("QPushButton { border-bottom-left-radius: 8px; "
                                                                 "border-bottom-right-radius: 8px; }"));
}

// Narrows the side margins on small windows: 1100 wide gives 24, 340 gives 14, and 320 or less
// gives 4. When the dialog is its own window, 1100 is assumed. The dialog's own width is never
// used, so the margins set here cannot feed back through resizeEvent().
void ScheduleTimePickerDialog::applyInsets()
{
    const int screenWidth = window() && window() != this ? window()->width() : 1100;
    const int side = std::clamp((screenWidth - 32 - 280) / 2, 4, 24);
    if (auto *box = qobject_cast<QVBoxLayout *>(layout()))
        box->setContentsMargins(side, 24, side, 24);
}

void ScheduleTimePickerDialog::showEvent(QShowEvent *event)
{
    applyInsets();
    AppDialog::showEvent(event);
    if (m_mode == ScheduleTimeEntryMode::typed)
        m_hourBox->setFocus();
}

void ScheduleTimePickerDialog::resizeEvent(QResizeEvent *event)
{
    applyInsets();
    AppDialog::resizeEvent(event);
}

bool ScheduleTimePickerDialog::eventFilter(QObject *watched, QEvent *event)
{
    // On the dial the boxes choose what the face sets.
    if (m_mode == ScheduleTimeEntryMode::dial && event->type() == QEvent::MouseButtonPress
        && (watched == m_hourBox || watched == m_minuteBox)) {
        m_dial->setShowsMinutes(watched == m_minuteBox);
        // Consumes the press, so the read-only box does not start a cursor move or selection.
        return true;
    }
    return AppDialog::eventFilter(watched, event);
}

// Paints the whole panel without calling the base class, so the background is this white rounded
// shape.
void ScheduleTimePickerDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), timePickerRadius, timePickerRadius);
    p.fillPath(path, Qt::white);
}

QCoro::Task<std::optional<QTime>> showScheduleTimePicker(QWidget *context, QString title, QTime initial,
                                                         ScheduleTimeEntryMode initialEntryMode)
{
    // Held as a copy, so replacing the override during the wait does not destroy the function that
    // is still running.
    if (const ScheduleTimePickerFunction picker = scheduleTimePickerOverride()) {
        QCoro::Task<std::optional<QTime>> task = picker(context, title, initial, initialEntryMode);
        co_return co_await std::move(task);
    }
    auto *dialog = new ScheduleTimePickerDialog(title, initial, initialEntryMode);
    // The dialog may be deleted during the wait; the guarded pointer then turns null instead of
    // dangling.
    QPointer<ScheduleTimePickerDialog> guard(dialog);
    QCoro::Task<std::optional<int>> finishing = kitDialogResult(dialog, context ? AppNavigator::of(context) : nullptr);
    const std::optional<int> result = co_await std::move(finishing);
    // An empty result also differs from Accepted, so a missing result, a dismissal and a deleted
    // dialog all return no time.
    if (result != AppDialog::Accepted || !guard)
        co_return std::nullopt;
    co_return guard->value().toTime();
}

void setScheduleTimePickerOverride(ScheduleTimePickerFunction picker)
{
    scheduleTimePickerOverride() = std::move(picker);
}
