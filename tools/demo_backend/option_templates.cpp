// Option templates: add-on group templates and variation templates with their options, kept
// for the run. Items refer to them from their groups; a template change is resolved into the
// linked items' groups and raises their update time, so the next menu sync carries them.

#include "demo_backend.h"

#include "demo_json.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>

using namespace demo;

namespace {

// Sent with 403 by the five write handlers below whenever templatesMayWrite refuses the account.
const QString kTemplateAccess = QStringLiteral("You do not have access to change option templates.");

// The routes admit any signed-in account, so this check is what limits changes to owners and
// branch managers. Each write handler calls it first, before it looks up an id or reads the body.
// The role text is compared exactly, including case. The read routes do not call it.
bool templatesMayWrite(const DemoBackend::StaffAccount &account)
{
    return account.role == u"TENANT_OWNER" || account.role == u"BRANCH_MANAGER";
}

// A plain round swatch for a seeded option picture.
QByteArray templateSwatch(const QString &colour)
{
    QImage image(96, 96, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so it has to be cleared before the circle is drawn.
    // The circle is 80 pixels wide and starts at 8, which leaves a clear margin of 8 on each side
    // of the 96.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(colour));
    painter.drawEllipse(QRectF(8, 8, 80, 80));
    // Painting must be finished before the image is encoded, so the painter is ended here and not
    // left to its destructor.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Returns a pointer into the list itself, so callers can edit the stored template through it.
// Adding or removing templates can move the entries, so the pointer must not be kept across such a
// change. Null means that no template has the id.
bj::object *templateById(QList<bj::object> &list, const QString &id)
{
    for (bj::object &entry : list) {
        if (textOf(entry, "id") == id)
            return &entry;
    }
    return nullptr;
}

// The option with that id in any template of the list, and its template.
std::pair<bj::object *, bj::object *> templateOptionById(QList<bj::object> &list, const QString &optionId)
{
    // The caller gets the template first and the option second, both null when nothing matches.
    // Option routes carry no template id, so the search has to cover the whole list. Each template
    // must hold an "options" array, because as_array throws on any other kind of value.
    for (bj::object &entry : list) {
        for (bj::value &option : entry["options"].as_array()) {
            if (textOf(option.as_object(), "id") == optionId)
                return {&entry, &option.as_object()};
        }
    }
    return {nullptr, nullptr};
}

// The JSON body: the "data" part of a multipart request, else the body itself.
std::optional<bj::object> templateBody(const LoopbackHttpServer::RecordedRequest &request)
{
    // Once a part called "data" is found its result is final: the raw body is not tried after it,
    // even when that part gives no object.
    for (const auto &part : request.parts) {
        if (part.name == "data")
            return bodyObject(part.body);
    }
    return bodyObject(request.body);
}

// Finds an uploaded file by its part name. An empty name, an unknown name and an empty part all
// give an empty array, which optionTemplateOption reads as "no picture sent".
QByteArray templatePart(const LoopbackHttpServer::RecordedRequest &request, const QString &name)
{
    if (name.isEmpty())
        return {};
    for (const auto &part : request.parts) {
        if (part.name == name.toUtf8())
            return part.body;
    }
    return {};
}

bj::array templateList(const QList<bj::object> &list)
{
    bj::array out;
    // The loop variable is a copy on purpose: the options are dropped from the answer only, and
    // the stored template keeps them. Clients read the options through the separate options
    // routes.
    for (bj::object entry : list) {
        entry.erase("options");
        out.push_back(std::move(entry));
    }
    return out;
}

} // namespace

// Loads the templates first, then lays the item links over the menu items, and fills the linked
// groups last. The menu items must already be in m_menuItems, because an id that is not found
// there stops the load with false and a text in error. Templates added before that point stay in
// the lists.
bool DemoBackend::readOptionTemplateSeed(const bj::value &seed, QString *error)
{
    const bj::object &root = seed.get_object();
    // Seeded pictures share one update time three days back, so a picture uploaded during the run
    // gets a later one.
    const QString stamp = isoUtc(QDateTime::currentDateTimeUtc().addDays(-3));
    for (const bj::value &value : root.at("addOnGroups").get_array()) {
        bj::object group = value.get_object();
        for (bj::value &optionValue : group["options"].as_array()) {
            bj::object &option = optionValue.as_object();
            option["isActive"] = true;
            // The seed gives a picture as a colour. It becomes a drawn swatch stored under the
            // option's id, and the option itself keeps just the path, in the same form that
            // optionTemplateOption writes for uploads.
            if (const bj::value *colour = option.if_contains("picture")) {
                const QString id = textOf(option, "id");
                // The colour pointer refers to an entry inside option, so it is read before new
                // keys are added. Adding a key can move the object's entries and leave the pointer
                // invalid.
                m_menuPictures.insert(id, templateSwatch(textOf(colour)));
                option["imageUrl"] = js(QStringLiteral("/files/menu-images/") + id + QStringLiteral(".png"));
                option["imageUpdatedAt"] = js(stamp);
                option.erase("picture");
            } else {
                option["imageUrl"] = nullptr;
            }
        }
        m_addonGroups.append(std::move(group));
    }
    for (const bj::value &value : root.at("variationTemplates").get_array())
        m_variationTemplates.append(value.get_object());
    for (const bj::value &value : root.at("items").get_array()) {
        const bj::object &links = value.get_object();
        const QString itemId = textOf(links, "itemId");
        bj::object *item = nullptr;
        for (bj::object &candidate : m_menuItems) {
            if (textOf(candidate, "id") == itemId)
                item = &candidate;
        }
        if (!item) {
            *error = QStringLiteral("option_templates.json names an unknown item ") + itemId;
            return false;
        }
        // Only keys that the seed names are replaced, so an item keeps its own value for the rest.
        // The variation and add-on groups set here carry the templateId that
        // optionTemplateResolveItems looks for.
        for (const char *key : {"variationGroups", "addOnGroups", "availabilitySchedule", "loyaltyRewardEnabled", "loyaltyPointsPrice"}) {
            if (const bj::value *given = links.if_contains(key))
                (*item)[key] = *given;
        }
        // Branch discounts are kept outside the item, by item id and then branch id. They reach an
        // answer only when optionTemplateItemView is asked for that branch.
        if (const bj::value *discounts = links.if_contains("branchDiscounts")) {
            for (const bj::value &entry : discounts->get_array())
                m_itemBranchDiscounts[itemId].insert(textOf(entry.get_object(), "branchId"),
                                                     integerOf(entry.get_object(), "discountPercent"));
        }
    }
    // This has to come after both the templates and the item links are in place. It passes false
    // so that loading the seed does not change the items' own update times.
    optionTemplateResolveItems(false);
    return true;
}

// Rebuilds the template-driven part of each linked item from the current templates. It starts from
// the item's price and the template's values, not from an earlier result, so repeated runs do not
// add up. Every change to a template or an option must end with a call to this, or the items keep
// stale copies. With touch set, all linked items get the same new time, whichever template was
// changed.
void DemoBackend::optionTemplateResolveItems(bool touch)
{
    const QString now = isoUtc(QDateTime::currentDateTimeUtc());
    for (bj::object &item : m_menuItems) {
        bool linked = false;
        const qint64 base = integerOf(item, "price");
        // The initialiser may yield null, and the condition tests for that before it asks for the
        // kind. Items without groups, or with null in their place, pass through unchanged.
        if (bj::value *groups = item.if_contains("variationGroups"); groups && groups->is_array()) {
            for (bj::value &groupValue : groups->as_array()) {
                bj::object &group = groupValue.as_object();
                const bj::object *tmpl = templateById(m_variationTemplates, textOf(group, "templateId"));
                // A group with no matching template is left as it stands and does not count as a
                // link, so it does not raise the item's update time by itself.
                if (!tmpl)
                    continue;
                linked = true;
                // A variation is one choice that must be made, so these three values are fixed
                // here and do not come from the template.
                group["selectionType"] = "SINGLE";
                group["minSelections"] = 1;
                group["maxSelections"] = 1;
                bj::array options;
                bool first = true;
                for (const bj::value &optionValue : tmpl->at("options").get_array()) {
                    const bj::object &source = optionValue.get_object();
                    bj::object option;
                    option["id"] = source.at("id");
                    option["name"] = source.at("name");
                    // Templates store a difference and items show a full price. With an item price
                    // of 1200 and a priceDelta of 300 the variation costs 1500, and a delta of
                    // -200 gives 1000.
                    option["price"] = base + integerOf(source, "priceDelta");
                    // The first option in the template's stored order becomes the default, so that
                    // order matters. Exactly one option is marked, as long as the template has
                    // any.
                    option["isDefault"] = first;
                    first = false;
                    options.push_back(std::move(option));
                }
                group["variations"] = std::move(options);
            }
        }
        if (bj::value *groups = item.if_contains("addOnGroups"); groups && groups->is_array()) {
            for (bj::value &groupValue : groups->as_array()) {
                bj::object &group = groupValue.as_object();
                const bj::object *tmpl = templateById(m_addonGroups, textOf(group, "templateId"));
                if (!tmpl)
                    continue;
                linked = true;
                // Add-on groups take over the template's values under the item's key names:
                // "required" becomes "isRequired". The at calls throw when a key is absent, so a
                // stored add-on template needs all of these keys. Options are copied whole and
                // keep their priceDelta, unlike variations, whose price is worked out from the
                // item.
                group["name"] = tmpl->at("name");
                group["minSelect"] = tmpl->at("minSelect");
                group["maxSelect"] = tmpl->at("maxSelect");
                group["isRequired"] = tmpl->at("required");
                group["options"] = tmpl->at("options");
            }
        }
        if (linked && touch)
            item["updatedAt"] = js(now);
    }
}

// Decides which discount an item shows, in the order branch, item, category. It rewrites the
// object it is given and reads the discount maps and categories without changing them.
void DemoBackend::optionTemplateItemView(bj::object &shown, const QString &branchId) const
{
    const QString itemId = textOf(shown, "id");
    const qint64 itemPercent = integerOf(shown, "discountPercent");
    // The item's own percentage is saved under a separate key first, because discountPercent may
    // be overwritten below.
    shown["itemDiscountPercent"] = itemPercent;
    const auto branchPercents = m_itemBranchDiscounts.value(itemId);
    // The test is whether an entry exists, not whether it is above zero. A branch entry of 0 on an
    // item with 10 therefore shows 0 with the source BRANCH, and the category is not looked at.
    if (!branchId.isEmpty() && branchPercents.contains(branchId)) {
        const qint64 percent = branchPercents.value(branchId);
        shown["discountSource"] = "BRANCH";
        shown["configuredDiscountPercent"] = percent;
        shown["discountPercent"] = percent;
        return;
    }
    shown["discountSource"] = "ITEM";
    shown["configuredDiscountPercent"] = itemPercent;
    if (itemPercent > 0)
        return;
    // An item without its own discount shows its category's shared offer.
    const QString categoryId = textOf(shown, "categoryId");
    for (const bj::object &category : m_menuCategories) {
        if (textOf(category, "id") != categoryId)
            continue;
        const qint64 categoryPercent = integerOf(category, "discountPercent");
        // The configured value stays at the item's own figure. An item with 0 in a category with
        // 15 shows discountPercent 15 and configuredDiscountPercent 0, so a client can tell a
        // shared offer from one set on the item.
        if (categoryPercent > 0) {
            shown["discountSource"] = "CATEGORY";
            shown["discountPercent"] = categoryPercent;
        }
        break;
    }
}

// Stored pictures are kept as paths; answers give them as links on this server.
bj::value DemoBackend::optionTemplateShown(bj::value value) const
{
    // Walks objects and arrays to any depth, so a whole template with its options can be passed in
    // one go. Only an "imageUrl" text that begins with a slash is changed; null and full links
    // come through as they are. The value is taken by value, so the stored path stays free of the
    // port.
    if (bj::object *object = value.if_object()) {
        for (auto &entry : *object) {
            if (entry.key() == "imageUrl" && entry.value().is_string() && entry.value().get_string().starts_with("/"))
                entry.value() = js(QStringLiteral("http://127.0.0.1:%1").arg(port()) + textOf(&entry.value()));
            else
                entry.value() = optionTemplateShown(std::move(entry.value()));
        }
    } else if (bj::array *array = value.if_array()) {
        for (bj::value &entry : *array)
            entry = optionTemplateShown(std::move(entry));
    }
    return value;
}

// The same handlers serve both kinds of template: the bool is true for add-on groups and false for
// variations, and it picks the list and the keys. The indexes into call.path follow the patterns,
// with a template id at position 2 and an option id at position 3. An empty id tells
// optionTemplateWrite to create.
void DemoBackend::addOptionTemplateRoutes()
{
    // Reads.
    addRoute("GET", {"menu", "addon-groups"}, Access::signedIn, [this](const Call &) {
        bj::object answer;
        answer["groups"] = templateList(m_addonGroups);
        return jsonReply(200, answer);
    });
    addRoute("GET", {"menu", "variation-templates"}, Access::signedIn, [this](const Call &) {
        bj::object answer;
        answer["templates"] = templateList(m_variationTemplates);
        return jsonReply(200, answer);
    });
    addRoute("GET", {"menu", "addon-groups", "*", "options"}, Access::signedIn, [this](const Call &call) {
        return optionTemplateOptions(m_addonGroups, call.path[2], QStringLiteral("Add-on group not found."));
    });
    addRoute("GET", {"menu", "variation-templates", "*", "options"}, Access::signedIn, [this](const Call &call) {
        return optionTemplateOptions(m_variationTemplates, call.path[2], QStringLiteral("Variation template not found."));
    });
    // Templates.
    addRoute("POST", {"menu", "addon-groups"}, Access::signedIn,
             [this](const Call &call) { return optionTemplateWrite(call, true, QString()); });
    addRoute("PUT", {"menu", "addon-groups", "*"}, Access::signedIn,
             [this](const Call &call) { return optionTemplateWrite(call, true, call.path[2]); });
    addRoute("DELETE", {"menu", "addon-groups", "*"}, Access::signedIn,
             [this](const Call &call) { return optionTemplateDelete(call, true, call.path[2]); });
    addRoute("POST", {"menu", "variation-templates"}, Access::signedIn,
             [this](const Call &call) { return optionTemplateWrite(call, false, QString()); });
    addRoute("PUT", {"menu", "variation-templates", "*"}, Access::signedIn,
             [this](const Call &call) { return optionTemplateWrite(call, false, call.path[2]); });
    addRoute("DELETE", {"menu", "variation-templates", "*"}, Access::signedIn,
             [this](const Call &call) { return optionTemplateDelete(call, false, call.path[2]); });
    // Options.
    addRoute("POST", {"menu", "addon-groups", "*", "options"}, Access::signedIn,
             [this](const Call &call) { return optionTemplateAddOptions(call, true, call.path[2]); });
    addRoute("POST", {"menu", "variation-templates", "*", "options"}, Access::signedIn,
             [this](const Call &call) { return optionTemplateAddOptions(call, false, call.path[2]); });
    // An option is addressed by its own id, after the fixed word "options". This pattern has four
    // segments, so it cannot collide with the three-segment one that changes a template.
    addRoute("PUT", {"menu", "addon-groups", "options", "*"}, Access::signedIn,
             [this](const Call &call) { return optionTemplateOptionWrite(call, true, call.path[3]); });
    addRoute("PUT", {"menu", "variation-templates", "options", "*"}, Access::signedIn,
             [this](const Call &call) { return optionTemplateOptionWrite(call, false, call.path[3]); });
    addRoute("DELETE", {"menu", "addon-groups", "options", "*"}, Access::signedIn,
             [this](const Call &call) { return optionTemplateOptionDelete(call, true, call.path[3]); });
    addRoute("DELETE", {"menu", "variation-templates", "options", "*"}, Access::signedIn,
             [this](const Call &call) { return optionTemplateOptionDelete(call, false, call.path[3]); });
}

LoopbackHttpServer::Reply DemoBackend::optionTemplateOptions(const QList<bj::object> &list, const QString &id,
                                                             const QString &missing) const
{
    for (const bj::object &entry : list) {
        if (textOf(entry, "id") == id) {
            bj::object answer;
            // The at call yields a const reference and the parameter is a value, so the links are
            // written into a copy.
            answer["options"] = optionTemplateShown(entry.at("options"));
            return jsonReply(200, answer);
        }
    }
    return message(404, missing);
}

// One option as stored: the keys of its kind, its picture kept under the demo's files.
bj::object DemoBackend::optionTemplateOption(const Request &request, const bj::object &body, bool addon,
                                             bj::object option, qint64 position)
{
    // Starts from the option passed in: an empty object for a new one, the stored one for an edit.
    // An edit thus keeps its id, and the id must be settled first because the picture is stored
    // under it.
    if (!option.contains("id"))
        option["id"] = js(newUuid());
    option["name"] = js(textOf(body, "name").trimmed());
    // When the body leaves the price difference out, the one already in the option is used.
    option["priceDelta"] = integerOf(body, "priceDelta", integerOf(option, "priceDelta"));
    if (addon) {
        option["sortOrder"] = integerOf(body, "sortOrder", position);
        option["isActive"] = body.contains("isActive") ? body.at("isActive") : bj::value(true);
    } else {
        option["displayOrder"] = integerOf(body, "displayOrder", position);
        option["attributes"] = body.contains("attributes") ? body.at("attributes") : bj::value(nullptr);
        option["upgradeGroups"] = body.contains("upgradeGroups") ? body.at("upgradeGroups") : bj::value(bj::array());
    }
    const QString id = textOf(option, "id");
    // The body can name the part that holds its picture. This lets one multipart request carry
    // several options, each with its own file.
    QByteArray picture = templatePart(request, textOf(body, "imagePartName"));
    // The plain name "image" is tried only when the body names no part at all. A named part that
    // is not in the request does not fall back to it.
    if (picture.isEmpty() && !body.contains("imagePartName"))
        picture = templatePart(request, QStringLiteral("image"));
    // An uploaded picture wins over removeImage when a request has both. With neither, the option
    // keeps the picture it has, and a new option gets an explicit null so that the key is always
    // present.
    if (!picture.isEmpty()) {
        m_menuPictures.insert(id, picture);
        option["imageUrl"] = js(QStringLiteral("/files/menu-images/") + id + QStringLiteral(".png"));
        option["imageUpdatedAt"] = js(isoUtc(QDateTime::currentDateTimeUtc()));
    } else if (const bj::value *remove = body.if_contains("removeImage"); remove && remove->is_bool() && remove->get_bool()) {
        m_menuPictures.remove(id);
        option["imageUrl"] = nullptr;
        option["imageUpdatedAt"] = nullptr;
    } else if (!option.contains("imageUrl")) {
        option["imageUrl"] = nullptr;
    }
    return option;
}

// Creates a template when id is empty and changes an existing one otherwise. The list is not
// touched until the checks on access, body, name and duplicates have passed, so a refused request
// leaves no half-made template behind.
LoopbackHttpServer::Reply DemoBackend::optionTemplateWrite(const Call &call, bool addon, const QString &id)
{
    if (!templatesMayWrite(*call.account))
        return message(403, kTemplateAccess);
    const std::optional<bj::object> body = templateBody(call.request);
    if (!body)
        return message(400, QStringLiteral("Send the template as a JSON object."));
    const QString name = textOf(*body, "name").trimmed();
    if (name.isEmpty())
        return message(400, QStringLiteral("Template name is required."));
    QList<bj::object> &list = addon ? m_addonGroups : m_variationTemplates;
    // Names are unique within one kind, regardless of case. The template's own entry is skipped,
    // so "sizes" can be renamed to "Sizes". On a create the id is empty, so the new name is
    // compared with the other templates' names.
    for (const bj::object &entry : std::as_const(list)) {
        if (textOf(entry, "id") != id && textOf(entry, "name").compare(name, Qt::CaseInsensitive) == 0)
            return message(409, QStringLiteral("A template with this name already exists."));
    }
    bj::object *target = nullptr;
    if (id.isEmpty()) {
        bj::object created;
        created["id"] = js(newUuid());
        // The empty array is needed even when no options follow, because templateOptionById and
        // optionTemplateAddOptions read this key as an array.
        created["options"] = bj::array();
        list.append(std::move(created));
        // The pointer is taken after the append, which may move the list's storage. Nothing below
        // adds to the list again, so it stays valid until the reply.
        target = &list.last();
    } else {
        target = templateById(list, id);
        if (!target)
            return message(404, addon ? QStringLiteral("Add-on group not found.") : QStringLiteral("Variation template not found."));
    }
    (*target)["name"] = js(name);
    if (addon) {
        // A key missing from the body keeps its stored value, so a change may send only some of
        // the numbers.
        for (const char *key : {"minSelect", "maxSelect", "sortOrder"})
            (*target)[key] = integerOf(*body, key, integerOf(*target, key));
        // Only a real boolean is accepted. Otherwise the stored value stays, and a new group
        // starts as not required, so the key exists when the items are resolved.
        if (const bj::value *required = body->if_contains("required"); required && required->is_bool())
            (*target)["required"] = *required;
        else if (!target->contains("required"))
            (*target)["required"] = false;
    } else {
        // A blank selection title falls back to the template's name.
        const QString title = textOf(*body, "selectionTitle").trimmed();
        (*target)["selectionTitle"] = js(title.isEmpty() ? name : title);
        (*target)["description"] = js(textOf(*body, "description").trimmed());
    }
    // A create may bring its first options.
    if (const bj::value *options = body->if_contains("options"); id.isEmpty() && options && options->is_array()) {
        bj::array stored;
        // Entries that are not objects are skipped without using up a position, so the stored
        // options count 0, 1, 2 without gaps unless they bring their own order.
        qint64 position = 0;
        for (const bj::value &entry : options->as_array()) {
            if (entry.is_object())
                stored.push_back(optionTemplateOption(call.request, entry.as_object(), addon, bj::object(), position++));
        }
        (*target)["options"] = std::move(stored);
    }
    // Runs after the name, limits and options are all set, since the linked items copy them from
    // here.
    optionTemplateResolveItems(true);
    return jsonReply(id.isEmpty() ? 201 : 200, optionTemplateShown(*target));
}

LoopbackHttpServer::Reply DemoBackend::optionTemplateDelete(const Call &call, bool addon, const QString &id)
{
    if (!templatesMayWrite(*call.account))
        return message(403, kTemplateAccess);
    QList<bj::object> &list = addon ? m_addonGroups : m_variationTemplates;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (textOf(list[i], "id") == id) {
            // Removing shifts the later entries, so the loop must not go on after it; the handler
            // resolves the items and returns at once.
            list.removeAt(i);
            optionTemplateResolveItems(true);
            return noContent();
        }
    }
    return message(404, addon ? QStringLiteral("Add-on group not found.") : QStringLiteral("Variation template not found."));
}

LoopbackHttpServer::Reply DemoBackend::optionTemplateAddOptions(const Call &call, bool addon, const QString &id)
{
    if (!templatesMayWrite(*call.account))
        return message(403, kTemplateAccess);
    QList<bj::object> &list = addon ? m_addonGroups : m_variationTemplates;
    bj::object *target = templateById(list, id);
    if (!target)
        return message(404, addon ? QStringLiteral("Add-on group not found.") : QStringLiteral("Variation template not found."));
    const std::optional<bj::object> body = templateBody(call.request);
    // This points into body, which therefore has to live until the last loop below is done. A
    // missing body and a missing list take the same 400 path.
    const bj::value *options = body ? body->if_contains("options") : nullptr;
    if (!options || !options->is_array())
        return message(400, QStringLiteral("Send the options as a list."));
    bj::array &stored = (*target)["options"].as_array();
    bj::array created;
    // All names are checked before anything is stored, so one bad entry refuses the whole list and
    // the template stays unchanged.
    for (const bj::value &entry : options->as_array()) {
        if (!entry.is_object() || textOf(entry.as_object(), "name").trimmed().isEmpty())
            return message(400, QStringLiteral("Every option needs a name."));
    }
    for (const bj::value &entry : options->as_array()) {
        // The current size serves as the position, so new options follow the existing ones: with
        // three stored, two more get 3 and 4 unless they carry their own order.
        bj::object option = optionTemplateOption(call.request, entry.as_object(), addon, bj::object(), qint64(stored.size()));
        // The copy goes to the answer, which lists just the new options, and the original is then
        // moved into the template.
        created.push_back(option);
        stored.push_back(std::move(option));
    }
    optionTemplateResolveItems(true);
    bj::object answer;
    answer["options"] = optionTemplateShown(std::move(created));
    return jsonReply(201, answer);
}

LoopbackHttpServer::Reply DemoBackend::optionTemplateOptionWrite(const Call &call, bool addon, const QString &optionId)
{
    if (!templatesMayWrite(*call.account))
        return message(403, kTemplateAccess);
    auto [tmpl, option] = templateOptionById(addon ? m_addonGroups : m_variationTemplates, optionId);
    if (!option)
        return message(404, QStringLiteral("Option not found."));
    // The name is required on every edit, since optionTemplateOption always writes it. The stored
    // option is then passed by value and replaced by the result, so what the body does not set
    // carries over.
    const std::optional<bj::object> body = templateBody(call.request);
    if (!body || textOf(*body, "name").trimmed().isEmpty())
        return message(400, QStringLiteral("Option name is required."));
    *option = optionTemplateOption(call.request, *body, addon, *option, 0);
    optionTemplateResolveItems(true);
    return jsonReply(200, optionTemplateShown(*option));
}

LoopbackHttpServer::Reply DemoBackend::optionTemplateOptionDelete(const Call &call, bool addon, const QString &optionId)
{
    if (!templatesMayWrite(*call.account))
        return message(403, kTemplateAccess);
    auto [tmpl, option] = templateOptionById(addon ? m_addonGroups : m_variationTemplates, optionId);
    if (!option)
        return message(404, QStringLiteral("Option not found."));
    bj::array &options = (*tmpl)["options"].as_array();
    // Erasing invalidates the iterator and the option pointer found above, so the loop stops right
    // away and the lines below use only the id.
    for (auto it = options.begin(); it != options.end(); ++it) {
        if (textOf(it->as_object(), "id") == optionId) {
            options.erase(it);
            break;
        }
    }
    // Pictures are stored by option id, apart from the template, so the entry has to be removed
    // separately.
    m_menuPictures.remove(optionId);
    optionTemplateResolveItems(true);
    return noContent();
}
