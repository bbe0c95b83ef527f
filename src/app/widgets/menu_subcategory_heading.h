#pragma once

#include "app_export.h"

#include <QString>
#include <QWidget>

class QLabel;

// The row above one subcategory group of a menu list: a tree icon in the accent colour, the
// group's name in bold and its item count ("1 item", "2 items") at the right. Lists show it
// only for groups that have a name.
class APP_EXPORT MenuSubcategoryHeading : public QWidget
{
    Q_OBJECT
public:
    MenuSubcategoryHeading(const QString &name, int itemCount, QWidget *parent = nullptr);

    static QString countText(int itemCount);

private:
    QLabel *m_name;
    QLabel *m_count;
};
