/*
 * Shows short messages in two forms: a floating card near the bottom of a window, and a full-width
 * bar along the bottom edge of its host. The card fades and slides in, rests for its duration and
 * leaves the same way, earlier if it is pressed or, for a success, if the press lands elsewhere;
 * one progress value drives both opacity and offset. AppToast keeps the current card in a
 * process-wide pointer and replaces it without an exit animation. Bars are replaced per host and
 * do not animate. Both forms place themselves again when their host is resized, which they learn
 * through an event filter.
 */
#include "widgets/app_toast.h"

#include "platform/clock.h"
#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "navigation/app_navigator.h"
#include "widgets/adaptive_admin_scaffold.h"
#include "widgets/line_icons.h"

#include <QApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QPainterPath>
#include <QTextLayout>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kToastTile = 38;
constexpr int kIconSize = 21;
constexpr int kPadding = 12;
constexpr int kToastGap = 12;
constexpr int kCloseSize = 16;
constexpr double kToastRadius = 16;
constexpr double kMessageSize = 14;
constexpr int kMessageWeight = 900;

QPointer<AppToastView> &currentToast()
{
    static QPointer<AppToastView> toast;
    return toast;
}

QColor toastWithAlpha(QRgb rgb, double opacity)
{
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(opacity);
    return c;
}

LineIcon toastIconFor(AppToastType type)
{
    switch (type) {
    case AppToastType::info:
        return LineIcon::info;
    case AppToastType::success:
        return LineIcon::checkCircle;
    case AppToastType::warning:
        return LineIcon::warning;
    case AppToastType::error:
        return LineIcon::error;
    }
    return LineIcon::info;
}

// Soft shadow under a rounded card, painted in a few widening translucent rings.
void paintShadow(QPainter &p, const QRectF &card, double radius)
{
    p.save();
    p.setPen(Qt::NoPen);
    // Drawn from the outside in: i = 6 spreads 6 pixels at alpha 5, i = 1 spreads 1 pixel at alpha
    // 15, and the overlaps add up to the darkest shade near the card. The rings sit 3 pixels low,
    // so the lowest reaches 9 pixels below the card, inside the 10 that place() leaves around it.
    for (int i = 6; i >= 1; --i) {
        QColor shade(0, 0, 0, 5 + (6 - i) * 2);
        p.setBrush(shade);
        const QRectF r = card.adjusted(-i, -i + 3, i, i + 3);
        p.drawRoundedRect(r, radius + i, radius + i);
    }
    p.restore();
}

} // namespace

// ---- AppToastView ---------------------------------------------------------------------

AppToastView::AppToastView(QWidget *host, const QString &message, AppToastType type,
                           std::chrono::milliseconds duration, std::function<void()> onDismissed)
    : QWidget(host), m_host(host), m_message(message), m_type(type), m_duration(duration), m_onDismissed(std::move(onDismissed))
{
    setObjectName(QStringLiteral("app-toast"));
    setAccessibleName(message);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    host->installEventFilter(this);
    // Only a success toast needs presses from the whole application; see eventFilter().
    if (m_type == AppToastType::success)
        qApp->installEventFilter(this);

    // Created before anything that may call dismiss(), which uses the timer without a null check.
    m_timer = Clock::instance().createTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &AppTimer::timeout, this, &AppToastView::dismiss);

    // A dialog or sheet that opens or closes meanwhile moves the toast off or back.
    if (AppNavigator *navigator = rootNavigatorKey().currentState()) {
        // Placing waits for the next turn of the event loop, when the code that changed the route
        // has returned. With this as the context, a deleted toast gets no late call.
        connect(navigator, &AppNavigator::routesChanged, this, [this] {
            QTimer::singleShot(0, this, [this] { place(); });
        });
    }
    place();
    // Must come before entranceFinished(), which starts the timer only for a visible toast;
    // without animations it is called from this constructor.
    show();
    raise();

    if (AppMotion::animationsEnabled()) {
        m_animation = new QVariantAnimation(this);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        m_animation->setDuration(enterMs);
        m_animation->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_animation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &v) { setProgress(v.toDouble()); });
        connect(m_animation, &QVariantAnimation::finished, this, &AppToastView::entranceFinished);
        setProgress(0);
        m_animation->start();
    } else {
        setProgress(1);
        entranceFinished();
    }
}

AppToastView::~AppToastView()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool AppToastView::isTimerRunning() const
{
    return m_timer && m_timer->isActive();
}

void AppToastView::entranceFinished()
{
    if (m_dismissed || !isVisible())
        return;
    // The duration counts from the end of the entrance, so the time spent sliding in is not taken
    // from it.
    m_timer->start(m_duration);
}

void AppToastView::dismiss()
{
    if (m_dismissed)
        return;
    // Set first, so a second press or a timeout during the exit returns at the top and the
    // callback runs once.
    m_dismissed = true;
    m_timer->stop();
    const auto finish = [this] {
        if (m_onDismissed)
            m_onDismissed();
    };
    if (!AppMotion::animationsEnabled()) {
        finish();
        return;
    }
    if (m_animation)
        m_animation->stop();
    else
        m_animation = new QVariantAnimation(this);
    // Takes off the entrance handlers; left on, each exit tick would also reach the old
    // setProgress() connection.
    m_animation->disconnect(this);
    // Starts from where the toast is: dismissed at progress 0.6, it fades from 0.6 and does not
    // jump to full first.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(0.0);
    m_animation->setDuration(exitMs);
    m_animation->setEasingCurve(QEasingCurve::InCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setProgress(v.toDouble()); });
    connect(m_animation, &QVariantAnimation::finished, this, finish);
    m_animation->start();
}

AppToastView::Tone AppToastView::toneFor(AppToastType type)
{
    switch (type) {
    case AppToastType::info:
        // Not the accent: the default accent and several presets are red or orange, and a
        // confirmation drawn in them reads as a failure. Red belongs to errors only.
        return {AppColors::of(AppColors::info), AppColors::of(AppColors::infoTint), AppColors::of(AppColors::infoBorder)};
    case AppToastType::success:
        return {AppColors::of(AppColors::success), toastWithAlpha(AppColors::success, 0.12), toastWithAlpha(AppColors::success, 0.24)};
    case AppToastType::warning:
        return {AppColors::of(AppColors::warningAmber), AppColors::selectedBg(), toastWithAlpha(AppColors::warningAmber, 0.32)};
    case AppToastType::error:
        return {AppColors::of(AppColors::danger), toastWithAlpha(AppColors::danger, 0.10), toastWithAlpha(AppColors::danger, 0.22)};
    }
    return toneFor(AppToastType::info);
}

// Breaks the message into at most maxLines lines. cardHeightFor() counts them and paintEvent()
// draws them, so both must pass the same width and use the same font.
QStringList AppToastView::layoutLines(int textWidth) const
{
    const QFont font = AppTypography::font(kMessageSize, kMessageWeight, this);
    const QFontMetrics metrics(font);
    QTextLayout layout(m_message, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // At least 1, since in a narrow window the tile, icon and gaps can take up more than the
        // card's width.
        line.setLineWidth(std::max(1, textWidth));
        if (lines.size() == maxLines - 1) {
            // The last allowed line takes the rest of the text, cut with an ellipsis.
            const QString rest = m_message.mid(line.textStart()).simplified();
            lines.append(metrics.elidedText(rest, Qt::ElideRight, textWidth));
            break;
        }
        lines.append(m_message.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

int AppToastView::cardHeightFor(int width) const
{
    // Must match the text width in paintEvent(). Fixed parts take 24 + 38 + 24 + 16 = 102 pixels,
    // so a 400-pixel card leaves 298 for text. The tile sets the least height, 38 + 24 = 62; two
    // lines of 20 pixels make it 64.
    const int textWidth = width - 2 * kPadding - kToastTile - 2 * kToastGap - kCloseSize;
    const QFontMetrics metrics(AppTypography::font(kMessageSize, kMessageWeight, this));
    const int lines = std::max<qsizetype>(1, layoutLines(textWidth).size());
    return std::max(kToastTile, lines * metrics.lineSpacing()) + 2 * kPadding;
}

QRect AppToastView::openPanelRect() const
{
    // The dialog or sheet on top of the navigator that shows this host's pages.
    const AppNavigator *navigator = rootNavigatorKey().currentState();
    if (!navigator || !m_host || navigator->window() != m_host)
        return {};
    const AppRoute *top = navigator->currentRoute();
    const QWidget *panel = top && top->kind() == AppRoute::Kind::dialog ? top->dialog() : nullptr;
    if (!panel || !panel->isVisible())
        return {};
    return QRect(panel->mapTo(m_host, QPoint(0, 0)), panel->size());
}

void AppToastView::place()
{
    if (!m_host)
        return;
    const QRect area = m_host->rect();
    int width = std::max(0, std::min(maxWidth, area.width() - 2 * sideMargin));
    int height = cardHeightFor(width);
    int left = area.left() + (area.width() - width) / 2;
    // bottom is the first row below the card, hence the + 1: QRect::bottom() of a 600-pixel host
    // is 599.
    int bottom = area.bottom() + 1 - bottomMargin;
    // A dialog's or sheet's buttons sit along its bottom: the toast keeps off the open panel,
    // beside it where there is room, else above it, else at the window's top.
    const QRect panel = openPanelRect();
    if (!panel.isEmpty() && QRect(left, bottom - height, width, height).intersects(panel)) {
        // Each side must hold the toast with a sideMargin on both its sides. If the panel began at
        // 300 and the margin were 16, leftRoom would be 300 - 32 = 268.
        const int leftRoom = panel.left() - area.left() - 2 * sideMargin;
        const int rightRoom = area.right() - panel.right() - 2 * sideMargin;
        const int room = std::max(leftRoom, rightRoom);
        if (room >= minBesideWidth) {
            width = std::min(maxWidth, room);
            height = cardHeightFor(width);
            // Centres the card in the wider gap; a tie goes left. width is at most room, so the
            // centring offset is not negative.
            left = leftRoom >= rightRoom ? area.left() + sideMargin + (leftRoom - width) / 2
                                         : panel.right() + 1 + sideMargin + (rightRoom - width) / 2;
        } else if (panel.top() - area.top() - bottomMargin >= height + bottomMargin) {
            bottom = panel.top() - bottomMargin;
        } else {
            bottom = area.top() + bottomMargin + height;
        }
    }
    // Room around the card for its shadow.
    const int shadow = 10;
    // The card starts 22 % of its height below its resting place: 62 pixels give 14 at progress 0,
    // 7 at 0.5 and 0 at 1.
    const int slide = int(std::lround((1.0 - m_progress) * 0.22 * height));
    // The widget is 10 pixels larger than the card on each side; paintEvent() takes the same 10
    // off again, so the two must change together.
    setGeometry(left - shadow, bottom - height - shadow + slide, width + 2 * shadow, height + 2 * shadow);
}

void AppToastView::setProgress(double progress)
{
    m_progress = progress;
    place();
    update();
}

void AppToastView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(std::clamp(m_progress, 0.0, 1.0));
    const QRectF card = QRectF(rect()).adjusted(10, 10, -10, -10);
    paintShadow(p, card, kToastRadius);
    p.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kToastRadius, kToastRadius);

    const Tone tone = toneFor(m_type);
    const QRectF tile(card.left() + kPadding, card.center().y() - kToastTile / 2.0, kToastTile, kToastTile);
    p.setPen(QPen(tone.tileBorder, 1));
    p.setBrush(tone.tileBackground);
    p.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
    const QRectF iconBox(tile.center().x() - kIconSize / 2.0, tile.center().y() - kIconSize / 2.0, kIconSize,
                         kIconSize);
    LineIcons::paint(p, toastIconFor(m_type), iconBox, tone.icon);

    const QRectF close(card.right() - kPadding - kCloseSize, card.center().y() - kCloseSize / 2.0, kCloseSize,
                       kCloseSize);
    LineIcons::paint(p, LineIcon::close, close, QColor::fromRgba(AppColors::textMuted));

    const double textLeft = tile.right() + kToastGap;
    const int textWidth = int(close.left() - kToastGap - textLeft);
    const QFont font = AppTypography::font(kMessageSize, kMessageWeight, this);
    const QFontMetrics metrics(font);
    const QStringList lines = layoutLines(textWidth);
    p.setFont(font);
    p.setPen(QColor::fromRgba(AppColors::textDark));
    double y = card.center().y() - lines.size() * metrics.lineSpacing() / 2.0;
    for (const QString &line : lines) {
        p.drawText(QRectF(textLeft, y, textWidth, metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += metrics.lineSpacing();
    }
}

void AppToastView::mousePressEvent(QMouseEvent *event)
{
    // A press anywhere on the card dismisses it; the close icon is only painted and has no hit
    // area of its own. Accepting keeps the press from going on to the host.
    event->accept();
    dismiss();
}

bool AppToastView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host) {
        switch (event->type()) {
        case QEvent::Resize:
            place();
            break;
        // Qt sends ChildAdded before the child is fully built, so raising waits for the event loop
        // to run again.
        case QEvent::ChildAdded:
            // Dialogs and pages added later must not cover the toast.
            QTimer::singleShot(0, this, [this] { raise(); });
            break;
        default:
            break;
        }
        return false;
    }
    // Sees presses sent to any object in the application. One press can pass here more than once
    // on its way to a widget; m_dismissed makes the repeats do nothing. The filter returns false,
    // so the press still does its normal work.
    if (m_type == AppToastType::success && event->type() == QEvent::MouseButtonPress && !m_dismissed) {
        if (auto *mouse = static_cast<QMouseEvent *>(event); isVisible()) {
            // The press position is relative to another object, so it is compared through global
            // coordinates. Presses on the toast itself are left to mousePressEvent().
            const QPoint local = mapFromGlobal(mouse->globalPosition().toPoint());
            if (!rect().contains(local))
                dismiss();
        }
    }
    return false;
}

// ---- AppToast --------------------------------------------------------------------------

QWidget *AppToast::hostFor(QWidget *context)
{
    if (context) {
        if (AppNavigator *navigator = AppNavigator::of(context))
            return navigator->window();
    }
    if (AppNavigator *root = rootNavigatorKey().currentState())
        return root->window();
    return nullptr;
}

bool AppToast::show(QWidget *context, const QString &message, std::chrono::milliseconds duration, AppToastType type)
{
    const QString text = message.trimmed();
    if (text.isEmpty())
        return false;
    QWidget *host = hostFor(context);
    if (!host)
        return false;
    // Only after the text and host checks, so a call that returns false leaves the shown toast
    // alone.
    removeCurrent();
    auto *view = new AppToastView(host, text, type, duration, {});
    QPointer<AppToastView> self(view);
    // Set after construction because the callback needs the pointer to the view. It runs inside
    // the view's own dismiss() or its animation's signal, so the view is freed with deleteLater()
    // and not at once.
    view->setOnDismissed([self] {
        if (!self)
            return;
        // By the end of the exit a newer toast may hold the slot; that one must stay registered.
        if (currentToast() == self)
            currentToast() = nullptr;
        self->hide();
        self->deleteLater();
    });
    currentToast() = view;
    return true;
}

AppToastView *AppToast::current()
{
    return currentToast().data();
}

void AppToast::removeCurrent()
{
    if (AppToastView *view = currentToast().data()) {
        currentToast() = nullptr;
        view->hide();
        view->deleteLater();
    }
}

// ---- AppSnackBar -----------------------------------------------------------------------

namespace {
constexpr QRgb kSnackDefault = ToastTones::snackDefault;
constexpr QRgb kSnackWarning = AppColors::warningAmber;
constexpr QRgb kSnackError = AppColors::danger;
constexpr int kSnackPadding = 14;
} // namespace

AppSnackBar::AppSnackBar(QWidget *host, const QString &message, AppToastType type, std::chrono::milliseconds duration)
    : QWidget(host), m_message(message), m_type(type)
{
    switch (type) {
    case AppToastType::warning:
        m_background = QColor::fromRgba(kSnackWarning);
        break;
    case AppToastType::error:
        m_background = QColor::fromRgba(kSnackError);
        break;
    default:
        m_background = QColor::fromRgba(kSnackDefault);
        break;
    }
    setUp(host);
    AppTimer *timer = Clock::instance().createTimer(this);
    timer->setSingleShot(true);
    connect(timer, &AppTimer::timeout, this, [this] {
        hide();
        deleteLater();
    });
    timer->start(duration);
}

// A bar with an action has no timer: it stays until a button is pressed or another bar replaces
// it.
AppSnackBar::AppSnackBar(QWidget *host, const QString &message, const QString &actionLabel, std::function<void()> action)
    : QWidget(host), m_message(message), m_type(AppToastType::info), m_background(QColor::fromRgba(kSnackDefault)),
      m_action(std::move(action))
{
    auto *act = new QPushButton(actionLabel, this);
    act->setObjectName(QStringLiteral("app-snack-bar-action"));
    act->setCursor(Qt::PointingHandCursor);
    act->setFont(AppTypography::font(14, 800, this));
    act->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 6px 10px; }"
                                      "QPushButton:focus { border: 1px solid %1; border-radius: 6px; }")
                           .arg(AppColors::css(AppColors::warningAmber)));
    connect(act, &QPushButton::clicked, this, [this] {
        // The action is moved out before the bar leaves, so a second click finds nothing to run. A
        // moved-from std::function has an unspecified value, hence the explicit null. The bar is
        // already hidden when the action runs, so the action may show a new one in its place.
        std::function<void()> run = std::move(m_action);
        m_action = nullptr;
        leave();
        if (run)
            run();
    });
    auto *close = new QPushButton(QStringLiteral("\u2715"), this);
    close->setObjectName(QStringLiteral("app-snack-bar-close"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setToolTip(QStringLiteral("Close"));
    close->setCursor(Qt::PointingHandCursor);
    close->setFont(AppTypography::font(14, 700, this));
    close->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: none; padding: 6px 8px; }"
                                        "QPushButton:focus { border: 1px solid white; border-radius: 6px; }"));
    connect(close, &QPushButton::clicked, this, [this] {
        m_action = nullptr;
        leave();
    });
    m_actionButton = act;
    m_closeButton = close;
    // Last, because place() sizes the bar from both buttons and uses the close button whenever the
    // action button is set.
    setUp(host);
}

void AppSnackBar::setUp(QWidget *host)
{
    setObjectName(QStringLiteral("app-snack-bar"));
    setAccessibleName(m_message);
    host->installEventFilter(this);
    place();
    QWidget::show();
    raise();
}

void AppSnackBar::leave()
{
    hide();
    // leave() is called from the click of a button the bar owns; deleting at once would destroy
    // the sender in mid-signal.
    deleteLater();
}

AppSnackBar *AppSnackBar::showWithAction(QWidget *host, const QString &message, const QString &actionLabel,
                                         std::function<void()> action)
{
    if (!host)
        return nullptr;
    // hide() is what ends this loop: deleteLater() waits for the event loop, and currentIn() skips
    // bars that are not visible.
    while (AppSnackBar *bar = currentIn(host)) {
        bar->hide();
        bar->deleteLater();
    }
    return new AppSnackBar(host, message, actionLabel, std::move(action));
}

QWidget *AppSnackBar::hostFor(QWidget *context)
{
    return context ? AdaptiveAdminScaffold::of(context) : nullptr;
}

AppSnackBar *AppSnackBar::currentIn(QWidget *host)
{
    if (!host)
        return nullptr;
    // Direct children only, so a bar in a nested host is not taken for one of this host.
    const auto bars = host->findChildren<AppSnackBar *>(QString(), Qt::FindDirectChildrenOnly);
    for (AppSnackBar *bar : bars) {
        if (bar->isVisible())
            return bar;
    }
    return nullptr;
}

AppSnackBar *AppSnackBar::show(QWidget *host, const QString &message, AppToastType type,
                               std::chrono::milliseconds duration)
{
    if (!host)
        return nullptr;
    while (AppSnackBar *bar = currentIn(host)) {
        bar->hide();
        bar->deleteLater();
    }
    return new AppSnackBar(host, message, type, duration);
}

void AppSnackBar::place()
{
    QWidget *host = parentWidget();
    if (!host)
        return;
    const QFont font = AppTypography::font(14, 600, this);
    const QFontMetrics metrics(font);
    const int width = host->width();
    // With buttons 60 and 30 wide, a 400-pixel bar measures its text at 400 - 28 - 98 = 274.
    // paintEvent() has 285 there, so the text needs no more lines than were measured. The 10000
    // below is only a height limit for the measurement.
    const int buttons = m_actionButton ? m_actionButton->sizeHint().width() + m_closeButton->sizeHint().width() + 8 : 0;
    const QRect textRect = metrics.boundingRect(QRect(0, 0, std::max(1, width - 2 * kSnackPadding - buttons), 10000),
                                                Qt::TextWordWrap, m_message);
    const int height = textRect.height() + 2 * kSnackPadding;
    setGeometry(0, host->height() - height, width, height);
    if (m_actionButton) {
        const QSize close = m_closeButton->sizeHint();
        const QSize act = m_actionButton->sizeHint();
        m_closeButton->setGeometry(width - kSnackPadding / 2 - close.width(), (height - close.height()) / 2, close.width(),
                                   close.height());
        m_actionButton->setGeometry(m_closeButton->x() - 4 - act.width(), (height - act.height()) / 2, act.width(),
                                    act.height());
    }
}

void AppSnackBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_background);
    p.setFont(AppTypography::font(14, 600, this));
    // The amber of a warning takes dark text; the other backgrounds take white.
    p.setPen(m_type == AppToastType::warning ? QColor::fromRgba(AppColors::textDark) : QColor(Qt::white));
    const int right = m_actionButton ? width() - m_actionButton->x() : kSnackPadding;
    p.drawText(rect().adjusted(kSnackPadding, kSnackPadding, -right, -kSnackPadding),
               Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, m_message);
}

bool AppSnackBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return false;
}
