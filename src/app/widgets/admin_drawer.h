#pragma once

#include "app_export.h"
#include "models/drawer_dest.h"

#include <QAbstractButton>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

// One row of the drawer: a bar at its start, an icon tile, the label, an optional count badge
// and a chevron. The current destination is filled with the primary colour.
class APP_EXPORT AppDrawerItem : public QAbstractButton
{
    Q_OBJECT
public:
    struct Metrics {
        int height;
        int tile;
        int icon;
        double fontSize;
        int padding;
    };

    AppDrawerItem(DrawerDest dest, const QString &label, bool current, Metrics metrics, QWidget *parent = nullptr);

    DrawerDest dest() const { return m_dest; }
    bool isCurrent() const { return m_current; }
    // The badge's text; empty when no badge shows.
    QString badgeText() const { return m_badgeText; }
    void setBadgeCount(int count);
    // The label's lines as the row draws them at its size: one, or two when one line cannot
    // hold the label; a line ends in "…" only when two cannot either.
    QStringList shownLabel() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Everything a row's picture depends on; the picture is drawn again only when it changes.
    struct Look {
        QSize size;
        qreal ratio = 0;
        bool current = false;
        bool hovered = false;
        QString text;
        QString badgeText;
        double badgeWidth = 0;
        QString labelFont;
        QString badgeFont;
        std::array<QRgb, 8> colors{};
        bool operator==(const Look &) const = default;
    };
    void paintLook(QPainter &p, const Look &look);
    QRectF labelBox() const;

    DrawerDest m_dest;
    bool m_current;
    Look m_look;
    QImage m_picture;
    Metrics m_metrics;
    QString m_badgeText;
    double m_badgeWidth = 0;
    QVariantAnimation *m_badgeAnimation = nullptr;
};

// The console's navigation drawer: a side panel on tablets and desktops, a slide-in drawer
// on phones. It lists the destinations the signed-in role may open, shows the waiting-order
// count on Live Orders ("99+" from 100 on), and ends with Logout. Under 820 px of window
// height the panel takes its compact form (smaller paddings, icons and fonts).
class APP_EXPORT AppDrawer : public QWidget
{
    Q_OBJECT
public:
    static constexpr int compactBelowHeight = 820;

    struct Config {
        DrawerDest current = DrawerDest::dashboard;
        std::function<void(DrawerDest)> onSelect;
        QList<DrawerDest> allowed;
        std::function<void()> onLogout;
        bool asPanel = false;
    };

    explicit AppDrawer(Config config, QWidget *parent = nullptr);

    // The drawer a top-level page shows: taps go through AppNav::onDrawerSelect, the
    // destinations come from the access rules, Logout signs out.
    static AppDrawer *forPage(QWidget *page, DrawerDest current, bool asPanel);

    // "" for 0 and below, the count up to 99, "99+" from 100.
    static QString badgeTextFor(int count);

    DrawerDest current() const { return m_config.current; }
    bool asPanel() const { return m_config.asPanel; }
    bool isCompact() const { return m_compact; }
    // The destinations listed, in order.
    QList<DrawerDest> listedDests() const;
    AppDrawerItem *item(DrawerDest dest) const;
    // The count the Live Orders badge shows (0 for riders).
    int badgeCount() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void refreshBadge();
    void updateCompact();
    void handleLogoutTap();

    Config m_config;
    bool m_compact = false;
    bool m_built = false;
    QPointer<QWidget> m_window;
    QList<AppDrawerItem *> m_items;
    QPointer<QWidget> m_contentHost;
};
