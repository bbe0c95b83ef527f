/*
 * Draws the page where categories are listed, reordered, edited and deleted, with the dialogs it
 * opens. ManageCategoriesScreen holds no category data: button presses go to
 * ManageCategoriesModel, its stateChanged signal leads to rebuild(), and the model gets the page
 * as its ManageCategoriesUi for dialogs and messages. The editor collects its input into a
 * CategoryEditorResult that open() hands back, so saving is left to the caller. Much of this runs
 * as coroutines whose widgets can vanish during an await, so code after one checks a QPointer
 * before touching members.
 */
#include "screens/manage_category_screen.h"

#include "models/discount_schedule_controller.h"
#include "navigation/adaptive_dialog.h"
#include "navigation/app_navigator.h"
#include "platform/file_picker.h"
#include "screens/manage_subcategories_screen.h"
#include "screens/menu_categories/menu_reorder_list.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "utils/category_image_optimizer.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/app_back_button.h"
#include "widgets/app_feedback.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_nav.h"
#include "screens/edit_menu/category_feature_mode_dialog.h"
#include "screens/edit_menu/discount_schedule_fields.h"
#include "screens/edit_menu/empty_category_feature_dialog.h"
#include "screens/edit_menu/menu_delete_question.h"
#include "widgets/feedback_dialog_content.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_clear.h"
#include "widgets/kit/kit_dialog.h"
#include "widgets/kit/kit_styled_text.h"
#include "widgets/line_icons.h"
#include "widgets/onboarding_panel.h"
#include "widgets/signed_cached_image.h"
#include "widgets/square_image_crop_dialog.h"
#include "widgets/kit/kit_leave_route.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

namespace {

// Both are plain QRgb numbers, so places that need a QColor convert them with QColor::fromRgba.
constexpr QRgb kCategoryRed = AppColors::danger;
constexpr QRgb kCategoryGrey = AppColors::textMuted;

} // namespace

// Draws the bin as strokes on a 24 by 24 grid scaled to the icon: at size 24 one unit is 1 pixel
// and the pen 1.8 wide, at size 48 the unit is 2 and the pen 3.6. Coordinates are multiples of u,
// so a new stroke must be too or it will drift at other sizes.
QIcon menuTrashIcon(const QColor &color, int size)
{
    return paintedIcon(size, [color](QPainter &p, const QRectF &box) {
        p.setRenderHint(QPainter::Antialiasing);
        const double u = box.width() / 24;
        p.setPen(QPen(color, 1.8 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // Each point is offset from the box's corner, so the drawing stays in place when the box
        // doesn't start at 0,0.
        const QPointF o = box.topLeft();
        p.drawLine(o + QPointF(4 * u, 6.5 * u), o + QPointF(20 * u, 6.5 * u));
        p.drawLine(o + QPointF(9.5 * u, 6.5 * u), o + QPointF(10 * u, 3.5 * u));
        p.drawLine(o + QPointF(10 * u, 3.5 * u), o + QPointF(14 * u, 3.5 * u));
        p.drawLine(o + QPointF(14 * u, 3.5 * u), o + QPointF(14.5 * u, 6.5 * u));
        // The path is left open at the top: the lid line at 6.5 units already joins its two ends.
        QPainterPath bin;
        bin.moveTo(o + QPointF(6 * u, 6.5 * u));
        bin.lineTo(o + QPointF(7.2 * u, 20.5 * u));
        bin.lineTo(o + QPointF(16.8 * u, 20.5 * u));
        bin.lineTo(o + QPointF(18 * u, 6.5 * u));
        p.drawPath(bin);
        p.drawLine(o + QPointF(10 * u, 10 * u), o + QPointF(10 * u, 17 * u));
        p.drawLine(o + QPointF(14 * u, 10 * u), o + QPointF(14 * u, 17 * u));
    });
}

namespace {

// Makes a label that hugs its text: the Maximum policy keeps it from growing past its size hint in
// a row with spare width, and radius 11 on a height of 24 rounds the ends almost fully.
// QColor::name() writes only red, green and blue, so the fill and ink are taken as opaque colours.
QLabel *categoryPill(const QString &text, const QColor &fill, const QColor &ink)
{
    auto *pill = new QLabel(text);
    pill->setTextFormat(Qt::PlainText);
    AppTypography::apply(pill, 12, 700);
    pill->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:11px;padding:0px 9px;").arg(fill.name(), ink.name()));
    pill->setFixedHeight(24);
    pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return pill;
}

// Only exactly 1 takes the singular: 0 gives "0 items", 1 gives "1 item".
QString categoryItemsText(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
}

// The moves the rows and handles ask of the model; a drop back onto its own place is no move.
MenuReorderMoves categoryMoves(ManageCategoriesModel *model)
{
    // The lambdas ask the model when they are called, so rows built earlier still see the current
    // busy state and row count. They hold a bare model pointer, which means the model has to
    // outlive every row and handle given these moves.
    return MenuReorderMoves{
        .model = model,
        .canMove = [model] { return !model->isBusy(); },
        .count = [model] { return int(model->rows().size()); },
        .moveBy = [model](int index, int delta) { model->moveBy(index, delta); },
        .setDragging = [model](bool dragging) { model->setDragging(dragging); },
        .drop =
            [model](int from, int row) {
                // The target is a gap between rows, not a row. For from = 2, gap 2 lies just above
                // the dragged row and gap 3 just below it, so both leave the order as it was; gap
                // 4 puts it after the next row.
                if (row != from && row != from + 1)
                    model->drop(from, row);
            },
    };
}

} // namespace

// ---------------------------------------------------------------- confirmations

QCoro::Task<bool> showCategoryConfirm(QWidget *context, QString title, QString message, QString actionLabel,
                                      bool destructive)
{
    // Passing the window as parent, not the calling widget, ties the dialog's life to the window;
    // without a context it has no parent.
    auto *dialog = new AppDialog(context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("category-confirm-dialog"));
    FeedbackDialogContent content;
    content.badgeIcon = destructive ? LineIcon::warning : LineIcon::info;
    content.badgeIconColor = destructive ? QColor::fromRgba(kCategoryRed) : AppColors::accent();
    content.title = title;
    content.message = message;
    content.buttonText = actionLabel;
    content.buttonObjectName = QStringLiteral("dialog-confirm");
    const FeedbackDialogParts parts = buildFeedbackDialogContent(dialog, content);
    parts.button->setOnPressed([dialog] { dialog->accept(); });
    if (destructive)
        menuPaintDeleteButton(parts.button, true);
    // The content builder leaves its single button in the dialog's column. It has to come out
    // before menuDeleteButtons places it together with a cancel button that rejects. The dialog's
    // layout must be a QVBoxLayout, since the cast result is used directly.
    qobject_cast<QVBoxLayout *>(dialog->layout())->removeWidget(parts.button);
    menuDeleteButtons(dialog, parts.button, QStringLiteral("dialog"), [dialog] { dialog->reject(); });
    // The function is no coroutine itself: the dialog is fully set up before it returns, and the
    // caller awaits the task of kitRunDialog.
    return kitRunDialog(dialog, context);
}

ConfirmDeleteCategoryDialog::ConfirmDeleteCategoryDialog(QString categoryName, int itemCount, QWidget *parent)
    : AppDialog(parent), m_name(std::move(categoryName))
{
    // categoryName has been moved into m_name by now, so everything below reads m_name.
    setObjectName(QStringLiteral("confirm-delete-category-dialog"));
    // Only the two buttons close it.
    setDismissible(false);
    setWidthOptions({520, 500, 560});
    setMaxPanelWidth(560);
    m_delete = menuDeleteQuestion(this, QStringLiteral("Delete Category"), categoryeditor::deleteMessage(m_name, itemCount),
                                  QStringLiteral("delete-category"));
    // canDelete() is asked again on the press, so acceptance depends on the typed text itself and
    // not only on the button's enabled state.
    m_delete->setOnPressed([this] {
        if (canDelete())
            accept();
    });
    // The name box and the field go where the button stood, above the buttons.
    auto *outer = qobject_cast<QVBoxLayout *>(layout());
    // The insert positions count on from here. With 3 entries present the name box becomes entry
    // 3, the gap 4, the field 5 and the last gap 6. Adding a widget in between means shifting the
    // offsets after it.
    const int at = outer->count();
    auto *box = kitSheetText(QStringLiteral("Type exact name: ") + m_name.trimmed(), 13, 700, AppColors::textSecondary);
    box->setObjectName(QStringLiteral("delete-category-name-box"));
    box->setWordWrap(true);
    // The new rules are appended so that the font and colour already in the label's style sheet
    // stay in force.
    box->setStyleSheet(box->styleSheet() + QStringLiteral("background:%1;border-radius:10px;padding:10px;").arg(AppColors::css(AppColors::placeholderFill)));
    outer->insertWidget(at, box);
    outer->insertSpacing(at + 1, 10);
    m_confirm = new QLineEdit;
    m_confirm->setObjectName(QStringLiteral("delete-category-field"));
    m_confirm->setPlaceholderText(QStringLiteral("Type category name to confirm"));
    m_confirm->setMinimumHeight(42);
    outer->insertWidget(at + 2, m_confirm);
    outer->insertSpacing(at + 3, 6);
    menuDeleteButtons(this, m_delete, QStringLiteral("dialog"), [this] { reject(); });
    // Enabling and painting go together because the button's look is set by hand: changing just
    // one would show a live button as dead, or the reverse.
    const auto refresh = [this] {
        m_delete->setEnabled(canDelete());
        menuPaintDeleteButton(m_delete, canDelete());
    };
    connect(m_confirm, &QLineEdit::textChanged, this, refresh);
    // textChanged doesn't fire for the field's initial text, so this first call sets the button's
    // starting state.
    refresh();
}

// Reads the field, so it may only be called once the constructor has created m_confirm; the press
// handler is set earlier but runs later. The matching rule itself lives in
// categoryeditor::deleteConfirmed.
bool ConfirmDeleteCategoryDialog::canDelete() const
{
    return categoryeditor::deleteConfirmed(m_confirm->text(), m_name);
}

QCoro::Task<bool> ConfirmDeleteCategoryDialog::open(QWidget *context, QString categoryName, int itemCount)
{
    auto *dialog = new ConfirmDeleteCategoryDialog(std::move(categoryName), itemCount, context ? context->window() : nullptr);
    return kitRunDialog(dialog, context);
}

// ---------------------------------------------------------------- editor

CategoryEditorDialog::CategoryEditorDialog(CategoryEditorRequest request, QWidget *parent)
    : OnboardingFormDialog(
        OnboardingFormDialogOptions{
            .title = request.title,
            .subtitle = request.categoryId ? QStringLiteral("Update the category name, image, or discount.")
                                           : QStringLiteral("Add a category name, image, and discount."),
            .icon = LineIcon::category,
            .primaryLabel = request.actionLabel,
            .maxWidth = 560,
        },
        new QWidget, parent),
      m_request(std::move(request))
{
    // request is moved into m_request by this point, so the body reads the member. The options
    // above could still read request because a base class is initialised before the members.
    setObjectName(QStringLiteral("category-editor-dialog"));
    m_featured = m_request.initialFeatured;
    m_schedule = new DiscountScheduleController(this);
    // hydrate() takes a JSON object, so the three optional parts are packed under their field
    // names, with an absent part written as an explicit null instead of leaving its key out.
    bj::object schedule;
    schedule[std::string_view("discountStartsAt")] = m_request.discountStartsAt ? bj::value(m_request.discountStartsAt->toStdString()) : bj::value(nullptr);
    schedule[std::string_view("discountEndsAt")] = m_request.discountEndsAt ? bj::value(m_request.discountEndsAt->toStdString()) : bj::value(nullptr);
    schedule[std::string_view("discountRecurrence")] = m_request.discountRecurrence ? bj::value(m_request.discountRecurrence->toMap()) : bj::value(nullptr);
    try {
        m_schedule->hydrate(schedule);
    } catch (const DiscountRecurrenceFormatError &) {
        // A stored schedule the editor cannot read starts empty; the save then replaces it.
    }
    // Comes after m_featured and m_schedule are set, because the toggle and the schedule fields
    // are constructed from them.
    buildBody();
    setOnPrimary(AppButtonAsyncAction([this]() { return submit(); }));
}

// Fills the frame's body from top to bottom: image, name, discount, schedule, featured switch. It
// creates the widgets that refreshImage(), toggleFeatured() and submit() use later, so it must run
// once before any of them. The returned widget is the body that the frame already holds.
QWidget *CategoryEditorDialog::buildBody()
{
    QWidget *content = body();
    auto *column = kitColumnLayout(content, 14);

    // Image panel.
    auto *imagePanel = new QWidget;
    auto *imageColumn = kitColumnLayout(imagePanel, 8);
    auto *imageHead = new QHBoxLayout;
    auto *imageTitles = new QVBoxLayout;
    imageTitles->setSpacing(2);
    imageTitles->addWidget(kitSheetText(QStringLiteral("Category Image"), 14, 800, AppColors::textDark));
    imageTitles->addWidget(kitSheetText(QStringLiteral("Any size • crop to 1:1 • optimized before upload"), 12, 500, kCategoryGrey));
    imageHead->addLayout(imageTitles, 1);
    imageHead->addWidget(categoryPill(QStringLiteral("720×720 PNG"), AppColors::selectedBg(), QColor::fromRgba(AppColors::textDark)), 0, Qt::AlignTop);
    imageColumn->addLayout(imageHead);
    const int previewSide = 172;
    auto *previewBox = new QWidget;
    previewBox->setFixedSize(previewSide, previewSide);
    // Both pictures share cell 0,0 and the later one lies on top. m_currentImage therefore covers
    // m_preview while visible, and refreshImage() hides it to let the preview show.
    auto *previewStack = new QGridLayout(previewBox);
    previewStack->setContentsMargins(0, 0, 0, 0);
    m_preview = new QLabel;
    m_preview->setObjectName(QStringLiteral("category-image-preview"));
    m_preview->setFixedSize(previewSide, previewSide);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setStyleSheet(QStringLiteral("background:%1;border-radius:14px;").arg(AppColors::css(AppColors::placeholderFill)));
    previewStack->addWidget(m_preview, 0, 0);
    m_currentImage = new SignedCachedImage;
    m_currentImage->setObjectName(QStringLiteral("category-current-image"));
    m_currentImage->setFit(SignedCachedImage::Fit::cover);
    m_currentImage->setBoxSize(previewSide, previewSide);
    m_currentImage->setBorderRadius(14);
    previewStack->addWidget(m_currentImage, 0, 0);
    imageColumn->addWidget(previewBox, 0, Qt::AlignHCenter);
    auto *imageButtons = new QHBoxLayout;
    imageButtons->setSpacing(8);
    // Created without a caption, since refreshImage() picks the text from the image state.
    m_pickButton = new AppOutlinedButton;
    m_pickButton->setObjectName(QStringLiteral("category-pick-image"));
    // A press handler can't await, so the coroutine is started detached, with a label naming the
    // task.
    m_pickButton->setOnPressed([this] { runDetached(pickImage(), "category editor: image"); });
    m_removeButton = new AppOutlinedButton(QStringLiteral("Remove Image"));
    m_removeButton->setObjectName(QStringLiteral("category-remove-image"));
    m_removeButton->setStyleSheet(QStringLiteral("QPushButton{color:%1;border:1px solid %1;border-radius:10px;}").arg(AppColors::css(AppColors::danger)));
    m_removeButton->setOnPressed([this] { removeImage(); });
    imageButtons->addWidget(m_pickButton, 1);
    imageButtons->addWidget(m_removeButton, 1);
    imageColumn->addLayout(imageButtons);
    column->addWidget(new OnboardingPanel(imagePanel));

    // Name and discount.
    m_name = new QLineEdit(m_request.initialName);
    m_name->setObjectName(QStringLiteral("category-name"));
    m_name->setPlaceholderText(QStringLiteral("e.g. Pizzas"));
    m_nameField = new OnboardingField(onboardingInputDecoration(QStringLiteral("Category Name"), LineIcon::category), m_name);
    column->addWidget(m_nameField);
    // A stored value outside the range is pulled in before it is shown: 150 appears as 100 and -5
    // as 0.
    m_discount = new QLineEdit(QString::number(std::clamp<qint64>(m_request.initialDiscountPercent, 0, 100)));
    m_discount->setObjectName(QStringLiteral("category-discount"));
    m_discount->setPlaceholderText(QStringLiteral("0"));
    // The hint only affects on-screen keyboards. Other characters can still be typed or pasted, so
    // submit() validates the text.
    m_discount->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(new OnboardingField(onboardingInputDecoration(QStringLiteral("Category Discount (%)"), LineIcon::tag), m_discount));

    // Schedule.
    auto *schedule = new DiscountScheduleFields(m_schedule, true, QStringLiteral("Asia/Karachi"));
    schedule->setObjectName(QStringLiteral("category-schedule"));
    column->addWidget(schedule);

    // Featured.
    auto *feature = new QWidget;
    auto *featureRow = new QHBoxLayout(feature);
    featureRow->setContentsMargins(0, 0, 0, 0);
    auto *featureTexts = new QVBoxLayout;
    featureTexts->setSpacing(2);
    featureTexts->addWidget(kitSheetText(QStringLiteral("Feature on customer home"), 14, 800, AppColors::textDark));
    auto *featureNote = kitSheetText(QStringLiteral("Used when this restaurant is set to Featured categories."), 12, 500, kCategoryGrey);
    featureNote->setWordWrap(true);
    featureTexts->addWidget(featureNote);
    featureRow->addLayout(featureTexts, 1);
    m_featuredToggle = new ActiveTogglePill(m_featured, [this] { toggleFeatured(); });
    m_featuredToggle->setObjectName(QStringLiteral("category-featured"));
    m_featuredToggle->setAccessibleName(QStringLiteral("Feature on customer home"));
    featureRow->addWidget(m_featuredToggle, 0, Qt::AlignVCenter);
    column->addWidget(new OnboardingPanel(feature));
    // Needs the preview, the stored image and both buttons, so it comes after all four exist.
    refreshImage();
    return content;
}

// Derives the whole image panel from m_prepared, m_removeImage, m_optimizing and the request's
// URL, and must be called after a change to any of them. A freshly prepared image wins over the
// stored one, and the placeholder icon shows when neither applies. For example, pressing Remove
// with a stored image leaves hasCurrent false, so the icon returns, the button reads "Select
// Image" and Remove disappears.
void CategoryEditorDialog::refreshImage()
{
    const bool hasCurrent = !m_request.initialImageUrl.trimmed().isEmpty() && !m_removeImage;
    if (m_prepared) {
        QPixmap pixmap;
        pixmap.loadFromData(*m_prepared, "PNG");
        // Expanding fills the whole square even if the source isn't square: 400 by 200 would
        // become 344 by 172, centred in the label and cut at the sides.
        m_preview->setPixmap(pixmap.scaled(m_preview->size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        m_currentImage->hide();
    } else {
        m_preview->setPixmap(LineIcons::icon(LineIcon::category, AppColors::of(AppColors::textSubtle), 40).pixmap(40));
        m_currentImage->setVisible(hasCurrent);
        if (hasCurrent)
            m_currentImage->setUrl(m_request.initialImageUrl);
    }
    const bool hasImage = m_prepared || hasCurrent;
    // Optimizing is tested first, so its caption wins whether or not there is an image already.
    m_pickButton->setText(m_optimizing   ? QStringLiteral("Optimizing Image...")
                              : hasImage ? QStringLiteral("Change Image")
                                         : QStringLiteral("Select Image"));
    m_pickButton->setEnabled(!m_optimizing);
    m_removeButton->setVisible(hasImage);
    m_removeButton->setEnabled(!m_optimizing);
}

// Picks a file, crops it and prepares the upload bytes, with an await at each stage. Cancelling
// either of the first two ends it with the editor unchanged. The result goes only into m_prepared;
// it leaves the dialog when submit() copies it.
QCoro::Task<void> CategoryEditorDialog::pickImage()
{
    if (m_optimizing)
        co_return;
    // The user can close the editor while a picker or crop dialog is open. The QPointer turns null
    // if the dialog is deleted, and it is tested first below because isFinished() is itself a call
    // on the dialog.
    QPointer<CategoryEditorDialog> self(this);
    QCoro::Task<std::optional<PickedFile>> picking = FilePicker::instance().pickImage();
    const std::optional<PickedFile> picked = co_await std::move(picking);
    if (!self || !picked || isFinished())
        co_return;
    QByteArray bytes = picked->bytes;
    // A picked file can come with its bytes or with just a path. The path is read only if the
    // bytes are empty, and if both yield nothing the user gets a message.
    if (bytes.isEmpty() && !picked->path.trimmed().isEmpty())
        bytes = FilePicker::readFile(picked->path.trimmed());
    if (bytes.isEmpty()) {
        AppFeedback::showSnackBar(this, QStringLiteral("Unable to read the selected image."));
        co_return;
    }
    QCoro::Task<std::optional<QByteArray>> cropping = showSquareImageCropDialog(this, bytes, QStringLiteral("Crop category image"));
    const std::optional<QByteArray> cropped = co_await std::move(cropping);
    if (!self || !cropped || isFinished())
        co_return;
    // Set only after the crop is confirmed, so the early returns above have no flag to undo.
    m_optimizing = true;
    refreshImage();
    std::optional<QString> failure;
    try {
        QCoro::Task<QByteArray> preparing = CategoryImageOptimizer::prepare(*cropped);
        const QByteArray png = co_await std::move(preparing);
        // The dialog may have been deleted or closed during the preparation, so the members are
        // written only if it is still alive and open.
        if (self && !isFinished()) {
            m_prepared = png;
            // A new image takes back an earlier Remove; otherwise the flag would stay set beside
            // the new bytes.
            m_removeImage = false;
        }
    } catch (const ImageFormatError &e) {
        // The catch blocks only note the message. It is shown at the end, once the buttons are
        // live again. m_prepared is untouched on failure, so an image prepared earlier stays in
        // use.
        failure = e.message();
    } catch (...) {
        failure = QStringLiteral("Unable to process this image. Please choose another image.");
    }
    if (!self)
        co_return;
    // Runs after success and failure alike; without it the guard at the top would block each later
    // pick.
    m_optimizing = false;
    refreshImage();
    if (failure)
        AppFeedback::showSnackBar(this, *failure);
}

// Drops the new image and marks the stored one for removal in one step. With a stored picture and
// a new one on top, a single press clears both and the stored one doesn't reappear.
void CategoryEditorDialog::removeImage()
{
    m_prepared.reset();
    m_removeImage = true;
    refreshImage();
}

// categoryeditor::featureToggle decides from the current value, the restaurant's feature setting
// and the item count. Only turnOn and turnOff change m_featured; the two explaining cases open a
// dialog and leave it alone.
void CategoryEditorDialog::toggleFeatured()
{
    switch (categoryeditor::featureToggle(m_featured, m_request.featuredCategoriesEnabled, m_request.itemCount)) {
    case categoryeditor::FeatureToggle::turnOff:
        m_featured = false;
        break;
    case categoryeditor::FeatureToggle::explainFeatureMode:
        runDetached(showCategoryFeatureModeDialog(this), "category editor: feature mode");
        break;
    case categoryeditor::FeatureToggle::explainEmptyCategory:
        // Uses the name as typed right now, which may differ from the stored one.
        runDetached(showEmptyCategoryFeatureDialog(this, m_name->text()), "category editor: empty category");
        break;
    case categoryeditor::FeatureToggle::turnOn:
        m_featured = true;
        break;
    }
    // Written after every case, so the pill shows m_featured even when the press led only to an
    // explanation. The dialogs run detached, so this doesn't wait for them to close.
    m_featuredToggle->setValue(m_featured);
}

// Checks the input, builds the schedule payloads, asks about existing items and only then fills
// the result. Each early return leaves the editor open with the user's input, and m_result is set
// on the last path alone.
QCoro::Task<void> CategoryEditorDialog::submit()
{
    QPointer<CategoryEditorDialog> self(this);
    // m_validation holds the error text, and no value means the input passed. The schedule is
    // looked at only if name and discount are fine, so one problem is reported at a time.
    m_validation = categoryeditor::validate(m_name->text(), m_discount->text());
    CategoryEditorResult result;
    if (!m_validation) {
        try {
            DiscountSchedulePayloadOptions create;
            // No category id means a new category. The same schedule is asked for twice with
            // different options, because the result carries both forms.
            create.creating = !m_request.categoryId;
            result.schedulePayload = m_schedule->payload(create);
            DiscountSchedulePayloadOptions replace;
            replace.replacement = true;
            result.discountSchedulePayload = m_schedule->payload(replace);
        } catch (const DiscountRecurrenceFormatError &e) {
            // A bad schedule joins the same error path as a bad name or discount.
            m_validation = QString::fromUtf8(e.what());
        }
    }
    // Name, discount and schedule messages all appear at the name field. It is written on each
    // attempt, so a message from the previous one doesn't linger.
    m_nameField->setErrorText(m_validation.value_or(QString()));
    if (m_validation)
        co_return;
    // Saving affects the discounts of items already in the category, so the user is asked from 1
    // item up; an empty category skips the question.
    if (m_request.itemCount >= 1) {
        QCoro::Task<bool> asking = showCategoryConfirm(this, QStringLiteral("Replace current item discounts?"),
                                                       categoryeditor::replaceDiscountsMessage(m_request.itemCount),
                                                       QStringLiteral("Replace discounts"), false);
        const bool replace = co_await std::move(asking);
        // self must be tested first, since the editor may be gone after the question. Refusing
        // returns to the open editor.
        if (!self || !replace || isFinished())
            co_return;
    }
    result.name = m_name->text().trimmed();
    result.description = m_request.initialDescription;
    result.displayOrder = m_request.displayOrder;
    result.discountPercent = categoryeditor::discountOf(m_discount->text());
    result.isFeatured = m_featured;
    result.imageBytes = m_prepared;
    result.imageFileName = uploadFileName;
    // A removal is reported only without a new image, so the receiver never gets both instructions
    // at once.
    result.removeImage = m_removeImage && !m_prepared;
    // Has to be set before accept(), because the handler in open() copies the result when the
    // accepted signal arrives.
    m_result = result;
    accept();
}

// Disposes the controller here, while it is still alive: a QObject deletes its children later, in
// the base destructor.
CategoryEditorDialog::~CategoryEditorDialog()
{
    if (m_schedule)
        m_schedule->dispose();
}

QCoro::Task<std::optional<CategoryEditorResult>> CategoryEditorDialog::open(QWidget *context, CategoryEditorRequest request)
{
    // The frame takes its body at construction: the body is built first on a bare dialog
    // state, then handed over.
    auto *dialog = new CategoryEditorDialog(std::move(request), context ? context->window() : nullptr);
    // The result is copied out at the moment of acceptance into storage shared with the handler.
    // After the await only this copy is read, so the coroutine doesn't depend on the dialog still
    // existing.
    auto outcome = std::make_shared<std::optional<CategoryEditorResult>>();
    QObject::connect(dialog, &AppDialog::accepted, dialog, [outcome, dialog] { *outcome = dialog->result(); });
    QCoro::Task<bool> asking = kitRunDialog(dialog, context);
    const bool accepted = co_await std::move(asking);
    // Cancelling gives nullopt, which callers must tell apart from a result with unchanged values.
    if (!accepted)
        co_return std::nullopt;
    co_return std::optional<CategoryEditorResult>(*outcome);
}

// ---------------------------------------------------------------- page

ManageCategoriesScreen::ManageCategoriesScreen(QList<MenuCategory> categories, QList<MenuItemAdmin> items,
                                               FeaturedContentType featuredContentType, QWidget *parent)
    : AdaptiveAdminScaffold(parent)
{
    setObjectName(QStringLiteral("manage-categories-screen"));
    // The page is passed twice: as the interface through which the model opens dialogs and shows
    // messages, and as its last argument, the page as a QObject.
    m_model = new ManageCategoriesModel(std::move(categories), std::move(items), featuredContentType,
                                        static_cast<ManageCategoriesUi *>(this), this);
    auto *bar = new AppHeaderBar(QStringLiteral("Manage Categories"));
    auto *back = new AppBackButton;
    back->setObjectName(QStringLiteral("manage-categories-back"));
    back->setOnPressed([this] { leave(); });
    bar->setLeading(back);
    setAppBar(bar);
    setMaxContentWidths(1080, 1220);
    setShowBranchSwitcher(false);

    const MenuListPage page = menuListPage(QStringLiteral("manage-categories-scroll"));
    QVBoxLayout *column = page.column;

    m_toolbar = new QWidget;
    m_toolbar->setObjectName(QStringLiteral("manage-categories-toolbar"));
    auto *toolbarRow = new QHBoxLayout(m_toolbar);
    toolbarRow->setContentsMargins(14, 10, 14, 10);
    toolbarRow->setSpacing(10);
    m_categoryCount = categoryPill(QString(), AppColors::selectedBg(), QColor::fromRgba(AppColors::textDark));
    m_itemCount = categoryPill(QString(), QColor::fromRgba(AppColors::placeholderFill), QColor::fromRgba(AppColors::textSecondary));
    m_status = kitSheetText(QString(), 13, 600, kCategoryGrey);
    m_status->setObjectName(QStringLiteral("manage-categories-status"));
    toolbarRow->addWidget(m_categoryCount);
    toolbarRow->addWidget(m_itemCount);
    toolbarRow->addWidget(m_status, 1);
    auto *add = new AppElevatedButton(QStringLiteral("Add Category"));
    add->setObjectName(QStringLiteral("manage-categories-add"));
    add->setIcon(LineIcons::icon(LineIcon::add, Qt::black, 18));
    // The task belongs to the model and runs detached; the page learns of the outcome through
    // stateChanged.
    add->setOnPressed([this] { runDetached(m_model->createCategory(), "categories: create"); });
    m_add = add;
    toolbarRow->addWidget(add);
    column->addWidget(new OnboardingPanel(m_toolbar));

    // The rows live in m_list, which is also handed to each drag handle, while rebuild() fills and
    // clears m_listLayout.
    m_list = new QWidget;
    m_listLayout = endMenuListPage(page, m_list, QStringLiteral("manage-categories-list"));
    setBody(page.scroll);

    // Connected and called last, because rebuild() writes to the pills, the status text, the Add
    // button and the list layout.
    connect(m_model, &ManageCategoriesModel::stateChanged, this, [this] { rebuild(); });
    rebuild();
}

ManageCategoriesScreen::~ManageCategoriesScreen()
{
    // The page is going: a pending order save still starts, but draws nothing here.
    disconnect(m_model, nullptr, this, nullptr);
    // After leave() this is the second close(), so the model must go on accepting a repeated call.
    m_model->close();
}

// The page is given leave() as its way out, so a departure started by the route closes the model
// just as the back button does.
QCoro::Task<bool> ManageCategoriesScreen::open(QWidget *context, QList<MenuCategory> categories, QList<MenuItemAdmin> items,
                                               FeaturedContentType featuredContentType)
{
    auto *page = new ManageCategoriesScreen(std::move(categories), std::move(items), featuredContentType);
    return pushMenuListPage(context, page, [page] { page->leave(); });
}

// Does nothing if the page is on no route, the route has finished or leaving has already begun, so
// a double press on Back closes once.
void ManageCategoriesScreen::leave()
{
    AppRoute *route = AppRoute::of(this);
    if (m_closed || !route || route->isFinished())
        return;
    // Set before close(), so a message the model raises while closing is already dropped by
    // showMessage().
    m_closed = true;
    // What close() returns goes to the route helper, which ties leaving the route to the outcome
    // of the model's closing.
    kitLeaveRoute(route, m_model->close());
}

// Passes on the editor's own task: nullopt means the user cancelled, and any value is input that
// still has to be saved.
QCoro::Task<std::optional<CategoryEditorResult>> ManageCategoriesScreen::openEditor(CategoryEditorRequest request)
{
    return CategoryEditorDialog::open(this, std::move(request));
}

QCoro::Task<bool> ManageCategoriesScreen::confirmDelete(QString categoryName, int itemCount)
{
    return ConfirmDeleteCategoryDialog::open(this, std::move(categoryName), itemCount);
}

// Returns at once: the dialog only informs, so nobody waits for its answer.
void ManageCategoriesScreen::showFeatureModeDialog()
{
    runDetached(showCategoryFeatureModeDialog(this), "categories: feature mode");
}

void ManageCategoriesScreen::showEmptyCategoryDialog(const QString &categoryName)
{
    runDetached(showEmptyCategoryFeatureDialog(this, categoryName), "categories: empty category");
}

QCoro::Task<bool> ManageCategoriesScreen::openSubcategories(QString categoryId, QString categoryName)
{
    return ManageSubcategoriesScreen::open(this, std::move(categoryId), std::move(categoryName));
}

// A failure is marked sensitive and shown as an error, anything else as a success. Once leaving
// has begun, messages are dropped.
void ManageCategoriesScreen::showMessage(const QString &text, bool failure)
{
    if (m_closed)
        return;
    AppFeedbackOptions options;
    options.sensitive = failure;
    options.type = failure ? AppToastType::error : AppToastType::success;
    AppFeedback::showSnackBar(this, text, options);
}

// Brings the page in line with the model after each stateChanged. The toolbar is updated every
// time; the list is either refreshed in place during a drag or built anew. rows refers to the
// model's own list, so nothing in here may change that list.
void ManageCategoriesScreen::rebuild()
{
    const QList<MenuCategory> &rows = m_model->rows();
    const bool busy = m_model->isBusy();
    m_categoryCount->setText(QString::number(rows.size()) + (rows.size() == 1 ? QStringLiteral(" category") : QStringLiteral(" categories")));
    m_itemCount->setText(categoryItemsText(m_model->totalItemCount()));
    m_status->setText(busy ? QStringLiteral("Saving order...") : QStringLiteral("Drag handles to reorder"));
    m_add->setEnabled(!busy);

    // The pressed handle holds the mouse until the release: rebuilding the rows now would
    // delete it and lose the drop. While a drag runs the rows stay; only what the state
    // changes on them is refreshed (the grips darken, the actions follow a save).
    if (m_model->isDragging() && !rows.isEmpty() && m_listLayout->count() == rows.size()) {
        // This branch needs equal counts: with 5 widgets and 5 rows the widgets stay, while 5
        // widgets against 4 rows falls through to a full rebuild even in mid-drag. findChildren
        // searches all depths, so it reaches the buttons inside the rows.
        for (AppIconButton *button : m_list->findChildren<AppIconButton *>())
            button->setEnabled(!busy);
        for (MenuReorderHandle *handle : m_list->findChildren<MenuReorderHandle *>())
            handle->update();
        return;
    }

    // Rows are replaced, not patched, because each one has its index fixed in its object names,
    // its "Order" pill and its drag handle; after a move those would be wrong.
    kitClearLayout(m_listLayout);
    if (rows.isEmpty()) {
        auto *empty = kitSheetText(QStringLiteral("No categories yet."), 14, 600, kCategoryGrey);
        empty->setObjectName(QStringLiteral("manage-categories-empty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setFixedHeight(220);
        m_listLayout->addWidget(empty);
        // The label is now the layout's only entry; the next rebuild clears it before adding rows.
        return;
    }
    for (int i = 0; i < rows.size(); ++i)
        m_listLayout->addWidget(buildRow(i, rows[i]));
}

// Builds one row from the category as it is now. index is the position in the model's list and is
// valid only until the next rebuild, so the button actions use the category's id instead.
QWidget *ManageCategoriesScreen::buildRow(int index, const MenuCategory &category)
{
    // The "category-row" name goes to the row here and to its handle below; change the two
    // together.
    auto *row = new MenuReorderRow(categoryMoves(m_model), index, QStringLiteral("category-row"));
    row->setFixedHeight(64);
    row->setAccessibleName(category.name);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(10, 8, 6, 8);
    line->setSpacing(10);

    QWidget *thumb = nullptr;
    if (!category.imageUrl.trimmed().isEmpty()) {
        auto *image = new SignedCachedImage;
        image->setFit(SignedCachedImage::Fit::cover);
        image->setBoxSize(42, 42);
        image->setBorderRadius(10);
        image->setUrl(category.imageUrl);
        thumb = image;
    } else {
        auto *box = new QLabel;
        box->setAlignment(Qt::AlignCenter);
        box->setPixmap(LineIcons::icon(LineIcon::category, AppColors::of(AppColors::textSubtle), 20).pixmap(20));
        box->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;").arg(AppColors::css(AppColors::placeholderFill)));
        thumb = box;
    }
    // Applies to both kinds of thumbnail, so names line up whether or not a category has an image.
    thumb->setFixedSize(42, 42);
    line->addWidget(thumb);

    // A blank name falls back to a label made from the key, so the row never shows an empty title.
    const QString name = category.name.trimmed().isEmpty() ? menulib::categoryLabel(category.key) : category.name;
    auto *title = kitSheetText(name, 15, 800, AppColors::textDark);
    title->setObjectName(QStringLiteral("category-name-%1").arg(index));
    title->setMinimumWidth(80);
    line->addWidget(title, 1);
    // Positions are shown from 1: index 0 reads "Order 1".
    line->addWidget(categoryPill(QStringLiteral("Order %1").arg(index + 1), QColor::fromRgba(AppColors::placeholderFill), QColor::fromRgba(AppColors::textSecondary)));
    line->addWidget(categoryPill(categoryItemsText(m_model->itemCount(category)), QColor::fromRgba(AppColors::placeholderFill), QColor::fromRgba(AppColors::textSecondary)));
    // A discount of 0 gets no pill. For 15 the text is "Discount 15%", as the last percent sign
    // has no digit after it and so isn't a placeholder.
    if (category.discountPercent >= 1)
        line->addWidget(categoryPill(QStringLiteral("Discount %1%").arg(category.discountPercent), AppColors::of(AppColors::dangerTint), QColor::fromRgba(kCategoryRed)));

    const bool busy = m_model->isBusy();
    // Copied for the lambdas below: category is a reference into the model's list and may no
    // longer be valid when a button is pressed.
    const QString id = category.id;
    const QColor ink = QColor::fromRgba(AppColors::textDark);
    auto *subs = new AppIconButton(LineIcons::icon(LineIcon::tree, ink, 20), QStringLiteral("Manage subcategories"));
    subs->setObjectName(QStringLiteral("category-subcategories-%1").arg(index));
    subs->setOnPressed([this, id] { runDetached(m_model->manageSubcategories(id), "categories: subcategories"); });
    auto *star = new AppIconButton(LineIcons::icon(LineIcon::star, QColor::fromRgba(kCategoryGrey), 20),
                                   category.isFeatured ? QStringLiteral("Remove from customer home") : QStringLiteral("Feature on customer home"));
    // Replaces the grey star with the accent one, so the icon agrees with the tooltip, which
    // offers removal for a featured category.
    if (category.isFeatured)
        kitAccentIcon(star, LineIcon::star, 20);
    star->setObjectName(QStringLiteral("category-featured-%1").arg(index));
    star->setOnPressed([this, id] { runDetached(m_model->toggleFeatured(id), "categories: featured"); });
    auto *edit = new AppIconButton(LineIcons::icon(LineIcon::edit, ink, 20), QStringLiteral("Edit name"));
    edit->setObjectName(QStringLiteral("category-edit-%1").arg(index));
    edit->setOnPressed([this, id] { runDetached(m_model->editCategory(id), "categories: edit"); });
    auto *remove = new AppIconButton(menuTrashIcon(QColor::fromRgba(kCategoryRed)), QStringLiteral("Delete category"));
    remove->setObjectName(QStringLiteral("category-delete-%1").arg(index));
    remove->setOnPressed([this, id] { runDetached(m_model->deleteCategory(id), "categories: delete"); });
    for (AppIconButton *button : {subs, star, edit, remove}) {
        button->setEnabled(!busy);
        // The name is added to the tooltip, as in "Delete category Pizzas", so that a screen
        // reader can tell the same button in different rows apart.
        button->setAccessibleName(button->toolTip() + QStringLiteral(" ") + name);
        line->addWidget(button);
    }
    // The colour is worked out when the handle asks for it, which is why rebuild() can darken the
    // grips with update() alone. The QPointer covers a call that comes after the model is gone;
    // the grip then falls back to grey.
    MenuReorderHandle::Look look{.gripColor = [model = QPointer<ManageCategoriesModel>(m_model)](bool enabled) {
        if (!enabled)
            return AppColors::of(AppColors::borderStrong);
        return model && model->isDragging() ? AppColors::of(AppColors::textDark) : QColor::fromRgba(kCategoryGrey);
    }};
    // The handle starts disabled while an order is being saved, matching the row's buttons.
    auto *handle = new MenuReorderHandle(categoryMoves(m_model), m_list, QStringLiteral("category-row"), index, !busy,
                                         std::move(look), true);
    handle->setToolTip(QStringLiteral("Drag to reorder"));
    handle->setAccessibleName(QStringLiteral("Drag to reorder"));
    handle->setObjectName(QStringLiteral("category-drag-%1").arg(index));
    line->addWidget(handle);
    return row;
}
