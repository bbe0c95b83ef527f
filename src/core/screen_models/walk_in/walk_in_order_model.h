#pragma once

#include "app_export.h"
#include "api/admin_api_service.h"
#include "screen_models/walk_in/item_configurator_state.h"
#include "screen_models/walk_in/walk_in_composer.h"
#include "screen_models/walk_in/walk_in_order_queue.h"
#include "screen_models/walk_in/walk_in_catalog.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace walkin {

// Where the counter screen's catalog comes from. The default reads the menu catalog cache;
// tests hand in maps of their own.
class APP_EXPORT WalkInCatalogSource
{
public:
    virtual ~WalkInCatalogSource();
    // Active items of the scope.
    virtual QCoro::Task<QList<bj::object>> fetchItems(QString accessToken, AdminApiService::MenuScope scope,
                                                      bool forceRefresh)
        = 0;
    virtual QCoro::Task<QList<bj::object>> fetchCategories(QString accessToken, std::optional<QString> brandId,
                                                           bool forceRefresh)
        = 0;
};

class APP_EXPORT MenuCatalogWalkInSource : public WalkInCatalogSource
{
public:
    QCoro::Task<QList<bj::object>> fetchItems(QString accessToken, AdminApiService::MenuScope scope,
                                              bool forceRefresh) override;
    QCoro::Task<QList<bj::object>> fetchCategories(QString accessToken, std::optional<QString> brandId,
                                                   bool forceRefresh) override;
};

// The counter screen's state without drawing: the catalog of the walk-in branch with its
// loads, the filter and search of the catalog pane, and the composer with its basket. Every
// composer change goes through setComposerState, which raises the composer revision that
// the basket panel watches. Loads note a generation before their first await and drop their
// answer when a newer load started or the model was closed.
class APP_EXPORT WalkInOrderModel : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds errorDuration{3600};
    static inline const QString loadFailurePrefix = QStringLiteral("Failed to load walk-in menu");

    struct LoadOptions {
        bool catalogOnly = false;
        bool forceRefresh = false;
        bool silent = false;
    };

    explicit WalkInOrderModel(std::shared_ptr<WalkInCatalogSource> source = nullptr, QObject *parent = nullptr);
    ~WalkInOrderModel() override;

    // Takes the selected branch, reads the queue's count, starts the first load and reloads
    // silently (catalog only) on every catalog change.
    void start();
    // Nothing changes and nothing is reported afterwards.
    void close();
    bool isClosed() const { return m_closed; }

    QCoro::Task<void> loadData(LoadOptions options);
    // Another branch: its catalog is empty and loading, the basket, the order fields and edit
    // mode are cleared; order type, payment, guests and the search stay. The caller loads.
    void switchBranch(const QString &branchId);
    // The item with its full option data: fetched when the catalog's copy lacks it; on a
    // failure the catalog's copy, marked as complete, so the configurator still opens.
    QCoro::Task<WalkInMenuItem> ensureItemDetails(WalkInMenuItem item);

    bool loading() const { return m_loading; }
    const std::optional<QString> &branchId() const { return m_branchId; }
    const WalkInCatalog &catalog() const { return m_catalog; }
    quint64 loadGeneration() const { return m_loadGeneration; }

    const QString &selectedCategoryKey() const { return m_selectedCategoryKey; }
    void selectCategory(const QString &key);
    const QString &searchQuery() const { return m_searchQuery; }
    // The search box's text; trimmed, and applied only when it differs.
    void setSearchText(const QString &text);

    std::optional<WalkInMenuItem> currentMenuItem(const QString &id) const { return m_catalog.currentMenuItem(id); }
    // The catalog's item, else the item of a basket line; none for a blank id.
    std::optional<WalkInMenuItem> menuItemById(const QString &id) const;
    QList<WalkInMenuItem> visibleItems() const { return m_catalog.visibleItems(m_selectedCategoryKey, m_searchQuery); }
    QList<qsizetype> visibleIndexes() const { return m_catalog.visibleIndexes(m_selectedCategoryKey, m_searchQuery); }
    QHash<QString, int> categoryCounts() const { return m_catalog.categoryCounts(m_searchQuery); }

    // ---- composer ----
    const WalkInComposer &composer() const { return m_composer; }
    quint64 composerRevision() const { return m_composerRevision; }
    void setComposerState(const std::function<void(WalkInComposer &)> &change);
    // False, with the menu-changed message, for a line the current catalog no longer fits.
    bool checkCurrentCartLine(const WalkInCartLine &line);
    void addCartLine(const WalkInCartLine &line);
    void replaceCartLine(const QString &oldKey, const WalkInCartLine &line);
    void changeLineQty(const QString &key, int delta);
    void removeLine(const QString &key);
    void clearCart();
    qint64 cartQty() const { return walkin::cartQty(m_composer.cartLines); }
    qint64 cartTotal() const { return walkin::cartTotal(m_composer.cartLines); }

    // The offline queue's hooks: its length, and a replay started after a full load. Both
    // default to the device's queue.
    std::function<QCoro::Task<int>()> pendingCountReader;
    std::function<void()> replayPending;
    QCoro::Task<void> loadPendingOfflineCount();
    // Whether the device is online; the screen asks the connectivity service (which tells the
    // user when it is not). Without one the device counts as online.
    std::function<QCoro::Task<bool>()> connectivityCheck;

    // The cleaned error text (after `prefix` and ": " when given) as a 3.6-second error.
    void showWalkInError(const QString &errorText, const QString &prefix = {});
    // A warning that the server saved an order as another type, for 10 seconds.
    void showOrderTypeMismatch(const QString &message);

    // Opens the item configurator and answers the line it closed with (none when dismissed);
    // the screen sets it.
    std::function<QCoro::Task<std::optional<WalkInCartLine>>(WalkInMenuItem, std::optional<WalkInCartLine>)>
        itemPresenter;
    // A menu card's tap: the item with its details in the configurator; the line it answers joins
    // the basket.
    QCoro::Task<void> openItemBuilder(WalkInMenuItem item);
    // A basket line in the configurator again; its answer takes the line's place.
    QCoro::Task<void> editCartLine(WalkInCartLine line);

    // ---- submission, queue replay and editing ----
    // Creates the composed order (or saves the edited one); never fails.
    QCoro::Task<void> createOrder();
    // Sends the queued orders in one request; returns at once while a replay runs.
    QCoro::Task<void> syncPendingDineInOrders(bool userInitiated = false);
    QCoro::Task<void> loadOrderForEditing(QString orderId, bool showMessage = true);
    QCoro::Task<void> updateEditedOrder();
    // Empties the basket and the order fields and ends edit mode; a saved order sets the type.
    void resetOrderComposer(const std::optional<bj::object> &savedOrder = std::nullopt);
    // False, with "Enter a delivery address.", for a delivery order without one.
    bool validateDeliveryAddress();
    // The repaired create body that a failed send left queued with the basket; none otherwise.
    const std::optional<bj::object> &retryBody() const { return m_retryBody; }

    static constexpr std::chrono::milliseconds mismatchDuration{10000};

Q_SIGNALS:
    void changed();
    void composerChanged(quint64 revision);
    void errorMessage(const QString &text, std::chrono::milliseconds duration);
    // A snack bar's plain message.
    void infoMessage(const QString &text);
    // A warning toast.
    void warningMessage(const QString &text);

private:
    bool isCurrent(quint64 generation) const { return !m_closed && generation == m_loadGeneration; }
    QCoro::Task<bool> isOnline();
    QCoro::Task<void> refreshPendingCount();
    bj::object repaired(const bj::object &body) const;
    QCoro::Task<void> submitCreate(bj::object body, WalkInOrderType type, bool retry);
    // A send goes out only with a cart of lines still on the menu as chosen and an address where
    // one is needed; the cashier is told what is missing.
    bool cartReadyToSend();
    // The token for a send, or none with the cashier told (or the page gone).
    QCoro::Task<std::optional<QString>> sendToken();
    // The body written to the queue before it leaves; false (and the failure shown) when it could
    // not be, or the page went meanwhile.
    QCoro::Task<bool> queueBody(bj::object body);

    std::shared_ptr<WalkInCatalogSource> m_source;
    WalkInCatalog m_catalog;
    WalkInComposer m_composer;
    quint64 m_composerRevision = 0;
    quint64 m_loadGeneration = 0;
    std::optional<QString> m_branchId;
    QString m_selectedCategoryKey = WalkInCatalog::allKey;
    QString m_searchQuery;
    bool m_loading = true;
    bool m_closed = false;
    QMetaObject::Connection m_catalogChanges;
    // Set from the first await of a replay to its end, so two replays never overlap.
    bool m_replaying = false;
    std::optional<bj::object> m_retryBody;
};

} // namespace walkin
