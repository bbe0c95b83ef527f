#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QString>

// A receipt printer configured on this device: the staff's short name for it, the system
// printer it stands for, and whether accepted orders print on it automatically.
class APP_EXPORT AdminPrinter
{
public:
    static constexpr int maxShortNameLength = 19;

    AdminPrinter() = default;

    // A new entry gets an id from the injectable clock (microseconds since the epoch); editing
    // passes the entry's own id, so an entry keeps its id for life.
    static AdminPrinter create(const QString &id, const QString &shortName, const QString &systemName,
                               const QString &systemUrl, bool autoPrint);
    static AdminPrinter fromJson(const bj::object &map);
    bj::object toJson() const;

    // Trimmed, every run of white space one blank.
    static QString normalizeShortName(const QString &value);

    const QString &id() const { return m_id; }
    const QString &shortName() const { return m_shortName; }
    const QString &systemName() const { return m_systemName; }
    const QString &systemUrl() const { return m_systemUrl; }
    bool autoPrint() const { return m_autoPrint; }
    bool isUsable() const { return !m_shortName.isEmpty() && !m_systemUrl.isEmpty(); }

    AdminPrinter copyWith(bool autoPrint) const;

    bool operator==(const AdminPrinter &other) const = default;

private:
    QString m_id;
    QString m_shortName;
    QString m_systemName;
    QString m_systemUrl;
    bool m_autoPrint = false;
};
