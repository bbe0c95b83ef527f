#pragma once

#include "app_export.h"

#include <QColor>
#include <QIcon>
#include <QWidget>

#include <optional>

class DashboardSkeletonLine;

// A tile of one key figure: icon in a tinted circle, a badge at the right, the title and
// the value. Compact on desktops, elsewhere only when its height is below 140.
class APP_EXPORT MetricCard : public QWidget
{
    Q_OBJECT
public:
    struct Content {
        QIcon icon;
        QColor iconBackground;
        QColor iconColor;
        QString title;
        QString value;
        QString badgeText;
        QColor badgeColor;
        bool loading = false;
    };

    explicit MetricCard(const Content &content, QWidget *parent = nullptr);

    void setContent(const Content &content);
    const Content &content() const { return m_content; }
    bool isCompact() const;

    // An absent height means an unbounded one.
    static bool compactFor(bool desktop, std::optional<double> offeredHeight);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Metrics {
        double padding, circle, iconSize, badgeSize, titleGap, titleSize, valueGap, valueSize, valueLine, radius;
    };
    Metrics metrics() const;
    void rebuildPlaceholders();
    void placePlaceholders();

    Content m_content;
    bool m_builtCompact = false;
    DashboardSkeletonLine *m_badgeLine = nullptr;
    DashboardSkeletonLine *m_valueLine = nullptr;
};
