/*
 * Shows the saved notification presets as cards and starts the actions on them. The model holds
 * the list, the access right and the busy state; refresh() runs on its changed signal and on
 * session changes, and rebuilds the cards only when their content differs. Card buttons pass their
 * preset to the model's action() or edit(), except the delivery history, which opens directly. The
 * screen also gives itself to the model and has the functions that ask for a send mode, confirm a
 * delete, open the editor and report success.
 */
#include "screens/notification_presets_screen.h"

#include "navigation/page_factories.h"
#include "screens/notification_presets/preset_dialogs.h"
#include "screens/top_customer_campaigns/campaign_parts.h"
#include "services/admin_session.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/app_feedback.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/flow_layout.h"
#include "widgets/kit/kit_refresh.h"
#include "widgets/kit/kit_text.h"
#include "widgets/line_icons.h"
#include "widgets/marketing/marketing_ui.h"
#include "widgets/onboarding_panel.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>

#include <algorithm>

namespace {

// The engagement card, down in the widgets, opens this page without including it.
[[maybe_unused]] const bool g_notificationPresetsPageRegistered = [] {
    // This runs while statics are initialised, before main(). Only the factory is stored then; the
    // screen is created when the factory is called, so no widget exists before the application
    // object does. The returned true merely gives the variable a value.
    PageFactories::setNotificationPresetsPage([]() -> QWidget * { return new NotificationPresetsScreen; });
    return true;
}();

QString presetsMember(const bj::object &preset, std::string_view key)
{
    // A missing key and a null value both give an empty string, so callers need no check of their
    // own.
    const auto it = preset.find(key);
    return it == preset.end() || it->value().is_null() ? QString() : jsonread::text(&it->value());
}

bool presetsScheduleOn(const bj::object &preset)
{
    // Strict on purpose of the label it feeds: only an object whose enabled member is the boolean
    // true counts as on. A missing schedule, a missing member, the number 1 or the text "true" all
    // give false.
    const bj::value *schedule = preset.if_contains("schedule");
    if (!schedule || !schedule->is_object())
        return false;
    const bj::value *enabled = schedule->get_object().if_contains("enabled");
    return enabled && enabled->is_bool() && enabled->get_bool();
}

QCoro::Task<void> presetsReload(QPointer<NotificationPresetsModel> model)
{
    // The pointer is null once the model is destroyed, which can happen while an editor is still
    // open. The reload then ends without doing anything.
    if (!model)
        co_return;
    QCoro::Task<void> load = model->load();
    co_await std::move(load);
}

} // namespace

NotificationPresetsScreen::NotificationPresetsScreen(QWidget *parent)
    : AdaptiveAdminScaffold(parent), m_model(new NotificationPresetsModel(this, this))
{
    setObjectName(QStringLiteral("notification-presets-screen"));
    m_refreshButton = new AppIconButton(LineIcons::icon(LineIcon::refresh, QColor::fromRgba(AppColors::textDark), 22),
                                        QStringLiteral("Refresh"));
    m_refreshButton->setObjectName(QStringLiteral("presets-refresh"));
    CampaignParts::setUpPage(this, QStringLiteral("Notification presets"), {m_refreshButton});
    setMaxContentWidths(1000, 1000);
    kitAddRefreshShortcuts(this, [this] { runDetached(m_model->load(), "presets: refresh"); });

    // The signed-out note and the scroll area are siblings on this page, and refresh() shows
    // exactly one of them.
    auto *page = new QWidget;
    auto *pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    m_signedOut = kitWrappedText(QStringLiteral("Sign in as a tenant owner or manager."), 15, 700, AppColors::of(AppColors::textSecondary));
    m_signedOut->setObjectName(QStringLiteral("presets-signed-out"));
    m_signedOut->setAlignment(Qt::AlignCenter);
    pageColumn->addWidget(m_signedOut);

    m_content = new QWidget;
    auto *column = new QVBoxLayout(m_content);
    // The padding is chosen once, while the screen is built; refresh() does not look at it again.
    column->setContentsMargins(isTablet(this) ? dashboardMatchedContentPadding(this) : QMargins(16, 14, 16, 28));
    column->setSpacing(12);
    m_create = new AppElevatedButton(QStringLiteral("Create preset"));
    m_create->setObjectName(QStringLiteral("presets-create"));
    m_create->setIcon(LineIcons::icon(LineIcon::add, QColor::fromRgba(AppColors::textDark), 18));
    m_header = new MarketingHeader(QStringLiteral("Saved presets"), m_model->headerSubtitle(), LineIcon::label, {m_create});
    column->addWidget(m_header);
    m_error = new OnboardingNotice(QString(), true);
    m_error->setObjectName(QStringLiteral("presets-error"));
    column->addWidget(m_error);
    m_loading = new OnboardingSkeleton;
    column->addWidget(m_loading);
    m_empty = new OnboardingNotice(QStringLiteral("Create a reusable message to send manually or on a schedule."));
    m_empty->setObjectName(QStringLiteral("presets-empty"));
    column->addWidget(m_empty);
    // The cards have a layout of their own, so refresh() can empty it without touching the header
    // and notices above or the stretch below.
    m_cards = new QVBoxLayout;
    m_cards->setSpacing(12);
    column->addLayout(m_cards);
    // Takes up the spare height, so a few cards stay at the top instead of spreading over the
    // page.
    column->addStretch(1);
    auto *scroll = m_scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(m_content);
    // This must come after setWidget(), because QScrollArea turns the background fill of its
    // widget on when it takes it over. Set earlier, it would be undone and the content would cover
    // the page's background.
    m_content->setAutoFillBackground(false);
    pageColumn->addWidget(scroll, 1);
    setBody(page);

    connect(m_model, &NotificationPresetsModel::changed, this, &NotificationPresetsScreen::refresh);
    // The right to see this page can change with the session while the model reports nothing, so
    // both signals lead to the same refresh().
    connect(&AdminSession::instance(), &AdminSession::sessionChanged, this, &NotificationPresetsScreen::refresh);
    m_model->start();
    refresh();
}

NotificationPresetsScreen::~NotificationPresetsScreen()
{
    // The model is a QObject child and is deleted only in the base destructor, when this class's
    // own part is already gone. Disposing of it here happens while the screen is still whole.
    m_model->dispose();
}

QWidget *NotificationPresetsScreen::card(const QString &presetId) const
{
    // Relies on the object name that buildCard() gives the panel. The result is null when no card
    // has that id.
    return m_content->findChild<QWidget *>(QStringLiteral("preset-card-") + presetId);
}

// Brings the page in line with the model. The header, buttons and notices are set on each call as
// that costs little; the cards are rebuilt only if the presets or their busy state changed.
void NotificationPresetsScreen::refresh()
{
    const bool allowed = m_model->isAllowed();
    m_signedOut->setVisible(!allowed);
    m_scroll->setVisible(allowed);
    if (!allowed) {
        m_refreshButton->clearAction();
        return;
    }
    const bool loading = m_model->isLoading();
    // Taking the action away keeps the button from starting a second load during the first. The
    // refresh() after loading gives it back.
    if (loading)
        m_refreshButton->clearAction();
    else
        m_refreshButton->setOnPressed([this] { runDetached(m_model->load(), "presets: refresh"); });
    m_header->setContent({QStringLiteral("Saved presets"), m_model->headerSubtitle(), LineIcon::label});
    if (m_model->canCreate())
        m_create->setOnPressed([this] { runDetached(m_model->edit(), "presets: create"); });
    else
        m_create->clearAction();
    m_error->setVisible(m_model->error().has_value());
    if (m_model->error())
        m_error->setText(*m_model->error());
    // The skeleton is for the first load only; later reloads leave the cards in place. The empty
    // note waits for hasLoaded(), so it does not flash up before the list is known.
    m_loading->setVisible(loading && !m_model->hasLoaded());
    m_empty->setVisible(m_model->hasLoaded() && m_model->presets().isEmpty());

    // Being busy is not part of the preset's own data, yet it decides which buttons work. It is
    // therefore collected and compared separately: if the presets are equal but one id has become
    // busy, the sets differ and the cards are rebuilt with its buttons off.
    QSet<QString> busy;
    for (const bj::object &preset : m_model->presets()) {
        const QString id = notification_presets::idOf(preset);
        if (m_model->isBusy(id))
            busy.insert(id);
    }
    const QList<bj::object> &presets = m_model->presets();
    if (std::equal(presets.begin(), presets.end(), m_shownPresets.begin(), m_shownPresets.end()) && busy == m_shownBusy)
        return;
    // What is on screen is remembered before the rebuild, as the next call compares against it.
    // The loop below also builds from this copy.
    m_shownPresets = m_model->presets();
    m_shownBusy = busy;
    while (QLayoutItem *item = m_cards->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // deleteLater() leaves the card alive until control is back in the event loop, so it
            // is hidden at once to keep it from showing beside its replacement. Deleting it
            // directly would be risky, because this call may come from a click on one of its own
            // buttons.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (const bj::object &preset : m_shownPresets)
        m_cards->addWidget(buildCard(preset));
}

// Builds a card as a snapshot: its texts and the buttons that work are fixed here and never
// updated. A change shows because refresh() replaces the card.
QWidget *NotificationPresetsScreen::buildCard(const bj::object &preset)
{
    const QString id = notification_presets::idOf(preset);
    const bool busy = m_model->isBusy(id);
    auto *content = new QWidget;
    auto *column = kitColumnLayout(content, 10);
    auto *heading = new OnboardingHeading(LineIcon::label, presetsMember(preset, "name"), notification_presets::subtitle(preset));
    column->addWidget(heading);
    column->addWidget(kitWrappedText(presetsMember(preset, "title"), 14, 800, AppColors::of(AppColors::textDark)));
    column->addWidget(kitWrappedText(presetsMember(preset, "text"), 13.5, 500, AppColors::of(AppColors::textSecondary)));
    auto *badges = new QWidget;
    auto *flow = new FlowLayout(8, 8, badges);
    flow->setContentsMargins(0, 0, 0, 0);
    const QStringList labels = notification_presets::badges(preset);
    for (int i = 0; i < labels.size(); ++i) {
        // The first badge gets no colour and keeps the widget's own, which makes it stand out from
        // the muted ones after it.
        auto *badge = new OnboardingBadge(labels.at(i), i == 0 ? std::nullopt : std::optional<QColor>(QColor::fromRgba(AppColors::textMuted)));
        flow->addWidget(badge);
    }
    column->addWidget(badges);
    if (const bj::value *reason = preset.if_contains("schedulePauseReason"); reason && !reason->is_null())
        column->addWidget(new OnboardingNotice(jsonread::text(reason)));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // The callbacks hold a guarded pointer to the screen and their own copy of the preset. A
    // reference would dangle once refresh() replaces m_shownPresets.
    QPointer<NotificationPresetsScreen> self(this);
    auto *send = new AppElevatedButton(QStringLiteral("Send now"));
    send->setObjectName(QStringLiteral("preset-send"));
    send->setIcon(LineIcons::icon(LineIcon::arrowRight, QColor::fromRgba(AppColors::textDark), 18));
    // Sending has one more condition than editing: while the last delivery is pending, Send now
    // gets no action but Edit still does. A busy preset has neither.
    if (!busy && !notification_presets::pending(preset.if_contains("lastDelivery")))
        send->setOnPressed([self, preset] {
            if (self)
                runDetached(self->m_model->action(preset, QStringLiteral("send")), "presets: send");
        });
    auto *edit = new AppOutlinedButton(QStringLiteral("Edit"));
    edit->setObjectName(QStringLiteral("preset-edit"));
    edit->setIcon(LineIcons::icon(LineIcon::edit, QColor::fromRgba(AppColors::textDark), 18));
    if (!busy)
        edit->setOnPressed([self, preset] {
            if (self)
                runDetached(self->m_model->edit(preset), "presets: edit");
        });
    auto *more = new QToolButton;
    more->setObjectName(QStringLiteral("preset-more"));
    more->setToolTip(QStringLiteral("More preset actions"));
    more->setAccessibleName(QStringLiteral("More preset actions"));
    more->setIcon(LineIcons::icon(LineIcon::moreVertical, QColor::fromRgba(AppColors::textDark), 20));
    more->setPopupMode(QToolButton::InstantPopup);
    more->setAutoRaise(true);
    // The dots are the button's whole face; the style's drop-down arrow beside them is dropped.
    more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    more->setEnabled(!busy);
    // setMenu() does not take ownership, so the button is made the parent and the menu goes away
    // with the card.
    auto *menu = new QMenu(more);
    const bj::value *schedule = preset.if_contains("schedule");
    if (schedule && schedule->is_object()) {
        // Only the label depends on the state. Pausing and resuming both send the action "pause"
        // with the preset, so the receiver has to tell them apart by the schedule in it.
        QAction *pause = menu->addAction(presetsScheduleOn(preset) ? QStringLiteral("Pause schedule") : QStringLiteral("Resume schedule"));
        pause->setObjectName(QStringLiteral("preset-pause"));
        connect(pause, &QAction::triggered, this, [self, preset] {
            if (self)
                runDetached(self->m_model->action(preset, QStringLiteral("pause")), "presets: pause");
        });
    }
    QAction *history = menu->addAction(QStringLiteral("Delivery history"));
    history->setObjectName(QStringLiteral("preset-history"));
    connect(history, &QAction::triggered, this, [self, preset] {
        // The history needs nothing from the list's model, so it is opened here with the screen as
        // its context.
        if (self)
            runDetached(DeliveryHistoryDialog::open(self, preset), "presets: history");
    });
    QAction *remove = menu->addAction(QStringLiteral("Delete preset"));
    remove->setObjectName(QStringLiteral("preset-delete"));
    connect(remove, &QAction::triggered, this, [self, preset] {
        if (self)
            runDetached(self->m_model->action(preset, QStringLiteral("delete")), "presets: delete");
    });
    more->setMenu(menu);
    buttons->addWidget(send);
    buttons->addWidget(edit);
    buttons->addStretch(1);
    buttons->addWidget(more);
    column->addLayout(buttons);

    auto *panel = new OnboardingPanel(content);
    // card() looks the panel up by this name, so the prefix must be the same in both places.
    panel->setObjectName(QStringLiteral("preset-card-") + id);
    return panel;
}

QCoro::Task<std::optional<QString>> NotificationPresetsScreen::chooseSendMode(bj::object preset, QString mode)
{
    QCoro::Task<std::optional<QString>> ask = PresetSendDialog::ask(this, std::move(preset), std::move(mode));
    // Empty when the dialog closed without a choice. After the wait only the local value is used,
    // so the screen itself may be gone by then.
    const std::optional<QString> chosen = co_await std::move(ask);
    co_return chosen;
}

QCoro::Task<bool> NotificationPresetsScreen::confirmDelete(QString text)
{
    QCoro::Task<bool> ask = confirmPresetDelete(this, std::move(text));
    const bool confirmed = co_await std::move(ask);
    co_return confirmed;
}

QCoro::Task<bool> NotificationPresetsScreen::openEditor(std::optional<bj::object> preset)
{
    // The editor gets a way to reload the list that depends on the model alone, not on this
    // screen.
    QPointer<NotificationPresetsModel> model(m_model);
    // The lambda is not a coroutine but calls one that takes the pointer by value. That copy lives
    // in the coroutine's frame; captures belong to the lambda object, which could be destroyed
    // before a suspended reload resumes.
    PresetEditorModel::Refresh refresh = [model]() -> QCoro::Task<void> { return presetsReload(model); };
    QCoro::Task<bool> editor = PresetEditorDialog::open(this, std::move(preset), std::move(refresh));
    const bool saved = co_await std::move(editor);
    co_return saved;
}

void NotificationPresetsScreen::showSuccess(const QString &text)
{
    AppFeedback::showSuccess(this, text);
}
