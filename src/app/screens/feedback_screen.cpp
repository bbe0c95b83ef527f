#include "screens/feedback_screen.h"

FeedbackScreen::FeedbackScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("Feedback"), DrawerDest::feedback, parent)
{
    setObjectName(QStringLiteral("feedback-screen"));
}
