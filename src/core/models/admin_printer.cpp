/*
 * Builds, reads and writes the printer entries kept on this device. Both ways in, create and
 * fromJson, clean the texts the same way, so a saved entry compares equal to itself after being
 * read back. toJson writes the key names that fromJson tries first.
 */
#include "models/admin_printer.h"

#include "platform/clock.h"

#include <QRegularExpression>

namespace {

// Absent or null: the next key; any other value in its text form.
QString printerFirstText(const bj::object &map, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        const bj::value *value = map.if_contains(key);
        // A present but empty text ends the search: with "shortName" empty and "name" set to
        // "Bar", the result is empty.
        if (value && !value->is_null())
            return jsonread::text(value);
    }
    return {};
}

} // namespace

QString AdminPrinter::normalizeShortName(const QString &value)
{
    // PCRE2's \s is ASCII only: Unicode spaces are named.
    static const QRegularExpression spaces(
        QStringLiteral("[\\s\\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}]+"));
    QString text = value;
    // Runs shrink to one blank before the trim, so the trim only has single blanks left to remove:
    // "  Front   Desk " becomes "Front Desk".
    text.replace(spaces, QStringLiteral(" "));
    return text.trimmed();
}

AdminPrinter AdminPrinter::create(const QString &id, const QString &shortName, const QString &systemName,
                                  const QString &systemUrl, bool autoPrint)
{
    AdminPrinter p;
    p.m_id = id.trimmed();
    // An id of only blanks counts as missing and is replaced by the clock's reading.
    if (p.m_id.isEmpty()) {
        const auto since = Clock::instance().now().time_since_epoch();
        p.m_id = QString::number(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
    }
    p.m_shortName = normalizeShortName(shortName);
    p.m_systemName = systemName.trimmed();
    p.m_systemUrl = systemUrl.trimmed();
    p.m_autoPrint = autoPrint;
    return p;
}

AdminPrinter AdminPrinter::fromJson(const bj::object &map)
{
    AdminPrinter p;
    // No id is generated when reading: an entry saved without one doesn't get a new one here.
    p.m_id = jsonread::text(map.if_contains("id")).trimmed();
    p.m_shortName = normalizeShortName(printerFirstText(map, {"shortName", "name"}));
    p.m_systemName = printerFirstText(map, {"systemName", "printerName"}).trimmed();
    p.m_systemUrl = printerFirstText(map, {"systemUrl", "printerUrl"}).trimmed();
    const bj::value *autoPrint = map.if_contains("autoPrint");
    // Only the JSON value true switches printing on; the text "true" or the number 1 leaves it
    // off.
    p.m_autoPrint = autoPrint && autoPrint->is_bool() && autoPrint->get_bool();
    return p;
}

bj::object AdminPrinter::toJson() const
{
    bj::object o;
    o["id"] = jval(m_id);
    o["shortName"] = jval(m_shortName);
    o["systemName"] = jval(m_systemName);
    o["systemUrl"] = jval(m_systemUrl);
    o["autoPrint"] = m_autoPrint;
    return o;
}

AdminPrinter AdminPrinter::copyWith(bool autoPrint) const
{
    AdminPrinter p = *this;
    p.m_autoPrint = autoPrint;
    return p;
}
