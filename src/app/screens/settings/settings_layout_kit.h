#pragma once

// The parts every card of the settings page is drawn with. Measures step down at two window
// widths (720: wide, 1120: dense); the frame and header follow their window as it resizes.

#include "app_export.h"
#include "widgets/kit/kit_icon_tile.h"
#include "widgets/kit/kit_tap_target.h"
#include "widgets/line_icons.h"

#include <QColor>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;

namespace settingskit {

inline constexpr int wideWidth = 720;
inline constexpr int denseWidth = 1120;

APP_EXPORT bool isWideSettings(int windowWidth);
APP_EXPORT bool isDenseSettings(int windowWidth);
// Inner padding of a card on all four sides: 13 dense, 14 wide, else 16.
APP_EXPORT int settingsCardPadding(int windowWidth);
// Corner radius of the card frame: 16 dense, else 18.
APP_EXPORT int settingsCardRadius(int windowWidth);
// The window width a part of the page measures against (its own width before it has a window).
APP_EXPORT int settingsWindowWidth(const QWidget *widget);

} // namespace settingskit

// A white card with a light border and a soft shadow, padded by the kit's card padding; the
// subtle look (lighter border, smaller shadow) marks inactive content. It paints its own
// shadow, so the page needs no graphics effect per card.
class APP_EXPORT SettingsCardFrame : public QWidget
{
    Q_OBJECT
public:
    // Space the shadow takes around the face.
    static constexpr int shadowMargin = 6;

    explicit SettingsCardFrame(QWidget *parent = nullptr);

    void setSubtle(bool subtle);
    // Moves to the look over the given time (at once while animations are off).
    void animateSubtle(bool subtle, int durationMs);
    bool isSubtle() const { return m_subtle; }
    // The card's content goes here.
    QBoxLayout *contentLayout() const { return m_layout; }
    int padding() const { return m_padding; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyWindowWidth();

    QBoxLayout *m_layout;
    QWidget *m_watchedWindow = nullptr;
    bool m_subtle = false;
    // 0 = the plain look, 1 = the subtle look; between them while animating.
    double m_subtleBlend = 0;
    QPointer<QVariantAnimation> m_subtleAnimation;
    int m_padding = 16;
    int m_radius = 18;
};

// A card header: rounded icon tile, heavy title with the grey subtitle under it, and an
// optional trailing part at the right end. Sizes step down at the wide and dense widths.
class APP_EXPORT SettingsSectionTitle : public QWidget
{
    Q_OBJECT
public:
    SettingsSectionTitle(LineIcon icon, const QString &title, const QString &subtitle, QWidget *trailing = nullptr,
                         QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applySizes();

    LineIcon m_icon;
    KitIconTile *m_iconTile;
    QLabel *m_title;
    QLabel *m_subtitle;
    int m_appliedStep = -1;
};

// A fully rounded label in the given colours with an optional leading icon.
class APP_EXPORT SettingsPill : public QWidget
{
    Q_OBJECT
public:
    struct Look {
        QColor background;
        QColor border;
        QColor foreground;
    };
    SettingsPill(Look look, const QString &text, std::optional<LineIcon> icon = std::nullopt, bool small = false,
                 QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setLook(Look look);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
    QString m_text;
    std::optional<LineIcon> m_icon;
    bool m_small;
};

// A square rounded icon button on a light-grey tile; inert at half opacity without an action.
class APP_EXPORT SettingsActionIconButton : public KitTapTarget<>
{
    Q_OBJECT
public:
    SettingsActionIconButton(LineIcon icon, std::function<void()> onTap, std::optional<QColor> color = std::nullopt,
                             QWidget *parent = nullptr);

    bool isInert() const { return !m_onTap; }
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void tap() override { m_onTap(); }
    bool canTap() const override { return bool(m_onTap); }

private:
    LineIcon m_icon;
    std::function<void()> m_onTap;
    QColor m_color;
};

// Grey loading placeholders: a rounded bar whose width is a share of the space it gets (of 140
// when it gets no bounded space), and a rounded box.
class APP_EXPORT SettingsSkeletonLine : public QWidget
{
    Q_OBJECT
public:
    SettingsSkeletonLine(int height, double widthFactor, QWidget *parent = nullptr);
    double widthFactor() const { return m_factor; }
    // The bar's width for the space available (none: unbounded).
    int barWidth(std::optional<int> available) const;
    QSize sizeHint() const override { return {barWidth(std::nullopt), m_height}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_height;
    double m_factor;
};

class APP_EXPORT SettingsSkeletonBox : public QWidget
{
    Q_OBJECT
public:
    SettingsSkeletonBox(int height, int radius, std::optional<int> width = std::nullopt, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_radius;
};
