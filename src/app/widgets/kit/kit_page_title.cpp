/*
 * Stacks a title over a subtitle, and can rebuild a header bar's title in that form, finding the
 * added line again by its object name.
 */
#include "widgets/kit/kit_page_title.h"

#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/app_header_bar.h"
#include "widgets/kit/kit_text.h"

#include <QBoxLayout>
#include <QLabel>

QWidget *kitPageTitle(QLabel *title, QLabel *subtitle)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Equal stretches above and below keep the two lines centred.
    column->addStretch(1);
    column->addWidget(title);
    column->addWidget(subtitle);
    column->addStretch(1);
    return box;
}

QLabel *kitHeaderSubtitle(AppHeaderBar *bar, const QString &text)
{
    static const QString name = QStringLiteral("app-header-subtitle");
    if (auto *line = bar->findChild<QLabel *>(name)) {
        line->setText(text);
        return line;
    }
    QLabel *title = bar->titleLabel();
    auto *row = qobject_cast<QBoxLayout *>(bar->layout());
    // Stays -1 when the bar has no box layout or the title is not directly in it; the caller then
    // gets null and the title is untouched.
    const int index = row ? row->indexOf(title) : -1;
    if (index < 0)
        return nullptr;
    row->removeWidget(title);
    title->setTextFormat(Qt::PlainText);
    AppTypography::apply(title, 20, 900);
    auto *line = kitText(text, 13, 700, AppColors::of(AppColors::textMuted));
    line->setObjectName(name);
    line->setTextInteractionFlags(Qt::NoTextInteraction);
    // The stack takes the title's old place in the row.
    row->insertWidget(index, kitPageTitle(title, line), 1);
    return line;
}
