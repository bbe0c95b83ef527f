/*
 * Turns a picture's bytes into PNG bytes, cropped and resampled on request. The coroutine prepare
 * checks the request, packs it into a job and runs prepareLosslessPng on a pool thread, which
 * decodes, checks, crops, resizes and encodes in that order. Failures on that thread travel back
 * as text in the answer, and prepare turns them into ImageFormatError for whoever awaits it.
 * Resizing takes two passes, first along the rows and then down the columns, each with weights
 * worked out beforehand.
 */
#include "utils/lossless_png_optimizer.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const QString kInvalidImage = QStringLiteral("Invalid image file.");

// Half away from zero, as the crop sides are rounded.
int pngRoundHalfAway(double value)
{
    // Rounding the magnitude and putting the sign back gives 3 for 2.5 and -3 for -2.5; floor
    // alone would give -2 for the latter.
    return int(value < 0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5));
}

// Keys' cubic convolution kernel with a = -0.5 (Catmull-Rom).
double pngCubicKernel(double x)
{
    x = std::abs(x);
    constexpr double a = -0.5;
    // The kernel is 1 at 0 and reaches 0 at 1 and at 2. Halfway between two pixels the four
    // weights are -0.0625, 0.5625, 0.5625 and -0.0625, which add up to 1. The negative ones can
    // push a result outside 0 to 255, so resizeCubic clamps at the end.
    if (x < 1)
        return ((a + 2) * x - (a + 3)) * x * x + 1;
    if (x < 2)
        return ((a * x - 5 * a) * x + 8 * a) * x - 4 * a;
    return 0;
}

// The taps of each output position along one axis: first source index and normalised weights.
struct PngResampleTaps {
    // Indexes count from the start of the resampled region, not of the whole picture.
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights; // `stride` per output position
    // Room reserved for each output position; the weights past its count stay 0.
    int stride = 0;
};

PngResampleTaps pngTapsFor(int inSize, int outSize)
{
    PngResampleTaps taps;
    const double scale = double(inSize) / double(outSize);
    // When shrinking, the kernel is stretched by the scale so that source pixels between the
    // output centres still count; when enlarging it keeps its width. From 4000 to 1000 the scale
    // is 4, the support 8 and the stride 18.
    const double widen = std::max(1.0, scale);
    const double support = 2.0 * widen;
    taps.stride = int(std::ceil(support)) * 2 + 2;
    taps.first.resize(size_t(outSize));
    taps.count.resize(size_t(outSize));
    taps.weights.assign(size_t(outSize) * size_t(taps.stride), 0.0F);
    std::vector<double> raw(size_t(taps.stride));
    for (int o = 0; o < outSize; ++o) {
        // Pixels are measured at their centres, hence the two halves. From 4 to 2 pixels, output 0
        // sits at 0.5, midway between source pixels 0 and 1.
        const double centre = (o + 0.5) * scale - 0.5;
        // Leaves out the positions where the kernel has just reached 0. The range is then cut to
        // the source, so output near an edge has fewer taps.
        int lo = int(std::floor(centre - support)) + 1;
        int hi = int(std::ceil(centre + support)) - 1;
        lo = std::max(lo, 0);
        hi = std::min(hi, inSize - 1);
        int n = std::min(hi - lo + 1, taps.stride);
        // With no tap left, the nearest source pixel stands in, so every output position reads at
        // least one.
        if (n < 1) {
            lo = std::clamp(int(std::lround(centre)), 0, inSize - 1);
            n = 1;
        }
        double sum = 0;
        for (int k = 0; k < n; ++k) {
            raw[size_t(k)] = pngCubicKernel((lo + k - centre) / widen);
            sum += raw[size_t(k)];
        }
        // Dividing by a sum this close to zero would blow the weights up, so the first tap is
        // taken alone.
        if (std::abs(sum) < 1e-12) {
            raw[0] = 1;
            sum = 1;
            n = 1;
        }
        taps.first[size_t(o)] = lo;
        taps.count[size_t(o)] = n;
        float *w = taps.weights.data() + size_t(o) * size_t(taps.stride);
        // Dividing by the sum makes the weights add up to 1, so a flat area keeps its value even
        // where the edge cut taps away.
        for (int k = 0; k < n; ++k)
            w[k] = float(raw[size_t(k)] / sum);
    }
    return taps;
}

void pngWriteData(png_structp png, png_bytep data, png_size_t length)
{
    // The pointer is the QByteArray that encodePng registers with png_set_write_fn.
    auto *out = static_cast<QByteArray *>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char *>(data), qsizetype(length));
}

// Appending to memory leaves nothing to flush. The function still has to be given, since libpng
// would otherwise use its default, which expects a FILE.
void pngFlushData(png_structp) { }

void pngQuietWarning(png_structp, png_const_charp) { }

// Whether any pixel is less than opaque: an opaque picture is written without an alpha channel.
bool pngHasTransparency(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return false;
    // Both formats keep alpha in the same bits of a QRgb, and premultiplying changes only the
    // colours, so neither needs a conversion.
    const QImage argb = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_ARGB32_Premultiplied
        ? image
        : image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(row[x]) != 255)
                return true;
        }
    }
    return false;
}

} // namespace

ImageFormatError::ImageFormatError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

bool LosslessPngOptimizer::hasPngSignature(const QByteArray &bytes)
{
    static const char signature[8] = {char(137), 80, 78, 71, 13, 10, 26, 10};
    // The size is tested first, so a shorter input is never read past its end.
    return bytes.size() >= 8 && std::equal(signature, signature + 8, bytes.constData());
}

QImage LosslessPngOptimizer::decodePicture(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    // The reader's allocation limit stays as Qt sets it: uploads are outside data.
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // Applies the orientation stored with the picture, so the size checks and the crop see it
    // upright, with width and height already swapped where needed.
    reader.setAutoTransform(true);
    return reader.read();
}

QImage LosslessPngOptimizer::resizeCubic(const QImage &source, int width, int height)
{
    return resizeCubic(source, source.rect(), width, height);
}

QImage LosslessPngOptimizer::resizeCubic(const QImage &source, const QRect &region, int width, int height)
{
    const QRect from = region.intersected(source.rect());
    if (source.isNull() || from.isEmpty() || width < 1 || height < 1)
        return {};
    // Four premultiplied 8-bit channels in any order resample alike, so those formats are read
    // as they are (no copy of a large photo); others are converted first. Premultiplied, so
    // transparent pixels lend no colour to their neighbours.
    const QImage::Format format = source.format();
    const bool direct = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied
        || format == QImage::Format_RGBX8888 || format == QImage::Format_RGBA8888_Premultiplied;
    const QImage in = direct ? source : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage::Format outFormat = direct ? format : QImage::Format_ARGB32_Premultiplied;
    const int inW = from.width();
    const int inH = from.height();
    // The taps are sized to the region, so pixels just outside a crop do not bleed into its edge.
    const PngResampleTaps across = pngTapsFor(inW, width);
    const PngResampleTaps down = pngTapsFor(inH, height);

    // Only the source rows some output row reads are resampled across.
    const int firstRow = down.first.front();
    int lastRow = 0;
    for (int y = 0; y < height; ++y)
        lastRow = std::max(lastRow, down.first[size_t(y)] + down.count[size_t(y)] - 1);
    // Holds the first pass as four floats per pixel. Rounding and clamping wait until after the
    // second pass, so values that overshoot in between are not lost.
    std::vector<float> rows(size_t(lastRow - firstRow + 1) * size_t(width) * 4);
    for (int y = firstRow; y <= lastRow; ++y) {
        const uchar *src = in.constScanLine(from.top() + y) + size_t(from.left()) * 4;
        float *dst = rows.data() + size_t(y - firstRow) * size_t(width) * 4;
        for (int x = 0; x < width; ++x) {
            const float *w = across.weights.data() + size_t(x) * size_t(across.stride);
            const uchar *s = src + size_t(across.first[size_t(x)]) * 4;
            float c0 = 0, c1 = 0, c2 = 0, c3 = 0;
            for (int k = 0, n = across.count[size_t(x)]; k < n; ++k, s += 4) {
                c0 += w[k] * s[0];
                c1 += w[k] * s[1];
                c2 += w[k] * s[2];
                c3 += w[k] * s[3];
            }
            dst[0] = c0;
            dst[1] = c1;
            dst[2] = c2;
            dst[3] = c3;
            dst += 4;
        }
    }

    // Where the alpha byte sits in each pixel of the format.
    const bool alphaLast = outFormat == QImage::Format_RGBX8888 || outFormat == QImage::Format_RGBA8888_Premultiplied
        || QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    // The 32-bit formats are words in the machine's byte order, so their alpha byte is last on
    // little-endian and first on big-endian machines. The RGBA and RGBX formats have a fixed byte
    // order with it last.
    const int alphaAt = alphaLast ? 3 : 0;
    QImage out(width, height, outFormat);
    if (out.isNull())
        return {};
    std::vector<float> acc(size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0F);
        const float *w = down.weights.data() + size_t(y) * size_t(down.stride);
        for (int k = 0, n = down.count[size_t(y)]; k < n; ++k) {
            const float weight = w[k];
            const float *src = rows.data() + size_t(down.first[size_t(y)] + k - firstRow) * size_t(width) * 4;
            for (size_t i = 0; i < acc.size(); ++i)
                acc[i] += weight * src[i];
        }
        uchar *dst = out.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const float *p = acc.data() + size_t(x) * 4;
            const int alpha = std::clamp(int(std::lround(p[alphaAt])), 0, 255);
            // A premultiplied colour may not exceed its alpha, and the kernel's overshoot can
            // break that: with alpha 100, a colour of 104 is cut to 100.
            for (int c = 0; c < 4; ++c)
                dst[c] = c == alphaAt ? uchar(alpha) : uchar(std::clamp(int(std::lround(p[c])), 0, alpha));
            dst += 4;
        }
    }
    return out;
}

QByteArray LosslessPngOptimizer::encodePng(const QImage &source)
{
    if (source.isNull())
        return {};
    const bool alpha = pngHasTransparency(source);
    // PNG stores colours that are not multiplied by alpha, so a premultiplied picture is converted
    // back here.
    const QImage image = source.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (image.isNull())
        return {};
    std::vector<png_bytep> rows(size_t(image.height()));
    // libpng asks for non-const rows although writing only reads them. The pointers lead into
    // image, which has to outlive the write.
    for (int y = 0; y < image.height(); ++y)
        rows[size_t(y)] = const_cast<png_bytep>(image.constScanLine(y));

    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, pngQuietWarning);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    // libpng reports its errors by jumping back here; nothing with a destructor is created
    // between this point and the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, pngWriteData, pngFlushData);
    // Level 9 is zlib's greatest effort: it costs time and leaves the pixels as they are.
    png_set_compression_level(png, 9);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_PAETH);
    // The header fields must be set before png_write_info; the rows and the end chunk follow in
    // that order.
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

LosslessPngAnswer LosslessPngOptimizer::prepareLosslessPng(const LosslessPngJob &job)
{
    const auto refuse = [](const QString &message) {
        LosslessPngAnswer answer;
        answer.error = message;
        return answer;
    };
    // Whatever is thrown inside, running out of memory included, becomes a refusal, so the answer
    // is the only way a failure leaves this function.
    try {
        QImage image = decodePicture(job.bytes);
        if (image.isNull())
            return refuse(kInvalidImage);
        // Judged on the decoded picture before any crop, so a crop to 1:1 does not make a wide
        // picture pass.
        if (job.requireSquare && image.width() != image.height())
            return refuse(QStringLiteral("Image must be square (1:1)."));
        // Targets are optional in a job, and they are dereferenced only where this is true.
        const bool bothTargets = job.targetWidth && job.targetHeight;
        if (job.requireExactDimensions && bothTargets
            && (image.width() != *job.targetWidth || image.height() != *job.targetHeight)) {
            return refuse(QStringLiteral("Image must be exactly %1x%2.").arg(*job.targetWidth).arg(*job.targetHeight));
        }

        bool cropped = false;
        QRect region = image.rect();
        if (job.cropAspectRatio) {
            const double r = *job.cropAspectRatio;
            const int w = image.width();
            const int h = image.height();
            // The small tolerance spares a picture whose ratio differs only by rounding from
            // losing a line of pixels.
            if (std::abs(double(w) / double(h) - r) > 0.0001) {
                int cw = w;
                int ch = h;
                // Too wide means cutting the width, otherwise the height, and the cut is centred.
                // For 1920x1080 and a ratio of 1, the width becomes 1080 and the region starts at
                // x = 420.
                if (double(w) / double(h) > r)
                    cw = std::clamp(pngRoundHalfAway(h * r), 1, w);
                else
                    ch = std::clamp(pngRoundHalfAway(w / r), 1, h);
                region = QRect((w - cw) / 2, (h - ch) / 2, cw, ch);
                cropped = true;
            }
        }

        bool resized = false;
        if (!job.requireExactDimensions && bothTargets
            && (region.width() != *job.targetWidth || region.height() != *job.targetHeight)) {
            // The resampler reads the cut region in place: a large photo is not copied first.
            image = resizeCubic(image, region, *job.targetWidth, *job.targetHeight);
            resized = true;
        } else if (cropped) {
            image = image.copy(region);
        }
        if (image.isNull())
            return refuse(kInvalidImage);

        const QByteArray encoded = encodePng(image);
        if (encoded.isEmpty())
            return refuse(kInvalidImage);
        LosslessPngAnswer answer;
        // The input is returned only when its pixels needed no crop or resize and encoding again
        // saved nothing: a 900-byte PNG that encodes to 950 bytes comes back as it was. Any other
        // input format always gets the new encoding.
        const bool keepInput = job.inputIsPng && !cropped && !resized && encoded.size() >= job.bytes.size();
        answer.bytes = keepInput ? job.bytes : encoded;
        return answer;
    } catch (...) {
        return refuse(kInvalidImage);
    }
}

QCoro::Task<QByteArray> LosslessPngOptimizer::prepare(QByteArray bytes, int targetWidth, int targetHeight,
                                                      LosslessPngOptions options)
{
    // Because this is a coroutine, these exceptions reach the caller when it awaits the task. The
    // parameters are taken by value, so they live in the coroutine's frame across the suspension.
    if (bytes.isEmpty())
        throw ImageFormatError(QStringLiteral("Image file is empty."));
    if (options.requirePng && !hasPngSignature(bytes))
        throw ImageFormatError(QStringLiteral("Only PNG images are allowed."));
    // Written as "not greater than zero" so that NaN is refused along with zero and negative
    // ratios. The exception is not an ImageFormatError, so a handler for that type does not catch
    // it.
    if (options.cropAspectRatio && !(*options.cropAspectRatio > 0))
        throw std::invalid_argument("cropAspectRatio: Crop aspect ratio must be greater than zero.");

    LosslessPngJob job;
    // Has to be read before the next line moves the bytes away.
    job.inputIsPng = hasPngSignature(bytes);
    job.bytes = std::move(bytes);
    job.requireSquare = options.requireSquare;
    job.targetWidth = targetWidth;
    job.targetHeight = targetHeight;
    job.requireExactDimensions = options.requireExactDimensions;
    job.cropAspectRatio = options.cropAspectRatio;

    // The job is captured by value, so the pool thread does not depend on this coroutine's frame.
    // Copying the QByteArray shares its data and does not duplicate the picture.
    const auto work = [job]() { return prepareLosslessPng(job); };
    QFuture<LosslessPngAnswer> future = QtConcurrent::run(work);
    // Suspends here without blocking the calling thread while the pool thread works.
    const LosslessPngAnswer answer = co_await future;
    if (!answer.error.isEmpty())
        throw ImageFormatError(answer.error);
    if (!answer.bytes)
        throw ImageFormatError(kInvalidImage);
    co_return *answer.bytes;
}
