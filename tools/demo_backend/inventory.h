#pragma once

#include "loopback_http/loopback_http_server.h"

#include <boost/json.hpp>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The demo's inventory ("/api/v1/admin/inventory/..."), kept for the run: per branch its
// settings, stock balances with versions and a ledger with sync sequences; the tenant's
// ingredients; recipes of the menu's items with the items' options. Versioned writes refuse a stale
// "expectedVersion" with 409; stock writes apply once per "clientMutationId" (a repeat gets the
// first answer), directly or through the offline replay.
class DemoInventory
{
public:
    using Reply = LoopbackHttpServer::Reply;
    using Request = LoopbackHttpServer::RecordedRequest;
    using Query = QHash<QString, QString>;

    struct Scope {
        QString tenantId;
        std::function<bool(const QString &branchId)> canSeeBranch;
        std::function<QString(const QString &branchId)> brandOfBranch; // empty: no such branch
    };

    // Reads "inventory.json" from the seed folder; false with the reason in `error`.
    bool loadSeed(const QString &seedDirectory, QString *error);

    // `path` is what follows "/api/v1/admin/inventory".
    Reply handle(const Request &request, const QStringList &path, const Query &query, const Scope &scope);
    // Recipes belong to the items of the one menu, which the menu family keeps: `lookup` gives
    // the item with that id, or null.
    using MenuLookup = std::function<boost::json::object *(const QString &id)>;
    void setMenu(MenuLookup lookup) { m_menuItem = std::move(lookup); }

    // How stock writes and replays fare on the wire: `drop` closes the connection before
    // anything is applied or answered; `stall` applies the write and never answers (the answer is lost).
    enum class Network { up,
                         drop,
                         stall };
    void setNetwork(Network network) { m_network = network; }

private:
    struct Line {
        QString ingredientId;
        double delta = 0;
        std::optional<qint64> expectedVersion;
    };
    struct Branch {
        boost::json::object settings;
        QList<boost::json::object> stock;  // ingredientId, onHandQuantity, lowStockThreshold, version
        QList<boost::json::object> ledger; // oldest first
        qint64 sequence = 0;
    };

    Reply route(const Request &request, const QStringList &path, const Query &query, const Scope &scope);
    Reply settings(const Request &request, const QString &branchId);
    Reply stock(const QString &branchId);
    Reply threshold(const Request &request, const QString &branchId, const QString &ingredientId);
    Reply movement(const Request &request, const QString &branchId);
    Reply stockCount(const Request &request, const QString &branchId);
    Reply transfer(const Request &request, const Scope &scope);
    Reply ledger(const QString &branchId, const Query &query);
    Reply alerts(const QString &branchId);
    Reply usage(const QString &branchId, const Query &query);
    Reply syncChanges(const QString &branchId, const Query &query);
    Reply syncMutations(const Request &request, const Scope &scope);
    Reply ingredients(const Request &request, const QStringList &path, const Query &query, const Scope &scope);
    Reply recipes(const Request &request, const QStringList &path, const Query &query, const Scope &scope);
    Reply tracking(const Request &request, const QString &itemId);

    // A stock write as the replay and the direct endpoints share it. `error` gets the refusal
    // (status and message); on success the result object is returned and remembered.
    struct WriteRefusal {
        int status = 0;
        QString message;
    };
    std::optional<boost::json::object> applyWrite(const QString &clientMutationId, const QString &branchId,
                                                  const QString &secondaryBranchId, const QString &movementType,
                                                  const QString &secondaryMovementType, const QString &reason,
                                                  const QString &occurredAt, const QList<Line> &lines,
                                                  bool checkVersions, const QString &deviceId, WriteRefusal *error);
    std::optional<QList<Line>> linesOf(const boost::json::value *lines, const char *quantityKey, int sign,
                                       const QString &branchId, bool counted, WriteRefusal *error);
    Reply writeAnswer(const std::optional<boost::json::object> &result, const WriteRefusal &error) const;

    boost::json::object *balance(Branch &branch, const QString &ingredientId, bool create);
    boost::json::object balanceJson(const QString &branchId, const boost::json::object &balance) const;
    boost::json::object ledgerJson(const QString &branchId, const boost::json::object &entry) const;
    boost::json::object ingredientJson(const boost::json::object &ingredient) const;
    boost::json::object recipeJson(const boost::json::object &recipe) const;
    const boost::json::object *ingredientById(const QString &id) const;
    const boost::json::object *menuItemById(const QString &id) const;
    boost::json::array optionsOf(const boost::json::object &item) const;

    boost::json::object m_metadata;
    QList<boost::json::object> m_ingredients;
    QHash<QString, Branch> m_branches;
    MenuLookup m_menuItem;
    QList<boost::json::object> m_recipes;
    QHash<QString, boost::json::object> m_results; // client mutation id → first result
    QString m_tenantId;
    Network m_network = Network::up;
};
