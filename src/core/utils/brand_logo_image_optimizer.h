#pragma once

#include "app_export.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <stdexcept>

// A picked logo that cannot become a brand logo; the message is the one the form shows.
class APP_EXPORT BrandLogoFormatError : public std::runtime_error
{
public:
    explicit BrandLogoFormatError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// Turns a picked image into the brand logo the back end stores: a square PNG of 720 × 720.
// The decoding and scaling run off the UI thread.
class APP_EXPORT BrandLogoImageOptimizer
{
public:
    static constexpr int side = 720;

    // Throws BrandLogoFormatError ("Image file is empty.", "Invalid image file.",
    // "Image must be square (1:1).").
    static QCoro::Task<QByteArray> prepare(QByteArray bytes);
    // The same work on the calling thread.
    static QByteArray prepareNow(const QByteArray &bytes);
};
