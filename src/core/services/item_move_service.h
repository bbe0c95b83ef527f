#pragma once

#include "app_export.h"
#include "models/bulk_item_move_request.h"
#include "models/bulk_item_move_result.h"
#include "models/menu_subcategory.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// A destination category of a bulk item move.
struct APP_EXPORT ItemMoveCategory {
    QString id;
    QString name;
    bool operator==(const ItemMoveCategory &) const = default;
};

// Finds where selected menu items may go and moves them. Holds no state: make one where needed.
// Every call first checks that the signed-in role may choose branches and takes a token.
class APP_EXPORT ItemMoveService
{
public:
    // Sent through MenuApiHandler::bulkMoveItems; its failures pass through unchanged.
    QCoro::Task<BulkItemMoveResult> move(BulkItemMoveRequest request);
    // Active categories with an id that every selected item may join (a brand's categories only
    // when all items are of that brand; categories without a brand always), sorted by name by
    // code unit. `brandIds` holds each selected item's brand (none for items without one).
    QCoro::Task<QList<ItemMoveCategory>> destinations(QList<std::optional<QString>> brandIds);
    // The category's active subcategories in the server's order.
    QCoro::Task<QList<MenuSubcategory>> subcategories(QString categoryId);

private:
    static QCoro::Task<QString> token();
};
