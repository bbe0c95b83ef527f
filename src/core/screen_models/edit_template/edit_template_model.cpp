/*
 * Holds the state of an editor for one template, which is either a variation template or an add-on
 * group, and saves it through TemplateApiHandler. start() fills the fields and, for an existing
 * template, loadOptions() turns the stored records into option drafts; the edit methods change
 * those drafts and emit changed(). save() sends a new template with its options and pictures in
 * one request, but for an existing one it updates the template first and leaves the options to
 * syncOptions(). In a variation template the first option is the default and costs 0, a rule
 * applied again after loading, adding, removing and before saving. The requests are coroutines
 * that may outlast the page or the model, so they test a QPointer and m_closed after waiting.
 */
#include "screen_models/edit_template/edit_template_model.h"
#include "api/admin_api_service.h"

#include "api/admin_api_core.h"
#include "api/template_api_handler.h"
#include "screen_models/draft_int.h"
#include "services/admin_session.h"
#include "utils/async/detached.h"
#include "utils/helper/number_helper.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// Treats a JSON null like a missing key, so callers can chain a second key with a simple pointer
// test.
const bj::value *templateField(const bj::object &map, std::string_view key)
{
    const bj::value *value = map.if_contains(key);
    return value && !value->is_null() ? value : nullptr;
}

// The first key that is present and not null wins, even when its text is empty: with "id" set to
// "" and "optionId" to "7" the result is "". The order of the keys is therefore their priority.
QString templateTextOr(const bj::object &map, std::initializer_list<std::string_view> keys, const QString &fallback)
{
    for (std::string_view key : keys) {
        if (const bj::value *value = templateField(map, key))
            return jsonread::text(value);
    }
    return fallback;
}

// The integer of a trimmed text with an optional sign, or none.
qint64 templateClampPrice(qint64 value)
{
    // A negative price becomes 0 and anything above 1,000,000,000 becomes that limit.
    return std::clamp<qint64>(value, 0, 1000000000);
}

QString templateQuoted(const QString &text)
{
    return u'"' + text + u'"';
}

// A new option's image travels in the same request as a numbered part that its map names.
void templateAttachNewImage(bj::object &map, QList<AdminMultipartFilePart> &files,
                            const EditableTemplateOption *option, const QString &partPattern, int position)
{
    // Without a new image both the map and the file list stay as they are, so the map names no
    // part that is missing from the request.
    if (!option->hasNewImage())
        return;
    // The pattern "variation_option_%1_image" at position 2 gives "variation_option_2_image". The
    // map and the file must carry the same name, and callers pass the list index so that names do
    // not clash within a request.
    const QString part = partPattern.arg(position);
    map["imagePartName"] = jval(part);
    files.append(AdminMultipartFilePart{part, *option->imageBytes,
                                        option->imageFileName.value_or(QStringLiteral("option.png"))});
}

// A saved option's new image replaces its old one as the single part "image".
QList<AdminMultipartFilePart> templateReplacementImage(bj::object &map, const EditableTemplateOption *option)
{
    // The bytes are dereferenced below without a test, so call this only after hasNewImage() has
    // returned true, as both update methods do.
    map["imagePartName"] = "image";
    return {AdminMultipartFilePart{QStringLiteral("image"), *option->imageBytes,
                                   option->imageFileName.value_or(QStringLiteral("option.png"))}};
}

// Add-on options carry their position as "sortOrder", while variationOptionMap() writes it as
// "displayOrder". The price is used as given, without limits.
bj::object templateAddonOptionMap(const QString &name, qint64 price, qint64 sortOrder)
{
    bj::object map;
    map["name"] = jval(name);
    map["priceDelta"] = price;
    map["sortOrder"] = sortOrder;
    map["isActive"] = true;
    return map;
}

} // namespace

// ---- Records ---------------------------------------------------------------------------

EditableUpgradeOption::EditableUpgradeOption(QObject *parent)
    : QObject(parent),
      nameCtrl(new EditorTextField(QString(), this)),
      priceCtrl(new EditorTextField(QStringLiteral("0"), this))
{
}

// Accepts two names for each value and prefers the first, so a record with both "priceDelta" and
// "price" shows the delta.
EditableUpgradeOption *EditableUpgradeOption::fromMap(const bj::object &map, QObject *parent)
{
    auto *option = new EditableUpgradeOption(parent);
    option->id = templateTextOr(map, {"id", "optionId"}, QString());
    option->nameCtrl->setText(templateTextOr(map, {"name", "optionName"}, QString()));
    option->priceCtrl->setText(templateTextOr(map, {"priceDelta", "price"}, QStringLiteral("0")));
    return option;
}

// The text fields are children of the group and go away with it. Their starting texts are what a
// new group shows.
EditableUpgradeGroup::EditableUpgradeGroup(QObject *parent)
    : QObject(parent),
      titleCtrl(new EditorTextField(QStringLiteral("Add-ons"), this)),
      minCtrl(new EditorTextField(QStringLiteral("0"), this)),
      maxCtrl(new EditorTextField(QStringLiteral("1"), this))
{
}

// Starts with one blank option, since buildUpgradeGroupsPayload() refuses a group without any. The
// option's parent is the group, so deleting the group deletes it too.
EditableUpgradeGroup *EditableUpgradeGroup::empty(QObject *parent)
{
    auto *group = new EditableUpgradeGroup(parent);
    group->options.append(new EditableUpgradeOption(group));
    return group;
}

// List entries that are not objects are skipped, and a record without options gives a group with
// none; unlike empty(), no blank one is added.
EditableUpgradeGroup *EditableUpgradeGroup::fromMap(const bj::object &map, QObject *parent)
{
    auto *group = new EditableUpgradeGroup(parent);
    if (const bj::array *list = jsonread::asArray(map.if_contains("options"))) {
        for (const bj::value &entry : *list) {
            if (entry.is_object())
                group->options.append(EditableUpgradeOption::fromMap(entry.get_object(), group));
        }
    }
    group->id = jsonread::text(templateField(map, "id"));
    group->titleCtrl->setText(templateTextOr(map, {"title", "name"}, QStringLiteral("Add-ons")));
    group->minCtrl->setText(templateTextOr(map, {"minSelect"}, QStringLiteral("0")));
    group->maxCtrl->setText(templateTextOr(map, {"maxSelect"}, QStringLiteral("1")));
    return group;
}

EditableTemplateOption::EditableTemplateOption(QObject *parent)
    : QObject(parent),
      nameCtrl(new EditorTextField(QString(), this)),
      priceCtrl(new EditorTextField(QStringLiteral("0"), this))
{
}

// `sortOrder` counts from 1, as in loadOptions() and normalizedOptions().
EditableTemplateOption *EditableTemplateOption::empty(qint64 sortOrder, QObject *parent)
{
    auto *option = new EditableTemplateOption(parent);
    option->sortOrder = sortOrder;
    return option;
}

// The stored image's time in milliseconds since the epoch, so the token changes when that time
// does; one second after the epoch gives "1000". Without a time it is empty.
QString EditableTemplateOption::imageVersionToken() const
{
    return imageUpdatedAt ? QString::number(imageUpdatedAt->toMSecsSinceEpoch()) : QString();
}

// ---- Editor ----------------------------------------------------------------------------

EditTemplateModel::EditTemplateModel(EditTemplateScreen screen, EditTemplateUi *ui, QObject *parent)
    : QObject(parent),
      m_screen(std::move(screen)),
      m_ui(ui),
      m_nameCtrl(new EditorTextField(QString(), this)),
      m_selectionTitleCtrl(new EditorTextField(QString(), this)),
      m_descriptionCtrl(new EditorTextField(QString(), this)),
      m_minSelectCtrl(new EditorTextField(QString(), this)),
      m_maxSelectCtrl(new EditorTextField(QString(), this))
{
}

// Takes effect once; a repeated call would otherwise overwrite what the user has typed. A new
// template gets its first blank option at once, while an existing one loads in the background, so
// its options are not there yet when this returns.
void EditTemplateModel::start()
{
    if (m_started)
        return;
    m_started = true;
    m_nameCtrl->setText(m_screen.initialName);
    m_selectionTitleCtrl->setText(m_screen.initialSelectionTitle);
    m_descriptionCtrl->setText(m_screen.initialDescription);
    m_minSelectCtrl->setText(QString::number(m_screen.initialMinSelect));
    m_maxSelectCtrl->setText(QString::number(m_screen.initialMaxSelect));
    if (m_screen.isNew()) {
        m_options.append(EditableTemplateOption::empty(1, this));
        enforceVariationTemplateDefault();
    } else {
        runDetached(loadOptions(), "template editor: loading options");
    }
}

void EditTemplateModel::close()
{
    // Only sets a flag. Requests under way are not cancelled; their coroutines see the flag when
    // they resume and leave the page alone.
    m_closed = true;
}

void EditTemplateModel::showSnack(const QString &message, bool sensitive)
{
    // Nothing is shown once the editor is closed, which is why save() shows its error before it
    // calls close().
    if (!m_closed && m_ui)
        m_ui->showSnack(message, sensitive);
}

qint64 EditTemplateModel::asInt(const bj::value *value, qint64 fallback)
{
    return draftInt(value, fallback);
}

// Anything but an array gives an empty list. `parent` owns the groups; loadOptions() passes the
// option, so releasing an option releases its groups and their options too.
QList<EditableUpgradeGroup *> EditTemplateModel::editableUpgradeGroupsFromRaw(const bj::value *raw, QObject *parent)
{
    QList<EditableUpgradeGroup *> groups;
    if (const bj::array *list = jsonread::asArray(raw)) {
        for (const bj::value &entry : *list) {
            if (entry.is_object())
                groups.append(EditableUpgradeGroup::fromMap(entry.get_object(), parent));
        }
    }
    return groups;
}

// Throws when there is no usable token, so callers go on only with a non-blank one. Both callers
// await it inside their try block and turn the exception into a message.
QCoro::Task<QString> EditTemplateModel::accessToken() const
{
    QCoro::Task<std::optional<QString>> asking = AdminSession::instance().getValidAccessToken();
    const std::optional<QString> token = co_await std::move(asking);
    if (!token || token->trimmed().isEmpty())
        throw AdminApiException(QStringLiteral("Session expired. Please login again."));
    co_return *token;
}

// Fetches, sorts and converts the records into a separate list, then swaps it in at once, so a
// failed request leaves the current options untouched. Without a template id it returns before the
// loading flag is set.
QCoro::Task<void> EditTemplateModel::loadOptions()
{
    const QString templateId = m_screen.templateId.value_or(QString()).trimmed();
    if (templateId.isEmpty())
        co_return;
    // The model may be destroyed while a request is pending, so this is tested after each wait
    // before any member is used.
    QPointer<EditTemplateModel> self(this);
    m_loading = true;
    Q_EMIT changed();
    try {
        QCoro::Task<QString> asking = accessToken();
        const QString token = co_await std::move(asking);
        if (!self)
            co_return;
        TemplateApiHandler &api = TemplateApiHandler::instance();
        QCoro::Task<QList<bj::object>> fetching = isVariation() ? api.fetchVariationTemplateOptions(token, templateId)
                                                                : api.fetchAddonGroupOptions(token, templateId);
        QList<bj::object> records = co_await std::move(fetching);
        if (!self)
            co_return;
        // "displayOrder" takes precedence over "sortOrder"; a record with neither counts as 0 and
        // sorts among the first.
        const auto order = [](const bj::object &map) {
            const bj::value *value = templateField(map, "displayOrder");
            return asInt(value ? value : templateField(map, "sortOrder"), 0);
        };
        // Equal orders are settled by name: C with 2, B with 1 and A with 1 come out as A, B, C.
        // Records alike in both keep the order in which they arrived.
        std::stable_sort(records.begin(), records.end(), [&order](const bj::object &a, const bj::object &b) {
            if (order(a) != order(b))
                return order(a) < order(b);
            return QString::compare(jsonread::text(templateField(a, "name")), jsonread::text(templateField(b, "name"))) < 0;
        });
        QList<EditableTemplateOption *> loaded;
        QStringList ids;
        qint64 counter = 1;
        for (const bj::object &record : std::as_const(records)) {
            const QString id = jsonread::text(templateField(record, "id")).trimmed();
            const QString name = jsonread::text(templateField(record, "name")).trimmed();
            // A record without a name is not shown, and its id is not collected either, so
            // syncOptions() will not take it for an option the user removed.
            if (name.isEmpty())
                continue;
            if (!id.isEmpty())
                ids.append(id);
            // Owned by the model from the start, so the drafts are not leaked if something below
            // throws.
            auto *option = new EditableTemplateOption(this);
            option->id = id;
            option->nameCtrl->setText(name);
            // A full "price" is preferred to "priceDelta", and 0 is shown when neither can be
            // read.
            const bj::value *price = templateField(record, "price");
            option->priceCtrl->setText(QString::number(asInt(price ? price : templateField(record, "priceDelta"), 0)));
            if (const bj::object *attributes = jsonread::asObject(record.if_contains("attributes")))
                option->attributes = *attributes;
            option->imageUrl = jsonread::text(templateField(record, "imageUrl")).trimmed();
            const QString updated = jsonread::text(templateField(record, "imageUpdatedAt")).trimmed();
            const QDateTime time = QDateTime::fromString(updated, Qt::ISODateWithMs);
            // An unreadable time leaves the field unset, which gives an empty version token.
            if (!updated.isEmpty() && time.isValid())
                option->imageUpdatedAt = time;
            option->upgradeGroups = editableUpgradeGroupsFromRaw(record.if_contains("upgradeGroups"), option);
            // Renumbers from 1 without gaps: stored orders 5 and 9 become 1 and 2.
            option->sortOrder = counter++;
            loaded.append(option);
        }
        // The editor shows at least one row, even for a template that has no named options.
        if (loaded.isEmpty())
            loaded.append(EditableTemplateOption::empty(1, this));
        // The page was closed during the request: the new drafts are released and the old list
        // stays in place.
        if (m_closed) {
            for (EditableTemplateOption *option : std::as_const(loaded))
                option->deleteLater();
            co_return;
        }
        // deleteLater() keeps the old drafts alive until control is back in the event loop, so a
        // view can still read them while changed() is being handled.
        for (EditableTemplateOption *old : std::as_const(m_options))
            old->deleteLater();
        m_options = loaded;
        enforceVariationTemplateDefault();
        // Kept for syncOptions(), which deletes the ids listed here that no longer appear among
        // the drafts.
        m_loadedOptionIds = ids;
        Q_EMIT changed();
    } catch (...) {
        // The exception may arrive after the model is gone, so even the message needs this test.
        if (self)
            showSnack(QStringLiteral("Failed to load template options: ") + exceptionText(std::current_exception()), true);
    }
    // Reached after success and failure alike, so the loading state ends in both cases while the
    // page is open.
    if (self && !m_closed) {
        m_loading = false;
        Q_EMIT changed();
    }
}

// Writes the rule into the visible field of the first option, so the page shows the same 0 that
// optionPrice() sends. Add-on groups and an empty list are left alone.
void EditTemplateModel::enforceVariationTemplateDefault()
{
    if (isVariation() && !m_options.isEmpty())
        m_options.first()->priceCtrl->setText(QStringLiteral("0"));
}

bool EditTemplateModel::isDefaultVariationOption(int index) const
{
    return isVariation() && index == 0;
}

// The new option goes last: with three present it gets the order 4. Reapplying the default matters
// when the list was empty and the new option is therefore the first.
void EditTemplateModel::addOption()
{
    m_options.append(EditableTemplateOption::empty(m_options.size() + 1, this));
    enforceVariationTemplateDefault();
    Q_EMIT changed();
}

void EditTemplateModel::removeOption(int index)
{
    if (index < 0 || index >= m_options.size())
        return;
    // The last option of a variation template stays. An add-on group may be emptied here and is
    // refused only when saved, by normalizedOptions().
    if (isVariation() && m_options.size() == 1) {
        showSnack(QStringLiteral("A variation template needs one default option."));
        return;
    }
    // The id stays in m_loadedOptionIds, and that is how the next save knows to delete the option
    // on the back end.
    EditableTemplateOption *removed = m_options.takeAt(index);
    // Closes the gap: removing the second of 1, 2, 3 leaves 1, 2.
    for (int i = 0; i < m_options.size(); ++i)
        m_options[i]->sortOrder = i + 1;
    // When the first option was removed, the next one moves up as the default and its price is set
    // to 0.
    enforceVariationTemplateDefault();
    // The list is already without the option when views are told, and the object itself is
    // released afterwards, so handlers do not meet a deleted one.
    Q_EMIT changed();
    removed->deleteLater();
}

void EditTemplateModel::addUpgradeGroup(EditableTemplateOption *option)
{
    if (!option)
        return;
    // The option becomes the group's parent, so the group is released together with it.
    option->upgradeGroups.append(EditableUpgradeGroup::empty(option));
    Q_EMIT changed();
}

void EditTemplateModel::removeUpgradeGroup(EditableTemplateOption *option, EditableUpgradeGroup *group)
{
    // removeOne() fails for a group that does not belong to this option, so such a group is
    // neither announced as removed nor released.
    if (!option || !option->upgradeGroups.removeOne(group))
        return;
    Q_EMIT changed();
    group->deleteLater();
}

void EditTemplateModel::addUpgradeOption(EditableUpgradeGroup *group)
{
    if (!group)
        return;
    // Added blank with the price "0"; it needs a name before buildUpgradeGroupsPayload() accepts
    // it.
    group->options.append(new EditableUpgradeOption(group));
    Q_EMIT changed();
}

void EditTemplateModel::removeUpgradeOption(EditableUpgradeGroup *group, EditableUpgradeOption *option)
{
    // As with groups, an option that is not in this list is left alone. The last option may be
    // removed, and the group is then refused when the payload is built.
    if (!group || !group->options.removeOne(option))
        return;
    Q_EMIT changed();
    option->deleteLater();
}

// ---- Save ------------------------------------------------------------------------------

QList<EditableTemplateOption *> EditTemplateModel::normalizedOptions()
{
    // Runs before every use of the list for saving, first in save() and again in syncOptions().
    // Problems are thrown with a message meant for the user. The result holds the same draft
    // pointers as m_options, not copies of the drafts.
    enforceVariationTemplateDefault();
    if (m_options.isEmpty()) {
        throw AdminApiException(isVariation() ? QStringLiteral("At least one variation option is required.")
                                              : QStringLiteral("At least one add-on option is required."));
    }
    // Counts from 1 so that the number in the message matches the row the user sees.
    for (int n = 1; n <= m_options.size(); ++n) {
        if (m_options[n - 1]->nameCtrl->trimmed().isEmpty())
            throw AdminApiException(QStringLiteral("Option %1 name is required.").arg(n));
    }
    // The payloads read sortOrder, so it is brought into line with the list here: the first option
    // gets 1.
    for (int i = 0; i < m_options.size(); ++i)
        m_options[i]->sortOrder = i + 1;
    return m_options;
}

// Checks and converts together, and throws at the first problem with the option's name in front.
// save() catches the exception and shows its text. Titles are compared without regard to case
// within the option, and names within their group.
bj::array EditTemplateModel::buildUpgradeGroupsPayload(const EditableTemplateOption *option) const
{
    bj::array result;
    const QString label = option->nameCtrl->trimmed();
    QSet<QString> titles;
    for (int g = 0; g < option->upgradeGroups.size(); ++g) {
        const EditableUpgradeGroup *group = option->upgradeGroups[g];
        const QString title = group->titleCtrl->trimmed();
        if (title.isEmpty())
            throw AdminApiException(label + QStringLiteral(": upgrade group title is required."));
        if (titles.contains(title.toLower()))
            throw AdminApiException(label + QStringLiteral(": duplicate group ") + templateQuoted(title) + u'.');
        titles.insert(title.toLower());
        QSet<QString> names;
        bj::array options;
        for (int o = 0; o < group->options.size(); ++o) {
            const EditableUpgradeOption *upgrade = group->options[o];
            const QString name = upgrade->nameCtrl->trimmed();
            if (name.isEmpty())
                throw AdminApiException(label + QStringLiteral(": option %1 in ").arg(o + 1) + templateQuoted(title) + QStringLiteral(" is required."));
            if (names.contains(name.toLower()))
                throw AdminApiException(label + QStringLiteral(": duplicate option ") + templateQuoted(name) + u'.');
            names.insert(name.toLower());
            bj::object map;
            // Any non-blank id is sent, so the back end can match the stored option; a new one
            // goes out without the key.
            if (!upgrade->id.trimmed().isEmpty())
                map["id"] = jval(upgrade->id.trimmed());
            map["name"] = jval(name);
            map["priceDelta"] = templateClampPrice(NumberHelper::parseInteger(upgrade->priceCtrl->text()).value_or(0));
            map["displayOrder"] = o;
            map["isActive"] = true;
            map["active"] = true;
            options.push_back(std::move(map));
        }
        // Must precede the limits below, because std::clamp needs its upper bound, the number of
        // options, to be at least 1.
        if (options.empty())
            throw AdminApiException(label + QStringLiteral(": ") + templateQuoted(title) + QStringLiteral(" needs one option."));
        const qint64 count = qint64(options.size());
        // With four options, "9" becomes 4, "0" becomes 1, and unreadable text becomes 4.
        const qint64 maximum = std::clamp<qint64>(NumberHelper::parseInteger(group->maxCtrl->text()).value_or(count), 1, count);
        // Capped by the maximum just found: with a maximum of 2, a minimum of "3" becomes 2.
        // Unreadable or negative text gives 0.
        const qint64 minimum = std::min(std::max<qint64>(NumberHelper::parseInteger(group->minCtrl->text()).value_or(0), 0), maximum);
        bj::object map;
        if (!group->id.trimmed().isEmpty())
            map["id"] = jval(group->id.trimmed());
        map["title"] = jval(title);
        map["minSelect"] = minimum;
        map["maxSelect"] = maximum;
        map["displayOrder"] = g;
        map["isActive"] = true;
        map["active"] = true;
        map["options"] = std::move(options);
        result.push_back(std::move(map));
    }
    return result;
}

// In a variation template position 0 costs 0 whatever its field says, and the others are limited
// by templateClampPrice(). An add-on price is passed on as typed, so "-2" stays -2; unreadable
// text gives 0 in both cases.
qint64 EditTemplateModel::optionPrice(const EditableTemplateOption *option, int position) const
{
    if (isVariation())
        return position == 0 ? 0 : templateClampPrice(NumberHelper::parseInteger(option->priceCtrl->text()).value_or(0));
    return NumberHelper::parseInteger(option->priceCtrl->text()).value_or(0);
}

// Reads sortOrder, so normalizedOptions() must have run first. Attributes and upgrade groups are
// left out when empty. It throws when an upgrade group is not valid.
bj::object EditTemplateModel::variationOptionMap(const EditableTemplateOption *option, int position) const
{
    bj::object map;
    map["name"] = jval(option->nameCtrl->trimmed());
    map["priceDelta"] = optionPrice(option, position);
    map["displayOrder"] = option->sortOrder;
    if (!option->attributes.empty())
        map["attributes"] = option->attributes;
    bj::array upgrades = buildUpgradeGroupsPayload(option);
    if (!upgrades.empty())
        map["upgradeGroups"] = std::move(upgrades);
    return map;
}

QCoro::Task<void> EditTemplateModel::save()
{
    // A second press while a save is running does nothing, so a new template is not created twice.
    if (m_saving)
        co_return;
    const QString name = m_nameCtrl->trimmed();
    if (name.isEmpty()) {
        showSnack(QStringLiteral("Template name is required."));
        co_return;
    }
    QList<EditableTemplateOption *> options;
    // Checked before m_saving is set, so a refused save can return without having to reset the
    // flag.
    try {
        options = normalizedOptions();
    } catch (const AdminApiException &e) {
        showSnack(e.message());
        co_return;
    }
    m_saving = true;
    Q_EMIT changed();
    QPointer<EditTemplateModel> self(this);
    TemplateApiHandler &api = TemplateApiHandler::instance();
    const QString existingId = m_screen.templateId.value_or(QString()).trimmed();
    // The create went through but named no id: the template exists, so after the message the
    // page closes as after a save and the list shows it (a second save would make another).
    bool createdWithoutId = false;
    try {
        QCoro::Task<QString> asking = accessToken();
        const QString token = co_await std::move(asking);
        if (!self)
            co_return;
        const bool variation = isVariation();
        // An existing template keeps its id here, and only the create branches replace it, so it
        // can be empty further down only after a create.
        QString savedId = existingId;
        if (variation) {
            if (!existingId.isEmpty()) {
                // Filled by position with three strings, the description first and the selection
                // title last; swapping them would still compile.
                AdminApiService::VariationTemplateInput input{m_descriptionCtrl->trimmed(), name, m_selectionTitleCtrl->trimmed()};
                QCoro::Task<bj::object> updating = api.updateVariationTemplate(token, existingId, input);
                co_await std::move(updating);
            } else {
                bj::array list;
                QList<AdminMultipartFilePart> files;
                // For a new template the options and their pictures travel in the create request
                // itself, so syncOptions() is not needed afterwards.
                for (int i = 0; i < options.size(); ++i) {
                    bj::object map = variationOptionMap(options[i], i);
                    templateAttachNewImage(map, files, options[i], QStringLiteral("variation_option_%1_image"), i);
                    list.push_back(std::move(map));
                }
                const QString title = m_selectionTitleCtrl->trimmed();
                bj::object body;
                body["name"] = jval(name);
                // A blank selection title falls back to the template's name.
                body["selectionTitle"] = jval(title.isEmpty() ? name : title);
                body["description"] = jval(m_descriptionCtrl->trimmed());
                body["options"] = std::move(list);
                QCoro::Task<bj::object> creating = api.createVariationTemplateMultipart(token, body, files);
                const bj::object answer = co_await std::move(creating);
                savedId = jsonread::text(templateField(answer, "id")).trimmed();
            }
        } else {
            // Unreadable text gives 0 here and 1 for the maximum; "-3" becomes 0 and "2000"
            // becomes 999.
            const qint64 minimum = std::clamp<qint64>(NumberHelper::parseInteger(m_minSelectCtrl->text()).value_or(0), 0, 999);
            const qint64 maximum = std::clamp<qint64>(NumberHelper::parseInteger(m_maxSelectCtrl->text()).value_or(1), 1, 999);
            // A new group starts at 0, and an existing one keeps the order the page was opened
            // with.
            const qint64 sortOrder = std::clamp<qint64>(existingId.isEmpty() ? 0 : m_screen.sortOrder, 0, 999999);
            QString itemType = m_screen.applicableItemType.trimmed().toUpper();
            // Used only by the create request below; an update does not send the item type.
            if (itemType.isEmpty())
                itemType = QStringLiteral("PIZZA");
            if (!existingId.isEmpty()) {
                // Filled by position, with the maximum ahead of the minimum. Both are qint64 here,
                // so swapping them would go unnoticed by the compiler.
                AdminApiService::AddonGroupUpdate input{existingId, maximum, minimum, name, sortOrder};
                QCoro::Task<bj::object> updating = api.updateAddonGroup(token, input);
                co_await std::move(updating);
            } else {
                bj::array list;
                QList<AdminMultipartFilePart> files;
                for (int i = 0; i < options.size(); ++i) {
                    bj::object map = templateAddonOptionMap(options[i]->nameCtrl->trimmed(), optionPrice(options[i], i),
                                                            options[i]->sortOrder);
                    templateAttachNewImage(map, files, options[i], QStringLiteral("addon_option_%1_image"), i);
                    list.push_back(std::move(map));
                }
                bj::object body;
                body["name"] = jval(name);
                body["minSelect"] = minimum;
                body["maxSelect"] = maximum;
                body["isRequired"] = false;
                body["sortOrder"] = sortOrder;
                body["applicableItemType"] = jval(itemType);
                body["options"] = std::move(list);
                QCoro::Task<bj::object> creating = api.createAddonGroupMultipart(token, body, files);
                const bj::object answer = co_await std::move(creating);
                savedId = jsonread::text(templateField(answer, "id")).trimmed();
            }
        }
        if (!self)
            co_return;
        if (savedId.isEmpty()) {
            // Set before throwing because the catch block below only shows the message; this flag
            // then tells the code after it to close the page.
            createdWithoutId = existingId.isEmpty();
            throw AdminApiException(variation ? QStringLiteral("Template id missing after save.")
                                              : QStringLiteral("Add-on group id missing after save."));
        }
        // The template's own fields are saved by now. Its options follow one by one, and the page
        // closes only once they are through.
        if (!existingId.isEmpty()) {
            QCoro::Task<void> syncing = syncOptions(token, savedId);
            co_await std::move(syncing);
        }
        if (!self)
            co_return;
        if (!m_closed) {
            // The pointer is copied and the model closed before the call, and no member is used
            // after it, so nothing here depends on the model surviving closeEditor().
            EditTemplateUi *ui = m_ui;
            close();
            if (ui)
                ui->closeEditor(true);
            co_return;
        }
    } catch (...) {
        if (self)
            showSnack(QStringLiteral("Failed to save template: ") + exceptionText(std::current_exception()), true);
    }
    if (self && !m_closed && createdWithoutId) {
        EditTemplateUi *ui = m_ui;
        close();
        if (ui)
            ui->closeEditor(true);
        co_return;
    }
    // Reached after a failure with the page still open: clearing the flag lets the user try again
    // with the drafts as they are.
    if (self && !m_closed) {
        m_saving = false;
        Q_EMIT changed();
    }
}

// Brings the stored options in line with the drafts: saved ones are updated in turn, those the
// user removed are deleted, and new ones are added together in one request. These are separate
// requests, so an exception ends the run with the earlier ones already applied.
QCoro::Task<void> EditTemplateModel::syncOptions(QString token, QString ownerId)
{
    QPointer<EditTemplateModel> self(this);
    TemplateApiHandler &api = TemplateApiHandler::instance();
    const bool variation = isVariation();
    const QList<EditableTemplateOption *> options = normalizedOptions();
    // Copied so that the deletions below work from a fixed list while the coroutine waits.
    const QStringList loadedIds = m_loadedOptionIds;
    QSet<QString> kept;
    QList<bj::object> toCreate;
    QList<AdminMultipartFilePart> files;
    for (int i = 0; i < options.size(); ++i) {
        const EditableTemplateOption *option = options[i];
        const QString id = option->id.trimmed();
        // A draft without an id has not been stored yet, so it is only collected here and sent
        // after the deletions.
        if (id.isEmpty()) {
            bj::object map = variation ? variationOptionMap(option, i)
                                       : templateAddonOptionMap(option->nameCtrl->trimmed(), optionPrice(option, i),
                                                                option->sortOrder);
            // The number is the position in the whole list, not among the new options: after two
            // saved ones, the first new picture is part 2.
            templateAttachNewImage(map, files, option,
                                   variation ? QStringLiteral("variation_option_%1_image")
                                             : QStringLiteral("addon_option_%1_image"),
                                   i);
            toCreate.append(map);
            continue;
        }
        kept.insert(id);
        QCoro::Task<void> updating
            = variation ? updateVariationOption(token, option, i) : updateAddonOption(token, option, i);
        co_await std::move(updating);
        if (!self)
            co_return;
    }
    // If a, b and c were loaded and only a and c are still drafts, b is deleted. With no loaded
    // ids nothing is deleted.
    for (const QString &id : loadedIds) {
        if (kept.contains(id))
            continue;
        QCoro::Task<void> deleting
            = variation ? api.deleteVariationTemplateOption(token, id) : api.deleteAddonGroupOption(token, id);
        co_await std::move(deleting);
        if (!self)
            co_return;
    }
    if (toCreate.isEmpty())
        co_return;
    // The multipart form is used only when at least one new option has a picture.
    QCoro::Task<QList<bj::object>> creating
        = variation ? (files.isEmpty() ? api.addVariationTemplateOptions(token, ownerId, toCreate)
                                       : api.addVariationTemplateOptionsMultipart(token, ownerId, files, toCreate))
                    : (files.isEmpty() ? api.addAddonGroupOptions(token, ownerId, toCreate)
                                       : api.addAddonGroupOptionsMultipart(token, ownerId, files, toCreate));
    co_await std::move(creating);
}

// Takes one of two routes: a new picture goes with the option's map in a multipart request,
// otherwise a plain update is sent. Building the map first validates the upgrade groups for both.
QCoro::Task<void> EditTemplateModel::updateVariationOption(QString token, const EditableTemplateOption *option,
                                                           int position)
{
    TemplateApiHandler &api = TemplateApiHandler::instance();
    const QString id = option->id.trimmed();
    bj::object map = variationOptionMap(option, position);
    if (option->hasNewImage()) {
        const QList<AdminMultipartFilePart> image = templateReplacementImage(map, option);
        QCoro::Task<bj::object> updating = api.updateVariationTemplateOptionMultipart(token, map, id, image);
        co_await std::move(updating);
        co_return;
    }
    AdminApiService::VariationOptionUpdate input;
    input.attributes = option->attributes;
    input.displayOrder = option->sortOrder;
    input.name = option->nameCtrl->trimmed();
    input.optionId = id;
    input.priceDelta = optionPrice(option, position);
    // Only this route can remove the stored picture; with a new one the replacement takes its
    // place and the flag is not sent.
    input.removeImage = option->removeImage;
    // Reuses the groups already checked for the map. The key is missing when the option has none,
    // and the input then keeps its initial value.
    if (const bj::value *upgrades = map.if_contains("upgradeGroups"))
        input.upgradeGroups = upgrades->as_array();
    QCoro::Task<bj::object> updating = api.updateVariationTemplateOption(token, input);
    co_await std::move(updating);
}

// The add-on counterpart of updateVariationOption(), with the same two routes but no attributes or
// upgrade groups.
QCoro::Task<void> EditTemplateModel::updateAddonOption(QString token, const EditableTemplateOption *option,
                                                       int position)
{
    TemplateApiHandler &api = TemplateApiHandler::instance();
    const QString id = option->id.trimmed();
    const QString name = option->nameCtrl->trimmed();
    const qint64 price = optionPrice(option, position);
    if (option->hasNewImage()) {
        bj::object map = templateAddonOptionMap(name, price, option->sortOrder);
        const QList<AdminMultipartFilePart> image = templateReplacementImage(map, option);
        QCoro::Task<bj::object> updating = api.updateAddonGroupOptionMultipart(token, map, id, image);
        co_await std::move(updating);
        co_return;
    }
    // Filled by position: name, id, price, image removal, order. The values must keep the order of
    // the struct's fields.
    AdminApiService::AddonOptionUpdate input{name, id, price, option->removeImage, option->sortOrder};
    QCoro::Task<bj::object> updating = api.updateAddonGroupOption(token, input);
    co_await std::move(updating);
}
