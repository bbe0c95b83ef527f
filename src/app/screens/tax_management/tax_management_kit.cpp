/*
 * Picks icons for charge kinds, value types and payment methods, and builds the small widgets that
 * show them. The pill and the icon box share one privately painted rounded widget with a layout on
 * top; the status pill is a pill with preset colours. The branch chip is a checkable button styled
 * by a style sheet instead. The widgets come back without a parent, so the caller must place them
 * in a layout or own them.
 */
#include "screens/tax_management/tax_management_kit.h"

#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

// Paints one rounded rectangle behind whatever layout is put on it; setFill repaints, so the
// colour can change while the widget is shown.
class ChargeKitFill : public QWidget
{
public:
    ChargeKitFill(QColor fill, double radius)
        : m_fill(fill), m_radius(radius)
    {
    }

    void setFill(QColor fill)
    {
        m_fill = fill;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        // A negative radius asks for fully round ends: at a height of 24 it becomes 12. Working it
        // out at each paint lets it follow a resize.
        const double radius = m_radius < 0 ? height() / 2.0 : m_radius;
        p.drawRoundedRect(QRectF(rect()), radius, radius);
    }

private:
    QColor m_fill;
    double m_radius;
};

} // namespace

namespace tax_management {

LineIcon kindIcon(const QString &kind)
{
    // Trimming and upper-casing let " fee " match FEE; a kind that matches neither test, an empty
    // one included, gets the receipt.
    const QString key = kind.trimmed().toUpper();
    if (key == u"DEDUCTION")
        return LineIcon::tag;
    if (key == u"FEE")
        return LineIcon::payments;
    return LineIcon::receipt;
}

LineIcon valueTypeIcon(const QString &type)
{
    return type.trimmed().toUpper() == u"FIXED_PRICE" ? LineIcon::payments : LineIcon::percent;
}

LineIcon methodIcon(const QString &code)
{
    const QString key = code.trimmed().toUpper();
    if (key == u"ALL")
        return LineIcon::wallet;
    if (key == u"ONLINE")
        return LineIcon::domain;
    if (key == u"CARD")
        return LineIcon::creditCard;
    return LineIcon::payments;
}

QWidget *chargePill(const QString &text, QColor foreground, QColor background)
{
    auto *pill = new ChargeKitFill(background, -1);
    auto *layout = new QHBoxLayout(pill);
    layout->setContentsMargins(9, 3, 9, 3);
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    AppTypography::apply(label, 11.5, 800);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, foreground);
    label->setPalette(pal);
    layout->addWidget(label);
    // Maximum keeps a row from stretching the pill past its text and margins.
    pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    pill->setAccessibleName(text);
    return pill;
}

QWidget *chargeStatusPill(bool active)
{
    return active ? chargePill(QStringLiteral("Active"), AppColors::of(AppColors::successInk), AppColors::of(AppColors::successTint))
                  : chargePill(QStringLiteral("Inactive"), AppColors::of(TaxTones::inactiveInk), AppColors::of(AppColors::dangerTint));
}

QWidget *chargeIconBox(LineIcon icon, bool compact)
{
    const int box = compact ? 32 : 40;
    const int glyph = compact ? 14 : 17;
    auto *frame = new ChargeKitFill(AppColors::over(AppColors::accent(), 0.12), compact ? 9 : 11);
    // The tint is mixed again inside the callback, because a stored colour would keep the old
    // accent.
    kitFollowAppearance(frame, [frame] { frame->setFill(AppColors::over(AppColors::accent(), 0.12)); });
    frame->setFixedSize(box, box);
    auto *layout = new QHBoxLayout(frame);
    // Whole-number division: (40 - 17) / 2 gives 11 and leaves 18 for the 17 glyph; compact gives
    // (32 - 14) / 2 = 9 and leaves exactly 14.
    const int margin = (box - glyph) / 2;
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(kitAccentIconView(icon, glyph));
    return frame;
}

QPushButton *branchChip(const QString &name, const QString &id, const QString &objectName)
{
    auto *chip = new QPushButton(name);
    chip->setObjectName(objectName);
    chip->setProperty("branchId", id);
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    AppTypography::apply(chip, 12, 700);
    kitFollowAppearance(chip, [chip] {
        // %1 and %2 are the checked fill and border, %3 the plain border, %4 to %6 the plain,
        // checked and disabled text; the arguments must keep this order.
        chip->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %3; border-radius: 14px; padding: 5px 12px;"
                                           " background: white; color: %4; }"
                                           "QPushButton:checked { background: %1; border-color: %2; color: %5; }"
                                           "QPushButton:disabled { color: %6; }")
                                .arg(AppColors::over(AppColors::accent(), 0.14).name(), AppColors::accent().name(),
                                     AppColors::css(AppColors::borderLight), AppColors::css(AppColors::textBody),
                                     AppColors::css(AppColors::textDark), AppColors::css(AppColors::textSubtle)));
    });
    return chip;
}

} // namespace tax_management
