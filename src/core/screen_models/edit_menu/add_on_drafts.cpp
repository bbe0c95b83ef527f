/*
 * Builds editable add-on groups and options from templates, stored records or nothing, and turns
 * options back into JSON maps. Every way of filling a draft sets its text fields and plain members
 * first; a group that refers to a template then keeps a snapshot of them. Restoring that snapshot
 * runs the option maps through the same reader that stored records use, so the keys written and
 * read here must stay in step. Drafts are QObjects owned by their parents: a group owns its
 * options, and an option its text fields.
 */
#include "screen_models/edit_menu/add_on_drafts.h"

#include "screen_models/draft_int.h"
#include "screen_models/edit_menu/variation_drafts.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// Treats a JSON null like a missing key, so callers can move on to another key or a default.
const bj::value *addonField(const bj::object &map, std::string_view key)
{
    const bj::value *value = map.if_contains(key);
    return value && !value->is_null() ? value : nullptr;
}

QString addonTrimmed(const bj::object &map, std::string_view key)
{
    return jsonread::text(addonField(map, key)).trimmed();
}

// Strict on purpose of type: only a JSON true counts, while 1 or "true" give false, unlike
// readFlag().
bool addonIsTrue(const bj::object &map, std::string_view key)
{
    const bj::value *value = map.if_contains(key);
    return value && value->is_bool() && value->get_bool();
}

} // namespace

namespace addondraft {

std::optional<bool> readFlag(const bj::value *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_bool())
        return value->get_bool();
    if (value->is_number())
        return value->to_number<double>() != 0.0;
    const QString text = jsonread::text(value).trimmed().toLower();
    if (text.isEmpty())
        return std::nullopt;
    // Other non-empty text, such as "on", is a definite false and not none.
    return text == u"true" || text == u"1" || text == u"yes";
}

qint64 optionOrder(const bj::object &map)
{
    // An unreadable "sortOrder" falls through as a missing one does: "x" with a "displayOrder" of
    // 3 gives 3. A readable 0 is kept and ends the search.
    if (std::optional<qint64> sort = draftIntOrNull(map.if_contains("sortOrder")))
        return *sort;
    return draftIntOrNull(map.if_contains("displayOrder")).value_or(0);
}

} // namespace addondraft

AddonOptionPreview AddonOptionPreview::fromMap(const bj::object &map)
{
    AddonOptionPreview preview;
    preview.id = addonTrimmed(map, "id");
    preview.name = addonTrimmed(map, "name");
    const bj::value *delta = addonField(map, "priceDelta");
    // The choice rests on presence, not on the amount: a "priceDelta" of 0 beside a "price" of 50
    // gives 0.
    preview.priceDelta = addondraft::readInt(delta ? delta : addonField(map, "price"), 0);
    preview.imageUrl = addonTrimmed(map, "imageUrl");
    preview.imageUpdatedAt = variationdraft::optionImageDateTime(map.if_contains("imageUpdatedAt"));
    return preview;
}

// Leaves the options empty even if the map holds some; they are attached through copyWith().
AddonGroupDraft AddonGroupDraft::fromMap(const bj::object &map)
{
    AddonGroupDraft group;
    group.id = addonTrimmed(map, "id");
    group.name = addonTrimmed(map, "name");
    group.minSelect = addondraft::readInt(map.if_contains("minSelect"), 0);
    group.maxSelect = addondraft::readInt(map.if_contains("maxSelect"), 0);
    group.sortOrder = addondraft::readInt(map.if_contains("sortOrder"), 0);
    // Either key is enough, so "required" false with "isRequired" true makes the group required.
    group.isRequired = addonIsTrue(map, "required") || addonIsTrue(map, "isRequired");
    return group;
}

AddonGroupDraft AddonGroupDraft::copyWith(QList<AddonOptionPreview> withOptions) const
{
    AddonGroupDraft copy = *this;
    copy.options = std::move(withOptions);
    return copy;
}

// ---- Options ---------------------------------------------------------------------------

ItemAddOnOptionDraft::ItemAddOnOptionDraft(QObject *parent)
    : QObject(parent),
      nameCtrl(new EditorTextField(QString(), this)),
      priceCtrl(new EditorTextField(QStringLiteral("0"), this))
{
}

ItemAddOnOptionDraft *ItemAddOnOptionDraft::empty(QObject *parent)
{
    return new ItemAddOnOptionDraft(parent);
}

ItemAddOnOptionDraft *ItemAddOnOptionDraft::fromPreview(const AddonOptionPreview &preview, QObject *parent)
{
    auto *draft = new ItemAddOnOptionDraft(parent);
    draft->id = preview.id;
    draft->nameCtrl->setText(preview.name);
    draft->priceCtrl->setText(QString::number(preview.priceDelta));
    draft->imageUrl = preview.imageUrl;
    draft->imageUpdatedAt = preview.imageUpdatedAt;
    return draft;
}

// Reads stored records as well as the maps made by toMap(), which is why it also takes
// "removeImage" and a picked image.
ItemAddOnOptionDraft *ItemAddOnOptionDraft::fromMap(const bj::object &map, QObject *parent)
{
    auto *draft = new ItemAddOnOptionDraft(parent);
    draft->id = addonTrimmed(map, "id");
    draft->nameCtrl->setText(jsonread::text(addonField(map, "name")));
    QString price = QStringLiteral("0");
    // The first key that is present and not null wins, and its text goes into the field unparsed;
    // it becomes a number only in toMap().
    for (std::string_view key : {"priceDelta", "priceAdjustment", "price"}) {
        if (const bj::value *value = addonField(map, key)) {
            price = jsonread::text(value);
            break;
        }
    }
    draft->priceCtrl->setText(price);
    draft->imageUrl = addonTrimmed(map, "imageUrl");
    draft->imageUpdatedAt = variationdraft::optionImageDateTime(map.if_contains("imageUpdatedAt"));
    draft->removeImage = addonIsTrue(map, "removeImage");
    draft->imageBytes = variationdraft::pickedBytes(map);
    draft->imageFileName = variationdraft::pickedFileName(map);
    return draft;
}

// The output must hold everything fromMap() needs to rebuild the option, since a linked group's
// snapshot keeps its options in this form. The price is written as a number parsed from the field,
// so the typed text itself does not survive the round trip.
bj::object ItemAddOnOptionDraft::toMap() const
{
    bj::object map;
    map["id"] = jval(id);
    map["name"] = jval(nameCtrl->trimmed());
    map["priceDelta"] = addondraft::textInt(priceCtrl->text(), 0);
    map["imageUrl"] = jval(imageUrl);
    // Written in UTC with milliseconds, so the text does not depend on the local time zone.
    map["imageUpdatedAt"] = imageUpdatedAt ? jval(imageUpdatedAt->toUTC().toString(Qt::ISODateWithMs)) : bj::value(nullptr);
    map["removeImage"] = removeImage;
    variationdraft::writePicked(map, imageBytes, imageFileName);
    return map;
}

QString ItemAddOnOptionDraft::imageVersionToken() const
{
    return variationdraft::imageVersionToken(imageUpdatedAt);
}

// ---- Groups ----------------------------------------------------------------------------

ItemAddOnDraft::ItemAddOnDraft(QObject *parent)
    : QObject(parent),
      templateNameCtrl(new EditorTextField(QString(), this)),
      titleCtrl(new EditorTextField(QString(), this)),
      minSelectCtrl(new EditorTextField(QStringLiteral("0"), this)),
      maxSelectCtrl(new EditorTextField(QStringLiteral("1"), this))
{
}

ItemAddOnDraft *ItemAddOnDraft::empty(const QString &id, QObject *parent)
{
    auto *draft = new ItemAddOnDraft(parent);
    draft->id = id;
    return draft;
}

// The group's own id stays empty, as only the template's id is known here. The snapshot is taken
// last because it reads the fields and options filled in before it.
ItemAddOnDraft *ItemAddOnDraft::fromTemplate(const AddonGroupDraft &tmpl, QObject *parent)
{
    auto *draft = new ItemAddOnDraft(parent);
    draft->templateId = tmpl.id;
    draft->templateNameCtrl->setText(tmpl.name);
    draft->titleCtrl->setText(tmpl.name);
    draft->minSelectCtrl->setText(QString::number(tmpl.minSelect));
    draft->maxSelectCtrl->setText(QString::number(tmpl.maxSelect));
    draft->isRequired = tmpl.isRequired;
    draft->unlinkTemplate = false;
    draft->optionsExpanded = false;
    for (const AddonOptionPreview &preview : tmpl.options)
        draft->options.append(ItemAddOnOptionDraft::fromPreview(preview, draft));
    draft->captureLinkedSnapshot();
    return draft;
}

namespace {

// One path for both kinds of stored group. A custom one drops the stored template id and name, so
// usesTemplate() is false for it, and it gets no snapshot to go back to.
ItemAddOnDraft *addonFromStored(ItemAddOnDraft::Stored stored, bool linked, QObject *parent)
{
    auto *draft = new ItemAddOnDraft(parent);
    draft->templateId = linked ? stored.templateId : QString();
    draft->id = stored.id;
    draft->templateNameCtrl->setText(linked ? stored.templateName : QString());
    draft->titleCtrl->setText(stored.title);
    draft->minSelectCtrl->setText(QString::number(stored.minSelect));
    draft->maxSelectCtrl->setText(QString::number(stored.maxSelect));
    draft->isRequired = stored.isRequired;
    draft->applicableItemType = stored.applicableItemType;
    draft->unlinkTemplate = !linked;
    draft->optionsExpanded = false;
    for (ItemAddOnOptionDraft *option : std::as_const(stored.options)) {
        // Moves ownership to the group, so the options are deleted with it and no longer with the
        // parent they were read under.
        option->setParent(draft);
        draft->options.append(option);
    }
    if (linked)
        draft->captureLinkedSnapshot();
    return draft;
}

} // namespace

ItemAddOnDraft *ItemAddOnDraft::fromExistingLinkedTemplate(Stored stored, QObject *parent)
{
    return addonFromStored(std::move(stored), true, parent);
}

ItemAddOnDraft *ItemAddOnDraft::fromExistingCustom(Stored stored, QObject *parent)
{
    return addonFromStored(std::move(stored), false, parent);
}

// Options are kept as maps and not as pointers, so later edits to the drafts cannot change the
// snapshot. A second call replaces the earlier one. The ids, template name, item type and link
// state are not part of it.
void ItemAddOnDraft::captureLinkedSnapshot()
{
    bj::object snapshot;
    snapshot["title"] = jval(titleCtrl->trimmed());
    snapshot["min"] = jval(minSelectCtrl->trimmed());
    snapshot["max"] = jval(maxSelectCtrl->trimmed());
    snapshot["required"] = isRequired;
    bj::array list;
    for (const ItemAddOnOptionDraft *option : options)
        list.push_back(option->toMap());
    snapshot["options"] = std::move(list);
    linkedSnapshot = std::move(snapshot);
}

void ItemAddOnDraft::restoreLinkedSnapshot()
{
    if (!linkedSnapshot)
        return;
    // A copy keeps the values below stable even if linkedSnapshot is replaced while the fields are
    // being set.
    const bj::object snapshot = *linkedSnapshot;
    const auto textOr = [&snapshot](std::string_view key, const QString &fallback) {
        const bj::value *value = addonField(snapshot, key);
        return value ? jsonread::text(value) : fallback;
    };
    titleCtrl->setText(textOr("title", QString()));
    minSelectCtrl->setText(textOr("min", QStringLiteral("0")));
    maxSelectCtrl->setText(textOr("max", QStringLiteral("1")));
    isRequired = addonIsTrue(snapshot, "required");
    QList<ItemAddOnOptionDraft *> restored;
    if (const bj::array *list = jsonread::asArray(snapshot.if_contains("options"))) {
        for (const bj::value &entry : *list) {
            if (entry.is_object())
                restored.append(ItemAddOnOptionDraft::fromMap(entry.get_object(), this));
        }
    }
    // The restored options are new objects, so pointers to the earlier ones must not be kept.
    // dispose() defers deletion to the event loop, which leaves the old objects valid until this
    // call has returned. unlinkTemplate is untouched, so linking the group again is up to the
    // caller.
    for (ItemAddOnOptionDraft *old : std::as_const(options))
        old->dispose();
    options = restored;
}
