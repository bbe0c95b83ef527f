/*
 * Draws a walk-in order list from WalkInHistoryModel and passes the user's choices back to it. The
 * constructor builds the fixed parts once, and rebuild() then refills the scrolling column from
 * the model's present state on each change signal, type click or palette change. present() hosts
 * the panel, starts the first load after the host has opened, and hands back the order id carried
 * by closeRequested. Receipts and cancellations run as detached coroutines that can outlast the
 * card they were started from, so they work on copies of the order or its id.
 */
#include "screens/walk_in/walk_in_order_history.h"

#include "navigation/page_factories.h"
#include "platform/clock.h"
#include "screen_models/walk_in/walk_in_catalog.h"
#include "screen_models/walk_in/walk_in_history_model.h"
#include "theme/app_typography.h"
#include "theme/app_theme.h"
#include "utils/async/detached.h"
#include "utils/helper/local_time.h"
#include "widgets/app_bottom_sheet.h"
#include "widgets/app_feedback.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_nav.h"
#include "widgets/app_skeleton.h"
#include "widgets/customer_insights_strip.h"
#include "widgets/line_icons.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_accent_icon.h"
#include "widgets/kit/kit_scroll_content.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <cmath>

using walkin::WalkInHistoryModel;

namespace {

// These keys do three jobs: the chips appear in this order, a click passes the key to the model,
// and the key ends the chip's object name, where rebuild() looks for it. No key may be the ending
// of another, or two chips would show as selected.
const QStringList &walkInHistoryTypes()
{
    static const QStringList types{QStringLiteral("DINE_IN"), QStringLiteral("TAKEAWAY"), QStringLiteral("DELIVERY")};
    return types;
}

// Cutlery is the fallback as well as the dine-in icon, so a key outside the three still gets a
// picture.
LineIcon walkInHistoryTypeIcon(const QString &type)
{
    if (type == u"TAKEAWAY")
        return LineIcon::bag;
    if (type == u"DELIVERY")
        return LineIcon::truck;
    return LineIcon::cutlery;
}

// pointDelta is a step from the body size, not a size: 3 adds 4 logical pixels and -1 takes off
// about 1.33. The colour goes into the label's own palette, under the WindowText role that QLabel
// draws its text with.
QLabel *walkInHistoryLabel(const QString &text, int pointDelta, bool bold, QRgb colour, QWidget *parent = nullptr)
{
    auto *label = new QLabel(text, parent);
    // The console's fonts are sized in logical pixels (a point size there reads -1): the delta,
    // in points, goes onto the body size through the typography scale.
    AppTypography::apply(label, AppTypography::bodySize + pointDelta * 4.0 / 3.0, bold ? 800 : AppTypography::bodyWeight);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    label->setPalette(palette);
    return label;
}

// One fact of an order: an icon and a short text in a light pill.
QWidget *walkInHistoryMetaChip(LineIcon icon, const QString &text)
{
    auto *chip = new QFrame;
    chip->setObjectName(QStringLiteral("walk-in-history-meta"));
    // The #name selector keeps the fill and the rounding on the pill. A bare rule would pass down
    // to the icon and text labels inside it and paint a second background behind each.
    chip->setStyleSheet(QStringLiteral("#walk-in-history-meta { background: %1; border-radius: 8px; }").arg(AppColors::css(AppColors::placeholderFill)));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(5);
    auto *glyph = new QLabel;
    glyph->setPixmap(LineIcons::icon(icon, QColor::fromRgba(AppColors::textSecondary), 14).pixmap(14, 14));
    row->addWidget(glyph);
    row->addWidget(walkInHistoryLabel(text, -1, true, AppColors::textSecondary));
    return chip;
}

// A 34 × 34 action tile tinted with its colour; the label is its tooltip and accessible name.
QToolButton *walkInHistoryAction(const QString &key, const QString &label, LineIcon icon, const QColor &colour)
{
    // The key becomes the object name, and cards reuse the same keys, so a button is not unique by
    // name within the panel. To find one, start from the card with the wanted orderId property.
    auto *button = new QToolButton;
    button->setObjectName(key);
    button->setToolTip(label);
    button->setAccessibleName(label);
    button->setFixedSize(34, 34);
    button->setIcon(LineIcons::icon(icon, colour, 18));
    button->setIconSize(QSize(18, 18));
    button->setCursor(Qt::PointingHandCursor);
    // QColor::name() writes #rrggbb without alpha, so the faint fill and the stronger border must
    // come from AppColors::over as finished colours; a translucent colour would turn solid here.
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 10px; }")
                              .arg(AppColors::over(colour, 0.07).name(), AppColors::over(colour, 0.18).name()));
    return button;
}

// The flat list of a compact or wide panel's fixed parts: a thin line.
QFrame *walkInHistoryDivider()
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::css(AppColors::divider)));
    return line;
}

} // namespace

// Order matters here: rebuild() writes to m_subtitle, m_typeChips and m_content without checking
// them, so these must exist before the signals are connected and before the closing rebuild()
// call. The model is a child of the panel and shares its lifetime.
WalkInOrderHistoryPanel::WalkInOrderHistoryPanel(QString branchId, bool compact,
                                                 std::optional<QString> initialOrderType, QWidget *parent)
    : QWidget(parent), m_model(new WalkInHistoryModel(std::move(branchId), std::move(initialOrderType), this)),
      m_compact(compact)
{
    setObjectName(QStringLiteral("walk-in-history"));
    auto *root = new QVBoxLayout(this);
    const int pad = compact ? 12 : 18;
    root->setContentsMargins(pad, pad, pad, pad);
    root->setSpacing(10);

    auto *header = new QHBoxLayout;
    auto *tile = new QLabel;
    tile->setFixedSize(40, 40);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(LineIcons::icon(LineIcon::history, QColor::fromRgba(AppColors::textDark), 22).pixmap(22, 22));
    // The colour is looked up inside the callback, so a later call picks up the appearance of that
    // moment. Reading it outside would freeze the first one.
    kitFollowAppearance(tile, [tile] {
        tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(AppColors::selectedBg().name()));
    });
    header->addWidget(tile);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(walkInHistoryLabel(QStringLiteral("Walk-in History"), compact ? 3 : 5, true, AppColors::textDark));
    m_subtitle = walkInHistoryLabel(QString(), -1, false, AppColors::textMuted);
    m_subtitle->setObjectName(QStringLiteral("walk-in-history-subtitle"));
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    auto *close = new AppIconButton(LineIcons::icon(LineIcon::close, QColor::fromRgba(AppColors::textDark), 20),
                                    QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("walk-in-history-close"));
    // An empty id makes present() finish with no order to edit, the same answer as a dismissed
    // host.
    close->setOnPressed([this] { Q_EMIT closeRequested(std::nullopt); });
    header->addWidget(close);
    root->addLayout(header);
    root->addWidget(walkInHistoryDivider());

    auto *chips = new QHBoxLayout;
    chips->addStretch();
    for (const QString &type : walkInHistoryTypes()) {
        auto *chip = new QPushButton(LineIcons::icon(walkInHistoryTypeIcon(type), QColor::fromRgba(AppColors::textDark), 16),
                                     WalkInHistoryModel::orderTypeLabel(type));
        chip->setObjectName(QStringLiteral("walk-in-history-type-") + type);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        // A checkable button flips its own state before clicked arrives, so a tap on the selected
        // chip would leave it unchecked. The explicit rebuild() sets the chips back from the
        // model's type, even if the model reports no change.
        connect(chip, &QPushButton::clicked, this, [this, type] {
            if (m_model)
                m_model->setOrderType(type);
            rebuild();
        });
        m_typeChips.append(chip);
        chips->addWidget(chip);
    }
    chips->addStretch();
    root->addLayout(chips);
    root->addWidget(walkInHistoryDivider());

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("walk-in-history-list"));
    // The inner widget follows the viewport's width, which goes with the horizontal bar being
    // switched off below: rows have to fit or wrap, as there is no scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget;
    m_content = kitColumnLayout(inner, 10);
    kitSetScrollContent(scroll, inner);
    root->addWidget(scroll, 1);

    connect(m_model, &WalkInHistoryModel::changed, this, &WalkInOrderHistoryPanel::rebuild);
    connect(m_model, &WalkInHistoryModel::errorMessage, this,
            [this](const QString &text, std::chrono::milliseconds duration) {
                AppFeedback::showToast(this, text, duration, AppToastType::error);
            });
    connect(m_model, &WalkInHistoryModel::infoMessage, this,
            [this](const QString &text) { AppFeedback::showSnackBar(this, text); });
    // Colours are baked into the style strings and icon pixmaps when the widgets are made, so a
    // new palette needs the cards made again, not just repainted.
    kitOnPaletteChange(this, [this] { rebuild(); });
    rebuild();
}

// Child objects are deleted later, by the base class destructor, so the model is normally still
// alive here and can be closed first. The QPointer is null if it was destroyed earlier.
WalkInOrderHistoryPanel::~WalkInOrderHistoryPanel()
{
    if (m_model)
        m_model->close();
}

// Redraws everything that depends on the model and starts no loading itself. The placeholders, the
// error and the empty message need a count of zero: once orders are there, a running load or a
// failed one leaves them on screen.
void WalkInOrderHistoryPanel::rebuild()
{
    if (!m_model)
        return;
    const WalkInHistoryModel &model = *m_model;
    const qsizetype count = model.orders().size();
    const QString typeLabel = WalkInHistoryModel::orderTypeLabel(model.orderType());
    // With 1 order this reads "1 order loaded", with 20 "20 orders loaded". With none it names the
    // type instead, so it also fits while the first page is loading.
    m_subtitle->setText(count > 0 ? QStringLiteral("%1 order%2 loaded").arg(count).arg(count == 1 ? "" : "s")
                                  : typeLabel + QStringLiteral(" orders for this branch"));
    const QColor primary = AppColors::brandYellow();
    for (QPushButton *chip : std::as_const(m_typeChips)) {
        // The object name ends with the type key, as in walk-in-history-type-TAKEAWAY, so the chip
        // needs no separate record of its type. Renaming the chips must keep the key last.
        const bool selected = chip->objectName().endsWith(model.orderType());
        chip->setChecked(selected);
        chip->setStyleSheet(selected ? QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: "
                                                      "16px; padding: 6px 14px; color: %3; font-weight: 700; }")
                                           .arg(primary.name(), AppColors::over(primary, 0.7).name(),
                                                AppColors::css(AppColors::textDark))
                                     : QStringLiteral("QPushButton { background: %1; border: 1px solid %2; "
                                                      "border-radius: 16px; padding: 6px 14px; color: %3; }")
                                           .arg(AppColors::css(AppColors::placeholderFill),
                                                AppColors::css(AppColors::borderLight), AppColors::css(AppColors::textMuted)));
    }

    // takeAt() hands over the layout item, and deleting that does not delete its widget, so the
    // two are freed separately. The widget goes through deleteLater() because this can run from
    // within a click on a button in this very column, such as "Load more". It is hidden first so
    // that it does not linger on screen until the event loop removes it. The stretch at the end
    // has no widget, hence the check.
    while (QLayoutItem *item = m_content->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    if (model.loading() && count == 0) {
        for (int i = 0; i < 5; ++i)
            m_content->addWidget(new AppSkeleton(std::nullopt, m_compact ? 174 : 150));
    } else if (model.error() && count == 0) {
        m_content->addWidget(buildMessage(QStringLiteral("Could not load history"), *model.error(), true));
    } else if (count == 0) {
        m_content->addWidget(buildMessage(QStringLiteral("No ") + typeLabel.toLower() + QStringLiteral(" orders yet"),
                                          typeLabel + QStringLiteral(" orders created for this branch will appear here."),
                                          false));
    } else {
        for (const bj::object &order : model.orders())
            m_content->addWidget(buildCard(order));
        // While the next page is loading the button stays in place, blank and disabled, which
        // blocks a second request from it. The rebuild after the load brings the label back or
        // drops the button.
        if (model.hasMore()) {
            auto *more = new AppOutlinedButton(model.loadingMore() ? QString() : QStringLiteral("Load more"));
            more->setObjectName(QStringLiteral("walk-in-history-more"));
            more->setEnabled(!model.loadingMore());
            QPointer<WalkInHistoryModel> target = m_model;
            // A lambda's captures live in the lambda object, not in the coroutine's frame, and the
            // load can cause a rebuild that discards this button along with its handler. So target
            // is read only before the co_await; code added after it must not touch the capture.
            more->setOnPressedAsync([target]() -> QCoro::Task<void> {
                if (!target)
                    co_return;
                QCoro::Task<void> loading = target->load(false);
                co_await std::move(loading);
            });
            auto *row = new QHBoxLayout;
            row->addStretch();
            row->addWidget(more);
            row->addStretch();
            // The row is wrapped in a widget because the clearing loop above frees only widgets
            // that sit directly in the column. A bare layout would be deleted there while its
            // button stayed behind in the panel.
            auto *holder = new QWidget;
            holder->setLayout(row);
            m_content->addWidget(holder);
        }
    }
    // Takes up the spare height so that a short list stays at the top instead of spreading out. It
    // is removed and added again on each rebuild.
    m_content->addStretch(1);
}

// The retry flag separates a failure from an empty list: it selects the warning icon over the
// receipt and adds the button that loads again from the start with load(true).
QWidget *WalkInOrderHistoryPanel::buildMessage(const QString &title, const QString &message, bool retry)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("walk-in-history-message"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 40, 16, 16);
    column->setSpacing(8);
    auto *glyph = new QLabel;
    glyph->setAlignment(Qt::AlignCenter);
    glyph->setPixmap(LineIcons::icon(retry ? LineIcon::warning : LineIcon::receipt,
                                     QColor::fromRgba(AppColors::textMuted), 36)
                         .pixmap(36, 36));
    column->addWidget(glyph);
    QLabel *heading = walkInHistoryLabel(title, 3, true, AppColors::textDark);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    QLabel *body = walkInHistoryLabel(message, 0, false, AppColors::textMuted);
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);
    column->addWidget(body);
    if (retry) {
        auto *again = new AppOutlinedButton(QStringLiteral("Try again"));
        again->setObjectName(QStringLiteral("walk-in-history-retry"));
        QPointer<WalkInHistoryModel> target = m_model;
        // As with "Load more", the captured pointer is used only before the await, since the
        // rebuild that follows may remove this button.
        again->setOnPressedAsync([target]() -> QCoro::Task<void> {
            if (!target)
                co_return;
            QCoro::Task<void> loading = target->load(true);
            co_await std::move(loading);
        });
        column->addWidget(again, 0, Qt::AlignCenter);
    }
    return box;
}

// Builds one card from the order's raw JSON, where fields may be absent, so most facts have a
// fallback or are left out. The reference is good only during this call: the click handlers
// capture a copy of the order or of its id, because the model's list may have changed by the time
// of the click.
QWidget *WalkInOrderHistoryPanel::buildCard(const bj::object &order)
{
    const QString id = WalkInHistoryModel::orderId(order);
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("walk-in-history-card"));
    // The object name is shared by the cards, so this property is what tells them apart.
    card->setProperty("orderId", id);
    card->setStyleSheet(QStringLiteral("#walk-in-history-card { background: white; border: 1px solid %1; "
                                       "border-radius: 14px; }")
                            .arg(AppColors::css(AppColors::borderLight)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);

    auto *top = new QHBoxLayout;
    auto *tile = new QLabel;
    tile->setFixedSize(36, 36);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(LineIcons::icon(LineIcon::receipt, QColor::fromRgba(AppColors::textDark), 18).pixmap(18, 18));
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;")
                            .arg(AppColors::over(AppColors::brandYellow(), 0.26).name()));
    top->addWidget(tile);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(1);
    // A missing number and an explicit JSON null are both caught here and give "Order #—".
    const QString number = order.contains("orderNumber") && !order.at("orderNumber").is_null()
        ? jsonread::text(order.if_contains("orderNumber"))
        : QStringLiteral("—");
    QLabel *title = walkInHistoryLabel(QStringLiteral("Order #") + number, m_compact ? 0 : 1, true, AppColors::textDark);
    title->setObjectName(QStringLiteral("walk-in-history-card-title"));
    titles->addWidget(title);
    const std::optional<QDateTime> placed = WalkInHistoryModel::placedAt(order);
    titles->addWidget(walkInHistoryLabel(placed ? LocalTime::format(*placed, u"dd MMM yyyy, h:mm a")
                                                : QStringLiteral("Date unavailable"),
                                         -1, false, AppColors::textMuted));
    top->addLayout(titles, 1);
    // Upper case comes first, so that the tone and label lookups see one spelling; an order with
    // an empty status is shown as PLACED.
    QString status = jsonread::text(order.if_contains("status")).toUpper();
    if (status.isEmpty())
        status = QStringLiteral("PLACED");
    const QColor tone = WalkInHistoryModel::statusTone(status);
    // One tone drives the whole chip: full strength for the text, 0.10 for the fill and 0.24 for
    // the border.
    QLabel *chip = walkInHistoryLabel(WalkInHistoryModel::statusLabel(status), -1, true, tone.rgba());
    chip->setObjectName(QStringLiteral("walk-in-history-status"));
    chip->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; border-radius: 10px; padding: 3px 9px;")
                            .arg(AppColors::over(tone, 0.10).name(), AppColors::over(tone, 0.24).name()));
    top->addWidget(chip, 0, Qt::AlignTop);
    column->addLayout(top);

    // Compact cards put three facts on a line.
    QList<QWidget *> factChips;
    const bj::value *typeValue = order.if_contains("orderType");
    // The normalised type feeds both the icon and the label, so the two cannot disagree however
    // the order spells it.
    const QString type = WalkInHistoryModel::normalizeOrderType(typeValue);
    factChips.append(walkInHistoryMetaChip(walkInHistoryTypeIcon(type), WalkInHistoryModel::orderTypeLabel(type)));
    const QString table = jsonread::text(order.if_contains("tableLabel")).trimmed();
    if (!table.isEmpty())
        factChips.append(walkInHistoryMetaChip(LineIcon::table, table));
    // The default of 0 stands for an unknown count, and below 1 the chip is left out. A count of 1
    // gives "1 guest", 4 gives "4 guests".
    const qint64 guests = walkin::asInt(order.if_contains("guestCount"), 0);
    if (guests >= 1)
        factChips.append(walkInHistoryMetaChip(LineIcon::user, QStringLiteral("%1 guest%2").arg(guests).arg(guests == 1 ? "" : "s")));
    const QString payment = jsonread::text(order.if_contains("paymentMethod")).toUpper();
    factChips.append(walkInHistoryMetaChip(LineIcon::tag, payment.isEmpty() ? QStringLiteral("—") : payment));
    const QStringList names = WalkInHistoryModel::itemNames(order);
    factChips.append(walkInHistoryMetaChip(LineIcon::basket, QStringLiteral("%1 item%2").arg(names.size()).arg(names.size() == 1 ? "" : "s")));
    // Type, payment and item chips are added without a condition, so there are at least three and
    // the loop's step cannot be zero, which would never end. With table and guests as well, a
    // compact card gets rows of three and two, a wide card one row of five.
    const int perLine = m_compact ? 3 : int(factChips.size());
    for (qsizetype first = 0; first < factChips.size(); first += perLine) {
        auto *facts = new QHBoxLayout;
        facts->setSpacing(7);
        for (qsizetype i = first; i < std::min(factChips.size(), first + perLine); ++i)
            facts->addWidget(factChips.at(i));
        facts->addStretch();
        column->addLayout(facts);
    }

    CustomerInsightsStrip::Fields strip;
    strip.orderId = jsonread::text(order.if_contains("id"));
    // The seed is set only when the order itself carries insights; otherwise it keeps the default
    // of Fields.
    if (const bj::value *seed = order.if_contains("customerInsights"))
        strip.seed = *seed;
    column->addWidget(new CustomerInsightsStrip(strip));

    if (!names.isEmpty()) {
        // Only the first four names are listed, so an order with six names shows four here while
        // its chip above still says "6 items".
        QLabel *line = walkInHistoryLabel(names.mid(0, 4).join(QStringLiteral(" • ")), -1, false, AppColors::textSecondary);
        line->setWordWrap(m_compact);
        // Caps the text at two lines when compact and one when wide, plus 2 pixels of room. With a
        // line spacing of 16 that is 34 or 18 pixels; what does not fit is cut off.
        line->setMaximumHeight(line->fontMetrics().lineSpacing() * (m_compact ? 2 : 1) + 2);
        column->addWidget(line);
    }

    auto *bottom = new QHBoxLayout;
    // The total is read as a double and rounded to a whole number before formatting, halves away
    // from zero: 1249.5 becomes 1250.
    const double total = WalkInHistoryModel::asNum(order.if_contains("total"));
    QLabel *amount = walkInHistoryLabel(walkin::walkInMoney(qint64(std::llround(total))), 1, true, AppColors::success);
    amount->setObjectName(QStringLiteral("walk-in-history-amount"));
    bottom->addWidget(amount);
    bottom->addStretch();
    QToolButton *print = walkInHistoryAction(QStringLiteral("walk-in-history-print"), QStringLiteral("Print receipt"),
                                             LineIcon::receipt, QColor::fromRgba(AppColors::textDark));
    connect(print, &QToolButton::clicked, this, [this, order] { runDetached(openReceipt(order), "walk-in history: receipt"); });
    bottom->addWidget(print);
    // Whether editing is allowed is judged against the clock when the card is built, so the button
    // reflects the time of the last rebuild, not of the click.
    if (WalkInHistoryModel::canEdit(order, Clock::instance().now())) {
        QToolButton *edit = walkInHistoryAction(QStringLiteral("walk-in-history-edit"), QStringLiteral("Edit order"),
                                                LineIcon::edit, QColor::fromRgba(AppColors::textDark));
        connect(edit, &QToolButton::clicked, this, [this, id] {
            if (!id.isEmpty())
                Q_EMIT closeRequested(id);
        });
        bottom->addWidget(edit);
    }
    if (WalkInHistoryModel::canCancel(order)) {
        // Only the card whose order is being cancelled gets the clock icon. The button stays
        // enabled on all cards, so it is the check in the click handler that stops a second
        // cancellation while one is running.
        const bool busy = m_model && m_model->cancellingOrderId() == id;
        QToolButton *cancel = walkInHistoryAction(QStringLiteral("walk-in-history-cancel"), QStringLiteral("Cancel order"),
                                                  busy ? LineIcon::clock : LineIcon::close, AppColors::of(AppColors::danger));
        cancel->setProperty("busy", busy);
        connect(cancel, &QToolButton::clicked, this, [this, id] {
            if (m_model && !m_model->cancellingOrderId())
                runDetached(askAndCancel(id), "walk-in history: cancel");
        });
        bottom->addWidget(cancel);
    }
    column->addLayout(bottom);
    return card;
}

// The order is taken by value because the coroutine can still be waiting on the receipt page after
// the card and its handler are gone. Without an id there is nothing to open, so a toast is shown
// instead. No member is used after the await.
QCoro::Task<void> WalkInOrderHistoryPanel::openReceipt(bj::object order)
{
    const QString id = WalkInHistoryModel::orderId(order);
    if (id.isEmpty()) {
        AppFeedback::showToast(this, QStringLiteral("Receipt is unavailable for this order."),
                               WalkInHistoryModel::errorDuration, AppToastType::error);
        co_return;
    }
    QWidget *page = PageFactories::receiptPrintPage(id, order);
    if (!page)
        co_return;
    QCoro::Task<std::optional<QVariant>> pushing = AppNav::pushWithTransition(this, page);
    co_await std::move(pushing);
}

// Asks for the reason, waits, then cancels. The id is a copy, since a rebuild during the wait can
// delete the card that supplied it.
QCoro::Task<void> WalkInOrderHistoryPanel::askAndCancel(QString orderId)
{
    if (orderId.isEmpty())
        co_return;
    // The panel may be destroyed while the dialog is open, and the coroutine would then resume
    // with a dangling this. The QPointer is how it finds out.
    QPointer<WalkInOrderHistoryPanel> self(this);
    auto *dialog = new WalkInCancelDialog;
    // A dialog that did not open is still owned here, so it is deleted by hand.
    if (!dialog->open()) {
        delete dialog;
        co_return;
    }
    // Taken as the dialog finishes: the navigator may delete it before this resumes.
    const auto given = std::make_shared<QString>();
    // The dialog is also the connection's context, so the slot ends with it. The shared string is
    // held by the coroutine too, which keeps the reason readable once the dialog is gone.
    connect(dialog, &AppDialog::finished, dialog, [dialog, given](int result) {
        if (result == AppDialog::Accepted)
            *given = dialog->value().toString().trimmed();
    });
    QCoro::Task<int> waiting = dialog->awaitFinished();
    const int result = co_await std::move(waiting);
    const QString reason = *given;
    // self must be tested first, because m_model is itself a member of the panel. "Keep order" or
    // a dismissed dialog ends here without touching the order, as does a blank reason.
    if (!self || !m_model || result != AppDialog::Accepted || reason.isEmpty())
        co_return;
    QCoro::Task<void> cancelling = m_model->cancel(orderId, reason);
    co_await std::move(cancelling);
}

// Both hosts are handled as an AppDialog once built, so opening, waiting and the result share one
// path. The answer comes from the chosen id, not from the dialog's result code.
QCoro::Task<std::optional<QString>> WalkInOrderHistoryPanel::present(QWidget *context, QString branchId, bool compact,
                                                                     std::optional<QString> initialOrderType)
{
    Q_UNUSED(context);
    auto *panel = new WalkInOrderHistoryPanel(std::move(branchId), compact, std::move(initialOrderType));
    AppDialog *host = nullptr;
    if (compact) {
        auto *sheet = new AppBottomSheet(0.92);
        sheet->setContent(panel);
        host = sheet;
    } else {
        host = new AppDialog;
        host->setMaxPanelWidth(760);
        auto *layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout is installed on the host, so adding the panel makes it the host's child.
        // Whoever deletes the host then deletes the panel as well.
        layout->addWidget(panel);
        host->setMinimumHeight(560);
    }
    host->setObjectName(QStringLiteral("walk-in-history-host"));
    // Shared between the slot and this coroutine, so that the id does not depend on the host still
    // existing after the wait. It starts empty and stays so if the host is dismissed without
    // closeRequested.
    auto chosen = std::make_shared<std::optional<QString>>();
    // The id is stored before done() is called, because done() ends the wait and the coroutine
    // reads the id next.
    QObject::connect(panel, &WalkInOrderHistoryPanel::closeRequested, host, [host, chosen](std::optional<QString> id) {
        *chosen = id;
        host->done(id ? AppDialog::Accepted : AppDialog::Rejected);
    });
    if (!host->open()) {
        delete host;
        co_return std::nullopt;
    }
    // Started only once the host is open, so a refused one costs no request. It runs detached so
    // that the user can close the panel without waiting for the orders to arrive.
    runDetached(panel->model().load(true), "walk-in history: first load");
    QCoro::Task<int> waiting = host->awaitFinished();
    co_await std::move(waiting);
    co_return std::optional<QString>(*chosen);
}

// Keeps the confirm button disabled until the reason has some text other than spaces. On confirm
// the reason becomes the dialog's value, which askAndCancel() reads when the dialog finishes.
WalkInCancelDialog::WalkInCancelDialog(QWidget *parent)
    : AppDialog(parent)
{
    setObjectName(QStringLiteral("walk-in-cancel-dialog"));
    // 420 for the content plus the left and right margins of 24 each set below; change them
    // together.
    setMaxPanelWidth(420 + 48);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(12);
    column->addWidget(walkInHistoryLabel(QStringLiteral("Cancel walk-in order?"), 4, true, AppColors::textDark));
    QLabel *line = walkInHistoryLabel(QStringLiteral("Add the reason recorded against this order."), 0, false,
                                      AppColors::textSecondary);
    line->setWordWrap(true);
    column->addWidget(line);
    m_reason = new QPlainTextEdit;
    m_reason->setObjectName(QStringLiteral("walk-in-cancel-reason"));
    m_reason->setPlaceholderText(QStringLiteral("Customer left before payment"));
    // Room for three lines of the field's own font plus 18 pixels: a line spacing of 16 gives 66.
    m_reason->setFixedHeight(m_reason->fontMetrics().lineSpacing() * 3 + 18);
    column->addWidget(m_reason);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    auto *keep = new AppTextButton(QStringLiteral("Keep order"));
    keep->setObjectName(QStringLiteral("walk-in-cancel-keep"));
    keep->setOnPressed([this] { reject(); });
    actions->addWidget(keep);
    m_confirm = new AppElevatedButton(QStringLiteral("Cancel order"));
    m_confirm->setObjectName(QStringLiteral("walk-in-cancel-confirm"));
    // Red only while it can be pressed; disabled it takes the kit's disabled look.
    m_confirm->setStyleSheet(QStringLiteral("QPushButton:enabled { background: %1; color: white; }").arg(AppColors::css(AppColors::danger)));
    m_confirm->setEnabled(false);
    // The text is trimmed and tested again here, so an empty reason cannot get through whatever
    // the button's state. setValue() has to come before accept(), as the finished handler reads
    // the value.
    m_confirm->setOnPressed([this] {
        const QString reason = m_reason->toPlainText().trimmed();
        if (reason.isEmpty())
            return;
        setValue(reason);
        accept();
    });
    actions->addWidget(m_confirm);
    column->addLayout(actions);
    // Trimming here matches the check on confirm, so typing only spaces or line breaks leaves the
    // button disabled, and clearing the field disables it again.
    connect(m_reason, &QPlainTextEdit::textChanged, this,
            [this] { m_confirm->setEnabled(!m_reason->toPlainText().trimmed().isEmpty()); });
    m_reason->setFocus();
}
