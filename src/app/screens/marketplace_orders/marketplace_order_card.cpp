/*
 * Builds the card of one marketplace order: header, address and notes, optional insights strips, a
 * grid of brand tiles and the bill. The card keeps its order and makes its whole content again
 * whenever a width calls for different layout choices; a key string records the choices now in
 * place, so other resizes just stretch what is there. Item lines and bill rows are painted by
 * single widgets whose one arranging routine both measures and paints, so height and picture
 * agree. Text measurements and layouts sit in static caches shared by the cards, without locks, so
 * this code belongs on the GUI thread. Static helpers turn amounts, quantities, statuses and
 * titles into text, and a field-by-field comparison tells whether two orders look alike.
 */
#include "screens/marketplace_orders/marketplace_order_card.h"

#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/customer_insights_strip.h"
#include "screens/marketplace_orders/order_history_loading.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QStaticText>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <memory>
#include <cmath>

namespace {

constexpr QRgb kMarketplaceCardRed = AppColors::danger;
constexpr QRgb kMarketplaceCardGreen = AppColors::success;
constexpr QRgb kMarketplaceCardDivider = AppColors::borderLight;
// Separates item lines within one branch order; the colour above is the default for rules between
// sections.
constexpr QRgb kMarketplaceCardThinDivider = AppColors::placeholderFill;

// Holds the one factory shared by the cards. It returns a reference so that the setter at the end
// of the file can replace the stored function, and the static is created on first use, which
// avoids depending on start-up order.
MarketplaceMonitoringOrderCard::InsightsStripFactory &marketplaceCardStripFactory()
{
    static MarketplaceMonitoringOrderCard::InsightsStripFactory factory;
    return factory;
}

// "#,##0.##" / "0.##" on the shortest decimal text of the value, so 2.675 rounds to 2.68 as
// written rather than as the binary value would.
QString marketplaceCardNumber(double value, bool grouping)
{
    // NaN and infinity have no decimal digits to work on, so they show as 0.
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // Fixed notation spells out every digit: the largest double has 309 before the point and the
    // smallest have over 320 after it, so 400 characters hold any finite value with its sign.
    char buffer[400];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (r.ec != std::errc())
        return QStringLiteral("0");
    QByteArray text(buffer, int(r.ptr - buffer));
    // The sign is set aside so that rounding works on the magnitude: -2.675 becomes -2.68, away
    // from zero. It is put back at the end.
    const bool negative = text.startsWith('-');
    if (negative)
        text.remove(0, 1);
    const int point = text.indexOf('.');
    QByteArray whole = point < 0 ? text : text.left(point);
    QByteArray fraction = point < 0 ? QByteArray() : text.mid(point + 1);
    // The third decimal alone decides the rounding. In 2.675 the fraction is 675, so its third
    // digit 5 rounds up; in 2.6749 it is 4, and the digits after it cannot change that.
    const bool roundUp = fraction.size() > 2 && fraction.at(2) >= '5';
    fraction = fraction.left(2);
    while (fraction.size() < 2)
        fraction.append('0');
    // The point is dropped so that a carry can run from the cents into the whole part. For 2.675
    // the digits are 267, which become 268 and are split again as 2 and 68.
    QByteArray digits = whole + fraction;
    if (roundUp) {
        int i = digits.size() - 1;
        for (; i >= 0; --i) {
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                digits[i] = char(digits[i] + 1);
                break;
            }
        }
        // The carry ran past the first digit because every digit was 9. For 999.995 the digits
        // 99999 turn into 00000, and the added 1 makes 100000, that is 1000 and 00.
        if (i < 0)
            digits.prepend('1');
    }
    whole = digits.left(digits.size() - 2);
    fraction = digits.right(2);
    // Trailing zeros go, so 2.50 shows as 2.5 and 3.00 as 3, without a point.
    while (fraction.endsWith('0'))
        fraction.chop(1);
    while (whole.size() > 1 && whole.startsWith('0'))
        whole.remove(0, 1);
    if (whole.isEmpty())
        whole = "0";
    // Taken after rounding and before the commas go in. A value such as -0.001 rounds to 0, and
    // this flag keeps it from showing as -0.
    const bool zero = whole == "0" && fraction.isEmpty();
    if (grouping) {
        // Works from the right so that earlier positions stay valid: 1234567 first becomes
        // 1234,567 and then 1,234,567. The test i > 0 prevents a leading comma on 123.
        for (int i = whole.size() - 3; i > 0; i -= 3)
            whole.insert(i, ',');
    }
    QString out = QString::fromLatin1(whole);
    if (!fraction.isEmpty())
        out += u'.' + QString::fromLatin1(fraction);
    if (negative && !zero)
        out.prepend(u'-');
    return out;
}

// A plain QWidget paints no background of its own, so the colour goes into the palette and
// auto-fill draws it. The rule has no parent until a layout takes it in.
QWidget *marketplaceCardDivider(QRgb color = kMarketplaceCardDivider)
{
    auto *rule = new QWidget;
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette pal = rule->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(color));
    rule->setPalette(pal);
    return rule;
}

// Takes the raw status, because the colour is chosen by its exact spelling while the text is made
// readable separately. The caller may rename the badge, as the brand tile does for its own status.
MonitoringBadge *marketplaceCardStatus(const QString &status)
{
    auto *badge = new MonitoringBadge(MarketplaceMonitoringOrderCard::statusText(status),
                                      MarketplaceMonitoringOrderCard::statusColor(status));
    badge->setObjectName(QStringLiteral("marketplace-status-badge"));
    return badge;
}

// Text advances by font and text, shared by every card: a page repeats its money, quantity
// and option texts many times, and shaping a text is the expensive part of measuring it.
double marketplaceCardAdvance(const QFontMetricsF &metrics, const QString &fontKey, const QString &text)
{
    static QHash<QString, double> advances;
    // The unit separator keeps the font key and the text apart, so two different pairs do not run
    // together into one key.
    const QString key = fontKey + QChar(0x1F) + text;
    if (const auto it = advances.constFind(key); it != advances.constEnd())
        return *it;
    // The cache is emptied as a whole when full. Nothing refers to its entries, since the advance
    // is returned by value, so the cost is just measuring again.
    if (advances.size() >= 8192)
        advances.clear();
    const double advance = metrics.horizontalAdvance(text);
    advances.insert(key, advance);
    return advance;
}

// Draws `text` in `rect` as drawText(rect, flags, text) does, in the painter's font and pen, from a
// layout made once per font, text and (when it wraps) width: a page paints the same dish names,
// prices and headings many times, and laying a text out is most of the cost of drawing it.
void marketplaceCardText(QPainter *p, const QRectF &rect, int flags, const QString &text)
{
    static QHash<QString, QStaticText> texts;
    // The width matters only to a text that wraps. Leaving it out of the key otherwise lets one
    // layout serve boxes of different widths.
    const bool wrap = flags & Qt::TextWordWrap;
    const QString key = p->font().key() + QChar(0x1F) + text + QChar(0x1F) + (wrap ? QString::number(rect.width()) : QString());
    auto it = texts.constFind(key);
    if (it == texts.constEnd()) {
        // The clearing comes before the insert, and the iterator used below is the one the insert
        // returns, so it never points into the emptied table.
        if (texts.size() >= 4096)
            texts.clear();
        QStaticText laid(text);
        // QStaticText guesses the format by default. Plain text makes a dish name holding
        // something like <b> appear as written instead of being read as markup.
        laid.setTextFormat(Qt::PlainText);
        if (wrap) {
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            laid.setTextOption(option);
            laid.setTextWidth(rect.width());
        }
        laid.prepare(QTransform(), p->font());
        it = texts.insert(key, laid);
    }
    // Alignment is worked out here because drawStaticText takes just a point. An amount 60 wide,
    // right-aligned in a column 110 wide, starts 50 from the column's left edge. One that is 130
    // wide starts 20 before it, and the clip below cuts off that part.
    const QSizeF size = it->size();
    double x = rect.left();
    if (flags & Qt::AlignRight)
        x = rect.right() - size.width();
    else if (flags & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - size.width()) / 2;
    const double y = (flags & Qt::AlignVCenter) ? rect.top() + (rect.height() - size.height()) / 2 : rect.top();
    // Cut to its box like drawText when it does not fit (an amount wider than its column).
    const bool overflows = size.width() > rect.width() + 0.5 || size.height() > rect.height() + 0.5;
    if (overflows) {
        p->save();
        // Intersecting keeps the clip the painter already has, and the save and restore around it
        // leave the caller's clip, font and pen as they were. The half-pixel allowance above
        // avoids this work for mere rounding differences.
        p->setClipRect(rect, Qt::IntersectClip);
    }
    p->drawStaticText(QPointF(x, y), *it);
    if (overflows)
        p->restore();
}

// A wrapping text shaped once, with its height at each width it was broken at.
struct MarketplaceCardWrap {
    // A QTextLayout cannot be copied, which is why the cache holds this struct through a shared
    // pointer.
    QTextLayout layout;
    QHash<qint64, double> heights;
};

// Returns the shaped text for a font and text, making it on first use. The reference holds until a
// later call empties the cache, so use it before asking for another text.
MarketplaceCardWrap &marketplaceCardWrap(const QFont &font, const QString &text)
{
    static QHash<QString, std::shared_ptr<MarketplaceCardWrap>> wraps;
    const QString key = font.key() + QChar(0x1F) + text;
    std::shared_ptr<MarketplaceCardWrap> &wrap = wraps[key];
    if (!wrap) {
        // Clearing destroys the entry that the reference above points to, so it must not be
        // touched again. The second call starts from an empty table and therefore does not come
        // back here.
        if (wraps.size() > 2048) {
            wraps.clear();
            return marketplaceCardWrap(font, text);
        }
        wrap = std::make_shared<MarketplaceCardWrap>();
        wrap->layout.setText(text);
        wrap->layout.setFont(font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        wrap->layout.setTextOption(option);
        // Keeps the shaping after endLayout, so breaking the same text at another width does not
        // shape it again.
        wrap->layout.setCacheEnabled(true);
    }
    return *wrap;
}

// The lines of one branch order, painted: up to a thousand lines per page would otherwise be
// four thousand labels.
class MarketplaceCardItemLines : public QWidget
{
public:
    // Fixed columns of the table form; the item name gets what is left. At a width of 600 that is
    // 600 - 44 - 104 - 110 - 3 × 8 = 318.
    static constexpr double qtyWidth = 44;
    static constexpr double unitWidth = 104;
    static constexpr double amountWidth = 110;
    static constexpr double gap = 8;
    static constexpr double padding = 8;

    MarketplaceCardItemLines(const QList<MarketplaceMonitoringItem> &items, const QString &currency, bool table, int layoutWidth)
        : m_table(table)
    {
        // The width the tile will give it: layouts then ask for the height at that width only,
        // not at guesses narrow enough to wrap every line.
        resize(std::max(layoutWidth, 120), height());
        setObjectName(QStringLiteral("marketplace-item-lines"));
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Without this flag a layout would not ask for the height at a given width, and wrapped
        // names would be cut off.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        QStringList texts;
        for (const MarketplaceMonitoringItem &item : items) {
            Line line;
            line.name = item.name;
            // The same "title: values" form as in itemDescription, kept as separate entries
            // because each option is wrapped and measured on its own.
            for (const OrderItemSelection &s : item.selections)
                line.options << s.title + QStringLiteral(": ") + s.values;
            line.quantity = MarketplaceMonitoringOrderCard::quantity(item.quantity);
            line.unit = MarketplaceMonitoringOrderCard::money(currency, item.unitPrice);
            line.amount = MarketplaceMonitoringOrderCard::money(currency, item.lineTotal);
            m_lines.append(line);
            texts << QStringList{MarketplaceMonitoringOrderCard::itemDescription(item), line.quantity, line.unit, line.amount}.join(u'|');
        }
        // Painted text is not found in child labels, so the lines are also published as a
        // property: description, quantity, unit price and amount joined by a bar.
        setProperty("lineTexts", texts);
        setAccessibleName(QStringLiteral("Items"));
        m_nameFont = AppTypography::font(13, 700, this);
        m_optionFont = AppTypography::font(12, 500, this);
        m_headFont = AppTypography::font(11, 700, this);
        m_amountFont = AppTypography::font(13, 800, this);
        m_pillFont = AppTypography::font(12, 800, this);
    }

    bool hasHeightForWidth() const override { return true; }
    // Layouts ask again and again for the same few widths; shaping the text is the cost.
    int heightForWidth(int width) const override
    {
        // A height stays valid for the widget's lifetime because its lines, fonts and form are not
        // changed after construction. Code that changes one of them must clear this table and
        // m_measured.
        if (const auto it = m_heights.constFind(width); it != m_heights.constEnd())
            return *it;
        if (m_heights.size() > 16)
            m_heights.clear();
        // Rounded up, so that a fractional height does not cut the last pixel row.
        const int h = int(std::ceil(arrange(width, nullptr)));
        m_heights.insert(width, h);
        return h;
    }
    // Uses the present width, which is why the constructor resizes the widget before a layout can
    // ask.
    QSize sizeHint() const override { return {width(), heightForWidth(width())}; }
    QSize minimumSizeHint() const override { return {120, 0}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The same pass that gave the height now draws, so a change to the spacing reaches both.
        arrange(width(), &p);
    }

private:
    struct Line {
        QString name;
        QStringList options;
        QString quantity;
        QString unit;
        QString amount;
        // Measured once: the advances of the texts above as this widget draws them.
        double nameAdvance = 0;
        // Runs parallel to the options: the entry at an index is the advance of the option at that
        // index.
        QList<double> optionAdvances;
        double eachAdvance = 0;
        double pillWidth = 0;
        double amountWidth = 0;
    };

    // The advances do not depend on the width: measured once, every width after that only
    // compares numbers, and wrapping is measured only for the texts that do not fit.
    void measure() const
    {
        // Put off until the first arrange call and done once.
        if (m_measured)
            return;
        m_measured = true;
        const QFontMetricsF name(m_nameFont);
        const QFontMetricsF option(m_optionFont);
        const QFontMetricsF amount(m_amountFont);
        const QFontMetricsF pill(m_pillFont);
        const QString nameKey = m_nameFont.key();
        const QString optionKey = m_optionFont.key();
        const QString amountKey = m_amountFont.key();
        const QString pillKey = m_pillFont.key();
        for (Line &line : m_lines) {
            line.nameAdvance = marketplaceCardAdvance(name, nameKey, line.name);
            line.optionAdvances.clear();
            for (const QString &text : std::as_const(line.options))
                line.optionAdvances.append(marketplaceCardAdvance(option, optionKey, text));
            // The table has fixed columns, so these three values stay 0 there; arrange reads them
            // in the other form only.
            if (!m_table) {
                line.eachAdvance = marketplaceCardAdvance(option, optionKey, line.unit + QStringLiteral(" each"));
                // The 14 leaves 7 on each side of the centred quantity.
                line.pillWidth = marketplaceCardAdvance(pill, pillKey, line.quantity + QStringLiteral("×")) + 14;
                line.amountWidth = marketplaceCardAdvance(amount, amountKey, line.amount) + 2;
            }
        }
    }

    // A text that does not fit is shaped once for every card of the page (a page repeats its
    // dish names), and its height is kept for each width it was broken at.
    static double textHeight(const QFont &font, const QFontMetricsF &fm, double advance, const QString &text, double width)
    {
        // The usual case: the text fits on one line, and its height is known without shaping it.
        if (advance <= width)
            return fm.height();
        MarketplaceCardWrap &wrap = marketplaceCardWrap(font, text);
        // Widths are kept in steps of 1/64 pixel, since a floating-point width makes a poor hash
        // key. A width of 318 gives the key 20352.
        const qint64 widthKey = qRound64(width * 64);
        if (const auto it = wrap.heights.constFind(widthKey); it != wrap.heights.constEnd())
            return *it;
        double height = 0;
        wrap.layout.beginLayout();
        for (QTextLine line = wrap.layout.createLine(); line.isValid(); line = wrap.layout.createLine()) {
            // In a very narrow tile the room for the name can come out as zero or negative; a line
            // still needs a positive width.
            line.setLineWidth(std::max(1.0, width));
            height += line.height();
        }
        wrap.layout.endLayout();
        // A layout that yields no line still takes up the height of one.
        height = std::max(height, fm.height());
        // Bounds the heights kept for one text while its window is dragged through many widths.
        // The shaped layout itself stays.
        if (wrap.heights.size() >= 16)
            wrap.heights.clear();
        wrap.heights.insert(widthKey, height);
        return height;
    }

    // Lays the lines out for `width`; paints them when a painter is given. Returns the height.
    double arrange(int width, QPainter *p) const
    {
        // The advances must exist before the rows are placed. From here on y moves outside the
        // painter checks, so the pass without a painter arrives at the same height as the one that
        // draws.
        measure();
        const QFontMetricsF nameMetrics(m_nameFont);
        const QFontMetricsF optionMetrics(m_optionFont);
        const QColor dark = QColor::fromRgba(AppColors::textDark);
        const QColor muted = QColor::fromRgba(AppColors::textMuted);
        double y = 0;
        if (m_table) {
            const double h = QFontMetricsF(m_headFont).height() + 6;
            if (p) {
                // The font has to be set before marketplaceCardText is called, because the cached
                // layout is looked up by the painter's font.
                p->setFont(m_headFont);
                p->setPen(muted);
                const double right = width;
                marketplaceCardText(p, QRectF(0, y, right - qtyWidth - unitWidth - amountWidth - 3 * gap, h), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Item"));
                marketplaceCardText(p, QRectF(right - amountWidth - unitWidth - qtyWidth - 2 * gap, y, qtyWidth, h), Qt::AlignCenter, QStringLiteral("Qty"));
                marketplaceCardText(p, QRectF(right - amountWidth - unitWidth - gap, y, unitWidth, h), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Unit price"));
                marketplaceCardText(p, QRectF(right - amountWidth, y, amountWidth, h), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Amount"));
            }
            y += h;
        }
        for (int i = 0; i < m_lines.size(); ++i) {
            const Line &line = m_lines.at(i);
            // The rule lies between rows, so the first row has none, and its 1 pixel counts
            // towards the height.
            if (i > 0) {
                if (p)
                    p->fillRect(QRectF(0, y, width, 1), QColor::fromRgba(kMarketplaceCardThinDivider));
                y += 1;
            }
            y += padding;
            // The quantity and amount stay at the top of the row, level with the first line of the
            // name, however far the name and options run down.
            const double top = y;
            double descLeft = 0;
            double descWidth = 0;
            double amountW = 0;
            double pillW = 0;
            if (m_table) {
                descWidth = width - qtyWidth - unitWidth - amountWidth - 3 * gap;
            } else {
                pillW = line.pillWidth;
                amountW = line.amountWidth;
                // Without the table, the pill stands left, the amount right and the text between.
                // At width 300 with a pill of 40 and an amount of 70, the text starts at 48 and is
                // 300 - 48 - 70 - 8 = 174 wide.
                descLeft = pillW + gap;
                descWidth = width - descLeft - amountW - gap;
            }
            double h = textHeight(m_nameFont, nameMetrics, line.nameAdvance, line.name, descWidth);
            if (p) {
                p->setFont(m_nameFont);
                p->setPen(dark);
                marketplaceCardText(p, QRectF(descLeft, y, descWidth, h), Qt::TextWordWrap, line.name);
            }
            double descBottom = y + h;
            for (qsizetype o = 0; o < line.options.size(); ++o) {
                const QString &option = line.options.at(o);
                const double oh = textHeight(m_optionFont, optionMetrics, line.optionAdvances.at(o), option, descWidth);
                if (p) {
                    p->setFont(m_optionFont);
                    p->setPen(muted);
                    marketplaceCardText(p, QRectF(descLeft, descBottom, descWidth, oh), Qt::TextWordWrap, option);
                }
                descBottom += oh;
            }
            if (!m_table) {
                // The same string that measure took the advance of. If one changes, the other must
                // too, or the fit test uses the wrong width.
                const QString each = line.unit + QStringLiteral(" each");
                const double eh = textHeight(m_optionFont, optionMetrics, line.eachAdvance, each, descWidth);
                if (p) {
                    p->setFont(m_optionFont);
                    p->setPen(muted);
                    marketplaceCardText(p, QRectF(descLeft, descBottom + 2, descWidth, eh), Qt::TextWordWrap, each);
                }
                descBottom += eh + 2;
            }
            const double rowH = nameMetrics.height();
            if (p) {
                if (m_table) {
                    const double right = width;
                    p->setFont(m_nameFont);
                    p->setPen(dark);
                    marketplaceCardText(p, QRectF(right - amountWidth - unitWidth - qtyWidth - 2 * gap, top, qtyWidth, rowH), Qt::AlignCenter, line.quantity);
                    marketplaceCardText(p, QRectF(right - amountWidth - unitWidth - gap, top, unitWidth, rowH), Qt::AlignRight | Qt::AlignVCenter, line.unit);
                    p->setFont(m_amountFont);
                    marketplaceCardText(p, QRectF(right - amountWidth, top, amountWidth, rowH), Qt::AlignRight | Qt::AlignVCenter, line.amount);
                } else {
                    // The pill is 4 taller than a text line, and the row height below allows for
                    // it.
                    const QRectF pill(0, top, pillW, rowH + 4);
                    p->setPen(Qt::NoPen);
                    p->setBrush(AppColors::over(AppColors::accent(), 0.12));
                    p->drawRoundedRect(pill, 8, 8);
                    p->setFont(m_pillFont);
                    p->setPen(AppColors::accentInk());
                    marketplaceCardText(p, pill, Qt::AlignCenter, line.quantity + QStringLiteral("×"));
                    p->setFont(m_amountFont);
                    p->setPen(dark);
                    marketplaceCardText(p, QRectF(width - amountW, top, amountW, rowH), Qt::AlignRight | Qt::AlignVCenter, line.amount);
                }
            }
            // The row ends below whichever is lower, the text block or the single-line cells. With
            // a row height of 18 in the pill form, the cells need 22 even if the text is shorter.
            y = std::max(descBottom, top + rowH + (m_table ? 0 : 4)) + padding;
        }
        return y;
    }

    // Mutable because the const height queries fill in the advances and the height table on
    // demand.
    mutable QList<Line> m_lines;
    mutable bool m_measured = false;
    mutable QHash<int, int> m_heights;
    bool m_table;
    QFont m_nameFont;
    QFont m_optionFont;
    QFont m_headFont;
    QFont m_amountFont;
    QFont m_pillFont;
};

// Bill rows side by side, wrapping, painted: label, two blanks, the amount in bold.
class MarketplaceCardBillRows : public QWidget
{
public:
    static constexpr double hGap = 18;
    static constexpr double vGap = 6;

    // Measures the rows once here, so arrange has nothing to do but add up numbers. That is why
    // heights are not cached by width in this class.
    explicit MarketplaceCardBillRows(QList<std::pair<QString, QString>> rows)
        : m_rows(std::move(rows))
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        m_labelFont = AppTypography::font(12, 600, this);
        m_amountFont = AppTypography::font(13, 800, this);
        const QFontMetricsF labels(m_labelFont);
        const QFontMetricsF amounts(m_amountFont);
        m_lineHeight = std::max(labels.height(), amounts.height());
        QStringList texts;
        for (const auto &[label, amount] : std::as_const(m_rows)) {
            // The two blanks are part of the measured label, so the amount starts right after
            // them. The painting code must append the same two.
            const QString head = label + QStringLiteral("  ");
            m_widths.append({labels.horizontalAdvance(head), amounts.horizontalAdvance(amount)});
            texts << head + amount;
        }
        setProperty("billTexts", texts);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return int(std::ceil(arrange(width, nullptr))); }
    // Falls back to 320 while the widget has no width yet.
    QSize sizeHint() const override { return {320, heightForWidth(width() > 0 ? width() : 320)}; }
    QSize minimumSizeHint() const override { return {60, int(std::ceil(m_lineHeight))}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        arrange(width(), &p);
    }

private:
    // Places the rows from left to right and starts a new line when one does not fit; it paints
    // only if given a painter and returns the height used.
    double arrange(int width, QPainter *p) const
    {
        double x = 0;
        double y = 0;
        for (int i = 0; i < m_rows.size(); ++i) {
            const double w = m_widths.at(i).first + m_widths.at(i).second;
            // With widths 120, 110 and 100 in 320, the second starts at 138 and ends at 248; the
            // third would run from 266 to 366 and moves down. The test x > 0 keeps a row wider
            // than the widget on its own line instead of first leaving an empty one.
            if (x > 0 && x + w > width) {
                x = 0;
                y += m_lineHeight + vGap;
            }
            if (p) {
                p->setFont(m_labelFont);
                p->setPen(QColor::fromRgba(AppColors::textMuted));
                // The extra pixel leaves room for rounding, so the end of the text is not cut.
                p->drawText(QRectF(x, y, m_widths.at(i).first + 1, m_lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                            m_rows.at(i).first + QStringLiteral("  "));
                p->setFont(m_amountFont);
                p->setPen(QColor::fromRgba(AppColors::textDark));
                p->drawText(QRectF(x + m_widths.at(i).first, y, m_widths.at(i).second + 1, m_lineHeight),
                            Qt::AlignLeft | Qt::AlignVCenter, m_rows.at(i).second);
            }
            x += w + hGap;
        }
        // The last line adds its height without a gap after it, and no rows take no space.
        return m_rows.isEmpty() ? 0 : y + m_lineHeight;
    }

    QList<std::pair<QString, QString>> m_rows;
    QList<std::pair<double, double>> m_widths;
    QFont m_labelFont;
    QFont m_amountFont;
    double m_lineHeight = 0;
};

} // namespace

// ---- Building blocks -------------------------------------------------------------------------

MonitoringPanel::MonitoringPanel(QWidget *child, QWidget *parent)
    : OrderHistoryCardSurface(child, parent)
{
}

MonitoringBadge::MonitoringBadge(const QString &text, std::optional<QColor> color, QWidget *parent)
    : OnboardingBadge(text, color, parent)
{
}

MonitoringMeta::MonitoringMeta(LineIcon icon, const QString &text, QWidget *parent)
    : QWidget(parent)
{
    auto *row = kitRowLayout(this, 8);
    auto *glyph = new LineIconView(icon, QColor::fromRgba(AppColors::textMuted), 16, this);
    // Aligned to the top so that the icon stays beside the first line when the text wraps.
    row->addWidget(glyph, 0, Qt::AlignTop);
    m_text = kitWrappedText(text, 13, 600, AppColors::of(AppColors::textSecondary));
    m_text->setObjectName(QStringLiteral("monitoring-meta-text"));
    row->addWidget(m_text, 1);
}

QString MonitoringMeta::text() const
{
    return m_text->text();
}

// ---- Card ------------------------------------------------------------------------------------

MarketplaceMonitoringOrderCard::MarketplaceMonitoringOrderCard(AdminMarketplaceOrder order, bool detailed, bool showInsights,
                                                               std::function<void()> onOpen, QWidget *parent, int layoutWidth)
    : QWidget(parent), m_order(std::move(order)), m_detailed(detailed), m_showInsights(showInsights), m_onOpen(std::move(onOpen))
{
    setObjectName(QStringLiteral("marketplace-order-card"));
    // Uses the same short title as the heading, so a screen reader announces the order as it is
    // shown.
    setAccessibleName(title(m_order));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_panel = new MonitoringPanel(nullptr, this);
    layout->addWidget(m_panel);
    // Sized for the width it is about to get: a first layout pass at a default width would
    // measure (and wrap) every line for nothing.
    resize(std::max(layoutWidth, 320), height());
    // The layout has not run yet, so the panel is given the card's width by hand before its
    // content is built.
    m_panel->resize(width(), height());
    // The lower bound of 320 also covers a caller that passes no useful width.
    rebuild(std::max(layoutWidth, 320));
}

// Rebuilds at once for a width the card is about to get. The resize that follows then finds its
// key unchanged and queues nothing.
void MarketplaceMonitoringOrderCard::prepareForWidth(int width)
{
    if (layoutKey(width) != m_key)
        rebuild(width);
}

// Leaves the rebuild to a later turn of the event loop, because replacing the content here would
// happen in the middle of a layout pass. The flag folds several resizes into one rebuild.
void MarketplaceMonitoringOrderCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_rebuildQueued || layoutKey(event->size().width()) == m_key)
        return;
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(
        this, [self = QPointer(this)] {
            if (!self)
                return;
            self->m_rebuildQueued = false;
            // The width is read again here: the card may have gone back to its former size, or
            // prepareForWidth may have rebuilt it since the call was queued.
            if (self->layoutKey(self->width()) != self->m_key)
                self->rebuild(self->width());
        },
        Qt::QueuedConnection);
}

// Names the layout choices a width leads to: tiles per row, compact header, address beside notes,
// and items as a table. Widths with equal keys share one content. A new choice in rebuild that
// depends on the width must be added here, or a resize across its limit leaves the old form in
// place. The text scale counts too, but is noticed only when the key is next compared.
QString MarketplaceMonitoringOrderCard::layoutKey(int width) const
{
    const double scale = AppTypography::textScaleFactor();
    const int perRow = OrderHistoryCardLayout::tilesPerRow(width);
    // Must match the tile width worked out in rebuild, or the key could name a different form from
    // the one the tiles were built in.
    const double tile = OrderHistoryCardLayout::tileWidth(width - 2 * OrderHistoryCardLayout::surfaceMargin, perRow);
    return QStringLiteral("%1/%2/%3/%4")
        .arg(perRow)
        .arg(OrderHistoryCardLayout::compactHeader(width, scale))
        .arg(OrderHistoryCardLayout::addressBesideNotes(width))
        .arg(OrderHistoryCardLayout::tableLines(tile, scale));
}

// Makes the content from m_order for this width. The panel is handed the new widget in the last
// step, so what it shows stays untouched while the new parts are put together.
void MarketplaceMonitoringOrderCard::rebuild(int width)
{
    // Recorded first, so that later comparisons refer to the width being built for and not to the
    // card's present one.
    m_key = layoutKey(width);
    auto *content = new QWidget;
    auto *column = kitColumnLayout(content, 12);
    column->addWidget(header(width));

    const bool tenant = m_order.scope == u"TENANT";
    if (m_detailed) {
        // The heading shortens long ids to eight characters; the detailed card adds the full id as
        // text that can be selected and copied.
        QLabel *id = kitText(m_order.id, 12, 600, AppColors::of(AppColors::textMuted));
        id->setObjectName(QStringLiteral("marketplace-order-full-id"));
        id->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        column->addWidget(id);
        if (!tenant) {
            auto *scope = new MonitoringMeta(LineIcon::lock, QStringLiteral("Only assigned items are shown; this is not the full customer charge."));
            scope->setObjectName(QStringLiteral("marketplace-scope-notice"));
            column->addWidget(scope);
        }
    }

    // A missing value and one made of blanks are treated alike, and neither gets a row.
    const QString address = m_order.customerAddressLine.value_or(QString()).trimmed();
    const QString notes = m_order.notes.value_or(QString()).trimmed();
    MonitoringMeta *addressMeta = nullptr;
    MonitoringMeta *notesMeta = nullptr;
    if (!address.isEmpty()) {
        addressMeta = new MonitoringMeta(LineIcon::locationPin, address);
        addressMeta->setObjectName(QStringLiteral("marketplace-order-address"));
    }
    if (!notes.isEmpty()) {
        notesMeta = new MonitoringMeta(LineIcon::edit, notes);
        notesMeta->setObjectName(QStringLiteral("marketplace-order-notes"));
    }
    if (addressMeta && notesMeta && OrderHistoryCardLayout::addressBesideNotes(width)) {
        auto *row = new QHBoxLayout;
        row->setSpacing(14);
        // The stretch factors share the spare width 62 to 38 in favour of the address. This form
        // needs both texts; a single one takes the full width below.
        row->addWidget(addressMeta, 62);
        row->addWidget(notesMeta, 38);
        column->addLayout(row);
    } else {
        if (addressMeta)
            column->addWidget(addressMeta);
        if (notesMeta)
            column->addWidget(notesMeta);
    }

    if (m_showInsights && tenant) {
        // A tenant card has one strip for the whole order. It needs the id of a branch order, so
        // the first brand with a fulfillment supplies it, and with none there is no strip. For
        // other scopes the brand tiles add one per branch order.
        for (const MarketplaceMonitoringBrand &brand : std::as_const(m_order.brands)) {
            if (brand.fulfillments.isEmpty())
                continue;
            column->addWidget(insightsStrip({.orderId = brand.fulfillments.first().orderId,
                                             .seed = std::nullopt,
                                             .marketplaceOrderId = m_order.id,
                                             .compact = false}));
            break;
        }
    }

    const int perRow = OrderHistoryCardLayout::tilesPerRow(width);
    const double tile = OrderHistoryCardLayout::tileWidth(width - 2 * OrderHistoryCardLayout::surfaceMargin, perRow);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(OrderHistoryCardLayout::tileGap);
    grid->setVerticalSpacing(OrderHistoryCardLayout::tileGap);
    // Fills the grid row by row: with two per row, the fifth tile (index 4) goes to row 2, column
    // 0.
    for (int i = 0; i < m_order.brands.size(); ++i)
        grid->addWidget(brandTile(m_order.brands.at(i), tile), i / perRow, i % perRow);
    // Empty columns get a stretch as well, so a lone tile in a row of two keeps to half the width.
    for (int c = 0; c < perRow; ++c)
        grid->setColumnStretch(c, 1);
    column->addLayout(grid);
    column->addWidget(marketplaceCardDivider());
    column->addWidget(billRows(m_order.bill, false));
    // Gives the content nearly its final width before the panel lays it out, which spares a pass
    // at a default width. The floor of 0 guards against a card narrower than its margins.
    content->resize(std::max(0, width - 2 * (OrderHistoryCardLayout::surfaceMargin + 2)), content->height());
    m_panel->setChild(content);
}

// An empty factory is false, and the real strip is made. In both cases the caller's layout takes
// the widget in.
QWidget *MarketplaceMonitoringOrderCard::insightsStrip(const CustomerInsightsStrip::Fields &fields) const
{
    if (const InsightsStripFactory &factory = marketplaceCardStripFactory())
        return factory(fields);
    return new CustomerInsightsStrip(fields);
}

// Makes the title, badges, total and open button first and then arranges the same pieces in one
// row or, in the compact form, two. A piece added here has to be placed in both branches.
QWidget *MarketplaceMonitoringOrderCard::header(int width)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("marketplace-order-header"));
    auto *icon = new OrderHistoryIconTile(LineIcon::receipt, 42, 22, 12);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel *heading = kitText(title(m_order), 16, 900, AppColors::of(AppColors::textDark));
    heading->setObjectName(QStringLiteral("marketplace-order-title"));
    titles->addWidget(heading);
    QLabel *sub = kitWrappedText(subtitle(m_order), 12, 600, AppColors::of(AppColors::textMuted));
    sub->setObjectName(QStringLiteral("marketplace-order-subtitle"));
    titles->addWidget(sub);
    auto *titleBlock = new QHBoxLayout;
    titleBlock->setSpacing(12);
    titleBlock->addWidget(icon, 0, Qt::AlignTop);
    titleBlock->addLayout(titles, 1);

    auto *badges = new QHBoxLayout;
    badges->setSpacing(6);
    badges->addWidget(marketplaceCardStatus(m_order.status));
    // For scopes other than TENANT this badge marks that the card covers just a part of the order.
    if (m_order.scope != u"TENANT") {
        auto *assigned = new MonitoringBadge(QStringLiteral("Assigned items"), QColor::fromRgba(AppColors::textMuted));
        assigned->setObjectName(QStringLiteral("marketplace-assigned-badge"));
        badges->addWidget(assigned);
    }

    auto *total = new QVBoxLayout;
    total->setSpacing(0);
    QLabel *label = kitText(m_order.totalLabel(), 11, 700, AppColors::of(AppColors::textMuted));
    label->setObjectName(QStringLiteral("marketplace-order-total-label"));
    label->setAlignment(Qt::AlignRight);
    total->addWidget(label);
    QLabel *amount = kitText(money(m_order.currency, m_order.bill.total), 17, 900, AppColors::of(AppColors::textDark));
    amount->setObjectName(QStringLiteral("marketplace-order-total"));
    amount->setAlignment(Qt::AlignRight);
    kitFollowAppearance(amount, [amount] { kitSetTextColor(amount, AppColors::accentInk()); });
    total->addWidget(amount);

    AppIconButton *open = nullptr;
    // Without a callback there is no button, and both arrangements below test for that.
    if (m_onOpen) {
        open = new AppIconButton(LineIcons::icon(LineIcon::chevronRight, QColor::fromRgba(AppColors::textDark), 22),
                                 QStringLiteral("View marketplace order"));
        open->setObjectName(QStringLiteral("marketplace-order-open"));
        // The button's handler holds its own copy of the callback, so it does not reach back into
        // the card when pressed.
        std::function<void()> callback = m_onOpen;
        open->setOnPressed([callback] { callback(); });
    }

    auto *column = kitColumnLayout(box, 10);
    if (OrderHistoryCardLayout::compactHeader(width, AppTypography::textScaleFactor())) {
        box->setProperty("compact", true);
        if (open)
            titleBlock->addWidget(open, 0, Qt::AlignTop);
        column->addLayout(titleBlock);
        auto *second = new QHBoxLayout;
        second->addLayout(badges);
        second->addStretch(1);
        second->addLayout(total);
        column->addLayout(second);
    } else {
        box->setProperty("compact", false);
        titleBlock->addLayout(badges);
        titleBlock->addSpacing(12);
        titleBlock->addLayout(total);
        if (open)
            titleBlock->addWidget(open);
        column->addLayout(titleBlock);
    }
    return box;
}

// One brand: a head with its name and total, then a section for each of its branch orders. The
// tile width decides between table and pill lines for the whole tile, so its branches look alike.
QWidget *MarketplaceMonitoringOrderCard::brandTile(const MarketplaceMonitoringBrand &brand, double tileWidth)
{
    auto *tile = new OrderHistoryBrandFrame;
    tile->setObjectName(QStringLiteral("marketplace-brand-tile"));
    tile->setProperty("brandId", brand.brandId);
    auto *column = new QVBoxLayout(tile);
    // One pixel at the sides and top keeps the head inside the frame's border.
    column->setContentsMargins(1, 1, 1, 10);
    column->setSpacing(8);

    auto *head = new QWidget;
    head->setObjectName(QStringLiteral("marketplace-brand-head"));
    tile->head = head;
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(12, 10, 12, 10);
    headRow->setSpacing(8);
    headRow->addWidget(kitAccentIconView(LineIcon::storefront, 20), 0, Qt::AlignTop);
    QLabel *name = kitText(brand.brandName, 14, 800, AppColors::of(AppColors::textDark));
    name->setMinimumWidth(0);
    // Ignored makes the layout disregard the length of the name, so a long brand name cannot push
    // the tile wider than its column.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setObjectName(QStringLiteral("marketplace-brand-name"));
    headRow->addWidget(name, 1);
    auto *totals = new QVBoxLayout;
    totals->setSpacing(0);
    QLabel *caption = kitText(QStringLiteral("Brand total"), 11, 700, AppColors::of(AppColors::textMuted));
    caption->setAlignment(Qt::AlignRight);
    totals->addWidget(caption);
    QLabel *brandTotal = kitText(money(m_order.currency, brand.bill.total), 14, 900, AppColors::of(AppColors::textDark));
    brandTotal->setObjectName(QStringLiteral("marketplace-brand-total"));
    brandTotal->setAlignment(Qt::AlignRight);
    totals->addWidget(brandTotal);
    headRow->addLayout(totals);
    column->addWidget(head);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 0, 12, 0);
    body->setSpacing(8);
    // With a single branch order, its own badge and the total in the head already tell the story.
    // A status for the brand and, on the short card, branch totals appear from two on.
    const bool several = brand.fulfillments.size() > 1;
    if (several) {
        auto *row = new QHBoxLayout;
        MonitoringBadge *status = marketplaceCardStatus(brand.status);
        status->setObjectName(QStringLiteral("marketplace-brand-status"));
        row->addWidget(status);
        row->addStretch(1);
        body->addLayout(row);
    }
    const bool table = OrderHistoryCardLayout::tableLines(tileWidth, AppTypography::textScaleFactor());
    const bool tenant = m_order.scope == u"TENANT";
    for (int i = 0; i < brand.fulfillments.size(); ++i) {
        const MarketplaceMonitoringFulfillment &f = brand.fulfillments.at(i);
        if (i > 0)
            body->addWidget(marketplaceCardDivider());
        auto *branch = new QHBoxLayout;
        QLabel *branchName = kitText(f.branchName + QStringLiteral(" · #") + QString::number(f.orderNumber), 13, 800, AppColors::of(AppColors::textSecondary));
        branchName->setObjectName(QStringLiteral("marketplace-branch-line"));
        branchName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        branch->addWidget(branchName, 1);
        branch->addWidget(marketplaceCardStatus(f.status), 0, Qt::AlignTop);
        body->addLayout(branch);
        // Outside the tenant scope the strip belongs to the branch order and carries no
        // marketplace order id.
        if (m_showInsights && !tenant)
            body->addWidget(insightsStrip({.orderId = f.orderId, .seed = std::nullopt, .marketplaceOrderId = std::nullopt, .compact = false}));
        if (f.items.isEmpty()) {
            QLabel *none = kitText(QStringLiteral("No items"), 13, 600, AppColors::of(AppColors::textMuted));
            none->setObjectName(QStringLiteral("marketplace-no-items"));
            body->addWidget(none);
        } else {
            // Inside the tile's frame (1 each side) and body margins (12 each side).
            body->addWidget(new MarketplaceCardItemLines(f.items, m_order.currency, table, int(tileWidth) - 26));
        }
        // The detailed card gives each branch order its full bill, total included, so the separate
        // total line below is for the short card.
        if (m_detailed) {
            body->addWidget(marketplaceCardDivider());
            body->addWidget(billRows(f.bill, true));
        } else if (several) {
            QLabel *branchTotal = kitText(QStringLiteral("Branch total  ") + money(m_order.currency, f.bill.total), 13, 800, AppColors::of(AppColors::textDark));
            branchTotal->setObjectName(QStringLiteral("marketplace-branch-total"));
            branchTotal->setAlignment(Qt::AlignRight);
            body->addWidget(branchTotal);
        }
    }
    column->addLayout(body);
    column->addStretch(1);
    tile->setProperty("tableLines", table);
    return tile;
}

// Builds the bill of the order or of one branch order. The order's own bill leaves out the total
// because the header already shows it.
QWidget *MarketplaceMonitoringOrderCard::billRows(const MarketplaceMonitoringBill &bill, bool branchTotal) const
{
    QList<std::pair<QString, QString>> rows;
    rows.append({QStringLiteral("Subtotal"), money(m_order.currency, bill.subtotal)});
    rows.append({QStringLiteral("Delivery"), money(m_order.currency, bill.deliveryFee)});
    // Shown just when there is a saving; the label says the amount is already included in the
    // figures.
    if (bill.deliveryDiscount > 0)
        rows.append({QStringLiteral("Delivery saved (included)"), money(m_order.currency, bill.deliveryDiscount)});
    // The discount is negated for display, so 50 shows as -50. A discount of 0 becomes negative
    // zero, which marketplaceCardNumber shows as a plain 0.
    rows.append({QStringLiteral("Discount"), money(m_order.currency, -bill.discount)});
    if (branchTotal)
        rows.append({QStringLiteral("Branch total"), money(m_order.currency, bill.total)});
    auto *box = new MarketplaceCardBillRows(std::move(rows));
    box->setObjectName(branchTotal ? QStringLiteral("marketplace-branch-bill") : QStringLiteral("marketplace-order-bill"));
    return box;
}

// ---- Display forms ---------------------------------------------------------------------------

QString MarketplaceMonitoringOrderCard::money(const QString &currency, double amount)
{
    // The amount has commas and at most two decimals, without padding: 1234.5 gives "1,234.5"
    // after the currency and 10 gives "10".
    return currency + u' ' + marketplaceCardNumber(amount, true);
}

// No commas here, so 1500 stays 1500, and 1.50 shows as 1.5.
QString MarketplaceMonitoringOrderCard::quantity(double value)
{
    return marketplaceCardNumber(value, false);
}

QString MarketplaceMonitoringOrderCard::title(const AdminMarketplaceOrder &order)
{
    // An id longer than eight characters is cut and put in capitals: a1b2c3d4e5 gives A1B2C3D4. A
    // shorter id keeps its own case.
    const QString id = order.id.size() > 8 ? order.id.left(8).toUpper() : order.id;
    return QStringLiteral("Order ") + id;
}

// Counts item lines, not quantities, and one pickup per branch order. A brand with two branch
// orders of 2 and 1 lines plus a brand with one order of 1 line gives "4 items" and "3 pickups".
QString MarketplaceMonitoringOrderCard::subtitle(const AdminMarketplaceOrder &order)
{
    // A fixed locale keeps month names and AM/PM in English like the rest of the text, whatever
    // the system language. The time itself is shown in the local zone.
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    qsizetype items = 0;
    qsizetype pickups = 0;
    for (const MarketplaceMonitoringBrand &brand : order.brands) {
        pickups += brand.fulfillments.size();
        for (const MarketplaceMonitoringFulfillment &f : brand.fulfillments)
            items += f.items.size();
    }
    const QString when = english.toString(order.createdAt.toLocalTime(), QStringLiteral("dd MMM yyyy, h:mm AP"));
    return when + QStringLiteral(" · ") + QString::number(items) + (items == 1 ? QStringLiteral(" item") : QStringLiteral(" items"))
        + QStringLiteral(" · ") + QString::number(pickups) + (pickups == 1 ? QStringLiteral(" pickup") : QStringLiteral(" pickups"));
}

// Swaps underscores for blanks and leaves the case alone: IN_PROGRESS becomes "IN PROGRESS".
QString MarketplaceMonitoringOrderCard::statusText(const QString &status)
{
    QString text = status;
    text.replace(u'_', u' ');
    return text;
}

// Compares the raw status, case included, so pass it before statusText has changed it. Other
// statuses give no colour and leave the choice to the badge.
std::optional<QColor> MarketplaceMonitoringOrderCard::statusColor(const QString &status)
{
    if (status == u"CANCELLED" || status == u"REJECTED")
        return QColor::fromRgba(kMarketplaceCardRed);
    if (status == u"DELIVERED" || status == u"COMPLETED")
        return QColor::fromRgba(kMarketplaceCardGreen);
    return std::nullopt;
}

// The name with one line per selection below it, as plain text; MarketplaceCardItemLines puts it
// in its lineTexts property.
QString MarketplaceMonitoringOrderCard::itemDescription(const MarketplaceMonitoringItem &item)
{
    QString text = item.name;
    for (const OrderItemSelection &s : item.selections)
        text += u'\n' + s.title + QStringLiteral(": ") + s.values;
    return text;
}

namespace {

// Amounts are compared exactly, without a tolerance, so even a change too small to show after
// rounding counts as a difference.
bool marketplaceCardSameBill(const MarketplaceMonitoringBill &a, const MarketplaceMonitoringBill &b)
{
    return a.subtotal == b.subtotal && a.discount == b.discount && a.deliveryFee == b.deliveryFee && a.total == b.total
        && a.deliveryDiscount == b.deliveryDiscount;
}

bool marketplaceCardSameItem(const MarketplaceMonitoringItem &a, const MarketplaceMonitoringItem &b)
{
    return a.name == b.name && a.quantity == b.quantity && a.unitPrice == b.unitPrice && a.lineTotal == b.lineTotal
        && a.selections == b.selections;
}

// Items are compared in order and number, so the same items in another sequence count as
// different, as they would be painted differently.
bool marketplaceCardSameFulfillment(const MarketplaceMonitoringFulfillment &a, const MarketplaceMonitoringFulfillment &b)
{
    return a.orderId == b.orderId && a.branchId == b.branchId && a.branchName == b.branchName && a.status == b.status
        && a.orderNumber == b.orderNumber && marketplaceCardSameBill(a.bill, b.bill)
        && std::ranges::equal(a.items, b.items, marketplaceCardSameItem);
}

bool marketplaceCardSameBrand(const MarketplaceMonitoringBrand &a, const MarketplaceMonitoringBrand &b)
{
    return a.brandId == b.brandId && a.brandName == b.brandName && a.status == b.status && marketplaceCardSameBill(a.bill, b.bill)
        && std::ranges::equal(a.fulfillments, b.fulfillments, marketplaceCardSameFulfillment);
}

} // namespace

// True when both orders hold the same values in the fields compared here and in the helpers above.
// A field newly shown on the card must be added to the matching helper, or a change in it goes
// unnoticed. It says nothing about the card's own settings, such as detailed or insights.
bool MarketplaceMonitoringOrderCard::showsSame(const AdminMarketplaceOrder &a, const AdminMarketplaceOrder &b)
{
    return a.id == b.id && a.status == b.status && a.scope == b.scope && a.currency == b.currency && a.createdAt == b.createdAt
        && a.notes == b.notes && a.customerAddressLine == b.customerAddressLine && marketplaceCardSameBill(a.bill, b.bill)
        && std::ranges::equal(a.brands, b.brands, marketplaceCardSameBrand);
}

// Applies to strips built from now on; cards already made keep theirs until their next rebuild. An
// empty function brings back the real strip.
void MarketplaceMonitoringOrderCard::setInsightsStripFactory(InsightsStripFactory factory)
{
    marketplaceCardStripFactory() = std::move(factory);
}
