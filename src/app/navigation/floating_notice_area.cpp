/*
 * Keeps one reserved rectangle per process together with the widget that holds it, and converts it
 * for other widgets of the same window on request.
 */
#include "navigation/floating_notice_area.h"

FloatingNoticeArea &FloatingNoticeArea::instance()
{
    static FloatingNoticeArea area;
    return area;
}

void FloatingNoticeArea::reserve(const QWidget *owner, const QRect &area)
{
    const QRect normalised = owner && area.isValid() ? area : QRect();
    if (m_owner == owner && m_area == normalised)
        return;
    // Another owner's release must not free the area this one holds.
    if (normalised.isEmpty() && m_owner && m_owner != owner)
        return;
    m_owner = normalised.isEmpty() ? nullptr : owner;
    m_area = normalised;
    Q_EMIT changed();
}

QRect FloatingNoticeArea::areaIn(const QWidget *widget) const
{
    const QWidget *owner = m_owner.data();
    if (!owner || !widget || m_area.isEmpty())
        return {};
    const QWidget *window = owner->window();
    if (widget->window() != window)
        return {};
    // The window is the common ancestor of both widgets, so the corner goes from owner to window
    // and then into widget; the size needs no mapping.
    const QPoint topLeft = widget->mapFrom(window, owner->mapTo(window, m_area.topLeft()));
    return QRect(topLeft, m_area.size());
}
