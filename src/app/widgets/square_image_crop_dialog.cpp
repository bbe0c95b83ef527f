/*
 * Lets the user place a picture under a fixed square frame and returns the framed part as PNG
 * bytes. showSquareImageCropDialog opens the dialog and awaits its end; the dialog owns the
 * buttons and messages, and its SquareCropView owns the picture, zoom and offset. The view decodes
 * on a worker thread from its construction on and announces the outcome with statusChanged.
 * Pressing the use button leads through cropNow to the view's crop, which cuts on a worker thread
 * and answers with cropped or cropFailed; handleCropped then accepts the dialog or shows an error.
 * Both coroutines in the view check that it still exists before they touch it after an await.
 */
#include "widgets/square_image_crop_dialog.h"

#include "navigation/adaptive_dialog.h"
#include "navigation/app_navigator.h"
#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "utils/lossless_png_optimizer.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/line_icons.h"
#include "widgets/kit/kit_dialog.h"

#include <QBoxLayout>
#include <QBuffer>
#include <QCoroFuture>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kCropFrameMargin = 14;

// Two interlocking corners, as crop tools draw them.
void paintCropGlyph(QPainter &p, const QRectF &box, const QColor &color)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, std::max(1.5, box.width() / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // The glyph is laid out on a grid of 24 units. In an 18 pixel box a unit is 0.75 pixels and
    // the pen is at its minimum width of 1.5.
    const double u = box.width() / 24;
    const QPointF o = box.topLeft();
    QPainterPath a;
    a.moveTo(o + QPointF(6 * u, 2 * u));
    a.lineTo(o + QPointF(6 * u, 18 * u));
    a.lineTo(o + QPointF(22 * u, 18 * u));
    QPainterPath b;
    b.moveTo(o + QPointF(2 * u, 6 * u));
    b.lineTo(o + QPointF(18 * u, 6 * u));
    b.lineTo(o + QPointF(18 * u, 22 * u));
    p.drawPath(a);
    p.drawPath(b);
}

QIcon cropIcon(const QColor &color, int size)
{
    return paintedIcon(size, [color](QPainter &p, const QRectF &box) { paintCropGlyph(p, box, color); });
}

// Runs on a worker thread, so it works only on its arguments. An empty array means that the copy
// or the encoding failed.
QByteArray cropEncodeRegion(const QImage &image, const QRect &region)
{
    const QImage part = image.copy(region);
    if (part.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // A fast encoding: the preparation step that follows writes the final PNG.
    if (!part.save(&buffer, "PNG", 50))
        return {};
    return png;
}

// A small turning arc in `color`.
void paintCropSpinner(QPainter &p, const QPointF &centre, double radius, double turn, const QColor &color)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF box(centre.x() - radius, centre.y() - radius, radius * 2, radius * 2);
    // Qt counts arcs in sixteenths of a degree, counter-clockwise, so the minus sign makes the
    // spinner turn clockwise. A turn of 0.15 starts at -864, which is -54 degrees, and the arc
    // spans 270 degrees.
    p.drawArc(box, int(-turn * 360 * 16), 270 * 16);
}

// Black at 34 % with a spinner, over the crop area while cutting.
class CropVeil : public QWidget
{
public:
    explicit CropVeil(QWidget *parent)
        : QWidget(parent)
    {
        // The veil has to take the mouse itself, so that drags and wheel turns over it do not
        // reach the crop view, its sibling underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), AppColors::of(CropTones::previewDim));
        paintCropSpinner(p, QRectF(rect()).center(), 14, 0.15, Qt::white);
    }
};

} // namespace

CropGridOverlay::CropGridOverlay(QWidget *parent)
    : QWidget(parent)
{
    // The overlay lies on top of the crop view; without this it would swallow the drags that move
    // the picture.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("crop-grid-overlay"));
}

void CropGridOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::of(CropTones::gridLine), 0.8));
    const QRectF r = rect();
    for (int i = 1; i <= 2; ++i) {
        // In a frame 552 wide the lines fall at 184 and 368.
        const double x = r.left() + r.width() * i / 3.0;
        const double y = r.top() + r.height() * i / 3.0;
        p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    }
}

SquareCropView::SquareCropView(QByteArray bytes, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("square-crop-view"));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Crop area"));
    setCursor(Qt::OpenHandCursor);
    m_spin = new QVariantAnimation(this);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(1.0);
    m_spin->setDuration(900);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // With animations off the spinner is still painted, at a fixed turn.
    if (AppMotion::animationsEnabled())
        m_spin->start();
    // Started last because decode stops m_spin when it finishes.
    runDetached(decode(std::move(bytes)), "crop: decode");
}

SquareCropView::~SquareCropView() = default;

QCoro::Task<void> SquareCropView::decode(QByteArray bytes)
{
    // The view can be destroyed during the await, so members are used only after self has been
    // checked. The worker has its own copy of the bytes and does not depend on the view.
    QPointer<SquareCropView> self(this);
    const auto work = [bytes]() { return LosslessPngOptimizer::decodePicture(bytes); };
    QFuture<QImage> future = QtConcurrent::run(work);
    const QImage image = co_await future;
    if (!self)
        co_return;
    m_spin->stop();
    if (image.isNull()) {
        m_failed = true;
        update();
        Q_EMIT statusChanged(QStringLiteral("failed"));
        co_return;
    }
    m_image = image;
    // Keys can change zoom and offset before there is a picture, when clampOffset does nothing, so
    // both start afresh here.
    m_zoom = 1.0;
    m_offset = {};
    update();
    Q_EMIT statusChanged(QStringLiteral("ready"));
}

QRectF SquareCropView::frameRect() const
{
    // The margin is taken off both ends of the shorter side. A 580 × 580 view gives a 552 square
    // at (14, 14), and a 400 × 300 view a 272 square at (64, 14). The side stops at 0 when the
    // view is smaller than its margins.
    const double side = std::max(0, std::min(width(), height()) - 2 * kCropFrameMargin);
    return QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side);
}

double SquareCropView::baseScale() const
{
    if (m_image.isNull())
        return 1.0;
    const QRectF frame = frameRect();
    // The larger ratio makes the picture cover the frame at zoom 1. For 4000 × 3000 under a 552
    // frame the ratios are 0.138 and 0.184; 0.184 draws it at 736 × 552, while the smaller one
    // would leave bands at top and bottom.
    return std::max(frame.width() / m_image.width(), frame.height() / m_image.height());
}

void SquareCropView::clampOffset()
{
    if (m_image.isNull())
        return;
    const double s = scale();
    const QRectF frame = frameRect();
    // Half of what sticks out beyond the frame is the furthest the centre may move. A picture
    // drawn at 736 × 552 over a 552 frame may shift 92 sideways and not at all vertically. The
    // floor of 0 keeps the lower bound of std::clamp from exceeding the upper one if rounding
    // makes the difference slightly negative.
    const double spareX = std::max(0.0, (m_image.width() * s - frame.width()) / 2);
    const double spareY = std::max(0.0, (m_image.height() * s - frame.height()) / 2);
    m_offset.setX(std::clamp(m_offset.x(), -spareX, spareX));
    m_offset.setY(std::clamp(m_offset.y(), -spareY, spareY));
}

void SquareCropView::setZoom(double zoom)
{
    // Below 1 the picture would no longer cover the frame. Zooming out also shrinks the room for
    // the offset, hence the clamp that follows. The offset is not rescaled here; wheelEvent does
    // that itself after the call.
    m_zoom = std::clamp(zoom, 1.0, maxZoom);
    clampOffset();
    update();
}

void SquareCropView::panBy(QPointF delta)
{
    m_offset += delta;
    clampOffset();
    update();
}

QRect SquareCropView::sourceRect() const
{
    if (m_image.isNull())
        return {};
    const double s = scale();
    const QRectF frame = frameRect();
    const QPointF imageCentre(m_image.width() / 2.0, m_image.height() / 2.0);
    // Moving the picture right brings its left part under the frame, so the offset is subtracted,
    // divided by the scale to get picture pixels. For 4000 × 3000 at scale 0.184 with an offset of
    // 92, the centre is 2000 - 500 = 1500 and the side 552 / 0.184 = 3000, so the region starts at
    // x = 0.
    const QPointF frameCentreInImage = imageCentre - m_offset / s;
    const double side = frame.width() / s;
    QRect region(int(std::lround(frameCentreInImage.x() - side / 2)), int(std::lround(frameCentreInImage.y() - side / 2)),
                 int(std::lround(side)), int(std::lround(side)));
    // Position and side are rounded separately, which can push the region a pixel past the
    // picture's edge; this trims it.
    return region.intersected(m_image.rect());
}

void SquareCropView::setOverlay(QWidget *overlay)
{
    m_overlay = overlay;
    if (overlay) {
        // The view becomes the overlay's parent and so its owner. Reparenting hides a widget,
        // hence the explicit show().
        overlay->setParent(this);
        overlay->show();
        placeOverlay();
    }
}

void SquareCropView::placeOverlay()
{
    if (m_overlay)
        m_overlay->setGeometry(frameRect().toAlignedRect());
}

void SquareCropView::crop()
{
    if (m_cropping || m_image.isNull()) {
        // A refusal is signalled before this call returns, so the caller must have set its own
        // state beforehand, as cropNow does.
        Q_EMIT cropFailed();
        return;
    }
    runDetached(cropFramed(), "crop: cut");
}

QCoro::Task<void> SquareCropView::cropFramed()
{
    QPointer<SquareCropView> self(this);
    m_cropping = true;
    // Image and region are taken before the await, so panning or zooming during the cut does not
    // change the result. Copying the QImage shares its pixels.
    const QImage image = m_image;
    const QRect region = sourceRect();
    const auto work = [image, region]() { return cropEncodeRegion(image, region); };
    QFuture<QByteArray> future = QtConcurrent::run(work);
    const QByteArray png = co_await future;
    if (!self)
        co_return;
    // Cleared before the signals, so that a slot may call crop() again without being refused.
    m_cropping = false;
    if (png.isEmpty())
        Q_EMIT cropFailed();
    else
        Q_EMIT cropped(png);
}

void SquareCropView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), 16, 16);
    // The rounded clip stays in force for everything painted below, including the dimming.
    p.setClipPath(rounded);
    p.fillRect(rect(), AppColors::of(AppColors::textDark));
    const QRectF frame = frameRect();
    if (!m_image.isNull()) {
        const double s = scale();
        const QSizeF size(m_image.width() * s, m_image.height() * s);
        // The same offset and scale feed sourceRect, so a change to one formula needs the same
        // change in the other, or the cut will differ from what is shown.
        const QPointF centre = frame.center() + m_offset;
        const QRectF target(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, m_image);
    } else if (m_failed) {
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Invalid image file."));
    } else {
        const double turn = m_spin->state() == QAbstractAnimation::Running ? m_spin->currentValue().toDouble() : 0.15;
        paintCropSpinner(p, QRectF(rect()).center(), 16, turn, AppColors::accent());
    }
    // The frame is taken out of the full rectangle, so only the surroundings are darkened. This
    // comes after the picture, and the frame line after both, so that it stays visible.
    QPainterPath outside;
    outside.addRect(rect());
    QPainterPath inside;
    inside.addRect(frame);
    p.fillPath(outside.subtracted(inside), AppColors::of(CropTones::outsideDim));
    p.setPen(QPen(AppColors::of(CropTones::frame), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(frame);
}

void SquareCropView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The frame's size sets the base scale and with it the limits of the offset, so an offset that
    // was valid before may now uncover part of the frame.
    clampOffset();
    placeOverlay();
}

void SquareCropView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && isReady()) {
        // A set m_dragFrom is what marks a drag in progress; mouseMoveEvent does nothing without
        // it.
        m_dragFrom = event->position();
        setCursor(Qt::ClosedHandCursor);
    }
}

void SquareCropView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragFrom)
        return;
    panBy(event->position() - *m_dragFrom);
    // The start point follows the pointer even when the offset was clamped, so after pushing
    // against the edge the picture moves again as soon as the pointer turns back.
    m_dragFrom = event->position();
}

void SquareCropView::mouseReleaseEvent(QMouseEvent *)
{
    m_dragFrom.reset();
    setCursor(Qt::OpenHandCursor);
}

void SquareCropView::wheelEvent(QWheelEvent *event)
{
    if (!isReady())
        return;
    // One notch of a usual wheel is 120. The power lets finer steps add up: two events of 60 zoom
    // as much as one of 120, by 1.15.
    const double steps = event->angleDelta().y() / 120.0;
    const double before = scale();
    const QPointF anchor = event->position() - frameRect().center();
    setZoom(m_zoom * std::pow(1.15, steps));
    // Zoom about the pointer: the point under it stays put.
    const double ratio = scale() / before;
    // The ratio is measured after setZoom has limited the zoom, so at either limit it is 1 and
    // this line moves nothing. With the pointer 100 right of the centre, no offset and a ratio of
    // 1.15, the new offset is 100 - 115 = -15. That may uncover the frame when zooming out, so it
    // is clamped again.
    m_offset = anchor - (anchor - m_offset) * ratio;
    clampOffset();
    update();
    event->accept();
}

void SquareCropView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
    // Plus shares its key with the equals sign on many keyboards, so zooming in works without
    // Shift.
    case Qt::Key_Equal:
        setZoom(m_zoom * 1.15);
        return;
    case Qt::Key_Minus:
        setZoom(m_zoom / 1.15);
        return;
    case Qt::Key_Left:
        // The arrows move the frame over the picture: Left shifts the picture right, revealing
        // more of its left side.
        panBy({10, 0});
        return;
    case Qt::Key_Right:
        panBy({-10, 0});
        return;
    case Qt::Key_Up:
        panBy({0, 10});
        return;
    case Qt::Key_Down:
        panBy({0, -10});
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

bool SquareImageCropDialog::isCompact(QSize windowSize)
{
    return windowSize.width() < 600 || windowSize.height() < 680;
}

SquareImageCropDialog::SquareImageCropDialog(QByteArray bytes, QString title, QWidget *parent)
    : AppDialog(parent)
{
    setObjectName(QStringLiteral("square-image-crop-dialog"));
    setBarrierDismissible(false);
    setMaxPanelWidth(620);
    QWidget *window = parent ? parent->window() : nullptr;
    // The window is measured once, here; paddings, fonts and the crop area keep these sizes if it
    // is resized later. Without a parent a 1280 × 800 window is assumed.
    const QSize windowSize = window ? window->size() : QSize(1280, 800);
    const bool compact = isCompact(windowSize);
    const int pad = compact ? 14 : 20;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(compact ? 10 : 14);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *badge = new QLabel;
    badge->setFixedSize(compact ? 36 : 42, compact ? 36 : 42);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(cropIcon(AppColors::accent(), compact ? 18 : 22).pixmap(compact ? 18 : 22));
    badge->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;").arg(AppColors::selectedBg().name()));
    header->addWidget(badge, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *titleLabel = new QLabel(title);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setObjectName(QStringLiteral("crop-title"));
    AppTypography::apply(titleLabel, compact ? 16 : 18, 800);
    auto *hint = new QLabel(QStringLiteral("Move and zoom the image inside the square."));
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    AppTypography::apply(hint, compact ? 12 : 13, 500);
    hint->setStyleSheet(QStringLiteral("color:%1;").arg(AppColors::css(AppColors::textMuted)));
    titles->addWidget(titleLabel);
    titles->addWidget(hint);
    header->addLayout(titles, 1);
    m_close = new AppIconButton(LineIcons::icon(LineIcon::close, AppColors::of(AppColors::textDark), 20), QStringLiteral("Cancel"));
    m_close->setObjectName(QStringLiteral("crop-close"));
    m_close->setOnPressed([this] { reject(); });
    header->addWidget(m_close, 0, Qt::AlignTop);
    column->addLayout(header);

    // The crop area: a square as wide as the dialog, never taller than the window allows.
    const int maxSide = std::max(200, windowSize.height() - (compact ? 32 : 64) - (compact ? 170 : 210));
    auto *area = new QWidget;
    area->setObjectName(QStringLiteral("crop-area"));
    auto *areaLayout = new QGridLayout(area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    m_view = new SquareCropView(std::move(bytes));
    m_view->setOverlay(new CropGridOverlay);
    // For a 1280 × 800 window the padding leaves 620 - 40 = 580 in width, but the height allows
    // only 800 - 64 - 210 = 526, so the side is 526.
    const int side = std::min(620 - 2 * pad, maxSide);
    m_view->setFixedSize(side, side);
    areaLayout->addWidget(m_view, 0, 0);
    // Created after the view was added to the same grid cell, so it is stacked above it. Made
    // earlier, it would be hidden behind the picture.
    m_veil = new CropVeil(area);
    m_veil->setObjectName(QStringLiteral("crop-veil"));
    areaLayout->addWidget(m_veil, 0, 0);
    m_veil->hide();
    column->addWidget(area, 0, Qt::AlignHCenter);

    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("crop-error"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setStyleSheet(QStringLiteral("color:%1;").arg(AppColors::css(AppColors::danger)));
    m_error->hide();
    column->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_cancel = new AppOutlinedButton(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("crop-cancel"));
    m_cancel->setOnPressed([this] { reject(); });
    m_use = new AppElevatedButton(QStringLiteral("Use cropped image"));
    m_use->setObjectName(QStringLiteral("crop-use"));
    m_use->setOnPressed([this] { cropNow(); });
    for (QPushButton *button : {static_cast<QPushButton *>(m_cancel), static_cast<QPushButton *>(m_use)})
        button->setMinimumHeight(compact ? 40 : 46);
    buttons->addWidget(m_cancel, 1);
    buttons->addWidget(m_use, 2);
    column->addLayout(buttons);

    connect(m_view, &SquareCropView::statusChanged, this, [this](const QString &status) {
        const bool ready = status == QStringLiteral("ready");
        // A "failed" status equals the initial m_ready of false and ends here: the use button
        // stays disabled and the view paints the message itself.
        if (ready == m_ready || isFinished())
            return;
        m_ready = ready;
        refresh();
    });
    connect(m_view, &SquareCropView::cropped, this, [this](const QByteArray &png) { handleCropped(png); });
    connect(m_view, &SquareCropView::cropFailed, this, [this] { handleCropped(std::nullopt); });
    // The view decodes from its construction on: a decode that was over before the connection
    // above existed (a small picture, or a window held up meanwhile) announced it to no one.
    m_ready = m_view->isReady();
    refresh();
}

void SquareImageCropDialog::reject()
{
    // The back action and Escape wait while cutting.
    if (m_cropping)
        return;
    AppDialog::reject();
}

void SquareImageCropDialog::cropNow()
{
    if (m_cropping || !m_ready)
        return;
    // Flag and buttons change before crop() is called, because its answer may arrive within the
    // call and handleCropped would then be overruled.
    m_cropping = true;
    m_errorText.reset();
    refresh();
    m_view->crop();
}

void SquareImageCropDialog::handleCropped(std::optional<QByteArray> bytes)
{
    // An answer that comes after the dialog has ended is ignored.
    if (isFinished())
        return;
    if (bytes) {
        m_cropping = false;
        // The result has to be stored before accept(), since the accepted handler in
        // showSquareImageCropDialog reads it through croppedBytes().
        m_result = *bytes;
        accept();
        return;
    }
    m_cropping = false;
    // The dialog stays open with picture, zoom and offset as they were, and its buttons work again
    // after refresh().
    m_errorText = QStringLiteral("Unable to crop this image. Please choose another image.");
    refresh();
}

void SquareImageCropDialog::refresh()
{
    // Derives the state of the buttons, veil and message from m_cropping, m_ready and m_errorText,
    // so it must be called after a change to one of them.
    m_close->setEnabled(!m_cropping);
    m_cancel->setEnabled(!m_cropping);
    m_use->setEnabled(!m_cropping && m_ready);
    m_use->setText(m_cropping ? QStringLiteral("Cropping...") : QStringLiteral("Use cropped image"));
    m_use->setIcon(m_cropping ? QIcon() : cropIcon(Qt::black, 18));
    m_veil->setVisible(m_cropping);
    m_error->setVisible(bool(m_errorText));
    m_error->setText(m_errorText.value_or(QString()));
}

QCoro::Task<std::optional<QByteArray>> showSquareImageCropDialog(QWidget *context, QByteArray bytes, QString title)
{
    AppNavigator *navigator = context ? AppNavigator::of(context) : nullptr;
    auto *dialog = new SquareImageCropDialog(std::move(bytes), std::move(title), context ? context->window() : nullptr);
    // Taken while the dialog still exists: it may be gone once the await resumes.
    auto outcome = std::make_shared<std::optional<QByteArray>>();
    // The handler and this coroutine share ownership of outcome, so the bytes outlive the dialog.
    // It is connected before the dialog's result is awaited, so that the acceptance is not missed.
    QObject::connect(dialog, &AppDialog::accepted, dialog, [outcome, dialog] { *outcome = dialog->croppedBytes(); });
    QCoro::Task<std::optional<int>> finishing = kitDialogResult(dialog, navigator);
    const std::optional<int> result = co_await std::move(finishing);
    // An empty result also differs from Accepted, so a dialog that ended without a code counts as
    // cancelled.
    if (result != AppDialog::Accepted)
        co_return std::nullopt;
    co_return std::optional<QByteArray>(*outcome);
}
