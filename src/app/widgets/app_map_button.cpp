/*
 * A flat push button whose enabled state follows whether it holds an action, and whose style sheet
 * is rebuilt whenever that state, the action or the palette changes.
 */
#include "widgets/app_map_button.h"

#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QEvent>

AppMapButton::AppMapButton(std::function<void()> onPressed, QWidget *parent)
    : QPushButton(QStringLiteral("Map"), parent)
{
    setObjectName(QStringLiteral("app-map-button"));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(44);
    AppTypography::apply(this, 12, 800);
    // Reads the member at click time, so an action replaced later is the one that runs.
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_onPressed)
            m_onPressed();
    });
    setOnPressed(std::move(onPressed));
    kitOnPaletteChange(this, [this] { applyLook(); });
}

void AppMapButton::setOnPressed(std::function<void()> onPressed)
{
    m_onPressed = std::move(onPressed);
    setEnabled(bool(m_onPressed));
    // Called directly because setEnabled() sends no change event when the state stays the same, as
    // when the first action is set on a button that is already enabled.
    applyLook();
}

void AppMapButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        applyLook();
}

void AppMapButton::applyLook()
{
    const QColor color = isEnabled() ? AppColors::accentInk() : QColor::fromRgba(AppColors::textMuted);
    setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                                 "border-radius: 12px; padding: 10px 12px; }")
                      .arg(color.name()));
}
