/*
 * Builds the settings cards that pass each tap straight to SettingsScreenModel, without a save
 * step, and a link card that only arranges a title and a button. A tap starts a detached model
 * task; the card's refresh() then reads the model and sets pills, marks and switches from it, so
 * the widgets hold no truth of their own. The cards connect to no model signal in their own code,
 * so new values show at the next refresh() call. Resizes also end in a refresh or a rearrangement,
 * put off until after the resize event because it can change the card's height.
 */
#include "screens/settings/settings_instant_cards.h"

#include "screen_models/settings/settings_screen_model.h"
#include "services/admin_access.h"
#include "services/restaurant_brand_service.h"
#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/kit/kit_icon_tile.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_styled_box.h"
#include "widgets/kit/kit_clear.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QVariantAnimation>

namespace {

const QColor kInstantDark = QColor::fromRgba(AppColors::textDark);
const QColor kInstantMuted = QColor::fromRgba(AppColors::textMuted);
const QColor kInstantGreen(0x16, 0xA3, 0x4A);
const QColor kInstantGrey(0x6B, 0x72, 0x80);

// Returned without a parent; the layout or title that receives it takes it over. The fixed size
// policy keeps the pill as wide as its text instead of stretching along the row.
QLabel *instantPill()
{
    auto *pill = new QLabel;
    AppTypography::apply(pill, 11.5, 800);
    pill->setAlignment(Qt::AlignCenter);
    pill->setContentsMargins(10, 3, 10, 3);
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return pill;
}

void instantPaintPill(QLabel *pill, const QString &text, const QColor &color)
{
    // refresh() runs on every resize, and setting a style sheet makes Qt restyle the label, so an
    // unchanged pill is left alone. The colour is remembered as a property for this comparison. On
    // a new pill the property is missing and reads as an invalid colour, so the first call paints.
    if (pill->text() == text && pill->property("pillColour").value<QColor>() == color)
        return;
    pill->setProperty("pillColour", color);
    pill->setText(text);
    pill->setAccessibleName(text);
    // The ink is worked out against the same 0.10 fill that the background uses. Change both
    // values together, or the text is matched to a background that is not there.
    pill->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border: 1px solid %3; border-radius: 11px; }")
                            .arg(AppColors::over(color, 0.10).name(), AppColors::inkOn(color, {AppColors::over(color, 0.10)}).name(), AppColors::over(color, 0.30).name()));
}

// Toggle sizes of a card switch: 62 × 30, 54 × 28 from 720, 50 × 26 from 1120.
QSize instantToggleSize(int windowWidth)
{
    // Dense is asked before wide: a window of 1200 lies past both limits named above and has to
    // get 50 × 26, not 54 × 28.
    if (settingskit::isDenseSettings(windowWidth))
        return {50, 26};
    if (settingskit::isWideSettings(windowWidth))
        return {54, 28};
    return {62, 30};
}

// A rounded icon box; `crossed` strikes the icon through (a muted bell).
class InstantIconBox : public KitIconTile
{
public:
    // Corner radius and icon inset grow with the edge: 38 gives a radius of 11.4 and an inset of
    // 9.12.
    InstantIconBox(LineIcon icon, QColor color, int edge = 38)
        : KitIconTile(icon, edge, {.radius = edge * 0.3, .inset = edge * 0.24}, std::move(color))
    {
    }
    void setLook(LineIcon icon, const QColor &color, bool crossed)
    {
        m_crossed = crossed;
        setIcon(icon, color);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The base paints box and icon first, so that the stroke lies on top of them.
        KitIconTile::paintEvent(event);
        if (!m_crossed)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF glyph = iconRect();
        p.setPen(QPen(ink(), 2, Qt::SolidLine, Qt::RoundCap));
        // Pulled in by one pixel at both ends, since the round cap of a 2 pixel pen reaches one
        // pixel beyond the line's end.
        p.drawLine(glyph.topLeft() + QPointF(1, 1), glyph.bottomRight() - QPointF(1, 1));
    }

private:
    bool m_crossed = false;
};

// A small turning arc while something loads; still while animations are off.
class InstantSpinner : public QWidget
{
public:
    InstantSpinner()
    {
        setFixedSize(18, 18);
        m_turn = new QVariantAnimation(this);
        m_turn->setStartValue(0.0);
        m_turn->setEndValue(360.0);
        m_turn->setDuration(900);
        // A loop count of -1 repeats until stop(), one turn every 900 ms.
        m_turn->setLoopCount(-1);
        connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_angle = value.toDouble();
            update();
        });
    }

protected:
    // The animation runs only between show and hide, so a hidden spinner causes no repaints. The
    // animation setting is read at each show; a change made while the spinner is visible takes
    // effect the next time it appears.
    void showEvent(QShowEvent *) override
    {
        if (AppMotion::animationsEnabled())
            m_turn->start();
    }
    void hideEvent(QHideEvent *) override { m_turn->stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::accent(), 2.2, Qt::SolidLine, Qt::RoundCap));
        // drawArc() counts in sixteenths of a degree, anticlockwise when positive, so the minus
        // sign turns the arc clockwise: an angle of 90 starts at -1440. The span of 270 degrees
        // leaves a quarter open, which makes the turning visible.
        p.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), int(-m_angle * 16), 270 * 16);
    }

private:
    QVariantAnimation *m_turn;
    double m_angle = 0;
};

// One featured content option: a round mark, a title and a description.
class FeaturedOptionTile : public QAbstractButton
{
public:
    FeaturedOptionTile(LineIcon icon, const QString &title, const QString &description)
        : m_icon(icon), m_description(description)
    {
        setText(title);
        setAccessibleName(title);
        setAccessibleDescription(description);
        // A checkable button flips its own check mark before clicked() is sent. The card therefore
        // calls refresh() first in its click handler, to put the mark back to what the model says.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    void setChosen(bool chosen)
    {
        setChecked(chosen);
        update();
    }
    // Changes only the look. The button itself stays enabled and still sends clicks and takes
    // focus, so the click handler has to check optionsEnabled itself.
    void setOptionsEnabled(bool enabled)
    {
        m_enabled = enabled;
        setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    // The size policy set in the constructor carries no height-for-width flag, so this override is
    // what makes a layout ask for heightForWidth().
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QFont body = AppTypography::font(12, 600, this);
        const QFontMetrics metrics(body);
        // The same width that paintEvent() gives the text: 62 on the left for the icon box and its
        // gaps, 42 on the right for the mark. A tile 300 wide leaves 196. If the two methods drift
        // apart, the description wraps differently from its measurement and gets cut off.
        const int textWidth = std::max(40, width - 24 - 38 - 12 - 30);
        const int lines = metrics.boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, m_description).height();
        // 14 above, 20 for the title, a gap of 4, the description and 14 below. A description 32
        // high gives 84; a very short one is raised to 64, which leaves 12 below the icon box.
        return std::max(64, 14 + 20 + 4 + lines + 14);
    }
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = AppColors::brandYellow();
        const bool chosen = isChecked();
        // Half a pixel inwards, so that a pen 1 wide falls on whole pixels and is not clipped at
        // the widget's edge.
        const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(chosen ? primary : QColor::fromRgba(AppColors::borderLight), chosen ? 1.6 : 1));
        p.setBrush(chosen ? AppColors::over(primary, 0.08) : AppColors::of(AppColors::surfaceSubtle));
        p.drawRoundedRect(face, 14, 14);
        const QRectF iconBox(12, 14, 38, 38);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::over(chosen ? primary : kInstantGrey, 0.14));
        p.drawRoundedRect(iconBox, 11, 11);
        LineIcons::paint(p, m_icon, iconBox.adjusted(9, 9, -9, -9), chosen ? primary.darker(130) : kInstantGrey);
        // The mark at the right end.
        const QRectF mark(width() - 32, 16, 18, 18);
        p.setPen(QPen(chosen ? primary : AppColors::of(SettingsTones::radioRing), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(mark);
        if (chosen) {
            p.setPen(Qt::NoPen);
            p.setBrush(primary);
            // The 18 pixel ring less 4 on each side leaves a dot of 10.
            p.drawEllipse(mark.adjusted(4, 4, -4, -4));
        }
        const double textLeft = iconBox.right() + 12;
        const double textWidth = mark.left() - 10 - textLeft;
        p.setFont(AppTypography::font(13.5, 800, this));
        // Only the title shows the disabled state; the description keeps its muted colour.
        p.setPen(m_enabled ? kInstantDark : AppColors::of(AppColors::textSubtle));
        p.drawText(QRectF(textLeft, 14, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter, text());
        p.setFont(AppTypography::font(12, 600, this));
        p.setPen(kInstantMuted);
        // Starts at 38, below the title (14 + 20 + 4), and ends 10 above the bottom. In a tile 84
        // high that leaves 36 for a description measured at 32.
        p.drawText(QRectF(textLeft, 38, textWidth, height() - 38 - 10), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                   m_description);
        // The button paints itself completely, so without this ring keyboard users would see no
        // focus.
        if (hasFocus()) {
            p.setPen(QPen(AppColors::accent(), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(face.adjusted(1, 1, -1, -1), 13, 13);
        }
    }

private:
    LineIcon m_icon;
    QString m_description;
    bool m_enabled = true;
};

} // namespace

// ---- Link cards -----------------------------------------------------------------------------------

SettingsLinkCard::SettingsLinkCard(LineIcon icon, const QString &title, const QString &subtitle, AppElevatedButton *button,
                                   int buttonWidth, QWidget *parent)
    : SettingsCardFrame(parent), m_button(button), m_buttonWidth(buttonWidth)
{
    auto *holder = new QWidget(this);
    m_row = new QBoxLayout(QBoxLayout::TopToBottom, holder);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(12);
    m_row->addWidget(new SettingsSectionTitle(icon, title, subtitle), 1);
    // The caller's button moves into the holder and from then on is destroyed together with the
    // card.
    button->setParent(holder);
    m_row->addWidget(button);
    contentLayout()->addWidget(holder);
    arrange();
}

// Two widths are in play: the window's width picks the button height, and the card's own width
// picks row or column. A narrow card in a large window can thus have a low button under its title.
void SettingsLinkCard::arrange()
{
    const int windowWidth = settingskit::settingsWindowWidth(this);
    const int height = settingskit::isDenseSettings(windowWidth) ? 38 : (settingskit::isWideSettings(windowWidth) ? 40 : 46);
    m_button->setFixedHeight(height);
    const bool row = width() >= 430;
    const auto wanted = row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_row->direction() != wanted)
        m_row->setDirection(wanted);
    // In a row the button is at least m_buttonWidth wide and does not grow; in a column the
    // minimum drops to 0 and it fills the line.
    m_button->setMinimumWidth(row ? m_buttonWidth : 0);
    m_button->setSizePolicy(row ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The empty alignment matters in the column: an aligned item gets only its preferred width, so
    // the button would not stretch.
    m_row->setAlignment(m_button, row ? Qt::AlignVCenter : Qt::Alignment());
}

void SettingsLinkCard::resizeEvent(QResizeEvent *event)
{
    SettingsCardFrame::resizeEvent(event);
    // Not inside the resize: the new direction changes the height the parent lays out.
    m_arrangeNext.request();
}

// ---- Featured home content -----------------------------------------------------------------------

SettingsFeaturedContentCard::SettingsFeaturedContentCard(SettingsScreenModel *model, QWidget *parent)
    : SettingsCardFrame(parent), m_model(model)
{
    setObjectName(QStringLiteral("settings-featured-content"));
    // Spinner and pill share the place at the end of the title; refresh() shows one or the other.
    m_trailing = new QWidget;
    auto *trailing = new QHBoxLayout(m_trailing);
    trailing->setContentsMargins(0, 0, 0, 0);
    m_spinner = new InstantSpinner;
    m_spinner->setObjectName(QStringLiteral("featured-content-spinner"));
    trailing->addWidget(m_spinner);
    auto *pill = instantPill();
    pill->setObjectName(QStringLiteral("featured-content-pill"));
    m_pill = pill;
    trailing->addWidget(pill);
    contentLayout()->addWidget(new SettingsSectionTitle(LineIcon::star, QStringLiteral("Featured home content"),
                                                        QStringLiteral("Choose what customers see in the featured section of the home screen."),
                                                        m_trailing));
    auto *options = new QWidget(this);
    m_options = new QBoxLayout(QBoxLayout::TopToBottom, options);
    m_options->setContentsMargins(0, 4, 0, 0);
    m_options->setSpacing(10);
    struct OptionText {
        FeaturedContentType type;
        LineIcon icon;
        QString title;
        QString description;
        QString key;
    };
    // The order counts: refresh() takes index 0 for items and any other index for categories.
    // Moving or adding an entry means changing that mapping too.
    const QList<OptionText> texts{
        {FeaturedContentType::items, LineIcon::cutlery, QStringLiteral("Feature menu items"),
         QStringLiteral("Choose individual dishes from Edit Menu."), QStringLiteral("featured-option-items")},
        {FeaturedContentType::categories, LineIcon::category, QStringLiteral("Feature categories"),
         QStringLiteral("Choose whole categories from their section headers."), QStringLiteral("featured-option-categories")},
    };
    for (const OptionText &option : texts) {
        auto *tile = new FeaturedOptionTile(option.icon, option.title, option.description);
        tile->setObjectName(option.key);
        const FeaturedContentType type = option.type;
        connect(tile, &QAbstractButton::clicked, this, [this, type] {
            refresh(); // the mark follows the model, not the click
            // While a save is running, a further click is dropped, so two saves cannot overlap
            // from here.
            if (!m_model || m_model->featuredSaving())
                return;
            // Asked for anew at the click rather than captured, so the change goes to the brand
            // that is current now and not to the one from when the tile was built.
            const SettingsScreenModel::FeaturedCardView view = m_model->featuredCardView(AdminAccess::canSelectBranch());
            if (!view.optionsEnabled)
                return;
            runDetached(m_model->setFeaturedContentType(view.settingBrandId, type), "settings: featured content");
        });
        m_optionTiles.append(tile);
        m_options->addWidget(tile);
    }
    contentLayout()->addWidget(options);
    m_missingBrand = kitWrappedText(QStringLiteral("Select a restaurant to configure its featured home content."), 12, 700,
                                    AppColors::of(AppColors::warningInk));
    m_missingBrand->setObjectName(QStringLiteral("featured-content-missing-brand"));
    contentLayout()->addWidget(m_missingBrand);
    // Another brand list can change the pill, the options and the missing-brand hint, so the card
    // refreshes itself here without waiting for its owner.
    connect(&RestaurantBrandService::instance(), &RestaurantBrandService::brandsPublished, this,
            &SettingsFeaturedContentCard::refresh);
    refresh();
}

// Reads the model and writes the widgets, and starts nothing, so it may be called as often as
// needed. The click handler and the resize path both rely on that.
void SettingsFeaturedContentCard::refresh()
{
    if (!m_model)
        return;
    const SettingsScreenModel::FeaturedCardView view = m_model->featuredCardView(AdminAccess::canSelectBranch());
    const bool loading = m_model->featuredLoading();
    m_spinner->setVisible(loading);
    // The cast holds because the constructor stores the label from instantPill() in m_pill.
    auto *pill = static_cast<QLabel *>(m_pill);
    pill->setVisible(!loading);
    instantPaintPill(pill, view.pill, kInstantGrey);
    const FeaturedContentType shown = m_model->shownFeaturedContentType();
    for (int i = 0; i < m_optionTiles.size(); ++i) {
        auto *tile = static_cast<FeaturedOptionTile *>(m_optionTiles.at(i));
        tile->setChosen(shown == (i == 0 ? FeaturedContentType::items : FeaturedContentType::categories));
        tile->setOptionsEnabled(view.optionsEnabled);
    }
    m_missingBrand->setVisible(view.missingBrand);
    // Measured inside the padding. With a padding of 16, the tiles stand side by side from a
    // content rectangle of 692 (692 - 32 = 660); at 691 they are stacked.
    const bool sideBySide = contentsRect().width() - 2 * padding() >= 660;
    const auto direction = sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_options->direction() != direction)
        m_options->setDirection(direction);
}

void SettingsFeaturedContentCard::resizeEvent(QResizeEvent *event)
{
    SettingsCardFrame::resizeEvent(event);
    QPointer<SettingsFeaturedContentCard> self(this);
    // A zero timer runs once the resize event is over, since turning the tiles around changes the
    // height the parent is still laying out. The turn depends on the width alone, so the resize it
    // causes in height does not turn them back.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->refresh();
    });
}

// ---- WhatsApp receipts ----------------------------------------------------------------------------

SettingsWhatsAppCard::SettingsWhatsAppCard(SettingsScreenModel *model, QWidget *parent)
    : SettingsCardFrame(parent), m_model(model)
{
    setObjectName(QStringLiteral("settings-whatsapp"));
    m_pill = instantPill();
    m_pill->setObjectName(QStringLiteral("whatsapp-pill"));
    auto *holder = new QWidget(this);
    m_row = new QBoxLayout(QBoxLayout::TopToBottom, holder);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(10);
    m_row->addWidget(new SettingsSectionTitle(LineIcon::chat, QStringLiteral("WhatsApp Receipts"),
                                              QStringLiteral("Open WhatsApp with a formatted receipt message when an order is accepted."),
                                              m_pill),
                     1);
    contentLayout()->addWidget(holder);
    // Also creates the switch, which the constructor leaves out because its size depends on the
    // window.
    refresh();
}

void SettingsWhatsAppCard::refresh()
{
    if (!m_model)
        return;
    const bool on = m_model->shownWhatsAppReceipts();
    instantPaintPill(m_pill, on ? QStringLiteral("On") : QStringLiteral("Off"), on ? kInstantGreen : kInstantGrey);
    const int windowWidth = settingskit::settingsWindowWidth(this);
    const int step = settingskit::isDenseSettings(windowWidth) ? 2 : (settingskit::isWideSettings(windowWidth) ? 1 : 0);
    // The lines after this block use m_toggle unchecked, so the first refresh() has to come
    // through here. m_toggleStep must therefore start with a value other than 0, 1 or 2.
    if (step != m_toggleStep) {
        // The switch's size is part of its look: a new one for the new window class.
        m_toggleStep = step;
        if (m_toggle) {
            // Taken out of the row at once: until the event loop deletes it, the old switch would
            // otherwise keep its place next to the new one.
            m_row->removeWidget(m_toggle);
            m_toggle->hide();
            m_toggle->deleteLater();
        }
        ActiveTogglePill::Style style;
        const QSize size = instantToggleSize(windowWidth);
        style.width = size.width();
        style.height = size.height();
        QPointer<SettingsScreenModel> guarded(m_model);
        m_toggle = new ActiveTogglePill(
            on,
            [guarded] {
                // The new value is worked out at the tap from what the model shows then, so the
                // callback stays right however often the value has changed since. The guard covers
                // a model destroyed before the switch.
                if (guarded)
                    runDetached(guarded->setWhatsAppReceiptEnabled(!guarded->shownWhatsAppReceipts()), "settings: whatsapp receipts");
            },
            style);
        m_toggle->setObjectName(QStringLiteral("settings-whatsapp-toggle"));
        m_toggle->setAccessibleName(QStringLiteral("WhatsApp Receipts"));
        m_row->addWidget(m_toggle, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    // Set for new and kept switches alike, since a kept one still has the values of the last
    // refresh.
    m_toggle->setValue(on);
    m_toggle->setLoading(m_model->whatsAppBusy());
    // No taps before the setting is loaded: the tap sends the opposite of the shown value, which
    // would be a guess until then.
    m_toggle->setTapEnabled(m_model->whatsAppLoaded() && !m_model->whatsAppBusy());
    const auto direction = width() >= 430 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_row->direction() != direction)
        m_row->setDirection(direction);
}

void SettingsWhatsAppCard::resizeEvent(QResizeEvent *event)
{
    SettingsCardFrame::resizeEvent(event);
    QPointer<SettingsWhatsAppCard> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->refresh();
    });
}

// ---- Order ringing --------------------------------------------------------------------------------

SettingsRingingCard::SettingsRingingCard(SettingsScreenModel *model, BranchSource branches, QWidget *parent)
    : SettingsCardFrame(parent), m_model(model), m_branches(std::move(branches))
{
    setObjectName(QStringLiteral("settings-order-ringing"));
    m_statusPill = instantPill();
    m_statusPill->setObjectName(QStringLiteral("ringing-status-pill"));
    contentLayout()->addWidget(new SettingsSectionTitle(LineIcon::bell, QStringLiteral("Order Ringing"),
                                                        QStringLiteral("Control background ringing, battery settings, and branch-level alerts."),
                                                        m_statusPill));
    // Header and body are kept apart, so that refresh() can replace the body in this slot while
    // title and status pill stay.
    m_bodySlot = new QVBoxLayout;
    m_bodySlot->setContentsMargins(0, 0, 0, 0);
    contentLayout()->addLayout(m_bodySlot);
    kitFollowAppearance(this, [this] { refresh(); });
}

int SettingsRingingCard::chipColumns(int branchCount, int panelWidth)
{
    // Three branches in a panel 760 wide get two columns, at 699 one; a single branch keeps the
    // full width.
    return branchCount > 1 && panelWidth >= 700 ? 2 : 1;
}

// Lists what the body's structure depends on: ringing on or off, panel or list, window class,
// columns and each branch's texts. If rebuild() comes to use another input, add it here, or the
// old body stays on screen. Muted branches and the busy state are left out because refresh() sets
// them on the existing widgets.
QString SettingsRingingCard::shapeKey(const QList<Branch> &listed) const
{
    const int windowWidth = settingskit::settingsWindowWidth(this);
    QStringList parts{m_model->ringingEnabled() ? QStringLiteral("on") : QStringLiteral("off"),
                      width() >= 760 ? QStringLiteral("panel") : QStringLiteral("list"),
                      QString::number(settingskit::isDenseSettings(windowWidth) ? 2 : (settingskit::isWideSettings(windowWidth) ? 1 : 0)),
                      QString::number(chipColumns(int(listed.size()), width() - 2 * padding() - 24))};
    for (const Branch &branch : listed)
        parts.append(branch.id() + u'=' + branch.name() + u'=' + branch.address());
    return parts.join(u'|');
}

// Works in two steps: a new body only when the shape has changed, then the values on whichever
// body is there. Flipping one branch therefore keeps all switches in place, while turning ringing
// off builds a new body without branches.
void SettingsRingingCard::refresh()
{
    if (!m_model)
        return;
    const bool enabled = m_model->ringingEnabled();
    instantPaintPill(m_statusPill, enabled ? QStringLiteral("Enabled") : QStringLiteral("Muted"),
                     enabled ? AppColors::brandYellow().darker(140) : kInstantGrey);
    // The list is fetched at each refresh, so added or renamed branches show up without a signal.
    // Without a source it is empty, as calling an empty function would throw.
    const QList<Branch> listed = SettingsScreenModel::ringingBranches(m_branches ? m_branches() : QList<Branch>{});
    const QString shape = shapeKey(listed);
    if (shape != m_shape) {
        m_shape = shape;
        rebuild(listed);
    }
    // Values only: the switches, the count and the status line.
    const bool loaded = m_model->ringingLoaded();
    const bool busy = m_model->ringingBusy();
    // Looked up in the current body: a replaced one waits for its deletion.
    QWidget *body = m_body;
    if (!body)
        return;
    // The object names given in rebuild() and buildBranchRow() are the only link to these widgets.
    // Each lookup may find nothing, since the branch part exists only while ringing is on; a
    // renamed widget would silently stop updating.
    if (auto *master = body->findChild<ActiveTogglePill *>(QStringLiteral("ringing-master-toggle"))) {
        master->setValue(loaded && enabled);
        master->setLoading(busy);
        master->setTapEnabled(loaded && !busy);
    }
    if (auto *icon = body->findChild<QWidget *>(QStringLiteral("ringing-master-icon")))
        static_cast<InstantIconBox *>(icon)->setLook(LineIcon::bell, enabled ? kInstantGreen : kInstantGrey, !enabled);
    for (const Branch &branch : listed) {
        // Trimmed in the same way as in buildBranchRow(), or the switch would not be found under
        // its name.
        const QString id = branch.id().trimmed();
        if (auto *toggle = body->findChild<ActiveTogglePill *>(QStringLiteral("ringing-branch-toggle-") + id)) {
            // The model keeps the muted branches, so a switch is on when its id is absent from
            // them. Before loading is done it shows off.
            toggle->setValue(loaded && !m_model->mutedBranchIds().contains(id));
            toggle->setLoading(busy);
            toggle->setTapEnabled(loaded && !busy);
        }
    }
    // Capped at the number of listed branches, so the pill cannot read "3/2".
    const int count = std::min<int>(m_model->ringingEnabledCount(listed), int(listed.size()));
    if (auto *status = body->findChild<QLabel *>(QStringLiteral("ringing-status-line")))
        status->setText(SettingsScreenModel::ringingStatusLine(int(listed.size()), count));
    if (auto *countPill = body->findChild<QLabel *>(QStringLiteral("ringing-count")))
        instantPaintPill(countPill, QStringLiteral("%1/%2").arg(count).arg(listed.size()), AppColors::brandYellow().darker(140));
}

// Builds the row without its state: the switch starts off and refresh() sets the real value right
// after the rebuild. `chip` is the smaller form used inside the panel.
QWidget *SettingsRingingCard::buildBranchRow(const Branch &branch, bool chip)
{
    const int windowWidth = settingskit::settingsWindowWidth(this);
    const bool dense = settingskit::isDenseSettings(windowWidth);
    const bool wide = settingskit::isWideSettings(windowWidth);
    const QString id = branch.id().trimmed();
    QWidget *row = kitStyledBox(QStringLiteral("ringing-branch-") + id,
                                QStringLiteral("background: white; border: 1px solid %1; border-radius: 12px;")
                                    .arg(AppColors::css(AppColors::borderLight)));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, dense ? 8 : 10, 10, dense ? 8 : 10);
    layout->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    const QString name = branch.name().trimmed().isEmpty() ? QStringLiteral("Unnamed branch") : branch.name();
    QLabel *title = kitWrappedText(name, 13, 800, kInstantDark);
    title->setWordWrap(false);
    texts->addWidget(title);
    if (!branch.address().trimmed().isEmpty()) {
        QLabel *address = kitWrappedText(QString(), 11.5, 600, kInstantMuted);
        address->setWordWrap(false);
        // Cut to 260 pixels so that a long address does not push the switch out of the row; the
        // tooltip has it in full.
        address->setText(address->fontMetrics().elidedText(branch.address(), Qt::ElideRight, 260));
        address->setToolTip(branch.address());
        texts->addWidget(address);
    }
    layout->addLayout(texts, 1);
    ActiveTogglePill::Style style;
    if (chip) {
        style.width = dense ? 44 : 48;
        style.height = dense ? 24 : 26;
    } else {
        style.width = dense ? 48 : (wide ? 52 : 58);
        style.height = dense ? 26 : (wide ? 28 : 30);
    }
    QPointer<SettingsScreenModel> model(m_model);
    auto *toggle = new ActiveTogglePill(
        false,
        [model, id] {
            // Being muted is passed as the new "enabled" value: for a muted branch contains() is
            // true, so ringing is switched on, and for a ringing one it is false, so it is muted.
            if (model)
                runDetached(model->setBranchRingingEnabled(id, model->mutedBranchIds().contains(id)), "settings: branch ringing");
        },
        style);
    toggle->setObjectName(QStringLiteral("ringing-branch-toggle-") + id);
    toggle->setAccessibleName(name);
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

void SettingsRingingCard::rebuild(const QList<Branch> &listed)
{
    // The old body leaves the slot before the new one goes in. It may be the one whose own master
    // switch led to this rebuild, as turning ringing on or off changes the shape.
    kitRetire(m_bodySlot, m_body);
    const int windowWidth = settingskit::settingsWindowWidth(this);
    const bool dense = settingskit::isDenseSettings(windowWidth);
    const bool wide = settingskit::isWideSettings(windowWidth);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(dense ? 8 : 10);

    // The master tile.
    auto *master = kitStyledBox(QStringLiteral("ringing-master-tile"), QStringLiteral("background: %1; border: 1px solid %2; border-radius: 14px;").arg(AppColors::css(SettingsTones::tileFill), AppColors::css(SettingsTones::tileBorder)));
    auto *masterRow = new QHBoxLayout(master);
    masterRow->setContentsMargins(12, 10, 12, 10);
    masterRow->setSpacing(12);
    auto *icon = new InstantIconBox(LineIcon::bell, kInstantGreen);
    icon->setObjectName(QStringLiteral("ringing-master-icon"));
    masterRow->addWidget(icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(kitWrappedText(QStringLiteral("Allow ringing"), 13.5, 800, kInstantDark));
    QLabel *line = kitWrappedText(QStringLiteral("When off, the app will not ring for new orders."), 12, 600, kInstantMuted);
    // Larger windows have room for the sentence on one line; in small ones it keeps wrapping.
    if (wide || dense)
        line->setWordWrap(false);
    texts->addWidget(line);
    masterRow->addLayout(texts, 1);
    ActiveTogglePill::Style style;
    const QSize size = instantToggleSize(windowWidth);
    style.width = size.width();
    style.height = size.height();
    QPointer<SettingsScreenModel> model(m_model);
    auto *toggle = new ActiveTogglePill(
        false,
        [model] {
            if (model)
                runDetached(model->setRingingEnabled(!model->ringingEnabled()), "settings: ringing");
        },
        style);
    toggle->setObjectName(QStringLiteral("ringing-master-toggle"));
    toggle->setAccessibleName(QStringLiteral("Allow ringing"));
    masterRow->addWidget(toggle, 0, Qt::AlignVCenter);
    column->addWidget(master);

    // With ringing off the whole branch part is missing, not merely disabled, so only the master
    // tile remains.
    if (m_model->ringingEnabled()) {
        const bool panel = width() >= 760;
        // In a wide card the branches go into a tinted box, otherwise straight into the body's
        // column; the code below fills `target` either way.
        QVBoxLayout *target = column;
        if (panel) {
            auto *box = kitStyledBox(QStringLiteral("ringing-branch-panel"), QStringLiteral("background: %1; border-radius: 14px;").arg(AppColors::css(AppColors::placeholderFill)));
            target = new QVBoxLayout(box);
            target->setContentsMargins(12, 12, 12, 12);
            target->setSpacing(dense ? 6 : 8);
            column->addWidget(box);
        }
        auto *heading = new QHBoxLayout;
        heading->addWidget(kitWrappedText(QStringLiteral("Branch alerts"), 13, 800, kInstantDark), 1);
        // Only the panel has the count pill; the list shows the status line alone.
        if (panel) {
            QLabel *count = instantPill();
            count->setObjectName(QStringLiteral("ringing-count"));
            heading->addWidget(count);
        }
        target->addLayout(heading);
        QLabel *status = kitWrappedText(QString(), 12, 600, kInstantMuted);
        status->setObjectName(QStringLiteral("ringing-status-line"));
        if (panel)
            status->setWordWrap(false);
        target->addWidget(status);
        // With no branches the heading and status line still stand, and only the grid is left out.
        if (!listed.isEmpty()) {
            const int gap = dense ? 6 : 8;
            const int columns = panel ? chipColumns(int(listed.size()), width() - 2 * padding() - 24) : 1;
            auto *grid = new QGridLayout;
            grid->setHorizontalSpacing(gap);
            grid->setVerticalSpacing(gap);
            // Filled row by row: with two columns, the fourth branch (i = 3) lands in row 1,
            // column 1.
            for (int i = 0; i < listed.size(); ++i)
                grid->addWidget(buildBranchRow(listed.at(i), panel), i / columns, i % columns);
            // Equal stretch keeps the columns equally wide even when one holds longer names.
            for (int c = 0; c < columns; ++c)
                grid->setColumnStretch(c, 1);
            target->addLayout(grid);
        }
    }
    // From here on refresh() finds the new widgets, and it fills in their values directly after
    // this call.
    m_body = body;
    m_bodySlot->addWidget(body);
}

void SettingsRingingCard::resizeEvent(QResizeEvent *event)
{
    SettingsCardFrame::resizeEvent(event);
    // The width is part of the shape, so crossing 760 may call for a new body. It is requested
    // rather than built here, because rebuild() would swap widgets while the parent is still
    // laying them out.
    m_refreshNext.request();
}
