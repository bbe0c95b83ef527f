/*
 * Paints card shadows and rounded faces from small images that are rendered once, cached and then
 * cut into a start, one stretched middle line and an end on each axis. Each public method first
 * checks whether stretching can give the same pixels and otherwise paints directly. Then it builds
 * a small shape with the same pixel fractions as the real one, looks it up under a key of what
 * shapes its pixels, and draws the slices at whole-pixel positions. The caches are function
 * statics without a lock, so calls have to come from one thread.
 */
#include "widgets/card_paint.h"

#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Entries the shadow cache holds before it is emptied as a whole; the solid face cache allows four
// times as many, 256.
constexpr int kCardPaintCacheLimit = 64;

// One piece of one axis: `source` counts pixels in the small image, `target` is a position in the
// painter's coordinates.
struct CardPaintSpan {
    int source;
    int target;
    int sourceLength;
    int targetLength;
};

// The three spans of one axis: the start as it is, one middle line stretched, the end as it is.
std::array<CardPaintSpan, 3> cardPaintSpans(int start, int smallLength, int bigLength)
{
    // The three targets always add up to `bigLength`. With start 5, small 21 and big 100, head and
    // tail are 10 and the stretch is 80, so the pieces start at 5, 15 and 95 and end at 105. Equal
    // lengths give a stretch of 1, which copies the axis unchanged.
    const int head = smallLength / 2;
    const int stretch = bigLength - smallLength + 1;
    const int tail = smallLength - head - 1;
    return {CardPaintSpan{0, start, head, head}, CardPaintSpan{head, start + head, 1, stretch},
            CardPaintSpan{head + 1, start + head + stretch, tail, tail}};
}

bool cardPaintWholePixels(const QPainter &painter)
{
    // Slices land exactly on device pixels only under a translation by whole numbers. A scale or
    // an offset such as 0.5 would resample the image and blur its antialiased edges.
    const QTransform device = painter.deviceTransform();
    return device.type() <= QTransform::TxTranslate && device.dx() == std::floor(device.dx())
        && device.dy() == std::floor(device.dy());
}

// A solid pen of some width, or none: the pens the cut-and-stretch faces draw as they are.
bool cardPaintPlainPen(const QPen &border)
{
    // A dashed or textured border varies along the side, so one stretched line could not stand for
    // it. The cache keys also record just the pen's width and colour.
    return border.style() == Qt::NoPen
        || (border.style() == Qt::SolidLine && border.brush().style() == Qt::SolidPattern && !border.isCosmetic()
            && border.widthF() > 0);
}

// The face as Qt draws it, where cutting and stretching would not give the same pixels.
void cardPaintPlainFace(QPainter &painter, const QRectF &face, double radius, const QPen &border, const QBrush &fill)
{
    painter.save();
    painter.setPen(border);
    painter.setBrush(fill);
    painter.drawRoundedRect(face, radius, radius);
    painter.restore();
}

// Draws `image`, made for a card of another length on either axis, over `x0, y0, bigWidth,
// bigHeight`: its start and end as they are and its middle line stretched; the middle cell
// only with `middle`.
void cardPaintSlices(QPainter &painter, const QImage &image, int x0, int y0, int bigWidth, int bigHeight,
                     bool middle)
{
    const auto columns = cardPaintSpans(x0, image.width(), bigWidth);
    const auto rows = cardPaintSpans(y0, image.height(), bigHeight);
    painter.save();
    // Without smoothing the one-pixel line is repeated as it is, not blended with its neighbours.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            if (r == 1 && c == 1 && !middle)
                continue;
            const CardPaintSpan &col = columns[size_t(c)];
            const CardPaintSpan &row = rows[size_t(r)];
            // A very short image leaves empty pieces: a length of 1 has neither head nor tail.
            if (col.targetLength <= 0 || row.targetLength <= 0 || col.sourceLength <= 0 || row.sourceLength <= 0)
                continue;
            painter.drawImage(QRect(col.target, row.target, col.targetLength, row.targetLength), image,
                              QRect(col.source, row.source, col.sourceLength, row.sourceLength));
        }
    }
    painter.restore();
}

} // namespace

// The caller must paint an opaque face over the card afterwards, because the middle cell is left
// unpainted. `layers` runs only on a cache miss or on the direct path, so `style` has to differ
// whenever its painting would, for example for another shadow colour.
void CardPaint::drawShadow(QPainter &painter, const QRectF &card, int reach, int corner, const QString &style,
                           const std::function<void(QPainter &, const QRectF &)> &layers)
{
    const bool wholePixels = cardPaintWholePixels(painter);
    // The small card keeps the big one's corners and pixel fractions, with straight sides
    // long enough to hold one middle line between the corners.
    const int side = 2 * (corner + 2) + 2;
    // Below this size the corners would leave no straight line to stretch. A corner of 10 gives a
    // side of 26, so a card narrower or lower than 27 is painted directly.
    if (!wholePixels || card.width() < side + 1 || card.height() < side + 1) {
        layers(painter, card);
        return;
    }
    // The extra pixel holds the partly covered edge that a fractional position produces.
    const int pad = reach + 1;
    const double fx = card.x() - std::floor(card.x());
    const double fy = card.y() - std::floor(card.y());
    const double fw = card.width() - std::floor(card.width());
    const double fh = card.height() - std::floor(card.height());
    // Equal fractions make the edges antialias alike. A card at x 10.25 with width 200.5, reach 12
    // and corner 10 becomes a small one at 13.25 with width 26.5.
    const QRectF small(pad + fx, pad + fy, side + fw, side + fh);
    const int smallWidth = int(std::ceil(small.right() + pad));
    const int smallHeight = int(std::ceil(small.bottom() + pad));

    static QHash<QString, QImage> cache;
    // The image size follows from reach, corner and the fractions, so the card's whole size stays
    // out of the key and cards of many sizes share one image. Render hints belong in it because
    // antialiasing changes the pixels.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                            .arg(style)
                            .arg(reach)
                            .arg(corner)
                            .arg(fx)
                            .arg(fy)
                            .arg(fw)
                            .arg(fh)
                            .arg(int(painter.renderHints()));
    auto found = cache.constFind(key);
    if (found == cache.constEnd()) {
        if (cache.size() >= kCardPaintCacheLimit)
            cache.clear();
        QImage image(smallWidth, smallHeight, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter ip(&image);
        ip.setRenderHints(painter.renderHints());
        layers(ip, small);
        ip.end();
        found = cache.insert(key, image);
    }
    const QImage &image = found.value();

    // The image's origin lies `pad` before the card's whole-pixel corner, matching the small card
    // at `pad + fx`. For the card at 10.25 above it is 10 - 13 = -3.
    const int x0 = int(std::floor(card.x())) - pad;
    const int y0 = int(std::floor(card.y())) - pad;
    // The middle lies under the card's opaque face.
    cardPaintSlices(painter, image, x0, y0, int(std::ceil(card.right() + pad)) - x0,
                    int(std::ceil(card.bottom() + pad)) - y0, false);
}

void CardPaint::drawRoundedFace(QPainter &painter, const QRectF &face, double radius, const QPen &border,
                                const QColor &fill)
{
    const bool plainPen = cardPaintPlainPen(border);
    // Modes other than source-over would also act on the image's transparent pixels outside the
    // rounded corners, which a directly drawn shape leaves alone.
    if (!plainPen || !cardPaintWholePixels(painter) || painter.compositionMode() != QPainter::CompositionMode_SourceOver
        || radius < 0 || !face.isValid()) {
        cardPaintPlainFace(painter, face, radius, border, fill);
        return;
    }
    const double penWidth = border.style() == Qt::NoPen ? 0 : border.widthF();
    // Half of the border lies outside the face, so the image needs that much room plus a pixel for
    // antialiasing: a pen of 1 gives a pad of 2.
    const int pad = int(std::ceil(penWidth / 2)) + 1;
    const int corner = int(std::ceil(radius + penWidth)) + 1;
    // An axis shorter than two corners and a middle line is drawn at its own length.
    const int side = 2 * (corner + 2) + 2;
    const double fx = face.x() - std::floor(face.x());
    const double fy = face.y() - std::floor(face.y());
    // Each axis decides for itself. With radius 8 and pen 1 the side is 26, so a chip 200 wide and
    // 24 high is stretched across only and keeps its height of 24 in the image.
    const bool sliceX = face.width() >= side + 1;
    const bool sliceY = face.height() >= side + 1;
    const double smallW = sliceX ? side + (face.width() - std::floor(face.width())) : face.width();
    const double smallH = sliceY ? side + (face.height() - std::floor(face.height())) : face.height();
    const QRectF small(pad + fx, pad + fy, smallW, smallH);
    const int smallWidth = int(std::ceil(small.right() + pad));
    const int smallHeight = int(std::ceil(small.bottom() + pad));

    static QHash<QString, QImage> cache;
    // A stretched axis enters the key as side plus fraction, so widths 200 and 340 share an entry;
    // an axis drawn at its own length enters in full.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                            .arg(radius)
                            .arg(penWidth)
                            .arg(border.style() == Qt::NoPen ? 0u : border.color().rgba())
                            .arg(fill.rgba())
                            .arg(fx)
                            .arg(fy)
                            .arg(smallW)
                            .arg(smallH)
                            .arg(int(painter.renderHints()));
    auto found = cache.constFind(key);
    if (found == cache.constEnd()) {
        // Clearing invalidates `found`, which the insert below sets again before it is read.
        if (cache.size() >= 4 * kCardPaintCacheLimit)
            cache.clear();
        QImage image(smallWidth, smallHeight, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter ip(&image);
        ip.setRenderHints(painter.renderHints());
        ip.setPen(border);
        ip.setBrush(fill);
        ip.drawRoundedRect(small, radius, radius);
        ip.end();
        found = cache.insert(key, image);
    }
    const QImage &image = found.value();
    const int x0 = int(std::floor(face.x())) - pad;
    const int y0 = int(std::floor(face.y())) - pad;
    const int bigWidth = int(std::ceil(face.right() + pad)) - x0;
    const int bigHeight = int(std::ceil(face.bottom() + pad)) - y0;
    // With both axes stretched the middle cell is plain inside, filled without the image.
    const bool plainMiddle = sliceX && sliceY;
    cardPaintSlices(painter, image, x0, y0, bigWidth, bigHeight, !plainMiddle);
    // The fill uses the same spans as the slices, so it meets them without gap or overlap. The
    // slices skipped this cell, which matters for a translucent fill: painted twice, it would come
    // out denser.
    if (plainMiddle && fill.alpha() > 0) {
        const auto columns = cardPaintSpans(x0, smallWidth, bigWidth);
        const auto rows = cardPaintSpans(y0, smallHeight, bigHeight);
        painter.fillRect(QRect(columns[1].target, rows[1].target, columns[1].targetLength, rows[1].targetLength),
                         fill);
    }
}

void CardPaint::drawRoundedFace(QPainter &painter, const QRectF &face, double radius, const QPen &border,
                                const QLinearGradient &fill)
{
    const bool plainPen = cardPaintPlainPen(border);
    // A gradient that also changes from left to right could not be stretched across, and other
    // coordinate modes would tie it to the narrower strip's own box.
    const bool vertical = fill.start().x() == fill.finalStop().x() && fill.coordinateMode() == QGradient::LogicalMode;
    const double penWidth = border.style() == Qt::NoPen ? 0 : border.widthF();
    const int pad = int(std::ceil(penWidth / 2)) + 1;
    const int corner = int(std::ceil(radius + penWidth)) + 1;
    const int side = 2 * (corner + 2) + 2;
    // The height is not stretched but must still keep the top and bottom corners apart, so that
    // the middle column has a plain inside.
    if (!plainPen || !vertical || !cardPaintWholePixels(painter)
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver || radius < 0 || !face.isValid()
        || face.width() < side + 1 || face.height() < 2 * corner + 2) {
        cardPaintPlainFace(painter, face, radius, border, fill);
        return;
    }
    const int x0 = int(std::floor(face.x())) - pad;
    const int y0 = int(std::floor(face.y())) - pad;
    const int bigWidth = int(std::ceil(face.right() + pad)) - x0;
    const int bigHeight = int(std::ceil(face.bottom() + pad)) - y0;
    const double smallW = side + (face.width() - std::floor(face.width()));
    const int smallWidth = int(std::ceil(face.x() - x0 + smallW + pad));

    // Stops and spread become text so that two gradients share a strip only when their colours and
    // positions agree.
    QString stops;
    for (const QGradientStop &stop : fill.stops())
        stops += QString::number(stop.first) + u':' + QString::number(stop.second.rgba()) + u',';
    static QHash<QString, QImage> cache;
    // Vertical positions are taken relative to `y0`, so a card that merely moves by whole pixels
    // finds its strip again: a gradient from 10 to 60 with `y0` 8 gives 2 and 52, and so does one
    // from 110 to 160 with `y0` 108.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10|%11")
                            .arg(radius)
                            .arg(penWidth)
                            .arg(border.style() == Qt::NoPen ? 0u : border.color().rgba())
                            .arg(face.x() - x0)
                            .arg(face.y() - y0)
                            .arg(smallW)
                            .arg(face.height())
                            .arg(fill.start().y() - y0)
                            .arg(fill.finalStop().y() - y0)
                            .arg(stops + QString::number(int(fill.spread())))
                            .arg(int(painter.renderHints()));
    auto found = cache.constFind(key);
    if (found == cache.constEnd()) {
        // Strips are as tall as their faces, and each new height makes another one, so just eight
        // are kept.
        if (cache.size() >= 8)
            cache.clear();
        // The strip is the face at its own height, only narrower; drawn where the face is, so
        // the gradient meets each row as it will on the page.
        QImage image(smallWidth, bigHeight, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter ip(&image);
        ip.setRenderHints(painter.renderHints());
        ip.translate(-x0, -y0);
        ip.setPen(border);
        ip.setBrush(fill);
        ip.drawRoundedRect(QRectF(face.x(), face.y(), smallW, face.height()), radius, radius);
        ip.end();
        found = cache.insert(key, image);
    }
    const QImage &image = found.value();
    const auto columns = cardPaintSpans(x0, smallWidth, bigWidth);
    for (const size_t c : {size_t(0), size_t(2)}) {
        const CardPaintSpan &col = columns[c];
        if (col.targetLength > 0)
            painter.drawImage(QPoint(col.target, y0), image, QRect(col.source, 0, col.sourceLength, bigHeight));
    }
    // Between the corners a column holds the top edge, the plain inside and the bottom edge:
    // only the edges come from the strip, stretched; the inside is filled as the face fills it.
    const CardPaintSpan &middle = columns[1];
    // Rows of the strip that the border does not touch. A face from 10 to 60 with a pen of 1 has
    // `y0` 8 and a strip of 54 rows: rows 0 to 2 are the top edge, 51 to 53 the bottom edge, and 3
    // to 50 the inside.
    const int insideTop = int(std::ceil(face.top() + penWidth / 2)) - y0;
    const int insideBottom = int(std::floor(face.bottom() - penWidth / 2)) - y0;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(middle.target, y0, middle.targetLength, insideTop), image,
                      QRect(middle.source, 0, 1, insideTop));
    painter.drawImage(QRect(middle.target, y0 + insideBottom, middle.targetLength, bigHeight - insideBottom), image,
                      QRect(middle.source, insideBottom, 1, bigHeight - insideBottom));
    painter.restore();
    // The gradient is in the painter's own coordinates, so the fill continues the colours of the
    // corner columns row by row.
    if (insideBottom > insideTop)
        painter.fillRect(QRect(middle.target, y0 + insideTop, middle.targetLength, insideBottom - insideTop), fill);
}
