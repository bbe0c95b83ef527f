#pragma once

#include "app_export.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;
class AppElevatedButton;
class AppTextButton;

namespace walkin {
class WalkInOrderModel;
}

// The basket and the order's details: type, table and guests, phone and address, payment,
// notes, the offline queue's strip, the lines with their steppers, the totals and the create
// (or save) button. It follows every composer change of the model; its text fields write back
// on each edit and are set from the model only when they differ.
class APP_EXPORT WalkInCartPanel : public QWidget
{
    Q_OBJECT
public:
    WalkInCartPanel(walkin::WalkInOrderModel *model, bool compact, QWidget *parent = nullptr);

    void refresh();

Q_SIGNALS:
    // A line's "Edit item": the screen reopens the configurator for it.
    void editLineRequested(const QString &key);

private:
    QWidget *buildLine(int index);

    QPointer<walkin::WalkInOrderModel> m_model;
    bool m_compact;
    bool m_applying = false;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    AppTextButton *m_clear = nullptr;
    AppTextButton *m_cancelEdit = nullptr;
    QVBoxLayout *m_lines = nullptr;
    QList<QPushButton *> m_typeChips;
    QWidget *m_tableRow = nullptr;
    QLineEdit *m_table = nullptr;
    QLabel *m_guests = nullptr;
    QPushButton *m_guestMinus = nullptr;
    QLineEdit *m_phone = nullptr;
    QWidget *m_addressBox = nullptr;
    QPlainTextEdit *m_address = nullptr;
    QList<QPushButton *> m_paymentChips;
    QPlainTextEdit *m_notes = nullptr;
    QPushButton *m_pending = nullptr;
    QLabel *m_items = nullptr;
    QLabel *m_total = nullptr;
    AppElevatedButton *m_submit = nullptr;
};
