#include "screens/feedback_screen.h"

FeedbackScreen::FeedbackScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("Feedback"), parent)
{
    setObjectName(QStringLiteral("feedback-screen"));
}
