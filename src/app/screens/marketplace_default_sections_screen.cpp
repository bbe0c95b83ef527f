/*
 * Shows the default groups of the marketplace homepage as cards that can be edited, shown or
 * hidden, and reordered. The state lives in the model: handlers on the page call its load, edit,
 * toggle or reorder, and its changed signal queues a render() that rebuilds the page from that
 * state. The model is given a UI object through which it can open the editor dialog, receive the
 * settings saved there and show a success message. While the model is busy, the page is built with
 * its controls switched off.
 */
#include "screens/marketplace_default_sections_screen.h"

#include "navigation/app_navigator.h"
#include "screen_models/marketplace_home/marketplace_default_sections_model.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/app_back_button.h"
#include "widgets/app_feedback.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_skeleton.h"
#include "widgets/delivery_skeleton.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/flow_layout.h"
#include "widgets/handle_drag_column.h"
#include "widgets/kit/kit_back_bar.h"
#include "widgets/kit/kit_dialog.h"
#include "widgets/kit/kit_refresh.h"
#include "widgets/kit/kit_scroll.h"
#include "widgets/kit/kit_text.h"
#include "widgets/line_icons.h"
#include "widgets/onboarding_form_dialog.h"
#include "widgets/onboarding_panel.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace {

const QColor kDefaultsGrey = AppColors::of(AppColors::textMuted);
const QColor kDefaultsGreen = AppColors::of(AppColors::success);

LineIcon defaultsIcon(MarketplaceDefaultSectionType type)
{
    switch (type) {
    case MarketplaceDefaultSectionType::all:
        return LineIcon::storefront;
    case MarketplaceDefaultSectionType::top:
        return LineIcon::trendingUp;
    case MarketplaceDefaultSectionType::newest:
        return LineIcon::star;
    case MarketplaceDefaultSectionType::nearby:
        return LineIcon::myLocation;
    }
    // Reached only by a value outside the four cases. With no default label in the switch, a
    // compiler can still warn when a new type is added without an icon.
    return LineIcon::storefront;
}

// Controls go under the heading on narrow lists and with large text.
bool defaultsStackControls(int listWidth)
{
    // A list 631 wide leaves 599 and stacks, while 632 leaves 600 and keeps the controls beside
    // the heading. Text is tested on its own: when size 14 scales to more than 20, the controls
    // stack at any width.
    return listWidth - 32 < 600 || AppTypography::scaledTextSize(14) > 20;
}

// The heading and brand limit of one default section.
class DefaultSectionEditor : public OnboardingFormDialog
{
public:
    // The editor works on its own model, a child of the dialog, which gets a copy of the section.
    // Edits go from the fields to that model, and its changed signal comes back through refresh().
    DefaultSectionEditor(MarketplaceDefaultSection section, MarketplaceHomeSectionsService service)
        : OnboardingFormDialog(optionsFor(section), new QWidget),
          m_model(new DefaultSectionEditorModel(section, std::move(service), this))
    {
        setObjectName(QStringLiteral("default-section-editor"));
        QPointer<DefaultSectionEditor> self(this);
        // Lets the model ask whether the dialog still exists, for example when a save finishes
        // after the dialog has been destroyed.
        m_model->setShownCheck([self] { return !self.isNull(); });
        auto *column = new QVBoxLayout(body());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(14);
        m_title = new QLineEdit(m_model->title());
        m_title->setObjectName(QStringLiteral("default-section-heading"));
        m_title->setMaxLength(120);
        connect(m_title, &QLineEdit::textEdited, m_model, &DefaultSectionEditorModel::setTitle);
        m_titleField = new OnboardingField(onboardingInputDecoration(QStringLiteral("Section heading"), LineIcon::label), m_title);
        column->addWidget(m_titleField);
        // Sections without a limit get no field at all, so m_limit and m_limitField stay null for
        // them.
        if (m_model->hasLimit()) {
            m_limit = new QLineEdit(m_model->limit());
            m_limit->setObjectName(QStringLiteral("default-section-limit"));
            m_limit->setInputMethodHints(Qt::ImhDigitsOnly);
            // The rule takes whole numbers only, so the field refuses anything else.
            m_limit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), m_limit));
            // The validator still lets through an empty text, 0 and numbers up to 999, so the
            // field alone does not keep the range named in its helper text. An error the model
            // finds in the text is shown by refresh().
            connect(m_limit, &QLineEdit::textEdited, m_model, &DefaultSectionEditorModel::setLimit);
            m_limitField = new OnboardingField(
                onboardingInputDecoration(QStringLiteral("Maximum brands"), LineIcon::storefront,
                                          {.helper = QString::fromUtf8("1\u2013100 brands \u00B7 default 10")}),
                m_limit);
            column->addWidget(m_limitField);
        }
        column->addWidget(new OnboardingNotice(marketplaceDefaultSectionInfo(section.type).description));
        connect(m_model, &DefaultSectionEditorModel::changed, this, &DefaultSectionEditor::refresh);
        setOnPrimary(AppButtonAsyncAction([this]() -> QCoro::Task<void> { return save(); }));
        setOnSecondary([this] { reject(); });
        // Called once by hand, because no changed signal has arrived yet and the fields need their
        // first state.
        refresh();
    }

    // Empty until a save succeeds. openEditor() reads it after the dialog has closed as accepted.
    std::optional<MarketplaceDefaultSettings> saved;

private:
    // Static because it runs while the base class is being constructed, before the members of this
    // class exist.
    static OnboardingFormDialogOptions optionsFor(const MarketplaceDefaultSection &section)
    {
        OnboardingFormDialogOptions options;
        options.title = marketplaceDefaultSectionInfo(section.type).label;
        options.subtitle = QStringLiteral("Customize this section for your customers.");
        options.icon = defaultsIcon(section.type);
        options.primaryLabel = QStringLiteral("Save changes");
        options.maxWidth = 480;
        return options;
    }

    // Copies the errors and the busy flag from the model to the widgets. The texts are not written
    // back, so a title or limit the model changed by itself would not appear in its field.
    void refresh()
    {
        m_titleField->setErrorText(m_model->titleError());
        if (m_limitField)
            m_limitField->setErrorText(m_model->limitError());
        setSaving(m_model->isBusy());
        m_title->setReadOnly(m_model->isBusy());
        if (m_limit)
            m_limit->setReadOnly(m_model->isBusy());
        setErrorText(m_model->errorText());
    }

    // Closes the dialog only when the model returns settings. An empty result leaves it open with
    // the typed text still in place.
    QCoro::Task<void> save()
    {
        QPointer<DefaultSectionEditor> self(this);
        QCoro::Task<std::optional<MarketplaceDefaultSettings>> saving = m_model->save();
        const std::optional<MarketplaceDefaultSettings> result = co_await std::move(saving);
        // The dialog may be destroyed during the wait, so self has to be tested before any member
        // is touched.
        if (!self || !result)
            co_return;
        // Must be set before done(), since whoever waits for the dialog result reads it next.
        saved = result;
        done(Accepted);
    }

    DefaultSectionEditorModel *m_model;
    QLineEdit *m_title = nullptr;
    // Null, like m_limitField, when the section has no brand limit; test it before use.
    QLineEdit *m_limit = nullptr;
    OnboardingField *m_titleField = nullptr;
    OnboardingField *m_limitField = nullptr;
};

// The model's link to the widgets: it opens the editor and shows messages, so the model needs no
// widget of its own. The screen owns it and the model holds a plain pointer to it, so it has to
// outlive the model.
class DefaultSectionsWidgetUi : public MarketplaceDefaultSectionsUi
{
public:
    explicit DefaultSectionsWidgetUi(QWidget *context)
        : m_context(context)
    {
    }
    QCoro::Task<std::optional<MarketplaceDefaultSettings>> openEditor(MarketplaceDefaultSection section,
                                                                      MarketplaceHomeSectionsService service) override
    {
        QPointer<DefaultSectionEditor> dialog(new DefaultSectionEditor(std::move(section), std::move(service)));
        QCoro::Task<std::optional<int>> waiting = kitDialogResult(dialog, m_context ? AppNavigator::of(m_context) : nullptr);
        const std::optional<int> result = co_await std::move(waiting);
        // Covers three endings: no result, a result other than accepted, and a dialog that is
        // already gone. Each gives an empty value, which means that nothing was saved.
        if (result != AppDialog::Accepted || !dialog)
            co_return std::nullopt;
        co_return std::optional<MarketplaceDefaultSettings>(dialog->saved);
    }
    void showSuccess(QString message) override
    {
        if (m_context)
            AppFeedback::showSuccess(m_context, message);
    }

private:
    QPointer<QWidget> m_context;
};

} // namespace

// The scroll area has to exist before the first render(), which measures its viewport. That first
// call draws the page before the load is started.
MarketplaceDefaultSectionsScreen::MarketplaceDefaultSectionsScreen(QWidget *parent)
    : AdaptiveAdminScaffold(parent), m_ui(std::make_unique<DefaultSectionsWidgetUi>(this))
{
    setObjectName(QStringLiteral("marketplace-default-sections-screen"));
    m_model = new MarketplaceDefaultSectionsModel(m_ui.get(), this);
    QPointer<MarketplaceDefaultSectionsScreen> self(this);
    m_model->setShownCheck([self] { return !self.isNull(); });

    AppIconButton *refresh = kitBarIcon(LineIcon::refresh, QStringLiteral("Refresh default sections"),
                                        QStringLiteral("default-sections-refresh"));
    m_refresh = refresh;
    setAppBar(kitBackBar(QStringLiteral("Default sections"), {refresh}));
    kitAddRefreshShortcuts(this, [this] { runDetached(m_model->load(), "default sections: refresh"); });

    m_scroll = kitPageScroll(QStringLiteral("default-sections-scroll"));
    setBody(m_scroll);

    // Queued because render() replaces the cards, and the change may come from a handler of one of
    // them. The handler returns first, and the page is then rebuilt from the state the model has
    // by that time.
    connect(m_model, &MarketplaceDefaultSectionsModel::changed, this, &MarketplaceDefaultSectionsScreen::render, Qt::QueuedConnection);
    render();
    runDetached(m_model->load(), "default sections: load");
}

MarketplaceDefaultSectionsScreen::~MarketplaceDefaultSectionsScreen()
{
    // Deleted here rather than left to the parent. Members are destroyed before child objects, so
    // the model would otherwise outlive m_ui while still holding a pointer to it.
    delete m_model;
}

void MarketplaceDefaultSectionsScreen::resizeEvent(QResizeEvent *event)
{
    AdaptiveAdminScaffold::resizeEvent(event);
    // Rebuilds only when the new width switches between the stacked and the side-by-side layout.
    // The call is queued so that the content is not replaced in the middle of the resize.
    if (defaultsStackControls(m_scroll->viewport()->width()) != m_stacked)
        QMetaObject::invokeMethod(this, &MarketplaceDefaultSectionsScreen::render, Qt::QueuedConnection);
}

// Builds the card of one section. The settings must be loaded and the index must be in range,
// which holds in the loop of render(). The handlers keep the index, not the section, so a card is
// valid only for the order it was built from; each render() makes new ones.
QWidget *MarketplaceDefaultSectionsScreen::card(int index)
{
    const MarketplaceDefaultSection section = m_model->settings()->sections.at(index);
    const MarketplaceDefaultSectionTypeInfo &info = marketplaceDefaultSectionInfo(section.type);
    const bool busy = m_model->isBusy();
    // The handlers hold a guarded pointer because the destructor deletes the model before the
    // cards, which are child widgets, are destroyed.
    QPointer<MarketplaceDefaultSectionsModel> model(m_model);

    auto *controls = new QWidget;
    auto *controlRow = kitRowLayout(controls, 6);
    auto *edit = new AppIconButton(LineIcons::icon(LineIcon::edit, QColor::fromRgba(AppColors::textDark), 20),
                                   QStringLiteral("Edit ") + info.label);
    edit->setObjectName(QStringLiteral("edit-") + info.code);
    if (!busy)
        edit->setOnPressed([model, index] {
            if (model)
                runDetached(model->edit(index), "default sections: edit");
        });
    controlRow->addWidget(edit);
    auto *toggle = new ActiveTogglePill(section.isActive, [model, index] {
        if (model)
            runDetached(model->toggle(index), "default sections: toggle");
    });
    toggle->setObjectName(QStringLiteral("toggle-") + info.code);
    // The pill gets its handler in any case, so taps are blocked here while busy; the edit button
    // is simply given no handler.
    toggle->setTapEnabled(!busy);
    toggle->setToolTip(section.isActive ? QStringLiteral("Hide section") : QStringLiteral("Show section"));
    toggle->setAccessibleName(QStringLiteral("Show ") + info.label + QStringLiteral(" on homepage"));
    controlRow->addWidget(toggle);
    auto *handle = new DragHandle(QStringLiteral("Reorder ") + info.label);
    handle->setObjectName(QStringLiteral("handle-") + info.code);
    handle->setEnabled(!busy);
    if (!busy) {
        // With this policy Qt shows the actions added to the handle as its context menu, which
        // allows reordering without a drag.
        handle->setContextMenuPolicy(Qt::ActionsContextMenu);
        if (index > 0) {
            auto *up = new QAction(QStringLiteral("Move up"), handle);
            up->setObjectName(QStringLiteral("move-up"));
            connect(up, &QAction::triggered, this, [model, index] {
                if (model)
                    runDetached(model->reorder(index, index - 1), "default sections: move");
            });
            handle->addAction(up);
        }
        // 3 is the last index of the four sections, so the last card gets no "Move down", just as
        // the first gets no "Move up". A fifth section would need this bound changed.
        if (index < 3) {
            auto *down = new QAction(QStringLiteral("Move down"), handle);
            down->setObjectName(QStringLiteral("move-down"));
            connect(down, &QAction::triggered, this, [model, index] {
                // The target is a drop row counted before the dragged row is removed. Moving row 1
                // down passes 3: the gap after row 2, which becomes position 2 once row 1 is taken
                // out. Passing index + 1 would mean the gap right below the row itself and move
                // nothing.
                if (model)
                    runDetached(model->reorder(index, index + 2), "default sections: move");
            });
            handle->addAction(down);
        }
    }
    controlRow->addWidget(handle);

    auto *inner = new QWidget;
    auto *lines = kitColumnLayout(inner, 10);
    if (m_stacked) {
        lines->addWidget(new OnboardingHeading(defaultsIcon(section.type), section.title, info.description));
        lines->addWidget(controls, 0, Qt::AlignRight);
    } else {
        lines->addWidget(new OnboardingHeading(defaultsIcon(section.type), section.title, info.description, controls));
    }
    auto *badges = new QWidget;
    auto *flow = new FlowLayout(6, 6, badges);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(new OnboardingBadge(section.isActive ? QStringLiteral("Visible") : QStringLiteral("Hidden"),
                                        section.isActive ? kDefaultsGreen : kDefaultsGrey));
    // The limit is optional: a value of 10 gives "Up to 10 brands", and an empty one gives "No
    // brand limit".
    flow->addWidget(new OnboardingBadge(section.brandLimit ? QStringLiteral("Up to %1 brands").arg(*section.brandLimit)
                                                           : QStringLiteral("No brand limit"),
                                        kDefaultsGrey));
    if (section.windowDays)
        flow->addWidget(new OnboardingBadge(QStringLiteral("Last %1 days").arg(*section.windowDays), kDefaultsGrey));
    if (section.requiresLocation)
        flow->addWidget(new OnboardingBadge(QStringLiteral("Needs delivery location"), kDefaultsGrey));
    lines->addWidget(badges);
    auto *panel = new OnboardingPanel(inner);
    panel->setObjectName(QStringLiteral("default-card-") + info.code);
    // Hands the handle to render() along with the card, since the function can return only the
    // panel. It is stored as a QObject pointer and has to be read back as one.
    panel->setProperty("handle", QVariant::fromValue<QObject *>(handle));
    return panel;
}

// Builds the whole page anew from the model and then swaps it into the scroll area. Nothing in the
// old content is updated in place, so any state a widget should keep must live in the model or be
// carried over here, as the scroll position is.
void MarketplaceDefaultSectionsScreen::render()
{
    const bool busy = m_model->isBusy();
    const auto &settings = m_model->settings();
    m_refresh->setEnabled(!busy);
    // Has to be set before the cards are built, because card() reads it to choose the layout.
    // resizeEvent() later compares against it.
    m_stacked = defaultsStackControls(m_scroll->viewport()->width());
    QPointer<MarketplaceDefaultSectionsModel> model(m_model);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(dashboardMatchedContentPadding(this));
    column->setSpacing(12);

    auto *headInner = new QWidget;
    auto *headLines = kitColumnLayout(headInner, 10);
    headLines->addWidget(new OnboardingHeading(LineIcon::dashboard, QStringLiteral("Discover more businesses"),
                                               QStringLiteral("Choose ready-made groups for your marketplace homepage.")));
    auto *badge = new OnboardingBadge(m_model->visibleBadge(), kDefaultsGreen);
    badge->setObjectName(QStringLiteral("default-sections-visible"));
    auto *badgeRow = new QHBoxLayout;
    // Until settings have arrived, the badge is wrapped in a skeleton instead of being shown as a
    // real count.
    badgeRow->addWidget(settings ? static_cast<QWidget *>(badge) : new DeliverySkeleton(badge));
    badgeRow->addStretch(1);
    headLines->addLayout(badgeRow);
    column->addWidget(new OnboardingPanel(headInner));
    column->addWidget(kitWrappedText(QStringLiteral("Drag to set the order above your custom sections. Empty groups are hidden automatically."),
                                     13, 600, kDefaultsGrey));

    // The error does not replace the list: sections loaded earlier are still drawn below it.
    if (m_model->errorText()) {
        auto *error = new OnboardingNotice(*m_model->errorText(), true);
        error->setObjectName(QStringLiteral("default-sections-error"));
        column->addWidget(error);
        auto *retry = new AppOutlinedButton(QStringLiteral("Retry"));
        retry->setObjectName(QStringLiteral("default-sections-retry"));
        if (!busy)
            retry->setOnPressed([model] {
                if (model)
                    runDetached(model->load(), "default sections: retry");
            });
        column->addWidget(retry, 0, Qt::AlignLeft);
    }
    // A reload or change with sections on screen shows a thin bar above them, and a first load
    // shows four placeholder blocks. When idle without settings, neither appears.
    if (busy && settings) {
        auto *bar = new QProgressBar;
        // Equal minimum and maximum make Qt draw a moving busy indicator instead of a percentage.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(3);
        column->addWidget(bar);
    } else if (busy) {
        for (int i = 0; i < 4; ++i)
            column->addWidget(AppSkeleton::block(125));
    }
    if (settings) {
        auto *list = new HandleDragColumn(10);
        list->setObjectName(QStringLiteral("default-sections-list"));
        QList<QWidget *> rows;
        QList<QWidget *> handles;
        for (int i = 0; i < settings->sections.size(); ++i) {
            QWidget *row = card(i);
            rows.append(row);
            handles.append(qobject_cast<QWidget *>(row->property("handle").value<QObject *>()));
        }
        // Rows and handles are matched by position, so both lists must be filled in the same order
        // and have the same length.
        list->setRows(rows, handles);
        list->setDragEnabled(!busy);
        // Drops use the same row counting as the menu moves: dragging the first card below the
        // second reports 0 and 2.
        list->setOnDrop([model](int from, int dropRow) {
            if (model)
                runDetached(model->reorder(from, dropRow), "default sections: drop");
        });
        column->addWidget(list);
        column->addWidget(new OnboardingNotice(QString::fromUtf8(
            "Nearby brands uses the customer\u2019s delivery location. Delivery availability still follows each branch\u2019s coverage settings.")));
    }
    column->addStretch(1);

    // Read before the swap, because setWidget() sets the scroll bars back to zero.
    const int scrollValue = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    // Takes the old content out first, since setWidget() would delete it at once. It goes through
    // deleteLater() instead, so events still being handled by its widgets can finish.
    m_scroll->takeWidget();
    m_scroll->setWidget(content);
    m_scroll->verticalScrollBar()->setValue(scrollValue);
}
