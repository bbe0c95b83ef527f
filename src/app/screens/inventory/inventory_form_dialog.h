#pragma once

#include "app_export.h"
#include "navigation/app_dialog.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class AppElevatedButton;
class FormErrorLine;

// The frame of the inventory screen's forms: a header (icon tile, title, grey subtitle), the
// rows in a scrolling area no wider than the given width and no taller than 68 % of the
// window, and "Cancel" (outlined) and "Save" (filled). "Save" closes with Accepted and is
// disabled while the owner says the inputs are not valid; "Cancel", a click outside or Escape
// close with Rejected. The frame neither validates nor saves.
class APP_EXPORT InventoryFormDialog : public AppDialog
{
    Q_OBJECT
public:
    static constexpr double maxHeightShare = 0.68;

    InventoryFormDialog(const QString &title, const QString &subtitle, int maxContentWidth,
                        QWidget *parent = nullptr);
    void addRow(QWidget *row);
    void setSaveEnabled(bool enabled);
    bool isSaveEnabled() const;
    QVBoxLayout *rows() const { return m_rows; }
    // Opens the dialog over `context`'s navigator; true only for "Save". The dialog is deleted
    // when it closes.
    static QCoro::Task<bool> run(InventoryFormDialog *dialog, QWidget *context);

    // The inputs' shared look: filled light grey, rounded, outlined in the primary colour when
    // focused; `readOnly` fields are greyed and locked.
    static void styleField(QLineEdit *field, bool readOnly = false);

protected:
    void showEvent(QShowEvent *event) override;
    // Fits the rows' area to its content again after rows came or went (queued, so the new rows
    // are laid out first).
    void refitHeight();

private:
    void fitHeight();

    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_rows = nullptr;
    AppElevatedButton *m_save = nullptr;
    int m_maxContentWidth;
};

// A labelled text field of the inventory forms: the label, the field, an optional caption.
class APP_EXPORT InventoryFormField : public QWidget
{
    Q_OBJECT
public:
    InventoryFormField(const QString &label, QLineEdit *field, const QString &caption = {}, QWidget *parent = nullptr);
    QLineEdit *field() const { return m_field; }
    void setCaption(const QString &caption);
    void setLabel(const QString &label);
    // Says under the field what is wrong with its text, checked on every change; `rule` answers
    // none when the text reads. The line's room is kept while there is nothing to say.
    void setProblemRule(std::function<std::optional<QString>(const QString &)> rule);
    std::optional<QString> shownProblem() const;

private:
    QLabel *m_label;
    QLineEdit *m_field;
    QLabel *m_caption;
    FormErrorLine *m_problem = nullptr;
    std::function<std::optional<QString>(const QString &)> m_rule;
};
