/*
 * Builds the editor for one promotion banner and keeps it in step with a PromotionEditModel. Taps
 * and edits go to the model, and its changed signal runs refresh(), which writes the model's state
 * back into the widgets; the widgets hold no state of record. The body comes in three
 * arrangements, and a resize that calls for another one rebuilds it. Each buildBody() has to be
 * followed by refresh(), since many widgets are created without text or action. Longer work, such
 * as saving or picking, runs as detached coroutines started through promoEditRun().
 */
#include "screens/promotions/promotion_edit_screen.h"

#include "navigation/app_navigator.h"
#include "screen_models/promotions/promotions_model.h"
#include "screens/promotions/banner_option_sheet.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/admin_dropdowns.h"
#include "widgets/admin_editor_action_bar.h"
#include "widgets/app_back_button.h"
#include "widgets/app_feedback.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_skeleton.h"
#include "widgets/feedback_dialog_content.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_text.h"
#include "widgets/line_icons.h"
#include "widgets/signed_cached_image.h"
#include "widgets/kit/kit_dialog.h"
#include "widgets/kit/kit_panel.h"
#include "widgets/kit/kit_leave_route.h"
#include "widgets/kit/kit_tap_target.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

// The picker box of the action rows: a caption over a rounded field with the value (or the
// placeholder in grey) and a down arrow; a grey block replaces the value while loading.
class BannerPickerField : public KitTapTarget<>
{
public:
    // Strong focus lets the field be reached by Tab as well as by click. The fixed vertical policy
    // makes sizeHint() decide the height, while the width follows the layout.
    BannerPickerField(QString label, QString placeholder)
        : m_label(std::move(label)), m_placeholder(std::move(placeholder))
    {
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(m_label);
    }
    // Takes the whole state in one call, so value, lock and callback cannot drift apart. An empty
    // onTap makes the field untappable even when enabled is true. The accessible description
    // follows what is painted: the placeholder stands in for a blank value.
    void setState(const QString &value, bool enabled, bool loading, std::function<void()> onTap)
    {
        m_value = value;
        m_enabled = enabled;
        m_loading = loading;
        m_onTap = std::move(onTap);
        setCursor(tappable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setAccessibleDescription(value.trimmed().isEmpty() ? m_placeholder : value);
        update();
    }
    // Asks for no repaint and leaves the accessible description alone. Call setState() afterwards,
    // as refresh() does; it handles both and then picks up the new placeholder.
    void setTexts(const QString &label, const QString &placeholder)
    {
        m_label = label;
        m_placeholder = placeholder;
        setAccessibleName(label);
    }
    QString value() const { return m_value; }
    bool tappable() const { return m_enabled && m_onTap; }
    void tap() override
    {
        if (!tappable())
            return;
        // Runs a copy, because the action may lead to a refresh that calls setState() and replaces
        // m_onTap while it is still executing.
        const std::function<void()> run = m_onTap;
        run();
    }
    // With a font 16 pixels high this is 16 for the caption, 4 of gap and 36 for the box: 56 in
    // all. paintEvent() uses the same helpers, so painting and size stay matched.
    QSize sizeHint() const override { return {240, captionHeight() + 4 + boxHeight()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(AppTypography::font(11, 600, this));
        p.setPen(QColor::fromRgba(AppColors::textMuted));
        p.drawText(QRectF(2, 0, width() - 4, captionHeight()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
        // Shifted by half a pixel and one pixel smaller, so that the one-pixel border falls on
        // whole pixels and is not cut off at the widget's edge.
        const QRectF box(0.5, captionHeight() + 4 + 0.5, width() - 1, boxHeight() - 1);
        const QColor border = tappable() ? AppColors::of(AppColors::borderStrong) : AppColors::of(AppColors::borderLight);
        p.setPen(QPen(hasFocus() && tappable() ? AppColors::accent() : border, 1));
        p.setBrush(AppColors::of(AppColors::surfaceSubtle));
        p.drawRoundedRect(box, 12, 12);
        // The 40 pixels on the right belong to the arrow, which starts 32 from the edge and is 20
        // wide; the text ends 8 before it.
        const QRectF inner = box.adjusted(14, 0, -40, 0);
        if (m_loading) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(AppColors::placeholderFill).darker(104));
            // The bar is at most 160 pixels wide and shrinks with a narrow field, so it never runs
            // under the arrow.
            p.drawRoundedRect(QRectF(inner.left(), inner.center().y() - 7, std::min(160.0, inner.width()), 14), 7, 7);
        } else {
            QFont valueFont = font();
            const bool blank = m_value.trimmed().isEmpty();
            valueFont.setWeight(blank ? QFont::Normal : QFont::Bold);
            p.setFont(valueFont);
            p.setPen(blank ? AppColors::of(AppColors::textSubtle) : QColor::fromRgba(AppColors::textDark));
            const QString text = blank ? m_placeholder : m_value;
            p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetrics(valueFont).elidedText(text, Qt::ElideRight, int(inner.width())));
        }
        LineIcons::paint(p, LineIcon::dropDown, QRectF(box.right() - 32, box.center().y() - 10, 20, 20),
                         tappable() ? QColor::fromRgba(AppColors::textDark) : AppColors::of(PromotionsTones::disabledInk));
    }

private:
    int captionHeight() const { return QFontMetrics(font()).height(); }
    int boxHeight() const { return QFontMetrics(font()).height() + 20; }

    QString m_label;
    QString m_placeholder;
    QString m_value;
    bool m_enabled = true;
    bool m_loading = false;
    std::function<void()> m_onTap;
};

// A slot's picture in the slot's aspect ratio: the new bytes fitted inside, else the stored
// image through the image cache, else an image icon.
class BannerImagePreview : public QWidget
{
public:
    explicit BannerImagePreview(double aspect)
        : m_aspect(aspect)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    // Chooses between three pictures: new bytes win, then the stored url, then the painted icon.
    // It is called on every refresh, so it does nothing costly when the source is unchanged.
    void setSource(const std::optional<QByteArray> &bytes, const QString &url)
    {
        if (bytes) {
            // Decodes only when the bytes differ from the last ones. Bytes that cannot be decoded
            // leave m_image null, and paintEvent() then falls back to the icon.
            if (!m_bytes || *m_bytes != *bytes) {
                m_bytes = *bytes;
                m_image = QImage::fromData(*bytes);
            }
        } else {
            m_bytes.reset();
            m_image = QImage();
        }
        if (m_bytes || url.trimmed().isEmpty()) {
            // m_stored is a QPointer and turns null on deletion, which is what lets paintEvent()
            // and showsStoredImage() see that the stored image is gone. Deleting an already null
            // one does nothing.
            delete m_stored;
        } else if (!m_stored || m_stored->url() != url) {
            delete m_stored;
            // A new child is made only for a different url; an unchanged one keeps its widget, and
            // with it a picture that is loaded or loading.
            m_stored = new SignedCachedImage(this);
            m_stored->setObjectName(QStringLiteral("banner-stored-image"));
            m_stored->setFit(SignedCachedImage::Fit::contain);
            m_stored->setPlaceholder(new AppSkeleton(std::nullopt, 40));
            auto *error = new LineIconView(LineIcon::dashboard, QColor::fromRgba(AppColors::textMuted), 28);
            m_stored->setErrorPlaceholder(error);
            m_stored->setUrl(url);
            // No layout manages this child, so it is placed by hand here and again in
            // resizeEvent(). A child added to a parent that is already visible stays hidden until
            // show() is called.
            m_stored->setGeometry(rect().adjusted(1, 1, -1, -1));
            m_stored->show();
        }
        update();
    }
    double aspect() const { return m_aspect; }
    bool showsNewImage() const { return !m_image.isNull(); }
    bool showsStoredImage() const { return !m_stored.isNull(); }
    bool hasHeightForWidth() const override { return true; }
    // The aspect is width over height: at 300 wide, 1.5 gives 200 and 2.8 gives 107, the fraction
    // being cut off. With hasHeightForWidth() true, layouts ask this when the column's width
    // changes.
    int heightForWidth(int width) const override { return int(width / m_aspect); }
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (m_stored)
            m_stored->setGeometry(rect().adjusted(1, 1, -1, -1));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 14, 14);
        p.fillPath(clip, AppColors::of(AppColors::placeholderFill));
        if (!m_image.isNull()) {
            p.setClipPath(clip);
            // Fits the whole picture inside without cropping and centres it. A 1000×1000 image in
            // a 300×200 preview becomes 200×200 at x = 50, with the fill colour showing on both
            // sides.
            const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
            const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
            p.drawImage(target, m_image);
        } else if (!m_stored) {
            LineIcons::paint(p, LineIcon::dashboard, QRectF(width() / 2.0 - 16, height() / 2.0 - 16, 32, 32),
                             QColor::fromRgba(AppColors::textMuted));
        }
    }

private:
    double m_aspect;
    std::optional<QByteArray> m_bytes;
    QImage m_image;
    QPointer<SignedCachedImage> m_stored;
};

namespace {

// A white rounded card with a title row (a small icon before the title when compact).
class PromoEditCard : public KitPanel
{
public:
    // The trailing widget, if given, is placed at the end of the title row and becomes the card's
    // child through the layout. Callers append their content to column(), below that row.
    PromoEditCard(LineIcon icon, const QString &title, bool compact, QWidget *trailing = nullptr)
        : KitPanel(16)
    {
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(compact ? 14 : 18, compact ? 14 : 18, compact ? 14 : 18, compact ? 14 : 18);
        m_column->setSpacing(10);
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        if (compact)
            row->addWidget(kitAccentIconView(icon, 18));
        QLabel *heading = kitWrappedText(title, compact ? 15 : 16.5, 800, AppColors::of(AppColors::textDark));
        // Wrapping is switched off to keep the title on one line; the stretch gives it the space
        // left by the icon and the trailing widget.
        heading->setWordWrap(false);
        row->addWidget(heading, 1);
        if (trailing)
            row->addWidget(trailing);
        m_column->addLayout(row);
    }
    QVBoxLayout *column() const { return m_column; }

private:
    QVBoxLayout *m_column;
};

// Enabling and disabling is done by giving or taking the action, not by setEnabled(). A null
// button is accepted and ignored.
void promoEditSetAction(AppLoadingButton *button, bool enabled, std::function<void()> action)
{
    if (!button)
        return;
    // The kit's buttons enable themselves while they hold an action.
    if (enabled)
        button->setOnPressed(std::move(action));
    else
        button->clearAction();
}

// Asks before a deletion, with a text that depends on whether all branches lose the promotion. It
// starts from the shared feedback layout, which has one button, and rearranges it to put Cancel
// beside that button. Delete accepts and Cancel rejects.
class PromoDeleteDialog : public AppDialog
{
public:
    PromoDeleteDialog(bool tenantWide, QWidget *parent)
        : AppDialog(parent)
    {
        setObjectName(QStringLiteral("promotion-delete-dialog"));
        setDismissible(false);
        setWidthOptions({520, 500, 560});
        FeedbackDialogContent content;
        content.badgeIcon = LineIcon::warning;
        content.badgeIconColor = AppColors::of(AppColors::danger);
        content.title = QStringLiteral("Delete Promotion");
        content.message = tenantWide
            ? QStringLiteral("Remove this promotion from all branches? Its banner images will also be deleted.")
            : QStringLiteral("This will permanently remove the promotion from this branch.");
        content.buttonText = QStringLiteral("Delete");
        content.buttonObjectName = QStringLiteral("promotion-delete-confirm");
        const FeedbackDialogParts parts = buildFeedbackDialogContent(this, content);
        parts.message->setObjectName(QStringLiteral("promotion-delete-message"));
        parts.button->setStyleSheet(
            QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:12px;font-weight:700;}").arg(AppColors::css(AppColors::danger)));
        parts.button->setOnPressed([this] { accept(); });
        // Relies on buildFeedbackDialogContent() having put a QVBoxLayout on this dialog; the
        // result of the cast is used at once.
        auto *outer = qobject_cast<QVBoxLayout *>(layout());
        // removeWidget() takes the button out of the column without deleting it, so the same
        // button, with its style and action, can join the row below.
        outer->removeWidget(parts.button);
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        auto *cancel = new AppOutlinedButton(QStringLiteral("Cancel"), this);
        cancel->setObjectName(QStringLiteral("promotion-delete-cancel"));
        // Copies the minimum height of the restyled button so the two sides of the row line up.
        cancel->setMinimumHeight(parts.button->minimumHeight());
        cancel->setOnPressed([this] { reject(); });
        // Equal stretch factors share the row evenly between the two buttons.
        row->addWidget(cancel, 1);
        row->addWidget(parts.button, 1);
        outer->addLayout(row);
    }
};

// Maps a number to one of the model's tasks: 0 saves, 1 deletes, 2 picks the mobile image, 3 the
// web image, 4 the action type, and anything else the action target. The QPointer is taken by
// value, so the coroutine owns its copy, and a model that is already gone ends the run at once.
QCoro::Task<void> promoEditRun(QPointer<PromotionEditModel> model, int what)
{
    if (!model)
        co_return;
    QCoro::Task<void> run = what == 0 ? model->save()
        : what == 1                   ? model->deleteBanner()
        : what == 2                   ? model->pickImage(false)
        : what == 3                   ? model->pickImage(true)
        : what == 4                   ? model->pickActionType()
                                      : model->pickActionTarget();
    co_await std::move(run);
}

} // namespace

// The model receives this screen at construction, but start() waits until the signal is connected
// and the body is built, so a change reported while starting finds the widgets that refresh()
// writes to.
PromotionEditScreen::PromotionEditScreen(std::optional<PromoAdmin> banner, QWidget *parent)
    : AdaptiveAdminScaffold(parent), m_model(new PromotionEditModel(this, std::move(banner), this))
{
    setObjectName(QStringLiteral("promotion-edit-screen"));
    auto *bar = new AppHeaderBar(m_model->isNew() ? QStringLiteral("Add Promotion") : QStringLiteral("Edit Promotion"));
    bar->setLeading(new AppBackButton);
    setAppBar(bar);
    setShowBranchSwitcher(false);
    setMaxContentWidths(1080, 1220);
    m_actionBar = new AdminEditorActionBar(AdminEditorActionBar::Config{});
    m_actionBar->setObjectName(QStringLiteral("promotion-edit-actions"));
    setBottomNavigationBar(fixedBottomActionBar(this, m_actionBar));
    connect(m_model, &PromotionEditModel::changed, this, &PromotionEditScreen::refresh);
    // buildBody() reads m_arrangement, so it has to be set first. The width used here may still
    // change once the screen is laid out; resizeEvent() then corrects the choice.
    m_arrangement = arrangementFor(width());
    buildBody();
    m_model->start();
    refresh();
}

PromotionEditScreen::~PromotionEditScreen()
{
    // Called here, while the screen's own members still exist, because the model was handed this
    // screen and the base class destructors run only after this body.
    m_model->dispose();
}

// Width of the image column for a given body width: 1100 gives 500, 950 gives 450, and anything
// below 900 gives 320. Side by side starts at 720, so the smallest step covers 720 to 899 there.
int PromotionEditScreen::imageColumnWidth(int bodyWidth)
{
    if (bodyWidth >= 1080)
        return 500;
    return bodyWidth >= 900 ? 450 : 320;
}

// The device decides first: a non-tablet gets the phone arrangement however wide it is. Otherwise
// the width, capped by the content limit, decides: 800 under a limit of 1080 is side by side, 700
// is stacked. A limit of zero or less means no cap.
PromotionEditScreen::Arrangement PromotionEditScreen::arrangementFor(int width) const
{
    if (!isTablet(this))
        return Arrangement::phone;
    const int limit = int(contentWidthLimit());
    const int body = limit > 0 ? std::min(width, limit) : width;
    return body >= 720 ? Arrangement::sideBySide : Arrangement::stacked;
}

void PromotionEditScreen::showMessage(const QString &text, bool sensitive)
{
    AppFeedback::Options options;
    options.sensitive = sensitive;
    AppFeedback::showSnackBar(this, text, options);
}

QCoro::Task<bool> PromotionEditScreen::confirmDelete(bool tenantWide)
{
    return kitRunDialog(new PromoDeleteDialog(tenantWide, window()), this);
}

// The request is moved into the sheet's own coroutine. An empty result means that nothing was
// picked.
QCoro::Task<std::optional<QString>> PromotionEditScreen::pickOption(BannerOptionSheetRequest request)
{
    return BannerOptionSheet::show(this, std::move(request));
}

void PromotionEditScreen::close(bool result)
{
    kitLeaveOwnRoute(this, m_closed, QVariant(result));
}

// Creates the card anew for each arrangement and points the members at the new widgets. Texts and
// locks that depend on the model are left to refresh(), which also decides whether the url field
// or the target rows are visible.
QWidget *PromotionEditScreen::buildActionCard()
{
    auto *card = new PromoEditCard(LineIcon::touch, QStringLiteral("Banner Action"), true);
    card->setObjectName(QStringLiteral("promotion-action-card"));
    QVBoxLayout *column = card->column();
    QPointer<PromotionEditModel> model(m_model);
    // Scope can be chosen only while creating, and only by a tenant owner. An existing tenant-wide
    // banner states its scope as plain text, and other cases show nothing. m_scopeSwitch then
    // stays null, which refresh() checks for.
    if (m_model->isNew() && promotions::isTenantOwner()) {
        auto *row = new QHBoxLayout;
        row->addWidget(kitWrappedText(QStringLiteral("Show in all branches"), 13.5, 700, AppColors::of(AppColors::textDark)), 1);
        // The callback carries no value, so it flips what the model holds; refresh() later writes
        // the model's answer back to the pill. The QPointer guards against a tap arriving after
        // the model is gone.
        m_scopeSwitch = new ActiveTogglePill(m_model->tenantWide(), [model] {
            if (model)
                model->setTenantWide(!model->tenantWide());
        });
        m_scopeSwitch->setObjectName(QStringLiteral("promotion-scope-switch"));
        m_scopeSwitch->setAccessibleName(QStringLiteral("Show in all branches"));
        row->addWidget(m_scopeSwitch);
        column->addLayout(row);
    } else if (!m_model->isNew() && m_model->tenantWide()) {
        QLabel *scope = kitWrappedText(QStringLiteral("Tenant-wide banner"), 13.5, 700, AppColors::of(AppColors::textDark));
        scope->setObjectName(QStringLiteral("promotion-scope-text"));
        column->addWidget(scope);
    }
    column->addWidget(kitWrappedText(QStringLiteral("Banner layout"), 11, 600, AppColors::of(AppColors::textMuted)));
    m_layout = new AppDropdownButton;
    m_layout->setObjectName(QStringLiteral("promotion-layout"));
    m_layout->setAccessibleName(QStringLiteral("Banner layout"));
    // The first text of each pair is the value passed to setBannerType(), the second is what the
    // user reads. Changing a label is harmless, changing a value is not.
    m_layout->setEntries({{QStringLiteral("STANDARD"), QStringLiteral("Standard banner")},
                          {QStringLiteral("THIN"), QStringLiteral("Thin strip")}});
    m_layout->setValue(QVariant(m_model->bannerType()));
    m_layout->setOnChanged([model](const QVariant &value) {
        if (model)
            model->setBannerType(value.toString());
    });
    column->addWidget(m_layout);
    column->addWidget(kitWrappedText(QStringLiteral("Choose where a customer goes after tapping this banner."), 12.5, 600, AppColors::of(AppColors::textMuted)));
    m_typeField = new BannerPickerField(QStringLiteral("Action Type"), QStringLiteral("Select action type"));
    m_typeField->setObjectName(QStringLiteral("promotion-action-type"));
    column->addWidget(m_typeField);

    m_url = new QLineEdit;
    m_url->setObjectName(QStringLiteral("promotion-action-url"));
    m_url->setPlaceholderText(QStringLiteral("https://www.instagram.com/yourpage"));
    m_url->setAccessibleName(QStringLiteral("Action URL"));
    m_url->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    m_url->setMinimumHeight(44);
    // The lambda captures the pointer to this very field, not the member: after a rebuild m_url
    // points to another field, while this one's style callback must still address its own.
    kitFollowAppearance(m_url, [url = m_url] {
        url->setStyleSheet(QStringLiteral("QLineEdit{background:%1;border:1px solid %2;border-radius:12px;padding:0 12px;}"
                                          "QLineEdit:focus{border:1px solid %3;}")
                               .arg(AppColors::css(AppColors::placeholderFill), AppColors::css(AppColors::borderStrong),
                                    AppColors::accent().name()));
    });
    m_url->setText(m_model->actionUrl());
    // textEdited fires for the user's typing but not for setText(), so the text that refresh()
    // writes does not come back as an edit.
    connect(m_url, &QLineEdit::textEdited, this, [this](const QString &text) { m_model->setActionUrl(text); });
    column->addWidget(m_url);

    m_targetRows = new QWidget;
    auto *target = kitColumnLayout(m_targetRows, 6);
    m_targetProgress = new QProgressBar;
    m_targetProgress->setObjectName(QStringLiteral("promotion-target-progress"));
    // A range of 0 to 0 makes Qt show a busy indicator without a percentage.
    m_targetProgress->setRange(0, 0);
    m_targetProgress->setTextVisible(false);
    m_targetProgress->setFixedHeight(3);
    QSizePolicy keep = m_targetProgress->sizePolicy();
    // Keeps the bar's space while it is hidden, so the target field below does not jump each time
    // loading starts or ends.
    keep.setRetainSizeWhenHidden(true);
    m_targetProgress->setSizePolicy(keep);
    target->addWidget(m_targetProgress);
    // Created without texts because they depend on the action type; refresh() supplies them
    // through setTexts().
    m_targetField = new BannerPickerField(QString(), QString());
    m_targetField->setObjectName(QStringLiteral("promotion-action-target"));
    target->addWidget(m_targetField);
    target->addWidget(kitWrappedText(QStringLiteral("Tap to open a searchable list."), 12, 600, AppColors::of(AppColors::textMuted)));
    m_noOptions = kitWrappedText(QString(), 12.5, 700, AppColors::of(AppColors::warningInk));
    m_noOptions->setObjectName(QStringLiteral("promotion-no-options"));
    target->addWidget(m_noOptions);
    column->addWidget(m_targetRows);
    return card;
}

// Builds the switch with the model's present value and leaves the text beside it empty for
// refresh(). The switch flips the model in the same way as the scope switch of the action card.
QWidget *PromotionEditScreen::buildVisibilityCard()
{
    auto *card = new PromoEditCard(LineIcon::eye, QStringLiteral("Visibility"), true);
    card->setObjectName(QStringLiteral("promotion-visibility-card"));
    auto *row = new QHBoxLayout;
    m_visibilityText = kitWrappedText(QString(), 13.5, 700, AppColors::of(AppColors::textDark));
    m_visibilityText->setObjectName(QStringLiteral("promotion-visibility-text"));
    row->addWidget(m_visibilityText, 1);
    QPointer<PromotionEditModel> model(m_model);
    m_visibilitySwitch = new ActiveTogglePill(m_model->visibleToCustomers(), [model] {
        if (model)
            model->setVisibleToCustomers(!model->visibleToCustomers());
    });
    m_visibilitySwitch->setObjectName(QStringLiteral("promotion-visibility-switch"));
    m_visibilitySwitch->setAccessibleName(QStringLiteral("Visible to customers"));
    row->addWidget(m_visibilitySwitch);
    card->column()->addLayout(row);
    card->column()->addWidget(kitWrappedText(QStringLiteral("Turn off to hide this promotion without deleting it."), 12, 600, AppColors::of(AppColors::textMuted)));
    return card;
}

// Builds one of the two image cards and records its parts in the matching slot, m_web or m_mobile,
// through which refresh() later fills badge, caption, preview and button. Compact gives the
// smaller title with an icon and a lower button, as used outside the phone arrangement.
QWidget *PromotionEditScreen::buildImageCard(bool web, bool compact)
{
    ImageSlot &slot = web ? m_web : m_mobile;
    // The badge has to exist before the card, which takes it as the trailing widget of its title
    // row.
    slot.badge = kitWrappedText(QString(), 11, 800, AppColors::of(AppColors::textSecondary));
    slot.badge->setWordWrap(false);
    slot.badge->setObjectName(web ? QStringLiteral("promotion-web-badge") : QStringLiteral("promotion-mobile-badge"));
    slot.badge->setStyleSheet(QStringLiteral("QLabel{background:%1;border-radius:9px;padding:3px 8px;}").arg(AppColors::css(AppColors::placeholderFill)));
    auto *card = new PromoEditCard(web ? LineIcon::dashboard : LineIcon::phone,
                                   web ? QStringLiteral("Tablet & Desktop Image") : QStringLiteral("Mobile Image"), compact,
                                   slot.badge);
    card->setObjectName(web ? QStringLiteral("promotion-web-card") : QStringLiteral("promotion-mobile-card"));
    slot.caption = kitWrappedText(QString(), 12.5, 600, AppColors::of(AppColors::textMuted));
    slot.caption->setObjectName(web ? QStringLiteral("promotion-web-caption") : QStringLiteral("promotion-mobile-caption"));
    card->column()->addWidget(slot.caption);
    // The aspects match the sizes refresh() names in the badges: 1400×500 is 2.8, 1536×1024 is
    // 1.5, and the thin strip is 1300×450, about 2.89. A preview's aspect is fixed for its
    // lifetime.
    slot.preview = new BannerImagePreview(web ? 2.8 : (m_model->isThin() ? 1300.0 / 450.0 : 1.5));
    slot.preview->setObjectName(web ? QStringLiteral("promotion-web-preview") : QStringLiteral("promotion-mobile-preview"));
    card->column()->addWidget(slot.preview);
    slot.button = new AppOutlinedButton(QString());
    slot.button->setObjectName(web ? QStringLiteral("promotion-web-pick") : QStringLiteral("promotion-mobile-pick"));
    slot.button->setFixedHeight(compact ? 44 : 52);
    card->column()->addWidget(slot.button);
    return card;
}

void PromotionEditScreen::buildBody()
{
    // These two are not set on every path: the image column exists only side by side, the scope
    // switch only for some new promotions. Clearing them keeps refresh() and resizeEvent() from
    // touching widgets of the replaced body.
    m_imageColumn = nullptr;
    m_scopeSwitch = nullptr;
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("promotion-edit-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    // Added to the bottom margin in every arrangement, as room for the fixed action bar below the
    // scrolled content.
    const int inset = int(fixedActionBottomInset(this));
    if (m_arrangement == Arrangement::phone) {
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(16, 16, 16, inset);
        column->setSpacing(14);
        // On the phone, as in the stacked arrangement, the images come before the action and
        // visibility cards; side by side they move to the right column.
        column->addWidget(buildImageCard(false, false));
        column->addWidget(buildImageCard(true, false));
        column->addWidget(buildActionCard());
        column->addWidget(buildVisibilityCard());
        column->addStretch(1);
    } else {
        QMargins padding = dashboardMatchedContentPadding(this);
        padding.setBottom(padding.bottom() + inset);
        if (m_arrangement == Arrangement::sideBySide) {
            auto *row = new QHBoxLayout(content);
            row->setContentsMargins(padding);
            row->setSpacing(12);
            auto *left = new QVBoxLayout;
            left->setSpacing(12);
            left->addWidget(buildActionCard());
            left->addWidget(buildVisibilityCard());
            left->addStretch(1);
            auto *right = new QWidget;
            m_imageColumn = right;
            right->setObjectName(QStringLiteral("promotion-image-column"));
            const int limit = int(contentWidthLimit());
            // The same width rule as in resizeEvent(), capped by the content limit, so a new body
            // starts with the column width a resize would give it.
            right->setFixedWidth(imageColumnWidth(limit > 0 ? std::min(width(), limit) : width()));
            auto *rightColumn = kitColumnLayout(right, 12);
            rightColumn->addWidget(buildImageCard(false, true));
            rightColumn->addWidget(buildImageCard(true, true));
            rightColumn->addStretch(1);
            row->addLayout(left, 1);
            // Top alignment leaves the image column at its own height instead of stretching it to
            // match the left side.
            row->addWidget(right, 0, Qt::AlignTop);
        } else {
            auto *column = new QVBoxLayout(content);
            column->setContentsMargins(padding);
            column->setSpacing(12);
            column->addWidget(buildImageCard(false, true));
            column->addWidget(buildImageCard(true, true));
            column->addWidget(buildActionCard());
            column->addWidget(buildVisibilityCard());
            column->addStretch(1);
        }
    }
    m_scroll->setWidget(content);
    content->setAutoFillBackground(false);
    setBody(m_scroll);
}

// Writes the model's whole state into the widgets, whatever changed, so it can be called at any
// time once a body exists. Two locks are used: saving blocks the switches, the type, the url and
// the target, while the wider busy state blocks the layout choice, the image buttons, Save and
// Delete.
void PromotionEditScreen::refresh()
{
    const bool busy = m_model->isBusy();
    const bool saving = m_model->isSaving();
    QPointer<PromotionEditModel> model(m_model);
    if (m_scopeSwitch) {
        m_scopeSwitch->setValue(m_model->tenantWide());
        m_scopeSwitch->setLoading(saving);
        m_scopeSwitch->setTapEnabled(!saving);
    }
    if (m_layout) {
        m_layout->setValue(QVariant(m_model->bannerType()));
        m_layout->setEnabled(!busy);
    }
    // Never shown as loading, as the type's label comes straight from the model. The callback is
    // replaced on each refresh and holds only a guarded model pointer.
    m_typeField->setState(promotions::actionTypeLabel(m_model->actionType()), !saving, false, [model] {
        if (model)
            runDetached(promoEditRun(model, 4), "promotion editor: action type");
    });
    // The url field and the target rows exclude each other: an external url is typed in, any other
    // type picks from a list.
    const bool isUrl = m_model->actionType() == promotions::actionExternalUrl;
    m_url->setVisible(isUrl);
    m_url->setEnabled(!saving);
    // Writes only a differing text. setText() moves the cursor to the end, which would disturb
    // someone typing in the middle of the address.
    if (isUrl && m_url->text() != m_model->actionUrl())
        m_url->setText(m_model->actionUrl());
    m_targetRows->setVisible(!isUrl);
    if (!isUrl) {
        const promotions::ActionTargetTexts texts = promotions::actionTargetTexts(m_model->actionType());
        const bool loading = m_model->selectedTargetLoading();
        m_targetProgress->setVisible(loading);
        // Texts go first, because setState() uses the new placeholder for the accessible
        // description and then asks for the repaint.
        m_targetField->setTexts(texts.fieldLabel, texts.placeholder);
        m_targetField->setState(m_model->actionTargetLabel(), !saving && !loading, loading, [model] {
            if (model)
                runDetached(promoEditRun(model, 5), "promotion editor: action target");
        });
        // An empty list counts as "no options" only when loading is over; before that it may just
        // not have arrived yet.
        const bool none = !loading && m_model->optionsForSelectedType().isEmpty();
        m_noOptions->setText(none ? texts.noOptions : QString());
        m_noOptions->setVisible(none);
    }
    m_visibilityText->setText(m_model->visibleToCustomers() ? QStringLiteral("Visible to customers")
                                                            : QStringLiteral("Hidden from customers"));
    m_visibilitySwitch->setValue(m_model->visibleToCustomers());
    m_visibilitySwitch->setLoading(saving);
    m_visibilitySwitch->setTapEnabled(!saving);

    // false stands for the mobile slot and true for the web slot, in the same sense as in the
    // model's per-image calls.
    for (const bool web : {false, true}) {
        ImageSlot &slot = web ? m_web : m_mobile;
        if (!slot.preview)
            continue;
        const QString size = web ? QStringLiteral("1400×500")
                                 : (m_model->isThin() ? QStringLiteral("1300×450") : QStringLiteral("1536×1024"));
        slot.badge->setText(size + QStringLiteral(" PNG"));
        slot.caption->setText(web ? QStringLiteral("Optional. Tablet and desktop use the mobile image if left empty.")
                                  : m_model->mobileCaption());
        // Safe to repeat on each refresh: the preview compares bytes and url with what it already
        // shows.
        slot.preview->setSource(m_model->imageBytes(web), m_model->existingImageUrl(web));
        const bool processing = m_model->processingImage(web);
        slot.button->setText(processing ? QStringLiteral("Optimizing Image...")
                                        : (m_model->hasImage(web) ? QStringLiteral("Change Image") : QStringLiteral("Select Image")));
        // While the model is busy the button has no action at all, so a second pick cannot start
        // during one that is running.
        promoEditSetAction(slot.button, !busy, [model, web] {
            if (model)
                runDetached(promoEditRun(model, web ? 3 : 2), "promotion editor: image");
        });
    }
    // The phone preview follows the layout's shape.
    const double mobileAspect = m_model->isThin() ? 1300.0 / 450.0 : 1.5;
    // The aspect cannot be changed on an existing preview, so going from standard to thin, 1.5 to
    // about 2.89, needs a new widget. Comparing doubles exactly works here because both sides come
    // from the same constant expressions.
    if (m_mobile.preview && m_mobile.preview->aspect() != mobileAspect) {
        auto *fresh = new BannerImagePreview(mobileAspect);
        // The new preview takes over the object name and the current picture, so nothing but the
        // shape differs after the swap.
        fresh->setObjectName(m_mobile.preview->objectName());
        fresh->setSource(m_model->imageBytes(false), m_model->existingImageUrl(false));
        if (QLayout *host = m_mobile.preview->parentWidget()->layout()) {
            // replaceWidget() returns the old layout item, which the caller must delete, or null
            // if the widget was not in this layout. The old preview itself is not deleted by it,
            // hence deleteLater().
            if (QLayoutItem *replaced = host->replaceWidget(m_mobile.preview, fresh)) {
                delete replaced;
                m_mobile.preview->deleteLater();
                m_mobile.preview = fresh;
            } else {
                // Not placed in any layout, the new preview has no parent to free it, so it is
                // dropped here and the old one stays in use.
                delete fresh;
            }
        } else {
            delete fresh;
        }
    }

    // Starts from an empty config each time, so whatever is not set below, such as an action while
    // busy, is absent from the bar and not left over from the previous refresh.
    AdminEditorActionBar::Config config;
    config.title = m_model->isNew() ? QStringLiteral("Create promotion") : QStringLiteral("Edit promotion");
    config.subtitle = QStringLiteral("Save banner images, actions, and visibility.");
    config.primaryLabel = saving ? QStringLiteral("Saving...") : QStringLiteral("Save Promotion");
    config.primaryIcon = LineIcons::icon(LineIcon::check, QColor::fromRgba(AppColors::textDark), 18);
    config.primaryBusy = saving;
    if (!busy)
        config.onPrimary = [model] {
            if (model)
                runDetached(promoEditRun(model, 0), "promotion editor: save");
        };
    // A tenant-wide promotion can be deleted by a tenant owner only, one of a single branch by
    // whoever edits it. The isNew() test must stay first: it keeps banner() from being
    // dereferenced for a promotion that does not exist yet.
    const bool mayDelete = !m_model->isNew() && (!m_model->banner()->tenantWide || promotions::isTenantOwner());
    if (mayDelete) {
        config.secondaryLabel = QStringLiteral("Delete Promotion");
        config.secondaryIcon = LineIcons::icon(LineIcon::close, AppColors::of(AppColors::danger), 18);
        config.destructive = true;
        // The button's label stays while busy; only its action is withheld, so the bar does not
        // change shape during a save.
        if (!busy)
            config.onSecondary = [model] {
                if (model)
                    runDetached(promoEditRun(model, 1), "promotion editor: delete");
            };
    }
    m_actionBar->setConfig(config);
}

// Handles a resize in two parts: the image column's width follows at once, while a change of
// arrangement is put off to the event loop.
void PromotionEditScreen::resizeEvent(QResizeEvent *event)
{
    AdaptiveAdminScaffold::resizeEvent(event);
    if (m_imageColumn) {
        const int limit = int(contentWidthLimit());
        // Uses the event's new size, capped as in arrangementFor(). With a limit of 1080, a window
        // 1400 wide gives a body of 1080 and an image column of 500.
        const int body = limit > 0 ? std::min(event->size().width(), limit) : event->size().width();
        m_imageColumn->setFixedWidth(imageColumnWidth(body));
    }
    // One queued rebuild is enough for a whole series of resizes; the flag drops further requests
    // until it has run.
    if (m_relayoutQueued || arrangementFor(event->size().width()) == m_arrangement)
        return;
    // Not inside the resize: the new arrangement replaces the body being laid out.
    m_relayoutQueued = true;
    QPointer<PromotionEditScreen> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            self->m_relayoutQueued = false;
            // Worked out again from the present width, since more resizes may have come in after
            // the call was queued. If the width has gone back by then, the body is rebuilt in its
            // former arrangement.
            self->m_arrangement = self->arrangementFor(self->width());
            self->buildBody();
            // The rebuilt widgets are still without texts, locks and actions; this brings them to
            // the model's state, which the rebuild did not touch.
            self->refresh();
        },
        Qt::QueuedConnection);
}
