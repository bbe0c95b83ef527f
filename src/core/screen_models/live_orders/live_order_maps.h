#pragma once

// Branch orders stay loose JSON maps on the board. These readers fix which keys are tried, in
// which order, and how text is normalised before it is compared or shown, so that the board,
// its cards, the incoming prompt and the payment review all read an order the same way.
// Everything here is synchronous and free of side effects.

#include "app_export.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// One chosen option group of an order line, as shown ("Spice Level": "hot").
struct APP_EXPORT IncomingOrderSelection {
    QString label;
    QString value;

    bool operator==(const IncomingOrderSelection &) const = default;
};

// One order line as shown.
struct APP_EXPORT IncomingOrderItemSummary {
    // A structured line: the quantity, " X " and the item name; otherwise a bare name.
    QString title;
    QString priceLine;
    // Left empty by the prompt; the order card fills them.
    std::optional<int> quantity;
    std::optional<QString> lineTotal;
    QList<IncomingOrderSelection> selections;
};

class APP_EXPORT LiveOrderMaps
{
public:
    // ---- common keys ----

    // The text of a value: absent or null is empty, anything else its text form, trimmed.
    static QString text(const bj::value *value);
    static QString text(const bj::object &map, std::string_view key);
    // text(), upper-cased.
    static QString upper(const bj::object &map, std::string_view key);
    // The id every board operation matches on: the text of "id", trimmed.
    static QString orderId(const bj::object &row);
    static QString status(const bj::object &row) { return upper(row, "status"); }

    // The board's lenient integer: integers as they are, other numbers truncated, anything else
    // read as a number (integer or decimal, "12.5" gives 12) and truncated; otherwise the
    // fallback. Deliberately looser than NumberHelper::toInt, which refuses "12.5".
    static qint64 toInt(const bj::value *value, qint64 fallback = 0);

    // "items" is a list holding at least one map.
    static bool hasDetailedOrderItems(const bj::object &order);

    // The row laid over a copy of the order's details: the row wins wherever it has a non-null
    // value, except that the details' items come back when the row has no detailed items.
    static bj::object mergeCardSource(const bj::object &row, const bj::object &details);

    // The row that stands for an order in its new stage until a listing shows it there:
    // the row's entries, refreshed from the status answer when there is one, with the trimmed
    // id, the new status and a creation time (now, UTC) when it had none. Nothing for a blank id.
    static std::optional<bj::object> buildOptimisticSeedRow(const QString &orderId,
                                                            const std::optional<bj::object> &response,
                                                            const bj::object &row, const QString &newStatus);

    // ---- order lines and payment ----

    // The options chosen for one order line, in reading order, without repeats.
    static QList<IncomingOrderSelection> incomingItemSelections(const bj::object &line);
    // The shown value of a selection: lists joined with ", ", maps by their first value key.
    static QString selectionValue(const bj::value *value);
    // A key or group name as a title ("extra_cheese" → "Extra Cheese"; "SIZE" stays "SIZE").
    static QString selectionLabel(const bj::value *value, const QString &fallback);
    static QString selectionLabel(const QString &text, const QString &fallback);
    // "itemNames" as a list of trimmed, non-empty names.
    static QStringList itemNamesFromRow(const bj::object &order);
    // An address with its comma-separated parts trimmed and empty parts dropped.
    static QString cleanAddress(const bj::value *value);
    static bool isOnlinePaymentMethod(const QString &method);
    // "Cash", "Card", "Online Payment", the method as written, or "--" when blank.
    static QString paymentMethodLabel(const QString &method);
    // Where the payment proof is; empty when there is none.
    static QString paymentScreenshotUrl(const bj::object &order);

    // Whole rupees as the board shows them: "PKR 1,250". Order totals are whole rupees, so this
    // never goes through the minor-unit money helper.
    static QString moneyText(qint64 rupees);
};
