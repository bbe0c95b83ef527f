/*
 * Builds the detail page of one rider: header card, range buttons, section tabs, and either the
 * figures or the route below them. The screen owns a RiderDetailModel and draws its state; buttons
 * and keys only tell the model to load or to change range or section, and its changed signal leads
 * back to refresh(). Each refresh rebuilds the header card and the analytics or error view, while
 * the route section and the activity timeline are kept and given new inputs. During a first load
 * made-up data fills the same builders, so the skeleton takes the shape of real content.
 */
#include "screens/rider_detail_screen.h"

#include "screen_models/rider_tracking/rider_route_geometry.h"
#include "screens/rider_tracking/rider_activity_timeline.h"
#include "screens/rider_tracking/rider_panel_frame.h"
#include "screens/rider_tracking/rider_route_section.h"
#include "services/admin_appearance_service.h"
#include "services/admin_session.h"
#include "services/business_clock.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "utils/helper/local_time.h"
#include "utils/rider_account_form.h"
#include "utils/rider_timeline_calendar.h"
#include "widgets/app_back_button.h"
#include "widgets/app_feedback.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/delivery_skeleton.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_icon_tile.h"
#include "widgets/kit/kit_panel.h"
#include "widgets/kit/kit_text.h"
#include "widgets/line_icons.h"
#include "widgets/rider_date_picker_dialog.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Read from the settings on every call, so a button painted after the primary colour changes uses
// the new one without storing it.
QColor riderDetailPrimary()
{
    return AdminAppearanceService::instance().settings().primaryColor();
}

// A tinted rounded square with an icon in the tone's colour.
KitIconTile *riderDetailIconTile(LineIcon icon, QRgb color, QRgb background, int size, QWidget *parent)
{
    // Radius and inset grow with the size, and the inset leaves the icon 55% of the side: at size
    // 36 the icon is 19.8 wide with 8.1 free on each side.
    return new KitIconTile(icon, size,
                           {.radius = size * 0.3, .inset = (size - size * 0.55) / 2, .fill = QColor::fromRgba(background)},
                           QColor::fromRgba(color), parent);
}

// The status pill: the status text in its tone's colours.
class RiderDetailStatusPill : public QWidget
{
public:
    // Text and tone are worked out once from the raw status, so a changed status needs a new pill.
    // The header card is rebuilt on each refresh, which takes care of that.
    RiderDetailStatusPill(const QString &status, QWidget *parent = nullptr)
        : QWidget(parent), m_text(rider_detail::pretty(status)), m_tone(rider_detail::statusTone(status))
    {
        setObjectName(QStringLiteral("rider-status-pill"));
        setAccessibleName(m_text);
        setFont(AppTypography::font(12, 800, this));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // The 24 and 10 are the room around the text, 12 at each side and 5 above and below. The
        // size policy is fixed, so the pill stays at this size in its row.
        return QSize(metrics.horizontalAdvance(m_text) + 24, metrics.height() + 10);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor::fromRgba(m_tone.border), 1));
        painter.setBrush(QColor::fromRgba(m_tone.background));
        // The half-pixel inset puts the centre of the one-pixel border inside the widget,
        // otherwise its outer half would be cut off. A radius of half the height makes the ends
        // round.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
        painter.setPen(QColor::fromRgba(m_tone.foreground));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    rider_detail::Tone m_tone;
};

// One of the equal buttons of the range bar and the section tabs: filled with the primary
// colour and black text when selected, transparent with grey text otherwise.
class RiderDetailChoiceButton : public QAbstractButton
{
public:
    // The text is not set here: the tabs get theirs in the screen's constructor, the range buttons
    // in refreshBars(), because the label of CUSTOM changes.
    RiderDetailChoiceButton(LineIcon icon, QWidget *parent = nullptr)
        : QAbstractButton(parent), m_icon(icon)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFont(AppTypography::font(13, 800, this));
    }
    void setSelected(bool selected)
    {
        // refreshBars() sets the state of every button on each refresh; returning early spares the
        // unchanged ones a repaint.
        if (m_selected == selected)
            return;
        m_selected = selected;
        update();
    }
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // Beside the text, 48 covers the 18 icon, the 6 gap and 24 of margin. The height is at
        // least 40 and grows with larger fonts.
        return QSize(metrics.horizontalAdvance(text()) + 48, std::max(40, metrics.height() + 18));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (m_selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(riderDetailPrimary());
            painter.drawRoundedRect(box, 12, 12);
        }
        // Drawn after the fill so that the focus ring stays visible on a selected button too.
        if (hasFocus()) {
            painter.setPen(QPen(AppColors::accent(), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box, 12, 12);
        }
        const QColor ink = m_selected ? QColor(Qt::black) : AppColors::of(AppColors::textMuted);
        const QFontMetrics metrics(font());
        // The 44 kept back is icon, gap and 10 at each side. In a button 100 wide the text gets at
        // most 56; the group is then 80 wide and starts at 10, with the text at 34. The clamp
        // stops a very narrow button from passing a negative width.
        const QString shown = metrics.elidedText(text(), Qt::ElideRight, std::max(0, width() - 44));
        const int total = 18 + 6 + metrics.horizontalAdvance(shown);
        const double left = (width() - total) / 2.0;
        LineIcons::paint(painter, m_icon, QRectF(left, (height() - 18) / 2.0, 18, 18), ink);
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(QRectF(left + 24, 0, width() - left - 24, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    }

private:
    LineIcon m_icon;
    bool m_selected = false;
};

// The tiles of the Performance section, wrapped in rows of equal columns.
class RiderDetailMetricGrid : public QWidget
{
public:
    // The grid has no layout: heightForWidth() tells the parent layout how tall it must be, and
    // resizeEvent() places the tiles. Both must use the same column count, tile height and gap of
    // 10, or the tiles would overflow or leave a hole.
    RiderDetailMetricGrid(bool compact, QWidget *parent = nullptr)
        : QWidget(parent), m_compact(compact)
    {
        setObjectName(QStringLiteral("rider-metric-grid"));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Takes ownership of the tile. Tiles belong in the grid before it is first shown, since they
    // get their place only in resizeEvent() and setParent() leaves a widget hidden when its new
    // parent is already visible.
    void addTile(QWidget *tile)
    {
        tile->setParent(this);
        m_tiles.append(tile);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const int columns = RiderDetailScreen::metricColumns(width, AppTypography::textScaleFactor(), m_compact);
        // Rounds up, so a partly filled last row counts: 8 tiles in 3 columns give (8 + 2) / 3 = 3
        // rows, and the height is three tiles plus two gaps, 20. Without tiles both rows and
        // height are 0.
        const int rows = (int(m_tiles.size()) + columns - 1) / columns;
        return rows * tileHeight() + std::max(0, rows - 1) * 10;
    }
    QSize sizeHint() const override { return QSize(600, heightForWidth(600)); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        const int columns = RiderDetailScreen::metricColumns(width(), AppTypography::textScaleFactor(), m_compact);
        const double tileWidth = (width() - 10.0 * (columns - 1)) / columns;
        for (int i = 0; i < m_tiles.size(); ++i) {
            const int row = i / columns;
            const int column = i % columns;
            const int x = int(std::round(column * (tileWidth + 10)));
            // Left and right edges are rounded separately and the width is their difference, so
            // rounding errors don't add up. At width 600 with 3 columns a tile is 193.33 wide: the
            // tiles span 0 to 193, 203 to 397 and 407 to 600, ending exactly at the edge.
            const int right = int(std::round(column * (tileWidth + 10) + tileWidth));
            m_tiles[i]->setGeometry(x, row * (tileHeight() + 10), right - x, tileHeight());
        }
    }

private:
    // The tallest tile sets the height for all rows. It is measured anew on each call, so larger
    // text is taken into account at the next layout.
    int tileHeight() const
    {
        int height = 0;
        for (const QWidget *tile : m_tiles)
            height = std::max(height, tile->sizeHint().height());
        return height;
    }

    bool m_compact;
    QList<QWidget *> m_tiles;
};

// The tones of the tiles and records, each given as foreground, background and border. They are
// compile-time constants, so records can copy them freely.
struct RiderDetailToneSet {
    static constexpr rider_detail::Tone green{AppColors::successInk, RiderDetailTones::greenTint, RiderDetailTones::greenBorder};
    static constexpr rider_detail::Tone blue{AppColors::info, AppColors::infoTint, AppColors::infoBorder};
    static constexpr rider_detail::Tone amber{AppColors::warningInk, RiderDetailTones::amberTint, RiderDetailTones::amberBorder};
    static constexpr rider_detail::Tone red{AppColors::danger, RiderDetailTones::redTint, AppColors::dangerBorder};
    static constexpr rider_detail::Tone indigo{RiderDetailTones::indigo, RiderDetailTones::indigoTint, RiderDetailTones::indigoBorder};
    static constexpr rider_detail::Tone violet{RiderDetailTones::violet, RiderDetailTones::violetTint, RiderDetailTones::violetBorder};
    static constexpr rider_detail::Tone orange{AppColors::orange, RiderDetailTones::orangeTint, RiderDetailTones::orangeBorder};
    static constexpr rider_detail::Tone teal{RiderDetailTones::teal, RiderDetailTones::tealTint, RiderDetailTones::tealBorder};
};

// Returns a tile without a parent; addTile() of the grid takes it over. The name only goes into
// the object name, while the accessible name joins label and value, as in "Delivered: 12", so that
// the tile can be read out as one.
QWidget *riderDetailMetric(const QString &name, const QString &value, const QString &label, LineIcon icon,
                           const rider_detail::Tone &tone)
{
    auto *tile = new KitPanel(14);
    tile->setObjectName(QStringLiteral("rider-metric-") + name);
    tile->setAccessibleName(label + QStringLiteral(": ") + value);
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    row->addWidget(riderDetailIconTile(icon, tone.foreground, tone.background, 36, tile), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *valueLabel = kitText(value, 17, 900, AppColors::of(AppColors::textDark), tile);
    valueLabel->setObjectName(QStringLiteral("rider-metric-value"));
    texts->addWidget(valueLabel);
    texts->addWidget(kitText(label, 12, 600, AppColors::of(AppColors::textMuted), tile));
    row->addLayout(texts, 1);
    return tile;
}

// One row of a record section. An empty subtitle or trailing text means that its label is not
// created at all, so it takes no space.
struct RiderDetailRecord {
    QString title;
    QString subtitle;
    QString trailing;
    LineIcon icon;
    rider_detail::Tone tone;
};

// Builds the panel for the shifts as well as the orders. The heading and its count always appear;
// with no records the count is 0 and the empty text stands in place of the rows. The panel has no
// parent until the caller adds it to a layout.
QWidget *riderDetailRecordSection(const QString &name, const QString &title, LineIcon icon,
                                  const rider_detail::Tone &tone, const QList<RiderDetailRecord> &records,
                                  const QString &emptyText)
{
    auto *section = new KitPanel(14);
    section->setObjectName(name);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new LineIconView(icon, QColor::fromRgba(tone.foreground), 20, section));
    head->addWidget(kitText(title, 15, 900, AppColors::of(AppColors::textDark), section));
    auto *count = kitText(QString::number(records.size()), 12, 800, AppColors::of(tone.foreground), section);
    count->setObjectName(QStringLiteral("rider-record-count"));
    // QColor::name() without a format gives #RRGGBB, which drops the alpha, so the badge is filled
    // with the opaque tint.
    count->setStyleSheet(QStringLiteral("background: %1; border-radius: 9px; padding: 1px 8px;")
                             .arg(QColor::fromRgba(tone.background).name()));
    head->addWidget(count);
    head->addStretch(1);
    column->addLayout(head);
    if (records.isEmpty()) {
        auto *empty = kitText(emptyText, 13, 600, AppColors::of(AppColors::textMuted), section);
        empty->setObjectName(QStringLiteral("rider-record-empty"));
        empty->setWordWrap(true);
        column->addWidget(empty);
    }
    for (const RiderDetailRecord &record : records) {
        auto *tile = new QWidget(section);
        tile->setObjectName(QStringLiteral("rider-record-tile"));
        auto *row = new QHBoxLayout(tile);
        row->setContentsMargins(0, 4, 0, 4);
        row->setSpacing(10);
        row->addWidget(riderDetailIconTile(record.icon, record.tone.foreground, record.tone.background, 34, tile), 0,
                       Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *titleLabel = kitText(record.title, 14, 800, AppColors::of(AppColors::textDark), tile);
        titleLabel->setObjectName(QStringLiteral("rider-record-title"));
        texts->addWidget(titleLabel);
        if (!record.subtitle.isEmpty()) {
            auto *subtitle = kitText(record.subtitle, 12, 600, AppColors::of(AppColors::textMuted), tile);
            subtitle->setObjectName(QStringLiteral("rider-record-subtitle"));
            subtitle->setWordWrap(true);
            const int lineHeight = subtitle->fontMetrics().lineSpacing();
            // Limits a wrapped subtitle to two lines, with 2 pixels to spare: a line spacing of 16
            // gives 34. This keeps an order with a long feedback text from stretching its row;
            // further lines are cut off without an ellipsis.
            subtitle->setMaximumHeight(lineHeight * 2 + 2);
            texts->addWidget(subtitle);
        }
        row->addLayout(texts, 1);
        if (!record.trailing.isEmpty()) {
            auto *trailing = kitText(record.trailing, 13, 800, AppColors::of(AppColors::textDark), tile);
            trailing->setObjectName(QStringLiteral("rider-record-trailing"));
            row->addWidget(trailing, 0, Qt::AlignVCenter);
        }
        column->addWidget(tile);
    }
    return section;
}

// Always keeps one decimal, so 4 becomes "4.0" and values in a column look alike.
QString riderDetailOneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

// Turns the stats object into the metric grid and two record sections. It keeps no link to the
// stats, so new data needs a new view, which refreshSection() builds. Fields are read with
// if_contains(), which gives a null pointer for an absent key instead of throwing as at() would.
QWidget *riderDetailAnalytics(const bj::object &stats, bool compact)
{
    using namespace rider_detail;
    using T = RiderDetailToneSet;
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("rider-analytics"));
    auto *column = kitColumnLayout(view, 14);
    auto *grid = new RiderDetailMetricGrid(compact, view);
    grid->addTile(riderDetailMetric(QStringLiteral("delivered"),
                                    QString::number(integer(stats.if_contains("deliveredOrdersCount"))),
                                    QStringLiteral("Delivered"), LineIcon::checkCircle, T::green));
    grid->addTile(riderDetailMetric(QStringLiteral("cancelled"),
                                    QString::number(integer(stats.if_contains("cancelledOrdersCount"))),
                                    QStringLiteral("Cancelled"), LineIcon::close, T::red));
    grid->addTile(riderDetailMetric(QStringLiteral("distance"),
                                    riderDetailOneDecimal(number(stats.if_contains("totalDistanceKm")))
                                        + QStringLiteral(" km"),
                                    QStringLiteral("Distance"), LineIcon::dispatch, T::blue));
    grid->addTile(riderDetailMetric(QStringLiteral("worked"), worked(stats), QStringLiteral("Worked"), LineIcon::clock,
                                    T::indigo));
    grid->addTile(riderDetailMetric(QStringLiteral("rating"), rating(stats), QStringLiteral("Rating"), LineIcon::star,
                                    T::amber));
    grid->addTile(riderDetailMetric(QStringLiteral("feedback"),
                                    QString::number(integer(stats.if_contains("feedbackCount"))),
                                    QStringLiteral("Feedback"), LineIcon::chat, T::violet));
    grid->addTile(riderDetailMetric(QStringLiteral("pending-cod"), money(integer(stats.if_contains("pendingCodMinor"))),
                                    QStringLiteral("Pending COD"), LineIcon::wallet, T::orange));
    grid->addTile(riderDetailMetric(QStringLiteral("settled-cod"), money(integer(stats.if_contains("settledCodMinor"))),
                                    QStringLiteral("Settled COD"), LineIcon::shield, T::teal));
    column->addWidget(grid);

    QList<RiderDetailRecord> shifts;
    for (const bj::object &shift : maps(stats.if_contains("shiftSessions"))) {
        // "Active now" is the fallback for the end time, so a shift without one reads as still
        // running. The branch name likewise falls back to "Shift".
        shifts.append({text(shift, {"branchName"}, QStringLiteral("Shift")),
                       date(shift.if_contains("startedAt")) + QStringLiteral(" - ")
                           + date(shift.if_contains("endedAt"), QStringLiteral("Active now")),
                       duration(integer(shift.if_contains("workedSeconds"))), LineIcon::history, T::indigo});
    }
    column->addWidget(riderDetailRecordSection(QStringLiteral("rider-shift-sessions"), QStringLiteral("Shift sessions"),
                                               LineIcon::clock, T::indigo, shifts,
                                               QStringLiteral("No shifts in this period.")));

    QList<RiderDetailRecord> orders;
    for (const bj::object &order : maps(stats.if_contains("orders"))) {
        const QString status = text(order, {"status"}, QStringLiteral("ORDER"));
        // The subtitle starts with the status and adds only what the order has. With distanceKm
        // 4.5, riderRating 5 and no feedback, "4.5 km" and "5/5 rating" follow the status; a
        // distance or rating of 0 counts as not given and is left out.
        QStringList parts{pretty(status)};
        const double distance = number(order.if_contains("distanceKm"));
        if (distance > 0)
            parts.append(riderDetailOneDecimal(distance) + QStringLiteral(" km"));
        const qint64 stars = integer(order.if_contains("riderRating"));
        if (stars > 0)
            parts.append(QString::number(stars) + QStringLiteral("/5 rating"));
        const QString feedback = text(order, {"riderFeedback"});
        if (!feedback.isEmpty())
            parts.append(feedback);
        const qint64 cod = integer(order.if_contains("codAmountMinor"));
        // Matches a part of the word in any letter case, so different spellings of a cancelled
        // status all get the red cross. Every other status gets the green receipt.
        const bool cancelled = status.toUpper().contains(QStringLiteral("CANCEL"));
        // An amount below 1 becomes an empty trailing text, and the record section then leaves the
        // label out rather than showing a zero amount.
        orders.append({QStringLiteral("#") + text(order, {"orderNumber", "orderId"}),
                       parts.join(QStringLiteral(" · ")), cod >= 1 ? money(cod) : QString(),
                       cancelled ? LineIcon::close : LineIcon::receipt, cancelled ? T::red : T::green});
    }
    column->addWidget(riderDetailRecordSection(QStringLiteral("rider-orders"), QStringLiteral("Orders"),
                                               LineIcon::receipt, T::blue, orders,
                                               QStringLiteral("No completed or cancelled orders in this period.")));
    return view;
}

// What the screen shows while its first load runs.
bj::object riderDetailPlaceholderRider()
{
    // Uses the keys that the header and title helpers read from a real rider, so the skeleton goes
    // through the same code. A key renamed there must be renamed here too, or the placeholder
    // loses that part.
    bj::object rider;
    rider["fullName"] = "Rider full name";
    rider["username"] = "rider.username";
    rider["phone"] = "03001234567";
    rider["status"] = "AVAILABLE";
    bj::array branches;
    bj::object branch;
    branch["branchName"] = "Branch name";
    branches.push_back(std::move(branch));
    rider["branches"] = std::move(branches);
    return rider;
}

bj::object riderDetailPlaceholderStats()
{
    bj::object stats;
    stats["deliveredOrdersCount"] = 12;
    stats["cancelledOrdersCount"] = 2;
    stats["totalDistanceKm"] = 12.5;
    stats["averageRiderRating"] = 4.5;
    stats["feedbackCount"] = 12;
    stats["pendingCodMinor"] = 125000;
    stats["settledCodMinor"] = 125000;
    bj::array shifts;
    for (int i = 0; i < 2; ++i) {
        bj::object shift;
        shift["branchName"] = "Branch name";
        shift["startedAt"] = "2024-01-01T04:00:00Z";
        shift["endedAt"] = "2024-01-01T12:00:00Z";
        shift["workedSeconds"] = 28800;
        shifts.push_back(std::move(shift));
    }
    stats["shiftSessions"] = std::move(shifts);
    bj::array orders;
    for (int i = 0; i < 2; ++i) {
        bj::object order;
        order["orderNumber"] = "000";
        order["status"] = "DELIVERED";
        order["distanceKm"] = 4.5;
        order["codAmountMinor"] = 125000;
        orders.push_back(std::move(order));
    }
    stats["orders"] = std::move(orders);
    return stats;
}

// The number of route rows the route section is told to expect during the first load, when there
// are no points yet.
constexpr int riderDetailPlaceholderTrailRows = 2;

// The rider's own record comes first, then the name carried by the stats, then the plain word
// "Rider", so the title is never blank.
QString riderDetailName(const bj::object &rider, const bj::object &stats)
{
    const QString name = rider_detail::text(rider, {"fullName", "name"});
    if (!name.isEmpty())
        return name;
    return rider_detail::text(stats, {"riderName"}, QStringLiteral("Rider"));
}

// Joins user name and phone with a dot and skips whichever is missing. The phone is taken from the
// stats only if the rider has none. The result can be empty, in which case refreshTitle() hides
// the label.
QString riderDetailSubtitle(const bj::object &rider, const bj::object &stats)
{
    QStringList parts;
    const QString user = RiderAccountForm::usernameFrom(rider);
    if (!user.trimmed().isEmpty())
        parts.append(user.trimmed());
    QString phone = rider_detail::text(rider, {"phone"});
    if (phone.isEmpty())
        phone = rider_detail::text(stats, {"phone"});
    if (!phone.isEmpty())
        parts.append(phone);
    return parts.join(QStringLiteral(" • "));
}

// Used for real and placeholder data alike. The returned frame has no parent; refreshHeader()
// wraps it in a skeleton and places it.
QWidget *riderDetailHeaderCard(const bj::object &rider, const bj::object &stats)
{
    auto *content = new QWidget;
    auto *row = kitRowLayout(content, 14);
    // No ink of its own: the tile follows the accent as it changes.
    row->addWidget(new KitIconTile(LineIcon::scooter, 52, {.radius = 52 * 0.3, .inset = (52 - 52 * 0.55) / 2, .tint = 0.12}, std::nullopt, content),
                   0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *name = kitText(riderDetailName(rider, stats), 18, 900, AppColors::of(AppColors::textDark), content);
    name->setObjectName(QStringLiteral("rider-header-name"));
    texts->addWidget(name);
    QStringList branchNames;
    // Anything but an array leaves the list empty, and branches without a name are skipped so the
    // joined text has no stray commas. With no names at all the label is hidden and takes no line.
    if (const bj::value *branches = rider.if_contains("branches"); branches && branches->is_array()) {
        for (const bj::object &branch : rider_detail::maps(branches)) {
            const QString branchName = rider_detail::text(branch, {"branchName", "name"});
            if (!branchName.isEmpty())
                branchNames.append(branchName);
        }
    }
    auto *branchLabel = kitText(branchNames.join(QStringLiteral(", ")), 13, 600, AppColors::of(AppColors::textMuted), content);
    branchLabel->setObjectName(QStringLiteral("rider-header-branches"));
    branchLabel->setWordWrap(true);
    branchLabel->setVisible(!branchNames.isEmpty());
    texts->addWidget(branchLabel);
    row->addLayout(texts, 1);
    row->addWidget(new RiderDetailStatusPill(rider_detail::riderState(rider, stats), content), 0, Qt::AlignVCenter);
    auto *frame = new RiderPanelFrame(content, 16);
    frame->setObjectName(QStringLiteral("rider-header-card"));
    return frame;
}

// A free coroutine with parameters by value: they live in its own frame, so it doesn't depend on
// the click handler's captures while a date dialog is open. The guarded pointer makes it end
// quietly if the screen is already gone.
QCoro::Task<void> riderDetailPickRange(QPointer<RiderDetailScreen> screen, QString range)
{
    if (!screen)
        co_return;
    QCoro::Task<void> selecting = screen->selectRange(std::move(range));
    co_await std::move(selecting);
}

} // namespace

// Finds how many tiles of at least 150, times the text scale, fit with gaps of 10. The extra 10 on
// the width makes up for the last tile having no gap after it. At width 600 and scale 1, 610 / 160
// gives 3; at 320 and scale 1.5, 330 / 235 gives 1. The cap is 2 when compact, 4 from 900 up and 3
// otherwise, and the result is at least 1, so callers can divide by it.
int RiderDetailScreen::metricColumns(double width, double textScale, bool compact)
{
    // A zero, negative, infinite or NaN scale counts as 1, since it would otherwise spoil the
    // division below.
    const double scale = textScale > 0 && std::isfinite(textScale) ? textScale : 1.0;
    const int fit = std::clamp(int(std::floor((width + 10) / (150 * scale + 10))), 1, 4);
    const int cap = compact ? 2 : (width >= 900 ? 4 : 3);
    return std::min(cap, fit);
}

// Builds the lasting frame of the page once; refresh() fills the slots later. The signals are
// connected and a first refresh done before load() starts, so every change the load reports finds
// the widgets ready.
RiderDetailScreen::RiderDetailScreen(QString riderId, std::optional<QString> branchId, const QString &initialRange,
                                     bool openRoute, QWidget *parent)
    : AdaptiveAdminScaffold(parent),
      m_model(new RiderDetailModel(std::move(riderId), std::move(branchId), initialRange, openRoute, this))
{
    setObjectName(QStringLiteral("rider-detail-screen"));
    setShowBranchSwitcher(false);
    setNavigationBuilder({});
    setMaxContentWidths(900, 1040);

    auto *bar = new AppHeaderBar;
    // The bar's own title gives way to the leading widget, which holds the back button and a
    // two-line title. The stretches around the two labels keep the title centred when the subtitle
    // is hidden.
    bar->titleLabel()->hide();
    auto *leading = new QWidget;
    leading->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *leadingRow = kitRowLayout(leading, 8);
    leadingRow->addWidget(new AppBackButton(leading), 0, Qt::AlignVCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_title = kitText(QString(), 18, 900, AppColors::of(AppColors::textDark), leading);
    m_title->setObjectName(QStringLiteral("rider-detail-title"));
    m_subtitle = kitText(QString(), 12, 600, AppColors::of(AppColors::textMuted), leading);
    m_subtitle->setObjectName(QStringLiteral("rider-detail-subtitle"));
    titles->addStretch(1);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    titles->addStretch(1);
    leadingRow->addLayout(titles, 1);
    bar->setLeading(leading);
    auto *refreshButton = new AppIconButton(
        LineIcons::icon(LineIcon::refresh, QColor::fromRgba(AppColors::textDark), 20), QStringLiteral("Refresh"));
    refreshButton->setObjectName(QStringLiteral("rider-detail-refresh"));
    // The handlers hold a guarded pointer, so a press that arrives once the model is gone does
    // nothing.
    QPointer<RiderDetailModel> model(m_model);
    refreshButton->setOnPressed([model] {
        if (model)
            model->load();
    });
    bar->addAction(refreshButton);
    setAppBar(bar);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("rider-detail-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Viewport and page don't fill their background, so that of the scaffold shows through.
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *pageRow = new QHBoxLayout(page);
    pageRow->setContentsMargins(20, 20, 20, 20);
    pageRow->addStretch(0);
    m_column = new QWidget(page);
    // The column has the only stretch factor and takes all the width up to 1160. Beyond that the
    // empty stretches at both sides share the rest and keep it centred.
    m_column->setMaximumWidth(1160);
    m_columnLayout = kitColumnLayout(m_column, 14);
    pageRow->addWidget(m_column, 1);
    pageRow->addStretch(0);

    m_headerSlot = new QWidget(m_column);
    auto *headerLayout = new QVBoxLayout(m_headerSlot);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->addWidget(m_headerSlot);

    QPointer<RiderDetailScreen> self(this);
    m_rangeBar = new QWidget(m_column);
    m_rangeBar->setObjectName(QStringLiteral("rider-range-bar"));
    auto *rangeRow = kitRowLayout(m_rangeBar, 8);
    const QList<QPair<QString, LineIcon>> ranges{{QStringLiteral("TODAY"), LineIcon::event},
                                                 {QStringLiteral("YESTERDAY"), LineIcon::history},
                                                 {QStringLiteral("CUSTOM"), LineIcon::event}};
    for (const auto &[range, icon] : ranges) {
        auto *button = new RiderDetailChoiceButton(icon, m_rangeBar);
        // The object name also carries the value: refreshBars() cuts off the prefix and turns the
        // rest into upper case to learn which range the button stands for. Prefix and range names
        // must stay in step with that code.
        button->setObjectName(QStringLiteral("rider-range-") + range.toLower());
        // The loop variable refers to an entry of a list that ends with the constructor, so the
        // handler gets its own copy.
        const QString chosen = range;
        connect(button, &QAbstractButton::clicked, this,
                [self, chosen] { runDetached(riderDetailPickRange(self, chosen), "rider detail: range"); });
        rangeRow->addWidget(button, 1);
    }
    m_columnLayout->addWidget(m_rangeBar);

    m_sectionTabs = new QWidget(m_column);
    m_sectionTabs->setObjectName(QStringLiteral("rider-section-tabs"));
    auto *tabRow = kitRowLayout(m_sectionTabs, 8);
    const QList<std::tuple<QString, QString, LineIcon, RiderDetailModel::Section>> tabs{
        {QStringLiteral("performance"), QStringLiteral("Performance"), LineIcon::analytics,
         RiderDetailModel::Section::performance},
        {QStringLiteral("route"), QStringLiteral("Route"), LineIcon::dispatch, RiderDetailModel::Section::route}};
    for (const auto &[name, label, icon, section] : tabs) {
        auto *button = new RiderDetailChoiceButton(icon, m_sectionTabs);
        button->setObjectName(QStringLiteral("rider-section-") + name);
        button->setText(label);
        button->setAccessibleName(label);
        const RiderDetailModel::Section target = section;
        connect(button, &QAbstractButton::clicked, this, [model, target] {
            if (model)
                model->setSection(target);
        });
        tabRow->addWidget(button, 1);
    }
    m_columnLayout->addWidget(m_sectionTabs);

    // Holds the replaceable content at index 0 and the route holder below it. The route section is
    // created once and only hidden when another view is shown, so it isn't rebuilt on a tab
    // change.
    m_sectionSlot = new QWidget(m_column);
    auto *sectionLayout = kitColumnLayout(m_sectionSlot, 14);
    m_routeHolder = new QWidget(m_sectionSlot);
    auto *routeLayout = kitColumnLayout(m_routeHolder, 14);
    m_route = new RiderRouteSection(m_routeHolder);
    routeLayout->addWidget(m_route);
    sectionLayout->addWidget(m_routeHolder);
    m_columnLayout->addWidget(m_sectionSlot);
    m_columnLayout->addStretch(1);

    m_scroll->setWidget(page);
    setBody(m_scroll);

    connect(m_model, &RiderDetailModel::changed, this, &RiderDetailScreen::refresh);
    connect(m_model, &RiderDetailModel::failure, this, [this](const QString &text) {
        AppFeedback::showToast(this, text, std::nullopt, AppToastType::error);
    });
    refresh();
    m_model->load();
}

RiderDetailScreen::~RiderDetailScreen()
{
    // The model is a child object and would be deleted only later, by the base class destructor.
    // Closing it here happens while the screen's members still exist.
    m_model->close();
}

// TODAY and YESTERDAY go straight to the model. CUSTOM first waits for the date picker, and the
// model keeps its old range until a day is chosen, so cancelling changes nothing.
QCoro::Task<void> RiderDetailScreen::selectRange(QString range)
{
    QPointer<RiderDetailScreen> self(this);
    if (range != u"CUSTOM") {
        m_model->selectRange(range);
        co_return;
    }
    // Today is taken in the model's time zone, not the computer's, because around midnight the two
    // can be on different dates. On 10 March 2025 the picker would offer 1 January 2023 to 10
    // March 2025, starting at the day chosen before, if there is one.
    const QDate today = BusinessClock::nowIn(m_model->timeZone()).date();
    RiderDatePickerRequest request;
    request.firstDate = QDate(today.year() - 2, 1, 1);
    request.lastDate = today;
    request.initialDate = m_model->customDay().value_or(today);
    request.today = today;
    QCoro::Task<std::optional<QDate>> picking = showRiderDatePicker(this, request);
    const std::optional<QDate> picked = co_await std::move(picking);
    // The screen may have been destroyed while the dialog was open, so the guard must be tested
    // before any member is touched. An empty result means no day was picked.
    if (!self || !picked)
        co_return;
    m_model->selectRange(QStringLiteral("CUSTOM"), picked);
}

// F5 and Ctrl+R reload and are consumed here; all other keys go on to the scaffold.
void RiderDetailScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5 || (event->key() == Qt::Key_R && (event->modifiers() & Qt::ControlModifier))) {
        m_model->load();
        return;
    }
    AdaptiveAdminScaffold::keyPressEvent(event);
}

void RiderDetailScreen::resizeEvent(QResizeEvent *event)
{
    AdaptiveAdminScaffold::resizeEvent(event);
    applyCompact();
}

void RiderDetailScreen::applyCompact()
{
    // The width of the scroll area decides, as that is the room the content really has. The base
    // class has handled the resize by now, see resizeEvent().
    const bool compact = isCompactWidth(m_scroll->width());
    // The cast relies on the constructor giving the page a QHBoxLayout; another layout type there
    // would need a change here.
    auto *pageRow = static_cast<QHBoxLayout *>(m_scroll->widget()->layout());
    const int pad = compact ? 12 : 20;
    pageRow->setContentsMargins(pad, pad, pad, pad);
    if (compact == m_compact)
        return;
    m_compact = compact;
    // The refresh deletes and inserts widgets, so it is queued to run after the current resize has
    // finished. The new state is stored first, so further resizes on the same side of the
    // threshold don't queue another one.
    QMetaObject::invokeMethod(this, &RiderDetailScreen::refresh, Qt::QueuedConnection);
}

// Redraws everything from the model's present state. It may run at any time after the widgets
// exist, and running it twice gives the same page.
void RiderDetailScreen::refresh()
{
    refreshTitle();
    refreshHeader();
    refreshBars();
    refreshSection();
}

void RiderDetailScreen::refreshTitle()
{
    // Placeholders are used only for a load with nothing loaded before. On a later reload the
    // known name stays in place.
    const bool placeholder = m_model->isLoading() && !m_model->isLoaded();
    const bj::object rider = placeholder ? riderDetailPlaceholderRider() : m_model->rider();
    const bj::object stats = placeholder ? riderDetailPlaceholderStats() : m_model->stats();
    m_title->setText(riderDetailName(rider, stats));
    const QString subtitle = riderDetailSubtitle(rider, stats);
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    // The title is a placeholder while nothing is known yet.
    const QRgb ink = placeholder ? DeliverySkeleton::baseColor : AppColors::textDark;
    // Changes one role in a copy of the label's palette, so its other colours are kept.
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(ink));
    m_title->setPalette(palette);
    palette = m_subtitle->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(placeholder ? DeliverySkeleton::baseColor : AppColors::textMuted));
    m_subtitle->setPalette(palette);
}

void RiderDetailScreen::refreshHeader()
{
    // The old card is hidden at once, because deleteLater() waits for the event loop and both
    // cards would otherwise show together until then.
    if (m_header) {
        m_header->hide();
        m_header->deleteLater();
    }
    const bool loading = m_model->isLoading();
    // Nothing is loaded and nothing is on its way, as in the refresh before the first load or
    // after that load has failed: the slot stays empty.
    if (!loading && !m_model->isLoaded())
        return;
    const bool placeholder = loading && !m_model->isLoaded();
    QWidget *card = riderDetailHeaderCard(placeholder ? riderDetailPlaceholderRider() : m_model->rider(),
                                          placeholder ? riderDetailPlaceholderStats() : m_model->stats());
    // The loading flag is passed on during reloads too; the card inside then holds the real data
    // rather than the placeholder.
    auto *skeleton = new DeliverySkeleton(card, loading);
    skeleton->setObjectName(QStringLiteral("rider-header-skeleton"));
    m_header = skeleton;
    m_headerSlot->layout()->addWidget(skeleton);
}

void RiderDetailScreen::refreshBars()
{
    const QString range = m_model->range();
    // The button class has no Q_OBJECT, so the search can only match on QAbstractButton. Both bars
    // must therefore hold no buttons other than RiderDetailChoiceButton.
    for (auto *button : m_rangeBar->findChildren<RiderDetailChoiceButton *>()) {
        // "rider-range-today" loses its 12-character prefix and becomes "TODAY", which can be
        // compared with the model's range.
        const QString value = button->objectName().mid(QStringLiteral("rider-range-").size()).toUpper();
        const bool selected = value == range;
        QString label = rider_detail::pretty(value);
        // Once a day is chosen the button shows it, such as "5 Mar", in place of the word. It goes
        // back to the word when another range is selected.
        if (selected && value == u"CUSTOM" && m_model->customDay())
            label = LocalTime::formatPattern(QDateTime(*m_model->customDay(), QTime(0, 0)), u"d MMM");
        button->setText(label);
        button->setAccessibleName(label);
        button->setSelected(selected);
    }
    const bool route = m_model->section() == RiderDetailModel::Section::route;
    for (auto *button : m_sectionTabs->findChildren<RiderDetailChoiceButton *>())
        button->setSelected((button->objectName() == u"rider-section-route") == route);
}

// Shows one of three things: the load error, the performance view or the route. The first two are
// created anew at index 0 and hide the route holder; the route removes them and shows the holder
// again.
void RiderDetailScreen::refreshSection()
{
    if (m_sectionContent) {
        m_sectionContent->hide();
        // Deletion is put off until control returns to the event loop, so the error view's retry
        // handler can finish even if its load() leads back here.
        m_sectionContent->deleteLater();
    }
    auto *layout = static_cast<QVBoxLayout *>(m_sectionSlot->layout());
    const bool loading = m_model->isLoading();
    // An error shows only while no load is running, so a retry replaces it with the loading state
    // straight away. It covers both sections, whichever tab is selected.
    if (m_model->hasFailed() && !loading) {
        QPointer<RiderDetailModel> model(m_model);
        auto *error = new DeliveryLoadError([model] {
            if (model)
                model->load();
        });
        error->setObjectName(QStringLiteral("rider-load-error"));
        m_sectionContent = error;
        layout->insertWidget(0, error);
        m_routeHolder->hide();
        return;
    }
    if (m_model->section() == RiderDetailModel::Section::performance) {
        m_routeHolder->hide();
        // A reload keeps the last figures under the skeleton; only a first load uses the made-up
        // ones.
        const bool placeholder = loading && !m_model->isLoaded();
        QWidget *view = riderDetailAnalytics(placeholder ? riderDetailPlaceholderStats() : m_model->stats(), m_compact);
        auto *skeleton = new DeliverySkeleton(view, loading);
        skeleton->setObjectName(QStringLiteral("rider-analytics-skeleton"));
        m_sectionContent = skeleton;
        layout->insertWidget(0, skeleton);
        return;
    }
    RiderRouteSectionInputs inputs;
    inputs.loading = loading;
    inputs.compact = m_compact;
    inputs.ordersLoading = m_model->ordersLoading();
    inputs.ordersFailed = m_model->ordersFailed();
    // While loading, no points or plan are passed. The row count is 2 on the first load and 0 on a
    // reload.
    if (loading) {
        inputs.routeRowCount = m_model->isLoaded() ? 0 : riderDetailPlaceholderTrailRows;
    } else {
        const rider_detail::OrderedRoute route = m_model->orderedRoute();
        inputs.points = route.points;
        inputs.plan = m_model->plan();
        inputs.orderedRoute = route.rows;
        // Computed from the same ordered rows that are passed on, so the segment starts belong to
        // that list. Taking them from routeRows() could put them out of step if the order differs.
        inputs.segmentStarts = riderRouteSegmentStarts(route.rows);
        inputs.routeRowCount = int(m_model->routeRows().size());
    }
    m_route->setInputs(std::move(inputs));
    m_routeHolder->show();
    // The timeline sits in the route holder, so it is updated only while the route is the open
    // section and is hidden together with it.
    refreshTimeline();
}

// Creates, updates or removes the activity timeline. It needs loaded data and a role that may see
// activity, and it belongs to one tenant and one user.
void RiderDetailScreen::refreshTimeline()
{
    const bool wanted = m_model->isLoaded() && RiderDetailModel::roleSeesActivity();
    const AdminSession &session = AdminSession::instance();
    const std::shared_ptr<const AdminProfile> profile = session.profile();
    // Tenant "t1" and user "u1" give "activity-t1-u1"; a missing tenant or profile leaves its part
    // empty. When the session changes, the key differs and the old timeline is dropped rather than
    // given new inputs, so nothing it holds passes from one account to the next.
    const QString key = QStringLiteral("activity-") + session.tenantId().value_or(QString()) + QStringLiteral("-")
        + (profile ? profile->uid() : QString());
    if (m_timeline && (!wanted || key != m_timelineKey)) {
        m_timeline->hide();
        m_timeline->deleteLater();
        // Clearing the pointer lets the code further down create a new timeline in the same call.
        m_timeline = nullptr;
    }
    if (!wanted)
        return;
    std::pair<QDateTime, QDateTime> window;
    try {
        window = m_model->dateBounds();
    } catch (const UnknownTimeZoneError &) {
        // Without a known time zone the range has no start and end, so no timeline is created, and
        // one that exists keeps its earlier inputs.
        return;
    }
    RiderActivityTimelineInputs inputs;
    inputs.riderId = m_model->riderId();
    inputs.timeZone = m_model->timeZone();
    inputs.branchId = m_model->branchId();
    inputs.from = window.first;
    inputs.to = window.second;
    inputs.reloadVersion = m_model->loadGeneration();
    if (!m_timeline) {
        m_timeline = new RiderActivityTimeline(inputs, m_routeHolder);
        m_timeline->setObjectName(key);
        m_timelineKey = key;
        // Added after the route section, which the constructor put into this layout first, so the
        // timeline appears below it.
        m_routeHolder->layout()->addWidget(m_timeline);
    } else {
        m_timeline->setInputs(inputs);
    }
}
