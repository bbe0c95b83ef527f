/*
 * Builds the order details page anew as a whole widget tree each time its state changes, for a
 * branch's own order or a marketplace order. The model signals a change, render() flattens its
 * JSON through orderDetailsShown, sets a new header bar and puts the result of buildBody() into
 * the scroll area. Resizes rebuild only when the string from layoutKey() changes. The receipt,
 * phone, map and screenshot actions run as detached coroutines, and those that touch the page
 * after an await first check that it still exists. m_receiptBusy and the model's loading state
 * together disable the refresh and receipt buttons.
 */
#include "screens/order_details_screen.h"

#include "navigation/app_dialog.h"
#include "navigation/app_navigator.h"
#include "platform/url_launcher.h"
#include "screen_models/order_details/order_details_receipt.h"
#include "screens/live_orders/online_payment_review_dialog.h"
#include "screens/receipt_pdf_preview_screen.h"
#include "services/google_maps_launcher.h"
#include "services/marketplace_order_receipt_service.h"
#include "services/restaurant_info.h"
#include "services/storage_service.h"
#include "theme/app_theme.h"
#include "utils/async/detached.h"
#include "utils/bill_summary_rows.h"
#include "utils/helper/local_time.h"
#include "utils/order_item_selections.h"
#include "widgets/app_back_button.h"
#include "widgets/app_feedback.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_map_button.h"
#include "widgets/app_nav.h"
#include "widgets/app_skeleton.h"
#include "widgets/customer_insights_strip.h"
#include "widgets/line_icons.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QAbstractTextDocumentLayout>
#include <QLocale>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>
#include <QTextDocument>

#include <cmath>

namespace {

// What the page shows, worked out again on every rebuild.
struct OrderDetailsShown {
    bool hasOrder = false;
    QString number;
    QString status;
    QString cancelReason;
    QString paymentMethod;
    QString paymentLabel;
    bool bankPayment = false;
    QString screenshot;
    std::optional<QDateTime> created;
    QString branchName;
    // Bill amounts come in two sets: whole numbers read from the order's own bill, and doubles
    // copied from the marketplace order. buildDetails picks one set by whether a marketplace order
    // is present, so the mp fields stay 0 for an own order.
    qint64 subtotal = 0, deliveryFee = 0, deliveryDiscount = 0, discount = 0, total = 0;
    double mpSubtotal = 0, mpDeliveryFee = 0, mpDeliveryDiscount = 0, mpDiscount = 0, mpTotal = 0;
    QList<BillSummaryRow> billRows;
    QString phone;
    QString notes;
    QString addressLine;
    QString customerName;
    std::optional<double> lat;
    std::optional<double> lng;
    // Raw JSON lines of the order, used for own orders; a marketplace order lists its items from
    // its brands instead.
    QList<bj::object> lines;
    // A dine-in order is served at its table: it has no delivery address to show.
    bool dineIn = false;
    QString tableLabel;
    // Unset, rather than 0, when no usable guest count was given, so that the Guests row is left
    // out.
    std::optional<qint64> guests;
};

// if_contains gives a null pointer for an absent key, and that pointer is passed on as it is.
QString orderDetailsText(const bj::object &map, std::string_view key)
{
    return jsonread::text(map.if_contains(key));
}

// Gathers the fallbacks between the JSON order, the model and the marketplace order in one place.
// render(), buildDetails() and showReceiptPdf() each call it afresh, so a value taken from it is a
// snapshot that a later load does not update.
OrderDetailsShown orderDetailsShown(const OrderDetailsModel &model)
{
    OrderDetailsShown s;
    // No order and an empty object look the same from here on: hasOrder is false in both cases,
    // and the lookups below find nothing.
    const bj::object order = model.order().value_or(bj::object());
    const std::optional<AdminMarketplaceOrder> &mp = model.marketplaceOrder();
    s.hasOrder = !order.empty();
    // A missing or null orderNumber falls back to the id the page was opened with, so the title
    // and the receipt name still have something to show.
    const bj::value *number = order.if_contains("orderNumber");
    s.number = number && !number->is_null() ? jsonread::text(number) : model.id();
    s.status = mp ? mp->status : orderDetailsText(order, "status");
    // Left empty for a marketplace order, which has no Cancel Reason row in buildDetails.
    s.cancelReason = mp ? QString() : orderDetailsText(order, "cancelReason").trimmed();
    s.paymentMethod = orderDetailsText(order, "paymentMethod");
    s.paymentLabel = OrderDetailsReceipt::paymentMethodLabel(s.paymentMethod);
    s.bankPayment = OrderDetailsReceipt::isBankPaymentMethod(s.paymentMethod);
    // The path is tried only when the url key is missing or null; an empty url string is kept and
    // counts as no screenshot. The result may therefore be a web address or a storage path, and
    // the dialog tells them apart.
    const bj::value *shot = order.if_contains("paymentScreenshotUrl");
    if (!shot || shot->is_null())
        shot = order.if_contains("paymentScreenshotPath");
    s.screenshot = jsonread::text(shot).trimmed();
    // A marketplace time is already parsed and only needs moving to local time. An invalid one
    // becomes nullopt, so the formatter receives "no date" rather than a broken one.
    if (mp)
        s.created = mp->createdAt.isValid() ? std::optional<QDateTime>(mp->createdAt.toLocalTime()) : std::nullopt;
    else
        s.created = LocalTime::parse(order.if_contains("createdAt"));
    // For a marketplace order the name stays empty, which drops the Branch row; its branches are
    // named under Items. An own order takes the name in its JSON first, then the model's.
    if (!mp) {
        const bj::value *branch = order.if_contains("branchName");
        s.branchName = (branch && !branch->is_null() ? jsonread::text(branch) : model.branchName().value_or(QString())).trimmed();
    }
    // An absent bill or one that is not an object turns into an empty map, so the reads below need
    // no null checks of their own. The delivery address gets the same treatment further down.
    const bj::object *bill = jsonread::asObject(order.if_contains("bill"));
    const bj::object billMap = bill ? *bill : bj::object();
    s.subtotal = OrderDetailsModel::asInt(billMap.if_contains("subtotal"));
    s.deliveryFee = OrderDetailsModel::asInt(billMap.if_contains("deliveryFee"));
    s.deliveryDiscount = OrderDetailsModel::asInt(billMap.if_contains("deliveryDiscount"));
    s.discount = OrderDetailsModel::asInt(billMap.if_contains("discount"));
    s.total = OrderDetailsModel::asInt(billMap.if_contains("total"));
    if (mp) {
        s.mpSubtotal = mp->bill.subtotal;
        s.mpDeliveryFee = mp->bill.deliveryFee;
        s.mpDeliveryDiscount = mp->bill.deliveryDiscount;
        s.mpDiscount = mp->bill.discount;
        s.mpTotal = mp->bill.total;
    } else {
        // Extra rows are parsed for own orders only, so the loop over them in the bill card adds
        // nothing for a marketplace order.
        s.billRows = parseBillSummaryRows(billMap);
    }
    const bj::object *address = jsonread::asObject(order.if_contains("deliveryAddress"));
    const bj::object addressMap = address ? *address : bj::object();
    s.phone = orderDetailsText(addressMap, "phone");
    s.notes = mp ? mp->notes.value_or(QString()) : orderDetailsText(addressMap, "notes");
    const bj::value *line = addressMap.if_contains("addressLine");
    const QString ownLine = jsonread::text(line && !line->is_null() ? line : addressMap.if_contains("address"));
    // An address line present on the marketplace order wins even when it is empty; otherwise the
    // delivery address gives addressLine, or address if that is missing or null.
    s.addressLine = mp && mp->customerAddressLine ? *mp->customerAddressLine : ownLine;
    s.customerName = orderDetailsText(order, "customerName").trimmed();
    s.lat = OrderDetailsModel::asDoubleOrNull(addressMap.if_contains("lat"));
    s.lng = OrderDetailsModel::asDoubleOrNull(addressMap.if_contains("lng"));
    if (!mp) {
        const bj::value *type = nullptr;
        // The first of the three keys with a non-null value decides the order type. With orderType
        // null and type set, for example, type is used.
        for (std::string_view key : {"orderType", "fulfillmentType", "type"}) {
            if (const bj::value *given = order.if_contains(key); given && !given->is_null()) {
                type = given;
                break;
            }
        }
        s.dineIn = OrderDetailsReceipt::receiptOrderType(type, false) == u"DINE_IN";
        s.tableLabel = orderDetailsText(order, "tableLabel").trimmed();
        // A count of 0 or below is treated as not given, so guests stays unset and no row reads
        // "Guests 0".
        if (const qint64 guests = OrderDetailsModel::asInt(order.if_contains("guestCount")); guests >= 1)
            s.guests = guests;
    }
    if (const bj::array *items = jsonread::asArray(order.if_contains("items"))) {
        for (const bj::value &v : *items) {
            // An entry that is not an object is skipped without failing the page; if nothing
            // remains, the Items card shows its "No items found." text.
            if (const bj::object *o = v.if_object())
                s.lines << *o;
        }
    }
    return s;
}

// Type and padding steps of the window width.
struct OrderDetailsClass {
    // A window of 1320 or more sets both flags, so each size below has to test dense before
    // tablet. Card padding, for example, is 12 at 1400, 14 at 800 and 16 at 600.
    bool dense = false;
    bool tablet = false;
    int cardPadding() const { return dense ? 12 : tablet ? 14
                                                         : 16; }
    int cardRadius() const { return dense ? 12 : tablet ? 14
                                                        : 16; }
    int badge() const { return dense ? 28 : tablet ? 30
                                                   : 32; }
    int miniButton() const { return dense ? 28 : tablet ? 29
                                                        : 30; }
    double text() const { return dense ? 9.5 : tablet ? 10
                                                      : 10.5; }
};

// Measures the whole window, while the column decisions in buildDetails use the width of the
// scroll area. The two can differ, which is why layoutKey() records both. A width of 1400 gives
// dense and tablet, 800 gives tablet alone, 600 neither.
OrderDetailsClass orderDetailsClassOf(const QWidget *w)
{
    const QWidget *window = w->window();
    const int width = window ? window->width() : w->width();
    return {width >= 1320, width >= 720};
}

QLabel *orderDetailsLabel(const QString &text, double size, bool bold, QRgb color = AppColors::textDark)
{
    auto *label = new QLabel(text);
    // Plain text keeps markup in a name or a note from being rendered: a note holding <b> shows
    // those characters as typed.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(size);
    font.setBold(bold);
    label->setFont(font);
    // name() yields #rrggbb, so any alpha in the colour is dropped here.
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(QColor::fromRgba(color).name()));
    return label;
}

// The background also goes through name(), so callers pass a colour already blended with
// AppColors::over instead of a translucent one.
QLabel *orderDetailsPill(const QString &text, const QColor &background, QRgb fg = AppColors::textDark)
{
    auto *pill = new QLabel(text);
    pill->setTextFormat(Qt::PlainText);
    pill->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:9px;padding:2px 8px;font-weight:600;")
                            .arg(background.name(), QColor::fromRgba(fg).name()));
    return pill;
}

QLabel *orderDetailsIconBadge(LineIcon icon, const QColor &tone, int size)
{
    auto *badge = new QLabel;
    badge->setFixedSize(size, size);
    badge->setAlignment(Qt::AlignCenter);
    // The icon takes 55 percent of the badge, cut to whole pixels: a badge of 32 gives 17.6 and
    // draws a pixmap of 17.
    badge->setPixmap(LineIcons::icon(icon, tone, size * 0.55).pixmap(int(size * 0.55), int(size * 0.55)));
    badge->setStyleSheet(QStringLiteral("background:%1;border:1px solid %2;border-radius:8px;")
                             .arg(AppColors::over(tone, 0.12).name(), AppColors::over(tone, 0.22).name()));
    return badge;
}

QFrame *orderDetailsCard(const QString &objectName, const OrderDetailsClass &c)
{
    auto *card = new QFrame;
    card->setObjectName(objectName);
    // The rule is tied to the object name, so the border and radius apply to the card and not to
    // the labels and frames inside it. The name must therefore be usable as a style sheet id.
    card->setStyleSheet(QStringLiteral("#%1{background:white;border:1px solid %2;border-radius:%3px;}")
                            .arg(objectName, AppColors::css(AppColors::borderLight))
                            .arg(c.cardRadius()));
    return card;
}

// A titled card; the caller adds its rows to the returned layout.
QVBoxLayout *orderDetailsSectionCard(QFrame *card, const OrderDetailsClass &c, LineIcon icon, const QColor &tone,
                                     const QString &title, QWidget *trailing = nullptr)
{
    // Creating the layout on the card makes each widget added to it, or to a layout inside it, a
    // child of the card at once. orderDetailsAlignLabels relies on that when it searches the card
    // for labels.
    auto *column = new QVBoxLayout(card);
    const int p = c.cardPadding();
    column->setContentsMargins(p, p, p, p);
    column->setSpacing(c.dense ? 6 : 8);
    auto *head = new QHBoxLayout;
    head->addWidget(orderDetailsIconBadge(icon, tone, c.badge()));
    // The title takes the spare width, which pushes the trailing widget, if there is one, to the
    // right edge.
    head->addWidget(orderDetailsLabel(title, c.text() + 1.5, true), 1);
    if (trailing)
        head->addWidget(trailing);
    column->addLayout(head);
    return column;
}

// The first line of a row's texts sits level with the middle of its badge (or of its action
// buttons, when they are taller).
void orderDetailsLevel(QLabel *label, int middle)
{
    // With a middle of 12 and a line height of 16 the text gets a top margin of 4, so its first
    // line is centred on 12. A font too tall for that gets 0, never a negative margin.
    label->setContentsMargins(0, std::max(0, middle - label->fontMetrics().height() / 2), 0, 0);
}

// Builds one row: badge, label, value and optional buttons. The label width is left open here;
// after the last row is added the caller runs orderDetailsAlignLabels on the card. The row takes
// over the buttons through its layout.
QWidget *orderDetailsInfoRow(const OrderDetailsClass &c, const QString &label, LineIcon icon, const QString &value,
                             bool emphasize = false, QList<QWidget *> actions = {})
{
    constexpr int badgeSize = 24;
    // Without buttons the middle is 12, half the badge. With dense buttons of 28 it becomes 14,
    // and the badge column is then pushed down by 2 to stay level with them.
    const int middle = std::max(badgeSize, actions.isEmpty() ? 0 : c.miniButton()) / 2;
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto *badge = new QLabel;
    badge->setFixedSize(badgeSize, badgeSize);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(LineIcons::icon(icon, QColor::fromRgba(AppColors::textSecondary), 14).pixmap(14, 14));
    badge->setStyleSheet(QStringLiteral("background:%1;border-radius:6px;").arg(AppColors::css(AppColors::placeholderFill)));
    auto *badgeColumn = new QVBoxLayout;
    badgeColumn->setContentsMargins(0, middle - badgeSize / 2, 0, 0);
    badgeColumn->addWidget(badge);
    // The stretch keeps the badge beside the first line when the value wraps over several.
    badgeColumn->addStretch(1);
    h->addLayout(badgeColumn);
    // Its width is the card's label column (orderDetailsAlignLabels); a label wider than that
    // wraps rather than losing its end.
    QLabel *name = orderDetailsLabel(label, c.text(), false, AppColors::textMuted);
    // This name is what orderDetailsAlignLabels searches for; a row whose label lacks it would
    // keep its own width and fall out of line.
    name->setObjectName(QStringLiteral("order-details-label"));
    orderDetailsLevel(name, middle);
    h->addWidget(name, 0, Qt::AlignTop);
    // A blank value reads "--", so callers may pass an empty string, as the Cancel Reason and
    // Table rows can.
    const QString shown = value.trimmed().isEmpty() ? QStringLiteral("--") : value;
    QLabel *valueLabel = orderDetailsLabel(shown, emphasize ? c.text() + 2 : c.text(), emphasize);
    valueLabel->setObjectName(QStringLiteral("order-details-value"));
    valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    orderDetailsLevel(valueLabel, middle);
    h->addWidget(valueLabel, 1, Qt::AlignTop);
    for (QWidget *a : actions)
        h->addWidget(a, 0, Qt::AlignTop);
    return row;
}

// Gives the labels of a card's rows one column, as wide as the widest of them up to a limit,
// so that every value starts at the same place.
void orderDetailsAlignLabels(QWidget *card, const OrderDetailsClass &c)
{
    // Call this once the rows are in the card, since it sees only the labels present now. It needs
    // no relayout first, because widths are measured from the font and the text.
    const QList<QLabel *> names = card->findChildren<QLabel *>(QStringLiteral("order-details-label"));
    int widest = c.tablet ? 70 : 64;
    // The 2 extra pixels leave room so that a label measured at its exact width does not wrap.
    for (const QLabel *name : names)
        widest = std::max(widest, name->fontMetrics().horizontalAdvance(name->text()) + 2);
    // A longest label of 95 gives a column of 97. One of 300 is held to 168, or 180 when dense,
    // and wraps.
    const int width = std::min(widest, c.dense ? 180 : 168);
    for (QLabel *name : names)
        name->setFixedWidth(width);
}

AppIconButton *orderDetailsMiniButton(const OrderDetailsClass &c, LineIcon icon, const QString &tooltip,
                                      const QString &objectName, QColor color = QColor::fromRgba(AppColors::textDark),
                                      int iconSize = 16)
{
    auto *button = new AppIconButton(LineIcons::icon(icon, color, iconSize), tooltip);
    button->setObjectName(objectName);
    button->setFixedSize(c.miniButton(), c.miniButton());
    button->setStyleSheet(QStringLiteral("background:%1;border-radius:8px;").arg(AppColors::css(AppColors::placeholderFill)));
    return button;
}

QWidget *orderDetailsEmptyCard(const QString &message)
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("order-details-empty"));
    card->setStyleSheet(QStringLiteral("#order-details-empty{background:%1;border-radius:10px;}").arg(AppColors::css(AppColors::surfaceSubtle)));
    auto *h = new QVBoxLayout(card);
    h->addWidget(orderDetailsLabel(message, 10, false, AppColors::textMuted));
    return card;
}

// One chosen option group of a line: its title and ": " in bold, then the values, wrapping
// within the chip's widest; the chip is as tall as its lines, so the kitchen reads it whole.
// Its text, for assistive technology, is the group as one plain line.
class OrderDetailsSelectionChip : public QLabel
{
public:
    // The label's own text serves assistive technology; what is seen is m_document, which
    // paintEvent draws. Both are built from the same title and values and must be kept in step.
    OrderDetailsSelectionChip(const QString &title, const QString &values, int maxWidth, double pointSize)
        : m_maxWidth(maxWidth)
    {
        setObjectName(QStringLiteral("order-details-selection"));
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setText(title + QStringLiteral(": ") + values);
        QFont f = font();
        f.setPointSizeF(pointSize);
        setFont(f);
        m_document.setDocumentMargin(0);
        m_document.setDefaultFont(f);
        // The document is HTML for the bold title, so both parts are escaped; otherwise an option
        // named "A < B" could be taken for markup.
        m_document.setHtml(QStringLiteral("<b>%1: </b>%2").arg(title.toHtmlEscaped(), values.toHtmlEscaped()));
    }

    QSize sizeHint() const override
    {
        const int width = preferredWidth();
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override
    {
        // The chip may shrink to 80 pixels in a narrow card, or to its own width if that is less,
        // and its height grows to fit the lines this causes.
        const int width = std::min(preferredWidth(), 80);
        return {width, heightForWidth(width)};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // A layout may ask at a width it will not give: the chip never grows past its own.
        m_document.setTextWidth(std::max(1, std::min(width, preferredWidth()) - 2 * padX));
        return int(std::ceil(m_document.size().height())) + 2 * padY;
    }

protected:
    // Draws everything itself without calling QLabel's version, which would paint the plain text
    // over the document.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::over(AppColors::accent(), 0.09));
        // Short chips get fully round ends and tall ones a fixed corner: a height of 20 gives a
        // radius of 10, a height of 40 gives 12.
        const double radius = std::min(height() / 2.0, 12.0);
        p.drawRoundedRect(QRectF(rect()), radius, radius);
        // The size queries share this document and leave it at whatever width they last tried, so
        // the wrap width has to be set again before drawing.
        m_document.setTextWidth(std::max(1, width() - 2 * padX));
        p.translate(padX, padY);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, QColor::fromRgba(AppColors::textDark));
        m_document.documentLayout()->draw(&p, context);
    }

private:
    static constexpr int padX = 10;
    static constexpr int padY = 4;

    int preferredWidth() const
    {
        m_document.setTextWidth(-1);
        // idealWidth is the width without wrapping once the text width is -1. An ideal of 100.3
        // becomes 101, plus 20 of padding and 1 spare pixel: 122, unless m_maxWidth is smaller.
        return std::min(m_maxWidth, int(std::ceil(m_document.idealWidth())) + 2 * padX + 1);
    }

    int m_maxWidth;
    // Mutable because the const size queries must lay the text out in order to measure it.
    mutable QTextDocument m_document;
};

// Shows up to two decimals without trailing zeros: 1.5 goes from "1.50" to "1.5", and 2 from
// "2.00" to "2". Testing for the point on each pass stops 10 from being cut down to 1.
QString orderDetailsQuantity(double quantity)
{
    QString text = QLocale::c().toString(quantity, 'f', 2);
    while (text.contains(u'.') && (text.endsWith(u'0') || text.endsWith(u'.')))
        text.chop(1);
    return text;
}

// Serves own and marketplace lines alike. givenSelections carries choices that are already parsed;
// when it is nullopt they are read from the line. A given but empty list means no chips, not a
// second attempt at the line.
QWidget *orderDetailsItemCard(const OrderDetailsClass &c, const bj::object &line, const std::function<QString(qint64)> &money,
                              const std::optional<QList<OrderItemSelection>> &givenSelections = std::nullopt)
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("order-details-item"));
    card->setStyleSheet(QStringLiteral("#order-details-item{background:%1;border-radius:10px;}").arg(AppColors::css(AppColors::surfaceSubtle)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(10, 8, 10, 8);
    const QString name = orderDetailsText(line, "name");
    const bj::value *qtyValue = line.if_contains("qty");
    // A quantity that is missing, null or not readable as a number counts as 1; a real 0 stays 0.
    const double quantity = qtyValue && !qtyValue->is_null() ? OrderDetailsModel::asDoubleOrNull(qtyValue).value_or(1) : 1;
    const qint64 unitPrice = OrderDetailsModel::asInt(line.if_contains("unitPrice"));
    const bj::value *totalValue = line.if_contains("totalPrice");
    // The line's own total is used whenever it is present, even if it differs from price times
    // quantity. Without it, a unit price of 250 and a quantity of 2 give 500.
    const qint64 lineTotal = totalValue && !totalValue->is_null() ? OrderDetailsModel::asInt(totalValue)
                                                                  : qint64(double(unitPrice) * quantity);
    const qint64 d = OrderDetailsReceipt::discountPct(line);
    const qint64 u = OrderDetailsReceipt::originalUnitPrice(line, unitPrice);
    // Both tests are needed: the percentage must be at least 1 and the original price above the
    // present one. Otherwise the card could show "-0%" or strike out a price no higher than the
    // one charged.
    const bool discounted = d >= 1 && u > unitPrice;

    auto *top = new QHBoxLayout;
    top->addWidget(orderDetailsLabel(name.isEmpty() ? QStringLiteral("Item") : name, c.text() + 0.5, true), 1);
    top->addWidget(orderDetailsPill(QStringLiteral("x") + orderDetailsQuantity(quantity), AppColors::brandYellow()), 0, Qt::AlignTop);
    column->addLayout(top);
    const QList<OrderItemSelection> selections = givenSelections ? *givenSelections : orderItemSelections(line);
    if (!selections.isEmpty()) {
        auto *chips = new QVBoxLayout;
        // Left alignment keeps a chip at its own width; without it the layout would stretch the
        // tinted shape across the card.
        for (const OrderItemSelection &sel : selections)
            chips->addWidget(new OrderDetailsSelectionChip(sel.title, sel.values, c.dense ? 240 : 320, c.text()), 0, Qt::AlignLeft);
        column->addLayout(chips);
    }
    auto *prices = new QHBoxLayout;
    prices->addWidget(orderDetailsLabel(QStringLiteral("Unit: ") + money(unitPrice), c.text(), false, AppColors::textSecondary));
    if (discounted)
        prices->addWidget(orderDetailsPill(QStringLiteral("-") + QString::number(d) + QStringLiteral("%"),
                                           AppColors::over(AppColors::accent(), 0.09)));
    prices->addStretch(1);
    prices->addWidget(orderDetailsLabel(money(lineTotal), c.text() + 0.5, true));
    column->addLayout(prices);
    if (discounted) {
        auto *mrp = new QHBoxLayout;
        QLabel *left = orderDetailsLabel(QStringLiteral("MRP: ") + money(u), c.text() - 0.5, false, AppColors::textMuted);
        QLabel *right = orderDetailsLabel(money(u * qint64(quantity)), c.text() - 0.5, false, AppColors::textMuted);
        // The font is copied from the label and only the strike-out changed, so the size set by
        // orderDetailsLabel is kept.
        for (QLabel *l : {left, right}) {
            QFont f = l->font();
            f.setStrikeOut(true);
            l->setFont(f);
        }
        mrp->addWidget(left, 1);
        mrp->addWidget(right);
        column->addLayout(mrp);
    }
    return card;
}

// The screenshot of a bank payment: resolved, fetched without credentials, zoom and pan.
class OrderDetailsScreenshotDialog : public AppDialog
{
public:
    // Builds three stacked pages, namely skeleton, message and image, then starts loading. The
    // skeleton was added first and so is the one shown until load() switches to another.
    OrderDetailsScreenshotDialog(QString reference, bool phone)
        : m_reference(std::move(reference))
    {
        setObjectName(QStringLiteral("order-details-screenshot-dialog"));
        setBarrierDismissible(true);
        // The present options are read first and changed, so settings other than the three maximum
        // widths keep their values.
        AdaptiveDialog::WidthOptions widths = widthOptions();
        widths.phoneMaxWidth = 540;
        widths.tabletMaxWidth = 560;
        widths.desktopMaxWidth = 700;
        setWidthOptions(widths);
        auto *column = new QVBoxLayout(this);
        column->addWidget(orderDetailsLabel(QStringLiteral("Payment Screenshot"), phone ? 17 : 16, true));
        auto *content = new QWidget;
        content->setMinimumHeight(180);
        m_stack = new QStackedLayout(content);
        auto *placeholder = new QFrame;
        placeholder->setObjectName(QStringLiteral("order-details-screenshot-loading"));
        placeholder->setStyleSheet(QStringLiteral("#order-details-screenshot-loading{background:%1;border-radius:12px;}").arg(AppColors::css(AppColors::placeholderFill)));
        auto *pc = new QVBoxLayout(placeholder);
        pc->addWidget(new AppSkeleton(120.0, 12));
        pc->addWidget(new AppSkeleton(std::nullopt, 220));
        m_stack->addWidget(placeholder);
        m_message = orderDetailsLabel(QString(), 10.5, false, AppColors::textMuted);
        m_message->setObjectName(QStringLiteral("order-details-screenshot-message"));
        m_message->setAlignment(Qt::AlignCenter);
        m_message->setStyleSheet(QStringLiteral("background:%1;border-radius:12px;color:%2;").arg(AppColors::css(AppColors::placeholderFill), AppColors::css(AppColors::textMuted)));
        m_stack->addWidget(m_message);
        m_viewer = new ProofImageView;
        m_viewer->setObjectName(QStringLiteral("order-details-screenshot-image"));
        m_stack->addWidget(m_viewer);
        column->addWidget(content, 1);
        auto *close = new AppTextButton(QStringLiteral("Close"));
        close->setObjectName(QStringLiteral("order-details-screenshot-close"));
        close->setOnPressed([this] { reject(); });
        column->addWidget(close, 0, Qt::AlignRight);
        // Must stay last: the coroutine starts running inside this call, before any wait, and may
        // already use m_message, m_stack and m_viewer.
        runDetached(load(), "order details: screenshot");
    }

    void setContentLimit(int screenHeight, bool phone)
    {
        // Limits the image area to a share of the window's height: 800 gives 520 on a phone and
        // 480 otherwise. It never goes below 180, the content's minimum height, so the two limits
        // cannot conflict.
        m_stack->parentWidget()->setMaximumHeight(std::max(180, int(screenHeight * (phone ? 0.65 : 0.60))));
    }

private:
    QCoro::Task<void> load()
    {
        // The dialog can be closed and deleted while a request is under way. After each await self
        // is checked before any member is touched.
        QPointer<OrderDetailsScreenshotDialog> self(this);
        std::optional<QString> address;
        // A reference starting with "http" is used as the address itself; anything else is taken
        // as a storage path and resolved to an address first.
        if (m_reference.startsWith(QStringLiteral("http"))) {
            address = m_reference;
        } else {
            QCoro::Task<std::optional<QString>> resolving = StorageService::instance().downloadUrl(m_reference);
            address = co_await std::move(resolving);
            if (!self)
                co_return;
        }
        // No address at all gives one message and a failed fetch another below, so the two cases
        // can be told apart on screen.
        if (!address || address->trimmed().isEmpty()) {
            m_message->setText(QStringLiteral("Unable to load screenshot."));
            m_stack->setCurrentWidget(m_message);
            co_return;
        }
        try {
            QCoro::Task<QImage> fetching = PaymentProofLoader::fetch(QUrl(address->trimmed()));
            const QImage image = co_await std::move(fetching);
            if (!self)
                co_return;
            m_viewer->setImage(image);
            m_stack->setCurrentWidget(m_viewer);
        } catch (...) {
            if (!self)
                co_return;
            m_message->setText(QStringLiteral("Screenshot not available."));
            m_stack->setCurrentWidget(m_message);
        }
    }

    QString m_reference;
    QStackedLayout *m_stack = nullptr;
    QLabel *m_message = nullptr;
    ProofImageView *m_viewer = nullptr;
};

// The placeholder while the first load runs: the details' shape in grey.
QWidget *orderDetailsSkeleton(const OrderDetailsClass &c, bool twoColumns)
{
    auto *scope = new AppSkeletonScope;
    scope->setObjectName(QStringLiteral("order-details-skeleton"));
    auto *column = new QVBoxLayout(scope);
    column->setContentsMargins(12, 12, 12, 18);
    column->setSpacing(c.dense ? 10 : 12);
    column->addWidget(AppSkeleton::block(72));
    // The cast gives both branches of the conditional one common type, as QHBoxLayout and
    // QVBoxLayout pointers do not convert to each other. buildDetails does the same for its two
    // pairs of cards.
    auto *cards = twoColumns ? static_cast<QBoxLayout *>(new QHBoxLayout) : new QVBoxLayout;
    cards->addWidget(AppSkeleton::block(170));
    cards->addWidget(AppSkeleton::block(170));
    column->addLayout(cards);
    auto *items = new QVBoxLayout;
    items->addWidget(AppSkeleton::lines(1, 16));
    for (int i = 0; i < 3; ++i)
        items->addWidget(AppSkeleton::block(64));
    column->addLayout(items);
    column->addWidget(AppSkeleton::block(150));
    column->addWidget(AppSkeleton::block(c.dense ? 44 : 48));
    column->addStretch(1);
    return scope;
}

} // namespace

OrderDetailsScreen::OrderDetailsScreen(QString orderId, std::optional<QString> marketplaceOrderId, QWidget *parent)
    : AdaptiveAdminScaffold(parent)
{
    setObjectName(QStringLiteral("order-details-screen"));
    setShowBranchSwitcher(false);
    setMaxContentWidths(900, 1040);
    setBackgroundColor(AppColors::of(AppColors::placeholderFill));
    m_model = new OrderDetailsModel(std::move(orderId), std::move(marketplaceOrderId), this);
    // Queued, so a change caused by a click is drawn after the click handler returns. render()
    // replaces the very button that was clicked, and deleting it inside its own handler would
    // crash.
    connect(m_model, &OrderDetailsModel::changed, this, &OrderDetailsScreen::render, Qt::QueuedConnection);
    connect(m_model, &OrderDetailsModel::loadFailed, this, [this](std::exception_ptr error) {
        runDetached(AppFeedback::maybeShowServiceUnavailableDialog(this, error), "order details: service dialog");
    });
    // Ctrl+R is added beside the platform's own refresh key, which is F5 on Windows. Both start
    // the same load as the header button, but unlike it they are not disabled while the page is
    // busy.
    for (const QKeySequence &keys : {QKeySequence(QKeySequence::Refresh), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
        auto *shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [this] { runDetached(m_model->load(), "order details: refresh"); });
    }
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    m_scroll->viewport()->setAutoFillBackground(false);
    setBody(m_scroll);
    // The first render comes before start(), so the page has a header and a body from the outset.
    // It needs both m_model and m_scroll, which are therefore set up above.
    render();
    // Colours are written into style sheets and pixmaps as the widgets are built, so a palette
    // change needs a full rebuild to show.
    kitOnPaletteChange(this, [this] { render(); });
    QPointer<OrderDetailsScreen> self(this);
    // The callback tells the model whether this page is the one on top: false once the page is
    // gone, true when there is no navigator to ask. It holds a QPointer because the model keeps
    // the function beyond this constructor.
    m_model->start([self] {
        if (!self)
            return false;
        AppNavigator *navigator = AppNavigator::of(self);
        return navigator ? navigator->isTopPage(self) : true;
    });
}

OrderDetailsScreen::~OrderDetailsScreen()
{
    // The model is a child of the page, so it still exists here; QObject deletes it only after
    // this body has run.
    m_model->close();
}

// Turns the body's width into the list's widest: 1600 gives 1320, 1300 gives 1160, 1000 gives 980
// and 800 stays 800. From 920 to 979 the limit lies above the body's width and so has no effect.
int OrderDetailsScreen::listMaxWidth(int bodyWidth)
{
    if (bodyWidth >= 1500)
        return 1320;
    if (bodyWidth >= 1200)
        return 1160;
    if (bodyWidth >= 920)
        return 980;
    return bodyWidth;
}

// Joins five yes-or-no layout choices into a string of ones and zeros. A window of 1400 with a
// body of 1250 has a list width of 1160 and gives "11111"; window and body both at 800 give
// "01001". A new width threshold in the page needs a flag here, or crossing it would not cause a
// rebuild.
QString OrderDetailsScreen::layoutKey() const
{
    const OrderDetailsClass c = orderDetailsClassOf(this);
    const int m = listMaxWidth(m_scroll->viewport()->width());
    return QStringLiteral("%1%2%3%4%5").arg(c.dense).arg(c.tablet).arg(m >= 860).arg(m >= 1080).arg(m >= 720);
}

void OrderDetailsScreen::resizeEvent(QResizeEvent *event)
{
    AdaptiveAdminScaffold::resizeEvent(event);
    // Within one step the layouts stretch by themselves, so dragging the window does not rebuild
    // the page for each pixel.
    if (layoutKey() != m_layoutKey)
        scheduleRender();
}

// Queued: the buttons that start a rebuild sit in the widgets it replaces.
void OrderDetailsScreen::scheduleRender()
{
    QMetaObject::invokeMethod(this, &OrderDetailsScreen::render, Qt::QueuedConnection);
}

void OrderDetailsScreen::render()
{
    // Stored before building, so that a later resize is compared with the layout this render is
    // made for.
    m_layoutKey = layoutKey();
    const OrderDetailsShown s = orderDetailsShown(*m_model);
    const bool busy = m_model->loading() || m_receiptBusy;
    QString title = QStringLiteral("Order Details");
    // The marketplace title takes precedence, as such a page may also hold an order with a number
    // of its own.
    if (m_model->marketplaceOrder())
        title = QStringLiteral("Marketplace Order");
    else if (s.hasOrder)
        title = QStringLiteral("Order #") + s.number;
    auto *bar = new AppHeaderBar(title);
    bar->setObjectName(QStringLiteral("order-details-bar"));
    bar->setLeading(new AppBackButton);
    auto *refresh = new AppIconButton(LineIcons::icon(LineIcon::refresh, QColor::fromRgba(AppColors::textDark), 22),
                                      QStringLiteral("Refresh order"));
    refresh->setObjectName(QStringLiteral("order-details-refresh"));
    refresh->setEnabled(!busy);
    refresh->setOnPressed([this] { runDetached(m_model->load(), "order details: refresh"); });
    bar->addAction(refresh);
    if (s.hasOrder) {
        auto *receipt = new AppElevatedButton(QStringLiteral("Receipt"));
        receipt->setObjectName(QStringLiteral("order-details-receipt"));
        receipt->setIcon(LineIcons::icon(LineIcon::receipt, QColor::fromRgba(AppColors::textDark), 18));
        receipt->setEnabled(!busy);
        receipt->setOnPressed([this] { runDetached(showReceiptPdf(), "order details: receipt"); });
        bar->addAction(receipt);
    }
    setAppBar(bar);
    // QScrollArea deletes its previous widget here, so pointers into the old body are invalid
    // afterwards. Handlers inside the body must go through scheduleRender() rather than call
    // render() directly.
    m_scroll->setWidget(buildBody());
}

// Picks one of four bodies, and the order of the tests matters. An order already held is shown
// during a reload and after a failed one, since the skeleton and the error need the order to be
// absent.
QWidget *OrderDetailsScreen::buildBody()
{
    const OrderDetailsClass c = orderDetailsClassOf(this);
    const int bodyWidth = m_scroll->viewport()->width();
    if (m_model->loading() && !m_model->order()) {
        // The skeleton chooses its columns by the window's width instead of the viewport's, with
        // the same limit of 860 that the loaded details use.
        const int windowWidth = window() ? window()->width() : width();
        return orderDetailsSkeleton(c, listMaxWidth(windowWidth) >= 860);
    }
    auto centred = [](QWidget *inner, const QString &name) {
        auto *holder = new QWidget;
        holder->setObjectName(name);
        auto *v = new QVBoxLayout(holder);
        v->addStretch(1);
        v->addWidget(inner, 0, Qt::AlignHCenter);
        v->addStretch(1);
        return holder;
    };
    if (m_model->error() && !m_model->order()) {
        auto *inner = new QWidget;
        auto *v = new QVBoxLayout(inner);
        QLabel *text = orderDetailsLabel(*m_model->error(), 12, true);
        text->setAlignment(Qt::AlignCenter);
        v->addWidget(text);
        auto *retry = new AppTextButton(QStringLiteral("Retry"));
        retry->setObjectName(QStringLiteral("order-details-retry"));
        retry->setOnPressed([this] { runDetached(m_model->load(), "order details: retry"); });
        v->addWidget(retry, 0, Qt::AlignHCenter);
        return centred(inner, QStringLiteral("order-details-error"));
    }
    if (!m_model->order())
        return centred(orderDetailsLabel(QStringLiteral("Order not found."), 12, false), QStringLiteral("order-details-not-found"));
    return buildDetails(bodyWidth);
}

QWidget *OrderDetailsScreen::buildDetails(int bodyWidth)
{
    const OrderDetailsClass c = orderDetailsClassOf(this);
    const OrderDetailsShown s = orderDetailsShown(*m_model);
    const std::optional<AdminMarketplaceOrder> mp = m_model->marketplaceOrder();
    const bool busy = m_model->loading() || m_receiptBusy;
    const int m = listMaxWidth(bodyWidth);
    // The gap shrinks as the list grows: 12 below 720, 11 from 720, and 10 from 1200, which
    // listMaxWidth reaches only with its 1320 step.
    const int gap = m >= 1200 ? 10 : m >= 720 ? 11
                                              : 12;
    const QColor accent = AppColors::accent();
    const QColor green(0x16A34A);
    // Gives the item cards and bill rows one formatter for both kinds of order. The marketplace
    // order is captured by value, so the function does not depend on the local variable.
    std::function<QString(qint64)> money = [mp](qint64 amount) {
        return mp ? OrderDetailsReceipt::marketplaceMoney(*mp, double(amount)) : OrderDetailsReceipt::moneyPkr(amount);
    };
    // Dereferences mp without a test, so it may be called only when a marketplace order is
    // present; the uses below are all behind such a check.
    auto mpMoney = [mp](double amount) { return OrderDetailsReceipt::marketplaceMoney(*mp, amount); };

    auto *outer = new QWidget;
    outer->setObjectName(QStringLiteral("order-details-list"));
    auto *outerRow = new QHBoxLayout(outer);
    outerRow->setContentsMargins(0, 0, 0, 0);
    auto *list = new QWidget;
    list->setMaximumWidth(m);
    outerRow->addWidget(list, 1, Qt::AlignTop);
    auto *column = new QVBoxLayout(list);
    if (m >= 720)
        column->setContentsMargins(12, 12, 12, 18);
    else
        column->setContentsMargins(14, 14, 14, 20);
    // Automatic spacing is off, and the gaps between sections are added one by one with
    // addSpacing.
    column->setSpacing(0);

    // Summary strip.
    QFrame *summary = orderDetailsCard(QStringLiteral("order-details-summary"), c);
    auto *sh = new QHBoxLayout(summary);
    sh->setContentsMargins(c.cardPadding(), c.cardPadding(), c.cardPadding(), c.cardPadding());
    sh->addWidget(orderDetailsIconBadge(LineIcon::receipt, AppColors::brandYellow().darker(130), c.dense ? 36 : c.tablet ? 38
                                                                                                                         : 42));
    auto *sv = new QVBoxLayout;
    sv->addWidget(orderDetailsLabel(QStringLiteral("Order Summary"), c.text() + 2, true));
    auto *pills = new QHBoxLayout;
    if (mp)
        pills->addWidget(orderDetailsPill(QStringLiteral("Full marketplace order"), AppColors::over(accent, 0.09)));
    pills->addWidget(orderDetailsPill(QStringLiteral("Status: ") + (s.status.trimmed().isEmpty() ? QStringLiteral("--") : s.status), AppColors::of(AppColors::placeholderFill)));
    const QString payUpper = s.paymentLabel.trimmed().isEmpty() ? QStringLiteral("--") : s.paymentLabel.toUpper();
    pills->addWidget(orderDetailsPill(QStringLiteral("Pay: ") + payUpper, AppColors::of(AppColors::placeholderFill)));
    pills->addStretch(1);
    sv->addLayout(pills);
    sh->addLayout(sv, 1);
    QLabel *total = orderDetailsLabel(mp ? mpMoney(s.mpTotal) : money(s.total), c.text() + 4, true, green.rgba());
    total->setObjectName(QStringLiteral("order-details-total"));
    sh->addWidget(total);
    column->addWidget(summary);
    column->addSpacing(gap);

    // Order info and delivery address.
    QWidget *numberPill = mp ? nullptr : orderDetailsPill(QStringLiteral("#") + s.number, AppColors::over(accent, 0.09));
    QFrame *info = orderDetailsCard(QStringLiteral("order-details-info-card"), c);
    QVBoxLayout *iv = orderDetailsSectionCard(info, c, LineIcon::receipt, accent, QStringLiteral("Order Info"), numberPill);
    if (mp) {
        iv->addWidget(orderDetailsInfoRow(c, QStringLiteral("Order ID"), LineIcon::label, mp->id));
        iv->addWidget(orderDetailsInfoRow(c, QStringLiteral("Source"), LineIcon::storefront, QStringLiteral("Branch order #") + s.number));
    }
    QList<QWidget *> payActions;
    // The button appears for a bank payment even if no screenshot is known; pressing it then
    // explains that none was uploaded.
    if (s.bankPayment) {
        AppIconButton *view = orderDetailsMiniButton(c, LineIcon::eye, QStringLiteral("View Screenshot"), QStringLiteral("order-details-view-screenshot"));
        // Copied for the handler, because s is local to this function and the button outlives it.
        const QString ref = s.screenshot;
        view->setOnPressed([this, ref] { showPaymentScreenshotDialog(ref); });
        payActions << view;
    }
    iv->addWidget(orderDetailsInfoRow(c, QStringLiteral("Payment"), LineIcon::tag, s.paymentLabel, false, payActions));
    iv->addWidget(orderDetailsInfoRow(c, QStringLiteral("Created"), LineIcon::clock, OrderDetailsReceipt::fmtDateTime(s.created)));
    if (!s.branchName.isEmpty())
        iv->addWidget(orderDetailsInfoRow(c, QStringLiteral("Branch"), LineIcon::storefront, s.branchName));
    // The status is compared in lower case, so "CANCELLED" matches as well. A cancelled order
    // without a reason still gets the row, with "--" as its value.
    if (!mp && s.status.toLower() == u"cancelled")
        iv->addWidget(orderDetailsInfoRow(c, QStringLiteral("Cancel Reason"), LineIcon::warning, s.cancelReason));
    // Takes up the spare height when the card beside this one is taller, so the rows stay together
    // at the top.
    iv->addStretch(1);
    orderDetailsAlignLabels(info, c);

    QWidget *mapButton = nullptr;
    // Needs both coordinates. It is left out for a dine-in order, whose card has no place for it,
    // so no button is created without a parent.
    if (s.lat && s.lng && !s.dineIn) {
        const double lat = *s.lat, lng = *s.lng;
        auto *map = new AppMapButton([this, lat, lng] { runDetached(openGoogleMaps(lat, lng), "order details: maps"); });
        map->setObjectName(QStringLiteral("order-details-map"));
        map->setToolTip(QStringLiteral("Open in Google Maps"));
        mapButton = map;
    }
    // A dine-in order is served at a table: in place of a delivery address it shows where it
    // is served and to whom.
    QFrame *address = orderDetailsCard(s.dineIn ? QStringLiteral("order-details-table-card") : QStringLiteral("order-details-address-card"), c);
    QVBoxLayout *av = s.dineIn ? orderDetailsSectionCard(address, c, LineIcon::table, accent, QStringLiteral("Dine-in"), nullptr)
                               : orderDetailsSectionCard(address, c, LineIcon::locationPin, accent, QStringLiteral("Delivery Address"), mapButton);
    if (s.dineIn) {
        av->addWidget(orderDetailsInfoRow(c, QStringLiteral("Table"), LineIcon::table, s.tableLabel));
        if (s.guests)
            av->addWidget(orderDetailsInfoRow(c, QStringLiteral("Guests"), LineIcon::user, QString::number(*s.guests)));
    }
    if (!s.customerName.isEmpty())
        av->addWidget(orderDetailsInfoRow(c, QStringLiteral("Name"), LineIcon::user, s.customerName));
    if (!s.phone.trimmed().isEmpty()) {
        // The handlers keep the number as the order gives it; launchPhoneCall and launchWhatsApp
        // normalise it each in their own way.
        const QString phone = s.phone;
        AppIconButton *call = orderDetailsMiniButton(c, LineIcon::phone, QStringLiteral("Call"), QStringLiteral("order-details-call"), green);
        call->setOnPressed([this, phone] { runDetached(launchPhoneCall(phone), "order details: call"); });
        AppIconButton *chat = orderDetailsMiniButton(c, LineIcon::chat, QStringLiteral("WhatsApp"), QStringLiteral("order-details-whatsapp"), green, 20);
        chat->setOnPressed([this, phone] { runDetached(launchWhatsApp(phone), "order details: whatsapp"); });
        av->addWidget(orderDetailsInfoRow(c, QStringLiteral("Phone"), LineIcon::phone, s.phone, false, {call, chat}));
    }
    if (!s.notes.trimmed().isEmpty())
        av->addWidget(orderDetailsInfoRow(c, QStringLiteral("Notes"), LineIcon::edit, s.notes));
    if (!s.dineIn) {
        if (!s.addressLine.trimmed().isEmpty())
            av->addWidget(orderDetailsInfoRow(c, QStringLiteral("Address"), LineIcon::locationPin, s.addressLine));
        // The customer's name does not count here: an order with a name but no phone, notes or
        // address still shows this text below the name.
        if (s.phone.trimmed().isEmpty() && s.notes.trimmed().isEmpty() && s.addressLine.trimmed().isEmpty())
            av->addWidget(orderDetailsEmptyCard(QStringLiteral("No delivery address details available.")));
        // The counterpart of the map button: for an order that is not dine-in, a missing latitude
        // or longitude brings this line and no button.
        if (!s.lat || !s.lng) {
            QLabel *missing = orderDetailsLabel(QStringLiteral("Location coordinates not available."), c.text() - 1, false, AppColors::textMuted);
            missing->setObjectName(QStringLiteral("order-details-no-coordinates"));
            av->addWidget(missing);
        }
    }
    av->addStretch(1);
    orderDetailsAlignLabels(address, c);

    // The cards sit side by side from a list width of 860 and are stacked below it. This limit and
    // the 1080 further down must match those in layoutKey().
    QBoxLayout *pair = m >= 860 ? static_cast<QBoxLayout *>(new QHBoxLayout) : new QVBoxLayout;
    pair->setSpacing(gap);
    pair->addWidget(info, 1);
    pair->addWidget(address, 1);
    column->addLayout(pair);
    column->addSpacing(gap);

    // Customer history.
    CustomerInsightsStrip::Fields fields;
    fields.orderId = m_model->id();
    const bj::object order = m_model->order().value_or(bj::object());
    // Insights already included in the order are handed to the strip as its seed; a missing or
    // null value leaves the seed unset.
    if (const bj::value *seed = order.if_contains("customerInsights"); seed && !seed->is_null())
        fields.seed = *seed;
    if (mp)
        fields.marketplaceOrderId = mp->id;
    fields.compact = false;
    auto *strip = new CustomerInsightsStrip(fields);
    strip->setObjectName(QStringLiteral("order-details-customer-strip"));
    column->addWidget(strip);

    // Items and bill.
    QFrame *items = orderDetailsCard(QStringLiteral("order-details-items-card"), c);
    QVBoxLayout *itv = orderDetailsSectionCard(items, c, LineIcon::bag, green, QStringLiteral("Items"));
    if (mp) {
        bool first = true;
        for (const MarketplaceMonitoringBrand &brand : mp->brands) {
            // The rule separates brands, so the first one has none above it.
            if (!first) {
                auto *rule = new QFrame;
                rule->setFixedHeight(1);
                rule->setStyleSheet(QStringLiteral("background:%1;").arg(AppColors::css(AppColors::borderLight)));
                itv->addWidget(rule);
            }
            first = false;
            itv->addWidget(orderDetailsLabel(brand.brandName, c.text() + 1, true));
            for (const MarketplaceMonitoringFulfillment &f : brand.fulfillments) {
                auto *head = new QHBoxLayout;
                head->addWidget(orderDetailsLabel(f.branchName, c.text(), true));
                head->addWidget(orderDetailsPill(QStringLiteral("#") + QString::number(f.orderNumber), AppColors::over(accent, 0.09)));
                // replace() changes the string in place, so it works on a copy and leaves the
                // const fulfillment alone. READY_FOR_PICKUP, for example, would read "READY FOR
                // PICKUP".
                QString status = f.status;
                head->addWidget(orderDetailsPill(status.replace(u'_', u' '), AppColors::of(AppColors::placeholderFill)));
                head->addStretch(1);
                itv->addLayout(head);
                for (const MarketplaceMonitoringItem &item : f.items) {
                    // The marketplace item is rewritten with the JSON keys that
                    // orderDetailsItemCard reads, so one card serves both kinds of order. Its
                    // selections are passed separately, as this line holds none.
                    bj::object line;
                    line["name"] = jval(item.name);
                    line["qty"] = item.quantity;
                    line["unitPrice"] = qint64(item.unitPrice);
                    line["totalPrice"] = qint64(item.lineTotal);
                    itv->addWidget(orderDetailsItemCard(c, line, money, item.selections));
                }
                QLabel *branchTotal = orderDetailsLabel(QStringLiteral("Branch total: ") + mpMoney(f.bill.total), c.text(), true);
                branchTotal->setAlignment(Qt::AlignRight);
                itv->addWidget(branchTotal);
            }
        }
    } else if (s.lines.isEmpty()) {
        itv->addWidget(orderDetailsEmptyCard(QStringLiteral("No items found.")));
    } else {
        for (const bj::object &line : s.lines)
            itv->addWidget(orderDetailsItemCard(c, line, money));
    }
    itv->addStretch(1);

    QFrame *billCard = orderDetailsCard(QStringLiteral("order-details-bill-card"), c);
    QVBoxLayout *bv = orderDetailsSectionCard(billCard, c, LineIcon::receipt, QColor::fromRgba(AppColors::textDark), QStringLiteral("Bill"));
    // Takes both versions of an amount and formats the one that applies, which spares each bill
    // row its own test for a marketplace order.
    auto amount = [&](qint64 own, double market) { return mp ? mpMoney(market) : money(own); };
    bv->addWidget(orderDetailsInfoRow(c, QStringLiteral("Subtotal"), LineIcon::receipt, amount(s.subtotal, s.mpSubtotal)));
    const bool deliverySaved = mp ? s.mpDeliveryDiscount > 0 : s.deliveryDiscount > 0;
    const bool freeDelivery = mp ? s.mpDeliveryFee == 0 : s.deliveryFee == 0;
    QString delivery = amount(s.deliveryFee, s.mpDeliveryFee);
    // With a saving of 150 and a fee of 0 the row reads "Free · Saved" and the 150; with a fee of
    // 50 it shows the 50 in place of "Free". A fee of 0 without a saving is shown as a plain
    // amount, not as "Free".
    if (deliverySaved)
        delivery = (freeDelivery ? QStringLiteral("Free") : delivery) + QStringLiteral(" · Saved ") + amount(s.deliveryDiscount, s.mpDeliveryDiscount);
    bv->addWidget(orderDetailsInfoRow(c, QStringLiteral("Delivery"), LineIcon::truck, delivery));
    bv->addWidget(orderDetailsInfoRow(c, QStringLiteral("Discount"), LineIcon::tag, amount(s.discount, s.mpDiscount)));
    for (const BillSummaryRow &row : s.billRows) {
        // The sign is put in front of the formatted amount, so an amount of 20 marked as a
        // deduction reads as a minus followed by the money text for 20.
        const QString text = row.isDeduction ? QStringLiteral("-") + money(row.amount) : money(row.amount);
        bv->addWidget(orderDetailsInfoRow(c, row.label, row.isDeduction ? LineIcon::tag : LineIcon::receipt, text));
    }
    auto *divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(AppColors::css(AppColors::borderLight)));
    bv->addWidget(divider);
    bv->addWidget(orderDetailsInfoRow(c, QStringLiteral("Total"), LineIcon::receipt, amount(s.total, s.mpTotal), true));
    bv->addStretch(1);
    orderDetailsAlignLabels(billCard, c);

    // Given the steps of listMaxWidth, 1080 is first passed when the body is 1200 wide and the
    // list goes from 980 to 1160. Items and bill then share the row about 7 to 5.
    const bool wide = m >= 1080;
    QBoxLayout *second = wide ? static_cast<QBoxLayout *>(new QHBoxLayout) : new QVBoxLayout;
    second->setSpacing(gap);
    second->addWidget(items, 7);
    second->addWidget(billCard, 5);
    column->addLayout(second);
    column->addSpacing(gap);

    auto *preview = new AppElevatedButton(QStringLiteral("Preview Receipt"));
    preview->setObjectName(QStringLiteral("order-details-preview-receipt"));
    preview->setIcon(LineIcons::icon(LineIcon::receipt, QColor::fromRgba(AppColors::textDark), 18));
    preview->setFixedHeight(c.dense ? 44 : 48);
    preview->setEnabled(!busy);
    preview->setOnPressed([this] { runDetached(showReceiptPdf(), "order details: preview receipt"); });
    // Beside the two columns the button keeps a fixed width at the right; in a single column it
    // fills the row.
    if (wide) {
        preview->setFixedWidth(340);
        column->addWidget(preview, 0, Qt::AlignRight);
    } else {
        column->addWidget(preview);
    }
    column->addStretch(1);
    return outer;
}

// Reloads the order, builds the PDF from the fresh data and opens the preview page. The header's
// Receipt button and the Preview Receipt button both come here, and m_receiptBusy lets one run
// proceed at a time.
QCoro::Task<void> OrderDetailsScreen::showReceiptPdf()
{
    // The buttons are disabled by a queued render, so a second press can arrive before that
    // happens; this test turns it away.
    if (m_receiptBusy)
        co_return;
    QPointer<OrderDetailsScreen> self(this);
    // Set before the first await, since other events can run as soon as the coroutine is
    // suspended.
    m_receiptBusy = true;
    scheduleRender();
    try {
        QCoro::Task<void> loading = m_model->load();
        co_await std::move(loading);
        if (!self)
            co_return;
        // The reload may leave the model without an order. The flag has to be cleared on this
        // early return too, or the buttons would stay disabled.
        if (!m_model->order()) {
            m_receiptBusy = false;
            scheduleRender();
            co_return;
        }
        // Copies are taken because the model can load again while the document is being built, and
        // the receipt must come from one state of the order.
        const bj::object order = *m_model->order();
        const std::optional<AdminMarketplaceOrder> mp = m_model->marketplaceOrder();
        ReceiptPdfDocument document;
        if (mp) {
            QCoro::Task<ReceiptPdfDocument> building = MarketplaceOrderReceiptService::buildDocument(*mp, RestaurantInfo::instance().restaurantName(), order);
            document = co_await std::move(building);
        } else {
            QCoro::Task<ReceiptPdfDocument> building = OrderDetailsReceipt::buildReceiptPdf(order, m_model->id(), m_model->branchName().value_or(QString()));
            document = co_await std::move(building);
        }
        if (!self)
            co_return;
        // Named as its print job is: by the marketplace order, else by the number staff know.
        // Named values only: GCC 12 mishandles temporaries of a conditional in a coroutine.
        QString receiptId;
        if (mp) {
            receiptId = mp->id;
        } else {
            const OrderDetailsShown shown = orderDetailsShown(*m_model);
            receiptId = shown.number;
        }
        const QString fileName = QStringLiteral("Receipt_") + receiptId + QStringLiteral(".pdf");
        // The document is moved into the page and must not be used after this line.
        auto *page = new ReceiptPdfPreviewScreen(QStringLiteral("Receipt Preview"), std::move(document), fileName);
        // The flag stays set until this task finishes, so the buttons remain disabled up to that
        // point.
        QCoro::Task<std::optional<QVariant>> pushing = AppNav::pushWithTransition(this, page);
        co_await std::move(pushing);
        if (!self)
            co_return;
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // A failure in loading, building or opening the preview ends as a message on the page,
        // after which the code below clears the flag as it does on success.
        AppFeedback::Options options;
        options.sensitive = true;
        options.type = AppToastType::error;
        AppFeedback::showSnackBar(this, QStringLiteral("Failed to generate PDF: ") + QString::fromUtf8(e.what()), options);
    }
    m_receiptBusy = false;
    scheduleRender();
}

// Takes the number by value, so it lives in the coroutine itself and not in the button's handler.
// No page guard is needed, because no member is used after an await.
QCoro::Task<void> OrderDetailsScreen::launchPhoneCall(QString phone)
{
    const QString number = OrderDetailsModel::normalizePhone(phone);
    // A phone text that normalises to nothing ends the call quietly, as does a platform that
    // cannot open tel: links.
    if (number.isEmpty())
        co_return;
    const QUrl url(QStringLiteral("tel:") + number);
    QCoro::Task<bool> asking = UrlLauncher::instance().canOpen(url);
    const bool can = co_await std::move(asking);
    if (!can)
        co_return;
    QCoro::Task<bool> opening = UrlLauncher::instance().open(url);
    co_await std::move(opening);
}

QCoro::Task<void> OrderDetailsScreen::launchWhatsApp(QString phone)
{
    QString number = OrderDetailsModel::normalizePhone(phone);
    // The web address takes the number without its plus sign: "+1234" becomes "1234". The test for
    // empty comes after this step, so a lone "+" also stops here.
    if (number.startsWith(u'+'))
        number.remove(0, 1);
    if (number.isEmpty())
        co_return;
    const QUrl url = QUrl::fromEncoded(QByteArray("https://" KORVELIN_WHATSAPP_WEB_HOST "/") + number.toLatin1());
    QCoro::Task<bool> asking = UrlLauncher::instance().canOpen(url);
    const bool can = co_await std::move(asking);
    if (!can)
        co_return;
    QCoro::Task<bool> opening = UrlLauncher::instance().open(url);
    co_await std::move(opening);
}

QCoro::Task<void> OrderDetailsScreen::openGoogleMaps(double latitude, double longitude)
{
    QPointer<OrderDetailsScreen> self(this);
    QCoro::Task<bool> opening = GoogleMapsLauncher::openDirections(latitude, longitude);
    const bool opened = co_await std::move(opening);
    // A message is shown only if opening failed and the page still exists to show it on; success
    // needs none.
    if (opened || !self)
        co_return;
    AppFeedback::Options options;
    options.type = AppToastType::warning;
    AppFeedback::showSnackBar(this, QStringLiteral("Unable to open Google Maps. Please check that a browser is available and try again."), options);
}

void OrderDetailsScreen::showPaymentScreenshotDialog(const QString &reference)
{
    const QString trimmed = reference.trimmed();
    // Reached for a bank payment without a screenshot, whose button is still shown; no dialog is
    // created in that case.
    if (trimmed.isEmpty()) {
        AppFeedback::showSnackBar(this, QStringLiteral("Payment screenshot was not uploaded by the customer."));
        return;
    }
    const bool phone = !AdaptiveAdminScaffold::isTablet(this);
    auto *dialog = new OrderDetailsScreenshotDialog(trimmed, phone);
    const QWidget *win = window();
    dialog->setContentLimit(win ? win->height() : 800, phone);
    // If open() returns false nothing shows the dialog, so it is deleted here. Its load may
    // already be under way, and the self check in load() covers that.
    if (!dialog->open(AppNavigator::of(this)))
        delete dialog;
}
