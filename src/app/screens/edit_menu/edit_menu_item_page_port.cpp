/*
 * Runs the dialogs, pickers and sub-screens that the item editor asks for, and hands each answer
 * back as a coroutine result. Nearly all of them are shown on m_page, which is tested before use
 * and tested again after an await where more work follows, because the page can go away while a
 * dialog is open. The sheet pickers only turn their models into rows; one shared routine builds
 * the sheet, waits for it and returns the chosen row's value, a marker for the manage row, or
 * nullopt. Picking an option image chains file choice, square crop and PNG preparation, and stops
 * at the first step without a result.
 */
#include "screens/edit_menu/edit_menu_item_page_port.h"

#include "navigation/app_navigator.h"
#include "screens/edit_menu/delete_menu_item_dialog.h"
#include "screens/manage_category_screen.h"
#include "screens/manage_subcategories_screen.h"
#include "screens/template_screen.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "widgets/app_bottom_sheet.h"
#include "widgets/line_icons.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include "platform/file_picker.h"
#include "utils/category_image_optimizer.h"
#include "utils/lossless_png_optimizer.h"
#include "widgets/app_feedback.h"
#include "widgets/square_image_crop_dialog.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_leave_route.h"
#include "widgets/kit/kit_dialog.h"

EditMenuItemPagePort::EditMenuItemPagePort(QWidget *page)
    : m_page(page)
{
}

// Does nothing once the page is gone, so coroutines can call it after an await without a test of
// their own.
void EditMenuItemPagePort::showSnack(const QString &message, bool sensitive)
{
    if (!m_page)
        return;
    AppFeedbackOptions options;
    options.sensitive = sensitive;
    AppFeedback::showSnackBar(m_page, message, options);
}

// Has three outcomes that callers must tell apart: nullopt when nothing was picked, an empty array
// when a file was picked but gave no bytes, and otherwise the file's content.
QCoro::Task<std::optional<QByteArray>> EditMenuItemPagePort::pickImageFile()
{
    QCoro::Task<std::optional<PickedFile>> picking = FilePicker::instance().pickImage();
    const std::optional<PickedFile> picked = co_await std::move(picking);
    if (!picked)
        co_return std::nullopt;
    QByteArray bytes = picked->bytes;
    // The picker may deliver only a path; the file is then read here. With neither bytes nor a
    // path, the array stays empty.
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

// Nullopt covers every way of not getting an image: cancelled pick, unreadable file, cancelled
// crop, vanished page or rejected format. Only the unreadable file and the rejected format also
// tell the user, so the caller need not report anything.
QCoro::Task<std::optional<EditorPickedImage>> EditMenuItemPagePort::pickOptionImageFile()
{
    QCoro::Task<std::optional<QByteArray>> picking = pickImageFile();
    const std::optional<QByteArray> bytes = co_await std::move(picking);
    if (!bytes)
        co_return std::nullopt;
    // Empty bytes mean a file was chosen but could not be read, unlike the silent nullopt of a
    // cancelled pick above.
    if (bytes->isEmpty()) {
        showSnack(QStringLiteral("Could not read selected image."), false);
        co_return std::nullopt;
    }
    if (!m_page)
        co_return std::nullopt;
    // The block spans both awaits, so an ImageFormatError thrown while cropping or preparing ends
    // up in the same message. Other exceptions pass on to whoever awaits this task.
    try {
        QCoro::Task<std::optional<QByteArray>> cropping = cropSquareImage(*bytes, QStringLiteral("Crop option image"));
        const std::optional<QByteArray> cropped = co_await std::move(cropping);
        if (!cropped || !m_page)
            co_return std::nullopt;
        QCoro::Task<QByteArray> preparing = CategoryImageOptimizer::prepare(*cropped);
        const QByteArray png = co_await std::move(preparing);
        // The name is fixed, whatever the picked file was called, because the bytes at this point
        // are the prepared PNG and no longer the original file.
        co_return EditorPickedImage{png, QStringLiteral("option.png")};
    } catch (const ImageFormatError &e) {
        showSnack(e.message(), false);
    }
    co_return std::nullopt;
}

void EditMenuItemPagePort::closeEditor(bool result)
{
    kitLeaveOwnRoute(m_page, m_closed, result);
}

// A page that is gone counts as a refusal, so nothing is deleted without an answer from the
// dialog.
QCoro::Task<bool> EditMenuItemPagePort::confirmDeleteItem(QString name)
{
    if (!m_page)
        co_return false;
    QCoro::Task<bool> asking = DeleteMenuItemDialog::ask(m_page, std::move(name));
    co_return co_await std::move(asking);
}

namespace {

// A full-width row of a picker sheet: optional check circle, title and subtitle, optional
// leading icon and trailing chevron.
class EditorSheetRow : public QPushButton
{
public:
    EditorSheetRow(const EditMenuItemPagePort::SheetRow &row, std::optional<LineIcon> leading, bool chevron)
        : m_row(row), m_leading(leading), m_chevron(chevron)
    {
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
        // The title is painted by hand and never set as the button's text, so assistive tools get
        // it from here.
        setAccessibleName(row.title);
        // The taller height makes room for the second line, which paintEvent places below a title
        // starting at 10 px.
        setMinimumHeight(row.subtitle.isEmpty() ? 48 : 60);
    }
    QSize sizeHint() const override { return {320, minimumHeight()}; }

protected:
    // Lays the row out from left to right with x as the running edge: it starts at 12, and the
    // check circle and the leading icon each add 32 (20 px of drawing and a 12 px gap). The title
    // therefore starts at 12, at 44 with one of them, or at 76 with both.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || hasFocus())
            p.fillRect(rect(), AppColors::of(AppColors::placeholderFill));
        double x = 12;
        // Three states: no value draws no circle and takes no space, false draws a hollow ring,
        // true a filled circle with a check.
        if (m_row.selected) {
            const QRectF circle(x, height() / 2.0 - 10, 20, 20);
            if (*m_row.selected) {
                p.setPen(Qt::NoPen);
                p.setBrush(AppColors::of(EditMenuTones::amber));
                p.drawEllipse(circle);
                LineIcons::paint(p, LineIcon::check, circle.adjusted(4, 4, -4, -4), Qt::white);
            } else {
                p.setPen(QPen(AppColors::of(AppColors::textSubtle), 1.6));
                p.setBrush(Qt::NoBrush);
                // Shrinking by 1 px keeps the outer half of the 1.6 px stroke inside the 20 px
                // box.
                p.drawEllipse(circle.adjusted(1, 1, -1, -1));
            }
            x += 32;
        }
        if (m_leading) {
            LineIcons::paint(p, *m_leading, QRectF(x, height() / 2.0 - 10, 20, 20), QColor::fromRgba(AppColors::textDark));
            x += 32;
        }
        // Text stops 8 px before the chevron. In a 320 px row the text ends at 280 and the chevron
        // covers 288 to 308; without a chevron the text may run to 308.
        const double right = width() - (m_chevron ? 40 : 12);
        QFont title = AppTypography::font(15, 700);
        p.setFont(title);
        p.setPen(QColor::fromRgba(AppColors::textDark));
        const QFontMetricsF fm(title);
        // A title on its own is centred vertically; with a subtitle it moves to a fixed top so
        // both lines fit.
        const double titleTop = m_row.subtitle.isEmpty() ? (height() - fm.height()) / 2 : 10;
        p.drawText(QRectF(x, titleTop, right - x, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(m_row.title, Qt::ElideRight, right - x));
        if (!m_row.subtitle.isEmpty()) {
            QFont sub = AppTypography::font(12.5, 500);
            p.setFont(sub);
            p.setPen(QColor::fromRgba(AppColors::textMuted));
            const QFontMetricsF sm(sub);
            p.drawText(QRectF(x, titleTop + fm.height() + 2, right - x, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       sm.elidedText(m_row.subtitle, Qt::ElideRight, right - x));
        }
        if (m_chevron)
            LineIcons::paint(p, LineIcon::chevronRight, QRectF(width() - 32, height() / 2.0 - 10, 20, 20),
                             QColor::fromRgba(AppColors::textMuted));
    }

private:
    EditMenuItemPagePort::SheetRow m_row;
    std::optional<LineIcon> m_leading;
    bool m_chevron;
};

// Comes back without a parent; the layout it is added to gives it one.
QFrame *editorSheetDivider()
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:%1;border:none;").arg(AppColors::css(AppColors::borderLight)));
    return line;
}

} // namespace

// Returns the value of the clicked row, manageValue for the bottom row, or nullopt if the sheet is
// dismissed or context is null. The manage choice arrives as an ordinary value, so callers must
// compare against it, and no row may use the same value.
QCoro::Task<std::optional<QString>> EditMenuItemPagePort::pickFromSheet(QWidget *context, QString objectName, QString heading,
                                                                        QList<SheetRow> rows, QString manageLabel,
                                                                        QString manageValue)
{
    if (!context)
        co_return std::nullopt;
    QPointer<AppBottomSheet> sheet = new AppBottomSheet(0.7);
    // Kept outside the sheet, which may be gone when the await resumes.
    auto chosen = std::make_shared<std::optional<QString>>();
    sheet->setObjectName(objectName);
    auto *content = new QWidget;
    auto *column = kitColumnLayout(content, 6);
    auto *title = new QLabel(heading);
    title->setObjectName(objectName + QStringLiteral("-heading"));
    AppTypography::apply(title, 18, 800);
    column->addWidget(title);
    auto *list = new QWidget;
    auto *listColumn = kitColumnLayout(list, 0);
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0)
            listColumn->addWidget(editorSheetDivider());
        auto *button = new EditorSheetRow(rows[i], std::nullopt, false);
        button->setObjectName(objectName + QStringLiteral("-row-") + QString::number(i));
        const QString value = rows[i].value;
        // The value is stored before accept(), since accepting ends the wait below and the result
        // is read from there. The sheet is also the connection's context object, so the connection
        // ends with it.
        QObject::connect(button, &QPushButton::clicked, sheet, [sheet, value, chosen] {
            if (!sheet)
                return;
            *chosen = value;
            sheet->accept();
        });
        listColumn->addWidget(button);
    }
    // Takes up spare height so that a short list keeps its rows together at the top.
    listColumn->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    // Must come after setWidget(), which switches the list's background filling on; otherwise the
    // list would paint over the sheet's own background.
    list->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    // Only the rows scroll; the heading and the manage row stay outside the scroll area and remain
    // visible with a long list.
    column->addWidget(scroll, 1);
    column->addWidget(editorSheetDivider());
    auto *manage = new EditorSheetRow(SheetRow{manageValue, manageLabel, QString(), std::nullopt}, LineIcon::settings, true);
    manage->setObjectName(objectName + QStringLiteral("-manage"));
    QObject::connect(manage, &QPushButton::clicked, sheet, [sheet, manageValue, chosen] {
        if (!sheet)
            return;
        *chosen = manageValue;
        sheet->accept();
    });
    column->addWidget(manage);
    sheet->setContent(new SheetShell(content));
    QCoro::Task<bool> asking = kitRunDialog(sheet, context);
    const bool accepted = co_await std::move(asking);
    if (!accepted)
        co_return std::nullopt;
    // Still nullopt if the sheet was accepted without a row having stored a value.
    co_return std::optional<QString>(*chosen);
}

// Every row carries a selected flag, so all show a circle, and a selectedKey that matches no
// category leaves them all hollow. The result is a category key or the manage marker.
QCoro::Task<std::optional<QString>> EditMenuItemPagePort::pickCategorySheet(QList<MenuCategory> categories, QString selectedKey)
{
    QList<SheetRow> rows;
    for (const MenuCategory &category : categories) {
        const QString name = category.name.trimmed();
        // A name that is blank after trimming is replaced by the label derived from the key, so no
        // row appears without a title for that reason.
        rows.append({category.key, name.isEmpty() ? menulib::categoryLabel(category.key) : name, QString(),
                     category.key == selectedKey});
    }
    QCoro::Task<std::optional<QString>> picking = pickFromSheet(m_page, QStringLiteral("item-category-sheet"), QStringLiteral("Select Category"),
                                                                rows, QStringLiteral("Manage Categories"),
                                                                QString::fromLatin1(EditMenuItemModel::manageMarker));
    co_return co_await std::move(picking);
}

QCoro::Task<std::optional<QString>> EditMenuItemPagePort::pickVariationTemplateSheet(QList<VariationTemplate> templates)
{
    QList<SheetRow> rows;
    // The subtitle is the selection title, or the description if that is empty; with both empty
    // the row takes its lower, single-line form. No selected flag is given, so no circles are
    // drawn.
    for (const VariationTemplate &tmpl : templates)
        rows.append({tmpl.id, tmpl.name, !tmpl.selectionTitle.isEmpty() ? tmpl.selectionTitle : tmpl.description, std::nullopt});
    QCoro::Task<std::optional<QString>> picking = pickFromSheet(m_page, QStringLiteral("item-variation-template-sheet"), QStringLiteral("Choose Template"),
                                                                rows, QStringLiteral("Manage Templates"),
                                                                QString::fromLatin1(EditMenuItemModel::manageTemplatesMarker));
    co_return co_await std::move(picking);
}

QCoro::Task<std::optional<QString>> EditMenuItemPagePort::pickAddOnTemplateSheet(QList<AddonGroupDraft> templates)
{
    QList<SheetRow> rows;
    // The subtitle shows the selection limits, for example "Min 1 • Max 3" for minSelect 1 and
    // maxSelect 3.
    for (const AddonGroupDraft &tmpl : templates)
        rows.append({tmpl.id, tmpl.name, QStringLiteral("Min %1 • Max %2").arg(tmpl.minSelect).arg(tmpl.maxSelect), std::nullopt});
    QCoro::Task<std::optional<QString>> picking = pickFromSheet(m_page, QStringLiteral("item-addon-template-sheet"), QStringLiteral("Select Add-on Template"),
                                                                rows, QStringLiteral("Manage Templates"),
                                                                QString::fromLatin1(EditMenuItemModel::manageTemplatesMarker));
    co_return co_await std::move(picking);
}

// False is also the answer when the page is gone and the manager was never opened.
QCoro::Task<bool> EditMenuItemPagePort::openCategoryManager(QList<MenuCategory> categories, QList<MenuItemAdmin> items,
                                                            FeaturedContentType featured)
{
    if (!m_page)
        co_return false;
    QCoro::Task<bool> managing = ManageCategoriesScreen::open(m_page, std::move(categories), std::move(items), featured);
    co_return co_await std::move(managing);
}

QCoro::Task<bool> EditMenuItemPagePort::openSubcategoryManager(QString categoryId, QString categoryName)
{
    if (!m_page)
        co_return false;
    QCoro::Task<bool> managing = ManageSubcategoriesScreen::open(m_page, std::move(categoryId), std::move(categoryName));
    co_return co_await std::move(managing);
}

// Finishes when the template screen's own task does and reports nothing back, so a caller cannot
// tell from it whether the screen was shown.
QCoro::Task<void> EditMenuItemPagePort::openTemplateScreen(int tab)
{
    if (!m_page)
        co_return;
    QCoro::Task<void> showing = TemplateScreen::open(m_page, tab);
    co_await std::move(showing);
}
