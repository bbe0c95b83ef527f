#include "screens/template_screen.h"

#include "widgets/app_nav.h"

TemplateScreen::TemplateScreen(int, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("Templates"), parent)
{
    setObjectName(QStringLiteral("template-screen"));
}

QCoro::Task<void> TemplateScreen::open(QWidget *context, int initialTab)
{
    QCoro::Task<std::optional<QVariant>> pushing = AppNav::pushWithTransition(context, new TemplateScreen(initialTab));
    co_await std::move(pushing);
}
