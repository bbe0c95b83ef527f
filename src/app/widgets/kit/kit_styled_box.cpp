/*
 * Builds a parentless box whose id selector is made from its object name, so the two must match.
 */
#include "widgets/kit/kit_styled_box.h"

#include <QWidget>

QWidget *kitStyledBox(const QString &objectName, const QString &rules)
{
    auto *box = new QWidget;
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#%1{%2}").arg(objectName, rules));
    return box;
}
