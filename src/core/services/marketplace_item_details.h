#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>

// Marketplace order lines arrive without the options the customer chose; those live on the
// branch orders that fulfil the order. These functions copy the option keys of each branch line
// onto its marketplace line, by line id ("orderItemId").
//
// Everything is copied before the first request; the maps given are never changed (a list
// handed over with std::move is worked on as it is, without a copy). Branch orders
// are fetched in consecutive batches of four, in the order the fulfillments appear; a fulfillment
// without lines costs no request. When a member of a batch fails, the batch still finishes, no
// later batch starts, and the first failure in collection order is rethrown. A branch order that
// is not the one asked for, or not of this marketplace order, fails with MarketplaceFormatError
// "Branch order identity changed. Refresh the order."; branch lines without a unique id fail with
// "Order item details are missing their line IDs."; a marketplace line without its branch line
// with "Order item details changed. Refresh the order.".

// Given a branch order id, that branch order's map.
using MarketplaceBranchOrderLookup = std::function<QCoro::Task<bj::object>(QString branchOrderId)>;

APP_EXPORT QCoro::Task<QList<bj::object>> loadMarketplaceOrdersItemDetails(QList<bj::object> orders,
                                                                           MarketplaceBranchOrderLookup lookup);
APP_EXPORT QCoro::Task<bj::object> loadMarketplaceItemDetails(bj::object order, MarketplaceBranchOrderLookup lookup);

// The line keys copied from a branch line, in the order they are set.
APP_EXPORT const QList<std::string_view> &marketplaceOptionKeys();
