/*
 * Builds one page of cards for a tab and keeps their grid matched to the tab's width. A rebuild
 * calls startContent, then addRows, then finishContent, each working on the same m_content, so
 * their order matters. A resize goes through layoutCards alone, which moves the existing cards and
 * builds nothing.
 */
#include "screens/deliveries/delivery_card_tab.h"

#include "screens/deliveries/delivery_tab_parts.h"
#include "widgets/delivery_skeleton.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_clear.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QResizeEvent>

// Where a tab's check for takeInputs relies on this, a skipped rebuild leaves the widgets with the
// retry and onPage they were built with, so those must stay usable between calls.
bool DeliveryCardTabInputs::sameState(const DeliveryCardTabInputs &other) const
{
    return page == other.page && pageCount == other.pageCount && total == other.total && compact == other.compact
        && loading == other.loading && failed == other.failed;
}

DeliveryCardTab::DeliveryCardTab(const QString &objectName, QWidget *parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    setObjectName(objectName);
    m_layout->setContentsMargins(0, 0, 0, 0);
}

QVBoxLayout *DeliveryCardTab::startContent(const DeliveryCardTabInputs &inputs, int spacing)
{
    kitRetire(m_layout, m_content);
    // The holders go with the retired content, so the list and the area pointer are dropped with
    // it. The -1 makes the next layoutCards place the new cards even when the column count comes
    // out the same.
    m_holders.clear();
    m_cardArea = nullptr;
    m_gridColumns = -1;
    m_compact = inputs.compact;
    m_content = new QWidget(this);
    return kitColumnLayout(m_content, spacing);
}

void DeliveryCardTab::addRows(QVBoxLayout *layout, const DeliveryCardTabInputs &inputs, const QList<bj::object> &rows,
                              const QString &emptyText, const std::function<QWidget *(const bj::object &)> &makeCard,
                              const QString &skeletonName)
{
    // A retry under way has both failed and loading set and goes past this test, so the cards stay
    // and shimmer.
    if (inputs.failed && !inputs.loading) {
        layout->addWidget(new DeliveryLoadError(inputs.retry, m_content));
        return;
    }
    if (rows.isEmpty()) {
        layout->addWidget(new DeliveryEmptyCard(emptyText, inputs.compact, m_content));
        return;
    }
    m_cardArea = new QWidget(m_content);
    // Never squeezed below its cards: the page scrolls instead.
    m_cardArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *grid = new QGridLayout(m_cardArea);
    grid->setContentsMargins(0, 0, 0, 0);
    for (const bj::object &row : rows) {
        auto *skeleton = new DeliverySkeleton(makeCard(row), inputs.loading, false, m_cardArea);
        skeleton->setObjectName(skeletonName);
        m_holders.append(skeleton);
    }
    layout->addWidget(m_cardArea);
}

void DeliveryCardTab::finishContent(QVBoxLayout *layout, const DeliveryCardTabInputs &inputs)
{
    if (inputs.pageCount > 1)
        layout->addWidget(new DeliveryPaginationBar(inputs.page, inputs.pageCount, inputs.total, inputs.compact,
                                                    inputs.onPage, m_content));
    m_layout->addWidget(m_content);
    // Placed before the content shows, so that it appears with its columns set; resizeEvent
    // corrects the count if the width was not final yet.
    layoutCards();
    m_content->show();
}

void DeliveryCardTab::layoutCards()
{
    if (!m_cardArea || m_holders.isEmpty())
        return;
    const int columns = deliveryGridColumns(width(), m_compact);
    if (columns == m_gridColumns)
        return;
    m_gridColumns = columns;
    deliveryPlaceCards(static_cast<QGridLayout *>(m_cardArea->layout()), m_holders, columns, m_compact);
}

void DeliveryCardTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutCards();
}
