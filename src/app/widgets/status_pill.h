/*
 * Declares a label that shows a short text in a tinted pill. Text and tone can change after
 * construction, while the compact form is fixed by the constructor. The minimum size equals the
 * size hint, so a layout that respects it leaves room for the whole text.
 */
#pragma once

#include "app_export.h"
#include "theme/app_theme.h"

#include <QColor>
#include <QWidget>

// A tinted status label: fill the tone at 12 %, border at 25 %, grey heavy text.
class APP_EXPORT StatusPill : public QWidget
{
    Q_OBJECT
public:
    static constexpr QRgb activeTone = AppColors::success;
    static constexpr QRgb inactiveTone = AppColors::danger;

    StatusPill(const QString &text, const QColor &tone, bool compact = false, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QColor tone() const { return m_tone; }
    bool isCompact() const { return m_compact; }
    void setText(const QString &text);
    void setTone(const QColor &tone);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QMargins padding() const;

    QString m_text;
    QColor m_tone;
    bool m_compact;
};
