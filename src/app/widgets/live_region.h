#pragma once

#include "app_export.h"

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
