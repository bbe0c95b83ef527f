#pragma once

#include "app_export.h"

#include <QColor>
#include <QWidget>

#include <functional>

class AppMapButton;
class QGridLayout;
class QLabel;
class QPushButton;
class QToolButton;

struct APP_EXPORT RiderMapDetails {
    QString riderName;
    QString statusLabel;
    QColor statusColor;
    qint64 activeDeliveries = 0;
    qint64 completedDeliveries = 0;
    QString distanceText;
    // None when the rider has no live location: "Map" is then disabled.
    std::function<void()> onOpenMap;
    std::function<void()> onRoute;
    std::function<void()> onClose;
};

// The floating card of the rider picked on the live map. It only shows what it is given and
// reports the choices; Escape closes it (a press outside it is the owner's to watch).
class APP_EXPORT RiderMapDetailsCard : public QWidget
{
    Q_OBJECT
public:
    static inline const QString mapTip = QStringLiteral("Open location in Google Maps");
    static inline const QString noMapTip = QStringLiteral("No live location available");

    explicit RiderMapDetailsCard(RiderMapDetails details, QWidget *parent = nullptr);

    const RiderMapDetails &details() const { return m_details; }
    AppMapButton *mapButton() const { return m_map; }
    QWidget *mapButtonWrap() const { return m_mapWrap; }
    QPushButton *routeButton() const { return m_route; }
    bool actionsStacked() const { return m_stacked; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void arrangeActions();

    RiderMapDetails m_details;
    QLabel *m_name = nullptr;
    AppMapButton *m_map = nullptr;
    QWidget *m_mapWrap = nullptr;
    QPushButton *m_route = nullptr;
    QWidget *m_actions = nullptr;
    QGridLayout *m_actionsLayout = nullptr;
    bool m_stacked = false;
    bool m_arranged = false;
    bool m_focusedOnce = false;
};
