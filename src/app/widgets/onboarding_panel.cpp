#include "widgets/onboarding_panel.h"

#include "theme/app_theme.h"
#include "theme/app_typography.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {
constexpr int kShadow = 8;
constexpr double kRadius = 20;

class IconBadge : public QWidget
{
public:
    IconBadge(LineIcon icon, QWidget *parent)
        : QWidget(parent)
        , m_icon(icon)
    {
        setFixedSize(44, 44);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::feedbackIconBg());
        p.drawRoundedRect(QRectF(rect()), 14, 14);
        LineIcons::paint(p, m_icon, QRectF(rect()).adjusted(11, 11, -11, -11), AppColors::accent());
    }

private:
    LineIcon m_icon;
};
} // namespace

OnboardingHeading::OnboardingHeading(LineIcon icon, const QString &title, const QString &subtitle,
                                     QWidget *trailing, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("onboarding-heading"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new IconBadge(icon, this), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setObjectName(QStringLiteral("onboarding-heading-title"));
    titleLabel->setWordWrap(true);
    AppTypography::apply(titleLabel, 16, 900);
    texts->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        auto *subtitleLabel = new QLabel(subtitle, this);
        subtitleLabel->setTextFormat(Qt::PlainText);
        subtitleLabel->setObjectName(QStringLiteral("onboarding-heading-subtitle"));
        subtitleLabel->setWordWrap(true);
        AppTypography::apply(subtitleLabel, 12, 600);
        QPalette pal = subtitleLabel->palette();
        pal.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::textMuted));
        subtitleLabel->setPalette(pal);
        texts->addWidget(subtitleLabel);
    }
    row->addLayout(texts, 1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignTop);
}

OnboardingPanel::OnboardingPanel(QWidget *child, bool muted, QWidget *parent)
    : QWidget(parent)
    , m_muted(muted)
{
    setObjectName(QStringLiteral("onboarding-panel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kShadow + 18, kShadow + 18, kShadow + 18, kShadow + 18);
    if (child)
        layout->addWidget(child);
}

void OnboardingPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(kShadow, kShadow - 2, -kShadow, -kShadow - 2);
    p.setPen(Qt::NoPen);
    for (int i = kShadow; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 3 + (kShadow - i)));
        p.drawRoundedRect(card.adjusted(-i, -i + 3, i, i + 3), kRadius + i, kRadius + i);
    }
    p.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
    p.setBrush(m_muted ? QColor::fromRgba(0xFFF3F4F6) : QColor(Qt::white));
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}
