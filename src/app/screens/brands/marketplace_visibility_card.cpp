/*
 * Shows the marketplace visibility settings and lets them be edited, reloaded and saved. The state
 * lives in the model: controls write to it, its changed signal runs render(), and render() throws
 * the old content away and builds it anew from the model. Loading and saving both go through the
 * model's run(), with false to load and true to save, started detached from the card. Because the
 * widgets are rebuilt each time, anything that must outlast a render belongs in the model or in a
 * member of the card.
 */
#include "screens/brands/marketplace_visibility_card.h"

#include "screen_models/marketplace_home/marketplace_visibility_model.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/admin_dropdowns.h"
#include "widgets/app_feedback.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/delivery_skeleton.h"
#include "widgets/line_icons.h"
#include "widgets/onboarding_panel.h"
#include "widgets/kit/kit_box.h"

#include <QBoxLayout>
#include <QLabel>
#include <QResizeEvent>

namespace {

const QColor kVisibilityGrey = AppColors::of(AppColors::textMuted);

QLabel *visibilityLabel(const QString &text, double size, int weight, const QColor &color)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    AppTypography::apply(label, size, weight);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// Both limits are strict: at a text scale of 1.3 a 399 px card stacks and a 400 px one does not,
// and at a scale of exactly 1.2 no width does.
bool visibilityStackSubtitle(int width)
{
    return width < 400 && AppTypography::textScaleFactor() > 1.2;
}

} // namespace

MarketplaceVisibilityCard::MarketplaceVisibilityCard(QWidget *parent)
    : QWidget(parent), m_model(new MarketplaceVisibilityModel(this))
{
    setObjectName(QStringLiteral("marketplace-visibility-card"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setAlignment(Qt::AlignTop);
    // The callbacks hold a QPointer rather than this, so once the card is destroyed the shown
    // check answers false and a late success message is dropped.
    QPointer<MarketplaceVisibilityCard> self(this);
    m_model->setShownCheck([self] { return !self.isNull(); });
    m_model->setSuccessSink([self](const QString &message) {
        if (self)
            AppFeedback::showSuccess(self, message);
    });
    // Connected before the first run, so that changes the load makes to the model are drawn.
    connect(m_model, &MarketplaceVisibilityModel::changed, this, &MarketplaceVisibilityCard::render);
    render();
    runDetached(m_model->run(false), "marketplace visibility: load");
}

// Only a change of subtitle placement needs a rebuild: at a text scale of 1.3, going from 420 to
// 390 px queues one, going on to 380 px does not. The call is queued because render() replaces
// child widgets, which should not happen in the middle of a resize; it then reads width() afresh.
void MarketplaceVisibilityCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (visibilityStackSubtitle(event->size().width()) != m_stackedSubtitle)
        QMetaObject::invokeMethod(this, &MarketplaceVisibilityCard::render, Qt::QueuedConnection);
}

void MarketplaceVisibilityCard::render()
{
    // A handler of a control inside the old content may be what led here, so that content is
    // deleted later, from the event loop. Hiding it at once takes it out of the layout, so old and
    // new are not shown together.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    MarketplaceVisibilityModel *model = m_model;
    const bool busy = model->isBusy();
    m_stackedSubtitle = visibilityStackSubtitle(width());

    auto *inner = new QWidget;
    auto *column = kitColumnLayout(inner, 12);

    auto *refresh = new AppIconButton(LineIcons::icon(LineIcon::refresh, QColor::fromRgba(AppColors::textDark), 20),
                                      QStringLiteral("Refresh visibility settings"));
    refresh->setObjectName(QStringLiteral("visibility-refresh"));
    // While a load or save runs the button gets no handler, so a second run cannot be started from
    // it.
    if (!busy)
        refresh->setOnPressed([model] { runDetached(model->run(false), "marketplace visibility: load"); });
    const QString subtitle = QStringLiteral("Choose how delivery coverage appears to customers.");
    column->addWidget(new OnboardingHeading(LineIcon::radar, QStringLiteral("Marketplace visibility"),
                                            m_stackedSubtitle ? QString() : subtitle, refresh));
    if (m_stackedSubtitle)
        column->addWidget(visibilityLabel(subtitle, 12, 600, kVisibilityGrey));

    if (model->errorText()) {
        auto *notice = new OnboardingNotice(*model->errorText(), true);
        notice->setObjectName(QStringLiteral("visibility-error"));
        column->addWidget(notice);
    }

    // After a failed first load there is nothing to edit, so only the heading with its refresh
    // button and the error remain. During the first load the controls are built anyway, to give
    // the skeleton its shape.
    if (model->loaded() || busy) {
        auto *controls = new QWidget;
        auto *lines = kitColumnLayout(controls, 12);

        auto *field = new AppDropdownButtonFormField;
        field->setObjectName(QStringLiteral("visibility-mode"));
        field->setDecoration({QStringLiteral("Delivery radius circles"), {}, {}});
        AppDropdownButton *dropdown = field->dropdown();
        dropdown->setEntries({{QStringLiteral("ALL_BRANCHES"), QStringLiteral("All branches")},
                              {QStringLiteral("DEFAULT_BRAND_ONLY"), QStringLiteral("Default brand only")}});
        // The value is set before the change handler is attached, so filling the dropdown does not
        // write back to the model.
        dropdown->setValue(QVariant(model->mode()));
        if (!busy)
            dropdown->setOnChanged([model](const QVariant &value) { model->setMode(value.toString()); });
        dropdown->setEnabled(!busy);
        auto *modeRow = new QHBoxLayout;
        modeRow->setSpacing(8);
        modeRow->addWidget(new LineIconView(LineIcon::locationPin, kVisibilityGrey, 20), 0, Qt::AlignBottom);
        modeRow->addWidget(field, 1);
        lines->addLayout(modeRow);

        auto *toggleRow = new QHBoxLayout;
        toggleRow->setSpacing(10);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(visibilityLabel(QStringLiteral("Show too-far branches"), 14, 800, QColor::fromRgba(AppColors::textDark)));
        texts->addWidget(visibilityLabel(QString::fromUtf8("Shown as \u201CToo far\u201D with ordering disabled."), 12, 600,
                                         kVisibilityGrey));
        toggleRow->addLayout(texts, 1);
        // The handler reads the flag when tapped instead of capturing the value drawn, so it flips
        // whatever the model holds then.
        auto *toggle = new ActiveTogglePill(model->showTooFar(), [model] { model->setShowTooFar(!model->showTooFar()); });
        toggle->setObjectName(QStringLiteral("visibility-too-far"));
        toggle->setAccessibleName(QStringLiteral("Show too-far branches"));
        toggle->setTapEnabled(!busy);
        // The pill shows its own loading state only for a reload or a save; in the first load the
        // skeleton already does that.
        toggle->setLoading(busy && model->loaded().has_value());
        toggleRow->addWidget(toggle, 0, Qt::AlignVCenter);
        lines->addLayout(toggleRow);

        auto *noteRow = new QHBoxLayout;
        noteRow->setSpacing(8);
        noteRow->addWidget(new LineIconView(LineIcon::info, kVisibilityGrey, 18), 0, Qt::AlignTop);
        noteRow->addWidget(visibilityLabel(QString::fromUtf8("Each branch\u2019s own delivery radius still determines whether it can deliver."),
                                           12, 600, kVisibilityGrey),
                           1);
        lines->addLayout(noteRow);

        auto *save = new AppElevatedButton(model->isSaving() ? QString::fromUtf8("Saving\u2026") : QStringLiteral("Save changes"));
        save->setObjectName(QStringLiteral("visibility-save"));
        save->setIcon(LineIcons::icon(LineIcon::check, Qt::white, 18));
        // Saving needs both an idle model and unsaved edits; otherwise the button stays visible
        // without an action.
        if (!busy && model->isDirty())
            save->setOnPressed([model] { runDetached(model->run(true), "marketplace visibility: save"); });
        lines->addWidget(save, 0, Qt::AlignLeft);

        column->addWidget(new DeliverySkeleton(controls, !model->loaded().has_value()));
    }

    m_content = new OnboardingPanel(inner);
    m_column->addWidget(m_content);
}
