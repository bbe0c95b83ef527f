/*
 * Keeps the catalog of business types in memory and serves its REST endpoints. loadSeed fills
 * m_tags, handles tells whether a path belongs here, and handle then checks the role and picks the
 * operation by segment count and method. Brands refer to a type by its code, not its id, so codes
 * are compared in normalized form and usage is counted afresh from the caller's brands and section
 * counts for each reply.
 */
#include "business_types.h"

#include "demo_json.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

using namespace demo;

namespace {

// A missing key or a value that isn't a boolean gives the fallback, so the string "false" doesn't
// count as false.
bool flagOf(const bj::object &object, bj::string_view key, bool fallback)
{
    const bj::value *value = object.if_contains(key);
    return value && value->is_bool() ? value->get_bool() : fallback;
}

// With a field name the text is repeated under errors, keyed by that field, so a form can show it
// beside the right input.
LoopbackHttpServer::Reply typeMessage(int status, const QString &text, const QString &field = {})
{
    bj::object body;
    body["message"] = js(text);
    if (!field.isEmpty()) {
        bj::object errors;
        errors[js(field).c_str()] = js(text);
        body["errors"] = std::move(errors);
    }
    return jsonReply(status, body);
}

// The form in which codes are compared: " cafe " and "CAFE" count as the same type.
QString normalized(const QString &code)
{
    return code.trimmed().toUpper();
}

// The code a name stands for: letters and digits kept, every other run one underscore.
QString codeFromName(const QString &name)
{
    // " Fish & Chips! " becomes "FISH_CHIPS_" here and "FISH_CHIPS" once the outer underscores are
    // cut. A name without any A-Z letter or digit ends up empty, which the creation refuses.
    static const QRegularExpression others(QStringLiteral("[^A-Z0-9]+"));
    QString code = name.trimmed().toUpper();
    code.replace(others, QStringLiteral("_"));
    while (code.startsWith(u'_'))
        code.remove(0, 1);
    while (code.endsWith(u'_'))
        code.chop(1);
    return code;
}

// Treats a typed code more strictly than a name: only spaces and hyphens turn into underscores.
// "fast-food" becomes "FAST_FOOD", while "A&B" keeps its sign and is refused by the pattern in
// handle.
QString codeFromInput(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s-]+"));
    QString code = text.trimmed().toUpper();
    code.replace(separators, QStringLiteral("_"));
    return code;
}

} // namespace

// Reads the seed list, and on failure returns false with the reason in error, which must not be
// null. Entries need id, code and name, because tagJson reads them with at, which throws when a
// key is missing.
bool DemoBusinessTypes::loadSeed(const QString &seedDirectory, QString *error)
{
    QFile file(QDir(seedDirectory).filePath(QStringLiteral("business_types.json")));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(file.fileName());
        return false;
    }
    bj::error_code ec;
    const bj::value seed = bj::parse(file.readAll().toStdString(), ec);
    if (ec || !seed.is_array()) {
        *error = QStringLiteral("%1 is not a list of business types").arg(file.fileName());
        return false;
    }
    // Cleared only after the file has parsed as an array, so a failed load keeps the current
    // types. Entries that aren't objects are skipped.
    m_tags.clear();
    for (const bj::value &tag : seed.get_array()) {
        if (tag.is_object())
            m_tags.append(tag.get_object());
    }
    return true;
}

bool DemoBusinessTypes::handles(const QStringList &s)
{
    // Two segments are the catalog, three a single type and four something below it; handle relies
    // on this range.
    return s.size() >= 2 && s.size() <= 4 && s[0] == u"admin" && s[1] == u"brand-type-tags";
}

// Points into m_tags, so changes through it are stored, and it must not be used after an append or
// removal.
bj::object *DemoBusinessTypes::tagById(const QString &id)
{
    for (bj::object &tag : m_tags) {
        if (textOf(tag, "id") == id)
            return &tag;
    }
    return nullptr;
}

// Builds the reply form of a type with its usage. The counts are never stored, so they can't fall
// behind changes to the brands.
bj::object DemoBusinessTypes::tagJson(const bj::object &tag, const QList<bj::object> &brands,
                                      const QHash<QString, qint64> &sectionCounts) const
{
    const QString code = normalized(textOf(tag, "code"));
    qint64 active = 0;
    qint64 total = 0;
    for (const bj::object &brand : brands) {
        if (normalized(textOf(brand, "businessType")) != code)
            continue;
        ++total;
        active += flagOf(brand, "isActive", true) ? 1 : 0;
    }
    bj::object out;
    out["id"] = tag.at("id");
    out["code"] = tag.at("code");
    out["name"] = tag.at("name");
    out["isActive"] = flagOf(tag, "isActive", true);
    out["activeBrandCount"] = active;
    out["totalBrandCount"] = total;
    // The caller must key the section counts by the normalized code; a type without an entry gets
    // 0.
    out["sectionCount"] = sectionCounts.value(code, 0);
    return out;
}

// Runs the role check first, then the catalog operations, then those on one type. The order
// matters, because everything after the lookup of the type relies on a valid pointer.
LoopbackHttpServer::Reply DemoBusinessTypes::handle(const Request &request, const QStringList &s,
                                                    const QHash<QString, QString> &query, const QString &role,
                                                    const QString &tenantId, const QList<bj::object> &brands,
                                                    const QHash<QString, qint64> &sectionCounts)
{
    const QByteArray method = request.method;
    const bool owner = role == u"TENANT_OWNER";
    if (!owner && role != u"BRANCH_MANAGER")
        return typeMessage(403, QStringLiteral("Business types can be managed by the owner."));
    // Every method except GET counts as a write, so a branch manager can read types but not change
    // them.
    const bool write = method != "GET";
    if (write && !owner)
        return typeMessage(403, QStringLiteral("Only the tenant owner can change business types."));
    const QString activeText = query.value(QStringLiteral("active"));
    // No filter, or the wanted "isActive".
    const bool filtered = activeText == u"true" || activeText == u"false";
    const bool wantActive = activeText == u"true";

    // The whole catalog, or one filter of it.
    if (s.size() == 2 && method == "GET") {
        bj::array tags;
        for (const bj::object &tag : std::as_const(m_tags)) {
            if (!filtered || flagOf(tag, "isActive", true) == wantActive)
                tags.push_back(tagJson(tag, brands, sectionCounts));
        }
        // Counts active brands with no type over all brands, whatever the filter says, so the
        // number stays the same when the list is narrowed.
        qint64 untyped = 0;
        for (const bj::object &brand : brands)
            untyped += flagOf(brand, "isActive", true) && textOf(brand, "businessType").trimmed().isEmpty() ? 1 : 0;
        bj::object catalog;
        catalog["tags"] = std::move(tags);
        catalog["untypedActiveBrandCount"] = untyped;
        return jsonReply(200, catalog);
    }

    // An empty body fails to parse and ends as the caller's 400, like JSON that isn't an object.
    const auto readBody = [&request]() -> std::optional<bj::object> {
        bj::error_code ec;
        bj::value body = bj::parse(request.body.toStdString(), ec);
        if (ec || !body.is_object())
            return std::nullopt;
        return body.get_object();
    };
    const auto nameOf = [](const bj::object &body) { return textOf(body, "name").trimmed(); };

    if (s.size() == 2 && method == "POST") {
        const std::optional<bj::object> body = readBody();
        if (!body)
            return typeMessage(400, QStringLiteral("Send the business type as a JSON object."));
        const QString name = nameOf(*body);
        if (name.isEmpty())
            return typeMessage(400, QStringLiteral("Enter a display name."), QStringLiteral("name"));
        const QString typed = textOf(*body, "code");
        // A code left blank is derived from the name, so the client may send only a name.
        const QString code = typed.trimmed().isEmpty() ? codeFromName(name) : codeFromInput(typed);
        // Groups of letters and digits joined by single underscores pass: "FAST_FOOD" does, while
        // "FAST__FOOD", "_FAST" and an empty code don't.
        static const QRegularExpression valid(QStringLiteral("^[A-Z0-9]+(?:_[A-Z0-9]+)*\\z"));
        if (!valid.match(code).hasMatch())
            return typeMessage(400, QStringLiteral("Use letters, numbers and single underscores."), QStringLiteral("code"));
        for (const bj::object &tag : std::as_const(m_tags)) {
            // The new code is already upper case, so normalizing the stored one is enough to catch
            // a duplicate that differs only in case.
            if (normalized(textOf(tag, "code")) == code)
                return typeMessage(409, QStringLiteral("A business type with the code %1 already exists.").arg(code),
                                   QStringLiteral("code"));
        }
        bj::object tag;
        tag["id"] = js(QUuid::createUuid().toString(QUuid::WithoutBraces));
        tag["code"] = js(code);
        tag["name"] = js(name);
        tag["isActive"] = flagOf(*body, "isActive", true);
        m_tags.append(tag);
        return jsonReply(201, tagJson(tag, brands, sectionCounts));
    }

    // With only two segments value gives an empty string instead of reading past the end, so a PUT
    // on the catalog itself normally ends in this 404.
    bj::object *tag = tagById(s.value(2));
    if (!tag)
        return typeMessage(404, QStringLiteral("Business type not found."));

    if (s.size() == 3 && method == "GET")
        return jsonReply(200, tagJson(*tag, brands, sectionCounts));
    // Changes the name and the flag but not the code, because brands and section counts refer to
    // the type by it. Without a boolean flag the current state stays.
    if (s.size() == 3 && method == "PUT") {
        const std::optional<bj::object> body = readBody();
        if (!body)
            return typeMessage(400, QStringLiteral("Send the business type as a JSON object."));
        const QString name = nameOf(*body);
        if (name.isEmpty())
            return typeMessage(400, QStringLiteral("Enter a display name."), QStringLiteral("name"));
        (*tag)["name"] = js(name);
        (*tag)["isActive"] = flagOf(*body, "isActive", flagOf(*tag, "isActive", true));
        return jsonReply(200, tagJson(*tag, brands, sectionCounts));
    }
    if (s.size() == 3 && method == "DELETE") {
        // Inactive brands count as well, so a type can be deleted only when no brand or section
        // uses its code.
        const bj::object counts = tagJson(*tag, brands, sectionCounts);
        const qint64 usedBrands = counts.at("totalBrandCount").as_int64();
        const qint64 usedSections = counts.at("sectionCount").as_int64();
        if (usedBrands > 0 || usedSections > 0)
            return typeMessage(409, QStringLiteral("%1 is used by %2 brand(s) and %3 section(s). Archive it instead.").arg(textOf(*tag, "name")).arg(usedBrands).arg(usedSections));
        // The id is copied first because tag points into the list that removeIf rearranges.
        const QString id = textOf(*tag, "id");
        m_tags.removeIf([&id](const bj::object &t) { return textOf(t, "id") == id; });
        LoopbackHttpServer::Reply reply;
        reply.status = 204;
        return reply;
    }
    if (s.size() == 4 && s[3] == u"brands" && method == "GET") {
        const QString code = normalized(textOf(*tag, "code"));
        bj::array list;
        for (const bj::object &brand : brands) {
            // This list follows the same code comparison as the counts in tagJson, so without a
            // filter its length equals totalBrandCount.
            if (normalized(textOf(brand, "businessType")) != code)
                continue;
            if (filtered && flagOf(brand, "isActive", true) != wantActive)
                continue;
            bj::object copy = brand;
            copy["tenantId"] = js(tenantId);
            list.push_back(std::move(copy));
        }
        bj::object answer;
        answer["tenantId"] = js(tenantId);
        answer["tag"] = tagJson(*tag, brands, sectionCounts);
        // Repeats the filter that was applied, with null for none, so a missing or unknown value
        // of "active" reads as unfiltered.
        answer["active"] = filtered ? bj::value(wantActive) : bj::value(nullptr);
        answer["brands"] = std::move(list);
        return jsonReply(200, answer);
    }
    // Reached when the type exists but the method or last segment has no operation, such as DELETE
    // on its brands.
    return typeMessage(404, QStringLiteral("No endpoint %1 %2.").arg(QString::fromLatin1(request.method), QString::fromUtf8(request.path)));
}
