#pragma once

// The one preparation step every uploaded picture passes: checks, an optional centred cut to an
// aspect ratio, an optional cubic resize, and a PNG at the highest compression, keeping the
// user's own PNG when re-encoding would gain nothing. The pixel work runs on a worker thread.

#include "app_export.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QRect>
#include <QString>

#include <optional>
#include <stdexcept>

// A picture that cannot be used; the message is the one the screen shows as it is.
class APP_EXPORT ImageFormatError : public std::runtime_error
{
public:
    explicit ImageFormatError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

struct LosslessPngOptions {
    std::optional<double> cropAspectRatio;
    bool requireExactDimensions = false;
    bool requirePng = false;
    bool requireSquare = false;
};

// What crosses to the worker, and back: plain values only.
struct LosslessPngJob {
    QByteArray bytes;
    bool inputIsPng = false;
    bool requireSquare = false;
    std::optional<int> targetWidth;
    std::optional<int> targetHeight;
    bool requireExactDimensions = false;
    std::optional<double> cropAspectRatio;
};

struct LosslessPngAnswer {
    std::optional<QByteArray> bytes;
    QString error; // set exactly when bytes is not
};

class APP_EXPORT LosslessPngOptimizer
{
public:
    // Throws ImageFormatError with the user's message, or std::invalid_argument for a crop
    // ratio of zero or less.
    static QCoro::Task<QByteArray> prepare(QByteArray bytes, int targetWidth, int targetHeight,
                                           LosslessPngOptions options = {});
    static bool hasPngSignature(const QByteArray &bytes);
    // Any picture Qt reads, told by its content rather than a name, turned upright by its
    // orientation tag; null when unreadable. The crop step reads pictures exactly as this one does.
    static QImage decodePicture(const QByteArray &bytes);

    // The worker's whole job; never throws.
    static LosslessPngAnswer prepareLosslessPng(const LosslessPngJob &job);

    // Separable cubic (Keys, a = -0.5) resampling to exactly width × height; the kernel widens
    // by the scale factor when shrinking, so a large photo does not alias.
    static QImage resizeCubic(const QImage &image, int width, int height);
    // The same from the part `region` of the picture.
    static QImage resizeCubic(const QImage &image, const QRect &region, int width, int height);
    // One frame, 8 bits per channel (RGB, or RGBA when a pixel is less than opaque), zlib level 9,
    // the Paeth filter on every row. Empty on failure.
    static QByteArray encodePng(const QImage &image);
};
