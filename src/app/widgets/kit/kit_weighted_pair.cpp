/*
 * Keeps two widgets in one box layout and turns that layout's direction on resize, so neither part
 * is rebuilt or moved to another parent.
 */
#include "widgets/kit/kit_weighted_pair.h"

#include "theme/app_typography.h"

#include <QBoxLayout>
#include <QResizeEvent>

double KitWeightedPair::scaledWidth(double width)
{
    const double scale = AppTypography::textScaleFactor();
    return width / (scale > 0 ? scale : 1);
}

KitWeightedPair::KitWeightedPair(QWidget *first, QWidget *second, Look look, QWidget *parent)
    : QWidget(parent), m_first(first), m_second(second), m_look(look)
{
    m_layout = new QBoxLayout(QBoxLayout::TopToBottom, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(m_look.spacing);
    m_layout->addWidget(first);
    m_layout->addWidget(second);
    // Starts stacked; the first resize that is wide enough makes the row.
    arrange(false);
}

void KitWeightedPair::arrange(bool row)
{
    m_row = row;
    m_layout->setDirection(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_layout->setStretch(0, row ? m_look.firstFlex : 0);
    m_layout->setStretch(1, row ? m_look.secondFlex : 0);
    m_layout->setAlignment(m_first, row ? Qt::AlignTop : Qt::Alignment());
    m_layout->setAlignment(m_second, row ? Qt::AlignTop : Qt::Alignment());
    // Shares by weight alone, whatever each part would like to be.
    for (QWidget *part : {m_first, m_second}) {
        QSizePolicy policy = part->sizePolicy();
        // Only the horizontal policy changes. Going back to a stack sets Preferred, whatever
        // policy the part came with.
        policy.setHorizontalPolicy(row ? QSizePolicy::Ignored : QSizePolicy::Preferred);
        part->setSizePolicy(policy);
    }
    if (m_look.relayoutAtOnce) {
        m_layout->invalidate();
        m_layout->activate();
    }
}

void KitWeightedPair::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // At a text scale of 1.5 a width of 840 counts as 560, so the default limit of 600 keeps the
    // stack.
    const bool row = scaledWidth(event->size().width()) >= m_look.rowFrom;
    if (row != m_row)
        arrange(row);
}
