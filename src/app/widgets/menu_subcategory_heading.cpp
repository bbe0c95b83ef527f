/*
 * Builds the heading row once in the constructor, with both labels parented to the widget so that
 * Qt frees them with it. The class offers no setter, so a group whose name or count changes needs
 * a new heading.
 */
#include "widgets/menu_subcategory_heading.h"

#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/line_icons.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QHBoxLayout>
#include <QLabel>

MenuSubcategoryHeading::MenuSubcategoryHeading(const QString &name, int itemCount, QWidget *parent)
    : QWidget(parent), m_name(new QLabel(name, this)), m_count(new QLabel(countText(itemCount), this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 8, 4, 4);
    row->setSpacing(8);
    row->addWidget(kitAccentIconView(LineIcon::tree, 18, this));
    m_name->setObjectName(QStringLiteral("menu-subcategory-heading-name"));
    // A QLabel guesses the format by default, and a name holding tags would be read as markup.
    m_name->setTextFormat(Qt::PlainText);
    AppTypography::apply(m_name, 14, 800);
    // The stretch takes all spare width and so pushes the count to the right edge.
    row->addWidget(m_name, 1);
    m_count->setObjectName(QStringLiteral("menu-subcategory-heading-count"));
    AppTypography::apply(m_count, 12, 600);
    QPalette pal = m_count->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::textMuted));
    m_count->setPalette(pal);
    row->addWidget(m_count);
}

QString MenuSubcategoryHeading::countText(int itemCount)
{
    return QStringLiteral("%1 %2").arg(itemCount).arg(itemCount == 1 ? QStringLiteral("item") : QStringLiteral("items"));
}
