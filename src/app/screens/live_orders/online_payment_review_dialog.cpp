/*
 * Shows a customer's payment screenshot beside the order's number and total and asks whether to
 * accept it. With a proof, the dialog's constructor starts loadProof, which downloads and decodes
 * the image and then switches a stacked box from skeleton to viewer or error through
 * setProofState. The viewer keeps a zoom factor and an offset from its centre, and limits the
 * offset again after each zoom, pan or resize. Without a proof the box holds a fixed text and
 * Accept has no action. The small payment notice and the glyph view used by both are built here
 * too.
 */
#include "screens/live_orders/online_payment_review_dialog.h"

#include "platform/credential_free_download.h"

#include "services/admin_appearance_service.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "navigation/adaptive_dialog.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_skeleton.h"
#include "widgets/line_icons.h"
#include "widgets/kit/kit_dialog.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

namespace {

constexpr QRgb kReviewGreen = AppColors::success;
// Also the height of the box while the skeleton or the error text is shown.
constexpr double kMinProofBoxHeight = 220;
// Share of the host's height the proof may fill, unless that is less than the minimum: a host 1000
// high allows 560, one 300 high would allow 168 and so gets 220.
constexpr double kProofBoxScreenShare = 0.56;

bool isWebUrl(const QUrl &url)
{
    // A host is required as well as the scheme, so a relative path, a file: address or "https:"
    // alone is refused.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

bool compactReview(const QWidget *context)
{
    // Desktop and tablet take the tighter paddings and smaller type; the roomier measures are for
    // what is neither.
    return AdaptiveDialog::isDesktop(context) || AdaptiveDialog::isTablet(context);
}

} // namespace

// ---- the proof download ----

QCoro::Task<QImage> PaymentProofLoader::fetch(QUrl url, qint64 maxBytes)
{
    // Tested before a request is made. This and the later failures reach the caller as an
    // exception at its co_await.
    if (!isWebUrl(url))
        throw Error("Only http and https payment proofs are loaded.");

    // A client of its own: none of the API's headers, no cookies, no cache on disk.
    QCoro::Task<CredentialFreeDownload> fetching
        = downloadCredentialFree(url, maxBytes, std::chrono::milliseconds(inactivityLimitMs));
    const CredentialFreeDownload reply = co_await std::move(fetching);
    if (reply.replyGone)
        throw Error("The payment proof could not be loaded.");
    // Tested ahead of the status and the failure flag, so an oversized proof is reported as such
    // whatever else the reply says.
    if (reply.tooLarge)
        throw Error("The payment proof is larger than the allowed size.");
    const QVariant &status = reply.status;
    // No valid status means that no HTTP answer was read, so the transport's error text is the
    // useful one.
    if (!status.isValid() || reply.failed)
        throw Error("The payment proof could not be loaded: " + reply.errorString.toStdString());
    // Any 2xx passes, even one with an empty body; that one fails later, when no image can be
    // decoded from it.
    if (status.toInt() < 200 || status.toInt() > 299)
        throw Error("The payment proof host answered " + std::to_string(status.toInt()) + '.');
    QByteArray bytes = reply.bytes;
    // Measures the bytes actually held. A proof of exactly maxBytes is still accepted.
    if (bytes.size() > maxBytes)
        throw Error("The payment proof is larger than the allowed size.");

    // Decoding a large photo takes long enough to freeze the window, so it runs on a pool thread.
    // The bytes move into the closure, which leaves nothing shared between the threads.
    QFuture<QImage> decoding = QtConcurrent::run([bytes = std::move(bytes)] {
        // The reader's allocation limit stays in force against images that decode huge.
        QBuffer buffer;
        // The data has to be set before the buffer is opened; QBuffer ignores setData while it is
        // open.
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // Applies the orientation stored in the picture, so a phone photo taken sideways is shown
        // upright. It must be set before read().
        reader.setAutoTransform(true);
        return reader.read();
    });
    QImage image = co_await std::move(decoding);
    // The reader reports failure through a null image, not an exception, so bytes that are no
    // picture are caught here.
    if (image.isNull())
        throw Error("The payment proof is not an image.");
    co_return image;
}

// ---- glyphs ----

namespace {

// In the order of IncomingOrderGlyph.
constexpr LineIcon kIncomingLineIcons[] = {LineIcon::bell, LineIcon::teardropPin, LineIcon::roundHandset,
                                           LineIcon::tallCard, LineIcon::photo, LineIcon::checkCircle,
                                           LineIcon::warning};
// Ties the table's length to the last glyph, so adding one without an icon stops the build. It
// compares the count alone: the order has to be kept by hand, as the glyph's number is used as the
// index.
static_assert(std::size(kIncomingLineIcons) == std::size_t(IncomingOrderGlyph::warning) + 1);

} // namespace

IncomingOrderGlyphView::IncomingOrderGlyphView(IncomingOrderGlyph glyph, const QColor &color, int size,
                                               QWidget *parent)
    : LineIconView(kIncomingLineIcons[static_cast<int>(glyph)], color, size, parent)
{
}

// ---- the proof notice ----

IncomingPaymentNotice::IncomingPaymentNotice(bool hasScreenshot, bool compact, QWidget *parent)
    : QFrame(parent), m_hasScreenshot(hasScreenshot)
{
    setObjectName(QStringLiteral("incoming-payment-notice"));
    const QColor accent = AdminAppearanceService::instance().settings().accentColor();
    // The rule names this frame by its object name, so the background and rounding do not spread
    // to the icon and label inside it.
    setStyleSheet(QStringLiteral("#incoming-payment-notice { background: %1; border-radius: 12px; }")
                      .arg(AppColors::css(hasScreenshot ? LiveOrdersTones::paymentNoticeFill : AppColors::placeholderFill)));
    auto *row = new QHBoxLayout(this);
    const int pad = compact ? 10 : 12;
    row->setContentsMargins(pad, pad - 2, pad, pad - 2);
    row->setSpacing(compact ? 8 : 10);
    row->addWidget(new IncomingOrderGlyphView(hasScreenshot ? IncomingOrderGlyph::check : IncomingOrderGlyph::warning,
                                              hasScreenshot ? QColor::fromRgba(kReviewGreen) : accent, compact ? 16 : 18, this));
    auto *label = new QLabel(text(), this);
    label->setObjectName(QStringLiteral("incoming-payment-notice-text"));
    AppTypography::apply(label, compact ? 12.5 : 13.5, 700);
    row->addWidget(label, 1);
    setAccessibleName(text());
}

QString IncomingPaymentNotice::text() const
{
    return m_hasScreenshot ? QStringLiteral("Payment screenshot is ready for review.")
                           : QStringLiteral("Online payment proof is missing.");
}

// ---- the zoomable proof ----

ProofImageView::ProofImageView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("payment-review-proof"));
    setAccessibleName(QStringLiteral("Payment screenshot"));
    // Without tracking, move events arrive just while a button is held, which is all that dragging
    // needs.
    setMouseTracking(false);
}

void ProofImageView::setImage(const QImage &image)
{
    m_image = image;
    // Zoom and offset belong to the picture before; a new one starts fitted and centred.
    m_scale = 1.0;
    m_offset = {};
    update();
}

QRectF ProofImageView::fittedRect() const
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return {};
    // Scales up as well as down. A 1000 by 500 image in a 400 by 300 view becomes 400 by 200, with
    // 50 free above and below.
    const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

QRectF ProofImageView::imageRect() const
{
    const QRectF fitted = fittedRect();
    if (fitted.isEmpty())
        return {};
    // Zoom grows the fitted size around the view's centre, and the offset then shifts it. At scale
    // 2 with no offset, the 400 by 200 picture above covers 800 by 400 and starts at (-200, -50).
    const QPointF centre = QRectF(rect()).center();
    const QSizeF scaled = fitted.size() * m_scale;
    return QRectF(centre - QPointF(scaled.width() / 2, scaled.height() / 2) + m_offset, scaled);
}

void ProofImageView::clampOffset()
{
    // The image never leaves a gap on a side it overflows, and stays centred where it fits.
    const QRectF fitted = fittedRect();
    const QSizeF scaled = fitted.size() * m_scale;
    // Half of what sticks out is the furthest the picture may move each way: 800 by 400 in a 400
    // by 300 view gives 200 and 50. A side that fits gives 0, which centres it, and so does having
    // no image.
    const double maxX = std::max(0.0, (scaled.width() - width()) / 2);
    const double maxY = std::max(0.0, (scaled.height() - height()) / 2);
    m_offset.setX(std::clamp(m_offset.x(), -maxX, maxX));
    m_offset.setY(std::clamp(m_offset.y(), -maxY, maxY));
}

void ProofImageView::zoomAt(const QPointF &anchor, double factor)
{
    if (m_image.isNull() || factor <= 0)
        return;
    // The picture is never smaller than its fitted size. At either limit the scale stays as it is,
    // and the early return below leaves the offset alone.
    const double next = std::clamp(m_scale * factor, 1.0, maxScale);
    if (next == m_scale)
        return;
    const QPointF centre = QRectF(rect()).center();
    // Keep the image point under the anchor where it is.
    const QPointF fromCentre = anchor - centre - m_offset;
    // Worked along one axis: an anchor 50 from the centre, no offset, scale 1 to 2. The point
    // would move to 100, so the offset becomes 50 - 100 = -50 and it stays at 50. The old scale is
    // needed here, so it is replaced afterwards.
    m_offset += fromCentre - fromCentre * (next / m_scale);
    m_scale = next;
    // Reads the new scale, so it must follow the assignment. Near an edge it may shift the
    // anchored point a little to avoid a gap.
    clampOffset();
    update();
}

void ProofImageView::panBy(const QPointF &delta)
{
    m_offset += delta;
    // Limiting at each move keeps a drag past the edge from piling up distance that would have to
    // be dragged back first.
    clampOffset();
    update();
}

void ProofImageView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(imageRect(), m_image);
}

void ProofImageView::wheelEvent(QWheelEvent *event)
{
    // An ordinary wheel notch reports 120, so one notch zooms by 1.2 and two by 1.44. Finer
    // devices give fractions of a step, and a negative step divides, which undoes a step of the
    // same size.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        zoomAt(event->position(), std::pow(1.2, steps));
    // Accepted even when nothing zooms, so a scrolling parent does not move under the pointer.
    event->accept();
}

void ProofImageView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragFrom = event->position();
    event->accept();
}

void ProofImageView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragFrom) {
        panBy(event->position() - *m_dragFrom);
        // The start point follows the pointer, because panBy adds each move to the offset; keeping
        // the first point would count earlier distance again.
        m_dragFrom = event->position();
    }
    event->accept();
}

void ProofImageView::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go of any button ends the drag, not just the left one.
    m_dragFrom.reset();
    event->accept();
}

void ProofImageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The limits depend on the view's size, so an offset that was valid before may now leave a
    // gap. The zoom is kept.
    clampOffset();
}

// ---- the dialog ----

OnlinePaymentReviewDialog::OnlinePaymentReviewDialog(OnlinePaymentReviewRequest request, QWidget *parent)
    : AppDialog(parent), m_request(std::move(request))
{
    setObjectName(QStringLiteral("payment-review-dialog"));
    setDismissible(false);
    setWidthOptions({.phoneMaxWidth = 560, .tabletMaxWidth = 620, .desktopMaxWidth = 720});
    const bool compact = compactReview(parent);
    const QColor accent = AdminAppearanceService::instance().settings().accentColor();

    auto *layout = new QVBoxLayout(this);
    const int pad = compact ? 18 : 22;
    layout->setContentsMargins(pad, pad, pad, pad);
    layout->setSpacing(compact ? 12 : 14);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    auto *badge = new QFrame(this);
    const int badgeSize = compact ? 38 : 44;
    badge->setFixedSize(badgeSize, badgeSize);
    QColor tint = accent;
    tint.setAlphaF(0.14);
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(AppColors::css(tint.rgba())));
    auto *badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->addWidget(new IncomingOrderGlyphView(IncomingOrderGlyph::image, accent, compact ? 20 : 24, badge), 0,
                           Qt::AlignCenter);
    header->addWidget(badge);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = new QLabel(QStringLiteral("Review Payment"), this);
    title->setObjectName(QStringLiteral("payment-review-title"));
    AppTypography::apply(title, compact ? 17 : 19, 900);
    titles->addWidget(title);
    auto *subtitle = new QLabel(QStringLiteral("#") + m_request.orderNumber + QStringLiteral(" • ")
                                    + m_request.paymentLabel + QStringLiteral(" • ")
                                    + LiveOrderMaps::moneyText(m_request.total),
                                this);
    subtitle->setObjectName(QStringLiteral("payment-review-subtitle"));
    // The order number and payment label are data; as plain text, characters that look like markup
    // are shown as they are.
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::textMuted)));
    subtitle->setWordWrap(true);
    AppTypography::apply(subtitle, compact ? 12.5 : 13.5, 700);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);

    auto *call = new AppIconButton(QIcon(), QStringLiteral("Call customer"), this);
    call->setObjectName(QStringLiteral("payment-review-call"));
    call->setAccessibleName(QStringLiteral("Call customer"));
    call->setFixedSize(badgeSize, badgeSize);
    call->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(AppColors::css(AppColors::success)));
    auto *callLayout = new QHBoxLayout(call);
    callLayout->setContentsMargins(0, 0, 0, 0);
    callLayout->addWidget(new IncomingOrderGlyphView(IncomingOrderGlyph::phone, Qt::white, compact ? 18 : 20, call), 0,
                          Qt::AlignCenter);
    // The callback is optional, and calling an empty std::function would throw. The dialog stays
    // open, so the review can go on during the call.
    call->setOnPressed([this] {
        if (m_request.callCustomer)
            m_request.callCustomer();
    });
    header->addWidget(call);
    auto *close = new AppIconButton(AppGlyph::close, AppColors::of(AppColors::textBody), QStringLiteral("Close"), 20, this);
    close->setObjectName(QStringLiteral("payment-review-close"));
    close->setAccessibleName(QStringLiteral("Close"));
    // Gives the same answer as Back: both mean that the payment was not accepted.
    close->setOnPressed([this] { done(Rejected); });
    header->addWidget(close);
    layout->addLayout(header);

    m_proofBox = new QWidget(this);
    m_proofBox->setObjectName(QStringLiteral("payment-review-box"));
    // The stack, skeleton, viewer and error label are created in this branch alone, so code that
    // uses them must first know that there is a proof.
    if (hasProof()) {
        m_proofStack = new QStackedLayout(m_proofBox);
        m_skeleton = AppSkeleton::block(kMinProofBoxHeight, m_proofBox);
        m_viewer = new ProofImageView(m_proofBox);
        m_error = new QLabel(QStringLiteral("Unable to load payment screenshot."), m_proofBox);
        m_error->setObjectName(QStringLiteral("payment-review-error"));
        m_error->setAlignment(Qt::AlignCenter);
        m_error->setStyleSheet(QStringLiteral("background: %1; border-radius: 14px; color: %2;").arg(AppColors::css(AppColors::placeholderFill), AppColors::css(AppColors::textMuted)));
        AppTypography::apply(m_error, 13.5, 700);
        m_proofStack->addWidget(m_skeleton);
        m_proofStack->addWidget(m_viewer);
        m_proofStack->addWidget(m_error);
        m_proofBox->setFixedHeight(int(kMinProofBoxHeight));
        // Selects the skeleton. The signal it emits comes during construction, before a caller can
        // have connected to it.
        setProofState(ProofState::loading);
    } else {
        auto *boxLayout = new QVBoxLayout(m_proofBox);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        auto *missing = new QLabel(QStringLiteral("Payment screenshot was not uploaded by the customer."), m_proofBox);
        missing->setObjectName(QStringLiteral("payment-review-missing"));
        missing->setAlignment(Qt::AlignCenter);
        missing->setWordWrap(true);
        missing->setMinimumHeight(140);
        missing->setStyleSheet(QStringLiteral("background: %1; border-radius: 14px; color: %2; padding: 16px;").arg(AppColors::css(AppColors::placeholderFill), AppColors::css(AppColors::textMuted)));
        AppTypography::apply(missing, 13.5, 700);
        boxLayout->addWidget(missing);
        // Set directly, since there is no stack to switch and the state does not change again.
        m_state = ProofState::missing;
    }
    layout->addWidget(m_proofBox);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto *back = new AppOutlinedButton(QStringLiteral("Back"), this);
    back->setObjectName(QStringLiteral("payment-review-back"));
    back->setStyleSheet(QStringLiteral("border: 1px solid %1; border-radius: 10px; padding: 10px;").arg(AppColors::css(AppColors::borderStrong)));
    back->setOnPressed([this] { done(Rejected); });
    auto *accept = new AppElevatedButton(QStringLiteral("Accept"), this);
    accept->setObjectName(QStringLiteral("payment-review-accept"));
    accept->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; border-radius: 10px;"
                                         " padding: 10px; }"
                                         " QPushButton:disabled { background-color: %2; color: %3; }")
                              .arg(AppColors::css(AppColors::success), AppColors::css(AppColors::borderLight), AppColors::css(AppColors::textSubtle)));
    // Without a proof there is nothing to approve: the order is handled another way.
    if (hasProof())
        accept->setOnPressed([this] { done(Accepted); });
    else
        accept->clearAction();
    buttons->addWidget(back, 1);
    buttons->addWidget(accept, 1);
    layout->addLayout(buttons);

    // Left to the end because a refused address can fail without waiting, and setProofState then
    // needs the stack and the error label in place.
    if (hasProof())
        runDetached(loadProof(), "payment review: proof");
}

void OnlinePaymentReviewDialog::setProofState(ProofState state)
{
    m_state = state;
    if (m_proofStack) {
        // Any state other than loaded or failed shows the skeleton.
        QWidget *shown = state == ProofState::loaded ? static_cast<QWidget *>(m_viewer)
            : state == ProofState::failed            ? static_cast<QWidget *>(m_error)
                                                     : m_skeleton;
        m_proofStack->setCurrentWidget(shown);
        // The height for a loaded proof is worked out from the viewer's image, so the image must
        // be set before this state is entered.
        m_proofBox->setFixedHeight(state == ProofState::loaded ? proofBoxHeight() : int(kMinProofBoxHeight));
    }
    // Sent last, so a listener finds the new state, the visible widget and the height already in
    // agreement.
    Q_EMIT proofStateChanged(state);
}

int OnlinePaymentReviewDialog::proofBoxHeight() const
{
    const QWidget *host = parentWidget() ? parentWidget() : window();
    const double screenHeight = host ? host->height() : 700;
    // Raising the cap to the minimum keeps the bounds in order on a low window; std::clamp
    // requires the lower one not to exceed the upper.
    const double cap = std::max(kMinProofBoxHeight, screenHeight * kProofBoxScreenShare);
    double natural = kMinProofBoxHeight;
    if (m_viewer && !m_viewer->image().isNull()) {
        // Before the first layout the box may have no width, so the dialog's own width less 40
        // stands in for it. The floor of 1 keeps the result positive.
        const double boxWidth = std::max(1, m_proofBox->width() > 0 ? m_proofBox->width() : width() - 40);
        // The height at which the image fills the box's width. In a box 600 wide, a 1000 by 2000
        // image asks for 1200 and is cut to a cap of 560, while a 1200 by 600 one gets its full
        // 300.
        natural = boxWidth * m_viewer->image().height() / std::max(1, m_viewer->image().width());
    }
    return int(std::clamp(natural, kMinProofBoxHeight, cap));
}

QCoro::Task<void> OnlinePaymentReviewDialog::loadProof()
{
    // The dialog can be closed and destroyed while the download runs, so after the wait it is
    // reached through this pointer alone.
    QPointer<OnlinePaymentReviewDialog> self(this);
    try {
        auto fetch = PaymentProofLoader::fetch(QUrl(m_request.proofUrl.trimmed()));
        const QImage image = co_await std::move(fetch);
        if (!self)
            co_return;
        // The image goes in first, because entering the loaded state measures it.
        self->m_viewer->setImage(image);
        self->setProofState(ProofState::loaded);
    } catch (...) {
        // Every cause, from a refused address to bytes that are no image, ends in the same error
        // text; Accept keeps its action.
        if (self)
            self->setProofState(ProofState::failed);
    }
}

QCoro::Task<bool> OnlinePaymentReviewDialog::ask(OnlinePaymentReviewRequest request, AppNavigator *navigator)
{
    // The dialog is created without a parent, so its constructor picks the measures from a null
    // context, and the download starts before the dialog is handed over to be shown.
    QCoro::Task<bool> asking = kitAskDialog(new OnlinePaymentReviewDialog(std::move(request)), navigator);
    const bool accepted = co_await std::move(asking);
    co_return accepted;
}
