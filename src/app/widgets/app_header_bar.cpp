#include "widgets/app_header_bar.h"

#include "theme/app_theme.h"
#include "theme/app_typography.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

AppHeaderBar::AppHeaderBar(const QString &title, QWidget *parent)
    : QWidget(parent), m_layout(new QHBoxLayout(this)), m_actions(new QHBoxLayout), m_title(new QLabel(title, this))
{
    setObjectName(QStringLiteral("app-header-bar"));
    setFixedHeight(defaultHeight);
    m_layout->setContentsMargins(16, 0, 8, 0);
    m_layout->setSpacing(8);
    m_title->setObjectName(QStringLiteral("app-header-title"));
    m_title->setTextFormat(Qt::PlainText);
    AppTypography::apply(m_title, 22, 900);
    QPalette pal = m_title->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::textDark));
    m_title->setPalette(pal);
    m_title->setTextInteractionFlags(Qt::NoTextInteraction);
    m_layout->addWidget(m_title, 1);
    m_actions->setSpacing(4);
    m_layout->addLayout(m_actions);
}

void AppHeaderBar::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString AppHeaderBar::title() const
{
    return m_title->text();
}

void AppHeaderBar::setLeading(QWidget *leading)
{
    if (m_leading == leading)
        return;
    if (m_leading) {
        m_layout->removeWidget(m_leading);
        m_leading->hide();
        m_leading->deleteLater();
    }
    m_leading = leading;
    if (leading) {
        leading->setParent(this);
        m_layout->insertWidget(0, leading, 0, Qt::AlignVCenter);
        leading->show();
        m_layout->setContentsMargins(8, 0, 8, 0);
    } else {
        m_layout->setContentsMargins(16, 0, 8, 0);
    }
}

void AppHeaderBar::addAction(QWidget *action)
{
    action->setParent(this);
    const int index = m_trailing ? m_actions->indexOf(m_trailing) : m_actions->count();
    m_actions->insertWidget(index, action, 0, Qt::AlignVCenter);
    action->show();
}

void AppHeaderBar::setTrailing(QWidget *trailing)
{
    if (m_trailing == trailing)
        return;
    if (m_trailing) {
        m_actions->removeWidget(m_trailing);
        m_trailing->hide();
        m_trailing->deleteLater();
    }
    m_trailing = trailing;
    if (trailing) {
        trailing->setParent(this);
        m_actions->addWidget(trailing, 0, Qt::AlignVCenter);
        trailing->show();
    }
}

void AppHeaderBar::setBarHeight(int height)
{
    setFixedHeight(height);
}

void AppHeaderBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(AppColors::pageBackground));
}
