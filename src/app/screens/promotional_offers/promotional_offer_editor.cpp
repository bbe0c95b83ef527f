/*
 * Builds the form that creates or edits one promotional offer, with a live preview card.
 * PromotionalOfferEditorModel holds the state: edits go to its setters, its changed signal runs
 * refresh(), and refresh() writes the model's values back into the fields, tiles, preview and
 * action bar. The tiles report a tap through a callback and take their look from present().
 * arrange() moves the same section widgets between one and two columns as the form's width
 * changes. The date picks run as coroutines that check, on resuming, that the editor still exists.
 */
#include "screens/promotional_offers/promotional_offer_editor.h"

#include "navigation/app_navigator.h"
#include "platform/clock.h"
#include "screen_models/promotional_offers/offer_preview_texts.h"
#include "screens/promotional_offers/offer_card_delegate.h"
#include "screens/top_customer_campaigns_screen.h"
#include "services/tenant_capabilities_service.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/admin_editor_action_bar.h"
#include "widgets/app_back_button.h"
#include "widgets/app_feedback.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_nav.h"
#include "widgets/kit/kit_scroll.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/flow_layout.h"
#include "widgets/kit/kit_text.h"
#include "widgets/line_icons.h"
#include "widgets/marketing/marketing_select_field.h"
#include "widgets/marketing/marketing_ui.h"
#include "widgets/onboarding_panel.h"
#include "widgets/rider_date_picker_dialog.h"
#include "widgets/schedule_time_picker.h"
#include "widgets/kit/kit_plain_edit.h"
#include "widgets/kit/kit_leave_route.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

using EditorField = PromotionalOfferEditorModel::Field;

namespace {
// Recolours a label through its palette alone, so the font and text it was built with stay as they
// are.
void offerEditorLabelColor(QLabel *label, QRgb color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(color));
    label->setPalette(palette);
}

// The object name of a field's editor.
QString offerEditorFieldName(EditorField field)
{
    // The switch has no default, so a compiler can warn when a new field gets no name here. The
    // names are fixed handles for finding an editor by object name; the two faces of the benefit
    // value share one.
    switch (field) {
    case EditorField::name: return QStringLiteral("offer-field-name");
    case EditorField::description: return QStringLiteral("offer-field-description");
    case EditorField::promoCode: return QStringLiteral("offer-field-promo-code");
    case EditorField::priority: return QStringLiteral("offer-field-priority");
    case EditorField::triggerValue: return QStringLiteral("offer-field-trigger-value");
    case EditorField::usageLimit: return QStringLiteral("offer-field-usage-limit");
    case EditorField::benefitValue: return QStringLiteral("offer-field-benefit-value");
    case EditorField::minSubtotal: return QStringLiteral("offer-field-min-subtotal");
    case EditorField::maxDiscount: return QStringLiteral("offer-field-max-discount");
    }
    // Reached only by a value outside the enumerators.
    return QString();
}

// False as well while no capabilities are known, so the toggle descriptions then use the plain
// wording rather than the marketplace one.
bool offerEditorMarketplace()
{
    const std::optional<TenantCapabilities> caps = TenantCapabilitiesService::instance().current();
    return caps && caps->marketplaceEnabled;
}

// A grey pill: small icon and one line of text, elided.
class OfferMetaPill : public QWidget
{
public:
    OfferMetaPill(LineIcon icon, QWidget *parent = nullptr)
        : QWidget(parent), m_icon(icon)
    {
        // Maximum makes the size hint the upper limit: a pill can shrink and elide in a narrow row
        // but does not stretch to fill a wide one.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        // Its own font, so a new text scale or page density re-measures it.
        AppTypography::apply(this, 12, 700);
    }
    void setText(const QString &text)
    {
        // refresh() presents the whole card after each model change, so an unchanged text leaves
        // here without a new layout pass or repaint.
        if (text == m_text)
            return;
        m_text = text;
        setAccessibleName(text);
        // The size hint depends on the text, so the layout has to be told to ask again; update()
        // alone would paint the new text in the old width.
        updateGeometry();
        update();
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override
    {
        // The width is left padding 10, icon 14, gap 6, the text and right padding 14, capped at
        // 320. A text 100 px wide gives 144; one of 300 px would need 344, gets 320 and is elided.
        // The height grows with the font from a floor of 28: metrics of 16 give 28, metrics of 20
        // give 30.
        const QFontMetrics metrics(font());
        return {std::min(320, 10 + 14 + 6 + metrics.horizontalAdvance(m_text) + 14), std::max(28, metrics.height() + 10)};
    }
    QSize minimumSizeHint() const override { return {60, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(AppColors::placeholderFill));
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        const QColor grey = QColor::fromRgba(AppColors::textSecondary);
        LineIcons::paint(p, m_icon, QRectF(10, (height() - 14) / 2.0, 14, 14), grey);
        p.setFont(font());
        p.setPen(grey);
        // The text starts at 30, which is padding 10, icon 14 and gap 6, the same sum as in
        // sizeHint(). It ends 12 before the right edge where the hint reserved 14, so a pill at
        // its full hint has 2 px to spare and rounding does not elide a text that fits. Change
        // both places together.
        const QRectF textBox(30, 0, width() - 30 - 12, height());
        p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(font()).elidedText(m_text, Qt::ElideRight, int(textBox.width())));
    }

private:
    LineIcon m_icon;
    QString m_text;
};
} // namespace

// The card that shows the offer as customers will see it.
class OfferPreviewCard : public QWidget
{
public:
    // Lays out the card with empty labels; present() fills them. The object names are set once
    // here and stay the same whatever the offer holds.
    explicit OfferPreviewCard(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("offer-preview"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(18, 16, 18, 16);
        column->setSpacing(10);
        auto *head = new QHBoxLayout;
        head->setSpacing(10);
        auto *badge = new LineIconView(LineIcon::tag, QColor::fromRgba(AppColors::textDark), 22);
        head->addWidget(badge, 0, Qt::AlignVCenter);
        auto *titles = new QVBoxLayout;
        titles->setSpacing(0);
        auto *eyebrow = kitWrappedText(QStringLiteral("OFFER PREVIEW"), 11, 900, AppColors::of(AppColors::textDark));
        QPalette palette = eyebrow->palette();
        palette.setColor(QPalette::WindowText, AppColors::accent());
        eyebrow->setPalette(palette);
        titles->addWidget(eyebrow);
        titles->addWidget(kitWrappedText(QStringLiteral("Customer-facing summary"), 12, 600, AppColors::of(AppColors::textMuted)));
        head->addLayout(titles, 1);
        m_status = new QLabel;
        m_status->setObjectName(QStringLiteral("offer-preview-status"));
        AppTypography::apply(m_status, 12, 800);
        head->addWidget(m_status, 0, Qt::AlignVCenter);
        column->addLayout(head);
        m_name = kitWrappedText(QString(), 18, 900, AppColors::of(AppColors::textDark));
        m_name->setObjectName(QStringLiteral("offer-preview-name"));
        column->addWidget(m_name);
        m_benefit = kitWrappedText(QString(), 24, 900, AppColors::of(AppColors::textDark));
        m_benefit->setObjectName(QStringLiteral("offer-preview-benefit"));
        column->addWidget(m_benefit);
        m_codeBox = new QWidget;
        auto *codeRow = new QHBoxLayout(m_codeBox);
        codeRow->setContentsMargins(12, 10, 12, 10);
        codeRow->setSpacing(8);
        m_codeIcon = new LineIconView(LineIcon::tag, QColor::fromRgba(AppColors::textSecondary), 18);
        codeRow->addWidget(m_codeIcon);
        m_code = kitWrappedText(QString(), 14, 900, AppColors::of(AppColors::textDark));
        m_code->setObjectName(QStringLiteral("offer-preview-code"));
        codeRow->addWidget(m_code, 1);
        // A plain child widget does not paint its palette's Window colour by itself; without this
        // flag the card's gradient would show through and the white set below would have no
        // effect.
        m_codeBox->setAutoFillBackground(true);
        QPalette boxPalette = m_codeBox->palette();
        boxPalette.setColor(QPalette::Window, Qt::white);
        m_codeBox->setPalette(boxPalette);
        column->addWidget(m_codeBox);
        m_description = kitWrappedText(QString(), 13, 600, AppColors::of(AppColors::textSecondary));
        m_description->setObjectName(QStringLiteral("offer-preview-description"));
        column->addWidget(m_description);
        auto *pills = new QWidget;
        auto *flow = new FlowLayout(8, 8, pills);
        m_scope = new OfferMetaPill(LineIcon::storefront);
        m_scope->setObjectName(QStringLiteral("offer-preview-scope"));
        m_schedule = new OfferMetaPill(LineIcon::clock);
        m_schedule->setObjectName(QStringLiteral("offer-preview-schedule"));
        m_usage = new OfferMetaPill(LineIcon::user);
        m_usage->setObjectName(QStringLiteral("offer-preview-usage"));
        flow->addWidget(m_scope);
        flow->addWidget(m_schedule);
        flow->addWidget(m_usage);
        column->addWidget(pills);
    }

    // Rewrites the whole card from the model's current, possibly unsaved, values. It keeps no
    // state between calls beyond the widgets, so it can be called as often as the model changes.
    void present(const PromotionalOfferEditorModel &model)
    {
        // Leaves a label alone when its text is already right, which spares a layout pass for each
        // part of the card that a keystroke did not touch.
        const auto set = [](QLabel *label, const QString &text) {
            if (label->text() != text)
                label->setText(text);
        };
        set(m_status, model.isActive() ? QStringLiteral("Active") : QStringLiteral("Inactive"));
        offerEditorLabelColor(m_status, model.isActive() ? AppColors::success : AppColors::textMuted);
        set(m_name, OfferPreviewTexts::name(model.text(EditorField::name)));
        set(m_benefit, OfferPreviewTexts::benefit(model.benefitType(), model.text(EditorField::benefitValue)));
        // The accent is read again at each call, so a changed accent colour reaches this line at
        // the next refresh.
        QPalette palette = m_benefit->palette();
        palette.setColor(QPalette::WindowText, AppColors::accent());
        m_benefit->setPalette(palette);
        // A code made only of spaces counts as no code, so the box then shows the info icon and
        // normal letter spacing.
        const bool hasCode = !model.text(EditorField::promoCode).trimmed().isEmpty();
        set(m_code, OfferPreviewTexts::code(model.text(EditorField::promoCode), model.isAutoApply()));
        m_codeIcon->setIcon(hasCode ? LineIcon::tag : LineIcon::info);
        QFont codeFont = m_code->font();
        // A code is spread by 2 px per letter, so six letters take about 12 px more. The spacing
        // is set back to 0 without a code, because the same label then carries an ordinary text
        // that must not keep the spread.
        codeFont.setLetterSpacing(QFont::AbsoluteSpacing, hasCode ? 2.0 : 0.0);
        m_code->setFont(codeFont);
        const QString description = model.text(EditorField::description).trimmed();
        set(m_description, description);
        // Hidden rather than left empty, so the column does not keep a blank line and its spacing
        // above the pills.
        m_description->setVisible(!description.isEmpty());
        m_scope->setText(OfferPreviewTexts::branches(model.scopeType(), model.branchIds(), model.branches()));
        m_schedule->setText(OfferPreviewTexts::schedule(model.startsAt(), model.endsAt()));
        m_usage->setText(OfferPreviewTexts::usage(model.text(EditorField::usageLimit)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, AppColors::selectedBg());
        gradient.setColorAt(1, Qt::white);
        QColor border = AppColors::brandYellow();
        border.setAlphaF(0.5);
        p.setPen(QPen(border, 1));
        p.setBrush(gradient);
        // A 1 px pen is centred on its path, so the path is moved in by half a pixel: in a card
        // 300 px wide it runs from 0.5 to 299.5 and the border fills whole pixels without being
        // cut at the edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    }

private:
    QLabel *m_status;
    QLabel *m_name;
    QLabel *m_benefit;
    QWidget *m_codeBox;
    LineIconView *m_codeIcon;
    QLabel *m_code;
    QLabel *m_description;
    OfferMetaPill *m_scope;
    OfferMetaPill *m_schedule;
    OfferMetaPill *m_usage;
};

// A switch row: icon, title over a one-line description, and the pill; green while on.
class OfferToggleTile : public QWidget
{
public:
    // The tile never flips itself. A tap only calls onTap, which changes the model, and the new
    // state comes back through present(); the tile therefore cannot show a value the model did not
    // take.
    OfferToggleTile(LineIcon icon, const QString &title, std::function<void()> onTap, QWidget *parent = nullptr)
        : QWidget(parent), m_onTap(std::move(onTap))
    {
        setAccessibleName(title);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(12);
        m_icon = new LineIconView(icon, AppColors::of(AppColors::textMuted), 20);
        row->addWidget(m_icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(kitWrappedText(title, 14, 800, AppColors::of(AppColors::textDark)));
        m_description = kitWrappedText(QString(), 12, 600, AppColors::of(AppColors::textMuted));
        m_description->setWordWrap(false);
        // Cut to the room it is given (below), never asking for the room of its whole text:
        // a label at its elided width would never let the tile narrow again.
        m_description->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(m_description);
        row->addLayout(texts, 1);
        // Starts as off until the first present(). The pill and the rest of the row lead to the
        // same callback, so either place switches the setting.
        m_pill = new ActiveTogglePill(false, [this] {
            if (m_onTap)
                m_onTap();
        });
        row->addWidget(m_pill);
        setCursor(Qt::PointingHandCursor);
    }
    // Sets the state, the description and whether taps count. The editor passes enabled as false
    // while a save runs, which stops both the pill and the row.
    void present(bool on, const QString &description, bool enabled)
    {
        m_on = on;
        m_pill->setValue(on);
        m_pill->setTapEnabled(enabled);
        m_enabled = enabled;
        const QFontMetrics metrics(m_description->font());
        // The full text is kept because the label holds only the cut one; resizeEvent() could not
        // bring back the lost words from the label when the tile grows.
        m_fullDescription = description;
        // The floor of 60 keeps a readable start of the text while the label has little or no
        // width, as before its first layout. The tooltip carries the text uncut.
        m_description->setText(metrics.elidedText(description, Qt::ElideRight, std::max(60, m_description->width())));
        m_description->setToolTip(description);
        m_icon->setColor(QColor::fromRgba(on ? AppColors::success : AppColors::textMuted));
        update();
    }
    ActiveTogglePill *pill() const { return m_pill; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QWidget::mouseReleaseEvent(event);
        // Counts only when the button is released inside the tile, so a press can be called off by
        // dragging out of it.
        if (m_enabled && m_onTap && rect().contains(event->position().toPoint()))
            m_onTap();
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        const QFontMetrics metrics(m_description->font());
        // Cuts the full description again for the new width, with the same floor of 60 as in
        // present(); a wider tile shows more of the text and a narrower one less.
        m_description->setText(metrics.elidedText(m_fullDescription, Qt::ElideRight, std::max(60, m_description->width())));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor tone = QColor::fromRgba(m_on ? AppColors::success : AppColors::textMuted);
        p.setPen(QPen(AppColors::over(tone, 0.22), 1));
        p.setBrush(AppColors::over(tone, 0.06));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }

private:
    // What a tap on the row or on the pill runs.
    std::function<void()> m_onTap;
    LineIconView *m_icon;
    QLabel *m_description;
    // The description before eliding, the source for each new cut.
    QString m_fullDescription;
    ActiveTogglePill *m_pill;
    bool m_on = false;
    bool m_enabled = true;
};

// ---- DateTile -----------------------------------------------------------------------------

DateTile::DateTile(const QString &label, std::function<void()> onPick, QWidget *parent)
    : QWidget(parent), m_onPick(std::move(onPick))
{
    // Needed for keyPressEvent(): without a focus policy the tile could not be reached with Tab
    // and the keyboard could not open the picker.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(12);
    row->addWidget(kitAccentIconView(LineIcon::event, 20));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(kitWrappedText(label, 12, 700, AppColors::of(AppColors::textMuted)));
    m_value = kitWrappedText(QString(), 14, 800, AppColors::of(AppColors::textDark));
    m_value->setObjectName(QStringLiteral("date-tile-value"));
    texts->addWidget(m_value);
    row->addLayout(texts, 1);
    auto *clear = new QToolButton;
    clear->setObjectName(QStringLiteral("date-tile-clear"));
    clear->setIcon(LineIcons::icon(LineIcon::close, QColor::fromRgba(AppColors::textSecondary), 18));
    clear->setToolTip(QStringLiteral("Clear"));
    clear->setAccessibleName(QStringLiteral("Clear"));
    clear->setAutoRaise(true);
    // The button looks up m_onClear when it is clicked, so the handler given by the latest
    // present() runs and the connection is made only once.
    connect(clear, &QToolButton::clicked, this, [this] {
        if (m_onClear)
            m_onClear();
    });
    m_clear = clear;
    row->addWidget(m_clear);
    m_chevron = new LineIconView(LineIcon::chevronRight, QColor::fromRgba(AppColors::textMuted), 18);
    row->addWidget(m_chevron);
}

// Shows the given text as it is and takes a new clear handler. An empty handler means there is
// nothing to clear: the button goes and the chevron takes its place at the right end, so exactly
// one of the two is there.
void DateTile::present(const QString &valueText, std::function<void()> onClear)
{
    if (m_value->text() != valueText)
        m_value->setText(valueText);
    m_onClear = std::move(onClear);
    m_clear->setVisible(static_cast<bool>(m_onClear));
    m_chevron->setVisible(!m_onClear);
}

QString DateTile::valueText() const
{
    return m_value->text();
}

void DateTile::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // Opens the picker for a release inside the tile. A click on the clear button is consumed by
    // the button and does not arrive here, so clearing a date does not also open the picker.
    if (m_onPick && rect().contains(event->position().toPoint()))
        m_onPick();
}

// Space, Return and Enter do what a click does. Other keys go to the base class, so they can still
// travel on to the parent.
void DateTile::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_onPick) {
        m_onPick();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DateTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Keyboard focus shows as a 2 px accent border instead of the 1 px grey one. The path below is
    // inset by 1, half of the thicker pen, so the focus border is not cut at the edge.
    p.setPen(QPen(hasFocus() ? AppColors::accent() : QColor::fromRgba(AppColors::borderLight), hasFocus() ? 2 : 1));
    p.setBrush(QColor::fromRgba(AppColors::placeholderFill));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
}

// ---- Editor -------------------------------------------------------------------------------

namespace {
// A ticked-or-not branch row: the box, a store icon, the name and the address. A click
// anywhere on the row ticks it, not only on the small box; the box keeps the keyboard.
class OfferBranchTile : public QWidget
{
public:
    // Name and address are fixed at construction; a changed branch gets a new tile in
    // refreshBranchTiles(). Only the tick and the enabled state are updated, through present().
    OfferBranchTile(const Branch &branch, std::function<void()> onToggle, QWidget *parent = nullptr)
        : QWidget(parent), m_onToggle(std::move(onToggle))
    {
        setObjectName(QStringLiteral("offer-branch-") + branch.id());
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 8, 12, 8);
        row->setSpacing(10);
        m_box = new QCheckBox;
        m_box->setObjectName(QStringLiteral("offer-branch-check"));
        m_box->setAccessibleName(branch.name());
        // Uses clicked, which only a user's action sends. With toggled, the setChecked() call in
        // present() would report back as a new toggle and undo what the model had just set.
        QObject::connect(m_box, &QCheckBox::clicked, this, [this] { toggle(); });
        row->addWidget(m_box, 0, Qt::AlignTop);
        row->addWidget(new LineIconView(LineIcon::storefront, QColor::fromRgba(AppColors::textSecondary), 18), 0,
                       Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *name = kitWrappedText(branch.name(), 14, 800, AppColors::of(AppColors::textDark));
        name->setObjectName(QStringLiteral("offer-branch-name"));
        texts->addWidget(name);
        if (!branch.address().trimmed().isEmpty()) {
            auto *address = kitWrappedText(branch.address(), 12, 600, AppColors::of(AppColors::textMuted));
            address->setObjectName(QStringLiteral("offer-branch-address"));
            // Room for two lines of address: a line spacing of 15 gives 32 px. A longer address is
            // cut off there, so the rows stay of similar height in the grid.
            address->setMaximumHeight(QFontMetrics(address->font()).lineSpacing() * 2 + 2);
            texts->addWidget(address);
        }
        row->addLayout(texts, 1);
    }
    // Puts the model's answer into the box. The box flips by itself on a click, and this call is
    // what brings it in line with the model again.
    void present(bool ticked, bool enabled)
    {
        m_box->setChecked(ticked);
        m_box->setEnabled(enabled);
        m_ticked = ticked;
        update();
    }
    QCheckBox *box() const { return m_box; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
        p.setBrush(m_ticked ? AppColors::selectedBg() : QColor(Qt::white));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
    // The box takes its own clicks; the rest of the row (texts, icon, padding) lands here.
    void mousePressEvent(QMouseEvent *event) override
    {
        // A click needs its press here too, with the left button and while the box is enabled.
        // Accepting the event keeps it from passing on to the widgets behind the row.
        m_pressed = event->button() == Qt::LeftButton && m_box->isEnabled();
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        // Cleared on each release, also one outside the row, so an abandoned press cannot pair
        // with a later release.
        m_pressed = false;
        event->accept();
        // Asked again at the release, since a save may have started and disabled the box after the
        // press.
        if (click && m_box->isEnabled())
            toggle();
    }

private:
    void toggle()
    {
        if (m_onToggle)
            m_onToggle();
    }

    // Runs on a tick from the box or the row; it asks the model to toggle and does not change the
    // tile.
    std::function<void()> m_onToggle;
    QCheckBox *m_box;
    bool m_ticked = false;
    bool m_pressed = false;
};

} // namespace

// Two columns need both a tablet or desktop and a form at least 880 wide: 880 on a tablet is wide,
// 879 is not, and a phone stays in one column at any width. Being static, the rule can be checked
// without building an editor.
bool PromotionalOfferEditor::isWideArrangement(bool tabletOrDesktop, double width)
{
    return tabletOrDesktop && width >= 880;
}

PromotionalOfferEditor::PromotionalOfferEditor(std::optional<PromotionalOffer> offer, PromotionalOfferMetadata metadata,
                                               QList<Branch> branches, QWidget *parent)
    : AdaptiveAdminScaffold(parent), m_offer(offer)
{
    setObjectName(QStringLiteral("promotional-offer-editor"));
    // m_offer was copied from offer in the initialiser list, so the argument can be moved away
    // here. The model has to exist before the build functions below, which read their starting
    // values, options and length limits from it.
    m_model = new PromotionalOfferEditorModel(std::move(offer), std::move(metadata), std::move(branches), this, this);
    auto *bar = new AppHeaderBar(m_model->isNew() ? QStringLiteral("Create Offer") : QStringLiteral("Edit Offer"));
    bar->setLeading(new AppBackButton);
    setAppBar(bar);
    setShowBranchSwitcher(false);
    setMaxContentWidths(1080, 1220);

    auto *scroll = kitPageScroll();
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("offer-editor-form"));
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(16, 14, 16, 20);
    m_column->setSpacing(14);
    scroll->setWidget(m_content);
    m_content->setAutoFillBackground(false);
    // Resizes of the form arrive in eventFilter(), which decides again between one and two
    // columns.
    m_content->installEventFilter(this);

    QList<QWidget *> actions;
    // The way to customer rewards is offered only while creating; an existing offer gets a header
    // without actions.
    if (m_model->isNew()) {
        auto *rewards = new AppOutlinedButton(QStringLiteral("Customer rewards"));
        rewards->setObjectName(QStringLiteral("offer-editor-rewards"));
        rewards->setToolTip(QStringLiteral("Create personal, single-use codes for your top customers"));
        rewards->setOnPressed([this] { runDetached(openRewards(), "offer editor rewards"); });
        actions.append(rewards);
    }
    m_header = new MarketingHeader(
        m_model->isNew() ? QStringLiteral("Create a new offer") : QStringLiteral("Update this offer"),
        QStringLiteral("Configure the discount, eligibility, schedule, and branches."), LineIcon::tag, actions);
    // These build each section once and fill the m_fields map and the member pointers that
    // refresh() uses without a null check. The sections belong to no layout until arrange() places
    // them, so they must all exist before it runs.
    m_details = buildDetails();
    m_discount = buildDiscount();
    m_rules = buildRules();
    m_schedule = buildSchedule();
    m_branchesSection = buildBranches();
    m_preview = new OfferPreviewCard;
    setBody(scroll);

    // An empty configuration for now; the first refresh() sets the title, label and save action.
    AdminEditorActionBar::Config config;
    m_actionBar = new AdminEditorActionBar(config);
    m_actionBar->setObjectName(QStringLiteral("offer-editor-action-bar"));
    setBottomNavigationBar(fixedBottomActionBar(this, m_actionBar));

    // The only path from the model to the widgets. It is connected after the widgets are built and
    // before start(), so a change sent by start() already finds a complete form.
    connect(m_model, &PromotionalOfferEditorModel::changed, this, [this] { refresh(); });
    // Runs here for a first arrangement, although the form may not have its final width yet; the
    // later resize event corrects it.
    arrange();
    refresh();
    m_model->start();
}

// Marks the model as disposed while the editor goes. The date picks test isDisposed() when they
// resume, before they write a value.
PromotionalOfferEditor::~PromotionalOfferEditor()
{
    m_model->dispose();
}

QWidget *PromotionalOfferEditor::section(LineIcon icon, const QString &title, const QString &subtitle, QWidget *content)
{
    return new MarketingSection(title, subtitle, icon, content);
}

// Puts two widgets side by side from a width of 500 on and stacks them below that, with gaps of
// 12. The width is that of the pair itself, so a pair in the narrower right column can stack while
// one on the left is still split.
QWidget *PromotionalOfferEditor::pair(QWidget *first, QWidget *second)
{
    auto *box = new QWidget;
    auto *split = new MarketingSplitLayout([](int width) { return width >= 500; }, {12, 12});
    box->setLayout(split);
    split->addWidget(first);
    split->addWidget(second);
    return box;
}

// Makes the editor for one model field, wires typing to setText() and registers the wrapper in
// m_fields under its field. The map holds one wrapper per field, so a second call for the same
// field replaces the first entry; buildDiscount() has to deal with that. A maxLength of 0 sets no
// limit on a single-line editor.
OnboardingField *PromotionalOfferEditor::textField(EditorField field, const QString &label, const QString &hint,
                                                   qint64 maxLength, bool multiline, bool uppercase)
{
    OnboardingInputDecoration decoration = onboardingInputDecoration(label, std::nullopt, {QString(), hint});
    QWidget *editor = nullptr;
    if (multiline) {
        auto *edit = new KitPlainEdit;
        edit->maxLength = maxLength;
        edit->setPlaceholderText(hint);
        edit->setFrameShape(QFrame::NoFrame);
        edit->viewport()->setAutoFillBackground(false);
        // Fixed at three lines plus 16 px of padding: a line spacing of 18 gives 70 px. Longer
        // descriptions scroll inside the editor instead of pushing the form down.
        edit->setFixedHeight(QFontMetrics(edit->font()).lineSpacing() * 3 + 16);
        // Filled before onEdited is assigned, so the starting text does not come back to the model
        // as an edit.
        edit->setPlainText(m_model->text(field));
        edit->onEdited = [this, field](const QString &text) { m_model->setText(field, text); };
        editor = edit;
    } else {
        auto *edit = new QLineEdit(m_model->text(field));
        edit->setPlaceholderText(hint);
        edit->setFrame(false);
        // The limit is a 64-bit number while QLineEdit takes an int, so it is capped at 32767,
        // QLineEdit's own default, before the cast: 40000 becomes 32767 and 20 stays 20.
        if (maxLength > 0)
            edit->setMaxLength(int(std::min<qint64>(maxLength, 32767)));
        // Only a hint to on-screen keyboards. The typed text is passed to the model unchanged.
        if (uppercase)
            edit->setInputMethodHints(Qt::ImhPreferUppercase);
        // textEdited is sent for typing but not for setText(), so the values that refresh() writes
        // do not loop back into the model.
        connect(edit, &QLineEdit::textEdited, this, [this, field](const QString &text) { m_model->setText(field, text); });
        editor = edit;
    }
    editor->setObjectName(offerEditorFieldName(field));
    editor->setAccessibleName(label);
    auto *wrapped = new OnboardingField(decoration, editor);
    m_fields.insert(field, wrapped);
    return wrapped;
}

QWidget *PromotionalOfferEditor::buildDetails()
{
    const PromotionalOfferMetadata &meta = m_model->metadata();
    auto *content = new QWidget;
    auto *column = kitColumnLayout(content, 12);
    column->addWidget(pair(textField(EditorField::name, QStringLiteral("Offer name"), QString(), meta.nameMaxLength),
                           textField(EditorField::promoCode, QStringLiteral("Promo code (optional)"),
                                     QStringLiteral("e.g. WEEKEND15"), meta.promoCodeMaxLength, false, true)));
    column->addWidget(textField(EditorField::description, QStringLiteral("Description (optional)"),
                                QStringLiteral("Tell customers what makes this offer special"),
                                meta.descriptionMaxLength, true));
    return section(LineIcon::info, QStringLiteral("Offer details"), QStringLiteral("Name, code, and customer message."),
                   content);
}

QWidget *PromotionalOfferEditor::buildDiscount()
{
    auto *content = new QWidget;
    auto *column = kitColumnLayout(content, 12);
    m_benefitSelect = new MarketingSelectField(
        m_model->benefitType(), m_model->benefitOptions(), {},
        onboardingInputDecoration(QStringLiteral("Benefit type"), std::nullopt),
        [this](const QString &value) { m_model->setBenefitType(value); });
    m_benefitSelect->setObjectName(QStringLiteral("offer-benefit-type"));
    auto *valueSlot = new QWidget;
    auto *valueColumn = new QVBoxLayout(valueSlot);
    valueColumn->setContentsMargins(0, 0, 0, 0);
    // Two faces of the one value: the label and hint follow the type.
    m_percentField = textField(EditorField::benefitValue, QStringLiteral("Discount percentage"),
                               QStringLiteral("e.g. 15"), 0);
    // Taken out and put back around the second textField() call, which registers the amount face
    // under the same key. In the end the map holds the percent face, and the amount face is
    // reached only through m_amountField, which is why refresh() updates it separately.
    OnboardingField *percent = m_fields.take(EditorField::benefitValue);
    m_amountField = textField(EditorField::benefitValue, QStringLiteral("Discount amount (PKR)"),
                              QStringLiteral("e.g. 500"), 0);
    m_fields.insert(EditorField::benefitValue, percent);
    m_freeDeliveryNote = kitWrappedText(QStringLiteral("Waives the delivery fee. Delivery orders only."), 13, 600, AppColors::of(AppColors::textSecondary));
    valueColumn->addWidget(m_percentField);
    valueColumn->addWidget(m_amountField);
    valueColumn->addWidget(m_freeDeliveryNote);
    column->addWidget(pair(m_benefitSelect, valueSlot));
    m_maxDiscountSlot = new QWidget;
    auto *maxColumn = new QVBoxLayout(m_maxDiscountSlot);
    maxColumn->setContentsMargins(0, 0, 0, 0);
    maxColumn->addWidget(textField(EditorField::maxDiscount, QStringLiteral("Maximum discount"),
                                   QStringLiteral("Optional • PKR"), 0));
    QSizePolicy keep = m_maxDiscountSlot->sizePolicy();
    // The slot keeps its place while hidden, so the minimum subtotal beside it does not jump to
    // another size when the benefit type changes.
    keep.setRetainSizeWhenHidden(true);
    m_maxDiscountSlot->setSizePolicy(keep);
    column->addWidget(pair(textField(EditorField::minSubtotal, QStringLiteral("Minimum subtotal (PKR)"),
                                     QStringLiteral("0"), 0),
                           m_maxDiscountSlot));
    return section(LineIcon::percent, QStringLiteral("Discount"), QStringLiteral("Set the saving and minimum basket value."),
                   content);
}

QWidget *PromotionalOfferEditor::buildRules()
{
    auto *content = new QWidget;
    auto *column = kitColumnLayout(content, 12);
    // The callback gives each option its icon: ORDER_SEQUENCE gets the repeat icon and any other
    // trigger the tune icon.
    m_triggerSelect = new MarketingSelectField(
        m_model->triggerType(), m_model->triggerOptions(),
        [](const QString &value) { return value == u"ORDER_SEQUENCE" ? LineIcon::repeat : LineIcon::tune; },
        onboardingInputDecoration(QStringLiteral("Trigger"), std::nullopt),
        [this](const QString &value) { m_model->setTriggerType(value); });
    m_triggerSelect->setObjectName(QStringLiteral("offer-trigger-type"));
    auto *second = new QWidget;
    // The right half of the trigger's pair. It holds the order number for a trigger that uses one
    // and otherwise lends its place to the priority, see placePriority().
    m_triggerPairSlot = new QVBoxLayout(second);
    m_triggerPairSlot->setContentsMargins(0, 0, 0, 0);
    m_triggerPairSlot->addWidget(textField(EditorField::triggerValue, QStringLiteral("Order number"), QString(), 0));
    column->addWidget(pair(m_triggerSelect, second));
    auto *below = new QWidget;
    // The priority starts in this row of its own. Keeping the slot in a separate widget lets
    // placePriority() hide the whole row once the field has moved out.
    m_priorityBelowSlot = new QVBoxLayout(below);
    m_priorityBelowSlot->setContentsMargins(0, 0, 0, 0);
    m_priorityBelowSlot->addWidget(textField(EditorField::priority, QStringLiteral("Priority"), QString(), 0));
    column->addWidget(below);
    column->addWidget(textField(EditorField::usageLimit, QStringLiteral("Usage limit per customer"), QString(), 0));
    // Each callback sends the opposite of the model's current value, read at the time of the tap
    // rather than from the tile.
    m_autoApplyTile = new OfferToggleTile(LineIcon::touch, QStringLiteral("Auto apply"),
                                          [this] { m_model->setAutoApply(!m_model->isAutoApply()); });
    m_stackableTile = new OfferToggleTile(LineIcon::category, QStringLiteral("Stackable"),
                                          [this] { m_model->setStackable(!m_model->isStackable()); });
    m_activeTile = new OfferToggleTile(LineIcon::checkCircle, QStringLiteral("Active"),
                                       [this] { m_model->setActive(!m_model->isActive()); });
    m_autoApplyTile->setObjectName(QStringLiteral("offer-toggle-auto-apply"));
    m_stackableTile->setObjectName(QStringLiteral("offer-toggle-stackable"));
    m_activeTile->setObjectName(QStringLiteral("offer-toggle-active"));
    column->addWidget(m_autoApplyTile);
    column->addWidget(m_stackableTile);
    column->addWidget(m_activeTile);
    return section(LineIcon::shield, QStringLiteral("Rules"), QStringLiteral("Control eligibility and priority."), content);
}

QWidget *PromotionalOfferEditor::buildSchedule()
{
    // The flag says which end is picked: true for the start, false for the end.
    m_startTile = new DateTile(QStringLiteral("Starts at"), [this] { pickInto(true); });
    m_startTile->setObjectName(QStringLiteral("offer-starts-at"));
    m_endTile = new DateTile(QStringLiteral("Ends at"), [this] { pickInto(false); });
    m_endTile->setObjectName(QStringLiteral("offer-ends-at"));
    return section(LineIcon::event, QStringLiteral("Schedule"), QStringLiteral("Leave either date unset for no boundary."),
                   pair(m_startTile, m_endTile));
}

QWidget *PromotionalOfferEditor::buildBranches()
{
    auto *content = new QWidget;
    auto *column = kitColumnLayout(content, 10);
    m_scopeSelect = new MarketingSelectField(m_model->scopeType(), m_model->scopeOptions(), {},
                                             onboardingInputDecoration(QStringLiteral("Offer scope"), std::nullopt),
                                             [this](const QString &value) { m_model->setScopeType(value); });
    m_scopeSelect->setObjectName(QStringLiteral("offer-scope"));
    column->addWidget(m_scopeSelect);
    m_scopeNote = kitWrappedText(QString(), 12, 600, AppColors::of(AppColors::textSecondary));
    m_scopeNote->setObjectName(QStringLiteral("offer-scope-note"));
    // The notes begin empty; refresh() fills them and hides the manager and retained notes while
    // the model has no text for them.
    m_managerNote = kitWrappedText(QString(), 12, 700, AppColors::of(AppColors::warningInk));
    m_retainedNote = kitWrappedText(QString(), 12, 700, AppColors::of(AppColors::textSecondary));
    m_retainedNote->setObjectName(QStringLiteral("offer-retained-note"));
    column->addWidget(m_scopeNote);
    column->addWidget(m_managerNote);
    column->addWidget(m_retainedNote);
    m_noBranches = kitWrappedText(QStringLiteral("No accessible branches found."), 13, 700, AppColors::of(AppColors::textMuted));
    column->addWidget(m_noBranches);
    m_branchGrid = new QWidget;
    m_branchGrid->setObjectName(QStringLiteral("offer-branch-grid"));
    // The column count is asked for at layout time and reads m_gridBranches then: two columns need
    // the wide arrangement and 760 px of grid, otherwise there is one. A change of the flag alone
    // does not cause a new layout, so arrange() invalidates the grid.
    auto *grid = new MarketingGridLayout([this](int width) { return m_gridBranches && width >= 760 ? 2 : 1; }, {},
                                         m_branchGrid);
    grid->setGap(10);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Names and addresses wrap, so the grid's height depends on its width. The policy tells the
    // surrounding layout to ask for a height that fits the width.
    policy.setHeightForWidth(true);
    m_branchGrid->setSizePolicy(policy);
    column->addWidget(m_branchGrid);
    return section(LineIcon::storefront, QStringLiteral("Branches"),
                   QStringLiteral("Choose where customers can use this offer."), content);
}

// Lays the existing sections out in one column or two. The section widgets are moved, not rebuilt,
// so typed text and the pointers in m_fields survive a switch.
void PromotionalOfferEditor::arrange()
{
    const bool wide = isWideArrangement(isTablet(this), m_content->width());
    // Most resizes do not cross the limit and end here. m_arranged lets the first call through
    // even when the result equals the starting value of m_wide.
    if (m_arranged && wide == m_wide)
        return;
    m_arranged = true;
    m_wide = wide;
    m_gridBranches = wide;
    // Take the sections out of whatever holds them, then lay them out again.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        // takeAt() hands over the item, so it has to be deleted here. An item does not own its
        // widget: the sections stay alive under their present parent. Nested layouts are emptied
        // first, down to two levels, which covers the row of columns built below.
        if (QLayout *inner = item->layout()) {
            while (QLayoutItem *child = inner->takeAt(0)) {
                if (QLayout *deeper = child->layout()) {
                    while (QLayoutItem *leaf = deeper->takeAt(0))
                        delete leaf;
                }
                delete child;
            }
        }
        delete item;
    }
    m_column->addWidget(m_header);
    if (wide) {
        // The columns share the width 6 : 5 whatever their contents ask for: a long text in
        // one of them (a switch's description, a picked date) cuts or wraps within its own
        // column instead of squeezing the other.
        const auto column = [this](const QString &name, QList<QWidget *> sections) {
            auto *holder = new QWidget(m_content);
            holder->setObjectName(name);
            holder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            auto *stack = kitColumnLayout(holder, 14);
            for (QWidget *section : sections)
                stack->addWidget(section);
            // Keeps the sections at the top, at their own heights, when the other column is
            // taller.
            stack->addStretch(1);
            return holder;
        };
        auto *columns = new QHBoxLayout;
        columns->setSpacing(14);
        // The preview leads the right column here, beside the details it reflects; in the single
        // column it comes last, below the branches.
        m_leftColumn = column(QStringLiteral("offer-editor-left"), {m_details, m_discount, m_schedule});
        m_rightColumn = column(QStringLiteral("offer-editor-right"), {m_preview, m_rules});
        // With a form 1146 wide, the margins take 32 and the gap 14, which leaves 1100: the left
        // column gets 600 and the right one 500.
        columns->addWidget(m_leftColumn, 6);
        columns->addWidget(m_rightColumn, 5);
        m_column->addLayout(columns);
        m_column->addWidget(m_branchesSection);
    } else {
        for (QWidget *w : {m_details, m_discount, m_rules, m_schedule, m_branchesSection, static_cast<QWidget *>(m_preview)})
            m_column->addWidget(w);
    }
    // The sections moved out of the old columns (or into the new ones); empty holders go.
    for (QPointer<QWidget> *holder : {&m_leftColumn, &m_rightColumn}) {
        // Must come after the sections were added to m_column, which gives them a new parent. A
        // holder deleted while it still held them would take them with it. Deletion waits for the
        // event loop, and the pointer is cleared at once.
        if (*holder && !wide) {
            (*holder)->deleteLater();
            *holder = nullptr;
        }
    }
    m_column->addStretch(1);
    // The number of grid columns depends on m_gridBranches, which may have changed above without
    // the grid's own width changing.
    if (QLayout *grid = m_branchGrid->layout())
        grid->invalidate();
}

// Only watches: the event goes on to the base class in every case, so the form's own resize
// handling is not cut off.
bool PromotionalOfferEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && event->type() == QEvent::Resize) {
        // The arrangement follows the form's width; moving the sections from inside a layout
        // pass is queued to the next turn.
        QTimer::singleShot(0, this, [self = QPointer<PromotionalOfferEditor>(this)] {
            if (self)
                self->arrange();
        });
    }
    return AdaptiveAdminScaffold::eventFilter(watched, event);
}

// Moves the one priority field between its two slots instead of keeping two copies, so its text,
// focus handling and m_fields entry stay with a single widget.
void PromotionalOfferEditor::placePriority()
{
    OnboardingField *priority = m_fields.value(EditorField::priority);
    OnboardingField *trigger = m_fields.value(EditorField::triggerValue);
    const bool sequence = m_model->showsTriggerValue();
    // With an order number the priority goes below; otherwise it takes the trigger's pair.
    QBoxLayout *target = sequence ? static_cast<QBoxLayout *>(m_priorityBelowSlot) : m_triggerPairSlot;
    // indexOf() is negative when the field is not in the target yet. A call that changes nothing
    // therefore does not move the widget, which matters because refresh() calls this after each
    // model change.
    if (target->indexOf(priority) < 0) {
        // The field's parent is the holder of its current slot, so the parent's layout is the slot
        // to leave.
        priority->parentWidget()->layout()->removeWidget(priority);
        target->addWidget(priority);
    }
    trigger->setVisible(sequence);
    // Hides the row's holder and not just its content, since an empty visible row would still take
    // the column's spacing.
    m_priorityBelowSlot->parentWidget()->setVisible(sequence);
}

// Brings the whole form in line with the model. It runs after each change, also in the middle of
// typing, so it has to give the same result when repeated and must not disturb what already
// matches.
void PromotionalOfferEditor::refresh()
{
    const bool saving = m_model->isSaving();
    const auto ownEdit = [](OnboardingField *field) { return field ? field->editor() : nullptr; };
    // Texts the model changed itself (the value emptied by a new type) reach the editors here.
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
        const QString text = m_model->text(it.key());
        QWidget *editor = ownEdit(it.value());
        if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            // setText() moves the cursor to the end, so writing an equal text would throw the
            // cursor out of place while the user types in the middle of a word.
            if (line->text() != text)
                line->setText(text);
            // Read-only rather than disabled during a save: the text stays legible and selectable
            // but cannot drift from what is being saved.
            line->setReadOnly(saving);
        } else if (auto *plain = dynamic_cast<KitPlainEdit *>(editor)) {
            if (plain->toPlainText() != text) {
                // A text document reports a change whether it was typed or set by code. The flag
                // marks this one as the form's own for as long as setPlainText() runs.
                plain->applying = true;
                plain->setPlainText(text);
                plain->applying = false;
            }
            plain->setReadOnly(saving);
        }
        // Passed on at each refresh, with a default value for a field that has no entry, so the
        // message follows the model's current errors and not those of an earlier attempt.
        it.value()->setErrorText(m_model->fieldErrors().value(it.key()));
    }
    // The amount face of the value mirrors the percent face.
    if (auto *amount = qobject_cast<QLineEdit *>(static_cast<OnboardingField *>(m_amountField)->editor())) {
        const QString text = m_model->text(EditorField::benefitValue);
        if (amount->text() != text)
            amount->setText(text);
        amount->setReadOnly(saving);
        static_cast<OnboardingField *>(m_amountField)->setErrorText(m_model->fieldErrors().value(EditorField::benefitValue));
    }
    const QString benefit = m_model->benefitType();
    // PERCENT shows the percent face, another type that has a value shows the amount face, and a
    // type without a value shows the free delivery note in the same slot.
    m_percentField->setVisible(benefit == u"PERCENT");
    m_amountField->setVisible(m_model->showsValueField() && benefit != u"PERCENT");
    m_freeDeliveryNote->setVisible(!m_model->showsValueField());
    m_maxDiscountSlot->setVisible(m_model->showsMaxDiscount());

    // While a save runs the selects get an empty action in place of the real one; the first
    // refresh after it puts the action back.
    const auto selectAction = [saving](std::function<void(const QString &)> action) {
        return saving ? MarketingSelectField::ChangeAction() : MarketingSelectField::ChangeAction(std::move(action));
    };
    m_benefitSelect->setValue(benefit);
    m_benefitSelect->setOnChanged(selectAction([this](const QString &v) { m_model->setBenefitType(v); }));
    m_triggerSelect->setValue(m_model->triggerType());
    m_triggerSelect->setOnChanged(selectAction([this](const QString &v) { m_model->setTriggerType(v); }));
    // The scope options are read from the model each time, unlike those of the benefit and the
    // trigger, which are taken once when the selects are built.
    m_scopeSelect->setOptions(m_model->scopeOptions());
    m_scopeSelect->setValue(m_model->scopeType());
    m_scopeSelect->setOnChanged(selectAction([this](const QString &v) { m_model->setScopeType(v); }));
    placePriority();

    // Only the wording of two descriptions depends on this; the values sent to the tiles are the
    // same either way.
    const bool marketplace = offerEditorMarketplace();
    m_autoApplyTile->present(m_model->isAutoApply(),
                             marketplace ? QStringLiteral("Apply automatically when eligible, including alongside promo codes.")
                                         : QStringLiteral("Consider this offer when no code is entered."),
                             !saving);
    m_stackableTile->present(m_model->isStackable(),
                             marketplace ? QStringLiteral("Controls combining offers in individual branch orders. "
                                                          "Marketplace checkout combines eligible offers automatically.")
                                         : QStringLiteral("Allow use with compatible offers."),
                             !saving);
    m_activeTile->present(m_model->isActive(), QStringLiteral("Customers can use this offer when eligible."), !saving);

    // A clear handler is passed only while a date is set, which makes the tile show its clear
    // button; an unset date passes an empty function and shows the chevron.
    m_startTile->present(OfferPreviewTexts::dateText(m_model->startsAt()),
                         m_model->startsAt() ? std::function<void()>([this] { m_model->setStartsAt(std::nullopt); })
                                             : std::function<void()>());
    m_endTile->present(OfferPreviewTexts::dateText(m_model->endsAt()),
                       m_model->endsAt() ? std::function<void()>([this] { m_model->setEndsAt(std::nullopt); })
                                         : std::function<void()>());

    m_scopeNote->setText(m_model->scopeNote());
    m_managerNote->setText(m_model->managerBrandNote());
    m_managerNote->setVisible(!m_model->managerBrandNote().isEmpty());
    m_retainedNote->setText(m_model->retainedNote());
    m_retainedNote->setVisible(!m_model->retainedNote().isEmpty());
    refreshBranchTiles();

    m_preview->present(*m_model);
    // Lets mouse events pass by the form and its children while saving. The keyboard is not
    // covered by this, hence the read-only editors above and the check in pickInto().
    m_content->setAttribute(Qt::WA_TransparentForMouseEvents, saving);

    AdminEditorActionBar::Config config;
    config.title = m_model->isNew() ? QStringLiteral("Create promotional offer") : QStringLiteral("Save promotional offer");
    config.subtitle = OfferPreviewTexts::branches(m_model->scopeType(), m_model->branchIds(), m_model->branches());
    config.primaryLabel = m_model->isNew() ? QStringLiteral("Create Offer") : QStringLiteral("Save Changes");
    config.primaryIcon = LineIcons::icon(m_model->isNew() ? LineIcon::add : LineIcon::check, Qt::white, 18);
    config.primaryBusy = saving;
    // Without an action the button cannot start a second save while the first one runs.
    if (!saving)
        config.onPrimary = [this] { runDetached(m_model->save(), "offer editor save"); };
    m_actionBar->setConfig(config);
}

// Shows the branch area for the BRANCHES scope and rebuilds the tiles only when the list itself
// differs. Ticks are not part of the comparison, so ticking a branch updates the existing tiles
// and keeps the keyboard focus where it is.
void PromotionalOfferEditor::refreshBranchTiles()
{
    const bool branchScope = m_model->scopeType() == u"BRANCHES";
    const QList<Branch> &branches = m_model->branches();
    m_noBranches->setVisible(branchScope && branches.isEmpty());
    m_branchGrid->setVisible(branchScope && !branches.isEmpty());
    // The separators keep different lists from giving the same text: without them, an id "a" with
    // the name "bc" would equal an id "ab" with the name "c".
    QString signature;
    for (const Branch &branch : branches)
        signature += branch.id() + u'\x1f' + branch.name() + u'\x1f' + branch.address() + u'\x1e';
    auto *grid = static_cast<MarketingGridLayout *>(m_branchGrid->layout());
    // An id, name or address that differs, or another order, leads to new tiles. An empty list
    // equals the starting signature, and the grid is then empty already.
    if (signature != m_branchTilesSignature) {
        m_branchTilesSignature = signature;
        while (QLayoutItem *item = grid->takeAt(0)) {
            // Deleting a layout item leaves its widget alive, so the tile is deleted on its own;
            // otherwise old rows would remain on the grid's widget.
            delete item->widget();
            delete item;
        }
        for (const Branch &branch : branches) {
            // Copied for the callback, which lives as long as the tile, while the reference is
            // good only within this loop.
            const QString id = branch.id();
            grid->addWidget(new OfferBranchTile(branch, [this, id] { m_model->toggleBranch(id); }));
        }
    }
    // Tile i belongs to branch i because the tiles were added in list order and a changed order
    // rebuilds them. The cast relies on nothing but OfferBranchTile being added to this grid.
    for (int i = 0; i < grid->count() && i < branches.size(); ++i) {
        if (auto *tile = static_cast<OfferBranchTile *>(grid->itemAt(i)->widget()))
            tile->present(m_model->isBranchSelected(branches.at(i).id()), !m_model->isSaving());
    }
}

// Stops a pick during a save. Space or Enter on a date tile gets here even while the form ignores
// the mouse.
void PromotionalOfferEditor::pickInto(bool start)
{
    if (m_model->isSaving())
        return;
    runDetached(pickAndStore(start), "offer editor date");
}

QCoro::Task<void> PromotionalOfferEditor::pickAndStore(bool start)
{
    QPointer<PromotionalOfferEditor> self(this);
    // Read before the wait; the picker opens on this value, or on the present time when the date
    // is unset.
    const std::optional<QDateTime> current = start ? m_model->startsAt() : m_model->endsAt();
    QCoro::Task<std::optional<QDateTime>> pick = pickDateTime(current);
    const std::optional<QDateTime> picked = co_await std::move(pick);
    // The editor may be gone after the wait, so self is tested first and the model only after it.
    // No picked value means the user cancelled, and the stored date stays as it was; removing a
    // date goes through the tile's clear button.
    if (!self || !picked || m_model->isDisposed())
        co_return;
    if (start)
        m_model->setStartsAt(picked);
    else
        m_model->setEndsAt(picked);
}

QCoro::Task<void> PromotionalOfferEditor::openRewards()
{
    // The campaign editor's result is ignored; this form keeps its values.
    QCoro::Task<std::optional<QVariant>> push = AppNav::pushWithTransition(this, new TopCustomerCampaignEditor());
    // Nothing of this editor is used after the wait, so there is no QPointer check here as in the
    // date picks.
    co_await std::move(push);
}

// Asks for a date and then a time. Cancelling either step gives nullopt, so a date without a time
// is never returned.
QCoro::Task<std::optional<QDateTime>> PromotionalOfferEditor::pickDateTime(std::optional<QDateTime> current)
{
    QPointer<PromotionalOfferEditor> self(this);
    const QDateTime now = Clock::instance().nowDateTime().toLocalTime();
    // The stored moment is turned into local time, so the pickers show the day and hour the user
    // knows; the result is built in local time too.
    const QDateTime initial = current ? current->toLocalTime() : now;
    RiderDatePickerRequest request;
    // Runs from 1 January of last year to 1 January ten years ahead. In 2030 that is 2029 to 2040,
    // so an offer that began in 2027 opens on the first day of 2029.
    request.firstDate = QDate(now.date().year() - 1, 1, 1);
    request.lastDate = QDate(now.date().year() + 10, 1, 1);
    // Outside the range, the picker opens on the nearest selectable day.
    request.initialDate = std::clamp(initial.date(), request.firstDate, request.lastDate);
    request.title = QStringLiteral("Select date");
    request.subtitle = QString();
    QCoro::Task<std::optional<QDate>> dateTask = showRiderDatePicker(this, request);
    const std::optional<QDate> date = co_await std::move(dateTask);
    // The order counts: m_model is a member, so it may be read only once self is known to be
    // alive.
    if (!date || !self || m_model->isDisposed())
        co_return std::nullopt;
    // Opens on the time of the earlier value, even when its date was moved into the range above.
    QCoro::Task<std::optional<QTime>> timeTask = showScheduleTimePicker(this, QStringLiteral("Select time"), initial.time(), ScheduleTimeEntryMode::dial);
    const std::optional<QTime> time = co_await std::move(timeTask);
    // Tests only the editor's life; pickAndStore() looks at isDisposed() before it stores the
    // result.
    if (!time || !self)
        co_return std::nullopt;
    // The seconds are set to 0, so a pick always falls on a whole minute, also when the starting
    // value was the present time.
    co_return QDateTime(*date, QTime(time->hour(), time->minute(), 0));
}

void PromotionalOfferEditor::showWarning(const QString &text)
{
    AppFeedback::Options options;
    options.type = AppToastType::warning;
    AppFeedback::showSnackBar(this, text, options);
}

void PromotionalOfferEditor::showSaveError(const QString &text)
{
    AppFeedback::Options options;
    options.sensitive = true;
    AppFeedback::showSnackBar(this, text, options);
}

void PromotionalOfferEditor::closeSaved()
{
    // Leaves with true as the value, which marks this way out as a finished save.
    kitLeaveOwnRoute(this, m_closed, QVariant(true));
}
