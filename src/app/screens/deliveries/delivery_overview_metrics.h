#pragma once

#include "app_export.h"
#include "screen_models/deliveries/delivery_overview_rules.h"

#include <QList>
#include <QWidget>

class QLabel;
class QToolButton;

// The deliveries overview's card of five rider figures. Its tiles wrap into 5, 3, 2 or 1
// columns as the width and the text scale allow, and drop their icons when they get narrow.
class APP_EXPORT DeliveryOverviewMetrics : public QWidget
{
    Q_OBJECT
public:
    static inline const QString infoText
        = QStringLiteral("Availability is the rider’s current status, not their order count. Pending COD is "
                         "collected cash not yet settled.");

    explicit DeliveryOverviewMetrics(const delivery::overview::Figures &figures, QWidget *parent = nullptr);

    void setFigures(const delivery::overview::Figures &figures);
    int columns() const { return m_columns; }
    QList<QWidget *> tiles() const { return m_tiles; }
    QToolButton *infoButton() const { return m_info; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void layoutTiles(int width);
    int tileHeight() const;
    int headerHeight() const;

    QWidget *m_header = nullptr;
    QToolButton *m_info = nullptr;
    QList<QWidget *> m_tiles;
    QList<QLabel *> m_values;
    QList<QLabel *> m_icons;
    int m_columns = 5;
};
