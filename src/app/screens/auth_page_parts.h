#pragma once

#include "app_export.h"
#include "widgets/line_icons.h"

#include <QColor>
#include <QLineEdit>
#include <QList>
#include <QWidget>

class QAction;
class QLabel;
class QPainter;

// Pieces shared by the sign-in and password-recovery pages.
namespace AuthPage {

// Page background: a radial gradient from the top-left corner, the primary colour faded over
// the page grey.
APP_EXPORT void paintBackground(QPainter &painter, const QRectF &area);

// A field label (13, weight 800, dark).
APP_EXPORT QLabel *fieldLabel(const QString &text, QWidget *parent);
// A line of text in the given size, weight and colour, word-wrapped.
APP_EXPORT QLabel *text(const QString &text, double size, int weight, QRgb color, QWidget *parent);

} // namespace AuthPage

// A rounded text field with a leading icon, an optional eye button that shows or hides the
// text, and an error state (red outline).
class APP_EXPORT AuthTextField : public QLineEdit
{
    Q_OBJECT
public:
    AuthTextField(LineIcon leadingIcon, const QString &hint, QWidget *parent = nullptr);

    // Adds the eye button; the field starts hidden (bullets).
    void enablePasswordToggle(const QString &toggleObjectName);
    bool isTextHidden() const { return echoMode() == QLineEdit::Password; }
    void setTextHidden(bool hidden);
    QAction *toggleAction() const { return m_toggle; }

    void setErrorState(bool error);
    bool hasErrorState() const { return m_error; }

Q_SIGNALS:
    void hiddenToggled(bool hidden);

private:
    void restyle();

    QAction *m_toggle = nullptr;
    bool m_error = false;
};

// A white rounded card with a light border and a soft shadow, drawn inside its margins.
class APP_EXPORT AuthCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int shadowMargin = 14;

    explicit AuthCard(double radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_radius;
};

// A rounded area filled with a gradient (top-left to bottom-right); corners chosen per side.
class APP_EXPORT GradientPanel : public QWidget
{
    Q_OBJECT
public:
    GradientPanel(QList<QColor> colors, QWidget *parent = nullptr);
    void setColors(QList<QColor> colors);
    // Radii of the top-left, top-right, bottom-right and bottom-left corners.
    void setCornerRadii(double topLeft, double topRight, double bottomRight, double bottomLeft);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QColor> m_colors;
    double m_radii[4] = {0, 0, 0, 0};
};

// A white rounded square (or circle) holding an icon.
class APP_EXPORT IconBadgeView : public QWidget
{
    Q_OBJECT
public:
    IconBadgeView(LineIcon icon, const QColor &iconColor, int size, double radius, QWidget *parent = nullptr);
    void setIconColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LineIcon m_icon;
    QColor m_iconColor;
    double m_radius;
};
