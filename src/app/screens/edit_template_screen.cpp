/*
 * Builds the page that edits an item template and keeps it in step with its model. The data lives
 * in the model and its options, while the widgets are replaced as a whole by rebuild(), called
 * once by the constructor and requested later through scheduleRebuild() after model changes,
 * picture changes and resizes that alter the arrangement. Typed text goes straight into the
 * model's field objects, so replacing the widgets doesn't lose it. Buttons call back into the
 * model, and picking a picture is a coroutine that checks after its waits whether the page is
 * still there.
 */
#include "screens/edit_template_screen.h"

#include "navigation/app_navigator.h"
#include "platform/file_picker.h"
#include "screens/edit_menu/menu_editor_buttons.h"
#include "screens/edit_template/template_option_image_control.h"
#include "screens/manage_category_screen.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "utils/category_image_optimizer.h"
#include "utils/lossless_png_optimizer.h"
#include "widgets/admin_editor_action_bar.h"
#include "widgets/app_back_button.h"
#include "widgets/app_feedback.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_nav.h"
#include "widgets/line_icons.h"
#include "widgets/square_image_crop_dialog.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_leave_route.h"
#include "widgets/kit/kit_styled_box.h"
#include "widgets/kit/kit_scroll_content.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>

namespace {

// The least width, in pixels, at which a tablet's option card puts its picture, fields and bin in
// one row.
constexpr int kTemplateWideCards = 640;

QLabel *templateEditorText(const QString &text, double size, int weight, QRgb color = AppColors::textDark)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    AppTypography::apply(label, size, weight);
    // name() writes the colour as #rrggbb, so an alpha value in `color` has no effect on the text.
    label->setStyleSheet(QStringLiteral("color:%1;").arg(QColor::fromRgba(color).name()));
    return label;
}

// A small label above a filled field bound to `field`: the user's edits go to the model, the
// model's own changes (the default price) come back without an edit signal.
QWidget *templateInput(const QString &label, EditorTextField *field, const QString &objectName, bool number = false,
                       bool readOnly = false)
{
    auto *box = new QWidget;
    auto *column = kitColumnLayout(box, 4);
    column->addWidget(templateEditorText(label, 12, 700, AppColors::textSecondary));
    auto *edit = new QLineEdit(field->text());
    edit->setObjectName(objectName);
    edit->setMinimumHeight(38);
    edit->setReadOnly(readOnly);
    // This only asks an on-screen keyboard for digits. Other characters can still be typed or
    // pasted, so code that reads the field must not assume a number.
    if (number)
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
    edit->setStyleSheet(QStringLiteral("QLineEdit{background:%1;border:1px solid %2;border-radius:10px;padding:0 10px;}")
                            .arg(AppColors::css(readOnly ? AppColors::placeholderFill : EditTemplateTones::fieldFill),
                                 AppColors::css(AppColors::borderLight)));
    QObject::connect(edit, &QLineEdit::textEdited, field, [field](const QString &text) { field->setText(text); });
    // `edit` is the context object, so the connection ends when a rebuild deletes the input, while
    // the field lives on in the model. The comparison matters during typing: the user's own text
    // comes back through this signal, and setting it again would move the cursor to the end.
    QObject::connect(field, &EditorTextField::textChanged, edit, [edit](const QString &text) {
        if (edit->text() != text)
            edit->setText(text);
    });
    column->addWidget(edit);
    return box;
}

// The returned card already has its heading row in a QVBoxLayout. buildDetails() and
// buildOptions() cast card->layout() back to that type and append to it, so another kind of layout
// here would give them a null column.
QWidget *templateSectionCard(const QString &title, QWidget *badge = nullptr)
{
    QWidget *card = kitStyledBox(QStringLiteral("template-section"),
                                 QStringLiteral("background:white;border:1px solid %1;border-radius:16px;").arg(AppColors::css(AppColors::borderLight)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(12);
    auto *head = new QHBoxLayout;
    head->addWidget(templateEditorText(title, 16, 800));
    if (badge)
        head->addWidget(badge);
    head->addStretch(1);
    column->addLayout(head);
    return card;
}

} // namespace

EditTemplatePage::EditTemplatePage(EditTemplateScreen screen, QWidget *parent)
    : AdaptiveAdminScaffold(parent)
{
    setObjectName(QStringLiteral("edit-template-screen"));
    // The model comes first because title(), the action bar's texts and rebuild() read from it. It
    // is a child of the page and also receives the page as its EditTemplateUi.
    m_model = new EditTemplateModel(std::move(screen), static_cast<EditTemplateUi *>(this), this);
    auto *bar = new AppHeaderBar(title());
    auto *back = new AppBackButton;
    back->setObjectName(QStringLiteral("edit-template-back"));
    bar->setLeading(back);
    setAppBar(bar);
    setMaxContentWidths(1080, 1220);
    setShowBranchSwitcher(false);

    auto *body = new QWidget;
    auto *outer = kitColumnLayout(body, 0);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("edit-template-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The filter lets eventFilter() see the scroller's resizes, which decide between the
    // side-by-side and the stacked arrangement.
    m_scroll->installEventFilter(this);
    outer->addWidget(m_scroll, 1);
    AdminEditorActionBar::Config config;
    config.title = m_model->screen().isNew() ? QStringLiteral("Create item template") : QStringLiteral("Save template changes");
    config.subtitle = m_model->isVariation() ? QStringLiteral("Reusable variations and selection options.")
                                             : QStringLiteral("Reusable add-ons and selection options.");
    config.primaryLabel = QStringLiteral("Save Template");
    config.primaryIcon = LineIcons::icon(LineIcon::check, Qt::black, 18);
    // A button callback can't await, so the save task is started detached, with a label that names
    // it.
    config.onPrimary = [this] { runDetached(m_model->save(), "template editor: save"); };
    m_actionBar = new AdminEditorActionBar(config);
    m_actionBar->setObjectName(QStringLiteral("edit-template-action-bar"));
    outer->addWidget(m_actionBar);
    setBody(body);

    // The order matters: the connection is made before start() so that a change reported from
    // within it isn't missed. rebuild() comes last because it needs the scroller, the action bar
    // and the model, and it puts up the first content even if start() reported nothing.
    connect(m_model, &EditTemplateModel::changed, this, [this] { scheduleRebuild(); });
    m_model->start();
    rebuild();
}

EditTemplatePage::~EditTemplatePage()
{
    // The connection is cut before close(), so that a change reported while closing can't ask a
    // page under destruction to rebuild. The model is still alive at this point, because child
    // objects are deleted later, by the QObject base destructor.
    disconnect(m_model, nullptr, this, nullptr);
    m_model->close();
}

QCoro::Task<bool> EditTemplatePage::open(QWidget *context, EditTemplateScreen screen)
{
    auto *page = new EditTemplatePage(std::move(screen));
    QCoro::Task<std::optional<QVariant>> pushing = AppNav::pushWithTransition(context, page);
    const std::optional<QVariant> result = co_await std::move(pushing);
    // A route that ends without a result counts as false, and so does a result that doesn't
    // convert to true.
    co_return result && result->toBool();
}

QString EditTemplatePage::title() const
{
    const bool variation = m_model->isVariation();
    if (m_model->screen().isNew())
        return variation ? QStringLiteral("Create Variation Template") : QStringLiteral("Create Add-on Template");
    return variation ? QStringLiteral("Edit Variation Template") : QStringLiteral("Edit Add-on Template");
}

// No value means that the details go above the options instead of beside them. On a tablet a
// content width of 899 gives none, 900 gives 354 and 1080 gives 382; without a tablet the answer
// is none at any width.
std::optional<int> EditTemplatePage::sidePanelWidth(double contentWidth, bool tablet)
{
    if (!tablet || contentWidth < 900)
        return std::nullopt;
    return contentWidth >= 1080 ? 382 : 354;
}

// Model changes, picture changes and resizes all ask for new content here; only the constructor
// calls rebuild() directly.
void EditTemplatePage::scheduleRebuild()
{
    m_rebuild.request();
}

void EditTemplatePage::rebuild()
{
    const bool saving = m_model->saving();
    // The bar's current configuration is copied and only the busy state and the label are altered,
    // so the title, the icon and the save callback from the constructor carry over.
    AdminEditorActionBar::Config config = m_actionBar->config();
    config.primaryBusy = saving;
    config.primaryLabel = saving ? QStringLiteral("Saving...") : QStringLiteral("Save Template");
    m_actionBar->setConfig(config);
    m_actionBar->setVisible(!m_model->loading());
    // The scroll position is read before the old content goes, so that the swap at the end can be
    // given the place where the user was.
    const int scrollAt = m_scroll->verticalScrollBar()->value();

    auto *content = new QWidget;
    const bool tablet = AdaptiveAdminScaffold::isTablet(this);
    const auto [padding, available] = contentArea(tablet);
    // The chosen panel width is kept so that eventFilter() can tell whether a later size calls for
    // another arrangement.
    m_builtSidePanel = sidePanelWidth(available, tablet);
    if (m_model->loading()) {
        auto *column = new QVBoxLayout(content);
        auto *busy = templateEditorText(QStringLiteral("Loading…"), 14, 600, AppColors::textMuted);
        busy->setObjectName(QStringLiteral("edit-template-loading"));
        busy->setAlignment(Qt::AlignCenter);
        column->addWidget(busy, 1, Qt::AlignCenter);
    } else if (m_builtSidePanel) {
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(padding);
        row->setSpacing(12);
        QWidget *details = buildDetails(true, false);
        details->setFixedWidth(*m_builtSidePanel);
        auto *detailsColumn = new QVBoxLayout;
        detailsColumn->addWidget(details);
        // The stretch keeps the details card at its natural height at the top when the options
        // beside it are taller.
        detailsColumn->addStretch(1);
        row->addLayout(detailsColumn);
        // What remains for the options after the panel and the row's spacing of 12: an available
        // width of 1100 has a panel of 382 and leaves 706. The same sum stands in eventFilter(),
        // so a change of spacing has to be made in both.
        const int optionsWidth = available - *m_builtSidePanel - 12;
        m_builtWideCards = optionsWidth >= kTemplateWideCards;
        row->addWidget(buildOptions(optionsWidth), 1, Qt::AlignTop);
    } else {
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(padding);
        column->setSpacing(12);
        column->addWidget(buildDetails(false, tablet));
        m_builtWideCards = tablet && available >= kTemplateWideCards;
        column->addWidget(buildOptions(available));
        column->addStretch(1);
    }
    kitSwapScrollContent(m_scroll, content, scrollAt);
}

std::pair<QMargins, int> EditTemplatePage::contentArea(bool tablet) const
{
    const QMargins padding = tablet ? AdaptiveAdminScaffold::dashboardMatchedContentPadding(this) : QMargins(16, 12, 16, 12);
    // Measured on the scroller less a scroll bar whether one shows or not: the arrangement
    // follows the page's width, never its length (more options must not change it).
    const int scrollBar = m_scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll->verticalScrollBar());
    const int inner = m_scroll->maximumViewportSize().width() - scrollBar;
    // The floor of 320 guards the width sums against a scroller that is very narrow or has no real
    // size yet. On a 360 pixel phone with a 10 pixel scroll bar, 360 - 10 - 32 gives 318, which is
    // raised to 320.
    return {padding, std::max(320, inner - padding.left() - padding.right())};
}

bool EditTemplatePage::eventFilter(QObject *watched, QEvent *event)
{
    // The scroller, not the page: the page hears of its new size before its layout hands it on.
    if (watched == m_scroll && event->type() == QEvent::Resize) {
        const bool tablet = AdaptiveAdminScaffold::isTablet(this);
        const int available = contentArea(tablet).second;
        const std::optional<int> panel = sidePanelWidth(available, tablet);
        const int optionsWidth = panel ? available - *panel - 12 : available;
        // Most resizes are left to the layouts; a rebuild is asked for when the panel width or, on
        // a tablet, the wide-card flag differs from what rebuild() recorded. Going from 1070 to
        // 1090 turns the panel from 354 to 382 and so rebuilds, while going from 1090 to 1100
        // changes neither value.
        if (panel != m_builtSidePanel || (tablet && (optionsWidth >= kTemplateWideCards) != m_builtWideCards))
            scheduleRebuild();
    }
    // The event is passed on rather than swallowed, since the scroller still has to handle its own
    // resize.
    return AdaptiveAdminScaffold::eventFilter(watched, event);
}

// A variation template shows a name, a selection title and a description, while an add-on template
// shows a name and its selection limits. `wideRow` is true only for the stacked arrangement on a
// tablet; in the side panel the fields of a variation go below one another because the panel is
// narrow.
QWidget *EditTemplatePage::buildDetails(bool sidePanel, bool wideRow)
{
    QWidget *card = templateSectionCard(QStringLiteral("Template Details"));
    auto *column = qobject_cast<QVBoxLayout *>(card->layout());
    if (m_model->isVariation()) {
        QWidget *name = templateInput(QStringLiteral("Name"), m_model->nameCtrl(), QStringLiteral("template-name"));
        QWidget *selection = templateInput(QStringLiteral("Selection Title"), m_model->selectionTitleCtrl(), QStringLiteral("template-selection-title"));
        if (wideRow) {
            auto *row = new QHBoxLayout;
            row->setSpacing(10);
            row->addWidget(name, 1);
            row->addWidget(selection, 1);
            column->addLayout(row);
        } else {
            column->addWidget(name);
            column->addWidget(selection);
        }
        column->addWidget(templateEditorText(QStringLiteral("Description"), 12, 700, AppColors::textSecondary));
        auto *description = new QPlainTextEdit(m_model->descriptionCtrl()->text());
        description->setObjectName(QStringLiteral("template-description"));
        // Two lines on a tablet in either arrangement, three on a phone. The height below follows
        // from the font: with a line spacing of 16, two lines give 2 * 16 + 18 = 50 pixels.
        const int lines = sidePanel ? 2 : (AdaptiveAdminScaffold::isTablet(this) ? 2 : 3);
        description->setFixedHeight(QFontMetrics(description->font()).lineSpacing() * lines + 18);
        description->setStyleSheet(QStringLiteral("QPlainTextEdit{background:%1;border:1px solid %2;border-radius:10px;padding:4px 6px;}")
                                       .arg(AppColors::css(EditTemplateTones::fieldFill), AppColors::css(AppColors::borderLight)));
        EditorTextField *field = m_model->descriptionCtrl();
        // Unlike templateInput(), this goes one way only: text that the model sets in the
        // description field appears when the page is next rebuilt.
        connect(description, &QPlainTextEdit::textChanged, field, [description, field] { field->setText(description->toPlainText()); });
        column->addWidget(description);
    } else {
        QWidget *name = templateInput(QStringLiteral("Name"), m_model->nameCtrl(), QStringLiteral("template-name"));
        QWidget *min = templateInput(QStringLiteral("Min Select"), m_model->minSelectCtrl(), QStringLiteral("template-min-select"), true);
        QWidget *max = templateInput(QStringLiteral("Max Select"), m_model->maxSelectCtrl(), QStringLiteral("template-max-select"), true);
        auto *limits = new QHBoxLayout;
        limits->setSpacing(10);
        // With room to spare the name shares a row with the limits in the ratio 5:2:2; otherwise
        // it gets its own line and the two limits split the next one evenly.
        if (wideRow) {
            limits->addWidget(name, 5);
            limits->addWidget(min, 2);
            limits->addWidget(max, 2);
        } else {
            column->addWidget(name);
            limits->addWidget(min, 1);
            limits->addWidget(max, 1);
        }
        column->addLayout(limits);
    }
    return card;
}

QWidget *EditTemplatePage::buildOptions(int width)
{
    const bool tablet = AdaptiveAdminScaffold::isTablet(this);
    QLabel *badge = nullptr;
    if (tablet) {
        badge = templateEditorText(QString::number(m_model->options().size()), 12, 800, AppColors::textSecondary);
        badge->setObjectName(QStringLiteral("template-option-count"));
        badge->setWordWrap(false);
        // setStyleSheet() replaces the whole sheet, so the label's existing text colour is put in
        // front of the added pill style to keep it.
        badge->setStyleSheet(badge->styleSheet()
                             + QStringLiteral("background:%1;border-radius:10px;padding:1px 8px;").arg(AppColors::css(AppColors::placeholderFill)));
    }
    QWidget *card = templateSectionCard(QStringLiteral("Options"), badge);
    card->setObjectName(QStringLiteral("template-section"));
    auto *column = qobject_cast<QVBoxLayout *>(card->layout());
    if (m_model->isVariation())
        column->addWidget(templateEditorText(QStringLiteral("The first option is the default and automatically uses the linked item base price."),
                                             12, 500, AppColors::textMuted));
    if (m_model->options().isEmpty()) {
        auto *none = templateEditorText(QStringLiteral("No options added yet."), 13, 500, AppColors::textMuted);
        none->setObjectName(QStringLiteral("template-no-options"));
        column->addWidget(none);
    }
    // 32 is the section card's left and right margin of 16 each: a section 706 wide leaves 674 for
    // an option card. The position is passed along as well, since the heading, the default test
    // and the delete button go by it.
    for (int i = 0; i < m_model->options().size(); ++i)
        column->addWidget(buildOptionCard(i, m_model->options()[i], width - 32));
    // Whether the button is enabled is settled when it is built, so the start and the end of a
    // save reach it through a rebuild.
    auto *add = menuEditorOutlinedButton(QStringLiteral("Add Option"), LineIcon::add, QStringLiteral("template-add-option"), !m_model->saving(),
                                         [this] { m_model->addOption(); });
    column->addWidget(add);
    return card;
}

QWidget *EditTemplatePage::buildOptionCard(int index, EditableTemplateOption *option, int width)
{
    const bool tablet = AdaptiveAdminScaffold::isTablet(this);
    // Wide cards need a tablet as well as the width, so a phone keeps the stacked card however
    // wide it is.
    const bool wide = tablet && width >= kTemplateWideCards;
    const bool saving = m_model->saving();
    const bool isDefault = m_model->isDefaultVariationOption(index);
    QWidget *card = kitStyledBox(QStringLiteral("template-option-%1").arg(index),
                                 QStringLiteral("background:%1;border:1px solid %2;border-radius:14px;")
                                     .arg(AppColors::css(EditTemplateTones::optionFill), AppColors::css(EditTemplateTones::optionBorder)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    auto *heading = templateEditorText(QStringLiteral("Option ") + QString::number(index + 1) + (isDefault ? QStringLiteral(" (Default)") : QString()), 14, 800);
    heading->setObjectName(QStringLiteral("template-option-heading"));
    // A variation template keeps at least one option, so its last bin is disabled, while an add-on
    // template may be emptied. The handler remembers the position and not the option, so it holds
    // only while the cards match the model's list; after an option is added or removed the cards
    // must be rebuilt before the next press.
    auto *bin = menuEditorBinButton(tablet ? QStringLiteral("Delete option") : QString(), QStringLiteral("template-option-delete"),
                                    !saving && (!m_model->isVariation() || m_model->options().size() > 1),
                                    [this, index] { m_model->removeOption(index); });
    // The guard turns null when the option is deleted, so a handler that runs late does nothing
    // instead of using a dead pointer.
    QPointer<EditableTemplateOption> guard(option);
    auto *image = new TemplateOptionImageControl(
        *option, wide ? 44 : 52, saving,
        [this, guard] {
            if (guard)
                runDetached(pickOptionImage(guard), "template editor: option image");
        },
        [this, guard] {
            if (guard)
                clearOptionImage(guard);
        });
    QWidget *name = templateInput(QStringLiteral("Name"), option->nameCtrl, QStringLiteral("template-option-name"));
    // There are three cases: the default option shows the item's base price, another variation
    // option has a price of its own, and an add-on option has a price on top. Only the default's
    // field is read-only; its text comes from the model through the field connection.
    const QString priceLabel = isDefault ? QStringLiteral("Default price (item base)")
                                         : (m_model->isVariation() ? QStringLiteral("Price (PKR)") : QStringLiteral("Additional Price (PKR)"));
    QWidget *price = templateInput(priceLabel, option->priceCtrl, QStringLiteral("template-option-price"), true, isDefault);
    if (wide) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        // The cap makes a long heading such as "Option 1 (Default)" wrap instead of taking width
        // from the fields. The narrow card does the opposite and turns wrapping off, because there
        // the heading has the line to itself apart from the bin.
        heading->setMaximumWidth(110);
        row->addWidget(heading);
        row->addWidget(image);
        row->addWidget(name, 5);
        row->addWidget(price, 3);
        // Aligned to the bottom, the bin sits beside the input boxes and not beside the small
        // labels above them.
        row->addWidget(bin, 0, Qt::AlignBottom);
        column->addLayout(row);
    } else {
        heading->setWordWrap(false);
        auto *head = new QHBoxLayout;
        head->addWidget(heading, 1);
        head->addWidget(bin);
        column->addLayout(head);
        column->addWidget(image);
        column->addWidget(name);
        column->addWidget(price);
    }
    // Only variation options can carry add-on groups of their own, so an add-on template's cards
    // end with the price.
    if (m_model->isVariation())
        column->addWidget(buildUpgradeGroups(option));
    return card;
}

QWidget *EditTemplatePage::buildUpgradeGroups(EditableTemplateOption *option)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("template-upgrade-groups"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(8);
    auto *head = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(templateEditorText(QStringLiteral("Option add-ons"), 13, 800));
    titles->addWidget(templateEditorText(QStringLiteral("Shown only after this variation option is selected."), 12, 500, AppColors::textMuted));
    head->addLayout(titles, 1);
    auto *add = new AppIconButton(LineIcons::icon(LineIcon::add, QColor::fromRgba(AppColors::textDark), 18), QStringLiteral("Add add-on group"));
    add->setObjectName(QStringLiteral("template-add-upgrade-group"));
    QPointer<EditableTemplateOption> guard(option);
    menuEditorAction(add, !m_model->saving(), [this, guard] {
        if (guard)
            m_model->addUpgradeGroup(guard);
    });
    head->addWidget(add);
    column->addLayout(head);
    if (option->upgradeGroups.isEmpty())
        column->addWidget(templateEditorText(QStringLiteral("No option-specific add-ons."), 12, 500, AppColors::textMuted));
    // as_const keeps the loop from detaching, and so copying, the implicitly shared list that the
    // option owns.
    for (EditableUpgradeGroup *group : std::as_const(option->upgradeGroups))
        column->addWidget(buildUpgradeGroup(option, group));
    return box;
}

QWidget *EditTemplatePage::buildUpgradeGroup(EditableTemplateOption *option, EditableUpgradeGroup *group)
{
    const bool saving = m_model->saving();
    QWidget *card = kitStyledBox(QStringLiteral("template-upgrade-group"),
                                 QStringLiteral("background:white;border:1px solid %1;border-radius:12px;").arg(AppColors::css(EditTemplateTones::optionBorder)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    // The button handlers hold guards for both the option and the group, because removing a group
    // needs its owner too. Either one may be deleted while these widgets still exist, and the
    // press is then ignored.
    QPointer<EditableTemplateOption> optionGuard(option);
    QPointer<EditableUpgradeGroup> groupGuard(group);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(templateInput(QStringLiteral("Group title"), group->titleCtrl, QStringLiteral("template-upgrade-title")), 4);
    row->addWidget(templateInput(QStringLiteral("Min"), group->minCtrl, QStringLiteral("template-upgrade-min"), true), 1);
    row->addWidget(templateInput(QStringLiteral("Max"), group->maxCtrl, QStringLiteral("template-upgrade-max"), true), 1);
    auto *removeGroup = menuEditorBinButton(QStringLiteral("Remove group"), QStringLiteral("template-upgrade-remove"), !saving,
                                            [this, optionGuard, groupGuard] {
                                                if (optionGuard && groupGuard)
                                                    m_model->removeUpgradeGroup(optionGuard, groupGuard);
                                            });
    row->addWidget(removeGroup, 0, Qt::AlignBottom);
    column->addLayout(row);
    // Each entry gets a row with its own guard. Its handler works on the objects themselves and
    // not on positions, so it stays right when rows above it are removed.
    for (EditableUpgradeOption *upgrade : std::as_const(group->options)) {
        QPointer<EditableUpgradeOption> upgradeGuard(upgrade);
        auto *optionRow = new QHBoxLayout;
        optionRow->setSpacing(8);
        optionRow->addWidget(templateInput(QStringLiteral("Option name"), upgrade->nameCtrl, QStringLiteral("template-upgrade-option-name")), 5);
        optionRow->addWidget(templateInput(QStringLiteral("Price"), upgrade->priceCtrl, QStringLiteral("template-upgrade-option-price"), true), 3);
        auto *remove = menuEditorBinButton(QStringLiteral("Remove option"), QStringLiteral("template-upgrade-option-remove"), !saving,
                                           [this, groupGuard, upgradeGuard] {
                                               if (groupGuard && upgradeGuard)
                                                   m_model->removeUpgradeOption(groupGuard, upgradeGuard);
                                           });
        optionRow->addWidget(remove, 0, Qt::AlignBottom);
        column->addLayout(optionRow);
    }
    // A group without entries is marked in the danger colour, whereas an option without groups
    // gets only a muted note: the groups are optional, but a group is expected to have content.
    if (group->options.isEmpty())
        column->addWidget(templateEditorText(QStringLiteral("Add at least one option."), 12, 600, AppColors::danger));
    auto *add = menuEditorOutlinedButton(QStringLiteral("Add add-on option"), LineIcon::add, QStringLiteral("template-add-upgrade-option"), !saving,
                                         [this, groupGuard] {
                                             if (groupGuard)
                                                 m_model->addUpgradeOption(groupGuard);
                                         });
    column->addWidget(add);
    return card;
}

// Runs in four steps: pick a file, read its bytes, crop them to a square and prepare the result
// for the option. The option is written only at the very end, so cancelling or failing at an
// earlier step leaves its picture as it was.
QCoro::Task<void> EditTemplatePage::pickOptionImage(EditableTemplateOption *option)
{
    if (m_model->saving() || !option)
        co_return;
    // Both guards are taken before the first wait, because the page or the option may be deleted
    // while the picker or the crop dialog is open, and the raw pointers would not show it.
    QPointer<EditTemplatePage> self(this);
    QPointer<EditableTemplateOption> target(option);
    QCoro::Task<std::optional<PickedFile>> picking = FilePicker::instance().pickImage();
    const std::optional<PickedFile> picked = co_await std::move(picking);
    // The page is tested before its members are used. A cancelled pick ends here too, without a
    // message.
    if (!self || !picked)
        co_return;
    QByteArray bytes = picked->bytes;
    // The picker's bytes are preferred; the file is read from its path only when they are empty
    // and a path was given. If this also yields nothing, the user is told below.
    if (bytes.isEmpty() && !picked->path.trimmed().isEmpty())
        bytes = FilePicker::readFile(picked->path.trimmed());
    if (bytes.isEmpty()) {
        showSnack(QStringLiteral("Could not read selected image."), false);
        co_return;
    }
    // The page object can outlive the closing of the editor, so the flag is tested as well;
    // otherwise the crop dialog could open over a page that has been left.
    if (m_closed)
        co_return;
    try {
        QCoro::Task<std::optional<QByteArray>> cropping = showSquareImageCropDialog(this, bytes, QStringLiteral("Crop option image"));
        const std::optional<QByteArray> cropped = co_await std::move(cropping);
        if (!self || !cropped || m_closed)
            co_return;
        QCoro::Task<QByteArray> preparing = CategoryImageOptimizer::prepare(*cropped);
        const QByteArray png = co_await std::move(preparing);
        // The option is tested here because it is first used below; if it was removed in the
        // meantime, the prepared picture is dropped.
        if (!self || m_closed || !target)
            co_return;
        // A new picture also lifts an earlier removal mark, since the option now has something to
        // show. These are plain members that send no signal, so the rebuild has to be requested by
        // hand.
        target->imageBytes = png;
        target->imageFileName = QStringLiteral("option.png");
        target->removeImage = false;
        scheduleRebuild();
    } catch (const ImageFormatError &e) {
        // The error may arrive after a wait during which the page was deleted, so the guard is
        // tested before the message is shown. Exceptions of other types are not caught here and
        // leave through the task.
        if (self)
            showSnack(e.message(), false);
    }
}

// Drops a newly picked picture and, if a stored one exists, marks that for removal in the same
// press. An option with a stored picture and a new one over it therefore goes to `removed` and not
// back to the stored picture, while an option with a new one alone goes to `none`.
void EditTemplatePage::clearOptionImage(EditableTemplateOption *option)
{
    if (m_model->saving() || !option)
        return;
    option->imageBytes.reset();
    option->imageFileName.reset();
    option->removeImage = !option->imageUrl.trimmed().isEmpty();
    scheduleRebuild();
}

void EditTemplatePage::showSnack(const QString &message, bool sensitive)
{
    AppFeedbackOptions options;
    options.sensitive = sensitive;
    AppFeedback::showSnackBar(this, message, options);
}

// The route is left with `result`, which open() turns into its answer. The m_closed flag passed
// along is the one that pickOptionImage() tests between its steps.
void EditTemplatePage::closeEditor(bool result)
{
    kitLeaveOwnRoute(this, m_closed, result);
}
