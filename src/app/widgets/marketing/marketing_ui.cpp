#include "widgets/marketing/marketing_ui.h"

#include "theme/app_theme.h"
#include "widgets/onboarding_panel.h"

#include <QBoxLayout>
#include <QPainter>

MarketingHeader::MarketingHeader(const QString &title, const QString &subtitle, LineIcon icon,
                                 QList<QWidget *> actions, QWidget *extraRow, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("marketing-header"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(12);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(new OnboardingHeading(icon, title, subtitle, nullptr, this), 1);
    for (QWidget *action : actions) {
        if (action)
            row->addWidget(action, 0, Qt::AlignVCenter);
    }
    column->addLayout(row);
    if (extraRow)
        column->addWidget(extraRow);
}

void MarketingHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
}
