/*
 * Builds a page of an app bar over a body with one muted notice. The constructor that takes a
 * destination delegates to the plain one and adds only a navigation builder, so the content is the
 * same in both.
 */
#include "widgets/placeholder_screen.h"

#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/admin_drawer.h"
#include "widgets/app_header_bar.h"

#include <QBoxLayout>
#include <QLabel>

PlaceholderScreen::PlaceholderScreen(const QString &title, QWidget *parent)
    : AdaptiveAdminScaffold(parent), m_title(title)
{
    setAppBar(new AppHeaderBar(title));

    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(16, 32, 16, 16);
    auto *label = new QLabel(notice, body);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("screen-placeholder-notice"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    AppTypography::apply(label, 15, 700);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::textMuted));
    label->setPalette(pal);
    layout->addWidget(label);
    // Takes up the spare height, so the notice stays near the top.
    layout->addStretch(1);
    setBody(body);
}

PlaceholderScreen::PlaceholderScreen(const QString &title, DrawerDest destination, QWidget *parent)
    : PlaceholderScreen(title, parent)
{
    // Captures the destination by value, so the builder does not depend on the constructor's
    // argument.
    setNavigationBuilder([destination](QWidget *context, bool asPanel) -> QWidget * {
        return AppDrawer::forPage(context, destination, asPanel);
    });
}
