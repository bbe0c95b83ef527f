/*
 * Offers callers one object for working with add-on group templates and variation templates, with
 * every call returning a QCoro task to be awaited for the result. The two families run in
 * parallel: list the templates, list one template's options, then create, change, extend or delete
 * them. Methods ending in Multipart take file parts along with JSON objects, while the others take
 * typed inputs, ids or plain JSON lists. Each call needs the access token passed in, as none is
 * kept between calls.
 */
#pragma once

#include "app_export.h"
#include "api/admin_api_service.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QString>

// Add-on group templates and variation templates as the item editor and the template screens
// reach them. Stateless. Each of the 17 writes raises MenuWriteEvents (the catalog refresh
// service marks the change) once it succeeded, since templates feed menu items' option groups;
// the 4 reads and every failure signal nothing.
class APP_EXPORT TemplateApiHandler
{
public:
    using Api = AdminApiService;

    // The constructor is private, so callers start from this shared object.
    static TemplateApiHandler &instance();

    // Lists the groups; the id of one of them is what fetchAddonGroupOptions needs.
    QCoro::Task<QList<bj::object>> fetchAddonGroups(QString accessToken);
    QCoro::Task<QList<bj::object>> fetchAddonGroupOptions(QString accessToken, QString groupId);
    // Lists the templates; fetchVariationTemplateOptions then reads the options of one by its id.
    QCoro::Task<QList<bj::object>> fetchVariationTemplates(QString accessToken);
    QCoro::Task<QList<bj::object>> fetchVariationTemplateOptions(QString accessToken, QString templateId);

    // The one way to create an add-on group here; variation templates also have a create without
    // files.
    QCoro::Task<bj::object> createAddonGroupMultipart(QString accessToken, bj::object group,
                                                      QList<AdminMultipartFilePart> files);
    // Takes no group id beside the input, unlike updateVariationTemplate.
    QCoro::Task<bj::object> updateAddonGroup(QString accessToken, Api::AddonGroupUpdate input);
    // Token and id are both QString, so swapping them still compiles; the token comes first in
    // every method.
    QCoro::Task<void> deleteAddonGroup(QString accessToken, QString groupId);
    QCoro::Task<QList<bj::object>> addAddonGroupOptions(QString accessToken, QString groupId, QList<bj::object> options);
    // Files come before the options here, but last in the create and update methods that take
    // files.
    QCoro::Task<QList<bj::object>> addAddonGroupOptionsMultipart(QString accessToken, QString groupId,
                                                                 QList<AdminMultipartFilePart> files,
                                                                 QList<bj::object> options);
    QCoro::Task<bj::object> updateAddonGroupOption(QString accessToken, Api::AddonOptionUpdate input);
    // The body comes before the id, the reverse of the usual id-first order.
    QCoro::Task<bj::object> updateAddonGroupOptionMultipart(QString accessToken, bj::object option, QString optionId,
                                                            QList<AdminMultipartFilePart> files);
    QCoro::Task<void> deleteAddonGroupOption(QString accessToken, QString optionId);

    // Shares its input type with updateVariationTemplate, so a change to that type touches both
    // calls.
    QCoro::Task<bj::object> createVariationTemplate(QString accessToken, Api::VariationTemplateInput input);
    QCoro::Task<bj::object> createVariationTemplateMultipart(QString accessToken, bj::object tmpl,
                                                             QList<AdminMultipartFilePart> files);
    QCoro::Task<bj::object> updateVariationTemplate(QString accessToken, QString templateId,
                                                    Api::VariationTemplateInput input);
    QCoro::Task<void> deleteVariationTemplate(QString accessToken, QString templateId);
    // Adds to an existing template, named by its id.
    QCoro::Task<QList<bj::object>> addVariationTemplateOptions(QString accessToken, QString templateId,
                                                               QList<bj::object> options);
    QCoro::Task<QList<bj::object>> addVariationTemplateOptionsMultipart(QString accessToken, QString templateId,
                                                                        QList<AdminMultipartFilePart> files,
                                                                        QList<bj::object> options);
    QCoro::Task<bj::object> updateVariationTemplateOption(QString accessToken, Api::VariationOptionUpdate input);
    QCoro::Task<bj::object> updateVariationTemplateOptionMultipart(QString accessToken, bj::object option,
                                                                   QString optionId,
                                                                   QList<AdminMultipartFilePart> files);
    // Needs the option's own id, not the template's.
    QCoro::Task<void> deleteVariationTemplateOption(QString accessToken, QString optionId);

private:
    TemplateApiHandler() = default;
};
