/*
 * Presents a loading placeholder to assistive technology as one busy text element and raises an
 * alert when it is shown. Constructing a region installs the accessible factory, then
 * holdPlaceholder names the widget and fills it with content taken out of focus and pointer reach.
 * announceLiveRegion offers the naming and the alert to other widgets.
 */
#include "widgets/live_region.h"

#include "widgets/app_skeleton.h"
#include "widgets/kit/kit_leaf_accessible.h"

#include <QAccessible>
#include <QVBoxLayout>

namespace {

// The region is one element without children: what it holds is a picture of content to come.
class LiveRegionAccessible : public KitLeafAccessible
{
public:
    explicit LiveRegionAccessible(QWidget *w)
        : KitLeafAccessible(w, QAccessible::StaticText)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.focusable = false;
        s.busy = true;
        return s;
    }
};

// Qt asks installed factories by class name; a null answer leaves the object to other factories.
QAccessibleInterface *liveRegionAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("LiveRegion") && object && object->isWidgetType())
        return new LiveRegionAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

void liveRegionInstallFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(liveRegionAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// Reaches descendants at any depth, but only those that exist at the time of the call; a widget
// added later keeps its own focus policy.
void makeInert(QWidget *root)
{
    root->setAttribute(Qt::WA_TransparentForMouseEvents);
    root->setFocusPolicy(Qt::NoFocus);
    for (QWidget *w : root->findChildren<QWidget *>()) {
        w->setFocusPolicy(Qt::NoFocus);
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

} // namespace

void holdPlaceholder(QWidget *region, const QString &label, QWidget *child)
{
    region->setAccessibleName(label);
    region->setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(region);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scope = new AppSkeletonScope(child, region);
    layout->addWidget(scope);
    makeInert(scope);
}

LiveRegion::LiveRegion(const QString &label, QWidget *child, QWidget *parent)
    : QWidget(parent), m_child(child)
{
    // Comes before the naming, because setAccessibleName raises an event that may already create
    // the interface.
    liveRegionInstallFactory();
    holdPlaceholder(this, label, child);
}

void LiveRegion::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void announceLiveRegion(QWidget *region, const QString &text)
{
    if (!region)
        return;
    // The name is stored even for a hidden region; only the events below need it visible.
    if (region->accessibleName() != text)
        region->setAccessibleName(text);
    if (!region->isVisible())
        return;
    QAccessibleEvent named(region, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent alert(region, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}
