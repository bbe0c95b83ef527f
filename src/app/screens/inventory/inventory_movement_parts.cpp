/*
 * Draws and assembles the pieces of the stock movement form: the type picker, the effect pill, the
 * titled value field and the card for one ingredient line. Small functions turn a type's code and
 * effect into an icon, a colour and a short text, and the picker, pill and card draw on these. A
 * card builds an ingredient picker and a quantity field, adds a cost field for receipts, and hands
 * both fields to one layout. Edits leave through the callbacks given at construction; the card
 * does not write them back into the inputs it holds, so its owner has to keep the draft.
 */
#include "screens/inventory/inventory_movement_parts.h"

#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/inventory_form_validation.h"
#include "utils/inventory_unit_conversion.h"
#include "widgets/kit/form_error_line.h"
#include "screens/inventory/inventory_view_kit.h"
#include "widgets/line_icons.h"
#include "screens/inventory/stock_movement_fields_layout.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_styled_box.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

// Shared by movementTypeColor and, for the red, by the cross on the remove button.
const QColor kMovementGreen = AppColors::of(AppColors::success);
const QColor kMovementRed = AppColors::of(AppColors::danger);

// Works on a copy, so the caller's colour keeps its own alpha. The given alpha, from 0 to 1,
// replaces the old one rather than scaling it.
QColor movementTint(const QColor &color, double alpha)
{
    QColor tint = color;
    tint.setAlphaF(alpha);
    return tint;
}

// A rounded tile tinted with `color`, the type's symbol in it.
void movementBadge(QPainter &painter, const QRectF &box, MovementTypeIcon icon, const QColor &color)
{
    // Pen and brush are changed without a save, so a caller that draws on afterwards must set its
    // own or wrap the call in save and restore.
    painter.setPen(Qt::NoPen);
    painter.setBrush(movementTint(color, 0.12));
    painter.drawRoundedRect(box, box.height() * 0.28, box.height() * 0.28);
    // Sizes follow the tile's height: a 30 px tile gets corners of radius 8.4 and a symbol 17.4 px
    // square, centred in it.
    const double edge = box.height() * 0.58;
    paintMovementTypeIcon(painter, icon,
                          QRectF(box.center().x() - edge / 2, box.center().y() - edge / 2, edge, edge), color);
}

// "Flour • Gram": the name and the singular unit.
QString movementChoiceText(const InventoryStockBalance &balance)
{
    // The 1.0 asks inventoryUnitLabel for the form that goes with a quantity of one; the card
    // leaves that argument out where it wants the plural.
    QString text = balance.ingredientName;
    text += QStringLiteral(" \u2022 ");
    text += inventoryUnitLabel(balance.baseUnit, 1.0);
    return text;
}

// The closed type picker: its face is the selected type's label.
class MovementTypeButton : public AppDropdownButton
{
public:
    using AppDropdownButton::AppDropdownButton;

protected:
    // Replaces the base class's painting entirely, so the frame, the chevron and the chosen type
    // all have to be drawn here.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Pulled in by half a pixel so that the 1 px outline falls inside the widget instead of
        // being cut at its edge.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
        painter.setBrush(AppColors::of(AppColors::surfaceSubtle));
        painter.drawRoundedRect(frame, 12, 12);
        const QRectF chevron(width() - 12 - 22, (height() - 22) / 2.0, 22, 22);
        painter.setPen(QPen(QColor::fromRgba(AppColors::textMuted), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF c = chevron.center();
        painter.drawPolyline(QPolygonF{c + QPointF(-5, -2.5), c + QPointF(0, 2.5), c + QPointF(5, -2.5)});
        // With no value chosen the button shows just its frame and chevron.
        const std::optional<QVariant> chosen = value();
        if (!chosen)
            return;
        // The label starts 12 px in and stops 8 px short of the chevron. On a 300 px button the
        // chevron begins at 266, so the label is 246 wide and ends at 258.
        MovementTypeSelectedLabel::paint(painter, QRectF(12, 0, chevron.left() - 8 - 12, height()),
                                         inventoryMovementTypeInfo(chosen->toString()));
    }
};

} // namespace

// Green for types that add stock, red for those that remove it, and the accent colour for a count
// that sets the balance. The switch has no default, so a compiler that warns about unhandled enum
// values can point out a new effect.
QColor movementTypeColor(const InventoryMovementTypeInfo &info)
{
    switch (info.effect) {
    case InventoryMovementEffect::increase:
        return kMovementGreen;
    case InventoryMovementEffect::decrease:
        return kMovementRed;
    case InventoryMovementEffect::reconcile:
        break;
    }
    return AppColors::accent();
}

// Matches the code exactly, case included. A code that is not listed gets the up and down arrows,
// so a new type still has a symbol before it is given its own.
MovementTypeIcon movementTypeIcon(const QString &code)
{
    if (code == u"RECEIPT")
        return MovementTypeIcon::storageBox;
    if (code == u"WASTE")
        return MovementTypeIcon::sweptBin;
    if (code == u"ADJUSTMENT_IN")
        return MovementTypeIcon::chartPlus;
    if (code == u"ADJUSTMENT_OUT")
        return MovementTypeIcon::minusCircle;
    if (code == u"RETURN_TO_SUPPLIER")
        return MovementTypeIcon::truck;
    if (code == u"STOCK_COUNT")
        return MovementTypeIcon::checklist;
    return MovementTypeIcon::upDownArrows;
}

// Draws the symbol as strokes in unit coordinates, where (0, 0) is the top left and (1, 1) the
// bottom right of the largest square centred in the box. The two symbols taken from LineIcons get
// the whole box instead.
void paintMovementTypeIcon(QPainter &p, MovementTypeIcon icon, const QRectF &box, const QColor &color)
{
    // Paired with the restore after the switch. Each case leaves with break, because a return
    // would skip that restore and leak the pen and brush into the caller's drawing.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // For a 20 by 30 box at the origin, s is 20 and o is (0, 5), so at(0.5, 0.5) gives (10, 15),
    // the centre of the box.
    const double s = std::min(box.width(), box.height());
    const QPointF o(box.center().x() - s / 2, box.center().y() - s / 2);
    auto at = [&](double x, double y) { return o + QPointF(x * s, y * s); };
    // The stroke grows with the symbol but never drops below 1.4 px, a floor that takes over when
    // s is under about 15.6.
    p.setPen(QPen(color, std::max(1.4, s * 0.09), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case MovementTypeIcon::storageBox:
        LineIcons::paint(p, LineIcon::inventory, box, color);
        break;
    case MovementTypeIcon::truck:
        LineIcons::paint(p, LineIcon::truck, box, color);
        break;
    case MovementTypeIcon::sweptBin:
        // The bin sits left of centre, its lid ending at 0.78, which leaves room on the right for
        // the two short sweep strokes.
        p.drawPolyline(QPolygonF({at(0.2, 0.3), at(0.26, 0.88), at(0.64, 0.88), at(0.7, 0.3)}));
        p.drawLine(at(0.12, 0.3), at(0.78, 0.3));
        p.drawPolyline(QPolygonF({at(0.34, 0.3), at(0.34, 0.16), at(0.56, 0.16), at(0.56, 0.3)}));
        p.drawLine(at(0.74, 0.5), at(0.9, 0.42));
        p.drawLine(at(0.74, 0.66), at(0.92, 0.66));
        break;
    case MovementTypeIcon::chartPlus:
        p.drawPolyline(QPolygonF({at(0.12, 0.14), at(0.12, 0.86), at(0.88, 0.86)}));
        p.drawPolyline(QPolygonF({at(0.22, 0.7), at(0.42, 0.5), at(0.56, 0.62), at(0.7, 0.44)}));
        p.drawLine(at(0.72, 0.12), at(0.72, 0.32));
        p.drawLine(at(0.62, 0.22), at(0.82, 0.22));
        break;
    case MovementTypeIcon::minusCircle:
        // This overload takes a centre and two radii, so the circle is 76% of the square across.
        p.drawEllipse(at(0.5, 0.5), s * 0.38, s * 0.38);
        p.drawLine(at(0.32, 0.5), at(0.68, 0.5));
        break;
    case MovementTypeIcon::plusCircle:
        p.drawEllipse(at(0.5, 0.5), s * 0.38, s * 0.38);
        p.drawLine(at(0.32, 0.5), at(0.68, 0.5));
        p.drawLine(at(0.5, 0.32), at(0.5, 0.68));
        break;
    case MovementTypeIcon::checklist:
        p.drawRoundedRect(QRectF(at(0.18, 0.12), at(0.82, 0.9)), s * 0.08, s * 0.08);
        p.drawPolyline(QPolygonF({at(0.3, 0.36), at(0.36, 0.42), at(0.46, 0.3)}));
        p.drawLine(at(0.54, 0.36), at(0.72, 0.36));
        p.drawPolyline(QPolygonF({at(0.3, 0.64), at(0.36, 0.7), at(0.46, 0.58)}));
        p.drawLine(at(0.54, 0.64), at(0.72, 0.64));
        break;
    case MovementTypeIcon::money:
        p.drawRoundedRect(QRectF(at(0.1, 0.26), at(0.9, 0.74)), s * 0.06, s * 0.06);
        p.drawEllipse(at(0.5, 0.5), s * 0.1, s * 0.1);
        p.drawLine(at(0.2, 0.36), at(0.26, 0.36));
        p.drawLine(at(0.74, 0.64), at(0.8, 0.64));
        break;
    case MovementTypeIcon::upDownArrows:
        p.drawLine(at(0.34, 0.14), at(0.34, 0.86));
        p.drawPolyline(QPolygonF({at(0.2, 0.3), at(0.34, 0.14), at(0.48, 0.3)}));
        p.drawLine(at(0.66, 0.14), at(0.66, 0.86));
        p.drawPolyline(QPolygonF({at(0.52, 0.7), at(0.66, 0.86), at(0.8, 0.7)}));
        break;
    }
    p.restore();
}

// The signs are the true minus and a check mark, written as escapes. The pill widget and the
// closed picker both take their text from here, so they read the same for one effect.
QString movementEffectText(InventoryMovementEffect effect)
{
    switch (effect) {
    case InventoryMovementEffect::increase:
        return QStringLiteral("+ Adds");
    case InventoryMovementEffect::decrease:
        return QStringLiteral("\u2212 Removes");
    case InventoryMovementEffect::reconcile:
        break;
    }
    return QStringLiteral("\u2713 Sets");
}

// ---- effect pill ----------------------------------------------------------------------------

MovementEffectPill::MovementEffectPill(const InventoryMovementTypeInfo &info, QWidget *parent)
    : QWidget(parent), m_text(movementEffectText(info.effect)), m_color(movementTypeColor(info))
{
    // Text and colour were worked out once in the initialiser list, so a different type needs a
    // new pill. The fixed policy holds the widget at its sizeHint in both directions.
    setObjectName(QStringLiteral("movement-effect-pill"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize MovementEffectPill::sizeHint() const
{
    // Font and padding must match those in paint, or the drawn pill no longer fits its widget.
    // Text 60 px wide and 16 px high asks for 78 by 24.
    const QFontMetrics metrics(AppTypography::font(11.5, 800));
    return QSize(metrics.horizontalAdvance(m_text) + 18, metrics.height() + 8);
}

// Draws a pill on a painter the caller owns, so it can also appear inside another widget's face.
// `at` is the middle of the pill's left edge, not its top corner: with a text height of 16 and
// at.y() of 12, the pill runs from 0 to 24. Returns the pill's width.
qreal MovementEffectPill::paint(QPainter &painter, const QPointF &at, const QString &text, const QColor &color)
{
    const QFont font = AppTypography::font(11.5, 800);
    const QFontMetricsF metrics(font);
    const QRectF pill(at.x(), at.y() - (metrics.height() + 8) / 2, metrics.horizontalAdvance(text) + 18,
                      metrics.height() + 8);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(movementTint(color, 0.35), 1));
    painter.setBrush(movementTint(color, 0.10));
    // The outline is inset by half a pixel to stay crisp, while the text is centred in the full
    // pill.
    painter.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), pill.height() / 2, pill.height() / 2);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(pill, Qt::AlignCenter, text);
    painter.restore();
    return pill.width();
}

void MovementEffectPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Passes the middle of the widget's left edge, as paint expects, so the pill stays centred if
    // the widget ends up taller than its hint.
    paint(painter, QPointF(0, height() / 2.0), m_text, m_color);
}

// ---- type picker ----------------------------------------------------------------------------

void MovementTypeSelectedLabel::paint(QPainter &painter, const QRectF &box, const InventoryMovementTypeInfo &info)
{
    // Lays out badge, label and pill from left to right. The pill's width is measured first and
    // set aside, so a long label gives way and the effect stays readable.
    const QColor color = movementTypeColor(info);
    const double badge = 30;
    movementBadge(painter, QRectF(box.left(), box.center().y() - badge / 2, badge, badge), movementTypeIcon(info.type),
                  color);
    const QString pill = movementEffectText(info.effect);
    const QFontMetricsF pillMetrics(AppTypography::font(11.5, 800));
    // Repeats the font and the 18 px of padding from MovementEffectPill::paint; change them
    // together, or the space kept here will not match the pill drawn.
    const double pillWidth = pillMetrics.horizontalAdvance(pill) + 18;
    const double textLeft = box.left() + badge + 10;
    // In a box from 12 to 258 the text starts at 52; a 78 px pill and its 10 px gap leave 118 for
    // the label. The floor of zero keeps a very narrow box from giving a negative width.
    const double textWidth = std::max(0.0, box.right() - pillWidth - 10 - textLeft);
    // The label shrinks to fit before it is cut.
    double size = 14.5;
    QFont font = AppTypography::font(size, 900);
    // Goes down in half-point steps, nine at most, from 14.5 to 10. A label still too wide at 10
    // is shortened with an ellipsis below.
    while (size > 10 && QFontMetricsF(font).horizontalAdvance(info.label) > textWidth) {
        size -= 0.5;
        font = AppTypography::font(size, 900);
    }
    painter.save();
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(AppColors::textDark));
    const QString label = QFontMetricsF(font).elidedText(info.label, Qt::ElideRight, textWidth);
    painter.drawText(QRectF(textLeft, box.top(), textWidth, box.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    // Measured after shortening, so the pill follows right behind the text that is shown instead
    // of standing at the box's right edge.
    const double labelWidth = QFontMetricsF(font).horizontalAdvance(label);
    painter.restore();
    MovementEffectPill::paint(painter, QPointF(textLeft + labelWidth + 10, box.center().y()), pill, color);
}

// Draws one menu row from the type list itself, not from the model's data. The row number is used
// as an index into inventoryMovementTypes(), so the menu's entries must keep that list's order, as
// MovementTypeDropdown builds them; sorting or filtering them would show the wrong type.
void MovementTypeMenuLabel::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QList<InventoryMovementTypeInfo> &types = inventoryMovementTypes();
    // A row outside the list is left blank rather than read out of bounds.
    if (index.row() < 0 || index.row() >= types.size())
        return;
    const InventoryMovementTypeInfo &info = types.at(index.row());
    const QColor color = movementTypeColor(info);
    // The painter belongs to the view and goes on to other rows, so its state is put back at the
    // end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver))
        painter->fillRect(r, movementTint(color, 0.06));
    const QRectF badge(r.left() + 12, r.top() + (r.height() - 38) / 2.0, 38, 38);
    movementBadge(*painter, badge, movementTypeIcon(info.type), color);
    const double left = badge.right() + 12;
    const double width = std::max(0.0, r.right() - 12 - left);
    const QFont labelFont = AppTypography::font(14, 900);
    const QFont descriptionFont = AppTypography::font(11.5, 600);
    const QFontMetricsF labelMetrics(labelFont);
    const QFontMetricsF descriptionMetrics(descriptionFont);
    // Centres the label, a 2 px gap and two description lines as one block. Two lines are counted
    // even for a one-line description, which keeps labels at the same height from row to row. With
    // line heights of 20 and 15 the block is 52, so it starts 10 px down in a 72 px row.
    const double top = r.top() + (r.height() - labelMetrics.height() - 2 - descriptionMetrics.height() * 2) / 2;
    painter->setFont(labelFont);
    painter->setPen(QColor::fromRgba(AppColors::textDark));
    painter->drawText(QRectF(left, top, width, labelMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      labelMetrics.elidedText(info.label, Qt::ElideRight, width));
    painter->setFont(descriptionFont);
    painter->setPen(QColor::fromRgba(AppColors::textMuted));
    // Wraps within the two lines reserved above; text beyond them is clipped.
    painter->drawText(QRectF(left, top + labelMetrics.height() + 2, width, descriptionMetrics.height() * 2),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, info.description);
    painter->restore();
}

QSize MovementTypeMenuLabel::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The height is fixed whatever the description's length, which lets MovementTypeDropdown work
    // out the menu's height in whole rows.
    return QSize(option.rect.width(), rowHeight);
}

MovementTypeDropdown::MovementTypeDropdown(const QString &selectedCode, std::function<void(const QString &)> onChanged,
                                           QWidget *parent)
    : QWidget(parent), m_button(new MovementTypeButton), m_onChanged(std::move(onChanged))
{
    setObjectName(identity(selectedCode));
    auto *layout = kitColumnLayout(this, 6);
    layout->addWidget(kitText(QStringLiteral("Movement type"), 13, 800, AppColors::of(AppColors::textSecondary)));
    // Built in the order of inventoryMovementTypes(), which MovementTypeMenuLabel relies on when
    // it looks a type up by row number.
    QList<AppDropdownEntry> entries;
    for (const InventoryMovementTypeInfo &info : inventoryMovementTypes())
        entries.append(AppDropdownEntry{info.type, info.label});
    m_button->setObjectName(QStringLiteral("movement-type-picker"));
    m_button->setMinimumHeight(56);
    m_button->setEntries(entries);
    m_button->setValue(QVariant(selectedCode));
    // Room for six rows plus 8 px; with more types than that the menu has to scroll.
    m_button->setMenuMaxHeight(MovementTypeMenuLabel::rowHeight * 6 + 8);
    m_button->setItemDelegate(new MovementTypeMenuLabel(m_button));
    m_button->setAccessibleName(QStringLiteral("Movement type: ") + inventoryMovementTypeInfo(selectedCode).label);
    // Installed after the starting value is set, so setting it up is not reported as a pick.
    m_button->setOnChanged([this](const QVariant &value) {
        if (m_onChanged)
            m_onChanged(value.toString());
    });
    layout->addWidget(m_button);
}

// Reports a type straight to the callback without touching the button, so the type shown on it
// does not change here.
void MovementTypeDropdown::choose(const QString &code)
{
    if (m_onChanged)
        m_onChanged(code);
}

// ---- value field ----------------------------------------------------------------------------

MovementValueField::MovementValueField(Look look, QWidget *parent)
    : QWidget(parent), m_look(std::move(look)), m_field(new QLineEdit(m_look.text))
{
    // The initialiser list reads m_look.text to create the line edit, and members are initialised
    // in declaration order, so m_look must stay declared before m_field.
    setObjectName(QStringLiteral("movement-value-") + m_look.name);
    auto *layout = kitColumnLayout(this, 6);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    // Copied into locals so the painting function holds plain values and does not depend on this
    // widget.
    const QColor color = m_look.color;
    const MovementTypeIcon icon = m_look.icon;
    auto *symbol = new QLabel;
    symbol->setFixedSize(24, 24);
    symbol->setPixmap(paintedIcon(24, [color, icon](QPainter &painter, const QRectF &box) {
                          movementBadge(painter, box, icon, color);
                      }).pixmap(24, 24));
    titleRow->addWidget(symbol);
    auto *title = kitText(m_look.title, 13, 900, AppColors::of(AppColors::textDark));
    title->setObjectName(QStringLiteral("movement-value-title"));
    titleRow->addWidget(title, 1);
    auto *badge = new InventoryBadge(m_look.badge, color);
    badge->setObjectName(QStringLiteral("movement-value-badge"));
    titleRow->addWidget(badge);
    layout->addLayout(titleRow);

    QWidget *frame = kitStyledBox(QStringLiteral("movement-value-frame"),
                                  QStringLiteral("background: %1; border-radius: 12px;").arg(AppColors::css(AppColors::placeholderFill)));
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(6);
    if (!m_look.prefix.isEmpty())
        row->addWidget(kitText(m_look.prefix, 13, 700, AppColors::of(AppColors::textMuted)));
    m_field->setObjectName(QStringLiteral("inventory-line-") + m_look.name);
    m_field->setPlaceholderText(m_look.placeholder);
    // A hint for on-screen keyboards only: other text can still be typed or pasted, and it is the
    // problem check below that judges it.
    m_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_field->setFrame(false);
    m_field->setMinimumHeight(40);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; }")
                               .arg(AppColors::css(AppColors::textDark)));
    AppTypography::apply(m_field, 14, 700);
    row->addWidget(m_field, 1);
    if (!m_look.suffix.isEmpty()) {
        auto *suffix = kitText(m_look.suffix, 13, 700, AppColors::of(AppColors::textMuted));
        suffix->setObjectName(QStringLiteral("movement-value-suffix"));
        row->addWidget(suffix);
    }
    layout->addWidget(frame);
    auto *caption = kitWrappedText(m_look.caption, 11.5, 600, AppColors::of(AppColors::textMuted));
    caption->setObjectName(QStringLiteral("movement-value-caption"));
    layout->addWidget(caption);
    // The error line exists only when the look brings a check; otherwise m_problem is left unset,
    // and shownProblem tests for that.
    if (m_look.problem) {
        m_problem = new FormErrorLine(1, 12);
        m_problem->setObjectName(QStringLiteral("movement-value-problem"));
        layout->addWidget(m_problem);
        const auto check = [this](const QString &text) { m_problem->setError(m_look.problem(text)); };
        // textChanged also fires when code sets the text, so the error line follows every change
        // and not just typing.
        connect(m_field, &QLineEdit::textChanged, this, check);
        // The starting text was given to the line edit before the connection was made, so no
        // signal announced it; without this call a bad starting value would show no error until
        // the first change.
        check(m_field->text());
    }
    // textEdited fires for the user's own edits but not for setText, so filling the field from
    // code is not echoed back to the owner as input.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_look.onChanged)
            m_look.onChanged(text);
    });
}

// Empty both when the field has no check and when the check finds nothing wrong, so the result
// does not tell the two apart.
std::optional<QString> MovementValueField::shownProblem() const
{
    return m_problem ? m_problem->error() : std::nullopt;
}

// ---- line card ------------------------------------------------------------------------------

InventoryIngredientPicker::InventoryIngredientPicker(QWidget *parent)
    : AppDropdownButton(parent)
{
}

// Keeps the full list aside and gives the button just the chosen entry, which is enough for its
// closed face; showPopup loads the rest. With 200 ingredients on offer, a card that is never
// opened holds one entry in its button.
void InventoryIngredientPicker::setChoices(const QList<AppDropdownEntry> &choices, const QString &chosenId)
{
    // Compares the chosen id, the count, then each value and text in order, stopping at the first
    // difference. An unchanged list returns early, which leaves an already filled menu alone. An
    // empty list does not take that shortcut, so even the first call with no choices sets the
    // button up.
    bool same = chosenId == m_chosenId && choices.size() == m_choices.size();
    for (qsizetype i = 0; same && i < choices.size(); ++i)
        same = choices.at(i).value == m_choices.at(i).value && choices.at(i).text == m_choices.at(i).text;
    if (same && !m_choices.isEmpty())
        return;
    m_choices = choices;
    m_chosenId = chosenId;
    // The next opening must load the new list, even if an older one had been loaded before.
    m_listed = false;
    QList<AppDropdownEntry> shown;
    for (const AppDropdownEntry &entry : choices) {
        // If the chosen id is not among the choices, the button is left with no entries but is
        // still given the id as its value.
        if (entry.value.toString() == chosenId) {
            shown.append(entry);
            break;
        }
    }
    setEntries(shown);
    setValue(QVariant(chosenId));
}

void InventoryIngredientPicker::showPopup()
{
    // Runs once for each list taken by setChoices. The entries must be in place before the base
    // class opens the menu, or it would offer just the chosen one. Later openings skip this, so
    // they do not put m_chosenId back over a newer pick.
    if (!m_listed) {
        m_listed = true;
        setEntries(m_choices);
        setValue(QVariant(m_chosenId));
    }
    AppDropdownButton::showPopup();
}

namespace inventory_parts {

// The button is created without a parent, so the caller must put it in a layout or otherwise own
// it. An empty callback makes a click do nothing.
QToolButton *removeButton(std::function<void()> onRemove)
{
    auto *button = new QToolButton;
    button->setObjectName(QStringLiteral("inventory-line-remove"));
    button->setToolTip(QStringLiteral("Remove ingredient"));
    button->setAccessibleName(QStringLiteral("Remove ingredient"));
    button->setIcon(LineIcons::icon(LineIcon::close, kMovementRed, 18));
    button->setAutoRaise(true);
    button->setFixedSize(32, 32);
    button->setCursor(Qt::PointingHandCursor);
    // The button is also the connection's context, so the stored copy of the callback goes away
    // with it.
    QObject::connect(button, &QToolButton::clicked, button, [onRemove] {
        if (onRemove)
            onRemove();
    });
    return button;
}

// Gives one entry per balance in the same order, with the ingredient's id as its value. The text
// comes from the caller, so different lists can word their choices differently.
QList<AppDropdownEntry> ingredientEntries(const QList<InventoryStockBalance> &choices,
                                          const std::function<QString(const InventoryStockBalance &)> &text)
{
    QList<AppDropdownEntry> entries;
    entries.reserve(choices.size());
    for (const InventoryStockBalance &balance : choices)
        entries.append(AppDropdownEntry{balance.ingredientId, text(balance)});
    return entries;
}

// Returned without a parent, for the caller to place. The choices go in before the change handler,
// so filling the picker does not count as a pick.
InventoryIngredientPicker *ingredientPicker(const QString &identity, const QList<InventoryStockBalance> &choices,
                                            const QString &chosenId,
                                            const std::function<QString(const InventoryStockBalance &)> &text,
                                            std::function<void(const QString &)> onPicked)
{
    auto *picker = new InventoryIngredientPicker;
    picker->setObjectName(identity);
    picker->setAccessibleName(QStringLiteral("Ingredient"));
    picker->setChoices(ingredientEntries(choices, text), chosenId);
    picker->setOnChanged([onPicked](const QVariant &value) {
        // An invalid value would turn into an empty id, so it is dropped instead of being passed
        // on.
        if (onPicked && value.isValid())
            onPicked(value.toString());
    });
    return picker;
}

} // namespace inventory_parts

// Position, ingredient, type and removability joined by bars: the first line, with ingredient
// "abc", type WASTE and a remove button, gives "0|abc|WASTE|r". Quantity, cost, balance text and
// choices are not part of it, so typing in a field leaves the key as it was.
QString MovementIngredientCard::keyOf(int position, const QString &ingredientId, const QString &type, bool removable)
{
    return QString::number(position) + u'|' + ingredientId + u'|' + type + (removable ? u"|r" : u"|");
}

QString MovementIngredientCard::key() const
{
    return keyOf(m_inputs.position, m_inputs.draft.balance.ingredientId, m_inputs.type.type, m_inputs.removable);
}

MovementIngredientCard::MovementIngredientCard(Inputs inputs, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_color(movementTypeColor(m_inputs.type))
{
    // The initialiser list takes the colour from m_inputs because the parameter has already been
    // moved from, so m_inputs must be declared before m_color.
    setObjectName(QStringLiteral("movement-line-") + QString::number(m_inputs.position));
    const InventoryStockBalance &balance = m_inputs.draft.balance;
    const QString plural = inventoryUnitLabel(balance.baseUnit);
    const QString singular = inventoryUnitLabel(balance.baseUnit, 1.0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    const QColor color = m_color;
    // Positions count from zero, but the circle and the title show them from one. The object name
    // above keeps the zero-based number.
    const QString number = QString::number(m_inputs.position + 1);
    auto *circle = new QLabel;
    circle->setFixedSize(30, 30);
    circle->setPixmap(paintedIcon(30, [color, number](QPainter &painter, const QRectF &box) {
                          painter.setRenderHint(QPainter::Antialiasing);
                          painter.setPen(Qt::NoPen);
                          painter.setBrush(color);
                          painter.drawEllipse(box);
                          painter.setPen(Qt::white);
                          painter.setFont(AppTypography::font(12.5, 900));
                          painter.drawText(box, Qt::AlignCenter, number);
                      }).pixmap(30, 30));
    header->addWidget(circle, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = kitText(QStringLiteral("Ingredient ") + number, 14, 900, AppColors::of(AppColors::textDark));
    title->setObjectName(QStringLiteral("movement-line-title"));
    texts->addWidget(title);
    auto *available = kitText(m_inputs.balanceText + u' ' + plural + QStringLiteral(" currently available"),
                              12, 600, AppColors::of(AppColors::textMuted));
    available->setObjectName(QStringLiteral("movement-line-available"));
    texts->addWidget(available);
    header->addLayout(texts, 1);
    if (m_inputs.removable)
        header->addWidget(inventory_parts::removeButton(m_inputs.onRemove), 0, Qt::AlignTop);
    layout->addLayout(header);

    auto *pickerColumn = new QVBoxLayout;
    pickerColumn->setSpacing(6);
    pickerColumn->addWidget(kitText(QStringLiteral("Ingredient"), 13, 800, AppColors::of(AppColors::textSecondary)));
    // The object name holds both position and ingredient id, so it differs between lines even when
    // two of them use the same ingredient.
    m_picker = inventory_parts::ingredientPicker(
        QStringLiteral("movement-") + QString::number(m_inputs.position) + u'-' + balance.ingredientId,
        m_inputs.choices, balance.ingredientId,
        movementChoiceText,
        m_inputs.onIngredient);
    pickerColumn->addWidget(m_picker);
    layout->addLayout(pickerColumn);

    const InventoryMovementEffect effect = m_inputs.type.effect;
    MovementValueField::Look quantity;
    quantity.name = QStringLiteral("quantity");
    quantity.text = m_inputs.draft.quantityText;
    // The title follows the effect: adding, removing, or, for a type that sets the balance, the
    // amount counted.
    quantity.title = effect == InventoryMovementEffect::increase ? QStringLiteral("Quantity to add")
        : effect == InventoryMovementEffect::decrease            ? QStringLiteral("Quantity to remove")
                                                                 : QStringLiteral("Counted quantity");
    quantity.badge = plural;
    quantity.suffix = plural;
    quantity.placeholder = QStringLiteral("Enter quantity");
    quantity.caption = QStringLiteral("Current balance: ") + m_inputs.balanceText + u' ' + plural;
    quantity.icon = effect == InventoryMovementEffect::increase ? MovementTypeIcon::plusCircle
                                                                : MovementTypeIcon::minusCircle;
    quantity.color = m_color;
    quantity.onChanged = m_inputs.onQuantity;
    quantity.problem = [](const QString &text) { return inventoryQuantityProblem(text, InventoryNumberRule::aboveZero); };
    // The look is moved into the field, so `quantity` must not be read after this.
    m_quantity = new MovementValueField(std::move(quantity));
    // Only a receipt gets a cost field. For other types m_cost is not assigned here, yet it is
    // still passed to the layout below, so the class must start it as null.
    if (m_inputs.type.type == u"RECEIPT") {
        MovementValueField::Look cost;
        cost.name = QStringLiteral("cost");
        cost.text = m_inputs.draft.costText;
        cost.title = QStringLiteral("Cost per ") + singular;
        cost.badge = QStringLiteral("Optional");
        cost.placeholder = QStringLiteral("Enter cost");
        cost.caption = QStringLiteral("Enter the cost in PKR.");
        cost.prefix = QStringLiteral("PKR ");
        cost.icon = MovementTypeIcon::money;
        cost.color = AppColors::accent();
        cost.onChanged = m_inputs.onCost;
        cost.problem = &inventoryMoneyProblem;
        m_cost = new MovementValueField(std::move(cost));
    }
    m_fields = new StockMovementFieldsLayout(m_quantity, m_cost);
    layout->addWidget(m_fields);
}

// Refreshes the offered ingredients in place, so the quantity and cost being typed are not
// disturbed. The chosen ingredient stays the draft's, and the picker ignores a list equal to the
// one it has.
void MovementIngredientCard::setChoices(const QList<InventoryStockBalance> &choices)
{
    m_inputs.choices = choices;
    m_picker->setChoices(inventory_parts::ingredientEntries(choices, movementChoiceText),
                         m_inputs.draft.balance.ingredientId);
}

void MovementIngredientCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is a faint form of the type's colour, the same one that fills the number circle,
    // so the card shows its effect at a glance.
    painter.setPen(QPen(movementTint(m_color, 0.35), 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}
