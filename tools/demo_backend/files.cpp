/*
 * Serves PNG files from three sources: brand logos, menu pictures held in memory and files of the
 * seed folder. Each branch wants a GET with exactly three path segments, the second naming the
 * source; whatever can't be matched or read ends in the same 404.
 */
#include "demo_backend.h"

#include "demo_json.h"

#include <QDir>
#include <QFile>

using namespace demo;

// A stored file as a storage bucket serves it: public by its address, no token. Only the
// files of the seed folder named here exist.
LoopbackHttpServer::Reply DemoBackend::storedFile(const Request &request, const QStringList &segments) const
{
    // Only a name in this list is joined to the seed folder, so no other request text reaches the
    // file system.
    static const QStringList paymentProofs{QStringLiteral("payment-proof.png")};
    if (request.method == "GET" && segments.size() == 3 && segments[1] == u"brand-logos") {
        const QByteArray logo = brandLogo(segments[2]);
        if (logo.isEmpty())
            return message(404, QStringLiteral("No file %1.").arg(QString::fromUtf8(request.path)));
        Reply reply;
        reply.status = 200;
        reply.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("image/png")});
        reply.body = logo;
        return reply;
    }
    if (request.method == "GET" && segments.size() == 3 && segments[1] == u"menu-images"
        && segments[2].endsWith(QStringLiteral(".png"))) {
        // The store is keyed without the ending: "soup.png" looks up "soup". servedPicture turns
        // the stored entry into the bytes to send, and an unknown key ends as an empty picture.
        const QByteArray picture = servedPicture(m_menuPictures.value(segments[2].chopped(4)));
        if (picture.isEmpty())
            return message(404, QStringLiteral("No file %1.").arg(QString::fromUtf8(request.path)));
        Reply reply;
        reply.status = 200;
        reply.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("image/png")});
        reply.body = picture;
        return reply;
    }
    if (request.method != "GET" || segments.size() != 3 || segments[1] != u"payment-proofs"
        || !paymentProofs.contains(segments[2]))
        return message(404, QStringLiteral("No file %1.").arg(QString::fromUtf8(request.path)));
    // Without a configured folder the seed built into the program is used.
    const QString dir = m_options.seedDirectory.isEmpty() ? QStringLiteral(":/demo_seed") : m_options.seedDirectory;
    QFile file(QDir(dir).filePath(segments[2]));
    if (!file.open(QIODevice::ReadOnly))
        return message(404, QStringLiteral("No file %1.").arg(QString::fromUtf8(request.path)));
    Reply reply;
    reply.status = 200;
    reply.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("image/png")});
    reply.body = file.readAll();
    return reply;
}
