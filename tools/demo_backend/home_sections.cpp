/*
 * Keeps the sections of a shop's home page and the settings of its built-in default ones in
 * memory, and answers the owner's requests to list, edit and reorder them. handle() picks the
 * route and passes writes to methods that check the whole body before they change anything. A
 * section's place is its index in m_sections, while the order of brands inside it is worked out on
 * each read from customOrder and the brands passed in. Changes to a brand order are guarded by a
 * version text that the client must send back. loadSeed() has to run first, since saveDefaults()
 * updates seeded entries and adds none.
 */
#include "home_sections.h"

#include "demo_json.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QUuid>

#include <algorithm>

using namespace demo;

namespace {

// The codes saveDefaults() accepts. Each may appear once per request, which is why that method's
// upper limit is four; a new code means raising it too.
const QStringList kHomeDefaultCodes{QStringLiteral("ALL_BRANDS"), QStringLiteral("TOP_BRANDS"), QStringLiteral("NEW_BRANDS"),
                                    QStringLiteral("NEARBY_BRANDS")};

// The text goes into "message" and, when a field is named, also under "errors" by that field, so a
// client can show it next to the input.
LoopbackHttpServer::Reply homeMessage(int status, const QString &text, const QString &field = {})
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

// The form in which business types are compared: " cafe " and "CAFE" are the same type. Both sides
// of a comparison have to go through it.
QString homeType(const QString &code)
{
    return code.trimmed().toUpper();
}

// A missing or malformed list reads as no types, and such a section then holds no brands.
QStringList homeTypes(const bj::object &section)
{
    QStringList codes;
    if (const bj::value *types = section.if_contains("businessTypes"); types && types->is_array()) {
        for (const bj::value &code : types->get_array())
            codes.append(textOf(&code));
    }
    return codes;
}

// Copies just the listed keys, so other brand data stays out of the answer. A key the brand lacks
// is left out, not sent as null.
bj::object homeBrandJson(const bj::object &brand)
{
    bj::object out;
    for (const char *key : {"id", "name", "slug", "logoUrl", "businessType", "isActive", "sortOrder"}) {
        if (const bj::value *value = brand.if_contains(key))
            out[key] = *value;
    }
    return out;
}

} // namespace

bool DemoHomeSections::loadSeed(const QString &seedDirectory, QString *error)
{
    QFile file(QDir(seedDirectory).filePath(QStringLiteral("home_sections.json")));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(file.fileName());
        return false;
    }
    // The error code form of parse reports bad JSON through `ec` and does not throw for it.
    bj::error_code ec;
    const bj::value seed = bj::parse(file.readAll().toStdString(), ec);
    // Both pointers are null after a parse error, for a non-object or for a missing key, so the
    // one test below covers all three.
    const bj::value *sections = !ec && seed.is_object() ? seed.get_object().if_contains("sections") : nullptr;
    const bj::value *defaults = !ec && seed.is_object() ? seed.get_object().if_contains("defaults") : nullptr;
    if (!sections || !sections->is_array() || !defaults || !defaults->is_array()) {
        *error = QStringLiteral("%1 needs \"sections\" and \"defaults\" lists").arg(file.fileName());
        return false;
    }
    // Cleared after the checks, so a file that fails them leaves the former data in place.
    m_sections.clear();
    m_defaults.clear();
    for (const bj::value &entry : sections->get_array()) {
        if (!entry.is_object())
            continue;
        Section section;
        bj::object fields = entry.get_object();
        // The custom order moves to a member of its own and leaves the fields, because
        // sectionJson() copies the fields whole into answers.
        if (const bj::value *order = fields.if_contains("customOrder"); order && order->is_array()) {
            for (const bj::value &id : order->get_array())
                section.customOrder.append(textOf(&id));
        }
        fields.erase("customOrder");
        section.fields = std::move(fields);
        section.updatedAt = nextVersion();
        m_sections.append(std::move(section));
    }
    for (const bj::value &entry : defaults->get_array()) {
        if (entry.is_object())
            m_defaults.append(entry.get_object());
    }
    return true;
}

// Gives a version text that differs from all earlier ones. If the clock stands still or goes back,
// the last version plus one millisecond is used: a second call at .200 gives .201. The text
// carries milliseconds, so that step shows; without it saveOrder() could take an outdated version
// for the current one.
QString DemoHomeSections::nextVersion()
{
    QDateTime now = QDateTime::currentDateTimeUtc();
    if (m_lastVersion.isValid() && now <= m_lastVersion)
        now = m_lastVersion.addMSecs(1);
    m_lastVersion = now;
    return now.toString(Qt::ISODateWithMs);
}

// The pointer leads into m_sections and must not be used after the list is changed. Null means an
// unknown id.
DemoHomeSections::Section *DemoHomeSections::sectionById(const QString &id)
{
    for (Section &section : m_sections) {
        if (textOf(section.fields, "id") == id)
            return &section;
    }
    return nullptr;
}

// The section must be an element of m_sections and not a copy: its position is found by comparing
// addresses, and a copy would get the length of the list.
bj::object DemoHomeSections::sectionJson(const Section &section) const
{
    bj::object out = section.fields;
    // Replaces any sortOrder from the seed, so the number agrees with the actual place after a
    // reorder or a delete.
    out["sortOrder"] = qint64(std::find_if(m_sections.begin(), m_sections.end(),
                                           [&section](const Section &s) { return &s == &section; })
                              - m_sections.begin());
    return out;
}

bj::object DemoHomeSections::listJson() const
{
    bj::array list;
    for (const Section &section : m_sections)
        list.push_back(sectionJson(section));
    bj::object out;
    out["sections"] = std::move(list);
    return out;
}

bj::object DemoHomeSections::defaultsJson(const QString &tenantId) const
{
    bj::array list;
    for (const bj::object &entry : m_defaults)
        list.push_back(entry);
    bj::object out;
    out["tenantId"] = js(tenantId);
    out["sections"] = std::move(list);
    return out;
}

// Counts sections, not mentions: the set makes a section that lists both "cafe" and "CAFE" add one
// to CAFE.
QHash<QString, qint64> DemoHomeSections::sectionsPerBusinessType() const
{
    QHash<QString, qint64> counts;
    for (const Section &section : m_sections) {
        QSet<QString> types;
        for (const QString &code : homeTypes(section.fields))
            types.insert(homeType(code));
        for (const QString &type : std::as_const(types))
            ++counts[type];
    }
    return counts;
}

// Membership is worked out from the brands passed in and not stored, so a brand that changes its
// type moves to other sections by itself.
QList<bj::object> DemoHomeSections::sectionBrands(const Section &section, const QList<bj::object> &brands) const
{
    QSet<QString> types;
    for (const QString &code : homeTypes(section.fields))
        types.insert(homeType(code));
    QList<bj::object> members;
    for (const bj::object &brand : brands) {
        if (types.contains(homeType(textOf(brand, "businessType"))))
            members.append(brand);
    }
    // Brands in the custom order come first, in that order; the rest follow by their own
    // sortOrder, with ties left as they came in. With customOrder b, c and brands a (1), b (9), c
    // (2), d (0) the result is b, c, d, a.
    std::stable_sort(members.begin(), members.end(), [&section](const bj::object &a, const bj::object &b) {
        const qsizetype ia = section.customOrder.indexOf(textOf(a, "id"));
        const qsizetype ib = section.customOrder.indexOf(textOf(b, "id"));
        // Exactly one of the two is in the custom order, and that one goes first. Past this test
        // both are in it or neither is.
        if ((ia >= 0) != (ib >= 0))
            return ia >= 0;
        if (ia >= 0)
            return ia < ib;
        return integerOf(a, "sortOrder") < integerOf(b, "sortOrder");
    });
    return members;
}

// An empty businessType shows the whole section; otherwise the entries are filtered but keep their
// numbers from the whole.
bj::object DemoHomeSections::orderJson(const Section &section, const QString &tenantId, const QString &businessType,
                                       const QList<bj::object> &brands) const
{
    bj::array entries;
    const QList<bj::object> members = sectionBrands(section, brands);
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (!businessType.isEmpty() && homeType(textOf(members.at(i), "businessType")) != homeType(businessType))
            continue;
        bj::object entry;
        entry["brand"] = homeBrandJson(members.at(i));
        // The index among all members: if a filter leaves the second and fourth brand, they carry
        // 1 and 3.
        entry["sectionSortOrder"] = qint64(i);
        entries.push_back(std::move(entry));
    }
    bj::object out;
    out["tenantId"] = js(tenantId);
    // at() throws for a missing key, so each section needs an id, title and businessTypes.
    // writeSection() sets them; seeded sections have to bring their own.
    out["sectionId"] = section.fields.at("id");
    out["title"] = section.fields.at("title");
    out["businessTypes"] = section.fields.at("businessTypes");
    out["businessType"] = businessType.isEmpty() ? bj::value(nullptr) : bj::value(js(businessType));
    out["hasCustomOrder"] = !section.customOrder.isEmpty();
    out["updatedAt"] = js(section.updatedAt);
    out["brands"] = std::move(entries);
    return out;
}

// The role is tested before the path, so other roles learn nothing about which sections exist. The
// fixed words "order" and "default-settings" are matched before section ids and would hide a
// section with such an id.
LoopbackHttpServer::Reply DemoHomeSections::handle(const Request &request, const QStringList &segments,
                                                   const QHash<QString, QString> &query, const QString &role,
                                                   const QString &tenantId, const QList<bj::object> &brands)
{
    if (role != u"TENANT_OWNER")
        return homeMessage(403, QStringLiteral("Homepage sections can be managed by the owner."));
    const QString method = QString::fromLatin1(request.method);
    // Drops the three leading segments that are common to these routes; an empty rest means the
    // list itself.
    const QStringList rest = segments.mid(3);
    if (rest.isEmpty()) {
        if (method == u"GET")
            return jsonReply(200, listJson());
        if (method == u"POST")
            return writeSection(request, QString());
        return homeMessage(405, QStringLiteral("Method not allowed."));
    }
    if (rest.size() == 1 && rest.at(0) == u"order") {
        if (method != u"PUT")
            return homeMessage(405, QStringLiteral("Method not allowed."));
        const std::optional<bj::object> body = bodyObject(request.body);
        const bj::value *ids = body ? body->if_contains("sectionIds") : nullptr;
        QStringList order;
        if (ids && ids->is_array()) {
            for (const bj::value &id : ids->get_array())
                order.append(textOf(&id));
        }
        QStringList current;
        for (const Section &section : std::as_const(m_sections))
            current.append(textOf(section.fields, "id"));
        // Comparing sorted copies proves that the request holds the same ids, with no gap,
        // stranger or repeat: a, a, b against a, b, c fails. A missing list counts as empty.
        QStringList sortedOrder = order;
        QStringList sortedCurrent = current;
        sortedOrder.sort();
        sortedCurrent.sort();
        if (sortedOrder != sortedCurrent)
            return homeMessage(400, QStringLiteral("List every section exactly once."), QStringLiteral("sectionIds"));
        // Built aside, because sectionById() searches the old list until the last section is
        // copied. The check above means each id is found.
        QList<Section> reordered;
        for (const QString &id : std::as_const(order))
            reordered.append(*sectionById(id));
        // The sections' updatedAt stays as it is; that version stands for the brand order inside a
        // section.
        m_sections = std::move(reordered);
        return jsonReply(200, listJson());
    }
    if (rest.size() == 1 && rest.at(0) == u"default-settings") {
        if (method == u"GET")
            return jsonReply(200, defaultsJson(tenantId));
        if (method == u"PUT")
            return saveDefaults(request, tenantId);
        return homeMessage(405, QStringLiteral("Method not allowed."));
    }
    Section *section = sectionById(rest.at(0));
    if (!section)
        return homeMessage(404, QStringLiteral("Homepage section not found."));
    if (rest.size() == 1) {
        if (method == u"GET")
            return jsonReply(200, sectionJson(*section));
        if (method == u"PUT")
            return writeSection(request, rest.at(0));
        if (method == u"DELETE") {
            // Removal goes by id. The `section` pointer found above must not be used after this.
            m_sections.removeIf([&rest](const Section &s) { return textOf(s.fields, "id") == rest.at(0); });
            return noContent();
        }
        return homeMessage(405, QStringLiteral("Method not allowed."));
    }
    // Another method on this path falls through to the 404 at the end, not to a 405.
    if (rest.size() == 2 && rest.at(1) == u"brands" && method == u"GET")
        return jsonReply(200, orderJson(*section, tenantId, query.value(QStringLiteral("businessType")).trimmed(), brands));
    if (rest.size() == 3 && rest.at(1) == u"brands" && rest.at(2) == u"order") {
        if (method == u"PUT")
            return saveOrder(request, *section, tenantId, brands);
        if (method == u"DELETE") {
            // Back to the order by the brands' own sortOrder. The new version makes a save based
            // on the former order fail with a conflict.
            section->customOrder.clear();
            section->updatedAt = nextVersion();
            return jsonReply(200, orderJson(*section, tenantId, QString(), brands));
        }
    }
    return homeMessage(404, QStringLiteral("Not found."));
}

// Creates a section when sectionId is empty and otherwise updates that one; handle() has already
// made sure it exists. All checks come before the first change, so a refused request leaves the
// list as it was.
LoopbackHttpServer::Reply DemoHomeSections::writeSection(const Request &request, const QString &sectionId)
{
    const std::optional<bj::object> body = bodyObject(request.body);
    if (!body)
        return homeMessage(400, QStringLiteral("Send a JSON object."));
    const bj::value *title = body->if_contains("title");
    // A missing or non-string title becomes an empty heading, which the length check then refuses.
    // The length is taken after trimming.
    const QString heading = title && title->is_string() ? qs(title->get_string()).trimmed() : QString();
    if (heading.isEmpty() || heading.size() > 120)
        return homeMessage(400, QString::fromUtf8("Enter a heading of 1\u2013120 characters."), QStringLiteral("title"));
    const bj::value *types = body->if_contains("businessTypes");
    // The tests build on each other from left to right: the list is not read until it is known to
    // exist and to be one.
    bool typesValid = types && types->is_array() && !types->get_array().empty() && types->get_array().size() <= 100;
    if (typesValid) {
        for (const bj::value &code : types->get_array())
            typesValid = typesValid && code.is_string() && !qs(code.get_string()).trimmed().isEmpty();
    }
    if (!typesValid)
        return homeMessage(400, QStringLiteral("Choose between 1 and 100 business types."), QStringLiteral("businessTypes"));
    const bj::value *active = body->if_contains("isActive");
    if (!active || !active->is_bool())
        return homeMessage(400, QStringLiteral("Choose whether the section is visible."), QStringLiteral("isActive"));

    Section *section = sectionId.isEmpty() ? nullptr : sectionById(sectionId);
    // The pointer is taken after the append, because appending may move the elements. The new
    // section starts at the end of the page.
    if (!section) {
        Section created;
        created.fields["id"] = js(QUuid::createUuid().toString(QUuid::WithoutBraces));
        // Set at creation; a later edit through this method leaves the version and the custom
        // order alone.
        created.updatedAt = nextVersion();
        m_sections.append(std::move(created));
        section = &m_sections.last();
    }
    section->fields["title"] = js(heading);
    bj::array codes;
    // Stored trimmed and in upper case, so answers show the types in the form used for comparing.
    for (const bj::value &code : types->get_array())
        codes.push_back(js(homeType(qs(code.get_string()))));
    section->fields["businessTypes"] = std::move(codes);
    section->fields["isActive"] = active->get_bool();
    return jsonReply(sectionId.isEmpty() ? 201 : 200, sectionJson(*section));
}

// Works in two passes over the same list, the first only checking and the second writing, so an
// error in the last entry can't leave the earlier ones applied.
LoopbackHttpServer::Reply DemoHomeSections::saveDefaults(const Request &request, const QString &tenantId)
{
    const std::optional<bj::object> body = bodyObject(request.body);
    const bj::value *list = body ? body->if_contains("sections") : nullptr;
    if (!list || !list->is_array() || list->get_array().empty() || list->get_array().size() > 4)
        return homeMessage(400, QStringLiteral("Choose one to four different default sections."), QStringLiteral("sections"));
    // Checked whole before anything changes.
    QSet<QString> seen;
    // An entry that is not an object gets an empty code, which is not among the known ones, so the
    // next test refuses it before `update` is used.
    for (const bj::value &entry : list->get_array()) {
        const bj::object *update = entry.if_object();
        const QString code = update ? textOf(*update, "code") : QString();
        if (!kHomeDefaultCodes.contains(code) || seen.contains(code))
            return homeMessage(400, QStringLiteral("Choose one to four different default sections."), QStringLiteral("sections"));
        seen.insert(code);
        // isActive is required in each entry; title, sortOrder and brandLimit are checked only
        // when present.
        if (!update->contains("isActive") || !update->at("isActive").is_bool())
            return homeMessage(400, QStringLiteral("Choose whether the section is visible."), QStringLiteral("isActive"));
        if (const bj::value *title = update->if_contains("title")) {
            const QString heading = title->is_string() ? qs(title->get_string()).trimmed() : QString();
            if (heading.isEmpty() || heading.size() > 120)
                return homeMessage(400, QString::fromUtf8("Enter a heading of 1\u2013120 characters."), QStringLiteral("title"));
        }
        // Whole numbers only: 2 passes, while 2.0 is a double in JSON and is refused.
        if (const bj::value *order = update->if_contains("sortOrder"); order && (!order->is_int64() || order->get_int64() < 0))
            return homeMessage(400, QStringLiteral("Display order cannot be negative."), QStringLiteral("sortOrder"));
        // A null limit is accepted as "not given". For ALL_BRANDS any other value is refused, even
        // one within 1 to 100.
        if (const bj::value *limit = update->if_contains("brandLimit"); limit && !limit->is_null()) {
            if (code == u"ALL_BRANDS" || !limit->is_int64() || limit->get_int64() < 1 || limit->get_int64() > 100)
                return homeMessage(400, QStringLiteral("Choose a brand limit from 1 to 100. All brands has no limit."),
                                   QStringLiteral("brandLimit"));
        }
    }
    // Reads the values without testing their kinds again and relies on the first pass for that; a
    // new field needs its check there as well.
    for (const bj::value &entry : list->get_array()) {
        const bj::object &update = entry.get_object();
        // Merges into the stored entry with the same code. Fields that were not sent keep their
        // value, and a code without a stored entry is passed over.
        for (bj::object &stored : m_defaults) {
            if (textOf(stored, "code") != textOf(update, "code"))
                continue;
            stored["isActive"] = update.at("isActive");
            if (const bj::value *title = update.if_contains("title"))
                stored["title"] = js(qs(title->get_string()).trimmed());
            if (const bj::value *order = update.if_contains("sortOrder"))
                stored["sortOrder"] = *order;
            // Null leaves the stored limit as it is and does not remove it.
            if (const bj::value *limit = update.if_contains("brandLimit"); limit && !limit->is_null())
                stored["brandLimit"] = *limit;
        }
    }
    return jsonReply(200, defaultsJson(tenantId));
}

// Saves the order of a whole section, or of the brands of one business type within it, provided
// the client's view is still current.
LoopbackHttpServer::Reply DemoHomeSections::saveOrder(const Request &request, Section &section, const QString &tenantId,
                                                      const QList<bj::object> &brands)
{
    const std::optional<bj::object> body = bodyObject(request.body);
    if (!body)
        return homeMessage(400, QStringLiteral("Send a JSON object."));
    // Compared as exact text and before the ids are looked at, so a client with an outdated list
    // is told to reload and not that its list is wrong. A missing version counts as outdated.
    if (textOf(*body, "expectedUpdatedAt") != section.updatedAt)
        return homeMessage(409, QStringLiteral("This section's brand order changed. Reload it and try again."));
    const QString type = textOf(*body, "businessType").trimmed();
    QStringList ids;
    if (const bj::value *list = body->if_contains("brandIds"); list && list->is_array()) {
        for (const bj::value &id : list->get_array())
            ids.append(textOf(&id));
    }
    // Members in the order shown at present, the custom one included; the places below refer to
    // it.
    const QList<bj::object> members = sectionBrands(section, brands);
    // The places the reordered brands hold in the whole section; other brands keep theirs.
    QList<int> places;
    QStringList expected;
    for (int i = 0; i < members.size(); ++i) {
        if (type.isEmpty() || homeType(textOf(members.at(i), "businessType")) == homeType(type)) {
            places.append(i);
            expected.append(textOf(members.at(i), "id"));
        }
    }
    // Copies are sorted for the comparison, while `ids` keeps the order the client asked for.
    QStringList sortedIds = ids;
    sortedIds.sort();
    expected.sort();
    if (sortedIds != expected)
        return homeMessage(400, QStringLiteral("List every brand of this selection exactly once."), QStringLiteral("brandIds"));
    QStringList whole;
    for (const bj::object &brand : members)
        whole.append(textOf(brand, "id"));
    // The given ids fill the selected places from front to back. With members a, b, c, d, of which
    // b and d are of the type, the places are 1 and 3, and the ids d, b give a, d, c, b.
    for (int i = 0; i < places.size(); ++i)
        whole[places.at(i)] = ids.at(i);
    // Now holds every current member, even after a partial reorder. Brands that join later are not
    // in it and so sort behind these.
    section.customOrder = whole;
    // The answer carries the new version, which the client needs for its next save.
    section.updatedAt = nextVersion();
    return jsonReply(200, orderJson(section, tenantId, type, brands));
}
