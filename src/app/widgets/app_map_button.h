#pragma once

#include "app_export.h"

#include <QPushButton>

#include <functional>

// The small "Map" button placed next to a location. Without an action it is drawn disabled
// and ignores clicks.
class APP_EXPORT AppMapButton : public QPushButton
{
    Q_OBJECT
public:
    explicit AppMapButton(std::function<void()> onPressed = {}, QWidget *parent = nullptr);

    void setOnPressed(std::function<void()> onPressed);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyLook();

    std::function<void()> m_onPressed;
};
