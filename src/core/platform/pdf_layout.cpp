/*
 * Lays out trees of elements and draws them as PDF pages, with one layout unit per point. A parent
 * measures its children with the width it grants them, and Document::addPage starts this from the
 * page width less its side margins. measure() stores the sizes, offsets and line layouts that
 * paint() reads later, so an element has to be measured before it is painted. Document::save then
 * paints the stored pages in order through one painter.
 */
#include "platform/pdf_layout.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <cmath>
#include <stdexcept>

namespace pdf {

namespace {

// Returns the family name found in the font file itself, since that is what QFont looks up. When
// the resource cannot be loaded the id is -1 and the fallback name is used, leaving the choice to
// the fonts installed on the system.
QString registerPdfFont(const QString &resource, const QString &fallbackFamily)
{
    const int id = QFontDatabase::addApplicationFont(resource);
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    return families.isEmpty() ? fallbackFamily : families.first();
}

// Text is measured on a 72 dpi image, so one font point is one layout unit, as on the page.
QPaintDevice *pdfMeasureDevice()
{
    static QImage *device = [] {
        auto *image = new QImage(1, 1, QImage::Format_ARGB32);
        // The image takes whole dots per metre: 72 / 0.0254 is 2834.6, rounded to 2835.
        image->setDotsPerMeterX(2835);
        image->setDotsPerMeterY(2835);
        return image;
    }();
    return device;
}

// A block of wrapped text. The QTextLayout built by measure() is kept and drawn by paint(), so the
// line breaks on the page are exactly those the height was computed from.
class PdfText final : public Element
{
public:
    PdfText(const QString &content, const TextStyle &style, Align align)
        : m_align(align)
    {
        m_content = content;
        // QTextLayout breaks a line at the Unicode line separator, not at '\n'.
        m_content.replace(QLatin1Char('\n'), QChar::LineSeparator);
        m_font.setFamilies(style.families.isEmpty() ? QStringList{receiptFontFamily()} : style.families);
        m_font.setPointSizeF(style.size);
        m_font.setBold(true);
        m_font.setStrikeOut(style.strikeOut);
        // Hinting would fit glyphs to the pixel grid of the 72 dpi device and distort their
        // widths. Together with the design metrics used in the layouts, this keeps the measured
        // widths fractional and independent of the device.
        m_font.setHintingPreference(QFont::PreferNoHinting);
        m_font.setKerning(true);
    }

    qreal measure(qreal width) override
    {
        m_width = width;
        // A fresh layout for each call, so measuring again with another width replaces the earlier
        // line breaks.
        m_layout = std::make_unique<QTextLayout>(m_content, m_font, pdfMeasureDevice());
        QTextOption option;
        // Prefers to break between words, but splits a word that is wider than the whole line
        // instead of letting it run out of the box.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setAlignment(m_align == Align::center ? Qt::AlignHCenter : Qt::AlignLeft);
        option.setUseDesignMetrics(true);
        m_layout->setTextOption(option);
        m_layout->beginLayout();
        qreal y = 0;
        // createLine() returns an invalid line once the text is used up. By then y is the sum of
        // the line heights: three lines of 14 give 42.
        for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        m_layout->endLayout();
        m_height = y;
        return m_height;
    }

    qreal naturalWidth() const override
    {
        // Uses a layout of its own, so asking for the natural width leaves the one kept for
        // paint() untouched.
        QTextLayout layout(m_content, m_font, pdfMeasureDevice());
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setUseDesignMetrics(true);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal widest = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Wide enough that in practice only the explicit line separators end a line; the
            // widest of those lines decides.
            line.setLineWidth(1e6);
            widest = std::max(widest, line.naturalTextWidth());
        }
        layout.endLayout();
        // A point of slack: laid out again at exactly its natural width, a line may still break.
        return std::ceil(widest) + 1;
    }

    void paint(QPainter &painter, QPointF topLeft) const override
    {
        // Without a measure() call there are no lines yet, so nothing is drawn.
        if (!m_layout)
            return;
        painter.setPen(Qt::black);
        m_layout->draw(&painter, topLeft);
    }

private:
    QString m_content;
    QFont m_font;
    Align m_align;
    std::unique_ptr<QTextLayout> m_layout;
};

class PdfSpacer final : public Element
{
public:
    explicit PdfSpacer(qreal height)
        : m_fixed(height) { }
    qreal measure(qreal width) override
    {
        m_width = width;
        m_height = m_fixed;
        return m_height;
    }
    void paint(QPainter &, QPointF) const override { }

private:
    qreal m_fixed;
};

class PdfFilledBox final : public Element
{
public:
    PdfFilledBox(qreal height, QColor color)
        : m_fixed(height), m_color(color) { }
    qreal measure(qreal width) override
    {
        m_width = width;
        m_height = m_fixed;
        return m_height;
    }
    void paint(QPainter &painter, QPointF topLeft) const override
    {
        // Fills the whole width granted by the last measure(), so the parent decides how wide the
        // box becomes.
        painter.fillRect(QRectF(topLeft, QSizeF(m_width, m_height)), m_color);
    }

private:
    qreal m_fixed;
    QColor m_color;
};

// Adds space above and below only. The child gets the full width, which is why its natural width
// passes through unchanged.
class PdfPadded final : public Element
{
public:
    PdfPadded(ElementPtr child, qreal top, qreal bottom)
        : m_child(std::move(child)), m_top(top), m_bottom(bottom) { }
    qreal measure(qreal width) override
    {
        m_width = width;
        m_height = m_top + m_child->measure(width) + m_bottom;
        return m_height;
    }
    qreal naturalWidth() const override { return m_child->naturalWidth(); }
    void paint(QPainter &painter, QPointF topLeft) const override
    {
        m_child->paint(painter, topLeft + QPointF(0, m_top));
    }

private:
    ElementPtr m_child;
    qreal m_top;
    qreal m_bottom;
};

// Stacks its children from top to bottom, each measured with the full width of the column.
class PdfColumn final : public Element
{
public:
    explicit PdfColumn(QList<ElementPtr> children)
        : m_children(std::move(children)) { }
    qreal measure(qreal width) override
    {
        m_width = width;
        m_height = 0;
        for (const ElementPtr &child : m_children)
            m_height += child->measure(width);
        return m_height;
    }
    qreal naturalWidth() const override
    {
        qreal widest = 0;
        for (const ElementPtr &child : m_children)
            widest = std::max(widest, child->naturalWidth());
        return widest;
    }
    void paint(QPainter &painter, QPointF topLeft) const override
    {
        qreal y = topLeft.y();
        for (const ElementPtr &child : m_children) {
            child->paint(painter, QPointF(topLeft.x(), y));
            // Uses the height the child stored in measure(), so painting repeats the same
            // stacking: children 20 and 30 high start at 0 and 20, and the column is 50 high.
            y += child->height();
        }
    }

private:
    QList<ElementPtr> m_children;
};

// Places children side by side. Fixed and fitted widths are settled first, and the flexible
// children then share what is left equally. For a width of 200 with children fixed 50, flexible,
// fitted 30, flexible, each flexible one gets (200 - 80) / 2 = 60, and the offsets are 0, 50, 110
// and 140.
class PdfRow final : public Element
{
public:
    PdfRow(QList<RowChild> children, CrossAlign cross)
        : m_children(std::move(children)), m_cross(cross) { }
    qreal measure(qreal width) override
    {
        m_width = width;
        QList<qreal> widths(m_children.size(), 0);
        qreal used = 0;
        int flexible = 0;
        for (qsizetype i = 0; i < m_children.size(); ++i) {
            const RowChild &c = m_children[i];
            if (c.sizing == RowChild::Sizing::fixed)
                widths[i] = c.fixedWidth;
            else if (c.sizing == RowChild::Sizing::fitted)
                widths[i] = std::min(c.element->naturalWidth(), width);
            else
                ++flexible;
            // A flexible child still has width 0 here and so adds nothing.
            used += widths[i];
        }
        // When the other children already fill the row, the flexible ones get width 0 rather than
        // a negative one. Nothing shrinks fixed or fitted children, so together they can reach
        // beyond the row's width.
        const qreal share = flexible > 0 ? std::max<qreal>(0, width - used) / flexible : 0;
        m_offsets.clear();
        m_height = 0;
        qreal x = 0;
        for (qsizetype i = 0; i < m_children.size(); ++i) {
            if (m_children[i].sizing == RowChild::Sizing::flexible)
                widths[i] = share;
            m_offsets.append(x);
            x += widths[i];
            // The child is measured only now that its final width is known, because wrapped text
            // grows taller as it gets narrower. The tallest child sets the row height.
            m_height = std::max(m_height, m_children[i].element->measure(widths[i]));
        }
        return m_height;
    }
    qreal naturalWidth() const override
    {
        // With no width to divide, a flexible child counts with its natural width, like a fitted
        // one.
        qreal total = 0;
        for (const RowChild &c : m_children)
            total += c.sizing == RowChild::Sizing::fixed ? c.fixedWidth : c.element->naturalWidth();
        return total;
    }
    void paint(QPainter &painter, QPointF topLeft) const override
    {
        for (qsizetype i = 0; i < m_children.size(); ++i) {
            const Element &child = *m_children[i].element;
            // Centring needs the final row height, so it happens here: a child 10 high in a row 40
            // high moves down by 15. Otherwise children sit at the top.
            const qreal dy = m_cross == CrossAlign::center ? (m_height - child.height()) / 2 : 0;
            child.paint(painter, topLeft + QPointF(m_offsets[i], dy));
        }
    }

private:
    QList<RowChild> m_children;
    CrossAlign m_cross;
    QList<qreal> m_offsets;
};

// Shows a horizontal slice of its child. With offset 100 and height 50, the part of the child from
// 100 to 150 appears at the top of the band.
class PdfClippedBand final : public Element
{
public:
    PdfClippedBand(ElementPtr child, qreal offset, qreal height)
        : m_child(std::move(child)), m_offset(offset), m_band(height)
    {
    }
    qreal measure(qreal width) override
    {
        m_width = width;
        // The child's height is ignored, but the call is needed: it prepares the layout that
        // paint() draws.
        m_child->measure(width);
        m_height = m_band;
        return m_height;
    }
    void paint(QPainter &painter, QPointF topLeft) const override
    {
        painter.save();
        // Intersecting keeps a band inside another band within the outer one's clip; save() and
        // restore() keep the clip from affecting elements painted later.
        painter.setClipRect(QRectF(topLeft, QSizeF(m_width, m_height)), Qt::IntersectClip);
        m_child->paint(painter, topLeft - QPointF(0, m_offset));
        painter.restore();
    }

private:
    ElementPtr m_child;
    qreal m_offset;
    qreal m_band;
};

QPageSize pdfPageSize(const PageFormat &format)
{
    // ExactMatch keeps the computed size; a fuzzy match could replace it with a standard paper
    // size that is nearly the same.
    return QPageSize(QSizeF(format.width, format.height), QPageSize::Point, QString(), QPageSize::ExactMatch);
}

} // namespace

Element::~Element() = default;

QString receiptFontFamily()
{
    // The static registers the font on the first call only; later calls reuse the family name.
    static const QString family = registerPdfFont(QStringLiteral(":/korvelin/receipt-fonts/LiberationSans-Bold.ttf"), QStringLiteral("Liberation Sans"));
    return family;
}

QString fallbackFontFamily()
{
    static const QString family = registerPdfFont(QStringLiteral(":/korvelin/receipt-fonts/Inter-Bold.otf"), QStringLiteral("Inter"));
    return family;
}

ElementPtr text(const QString &content, const TextStyle &style, Align align)
{
    return std::make_shared<PdfText>(content, style, align);
}

ElementPtr spacer(qreal height)
{
    return std::make_shared<PdfSpacer>(height);
}

ElementPtr filledBox(qreal height, const QColor &color)
{
    return std::make_shared<PdfFilledBox>(height, color);
}

ElementPtr padded(ElementPtr child, qreal top, qreal bottom)
{
    return std::make_shared<PdfPadded>(std::move(child), top, bottom);
}

ElementPtr column(QList<ElementPtr> children)
{
    return std::make_shared<PdfColumn>(std::move(children));
}

ElementPtr clippedBand(ElementPtr child, qreal offset, qreal height)
{
    return std::make_shared<PdfClippedBand>(std::move(child), offset, height);
}

ElementPtr row(QList<RowChild> children, CrossAlign cross)
{
    return std::make_shared<PdfRow>(std::move(children), cross);
}

// The height passed in `format` is replaced by one that fits the content. Measurements live in the
// elements, so an element used on several pages needs the same width on each: the last measure()
// wins when save() paints. Use the returned reference before adding another page, as it points
// into m_pages.
const PageFormat &Document::addPage(PageFormat format, ElementPtr content)
{
    const qreal contentWidth = format.width - format.marginLeft - format.marginRight;
    const qreal contentHeight = content->measure(contentWidth);
    // Whole points, without turning a rounding error of the text metrics into an extra point.
    format.height = std::ceil(contentHeight + format.marginTop + format.marginBottom - 1e-3);
    m_pages.append({format, std::move(content)});
    return m_pages.last().format;
}

QByteArray Document::save() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope ends the painter and the writer before `bytes` is returned, so the PDF
        // is complete by then.
        QPdfWriter writer(&buffer);
        // At 72 dpi one painter unit is one point, the unit used for measuring.
        writer.setResolution(72);
        writer.setCreator(QStringLiteral("Korvelin Admin"));
        // Set before begin(), which already starts the first page; the loop therefore calls
        // newPage() only from the second page on.
        if (!m_pages.isEmpty())
            writer.setPageSize(pdfPageSize(m_pages.first().format));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        QPainter painter;
        if (!painter.begin(&writer))
            throw std::runtime_error("The PDF writer could not start.");
        for (qsizetype i = 0; i < m_pages.size(); ++i) {
            const Page &page = m_pages[i];
            if (i > 0) {
                // The size has to be set before newPage(), as it applies to the page started next.
                writer.setPageSize(pdfPageSize(page.format));
                writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
                if (!writer.newPage())
                    throw std::runtime_error("The PDF writer could not add a page.");
            }
            // The writer's own margins are zero, so the page margins come in here, as the offset
            // of the content.
            page.content->paint(painter, QPointF(page.format.marginLeft, page.format.marginTop));
        }
        painter.end();
    }
    return bytes;
}

} // namespace pdf
