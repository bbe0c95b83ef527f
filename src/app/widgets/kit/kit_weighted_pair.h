#pragma once

// Kit: two parts sharing a row by weight on a wide page and stacked on a narrow one, the switch
// judged on the width divided by the text scale so larger text goes narrow sooner.

#include "app_export.h"

#include <QWidget>

class QBoxLayout;
class QResizeEvent;

class APP_EXPORT KitWeightedPair : public QWidget
{
    Q_OBJECT
public:
    struct Look {
        int firstFlex = 1;
        int secondFlex = 1;
        int spacing = 12;
        // Side by side once the width over the text scale reaches this.
        double rowFrom = 600;
        // Lay out again at once on a switch, for pages whose first resize comes before their
        // layout is activated.
        bool relayoutAtOnce = false;
    };

    // The width over the current text scale (a scale of 0 or less counts as 1).
    static double scaledWidth(double width);

    KitWeightedPair(QWidget *first, QWidget *second, Look look, QWidget *parent = nullptr);
    bool isRowArrangement() const { return m_row; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(bool row);

    QWidget *m_first;
    QWidget *m_second;
    Look m_look;
    QBoxLayout *m_layout;
    bool m_row = false;
};
