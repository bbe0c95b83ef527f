/*
 * Shows the best sellers of a chosen range as painted rows under a title and a strip of range
 * pills. A pill click changes the range in the state object, whose changed signal runs refresh;
 * that rewrites the texts, replaces the rows and passes the loading flags to the region around
 * them. Rows paint from their own copy of the data, so an update makes new ones instead of editing
 * the old. The constructor connects the signals before it starts the state, then calls refresh
 * itself so that the card is filled even if starting emitted nothing.
 */
#include "screens/dashboard/top_sellers_live_card.h"

#include "theme/app_theme.h"
#include "widgets/card_paint.h"
#include "theme/app_typography.h"
#include "widgets/adaptive_admin_scaffold.h"
#include "widgets/centered_tab_strip.h"
#include "widgets/dashboard_loading.h"
#include "widgets/kit/kit_box.h"
#include "screens/dashboard/dashboard_pill.h"
#include "screens/dashboard/revenue_heat_map_card.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

// Copies the label's palette and changes one role, so its other colours stay as they were.
void sellersTextColor(QLabel *label, QRgb color)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(color));
    label->setPalette(pal);
}

// A trophy: a cup on a stem and base.
void sellersTrophy(QPainter &p, const QRectF &box, const QColor &color)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // Heights are fractions of the width too, so the box has to be square. The first row passes
    // one 24 wide, which puts the rim at 2.88 from the top, running from 5.28 to 18.72.
    const double w = box.width();
    QPainterPath cup;
    cup.moveTo(box.left() + w * 0.22, box.top() + w * 0.12);
    cup.lineTo(box.right() - w * 0.22, box.top() + w * 0.12);
    cup.cubicTo(box.right() - w * 0.22, box.top() + w * 0.55, box.left() + w * 0.22, box.top() + w * 0.55,
                box.left() + w * 0.22, box.top() + w * 0.12);
    p.drawPath(cup);
    p.drawRect(QRectF(box.center().x() - w * 0.05, box.top() + w * 0.5, w * 0.1, w * 0.2));
    p.drawRoundedRect(QRectF(box.left() + w * 0.3, box.top() + w * 0.7, w * 0.4, w * 0.12), 2, 2);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, w * 0.07));
    // Arc angles count sixteenths of a degree, from three o'clock and counter-clockwise. Both
    // handles start at the top; the positive sweep draws the left half of a circle, the negative
    // one below the right half.
    p.drawArc(QRectF(box.left() + w * 0.08, box.top() + w * 0.14, w * 0.24, w * 0.24), 90 * 16, 180 * 16);
    p.drawArc(QRectF(box.right() - w * 0.32, box.top() + w * 0.14, w * 0.24, w * 0.24), 90 * 16, -180 * 16);
}

// One seller: rank, name, units and change, and the revenue at the right.
class SellerRowView : public QWidget
{
public:
    SellerRowView(int rank, const TopSellerRow &row, bool compact)
        : m_rank(rank), m_row(row), m_compact(compact)
    {
        setFixedHeight(compact ? 62 : 72);
        setObjectName(QStringLiteral("top-seller-row"));
        // The row paints its text itself and has no child labels, so the name is given to
        // accessibility tools here.
        setAccessibleName(name());
    }

    QString name() const
    {
        QString name = m_row.name;
        // The pair goes first so that "\r\n" becomes one space; replacing the single characters
        // first would leave two.
        name.replace(QLatin1String("\r\n"), QLatin1String(" "));
        name.replace(QLatin1Char('\n'), QLatin1Char(' '));
        name.replace(QLatin1Char('\r'), QLatin1Char(' '));
        return name;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the one-pixel border on whole pixels and keeps it from
        // being cut at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        CardPaint::drawRoundedFace(p, box, 16, QPen(QColor::fromRgba(AppColors::borderLight), 1), QColor(0xFA, 0xFA, 0xFB));
        const double side = m_compact ? 10 : 14;
        const QRectF rankBox(box.left() + side, box.center().y() - 14, 28, 28);
        if (m_rank == 1) {
            sellersTrophy(p, rankBox.adjusted(2, 2, -2, -2), AppColors::brandYellow().darker(115));
        } else {
            p.setFont(AppTypography::font(13, 900, this));
            p.setPen(QColor::fromRgba(AppColors::textMuted));
            p.drawText(rankBox, Qt::AlignCenter, QLatin1Char('#') + QString::number(m_rank));
        }
        const QFont moneyFont = AppTypography::font(14, 900, this);
        const QString money = DashboardInsights::money(m_row.revenue);
        const double left = rankBox.right() + 12;
        const double right = box.right() - side;
        const double room = std::max(0.0, right - left);
        // The revenue gets a quarter of the room plus 12, and the texts get the rest less a gap of
        // 12. In a row 400 wide that is not compact, left is 54.5 and right 385.5, so room is 331,
        // moneyRoom 94.75 and textRoom 224.25.
        const double moneyRoom = room / 4 + 12;
        // The revenue is shrunk to fit its share rather than cut.
        const QFont fitted = AppTypography::shrunkToFit(moneyFont, money, moneyRoom);
        p.setFont(fitted);
        p.setPen(AppColors::of(AppColors::success));
        p.drawText(QRectF(right - moneyRoom, box.top(), moneyRoom, box.height()), Qt::AlignRight | Qt::AlignVCenter,
                   money);
        // In a very narrow row the difference turns negative; clamping keeps the rectangles and
        // the eliding below at a width of zero or more.
        const double textRoom = std::max(0.0, room - moneyRoom - 12);
        const QFont nameFont = AppTypography::font(14, 800, this);
        p.setFont(nameFont);
        p.setPen(QColor::fromRgba(AppColors::textDark));
        // The two text lines are 20 high and sit around the middle with a gap of 2: the name ends
        // at mid - 1 and the units start at mid + 1.
        const double mid = box.center().y();
        p.drawText(QRectF(left, mid - 21, textRoom, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(nameFont).elidedText(name(), Qt::ElideRight, textRoom));
        const QFont smallFont = AppTypography::font(12.5, 700, this);
        p.setFont(smallFont);
        const QString sold = QString::number(m_row.units) + QStringLiteral(" sold");
        // The 2 extra pixels keep rounding from eliding a text that just fits. The units take
        // their width first, and the change gets what remains of textRoom.
        const double soldWidth = std::min(QFontMetricsF(smallFont).horizontalAdvance(sold) + 2, textRoom);
        p.setPen(QColor::fromRgba(AppColors::textMuted));
        p.drawText(QRectF(left, mid + 1, soldWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(smallFont).elidedText(sold, Qt::ElideRight, soldWidth));
        const QString change = DashboardInsights::unitsChangeText(m_row.unitsChange);
        // No change counts as good: 0 is drawn in the success colour.
        p.setPen(QColor::fromRgba(m_row.unitsChange >= 0 ? AppColors::success : AppColors::danger));
        const double changeLeft = left + soldWidth + 10;
        p.drawText(QRectF(changeLeft, mid + 1, std::max(0.0, left + textRoom - changeLeft), 20),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(smallFont).elidedText(change, Qt::ElideRight, std::max(0.0, left + textRoom - changeLeft)));
    }

private:
    int m_rank;
    TopSellerRow m_row;
    bool m_compact;
};

} // namespace

TopSellersLiveCard::TopSellersLiveCard(std::optional<QString> branchId, const QString &orderView, QWidget *parent)
    : QWidget(parent), m_state(new TopSellersState(this))
{
    setObjectName(QStringLiteral("top-sellers-card"));
    auto *column = new QWidget;
    auto *v = kitColumnLayout(column, 10);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("top-sellers-title"));
    AppTypography::apply(m_title, 18, 900);
    sellersTextColor(m_title, AppColors::textDark);
    v->addWidget(m_title);
    QList<QWidget *> chips;
    for (RevenueRange range : {RevenueRange::today, RevenueRange::week, RevenueRange::month}) {
        const DashboardInsights::RangeInfo info = DashboardInsights::info(range);
        // refresh finds the selected pill by this same code, prefix and range name, so both places
        // have to build it alike.
        auto *pill = new DashboardPill(info.pill, QStringLiteral("sellers-") + info.name);
        pill->setMutedWhenIdle(true);
        connect(pill, &QAbstractButton::clicked, this, [this, range] { m_state->selectRange(range); });
        m_pills.append(pill);
        chips.append(pill);
    }
    auto *strip = new CenteredTabStrip(chips, QStringLiteral("sellers-range"));
    strip->widget()->setAutoFillBackground(false);
    v->addWidget(strip);

    // The list and the empty text share one page inside the loading region; refresh makes exactly
    // one of them visible.
    auto *content = new QWidget;
    auto *c = kitColumnLayout(content, 0);
    m_chartPage = new QWidget;
    m_listLayout = kitColumnLayout(m_chartPage, 10);
    c->addWidget(m_chartPage);
    m_empty = new DashboardEmptyBox;
    m_empty->setObjectName(QStringLiteral("top-sellers-empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setMinimumHeight(120);
    AppTypography::apply(m_empty, 13, 700);
    sellersTextColor(m_empty, AppColors::textMuted);
    c->addWidget(m_empty);
    m_region = new DashboardChartLoadingRegion(QStringLiteral("top-sellers-loading"), content);
    v->addWidget(m_region);
    v->addStretch(1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new DashboardCardShell(column, 16));

    connect(m_state, &DashboardCardState::changed, this, &TopSellersLiveCard::refresh);
    connect(m_state, &DashboardCardState::loadFailed, this,
            [this](std::exception_ptr error) { dashboardReportFailure(this, error); });
    m_state->start(std::move(branchId), orderView);
    refresh();
}

void TopSellersLiveCard::setInputs(std::optional<QString> branchId, const QString &orderView)
{
    m_state->setInputs(std::move(branchId), orderView);
}

void TopSellersLiveCard::refresh()
{
    const bool desktop = AdaptiveAdminScaffold::isDesktop(this);
    const DashboardInsights::RangeInfo info = DashboardInsights::info(m_state->range());
    for (DashboardPill *pill : std::as_const(m_pills))
        pill->setSelected(pill->code() == QStringLiteral("sellers-") + info.name);
    m_title->setText(info.sellersTitle);
    m_empty->setText(info.sellersEmpty);

    const std::optional<QList<TopSellerRow>> &rows = m_state->rows();
    const int count = rows ? int(rows->size()) : 0;
    // Before the first load the placeholder has 4 rows. Later it follows the last result within 1
    // to 5, so 0 rows give 1, 3 give 3 and 12 give 5.
    const int placeholderRows = m_state->hasLoaded() ? std::clamp(count, 1, 5) : 4;
    // The skeleton is replaced only when its shape changes. The starting values, -1 and an empty
    // optional, match nothing, so the first call builds one.
    if (placeholderRows != m_placeholderRows || m_placeholderDesktop != desktop) {
        m_placeholderRows = placeholderRows;
        m_placeholderDesktop = desktop;
        m_region->setPlaceholder(new DashboardSellersSkeleton(desktop, placeholderRows));
    }

    // takeAt only detaches the layout item, so the row widget and the item are each deleted here.
    // Deletion is immediate, so refresh must not be run from inside a row's own event handler.
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Ranks are positions in the list, counted from 1. Desktop is passed as the compact flag, so
    // desktop rows are the lower ones, 62 instead of 72.
    for (int i = 0; i < count; ++i)
        m_listLayout->addWidget(new SellerRowView(i + 1, rows->at(i), desktop));
    // The count is also 0 while no rows have been loaded; the flags passed to the region below
    // tell that case from a range without sales.
    m_chartPage->setVisible(count > 0);
    m_empty->setVisible(count == 0);
    m_region->setState(m_state->isLoading(), m_state->hasLoaded());
}
