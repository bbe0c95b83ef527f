/*
 * Stands in for the category bar while it loads: five pill shapes under one shared shimmer, on a
 * white card that paintEvent() draws. The layout margins and the painted card depend on each
 * other, so change them together.
 */
#include "widgets/menu_category_loading_skeleton.h"

#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "widgets/app_skeleton.h"
#include "widgets/kit/kit_box.h"

#include <QBoxLayout>
#include <QPainter>

MenuCategoryLoadingSkeleton::MenuCategoryLoadingSkeleton(bool compact, std::optional<double> chipHeight, QWidget *parent)
    : QWidget(parent),
      m_pillHeight(chipHeight.value_or(compact ? compactChipHeight : MenuCategoryLoadingSkeleton::chipHeight)),
      m_inset(compact ? 7 : 8)
{
    setObjectName(QStringLiteral("menu-category-loading-skeleton"));
    setAccessibleName(QStringLiteral("Loading categories"));
    setFocusPolicy(Qt::NoFocus);
    auto *outer = new QHBoxLayout(this);
    // The painted card starts 2 pixels in and ends 4 above the bottom, so these margins leave
    // m_inset inside it. Compact gives 7 + 2 = 9, and 7 + 4 = 11 below.
    outer->setContentsMargins(m_inset + 2, m_inset + 2, m_inset + 2, m_inset + 4);
    outer->setSpacing(0);
    auto *row = new QWidget;
    auto *pills = kitRowLayout(row, 8);
    for (double width : {64.0, 104.0, 88.0, 116.0, 92.0}) {
        auto *pill = new AppSkeleton(width, m_pillHeight, AppSkeleton::Shape::rectangle, m_pillHeight / 2);
        pill->setFixedSize(int(width), int(m_pillHeight));
        pills->addWidget(pill);
    }
    pills->addStretch(1);
    // One shimmer for the five pills.
    outer->addWidget(new AppSkeletonScope(row), 1);
    // Children are not announced one by one.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAccessibleName(QString());
    setMinimumWidth(0);
    // Ignoring the width hint keeps the pills, 464 pixels before gaps, from forcing the parent
    // wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void MenuCategoryLoadingSkeleton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(2, 2, -2, -4);
    // A soft shadow under the card.
    for (int i = 3; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        QColor layer = AppColors::of(WidgetTones::shadowSlate);
        layer.setAlpha(6 * (4 - i));
        p.setBrush(layer);
        p.drawRoundedRect(card.translated(0, i), 14, 14);
    }
    p.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(card, 14, 14);
}
