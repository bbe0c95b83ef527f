/*
 * Builds the page that creates or edits one menu item from section cards, while the item model
 * holds the values. The constructor makes the model, scroll area and action bar once; rebuild()
 * then recreates the content whenever the model reports a change, the palette changes or the width
 * calls for another arrangement. Inputs write into the model's text fields, so typed text outlives
 * the widgets. Buttons call the model, and its change signal brings the next rebuild. Opening or
 * closing one option list is the exception: just that group's card is replaced. The small widgets
 * at the top paint themselves and share measurements to keep rebuilding cheap.
 */
#include "screens/edit_menu_item_screen.h"

#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "utils/helper/uuid_helper.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/admin_dropdowns.h"
#include "widgets/admin_editor_action_bar.h"
#include "widgets/app_back_button.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_nav.h"
#include "screens/edit_menu/discount_schedule_fields.h"
#include "widgets/kit/flow_layout.h"
#include "widgets/kit/kit_panel.h"
#include "widgets/line_icons.h"
#include "widgets/onboarding_panel.h"
#include "widgets/schedule_time_picker.h"
#include "widgets/signed_cached_image.h"
#include "screens/edit_menu/menu_editor_buttons.h"
#include "screens/manage_category_screen.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_styled_box.h"
#include "widgets/kit/kit_scroll_content.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {

// What QLabel measures for a text depends only on the text, its font and the label's shape, and
// the page repeats a handful of texts in every option row: the measurements are shared by all
// labels, keyed by all of that.
struct ItemTextMeasures {
    // Both size tables use a label's shape key as it is. The height table adds the width to the
    // key, so one text measured at three widths takes three entries there and one in each of the
    // others.
    QHash<QString, QSize> hints;
    QHash<QString, QSize> minimums;
    QHash<QString, int> heights;
};

// There is one set for the whole process and no lock around it, so it belongs to the GUI thread,
// where widgets are measured anyway.
ItemTextMeasures &itemTextMeasures()
{
    static ItemTextMeasures measures;
    // Bounded: a long session sees many texts and widths.
    if (measures.heights.size() > 20000 || measures.hints.size() > 5000) {
        // All three tables are emptied together, and the minimum sizes have no limit of their own.
        // Since any call may do this, a reference to an entry or an iterator from one call must
        // not be used after the next call.
        measures.hints.clear();
        measures.minimums.clear();
        measures.heights.clear();
    }
    return measures;
}

// A label that shares its measurements (above) and remembers its own wrapped height per width:
// the page's layouts ask again and again, and each answer otherwise lays the text out anew.
class ItemTextLabel : public QLabel
{
public:
    using QLabel::QLabel;
    QSize sizeHint() const override
    {
        // Passes the label's own slot, the shared table to use and the measurement to run if both
        // are empty. The lambda names QLabel::sizeHint() outright, as a plain sizeHint() would
        // call this override again without end.
        return measured(m_hint, &ItemTextMeasures::hints, [this] { return QLabel::sizeHint(); });
    }
    QSize minimumSizeHint() const override
    {
        return measured(m_minimum, &ItemTextMeasures::minimums, [this] { return QLabel::minimumSizeHint(); });
    }
    int heightForWidth(int width) const override
    {
        // Must come first: when the text, font or another measured property has changed, it
        // empties m_heights and renews m_key, so the loop below cannot return a height that
        // belongs to the old shape.
        refreshShape();
        for (const auto &[w, h] : m_heights)
            if (w == width)
                return h;
        ItemTextMeasures &measures = itemTextMeasures();
        // The width is the last part of the key, behind an @ sign. A label asked for 300 and then
        // 320 therefore fills two entries, and another label of the same shape finds both without
        // laying out any text.
        const QString key = m_key + u'@' + QString::number(width);
        auto found = measures.heights.constFind(key);
        if (found == measures.heights.cend())
            found = measures.heights.insert(key, QLabel::heightForWidth(width));
        const int height = *found;
        // A label remembers eight widths. A ninth one pushes out the oldest, which can still be
        // found in the shared table. With so few entries a linear search does the job.
        if (m_heights.size() >= 8)
            m_heights.removeFirst();
        m_heights.append({width, height});
        return height;
    }

private:
    // The label's own answer while its shape holds; else the shared one, measured on first need.
    template<class Measure>
    QSize measured(std::optional<QSize> &own, QHash<QString, QSize> ItemTextMeasures::*store, Measure measure) const
    {
        // refreshShape() stands on the left so that it runs on every call. It also fills m_key,
        // which the lookup below needs, and it resets `own` when the shape has changed.
        if (!refreshShape() && own)
            return *own;
        QHash<QString, QSize> &shared = itemTextMeasures().*store;
        auto found = shared.constFind(m_key);
        // Measured by the first label of this shape only; later labels with an equal key copy the
        // result, even after a rebuild has replaced the widgets.
        if (found == shared.cend())
            found = shared.insert(m_key, measure());
        own = *found;
        return *own;
    }

    // Everything QLabel's measurement of a text reads.
    struct Shape {
        QString text;
        QFont font;
        bool wrap = false;
        int alignment = 0;
        int margin = 0;
        int indent = 0;
        QMargins contents;
        int frame = 0;
        int maximumWidth = 0;
        int format = 0;
        int interaction = 0;
        // Compares member by member. A further property that affects measuring has to be added to
        // this struct, to the initialiser in refreshShape() and to the key; left out of any one,
        // labels that differ in it would share a wrong size.
        bool operator==(const Shape &) const = default;
    };

    // True when the shape changed since the last measurement; the label's own answers are dropped.
    bool refreshShape() const
    {
        // Polishing may still change the font or the margins, so it has to be finished before they
        // are read.
        ensurePolished();
        Shape shape{text(), font(), wordWrap(), int(alignment()), margin(),
                    indent(), contentsMargins(), frameWidth(), maximumWidth(), int(textFormat()),
                    int(textInteractionFlags())};
        // The key is empty until the first measurement, so a new label counts as changed even if
        // its shape equals a default Shape.
        if (m_key.size() && shape == m_shape)
            return false;
        m_shape = std::move(shape);
        const QMargins &c = m_shape.contents;
        // The key joins the font's key, a fixed run of numbers and, last, the text itself. With
        // the text at the end, a bar or comma typed in it cannot shift the numbers before it, so
        // two different shapes do not run together.
        m_key = m_shape.font.key()
            + QStringLiteral("|%1|%2|%3|%4|%5,%6,%7,%8|%9")
                  .arg(int(m_shape.wrap))
                  .arg(m_shape.alignment)
                  .arg(m_shape.margin)
                  .arg(m_shape.indent)
                  .arg(c.left())
                  .arg(c.top())
                  .arg(c.right())
                  .arg(c.bottom())
                  .arg(m_shape.frame)
            + QStringLiteral("|%1|%2|%3|").arg(m_shape.maximumWidth).arg(m_shape.format).arg(m_shape.interaction) + m_shape.text;
        // Only the label's own answers are dropped. The shared ones are stored under the shape
        // they were measured for, so a label that returns to an earlier text finds its old sizes
        // again.
        m_hint.reset();
        m_minimum.reset();
        m_heights.clear();
        return true;
    }

    // Mutable because Qt declares the size methods const, while these members just remember what
    // those methods worked out.
    mutable Shape m_shape;
    mutable QString m_key;
    mutable std::optional<QSize> m_hint;
    mutable std::optional<QSize> m_minimum;
    mutable QList<std::pair<int, int>> m_heights;
};

// The label starts without a parent. The layout it is added to gives it one, so a caller has to
// place it in a layout, and it then lives and dies with that layout's widget.
QLabel *itemEditorText(const QString &text, double size, int weight, QRgb color = AppColors::textDark, bool wrap = true)
{
    auto *label = new ItemTextLabel(text);
    // No safe area lies inside a card; without this every measurement asks the window for one.
    label->setAttribute(Qt::WA_ContentsMarginsRespectsSafeArea, false);
    // Names and notes can hold characters such as < or &. As plain text they are shown as typed
    // and not read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    AppTypography::apply(label, size, weight);
    // A palette rather than a style sheet: the page holds hundreds of these.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(color));
    label->setPalette(palette);
    return label;
}

// A line edit that paints its own filled, outlined box: a style sheet on each of the hundreds
// of option fields cost more than the rest of the page together.
class ItemLineEdit : public QLineEdit
{
public:
    explicit ItemLineEdit(int radius)
        : m_radius(radius)
    {
        setFrame(false);
        // The border's pixel and the old padding of 10.
        setTextMargins(11, 0, 11, 0);
        QPalette palette = this->palette();
        // The base class would fill its background over the box painted beneath it; with a
        // transparent base colour the box shows through behind the text.
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, QColor::fromRgba(AppColors::textDark));
        setPalette(palette);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // This block ends the painter before the base class is called, since QLineEdit opens
            // its own painter on the same widget and two cannot be active there at once.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const bool focused = hasFocus();
            const double pen = focused ? 1.5 : 1.0;
            p.setPen(QPen(focused ? AppColors::accent() : AppColors::of(AppColors::borderLight), pen));
            p.setBrush(isReadOnly() ? AppColors::of(AppColors::placeholderFill) : QColor(Qt::white));
            // The outline is moved in by half the pen's width, because a pen paints to both sides
            // of its line. Focused, the pen is 1.5 wide and the inset 0.75, so the outer edge of
            // the stroke meets the edge of the widget and is not cut off.
            p.drawRoundedRect(QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), m_radius, m_radius);
        }
        QLineEdit::paintEvent(event);
    }

private:
    int m_radius;
};

// A rounded chip button drawn by hand (white or danger red), for the same reason.
class ItemChipButton : public QPushButton
{
public:
    ItemChipButton(const QString &text, bool danger, int height)
        : QPushButton(text), m_danger(danger)
    {
        setCursor(Qt::PointingHandCursor);
        AppTypography::apply(this, 12, 700);
        setFixedHeight(height);
    }
    QSize sizeHint() const override
    {
        const int iconWidth = icon().isNull() ? 0 : iconSize().width() + 6;
        // Matches the positions used in paintEvent(). A text 50 wide with a 14 pixel icon asks for
        // 50 + 20 + 22 = 92; painting then starts at 11, puts the text at 31 and leaves 92 - 31 -
        // 10 = 51 for it. Changing a margin in one place means changing it in the other.
        return {fontMetrics().horizontalAdvance(text()) + iconWidth + 22, height()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The base class is not called, so nothing of the native button is drawn, the checked look
        // included. A caller that uses the chip as a switch has to show its state in the text.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(m_danger ? AppColors::of(AppColors::dangerBorder) : AppColors::of(AppColors::borderLight), 1));
        p.setBrush(m_danger ? AppColors::of(AppColors::dangerTintSoft) : QColor(Qt::white));
        p.drawRoundedRect(box, height() / 2.0, height() / 2.0);
        const QColor ink = AppColors::of(m_danger ? (isEnabled() ? AppColors::danger : MenuItemEditorTones::dangerDisabled)
                                                  : (isEnabled() ? AppColors::textBody : AppColors::textSubtle));
        int x = 11;
        if (!icon().isNull()) {
            const QSize size = iconSize();
            icon().paint(&p, QRect(x, (height() - size.height()) / 2, size.width(), size.height()), Qt::AlignCenter,
                         isEnabled() ? QIcon::Normal : QIcon::Disabled);
            x += size.width() + 6;
        }
        p.setFont(font());
        p.setPen(ink);
        p.drawText(QRect(x, 0, width() - x - 10, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    bool m_danger;
};

// Keeps a line edit and its field in step: the user's edits go to the field, the field's own
// changes (a default price following the base price) come back without an edit signal.
void bindLineEdit(QLineEdit *edit, EditorTextField *field)
{
    edit->setText(field->text());
    // textEdited is sent for the user's typing and not for setText(), so text that comes back from
    // the field does not start a round trip. The field is the context object, which ends the
    // connection when either side is destroyed.
    QObject::connect(edit, &QLineEdit::textEdited, field, [field](const QString &text) { field->setText(text); });
    QObject::connect(field, &EditorTextField::textChanged, edit, [edit](const QString &text) {
        // While the user types, the field reports the very text the edit already shows. Setting it
        // again would send the cursor to the end, which would spoil typing in the middle of a
        // word.
        if (edit->text() != text)
            edit->setText(text);
    });
}

QString itemFieldStyle(bool readOnly, int radius)
{
    // arg() replaces the lowest number still left, wherever it stands in the string: the
    // background is 1, the radius 2, and the last call supplies accent, border and text colour as
    // 3, 4 and 5. New values must follow the numbers and not their place in the text.
    return QStringLiteral("QLineEdit,QPlainTextEdit{background:%1;border:1px solid %4;border-radius:%2px;padding:0 10px;color:%5;}"
                          "QLineEdit:focus,QPlainTextEdit:focus{border:1.5px solid %3;}")
        .arg(readOnly ? AppColors::css(AppColors::placeholderFill) : QStringLiteral("white"))
        .arg(radius)
        .arg(AppColors::accent().name(), AppColors::css(AppColors::borderLight), AppColors::css(AppColors::textDark));
}

// A light grey rounded box (tiles and notes inside the cards).
QWidget *itemGreyBox(const QString &objectName, int radius)
{
    return kitStyledBox(objectName, QStringLiteral("background:%1;border-radius:%2px;").arg(AppColors::css(AppColors::placeholderFill)).arg(radius));
}

// A small label above an outlined, filled field.
QWidget *itemInputField(EditorTextField *field, const QString &label, const QString &objectName, bool compact,
                        bool number = false, bool readOnly = false, int lines = 1)
{
    auto *box = new QWidget;
    auto *column = kitColumnLayout(box, 4);
    column->addWidget(itemEditorText(label, compact ? 11.5 : 12.5, 700, AppColors::textSecondary));
    // More than one line calls for a QPlainTextEdit, which has no placeholder role here and takes
    // its look from a style sheet, while the one-line form below paints its own box.
    if (lines > 1) {
        auto *edit = new QPlainTextEdit(field->text());
        edit->setObjectName(objectName);
        edit->setReadOnly(readOnly);
        AppTypography::apply(edit, compact ? 13 : 14, 500);
        // Room for the wanted lines plus 18 for border and inner margin: with a line spacing of
        // 17, two lines give 17 * 2 + 18 = 52. The height is fixed, so longer text scrolls inside
        // the field.
        edit->setFixedHeight(int(QFontMetrics(edit->font()).lineSpacing() * lines + 18));
        edit->setStyleSheet(itemFieldStyle(readOnly, compact ? 10 : 12));
        // Unlike a line edit's textEdited, this signal is also sent when the program sets the
        // text. The comparison in the next connection is what stops the two sides from calling
        // each other in turn, and it keeps the cursor in place while typing.
        QObject::connect(edit, &QPlainTextEdit::textChanged, field, [edit, field] { field->setText(edit->toPlainText()); });
        QObject::connect(field, &EditorTextField::textChanged, edit, [edit](const QString &text) {
            if (edit->toPlainText() != text)
                edit->setPlainText(text);
        });
        column->addWidget(edit);
        return box;
    }
    auto *edit = new ItemLineEdit(compact ? 10 : 12);
    edit->setObjectName(objectName);
    edit->setReadOnly(readOnly);
    AppTypography::apply(edit, compact ? 13 : 14, 500);
    edit->setMinimumHeight(compact ? 38 : 44);
    // Tells an on-screen keyboard which keys to offer. It is a hint and no check, so the text in
    // the field may still hold something other than digits.
    if (number)
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
    bindLineEdit(edit, field);
    column->addWidget(edit);
    return box;
}

// A dense one-line field whose label sits in the field as its placeholder and above it once typed.
QWidget *itemMiniField(EditorTextField *field, const QString &label, const QString &objectName, bool readOnly,
                       bool number = false)
{
    auto *box = new QWidget;
    auto *column = kitColumnLayout(box, 2);
    column->addWidget(itemEditorText(label, 10.5, 700, AppColors::textMuted, false));
    auto *edit = new ItemLineEdit(8);
    edit->setObjectName(objectName);
    edit->setReadOnly(readOnly);
    edit->setPlaceholderText(label);
    AppTypography::apply(edit, 13, 500);
    edit->setMinimumHeight(34);
    if (number)
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
    bindLineEdit(edit, field);
    column->addWidget(edit);
    return box;
}

// One line of text cut with an ellipsis to the width it gets.
class ItemElidedLabel : public QLabel
{
public:
    explicit ItemElidedLabel(const QString &text)
        : m_full(text)
    {
        setTextFormat(Qt::PlainText);
        // The shown text may end in an ellipsis, so the full title is kept here for screen
        // readers.
        setAccessibleName(text);
        // With the horizontal policy Ignored, a layout may make the label narrower than its text.
        // Otherwise a long title would set the least width of the whole card.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(text);
    }
    // Measured from the full text and not from the cut one. If the cut text were used, a label
    // once narrowed would ask for less room and could not grow back; it would also change its wish
    // on each resize and set off new layouts.
    QSize sizeHint() const override { return {QFontMetrics(font()).horizontalAdvance(m_full) + 2, QLabel::sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {40, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // Cuts from m_full every time, so a label that gets wider shows more of the title again.
        setText(QFontMetrics(font()).elidedText(m_full, Qt::ElideRight, width()));
    }

private:
    QString m_full;
};

// A white rounded card with a light border and a soft shadow; the header holds (compact) a
// grey square with the icon, the title on one line, and an optional trailing control.
class ItemSectionCard : public KitPanel
{
public:
    ItemSectionCard(const QString &title, LineIcon icon, bool compact, QWidget *trailing, const QString &objectName)
        : KitPanel(compact ? 14 : 18)
    {
        setObjectName(objectName);
        setAccessibleName(title);
        // The card's own layout is this QVBoxLayout, and body() relies on that with its
        // static_cast. Putting another kind of layout on the card would break every section that
        // adds to body().
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(compact ? 14 : 16, compact ? 12 : 14, compact ? 14 : 16, compact ? 14 : 16);
        column->setSpacing(compact ? 10 : 12);
        auto *head = new QHBoxLayout;
        head->setSpacing(8);
        // The icon appears in the compact form alone; otherwise the argument is left unused.
        if (compact) {
            auto *square = new QWidget;
            square->setFixedSize(28, 28);
            square->setStyleSheet(QStringLiteral("background:%1;border-radius:8px;").arg(AppColors::css(AppColors::placeholderFill)));
            auto *glyph = new LineIconView(icon, QColor::fromRgba(AppColors::textSecondary), 16, square);
            // Centres the 16 pixel icon in the 28 pixel square: (28 - 16) / 2 = 6.
            glyph->move(6, 6);
            head->addWidget(square);
        }
        auto *heading = new ItemElidedLabel(title);
        AppTypography::apply(heading, compact ? 15 : 17, 800);
        heading->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(AppColors::css(AppColors::textDark)));
        heading->setObjectName(objectName + QStringLiteral("-title"));
        // The stretch gives the title all the width that is left, which pushes a badge or switch
        // to the right edge and lets the title be cut before the control is squeezed.
        head->addWidget(heading, 1);
        if (trailing)
            head->addWidget(trailing, 0, Qt::AlignRight | Qt::AlignVCenter);
        column->addLayout(head);
    }
    QVBoxLayout *body() const { return static_cast<QVBoxLayout *>(layout()); }
};

// The page's content: it paints the section cards' soft shadows beneath them. A graphics effect
// per card rendered each tall card into an off-screen image and blurred it on every repaint.
class ItemPageContent : public QWidget
{
public:
    void collectCards()
    {
        // Has to run after the last section has been added, as rebuild() does, because a card
        // missing here gets no shadow. replaceCard() needs no new collection: the group cards it
        // swaps are plain KitPanels inside a section card, and the section cards themselves stay.
        m_cards.clear();
        // The card has no meta-object of its own, so findChildren<ItemSectionCard *> would match every widget.
        for (QWidget *child : findChildren<QWidget *>())
            if (auto *card = dynamic_cast<ItemSectionCard *>(child))
                m_cards.append(card);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        const QRect dirty = event->rect();
        for (const QPointer<ItemSectionCard> &card : std::as_const(m_cards)) {
            // The pointers turn null when a card is deleted, so a repaint in between cannot touch
            // one that is gone.
            if (!card || !card->isVisible())
                continue;
            // Cards may sit inside a panel or a column, so their position is mapped to this widget
            // first. The shadow reaches 7 pixels out and is moved 2 down: a card of 300 by 200 at
            // (20, 30) gets a shadow of 314 by 214 at (13, 25).
            const QRect box(card->mapTo(this, QPoint()), card->size());
            const QRect shadow = box.adjusted(-kRing, -kRing + 2, kRing, kRing + 2);
            // Shadows outside the exposed area are skipped, so scrolling by a few lines does not
            // paint those of the whole page.
            if (dirty.intersects(shadow))
                paintShadow(p, shadow, int(card->radius()));
        }
    }

private:
    static constexpr int kRing = 7;

    // Rings fading outwards, like a 14 px blur 2 px below the card, drawn once per corner radius
    // and laid around each card in nine pieces (the middle is never seen).
    static const QPixmap &shadowTile(int radius)
    {
        // One tile is kept per radius for the life of the process; the section cards use 14 and
        // 18. Use the returned reference before the next call, because adding another radius may
        // move the stored entries.
        static QHash<int, QPixmap> tiles;
        auto found = tiles.find(radius);
        if (found != tiles.end())
            return *found;
        const int corner = radius + kRing;
        // Two corners and one pixel between them that can be stretched: for radius 14 a corner is
        // 14 + 7 = 21 and the tile is 43 by 43. The card inside it is then 29 wide, which is twice
        // the radius plus that one pixel.
        QPixmap tile(2 * corner + 1, 2 * corner + 1);
        tile.fill(Qt::transparent);
        QPainter p(&tile);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        const QRectF card = QRectF(tile.rect()).adjusted(kRing, kRing, -kRing, -kRing);
        for (int ring = 1; ring <= kRing; ++ring) {
            QColor ink(Qt::black);
            // The innermost ring has alpha 7 of 255 and each further ring one less, down to 1 at
            // the seventh, so the shadow fades out evenly.
            ink.setAlpha(kRing + 1 - ring);
            p.setPen(QPen(ink, 1));
            // Half a pixel less than the ring's number puts the one-pixel pen on pixel centres:
            // the first ring covers exactly the pixel next to the card. The corner radius grows by
            // the same amount, which keeps the rings parallel around the corners.
            const double grow = ring - 0.5;
            p.drawRoundedRect(card.adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
        }
        // The painter must be closed before the pixmap is copied into the table, since a pixmap
        // should not be shared while something still paints on it.
        p.end();
        return *tiles.insert(radius, tile);
    }

    static void paintShadow(QPainter &p, const QRect &r, int radius)
    {
        const QPixmap &tile = shadowTile(radius);
        const int c = radius + kRing;
        const int side = tile.width();
        // Below this size the corner pieces would overlap and the edge strips would get a negative
        // length. For radius 18 a corner is 25, so a card whose shadow is less than 50 wide or
        // high gets none.
        if (r.width() < 2 * c || r.height() < 2 * c)
            return;
        p.drawPixmap(QRect(r.left(), r.top(), c, c), tile, QRect(0, 0, c, c));
        // QRect::right() is the last pixel inside the rectangle, one less than left plus width,
        // hence the + 1. With left 0, width 100 and a corner of 21, right is 99 and the piece
        // starts at 79, so it covers 79 to 99.
        p.drawPixmap(QRect(r.right() - c + 1, r.top(), c, c), tile, QRect(side - c, 0, c, c));
        p.drawPixmap(QRect(r.left(), r.bottom() - c + 1, c, c), tile, QRect(0, side - c, c, c));
        p.drawPixmap(QRect(r.right() - c + 1, r.bottom() - c + 1, c, c), tile, QRect(side - c, side - c, c, c));
        // The four edges stretch the single middle row or column of the tile. For a shadow 314
        // wide and corners of 21, the one-pixel source is drawn 272 wide. The centre is left out,
        // as the card lies over it.
        p.drawPixmap(QRect(r.left() + c, r.top(), r.width() - 2 * c, kRing), tile, QRect(c, 0, 1, kRing));
        p.drawPixmap(QRect(r.left() + c, r.bottom() - kRing + 1, r.width() - 2 * c, kRing), tile, QRect(c, side - kRing, 1, kRing));
        p.drawPixmap(QRect(r.left(), r.top() + c, kRing, r.height() - 2 * c), tile, QRect(0, c, kRing, 1));
        p.drawPixmap(QRect(r.right() - kRing + 1, r.top() + c, kRing, r.height() - 2 * c), tile, QRect(side - kRing, c, kRing, 1));
    }

    QList<QPointer<ItemSectionCard>> m_cards;
};

// A fully rounded light grey pill.
QLabel *itemBadge(const QString &text, bool compact, const QString &objectName = QString())
{
    QLabel *badge = itemEditorText(text, compact ? 10.5 : 12, 900, MenuItemEditorTones::badgeInk, false);
    if (!objectName.isEmpty())
        badge->setObjectName(objectName);
    badge->setStyleSheet(QStringLiteral("color:%3;background:%4;border:1px solid %5;border-radius:%1px;padding:%2;")
                             .arg(compact ? 9 : 11)
                             .arg(compact ? QStringLiteral("1px 7px") : QStringLiteral("3px 10px"), AppColors::css(MenuItemEditorTones::badgeInk),
                                  AppColors::css(AppColors::placeholderFill), AppColors::css(AppColors::borderLight)));
    return badge;
}

// The item editor's outlined buttons stand 40 high.
AppOutlinedButton *itemOutlinedButton(const QString &text, LineIcon icon, const QString &objectName, bool enabled,
                                      std::function<void()> action)
{
    AppOutlinedButton *button = menuEditorOutlinedButton(text, icon, objectName, enabled, std::move(action));
    button->setMinimumHeight(40);
    return button;
}

ActiveTogglePill *itemTogglePill(bool value, bool saving, std::function<void()> onTap, const QString &objectName)
{
    auto *pill = new ActiveTogglePill(value, std::move(onTap));
    pill->setObjectName(objectName);
    pill->setLoading(saving);
    // A tap during a save is refused here, and the callbacks that the sections pass in test for
    // saving again, because the pill was built earlier than it is tapped.
    pill->setTapEnabled(!saving);
    return pill;
}

// The grey tile that links or unlinks a template.
QWidget *itemToggleTile(bool enabled, std::function<void()> onTap, const QString &subtitle, bool value,
                        const QString &objectName)
{
    QWidget *tile = itemGreyBox(objectName, 12);
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 8, 10, 8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(itemEditorText(QStringLiteral("Unlink Template"), 13, 800));
    QLabel *sub = itemEditorText(subtitle, 11.5, 500, AppColors::textMuted, false);
    sub->setObjectName(objectName + QStringLiteral("-subtitle"));
    // The subtitle does not wrap. A minimum width of its own, smaller than its text, allows the
    // row to squeeze it instead of widening the card on a narrow page.
    sub->setMinimumWidth(40);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    ActiveTogglePill::Style style;
    style.width = 50;
    style.height = 26;
    // `value` is true when the template is unlinked, so a switch that is on means the item keeps
    // its own copied values. itemLinkRow() follows the same sense.
    auto *pill = new ActiveTogglePill(value, std::move(onTap), style);
    pill->setObjectName(objectName + QStringLiteral("-switch"));
    pill->setTapEnabled(enabled);
    row->addWidget(pill);
    return tile;
}

// The phone form of the link switch: status lines, then "Unlink template" and the pill.
QWidget *itemLinkRow(bool unlinked, bool enabled, std::function<void()> onTap, const QString &linkedNote,
                     const QString &unlinkedNote, const QString &objectName)
{
    auto *box = new QWidget;
    box->setObjectName(objectName);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->addWidget(itemEditorText(unlinked ? QStringLiteral("Template unlinked") : QStringLiteral("Template linked"), 13, 800));
    texts->addWidget(itemEditorText(unlinked ? unlinkedNote : linkedNote, 11.5, 500, AppColors::textMuted));
    row->addLayout(texts, 1);
    row->addWidget(itemEditorText(QStringLiteral("Unlink template"), 12, 600, AppColors::textSecondary, false));
    auto *pill = new ActiveTogglePill(unlinked, std::move(onTap));
    pill->setObjectName(objectName + QStringLiteral("-switch"));
    pill->setTapEnabled(enabled);
    row->addWidget(pill);
    return box;
}

// The count of options with an up or down chevron.
class ItemOptionsChevron : public QPushButton
{
public:
    ItemOptionsChevron(int count, bool open, std::function<void()> onTap, const QString &objectName)
        : m_text(count >= 100 ? QStringLiteral("99+") : QString::number(count)), m_open(open)
    {
        setObjectName(objectName);
        setToolTip(open ? QStringLiteral("Hide options") : QStringLiteral("Show options"));
        setAccessibleName(toolTip());
        setCursor(Qt::PointingHandCursor);
        // The text's width plus 42 covers the parts laid out in paintEvent(): 10 before the text,
        // 8 after it, 14 for the arrow and 10 behind it. A text 8 wide gives a button of 50, with
        // the arrow from 26 to 40.
        setFixedSize(QFontMetrics(AppTypography::font(12, 800)).horizontalAdvance(m_text) + 42, 26);
        // No callback means a disabled button. addOptionsList() uses this while the item is being
        // saved, when the list may not be opened or closed.
        setEnabled(bool(onTap));
        if (onTap)
            connect(this, &QPushButton::clicked, this, [onTap] { onTap(); });
    }
    QString countText() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = AppColors::of(AppColors::placeholderFill);
        QColor border = AppColors::of(AppColors::borderLight);
        if (m_open) {
            fill = AppColors::brandYellow();
            fill.setAlphaF(0.18);
            border = AppColors::brandYellow();
            border.setAlphaF(0.65);
        }
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(box, 13, 13);
        p.setFont(AppTypography::font(12, 800));
        p.setPen(QColor::fromRgba(isEnabled() ? AppColors::textDark : AppColors::textMuted));
        p.drawText(QRectF(10, 0, width() - 34, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
        const QRectF glyph(width() - 24, height() / 2.0 - 7, 14, 14);
        p.save();
        // Moves the origin to the arrow's centre, turns, and moves back, so that the arrow turns
        // on the spot. Without the two moves, 180 degrees would throw it outside the button. Open
        // lists show it pointing up.
        p.translate(glyph.center());
        p.rotate(m_open ? 180 : 0);
        p.translate(-glyph.center());
        LineIcons::paint(p, LineIcon::dropDown, glyph, QColor::fromRgba(AppColors::textDark));
        p.restore();
    }

private:
    QString m_text;
    bool m_open;
};

// "N options" and the first three names of a closed option list.
QWidget *itemCollapsedPreview(const QStringList &names, int count, const QString &objectName)
{
    QWidget *box = itemGreyBox(objectName, 10);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(10, 8, 10, 8);
    row->addWidget(new LineIconView(LineIcon::table, QColor::fromRgba(AppColors::textMuted), 18), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *countLabel = itemEditorText(QStringLiteral("%1 %2").arg(count).arg(count == 1 ? QStringLiteral("option") : QStringLiteral("options")),
                                        12.5, 800);
    countLabel->setObjectName(objectName + QStringLiteral("-count"));
    texts->addWidget(countLabel);
    QStringList shown;
    // Collects the first three names that are not blank; blank ones are passed over here, though
    // `count` still includes them.
    for (const QString &name : names) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty())
            shown.append(trimmed);
        if (shown.size() == 3)
            break;
    }
    if (!shown.isEmpty()) {
        QString line = shown.join(QStringLiteral(", "));
        // Whatever is not named counts as more, blank options included. For the names "Small", a
        // blank one and "Large", count is 3 and two are shown, so the line reads "Small, Large  +1
        // more".
        if (count > shown.size())
            line += QStringLiteral("  +%1 more").arg(count - shown.size());
        QLabel *namesLabel = itemEditorText(line, 12, 500, AppColors::textMuted, false);
        namesLabel->setObjectName(objectName + QStringLiteral("-names"));
        namesLabel->setMinimumWidth(40);
        const QFontMetrics fm(namesLabel->font());
        namesLabel->setToolTip(line);
        // The text is cut once at 480 pixels, as the label does not follow its width; the tooltip
        // set above holds the uncut line.
        namesLabel->setText(fm.elidedText(line, Qt::ElideRight, 480));
        texts->addWidget(namesLabel);
    }
    row->addLayout(texts, 1);
    return box;
}

QPushButton *itemImageChip(const QString &text, bool danger, bool enabled, std::function<void()> onTap,
                           const QString &objectName)
{
    auto *chip = new ItemChipButton(text, danger, 28);
    chip->setObjectName(objectName);
    chip->setIconSize(QSize(14, 14));
    chip->setIcon(danger ? menuEditorTrashIcon(AppColors::of(AppColors::danger), 14)
                         : menuEditorIcon(LineIcon::inventory, QColor::fromRgba(AppColors::textDark), 14));
    chip->setEnabled(enabled);
    // An empty callback is allowed here and leaves a chip that does nothing, whereas itemDayChip()
    // and itemTimeChip() need a real one.
    if (onTap)
        QObject::connect(chip, &QPushButton::clicked, chip, [onTap] { onTap(); });
    return chip;
}

// A 44 × 44 preview of an option's picture: a new one from memory, the stored one, or an icon.
class ItemOptionThumb : public QWidget
{
public:
    ItemOptionThumb(const std::optional<QByteArray> &bytes, const QString &url, const QString &versionToken)
    {
        setFixedSize(44, 44);
        // A newly picked picture wins over the stored one. Bytes that are present but empty count
        // as no new picture, so the stored one is shown in that case.
        const bool hasNew = bytes && !bytes->isEmpty();
        if (hasNew) {
            m_image = QImage::fromData(*bytes);
            // Records that the option has a picture at all. It decides between the yellow and the
            // grey outline and keeps the placeholder icon away while a stored picture is still
            // loading in its child widget.
            m_showing = true;
        } else if (!url.trimmed().isEmpty()) {
            m_showing = true;
            auto *stored = new SignedCachedImage(this);
            // The child is 40 wide inside the 44 pixel square, so the outline painted by this
            // widget stays visible around it.
            stored->setGeometry(2, 2, 40, 40);
            stored->setBoxSize(40, 40);
            stored->setBorderRadius(8);
            stored->setFit(SignedCachedImage::Fit::cover);
            stored->setMemCacheSize(96, 96);
            stored->setImageVersionToken(versionToken);
            stored->setUrl(url.trimmed());
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(AppColors::placeholderFill));
        p.drawRoundedRect(box, 9, 9);
        if (!m_image.isNull()) {
            QPainterPath clip;
            clip.addRoundedRect(box, 9, 9);
            p.setClipPath(clip);
            // Scales until the box is filled and lets the rounded clip cut the rest. The box is 42
            // by 42, so a picture of 200 by 100 becomes 84 by 42 and loses 21 pixels on the left
            // and on the right.
            const QSize scaled = m_image.size().scaled(box.size().toSize(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF(box.center().x() - scaled.width() / 2.0, box.center().y() - scaled.height() / 2.0,
                               scaled.width(), scaled.height()),
                        m_image);
            // The clip follows the outline's own path, so it has to be off before the outline is
            // stroked, or the outer half of the line would be lost.
            p.setClipping(false);
        } else if (!m_showing) {
            LineIcons::paint(p, LineIcon::inventory, QRectF(12, 12, 20, 20), QColor::fromRgba(AppColors::textMuted));
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(m_showing ? AppColors::brandYellow() : QColor::fromRgba(AppColors::borderLight), 1.4));
        p.drawRoundedRect(box, 9, 9);
    }

private:
    QImage m_image;
    bool m_showing = false;
};

QWidget *itemOptionImageControl(bool editable, const std::optional<QByteArray> &bytes, const QString &url,
                                const QString &versionToken, std::function<void()> onRemove, std::function<void()> onPick,
                                const QString &objectName)
{
    const bool hasNew = bytes && !bytes->isEmpty();
    const bool showing = hasNew || !url.trimmed().isEmpty();
    auto *box = new QWidget;
    box->setObjectName(objectName);
    auto *row = kitRowLayout(box, 8);
    row->addWidget(new ItemOptionThumb(bytes, url, versionToken));
    row->addWidget(itemImageChip(showing ? QStringLiteral("Change") : QStringLiteral("Image"), false, editable, onPick,
                                 objectName + QStringLiteral("-pick")));
    // Remove is offered for a picture picked in this session and not for one that is only stored.
    // The stored one can be replaced through Change.
    if (hasNew)
        row->addWidget(itemImageChip(QStringLiteral("Remove"), true, editable, onRemove, objectName + QStringLiteral("-remove")));
    row->addStretch(1);
    return box;
}

// The item picture: the new one, the stored one, or the grey placeholder.
class ItemImagePreview : public QWidget
{
public:
    explicit ItemImagePreview(int maxSide)
        : m_maxSide(maxSide)
    {
        setMinimumSize(96, 96);
    }
    // Takes effect at the next paint and asks for none itself, so call it before the widget is
    // shown, as buildImage() does.
    void setImage(const QImage &image) { m_image = image; }
    void setStored(const QString &url, const QString &token)
    {
        // Creates a child widget on each call, so it is meant to be called once per preview, and
        // not together with setImage(): the child would cover the picture painted here.
        m_stored = new SignedCachedImage(this);
        m_stored->setObjectName(QStringLiteral("item-image-stored"));
        m_stored->setFit(SignedCachedImage::Fit::contain);
        m_stored->setBorderRadius(14);
        m_stored->setImageVersionToken(token);
        m_stored->setUrl(url);
        auto *placeholder = new QWidget;
        m_stored->setErrorPlaceholder(placeholder);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return std::min(width, m_maxSide); }
    QSize sizeHint() const override { return {m_maxSide, m_maxSide}; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // Qt sends a resize event before a widget is first shown, so the stored picture gets its
        // place here even though setStored() gives it none.
        if (m_stored) {
            const QRect box = square();
            m_stored->setGeometry(box);
            m_stored->setBoxSize(box.width(), box.height());
        }
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(square());
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(AppColors::placeholderFill));
        p.drawRoundedRect(box, 14, 14);
        if (!m_image.isNull()) {
            // Unlike the option thumbs, the picture is fitted whole into the square. In a square
            // of 188, a picture of 400 by 200 is drawn 188 by 94, with grey above and below.
            const QSizeF scaled = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatio);
            p.drawImage(QRectF(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2, scaled.width(), scaled.height()),
                        m_image);
        } else if (!m_stored) {
            LineIcons::paint(p, LineIcon::inventory, QRectF(box.center().x() - 18, box.center().y() - 18, 36, 36),
                             QColor::fromRgba(AppColors::textMuted));
        }
    }

private:
    QRect square() const
    {
        // The largest centred square that fits the width, the height and the limit. At 300 by 188
        // with a limit of 188 the side is 188 and the square starts at x = 56. Painting and the
        // stored child both use it, so they cover the same area.
        const int side = std::min({width(), height(), m_maxSide});
        return {(width() - side) / 2, (height() - side) / 2, side, side};
    }
    int m_maxSide;
    QImage m_image;
    QPointer<SignedCachedImage> m_stored;
};

// A "Daily" or weekday chip.
QPushButton *itemDayChip(const QString &label, bool selected, bool enabled, std::function<void()> onTap,
                         const QString &objectName)
{
    // Tick, colours and shadow are fixed when the chip is built. A click passes the wish to the
    // callback, and the new look comes with the chips of the next rebuild.
    auto *chip = new QPushButton(selected ? QStringLiteral("✓ ") + label : label);
    chip->setObjectName(objectName);
    chip->setCheckable(true);
    chip->setChecked(selected);
    chip->setEnabled(enabled);
    chip->setCursor(Qt::PointingHandCursor);
    AppTypography::apply(chip, 12.5, 700);
    chip->setFixedHeight(32);
    chip->setStyleSheet(selected ? QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %1;border-radius:16px;padding:0 14px;}")
                                       .arg(AppColors::brandYellow().name(), AppColors::css(AppColors::textDark))
                                 : QStringLiteral("QPushButton{background:white;color:%1;border:1px solid %2;border-radius:16px;padding:0 14px;}")
                                       .arg(AppColors::css(AppColors::textBody), AppColors::css(AppColors::borderStrong)));
    if (selected) {
        auto *shadow = new QGraphicsDropShadowEffect(chip);
        shadow->setBlurRadius(8);
        shadow->setOffset(0, 1);
        shadow->setColor(AppColors::of(MenuItemEditorTones::chipShadow));
        chip->setGraphicsEffect(shadow);
    }
    // Calls the callback without testing it; an empty std::function would throw here, so callers
    // must pass a real one.
    QObject::connect(chip, &QPushButton::clicked, chip, [onTap] { onTap(); });
    return chip;
}

// A "Start" or "End" time chip.
QPushButton *itemTimeChip(const QString &caption, const QString &value, bool saving, std::function<void()> onTap,
                          const QString &objectName)
{
    auto *chip = new QPushButton;
    chip->setObjectName(objectName);
    // Caption and value are child labels and not the button's own text, so a screen reader would
    // find a button without a name if none were set here.
    chip->setAccessibleName(caption + QStringLiteral(" ") + value);
    chip->setEnabled(!saving);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setMinimumHeight(50);
    chip->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:1px solid %2;border-radius:12px;}")
                            .arg(saving ? AppColors::css(AppColors::placeholderFill) : QStringLiteral("white"), AppColors::css(AppColors::borderLight)));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 6, 10, 6);
    auto *square = new QWidget;
    square->setFixedSize(28, 28);
    square->setStyleSheet(QStringLiteral("background:%1;border-radius:8px;").arg(AppColors::over(AppColors::accent(), 0.14).name()));
    auto *glyph = kitAccentIconView(LineIcon::clock, 16, square);
    glyph->move(6, 6);
    row->addWidget(square);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(itemEditorText(caption, 10.5, 700, AppColors::textMuted, false));
    QLabel *valueLabel = itemEditorText(value, 14, 800, saving ? AppColors::textMuted : AppColors::textDark, false);
    valueLabel->setObjectName(objectName + QStringLiteral("-value"));
    texts->addWidget(valueLabel);
    row->addLayout(texts, 1);
    // The labels lie on top of the button. Letting the mouse through them means that hover, press
    // and release over the text belong to the button. The loop must come after the last label has
    // been added.
    for (QLabel *label : chip->findChildren<QLabel *>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (saving) {
        // An effect on the chip fades its icon and labels as well, which the style sheet of the
        // button alone would not do.
        auto *fade = new QGraphicsOpacityEffect(chip);
        fade->setOpacity(0.55);
        chip->setGraphicsEffect(fade);
    }
    QObject::connect(chip, &QPushButton::clicked, chip, [onTap] { onTap(); });
    return chip;
}

QString itemTwelveHour(const QString &text)
{
    const auto parsed = edititem::parseScheduleTime(text);
    // The empty string tells buildSchedule() that no valid time is set yet, and it then shows the
    // words "Start" or "End" instead.
    if (!parsed)
        return QString();
    // The locale is fixed, so the text has the same form on any system: hour 18 and minute 30 give
    // "6:30 PM".
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(QTime(parsed->first, parsed->second), QStringLiteral("h:mm AP"));
}

QWidget *itemGreyNote(LineIcon icon, const QString &text, const QString &objectName)
{
    QWidget *box = itemGreyBox(objectName, 12);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->addWidget(new LineIconView(icon, QColor::fromRgba(AppColors::textMuted), 20));
    row->addWidget(itemEditorText(text, 12.5, 600, AppColors::textSecondary), 1);
    return box;
}

// A small round placeholder while something loads.
class ItemLoadingDot : public QWidget
{
public:
    explicit ItemLoadingDot(const QString &objectName)
    {
        setObjectName(objectName);
        setFixedSize(28, 28);
        setAccessibleName(QStringLiteral("Loading"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::of(AppColors::borderLight), 3));
        p.drawEllipse(QRectF(rect()).adjusted(3, 3, -3, -3));
        p.setPen(QPen(AppColors::brandYellow(), 3, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree, counted against the clock from three o'clock. The
        // arc starts at the top and runs 110 degrees clockwise. It stands still; nothing here
        // animates it.
        p.drawArc(QRectF(rect()).adjusted(3, 3, -3, -3), 90 * 16, -110 * 16);
    }
};

// What tells the variations section from the add-ons section: the rest of the two is one shape.
struct ItemGroupSection {
    QString title;
    LineIcon icon = LineIcon::add;
    // "variation" or "addon": names item-<key>s-card, item-create-<key>, item-<key>-from-template…
    QString key;
    bool loading = false;
    QString emptyText;
    QString createLabel;
    std::function<void()> onCreate;
    std::function<void()> onTemplate;
};

QWidget *itemGroupSection(const ItemGroupSection &section, int count, bool compact, bool saving,
                          const std::function<QWidget *(int)> &buildGroup)
{
    // The names of the section's widgets are derived from the key: "variation" gives
    // item-variations-card, item-variations-count and item-variations-empty, while the two buttons
    // use the singular form.
    const QString plural = QStringLiteral("item-%1s").arg(section.key);
    auto *card = new ItemSectionCard(section.title, section.icon, compact,
                                     itemBadge(QString::number(count), compact, plural + QStringLiteral("-count")),
                                     plural + QStringLiteral("-card"));
    // Loading comes before the count, so groups that already exist stay hidden until it ends, and
    // the empty text does not flash up for an item whose groups are still on their way.
    if (section.loading) {
        card->body()->addWidget(new ItemLoadingDot(plural + QStringLiteral("-loading")), 0, Qt::AlignHCenter);
    } else if (count == 0) {
        QLabel *none = itemEditorText(section.emptyText, 13, 500, AppColors::textMuted);
        none->setObjectName(plural + QStringLiteral("-empty"));
        card->body()->addWidget(none);
    } else {
        auto *list = new QVBoxLayout;
        list->setSpacing(compact ? 8 : 10);
        // The builder is called right here and is not kept, so callers may hand in a lambda that
        // refers to their local variables.
        for (int i = 0; i < count; ++i)
            list->addWidget(buildGroup(i));
        card->body()->addLayout(list);
    }
    // Side by side in the compact form, one below the other on phones. The cast gives both
    // branches of the choice the common type QBoxLayout.
    auto *buttons = compact ? static_cast<QBoxLayout *>(new QHBoxLayout) : new QVBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(itemOutlinedButton(section.createLabel, LineIcon::add, QStringLiteral("item-create-") + section.key, !saving,
                                          section.onCreate),
                       1);
    buttons->addWidget(itemOutlinedButton(QStringLiteral("Add From Template"), LineIcon::fileMove,
                                          QStringLiteral("item-%1-from-template").arg(section.key), !saving, section.onTemplate),
                       1);
    card->body()->addLayout(buttons);
    return card;
}

// A variation or add-on group's white card opened with its head: title, template badge, bin.
QWidget *itemGroupCard(const QString &objectName, QLabel *title, QLabel *templateBadge, QWidget *bin)
{
    auto *card = new KitPanel(14);
    card->setObjectName(objectName);
    // The callers fetch this layout again through card->layout() and cast it to QVBoxLayout, so
    // its type is part of what this function promises.
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->addWidget(title);
    if (templateBadge)
        head->addWidget(templateBadge);
    head->addStretch(1);
    head->addWidget(bin);
    column->addLayout(head);
    return card;
}

// The switch that links a group to its template or copies the template's values: a tile on
// tablets, status lines and a pill on phones.
QWidget *itemTemplateSwitch(bool compact, bool enabled, bool unlinked, std::function<void()> toggle, const QString &keepLinked,
                            const QString &linkedNote, const QString &objectName)
{
    if (compact)
        return itemToggleTile(enabled, std::move(toggle),
                              unlinked ? QStringLiteral("Template values are copied. Edits affect only this item.") : keepLinked, unlinked,
                              objectName);
    return itemLinkRow(unlinked, enabled, std::move(toggle), linkedNote, QStringLiteral("Template values copied. Edits affect only this item."),
                       objectName);
}

// An option row of a group opened with its name and its picture.
QVBoxLayout *itemOptionRow(QWidget *row, const QString &prefix, EditorTextField *name, bool editable, QWidget *image)
{
    // The prefix becomes the row's own name and the start of its children's names, as in
    // item-addon-0-option-2 and item-addon-0-option-2-name. The layout is returned so that the
    // caller can add its price line below.
    row->setObjectName(prefix);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(10, 8, 10, 10);
    column->setSpacing(8);
    column->addWidget(itemMiniField(name, QStringLiteral("Option Name"), prefix + QStringLiteral("-name"), !editable));
    column->addWidget(image);
    return column;
}

} // namespace

// ---- Page ----------------------------------------------------------------------------------

EditMenuItemScreen::Arrangement EditMenuItemScreen::arrangementFor(double width, bool compact, bool owner)
{
    Arrangement a;
    a.compact = compact;
    // Phones keep the struct's defaults whatever their width: rebuild() stacks all sections there
    // and does not read the other fields.
    if (!compact)
        return a;
    // Worked examples for an owner: at 800 the picture has its own column of 232, the options are
    // stacked and the panel has two columns; at 900 the options go side by side and the panel has
    // three; at 1120 the picture column grows to 264.
    a.sideImage = width >= 780;
    if (a.sideImage)
        a.imageColumnWidth = width >= 1120 ? 264 : (width >= 960 ? 250 : 232);
    a.optionsSideBySide = width >= 860;
    a.metaColumns = owner && width >= 900 ? 3 : 2;
    return a;
}

EditMenuItemScreen::EditMenuItemScreen(std::optional<MenuItemAdmin> item, QList<MenuItemAdmin> items,
                                       QList<MenuCategory> categories, QWidget *parent)
    : AdaptiveAdminScaffold(parent), m_port(std::make_unique<EditMenuItemPagePort>(this))
{
    setObjectName(QStringLiteral("edit-menu-item-screen"));
    // Read before the next statement, which moves the item away; afterwards `item` no longer tells
    // whether one was given.
    const bool isNew = !item;
    // The model becomes a child of the page and gets a bare pointer to the port, which the page
    // owns. The port therefore has to exist before the model and be usable until the model is
    // closed; see the destructor.
    m_model = new EditMenuItemModel(std::move(item), std::move(items), std::move(categories), m_port.get(), this);
    auto *bar = new AppHeaderBar(isNew ? QStringLiteral("Add Menu Item") : QStringLiteral("Edit Menu Item"));
    auto *back = new AppBackButton;
    back->setObjectName(QStringLiteral("edit-menu-item-back"));
    bar->setLeading(back);
    setAppBar(bar);
    setMaxContentWidths(1080, 1220);
    setShowBranchSwitcher(false);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("edit-menu-item-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The sections' arrangement follows the width they get, which settles after the frame's.
    m_scroll->viewport()->installEventFilter(this);
    setBody(m_scroll);

    AdminEditorActionBar::Config config;
    // Created with an empty configuration. rebuild() fills in the labels and callbacks, at the end
    // of this constructor for the first time.
    m_actionBar = new AdminEditorActionBar(config);
    m_actionBar->setObjectName(QStringLiteral("edit-menu-item-action-bar"));
    setBottomNavigationBar(fixedBottomActionBar(this, m_actionBar));

    // Connected before start(), so a change the model reports while starting is not lost.
    connect(m_model, &EditMenuItemModel::changed, this, [this] { scheduleRebuild(); });
    kitOnPaletteChange(this, [this] { scheduleRebuild(); });
    // Typing in the name field shows or hides the warning directly. Rebuilding the page for each
    // letter would replace the very field the user is typing in.
    connect(m_model->nameCtrl(), &EditorTextField::textChanged, this, [this](const QString &name) {
        if (m_duplicateWarning)
            m_duplicateWarning->setVisible(m_model->hasDuplicateNameInSelectedCategory(name.trimmed()));
    });
    m_model->start();
    // Called directly and not scheduled, so the page has its content before it is first shown.
    rebuild();
}

EditMenuItemScreen::~EditMenuItemScreen()
{
    // From here on the page is being taken apart, so signals from the model must not reach it.
    // Closing has to happen in this body: m_port is destroyed right after it, while the model, a
    // child object, is deleted later still by the base class.
    disconnect(m_model, nullptr, this, nullptr);
    m_model->close();
}

QCoro::Task<bool> EditMenuItemScreen::open(QWidget *context, std::optional<MenuItemAdmin> item, QList<MenuItemAdmin> items,
                                           QList<MenuCategory> categories)
{
    // The lists are taken by value and moved on, so the coroutine does not depend on the caller's
    // copies while it waits.
    auto *page = new EditMenuItemScreen(std::move(item), std::move(items), std::move(categories));
    QCoro::Task<std::optional<QVariant>> pushing = AppNav::pushWithTransition(context, page);
    const std::optional<QVariant> result = co_await std::move(pushing);
    // A page left without a result gives no value and counts as false, so callers see true only
    // when the page ended with a result that converts to true.
    co_return result && result->toBool();
}

double EditMenuItemScreen::bodyWidth() const
{
    // Must use the same padding as rebuild(). If the two differed, the arrangement would be chosen
    // for a width that the sections do not get.
    const bool compact = AdaptiveAdminScaffold::isTablet(this);
    const QMargins padding = compact ? dashboardMatchedContentPadding(this) : QMargins(12, 12, 12, 12);
    // On a phone, a viewport of 400 leaves 400 - 12 - 12 = 376. The lower bound of 280 covers the
    // time before the first layout, when the viewport may still be tiny.
    return std::max(280, m_scroll->viewport()->width() - padding.left() - padding.right());
}

EditMenuItemScreen::Arrangement EditMenuItemScreen::currentArrangement() const
{
    // Worked out afresh on each call. Comparing the result with m_built tells whether a resize
    // matters to the page at all.
    return arrangementFor(bodyWidth(), AdaptiveAdminScaffold::isTablet(this), m_model->canChooseAllBranches());
}

void EditMenuItemScreen::replaceCard(QWidget *old, QWidget *fresh)
{
    QWidget *parent = old ? old->parentWidget() : nullptr;
    QLayout *layout = parent ? parent->layout() : nullptr;
    QLayoutItem *replaced = nullptr;
    // The card sits in a list layout inside its section.
    if (parent) {
        // replaceWidget() hands back the old layout item once it has found the widget. Each layout
        // is asked for its direct children alone, since the loop visits the nested layouts one by
        // one anyway.
        for (QBoxLayout *box : parent->findChildren<QBoxLayout *>()) {
            if ((replaced = box->replaceWidget(old, fresh, Qt::FindDirectChildrenOnly)))
                break;
        }
    }
    if (!replaced && layout)
        replaced = layout->replaceWidget(old, fresh);
    // Reached when the old card has no parent or is in no layout found above. The fresh card would
    // then have no place and no owner, so it is deleted and the whole page is drawn again, which
    // shows the same state.
    if (!replaced) {
        delete fresh;
        scheduleRebuild();
        return;
    }
    // The item that replaceWidget() returns belongs to the caller. Deleting it frees the layout's
    // entry and not the card.
    delete replaced;
    // No layout manages the old card any more, yet it stays a child of the section until the event
    // loop deletes it. Hidden, it cannot lie over the new card in the meantime.
    old->hide();
    // The click that asked for it is still running inside the old card.
    old->deleteLater();
}

void EditMenuItemScreen::scheduleRebuild()
{
    // While an option list is being opened or closed, the model's change signal arrives here and
    // is dropped, because addOptionsList() replaces that one card itself. The flag must be cleared
    // again at once, or the page would stop following the model.
    if (!m_redrawOnlyCard)
        m_rebuild.request();
}

void EditMenuItemScreen::resizeEvent(QResizeEvent *event)
{
    AdaptiveAdminScaffold::resizeEvent(event);
    // Most resizes change widths only, and the layouts handle those. A rebuild is needed when the
    // arrangement itself becomes another one.
    if (currentArrangement() != m_built)
        scheduleRebuild();
}

bool EditMenuItemScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The viewport can change its width without the page being resized, for example when the
    // scroll bar appears, and resizeEvent() would not notice that. The event is passed on in any
    // case.
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize && currentArrangement() != m_built)
        scheduleRebuild();
    return AdaptiveAdminScaffold::eventFilter(watched, event);
}

void EditMenuItemScreen::rebuild()
{
    const bool saving = m_model->saving();
    const bool isNew = m_model->isNew();
    AdminEditorActionBar::Config config;
    config.title = isNew ? QStringLiteral("Create menu item") : QStringLiteral("Edit menu item");
    config.subtitle = QStringLiteral("Save item details, pricing, and options.");
    config.primaryLabel = saving ? QStringLiteral("Saving...") : (isNew ? QStringLiteral("Save Item") : QStringLiteral("Save Changes"));
    config.primaryIcon = LineIcons::icon(LineIcon::check, Qt::black, 18);
    config.primaryBusy = saving;
    // During a save neither callback is set, so the bar has nothing to start a second save or a
    // deletion with.
    if (!saving)
        config.onPrimary = [this] { runDetached(m_model->save(), "item editor: save"); };
    // An item that has not been saved yet cannot be deleted, so its bar has no second button.
    if (!isNew) {
        config.secondaryLabel = QStringLiteral("Delete Item");
        config.secondaryIcon = menuTrashIcon(AppColors::of(AppColors::danger), 18);
        config.destructive = true;
        if (!saving)
            config.onSecondary = [this] { runDetached(m_model->deleteItem(), "item editor: delete"); };
    }
    m_actionBar->setConfig(config);

    // Read before the content is swapped, because the new content starts at the top. It is handed
    // over at the end so that the page stays where the user was.
    const int scrollAt = m_scroll->verticalScrollBar()->value();
    // Stored before the sections are built, so that a resize arriving from now on is compared with
    // the arrangement now being made.
    m_built = currentArrangement();
    const bool compact = m_built.compact;
    const bool owner = m_model->canChooseAllBranches();
    auto *content = new ItemPageContent;
    content->setObjectName(QStringLiteral("edit-menu-item-content"));
    auto *column = new QVBoxLayout(content);
    QMargins padding = compact ? dashboardMatchedContentPadding(this) : QMargins(12, 12, 12, 12);
    // The action bar is fixed at the bottom; the added inset lets the last section be scrolled
    // clear of it.
    padding.setBottom(padding.bottom() + int(fixedActionBottomInset(this)));
    column->setContentsMargins(padding);
    const int gap = compact ? 12 : 14;
    column->setSpacing(gap);

    if (!compact) {
        column->addWidget(buildItemDetails(false));
        column->addWidget(buildImage(false));
        column->addWidget(buildPricing(false));
        column->addWidget(buildSchedule(false));
        column->addWidget(buildLoyalty(false));
        column->addWidget(buildVariations(false));
        column->addWidget(buildAddOns(false));
        column->addWidget(buildCategory(false));
        if (owner)
            column->addWidget(buildScope(false));
    } else {
        // With room at the side, the picture stands to the right of the details and the panel that
        // holds pricing, category and scope. Otherwise the same sections follow each other, so a
        // section added to one branch has to be added to the other as well.
        if (m_built.sideImage) {
            auto *top = new QHBoxLayout;
            top->setSpacing(gap);
            auto *left = new QVBoxLayout;
            left->setSpacing(gap);
            left->addWidget(buildItemDetails(true));
            left->addWidget(buildMetaPanel(true, owner ? m_built.metaColumns : 2));
            left->addStretch(1);
            top->addLayout(left, 1);
            QWidget *image = buildImage(true);
            image->setFixedWidth(m_built.imageColumnWidth);
            // Aligned to the top so that the picture card keeps its own height and is not drawn
            // out to that of the column beside it.
            top->addWidget(image, 0, Qt::AlignTop);
            column->addLayout(top);
        } else {
            column->addWidget(buildItemDetails(true));
            column->addWidget(buildImage(true));
            column->addWidget(buildPricing(true));
            column->addWidget(buildCategory(true));
            if (owner)
                column->addWidget(buildScope(true));
        }
        column->addWidget(buildSchedule(true));
        column->addWidget(buildLoyalty(true));
        if (m_built.optionsSideBySide) {
            auto *options = new QHBoxLayout;
            options->setSpacing(gap);
            // Each list keeps its natural height; opening one of them does not stretch the card
            // next to it.
            options->addWidget(buildVariations(true), 1, Qt::AlignTop);
            options->addWidget(buildAddOns(true), 1, Qt::AlignTop);
            column->addLayout(options);
        } else {
            column->addWidget(buildVariations(true));
            column->addWidget(buildAddOns(true));
        }
    }
    column->addStretch(1);
    // Comes after the last section, as cards added later would be painted without a shadow.
    content->collectCards();

    kitSwapScrollContent(m_scroll, content, scrollAt);
}

QWidget *EditMenuItemScreen::buildMetaPanel(bool compact, int columns)
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("item-meta-panel"));
    auto *row = kitRowLayout(panel, 12);
    // Without the right to choose all branches there is no scope card, and `columns` has no
    // effect.
    if (!m_model->canChooseAllBranches()) {
        row->addWidget(buildPricing(compact), 1, Qt::AlignTop);
        row->addWidget(buildCategory(compact), 1, Qt::AlignTop);
    } else if (columns == 3) {
        // Pricing holds the most fields and gets the largest share. The stretch factors 5, 4 and 4
        // divide a free width of 663 into about 255, 204 and 204.
        row->addWidget(buildPricing(compact), 5, Qt::AlignTop);
        row->addWidget(buildCategory(compact), 4, Qt::AlignTop);
        row->addWidget(buildScope(compact), 4, Qt::AlignTop);
    } else {
        // With two columns, category and scope share the second one. The stretch at its end keeps
        // both at the top when pricing is taller.
        row->addWidget(buildPricing(compact), 6, Qt::AlignTop);
        auto *stack = new QVBoxLayout;
        stack->setSpacing(12);
        stack->addWidget(buildCategory(compact));
        stack->addWidget(buildScope(compact));
        stack->addStretch(1);
        row->addLayout(stack, 5);
    }
    return panel;
}

QWidget *EditMenuItemScreen::fadeOnSwitch(QWidget *content, const QString &key, bool state)
{
    const auto shown = m_shownStates.constFind(key);
    // A fade needs an earlier state under this key that differs from the new one. The first build
    // and rebuilds for other reasons therefore show the content at once. This is worked out before
    // the insert below, which overwrites the old state and may make the iterator invalid.
    const bool switched = shown != m_shownStates.cend() && *shown != state;
    m_shownStates.insert(key, state);
    if (!switched || !AppMotion::animationsEnabled())
        return content;
    auto *fade = new QGraphicsOpacityEffect(content);
    // Transparent from the start, so the content does not flash up in full before the first step
    // of the animation.
    fade->setOpacity(0);
    content->setGraphicsEffect(fade);
    // The animation is a child of the content, so a rebuild that deletes the content in the middle
    // of a fade takes the animation along with it.
    auto *animation = new QPropertyAnimation(fade, "opacity", content);
    animation->setDuration(180);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // The effect goes once the content shows fully, so it does not keep rendering off-screen.
    connect(animation, &QPropertyAnimation::finished, content, [content] { content->setGraphicsEffect(nullptr); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return content;
}

// ---- Item Details, Pricing, Image, Loyalty -------------------------------------------------

QWidget *EditMenuItemScreen::buildItemDetails(bool compact)
{
    auto *card = new ItemSectionCard(QStringLiteral("Item Details"), LineIcon::edit, compact, nullptr, QStringLiteral("item-details-card"));
    card->body()->addWidget(itemInputField(m_model->nameCtrl(), QStringLiteral("Name"), QStringLiteral("item-name"), compact));
    QWidget *warning = kitStyledBox(QStringLiteral("item-duplicate-warning"),
                                    QStringLiteral("background:%1;border:1px solid %2;border-radius:10px;")
                                        .arg(AppColors::css(AppColors::dangerTintSoft), AppColors::css(AppColors::dangerBorder)));
    auto *warningRow = new QHBoxLayout(warning);
    warningRow->setContentsMargins(10, 8, 10, 8);
    warningRow->addWidget(new LineIconView(LineIcon::warning, AppColors::of(AppColors::danger), 18));
    warningRow->addWidget(itemEditorText(QStringLiteral("This category already has an item with this name."), 12.5, 700, AppColors::danger), 1);
    warning->setVisible(m_model->hasDuplicateNameInSelectedCategory(m_model->nameCtrl()->trimmed()));
    // Points to the warning of the newest build. The constructor's handler for the name field uses
    // it, so it has to be renewed each time this card is built.
    m_duplicateWarning = warning;
    card->body()->addWidget(warning);
    card->body()->addWidget(itemInputField(m_model->descCtrl(), QStringLiteral("Description"), QStringLiteral("item-description"),
                                           compact, false, false, compact ? 2 : 3));
    return card;
}

QWidget *EditMenuItemScreen::buildPricing(bool compact)
{
    auto *card = new ItemSectionCard(QStringLiteral("Pricing"), LineIcon::payments, compact, nullptr, QStringLiteral("item-pricing-card"));
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(itemInputField(m_model->priceCtrl(), QStringLiteral("Price (PKR)"), QStringLiteral("item-price"), compact, true), 1);
    row->addWidget(itemInputField(m_model->discountCtrl(), QStringLiteral("Discount (%)"), QStringLiteral("item-discount"), compact, true), 1);
    card->body()->addLayout(row);
    // The discount shown belongs either to the shared item or to one branch, so the matching set
    // of data is asked where the discount comes from.
    const bj::object &scopeData = m_model->appliesToAllBranches() ? m_model->baseItemData() : m_model->branchItemData();
    const bj::value *source = scopeData.if_contains("discountSource");
    // The tests must stay in this order: a missing key gives a null pointer, and get_string() may
    // be called only on a value that is a string. In both other cases the note is simply left out.
    if (source && source->is_string() && source->get_string() == "CATEGORY") {
        QLabel *note = itemEditorText(QStringLiteral("Currently inherited from the category. Edit its category to change the shared offer. Changing this percentage or schedule creates an item/branch discount; inherited timing is not copied."),
                                      12, 500, AppColors::textSecondary);
        note->setObjectName(QStringLiteral("item-inherited-discount"));
        card->body()->addWidget(note);
    }
    // Open for changes once the details have been loaded and while no save is running. Edits made
    // earlier could mix with values that are still arriving.
    auto *schedule = new DiscountScheduleFields(m_model->discountSchedule(), !m_model->saving() && m_model->detailsLoaded(),
                                                QStringLiteral("Asia/Karachi"));
    schedule->setObjectName(QStringLiteral("item-discount-schedule"));
    card->body()->addWidget(schedule);
    return card;
}

QWidget *EditMenuItemScreen::buildImage(bool compact)
{
    QLabel *badge = itemBadge(compact ? QStringLiteral("1:1 • 720 PNG") : QStringLiteral("Any size → crop 1:1 → 720 PNG"), compact,
                              QStringLiteral("item-image-badge"));
    auto *card = new ItemSectionCard(QStringLiteral("Item Image"), LineIcon::inventory, compact, badge, QStringLiteral("item-image-card"));
    auto *preview = new ItemImagePreview(compact ? 188 : 420);
    preview->setObjectName(QStringLiteral("item-image-preview"));
    const std::optional<QByteArray> &picked = m_model->pickedImageBytes();
    // The picked picture comes first. The stored one is shown only if the item has both a usable
    // storage path and an address; with neither, the preview paints its placeholder.
    if (picked && !picked->isEmpty())
        preview->setImage(QImage::fromData(*picked));
    else if (!EditMenuItemModel::normalizedStoragePath(m_model->initialStoragePath()).isEmpty() && m_model->initialImageUrl()
             && !m_model->initialImageUrl()->isEmpty())
        preview->setStored(*m_model->initialImageUrl(), m_model->initialImageVersionToken());
    // The fixed height decides the size of the square on phones: with 350 wide, 260 high and a
    // limit of 420 the side is 260. In the compact form height and limit are both 188.
    preview->setFixedHeight(compact ? 188 : 260);
    card->body()->addWidget(preview);
    auto *pick = new AppElevatedButton(picked && !picked->isEmpty() ? QStringLiteral("Change Image") : QStringLiteral("Select Image"));
    pick->setObjectName(QStringLiteral("item-image-pick"));
    pick->setIcon(LineIcons::icon(LineIcon::inventory, Qt::black, 18));
    pick->setMinimumHeight(42);
    menuEditorAction(pick, !m_model->saving(), [this] { runDetached(m_model->pickImage(), "item editor: picture"); });
    card->body()->addWidget(pick);
    return card;
}

QWidget *EditMenuItemScreen::buildLoyalty(bool compact)
{
    const bool on = m_model->loyaltyRewardEnabled();
    ActiveTogglePill *pill = itemTogglePill(
        on, m_model->saving(), [this] {
            // Tested when tapped and not just when built, since a save may have begun in between.
            if (!m_model->saving())
                m_model->setLoyaltyRewardEnabled(!m_model->loyaltyRewardEnabled());
        },
        QStringLiteral("item-loyalty-switch"));
    auto *card = new ItemSectionCard(QStringLiteral("Loyalty Reward"), LineIcon::star, compact, pill, QStringLiteral("item-loyalty-card"));
    if (on) {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(itemEditorText(QStringLiteral("Customers can redeem this item with loyalty points. Its regular cash price remains unchanged."),
                                         12.5, 500, AppColors::textSecondary));
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(kitAccentIconView(LineIcon::star, 22), 0, Qt::AlignBottom);
        row->addWidget(itemInputField(m_model->loyaltyPointsCtrl(), QStringLiteral("Points price"), QStringLiteral("item-loyalty-points"), compact, true), 1);
        column->addLayout(row);
        // Both branches use the key "loyalty", one with true and one with false. That is how
        // fadeOnSwitch() notices that the switch was turned and not merely that the page was
        // rebuilt.
        card->body()->addWidget(fadeOnSwitch(content, QStringLiteral("loyalty"), true));
    } else {
        card->body()->addWidget(fadeOnSwitch(itemGreyNote(LineIcon::star, QStringLiteral("This item is sold normally and is not redeemable with points."),
                                                          QStringLiteral("item-loyalty-off")),
                                             QStringLiteral("loyalty"), false));
    }
    return card;
}

// ---- Scope and schedule --------------------------------------------------------------------

QWidget *EditMenuItemScreen::buildScope(bool compact)
{
    auto *card = new ItemSectionCard(QStringLiteral("Scope"), LineIcon::storefront, compact, nullptr, QStringLiteral("item-scope-card"));
    const bool multi = m_model->isMultiBrandTenant();
    const bool all = m_model->availableForAllBranches();
    const bool isNew = m_model->isNew();
    QString description;
    // The text depends on form, scope, new or existing item, and kind of tenant. A new item for
    // all branches of a tenant with several brands reads "Creates a brand-level item." on a tablet
    // and names every branch in the selected brand on a phone.
    if (compact) {
        if (!all)
            description = QStringLiteral("Selected branch only.");
        else if (isNew)
            description = multi ? QStringLiteral("Creates a brand-level item.") : QStringLiteral("Creates tenant-level item.");
        else
            description = multi ? QStringLiteral("Updates the brand-level item.") : QStringLiteral("Updates tenant-level item.");
    } else if (!all) {
        description = isNew ? QStringLiteral("Item will be created only for selected branch.")
                            : QStringLiteral("Changes will be saved only for selected branch.");
    } else if (isNew) {
        description = multi ? QStringLiteral("Item will be created for every branch in the selected brand.")
                            : QStringLiteral("Item will be created at tenant level for every branch.");
    } else {
        description = multi ? QStringLiteral("Changes will apply to every branch in the selected brand.")
                            : QStringLiteral("Changes will update the tenant item and apply to every branch.");
    }
    auto *row = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *heading = itemEditorText(multi ? QStringLiteral("Apply to all branches in this brand") : QStringLiteral("Apply to all branches"),
                                     13.5, 800);
    heading->setObjectName(QStringLiteral("item-scope-heading"));
    texts->addWidget(heading);
    QLabel *text = itemEditorText(description, 12, 500, AppColors::textMuted);
    text->setObjectName(QStringLiteral("item-scope-description"));
    texts->addWidget(text);
    row->addLayout(texts, 1);
    row->addWidget(itemTogglePill(
                       all, m_model->saving(), [this] {
                           // Reads the current value when tapped and turns it round, rather than
                           // using the one captured when the card was built.
                           if (!m_model->saving())
                               m_model->setAvailableForAllBranches(!m_model->availableForAllBranches());
                       },
                       QStringLiteral("item-scope-switch")),
                   0, Qt::AlignVCenter);
    card->body()->addLayout(row);
    return card;
}

QWidget *EditMenuItemScreen::buildSchedule(bool compact)
{
    const bool saving = m_model->saving();
    ActiveTogglePill *pill = itemTogglePill(
        m_model->scheduleEnabled(), saving, [this] {
            if (!m_model->saving())
                m_model->setScheduleEnabled(!m_model->scheduleEnabled());
        },
        QStringLiteral("item-schedule-switch"));
    auto *card = new ItemSectionCard(QStringLiteral("Availability Schedule"), LineIcon::event, compact, pill,
                                     QStringLiteral("item-schedule-card"));
    // With the schedule off, the card ends with a short note and none of the inputs below is
    // created.
    if (!m_model->scheduleEnabled()) {
        card->body()->addWidget(fadeOnSwitch(itemGreyNote(LineIcon::event, QStringLiteral("Available whenever the item is active."), QStringLiteral("item-schedule-off")),
                                             QStringLiteral("schedule"), false));
        return card;
    }
    card->body()->addWidget(itemEditorText(QStringLiteral("Select the days and time when this item can be ordered."), 12.5, 500,
                                           AppColors::textSecondary));
    auto *chips = new QWidget;
    chips->setObjectName(QStringLiteral("item-schedule-days"));
    auto *flow = new FlowLayout(8, 8, chips);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const auto &[key, label] : edititem::scheduleDayOptions()) {
        // The callback outlives this loop, so it gets its own copy of the day's key instead of a
        // reference to the loop's variable.
        const QString code = key;
        flow->addWidget(itemDayChip(
            label, m_model->scheduleDays().contains(key), !saving, [this, code] { m_model->toggleScheduleDay(code); },
            QStringLiteral("item-schedule-day-") + key.toLower()));
    }
    // Only the row of days fades in. Together with the note shown when the schedule is off it
    // forms the pair under the key "schedule".
    card->body()->addWidget(fadeOnSwitch(chips, QStringLiteral("schedule"), true));

    QWidget *window = kitStyledBox(QStringLiteral("item-schedule-window"),
                                   QStringLiteral("background:white;border:1px solid %1;border-radius:14px;").arg(AppColors::css(AppColors::borderLight)));
    auto *windowColumn = new QVBoxLayout(window);
    windowColumn->setContentsMargins(12, 10, 12, 12);
    windowColumn->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->addWidget(new LineIconView(LineIcon::clock, QColor::fromRgba(AppColors::textSecondary), 18), 0, Qt::AlignTop);
    auto *headTexts = new QVBoxLayout;
    headTexts->setSpacing(0);
    headTexts->addWidget(itemEditorText(QStringLiteral("Active window"), 13, 800));
    const QString start = itemTwelveHour(m_model->scheduleStartCtrl()->text());
    const QString end = itemTwelveHour(m_model->scheduleEndCtrl()->text());
    // The range is shown when both ends can be read. If one is missing or unreadable, the prompt
    // appears instead of half a range.
    QLabel *summary = itemEditorText(!start.isEmpty() && !end.isEmpty() ? start + QStringLiteral(" - ") + end : QStringLiteral("Choose start and end time"),
                                     12, 600, AppColors::textMuted);
    summary->setObjectName(QStringLiteral("item-schedule-summary"));
    headTexts->addWidget(summary);
    head->addLayout(headTexts, 1);
    // Marks a window that ends on the following day, for example one from 20:00 to 02:00, so that
    // the end does not look like a mistake.
    if (m_model->scheduleCrossesMidnight()) {
        QLabel *cross = itemEditorText(QStringLiteral("Cross midnight"), compact ? 10.5 : 11.5, 800, AppColors::textDark, false);
        cross->setObjectName(QStringLiteral("item-schedule-cross-midnight"));
        QColor tint = AppColors::brandYellow();
        cross->setStyleSheet(QStringLiteral("color:%3;background:%1;border:1px solid %2;border-radius:10px;padding:2px 8px;")
                                 .arg(AppColors::over(tint, 0.22).name(), tint.name(), AppColors::css(AppColors::textDark)));
        head->addWidget(cross, 0, Qt::AlignTop);
    }
    windowColumn->addLayout(head);
    auto *times = new QHBoxLayout;
    times->setSpacing(8);
    EditorTextField *startField = m_model->scheduleStartCtrl();
    EditorTextField *endField = m_model->scheduleEndCtrl();
    // The chip falls back to the word "Start" when no time is set, so it is not left blank; the
    // End chip does likewise.
    times->addWidget(itemTimeChip(
                         QStringLiteral("Start"), start.isEmpty() ? QStringLiteral("Start") : start, saving,
                         [this, startField] { pickScheduleTime(startField); }, QStringLiteral("item-schedule-start")),
                     1);
    times->addWidget(itemBadge(QStringLiteral("to"), true), 0, Qt::AlignVCenter);
    times->addWidget(itemTimeChip(
                         QStringLiteral("End"), end.isEmpty() ? QStringLiteral("End") : end, saving,
                         [this, endField] { pickScheduleTime(endField); }, QStringLiteral("item-schedule-end")),
                     1);
    windowColumn->addLayout(times);
    card->body()->addWidget(window);

    card->body()->addWidget(itemEditorText(QStringLiteral("Customer Message"), compact ? 11.5 : 12.5, 700, AppColors::textSecondary));
    auto *message = new QPlainTextEdit(m_model->scheduleMessageCtrl()->text());
    message->setObjectName(QStringLiteral("item-schedule-message"));
    message->setPlaceholderText(QStringLiteral("Example: Available weekends only"));
    AppTypography::apply(message, 13, 500);
    message->setFixedHeight(int(QFontMetrics(message->font()).lineSpacing() * (compact ? 2 : 3) + 18));
    message->setStyleSheet(itemFieldStyle(false, 12));
    EditorTextField *field = m_model->scheduleMessageCtrl();
    // This link goes one way. Unlike in itemInputField(), a change made to the field by the
    // program does not reach this edit until the card is built again, when the text is read anew.
    connect(message, &QPlainTextEdit::textChanged, field, [message, field] { field->setText(message->toPlainText()); });
    card->body()->addWidget(message);
    return card;
}

void EditMenuItemScreen::pickScheduleTime(EditorTextField *field)
{
    if (m_model->saving())
        return;
    // An empty or unreadable time opens the picker at 9:00 instead of failing.
    const auto parsed = edititem::parseScheduleTime(field->text());
    const QTime initial = parsed ? QTime(parsed->first, parsed->second) : QTime(9, 0);
    runDetached(askScheduleTime(QPointer<EditorTextField>(field), initial), "item editor: schedule time");
}

QCoro::Task<void> EditMenuItemScreen::askScheduleTime(QPointer<EditorTextField> field, QTime initial)
{
    // The page may be closed while the picker is open. The guard is made before the wait, since
    // `this` cannot be tested afterwards.
    QPointer<EditMenuItemScreen> self(this);
    QCoro::Task<std::optional<QTime>> asking = showScheduleTimePicker(this, QStringLiteral("Select time"), initial);
    const std::optional<QTime> chosen = co_await std::move(asking);
    // The order counts: `self` has to be tested before m_model is read, because m_model is a
    // member of the page that may no longer exist. A cancelled picker gives no time and leaves the
    // field as it was.
    if (!chosen || !self || !field || m_model->isClosed())
        co_return;
    m_model->setScheduleTime(field, chosen->hour(), chosen->minute());
}

// ---- Category ------------------------------------------------------------------------------

QWidget *EditMenuItemScreen::buildCategory(bool compact)
{
    auto *card = new ItemSectionCard(QStringLiteral("Category"), LineIcon::category, compact, nullptr, QStringLiteral("item-category-card"));
    const bool saving = m_model->saving();
    // Without any category from the server there is nothing to choose, so the tile takes another
    // icon and the title "Manage Categories". The click goes to the same model call in both cases.
    const bool any = !m_model->serverCategories().isEmpty();
    auto *tile = new QPushButton;
    tile->setObjectName(QStringLiteral("item-category-tile"));
    tile->setCursor(Qt::PointingHandCursor);
    tile->setMinimumHeight(compact ? 44 : 50);
    tile->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:1px solid %2;border-radius:12px;text-align:left;}")
                            .arg(AppColors::css(AppColors::surfaceSubtle), AppColors::css(AppColors::borderLight)));
    auto *tileRow = new QHBoxLayout(tile);
    tileRow->setContentsMargins(12, 0, 12, 0);
    if (!any)
        tileRow->addWidget(new LineIconView(LineIcon::settings, QColor::fromRgba(AppColors::textSecondary), 18));
    QLabel *name = itemEditorText(any ? m_model->categoryName(m_model->category()) : QStringLiteral("Manage Categories"), 14, 700,
                                  AppColors::textDark, false);
    name->setObjectName(QStringLiteral("item-category-name"));
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    tile->setAccessibleName(name->text());
    tileRow->addWidget(name, 1);
    if (any)
        tileRow->addWidget(new LineIconView(LineIcon::dropDown, QColor::fromRgba(AppColors::textSecondary), 18));
    // Icon and label cover the tile; letting the mouse through them makes the whole area one
    // button.
    for (QWidget *child : tile->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    tile->setEnabled(!saving);
    connect(tile, &QPushButton::clicked, this, [this] { runDetached(m_model->pickCategory(), "item editor: category"); });
    card->body()->addWidget(tile);

    auto *dropdown = new AppDropdownButton;
    dropdown->setObjectName(QStringLiteral("item-subcategory"));
    QList<AppDropdownEntry> entries;
    for (const SubcategoryChoice &choice : m_model->subcategoryChoices())
        entries.append({choice.value, choice.label});
    dropdown->setEntries(entries);
    dropdown->setValue(QVariant(m_model->subcategoryValue()));
    dropdown->setMenuMaxHeight(420);
    dropdown->setItemHeight(58);
    dropdown->setEnabled(m_model->canChangeSubcategory());
    // Set after setValue(), so that filling in the current choice cannot be reported back to the
    // model as a change by the user.
    dropdown->setOnChanged([this](const QVariant &value) {
        const QString id = value.toString();
        // The empty value is the entry for no subcategory and is passed on as nullopt, not as an
        // empty id.
        m_model->setSelectedSubcategoryId(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    });
    auto *field = new OnboardingField(onboardingInputDecoration(QStringLiteral("Subcategory (optional)"), LineIcon::tree), dropdown);
    field->setObjectName(QStringLiteral("item-subcategory-field"));
    card->body()->addWidget(field);
    QLabel *help = itemEditorText(m_model->subcategoryHelpText(), 11.5, 500, AppColors::textMuted);
    help->setObjectName(QStringLiteral("item-subcategory-help"));
    card->body()->addWidget(help);
    const MenuCategory *selected = m_model->selectedCategory();
    // Offered only when a category is selected and its id has the form of a UUID; for any other id
    // the button is left out.
    if (selected && UuidHelper::isUuid(QStringView(selected->id))) {
        auto *manage = new AppTextButton(QStringLiteral("Manage subcategories"));
        manage->setObjectName(QStringLiteral("item-manage-subcategories"));
        manage->setIcon(LineIcons::icon(LineIcon::tune, QColor::fromRgba(AppColors::textDark), 16));
        menuEditorAction(manage, !saving, [this] { runDetached(m_model->openManageSubcategories(), "item editor: subcategories"); });
        card->body()->addWidget(manage, 0, Qt::AlignLeft);
    }
    if (!compact)
        card->body()->addWidget(itemEditorText(QStringLiteral("Tap to change category"), 11.5, 500, AppColors::textMuted));
    return card;
}

// ---- Variations ----------------------------------------------------------------------------

QWidget *EditMenuItemScreen::buildVariations(bool compact)
{
    ItemGroupSection section;
    section.title = QStringLiteral("Variations");
    section.icon = LineIcon::label;
    section.key = QStringLiteral("variation");
    section.loading = m_model->loadingExisting();
    section.emptyText = QStringLiteral("No variations added yet.");
    section.createLabel = QStringLiteral("Create Variation");
    section.onCreate = [this] { m_model->addVariation(); };
    section.onTemplate = [this] { runDetached(m_model->addVariationFromTemplate(), "item editor: variation template"); };
    // A reference to the model's own list. The lambda below captures it by reference too, which
    // works because itemGroupSection() calls the builder before it returns.
    const QList<VariationDraft *> &groups = m_model->variations();
    return itemGroupSection(section, int(groups.size()), compact, m_model->saving(),
                            [this, &groups, compact](int i) { return buildVariationCard(groups[i], i, compact); });
}

QWidget *EditMenuItemScreen::buildVariationCard(VariationDraft *group, int index, bool compact)
{
    const bool saving = m_model->saving();
    // A group is linked when it uses a template, has not been unlinked, and the template's id does
    // not start with "local_". A template that will only be created with this item therefore stays
    // open for editing, while one that exists already locks the options.
    const bool linked = group->usesTemplate() && !group->unlinkTemplate && !group->templateId.trimmed().startsWith(QStringLiteral("local_"));
    const bool editable = !saving && !linked;
    const QString prefix = QStringLiteral("item-variation-%1").arg(index);
    // Callbacks hold guarded pointers, because a click can arrive after the model has deleted the
    // draft. The place in the list is looked up at the click as well, since removing an earlier
    // group shifts those behind it.
    QPointer<VariationDraft> target(group);
    // The group's delete stays available while saving: the save has already built its body.
    QWidget *card = itemGroupCard(prefix, itemEditorText(QStringLiteral("Variation %1").arg(index + 1), 14, 800, AppColors::textDark, false),
                                  group->usesTemplate() ? itemBadge(QStringLiteral("Template"), true) : nullptr,
                                  menuEditorBinButton(QStringLiteral("Remove variation"), prefix + QStringLiteral("-remove"), true, [this, target] {
                                      if (target)
                                          m_model->removeVariation(m_model->variations().indexOf(target.data()));
                                  }));
    auto *column = static_cast<QVBoxLayout *>(card->layout());
    if (group->usesTemplate()) {
        column->addWidget(itemInputField(group->templateNameCtrl, QStringLiteral("Template Name"), prefix + QStringLiteral("-template-name"),
                                         compact, false, true));
        // A local template has nothing to be unlinked from yet, so a note takes the place of the
        // switch.
        if (group->isLocalTemplate()) {
            column->addWidget(itemEditorText(QStringLiteral("Template will be created with these options when saved."), 12, 500, AppColors::textMuted));
        } else {
            auto toggle = [this, target] {
                if (target && !m_model->saving())
                    m_model->toggleVariationTemplateLink(target);
            };
            column->addWidget(itemTemplateSwitch(compact, !saving, group->unlinkTemplate, toggle,
                                                 QStringLiteral("Keep this variation linked. Only the title stays editable."),
                                                 QStringLiteral("Only title is editable while linked."), prefix + QStringLiteral("-link")));
        }
    }
    // No read-only flag is passed: the title of a variation belongs to the item and stays editable
    // while the rest follows the template. Add-on groups differ in this.
    column->addWidget(itemInputField(group->titleCtrl, QStringLiteral("Title"), prefix + QStringLiteral("-title"), compact));
    if (group->dependsOn && !group->dependsOn->trimmed().isEmpty())
        column->addWidget(itemEditorText(QStringLiteral("Depends on: ") + *group->dependsOn, 11.5, 600, AppColors::textSecondary));
    column->addWidget(itemEditorText(QStringLiteral("Select exactly 1 option"), 11.5, 500, AppColors::textMuted));
    column->addWidget(itemEditorText(QStringLiteral("The default option follows the item base price; enter exact prices for the others"),
                                     11.5, 500, AppColors::textMuted));

    OptionsList list;
    list.prefix = prefix;
    // Keyed by the group itself, so only the group that opened or closed fades.
    list.fadeKey = QStringLiteral("variation-options-%1").arg(quintptr(group));
    list.expanded = group->optionsExpanded;
    list.editable = editable;
    // One entry per option, blank names included. addOptionsList() takes the number of options
    // from this list and calls buildOption() with each index below it, so leaving one out would
    // hide the last option.
    for (VariationOptionDraft *option : std::as_const(group->options))
        list.names.append(option->nameCtrl->text());
    list.canFlip = !saving;
    // Reports whether the group still exists. Only then is `redraw` called, which passes the
    // pointer on to a function that reads from it straight away.
    list.flip = [this, target] {
        if (target)
            m_model->setOptionsExpanded(target, !target->optionsExpanded);
        return bool(target);
    };
    list.redraw = [this, target, index, compact] { return buildVariationCard(target, index, compact); };
    // Holds the bare pointer because addOptionsList() calls it while the card is being built; the
    // callbacks that run later hold `target` instead.
    list.buildOption = [this, group, editable](int i) { return buildVariationOption(group, i, editable); };
    list.onAdd = [this, target] {
        if (target)
            m_model->addOption(target);
    };
    addOptionsList(card, list);
    return card;
}

QWidget *EditMenuItemScreen::buildVariationOption(VariationDraft *group, int index, bool editable)
{
    VariationOptionDraft *option = group->options[index];
    // The default option of a single choice is drawn in yellow, and its price is read-only below,
    // since it follows the item's base price.
    const bool shownDefault = group->selectionType == u"single" && option->isDefault;
    const bool saving = m_model->saving();
    // The group's place is looked up in the model, as this function is not given it. The names
    // match those of the card: the third option of the first variation is
    // item-variation-0-option-2.
    const QString prefix = QStringLiteral("%1-option-%2").arg(QStringLiteral("item-variation-%1").arg(m_model->variations().indexOf(group))).arg(index);
    auto *row = shownDefault ? new KitPanel(12, AppColors::over(AppColors::brandYellow(), 0.12), AppColors::brandYellow())
                             : new KitPanel(12, AppColors::of(AppColors::surfaceSubtle), AppColors::of(AppColors::placeholderFill));
    QPointer<VariationOptionDraft> target(option);
    QPointer<VariationDraft> owner(group);
    QVBoxLayout *column = itemOptionRow(row, prefix, option->nameCtrl, editable,
                                        itemOptionImageControl(
                                            editable, option->imageBytes, option->imageUrl, option->imageVersionToken(),
                                            [this, target] {
                                                if (target)
                                                    m_model->clearVariationOptionImage(target);
                                            },
                                            [this, target] {
                                                if (target)
                                                    runDetached(m_model->pickVariationOptionImage(target), "item editor: option picture");
                                            },
                                            prefix + QStringLiteral("-image")));
    auto *priceRow = new QHBoxLayout;
    priceRow->setSpacing(8);
    priceRow->addWidget(itemMiniField(option->priceCtrl, shownDefault ? QStringLiteral("Default price (item base)") : QStringLiteral("Price (PKR)"),
                                      prefix + QStringLiteral("-price"), !editable || shownDefault, true),
                        1);
    const bool actions = editable && !saving;
    if (group->selectionType == u"single") {
        // The chip paints no checked state of its own, so the filled or hollow circle in the text
        // is what shows the choice.
        auto *chip = new ItemChipButton(option->isDefault ? QStringLiteral("◉ Default") : QStringLiteral("○ Default"), false, 30);
        chip->setObjectName(prefix + QStringLiteral("-default"));
        chip->setCheckable(true);
        chip->setChecked(option->isDefault);
        chip->setEnabled(actions);
        connect(chip, &QPushButton::clicked, this, [this, owner, index] {
            if (owner)
                m_model->selectDefaultOption(owner, index);
        });
        priceRow->addWidget(chip, 0, Qt::AlignBottom);
    }
    priceRow->addWidget(menuEditorBinButton(QStringLiteral("Remove option"), prefix + QStringLiteral("-remove"), actions,
                                            [this, owner, target] {
                                                // Both pointers are needed: the option is what gets
                                                // removed, and its owner's list is read to find the
                                                // current index. That index may have changed since
                                                // the row was built.
                                                if (owner && target)
                                                    m_model->removeOption(owner, owner->options.indexOf(target.data()));
                                            }),
                        0, Qt::AlignBottom);
    column->addLayout(priceRow);
    // Each option carries its own add-on groups, nested in its row, and they are locked together
    // with it.
    column->addWidget(buildUpgradeGroups(option, editable));
    return row;
}

QWidget *EditMenuItemScreen::buildUpgradeGroups(VariationOptionDraft *option, bool editable)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(8);
    auto *head = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(itemEditorText(QStringLiteral("Option add-ons"), 12.5, 800));
    texts->addWidget(itemEditorText(QStringLiteral("Shown only when this variation option is selected."), 11, 500, AppColors::textMuted));
    head->addLayout(texts, 1);
    QPointer<VariationOptionDraft> target(option);
    auto *add = new AppIconButton(menuEditorIcon(LineIcon::add, QColor::fromRgba(AppColors::textDark), 18), QStringLiteral("Add add-on group"));
    add->setObjectName(QStringLiteral("item-upgrade-add"));
    // The button follows the `editable` flag of the option, so a linked template or a running save
    // also blocks new groups.
    menuEditorAction(add, editable, [this, target] {
        if (target)
            m_model->addUpgradeGroup(target);
    });
    head->addWidget(add);
    column->addLayout(head);
    if (option->upgradeGroups.isEmpty())
        column->addWidget(itemEditorText(QStringLiteral("No option-specific add-ons."), 11.5, 500, AppColors::textMuted));
    for (VariationUpgradeGroupDraft *group : std::as_const(option->upgradeGroups)) {
        // Declared inside the loop, so each card's callbacks capture the group of that card.
        QPointer<VariationUpgradeGroupDraft> upgrade(group);
        auto *card = new KitPanel(10);
        // Every group gets the same object names, with no index in them. A search by name
        // therefore has to start from the option's row or go through all matches.
        card->setObjectName(QStringLiteral("item-upgrade-group"));
        auto *cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(8, 8, 8, 8);
        cardColumn->setSpacing(6);
        auto *limits = new QHBoxLayout;
        limits->setSpacing(6);
        limits->addWidget(itemMiniField(group->titleCtrl, QStringLiteral("Group title"), QStringLiteral("item-upgrade-title"), !editable), 3);
        limits->addWidget(itemMiniField(group->minSelectCtrl, QStringLiteral("Min"), QStringLiteral("item-upgrade-min"), !editable, true), 1);
        limits->addWidget(itemMiniField(group->maxSelectCtrl, QStringLiteral("Max"), QStringLiteral("item-upgrade-max"), !editable, true), 1);
        limits->addWidget(menuEditorBinButton(QStringLiteral("Remove group"), QStringLiteral("item-upgrade-remove"), editable,
                                              [this, target, upgrade] {
                                                  // The group is removed through its option, so both
                                                  // have to exist still; the removal of the option
                                                  // alone would already make the group meaningless.
                                                  if (target && upgrade)
                                                      m_model->removeUpgradeGroup(target, upgrade);
                                              }),
                          0, Qt::AlignBottom);
        cardColumn->addLayout(limits);
        if (group->options.isEmpty())
            cardColumn->addWidget(itemEditorText(QStringLiteral("Add at least one option."), 11.5, 500, AppColors::textMuted));
        for (VariationUpgradeOptionDraft *upgradeOption : std::as_const(group->options)) {
            // Guarded like the group around it, as either can be deleted by the model before the
            // bin is clicked.
            QPointer<VariationUpgradeOptionDraft> choice(upgradeOption);
            auto *line = new QHBoxLayout;
            line->setSpacing(6);
            line->addWidget(itemMiniField(upgradeOption->nameCtrl, QStringLiteral("Option name"), QStringLiteral("item-upgrade-option-name"), !editable), 3);
            line->addWidget(itemMiniField(upgradeOption->priceDeltaCtrl, QStringLiteral("Additional Price"), QStringLiteral("item-upgrade-option-price"),
                                          !editable, true),
                            2);
            line->addWidget(menuEditorBinButton(QStringLiteral("Remove option"), QStringLiteral("item-upgrade-option-remove"), editable,
                                                [this, upgrade, choice] {
                                                    if (upgrade && choice)
                                                        m_model->removeUpgradeOption(upgrade, choice);
                                                }),
                            0, Qt::AlignBottom);
            cardColumn->addLayout(line);
        }
        cardColumn->addWidget(itemOutlinedButton(QStringLiteral("Add add-on option"), LineIcon::add, QStringLiteral("item-upgrade-add-option"), editable,
                                                 [this, upgrade] {
                                                     if (upgrade)
                                                         m_model->addUpgradeOption(upgrade);
                                                 }));
        column->addWidget(card);
    }
    return box;
}

// ---- Add-ons -------------------------------------------------------------------------------

QWidget *EditMenuItemScreen::buildAddOns(bool compact)
{
    ItemGroupSection section;
    section.title = QStringLiteral("Add-ons");
    section.icon = LineIcon::add;
    section.key = QStringLiteral("addon");
    // Waits for the add-on templates, whereas the variations section waits for the item's existing
    // data. The shared section code treats both alike.
    section.loading = m_model->loadingAddOnTemplates();
    section.emptyText = QStringLiteral("No add-ons added yet.");
    section.createLabel = QStringLiteral("Create Add-on Group");
    section.onCreate = [this] { m_model->addCustomAddOnGroup(); };
    section.onTemplate = [this] { runDetached(m_model->addAddOnFromTemplate(), "item editor: add-on template"); };
    const QList<ItemAddOnDraft *> &groups = m_model->addOnGroups();
    return itemGroupSection(section, int(groups.size()), compact, m_model->saving(),
                            [this, &groups, compact](int i) { return buildAddOnCard(groups[i], i, compact); });
}

QWidget *EditMenuItemScreen::buildAddOnCard(ItemAddOnDraft *group, int index, bool compact)
{
    const bool saving = m_model->saving();
    // Locks the group during a save and while it follows its template. Here the lock includes the
    // title and the limits, which go read-only along with the options.
    const bool editable = !saving && !group->isTemplateLinked();
    const QString prefix = QStringLiteral("item-addon-%1").arg(index);
    QLabel *title = itemEditorText(QStringLiteral("Add-on Group %1").arg(index + 1), 14, 800, AppColors::textDark, false);
    title->setObjectName(prefix + QStringLiteral("-heading"));
    QPointer<ItemAddOnDraft> target(group);
    // The bin is switched off during a save, unlike that of a variation. The index is again looked
    // up at the click, because groups may have moved since.
    QWidget *card = itemGroupCard(prefix, title,
                                  group->usesTemplate() ? itemBadge(QStringLiteral("Template"), true, prefix + QStringLiteral("-template-badge")) : nullptr,
                                  menuEditorBinButton(QStringLiteral("Remove group"), prefix + QStringLiteral("-remove"), !saving, [this, target] {
                                      if (target)
                                          m_model->removeAddOnGroup(m_model->addOnGroups().indexOf(target.data()));
                                  }));
    auto *column = static_cast<QVBoxLayout *>(card->layout());
    if (group->usesTemplate()) {
        column->addWidget(itemInputField(group->templateNameCtrl, QStringLiteral("Template Name"), prefix + QStringLiteral("-template-name"),
                                         compact, false, true));
        auto toggle = [this, target] {
            // The group is linked or unlinked only if it still exists and no save has begun since
            // the card was built.
            if (target && !m_model->saving())
                m_model->toggleAddOnTemplateLink(target);
        };
        column->addWidget(itemTemplateSwitch(compact, !saving, group->unlinkTemplate, toggle,
                                             QStringLiteral("Keep this add-on group linked. Values are read-only."),
                                             QStringLiteral("Template values are read-only while linked."), prefix + QStringLiteral("-link")));
    }
    column->addWidget(itemInputField(group->titleCtrl, QStringLiteral("Title"), prefix + QStringLiteral("-title"), compact, false, !editable));
    auto *limits = new QHBoxLayout;
    limits->setSpacing(8);
    limits->addWidget(itemMiniField(group->minSelectCtrl, QStringLiteral("Min"), prefix + QStringLiteral("-min"), !editable, true), 1);
    limits->addWidget(itemMiniField(group->maxSelectCtrl, QStringLiteral("Max"), prefix + QStringLiteral("-max"), !editable, true), 1);
    column->addLayout(limits);

    OptionsList list;
    list.prefix = prefix;
    // Keyed by the group itself, so only the group that opened or closed fades.
    list.fadeKey = QStringLiteral("addon-options-%1").arg(quintptr(group));
    list.expanded = group->optionsExpanded;
    list.editable = editable;
    // Keeps one name per option, blank ones too, because the length of this list serves as the
    // number of options.
    for (ItemAddOnOptionDraft *option : std::as_const(group->options))
        list.names.append(option->nameCtrl->text());
    list.canFlip = !saving;
    list.flip = [this, target] {
        if (target)
            m_model->setAddOnOptionsExpanded(target, !target->optionsExpanded);
        return bool(target);
    };
    // Builds the card again at the same place with the index it had. That holds because opening or
    // closing a list moves no group.
    list.redraw = [this, target, index, compact] { return buildAddOnCard(target, index, compact); };
    list.buildOption = [this, group, editable](int i) { return buildAddOnOption(group, i, editable); };
    list.onAdd = [this, target] {
        if (target)
            m_model->addAddOnOption(target);
    };
    addOptionsList(card, list);
    return card;
}

void EditMenuItemScreen::addOptionsList(QWidget *card, const OptionsList &list)
{
    // Works on any card made by itemGroupCard(), whose layout is a QVBoxLayout. The list is added
    // at the end, so the callers add everything that belongs above it first.
    auto *column = static_cast<QVBoxLayout *>(card->layout());
    auto *optionsHead = new QHBoxLayout;
    optionsHead->addWidget(itemEditorText(QStringLiteral("Options"), 13, 800), 1);
    std::function<void()> flip;
    // During a save `flip` stays empty, which gives the chevron no callback and disables it. The
    // bare `card` pointer is good for the callback's life, as the button holding it sits inside
    // that card.
    if (list.canFlip)
        flip = [this, card, flipState = list.flip, redraw = list.redraw] {
            // Only this group's card is drawn again: opening one group leaves the page as it is.
            m_redrawOnlyCard = true;
            // The model changes its flag and signals at once, while scheduleRebuild() is muted.
            // The mute is lifted before the card is replaced, because replaceCard() may itself
            // have to ask for a full rebuild.
            const bool present = flipState();
            m_redrawOnlyCard = false;
            if (present)
                replaceCard(card, redraw());
        };
    const int count = int(list.names.size());
    optionsHead->addWidget(new ItemOptionsChevron(count, list.expanded, flip, list.prefix + QStringLiteral("-chevron")));
    column->addLayout(optionsHead);
    if (list.expanded) {
        auto *open = new QWidget;
        auto *openColumn = kitColumnLayout(open, 8);
        if (count == 0)
            openColumn->addWidget(itemEditorText(QStringLiteral("No options yet."), 12.5, 500, AppColors::textMuted));
        // The rows are made only for an open list. A page with many closed groups therefore
        // creates a short preview for each and none of the option fields.
        for (int i = 0; i < count; ++i)
            openColumn->addWidget(list.buildOption(i));
        openColumn->addWidget(itemOutlinedButton(QStringLiteral("Add Option"), LineIcon::add, list.prefix + QStringLiteral("-add-option"),
                                                 list.editable, list.onAdd));
        // The open list and the closed preview share one key with opposite states, so the card
        // drawn after a click fades in while a later rebuild shows it at once.
        column->addWidget(fadeOnSwitch(open, list.fadeKey, true));
    } else {
        column->addWidget(fadeOnSwitch(itemCollapsedPreview(list.names, count, list.prefix + QStringLiteral("-collapsed")), list.fadeKey, false));
    }
}

QWidget *EditMenuItemScreen::buildAddOnOption(ItemAddOnDraft *group, int index, bool editable)
{
    ItemAddOnOptionDraft *option = group->options[index];
    // The first number is the group's current place in the model and the second is that of the
    // option, which matches the prefix of the group's card.
    const QString prefix = QStringLiteral("item-addon-%1-option-%2").arg(m_model->addOnGroups().indexOf(group)).arg(index);
    auto *row = new KitPanel(12, AppColors::of(AppColors::surfaceSubtle), AppColors::of(AppColors::placeholderFill));
    QPointer<ItemAddOnOptionDraft> target(option);
    QPointer<ItemAddOnDraft> owner(group);
    QVBoxLayout *column = itemOptionRow(row, prefix, option->nameCtrl, editable,
                                        itemOptionImageControl(
                                            editable, option->imageBytes, option->imageUrl, option->imageVersionToken(),
                                            [this, target] {
                                                if (target)
                                                    m_model->clearAddOnOptionImage(target);
                                            },
                                            [this, target] {
                                                if (target)
                                                    runDetached(m_model->pickAddOnOptionImage(target), "item editor: add-on picture");
                                            },
                                            prefix + QStringLiteral("-image")));
    auto *priceRow = new QHBoxLayout;
    // Every add-on option has its own additional price. There is no default option here, so the
    // field depends on `editable` alone.
    priceRow->addWidget(itemMiniField(option->priceCtrl, QStringLiteral("Additional Price (PKR)"), prefix + QStringLiteral("-price"), !editable, true), 1);
    priceRow->addWidget(menuEditorBinButton(QStringLiteral("Remove option"), prefix + QStringLiteral("-remove"), editable,
                                            [this, owner, target] {
                                                // The index is taken from the owner's list at the
                                                // click, since options removed earlier may have
                                                // shifted this one.
                                                if (owner && target)
                                                    m_model->removeAddOnOption(owner, owner->options.indexOf(target.data()));
                                            }),
                        0, Qt::AlignBottom);
    column->addLayout(priceRow);
    return row;
}
