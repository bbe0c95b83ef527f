#pragma once

#include "app_export.h"
#include "widgets/line_icons.h"
#include "widgets/onboarding_panel.h"

#include <QList>
#include <QPair>
#include <QWidget>

#include <functional>

class QComboBox;

// A popup select field of the marketing kit: shows the chosen option's label with its icon
// and reports a choice through its change action; without one it is disabled.
class APP_EXPORT MarketingSelectField : public QWidget
{
    Q_OBJECT
public:
    using Option = QPair<QString, QString>; // value, label
    using IconResolver = std::function<LineIcon(const QString &value)>;
    using ChangeAction = std::function<void(const QString &value)>;

    MarketingSelectField(QString value, QList<Option> options, IconResolver icon,
                         OnboardingInputDecoration decoration, ChangeAction onChanged, QWidget *parent = nullptr);

    QString value() const;
    QComboBox *comboBox() const { return m_combo; }

private:
    QComboBox *m_combo;
    ChangeAction m_onChanged;
};
