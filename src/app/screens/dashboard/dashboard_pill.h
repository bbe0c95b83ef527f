#pragma once

#include "app_export.h"

#include <QAbstractButton>

// A rounded choice pill of the dashboard (order views, ranges): the selected one filled and
// outlined with the appearance's primary colour and lifted by a soft shadow, the others white
// (or light grey) with a light grey outline. Smaller on desktops.
class APP_EXPORT DashboardPill : public QAbstractButton
{
    Q_OBJECT
public:
    DashboardPill(const QString &label, const QString &code, QWidget *parent = nullptr);

    QString code() const { return m_code; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // Unselected pills filled light grey instead of white.
    void setMutedWhenIdle(bool muted);
    void setSmall(bool small);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_code;
    bool m_selected = false;
    bool m_muted = false;
    bool m_small = false;
};
