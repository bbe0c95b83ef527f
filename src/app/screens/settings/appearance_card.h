#pragma once

#include "app_export.h"

#include <QColor>
#include <QSizeF>
#include <QWidget>

#include "models/admin_appearance_settings.h"
#include "navigation/app_dialog.h"

#include <QCoroTask>

#include <functional>

// The colour being edited: hue kept in 0..360 even for greys (QColor says −1 there).
struct APP_EXPORT AdminHsv {
    double hue = 0;
    double saturation = 0;
    double value = 0;
    double alpha = 1;

    static AdminHsv fromColor(const QColor &color);
    QColor toColor() const;
};

// Geometry of the saturation/value plate and the hue bar.
class APP_EXPORT AdminColorMaths
{
public:
    // Saturation = x / width, value = 1 − y / height, each held within 0..1.
    static AdminHsv pickOnPlate(AdminHsv hsv, QPointF point, QSizeF plate);
    // (x / width held within 0..1) × 360, modulo 360: the right end is red again.
    static AdminHsv pickOnHueBar(AdminHsv hsv, double x, double width);
    // The plate marker's (20 across) top-left corner, held inside the plate.
    static QPointF markerTopLeft(const AdminHsv &hsv, QSizeF plate);
    // The hue thumb's (18 wide) left edge, held inside the bar.
    static double hueThumbLeft(double hue, double width);
    // Plate width for a window width: window − 96 held within 220..420.
    static double plateWidth(double windowWidth);
    static double plateHeight(double windowWidth);
};

// The saturation/value plate above the hue bar. Reports every colour picked; a colour
// given back of the same hue keeps the exact position.
class APP_EXPORT AdminColorPlatePicker : public QWidget
{
    Q_OBJECT
public:
    AdminColorPlatePicker(const QColor &color, std::function<void(const QColor &)> onChanged,
                          QWidget *parent = nullptr);
    void setColor(const QColor &color);
    const AdminHsv &hsv() const { return m_hsv; }
    QWidget *plate() const { return m_plate; }
    QWidget *hueBar() const { return m_hueBar; }

private:
    friend class PlateArea;
    friend class HueArea;
    void picked(const AdminHsv &hsv);
    void relayout();

    AdminHsv m_hsv;
    QColor m_color;
    std::function<void(const QColor &)> m_onChanged;
    QWidget *m_plate;
    QWidget *m_hueBar;

protected:
    bool event(QEvent *event) override;
};

// "Choose colors": a working primary and accent colour, a target switch and the plate
// picker for the active target. Accepted with value() = QVariantList{primary, accent} as
// 32-bit ARGB values; Cancel and a tap outside give no result.
class APP_EXPORT AdminCustomColorsDialog : public AppDialog
{
    Q_OBJECT
public:
    enum class Target { primary,
                        accent };

    AdminCustomColorsDialog(const QColor &primary, const QColor &accent, QWidget *parent = nullptr);
    QColor workingPrimary() const { return m_primary; }
    QColor workingAccent() const { return m_accent; }
    Target target() const { return m_target; }
    void setTarget(Target target);
    AdminColorPlatePicker *picker() const { return m_picker; }

private:
    void rebuildTargets();
    void rebuildPicker();

    QColor m_primary;
    QColor m_accent;
    Target m_target = Target::primary;
    QWidget *m_targets = nullptr;
    QWidget *m_pickerHost = nullptr;
    AdminColorPlatePicker *m_picker = nullptr;
};

class QLabel;
class QSlider;
class QPushButton;
class AppTextButton;

// This device's look: font, text size and colour pair (six presets or custom), applied at
// once through the appearance service. It keeps nothing of its own: every change of the
// service's settings redraws it.
class APP_EXPORT AdminAppearanceSettingsCard : public QWidget
{
    Q_OBJECT
public:
    explicit AdminAppearanceSettingsCard(QWidget *parent = nullptr);

    // The family used to show samples of a font choice.
    static QString previewFontFamily(AdminFontChoice choice);
    // Slider position 0..5 for a text scale, and back.
    static int sliderStep(double textScale);
    static double textScaleForStep(int step);
    // "90%" .. "115%".
    static QString scalePercentText(double textScale);
    // The preset whose pair equals the settings' pair, or −1 (then "Custom" is selected).
    static int selectedPreset(const AdminAppearanceSettings &settings);

    // Opens the colour dialog for `settings` and applies its result.
    QCoro::Task<void> showCustomColorsDialog(AdminAppearanceSettings settings);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    QCoro::Task<void> resetDefaults();

    QPushButton *m_fontButton;
    QLabel *m_fontDescription;
    AppTextButton *m_reset;
    QLabel *m_scalePill;
    QSlider *m_slider;
    QWidget *m_palette;
};
