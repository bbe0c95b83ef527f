#pragma once

#include "app_export.h"
#include "navigation/app_dialog.h"
#include "screen_models/walk_in/walk_in_history_model.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class AppOutlinedButton;
class AppTextButton;
class AppElevatedButton;

// The walk-in orders of one branch and one order type, twenty a page: switch the type, print
// an order's receipt, cancel an order with a reason, or pick a recent one to edit. It lives in
// a dialog (wide) or a bottom sheet (compact) and closes with the id of the order to edit.
class APP_EXPORT WalkInOrderHistoryPanel : public QWidget
{
    Q_OBJECT
public:
    WalkInOrderHistoryPanel(QString branchId, bool compact, std::optional<QString> initialOrderType,
                            QWidget *parent = nullptr);
    ~WalkInOrderHistoryPanel() override;

    walkin::WalkInHistoryModel &model() const { return *m_model; }
    bool isCompact() const { return m_compact; }

    // Opens the panel as a dialog, or as a bottom sheet when compact, and waits for it: the id
    // of the order to edit, or none.
    static QCoro::Task<std::optional<QString>> present(QWidget *context, QString branchId, bool compact,
                                                       std::optional<QString> initialOrderType);

Q_SIGNALS:
    // The route closes: with the order's id to edit it, or with none.
    void closeRequested(std::optional<QString> orderId);

private:
    void rebuild();
    QWidget *buildCard(const bj::object &order);
    QWidget *buildMessage(const QString &title, const QString &message, bool retry);
    QCoro::Task<void> openReceipt(bj::object order);
    QCoro::Task<void> askAndCancel(QString orderId);

    QPointer<walkin::WalkInHistoryModel> m_model;
    bool m_compact;
    QLabel *m_subtitle = nullptr;
    QList<QPushButton *> m_typeChips;
    QVBoxLayout *m_content = nullptr;
};

// The reason asked before a walk-in order is cancelled; its value is the trimmed reason.
class APP_EXPORT WalkInCancelDialog : public AppDialog
{
    Q_OBJECT
public:
    explicit WalkInCancelDialog(QWidget *parent = nullptr);

    QPlainTextEdit *reasonField() const { return m_reason; }

private:
    QPlainTextEdit *m_reason = nullptr;
    AppElevatedButton *m_confirm = nullptr;
};
