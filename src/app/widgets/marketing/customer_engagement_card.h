#pragma once

#include "app_export.h"

#include <QWidget>

#include <functional>

class ActiveTogglePill;
class QLabel;

// The labelled on/off row of the engagement forms. It shows `value` and never flips itself:
// a tap reports the opposite value and the caller shows the new one. Without a callback
// the switch is disabled. Assistive technologies see one labelled toggle.
class APP_EXPORT EngagementToggle : public QWidget
{
    Q_OBJECT
public:
    using OnChanged = std::function<void(bool)>;

    EngagementToggle(const QString &label, bool value, OnChanged onChanged, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    bool value() const { return m_value; }
    // Shows another value (the caller's answer to a tap).
    void setValue(bool value);
    bool isToggleEnabled() const { return static_cast<bool>(m_onChanged); }
    ActiveTogglePill *pill() const { return m_pill; }

private:
    QString m_label;
    bool m_value;
    OnChanged m_onChanged;
    ActiveTogglePill *m_pill;
};
