/*
 * Shows a receipt PDF as a scrollable strip of paper, with pages rasterised on demand, and offers
 * to print or share it. A scroll, a viewport resize or the end of loading schedules a check. The
 * check works out which pages are wanted, drops the rest and starts the renderer, which fills in
 * one missing page per turn of the event loop. The strip keeps no page state of its own: it reads
 * the screen's row tops, images and failures as a friend, and sync() brings its widgets in line
 * after these change. Print and share are coroutines that may outlast the screen, so they work on
 * copies and check that it still exists before touching it again.
 */
#include "screens/receipt_pdf_preview_screen.h"

#include "api/admin_api_core.h"
#include "platform/share_service.h"
#include "screen_models/receipt_preview/receipt_preview_layout.h"
#include "services/receipt_print_service.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/app_back_button.h"
#include "widgets/app_feedback.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"

#include <QBoxLayout>
#include <QBuffer>
#include <QDir>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPdfDocument>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

namespace {

namespace layout = ReceiptPreviewLayout;

const QColor kPreviewDark = QColor::fromRgba(AppColors::textDark);

// The card around the strip: radius 24, a thin light border, a soft shadow, contents clipped.
class ReceiptPdfPreviewCard : public QWidget
{
public:
    ReceiptPdfPreviewCard(QWidget *content, QColor fill)
        : m_fill(fill)
    {
        // The margin of 1 keeps the content off the border line that paintEvent draws along the
        // edge.
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(1, 1, 1, 1);
        column->addWidget(content);
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(24);
        shadow->setOffset(0, 6);
        shadow->setColor(AppColors::of(ScreenShadowTones::sheetShadow));
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
        p.setBrush(m_fill);
        // The half-pixel inset centres the 1-pixel pen on whole pixels, so the straight edges stay
        // sharp.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
    }
    // Painting a rounded rectangle does not clip child widgets, so the corners of the scroll area
    // are cut by a mask. The mask is a fixed region in widget coordinates and has to be rebuilt
    // for each new size. Its radius is 23 because it lies 1 pixel inside the outer radius of 24.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 23, 23);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

private:
    QColor m_fill;
};

// One rendered page, stretched over its row's box.
class ReceiptSectionImage : public QWidget
{
public:
    ReceiptSectionImage(int page, QImage image, QWidget *parent)
        : QWidget(parent), m_image(std::move(image))
    {
        setObjectName(QStringLiteral("receipt-section-%1").arg(page));
        setAccessibleName(QStringLiteral("Receipt"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The image is scaled to the widget's box whatever its own pixel size, so a change of
        // width needs a new geometry but no new rasterising.
        p.drawImage(QRectF(rect()), m_image);
    }

private:
    QImage m_image;
};

// A page that could not be rasterised, with its retry.
class ReceiptSectionFailure : public QWidget
{
public:
    ReceiptSectionFailure(int page, std::function<void()> retry, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("receipt-section-failed-%1").arg(page));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(8);
        column->addStretch(1);
        auto *text = new QLabel(QStringLiteral("Unable to show this part of the receipt."));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        AppTypography::apply(text, 13, 700);
        column->addWidget(text);
        auto *button = new AppTextButton(QStringLiteral("Retry preview"));
        button->setObjectName(QStringLiteral("receipt-section-retry-%1").arg(page));
        button->setIcon(LineIcons::icon(LineIcon::refresh, kPreviewDark, 18));
        button->setOnPressed(std::move(retry));
        column->addWidget(button, 0, Qt::AlignHCenter);
        column->addStretch(1);
    }
};

} // namespace

// The strip of paper: one row per preview page at its exact height. Only rendered and failed
// pages have widgets (at most four of each); placeholders are painted.
class ReceiptPreviewStrip : public QWidget
{
public:
    explicit ReceiptPreviewStrip(ReceiptPdfPreviewScreen *screen)
        : m_screen(screen)
    {
        setObjectName(QStringLiteral("receipt-preview-strip"));
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

    // The white box of a page inside its row (below the gap that starts a receipt).
    QRectF boxOf(int page) const
    {
        // The tops list holds one entry more than there are pages: row `page` runs from tops[page]
        // to tops[page + 1], so the caller must pass a page below size - 1. For a page that starts
        // a receipt the gap is part of its row, so it moves the box down and is also taken off its
        // height. A row from 500 to 900 with a gap of 20 gives a box 380 high that starts 20 below
        // the row's top.
        const QList<double> &tops = m_screen->m_sectionTops;
        const double gap = m_screen->m_document.previewStartPages.contains(page) ? layout::receiptGap : 0.0;
        const double top = layout::listInset + tops[page] + gap;
        return QRectF(layout::listInset, top, width() - 2 * layout::listInset, tops[page + 1] - tops[page] - gap);
    }

    // Brings the child widgets in line with the screen's images and failures: stale views go
    // first, then missing ones are created, then all are placed. Call it after changing either
    // collection or the row tops.
    void sync()
    {
        const auto &images = m_screen->m_images;
        const auto &failed = m_screen->m_failed;
        for (auto it = m_views.begin(); it != m_views.end();) {
            // A view survives only while its kind still matches the page's state. When a failed
            // page has since been rendered, its failure view is deleted here and the loop below
            // can create the image view under the same key.
            const bool keepImage = images.contains(it.key()) && it.value().second;
            const bool keepFailure = failed.contains(it.key()) && !it.value().second;
            if (keepImage || keepFailure) {
                ++it;
                continue;
            }
            // The widget is deleted at once, which also takes it out of the strip's children; the
            // erase then returns the next valid iterator.
            delete it.value().first;
            it = m_views.erase(it);
        }
        const int pages = int(m_screen->m_sectionTops.size()) - 1;
        for (auto it = images.cbegin(); it != images.cend(); ++it) {
            // Page numbers beyond the laid out rows are skipped, because boxOf would read past the
            // end of the tops.
            if (it.key() >= pages || m_views.contains(it.key()))
                continue;
            auto *view = new ReceiptSectionImage(it.key(), it.value(), this);
            m_views.insert(it.key(), {view, true});
        }
        for (int page : failed) {
            if (page >= pages || m_views.contains(page))
                continue;
            // The callback holds a guarded pointer, so a press that arrives after the screen is
            // gone does nothing.
            QPointer<ReceiptPdfPreviewScreen> screen(m_screen);
            auto *view = new ReceiptSectionFailure(
                page,
                [screen, page] {
                    if (screen)
                        screen->retryPage(page);
                },
                this);
            m_views.insert(page, {view, false});
        }
        // Views that were kept are placed again too, since a new width moves and scales their
        // rows. toAlignedRect rounds outwards, so the fractional edges of a box are covered.
        for (auto it = m_views.cbegin(); it != m_views.cend(); ++it) {
            it.value().first->setGeometry(boxOf(it.key()).toAlignedRect());
            it.value().first->show();
        }
        // Placeholders are not widgets, so pages that gained or lost a view need the strip itself
        // repainted.
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const QList<double> &tops = m_screen->m_sectionTops;
        const int pages = int(tops.size()) - 1;
        if (pages <= 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRect dirty = event->rect();
        // Painting starts at the row under the top of the dirty area and stops at the first box
        // below it, so the cost follows the exposed area and not the length of the document. The
        // clamp to 0 covers dirty areas that begin inside the inset above the first row.
        const int first = layout::sectionAt(tops, std::max(0.0, dirty.top() - layout::listInset));
        for (int page = first; page < pages; ++page) {
            const QRectF box = boxOf(page);
            if (box.top() > dirty.bottom())
                break;
            p.fillRect(box, Qt::white);
            if (m_views.contains(page))
                continue;
            // A placeholder bar until the page is rasterised.
            const QRectF bar(box.center().x() - 70, box.center().y() - 9, 140, 18);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(AppColors::placeholderFill));
            p.drawRoundedRect(bar, 9, 9);
        }
    }

private:
    // Not owned. The strip reads the screen's members directly, and the screen holds the strip in
    // its scroll area.
    ReceiptPdfPreviewScreen *m_screen;
    // Page → its view, and whether that view is an image (else a failure).
    QHash<int, QPair<QWidget *, bool>> m_views;
};

// ---- Action button ---------------------------------------------------------------------

ReceiptPreviewActionButton::ReceiptPreviewActionButton(LineIcon icon, const QString &label, bool compact,
                                                       std::function<void()> onPressed, QWidget *parent)
    : QPushButton(parent), m_icon(icon), m_label(label), m_compact(compact)
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    setFlat(true);
    AppTypography::apply(this, 12, 900);
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_onPressed) {
            // The action is copied before the call because it may replace m_onPressed while it
            // runs. Printing does so: printReceipt starts at once and, through refreshActions,
            // sets the button's action to null inside this very click. Without the copy the
            // function object would be destroyed during its own execution.
            const std::function<void()> action = m_onPressed;
            action();
        }
    });
    setOnPressed(std::move(onPressed));
    setCompact(compact);
}

void ReceiptPreviewActionButton::setCompact(bool compact)
{
    // The size hint depends on this flag, so the layout has to be told through updateGeometry as
    // well as the button repainted.
    m_compact = compact;
    setToolTip(compact ? m_label : QString());
    updateGeometry();
    update();
}

void ReceiptPreviewActionButton::setOnPressed(std::function<void()> onPressed)
{
    m_onPressed = std::move(onPressed);
    // The enabled state follows from the action, so passing null is the way to disable the button.
    setEnabled(bool(m_onPressed));
}

QSize ReceiptPreviewActionButton::sizeHint() const
{
    if (m_compact)
        return QSize(40, 40);
    const int text = fontMetrics().horizontalAdvance(m_label);
    // Left padding 14, icon 15, space 8, text, right padding 16: a label 40 wide gives 93.
    // paintEvent places the icon at 14 and the text at 37 from the same numbers, so change them
    // together.
    return QSize(14 + 15 + 8 + text + 16, 40);
}

void ReceiptPreviewActionButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor ink = kPreviewDark;
    if (!isEnabled())
        ink.setAlphaF(0.38);
    if (m_compact) {
        if (underMouse() && isEnabled()) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::of(ScreenShadowTones::cardShadow));
            p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        }
        LineIcons::paint(p, m_icon, QRectF(width() / 2.0 - 9, height() / 2.0 - 9, 18, 18), ink);
        return;
    }
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor outline = kPreviewDark;
    outline.setAlphaF(isEnabled() ? 0.22 : 0.12);
    p.setPen(QPen(outline, 1));
    QColor face(Qt::white);
    face.setAlpha(underMouse() && isEnabled() ? 235 : 184);
    p.setBrush(face);
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    LineIcons::paint(p, m_icon, QRectF(14, height() / 2.0 - 7.5, 15, 15), ink);
    p.setPen(ink);
    p.setFont(font());
    p.drawText(QRectF(14 + 15 + 8, 0, width() - 37, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

// ---- Screen ------------------------------------------------------------------------------

ReceiptPdfPreviewScreen::ReceiptPdfPreviewScreen(QString title, ReceiptPdfDocument document, QString fileName,
                                                 QWidget *parent)
    : AdaptiveAdminScaffold(parent), m_document(std::move(document)), m_fileName(std::move(fileName))
{
    setObjectName(QStringLiteral("receipt-pdf-preview-screen"));
    setShowBranchSwitcher(false);
    setMaxContentWidths(900, 1040);

    m_bar = new AppHeaderBar(title);
    m_bar->setLeading(new AppBackButton);
    m_bar->titleLabel()->setWordWrap(false);
    m_bar->titleLabel()->setToolTip(title);
    // refreshActions overwrites the label with a shortened text, so the full title is kept in a
    // property to be shortened afresh at each width.
    m_bar->titleLabel()->setProperty("fullTitle", title);
    // Created without an action and therefore disabled; refreshActions, called at the end of this
    // constructor, supplies the action.
    m_printButton = new ReceiptPreviewActionButton(LineIcon::receipt, QStringLiteral("Print"), false, nullptr);
    m_printButton->setObjectName(QStringLiteral("receipt-preview-print"));
    m_shareButton = new ReceiptPreviewActionButton(LineIcon::fileMove, QStringLiteral("Share"), false, [this] {
        runDetached(shareReceipt(), "receipt preview: share");
    });
    m_shareButton->setObjectName(QStringLiteral("receipt-preview-share"));
    m_bar->addAction(m_printButton);
    m_bar->addAction(m_shareButton);
    auto *gap = new QWidget;
    gap->setFixedWidth(10);
    m_bar->addAction(gap);
    setAppBar(m_bar);

    m_strip = new ReceiptPreviewStrip(this);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("receipt-preview-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The strip sets its own fixed size in layoutStrip, so the scroll area must not resize it.
    m_scroll->setWidgetResizable(false);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_strip);
    // This has to come after setWidget, which turns the widget's background filling on. With the
    // strip and viewport unfilled, the card's colour shows in the gaps between receipts.
    m_strip->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    // The strip's scale depends on the viewport's width, which can change without the screen's own
    // size changing, so the viewport's resizes are watched directly.
    m_scroll->viewport()->installEventFilter(this);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scheduleVisible(); });

    // A lone receipt sits on white; the receipts of a batch stand apart as white strips on grey.
    const QColor fill = m_document.previewStartPages.isEmpty() ? QColor(Qt::white)
                                                               : QColor::fromRgba(AppColors::placeholderFill);
    auto *card = new ReceiptPdfPreviewCard(m_scroll, fill);
    card->setObjectName(QStringLiteral("receipt-preview-card"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 8, 16, 16);
    column->addWidget(card);
    setBody(body);

    // The PDF document reads from this device, so the buffer is a child of the screen and not a
    // local of the constructor.
    m_previewBuffer = new QBuffer(this);
    m_previewBuffer->setData(m_document.previewBytes);
    m_previewBuffer->open(QIODevice::ReadOnly);
    m_pdf = new QPdfDocument(this);
    // A document still loading holds the renderer back until it is ready (or has failed).
    connect(m_pdf, &QPdfDocument::statusChanged, this, [this](QPdfDocument::Status status) {
        if (status == QPdfDocument::Status::Ready || status == QPdfDocument::Status::Error)
            scheduleVisible();
    });
    // Loading starts after the signal is connected, because the status can already change inside
    // this call.
    m_pdf->load(m_previewBuffer);
    refreshActions();
    layoutStrip();
}

ReceiptPdfPreviewScreen::~ReceiptPdfPreviewScreen()
{
    // Once this is set, scheduleVisible, checkVisible and renderNext return without doing any
    // work.
    m_closed = true;
    m_images.clear();
}

QList<int> ReceiptPdfPreviewScreen::renderedPages() const
{
    // Hash keys come in no fixed order, hence the sort.
    QList<int> pages = m_images.keys();
    std::sort(pages.begin(), pages.end());
    return pages;
}

bool ReceiptPdfPreviewScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed and still goes on to the base class, so the viewport handles its
    // resize as usual.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        layoutStrip();
    return AdaptiveAdminScaffold::eventFilter(watched, event);
}

void ReceiptPdfPreviewScreen::resizeEvent(QResizeEvent *event)
{
    AdaptiveAdminScaffold::resizeEvent(event);
    refreshActions();
}

void ReceiptPdfPreviewScreen::refreshActions()
{
    // The width that counts is the window's, not the screen's: at 619 the buttons show icons
    // alone, at 620 they show their labels.
    const QWidget *host = window() ? window() : this;
    const bool compact = host->width() < compactBelowWidth;
    m_printButton->setCompact(compact);
    m_shareButton->setCompact(compact);
    if (m_printing) {
        // A null action disables Print while a job is running; printReceipt calls this method
        // again when it ends.
        m_printButton->setOnPressed(nullptr);
    } else {
        m_printButton->setOnPressed([this] { runDetached(printReceipt(), "receipt preview: print"); });
    }
    // The title keeps to one line, cut with an ellipsis where the actions need the room.
    QLabel *label = m_bar->titleLabel();
    const QString full = label->property("fullTitle").toString();
    // Both buttons are reckoned at the width of Print, with 140 set aside for the rest of the bar.
    // In compact mode a bar 400 wide leaves 400 - 80 - 140 = 180 for the title. The hint depends
    // on the compact flag, so this must follow setCompact; the floor of 40 keeps the width
    // positive in a very narrow bar.
    const int room = std::max(40, m_bar->width() - 2 * m_printButton->sizeHint().width() - 140);
    label->setText(label->fontMetrics().elidedText(full, Qt::ElideRight, room));
}

// Recomputes everything that depends on the viewport's size. The order matters: the scale gives
// the row tops, the tops give the strip's height, and sync() places the views using both the tops
// and the strip's new width. Rendered images are kept and merely stretched to their new boxes.
void ReceiptPdfPreviewScreen::layoutStrip()
{
    const double available = m_scroll->viewport()->width();
    const double display = layout::displayWidth(available);
    const double pageWidth = m_document.pageFormat.width;
    // Pixels per unit of page width: a page 200 wide shown at 400 gives 2. A missing page width
    // falls back to 1 instead of dividing by zero.
    m_scale = pageWidth > 0 ? display / pageWidth : 1;
    QList<double> heights;
    for (qreal h : m_document.previewPageHeights)
        heights.append(h);
    m_sectionTops = layout::sectionTops(heights, m_document.previewStartPages, m_scale);
    m_viewportHeight = m_scroll->viewport()->height();
    // The last top is the lower end of the last row. Rounding up keeps a fractional remainder of
    // that row from being cut off.
    m_strip->setFixedSize(int(std::ceil(display + 2 * layout::listInset)),
                          int(std::ceil(m_sectionTops.last() + 2 * layout::listInset)));
    m_strip->sync();
    scheduleVisible();
}

void ReceiptPdfPreviewScreen::scheduleVisible()
{
    // Repeated calls within one turn of the event loop collapse into a single check, so a burst of
    // scroll steps computes the wanted pages once, from the latest position.
    if (m_schedulePending || m_closed)
        return;
    m_schedulePending = true;
    // With the screen as the timer's context, the call is dropped if the screen is destroyed
    // first.
    QTimer::singleShot(0, this, [this] { checkVisible(); });
}

void ReceiptPdfPreviewScreen::checkVisible()
{
    m_schedulePending = false;
    if (m_closed)
        return;
    // Replaces the wanted list even while the renderer is busy. renderNext reads it again on each
    // turn, so it moves on to the new pages without being restarted.
    m_wanted = layout::wantedPages(m_sectionTops, m_scroll->verticalScrollBar()->value(), m_viewportHeight);
    bool removed = false;
    // keys() returns a separate list, so entries can be removed from the hash inside the loop.
    for (const int page : m_images.keys()) {
        if (!m_wanted.contains(page)) {
            m_images.remove(page);
            removed = true;
        }
    }
    // A failure out of sight is forgotten, so the page is tried again when it comes back.
    for (const int page : QList<int>(m_failed.cbegin(), m_failed.cend())) {
        if (!m_wanted.contains(page)) {
            m_failed.remove(page);
            removed = true;
        }
    }
    // Needed just for removals; a newly rendered page is synced by renderNext.
    if (removed)
        m_strip->sync();
    renderVisible();
}

void ReceiptPdfPreviewScreen::renderVisible()
{
    // One render chain at a time. If one is already running, it will pick up the wanted pages
    // itself, and a second would double the work done per turn.
    if (m_rendering)
        return;
    m_rendering = true;
    renderNext();
}

void ReceiptPdfPreviewScreen::renderNext()
{
    if (m_closed) {
        m_rendering = false;
        return;
    }
    // The document is read in the background: its status change starts the renderer again.
    if (m_pdf->status() == QPdfDocument::Status::Loading) {
        // The flag has to be released here. If it stayed set, the check that follows the status
        // change would find the renderer busy and no page would ever be drawn.
        m_rendering = false;
        return;
    }
    // Takes the first wanted page that has neither an image nor a failure, so the order of
    // m_wanted sets the priority. The chain ends when there is none left.
    int next = -1;
    for (const int page : std::as_const(m_wanted)) {
        if (!m_images.contains(page) && !m_failed.contains(page)) {
            next = page;
            break;
        }
    }
    if (next < 0) {
        m_rendering = false;
        return;
    }
    QString failure;
    std::optional<QImage> image = rasterise(next, &failure);
    // A failure is recorded like a result, which keeps the chain from picking the same page again
    // on each turn. The page becomes eligible again through retryPage or by leaving the wanted
    // range.
    if (image)
        m_images.insert(next, *image);
    else
        m_failed.insert(next);
    m_strip->sync();
    // One page per turn of the event loop, so scrolling and painting go on between pages.
    QTimer::singleShot(0, this, [this] { renderNext(); });
}

std::optional<QImage> ReceiptPdfPreviewScreen::rasterise(int page, QString *failure)
{
    // Page numbers come from the document's list of page heights, not from the PDF, so they are
    // checked against the real page count. A document that failed to load also ends here, and its
    // wanted pages then show the failure view.
    if (m_pdf->status() != QPdfDocument::Status::Ready || page >= m_pdf->pageCount()) {
        *failure = QStringLiteral("No receipt image was rendered.");
        return std::nullopt;
    }
    const QSizeF points = m_pdf->pagePointSize(page);
    // PDF sizes are in points, 72 to the inch, so 144 dpi gives a factor of 2: a page of 200 by
    // 500.3 points becomes 400 by 1001 pixels. The result does not depend on the display scale.
    const double factor = rasterDpi / 72.0;
    const QSize pixels(int(std::ceil(points.width() * factor)), int(std::ceil(points.height() * factor)));
    QImage image = m_pdf->render(page, pixels);
    if (image.isNull()) {
        *failure = QStringLiteral("No receipt image was rendered.");
        return std::nullopt;
    }
    return image;
}

void ReceiptPdfPreviewScreen::retryPage(int page)
{
    // Forgetting the failure makes the page eligible again. sync() then swaps the failure view for
    // the placeholder before the renderer is started, or left running if it already is.
    m_failed.remove(page);
    m_strip->sync();
    renderVisible();
}

QCoro::Task<void> ReceiptPdfPreviewScreen::shareReceipt()
{
    QPointer<ReceiptPdfPreviewScreen> self(this);
    // The bytes and the name are copied before the first suspension, so the share does not depend
    // on the screen staying open.
    const QByteArray bytes = m_document.bytes;
    const QString name = m_fileName;
    std::optional<QString> savedAt;
    std::optional<QString> failure;
    try {
        QCoro::Task<std::optional<QString>> share = ShareService::shareFile(bytes, name);
        savedAt = co_await std::move(share);
    } catch (...) {
        // The exception is turned into text here and reported further down, after the check that
        // the screen still exists.
        failure = exceptionText(std::current_exception(), QStringLiteral("Unknown error"));
    }
    if (!self)
        co_return;
    if (savedAt) {
        // A file written quietly is a file the user goes looking for.
        AppFeedback::showSnackBar(self, QStringLiteral("Receipt saved to ") + QDir::toNativeSeparators(*savedAt));
        co_return;
    }
    // Neither a path nor an exception: the share ended with nothing to report, so no message
    // appears.
    if (!failure)
        co_return;
    AppFeedback::Options options;
    options.type = AppToastType::error;
    AppFeedback::showSnackBar(self, QStringLiteral("Unable to share receipt: ") + *failure, options);
}

QCoro::Task<void> ReceiptPdfPreviewScreen::printReceipt()
{
    // The flag is tested and set before the first suspension, so a second call during a running
    // job returns at once, even if it does not come from the button.
    if (m_printing)
        co_return;
    m_printing = true;
    refreshActions();
    QPointer<ReceiptPdfPreviewScreen> self(this);
    const ReceiptPdfDocument document = m_document;
    const QString name = m_fileName;
    std::optional<QString> failure;
    try {
        QCoro::Task<bool> print = ReceiptPrintService::print(QPointer<QObject>(this), document, name);
        co_await std::move(print);
    } catch (...) {
        failure = exceptionText(std::current_exception(), QStringLiteral("Unknown error"));
    }
    // This check must come before any member is touched: if the screen was closed during the job,
    // m_printing no longer exists.
    if (!self)
        co_return;
    m_printing = false;
    refreshActions();
    // The boolean result of the print task is not used; a message appears only when an exception
    // was thrown.
    if (!failure)
        co_return;
    AppFeedback::Options options;
    options.type = AppToastType::error;
    AppFeedback::showSnackBar(self, QStringLiteral("Unable to print receipt: ") + *failure, options);
}
