/*
 * Shows the owner of a tenant a page of brand tools: a summary with the add and refresh buttons,
 * the list of brand cards, and a column of settings. The widgets keep almost no state of their
 * own. The model holds the data, and each change it signals makes render() throw the content away
 * and build it again from the model. User actions go the other way, as detached coroutines on the
 * model, whose next change brings the result back through render(). The layout depends on
 * m_arrangement, which render() sets before calling the builders that read it, and a resize
 * rebuilds only when that value would change.
 */
#include "screens/brands/tenant_onboarding_card.h"

#include "services/restaurant_brand_service.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/line_icons.h"
#include "widgets/kit/kit_box.h"
#include "screens/brands/marketplace_visibility_card.h"
#include "widgets/onboarding_panel.h"
#include "widgets/signed_cached_image.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>

namespace {

const QColor kOnboardingGrey = AppColors::of(AppColors::textMuted);
const QColor kOnboardingGreen = AppColors::of(AppColors::success);
const QColor kOnboardingDark = QColor::fromRgba(AppColors::textDark);

// Plain text is forced because brand names and owner details pass through here, and QLabel would
// otherwise guess at rich text and interpret any markup in them. The colour goes in through
// WindowText, the palette role QLabel draws its text with.
QLabel *onboardingLabel(const QString &text, double size, int weight, const QColor &color, bool wrap = true)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    AppTypography::apply(label, size, weight);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

// A rounded card, its border in the accent colour for the default brand.
class OnboardingBrandFrame : public QWidget
{
public:
    explicit OnboardingBrandFrame(bool highlighted)
        : m_highlighted(highlighted)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_highlighted ? AppColors::accent() : QColor::fromRgba(AppColors::borderLight),
                      m_highlighted ? 2 : 1));
        p.setBrush(Qt::white);
        // A pen is centred on the path it strokes, so the 2 px accent border reaches 1 px outside
        // the rectangle. The inset of 1 px on each side keeps it from being clipped at the
        // widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);
    }

private:
    bool m_highlighted;
};

// The drag handle of a brand card: pressing it and moving vertically drags the card; the
// drop row is worked out from where the pointer is let go among the list's cards.
class OnboardingDragHandle : public QWidget
{
public:
    // The position is the card's index when the list was built and is not updated later. That
    // works because a changed order arrives as a rebuild, which makes new handles with new
    // positions.
    OnboardingDragHandle(TenantOnboardingCard *card, QWidget *list, int position, bool enabled, const QString &name)
        : m_card(card), m_list(list), m_position(position)
    {
        setFixedSize(44, 44);
        // Qt delivers no mouse events to a disabled widget, so this alone prevents a drag while
        // the model is busy or when there is just one card.
        setEnabled(enabled);
        setCursor(enabled ? Qt::OpenHandCursor : Qt::ArrowCursor);
        setAccessibleName(QStringLiteral("Drag to reorder ") + name);
        setObjectName(QStringLiteral("brand-drag-%1").arg(position));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(isEnabled() ? kOnboardingGrey : AppColors::of(AppColors::borderStrong));
        for (int row = 0; row < 3; ++row) {
            // Six dots centred in the 44 px square: columns at x = 18 and 26, rows at y = 14, 22
            // and 30, so the middle falls on (22, 22).
            for (int col = 0; col < 2; ++col)
                p.drawEllipse(QPointF(18 + col * 8, 14 + row * 8), 2, 2);
        }
    }
    // The base class is not called, since its version ignores the event. Left accepted, the press
    // makes this widget the mouse grabber, and the release arrives here even when the pointer is
    // over another card.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_dragging = true;
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The card and the list are held through QPointer because a rebuild or a closing page can
        // destroy them between press and release. Without both there is nothing to measure or to
        // notify.
        if (!m_dragging || !m_list || !m_card)
            return;
        m_dragging = false;
        // The drop row counts the cards whose middle lies above the pointer, the dragged card
        // included, so it is a position before the removal.
        const QPoint at = m_list->mapFromGlobal(event->globalPosition().toPoint());
        int row = 0;
        // The frames carry this object name from buildBrandCard() and must stay direct children of
        // the list. Their geometry is then in the list's coordinates, the same as the mapped
        // pointer, and the two can be compared.
        const QList<QWidget *> cards = m_list->findChildren<QWidget *>(QStringLiteral("brand-card"), Qt::FindDirectChildrenOnly);
        for (QWidget *card : cards)
            row += card->geometry().center().y() < at.y() ? 1 : 0;
        // Two rows mean that the card stays where it is: the one before itself and the one after
        // itself. For the card at position 2 these are rows 2 and 3. With card middles at y = 50,
        // 150 and 250, letting card 0 go at y = 200 gives row 2, which places it between the other
        // two.
        if (row != m_position && row != m_position + 1)
            m_card->queueReorder(m_position, row);
    }

private:
    QPointer<TenantOnboardingCard> m_card;
    QPointer<QWidget> m_list;
    int m_position;
    bool m_dragging = false;
};

} // namespace

TenantOnboardingCard::TenantOnboardingCard(TenantOnboardingUi *ui, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tenant-onboarding-card"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    // For anyone but an owner the widget stays empty, with no model and no content. resizeEvent()
    // and queueReorder() test m_model for this case; render() does not, so it must be called only
    // once the model exists.
    if (!TenantOnboardingCardModel::isOwnerSession())
        return;
    m_model = new TenantOnboardingCardModel(ui, this);
    // Connected before the load starts, so that no change signalled by the load is missed.
    connect(m_model, &TenantOnboardingCardModel::changed, this, [this] { render(); });
    // Accent colours and the logo tile's fill are read while the widgets are built and stored in
    // them, so a new palette shows only after a rebuild.
    kitOnPaletteChange(this, [this] { render(); });
    render();
    runDetached(m_model->load(), "brands: load");
}

// Both the drag handle and the card menu come through here. The work starts from the event loop,
// after the mouse or menu handler has returned, because the model's change replaces the very
// widgets that asked for it. The target row is counted before the card is taken out: in A, B, C,
// moving A behind B is from 0 to 2.
void TenantOnboardingCard::queueReorder(int from, int to)
{
    QPointer<TenantOnboardingCard> self(this);
    QTimer::singleShot(0, this, [self, from, to] {
        if (self && self->m_model)
            runDetached(self->m_model->reorder(from, to), "brands: reorder");
    });
}

// Packs the layout choices into one number, so that a single comparison tells whether a rebuild is
// needed. Bit 1 puts the settings beside the list, bit 2 moves the add button under the badges,
// bit 4 stacks the controls of a card. At normal text scale a width of 1100 gives 1, 800 gives 0,
// 600 gives 2 and 450 gives 2 + 4 = 6. At scale 1.5 a width of 1100 gives 2. Bits 1 and 2 exclude
// each other.
int TenantOnboardingCard::arrangement() const
{
    const double scale = AppTypography::scaleFor(this);
    const bool wide = width() >= 1040 && scale <= 1.3;
    const bool stacked = width() < 620 || scale > 1.3;
    const bool narrowCards = width() < 480;
    return (wide ? 1 : 0) | (stacked ? 2 : 0) | (narrowCards ? 4 : 0);
}

void TenantOnboardingCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Most steps of a window drag end here: going from 700 to 1000 px changes no bit, while going
    // from 1039 to 1040 does.
    if (!m_model || arrangement() == m_arrangement)
        return;
    // Not inside the resize itself: the new arrangement changes the height the page lays out.
    QPointer<TenantOnboardingCard> self(this);
    QTimer::singleShot(0, this, [self] {
        // Checked again because several resizes can queue a call before the first one runs. The
        // first render() stores the new arrangement and the others then find nothing to do; the
        // same holds if the width has gone back meanwhile.
        if (self && self->arrangement() != self->m_arrangement)
            self->render();
    });
}

// Replaces the whole content and can be called at any time once the model exists. The arrangement
// is stored first, because the builders below read its bits.
void TenantOnboardingCard::render()
{
    m_arrangement = arrangement();
    // The visibility card outlives the rebuild, so its edits and running call survive.
    if (m_visibility) {
        m_visibility->hide();
        // A widget is destroyed along with its parent, so the card has to leave the old content
        // before that is deleted. It waits here hidden until buildSettings() puts it into the new
        // column, which does not happen during the first load or when the capabilities rule it
        // out.
        m_visibility->setParent(this);
    }
    if (m_content) {
        m_content->hide();
        // Deleted later because this call may come from a handler of a button inside the old
        // content. Hiding it first takes it out of the layout at once, so old and new content do
        // not share the space until the deletion runs.
        m_content->deleteLater();
    }
    m_content = new QWidget;
    m_column->addWidget(m_content);
    auto *column = kitColumnLayout(m_content, 14);
    column->addWidget(buildSummary());
    // The skeleton stands in only during the first load. Later loads keep the full page on screen,
    // with its actions switched off while the model is busy.
    if (m_model->isBusy() && !m_model->loadedOnce()) {
        column->addWidget(new OnboardingPanel(new OnboardingSkeleton));
        return;
    }
    // An error is shown above the rest and does not replace it, so brands that are already loaded
    // stay visible.
    if (m_model->errorText()) {
        auto *notice = new OnboardingNotice(*m_model->errorText(), true);
        notice->setObjectName(QStringLiteral("brands-error"));
        column->addWidget(notice);
    }
    // The three notices are independent, and more than one can appear. Without capabilities none
    // is shown, as nothing is known about the tenant's limits.
    if (const auto &caps = m_model->capabilities()) {
        if (caps->tenantDataConversionRequired)
            column->addWidget(new OnboardingNotice(QStringLiteral(
                "Convert tenant-level data to a brand before adding brands. Ask Superadmin to perform the conversion.")));
        if (caps->brandSetupRequired)
            column->addWidget(new OnboardingNotice(QStringLiteral(
                "Business setup is required. Create your first active business, or ask Superadmin to enable onboarding.")));
        if (!caps->brandOnboardingEnabled)
            column->addWidget(
                new OnboardingNotice(QStringLiteral("New brand onboarding is disabled by the platform administrator.")));
    }
    const bool wide = (m_arrangement & 1) != 0;
    auto *row = new QBoxLayout(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    row->setSpacing(14);
    row->addWidget(buildBrandList(), 1, Qt::AlignTop);
    QWidget *settings = buildSettings();
    // In the wide layout the settings keep a fixed width and the list takes what is left: at 1040
    // px that is 1040 - 360 - 14 = 666 px, before any margins.
    if (wide)
        settings->setFixedWidth(360);
    row->addWidget(settings, 0, Qt::AlignTop);
    column->addLayout(row);
}

// The buttons get their handlers only if the action is possible at build time, and the rebuild
// after each model change brings them up to date. The handlers capture the model, which belongs to
// the card and outlasts the buttons.
QWidget *TenantOnboardingCard::buildSummary()
{
    TenantOnboardingCardModel *model = m_model;
    auto *inner = new QWidget;
    auto *column = kitColumnLayout(inner, 12);
    auto *refresh = new AppIconButton(LineIcons::icon(LineIcon::refresh, kOnboardingDark, 22),
                                      QStringLiteral("Refresh tenant limits"));
    refresh->setObjectName(QStringLiteral("brands-refresh"));
    if (!model->isBusy())
        refresh->setOnPressed([model] { runDetached(model->load(), "brands: refresh"); });
    auto *add = new AppElevatedButton(QStringLiteral("Add brand"));
    add->setObjectName(QStringLiteral("brands-add"));
    add->setIcon(LineIcons::icon(LineIcon::add, Qt::white, 18));
    if (model->canAddBrand())
        add->setOnPressed([model] { runDetached(model->addBrand(), "brands: add"); });
    const bool stacked = (m_arrangement & 2) != 0;
    auto *headingRow = new QHBoxLayout;
    headingRow->addWidget(new OnboardingHeading(LineIcon::storefront, QStringLiteral("Brands & onboarding"),
                                                QStringLiteral("Organize your brands and manage team access."), refresh),
                          1);
    // The button is created without a parent and gets one from the layout it is added to. This
    // test and the one after the badges are opposites, so it is placed exactly once.
    if (!stacked)
        headingRow->addWidget(add);
    column->addLayout(headingRow);
    auto *badges = new QHBoxLayout;
    badges->setSpacing(8);
    // An absent number is shown as a dash to keep it apart from a real zero: 3 brands in use with
    // no known limit reads "3 / —".
    const std::optional<qint64> used = model->brandsUsed();
    const std::optional<qint64> limit = model->brandLimit();
    auto *usage = new OnboardingBadge(QStringLiteral("Active brands  ") + (used ? QString::number(*used) : QStringLiteral("—"))
                                          + QStringLiteral(" / ") + (limit ? QString::number(*limit) : QStringLiteral("—")),
                                      kOnboardingGrey);
    usage->setObjectName(QStringLiteral("brands-usage"));
    badges->addWidget(usage);
    if (model->inactiveCount() > 0)
        badges->addWidget(new OnboardingBadge(QString::number(model->inactiveCount()) + QStringLiteral(" inactive"),
                                              kOnboardingGrey));
    if (model->limitReached())
        badges->addWidget(new OnboardingBadge(QStringLiteral("Limit reached"), kOnboardingGrey));
    badges->addStretch(1);
    column->addLayout(badges);
    if (stacked)
        column->addWidget(add);
    return new OnboardingPanel(inner);
}

QWidget *TenantOnboardingCard::buildBrandList()
{
    auto *box = new QWidget;
    auto *column = kitColumnLayout(box, 10);
    const QList<RestaurantBrand> &brands = m_model->brands();
    auto *header = new QHBoxLayout;
    header->addWidget(onboardingLabel(QStringLiteral("Your brands"), 16, 900, kOnboardingDark));
    header->addWidget(new OnboardingBadge(QString::number(brands.size()) + QStringLiteral(" total"), kOnboardingGrey));
    header->addStretch(1);
    column->addLayout(header);
    if (brands.size() > 1)
        column->addWidget(onboardingLabel(QStringLiteral("Drag handles to change the order shown to customers."), 12, 600,
                                          kOnboardingGrey));
    // An empty list counts as "no brands" only if there was no error. After a failed load the
    // invitation to add a first brand could be wrong, so just the error notice and an empty list
    // appear.
    if (brands.isEmpty() && !m_model->errorText()) {
        column->addWidget(new OnboardingPanel(
            new OnboardingNotice(QStringLiteral("No brands yet. Add your first brand to get started."))));
        return box;
    }
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("brand-list"));
    auto *cards = kitColumnLayout(list, 10);
    // Must be set before the loop, since buildBrandCard() hands it to the drag handle, which
    // measures the cards in it.
    m_list = list;
    for (int i = 0; i < brands.size(); ++i)
        cards->addWidget(buildBrandCard(brands.at(i), i));
    column->addWidget(list);
    return box;
}

QWidget *TenantOnboardingCard::buildBrandCard(const RestaurantBrand &brand, int position)
{
    TenantOnboardingCardModel *model = m_model;
    const bool isDefault = model->defaultBrandId() && *model->defaultBrandId() == brand.id();
    auto *frame = new OnboardingBrandFrame(isDefault);
    frame->setObjectName(QStringLiteral("brand-card"));
    // Built from the brand's id, so it follows the brand through a reorder, unlike the object
    // names of the menu button and the handle, which follow the position.
    frame->setProperty("brandKey", QString(QStringLiteral("brand-order-") + brand.id()));
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(14, 12, 10, 12);
    row->setSpacing(12);

    const QString initial = TenantOnboardingCardModel::initialOf(brand.name());
    // A logo address of nothing but spaces counts as missing and gives the tile with the initial.
    if (!brand.logoUrl().trimmed().isEmpty()) {
        auto *logo = new SignedCachedImage;
        logo->setUrl(brand.logoUrl().trimmed());
        logo->setImageVersionToken(QString());
        logo->setFit(SignedCachedImage::Fit::contain);
        logo->setBoxSize(52, 52);
        logo->setMemCacheSize(160, 160);
        logo->setPlaceholder(onboardingLabel(initial, 22, 900, AppColors::accent()));
        logo->setErrorPlaceholder(onboardingLabel(initial, 22, 900, AppColors::accent()));
        logo->setFixedSize(52, 52);
        row->addWidget(logo, 0, Qt::AlignTop);
    } else {
        auto *logo = onboardingLabel(initial, 22, 900, AppColors::accent());
        logo->setAlignment(Qt::AlignCenter);
        logo->setFixedSize(52, 52);
        logo->setStyleSheet(QStringLiteral("background:%1;border-radius:12px;").arg(AppColors::css(AppColors::placeholderFill)));
        row->addWidget(logo, 0, Qt::AlignTop);
    }

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *name = onboardingLabel(brand.name(), 15, 900, kOnboardingDark, false);
    name->setObjectName(QStringLiteral("brand-name"));
    texts->addWidget(name);
    // Positions count from 0 in the code and from 1 on screen.
    QString order = QStringLiteral("Order ") + QString::number(position + 1);
    if (brand.businessType() && !brand.businessType()->trimmed().isEmpty())
        order += QStringLiteral(" · ") + TenantOnboardingCardModel::businessTypeLabel(*brand.businessType());
    texts->addWidget(onboardingLabel(order, 12, 700, kOnboardingGrey, false));
    auto *badges = new QHBoxLayout;
    badges->setSpacing(6);
    badges->addWidget(brand.isActive() ? new OnboardingBadge(QStringLiteral("Active"), kOnboardingGreen)
                                       : new OnboardingBadge(QStringLiteral("Inactive"), kOnboardingGrey));
    if (isDefault)
        badges->addWidget(new OnboardingBadge(QStringLiteral("Default")));
    badges->addStretch(1);
    texts->addLayout(badges);
    // Blank parts are dropped before joining, so a brand with only a contact shows it without a
    // stray separator, and one with neither gets no line at all.
    QStringList owner;
    for (const std::optional<QString> &part : {brand.ownerName(), brand.ownerContact()}) {
        if (part && !part->trimmed().isEmpty())
            owner.append(part->trimmed());
    }
    if (!owner.isEmpty())
        texts->addWidget(onboardingLabel(owner.join(QStringLiteral(" · ")), 12, 600, kOnboardingGrey, false));
    row->addLayout(texts, 1);

    auto *menuButton = new AppIconButton(LineIcons::icon(LineIcon::moreVertical, kOnboardingDark, 22),
                                         QStringLiteral("Manage ") + brand.name());
    menuButton->setObjectName(QStringLiteral("brand-menu-%1").arg(position));
    const int count = int(model->brands().size());
    if (!model->isBusy()) {
        QPointer<QWidget> anchor(menuButton);
        // A pop-up, not a nested event loop: the list may be rebuilt (and this button deleted)
        // while the menu is open, and the choice then arrives through the card that stays.
        menuButton->setOnPressed([this, model, brand, position, count, anchor] {
            // The menu's parent is the card, not the button, so a rebuild does not close it. It
            // deletes itself on closing, and each press makes a new one.
            auto *menu = new QMenu(this);
            menu->setObjectName(QStringLiteral("brand-actions"));
            menu->setAttribute(Qt::WA_DeleteOnClose);
            for (const BrandMenuEntry &entry : model->menuFor(brand)) {
                if (entry.value == u"deactivate")
                    menu->addSeparator();
                if (entry.value == u"reactivate")
                    menu->addSeparator();
                QAction *action = menu->addAction(entry.label);
                action->setObjectName(QStringLiteral("brand-action-") + entry.value);
                // The handler below chooses by this value alone. It shares one set of names with
                // "up" and "down", so an entry from the model must not use either of them.
                action->setData(entry.value);
            }
            menu->addSeparator();
            QAction *up = menu->addAction(QStringLiteral("Move up"));
            up->setObjectName(QStringLiteral("brand-action-up"));
            up->setData(QStringLiteral("up"));
            up->setEnabled(position > 0);
            QAction *down = menu->addAction(QStringLiteral("Move down"));
            down->setObjectName(QStringLiteral("brand-action-down"));
            down->setData(QStringLiteral("down"));
            // Together with the test for "Move up" this keeps both moves inside the list: with 3
            // brands the one at position 2 cannot go down, as 2 + 1 is not below 3.
            down->setEnabled(position + 1 < count);
            connect(menu, &QMenu::triggered, this, [this, model, brand, position](QAction *chosen) {
                const QString value = chosen->data().toString();
                if (value == u"up")
                    queueReorder(position, position - 1);
                else if (value == u"down")
                    queueReorder(position, position + 2);
                else
                    runDetached(model->menuAction(brand, value), "brands: menu");
            });
            menu->popup(anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QCursor::pos());
        });
    }
    auto *controls = new QBoxLayout((m_arrangement & 4) != 0 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    controls->addWidget(menuButton);
    controls->addWidget(new OnboardingDragHandle(this, m_list, position, !model->isBusy() && count > 1, brand.name()));
    row->addLayout(controls);
    return frame;
}

// Each panel has its own condition, so the column can hold anything from none to three of them.
// Even when empty it is returned and takes its place in the layout.
QWidget *TenantOnboardingCard::buildSettings()
{
    TenantOnboardingCardModel *model = m_model;
    auto *box = new QWidget;
    auto *column = kitColumnLayout(box, 14);
    const QList<RestaurantBrand> active = model->activeBrands();
    if (!active.isEmpty()) {
        auto *inner = new QWidget;
        auto *lines = kitColumnLayout(inner, 10);
        lines->addWidget(new OnboardingHeading(LineIcon::star, QStringLiteral("Customer default"),
                                               QStringLiteral("Choose the brand customers see first.")));
        auto *combo = new QComboBox;
        combo->setObjectName(QStringLiteral("default-brand"));
        combo->setProperty("key", QString(QStringLiteral("default-") + model->defaultBrandId().value_or(QString())));
        // Carries no id, which the handler below turns into nullopt, meaning that no brand is
        // chosen.
        combo->addItem(QStringLiteral("Automatic"), QString());
        for (const RestaurantBrand &brand : active)
            combo->addItem(brand.name(), brand.id());
        // findData() returns -1 if the chosen brand is not among the active ones, for example
        // after it was deactivated. The max turns that into 0, the "Automatic" entry.
        combo->setCurrentIndex(std::max(0, combo->findData(model->defaultChoice())));
        combo->setEnabled(!model->isBusy());
        // Unlike currentIndexChanged, activated is sent only for a choice by the user, so filling
        // the box during a rebuild never writes a default back to the model.
        connect(combo, &QComboBox::activated, this, [model, combo](int index) {
            const QString id = combo->itemData(index).toString();
            runDetached(model->setDefaultBrand(id.isEmpty() ? std::nullopt : std::optional<QString>(id)),
                        "brands: default");
        });
        lines->addWidget(new OnboardingField(
            onboardingInputDecoration(QStringLiteral("Default business"), LineIcon::storefront), combo));
        lines->addWidget(onboardingLabel(QStringLiteral("Customers’ own brand selections are kept."), 12, 600,
                                         kOnboardingGrey));
        column->addWidget(new OnboardingPanel(inner));
    }
    const auto &caps = model->capabilities();
    if (caps && caps->marketplaceEnabled && caps->marketplaceVisibilitySupported) {
        // Created once, when first needed, and then reused by later rebuilds. Adding it to the
        // column also makes the new box its parent.
        if (!m_visibility)
            m_visibility = new MarketplaceVisibilityCard;
        column->addWidget(m_visibility);
        // render() hid it explicitly, and a widget hidden that way stays hidden when its parent is
        // shown, so it has to be shown again here.
        m_visibility->show();
    }
    if (caps) {
        auto *inner = new QWidget;
        auto *lines = kitColumnLayout(inner, 10);
        lines->addWidget(new OnboardingHeading(LineIcon::settings, QStringLiteral("Workspace limits"),
                                               QStringLiteral("Managed by your platform administrator.")));
        // Any other scope, including one this code does not know, gets the tenant-wide wording.
        const bool perBrand = caps->quotaScope == u"PER_BRAND";
        // One badge a line: the column is narrow.
        auto *badges = new QVBoxLayout;
        badges->setAlignment(Qt::AlignLeft);
        badges->addWidget(new OnboardingBadge(perBrand ? QStringLiteral("Limits per brand") : QStringLiteral("Tenant-wide limits"),
                                              kOnboardingGrey));
        badges->addWidget(new OnboardingBadge(caps->marketplaceEnabled ? QStringLiteral("Combined checkout enabled")
                                                                       : QStringLiteral("Combined checkout disabled"),
                                              kOnboardingGrey));
        lines->addLayout(badges);
        lines->addWidget(onboardingLabel(perBrand ? QStringLiteral("Unassigned riders use the shared tenant pool. "
                                                                   "Platform limits are read-only.")
                                                  : QStringLiteral("Platform limits are read-only."),
                                         12, 600, kOnboardingGrey));
        column->addWidget(new OnboardingPanel(inner));
    }
    return box;
}
