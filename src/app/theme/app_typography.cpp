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

int pixelsFor(double logicalSize, double scale)
{
    return std::max(AppTypography::minimumPixelSize, int(std::lround(logicalSize * scale)));
}

// Re-applies a widget's remembered style when it moves under a new parent, whose density
// may differ from where it was built.
class TypographyWatcher : public QObject
{
public:
    static TypographyWatcher &instance()
    {
        static auto *watcher = new TypographyWatcher;
        return *watcher;
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ParentChange) {
            if (auto *widget = qobject_cast<QWidget *>(watched))
                AppTypography::refresh(widget);
        }
        return false;
    }
};

void applyStored(QWidget *widget)
{
    const QVariant size = widget->property(kSizeProperty);
    if (size.isValid()) {
        widget->setFont(AppTypography::font(size.toDouble(), widget->property(kWeightProperty).toInt(), widget));
    } else if (widget->property(kDensityProperty).isValid()) {
        widget->setFont(AppTypography::font(AppTypography::bodySize, AppTypography::bodyWeight, widget));
    }
}
} // namespace

double AppTypography::scaleFor(const QWidget *context)
{
    double scale = currentAppearance().textScale();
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
    if (font.pixelSize() <= 0)
        font.setPixelSize(std::max(minimumPixelSize, QFontInfo(font).pixelSize()));
    while (font.pixelSize() > minimumPixelSize && QFontMetricsF(font).horizontalAdvance(text) > width)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

void AppTypography::apply(QWidget *widget, double logicalSize, int weight)
{
    if (!widget)
        return;
    const bool known = widget->property(kSizeProperty).isValid();
    widget->setProperty(kSizeProperty, logicalSize);
    widget->setProperty(kWeightProperty, weight);
    if (!known)
        widget->installEventFilter(&TypographyWatcher::instance());
    applyStored(widget);
}

void AppTypography::setDensityScale(QWidget *container, double scale)
{
    if (!container)
        return;
    if (container->property(kDensityProperty).isValid()
        && container->property(kDensityProperty).toDouble() == scale)
        return;
    container->setProperty(kDensityProperty, scale);
    refresh(container);
}

double AppTypography::densityScaleOf(const QWidget *container)
{
    const QVariant density = container ? container->property(kDensityProperty) : QVariant();
    return density.isValid() ? density.toDouble() : 1.0;
}

void AppTypography::refresh(QWidget *root)
{
    if (!root)
        return;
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
