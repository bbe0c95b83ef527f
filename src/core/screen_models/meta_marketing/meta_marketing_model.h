#pragma once

#include "app_export.h"
#include "utils/json/json.h"
#include "utils/ordered_map.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <optional>

// The rules of the Meta tracking page and its traction dashboard, as pure functions.
namespace meta_marketing {

// Whole UTC days, both ends included.
struct APP_EXPORT DayRange {
    QDate first;
    QDate last;
    bool operator==(const DayRange &) const = default;
};

// The 30 UTC days that end today (in UTC at `nowUtc`).
APP_EXPORT DayRange defaultRange(const QDateTime &nowUtc);
// "Choose a range of no more than 366 days." for a longer pick; none otherwise.
APP_EXPORT std::optional<QString> rangeError(const QDate &first, const QDate &last);
// "from" and "to" of the insights call: 00:00 UTC of the first day and of the day after the last.
APP_EXPORT QString rangeStartText(const DayRange &range);
APP_EXPORT QString rangeEndText(const DayRange &range);
// "1 Mar 2026 – 30 Mar 2026 · UTC".
APP_EXPORT QString rangeLabel(const DayRange &range);

// "CONFIGURED_UNVERIFIED" → "Configured · Not verified"; else the text in words (absent: Not Configured).
APP_EXPORT QString statusLabel(const std::optional<QString> &status);
// "ADD_TO_CART" → "Add To Cart".
APP_EXPORT QString words(const QString &id);

// The number under `key`: absent, null or not a number reads 0.
APP_EXPORT double numberAt(const bj::object &map, std::string_view key);
// en_US grouping, up to three decimals.
APP_EXPORT QString countText(double value);
// Minor units over 100, "#,##0.00", rounded on the decimal digits.
APP_EXPORT QString moneyText(double minor);
// The object entries of the list under `key`.
APP_EXPORT QList<bj::object> rows(const bj::object &map, std::string_view key);

// The calendar days of the daily table: the range's first and last instants read in the named
// zone; a zone the time-zone data lack gives the range's own UTC days.
APP_EXPORT QList<QDate> dayList(const DayRange &range, const QString &zoneName);
// The action catalogue of a reply: a list itself, or the "actions" of an object (absent or null:
// empty). ResponseTypeError for any other shape.
APP_EXPORT QList<bj::object> readCatalogue(const std::optional<bj::value> &reply);

// Layout choices by width.
APP_EXPORT int tilesPerRow(double width);
APP_EXPORT bool sectionsSideBySide(double width);
// The daily table's date, server and client columns for a row `width` wide: 3 : 2 : 2, the
// rounding left to the last column so they fill the row exactly.
APP_EXPORT std::array<int, 3> dailyColumnWidths(int width);
APP_EXPORT bool panelButtonBeside(double width);

} // namespace meta_marketing

// The owner's Meta page: the tracking settings, the action catalogue and the traction of a
// range of whole UTC days, loaded in turn; results after a change of account are dropped.
class APP_EXPORT MetaMarketingModel : public QObject
{
    Q_OBJECT
public:
    explicit MetaMarketingModel(QObject *parent = nullptr);
    ~MetaMarketingModel() override;
    void dispose();

    // The signed-in profile is the tenant owner of the tenant the page was opened for.
    bool allowed() const;
    const std::optional<bj::object> &settings() const { return m_settings; }
    const std::optional<bj::object> &insights() const { return m_insights; }
    const QList<bj::object> &catalogue() const { return m_catalogue; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    meta_marketing::DayRange range() const { return m_range; }

    QCoro::Task<void> load();
    // A picked range: taken and loaded when it is short enough, else the error text.
    QCoro::Task<void> applyRange(QDate first, QDate last);

Q_SIGNALS:
    void changed();

private:
    std::optional<QString> m_tenantId;
    std::optional<bj::object> m_settings;
    std::optional<bj::object> m_insights;
    QList<bj::object> m_catalogue;
    bool m_loading = false;
    std::optional<QString> m_error;
    meta_marketing::DayRange m_range;
    bool m_disposed = false;
};

// The settings dialog's state: the five identifiers, the switches and the ticked actions.
class APP_EXPORT MetaSettingsEditorModel : public QObject
{
    Q_OBJECT
public:
    static const char *const fieldKeys[5];

    MetaSettingsEditorModel(const std::optional<bj::object> &settings, QList<bj::object> catalogue,
                            QObject *parent = nullptr);
    ~MetaSettingsEditorModel() override;
    void dispose();

    static QString fieldLabel(int index);
    QString field(int index) const { return m_fields[index]; }
    void setField(int index, const QString &text) { m_fields[index] = text; }
    bool enabled() const { return m_enabled; }
    bool websiteEnabled() const { return m_website; }
    bool mobileAppEnabled() const { return m_mobile; }
    void setEnabled(bool on);
    void setWebsiteEnabled(bool on);
    void setMobileAppEnabled(bool on);
    const QList<bj::object> &catalogue() const { return m_catalogue; }
    bool isSelected(const QString &action) const { return m_selected.contains(action); }
    void setSelected(const QString &action, bool on);
    const QList<QString> &selectedActions() const { return m_selected.values(); }
    bool tokenHidden() const { return m_tokenHidden; }
    void toggleTokenHidden();
    bool isSaving() const { return m_saving; }
    const std::optional<QString> &error() const { return m_error; }

    bj::object body() const;
    // True once saved; false when nothing was sent or the save failed (the error says why).
    QCoro::Task<bool> save();

Q_SIGNALS:
    void changed();

private:
    QString m_fields[5];
    bool m_enabled = false;
    bool m_website = false;
    bool m_mobile = false;
    OrderedSet<QString> m_selected;
    QList<bj::object> m_catalogue;
    bool m_tokenHidden = true;
    bool m_saving = false;
    std::optional<QString> m_error;
    std::optional<QString> m_tenantId;
    bool m_disposed = false;
};
