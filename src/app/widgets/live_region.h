#pragma once

#include "app_export.h"

#include <QString>
#include <QWidget>

// A loading placeholder as assistive technology should meet it: one element named by its
// label, announced once when it appears, whose placeholder content is neither read out nor
// reachable by keyboard or pointer. The content's shimmer runs under one AppSkeletonScope,
// which stands still while animations are switched off.
class APP_EXPORT LiveRegion : public QWidget
{
    Q_OBJECT
public:
    LiveRegion(const QString &label, QWidget *child, QWidget *parent = nullptr);
    QString label() const { return accessibleName(); }
    QWidget *content() const { return m_child; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *m_child;
};

// Fills `region` with `child` under one shimmer scope and names it `label`; the content is taken
// out of keyboard and pointer reach, being a picture of content to come. What a LiveRegion and
// the dashboard's loading cards hold.
APP_EXPORT void holdPlaceholder(QWidget *region, const QString &label, QWidget *child);

// Qt has no live-region API: an area that should be read out when it appears or changes
// (a loading notice, a status line) names itself with `text` and raises the alert and
// name-changed events that screen readers watch.
APP_EXPORT void announceLiveRegion(QWidget *region, const QString &text);
