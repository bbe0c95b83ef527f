/*
 * Qt tests that check how a storage reference becomes a download link through a preferences store,
 * and how image files are downloaded, kept, evicted, decoded and shown in a widget. The storage
 * tests install an in-memory store that records its reads, while the image tests talk to a fake
 * HTTP backend and write into a temporary directory. Coroutines are run to their end with runTask;
 * where two calls must overlap, both tasks are created first and awaited afterwards. The store,
 * the clock and the menu cache are installed process-wide, so each class's cleanup takes its own
 * out again before the next test.
 */
#include "menu_test_support.h"
#include "support/coro_test.h"
#include "support/fake_backend.h"
#include "support/test_registry.h"

#include "platform/fake_clock.h"
#include "services/image_cache.h"
#include "platform/preferences_store.h"
#include "services/menu_cache/menu_image_cache.h"
#include "services/storage_service.h"
#include "widgets/signed_cached_image.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QCoroTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace menu_test;
using namespace std::chrono;

// Lets a Reply travel in a QVariant, which QTest::addColumn and QFETCH need for the refusal table
// below. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(FakeBackend::Reply)

namespace {

// Encodes a flat picture into memory. Tests tell one answer from another by its width and height,
// since the colour is the same unless given.
QByteArray pngOf(int width, int height, QColor colour = Qt::red)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Wraps bytes as a successful PNG answer without checking them, so it also serves bodies that are
// empty or no picture at all. Callers may still change the result, for example its delayMs.
FakeBackend::Reply image(const QByteArray &bytes)
{
    return FakeBackend::Reply{200, {{"Content-Type", "image/png"}}, bytes};
}

// Reads take a moment, so concurrent lookups overlap; counts the reads of each key.
class SlowPreferences : public MemoryPreferencesStore
{
public:
    // The key is noted before the coroutine suspends, so a read still in progress is already
    // counted. It is taken by value and therefore stays alive in the coroutine frame while the
    // timer runs.
    QCoro::Task<std::optional<PreferenceValue>> read(QString key) override
    {
        reads.append(key);
        QTimer timer;
        timer.setSingleShot(true);
        // The timer must be running before it is awaited: QCoro does not suspend on an inactive
        // timer, and lookups would then no longer overlap.
        timer.start(20);
        co_await timer;
        QCoro::Task<std::optional<PreferenceValue>> value = MemoryPreferencesStore::read(key);
        co_return co_await std::move(value);
    }
    // Keys in the order they were asked for, duplicates included, so the size is the number of
    // reads.
    QStringList reads;
};

} // namespace

// Tests of the link lookup. The service is a singleton that outlives each test, so both init and
// cleanup reset it.
class StorageServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_store = std::make_unique<SlowPreferences>();
        PreferencesStore::setInstance(m_store.get());
        StorageService::instance().resetForTesting();
    }
    void cleanup()
    {
        // The service is reset and the store pointer cleared while the store still exists, because
        // setInstance was handed a raw pointer to an object owned here.
        StorageService::instance().resetForTesting();
        PreferencesStore::setInstance(nullptr);
        m_store.reset();
    }

    // Blanks count as no reference, and the answer comes without touching the store.
    void blankReferenceResolvesToNothing()
    {
        QCOMPARE(runTask(StorageService::instance().downloadUrl(QStringLiteral("   "))), std::nullopt);
        QVERIFY(m_store->reads.isEmpty());
    }

    void httpLinkIsRememberedAndAnsweredFromMemory()
    {
        StorageService &storage = StorageService::instance();
        const QString link = QStringLiteral("https://cdn.example/a.png?x=1");
        QCOMPARE(runTask(storage.downloadUrl(QStringLiteral(" ") + link + QStringLiteral(" "))), std::optional<QString>(link));
        const QString key = QStringLiteral("storage_url::") + link + QStringLiteral("||");
        // The test polls because the link may reach the store only after the call has answered.
        QTRY_VERIFY(m_store->snapshot().contains(key));
        QCOMPARE(std::get<QString>(m_store->snapshot().value(key)), link);

        // A different link is planted under the same key. Getting the old one back, with the read
        // count still at 1, shows that the second answer did not come from the store.
        m_store->seed(key, QStringLiteral("https://elsewhere.example/b.png"));
        QCOMPARE(runTask(storage.downloadUrl(link)), std::optional<QString>(link));
        QCOMPARE(m_store->reads.size(), 1);
    }

    // A path that is not an http link resolves only if the store holds a link for it. A miss is
    // not written to the store.
    void storedLinkResolvesAStoragePath()
    {
        StorageService &storage = StorageService::instance();
        const QString path = QStringLiteral("payments/shot-1.png");
        QCOMPARE(runTask(storage.downloadUrl(path)), std::nullopt);
        QVERIFY(m_store->snapshot().isEmpty());

        // Nothing was remembered, so the next call reads the store again.
        m_store->seed(StorageService::preferencesKeyFor(path), QStringLiteral("https://cdn.example/shot-1.png"));
        QCOMPARE(runTask(storage.downloadUrl(path)), std::optional<QString>(QStringLiteral("https://cdn.example/shot-1.png")));
        QCOMPARE(m_store->reads.size(), 2);
    }

    void concurrentLookupsShareOne()
    {
        StorageService &storage = StorageService::instance();
        const QString path = QStringLiteral("payments/shot-2.png");
        m_store->seed(StorageService::preferencesKeyFor(path), QStringLiteral("https://cdn.example/2.png"));
        // QCoro tasks start at once and run to their first suspension, so the second lookup begins
        // while the first is in its 20 ms read. The leading space is trimmed, so both ask for the
        // same path and one read serves them.
        QCoro::Task<std::optional<QString>> first = storage.downloadUrl(path);
        QCoro::Task<std::optional<QString>> second = storage.downloadUrl(QStringLiteral(" ") + path);
        QCOMPARE(runTask(std::move(first)), std::optional<QString>(QStringLiteral("https://cdn.example/2.png")));
        QCOMPARE(runTask(std::move(second)), std::optional<QString>(QStringLiteral("https://cdn.example/2.png")));
        QCOMPARE(m_store->reads.size(), 1);
    }

private:
    std::unique_ptr<SlowPreferences> m_store;
};

// Tests of the file cache and its widget. One backend object serves the whole class, while the
// directory and the cache are new for each test that uses them.
class ImageCacheTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        QVERIFY(m_backend.start());
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup()
    {
        // The order matters: the global pointer is cleared before the cache it refers to is
        // destroyed, and the cache goes before the directory holding its files. Routes and
        // recorded requests are emptied so that request counts start from zero in the next test.
        setMenuImageCacheForTesting(nullptr);
        Clock::setInstance(nullptr);
        m_cache.reset();
        m_dir.reset();
        m_backend.stop();
        m_backend.clearRoutes();
        m_backend.clearRequests();
    }

    // The file name is the hex SHA-256 of the key, not of the link. The second call passes another
    // signature with the same key and gets the same path without a new request.
    void downloadsWithoutCredentialsUnderAGeneratedName()
    {
        ImageCache &cache = makeCache();
        const QByteArray bytes = pngOf(4, 4);
        m_backend.on("GET", "/img/a.png", image(bytes));
        const QString key = QStringLiteral("https://cdn.example/img/a.png||7");
        const QString path = runTask(cache.file(key, m_backend.url("/img/a.png?sig=1")));
        QCOMPARE(QFileInfo(path).fileName(), QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
        const FakeBackend::RecordedRequest r = m_backend.requests().first();
        QCOMPARE(r.rawTarget, QByteArray("/img/a.png?sig=1"));
        for (const char *header : {"Authorization", "X-TenantID", "Cookie"})
            QVERIFY2(r.header(header).isEmpty(), header);

        // The same key is answered from disk.
        QCOMPARE(runTask(cache.file(key, m_backend.url("/img/a.png?sig=2"))), path);
        QCOMPARE(m_backend.requests().size(), 1);
        QCOMPARE(cache.recordCount(), 1);
    }

    // Qt Test runs this first and then the test of the same name once for each row, with init and
    // cleanup around each. The 3000-byte body exceeds the 1000-byte cap set in the test.
    void refusesWhatItMustNotFetch_data()
    {
        QTest::addColumn<QByteArray>("target"); // empty: a non-http link
        QTest::addColumn<QString>("link");
        QTest::addColumn<FakeBackend::Reply>("reply");
        QTest::newRow("file link") << QByteArray() << "file:///etc/passwd" << FakeBackend::Reply{};
        QTest::newRow("ftp link") << QByteArray() << "ftp://cdn.example/a.png" << FakeBackend::Reply{};
        QTest::newRow("larger than the cap") << QByteArray("/big.png") << "" << image(QByteArray(3000, 'x'));
        QTest::newRow("not found") << QByteArray("/gone.png") << "" << FakeBackend::json(404, "{}");
        QTest::newRow("empty answer") << QByteArray("/empty.png") << "" << image(QByteArray());
    }
    void refusesWhatItMustNotFetch()
    {
        QFETCH(QByteArray, target);
        QFETCH(QString, link);
        QFETCH(FakeBackend::Reply, reply);
        ImageCache &cache = makeCache(1000);
        QUrl url(link);
        if (!target.isEmpty()) {
            m_backend.on("GET", target, reply);
            url = m_backend.url(target);
        }
        QVERIFY_THROWS_EXCEPTION(ImageDownloadError, runTask(cache.file(QStringLiteral("k"), url)));
        // Links with another scheme never reach the backend. The other rows make exactly one
        // request, so a failed download is not retried, and neither a record nor a file remains.
        QCOMPARE(m_backend.requests().size(), target.isEmpty() ? 0 : 1);
        QCOMPARE(cache.recordCount(), 0);
        QVERIFY(!QFile::exists(cache.directory() + QLatin1Char('/') + ImageCache::fileNameFor(QStringLiteral("k"))));
    }

    void concurrentRequestsForOneKeyShareADownload()
    {
        ImageCache &cache = makeCache();
        FakeBackend::Reply slow = image(pngOf(2, 2));
        slow.delayMs = 100;
        m_backend.on("GET", "/a.png", slow);
        // Both calls start before either is awaited, and the 100 ms delay keeps the first download
        // open. The links differ but the key is the same, so one request answers both.
        QCoro::Task<QString> first = cache.file(QStringLiteral("k"), m_backend.url("/a.png?s=1"));
        QCoro::Task<QString> second = cache.file(QStringLiteral("k"), m_backend.url("/a.png?s=2"));
        const QString a = runTask(std::move(first));
        QCOMPARE(runTask(std::move(second)), a);
        QCOMPARE(m_backend.requests().size(), 1);
    }

    // Picture sizes show which answer is on disk. Day 0 stores 2 x 2; day 9 is still fresh; day 11
    // is past the 10 days and stores 3 x 3 under the same path. On day 22 that file is 11 days
    // old, the refetch gets a 500, and the old file is returned instead of an error.
    void staleFilesAreFetchedAgainAndKeptWhenThatFails()
    {
        FakeClock clock;
        Clock::setInstance(&clock);
        ImageCache &cache = makeCache();
        m_backend.onSequence("GET", "/a.png", {image(pngOf(2, 2)), image(pngOf(3, 3)), FakeBackend::json(500, "{}")});
        const QString path = runTask(cache.file(QStringLiteral("k"), m_backend.url("/a.png")));

        clock.advance(hours{24 * 9}); // within the 10 days
        QCOMPARE(runTask(cache.file(QStringLiteral("k"), m_backend.url("/a.png"))), path);
        QCOMPARE(m_backend.requests().size(), 1);

        clock.advance(hours{24 * 2}); // stale now
        QCOMPARE(runTask(cache.file(QStringLiteral("k"), m_backend.url("/a.png"))), path);
        QCOMPARE(m_backend.requests().size(), 2);
        QCOMPARE(QImage(path).size(), QSize(3, 3));

        clock.advance(hours{24 * 11});
        QCOMPARE(runTask(cache.file(QStringLiteral("k"), m_backend.url("/a.png"))), path);
        QCOMPARE(m_backend.requests().size(), 3);
        QCOMPARE(QImage(path).size(), QSize(3, 3));
    }

    // With a cap of two, "first" is last used at second 2 and "second" at second 1, so storing
    // "third" at second 3 evicts "second", both record and file. A cachedFile lookup counts as a
    // use.
    void leastRecentlyUsedGoBeyondTheCap()
    {
        FakeClock clock;
        Clock::setInstance(&clock);
        ImageCache &cache = makeCache(1 << 20, 2);
        m_backend.on("GET", "/a.png", image(pngOf(2, 2)));
        const auto fetch = [&](const char *key) { return runTask(cache.file(QString::fromLatin1(key), m_backend.url("/a.png"))); };
        const QString first = fetch("first");
        clock.advance(seconds{1});
        fetch("second");
        clock.advance(seconds{1});
        QVERIFY(cache.cachedFile(QStringLiteral("first"))); // used again: now "second" is the oldest
        clock.advance(seconds{1});
        fetch("third");
        QCOMPARE(cache.recordCount(), 2);
        QVERIFY(cache.cachedFile(QStringLiteral("first")));
        QVERIFY(!cache.cachedFile(QStringLiteral("second")));
        QVERIFY(!QFile::exists(cache.directory() + QLatin1Char('/') + ImageCache::fileNameFor(QStringLiteral("second"))));
        QVERIFY(QFile::exists(first));
    }

    // The result covers the wanted size and keeps its proportions: for 200 x 100 and 96 x 96 the
    // larger ratio is 96 / 100, giving 192 x 96. For 400 x 400 the ratio would be 4, so the
    // natural size stays. An invalid QSize asks for no scaling.
    void decodesAtTheCachedSize_data()
    {
        QTest::addColumn<QSize>("atLeast");
        QTest::addColumn<QSize>("decoded");
        QTest::newRow("natural size") << QSize() << QSize(200, 100);
        QTest::newRow("shrunk to cover 96 x 96") << QSize(96, 96) << QSize(192, 96);
        QTest::newRow("never enlarged") << QSize(400, 400) << QSize(200, 100);
    }
    void decodesAtTheCachedSize()
    {
        QFETCH(QSize, atLeast);
        QFETCH(QSize, decoded);
        const QString path = m_dir->filePath(QStringLiteral("wide.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pngOf(200, 100));
        file.close();
        QCOMPARE(runTask(ImageCache::decode(path, atLeast)).size(), decoded);
    }

    // A flat-coloured picture is stored with a one-entry palette; shrinking it must keep its colour.
    void palettePicturesKeepTheirColourWhenShrunk_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("one-bit") << int(QImage::Format_Mono);
        QTest::newRow("eight-bit palette") << int(QImage::Format_Indexed8);
    }
    void palettePicturesKeepTheirColourWhenShrunk()
    {
        QFETCH(int, format);
        QImage flat(300, 200, QImage::Format(format));
        flat.setColorTable({qRgb(0, 128, 128), qRgb(255, 255, 255)});
        // For indexed formats fill takes a palette index, so each pixel refers to entry 0, the
        // colour expected below.
        flat.fill(0);
        const QString path = m_dir->filePath(QStringLiteral("flat.png"));
        QVERIFY(flat.save(path, "PNG"));
        QImageReader stored(path);
        // Checks that the PNG really was stored with a palette; otherwise the test would not
        // exercise that case.
        QVERIFY(stored.imageFormat() == QImage::Format_Mono || stored.imageFormat() == QImage::Format_Indexed8);
        const QImage shown = runTask(ImageCache::decode(path, QSize(60, 60)));
        // The larger of 60 / 300 and 60 / 200 is 0.3, hence 90 x 60.
        QCOMPARE(shown.size(), QSize(90, 60));
        for (const QPoint at : {QPoint(0, 0), QPoint(45, 30), QPoint(89, 59), QPoint(10, 51)})
            QCOMPARE(QColor(shown.pixel(at)).name(), QColor(0, 128, 128).name());
    }

    // Re-signed links of one image share its file; a new version token fetches it again.
    void signedCachedImageKeysIgnoreTheQuery()
    {
        ImageCache &cache = makeCache();
        setMenuImageCacheForTesting(&cache);
        m_backend.on("GET", "/menu/tea.png", image(pngOf(40, 20)));
        const QString base = QString::fromUtf8(m_backend.url("/menu/tea.png").toEncoded());

        SignedCachedImage first;
        // The 40 x 20 picture is decoded to cover 10 x 10, which gives 20 x 10. The next widget
        // sets no size and gets 40 x 20 from the same file.
        first.setMemCacheSize(10, 10);
        first.setUrl(base + QStringLiteral("?X-Amz-Signature=one&X-Amz-Expires=60"));
        first.setImageVersionToken(QStringLiteral("100"));
        QTRY_COMPARE(first.phase(), SignedCachedImage::Phase::loaded);
        QCOMPARE(first.image().size(), QSize(20, 10));
        // A signed link is requested unchanged.
        QCOMPARE(m_backend.requests().last().rawTarget, QByteArray("/menu/tea.png?X-Amz-Signature=one&X-Amz-Expires=60"));

        SignedCachedImage resigned;
        resigned.setUrl(base + QStringLiteral("?X-Amz-Signature=two&X-Amz-Expires=60"));
        // The token is trimmed, so " 100 " matches "100" and the request count stays at 1.
        resigned.setImageVersionToken(QStringLiteral(" 100 "));
        QTRY_COMPARE(resigned.phase(), SignedCachedImage::Phase::loaded);
        QCOMPARE(resigned.image().size(), QSize(40, 20));
        QCOMPARE(m_backend.requests().size(), 1);

        SignedCachedImage changed;
        changed.setUrl(base + QStringLiteral("?a=1"));
        // This link has no signature, so the token is added to its query as v=200. The new token
        // also makes a new key, hence the second record.
        changed.setImageVersionToken(QStringLiteral("200"));
        QTRY_COMPARE(changed.phase(), SignedCachedImage::Phase::loaded);
        QCOMPARE(m_backend.requests().size(), 2);
        QCOMPARE(m_backend.requests().last().rawTarget, QByteArray("/menu/tea.png?a=1&v=200"));
        QCOMPARE(cache.recordCount(), 2);
    }

    void signedCachedImageShowsItsPlaceholders()
    {
        ImageCache &cache = makeCache();
        setMenuImageCacheForTesting(&cache);
        FakeBackend::Reply slow = FakeBackend::json(404, "{}");
        // The delay leaves time to see the loading state before the 404 arrives.
        slow.delayMs = 150;
        m_backend.on("GET", "/missing.png", slow);

        SignedCachedImage view;
        auto *loading = new QLabel(QStringLiteral("loading"));
        auto *failed = new QLabel(QStringLiteral("failed"));
        view.setPlaceholder(loading);
        view.setErrorPlaceholder(failed);
        view.setBoxSize(44, 30);
        view.setBorderRadius(8);
        // A child's isVisible is true only when its parents are shown too, so the checks below
        // need the view on screen.
        view.show();
        view.setUrl(QString::fromUtf8(m_backend.url("/missing.png").toEncoded()));
        QTRY_VERIFY(m_backend.requests().size() == 1);
        QCOMPARE(view.phase(), SignedCachedImage::Phase::loading);
        QVERIFY(loading->isVisible());
        QVERIFY(!failed->isVisible());
        QTRY_COMPARE(view.phase(), SignedCachedImage::Phase::failed);
        QVERIFY(failed->isVisible());
        QVERIFY(!loading->isVisible());

        // A link of blanks shows the error placeholder in the given box without any request.
        view.setUrl(QStringLiteral("   "));
        QTRY_VERIFY(view.phase() == SignedCachedImage::Phase::failed && failed->isVisible());
        QCOMPARE(view.size(), QSize(44, 30));
        // The error placeholder fills the whole 44 x 30 box.
        QCOMPARE(failed->geometry(), QRect(0, 0, 44, 30));
        QCOMPARE(m_backend.requests().size(), 1);
    }

private:
    // Builds the cache in the test's temporary directory, so init must have run. A second call in
    // one test would destroy the earlier cache and leave its reference dangling.
    ImageCache &makeCache(qint64 maxBytes = 1 << 20, int maxObjects = 100)
    {
        ImageCacheConfig config;
        config.key = QStringLiteral("test_images");
        config.directory = m_dir->filePath(QStringLiteral("images"));
        config.stalePeriod = hours{24 * 10};
        config.maxObjects = maxObjects;
        config.maxDownloadBytes = maxBytes;
        m_cache = std::make_unique<ImageCache>(config);
        return *m_cache;
    }

    FakeBackend m_backend;
    // Declared before the cache, so it is also destroyed after it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ImageCache> m_cache;
};

KORVELIN_TEST(StorageServiceTest)
KORVELIN_TEST(ImageCacheTest)

#include "menu_images_test.moc"
