#pragma once

#include "app_export.h"
#include "widgets/line_icons.h"
#include "widgets/onboarding_panel.h"

#include <QFrame>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QWidget>

#include <functional>

class QListView;
class QStandardItemModel;
class MarketingSelectButton;

// The default icon of an option code (exact, case-sensitive match; anything else: tune).
APP_EXPORT LineIcon marketingOptionIcon(const QString &code);

class MarketingSelectPopup;

// A single-choice field of the marketing kit: the current option's icon and label (the raw
// value when it is not an option) and an arrow; a click, Space or Enter opens the option
// list under it. Choosing an option reports its code, the current one included; the field
// never changes its own value: the caller sets the new one. Without a change action the field
// is disabled and cannot open.
class APP_EXPORT MarketingSelectField : public QWidget
{
    Q_OBJECT
public:
    using Option = QPair<QString, QString>; // value, label
    using IconResolver = std::function<LineIcon(const QString &value)>;
    using ChangeAction = std::function<void(const QString &value)>;

    struct Props {
        QString value;
        QList<Option> options;
        IconResolver icon;
        OnboardingInputDecoration decoration;
        ChangeAction onChanged;
    };

    MarketingSelectField(QString value, QList<Option> options, IconResolver icon,
                         OnboardingInputDecoration decoration, ChangeAction onChanged, QWidget *parent = nullptr);

    QString value() const { return m_props.value; }
    // Shown label: options[value], or the value itself.
    QString label() const;
    bool isSelectEnabled() const { return static_cast<bool>(m_props.onChanged); }
    LineIcon currentIcon() const;
    // Accent while the field can be opened, grey otherwise.
    QColor iconColor() const;
    // The callbacks are always taken over; what is shown changes only when it differs.
    void setValue(const QString &value);
    void setOptions(const QList<Option> &options);
    void setOnChanged(ChangeAction onChanged);

    OnboardingField *field() const { return m_field; }
    QWidget *button() const;
    // The open option list, or null.
    MarketingSelectPopup *popup() const { return m_popup; }
    void openPopup();

private:
    void refresh();
    LineIcon iconFor(const QString &code) const;

    Props m_props;
    OnboardingField *m_field = nullptr;
    MarketingSelectButton *m_button = nullptr;
    QPointer<MarketingSelectPopup> m_popup;
};

// The option list: a pop-up frame with one painted row per option. Enter or a click chooses;
// Escape or a click outside dismisses without a choice.
class APP_EXPORT MarketingSelectPopup : public QFrame
{
    Q_OBJECT
public:
    MarketingSelectPopup(const QList<MarketingSelectField::Option> &options, const QString &value,
                         const MarketingSelectField::IconResolver &icon, int width, QWidget *parent = nullptr);
    QListView *list() const { return m_list; }
    // Row marked as the current value, or -1.
    int selectedRow() const { return m_selectedRow; }
    QString codeAt(int row) const;

Q_SIGNALS:
    void chosen(const QString &code);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QListView *m_list;
    QStandardItemModel *m_model;
    int m_selectedRow = -1;
};
