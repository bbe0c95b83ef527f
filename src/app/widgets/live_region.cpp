#include "widgets/live_region.h"

#include "widgets/app_skeleton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVBoxLayout>

namespace {

// The region is one element without children: what it holds is a picture of content to come.
class LiveRegionAccessible : public QAccessibleWidget
{
public:
    explicit LiveRegionAccessible(QWidget *w)
        : QAccessibleWidget(w, QAccessible::StaticText)
    {
    }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.focusable = false;
        s.busy = true;
        return s;
    }
};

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

void liveRegionDisableInput(QWidget *root)
{
    root->setAttribute(Qt::WA_TransparentForMouseEvents);
    root->setFocusPolicy(Qt::NoFocus);
    for (QWidget *w : root->findChildren<QWidget *>()) {
        w->setFocusPolicy(Qt::NoFocus);
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

} // namespace

LiveRegion::LiveRegion(const QString &label, QWidget *child, QWidget *parent)
    : QWidget(parent), m_child(child)
{
    liveRegionInstallFactory();
    setAccessibleName(label);
    setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scope = new AppSkeletonScope(child, this);
    layout->addWidget(scope);
    liveRegionDisableInput(scope);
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
    if (region->accessibleName() != text)
        region->setAccessibleName(text);
    if (!region->isVisible())
        return;
    QAccessibleEvent named(region, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent alert(region, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}
