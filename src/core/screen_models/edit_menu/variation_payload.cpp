// The item write's variation steps: the checked group list, the template reconciliation and
// the "variationGroups" value with its option pictures.

#include "screen_models/edit_menu/edit_menu_item_model.h"
#include "api/admin_api_service.h"

#include "api/template_api_handler.h"
#include "utils/helper/uuid_helper.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

namespace {

// A missing key, a JSON null and text made only of spaces come back as an empty string, so callers
// need a single isEmpty() test.
QString payloadTrimmed(const bj::object &map, std::string_view key)
{
    const bj::value *value = map.if_contains(key);
    return value && !value->is_null() ? jsonread::text(value).trimmed() : QString();
}

// Only a JSON boolean true counts. A missing key, null, the number 1 or the text "true" reads as
// false.
bool payloadIsTrue(const bj::object &map, std::string_view key)
{
    const bj::value *value = map.if_contains(key);
    return value && value->is_bool() && value->get_bool();
}

// Keeps a price within 0 to 1,000,000,000: -5 becomes 0, and a larger amount becomes the upper
// limit.
qint64 payloadPrice(qint64 value)
{
    return std::clamp<qint64>(value, 0, 1000000000);
}

// Decides whether an id goes out at all. Ids built from an option's name, such as "large-2", do
// not pass, and the entry is then sent without an "id" key.
bool payloadIsUuid(const QString &id)
{
    return UuidHelper::isUuid(QStringView(id));
}

QString payloadQuoted(const QString &text)
{
    return u'"' + text + u'"';
}

} // namespace

// Checks and converts in one pass over the drafts. The first problem is shown to the user,
// prefixed with `context`, and ends the call with nullopt, so a caller that gets nullopt must not
// show a message of its own. An empty array is a success: the option simply carries no groups.
std::optional<bj::array> EditMenuItemModel::buildVariationUpgradeGroupsPayload(const QList<VariationUpgradeGroupDraft *> &groups,
                                                                               const QString &context)
{
    bj::array result;
    QSet<QString> titles;
    for (int i = 0; i < groups.size(); ++i) {
        const VariationUpgradeGroupDraft *group = groups[i];
        const QString title = group->titleCtrl->trimmed();
        if (title.isEmpty()) {
            showSnack(context + QStringLiteral(": upgrade group title is required."));
            return std::nullopt;
        }
        // Titles are compared trimmed and lower-cased, so "Sauces" and "sauces " count as the same
        // group, while the title is sent in the case the user typed.
        if (titles.contains(title.toLower())) {
            showSnack(context + QStringLiteral(": duplicate upgrade group ") + payloadQuoted(title) + u'.');
            return std::nullopt;
        }
        titles.insert(title.toLower());
        // Declared inside the loop, so option names must be unique within one group only; two
        // groups may both offer "Cheese".
        QSet<QString> names;
        bj::array options;
        for (int j = 0; j < group->options.size(); ++j) {
            const VariationUpgradeOptionDraft *option = group->options[j];
            const QString name = option->nameCtrl->trimmed();
            if (name.isEmpty()) {
                showSnack(context + QStringLiteral(": option %1 in ").arg(j + 1) + payloadQuoted(title) + QStringLiteral(" is required."));
                return std::nullopt;
            }
            if (names.contains(name.toLower())) {
                showSnack(context + QStringLiteral(": duplicate upgrade option ") + payloadQuoted(name) + u'.');
                return std::nullopt;
            }
            names.insert(name.toLower());
            bj::object map;
            const QString id = option->id.trimmed();
            if (payloadIsUuid(id))
                map["id"] = jval(id);
            map["name"] = jval(name);
            // Unreadable text counts as 0 and a negative number is raised to 0, so an add-on from
            // here cannot lower the price.
            map["priceDelta"] = payloadPrice(variationdraft::textInt(option->priceDeltaCtrl->text(), 0));
            map["displayOrder"] = j;
            map["isActive"] = true;
            map["active"] = true;
            options.push_back(std::move(map));
        }
        // Has to stay ahead of the limits below: with no options `count` would be 0, and
        // std::clamp with a lower bound of 1 and an upper bound of 0 is undefined.
        if (options.empty()) {
            showSnack(context + QStringLiteral(": add at least one option in ") + payloadQuoted(title) + u'.');
            return std::nullopt;
        }
        const qint64 count = qint64(options.size());
        // With three options, "5" becomes 3, "0" becomes 1, and blank text falls back to 3,
        // meaning every option may be chosen.
        const qint64 maximum = std::clamp<qint64>(variationdraft::textInt(group->maxSelectCtrl->text(), count), 1, count);
        // Worked out after `maximum` because it is capped by it: with a maximum of 2, "4" becomes
        // 2 and "-1" becomes 0.
        const qint64 minimum = std::min(std::max<qint64>(variationdraft::textInt(group->minSelectCtrl->text(), 0), 0), maximum);
        bj::object map;
        const QString id = group->id.trimmed();
        if (payloadIsUuid(id))
            map["id"] = jval(id);
        map["title"] = jval(title);
        map["minSelect"] = minimum;
        map["maxSelect"] = maximum;
        map["displayOrder"] = i;
        map["isActive"] = true;
        map["active"] = true;
        map["options"] = std::move(options);
        result.push_back(std::move(map));
    }
    return result;
}

// First step of the item write. It returns nullopt once a message has been shown, otherwise one
// map per draft. The maps still carry editor keys such as "_unlinkTemplate" and the picked image;
// syncTemplatesToApi and buildApiVariationGroups read them, and the latter builds fresh maps
// without them.
std::optional<bj::array> EditMenuItemModel::buildVariationsPayload()
{
    bj::array result;
    QSet<QString> titles;
    for (VariationDraft *group : std::as_const(m_variations)) {
        const QString title = group->titleCtrl->trimmed();
        if (title.isEmpty()) {
            showSnack(QStringLiteral("Variation title is required."));
            return std::nullopt;
        }
        if (titles.contains(title.toLower())) {
            showSnack(QStringLiteral("Two variations cannot have the same title."));
            return std::nullopt;
        }
        titles.insert(title.toLower());
        const QString templateId = group->templateId.trimmed();
        const QString templateName = group->templateNameCtrl->trimmed();
        const bool usesTemplate = !templateId.isEmpty() || !templateName.isEmpty();
        // A group without a template id or name counts as unlinked whatever its draft flag says.
        const bool unlink = usesTemplate ? group->unlinkTemplate : true;
        const bool linked = usesTemplate && !unlink;
        const bool local = templateId.startsWith(QLatin1String("local_"));
        const bool multi = group->selectionType == u"multi";
        // The minimum follows from the selection type alone: 0 for multi, 1 for single. The
        // draft's minSelectCtrl is not read here.
        const qint64 minimum = multi ? 0 : 1;
        // Only a multi group reads its field: blank gives 1 and "5000" gives 999. A single group
        // has a fixed maximum of 1.
        const qint64 maximum = multi ? std::clamp<qint64>(variationdraft::textInt(group->maxSelectCtrl->text(), 1), 1, 999) : 1;
        // Called before the option loop because the loop reads each draft's isDefault, both for
        // the flag it sends and to choose where the price comes from.
        if (!multi)
            ensureSingleDefault(group);
        QSet<QString> ids;
        bj::array options;
        for (int n = 1; n <= group->options.size(); ++n) {
            const VariationOptionDraft *option = group->options[n - 1];
            const QString name = option->nameCtrl->trimmed();
            if (name.isEmpty()) {
                showSnack(QStringLiteral("Variation ") + payloadQuoted(title) + QStringLiteral(": option %1 name is required.").arg(n));
                return std::nullopt;
            }
            const QString context = QStringLiteral("Variation ") + payloadQuoted(title) + QStringLiteral(", option ") + payloadQuoted(name);
            std::optional<bj::array> upgrades = buildVariationUpgradeGroupsPayload(option->upgradeGroups, context);
            // The helper has already shown its message, so the failure is only passed on.
            if (!upgrades)
                return std::nullopt;
            // A stored id is kept; a new option gets one made from its name, and "option" stands
            // in when nothing is left after trimming.
            QString base = (option->id.isEmpty() ? edititem::slugify(name) : option->id).trimmed();
            if (base.isEmpty())
                base = QStringLiteral("option");
            QString id = base;
            // Makes ids unique within the group: three options with the base "large" become
            // "large", "large-2" and "large-3". A repeated stored UUID gets a suffix too, stops
            // being a UUID and is later sent without an id.
            for (int suffix = 2; ids.contains(id); ++suffix)
                id = base + u'-' + QString::number(suffix);
            ids.insert(id);
            const bool isDefault = !multi && option->isDefault;
            // The default option of a single group costs the item's base price, so the amount
            // comes from the item's own price field and the option's field is ignored.
            const qint64 price = isDefault ? variationdraft::textInt(m_priceCtrl->trimmed(), 0)
                                           : variationdraft::textInt(option->priceCtrl->trimmed(), 0);
            bj::object map;
            map["id"] = jval(id);
            map["name"] = jval(name);
            map["price"] = payloadPrice(price);
            map["isDefault"] = isDefault;
            map["imageUrl"] = jval(option->imageUrl);
            // Converted to UTC so that the text does not depend on the local time zone; without a
            // time the key is present with null.
            map["imageUpdatedAt"] = option->imageUpdatedAt ? jval(option->imageUpdatedAt->toUTC().toString(Qt::ISODateWithMs)) : bj::value(nullptr);
            map["removeImage"] = option->removeImage;
            variationdraft::writePicked(map, option->imageBytes, option->imageFileName);
            if (!upgrades->empty())
                map["upgradeGroups"] = std::move(*upgrades);
            if (!option->priceBy.empty())
                map["priceBy"] = option->priceBy;
            options.push_back(std::move(map));
        }
        // Only a group linked to a template that is already on the back end may be sent without
        // options. An unlinked group, or one whose template id is still "local_…", needs at least
        // one.
        if (options.empty() && !(linked && !local)) {
            showSnack(QStringLiteral("Add at least one option for ") + payloadQuoted(title) + u'.');
            return std::nullopt;
        }
        if (!multi && !options.empty()) {
            const bool hasDefault = std::any_of(options.begin(), options.end(), [](const bj::value &o) { return payloadIsTrue(o.as_object(), "isDefault"); });
            // Gives a single group a default when no option was marked. The "price" in this map
            // stays the one from the option's own field, but both later steps disregard it for a
            // default: one uses a delta of 0, the other reads the base price again.
            if (!hasDefault)
                options[0].as_object()["isDefault"] = true;
        }
        bj::object map;
        map["id"] = jval(group->id.trimmed());
        map["title"] = jval(title);
        map["selectionType"] = multi ? "multi" : "single";
        map["minSelect"] = minimum;
        map["maxSelect"] = maximum;
        map["options"] = std::move(options);
        map["_unlinkTemplate"] = unlink;
        if (!templateId.isEmpty())
            map["templateId"] = jval(templateId);
        if (!templateName.isEmpty())
            map["templateName"] = jval(templateName);
        if (group->dependsOn && !group->dependsOn->trimmed().isEmpty())
            map["dependsOn"] = jval(group->dependsOn->trimmed());
        result.push_back(std::move(map));
    }
    return result;
}

// Compares trimmed, lower-cased names and returns the first match; a blank name returns none
// without loading the list. `name` is taken by value so that it lives in the coroutine while the
// list is awaited.
QCoro::Task<std::optional<VariationTemplate>> EditMenuItemModel::findTemplateByName(QString name)
{
    const QString key = name.trimmed().toLower();
    if (key.isEmpty())
        co_return std::nullopt;
    QCoro::Task<QList<VariationTemplate>> loading = loadVariationTemplates();
    const QList<VariationTemplate> templates = co_await std::move(loading);
    for (const VariationTemplate &entry : templates) {
        if (entry.name.trimmed().toLower() == key)
            co_return entry;
    }
    co_return std::nullopt;
}

// Second step: gives each group that names a template an id the back end knows, by reusing an id
// found earlier in this run, keeping the group's own, looking the name up, or creating the
// template. It throws when a created template has no id and returns an empty array when the model
// was destroyed during a wait. Both parameters are by value so they outlive the suspensions.
QCoro::Task<bj::array> EditMenuItemModel::syncTemplatesToApi(QString token, bj::array groups)
{
    // Becomes null when the model is destroyed. It is tested after each wait, before any member is
    // used again.
    QPointer<EditMenuItemModel> self(this);
    QHash<QString, QString> newIds;    // old template id → id on the back end
    QHash<QString, QString> idsByName; // lower-cased template name → id
    for (bj::value &groupValue : groups) {
        bj::object &group = groupValue.as_object();
        const QString name = payloadTrimmed(group, "templateName");
        if (name.isEmpty())
            continue;
        const bool unlink = payloadIsTrue(group, "_unlinkTemplate");
        const QString key = name.toLower();
        const QString templateId = payloadTrimmed(group, "templateId");
        const bool needsTemplate = templateId.isEmpty() || templateId.startsWith(QLatin1String("local_"));
        // An unlinked group needs no template on the back end, so a missing or "local_…" id is
        // dropped instead of resolved. The template name stays in the map.
        if (needsTemplate && unlink) {
            group.erase("templateId");
            continue;
        }
        // Two groups naming "Size" and "size" share one template: the second takes the id found
        // for the first, so no second template is created.
        if (!idsByName.value(key).isEmpty()) {
            group["templateId"] = jval(idsByName.value(key));
            continue;
        }
        QString id = templateId;
        bool created = false;
        if (needsTemplate) {
            // The lookup comes before the create, so an existing template with this name is used
            // instead of a duplicate.
            QCoro::Task<std::optional<VariationTemplate>> finding = findTemplateByName(name);
            const std::optional<VariationTemplate> found = co_await std::move(finding);
            if (!self)
                co_return bj::array();
            if (found) {
                id = found->id;
            } else {
                const QString title = payloadTrimmed(group, "title");
                // The group's title serves twice, as the template's description and as its
                // selection title, with the name between them.
                AdminApiService::VariationTemplateInput input{title, name, title};
                QCoro::Task<bj::object> creating = TemplateApiHandler::instance().createVariationTemplate(token, input);
                const bj::object answer = co_await std::move(creating);
                if (!self)
                    co_return bj::array();
                id = payloadTrimmed(answer, "id");
                // Without an id the options below could not be attached, so the run stops here.
                if (id.isEmpty())
                    throw AdminApiException(QStringLiteral("Failed to create variation template ") + payloadQuoted(name) + u'.');
                created = true;
            }
            // Only "local_…" ids get here with text in them; they are remembered so the drafts can
            // be corrected at the end.
            if (!templateId.isEmpty())
                newIds.insert(templateId, id);
        }
        group["templateId"] = jval(id);
        if (!id.isEmpty())
            idsByName.insert(key, id);
        const bj::array *options = jsonread::asArray(group.if_contains("options"));
        // Options are uploaded only to a template created in this pass. One that already existed
        // keeps the options it has.
        if (!created || !options || options->empty())
            continue;
        QList<bj::object> entries;
        QList<AdminMultipartFilePart> files;
        int pictures = 0;
        for (const bj::value &optionValue : *options) {
            if (!optionValue.is_object())
                continue;
            const bj::object &option = optionValue.as_object();
            const QString optionName = payloadTrimmed(option, "name");
            if (optionName.isEmpty())
                continue;
            const qint64 base = itemBasePrice();
            const qint64 price = variationdraft::readInt(option.if_contains("price"), base);
            bj::object entry;
            entry["name"] = jval(optionName);
            // A template stores differences from the base price: with a base of 10, an option at
            // 13 gives 3 and one at 8 gives -2. The default gives 0, and so does an option without
            // a price, because `base` is its fallback.
            entry["priceDelta"] = payloadIsTrue(option, "isDefault") ? 0 : price - base;
            // Counts the accepted entries starting at 1, so skipped options leave no gap.
            // buildApiVariationGroups numbers from 0 instead.
            entry["displayOrder"] = entries.size() + 1;
            if (const bj::array *upgrades = jsonread::asArray(option.if_contains("upgradeGroups")); upgrades && !upgrades->empty())
                entry["upgradeGroups"] = *upgrades;
            const std::optional<QByteArray> bytes = variationdraft::pickedBytes(option);
            if (bytes && !bytes->isEmpty()) {
                // Numbered by picture, not by option: if only the second and third options have
                // one, their parts are 0 and 1. The entry and the file must carry the same part
                // name, which is what ties them together.
                const QString partName = QStringLiteral("local_template_option_%1_image").arg(pictures++);
                entry["imagePartName"] = jval(partName);
                const std::optional<QString> fileName = variationdraft::pickedFileName(option);
                files.append(AdminMultipartFilePart{partName, *bytes, fileName.value_or(QStringLiteral("variation-option.png"))});
            }
            entries.append(std::move(entry));
        }
        if (entries.isEmpty())
            continue;
        if (!files.isEmpty()) {
            QCoro::Task<QList<bj::object>> sending = TemplateApiHandler::instance().addVariationTemplateOptionsMultipart(token, id, files, entries);
            co_await std::move(sending);
        } else {
            QCoro::Task<QList<bj::object>> sending = TemplateApiHandler::instance().addVariationTemplateOptions(token, id, entries);
            co_await std::move(sending);
        }
        if (!self)
            co_return bj::array();
    }
    // Runs after all groups are resolved, so an exception above leaves the drafts with their old
    // ids. Drafts are matched by id, not position, and from then on no longer count as local.
    if (!newIds.isEmpty()) {
        for (VariationDraft *draft : std::as_const(m_variations)) {
            const QString old = draft->templateId.trimmed();
            if (newIds.contains(old))
                draft->templateId = newIds.value(old);
        }
    }
    co_return bj::array(groups);
}

// Last step: builds the outgoing maps afresh, so keys beginning with "_" are left behind and
// picked images move into `optionImageFiles`. Malformed or unnamed entries are skipped silently; a
// skipped one uses up no display number.
bj::array EditMenuItemModel::buildApiVariationGroups(const bj::array &groups, QList<AdminMultipartFilePart> *optionImageFiles,
                                                     const QString &partPrefix) const
{
    bj::array result;
    int g = 0;
    for (const bj::value &groupValue : groups) {
        if (!groupValue.is_object())
            continue;
        const bj::object &group = groupValue.as_object();
        const QString title = payloadTrimmed(group, "title");
        if (title.isEmpty())
            continue;
        const QString templateId = payloadTrimmed(group, "templateId");
        const QString templateName = payloadTrimmed(group, "templateName");
        const QString id = payloadTrimmed(group, "id");
        const bool linked = !templateId.isEmpty() && !payloadIsTrue(group, "_unlinkTemplate");
        bj::array variations;
        if (const bj::array *options = jsonread::asArray(group.if_contains("options"))) {
            int o = 0;
            for (const bj::value &optionValue : *options) {
                if (!optionValue.is_object())
                    continue;
                const bj::object &option = optionValue.as_object();
                const QString name = payloadTrimmed(option, "name");
                if (name.isEmpty())
                    continue;
                const bool isDefault = payloadIsTrue(option, "isDefault");
                // The base price is read again here, which also covers an option that became the
                // default only through the fallback in buildVariationsPayload.
                const qint64 price = isDefault ? variationdraft::textInt(m_priceCtrl->trimmed(), 0)
                                               : variationdraft::readInt(option.if_contains("price"), 0);
                bj::object entry;
                const QString optionId = payloadTrimmed(option, "id");
                if (payloadIsUuid(optionId))
                    entry["id"] = jval(optionId);
                entry["name"] = jval(name);
                entry["price"] = payloadPrice(price);
                entry["displayOrder"] = o;
                entry["isActive"] = true;
                entry["isDefault"] = isDefault;
                if (const bj::array *upgrades = jsonread::asArray(option.if_contains("upgradeGroups")); upgrades && !upgrades->empty())
                    entry["upgradeGroups"] = *upgrades;
                // Raised before the part name is made, so the part number is one above the display
                // order: with the prefix "item", the first option of the first group has
                // displayOrder 0 and the part "item_variation_0_1_image".
                ++o;
                const std::optional<QByteArray> bytes = variationdraft::pickedBytes(option);
                // A linked group sends no pictures of its own, and a caller that passes no file
                // list gets none either.
                if (!linked && bytes && !bytes->isEmpty() && optionImageFiles) {
                    const QString partName = QStringLiteral("%1_variation_%2_%3_image").arg(partPrefix).arg(g).arg(o);
                    entry["imagePartName"] = jval(partName);
                    const std::optional<QString> fileName = variationdraft::pickedFileName(option);
                    optionImageFiles->append(AdminMultipartFilePart{partName, *bytes, fileName.value_or(QStringLiteral("variation-option.png"))});
                }
                variations.push_back(std::move(entry));
            }
        }
        bj::object map;
        if (payloadIsUuid(id))
            map["id"] = jval(id);
        map["title"] = jval(title);
        map["displayOrder"] = g;
        map["isActive"] = true;
        map["isTemplateLinked"] = linked;
        map["variations"] = std::move(variations);
        // The template id goes out only for a linked group, whereas the template name goes out
        // whenever there is one.
        if (linked)
            map["templateId"] = jval(templateId);
        if (!templateName.isEmpty())
            map["templateName"] = jval(templateName);
        result.push_back(std::move(map));
        ++g;
    }
    return result;
}
