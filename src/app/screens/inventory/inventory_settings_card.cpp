/*
 * Shows a branch's inventory settings as a card and lets the user change them. refresh() turns the
 * model's settings into short texts, joins them into a key and rebuilds the card body when that
 * key differs from the one last drawn. The pill in the body flips the on/off setting directly,
 * while tapping the behaviour summary starts the editSettings() coroutine, which edits a working
 * copy in a dialog and writes it to the model after a save. Nothing here listens to the model, so
 * refresh() has to be called again for a change to become visible.
 */
#include "screens/inventory/inventory_settings_card.h"

#include "screen_models/inventory/inventory_screen_model.h"
#include "screens/inventory/inventory_form_dialog.h"
#include "theme/app_theme.h"
#include "utils/async/detached.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/admin_dropdowns.h"
#include "screens/inventory/inventory_view_kit.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_box.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <memory>

// Any trigger code other than ORDER_PLACED, an empty one included, reads as acceptance. The card
// joins these texts into its redraw key, so two settings that read the same here do not cause a
// rebuild.
InventorySettingsTexts InventorySettingsTexts::of(const InventoryBranchSettings &settings)
{
    InventorySettingsTexts texts;
    texts.deduction = settings.deductionTrigger == u"ORDER_PLACED" ? QStringLiteral("On order placed")
                                                                   : QStringLiteral("On acceptance");
    texts.cancellation = settings.autoRestoreOnCancel ? QStringLiteral("Restore stock") : QStringLiteral("Keep deducted");
    texts.alerts = settings.lowStockAlertsEnabled ? QStringLiteral("On") : QStringLiteral("Off");
    texts.negative = settings.allowNegativeStock ? QStringLiteral("Allowed") : QStringLiteral("Blocked");
    return texts;
}

// Splits the codes the same way as the chip text does: ORDER_PLACED on one side, everything else
// as acceptance. A further trigger code needs its own case in both places to be told apart.
QString inventoryDeductionTriggerLabel(const QString &code)
{
    return code == u"ORDER_PLACED" ? QStringLiteral("When order is placed") : QStringLiteral("When order is accepted");
}

namespace {

// The chips, wrapping onto more lines when the width runs out.
class InventoryChipFlow : public QWidget
{
public:
    explicit InventoryChipFlow(const QList<QWidget *> &chips)
        : m_chips(chips)
    {
        // Taking the chips as children makes the flow their owner. No layout manages them, so
        // arrange() is what gives them their positions.
        for (QWidget *chip : chips)
            chip->setParent(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override
    {
        // Each chip is counted with a gap after it, one gap more than a single line needs, so
        // arrange() keeps them all on one line at this width. Three chips of 90 px give 294, while
        // the last one ends at 286.
        int w = 0;
        for (QWidget *chip : m_chips)
            w += chip->sizeHint().width() + kGap;
        return QSize(w, heightForWidth(w));
    }
    // The low minimum lets a layout squeeze the flow far below its one-line width; the height is
    // what the chips need once wrapped at 80 px.
    QSize minimumSizeHint() const override { return QSize(80, heightForWidth(80)); }

protected:
    void resizeEvent(QResizeEvent *) override { arrange(width(), true); }
    // The chips' text size settles once they are in the window; measured again then.
    void showEvent(QShowEvent *) override
    {
        arrange(width(), true);
        // The surrounding layout may still hold a height worked out from the earlier chip sizes,
        // so it is told to ask again.
        updateGeometry();
    }

private:
    static constexpr int kGap = 8;
    // Walks the chips left to right and returns the total height; with `apply` false it only
    // measures, which lets the const size queries share the wrapping rule with the real placement.
    // With a width of 200 and three 90 by 24 chips, the second starts at 98 and ends at 188, the
    // third would end at 286 and so moves to y = 32, and the result is 56.
    int arrange(int width, bool apply) const
    {
        int x = 0;
        int y = 0;
        int line = 0;
        for (QWidget *chip : m_chips) {
            const QSize hint = chip->sizeHint();
            // A chip wider than the whole flow is cut to the flow's width; the inner maximum keeps
            // the width at 1 or more when the flow has no width yet.
            const int w = std::min(hint.width(), std::max(1, width));
            // The x > 0 test keeps the first chip of a line where it is, so an oversized chip
            // cannot push itself down and leave an empty line above.
            if (x > 0 && x + w > width) {
                x = 0;
                y += line + kGap;
                line = 0;
            }
            if (apply)
                chip->setGeometry(x, y, w, hint.height());
            x += w + kGap;
            line = std::max(line, hint.height());
        }
        // `y` is the top of the last line, so its height is still to be added; without chips the
        // result is 0.
        return y + line;
    }
    QList<QWidget *> m_chips;
};

QWidget *inventoryBehaviorHeading()
{
    auto *host = new QWidget;
    auto *row = kitRowLayout(host, 10);
    row->addWidget(inventory_view::iconSquare(LineIcon::settings, 33), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(kitText(QStringLiteral("Inventory behavior"), 14, 900, AppColors::of(AppColors::textDark)));
    texts->addWidget(
        kitText(QStringLiteral("Review and edit all stock rules"), 12, 600, AppColors::of(AppColors::textMuted)));
    row->addLayout(texts);
    return host;
}

// A toggle row over a value it does not own: built again after each change.
class InventoryBoundToggle : public QWidget
{
public:
    InventoryBoundToggle(const QString &name, const QString &title, const QString &subtitle, std::function<bool()> get,
                         std::function<void(bool)> set)
        : m_name(name), m_title(title), m_subtitle(subtitle), m_get(std::move(get)), m_set(std::move(set))
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        rebuild();
    }

private:
    void rebuild()
    {
        if (m_row) {
            // The old row leaves the layout and is hidden at once, so it is not on show beside its
            // successor while its deletion waits for the event loop.
            layout()->removeWidget(m_row);
            m_row->hide();
            m_row->deleteLater();
        }
        // The row is given the value as it is now and no way to read it again, so a changed value
        // becomes visible only through the next rebuild().
        m_row = new InventoryToggleRow(m_get(), LineIcon::settings, m_title, m_subtitle, [this](bool value) {
            m_set(value);
            // The row that was tapped goes after its own event has been handled.
            QTimer::singleShot(0, this, [this] { rebuild(); });
        });
        // The name goes on the inner row, not on this wrapper, and has to be given again to each
        // new row.
        m_row->setObjectName(m_name);
        layout()->addWidget(m_row);
        m_row->show();
    }

    QString m_name;
    QString m_title;
    QString m_subtitle;
    std::function<bool()> m_get;
    std::function<void(bool)> m_set;
    QWidget *m_row = nullptr;
};

} // namespace

// ---- behaviour control ----------------------------------------------------------------------

InventoryBehaviorControl::InventoryBehaviorControl(const InventorySettingsTexts &texts, std::function<void()> onTap,
                                                   QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("inventory-behavior-control"));
    setAccessibleName(QStringLiteral("Configure inventory behavior"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(12, 12, 12, 12);
    m_column->setSpacing(10);
    auto *rowHost = new QWidget;
    m_row = kitRowLayout(rowHost, 12);
    m_row->addWidget(inventoryBehaviorHeading());
    // The chip texts are fixed at construction. The card shows new settings by building a whole
    // new control.
    m_chips = new InventoryChipFlow({new InventorySummaryChip(QStringLiteral("Deduction"), texts.deduction),
                                     new InventorySummaryChip(QStringLiteral("Cancellation"), texts.cancellation),
                                     new InventorySummaryChip(QStringLiteral("Alerts"), texts.alerts),
                                     new InventorySummaryChip(QStringLiteral("Negative"), texts.negative)});
    m_row->addWidget(m_chips, 1);
    auto *configure = new QWidget;
    auto *pill = new QHBoxLayout(configure);
    pill->setContentsMargins(12, 6, 10, 6);
    pill->setSpacing(4);
    m_configureText = kitText(QStringLiteral("Configure"), 13, 800, AppColors::of(AppColors::textDark));
    pill->addWidget(m_configureText);
    auto *chevron = new QLabel;
    chevron->setPixmap(LineIcons::icon(LineIcon::chevronRight, QColor::fromRgba(AppColors::textDark), 16).pixmap(16, 16));
    pill->addWidget(chevron);
    configure->setStyleSheet(QStringLiteral("background: white; border-radius: 14px;"));
    m_row->addWidget(configure, 0, Qt::AlignVCenter);
    m_column->addWidget(rowHost);
    // The children let the mouse through, so a click on a chip or on the pill reaches this control
    // as one button. This runs after the parts are in place, because findChildren() sees only what
    // exists by then; a child added later needs the attribute too.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Moves the chips between the row and the column. The constructor builds the wide form, matching
// m_narrow's initial false, and the early return matters beyond speed: a second narrow pass would
// insert a second stretch, and a second wide pass would take a wrong item out of the row.
void InventoryBehaviorControl::place(bool narrow)
{
    if (narrow == m_narrow)
        return;
    m_narrow = narrow;
    m_configureText->setVisible(!narrow);
    if (narrow) {
        m_row->removeWidget(m_chips);
        // The stretch takes the chips' old place at index 1, between heading and pill, and keeps
        // the pill at the right edge.
        m_row->insertStretch(1, 1);
        m_column->addWidget(m_chips);
    } else {
        m_column->removeWidget(m_chips);
        // Index 1 is the stretch put in by the narrow branch. takeAt() hands the item over to the
        // caller, so it is deleted here before the chips return to that index.
        delete m_row->takeAt(1);
        m_row->insertWidget(1, m_chips, 1);
    }
}

void InventoryBehaviorControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The limit itself counts as wide: 759 px is narrow, 760 px is not.
    place(width() < wideFrom);
}

void InventoryBehaviorControl::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the control does nothing, so a press can be called off by dragging away.
    // An empty callback is skipped, since calling an empty std::function throws.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

void InventoryBehaviorControl::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_onTap) {
        m_onTap();
        return;
    }
    // Keys that do not activate the control go to the base class, which lets the parent handle
    // them.
    QWidget::keyPressEvent(event);
}

void InventoryBehaviorControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::of(AppColors::surfaceSubtle));
    painter.drawRoundedRect(QRectF(rect()), 14, 14);
    if (hasFocus()) {
        painter.setPen(QPen(AppColors::accent(), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The ring is inset by 1 px so its 1.5 px stroke is not clipped at the widget's edge, and
        // its radius drops from 14 to 13 to stay parallel to the background.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 13, 13);
    }
}

// ---- the card -------------------------------------------------------------------------------

InventorySettingsCard::InventorySettingsCard(InventoryScreenModel *model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("inventory-settings-card"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    refresh();
}

// Without settings the card is hidden but keeps its body and key, so the same settings coming back
// need no rebuild.
void InventorySettingsCard::refresh()
{
    if (!m_model)
        return;
    const std::optional<InventoryBranchSettings> &settings = m_model->settings();
    setVisible(settings.has_value());
    if (!settings)
        return;
    const InventorySettingsTexts texts = InventorySettingsTexts::of(*settings);
    // The key has to hold everything the body is drawn from; a value left out would go stale on
    // screen. Enabled, idle settings give for example "1|On order placed|Restore
    // stock|On|Blocked|", and a running write adds "busy" at the end.
    const QString key = QStringList{settings->enabled ? QStringLiteral("1") : QStringLiteral("0"), texts.deduction,
                                    texts.cancellation, texts.alerts, texts.negative,
                                    m_model->busy() ? QStringLiteral("busy") : QString()}
                            .join(u'|');
    if (key == m_shownKey && m_body)
        return;
    m_shownKey = key;
    // Deletion waits for the event loop, because a refresh can be reached from a handler of a
    // widget inside this very body.
    if (m_body) {
        layout()->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    auto *content = new QWidget;
    auto *column = kitColumnLayout(content, 14);
    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(new InventoryIconBox(LineIcon::inventory, 46), 0, Qt::AlignVCenter);
    auto *texts2 = new QVBoxLayout;
    texts2->setSpacing(3);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto *title = kitText(QStringLiteral("Branch inventory"), 16, 900, AppColors::of(AppColors::textDark));
    titleRow->addWidget(title);
    auto *badge = settings->enabled ? new InventoryBadge(QStringLiteral("ACTIVE"), AppColors::of(AppColors::success))
                                    : new InventoryBadge(QStringLiteral("PAUSED"), QColor::fromRgba(AppColors::textMuted));
    badge->setObjectName(QStringLiteral("inventory-settings-state"));
    titleRow->addWidget(badge, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    texts2->addLayout(titleRow);
    auto *line = kitWrappedText(settings->enabled
                                    ? QStringLiteral("Stock updates automatically with order activity.")
                                    : QStringLiteral("Enable automation or continue managing stock manually."),
                                13, 600, AppColors::of(AppColors::textMuted));
    // Caps the line at two text lines plus 2 px; a line spacing of 17 gives 36.
    line->setMaximumHeight(line->fontMetrics().lineSpacing() * 2 + 2);
    texts2->addWidget(line);
    top->addLayout(texts2, 1);
    QPointer<InventoryScreenModel> model(m_model);
    // Copied for the callback, as `settings` refers to the model's own state, which may have
    // changed by the time of a tap.
    const bool enabled = settings->enabled;
    auto *pill = new ActiveTogglePill(enabled, [model, enabled] {
        // The busy state is asked again at the tap, since the pill shows only what was true when
        // the body was built.
        if (!model || model->busy())
            return;
        InventoryBranchSettingsChanges changes;
        changes.enabled = !enabled;
        runDetached(model->updateSettings(changes), "inventory: tracking switch");
    });
    pill->setObjectName(QStringLiteral("inventory-settings-switch"));
    pill->setAccessibleName(QStringLiteral("Automatic stock tracking"));
    pill->setLoading(m_model->busy());
    pill->setTapEnabled(!m_model->busy());
    top->addWidget(pill, 0, Qt::AlignVCenter);
    column->addLayout(top);
    // The callback can outlive neither check: the card is held weakly and the model is looked up
    // through it at the moment of the tap.
    QPointer<InventorySettingsCard> self(this);
    column->addWidget(new InventoryBehaviorControl(texts, [self] {
        if (self && self->m_model)
            runDetached(InventorySettingsCard::editSettings(self, self->m_model), "inventory: behaviour dialog");
    }));
    m_body = new InventoryPanel(content);
    layout()->addWidget(m_body);
    m_body->show();
}

// The coroutine is suspended while the dialog is open, so it works on copies and reaches the model
// afterwards only through the weak pointer. Leaving without a save drops the working copy and
// writes nothing.
QCoro::Task<void> InventorySettingsCard::editSettings(QWidget *context, InventoryScreenModel *model)
{
    if (!model || !model->settings())
        co_return;
    QPointer<InventoryScreenModel> guard(model);
    const InventoryBranchSettings current = *model->settings();
    struct Working {
        QString trigger;
        bool restore = true;
        bool alerts = true;
        bool negative = false;
    };
    // Shared between this coroutine and the callbacks in the dialog's widgets, so it lives until
    // the last of them is gone.
    auto working = std::make_shared<Working>();
    working->trigger = current.deductionTrigger;
    working->restore = current.autoRestoreOnCancel;
    working->alerts = current.lowStockAlertsEnabled;
    working->negative = current.allowNegativeStock;

    auto *dialog = new InventoryFormDialog(QStringLiteral("Inventory behavior"),
                                           QStringLiteral("Control when stock changes and how exceptions are handled."),
                                           500);
    dialog->setObjectName(QStringLiteral("inventory-behavior-dialog"));
    auto *trigger = new AppDropdownButtonFormField;
    trigger->setObjectName(QStringLiteral("inventory-behavior-trigger"));
    AppDropdownButtonFormField::Decoration decoration;
    decoration.labelText = QStringLiteral("Stock deduction");
    trigger->setDecoration(decoration);
    QList<AppDropdownEntry> entries;
    for (const QString &code : model->metadata().deductionTriggers)
        entries.append(AppDropdownEntry{code, inventoryDeductionTriggerLabel(code)});
    trigger->dropdown()->setEntries(entries);
    trigger->dropdown()->setValue(QVariant(working->trigger));
    trigger->dropdown()->setOnChanged([working](const QVariant &value) {
        // An invalid or empty choice is ignored, and the trigger picked before stays in force.
        if (value.isValid() && !value.toString().isEmpty())
            working->trigger = value.toString();
    });
    dialog->addRow(trigger);

    // Each row shows the working value and is built again when it changes.
    struct ToggleRow {
        const char *name;
        QString title;
        QString subtitle;
        bool Working::*field;
    };
    const QList<ToggleRow> toggleRows{
        {"inventory-behavior-restore", QStringLiteral("Restore cancelled stock"),
         QStringLiteral("Return deducted quantities after cancellation."), &Working::restore},
        {"inventory-behavior-alerts", QStringLiteral("Low-stock alerts"),
         QStringLiteral("Notify the team when stock reaches its threshold."), &Working::alerts},
        {"inventory-behavior-negative", QStringLiteral("Allow negative stock"),
         QStringLiteral("Outgoing changes may take stock below zero."), &Working::negative}};
    for (const ToggleRow &row : toggleRows) {
        // The member pointer is copied out of the row, so the two closures below depend on the
        // shared working copy and not on this local list.
        bool Working::*field = row.field;
        dialog->addRow(new InventoryBoundToggle(
            QString::fromLatin1(row.name), row.title, row.subtitle, [working, field] { return (*working).*field; },
            [working, field](bool value) { (*working).*field = value; }));
    }
    QCoro::Task<bool> asking = InventoryFormDialog::run(dialog, context);
    const bool saved = co_await std::move(asking);
    if (!saved || !guard)
        co_return;
    InventoryBranchSettingsChanges changes;
    // The four behaviour values are sent together, changed or not; the on/off setting is left
    // unset, as it belongs to the pill.
    changes.deductionTrigger = working->trigger;
    changes.allowNegativeStock = working->negative;
    changes.autoRestoreOnCancel = working->restore;
    changes.lowStockAlertsEnabled = working->alerts;
    QCoro::Task<void> saving = guard->updateSettings(changes);
    co_await std::move(saving);
}
