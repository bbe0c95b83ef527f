/*
 * Lets the user pick a rider for an order from a searchable list and hands the answer to an
 * awaiting coroutine. Riders from the loader reach the dialog through DeliveryAsyncData, whose
 * builder callback stores them together with the loading and failed state. fillList() turns that
 * stored state and the current query into groups of cards, so typing redraws the list without
 * another load. A click travels back by rider id to select(), which records the choice before it
 * accepts the dialog. showEligibleRiderPicker() reads that record once the dialog has finished.
 */
#include "widgets/eligible_rider_picker.h"

#include "navigation/app_dialog.h"
#include "navigation/app_navigator.h"
#include "services/admin_appearance_service.h"
#include "theme/app_glyph.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "utils/fuzzy_search.h"
#include "utils/rider_account_form.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/delivery_async_data.h"
#include "widgets/delivery_skeleton.h"
#include "widgets/kit/kit_box.h"
#include "widgets/line_icons.h"
#include "widgets/status_pill.h"
#include "widgets/kit/kit_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using PickerRiders = QList<EligibleRiderChoice>;

// Tries the keys in the order given, so callers list the preferred one first. A key that is
// present but blank counts as missing: {"phone": " ", "phoneNumber": "0311"} with the keys phone,
// phoneNumber gives "0311". Empty when no key has text.
QString pickerFirstText(const bj::object &map, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        const bj::value *value = map.if_contains(key);
        const QString text = value ? jsonread::text(value).trimmed() : QString();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

QString pickerStatusLabel(const QString &status)
{
    QStringList parts = status.toLower().split(u'_');
    for (QString &part : parts) {
        // Two underscores in a row, or one at either end, give an empty part, which has no first
        // character to raise.
        if (!part.isEmpty())
            part[0] = part.at(0).toUpper();
    }
    return parts.join(u' ');
}

// Compares exact upper-case codes, so the caller must raise the status first, as fromMap() does.
// Codes not named here, "OFFLINE" among them, end in the subtle colour that is also the default of
// EligibleRiderChoice.
QRgb pickerStatusColor(const QString &status)
{
    if (status == u"AVAILABLE")
        return AppColors::success;
    static const QStringList busy = {QStringLiteral("ON_DELIVERY"), QStringLiteral("ASSIGNED"),
                                     QStringLiteral("ACCEPTED"), QStringLiteral("PICKED_UP"),
                                     QStringLiteral("DISPATCHED"), QStringLiteral("ON_ROUTE")};
    if (busy.contains(status))
        return RiderPickerTones::busy;
    if (status == u"ON_BREAK")
        return AppColors::textSecondary;
    if (status == u"CANCELLED" || status == u"FAILED")
        return AppColors::danger;
    return AppColors::textSubtle;
}

// Shapes for the shimmer while the first answer is awaited; never chosen.
const PickerRiders &pickerLoadingRiders()
{
    static const PickerRiders riders = [] {
        PickerRiders list;
        EligibleRiderChoice first;
        first.riderId = QStringLiteral("loading-eligible");
        first.fullName = QStringLiteral("Rider full name");
        first.phone = QStringLiteral("03111234567");
        first.statusLabel = QStringLiteral("Available");
        first.statusColor = AppColors::success;
        list.append(first);
        // One selectable rider and three unavailable ones make fillList() draw both groups, so the
        // shimmer has the outline of a typical answer. The first one passes selectable(); what
        // keeps it from being chosen is the loading flag, checked by the card and again by
        // select().
        for (int i = 0; i < 3; ++i) {
            EligibleRiderChoice other;
            other.riderId = QStringLiteral("loading-unavailable-%1").arg(i);
            other.fullName = QStringLiteral("Rider full name");
            other.phone = QStringLiteral("+923001234567");
            other.statusLabel = QStringLiteral("Offline");
            other.eligible = false;
            other.ineligibleReason = QStringLiteral("Rider is unavailable");
            list.append(other);
        }
        return list;
    }();
    return riders;
}

QLabel *pickerLabel(const QString &text, double size, int weight, QRgb color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Names, phones and reasons come from loaded data; plain text shows any markup in them
    // literally instead of letting QLabel detect and render it as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(QColor::fromRgba(color).name()));
    AppTypography::apply(label, size, weight);
    return label;
}

// The dialog header uses the active look; a card uses it for a selectable rider and the muted one
// otherwise.
QWidget *pickerBadge(bool active, QWidget *parent)
{
    const QColor accent = AppColors::accent();
    const QColor fill = active ? AppColors::over(accent, 0.09) : AppColors::of(AppColors::placeholderFill);
    const QColor glyph = active ? accent : QColor::fromRgba(AppColors::textMuted);
    auto *badge = new QLabel(parent);
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(LineIcons::icon(LineIcon::scooter, glyph, 20).pixmap(20, 20));
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(fill.name()));
    return badge;
}

// One rider; a click chooses it when the dialog allows.
class PickerRiderCard : public QFrame
{
public:
    // Two separate conditions are at work. The look (badge, border, arrow, reason) follows
    // rider.selectable(), while m_active, which governs the cursor and clicks, also needs loading
    // to be off. A placeholder can therefore look eligible and still ignore clicks.
    PickerRiderCard(const EligibleRiderChoice &rider, bool loading, std::function<void()> onTap, QWidget *parent)
        : QFrame(parent), m_onTap(std::move(onTap)), m_active(rider.selectable() && !loading)
    {
        setObjectName(QStringLiteral("rider-choice-") + rider.riderId);
        setAccessibleName(rider.fullName);
        if (m_active)
            setCursor(Qt::PointingHandCursor);
        const QColor border = rider.selectable() ? AppColors::over(AppColors::of(AppColors::success), 0.32) : AppColors::of(AppColors::borderLight);
        // The rule is tied to the card's object name because its labels are QFrames too; a bare or
        // type-wide rule would draw the border around them as well. The name must be set before
        // this line reads it.
        setStyleSheet(QStringLiteral("#%1 { background: white; border: 1px solid %2; border-radius: 16px; }")
                          .arg(objectName(), border.name()));
        m_row = new QHBoxLayout(this);
        m_row->setContentsMargins(12, 10, 12, 10);
        m_row->setSpacing(12);
        QWidget *badge = pickerBadge(rider.selectable(), this);
        badge->setObjectName(QStringLiteral("rider-choice-badge"));
        m_row->addWidget(badge, 0, Qt::AlignTop);
        m_lines = new QVBoxLayout;
        m_lines->setSpacing(2);
        QLabel *name = pickerLabel(rider.fullName, 14, 800, AppColors::textDark, this);
        name->setObjectName(QStringLiteral("rider-choice-name"));
        m_lines->addWidget(name);
        if (!rider.phone.isEmpty()) {
            QLabel *phone = pickerLabel(rider.phone, 12, 600, AppColors::textSecondary, this);
            phone->setObjectName(QStringLiteral("rider-choice-phone"));
            m_lines->addWidget(phone);
        }
        if (!rider.username.isEmpty()) {
            auto *user = pickerLabel(rider.username, 12, 600, AppColors::textMuted, this);
            user->setObjectName(QStringLiteral("rider-choice-username"));
            user->setWordWrap(false);
            m_lines->addWidget(user);
        }
        // A rider can be unselectable without a stated reason, for example when the id is missing,
        // so a general sentence fills in.
        if (!rider.selectable()) {
            const QString reason = rider.ineligibleReason.isEmpty() ? QStringLiteral("Not eligible for this order.")
                                                                    : rider.ineligibleReason;
            auto *why = pickerLabel(reason, 12, 600, AppColors::textMuted, this);
            why->setObjectName(QStringLiteral("rider-choice-reason"));
            m_lines->addWidget(why);
        }
        m_row->addLayout(m_lines, 1);
        m_pill = new StatusPill(rider.statusLabel, QColor::fromRgba(rider.statusColor), true, this);
        m_pill->setObjectName(QStringLiteral("rider-choice-status"));
        // The badge and the lines must already be in the row, since the pill goes in at index 2.
        // This wide placement is provisional: the first resize event decides by the real width.
        placePill(false);
        if (rider.selectable()) {
            auto *arrow = new QLabel(this);
            arrow->setObjectName(QStringLiteral("rider-choice-arrow"));
            arrow->setPixmap(AppGlyphs::icon(AppGlyph::chevronRight, AppColors::accent(), 18).pixmap(18, 18));
            m_row->addWidget(arrow, 0, Qt::AlignVCenter);
        }
    }

    // Narrow: the status pill stands below the lines instead of at the card's end.
    static bool isNarrow(int width) { return width < 440 || AppTypography::scaledTextSize(14) > 19; }

protected:
    // A release outside the card does nothing, so the user can back out of a press by dragging
    // away. The callback comes last because it can accept the dialog; the handler touches no
    // member of the card after it.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QFrame::mouseReleaseEvent(event);
        if (m_active && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

    // The choice between the two layouts is made again at each new width. At normal text size a
    // card 439 wide puts the pill below the lines and one 440 wide puts it in the row.
    void resizeEvent(QResizeEvent *event) override
    {
        QFrame::resizeEvent(event);
        placePill(isNarrow(width()));
    }

private:
    // Moves the one pill between the two layouts. An unchanged placement returns early, so
    // ordinary resizing doesn't disturb the layout.
    void placePill(bool narrow)
    {
        if (m_pillPlaced && m_pillBelow == narrow)
            return;
        // At most one of the two layouts holds the pill; removing it from the other has no effect,
        // so there is no need to ask which one it is in.
        m_lines->removeWidget(m_pill);
        m_row->removeWidget(m_pill);
        m_pillPlaced = true;
        m_pillBelow = narrow;
        if (narrow)
            m_lines->addWidget(m_pill, 0, Qt::AlignLeft);
        else // after the badge and the lines, before a selectable rider's arrow
            m_row->insertWidget(2, m_pill, 0, Qt::AlignVCenter);
    }

    std::function<void()> m_onTap;
    bool m_active;
    QHBoxLayout *m_row = nullptr;
    QVBoxLayout *m_lines = nullptr;
    StatusPill *m_pill = nullptr;
    // Means something only once m_pillPlaced is set. Without that second flag the constructor's
    // placePill(false) would match this initial value, return early and leave the pill in no
    // layout.
    bool m_pillBelow = false;
    bool m_pillPlaced = false;
};

// The key names the heading, and key plus "-count" names its number, so both can be found
// separately. The title takes the spare width and pushes the count to the far end.
QWidget *pickerHeading(AppGlyph glyph, QRgb color, const QString &title, qsizetype count, const QString &key,
                       QWidget *parent)
{
    auto *heading = new QWidget(parent);
    heading->setObjectName(key);
    auto *row = new QHBoxLayout(heading);
    row->setContentsMargins(2, 6, 2, 2);
    row->setSpacing(8);
    auto *icon = new QLabel(heading);
    icon->setPixmap(AppGlyphs::icon(glyph, QColor::fromRgba(color), 16).pixmap(16, 16));
    row->addWidget(icon);
    row->addWidget(pickerLabel(title, 13, 800, AppColors::textDark, heading), 1);
    auto *countLabel = pickerLabel(QString::number(count), 12, 700, AppColors::textMuted, heading);
    countLabel->setObjectName(key + QStringLiteral("-count"));
    row->addWidget(countLabel);
    return heading;
}

QWidget *pickerMessage(const QString &title, const QString &text, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("rider-picker-message"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 18, 16, 18);
    column->setSpacing(6);
    auto *icon = new QLabel(box);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(AppGlyphs::icon(AppGlyph::info, AppColors::of(AppColors::textSubtle), 30).pixmap(30, 30));
    column->addWidget(icon);
    auto *heading = pickerLabel(title, 14, 800, AppColors::textDark, box);
    heading->setObjectName(QStringLiteral("rider-picker-message-title"));
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    auto *body = pickerLabel(text, 12.5, 500, AppColors::textMuted, box);
    body->setObjectName(QStringLiteral("rider-picker-message-text"));
    body->setAlignment(Qt::AlignCenter);
    column->addWidget(body);
    return box;
}

// Keeps the last state handed over by the async body, plus the query, and draws the list from
// these alone. There are two ways to accept, select() and dispatchWithoutAssigning(); m_closing
// lets just the first of them through. The accessors for the outcome are meant to be read after
// acceptance.
class EligibleRiderPickerDialog : public AppDialog
{
public:
    EligibleRiderPickerDialog(EligibleRiderLoader loader, const QString &orderLabel, bool allowDispatch,
                              const std::optional<QString> &subtitle)
        : m_allowDispatch(allowDispatch)
    {
        setObjectName(QStringLiteral("eligible-rider-picker"));
        setBarrierDismissible(true);
        setMaxPanelWidth(620);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(22, 20, 22, 16);
        layout->setSpacing(12);

        auto *header = new QHBoxLayout;
        header->setSpacing(12);
        header->addWidget(pickerBadge(true, this), 0, Qt::AlignTop);
        auto *titles = new QVBoxLayout;
        titles->setSpacing(2);
        auto *title = pickerLabel(QStringLiteral("Assign a rider"), 18, 900, AppColors::textDark, this);
        title->setObjectName(QStringLiteral("eligible-rider-picker-title"));
        titles->addWidget(title);
        // A subtitle that is given wins even when it is an empty string, because the test is for
        // presence. Otherwise an order label of "#12" gives "Choose a rider for order #12."
        QString subtitleText;
        if (subtitle)
            subtitleText = *subtitle;
        else if (!orderLabel.isEmpty())
            subtitleText = QStringLiteral("Choose a rider for order ") + orderLabel + u'.';
        else
            subtitleText = QStringLiteral("Choose an eligible rider for this delivery.");
        auto *sub = pickerLabel(subtitleText, 13, 500, AppColors::textMuted, this);
        sub->setObjectName(QStringLiteral("eligible-rider-picker-subtitle"));
        titles->addWidget(sub);
        header->addLayout(titles, 1);
        auto *close = new AppIconButton(AppGlyph::close, QColor::fromRgba(AppColors::textMuted),
                                        QStringLiteral("Close rider picker"), 20, this);
        close->setObjectName(QStringLiteral("rider-picker-close"));
        close->setOnPressed([this] { reject(); });
        header->addWidget(close, 0, Qt::AlignTop);
        layout->addLayout(header);

        // The search field must exist before m_data is made, because build(), the builder passed
        // to it, enables and disables this field.
        m_search = new QLineEdit(this);
        m_search->setObjectName(QStringLiteral("rider-picker-search"));
        m_search->setPlaceholderText(QStringLiteral("Search riders"));
        m_search->setAccessibleName(QStringLiteral("Search riders"));
        m_search->setClearButtonEnabled(true);
        connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) { filter(text); });
        // Return just ends the typing; it picks no rider, not even when a single match is left.
        connect(m_search, &QLineEdit::returnPressed, m_search, [this] { m_search->clearFocus(); });
        layout->addWidget(m_search);

        m_scroll = new QScrollArea(this);
        m_scroll->setObjectName(QStringLiteral("rider-picker-list"));
        // Makes the list body follow the viewport's width, which lets long labels wrap and gives
        // the cards the resize events that place their status pill.
        m_scroll->setWidgetResizable(true);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setStyleSheet(QStringLiteral("QScrollArea, #rider-picker-list-body { background: %1; }").arg(AppColors::css(AppColors::pageBackground)));
        // Created without a parent because setWidget() below hands it to the scroll area, which
        // then owns it.
        auto *holder = new QWidget;
        holder->setObjectName(QStringLiteral("rider-picker-list-body"));
        auto *holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(10, 10, 10, 10);
        m_data = new DeliveryAsyncData<PickerRiders>(
            std::move(loader), PickerRiders(),
            [this](const PickerRiders &riders, bool loading, bool failed, std::function<void()> retry) {
                return build(riders, loading, failed, std::move(retry));
            },
            holder);
        holderLayout->addWidget(m_data);
        // Takes up the spare height, so a short list stays at the top instead of being spread over
        // the viewport.
        holderLayout->addStretch(1);
        m_scroll->setWidget(holder);
        layout->addWidget(m_scroll, 1);

        auto *footer = new QHBoxLayout;
        auto *info = new QLabel(this);
        info->setPixmap(AppGlyphs::icon(AppGlyph::info, QColor::fromRgba(AppColors::textMuted), 16).pixmap(16, 16));
        footer->addWidget(info);
        footer->addWidget(
            pickerLabel(QStringLiteral("Only eligible riders can be assigned."), 12, 600, AppColors::textMuted, this), 1);
        auto *cancel = new AppTextButton(QStringLiteral("Cancel"), this);
        cancel->setObjectName(QStringLiteral("eligible-rider-picker-cancel"));
        cancel->setOnPressed([this] { reject(); });
        footer->addWidget(cancel);
        layout->addLayout(footer);
        // Without permission the button isn't created at all; dispatchWithoutAssigning() tests the
        // same flag again.
        if (allowDispatch) {
            auto *dispatch = new AppOutlinedButton(QStringLiteral("Dispatch without assigning"), this);
            dispatch->setObjectName(QStringLiteral("eligible-rider-picker-dispatch"));
            dispatch->setOnPressed([this] { dispatchWithoutAssigning(); });
            layout->addWidget(dispatch);
        }
    }

    // False after a rider was chosen and also after a cancel, so it tells the two accepted
    // outcomes apart but not acceptance from rejection.
    bool dispatchOnly() const { return m_dispatchOnly; }
    QString chosenRiderId() const { return m_chosen; }

private:
    // The builder of the async body: remembers the state so that a new query can redraw the list.
    QWidget *build(const PickerRiders &riders, bool loading, bool failed, std::function<void()> retry)
    {
        m_riders = riders;
        m_loading = loading;
        m_failed = failed;
        m_retry = std::move(retry);
        // There is nothing to search until a load has succeeded. The query itself is kept in
        // m_query and applies again to the list that a retry brings.
        m_search->setEnabled(!loading && !failed);
        // Returned without a parent for the async body to place. m_listHost is a QPointer and so
        // merely observes it, turning null once the widget is destroyed.
        m_listHost = new QWidget;
        m_listHost->setObjectName(QStringLiteral("rider-picker-groups"));
        kitColumnLayout(m_listHost, 8);
        fillList();
        return m_listHost;
    }

    // Rebuilds the whole list from the stored state. Called by build() for a new state and by
    // filter() for a new query; it starts no load itself.
    void fillList()
    {
        // A query can arrive when no list body exists, before the first build or after the old
        // body was destroyed. The query is already stored by then, and the next build() applies
        // it.
        if (!m_listHost)
            return;
        auto *column = static_cast<QVBoxLayout *>(m_listHost->layout());
        // Deleting a layout item doesn't delete its widget, so both are dealt with here.
        // deleteLater() waits for the event loop, and without hide() the old list could stay
        // visible beside the new one until then.
        while (QLayoutItem *item = column->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        // Tested before anything else, since a failed load may leave no riders and would otherwise
        // read as "No riders found".
        if (m_failed) {
            column->addWidget(new DeliveryLoadError(m_retry, m_listHost));
            return;
        }
        // Placeholders stand in only while there is nothing real to show; a reload that still has
        // riders keeps them under the shimmer. The query is dropped for placeholders, because
        // otherwise it could filter the made-up names away.
        const bool placeholders = m_loading && m_riders.isEmpty();
        const PickerRiders &working = placeholders ? pickerLoadingRiders() : m_riders;
        const QString query = placeholders ? QString() : m_query;
        // The name goes in as one list of keys, phone and username as a second. A further
        // searchable field has to be added to one of these two.
        FuzzySearch search(query);
        const PickerRiders ranked = search.rank<EligibleRiderChoice>(
            working, [](const EligibleRiderChoice &r) { return QStringList{r.fullName}; },
            [](const EligibleRiderChoice &r) { return QStringList{r.phone, r.username}; });
        PickerRiders selectable;
        PickerRiders others;
        // Splits the ranked list without reordering it: A (eligible), B (not), C (eligible)
        // becomes A, C and B, so the rank still holds within each group.
        for (const EligibleRiderChoice &rider : ranked)
            (rider.selectable() ? selectable : others).append(rider);
        // Counted over the unfiltered riders, to tell "none is eligible" from "the query hides the
        // eligible ones". With five riders, two of them eligible, and a query that matches one
        // unavailable rider, selectable is empty but this total is 2, so the "No eligible riders
        // right now" message stays away.
        const auto selectableTotal = std::count_if(working.begin(), working.end(),
                                                   [](const EligibleRiderChoice &r) { return r.selectable(); });

        auto *groups = new QWidget(m_listHost);
        auto *inner = kitColumnLayout(groups, 8);
        if (selectable.isEmpty() && others.isEmpty()) {
            if (query.isEmpty())
                inner->addWidget(pickerMessage(QStringLiteral("No riders found"),
                                               QStringLiteral("There are no riders for this branch yet."), groups));
            else
                inner->addWidget(pickerMessage(QStringLiteral("No matching riders"),
                                               QStringLiteral("Try a different name, username, or phone number."),
                                               groups));
        } else {
            if (!selectable.isEmpty()) {
                // The number in the heading is the size of the filtered group, so it shrinks as
                // the user types.
                inner->addWidget(pickerHeading(AppGlyph::check, AppColors::successInk, QStringLiteral("Eligible riders"),
                                               selectable.size(), QStringLiteral("rider-picker-eligible"), groups));
                for (const EligibleRiderChoice &rider : std::as_const(selectable))
                    inner->addWidget(card(rider, groups));
            } else if (selectableTotal == 0) {
                inner->addWidget(pickerMessage(QStringLiteral("No eligible riders right now"),
                                               QStringLiteral("Check the reasons below before assigning this order."),
                                               groups));
            }
            if (!others.isEmpty()) {
                if (!selectable.isEmpty())
                    inner->addSpacing(10);
                inner->addWidget(pickerHeading(AppGlyph::info, AppColors::textMuted, QStringLiteral("Unavailable"),
                                               others.size(), QStringLiteral("rider-picker-unavailable"), groups));
                for (const EligibleRiderChoice &rider : std::as_const(others))
                    inner->addWidget(card(rider, groups));
            }
        }
        // The groups are wrapped whether loading or not; m_loading is what tells the wrapper which
        // of the two it is.
        column->addWidget(new DeliverySkeleton(groups, m_loading, true, m_listHost));
    }

    QWidget *card(const EligibleRiderChoice &rider, QWidget *parent)
    {
        // The callback holds a copy of the id. The rider reference points into a list local to
        // fillList(), which is gone by the time of a click.
        const QString id = rider.riderId;
        return new PickerRiderCard(
            rider, m_loading, [this, id] { select(id); }, parent);
    }

    // Works on the riders already loaded. The query is normalized first, so "  Ali " is searched
    // as "ali", and a field with nothing but spaces counts as no query.
    void filter(const QString &text)
    {
        m_query = text.trimmed().toLower();
        fillList();
        // The best matches stand at the top of their group; a position kept from the longer list
        // could leave them out of view.
        m_scroll->verticalScrollBar()->setValue(0);
    }

    // Looks the id up in the current riders instead of relying on what the card was built from, so
    // an id that has gone or is no longer selectable is ignored. Should two riders share an id,
    // the first one decides.
    void select(const QString &riderId)
    {
        if (m_loading || m_failed || m_closing)
            return;
        const auto it = std::find_if(m_riders.begin(), m_riders.end(),
                                     [&](const EligibleRiderChoice &r) { return r.riderId == riderId; });
        if (it == m_riders.end() || !it->selectable())
            return;
        // Both members are set before accept(), because accepting is what leads the awaiting
        // coroutine to read the choice. m_closing isn't reset, so a second click during the close
        // can't replace it.
        m_closing = true;
        m_chosen = riderId;
        accept();
    }

    // Unlike select(), this doesn't look at the loading or failed state, so an order can be
    // dispatched even when the riders could not be loaded. m_chosen stays empty.
    void dispatchWithoutAssigning()
    {
        if (!m_allowDispatch || m_closing)
            return;
        m_closing = true;
        m_dispatchOnly = true;
        accept();
    }

    bool m_allowDispatch;
    QLineEdit *m_search = nullptr;
    QScrollArea *m_scroll = nullptr;
    DeliveryAsyncData<PickerRiders> *m_data = nullptr;
    // The body built last, owned elsewhere; test it for null before use.
    QPointer<QWidget> m_listHost;
    PickerRiders m_riders;
    bool m_loading = true;
    bool m_failed = false;
    // Kept because fillList() makes the error panel, and it may run again after build() has
    // returned.
    std::function<void()> m_retry;
    // Trimmed and in lower case, as filter() leaves it.
    QString m_query;
    bool m_closing = false;
    bool m_dispatchOnly = false;
    QString m_chosen;
};

} // namespace

// Tolerates missing fields by using defaults. A missing id stays empty, which makes selectable()
// false, so such a row is listed but can't be chosen.
EligibleRiderChoice EligibleRiderChoice::fromMap(const bj::object &map)
{
    EligibleRiderChoice choice;
    choice.riderId = pickerFirstText(map, {"riderId", "id"});
    choice.fullName = pickerFirstText(map, {"fullName", "name", "phone"});
    if (choice.fullName.isEmpty())
        choice.fullName = QStringLiteral("Rider");
    choice.phone = pickerFirstText(map, {"phone", "phoneNumber"});
    choice.username = RiderAccountForm::usernameFrom(map);
    // Several field names may carry a status, and the first with text wins, so a rider's
    // availability goes before the state of an assignment. With none of them the rider counts as
    // offline.
    QString status = pickerFirstText(map, {"availabilityStatus", "riderStatus", "status", "assignmentStatus"});
    if (status.isEmpty())
        status = QStringLiteral("OFFLINE");
    // Must come before the colour lookup, which matches upper-case codes: "on_break" becomes
    // "ON_BREAK", gets the secondary text colour and reads "On Break".
    status = status.toUpper();
    choice.statusLabel = pickerStatusLabel(status);
    choice.statusColor = pickerStatusColor(status);
    const bj::value *eligible = map.if_contains("eligible");
    // A missing or null flag keeps the default of true. Once a value is there, it has to read
    // true, 1 or yes, in any case: "Yes" is eligible, "y" and "0" are not.
    if (eligible && !eligible->is_null()) {
        const QString text = jsonread::text(eligible).trimmed().toLower();
        choice.eligible = text == u"true" || text == u"1" || text == u"yes";
    }
    choice.ineligibleReason = pickerFirstText(map, {"ineligibleReason"});
    return choice;
}

// The loader and the texts are taken by value, so the coroutine owns them for as long as it is
// suspended. The context pointer is used only before the wait, so the widget may go away while the
// dialog is open.
QCoro::Task<std::optional<RiderPickerResult>> showEligibleRiderPicker(QWidget *context, EligibleRiderLoader loader,
                                                                      QString orderLabel,
                                                                      bool allowDispatchWithoutAssigning,
                                                                      std::optional<QString> subtitle)
{
    auto *dialog = new EligibleRiderPickerDialog(std::move(loader), orderLabel, allowDispatchWithoutAssigning, subtitle);
    // The dialog may be destroyed before the coroutine resumes, so after the wait it is reached
    // through this guard and not through the raw pointer.
    QPointer<EligibleRiderPickerDialog> guard(dialog);
    QCoro::Task<std::optional<int>> finishing = kitDialogResult(dialog, context ? AppNavigator::of(context) : nullptr);
    const std::optional<int> result = co_await std::move(finishing);
    // An empty result also compares unequal to Accepted, so a dialog that gave no result ends here
    // together with a cancelled one.
    if (result != AppDialog::Accepted || !guard)
        co_return std::nullopt;
    // The inner optional is empty here but the outer one is set. Callers must test the outer one
    // first, or a dispatch without a rider looks like a cancel.
    if (guard->dispatchOnly())
        co_return RiderPickerResult{std::nullopt};
    co_return RiderPickerResult{guard->chosenRiderId()};
}
