#include "widgets/marketing/marketing_loading.h"

#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/app_skeleton.h"
#include "widgets/line_icons.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

MarketingLoading::MarketingLoading(const QString &label, QWidget *placeholder, QWidget *parent)
    : QWidget(parent)
{
    setAccessibleName(label);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scope = new AppSkeletonScope(placeholder, this);
    scope->setAttribute(Qt::WA_TransparentForMouseEvents);
    scope->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(scope);
}

void MarketingLoading::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

MarketingLoadError::MarketingLoadError(const QString &title, const QString &detail, std::function<void()> retry,
                                       QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("marketing-load-error"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    row->addWidget(new LineIconView(LineIcon::error, QColor(0xDC, 0x26, 0x26), 26));
    auto *texts = new QVBoxLayout;
    auto *titleLabel = new QLabel(title);
    AppTypography::apply(titleLabel, 14.5, 900);
    texts->addWidget(titleLabel);
    m_detail = new QLabel(detail);
    m_detail->setWordWrap(true);
    m_detail->setVisible(!detail.isEmpty());
    AppTypography::apply(m_detail, 13, 600);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);
    auto *button = new QPushButton(QStringLiteral("Try again"));
    button->setObjectName(QStringLiteral("marketing-try-again"));
    connect(button, &QPushButton::clicked, this, [retry] {
        if (retry)
            retry();
    });
    row->addWidget(button);
}

void MarketingLoadError::setDetail(const QString &detail)
{
    m_detail->setText(detail);
    m_detail->setVisible(!detail.isEmpty());
}

void MarketingLoadError::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xFE, 0xCA, 0xCA), 1));
    p.setBrush(QColor(0xFE, 0xF2, 0xF2));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

MarketingRefreshProgress::MarketingRefreshProgress(const QString &label, QWidget *parent)
    : QWidget(parent)
{
    setAccessibleName(label);
    setFixedHeight(12);
}

void MarketingRefreshProgress::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    update();
}

void MarketingRefreshProgress::paintEvent(QPaintEvent *)
{
    if (!m_active)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, (height() - 3) / 2.0, width(), 3);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::over(AppColors::accent(), 0.2));
    p.drawRoundedRect(track, 1.5, 1.5);
    p.setBrush(AppColors::accent());
    p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * 0.4, 3), 1.5, 1.5);
}

QWidget *marketingHeaderSkeleton()
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    row->addWidget(new AppSkeleton(48, 48, AppSkeleton::Shape::rectangle, 14));
    row->addWidget(AppSkeleton::lines(2, 14), 1);
    return box;
}

QWidget *marketingCardSkeleton(bool withBlocks)
{
    auto *card = new QWidget;
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    auto *head = new QHBoxLayout;
    head->addWidget(new AppSkeleton(40, 40, AppSkeleton::Shape::rectangle, 12));
    head->addWidget(AppSkeleton::lines(2, 12), 1);
    column->addLayout(head);
    if (withBlocks) {
        auto *blocks = new QHBoxLayout;
        for (int i = 0; i < 3; ++i)
            blocks->addWidget(new AppSkeleton(std::nullopt, 36, AppSkeleton::Shape::rectangle, 10), 1);
        column->addLayout(blocks);
    }
    return card;
}

QWidget *marketingOfferGridSkeleton(int cards)
{
    auto *grid = new QWidget;
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (int i = 0; i < cards; ++i)
        layout->addWidget(marketingCardSkeleton(true), i / 2, i % 2);
    return grid;
}
