#pragma once

// One editable text of the item editor's state: a view binds its field to it (the user's edits
// through setText, the model's changes through textChanged applied under a guard).

#include "app_export.h"

#include <QObject>
#include <QString>

class APP_EXPORT EditorTextField : public QObject
{
    Q_OBJECT
public:
    explicit EditorTextField(const QString &text = QString(), QObject *parent = nullptr)
        : QObject(parent),
          m_text(text)
    {
    }
    const QString &text() const { return m_text; }
    QString trimmed() const { return m_text.trimmed(); }
    // Tells textChanged only when the text differs.
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        Q_EMIT textChanged(m_text);
    }

Q_SIGNALS:
    void textChanged(const QString &text);

private:
    QString m_text;
};
