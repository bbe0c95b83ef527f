#pragma once

// The square crop: the user moves and zooms a picture under a fixed square frame and gets the
// framed part back as PNG bytes. Decoding and cutting run off the UI thread.

#include "app_export.h"
#include "navigation/app_dialog.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

class AppElevatedButton;
class AppIconButton;
class AppOutlinedButton;
class QLabel;
class QVariantAnimation;

// The rule-of-thirds lines over the crop frame: thin (0.8) white lines at 46 %.
class APP_EXPORT CropGridOverlay : public QWidget
{
    Q_OBJECT
public:
    explicit CropGridOverlay(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The crop control: a fixed square frame filling the widget (less a margin) with the picture
// panned (drag) and zoomed (wheel, +/-) beneath it, never leaving the frame uncovered; the
// outside of the frame darkened; a spinner while the picture decodes; an overlay slot over the
// frame. crop() cuts the framed region at the picture's own resolution.
class APP_EXPORT SquareCropView : public QWidget
{
    Q_OBJECT
public:
    static constexpr double maxZoom = 5.0;

    explicit SquareCropView(QByteArray bytes, QWidget *parent = nullptr);
    ~SquareCropView() override;

    bool isReady() const { return !m_image.isNull(); }
    bool hasFailed() const { return m_failed; }
    QRectF frameRect() const;
    // The picture's part under the frame, in picture pixels.
    QRect sourceRect() const;
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    void panBy(QPointF delta);
    void setOverlay(QWidget *overlay);

    // Reports through cropped or cropFailed.
    void crop();

Q_SIGNALS:
    // "ready" once the picture is decoded, "failed" when it cannot be.
    void statusChanged(const QString &status);
    void cropped(const QByteArray &png);
    void cropFailed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCoro::Task<void> decode(QByteArray bytes);
    QCoro::Task<void> cropFramed();
    double baseScale() const;
    double scale() const { return baseScale() * m_zoom; }
    void clampOffset();
    void placeOverlay();

    QImage m_image;
    bool m_failed = false;
    bool m_cropping = false;
    double m_zoom = 1.0;
    QPointF m_offset; // picture centre relative to the frame centre, in widget pixels
    std::optional<QPointF> m_dragFrom;
    QPointer<QWidget> m_overlay;
    QVariantAnimation *m_spin = nullptr;
};

class APP_EXPORT SquareImageCropDialog : public AppDialog
{
    Q_OBJECT
public:
    SquareImageCropDialog(QByteArray bytes, QString title, QWidget *parent = nullptr);

    bool isCropping() const { return m_cropping; }
    bool isReady() const { return m_ready; }
    std::optional<QString> errorText() const { return m_errorText; }
    SquareCropView *cropView() const { return m_view; }
    std::optional<QByteArray> croppedBytes() const { return m_result; }

    // The compact form: windows narrower than 600 or lower than 680.
    static bool isCompact(QSize windowSize);

public Q_SLOTS:
    void reject() override;

private:
    void cropNow();
    void handleCropped(std::optional<QByteArray> bytes);
    void refresh();

    SquareCropView *m_view = nullptr;
    QWidget *m_veil = nullptr;
    QLabel *m_error = nullptr;
    AppIconButton *m_close = nullptr;
    AppOutlinedButton *m_cancel = nullptr;
    AppElevatedButton *m_use = nullptr;
    bool m_cropping = false;
    bool m_ready = false;
    std::optional<QString> m_errorText;
    std::optional<QByteArray> m_result;
};

// Shows the crop dialog; the cropped PNG bytes, or none when the user cancelled.
APP_EXPORT QCoro::Task<std::optional<QByteArray>> showSquareImageCropDialog(QWidget *context, QByteArray bytes,
                                                                            QString title);
