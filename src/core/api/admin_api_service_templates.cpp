// Add-on groups and variation templates: the reusable option templates of the menu.

#include "api/admin_api_service.h"

#include "api/menu_endpoint_support.h"

using namespace menu_endpoint;

namespace {

ApiPath addonGroupsPath()
{
    return ApiPath("/api/v1/menu/addon-groups");
}

ApiPath variationTemplatesPath()
{
    return ApiPath("/api/v1/menu/variation-templates");
}

// Add-on options are active unless the editor says otherwise.
bj::object addonOptionsBody(const QList<bj::object> &options)
{
    bj::array list;
    for (bj::object option : options) {
        const bj::value *active = option.if_contains("isActive");
        if (!active || active->is_null())
            option["isActive"] = true;
        list.push_back(std::move(option));
    }
    bj::object body;
    body["options"] = std::move(list);
    return body;
}

bj::object variationOptionsBody(const QList<bj::object> &options)
{
    bj::object body;
    body["options"] = jsonArray(options);
    return body;
}

bj::object templateBody(const AdminApiService::VariationTemplateInput &input)
{
    const QString name = input.name.trimmed();
    const QString title = input.selectionTitle.trimmed();
    bj::object body;
    body["name"] = jval(name);
    body["selectionTitle"] = jval(title.isEmpty() ? name : title);
    body["description"] = jval(input.description.trimmed());
    return body;
}

} // namespace

// ---- Add-on groups ---------------------------------------------------------------------

QCoro::Task<QList<bj::object>> AdminApiService::fetchAddonGroups(QString accessToken)
{
    const QUrl url = uri(addonGroupsPath());
    QCoro::Task<HttpResponse> exchange = limited(get(url, authHeaders(accessToken)), QStringLiteral("Loading add-on groups"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to load add-on groups."));
    co_return listFrom(response, "groups");
}

QCoro::Task<bj::object> AdminApiService::createAddonGroupMultipart(QString accessToken, bj::object group,
                                                                   QList<AdminMultipartFilePart> optionImageFiles)
{
    const QUrl url = uri(addonGroupsPath());
    QCoro::Task<HttpResponse> exchange = sendMultipart(multipartOf("POST", url, bj::value(std::move(group)), optionImageFiles),
                                                       authHeaders(accessToken, {}, false));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200, 201}, QStringLiteral("Failed to create add-on group."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::updateAddonGroup(QString accessToken, AddonGroupUpdate input)
{
    bj::object body;
    body["name"] = jval(input.name.trimmed());
    body["minSelect"] = input.minSelect;
    body["maxSelect"] = input.maxSelect;
    body["sortOrder"] = input.sortOrder;
    const QUrl url = uri(addonGroupsPath().id(input.groupId));
    QCoro::Task<HttpResponse> exchange = limited(put(url, authHeaders(accessToken), bj::value(std::move(body))), QStringLiteral("Updating add-on group"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to update add-on group."));
    co_return jsonOrThrow(response);
}

QCoro::Task<void> AdminApiService::deleteAddonGroup(QString accessToken, QString groupId)
{
    const QUrl url = uri(addonGroupsPath().id(groupId));
    QCoro::Task<HttpResponse> exchange = limited(deleteRequest(url, authHeaders(accessToken)), QStringLiteral("Deleting add-on group"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {204, 200}, QStringLiteral("Failed to delete add-on group."));
}

QCoro::Task<QList<bj::object>> AdminApiService::fetchAddonGroupOptions(QString accessToken, QString groupId)
{
    const QUrl url = uri(addonGroupsPath().id(groupId).lit("options"));
    QCoro::Task<HttpResponse> exchange = limited(get(url, authHeaders(accessToken)), QStringLiteral("Loading add-on options"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to load add-on options."));
    co_return listFrom(response, "options");
}

QCoro::Task<QList<bj::object>> AdminApiService::addAddonGroupOptions(QString accessToken, QString groupId,
                                                                     QList<bj::object> options)
{
    const QUrl url = uri(addonGroupsPath().id(groupId).lit("options"));
    QCoro::Task<HttpResponse> exchange = limited(post(url, authHeaders(accessToken), bj::value(addonOptionsBody(options))),
                                                 QStringLiteral("Creating add-on options"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200, 201}, QStringLiteral("Failed to create add-on options."));
    co_return listFrom(response, "options");
}

QCoro::Task<QList<bj::object>> AdminApiService::addAddonGroupOptionsMultipart(QString accessToken, QString groupId,
                                                                              QList<AdminMultipartFilePart> optionImageFiles,
                                                                              QList<bj::object> options)
{
    const QUrl url = uri(addonGroupsPath().id(groupId).lit("options"));
    QCoro::Task<HttpResponse> exchange = sendMultipart(multipartOf("POST", url, bj::value(addonOptionsBody(options)), optionImageFiles),
                                                       authHeaders(accessToken, {}, false));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200, 201}, QStringLiteral("Failed to create add-on options."));
    co_return listFrom(response, "options");
}

QCoro::Task<bj::object> AdminApiService::updateAddonGroupOption(QString accessToken, AddonOptionUpdate input)
{
    bj::object body;
    body["name"] = jval(input.name.trimmed());
    body["priceDelta"] = input.priceDelta;
    body["sortOrder"] = input.sortOrder;
    body["isActive"] = true;
    if (input.removeImage)
        body["removeImage"] = true;
    const QUrl url = uri(addonGroupsPath().lit("options").id(input.optionId));
    QCoro::Task<HttpResponse> exchange = limited(put(url, authHeaders(accessToken), bj::value(std::move(body))), QStringLiteral("Updating add-on option"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to update add-on option."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::updateAddonGroupOptionMultipart(QString accessToken, bj::object option,
                                                                         QString optionId,
                                                                         QList<AdminMultipartFilePart> optionImageFiles)
{
    const QUrl url = uri(addonGroupsPath().lit("options").id(optionId));
    QCoro::Task<HttpResponse> exchange = sendMultipart(multipartOf("PUT", url, bj::value(std::move(option)), optionImageFiles),
                                                       authHeaders(accessToken, {}, false));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to update add-on option."));
    co_return jsonOrThrow(response);
}

QCoro::Task<void> AdminApiService::deleteAddonGroupOption(QString accessToken, QString optionId)
{
    const QUrl url = uri(addonGroupsPath().lit("options").id(optionId));
    QCoro::Task<HttpResponse> exchange = limited(deleteRequest(url, authHeaders(accessToken)), QStringLiteral("Deleting add-on option"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {204, 200}, QStringLiteral("Failed to delete add-on option."));
}

// ---- Variation templates ---------------------------------------------------------------

QCoro::Task<QList<bj::object>> AdminApiService::fetchVariationTemplates(QString accessToken)
{
    const QUrl url = uri(variationTemplatesPath());
    QCoro::Task<HttpResponse> exchange = limited(get(url, authHeaders(accessToken)), QStringLiteral("Loading variation templates"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to load variation templates."));
    co_return listFrom(response, "templates");
}

QCoro::Task<bj::object> AdminApiService::createVariationTemplate(QString accessToken, VariationTemplateInput input)
{
    const QUrl url = uri(variationTemplatesPath());
    QCoro::Task<HttpResponse> exchange = limited(post(url, authHeaders(accessToken), bj::value(templateBody(input))),
                                                 QStringLiteral("Creating variation template"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200, 201}, QStringLiteral("Failed to create variation template."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::createVariationTemplateMultipart(QString accessToken,
                                                                          bj::object variationTemplate,
                                                                          QList<AdminMultipartFilePart> optionImageFiles)
{
    const QUrl url = uri(variationTemplatesPath());
    QCoro::Task<HttpResponse> exchange = sendMultipart(multipartOf("POST", url, bj::value(std::move(variationTemplate)), optionImageFiles),
                                                       authHeaders(accessToken, {}, false));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200, 201}, QStringLiteral("Failed to create variation template."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::updateVariationTemplate(QString accessToken, QString templateId,
                                                                 VariationTemplateInput input)
{
    const QUrl url = uri(variationTemplatesPath().id(templateId));
    QCoro::Task<HttpResponse> exchange = limited(put(url, authHeaders(accessToken), bj::value(templateBody(input))),
                                                 QStringLiteral("Updating variation template"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to update variation template."));
    co_return jsonOrThrow(response);
}

QCoro::Task<void> AdminApiService::deleteVariationTemplate(QString accessToken, QString templateId)
{
    const QUrl url = uri(variationTemplatesPath().id(templateId));
    QCoro::Task<HttpResponse> exchange = limited(deleteRequest(url, authHeaders(accessToken)), QStringLiteral("Deleting variation template"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {204, 200}, QStringLiteral("Failed to delete variation template."));
}

QCoro::Task<QList<bj::object>> AdminApiService::fetchVariationTemplateOptions(QString accessToken, QString templateId)
{
    const QUrl url = uri(variationTemplatesPath().id(templateId).lit("options"));
    QCoro::Task<HttpResponse> exchange = limited(get(url, authHeaders(accessToken)), QStringLiteral("Loading variation template options"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to load variation template options."));
    co_return listFrom(response, "options");
}

QCoro::Task<QList<bj::object>> AdminApiService::addVariationTemplateOptions(QString accessToken, QString templateId,
                                                                            QList<bj::object> options)
{
    const QUrl url = uri(variationTemplatesPath().id(templateId).lit("options"));
    QCoro::Task<HttpResponse> exchange = limited(post(url, authHeaders(accessToken), bj::value(variationOptionsBody(options))),
                                                 QStringLiteral("Saving variation template options"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200, 201}, QStringLiteral("Failed to save variation template options."));
    co_return listFrom(response, "options");
}

QCoro::Task<QList<bj::object>> AdminApiService::addVariationTemplateOptionsMultipart(
    QString accessToken, QString templateId, QList<AdminMultipartFilePart> optionImageFiles, QList<bj::object> options)
{
    const QUrl url = uri(variationTemplatesPath().id(templateId).lit("options"));
    QCoro::Task<HttpResponse> exchange = sendMultipart(multipartOf("POST", url, bj::value(variationOptionsBody(options)), optionImageFiles),
                                                       authHeaders(accessToken, {}, false));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200, 201}, QStringLiteral("Failed to save variation template options."));
    co_return listFrom(response, "options");
}

QCoro::Task<bj::object> AdminApiService::updateVariationTemplateOption(QString accessToken, VariationOptionUpdate input)
{
    bj::object body;
    body["name"] = jval(input.name.trimmed());
    body["priceDelta"] = input.priceDelta;
    body["displayOrder"] = input.displayOrder;
    body["attributes"] = input.attributes;
    if (!input.upgradeGroups.empty())
        body["upgradeGroups"] = input.upgradeGroups;
    if (input.removeImage)
        body["removeImage"] = true;
    const QUrl url = uri(variationTemplatesPath().lit("options").id(input.optionId));
    QCoro::Task<HttpResponse> exchange = limited(put(url, authHeaders(accessToken), bj::value(std::move(body))), QStringLiteral("Updating variation option"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to update variation option."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::updateVariationTemplateOptionMultipart(
    QString accessToken, bj::object option, QString optionId, QList<AdminMultipartFilePart> optionImageFiles)
{
    const QUrl url = uri(variationTemplatesPath().lit("options").id(optionId));
    QCoro::Task<HttpResponse> exchange = sendMultipart(multipartOf("PUT", url, bj::value(std::move(option)), optionImageFiles),
                                                       authHeaders(accessToken, {}, false));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Failed to update variation option."));
    co_return jsonOrThrow(response);
}

QCoro::Task<void> AdminApiService::deleteVariationTemplateOption(QString accessToken, QString optionId)
{
    const QUrl url = uri(variationTemplatesPath().lit("options").id(optionId));
    QCoro::Task<HttpResponse> exchange = limited(deleteRequest(url, authHeaders(accessToken)), QStringLiteral("Deleting variation option"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {204, 200}, QStringLiteral("Failed to delete variation option."));
}
