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
    return int(value < 0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5));
}

// Keys' cubic convolution kernel with a = -0.5 (Catmull-Rom).
double pngCubicKernel(double x)
{
    x = std::abs(x);
    constexpr double a = -0.5;
    if (x < 1)
        return ((a + 2) * x - (a + 3)) * x * x + 1;
    if (x < 2)
        return ((a * x - 5 * a) * x + 8 * a) * x - 4 * a;
    return 0;
}

// The taps of each output position along one axis: first source index and normalised weights.
struct PngResampleTaps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights; // `stride` per output position
    int stride = 0;
};

PngResampleTaps pngTapsFor(int inSize, int outSize)
{
    PngResampleTaps taps;
    const double scale = double(inSize) / double(outSize);
    const double widen = std::max(1.0, scale);
    const double support = 2.0 * widen;
    taps.stride = int(std::ceil(support)) * 2 + 2;
    taps.first.resize(size_t(outSize));
    taps.count.resize(size_t(outSize));
    taps.weights.assign(size_t(outSize) * size_t(taps.stride), 0.0F);
    std::vector<double> raw(size_t(taps.stride));
    for (int o = 0; o < outSize; ++o) {
        const double centre = (o + 0.5) * scale - 0.5;
        int lo = int(std::floor(centre - support)) + 1;
        int hi = int(std::ceil(centre + support)) - 1;
        lo = std::max(lo, 0);
        hi = std::min(hi, inSize - 1);
        int n = std::min(hi - lo + 1, taps.stride);
        if (n < 1) {
            lo = std::clamp(int(std::lround(centre)), 0, inSize - 1);
            n = 1;
        }
        double sum = 0;
        for (int k = 0; k < n; ++k) {
            raw[size_t(k)] = pngCubicKernel((lo + k - centre) / widen);
            sum += raw[size_t(k)];
        }
        if (std::abs(sum) < 1e-12) {
            raw[0] = 1;
            sum = 1;
            n = 1;
        }
        taps.first[size_t(o)] = lo;
        taps.count[size_t(o)] = n;
        float *w = taps.weights.data() + size_t(o) * size_t(taps.stride);
        for (int k = 0; k < n; ++k)
            w[k] = float(raw[size_t(k)] / sum);
    }
    return taps;
}

void pngWriteData(png_structp png, png_bytep data, png_size_t length)
{
    auto *out = static_cast<QByteArray *>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char *>(data), qsizetype(length));
}

void pngFlushData(png_structp) { }

void pngQuietWarning(png_structp, png_const_charp) { }

QImage pngDecode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    // The reader's allocation limit stays as Qt sets it: uploads are outside data.
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace

ImageFormatError::ImageFormatError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

bool LosslessPngOptimizer::hasPngSignature(const QByteArray &bytes)
{
    static const char signature[8] = {char(137), 80, 78, 71, 13, 10, 26, 10};
    return bytes.size() >= 8 && std::equal(signature, signature + 8, bytes.constData());
}

QImage LosslessPngOptimizer::resizeCubic(const QImage &source, int width, int height)
{
    if (source.isNull() || width < 1 || height < 1)
        return {};
    // Premultiplied, so transparent pixels lend no colour to their neighbours.
    const QImage in = source.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const int inW = in.width();
    const int inH = in.height();
    const PngResampleTaps across = pngTapsFor(inW, width);
    const PngResampleTaps down = pngTapsFor(inH, height);

    std::vector<float> rows(size_t(inH) * size_t(width) * 4);
    for (int y = 0; y < inH; ++y) {
        const uchar *src = in.constScanLine(y);
        float *dst = rows.data() + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x) {
            const float *w = across.weights.data() + size_t(x) * size_t(across.stride);
            const uchar *s = src + size_t(across.first[size_t(x)]) * 4;
            float r = 0, g = 0, b = 0, a = 0;
            for (int k = 0, n = across.count[size_t(x)]; k < n; ++k, s += 4) {
                r += w[k] * s[0];
                g += w[k] * s[1];
                b += w[k] * s[2];
                a += w[k] * s[3];
            }
            dst[0] = r;
            dst[1] = g;
            dst[2] = b;
            dst[3] = a;
            dst += 4;
        }
    }

    QImage out(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (out.isNull())
        return {};
    std::vector<float> acc(size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0F);
        const float *w = down.weights.data() + size_t(y) * size_t(down.stride);
        for (int k = 0, n = down.count[size_t(y)]; k < n; ++k) {
            const float weight = w[k];
            const float *src = rows.data() + size_t(down.first[size_t(y)] + k) * size_t(width) * 4;
            for (size_t i = 0; i < acc.size(); ++i)
                acc[i] += weight * src[i];
        }
        uchar *dst = out.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const float *p = acc.data() + size_t(x) * 4;
            const int alpha = std::clamp(int(std::lround(p[3])), 0, 255);
            for (int c = 0; c < 3; ++c)
                dst[c] = uchar(std::clamp(int(std::lround(p[c])), 0, alpha));
            dst[3] = uchar(alpha);
            dst += 4;
        }
    }
    return out;
}

QByteArray LosslessPngOptimizer::encodePng(const QImage &source)
{
    if (source.isNull())
        return {};
    const bool alpha = source.hasAlphaChannel();
    const QImage image = source.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (image.isNull())
        return {};
    std::vector<png_bytep> rows(size_t(image.height()));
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
    png_set_compression_level(png, 9);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_PAETH);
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
    try {
        QImage image = pngDecode(job.bytes);
        if (image.isNull())
            return refuse(kInvalidImage);
        if (job.requireSquare && image.width() != image.height())
            return refuse(QStringLiteral("Image must be square (1:1)."));
        const bool bothTargets = job.targetWidth && job.targetHeight;
        if (job.requireExactDimensions && bothTargets
            && (image.width() != *job.targetWidth || image.height() != *job.targetHeight)) {
            return refuse(QStringLiteral("Image must be exactly %1x%2.").arg(*job.targetWidth).arg(*job.targetHeight));
        }

        bool cropped = false;
        if (job.cropAspectRatio) {
            const double r = *job.cropAspectRatio;
            const int w = image.width();
            const int h = image.height();
            if (std::abs(double(w) / double(h) - r) > 0.0001) {
                int cw = w;
                int ch = h;
                if (double(w) / double(h) > r)
                    cw = std::clamp(pngRoundHalfAway(h * r), 1, w);
                else
                    ch = std::clamp(pngRoundHalfAway(w / r), 1, h);
                image = image.copy((w - cw) / 2, (h - ch) / 2, cw, ch);
                if (image.isNull())
                    return refuse(kInvalidImage);
                cropped = true;
            }
        }

        bool resized = false;
        if (!job.requireExactDimensions && bothTargets
            && (image.width() != *job.targetWidth || image.height() != *job.targetHeight)) {
            image = resizeCubic(image, *job.targetWidth, *job.targetHeight);
            if (image.isNull())
                return refuse(kInvalidImage);
            resized = true;
        }

        const QByteArray encoded = encodePng(image);
        if (encoded.isEmpty())
            return refuse(kInvalidImage);
        LosslessPngAnswer answer;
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
    if (bytes.isEmpty())
        throw ImageFormatError(QStringLiteral("Image file is empty."));
    if (options.requirePng && !hasPngSignature(bytes))
        throw ImageFormatError(QStringLiteral("Only PNG images are allowed."));
    if (options.cropAspectRatio && !(*options.cropAspectRatio > 0))
        throw std::invalid_argument("cropAspectRatio: Crop aspect ratio must be greater than zero.");

    LosslessPngJob job;
    job.inputIsPng = hasPngSignature(bytes);
    job.bytes = std::move(bytes);
    job.requireSquare = options.requireSquare;
    job.targetWidth = targetWidth;
    job.targetHeight = targetHeight;
    job.requireExactDimensions = options.requireExactDimensions;
    job.cropAspectRatio = options.cropAspectRatio;

    const auto work = [job]() { return prepareLosslessPng(job); };
    QFuture<LosslessPngAnswer> future = QtConcurrent::run(work);
    const LosslessPngAnswer answer = co_await future;
    if (!answer.error.isEmpty())
        throw ImageFormatError(answer.error);
    if (!answer.bytes)
        throw ImageFormatError(kInvalidImage);
    co_return *answer.bytes;
}
