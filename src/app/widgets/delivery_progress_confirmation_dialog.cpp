/*
 * Builds the warning dialog that comes before a manual dispatch or delivery confirmation, and
 * supplies its wording. The constructor stacks a title row, a scrolling body and a row of buttons,
 * and takes its strings from the static text functions, which depend on their arguments alone. Two
 * flags, dispatch or delivered and whole order or single, choose each sentence. The dialog changes
 * no order itself: the buttons end it with accept or reject, and acting on that result is left to
 * the code that opened it.
 */
#include "widgets/delivery_progress_confirmation_dialog.h"

#include "navigation/adaptive_dialog.h"
#include "services/admin_appearance_service.h"
#include "theme/app_glyph.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/kit/kit_box.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The content's own height when it fits, scrolling only when the dialog runs out of room;
// never sideways.
class ProgressConfirmationScroll : public QScrollArea
{
public:
    // The content is resized to the viewport's width, so its wrapped labels break to fit; with the
    // sideways bar off, height is the one dimension left to scroll.
    explicit ProgressConfirmationScroll(QWidget *parent)
        : QScrollArea(parent)
    {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
    }

    // Wrapped text gets taller as it gets narrower, so the height is asked for at the viewport's
    // present width, or at the content's preferred width while the viewport has none. The width
    // returned is still the content's own preference, so a narrow viewport does not feed back into
    // the hint.
    QSize sizeHint() const override
    {
        QWidget *content = widget();
        if (!content)
            return QScrollArea::sizeHint();
        const int width = viewport()->width() > 0 ? viewport()->width() : content->sizeHint().width();
        const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
        return {content->sizeHint().width(), height};
    }

    // Lets the dialog squeeze the body down to 120 and scroll the rest: content 300 high gives a
    // minimum of 120, content 80 high gives 80. The zero width leaves the dialog free to narrow.
    QSize minimumSizeHint() const override { return {0, std::min(sizeHint().height(), 120)}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        // The hint depends on the width just set, so the parent layout has to be told to ask
        // again; otherwise it would go on using the height worked out for the earlier width.
        updateGeometry();
    }
};

} // namespace

// Everything is built once from the arguments, and no setter rebuilds it. The rider's name is
// trimmed on the way in, so riderName() and the lead text agree.
DeliveryProgressConfirmationDialog::DeliveryProgressConfirmationDialog(bool isDispatch, QString riderName,
                                                                       bool wholeOrder, QWidget *parent)
    : AppDialog(parent), m_isDispatch(isDispatch), m_riderName(riderName.trimmed()), m_wholeOrder(wholeOrder)
{
    setObjectName(QStringLiteral("delivery-progress-confirmation-dialog"));
    setWidthOptions({.phoneMaxWidth = 460, .tabletMaxWidth = 480, .desktopMaxWidth = 480});

    const QMargins padding = AdaptiveDialog::alertContentPadding(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding.left(), 22, padding.right(), 18);
    layout->setSpacing(int(AdaptiveDialog::titleSpacing(this)));

    // Read once: the icon, the caution fill and its border are all mixed from this colour, and a
    // dialog already open keeps them if the setting changes.
    const QColor primary = AdminAppearanceService::instance().settings().primaryColor();
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    titleRow->addWidget(AdaptiveDialog::headerIcon(this, AppColors::over(primary, 0.18),
                                                   AppColors::over(primary, 0.40), AppGlyph::warning,
                                                   QColor::fromRgba(AppColors::textDark), true, this));
    auto *title = new QLabel(titleText(m_isDispatch, m_wholeOrder), this);
    title->setObjectName(QStringLiteral("delivery-progress-title"));
    title->setWordWrap(true);
    title->setFont(AdaptiveDialog::alertTitleStyle(this));
    titleRow->addWidget(title, 1);
    layout->addLayout(titleRow);

    auto *content = new QWidget(this);
    auto *column = kitColumnLayout(content, 12);
    auto *lead = new QLabel(leadText(m_isDispatch, m_riderName, m_wholeOrder), content);
    lead->setObjectName(QStringLiteral("delivery-progress-lead"));
    // The lead can contain the rider's name. Left to detect the format itself, QLabel could take a
    // name with angle brackets for markup and show it differently from how it was typed.
    lead->setTextFormat(Qt::PlainText);
    lead->setWordWrap(true);
    lead->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::textSecondary)));
    AppTypography::apply(lead, 13, 500);
    column->addWidget(lead);

    auto *caution = new QFrame(content);
    caution->setObjectName(QStringLiteral("delivery-progress-caution"));
    const QColor fill = AppColors::over(primary, 0.12);
    const QColor border = AppColors::over(primary, 0.35);
    // The selector by object name keeps the border and fill on the frame itself; a bare rule would
    // pass down to the labels inside it. QColor::name() writes red, green and blue without alpha,
    // so both colours come out opaque.
    caution->setStyleSheet(QStringLiteral("#delivery-progress-caution { background: %1; border: 1px solid %2; "
                                          "border-radius: 14px; }")
                               .arg(fill.name(), border.name()));
    auto *cautionRow = new QHBoxLayout(caution);
    cautionRow->setContentsMargins(12, 12, 12, 12);
    cautionRow->setSpacing(10);
    auto *glyph = new QLabel(caution);
    glyph->setPixmap(AppGlyphs::icon(AppGlyph::warning, QColor::fromRgba(AppColors::textDark), 18).pixmap(18, 18));
    glyph->setAlignment(Qt::AlignTop);
    cautionRow->addWidget(glyph, 0, Qt::AlignTop);
    auto *cautionLabel = new QLabel(cautionText(m_isDispatch, m_wholeOrder), caution);
    cautionLabel->setObjectName(QStringLiteral("delivery-progress-caution-text"));
    cautionLabel->setWordWrap(true);
    cautionLabel->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(AppColors::css(AppColors::textDark)));
    AppTypography::apply(cautionLabel, 12.5, 600);
    cautionRow->addWidget(cautionLabel, 1);
    column->addWidget(caution);

    const QString closing = closingText(m_isDispatch, m_wholeOrder);
    // The label is left out altogether when there is no text, since an empty one would still hold
    // a place in the column.
    if (!closing.isEmpty()) {
        auto *closingLabel = new QLabel(closing, content);
        closingLabel->setObjectName(QStringLiteral("delivery-progress-closing"));
        closingLabel->setWordWrap(true);
        closingLabel->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::textSecondary)));
        AppTypography::apply(closingLabel, 13, 500);
        column->addWidget(closingLabel);
    }
    auto *scroll = new ProgressConfirmationScroll(this);
    // The scroll area takes ownership of the content here, after its layout and labels are in
    // place.
    scroll->setWidget(content);
    // setWidget switches the content's background on; the dialog's white should show through.
    content->setAutoFillBackground(false);
    // The stretch gives spare height to the body, so the title and the buttons stay in view while
    // a long text scrolls between them.
    layout->addWidget(scroll, 1);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(int(AdaptiveDialog::actionSpacing(this)));
    actions->addStretch(1);
    auto *cancel = new AppOutlinedButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel-delivery-progress"));
    cancel->setOnPressed([this] { reject(); });
    auto *confirm = new AppElevatedButton(confirmLabel(m_isDispatch), this);
    confirm->setObjectName(confirmKey(m_wholeOrder));
    confirm->setOnPressed([this] { accept(); });
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    layout->addLayout(actions);
}

QString DeliveryProgressConfirmationDialog::titleText(bool isDispatch, bool wholeOrder)
{
    if (isDispatch)
        return wholeOrder ? QStringLiteral("Dispatch whole order?") : QStringLiteral("Dispatch order?");
    return wholeOrder ? QStringLiteral("Mark whole order delivered?") : QStringLiteral("Mark order delivered?");
}

// The whole-order case comes first and ignores the rider, as its items may span several brands.
// For a single order the name alone decides and isDispatch has no effect: " R1 " gives "This order
// is already assigned to R1.", while a blank name gives the sentence without one. The name is
// trimmed again because this function can be called without a dialog.
QString DeliveryProgressConfirmationDialog::leadText(bool isDispatch, const QString &riderName, bool wholeOrder)
{
    if (wholeOrder) {
        return isDispatch ? QStringLiteral("Dispatch all ready items across the remaining brands. Already "
                                           "dispatched or delivered items stay unchanged.")
                          : QStringLiteral("Confirm the customer received all remaining items. This completes "
                                           "the whole order and releases its rider job.");
    }
    const QString name = riderName.trimmed();
    if (name.isEmpty())
        return QStringLiteral("This order is already assigned to a rider.");
    return QStringLiteral("This order is already assigned to ") + name + u'.';
}

// Joined from three parts. With both flags true it begins "If a rider is assigned, manually
// dispatching this order may disrupt"; with both false, "Manually completing this order may
// disrupt". The whole-order opening is conditional because that case does not presume a rider.
QString DeliveryProgressConfirmationDialog::cautionText(bool isDispatch, bool wholeOrder)
{
    return (wholeOrder ? QStringLiteral("If a rider is assigned, manually") : QStringLiteral("Manually"))
        + u' ' + (isDispatch ? QStringLiteral("dispatching") : QStringLiteral("completing"))
        + QStringLiteral(" this order may disrupt delivery tracking and payment or cash reconciliation. "
                         "Confirm with the rider before continuing.");
}

// The reminder belongs to marking a single order delivered. A dispatch makes no claim about
// receipt, and the whole-order lead already asks for that confirmation.
QString DeliveryProgressConfirmationDialog::closingText(bool isDispatch, bool wholeOrder)
{
    if (isDispatch || wholeOrder)
        return {};
    return QStringLiteral("Only continue if the customer has received this order.");
}

QString DeliveryProgressConfirmationDialog::confirmLabel(bool isDispatch)
{
    return isDispatch ? QStringLiteral("Dispatch anyway") : QStringLiteral("Mark delivered anyway");
}

// Becomes the confirm button's object name. It varies with the scope and not with the action, so
// code that finds the button by name needs to know whether the whole order is meant.
QString DeliveryProgressConfirmationDialog::confirmKey(bool wholeOrder)
{
    return wholeOrder ? QStringLiteral("confirm-marketplace-status") : QStringLiteral("confirm-rider-status");
}
