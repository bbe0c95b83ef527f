#include "screens/settings_screen.h"

#include "screens/cart_value_discount/cart_value_discount_settings_card.h"
#include "screen_models/cart_value_discount/cart_value_discount_settings_card_state.h"
#include "screens/printer_management_screen.h"
#include "screens/promotional_offers_screen.h"
#include "screens/settings/settings_entry_block.h"
#include "screen_models/settings/settings_screen_model.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/app_feedback.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_nav.h"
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
    m_model = new SettingsScreenModel(this);
    connect(m_model, &SettingsScreenModel::feedback, this, [this](const QString &text, bool sensitive) {
        AppFeedback::Options options;
        options.sensitive = sensitive;
        AppFeedback::showSnackBar(this, text, options);
    });
    QLabel *notice = findChild<QLabel *>(QStringLiteral("screen-placeholder-notice"));
    // The entries and the card outgrow a short window: the whole column scrolls.
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("settings-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(column);
    scroll->viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);
    setBody(scroll);

    // The entry block brings its own gap after each item.
    m_entries = buildRestaurantBrandSettingsEntry(12);
    layout->addWidget(m_entries);
    layout->setSpacing(0);
    auto *rest = new QVBoxLayout;
    rest->setSpacing(12);
    layout->addLayout(rest);
    const bool mayEdit = role == AdminRole::tenantOwner || role == AdminRole::branchManager;
    auto *cartDiscount = new CartValueDiscountSlot(mayEdit);
    cartDiscount->setObjectName(QStringLiteral("settings-cart-value-discount"));
    rest->addWidget(cartDiscount);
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
    rest->addWidget(printers);
    if (mayEdit) {
        auto *offers = new SettingsEntryTile(LineIcon::tag, QStringLiteral("Promotional Offers"),
                                             QStringLiteral("Promo codes and automatic discounts."), [this] {
                                                 runDetached(AppNav::pushWithTransition(this, new PromotionalOffersScreen),
                                                             "settings: promotional offers");
                                             });
        offers->setObjectName(QStringLiteral("settings-promotional-offers"));
        rest->addWidget(offers);
    }
    if (notice)
        rest->addWidget(notice);
    rest->addStretch(1);
    m_model->start();
}

SettingsScreen::~SettingsScreen()
{
    m_model->dispose();
}
