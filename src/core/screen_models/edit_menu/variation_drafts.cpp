/*
 * Turns the JSON maps of variation groups into a tree of editable drafts, and options, upgrade
 * groups and upgrade options back into maps. A group's fromMap calls the option's, which calls the
 * upgrade group's and then the upgrade option's, each child being created with its parent draft as
 * QObject parent. Typed values live as text in the fields and become integers only in toMap. The
 * same maps serve as an in-memory snapshot: captureLinkedSnapshot stores the options through
 * toMap, and restoreLinkedSnapshot rebuilds them through fromMap, so a key missing from either
 * side is lost on a restore.
 */
#include "screen_models/edit_menu/variation_drafts.h"

#include "screen_models/draft_int.h"
#include "utils/helper/number_helper.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Folds a missing key and an explicit JSON null into one null pointer, so callers have a single
// "not there" case to test. The pointer refers into `map` and lasts only as long as that value
// does.
const bj::value *variationField(const bj::object &map, std::string_view key)
{
    const bj::value *value = map.if_contains(key);
    return value && !value->is_null() ? value : nullptr;
}

QString variationText(const bj::object &map, std::string_view key)
{
    return jsonread::text(variationField(map, key));
}

// The text of the first present key, or `fallback` when none is.
QString variationTextOr(const bj::object &map, std::initializer_list<std::string_view> keys, const QString &fallback)
{
    for (std::string_view key : keys) {
        // Presence decides, not content: a key holding empty text still wins over later keys and
        // the fallback, while a null is passed over. The order of `keys` is therefore the order of
        // preference.
        if (const bj::value *value = variationField(map, key))
            return jsonread::text(value);
    }
    return fallback;
}

bool variationIsTrue(const bj::object &map, std::string_view key)
{
    const bj::value *value = map.if_contains(key);
    // Strict on type: the text "true" or the number 1 reads as false, as does a missing key.
    return value && value->is_bool() && value->get_bool();
}

QString variationIsoText(const QDateTime &time)
{
    // Converted to UTC first so the text names the same instant whatever the local time zone; the
    // milliseconds are kept for the reader, optionImageDateTime, which parses the same format.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

namespace variationdraft {

qint64 textInt(const QString &text, qint64 fallback)
{
    // The fallback stands in only when the text yields no integer; a parsed number is returned as
    // it is, with no range check.
    return NumberHelper::parseInteger(text).value_or(fallback);
}

qint64 readInt(const bj::value *value, qint64 fallback)
{
    return draftInt(value, fallback);
}

// Missing, null, blank and unparseable values all end as no time, so a caller never receives an
// invalid QDateTime.
std::optional<QDateTime> optionImageDateTime(const bj::value *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    const QString text = jsonread::text(value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

// Milliseconds since the epoch as decimal text, so a changed time gives a changed token: one
// second past the epoch gives "1000". Without a time the token is empty.
QString imageVersionToken(const std::optional<QDateTime> &time)
{
    return time ? QString::number(time->toMSecsSinceEpoch()) : QString();
}

// Reads back the Base64 text stored by writePicked. Anything but a string, including the null
// written for "no pick", means that no bytes were picked.
std::optional<QByteArray> pickedBytes(const bj::object &map)
{
    const bj::value *value = map.if_contains("_imageBytes");
    if (!value || !value->is_string())
        return std::nullopt;
    return QByteArray::fromBase64(QByteArray(value->get_string().data(), qsizetype(value->get_string().size())));
}

std::optional<QString> pickedFileName(const bj::object &map)
{
    const bj::value *value = map.if_contains("_imageFileName");
    if (!value || value->is_null())
        return std::nullopt;
    return jsonread::text(value);
}

// Both keys are written every time, null standing for an absent value, so writing over a map that
// held an earlier pick clears it. Raw bytes can't be held in JSON text, hence the Base64.
void writePicked(bj::object &map, const std::optional<QByteArray> &bytes, const std::optional<QString> &fileName)
{
    map["_imageBytes"] = bytes ? bj::value(bytes->toBase64().toStdString()) : bj::value(nullptr);
    map["_imageFileName"] = fileName ? jval(*fileName) : bj::value(nullptr);
}

} // namespace variationdraft

using variationdraft::readInt;
using variationdraft::textInt;

// ---- Upgrade options and groups --------------------------------------------------------

VariationUpgradeOptionDraft::VariationUpgradeOptionDraft(QObject *parent)
    : QObject(parent),
      nameCtrl(new EditorTextField(QString(), this)),
      priceDeltaCtrl(new EditorTextField(QStringLiteral("0"), this))
{
}

VariationUpgradeOptionDraft *VariationUpgradeOptionDraft::empty(QObject *parent)
{
    return new VariationUpgradeOptionDraft(parent);
}

// Accepts two spellings of each key and prefers the first, whereas toMap writes only the first: a
// map with "optionName" set to "Cheese" comes back out with "name" set to "Cheese".
VariationUpgradeOptionDraft *VariationUpgradeOptionDraft::fromMap(const bj::object &map, QObject *parent)
{
    auto *draft = new VariationUpgradeOptionDraft(parent);
    draft->id = variationTextOr(map, {"id", "optionId"}, QString());
    draft->nameCtrl->setText(variationTextOr(map, {"name", "optionName"}, QString()));
    draft->priceDeltaCtrl->setText(variationTextOr(map, {"priceDelta", "price"}, QStringLiteral("0")));
    return draft;
}

bj::object VariationUpgradeOptionDraft::toMap() const
{
    bj::object map;
    map["id"] = jval(id);
    map["name"] = jval(nameCtrl->trimmed());
    map["priceDelta"] = textInt(priceDeltaCtrl->text(), 0);
    return map;
}

VariationUpgradeGroupDraft::VariationUpgradeGroupDraft(QObject *parent)
    : QObject(parent),
      titleCtrl(new EditorTextField(QStringLiteral("Add-ons"), this)),
      minSelectCtrl(new EditorTextField(QStringLiteral("0"), this)),
      maxSelectCtrl(new EditorTextField(QStringLiteral("1"), this))
{
}

// Starts with one blank option, unlike fromMap, which leaves the list empty when the map has no
// options. The option is parented to the new group and so is deleted along with it.
VariationUpgradeGroupDraft *VariationUpgradeGroupDraft::empty(QObject *parent)
{
    auto *draft = new VariationUpgradeGroupDraft(parent);
    draft->options.append(VariationUpgradeOptionDraft::empty(draft));
    return draft;
}

VariationUpgradeGroupDraft *VariationUpgradeGroupDraft::fromMap(const bj::object &map, QObject *parent)
{
    auto *draft = new VariationUpgradeGroupDraft(parent);
    if (const bj::array *list = jsonread::asArray(map.if_contains("options"))) {
        for (const bj::value &entry : *list) {
            // Entries that aren't objects are dropped without an error, so the draft may hold
            // fewer options than the array had entries.
            if (entry.is_object())
                draft->options.append(VariationUpgradeOptionDraft::fromMap(entry.get_object(), draft));
        }
    }
    draft->id = variationText(map, "id");
    draft->titleCtrl->setText(variationTextOr(map, {"title", "name"}, QStringLiteral("Add-ons")));
    draft->minSelectCtrl->setText(variationTextOr(map, {"minSelect"}, QStringLiteral("0")));
    draft->maxSelectCtrl->setText(variationTextOr(map, {"maxSelect"}, QStringLiteral("1")));
    return draft;
}

bj::object VariationUpgradeGroupDraft::toMap() const
{
    bj::object map;
    map["id"] = jval(id);
    map["title"] = jval(titleCtrl->trimmed());
    map["minSelect"] = textInt(minSelectCtrl->text(), 0);
    // Falls back to 1, the field's initial value, where the minimum falls back to 0.
    map["maxSelect"] = textInt(maxSelectCtrl->text(), 1);
    bj::array list;
    for (const VariationUpgradeOptionDraft *option : options)
        list.push_back(option->toMap());
    map["options"] = std::move(list);
    return map;
}

// ---- Options ---------------------------------------------------------------------------

VariationOptionDraft::VariationOptionDraft(QObject *parent)
    : QObject(parent),
      nameCtrl(new EditorTextField(QString(), this)),
      priceCtrl(new EditorTextField(QStringLiteral("0"), this))
{
}

VariationOptionDraft *VariationOptionDraft::empty(bool isDefault, QObject *parent)
{
    auto *draft = new VariationOptionDraft(parent);
    draft->isDefault = isDefault;
    return draft;
}

// Counterpart of toMap, including the picked image and the removal flag, so unsaved image choices
// survive a trip through a map. Nested upgrade groups are built as children of this option.
VariationOptionDraft *VariationOptionDraft::fromMap(const bj::object &map, QObject *parent)
{
    auto *draft = new VariationOptionDraft(parent);
    if (const bj::object *table = jsonread::asObject(map.if_contains("priceBy"))) {
        // Keys are kept as they are, while each value is normalized to an integer, with 0 as the
        // fallback.
        for (const auto &entry : *table)
            draft->priceBy[entry.key()] = readInt(&entry.value(), 0);
    }
    if (const bj::array *list = jsonread::asArray(map.if_contains("upgradeGroups"))) {
        for (const bj::value &entry : *list) {
            if (entry.is_object())
                draft->upgradeGroups.append(VariationUpgradeGroupDraft::fromMap(entry.get_object(), draft));
        }
    }
    draft->id = variationText(map, "id");
    draft->nameCtrl->setText(variationText(map, "name"));
    draft->priceCtrl->setText(variationTextOr(map, {"price", "priceAdjustment"}, QStringLiteral("0")));
    draft->isDefault = variationIsTrue(map, "isDefault");
    draft->imageUrl = variationText(map, "imageUrl").trimmed();
    draft->imageUpdatedAt = variationdraft::optionImageDateTime(map.if_contains("imageUpdatedAt"));
    draft->removeImage = variationIsTrue(map, "removeImage");
    draft->imageBytes = variationdraft::pickedBytes(map);
    draft->imageFileName = variationdraft::pickedFileName(map);
    return draft;
}

bj::object VariationOptionDraft::toMap() const
{
    bj::object map;
    map["id"] = jval(id);
    map["name"] = jval(nameCtrl->trimmed());
    map["price"] = textInt(priceCtrl->text(), 0);
    map["isDefault"] = isDefault;
    // Left out when empty, so a reader sees no "priceBy" at all instead of an empty object;
    // fromMap treats both the same.
    if (!priceBy.empty())
        map["priceBy"] = priceBy;
    bj::array groups;
    for (const VariationUpgradeGroupDraft *group : upgradeGroups)
        groups.push_back(group->toMap());
    map["upgradeGroups"] = std::move(groups);
    map["imageUrl"] = jval(imageUrl);
    map["imageUpdatedAt"] = imageUpdatedAt ? jval(variationIsoText(*imageUpdatedAt)) : bj::value(nullptr);
    map["removeImage"] = removeImage;
    // Carries the picked file inside the map as well; without this a snapshot restore would lose
    // an image chosen but not yet saved.
    variationdraft::writePicked(map, imageBytes, imageFileName);
    return map;
}

// ---- Groups ----------------------------------------------------------------------------

VariationDraft::VariationDraft(QObject *parent)
    : QObject(parent),
      titleCtrl(new EditorTextField(QString(), this)),
      templateNameCtrl(new EditorTextField(QString(), this)),
      minSelectCtrl(new EditorTextField(QStringLiteral("1"), this)),
      maxSelectCtrl(new EditorTextField(QStringLiteral("1"), this))
{
}

VariationDraft *VariationDraft::empty(QObject *parent)
{
    return new VariationDraft(parent);
}

// Normalizes while loading: the selection type is reduced to two values and the limits are made to
// fit it, so the draft can differ from the map it came from.
VariationDraft *VariationDraft::fromMap(const bj::object &map, QObject *parent)
{
    auto *draft = new VariationDraft(parent);
    const QString selection = variationTextOr(map, {"selectionType"}, QStringLiteral("single")).toLower();
    // Anything other than "multi" in any letter case becomes "single". The text isn't trimmed, so
    // " multi" with a leading space also ends as "single".
    draft->selectionType = selection == u"multi" ? QStringLiteral("multi") : QStringLiteral("single");
    draft->templateId = variationText(map, "templateId").trimmed();
    draft->templateNameCtrl->setText(variationText(map, "templateName").trimmed());
    qint64 maximum = readInt(map.if_contains("maxSelect"), 1);
    if (const bj::array *list = jsonread::asArray(map.if_contains("options"))) {
        for (const bj::value &entry : *list) {
            if (entry.is_object())
                draft->options.append(VariationOptionDraft::fromMap(entry.get_object(), draft));
        }
    }
    // With neither a template id nor a template name there is nothing to be linked to, so the
    // group counts as unlinked whatever the stored flag says. Both values were trimmed above, so
    // blanks count as none.
    if (draft->templateId.isEmpty() && draft->templateNameCtrl->text().isEmpty()) {
        draft->unlinkTemplate = true;
    } else {
        const bj::value *flag = map.if_contains("_unlinkTemplate");
        // Looser than variationIsTrue: besides a real true it takes text such as " TRUE ", trimmed
        // and lower-cased. A missing or null flag leaves the template linked.
        draft->unlinkTemplate = flag
            && ((flag->is_bool() && flag->get_bool())
                || (!flag->is_null() && jsonread::text(flag).trimmed().toLower() == u"true"));
    }
    draft->id = variationText(map, "id");
    draft->titleCtrl->setText(variationText(map, "title"));
    draft->optionsExpanded = variationIsTrue(map, "_optionsExpanded");
    const bool multi = draft->selectionType == u"multi";
    // The minimum follows from the selection type alone; a "minSelect" in the map is not
    // consulted.
    draft->minSelectCtrl->setText(multi ? QStringLiteral("0") : QStringLiteral("1"));
    if (!multi)
        maximum = 1;
    // Held within 1 to 999: for a multi group a stored 0 becomes 1 and 5000 becomes 999, while a
    // single group shows 1 even if the map said 5.
    draft->maxSelectCtrl->setText(QString::number(std::clamp<qint64>(maximum, 1, 999)));
    if (const bj::value *depends = variationField(map, "dependsOn"))
        draft->dependsOn = jsonread::text(depends);
    return draft;
}

// Either an id or a name is enough, and blanks count as neither. Reads the live name field, so the
// answer can change as the user types.
bool VariationDraft::usesTemplate() const
{
    return !templateId.trimmed().isEmpty() || !templateNameCtrl->trimmed().isEmpty();
}

bool VariationDraft::isLocalTemplate() const
{
    return templateId.trimmed().startsWith(QLatin1String("local_"));
}

// Remembers the title, the price visibility and the full options for restoreLinkedSnapshot,
// replacing any earlier snapshot. The selection type, limits and template fields are not part of
// it, so a restore leaves them as they are.
void VariationDraft::captureLinkedSnapshot()
{
    bj::object snapshot;
    snapshot["title"] = jval(titleCtrl->trimmed());
    snapshot["hidePrice"] = hidePrice;
    bj::array list;
    for (const VariationOptionDraft *option : options)
        list.push_back(option->toMap());
    snapshot["options"] = std::move(list);
    linkedSnapshot = std::move(snapshot);
}

// Puts back what captureLinkedSnapshot stored and does nothing if no snapshot was taken. The
// snapshot itself is kept, so it can be restored again. Options come back as new objects, so
// pointers to the previous drafts must not be used afterwards.
void VariationDraft::restoreLinkedSnapshot()
{
    if (!linkedSnapshot)
        return;
    // Works on a copy, so the array walked below stays valid even if the member is replaced while
    // the fields are being set.
    const bj::object snapshot = *linkedSnapshot;
    titleCtrl->setText(variationText(snapshot, "title"));
    hidePrice = variationIsTrue(snapshot, "hidePrice");
    QList<VariationOptionDraft *> restored;
    if (const bj::array *list = jsonread::asArray(snapshot.if_contains("options"))) {
        for (const bj::value &entry : *list) {
            if (entry.is_object())
                restored.append(VariationOptionDraft::fromMap(entry.get_object(), this));
        }
    }
    // The replacements are complete before the old drafts are disposed of, and the list is swapped
    // last. as_const keeps the range loop from detaching the shared QList.
    for (VariationOptionDraft *old : std::as_const(options))
        old->dispose();
    options = restored;
}
