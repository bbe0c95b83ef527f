#pragma once

#include "loopback_http/loopback_http_server.h"

#include <boost/json.hpp>

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The demo's menu catalog (categories, subcategories, items and branch item settings per brand)
// and catalog transfers over it: previews, copies and moves between brands and copies of branch
// item settings, each applied once per "requestId" (a repeat answers the stored result with
// "isReplay" true). Transfers change the records, so the menu screens show the outcome.
class DemoCatalog
{
public:
    using Reply = LoopbackHttpServer::Reply;
    using Request = LoopbackHttpServer::RecordedRequest;
    using Query = QHash<QString, QString>;

    // Reads "catalog.json" from the seed folder; false with the reason in `error`.
    bool loadSeed(const QString &seedDirectory, QString *error);

    Reply categories(const Query &query) const;
    Reply subcategories(const QString &categoryId) const;
    Reply items(const Query &query) const;
    Reply assignments(const QString &brandId) const;
    // `branchSettings`: a copy of branch item settings, else a brand transfer.
    Reply preview(const Request &request, bool branchSettings, const QString &role) const;
    Reply execute(const Request &request, bool branchSettings, const QString &role);
    Reply transfer(const QString &transferId) const;

    // The catalog as CSV files (categories.csv, items.csv), for the demo's menu exports.
    QList<QPair<QString, QByteArray>> csvFiles() const;

    // The next transfer is applied and its answer then cut off, to try the console's recovery.
    void dropNextAnswer() { m_dropNext = true; }

private:
    const boost::json::object *find(const QList<boost::json::object> &list, const QString &id) const;
    QString refusal(const boost::json::object &body, bool branchSettings) const;
    boost::json::object apply(const boost::json::object &body, bool branchSettings);

    QList<boost::json::object> m_assignments;
    QList<boost::json::object> m_categories;
    QList<boost::json::object> m_subcategories;
    QList<boost::json::object> m_items;
    QList<boost::json::object> m_overrides;
    QHash<QString, boost::json::object> m_byRequest;  // request id → result
    QHash<QString, boost::json::object> m_byTransfer; // transfer id → result
    bool m_dropNext = false;
};
