#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// The result of one menu sync (AdminApiService::fetchMenuItemsSync).
struct APP_EXPORT AdminMenuSync {
    // Created or changed items, in order of first appearance.
    QList<bj::object> items;
    // Items the server reported deleted and that did not come back later in the same call.
    QStringList deletedIds;
    // The instant the data is complete up to (UTC).
    QDateTime serverTime;
    // The checkpoint the next delta sync passes back; none after a single (unpaged) answer.
    std::optional<QString> cursor;
    // The whole menu was reloaded: `items` replaces the cached set instead of patching it.
    bool full = false;
};

// One page of a sync answer: every item an object with a string "id" that is not blank, every
// deleted id a non-empty string; anything else throws AdminApiException.
struct APP_EXPORT AdminMenuSyncPage {
    QList<QPair<QString, bj::object>> items;
    QStringList deletedIds;
};
APP_EXPORT AdminMenuSyncPage readMenuSyncPage(const bj::object &answer);
