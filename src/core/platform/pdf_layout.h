#pragma once

#include "app_export.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QPainter;

// A small measure-then-paint layout over QPdfWriter + QPainter. All lengths are PDF points and
// text is measured at 72 dpi, so a length in the layout is a length on the page. Every element is
// measured for a width first (which gives its height and its box), so a page's fitted height is
// known before the writer is told the page size.
namespace pdf {

// The receipt faces, registered once from the bundled fonts (needs a QGuiApplication).
APP_EXPORT QString receiptFontFamily();  // Liberation Sans (bold)
APP_EXPORT QString fallbackFontFamily(); // Inter (bold)

struct APP_EXPORT TextStyle {
    qreal size = 10;
    bool strikeOut = false;
    // Face first, then faces for characters it lacks; empty = receiptFontFamily().
    QStringList families;
};

class APP_EXPORT Element
{
public:
    virtual ~Element();
    // Lays the element out at `width` and gives its height.
    virtual qreal measure(qreal width) = 0;
    // The width it needs when nothing wraps (a row's fitted children).
    virtual qreal naturalWidth() const { return 0; }
    // Draws at `topLeft` as last measured.
    virtual void paint(QPainter &painter, QPointF topLeft) const = 0;

    qreal width() const { return m_width; }
    qreal height() const { return m_height; }

protected:
    qreal m_width = 0;
    qreal m_height = 0;
};

using ElementPtr = std::shared_ptr<Element>;

enum class Align { left,
                   center };
enum class CrossAlign { top,
                        center };

// Wrapped text; "\n" breaks the line.
APP_EXPORT ElementPtr text(const QString &content, const TextStyle &style, Align align = Align::left);
APP_EXPORT ElementPtr spacer(qreal height);
// A box across the full width, `height` high, filled with `color`.
APP_EXPORT ElementPtr filledBox(qreal height, const QColor &color = Qt::black);
// `child` with empty space above and below.
APP_EXPORT ElementPtr padded(ElementPtr child, qreal top, qreal bottom);
APP_EXPORT ElementPtr column(QList<ElementPtr> children);
// The band of `child` that starts `offset` below its top, `height` tall, clipped to it.
APP_EXPORT ElementPtr clippedBand(ElementPtr child, qreal offset, qreal height);

// One child of a row: flexible children share the width left by the others; fitted children take
// their natural width; fixed children exactly `fixedWidth`.
struct APP_EXPORT RowChild {
    enum class Sizing { flexible,
                        fitted,
                        fixed };
    ElementPtr element;
    Sizing sizing = Sizing::flexible;
    qreal fixedWidth = 0;

    static RowChild flex(ElementPtr e) { return {std::move(e), Sizing::flexible, 0}; }
    static RowChild fit(ElementPtr e) { return {std::move(e), Sizing::fitted, 0}; }
    static RowChild fixed(ElementPtr e, qreal w) { return {std::move(e), Sizing::fixed, w}; }
    static RowChild gap(qreal w) { return {spacer(0), Sizing::fixed, w}; }
};
APP_EXPORT ElementPtr row(QList<RowChild> children, CrossAlign cross = CrossAlign::top);

struct APP_EXPORT PageFormat {
    qreal width = 0;
    qreal height = 0; // the fitted height once laid out
    qreal marginLeft = 0;
    qreal marginTop = 0;
    qreal marginRight = 0;
    qreal marginBottom = 0;

    bool operator==(const PageFormat &other) const = default;
};

// A page of `format.width`; its height is the content's plus the top and bottom margins, rounded
// up to whole points (the writer's page sizes are whole points).
struct APP_EXPORT Page {
    PageFormat format;
    ElementPtr content;
};

class APP_EXPORT Document
{
public:
    // Lays the page out at once: its finished format is known when this returns.
    const PageFormat &addPage(PageFormat format, ElementPtr content);
    const QList<Page> &pages() const { return m_pages; }
    // The PDF bytes of every page in order. Throws std::runtime_error when the writer fails.
    QByteArray save() const;

private:
    QList<Page> m_pages;
};

} // namespace pdf
