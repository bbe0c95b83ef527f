#pragma once

// One custom section of the marketplace home page: a heading and the business types whose
// brands it shows. Sections are shown in the order the server lists them.

#include "app_export.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

// A homepage record or change that cannot be read or sent; the message is what the screens show.
class APP_EXPORT MarketplaceHomeFormatError : public std::runtime_error
{
public:
    explicit MarketplaceHomeFormatError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

class APP_EXPORT MarketplaceHomeSection
{
public:
    QString id;
    QString title;
    QStringList businessTypes;
    bool isActive = false;

    // Lenient: "id" and "title" in their text form, "businessTypes" a list of strings (absent
    // or null: empty), "sortOrder" a number when present (not kept), "isActive" only a JSON true.
    static MarketplaceHomeSection fromMap(const bj::object &map);
    // The answer's "sections" list, in the server's order.
    static QList<MarketplaceHomeSection> readList(const bj::object &answer);

    // The write body of this section unchanged but for its visibility.
    bj::object saveBody(bool visible) const;

    bool operator==(const MarketplaceHomeSection &) const = default;
};
