/*
 * Provides the building blocks of the onboarding forms: heading, card panel, notice, badge,
 * loading placeholder and a labelled input field. Most paint themselves from the AppColors palette
 * and read their state at paint time, so a setter that changes the look also has to ask for a
 * repaint. The field wraps an editor supplied by the caller: it watches the editor's focus through
 * an event filter, and its inner frame reads focus, error and decoration back from the field to
 * draw the box. Text that changes height is followed by updateGeometry(), so the surrounding form
 * can adapt.
 */
#include "widgets/onboarding_panel.h"

#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/app_skeleton.h"
#include "widgets/kit/kit_box.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace {
// Room kept inside the panel's own rectangle for its shadow. The constructor's margins and
// paintEvent() both rely on it, so they must change together.
constexpr int kShadow = 8;
constexpr double kRadius = 20;
constexpr double kMutedRadius = 14;

class IconBadge : public QWidget
{
public:
    IconBadge(LineIcon icon, QWidget *parent)
        : QWidget(parent), m_icon(icon)
    {
        setFixedSize(44, 44);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = AppColors::accent();
        QColor border = accent;
        border.setAlphaF(0.18);
        p.setPen(QPen(border, 1));
        p.setBrush(AppColors::feedbackIconBg());
        // The half-pixel inset puts the centre of the 1 pixel pen in the middle of a pixel, which
        // keeps the border sharp and inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        // An inset of 11 on each side leaves a 22 pixel icon in the 44 pixel badge.
        LineIcons::paint(p, m_icon, QRectF(rect()).adjusted(11, 11, -11, -11), accent);
    }

private:
    LineIcon m_icon;
};

// Changes a copy of the label's palette, so its other colours stay. WindowText is the role a
// QLabel draws its text with.
void setLabelTextColor(QLabel *label, const QColor &color)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}
} // namespace

OnboardingHeading::OnboardingHeading(LineIcon icon, const QString &title, const QString &subtitle,
                                     QWidget *trailing, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("onboarding-heading"));
    auto *row = kitRowLayout(this, 12);
    row->addWidget(new IconBadge(icon, this), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = new QLabel(title, this);
    // Shows the text as typed; by default a QLabel would render a title that looks like markup as
    // rich text.
    titleLabel->setTextFormat(Qt::PlainText);
    // OnboardingFormDialog::setTitle() looks the label up by this name.
    titleLabel->setObjectName(QStringLiteral("onboarding-heading-title"));
    titleLabel->setWordWrap(true);
    AppTypography::apply(titleLabel, 16, 900);
    texts->addWidget(titleLabel);
    // An empty subtitle creates no label, so it leaves no gap under the title.
    if (!subtitle.isEmpty()) {
        auto *subtitleLabel = new QLabel(subtitle, this);
        subtitleLabel->setTextFormat(Qt::PlainText);
        subtitleLabel->setObjectName(QStringLiteral("onboarding-heading-subtitle"));
        subtitleLabel->setWordWrap(true);
        AppTypography::apply(subtitleLabel, 12, 600);
        setLabelTextColor(subtitleLabel, QColor::fromRgba(AppColors::textMuted));
        texts->addWidget(subtitleLabel);
    }
    // A short title sits level with the badge's centre instead of hugging its top.
    texts->addStretch(1);
    row->addLayout(texts, 1);
    // Adding the widget to the row also makes it a child of this heading.
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignTop);
}

OnboardingPanel::OnboardingPanel(QWidget *child, bool muted, QWidget *parent)
    : QWidget(parent), m_muted(muted)
{
    setObjectName(QStringLiteral("onboarding-panel"));
    auto *layout = new QVBoxLayout(this);
    // A muted panel has no shadow, so its padding is a plain 12. The card's margin is 8 + 18 = 26
    // on each side; as the card is painted 2 pixels high, the child sits 18 from its left and
    // right edges, 20 from the top and 16 from the bottom.
    if (m_muted)
        layout->setContentsMargins(12, 12, 12, 12);
    else
        layout->setContentsMargins(kShadow + 18, kShadow + 18, kShadow + 18, kShadow + 18);
    if (child)
        layout->addWidget(child);
}

void OnboardingPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_muted) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::of(AppColors::placeholderFill));
        p.drawRoundedRect(QRectF(rect()), kMutedRadius, kMutedRadius);
        return;
    }
    // Shifted up by 2, the card leaves 6 pixels above and 10 below, where the shadow is heavier.
    const QRectF card = QRectF(rect()).adjusted(kShadow, kShadow - 2, -kShadow, -kShadow - 2);
    p.setPen(Qt::NoPen);
    // Paints the shadow as eight stacked shapes from the largest to the smallest, each moved down
    // by 3. Alpha rises from 3 at i = 8 to 10 at i = 1, and the layers add up, so the shadow
    // darkens towards the card.
    for (int i = kShadow; i >= 1; --i) {
        QColor shade(Qt::black);
        shade.setAlpha(3 + (kShadow - i));
        p.setBrush(shade);
        p.drawRoundedRect(card.adjusted(-i, -i + 3, i, i + 3), kRadius + i, kRadius + i);
    }
    p.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
    // The opaque face goes on last, because the shadow shapes are filled and would otherwise show
    // through the middle.
    p.setBrush(QColor(Qt::white));
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

// ---- OnboardingNotice ---------------------------------------------------------------------

OnboardingNotice::OnboardingNotice(const QString &text, bool isError, QWidget *parent)
    : QWidget(parent), m_isError(isError)
{
    setObjectName(QStringLiteral("onboarding-notice"));
    // One tone colours both icon and text. It is chosen here once, so a notice keeps its kind for
    // life.
    const QColor tone = QColor::fromRgba(m_isError ? errorColor : neutralColor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(new LineIconView(m_isError ? LineIcon::error : LineIcon::info, tone, 18, this), 0, Qt::AlignTop);
    m_label = new QLabel(text, this);
    m_label->setObjectName(QStringLiteral("onboarding-notice-text"));
    m_label->setWordWrap(true);
    // Lets the user select the message and copy it.
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    AppTypography::apply(m_label, 13, 700);
    setLabelTextColor(m_label, tone);
    row->addWidget(m_label, 1);
    // The accessible name mirrors the label, so setText() has to update both.
    setAccessibleName(text);
}

void OnboardingNotice::setText(const QString &text)
{
    m_label->setText(text);
    setAccessibleName(text);
}

QString OnboardingNotice::text() const
{
    return m_label->text();
}

void OnboardingNotice::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_isError ? AppColors::over(QColor::fromRgba(errorColor), 0.08)
                         : AppColors::of(AppColors::placeholderFill));
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}

// ---- OnboardingBadge ----------------------------------------------------------------------

OnboardingBadge::OnboardingBadge(const QString &label, std::optional<QColor> color, QWidget *parent)
    : QWidget(parent), m_label(label), m_color(std::move(color))
{
    setObjectName(QStringLiteral("onboarding-badge"));
    setAccessibleName(label);
    // Set on the widget so that sizeHint() measures with the same font paintEvent() draws with.
    setFont(AppTypography::font(11, 800, this));
    // The pill keeps exactly its hinted size; a layout neither stretches nor squeezes it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor OnboardingBadge::toneColor() const
{
    // Looked up on each call, so a badge without its own colour takes the current accent at its
    // next repaint.
    return m_color.value_or(AppColors::accent());
}

QSize OnboardingBadge::sizeHint() const
{
    return pillSize(m_label, font());
}

// Static, like paintPill(), so a pill can be measured and drawn without a badge widget. A label 50
// wide in a font 14 high gives 70 by 22: 10 pixels of padding at either side, 4 above and below.
QSize OnboardingBadge::pillSize(const QString &label, const QFont &font)
{
    const QFontMetrics metrics(font);
    return QSize(metrics.horizontalAdvance(label) + 20, metrics.height() + 8);
}

void OnboardingBadge::paintPill(QPainter &p, const QRect &rect, const QString &label, const QColor &tone, const QFont &font)
{
    // The painter belongs to the caller, so its pen, brush, font and hints are put back at the
    // end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(AppColors::over(tone, 0.45), 1));
    p.setBrush(AppColors::over(tone, 0.1));
    // A radius of half the height makes the ends full half circles.
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    p.setPen(tone.darker(115));
    p.setFont(font);
    p.drawText(rect, Qt::AlignCenter, label);
    p.restore();
}

void OnboardingBadge::changeEvent(QEvent *event)
{
    // setFont() itself sends FontChange, so that event is left out here; reacting to it would call
    // back into this branch.
    if (event->type() == QEvent::ApplicationFontChange || event->type() == QEvent::StyleChange) {
        setFont(AppTypography::font(11, 800, this));
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void OnboardingBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintPill(p, rect(), m_label, toneColor(), font());
}

// ---- OnboardingSkeleton -------------------------------------------------------------------

OnboardingSkeleton::OnboardingSkeleton(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("onboarding-skeleton"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The blocks sit in one widget of their own because the scope is handed a single child.
    auto *blocks = new QWidget;
    auto *column = kitColumnLayout(blocks, 12);
    for (const double height : {72.0, 48.0, 48.0})
        column->addWidget(AppSkeleton::block(height, blocks));
    outer->addWidget(new AppSkeletonScope(blocks, this));
}

// ---- Input decoration and field -----------------------------------------------------------

OnboardingInputDecoration onboardingInputDecoration(const QString &label, std::optional<LineIcon> icon,
                                                    OnboardingInputDecorationOptions options)
{
    // What is not assigned here, such as prefix, suffix, fill and padding, keeps the struct's
    // default.
    OnboardingInputDecoration decoration;
    decoration.label = label;
    decoration.icon = icon;
    decoration.helper = options.helper;
    decoration.hint = options.hint;
    return decoration;
}

// The outlined, filled box around the editor.
class OnboardingField::Frame : public QWidget
{
public:
    Frame(OnboardingField *field, QWidget *parent)
        : QWidget(parent), m_field(field)
    {
        setObjectName(QStringLiteral("onboarding-field-frame"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool focused = m_field->hasEditorFocus();
        const bool error = !m_field->errorText().isEmpty();
        const double width = focused ? 2.0 : 1.0;
        // An error overrides the colour but not the width, so a focused field with an error has a
        // 2 pixel border in the error colour.
        QColor border = focused ? AppColors::accent() : QColor::fromRgba(AppColors::borderLight);
        if (error)
            border = QColor::fromRgba(OnboardingNotice::errorColor);
        QColor fill = m_field->decoration().fill;
        if (!m_field->decoration().enabled)
            fill = fill.darker(103);
        p.setPen(QPen(border, width));
        p.setBrush(fill);
        // A pen is centred on the outline, so half its width (0.5 or 1) is taken off each side to
        // keep the whole stroke inside the frame.
        const double half = width / 2;
        p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 14, 14);
    }

private:
    // Not owned: the field is the frame's parent and so outlives it.
    OnboardingField *m_field;
};

OnboardingField::OnboardingField(OnboardingInputDecoration decoration, QWidget *editor, QWidget *parent)
    : QWidget(parent), m_decoration(std::move(decoration)), m_editor(editor)
{
    setObjectName(QStringLiteral("onboarding-field"));
    auto *column = kitColumnLayout(this, 6);
    // Label, icon, prefix and suffix are created only when the decoration has them, so a missing
    // one takes no space in the layout.
    if (!m_decoration.label.isEmpty()) {
        auto *label = new QLabel(m_decoration.label, this);
        label->setObjectName(QStringLiteral("onboarding-field-label"));
        AppTypography::apply(label, 12, 700);
        setLabelTextColor(label, QColor::fromRgba(AppColors::textMuted));
        column->addWidget(label);
    }

    m_frame = new Frame(this, this);
    auto *row = new QHBoxLayout(m_frame);
    row->setContentsMargins(m_decoration.contentPadding);
    row->setSpacing(10);
    if (m_decoration.icon)
        row->addWidget(new LineIconView(*m_decoration.icon, QColor::fromRgba(AppColors::textMuted), 20, m_frame));
    if (!m_decoration.prefixText.isEmpty()) {
        auto *prefix = new QLabel(m_decoration.prefixText, m_frame);
        prefix->setObjectName(QStringLiteral("onboarding-field-prefix"));
        setLabelTextColor(prefix, QColor::fromRgba(AppColors::textMuted));
        row->addWidget(prefix);
    }
    if (m_editor) {
        m_editor->setParent(m_frame);
        m_editor->setAccessibleName(m_decoration.label);
        // Both sides must agree: an editor the caller already disabled stays disabled even when
        // the decoration is enabled.
        m_editor->setEnabled(m_decoration.enabled && m_editor->isEnabled());
        // The frame draws the box; the editor draws only its content.
        m_editor->setAttribute(Qt::WA_TranslucentBackground, false);
        // Just a QLineEdit gets the hint and loses its own frame and background here; other
        // editors keep their own look. The transparent base lets the frame's fill show through.
        if (auto *line = qobject_cast<QLineEdit *>(m_editor.data())) {
            line->setFrame(false);
            line->setPlaceholderText(m_decoration.hint);
            QPalette pal = line->palette();
            pal.setColor(QPalette::Base, Qt::transparent);
            line->setPalette(pal);
        }
        // Focus goes to the editor, not to the frame, so the field has to listen for it to redraw
        // the border.
        m_editor->installEventFilter(this);
        row->addWidget(m_editor, 1);
    }
    if (!m_decoration.suffixText.isEmpty()) {
        auto *suffix = new QLabel(m_decoration.suffixText, m_frame);
        suffix->setObjectName(QStringLiteral("onboarding-field-suffix"));
        setLabelTextColor(suffix, QColor::fromRgba(AppColors::textMuted));
        row->addWidget(suffix);
    }
    column->addWidget(m_frame);
    // One line of input: the box keeps its height when the form runs short of room.
    m_frame->setMinimumHeight(m_frame->sizeHint().height());

    m_support = new QLabel(this);
    m_support->setObjectName(QStringLiteral("onboarding-field-support"));
    m_support->setWordWrap(true);
    AppTypography::apply(m_support, 12, 600);
    column->addWidget(m_support);
    // Needs m_support and settles its first state: the helper text, or hidden when there is none.
    refreshSupport();
}

// An empty text clears the error and brings the helper back.
void OnboardingField::setErrorText(const QString &text)
{
    if (m_errorText == text)
        return;
    m_errorText = text;
    refreshSupport();
    // The border colour depends on the error, and changing the label below does not repaint the
    // frame.
    m_frame->update();
}

// Error and helper share one label, and the error wins. With a line spacing of 15 the helper is
// capped at 15 * 2 + 2 = 32 pixels; the cap is lifted for an error, so switching back and forth
// has to set it each time.
void OnboardingField::refreshSupport()
{
    const bool error = !m_errorText.isEmpty();
    const QString text = error ? m_errorText : m_decoration.helper;
    m_support->setText(text);
    m_support->setVisible(!text.isEmpty());
    setLabelTextColor(m_support, QColor::fromRgba(error ? OnboardingNotice::errorColor : AppColors::textMuted));
    // The helper wraps to two lines at most; an error may take what it needs.
    if (error)
        m_support->setMaximumHeight(QWIDGETSIZE_MAX);
    else
        m_support->setMaximumHeight(QFontMetrics(m_support->font()).lineSpacing() * 2 + 2);
    // The field's height changed with the line under it; the form around it has to know.
    updateGeometry();
}

bool OnboardingField::eventFilter(QObject *watched, QEvent *event)
{
    // Reacts to focus events of the editor widget itself. The event is passed on, so the editor
    // still handles its own focus.
    if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        m_focused = event->type() == QEvent::FocusIn;
        m_frame->update();
    }
    return QWidget::eventFilter(watched, event);
}
