/*
 * Builds the page that manages the custom sections of the marketplace homepage, together with the
 * form that adds or edits one section. The model holds the state and does the work: buttons, menus
 * and drags start its tasks, and its change signal leads to a redraw of the page from scratch.
 * When a task needs the user, the model calls back through the UI interface, which opens dialogs,
 * shows toasts or pushes other pages on behalf of the screen. Model calls are coroutines run
 * detached, so callbacks hold guarded pointers and check them before use. While the model is busy,
 * the page is drawn without working actions.
 */
#include "screens/marketplace_home_sections_screen.h"

#include "navigation/app_navigator.h"
#include "screen_models/marketplace_home/marketplace_home_sections_model.h"
#include "screens/brand_management_screen.h"
#include "screens/brand_type_tags_screen.h"
#include "screens/marketplace/brand_membership_screens.h"
#include "screens/marketplace/marketplace_page_parts.h"
#include "screens/marketplace_default_sections_screen.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/app_back_button.h"
#include "widgets/app_feedback.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_nav.h"
#include "widgets/app_skeleton.h"
#include "widgets/brand_type_picker.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/flow_layout.h"
#include "widgets/handle_drag_column.h"
#include "widgets/kit/kit_back_bar.h"
#include "widgets/kit/kit_dialog.h"
#include "widgets/kit/kit_refresh.h"
#include "widgets/kit/kit_scroll.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_scroll_content.h"
#include "widgets/line_icons.h"
#include "widgets/marketing/marketing_ui.h"
#include "widgets/onboarding_form_dialog.h"
#include "widgets/onboarding_panel.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidgetAction>

namespace {

const QColor kSectionsGrey = AppColors::of(AppColors::textMuted);
const QColor kSectionsGreen = AppColors::of(AppColors::success);
const QColor kSectionsRed = AppColors::of(AppColors::danger);

// The add/edit form of one custom section on the shared form frame.
class SectionEditor : public OnboardingFormDialog
{
public:
    // The optional decides the mode: with a section the form edits it and starts from its business
    // types, without one it adds a new section and starts with none selected. The section is
    // copied into the model rather than moved, because the picker still reads it further down.
    SectionEditor(std::optional<MarketplaceHomeSection> section, MarketplaceHomeSectionsService service)
        : OnboardingFormDialog(optionsFor(section.has_value()), new QWidget),
          m_model(new SectionEditorModel(section, std::move(service), this))
    {
        setObjectName(QStringLiteral("section-editor"));
        QPointer<SectionEditor> self(this);
        // Shown here means that the dialog object still exists, not that it is visible. The
        // guarded pointer turns null on destruction, so the check can be asked even after the
        // dialog has gone.
        m_model->setShownCheck([self] { return !self.isNull(); });
        auto *column = new QVBoxLayout(body());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(14);
        m_title = new QLineEdit(m_model->title());
        m_title->setObjectName(QStringLiteral("section-heading"));
        // The limit comes from the model, so the field and the model share one number. The line
        // edit refuses further typing at that length and truncates a longer paste.
        m_title->setMaxLength(SectionEditorModel::maxTitleLength);
        // textEdited fires for the user's edits only, not for text set by code, so the heading
        // flows one way, from the field into the model.
        connect(m_title, &QLineEdit::textEdited, m_model, &SectionEditorModel::setTitle);
        m_titleField = new OnboardingField(onboardingInputDecoration(QStringLiteral("Section heading"), LineIcon::label), m_title);
        column->addWidget(m_titleField);
        m_picker = new BrandTypePicker(section ? section->businessTypes : QStringList(), true);
        m_picker->setObjectName(QStringLiteral("section-types"));
        column->addWidget(m_picker);

        auto *row = new QHBoxLayout;
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(kitWrappedText(QStringLiteral("Show on homepage"), 14, 800, QColor::fromRgba(AppColors::textDark)));
        texts->addWidget(kitWrappedText(QStringLiteral("Empty sections are automatically hidden."), 12, 600, kSectionsGrey));
        row->addLayout(texts, 1);
        // The pill is a view of the model: a tap asks the model to flip its value, and refresh()
        // copies the model's value back into the pill.
        m_toggle = new ActiveTogglePill(m_model->isActive(), [this] { m_model->toggleActive(); });
        m_toggle->setObjectName(QStringLiteral("section-visible"));
        m_toggle->setAccessibleName(QStringLiteral("Show on homepage"));
        row->addWidget(m_toggle, 0, Qt::AlignVCenter);
        column->addLayout(row);

        connect(m_model, &SectionEditorModel::changed, this, &SectionEditor::refresh);
        // The task is returned to the button instead of being run detached, so the button's own
        // async action holds the save while it runs.
        setOnPrimary(AppButtonAsyncAction([this]() -> QCoro::Task<void> { return save(); }));
        setOnSecondary([this] { reject(); });
        // Called once by hand, after the fields exist, so the form starts from the model's state
        // without waiting for a first change signal.
        refresh();
    }

private:
    // Static because it runs while the base class is being constructed, when no member of this
    // class exists yet. It can therefore depend only on its argument.
    static OnboardingFormDialogOptions optionsFor(bool existing)
    {
        OnboardingFormDialogOptions options;
        options.title = existing ? QStringLiteral("Edit homepage section") : QStringLiteral("Add homepage section");
        options.subtitle = QStringLiteral("Choose a heading and the businesses to include.");
        options.icon = LineIcon::dashboard;
        options.primaryLabel = QStringLiteral("Save section");
        options.maxWidth = 560;
        return options;
    }

    // Copies the model's state into the widgets after each change and locks the inputs while a
    // save runs, so what is on screen stays what was sent. The heading text is not written back,
    // since the field is its source and rewriting it would disturb the cursor.
    void refresh()
    {
        const bool busy = m_model->isBusy();
        setSaving(busy);
        m_title->setReadOnly(busy);
        m_picker->setEditable(!busy);
        m_toggle->setValue(m_model->isActive());
        m_toggle->setTapEnabled(!busy);
        // This is the form-wide message from the model. The heading's own error is separate and is
        // set on its field in save().
        setErrorText(m_model->errorText());
    }

    // Validates, saves through the model and closes the form only on success. After a failed save
    // the dialog stays open with the input intact, and the user can press Save again.
    QCoro::Task<void> save()
    {
        // Checked only on saving: the heading here, the types by the picker itself.
        m_titleField->setErrorText(m_model->titleError());
        // The checks run left to right and stop at the first failure. With a bad heading the
        // picker is not validated, so its message appears only once the heading is accepted.
        if (!m_model->titleError().isEmpty() || !m_picker->validate() || !m_model->isCurrent())
            co_return;
        // The dialog and the picker can both be destroyed while the save is awaited. After that
        // point only these guarded locals may be used to find out whether they still exist.
        QPointer<SectionEditor> self(this);
        QPointer<BrandTypePicker> picker(m_picker);
        // Gives the model a way to reload the types offered by the picker without knowing the
        // widget. It does nothing if the picker has gone by the time it is called.
        auto reloadPicker = [picker]() -> QCoro::Task<void> {
            if (!picker)
                co_return;
            QCoro::Task<void> reloading = picker->model()->reload();
            co_await std::move(reloading);
        };
        // The selected codes are read before the save begins, so a later change in the picker
        // cannot alter what is being saved.
        QCoro::Task<bool> saving = m_model->save(m_picker->selectedCodes(), reloadPicker);
        const bool saved = co_await std::move(saving);
        if (self && saved)
            done(Accepted);
    }

    SectionEditorModel *m_model;
    QLineEdit *m_title = nullptr;
    OnboardingField *m_titleField = nullptr;
    BrandTypePicker *m_picker = nullptr;
    ActiveTogglePill *m_toggle = nullptr;
};

// Pushes a page, waits for the push to complete and drops the value it yields. The callers need to
// know only that it has finished.
QCoro::Task<void> sectionsPush(QWidget *context, QWidget *page)
{
    QCoro::Task<std::optional<QVariant>> pushing = AppNav::pushWithTransition(context, page);
    co_await std::move(pushing);
}

// The widget side of the model's UI interface. The model asks its questions here and awaits the
// answers, so it needs no knowledge of dialogs or navigation, and a different implementation can
// be passed to the screen's constructor.
class SectionsWidgetUi : public MarketplaceHomeSectionsUi
{
public:
    explicit SectionsWidgetUi(QWidget *context)
        : m_context(context)
    {
    }
    void setContext(QWidget *context) { m_context = context; }

    // The title is taken by value because this is a coroutine: the parameter is moved into its
    // frame and stays valid while the dialog is open, whereas a reference could dangle.
    QCoro::Task<bool> confirmDelete(QString title) override
    {
        // The title is placed between curly quotes, so a section called Lunch gives: Remove
        // “Lunch” from the homepage? Brands and menus will be kept.
        AppDialog *dialog = marketplaceQuestion(QStringLiteral("section-delete-dialog"), QStringLiteral("Delete section?"),
                                                QString::fromUtf8("Remove \u201C") + title
                                                    + QString::fromUtf8("\u201D from the homepage? Brands and menus will be kept."),
                                                QStringLiteral("Delete"), QStringLiteral("section-delete"));
        QCoro::Task<bool> asking = kitRunDialog(dialog, m_context);
        const bool confirmed = co_await std::move(asking);
        co_return confirmed;
    }
    QCoro::Task<bool> openEditor(std::optional<MarketplaceHomeSection> section, MarketplaceHomeSectionsService service) override
    {
        // A new form is built for each call, with the section and service moved into it. The
        // result tells the model whether something was saved, and a cancelled form counts as not
        // saved.
        QCoro::Task<bool> editing = kitRunDialog(new SectionEditor(std::move(section), std::move(service)), m_context);
        const bool saved = co_await std::move(editing);
        co_return saved;
    }
    void showSuccess(QString message) override
    {
        // A success message can arrive after the screen was closed during a save. There is then no
        // widget to show it on, and it is dropped.
        if (m_context)
            AppFeedback::showSuccess(m_context, message);
    }
    QCoro::Task<void> openDefaults() override { return sectionsPush(m_context, new MarketplaceDefaultSectionsScreen); }
    QCoro::Task<void> openBusinessTypes() override { return sectionsPush(m_context, new BrandTypeTagsScreen); }
    QCoro::Task<void> openBrandManagement() override { return sectionsPush(m_context, new BrandManagementScreen); }
    QCoro::Task<void> openBrandOrder(MarketplaceHomeSection section, BrandTypeCatalog catalog,
                                     MarketplaceHomeSectionsService service) override
    {
        return sectionsPush(m_context, new SectionBrandOrderScreen(std::move(section), std::move(catalog), std::move(service)));
    }

private:
    // Guarded because the model's tasks can outlast the widget that they were started from.
    QPointer<QWidget> m_context;
};

// Draws one menu entry as a widget, with icon and label in the same tone. A plain menu action has
// no text colour of its own, which the red delete entry needs.
QWidget *sectionActionRow(LineIcon icon, const QString &label, const QColor &tone)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(10);
    layout->addWidget(new LineIconView(icon, tone, 18));
    layout->addWidget(kitWrappedText(label, 14, 700, tone));
    return row;
}

} // namespace

// A UI passed in is used as it is, otherwise the widget-based one is created with this screen as
// its context. The model receives a plain pointer to it, so m_ui must outlive the model.
MarketplaceHomeSectionsScreen::MarketplaceHomeSectionsScreen(QWidget *parent, std::unique_ptr<MarketplaceHomeSectionsUi> ui)
    : AdaptiveAdminScaffold(parent), m_ui(ui ? std::move(ui) : std::unique_ptr<MarketplaceHomeSectionsUi>(new SectionsWidgetUi(this)))
{
    setObjectName(QStringLiteral("marketplace-home-sections-screen"));
    m_model = new MarketplaceHomeSectionsModel(m_ui.get(), this);
    QPointer<MarketplaceHomeSectionsScreen> self(this);
    m_model->setShownCheck([self] { return !self.isNull(); });

    AppIconButton *refresh = kitBarIcon(LineIcon::refresh, QStringLiteral("Refresh sections"),
                                        QStringLiteral("home-sections-refresh"));
    // No busy check is needed here, since render() disables this button while the model is busy.
    // The keyboard shortcuts below bypass the button and so have to check for themselves.
    refresh->setOnPressed([this] { runDetached(m_model->load(), "home sections: refresh"); });
    m_refresh = refresh;
    setAppBar(kitBackBar(QStringLiteral("Homepage sections"), {refresh}));
    kitAddRefreshShortcuts(this, [this] {
        if (!m_model->isBusy())
            runDetached(m_model->load(), "home sections: refresh");
    });

    m_scroll = kitPageScroll(QStringLiteral("home-sections-scroll"));
    setBody(m_scroll);

    // Queued on purpose: render() replaces the page content, including the button whose handler
    // may have caused the change. Going through the event loop lets that handler return before its
    // widget is replaced.
    connect(m_model, &MarketplaceHomeSectionsModel::changed, this, &MarketplaceHomeSectionsScreen::render, Qt::QueuedConnection);
    kitOnPaletteChange(this, [this] { render(); });
    // Draws the page before loading starts, so it has content from the first moment. The refresh
    // button and the scroll area must already be set, because render() uses both.
    render();
    runDetached(m_model->load(), "home sections: load");
}

MarketplaceHomeSectionsScreen::~MarketplaceHomeSectionsScreen()
{
    // The model is a child object and would otherwise be deleted by the QObject base, after m_ui
    // had already been destroyed. Deleting it here keeps the UI alive for as long as the model can
    // call it. Qt removes it from the child list, so it is not deleted twice.
    delete m_model;
}

// Builds the panel for one section and passes its drag handle back through handleOut, which must
// not be null. The index must be valid in the model's current list. The handlers hold a copy of
// the section and this index, so they describe the list as it was when the row was drawn.
QWidget *MarketplaceHomeSectionsScreen::sectionRow(int index, QWidget **handleOut)
{
    const MarketplaceHomeSection section = m_model->sections().at(index);
    const bool busy = m_model->isBusy();
    QPointer<MarketplaceHomeSectionsModel> model(m_model);

    auto *inner = new QWidget;
    auto *lines = kitColumnLayout(inner, 8);
    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    auto *position = new OnboardingBadge(QString::number(index + 1));
    position->setObjectName(QStringLiteral("section-position"));
    top->addWidget(position, 0, Qt::AlignVCenter);
    QLabel *title = kitWrappedText(section.title, 15, 800, QColor::fromRgba(AppColors::textDark));
    title->setObjectName(QStringLiteral("section-title"));
    top->addWidget(title, 1);

    auto *actions = new AppIconButton(LineIcons::icon(LineIcon::moreVertical, QColor::fromRgba(AppColors::textDark), 20),
                                      QStringLiteral("Section actions"));
    actions->setObjectName(QStringLiteral("section-actions"));
    // A row drawn while the model is busy gets no handler. The check inside the handler is still
    // needed, because redraws are queued and an old row can be pressed after the model has become
    // busy.
    if (!busy) {
        actions->setOnPressed([this, model, section, actions] {
            if (!model || model->isBusy())
                return;
            // The menu belongs to the screen and not to the row, so a redraw that replaces the
            // rows does not take an open menu with it. A new menu is built for each press and
            // deletes itself on closing, otherwise they would pile up on the screen.
            auto *menu = new QMenu(this);
            menu->setObjectName(QStringLiteral("section-menu"));
            menu->setAttribute(Qt::WA_DeleteOnClose);
            // Adds one entry whose value serves both as its data and as the end of its object
            // name, so "edit" becomes section-action-edit. The handler is tied to the menu and is
            // disconnected with it.
            const auto add = [menu](const QString &value, QWidget *row, std::function<void()> run) {
                auto *action = new QWidgetAction(menu);
                action->setObjectName(QStringLiteral("section-action-") + value);
                action->setDefaultWidget(row);
                action->setData(value);
                QObject::connect(action, &QAction::triggered, menu, std::move(run));
                menu->addAction(action);
            };
            add(QStringLiteral("edit"), sectionActionRow(LineIcon::edit, QStringLiteral("Edit section"), QColor::fromRgba(AppColors::textDark)),
                [model, section] {
                    if (model)
                        runDetached(model->edit(section), "home sections: edit");
                });
            add(QStringLiteral("order"), sectionActionRow(LineIcon::table, QStringLiteral("Brand order"), QColor::fromRgba(AppColors::textDark)),
                [model, section] {
                    if (model)
                        runDetached(model->openBrandOrder(section), "home sections: brand order");
                });
            add(QStringLiteral("visibility"),
                sectionActionRow(section.isActive ? LineIcon::eyeOff : LineIcon::eye,
                                 section.isActive ? QStringLiteral("Hide section") : QStringLiteral("Show section"),
                                 QColor::fromRgba(AppColors::textDark)),
                [model, section] {
                    if (model)
                        runDetached(model->toggleVisibility(section), "home sections: visibility");
                });
            menu->addSeparator();
            add(QStringLiteral("delete"), sectionActionRow(LineIcon::close, QStringLiteral("Delete section"), kSectionsRed), [model, section] {
                if (model)
                    runDetached(model->deleteSection(section), "home sections: delete");
            });
            // Opens with its corner at the button's lower left. popup() returns at once, so the
            // chosen action runs later from the event loop.
            menu->popup(actions->mapToGlobal(QPoint(0, actions->height())));
        });
    }
    top->addWidget(actions, 0, Qt::AlignVCenter);
    auto *handle = new DragHandle(QStringLiteral("Reorder ") + section.title);
    handle->setObjectName(QStringLiteral("section-handle"));
    handle->setEnabled(!busy);
    if (!busy) {
        // Shows the handle's own actions as its context menu, which offers reordering without a
        // drag. The first row gets no Move up and the last no Move down.
        handle->setContextMenuPolicy(Qt::ActionsContextMenu);
        const int count = int(m_model->sections().size());
        if (index > 0) {
            auto *up = new QAction(QStringLiteral("Move up"), handle);
            connect(up, &QAction::triggered, this, [model, index] {
                if (model)
                    runDetached(model->reorder(index, index - 1), "home sections: move");
            });
            handle->addAction(up);
        }
        if (index + 1 < count) {
            auto *down = new QAction(QStringLiteral("Move down"), handle);
            connect(down, &QAction::triggered, this, [model, index] {
                // The target is a gap between rows, counted while the moved row is still in its
                // place. For A B C, moving A down means 0 to 2, the gap after B. Index + 1 would
                // be the gap right after A itself and would change nothing. Moving up needs no
                // such allowance.
                if (model)
                    runDetached(model->reorder(index, index + 2), "home sections: move");
            });
            handle->addAction(down);
        }
    }
    top->addWidget(handle, 0, Qt::AlignVCenter);
    lines->addLayout(top);

    auto *badges = new QWidget;
    auto *flow = new FlowLayout(6, 6, badges);
    flow->setContentsMargins(0, 0, 0, 0);
    // The first badge gives the section's visibility, and the business type badges follow it. The
    // flow layout wraps them onto further lines when the row is narrow.
    flow->addWidget(new OnboardingBadge(section.isActive ? QStringLiteral("Visible") : QStringLiteral("Hidden"),
                                        section.isActive ? kSectionsGreen : kSectionsGrey));
    for (const QString &label : m_model->typeBadges(section))
        flow->addWidget(new OnboardingBadge(label, kSectionsGrey));
    lines->addWidget(badges);

    auto *panel = new OnboardingPanel(inner);
    panel->setObjectName(QStringLiteral("section-row-") + section.id);
    *handleOut = handle;
    return panel;
}

// Rebuilds the whole page from the model and swaps it in at the end. The widgets keep no state of
// their own, so anything that must survive a redraw has to live in the model. Press handlers are
// attached only when their action is allowed at the time of drawing.
void MarketplaceHomeSectionsScreen::render()
{
    const bool busy = m_model->isBusy();
    m_refresh->setEnabled(!busy);
    QPointer<MarketplaceHomeSectionsModel> model(m_model);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(dashboardMatchedContentPadding(this));
    column->setSpacing(12);

    auto *defaults = new AppOutlinedButton(QStringLiteral("Default sections"));
    defaults->setObjectName(QStringLiteral("home-sections-defaults"));
    kitAccentIcon(defaults, LineIcon::dashboard, 18);
    auto *add = new AppElevatedButton(QStringLiteral("Add section"));
    add->setObjectName(QStringLiteral("home-sections-add"));
    add->setIcon(LineIcons::icon(LineIcon::add, Qt::white, 18));
    auto *types = new AppOutlinedButton(QStringLiteral("Business types"));
    types->setObjectName(QStringLiteral("home-sections-types"));
    kitAccentIcon(types, LineIcon::category, 18);
    if (!busy) {
        defaults->setOnPressed([model] {
            if (model)
                runDetached(model->openDefaults(), "home sections: defaults");
        });
        types->setOnPressed([model] {
            if (model)
                runDetached(model->openBusinessTypes(), "home sections: business types");
        });
    }
    // Adding also waits for a loaded list. The two buttons above only open other pages, so they
    // remain usable when loading this list has failed.
    if (!busy && m_model->isLoaded())
        add->setOnPressed([model] {
            // No section means add: the model gets an empty optional, and the editor opens blank
            // under the title for adding.
            if (model)
                runDetached(model->edit(std::nullopt), "home sections: add");
        });
    auto *sectionsBadge = new OnboardingBadge(m_model->sectionsBadge(), kSectionsGrey);
    sectionsBadge->setObjectName(QStringLiteral("home-sections-count"));
    auto *visibleBadge = new OnboardingBadge(m_model->visibleBadge(), kSectionsGreen);
    visibleBadge->setObjectName(QStringLiteral("home-sections-visible"));
    column->addWidget(new MarketingHeader(QStringLiteral("Your marketplace homepage"),
                                          QStringLiteral("Group businesses into sections customers can explore."), LineIcon::dashboard,
                                          {defaults, add, types, sectionsBadge, visibleBadge}));

    // The error is shown above the rest and does not replace it, so sections from an earlier
    // successful load remain visible below the message.
    if (m_model->errorText()) {
        auto *error = new OnboardingNotice(*m_model->errorText(), true);
        error->setObjectName(QStringLiteral("home-sections-error"));
        column->addWidget(error);
        auto *retry = new AppOutlinedButton(QStringLiteral("Retry"));
        retry->setObjectName(QStringLiteral("home-sections-retry"));
        if (!busy)
            retry->setOnPressed([model] {
                if (model)
                    runDetached(model->load(), "home sections: retry");
            });
        column->addWidget(retry, 0, Qt::AlignLeft);
    }
    // The bar's slot is kept while idle so the page does not jump.
    auto *progress = new QProgressBar;
    progress->setObjectName(QStringLiteral("home-sections-progress"));
    // A range of 0 to 0 makes the bar run as an endless busy indicator. The idle range of 0 to 1
    // stops the animation.
    progress->setRange(0, busy ? 0 : 1);
    progress->setTextVisible(false);
    progress->setFixedHeight(2);
    if (!busy) {
        QSizePolicy keep = progress->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        progress->setSizePolicy(keep);
        progress->setVisible(false);
    }
    column->addWidget(progress);
    // Placeholders appear only until the first load succeeds. Later reloads keep showing the
    // existing sections under the progress bar.
    if (busy && !m_model->isLoaded()) {
        column->addWidget(AppSkeleton::block(100));
        column->addWidget(AppSkeleton::block(100));
    }

    // An empty text means there is nothing to report, and the whole panel is left out.
    const QString untyped = m_model->untypedNotice();
    if (!untyped.isEmpty()) {
        auto *inner = new QWidget;
        auto *lines = kitColumnLayout(inner, 6);
        QLabel *count = kitWrappedText(untyped, 14, 800, QColor::fromRgba(AppColors::textDark));
        count->setObjectName(QStringLiteral("home-sections-untyped"));
        lines->addWidget(count);
        lines->addWidget(kitWrappedText(
            QStringLiteral("Add a type in Manage brands to include them in custom sections. Default sections can include untyped businesses."), 12,
            600, kSectionsGrey));
        auto *manage = new AppTextButton(QStringLiteral("Manage brands"));
        manage->setObjectName(QStringLiteral("home-sections-manage-brands"));
        kitAccentIcon(manage, LineIcon::storefront, 18);
        if (!busy)
            manage->setOnPressed([model] {
                if (model)
                    runDetached(model->openBrandManagement(), "home sections: brands");
            });
        lines->addWidget(manage, 0, Qt::AlignLeft);
        column->addWidget(new OnboardingPanel(inner, true));
    }

    if (m_model->isLoaded()) {
        column->addWidget(kitWrappedText(QStringLiteral("Drag to reorder custom sections. Hidden sections remain available to edit."), 13, 600,
                                         kSectionsGrey));
        // Looked at only after a load, so a list that has not arrived yet is not presented as an
        // empty homepage.
        if (m_model->sections().isEmpty()) {
            auto *inner = new QWidget;
            auto *lines = new QVBoxLayout(inner);
            lines->setAlignment(Qt::AlignHCenter);
            lines->addWidget(kitAccentIconView(LineIcon::dashboard, 36), 0, Qt::AlignHCenter);
            QLabel *heading = kitWrappedText(QStringLiteral("Create your first section"), 16, 900, QColor::fromRgba(AppColors::textDark));
            heading->setAlignment(Qt::AlignHCenter);
            lines->addWidget(heading);
            QLabel *line = kitWrappedText(QStringLiteral("Choose a heading and the business types to include."), 13, 600, kSectionsGrey);
            line->setAlignment(Qt::AlignHCenter);
            lines->addWidget(line);
            auto *empty = new OnboardingPanel(inner);
            empty->setObjectName(QStringLiteral("home-sections-empty"));
            column->addWidget(empty);
        } else {
            auto *list = new HandleDragColumn(10);
            list->setObjectName(QStringLiteral("home-sections-list"));
            // The two lists run in parallel: the handle at a position drags the row at the same
            // position, so they must be filled together and in model order.
            QList<QWidget *> rows;
            QList<QWidget *> handles;
            for (int i = 0; i < m_model->sections().size(); ++i) {
                QWidget *handle = nullptr;
                rows.append(sectionRow(i, &handle));
                handles.append(handle);
            }
            list->setRows(rows, handles);
            list->setDragEnabled(!busy);
            // The drop position is passed on unchanged and so follows the same gap counting as
            // Move up and Move down.
            list->setOnDrop([model](int from, int dropRow) {
                if (model)
                    runDetached(model->reorder(from, dropRow), "home sections: drop");
            });
            column->addWidget(list);
        }
    }
    // Takes up the spare height, so a short page stays at the top.
    column->addStretch(1);

    kitReplaceScrollContent(m_scroll, m_content, content, false);
}
