#include "screens/settings_screen.h"

#include "screens/brand_management_screen.h"
#include "screens/cart_value_discount/cart_value_discount_settings_card.h"
#include "screens/data_exports/data_exports_settings_card.h"
#include "screen_models/cart_value_discount/cart_value_discount_settings_card_state.h"
#include "screens/brand_type_tags_screen.h"
#include "screens/printer_management_screen.h"
#include "screens/promotional_offers_screen.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_nav.h"
#include "widgets/business_settings_card.h"
#include "widgets/line_icons.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>

namespace {

// A list tile in a card frame: icon, heavy title, subtitle and a chevron; a click opens a page.
class SettingsTile : public QWidget
{
public:
    SettingsTile(LineIcon icon, const QString &title, const QString &subtitle, std::function<void()> onOpen,
                 QWidget *parent = nullptr)
        : QWidget(parent), m_onOpen(std::move(onOpen))
    {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(title);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(14);
        row->addWidget(new LineIconView(icon, AppColors::accent(), 26, this));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *titleLabel = new QLabel(title, this);
        AppTypography::apply(titleLabel, 15, 900);
        auto *subtitleLabel = new QLabel(subtitle, this);
        subtitleLabel->setWordWrap(true);
        AppTypography::apply(subtitleLabel, 12, 600);
        QPalette pal = subtitleLabel->palette();
        pal.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::textMuted));
        subtitleLabel->setPalette(pal);
        texts->addWidget(titleLabel);
        texts->addWidget(subtitleLabel);
        row->addLayout(texts, 1);
        row->addWidget(new LineIconView(LineIcon::chevronRight, QColor::fromRgba(AppColors::textMuted), 20, this));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onOpen)
            m_onOpen();
    }

private:
    std::function<void()> m_onOpen;
};

// Holds the business settings card under the key "business-settings-" and the selected brand,
// and builds a fresh card whenever a published brand list comes with another key.
class BusinessSettingsSlot : public QWidget
{
public:
    explicit BusinessSettingsSlot(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        connect(RestaurantBrandService::instance().brandsStream(), &RestaurantBrandService::brandsPublished, this,
                [this] { rebuild(); });
        rebuild();
    }

private:
    void rebuild()
    {
        const QString key = QStringLiteral("business-settings-")
            + RestaurantBrandService::instance().selectedBrandIdForApi().value_or(QString());
        if (m_card && key == m_key)
            return;
        m_key = key;
        if (m_card) {
            m_card->hide();
            m_card->deleteLater();
        }
        m_card = new BusinessSettingsCard;
        m_card->setProperty("businessSettingsKey", key);
        layout()->addWidget(m_card);
    }

    QString m_key;
    QPointer<BusinessSettingsCard> m_card;
};

// The cart value discount card with the selected branch, the branch list and the role's edit
// flag, and a plain Save that awaits the card's save the way the page's save bar will.
class CartValueDiscountSlot : public QWidget
{
public:
    explicit CartValueDiscountSlot(bool mayEdit, QWidget *parent = nullptr)
        : QWidget(parent), m_mayEdit(mayEdit)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        BranchService &branches = BranchService::instance();
        m_card = new CartValueDiscountSettingsCard(branches.selectedBranchIdForApi(), branches.branches(), mayEdit);
        column->addWidget(m_card);
        m_save = new AppElevatedButton(QStringLiteral("Save"));
        m_save->setObjectName(QStringLiteral("settings-save"));
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(m_save);
        column->addLayout(row);
        connect(&branches, &BranchService::branchesPublished, this, [this] { passInputs(); });
        connect(&branches, &BranchService::selectionChanges, this, [this] { passInputs(); });
        connect(m_card->state(), &CartValueDiscountSettingsCardState::changed, this, [this] { refreshSave(); });
        branches.branchesStream();
        refreshSave();
    }

private:
    static QCoro::Task<void> saveCard(QPointer<CartValueDiscountSettingsCard> card)
    {
        if (!card)
            co_return;
        QCoro::Task<bool> save = card->state()->save();
        co_await std::move(save);
    }

    void passInputs()
    {
        BranchService &branches = BranchService::instance();
        m_card->setInputs(branches.selectedBranchIdForApi(), branches.branches(), m_mayEdit);
    }

    // Busy while the card loads or saves; nothing to press without the right to edit.
    void refreshSave()
    {
        const CartValueDiscountSettingsCardState *state = m_card->state();
        if (!m_mayEdit || state->isLoading() || state->isSaving()) {
            m_save->clearAction();
            return;
        }
        if (m_save->hasAction())
            return;
        QPointer<CartValueDiscountSettingsCard> card(m_card);
        m_save->setOnPressedAsync([card] { return saveCard(card); });
    }

    bool m_mayEdit;
    CartValueDiscountSettingsCard *m_card;
    AppElevatedButton *m_save;
};

QCoro::Task<void> settingsOpenPrinters(QPointer<QWidget> context)
{
    if (!context)
        co_return;
    QCoro::Task<std::optional<QVariant>> opened = AppNav::pushWithTransition(context, new PrinterManagementScreen);
    co_await std::move(opened);
}

// A link card: icon, title and subtitle, and one button that opens a page. From 430 wide the
// button (at least `buttonWidth`) stands beside the header, else across the width below it.
class SettingsLinkCard : public QWidget
{
public:
    SettingsLinkCard(LineIcon icon, const QString &title, const QString &subtitle, AppElevatedButton *button,
                     int buttonWidth, QWidget *parent = nullptr)
        : QWidget(parent), m_button(button), m_buttonWidth(buttonWidth)
    {
        m_layout = new QBoxLayout(QBoxLayout::TopToBottom, this);
        m_layout->setContentsMargins(16, 14, 16, 14);
        m_layout->setSpacing(12);
        auto *header = new QHBoxLayout;
        header->setSpacing(14);
        header->addWidget(new LineIconView(icon, AppColors::accent(), 26, this), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *titleLabel = new QLabel(title, this);
        AppTypography::apply(titleLabel, 15, 900);
        auto *subtitleLabel = new QLabel(subtitle, this);
        subtitleLabel->setWordWrap(true);
        AppTypography::apply(subtitleLabel, 12, 600);
        QPalette pal = subtitleLabel->palette();
        pal.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::textMuted));
        subtitleLabel->setPalette(pal);
        texts->addWidget(titleLabel);
        texts->addWidget(subtitleLabel);
        header->addLayout(texts, 1);
        m_layout->addLayout(header, 1);
        m_layout->addWidget(button);
        button->setMinimumHeight(46);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        const bool row = event->size().width() >= 430;
        const auto wanted = row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (wanted == m_layout->direction())
            return;
        // Not inside the resize itself: the new direction changes the height the parent lays out.
        QPointer<SettingsLinkCard> self(this);
        QTimer::singleShot(0, this, [self, wanted, row] {
            if (!self)
                return;
            self->m_layout->setDirection(wanted);
            self->m_button->setMinimumWidth(row ? self->m_buttonWidth : 0);
            self->m_layout->setAlignment(self->m_button, row ? Qt::AlignVCenter : Qt::Alignment());
        });
    }

private:
    QBoxLayout *m_layout;
    AppElevatedButton *m_button;
    int m_buttonWidth;
};

} // namespace

SettingsScreen::SettingsScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("Settings"), DrawerDest::settings, parent)
{
    setObjectName(QStringLiteral("settings-screen"));
    const auto profile = AdminSession::instance().profile();
    const AdminRole role = profile ? profile->role() : AdminRole::customer;
    QLabel *notice = findChild<QLabel *>(QStringLiteral("screen-placeholder-notice"));
    // The entries and the card outgrow a short window: the whole column scrolls.
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    if (notice)
        layout->addWidget(notice);
    layout->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("settings-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(column);
    scroll->viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);
    setBody(scroll);

    auto *business = new BusinessSettingsSlot;
    business->setObjectName(QStringLiteral("settings-business"));
    layout->insertWidget(0, business);
    const bool mayEdit = role == AdminRole::tenantOwner || role == AdminRole::branchManager;
    auto *cartDiscount = new CartValueDiscountSlot(mayEdit);
    cartDiscount->setObjectName(QStringLiteral("settings-cart-value-discount"));
    layout->insertWidget(1, cartDiscount);
    auto *managePrinters = new AppElevatedButton(QStringLiteral("Manage Printers"));
    managePrinters->setObjectName(QStringLiteral("settings-manage-printers"));
    managePrinters->setIcon(LineIcons::icon(LineIcon::receipt, QColor::fromRgba(AppColors::textDark), 18));
    // The button holds the page's action lock until printer management closes.
    managePrinters->setOnPressedAsync([this]() -> QCoro::Task<void> {
        return settingsOpenPrinters(this);
    });
    auto *printers = new SettingsLinkCard(LineIcon::receipt, QStringLiteral("Printers"),
                                          QStringLiteral("Add receipt printers and choose which ones autoprint accepted orders."),
                                          managePrinters, 200);
    printers->setObjectName(QStringLiteral("settings-printers"));
    layout->insertWidget(2, printers);
    // Takes no space unless an owner or manager is signed in.
    layout->insertWidget(3, new DataExportsSettingsCard);
    if (!mayEdit)
        return;
    auto *tile = new SettingsTile(LineIcon::category, QStringLiteral("Business types"),
                                  QStringLiteral("Shared types for brands and homepage sections."), [this] {
                                      runDetached(AppNav::pushWithTransition(this, new BrandTypeTagsScreen),
                                                  "settings: business types");
                                  });
    tile->setObjectName(QStringLiteral("settings-business-types"));
    int next = 3;
    if (role == AdminRole::tenantOwner) {
        auto *brands = new SettingsTile(
            LineIcon::storefront, QStringLiteral("Brands & onboarding"),
            QStringLiteral("Manage brands, display order, access and marketplace visibility."), [this] {
                runDetached(AppNav::pushWithTransition(this, new BrandManagementScreen), "settings: brands");
            });
        brands->setObjectName(QStringLiteral("settings-brands"));
        layout->insertWidget(next++, brands);
    }
    layout->insertWidget(next, tile);
    auto *offers = new SettingsTile(LineIcon::tag, QStringLiteral("Promotional Offers"),
                                    QStringLiteral("Promo codes and automatic discounts."), [this] {
                                        runDetached(AppNav::pushWithTransition(this, new PromotionalOffersScreen),
                                                    "settings: promotional offers");
                                    });
    offers->setObjectName(QStringLiteral("settings-promotional-offers"));
    layout->insertWidget(next + 1, offers);
}
