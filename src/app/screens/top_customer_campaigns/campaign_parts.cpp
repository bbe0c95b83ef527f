/*
 * Builds the shared pieces of the top customer campaign pages: display texts read from campaign
 * and recipient JSON, the page frame, a summary card and a list of painted recipient tiles. The
 * text helpers feed both the card and the tiles, so wording and money format match. Recipient
 * tiles are not widgets: RecipientTileDelegate measures, paints and hit-tests them from the
 * model's JSON rows, and RecipientListView fixes its own height to the sum of those measures so
 * that the surrounding page does the scrolling. The delegate's height, paint and copy button
 * geometry repeat the same vertical steps and have to be changed together.
 */
#include "screens/top_customer_campaigns/campaign_parts.h"

#include "models/marketing/top_customer_campaign.h"
#include "models/promotional_offer.h"
#include "navigation/app_navigator.h"
#include "screen_models/top_customer_campaigns/top_customer_campaigns_model.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/helper/local_time.h"
#include "widgets/adaptive_admin_scaffold.h"
#include "widgets/app_back_button.h"
#include "widgets/app_feedback.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_nav.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_text.h"
#include "widgets/onboarding_panel.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolTip>
#include <QVBoxLayout>

namespace CampaignParts {

namespace {

const QString kCampaignCopyTip = QStringLiteral("Copy code");
// Inner margin on all four sides of a tile. Height, painting and hit-testing all start from it.
constexpr int kTilePadding = 14;
// Side of the square copy button, which is also the height of the code row.
constexpr int kCopySize = 28;

// What one tile shows, in the order it is drawn.
struct CampaignTileTexts {
    QString rank;
    QString name;
    // Empty when the list was built without status, in which case no pill is drawn and the name
    // gets its room.
    QString status;
    QString contact;
    QString stats;
    QString code;
    // Filled only for redeemed rows; empty means the tile has no savings line.
    QString saved;
};

// Turns one recipient row into ready text. An empty contact, code or saved text means that line is
// left out, and paint and copyRect test for exactly that. The conditions here must agree with
// those in tileHeight, which decides the same lines without calling this.
CampaignTileTexts campaignTileTexts(const bj::object &row, bool showStatus)
{
    CampaignTileTexts t;
    t.rank = QStringLiteral("#") + jsonread::text(row.if_contains("rank"));
    t.name = jsonread::text(row.if_contains("fullName")).trimmed();
    // A missing or blank name still needs something beside the rank, so "Customer" stands in.
    if (t.name.isEmpty())
        t.name = QStringLiteral("Customer");
    if (showStatus)
        t.status = recipientStatus(row);
    QStringList contact;
    for (const char *key : {"phone", "email"}) {
        const QString v = jsonread::text(row.if_contains(key));
        if (!v.isEmpty())
            contact.append(v);
    }
    // Joins whichever contact values exist, so a lone phone or email gets no separator and none at
    // all gives an empty text.
    t.contact = contact.join(QStringLiteral(" · "));
    t.stats = jsonread::text(row.if_contains("deliveredCheckoutCount")) + QStringLiteral(" delivered orders · ")
        + money(row.if_contains("totalSpendMinor")) + QStringLiteral(" spent");
    t.code = jsonread::text(row.if_contains("promoCode"));
    if (CampaignRecipientListModel::isRedeemed(row))
        t.saved = QStringLiteral("Saved ") + money(row.if_contains("totalDiscountMinor")) + QStringLiteral(" · ")
            + date(row.if_contains("lastRedeemedAt"));
    return t;
}

QFont campaignTileFont(double size, int weight)
{
    return AppTypography::font(size, weight);
}

} // namespace

// ---- Texts ---------------------------------------------------------------------------------

QString date(const bj::value *value)
{
    return LocalTime::format(value, u"d MMM yyyy · h:mm a", QStringLiteral("No limit"));
}

// Only the currency prefix is added here; the number is read by campaignInt and formatted by
// promotionalMoneyText. Card metrics and tile lines both go through this, which keeps their
// amounts alike.
QString money(const bj::value *value)
{
    return QStringLiteral("PKR ") + promotionalMoneyText(campaignInt(value));
}

// Describes where a campaign applies, from broadest to narrowest: all branches, then one brand,
// then a count of branches. The first match wins, so a selection with applyToAllBranches true
// reads "All tenant branches" even if it also holds a brandId or branchIds.
QString scope(const bj::object &selection, const QList<RestaurantBrand> &brands)
{
    const bj::object scopeObject = campaignMap(selection.if_contains("scope"));
    const bj::value *all = scopeObject.if_contains("applyToAllBranches");
    // The kind is checked before get_bool because that accessor requires a bool value. A missing
    // or non-bool flag counts as not set.
    if (all && all->is_bool() && all->get_bool())
        return QStringLiteral("All tenant branches");
    if (const bj::value *brand = scopeObject.if_contains("brandId"); brand && !brand->is_null()) {
        const QString brandId = jsonread::text(brand);
        for (const RestaurantBrand &b : brands) {
            if (b.id() == brandId)
                return b.name();
        }
        // The brand is set but not in the given list, so a general text is shown instead of the
        // raw id.
        return QStringLiteral("Selected brand");
    }
    const bj::value *ids = scopeObject.if_contains("branchIds");
    // A missing or non-array branchIds counts as 0; an array of three ids gives "3 selected
    // branches".
    const qsizetype count = ids && ids->is_array() ? qsizetype(ids->get_array().size()) : 0;
    return QString::number(count) + QStringLiteral(" selected branches");
}

// The figures on the campaign card, in display order.
QList<MarketingMetrics::Item> metricItems(const bj::object &campaign)
{
    return {
        {LineIcon::user, QStringLiteral("Recipients"), QString::number(campaignInt(campaign.if_contains("selectedCount")))},
        {LineIcon::checkCircle, QStringLiteral("Redeemed"),
         QString::number(campaignInt(campaign.if_contains("redeemedVoucherCount")))},
        {LineIcon::wallet, QStringLiteral("Savings"), money(campaign.if_contains("totalDiscountMinor"))},
    };
}

// A redemption outranks the active flag: a row with redemptionCount 1 and isActive false reads
// "Redeemed", not "Inactive". Without redemptions, a missing or non-bool isActive reads
// "Inactive".
QString recipientStatus(const bj::object &row)
{
    if (campaignInt(row.if_contains("redemptionCount")) > 0)
        return QStringLiteral("Redeemed");
    const bj::value *active = row.if_contains("isActive");
    return active && active->is_bool() && active->get_bool() ? QStringLiteral("Unused") : QStringLiteral("Inactive");
}

// ---- Frame pieces --------------------------------------------------------------------------

void setUpPage(AdaptiveAdminScaffold *page, const QString &title, QList<QWidget *> actions)
{
    auto *bar = new AppHeaderBar(title);
    bar->setLeading(new AppBackButton);
    // Actions are added to the bar in list order.
    for (QWidget *action : actions)
        bar->addAction(action);
    page->setAppBar(bar);
    page->setShowBranchSwitcher(false);
    page->setMaxContentWidths(1080, 1220);
    page->setResizeToAvoidBottomInset(true);
}

QWidget *pill(const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("campaign-pill"));
    // Plain text keeps QLabel from reading markup in the text as rich text.
    label->setTextFormat(Qt::PlainText);
    AppTypography::apply(label, 12, 600);
    // The rule is tied to the object name set above; changing one without the other loses the pill
    // look.
    label->setStyleSheet(QStringLiteral("QLabel#campaign-pill { background: %1; color: %2; border-radius: 10px; "
                                        "padding: 3px 9px; }")
                             .arg(AppColors::css(AppColors::placeholderFill), AppColors::css(AppColors::textSecondary)));
    // Maximum width stops a layout from stretching the pill beyond its text.
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return label;
}

// Shows the text as a snack bar marked sensitive, unlike the "Code copied." message below, which
// uses the default options.
void error(QWidget *context, const QString &text)
{
    AppFeedback::Options options;
    options.sensitive = true;
    AppFeedback::showSnackBar(context, text, options);
}

// Shows a page and resumes the caller once it has closed. The guarded way leaves everything to
// AppNav::pushWithTransition and drops its result; the other pushes on the navigator found from
// the context and waits for the route to pop.
QCoro::Task<void> pushAndWait(QWidget *context, QWidget *page, bool guarded)
{
    if (guarded) {
        QCoro::Task<std::optional<QVariant>> push = AppNav::pushWithTransition(context, page);
        co_await std::move(push);
        co_return;
    }
    AppNavigator *navigator = context ? AppNavigator::of(context) : nullptr;
    QPointer<AppRoute> route = navigator ? navigator->push(page) : nullptr;
    // Without a navigator or a route there is nothing to show the page, so it is deleted here and
    // the caller resumes at once. The page pointer must not be used after this call.
    if (!route) {
        delete page;
        co_return;
    }
    co_await route->popped();
}

Panel::Panel(const QString &title, LineIcon icon, const QString &subtitle, QWidget *child, QWidget *parent)
    : QWidget(parent), m_section(new MarketingSection(title, subtitle, icon, child))
{
    auto *column = new QVBoxLayout(this);
    // The bottom margin is the gap between panels stacked in a column.
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    column->addWidget(m_section);
}

// ---- Campaign card -------------------------------------------------------------------------

CampaignCard::CampaignCard(const bj::object &campaign, const QList<RestaurantBrand> &brands,
                           std::function<void(QString)> open, QWidget *parent)
    : QWidget(parent), m_id(jsonread::text(campaign.if_contains("id")))
{
    setObjectName(QStringLiteral("campaign-card"));
    const TopCustomerCampaign value(campaign, {});
    setAccessibleName(value.name());
    auto *content = new QWidget;
    auto *column = kitColumnLayout(content, 10);
    column->addWidget(new OnboardingHeading(LineIcon::star, value.name()));

    auto *benefitRow = new QHBoxLayout;
    benefitRow->setSpacing(8);
    // The benefit takes all spare width, which pushes the state badge to the end of the row.
    auto *benefit = kitWrappedText(campaignBenefit(campaign), 14, 800, AppColors::accentInk());
    benefit->setObjectName(QStringLiteral("campaign-card-benefit"));
    benefitRow->addWidget(benefit, 1);
    auto *badge = value.isActive() ? new OnboardingBadge(QStringLiteral("Active"), AppColors::of(AppColors::success))
                                   : new OnboardingBadge(QStringLiteral("Inactive"), AppColors::of(AppColors::textMuted));
    badge->setObjectName(QStringLiteral("campaign-card-state"));
    benefitRow->addWidget(badge, 0, Qt::AlignVCenter);
    column->addLayout(benefitRow);

    auto *scopeRow = new QHBoxLayout;
    scopeRow->setSpacing(6);
    scopeRow->addWidget(new LineIconView(LineIcon::storefront, QColor::fromRgba(AppColors::textMuted), 16), 0, Qt::AlignTop);
    auto *scopeText = kitWrappedText(scope(campaignMap(campaign.if_contains("selection")), brands), 12.5, 600,
                                     QColor::fromRgba(AppColors::textSecondary));
    scopeText->setObjectName(QStringLiteral("campaign-card-scope"));
    scopeRow->addWidget(scopeText, 1);
    column->addLayout(scopeRow);
    column->addWidget(new MarketingMetrics(metricItems(campaign)));

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::borderLight)));
    column->addWidget(divider);

    auto *footer = new QWidget;
    // The footer puts the date and button side by side or stacked, chosen from the width and the
    // text scale. The layout is kept in a member so footerSideBySide can ask it later.
    m_footer = new MarketingSplitLayout(
        [](int width) { return MarketingKit::campaignListFooterSideBySide(width, AppTypography::textScaleFactor()); },
        {.inRow = 12, .stacked = 10});
    footer->setLayout(m_footer);
    m_footer->setContentsMargins(0, 0, 0, 0);
    auto *created = kitWrappedText(QStringLiteral("Created ") + date(campaign.if_contains("createdAt")), 12, 600,
                                   QColor::fromRgba(AppColors::textMuted));
    m_footer->addWidget(created);
    // A single & in Qt button text marks a shortcut key, so it is doubled to show one.
    auto *openButton = new AppOutlinedButton(QStringLiteral("Recipients && usage"));
    openButton->setObjectName(QStringLiteral("campaign-card-open"));
    openButton->setIcon(LineIcons::icon(LineIcon::receipt, QColor::fromRgba(AppColors::textDark), 18));
    // The click handler runs long after the constructor, so it holds its own copies of the id and
    // the callback.
    const QString id = m_id;
    openButton->setOnPressed([open, id] {
        // An empty std::function would throw when called, so a card built without a callback
        // ignores the click.
        if (open)
            open(id);
    });
    m_footer->addWidget(openButton);
    column->addWidget(footer);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new OnboardingPanel(content));
}

// Reports the arrangement for the footer's current laid-out width, so the answer follows resizing.
bool CampaignCard::footerSideBySide() const
{
    return m_footer && m_footer->isSideBySide(m_footer->geometry().width());
}

// ---- Recipient tiles -----------------------------------------------------------------------

RecipientTileDelegate::RecipientTileDelegate(bool showStatus, QObject *parent)
    : QStyledItemDelegate(parent), m_showStatus(showStatus)
{
}

namespace {

// True when the row has a value that would give visible text; missing, null and empty all count as
// no line.
bool campaignHasText(const bj::object &row, const char *key)
{
    const bj::value *v = row.if_contains(key);
    return v && !v->is_null() && !jsonread::text(v).isEmpty();
}

} // namespace

// Adds up the tile's rows in the order paint draws them. With a 16 pixel small font and a 22 pixel
// heading, a tile with contact, code and savings is 28 + 22 + 20 + 20 + 34 + 20 = 144; without
// contact and savings it is 104. Lines are cut rather than wrapped, so the width plays no part.
int RecipientTileDelegate::tileHeight(const bj::object &row) const
{
    // Only which lines a tile has decides its height, so nothing is formatted here.
    const int small = QFontMetrics(campaignTileFont(12.5, 600)).height();
    // The heading row is at least 22 high because the status pill is 22 high. This holds with the
    // pill switched off too.
    const int heading = std::max(QFontMetrics(campaignTileFont(14, 800)).height(), 22);
    int h = kTilePadding * 2 + heading;
    if (campaignHasText(row, "phone") || campaignHasText(row, "email"))
        h += 4 + small;
    // The orders and spending line is on every tile, so it has no condition.
    h += 4 + small;
    if (campaignHasText(row, "promoCode"))
        h += 6 + kCopySize;
    if (CampaignRecipientListModel::isRedeemed(row))
        h += 4 + small;
    return h;
}

// Gives a tile the full viewport width of the view that is the delegate's parent, and a height
// that includes the gap below it. Paint and hit-testing take that gap off again.
QSize RecipientTileDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const CampaignRecipientListModel *>(index.model());
    const auto *view = qobject_cast<const QAbstractItemView *>(parent());
    const int width = view ? view->viewport()->width() : option.rect.width();
    // 60 is a fallback height for a model of another type, whose rows paint skips.
    const int h = model ? tileHeight(model->rowAt(index.row())) : 60;
    return QSize(width, h + spacing);
}

// Finds the copy button inside a tile already stripped of its gap. Painting, tooltip and click all
// use this result, so the drawn button and its hit area coincide. A row without a code gives an
// empty rectangle, which contains no point.
QRect RecipientTileDelegate::copyRect(const QRect &tile, const bj::object &row) const
{
    const CampaignTileTexts t = campaignTileTexts(row, m_showStatus);
    if (t.code.isEmpty())
        return {};
    const int small = QFontMetrics(campaignTileFont(12.5, 600)).height();
    const int heading = std::max(QFontMetrics(campaignTileFont(14, 800)).height(), 22);
    // Walks down to the code row by the same steps as paint. For a tile at top 0 with a 16 pixel
    // small font, a 22 pixel heading and a contact line: 14 + 22 + 20 + 20 + 6 = 82.
    int y = tile.top() + kTilePadding + heading;
    if (!t.contact.isEmpty())
        y += 4 + small;
    y += 4 + small + 6;
    const int codeWidth = QFontMetrics(campaignTileFont(14, 900)).horizontalAdvance(t.code);
    // The button sits 12 after the code but stays inside the right padding. On a tile from 0 to
    // 299, an 80 wide code puts it at 14 + 80 + 12 = 106; a 260 wide code would give 286, so it is
    // held at 299 - 14 - 28 = 257.
    const int x = std::min(tile.left() + kTilePadding + codeWidth + 12, tile.right() - kTilePadding - kCopySize);
    return QRect(x, y, kCopySize, kCopySize);
}

// Draws the card, then moves y down row by row. Each step must match tileHeight, or the last lines
// run out of the tile or leave a hole.
void RecipientTileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const CampaignRecipientListModel *>(index.model());
    if (!model)
        return;
    const bj::object &row = model->rowAt(index.row());
    const CampaignTileTexts t = campaignTileTexts(row, m_showStatus);
    // Takes off the gap that sizeHint added, leaving it unpainted between tiles. The same
    // adjustment is made in helpEvent and copyButtonRect.
    const QRect tile = option.rect.adjusted(0, 0, -1, -spacing);
    // The view uses one painter for its items, so the pen, brush, font and hints set here are
    // undone at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
    painter->setBrush(Qt::white);
    // The half pixel inset centres the 1 pixel border on whole pixels, which keeps it sharp under
    // antialiasing and inside the tile.
    painter->drawRoundedRect(QRectF(tile).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);

    const QFont headingFont = campaignTileFont(14, 800);
    const QFont smallFont = campaignTileFont(12.5, 600);
    const int small = QFontMetrics(smallFont).height();
    const int heading = std::max(QFontMetrics(headingFont).height(), 22);
    const int left = tile.left() + kTilePadding;
    const int right = tile.right() - kTilePadding;
    int y = tile.top() + kTilePadding;

    // First row: rank, name and the status pill at the end.
    int pillLeft = right;
    if (!t.status.isEmpty()) {
        const QFont pillFont = campaignTileFont(12, 600);
        // 18 is 9 on each side, the same side padding as pill(), whose font and colours are
        // matched here too.
        const int pillWidth = QFontMetrics(pillFont).horizontalAdvance(t.status) + 18;
        // Centres the pill in the heading row: a heading 26 high moves it down by 2.
        const QRect pillRect(right - pillWidth, y + (heading - 22) / 2, pillWidth, 22);
        painter->setPen(Qt::NoPen);
        painter->setBrush(AppColors::of(AppColors::placeholderFill));
        painter->drawRoundedRect(QRectF(pillRect), 11, 11);
        painter->setFont(pillFont);
        painter->setPen(QColor::fromRgba(AppColors::textSecondary));
        painter->drawText(pillRect, Qt::AlignCenter, t.status);
        // The name has to end 8 before the pill. Without a pill it may run to the right padding.
        pillLeft = pillRect.left() - 8;
    }
    painter->setFont(headingFont);
    painter->setPen(AppColors::accentInk());
    const QFontMetrics headingMetrics(headingFont);
    const int rankWidth = headingMetrics.horizontalAdvance(t.rank);
    painter->drawText(QRect(left, y, rankWidth, heading), Qt::AlignVCenter | Qt::AlignLeft, t.rank);
    painter->setPen(QColor::fromRgba(AppColors::textDark));
    // The name gets what rank and pill leave over. With left 14, a rank 20 wide and pillLeft 207
    // that is 207 - 14 - 20 - 8 = 165. On a very narrow tile the difference turns negative, hence
    // the floor of 0.
    const QRect nameRect(left + rankWidth + 8, y, std::max(0, pillLeft - left - rankWidth - 8), heading);
    painter->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                      headingMetrics.elidedText(t.name, Qt::ElideRight, nameRect.width()));
    y += heading;

    painter->setFont(smallFont);
    const QFontMetrics smallMetrics(smallFont);
    // Draws one small text row and moves y by 4 plus the row height, the amount tileHeight counts
    // per line. It uses the painter's current font, so the small font must be set before each
    // call.
    auto line = [&](const QString &text, const QColor &color) {
        y += 4;
        painter->setPen(color);
        painter->drawText(QRect(left, y, right - left, small), Qt::AlignVCenter | Qt::AlignLeft,
                          smallMetrics.elidedText(text, Qt::ElideRight, right - left));
        y += small;
    };
    if (!t.contact.isEmpty())
        line(t.contact, QColor::fromRgba(AppColors::textSecondary));
    line(t.stats, QColor::fromRgba(AppColors::textMuted));

    if (!t.code.isEmpty()) {
        y += 6;
        const QFont codeFont = campaignTileFont(14, 900);
        painter->setFont(codeFont);
        painter->setPen(AppColors::accentInk());
        const QRect copy = copyRect(tile, row);
        // The copy button leaves the code 4 more than its width, so it is cut only on a narrow tile.
        const int codeRoom = copy.left() - left - 8;
        painter->drawText(QRect(left, y, codeRoom, kCopySize), Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(codeFont).elidedText(t.code, Qt::ElideRight, codeRoom));
        // Two overlapping sheets: the copy button.
        const bool hovered = option.state & QStyle::State_MouseOver;
        painter->setPen(Qt::NoPen);
        // The hover flag belongs to the whole item, so the button lights up with the pointer
        // anywhere on the tile.
        painter->setBrush(hovered ? AppColors::of(AppColors::borderLight) : AppColors::of(AppColors::placeholderFill));
        painter->drawRoundedRect(QRectF(copy), 8, 8);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(QColor::fromRgba(AppColors::textSecondary), 1.4));
        const QRectF back(copy.left() + 8.5, copy.top() + 7.5, 9, 10);
        painter->drawRoundedRect(back, 2, 2);
        // The front sheet is filled so that it hides the corner of the back one where they
        // overlap.
        painter->setBrush(AppColors::of(AppColors::placeholderFill));
        painter->drawRoundedRect(back.translated(3, 3), 2, 2);
        y += kCopySize;
        // The code row changed the font; the savings line below needs the small one back.
        painter->setFont(smallFont);
    }
    if (!t.saved.isEmpty())
        line(t.saved, AppColors::of(AppColors::success));
    painter->restore();
}

// Shows the copy tip only over the copy button. Elsewhere on the tile it hides a tip still showing
// and returns true, so the default item tooltip does not appear. Other help events and other
// models go to the base class.
bool RecipientTileDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    const auto *model = qobject_cast<const CampaignRecipientListModel *>(index.model());
    if (event && model && event->type() == QEvent::ToolTip) {
        const QRect tile = option.rect.adjusted(0, 0, -1, -spacing);
        if (copyRect(tile, model->rowAt(index.row())).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), kCampaignCopyTip, view);
            return true;
        }
        QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// Sets up a list that shows all its rows at full height and leaves scrolling to the page. The
// delegate gets the view as its parent, which both owns it and supplies the width in its sizeHint.
RecipientListView::RecipientListView(CampaignRecipientListModel *model, bool showStatus, QWidget *parent)
    : QListView(parent), m_model(model), m_delegate(new RecipientTileDelegate(showStatus, this))
{
    setObjectName(QStringLiteral("campaign-recipients"));
    setAccessibleName(QStringLiteral("Recipients"));
    setModel(model);
    setItemDelegate(m_delegate);
    // Without a frame the viewport has the full widget height, so the height from fitHeight needs
    // no extra pixels.
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    // Tiles differ in height by the lines they have; uniform sizes would apply one tile's height
    // to all.
    setUniformItemSizes(false);
    // Lays the items out again on resize, so tiles follow the new viewport width.
    setResizeMode(QListView::Adjust);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is fixed by hand, so it has to be worked out again whenever the set of rows
    // changes.
    connect(model, &QAbstractItemModel::modelReset, this, &RecipientListView::fitHeight);
    connect(model, &QAbstractItemModel::rowsInserted, this, &RecipientListView::fitHeight);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &RecipientListView::fitHeight);
    // Covers rows the model already held before the signals were connected.
    fitHeight();
}

// Sums the same height plus gap that sizeHint gives each row, so the last tile is neither cut off
// nor followed by blank space. An empty model gives height 0 and the list takes no room.
void RecipientListView::fitHeight()
{
    int total = 0;
    for (int row = 0; row < m_model->rowCount(); ++row)
        total += m_delegate->tileHeight(m_model->rowAt(row)) + RecipientTileDelegate::spacing;
    setFixedHeight(total);
    updateGeometry();
}

// Layouts get the fitted height instead of the default hint of QListView, which does not follow
// the rows.
QSize RecipientListView::sizeHint() const
{
    return QSize(QListView::sizeHint().width(), height());
}

// The copy button of a row in viewport coordinates, empty when the row has no visible rectangle or
// no code.
QRect RecipientListView::copyButtonRect(int row) const
{
    const QRect item = visualRect(m_model->index(row, 0));
    if (!item.isValid())
        return {};
    return m_delegate->copyRect(item.adjusted(0, 0, -1, -RecipientTileDelegate::spacing), m_model->rowAt(row));
}

// Puts the row's code on the clipboard and returns whether there was one. A row without a code
// leaves the clipboard as it was. The message is shown only while the list is visible.
bool RecipientListView::copyCode(int row)
{
    const QString code = jsonread::text(m_model->rowAt(row).if_contains("promoCode"));
    if (code.isEmpty())
        return false;
    QApplication::clipboard()->setText(code);
    QPointer<RecipientListView> self(this);
    if (self && isVisible())
        AppFeedback::showSnackBar(this, QStringLiteral("Code copied."));
    return true;
}

// Scroll areas deliver mouse events in viewport coordinates, the same as indexAt and
// copyButtonRect, so the points compare directly. A left release on a copy button is used up here;
// all others keep the normal list handling.
void RecipientListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid() && copyButtonRect(index.row()).contains(event->position().toPoint())) {
            copyCode(index.row());
            event->accept();
            return;
        }
    }
    QListView::mouseReleaseEvent(event);
}

void RecipientListView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    // Copying is the only action, so empty space and rows without a code get no menu.
    if (!index.isValid() || jsonread::text(m_model->rowAt(index.row()).if_contains("promoCode")).isEmpty())
        return;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("campaign-recipient-menu"));
    // popup returns while the menu is still open, so the menu lives on the heap and deletes itself
    // once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const int row = index.row();
    menu->addAction(kCampaignCopyTip, this, [this, row] { copyCode(row); });
    menu->popup(event->globalPos());
}

// Qt offers an ignored wheel event to the parent widget, which lets an enclosing scroll area move
// while the pointer is over the list.
void RecipientListView::wheelEvent(QWheelEvent *event)
{
    // The page scrolls, not the list.
    event->ignore();
}

} // namespace CampaignParts
