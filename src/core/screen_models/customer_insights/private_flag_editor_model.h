#pragma once

#include "app_export.h"
#include "models/marketing/customer_order_insights.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

// The private flag editor's state without widgets: the label, type and note as typed, the
// validation that runs on "Save flag" only, and the save. A flag belongs to the order's
// customer; editing keeps its label.
class APP_EXPORT PrivateFlagEditorModel : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype labelLimit = 60;
    static constexpr qsizetype noteLimit = 1000;

    struct FieldErrors {
        std::optional<QString> label;
        std::optional<QString> note;
        bool operator==(const FieldErrors &) const = default;
        bool isEmpty() const { return !label && !note; }
    };

    // `scope`: the access scope the analysis was opened under.
    PrivateFlagEditorModel(QString orderId, QString scope, std::optional<CustomerPrivateFlag> flag,
                           QObject *parent = nullptr);

    bool isEditing() const { return m_editing; }
    QString label() const { return m_label; }
    QString note() const { return m_note; }
    QString type() const { return m_type; }
    bool isSaving() const { return m_saving; }
    const std::optional<QString> &error() const { return m_error; }
    const FieldErrors &fieldErrors() const { return m_fieldErrors; }

    // The label cannot change while editing; nothing changes while saving.
    void setLabel(const QString &label);
    void setNote(const QString &note);
    void setType(const QString &type);

    // True once saved (the editor then closes answering true).
    QCoro::Task<bool> save();
    // The editor closed: a running save touches nothing afterwards.
    void dispose() { m_disposed = true; }

    static std::optional<QString> labelError(const QString &label);
    static std::optional<QString> noteError(const QString &note);
    // Trimmed, with every run of white space inside (any Unicode space) made one space.
    static QString collapsedLabel(const QString &label);

Q_SIGNALS:
    void changed();

private:
    QString m_orderId;
    QString m_scope;
    bool m_editing;
    QString m_label;
    QString m_note;
    QString m_type;
    bool m_saving = false;
    bool m_disposed = false;
    std::optional<QString> m_error;
    FieldErrors m_fieldErrors;
};
