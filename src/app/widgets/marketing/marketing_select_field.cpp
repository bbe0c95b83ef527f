#include "widgets/marketing/marketing_select_field.h"

#include "theme/app_theme.h"

#include <QBoxLayout>
#include <QComboBox>

MarketingSelectField::MarketingSelectField(QString value, QList<Option> options, IconResolver icon,
                                           OnboardingInputDecoration decoration, ChangeAction onChanged,
                                           QWidget *parent)
    : QWidget(parent), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("marketing-select-field"));
    m_combo = new QComboBox;
    m_combo->setObjectName(QStringLiteral("marketing-select-combo"));
    m_combo->setFrame(false);
    const QColor iconColor = QColor::fromRgba(AppColors::textSecondary);
    int current = -1;
    for (int i = 0; i < options.size(); ++i) {
        const Option &option = options.at(i);
        if (icon)
            m_combo->addItem(LineIcons::icon(icon(option.first), iconColor, 18), option.second, option.first);
        else
            m_combo->addItem(option.second, option.first);
        if (option.first == value)
            current = i;
    }
    m_combo->setCurrentIndex(current);
    m_combo->setEnabled(static_cast<bool>(m_onChanged) && decoration.enabled);
    // Only the user's choices are reported, never the programmatic set-up above.
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        if (m_onChanged)
            m_onChanged(m_combo->itemData(index).toString());
    });
    // The field's own prefix icon would repeat the option's icon.
    decoration.icon.reset();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new OnboardingField(std::move(decoration), m_combo, this));
}

QString MarketingSelectField::value() const
{
    return m_combo->currentData().toString();
}
