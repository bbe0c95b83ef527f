#include "screens/manage_category_screen.h"

#include "models/discount_schedule_controller.h"
#include "navigation/adaptive_dialog.h"
#include "navigation/app_navigator.h"
#include "platform/file_picker.h"
#include "screens/manage_subcategories_screen.h"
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
#include "widgets/category_feature_mode_dialog.h"
#include "widgets/discount_schedule_fields.h"
#include "widgets/empty_category_feature_dialog.h"
#include "widgets/feedback_dialog_content.h"
#include "widgets/line_icons.h"
#include "widgets/onboarding_panel.h"
#include "widgets/signed_cached_image.h"
#include "widgets/square_image_crop_dialog.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>

namespace {

constexpr QRgb kCategoryRed = 0xFFDC2626;
constexpr QRgb kCategoryGrey = 0xFF6B7280;

} // namespace

QIcon menuTrashIcon(const QColor &color, int size)
{
    return paintedIcon(size, [color](QPainter &p, const QRectF &box) {
        p.setRenderHint(QPainter::Antialiasing);
        const double u = box.width() / 24;
        p.setPen(QPen(color, 1.8 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        const QPointF o = box.topLeft();
        p.drawLine(o + QPointF(4 * u, 6.5 * u), o + QPointF(20 * u, 6.5 * u));
        p.drawLine(o + QPointF(9.5 * u, 6.5 * u), o + QPointF(10 * u, 3.5 * u));
        p.drawLine(o + QPointF(10 * u, 3.5 * u), o + QPointF(14 * u, 3.5 * u));
        p.drawLine(o + QPointF(14 * u, 3.5 * u), o + QPointF(14.5 * u, 6.5 * u));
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

QLabel *categoryText(const QString &text, double size, int weight, QRgb color = AppColors::textDark)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    AppTypography::apply(label, size, weight);
    label->setStyleSheet(QStringLiteral("color:%1;").arg(QColor::fromRgba(color).name()));
    return label;
}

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

QString categoryItemsText(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
}

// Turns the one full-width button of the notice content into "Cancel" and the action side by
// side; the action keeps its object name.
AppOutlinedButton *categoryAddCancel(AppDialog *dialog, QPushButton *action)
{
    auto *outer = qobject_cast<QVBoxLayout *>(dialog->layout());
    outer->removeWidget(action);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    auto *cancel = new AppOutlinedButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("dialog-cancel"));
    cancel->setMinimumHeight(action->minimumHeight());
    cancel->setOnPressed([dialog] { dialog->reject(); });
    row->addWidget(cancel, 1);
    row->addWidget(action, 1);
    outer->addLayout(row);
    return cancel;
}

void categoryPaintRed(QPushButton *button, bool enabled)
{
    button->setStyleSheet(enabled ? QStringLiteral("QPushButton{background:#DC2626;color:white;border:none;border-radius:12px;font-weight:700;}")
                                  : QStringLiteral("QPushButton{background:#E5E7EB;color:#9CA3AF;border:none;border-radius:12px;font-weight:700;}"));
}

// The handle of a category row: drag it vertically and let go where the row should land; the
// landing place is counted among the rows before the dragged one is taken out.
class CategoryDragHandle : public QWidget
{
public:
    CategoryDragHandle(ManageCategoriesModel *model, QWidget *list, int index, bool enabled)
        : m_model(model), m_list(list), m_index(index)
    {
        setFixedSize(36, 40);
        setEnabled(enabled);
        setCursor(enabled ? Qt::OpenHandCursor : Qt::ArrowCursor);
        setToolTip(QStringLiteral("Drag to reorder"));
        setAccessibleName(QStringLiteral("Drag to reorder"));
        setObjectName(QStringLiteral("category-drag-%1").arg(index));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const bool dragging = m_model && m_model->isDragging();
        p.setBrush(!isEnabled() ? QColor::fromRgba(0xFFD1D5DB) : dragging ? QColor::fromRgba(0xFF111827)
                                                                          : QColor::fromRgba(kCategoryGrey));
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 2; ++col)
                p.drawEllipse(QPointF(14 + col * 8, 12 + row * 8), 2, 2);
        }
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && m_model) {
            m_pressed = true;
            m_model->setDragging(true);
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (!m_pressed || !m_model || !m_list)
            return;
        m_pressed = false;
        const QPoint at = m_list->mapFromGlobal(event->globalPosition().toPoint());
        int row = 0;
        const QList<QWidget *> rows = m_list->findChildren<QWidget *>(QStringLiteral("category-row"), Qt::FindDirectChildrenOnly);
        for (QWidget *card : rows)
            row += card->geometry().center().y() < at.y() ? 1 : 0;
        QPointer<ManageCategoriesModel> model = m_model;
        const int from = m_index;
        // The list is rebuilt by the drop: not from inside this handle's own event.
        QTimer::singleShot(0, model, [model, from, row] {
            if (!model)
                return;
            model->setDragging(false);
            if (row != from && row != from + 1)
                model->drop(from, row);
        });
    }

private:
    QPointer<ManageCategoriesModel> m_model;
    QPointer<QWidget> m_list;
    int m_index;
    bool m_pressed = false;
};

// One category line; its context menu offers the keyboard-free moves.
class CategoryRow : public QWidget
{
public:
    CategoryRow(ManageCategoriesModel *model, int index)
        : m_model(model), m_index(index)
    {
        setObjectName(QStringLiteral("category-row"));
        setFixedHeight(64);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        if (!m_model || m_model->isBusy())
            return;
        QMenu menu(this);
        QAction *up = menu.addAction(QStringLiteral("Move up"));
        QAction *down = menu.addAction(QStringLiteral("Move down"));
        up->setEnabled(m_index > 0);
        down->setEnabled(m_index + 1 < m_model->rows().size());
        QAction *chosen = menu.exec(event->globalPos());
        if (!chosen || !m_model)
            return;
        QPointer<ManageCategoriesModel> model = m_model;
        const int index = m_index;
        const int delta = chosen == up ? -1 : 1;
        QTimer::singleShot(0, model, [model, index, delta] {
            if (model)
                model->moveBy(index, delta);
        });
    }

private:
    QPointer<ManageCategoriesModel> m_model;
    int m_index;
};

} // namespace

// ---------------------------------------------------------------- confirmations

QCoro::Task<bool> showCategoryConfirm(QWidget *context, QString title, QString message, QString actionLabel,
                                      bool destructive)
{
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
        categoryPaintRed(parts.button, true);
    categoryAddCancel(dialog, parts.button);
    if (!dialog->open(context ? AppNavigator::of(context) : nullptr)) {
        delete dialog;
        co_return false;
    }
    QCoro::Task<int> finishing = dialog->awaitFinished();
    const int result = co_await std::move(finishing);
    co_return result == AppDialog::Accepted;
}

ConfirmDeleteCategoryDialog::ConfirmDeleteCategoryDialog(QString categoryName, int itemCount, QWidget *parent)
    : AppDialog(parent), m_name(std::move(categoryName))
{
    setObjectName(QStringLiteral("confirm-delete-category-dialog"));
    // Only the two buttons close it.
    setDismissible(false);
    setWidthOptions({520, 500, 560});
    setMaxPanelWidth(560);
    FeedbackDialogContent content;
    content.badgeIcon = LineIcon::warning;
    content.badgeIconColor = QColor::fromRgba(kCategoryRed);
    content.title = QStringLiteral("Delete Category");
    content.message = categoryeditor::deleteMessage(m_name, itemCount);
    content.buttonText = QStringLiteral("Delete");
    content.buttonObjectName = QStringLiteral("delete-category-confirm");
    const FeedbackDialogParts parts = buildFeedbackDialogContent(this, content);
    m_delete = parts.button;
    parts.button->setOnPressed([this] {
        if (canDelete())
            accept();
    });
    auto *outer = qobject_cast<QVBoxLayout *>(layout());
    const int at = outer->indexOf(parts.button);
    auto *box = categoryText(QStringLiteral("Type exact name: ") + m_name.trimmed(), 13, 700, AppColors::textSecondary);
    box->setObjectName(QStringLiteral("delete-category-name-box"));
    box->setWordWrap(true);
    box->setStyleSheet(box->styleSheet() + QStringLiteral("background:#F3F4F6;border-radius:10px;padding:10px;"));
    outer->insertWidget(at, box);
    outer->insertSpacing(at + 1, 10);
    m_confirm = new QLineEdit;
    m_confirm->setObjectName(QStringLiteral("delete-category-field"));
    m_confirm->setPlaceholderText(QStringLiteral("Type category name to confirm"));
    m_confirm->setMinimumHeight(42);
    outer->insertWidget(at + 2, m_confirm);
    outer->insertSpacing(at + 3, 6);
    categoryAddCancel(this, parts.button);
    const auto refresh = [this] {
        m_delete->setEnabled(canDelete());
        categoryPaintRed(m_delete, canDelete());
    };
    connect(m_confirm, &QLineEdit::textChanged, this, refresh);
    refresh();
}

bool ConfirmDeleteCategoryDialog::canDelete() const
{
    return categoryeditor::deleteConfirmed(m_confirm->text(), m_name);
}

QCoro::Task<bool> ConfirmDeleteCategoryDialog::open(QWidget *context, QString categoryName, int itemCount)
{
    auto *dialog = new ConfirmDeleteCategoryDialog(std::move(categoryName), itemCount, context ? context->window() : nullptr);
    if (!dialog->AppDialog::open(context ? AppNavigator::of(context) : nullptr)) {
        delete dialog;
        co_return false;
    }
    QCoro::Task<int> finishing = dialog->awaitFinished();
    const int result = co_await std::move(finishing);
    co_return result == AppDialog::Accepted;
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
    setObjectName(QStringLiteral("category-editor-dialog"));
    m_featured = m_request.initialFeatured;
    m_schedule = new DiscountScheduleController(this);
    bj::object schedule;
    schedule[std::string_view("discountStartsAt")] = m_request.discountStartsAt ? bj::value(m_request.discountStartsAt->toStdString()) : bj::value(nullptr);
    schedule[std::string_view("discountEndsAt")] = m_request.discountEndsAt ? bj::value(m_request.discountEndsAt->toStdString()) : bj::value(nullptr);
    schedule[std::string_view("discountRecurrence")] = m_request.discountRecurrence ? bj::value(m_request.discountRecurrence->toMap()) : bj::value(nullptr);
    try {
        m_schedule->hydrate(schedule);
    } catch (const DiscountRecurrenceFormatError &) {
        // A stored schedule the editor cannot read starts empty; the save then replaces it.
    }
    buildBody();
    setOnPrimary(AppButtonAsyncAction([this]() { return submit(); }));
}

QWidget *CategoryEditorDialog::buildBody()
{
    QWidget *content = body();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // Image panel.
    auto *imagePanel = new QWidget;
    auto *imageColumn = new QVBoxLayout(imagePanel);
    imageColumn->setContentsMargins(0, 0, 0, 0);
    imageColumn->setSpacing(8);
    auto *imageHead = new QHBoxLayout;
    auto *imageTitles = new QVBoxLayout;
    imageTitles->setSpacing(2);
    imageTitles->addWidget(categoryText(QStringLiteral("Category Image"), 14, 800));
    imageTitles->addWidget(categoryText(QStringLiteral("Any size • crop to 1:1 • optimized before upload"), 12, 500, kCategoryGrey));
    imageHead->addLayout(imageTitles, 1);
    imageHead->addWidget(categoryPill(QStringLiteral("720×720 PNG"), AppColors::selectedBg(), QColor::fromRgba(AppColors::textDark)), 0, Qt::AlignTop);
    imageColumn->addLayout(imageHead);
    const int previewSide = 172;
    auto *previewBox = new QWidget;
    previewBox->setFixedSize(previewSide, previewSide);
    auto *previewStack = new QGridLayout(previewBox);
    previewStack->setContentsMargins(0, 0, 0, 0);
    m_preview = new QLabel;
    m_preview->setObjectName(QStringLiteral("category-image-preview"));
    m_preview->setFixedSize(previewSide, previewSide);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setStyleSheet(QStringLiteral("background:#F3F4F6;border-radius:14px;"));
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
    m_pickButton = new AppOutlinedButton;
    m_pickButton->setObjectName(QStringLiteral("category-pick-image"));
    m_pickButton->setOnPressed([this] { runDetached(pickImage(), "category editor: image"); });
    m_removeButton = new AppOutlinedButton(QStringLiteral("Remove Image"));
    m_removeButton->setObjectName(QStringLiteral("category-remove-image"));
    m_removeButton->setStyleSheet(QStringLiteral("QPushButton{color:#DC2626;border:1px solid #DC2626;border-radius:10px;}"));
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
    m_discount = new QLineEdit(QString::number(std::clamp<qint64>(m_request.initialDiscountPercent, 0, 100)));
    m_discount->setObjectName(QStringLiteral("category-discount"));
    m_discount->setPlaceholderText(QStringLiteral("0"));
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
    featureTexts->addWidget(categoryText(QStringLiteral("Feature on customer home"), 14, 800));
    auto *featureNote = categoryText(QStringLiteral("Used when this restaurant is set to Featured categories."), 12, 500, kCategoryGrey);
    featureNote->setWordWrap(true);
    featureTexts->addWidget(featureNote);
    featureRow->addLayout(featureTexts, 1);
    m_featuredToggle = new ActiveTogglePill(m_featured, [this] { toggleFeatured(); });
    m_featuredToggle->setObjectName(QStringLiteral("category-featured"));
    m_featuredToggle->setAccessibleName(QStringLiteral("Feature on customer home"));
    featureRow->addWidget(m_featuredToggle, 0, Qt::AlignVCenter);
    column->addWidget(new OnboardingPanel(feature));
    refreshImage();
    return content;
}

void CategoryEditorDialog::refreshImage()
{
    const bool hasCurrent = !m_request.initialImageUrl.trimmed().isEmpty() && !m_removeImage;
    if (m_prepared) {
        QPixmap pixmap;
        pixmap.loadFromData(*m_prepared, "PNG");
        m_preview->setPixmap(pixmap.scaled(m_preview->size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        m_currentImage->hide();
    } else {
        m_preview->setPixmap(LineIcons::icon(LineIcon::category, QColor::fromRgba(0xFF9CA3AF), 40).pixmap(40));
        m_currentImage->setVisible(hasCurrent);
        if (hasCurrent)
            m_currentImage->setUrl(m_request.initialImageUrl);
    }
    const bool hasImage = m_prepared || hasCurrent;
    m_pickButton->setText(m_optimizing   ? QStringLiteral("Optimizing Image...")
                              : hasImage ? QStringLiteral("Change Image")
                                         : QStringLiteral("Select Image"));
    m_pickButton->setEnabled(!m_optimizing);
    m_removeButton->setVisible(hasImage);
    m_removeButton->setEnabled(!m_optimizing);
}

QCoro::Task<void> CategoryEditorDialog::pickImage()
{
    if (m_optimizing)
        co_return;
    QPointer<CategoryEditorDialog> self(this);
    QCoro::Task<std::optional<PickedFile>> picking = FilePicker::instance().pickImage();
    const std::optional<PickedFile> picked = co_await std::move(picking);
    if (!self || !picked || isFinished())
        co_return;
    QByteArray bytes = picked->bytes;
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
    m_optimizing = true;
    refreshImage();
    std::optional<QString> failure;
    try {
        QCoro::Task<QByteArray> preparing = CategoryImageOptimizer::prepare(*cropped);
        const QByteArray png = co_await std::move(preparing);
        if (self && !isFinished()) {
            m_prepared = png;
            m_removeImage = false;
        }
    } catch (const ImageFormatError &e) {
        failure = e.message();
    } catch (...) {
        failure = QStringLiteral("Unable to process this image. Please choose another image.");
    }
    if (!self)
        co_return;
    m_optimizing = false;
    refreshImage();
    if (failure)
        AppFeedback::showSnackBar(this, *failure);
}

void CategoryEditorDialog::removeImage()
{
    m_prepared.reset();
    m_removeImage = true;
    refreshImage();
}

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
        runDetached(showEmptyCategoryFeatureDialog(this, m_name->text()), "category editor: empty category");
        break;
    case categoryeditor::FeatureToggle::turnOn:
        m_featured = true;
        break;
    }
    m_featuredToggle->setValue(m_featured);
}

QCoro::Task<void> CategoryEditorDialog::submit()
{
    QPointer<CategoryEditorDialog> self(this);
    m_validation = categoryeditor::validate(m_name->text(), m_discount->text());
    CategoryEditorResult result;
    if (!m_validation) {
        try {
            DiscountSchedulePayloadOptions create;
            create.creating = !m_request.categoryId;
            result.schedulePayload = m_schedule->payload(create);
            DiscountSchedulePayloadOptions replace;
            replace.replacement = true;
            result.discountSchedulePayload = m_schedule->payload(replace);
        } catch (const DiscountRecurrenceFormatError &e) {
            m_validation = QString::fromUtf8(e.what());
        }
    }
    m_nameField->setErrorText(m_validation.value_or(QString()));
    if (m_validation)
        co_return;
    if (m_request.itemCount >= 1) {
        QCoro::Task<bool> asking = showCategoryConfirm(this, QStringLiteral("Replace current item discounts?"),
                                                       categoryeditor::replaceDiscountsMessage(m_request.itemCount),
                                                       QStringLiteral("Replace discounts"), false);
        const bool replace = co_await std::move(asking);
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
    result.removeImage = m_removeImage && !m_prepared;
    m_result = result;
    accept();
}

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
    auto outcome = std::make_shared<std::optional<CategoryEditorResult>>();
    QObject::connect(dialog, &AppDialog::accepted, dialog, [outcome, dialog] { *outcome = dialog->result(); });
    if (!dialog->AppDialog::open(context ? AppNavigator::of(context) : nullptr)) {
        delete dialog;
        co_return std::nullopt;
    }
    QCoro::Task<int> finishing = dialog->awaitFinished();
    const int code = co_await std::move(finishing);
    if (code != AppDialog::Accepted)
        co_return std::nullopt;
    co_return std::optional<CategoryEditorResult>(*outcome);
}

// ---------------------------------------------------------------- page

ManageCategoriesScreen::ManageCategoriesScreen(QList<MenuCategory> categories, QList<MenuItemAdmin> items,
                                               FeaturedContentType featuredContentType, QWidget *parent)
    : AdaptiveAdminScaffold(parent)
{
    setObjectName(QStringLiteral("manage-categories-screen"));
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

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("manage-categories-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, 24);
    column->setSpacing(12);

    m_toolbar = new QWidget;
    m_toolbar->setObjectName(QStringLiteral("manage-categories-toolbar"));
    auto *toolbarRow = new QHBoxLayout(m_toolbar);
    toolbarRow->setContentsMargins(14, 10, 14, 10);
    toolbarRow->setSpacing(10);
    m_categoryCount = categoryPill(QString(), AppColors::selectedBg(), QColor::fromRgba(AppColors::textDark));
    m_itemCount = categoryPill(QString(), QColor::fromRgba(AppColors::placeholderFill), QColor::fromRgba(AppColors::textSecondary));
    m_status = categoryText(QString(), 13, 600, kCategoryGrey);
    m_status->setObjectName(QStringLiteral("manage-categories-status"));
    toolbarRow->addWidget(m_categoryCount);
    toolbarRow->addWidget(m_itemCount);
    toolbarRow->addWidget(m_status, 1);
    auto *add = new AppElevatedButton(QStringLiteral("Add Category"));
    add->setObjectName(QStringLiteral("manage-categories-add"));
    add->setIcon(LineIcons::icon(LineIcon::add, Qt::black, 18));
    add->setOnPressed([this] { runDetached(m_model->createCategory(), "categories: create"); });
    m_add = add;
    toolbarRow->addWidget(add);
    column->addWidget(new OnboardingPanel(m_toolbar));

    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("manage-categories-list"));
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(8);
    column->addWidget(m_list);
    column->addStretch(1);
    scroll->setWidget(content);
    // setWidget turns the content's fill on: the page background shows through instead.
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    setBody(scroll);

    connect(m_model, &ManageCategoriesModel::stateChanged, this, [this] { rebuild(); });
    rebuild();
}

ManageCategoriesScreen::~ManageCategoriesScreen()
{
    // The page is going: a pending order save still starts, but draws nothing here.
    disconnect(m_model, nullptr, this, nullptr);
    m_model->close();
}

QCoro::Task<bool> ManageCategoriesScreen::open(QWidget *context, QList<MenuCategory> categories, QList<MenuItemAdmin> items,
                                               FeaturedContentType featuredContentType)
{
    auto *page = new ManageCategoriesScreen(std::move(categories), std::move(items), featuredContentType);
    QPointer<ManageCategoriesScreen> guard(page);
    QCoro::Task<std::optional<QVariant>> pushing = AppNav::pushWithTransition(context, page);
    if (guard) {
        if (AppRoute *route = AppRoute::of(guard)) {
            // Escape and the system back action leave through leave(), which reports the changes.
            route->setPopGuard([guard] {
                if (guard)
                    QTimer::singleShot(0, guard, [guard] { guard->leave(); });
                return !guard;
            });
        }
    }
    const std::optional<QVariant> result = co_await std::move(pushing);
    co_return result && result->toBool();
}

void ManageCategoriesScreen::leave()
{
    AppRoute *route = AppRoute::of(this);
    if (m_closed || !route || route->isFinished())
        return;
    m_closed = true;
    const bool changed = m_model->close();
    AppNavigator *navigator = route->navigator();
    if (route->isCurrent())
        navigator->pop(changed);
    else
        navigator->removeRoute(route, changed);
}

QCoro::Task<std::optional<CategoryEditorResult>> ManageCategoriesScreen::openEditor(CategoryEditorRequest request)
{
    return CategoryEditorDialog::open(this, std::move(request));
}

QCoro::Task<bool> ManageCategoriesScreen::confirmDelete(QString categoryName, int itemCount)
{
    return ConfirmDeleteCategoryDialog::open(this, std::move(categoryName), itemCount);
}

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

void ManageCategoriesScreen::showMessage(const QString &text, bool failure)
{
    if (m_closed)
        return;
    AppFeedbackOptions options;
    options.sensitive = failure;
    options.type = failure ? AppToastType::error : AppToastType::success;
    AppFeedback::showSnackBar(this, text, options);
}

void ManageCategoriesScreen::rebuild()
{
    const QList<MenuCategory> &rows = m_model->rows();
    const bool busy = m_model->isBusy();
    m_categoryCount->setText(QString::number(rows.size()) + (rows.size() == 1 ? QStringLiteral(" category") : QStringLiteral(" categories")));
    m_itemCount->setText(categoryItemsText(m_model->totalItemCount()));
    m_status->setText(busy ? QStringLiteral("Saving order...") : QStringLiteral("Drag handles to reorder"));
    m_add->setEnabled(!busy);

    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    if (rows.isEmpty()) {
        auto *empty = categoryText(QStringLiteral("No categories yet."), 14, 600, kCategoryGrey);
        empty->setObjectName(QStringLiteral("manage-categories-empty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setFixedHeight(220);
        m_listLayout->addWidget(empty);
        return;
    }
    for (int i = 0; i < rows.size(); ++i)
        m_listLayout->addWidget(buildRow(i, rows[i]));
}

QWidget *ManageCategoriesScreen::buildRow(int index, const MenuCategory &category)
{
    auto *row = new CategoryRow(m_model, index);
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
        box->setPixmap(LineIcons::icon(LineIcon::category, QColor::fromRgba(0xFF9CA3AF), 20).pixmap(20));
        box->setStyleSheet(QStringLiteral("background:#F3F4F6;border-radius:10px;"));
        thumb = box;
    }
    thumb->setFixedSize(42, 42);
    line->addWidget(thumb);

    const QString name = category.name.trimmed().isEmpty() ? menulib::categoryLabel(category.key) : category.name;
    auto *title = categoryText(name, 15, 800);
    title->setObjectName(QStringLiteral("category-name-%1").arg(index));
    title->setMinimumWidth(80);
    line->addWidget(title, 1);
    line->addWidget(categoryPill(QStringLiteral("Order %1").arg(index + 1), QColor::fromRgba(AppColors::placeholderFill), QColor::fromRgba(AppColors::textSecondary)));
    line->addWidget(categoryPill(categoryItemsText(m_model->itemCount(category)), QColor::fromRgba(AppColors::placeholderFill), QColor::fromRgba(AppColors::textSecondary)));
    if (category.discountPercent >= 1)
        line->addWidget(categoryPill(QStringLiteral("Discount %1%").arg(category.discountPercent), QColor::fromRgba(0xFFFEE2E2), QColor::fromRgba(kCategoryRed)));

    const bool busy = m_model->isBusy();
    const QString id = category.id;
    const QColor ink = QColor::fromRgba(AppColors::textDark);
    auto *subs = new AppIconButton(LineIcons::icon(LineIcon::tree, ink, 20), QStringLiteral("Manage subcategories"));
    subs->setObjectName(QStringLiteral("category-subcategories-%1").arg(index));
    subs->setOnPressed([this, id] { runDetached(m_model->manageSubcategories(id), "categories: subcategories"); });
    auto *star = new AppIconButton(LineIcons::icon(LineIcon::star, category.isFeatured ? AppColors::accent() : QColor::fromRgba(kCategoryGrey), 20),
                                   category.isFeatured ? QStringLiteral("Remove from customer home") : QStringLiteral("Feature on customer home"));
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
        button->setAccessibleName(button->toolTip() + QStringLiteral(" ") + name);
        line->addWidget(button);
    }
    line->addWidget(new CategoryDragHandle(m_model, m_list, index, !busy));
    return row;
}
