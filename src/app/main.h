#pragma once

#include "app_export.h"

class QWidget;

// The application library's entry point: builds the root view the runner hosts.
APP_EXPORT QWidget *appMain(QWidget *parent);
