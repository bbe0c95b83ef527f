/*
 * Shows one remote image in a widget that moves between loading, loaded and failed. Setters that
 * change the link, the version token or the decode size ask for one deferred load through
 * m_loadNext. startLoad then answers from the shared memory cache or hands over to the load
 * coroutine, which fetches the file, decodes it and returns through setPhase. m_generation ties an
 * answer to its request, so a result overtaken by a newer request is dropped. The placeholders are
 * child widgets placed by layoutContent, while paintEvent draws the image itself.
 */
#include "widgets/signed_cached_image.h"

#include "services/image_cache.h"
#include "services/menu_cache/menu_image_cache.h"
#include "utils/async/detached.h"
#include "utils/image_url_utils.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>

#include <cmath>

namespace {

// Decoded images shared by every SignedCachedImage, keyed by cache key and decode size.
QCache<QString, QImage> &decodedImages()
{
    // The limit comes to 64 MiB. A 96 × 96 image at 4 bytes per pixel costs 36, so about 1820 of
    // them fit before QCache evicts the least recently used.
    static QCache<QString, QImage> cache(64 * 1024); // cost in KiB
    return cache;
}

QString memoryKey(const QString &cacheKey, QSize size)
{
    // arg() runs on the suffix alone, so percent escapes inside cacheKey are never taken for
    // placeholders. With no decode size the suffix is "@-1x-1".
    return cacheKey + QStringLiteral("@%1x%2").arg(size.width()).arg(size.height());
}

const QColor placeholderFill(0xFF, 0xF3, 0xF4, 0xF6);

} // namespace

SignedCachedImage::SignedCachedImage(QWidget *parent)
    : QWidget(parent)
{
    // Even a widget that never gets a link runs one load, which moves it from loading to failed.
    scheduleLoad();
}

SignedCachedImage::~SignedCachedImage() = default;

QString SignedCachedImage::cacheKeyFor(const QString &url, const QString &imageVersionToken)
{
    return menuImageCacheKey(url, imageVersionToken);
}

void SignedCachedImage::setUrl(const QString &url)
{
    if (url == m_url)
        return;
    m_url = url;
    scheduleLoad();
}

void SignedCachedImage::setImageVersionToken(const QString &token)
{
    if (token == m_versionToken)
        return;
    m_versionToken = token;
    scheduleLoad();
}

void SignedCachedImage::setFit(Fit fit)
{
    if (fit == m_fit)
        return;
    m_fit = fit;
    QWidget::update();
}

void SignedCachedImage::setBoxSize(std::optional<double> width, std::optional<double> height)
{
    m_boxWidth = width;
    m_boxHeight = height;
    applyFrame();
}

void SignedCachedImage::setBorderRadius(std::optional<double> radius)
{
    m_borderRadius = radius;
    layoutContent();
    QWidget::update();
}

void SignedCachedImage::setPlaceholder(QWidget *content)
{
    delete m_placeholder;
    m_placeholder = content;
    // Reparenting hides a widget, so layoutContent has to decide afterwards whether it shows.
    if (content)
        content->setParent(this);
    layoutContent();
}

void SignedCachedImage::setErrorPlaceholder(QWidget *content)
{
    delete m_errorPlaceholder;
    m_errorPlaceholder = content;
    if (content)
        content->setParent(this);
    layoutContent();
}

void SignedCachedImage::setMemCacheSize(std::optional<int> width, std::optional<int> height)
{
    if (width == m_memCacheWidth && height == m_memCacheHeight)
        return;
    m_memCacheWidth = width;
    m_memCacheHeight = height;
    scheduleLoad();
}

QSize SignedCachedImage::decodeSize() const
{
    if (!m_memCacheWidth && !m_memCacheHeight)
        return {};
    // One side given: the other is left free (aspect kept) by asking for 1 pixel.
    return QSize(std::max(1, m_memCacheWidth.value_or(1)), std::max(1, m_memCacheHeight.value_or(1)));
}

void SignedCachedImage::applyFrame()
{
    // setFixedWidth and setFixedHeight pin both minimum and maximum, so the old limits are lifted
    // first; otherwise a side that is no longer given would stay fixed.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (m_boxWidth)
        setFixedWidth(int(std::lround(std::max(0.0, *m_boxWidth))));
    if (m_boxHeight)
        setFixedHeight(int(std::lround(std::max(0.0, *m_boxHeight))));
    updateGeometry();
}

QSize SignedCachedImage::sizeHint() const
{
    QSize content;
    if (m_phase == Phase::loaded)
        content = m_image.deviceIndependentSize().toSize();
    else if (QWidget *shown = m_phase == Phase::failed ? m_errorPlaceholder.data() : m_placeholder.data())
        content = shown->sizeHint();
    if (m_boxWidth)
        content.setWidth(int(std::lround(*m_boxWidth)));
    if (m_boxHeight)
        content.setHeight(int(std::lround(*m_boxHeight)));
    // An unset QSize is (-1, -1). With only a width of 44 and no content the hint would be 44 ×
    // -1, and this makes it 44 × 0.
    return content.expandedTo(QSize(0, 0));
}

void SignedCachedImage::scheduleLoad()
{
    // Setters often come in a row; load once they are done.
    ++m_generation;
    // The count was raised already, so a load still running cannot deliver the old image while
    // this request waits.
    m_loadNext.request();
}

void SignedCachedImage::startLoad()
{
    const quint64 generation = ++m_generation;
    const QString link = m_url.trimmed();
    if (link.isEmpty()) {
        m_image = QImage();
        setPhase(Phase::failed);
        return;
    }
    const QString key = cacheKeyFor(link, m_versionToken);
    const QSize size = decodeSize();
    // The cache may delete its entry on a later insert, so the image is copied out and the pointer
    // is not kept.
    if (const QImage *known = decodedImages().object(memoryKey(key, size))) {
        m_image = *known;
        setPhase(Phase::loaded);
        return;
    }
    m_image = QImage();
    setPhase(Phase::loading);
    load(generation, key, withImageVersionToken(link, m_versionToken), size);
}

void SignedCachedImage::load(quint64 generation, QString key, QString requestUrl, QSize decodeSize)
{
    QPointer<SignedCachedImage> self(this);
    // The lambda captures nothing: its object is gone while the coroutine is still suspended,
    // whereas parameters live on in the coroutine's frame.
    auto run = [](QPointer<SignedCachedImage> self, quint64 generation, QString key, QString requestUrl,
                  QSize decodeSize) -> QCoro::Task<void> {
        QImage decoded;
        try {
            QCoro::Task<QString> fetch = menuImageCache().file(key, QUrl(requestUrl));
            const QString path = co_await std::move(fetch);
            QCoro::Task<QImage> decoding = ImageCache::decode(path, decodeSize);
            decoded = co_await std::move(decoding);
        } catch (...) {
            decoded = QImage(); // shown as the error placeholder
        }
        if (!self || self->m_generation != generation)
            co_return; // gone, or showing another image by now
        if (decoded.isNull()) {
            self->setPhase(Phase::failed);
            co_return;
        }
        // QCache owns the new QImage and deletes it at once if it costs more than the whole limit,
        // so m_image is set from the local copy. The cost is at least 1, so tiny images count too.
        decodedImages().insert(memoryKey(key, decodeSize), new QImage(decoded),
                               std::max<qsizetype>(1, decoded.sizeInBytes() / 1024));
        self->m_image = decoded;
        self->setPhase(Phase::loaded);
    };
    runDetached(run(self, generation, std::move(key), std::move(requestUrl), decodeSize), "SignedCachedImage: load");
}

void SignedCachedImage::setPhase(Phase phase)
{
    const bool changed = phase != m_phase;
    m_phase = phase;
    // m_image must be set before setPhase is called, since the size hint and the painting read it.
    // The signal goes out last, when the state is complete.
    layoutContent();
    updateGeometry();
    QWidget::update();
    if (changed)
        Q_EMIT phaseChanged(phase);
}

void SignedCachedImage::layoutContent()
{
    QRegion mask;
    if (m_borderRadius && *m_borderRadius > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), *m_borderRadius, *m_borderRadius);
        mask = QRegion(path.toFillPolygon().toPolygon());
    }
    for (QWidget *content : {m_placeholder.data(), m_errorPlaceholder.data()}) {
        if (!content)
            continue;
        // In the loaded phase this compares with null, so both placeholders are hidden.
        const bool shown = content == (m_phase == Phase::failed ? m_errorPlaceholder.data() : m_phase == Phase::loading ? m_placeholder.data()
                                                                                                                        : nullptr);
        content->setGeometry(rect());
        if (mask.isEmpty())
            content->clearMask();
        else
            content->setMask(mask);
        content->setVisible(shown);
    }
}

void SignedCachedImage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}

void SignedCachedImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(rect());
    if (m_borderRadius && *m_borderRadius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(box, *m_borderRadius, *m_borderRadius);
        painter.setClipPath(clip);
    }
    if (m_phase != Phase::loaded || m_image.isNull()) {
        QWidget *content = m_phase == Phase::failed ? m_errorPlaceholder.data() : m_placeholder.data();
        // A placeholder widget covers the box by itself, so the fill is needed only when the
        // current phase has none.
        if (!content)
            painter.fillRect(box, placeholderFill);
        return;
    }
    const QSizeF natural = m_image.deviceIndependentSize();
    // For a 200 × 100 image in a 100 × 100 box, cover keeps 200 × 100 and starts at x = -50,
    // losing both ends; contain gives 100 × 50 starting at y = 25.
    const QSizeF drawn = natural.scaled(box.size(), m_fit == Fit::cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    const QRectF target(box.center().x() - drawn.width() / 2, box.center().y() - drawn.height() / 2, drawn.width(),
                        drawn.height());
    painter.drawImage(target, m_image);
}
