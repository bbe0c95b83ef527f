/*
 * Builds a modal form frame as one column (heading, divider, scrolling body, error area, footer)
 * and keeps it fitted to the window around it. Window resizes, reparenting and font changes queue
 * arrange(), which takes its measures from layoutFor() and moves the heading between the fixed
 * column and the scrolled content. The setters for actions and saving store their state first,
 * then applyActions() binds the buttons from that state, so they can be called in any order.
 * Height flows upwards: the scroll areas report what their content needs, and heightForWidth()
 * caps the sum.
 */
#include "widgets/onboarding_form_dialog.h"

#include "navigation/adaptive_dialog.h"
#include "theme/app_theme.h"
#include "theme/appearance_source.h"
#include "theme/form_factor.h"
#include "widgets/app_skeleton.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_scrolled_content.h"
#include "widgets/onboarding_panel.h"
#include "widgets/kit/kit_divider.h"

#include <QLabel>
#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// A scroll area that asks for its content's height, so the dialog shrinks to short forms
// and only scrolls once the content outgrows the room it is given.
class FittingScrollArea : public QScrollArea
{
public:
    explicit FittingScrollArea(QWidget *parent)
        : QScrollArea(parent)
    {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Scroll areas expand by default; Preferred makes the layout follow the content height
        // reported below.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        viewport()->setAutoFillBackground(false);
    }

    bool hasHeightForWidth() const override { return true; }

    // Asks the content's layout first, then the content itself, and falls back to the plain size
    // hint when neither ties height to width. Without content the answer is 0.
    int heightForWidth(int width) const override
    {
        const QWidget *content = widget();
        if (!content)
            return 0;
        int height = content->sizeHint().height();
        if (const QLayout *layout = content->layout(); layout && layout->hasHeightForWidth())
            height = layout->totalHeightForWidth(width);
        else if (content->hasHeightForWidth())
            height = content->heightForWidth(width);
        return std::max(0, height) + 2 * frameWidth();
    }

    QSize sizeHint() const override
    {
        const int width = widget() ? widget()->sizeHint().width() : 0;
        // Wrapped text measured at a tiny width would come out very tall, so the height is taken
        // at 320 or more. Content that wants 200 reports width 200 with its height at 320.
        return QSize(width, heightForWidth(std::max(width, 320)));
    }

    // A zero minimum lets the layout squeeze the area below its content's height, which is when it
    // starts to scroll.
    QSize minimumSizeHint() const override { return QSize(0, 0); }

    // A scroll area keeps its content's growth to itself; this one passes it on, so the dialog
    // grows with a body filled after it was built.
    void watchContent()
    {
        // Needs setWidget() to have run, since widget() is null before it.
        widget()->installEventFilter(this);
        viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A change inside the content's layout arrives at the content; a change of the content's
        // own hint arrives at its parent, the viewport. Both are watched, and the event still goes
        // on.
        if (event->type() == QEvent::LayoutRequest && (watched == widget() || watched == viewport()))
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

// The footer's strip with a hairline along its top.
class FooterStrip : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, 0, width(), 1), QColor::fromRgba(AppColors::borderLight));
    }
};

} // namespace

// With 600 available the dialog may be 600 high and the error area 120; with 1000 they are 820 and
// 200. A text scale of 1.375 gives exactly 22 points and keeps the heading fixed, while 1.4 gives
// 22.4 and condenses.
OnboardingFormLayout OnboardingFormDialog::layoutFor(QSizeF windowSize, double textScale, bool compact)
{
    OnboardingFormLayout layout;
    const QMargins inset = AdaptiveDialog::insetPaddingFor(FormFactorRules::forSize(windowSize));
    layout.availableHeight = std::max(0.0, windowSize.height() - inset.top() - inset.bottom());
    // The wide inset needs both a non-compact dialog and a window at least 600 wide; at 599 it is
    // 16.
    layout.sideInset = !compact && windowSize.width() >= 600 ? 24 : 16;
    // 16-point text scaled beyond 22 points crowds a fixed heading out of short dialogs.
    layout.condensed = layout.availableHeight < condensedBelowHeight || 16.0 * textScale > 22.0;
    layout.maxHeight = std::min(layout.availableHeight, maxDialogHeight);
    layout.maxErrorHeight = layout.availableHeight * 0.2;
    return layout;
}

// The options are moved into m_options, so the constructor body reads them from there and not from
// the parameter.
OnboardingFormDialog::OnboardingFormDialog(OnboardingFormDialogOptions options, QWidget *body, QWidget *parent)
    : AppDialog(parent), m_options(std::move(options)), m_body(body)
{
    setObjectName(QStringLiteral("onboarding-form-dialog"));
    setMaxPanelWidth(m_options.maxWidth);
    setAccessibleName(m_options.title);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_frame = new QWidget(this);
    m_frame->setObjectName(QStringLiteral("onboarding-form-frame"));
    outer->addWidget(m_frame);
    m_frameLayout = kitColumnLayout(m_frame, 0);

    // Heading with its close button.
    m_close = new AppIconButton(LineIcons::icon(LineIcon::close, QColor::fromRgba(AppColors::textSecondary), 20),
                                QStringLiteral("Close dialog"));
    // The button was created without a parent; the heading's row layout adopts it as the trailing
    // widget.
    m_close->setObjectName(QStringLiteral("onboarding-form-close"));
    m_headingBox = new QWidget(m_frame);
    m_headingBox->setObjectName(QStringLiteral("onboarding-form-heading"));
    auto *headingRow = new QVBoxLayout(m_headingBox);
    m_heading = new OnboardingHeading(m_options.icon, m_options.title, m_options.subtitle, m_close, m_headingBox);
    headingRow->addWidget(m_heading);
    m_divider = kitDivider(m_frame);
    m_divider->setObjectName(QStringLiteral("onboarding-form-divider"));

    // Scrolling body.
    m_scroll = new FittingScrollArea(m_frame);
    m_scroll->setObjectName(QStringLiteral("onboarding-form-body"));
    m_scrollContent = new KitScrolledContent;
    m_scrollContent->setObjectName(QStringLiteral("onboarding-form-content"));
    m_scrollLayout = kitColumnLayout(m_scrollContent, 0);
    m_bodyBox = new QWidget(m_scrollContent);
    auto *bodyLayout = new QVBoxLayout(m_bodyBox);
    if (m_body)
        bodyLayout->addWidget(m_body);
    // A confirmation has no body: its padding alone would leave an empty band.
    m_bodyBox->setVisible(m_body != nullptr);
    m_scrollLayout->addWidget(m_bodyBox);
    // Takes up spare height, so a short body stays at the top.
    m_scrollLayout->addStretch(1);
    m_scroll->setWidget(m_scrollContent);
    // setWidget() turns background filling on, so it can be switched off only after that call.
    m_scrollContent->setAutoFillBackground(false);
    static_cast<FittingScrollArea *>(m_scroll)->watchContent();

    // Error area.
    m_errorBox = new QWidget(m_frame);
    m_errorBox->setObjectName(QStringLiteral("onboarding-form-error-area"));
    auto *errorLayout = new QVBoxLayout(m_errorBox);
    m_errorScroll = new FittingScrollArea(m_errorBox);
    m_errorNotice = new OnboardingNotice(QString(), true);
    m_errorNotice->setObjectName(QStringLiteral("onboarding-form-error"));
    m_errorScroll->setWidget(m_errorNotice);
    m_errorNotice->setAutoFillBackground(false);
    static_cast<FittingScrollArea *>(m_errorScroll)->watchContent();
    errorLayout->addWidget(m_errorScroll);
    // Stays hidden until setErrorText() is given a value.
    m_errorBox->hide();

    // Footer.
    m_footer = new FooterStrip(m_frame);
    m_footer->setObjectName(QStringLiteral("onboarding-form-footer"));
    auto *footerRow = new QHBoxLayout(m_footer);
    footerRow->setSpacing(12);
    m_secondaryButton = new AppTextButton(m_options.secondaryLabel, m_footer);
    m_secondaryButton->setObjectName(QStringLiteral("onboarding-form-secondary"));
    m_primaryButton = new AppElevatedButton(m_options.primaryLabel, m_footer);
    m_primaryButton->setObjectName(QStringLiteral("onboarding-form-primary"));
    for (AppLoadingButton *button : {static_cast<AppLoadingButton *>(m_secondaryButton),
                                     static_cast<AppLoadingButton *>(m_primaryButton)}) {
        button->setMinimumHeight(minButtonHeight);
        // Ignoring the label widths and giving equal stretch makes both buttons equally wide: in a
        // 480 wide dialog with insets of 24, (480 - 48 - 12) / 2 = 210 each.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        footerRow->addWidget(button, 1);
    }
    // A child of the button but in no layout, so setSaving() and resizeEvent() place it by hand.
    m_savingDot = new AppSkeleton(20, 20, AppSkeleton::Shape::circle, std::nullopt, m_primaryButton);
    m_savingDot->setObjectName(QStringLiteral("onboarding-form-saving"));
    m_savingDot->hide();

    m_frameLayout->addWidget(m_headingBox);
    m_frameLayout->addWidget(m_divider);
    // The stretch sends spare height to the body; heading, error area and footer keep what they
    // ask for.
    m_frameLayout->addWidget(m_scroll, 1);
    m_frameLayout->addWidget(m_errorBox);
    m_frameLayout->addWidget(m_footer);

    applyActions();
    // Must come after all the boxes exist. It also replaces the default layout, whose maxHeight of
    // 0 would make heightForWidth() report 0.
    arrange();
}

void OnboardingFormDialog::arrange()
{
    // Cleared ahead of the early return; left set, it would make scheduleArrange() drop all later
    // requests.
    m_arrangeQueued = false;
    const OnboardingFormLayout next = layoutFor(FormFactorRules::windowSize(this), currentAppearance().textScale(), m_options.compact);
    // m_arranged forces the first pass, even if the result equals the default layout.
    if (m_arranged && next == m_layout)
        return;
    m_layout = next;
    m_arranged = true;
    const int s = m_layout.sideInset;
    const int v = m_options.compact ? 12 : 16;

    // Normally the top and bottom margins are 18 and 12, in compact dialogs 14 and 8. Condensed,
    // the bottom is 0 because the body box directly below brings its own top margin.
    m_headingBox->layout()->setContentsMargins(s, v + 2, 12, m_layout.condensed ? 0 : v - 4);
    m_bodyBox->layout()->setContentsMargins(s, s, s, s);
    m_errorBox->layout()->setContentsMargins(s, 0, s, m_options.compact ? 8 : 12);
    m_footer->layout()->setContentsMargins(s, m_options.compact ? 10 : 14, s, m_options.compact ? 12 : 16);

    // A negative index means the heading is still in the other layout, so it moves only when the
    // mode changes. Index 0 puts it above the body in either place.
    if (m_layout.condensed && m_scrollLayout->indexOf(m_headingBox) < 0) {
        m_frameLayout->removeWidget(m_headingBox);
        m_scrollLayout->insertWidget(0, m_headingBox);
    } else if (!m_layout.condensed && m_frameLayout->indexOf(m_headingBox) < 0) {
        m_scrollLayout->removeWidget(m_headingBox);
        m_frameLayout->insertWidget(0, m_headingBox);
    }
    m_divider->setVisible(!m_layout.condensed && m_body);
    // Rounding down keeps the whole-pixel caps from exceeding the computed limits.
    m_errorScroll->setMaximumHeight(int(std::floor(m_layout.maxErrorHeight)));
    m_frame->setMaximumHeight(int(std::floor(m_layout.maxHeight)));
    setMaximumHeight(int(std::floor(m_layout.maxHeight)));
    updateGeometry();
}

// Several requests before the event loop runs again collapse into one pass. With this dialog as
// the call's context, a pending pass is dropped if the dialog is destroyed first.
void OnboardingFormDialog::scheduleArrange()
{
    if (m_arrangeQueued)
        return;
    m_arrangeQueued = true;
    // Not from inside a resize or layout pass: the arrangement changes the layout itself.
    QMetaObject::invokeMethod(
        this, [this] { arrange(); }, Qt::QueuedConnection);
}

// The limits depend on the window the dialog sits in, which changes with its parent. A dialog that
// is its own window has no outer one to watch.
void OnboardingFormDialog::watchWindow()
{
    QWidget *top = window();
    if (top == m_watchedWindow || top == this)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    // Held as a QPointer, so a window destroyed in the meantime reads as null above.
    m_watchedWindow = top;
    top->installEventFilter(this);
}

bool OnboardingFormDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        scheduleArrange();
    return AppDialog::eventFilter(watched, event);
}

bool OnboardingFormDialog::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        watchWindow();
        scheduleArrange();
        break;
    case QEvent::ApplicationFontChange:
    case QEvent::FontChange:
        scheduleArrange();
        break;
    default:
        break;
    }
    return AppDialog::event(event);
}

void OnboardingFormDialog::showEvent(QShowEvent *event)
{
    // Callers often give the body its layout only after handing it over; the size the body
    // reported then is stale.
    if (m_body)
        m_body->updateGeometry();
    m_scroll->updateGeometry();
    watchWindow();
    // Runs directly, not queued, so the limits are current before the dialog shows. A pass still
    // pending then finds nothing changed and returns.
    arrange();
    AppDialog::showEvent(event);
}

void OnboardingFormDialog::resizeEvent(QResizeEvent *event)
{
    AppDialog::resizeEvent(event);
    const QSize dot = m_savingDot->size();
    // A 20 pixel dot in a 210 by 46 button lands at 95, 13.
    m_savingDot->move((m_primaryButton->width() - dot.width()) / 2, (m_primaryButton->height() - dot.height()) / 2);
}

// Content of 900 under a cap of 820 reports 820, and the scroll area absorbs the missing 80.
int OnboardingFormDialog::heightForWidth(int width) const
{
    const int content = m_frameLayout->totalHeightForWidth(width);
    return std::min(content, int(std::floor(m_layout.maxHeight)));
}

QSize OnboardingFormDialog::sizeHint() const
{
    const int width = m_options.maxWidth;
    return QSize(width, heightForWidth(width));
}

void OnboardingFormDialog::setTitle(const QString &title)
{
    if (title == m_options.title)
        return;
    m_options.title = title;
    // Finds the label by the object name OnboardingHeading gives it; the two strings must stay the
    // same, or the title silently stops updating.
    if (auto *label = m_heading ? m_heading->findChild<QLabel *>(QStringLiteral("onboarding-heading-title")) : nullptr)
        label->setText(title);
}

void OnboardingFormDialog::setPrimaryLabel(const QString &label)
{
    if (label == m_options.primaryLabel)
        return;
    // Stored as well as shown, because setSaving(false) restores the label from here.
    m_options.primaryLabel = label;
    if (m_primaryButton)
        m_primaryButton->setText(label);
}

void OnboardingFormDialog::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    setDismissible(!saving);
    m_primaryButton->setText(saving ? QString() : m_options.primaryLabel);
    m_savingDot->setVisible(saving);
    // Saving can start without a resize of the dialog, so the dot is centred here too.
    if (saving)
        m_savingDot->move((m_primaryButton->width() - 20) / 2, (m_primaryButton->height() - 20) / 2);
    applyActions();
}

void OnboardingFormDialog::setErrorText(std::optional<QString> text)
{
    m_errorText = std::move(text);
    applyErrorArea();
}

void OnboardingFormDialog::applyErrorArea()
{
    m_errorNotice->setText(m_errorText.value_or(QString()));
    m_errorBox->setVisible(m_errorText.has_value());
    // A long new error is read from its beginning, not from where the last one was scrolled to.
    if (m_errorText)
        m_errorScroll->verticalScrollBar()->setValue(0);
    updateGeometry();
}

// Each overload clears the other's callback, so at most one primary action is set.
void OnboardingFormDialog::setOnPrimary(AppButtonAsyncAction action)
{
    m_primaryAsync = std::move(action);
    m_primaryCallback = nullptr;
    applyActions();
}

void OnboardingFormDialog::setOnPrimary(AppButtonCallback callback)
{
    m_primaryCallback = std::move(callback);
    m_primaryAsync = nullptr;
    applyActions();
}

void OnboardingFormDialog::clearOnPrimary()
{
    m_primaryAsync = nullptr;
    m_primaryCallback = nullptr;
    applyActions();
}

void OnboardingFormDialog::setOnSecondary(AppButtonCallback callback)
{
    m_secondary = std::move(callback);
    applyActions();
}

// Rebinds the buttons from the stored state. An action set while saving is kept but not bound
// until setSaving(false) comes back here.
void OnboardingFormDialog::applyActions()
{
    if (m_saving) {
        m_close->clearAction();
        m_secondaryButton->clearAction();
        m_primaryButton->clearAction();
        return;
    }
    // The close button and the secondary button share one callback, so both ways out behave alike.
    const AppButtonCallback secondary = m_secondary ? m_secondary : AppButtonCallback([this] { reject(); });
    m_close->setOnPressed(secondary);
    m_secondaryButton->setOnPressed(secondary);
    if (m_primaryAsync)
        m_primaryButton->setOnPressedAsync(m_primaryAsync);
    else if (m_primaryCallback)
        m_primaryButton->setOnPressed(m_primaryCallback);
    else
        m_primaryButton->clearAction();
}
