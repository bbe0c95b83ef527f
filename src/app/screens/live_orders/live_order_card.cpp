/*
 * Builds, updates and paints the card of one live order. update() compares the new row, source and
 * context with what the card holds and then leaves it alone, sets texts in place or calls
 * rebuild(), which makes the header, metadata, address, customer strip, items and footer anew.
 * Buttons and a few labels are places that draw themselves until setControlsLive() puts real
 * widgets into them, so they must be registered through addControl(). applyWidthRules() turns rows
 * into columns when the card is narrow. A press travels through send(), which hands the command
 * and a copy of the data to the board's handler after the event has finished.
 */
#include "screens/live_orders/live_order_card.h"
#include "screens/live_orders/live_order_glyphs.h"

#include "platform/clock.h"
#include "platform/native_text.h"
#include "widgets/kit/flow_layout.h"
#include "services/admin_appearance_service.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/helper/local_time.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QBoxLayout>
#include <QEnterEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>

namespace {

// The card's widgets draw themselves and match no rule of the application's style sheet, yet
// polishing each under it keeps per-widget rule caches: for a board of hundreds of cards that
// bookkeeping weighs more than the cards. They take the polish as done instead; the style
// still answers for the few that ask it to draw (labels), when they are drawn.
template<class Base>
class CardPlain : public Base
{
public:
    using Base::Base;

protected:
    bool event(QEvent *event) override
    {
        // The base class is where Qt lets the style polish a widget, so this one event must end
        // here. It also means that a style sheet rule written for these widgets has no effect on
        // them; their looks come from the code below.
        if (event->type() == QEvent::Polish)
            return true;
        return Base::event(event);
    }
};

using CardBox = CardPlain<QWidget>;

constexpr QRgb kCardGreen = AppColors::success;
constexpr QRgb kCardRed = AppColors::danger;
enum Tone { primaryTone,
            dangerTone,
            neutralTone };

// Replaces the alpha instead of multiplying it: whatever alpha comes in, tint(c, 0.14) gives a
// colour of 14 % opacity.
QColor tint(const QColor &c, double alpha)
{
    QColor t = c;
    t.setAlphaF(alpha);
    return t;
}

// The black face of `font`, for the lead before a text ("Size: ").
QFontMetrics cardLeadMetrics(const QFont &font)
{
    QFont bold = font;
    bold.setWeight(QFont::Black);
    return QFontMetrics(bold);
}

// Paints the lead in the black face of `font`, then the text, each cut with an ellipsis to what
// is left of `box`.
void cardPaintLeadText(QPainter &p, const QRect &box, const QFont &font, const QString &lead, const QString &text)
{
    int x = box.x();
    if (!lead.isEmpty()) {
        QFont bold = font;
        bold.setWeight(QFont::Black);
        p.setFont(bold);
        // The lead is measured against the whole box first, so in a narrow box the text gives way
        // before the lead does. x then moves by the width of what was really drawn, ellipsis
        // included.
        const QString shown = QFontMetrics(bold).elidedText(lead, Qt::ElideRight, box.width());
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, shown);
        x += QFontMetrics(bold).horizontalAdvance(shown);
        p.setFont(font);
    }
    // QRect::right() is the last pixel inside the box, hence the + 1. With a box from 0 of width
    // 100 and a lead 30 wide, the rest is 99 + 1 - 30 = 70. A lead that fills the box leaves 0,
    // not a negative width.
    const QRect rest(x, box.y(), std::max(0, box.right() + 1 - x), box.height());
    p.drawText(rest, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(font).elidedText(text, Qt::ElideRight, rest.width()));
}

// One line of text cut with an ellipsis, with an optional bold lead ("Size: " large).
class CardElidedText : public CardPlain<QWidget>
{
public:
    CardElidedText(const QString &lead, const QString &text, double size, int weight, const QColor &color,
                   QWidget *parent = nullptr)
        : CardPlain<QWidget>(parent), m_lead(lead), m_text(text), m_color(color), m_size(size), m_weight(weight)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        AppTypography::apply(this, size, weight);
        // Painted, so assistive technology reads it from its name.
        setAccessibleName(this->text());
    }
    QString text() const { return m_lead + m_text; }
    // The accessible name is a copy of the text, so it has to be set again with each change; the
    // new geometry is announced because the size hint depends on the text too.
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        setAccessibleName(this->text());
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        // The lead is measured in the black face because it is painted in it; measured in the
        // normal face the hint could come out too small and the text would be cut although there
        // is room. The 2 pixels are slack against rounding.
        return {cardLeadMetrics(font()).horizontalAdvance(m_lead) + fm.horizontalAdvance(m_text) + 2, fm.height()};
    }
    // Two line heights are enough to show something, so a row may squeeze this widget far below
    // its hint and the ellipsis takes over.
    QSize minimumSizeHint() const override { return {fontMetrics().height() * 2, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(m_color);
        cardPaintLeadText(p, rect(), font(), m_lead, m_text);
    }

private:
    QString m_lead;
    QString m_text;
    QColor m_color;
    double m_size;
    int m_weight;
};

// Text in at most `maxLines` lines, the last one cut with an ellipsis.
class ClampedText : public CardPlain<QWidget>
{
public:
    ClampedText(const QString &text, int maxLines, double size, int weight, const QColor &color)
        : m_text(text), m_maxLines(maxLines), m_color(color)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Without this flag a layout would not ask for heightForWidth(), and a wrapped second line
        // would get no room.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        AppTypography::apply(this, size, weight);
    }
    QString text() const { return m_text; }
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        // lines() recognises its kept answer by the width alone, so after a new text it would go
        // on returning the old lines unless the width is forgotten.
        m_linesWidth = -1;
        updateGeometry();
        update();
    }
    // A glyph drawn before the first line; the text keeps to its right.
    void setLeadingGlyph(LiveOrderGlyph glyph, int size, int gap, const QColor &color)
    {
        m_glyph = glyph;
        m_glyphSize = size;
        // A glyph of 16 with a gap of 6 gives an indent of 22. Measuring and painting both take it
        // off the width before they ask for lines(), so they break the text at the same places.
        m_indent = size + gap;
        m_glyphColor = color;
        m_linesWidth = -1;
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Two lines with a line spacing of 18 ask for 36. An empty text has no lines and asks for
        // the height of the glyph, or for 0 without one.
        return std::max<int>(m_glyph ? m_glyphSize : 0, int(lines(width - m_indent).size()) * fontMetrics().lineSpacing());
    }
    QSize sizeHint() const override
    {
        // Asks for the whole text on one line, but for no more than 480. A text 900 wide thus
        // hints 480 and the height of the lines it breaks into there.
        const int w = std::min(fontMetrics().horizontalAdvance(m_text) + 2 + m_indent, 480);
        return {w, heightForWidth(w)};
    }
    QSize minimumSizeHint() const override { return {fontMetrics().height() * 2 + m_indent, fontMetrics().lineSpacing()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (m_glyph) {
            p.setRenderHint(QPainter::Antialiasing);
            // Centres the glyph on the first line rather than on the widget: a line spacing of 18
            // and a glyph of 16 give a top of 1. A glyph taller than the line starts at 0 instead
            // of being cut off above.
            const double top = std::max(0.0, (fontMetrics().lineSpacing() - m_glyphSize) / 2.0);
            LiveOrderGlyphs::paint(p, *m_glyph, QRectF(0, top, m_glyphSize, m_glyphSize), m_glyphColor);
        }
        p.setPen(m_color);
        p.setFont(font());
        const QStringList shown = lines(width() - m_indent);
        for (int i = 0; i < shown.size(); ++i)
            p.drawText(QRect(m_indent, i * fontMetrics().lineSpacing(), width() - m_indent, fontMetrics().lineSpacing()),
                       Qt::AlignLeft | Qt::AlignVCenter, shown.at(i));
    }
    void changeEvent(QEvent *event) override
    {
        // The line breaks depend on the font, which may be set after the lines were first asked
        // for.
        if (event->type() == QEvent::FontChange)
            m_linesWidth = -1;
        QWidget::changeEvent(event);
    }

private:
    // The lines for a width, kept for the last width asked: layouts ask for the same width
    // again and again.
    const QStringList &lines(int width) const
    {
        // The reference handed out points at the kept list, so it holds the lines of this width
        // only until a call with another width. paintEvent() takes a copy.
        if (width == m_linesWidth)
            return m_lines;
        // The width is noted before the early return, so that an empty text or a width without
        // room is remembered as having no lines as well.
        m_linesWidth = width;
        m_lines.clear();
        if (m_text.isEmpty() || width <= 0)
            return m_lines;
        QTextLayout layout(m_text, font());
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            // With m_maxLines at 2 and one line stored, 1 + 1 == 2 makes this the last line. It
            // takes all the text from its start, not just what the layout put on it, so that
            // elidedText() adds an ellipsis exactly when something is left over.
            if (m_lines.size() + 1 == m_maxLines) {
                m_lines << fontMetrics().elidedText(m_text.mid(line.textStart()), Qt::ElideRight, width);
                break;
            }
            // The layout counts the space at a break as part of the line; trimming keeps it out of
            // the drawn text.
            m_lines << m_text.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return m_lines;
    }

    QString m_text;
    int m_maxLines;
    QColor m_color;
    std::optional<LiveOrderGlyph> m_glyph;
    int m_glyphSize = 0;
    int m_indent = 0;
    QColor m_glyphColor;
    // Mutable because the const size methods fill the cache. Whatever changes the text, the font
    // or the indent has to set the width back to -1.
    mutable int m_linesWidth = -1;
    mutable QStringList m_lines;
};

// A rounded, tinted ground behind its children.
class TintedFrame : public CardPlain<QWidget>
{
public:
    TintedFrame(const QColor &fill, const QColor &border, double radius, QWidget *parent = nullptr)
        : CardPlain<QWidget>(parent), m_fill(fill), m_border(border), m_radius(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintGround(p);
    }
    // For a subclass drawing on top with the same painter: one painter a paint, as the board
    // paints hundreds of these.
    void paintGround(QPainter &p) const
    {
        // A border of zero alpha means no outline at all, which is what callers ask for with
        // Qt::transparent.
        p.setPen(m_border.alpha() ? QPen(m_border, 1) : Qt::NoPen);
        p.setBrush(m_fill);
        // A 1 px pen is centred on the path. Moving the path in by half a pixel keeps the whole
        // stroke inside the widget and on full pixels.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }

private:
    QColor m_fill;
    QColor m_border;
    double m_radius;
};

// A small ring standing for a contact in progress.
class ProgressRing : public CardPlain<QWidget>
{
public:
    explicit ProgressRing(const QColor &color, QWidget *parent = nullptr)
        : CardPlain<QWidget>(parent), m_color(color)
    {
        setFixedSize(16, 16);
        setObjectName(QStringLiteral("order-card-contact-progress"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_color, 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The arc starts at the top, runs 270 degrees by way of the left and the bottom, and
        // leaves the upper right quarter open. Nothing moves it: the ring is a still picture.
        p.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), 90 * 16, 270 * 16);
    }

private:
    QColor m_color;
};

// How a footer or icon button looks, painted by hand: style sheets would give each of the
// board's hundreds of buttons a style of its own. The button and the drawn stand-in a resting
// card shows in its place share it, so the two cannot differ.
struct CardToneLook {
    QString text;
    QIcon icon;
    QSize iconSize;
    QColor ground;
    QColor ink;
    // Has to be set by whoever fills in the look: a default QColor reports full alpha and would be
    // drawn as an outline, while Qt::transparent switches it off.
    QColor border;
    // A text link: no ground, text from the start.
    bool leading = false;

    int padding() const { return leading ? 0 : 12; }
    QSize sizeHint(const QFont &font) const
    {
        const QFontMetrics fm(font);
        const int glyph = icon.isNull() ? 0 : iconSize.width() + 8;
        // With a text 60 wide and an icon of 22 the width is 24 + 4 + 30 + 60 = 118. The height
        // stays at 44 for a comfortable press target until the font height passes 28; a font
        // height of 30 gives 46.
        return {padding() * 2 + 4 + glyph + fm.horizontalAdvance(text), std::max(44, fm.height() + 16)};
    }
    QSize minimumSizeHint() const
    {
        const int glyph = icon.isNull() ? 0 : iconSize.width();
        // A button with only an icon stays a 44 px square. One with text may shrink to its icon
        // plus 40, so 62 with an icon of 22, and the text is then cut by paint().
        return {text.isEmpty() ? 44 : glyph + 40, 44};
    }
    void paint(QPainter &p, const QRect &rect, const QFont &font, bool enabled) const
    {
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = ground;
        // The disabled state fades in two steps: the ground has its own alpha scaled here, while
        // the opacity set further down dims the icon and the text. The opacity comes after the
        // ground on purpose, or the ground would be faded twice.
        fill.setAlphaF(fill.alphaF() * (enabled ? 1.0 : 0.6));
        p.setPen(border.alpha() ? QPen(border, 1) : Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.setOpacity(enabled ? 1.0 : 0.45);
        const QFontMetrics fm(font);
        const bool hasIcon = !icon.isNull();
        // A button 200 wide with an icon of 22 leaves 200 - 24 - 30 = 146 for the text. A 44 px
        // icon button would come out negative, so it is held at 0.
        const int textRoom = std::max(0, rect.width() - padding() * 2 - (hasIcon ? iconSize.width() + 8 : 0));
        const QString shown = fm.elidedText(text, Qt::ElideRight, textRoom);
        // Uses the text as cut, and drops the gap when there is none. An icon of 20 in a square of
        // 44 therefore starts at (44 - 20) / 2 = 12, exactly in the middle; counting the gap would
        // push it to the left.
        const int contentWidth = (hasIcon ? iconSize.width() + (shown.isEmpty() ? 0 : 8) : 0) + fm.horizontalAdvance(shown);
        int x = rect.x() + (leading ? padding() : (rect.width() - contentWidth) / 2);
        if (hasIcon) {
            icon.paint(&p, QRect(x, rect.y() + (rect.height() - iconSize.height()) / 2, iconSize.width(), iconSize.height()));
            x += iconSize.width() + 8;
        }
        p.setPen(ink);
        p.setFont(font);
        p.drawText(QRect(x, rect.y(), rect.right() + 1 - x, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
};

// The real control that a button's place puts into itself. Painting and both size hints come from
// m_look, while presses, keyboard and focus are those of QPushButton.
class ToneButton : public CardPlain<QPushButton>
{
public:
    explicit ToneButton(const CardToneLook &look)
        : CardPlain<QPushButton>(look.text), m_look(look)
    {
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
        setIcon(look.icon);
        setIconSize(look.iconSize);
        // A push button would refuse to shrink below its full label; this one elides it.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // The text is held twice, in m_look for painting and measuring and in the QPushButton for what
    // Qt reads itself. Calling setText() alone would leave the old words on the screen.
    void setLookText(const QString &text)
    {
        m_look.text = text;
        setText(text);
    }
    QSize sizeHint() const override { return m_look.sizeHint(font()); }
    QSize minimumSizeHint() const override { return m_look.minimumSizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_look.paint(p, rect(), font(), isEnabled());
    }

private:
    CardToneLook m_look;
};

// Declared ahead because CardControlSlot::setLive() needs it; the default for the parent may stand
// only here, not again at the definition.
QLabel *cardLabel(const QString &text, double size, int weight, const QColor &color, QWidget *parent = nullptr);

// The place of one of a card's buttons or labels. A card few people look at draws the control
// here and holds no widget for it: Qt asks the application's style sheet about every push
// button and label as it is made, and keeps what it answered per widget, which for hundreds of
// cards outweighs the cards themselves. The card makes the real control when it comes near the
// screen, the pointer enters it or Tab reaches it. The place measures itself from what it
// draws, so the card keeps its size either way.
class CardControlSlot : public CardPlain<QWidget>
{
public:
    // A button.
    CardControlSlot(const CardToneLook &look, std::function<void()> press)
        : m_button(look), m_press(std::move(press)), m_isButton(true)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // A plain-text label.
    CardControlSlot(const QString &text, const QColor &color, Qt::Alignment alignment, bool wrap)
        : m_text(text), m_color(color), m_alignment(alignment), m_wrap(wrap), m_isButton(false)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(wrap);
        setSizePolicy(policy);
    }

    // The name, tooltip and spoken name belong to the real control.
    void setControlName(const QString &name) { m_name = name; }
    void setControlToolTip(const QString &tip) { m_toolTip = tip; }
    void setControlAccessibleName(const QString &name) { m_accessibleName = name; }
    QString text() const { return m_isButton ? m_button.text : m_text; }
    void setText(const QString &text)
    {
        // The member text() is hidden by the parameter of the same name, hence the explicit this.
        if (text == this->text())
            return;
        (m_isButton ? m_button.text : m_text) = text;
        // The drawn text and the real control must both change, as either may be the one on the
        // screen next. The cast is a dynamic_cast because ToneButton carries no Q_OBJECT, which
        // qobject_cast needs.
        if (auto *button = dynamic_cast<ToneButton *>(m_real.data()))
            button->setLookText(text);
        else if (auto *label = qobject_cast<QLabel *>(m_real.data()))
            label->setText(text);
        updateGeometry();
        update();
    }
    QWidget *control() const { return m_real; }
    // Makes or removes the real control; a call that asks for the present state does nothing.
    // Removing loses no content, since the slot itself keeps the look, the text, the names and the
    // press callback from which the control is made again.
    void setLive(bool live)
    {
        if (live == bool(m_real))
            return;
        if (!live) {
            delete m_real;
            update();
            return;
        }
        QWidget *real = nullptr;
        if (m_isButton) {
            auto *button = new ToneButton(m_button);
            // The button gets its own copy of the callback, and the callback may be empty. It must
            // not delete the button at once; the card's callbacks keep to that by going through
            // send(), which only queues the command.
            QObject::connect(button, &QPushButton::clicked, button, [press = m_press] {
                if (press)
                    press();
            });
            real = button;
        } else {
            // A size of 0 skips the typography: the label takes the slot's own font below, so it
            // measures the same as the drawn text.
            QLabel *label = cardLabel(m_text, 0, 0, m_color);
            label->setAlignment(m_alignment);
            label->setWordWrap(m_wrap);
            real = label;
        }
        // Font, name, tooltip and spoken name are copied only at this moment. They therefore have
        // to be set on the slot before it goes live, which is why the builders call addControl()
        // last.
        real->setFont(font());
        real->setObjectName(m_name);
        if (!m_toolTip.isEmpty())
            real->setToolTip(m_toolTip);
        if (!m_accessibleName.isEmpty())
            real->setAccessibleName(m_accessibleName);
        // The slot has no layout, so the control gets its geometry here and again in
        // resizeEvent(). It must also be shown by hand: a child added to a parent that is already
        // visible stays hidden otherwise.
        real->setParent(this);
        real->setGeometry(rect());
        real->show();
        m_real = real;
    }

    bool hasHeightForWidth() const override { return m_wrap; }
    int heightForWidth(int width) const override
    {
        // The tall rectangle leaves the height open, so only the width limits the text. The flags
        // are those paintEvent() uses; with others the measured and the drawn lines could differ.
        return fontMetrics().boundingRect(QRect(0, 0, std::max(1, width), 100000), textFlags(), m_text).height();
    }
    QSize sizeHint() const override
    {
        if (m_isButton)
            return m_button.sizeHint(font());
        if (!m_wrap)
            return fontMetrics().size(Qt::TextSingleLine, m_text);
        // Takes the full line where it is short and stops at 80 average characters: at 7 pixels
        // each, a long notice hints 560 and wraps there.
        const int w = std::min(fontMetrics().horizontalAdvance(m_text) + 1, fontMetrics().averageCharWidth() * 80);
        return {w, heightForWidth(w)};
    }
    QSize minimumSizeHint() const override
    {
        if (m_isButton)
            return m_button.minimumSizeHint();
        // Text that does not wrap is drawn without an ellipsis, so it may not become smaller than
        // its full width; an amount of money would lose digits.
        if (!m_wrap)
            return sizeHint();
        return {fontMetrics().averageCharWidth() * 4, fontMetrics().height()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The real control fills the whole place. Drawing below it would show the text twice
        // wherever the control is see-through.
        if (m_real)
            return;
        QPainter p(this);
        if (m_isButton) {
            m_button.paint(p, rect(), font(), isEnabled());
            return;
        }
        p.setPen(m_color);
        p.setFont(font());
        p.drawText(rect(), textFlags(), m_text);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        CardPlain<QWidget>::resizeEvent(event);
        if (m_real)
            m_real->setGeometry(rect());
    }

private:
    int textFlags() const { return int(m_alignment) | (m_wrap ? Qt::TextWordWrap : Qt::TextSingleLine); }

    CardToneLook m_button;
    std::function<void()> m_press;
    QString m_text;
    QColor m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool m_wrap = false;
    bool m_isButton;
    QString m_name;
    QString m_toolTip;
    QString m_accessibleName;
    QPointer<QWidget> m_real;
};

QLabel *cardLabel(const QString &text, double size, int weight, const QColor &color, QWidget *parent)
{
    auto *l = new CardPlain<QLabel>(text, parent);
    if (size > 0)
        AppTypography::apply(l, size, weight);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QIcon badgeIcon(LiveOrderGlyph glyph, const QColor &color, const QColor &ground)
{
    // Every card's buttons show the same few pictures: one shared copy of each.
    static QHash<QString, QIcon> cache;
    // The key holds all that decides the picture. A further parameter must go into it too, or
    // buttons would get the picture of another combination. Entries stay for the life of the
    // program, one for each combination used, so changing colours adds to them.
    const QString key = QString::number(int(glyph)) + u'/' + QString::number(color.rgba()) + u'/'
        + QString::number(ground.rgba());
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    const int size = 22;
    const qreal dpr = 2.0;
    // The pixmap has 44 by 44 real pixels but counts as 22 by 22, so the drawing below works in
    // logical units and stays sharp on dense screens.
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawEllipse(QRectF(0, 0, size, size));
    // A margin of 5 on each side leaves a glyph of 12 inside the disc of 22.
    LiveOrderGlyphs::paint(p, glyph, QRectF(5, 5, size - 10, size - 10), color);
    // The painter has to let go of the pixmap before the icon takes it.
    p.end();
    const QIcon icon(pixmap);
    cache.insert(key, icon);
    return icon;
}

QIcon cardGlyphIcon(LiveOrderGlyph glyph, const QColor &color, int size)
{
    static QHash<QString, QIcon> cache;
    // The size belongs to the key here, unlike in badgeIcon(), where it is fixed.
    const QString key = QString::number(int(glyph)) + u'/' + QString::number(color.rgba()) + u'/' + QString::number(size);
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    const QIcon icon = LiveOrderGlyphs::icon(glyph, color, size);
    cache.insert(key, icon);
    return icon;
}

// One line of text with a glyph drawn before it, painted by the widget itself: a label and a
// glyph beside it would be three widgets, and a label asks the style sheet for its margins as
// it is made, which costs each of the board's hundreds of cards several kilobytes.
class CardGlyphText : public CardPlain<QWidget>
{
public:
    CardGlyphText(LiveOrderGlyph glyph, int glyphSize, int gap, const QColor &glyphColor)
        : m_glyph(glyph), m_glyphColor(glyphColor), m_glyphSize(glyphSize), m_gap(gap)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QString text() const { return m_text; }
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        updateGeometry();
        update();
    }
    // Does not repaint, so it is meant for the time before the first paint, as iconText() uses it.
    void setTextColor(const QColor &color) { m_color = color; }
    QSize sizeHint() const override
    {
        return {m_glyphSize + m_gap + fontMetrics().horizontalAdvance(m_text) + 1,
                std::max(m_glyphSize, fontMetrics().height())};
    }
    // Asks layouts to leave the text whole; the ellipsis in paintEvent() is for a place that is
    // narrower all the same.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        LiveOrderGlyphs::paint(p, m_glyph, QRectF(0, (height() - m_glyphSize) / 2.0, m_glyphSize, m_glyphSize),
                               m_glyphColor);
        const QRect room(m_glyphSize + m_gap, 0, std::max(0, width() - m_glyphSize - m_gap), height());
        p.setPen(m_color);
        p.setFont(font());
        p.drawText(room, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(m_text, Qt::ElideRight, room.width()));
    }

private:
    LiveOrderGlyph m_glyph;
    QColor m_glyphColor;
    QColor m_color;
    QString m_text;
    int m_glyphSize;
    int m_gap;
};

// A small rounded pill with one line of text or one glyph on its tinted ground, painted as one
// widget: the item's quantity chip and each selection badge.
class CardPill : public TintedFrame
{
public:
    CardPill(const QColor &fill, const QColor &border, double radius, QMargins padding)
        : TintedFrame(fill, border, radius), m_padding(padding)
    {
        // Maximum lets the pill shrink but never grow past its hint, so the tinted ground keeps
        // close around the text.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }
    // This and setGlyph() fill a new pill and do not ask for a repaint; a pill already on the
    // screen gets its new text through setText().
    void setContent(const QString &lead, const QString &text, const QColor &color)
    {
        m_lead = lead;
        m_text = text;
        m_color = color;
        updateGeometry();
    }
    void setGlyph(LiveOrderGlyph glyph, int size, const QColor &color)
    {
        m_glyph = glyph;
        m_glyphSize = size;
        m_glyphColor = color;
        updateGeometry();
    }
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        const int textWidth = cardLeadMetrics(font()).horizontalAdvance(m_lead) + fontMetrics().horizontalAdvance(m_text) + 1;
        const bool glyphOnly = m_glyph && m_text.isEmpty() && m_lead.isEmpty();
        // A glyph of 14, the gap of 5 and a text of 60 + 1 make 80; paddings of 8 and 10 bring it
        // to 98. A pill with nothing but a glyph drops the gap and the text slack: a glyph of 20
        // with paddings of 9 gives the 38 square of the header tile.
        const int inner = glyphOnly ? m_glyphSize : (m_glyph ? m_glyphSize + kGlyphGap : 0) + textWidth;
        const int h = glyphOnly ? m_glyphSize : std::max(m_glyph ? m_glyphSize : 0, fontMetrics().height());
        return {inner + m_padding.left() + m_padding.right(), h + m_padding.top() + m_padding.bottom()};
    }
    QSize minimumSizeHint() const override
    {
        const QSize hint = sizeHint();
        // A long text may be cut down to two line heights plus the padding, while a text shorter
        // than that keeps its own width as the minimum.
        return {std::min(hint.width(), fontMetrics().height() * 2 + m_padding.left() + m_padding.right()), hint.height()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintGround(p);
        QRect inner = rect().marginsRemoved(m_padding);
        if (m_glyph && m_text.isEmpty() && m_lead.isEmpty()) {
            LiveOrderGlyphs::paint(p, *m_glyph,
                                   QRectF(inner.x() + (inner.width() - m_glyphSize) / 2.0,
                                          inner.y() + (inner.height() - m_glyphSize) / 2.0, m_glyphSize, m_glyphSize),
                                   m_glyphColor);
            return;
        }
        if (m_glyph) {
            LiveOrderGlyphs::paint(p, *m_glyph,
                                   QRectF(inner.x(), inner.y() + (inner.height() - m_glyphSize) / 2.0, m_glyphSize,
                                          m_glyphSize),
                                   m_glyphColor);
            // setLeft() moves the left edge and leaves the right one in place, so the room for the
            // text shrinks by the glyph and the gap.
            inner.setLeft(inner.left() + m_glyphSize + kGlyphGap);
        }
        p.setPen(m_color);
        cardPaintLeadText(p, inner, font(), m_lead, m_text);
    }

private:
    QMargins m_padding;
    QString m_lead;
    QString m_text;
    QColor m_color;
    std::optional<LiveOrderGlyph> m_glyph;
    int m_glyphSize = 0;
    QColor m_glyphColor;
    static constexpr int kGlyphGap = 5;
};

CardGlyphText *iconText(LiveOrderGlyph glyph, const QString &text, const QColor &iconColor, const QColor &textColor,
                        int glyphSize = 14, int gap = 4)
{
    auto *l = new CardGlyphText(glyph, glyphSize, gap, iconColor);
    // Gives the common size of the metadata line; a caller that wants another applies it
    // afterwards, as the total does.
    AppTypography::apply(l, 12.5, 700);
    l->setTextColor(textColor);
    l->setText(text);
    return l;
}

} // namespace

LiveOrderCard::LiveOrderCard(Handler handler, StripFactory stripFactory, QWidget *parent)
    : QWidget(parent), m_handler(std::move(handler)), m_stripFactory(std::move(stripFactory)), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(14, 14, 14, 14);
    m_layout->setSpacing(0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The address and the item titles wrap, so the card's height depends on its width and the grid
    // has to ask for it.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Built with the colours of the moment; unchanged data alone would keep them.
    kitOnPaletteChange(this, [this] {
        if (m_hasData)
            rebuild();
    });
}

namespace {

// Compares what an item row shows, in order: the same items in another order count as changed. A
// field added to the row must be added here as well, or a change to it would not reach the card.
bool cardSameItems(const QList<IncomingOrderItemSummary> &a, const QList<IncomingOrderItemSummary> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const IncomingOrderItemSummary &x = a.at(i);
        const IncomingOrderItemSummary &y = b.at(i);
        if (x.title != y.title || x.priceLine != y.priceLine || x.quantity != y.quantity || x.lineTotal != y.lineTotal
            || x.selections != y.selections)
            return false;
    }
    return true;
}

// A missing entry and a JSON null both give a null pointer. The result points into source and
// holds only as long as that object lives unchanged.
const bj::value *cardInsightsSeed(const bj::object &source)
{
    const auto it = source.find("customerInsights");
    return it == source.end() || it->value().is_null() ? nullptr : &it->value();
}

QString cardStatusBadgeText(const QString &statusText)
{
    // A blank text reads UNKNOWN; otherwise only the underscores change, so OUT_FOR_DELIVERY
    // becomes OUT FOR DELIVERY.
    return statusText.trimmed().isEmpty() ? QStringLiteral("UNKNOWN") : QString(statusText).replace(u'_', u' ');
}

} // namespace

// Decides how much work new data needs, judged against what the card still holds, so it must run
// before the members are overwritten. What the card shows has to appear in one of the two
// comparisons below; a value in neither would stay stale on the screen.
LiveOrderCard::Change LiveOrderCard::changeTo(const LiveOrderCardData &next, const LiveOrderCardContext &context) const
{
    const LiveOrderCardData &d = m_data;
    // What decides which parts the card has, and their colours: a change here builds it anew.
    const bool riderShown = d.showRiderNotice && d.riderState && d.riderState->isAssigned();
    // An address that appears or goes away changes the colour of its line and not just its words,
    // so it counts as shape. The status counts only beside a rider notice, whose wording depends
    // on it, and the contact state only while an assigned rider's buttons are shown.
    const bool sameShape = next.orderId == d.orderId && next.stage == d.stage
        && next.marketplaceOrderId.has_value() == d.marketplaceOrderId.has_value()
        && next.reviewRequired == d.reviewRequired && next.address.isEmpty() == d.address.isEmpty()
        && next.primary.shown == d.primary.shown && next.primary.icon == d.primary.icon && next.mayCancel == d.mayCancel
        && next.showRiderNotice == d.showRiderNotice && next.riderState == d.riderState
        && (!d.showRiderNotice || next.status == d.status) && context.compact == m_context.compact
        && (!riderShown
            || (context.contactingThisOrder == m_context.contactingThisOrder
                && context.anyRiderContact == m_context.anyRiderContact))
        && cardSameItems(next.items, d.items) && next.marketplaceOrderId == d.marketplaceOrderId;
    if (!sameShape)
        return Change::shape;
    const bj::value *seed = cardInsightsSeed(next.source);
    const bj::value *oldSeed = cardInsightsSeed(d.source);
    // The strip is made in rebuild() and not touched by applyTexts(), so a seed that appears, goes
    // away or differs in content needs a new build. The pointers themselves are not compared,
    // since they belong to different objects.
    if (bool(seed) != bool(oldSeed) || (seed && *seed != *oldSeed))
        return Change::shape;
    // Texts and enabled states the card sets where they stand.
    const bool sameTexts = next.orderNumber == d.orderNumber && next.statusText == d.statusText
        && next.total == d.total && next.placedAt == d.placedAt && next.paymentLabel == d.paymentLabel
        && next.address == d.address && next.primary.label == d.primary.label
        && next.primary.enabled == d.primary.enabled && (!d.mayCancel || context.actionRunning == m_context.actionRunning);
    return sameTexts ? Change::none : Change::texts;
}

// Brings the card to new data and returns true when texts or parts were set. False means that at
// most the age was refreshed.
bool LiveOrderCard::update(const bj::object &row, const bj::object &source, const LiveOrderCardContext &context)
{
    // The card source is most often the row itself; then one comparison answers for both.
    const bool sourceIsRow = &source == &row;
    // The short way for equal input: it spares working out the card data, and only the age still
    // moves on with the clock. A row that changes between being its own source and having a
    // separate one takes the full way.
    if (m_hasData && context == m_context && sourceIsRow == m_sourceIsRow && row == m_row
        && (sourceIsRow || source == m_data.source)) {
        refreshAge();
        return false;
    }
    LiveOrderCardData next = LiveOrderCardRules::cardData(row, source, context);
    // Board state the card does not show (another order's rider check, say) changes nothing.
    const Change change = m_hasData ? changeTo(next, context) : Change::shape;
    // Stored even when nothing visible changed: a press sends m_data to the board, and the next
    // call compares against these members.
    m_row = row;
    m_context = context;
    m_data = std::move(next);
    m_hasData = true;
    m_sourceIsRow = sourceIsRow;
    switch (change) {
    case Change::none:
        refreshAge();
        return false;
    case Change::texts:
        // Setting texts counts as a build here, just as rebuild() counts itself.
        ++m_buildCount;
        applyTexts();
        return true;
    case Change::shape:
        break;
    }
    // Another order id counts as a change of shape, so the name is set here and need not be
    // touched when only texts change.
    setObjectName(QStringLiteral("live-order-card-") + m_data.orderId);
    rebuild();
    return true;
}

// Sets the new texts on the widgets that are there. The static casts hold because the builders
// fill each of these pointers with a widget of the very type named here; a builder that changes
// its widget type must change the cast too.
void LiveOrderCard::applyTexts()
{
    if (auto *number = static_cast<CardElidedText *>(m_number.data()))
        number->setText(QStringLiteral("#") + m_data.orderNumber);
    if (auto *status = static_cast<CardPill *>(m_statusText.data())) {
        status->setText(cardStatusBadgeText(m_data.statusText));
        status->setAccessibleName(cardStatusBadgeText(m_data.statusText));
    }
    refreshAge();
    if (auto *payment = static_cast<CardGlyphText *>(m_payment.data()))
        payment->setText(m_data.paymentLabel);
    // An empty address is skipped, as the widget then shows the words of buildAddress() for it.
    if (auto *address = static_cast<ClampedText *>(m_addressText.data()); address && !m_data.address.isEmpty()) {
        address->setText(m_data.address);
        address->setAccessibleName(m_data.address);
        address->setToolTip(NativeText::plainToolTip(m_data.address));
    }
    if (auto *total = static_cast<CardControlSlot *>(m_total.data()))
        total->setText(LiveOrderMaps::moneyText(m_data.total));
    if (auto *primary = static_cast<CardControlSlot *>(m_primary.data())) {
        primary->setText(m_data.primary.label);
        primary->setEnabled(m_data.primary.enabled);
    }
    // Enabling works on the place, and Qt passes it on to a real control inside, so it makes no
    // difference whether the card is drawn or live.
    if (m_cancel)
        m_cancel->setEnabled(!m_context.actionRunning);
    applyAccessibleText();
}

void LiveOrderCard::applyAccessibleText()
{
    // A drawn card is one node for assistive tools: its texts in reading order.
    QStringList parts{QStringLiteral("Order #") + m_data.orderNumber, cardStatusBadgeText(m_data.statusText),
                      m_data.paymentLabel,
                      m_data.address.isEmpty() ? QStringLiteral("No delivery address") : m_data.address,
                      QStringLiteral("Total ") + LiveOrderMaps::moneyText(m_data.total)};
    // Index 3 lies between the payment and the address, which is where the card shows the words
    // among its metadata.
    if (m_data.reviewRequired)
        parts.insert(3, QStringLiteral("Review required"));
    if (m_data.primary.shown)
        parts << m_data.primary.label;
    setAccessibleName(parts.join(QStringLiteral(", ")));
}

// Registers a place and brings it to the card's present state, so controls built while the card is
// live are real at once. Pass only a CardControlSlot, as the cast is not checked. The order of the
// calls becomes the Tab order; the same widget is returned so that the call fits inside
// addWidget().
QWidget *LiveOrderCard::addControl(QWidget *slot)
{
    m_controls.append(slot);
    static_cast<CardControlSlot *>(slot)->setLive(m_live);
    return slot;
}

// Switches all places between drawn and real and sets the Tab order to match. A call with the
// present state is useful too: rebuild() makes one to put new controls in order.
void LiveOrderCard::setControlsLive(bool live)
{
    m_live = live;
    // Either the card or its controls take the focus, never both: a drawn card is a single Tab
    // stop that focusInEvent() opens up, and a live one leaves the stops to its controls.
    setFocusPolicy(live ? Qt::NoFocus : Qt::TabFocus);
    QWidget *previous = nullptr;
    // The strip stands above the registered controls, so it comes first when it takes Tab focus.
    if (live && m_strip && (m_strip->focusPolicy() & Qt::TabFocus)) {
        QWidget::setTabOrder(this, m_strip);
        previous = m_strip;
    }
    for (const QPointer<QWidget> &slot : std::as_const(m_controls)) {
        if (!slot)
            continue;
        auto *place = static_cast<CardControlSlot *>(slot.data());
        place->setLive(live);
        // Made now, a control would come last in the window's Tab order: it follows the card.
        QWidget *control = place->control();
        // Skips places that are only drawn and the labels, which take no Tab focus; the chain goes
        // on from the last control that does.
        if (!control || !(control->focusPolicy() & Qt::TabFocus))
            continue;
        QWidget::setTabOrder(previous ? previous : this, control);
        previous = control;
    }
}

void LiveOrderCard::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // Makes the controls real before a press can land on one. This handler only turns them on and
    // never off.
    if (!m_live)
        setControlsLive(true);
}

void LiveOrderCard::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (m_live)
        return;
    // Tab reached a drawn card: its real controls take over, the first (or, going back, the
    // last) of them holding the focus.
    setControlsLive(true);
    QWidget *first = nullptr;
    QWidget *last = nullptr;
    // The strip is the first candidate, and also the last one until a control below it is found.
    if (m_strip && (m_strip->focusPolicy() & Qt::TabFocus))
        first = last = m_strip;
    for (const QPointer<QWidget> &slot : std::as_const(m_controls)) {
        QWidget *control = slot ? static_cast<CardControlSlot *>(slot.data())->control() : nullptr;
        // A disabled control cannot hold the focus, so the search passes over it.
        if (!control || !(control->focusPolicy() & Qt::TabFocus) || !control->isEnabled())
            continue;
        if (!first)
            first = control;
        last = control;
    }
    // Going back with Shift+Tab enters the card from its end: on Cancel where it is shown and
    // enabled, as that is registered last. The reason is passed on so that the control reacts as
    // if Tab had reached it directly.
    QWidget *target = event->reason() == Qt::BacktabFocusReason ? last : first;
    if (target)
        target->setFocus(event->reason());
}

void LiveOrderCard::refreshAge()
{
    auto *age = static_cast<CardGlyphText *>(m_age.data());
    if (!age)
        return;
    // An order without a valid time counts as placed now, which gives the age of a new order.
    const QDateTime placed = m_data.placedAt.isValid() ? m_data.placedAt : Clock::instance().nowDateTime();
    const QString text = LocalTime::timeAgo(placed);
    // The widget ignores an unchanged text, so frequent calls cause a repaint only when the
    // wording moves on.
    age->setText(text);
}

void LiveOrderCard::rebuild()
{
    ++m_buildCount;
    // Presses reach the board only after their event has finished (send()), so no control of
    // the old content is on the stack here and it can go at once. Reparenting it instead
    // would walk the window's whole focus chain per card.
    delete m_content;
    // The lists are filled by append as the parts are built, so they must start empty or they
    // would grow with each build.
    m_itemLayouts.clear();
    m_controls.clear();
    m_strip = nullptr;
    // The inner width is never negative, so -1 matches none and applyWidthRules() is sure to run
    // for the new layouts, which all start side by side.
    m_arrangedWidth = -1;
    auto *content = new CardBox(this);
    auto *v = kitColumnLayout(content, 10);
    v->addWidget(buildHeader());
    v->addWidget(buildMetadata());
    v->addWidget(buildAddress());
    if (m_stripFactory) {
        // The factory may return null for no strip. Once added, the strip belongs to the content
        // and is deleted with it by the next build.
        if (QWidget *strip = m_stripFactory(m_data, true)) {
            v->addWidget(strip);
            m_strip = strip;
        }
    }
    auto divider = [] {
        auto *line = new TintedFrame(QColor::fromRgba(AppColors::divider), Qt::transparent, 0);
        line->setFixedHeight(1);
        return line;
    };
    v->addWidget(divider());
    v->addWidget(buildItemsPreview());
    // A card stretched to its grid row keeps its footer at the bottom, level with its
    // neighbours'.
    v->addStretch(1);
    v->addWidget(divider());
    v->addWidget(buildFooter());
    m_content = content;
    m_layout->addWidget(content);
    // Shown now rather than after the event loop turns, so the grid measures it at once.
    content->show();
    // Arranges the new parts for the present width at once, or for 360 while the card has no
    // width.
    applyWidthRules(width() > 0 ? width() : 360);
    applyAccessibleText();
    // addControl() has already made the controls real on a live card; what this call adds is the
    // Tab order, which needs the complete list.
    setControlsLive(m_live);
    updateGeometry();
    // The class has an update() of its own that hides the one for repainting, hence the full name.
    QWidget::update();
}

QWidget *LiveOrderCard::buildHeader()
{
    const LiveOrderStageLook look = LiveOrderCardRules::stageLook(m_data.stage);
    auto *w = new CardBox;
    auto *h = kitRowLayout(w, 10);
    auto *tile = new CardPill(tint(look.color, 0.14), Qt::transparent, 10, QMargins(9, 9, 9, 9));
    tile->setGlyph(LiveOrderGlyph::receipt, 20, look.color);
    tile->setFixedSize(38, 38);
    h->addWidget(tile, 0, Qt::AlignTop);

    auto *texts = new QBoxLayout(QBoxLayout::LeftToRight);
    texts->setSpacing(6);
    auto *number = new CardElidedText({}, QStringLiteral("#") + m_data.orderNumber, 16, 900,
                                      QColor::fromRgba(AppColors::textDark));
    number->setObjectName(QStringLiteral("order-card-number"));
    m_number = number;
    texts->addWidget(number, 1);

    auto *badge = new CardPill(tint(look.color, 0.14), tint(look.color, 0.35), 12, QMargins(8, 4, 10, 4));
    badge->setObjectName(QStringLiteral("order-card-status"));
    AppTypography::apply(badge, 11.5, 900);
    badge->setGlyph(look.icon, 14, look.color);
    badge->setContent({}, cardStatusBadgeText(m_data.statusText), QColor::fromRgba(AppColors::textSecondary));
    badge->setAccessibleName(cardStatusBadgeText(m_data.statusText));
    m_statusText = badge;
    badge->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    texts->addWidget(badge, 0, Qt::AlignLeft | Qt::AlignVCenter);
    h->addLayout(texts, 1);
    // Kept for applyWidthRules(), which puts the badge below the number on a narrow card. The same
    // holds for the layouts the other builders store.
    m_headerLayout = texts;
    return w;
}

QWidget *LiveOrderCard::buildMetadata()
{
    auto *w = new CardBox;
    auto *flow = new FlowLayout(12, 6, w);
    const QColor muted = QColor::fromRgba(AppColors::textMuted);
    if (m_data.marketplaceOrderId)
        flow->addWidget(iconText(LiveOrderGlyph::store, QStringLiteral("Marketplace"), muted, muted));
    CardGlyphText *age = iconText(LiveOrderGlyph::clock, QString(), muted, muted);
    // m_age has to be set before refreshAge(), which returns at once without it. The widget starts
    // empty so that the first text and the later ones come from the same place.
    m_age = age;
    m_age->setObjectName(QStringLiteral("order-card-age"));
    refreshAge();
    flow->addWidget(age);
    CardGlyphText *payment = iconText(LiveOrderGlyph::card, m_data.paymentLabel, muted, muted);
    m_payment = payment;
    flow->addWidget(payment);
    if (m_data.reviewRequired) {
        auto *review = new CardElidedText({}, QStringLiteral("Review required"), 12.5, 800,
                                          AdminAppearanceService::instance().settings().accentColor());
        review->setObjectName(QStringLiteral("order-card-review-required"));
        flow->addWidget(review);
    }
    return w;
}

QWidget *LiveOrderCard::buildAddress()
{
    const bool none = m_data.address.isEmpty();
    auto *text = new ClampedText(none ? QStringLiteral("No delivery address") : m_data.address, 2, 13, 600,
                                 QColor::fromRgba(none ? AppColors::textMuted : AppColors::textSecondary));
    text->setLeadingGlyph(LiveOrderGlyph::mapPin, 16, 6, QColor::fromRgba(AppColors::textMuted));
    text->setObjectName(QStringLiteral("order-card-address"));
    m_addressText = text;
    text->setAccessibleName(text->text());
    // The line is cut after its second row, so the tooltip carries the whole address.
    text->setToolTip(NativeText::plainToolTip(m_data.address));
    return text;
}

QWidget *LiveOrderCard::buildItemsPreview()
{
    auto *w = new CardBox;
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 2, 0, 2);
    v->setSpacing(8);
    if (m_data.items.isEmpty()) {
        auto *none = new CardElidedText({}, QStringLiteral("Items will appear in details"), 13, 600,
                                        QColor::fromRgba(AppColors::textMuted));
        none->setObjectName(QStringLiteral("order-card-no-items"));
        v->addWidget(none);
        return w;
    }
    const int shown = std::min<int>(LiveOrderCardRules::previewItemCount, m_data.items.size());
    for (int i = 0; i < shown; ++i)
        v->addWidget(buildItemRow(m_data.items.at(i)));
    // What the preview leaves out goes into the link: with a limit of 2 and 5 items, two rows are
    // built and the link speaks of 3 more.
    const int others = int(m_data.items.size()) - shown;
    if (others > 0) {
        CardToneLook look;
        look.text = LiveOrderCardRules::moreItemsText(others) + QStringLiteral(" →");
        look.ground = Qt::transparent;
        look.ink = AppColors::accentInk();
        look.border = Qt::transparent;
        look.leading = true;
        auto *more = new CardControlSlot(look, [this] { send(LiveOrderCardCommand::details); });
        more->setControlName(QStringLiteral("order-card-more-items"));
        // A look asks for at least 44 in height, in its hint and in its minimum. These two limits
        // override both, so the link stays as low as a line of text.
        more->setMinimumHeight(24);
        more->setMaximumHeight(28);
        AppTypography::apply(more, 13, 800);
        v->addWidget(addControl(more), 0, Qt::AlignLeft);
    }
    return w;
}

QWidget *LiveOrderCard::buildItemRow(const IncomingOrderItemSummary &item)
{
    const LiveOrderStageLook look = LiveOrderCardRules::stageLook(m_data.stage);
    auto *w = new CardBox;
    w->setObjectName(QStringLiteral("order-card-item"));
    auto *h = kitRowLayout(w, 8);
    auto *chip = new CardPill(tint(look.color, 0.14), Qt::transparent, 8, QMargins(7, 3, 7, 3));
    // An item without a known quantity gets a glyph in place of a made-up number; a quantity of 3
    // reads 3×.
    if (item.quantity) {
        AppTypography::apply(chip, 12.5, 900);
        chip->setContent({}, QString::number(*item.quantity) + QStringLiteral("×"), QColor::fromRgba(AppColors::textDark));
        chip->setObjectName(QStringLiteral("order-card-item-quantity"));
        chip->setAccessibleName(QString::number(*item.quantity) + QStringLiteral("×"));
    } else {
        chip->setGlyph(LiveOrderGlyph::menu, 14, look.color);
        chip->setObjectName(QStringLiteral("order-card-item-menu-icon"));
    }
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    h->addWidget(chip, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *titleRow = new QBoxLayout(QBoxLayout::LeftToRight);
    titleRow->setSpacing(6);
    auto *title = new ClampedText(item.title, 2, 13.5, 800, QColor::fromRgba(AppColors::textDark));
    title->setObjectName(QStringLiteral("order-card-item-title"));
    title->setAccessibleName(item.title);
    titleRow->addWidget(title, 1);
    if (item.lineTotal) {
        auto *total = new CardElidedText({}, *item.lineTotal, 12.5, 700, QColor::fromRgba(AppColors::textMuted));
        // The amount keeps its full width, so a long title wraps or is cut instead.
        total->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        total->setObjectName(QStringLiteral("order-card-item-total"));
        total->setToolTip(NativeText::plainToolTip(item.priceLine));
        titleRow->addWidget(total, 0, Qt::AlignLeft | Qt::AlignTop);
    }
    column->addLayout(titleRow);
    // Stored once for each item, so that a narrow card can put the amount under the title in every
    // row.
    m_itemLayouts.append(titleRow);

    if (!item.selections.isEmpty()) {
        auto *badges = new CardBox;
        auto *flow = new FlowLayout(6, 6, badges);
        const int limit = m_context.compact ? LiveOrderCardRules::compactSelectionLimit
                                            : LiveOrderCardRules::roomySelectionLimit;
        const int maxWidth = m_context.compact ? 180 : 260;
        auto addBadge = [&](const QString &lead, const QString &value) {
            auto *pill = new CardPill(QColor::fromRgba(AppColors::placeholderFill),
                                      QColor::fromRgba(AppColors::borderLight), 10, QMargins(8, 3, 8, 3));
            pill->setObjectName(QStringLiteral("order-card-selection"));
            pill->setAccessibleName(lead + QStringLiteral(": ") + value);
            AppTypography::apply(pill, 11.5, 600);
            pill->setContent(lead + QStringLiteral(": "), value, QColor::fromRgba(AppColors::textSecondary));
            // A longer value is cut inside the pill; without the limit one selection could take
            // the whole width of a row.
            pill->setMaximumWidth(maxWidth);
            flow->addWidget(pill);
        };
        const int shown = std::min<int>(limit, item.selections.size());
        for (int i = 0; i < shown; ++i)
            addBadge(item.selections.at(i).label, item.selections.at(i).value);
        // The rest is counted in one further badge on top of the limit: 7 selections with a limit
        // of 5 give five badges and More: 2.
        if (item.selections.size() > shown)
            addBadge(QStringLiteral("More"), QString::number(item.selections.size() - shown));
        column->addWidget(badges);
    }
    h->addLayout(column, 1);
    return w;
}

// Returns a CardControlSlot that is not registered yet. The caller still has to name it and pass
// it to addControl(), in that order.
QWidget *LiveOrderCard::footerButton(const QString &text, LiveOrderGlyph glyph, int tone, LiveOrderCardCommand command)
{
    const QColor primary = AdminAppearanceService::instance().settings().primaryColor();
    const QColor red = QColor::fromRgba(kCardRed);
    const QColor dark = QColor::fromRgba(AppColors::textDark);
    CardToneLook look;
    look.text = text;
    look.iconSize = QSize(22, 22);
    // The tone travels as an int because the enum is known only inside this source; a value other
    // than the first two gives the neutral look.
    switch (tone) {
    case primaryTone:
        look.ground = primary;
        look.ink = dark;
        look.border = Qt::transparent;
        look.icon = badgeIcon(glyph, dark, tint(Qt::white, 0.55));
        break;
    case dangerTone:
        look.ground = tint(red, 0.08);
        look.ink = red;
        look.border = Qt::transparent;
        look.icon = badgeIcon(glyph, red, tint(red, 0.14));
        break;
    default:
        look.ground = Qt::white;
        look.ink = dark;
        look.border = QColor::fromRgba(AppColors::borderLight);
        look.icon = badgeIcon(glyph, dark, QColor::fromRgba(AppColors::placeholderFill));
        break;
    }
    auto *button = new CardControlSlot(look, [this, command] { send(command); });
    button->setMinimumHeight(44);
    AppTypography::apply(button, 13.5, 800);
    return button;
}

QWidget *LiveOrderCard::buildTotalPill()
{
    auto *pill = new TintedFrame(tint(QColor::fromRgba(kCardGreen), 0.08), tint(QColor::fromRgba(kCardGreen), 0.25), 12);
    pill->setMinimumHeight(42);
    auto *h = new QHBoxLayout(pill);
    h->setContentsMargins(12, 6, 12, 6);
    h->setSpacing(8);
    auto *texts = new QBoxLayout(QBoxLayout::LeftToRight);
    texts->setSpacing(2);
    CardGlyphText *label = iconText(LiveOrderGlyph::money, QStringLiteral("Total"), QColor::fromRgba(kCardGreen),
                                    QColor::fromRgba(AppColors::textSecondary), 18, 8);
    // Replaces the smaller typography iconText() has just applied.
    AppTypography::apply(label, 13, 800);
    texts->addWidget(label, 1);
    auto *amount = new CardControlSlot(LiveOrderMaps::moneyText(m_data.total), QColor::fromRgba(kCardGreen),
                                       Qt::AlignRight | Qt::AlignVCenter, false);
    AppTypography::apply(amount, 15, 900);
    amount->setControlName(QStringLiteral("order-card-total"));
    m_total = amount;
    texts->addWidget(addControl(amount));
    h->addLayout(texts, 1);
    m_totalLayout = texts;
    return pill;
}

// Needs m_data.riderState to hold a value: buildFooter() goes by showRiderNotice, so the card data
// has to set the two together.
QWidget *LiveOrderCard::buildRiderNotice()
{
    const LiveOrderCardRiderState state = *m_data.riderState;
    const QColor primary = AdminAppearanceService::instance().settings().primaryColor();
    auto *notice = new TintedFrame(tint(primary, 0.14), tint(primary, 0.4), 12);
    notice->setObjectName(QStringLiteral("rider-progress-") + m_data.orderId);
    auto *outer = new QBoxLayout(QBoxLayout::LeftToRight, notice);
    outer->setContentsMargins(10, 8, 8, 8);
    outer->setSpacing(8);
    auto *left = new QHBoxLayout;
    left->setSpacing(8);
    left->addWidget(new CardPlain<LiveOrderGlyphView>(state.isAssigned() ? LiveOrderGlyph::motorcycle : LiveOrderGlyph::info,
                                                      QColor::fromRgba(AppColors::textDark), 18),
                    0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *text = new CardControlSlot(LiveOrderCardRules::riderNoticeText(state, m_data.status),
                                     QColor::fromRgba(AppColors::textDark), Qt::AlignLeft | Qt::AlignVCenter, true);
    AppTypography::apply(text, 13, 800);
    text->setControlName(QStringLiteral("rider-progress-text"));
    texts->addWidget(addControl(text));
    // A rider whose name is blank gets no second line, which would otherwise be an empty gap.
    if (state.isAssigned() && !state.assignment->riderName.trimmed().isEmpty()) {
        auto *name = new CardControlSlot(state.assignment->riderName.trimmed(),
                                         QColor::fromRgba(AppColors::textSecondary), Qt::AlignLeft | Qt::AlignVCenter,
                                         false);
        AppTypography::apply(name, 12.5, 700);
        name->setControlName(QStringLiteral("rider-progress-name"));
        texts->addWidget(addControl(name));
    }
    left->addLayout(texts, 1);
    outer->addLayout(left, 1);

    // These buttons have no text, so the tip doubles as the spoken name; without it assistive
    // tools would find a button with nothing to say.
    auto iconButton = [&](LiveOrderGlyph glyph, const QString &tip, const QString &name, LiveOrderCardCommand command) {
        CardToneLook look;
        look.ground = Qt::white;
        look.ink = QColor::fromRgba(AppColors::textDark);
        look.border = QColor::fromRgba(AppColors::borderLight);
        look.icon = cardGlyphIcon(glyph, QColor::fromRgba(AppColors::textDark), 20);
        look.iconSize = QSize(20, 20);
        auto *b = new CardControlSlot(look, [this, command] { send(command); });
        b->setControlName(name);
        b->setFixedSize(44, 44);
        b->setControlToolTip(tip);
        b->setControlAccessibleName(tip);
        return b;
    };
    if (state.isAssigned()) {
        auto *contacts = new QHBoxLayout;
        contacts->setSpacing(6);
        contacts->addStretch(1);
        // The ring marks only the order whose rider is being contacted, while the two buttons
        // below are disabled on each card during a contact with any rider.
        if (m_context.contactingThisOrder)
            contacts->addWidget(new ProgressRing(QColor::fromRgba(AppColors::textDark)), 0, Qt::AlignVCenter);
        QWidget *call = iconButton(LiveOrderGlyph::phone, QStringLiteral("Call rider"),
                                   QStringLiteral("order-card-call-rider"), LiveOrderCardCommand::callRider);
        QWidget *chat = iconButton(LiveOrderGlyph::whatsapp, QStringLiteral("WhatsApp rider"),
                                   QStringLiteral("order-card-whatsapp-rider"), LiveOrderCardCommand::whatsappRider);
        call->setEnabled(!m_context.anyRiderContact);
        chat->setEnabled(!m_context.anyRiderContact);
        contacts->addWidget(addControl(call));
        contacts->addWidget(addControl(chat));
        outer->addLayout(contacts);
    } else if (state.failed) {
        QWidget *retry = iconButton(LiveOrderGlyph::refresh, QStringLiteral("Retry rider assignment check"),
                                    QStringLiteral("order-card-retry-rider"), LiveOrderCardCommand::retryRider);
        outer->addWidget(addControl(retry), 0, Qt::AlignVCenter);
    }
    m_riderLayout = outer;
    return notice;
}

QWidget *LiveOrderCard::buildFooter()
{
    auto *w = new CardBox;
    auto *v = kitColumnLayout(w, 8);
    v->addWidget(buildTotalPill());
    // The notice and the primary button are optional. Clearing their pointers first makes sure
    // that the width rules and applyTexts() find null where this build leaves a part out.
    m_riderLayout = nullptr;
    m_primary = nullptr;
    if (m_data.showRiderNotice)
        v->addWidget(buildRiderNotice());
    if (m_data.primary.shown) {
        auto *primary = static_cast<CardControlSlot *>(
            footerButton(m_data.primary.label, m_data.primary.icon, primaryTone, LiveOrderCardCommand::primary));
        primary->setControlName(QStringLiteral("order-card-primary"));
        m_primary = primary;
        primary->setEnabled(m_data.primary.enabled);
        v->addWidget(addControl(primary));
    }
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *details = static_cast<CardControlSlot *>(
        footerButton(QStringLiteral("Details"), LiveOrderGlyph::eye, neutralTone, LiveOrderCardCommand::details));
    details->setControlName(QStringLiteral("order-card-details"));
    row->addWidget(addControl(details), 1);
    CardToneLook printLook;
    printLook.ground = Qt::white;
    printLook.ink = QColor::fromRgba(AppColors::textDark);
    printLook.border = QColor::fromRgba(AppColors::borderLight);
    printLook.icon = cardGlyphIcon(LiveOrderGlyph::printer, QColor::fromRgba(AppColors::textDark), 20);
    printLook.iconSize = QSize(20, 20);
    auto *print = new CardControlSlot(printLook, [this] { send(LiveOrderCardCommand::print); });
    print->setControlName(QStringLiteral("order-card-print"));
    print->setFixedSize(44, 44);
    print->setControlToolTip(QStringLiteral("Print receipt"));
    print->setControlAccessibleName(QStringLiteral("Print receipt"));
    row->addWidget(addControl(print));
    v->addLayout(row);
    m_bottomRow = row;
    m_footerLayout = v;
    m_cancel = nullptr;
    if (m_data.mayCancel) {
        auto *cancel = static_cast<CardControlSlot *>(
            footerButton(QStringLiteral("Cancel"), LiveOrderGlyph::ban, dangerTone, LiveOrderCardCommand::cancel));
        cancel->setControlName(QStringLiteral("order-card-cancel"));
        cancel->setEnabled(!m_context.actionRunning);
        // Cancel starts in the row, and applyWidthRules() may move it below. As the last place
        // registered it stays last in the Tab order wherever it stands.
        row->addWidget(addControl(cancel), 1);
        m_cancel = cancel;
    }
    return w;
}

// Chooses side by side or stacked for each part from the width inside the margins. A card 360 wide
// has 360 - 28 = 332: at a text scale of 1 the header, total, items and Cancel sit side by side,
// and only the rider notice, which needs 360, is stacked.
void LiveOrderCard::applyWidthRules(int cardWidth)
{
    const QMargins m = m_layout->contentsMargins();
    const int inner = std::max(0, cardWidth - m.left() - m.right());
    // Layouts ask about the same width many times, so only a new width does any work.
    if (inner == m_arrangedWidth || !m_content)
        return;
    m_arrangedWidth = inner;
    // Larger text needs more room, so the limits grow with it: at a scale of 1.5 the header stays
    // in one row only from 420.
    const double scale = AppTypography::textScaleFactor();
    const auto setDir = [](QBoxLayout *layout, bool sideBySide) {
        if (!layout)
            return;
        const auto dir = sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (layout->direction() != dir)
            layout->setDirection(dir);
    };
    // The header's text column sits beside a 38 px tile and a 10 px gap.
    setDir(m_headerLayout, inner >= 280 * scale);
    setDir(m_totalLayout, inner >= 210 * scale);
    // Above a text scale of 1.2 the item rows are stacked at any width.
    for (const QPointer<QBoxLayout> &row : m_itemLayouts)
        setDir(row, inner >= 230 && scale <= 1.2);
    setDir(m_riderLayout, inner >= 360);
    if (m_cancel && m_bottomRow && m_footerLayout) {
        const bool inRow = inner >= 280 * scale;
        // The layout itself tells where Cancel stands, as indexOf() gives -1 for a widget it does
        // not hold. No separate flag can get out of step with it.
        const bool isInRow = m_bottomRow->indexOf(m_cancel) >= 0;
        if (inRow != isInRow) {
            if (isInRow) {
                // The widget has to leave one layout before it joins the other; it remains a child
                // of the same content meanwhile. Added to the column, it lands below the row of
                // Details and Print.
                m_bottomRow->removeWidget(m_cancel);
                m_footerLayout->addWidget(m_cancel);
            } else {
                m_footerLayout->removeWidget(m_cancel);
                // The stretch of 1 equals that of Details, so the two share the row evenly beside
                // the square print button.
                m_bottomRow->addWidget(m_cancel, 1);
            }
        }
    }
}

int LiveOrderCard::heightForWidth(int width) const
{
    // The arrangement follows the width, so settle it for the width asked about first; the
    // grid then places the card at exactly that width.
    const_cast<LiveOrderCard *>(this)->applyWidthRules(width);
    if (m_layout->hasHeightForWidth())
        return m_layout->totalHeightForWidth(width);
    return m_layout->totalSizeHint().height();
}

QSize LiveOrderCard::sizeHint() const
{
    const int w = std::max(320, width());
    // Measuring also arranges the card for this width, which may not be its real one;
    // resizeEvent() settles it for the width it gets.
    return {w, heightForWidth(w)};
}

bool LiveOrderCard::event(QEvent *event)
{
    // Drawn by hand like its parts (see CardPlain): no style sheet bookkeeping for it either.
    if (event->type() == QEvent::Polish)
        return true;
    return QWidget::event(event);
}

void LiveOrderCard::paintEvent(QPaintEvent *)
{
    const LiveOrderStageLook look = LiveOrderCardRules::stageLook(m_data.stage);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(tint(look.color, 0.55), 1.2));
    p.setBrush(Qt::white);
    // The inset is half of the 1.2 pen, so the outline in the stage's colour is not cut off at the
    // card's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 18, 18);
}

void LiveOrderCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyWidthRules(width());
}

void LiveOrderCard::send(LiveOrderCardCommand command)
{
    // The board may rebuild this card in answer, deleting the control that was pressed.
    QPointer<LiveOrderCard> self(this);
    // The copy fixes the order as it was when pressed: an update() that arrives before the queued
    // call runs cannot change what the command refers to.
    const LiveOrderCardData data = m_data;
    QMetaObject::invokeMethod(
        this,
        [self, command, data] {
            // The card may be gone, or have no handler, by the time the call runs.
            if (self && self->m_handler)
                self->m_handler(command, data);
        },
        Qt::QueuedConnection);
}
