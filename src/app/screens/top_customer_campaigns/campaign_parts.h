#pragma once

#include "app_export.h"
#include "models/restaurant_brand.h"
#include "utils/json/json.h"
#include "widgets/line_icons.h"
#include "widgets/marketing/marketing_ui.h"

#include <QCoroTask>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class AdaptiveAdminScaffold;
class CampaignRecipientListModel;
class MarketingSplitLayout;

// The pieces every campaign page shares: the page frame, the section frame, labels, text
// formats, the metrics strip, the failure toast, the campaign card and the recipient list.
namespace CampaignParts {

// "d MMM yyyy · h:mm a" in local time; "No limit" for nothing or text that is no date-time.
APP_EXPORT QString date(const bj::value *value);
// "PKR " and the minor units as rupees: 12345 → "PKR 123.45".
APP_EXPORT QString money(const bj::value *value);
// "All tenant branches", the brand's name ("Selected brand" when not listed), or
// "<n> selected branches".
APP_EXPORT QString scope(const bj::object &selection, const QList<RestaurantBrand> &brands);
// Recipients, redeemed codes and savings of a campaign.
APP_EXPORT QList<MarketingMetrics::Item> metricItems(const bj::object &campaign);
// "Redeemed", "Unused" or "Inactive".
APP_EXPORT QString recipientStatus(const bj::object &row);

// Back button, title and actions over the body, content at most 1080 wide on tablets and
// 1220 on desktops, no navigation and no branch switcher.
APP_EXPORT void setUpPage(AdaptiveAdminScaffold *page, const QString &title, QList<QWidget *> actions = {});
// A small grey rounded label.
APP_EXPORT QWidget *pill(const QString &text);
// A failure toast: the text cleaned for production, shown as an error.
APP_EXPORT void error(QWidget *context, const QString &text);
// Pushes `page` and completes when it ends. `guarded` goes through the console's double-tap
// guard; a page opened by the code itself right after another push does not.
APP_EXPORT QCoro::Task<void> pushAndWait(QWidget *context, QWidget *page, bool guarded = true);

// A titled section followed by 12 of space.
class APP_EXPORT Panel : public QWidget
{
    Q_OBJECT
public:
    Panel(const QString &title, LineIcon icon, const QString &subtitle, QWidget *child, QWidget *parent = nullptr);
    MarketingSection *section() const { return m_section; }

private:
    MarketingSection *m_section;
};

// One campaign of the list: name, benefit with its state, scope, figures and the creation
// date with "Recipients & usage", which calls `open` with the campaign's id.
class APP_EXPORT CampaignCard : public QWidget
{
    Q_OBJECT
public:
    CampaignCard(const bj::object &campaign, const QList<RestaurantBrand> &brands,
                 std::function<void(QString)> open, QWidget *parent = nullptr);
    QString campaignId() const { return m_id; }
    bool footerSideBySide() const;

private:
    QString m_id;
    MarketingSplitLayout *m_footer = nullptr;
};

// Paints one recipient as a tile. The code's copy button is a hit area of the painted tile.
class APP_EXPORT RecipientTileDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int spacing = 8;

    explicit RecipientTileDelegate(bool showStatus, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // The copy button of a tile drawn in `tile`; empty when the row has no code.
    QRect copyRect(const QRect &tile, const bj::object &row) const;
    int tileHeight(const bj::object &row) const;
    bool showStatus() const { return m_showStatus; }

private:
    bool m_showStatus;
};

// The recipient tiles in a list as tall as its rows, meant to sit inside the page's scroll
// area: it never scrolls itself. A click on a tile's copy button or "Copy code" in its context
// menu puts the code on the clipboard and says "Code copied.".
class APP_EXPORT RecipientListView : public QListView
{
    Q_OBJECT
public:
    RecipientListView(CampaignRecipientListModel *model, bool showStatus, QWidget *parent = nullptr);

    RecipientTileDelegate *tileDelegate() const { return m_delegate; }
    // Puts the code of the listed row on the clipboard; false when it has none.
    bool copyCode(int row);
    QRect copyButtonRect(int row) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void fitHeight();

    CampaignRecipientListModel *m_model;
    RecipientTileDelegate *m_delegate;
};

} // namespace CampaignParts
