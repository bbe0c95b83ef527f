/*
 * Plays an export service without a background worker: a job's state is worked out from its age
 * whenever view() looks at it, and the ZIP is built in the look that first finds it completed.
 * create() queues a job, downloadLink() issues a token for a finished one, and download(), called
 * by a second loopback server, turns that token back into the archive. The jobs, the request ids
 * and the tokens are members shared by these methods. The CSV source has to be set before a job
 * completes, and listenDownloads() has to run before links can be given.
 */
#include "exports.h"

#include "demo_json.h"

#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

#include <array>

using namespace demo;

namespace {

// Both limits count from the job's creation, not from each other: ages 0 to 4 s are queued, 5 to
// 29 s running, and 30 s or more completed.
constexpr qint64 exportsQueuedSeconds = 5;
constexpr qint64 exportsRunningSeconds = 30;

// The CRC-32 that ZIP readers check each file against, taken a byte at a time through a lookup
// table. Empty data gives 0, as the start value and the final inversion cancel out.
quint32 exportsCrc32(const QByteArray &data)
{
    // Built on the first call and kept for the later ones.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            // One round per bit of the index: a set low bit is shifted out and the reversed CRC-32
            // polynomial mixed in.
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // Starting from all ones makes leading zero bytes count; from zero they would leave the value
    // unchanged.
    quint32 crc = 0xFFFFFFFFu;
    // The low byte of the running value, mixed with the next data byte, picks the table entry; the
    // mask keeps the index within 0 to 255.
    for (const char byte : data)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// ZIP numbers are little-endian whatever the machine, so the bytes are written one by one: 0x0800
// becomes 00 08.
void exportsPut16(QByteArray &out, quint16 v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

// Low half first, so the signature 0x04034b50 comes out as 50 4b 03 04, which starts with the
// letters "PK".
void exportsPut32(QByteArray &out, quint32 v)
{
    exportsPut16(out, quint16(v & 0xFFFF));
    exportsPut16(out, quint16(v >> 16));
}

// A ZIP archive with the files stored uncompressed: every unzip tool and spreadsheet reads it.
QByteArray exportsZip(const QList<QPair<QString, QByteArray>> &files)
{
    // Local headers and contents go straight to `out`, while the central directory grows beside it
    // and is appended at the end, where readers look for it.
    QByteArray out;
    QByteArray directory;
    for (const auto &[name, content] : files) {
        const QByteArray fileName = name.toUtf8();
        const quint32 crc = exportsCrc32(content);
        // Taken before the header is written, because the directory entry must point at the start
        // of the local header and not at the content.
        const quint32 offset = quint32(out.size());
        exportsPut32(out, 0x04034b50);
        exportsPut16(out, 20);
        exportsPut16(out, 0x0800); // UTF-8 names
        exportsPut16(out, 0);      // stored
        exportsPut16(out, 0);
        // The packed date of 1 January 1980, the earliest ZIP can hold, with the time left at zero
        // above. The clock plays no part, so equal files give equal archives.
        exportsPut16(out, 0x21);
        exportsPut32(out, crc);
        // Compressed and uncompressed size, equal because the content is stored as it is.
        exportsPut32(out, quint32(content.size()));
        exportsPut32(out, quint32(content.size()));
        exportsPut16(out, quint16(fileName.size()));
        exportsPut16(out, 0);
        out += fileName;
        out += content;

        // The directory entry repeats the flags, method, checksum and sizes of the local header; a
        // change to one has to be made in both, or readers report a damaged archive.
        exportsPut32(directory, 0x02014b50);
        exportsPut16(directory, 20);
        exportsPut16(directory, 20);
        exportsPut16(directory, 0x0800);
        exportsPut16(directory, 0);
        exportsPut16(directory, 0);
        exportsPut16(directory, 0x21);
        exportsPut32(directory, crc);
        exportsPut32(directory, quint32(content.size()));
        exportsPut32(directory, quint32(content.size()));
        exportsPut16(directory, quint16(fileName.size()));
        // Lengths of the extra field and comment, the disk number and the attributes: all zero, as
        // none is used.
        exportsPut16(directory, 0);
        exportsPut16(directory, 0);
        exportsPut16(directory, 0);
        exportsPut16(directory, 0);
        exportsPut32(directory, 0);
        exportsPut32(directory, offset);
        directory += fileName;
    }
    // Must be read before the directory is appended, since the end record needs the position where
    // the directory starts.
    const quint32 directoryOffset = quint32(out.size());
    out += directory;
    // The end record. With no files it is all that is written, 22 bytes that form a valid empty
    // archive, so the result is not empty even then.
    exportsPut32(out, 0x06054b50);
    exportsPut16(out, 0);
    exportsPut16(out, 0);
    exportsPut16(out, quint16(files.size()));
    exportsPut16(out, quint16(files.size()));
    exportsPut32(out, quint32(directory.size()));
    exportsPut32(out, directoryOffset);
    exportsPut16(out, 0);
    return out;
}

// The archive's name, as the job lists it and its download link serves it.
QString exportsArchiveName(const bj::object &job, const QDateTime &createdAt)
{
    // Two jobs for one dataset created in the same minute get the same name. That does no harm to
    // lookups, which go by job id or token.
    return QStringLiteral("%1-export-%2.zip").arg(textOf(job, "dataset").toLower(), createdAt.toString(QStringLiteral("yyyyMMdd-HHmm")));
}

qint64 exportsSetting(const bj::object &settings, bj::string_view key, qint64 fallback)
{
    return integerOf(settings, key, fallback);
}

} // namespace

DemoExports::DemoExports() = default;

DemoExports::~DemoExports() = default;

// Seed times are minutes relative to now, so the history looks recent whenever the demo starts.
// Jobs are appended in file order, so the file has to list the newest first to fit the order that
// create() keeps.
bool DemoExports::loadSeed(const QString &seedDirectory, QString *error)
{
    bj::value seed;
    if (!readJsonFile(QDir(seedDirectory).filePath(QStringLiteral("exports.json")), &seed, error))
        return false;
    if (!seed.is_object()) {
        *error = QStringLiteral("exports.json is not an object");
        return false;
    }
    const bj::object &root = seed.get_object();
    // Without a settings object m_settings stays as it was, and each reader falls back to its own
    // default.
    if (const bj::value *settings = root.if_contains("settings"); settings && settings->is_object())
        m_settings = settings->get_object();
    m_linkMinutes = int(integerOf(root, "linkLifetimeMinutes", 10));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (const bj::value *jobs = root.if_contains("jobs"); jobs && jobs->is_array()) {
        for (const bj::value &value : jobs->get_array()) {
            if (!value.is_object())
                continue;
            bj::object data = value.get_object();
            Job job;
            // createdMinutesAgo of 90 puts the creation 5400 s back; without the key it is one
            // hour.
            job.createdAt = now.addSecs(-60 * integerOf(data, "createdMinutesAgo", 60));
            // A job seeded without a status follows its age like a requested one, so with the
            // default hour it is completed at the first look.
            job.fixedStatus = textOf(data, "status");
            // A negative number gives an expiry already past. An expired job without the key gets
            // one an hour back, and a completed one without it has no expiry and stays completed.
            if (data.contains("expiresInMinutes"))
                job.expiresAt = now.addSecs(60 * integerOf(data, "expiresInMinutes"));
            else if (job.fixedStatus == u"EXPIRED")
                job.expiresAt = now.addSecs(-3600);
            // These keys only feed the fields above. view() copies the rest of `data` into its
            // answers, so they must not stay in it.
            data.erase("createdMinutesAgo");
            data.erase("expiresInMinutes");
            data.erase("status");
            if (!data.contains("snapshotAt"))
                data["snapshotAt"] = js(isoUtc(job.createdAt));
            job.data = std::move(data);
            m_jobs.append(std::move(job));
        }
    }
    return true;
}

// The handler holds `this`, so this object must stay alive and in place for as long as the
// download server can take requests.
bool DemoExports::listenDownloads()
{
    QFile certificateFile(QStringLiteral(":/demo_tls/demo-download.pem"));
    QFile keyFile(QStringLiteral(":/demo_tls/demo-download.key"));
    if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return false;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(certificateFile.readAll(), QSsl::Pem));
    configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem));
    m_downloads = new LoopbackHttpServer();
    m_downloads->setHandler([this](const Request &request) { return download(request); });
    return m_downloads->listenTls(configuration);
}

// 0 until listenDownloads() has created the server.
quint16 DemoExports::downloadPort() const
{
    return m_downloads ? m_downloads->port() : 0;
}

// The pointer leads into m_jobs, so it must not be kept across a change to that list. Null means
// an unknown id.
DemoExports::Job *DemoExports::find(const QString &id)
{
    for (Job &job : m_jobs) {
        if (textOf(job.data, "id") == id)
            return &job;
    }
    return nullptr;
}

// Not a plain read: it moves the job on, builds the archive when due and records expiry, then
// returns the answer object. Methods that depend on a job's state call it first, or they would act
// on the state of an earlier look.
bj::object DemoExports::view(Job &job)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const qint64 age = job.createdAt.secsTo(now);
    QString status = job.fixedStatus;
    // An empty fixedStatus means that age still decides; once it is set, for example by cancel(),
    // the clock no longer moves the job through these stages.
    if (status.isEmpty()) {
        if (age < exportsQueuedSeconds) {
            status = QStringLiteral("QUEUED");
        } else if (age < exportsRunningSeconds) {
            status = QStringLiteral("RUNNING");
        } else {
            // Done: the files are made once, from the data as it is now.
            job.fixedStatus = QStringLiteral("COMPLETED");
            status = job.fixedStatus;
            // Counted from the moment the job was due to finish, not from this look. With 7 days
            // that is 30 + 604800 = 604830 s after creation, however late somebody asks.
            job.expiresAt = job.createdAt.addSecs(exportsRunningSeconds + 86400 * exportsSetting(m_settings, "retentionDays", 7));
        }
    }
    // Also catches jobs seeded as completed, which skip the block above. The archive is filled
    // here, so later looks don't build it again.
    if (status == u"COMPLETED" && job.archive.isEmpty()) {
        // Without a CSV source the job still completes, with an archive that holds no files.
        const QList<QPair<QString, QByteArray>> files = m_csv ? m_csv(textOf(job.data, "dataset")) : QList<QPair<QString, QByteArray>>();
        job.archive = exportsZip(files);
        bj::array fileList;
        qint64 rows = 0;
        for (const auto &[name, content] : files) {
            bj::object file;
            file["name"] = js(name);
            file["sizeBytes"] = qint64(content.size());
            // Line breaks less one for the heading line: 4 breaks are 3 rows. Empty content would
            // give -1 and is held at 0.
            file["rows"] = qint64(std::max<qsizetype>(0, content.count('\n') - 1));
            rows += std::max<qsizetype>(0, content.count('\n') - 1);
            fileList.push_back(std::move(file));
        }
        job.data["files"] = std::move(fileList);
        job.data["sizeBytes"] = qint64(job.archive.size());
        job.data["fileName"] = js(exportsArchiveName(job.data, job.createdAt));
        // A count that came with the seed is kept.
        if (!job.data.contains("processedRows"))
            job.data["processedRows"] = rows;
    }
    // Comes after the completion step, so a job first looked at past its retention goes from
    // completed to expired within one call.
    if (status == u"COMPLETED" && job.expiresAt.isValid() && job.expiresAt <= now) {
        job.fixedStatus = QStringLiteral("EXPIRED");
        status = job.fixedStatus;
    }
    // A copy, so the status, times and progress added below don't end up in the stored data.
    bj::object out = job.data;
    out["status"] = js(status);
    out["createdAt"] = js(isoUtc(job.createdAt));
    if (job.expiresAt.isValid())
        out["expiresAt"] = js(isoUtc(job.expiresAt));
    // Made-up progress that grows with age: at 10 s it is (10 - 5) * 37 = 185 rows. The real count
    // was not stored yet.
    if (status == u"RUNNING")
        out["processedRows"] = qint64(age - exportsQueuedSeconds) * 37;
    out["downloadAvailable"] = status == u"COMPLETED";
    return out;
}

// The order of the checks matters: a repeated requestId is answered before the limits are tested,
// so a client may retry safely even when the queue is full or the day's allowance is spent.
DemoExports::Reply DemoExports::create(const Request &request, const QString &role, const QStringList &branchIds)
{
    if (role != u"TENANT_OWNER" && role != u"BRANCH_MANAGER")
        return message(403, QStringLiteral("Only owners and managers can export data."));
    const std::optional<bj::object> body = bodyObject(request.body);
    const QString requestId = body ? textOf(*body, "requestId").trimmed() : QString();
    if (requestId.isEmpty())
        return message(400, QStringLiteral("requestId is required."));
    // A repeat of a request already taken answers its job; no second job.
    if (m_byRequest.contains(requestId))
        return jsonReply(202, view(*find(m_byRequest.value(requestId))));
    // The body can be read without another test, because a missing one gave an empty requestId and
    // returned above.
    const QString dataset = textOf(*body, "dataset");
    if (dataset != u"MENU" && dataset != u"ORDERS" && dataset != u"CUSTOMERS")
        return message(422, QStringLiteral("Unknown dataset."));
    // The allowance runs by the UTC day, the same day usage() reports on.
    const QDate today = QDateTime::currentDateTimeUtc().date();
    qint64 todayCount = 0;
    qint64 waiting = 0;
    // view() brings each job up to date while counting, so one that has just finished no longer
    // holds a queue place. The day's count goes by creation time alone and includes cancelled and
    // seeded jobs.
    for (Job &job : m_jobs) {
        todayCount += job.createdAt.date() == today ? 1 : 0;
        const QString status = textOf(view(job), "status");
        waiting += status == u"QUEUED" || status == u"RUNNING" ? 1 : 0;
    }
    if (todayCount >= exportsSetting(m_settings, "dailyRequestLimit", 10))
        return message(429, QStringLiteral("The shared daily export limit has been reached."));
    if (waiting >= exportsSetting(m_settings, "maxQueuedJobs", 3))
        return message(429, QStringLiteral("The export queue is full. Try again after a job finishes."));
    Job job;
    job.createdAt = QDateTime::currentDateTimeUtc();
    job.data["id"] = js(newUuid());
    job.data["dataset"] = js(dataset);
    // Everything the client sent except the requestId is kept as filters, the dataset included.
    bj::object filters = *body;
    filters.erase("requestId");
    job.data["filters"] = std::move(filters);
    // Naming either branches or brands counts as a choice and switches off the default reach.
    const bool named = body->contains("branchIds") || body->contains("brandIds");
    bj::array own;
    for (const QString &id : branchIds)
        own.push_back(js(id));
    bj::object scope;
    // A request that names nothing covers the caller's reach: an owner (no branches of their own)
    // the whole business, a manager their branches.
    scope["allTenant"] = !named && branchIds.isEmpty();
    // Branches that were sent are taken as sent; with only brands named the list is empty; with
    // neither it is the caller's own branches.
    scope["branchIds"] = body->contains("branchIds") ? body->at("branchIds") : named ? bj::value(bj::array())
                                                                                     : bj::value(own);
    scope["brandIds"] = body->contains("brandIds") ? body->at("brandIds") : bj::array();
    job.data["scope"] = std::move(scope);
    job.data["snapshotAt"] = js(isoUtc(job.createdAt));
    // The id has to be read before the next statement moves the job into the list.
    m_byRequest.insert(requestId, textOf(job.data, "id"));
    // Prepending keeps the newest first, which history() relies on for its pages. Pointers from
    // find() are not valid after it.
    m_jobs.prepend(std::move(job));
    say(QStringLiteral("Export of %1 queued").arg(dataset));
    return jsonReply(202, view(m_jobs.first()));
}

DemoExports::Reply DemoExports::job(const QString &id)
{
    Job *job = find(id);
    return job ? jsonReply(200, view(*job)) : message(404, QStringLiteral("Export not found."));
}

DemoExports::Reply DemoExports::history(const Query &query)
{
    // An unreadable or negative page becomes 0. A missing size is 20, an unreadable one turns to 0
    // and is raised to 1, and 500 is cut to 100.
    const int page = std::max(0, query.value(QStringLiteral("page")).toInt());
    const int size = std::clamp(query.value(QStringLiteral("size"), QStringLiteral("20")).toInt(), 1, 100);
    bj::array exports;
    // Page 2 with size 20 covers positions 40 to 59; a page past the end answers an empty list,
    // not an error.
    for (qsizetype i = qsizetype(page) * size; i < m_jobs.size() && i < qsizetype(page + 1) * size; ++i)
        exports.push_back(view(m_jobs[i]));
    bj::object answer;
    answer["exports"] = std::move(exports);
    answer["page"] = page;
    answer["size"] = size;
    answer["totalElements"] = qint64(m_jobs.size());
    return jsonReply(200, answer);
}

// Counts in the same way as create(), with the same default limit, so the remaining number agrees
// with what create() would accept.
DemoExports::Reply DemoExports::usage()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    qint64 today = 0;
    qint64 queued = 0;
    qint64 running = 0;
    for (Job &job : m_jobs) {
        today += job.createdAt.date() == now.date() ? 1 : 0;
        const QString status = textOf(view(job), "status");
        queued += status == u"QUEUED" ? 1 : 0;
        running += status == u"RUNNING" ? 1 : 0;
    }
    const qint64 remaining = std::max<qint64>(0, exportsSetting(m_settings, "dailyRequestLimit", 10) - today);
    bj::object answer;
    answer["settings"] = m_settings;
    answer["remainingRequests"] = remaining;
    answer["queuedJobs"] = queued;
    answer["runningJobs"] = running;
    // The next UTC midnight, when the day's count starts again from zero.
    if (remaining == 0)
        answer["nextRequestAvailableAt"] = js(isoUtc(QDateTime(now.date().addDays(1), QTime(0, 0), Qt::UTC)));
    return jsonReply(200, answer);
}

DemoExports::Reply DemoExports::cancel(const QString &id)
{
    Job *job = find(id);
    if (!job)
        return message(404, QStringLiteral("Export not found."));
    // Looked at first, so a job that reached 30 s since the last look counts as completed and is
    // refused.
    const QString status = textOf(view(*job), "status");
    if (status != u"QUEUED" && status != u"RUNNING")
        return message(409, QStringLiteral("Only queued or running exports can be cancelled."));
    // Fixing the status stops the clock for this job and frees its queue place.
    job->fixedStatus = QStringLiteral("CANCELLED");
    return jsonReply(200, view(*job));
}

DemoExports::Reply DemoExports::downloadLink(const QString &id)
{
    Job *job = find(id);
    if (!job)
        return message(404, QStringLiteral("Export not found."));
    // Besides checking the state, this look builds the archive if it is still due, so download()
    // finds one.
    if (textOf(view(*job), "status") != u"COMPLETED")
        return message(409, QStringLiteral("This export has no files to download."));
    if (!m_downloads)
        return message(503, QStringLiteral("Downloads are not available in this run."));
    // Each call makes a new token and leaves earlier ones valid until their own expiry. A lifetime
    // of 10 minutes is 600 s.
    const QString token = QString::fromLatin1(randomToken(16));
    const QDateTime expires = QDateTime::currentDateTimeUtc().addSecs(60 * m_linkMinutes);
    m_links.insert(token, {id, expires});
    bj::object answer;
    answer["url"] = js(QStringLiteral("https://127.0.0.1:%1/downloads/%2/%3").arg(downloadPort()).arg(token, exportsArchiveName(job->data, job->createdAt)));
    answer["expiresAt"] = js(isoUtc(expires));
    return jsonReply(200, answer);
}

DemoExports::Reply DemoExports::download(const Request &request)
{
    // The leading slash yields an empty first part, so a proper path splits into four: "",
    // "downloads", the token and the file name.
    const QList<QByteArray> parts = request.path.split('/');
    // "/downloads/<token>/<name>.zip"
    if (request.method != "GET" || parts.size() != 4 || parts[1] != "downloads")
        return message(404, QStringLiteral("Not found."));
    // An unknown token and an expired one get the same answer.
    const auto link = m_links.constFind(QString::fromLatin1(parts[2]));
    if (link == m_links.constEnd() || link->second <= QDateTime::currentDateTimeUtc())
        return message(410, QStringLiteral("This download link has expired."));
    // The link stores the job's id rather than a pointer, since new jobs shift the list.
    Job *job = find(link->first);
    if (!job || job->archive.isEmpty())
        return message(404, QStringLiteral("Not found."));
    Reply reply;
    reply.status = 200;
    reply.headers = {{"Content-Type", "application/zip"},
                     {"Content-Disposition", "attachment; filename=\"" + parts[3] + "\""}};
    reply.body = job->archive;
    return reply;
}
