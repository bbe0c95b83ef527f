#pragma once

#include "app_export.h"
#include "widgets/kit/kit_icon_tile.h"
#include "widgets/kit/kit_surface.h"
#include "widgets/kit/kit_weighted_pair.h"
#include "widgets/line_icons.h"

#include <QPointer>
#include <QWidget>

class QBoxLayout;

// The panels, tiles, responsive rows and skeletons of the data exports page and its request
// form. Arrangements are decided on the width divided by the text scale, so larger text
// stacks at a wider window.

// The icon of a dataset ("MENU", "ORDERS", the customers otherwise).
APP_EXPORT LineIcon dataExportDatasetIcon(const QString &dataset);

// A full-width bordered panel: a white card with a soft shadow, or (inset) a tighter
// light-grey inner panel without one.
class APP_EXPORT DataExportSurface : public KitSurface
{
    Q_OBJECT
public:
    explicit DataExportSurface(QWidget *child, bool inset = false, QWidget *parent = nullptr);
};

// A 38 × 38 rounded tile tinted with the accent colour.
class APP_EXPORT DataExportIcon : public KitIconTile
{
    Q_OBJECT
public:
    explicit DataExportIcon(LineIcon icon, QWidget *parent = nullptr);
};

// Leading filling the row and trailing in a 254 px column at its right from 760 px; below,
// leading above trailing, both full width.
class APP_EXPORT DataExportRowLayout : public QWidget
{
    Q_OBJECT
public:
    static constexpr double rowFrom = 760;
    static constexpr int trailingWidth = 254;
    static bool isRow(double width, double textScale);

    DataExportRowLayout(QWidget *leading, QWidget *trailing, QWidget *parent = nullptr);
    bool isRowArrangement() const { return m_row; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(bool row);

    QWidget *m_trailing;
    QBoxLayout *m_layout;
    bool m_row = false;
};

// Two parts side by side by weight from 600 px (top-aligned, 12 px apart); below, stacked.
class APP_EXPORT DataExportColumns : public KitWeightedPair
{
    Q_OBJECT
public:
    static constexpr double rowFrom = 600;
    static bool isRow(double width, double textScale);

    DataExportColumns(QWidget *first, QWidget *second, int firstFlex = 1, int secondFlex = 1, QWidget *parent = nullptr);
};

// The skeletons: the allowance line (compact) or four job cards, under one shimmer.
class APP_EXPORT DataExportLoading : public QWidget
{
    Q_OBJECT
public:
    explicit DataExportLoading(bool compact, QWidget *parent = nullptr);
};
