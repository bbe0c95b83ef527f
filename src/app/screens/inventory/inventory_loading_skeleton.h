#pragma once

// The inventory screen's loading placeholders: shimmering blocks shaped like the settings card,
// the tab strip and each tab, under one shared shimmer. Parts whose layout depends on their
// width (stock grid columns, the header button, side-by-side panels) re-shape after a resize.

#include "app_export.h"
#include "widgets/kit/kit_next_turn.h"

#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>

// A placeholder that takes no input, hides its blocks from assistive technology and announces
// its label once, the first time it is shown.
class APP_EXPORT InventoryLoadingFrame : public QWidget
{
    Q_OBJECT
public:
    InventoryLoadingFrame(QWidget *child, const QString &label, QWidget *parent = nullptr);
    bool announced() const { return m_announced; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_announced = false;
};

// A part rebuilt from `build(width)` whenever `key(width)` changes (after the resize event).
class APP_EXPORT InventoryResponsiveSkeleton : public QWidget
{
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(int width)>;
    using Key = std::function<int(int width)>;

    InventoryResponsiveSkeleton(Key key, Builder build, QWidget *parent = nullptr);
    int shownKey() const { return m_key; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();

    Key m_keyOf;
    Builder m_build;
    int m_key = -1;
    QWidget *m_child = nullptr;
    // Children change after the resize has been handled, never inside it.
    KitNextTurn m_rebuildNext{this, [this] { rebuild(); }};
};

// The whole-screen placeholder: settings card, tab strip with `tab` raised, and that tab's
// placeholder; announced as "Loading inventory".
class APP_EXPORT InventoryLoadingSkeleton : public QWidget
{
    Q_OBJECT
public:
    InventoryLoadingSkeleton(int tab, QMargins contentMargins, QWidget *parent = nullptr);
};

// One tab's placeholder: 0 stock, 1 ingredient list, 2 recipe list, anything else activity.
class APP_EXPORT InventoryTabLoadingSkeleton : public QWidget
{
    Q_OBJECT
public:
    explicit InventoryTabLoadingSkeleton(int tab, QWidget *parent = nullptr);
    static QString identityFor(int tab);
    // The stock placeholder's grid: columns and card count at a width.
    static int stockColumns(int width) { return width >= 1050 ? 3 : width >= 650 ? 2
                                                                                 : 1; }
    static int stockCards(int columns) { return columns == 1 ? 4 : columns * 3; }
};

// Three activity rows, for the usage panel while another window loads.
class APP_EXPORT InventoryUsageLoadingSkeleton : public QWidget
{
    Q_OBJECT
public:
    explicit InventoryUsageLoadingSkeleton(QWidget *parent = nullptr);
};
