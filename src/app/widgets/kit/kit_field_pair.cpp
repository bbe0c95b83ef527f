/*
 * Builds a heading from two wrapped texts, and a pair of fields whose one box layout changes
 * direction as the widget is resized.
 */
#include "widgets/kit/kit_field_pair.h"

#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/kit/kit_text.h"

#include <QBoxLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>

QWidget *kitSectionHeading(const QString &title, const QString &note)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(2);
    column->addWidget(kitWrappedText(title, 14, 900, AppColors::of(AppColors::textDark)));
    column->addWidget(kitWrappedText(note, 12, 600, AppColors::of(AppColors::textMuted)));
    return box;
}

KitFieldPair::KitFieldPair(QWidget *first, QWidget *second, double maxScaledPoints)
    : m_maxScaledPoints(maxScaledPoints)
{
    // Starts stacked; resizeEvent turns it sideways once the width is known.
    m_layout = new QBoxLayout(QBoxLayout::TopToBottom, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
    m_layout->addWidget(first, 1, Qt::AlignTop);
    m_layout->addWidget(second, 1, Qt::AlignTop);
}

void KitFieldPair::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // With a limit of 18, a scale of 1.25 gives 17.5 and allows a row, while 1.5 gives 21 and
    // stacks the fields at any width.
    const bool side = width() >= 500 && 14 * AppTypography::scaleFor(this) <= m_maxScaledPoints;
    const auto wanted = side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Without this check, each resize would queue another layout change.
    if (wanted == m_layout->direction())
        return;
    // Not inside the resize itself: the new direction changes the height the parent lays out.
    QPointer<KitFieldPair> self(this);
    QTimer::singleShot(0, this, [self, wanted] {
        if (self)
            self->m_layout->setDirection(wanted);
    });
}
