#pragma once

// Kit: the edge-to-edge row and column. Replaces the "new QWidget, new box layout on it,
// margins 0, spacing n, add the children" block that nearly every builder opened with.

#include "app_export.h"

#include <initializer_list>

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

// A column / row layout on `host` with no margins and `spacing` between items.
APP_EXPORT QVBoxLayout *kitColumnLayout(QWidget *host, int spacing);
APP_EXPORT QHBoxLayout *kitRowLayout(QWidget *host, int spacing);
// A plain widget holding `children` top to bottom / left to right, edge to edge.
APP_EXPORT QWidget *kitColumn(std::initializer_list<QWidget *> children, int spacing);
APP_EXPORT QWidget *kitRow(std::initializer_list<QWidget *> children, int spacing);
