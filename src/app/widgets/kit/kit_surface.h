#pragma once

// Kit: the lifted page card the wizard-like pages set their sections on, and the flat block
// inside it; each feature painted the same face under its own name.

#include "app_export.h"

#include <QMargins>
#include <QWidget>

// `child` in a full-width card: white with a light border, 18 px corners and a soft three-layer
// shadow below; or (inset) a light-grey bordered block with `insetMargins` and `insetRadius`.
class APP_EXPORT KitSurface : public QWidget
{
    Q_OBJECT
public:
    KitSurface(QWidget *child, bool inset, const QMargins &insetMargins, double insetRadius, QWidget *parent = nullptr);
    bool isInset() const { return m_inset; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_inset;
    double m_insetRadius;
};
