// The customer engagement answers as their pages read them: sent notifications (delivery
// badges, running state, the history's one row per id), notification presets (card texts, the
// editor's prefill and the body it sends back), the Meta settings, catalogue and traction
// texts with the daily table's days, and the banner editor's pickers built from menu items,
// categories, brands and banners. An input that is a list feeds every list reader at once.
#include "fuzz_support.h"
#include "api/response_format_error.h"
#include "screen_models/customer_notifications/customer_notifications_model.h"
#include "screen_models/customer_notifications/notification_delivery.h"
#include "screen_models/meta_marketing/meta_marketing_model.h"
#include "screen_models/notification_presets/notification_presets_model.h"
#include "screen_models/notification_presets/preset_editor_model.h"
#include "screen_models/promotions/promotion_action_options.h"

#include <QSet>

#include <cmath>

namespace {

// Feeds one parsed JSON value to the customer engagement code: notification history, presets, the
// Meta settings and the banner pickers. Records are picked by key from an object, while a list
// input supplies the same records for every key. Each pass builds the models or option lists from
// those records and checks what they promise, such as unique keys, finite numbers and indexes
// within range. The passes share no state, so their order does not matter.
QList<bj::object> engagementList(const bj::value &value, std::string_view key)
{
    if (value.is_object())
        return meta_marketing::rows(value.get_object(), key);
    QList<bj::object> out;
    for (const bj::value &entry : value.get_array()) {
        if (entry.is_object())
            out.append(entry.get_object());
    }
    return out;
}

void engagementNotifications(const QList<bj::object> &records)
{
    for (const bj::object &record : records) {
        const NotificationDeliverySummary summary = notificationDeliverySummary(record);
        // Every record needs at least one badge and at most three, even when its delivery fields
        // are missing or malformed.
        FUZZ_CHECK(!summary.badges.isEmpty() && summary.badges.size() <= 3);
        (void)isBroadcastRunning(record);
        (void)broadcastCreatedText(record.if_contains("createdAt"));
    }
    // Both appends bring only records the history has already been given. With 5 records the last
    // append repeats the final 3, so the row count may never exceed 5.
    BroadcastHistoryModel history;
    history.reset(records);
    history.append(records);
    history.append(records.mid(records.size() / 2));
    QSet<QString> keys;
    for (int row = 0; row < history.rowCount(); ++row) {
        keys.insert(history.keyAt(row));
        // The key kept for a row must be the one computed from its record, or later lookups by key
        // would miss it.
        FUZZ_CHECK(BroadcastHistoryModel::keyOf(history.recordAt(row)) == history.keyAt(row));
        (void)history.data(history.index(row), Qt::DisplayRole);
    }
    // Equal sizes mean no key is shown twice. Records keyed a, a, b may leave only two rows.
    FUZZ_CHECK(keys.size() == history.rowCount() && history.rowCount() <= records.size());
    // Every input record must be found by its key, including one whose row was merged with
    // another, so each replace has to succeed.
    for (const bj::object &record : records)
        FUZZ_CHECK(history.replace(BroadcastHistoryModel::keyOf(record), record));
}

void engagementPresets(const QList<bj::object> &presets)
{
    for (const bj::object &preset : presets) {
        (void)notification_presets::idOf(preset);
        (void)notification_presets::subtitle(preset);
        FUZZ_CHECK(!notification_presets::badges(preset).isEmpty());
        (void)notification_presets::pending(preset.if_contains("lastDelivery"));
        (void)notification_presets::status(preset.if_contains("status"));
        (void)notification_presets::date(preset.if_contains("createdAt"));
        // The editor is built from whatever the preset holds, and must still offer a valid time
        // and a list of days without repeats.
        const PresetEditorModel editor(preset, {});
        FUZZ_CHECK(editor.time().isValid());
        FUZZ_CHECK(QSet<QString>(editor.days().begin(), editor.days().end()).size() == editor.days().size());
        (void)writeJson(editor.body());
    }
}

void engagementMeta(const bj::value &value)
{
    // The catalogue reader gets the value before the object test, so lists reach it too. A type
    // error is an accepted refusal.
    try {
        (void)meta_marketing::readCatalogue(value);
    } catch (const ResponseTypeError &) {
    }
    if (!value.is_object())
        return;
    const bj::object &map = value.get_object();
    for (const auto &entry : map) {
        // Missing, textual and oversized members must all come out finite, since such numbers are
        // turned into day counts below.
        const double number = meta_marketing::numberAt(map, entry.key());
        FUZZ_CHECK(std::isfinite(number));
        (void)meta_marketing::countText(number);
        (void)meta_marketing::moneyText(number);
        (void)meta_marketing::words(jsonread::text(&entry.value()));
    }
    // A status that is not a string is passed as absent.
    const bj::value *status = map.if_contains("status");
    (void)meta_marketing::statusLabel(status && status->is_string() ? std::optional<QString>(qstr(status->get_string()))
                                                                    : std::nullopt);
    const MetaSettingsEditorModel editor(map, meta_marketing::rows(map, "actions"));
    (void)writeJson(editor.body());

    // The daily table over a range the page allows, read in the answer's zone.
    const QDate first = QDate(2026, 1, 1).addDays(qint64(std::fmod(meta_marketing::numberAt(map, "offset"), 4000)));
    // The remainder keeps its sign and is cut to whole days. A length of 400 ends the range 34
    // days after its start, and a negative length can end it before its start, which the range
    // check then gets to see.
    const meta_marketing::DayRange range{first, first.addDays(qint64(std::fmod(meta_marketing::numberAt(map, "length"), 366)))};
    if (meta_marketing::rangeError(range.first, range.last))
        return;
    const QList<QDate> days = meta_marketing::dayList(range, jsonread::text(map.if_contains("timezone")));
    // The days must run on without gaps or repeats.
    for (qsizetype i = 1; i < days.size(); ++i)
        FUZZ_CHECK(days[i - 1].addDays(1) == days[i]);
    // The length stays below 366, so the range covers at most 366 dates with both ends counted;
    // the limit allows two more.
    FUZZ_CHECK(days.size() <= 368);
}

void engagementBannerOptions(const bj::value &value)
{
    (void)promotions::nextDisplayOrder(engagementList(value, "banners"));
    const QList<bj::object> categories = engagementList(value, "categories");
    // One sheet offers one kind of target.
    const QList<QList<BannerActionOption>> kinds{promotions::itemOptions(engagementList(value, "items"), categories),
                                                 promotions::categoryOptions(categories),
                                                 promotions::brandOptions(engagementList(value, "brands"))};
    const QString query = value.is_object() ? jsonread::text(value.get_object().if_contains("query")) : QString();
    for (const QList<BannerActionOption> &options : kinds) {
        // An option without an id could not be stored as a target, so blank ones must have been
        // left out.
        for (const BannerActionOption &option : options)
            FUZZ_CHECK(!option.id.trimmed().isEmpty());
        for (const bool prioritize : {false, true}) {
            // Filtering may only narrow the list, and the reusable filter object must give the
            // same options in the same order as the direct call.
            const QList<BannerActionOption> shown = promotions::filterOptions(options, query, prioritize);
            FUZZ_CHECK(shown.size() <= options.size());
            FUZZ_CHECK(BannerOptionFilter(options, prioritize).filter(query) == shown);
            // A row is either a heading or an index into the filtered list, not into the full one.
            for (const BannerSheetRow &row : promotions::sheetRows(shown))
                FUZZ_CHECK(row.heading || (row.option >= 0 && row.option < shown.size()));
        }
    }
    for (const bj::object &banner : engagementList(value, "banners")) {
        // The label and target texts are asked for with the normalized type, never with the raw
        // text.
        const QString type = promotions::normalizeActionType(jsonread::text(banner.if_contains("actionType")));
        (void)promotions::actionTypeLabel(type);
        (void)promotions::actionTargetTexts(type);
        const QString url = jsonread::text(banner.if_contains("externalUrl"));
        (void)promotions::externalUrlError(url);
        (void)promotions::emptyToNull(promotions::normalizeExternalUrl(url));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<bj::value> value = parseJson(fuzz::bytes(data, size));
    // Only objects and lists may pass, because the list helper reads everything that is not an
    // object as an array.
    if (!value || !(value->is_object() || value->is_array()))
        return 0;
    engagementNotifications(engagementList(*value, "broadcasts"));
    engagementPresets(engagementList(*value, "presets"));
    engagementMeta(*value);
    engagementBannerOptions(*value);
    return 0;
}
