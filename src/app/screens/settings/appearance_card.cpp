/*
 * Draws the settings card for font, text size and colours, and the colour picker dialog behind its
 * Custom button. The card keeps no copy of the settings: each control sends an update to
 * AdminAppearanceService, whose changed signal runs refresh(), and that writes the stored values
 * back into the widgets. Colour picking works in HSV: the plate and the hue bar turn mouse
 * positions into an AdminHsv through AdminColorMaths and hand it to their picker, which repaints
 * both and reports a QColor. The dialog gathers two such colours and gives them out when Apply is
 * pressed, after which the card stores them.
 */
#include "screens/settings/appearance_card.h"

#include "theme/app_fonts.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "widgets/app_loading_buttons.h"

#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QGridLayout>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QPointer>

#include "services/admin_appearance_service.h"
#include "widgets/app_feedback.h"
#include "utils/async/detached.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_clear.h"
#include "widgets/kit/kit_focused_wheel_slider.h"

#include <cmath>

// Qt reports a hue of -1 for colours without one, such as greys. That becomes 0 here, so the rest
// of the code can count on a hue from 0 to 360 and on the other parts lying between 0 and 1.
AdminHsv AdminHsv::fromColor(const QColor &color)
{
    const QColor hsv = color.toHsv();
    AdminHsv out;
    const double hue = hsv.hsvHueF();
    out.hue = hue < 0 ? 0 : std::clamp(hue * 360.0, 0.0, 360.0);
    out.saturation = std::clamp(double(hsv.hsvSaturationF()), 0.0, 1.0);
    out.value = std::clamp(double(hsv.valueF()), 0.0, 1.0);
    out.alpha = std::clamp(double(hsv.alphaF()), 0.0, 1.0);
    return out;
}

// Hue is in degrees here but a fraction in Qt, so 270 becomes 0.75, and 360 folds to 0, the same
// red. The final toRgb() matters for comparisons, because QColor equality also looks at the colour
// model.
QColor AdminHsv::toColor() const
{
    const double h = std::fmod(std::clamp(hue, 0.0, 360.0), 360.0) / 360.0;
    return QColor::fromHsvF(float(h), float(saturation), float(value), float(alpha)).toRgb();
}

// Saturation grows from left to right and value from bottom to top, so on a 420 by 200 plate the
// point (105, 50) gives saturation 0.25 and value 0.75. Points outside the plate, which a drag can
// produce, are held at the nearest edge. A side without length leaves its part unchanged instead
// of dividing by zero. Hue and alpha pass through.
AdminHsv AdminColorMaths::pickOnPlate(AdminHsv hsv, QPointF point, QSizeF plate)
{
    if (plate.width() > 0)
        hsv.saturation = std::clamp(point.x() / plate.width(), 0.0, 1.0);
    if (plate.height() > 0)
        hsv.value = std::clamp(1.0 - point.y() / plate.height(), 0.0, 1.0);
    return hsv;
}

// On a bar 400 wide, x = 100 gives hue 90. The right end would be 360 and wraps to 0, which keeps
// the result below 360. A bar without width returns the colour as it came.
AdminHsv AdminColorMaths::pickOnHueBar(AdminHsv hsv, double x, double width)
{
    if (width <= 0)
        return hsv;
    hsv.hue = std::fmod(std::clamp(x / width, 0.0, 1.0) * 360.0, 360.0);
    return hsv;
}

// Inverse of pickOnPlate for a marker 20 across: subtracting 10 centres it on the colour, and the
// clamp keeps it wholly on the plate. With saturation 0.5 on a 420 wide plate x is 200; with
// saturation 0 it is 0 rather than -10. The inner max keeps the upper bound from falling below 0
// on a tiny plate, where std::clamp would be undefined.
QPointF AdminColorMaths::markerTopLeft(const AdminHsv &hsv, QSizeF plate)
{
    const double x = std::clamp(hsv.saturation * plate.width() - 10, 0.0, std::max(0.0, plate.width() - 20));
    const double y = std::clamp((1 - hsv.value) * plate.height() - 10, 0.0, std::max(0.0, plate.height() - 20));
    return {x, y};
}

// Same idea for a thumb 18 wide: hue 180 on a bar of 400 puts its left edge at 191, and hue 0 is
// held at 0 instead of -9.
double AdminColorMaths::hueThumbLeft(double hue, double width)
{
    return std::clamp(hue / 360.0 * width - 9, 0.0, std::max(0.0, width - 18));
}

// Leaves 96 of the window free, within limits: a window of 500 gives 404, one of 800 stops at 420,
// and one of 300 still gets 220.
double AdminColorMaths::plateWidth(double windowWidth)
{
    return std::clamp(windowWidth - 96, 220.0, 420.0);
}

double AdminColorMaths::plateHeight(double windowWidth)
{
    return windowWidth >= 600 ? 200 : 170;
}

// The saturation and brightness field. It stores no colour itself: it paints from the picker's
// current HSV and passes each pick back to it, so the plate and the hue bar can't disagree.
class PlateArea : public QWidget
{
public:
    explicit PlateArea(AdminColorPlatePicker *picker)
        : QWidget(picker), m_picker(picker)
    {
        setObjectName(QStringLiteral("admin-color-plate"));
        setAccessibleName(QStringLiteral("Color saturation and brightness plate"));
        setCursor(Qt::CrossCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *e) override { pick(e->position()); }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        // Dragging past the edge still delivers moves while the button is held; pickOnPlate clamps
        // those positions.
        if (e->buttons() & Qt::LeftButton)
            pick(e->position());
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        QPainterPath clip;
        clip.addRoundedRect(r, 14, 14);
        p.setClipPath(clip);
        // Three layers build the field: the full-strength hue, a fade starting as white on the
        // left, and a fade ending in black at the bottom. Their directions must match pickOnPlate,
        // or the colour under the cursor would differ from the one picked.
        AdminHsv pure{m_picker->hsv().hue, 1, 1, 1};
        p.fillRect(r, pure.toColor());
        QLinearGradient white(r.topLeft(), r.topRight());
        white.setColorAt(0, Qt::white);
        white.setColorAt(1, AppColors::of(SettingsTones::clearWhite));
        p.fillRect(r, white);
        QLinearGradient black(r.topLeft(), r.bottomLeft());
        black.setColorAt(0, AppColors::of(SettingsTones::clearBlack));
        black.setColorAt(1, Qt::black);
        p.fillRect(r, black);
        // The marker is drawn without the clip, because the rounded corners would cut into it when
        // it sits in one.
        p.setClipping(false);
        const QPointF m = AdminColorMaths::markerTopLeft(m_picker->hsv(), r.size());
        p.setPen(QPen(Qt::white, 3));
        p.setBrush(m_picker->hsv().toColor());
        // A 17 wide circle inset by 1.5 with a 3 wide pen covers exactly the 20 that markerTopLeft
        // reckons with. Change these numbers together.
        p.drawEllipse(QRectF(m.x() + 1.5, m.y() + 1.5, 17, 17));
    }

private:
    void pick(QPointF pos) { m_picker->picked(AdminColorMaths::pickOnPlate(m_picker->hsv(), pos, size())); }
    AdminColorPlatePicker *m_picker;
};

// The hue strip, built like the plate: it reads the picker's HSV when painting and sends picks
// back to it. The bar is inset by 4 above and below so that the thumb stands out over it.
class HueArea : public QWidget
{
public:
    explicit HueArea(AdminColorPlatePicker *picker)
        : QWidget(picker), m_picker(picker)
    {
        setObjectName(QStringLiteral("admin-color-hue"));
        setAccessibleName(QStringLiteral("Color hue selector"));
        setFixedHeight(24);
    }

protected:
    void mousePressEvent(QMouseEvent *e) override { pick(e->position().x()); }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (e->buttons() & Qt::LeftButton)
            pick(e->position().x());
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF bar = QRectF(rect()).adjusted(0, 4, 0, -4);
        QLinearGradient g(bar.topLeft(), bar.topRight());
        const auto &stops = SettingsTones::hueStops;
        // Stop i sits where pickOnHueBar reads i times 60 degrees, stop 2 at 120 for example. The
        // loop needs seven entries in hueStops.
        for (int i = 0; i < 7; ++i)
            g.setColorAt(i / 6.0, QColor::fromRgba(stops[i]));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(bar, bar.height() / 2, bar.height() / 2);
        const double left = AdminColorMaths::hueThumbLeft(m_picker->hsv().hue, width());
        p.setPen(QPen(Qt::white, 3));
        p.setBrush(AdminHsv{m_picker->hsv().hue, 1, 1, 1}.toColor());
        // With its 3 wide pen this covers 18 by 24: the width hueThumbLeft assumes and the full
        // fixed height of the widget.
        p.drawRoundedRect(QRectF(left + 1.5, 1.5, 15, 21), 7, 7);
    }

private:
    void pick(double x) { m_picker->picked(AdminColorMaths::pickOnHueBar(m_picker->hsv(), x, width())); }
    AdminColorPlatePicker *m_picker;
};

// The exact colour passed in is kept beside its HSV form, so setColor can recognise it later.
// Building the picker does not call onChanged.
AdminColorPlatePicker::AdminColorPlatePicker(const QColor &color, std::function<void(const QColor &)> onChanged,
                                             QWidget *parent)
    : QWidget(parent), m_hsv(AdminHsv::fromColor(color)), m_color(color), m_onChanged(std::move(onChanged))
{
    auto *layout = kitColumnLayout(this, 6);
    auto caption = [this](const QString &text) {
        auto *label = new QLabel(text, this);
        AppTypography::apply(label, 11, 900);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(AppColors::textMuted).name()));
        return label;
    };
    layout->addWidget(caption(QStringLiteral("COLOR PLATE")));
    m_plate = new PlateArea(this);
    layout->addWidget(m_plate);
    layout->addSpacing(6);
    layout->addWidget(caption(QStringLiteral("HUE")));
    m_hueBar = new HueArea(this);
    layout->addWidget(m_hueBar);
    // Must come after both areas are created, since relayout() uses them unchecked.
    relayout();
}

// Sizes the plate and the bar from the width of the enclosing window. Until the picker is placed
// in one, window() is the picker itself, so a size worked out that early is provisional and
// event() repeats the work.
void AdminColorPlatePicker::relayout()
{
    const QWidget *top = window();
    const double windowWidth = top ? top->width() : 800;
    const double w = AdminColorMaths::plateWidth(windowWidth);
    m_plate->setFixedSize(int(w), int(AdminColorMaths::plateHeight(windowWidth)));
    m_hueBar->setFixedWidth(int(w));
}

bool AdminColorPlatePicker::event(QEvent *event)
{
    // ParentChange reaches just the widget being moved, not its descendants. Show covers the case
    // where a parent is placed in a window later.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        relayout();
    return QWidget::event(event);
}

// Takes a colour from outside and does not call m_onChanged, so an owner can set one without
// getting it back as a pick. Handing back the colour just picked returns early and leaves m_hsv
// alone; converting it again would lose the hue of a grey or black.
void AdminColorPlatePicker::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    const AdminHsv next = AdminHsv::fromColor(color);
    if (next.hue != m_hsv.hue) {
        m_hsv = next;
        m_plate->update();
        m_hueBar->update();
    }
}

// Single entry point for picks from both areas. m_hsv is the leading value and m_color is derived
// from it, so the hue survives while the user drags through black or white, where a QColor has
// none to give back. Both areas repaint because each pick can alter either one. The callback runs
// last, when the picker's state is already complete.
void AdminColorPlatePicker::picked(const AdminHsv &hsv)
{
    m_hsv = hsv;
    m_color = hsv.toColor();
    m_plate->update();
    m_hueBar->update();
    if (m_onChanged)
        m_onChanged(m_color);
}

using namespace Qt::StringLiterals;

namespace {
// The face both colour choosers share: a tappable rounded tile, grey until it is the chosen one,
// then outlined and tinted in the choice's own colour.
class AppearanceChoiceTile : public QWidget
{
public:
    AppearanceChoiceTile(const QString &name, double size, int weight, int height, std::function<void()> onTap,
                         QWidget *parent)
        : QWidget(parent), m_onTap(std::move(onTap))
    {
        setAccessibleName(name);
        setCursor(Qt::PointingHandCursor);
        AppTypography::apply(this, size, weight);
        setFixedHeight(height);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // The tap counts on release inside the tile, so pressing and then sliding off cancels it.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }
    // The tile `inset` inside the edge (half the outline), radius 14.
    static void paintFace(QPainter &p, const QRectF &bounds, double inset, bool selected, const QPen &chosenPen,
                          const QColor &chosenFill)
    {
        if (selected) {
            p.setPen(chosenPen);
            p.setBrush(chosenFill);
        } else {
            p.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
            p.setBrush(QColor::fromRgba(AppColors::placeholderFill));
        }
        p.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), 14, 14);
    }

private:
    std::function<void()> m_onTap;
};

// A colour target switch: swatch, label, and a check while selected.
class ColorTargetButton : public AppearanceChoiceTile
{
public:
    // Colour and selection are fixed at construction. To show a change the tile has to be
    // replaced, which is what rebuildTargets() does.
    ColorTargetButton(const QString &label, const QColor &color, bool selected, std::function<void()> onTap,
                      QWidget *parent)
        : AppearanceChoiceTile(label, 14, 900, 44, std::move(onTap), parent), m_label(label), m_color(color),
          m_selected(selected)
    {
        setMinimumWidth(120);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintFace(p, QRectF(rect()), 0.75, m_selected, QPen(m_color, 1.5), AppColors::over(m_color, 0.12));
        const QRectF swatch(12, (height() - 24) / 2.0, 24, 24);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(m_color);
        p.drawEllipse(swatch.adjusted(1, 1, -1, -1));
        p.setPen(QColor::fromRgba(AppColors::textDark));
        p.setFont(font());
        // The swatch ends at 36, so the text starts at 44 and stops 32 short of the right edge. On
        // a tile 120 wide that is 44 to 88, clear of the check, which spans 97 to 107.
        p.drawText(QRectF(swatch.right() + 8, 0, width() - swatch.right() - 40, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, m_label);
        if (m_selected) {
            p.setPen(QPen(m_color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF c(width() - 18, height() / 2.0);
            p.drawPolyline(QPolygonF{c + QPointF(-5, 0), c + QPointF(-1.5, 3.5), c + QPointF(5, -4)});
        }
    }

private:
    QString m_label;
    QColor m_color;
    bool m_selected;
};
} // namespace

// m_primary and m_accent are working copies: picks change them at once, but they leave the dialog
// through Apply alone, and Cancel sets no value.
AdminCustomColorsDialog::AdminCustomColorsDialog(const QColor &primary, const QColor &accent, QWidget *parent)
    : AppDialog(parent), m_primary(primary), m_accent(accent)
{
    setObjectName(QStringLiteral("admin-custom-colors-dialog"));
    // Less the two side margins of 24 this leaves 460 for the content, enough for the widest plate
    // of 420.
    setMaximumWidth(460 + 48);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(12);
    auto *title = new QLabel(QStringLiteral("Choose colors"), this);
    AppTypography::apply(title, 18, 900);
    layout->addWidget(title);
    auto *hint = new QLabel(QStringLiteral("Choose Primary or Accent, then drag across the color plate."), this);
    hint->setWordWrap(true);
    AppTypography::apply(hint, 13, 600);
    layout->addWidget(hint);
    m_targets = new QWidget(this);
    kitRowLayout(m_targets, 8);
    layout->addWidget(m_targets);
    m_pickerHost = new QWidget(this);
    auto *pickerLayout = new QVBoxLayout(m_pickerHost);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pickerHost);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new AppTextButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("admin-colors-cancel"));
    cancel->setOnPressed([this] { reject(); });
    auto *apply = new AppElevatedButton(QStringLiteral("Apply colors"), this);
    apply->setObjectName(QStringLiteral("admin-colors-apply"));
    apply->setOnPressed([this] {
        // The value has to be set before accept() ends the dialog, as the waiting caller reads it
        // next. The order is primary, then accent; showCustomColorsDialog reads them by position.
        setValue(QVariantList{QVariant::fromValue<quint32>(m_primary.rgba()),
                              QVariant::fromValue<quint32>(m_accent.rgba())});
        accept();
    });
    actions->addWidget(cancel);
    actions->addWidget(apply);
    layout->addLayout(actions);
    // Both calls fill hosts created above and have to follow them.
    rebuildTargets();
    rebuildPicker();
}

// Choosing the current target again keeps the picker as it is. Otherwise m_target must change
// before the rebuilds, because both read it.
void AdminCustomColorsDialog::setTarget(Target target)
{
    if (target == m_target)
        return;
    m_target = target;
    rebuildTargets();
    rebuildPicker();
}

void AdminCustomColorsDialog::rebuildTargets()
{
    // The cast relies on the constructor having given m_targets a horizontal layout through
    // kitRowLayout; another kind of layout there would break it.
    auto *row = static_cast<QHBoxLayout *>(m_targets->layout());
    kitClearLayout(row);
    auto *primary = new ColorTargetButton(
        QStringLiteral("Primary"), m_primary, m_target == Target::primary,
        [this] { setTarget(Target::primary); }, m_targets);
    primary->setObjectName(QStringLiteral("admin-color-target-primary"));
    auto *accent = new ColorTargetButton(
        QStringLiteral("Accent"), m_accent, m_target == Target::accent,
        [this] { setTarget(Target::accent); }, m_targets);
    accent->setObjectName(QStringLiteral("admin-color-target-accent"));
    row->addWidget(primary, 1);
    row->addWidget(accent, 1);
}

// Deleting the old picker also takes it out of the host's layout, so the new one takes its place
// without further cleanup.
void AdminCustomColorsDialog::rebuildPicker()
{
    // A fresh picker per target, so it starts from that target's colour.
    delete m_picker;
    const QColor start = m_target == Target::primary ? m_primary : m_accent;
    m_picker = new AdminColorPlatePicker(
        start,
        [this](const QColor &color) {
            // Reading m_target at call time is right because setTarget() replaces the picker
            // whenever the target changes.
            if (m_target == Target::primary)
                m_primary = color;
            else
                m_accent = color;
            // Refreshes the swatches and leaves the picker alone. Rebuilding the picker here would
            // delete it in the middle of its own callback and cut off the drag.
            rebuildTargets();
        },
        m_pickerHost);
    m_pickerHost->layout()->addWidget(m_picker);
}

namespace {
// One colour pair button: the double swatch and a name; selected when the current pair is its own.
class PaletteButton : public AppearanceChoiceTile
{
public:
    // Takes functions instead of values for the colours and the selection and asks them on each
    // paint, so a plain update() is enough to show changed settings. They should stay cheap.
    PaletteButton(const QString &name, std::function<std::pair<QColor, QColor>()> colors,
                  std::function<bool()> selected, std::function<void()> onTap, bool editIcon, QWidget *parent)
        : AppearanceChoiceTile(name, 13, 800, 40, std::move(onTap), parent), m_name(name), m_colors(std::move(colors)),
          m_selected(std::move(selected)), m_editIcon(editIcon)
    {
        // Adds 74 to the text width, or 96 with the pencil, to hold the swatches, gaps and icon
        // placed by paintEvent. The font measured here must match the 13 and 800 passed to the
        // base class, or names could be cut off.
        setFixedWidth(QFontMetrics(AppTypography::font(13, 800)).horizontalAdvance(name) + 22 + 14 + 24
                      + (editIcon ? 22 : 0) + 14);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto [primary, accent] = m_colors();
        paintFace(p, QRectF(rect()), 0.7, m_selected(), QPen(accent, 1.4), AppColors::over(primary, 0.18));
        const double d = 22;
        const double y = (height() - d) / 2;
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(primary);
        p.drawEllipse(QRectF(12, y, d, d));
        p.setBrush(accent);
        p.drawEllipse(QRectF(12 + d * 0.6, y, d, d));
        p.setPen(QColor::fromRgba(AppColors::textDark));
        p.setFont(font());
        // The second circle starts 0.6 of a diameter after the first, so the pair is 1.6 diameters
        // wide: 12 + 35.2 + 8 puts the text at 55.2.
        const double textLeft = 12 + d * 1.6 + 8;
        p.drawText(QRectF(textLeft, 0, width() - textLeft - 10, height()), Qt::AlignLeft | Qt::AlignVCenter, m_name);
        if (m_editIcon) {
            // A small pencil.
            const QPointF c(width() - 20, height() / 2.0);
            p.setPen(QPen(QColor::fromRgba(AppColors::textMuted), 1.6, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(c + QPointF(-5, 5), c + QPointF(4, -4));
            p.drawLine(c + QPointF(-5, 5), c + QPointF(-6, 6));
        }
    }

private:
    QString m_name;
    std::function<std::pair<QColor, QColor>()> m_colors;
    std::function<bool()> m_selected;
    bool m_editIcon;
};

// Asks the service each time, so the callbacks below compare with the settings in force when they
// run, not with those from when the card was built.
const AdminAppearanceSettings &current()
{
    return AdminAppearanceService::instance().settings();
}

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    AppTypography::apply(label, 12, 900);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(AppColors::textMuted).name()));
    return label;
}
} // namespace

QString AdminAppearanceSettingsCard::previewFontFamily(AdminFontChoice choice)
{
    // The system choice returns a platform family name and skips the loading step below, which is
    // for bundled families.
    if (choice == AdminFontChoice::system) {
#if defined(Q_OS_WIN)
        return QStringLiteral("Segoe UI");
#elif defined(Q_OS_MACOS)
        return QStringLiteral(".AppleSystemUIFont");
#elif defined(Q_OS_LINUX)
        return QStringLiteral("Ubuntu");
#else
        return QString();
#endif
    }
    const QString family = adminFontFamily(choice);
    // The preview shows every choice, not only the one in use.
    ensureBundledFamily(family);
    return family;
}

// Nearest slider position for a stored scale, from 0 to 5. Rounding is needed: with a minimum of
// 0.9, a scale of 1.0 works out just under 2 in floating point and plain truncation would give 1.
// It undoes textScaleForStep as long as minTextScale equals the 90 percent used there.
int AdminAppearanceSettingsCard::sliderStep(double textScale)
{
    return std::clamp(int(std::lround((textScale - AdminAppearanceSettings::minTextScale) / 0.05)), 0, 5);
}

// Steps 0 to 5 stand for 0.90 to 1.15, and step 2 is exactly 1.0. Steps outside the range are
// clamped. The exact value matters because the slider handler compares scales with !=.
double AdminAppearanceSettingsCard::textScaleForStep(int step)
{
    // Whole hundredths, so 0.95 is stored as the literal 0.95 and not 0.9 + 0.05.
    return (90 + 5 * std::clamp(step, 0, 5)) / 100.0;
}

// Rounds because 1.15 * 100 falls slightly below 115 in floating point and would otherwise show as
// 114%.
QString AdminAppearanceSettingsCard::scalePercentText(double textScale)
{
    return QString::number(std::lround(textScale * 100)) + u'%';
}

// Index of the first preset whose two colours both equal the stored ones. -1 means no preset fits,
// which is how the Custom button knows that it is the selected one.
int AdminAppearanceSettingsCard::selectedPreset(const AdminAppearanceSettings &settings)
{
    const auto &presets = adminAppearancePalettes();
    for (int i = 0; i < presets.size(); ++i) {
        if (presets.at(i).primaryColorValue == settings.primaryColorValue()
            && presets.at(i).accentColorValue == settings.accentColorValue())
            return i;
    }
    return -1;
}

AdminAppearanceSettingsCard::AdminAppearanceSettingsCard(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("admin-appearance-card"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(10);

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    auto *title = new QLabel(QStringLiteral("Appearance"), this);
    AppTypography::apply(title, 17, 900);
    auto *line = new QLabel(QStringLiteral("Customize this device only. Nothing is sent to the server."), this);
    line->setWordWrap(true);
    AppTypography::apply(line, 12, 600);
    titles->addWidget(title);
    titles->addWidget(line);
    header->addLayout(titles, 1);
    m_reset = new AppTextButton(QStringLiteral("Reset defaults"), this);
    m_reset->setObjectName(QStringLiteral("admin-appearance-reset"));
    m_reset->setOnPressedAsync([this] { return resetDefaults(); });
    header->addWidget(m_reset, 0, Qt::AlignTop);
    layout->addLayout(header);

    layout->addWidget(caption(QStringLiteral("Font"), this));
    m_fontButton = new QPushButton(this);
    m_fontButton->setObjectName(QStringLiteral("admin-font-selector"));
    m_fontButton->setToolTip(QStringLiteral("Choose interface font"));
    m_fontButton->setMinimumHeight(44);
    auto *menu = new QMenu(m_fontButton);
    for (const AdminFontChoice choice : allAdminFontChoices()) {
        QAction *action = menu->addAction(adminFontLabel(choice) + u"  —  " + adminFontMenuSubtitle(choice));
        // The name doubles as a key: the click handler below finds the current choice by it, so
        // both places must build it alike.
        action->setObjectName(u"admin-font-option-"_s + adminFontChoiceName(choice));
        action->setFont(QFont(previewFontFamily(choice)));
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [choice] {
            // Picking the font already in use sends no update.
            if (current().fontChoice() != choice)
                runDetached(AdminAppearanceService::instance().update({.fontChoice = choice}), "font choice");
        });
    }
    connect(m_fontButton, &QPushButton::clicked, this, [this, menu] {
        const auto actions = menu->actions();
        // Triggering a checkable action toggles its mark, so the marks are set afresh from the
        // settings before each popup.
        for (QAction *a : actions)
            a->setChecked(a->objectName() == u"admin-font-option-"_s + adminFontChoiceName(current().fontChoice()));
        // Follows the window within limits: a window 380 wide gives a menu of 332, one of 300
        // gives 270, and a wide one stops at 360.
        menu->setFixedWidth(int(std::clamp(window()->width() - 48.0, 270.0, 360.0)));
        menu->popup(m_fontButton->mapToGlobal(QPoint(0, m_fontButton->height() + 7)));
    });
    layout->addWidget(m_fontButton);
    m_fontDescription = new QLabel(this);
    m_fontDescription->setTextFormat(Qt::PlainText);
    m_fontDescription->setWordWrap(true);
    AppTypography::apply(m_fontDescription, 12, 600);
    layout->addWidget(m_fontDescription);

    auto *scaleRow = new QHBoxLayout;
    scaleRow->addWidget(caption(QStringLiteral("Text size"), this));
    scaleRow->addStretch(1);
    m_scalePill = new QLabel(this);
    m_scalePill->setObjectName(QStringLiteral("admin-text-scale-value"));
    AppTypography::apply(m_scalePill, 12, 900);
    scaleRow->addWidget(m_scalePill);
    layout->addLayout(scaleRow);
    m_slider = new KitFocusedWheelSlider(this);
    m_slider->setObjectName(QStringLiteral("admin-text-scale"));
    // Must agree with the 0 to 5 clamps in sliderStep and textScaleForStep.
    m_slider->setRange(0, 5);
    m_slider->setPageStep(1);
    m_slider->setAccessibleName(QStringLiteral("Text size"));
    connect(m_slider, &QSlider::valueChanged, this, [](int step) {
        const double scale = textScaleForStep(step);
        if (scale != current().textScale())
            runDetached(AdminAppearanceService::instance().update({.textScale = scale}), "text size");
    });
    layout->addWidget(m_slider);

    layout->addWidget(caption(QStringLiteral("COLOR PALETTE"), this));
    m_palette = new QWidget(this);
    auto *grid = new QGridLayout(m_palette);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    const auto &presets = adminAppearancePalettes();
    int index = 0;
    for (int i = 0; i < presets.size(); ++i, ++index) {
        // A copy, so that the callbacks below each hold their own preset.
        const AdminAppearancePalette preset = presets.at(i);
        auto *button = new PaletteButton(
            preset.name,
            [preset] {
                return std::pair{QColor::fromRgba(preset.primaryColorValue), QColor::fromRgba(preset.accentColorValue)};
            },
            [i] { return selectedPreset(current()) == i; },
            [preset] {
                if (current().primaryColorValue() == preset.primaryColorValue
                    && current().accentColorValue() == preset.accentColorValue)
                    return;
                // Both colours go in one update. With two calls the stored pair could for a moment
                // match no preset and select Custom.
                runDetached(AdminAppearanceService::instance().update(
                                {.primaryColorValue = preset.primaryColorValue, .accentColorValue = preset.accentColorValue}),
                            "colour preset");
            },
            false, m_palette);
        button->setObjectName(u"admin-palette-"_s + QString::number(i));
        // Three buttons to a row: index 4 lands in row 1, column 1. The index runs on after the
        // loop so that Custom takes the next cell.
        grid->addWidget(button, index / 3, index % 3);
    }
    // Shows the colours in use, whatever they are. A tap opens the dialog even when Custom is
    // already selected, so the pair can be adjusted again.
    auto *custom = new PaletteButton(
        QStringLiteral("Custom"), [] { return std::pair{current().primaryColor(), current().accentColor()}; },
        [] { return selectedPreset(current()) < 0; },
        [this] { runDetached(showCustomColorsDialog(current()), "custom colours"); }, true, m_palette);
    custom->setObjectName(QStringLiteral("admin-palette-custom"));
    grid->addWidget(custom, index / 3, index % 3);
    layout->addWidget(m_palette);

    connect(&AdminAppearanceService::instance(), &AdminAppearanceService::changed, this, [this] { refresh(); });
    // The signal reports later changes, so the first fill is done by hand. It needs all the
    // widgets above to exist.
    refresh();
}

// Copies the stored settings into the widgets and sends nothing back, so it can run on each change
// from any source.
void AdminAppearanceSettingsCard::refresh()
{
    const AdminAppearanceSettings &s = current();
    m_reset->setVisible(!s.isDefault());
    m_fontButton->setText(u"Aa   "_s + adminFontLabel(s.fontChoice()));
    m_fontButton->setFont(QFont(previewFontFamily(s.fontChoice())));
    m_fontButton->setObjectName(QStringLiteral("admin-font-selector"));
    m_fontDescription->setText(adminFontDescription(s.fontChoice()));
    m_scalePill->setText(scalePercentText(s.textScale()));
    {
        // Without the blocker, setValue would run the valueChanged handler and could overwrite the
        // setting being shown. A stored 0.97 lands on step 1, and the handler would then save
        // 0.95.
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(sliderStep(s.textScale()));
    }
    m_palette->update();
    // The palette buttons fetch their colours and selection while painting, so repainting them is
    // all they need.
    for (QWidget *w : m_palette->findChildren<QWidget *>())
        w->update();
    update();
}

// The card can be destroyed while the reset is awaited, hence the QPointer check before it is used
// again. A hidden card shows no message.
QCoro::Task<void> AdminAppearanceSettingsCard::resetDefaults()
{
    QPointer<AdminAppearanceSettingsCard> self(this);
    co_await AdminAppearanceService::instance().reset();
    if (self && self->isVisible())
        AppFeedback::showSnackBar(self, QStringLiteral("Default appearance restored on this device."));
}

// The settings are taken by value: a coroutine keeps its own copy of such a parameter, which stays
// valid across the waits whatever happens to the service's settings.
QCoro::Task<void> AdminAppearanceSettingsCard::showCustomColorsDialog(AdminAppearanceSettings settings)
{
    QPointer<AdminAppearanceSettingsCard> self(this);
    auto *dialog = new AdminCustomColorsDialog(settings.primaryColor(), settings.accentColor());
    // A dialog that did not open is still owned here and has to be deleted.
    if (!dialog->open()) {
        delete dialog;
        co_return;
    }
    // The dialog may be gone by the time the wait ends, so its value is read through this guard.
    QPointer<AdminCustomColorsDialog> guard(dialog);
    const int result = co_await dialog->awaitFinished();
    if (result != AppDialog::Accepted || !guard)
        co_return;
    const QVariantList colors = guard->value().toList();
    // Ensures that both positions read below exist.
    if (colors.size() != 2)
        co_return;
    // Primary first, then accent, as the Apply button stored them. The changes live in the
    // coroutine's frame and so outlast the wait for the update.
    const AdminAppearanceSettings::Changes changes{.primaryColorValue = colors.at(0).value<quint32>(),
                                                   .accentColorValue = colors.at(1).value<quint32>()};
    auto updating = AdminAppearanceService::instance().update(changes);
    co_await std::move(updating);
}

void AdminAppearanceSettingsCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
    p.setBrush(Qt::white);
    // The half-pixel inset keeps the 1 wide outline inside the widget, where its outer half would
    // otherwise be cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
}
