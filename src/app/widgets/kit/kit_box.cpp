/*
 * Creates margin-free box layouts, either on a given host or on a new parentless widget filled in
 * list order.
 */
#include "widgets/kit/kit_box.h"

#include <QBoxLayout>
#include <QWidget>

namespace {

template<typename Box>
Box *edgeToEdge(Box *layout, int spacing)
{
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// `layout` must already be installed on a widget: addWidget() then makes that widget the
// children's parent, and parentWidget() returns it.
QWidget *holding(QBoxLayout *layout, std::initializer_list<QWidget *> children)
{
    for (QWidget *child : children)
        layout->addWidget(child);
    return layout->parentWidget();
}

} // namespace

QVBoxLayout *kitColumnLayout(QWidget *host, int spacing)
{
    return edgeToEdge(new QVBoxLayout(host), spacing);
}

QHBoxLayout *kitRowLayout(QWidget *host, int spacing)
{
    return edgeToEdge(new QHBoxLayout(host), spacing);
}

QWidget *kitColumn(std::initializer_list<QWidget *> children, int spacing)
{
    return holding(kitColumnLayout(new QWidget, spacing), children);
}

QWidget *kitRow(std::initializer_list<QWidget *> children, int spacing)
{
    return holding(kitRowLayout(new QWidget, spacing), children);
}
