#pragma once

#include "app_export.h"
#include "widgets/kit/kit_surface.h"
#include "widgets/kit/kit_weighted_pair.h"
#include "widgets/line_icons.h"

#include <QColor>
#include <QWidget>

#include <optional>

class AppTextButton;
class QBoxLayout;
class QLabel;

// The display parts of the catalog transfer page. They hold no state and make no requests;
// where one switches its arrangement by width it compares the width divided by the text
// scale, so larger text switches to the narrow form at a wider window.

// The width a part of `width` pixels counts as at the current text scale.
APP_EXPORT double catalogTransferScaledWidth(double width);

// The child in a full-width rounded card: white with a shadow, or (compact) a flat light-grey
// block for parts inside a card.
class APP_EXPORT CatalogTransferSurface : public KitSurface
{
    Q_OBJECT
public:
    explicit CatalogTransferSurface(QWidget *child, bool compact = false, QWidget *parent = nullptr);
    bool isCompact() const { return isInset(); }
};

// A rounded icon badge, then the title above the subtitle; accent-coloured, or green for a
// success.
class APP_EXPORT CatalogTransferHeading : public QWidget
{
    Q_OBJECT
public:
    CatalogTransferHeading(const QString &title, const QString &subtitle, LineIcon icon, bool success = false,
                           QWidget *parent = nullptr);
};

// Two surfaces side by side (5 : 6) from a scaled width of 780, else stacked.
class APP_EXPORT CatalogTransferColumns : public KitWeightedPair
{
    Q_OBJECT
public:
    static constexpr double sideBySideFrom = 780;
    static bool sideBySideAt(double width, double textScale) { return width / textScale >= sideBySideFrom; }
    CatalogTransferColumns(QWidget *first, QWidget *second, QWidget *parent = nullptr);
    bool isSideBySide() const { return isRowArrangement(); }
};

// The wizard's progress: "Destination", "Content", "Review" with done, current and ahead
// markers in one row from a scaled width of 480; below it "Step n of 3" over the current
// label, with the markers at the right.
class APP_EXPORT CatalogTransferSteps : public QWidget
{
    Q_OBJECT
public:
    static constexpr double rowFrom = 480;
    static bool rowAt(double width, double textScale) { return width / textScale >= rowFrom; }
    static const QStringList &labels();

    explicit CatalogTransferSteps(int step, QWidget *parent = nullptr);
    int step() const { return m_step; }
    bool isRowForm() const { return m_row; }
    // What the narrow form's text reads.
    QString narrowText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    QSize sizeHint() const override;

private:
    int m_step;
    bool m_row = true;
};

// A full-width box with an icon and the message, and the action below it when given; grey
// for information, red for an error.
class APP_EXPORT CatalogTransferNotice : public QWidget
{
    Q_OBJECT
public:
    CatalogTransferNotice(const QString &message, bool error = false, AppTextButton *action = nullptr,
                          QWidget *parent = nullptr);
    bool isError() const { return m_error; }
    QString message() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_error;
    QLabel *m_text;
};

// The label in small heavy type in its colour (the accent colour without one) on a light tint.
class APP_EXPORT CatalogTransferBadge : public QWidget
{
    Q_OBJECT
public:
    CatalogTransferBadge(const QString &label, std::optional<QColor> colour = std::nullopt, QWidget *parent = nullptr);
    QColor colour() const { return m_colour; }
    const QString &label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont badgeFont() const;

    QString m_label;
    QColor m_colour;
};

// Centred in a compact surface: a large grey icon, the title and the message.
class APP_EXPORT CatalogTransferEmpty : public QWidget
{
    Q_OBJECT
public:
    CatalogTransferEmpty(const QString &title, const QString &message, LineIcon icon, QWidget *parent = nullptr);
};

// A light-grey box at least 108 wide: the value large (green when highlighted) over the label.
class APP_EXPORT CatalogTransferMetric : public QWidget
{
    Q_OBJECT
public:
    CatalogTransferMetric(const QString &label, qint64 value, bool highlight = false, QWidget *parent = nullptr);
    QLabel *valueLabel() const { return m_value; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_value;
};

// The result panel's placeholder, announced as "Loading transfer details".
class APP_EXPORT CatalogTransferResultLoading : public QWidget
{
    Q_OBJECT
public:
    explicit CatalogTransferResultLoading(QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_button;
    QBoxLayout *m_buttonRow;
};

// A placeholder of the content list ("Loading catalog content"), of the review ("Checking
// transfer") or of the whole page ("Loading catalog transfers").
class APP_EXPORT CatalogTransferLoading : public QWidget
{
    Q_OBJECT
public:
    CatalogTransferLoading(bool content, bool checking, QWidget *parent = nullptr);
};
