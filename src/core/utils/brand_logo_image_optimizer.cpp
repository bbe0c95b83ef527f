#include "utils/brand_logo_image_optimizer.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QImage>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

BrandLogoFormatError::BrandLogoFormatError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

QByteArray BrandLogoImageOptimizer::prepareNow(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        throw BrandLogoFormatError(QStringLiteral("Image file is empty."));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        throw BrandLogoFormatError(QStringLiteral("Invalid image file."));
    if (image.width() != image.height())
        throw BrandLogoFormatError(QStringLiteral("Image must be square (1:1)."));
    const QImage scaled = image.size() == QSize(side, side)
        ? image
        : image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!scaled.save(&out, "PNG"))
        throw BrandLogoFormatError(QStringLiteral("Invalid image file."));
    return png;
}

QCoro::Task<QByteArray> BrandLogoImageOptimizer::prepare(QByteArray bytes)
{
    // QFuture carries only QException failures across threads: the refusal travels as a text.
    const auto work = [bytes]() -> std::pair<QByteArray, QString> {
        try {
            return {prepareNow(bytes), QString()};
        } catch (const BrandLogoFormatError &e) {
            return {QByteArray(), e.message()};
        }
    };
    QFuture<std::pair<QByteArray, QString>> future = QtConcurrent::run(work);
    const std::pair<QByteArray, QString> result = co_await future;
    if (!result.second.isEmpty())
        throw BrandLogoFormatError(result.second);
    co_return result.first;
}
