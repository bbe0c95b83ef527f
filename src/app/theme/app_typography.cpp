/*
 * Turns logical text sizes into pixel fonts and remembers each style on the widget itself as
 * dynamic properties, so no list of styled widgets is kept. The apply and setDensityScale methods
 * write the properties; applyStored reads them back and sets the font, and refresh and refreshAll
 * repeat that step for a subtree or the whole application. The scale is looked up along the parent
 * chain when a font is built, so a widget that moves must be refreshed, which an application-wide
 * event filter does.
 */
#include "theme/app_typography.h"

#include "theme/app_fonts.h"
#include "theme/appearance_source.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPointer>
#include <QWidget>

#include <cmath>

namespace {
constexpr const char *kSizeProperty = "korvelinTextSize";
constexpr const char *kWeightProperty = "korvelinTextWeight";
constexpr const char *kDensityProperty = "korvelinDensityScale";

// Rounds to the nearest pixel, then applies the floor: 14 at 0.93 is 13.02 and gives 13, while 9
// at 0.93 is 8.37 and is lifted from 8 to 9.
int pixelsFor(double logicalSize, double scale)
{
    return std::max(AppTypography::minimumPixelSize, int(std::lround(logicalSize * scale)));
}

// Re-applies the remembered styles of a subtree when it moves under a new parent, whose
// density may differ from where it was built. Watched for the whole application, not per
// styled widget: a tile built on its own and then added to a page changes parent only at its
// top, which is usually a plain container that names no style itself.
class TypographyWatcher : public QObject
{
public:
    static void ensureInstalled()
    {
        static TypographyWatcher *watcher = nullptr;
        // With no application object yet the pointer stays null, so a later call tries again.
        if (watcher || !QCoreApplication::instance())
            return;
        watcher = new TypographyWatcher(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(watcher);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt sends ParentChange once the new parent is in place, so the scale lookup already walks
        // the new chain.
        if (event->type() == QEvent::ParentChange && watched->isWidgetType())
            AppTypography::refresh(static_cast<QWidget *>(watched));
        return false;
    }

private:
    using QObject::QObject;
};

// WA_SetFont is absent while a font is merely inherited. A first style is therefore set even if it
// looks the same, or a later font change of the parent would replace it.
void setFontIfChanged(QWidget *widget, const QFont &font)
{
    // The same font again would still tell the widget and its children of a change.
    if (!widget->testAttribute(Qt::WA_SetFont) || font.resolve(widget->font()) != widget->font())
        widget->setFont(font);
}

// A size of its own wins over a density mark: the body font goes only to a container marked with
// density alone. A widget with neither property is left untouched.
void applyStored(QWidget *widget)
{
    const QVariant size = widget->property(kSizeProperty);
    if (size.isValid()) {
        setFontIfChanged(widget, AppTypography::font(size.toDouble(), widget->property(kWeightProperty).toInt(), widget));
    } else if (widget->property(kDensityProperty).isValid()) {
        setFontIfChanged(widget, AppTypography::font(AppTypography::bodySize, AppTypography::bodyWeight, widget));
    }
}
} // namespace

double AppTypography::scaleFor(const QWidget *context)
{
    double scale = currentAppearance().textScale();
    // The walk starts at the context itself and stops at the first mark, so nested densities don't
    // multiply: text scale 1.2 inside a 0.93 container gives 1.116, even if an outer one has 0.98.
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        const QVariant density = w->property(kDensityProperty);
        if (density.isValid()) {
            scale *= density.toDouble();
            break;
        }
    }
    return scale;
}

double AppTypography::textScaleFactor()
{
    return currentAppearance().textScale();
}

QString AppTypography::family()
{
    const QString logical = currentAppearance().fontFamily();
    if (!logical.isEmpty()) {
        ensureBundledFamily(logical);
        return logical;
    }
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QFont AppTypography::font(double logicalSize, int weight, const QWidget *context)
{
    QFont f(family());
    f.setPixelSize(pixelsFor(logicalSize, scaleFor(context)));
    f.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    return f;
}

QFont AppTypography::shrunkToFit(QFont font, const QString &text, double width)
{
    // A font set in points reports a pixel size of -1; the loop needs a real pixel count to step
    // down from.
    if (font.pixelSize() <= 0)
        font.setPixelSize(std::max(minimumPixelSize, QFontInfo(font).pixelSize()));
    // Ends at the minimum even if the text is still too wide, so the result isn't a promise that
    // it fits.
    while (font.pixelSize() > minimumPixelSize && QFontMetricsF(font).horizontalAdvance(text) > width)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

void AppTypography::apply(QWidget *widget, double logicalSize, int weight)
{
    if (!widget)
        return;
    TypographyWatcher::ensureInstalled();
    widget->setProperty(kSizeProperty, logicalSize);
    widget->setProperty(kWeightProperty, weight);
    applyStored(widget);
}

void AppTypography::setDensityScale(QWidget *container, double scale)
{
    if (!container)
        return;
    // An unset property reads as 0.0, hence the validity test. Returning early on an equal scale
    // saves the walk over the subtree.
    if (container->property(kDensityProperty).isValid()
        && container->property(kDensityProperty).toDouble() == scale)
        return;
    TypographyWatcher::ensureInstalled();
    container->setProperty(kDensityProperty, scale);
    refresh(container);
}

double AppTypography::densityScaleOf(const QWidget *container)
{
    // Looks at the container alone, not at its parents as scaleFor does.
    const QVariant density = container ? container->property(kDensityProperty) : QVariant();
    return density.isValid() ? density.toDouble() : 1.0;
}

void AppTypography::refresh(QWidget *root)
{
    if (!root)
        return;
    // The root is handled apart because findChildren returns its descendants without it.
    applyStored(root);
    const auto children = root->findChildren<QWidget *>();
    for (QWidget *child : children) {
        if (child->property(kSizeProperty).isValid() || child->property(kDensityProperty).isValid())
            applyStored(child);
    }
}

void AppTypography::refreshAll()
{
    const auto widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        if (widget->property(kSizeProperty).isValid() || widget->property(kDensityProperty).isValid())
            applyStored(widget);
    }
}
