#include "screens/settings_screen.h"

#include "screens/brand_type_tags_screen.h"
#include "screens/promotional_offers_screen.h"
#include "services/admin_session.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/app_nav.h"
#include "widgets/line_icons.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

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

} // namespace

SettingsScreen::SettingsScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("Settings"), DrawerDest::settings, parent)
{
    setObjectName(QStringLiteral("settings-screen"));
    const auto profile = AdminSession::instance().profile();
    const AdminRole role = profile ? profile->role() : AdminRole::customer;
    if (role != AdminRole::tenantOwner && role != AdminRole::branchManager)
        return;
    auto *layout = qobject_cast<QVBoxLayout *>(body() ? body()->layout() : nullptr);
    if (!layout)
        return;
    auto *tile = new SettingsTile(LineIcon::category, QStringLiteral("Business types"),
                                  QStringLiteral("Shared types for brands and homepage sections."), [this] {
                                      runDetached(AppNav::pushWithTransition(this, new BrandTypeTagsScreen),
                                                  "settings: business types");
                                  });
    tile->setObjectName(QStringLiteral("settings-business-types"));
    layout->insertWidget(0, tile);
    auto *offers = new SettingsTile(LineIcon::tag, QStringLiteral("Promotional Offers"),
                                    QStringLiteral("Promo codes and automatic discounts."), [this] {
                                        runDetached(AppNav::pushWithTransition(this, new PromotionalOffersScreen),
                                                    "settings: promotional offers");
                                    });
    offers->setObjectName(QStringLiteral("settings-promotional-offers"));
    layout->insertWidget(1, offers);
}
