#pragma once

#include "app_export.h"
#include "navigation/app_dialog.h"

#include <QCoroTask>
#include <QWidget>

class QPushButton;

// Asks before the item editor deletes an item; only its two buttons close it.
class APP_EXPORT DeleteMenuItemDialog : public AppDialog
{
    Q_OBJECT
public:
    explicit DeleteMenuItemDialog(const QString &name, QWidget *parent = nullptr);

    static QString message(const QString &name);
    // True for "Delete", false for "Cancel".
    static QCoro::Task<bool> ask(QWidget *context, QString name);
};

// The frame of the item editor's picker sheets: a very light grey panel with round top corners.
class APP_EXPORT SheetShell : public QWidget
{
    Q_OBJECT
public:
    explicit SheetShell(QWidget *content, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
