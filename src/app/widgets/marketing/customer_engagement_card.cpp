#include "widgets/marketing/customer_engagement_card.h"

#include "theme/app_theme.h"
#include "widgets/active_toggle_pill.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QLabel>

namespace {

// The row and its switch are one toggle for assistive technologies: the row's label names
// it, the shown value is its checked state, and a missing callback disables it.
class EngagementToggleAccessible : public QAccessibleWidget
{
public:
    explicit EngagementToggleAccessible(EngagementToggle *toggle)
        : QAccessibleWidget(toggle, QAccessible::CheckBox)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return toggle()->label();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = toggle()->value();
        s.disabled = !toggle()->isToggleEnabled();
        return s;
    }

    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

private:
    EngagementToggle *toggle() const { return static_cast<EngagementToggle *>(widget()); }
};

QAccessibleInterface *engagementToggleAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("EngagementToggle") && object && object->isWidgetType())
        return new EngagementToggleAccessible(static_cast<EngagementToggle *>(object));
    return nullptr;
}

} // namespace

EngagementToggle::EngagementToggle(const QString &label, bool value, OnChanged onChanged, QWidget *parent)
    : QWidget(parent), m_label(label), m_value(value), m_onChanged(std::move(onChanged))
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(engagementToggleAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled)

    setObjectName(QStringLiteral("engagement-toggle"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *text = new QLabel(label, this);
    text->setObjectName(QStringLiteral("engagement-toggle-label"));
    text->setWordWrap(true);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::textDark));
    text->setPalette(palette);
    row->addWidget(text, 1);

    ActiveTogglePill::Style style;
    style.width = 62;
    style.height = 30;
    style.activeFillOpacity = 0.18;
    auto tap = [this] {
        if (m_onChanged)
            m_onChanged(!m_value);
    };
    m_pill = new ActiveTogglePill(value, tap, style, this);
    m_pill->setObjectName(QStringLiteral("engagement-toggle-switch"));
    m_pill->setTapEnabled(isToggleEnabled());
    m_pill->setEnabled(isToggleEnabled());
    row->addWidget(m_pill, 0, Qt::AlignVCenter);
    setFocusProxy(m_pill);
}

void EngagementToggle::setValue(bool value)
{
    if (value == m_value)
        return;
    m_value = value;
    m_pill->setValue(value);
}
