#pragma once

#include "app_export.h"

#include <QAbstractButton>
#include <QList>
#include <QScrollArea>

#include <functional>

class QVariantAnimation;

// The four tab buttons ("Stock", "Ingredients", "Recipes", "Activity") in a light grey panel.
// From 480 px of width they share it equally; narrower they are 112 px each in a row that
// scrolls sideways. The selected one is a raised white pill that slides over 180 ms.
class APP_EXPORT InventoryTabStrip : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int shareFrom = 480;
    static constexpr int narrowTabWidth = 112;
    static constexpr int animationMs = 180;

    explicit InventoryTabStrip(std::function<void(int)> onSelect, QWidget *parent = nullptr);
    void setSelected(int tab);
    int selected() const { return m_selected; }
    QAbstractButton *button(int tab) const { return m_buttons.value(tab); }
    bool sharesWidth() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Row;
    class TabButton;

    std::function<void(int)> m_onSelect;
    Row *m_row;
    QList<QAbstractButton *> m_buttons;
    int m_selected = 0;
};
