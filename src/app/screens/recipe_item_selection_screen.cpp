/*
 * Lets the user pick one menu item from a searchable list with category chips and hands it back to
 * the awaiting caller as a JSON object. The picker model holds the items, the query and the
 * selected category; on its change signal refresh() updates the chips, resets the row model and
 * switches between the list and the empty message. The row model supplies the count, kinds and
 * spoken text, while the delegate paints straight from the picker's rows using its own caches. A
 * click or Enter leads to chooseRow(), which leaves the route with the item as JSON text for
 * choose() to parse.
 */
#include "screens/recipe_item_selection_screen.h"

#include "navigation/app_navigator.h"
#include "screen_models/recipe_editor/recipe_item_picker_model.h"
#include "screens/edit_menu/menu_item_tile.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/app_back_button.h"
#include "widgets/app_header_bar.h"
#include "widgets/kit/kit_page_title.h"
#include "widgets/app_nav.h"
#include "widgets/centered_tab_strip.h"
#include "screens/inventory/inventory_subpage_loading_skeleton.h"
#include "screens/inventory/inventory_view_kit.h"
#include "widgets/line_icons.h"
#include "widgets/menu_subcategory_heading.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_leave_route.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QAction>
#include <QBoxLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>

namespace {

// Carries a row's kind as an int, so that sizeHint() can pick a height through the index alone.
enum RecipePickerRole {
    recipePickerKindRole = Qt::UserRole,
};

// paint() places its shapes with fixed offsets inside these heights. In a section the badge runs
// from 14 to 38 of 46, so a smaller value would cut into it.
constexpr int kRecipePickerSectionHeight = 46;
constexpr int kRecipePickerHeadingHeight = 38;
// cardBackground() adds this border around the card and paint() shifts the pixmap back by the same
// amount, so both must use the one constant.
constexpr int kRecipePickerCardMargin = 2;

QString recipePickerItemsText(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
}

// Its clicks choose the card under the pointer; headers do nothing.
class RecipePickerListView : public QListView
{
public:
    // Receives the row number whatever the row's kind; chooseRow() is what drops the headers. May
    // be left unset.
    std::function<void(int)> onChoose;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The row is the one under the pointer at release. Below the last row indexAt() gives an
        // invalid index and nothing is chosen.
        const QModelIndex index = indexAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && index.isValid() && onChoose)
            onChoose(index.row());
        // The base handler runs after the choice, so onChoose must not delete this view before
        // returning.
        QListView::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Return and the keypad's Enter are separate keys in Qt. The event stops here when a row
        // is chosen; without a current row it goes on to the base class.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid() && onChoose) {
            onChoose(currentIndex().row());
            return;
        }
        QListView::keyPressEvent(event);
    }
};

// `textWidth` is the text's advance; `elide` cuts a text to a width.
template<class Elide>
void recipePickerPill(QPainter *p, QPointF &at, const QString &text, const QIcon &icon, double maxRight, int textWidth, Elide elide)
{
    // The text gets the width minus 34 (26 before it, 8 after), so 40 leaves 6 spare. A text of 60
    // makes a pill of 100; with only 70 left before maxRight the pill is 70 and the text is cut to
    // 36. Below 40 nothing is drawn and `at` stays put.
    const double width = std::min<double>(textWidth + 40, maxRight - at.x());
    if (width < 40)
        return;
    const QRectF pill(at.x(), at.y(), width, 24);
    p->setPen(Qt::NoPen);
    p->setBrush(QColor::fromRgba(AppColors::placeholderFill));
    p->drawRoundedRect(pill, 12, 12);
    icon.paint(p, QRect(int(pill.left()) + 8, int(pill.top()) + 5, 14, 14));
    p->setPen(QColor::fromRgba(AppColors::textSecondary));
    // 26 is the icon's inset of 8, its width of 14 and a gap of 4.
    p->drawText(pill.adjusted(26, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, elide(text, int(pill.width() - 34)));
    // Moves the caller's point past this pill and a gap of 6, which is how pills line up without
    // the caller measuring them.
    at.rx() += width + 6;
}

// Stands in for the category pill while the row is pending. It moves `at` by its width of 92 plus
// the same gap of 6, so the type pill can follow it as usual.
void recipePickerPendingPill(QPainter *p, QPointF &at)
{
    p->setPen(Qt::NoPen);
    p->setBrush(AppColors::of(AppColors::borderLight));
    p->drawRoundedRect(QRectF(at.x(), at.y(), 92, 24), 12, 12);
    at.rx() += 98;
}

} // namespace

// ---- rows -------------------------------------------------------------------------------

RecipePickerListModel::RecipePickerListModel(RecipeItemPickerModel *picker, QObject *parent)
    : QAbstractListModel(parent), m_picker(picker)
{
    reload();
}

// Takes a snapshot of the row count inside a full reset, so the view sees the count change only
// between the begin and end calls. The reset also drops the view's current index and selection.
void RecipePickerListModel::reload()
{
    beginResetModel();
    m_count = int(m_picker->rows().size());
    endResetModel();
}

int RecipePickerListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children. The count is the snapshot and not the picker's live
    // size, since a view must not see it change outside a reset.
    return parent.isValid() ? 0 : m_count;
}

QVariant RecipePickerListModel::data(const QModelIndex &index, int role) const
{
    // The picker's rows may already have shrunk while the view still works with the count from the
    // last reload(), so the row is checked against the live list.
    if (!index.isValid() || index.row() >= m_picker->rows().size())
        return {};
    const RecipeItemPickerModel::Row &row = m_picker->rows().at(index.row());
    if (role == recipePickerKindRole)
        return int(row.kind);
    // paint() doesn't use this text; it is for other readers of the model, such as assistive
    // tools. A section reads like "Drinks, 3 items", and a pending one says "Loading category" in
    // place of its title.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (row.kind) {
        case RecipeItemPickerModel::Row::Kind::section:
            return QString((row.pending ? QStringLiteral("Loading category") : row.title) + QStringLiteral(", ")
                           + recipePickerItemsText(row.count));
        case RecipeItemPickerModel::Row::Kind::subheading:
            return QString(row.title + QStringLiteral(", ") + MenuSubcategoryHeading::countText(row.count));
        case RecipeItemPickerModel::Row::Kind::item: {
            // row.item is an index into the picker's items(), not a row number in this list.
            const bj::object &item = m_picker->items().at(row.item);
            QString name = jsonread::text(item.if_contains("name")).trimmed();
            if (name.isEmpty())
                name = jsonread::text(item.if_contains("title")).trimmed();
            return QString((name.isEmpty() ? QStringLiteral("Menu item") : name) + QStringLiteral(", ")
                           + m_picker->categoryLabel(row.item));
        }
        }
    }
    return {};
}

// ---- delegate ---------------------------------------------------------------------------

RecipePickerDelegate::RecipePickerDelegate(RecipeItemPickerModel *picker, bool phone, QObject *parent)
    : QStyledItemDelegate(parent), m_picker(picker), m_phone(phone), m_images(new MenuImageLoader(this))
{
}

namespace {
// Past this many entries a cache starts over (the window was resized many times, say).
constexpr qsizetype kRecipePickerCacheLimit = 4096;

// Call it right before an insert: clearing invalidates iterators into the cache, so callers go on
// with the one insert() returns. The whole cache goes at once, with no tracking of which entries
// are still in use.
template<class V>
void recipePickerTrim(QHash<QString, V> &cache)
{
    if (cache.size() >= kRecipePickerCacheLimit)
        cache.clear();
}
} // namespace

// The colour is in the key, so a changed accent gets a new icon and not the old one. The pixel
// ratio is there for the same reason, though it isn't passed on to LineIcons.
QIcon RecipePickerDelegate::icon(LineIcon icon, const QColor &color, int size) const
{
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(int(icon)).arg(color.rgba()).arg(size).arg(dpr);
    auto found = m_icons.constFind(key);
    if (found == m_icons.cend()) {
        recipePickerTrim(m_icons);
        found = m_icons.insert(key, LineIcons::icon(icon, color, size));
    }
    return *found;
}

// The free text comes last in the key, so a slash inside it can't be taken for a separator. The
// cache is shared with descriptionLines(), whose keys have "lines" where these have the width.
QString RecipePickerDelegate::elided(const QString &text, const QFont &font, int width) const
{
    const QString key = font.key() + u'/' + QString::number(width) + u'/' + text;
    auto found = m_texts.constFind(key);
    if (found == m_texts.cend()) {
        recipePickerTrim(m_texts);
        found = m_texts.insert(key, QFontMetrics(font).elidedText(text, Qt::ElideRight, width));
    }
    return *found;
}

// Badges and pills are sized from their text on each repaint, so the measured widths are kept. The
// result doesn't depend on the space available, hence no width in the key.
int RecipePickerDelegate::advance(const QString &text, const QFont &font) const
{
    const QString key = font.key() + u'/' + text;
    auto found = m_advances.constFind(key);
    if (found == m_advances.cend()) {
        recipePickerTrim(m_advances);
        found = m_advances.insert(key, QFontMetrics(font).horizontalAdvance(text));
    }
    return *found;
}

// Returns the description with newlines at the breaks, ready for drawText(). The width is part of
// the key, so a resized list wraps again.
QString RecipePickerDelegate::descriptionLines(const QString &description, const QFont &font, double width, int lines) const
{
    // The description is appended after the arg() calls, so a percent sign in it can't be read as
    // a placeholder.
    const QString key = font.key() + QStringLiteral("/lines/%1/%2/").arg(width).arg(lines) + description;
    const auto found = m_texts.constFind(key);
    if (found != m_texts.cend())
        return *found;
    // Cut to the lines that fit, the last one with an ellipsis.
    const QFontMetrics dm(font);
    QString shown;
    // Line breaks and runs of spaces become single spaces, so only the width decides where a line
    // ends.
    QString rest = description.simplified();
    for (int line = 0; line < lines && !rest.isEmpty(); ++line) {
        int take = rest.size();
        // Starts with the whole rest and backs up one space at a time until it fits; without an
        // earlier space it drops single characters. "spicy tomato soup" is 17 long: if that is too
        // wide, take becomes 12, the last space, and "spicy tomato" is tried. Even if take falls
        // to 0, the outer loop still ends after `lines` rounds.
        while (take > 0 && dm.horizontalAdvance(rest.left(take)) > width)
            take = rest.lastIndexOf(u' ', take - 1) > 0 ? int(rest.lastIndexOf(u' ', take - 1)) : take - 1;
        // The last line is elided from the whole rest and not from the piece cut at a word, so the
        // ellipsis comes as far right as the width allows. A rest that fits entirely gets none.
        if (line == lines - 1 && take < rest.size()) {
            shown += dm.elidedText(rest, Qt::ElideRight, int(width));
            rest.clear();
            break;
        }
        shown += rest.left(take) + u'\n';
        rest = rest.mid(take).trimmed();
    }
    // Removes the newline left after the final line.
    shown = shown.trimmed();
    recipePickerTrim(m_texts);
    m_texts.insert(key, shown);
    return shown;
}

// Draws a card's fill and outline once per size, state, colours and pixel ratio. The colours are
// in the key by value, so a new accent makes a new pixmap; `focused` is there as well because it
// changes the outline's thickness.
QPixmap RecipePickerDelegate::cardBackground(const QSizeF &size, bool hovered, bool focused, qreal dpr) const
{
    const QColor border = focused ? AppColors::accent() : QColor::fromRgba(AppColors::borderLight);
    const QColor fill = hovered ? AppColors::of(RecipeTones::rowHover) : QColor(Qt::white);
    const QString key = QStringLiteral("%1x%2/%3/%4/%5/%6").arg(size.width()).arg(size.height()).arg(border.rgba()).arg(fill.rgba()).arg(int(focused)).arg(dpr);
    auto found = m_cards.constFind(key);
    if (found != m_cards.cend())
        return *found;
    // A margin keeps the outline off the pixmap's edge, where the stroker would cut it.
    const QSizeF padded = size + QSizeF(2 * kRecipePickerCardMargin, 2 * kRecipePickerCardMargin);
    // The pixmap is sized in device pixels: a 400 by 100 card at ratio 2 gives 404 by 104 with the
    // margins, thus 808 by 208. Setting the ratio afterwards lets the drawing below use logical
    // units.
    QPixmap pixmap((padded * dpr).toSize());
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card(QPointF(kRecipePickerCardMargin, kRecipePickerCardMargin), size);
    p.setPen(QPen(border, focused ? 1.5 : 1));
    p.setBrush(fill);
    // A stroke is centred on its path, so the inset of 0.5 keeps the outline of 1 inside the card.
    // The focused one of 1.5 reaches 0.25 into the margin.
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    // Painting has to end before the pixmap is copied into the cache and returned.
    p.end();
    // Only a few sizes are ever in use at once (one per card width and state).
    if (m_cards.size() >= 16)
        m_cards.clear();
    m_cards.insert(key, pixmap);
    return pixmap;
}

QSize RecipePickerDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    switch (RecipeItemPickerModel::Row::Kind(index.data(recipePickerKindRole).toInt())) {
    case RecipeItemPickerModel::Row::Kind::section:
        return QSize(option.rect.width(), kRecipePickerSectionHeight);
    case RecipeItemPickerModel::Row::Kind::subheading:
        return QSize(option.rect.width(), kRecipePickerHeadingHeight);
    case RecipeItemPickerModel::Row::Kind::item:
        break;
    }
    // The card takes 8 less than the row, which leaves 12 above and below the picture: 124 - 8 -
    // 92 = 24 on a phone, 108 - 8 - 76 = 24 otherwise. Change these together with `edge` in
    // paint().
    return QSize(option.rect.width(), m_phone ? 124 : 108);
}

// Reads the row from the picker and not through index.data(), so it needs the same check against
// the live row count as the row model. The offsets below rely on the heights given by sizeHint().
void RecipePickerDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.row() >= m_picker->rows().size())
        return;
    const RecipeItemPickerModel::Row &row = m_picker->rows().at(index.row());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    if (row.kind == RecipeItemPickerModel::Row::Kind::section) {
        const QRectF bar(r.left() + 4, r.top() + 16, 4, 20);
        p->setPen(Qt::NoPen);
        p->setBrush(AppColors::brandYellow());
        p->drawRoundedRect(bar, 2, 2);
        const QString badge = recipePickerItemsText(row.count);
        const QFont badgeFont = AppTypography::font(11, 800);
        // Measured before the title is placed, because the title gets what the badge leaves.
        const int badgeWidth = advance(badge, badgeFont) + 20;
        // In a row 400 wide with a badge of 70, the title starts at 18, is 290 wide and ends at
        // 308; the badge starts at 325. A long title is therefore elided before it reaches the
        // badge.
        const QRectF title(bar.right() + 10, r.top() + 12, r.width() - badgeWidth - 40, 28);
        // Until the category is known a grey bar takes the title's place; the count is drawn in
        // both cases.
        if (row.pending) {
            p->setBrush(AppColors::of(AppColors::borderLight));
            p->drawRoundedRect(QRectF(title.left(), title.center().y() - 7, 140, 14), 7, 7);
        } else {
            const QFont font = AppTypography::font(16, 900);
            p->setFont(font);
            p->setPen(QColor::fromRgba(AppColors::textDark));
            p->drawText(title, Qt::AlignVCenter | Qt::AlignLeft, elided(row.title, font, int(title.width())));
        }
        const QRectF pill(r.right() - 4 - badgeWidth, r.top() + 14, badgeWidth, 24);
        p->setPen(Qt::NoPen);
        p->setBrush(AppColors::over(AppColors::brandYellow(), 0.18));
        p->drawRoundedRect(pill, 12, 12);
        p->setFont(badgeFont);
        p->setPen(QColor::fromRgba(AppColors::textDark));
        p->drawText(pill, Qt::AlignCenter, badge);
    } else if (row.kind == RecipeItemPickerModel::Row::Kind::subheading) {
        // As MenuSubcategoryHeading lays it out.
        const QFont nameFont = AppTypography::font(14, 800);
        const QFont countFont = AppTypography::font(12, 600);
        const QString count = MenuSubcategoryHeading::countText(row.count);
        const int countWidth = advance(count, countFont);
        const QRect body = r.adjusted(8, 8, -8, -2);
        icon(LineIcon::tree, AppColors::accent(), 16).paint(p, QRect(body.left(), body.center().y() - 8, 16, 16));
        p->setFont(nameFont);
        p->setPen(QColor::fromRgba(AppColors::textDark));
        // The name starts after the icon's 16 and a gap of 8. The 36 taken off the width is those
        // 24 plus a gap of 12 before the count, which is aligned right in the same body.
        const QRect name(body.left() + 24, body.top(), body.width() - 36 - countWidth, body.height());
        p->drawText(name, Qt::AlignVCenter | Qt::AlignLeft, elided(row.title, nameFont, name.width()));
        p->setFont(countFont);
        p->setPen(QColor::fromRgba(AppColors::textMuted));
        p->drawText(body, Qt::AlignVCenter | Qt::AlignRight, count);
    } else {
        const bj::object &item = m_picker->items().at(row.item);
        // The 2 at each side is just enough for the pixmap's margin, and the 4 above and below
        // puts 8 between neighbouring cards.
        const QRectF card = QRectF(r).adjusted(2, 4, -2, -4);
        const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
        // A selected row gets the focus outline too, so the mark stays when the list loses
        // keyboard focus.
        const bool focused = option.state.testFlag(QStyle::State_HasFocus) || option.state.testFlag(QStyle::State_Selected);
        // The card's rounded outline is costly to stroke, and every card of a width looks the same.
        p->drawPixmap(card.topLeft() - QPointF(kRecipePickerCardMargin, kRecipePickerCardMargin), cardBackground(card.size(), hovered, focused, p->device()->devicePixelRatioF()));

        const int edge = m_phone ? 92 : 76;
        const QRectF picture(card.left() + 12, card.center().y() - edge / 2.0, edge, edge);
        // A blank imageUrl counts as missing and storagePath is tried next. The version likewise
        // falls back from imageUpdatedAt to updatedAt.
        QString url = jsonread::text(item.if_contains("imageUrl")).trimmed();
        if (url.isEmpty())
            url = jsonread::text(item.if_contains("storagePath")).trimmed();
        QString version = jsonread::text(item.if_contains("imageUpdatedAt"));
        if (version.isEmpty())
            version = jsonread::text(item.if_contains("updatedAt"));
        QPainterPath clip;
        clip.addRoundedRect(picture, 12, 12);
        QImage image;
        // Starts as failed so that an item without an address shows the cutlery icon and makes no
        // request. Otherwise the size asked for is in device pixels: an edge of 76 at ratio 1.5
        // asks for 114.
        MenuImageLoader::State state = MenuImageLoader::State::failed;
        if (!url.isEmpty())
            state = m_images->request(url, version, int(std::ceil(edge * p->device()->devicePixelRatioF())), &image);
        // A save of its own, so the rounded clip ends with the picture and doesn't cut off the
        // texts and pills.
        p->save();
        p->setClipPath(clip);
        if (state == MenuImageLoader::State::loaded && !image.isNull()) {
            // Cropped to fill the square.
            const QSizeF source = image.size();
            // The largest centred square is used: from a 400 by 300 image it takes 300 by 300,
            // starting 50 from the left.
            const double side = std::min(source.width(), source.height());
            p->drawImage(picture, image, QRectF((source.width() - side) / 2, (source.height() - side) / 2, side, side));
        } else {
            // While loading there is only a plain fill; the icon appears once there is no picture
            // to wait for.
            p->fillRect(picture, QColor::fromRgba(state == MenuImageLoader::State::loading ? AppColors::borderLight : AppColors::placeholderFill));
            if (state != MenuImageLoader::State::loading)
                icon(LineIcon::cutlery, AppColors::of(AppColors::textSubtle), 26)
                    .paint(p, QRect(int(picture.center().x()) - 13, int(picture.center().y()) - 13, 26, 26));
        }
        p->restore();

        const double left = picture.right() + 14;
        // Keeps 40 free for the chevron, which is 20 wide with 8 before it and 12 after it.
        const double right = card.right() - 40;
        const QFont nameFont = AppTypography::font(15, 800);
        const QFont descriptionFont = AppTypography::font(12, 500);
        QString name = jsonread::text(item.if_contains("name")).trimmed();
        if (name.isEmpty())
            name = jsonread::text(item.if_contains("title")).trimmed();
        if (name.isEmpty())
            name = QStringLiteral("Menu item");
        p->setFont(nameFont);
        p->setPen(QColor::fromRgba(AppColors::textDark));
        const QRectF nameRect(left, card.top() + 10, right - left, 22);
        p->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft, elided(name, nameFont, int(nameRect.width())));
        QString description = RecipeItemPickerModel::descriptionOf(item);
        p->setFont(descriptionFont);
        p->setPen(QColor::fromRgba(AppColors::textMuted));
        const int lines = m_phone ? 4 : 2;
        const QFontMetrics dm(descriptionFont);
        const QRectF descriptionRect(left, nameRect.bottom() + 2, right - left, std::min(lines, 2) * dm.lineSpacing());
        if (description.isEmpty())
            description = QStringLiteral("No description");
        // No word wrap flag is given: the breaks are exactly the newlines set by
        // descriptionLines().
        p->drawText(descriptionRect, Qt::AlignTop | Qt::AlignLeft,
                    descriptionLines(description, descriptionFont, descriptionRect.width(), std::min(lines, 2)));

        // Pills are 24 high, so this leaves 10 below them. The category comes first and the type
        // gets what remains, or isn't drawn when less than 40 is left.
        QPointF at(left, card.bottom() - 34);
        const QFont pillFont = AppTypography::font(11, 700);
        const auto elidePill = [this, &pillFont](const QString &text, int width) { return elided(text, pillFont, width); };
        const QColor pillIconColor = QColor::fromRgba(AppColors::textSecondary);
        // recipePickerPill() sets pen and brush but not the font, so the font measured with
        // advance() must be set here.
        p->setFont(pillFont);
        if (row.pending) {
            recipePickerPendingPill(p, at);
        } else {
            const QString label = m_picker->categoryLabel(row.item);
            recipePickerPill(p, at, label, icon(LineIcon::category, pillIconColor, 14), right, advance(label, pillFont), elidePill);
        }
        const QString type = RecipeItemPickerModel::readable(jsonread::text(item.if_contains("itemType")));
        if (!type.isEmpty())
            recipePickerPill(p, at, type, icon(LineIcon::label, pillIconColor, 14), right, advance(type, pillFont), elidePill);
        icon(LineIcon::chevronRight, AppColors::of(AppColors::textSubtle), 20)
            .paint(p, QRect(int(card.right()) - 32, int(card.center().y()) - 10, 20, 20));
    }
    p->restore();
}

// ---- page -------------------------------------------------------------------------------

RecipeItemSelectionScreen::RecipeItemSelectionScreen(QList<bj::object> items, bool loadCategories, QWidget *parent)
    : AdaptiveAdminScaffold(parent)
{
    setObjectName(QStringLiteral("recipe-item-selection-screen"));
    m_model = new RecipeItemPickerModel(std::move(items), this);
    auto *bar = new AppHeaderBar(QStringLiteral("Create Recipe"));
    bar->setBarHeight(64);
    kitHeaderSubtitle(bar, QStringLiteral("Choose a menu item"));
    auto *back = new AppBackButton;
    back->setObjectName(QStringLiteral("recipe-item-selection-back"));
    bar->setLeading(back);
    setAppBar(bar);
    setMaxContentWidths(1080, 1220);
    setShowBranchSwitcher(false);

    // Read once: the margins, the search field and the delegate's row heights keep this value for
    // the page's life.
    const bool phone = !AdaptiveAdminScaffold::isTablet(this);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(phone ? QMargins(16, 12, 16, 0) : QMargins(12, 12, 12, 0));
    column->setSpacing(phone ? 14 : 12);

    // Intro card with the count badge.
    auto *intro = new QWidget;
    auto *introRow = kitRowLayout(intro, 12);
    introRow->addWidget(new InventoryIconBox(LineIcon::receipt, 44), 0, Qt::AlignTop);
    auto *introTexts = new QVBoxLayout;
    introTexts->setSpacing(4);
    auto *introTitle = new QLabel(QStringLiteral("Select the item to configure"));
    introTitle->setFont(AppTypography::font(16, 900));
    auto *introText = new QLabel(QStringLiteral("Each menu item keeps its own recipe, even when items share variation or add-on templates."));
    introText->setWordWrap(true);
    introText->setFont(AppTypography::font(13, 500));
    introText->setStyleSheet(QStringLiteral("color:%1;").arg(AppColors::css(AppColors::textMuted)));
    introTexts->addWidget(introTitle);
    introTexts->addWidget(introText);
    introRow->addLayout(introTexts, 1);
    // The text is set here once; refresh() doesn't touch it.
    auto *badge = new InventoryBadge(m_model->countBadge(), AppColors::accent());
    badge->setObjectName(QStringLiteral("recipe-item-count"));
    introRow->addWidget(badge, 0, Qt::AlignTop);
    column->addWidget(new InventoryPanel(intro));

    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("recipe-item-search"));
    m_search->setPlaceholderText(QStringLiteral("Search by item or category..."));
    m_search->setMinimumHeight(phone ? 50 : 46);
    m_search->addAction(LineIcons::icon(LineIcon::search, QColor::fromRgba(AppColors::textMuted), 18), QLineEdit::LeadingPosition);
    m_clear = m_search->addAction(LineIcons::icon(LineIcon::close, QColor::fromRgba(AppColors::textMuted), 18), QLineEdit::TrailingPosition);
    m_clear->setToolTip(QStringLiteral("Clear search"));
    m_clear->setObjectName(QStringLiteral("recipe-item-search-clear"));
    m_clear->setVisible(false);
    // The style sheet contains colours already turned into text, so it must be built again to take
    // up a different accent. That is why it is passed as a callback.
    kitFollowAppearance(m_search, [search = m_search] {
        search->setStyleSheet(QStringLiteral("QLineEdit{background:white;border:1px solid %1;border-radius:14px;padding:0 10px;}"
                                             "QLineEdit:focus{border:1.5px solid %2;}")
                                  .arg(AppColors::css(AppColors::borderLight), AppColors::accent().name()));
    });
    // Blank text keeps the clear action hidden, but the model gets the text untrimmed.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_clear->setVisible(!text.trimmed().isEmpty());
        m_model->setQuery(text);
    });
    // Clearing the field fires textChanged, which resets the query and hides this action, so
    // nothing more is needed here.
    connect(m_clear, &QAction::triggered, this, [this] { m_search->clear(); });
    column->addWidget(m_search);

    // Holds the strip's place in the column, so rebuildStrip() can swap the content without
    // touching the rest of the page.
    m_stripHost = new QWidget;
    m_stripHost->setObjectName(QStringLiteral("recipe-item-strip"));
    auto *stripLayout = new QVBoxLayout(m_stripHost);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_stripHost);

    // refresh() selects the pages by index: the list must be added first (0) and the empty message
    // second (1).
    m_body = new QStackedWidget;
    m_rows = new RecipePickerListModel(m_model, this);
    m_delegate = new RecipePickerDelegate(m_model, phone, this);
    auto *list = new RecipePickerListView;
    m_list = list;
    m_list->setObjectName(QStringLiteral("recipe-item-list"));
    m_list->setModel(m_rows);
    m_list->setItemDelegate(m_delegate);
    // Sections, subheadings and cards differ in height; with uniform sizes the view would apply
    // one size to all of them.
    m_list->setUniformItemSizes(false);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A bar that comes and goes would change the cards' width as a search shortens the list, and
    // that width is part of the delegate's cache keys.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    m_list->setAccessibleName(QStringLiteral("Menu items"));
    list->onChoose = [this](int row) { chooseRow(row); };
    // A finished image only triggers a repaint; paint() then asks the loader again and gets the
    // picture. qOverload picks the update() without arguments.
    connect(m_delegate->images(), &MenuImageLoader::imageReady, m_list->viewport(), qOverload<>(&QWidget::update));
    m_body->addWidget(m_list);

    auto *empty = new QWidget;
    empty->setObjectName(QStringLiteral("recipe-item-empty"));
    auto *emptyColumn = new QVBoxLayout(empty);
    // With 1 part of the spare height above and 2 below, the message sits above the middle.
    emptyColumn->addStretch(1);
    auto *emptyIcon = new QLabel;
    emptyIcon->setPixmap(LineIcons::icon(LineIcon::search, AppColors::of(AppColors::textSubtle), 40).pixmap(40, 40));
    emptyIcon->setAlignment(Qt::AlignCenter);
    m_emptyTitle = new QLabel;
    m_emptyTitle->setObjectName(QStringLiteral("recipe-item-empty-title"));
    m_emptyTitle->setFont(AppTypography::font(16, 900));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyText = new QLabel;
    m_emptyText->setObjectName(QStringLiteral("recipe-item-empty-text"));
    m_emptyText->setFont(AppTypography::font(13, 500));
    m_emptyText->setStyleSheet(QStringLiteral("color:%1;").arg(AppColors::css(AppColors::textMuted)));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    emptyColumn->addWidget(emptyIcon);
    emptyColumn->addWidget(m_emptyTitle);
    emptyColumn->addWidget(m_emptyText);
    emptyColumn->addStretch(2);
    m_body->addWidget(empty);
    column->addWidget(m_body, 1);
    setBody(body);

    // Connected before any loading starts, so no change is missed. The direct refresh() then shows
    // the model's initial state without waiting for a signal.
    connect(m_model, &RecipeItemPickerModel::changed, this, &RecipeItemSelectionScreen::refresh);
    refresh();
    if (loadCategories)
        runDetached(m_model->loadCategories(), "recipe picker: categories");
    else
        m_model->setCategoriesLoading(false);
}

// The category load runs detached and may outlast the page, so the model is closed first. As a
// child object it is deleted only later, in the QObject destructor.
RecipeItemSelectionScreen::~RecipeItemSelectionScreen()
{
    m_model->close();
}

// Pushes the page and suspends until its route ends. The result is empty when the page was left
// without a choice, and also when the value isn't a byte array holding a JSON object, the form
// chooseRow() sends.
QCoro::Task<std::optional<bj::object>> RecipeItemSelectionScreen::choose(QWidget *context, QList<bj::object> items)
{
    auto *page = new RecipeItemSelectionScreen(std::move(items));
    QCoro::Task<std::optional<QVariant>> pushing = AppNav::pushWithTransition(context, page);
    const std::optional<QVariant> result = co_await std::move(pushing);
    if (!result || result->userType() != QMetaType::QByteArray)
        co_return std::nullopt;
    const std::optional<bj::value> parsed = parseJson(result->toByteArray());
    if (!parsed || !parsed->is_object())
        co_return std::nullopt;
    co_return parsed->get_object();
}

// Accepts a row number from the view and ignores headers, numbers outside the live list and calls
// after the first choice, such as the second release of a double click.
void RecipeItemSelectionScreen::chooseRow(int row)
{
    if (m_closed || row < 0 || row >= m_model->rows().size())
        return;
    const RecipeItemPickerModel::Row &chosen = m_model->rows().at(row);
    if (chosen.kind != RecipeItemPickerModel::Row::Kind::item)
        return;
    AppRoute *route = AppRoute::of(this);
    if (!route || route->isFinished())
        return;
    // Set only once an unfinished route is found, so an attempt that couldn't leave doesn't block
    // later ones.
    m_closed = true;
    // The map travels as its JSON text, which keeps its key order.
    const QVariant result(writeJson(m_model->result(chosen.item)));
    kitLeaveRoute(route, result);
}

// Runs on each model change, including those from typing, so it builds new chips only when the
// categories differ from those shown. Keeping the chips also means that a clicked chip normally
// survives its own click.
void RecipeItemSelectionScreen::rebuildStrip()
{
    const bool pending = m_model->anyPending();
    const QString selected = m_model->selectedCategory();
    // Lists each id and name, as in "\n1\tDrinks\n2\tFood". A list starts with a newline, so it
    // can't be mistaken for "pending".
    QString signature = pending ? QStringLiteral("pending") : QString();
    if (!pending) {
        for (const RecipePickerCategory &category : m_model->stripCategories())
            signature += u'\n' + category.id + u'\t' + category.name;
    }
    if (signature == m_stripShown) {
        // Same chips: only the highlight moves.
        for (const auto &[id, chip] : std::as_const(m_chips)) {
            if (chip)
                chip->setSelectedChip(id == selected);
        }
        return;
    }
    m_stripShown = signature;
    m_chips.clear();
    auto *layout = m_stripHost->layout();
    // takeAt() hands over the layout item but not its widget, so each is disposed of separately.
    // The widget may be a chip whose click led here, hence deleteLater(); hiding it keeps it from
    // showing until then.
    while (QLayoutItem *old = layout->takeAt(0)) {
        if (QWidget *widget = old->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete old;
    }
    const bool phone = !AdaptiveAdminScaffold::isTablet(this);
    // While pending m_chips stays empty, and the change of signature brings the real chips later.
    if (pending) {
        layout->addWidget(new RecipeCategoryStripLoadingSkeleton(!phone));
        return;
    }
    QList<QWidget *> chips;
    // Each chip goes into two lists: `chips` for the strip widget, and m_chips with its id so that
    // later calls can move the highlight.
    auto addChip = [&](const QString &label, const QString &id) {
        auto *chip = new FilterChip(label, !phone, phone);
        chip->setObjectName(QStringLiteral("recipe-item-chip-") + id);
        chip->setSelectedChip(id == selected);
        QPointer<RecipeItemSelectionScreen> self(this);
        connect(chip, &QAbstractButton::clicked, this, [self, id] {
            if (self)
                self->m_model->selectCategory(id);
        });
        chips.append(chip);
        m_chips.append({id, chip});
    };
    // "All" has an id of its own, so it is highlighted and selected like the others. It is left
    // out of the signature because it doesn't vary.
    addChip(QStringLiteral("All"), RecipeItemPickerModel::allCategories);
    for (const RecipePickerCategory &category : m_model->stripCategories())
        addChip(category.name, category.id);
    layout->addWidget(new CenteredTabStrip(chips, QStringLiteral("recipe-item-categories")));
}

// Brings the whole page in line with the model's current state, so it can be called at any time
// and repeatedly. The empty texts are fetched only when they are about to be shown.
void RecipeItemSelectionScreen::refresh()
{
    rebuildStrip();
    m_rows->reload();
    const bool any = !m_model->visibleItems().isEmpty();
    if (!any) {
        const auto [title, text] = m_model->emptyTexts();
        m_emptyTitle->setText(title);
        m_emptyText->setText(text);
    }
    m_body->setCurrentIndex(any ? 0 : 1);
}

void RecipeItemSelectionScreen::resizeEvent(QResizeEvent *event)
{
    AdaptiveAdminScaffold::resizeEvent(event);
    // In its default resize mode QListView keeps the existing layout, so the rows are laid out
    // again to have sizeHint() asked with the new width.
    m_list->doItemsLayout();
}
