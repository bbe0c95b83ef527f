#pragma once

#include <QString>

class QWidget;

// Renders the widget (offscreen platform included) to KORVELIN_TEST_OUTPUT_DIR/<name>.png, for
// looking at a screen after a test run. Returns the file's path, or an empty string when the
// image could not be written. A name may contain sub-folders ("orders/empty").
QString saveScreenshot(QWidget *w, const QString &name);
