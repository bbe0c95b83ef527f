#include "widgets/delivery_progress_confirmation_dialog.h"

#include "theme/app_typography.h"
#include "widgets/app_loading_buttons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

DeliveryProgressConfirmationDialog::DeliveryProgressConfirmationDialog(bool isDispatch, QString riderName,
                                                                       bool wholeOrder, QWidget *parent)
    : AppDialog(parent), m_isDispatch(isDispatch), m_riderName(std::move(riderName)), m_wholeOrder(wholeOrder)
{
    setObjectName(QStringLiteral("delivery-progress-confirmation-dialog"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(12);
    auto *title = new QLabel(m_isDispatch ? QStringLiteral("Dispatch") : QStringLiteral("Mark Delivered"), this);
    AppTypography::apply(title, 18, 900);
    layout->addWidget(title);
    auto *rider = new QLabel(m_riderName, this);
    rider->setTextFormat(Qt::PlainText);
    rider->setObjectName(QStringLiteral("delivery-progress-rider"));
    rider->setWordWrap(true);
    layout->addWidget(rider);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *back = new AppOutlinedButton(QStringLiteral("Back"), this);
    back->setObjectName(QStringLiteral("delivery-progress-back"));
    back->setOnPressed([this] { reject(); });
    auto *confirm = new AppElevatedButton(QStringLiteral("Confirm"), this);
    confirm->setObjectName(QStringLiteral("delivery-progress-confirm"));
    confirm->setOnPressed([this] { accept(); });
    actions->addWidget(back);
    actions->addWidget(confirm);
    layout->addLayout(actions);
}
