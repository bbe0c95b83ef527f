#pragma once

#include "app_export.h"
#include "models/bulk_item_move_request.h"
#include "models/bulk_item_move_result.h"
#include "models/menu_subcategory.h"
#include "services/item_move_service.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The state and rules of the bulk item move dialog: where the selected items may go, which
// destination is chosen, and sending the move. The opener supplies the loads and the move, so
// it can check its own scope before each one.
class APP_EXPORT BulkItemMoveDialogModel : public QObject
{
    Q_OBJECT
public:
    struct Callbacks {
        std::function<QCoro::Task<QList<ItemMoveCategory>>()> loadDestinations;
        std::function<QCoro::Task<QList<MenuSubcategory>>(QString categoryId)> loadSubcategories;
        std::function<QCoro::Task<BulkItemMoveResult>(BulkItemMoveRequest request)> onMove;
        // Reloads the opener's data; fails with an AdminApiException the dialog shows when the
        // selection can no longer be moved.
        std::function<QCoro::Task<void>()> onRefresh;
    };

    BulkItemMoveDialogModel(QStringList itemIds, Callbacks callbacks, QObject *parent = nullptr);

    const QStringList &itemIds() const { return m_itemIds; }
    const QList<ItemMoveCategory> &categories() const { return m_categories; }
    const QList<MenuSubcategory> &subcategories() const { return m_subcategories; }
    const QString &chosenCategoryId() const { return m_categoryId; }
    const QString &chosenSubcategoryId() const { return m_subcategoryId; }
    std::optional<ItemMoveCategory> chosenCategory() const;
    std::optional<MenuSubcategory> chosenSubcategory() const;
    const std::optional<QString> &error() const { return m_error; }
    bool isLoadingCategories() const { return m_loadingCategories; }
    bool isLoadingSubcategories() const { return m_loadingSubcategories; }
    bool isSaving() const { return m_saving; }
    bool needsRefresh() const { return m_needsRefresh; }
    bool isClosed() const { return m_closed; }

    // "3 items"
    QString itemLabel() const;
    // "3 items selected · Choose where they belong."
    QString subtitle() const;
    // "Move 3 items"
    QString primaryLabel() const;
    QString placementHelp() const;
    bool hasDestination() const;
    bool canSave() const;
    // The refresh control shows while an error is set and a refresh is needed or nothing can
    // be chosen.
    bool showsRefresh() const;
    BulkItemMoveRequest request() const;

    // Loads the destinations (after the opener's refresh when `refresh`).
    QCoro::Task<void> loadCategories(bool refresh = false);
    void chooseCategory(const std::optional<QString> &categoryId);
    void chooseSubcategory(const std::optional<QString> &subcategoryId);
    // Sends the move when it may be sent; closes with the result on success.
    QCoro::Task<void> save();
    // The dialog went away (cancelled or closed): answers that arrive later change nothing.
    void close();

    static const QString unconfirmedMoveText;
    static const QString loadFailureText;

Q_SIGNALS:
    void changed();
    // The move succeeded; the dialog closes with this result.
    void moved(const BulkItemMoveResult &result);

private:
    QCoro::Task<void> loadSubcategories(QString categoryId, bool retainChoice);
    void failLoading(std::exception_ptr error);

    QStringList m_itemIds;
    Callbacks m_callbacks;
    QList<ItemMoveCategory> m_categories;
    QList<MenuSubcategory> m_subcategories;
    QString m_categoryId;
    QString m_subcategoryId;
    std::optional<QString> m_error;
    bool m_loadingCategories = true;
    bool m_loadingSubcategories = false;
    bool m_saving = false;
    bool m_needsRefresh = false;
    bool m_closed = false;
    quint64 m_subcategoryRequest = 0;
};
