#include "widgets/kit/kit_page_title.h"

#include <QBoxLayout>
#include <QLabel>

QWidget *kitPageTitle(QLabel *title, QLabel *subtitle)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(title);
    column->addWidget(subtitle);
    column->addStretch(1);
    return box;
}
