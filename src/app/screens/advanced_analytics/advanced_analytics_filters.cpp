/*
 * Builds the top controls of the analytics page: choice chips, the filters bar and the section
 * tabs. The bar and the tabs read the screen model once, while they are built, and keep no live
 * connection to it, so a later change shows only when they are made again; signature() gives the
 * text to compare for the bar. Clicks go the other way: a chip queues its handler, which calls the
 * model through a guarded pointer. After construction the bar still moves its button, following
 * the width and the text scale.
 */
#include "screens/advanced_analytics/advanced_analytics_filters.h"

#include "screen_models/advanced_analytics/advanced_analytics_screen_model.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "screens/advanced_analytics/advanced_analytics_loading.h"
#include "screens/advanced_analytics/advanced_analytics_widgets.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_skeleton.h"
#include "widgets/card_paint.h"
#include "widgets/centered_tab_strip.h"
#include "widgets/dashboard_loading.h"
#include "widgets/kit/flow_layout.h"
#include "widgets/onboarding_panel.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QBoxLayout>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {

struct FiltersSection {
    AnalyticsSection section;
    QString label;
    LineIcon icon;
};

// Built once on first use and shared by later calls. The list order is the order of the tabs on
// screen.
const QList<FiltersSection> &filtersSections()
{
    static const QList<FiltersSection> list{
        {AnalyticsSection::overview, QStringLiteral("Overview"), LineIcon::dashboard},
        {AnalyticsSection::sales, QStringLiteral("Sales & catalog"), LineIcon::analytics},
        {AnalyticsSection::customers, QStringLiteral("Customers"), LineIcon::user},
        {AnalyticsSection::operations, QStringLiteral("Operations"), LineIcon::scooter}};
    return list;
}

// The name ends up in the tab's object name, as in "analytics-tab-sales", so renaming one breaks
// lookups by that name. A value outside the enum gives an empty string.
QString filtersSectionName(AnalyticsSection section)
{
    switch (section) {
    case AnalyticsSection::overview:
        return QStringLiteral("overview");
    case AnalyticsSection::sales:
        return QStringLiteral("sales");
    case AnalyticsSection::customers:
        return QStringLiteral("customers");
    case AnalyticsSection::operations:
        return QStringLiteral("operations");
    }
    return {};
}

// A pill-shaped placeholder where a tag will appear.
QWidget *filtersTagPlaceholder(int width)
{
    // A radius of 15 is half the height of 30, which makes the ends full half circles.
    auto *pill = new AppSkeleton(width, 30, AppSkeleton::Shape::rectangle, 15.0);
    return new AnalyticsLoading(pill);
}

// Used by both the tag and signature(), so the compared text cannot drift from the shown one.
// Timezone "Europe/Paris" with currency "EUR" gives "Europe/Paris · EUR".
QString filtersTimezoneText(const AnalyticsMeta &meta)
{
    return meta.timezone + QStringLiteral(" · ") + meta.currency;
}

// "ALL" is swapped for "ALL_SOURCES" before the label is made, so the tag can say what "all"
// refers to; other codes pass through unchanged.
QString filtersSourceLabel(const QString &source)
{
    return analyticsLabel(source == QStringLiteral("ALL") ? QStringLiteral("ALL_SOURCES") : source);
}

} // namespace

// ---- Chip ----------------------------------------------------------------------------------

AnalyticsChip::AnalyticsChip(const QString &label, std::optional<LineIcon> icon, Look look, std::function<void()> onTap,
                             QWidget *parent)
    : KitTapTarget(parent), m_label(label), m_icon(icon), m_look(look), m_onTap(std::move(onTap))
{
    setAccessibleName(label);
    // A disabled chip takes no focus, so keyboard users skip it; tap() checks the flag again for
    // direct calls.
    setFocusPolicy(look.enabled ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(look.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFont(AppTypography::font(13, look.marked || look.selected ? 900 : 700, this));
    // Must come after setFont, because sizeHint() measures the label with the widget's current
    // font and the heavier weight is wider.
    setFixedSize(sizeHint());
}

QSize AnalyticsChip::sizeHint() const
{
    const int text = QFontMetrics(font()).horizontalAdvance(m_label);
    // The icon takes 18 px plus an 8 px gap, and 30 px covers both side margins. A 60 px label
    // with an icon gives 60 + 26 + 30 = 116 px; painting then starts the text at 41 and leaves it
    // 116 - 41 - 12 = 63 px, a little more than it needs. Change these numbers together with those
    // in paintEvent.
    return {text + (m_icon ? 26 : 0) + 30, 36};
}

void AnalyticsChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = AppColors::brandYellow();
    QColor fill = Qt::white;
    if (m_look.selected)
        fill = AppColors::selectedBg();
    const QColor border = m_look.marked || m_look.selected ? primary : QColor::fromRgba(AppColors::borderLight);
    // The inset of 0.75 is half the thickest pen, so a 1.5 px border stays inside the widget
    // instead of being cut at its edge. The radius of 18 is half the fixed height of 36.
    CardPaint::drawRoundedFace(p, QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 18,
                               QPen(border, m_look.marked || m_look.selected ? 1.5 : 1), fill);
    QColor ink = QColor::fromRgba(m_look.selected || m_look.marked ? AppColors::textDark : AppColors::textSecondary);
    if (!m_look.enabled)
        ink.setAlphaF(0.55);
    double x = 15;
    if (m_icon) {
        LineIcons::paint(p, *m_icon, QRectF(x, (height() - 18) / 2.0, 18, 18), ink);
        x += 26;
    }
    p.setPen(ink);
    p.setFont(font());
    p.drawText(QRectF(x, 0, width() - x - 12, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

void AnalyticsChip::tap()
{
    if (!m_look.enabled || !m_onTap)
        return;
    // The zero timer runs the handler on a later turn of the event loop, after the click has been
    // fully handled. With the chip as its context, the timer drops the call if the chip is
    // destroyed first.
    QPointer<AnalyticsChip> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_onTap)
            self->m_onTap();
    });
}

// ---- Filters bar ---------------------------------------------------------------------------

bool AnalyticsFiltersBar::isWide(int width, double textScale)
{
    return width >= 700 && textScale <= 1.2;
}

// Has to cover whatever the constructor reads from the model; a value shown there but left out
// here would stay stale on screen. Missing meta counts as "-", which also covers the chips being
// disabled until meta arrives. The loading flag matters because it decides whether a placeholder
// stands in for the timezone tag.
QString AnalyticsFiltersBar::signature(const AdvancedAnalyticsScreenModel *model)
{
    const AdvancedAnalyticsController *controller = model->controller();
    const std::optional<AnalyticsMeta> meta = controller->meta();
    QStringList parts{model->scopesLoading() ? QStringLiteral("loading") : model->scopeLabel(), model->periodLabel(),
                      controller->filter().orderView(), controller->filter().orderSource(),
                      meta ? filtersTimezoneText(*meta) + (meta->partialPeriod ? QStringLiteral(" partial") : QString()) : QStringLiteral("-"),
                      QString::number(controller->loading()), QString::number(model->canOpenFilters())};
    // Adds a 0 or 1 for each preset, so a move of the mark from one chip to another changes the
    // text even if the period label stays the same.
    for (const AdvancedAnalyticsScreenModel::Preset &preset : AdvancedAnalyticsScreenModel::presets())
        parts.append(QString::number(model->isPreset(preset.days)));
    return parts.join(QLatin1Char('|'));
}

AnalyticsFiltersBar::AnalyticsFiltersBar(AdvancedAnalyticsScreenModel *model, std::function<void()> openFilters,
                                         QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("analytics-filters-bar"));
    AdvancedAnalyticsController *controller = model->controller();
    const std::optional<AnalyticsMeta> meta = controller->meta();

    m_content = new QWidget;
    auto *column = kitColumnLayout(m_content, 14);

    // "&&": a single ampersand would mark a keyboard mnemonic.
    auto *button = new AppOutlinedButton(QStringLiteral("Filters && dates"));
    button->setAccessibleName(QStringLiteral("Filters & dates"));
    button->setObjectName(QStringLiteral("analytics-filters"));
    kitAccentIcon(button, LineIcon::tune, 18);
    button->setStyleSheet(QStringLiteral("QPushButton{color:%1;}").arg(AppColors::accentInk().name()));
    // The handler is attached only if filters can be opened at this moment. That state is part of
    // signature(), so a change of it calls for a new bar.
    if (model->canOpenFilters() && openFilters)
        button->setOnPressed(openFilters);
    m_button = button;

    m_headingRow = new QHBoxLayout;
    m_headingRow->setSpacing(16);
    m_headingRow->addWidget(new OnboardingHeading(LineIcon::analytics, QStringLiteral("Business performance"),
                                                  QStringLiteral("Sales, customers and service quality at a glance.")),
                            1);
    column->addLayout(m_headingRow);

    auto *presetHost = new QWidget;
    auto *presets = new FlowLayout(8, 8, presetHost);
    presets->setContentsMargins(0, 0, 0, 0);
    // Handlers run later than the click, so the model may be gone by then; the guarded pointer
    // turns such a call into nothing.
    QPointer<AdvancedAnalyticsScreenModel> guard(model);
    for (const AdvancedAnalyticsScreenModel::Preset &preset : AdvancedAnalyticsScreenModel::presets()) {
        const int days = preset.days;
        const bool marked = model->isPreset(days);
        // Chips stay disabled until meta is present, so a preset cannot be chosen before the first
        // data is there.
        auto *chip = new AnalyticsChip(preset.label, std::nullopt,
                                       {.selected = marked, .marked = marked, .enabled = meta.has_value()}, [guard, days] {
                                           if (guard)
                                               guard->preset(days);
                                       });
        chip->setObjectName(QStringLiteral("analytics-period-%1").arg(days));
        presets->addWidget(chip);
    }
    m_flow = presets;
    column->addWidget(presetHost);

    column->addWidget(analyticsDivider());

    auto *tagHost = new QWidget;
    tagHost->setObjectName(QStringLiteral("analytics-tags"));
    auto *tags = new FlowLayout(8, 8, tagHost);
    tags->setContentsMargins(0, 0, 0, 0);
    if (model->scopesLoading())
        tags->addWidget(filtersTagPlaceholder(150));
    else
        tags->addWidget(new AnalyticsTag(model->scopeLabel(), LineIcon::storefront));
    tags->addWidget(new AnalyticsTag(model->periodLabel(), LineIcon::event));
    tags->addWidget(new AnalyticsTag(analyticsLabel(controller->filter().orderView()) + QStringLiteral(" orders"),
                                     LineIcon::receipt));
    tags->addWidget(new AnalyticsTag(filtersSourceLabel(controller->filter().orderSource()), LineIcon::keyboard));
    // Without meta a placeholder appears only while something is loading. When nothing is loading,
    // the tag is left out, so no placeholder waits for data that is not on its way.
    if (meta) {
        auto *zone = new AnalyticsTag(filtersTimezoneText(*meta), LineIcon::globe);
        zone->setToolTip(QStringLiteral("Dates and amounts use the business timezone and currency."));
        tags->addWidget(zone);
        if (meta->partialPeriod)
            tags->addWidget(new AnalyticsTag(QStringLiteral("Through current time"), LineIcon::clock, AppColors::accent()));
    } else if (model->scopesLoading() || controller->loading()) {
        tags->addWidget(filtersTagPlaceholder(130));
    }
    column->addWidget(tagHost);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DashboardCardShell(m_content, 16));
    // Wide until the first resize tells otherwise.
    m_wide = false;
    // The button is in no layout yet, and arrange() returns early when the mode is unchanged.
    // Starting from false makes this call really place the button.
    arrange(true);
}

// Moves the one button between the heading row and the end of the preset flow, so its handler and
// state survive the switch.
void AnalyticsFiltersBar::arrange(bool wide)
{
    if (wide == m_wide)
        return;
    m_wide = wide;
    auto *flow = static_cast<FlowLayout *>(m_flow);
    // Removes the button from both layouts, since only one holds it and removing it from the other
    // does nothing.
    m_headingRow->removeWidget(m_button);
    flow->removeWidget(m_button);
    if (wide)
        m_headingRow->addWidget(m_button, 0, Qt::AlignTop);
    else
        flow->addWidget(m_button);
}

void AnalyticsFiltersBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = isWide(width(), analyticsTextScale());
    // Moving the button changes the layout, so it waits until the current resize is over. The
    // width is measured again then, and if it has returned to the old mode arrange() does nothing.
    if (wide != m_wide)
        QTimer::singleShot(0, this, [this] { arrange(isWide(width(), analyticsTextScale())); });
}

// ---- Tabs ----------------------------------------------------------------------------------

namespace {

// Paints only the white rounded face; the strip on top must stay transparent for it to show.
class FiltersTabsBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        CardPaint::drawRoundedFace(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18,
                                   QPen(QColor::fromRgba(AppColors::borderLight), 1), Qt::white);
    }
};

} // namespace

QWidget *analyticsTabs(AdvancedAnalyticsScreenModel *model)
{
    auto *box = new FiltersTabsBox;
    box->setObjectName(QStringLiteral("analytics-tabs"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(8, 8, 8, 8);
    QList<QWidget *> chips;
    QPointer<AdvancedAnalyticsScreenModel> guard(model);
    for (const FiltersSection &entry : filtersSections()) {
        // The selection is read once here, so the tabs have to be made again after the section
        // changes.
        const bool selected = model->controller()->section() == entry.section;
        const AnalyticsSection section = entry.section;
        auto *chip = new AnalyticsChip(entry.label, entry.icon, {.selected = selected, .marked = selected}, [guard, section] {
            if (guard)
                runDetached(guard->selectSection(section), "advanced analytics: tab");
        });
        chip->setObjectName(QStringLiteral("analytics-tab-") + filtersSectionName(section));
        chips.append(chip);
    }
    auto *strip = new CenteredTabStrip(chips);
    strip->setObjectName(QStringLiteral("analytics-tab-strip"));
    // Leaves 4 px beyond the fixed 36 px height of the chips.
    strip->setFixedHeight(40);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setAutoFillBackground(false);
    strip->viewport()->setAutoFillBackground(false);
    // A scroll area turns on background filling for the widget it is given, so it is turned off
    // here as well as on the strip and its viewport.
    if (strip->widget())
        strip->widget()->setAutoFillBackground(false);
    layout->addWidget(strip);
    return box;
}
