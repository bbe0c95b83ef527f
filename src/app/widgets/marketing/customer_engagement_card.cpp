/*
 * Builds a card whose buttons open editing dialogs or push pages, and the dialog that edits one of
 * three kinds of customer-facing setting. In the dialog, the user's edits go into the model, the
 * model's changed signal runs render(), and render() writes the model's state back into the
 * widgets in a way that does not count as a new edit. The card works out its button list from the
 * session, the selected brand and its branch, and refills its row when that list differs from the
 * shown one. Pickers, saves and page pushes are coroutines that hold guarded pointers, because the
 * dialog or card can be destroyed while they wait. A successful save puts its message in a shared
 * holder, which the opener reads once the dialog has finished.
 */
#include "widgets/marketing/customer_engagement_card.h"

#include "navigation/app_navigator.h"
#include "navigation/page_factories.h"
#include "services/admin_session.h"
#include "services/restaurant_brand_service.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "utils/helper/time_helper.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/app_feedback.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_nav.h"
#include "widgets/kit/flow_layout.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_leaf_accessible.h"
#include "widgets/kit/kit_text.h"
#include "widgets/line_icons.h"
#include "widgets/onboarding_panel.h"
#include "widgets/rider_date_picker_dialog.h"
#include "widgets/schedule_time_picker.h"
#include "widgets/kit/kit_dialog.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QTextLayout>

#include <algorithm>

namespace {

// The row and its switch are one toggle for assistive technologies: the row's label names
// it, the shown value is its checked state, and a missing callback disables it.
class EngagementToggleAccessible : public KitLeafAccessible
{
public:
    // The check box role is what gives the checkable and checked bits set in state() their meaning
    // to a screen reader.
    explicit EngagementToggleAccessible(EngagementToggle *toggle)
        : KitLeafAccessible(toggle, QAccessible::CheckBox)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return toggle()->label();
        // Other kinds of text, such as the description, still come from the widget's own
        // properties.
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        // Starting from the widget's own state keeps bits such as focus and visibility; the three
        // assignments below replace just what the toggle decides itself.
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = toggle()->value();
        s.disabled = !toggle()->isToggleEnabled();
        return s;
    }

private:
    // The cast holds because the constructor accepts nothing but an EngagementToggle, which the
    // base then returns as widget().
    EngagementToggle *toggle() const { return static_cast<EngagementToggle *>(widget()); }
};

// Qt offers an object to each installed factory by class name. The name match is what permits the
// static cast below, and a null result leaves the object to other factories or to Qt's default
// interface.
QAccessibleInterface *engagementToggleAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("EngagementToggle") && object && object->isWidgetType())
        return new EngagementToggleAccessible(static_cast<EngagementToggle *>(object));
    return nullptr;
}

} // namespace

// A tap does not change the shown value: it reports the opposite of m_value and waits for
// setValue(). With false shown, a tap calls the callback with true, and m_value stays false until
// the owner passes true back.
EngagementToggle::EngagementToggle(const QString &label, bool value, OnChanged onChanged, QWidget *parent)
    : QWidget(parent), m_label(label), m_value(value), m_onChanged(std::move(onChanged))
{
    // The initializer of a function-local static runs once per process, so the factory is
    // registered by the first toggle and not again for later ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(engagementToggleAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled)

    setObjectName(QStringLiteral("engagement-toggle"));
    auto *row = kitRowLayout(this, 12);
    auto *text = new QLabel(label, this);
    text->setObjectName(QStringLiteral("engagement-toggle-label"));
    text->setWordWrap(true);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::textDark));
    text->setPalette(palette);
    // The stretch gives the label the spare width, so long text wraps there while the switch keeps
    // its fixed size.
    row->addWidget(text, 1);

    ActiveTogglePill::Style style;
    style.width = 62;
    style.height = 30;
    style.activeFillOpacity = 0.18;
    // m_value is read when the tap happens, not when the lambda is made, so the reported value is
    // the opposite of what is shown at that moment.
    auto tap = [this] {
        if (m_onChanged)
            m_onChanged(!m_value);
    };
    m_pill = new ActiveTogglePill(value, tap, style, this);
    m_pill->setObjectName(QStringLiteral("engagement-toggle-switch"));
    // Without a callback there is nobody to accept a new value, so the pill is both untappable and
    // disabled from the start.
    m_pill->setTapEnabled(isToggleEnabled());
    m_pill->setEnabled(isToggleEnabled());
    row->addWidget(m_pill, 0, Qt::AlignVCenter);
    // Focus given to the row lands on the pill, which leaves one keyboard stop for the whole
    // toggle.
    setFocusProxy(m_pill);
}

void EngagementToggle::setValue(bool value)
{
    // render() calls this after each model change, so an unchanged value must cost nothing and
    // leave the pill alone.
    if (value == m_value)
        return;
    m_value = value;
    m_pill->setValue(value);
}

// ---- Editor parts ------------------------------------------------------------------------

// Two fields in a row, or stacked when the row is narrow or the text large; the choice is a
// function of the width alone, so switching it never changes the width it depends on.
class EngagementPairRow : public QWidget
{
public:
    // Equal stretch factors split the width evenly when side by side. Adding the two fields to the
    // layout also makes them children of this row, which then owns them.
    EngagementPairRow(QWidget *first, QWidget *second, QWidget *parent = nullptr)
        : QWidget(parent), m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
    {
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(10);
        m_layout->addWidget(first, 1);
        m_layout->addWidget(second, 1);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // The direction is worked out again on each resize from the row's current width and the
        // text scale; pairsSideBySide() holds the limits.
        const QBoxLayout::Direction direction
            = EngagementEditorDialog::pairsSideBySide(width(), AppTypography::textScaleFactor()) ? QBoxLayout::LeftToRight
                                                                                                 : QBoxLayout::TopToBottom;
        // Setting a direction invalidates the layout, so it is done just when the answer changes
        // and not for each step of a window drag.
        if (direction != m_layout->direction())
            m_layout->setDirection(direction);
    }

private:
    QBoxLayout *m_layout;
};

// The headline's text: two to three lines high and cut at its own limit (a plain text edit
// has none). Only the user's edits are reported.
class EngagementHeadlineEdit : public QPlainTextEdit
{
public:
    // textChanged fires for typing and for setPlainText() alike, so m_applying tells the two
    // apart: it is true exactly while showText() replaces the text.
    explicit EngagementHeadlineEdit(QWidget *parent = nullptr)
        : QPlainTextEdit(parent)
    {
        setObjectName(QStringLiteral("engagement-headline"));
        setAccessibleName(QStringLiteral("Headline"));
        setFrameShape(QFrame::NoFrame);
        // Tab moves on to the next control instead of putting a tab character into the headline.
        setTabChangesFocus(true);
        // The field's own fill shows through.
        setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
        viewport()->setAutoFillBackground(false);
        // Heights follow the font. With a line spacing of 20 the field is at least 2 * 20 + 12 =
        // 52 and at most 3 * 20 + 12 = 72 pixels high, and longer text scrolls.
        const int line = fontMetrics().lineSpacing();
        setMinimumHeight(line * 2 + 12);
        setMaximumHeight(line * 3 + 12);
        connect(this, &QPlainTextEdit::textChanged, this, [this] {
            if (m_applying)
                return;
            QString text = toPlainText();
            // Typing or pasting past the limit keeps the first headlineLimit UTF-16 units.
            // showText() puts the cut text back without reporting it, so the edit is reported
            // once, below, with the text that is really shown. The cursor must then be moved,
            // since replacing the text sends it to the start.
            if (text.size() > EngagementEditorModel::headlineLimit) {
                text.truncate(EngagementEditorModel::headlineLimit);
                showText(text);
                moveCursor(QTextCursor::End);
            }
            // The callback is attached after construction, so an edit before that has no receiver
            // and is dropped.
            if (onEdited)
                onEdited(text);
        });
    }

    // Shows `text` unless it is shown already (the cursor then stays put).
    void showText(const QString &text)
    {
        // An edit comes back here through the model and render(). Finding the same text and
        // returning keeps the cursor, selection and undo history, which setPlainText() would
        // reset.
        if (toPlainText() == text)
            return;
        // setPlainText() emits textChanged before it returns, so the flag has to enclose the call;
        // otherwise text coming from the model would be reported as typed by the user.
        m_applying = true;
        setPlainText(text);
        m_applying = false;
    }

    // Receives the text after it has been cut to the limit; may be empty.
    std::function<void(const QString &)> onEdited;

private:
    bool m_applying = false;
};

// A headline start or end: "Starts"/"Ends", then the value or what an unset value means.
// A click (or Space) opens the pickers; the clear button unsets the value.
class EngagementDateTile : public QFrame
{
public:
    // The two callbacks go to different places: onPick stays with the tile for clicks and keys,
    // while onClear is handed to the clear button.
    EngagementDateTile(bool start, std::function<void()> onPick, std::function<void()> onClear, QWidget *parent = nullptr)
        : QFrame(parent), m_start(start), m_onPick(std::move(onPick))
    {
        setObjectName(start ? QStringLiteral("headline-start-picker") : QStringLiteral("headline-end-picker"));
        setAccessibleName(start ? QStringLiteral("Starts") : QStringLiteral("Ends"));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // The selector names this object because QLabel is itself a QFrame: a bare QFrame rule
        // would draw the border around the labels inside as well. The object name must therefore
        // be set before this line reads it.
        setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                          .arg(objectName(), AppColors::css(AppColors::placeholderFill), AppColors::css(AppColors::borderLight)));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 8, 10);
        row->setSpacing(8);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *head = new QHBoxLayout;
        head->setSpacing(6);
        head->addWidget(new LineIconView(LineIcon::event, QColor::fromRgba(AppColors::textMuted), 16));
        auto *label = engagementText(start ? QStringLiteral("Starts") : QStringLiteral("Ends"), 12, 700, AppColors::textMuted);
        head->addWidget(label, 1);
        texts->addLayout(head);
        m_value = engagementText(QString(), 14, 800, AppColors::textDark);
        m_value->setObjectName(QStringLiteral("headline-tile-value"));
        texts->addWidget(m_value);
        m_time = engagementText(QString(), 13, 600, AppColors::textMuted);
        m_time->setObjectName(QStringLiteral("headline-tile-time"));
        texts->addWidget(m_time);
        row->addLayout(texts, 1);
        m_expand = new LineIconView(LineIcon::dropDown, QColor::fromRgba(AppColors::textMuted), 20);
        row->addWidget(m_expand, 0, Qt::AlignVCenter);
        m_clear = new AppIconButton(LineIcons::icon(LineIcon::close, QColor::fromRgba(AppColors::textMuted), 18),
                                    start ? QStringLiteral("Clear start") : QStringLiteral("Clear end"));
        m_clear->setObjectName(start ? QStringLiteral("headline-start-clear") : QStringLiteral("headline-end-clear"));
        m_clear->setOnPressed(std::move(onClear));
        row->addWidget(m_clear, 0, Qt::AlignVCenter);
        // Starts as unset so that texts, icon and clear button agree before the first value
        // arrives.
        setValue(std::nullopt);
    }

    // A set value of 5 March 2025 shows "5 Mar 2025" above its 12-hour time, with the clear button
    // visible. Without a value the tile shows "Immediately" for a start or "No end date" for an
    // end, and the drop-down mark takes the clear button's place.
    void setValue(const std::optional<QDateTime> &value)
    {
        if (value) {
            // The fixed locale keeps month names in English, like the rest of the tile, whatever
            // the system language is.
            m_value->setText(QLocale(QLocale::English, QLocale::UnitedStates).toString(value->date(), QStringLiteral("d MMM yyyy")));
            m_time->setText(TimeHelper::format12Hour(value->time()));
        } else {
            m_value->setText(m_start ? QStringLiteral("Immediately") : QStringLiteral("No end date"));
        }
        // When the value is unset the old time text stays in the label and is merely hidden, which
        // is why the description below includes it for set values alone.
        m_time->setVisible(value.has_value());
        m_expand->setVisible(!value);
        m_clear->setVisible(value.has_value());
        setAccessibleDescription(value ? m_value->text() + u' ' + m_time->text() : m_value->text());
    }

protected:
    // Acts on release inside the tile, so pressing and then dragging out cancels the click.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEnabled() && m_onPick)
            m_onPick();
        QFrame::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Return and Enter work like Space. Returning without the base handler leaves the event
        // accepted, so it does not travel on to the dialog, where Enter could press a default
        // button.
        if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_onPick) {
            m_onPick();
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    // Mouse events pass through these labels to the tile beneath, so the texts belong to one
    // clickable surface.
    static QLabel *engagementText(const QString &text, double size, int weight, QRgb color)
    {
        QLabel *label = kitText(text, size, weight, AppColors::of(color));
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        return label;
    }

    // Chooses the wording for an unset value; the start and end tiles otherwise behave alike.
    bool m_start;
    std::function<void()> m_onPick;
    QLabel *m_value = nullptr;
    QLabel *m_time = nullptr;
    LineIconView *m_expand = nullptr;
    AppIconButton *m_clear = nullptr;
};

namespace {

// Unlike the tile's own helper, this text wraps and takes mouse events as usual.
QLabel *engagementLabel(const QString &text, double size, int weight, QRgb color)
{
    return kitWrappedText(text, size, weight, AppColors::of(color));
}

// A saved headline: its text on at most two lines, cut with an ellipsis; a click uses it.
class EngagementPresetText : public QWidget
{
public:
    // The height depends on the width through lines(), which both the size functions and painting
    // use, so the space reserved matches what is drawn at the same width.
    EngagementPresetText(const QString &text, std::function<void()> onClick, QWidget *parent = nullptr)
        : QWidget(parent), m_text(text), m_onClick(std::move(onClick))
    {
        setObjectName(QStringLiteral("engagement-preset-text"));
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        // Set on the widget rather than in paintEvent(), because lines() and the size functions
        // measure with the widget's font.
        setFont(AppTypography::font(13, 600, this));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    QString text() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    // The extra 4 pixels are 2 above and 2 below the text. With a line spacing of 17, one line
    // needs 21 pixels and two need 38.
    int heightForWidth(int width) const override { return lines(width).size() * fontMetrics().lineSpacing() + 4; }
    // The hint assumes a width of 200; the layout then asks heightForWidth() with the real one.
    QSize sizeHint() const override { return {200, heightForWidth(200)}; }
    QSize minimumSizeHint() const override { return {40, fontMetrics().lineSpacing() + 4}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(isEnabled() ? QColor::fromRgba(AppColors::textDark) : QColor::fromRgba(AppColors::textMuted));
        // drawText() takes the baseline, not the top of the line, so the ascent is added to the 2
        // pixel margin. With ascent 13 and line spacing 17 the baselines are at 15 and 32.
        int y = 2 + fontMetrics().ascent();
        for (const QString &line : lines(width())) {
            painter.drawText(0, y, line);
            y += fontMetrics().lineSpacing();
        }
    }
    // As with the date tile, a release outside the text does nothing, so a press can still be
    // called off.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
    }

private:
    // Returns one or two lines for the given width. If "Open late on Friday and Saturday" breaks
    // after "on", the first entry is "Open late on" and the second is "Friday and Saturday", or a
    // shortened form ending in an ellipsis if that is still too wide.
    QStringList lines(int width) const
    {
        QStringList out;
        const QFontMetrics metrics = fontMetrics();
        QTextLayout layout(m_text, font());
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            // An invalid line means the text is used up, so a short text ends here with a single
            // entry.
            if (!line.isValid())
                break;
            // A widget not yet laid out can have width 0; at least 1 keeps the line breaking and
            // the eliding working on a positive width.
            line.setLineWidth(std::max(1, width));
            // The second line is not taken from the layout's own break but from everything after
            // the first. simplified() turns line breaks in that rest into spaces, so it can be
            // measured and drawn as one line.
            if (out.size() == 1) {
                // The second line holds the rest, cut to fit.
                out.append(metrics.elidedText(m_text.mid(line.textStart()).simplified(), Qt::ElideRight, std::max(1, width)));
                break;
            }
            out.append(m_text.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        // At least one entry is returned, so the height never falls below one line.
        if (out.isEmpty())
            out.append(QString());
        return out;
    }

    QString m_text;
    std::function<void()> m_onClick;
};

// The edit has no parent yet, so the caller has to place it in a field that takes it over. Its
// frame is off because that field draws the surroundings.
QLineEdit *engagementLineEdit(const QString &objectName, const QString &accessibleName)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(objectName);
    edit->setAccessibleName(accessibleName);
    edit->setFrame(false);
    return edit;
}

// Shows the model's text unless the field already shows it (the cursor then stays put).
void engagementShow(QLineEdit *edit, const QString &text)
{
    if (edit && edit->text() != text) {
        // setText() does not emit textEdited, which the editor listens to; the blocker also
        // silences textChanged for this write.
        const QSignalBlocker block(edit);
        edit->setText(text);
    }
}

// The parameters are taken by value because a coroutine keeps its own copies of them while
// suspended; references could dangle before the picker closes.
QCoro::Task<std::optional<QDate>> engagementAskDay(QPointer<QWidget> context, EngagementEditorModel::DatePick pick)
{
    // A dialog that is already gone gives the same answer as no choice, so the model needs no
    // separate case for it.
    if (!context)
        co_return std::nullopt;
    const RiderDatePickerRequest picker{pick.first, pick.initial, pick.last, pick.title, pick.subtitle};
    // The request is a local of this coroutine and so stays alive until the picker has answered.
    QCoro::Task<std::optional<QDate>> ask = showRiderDatePicker(context, picker);
    const std::optional<QDate> day = co_await std::move(ask);
    co_return day;
}

// Works like engagementAskDay(): help and initial live in the coroutine's frame while the time
// picker is open, and a vanished context yields no time.
QCoro::Task<std::optional<QTime>> engagementAskTime(QPointer<QWidget> context, QString help, QTime initial)
{
    if (!context)
        co_return std::nullopt;
    QCoro::Task<std::optional<QTime>> ask = showScheduleTimePicker(context, help, initial);
    const std::optional<QTime> time = co_await std::move(ask);
    co_return time;
}

// Pushes a page and waits until it is popped, ignoring the value it returns. With no context the
// page has no place to go, so it is deleted here rather than leaked; deleting a null page is
// harmless.
QCoro::Task<void> engagementPushPage(QPointer<QWidget> context, QWidget *page)
{
    if (!context || !page) {
        delete page;
        co_return;
    }
    QCoro::Task<std::optional<QVariant>> push = AppNav::pushWithTransition(context, page);
    co_await std::move(push);
}

} // namespace

// ---- Editor ------------------------------------------------------------------------------

OnboardingFormDialogOptions EngagementEditorDialog::optionsFor(EngagementEditorKind kind)
{
    // This runs while the base class is being initialized, before the dialog's own members exist,
    // so the result may depend on nothing but the kind.
    OnboardingFormDialogOptions o;
    o.primaryLabel = QStringLiteral("Save changes");
    o.secondaryLabel = QStringLiteral("Cancel");
    // There is no default case, so a compiler can warn when a new kind is added without its texts
    // here.
    switch (kind) {
    case EngagementEditorKind::preparation:
        o.title = QStringLiteral("Preparation time");
        o.subtitle = QStringLiteral("Set the estimate customers see.");
        o.icon = LineIcon::clock;
        o.maxWidth = 480;
        o.compact = true;
        break;
    case EngagementEditorKind::headline:
        o.title = QStringLiteral("Branch headline");
        o.subtitle = QStringLiteral("A short notice for this branch’s customers.");
        o.icon = LineIcon::label;
        o.maxWidth = 520;
        o.compact = true;
        break;
    case EngagementEditorKind::whatsapp:
        o.title = QStringLiteral("WhatsApp contact button");
        o.subtitle = QStringLiteral("Update customer-facing information.");
        o.icon = LineIcon::label;
        o.maxWidth = 640;
        o.compact = false;
        break;
    }
    return o;
}

// Both limits must hold: the row is at least 280 wide, and 14-point text scaled up stays within
// 20, which allows a scale up to about 1.43. A width of 300 at scale 1.0 gives true, 279 gives
// false, and 300 at scale 1.5 gives false because 14 * 1.5 is 21.
bool EngagementEditorDialog::pairsSideBySide(double width, double textScale)
{
    return width >= 280 && 14 * textScale <= 20;
}

EngagementEditorDialog::EngagementEditorDialog(EngagementEditorConfig config, QWidget *parent)
    : OnboardingFormDialog(optionsFor(config.kind), new QWidget, parent),
      m_model(new EngagementEditorModel(config, this))
{
    setObjectName(QStringLiteral("engagement-editor"));
    // A stray click outside leaves the dialog open, so it cannot discard what has been typed.
    setBarrierDismissible(false);
    QPointer<QWidget> context(this);
    // The lambdas are ordinary functions that hand copies to the coroutines and return their task,
    // so an open picker refers to neither the lambda nor a raw dialog pointer.
    m_model->setPickers([context](EngagementEditorModel::DatePick pick) { return engagementAskDay(context, std::move(pick)); },
                        [context](QString help, QTime initial) { return engagementAskTime(context, std::move(help), initial); });

    auto *outer = kitColumnLayout(body(), 0);
    // The skeleton and the form share the body as siblings; render() shows one and hides the other
    // depending on whether the model is loading.
    m_skeleton = new OnboardingSkeleton;
    m_skeleton->setObjectName(QStringLiteral("engagement-editor-skeleton"));
    outer->addWidget(m_skeleton);
    m_form = new QWidget;
    outer->addWidget(m_form);
    auto *column = kitColumnLayout(m_form, 12);
    auto *reload = new AppTextButton(QStringLiteral("Reload settings"));
    reload->setObjectName(QStringLiteral("engagement-reload"));
    reload->setIcon(LineIcons::icon(LineIcon::refresh, QColor::fromRgba(AppColors::textDark), 18));
    QPointer<EngagementEditorDialog> self(this);
    // The task runs on after the click handler returns, and the guard covers a press that arrives
    // when the dialog is already gone.
    reload->setOnPressed([self] {
        if (self)
            runDetached(self->m_model->load(), "engagement editor: reload");
    });
    m_reload = reload;
    column->addWidget(reload, 0, Qt::AlignLeft);
    // One builder runs per dialog, so the widgets of the other kinds keep their null pointers.
    // render() relies on this to know which fields to update.
    switch (config.kind) {
    case EngagementEditorKind::preparation:
        buildPreparation(column);
        break;
    case EngagementEditorKind::whatsapp:
        buildWhatsApp(column);
        break;
    case EngagementEditorKind::headline:
        buildHeadline(column);
        break;
    }
    // Connected after the fields are built, since render() writes to them. The direct call below
    // shows the state the model has already reached, for which no further signal may come.
    connect(m_model, &EngagementEditorModel::changed, this, &EngagementEditorDialog::render);
    render();
}

// Covers a dialog deleted without done(). After a normal close this is the second dispose(), so
// that function has to accept being called twice.
EngagementEditorDialog::~EngagementEditorDialog()
{
    m_model->dispose();
}

void EngagementEditorDialog::done(int result)
{
    // The model is shut down before the base class announces the result, so code that runs on
    // closing finds it already disposed.
    m_model->dispose();
    OnboardingFormDialog::done(result);
}

void EngagementEditorDialog::buildPreparation(QVBoxLayout *column)
{
    // The false here is a placeholder until render() passes the model's value; setting it does not
    // call the callback.
    m_toggle = new EngagementToggle(QStringLiteral("Show preparation estimate"), false,
                                    [this](bool on) { m_model->setEnabled(on); });
    m_toggle->setObjectName(QStringLiteral("engagement-enabled"));
    column->addWidget(m_toggle);
    // One validator serves both fields. It also accepts an empty field, so the model can receive
    // empty text and has to deal with it, along with the range and the order of the two numbers.
    auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    // edit is a reference to the member pointer, so each call both fills m_minimum or m_maximum
    // and returns the decorated field that goes into the row.
    const auto minutesField = [digits](QLineEdit *&edit, const QString &name, const QString &label) {
        edit = engagementLineEdit(name, label);
        edit->setValidator(digits);
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
        OnboardingInputDecoration decoration = onboardingInputDecoration(label, std::nullopt);
        decoration.suffixText = QStringLiteral("min");
        return new OnboardingField(decoration, edit);
    };
    QWidget *minimum = minutesField(m_minimum, QStringLiteral("engagement-minimum"), QStringLiteral("Minimum"));
    QWidget *maximum = minutesField(m_maximum, QStringLiteral("engagement-maximum"), QStringLiteral("Maximum"));
    // textEdited is emitted for the user's changes and not for setText(), so values written by
    // render() do not return to the model.
    connect(m_minimum, &QLineEdit::textEdited, this, [this](const QString &t) { m_model->setMinimum(t); });
    connect(m_maximum, &QLineEdit::textEdited, this, [this](const QString &t) { m_model->setMaximum(t); });
    auto *pair = new EngagementPairRow(minimum, maximum);
    pair->setObjectName(QStringLiteral("engagement-minutes"));
    column->addWidget(pair);
    column->addWidget(engagementLabel(QStringLiteral("Excludes delivery travel time. Use equal values for a fixed estimate."), 12,
                                      600, AppColors::textMuted));
}

void EngagementEditorDialog::buildWhatsApp(QVBoxLayout *column)
{
    m_toggle = new EngagementToggle(QStringLiteral("Show WhatsApp button"), false, [this](bool on) { m_model->setEnabled(on); });
    m_toggle->setObjectName(QStringLiteral("engagement-enabled"));
    column->addWidget(m_toggle);
    auto *boxes = new QHBoxLayout;
    boxes->setSpacing(18);
    m_website = new QCheckBox(QStringLiteral("Website"));
    m_website->setObjectName(QStringLiteral("engagement-website"));
    m_mobile = new QCheckBox(QStringLiteral("Mobile app"));
    m_mobile->setObjectName(QStringLiteral("engagement-mobile"));
    // clicked, unlike toggled, is not emitted by setChecked(), so render() can update the boxes
    // without triggering these handlers.
    connect(m_website, &QCheckBox::clicked, this, [this](bool on) { m_model->setShowOnWebsite(on); });
    connect(m_mobile, &QCheckBox::clicked, this, [this](bool on) { m_model->setShowOnMobileApp(on); });
    boxes->addWidget(m_website);
    boxes->addWidget(m_mobile);
    boxes->addStretch(1);
    column->addLayout(boxes);
    m_number = engagementLineEdit(QStringLiteral("engagement-number"), QStringLiteral("WhatsApp number"));
    // The field itself stops input at the limit, so no cutting is needed as it is for the
    // headline.
    m_number->setMaxLength(EngagementEditorModel::whatsAppLimit);
    // This selects a suitable on-screen keyboard and rejects nothing typed on a physical one.
    m_number->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // The number uses the same model text as the headline editor; one dialog edits one kind, so
    // the two never meet.
    connect(m_number, &QLineEdit::textEdited, this, [this](const QString &t) { m_model->setText(t); });
    column->addWidget(new OnboardingField(
        onboardingInputDecoration(QStringLiteral("WhatsApp number"), LineIcon::phone, {.hint = QStringLiteral("+923001234567")}),
        m_number));
}

void EngagementEditorDialog::buildHeadline(QVBoxLayout *column)
{
    m_headline = new EngagementHeadlineEdit;
    // Capturing this is enough here because the callback belongs to a child of the dialog and goes
    // away with it.
    m_headline->onEdited = [this](const QString &t) { m_model->setText(t); };
    column->addWidget(new OnboardingField(onboardingInputDecoration(QStringLiteral("Headline"), LineIcon::label), m_headline));
    QPointer<EngagementEditorDialog> self(this);
    // pick(true) asks for the start and pick(false) for the end. Picking waits for dialogs and
    // runs detached, while clearing is immediate.
    m_start = new EngagementDateTile(
        true, [self] { if (self) runDetached(self->m_model->pick(true), "engagement editor: start"); },
        [self] { if (self) self->m_model->clearStart(); });
    m_end = new EngagementDateTile(
        false, [self] { if (self) runDetached(self->m_model->pick(false), "engagement editor: end"); },
        [self] { if (self) self->m_model->clearEnd(); });
    auto *tiles = new EngagementPairRow(m_start, m_end);
    tiles->setObjectName(QStringLiteral("engagement-tiles"));
    column->addWidget(tiles);
    column->addWidget(engagementLabel(QStringLiteral("Optional schedule · Times use this device’s timezone."), 12, 600,
                                      AppColors::textMuted));
    // Both buttons sit in one widget so that render() can enable or disable them together.
    m_presetButtons = new QWidget;
    auto *buttons = kitRowLayout(m_presetButtons, 8);
    auto *saveAs = new AppTextButton(QStringLiteral("Save as preset"));
    saveAs->setObjectName(QStringLiteral("engagement-save-preset"));
    saveAs->setIcon(LineIcons::icon(LineIcon::star, QColor::fromRgba(AppColors::textDark), 18));
    saveAs->setOnPressed([self] {
        if (self)
            runDetached(self->m_model->saveAsPreset(), "engagement editor: save preset");
    });
    auto *clear = new AppTextButton(QStringLiteral("Clear headline"));
    clear->setObjectName(QStringLiteral("engagement-clear-headline"));
    clear->setOnPressed([self] {
        if (self)
            self->m_model->clearHeadline();
    });
    buttons->addWidget(saveAs);
    buttons->addWidget(clear);
    buttons->addStretch(1);
    column->addWidget(m_presetButtons);
    m_presets = new QWidget;
    m_presets->setObjectName(QStringLiteral("engagement-presets"));
    // rebuildPresets() casts this container's layout to a QVBoxLayout, so the two places must
    // agree on its type.
    kitColumnLayout(m_presets, 4);
    column->addWidget(m_presets);
}

void EngagementEditorDialog::rebuildPresets()
{
    // m_presetsBuilt matters for the first call: an empty model list equals the initially empty
    // m_shownPresets, and without the flag the empty container would never be hidden. Later calls
    // with an unchanged list keep the existing rows, so typing a headline does not recreate them.
    if (!m_presets || (m_presetsBuilt && m_shownPresets == m_model->localPresets()))
        return;
    m_presetsBuilt = true;
    m_shownPresets = m_model->localPresets();
    auto *column = static_cast<QVBoxLayout *>(m_presets->layout());
    // takeAt() hands over the layout item but not its widget, so both are deleted; removing the
    // item alone would leave the old row on screen.
    while (QLayoutItem *item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_presets->setVisible(!m_shownPresets.isEmpty());
    if (m_shownPresets.isEmpty())
        return;
    auto *caption = engagementLabel(QStringLiteral("Saved on this device"), 12, 800, AppColors::textMuted);
    caption->setObjectName(QStringLiteral("engagement-presets-caption"));
    column->addWidget(caption);
    QPointer<EngagementEditorDialog> self(this);
    for (const QString &preset : std::as_const(m_shownPresets)) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("engagement-preset-row"));
        auto *line = kitRowLayout(row, 6);
        // Each row keeps its own copy of the text, so its handlers do not depend on
        // m_shownPresets, which the next rebuild replaces.
        line->addWidget(new EngagementPresetText(preset, [self, preset] {
                            if (self)
                                self->m_model->usePreset(preset);
                        }),
                        1);
        auto *remove = new AppIconButton(LineIcons::icon(LineIcon::close, QColor::fromRgba(AppColors::textMuted), 18),
                                         QStringLiteral("Delete local preset"));
        remove->setObjectName(QStringLiteral("engagement-preset-delete"));
        remove->setOnPressed([self, preset] {
            if (self)
                runDetached(self->m_model->deletePreset(preset), "engagement editor: delete preset");
        });
        line->addWidget(remove, 0, Qt::AlignVCenter);
        column->addWidget(row);
    }
}

// Writes the whole model state into the widgets and may run at any time. Each write below is
// either skipped when nothing changed or made through a call that raises no user-edit signal,
// otherwise a change would loop between model and view.
void EngagementEditorDialog::render()
{
    const EngagementEditorModel &m = *m_model;
    const bool saving = m.isSaving();
    setSaving(saving);
    setErrorText(m.error());
    m_skeleton->setVisible(m.isLoading());
    m_form->setVisible(!m.isLoading());
    // The reload button lies inside the form, so it appears when there is an error and loading has
    // ended.
    m_reload->setVisible(m.error().has_value());
    m_reload->setEnabled(!saving);
    // Having a primary callback stands for being able to save. It is installed or cleared on each
    // pass, so the button follows the model after each edit.
    if (m.canSave()) {
        QPointer<EngagementEditorDialog> self(this);
        setOnPrimary(AppButtonCallback([self] {
            if (self)
                runDetached(self->save(), "engagement editor: save");
        }));
    } else {
        clearOnPrimary();
    }
    if (m_toggle) {
        m_toggle->setValue(m.enabled());
        m_toggle->setEnabled(!saving);
    }
    // The two minute fields are created together, so one null check covers both. They can be
    // edited while the estimate is switched on and no save is running.
    if (m_minimum) {
        engagementShow(m_minimum, m.minimum());
        engagementShow(m_maximum, m.maximum());
        m_minimum->setEnabled(!saving && m.enabled());
        m_maximum->setEnabled(!saving && m.enabled());
    }
    if (m_number) {
        m_website->setChecked(m.showOnWebsite());
        m_mobile->setChecked(m.showOnMobileApp());
        m_website->setEnabled(!saving);
        m_mobile->setEnabled(!saving);
        engagementShow(m_number, m.text());
        m_number->setEnabled(!saving);
    }
    if (m_headline) {
        m_headline->showText(m.text());
        m_headline->setReadOnly(saving);
        m_headline->setEnabled(!saving);
        m_start->setValue(m.startsAt());
        m_end->setValue(m.endsAt());
        // Whether the dates may be changed is the model's decision; it is not derived from the
        // saving flag here.
        m_start->setEnabled(m.tilesEnabled());
        m_end->setEnabled(m.tilesEnabled());
        m_presetButtons->setEnabled(!saving);
        rebuildPresets();
        m_presets->setEnabled(!saving);
    }
}

// Closes the dialog after a successful save. If the save returns false the dialog stays open with
// the user's input, and the model's error is shown by render().
QCoro::Task<void> EngagementEditorDialog::save()
{
    QPointer<EngagementEditorDialog> self(this);
    // This copy keeps the message holder alive in the coroutine even if the dialog is destroyed
    // during the save.
    const std::shared_ptr<std::optional<QString>> message = m_message;
    QCoro::Task<bool> task = m_model->save();
    const bool saved = co_await std::move(task);
    // self has to be tested before any member is used, because the dialog may have been deleted
    // while the save was waiting.
    if (!self || !saved)
        co_return;
    *message = m_model->closingMessage();
    // This comes after the message is stored: done() disposes of the model and lets the waiting
    // opener continue, which reads the holder.
    done(Accepted);
}

// ---- Card --------------------------------------------------------------------------------

CustomerEngagementCard::CustomerEngagementCard(std::optional<QString> branchId, QWidget *parent)
    : QWidget(parent), m_branchId(std::move(branchId))
{
    setObjectName(QStringLiteral("settings-engagement"));
    auto *content = new QWidget;
    auto *column = kitColumnLayout(content, 14);
    column->addWidget(new OnboardingHeading(LineIcon::chat, QStringLiteral("Customer updates & marketing"),
                                            QStringLiteral("Preparation estimates, branch notices and customer communication.")));
    m_buttonRow = new QWidget;
    m_buttonRow->setObjectName(QStringLiteral("engagement-buttons"));
    // The flow layout wraps buttons onto further rows when the card is narrow.
    new FlowLayout(10, 10, m_buttonRow);
    m_buttonRow->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_buttonRow);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new OnboardingPanel(content));
    // The role and profile brand come from the session and the selected brand from the brand
    // service, so a change in either can alter which buttons belong here.
    connect(&AdminSession::instance(), &AdminSession::sessionChanged, this, &CustomerEngagementCard::rebuild);
    connect(&RestaurantBrandService::instance(), &RestaurantBrandService::brandsPublished, this,
            &CustomerEngagementCard::rebuild);
    // The signals report later changes, so the present state has to be applied once by hand.
    rebuild();
}

// These are object names for looking buttons up. The "-button" endings keep two of them apart from
// the editor's "engagement-headline" field and "engagement-presets" list.
QString CustomerEngagementCard::buttonName(EngagementCardButton button)
{
    switch (button) {
    case EngagementCardButton::preparation:
        return QStringLiteral("engagement-preparation");
    case EngagementCardButton::headline:
        return QStringLiteral("engagement-headline-button");
    case EngagementCardButton::presets:
        return QStringLiteral("engagement-presets-button");
    case EngagementCardButton::whatsapp:
        return QStringLiteral("engagement-whatsapp");
    case EngagementCardButton::meta:
        return QStringLiteral("engagement-meta");
    }
    // Reached for a value outside the enumerators, which the compiler must assume possible.
    return QString();
}

void CustomerEngagementCard::showEvent(QShowEvent *event)
{
    // rebuild() may have hidden the card before its page was shown, and an explicit show by the
    // page undoes that. Hiding again here restores it.
    QWidget::showEvent(event);
    // The page shows every card it places; this one takes no space without buttons.
    if (m_buttons.isEmpty())
        setVisible(false);
}

void CustomerEngagementCard::rebuild()
{
    EngagementCardInput input;
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    // Without a profile the role and profile brand stay at their defaults, and
    // engagementCardButtons() decides what that allows.
    if (profile) {
        input.role = profile->role();
        input.profileBrandId = profile->brandId();
    }
    if (const std::optional<RestaurantBrand> brand = RestaurantBrandService::instance().selectedBrand())
        input.selectedBrandId = brand->id();
    input.branchId = m_branchId;
    const QList<EngagementCardButton> buttons = engagementCardButtons(input);
    // m_built lets the first run through even when the list is empty and so equal to the initial
    // m_buttons; otherwise the card would not be hidden. Later signals that leave the list as it
    // is keep the existing button widgets.
    if (m_built && buttons == m_buttons)
        return;
    m_built = true;
    m_buttons = buttons;
    QLayout *row = m_buttonRow->layout();
    // As with the presets, the item and its widget are separate objects and both have to be
    // deleted.
    while (QLayoutItem *item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The actions hold this guard instead of this, since an action is a coroutine that can outlast
    // the card.
    QPointer<CustomerEngagementCard> self(this);
    for (EngagementCardButton button : std::as_const(m_buttons)) {
        QString label;
        LineIcon icon = LineIcon::clock;
        AppButtonAsyncAction action;
        switch (button) {
        case EngagementCardButton::preparation:
            label = QStringLiteral("Preparation time");
            icon = LineIcon::clock;
            action = [self] { return editFrom(self, EngagementEditorKind::preparation); };
            break;
        case EngagementCardButton::headline:
            label = QStringLiteral("Branch headline");
            icon = LineIcon::label;
            action = [self] { return editFrom(self, EngagementEditorKind::headline); };
            break;
        case EngagementCardButton::presets:
            label = QStringLiteral("Notification presets");
            icon = LineIcon::bell;
            // The page is created on the press and just when the card still exists. With the card
            // gone, both arguments are null and engagementPushPage() returns at once.
            action = [self] {
                return engagementPushPage(QPointer<QWidget>(self.data()), self ? PageFactories::notificationPresetsPage() : nullptr);
            };
            break;
        case EngagementCardButton::whatsapp:
            label = QStringLiteral("WhatsApp button");
            icon = LineIcon::chat;
            action = [self] { return editFrom(self, EngagementEditorKind::whatsapp); };
            break;
        case EngagementCardButton::meta:
            label = QStringLiteral("Meta tracking & insights");
            icon = LineIcon::analytics;
            action = [self] {
                return engagementPushPage(QPointer<QWidget>(self.data()), self ? PageFactories::metaMarketingPage() : nullptr);
            };
            break;
        }
        // A button's text marks its shortcut with '&'; this one is meant as written.
        auto *widget = new AppOutlinedButton(QString(label).replace(u'&', QStringLiteral("&&")));
        // The accessible name takes the plain label, so a screen reader gets "Meta tracking &
        // insights" and not the doubled "&&" needed for drawing.
        widget->setAccessibleName(label);
        widget->setObjectName(buttonName(button));
        widget->setIcon(LineIcons::icon(icon, QColor::fromRgba(AppColors::textDark), 18));
        widget->setOnPressedAsync(std::move(action));
        row->addWidget(widget);
    }
    // An empty list hides the whole card, heading included, and a later list with buttons brings
    // it back.
    setVisible(!m_buttons.isEmpty());
}

// Opens one editor for the card's branch and shows the success message afterwards. The guard is
// taken as a parameter instead of using this, so it can be checked both before the start and after
// the wait.
QCoro::Task<void> CustomerEngagementCard::editFrom(QPointer<CustomerEngagementCard> self, EngagementEditorKind kind)
{
    if (!self)
        co_return;
    EngagementEditorConfig config;
    config.kind = kind;
    config.branchId = self->m_branchId;
    // The brand is read at the press, not when the button was built, so the editor gets the
    // current selection; with none selected, brandId stays unset.
    if (const std::optional<RestaurantBrand> brand = RestaurantBrandService::instance().selectedBrand())
        config.brandId = brand->id();
    QCoro::Task<std::optional<QString>> open = openEditor(self, config);
    const std::optional<QString> message = co_await std::move(open);
    // The card may have gone while the editor was open, and a cancelled editor gives no message;
    // in either case nothing is shown.
    if (self && message)
        AppFeedback::showSuccess(self, *message);
}

// Runs the editor and returns the text to show after a save, or nothing if it ended without one.
QCoro::Task<std::optional<QString>> CustomerEngagementCard::openEditor(QWidget *context, EngagementEditorConfig config)
{
    auto *dialog = new EngagementEditorDialog(std::move(config));
    // The holder is copied before the wait so that the dialog pointer need not be touched
    // afterwards, when the dialog may already be deleted.
    const std::shared_ptr<std::optional<QString>> message = dialog->closingMessage();
    QCoro::Task<std::optional<int>> finished = kitDialogResult(dialog, context ? AppNavigator::of(context) : nullptr);
    const std::optional<int> result = co_await std::move(finished);
    if (!result)
        co_return std::nullopt;
    // A cancelled dialog also gets here, with a result but an empty holder, because save() alone
    // fills it. The result code therefore needs no check.
    co_return std::optional<QString>(*message);
}
