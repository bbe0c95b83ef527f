#pragma once

#include "app_export.h"
#include "widgets/line_icons.h"

#include <QWidget>

// A heading row of the onboarding surfaces: an icon badge, a 16 pt heavy title and an
// optional 12 pt subtitle, with an optional control at the end.
class APP_EXPORT OnboardingHeading : public QWidget
{
    Q_OBJECT
public:
    OnboardingHeading(LineIcon icon, const QString &title, const QString &subtitle = {},
                      QWidget *trailing = nullptr, QWidget *parent = nullptr);
};

// A white rounded card with a light border and a soft shadow around its child; grey
// (0xFFF3F4F6) when muted.
class APP_EXPORT OnboardingPanel : public QWidget
{
    Q_OBJECT
public:
    explicit OnboardingPanel(QWidget *child, bool muted = false, QWidget *parent = nullptr);
    bool isMuted() const { return m_muted; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_muted;
};
