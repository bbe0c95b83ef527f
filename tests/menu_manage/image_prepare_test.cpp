/*
 * Checks the image presets on pictures drawn in memory: which inputs are refused and with what
 * message, what size comes out, and whether the bytes are returned as they were or encoded again.
 * presets_data() builds the inputs with bandedImage() and encoded(); presets() sends them through
 * runPreset() and inspects the result, down to the row filters that pngRowFilters() reads from the
 * PNG data. The remaining tests cover the crop ratio, colour next to transparent areas and the
 * message for a missing mobile picture.
 */
#include "support/coro_test.h"
#include "support/test_registry.h"

#include "utils/brand_logo_image_optimizer.h"
#include "utils/category_image_optimizer.h"
#include "utils/lossless_png_optimizer.h"
#include "utils/promotion_image_optimizer.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QTest>
#include <QtEndian>

// Lets the struct travel in a test data column; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(PromotionMobileImageState)

namespace {

// Three bands across: red, blue, green, the outer bands `edge` pixels wide.
QImage bandedImage(int w, int h, int edge)
{
    // RGB32 stores one 32-bit value per pixel, so a row can be written as QRgb. With edge 0
    // neither outer band has a pixel and the picture is plain blue; with w 1000 and edge 100, x 0
    // to 99 is red and 900 to 999 green.
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = x < edge ? qRgb(255, 0, 0) : x >= w - edge ? qRgb(0, 255, 0)
                                                                : qRgb(0, 0, 255);
    }
    return image;
}

// A quality of -1 leaves the choice to the format's writer. For PNG the value steers compression,
// not loss, and 100 means the least of it, which gives the loosely packed input.
QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    // A picture that cannot be encoded ends the whole run, so it is not mistaken for a refusal by
    // a preset.
    if (!writer.write(image))
        qFatal("could not encode a fixture");
    return bytes;
}

enum class Preset { category,
                    brand,
                    promotionThin,
                    promotionStandard,
                    web };

// Not a coroutine itself: it hands on the task of the chosen prepare function. The caller has to
// run that task inside its try block to catch a refusal.
QCoro::Task<QByteArray> runPreset(Preset preset, QByteArray bytes)
{
    switch (preset) {
    case Preset::category:
        return CategoryImageOptimizer::prepare(std::move(bytes));
    case Preset::brand:
        return BrandLogoImageOptimizer::prepare(std::move(bytes));
    case Preset::promotionThin:
        return PromotionImageOptimizer::prepare(std::move(bytes), true);
    case Preset::promotionStandard:
        return PromotionImageOptimizer::prepare(std::move(bytes), false);
    case Preset::web:
        break;
    }
    return PromotionImageOptimizer::prepareWeb(std::move(bytes));
}

// The filter byte of every row of a non-interlaced 8-bit PNG, read from its inflated IDAT data.
QList<int> pngRowFilters(const QByteArray &png)
{
    QList<int> filters;
    // An empty list stands for data that could not be read: no signature, another colour type or a
    // size that does not fit. presets() compares the count with the image height, so such a case
    // fails there.
    if (!LosslessPngOptimizer::hasPngSignature(png))
        return filters;
    // Chunks follow the 8-byte signature. Each has 4 bytes of length, 4 of type, the data and 4 of
    // checksum, so the next one starts 12 bytes plus the length further on.
    qsizetype at = 8;
    quint32 width = 0;
    quint32 height = 0;
    int channels = 0;
    QByteArray idat;
    while (at + 12 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        const QByteArray type = png.mid(at + 4, 4);
        const QByteArray data = png.mid(at + 8, length);
        if (type == "IHDR") {
            width = qFromBigEndian<quint32>(data.constData());
            height = qFromBigEndian<quint32>(data.constData() + 4);
            // Byte 9 of IHDR is the colour type: 6 is RGBA and 2 is RGB. Other types leave 0
            // channels and end in an empty list.
            channels = data.at(9) == 6 ? 4 : data.at(9) == 2 ? 3
                                                             : 0;
        } else if (type == "IDAT") {
            // One compressed stream may be spread over several IDAT chunks, so the pieces are
            // joined before inflating.
            idat += data;
        }
        at += 12 + qsizetype(length);
    }
    // A row is one filter byte followed by its pixels: 720 RGB pixels give 720 * 3 + 1 = 2161
    // bytes, so the filter of row 1 is at offset 2161.
    const quint32 stride = width * quint32(channels) + 1;
    // qUncompress expects the inflated size as four big-endian bytes in front of the zlib data,
    // and PNG does not store them.
    QByteArray prefixed(4, '\0');
    qToBigEndian<quint32>(stride * height, prefixed.data());
    const QByteArray raw = qUncompress(prefixed + idat);
    if (channels == 0 || raw.size() != qsizetype(stride * height))
        return filters;
    for (quint32 row = 0; row < height; ++row)
        filters.append(int(uchar(raw.at(qsizetype(row * stride)))));
    return filters;
}

} // namespace

class ImagePrepareTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A row has either an error text or an expected size. kept means that the output must equal
    // the input byte for byte, which calls for the right size and for bytes as encodePng() writes
    // them.
    void presets_data()
    {
        QTest::addColumn<int>("preset");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("kept");

        const QImage square = bandedImage(720, 720, 0);
        const QByteArray optimal = LosslessPngOptimizer::encodePng(square);
        const QImage web = bandedImage(1400, 500, 0);
        const QByteArray optimalWeb = LosslessPngOptimizer::encodePng(web);
        // clang-format off
        QTest::newRow("JPEG 1000x800: centred 800 square, scaled, PNG") << int(Preset::category) << encoded(bandedImage(1000, 800, 100), "jpg", 95) << QString() << QSize(720, 720) << false;
        QTest::newRow("optimal 720 PNG comes back unchanged") << int(Preset::category) << optimal << QString() << QSize(720, 720) << true;
        QTest::newRow("720 JPEG becomes PNG even when larger") << int(Preset::category) << encoded(square, "jpg", 50) << QString() << QSize(720, 720) << false;
        QTest::newRow("loosely packed 720 PNG is re-encoded") << int(Preset::category) << encoded(square, "png", 100) << QString() << QSize(720, 720) << false;
        QTest::newRow("721x720 is cut, not scaled") << int(Preset::category) << encoded(bandedImage(721, 720, 0), "png") << QString() << QSize(720, 720) << false;
        QTest::newRow("logo 500x501 refused") << int(Preset::brand) << encoded(bandedImage(500, 501, 0), "png") << QStringLiteral("Image must be square (1:1).") << QSize() << false;
        QTest::newRow("logo 512 scaled up") << int(Preset::brand) << encoded(bandedImage(512, 512, 0), "png") << QString() << QSize(720, 720) << false;
        QTest::newRow("thin banner one row too high") << int(Preset::promotionThin) << encoded(bandedImage(1300, 451, 0), "png") << QStringLiteral("Image must be exactly 1300x450.") << QSize() << false;
        QTest::newRow("standard banner JPEG refused first") << int(Preset::promotionStandard) << encoded(bandedImage(1536, 1024, 0), "jpg") << QStringLiteral("Only PNG images are allowed.") << QSize() << false;
        QTest::newRow("optimal web banner unchanged") << int(Preset::web) << optimalWeb << QString() << QSize(1400, 500) << true;
        QTest::newRow("not an image") << int(Preset::category) << QByteArray("GIF89a but not really") << QStringLiteral("Invalid image file.") << QSize() << false;
        // The first 60 bytes still hold the signature and the IHDR chunk (8 + 25 = 33) but cut off
        // the pixel data, so the signature check alone cannot catch this input.
        QTest::newRow("PNG signature, broken body") << int(Preset::web) << optimalWeb.left(60) << QStringLiteral("Invalid image file.") << QSize() << false;
        QTest::newRow("empty") << int(Preset::category) << QByteArray() << QStringLiteral("Image file is empty.") << QSize() << false;
        // clang-format on
    }

    void presets()
    {
        QFETCH(int, preset);
        QFETCH(QByteArray, input);
        QFETCH(QString, error);
        QFETCH(QSize, size);
        QFETCH(bool, kept);
        // An unexpected refusal also lands in the catch branch and fails there, because its
        // message is compared with an empty string.
        try {
            const QByteArray out = runTask(runPreset(Preset(preset), input));
            QVERIFY2(error.isEmpty(), "expected a refusal");
            QCOMPARE(out == input, kept);
            QVERIFY(LosslessPngOptimizer::hasPngSignature(out));
            const QImage image = QImage::fromData(out, "PNG");
            QCOMPARE(image.size(), size);
            if (!kept) {
                const QList<int> filters = pngRowFilters(out);
                QCOMPARE(filters.size(), size.height());
                // Filter 4 is Paeth; re-encoded output must use it on every row.
                QVERIFY(std::all_of(filters.begin(), filters.end(), [](int f) { return f == 4; }));
            }
            // The text must match the row's name exactly, or this check is silently skipped.
            // Cropping 1000 to 800 removes 100 pixels on each side, just the coloured bands.
            // Without the crop a band would still be 72 pixels wide after scaling, and x = 12
            // would be red.
            if (QTest::currentDataTag() == QByteArray("JPEG 1000x800: centred 800 square, scaled, PNG")) {
                // The red and green side bands were cut away: near the edges is blue (JPEG blurs colour
                // edges by a few pixels).
                for (const QPoint &p : {QPoint(12, 360), QPoint(707, 360)}) {
                    const QColor c = image.pixelColor(p);
                    QVERIFY2(c.blue() > 200 && c.red() < 60 && c.green() < 60, qPrintable(c.name()));
                }
            }
        } catch (const ImageFormatError &e) {
            QCOMPARE(e.message(), error);
        }
    }

    void cropRatioMustBePositive()
    {
        LosslessPngOptions options;
        options.cropAspectRatio = 0.0;
        // The ratio is reported as std::invalid_argument, a caller's mistake, and not as the
        // ImageFormatError used for a bad picture.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 runTask(LosslessPngOptimizer::prepare(QByteArray("x"), 10, 10, options)));
    }

    void transparencyKeepsItsColourWhenScaled()
    {
        // A transparent half must not darken the opaque half's edge colour.
        QImage image(400, 400, QImage::Format_ARGB32);
        // Qt::transparent is black with alpha 0. Blending it in without regard to alpha would pull
        // the light edge colour towards black.
        image.fill(Qt::transparent);
        for (int y = 0; y < 400; ++y)
            for (int x = 200; x < 400; ++x)
                image.setPixel(x, y, qRgba(250, 250, 250, 255));
        const QByteArray out = runTask(CategoryImageOptimizer::prepare(encoded(image, "png")));
        const QImage scaled = QImage::fromData(out, "PNG").convertToFormat(QImage::Format_ARGB32);
        // Scaling 400 to 720 moves the border from x = 200 to 360, so 361 lies right beside it.
        // Alpha must be above 0 for the colour to mean anything, and red has to stay close to the
        // original 250.
        const QColor edge = scaled.pixelColor(361, 300);
        QVERIFY2(edge.alpha() > 0 && edge.red() > 240, qPrintable(edge.name(QColor::HexArgb)));
    }

    // The five flags are given by position, so reordering the struct's members would change what
    // the rows say without a compile error. The size in the message follows the fourth flag:
    // 1300×450 when it is set, 1536×1024 when not.
    void mobileImageError_data()
    {
        QTest::addColumn<PromotionMobileImageState>("state");
        QTest::addColumn<QString>("message");
        // clang-format off
        QTest::newRow("new image held") << PromotionMobileImageState{false, true, true, true, true} << QString();
        QTest::newRow("saved with picture, same layout") << PromotionMobileImageState{true, false, false, false, false} << QString();
        QTest::newRow("layout changed to thin") << PromotionMobileImageState{true, false, false, true, true} << QStringLiteral("The banner layout has changed. Select a new 1300×450 mobile PNG for this layout.");
        QTest::newRow("new standard promotion") << PromotionMobileImageState{false, false, true, false, false} << QStringLiteral("Select a 1536×1024 mobile PNG.");
        QTest::newRow("saved without picture, thin") << PromotionMobileImageState{false, false, false, true, false} << QStringLiteral("Select a 1300×450 mobile PNG.");
        // clang-format on
    }

    void mobileImageError()
    {
        QFETCH(PromotionMobileImageState, state);
        QFETCH(QString, message);
        // No message and an empty message look the same here, which lets the rows use QString()
        // for "nothing to report".
        QCOMPARE(PromotionImageOptimizer::mobileImageError(state).value_or(QString()), message);
    }
};

KORVELIN_TEST(ImagePrepareTest)
#include "image_prepare_test.moc"
