#include "screens/edit_menu/edit_menu_item_page_port.h"

#include "navigation/app_navigator.h"
#include "platform/file_picker.h"
#include "utils/category_image_optimizer.h"
#include "utils/lossless_png_optimizer.h"
#include "widgets/app_feedback.h"
#include "widgets/square_image_crop_dialog.h"

EditMenuItemPagePort::EditMenuItemPagePort(QWidget *page)
    : m_page(page)
{
}

void EditMenuItemPagePort::showSnack(const QString &message, bool sensitive)
{
    if (!m_page)
        return;
    AppFeedbackOptions options;
    options.sensitive = sensitive;
    AppFeedback::showSnackBar(m_page, message, options);
}

QCoro::Task<std::optional<QByteArray>> EditMenuItemPagePort::pickImageFile()
{
    QCoro::Task<std::optional<PickedFile>> picking = FilePicker::instance().pickImage();
    const std::optional<PickedFile> picked = co_await std::move(picking);
    if (!picked)
        co_return std::nullopt;
    QByteArray bytes = picked->bytes;
    if (bytes.isEmpty() && !picked->path.trimmed().isEmpty())
        bytes = FilePicker::readFile(picked->path.trimmed());
    co_return bytes;
}

QCoro::Task<std::optional<QByteArray>> EditMenuItemPagePort::cropSquareImage(QByteArray bytes, QString title)
{
    if (!m_page)
        co_return std::nullopt;
    QCoro::Task<std::optional<QByteArray>> cropping = showSquareImageCropDialog(m_page, std::move(bytes), std::move(title));
    co_return co_await std::move(cropping);
}

QCoro::Task<std::optional<EditorPickedImage>> EditMenuItemPagePort::pickOptionImageFile()
{
    QCoro::Task<std::optional<QByteArray>> picking = pickImageFile();
    const std::optional<QByteArray> bytes = co_await std::move(picking);
    if (!bytes)
        co_return std::nullopt;
    if (bytes->isEmpty()) {
        showSnack(QStringLiteral("Could not read selected image."), false);
        co_return std::nullopt;
    }
    if (!m_page)
        co_return std::nullopt;
    try {
        QCoro::Task<std::optional<QByteArray>> cropping = cropSquareImage(*bytes, QStringLiteral("Crop option image"));
        const std::optional<QByteArray> cropped = co_await std::move(cropping);
        if (!cropped || !m_page)
            co_return std::nullopt;
        QCoro::Task<QByteArray> preparing = CategoryImageOptimizer::prepare(*cropped);
        const QByteArray png = co_await std::move(preparing);
        co_return EditorPickedImage{png, QStringLiteral("option.png")};
    } catch (const ImageFormatError &e) {
        showSnack(e.message(), false);
    }
    co_return std::nullopt;
}

void EditMenuItemPagePort::closeEditor(bool result)
{
    AppRoute *route = m_page ? AppRoute::of(m_page) : nullptr;
    if (m_closed || !route || route->isFinished())
        return;
    m_closed = true;
    if (route->isCurrent())
        route->navigator()->pop(result);
    else
        route->navigator()->removeRoute(route, result);
}
