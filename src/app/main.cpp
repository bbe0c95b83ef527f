#include "main.h"

#include <QLabel>

QWidget *appMain(QWidget *parent)
{
    auto *placeholder = new QLabel(QStringLiteral("Korvelin Admin"), parent);
    placeholder->setAlignment(Qt::AlignCenter);
    return placeholder;
}
