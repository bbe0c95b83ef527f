/*
 * Lets the user pick a branch, or a brand that has no branches yet, and closes the route with the
 * result. The model decides whether a skeleton, an empty page or a list is shown; at each change
 * rebuildList() makes that content from scratch and swaps it into the scroll area, keeping the
 * scroll position. A tap on a branch closes the page with that branch, while a tap on a brand goes
 * to the model, which asks for closing through its own signal. Cards are fixed at build time, so
 * their selected and inert states change by a rebuild.
 */
#include "screens/branch_select_screen.h"

#include "services/admin_appearance_service.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "api/admin_api_service.h"
#include "navigation/app_navigator.h"
#include "utils/async/detached.h"
#include "widgets/app_back_button.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_skeleton.h"
#include "widgets/line_icons.h"
#include "widgets/signed_cached_image.h"
#include "widgets/status_pill.h"
#include "navigation/page_factories.h"
#include "widgets/kit/kit_leave_route.h"
#include "widgets/kit/kit_scroll.h"
#include "widgets/kit/kit_tap_target.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The header's branch switcher, down in the widgets, opens this page without including it.
[[maybe_unused]] const bool g_branchPickerRegistered = [] {
    PageFactories::setBranchPicker(
        [](std::optional<QString> shownBranchId) -> QWidget * { return new BranchSelectScreen(shownBranchId); });
    return true;
}();

} // namespace

namespace {

constexpr double kTileSize = 48;
constexpr double kTileRadius = 14;

// Read anew at each paint, so tiles and cards take up a changed colour at their next repaint
// without being rebuilt.
QColor primaryColor()
{
    return AdminAppearanceService::instance().settings().primaryColor();
}

// Single-line or few-line text cut with an ellipsis where it runs out of room.
class ElidedText : public QWidget
{
public:
    // The ignored horizontal policy keeps a long name from widening its row: the text takes the
    // width it is given and cuts what does not fit. The font is set on the widget so that
    // measuring and painting share it.
    ElidedText(const QString &text, double size, int weight, QRgb color, int maxLines, QWidget *parent = nullptr)
        : QWidget(parent), m_text(text), m_color(QColor::fromRgba(color)), m_maxLines(maxLines)
    {
        AppTypography::apply(this, size, weight);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    QString text() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    // Height follows from the wrapped line count, so an address limited to two lines takes one
    // line's height when it fits and two when it wraps. The size hint measures at 200 or more,
    // because the width before the first layout says little.
    int heightForWidth(int w) const override { return int(std::ceil(lineCount(w) * fontMetrics().lineSpacing())); }
    QSize sizeHint() const override { return QSize(120, heightForWidth(std::max(width(), 200))); }
    QSize minimumSizeHint() const override { return QSize(20, fontMetrics().lineSpacing()); }

protected:
    // Breaks the text with the same line layout as lineCount(), so the painted lines match the
    // height that was reserved. Lines are drawn one by one, since the last permitted one may need
    // an ellipsis.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(m_color);
        p.setFont(font());
        const QFontMetricsF fm(font());
        QTextLayout layout(m_text, font());
        layout.beginLayout();
        double y = 0;
        for (int i = 0; i < m_maxLines; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width());
            const bool last = i == m_maxLines - 1;
            // On the last permitted line the whole remainder is passed to the elision, not just
            // the part that fits, as the ellipsis appears only when the text is too long. With a
            // limit of 2 this happens at i = 1 if text is left over. simplified() turns line
            // breaks in the remainder into spaces, so it stays on one line.
            const QString rest = m_text.mid(line.textStart());
            if (last && line.textStart() + line.textLength() < m_text.size()) {
                p.drawText(QPointF(0, y + fm.ascent()), fm.elidedText(rest.simplified(), Qt::ElideRight, width()));
                break;
            }
            // drawText() with a point places the baseline there, so the ascent is added to the
            // line's top. Trimming drops the space left at a wrap.
            p.drawText(QPointF(0, y + fm.ascent()), m_text.mid(line.textStart(), line.textLength()).trimmed());
            y += fm.lineSpacing();
        }
        layout.endLayout();
    }

private:
    // Counts wrapped lines up to m_maxLines. Empty text still counts as one line, so the widget
    // keeps its height, and a width of 0 or less is measured as 1.
    int lineCount(int w) const
    {
        if (m_text.isEmpty())
            return 1;
        QTextLayout layout(m_text, font());
        layout.beginLayout();
        int lines = 0;
        while (lines < m_maxLines) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(std::max(1, w));
            ++lines;
        }
        layout.endLayout();
        return std::max(1, lines);
    }

    QString m_text;
    QColor m_color;
    int m_maxLines;
};

// A 48 × 48 rounded tile with a letter or the store icon on a plain fill.
class LetterTile : public QWidget
{
public:
    // With storeIcon set the letter is not drawn, so callers may pass an empty one.
    LetterTile(const QString &letter, bool storeIcon, QWidget *parent = nullptr)
        : QWidget(parent), m_letter(letter), m_storeIcon(storeIcon)
    {
        setFixedSize(int(kTileSize), int(kTileSize));
        AppTypography::apply(this, 19, 900);
    }

    QString letter() const { return m_letter; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::over(primaryColor(), 0.22));
        p.drawRoundedRect(QRectF(rect()), kTileRadius, kTileRadius);
        if (m_storeIcon) {
            // An inset of 12 on each side of the 48 tile leaves 24 × 24 for the icon.
            LineIcons::paint(p, LineIcon::storefront, QRectF(rect()).adjusted(12, 12, -12, -12),
                             QColor::fromRgba(AppColors::textDark));
            return;
        }
        p.setPen(QColor::fromRgba(AppColors::textDark));
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, m_letter);
    }

private:
    QString m_letter;
    bool m_storeIcon;
};

// A brand's logo filling the tile, or its initial when it has no web logo or it fails.
QWidget *brandAvatar(const RestaurantBrand &brand)
{
    const QString logo = brand.logoUrl().trimmed();
    const QString initial = BranchSelectScreen::brandInitial(brand.name());
    if (!logo.startsWith(QLatin1String("http"))) {
        auto *tile = new LetterTile(initial, false);
        tile->setObjectName(QStringLiteral("brand-avatar-initial"));
        return tile;
    }
    auto *image = new SignedCachedImage;
    image->setObjectName(QStringLiteral("brand-avatar-logo"));
    image->setFit(SignedCachedImage::Fit::cover);
    image->setBoxSize(kTileSize, kTileSize);
    image->setBorderRadius(kTileRadius);
    // Twice the tile's 48, which keeps the logo sharp on displays with a scale of 2.
    image->setMemCacheSize(96, 96);
    image->setPlaceholder(new LetterTile(initial, false));
    auto *error = new LetterTile(initial, false);
    error->setObjectName(QStringLiteral("brand-avatar-initial"));
    image->setErrorPlaceholder(error);
    image->setFixedSize(int(kTileSize), int(kTileSize));
    image->setUrl(logo);
    return image;
}

// The end mark of a card: a filled check circle when selected, else an empty ring.
class SelectionMark : public QWidget
{
public:
    SelectionMark(bool selected, QWidget *parent = nullptr)
        : QWidget(parent), m_selected(selected)
    {
        setFixedSize(24, 24);
        setObjectName(selected ? QStringLiteral("selection-mark-checked") : QStringLiteral("selection-mark-empty"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The circle fills 20 × 20 inside the 24 box, leaving room for the ring's pen, half of
        // which falls outside the shape.
        const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
        if (!m_selected) {
            p.setPen(QPen(AppColors::of(BranchSelectTones::radioRing), 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(r);
            return;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(AppColors::textDark));
        p.drawEllipse(r);
        p.setPen(QPen(QColor(Qt::white), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The points are fractions of the circle's box. With the box at 2,2 and 20 wide, the tick
        // runs from 7.6,12 down to 10.8,15.2 and up to 16.6,9.
        QPainterPath check;
        check.moveTo(r.left() + r.width() * 0.28, r.center().y());
        check.lineTo(r.left() + r.width() * 0.44, r.top() + r.height() * 0.66);
        check.lineTo(r.left() + r.width() * 0.73, r.top() + r.height() * 0.35);
        p.drawPath(check);
    }

private:
    bool m_selected;
};

// A white rounded card, tinted with the primary colour when selected; a tap runs onTap
// unless the card is inert.
class PickCard : public KitTapTarget<>
{
public:
    explicit PickCard(bool selected, QWidget *parent = nullptr)
        : KitTapTarget(parent), m_selected(selected)
    {
        // Has Qt repaint the card when the pointer enters or leaves; without it the hover fill in
        // paintEvent() would not follow the pointer.
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

    // Both are read at the time of the tap, so they can be set after construction. An empty onTap
    // makes a tap do nothing.
    std::function<void()> onTap;
    bool inert = false;
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor primary = primaryColor();
        p.setPen(QPen(m_selected ? primary : QColor::fromRgba(AppColors::borderLight), m_selected ? 1.5 : 1));
        QColor fill = m_selected ? AppColors::over(primary, 0.16) : QColor(Qt::white);
        // darker(102) takes off about 2%, so a white card goes from 255 to about 250. An inert
        // card shows no hover, as it gives no response.
        if (underMouse() && !inert)
            fill = fill.darker(102);
        p.setBrush(fill);
        p.drawRoundedRect(r, 18, 18);
    }

    // Accepting the left press makes this card the receiver of the release that follows. Other
    // buttons and inert cards fall through to QWidget, which ignores the press so that it passes
    // on to the parent.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && !inert)
            event->accept();
        else
            QWidget::mousePressEvent(event);
    }

    // The inert test is repeated here because a tap need not start with a mouse press.
    void tap() override
    {
        if (!inert && onTap)
            onTap();
    }

    bool m_selected;
};

// Gives the card look to areas that are not choices, such as the header and the skeleton. The
// cursor and focus policy set by PickCard are undone, so it neither looks clickable nor takes a
// stop in the Tab order.
QWidget *plainCard(QWidget *parent = nullptr)
{
    auto *card = new PickCard(false, parent);
    card->setCursor(Qt::ArrowCursor);
    card->setFocusPolicy(Qt::NoFocus);
    card->inert = true;
    return card;
}

// The width is left open and set as a share of the room available, so the lines scale with the
// page. Half the height as radius gives round ends: 14 high gets 7.
QWidget *skeletonLine(double widthFactor, double height)
{
    auto *line = new AppSkeleton(std::nullopt, height, AppSkeleton::Shape::rectangle, height / 2);
    line->setWidthFactor(widthFactor);
    return line;
}

// The loading placeholder: a header card and three branch cards, shapes only.
QWidget *branchListSkeleton(const QMargins &padding)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("branch-list-skeleton"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(padding);
    // Spacing is added by hand because the gaps differ: 14 below the header, 12 between the cards
    // and none after the last.
    column->setSpacing(0);

    auto *header = plainCard();
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 16, 16, 16);
    headerRow->setSpacing(14);
    headerRow->addWidget(new AppSkeleton(40, 40, AppSkeleton::Shape::rectangle, 12));
    auto *headerLines = new QVBoxLayout;
    headerLines->setSpacing(8);
    headerLines->addWidget(skeletonLine(0.55, 14));
    headerLines->addWidget(skeletonLine(0.35, 12));
    headerRow->addLayout(headerLines, 1);
    column->addWidget(header);
    column->addSpacing(14);

    for (int i = 0; i < 3; ++i) {
        const bool last = i == 2;
        auto *card = plainCard();
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(14);
        // The tile has the size and radius of the real one, so the picture moves little when the
        // list takes its place.
        row->addWidget(new AppSkeleton(kTileSize, kTileSize, AppSkeleton::Shape::rectangle, kTileRadius), 0,
                       Qt::AlignTop);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(8);
        lines->addWidget(skeletonLine(0.6, 14));
        lines->addWidget(skeletonLine(0.85, 12));
        auto *pillRow = new QHBoxLayout;
        pillRow->setSpacing(10);
        pillRow->addWidget(new AppSkeleton(64, 22, AppSkeleton::Shape::rectangle, 11));
        pillRow->addWidget(new AppSkeleton(90, 12, AppSkeleton::Shape::rectangle, 6), 0, Qt::AlignVCenter);
        pillRow->addStretch(1);
        lines->addLayout(pillRow);
        row->addLayout(lines, 1);
        row->addWidget(new AppSkeleton(22, 22, AppSkeleton::Shape::circle), 0, Qt::AlignVCenter);
        column->addWidget(card);
        if (!last)
            column->addSpacing(12);
    }
    column->addStretch(1);
    // The object name sits on the inner content, while the widget handed back is the scope around
    // it.
    return new AppSkeletonScope(content);
}

} // namespace

// ---- BranchSelectScreen -------------------------------------------------------------------------

BranchSelectScreen::BranchSelectScreen(std::optional<QString> initialBranchId, QWidget *parent)
    : AdaptiveAdminScaffold(parent), m_initialBranchId(std::move(initialBranchId)), m_model(new BranchSelectModel(this))
{
    setObjectName(QStringLiteral("branch-select-screen"));
    auto *bar = new AppHeaderBar(QStringLiteral("Select Branch"));
    bar->setLeading(new AppBackButton);
    setAppBar(bar);
    setMaxContentWidths(900, 1040);

    auto *scroll = kitPageScroll(QStringLiteral("branch-select-scroll"));
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_listHost = scroll;
    setBody(scroll);

    // The signals are connected before the first rebuildList(), which gives the scroll area its
    // content without waiting for a change. closeRequested closes with an empty result, unlike
    // pickBranch(), which passes a Branch.
    connect(m_model, &BranchSelectModel::changed, this, &BranchSelectScreen::rebuildList);
    connect(m_model, &BranchSelectModel::closeRequested, this, [this] { closeWith(QVariant()); });
    rebuildList();
}

// Blank names give "R"; otherwise the first character in upper case, so " aroma" gives "A".
QString BranchSelectScreen::brandInitial(const QString &brandName)
{
    const QString name = brandName.trimmed();
    if (name.isEmpty())
        return QStringLiteral("R");
    // Goes by whole code points, because the first QChar of a character outside the basic plane is
    // just half of a surrogate pair and would not display.
    const QList<uint> points = name.toUcs4();
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), 1).toUpper();
}

QString BranchSelectScreen::fallbackInitial(const QString &label)
{
    const QString text = label.trimmed();
    // Tested here because brandInitial() would answer a blank label with "R" instead of "B".
    if (text.isEmpty())
        return QStringLiteral("B");
    return brandInitial(text);
}

void BranchSelectScreen::pickBranch(const Branch &branch)
{
    // A card's inert flag dates from the last rebuild; this asks the model for its state at the
    // moment of the tap.
    if (m_model->isSavingBrand())
        return;
    closeWith(QVariant::fromValue(branch));
}

// Leaves quietly when the page sits on no route or its route has already finished, so a second tap
// or a close request arriving late cannot finish it twice.
void BranchSelectScreen::closeWith(const QVariant &result)
{
    AppRoute *route = AppRoute::of(this);
    if (!route || route->isFinished())
        return;
    kitLeaveRoute(route, result);
}

// Makes the content for the model's present state from scratch and swaps it in. Nothing is kept
// from the old content, so the scroll position is read first and put back at the end.
void BranchSelectScreen::rebuildList()
{
    auto *scroll = qobject_cast<QScrollArea *>(m_listHost.data());
    if (!scroll)
        return;
    const int scrollPosition = scroll->verticalScrollBar() ? scroll->verticalScrollBar()->value() : 0;
    const QMargins padding = dashboardMatchedContentPadding(this);

    QWidget *content = nullptr;
    switch (m_model->content()) {
    case BranchSelectModel::Content::skeleton:
        content = branchListSkeleton(padding);
        break;
    // One page serves two cases: an error with its message and a Retry button, or no error with a
    // fixed text and no button.
    case BranchSelectModel::Content::empty: {
        content = new QWidget;
        content->setObjectName(QStringLiteral("branch-select-empty"));
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(padding);
        column->addStretch(1);
        auto *text = new QLabel(m_model->errorText().value_or(QStringLiteral("No brands or branches found.")));
        // Plain text keeps Qt from reading an error message with angle brackets as rich text.
        text->setTextFormat(Qt::PlainText);
        text->setObjectName(QStringLiteral("branch-select-empty-text"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        AppTypography::apply(text, 15, 700);
        column->addWidget(text);
        if (m_model->errorText()) {
            auto *retry = new AppOutlinedButton(QStringLiteral("Retry"));
            retry->setObjectName(QStringLiteral("branch-select-retry"));
            retry->setOnPressed([model = m_model] { model->load(); });
            column->addSpacing(12);
            column->addWidget(retry, 0, Qt::AlignHCenter);
        }
        column->addStretch(1);
        break;
    }
    case BranchSelectModel::Content::list: {
        content = new QWidget;
        content->setObjectName(QStringLiteral("branch-select-list"));
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(padding);
        column->setSpacing(12);
        const QList<BranchSelectItem> items = m_model->items();
        // A single brand without branches is enough to change the header's wording, since a tap
        // may then set up a brand rather than pick a branch.
        const bool branchless = std::any_of(items.cbegin(), items.cend(), [](const BranchSelectItem &item) {
            return item.kind == BranchSelectItem::Kind::branchlessBrand;
        });

        // An error can stand beside items already held; it then gets a row above the list rather
        // than replacing it.
        if (const std::optional<QString> &error = m_model->errorText()) {
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("branch-select-error-row"));
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(4, 0, 4, 0);
            auto *text = new QLabel(*error);
            text->setTextFormat(Qt::PlainText);
            text->setObjectName(QStringLiteral("branch-select-error"));
            text->setWordWrap(true);
            AppTypography::apply(text, 13.5, 700);
            QPalette pal = text->palette();
            pal.setColor(QPalette::WindowText, QColor::fromRgba(StatusPill::inactiveTone));
            text->setPalette(pal);
            line->addWidget(text, 1);
            auto *retry = new AppTextButton(QStringLiteral("Retry"));
            retry->setObjectName(QStringLiteral("branch-select-retry"));
            retry->setOnPressed([model = m_model] { model->load(); });
            line->addWidget(retry);
            column->addWidget(row);
        }

        auto *header = plainCard();
        header->setObjectName(QStringLiteral("branch-select-header"));
        auto *headerRow = new QHBoxLayout(header);
        headerRow->setContentsMargins(16, 14, 16, 14);
        headerRow->setSpacing(12);
        headerRow->addWidget(new LineIconView(LineIcon::storefront, QColor::fromRgba(AppColors::textDark), 26));
        auto *headerText = new QLabel(branchless ? QStringLiteral("Choose a branch or set up a brand")
                                                 : QStringLiteral("Tap a branch to select it"));
        headerText->setObjectName(QStringLiteral("branch-select-header-text"));
        AppTypography::apply(headerText, 15, 800);
        headerRow->addWidget(headerText, 1);
        column->addWidget(header);

        // Asked once before the loop, so all branch cards agree on whether to show their brand.
        const bool identity = m_model->showBrandIdentity();
        for (const BranchSelectItem &item : items) {
            column->addWidget(item.kind == BranchSelectItem::Kind::branch ? branchCard(item, identity)
                                                                          : branchlessCard(item));
        }
        column->addStretch(1);
        break;
    }
    }
    // Each rebuild makes new widgets, so the density of the content area has to be applied again.
    AppTypography::setDensityScale(content, AppTypography::densityScaleOf(contentArea()));
    // setWidget() would delete the old content at once. Taking it out first and using
    // deleteLater() lets a handler finish when the rebuild was set off by a widget inside it, such
    // as Retry.
    QWidget *old = scroll->takeWidget();
    // setWidget() switches the content's background fill on, so switching it off has to come after
    // this call.
    scroll->setWidget(content);
    // The page background shows through; the scroll area would fill it grey.
    content->setAutoFillBackground(false);
    if (old)
        old->deleteLater();
    // The scroll bar limits the value to its range, so a shorter list ends up at its own end.
    if (scroll->verticalScrollBar())
        scroll->verticalScrollBar()->setValue(scrollPosition);
}

// Builds the card of one branch. It counts as selected when its id equals the one handed to the
// page; without such an id no branch card is marked.
QWidget *BranchSelectScreen::branchCard(const BranchSelectItem &item, bool brandIdentity)
{
    const Branch &branch = item.branch;
    const bool selected = m_initialBranchId && branch.id() == *m_initialBranchId;
    auto *card = new PickCard(selected);
    card->setObjectName(QStringLiteral("branch-card-") + branch.id());
    card->inert = m_model->isSavingBrand();
    // Copies the branch into the callback, because the item comes from a list local to
    // rebuildList() that is gone when the tap arrives.
    card->onTap = [this, branch] { pickBranch(branch); };
    card->setAccessibleName(branch.name());

    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    QWidget *avatar = nullptr;
    // Without brand identity each card gets the store icon, as letters would tell nothing apart.
    // With it, a known brand shows its logo or initial, and an item that has just a label shows
    // the label's initial.
    if (!brandIdentity) {
        avatar = new LetterTile(QString(), true);
        avatar->setObjectName(QStringLiteral("single-brand-avatar"));
    } else if (item.brand) {
        avatar = brandAvatar(*item.brand);
    } else {
        avatar = new LetterTile(fallbackInitial(item.brandLabel), false);
        avatar->setObjectName(QStringLiteral("brand-fallback-avatar"));
    }
    row->addWidget(avatar, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    if (brandIdentity) {
        auto *label = new ElidedText(item.brandLabel, 12, 700, AppColors::textMuted, 1);
        label->setObjectName(QStringLiteral("branch-card-brand"));
        texts->addWidget(label);
    }
    auto *name = new ElidedText(branch.name(), 15.5, 800, AppColors::textDark, 1);
    name->setObjectName(QStringLiteral("branch-card-name"));
    texts->addWidget(name);
    // A blank address gets no widget at all, so it leaves no empty line or extra gap.
    if (!branch.address().trimmed().isEmpty()) {
        auto *address = new ElidedText(branch.address(), 13, 600, AppColors::textSecondary, 2);
        address->setObjectName(QStringLiteral("branch-card-address"));
        texts->addWidget(address);
    }
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(10);
    statusRow->setContentsMargins(0, 4, 0, 0);
    statusRow->addWidget(branch.isActive()
                             ? new StatusPill(QStringLiteral("Active"), QColor::fromRgba(StatusPill::activeTone), true)
                             : new StatusPill(QStringLiteral("Inactive"), QColor::fromRgba(StatusPill::inactiveTone),
                                              true));
    // The number is shown in metres without conversion or grouping, so 2500 reads "Radius: 2500m".
    auto *radius = new QLabel(QStringLiteral("Radius: ") + QString::number(branch.deliveryRadiusMeters()) + u'm');
    radius->setObjectName(QStringLiteral("branch-card-radius"));
    AppTypography::apply(radius, 12.5, 700);
    QPalette pal = radius->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::textMuted));
    radius->setPalette(pal);
    statusRow->addWidget(radius);
    statusRow->addStretch(1);
    texts->addLayout(statusRow);
    row->addLayout(texts, 1);
    row->addWidget(new SelectionMark(selected), 0, Qt::AlignVCenter);
    return card;
}

QWidget *BranchSelectScreen::branchlessCard(const BranchSelectItem &item)
{
    // Needs item.brand to be set; rebuildList() sends items here by their kind and does not test
    // the brand itself.
    const RestaurantBrand &brand = *item.brand;
    // The mark comes from the services, not from the id handed to the page: the brand must be the
    // selected one and no branch may be selected. With a branch selected, no brand card is marked.
    const bool selected = RestaurantBrandService::instance().selectedBrandIdForApi() == brand.id()
        && !BranchService::instance().selectedBranchIdForApi();
    auto *card = new PickCard(selected);
    card->setObjectName(QStringLiteral("branchless-brand-") + brand.id());
    card->inert = m_model->isSavingBrand();
    // Takes copies of the model pointer and the id, so the callback does not depend on the item.
    // It does not close the page itself; that is left to the model's closeRequested.
    card->onTap = [model = m_model, id = brand.id()] { model->chooseBrand(id); };
    card->setAccessibleName(brand.name());

    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    row->addWidget(brandAvatar(brand), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *name = new ElidedText(brand.name(), 15.5, 800, AppColors::textDark, 1);
    name->setObjectName(QStringLiteral("branchless-brand-name"));
    texts->addWidget(name);
    auto *subtitle = new ElidedText(QStringLiteral("No branches yet · Select to manage this brand"), 13, 600,
                                    AppColors::textSecondary, 2);
    subtitle->setObjectName(QStringLiteral("branchless-brand-subtitle"));
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    row->addWidget(new SelectionMark(selected), 0, Qt::AlignVCenter);
    return card;
}
