/*
 * Provides the building blocks of the catalog transfer screens: surfaces, headings, a step bar,
 * notices, badges, metrics, an empty message and loading placeholders. Their content is handed
 * over at construction, and later changes come from resizing and painting. The step bar, the
 * notice, the badge and the metric paint their own backgrounds, while the others are put together
 * from child widgets and surfaces. Width decisions of the step bar divide by the text scale, so
 * larger text brings the narrow form sooner. The placeholders are made of the same small bars
 * inside one skeleton scope and reuse the surface and column widgets of the real content.
 */
#include "screens/catalog_transfers/catalog_transfer_ui.h"

#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_skeleton.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_icon_tile.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace {

// A scale of zero or less counts as 1, which keeps the division in catalogTransferScaledWidth()
// and the bar heights computed from it valid.
double transferTextScale()
{
    const double scale = AppTypography::textScaleFactor();
    return scale > 0 ? scale : 1;
}

// A rounded square tinted with `colour` (see-through, not blended over white) holding the icon in it.
// Without a colour it takes the accent colour at each paint, so it follows a palette change.
QWidget *transferIconBadge(LineIcon icon, std::optional<QColor> colour, int edge)
{
    // Corner and inset grow with the badge. An edge of 40 gives a radius of 11.2 and an inset of
    // 10.4, leaving 19.2 pixels for the icon.
    auto *badge = new KitIconTile(icon, edge, {.radius = edge * 0.28, .inset = edge * 0.26, .seeThrough = true}, colour);
    // Clicks pass through the badge to the widget beneath it.
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    return badge;
}

// One placeholder bar with a fixed height. With a width it is fixed in both directions; without
// one the surrounding layout decides how wide it gets. Fractions of a width are cut off by the
// conversion to int.
AppSkeleton *transferBar(std::optional<double> width, int height, int radius = 8)
{
    auto *bar = new AppSkeleton(width, height, AppSkeleton::Shape::rectangle, radius);
    if (width)
        bar->setFixedWidth(int(*width));
    bar->setFixedHeight(height);
    return bar;
}

// A placeholder heading: a badge square and two lines.
QWidget *transferHeadingSkeleton(double lineScale)
{
    auto *heading = new QWidget;
    auto *row = kitRowLayout(heading, 12);
    row->addWidget(transferBar(40, 40, 12), 0, Qt::AlignTop);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(6);
    lines->addWidget(transferBar(180, int(16 * lineScale)));
    lines->addWidget(transferBar(240, int(12 * lineScale)));
    row->addLayout(lines, 1);
    return heading;
}

// Four compact rows, each a small square and two lines.
QWidget *transferContentRowsSkeleton()
{
    auto *rows = new QWidget;
    auto *column = kitColumnLayout(rows, 6);
    for (int i = 0; i < 4; ++i) {
        auto *inner = new QWidget;
        auto *row = kitRowLayout(inner, 12);
        row->addWidget(transferBar(20, 20, 5));
        auto *lines = new QVBoxLayout;
        lines->setSpacing(6);
        lines->addWidget(transferBar(160, 13));
        lines->addWidget(transferBar(110, 10));
        row->addLayout(lines, 1);
        column->addWidget(new CatalogTransferSurface(inner, true));
    }
    return rows;
}

// The step bar's placeholder in the form the step bar takes at this width: three equal bars
// in a row, or two text lines with three small squares at the right.
class TransferStepsSkeleton : public QWidget
{
public:
    // Builds both forms up front and shows one of them, so a resize only switches visibility. The
    // row form is assumed until the first resize event brings a width.
    TransferStepsSkeleton()
    {
        setObjectName(QStringLiteral("catalog-transfer-loading-steps"));
        auto *stack = new QVBoxLayout(this);
        stack->setContentsMargins(0, 0, 0, 0);
        m_row = new QWidget;
        auto *row = new QHBoxLayout(m_row);
        row->setContentsMargins(0, 0, 0, 0);
        // The bars have no fixed width and the same stretch, so they divide the row evenly.
        for (int i = 0; i < 3; ++i)
            row->addWidget(transferBar(std::nullopt, 28, 8), 1);
        stack->addWidget(m_row);
        m_narrow = new QWidget;
        auto *narrow = kitRowLayout(m_narrow, 8);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(6);
        lines->addWidget(transferBar(90, 12));
        lines->addWidget(transferBar(120, 16));
        narrow->addLayout(lines);
        narrow->addStretch(1);
        for (int i = 0; i < 3; ++i)
            narrow->addWidget(transferBar(28, 28, 8), 0, Qt::AlignVCenter);
        stack->addWidget(m_narrow);
        arrange(true);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // The choice is left to CatalogTransferSteps, with the width and the text scale passed in,
        // so this placeholder carries no limit of its own.
        arrange(CatalogTransferSteps::rowAt(event->size().width(), transferTextScale()));
    }

private:
    void arrange(bool row)
    {
        setProperty("rowForm", row);
        m_row->setVisible(row);
        m_narrow->setVisible(!row);
    }

    QWidget *m_row;
    QWidget *m_narrow;
};

// Built under one shimmer; cannot be clicked or focused, and is announced by one name.
QVBoxLayout *transferLoadingFrame(QWidget *owner, const QString &name)
{
    // Sets up the owner and returns the inner column, which is where callers must add their bars.
    // The owner must not have a layout yet, because a widget accepts only one and the outer layout
    // is installed here.
    owner->setAccessibleName(name);
    owner->setAttribute(Qt::WA_TransparentForMouseEvents);
    owner->setFocusPolicy(Qt::NoFocus);
    auto *outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    outer->addWidget(new AppSkeletonScope(content));
    auto *column = kitColumnLayout(content, 12);
    return column;
}

} // namespace

// Turns a pixel width into the width it is worth at the current text size. 900 pixels at a text
// scale of 1.5 count as 600, so a layout that compares this value with a limit changes form
// earlier when the text is large.
double catalogTransferScaledWidth(double width)
{
    return width / transferTextScale();
}

// ---- Surface --------------------------------------------------------------------------------

CatalogTransferSurface::CatalogTransferSurface(QWidget *child, bool compact, QWidget *parent)
    : KitSurface(child, compact, QMargins(12, 10, 12, 10), 12, parent)
{
    // The compact form gets its own object name, so lookups and styles can tell a surface nested
    // in another from an outer one.
    setObjectName(compact ? QStringLiteral("catalog-transfer-inset") : QStringLiteral("catalog-transfer-surface"));
}

// ---- Heading --------------------------------------------------------------------------------

CatalogTransferHeading::CatalogTransferHeading(const QString &title, const QString &subtitle, LineIcon icon,
                                               bool success, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("catalog-transfer-heading"));
    auto *row = kitRowLayout(this, 12);
    // The success colour is resolved here and then stays. Passing no colour makes the badge read
    // the accent at each paint instead.
    row->addWidget(transferIconBadge(icon, success ? std::optional(AppColors::of(AppColors::success)) : std::nullopt, 40), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *titleLabel = kitWrappedText(title, 17, 900, AppColors::of(AppColors::textDark));
    titleLabel->setObjectName(QStringLiteral("catalog-transfer-heading-title"));
    texts->addWidget(titleLabel);
    // An empty subtitle creates no label at all, so the title has no blank line under it and a
    // lookup of the subtitle by name finds nothing.
    if (!subtitle.isEmpty()) {
        QLabel *subtitleLabel = kitWrappedText(subtitle, 13, 600, AppColors::of(AppColors::textMuted));
        subtitleLabel->setObjectName(QStringLiteral("catalog-transfer-heading-subtitle"));
        texts->addWidget(subtitleLabel);
    }
    row->addLayout(texts, 1);
}

// ---- Columns --------------------------------------------------------------------------------

CatalogTransferColumns::CatalogTransferColumns(QWidget *first, QWidget *second, QWidget *parent)
    : KitWeightedPair(first, second, {5, 6, 14, sideBySideFrom, true}, parent)
{
}

// ---- Steps ----------------------------------------------------------------------------------

const QStringList &CatalogTransferSteps::labels()
{
    // Built on the first call and shared from then on, so returning a reference is valid. The step
    // bar reads exactly the positions 0 to 2, and its loops and its "of 3" text rely on there
    // being three names.
    static const QStringList names{QStringLiteral("Destination"), QStringLiteral("Content"), QStringLiteral("Review")};
    return names;
}

// The step counts from zero and is limited to the valid range: -1 becomes 0 and 7 becomes 2. The
// later labels().at(m_step) depends on this.
CatalogTransferSteps::CatalogTransferSteps(int step, QWidget *parent)
    : QWidget(parent), m_step(std::clamp(step, 0, 2))
{
    setObjectName(QStringLiteral("catalog-transfer-steps"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The bar is painted without child labels, so its words have to be given to screen readers
    // here. For step 1 the name reads "Destination; Content, current step; Review".
    QStringList spoken;
    for (int i = 0; i < 3; ++i)
        spoken << labels().at(i) + (i == m_step ? QStringLiteral(", current step") : QString());
    setAccessibleName(spoken.join(QStringLiteral("; ")));
}

QString CatalogTransferSteps::narrowText() const
{
    return QStringLiteral("Step %1 of 3").arg(m_step + 1);
}

// The vertical size policy is fixed, so a layout takes the height given here as it is: 68 in a
// row, 78 for the narrow form with its two text lines. The width of 480 is only a preference, as
// the bar may expand.
QSize CatalogTransferSteps::sizeHint() const
{
    return {480, m_row ? 68 : 78};
}

void CatalogTransferSteps::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The width is judged after dividing by the text scale, so 1000 pixels at a scale of 2 are
    // compared as 500.
    const bool row = catalogTransferScaledWidth(event->size().width()) >= rowFrom;
    if (row != m_row) {
        m_row = row;
        // The two forms differ in height, so the layout has to ask for the size hint again. The
        // resize that follows has the same width and picks the same form, so this does not repeat.
        updateGeometry();
    }
}

// Paints the whole bar by hand. The card is inset by half a pixel so that its one pixel border is
// drawn sharply, and by two more at the bottom: at a height of 68 it runs from 0.5 to 65.5.
void CatalogTransferSteps::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The surface.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -2.5);
    p.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(card, 16, 16);
    const QColor accent = AppColors::accent();
    // Draws one step square in one of three looks. A finished step is tinted with a check mark,
    // the current one is tinted with its number in the accent colour, and a later one is grey with
    // a muted number. The painter's pen, brush and font are left changed, so whoever draws text
    // after a marker must set them again.
    const auto marker = [&](int i, const QRectF &box) {
        const bool done = i < m_step;
        const bool ahead = i > m_step;
        p.setPen(Qt::NoPen);
        p.setBrush(ahead ? AppColors::of(AppColors::placeholderFill) : AppColors::selectedBg());
        p.drawRoundedRect(box, 8, 8);
        if (done) {
            // An inset of 6 on each side leaves a 16 pixel check mark in the 28 pixel square.
            LineIcons::paint(p, LineIcon::check, box.adjusted(6, 6, -6, -6), accent);
            return;
        }
        const QFont digits = AppTypography::font(13, 700, this);
        p.setFont(digits);
        p.setPen(ahead ? QColor::fromRgba(AppColors::textMuted) : accent);
        p.drawText(box, Qt::AlignCenter, QString::number(i + 1));
    };
    const double edge = 28;
    const QFont labelFont = AppTypography::font(14, 600, this);
    if (m_row) {
        // After 16 pixels of padding at each end, the steps get equal shares. A widget 600 wide
        // has a card of 599, so 567 remain and each share is 189.
        const double inner = card.width() - 32;
        const double share = inner / 3;
        for (int i = 0; i < 3; ++i) {
            const double x = card.left() + 16 + share * i;
            const QRectF box(x, card.center().y() - edge / 2, edge, edge);
            marker(i, box);
            p.setFont(labelFont);
            p.setPen(i > m_step ? QColor::fromRgba(AppColors::textMuted) : QColor::fromRgba(AppColors::textDark));
            // The label starts 38 pixels into the share and ends 30 before its end. With a share
            // of 189 it has 121 pixels, and a longer label is shortened with dots so that it
            // cannot run into the chevron.
            const QRectF text(box.right() + 10, card.top(), share - edge - 40, card.height());
            p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                       QFontMetrics(labelFont).elidedText(labels().at(i), Qt::ElideRight, int(text.width())));
            if (i < 2) {
                // The chevron starts 26 pixels before the end of the share, 4 after the label's
                // space, and leaves 10 before the next square.
                const QRectF chevron(x + share - 26, card.center().y() - 8, 16, 16);
                LineIcons::paint(p, LineIcon::chevronRight, chevron, AppColors::of(AppColors::textSubtle));
            }
        }
        return;
    }
    const QFont small = AppTypography::font(12, 600, this);
    p.setFont(small);
    p.setPen(QColor::fromRgba(AppColors::textMuted));
    // The text gives up 32 pixels of padding, 84 for the three squares and 16 for the gaps. The
    // squares with their two 6 pixel gaps begin 112 pixels from the card's right edge and the text
    // ends at 116, so 4 stay free between them.
    const QRectF texts(card.left() + 16, card.top() + 12, card.width() - 32 - 3 * edge - 16, card.height() - 24);
    // The upper line sits at the bottom of its half and the lower one at the top of the other, so
    // the two lines meet in the middle whatever the font height.
    p.drawText(QRectF(texts.left(), texts.top(), texts.width(), texts.height() / 2), Qt::AlignLeft | Qt::AlignBottom,
               narrowText());
    p.setFont(labelFont);
    p.setPen(QColor::fromRgba(AppColors::textDark));
    p.drawText(QRectF(texts.left(), texts.center().y(), texts.width(), texts.height() / 2), Qt::AlignLeft | Qt::AlignTop,
               labels().at(m_step));
    // Places the squares from the right edge inwards: they start 112, 78 and 44 pixels before it
    // for steps 0, 1 and 2, which is a 28 pixel square plus a 6 pixel gap each time.
    for (int i = 0; i < 3; ++i)
        marker(i, QRectF(card.right() - 16 - (3 - i) * edge - (2 - i) * 6, card.center().y() - edge / 2, edge, edge));
}

// ---- Notice ---------------------------------------------------------------------------------

CatalogTransferNotice::CatalogTransferNotice(const QString &message, bool error, AppTextButton *action, QWidget *parent)
    : QWidget(parent), m_error(error)
{
    setObjectName(error ? QStringLiteral("catalog-transfer-error") : QStringLiteral("catalog-transfer-note"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto *icon = new QLabel;
    // The icon is turned into a pixmap once, in the colour that fits the kind of notice. m_error
    // is kept for the frame, which paintEvent() draws.
    icon->setPixmap(LineIcons::icon(error ? LineIcon::error : LineIcon::info,
                                    error ? AppColors::of(AppColors::danger) : QColor::fromRgba(AppColors::textMuted), 18)
                        .pixmap(18, 18));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    m_text = kitWrappedText(message, 13, 600, AppColors::of(error ? AppColors::danger : AppColors::textMuted));
    // Lets the user select the message with the mouse and copy it.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_text);
    // The action is optional, and null simply leaves the button out. Once added, the button
    // belongs to the notice through the layout and is deleted with it.
    if (action)
        column->addWidget(action, 0, Qt::AlignLeft);
    row->addLayout(column, 1);
}

QString CatalogTransferNotice::message() const
{
    return m_text->text();
}

void CatalogTransferNotice::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_error) {
        p.setPen(QPen(AppColors::of(AppColors::dangerBorder), 1));
        p.setBrush(AppColors::of(AppColors::dangerTintSoft));
    } else {
        p.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
        p.setBrush(AppColors::of(AppColors::surfaceSubtle));
    }
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// ---- Badge ----------------------------------------------------------------------------------

CatalogTransferBadge::CatalogTransferBadge(const QString &label, std::optional<QColor> colour, QWidget *parent)
    : QWidget(parent), m_label(label), m_colour(colour.value_or(AppColors::accent()))
{
    setObjectName(QStringLiteral("catalog-transfer-badge"));
    setAccessibleName(label);
    // Both directions are fixed, so a layout gives the badge exactly its size hint and does not
    // stretch the pill.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Measuring and painting both use this font. If they differed, the width from sizeHint() would no
// longer fit the drawn label.
QFont CatalogTransferBadge::badgeFont() const
{
    return AppTypography::font(12, 900, this);
}

QSize CatalogTransferBadge::sizeHint() const
{
    // The 20 extra pixels leave 10 on each side of the label, so a label 50 pixels wide makes a
    // badge of 70 by 24.
    return {QFontMetrics(badgeFont()).horizontalAdvance(m_label) + 20, 24};
}

void CatalogTransferBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Fill and border are see-through copies of the text colour, at 10 and 30 percent, so the
    // badge takes on a little of whatever lies behind it.
    QColor fill = m_colour;
    fill.setAlphaF(0.10);
    QColor border = m_colour;
    border.setAlphaF(0.30);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height as radius makes the ends full half circles: a badge 24 high has a box of 23
    // and a radius of 11.5.
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setFont(badgeFont());
    p.setPen(m_colour);
    p.drawText(box, Qt::AlignCenter, m_label);
}

// ---- Empty ----------------------------------------------------------------------------------

CatalogTransferEmpty::CatalogTransferEmpty(const QString &title, const QString &message, LineIcon icon, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("catalog-transfer-empty"));
    // Title and message are joined with a full stop, so the widget is announced as one text with a
    // pause between the two.
    setAccessibleName(title + QStringLiteral(". ") + message);
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(8, 18, 8, 18);
    column->setSpacing(6);
    auto *glyph = new QLabel;
    glyph->setPixmap(LineIcons::icon(icon, AppColors::of(AppColors::textSubtle), 40).pixmap(40, 40));
    column->addWidget(glyph, 0, Qt::AlignHCenter);
    QLabel *titleLabel = kitWrappedText(title, 15, 800, AppColors::of(AppColors::textDark));
    titleLabel->setObjectName(QStringLiteral("catalog-transfer-empty-title"));
    titleLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(titleLabel);
    QLabel *text = kitWrappedText(message, 13, 500, AppColors::of(AppColors::textMuted));
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new CatalogTransferSurface(inner, true));
}

// ---- Metric ---------------------------------------------------------------------------------

CatalogTransferMetric::CatalogTransferMetric(const QString &label, qint64 value, bool highlight, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("catalog-transfer-metric"));
    // The widget is announced as a label with its number, for example "Items: 12", although the
    // number stands above the label on screen.
    setAccessibleName(QStringLiteral("%1: %2").arg(label).arg(value));
    setMinimumWidth(108);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(2);
    // The number is written as plain digits without group separators, so 12000 shows as "12000".
    // The highlight changes its colour and nothing else.
    m_value = kitText(QString::number(value), 22, 900, AppColors::of(highlight ? AppColors::success : AppColors::textDark));
    m_value->setObjectName(QStringLiteral("catalog-transfer-metric-value"));
    column->addWidget(m_value);
    column->addWidget(kitWrappedText(label, 12, 600, AppColors::of(AppColors::textMuted)));
}

void CatalogTransferMetric::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::of(AppColors::placeholderFill));
    // No border is drawn, so the full rectangle is used without the half pixel inset the framed
    // widgets need.
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}

// ---- Loading --------------------------------------------------------------------------------

CatalogTransferResultLoading::CatalogTransferResultLoading(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("catalog-transfer-result-loading"));
    QVBoxLayout *column = transferLoadingFrame(this, QStringLiteral("Loading transfer details"));
    // Text bars follow the text scale between 1 and 2. At 0.8 a 13 pixel bar keeps its 13, and at
    // 3 it stops at 26, so the placeholder neither shrinks nor grows without limit.
    const double lineScale = std::clamp(transferTextScale(), 1.0, 2.0);
    auto *inner = new QWidget;
    auto *panel = kitColumnLayout(inner, 12);
    panel->addWidget(transferHeadingSkeleton(lineScale));
    auto *badges = new QHBoxLayout;
    badges->addWidget(transferBar(110, 24, 12));
    badges->addWidget(transferBar(150, 24, 12));
    badges->addStretch(1);
    panel->addLayout(badges);
    panel->addWidget(transferBar(220, int(13 * lineScale)));
    auto *metrics = new QHBoxLayout;
    metrics->addWidget(transferBar(120, 64, 12));
    metrics->addWidget(transferBar(120, 64, 12));
    metrics->addStretch(1);
    panel->addLayout(metrics);
    auto *block = new QWidget;
    auto *blockRow = new QHBoxLayout(block);
    blockRow->setContentsMargins(0, 0, 0, 0);
    blockRow->addWidget(transferBar(22, 22, 6));
    auto *blockLines = new QVBoxLayout;
    blockLines->addWidget(transferBar(200, int(12 * lineScale)));
    blockLines->addWidget(transferBar(140, int(10 * lineScale)));
    blockRow->addLayout(blockLines, 1);
    panel->addWidget(new CatalogTransferSurface(block, true));
    panel->addWidget(transferBar(std::nullopt, 44, 12));
    panel->addWidget(transferBar(std::nullopt, 44, 12));
    m_buttonRow = new QHBoxLayout;
    // This stretch must stay the first item of the row, because resizeEvent() changes it by its
    // index 0.
    m_buttonRow->addStretch(1);
    m_button = transferBar(210, 44, 12);
    m_buttonRow->addWidget(m_button);
    panel->addLayout(m_buttonRow);
    column->addWidget(new CatalogTransferSurface(inner));
}

void CatalogTransferResultLoading::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = event->size().width() >= 600;
    // From 600 pixels the stretch pushes the button to the right at its own width. Below that the
    // stretch is switched off and the button fills the row.
    m_buttonRow->setStretch(0, wide ? 1 : 0);
    if (wide) {
        m_button->setFixedWidth(210);
    } else {
        // setFixedWidth() sets the minimum and the maximum width together, so both have to be
        // opened again before the button can grow. The expanding policy needs no reset in the wide
        // form, where equal limits leave it no room to act.
        m_button->setMinimumWidth(0);
        m_button->setMaximumWidth(QWIDGETSIZE_MAX);
        m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

CatalogTransferLoading::CatalogTransferLoading(bool content, bool checking, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("catalog-transfer-loading"));
    // When both flags are set, content wins over checking. The name is chosen in the same order as
    // the branches below, so the announced text matches the placeholder shown.
    const QString name = content ? QStringLiteral("Loading catalog content")
        : checking               ? QStringLiteral("Checking transfer")
                                 : QStringLiteral("Loading catalog transfers");
    QVBoxLayout *column = transferLoadingFrame(this, name);
    if (content) {
        column->addWidget(transferContentRowsSkeleton());
        return;
    }
    // Makes a new row on each call, because a layout can sit in only one parent and the full page
    // needs this row twice.
    const auto chips = [] {
        auto *row = new QHBoxLayout;
        row->addWidget(transferBar(120, 36, 18));
        row->addWidget(transferBar(120, 36, 18));
        row->addStretch(1);
        return row;
    };
    if (checking) {
        auto *inner = new QWidget;
        auto *panel = kitColumnLayout(inner, 12);
        panel->addWidget(transferHeadingSkeleton(1));
        panel->addLayout(chips());
        panel->addWidget(transferBar(std::nullopt, 64, 12));
        panel->addWidget(transferBar(std::nullopt, 64, 12));
        column->addWidget(new CatalogTransferSurface(inner));
        return;
    }
    // Reached when neither flag is set: the placeholder for the whole page, with the step bar
    // above a destination panel and a content panel.
    column->addWidget(new CatalogTransferSurface(new TransferStepsSkeleton));
    auto *scope = new QWidget;
    auto *scopeColumn = kitColumnLayout(scope, 12);
    scopeColumn->addWidget(transferHeadingSkeleton(1));
    scopeColumn->addLayout(chips());
    for (int i = 0; i < 3; ++i)
        scopeColumn->addWidget(transferBar(std::nullopt, 48, 12));
    auto *contentPanel = new QWidget;
    auto *contentColumn = kitColumnLayout(contentPanel, 12);
    contentColumn->addWidget(transferHeadingSkeleton(1));
    contentColumn->addLayout(chips());
    contentColumn->addWidget(transferBar(std::nullopt, 44, 12));
    contentColumn->addWidget(transferContentRowsSkeleton());
    contentColumn->addWidget(transferBar(std::nullopt, 44, 12));
    // The two panels go through the same column widget as real content, so its width rule decides
    // here as well whether they stand side by side.
    column->addWidget(new CatalogTransferColumns(new CatalogTransferSurface(scope), new CatalogTransferSurface(contentPanel)));
}
