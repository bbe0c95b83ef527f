#pragma once

#include "app_export.h"
#include "navigation/app_dialog.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

class AppElevatedButton;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// "Cancel Order": why the order is cancelled. Three preset reasons and a custom one of at most
// 40 characters. It closes only through its own buttons: Escape and clicks outside leave it open.
// Accepted with the reason as value(); "Back" rejects it.
class APP_EXPORT CancelReasonDialog : public AppDialog
{
    Q_OBJECT
public:
    static inline const QStringList reasons{QStringLiteral("Order items are out of stock"),
                                            QStringLiteral("User has not picked the order"),
                                            QStringLiteral("User asked to cancel the order"),
                                            QStringLiteral("Custom reason")};
    static constexpr int customReasonMaxLength = 40;

    explicit CancelReasonDialog(QWidget *parent = nullptr);

    // Opens the dialog on `navigator` (the root one when null) and waits: the reason, or
    // nothing when the user went back or no navigator could show it.
    static QCoro::Task<std::optional<QString>> ask(AppNavigator *navigator = nullptr);

    QString selectedReason() const { return m_selected; }
    void selectReason(const QString &reason);
    bool isCustomReason() const { return m_selected == reasons.last(); }
    // The chosen preset, or the custom text trimmed.
    QString resolvedReason() const;

private:
    void customTextEdited();
    void refresh();

    QString m_selected = reasons.first();
    QList<QPushButton *> m_options;
    QPlainTextEdit *m_customField = nullptr;
    QLabel *m_counter = nullptr;
    AppElevatedButton *m_confirm = nullptr;
    bool m_applying = false;
};
