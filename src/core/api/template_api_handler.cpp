/*
 * Gives template reads and writes one route to the admin API service, and splits them by what
 * happens afterwards. A read returns the service's task untouched. A write passes the service's
 * task through announcedMenuWrite, which keeps the result type, so callers await both kinds alike.
 * No method here awaits anything or keeps state; arguments are moved straight into the service
 * call. A new write must be wrapped in the same way, or the rest of the program is not told that
 * the menu changed.
 */
#include "api/template_api_handler.h"
#include "api/admin_api_service.h"

#include "api/menu_write_events.h"

namespace {

// Looks the service up on each call, so this file holds no reference of its own and every method
// below reaches the same object.
AdminApiService &templateApi()
{
    return AdminApiService::instance();
}

} // namespace

// Function-local static: built on the first call, with initialisation that C++ guarantees to run
// once even when threads race for it.
TemplateApiHandler &TemplateApiHandler::instance()
{
    static TemplateApiHandler handler;
    return handler;
}

// The four reads go straight to the service. Wrapping one in announcedMenuWrite would report a
// menu change that never took place.
QCoro::Task<QList<bj::object>> TemplateApiHandler::fetchAddonGroups(QString accessToken)
{
    return templateApi().fetchAddonGroups(std::move(accessToken));
}

QCoro::Task<QList<bj::object>> TemplateApiHandler::fetchAddonGroupOptions(QString accessToken, QString groupId)
{
    return templateApi().fetchAddonGroupOptions(std::move(accessToken), std::move(groupId));
}

// Variation templates follow the same split as add-on groups: both the list and the options of one
// template are unannounced reads.
QCoro::Task<QList<bj::object>> TemplateApiHandler::fetchVariationTemplates(QString accessToken)
{
    return templateApi().fetchVariationTemplates(std::move(accessToken));
}

QCoro::Task<QList<bj::object>> TemplateApiHandler::fetchVariationTemplateOptions(QString accessToken, QString templateId)
{
    return templateApi().fetchVariationTemplateOptions(std::move(accessToken), std::move(templateId));
}

// The service's task is the argument of announcedMenuWrite, so the announcement depends on how
// that task ends and not on the call having been made. Awaiting the returned task yields the
// created group's object as the service gave it.
QCoro::Task<bj::object> TemplateApiHandler::createAddonGroupMultipart(QString accessToken, bj::object group, QList<AdminMultipartFilePart> files)
{
    return announcedMenuWrite(templateApi().createAddonGroupMultipart(std::move(accessToken), std::move(group), std::move(files)));
}

QCoro::Task<bj::object> TemplateApiHandler::updateAddonGroup(QString accessToken, Api::AddonGroupUpdate input)
{
    return announcedMenuWrite(templateApi().updateAddonGroup(std::move(accessToken), std::move(input)));
}

// One call carries the whole list of options, so adding five options goes through
// announcedMenuWrite once, not five times.
QCoro::Task<QList<bj::object>> TemplateApiHandler::addAddonGroupOptions(QString accessToken, QString groupId, QList<bj::object> options)
{
    return announcedMenuWrite(templateApi().addAddonGroupOptions(std::move(accessToken), std::move(groupId), std::move(options)));
}

// Takes the files before the options, and hands them to the service in that same order.
QCoro::Task<QList<bj::object>> TemplateApiHandler::addAddonGroupOptionsMultipart(QString accessToken, QString groupId, QList<AdminMultipartFilePart> files, QList<bj::object> options)
{
    return announcedMenuWrite(templateApi().addAddonGroupOptionsMultipart(std::move(accessToken), std::move(groupId), std::move(files), std::move(options)));
}

QCoro::Task<bj::object> TemplateApiHandler::updateAddonGroupOption(QString accessToken, Api::AddonOptionUpdate input)
{
    return announcedMenuWrite(templateApi().updateAddonGroupOption(std::move(accessToken), std::move(input)));
}

// The option's body and its id travel as separate arguments here, whereas updateAddonGroupOption
// passes a single input.
QCoro::Task<bj::object> TemplateApiHandler::updateAddonGroupOptionMultipart(QString accessToken, bj::object option, QString optionId, QList<AdminMultipartFilePart> files)
{
    return announcedMenuWrite(templateApi().updateAddonGroupOptionMultipart(std::move(accessToken), std::move(option), std::move(optionId), std::move(files)));
}

QCoro::Task<bj::object> TemplateApiHandler::createVariationTemplate(QString accessToken, Api::VariationTemplateInput input)
{
    return announcedMenuWrite(templateApi().createVariationTemplate(std::move(accessToken), std::move(input)));
}

QCoro::Task<bj::object> TemplateApiHandler::createVariationTemplateMultipart(QString accessToken, bj::object tmpl, QList<AdminMultipartFilePart> files)
{
    return announcedMenuWrite(templateApi().createVariationTemplateMultipart(std::move(accessToken), std::move(tmpl), std::move(files)));
}

// The template id is an argument beside the input, because the input type is the one
// createVariationTemplate uses too, where no id is passed.
QCoro::Task<bj::object> TemplateApiHandler::updateVariationTemplate(QString accessToken, QString templateId, Api::VariationTemplateInput input)
{
    return announcedMenuWrite(templateApi().updateVariationTemplate(std::move(accessToken), std::move(templateId), std::move(input)));
}

QCoro::Task<QList<bj::object>> TemplateApiHandler::addVariationTemplateOptions(QString accessToken, QString templateId, QList<bj::object> options)
{
    return announcedMenuWrite(templateApi().addVariationTemplateOptions(std::move(accessToken), std::move(templateId), std::move(options)));
}

QCoro::Task<QList<bj::object>> TemplateApiHandler::addVariationTemplateOptionsMultipart(QString accessToken, QString templateId, QList<AdminMultipartFilePart> files, QList<bj::object> options)
{
    return announcedMenuWrite(templateApi().addVariationTemplateOptionsMultipart(std::move(accessToken), std::move(templateId), std::move(files), std::move(options)));
}

QCoro::Task<bj::object> TemplateApiHandler::updateVariationTemplateOption(QString accessToken, Api::VariationOptionUpdate input)
{
    return announcedMenuWrite(templateApi().updateVariationTemplateOption(std::move(accessToken), std::move(input)));
}

QCoro::Task<bj::object> TemplateApiHandler::updateVariationTemplateOptionMultipart(QString accessToken, bj::object option, QString optionId, QList<AdminMultipartFilePart> files)
{
    return announcedMenuWrite(templateApi().updateVariationTemplateOptionMultipart(std::move(accessToken), std::move(option), std::move(optionId), std::move(files)));
}

// The deletes have no result to hand back, yet still go through announcedMenuWrite: a removed
// template changes the menu as much as an edited one.
QCoro::Task<void> TemplateApiHandler::deleteAddonGroup(QString accessToken, QString groupId)
{
    return announcedMenuWrite(templateApi().deleteAddonGroup(std::move(accessToken), std::move(groupId)));
}

QCoro::Task<void> TemplateApiHandler::deleteAddonGroupOption(QString accessToken, QString optionId)
{
    return announcedMenuWrite(templateApi().deleteAddonGroupOption(std::move(accessToken), std::move(optionId)));
}

QCoro::Task<void> TemplateApiHandler::deleteVariationTemplate(QString accessToken, QString templateId)
{
    return announcedMenuWrite(templateApi().deleteVariationTemplate(std::move(accessToken), std::move(templateId)));
}

// Takes only the option's id; the template it belongs to is not asked for.
QCoro::Task<void> TemplateApiHandler::deleteVariationTemplateOption(QString accessToken, QString optionId)
{
    return announcedMenuWrite(templateApi().deleteVariationTemplateOption(std::move(accessToken), std::move(optionId)));
}
