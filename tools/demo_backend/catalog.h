#pragma once

#include "loopback_http/loopback_http_server.h"

#include <boost/json.hpp>

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Catalog transfers over the demo's one menu (the menu family's categories, their
// subcategories and items): previews, copies and moves between brands and copies of branch item
// settings, each applied once per "requestId" (a repeat answers the stored result with "isReplay"
// true). A transfer writes the menu itself and raises the changed items' "updatedAt" (a move
// records the items it took away as deleted), so the menu reads and the next delta sync show it.
class DemoCatalog
{
public:
    using Reply = LoopbackHttpServer::Reply;
    using Request = LoopbackHttpServer::RecordedRequest;
    using Query = QHash<QString, QString>;

    // The menu the transfers work on; it belongs to the back end and outlives this object.
    struct Menu {
        QList<boost::json::object> *categories = nullptr; // each with its "subcategories"
        QList<boost::json::object> *items = nullptr;
        QHash<QString, QByteArray> *pictures = nullptr;        // item id → PNG
        QList<QPair<QString, QDateTime>> *deletions = nullptr; // item id, deleted at
    };
    void useMenu(Menu menu) { m_menu = menu; }

    // Reads the branch item settings from "catalog.json" in the seed folder; false with the
    // reason in `error`.
    bool loadSeed(const QString &seedDirectory, QString *error);

    // The item as the branch sells it: its own price and availability over the brand's.
    boost::json::object forBranch(boost::json::object item, const QString &branchId) const;

    // `branchSettings`: a copy of branch item settings, else a brand transfer.
    Reply preview(const Request &request, bool branchSettings, const QString &role) const;
    Reply execute(const Request &request, bool branchSettings, const QString &role);
    Reply transfer(const QString &transferId) const;

    // The menu as CSV files (categories.csv, items.csv), for the demo's menu exports.
    QList<QPair<QString, QByteArray>> csvFiles() const;

    // The next transfer is applied and its answer then cut off, to try the console's recovery.
    void dropNextAnswer() { m_dropNext = true; }

private:
    const boost::json::object *find(const QList<boost::json::object> &list, const QString &id) const;
    QString refusal(const boost::json::object &body, bool branchSettings) const;
    boost::json::object apply(const boost::json::object &body, bool branchSettings);

    Menu m_menu;
    QList<boost::json::object> m_overrides;           // branch id, item id, "price", "isAvailable"
    QHash<QString, boost::json::object> m_byRequest;  // request id → result
    QHash<QString, boost::json::object> m_byTransfer; // transfer id → result
    bool m_dropNext = false;
};
