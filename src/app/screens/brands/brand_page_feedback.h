#pragma once

#include "widgets/app_feedback.h"

#include <QPointer>
#include <QString>
#include <QWidget>

// The brand pages tell every outcome the same way: a snack bar over the page, an error kept out
// of the logs, and nothing once the page is gone. `Feedback` are the feedback interfaces of the
// page's models (each with showInfo and showError).
template<typename... Feedback>
class BrandPageFeedback : public Feedback...
{
public:
    explicit BrandPageFeedback(QWidget *page)
        : m_snackPage(page)
    {
    }
    void showInfo(QString message) override
    {
        if (m_snackPage)
            AppFeedback::showSnackBar(m_snackPage, message);
    }
    void showError(QString message) override
    {
        if (m_snackPage)
            AppFeedback::showSnackBar(m_snackPage, message, {.sensitive = true, .type = AppToastType::error});
    }

private:
    QPointer<QWidget> m_snackPage;
};
