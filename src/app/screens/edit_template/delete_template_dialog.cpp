#include "screens/edit_template/delete_template_dialog.h"

#include "navigation/app_navigator.h"
#include "screen_models/edit_template/template_list_model.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/feedback_dialog_content.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

constexpr QRgb kDeleteTemplateRed = 0xFFDC2626;

void deleteTemplatePaint(QPushButton *button, bool enabled)
{
    button->setStyleSheet(enabled ? QStringLiteral("QPushButton{background:#DC2626;color:white;border:none;border-radius:12px;font-weight:700;}")
                                  : QStringLiteral("QPushButton{background:#E5E7EB;color:#9CA3AF;border:none;border-radius:12px;font-weight:700;}"));
}

} // namespace

DeleteTemplateDialog::DeleteTemplateDialog(QString title, QString message, QString name, QWidget *parent)
    : AppDialog(parent), m_name(std::move(name))
{
    setObjectName(QStringLiteral("delete-template-dialog"));
    setDismissible(false);
    setWidthOptions({520, 500, 560});
    setMaxPanelWidth(560);
    FeedbackDialogContent content;
    content.badgeIcon = LineIcon::warning;
    content.badgeIconColor = QColor::fromRgba(kDeleteTemplateRed);
    content.title = title;
    content.message = message;
    content.buttonText = QStringLiteral("Delete");
    content.buttonObjectName = QStringLiteral("delete-template-confirm");
    const FeedbackDialogParts parts = buildFeedbackDialogContent(this, content);
    m_delete = parts.button;
    parts.button->setOnPressed([this] {
        if (canDelete())
            accept();
    });
    auto *outer = qobject_cast<QVBoxLayout *>(layout());
    outer->removeWidget(parts.button);

    auto *box = new QLabel(QStringLiteral("Type exact name: ") + m_name.trimmed());
    box->setObjectName(QStringLiteral("delete-template-name-box"));
    box->setTextFormat(Qt::PlainText);
    box->setWordWrap(true);
    AppTypography::apply(box, 13, 700);
    box->setStyleSheet(QStringLiteral("background:#F3F4F6;color:%1;border-radius:10px;padding:10px;")
                           .arg(QColor::fromRgba(AppColors::textSecondary).name()));
    outer->addWidget(box);
    outer->addSpacing(10);
    m_confirm = new QLineEdit;
    m_confirm->setObjectName(QStringLiteral("delete-template-field"));
    m_confirm->setPlaceholderText(QStringLiteral("Type template name to confirm"));
    m_confirm->setMinimumHeight(42);
    m_confirm->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid #D1D5DB;border-radius:10px;padding:0 10px;}"
                                            "QLineEdit:focus{border:1.5px solid #DC2626;}"));
    outer->addWidget(m_confirm);
    outer->addSpacing(14);

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    auto *cancel = new AppOutlinedButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("delete-template-cancel"));
    cancel->setMinimumHeight(parts.button->minimumHeight());
    cancel->setOnPressed([this] { done(Rejected); });
    row->addWidget(cancel, 1);
    row->addWidget(parts.button, 1);
    outer->addLayout(row);

    const auto refresh = [this] {
        m_delete->setEnabled(canDelete());
        deleteTemplatePaint(m_delete, canDelete());
    };
    connect(m_confirm, &QLineEdit::textChanged, this, refresh);
    refresh();
}

bool DeleteTemplateDialog::canDelete() const
{
    return templatelist::typedNameMatches(m_confirm->text(), m_name);
}

QCoro::Task<bool> DeleteTemplateDialog::open(QWidget *context, QString message, QString name, QString title)
{
    auto *dialog = new DeleteTemplateDialog(std::move(title), std::move(message), std::move(name), context ? context->window() : nullptr);
    if (!dialog->AppDialog::open(context ? AppNavigator::of(context) : nullptr)) {
        delete dialog;
        co_return false;
    }
    QCoro::Task<int> finishing = dialog->awaitFinished();
    const int result = co_await std::move(finishing);
    co_return result == AppDialog::Accepted;
}
