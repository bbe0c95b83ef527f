/*
 * Calls the marketing endpoints one case at a time and checks that the replies can be read by the
 * same helpers the screens use for keys, subtitles, badges and times. Each case is a row holding a
 * name, a role and a function that receives a Probe. Requests go to the shared engagement service,
 * p.run turns them into plain results, and the probe's check methods then judge those. The
 * functions capture nothing, so rows share no variables, and what passes between them can only
 * pass through the backend. Several rows write, and inside a row the steps depend on their order
 * because ids come from earlier replies.
 */
#include "contract/contract.h"
#include "support/test_registry.h"

#include "screen_models/customer_notifications/customer_notifications_model.h"
#include "screen_models/customer_notifications/notification_delivery.h"
#include "screen_models/meta_marketing/meta_marketing_model.h"
#include "screen_models/notification_presets/notification_presets_model.h"
#include "services/marketing/broadcast_notification_service.h"
#include "services/marketing/customer_engagement_service.h"

#include <QTest>

using namespace contract;

namespace {

// Returns a reference to the service's single instance, so every row works with the same object
// and nothing is set up here.
CustomerEngagementService &marketingContract()
{
    return CustomerEngagementService::instance();
}

// Asks the backend again on every call, so a row sees the presets as they are at that moment and
// not a list kept from another row.
QList<bj::object> marketingContractPresets(Probe &p)
{
    const bj::object reply = p.run(marketingContract().object(QStringLiteral("GET"), ApiPath("admin/notifications/presets")));
    return objectsAt(reply, "presets");
}

// Serves both the create and the update request. Two bodies built here differ in the name alone,
// which is why the name is what the update is judged by.
bj::object marketingContractPresetBody(const QString &name)
{
    // The single day is still wrapped in an array, so daysOfWeek goes out as a list. The schedule
    // describes Fridays at 11:30 but is sent with enabled set to false.
    bj::object schedule{{"frequency", "WEEKLY"}, {"time", "11:30"}, {"daysOfWeek", bj::array{"FRIDAY"}}, {"enabled", false}};
    bj::object body;
    body["name"] = jstr(name);
    body["title"] = "Contract title";
    body["text"] = "Made by the contract test.";
    body["deliveryMode"] = "INBOX_ONLY";
    schedule["timezone"] = "Asia/Karachi";
    // The schedule is moved into the body, so every field, the timezone included, has to be set
    // before this line. Anything added to the local object afterwards would not reach the request.
    body["schedule"] = std::move(schedule);
    return body;
}

} // namespace

// Customer engagement: broadcasts, notification presets with their deliveries, the WhatsApp
// button, branch headlines, brand preparation times and the Meta settings and insights.
class MarketingContractTest : public ContractTest
{
    Q_OBJECT
protected:
    // Builds the whole table anew on each call. Rows run as the owner except the branch headline,
    // which runs as a manager.
    QList<Row> rows() const override
    {
        return {
            {QStringLiteral("notification broadcasts"), Role::owner,
             [](Probe &p) {
                 // Only the page asked for here is examined, at most 20 records if the size is
                 // honoured, not the whole history.
                 FormQuery query;
                 query.add(u"page", u"0");
                 query.add(u"size", u"20");
                 // The third argument is the body, as the POST and PUT rows show, so a GET with a
                 // query passes std::nullopt there to reach the fourth.
                 const bj::object reply = p.run(marketingContract().object(QStringLiteral("GET"), ApiPath("admin/notifications/broadcasts"), std::nullopt, query));
                 const QList<bj::object> records = objectsAt(reply, "broadcasts");
                 p.some(records, QStringLiteral("broadcasts"));
                 for (const bj::object &record : records) {
                     p.text(BroadcastHistoryModel::keyOf(record), QStringLiteral("broadcast id"));
                     p.text(textAt(record, "title"), QStringLiteral("broadcast title"));
                     // The audience and the badges are both worked out from the raw record by this
                     // helper. The record's title is put in front of each message so that a
                     // failure points to one broadcast.
                     const NotificationDeliverySummary summary = notificationDeliverySummary(record);
                     p.text(summary.audience, textAt(record, "title") + QStringLiteral(" audience"));
                     p.some(summary.badges, textAt(record, "title") + QStringLiteral(" delivery badges"));
                     // if_contains gives a null pointer when the key is missing, so a record
                     // without a time reaches the helper as null instead of raising an exception
                     // here.
                     p.text(broadcastCreatedText(record.if_contains("createdAt")), textAt(record, "title") + QStringLiteral(" time"));
                 }
             }},
            {QStringLiteral("notification broadcast by id"), Role::owner,
             [](Probe &p) {
                 FormQuery query;
                 query.add(u"page", u"0");
                 query.add(u"size", u"20");
                 const QList<bj::object> records = objectsAt(
                     p.run(marketingContract().object(QStringLiteral("GET"), ApiPath("admin/notifications/broadcasts"), std::nullopt, query)), "broadcasts");
                 p.some(records, QStringLiteral("broadcasts"));
                 // first() must not be called on an empty list, so the row ends here once the
                 // empty list has been put to p.some.
                 if (records.isEmpty())
                     return;
                 const QString id = textAt(records.first(), "notificationId");
                 // The id comes from the list just read, so the row needs no fixed broadcast in
                 // the backend. The single record must carry the same notificationId as the list
                 // entry.
                 const bj::object one = p.run(marketingContract().object(QStringLiteral("GET"), ApiPath("admin/notifications/broadcasts").id(id)));
                 p.same(textAt(one, "notificationId"), id, QStringLiteral("broadcast"));
             }},
            {QStringLiteral("notification broadcast send"), Role::owner,
             [](Probe &p) {
                 // This creates a broadcast that the row does not withdraw afterwards, so it can
                 // show up in later reads of the list.
                 const bj::object sent = p.run(BroadcastNotificationService::instance().sendMessage(
                     QStringLiteral("Contract"), QStringLiteral("Made by the contract test."), QStringLiteral("INBOX_ONLY")));
                 // The reply is read with the same keyOf as the records of the list, so both must
                 // carry the id in a form that helper understands.
                 p.text(BroadcastHistoryModel::keyOf(sent), QStringLiteral("broadcast id"));
             }},
            {QStringLiteral("notification presets"), Role::owner,
             [](Probe &p) {
                 const QList<bj::object> presets = marketingContractPresets(p);
                 p.some(presets, QStringLiteral("presets"));
                 for (const bj::object &preset : presets) {
                     p.text(notification_presets::idOf(preset), QStringLiteral("preset id"));
                     p.text(notification_presets::subtitle(preset), textAt(preset, "name") + QStringLiteral(" subtitle"));
                 }
             }},
            {QStringLiteral("notification preset create + update + delete"), Role::owner,
             [](Probe &p) {
                 // The order of the three requests matters: the id exists only after the POST, and
                 // both the PUT and the DELETE address the preset by it.
                 const bj::object created = p.run(marketingContract().object(QStringLiteral("POST"), ApiPath("admin/notifications/presets"),
                                                                             marketingContractPresetBody(QStringLiteral("Contract preset"))));
                 const QString id = notification_presets::idOf(created);
                 p.text(id, QStringLiteral("new preset id"));
                 // The PUT sends the complete body again, not just the changed name.
                 const bj::object updated = p.run(marketingContract().object(QStringLiteral("PUT"), ApiPath("admin/notifications/presets").id(id),
                                                                             marketingContractPresetBody(QStringLiteral("Contract preset 2"))));
                 p.same(textAt(updated, "name"), QStringLiteral("Contract preset 2"), QStringLiteral("name"));
                 // Removes the preset made above, so a complete run leaves the preset list as it
                 // was. request() yields an optional value, so the reply need not be a JSON
                 // object.
                 p.run(marketingContract().request(QStringLiteral("DELETE"), ApiPath("admin/notifications/presets").id(id)));
             }},
            {QStringLiteral("notification preset send + deliveries"), Role::owner,
             [](Probe &p) {
                 const QList<bj::object> presets = marketingContractPresets(p);
                 p.some(presets, QStringLiteral("presets"));
                 // Guards the first() below, which has no element to return when the list is
                 // empty.
                 if (presets.isEmpty())
                     return;
                 const QString id = notification_presets::idOf(presets.first());
                 // The send comes before the deliveries are read, so the list fetched next can
                 // include this one.
                 const bj::object sent = p.run(marketingContract().sendPreset(id, QStringLiteral("INBOX_ONLY")));
                 p.check(!sent.empty(), QStringLiteral("no send answer"));
                 FormQuery query;
                 query.add(u"limit", u"20");
                 // request() is used here and not object() because the reply may be a bare array
                 // as well as an object, and the code below has to tell them apart.
                 const std::optional<bj::value> reply = p.run(marketingContract().request(
                     QStringLiteral("GET"), ApiPath("admin/notifications/presets").id(id).lit("deliveries"), std::nullopt, query));
                 QList<bj::object> deliveries;
                 // Two shapes are accepted: a bare array, or an object with the array under
                 // "deliveries". In a bare array an entry that is not an object becomes an empty
                 // one, so [{"id":"a"}, 5] gives two deliveries, the second without a status. With
                 // no value, or any other type, the list stays empty and p.some gets that.
                 if (reply && reply->is_array()) {
                     for (const bj::value &entry : reply->get_array())
                         deliveries.append(entry.is_object() ? entry.get_object() : bj::object());
                 } else if (reply && reply->is_object()) {
                     deliveries = objectsAt(reply->get_object(), "deliveries");
                 }
                 p.some(deliveries, QStringLiteral("deliveries"));
                 for (const bj::object &delivery : deliveries) {
                     // pending() takes a pointer to a JSON value while the loop holds an object.
                     // This copy lives until the end of the pass, so the pointer stays valid
                     // during the call.
                     const bj::value holder(delivery);
                     p.text(notification_presets::status(delivery.if_contains("status")), QStringLiteral("delivery status"));
                     // Only deliveries still pending are fetched one by one. If none is pending,
                     // the single-delivery endpoint is not called in this row.
                     if (notification_presets::pending(&holder)) {
                         const bj::object one = p.run(marketingContract().object(
                             QStringLiteral("GET"), ApiPath("admin/notifications/preset-deliveries").id(textAt(delivery, "id"))));
                         p.same(textAt(one, "id"), textAt(delivery, "id"), QStringLiteral("delivery"));
                     }
                 }
             }},
            {QStringLiteral("WhatsApp button (read and write)"), Role::owner,
             [](Probe &p) {
                 const bj::object button = p.run(marketingContract().object(QStringLiteral("GET"), ApiPath("admin/customer-app-settings/whatsapp-button")));
                 p.text(textAt(button, "whatsappNumber"), QStringLiteral("number"));
                 // Tests that the key is present, not its value, because a button that is switched
                 // off is a valid answer.
                 p.check(button.contains("enabled"), QStringLiteral("no switch"));
                 // Sends back exactly what was read, so the write is exercised without changing
                 // the setting.
                 const bj::object saved = p.run(marketingContract().object(QStringLiteral("PUT"), ApiPath("admin/customer-app-settings/whatsapp-button"), button));
                 p.same(textAt(saved, "whatsappNumber"), textAt(button, "whatsappNumber"), QStringLiteral("saved number"));
             }},
            {QStringLiteral("branch headline (read and write)"), Role::manager,
             [](Probe &p) {
                 const bj::object headline = p.run(marketingContract().headline(kDemoGulberg));
                 // The text may sit in a nested "headline" object or directly in the reply. A null
                 // pointer selects the reply itself, and the same choice is made for the write, so
                 // the same object is sent back.
                 const bj::object *shown = objectAt(headline, "headline");
                 p.text(textAt(shown ? *shown : headline, "text"), QStringLiteral("headline text"));
                 const bj::object saved = p.run(marketingContract().headline(kDemoGulberg, shown ? *shown : headline));
                 p.check(!saved.empty(), QStringLiteral("no saved headline"));
             }},
            {QStringLiteral("brand preparation time (read and write)"), Role::owner,
             [](Probe &p) {
                 const bj::object brand = p.run(marketingContract().object(QStringLiteral("GET"), ApiPath("menu/brands").id(kPotBrand)));
                 const bj::object *range = objectAt(brand, "standardPreparationTime");
                 // The pointer is tested first, and && stops there when it is null, so a brand
                 // without a range fails the check and is never dereferenced.
                 p.check(range && integerAt(*range, "minMinutes") > 0, QStringLiteral("no preparation time"));
                 // Writes the fixed figures 25 and 40, not the ones just read, and does not put
                 // the old ones back.
                 const bj::object saved = p.run(marketingContract().preparation(kPotBrand, 25, 40));
                 p.check(!saved.empty(), QStringLiteral("no saved brand"));
             }},
            {QStringLiteral("Meta settings, actions and insights"), Role::owner,
             [](Probe &p) {
                 const bj::object settings = p.run(marketingContract().object(QStringLiteral("GET"), ApiPath("admin/marketing/meta")));
                 p.check(!settings.empty(), QStringLiteral("no settings"));
                 const std::optional<bj::value> catalogue = p.run(marketingContract().request(QStringLiteral("GET"), ApiPath("admin/marketing/meta/actions")));
                 p.some(meta_marketing::readCatalogue(catalogue), QStringLiteral("actions"));
                 // The range is derived from the current UTC time, so the days asked for move with
                 // each run. Both query ends come from this one value and cannot disagree.
                 const meta_marketing::DayRange range = meta_marketing::defaultRange(QDateTime::currentDateTimeUtc());
                 FormQuery query;
                 query.add(u"from", meta_marketing::rangeStartText(range));
                 query.add(u"to", meta_marketing::rangeEndText(range));
                 const bj::object insights = p.run(marketingContract().object(QStringLiteral("GET"), ApiPath("admin/marketing/meta/insights"), std::nullopt, query));
                 // The daily rows and the action rows are taken from the same reply, so one
                 // request covers both.
                 p.some(meta_marketing::rows(insights, "daily"), QStringLiteral("daily insights"));
                 p.some(meta_marketing::rows(insights, "actions"), QStringLiteral("insight actions"));
             }},
            {QStringLiteral("Meta settings write"), Role::owner,
             [](Probe &p) {
                 const bj::object settings = p.run(marketingContract().object(QStringLiteral("GET"), ApiPath("admin/marketing/meta")));
                 // Works on a copy because the settings read are const. The updatedAt stamp is
                 // taken out and everything else goes back as it came.
                 bj::object body = settings;
                 body.erase("updatedAt");
                 const bj::object saved = p.run(marketingContract().object(QStringLiteral("PUT"), ApiPath("admin/marketing/meta"), body));
                 p.check(!saved.empty(), QStringLiteral("no saved settings"));
             }},
        };
    }
};

// The class uses Q_OBJECT and is defined in a source file, so moc's output is included after it.
// Without that include the meta-object code would be missing at link time.
KORVELIN_TEST(MarketingContractTest)
#include "marketing_contract_test.moc"
