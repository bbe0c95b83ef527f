#pragma once

#include "app_export.h"

#include <QWidget>

// The white rounded panel that holds each section of the rider screen: a 1 px divider-grey
// border, corners of 18, a soft shadow below, and `inset` as inner margin on every side.
class APP_EXPORT RiderPanelFrame : public QWidget
{
    Q_OBJECT
public:
    // Room kept around the card for its shadow.
    static constexpr int shadowSide = 5;
    static constexpr int shadowTop = 1;
    static constexpr int shadowBottom = 9;

    explicit RiderPanelFrame(QWidget *child, double inset, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    double inset() const { return m_inset; }
    void setInset(double inset);
    // The card's own rectangle, the shadow's room left out.
    QRect cardRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_child;
    double m_inset;
};
