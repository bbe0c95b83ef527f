// Add-on groups and variation templates: the reusable option templates of the menu.

#include "api/admin_api_service.h"

#include "api/menu_endpoint_support.h"

using namespace menu_endpoint;

namespace {

// Returns a fresh ApiPath by value, so each caller chains id() and lit() onto its own copy. Two
// shapes are built from it: a group's option list is id(groupId) then "options", while a single
// option is "options" then id(optionId), without its group. For group 7 the list path is
// /api/v1/menu/addon-groups/7/options.
ApiPath addonGroupsPath()
{
    return ApiPath("/api/v1/menu/addon-groups");
}

// Root for the template calls, extended in the same two shapes as addonGroupsPath(): the list of a
// template's options sits under the template id, a single option directly under "options".
ApiPath variationTemplatesPath()
{
    return ApiPath("/api/v1/menu/variation-templates");
}

// Add-on options are active unless the editor says otherwise.
bj::object addonOptionsBody(const QList<bj::object> &options)
{
    // The result is an object with one key, "options". An empty input list still yields that key,
    // with an empty array.
    bj::array list;
    // Each option is copied out of the caller's list, so setting the default and moving the object
    // into the array leave the input untouched.
    for (bj::object option : options) {
        // if_contains gives a null pointer when the key is absent, which is why the pointer is
        // tested before is_null(). An explicit false passes both tests and is sent as it is.
        const bj::value *active = option.if_contains("isActive");
        if (!active || active->is_null())
            option["isActive"] = true;
        // Must come last in the loop body: after the move, option no longer holds its fields and
        // active no longer points at anything usable.
        list.push_back(std::move(option));
    }
    bj::object body;
    body["options"] = std::move(list);
    return body;
}

// Wraps the options under "options" like addonOptionsBody(), but fills in no "isActive" default,
// so an option without that key goes out without it.
bj::object variationOptionsBody(const QList<bj::object> &options)
{
    bj::object body;
    body["options"] = jsonArray(options);
    return body;
}

// Shared by createVariationTemplate() and updateVariationTemplate(), so an update sends the same
// three fields as a create and has no way to leave one unmentioned. For the name " Size " with a
// title of two spaces, both "name" and "selectionTitle" become "Size".
bj::object templateBody(const AdminApiService::VariationTemplateInput &input)
{
    const QString name = input.name.trimmed();
    const QString title = input.selectionTitle.trimmed();
    bj::object body;
    body["name"] = jval(name);
    // Both strings are already trimmed here, so a title of blanks counts as empty and falls back
    // to the name. If the name is blank as well, the title stays empty.
    body["selectionTitle"] = jval(title.isEmpty() ? name : title);
    body["description"] = jval(input.description.trimmed());
    return body;
}

} // namespace

// ---- Add-on groups ---------------------------------------------------------------------

QCoro::Task<QList<bj::object>> AdminOptionTemplateEndpoints::fetchAddonGroups(QString accessToken)
{
    // Sets neither a method nor accepted statuses, so the defaults of EndpointRequest apply, as in
    // the other fetch methods here.
    const EndpointRequest request{.path = addonGroupsPath(),
                                  .what = QStringLiteral("Loading add-on groups"),
                                  .failureText = QStringLiteral("Failed to load add-on groups.")};
    // The last argument names the key the list is expected under in the answer. It differs by
    // endpoint: "groups" here, "templates" for variation templates and "options" for both option
    // lists.
    co_return co_await sendForListUnder(accessToken, request, "groups");
}

// Sends the group object as the caller built it: nothing is trimmed, checked or defaulted, unlike
// addonOptionsBody(). Images travel as separate parts, and no link between an image and its option
// is added here, so it has to be in the JSON and the parts already.
QCoro::Task<bj::object> AdminOptionTemplateEndpoints::createAddonGroupMultipart(QString accessToken, bj::object group,
                                                                                QList<AdminMultipartFilePart> optionImageFiles)
{
    // The request is a named local of the coroutine, so it stays alive in the coroutine frame
    // until the awaited send has finished. The same holds for each request in the methods below.
    const EndpointRequest request{.method = "POST",
                                  .path = addonGroupsPath(),
                                  .body = bj::value(std::move(group)),
                                  .accepted = {200, 201},
                                  .failureText = QStringLiteral("Failed to create add-on group."),
                                  .upload = uploadParts(optionImageFiles)};
    co_return co_await sendForObject(accessToken, request);
}

// Writes the whole set of editable fields. A number left at its default in the input is sent as 0
// and does not mean "unchanged", so callers fill in the current values first.
QCoro::Task<bj::object> AdminOptionTemplateEndpoints::updateAddonGroup(QString accessToken, AddonGroupUpdate input)
{
    bj::object body;
    body["name"] = jval(input.name.trimmed());
    body["minSelect"] = input.minSelect;
    body["maxSelect"] = input.maxSelect;
    body["sortOrder"] = input.sortOrder;
    // The group id travels in the path and is not repeated in the body.
    const EndpointRequest request{.method = "PUT",
                                  .path = addonGroupsPath().id(input.groupId),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Updating add-on group"),
                                  .failureText = QStringLiteral("Failed to update add-on group.")};
    co_return co_await sendForObject(accessToken, request);
}

// Completes without a value; a caller learns of a failure through the exception that leaves the
// awaited task.
QCoro::Task<void> AdminOptionTemplateEndpoints::deleteAddonGroup(QString accessToken, QString groupId)
{
    // Both statuses are listed because a delete may be answered with or without content. The
    // answer is not used either way.
    const EndpointRequest request{.method = "DELETE",
                                  .path = addonGroupsPath().id(groupId),
                                  .accepted = {204, 200},
                                  .what = QStringLiteral("Deleting add-on group"),
                                  .failureText = QStringLiteral("Failed to delete add-on group.")};
    co_await send(accessToken, request);
}

// Reads the options of one group, so the path needs the group id, unlike the calls that change a
// single option.
QCoro::Task<QList<bj::object>> AdminOptionTemplateEndpoints::fetchAddonGroupOptions(QString accessToken, QString groupId)
{
    const EndpointRequest request{.path = addonGroupsPath().id(groupId).lit("options"),
                                  .what = QStringLiteral("Loading add-on options"),
                                  .failureText = QStringLiteral("Failed to load add-on options.")};
    co_return co_await sendForListUnder(accessToken, request, "options");
}

// Posts all options in one request and returns the list found under "options" in the answer, not
// the list passed in.
QCoro::Task<QList<bj::object>> AdminOptionTemplateEndpoints::addAddonGroupOptions(QString accessToken, QString groupId,
                                                                                  QList<bj::object> options)
{
    // A create may be answered with 200 or 201, so both are listed; the update requests here leave
    // the accepted statuses at their default.
    const EndpointRequest request{.method = "POST",
                                  .path = addonGroupsPath().id(groupId).lit("options"),
                                  .body = bj::value(addonOptionsBody(options)),
                                  .accepted = {200, 201},
                                  .what = QStringLiteral("Creating add-on options"),
                                  .failureText = QStringLiteral("Failed to create add-on options.")};
    co_return co_await sendForListUnder(accessToken, request, "options");
}

// Builds its JSON with addonOptionsBody(), so the "isActive" default is the same as in
// addAddonGroupOptions(). The upload field is what makes the difference: the images go along in
// the same request.
QCoro::Task<QList<bj::object>> AdminOptionTemplateEndpoints::addAddonGroupOptionsMultipart(QString accessToken, QString groupId,
                                                                                           QList<AdminMultipartFilePart> optionImageFiles,
                                                                                           QList<bj::object> options)
{
    const EndpointRequest request{.method = "POST",
                                  .path = addonGroupsPath().id(groupId).lit("options"),
                                  .body = bj::value(addonOptionsBody(options)),
                                  .accepted = {200, 201},
                                  .failureText = QStringLiteral("Failed to create add-on options."),
                                  .upload = uploadParts(optionImageFiles)};
    co_return co_await sendForListUnder(accessToken, request, "options");
}

// Sends "isActive" as true each time, since AddonOptionUpdate has no field for it. To send another
// value, use updateAddonGroupOptionMultipart(), which passes the caller's object through
// unaltered.
QCoro::Task<bj::object> AdminOptionTemplateEndpoints::updateAddonGroupOption(QString accessToken, AddonOptionUpdate input)
{
    bj::object body;
    body["name"] = jval(input.name.trimmed());
    body["priceDelta"] = input.priceDelta;
    body["sortOrder"] = input.sortOrder;
    body["isActive"] = true;
    // The key is added when an image is to be removed and left out otherwise; false is not sent.
    if (input.removeImage)
        body["removeImage"] = true;
    // Option ids are addressed without their group, so the input carries no group id.
    const EndpointRequest request{.method = "PUT",
                                  .path = addonGroupsPath().lit("options").id(input.optionId),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Updating add-on option"),
                                  .failureText = QStringLiteral("Failed to update add-on option.")};
    co_return co_await sendForObject(accessToken, request);
}

// Counterpart of updateAddonGroupOption() for a new image. The option object is sent as given, so
// trimming the name and setting "isActive" or "removeImage" are up to the caller.
QCoro::Task<bj::object> AdminOptionTemplateEndpoints::updateAddonGroupOptionMultipart(QString accessToken, bj::object option,
                                                                                      QString optionId,
                                                                                      QList<AdminMultipartFilePart> optionImageFiles)
{
    const EndpointRequest request{.method = "PUT",
                                  .path = addonGroupsPath().lit("options").id(optionId),
                                  .body = bj::value(std::move(option)),
                                  .failureText = QStringLiteral("Failed to update add-on option."),
                                  .upload = uploadParts(optionImageFiles)};
    co_return co_await sendForObject(accessToken, request);
}

// Needs the option id alone; the group it belongs to is not part of the path.
QCoro::Task<void> AdminOptionTemplateEndpoints::deleteAddonGroupOption(QString accessToken, QString optionId)
{
    const EndpointRequest request{.method = "DELETE",
                                  .path = addonGroupsPath().lit("options").id(optionId),
                                  .accepted = {204, 200},
                                  .what = QStringLiteral("Deleting add-on option"),
                                  .failureText = QStringLiteral("Failed to delete add-on option.")};
    co_await send(accessToken, request);
}

// ---- Variation templates ---------------------------------------------------------------

QCoro::Task<QList<bj::object>> AdminOptionTemplateEndpoints::fetchVariationTemplates(QString accessToken)
{
    // Same pattern as fetchAddonGroups(), with the list under "templates".
    const EndpointRequest request{.path = variationTemplatesPath(),
                                  .what = QStringLiteral("Loading variation templates"),
                                  .failureText = QStringLiteral("Failed to load variation templates.")};
    co_return co_await sendForListUnder(accessToken, request, "templates");
}

// Creates the template from its three text fields. Options are not part of this body; they are
// added with addVariationTemplateOptions() and the new template's id, or sent along by the
// multipart variant if the caller puts them in its object.
QCoro::Task<bj::object> AdminOptionTemplateEndpoints::createVariationTemplate(QString accessToken, VariationTemplateInput input)
{
    const EndpointRequest request{.method = "POST",
                                  .path = variationTemplatesPath(),
                                  .body = bj::value(templateBody(input)),
                                  .accepted = {200, 201},
                                  .what = QStringLiteral("Creating variation template"),
                                  .failureText = QStringLiteral("Failed to create variation template.")};
    co_return co_await sendForObject(accessToken, request);
}

// Takes the finished JSON object and bypasses templateBody(), so the fallback from a blank title
// to the name does not happen here. A caller who wants it has to fill in "selectionTitle".
QCoro::Task<bj::object> AdminOptionTemplateEndpoints::createVariationTemplateMultipart(QString accessToken,
                                                                                       bj::object variationTemplate,
                                                                                       QList<AdminMultipartFilePart> optionImageFiles)
{
    const EndpointRequest request{.method = "POST",
                                  .path = variationTemplatesPath(),
                                  .body = bj::value(std::move(variationTemplate)),
                                  .accepted = {200, 201},
                                  .failureText = QStringLiteral("Failed to create variation template."),
                                  .upload = uploadParts(optionImageFiles)};
    co_return co_await sendForObject(accessToken, request);
}

// Replaces name, title and description together. A blank title in the input is sent as the name,
// so an earlier title is not kept by leaving the field empty.
QCoro::Task<bj::object> AdminOptionTemplateEndpoints::updateVariationTemplate(QString accessToken, QString templateId,
                                                                              VariationTemplateInput input)
{
    const EndpointRequest request{.method = "PUT",
                                  .path = variationTemplatesPath().id(templateId),
                                  .body = bj::value(templateBody(input)),
                                  .what = QStringLiteral("Updating variation template"),
                                  .failureText = QStringLiteral("Failed to update variation template.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<void> AdminOptionTemplateEndpoints::deleteVariationTemplate(QString accessToken, QString templateId)
{
    const EndpointRequest request{.method = "DELETE",
                                  .path = variationTemplatesPath().id(templateId),
                                  .accepted = {204, 200},
                                  .what = QStringLiteral("Deleting variation template"),
                                  .failureText = QStringLiteral("Failed to delete variation template.")};
    co_await send(accessToken, request);
}

// Returns the options of one template, taken from "options" in the answer.
QCoro::Task<QList<bj::object>> AdminOptionTemplateEndpoints::fetchVariationTemplateOptions(QString accessToken, QString templateId)
{
    const EndpointRequest request{.path = variationTemplatesPath().id(templateId).lit("options"),
                                  .what = QStringLiteral("Loading variation template options"),
                                  .failureText = QStringLiteral("Failed to load variation template options.")};
    co_return co_await sendForListUnder(accessToken, request, "options");
}

// Appends through a POST on the template's option list. The options go out as given, with no
// "isActive" added.
QCoro::Task<QList<bj::object>> AdminOptionTemplateEndpoints::addVariationTemplateOptions(QString accessToken, QString templateId,
                                                                                         QList<bj::object> options)
{
    const EndpointRequest request{.method = "POST",
                                  .path = variationTemplatesPath().id(templateId).lit("options"),
                                  .body = bj::value(variationOptionsBody(options)),
                                  .accepted = {200, 201},
                                  .what = QStringLiteral("Saving variation template options"),
                                  .failureText = QStringLiteral("Failed to save variation template options.")};
    co_return co_await sendForListUnder(accessToken, request, "options");
}

// Same path and JSON as addVariationTemplateOptions(), with the image files attached to the
// request.
QCoro::Task<QList<bj::object>> AdminOptionTemplateEndpoints::addVariationTemplateOptionsMultipart(
    QString accessToken, QString templateId, QList<AdminMultipartFilePart> optionImageFiles, QList<bj::object> options)
{
    const EndpointRequest request{.method = "POST",
                                  .path = variationTemplatesPath().id(templateId).lit("options"),
                                  .body = bj::value(variationOptionsBody(options)),
                                  .accepted = {200, 201},
                                  .failureText = QStringLiteral("Failed to save variation template options."),
                                  .upload = uploadParts(optionImageFiles)};
    co_return co_await sendForListUnder(accessToken, request, "options");
}

// Name, price, order and attributes are in each request; upgrade groups and image removal are
// added under a condition. Callers therefore supply the current value of the first four even when
// one of them changes.
QCoro::Task<bj::object> AdminOptionTemplateEndpoints::updateVariationTemplateOption(QString accessToken, VariationOptionUpdate input)
{
    bj::object body;
    body["name"] = jval(input.name.trimmed());
    body["priceDelta"] = input.priceDelta;
    body["displayOrder"] = input.displayOrder;
    // The key is present even for a null value, so null reaches the server as an explicit null and
    // not as a missing field.
    body["attributes"] = input.attributes;
    // An empty array leaves the key out, so this method cannot send an empty list of upgrade
    // groups. The multipart variant sends what its object holds.
    if (!input.upgradeGroups.empty())
        body["upgradeGroups"] = input.upgradeGroups;
    if (input.removeImage)
        body["removeImage"] = true;
    const EndpointRequest request{.method = "PUT",
                                  .path = variationTemplatesPath().lit("options").id(input.optionId),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Updating variation option"),
                                  .failureText = QStringLiteral("Failed to update variation option.")};
    co_return co_await sendForObject(accessToken, request);
}

// Sends the option object untouched together with the images; the conditions for "upgradeGroups"
// and "removeImage" in updateVariationTemplateOption() do not apply.
QCoro::Task<bj::object> AdminOptionTemplateEndpoints::updateVariationTemplateOptionMultipart(
    QString accessToken, bj::object option, QString optionId, QList<AdminMultipartFilePart> optionImageFiles)
{
    const EndpointRequest request{.method = "PUT",
                                  .path = variationTemplatesPath().lit("options").id(optionId),
                                  .body = bj::value(std::move(option)),
                                  .failureText = QStringLiteral("Failed to update variation option."),
                                  .upload = uploadParts(optionImageFiles)};
    co_return co_await sendForObject(accessToken, request);
}

// Addresses the option directly, without its template, and accepts the same two statuses as the
// other deletes.
QCoro::Task<void> AdminOptionTemplateEndpoints::deleteVariationTemplateOption(QString accessToken, QString optionId)
{
    const EndpointRequest request{.method = "DELETE",
                                  .path = variationTemplatesPath().lit("options").id(optionId),
                                  .accepted = {204, 200},
                                  .what = QStringLiteral("Deleting variation option"),
                                  .failureText = QStringLiteral("Failed to delete variation option.")};
    co_await send(accessToken, request);
}
