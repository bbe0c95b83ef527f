#pragma once

#include "app_export.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

#include <functional>

class OnboardingField;
class QLabel;

// A plain-text editor with its own length limit (QPlainTextEdit has none): typing or pasting
// past it is cut at the limit. `onEdited` hears the user's edits only, never setText.
class APP_EXPORT NotificationPlainEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    NotificationPlainEdit(int maxLength, int minLines, int maxLines, QWidget *parent = nullptr);
    void setText(const QString &text);
    std::function<void(const QString &)> onEdited;

private:
    void fitHeight();

    int m_maxLength;
    int m_minLines;
    int m_maxLines;
    bool m_applying = false;
};

// A decorated text field with a "12/200" counter under its right edge. One line: a QLineEdit
// limited by setMaxLength; more lines: a NotificationPlainEdit.
class APP_EXPORT NotificationTextField : public QWidget
{
    Q_OBJECT
public:
    NotificationTextField(const QString &label, const QString &objectName, int maxLength, int minLines, int maxLines,
                          std::function<void(const QString &)> onEdited, QWidget *parent = nullptr);

    QString text() const;
    // Shows `text` unless it is already shown (the cursor stays where it is then).
    void setText(const QString &text);
    void setEditable(bool editable);
    QWidget *editor() const { return m_editor; }
    QLabel *counter() const { return m_counter; }

private:
    void refreshCounter();

    int m_maxLength;
    QLineEdit *m_line = nullptr;
    NotificationPlainEdit *m_plain = nullptr;
    QWidget *m_editor = nullptr;
    QLabel *m_counter = nullptr;
};
