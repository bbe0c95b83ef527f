/*
 * Shows one bucket of orders at a time, ready or dispatched, as a column of cards whose buttons
 * open an order or move it on. DispatchModel holds the state: the bucket buttons and card actions
 * call into it, and its changed signal leads back to refresh(), which drops the list widget and
 * builds a new one. build() makes the fixed parts once and has to run before the first refresh(),
 * which uses its column and buttons. Work that can outlast a click runs with guarded pointers,
 * because the screen may close in the meantime.
 */
#include "screens/dispatch_screen.h"

#include "api/admin_api_core.h"
#include "platform/clock.h"
#include "screen_models/dispatch/dispatch_model.h"
#include "screens/order_details_screen.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/admin_drawer.h"
#include "widgets/app_feedback.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_nav.h"
#include "widgets/app_skeleton.h"
#include "widgets/status_pill.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_failure.h"
#include "widgets/kit/kit_clear.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>

namespace {

// Room kept inside the widget for the painted shadow. Its widest layer reaches 6 px past the card
// on each side and 8 + 3 = 11 px below it, so 6 and 14 are enough; a wider spread in paintEvent()
// needs larger values here or the shadow is cut off at the widget's edge.
constexpr int kDispatchShadowSide = 6;
constexpr int kDispatchShadowBelow = 14;

// The white card of an order (or its placeholder): corner radius 18, a light border and a
// soft shadow 8 below, painted inside the widget's own margins.
class DispatchCardFrame : public QWidget
{
public:
    explicit DispatchCardFrame(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("dispatch-order-card"));
        auto *layout = new QVBoxLayout(this);
        // The contents keep 14 px from the card's border on all four sides. The shadow room is
        // added on the left, right and bottom, but not on top, where the card starts at the
        // widget's edge.
        layout->setContentsMargins(kDispatchShadowSide + 14, 14, kDispatchShadowSide + 14, kDispatchShadowBelow + 14);
        layout->setSpacing(10);
    }
    // The cast holds because the constructor installs a QVBoxLayout and nothing here replaces it.
    QVBoxLayout *column() const { return static_cast<QVBoxLayout *>(layout()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half pixel at the top leaves room for the upper half of the 1 px border, which would
        // otherwise fall outside the widget.
        const QRectF card = QRectF(rect()).adjusted(kDispatchShadowSide, 0.5, -kDispatchShadowSide, -kDispatchShadowBelow);
        // Four faint black layers spread over 16 px, 8 down.
        p.setPen(Qt::NoPen);
        // Runs from the widest layer (spread 6) to the narrowest (spread 1.5). The layers overlap,
        // so the shadow is densest near the card and fades outwards. The corner radius grows with
        // the spread to keep the curves parallel to the card's.
        for (int i = 4; i >= 1; --i) {
            const double spread = i * 1.5;
            p.setBrush(AppColors::of(DispatchTones::shadowLayer));
            p.drawRoundedRect(card.translated(0, 8).adjusted(-spread, -spread / 2, spread, spread / 2), 18 + spread,
                              18 + spread);
        }
        p.setPen(QPen(AppColors::of(AppColors::divider), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(card, 18, 18);
    }
};

// Mirrors the rows of orderCard(): title and pill, two text lines, two equal buttons. A change to
// that layout should be repeated here, or the page will jump when the orders replace the
// placeholders.
QWidget *dispatchSkeletonCard()
{
    auto *frame = new DispatchCardFrame;
    // Replaces the name set by the frame's constructor, so a placeholder is not found as an order
    // card.
    frame->setObjectName(QStringLiteral("dispatch-skeleton-card"));
    QVBoxLayout *column = frame->column();
    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(new AppSkeleton(std::nullopt, 16, AppSkeleton::Shape::rectangle, 8), 1);
    top->addWidget(new AppSkeleton(92, 22, AppSkeleton::Shape::rectangle, 11));
    column->addLayout(top);
    column->addWidget(new AppSkeleton(120, 12, AppSkeleton::Shape::rectangle, 6));
    column->addWidget(new AppSkeleton(132, 11, AppSkeleton::Shape::rectangle, 5.5));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(new AppSkeleton(std::nullopt, 36, AppSkeleton::Shape::rectangle, 12), 1);
    buttons->addWidget(new AppSkeleton(std::nullopt, 36, AppSkeleton::Shape::rectangle, 12), 1);
    column->addLayout(buttons);
    return frame;
}

QWidget *dispatchNotice(const QString &text)
{
    auto *label = kitText(text, 15, 700, AppColors::of(AppColors::textMuted));
    label->setObjectName(QStringLiteral("dispatch-notice"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setContentsMargins(16, 24, 16, 16);
    return label;
}

} // namespace

DispatchScreen::DispatchScreen(QWidget *parent)
    : DispatchScreen(nullptr, parent)
{
}

// A model made here is a child of the screen; a passed one keeps its own owner. The signals are
// connected before start(), so a change reported during the start already reaches refresh(), and
// the last line draws whatever state the model has by then.
DispatchScreen::DispatchScreen(DispatchModel *model, QWidget *parent)
    : AdaptiveAdminScaffold(parent), m_model(model ? model : new DispatchModel(this))
{
    setObjectName(QStringLiteral("dispatch-screen"));
    build();
    connect(m_model, &DispatchModel::changed, this, &DispatchScreen::refresh);
    // Colours are written into style sheets and labels when the widgets are built, so a palette
    // change needs a full rebuild rather than a repaint.
    kitOnPaletteChange(this, [this] { refresh(); });
    connect(m_model, &DispatchModel::fetchFailed, this, [this](std::exception_ptr error) {
        // After the frame, and only while the page is still open.
        QPointer<DispatchScreen> self(this);
        QTimer::singleShot(0, this, [self, error] {
            if (self)
                runDetached(AppFeedback::maybeShowServiceUnavailableDialog(self, error),
                            "dispatch: service unavailable dialog");
        });
    });
    // A model passed in is not started here; that stays with whoever made it.
    if (!model)
        m_model->start();
    refresh();
}

DispatchScreen::~DispatchScreen()
{
    // Runs for an own model and a passed one alike, so a passed model must still exist at this
    // point. An own model does, because QObject deletes its children only after this body has
    // finished.
    m_model->dispose();
}

void DispatchScreen::build()
{
    setAppBar(new AppHeaderBar(QStringLiteral("Dispatch")));
    setNavigationBuilder([](QWidget *context, bool asPanel) -> QWidget * {
        return AppDrawer::forPage(context, DrawerDest::dispatch, asPanel);
    });
    setMaxContentWidths(tabletContentWidth, desktopContentWidth);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("dispatch-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("dispatch-page"));
    page->setAutoFillBackground(true);
    QPalette pagePalette = page->palette();
    // autoFillBackground paints with the palette's Window role, so the page colour is set there. A
    // style sheet on the page would also reach the widgets inside it.
    pagePalette.setColor(QPalette::Window, QColor::fromRgba(AppColors::pageBackground));
    page->setPalette(pagePalette);
    m_column = new QVBoxLayout(page);
    m_column->setContentsMargins(AdaptiveAdminScaffold::dashboardMatchedContentPadding(this));
    m_column->setSpacing(12);

    auto *switcher = new QHBoxLayout;
    switcher->setSpacing(8);
    m_readyButton = new AppOutlinedButton(QStringLiteral("Ready"));
    m_readyButton->setObjectName(QStringLiteral("dispatch-bucket-ready"));
    m_dispatchedButton = new AppOutlinedButton(QStringLiteral("Dispatched"));
    m_dispatchedButton->setObjectName(QStringLiteral("dispatch-bucket-dispatched"));
    // The button handlers hold a guarded pointer to the model, since a passed model is not owned
    // by the screen. They only choose the bucket; the highlight moves when refresh() reads it
    // back.
    QPointer<DispatchModel> model(m_model);
    m_readyButton->setOnPressed([model] {
        if (model)
            model->setBucket(AdminOrderBucket::ready);
    });
    m_dispatchedButton->setOnPressed([model] {
        if (model)
            model->setBucket(AdminOrderBucket::dispatched);
    });
    switcher->addWidget(m_readyButton, 1);
    switcher->addWidget(m_dispatchedButton, 1);
    m_column->addLayout(switcher);
    // The trailing stretch keeps a short list at the top. With the switcher at index 0 and this at
    // the end, refresh() can put the list at index 1.
    m_column->addStretch(1);
    scroll->setWidget(page);
    setBody(scroll);
}

void DispatchScreen::refresh()
{
    // Any bucket other than dispatched counts as ready, here and in orderCard(), so the two agree
    // on what is shown.
    const bool ready = m_model->bucket() != AdminOrderBucket::dispatched;
    const QColor selected = AppColors::over(AppColors::brandYellow(), 0.20);
    for (AppOutlinedButton *button : {m_readyButton, m_dispatchedButton}) {
        // True when the button and the bucket agree: with ready true, the Ready button gives true
        // == true and the other false == true. With ready false, the Dispatched button gives false
        // == false and is the selected one.
        const bool isSelected = (button == m_readyButton) == ready;
        const QString name = button->objectName();
        button->setStyleSheet(QStringLiteral("#%1 { background: %2; }").arg(name, isSelected ? selected.name() : QStringLiteral("white")));
        button->setProperty("selected", isSelected);
    }

    // The list is replaced as a whole, so no card has to be matched with a changed order. On the
    // first call m_list is still null.
    kitRetire(m_column, m_list);
    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("dispatch-list"));
    auto *list = new QVBoxLayout(m_list);
    list->setContentsMargins(0, 0, 0, 0);
    // The cards' own shadow margin below them is the gap between them.
    list->setSpacing(0);
    switch (m_model->listState()) {
    case DispatchModel::ListState::waiting: {
        auto *scope = new AppSkeletonScope;
        auto *cards = kitColumnLayout(scope, 0);
        for (int i = 0; i < 3; ++i)
            cards->addWidget(dispatchSkeletonCard());
        list->addWidget(scope);
        break;
    }
    case DispatchModel::ListState::failed:
        list->addWidget(dispatchNotice(DispatchModel::failureText));
        break;
    case DispatchModel::ListState::orders:
        // An empty list shows the model's own text, and the loop below then adds nothing.
        if (m_model->orders().isEmpty())
            list->addWidget(dispatchNotice(m_model->emptyText()));
        for (const bj::object &order : m_model->orders())
            list->addWidget(orderCard(order));
        break;
    }
    // Under the switch, above the closing stretch.
    m_column->insertWidget(1, m_list);
    // A widget added to the layout of a visible parent is otherwise shown by a queued call; this
    // makes the new list visible before refresh() returns.
    m_list->show();
}

// Builds the card from a snapshot of the order. The button handlers keep copies of the id, action
// and label instead of the order itself, so they stay valid when the model replaces its list.
QWidget *DispatchScreen::orderCard(const bj::object &order)
{
    const bool ready = m_model->bucket() != AdminOrderBucket::dispatched;
    auto *frame = new DispatchCardFrame;
    frame->setObjectName(QStringLiteral("dispatch-order-card-") + DispatchModel::orderId(order));
    QVBoxLayout *column = frame->column();
    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    auto *title = kitText(QStringLiteral("Order #") + DispatchModel::orderNumber(order), 16, 900, AppColors::of(AppColors::textDark), frame);
    title->setObjectName(QStringLiteral("dispatch-order-title"));
    top->addWidget(title, 1);
    auto *pill = new StatusPill(DispatchModel::status(order), ready ? AppColors::of(AppColors::success) : AppColors::accent(),
                                false, frame);
    pill->setObjectName(QStringLiteral("dispatch-order-status"));
    top->addWidget(pill);
    column->addLayout(top);
    auto *total = kitText(QStringLiteral("Total: ") + DispatchModel::money(DispatchModel::total(order)), 14, 700, AppColors::of(AppColors::textSecondary), frame);
    total->setObjectName(QStringLiteral("dispatch-order-total"));
    column->addWidget(total);
    // The time is read while the card is built, so the line stays as it is until the next
    // refresh().
    const QDateTime now = Clock::instance().nowDateTime().toLocalTime();
    auto *time = kitText(DispatchModel::timeLine(order, now), 13, 600, AppColors::of(AppColors::textMuted), frame);
    time->setObjectName(QStringLiteral("dispatch-order-time"));
    column->addWidget(time);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    const QString orderId = DispatchModel::orderId(order);
    auto *details = new AppOutlinedButton(QStringLiteral("Details"), frame);
    details->setObjectName(QStringLiteral("dispatch-order-details"));
    QPointer<DispatchScreen> self(this);
    details->setOnPressed([self, orderId] {
        if (self)
            runDetached(AppNav::pushWithTransition(self, new OrderDetailsScreen(orderId)), "dispatch: order details");
    });
    buttons->addWidget(details, 1);
    // Action and label are read together and captured, so a press sends the action whose label the
    // button showed, even if the bucket has changed since.
    const QString label = m_model->actionLabel();
    const QString action = m_model->action();
    auto *act = new AppElevatedButton(label, frame);
    act->setObjectName(QStringLiteral("dispatch-order-action"));
    QPointer<DispatchModel> model(m_model);
    // This lambda is not a coroutine: it copies its captures into the parameters of runAction()
    // and returns that task. The button and the lambda may therefore be destroyed while the action
    // is still running.
    act->setOnPressedAsync([self, model, orderId, action, label]() -> QCoro::Task<void> {
        return DispatchScreen::runAction(self, model, orderId, action, label);
    });
    buttons->addWidget(act, 1);
    column->addLayout(buttons);
    return frame;
}

// Static and given everything by value, so the coroutine frame holds all it needs and never
// depends on a live screen. Sends the action through the model, then reports the outcome as a
// snack bar.
QCoro::Task<void> DispatchScreen::runAction(QPointer<DispatchScreen> self, QPointer<DispatchModel> model,
                                            QString orderId, QString action, QString label)
{
    if (!model)
        co_return;
    // A named local lives in the coroutine frame until the await has finished; the callable must
    // not end before the work it started.
    auto send = [model, orderId, action] { return model->setAction(orderId, action); };
    QCoro::Task<std::optional<QString>> sending = kitFailureOf(send);
    const std::optional<QString> failure = co_await std::move(sending);
    // The screen may have been closed while the request ran. The action has still been sent; just
    // the message is dropped.
    if (!self)
        co_return;
    // A value is the text of the failure and an empty optional means success. A label of
    // "Dispatch", for example, is reported as "Dispatch done."
    if (failure) {
        AppFeedbackOptions options;
        options.sensitive = true;
        AppFeedback::showSnackBar(self, *failure, options);
    } else {
        AppFeedback::showSnackBar(self, label + QStringLiteral(" done."));
    }
}
