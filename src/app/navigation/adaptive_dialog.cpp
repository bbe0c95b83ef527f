/*
 * Turns a form factor into the sizes, fonts, margins and width limits of a dialog, and builds the
 * round icon badge for its top. A context widget goes to FormFactorRules, the form factor it gives
 * picks one of two rows of metrics, and the getters each hand out one field of that row. Insets
 * and maximum widths take a second path, as they treat desktops and tablets apart and mix in
 * values from the caller. Nothing is cached, so a getter called again after the form factor
 * changed gives the new size.
 */
#include "navigation/adaptive_dialog.h"

#include "theme/app_typography.h"

#include <QPainter>
#include <QWidget>

#include <cmath>

namespace {
bool isPhoneForm(FormFactor f)
{
    return f == FormFactor::phone;
}

class HeaderIconBadge : public QWidget
{
public:
    HeaderIconBadge(double size, double glyphSize, QColor background, QColor border, AppGlyph glyph,
                    QColor iconColor, QWidget *parent)
        : QWidget(parent), m_glyphSize(glyphSize), m_background(background), m_border(border), m_glyph(glyph), m_iconColor(iconColor)
    {
        // Widgets have whole-pixel sizes, so the side is rounded here, while the glyph keeps its
        // fractional size for painting.
        const int side = int(std::lround(size));
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_border, 1));
        p.setBrush(m_background);
        // A 1-pixel pen is centred on the outline, so the circle is drawn half a pixel inside the
        // edges. At side 68 it runs from 0.5 to 67.5 and the stroke covers 0 to 68; without the
        // inset its outer half would be clipped.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        const QRectF glyphBox(0, 0, m_glyphSize, m_glyphSize);
        // Moves the glyph's box so that both centres meet: a 34 glyph in a 68 badge has its centre
        // at 17, the badge at 34, so the box shifts by 17 each way.
        AppGlyphs::paint(p, m_glyph, glyphBox.translated(QRectF(rect()).center() - glyphBox.center()),
                         m_iconColor);
    }

private:
    double m_glyphSize;
    QColor m_background;
    QColor m_border;
    AppGlyph m_glyph;
    QColor m_iconColor;
};
} // namespace

AdaptiveDialogMetrics AdaptiveDialogMetrics::forFormFactor(FormFactor f)
{
    if (isPhoneForm(f)) {
        // The values fill the struct by position. Swapping two neighbouring numbers, or reordering
        // the double fields in the header, still compiles and gives wrong sizes.
        return {22, QMargins(18, 18, 18, 16), 18, 12, 6, 68, 34, 64, 26, 46, 16,
                QMargins(18, 16, 18, 10), QMargins(18, 0, 18, 12), QMargins(18, 0, 18, 16)};
    }
    return {18, QMargins(14, 14, 14, 12), 17, 8, 5, 52, 24, 46, 20, 40, 12,
            QMargins(14, 12, 14, 8), QMargins(14, 0, 14, 10), QMargins(14, 0, 14, 12)};
}

bool AdaptiveDialog::isDesktop(const QWidget *context)
{
    return FormFactorRules::at(context) == FormFactor::desktop;
}

bool AdaptiveDialog::isTablet(const QWidget *context)
{
    return FormFactorRules::at(context) == FormFactor::tablet;
}

AdaptiveDialogMetrics AdaptiveDialog::metrics(const QWidget *context)
{
    return AdaptiveDialogMetrics::forFormFactor(FormFactorRules::at(context));
}

double AdaptiveDialog::radius(const QWidget *c)
{
    return metrics(c).radius;
}
QMargins AdaptiveDialog::panelPadding(const QWidget *c)
{
    return metrics(c).panelPadding;
}
double AdaptiveDialog::titleFontSize(const QWidget *c)
{
    return metrics(c).titleFontSize;
}
double AdaptiveDialog::titleSpacing(const QWidget *c)
{
    return metrics(c).titleSpacing;
}
double AdaptiveDialog::messageSpacing(const QWidget *c)
{
    return metrics(c).messageSpacing;
}
double AdaptiveDialog::headerIconSize(const QWidget *c)
{
    return metrics(c).headerIconSize;
}
double AdaptiveDialog::headerIconGlyphSize(const QWidget *c)
{
    return metrics(c).headerIconGlyphSize;
}
double AdaptiveDialog::smallHeaderIconSize(const QWidget *c)
{
    return metrics(c).smallHeaderIconSize;
}
double AdaptiveDialog::smallHeaderIconGlyphSize(const QWidget *c)
{
    return metrics(c).smallHeaderIconGlyphSize;
}
double AdaptiveDialog::actionButtonHeight(const QWidget *c)
{
    return metrics(c).actionButtonHeight;
}
double AdaptiveDialog::actionSpacing(const QWidget *c)
{
    return metrics(c).actionSpacing;
}
QMargins AdaptiveDialog::alertTitlePadding(const QWidget *c)
{
    return metrics(c).alertTitlePadding;
}
QMargins AdaptiveDialog::alertContentPadding(const QWidget *c)
{
    return metrics(c).alertContentPadding;
}
QMargins AdaptiveDialog::alertActionsPadding(const QWidget *c)
{
    return metrics(c).alertActionsPadding;
}

QFont AdaptiveDialog::titleStyle(const QWidget *context)
{
    return AppTypography::font(titleFontSize(context), titleWeight, context);
}

QFont AdaptiveDialog::alertTitleStyle(const QWidget *context)
{
    return titleStyle(context);
}

// Starts from the tablet distance and replaces it for the other two form factors. The vertical
// distance is fixed and not part of the options: by default a phone gets 16 at the sides and 18
// above and below, a tablet 18 and 12.
QMargins AdaptiveDialog::insetPaddingFor(FormFactor f, InsetOptions o)
{
    double horizontal = o.tabletHorizontal;
    if (f == FormFactor::desktop)
        horizontal = o.desktopHorizontal;
    else if (f == FormFactor::phone)
        horizontal = o.phoneHorizontal;
    const int h = int(std::lround(horizontal));
    const int v = isPhoneForm(f) ? 18 : 12;
    return QMargins(h, v, h, v);
}

QMargins AdaptiveDialog::insetPadding(const QWidget *context, InsetOptions options)
{
    return insetPaddingFor(FormFactorRules::at(context), options);
}

// The caps can only narrow what the caller asks for: on a desktop the default 620 becomes 460,
// while 400 stays 400. Phones have no cap here.
double AdaptiveDialog::maxWidthFor(FormFactor f, WidthOptions o)
{
    switch (f) {
    case FormFactor::desktop:
        return std::min(o.desktopMaxWidth, desktopWidthCap);
    case FormFactor::tablet:
        return std::min(o.tabletMaxWidth, tabletWidthCap);
    case FormFactor::phone:
        return o.phoneMaxWidth;
    }
    // Reached only by a value outside the three enumerators, which is then treated as a phone.
    return o.phoneMaxWidth;
}

double AdaptiveDialog::constraints(const QWidget *context, WidthOptions options)
{
    return maxWidthFor(FormFactorRules::at(context), options);
}

// The sizes come from `context` and ownership goes to `parent`; with a null parent the caller owns
// the badge. Its size is fixed when it is built and does not follow a later change of form factor.
QWidget *AdaptiveDialog::headerIcon(const QWidget *context, const QColor &background, const QColor &border,
                                    AppGlyph glyph, const QColor &iconColor, bool small, QWidget *parent)
{
    const AdaptiveDialogMetrics m = metrics(context);
    return new HeaderIconBadge(small ? m.smallHeaderIconSize : m.headerIconSize,
                               small ? m.smallHeaderIconGlyphSize : m.headerIconGlyphSize, background,
                               border, glyph, iconColor, parent);
}
