#pragma once

#include "app_export.h"
#include "models/branch.h"
#include "models/bulk_item_move_result.h"
#include "screen_models/bulk_item_move/bulk_item_move_dialog_model.h"
#include "screen_models/edit_menu/menu_category.h"
#include "screen_models/edit_menu/menu_item_admin.h"
#include "screen_models/edit_menu/menu_list_rules.h"
#include "utils/async/shared_result.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

// Where the menu screen's items and categories come from. The default reads the menu catalog
// cache; tests hand in maps of their own.
class APP_EXPORT EditMenuCatalogSource
{
public:
    using Preview = std::function<void(const QList<bj::object> &items)>;
    virtual ~EditMenuCatalogSource();
    virtual QCoro::Task<QList<bj::object>> fetchItems(QString accessToken, std::optional<QString> branchId,
                                                      std::optional<QString> brandId, bool forceRefresh,
                                                      Preview onPreview)
        = 0;
    virtual QCoro::Task<QList<bj::object>> fetchCategories(QString accessToken, std::optional<QString> brandId,
                                                           bool forceRefresh)
        = 0;
    virtual QCoro::Task<FeaturedContentType> featuredContentType() = 0;
};

class APP_EXPORT MenuCatalogEditMenuSource : public EditMenuCatalogSource
{
public:
    QCoro::Task<QList<bj::object>> fetchItems(QString accessToken, std::optional<QString> branchId,
                                              std::optional<QString> brandId, bool forceRefresh,
                                              Preview onPreview) override;
    QCoro::Task<QList<bj::object>> fetchCategories(QString accessToken, std::optional<QString> brandId,
                                                   bool forceRefresh) override;
    QCoro::Task<FeaturedContentType> featuredContentType() override;
};

// The menu screen's state without drawing: the scope's items and categories with their loads,
// the filters, the order saves, the availability and featured writes, and the selection for
// bulk moves. Loads take a generation before their first await and drop their answer when a
// newer load started, the app left the foreground or the model was closed. Catalog revisions
// are coalesced into at most one running refresh loop.
class APP_EXPORT EditMenuScreenModel : public QObject
{
    Q_OBJECT
public:
    enum class MessageKind { info,
                             success,
                             error };
    Q_ENUM(MessageKind)

    struct LoadOptions {
        bool forceRefresh = false;
        bool notifyOnError = true;
        bool silent = false;
    };

    explicit EditMenuScreenModel(std::shared_ptr<EditMenuCatalogSource> source = nullptr, QObject *parent = nullptr);
    ~EditMenuScreenModel() override;

    // Reads the scope, follows the brand list, the branch list, the catalog's revisions and
    // the app's lifecycle, and starts the first load.
    void start();
    // Nothing changes and nothing is reported afterwards.
    void close();
    bool isClosed() const { return m_closed; }

    QCoro::Task<void> loadData(LoadOptions options);
    // Reloads silently until every revision received has been loaded.
    QCoro::Task<void> refreshCatalog(quint64 revision);
    void beginBranchReload(const QString &branchId);
    void setForeground(bool foreground);

    // ---- state ----
    bool loading() const { return m_loading; }
    const QList<MenuItemAdmin> &items() const { return m_items; }
    const QList<MenuItemAdmin> &previewItems() const { return m_previewItems; }
    // The items the list shows: the loaded ones, else the preview.
    const QList<MenuItemAdmin> &shownItems() const { return m_items.isEmpty() ? m_previewItems : m_items; }
    const QList<bj::object> &categoryMaps() const { return m_categoryMaps; }
    const QString &branchId() const { return m_branchId; }
    const std::optional<Branch> &selectedBranch() const { return m_selectedBranch; }
    FeaturedContentType featuredContentType() const { return m_featuredContentType; }
    bool featuresItems() const { return m_featuredContentType == FeaturedContentType::items; }
    bool isForeground() const { return m_foreground; }
    quint64 requestedRevision() const { return m_requestedRevision; }
    quint64 handledRevision() const { return m_handledRevision; }
    quint64 loadGeneration() const { return m_loadGeneration; }
    // The line under the title.
    QString subtitle() const;

    // ---- body ----
    const menulist::Filter &filter() const { return m_filter; }
    void setSearchText(const QString &text);
    void setCategoryFilter(const QString &key);
    void setStatusFilter(const QString &key);
    // Merged categories, filtered items, duplicate keys and rows of the shown items; computed
    // once per change.
    const QList<MenuCategory> &mergedCategories() const { return m_merged; }
    const QList<MenuItemAdmin> &filteredItems() const;
    // The filtered items as indexes into shownItems(), in list order.
    const QList<int> &filteredIndexes() const { return m_filteredIndexes; }
    const QStringList &duplicateKeys() const { return m_duplicateKeys; }
    const QSet<QString> &duplicateCategories() const { return m_duplicateCategories; }
    const menulist::MenuRows &rows() const { return m_rows; }
    QList<menulist::StatusChip> statusChips() const;
    // The categories offered as chips: every merged one but "other".
    QList<MenuCategory> chipCategories() const;

    // ---- rows and their actions ----
    bool canMoveItems() const;
    bool canSelectItems() const { return canSelect ? canSelect() : false; }
    bool canReorderGroup(int groupSize) const;
    bool isSavingOrderFor(const MenuItemAdmin &item) const;
    bool isSavingAvailability(const QString &id) const { return m_savingAvailabilityIds.contains(id); }
    bool isSavingFeatured(const QString &id) const { return m_savingFeaturedIds.contains(id); }
    const std::optional<QString> &savingOrderCategoryId() const { return m_savingOrderCategoryId; }
    bool selectionMode() const { return m_selectionMode; }
    const QSet<QString> &selectedItemIds() const { return m_selectedItemIds; }
    const QString &selectionScopeKey() const { return m_selectionScopeKey; }
    QString currentSelectionScopeKey() const;

    // A drop in group `groupIndex` of rows(): `newIndex` counted before removal.
    QCoro::Task<void> reorderItems(QList<MenuCategory> categories, int newIndex, int oldIndex,
                                   QList<MenuItemAdmin> group);
    QCoro::Task<void> setItemState(MenuItemAdmin item, std::optional<bool> available, std::optional<bool> featured);
    void toggleItemSelection(const QString &id);
    void selectItemOnLongPress(const QString &id);
    void startSelection();
    void endSelection();
    QCoro::Task<void> openBulkMove();

    // ---- other screens ----
    QCoro::Task<void> openNewItem();
    QCoro::Task<void> openEditor(QList<MenuCategory> categories, QList<MenuItemAdmin> items,
                                 std::optional<MenuItemAdmin> item);
    QCoro::Task<void> openTemplateManager();
    QCoro::Task<void> openCategoryManager();

    // What the screen supplies. Without a presenter the action does nothing.
    std::function<bool()> isTopPage;
    std::function<bool()> canSelect;
    std::function<QCoro::Task<bool>(std::optional<MenuItemAdmin>, QList<MenuItemAdmin>, QList<MenuCategory>)>
        editorPresenter;
    std::function<QCoro::Task<void>()> templatePresenter;
    std::function<QCoro::Task<bool>(QList<MenuCategory>, QList<MenuItemAdmin>, FeaturedContentType)>
        categoryManagerPresenter;
    std::function<QCoro::Task<std::optional<BulkItemMoveResult>>(QStringList, BulkItemMoveDialogModel::Callbacks)>
        bulkMovePresenter;

Q_SIGNALS:
    // The items, filters, loading state or scope changed: rows are rebuilt.
    void changed();
    // Only saving or selection marks of these items changed.
    void marksChanged(const QStringList &ids);
    void message(const QString &text, EditMenuScreenModel::MessageKind kind);

private:
    bool isCurrent(quint64 generation) const { return !m_closed && generation == m_loadGeneration; }
    void recompute();
    void emitChanged();
    void onBrandsPublished();
    void onBranchesPublished(const QList<Branch> &branches);
    QCoro::Task<void> refreshLoop();
    QCoro::Task<void> refreshSelection(std::function<void()> requireCurrentScope, QString branch, QStringList ids);
    std::optional<QString> writeBranch() const;
    void report(const QString &text, MessageKind kind);

    std::shared_ptr<EditMenuCatalogSource> m_source;
    bool m_closed = false;
    bool m_started = false;
    bool m_loading = true;
    bool m_foreground = true;
    bool m_branchesDelivered = false;
    QList<MenuItemAdmin> m_items;
    QList<MenuItemAdmin> m_previewItems;
    QList<bj::object> m_categoryMaps;
    QString m_branchId;
    std::optional<QString> m_brandScope;
    std::optional<Branch> m_selectedBranch;
    FeaturedContentType m_featuredContentType = FeaturedContentType::items;
    menulist::Filter m_filter;
    QSet<QString> m_savingAvailabilityIds;
    QSet<QString> m_savingFeaturedIds;
    std::optional<QString> m_savingOrderCategoryId;
    QSet<QString> m_selectedItemIds;
    bool m_selectionMode = false;
    QString m_selectionScopeKey;
    quint64 m_requestedRevision = 0;
    quint64 m_handledRevision = 0;
    quint64 m_loadGeneration = 0;
    SharedResult<void> m_refreshInFlight;
    QList<QMetaObject::Connection> m_connections;

    // The lists the cached tables were made from (kept, so their storage is not reused).
    std::optional<std::pair<QList<MenuItemAdmin>, QList<bj::object>>> m_preparedFor;
    menulist::Prepared m_prepared;
    QHash<QString, QString> m_names;
    QList<MenuCategory> m_merged;
    QList<int> m_filteredIndexes;
    mutable std::optional<QList<MenuItemAdmin>> m_filtered;
    QStringList m_duplicateKeys;
    QSet<QString> m_duplicateCategories;
    menulist::MenuRows m_rows;
};
