/*
 * Shows one new order as a prompt and returns the user's decision as a string. The constructor
 * lays out everything once from m_view, using PromptText for wrapping texts and ContentScrollArea
 * to limit the height. The buttons and the close icon go through finishWith(), which stores the
 * result and ends the dialog; ask() waits for that and passes the string on.
 * IncomingPromptWidgetUi offers this prompt and the online payment review as coroutines, finding
 * the navigator from its context widget.
 */
#include "screens/live_orders/incoming_order_dialog.h"

#include "screens/live_orders/online_payment_review_dialog.h"
#include "services/admin_appearance_service.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "navigation/app_navigator.h"
#include "navigation/adaptive_dialog.h"
#include "widgets/app_loading_buttons.h"
#include "navigation/destructive_control.h"
#include "widgets/kit/kit_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr QRgb kGreen = AppColors::success;
constexpr QRgb kMuted = AppColors::textMuted;

// Desktop and tablet share the tighter set of fonts, gaps and icons; other layouts get the larger
// one.
bool compactLayout(const QWidget *context)
{
    return AdaptiveDialog::isDesktop(context) || AdaptiveDialog::isTablet(context);
}

// A text of the prompt. Names, numbers and notes come from the server at any length, so a
// text never asks for more width than the sheet gives it: it wraps between words, or inside a
// word too long for a line, and when `maxLines` is set the last line shown ends in an
// ellipsis. `boldLead` characters at its start are drawn bold (a selection's group name).
class PromptText : public QLabel
{
public:
    PromptText(const QString &text, int maxLines, QWidget *parent)
        : QLabel(text, parent), m_maxLines(maxLines)
    {
        // Without this QLabel guesses the format, and a name or note that looks like markup would
        // be read as rich text.
        setTextFormat(Qt::PlainText);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Layouts ask for heightForWidth() when the size policy carries this flag, so wrapped
        // lines get their room.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void setBoldLead(int length)
    {
        m_boldLead = length;
        // Bold characters are wider and can move the line breaks, so the layout has to ask for the
        // size again, besides the repaint.
        updateGeometry();
        update();
    }

    bool hasHeightForWidth() const override { return true; }

    // Counts the lines that layoutLines() makes at this width, the same call paintEvent() draws
    // from, so the height matches what is painted. At least one line is reserved. Three lines at a
    // spacing of 17 with no margins need 51 pixels.
    int heightForWidth(int width) const override
    {
        const QMargins m = contentsMargins();
        const int lines = std::max<qsizetype>(1, layoutLines(width - m.left() - m.right()).size());
        return lines * QFontMetrics(font()).lineSpacing() + m.top() + m.bottom();
    }

    QSize sizeHint() const override
    {
        const QMargins m = contentsMargins();
        // The width of the whole text on one line. It is rounded up, since a fraction cut off
        // could make the text wrap at its own preferred width.
        const int natural = int(std::ceil(naturalWidth())) + m.left() + m.right();
        return {natural, heightForWidth(natural)};
    }

    // About one character wide and one line high, so a long text can be squeezed and does not push
    // the sheet wider.
    QSize minimumSizeHint() const override
    {
        const QMargins m = contentsMargins();
        const QFontMetrics fm(font());
        return {fm.averageCharWidth() + m.left() + m.right(), fm.lineSpacing() + m.top() + m.bottom()};
    }

protected:
    // Draws the lines itself in place of QLabel's own painting, which has no line limit. Each line
    // is shaped again on its own, and the step down is the line spacing that heightForWidth()
    // counts with.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        const QRect box = contentsRect();
        const int spacing = QFontMetrics(font()).lineSpacing();
        int y = box.top();
        for (const Line &line : layoutLines(box.width())) {
            QTextLayout shaped(line.text, font());
            shaped.setFormats(boldRanges(line.start, line.text.size()));
            shaped.beginLayout();
            QTextLine row = shaped.createLine();
            row.setLineWidth(box.width());
            shaped.endLayout();
            shaped.draw(&p, QPointF(box.left(), y));
            y += spacing;
        }
    }

private:
    struct Line {
        // Position of the line in the full text. boldRanges() needs it, as `text` alone does not
        // tell how much of the bold lead came before, and an elided line differs from its source.
        qsizetype start;
        QString text;
    };

    // Turns the bold lead, counted from the start of the full text, into a range counted from the
    // start of one line. With a lead of 6, a line that starts at 4 has its first 2 characters
    // bold, while one that starts at 8 gets -2 and so no range.
    QList<QTextLayout::FormatRange> boldRanges(qsizetype start, qsizetype length) const
    {
        const qsizetype end = std::min<qsizetype>(m_boldLead - start, length);
        if (end <= 0)
            return {};
        QTextLayout::FormatRange range;
        range.start = 0;
        range.length = int(end);
        range.format.setFontWeight(QFont::Black);
        return {range};
    }

    // No line width is set, so the text stays on one line. The bold lead is included, otherwise
    // the width would come out too small for a text with a bold start.
    double naturalWidth() const
    {
        QTextLayout shaped(text(), font());
        shaped.setFormats(boldRanges(0, text().size()));
        shaped.beginLayout();
        QTextLine row = shaped.createLine();
        shaped.endLayout();
        return row.isValid() ? row.naturalTextWidth() : 0;
    }

    QList<Line> layoutLines(int width) const
    {
        // The margins may take up all the width, or more than there is; a width of at least 1
        // still gives the layout something to work with.
        width = std::max(1, width);
        const QString all = text();
        QTextLayout shaped(all, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        shaped.setTextOption(option);
        // The formats have to be set before the lines are made, since the bold face changes where
        // they break.
        shaped.setFormats(boldRanges(0, all.size()));
        QList<Line> lines;
        shaped.beginLayout();
        for (;;) {
            QTextLine row = shaped.createLine();
            if (!row.isValid())
                break;
            row.setLineWidth(width);
            // Cuts when this is the last line allowed and text is left after it. With a limit of 2
            // and 90 characters at about 40 a line, the second row ends near 80, so it is replaced
            // by everything from 40 on, elided to the width. A text that ends within the second
            // row stays whole, and a limit of 0 switches this off.
            if (m_maxLines > 0 && lines.size() == m_maxLines - 1 && row.textStart() + row.textLength() < all.size()) {
                // The last line allowed takes the rest, cut with an ellipsis; measured in the
                // bold face when the bold lead reaches into it, so it never runs past the edge.
                const qsizetype start = row.textStart();
                QFont face = font();
                if (m_boldLead > start)
                    face.setWeight(QFont::Black);
                lines.append({start, QFontMetrics(face).elidedText(all.mid(start), Qt::ElideRight, width)});
                break;
            }
            lines.append({row.textStart(), all.mid(row.textStart(), row.textLength())});
        }
        shaped.endLayout();
        return lines;
    }

    // 0 means no limit on the number of lines.
    int m_maxLines;
    qsizetype m_boldLead = 0;
};

// Makes a text in the given size and weight. The colour is written as #rrggbb, so an alpha value
// in `color` has no effect.
PromptText *label(const QString &text, double size, int weight, QWidget *parent, QRgb color = AppColors::textDark,
                  int maxLines = 0)
{
    auto *l = new PromptText(text, maxLines, parent);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(color).name()));
    AppTypography::apply(l, size, weight);
    return l;
}

// The content's own height for the panel's width; the dialog's panel is capped, the rest
// scrolls.
class ContentScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;
    // The greatest height allowed, asked for at each calculation so that it follows the host's
    // current size. When unset, the content's full height is used.
    std::function<int()> cap;

    bool hasHeightForWidth() const override { return widget() != nullptr; }

    // Gives the height the content needs at this width, up to the cap: content that needs 900
    // pixels under a cap of 680 gets 680 and scrolls.
    int heightForWidth(int width) const override
    {
        QWidget *content = widget();
        if (!content)
            return QScrollArea::heightForWidth(width);
        int h = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
        if (cap)
            h = std::min(h, cap());
        return h;
    }

    QSize sizeHint() const override
    {
        QWidget *content = widget();
        if (!content)
            return QScrollArea::sizeHint();
        // The height depends on the width, so the viewport's present width is used; without one
        // the content's preferred width stands in.
        const int w = viewport()->width() > 0 ? viewport()->width() : content->sizeHint().width();
        return {content->sizeHint().width(), heightForWidth(w)};
    }
};

} // namespace

// `view` is moved into m_view first, so all the code below has to read m_view. The widgets are
// built once here and do not follow later changes to the order.
IncomingOrderDialog::IncomingOrderDialog(IncomingOrderPromptView view, QWidget *parent)
    : AppDialog(parent), m_view(std::move(view))
{
    setObjectName(QStringLiteral("incoming-order-dialog"));
    // Escape closes it as its close icon does; a click beside it does not.
    setBarrierDismissible(false);
    setWidthOptions({.phoneMaxWidth = 540, .tabletMaxWidth = 580, .desktopMaxWidth = 660});
    const bool compact = compactLayout(parent);
    const double font = compact ? 13 : 14;
    const int gap = compact ? 10 : 12;
    const int icon = compact ? 16 : 18;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new ContentScrollArea(this);
    m_scroll = scroll;
    scroll->cap = [this] { return maxHeight(); };
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The texts wrap to the width they are given, so there is no need to scroll sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel paints the dialog's ground; the scroll area adds none of its own.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    const int pad = compact ? 18 : 22;
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(gap);

    // Header.
    auto *header = new QHBoxLayout;
    header->setSpacing(gap);
    auto *badge = new QFrame(content);
    badge->setObjectName(QStringLiteral("incoming-order-badge"));
    const int badgeSize = int(AdaptiveDialog::smallHeaderIconSize(this));
    badge->setFixedSize(badgeSize, badgeSize);
    // A radius of half the size makes the square badge a circle.
    badge->setStyleSheet(QStringLiteral("#incoming-order-badge { background: %2; border: 1px solid %3;"
                                        " border-radius: %1px; }")
                             .arg(badgeSize / 2)
                             .arg(AppColors::css(LiveOrdersTones::incomingBadgeFill), AppColors::css(LiveOrdersTones::incomingBadgeBorder)));
    auto *bellLayout = new QHBoxLayout(badge);
    bellLayout->setContentsMargins(0, 0, 0, 0);
    bellLayout->addWidget(new IncomingOrderGlyphView(IncomingOrderGlyph::bell, AppColors::of(AppColors::orange), icon + 2, badge), 0,
                          Qt::AlignCenter);
    header->addWidget(badge, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = label(QStringLiteral("New Order"), compact ? 18 : 20, 900, content);
    title->setObjectName(QStringLiteral("incoming-order-title"));
    titles->addWidget(title);
    auto *number = label(QStringLiteral("#") + m_view.orderNumber, font, 800, content, kMuted);
    number->setObjectName(QStringLiteral("incoming-order-number"));
    titles->addWidget(number);
    header->addLayout(titles, 1);
    auto *close = new AppIconButton(AppGlyph::close, AppColors::of(AppColors::textBody), QStringLiteral("Close"), 20, content);
    close->setObjectName(QStringLiteral("incoming-order-close"));
    close->setAccessibleName(QStringLiteral("Close"));
    // An empty result means closed without a decision.
    close->setOnPressed([this] { finishWith({}); });
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    // When and where.
    auto *date = label(m_view.dateLine, font, 700, content, kMuted);
    date->setObjectName(QStringLiteral("incoming-order-date"));
    column->addWidget(date);
    // A blank branch name adds no row, so no gap is left in the column.
    if (!m_view.branchName.trimmed().isEmpty()) {
        auto *branch = label(m_view.branchName, font, 800, content);
        branch->setObjectName(QStringLiteral("incoming-order-branch"));
        column->addWidget(branch);
    }

    // Adds one row with a glyph and its text, or nothing when the text is blank. It captures the
    // constructor's locals by reference, so it must not be kept for use after the constructor
    // returns.
    const auto addInfo = [&](IncomingOrderGlyph glyph, const QString &text, const char *name) {
        if (text.trimmed().isEmpty())
            return;
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new IncomingOrderGlyphView(glyph, AppColors::of(AppColors::textBody), icon, content), 0, Qt::AlignTop);
        auto *l = label(text, font, 700, content);
        l->setObjectName(QString::fromLatin1(name));
        row->addWidget(l, 1);
        column->addLayout(row);
    };
    addInfo(IncomingOrderGlyph::pin, m_view.address, "incoming-order-address");
    addInfo(IncomingOrderGlyph::phone, m_view.phone, "incoming-order-phone");
    // The prefix keeps this text from being blank, so the payment row is there even when the label
    // is empty.
    addInfo(IncomingOrderGlyph::card, QStringLiteral("Payment: ") + m_view.paymentLabel, "incoming-order-payment");

    // The notice is told whether a payment screenshot came with the order, judged by its address
    // being set.
    if (m_view.onlinePayment)
        column->addWidget(new IncomingPaymentNotice(!m_view.screenshotUrl.isEmpty(), compact, content));

    // Items.
    auto *itemsBox = new QFrame(content);
    itemsBox->setObjectName(QStringLiteral("incoming-order-items"));
    itemsBox->setStyleSheet(QStringLiteral("#incoming-order-items { background: %1; border: 1px solid %2;"
                                           " border-radius: 12px; }")
                                .arg(AppColors::css(AppColors::surfaceSubtle), AppColors::css(AppColors::borderLight)));
    auto *items = new QVBoxLayout(itemsBox);
    items->setContentsMargins(gap, gap, gap, gap);
    items->setSpacing(6);
    // Counts all the order's items, including those beyond shownItems that have no row of their
    // own.
    auto *itemsTitle = label(QStringLiteral("Items (") + QString::number(m_view.items.size()) + QLatin1Char(')'),
                             font, 900, itemsBox);
    itemsTitle->setObjectName(QStringLiteral("incoming-order-items-title"));
    items->addWidget(itemsTitle);
    // Shows the first shownItems items, and for each the first shownSelections selections. What is
    // left over is summed up in a "+N more" line, so a large order keeps the prompt short.
    for (int i = 0; i < std::min<int>(shownItems, int(m_view.items.size())); ++i) {
        const IncomingOrderItemSummary &summary = m_view.items.at(i);
        auto *line = label(summary.title, font, 800, itemsBox);
        line->setObjectName(QStringLiteral("incoming-order-item-%1").arg(i));
        items->addWidget(line);
        const int selections = int(summary.selections.size());
        for (int s = 0; s < std::min(shownSelections, selections); ++s) {
            const IncomingOrderSelection &selection = summary.selections.at(s);
            // At most two lines of a long selection are shown.
            auto *l = label(selection.label + QStringLiteral(": ") + selection.value, font - 1.5, 600, itemsBox,
                            kMuted, 2);
            // Just the group name is bold: in "Size: Large" the lead is 4, and the colon and value
            // keep the normal weight.
            l->setBoldLead(selection.label.size());
            l->setContentsMargins(10, 0, 0, 0);
            items->addWidget(l);
        }
        // With 7 selections and a limit of 4, for example, this line would read "+3 more
        // selections".
        if (selections > shownSelections) {
            auto *more = label(QStringLiteral("+") + QString::number(selections - shownSelections)
                                   + QStringLiteral(" more selections"),
                               font - 1.5, 700, itemsBox, kMuted);
            more->setContentsMargins(10, 0, 0, 0);
            items->addWidget(more);
        }
        if (!summary.priceLine.trimmed().isEmpty()) {
            auto *price = label(summary.priceLine, font - 1, 700, itemsBox, kMuted);
            price->setObjectName(QStringLiteral("incoming-order-price-%1").arg(i));
            items->addWidget(price);
        }
    }
    // The same summary for whole items, counted against shownItems.
    if (m_view.items.size() > shownItems) {
        auto *more = label(QStringLiteral("+") + QString::number(m_view.items.size() - shownItems)
                               + QStringLiteral(" more"),
                           font, 800, itemsBox, kMuted);
        more->setObjectName(QStringLiteral("incoming-order-more-items"));
        items->addWidget(more);
    }
    column->addWidget(itemsBox);

    auto *total = label(QStringLiteral("Total: ") + LiveOrderMaps::moneyText(m_view.total), compact ? 20 : 22, 900,
                        content, kGreen);
    total->setObjectName(QStringLiteral("incoming-order-total"));
    column->addWidget(total);

    // Actions.
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(gap);
    auto *reject = new AppOutlinedButton(QStringLiteral("Reject"), content);
    reject->setObjectName(QStringLiteral("incoming-order-reject"));
    DestructiveControl::mark(reject);
    reject->setStyleSheet(QStringLiteral("color: %1; border: 1px solid %1; border-radius: 10px; padding: 10px;").arg(AppColors::css(AppColors::danger)));
    // Rejecting the order is a decision too: its result is not empty, so the dialog ends as
    // accepted and ask() returns "REJECT". Closing the prompt is what ends it as rejected.
    reject->setOnPressed([this] { finishWith(QStringLiteral("REJECT")); });
    auto *primary = new AppElevatedButton(primaryText(), content);
    primary->setObjectName(QStringLiteral("incoming-order-primary"));
    // The same flag picks the button's text in primaryText() and its result here, so the two have
    // to change together. The button starts no review itself; it closes the prompt and leaves the
    // next step to whoever awaited the result.
    if (m_view.onlinePayment) {
        primary->setStyleSheet(QStringLiteral("background-color: %1; color: black; border-radius: 10px; padding: 10px;")
                                   .arg(AdminAppearanceService::instance().settings().primaryColor().name()));
        primary->setOnPressed([this] { finishWith(QStringLiteral("REVIEW_PAYMENT")); });
    } else {
        primary->setStyleSheet(QStringLiteral("background-color: %1; color: white; border-radius: 10px; padding: 10px;").arg(QColor::fromRgba(kGreen).name()));
        primary->setOnPressed([this] { finishWith(QStringLiteral("ACCEPT")); });
    }
    buttons->addWidget(reject, 1);
    buttons->addWidget(primary, 1);
    column->addLayout(buttons);

    if (!m_view.status.isEmpty()) {
        // replace() changes the string in place, so it works on a copy and m_view keeps the status
        // as it came: ON_HOLD is shown as "ON HOLD".
        QString status = m_view.status;
        auto *statusLine = label(QStringLiteral("Status: ") + status.replace(QLatin1Char('_'), QLatin1Char(' ')),
                                 font - 1, 700, content, kMuted);
        statusLine->setObjectName(QStringLiteral("incoming-order-status"));
        column->addWidget(statusLine);
    }

    scroll->setWidget(content);
    // setWidget() makes the content fill its ground; the panel's own shows through instead.
    content->setAutoFillBackground(false);
    outer->addWidget(scroll);
}

QString IncomingOrderDialog::primaryText() const
{
    return m_view.onlinePayment ? QStringLiteral("Review Payment") : QStringLiteral("Accept");
}

// The greatest height of the panel as a share of its host: 0.68 on desktop and 0.85 otherwise, so
// a host 1000 pixels high allows 680 or 850. Both the scroll area's cap and sizeHint() use it,
// which keeps them in agreement.
int IncomingOrderDialog::maxHeight() const
{
    const QWidget *host = parentWidget() ? parentWidget() : window();
    const int screenHeight = host ? host->height() : 700;
    const double share = AdaptiveDialog::isDesktop(this) ? 0.68 : 0.85;
    return int(screenHeight * share);
}

QSize IncomingOrderDialog::sizeHint() const
{
    // Limits the height alone; QWIDGETSIZE_MAX leaves the width as the base class gives it.
    return AppDialog::sizeHint().boundedTo(QSize(QWIDGETSIZE_MAX, maxHeight()));
}

// Every button and the close icon end here. The value is set before done(), so it is in place when
// the waiting code goes on. An empty result maps to Rejected, anything else to Accepted.
void IncomingOrderDialog::finishWith(const QString &result)
{
    setValue(result);
    done(result.isEmpty() ? Rejected : Accepted);
}

QCoro::Task<QString> IncomingOrderDialog::ask(IncomingOrderPromptView view, AppNavigator *navigator)
{
    auto *dialog = new IncomingOrderDialog(std::move(view));
    // The dialog may be gone by the time the coroutine resumes; the guard then reads as null
    // instead of pointing at freed memory.
    QPointer<IncomingOrderDialog> guard(dialog);
    QCoro::Task<std::optional<int>> waiting = kitDialogResult(dialog, navigator);
    const std::optional<int> result = co_await std::move(waiting);
    // No result, a rejected dialog and a deleted one all come back as an empty string, so a caller
    // needs just one test for "no decision".
    if (result != AppDialog::Accepted || !guard)
        co_return QString();
    co_return guard->value().toString();
}

IncomingPromptWidgetUi::IncomingPromptWidgetUi(QWidget *context)
    : m_context(context)
{
}

// Looked up at each call, so it goes by where the context widget is at that moment. Without a
// context the dialogs are asked with a null navigator.
AppNavigator *IncomingPromptWidgetUi::navigator() const
{
    return m_context ? AppNavigator::of(m_context) : nullptr;
}

// Takes the view by value and moves it on, so the order's data does not depend on the caller while
// the prompt is open. An empty string means the user made no decision.
QCoro::Task<QString> IncomingPromptWidgetUi::showIncomingOrder(IncomingOrderPromptView view)
{
    auto ask = IncomingOrderDialog::ask(std::move(view), navigator());
    QString result = co_await std::move(ask);
    co_return QString(result);
}

// Waits for the payment review and passes its verdict on unchanged; true means the payment was
// approved.
QCoro::Task<bool> IncomingPromptWidgetUi::reviewOnlinePayment(OnlinePaymentReviewRequest request)
{
    auto ask = OnlinePaymentReviewDialog::ask(std::move(request), navigator());
    const bool approved = co_await std::move(ask);
    co_return approved;
}
