/*
 * Asks for confirmation before a menu item is deleted and draws the panel behind the picker
 * sheets. The dialog deletes nothing itself: its buttons accept or reject, and ask() passes that
 * on as a bool, so the caller does the deletion.
 */
#include "screens/edit_menu/delete_menu_item_dialog.h"

#include "navigation/app_navigator.h"
#include "screens/edit_menu/menu_delete_question.h"
#include "theme/app_theme.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/kit/kit_dialog.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

DeleteMenuItemDialog::DeleteMenuItemDialog(const QString &name, QWidget *parent)
    : AppDialog(parent)
{
    setObjectName(QStringLiteral("delete-menu-item-dialog"));
    // Leaves the two buttons as the way out, so a stray click outside cannot count as an answer.
    setDismissible(false);
    setWidthOptions({520, 500, 560});
    AppElevatedButton *remove = menuDeleteQuestion(this, QStringLiteral("Delete Item"), message(name), QStringLiteral("delete-menu-item"));
    remove->setOnPressed([this] { accept(); });
    menuDeleteButtons(this, remove, QStringLiteral("delete-menu-item"), [this] { reject(); });
}

QString DeleteMenuItemDialog::message(const QString &name)
{
    return QStringLiteral("This will permanently remove \"") + name + QStringLiteral("\".");
}

QCoro::Task<bool> DeleteMenuItemDialog::ask(QWidget *context, QString name)
{
    auto *dialog = new DeleteMenuItemDialog(name, context ? context->window() : nullptr);
    QCoro::Task<bool> asking = kitRunDialog(dialog, context);
    const bool accepted = co_await std::move(asking);
    co_return accepted;
}

SheetShell::SheetShell(QWidget *content, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sheet-shell"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 16);
    // Without content the shell is just the empty panel.
    if (content)
        column->addWidget(content);
}

// Traces the outline from the bottom left. Each upper corner is a curve that starts and ends 24 px
// from the corner and uses the corner itself as control point. The bottom corners stay square.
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
    painter.fillPath(shape, AppColors::of(AppColors::surfaceSubtle));
}
