/*
 * Shows and edits the cart value discount setting through three views built once: a placeholder, a
 * failure with a retry, and the form. The state object holds the values. Typing and taps go to it,
 * and its changed signal runs refresh(), which picks the visible view and copies the values back
 * into the widgets. The constructor must build the views before it connects the signal and starts
 * the state, because refresh() uses the widgets without null checks. The field grid and the
 * placeholder share one width rule, and both put off their rearranging until the resize event has
 * returned.
 */
#include "screens/cart_value_discount/cart_value_discount_settings_card.h"

#include "screen_models/cart_value_discount/cart_value_discount_settings_card_state.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/app_feedback.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_skeleton.h"
#include "widgets/line_icons.h"
#include "widgets/onboarding_panel.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_filled_box.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>

namespace {

using CartField = CartValueDiscountSettingsCardState::Field;

// These three colours are worked out once, when the program's static objects are set up. The brand
// yellow and the accent are read later instead, where they are painted or filled.
const QColor kCartDark = QColor::fromRgba(AppColors::textDark);
const QColor kCartMuted = QColor::fromRgba(AppColors::textMuted);
const QColor kCartError = AppColors::of(AppColors::danger);

// A round badge with the cart glyph: in the appearance primary colour, or red for the failure.
class CartDiscountBadge : public QWidget
{
public:
    explicit CartDiscountBadge(bool failed)
        : m_failed(failed)
    {
        // The glyph is inset by 11 on each side in paintEvent, so a 44 pixel badge leaves it 22 by
        // 22 pixels.
        setFixedSize(44, 44);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The brand colour is asked for at each paint, so a repaint is enough to pick up a changed
        // appearance.
        p.setBrush(m_failed ? AppColors::over(kCartError, 0.12) : AppColors::brandYellow());
        p.drawEllipse(QRectF(rect()));
        LineIcons::paint(p, m_failed ? LineIcon::error : LineIcon::basket, QRectF(rect()).adjusted(11, 11, -11, -11),
                         m_failed ? kCartError : kCartDark);
    }

private:
    bool m_failed;
};

// Three fields in a row from 900 pixels of width, two per row from 520, else one under another.
class CartDiscountFieldGrid : public QWidget
{
public:
    explicit CartDiscountFieldGrid(const QList<QWidget *> &fields)
        : m_fields(fields)
    {
        m_grid = new QGridLayout(this);
        m_grid->setContentsMargins(0, 0, 0, 0);
        m_grid->setSpacing(8);
        // Gives the fields a place in the layout before the first resize event tells the real
        // width.
        arrange(1);
    }

    // Both limits are inclusive: 900 gives 3 and 899 gives 2, while 520 gives 2 and 519 gives 1.
    // The loading view calls this too, so its extra lines appear at the width where the fields
    // stand in one column.
    static int columnsFor(int width) { return width >= 900 ? 3 : width >= 520 ? 2
                                                                              : 1; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        const int wanted = columnsFor(event->size().width());
        // A new arrangement changes the height and so brings another resize. That one finds the
        // same column count and stops here, which keeps the two from triggering each other without
        // end.
        if (wanted == m_columns)
            return;
        // Not inside the resize itself: the new arrangement changes the height the parent lays out.
        QPointer<CartDiscountFieldGrid> self(this);
        // The grid is also the timer's context object, so Qt drops the pending call if the grid is
        // deleted first.
        QTimer::singleShot(0, this, [self, wanted] {
            if (self)
                self->arrange(wanted);
        });
    }

private:
    void arrange(int columns)
    {
        m_columns = columns;
        // Taking a widget out of the layout neither deletes it nor changes its parent, so the same
        // fields can be added again below.
        for (QWidget *field : m_fields)
            m_grid->removeWidget(field);
        // All three columns are set each time, because a column left empty by a narrower
        // arrangement would keep its old stretch and go on taking a share of the width.
        for (int c = 0; c < 3; ++c)
            m_grid->setColumnStretch(c, c < columns ? 1 : 0);
        // Fills row by row in list order. With two columns, fields 0 and 1 share row 0 and field 2
        // goes to row 1, column 0.
        for (int i = 0; i < m_fields.size(); ++i)
            m_grid->addWidget(m_fields[i], i / columns, i % columns, Qt::AlignTop);
    }

    QList<QWidget *> m_fields;
    QGridLayout *m_grid;
    int m_columns = 0;
};

// The placeholder: a round badge beside text lines, with more lines where the fields would
// stand one under another.
class CartDiscountLoadingView : public QWidget
{
public:
    CartDiscountLoadingView()
    {
        auto *column = kitColumnLayout(this, 14);
        column->addWidget(AppSkeleton::tile(44));
        column->addWidget(AppSkeleton::lines(2, 14));
        m_extra = AppSkeleton::lines(3, 14);
        m_extra->setVisible(false);
        column->addWidget(m_extra);
        column->addStretch(1);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        const bool narrow = CartDiscountFieldGrid::columnsFor(event->size().width()) == 1;
        // isVisibleTo() tells whether the lines would show if this view were shown, so the
        // comparison also works while the view itself is hidden. isVisible() would be false then,
        // whatever was set on the lines.
        if (narrow == m_extra->isVisibleTo(this))
            return;
        // Showing or hiding the lines changes the height of this view, so it waits for the resize
        // to finish, as in the field grid.
        QPointer<QWidget> extra(m_extra);
        QTimer::singleShot(0, this, [extra, narrow] {
            if (extra)
                extra->setVisible(narrow);
        });
    }

private:
    QWidget *m_extra;
};

// The looks of one amount field. The order of the table below matters: buildContentView() fills
// m_edits from it, and refresh() matches the edits by position with its own list of fields, so
// both lists must change together. The key becomes the end of the edit's object name, as in
// "cart-value-discount-minimum".
struct CartFieldLook {
    CartField field;
    const char *key;
    const char *label;
    const char *prefix;
    const char *suffix;
    Qt::InputMethodHints hints;
};

// clang-format off
const CartFieldLook kCartFieldLooks[] = {
    {CartField::minimum, "minimum", "Minimum cart value", "PKR ", "", Qt::ImhFormattedNumbersOnly},
    {CartField::percent, "percent", "Discount percentage", "", "%", Qt::ImhDigitsOnly},
    {CartField::maximum, "maximum", "Maximum discount (optional)", "PKR ", "", Qt::ImhFormattedNumbersOnly},
};
// clang-format on

} // namespace

// The order of the steps matters. The views exist and the signals are connected before the state
// gets its inputs and starts, so a change reported during either call reaches finished widgets.
// The refresh() between the two makes one view visible before start() runs, as the loop leaves all
// of them hidden.
CartValueDiscountSettingsCard::CartValueDiscountSettingsCard(std::optional<QString> selectedBranchId,
                                                             QList<Branch> branches, bool mayEdit, QWidget *parent)
    : QWidget(parent), m_state(new CartValueDiscountSettingsCardState(this))
{
    setObjectName(QStringLiteral("cart-value-discount-card"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *inner = new QWidget;
    // One view shows at a time; hidden ones take no room, so the card is as tall as the one shown.
    auto *views = new QVBoxLayout(inner);
    views->setContentsMargins(0, 0, 0, 0);
    m_loadingView = buildLoadingView();
    m_errorView = buildErrorView();
    m_contentView = buildContentView();
    for (QWidget *page : {m_loadingView, m_errorView, m_contentView}) {
        views->addWidget(page);
        page->setVisible(false);
    }
    outer->addWidget(new OnboardingPanel(inner));

    connect(m_state, &CartValueDiscountSettingsCardState::changed, this, [this] { refresh(); });
    connect(m_state, &CartValueDiscountSettingsCardState::message, this, [this](const QString &text, bool sensitive) {
        AppFeedbackOptions options;
        options.sensitive = sensitive;
        AppFeedback::showSnackBar(this, text, options);
    });
    m_state->setInputs(std::move(selectedBranchId), std::move(branches), mayEdit);
    refresh();
    m_state->start();
}

// This body runs before the base class deletes the child widgets, so the edits can still be used
// here. Their connections name the state as receiver, which is why disconnecting by that receiver
// finds them.
CartValueDiscountSettingsCard::~CartValueDiscountSettingsCard()
{
    m_state->dispose();
    // The fields stop reporting before the state goes.
    for (QLineEdit *edit : std::as_const(m_edits))
        disconnect(edit, nullptr, m_state, nullptr);
}

// Nothing is redrawn here. The card follows when the state emits its changed signal.
void CartValueDiscountSettingsCard::setInputs(std::optional<QString> selectedBranchId, QList<Branch> branches,
                                              bool mayEdit)
{
    m_state->setInputs(std::move(selectedBranchId), std::move(branches), mayEdit);
}

QWidget *CartValueDiscountSettingsCard::buildLoadingView()
{
    auto *box = new CartDiscountLoadingView;
    box->setObjectName(QStringLiteral("cart-value-discount-loading"));
    // The returned scope is what refresh() shows and hides. The object name sits on the box inside
    // it, so a lookup by that name finds the inner widget.
    return new AppSkeletonScope(box);
}

QWidget *CartValueDiscountSettingsCard::buildErrorView()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("cart-value-discount-error"));
    auto *row = kitRowLayout(box, 14);
    row->addWidget(new CartDiscountBadge(true), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(kitWrappedText(QStringLiteral("Cart Value Discount"), 16, 900, kCartDark));
    texts->addWidget(
        kitWrappedText(QStringLiteral("The cart discount setting could not be loaded."), 13, 600, kCartMuted));
    texts->addStretch(1);
    row->addLayout(texts, 1);
    auto *retry = new AppOutlinedButton(QStringLiteral("Retry"));
    retry->setObjectName(QStringLiteral("cart-value-discount-retry"));
    // The guarded pointer turns null when the state is deleted, so a press that comes later does
    // nothing.
    QPointer<CartValueDiscountSettingsCardState> state(m_state);
    retry->setOnPressed([state] {
        if (state)
            runDetached(state->load(), "cart value discount: retry");
    });
    row->addWidget(retry, 0, Qt::AlignTop);
    return box;
}

// Builds the form with neutral values: pills off, edits and apply label empty. refresh() fills
// them in from the state.
QWidget *CartValueDiscountSettingsCard::buildContentView()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("cart-value-discount-content"));
    auto *column = kitColumnLayout(box, 14);

    auto *header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(new CartDiscountBadge(false), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(kitWrappedText(QStringLiteral("Cart Value Discount"), 16, 900, kCartDark));
    texts->addWidget(kitWrappedText(QStringLiteral("Automatically reward customers when their item cart reaches a minimum value."), 13, 600, kCartMuted));
    texts->addStretch(1);
    header->addLayout(texts, 1);
    QPointer<CartValueDiscountSettingsCardState> state(m_state);
    // A tap only asks the state to toggle. The value the card sets on the pill comes from
    // refresh(), so the state stays the single source.
    m_enabledPill = new ActiveTogglePill(false, [state] {
        if (state)
            state->toggleEnabled();
    });
    m_enabledPill->setObjectName(QStringLiteral("cart-value-discount-enabled"));
    m_enabledPill->setAccessibleName(QStringLiteral("Cart Value Discount"));
    header->addWidget(m_enabledPill, 0, Qt::AlignTop);
    column->addLayout(header);

    QList<QWidget *> fields;
    for (const CartFieldLook &look : kCartFieldLooks) {
        auto *edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("cart-value-discount-") + QString::fromLatin1(look.key));
        edit->setInputMethodHints(look.hints);
        const CartField field = look.field;
        // textEdited is emitted for the user's typing but not for setText(). refresh() can
        // therefore write into the edit without the text coming back here as a new edit.
        connect(edit, &QLineEdit::textEdited, m_state, [this, field](const QString &typed) {
            m_state->editText(field, typed);
        });
        OnboardingInputDecoration decoration = onboardingInputDecoration(QString::fromUtf8(look.label), std::nullopt);
        // Prefix and suffix go to the decoration and are not put into the edit's text, so the
        // state is handed the typed amount without "PKR " or "%".
        decoration.prefixText = QString::fromUtf8(look.prefix);
        decoration.suffixText = QString::fromUtf8(look.suffix);
        fields.append(new OnboardingField(decoration, edit));
        m_edits.append(edit);
    }
    column->addWidget(new CartDiscountFieldGrid(fields));

    m_applyTile = new KitFilledBox(QColor::fromRgba(AppColors::placeholderFill), 12);
    m_applyTile->setObjectName(QStringLiteral("cart-value-discount-apply-tile"));
    auto *applyRow = new QHBoxLayout(m_applyTile);
    applyRow->setContentsMargins(14, 10, 10, 10);
    m_applyLabel = kitWrappedText(QString(), 14, 800, kCartDark);
    applyRow->addWidget(m_applyLabel, 1);
    m_applyPill = new ActiveTogglePill(false, [state] {
        if (state)
            state->toggleApplyToAllBranches();
    });
    m_applyPill->setObjectName(QStringLiteral("cart-value-discount-apply-all"));
    applyRow->addWidget(m_applyPill);
    column->addWidget(m_applyTile);

    auto *note = new KitFilledBox(AppColors::over(AppColors::accent(), 0.08), 12);
    // The fill is a computed colour that holds no link to the accent, so it has to be worked out
    // again when the appearance changes.
    kitFollowAppearance(note, [note] { note->setFill(AppColors::over(AppColors::accent(), 0.08)); });
    auto *noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(12, 10, 12, 10);
    noteRow->setSpacing(10);
    noteRow->addWidget(kitAccentIconView(LineIcon::info, 18), 0, Qt::AlignTop);
    noteRow->addWidget(kitWrappedText(QStringLiteral("Eligibility uses the net item subtotal before delivery fees, taxes, "
                                                     "order charges, loyalty redemption, and order-level offers."),
                                      12, 600, QColor::fromRgba(AppColors::textSecondary)),
                       1);
    column->addWidget(note);
    column->addStretch(1);
    return box;
}

// Copies the whole state into the widgets and may run at any time after the views are built. While
// loading without saving it picks the placeholder, and otherwise a non-empty load error picks the
// failure view. Loading during a save skips the first test and might land on the failure view, so
// the check after it puts the form back.
void CartValueDiscountSettingsCard::refresh()
{
    const CartValueDiscountSettingsCardState &s = *m_state;
    QWidget *view = s.isLoading() && !s.isSaving() ? m_loadingView
        : !s.loadError().isEmpty()                 ? m_errorView
                                                   : m_contentView;
    // A reload after a save keeps the form in place instead of flashing the placeholder.
    if (s.isLoading() && s.isSaving())
        view = m_contentView;
    for (QWidget *page : {m_loadingView, m_errorView, m_contentView}) {
        if (page->isVisibleTo(this) != (page == view))
            page->setVisible(page == view);
    }

    m_enabledPill->setValue(s.isEnabled());
    m_enabledPill->setLoading(s.isSaving());
    // The form can be on screen during a load, namely the reload after a save, so loading has to
    // block the tap as well.
    m_enabledPill->setTapEnabled(s.mayEdit() && !s.isLoading());
    const CartField order[] = {CartField::minimum, CartField::percent, CartField::maximum};
    for (int i = 0; i < m_edits.size(); ++i) {
        QLineEdit *edit = m_edits[i];
        const QString text = s.text(order[i]);
        // Unchanged text is left alone because setText() drops the selection and the undo history
        // and moves the cursor to the end. When the text does differ, the cursor is limited to the
        // new length: at position 5 with a new text of three characters it goes to 3.
        if (edit->text() != text) {
            // The kept part of an edit: the cursor stays where it was, within the new text.
            const int cursor = std::min<int>(edit->cursorPosition(), int(text.size()));
            edit->setText(text);
            edit->setCursorPosition(cursor);
        }
        // The edits are locked during a save, so the text cannot be typed over while it is being
        // stored.
        edit->setEnabled(s.mayEdit() && !s.isSaving());
    }
    const bool owner = CartValueDiscountSettingsCardState::isOwnerSession();
    // For other roles the tile is hidden and takes no room, yet its label and pill are still kept
    // up to date below.
    m_applyTile->setVisible(owner);
    m_applyLabel->setText(CartValueDiscountSettingsCardState::isMultiBrandTenant()
                              ? QStringLiteral("Apply to all branches in this brand")
                              : QStringLiteral("Apply to all branches"));
    // The wording depends on the tenant, so the pill's spoken name is taken from the label and the
    // two cannot drift apart.
    m_applyPill->setAccessibleName(m_applyLabel->text());
    m_applyPill->setValue(s.applyToAllBranches());
    m_applyPill->setLoading(s.isSaving());
    m_applyPill->setTapEnabled(s.mayEdit());
}
