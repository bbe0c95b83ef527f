#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// What the dashboard and its cards show, worked out from the back end's answers without
// drawing anything: readers, texts and the chart results. Each card keeps its own reading
// rules, so readers of the same name in different sections differ on purpose.

// ---- Summary tiles ------------------------------------------------------------------------

namespace DashboardSummary {

inline constexpr QRgb grey = 0xFF6B7280;
inline constexpr QRgb green = 0xFF16A34A;
inline constexpr QRgb red = 0xFFDC2626;

// An integer as it is, another number truncated, text only when it is a whole number (the text
// "12.5" reads 0), anything else 0.
APP_EXPORT qint64 toInt(const bj::value *value);
APP_EXPORT double toDouble(const bj::value *value);
// "PKR 12,345.50".
APP_EXPORT QString money(qint64 minor);
// "1.2K".
APP_EXPORT QString compactNumber(qint64 value);
// "+12%", "-4%", "-0%"; "+0%" for nothing or unreadable text.
APP_EXPORT QString pctText(const bj::value *value);
APP_EXPORT QRgb pctColor(const bj::value *value, bool inverse = false);

struct Tile {
    QString title;
    QString value;
    QString change;
    QRgb changeColor = grey;
};
// The four tiles in order: revenue, orders, satisfaction, cancelled.
APP_EXPORT QList<Tile> tiles(const bj::object &summary);

APP_EXPORT QString cacheKey(const QString &branchId, const QString &orderView);

struct OrderView {
    QString code;
    QString label;
};
APP_EXPORT const QList<OrderView> &orderViews();

} // namespace DashboardSummary

// ---- Revenue card -------------------------------------------------------------------------

enum class RevenueRange { today,
                          week,
                          month };

struct RevenuePoint {
    double x = 0;
    double value = 0; // whole currency units
    QString label;
};

struct RevenueResult {
    QList<RevenuePoint> points;
    qint64 total = 0;
    QString label;
    bool operator==(const RevenueResult &) const = default;
    friend bool operator==(const RevenuePoint &a, const RevenuePoint &b)
    {
        return a.x == b.x && a.value == b.value && a.label == b.label;
    }
};

namespace DashboardRevenue {

struct RangeInfo {
    QString pill;
    QString period;
    QString description;
    QString totalLabel;
    QString name;
    double widthPerPoint = 0;
};
APP_EXPORT RangeInfo info(RevenueRange range);

// "PKR 12500": whole units, no grouping.
APP_EXPORT QString money(qint64 amount);
// The row's revenue in whole currency units (minor units divided when any key names them).
APP_EXPORT qint64 revenueFromRow(const bj::object &row);
// `now` is the wall time the card lays its days and hours out in: the business's, in the zone
// the back end counts its day in (a zoned value); row instants are read on the same clock.
APP_EXPORT RevenueResult buildResult(RevenueRange range, const QList<bj::object> &rows, const QDateTime &now);
APP_EXPORT QString hourLabel(int hour);
APP_EXPORT QString cacheKey(const QString &branchId, const QString &orderView, RevenueRange range,
                            const QDate &today);

// Chart rules. y runs from 0 to max(1, 1.55 × the largest value above 0).
APP_EXPORT double yMax(const QList<RevenuePoint> &points);
// ceil(yMax / 5) above 1000, else ceil(yMax / 4).
APP_EXPORT double yStep(double yMax);
// Every week label and every label of up to 8 points; else today's even points and the month's
// first, last and every third.
APP_EXPORT bool shouldShowLabel(RevenueRange range, int index, int count);
APP_EXPORT double lineWidth(RevenueRange range, int count);
APP_EXPORT bool showDots(RevenueRange range, int count);
// The larger of count × the range's width per point and the available width within 320..1200.
APP_EXPORT double chartWidth(RevenueRange range, int count, double available);
// The week on phones shows only the weekday ("Mon" of "Mon, 3 Mar").
APP_EXPORT QString axisLabel(RevenueRange range, const QString &label, bool phone);
// Bottom label band: 38 for the week, 52 otherwise; today's and the month's labels are turned.
APP_EXPORT double bottomBand(RevenueRange range);
APP_EXPORT bool turnedLabels(RevenueRange range);

} // namespace DashboardRevenue

// ---- Sales by category and top sellers ----------------------------------------------------

struct CategoryRow {
    QString name;
    qint64 revenue = 0; // whole rupees
    qint64 units = 0;
    bool operator==(const CategoryRow &) const = default;
};

struct SalesByCategoryResult {
    qint64 total = 0;
    QList<CategoryRow> rows; // largest revenue first
    bool operator==(const SalesByCategoryResult &) const = default;
};

struct TopSellerRow {
    QString name;
    qint64 units = 0;
    qint64 revenue = 0;
    qint64 unitsChange = 0;
    bool operator==(const TopSellerRow &) const = default;
};

namespace DashboardInsights {

struct RangeInfo {
    QString pill;
    QString period;
    QString name;
    QString salesSubtitle;
    QString sellersTitle;
    QString sellersEmpty;
};
// The cards share the revenue card's three ranges.
APP_EXPORT RangeInfo info(RevenueRange range);

// "PKR 12500".
APP_EXPORT QString money(qint64 amount);
APP_EXPORT SalesByCategoryResult buildSalesByCategory(const QList<bj::object> &rows);
// The first ten, in the answer's order.
APP_EXPORT QList<TopSellerRow> buildTopSellers(const QList<bj::object> &rows);
// "+13%" / "-3%".
APP_EXPORT QString unitsChangeText(qint64 change);
APP_EXPORT QString cacheKey(const QString &branchId, const QString &orderView, RevenueRange range);
// Whole percent of the total, halves away from zero; 0 for an empty total.
APP_EXPORT qint64 sharePercent(qint64 part, qint64 total);

} // namespace DashboardInsights
