#include "support/test_registry.h"

#include "widgets/card_paint.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTest>

#include <cstdlib>

namespace {

// Soft shadow layers around a card, as the page frames draw them: they reach 8 px out and
// run 2 px low.
void cardPaintShadows(QPainter &p, const QRectF &card, double radius)
{
    p.setPen(Qt::NoPen);
    for (int i = 8; i >= 1; --i) {
        p.setBrush(QColor(15, 23, 42, 4));
        p.drawRoundedRect(card.adjusted(-i, -i + 2, i, i + 2), radius + i, radius + i);
    }
}

// Paints the shadows and an opaque card over them, directly or through the stretched shadow.
QImage cardPaintPicture(const QRectF &card, double radius, double scale, bool stretched)
{
    QImage image(420, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xF8, 0xF9, 0xFA));
    QPainter p(&image);
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    if (stretched) {
        CardPaint::drawShadow(p, card, 10, int(radius) + 12, QStringLiteral("test-%1").arg(radius),
                              [radius](QPainter &painter, const QRectF &face) { cardPaintShadows(painter, face, radius); });
    } else {
        cardPaintShadows(p, card, radius);
    }
    QLinearGradient shade(card.topLeft(), card.bottomLeft());
    shade.setColorAt(0, Qt::white);
    shade.setColorAt(1, QColor(0xE0, 0xE4, 0xEE));
    p.setPen(QPen(QColor(0xE5, 0xE7, 0xEB), 1));
    p.setBrush(shade);
    p.drawRoundedRect(card, radius, radius);
    return image;
}

int cardPaintLargestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *ra = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *rb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            largest = std::max({largest, std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                                std::abs(qBlue(ra[x]) - qBlue(rb[x])), std::abs(qAlpha(ra[x]) - qAlpha(rb[x]))});
        }
    }
    return largest;
}

} // namespace

class CardPaintTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void stretchedShadowMatches_data();
    void stretchedShadowMatches();
    void roundedFaceMatches_data();
    void roundedFaceMatches();
    void gradientFaceMatches_data();
    void gradientFaceMatches();
};

void CardPaintTest::stretchedShadowMatches_data()
{
    QTest::addColumn<QRectF>("card");
    QTest::addColumn<double>("radius");
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("tolerance");
    // Layers blended onto a clear image and then onto the page round differently by a level.
    QTest::newRow("half-pixel edges") << QRectF(20.5, 15.5, 360, 240) << 24.0 << 1.0 << 1;
    QTest::newRow("whole pixels") << QRectF(12, 10, 390, 270) << 16.0 << 1.0 << 1;
    QTest::newRow("odd fractions") << QRectF(9.3, 11.7, 281.4, 197.9) << 20.0 << 1.0 << 1;
    QTest::newRow("second size, same look") << QRectF(20.5, 15.5, 250, 180) << 24.0 << 1.0 << 1;
    QTest::newRow("too small to stretch: drawn in full") << QRectF(30.5, 30.5, 70, 60) << 24.0 << 1.0 << 0;
    QTest::newRow("scaled painter: drawn in full") << QRectF(10.5, 10.5, 160, 120) << 20.0 << 1.5 << 0;
}

void CardPaintTest::stretchedShadowMatches()
{
    QFETCH(QRectF, card);
    QFETCH(double, radius);
    QFETCH(double, scale);
    QFETCH(int, tolerance);
    const QImage full = cardPaintPicture(card, radius, scale, false);
    const QImage stretched = cardPaintPicture(card, radius, scale, true);
    QVERIFY2(cardPaintLargestDifference(full, stretched) <= tolerance,
             qPrintable(QString::number(cardPaintLargestDifference(full, stretched))));
}

void CardPaintTest::roundedFaceMatches_data()
{
    QTest::addColumn<QRectF>("face");
    QTest::addColumn<double>("radius");
    QTest::addColumn<double>("penWidth");
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<double>("scale");
    QTest::newRow("card, half-pixel edges") << QRectF(20.5, 15.5, 360, 240) << 20.0 << 1.0 << QColor(Qt::white) << 1.0;
    QTest::newRow("odd fractions") << QRectF(9.3, 11.7, 281.4, 197.9) << 14.0 << 1.0 << QColor(Qt::white) << 1.0;
    QTest::newRow("translucent fill") << QRectF(10.5, 10.5, 300, 52) << 14.0 << 1.0 << QColor(245, 180, 0, 46)
                                      << 1.0;
    QTest::newRow("pill: height drawn as it is") << QRectF(40.75, 30.75, 140.5, 34.5) << 18.0 << 1.5
                                                 << QColor(Qt::white) << 1.0;
    QTest::newRow("no pen") << QRectF(15, 12, 200, 120) << 10.0 << 0.0 << QColor(0xF3, 0xF4, 0xF6) << 1.0;
    QTest::newRow("too small on both axes") << QRectF(30.5, 30.5, 20, 14) << 7.0 << 1.0 << QColor(Qt::white) << 1.0;
    QTest::newRow("scaled painter: drawn in full") << QRectF(10.5, 10.5, 160, 120) << 20.0 << 1.0
                                                   << QColor(Qt::white) << 1.5;
}

// A face drawn from its cached corners and stretched runs must match the rounded rectangle
// it stands for, on any background, for cards, drawer rows and pills alike.
void CardPaintTest::roundedFaceMatches()
{
    QFETCH(QRectF, face);
    QFETCH(double, radius);
    QFETCH(double, penWidth);
    QFETCH(QColor, fill);
    QFETCH(double, scale);
    const QPen pen = penWidth > 0 ? QPen(QColor(0xE5, 0xE7, 0xEB), penWidth) : QPen(Qt::NoPen);
    const auto picture = [&](bool sliced) {
        QImage image(420, 300, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        // A background that changes along both axes shows any slice drawn in the wrong place.
        QLinearGradient ground(0, 0, 420, 300);
        ground.setColorAt(0, QColor(0xF8, 0xF9, 0xFA));
        ground.setColorAt(1, QColor(0x30, 0x60, 0x90));
        p.fillRect(image.rect(), ground);
        p.scale(scale, scale);
        p.setRenderHint(QPainter::Antialiasing);
        if (sliced) {
            CardPaint::drawRoundedFace(p, face, radius, pen, fill);
        } else {
            p.setPen(pen);
            p.setBrush(fill);
            p.drawRoundedRect(face, radius, radius);
        }
        return image;
    };
    const QImage plain = picture(false);
    // Edge pixels blended onto a clear image and then onto the ground round differently by up
    // to two levels. Twice, so the second draw comes from the cache.
    for (int round = 0; round < 2; ++round) {
        const QImage sliced = picture(true);
        QVERIFY2(cardPaintLargestDifference(plain, sliced) <= 2,
                 qPrintable(QString::number(cardPaintLargestDifference(plain, sliced))));
    }
}

void CardPaintTest::gradientFaceMatches_data()
{
    QTest::addColumn<QRectF>("face");
    QTest::addColumn<double>("radius");
    QTest::addColumn<double>("scale");
    QTest::newRow("page panel, half-pixel edges") << QRectF(20.5, 15.5, 360, 260) << 24.0 << 1.0;
    QTest::newRow("same width, other height") << QRectF(20.5, 15.5, 360, 200) << 24.0 << 1.0;
    QTest::newRow("odd fractions") << QRectF(9.3, 11.7, 281.4, 197.9) << 20.0 << 1.0;
    QTest::newRow("too narrow: drawn in full") << QRectF(30.5, 30.5, 30, 200) << 14.0 << 1.0;
    QTest::newRow("scaled painter: drawn in full") << QRectF(10.5, 10.5, 160, 120) << 20.0 << 1.5;
}

// A face whose fill fades from top to bottom must match the rounded rectangle at every row,
// and a face of the same size in other colours must not be drawn from the first one's strip.
void CardPaintTest::gradientFaceMatches()
{
    QFETCH(QRectF, face);
    QFETCH(double, radius);
    QFETCH(double, scale);
    const QPen pen(QColor(0xE5, 0xE7, 0xEB), 1);
    const auto picture = [&](const QColor &end, bool sliced) {
        QImage image(420, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(0xF1, 0xF3, 0xF6));
        QPainter p(&image);
        p.scale(scale, scale);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(face.topLeft(), face.bottomLeft());
        fill.setColorAt(0, Qt::white);
        fill.setColorAt(1, end);
        if (sliced) {
            CardPaint::drawRoundedFace(p, face, radius, pen, fill);
        } else {
            p.setPen(pen);
            p.setBrush(fill);
            p.drawRoundedRect(face, radius, radius);
        }
        return image;
    };
    for (const QColor &end : {QColor(0x40, 0x70, 0xA0), QColor(0xC0, 0x30, 0x20), QColor(0x40, 0x70, 0xA0)}) {
        const int difference = cardPaintLargestDifference(picture(end, false), picture(end, true));
        QVERIFY2(difference <= 2, qPrintable(QString::number(difference)));
    }
}

KORVELIN_TEST(CardPaintTest)
#include "card_paint_test.moc"
