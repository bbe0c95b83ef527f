/*
 * Asks for a template's name before a deletion and hands the answer back to a coroutine. The
 * constructor stores the name, puts together the question, the name box, the field and the
 * buttons, and ties edits of the field to canDelete(). That one test decides the delete button's
 * enabled state, its painting and whether a press may accept, so the three can't disagree. open()
 * creates the dialog, waits for it to close and returns whether it was accepted.
 */
#include "screens/edit_template/delete_template_dialog.h"

#include "navigation/app_navigator.h"
#include "screens/edit_menu/menu_delete_question.h"
#include "screen_models/edit_template/template_list_model.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/kit/kit_dialog.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>

DeleteTemplateDialog::DeleteTemplateDialog(QString title, QString message, QString name, QWidget *parent)
    : AppDialog(parent), m_name(std::move(name))
{
    setObjectName(QStringLiteral("delete-template-dialog"));
    setDismissible(false);
    setWidthOptions({520, 500, 560});
    setMaxPanelWidth(560);
    AppElevatedButton *remove = menuDeleteQuestion(this, title, message, QStringLiteral("delete-template"));
    m_delete = remove;
    // The name is tested again at the press, so accept() needs a matching field whatever state the
    // button is in.
    remove->setOnPressed([this] {
        if (canDelete())
            accept();
    });
    auto *outer = qobject_cast<QVBoxLayout *>(layout());

    auto *box = new QLabel(QStringLiteral("Type exact name: ") + m_name.trimmed());
    box->setObjectName(QStringLiteral("delete-template-name-box"));
    // Plain text keeps a name such as "<b>Size</b>" literal, so the user sees the exact characters
    // to type.
    box->setTextFormat(Qt::PlainText);
    box->setWordWrap(true);
    AppTypography::apply(box, 13, 700);
    // The markers go by number, not by place: %1, the text colour, is the first argument although
    // %2 stands before it.
    box->setStyleSheet(QStringLiteral("background:%2;color:%1;border-radius:10px;padding:10px;")
                           .arg(QColor::fromRgba(AppColors::textSecondary).name(), AppColors::css(AppColors::placeholderFill)));
    outer->addWidget(box);
    outer->addSpacing(10);
    m_confirm = new QLineEdit;
    m_confirm->setObjectName(QStringLiteral("delete-template-field"));
    m_confirm->setPlaceholderText(QStringLiteral("Type template name to confirm"));
    m_confirm->setMinimumHeight(42);
    m_confirm->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid %1;border-radius:10px;padding:0 10px;}"
                                            "QLineEdit:focus{border:1.5px solid %2;}")
                                 .arg(AppColors::css(AppColors::borderStrong), AppColors::css(AppColors::danger)));
    outer->addWidget(m_confirm);
    outer->addSpacing(14);

    menuDeleteButtons(this, remove, QStringLiteral("delete-template"), [this] { done(Rejected); });

    const auto refresh = [this, remove] {
        remove->setEnabled(canDelete());
        menuPaintDeleteButton(remove, canDelete());
    };
    connect(m_confirm, &QLineEdit::textChanged, this, refresh);
    // textChanged has not fired yet, so the first state is set by hand; without this the button
    // would not reflect the empty field until the first edit.
    refresh();
}

bool DeleteTemplateDialog::canDelete() const
{
    return templatelist::typedNameMatches(m_confirm->text(), m_name);
}

QCoro::Task<bool> DeleteTemplateDialog::open(QWidget *context, QString message, QString name, QString title)
{
    // The dialog is parented to the whole window of the caller's widget; a null context leaves it
    // without a parent.
    auto *dialog = new DeleteTemplateDialog(std::move(title), std::move(message), std::move(name), context ? context->window() : nullptr);
    QCoro::Task<bool> asking = kitRunDialog(dialog, context);
    const bool accepted = co_await std::move(asking);
    co_return accepted;
}
