/*
 * Shows a customer's order history, community reports and private flags in a dialog whose page is
 * rebuilt from a model. The constructor sets up the heading and the scroll area, connects the
 * model's change signal to the renderer and then opens the model. Each render builds a new page,
 * with loading bones or content, and swaps it for the old one. Retry and flag buttons start tasks
 * on the model, which reaches the confirmation and the flag editor through its port. A resize asks
 * for another render only when it crosses a layout breakpoint.
 */
#include "widgets/marketing/customer_analysis_dialog.h"

#include "navigation/adaptive_dialog.h"
#include "navigation/app_navigator.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "utils/json/json.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_skeleton.h"
#include "widgets/kit/flow_layout.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_confirm.h"
#include "widgets/kit/kit_scrolled_content.h"
#include "widgets/kit/kit_text.h"
#include "widgets/line_icons.h"
#include "widgets/marketing/private_flag_editor.h"
#include "widgets/onboarding_form_dialog.h"
#include "widgets/onboarding_panel.h"
#include "widgets/kit/kit_clear.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>

namespace {

constexpr QRgb kAnalysisGreen = AppColors::success;
constexpr QRgb kAnalysisRed = AppColors::danger;
constexpr int kAnalysisPadding = 20;

// Asks its content for the height it needs, so a short analysis gives a short dialog and only
// a long one scrolls.
class AnalysisScrollArea : public QScrollArea
{
public:
    explicit AnalysisScrollArea(QWidget *parent = nullptr)
        : QScrollArea(parent)
    {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        // The content is always as wide as the viewport and its text wraps, so it is meant to grow
        // in height only.
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
    }
    bool hasHeightForWidth() const override { return true; }
    // Wrapped text makes the height depend on the width, so the content's layout is asked first.
    // Content without such a layout answers with its size hint, and a scroll area without content
    // needs 0.
    int heightForWidth(int width) const override
    {
        const QWidget *content = widget();
        if (!content)
            return 0;
        if (const QLayout *layout = content->layout(); layout && layout->hasHeightForWidth())
            return layout->totalHeightForWidth(width);
        return content->sizeHint().height();
    }
    QSize sizeHint() const override { return QSize(CustomerAnalysisDialog::panelWidth, heightForWidth(CustomerAnalysisDialog::panelWidth)); }
    // Lets the dialog become shorter than its content; from there on the area scrolls.
    QSize minimumSizeHint() const override { return QSize(0, 0); }
    // A scroll area keeps its content's growth to itself; this one passes it on, so the dialog
    // grows when the loaded content replaces the placeholder.
    void watchContent() { widget()->installEventFilter(this); }

protected:
    // Qt sends LayoutRequest to the content when its layout has been invalidated. updateGeometry
    // then makes the dialog's layout ask for heightForWidth again. The event still goes on to
    // QScrollArea, which needs it to resize the content.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

// A rounded box in one fill, with an optional hairline border.
class AnalysisBox : public QWidget
{
public:
    AnalysisBox(QColor fill, std::optional<QColor> border, double radius = 12)
        : m_fill(fill), m_border(border), m_radius(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset centres the 1-pixel border on whole pixels. A box of 100 by 40
        // gives a path from 0.5 to 99.5 across, so the left stroke covers exactly 0 to 1 and is
        // not cut off at the widget's edge.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
        p.fillPath(path, m_fill);
        if (m_border) {
            p.setPen(QPen(*m_border, 1));
            p.drawPath(path);
        }
    }

private:
    QColor m_fill;
    std::optional<QColor> m_border;
    double m_radius;
};

QLabel *analysisText(const QString &text, double size, int weight, QColor color, const char *name = nullptr)
{
    QLabel *label = kitWrappedText(text, size, weight, color);
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    return label;
}

QColor analysisMuted()
{
    return QColor::fromRgba(AppColors::textMuted);
}

QColor analysisDark()
{
    return QColor::fromRgba(AppColors::textDark);
}

// The line is the widget's own background in the border colour, so it shows only with
// autoFillBackground on. Only the thickness is fixed; the length follows the layout it is put in.
QWidget *analysisRule(Qt::Orientation orientation)
{
    auto *line = new QWidget;
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(AppColors::borderLight));
    line->setPalette(pal);
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    return line;
}

QLabel *analysisIcon(const QIcon &icon, int size)
{
    auto *label = new QLabel;
    label->setPixmap(icon.pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

// Stand-ins for glyphs the line set lacks: a pennant flag, two people and a bin.
QIcon analysisFlagIcon(const QColor &color, int size)
{
    // All measures are fractions of the box, so the picture scales with the icon. In an 18-pixel
    // box the pen is 18 / 12 = 1.5 wide and the pole stands 18 * 0.25 = 4.5 from the left. The
    // pennant starts and ends on the pole, which closes its open side.
    return paintedIcon(size, [color](QPainter &p, const QRectF &box) {
        p.setPen(QPen(color, box.width() / 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const double l = box.left() + box.width() * 0.25;
        p.drawLine(QPointF(l, box.top() + box.height() * 0.12), QPointF(l, box.bottom() - box.height() * 0.1));
        QPainterPath pennant;
        pennant.moveTo(l, box.top() + box.height() * 0.15);
        pennant.lineTo(box.right() - box.width() * 0.15, box.top() + box.height() * 0.32);
        pennant.lineTo(l, box.top() + box.height() * 0.5);
        p.drawPath(pennant);
    });
}

QIcon analysisPeopleIcon(const QColor &color, int size)
{
    return paintedIcon(size, [color](QPainter &p, const QRectF &box) {
        p.setPen(QPen(color, box.width() / 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const double w = box.width();
        const double h = box.height();
        p.drawEllipse(QPointF(box.left() + w * 0.36, box.top() + h * 0.32), w * 0.14, w * 0.14);
        p.drawEllipse(QPointF(box.left() + w * 0.68, box.top() + h * 0.36), w * 0.11, w * 0.11);
        // drawArc counts in sixteenths of a degree, from three o'clock counterclockwise, so 180 *
        // 16 draws the upper half as shoulders. The rectangle reaches down to 1.05 of the height,
        // past the box, but the arc ends at its middle, 0.55 + 0.25 = 0.8, and stays inside.
        p.drawArc(QRectF(box.left() + w * 0.12, box.top() + h * 0.55, w * 0.48, h * 0.5), 0, 180 * 16);
        p.drawArc(QRectF(box.left() + w * 0.5, box.top() + h * 0.58, w * 0.38, h * 0.42), 0, 180 * 16);
    });
}

QIcon analysisBinIcon(const QColor &color, int size)
{
    return paintedIcon(size, [color](QPainter &p, const QRectF &box) {
        p.setPen(QPen(color, box.width() / 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const double w = box.width();
        const double h = box.height();
        p.drawLine(QPointF(box.left() + w * 0.18, box.top() + h * 0.26), QPointF(box.right() - w * 0.18, box.top() + h * 0.26));
        p.drawLine(QPointF(box.left() + w * 0.4, box.top() + h * 0.14), QPointF(box.right() - w * 0.4, box.top() + h * 0.14));
        // The can narrows downwards, its side inset growing from 0.27 to 0.32 of the width. Its
        // path stays open at the top, where the lid line lies just above it at 0.26 of the height.
        QPainterPath can;
        can.moveTo(box.left() + w * 0.27, box.top() + h * 0.3);
        can.lineTo(box.left() + w * 0.32, box.bottom() - h * 0.12);
        can.lineTo(box.right() - w * 0.32, box.bottom() - h * 0.12);
        can.lineTo(box.right() - w * 0.27, box.top() + h * 0.3);
        p.drawPath(can);
    });
}

// One colour drives the number, the fill and the border, the last two at strengths 0.07 and 0.22,
// so a caller picks the tile's look with a single argument.
QWidget *analysisStatTile(qint64 value, const QString &label, QColor color, const QString &name)
{
    auto *tile = new AnalysisBox(AppColors::over(color, 0.07), AppColors::over(color, 0.22), 12);
    tile->setObjectName(name);
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(2);
    column->addWidget(analysisText(QString::number(value), 22, 900, color));
    column->addWidget(analysisText(label, 12, 700, analysisMuted()));
    return tile;
}

QWidget *analysisHeading(const QString &title, const QString &caption)
{
    auto *box = new QWidget;
    auto *column = kitColumnLayout(box, 2);
    column->addWidget(analysisText(title, 15, 900, analysisDark()));
    // An empty caption gets no label at all; an empty one would still take up a row and its
    // spacing.
    if (!caption.isEmpty())
        column->addWidget(analysisText(caption, 12, 600, analysisMuted()));
    return box;
}

OnboardingFormDialogOptions analysisRemovalQuestion(const QString &tag)
{
    OnboardingFormDialogOptions o;
    o.title = QStringLiteral("Remove private flag?");
    o.subtitle = QStringLiteral("Remove “") + tag + QStringLiteral("” from this customer’s orders with your business?");
    o.icon = LineIcon::warning;
    o.primaryLabel = QStringLiteral("Remove");
    o.secondaryLabel = QStringLiteral("Keep flag");
    o.maxWidth = 440;
    o.compact = true;
    return o;
}

} // namespace

CustomerAnalysisDialog::CustomerAnalysisDialog(QString orderId, std::optional<QString> marketplaceOrderId,
                                               std::optional<CustomerAnalysisPort> port, QWidget *parent)
    : AppDialog(parent), m_model(nullptr)
{
    setObjectName(QStringLiteral("customer-analysis-dialog"));
    setAccessibleName(QStringLiteral("Customer analysis"));
    setBarrierDismissible(true);
    setMaxPanelWidth(panelWidth);
    // Without a port from the caller, the model's questions open over this dialog. The callbacks
    // hold a QPointer, which turns null once the dialog is destroyed, so a late call passes a null
    // context instead of a dangling one. The designated initialisers have to follow the order of
    // the port's fields.
    if (!port) {
        QPointer<CustomerAnalysisDialog> self(this);
        port = CustomerAnalysisPort{
            .confirmRemoval = [self](QString tag) { return confirmRemoval(self, std::move(tag)); },
            .editFlag = [self](QString order, QString scope, std::optional<CustomerPrivateFlag> flag) { return PrivateFlagEditor::open(self, std::move(order), std::move(scope), std::move(flag)); },
        };
    }
    // The model is a child of the dialog and is destroyed with it. The arguments are moved into
    // it, so orderId, marketplaceOrderId and port must not be read below this line.
    m_model = new CustomerAnalysisModel(std::move(orderId), std::move(marketplaceOrderId), std::move(*port), this);

    auto *outer = kitColumnLayout(this, 0);
    m_close = new AppIconButton(LineIcons::icon(LineIcon::close, QColor::fromRgba(AppColors::textSecondary), 20),
                                QStringLiteral("Close"));
    m_close->setObjectName(QStringLiteral("customer-analysis-close"));
    m_close->setOnPressed([this] { reject(); });
    auto *headingBox = new QWidget;
    auto *headingRow = new QVBoxLayout(headingBox);
    headingRow->setContentsMargins(kAnalysisPadding, 16, 12, 14);
    auto *heading = new OnboardingHeading(LineIcon::search, QStringLiteral("Customer analysis"),
                                          QStringLiteral("Phone-based history"), m_close);
    headingRow->addWidget(heading);
    // The heading creates this label itself, so it is looked up by object name. The search gives
    // null if no such label exists, which is why render() tests m_subtitle before using it.
    m_subtitle = heading->findChild<QLabel *>(QStringLiteral("onboarding-heading-subtitle"));
    outer->addWidget(headingBox);
    outer->addWidget(analysisRule(Qt::Horizontal));

    auto *scroll = new AnalysisScrollArea;
    m_scroll = scroll;
    m_scroll->setObjectName(QStringLiteral("customer-analysis-body"));
    auto *holder = new KitScrolledContent;
    m_bodyLayout = new QVBoxLayout(holder);
    m_bodyLayout->setContentsMargins(kAnalysisPadding, 16, kAnalysisPadding, kAnalysisPadding);
    m_bodyLayout->setSpacing(0);
    m_scroll->setWidget(holder);
    // Has to follow setWidget, which switches the widget's autoFillBackground on; set earlier, it
    // would be overridden and the holder would paint its own background.
    holder->setAutoFillBackground(false);
    // Also needs setWidget first, because watchContent uses widget() without a null check.
    scroll->watchContent();
    outer->addWidget(m_scroll, 1);

    // Connected before open() so that a change raised while opening is drawn too. The direct
    // render() gives the dialog its first page even if open() raises none. Rendering twice does no
    // harm, since each pass replaces the page.
    connect(m_model, &CustomerAnalysisModel::changed, this, &CustomerAnalysisDialog::render);
    m_model->open();
    render();
}

// Covers a dialog deleted without passing through done(), as openFor does when opening fails. The
// model is still alive here, because child objects are destroyed only after this body. After a
// normal close this is the second close(), so the model has to accept being closed twice.
CustomerAnalysisDialog::~CustomerAnalysisDialog()
{
    m_model->close();
}

// The dialog is created on the heap and outlives this call when it opens. If open() refuses,
// nothing else takes it over, so it is deleted here. A missing context is passed on as a null
// navigator.
void CustomerAnalysisDialog::openFor(QWidget *context, const QString &orderId, const std::optional<QString> &marketplaceOrderId)
{
    AppNavigator *navigator = context ? AppNavigator::of(context) : nullptr;
    auto *dialog = new CustomerAnalysisDialog(orderId, marketplaceOrderId);
    if (!dialog->open(navigator))
        delete dialog;
}

// The tag is taken by value so that the coroutine frame keeps its own copy while the question is
// open; a reference could outlive the caller's string. The result is true only when kitConfirm's
// task yields true.
QCoro::Task<bool> CustomerAnalysisDialog::confirmRemoval(QWidget *context, QString tag)
{
    QCoro::Task<bool> asked = kitConfirm(context, analysisRemovalQuestion(tag), QStringLiteral("private-flag-remove-dialog"));
    const bool removed = co_await std::move(asked);
    co_return removed;
}

// Only exactly 1 takes the singular: 0 gives "0 reports", 1 gives "1 report" and 2 gives "2
// reports".
QString CustomerAnalysisDialog::reportCountText(qint64 count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" report") : QStringLiteral(" reports"));
}

// The rate is taken from the data, not worked out from the two counts. With counts 3 and 12 and a
// rate whose text form is 25 the line reads "3 of 12 (25%)"; without a rate it stops at "3 of 12".
QString CustomerAnalysisDialog::cancellationText(const CustomerCancellationRisk &risk)
{
    QString line = QString::number(risk.userRequestedCancellationCount) + QStringLiteral(" of ") + QString::number(risk.totalOrdersPlaced);
    if (risk.cancellationRatePercent)
        line += QStringLiteral(" (") + jsonTextForm(*risk.cancellationRatePercent) + QStringLiteral("%)");
    return line;
}

// The model is closed before the base class does its own closing work, so whatever that work sets
// off meets a closed model.
void CustomerAnalysisDialog::done(int result)
{
    m_model->close();
    AppDialog::done(result);
}

// The layout's total covers the heading, the rule and the scroll area, which reports its content's
// height. This is how a short analysis leads to a short dialog.
int CustomerAnalysisDialog::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

QSize CustomerAnalysisDialog::sizeHint() const
{
    return QSize(panelWidth, heightForWidth(panelWidth));
}

// Width left for the body after both side margins, in units of unscaled text. At 700 pixels and
// scale 1 it is 700 - 40 = 660; at scale 1.5 it is 440, so larger text reaches the narrow layout
// sooner. A width of 0 falls back on panelWidth, and the floor of 0.1 keeps the divisor away from
// zero.
double CustomerAnalysisDialog::logicalBodyWidth() const
{
    const int body = (width() > 0 ? width() : panelWidth) - 2 * kAnalysisPadding;
    return body / std::max(0.1, AppTypography::textScaleFactor());
}

void CustomerAnalysisDialog::resizeEvent(QResizeEvent *event)
{
    AppDialog::resizeEvent(event);
    const double logical = logicalBodyWidth();
    // m_columns and m_addBeside hold what the last render decided. The page is rebuilt only if the
    // new width would decide one of them differently, so resizing between two breakpoints keeps
    // the existing widgets.
    if ((logical >= columnsFromWidth) != m_columns || (logical >= addBesideFromWidth) != m_addBeside)
        scheduleRender();
}

void CustomerAnalysisDialog::scheduleRender()
{
    m_renderNext.request();
}

void CustomerAnalysisDialog::render()
{
    const CustomerAnalysisModel &model = *m_model;
    const double logical = logicalBodyWidth();
    // Both flags are set before any part of the page is built, because buildLoading, buildContent
    // and buildFlags read them, and resizeEvent compares against them later.
    m_columns = logical >= columnsFromWidth;
    m_addBeside = logical >= addBesideFromWidth;
    const std::shared_ptr<const CustomerOrderInsights> &insights = model.insights();
    const bool scoped = model.validScope();
    if (m_subtitle) {
        // The number appears only for a valid scope with loaded insights and a phone number that
        // is not empty. In all other cases the plain subtitle is written back, which also removes
        // a number shown earlier.
        const bool phone = scoped && insights && insights->phoneNumber && !insights->phoneNumber->isEmpty();
        m_subtitle->setText(phone ? QStringLiteral("Phone-based history · ") + *insights->phoneNumber
                                  : QStringLiteral("Phone-based history"));
    }
    // The close button is off while a change is being saved and is set again on every render.
    m_close->setEnabled(!model.isMutating());

    auto *page = new QWidget;
    auto *column = kitColumnLayout(page, 16);
    // The error row does not exclude what follows: a message can stand above content the model
    // still has. Loading is tested before content, so bones are shown while a load runs even if
    // older content exists. With neither, the page holds the error row at most.
    if (const std::optional<QString> &error = model.error()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(analysisText(*error, 13, 700, QColor::fromRgba(kAnalysisRed), "customer-analysis-error"), 1);
        auto *retry = new AppOutlinedButton;
        retry->setObjectName(QStringLiteral("customer-analysis-retry"));
        retry->setText(QStringLiteral("Retry"));
        kitAccentIcon(retry, LineIcon::refresh, 16);
        retry->setEnabled(!model.isLoading() && !model.isMutating());
        // The button's callback holds a guarded pointer, so a press after the model is gone does
        // nothing. The load runs detached, since a press handler cannot wait for it.
        QPointer<CustomerAnalysisModel> target(m_model);
        retry->setOnPressed([target] {
            if (target)
                runDetached(target->load(false), "customer analysis: retry");
        });
        row->addWidget(retry, 0, Qt::AlignVCenter);
        column->addLayout(row);
    }
    if (model.isLoading())
        column->addWidget(buildLoading());
    else if (model.hasContent())
        column->addWidget(buildContent());
    column->addStretch(1);

    // The new page is complete by now. The old one leaves the layout first, so that the body holds
    // a single page, and m_page then remembers the new one for the next render.
    kitRetire(m_bodyLayout, m_page);
    m_page = page;
    m_bodyLayout->addWidget(page);
    // Makes the dialog's layout ask the scroll area for its height again, now with the new page in
    // it.
    m_scroll->updateGeometry();
}

QWidget *CustomerAnalysisDialog::buildLoading() const
{
    auto *frame = new QWidget;
    auto *column = kitColumnLayout(frame, 12);
    // Bones taller than 24 pixels stand for tiles and cards and get radius 12; the 16 and 18 pixel
    // text lines get 6. No fixed width is given, so the factor sets the share of the available
    // width.
    const auto line = [](int height, double widthFactor) {
        auto *bone = new AppSkeleton(std::nullopt, height, AppSkeleton::Shape::rectangle, height > 24 ? 12.0 : 6.0);
        bone->setWidthFactor(widthFactor);
        return bone;
    };
    auto *columns = new QBoxLayout(m_columns ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    columns->setSpacing(20);
    auto *left = new QVBoxLayout;
    left->setSpacing(10);
    left->addWidget(line(18, 0.55));
    auto *tiles = new QGridLayout;
    tiles->setSpacing(10);
    // Fills a grid of two by two: 0 goes to row 0 column 0, 1 to row 0 column 1, 2 to row 1 column
    // 0 and 3 to row 1 column 1, matching the four count tiles of the loaded page.
    for (int i = 0; i < 4; ++i)
        tiles->addWidget(line(64, 1), i / 2, i % 2);
    left->addLayout(tiles);
    left->addWidget(line(72, 1));
    auto *right = new QVBoxLayout;
    right->setSpacing(10);
    right->addWidget(line(18, 0.45));
    // Each line is shorter than the one before, with factors 0.9, 0.75 and 0.6, like a ragged
    // paragraph.
    for (int i = 0; i < 3; ++i)
        right->addWidget(line(16, 0.9 - i * 0.15));
    right->addWidget(line(44, 1));
    right->addStretch(1);
    // The same 43 to 57 split as in buildContent; keep the two in step, or the columns will shift
    // when content replaces the bones.
    columns->addLayout(left, 43);
    columns->addLayout(right, 57);
    column->addLayout(columns);
    column->addWidget(line(18, 0.3));
    column->addWidget(line(56, 1));
    auto *scope = new AppSkeletonScope(frame);
    scope->setObjectName(QStringLiteral("customer-analysis-loading"));
    return scope;
}

// Must only be called when hasContent() is true, as render() does: insights and analysis are
// dereferenced without a check.
QWidget *CustomerAnalysisDialog::buildContent()
{
    const CustomerOrderInsights &insights = *m_model->insights();
    const CustomerOrderAnalysis &analysis = *m_model->analysis();
    // One unmatched side is enough to end here. The notice then replaces the whole page, private
    // flags included, since the history and the flags are tied to the phone number.
    if (!insights.phoneMatched || !analysis.phoneMatched) {
        auto *inner = new QWidget;
        auto *texts = kitColumnLayout(inner, 4);
        texts->addWidget(analysisText(QStringLiteral("History unavailable"), 14, 900, analysisDark()));
        texts->addWidget(analysisText(QStringLiteral("This order has no matching customer phone number. Order history and "
                                                     "phone-linked flags cannot be shown."),
                                      13, 500, QColor::fromRgba(AppColors::textSecondary)));
        auto *panel = new OnboardingPanel(inner, true);
        panel->setObjectName(QStringLiteral("customer-analysis-unmatched"));
        return panel;
    }

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("customer-analysis-content"));
    auto *column = kitColumnLayout(content, 16);

    // With your business.
    auto *left = new QWidget;
    auto *leftColumn = kitColumnLayout(left, 12);
    leftColumn->addWidget(analysisHeading(QStringLiteral("With your business"), insights.ordinalLabel().value_or(QString())));
    // Missing counts are stated in words; tiles showing 0 would claim that the customer has no
    // orders.
    if (!insights.tenantOrders) {
        leftColumn->addWidget(analysisText(QStringLiteral("Counts unavailable"), 13, 600, analysisMuted(), "customer-analysis-no-counts"));
    } else {
        const CustomerOrderCounts &counts = *insights.tenantOrders;
        const QColor green = QColor::fromRgba(kAnalysisGreen);
        const QColor accent = AppColors::accent();
        auto *tiles = new QGridLayout;
        tiles->setSpacing(10);
        tiles->addWidget(analysisStatTile(counts.placedOrderCount, QStringLiteral("Placed"), green, QStringLiteral("customer-analysis-placed")), 0, 0);
        tiles->addWidget(analysisStatTile(counts.deliveredOrderCount, QStringLiteral("Delivered"), green, QStringLiteral("customer-analysis-delivered")), 0, 1);
        tiles->addWidget(analysisStatTile(counts.activeOrderCount, QStringLiteral("Active"), accent, QStringLiteral("customer-analysis-active")), 1, 0);
        tiles->addWidget(analysisStatTile(counts.cancelledOrderCount, QStringLiteral("Cancelled"), accent, QStringLiteral("customer-analysis-cancelled")), 1, 1);
        leftColumn->addLayout(tiles);
    }
    auto *platform = new AnalysisBox(QColor::fromRgba(AppColors::placeholderFill), std::nullopt, 12);
    auto *platformColumn = new QVBoxLayout(platform);
    platformColumn->setContentsMargins(14, 12, 14, 12);
    platformColumn->setSpacing(4);
    platformColumn->addWidget(analysisText(QStringLiteral("Across the platform"), 13, 800, QColor::fromRgba(AppColors::textSecondary)));
    // Tests whether a total is present, not its value, so a known total of 0 reads "0 orders".
    platformColumn->addWidget(analysisText(analysis.totalOrdersPlaced ? QString::number(*analysis.totalOrdersPlaced) + QStringLiteral(" orders")
                                                                      : QStringLiteral("Total unavailable"),
                                           18, 900, analysisDark(), "customer-analysis-platform-total"));
    QLabel *lifetime = analysisText(QStringLiteral("Lifetime · includes your business"), 12, 600, analysisMuted());
    lifetime->setToolTip(QStringLiteral("Lifetime checkouts, including your business. Marketplace checkouts count once."));
    platformColumn->addWidget(lifetime);
    leftColumn->addWidget(platform);
    leftColumn->addStretch(1);

    // Community reports.
    auto *right = new QWidget;
    auto *rightColumn = kitColumnLayout(right, 10);
    rightColumn->addWidget(analysisHeading(QStringLiteral("Community reports"), QStringLiteral("Anonymous · unverified")));
    if (analysis.flags.isEmpty()) {
        rightColumn->addWidget(analysisText(QStringLiteral("No anonymous reports."), 13, 600, analysisMuted(), "customer-analysis-no-reports"));
    } else {
        auto *reports = new QWidget;
        reports->setObjectName(QStringLiteral("customer-analysis-reports"));
        auto *rows = kitColumnLayout(reports, 8);
        const QColor iconColor = QColor::fromRgba(AppColors::textSecondary);
        for (qsizetype i = 0; i < analysis.flags.size(); ++i) {
            const CustomerFlagSummary &summary = analysis.flags.at(i);
            // Rules go between rows only: three reports get two rules, and a single report gets
            // none.
            if (i > 0)
                rows->addWidget(analysisRule(Qt::Horizontal));
            auto *row = new QHBoxLayout;
            row->setSpacing(10);
            // The people icon depends on the exact label text. If that wording changes in the
            // data, the row falls back to the flag icon.
            row->addWidget(analysisIcon(summary.label == u"VIP customer" ? analysisPeopleIcon(iconColor, 18) : analysisFlagIcon(iconColor, 18), 18));
            row->addWidget(analysisText(summary.label, 13, 700, analysisDark()), 1);
            QLabel *count = analysisText(reportCountText(summary.reportCount), 13, 700, QColor::fromRgba(AppColors::textSecondary));
            // The count stays on one line, while the label beside it takes the remaining width and
            // wraps.
            count->setWordWrap(false);
            row->addWidget(count);
            rows->addLayout(row);
        }
        rightColumn->addWidget(reports);
    }
    // With neither a cancellation risk nor system flags the whole block is left out, so the page
    // does not claim a clear result. "No system flags" therefore appears only when a cancellation
    // risk came without flags.
    if (analysis.cancellationRisk || !analysis.systemFlags.isEmpty()) {
        rightColumn->addWidget(analysisRule(Qt::Horizontal));
        if (!analysis.systemFlags.isEmpty()) {
            rightColumn->addWidget(analysisText(QStringLiteral("System assessment"), 13, 800, analysisDark()));
            auto *badges = new QWidget;
            badges->setObjectName(QStringLiteral("customer-analysis-system-flags"));
            auto *flow = new FlowLayout(6, 6, badges);
            flow->setContentsMargins(0, 0, 0, 0);
            for (const CustomerSystemFlag &flag : analysis.systemFlags)
                flow->addWidget(new OnboardingBadge(flag.label + QStringLiteral(" · System"), QColor::fromRgba(kAnalysisRed)));
            rightColumn->addWidget(badges);
        } else {
            auto *row = new QHBoxLayout;
            row->setSpacing(8);
            row->addWidget(analysisIcon(LineIcons::icon(LineIcon::checkCircle, QColor::fromRgba(kAnalysisGreen), 18), 18));
            row->addWidget(analysisText(QStringLiteral("No system flags"), 13, 700, QColor::fromRgba(kAnalysisGreen)), 1);
            rightColumn->addLayout(row);
        }
        if (const std::optional<CustomerCancellationRisk> &risk = analysis.cancellationRisk) {
            rightColumn->addWidget(analysisText(QStringLiteral("Customer-requested cancellations"), 12, 700, analysisMuted()));
            rightColumn->addWidget(analysisText(cancellationText(*risk), 15, 900, analysisDark(), "customer-analysis-cancellations"));
        }
    }
    rightColumn->addStretch(1);

    // Side by side, the rule between the columns is vertical; stacked, it is horizontal. Each
    // column ends in a stretch, so the shorter one keeps its rows at the top instead of spreading
    // them over the taller one's height.
    if (m_columns) {
        auto *row = new QHBoxLayout;
        row->setSpacing(20);
        row->addWidget(left, 43);
        row->addWidget(analysisRule(Qt::Vertical));
        row->addWidget(right, 57);
        column->addLayout(row);
    } else {
        column->addWidget(left);
        column->addWidget(analysisRule(Qt::Horizontal));
        column->addWidget(right);
    }
    column->addWidget(analysisRule(Qt::Horizontal));
    column->addWidget(buildFlags());
    return content;
}

// canEdit() decides whether the add, edit and remove buttons exist at all; isMutating() only
// disables them, so the layout does not jump while a change is being saved. Like buildContent, it
// needs loaded insights.
QWidget *CustomerAnalysisDialog::buildFlags()
{
    const CustomerOrderInsights &insights = *m_model->insights();
    const bool canEdit = m_model->canEdit();
    const bool mutating = m_model->isMutating();
    QPointer<CustomerAnalysisModel> target(m_model);

    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("customer-analysis-flags"));
    auto *column = kitColumnLayout(section, 10);

    auto *heading = new QHBoxLayout;
    heading->setSpacing(10);
    heading->addWidget(analysisIcon(LineIcons::icon(LineIcon::lock, QColor::fromRgba(AppColors::textSecondary), 18), 18), 0, Qt::AlignTop);
    heading->addWidget(analysisHeading(QStringLiteral("Private flags"), insights.flags.isEmpty() ? QStringLiteral("Your team only · No private flags") : QStringLiteral("Your team only")),
                       1);
    // Stays null when editing is not allowed. Otherwise the one button goes either into the
    // heading row or, when that is too narrow, into a row of its own below; m_addBeside keeps the
    // two cases apart.
    AppOutlinedButton *add = nullptr;
    if (canEdit) {
        add = new AppOutlinedButton;
        add->setObjectName(QStringLiteral("customer-analysis-add"));
        add->setText(QStringLiteral("Add private flag"));
        kitAccentIcon(add, LineIcon::add, 16);
        add->setEnabled(!mutating);
        // An empty optional asks the model for a new flag; the edit buttons below pass an existing
        // one through the same method.
        add->setOnPressed([target] {
            if (target)
                runDetached(target->edit(std::nullopt), "customer analysis: add flag");
        });
        if (m_addBeside)
            heading->addWidget(add, 0, Qt::AlignVCenter);
    }
    column->addLayout(heading);
    if (add && !m_addBeside)
        column->addWidget(add, 0, Qt::AlignLeft);

    const OrderedMap<QString, QString> &types = customerFlagTypeLabels();
    // The object names carry the position in the list, not an identity: once the first flag is
    // removed, the next one becomes number 0.
    for (qsizetype i = 0; i < insights.flags.size(); ++i) {
        const CustomerPrivateFlag &flag = insights.flags.at(i);
        auto *card = new AnalysisBox(Qt::white, QColor::fromRgba(AppColors::borderLight), 12);
        card->setObjectName(QStringLiteral("customer-analysis-flag-%1").arg(i));
        auto *cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(14, 10, 8, 10);
        cardColumn->setSpacing(4);
        auto *top = new QHBoxLayout;
        top->setSpacing(4);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(analysisText(flag.tag, 14, 800, analysisDark()));
        // find() gives null for a type that is not in the label table, and such a flag is still
        // shown, under a general label.
        const QString *typeLabel = types.find(flag.type);
        texts->addWidget(analysisText(typeLabel ? *typeLabel : QStringLiteral("Other customer flag"), 12, 600, analysisMuted()));
        top->addLayout(texts, 1);
        if (canEdit) {
            auto *edit = new AppIconButton(LineIcons::icon(LineIcon::edit, QColor::fromRgba(AppColors::textSecondary), 18),
                                           QStringLiteral("Edit private flag"));
            edit->setObjectName(QStringLiteral("customer-analysis-edit-%1").arg(i));
            edit->setEnabled(!mutating);
            // The flag is captured by value. A reference would point into the insights, which the
            // model may replace while this button still exists. The remove button does the same.
            edit->setOnPressed([target, flag] {
                if (target)
                    runDetached(target->edit(flag), "customer analysis: edit flag");
            });
            auto *remove = new AppIconButton(analysisBinIcon(QColor::fromRgba(kAnalysisRed), 18), QStringLiteral("Remove private flag"));
            remove->setObjectName(QStringLiteral("customer-analysis-remove-%1").arg(i));
            remove->setEnabled(!mutating);
            remove->setOnPressed([target, flag] {
                if (target)
                    runDetached(target->remove(flag), "customer analysis: remove flag");
            });
            top->addWidget(edit, 0, Qt::AlignTop);
            top->addWidget(remove, 0, Qt::AlignTop);
        }
        cardColumn->addLayout(top);
        // An empty note counts as none, otherwise the card would end in a blank line.
        if (flag.note && !flag.note->isEmpty())
            cardColumn->addWidget(analysisText(*flag.note, 13, 500, QColor::fromRgba(AppColors::textSecondary)));
        column->addWidget(card);
    }
    return section;
}
