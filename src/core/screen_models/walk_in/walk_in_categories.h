#pragma once

#include "app_export.h"
#include "screen_models/walk_in/walk_in_records.h"

#include <QHash>
#include <QList>
#include <QString>

// The categories of the counter screen's catalog pane: the catalog's category maps merged
// with the categories the loaded items name, so items of a category the server did not list
// (or listed as inactive) still get a heading.
namespace walkin {

struct APP_EXPORT WalkInCategory {
    QString id; // the server's id as sent, else the key
    QString label;
    QString key;
    qint64 displayOrder = 0;
    bool hasDisplayOrder = false;

    // "other" / "Other": where items without a known category go.
    static WalkInCategory fallback();
    friend bool operator==(const WalkInCategory &, const WalkInCategory &) = default;
};

// Trimmed; a UUID reads "Uncategorized", nothing "Other", else each part between "_", " " and
// "-" capitalised and joined with blanks.
APP_EXPORT QString categoryLabel(const QString &text);
// Text with an upper-case letter and neither "_" nor "-" stays as typed; else categoryLabel.
APP_EXPORT QString displayCategoryLabel(const QString &text);

APP_EXPORT QList<WalkInCategory> mergeCategoriesFromApi(const QList<WalkInMenuItem> &items,
                                                        const QList<bj::object> &categoryMaps);
// Labels by category key: the maps' names, then the items' names, then the merged labels.
APP_EXPORT QHash<QString, QString> categoryNameByKeyWithFallback(const QList<WalkInCategory> &merged,
                                                                 const QList<bj::object> &categoryMaps,
                                                                 const QList<WalkInMenuItem> &items);
APP_EXPORT QString categoryNameFromKey(const QString &key, const QHash<QString, QString> &labels);

} // namespace walkin
