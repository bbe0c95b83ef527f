#pragma once

#include "app_export.h"
#include "screen_models/live_orders/live_orders_incoming_prompt.h"
#include "navigation/app_dialog.h"
#include "widgets/line_icons.h"

#include <QCoroTask>
#include <QFrame>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QUrl>

#include <stdexcept>

class AppElevatedButton;
class QLabel;
class QStackedLayout;

// The payment proof is a customer's upload named by order data, so it is fetched like any
// foreign image: http(s) only, through a client of its own that carries no credentials (the
// console's bearer token and tenant header never leave for another host), no cookies, no disk
// cache, and never more than the size cap.
class APP_EXPORT PaymentProofLoader
{
public:
    static constexpr qint64 maxProofBytes = 15 * 1024 * 1024;
    // Stall guard: a host that stops sending for this long ends the load.
    static constexpr int inactivityLimitMs = 30'000;

    class Error : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    // The decoded image. Throws Error for another scheme, a failed or refused download, a
    // status other than 2xx, more than `maxBytes`, or data that is no image.
    static QCoro::Task<QImage> fetch(QUrl url, qint64 maxBytes = maxProofBytes);
};

// Small line drawings of the prompt and the review (the view maps them, in this order, to line icons).
enum class IncomingOrderGlyph { bell,
                                pin,
                                phone,
                                card,
                                image,
                                check,
                                warning };

class APP_EXPORT IncomingOrderGlyphView : public LineIconView
{
    Q_OBJECT
public:
    IncomingOrderGlyphView(IncomingOrderGlyph glyph, const QColor &color, int size, QWidget *parent = nullptr);
};

// The proof notice of the "New Order" prompt: ready for review, or missing.
class APP_EXPORT IncomingPaymentNotice : public QFrame
{
    Q_OBJECT
public:
    IncomingPaymentNotice(bool hasScreenshot, bool compact, QWidget *parent = nullptr);

    bool hasScreenshot() const { return m_hasScreenshot; }
    QString text() const;

private:
    bool m_hasScreenshot;
};

// The proof fitted inside its box, zoomed with the wheel (1× to 4×, around the pointer) and
// panned by dragging while zoomed.
class APP_EXPORT ProofImageView : public QWidget
{
    Q_OBJECT
public:
    static constexpr double maxScale = 4.0;

    explicit ProofImageView(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    QImage image() const { return m_image; }
    double scale() const { return m_scale; }
    QPointF offset() const { return m_offset; }
    // Zooms by `factor` keeping the image point under `anchor` in place.
    void zoomAt(const QPointF &anchor, double factor);
    void panBy(const QPointF &delta);
    // The image's rectangle in widget coordinates at the current zoom and pan.
    QRectF imageRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRectF fittedRect() const;
    void clampOffset();

    QImage m_image;
    double m_scale = 1.0;
    QPointF m_offset;
    std::optional<QPointF> m_dragFrom;
};

// "Review Payment": the customer's payment proof, to be looked at before the order is
// accepted. "Accept" (true) is offered only when a proof exists; "Back" and the close icon
// answer false. A tap outside does not close it.
class APP_EXPORT OnlinePaymentReviewDialog : public AppDialog
{
    Q_OBJECT
public:
    enum class ProofState { missing,
                            loading,
                            loaded,
                            failed };
    Q_ENUM(ProofState)

    explicit OnlinePaymentReviewDialog(OnlinePaymentReviewRequest request, QWidget *parent = nullptr);

    ProofState proofState() const { return m_state; }
    bool hasProof() const { return !m_request.proofUrl.trimmed().isEmpty(); }

    // Opens the dialog on `navigator` (the root one when null) and waits: true only for "Accept".
    static QCoro::Task<bool> ask(OnlinePaymentReviewRequest request, AppNavigator *navigator = nullptr);

Q_SIGNALS:
    void proofStateChanged(OnlinePaymentReviewDialog::ProofState state);

private:
    QCoro::Task<void> loadProof();
    void setProofState(ProofState state);
    int proofBoxHeight() const;

    OnlinePaymentReviewRequest m_request;
    ProofState m_state = ProofState::missing;
    QStackedLayout *m_proofStack = nullptr;
    QWidget *m_skeleton = nullptr;
    ProofImageView *m_viewer = nullptr;
    QLabel *m_error = nullptr;
    QWidget *m_proofBox = nullptr;
};
