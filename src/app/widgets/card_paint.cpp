#include "widgets/card_paint.h"

#include <QHash>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int kCardPaintCacheLimit = 64;

struct CardPaintSpan {
    int source;
    int target;
    int sourceLength;
    int targetLength;
};

// The three spans of one axis: the start as it is, one middle line stretched, the end as it is.
std::array<CardPaintSpan, 3> cardPaintSpans(int start, int smallLength, int bigLength)
{
    const int head = smallLength / 2;
    const int stretch = bigLength - smallLength + 1;
    const int tail = smallLength - head - 1;
    return {CardPaintSpan{0, start, head, head}, CardPaintSpan{head, start + head, 1, stretch},
            CardPaintSpan{head + 1, start + head + stretch, tail, tail}};
}

} // namespace

void CardPaint::drawShadow(QPainter &painter, const QRectF &card, int reach, int corner, const QString &style,
                           const std::function<void(QPainter &, const QRectF &)> &layers)
{
    const QTransform device = painter.deviceTransform();
    const bool wholePixels = device.type() <= QTransform::TxTranslate && device.dx() == std::floor(device.dx())
        && device.dy() == std::floor(device.dy());
    // The small card keeps the big one's corners and pixel fractions, with straight sides
    // long enough to hold one middle line between the corners.
    const int side = 2 * (corner + 2) + 2;
    if (!wholePixels || card.width() < side + 1 || card.height() < side + 1) {
        layers(painter, card);
        return;
    }
    const int pad = reach + 1;
    const double fx = card.x() - std::floor(card.x());
    const double fy = card.y() - std::floor(card.y());
    const double fw = card.width() - std::floor(card.width());
    const double fh = card.height() - std::floor(card.height());
    const QRectF small(pad + fx, pad + fy, side + fw, side + fh);
    const int smallWidth = int(std::ceil(small.right() + pad));
    const int smallHeight = int(std::ceil(small.bottom() + pad));

    static QHash<QString, QImage> cache;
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

    const int x0 = int(std::floor(card.x())) - pad;
    const int y0 = int(std::floor(card.y())) - pad;
    const int bigWidth = int(std::ceil(card.right() + pad)) - x0;
    const int bigHeight = int(std::ceil(card.bottom() + pad)) - y0;
    const auto columns = cardPaintSpans(x0, smallWidth, bigWidth);
    const auto rows = cardPaintSpans(y0, smallHeight, bigHeight);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // The middle lies under the card's opaque face.
            if (r == 1 && c == 1)
                continue;
            const CardPaintSpan &col = columns[size_t(c)];
            const CardPaintSpan &row = rows[size_t(r)];
            if (col.targetLength <= 0 || row.targetLength <= 0 || col.sourceLength <= 0 || row.sourceLength <= 0)
                continue;
            painter.drawImage(QRect(col.target, row.target, col.targetLength, row.targetLength), image,
                              QRect(col.source, row.source, col.sourceLength, row.sourceLength));
        }
    }
    painter.restore();
}
