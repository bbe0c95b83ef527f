/*
 * Shows customer reviews as a grid of cards under a star filter, with placeholder cards while the
 * first load runs and a centred message when there is nothing to show or the load failed. The
 * state lives in the model: chips, cards and the refresh action call into it, and its change
 * signal brings the screen back to redraw. The title and chips are updated in place, while the
 * body is thrown away and built anew, so a card is a snapshot of one review and is replaced rather
 * than edited. Rebuilds after a model change or a resize are queued, because either can start
 * inside a widget that the rebuild deletes.
 */
#include "screens/feedback_screen.h"

#include "models/drawer_dest.h"
#include "screens/order_details_screen.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "utils/helper/local_time.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/admin_drawer.h"
#include "widgets/app_feedback.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_nav.h"
#include "widgets/app_skeleton.h"
#include "widgets/centered_tab_strip.h"
#include "widgets/kit/kit_panel.h"
#include "widgets/kit/kit_refresh.h"
#include "widgets/kit/kit_text.h"
#include "widgets/line_icons.h"
#include "widgets/kit/kit_page_title.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_scroll.h"
#include "widgets/kit/kit_icon_tile.h"
#include "widgets/kit/kit_tap_target.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <functional>

namespace {

// A small rounded square holding a line icon.
KitIconTile *feedbackIconBox(LineIcon icon, QColor color, QColor fill, int size)
{
    // The inset scales with the tile while the radius stays at 9: a 56 tile gets an inset of
    // 13.44, a 28 tile 6.72.
    return new KitIconTile(icon, size, {.radius = 9, .inset = size * 0.24, .fill = fill}, color);
}

// The overall rating: a star and the rating with one decimal, "--" when there is none.
class RatingPill : public QWidget
{
public:
    // The text is fixed here and the size is derived from it, so a changed rating needs a new
    // pill.
    explicit RatingPill(double overall)
        : m_text(feedback::ratingLabel(overall))
    {
        setObjectName(QStringLiteral("feedback-rating"));
        setAccessibleName(QStringLiteral("Rating ") + m_text);
        setFont(AppTypography::font(13, 900, this));
        // Must follow setFont, since sizeHint measures the text with the widget's current font.
        setFixedSize(sizeHint());
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override
    {
        // The 44 covers the 30 before the text (star from 10 to 26, then a gap of 4) and 14 after
        // it. A text 20 wide gives a pill 64 wide.
        return {int(QFontMetrics(font()).horizontalAdvance(m_text)) + 44, 28};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::over(AppColors::brandYellow(), 0.22));
        // A radius of half the height makes the ends full half circles, 14 for the fixed height of
        // 28.
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        LineIcons::paint(p, LineIcon::star, QRectF(10, 6, 16, 16), AppColors::of(FeedbackTones::ratingStar));
        p.setPen(QColor::fromRgba(AppColors::textDark));
        p.setFont(font());
        // Taking 38 off the width rather than 44 leaves the text 6 pixels of slack: a pill 64 wide
        // gives a 26 wide box for a 20 wide text, so rounding in the font metrics does not clip
        // it.
        p.drawText(QRectF(30, 0, width() - 38, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    }

private:
    QString m_text;
};

// One chip of the star filter; the selected one filled with the primary colour.
class FeedbackFilterChip : public KitTapTarget<>
{
public:
    FeedbackFilterChip(const QString &label, bool selected, std::function<void()> onTap, bool withStar)
        : m_label(label), m_selected(selected), m_onTap(std::move(onTap)), m_star(withStar)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(label);
        setFont(AppTypography::font(13, 800, this));
        const int textWidth = QFontMetrics(font()).horizontalAdvance(m_label);
        // The width is the text plus 16 on each side, and 24 more for a star (16) with its gap
        // (8). A text 40 wide with a star gives 96. The paint code below repeats these numbers, so
        // change both together.
        setFixedSize(textWidth + (m_star ? 24 : 0) + 32, 36);
    }
    void setSelected(bool selected)
    {
        // Selection affects colours but not the size, so a repaint is enough and no new layout is
        // needed. The early return spares unchanged chips that repaint on each model change.
        if (m_selected == selected)
            return;
        m_selected = selected;
        update();
    }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(m_selected ? Qt::NoPen : QPen(QColor::fromRgba(AppColors::borderLight), 1));
        p.setBrush(m_selected ? AppColors::brandYellow() : QColor(Qt::white));
        // The half pixel inset keeps the one pixel border inside the widget, where a line drawn on
        // the very edge would lose its outer half. The radius of 18 is half the fixed height.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        const QColor ink = m_selected ? QColor::fromRgba(AppColors::textDark) : QColor::fromRgba(AppColors::textSecondary);
        double x = 16;
        if (m_star) {
            LineIcons::paint(p, LineIcon::star, QRectF(x, (height() - 16) / 2.0, 16, 16), ink);
            x += 16 + 8;
        }
        p.setPen(ink);
        p.setFont(font());
        // Ends 14 from the right edge although 16 was reserved, which gives the text 2 pixels of
        // slack against clipping.
        p.drawText(QRectF(x, 0, width() - x - 14, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
    }
    // The chip is the timer's context, so a tap still waiting when the chip is destroyed is
    // dropped instead of running on a dead object.
    void tap() override
    {
        // Queued: the handler may rebuild what holds this chip.
        QTimer::singleShot(0, this, [this] {
            if (m_onTap)
                m_onTap();
        });
    }

    QString m_label;
    bool m_selected;
    std::function<void()> m_onTap;
    bool m_star;
};

// A title and a message under an icon, centred in the visible height.
class EmptyState : public QWidget
{
public:
    EmptyState(const QString &title, const QString &message, LineIcon icon)
    {
        setObjectName(QStringLiteral("feedback-empty"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(10);
        // This stretch and the equal one at the end split the spare height and so centre the
        // content. That needs the caller to add the widget with a stretch of its own, as
        // refreshBody does.
        column->addStretch(1);
        column->addWidget(feedbackIconBox(icon, QColor::fromRgba(AppColors::textMuted),
                                          QColor::fromRgba(AppColors::placeholderFill), 56),
                          0, Qt::AlignHCenter);
        auto *heading = kitText(title, 17, 900, AppColors::of(AppColors::textDark));
        heading->setObjectName(QStringLiteral("feedback-empty-title"));
        heading->setAlignment(Qt::AlignCenter);
        column->addWidget(heading);
        auto *text = kitWrappedText(message, 13.5, 600, AppColors::of(AppColors::textMuted));
        text->setObjectName(QStringLiteral("feedback-empty-message"));
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        column->addStretch(1);
    }
};

// A note row's placeholder: a 28×28 box and one line.
class FeedbackNoteSkeleton : public QWidget
{
public:
    explicit FeedbackNoteSkeleton(bool compact)
    {
        // The gap and the 28 box repeat those of FeedbackCard::noteRow, so the row stays in place
        // when the real note replaces it.
        auto *row = kitRowLayout(this, compact ? 8 : 10);
        row->addWidget(new AppSkeleton(28, 28, AppSkeleton::Shape::rectangle, 8));
        row->addWidget(new AppSkeleton(std::nullopt, 12), 1, Qt::AlignVCenter);
    }
};

// The card's placeholder: pill and line, icon box and two lines, two note rows, a date line.
class FeedbackCardSkeleton : public KitPanel
{
public:
    explicit FeedbackCardSkeleton(bool compact)
    {
        // Padding and spacing are the same as in FeedbackCard. Keep the two in step, or the page
        // shifts when the loaded cards take over from the placeholders.
        const int pad = compact ? 14 : 16;
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(pad, pad, pad, pad);
        column->setSpacing(compact ? 10 : 12);
        auto *top = new QHBoxLayout;
        top->addWidget(new AppSkeleton(64, 28, AppSkeleton::Shape::rectangle, 14));
        top->addStretch(1);
        top->addWidget(new AppSkeleton(110, 12));
        column->addLayout(top);
        auto *customer = new QHBoxLayout;
        customer->setSpacing(10);
        customer->addWidget(new AppSkeleton(36, 36, AppSkeleton::Shape::rectangle, 10));
        auto *lines = new QVBoxLayout;
        lines->setSpacing(6);
        lines->addWidget(new AppSkeleton(140, 12));
        lines->addWidget(new AppSkeleton(96, 10));
        customer->addLayout(lines);
        customer->addStretch(1);
        column->addLayout(customer);
        column->addWidget(new FeedbackNoteSkeleton(compact));
        column->addWidget(new FeedbackNoteSkeleton(compact));
        column->addWidget(new AppSkeleton(120, 10));
    }
};

// One review: rating and order, customer, the two notes, date and the publication row.
class FeedbackCard : public KitPanel
{
public:
    // The publication and pending states are fixed at construction, so a change shows once the
    // body is rebuilt with a new card. An empty onOpenOrder makes a card that cannot be opened.
    FeedbackCard(const bj::object &review, bool isPublic, bool pending, std::function<void(bool)> onPublication,
                 std::function<void()> onOpenOrder, bool compact)
        : m_onOpen(std::move(onOpenOrder))
    {
        setObjectName(QStringLiteral("feedback-card"));
        const double scale = compact ? 0.94 : 1.0;
        const int pad = compact ? 14 : 16;
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(pad, pad, pad, pad);
        column->setSpacing(compact ? 10 : 12);

        // Rating and order number.
        const double overall = feedback::overall(review);
        auto *top = new QHBoxLayout;
        top->setSpacing(8);
        top->addWidget(new RatingPill(overall));
        // A missing key and a JSON null are treated alike and give "Order #--". The iterator is
        // tested first because the end iterator must not be dereferenced.
        const auto orderIt = review.find("orderNumber");
        const QString orderNumber = orderIt == review.end() || orderIt->value().is_null()
            ? QStringLiteral("--")
            : jsonread::text(&orderIt->value());
        auto *order = kitText(QStringLiteral("Order #") + orderNumber, 12.5 * scale, 800, AppColors::of(AppColors::textSecondary));
        order->setObjectName(QStringLiteral("feedback-order"));
        order->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        order->setMinimumWidth(40);
        // With the width hint ignored, a long order number cannot widen the card or its grid
        // column. The label takes whatever space is left, at least 40, and resizeEvent shortens
        // the text to fit.
        order->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_order = order;
        // The full text is kept apart because the label holds the shortened one. Shortening the
        // label's own text again would lose characters for good when the card grows wider.
        m_orderText = order->text();
        top->addWidget(order, 1);
        // The chevron and the hand cursor appear under the same condition that mouseReleaseEvent
        // tests, so the card looks tappable exactly when a tap does something.
        if (m_onOpen) {
            auto *chevron = new LineIconView(LineIcon::chevronRight, QColor::fromRgba(AppColors::textMuted), 16);
            chevron->setObjectName(QStringLiteral("feedback-chevron"));
            top->addWidget(chevron);
            setCursor(Qt::PointingHandCursor);
        }
        column->addLayout(top);

        // Customer.
        auto *customer = new QHBoxLayout;
        customer->setSpacing(10);
        customer->addWidget(feedbackIconBox(LineIcon::user, QColor::fromRgba(AppColors::textSecondary),
                                            QColor::fromRgba(AppColors::placeholderFill), compact ? 34 : 38));
        auto *who = new QVBoxLayout;
        who->setSpacing(2);
        const QString name = feedback::trimmedText(review, "customerName");
        const QString phone = feedback::trimmedText(review, "customerPhone");
        auto *nameLabel = kitText(name.isEmpty() ? QStringLiteral("Customer") : name, 14.5 * scale, 900, AppColors::of(AppColors::textDark));
        nameLabel->setObjectName(QStringLiteral("feedback-customer"));
        who->addWidget(nameLabel);
        who->addWidget(kitText(phone.isEmpty() ? QStringLiteral("No phone") : phone, 12.5 * scale, 600, AppColors::of(AppColors::textMuted)));
        customer->addLayout(who, 1);
        column->addLayout(customer);

        // Notes.
        column->addLayout(noteRow(LineIcon::cutlery, QStringLiteral("Food (%1/5)").arg(feedback::foodRating(review)),
                                  feedback::foodNote(review), scale, compact, QStringLiteral("feedback-food")));
        column->addLayout(noteRow(LineIcon::scooter, QStringLiteral("Rider (%1/5)").arg(feedback::riderRating(review)),
                                  feedback::riderNote(review), scale, compact, QStringLiteral("feedback-rider")));

        // Date.
        const auto createdIt = review.find("createdAt");
        // The date line is left out altogether, with no placeholder text, when the key is missing
        // or its value cannot be parsed.
        if (createdIt != review.end()) {
            const std::optional<QDateTime> created = LocalTime::parse(&createdIt->value());
            if (created) {
                auto *date = kitText(LocalTime::format(*created, u"dd MMM yyyy, hh:mm a"), 12 * scale, 600, AppColors::of(AppColors::textMuted));
                date->setObjectName(QStringLiteral("feedback-date"));
                column->addWidget(date);
            }
        }

        // Publication.
        auto *publication = new PublicationRow(isPublic);
        // Passing the row widget as parent installs this layout on it, so the tile, texts and
        // toggle added below become children of the tinted background.
        auto *row = new QHBoxLayout(publication);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(10);
        const QColor primary = AppColors::brandYellow();
        const QColor ink = isPublic ? QColor::fromRgba(AppColors::textDark) : QColor::fromRgba(AppColors::textSecondary);
        row->addWidget(feedbackIconBox(isPublic ? LineIcon::globe : LineIcon::lock, ink,
                                       isPublic ? AppColors::over(primary, 0.35) : AppColors::of(AppColors::borderLight), 32));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto *title = kitText(isPublic ? QStringLiteral("Public feedback") : QStringLiteral("Private feedback"),
                              13 * scale, 900, AppColors::of(AppColors::textDark));
        title->setObjectName(QStringLiteral("feedback-publication-title"));
        texts->addWidget(title);
        auto *hint = kitWrappedText(isPublic ? QStringLiteral("Visible in the customer app")
                                             : QStringLiteral("Only your team can view this"),
                                    11.5 * scale, 600, AppColors::of(AppColors::textMuted));
        texts->addWidget(hint);
        row->addLayout(texts, 1);
        ActiveTogglePill::Style style;
        style.activeColor = primary;
        // The tap asks for the opposite of the state the card was built with: a public card calls
        // the handler with false. The handler is moved into the lambda, so onPublication must not
        // be used after this point.
        auto onTap = [onPublication = std::move(onPublication), isPublic] {
            if (onPublication)
                onPublication(!isPublic);
        };
        auto *toggle = new ActiveTogglePill(isPublic, onTap, style);
        toggle->setObjectName(QStringLiteral("feedback-publication-toggle"));
        toggle->setAccessibleName(isPublic ? QStringLiteral("Withdraw from the customer app")
                                           : QStringLiteral("Publish in the customer app"));
        // While a change for this review is under way the toggle shows it and takes no taps, so a
        // second, contrary request cannot be started from here. The rebuild after the model's next
        // change brings it back.
        toggle->setLoading(pending);
        toggle->setTapEnabled(!pending);
        row->addWidget(toggle, 0, Qt::AlignVCenter);
        column->addWidget(publication);
        column->addStretch(1);
    }

protected:
    // A tap counts on release of the left button and within the card, so pressing and then
    // dragging off the card cancels it.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton || !m_onOpen || !rect().contains(event->position().toPoint()))
            return;
        // Queued: opening a page must not run inside this card's own event.
        auto open = m_onOpen;
        // The timer holds its own copy of the handler and does not read the card's member when it
        // fires. With the card as context, the call is dropped if a rebuild deletes the card
        // first.
        QTimer::singleShot(0, this, [open] { open(); });
    }
    void resizeEvent(QResizeEvent *event) override
    {
        // Qt lets a widget's layout handle a resize before the widget's own handler runs, so the
        // label already has its new width when the text is shortened. The label's ignored width
        // hint keeps the new text from setting off another change of width.
        KitPanel::resizeEvent(event);
        if (m_order)
            m_order->setText(QFontMetrics(m_order->font()).elidedText(m_orderText, Qt::ElideRight, m_order->width()));
    }

private:
    // Draws the tinted background and nothing else; the FeedbackCard constructor fills it with the
    // icon, texts and toggle.
    class PublicationRow : public QWidget
    {
    public:
        explicit PublicationRow(bool isPublic)
            : m_public(isPublic)
        {
            setObjectName(QStringLiteral("feedback-publication"));
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(m_public ? AppColors::over(AppColors::brandYellow(), 0.16) : AppColors::of(AppColors::placeholderFill));
            p.drawRoundedRect(QRectF(rect()), 12, 12);
        }

    private:
        bool m_public;
    };

    // Returns a layout without a parent; the caller must add it to the card's column, which then
    // takes ownership of it and gives its widgets their parent.
    static QHBoxLayout *noteRow(LineIcon icon, const QString &label, const QString &note, double scale, bool compact,
                                const QString &name)
    {
        auto *row = new QHBoxLayout;
        row->setSpacing(compact ? 8 : 10);
        // Aligned to the top so that the icon stays beside the first line when a long note wraps.
        row->addWidget(feedbackIconBox(icon, QColor::fromRgba(AppColors::textSecondary),
                                       QColor::fromRgba(AppColors::placeholderFill), 28),
                       0, Qt::AlignTop);
        auto *text = new QLabel;
        text->setObjectName(name);
        // Rich text lets the bold label and the note wrap together as one paragraph, which two
        // separate labels could not do.
        text->setTextFormat(Qt::RichText);
        text->setWordWrap(true);
        AppTypography::apply(text, 12.5 * scale, 600);
        QPalette pal = text->palette();
        pal.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::textSecondary));
        text->setPalette(pal);
        const QString shown = note.isEmpty() ? QStringLiteral("No note left") : note;
        // Label and note are escaped so that characters such as "<" in a customer's note appear as
        // typed and are not read as markup. The three values go through a single arg call, which
        // replaces all markers in one pass; with chained calls, a note containing "%1" could be
        // altered by a later replacement.
        text->setText(QStringLiteral("<b style=\"color:%1\">%2: </b>%3")
                          .arg(AppColors::css(AppColors::textDark), label.toHtmlEscaped(), shown.toHtmlEscaped()));
        // Set in plain text because the label's own text contains markup, which a screen reader
        // should not be given.
        text->setAccessibleName(label + QStringLiteral(": ") + shown);
        row->addWidget(text, 1);
        return row;
    }

    std::function<void()> m_onOpen;
    QLabel *m_order = nullptr;
    QString m_orderText;
};

// Places cells in rows of `columns`: equal widths, aligned at their tops, missing cells empty.
QWidget *feedbackGrid(const QList<QWidget *> &cells, int columns, int rowGap, int columnGap)
{
    auto *grid = new QWidget;
    grid->setObjectName(QStringLiteral("feedback-grid"));
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(columnGap);
    layout->setVerticalSpacing(rowGap);
    // Equal stretch factors share the width evenly between the columns, whatever their cells hold.
    for (int c = 0; c < columns; ++c)
        layout->setColumnStretch(c, 1);
    // Cells fill row by row: with 5 cells in 3 columns, cell 4 goes to row 1, column 1. The loop
    // after it adds one spacer at index 5 and stops at 6, the next multiple of 3. The column count
    // must be at least 1, since it is used as a divisor.
    for (int i = 0; i < cells.size(); ++i)
        layout->addWidget(cells.at(i), i / columns, i % columns, Qt::AlignTop);
    // Missing cells of the last row keep their share of the width.
    for (int i = int(cells.size()); i % columns != 0; ++i)
        layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), i / columns, i % columns);
    return grid;
}

} // namespace

FeedbackScreen::FeedbackScreen(QWidget *parent)
    : AdaptiveAdminScaffold(parent), m_model(new FeedbackScreenModel(this, this))
{
    setObjectName(QStringLiteral("feedback-screen"));
    setBackgroundColor(AppColors::of(FeedbackTones::pageBackground));
    auto *bar = new AppHeaderBar;
    bar->titleLabel()->hide();
    // The screen's two-line title takes the place of the bar's own hidden label. If the bar's
    // layout is not a box layout, buildTitle does not run and no branch label is made, which is
    // why refreshTitle checks for it.
    if (auto *row = qobject_cast<QBoxLayout *>(bar->layout()))
        row->insertWidget(row->indexOf(bar->titleLabel()), buildTitle(), 1);
    auto *refreshButton = new AppIconButton(LineIcons::icon(LineIcon::refresh, QColor::fromRgba(AppColors::textDark), 22),
                                            QStringLiteral("Refresh"));
    refreshButton->setObjectName(QStringLiteral("feedback-refresh"));
    refreshButton->setOnPressed([this] { runDetached(m_model->load(), "feedback: refresh"); });
    bar->addAction(refreshButton);
    setAppBar(bar);
    setNavigationBuilder([](QWidget *context, bool asPanel) -> QWidget * {
        return AppDrawer::forPage(context, DrawerDest::feedback, asPanel);
    });
    setShowBranchSwitcher(true);
    kitAddRefreshShortcuts(this, [this] { runDetached(m_model->load(), "feedback: refresh"); });

    auto *body = new QWidget;
    auto *column = kitColumnLayout(body, 0);
    auto *filterHolder = new QWidget;
    auto *filterHolderLayout = new QVBoxLayout(filterHolder);
    filterHolderLayout->setContentsMargins(dashboardMatchedContentPadding(this).left(),
                                           dashboardMatchedContentPadding(this).top(),
                                           dashboardMatchedContentPadding(this).right(), 6);
    auto *filterCard = new KitPanel;
    filterCard->setObjectName(QStringLiteral("feedback-filter-bar"));
    m_filterCard = filterCard;
    auto *filterLayout = new QVBoxLayout(filterCard);
    filterLayout->setContentsMargins(8, 8, 8, 8);
    QList<QWidget *> chips;
    // Zero stars stands for "All" and is the one chip without a star icon. The list is captured by
    // reference because the lambda is used only within this constructor, whereas the tap handler
    // outlives it and so copies the star count.
    const auto addChip = [this, &chips](const QString &label, int stars) {
        auto *chip = new FeedbackFilterChip(
            label, stars == m_model->filter(), [this, stars] { m_model->setFilter(stars); }, stars > 0);
        chip->setObjectName(QStringLiteral("feedback-filter-%1").arg(stars));
        // refreshFilter reads this property to tell which filter value the chip stands for.
        chip->setProperty("stars", stars);
        chips.append(chip);
    };
    addChip(QStringLiteral("All"), 0);
    for (int n = 5; n >= 1; --n)
        addChip(QString::number(n) + QStringLiteral(" Star"), n);
    m_strip = new CenteredTabStrip(chips);
    m_strip->setObjectName(QStringLiteral("feedback-filter-strip"));
    // A scroll area takes no height from its row of chips by itself.
    m_strip->setFixedHeight(chips.first()->height() + 4);
    m_strip->setFrameShape(QFrame::NoFrame);
    // The strip, its viewport and its inner widget each paint a background of their own, so all
    // three must be turned off for the panel behind to show through.
    m_strip->setAutoFillBackground(false);
    m_strip->viewport()->setAutoFillBackground(false);
    if (m_strip->widget())
        m_strip->widget()->setAutoFillBackground(false);
    filterLayout->addWidget(m_strip);
    filterHolderLayout->addWidget(filterCard);
    column->addWidget(filterHolder);

    m_scroll = kitPageScroll(QStringLiteral("feedback-scroll"));
    // The viewport is watched rather than the screen because wantedColumns measures its width,
    // which can also change when a scroll bar comes or goes.
    m_scroll->viewport()->installEventFilter(this);
    column->addWidget(m_scroll, 1);
    setBody(body);

    // Connected before start, so that a change signalled during it is not missed. The filter strip
    // and the scroll area must exist by now too, since refresh uses them.
    connect(m_model, &FeedbackScreenModel::changed, this, &FeedbackScreen::refresh);
    connect(m_model, &FeedbackScreenModel::branchChanged, this, &FeedbackScreen::refreshTitle);
    m_model->start();
    // These calls draw the first state even if start signalled nothing. The body can be built
    // directly here, as it holds no control yet that could be in the middle of an event.
    refreshTitle();
    refreshFilter();
    refreshBody();
}

FeedbackScreen::~FeedbackScreen()
{
    // Runs while the screen is still whole, before its members and base classes are torn down.
    m_model->dispose();
}

QWidget *FeedbackScreen::buildTitle()
{
    auto *title = kitText(QStringLiteral("Customer Feedback"), 20, 900, AppColors::of(AppColors::textDark));
    title->setObjectName(QStringLiteral("feedback-title"));
    // This text stays until refreshTitle replaces it with the model's branch line.
    m_branchLabel = kitText(QStringLiteral("Loading..."), 13, 700, AppColors::of(AppColors::textMuted));
    m_branchLabel->setObjectName(QStringLiteral("feedback-branch"));
    return kitPageTitle(title, m_branchLabel);
}

void FeedbackScreen::refreshTitle()
{
    const QString line = m_model->branchLine();
    // refresh calls this for each model change, so the comparison avoids a needless layout and
    // repaint when the line is the same.
    if (m_branchLabel && m_branchLabel->text() != line)
        m_branchLabel->setText(line);
}

void FeedbackScreen::refreshFilter()
{
    for (QWidget *chip : m_strip->chips()) {
        // A dynamic_cast is needed because FeedbackFilterChip has no Q_OBJECT macro, which
        // qobject_cast requires.
        if (auto *filterChip = dynamic_cast<FeedbackFilterChip *>(chip))
            filterChip->setSelected(chip->property("stars").toInt() == m_model->filter());
    }
}

void FeedbackScreen::refresh()
{
    refreshTitle();
    refreshFilter();
    // Queued: a change can come from a control inside the body (a card's switch).
    m_bodyRefresh.request();
}

int FeedbackScreen::wantedColumns() const
{
    const QMargins padding = dashboardMatchedFollowOnPadding(this);
    const int available = m_scroll->viewport()->width() - padding.left() - padding.right();
    // Before the first layout the viewport can be narrower than the padding, for example 20 - 16 -
    // 16 = -12; the screen's own width is used then. The result is recomputed when the viewport
    // gets its real size.
    return feedback::columnCount(isTablet(this), available > 0 ? available : width());
}

void FeedbackScreen::refreshBody()
{
    const bool tablet = isTablet(this);
    // Both values record what this body is built for. eventFilter compares them with the current
    // ones to decide whether a resize calls for a rebuild.
    m_builtTablet = tablet;
    m_columns = wantedColumns();
    // Read before the content is replaced, since a new widget in the scroll area can reset the
    // position.
    const int keptScroll = m_scroll->verticalScrollBar()->value();

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("feedback-content"));
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(dashboardMatchedFollowOnPadding(this));
    column->setSpacing(0);

    // Placeholders are for a load with nothing to show yet; during a reload the existing cards
    // stay on screen.
    const bool loading = m_model->isLoading() && m_model->reviews().isEmpty();
    const int rowGap = tablet ? 14 : 12;
    const int columnGap = m_columns == 3 ? 14 : 16;
    if (loading) {
        QList<QWidget *> cells;
        for (int i = 0; i < 5; ++i)
            cells.append(new FeedbackCardSkeleton(tablet));
        auto *placeholder = new AppSkeletonScope(feedbackGrid(cells, tablet ? m_columns : 1, rowGap, columnGap));
        placeholder->setObjectName(QStringLiteral("feedback-loading"));
        placeholder->setAccessibleName(QStringLiteral("Loading feedback"));
        column->addWidget(placeholder);
        column->addStretch(1);
    } else if (!m_model->errorText() || !m_model->reviews().isEmpty()) {
        // Reached when there is no error or when there are reviews, so a failed reload leaves the
        // earlier cards in place instead of covering them with the error.
        const QList<bj::object> shown = m_model->filteredReviews();
        if (shown.isEmpty()) {
            column->addWidget(new EmptyState(QStringLiteral("No feedback yet"),
                                             QStringLiteral("Ratings will appear here once customers submit reviews."),
                                             LineIcon::star),
                              1);
        } else {
            QList<QWidget *> cells;
            // The handlers are stored in cards and run from later events, so they check that the
            // model still exists. Each also copies its review, because the list being walked here
            // is gone when this function returns.
            const QPointer<FeedbackScreenModel> model(m_model);
            for (const bj::object &review : shown) {
                const QString id = feedback::reviewId(review);
                auto onPublication = [model, review](bool makePublic) {
                    if (model)
                        runDetached(model->setPublication(review, makePublic), "feedback: publication");
                };
                std::function<void()> onOpen;
                // Without an order id the handler stays empty, and the card then shows no chevron
                // and ignores taps.
                if (!feedback::trimmedText(review, "orderId").isEmpty()) {
                    onOpen = [model, review] {
                        if (model)
                            model->openOrder(review);
                    };
                }
                // A review without an id is shown as not pending, as there is nothing to look up
                // in the model.
                cells.append(new FeedbackCard(review, feedback::isPublic(review), !id.isEmpty() && m_model->isPending(id),
                                              onPublication, onOpen, tablet));
            }
            column->addWidget(feedbackGrid(cells, m_columns, rowGap, columnGap));
            column->addStretch(1);
        }
    } else {
        // The error text is sure to hold a value here: this branch is taken only when it is set
        // and there are no reviews.
        column->addWidget(new EmptyState(QStringLiteral("Unable to load feedback"), *m_model->errorText(), LineIcon::warning), 1);
    }
    m_content = content;
    // The scroll area takes ownership of the new content and deletes the previous one with all its
    // cards. This is why a rebuild must not run inside an event of one of those cards.
    m_scroll->setWidget(content);
    m_scroll->widget()->setAutoFillBackground(false);
    // The scroll bar's range follows the new content only once that is laid out, and a value set
    // earlier would be cut to the old range. If the new content is shorter, the bar limits the
    // value to its maximum.
    if (keptScroll > 0) {
        const QPointer<QScrollArea> scroll(m_scroll);
        QTimer::singleShot(0, this, [scroll, keptScroll] {
            if (scroll)
                scroll->verticalScrollBar()->setValue(keptScroll);
        });
    }
}

bool FeedbackScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        // The column count follows the width; rebuild after the resize, never inside it.
        if (wantedColumns() != m_columns || isTablet(this) != m_builtTablet) {
            QTimer::singleShot(0, this, [this] {
                // Checked again because a drag can queue several of these calls before one runs.
                // The first rebuild updates the recorded values, so the others find nothing to do,
                // as does a resize that has gone back to the former layout.
                if (wantedColumns() != m_columns || isTablet(this) != m_builtTablet)
                    refreshBody();
            });
        }
    }
    // The event is passed on in every case, so the viewport still handles its own resize.
    return AdaptiveAdminScaffold::eventFilter(watched, event);
}

void FeedbackScreen::showInfo(const QString &text)
{
    AppFeedback::showSnackBar(this, text);
}

void FeedbackScreen::showFailure(const QString &text)
{
    AppFeedback::Options options;
    options.sensitive = true;
    AppFeedback::showSnackBar(this, text, options);
}

bool FeedbackScreen::reportLoadFailure(std::exception_ptr failure)
{
    // False leaves the failure for the caller to report. True means the service dialog has been
    // started, not that it has been closed, because it runs detached.
    if (!AppFeedback::isServiceUnavailableError(failure))
        return false;
    runDetached(AppFeedback::maybeShowServiceUnavailableDialog(this, failure), "feedback: service unavailable");
    return true;
}

void FeedbackScreen::openOrder(const QString &orderId)
{
    // The push runs detached, so this returns without waiting for the order page to close.
    auto *page = new OrderDetailsScreen(orderId);
    runDetached(AppNav::pushWithTransition(this, page), "feedback: open order");
}
