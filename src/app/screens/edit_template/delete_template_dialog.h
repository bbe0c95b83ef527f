#pragma once

#include "app_export.h"
#include "navigation/app_dialog.h"

#include <QCoroTask>

class QLineEdit;
class QPushButton;

// The typed-name confirmation before a template goes: "Delete" is enabled only while the field
// holds the template's name (spaces around it and letter case aside). Only its two buttons
// close it.
class APP_EXPORT DeleteTemplateDialog : public AppDialog
{
    Q_OBJECT
public:
    DeleteTemplateDialog(QString title, QString message, QString name, QWidget *parent = nullptr);

    // True only for "Delete".
    static QCoro::Task<bool> open(QWidget *context, QString message, QString name, QString title);

    QLineEdit *confirmEdit() const { return m_confirm; }
    QPushButton *deleteButton() const { return m_delete; }
    bool canDelete() const;

private:
    QString m_name;
    QLineEdit *m_confirm = nullptr;
    QPushButton *m_delete = nullptr;
};
