#pragma once

// The small views the inventory screen's tabs, banner, settings card and dialogs share. They
// hold no state and make no request: each is built from its inputs and only calls the actions
// handed to it.

#include "app_export.h"
#include "widgets/line_icons.h"

#include <QColor>
#include <QMargins>
#include <QString>
#include <QListView>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QPainter;
class QLabel;
class QPushButton;

// A card with rounded corners, a light grey border and a soft shadow around its content.
class APP_EXPORT InventoryPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int radius = 18;
    static constexpr int shadowReach = 6;

    explicit InventoryPanel(QWidget *content = nullptr, QMargins padding = QMargins(16, 16, 16, 16),
                            QColor background = Qt::white, QWidget *parent = nullptr);
    void setContent(QWidget *content);
    void setBackground(const QColor &background);
    QColor background() const { return m_background; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_background;
    QWidget *m_content = nullptr;
};

// A square tile tinted with the primary colour, the icon in near-black at 38 % of the edge.
class APP_EXPORT InventoryIconBox : public QWidget
{
    Q_OBJECT
public:
    InventoryIconBox(LineIcon icon, int edge, QWidget *parent = nullptr);
    static int cornerRadius(int edge) { return edge > 44 ? 14 : 12; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LineIcon m_icon;
    int m_edge;
};

// A pill: the colour at 10 % as fill and 35 % as border, the text in the colour, heavy.
class APP_EXPORT InventoryBadge : public QWidget
{
    Q_OBJECT
public:
    InventoryBadge(const QString &text, const QColor &color, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_color;
};

// A white panel: icon, bold title, grey subtitle and a filled "+" button (disabled without an
// action) at the row's end from 560 px of width, under the row at full width when narrower.
class APP_EXPORT InventorySectionHeader : public QWidget
{
    Q_OBJECT
public:
    static constexpr int wideFrom = 560;

    InventorySectionHeader(LineIcon icon, const QString &title, const QString &subtitle, const QString &actionLabel,
                           std::function<void()> action, QWidget *parent = nullptr);
    QPushButton *actionButton() const { return m_button; }
    bool buttonBelow() const { return m_below; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place(bool below);

    QBoxLayout *m_row = nullptr;
    QBoxLayout *m_column = nullptr;
    QPushButton *m_button = nullptr;
    bool m_below = false;
};

// A white panel with its content centred: icon, bold title, grey message (at most 420 wide).
class APP_EXPORT InventoryEmptyPanel : public QWidget
{
    Q_OBJECT
public:
    InventoryEmptyPanel(LineIcon icon, const QString &title, const QString &message, QWidget *parent = nullptr);
};

// The error panel centred on the page: warning icon, bold title, grey message and "Try again".
class APP_EXPORT InventoryErrorState : public QWidget
{
    Q_OBJECT
public:
    InventoryErrorState(const QString &title, const QString &message, std::function<void()> retry,
                        QWidget *parent = nullptr);
};

// A grey note, centred, with 20 px above and below.
class APP_EXPORT InventoryInlineEmpty : public QWidget
{
    Q_OBJECT
public:
    explicit InventoryInlineEmpty(const QString &text, QWidget *parent = nullptr);
    QString text() const;

private:
    QLabel *m_label;
};

// "Label  Value" on one line in a small white rounded chip (label grey, value heavy).
class APP_EXPORT InventorySummaryChip : public QWidget
{
    Q_OBJECT
public:
    InventorySummaryChip(const QString &label, const QString &value, QWidget *parent = nullptr);
    QString text() const { return m_label + QStringLiteral("  ") + m_value; }
    // What the chip draws at its current width: the label with its two spaces, then the value,
    // each cut with an ellipsis only when the chip is too narrow for it.
    QString shownText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Texts {
        QString lead;
        QString value;
        qreal leadWidth = 0;
    };
    // The label's font; the value is the same font, heavier.
    QFont labelFont() const;
    const Texts &textsFor(qreal available) const;

    QString m_label;
    QString m_value;
    // Measured once per font (layouts ask for the hint many times a pass) and cut once per width.
    mutable QFont m_hintFont;
    mutable QSize m_hint;
    mutable QFont m_textsFont;
    mutable qreal m_textsWidth = -1;
    mutable Texts m_texts;
};

// A white rounded row: a tinted icon square, the bold title, an optional subtitle (two lines at
// most) and a small toggle pill. A tap on the row or the pill calls `onChange(!active)`; the
// owner keeps the value and rebuilds the row.
class APP_EXPORT InventoryToggleRow : public QWidget
{
    Q_OBJECT
public:
    InventoryToggleRow(bool active, LineIcon icon, const QString &title, const QString &subtitle,
                       std::function<void(bool)> onChange, QWidget *parent = nullptr);
    bool isActive() const { return m_active; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void toggle();

    bool m_active;
    std::function<void(bool)> m_onChange;
};

// A list the page scrolls as a whole: no frame, no scroll bars, no selection, nothing drawn
// behind the rows, and never smaller than the rows the subclass's sizeHint counts.
class APP_EXPORT InventoryRowList : public QListView
{
    Q_OBJECT
public:
    InventoryRowList(const QString &objectName, const QString &accessibleName, bool uniformRows, bool hover,
                     QWidget *parent = nullptr);
    QSize minimumSizeHint() const override;
    // Takes the height of all the rows.
    void fitRows();
};

// Shared helpers of the inventory views.
namespace inventory_view {
// The primary colour of the appearance settings.
APP_EXPORT QColor primary();
// A 34 px square in the primary colour at `tintAlpha` of 255, a dark 18 px icon in its middle.
APP_EXPORT QLabel *iconSquare(LineIcon icon, int tintAlpha);
// The tile InventoryIconBox draws, for list rows that are painted rather than built.
APP_EXPORT void paintIconTile(QPainter &painter, const QRectF &tile, LineIcon icon);
// Keeps the view that shows `text` (a load error, an empty message) in step with it: when the
// text changes the old view goes and, for a text, `make` builds the new one at `index` of `layout`.
APP_EXPORT void showNote(QBoxLayout *layout, int index, QWidget *&view, QString &shown, const QString &text,
                         const std::function<QWidget *()> &make);
} // namespace inventory_view
