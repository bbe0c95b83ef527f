#pragma once

#include "app_export.h"

#include <QWidget>

// Stands in for the Meta page's tracking panel while its first load runs: the heading with its
// button beside it from 650 wide (under it below), two badges and a note.
class APP_EXPORT MetaTrackingSettingsSkeleton : public QWidget
{
    Q_OBJECT
public:
    static inline const QString label = QStringLiteral("Loading Meta tracking settings");
    explicit MetaTrackingSettingsSkeleton(QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    QWidget *m_region = nullptr;
    int m_builtBeside = -1;
};

// Stands in for the traction dashboard's body: the metric tiles (4, 2 or 1 a row at 760 and
// 300), a note, and the three sections side by side from 850 wide or stacked below.
class APP_EXPORT MetaInsightsSkeleton : public QWidget
{
    Q_OBJECT
public:
    static inline const QString label = QStringLiteral("Loading Korvelin traction");
    explicit MetaInsightsSkeleton(QWidget *parent = nullptr);
    int tilesPerRow() const { return m_tiles; }
    bool sideBySide() const { return m_sideBySide; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    QWidget *m_region = nullptr;
    int m_tiles = -1;
    bool m_sideBySide = false;
};
