/*
 * Builds the small widgets and layout helpers that delivery screens are assembled from. The
 * widgets take their data and callbacks in the constructor and report a choice through a callback
 * instead of changing their own selection, so the owner has to build a new one to show a new page,
 * filter or rider. The exception is the card button, which keeps a busy flag: a press sets it, a
 * detached coroutine awaits the action, and the flag is cleared when that ends, provided the
 * widget still exists. The free functions at the end choose grid columns, place cards, cache
 * icons, find a button by label and build a dialog's closing row.
 */
#include "screens/deliveries/delivery_tab_parts.h"

#include "api/admin_api_core.h"
#include "navigation/app_dialog.h"
#include "screen_models/deliveries/delivery_rows.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/app_feedback.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/card_paint.h"
#include "widgets/centered_tab_strip.h"
#include "widgets/delivery_skeleton.h"
#include "widgets/line_icons.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_failure.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QWidgetAction>

#include <algorithm>

namespace {

// A chip of the filter strip: filled with the primary colour when selected.
class DeliveryFilterChip : public QPushButton
{
public:
    // The compact form is smaller in font, height and padding; the selected one differs in weight
    // here and in fill and border when painted. The selection is fixed at construction.
    DeliveryFilterChip(const QString &text, bool selected, bool compact, QWidget *parent)
        : QPushButton(text, parent), m_selected(selected)
    {
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
        AppTypography::apply(this, compact ? 12.5 : 13.5, selected ? 800 : 600);
        setMinimumHeight(compact ? 32 : 36);
        m_padding = compact ? 12 : 16;
    }

    // Computed from the text because paintEvent draws the chip without the style's own button
    // frame. A compact chip with text 50 px wide asks for 50 + 2 * 12 = 74 px; with a 16 px font
    // height, 16 + 12 = 28 is raised to the minimum of 32.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return QSize(metrics.horizontalAdvance(text()) + 2 * m_padding, std::max(minimumHeight(), metrics.height() + 12));
    }

protected:
    // Replaces the button's painting entirely, so hover, pressed and focus looks from the style do
    // not appear.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 1 px inset keeps the antialiased border inside the widget, and a radius of half the
        // height rounds the ends into a pill.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(m_selected ? Qt::NoPen : QPen(QColor::fromRgba(AppColors::borderLight)));
        painter.setBrush(m_selected ? AppColors::brandYellow() : QColor(Qt::white));
        painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        painter.setPen(QColor::fromRgba(AppColors::textDark));
        painter.setFont(font());
        painter.drawText(r, Qt::AlignCenter, text());
    }

private:
    bool m_selected;
    int m_padding = 16;
};

} // namespace

// ---- Filter strip --------------------------------------------------------------------------

DeliveryFilterStrip::DeliveryFilterStrip(const QStringList &values, const QString &selected,
                                         std::function<void(const QString &)> onSelect, bool compact,
                                         const QString &caption, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = kitColumnLayout(this, 6);
    if (!caption.isEmpty())
        layout->addWidget(kitText(caption, 12.5, 700, AppColors::of(AppColors::textMuted), this));
    QList<QWidget *> chips;
    for (const QString &value : values) {
        // The chip is made without a parent and handed to the strip below with the others.
        // Selection is an exact comparison of raw values, while the label shows the prettified
        // text; a `selected` that matches no value leaves no chip filled.
        auto *chip = new DeliveryFilterChip(delivery::rows::pretty(value), value == selected, compact, nullptr);
        chip->setObjectName(QStringLiteral("delivery-filter-") + value);
        // The callback and value are copied into the lambda, since the loop reference and
        // constructor arguments are gone by the time of a click. Using the chip as context ends
        // the connection with it. An empty callback is allowed and makes the click do nothing.
        QObject::connect(chip, &QPushButton::clicked, chip, [onSelect, value] {
            if (onSelect)
                onSelect(value);
        });
        chips.append(chip);
    }
    auto *strip = new CenteredTabStrip(chips, {}, this);
    strip->setFrameShape(QFrame::NoFrame);
    // A scroll area turns background filling on for the widget it is given, so it is switched off
    // both there and on the viewport; either one left on would paint a block behind the chips.
    if (strip->widget())
        strip->widget()->setAutoFillBackground(false);
    strip->viewport()->setAutoFillBackground(false);
    layout->addWidget(strip);
}

// ---- Card frame ----------------------------------------------------------------------------

void DeliveryCardFrame::paintEvent(QPaintEvent *)
{
    // The half-pixel inset centres the 1 px pen on whole pixels, which keeps the border sharp and
    // stops its outer half from being clipped.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    CardPaint::drawRoundedFace(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16,
                               QPen(QColor::fromRgba(AppColors::borderLight), 1), Qt::white);
}

// ---- Empty card ----------------------------------------------------------------------------

DeliveryEmptyCard::DeliveryEmptyCard(const QString &message, bool compact, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("delivery-empty-card"));
    // A QWidget subclass does not draw a style sheet background or border without this attribute.
    // The `#delivery-empty-card` selector keeps the border off the child labels, so the object
    // name and the selector have to change together.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#delivery-empty-card { background: white; border: 1px solid %1; "
                                 "border-radius: 16px; }")
                      .arg(AppColors::css(AppColors::borderLight)));
    auto *layout = new QVBoxLayout(this);
    const int pad = compact ? 16 : 22;
    layout->setContentsMargins(pad, pad, pad, pad);
    layout->setSpacing(10);
    auto *badge = new QLabel(this);
    // The 22 px corner radius below is half of this 44 px side, which makes the badge a circle;
    // change both together.
    badge->setFixedSize(44, 44);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 22px;").arg(AppColors::css(AppColors::placeholderFill)));
    badge->setPixmap(LineIcons::icon(LineIcon::info, QColor::fromRgba(AppColors::textMuted), 22).pixmap(22, 22));
    layout->addWidget(badge, 0, Qt::AlignHCenter);
    auto *text = kitText(message, 14, 600, AppColors::of(AppColors::textSecondary), this);
    text->setObjectName(QStringLiteral("delivery-empty-message"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    layout->addWidget(text);
}

// ---- Pagination ----------------------------------------------------------------------------

QString DeliveryPaginationBar::text(int page, int pageCount, qint64 total)
{
    return QStringLiteral("Page %1 of %2 \u00B7 %3 records").arg(page + 1).arg(std::max(1, pageCount)).arg(total);
}

// Both buttons work from the page given here, so the bar has to be rebuilt after a page change;
// otherwise a second press would report the same page again.
DeliveryPaginationBar::DeliveryPaginationBar(int page, int pageCount, qint64 total, bool compact,
                                             std::function<void(int)> onPage, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("delivery-pagination"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, compact ? 6 : 10, 0, 0);
    layout->addStretch(1);
    auto *previous = new QToolButton(this);
    previous->setObjectName(QStringLiteral("delivery-page-previous"));
    previous->setToolTip(QStringLiteral("Previous page"));
    previous->setText(QStringLiteral("\u2039"));
    // With three pages, page 0 disables this button and page 2 disables the next one, because 2 +
    // 1 < 3 is false. The disabled states keep the reported page between 0 and pageCount - 1 as
    // long as the given page lies in that range.
    previous->setEnabled(page > 0);
    QObject::connect(previous, &QToolButton::clicked, this, [onPage, page] { onPage(page - 1); });
    auto *label = kitText(text(page, pageCount, total), 13, 700, AppColors::of(AppColors::textSecondary), this);
    label->setObjectName(QStringLiteral("delivery-page-text"));
    auto *next = new QToolButton(this);
    next->setObjectName(QStringLiteral("delivery-page-next"));
    next->setToolTip(QStringLiteral("Next page"));
    next->setText(QStringLiteral("\u203A"));
    next->setEnabled(page + 1 < pageCount);
    QObject::connect(next, &QToolButton::clicked, this, [onPage, page] { onPage(page + 1); });
    layout->addWidget(previous);
    layout->addWidget(label);
    layout->addWidget(next);
    layout->addStretch(1);
}

// ---- Info chip -----------------------------------------------------------------------------

DeliveryInfoChip::DeliveryInfoChip(const QIcon &icon, const QString &text, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("delivery-info-chip"));
    // The elision limit in setText is derived from this same 220, so the two must change together.
    setMaximumWidth(220);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 10, 4);
    layout->setSpacing(6);
    auto *iconLabel = new QLabel(this);
    iconLabel->setPixmap(icon.pixmap(14, 14));
    layout->addWidget(iconLabel);
    // Created empty so that setText can measure with the label's own font; the label has to exist
    // before that call.
    m_label = kitText(QString(), 12.5, 700, AppColors::of(AppColors::textSecondary), this);
    m_label->setObjectName(QStringLiteral("delivery-info-chip-text"));
    m_label->setMinimumWidth(0);
    setText(text);
    layout->addWidget(m_label);
}

// Cuts the text to 180 px. The other 40 cover the margins of 8 and 10, the 14 px icon and the 6 px
// spacing, 38 in sum, with 2 to spare. The full text stays reachable as the tooltip, even when
// nothing was cut.
void DeliveryInfoChip::setText(const QString &text)
{
    const QFontMetrics metrics(m_label->font());
    m_label->setText(metrics.elidedText(text, Qt::ElideRight, 220 - 40));
    m_label->setToolTip(text);
}

void DeliveryInfoChip::paintEvent(QPaintEvent *)
{
    // Painted rather than styled: a page builds some sixty of these at once.
    QPainter painter(this);
    // As with the card frame, the half-pixel inset keeps the default 1 px pen sharp and within the
    // widget.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor::fromRgba(AppColors::borderLight));
    painter.setBrush(AppColors::of(AppColors::surfaceSubtle));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// ---- Small action --------------------------------------------------------------------------

DeliverySmallAction::DeliverySmallAction(const QString &label, const QIcon &icon, Action action, QWidget *parent)
    : QWidget(parent), m_button(new QPushButton(icon, label)), m_skeleton(nullptr), m_action(std::move(action))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button->setCursor(Qt::PointingHandCursor);
    AppTypography::apply(m_button, 13, 800);
    m_button->setStyleSheet(QStringLiteral("QPushButton { background: white; border: 1px solid %1; "
                                           "border-radius: 10px; padding: 6px 12px; }")
                                .arg(AppColors::css(AppColors::borderStrong)));
    // The skeleton wraps the button and is what the layout holds, so switching to the placeholder
    // leaves the button object, its text and its connection in place.
    m_skeleton = new DeliverySkeleton(m_button, false, false, this);
    layout->addWidget(m_skeleton);
    connect(m_button, &QPushButton::clicked, this, &DeliverySmallAction::press);
}

// Ignores presses while an action is running, which also covers direct calls that do not come from
// the button. Busy is set before the coroutine starts: were the order reversed, an action that
// finishes at once would clear the flag first and leave the button busy for good.
void DeliverySmallAction::press()
{
    if (m_busy)
        return;
    setBusy(true);
    runDetached(run(QPointer<DeliverySmallAction>(this), m_action), "delivery card action");
}

// The flag and the placeholder change together here; setting m_busy elsewhere would let the look
// and the press guard disagree.
void DeliverySmallAction::setBusy(bool busy)
{
    m_busy = busy;
    m_skeleton->setPlaceholder(busy);
}

// Static, with both parameters taken by value, so the coroutine's frame owns the action and a
// guarded pointer instead of relying on `this`. The card may be deleted while the action is
// awaited, for example when a list is rebuilt.
QCoro::Task<void> DeliverySmallAction::run(QPointer<DeliverySmallAction> self, Action action)
{
    QCoro::Task<std::optional<QString>> running = kitFailureOf(std::move(action));
    const std::optional<QString> failure = co_await std::move(running);
    // Nothing of the widget may be touched before this check. If it is gone, a failure is dropped
    // without a toast, as there is no widget left to show it from.
    if (!self)
        co_return;
    if (failure)
        AppFeedback::showToast(self, *failure, std::nullopt, AppToastType::error);
    self->setBusy(false);
}

// ---- Rider filter --------------------------------------------------------------------------

QList<bj::object> QueueRiderFilter::sortedRiders(const QList<bj::object> &riders)
{
    QList<bj::object> sorted = riders;
    std::sort(sorted.begin(), sorted.end(), [](const bj::object &a, const bj::object &b) {
        return delivery::rows::riderName(a).compare(delivery::rows::riderName(b), Qt::CaseInsensitive) < 0;
    });
    return sorted;
}

// Only a count of one drops the plural: "1 rider available", but "0 riders available" and "2
// riders available".
QString QueueRiderFilter::headerCountText(qsizetype riders)
{
    return QStringLiteral("%1 rider%2 available").arg(riders).arg(riders == 1 ? QString() : QStringLiteral("s"));
}

QString QueueRiderFilter::subtitleFor(const bj::object &rider)
{
    const QString status = delivery::rows::pretty(delivery::rows::riderStatus(rider));
    const QString phone = delivery::rows::text(rider, {"phone", "phoneNumber"});
    return phone.isEmpty() ? status : phone + QStringLiteral(" - ") + status;
}

// Finds the chosen rider, sets the button's face from it, then builds the menu. The face is
// written once here, so after a choice it keeps the old name until the owner builds a new filter.
QueueRiderFilter::QueueRiderFilter(const QList<bj::object> &riders, const std::optional<QString> &selectedId,
                                   bool compact, std::function<void(const std::optional<QString> &)> onChange,
                                   QWidget *parent)
    : QToolButton(parent)
{
    setObjectName(QStringLiteral("queue-rider-filter"));
    setToolTip(QStringLiteral("Filter by rider"));
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    AppTypography::apply(this, compact ? 12.5 : 13.5, 700);
    const QList<bj::object> sorted = sortedRiders(riders);
    // Points into `sorted`, which is const and outlives both loops, so the address stays valid and
    // can be compared in the menu loop. An id that matches no rider leaves it null, and the filter
    // then shows "All riders".
    const bj::object *selected = nullptr;
    for (const bj::object &rider : sorted) {
        if (selectedId && delivery::rows::text(rider, {"riderId", "id"}) == *selectedId) {
            selected = &rider;
            break;
        }
    }
    if (selected) {
        m_shown = delivery::rows::riderName(*selected);
        const QColor dot = QColor::fromRgba(delivery::rows::statusColor(delivery::rows::riderStatus(*selected)));
        // The colour is captured by value because the painter function may be used after this
        // block. A quarter of the width as radius gives a dot 8 px across in a 16 px box.
        setIcon(paintedIcon(16, [dot](QPainter &p, const QRectF &box) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(dot);
            p.drawEllipse(box.center(), box.width() / 4, box.width() / 4);
        }));
    } else {
        m_shown = QStringLiteral("All riders");
        setIcon(LineIcons::icon(LineIcon::search, QColor::fromRgba(AppColors::textSecondary), 16));
    }
    // Captures a plain bool instead of `selected`, since that pointer dangles once the constructor
    // returns and its list is destroyed.
    kitFollowAppearance(this, [this, chosen = selected != nullptr] {
        setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 12px; "
                                     "padding: 6px 10px; } QToolButton::menu-indicator { image: none; }")
                          .arg(chosen ? AppColors::selectedBg().name() : QStringLiteral("white"), AppColors::css(AppColors::borderLight)));
    });
    setText(m_shown + QStringLiteral("  \u25BE"));

    auto *menu = new QMenu(this);
    auto *header = menu->addAction(QStringLiteral("Filter by rider\n") + headerCountText(riders.size()));
    // Disabled so that it serves as a heading and cannot be chosen. The line break in the text
    // separates the title from the count.
    header->setEnabled(false);
    auto *all = menu->addAction(QStringLiteral("All riders\nShow orders for every rider"));
    all->setCheckable(true);
    all->setChecked(!selected);
    // `triggered` reports a user's choice and is not sent by setChecked, so marking the initial
    // entry does not call onChange.
    connect(all, &QAction::triggered, this, [onChange] { onChange(std::nullopt); });
    menu->addSeparator();
    if (sorted.isEmpty()) {
        menu->addAction(QStringLiteral("No riders found for this branch"))->setEnabled(false);
    }
    for (const bj::object &rider : sorted) {
        const QString id = delivery::rows::text(rider, {"riderId", "id"});
        const QColor dot = QColor::fromRgba(delivery::rows::statusColor(delivery::rows::riderStatus(rider)));
        auto *item = menu->addAction(paintedIcon(14,
                                                 [dot](QPainter &p, const QRectF &box) {
                                                     p.setRenderHint(QPainter::Antialiasing);
                                                     p.setPen(Qt::NoPen);
                                                     p.setBrush(dot);
                                                     p.drawEllipse(box.center(), box.width() / 3, box.width() / 3);
                                                 }),
                                     delivery::rows::riderName(rider) + u'\n' + subtitleFor(rider));
        item->setCheckable(true);
        // Compares addresses, not ids, so a single entry is checked even if two riders carry the
        // same id.
        item->setChecked(selected == &rider);
        connect(item, &QAction::triggered, this, [onChange, id] {
            // A rider without an id cannot be filtered by, so choosing one reports the same as
            // "All riders" instead of an empty id.
            onChange(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
        });
    }
    setMenu(menu);
}

// A width of 860 gives two columns and 859 gives one; compact gives one at whatever width.
int deliveryGridColumns(int width, bool compact)
{
    return !compact && width >= 860 ? 2 : 1;
}

// Fills the grid row by row: with two columns, cell 3 goes to row 1, column 1 and cell 4 to row 2,
// column 0. `columns` must be at least 1, because it divides the index.
void deliveryPlaceCards(QGridLayout *grid, const QList<QWidget *> &cells, int columns, bool compact)
{
    // Taking the cells out first lets the same widgets be placed again when the column count
    // changes. removeWidget does not delete or hide them, and does nothing for a cell not yet in
    // the grid.
    for (QWidget *cell : cells)
        grid->removeWidget(cell);
    const int gap = compact ? 9 : 10;
    grid->setHorizontalSpacing(gap);
    grid->setVerticalSpacing(gap);
    for (int i = 0; i < cells.size(); ++i)
        grid->addWidget(cells.at(i), i / columns, i % columns, Qt::AlignTop);
    // Both possible columns are set, not just those in use: going from two to one must reset the
    // second to 0, or the empty column would keep half the width.
    for (int c = 0; c < 2; ++c)
        grid->setColumnStretch(c, c < columns ? 1 : 0);
}

// Caches by icon, colour and size, so a new combination adds an entry that stays until the program
// ends. The reference points into the hash, and a later insert may move its entries; copy the icon
// if it is to be kept.
const QIcon &deliveryIcon(LineIcon icon, QRgb color, int size)
{
    static QHash<QString, QIcon> icons;
    const QString key = QStringLiteral("%1/%2/%3").arg(int(icon)).arg(color).arg(size);
    auto found = icons.find(key);
    if (found == icons.end())
        found = icons.insert(key, LineIcons::icon(icon, QColor::fromRgba(color), size));
    return *found;
}

// The label must match exactly, including case, and the first match wins. Callers have to expect
// null.
DeliverySmallAction *deliveryActionLabelled(const QList<DeliverySmallAction *> &buttons, const QString &label)
{
    for (DeliverySmallAction *button : buttons) {
        if (button->button()->text() == label)
            return button;
    }
    return nullptr;
}

// Returns a layout without a parent; the buttons get theirs once the caller adds it to a layout
// installed on the dialog. The lambdas hold the bare dialog pointer, so the buttons must not
// outlive it.
QHBoxLayout *deliveryDialogButtons(AppDialog *dialog, const QString &confirmText, const QString &cancelName,
                                   const QString &confirmName)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new AppTextButton(QStringLiteral("Cancel"));
    cancel->setObjectName(cancelName);
    cancel->setOnPressed([dialog] { dialog->reject(); });
    buttons->addWidget(cancel);
    auto *confirm = new AppElevatedButton(confirmText);
    confirm->setObjectName(confirmName);
    confirm->setOnPressed([dialog] { dialog->accept(); });
    buttons->addWidget(confirm);
    return buttons;
}
