/*
 * Declares awaitable calls that read, create, change and delete reusable menu options over the
 * admin HTTP API. Two families share one layout: a parent (add-on group or variation template) and
 * the options below it. Plain calls build their JSON from a small input struct or a list of
 * options, while the multipart ones add image files to the request. Lists come back as JSON
 * objects, and a failed call ends in an exception from the awaited task. The class holds no state
 * of its own, and the access token is passed to each call.
 */
#pragma once

// Add-on groups and variation templates (definitions in admin_api_service_templates.cpp).
// Ids go into the path as one encoded segment each. JSON exchanges have a 30 s limit, uploads
// only the transport's own. These methods never signal a menu change: the facades do, after a
// write succeeded.

#include "api/admin_api_core.h"

// Inherits AdminApiCore virtually, so a service that combines several endpoint classes holds one
// shared core and not one per class.
class APP_EXPORT AdminOptionTemplateEndpoints : public virtual AdminApiCore
{
public:
    // Add-on groups.
    QCoro::Task<QList<bj::object>> fetchAddonGroups(QString accessToken);
    // Arguments are taken by value, here and below, because a coroutine can outlive the expression
    // that started it; a reference could dangle after the first suspension.
    QCoro::Task<bj::object> createAddonGroupMultipart(QString accessToken, bj::object group,
                                                      QList<AdminMultipartFilePart> optionImageFiles);
    // Input of updateAddonGroup(): groupId selects the path, the other fields all go into the
    // body, defaults included.
    struct AddonGroupUpdate {
        QString groupId;
        qint64 maxSelect = 0;
        qint64 minSelect = 0;
        QString name;
        qint64 sortOrder = 0;
    };
    QCoro::Task<bj::object> updateAddonGroup(QString accessToken, AddonGroupUpdate input);
    QCoro::Task<void> deleteAddonGroup(QString accessToken, QString groupId);
    // Needs an existing group's id; the options are not delivered through the group input struct.
    QCoro::Task<QList<bj::object>> fetchAddonGroupOptions(QString accessToken, QString groupId);
    // Options without "isActive" (or with null) are sent active.
    QCoro::Task<QList<bj::object>> addAddonGroupOptions(QString accessToken, QString groupId,
                                                        QList<bj::object> options);
    QCoro::Task<QList<bj::object>> addAddonGroupOptionsMultipart(QString accessToken, QString groupId,
                                                                 QList<AdminMultipartFilePart> optionImageFiles,
                                                                 QList<bj::object> options);
    // Input of updateAddonGroupOption(). It has no group id, since the option id alone forms the
    // path, and no active flag.
    struct AddonOptionUpdate {
        QString name;
        QString optionId;
        qint64 priceDelta = 0;
        // Sent when true and left out when false.
        bool removeImage = false;
        qint64 sortOrder = 0;
    };
    QCoro::Task<bj::object> updateAddonGroupOption(QString accessToken, AddonOptionUpdate input);
    QCoro::Task<bj::object> updateAddonGroupOptionMultipart(QString accessToken, bj::object option, QString optionId,
                                                            QList<AdminMultipartFilePart> optionImageFiles);
    QCoro::Task<void> deleteAddonGroupOption(QString accessToken, QString optionId);

    // Variation templates.
    struct VariationTemplateInput {
        // Sent trimmed, also when it is blank.
        QString description;
        QString name;
        QString selectionTitle; // blank: the name
    };
    QCoro::Task<QList<bj::object>> fetchVariationTemplates(QString accessToken);
    QCoro::Task<bj::object> createVariationTemplate(QString accessToken, VariationTemplateInput input);
    // Sends the object as given, so the title fallback of VariationTemplateInput does not apply.
    QCoro::Task<bj::object> createVariationTemplateMultipart(QString accessToken, bj::object variationTemplate,
                                                             QList<AdminMultipartFilePart> optionImageFiles);
    QCoro::Task<bj::object> updateVariationTemplate(QString accessToken, QString templateId,
                                                    VariationTemplateInput input);
    QCoro::Task<void> deleteVariationTemplate(QString accessToken, QString templateId);
    QCoro::Task<QList<bj::object>> fetchVariationTemplateOptions(QString accessToken, QString templateId);
    QCoro::Task<QList<bj::object>> addVariationTemplateOptions(QString accessToken, QString templateId,
                                                               QList<bj::object> options);
    QCoro::Task<QList<bj::object>> addVariationTemplateOptionsMultipart(QString accessToken, QString templateId,
                                                                        QList<AdminMultipartFilePart> optionImageFiles,
                                                                        QList<bj::object> options);
    // Input of updateVariationTemplateOption(): optionId goes into the path, the rest into the
    // body.
    struct VariationOptionUpdate {
        bj::value attributes; // sent as given, null included
        qint64 displayOrder = 0;
        QString name;
        QString optionId;
        qint64 priceDelta = 0;
        bool removeImage = false;
        bj::array upgradeGroups; // sent only when not empty
    };
    QCoro::Task<bj::object> updateVariationTemplateOption(QString accessToken, VariationOptionUpdate input);
    QCoro::Task<bj::object> updateVariationTemplateOptionMultipart(QString accessToken, bj::object option,
                                                                   QString optionId,
                                                                   QList<AdminMultipartFilePart> optionImageFiles);
    QCoro::Task<void> deleteVariationTemplateOption(QString accessToken, QString optionId);

protected:
    // Protected, so the class can be created just as a base of another class.
    AdminOptionTemplateEndpoints() = default;
};
