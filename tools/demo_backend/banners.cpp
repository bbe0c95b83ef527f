// Home-screen banners: the list of a branch (with the tenant-wide ones) or of the whole tenant,
// multipart create and update at the branch and the tenant-wide addresses, delete, and the bulk
// order of a branch. Tenant-wide writes are the owner's. Pictures are generated at the exact
// sizes when the seed is read and served on loopback like menu pictures.

#include "demo_backend.h"

#include "demo_json.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>

using namespace demo;

namespace {

// Paints a diagonal gradient from the top left to the bottom right corner and returns it as PNG
// bytes. The band scales with the picture by integer division: at 1300 by 450 it starts at x 92, y
// 188 (225 - 37) and measures 650 by 75.
QByteArray bannerPng(int width, int height, const QColor &from, const QColor &to)
{
    // A new QImage holds uninitialised pixels; the gradient covers the whole rect, so none of them
    // reach the PNG.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    // Text needs a GUI application, which this tool is not: a band stands in for the title.
    painter.fillRect(QRect(width / 14, height / 2 - height / 12, width / 2, height / 6), QColor(255, 255, 255, 170));
    // Painting has to be finished before the image is encoded, hence the explicit end instead of
    // waiting for the destructor.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Four tones in three sizes: each seeded banner picture is made once, when first asked for.
QByteArray seededBannerPng(int width, int height, const QColor &from, const QColor &to)
{
    // The key holds the size and both colours, so banners of the same size and tone share one key.
    // The lambda copies its values because the colour references may be gone by the time the
    // picture is made.
    return deferredPicture(QStringLiteral("banner/%1x%2/%3/%4").arg(width).arg(height).arg(from.name(), to.name()),
                           [=] { return bannerPng(width, height, from, to); });
}

// Each row is the start and end colour of one gradient. readBannerSeed picks a row with a modulus
// of 4, which has to follow if rows are added or removed.
const QColor kBannerTones[][2] = {{QColor(0xF5, 0x9E, 0x0B), QColor(0xB4, 0x53, 0x09)},
                                  {QColor(0x10, 0xB9, 0x81), QColor(0x04, 0x78, 0x57)},
                                  {QColor(0x63, 0x66, 0xF1), QColor(0x43, 0x38, 0xCA)},
                                  {QColor(0xEF, 0x44, 0x44), QColor(0x99, 0x1B, 0x1B)}};

// Takes the first part named "data" and parses it; a later part of the same name is ignored, and a
// request without one gives nullopt, which bannerWrite answers with 400.
std::optional<bj::object> bannerData(const LoopbackHttpServer::RecordedRequest &request)
{
    for (const auto &part : request.parts) {
        if (part.name == "data")
            return bodyObject(part.body);
    }
    return std::nullopt;
}

// An absent part and a part with an empty body both come back empty, so bannerWrite reads either
// as "no picture sent".
QByteArray bannerPart(const LoopbackHttpServer::RecordedRequest &request, const char *name)
{
    for (const auto &part : request.parts) {
        if (part.name == name)
            return part.body;
    }
    return {};
}

bool bannerIsOwner(const DemoBackend::StaffAccount &account)
{
    return account.role == u"TENANT_OWNER";
}

// Looks at the role only. Whether a manager may touch a given branch is a separate canSeeBranch
// check, and tenant-wide writes need bannerIsOwner as well.
bool bannerMayWrite(const DemoBackend::StaffAccount &account)
{
    return account.role == u"TENANT_OWNER" || account.role == u"BRANCH_MANAGER";
}

} // namespace

// The seed must already be known to be a JSON object, as get_object does not check the kind. On
// false, `error` says what was wrong; entries read before a bad one stay in m_banners.
bool DemoBackend::readBannerSeed(const bj::value &seed, QString *error)
{
    const bj::value *list = seed.get_object().if_contains("banners");
    if (!list || !list->is_array()) {
        *error = QStringLiteral("banners.json: banners must be a list");
        return false;
    }
    m_banners.clear();
    int tone = 0;
    for (const bj::value &entry : list->get_array()) {
        if (!entry.is_object()) {
            *error = QStringLiteral("banners.json: every banner must be an object");
            return false;
        }
        // A copy, so that the address fields can be added and the "web" flag dropped without
        // touching the seed.
        bj::object banner = entry.get_object();
        const QString id = textOf(banner, "id");
        const bool thin = textOf(banner, "bannerType") == u"THIN";
        // The tone advances by one for each banner whatever its type, so the fifth (tone 4) starts
        // again at row 0. Both pictures of a banner use the same row.
        const QColor *colors = kBannerTones[tone++ % 4];
        // The picture key is the file name in the address without ".png". bannerWrite and
        // bannerRemove build the same keys from the id, so the naming has to change in all of them
        // together.
        m_menuPictures.insert(QStringLiteral("banner-") + id,
                              thin ? seededBannerPng(1300, 450, colors[0], colors[1])
                                   : seededBannerPng(1536, 1024, colors[0], colors[1]));
        banner["imageUrl"] = js(QStringLiteral("/files/menu-images/banner-") + id + QStringLiteral(".png"));
        const bj::value *web = banner.if_contains("web");
        // "web" is a flag of the seed alone: only a literal true gives the banner a wide picture.
        // Otherwise webImageUrl is set to null, so the key is present either way.
        if (web && web->is_bool() && web->get_bool()) {
            m_menuPictures.insert(QStringLiteral("banner-web-") + id, seededBannerPng(1400, 500, colors[0], colors[1]));
            banner["webImageUrl"] = js(QStringLiteral("/files/menu-images/banner-web-") + id + QStringLiteral(".png"));
        } else {
            banner["webImageUrl"] = nullptr;
        }
        // Erased so that the seed's flag does not show up in replies, which copy the stored object
        // whole.
        banner.erase("web");
        // Derived from the owner, so the two cannot disagree. at() throws when the key is missing:
        // every seeded banner needs a branchId, with null meaning tenant-wide.
        banner["applyToAllBranches"] = banner.at("branchId").is_null();
        m_banners.append(std::move(banner));
    }
    // Sample files to pick in the editor, one of each size.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/demo-banner-samples");
    // The samples are optional: if the folder or a file cannot be written, the seed still counts
    // as read and m_bannerSampleDir is just not set here.
    if (QDir().mkpath(dir)) {
        const struct {
            const char *name;
            int width;
            int height;
        } samples[] = {{"banner-mobile-1536x1024.png", 1536, 1024}, {"banner-thin-1300x450.png", 1300, 450}, {"banner-web-1400x500.png", 1400, 500}};
        bool written = true;
        for (const auto &sample : samples) {
            // The samples never change: a file an earlier run wrote is kept.
            QFile file(QDir(dir).filePath(QString::fromLatin1(sample.name)));
            // size() is 0 for a file that does not exist too, so missing and empty samples are
            // both written.
            if (file.size() > 0)
                continue;
            // QSaveFile puts the file in place only on commit, so an interrupted run leaves no
            // half-written sample for the size check above to keep.
            QSaveFile save(file.fileName());
            // Once one sample fails, `written` stays false and the short circuit skips opening the
            // remaining ones.
            written = written && save.open(QIODevice::WriteOnly)
                && save.write(bannerPng(sample.width, sample.height, QColor(0x0E, 0xA5, 0xE9), QColor(0x07, 0x59, 0x85))) > 0
                && save.commit();
        }
        if (written)
            m_bannerSampleDir = dir;
    }
    return true;
}

// The routes ask only for a signed-in account; role and branch checks are made in the handlers. An
// empty branch id stands for the tenant-wide address and an empty banner id for a create. Path
// indexes count every segment, so in the long form 2 is the branch and 4 the banner.
void DemoBackend::addBannerRoutes()
{
    addRoute("GET", {"menu", "banners", "manage"}, Access::signedIn, [this](const Call &call) { return bannerList(call); });
    addRoute("POST", {"menu", "banners"}, Access::signedIn, [this](const Call &call) { return bannerWrite(call, QString(), QString()); });
    addRoute("POST", {"menu", "branches", "*", "banners"}, Access::signedIn,
             [this](const Call &call) { return bannerWrite(call, call.path[2], QString()); });
    addRoute("PUT", {"menu", "banners", "*"}, Access::signedIn,
             [this](const Call &call) { return bannerWrite(call, QString(), call.path[2]); });
    addRoute("PUT", {"menu", "branches", "*", "banners", "*"}, Access::signedIn,
             [this](const Call &call) { return bannerWrite(call, call.path[2], call.path[4]); });
    addRoute("DELETE", {"menu", "banners", "*"}, Access::signedIn,
             [this](const Call &call) { return bannerRemove(call, QString(), call.path[2]); });
    addRoute("DELETE", {"menu", "branches", "*", "banners", "*"}, Access::signedIn,
             [this](const Call &call) { return bannerRemove(call, call.path[2], call.path[4]); });
    addRoute("PATCH", {"menu", "branches", "*", "banners", "display-order", "bulk"}, Access::signedIn,
             [this](const Call &call) { return bannerOrder(call, call.path[2]); });
}

// Works on a copy: the stored banner keeps a path without host or port, and the port in use is put
// in front for each reply. Values that do not start with a slash are left as they are.
bj::object DemoBackend::bannerReply(const bj::object &banner) const
{
    bj::object shown = banner;
    for (const char *key : {"imageUrl", "webImageUrl"}) {
        const QString path = textOf(shown, key);
        if (path.startsWith(u'/'))
            shown[key] = js(QStringLiteral("http://127.0.0.1:%1").arg(port()) + path);
    }
    return shown;
}

LoopbackHttpServer::Reply DemoBackend::bannerList(const Call &call)
{
    const QString branchId = call.query.value(QStringLiteral("branchId")).trimmed();
    // Without a branch the answer is every banner of the tenant, which only the owner may read;
    // other roles have to name a branch.
    if (branchId.isEmpty() && !bannerIsOwner(*call.account))
        return message(400, QStringLiteral("branchId is required."));
    if (!branchId.isEmpty() && !canSeeBranch(*call.account, branchId))
        return message(403, QStringLiteral("You do not have access to this branch."));
    bj::array list;
    for (const bj::object &banner : std::as_const(m_banners)) {
        const bj::value &owner = banner.at("branchId");
        // For branch b1 this lets through the banners of b1 and those with a null owner, but not
        // those of b2. They come in stored order, not sorted by displayOrder.
        if (branchId.isEmpty() || owner.is_null() || textOf(&owner) == branchId)
            list.push_back(bannerReply(banner));
    }
    bj::object answer;
    answer["banners"] = std::move(list);
    return jsonReply(200, answer);
}

// Serves create and update at both addresses. Every check that can refuse the request comes before
// the first change to a banner or picture, so a refused write leaves nothing behind.
LoopbackHttpServer::Reply DemoBackend::bannerWrite(const Call &call, const QString &branchId, const QString &bannerId)
{
    const StaffAccount &account = *call.account;
    if (!bannerMayWrite(account))
        return message(403, QStringLiteral("You do not have access to change banners."));
    if (branchId.isEmpty() && !bannerIsOwner(account))
        return message(403, QStringLiteral("Only the tenant owner can change tenant-wide banners."));
    if (!branchId.isEmpty() && !canSeeBranch(account, branchId))
        return message(403, QStringLiteral("You do not have access to this branch."));
    const std::optional<bj::object> data = bannerData(call.request);
    if (!data)
        return message(400, QStringLiteral("The \"data\" part must be a JSON object."));
    const QByteArray image = bannerPart(call.request, "image");
    const QByteArray webImage = bannerPart(call.request, "webImage");
    // Points into m_banners from here on, so nothing may be added to or removed from the list
    // between setting it and the reply.
    bj::object *banner = nullptr;
    QString id = bannerId;
    if (bannerId.isEmpty()) {
        // Only a create needs the mobile picture; an update without one keeps the stored picture.
        if (image.isEmpty())
            return message(400, QStringLiteral("A mobile image is required."));
        bj::object created;
        id = newUuid();
        created["id"] = js(id);
        if (branchId.isEmpty())
            created["branchId"] = nullptr;
        else
            created["branchId"] = js(branchId);
        // Defaults for fields the "data" part may leave out; the loop further down overwrites
        // those that were sent.
        created["title"] = "Promotion";
        created["subtitle"] = "";
        created["displayOrder"] = 0;
        created["active"] = true;
        created["actionType"] = "EXTERNAL_URL";
        created["actionTargetId"] = nullptr;
        created["actionUrl"] = nullptr;
        created["bannerType"] = "STANDARD";
        created["webImageUrl"] = nullptr;
        created["applyToAllBranches"] = branchId.isEmpty();
        m_banners.append(std::move(created));
        // Taken after the append, which moved `created` away and may have moved the list's
        // elements.
        banner = &m_banners.last();
    } else {
        for (bj::object &stored : m_banners) {
            if (textOf(stored, "id") != bannerId)
                continue;
            // The owner has to fit the address: a banner of b1 is found under b1, but not under b2
            // or at the tenant-wide address.
            const bj::value &owner = stored.at("branchId");
            // A tenant-wide banner only at the tenant-wide address, a branch one only at its branch.
            if (owner.is_null() == branchId.isEmpty() && (owner.is_null() || textOf(&owner) == branchId))
                banner = &stored;
            // The id has been met, so the search ends even if the address did not fit; `banner` is
            // then still null and the answer is the same 404 as for an unknown id.
            break;
        }
        if (!banner)
            return message(404, QStringLiteral("Banner not found."));
    }
    // Only the listed keys are copied, so a body cannot change a banner's id or move it to another
    // branch. "isActive" in the request is stored as "active", the name replies use.
    for (const auto &entry : *data) {
        const std::string_view key = entry.key();
        if (key == "isActive")
            (*banner)["active"] = entry.value();
        else if (key == "title" || key == "displayOrder" || key == "bannerType" || key == "actionType"
                 || key == "actionTargetId" || key == "actionUrl")
            (*banner)[key] = entry.value();
    }
    // A create always comes through here, which is what gives a new banner its imageUrl. An update
    // replaces the picture under the same key, so the address stays the same.
    if (!image.isEmpty()) {
        m_menuPictures.insert(QStringLiteral("banner-") + id, image);
        (*banner)["imageUrl"] = js(QStringLiteral("/files/menu-images/banner-") + id + QStringLiteral(".png"));
    }
    if (!webImage.isEmpty()) {
        m_menuPictures.insert(QStringLiteral("banner-web-") + id, webImage);
        (*banner)["webImageUrl"] = js(QStringLiteral("/files/menu-images/banner-web-") + id + QStringLiteral(".png"));
    }
    return jsonReply(bannerId.isEmpty() ? 201 : 200, bannerReply(*banner));
}

LoopbackHttpServer::Reply DemoBackend::bannerRemove(const Call &call, const QString &branchId, const QString &bannerId)
{
    const StaffAccount &account = *call.account;
    if (!bannerMayWrite(account) || (branchId.isEmpty() && !bannerIsOwner(account)))
        return message(403, QStringLiteral("You do not have access to delete this banner."));
    if (!branchId.isEmpty() && !canSeeBranch(account, branchId))
        return message(403, QStringLiteral("You do not have access to this branch."));
    // Goes by index because the removal needs one. A banner that exists under another address is
    // passed over like any other, and the request ends in 404.
    for (qsizetype i = 0; i < m_banners.size(); ++i) {
        const bj::object &stored = m_banners.at(i);
        const bj::value &owner = stored.at("branchId");
        if (textOf(stored, "id") != bannerId || owner.is_null() != branchId.isEmpty()
            || (!owner.is_null() && textOf(&owner) != branchId))
            continue;
        // Pictures are stored apart from the banner, so they are removed with it. Removing the web
        // key does nothing for a banner that has no web picture.
        m_menuPictures.remove(QStringLiteral("banner-") + bannerId);
        m_menuPictures.remove(QStringLiteral("banner-web-") + bannerId);
        m_banners.removeAt(i);
        return noContent();
    }
    return message(404, QStringLiteral("Banner not found."));
}

LoopbackHttpServer::Reply DemoBackend::bannerOrder(const Call &call, const QString &branchId)
{
    if (!bannerMayWrite(*call.account) || !canSeeBranch(*call.account, branchId))
        return message(403, QStringLiteral("You do not have access to this branch."));
    const std::optional<bj::object> body = bodyObject(call.request.body);
    // `ids` points into `body`, which therefore has to live until the loop is done.
    const bj::value *ids = body ? body->if_contains("bannerIds") : nullptr;
    if (!ids || !ids->is_array())
        return message(400, QStringLiteral("bannerIds must be a list."));
    // Counts matches, not list entries: for the ids c, x, a with x unknown or of another branch, c
    // gets 1 and a gets 2. Banners left out keep their displayOrder, and an id given twice ends up
    // with its later position.
    qint64 position = 1;
    bj::array answer;
    for (const bj::value &id : ids->get_array()) {
        for (bj::object &stored : m_banners) {
            if (textOf(stored, "id") == textOf(&id) && textOf(&stored.at("branchId")) == branchId) {
                // Only the number changes; the banner keeps its place in m_banners. The answer, in
                // contrast, follows the order of the request.
                stored["displayOrder"] = position++;
                answer.push_back(bannerReply(stored));
            }
        }
    }
    bj::object reply;
    reply["banners"] = std::move(answer);
    return jsonReply(200, reply);
}
