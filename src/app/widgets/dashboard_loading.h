#pragma once

#include "app_export.h"

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

// The dashboard's card frame and loading placeholders. None of them holds data or calls
// anything; the cards place them and switch them.

// The white card frame: light grey border, radius 20 on desktop (22 elsewhere), a soft shadow
// 8 px down. On desktop each inner spacing is scaled by the compact factor and kept at 8 or more.
// The grey rounded box a dashboard card shows in place of its figures when a range has none.
class APP_EXPORT DashboardEmptyBox : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class APP_EXPORT DashboardCardShell : public QWidget
{
    Q_OBJECT
public:
    static constexpr int shadowMargin = 10;

    DashboardCardShell(QWidget *child, double spacing, QWidget *parent = nullptr);
    static double effectiveSpacing(double spacing, bool desktop);
    QWidget *child() const { return m_child; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applySpacing();
    QWidget *m_child;
    double m_spacing;
    std::optional<bool> m_builtDesktop;
};

// Makes a subtree a loading placeholder: one accessible node with the label, announced when
// shown; no focus and no pointer input below; one shared shimmer for every placeholder inside.
class APP_EXPORT DashboardLoading : public QWidget
{
    Q_OBJECT
public:
    DashboardLoading(QWidget *child, const QString &label, QWidget *parent = nullptr);
    QString label() const { return accessibleName(); }

protected:
    void showEvent(QShowEvent *event) override;
};

// A placeholder drawn in one paint: its bars move with the nearest skeleton scope's shimmer.
class APP_EXPORT DashboardPaintedSkeleton : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintBar(QPainter &painter, const QRectF &bar, double radius) const;
    void paintCircle(QPainter &painter, const QRectF &box) const;

private:
    QMetaObject::Connection m_shimmer;
};

// The revenue chart's shape: five grid rows with value bars, and six axis bars from 400 px of
// width (three below).
class APP_EXPORT DashboardRevenueSkeleton : public QWidget
{
    Q_OBJECT
public:
    explicit DashboardRevenueSkeleton(double height, QWidget *parent = nullptr);
    static int axisBarCount(double width) { return width >= 400 ? 6 : 3; }
    QSize sizeHint() const override;
};

// The donut with its legend rows, fitted into a bounded height.
class APP_EXPORT DashboardCategorySkeleton : public DashboardPaintedSkeleton
{
    Q_OBJECT
public:
    DashboardCategorySkeleton(double chartSize, int rows, QWidget *parent = nullptr);
    struct Fit {
        int rows = 0;
        double donut = 0;
    };
    static Fit fit(double chartSize, int rows, std::optional<double> availableHeight);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_chartSize;
    int m_rows;
};

// The top-sellers list's rows, fitted into a bounded height.
class APP_EXPORT DashboardSellersSkeleton : public DashboardPaintedSkeleton
{
    Q_OBJECT
public:
    DashboardSellersSkeleton(bool compact, int rows, QWidget *parent = nullptr);
    struct Fit {
        int rows = 0;
        double rowHeight = 0;
    };
    static Fit fit(bool compact, int rows, std::optional<double> availableHeight);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_compact;
    int m_rows;
};

// Switches a card's content area between its content and a placeholder (wrapped in a
// DashboardLoading "Loading dashboard data" named by `key`). Keeping content, the content stays
// mounted with its size and the placeholder covers exactly its area.
class APP_EXPORT DashboardChartLoadingRegion : public QWidget
{
    Q_OBJECT
public:
    DashboardChartLoadingRegion(const QString &key, QWidget *content, QWidget *parent = nullptr);
    // Replaces the placeholder (owned by the region).
    void setPlaceholder(QWidget *placeholder);
    void setState(bool loading, bool keepContent);
    bool isShowingPlaceholder() const;
    QWidget *content() const { return m_content; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    QString m_key;
    QWidget *m_content;
    QPointer<DashboardLoading> m_placeholder;
    bool m_loading = false;
    bool m_keep = false;
};
