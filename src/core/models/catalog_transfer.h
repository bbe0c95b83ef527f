#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// A saved transfer request that cannot be read back.
class APP_EXPORT CatalogTransferFormatError : public std::runtime_error
{
public:
    explicit CatalogTransferFormatError(const QString &message);
    ~CatalogTransferFormatError() override;
};

// One catalog transfer as it travels: a brand transfer (copy or move of items or categories)
// or a copy of branch item settings. The body is fixed as JSON text when the request is made
// and decoded anew by every reader, so a request never changes; a retry sends that text.
// Two requests are the same when their stored texts are equal.
class APP_EXPORT CatalogTransferRequest
{
public:
    CatalogTransferRequest(bool branchSettings, const bj::object &body);

    // {"branchSettings": flag, "body": body} as saved; a body that is not an object fails.
    static CatalogTransferRequest restore(const bj::object &stored);

    bool branchSettings() const { return m_branchSettings; }
    bj::object body() const;
    // The body exactly as it is sent.
    const QByteArray &bodyText() const { return m_json; }
    bj::object stored() const;
    QByteArray storedText() const;
    QString requestId() const;
    // "COPY_SETTINGS" for branch settings, else the body's "operation".
    QString operation() const;
    // The first broken rule's message, or nothing when the request may be sent.
    std::optional<QString> validate() const;

    bool operator==(const CatalogTransferRequest &other) const { return storedText() == other.storedText(); }

private:
    CatalogTransferRequest(bool branchSettings, QByteArray json);

    bool m_branchSettings;
    QByteArray m_json;
};

// The object elements of a JSON array, in order; nothing for any other value.
APP_EXPORT QList<bj::object> catalogRows(const bj::value *value);
// A random version-4 request id in lower-case 8-4-4-4-12 form.
APP_EXPORT QString newCatalogTransferId();

// Readers shared by previews and results. A malformed value reads as absent: a count that is
// no number is 0, a "warnings" that is no array is empty.
class APP_EXPORT CatalogTransferReply
{
public:
    explicit CatalogTransferReply(bj::object data)
        : m_data(std::move(data))
    {
    }
    const bj::object &data() const { return m_data; }
    QStringList warnings() const;
    // Truncated toward zero; absent, null or not a number = 0.
    qint64 count(std::string_view key) const;

protected:
    bj::object m_data;
};

class APP_EXPORT CatalogTransferPreview : public CatalogTransferReply
{
public:
    using CatalogTransferReply::CatalogTransferReply;
    QList<bj::object> items() const { return catalogRows(m_data.if_contains("items")); }
    QList<bj::object> categories() const { return catalogRows(m_data.if_contains("categories")); }
    QList<bj::object> conflicts() const { return catalogRows(m_data.if_contains("conflicts")); }
    bool inventoryLinked() const;
    bool canExecute() const;
};

class APP_EXPORT CatalogTransferResult : public CatalogTransferReply
{
public:
    using CatalogTransferReply::CatalogTransferReply;
    // "transferId" as text; "" when absent.
    QString id() const;
    QString operation() const;
    QList<bj::object> mappings(std::string_view key) const { return catalogRows(m_data.if_contains(key)); }
};
