#include "screens/edit_menu/delete_menu_item_dialog.h"

#include "navigation/app_navigator.h"
#include "theme/app_theme.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/feedback_dialog_content.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

DeleteMenuItemDialog::DeleteMenuItemDialog(const QString &name, QWidget *parent)
    : AppDialog(parent)
{
    setObjectName(QStringLiteral("delete-menu-item-dialog"));
    setDismissible(false);
    setWidthOptions({520, 500, 560});
    FeedbackDialogContent content;
    content.badgeIcon = LineIcon::warning;
    content.badgeIconColor = QColor(0xDC, 0x26, 0x26);
    content.title = QStringLiteral("Delete Item");
    content.message = message(name);
    content.buttonText = QStringLiteral("Delete");
    content.buttonObjectName = QStringLiteral("delete-menu-item-confirm");
    const FeedbackDialogParts parts = buildFeedbackDialogContent(this, content);
    parts.button->setStyleSheet(
        QStringLiteral("QPushButton{background:#DC2626;color:white;border:none;border-radius:12px;font-weight:700;}"));
    parts.button->setOnPressed([this] { accept(); });
    auto *outer = qobject_cast<QVBoxLayout *>(layout());
    outer->removeWidget(parts.button);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    auto *cancel = new AppOutlinedButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("delete-menu-item-cancel"));
    cancel->setMinimumHeight(parts.button->minimumHeight());
    cancel->setOnPressed([this] { reject(); });
    row->addWidget(cancel, 1);
    row->addWidget(parts.button, 1);
    outer->addLayout(row);
}

QString DeleteMenuItemDialog::message(const QString &name)
{
    return QStringLiteral("This will permanently remove \"") + name + QStringLiteral("\".");
}

QCoro::Task<bool> DeleteMenuItemDialog::ask(QWidget *context, QString name)
{
    auto *dialog = new DeleteMenuItemDialog(name, context ? context->window() : nullptr);
    if (!dialog->open(context ? AppNavigator::of(context) : nullptr)) {
        delete dialog;
        co_return false;
    }
    QCoro::Task<int> finishing = dialog->awaitFinished();
    const int result = co_await std::move(finishing);
    co_return result == AppDialog::Accepted;
}

SheetShell::SheetShell(QWidget *content, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sheet-shell"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 16);
    if (content)
        column->addWidget(content);
}

void SheetShell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QPainterPath shape;
    shape.moveTo(box.left(), box.bottom());
    shape.lineTo(box.left(), box.top() + 24);
    shape.quadTo(box.topLeft(), QPointF(box.left() + 24, box.top()));
    shape.lineTo(box.right() - 24, box.top());
    shape.quadTo(box.topRight(), QPointF(box.right(), box.top() + 24));
    shape.lineTo(box.bottomRight());
    shape.closeSubpath();
    painter.fillPath(shape, QColor(0xF9, 0xFA, 0xFB));
}
