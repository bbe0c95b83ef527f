/*
 * Builds a themed pick list and its labelled form field on top of QComboBox, painting the closed
 * field and the menu rows itself. The entries and the chosen value are the source of truth: a
 * change to either refills the item model, from which row marks and current index follow. A user's
 * pick goes from the combo's activated signal to the caller's callback and leaves the stored value
 * alone, so the owner passes it back through setValue to keep it.
 */
#include "widgets/admin_dropdowns.h"

#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "theme/app_glyph.h"
#include "widgets/kit/kit_box.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStandardItemModel>
#include <QVBoxLayout>

QList<AppDropdownMenuOption> appDropdownMenuItems(const QList<AppDropdownEntry> &entries,
                                                  const std::optional<QVariant> &chosen)
{
    QList<AppDropdownMenuOption> out;
    out.reserve(entries.size());
    for (const AppDropdownEntry &e : entries)
        out.append({e.value, e.text, chosen.has_value() && e.value == *chosen});
    return out;
}

AppDropdownOptionDelegate::AppDropdownOptionDelegate(double itemHeight, QObject *parent)
    : QStyledItemDelegate(parent), m_itemHeight(itemHeight)
{
}

QSize AppDropdownOptionDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    s.setHeight(int(m_itemHeight));
    return s;
}

void AppDropdownOptionDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    const bool selected = m_decorated && index.data(selectedRole).toBool();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(option.rect).adjusted(6, 3, -6, -3);
    const QColor a = AppColors::accent();
    if (option.state & QStyle::State_MouseOver) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(AppColors::of(WidgetTones::hoverShade));
        painter->drawRoundedRect(box, 12, 12);
    }
    // The text's right limit starts 12 inside the box. A marked row moves it to 44 inside, made of
    // 12 margin, 24 circle and 8 gap, so the text is elided before it reaches the tick.
    double textRight = box.right() - 12;
    if (selected) {
        QColor border = a;
        border.setAlphaF(0.30f);
        painter->setPen(QPen(border, 1));
        painter->setBrush(AppColors::over(a, 0.09));
        // The 1-wide pen is centred on its path, so the half-unit inset keeps the border inside
        // the box. This fill is drawn after the hover shade and lies on top of it.
        painter->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        const QRectF circle(box.right() - 12 - 24, box.center().y() - 12, 24, 24);
        painter->setPen(Qt::NoPen);
        QColor circleFill = a;
        circleFill.setAlphaF(0.12f);
        painter->setBrush(circleFill);
        painter->drawEllipse(circle);
        AppGlyphs::paint(*painter, AppGlyph::check, QRectF(circle.center() - QPointF(8, 8), QSizeF(16, 16)), a);
        textRight = circle.left() - 8;
    }
    const QFont font = AppTypography::font(14, selected ? 900 : 700, option.widget);
    painter->setFont(font);
    painter->setPen(QColor::fromRgba(selected ? AppColors::textDark : AppColors::textSecondary));
    const QRectF textBox(box.left() + 12, box.top(), std::max(0.0, textRight - box.left() - 12), box.height());
    painter->drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetricsF(font).elidedText(text, Qt::ElideRight, textBox.width()));
    painter->restore();
}

AppDropdownButton::AppDropdownButton(QWidget *parent)
    : QComboBox(parent), m_delegate(new AppDropdownOptionDelegate(58, this))
{
    // rebuild() casts the model to QStandardItemModel, so a model of this type has to stay in
    // place.
    setModel(new QStandardItemModel(this));
    setItemDelegate(m_delegate);
    setMinimumHeight(48);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(6);
    AppTypography::apply(this, 14, 800);
    setEnabled(false);
    connect(this, &QComboBox::activated, this, [this](int row) {
        if (m_applying || row < 0 || row >= m_entries.size())
            return;
        // Copied before the call, because the callback may call setEntries, which replaces the
        // list this value sits in.
        const QVariant chosen = m_entries.at(row).value;
        if (m_onChanged)
            m_onChanged(chosen);
    });
}

void AppDropdownButton::setEntries(const QList<AppDropdownEntry> &entries)
{
    m_entries = entries;
    rebuild();
}

void AppDropdownButton::setValue(const std::optional<QVariant> &value)
{
    m_value = value;
    rebuild();
}

void AppDropdownButton::setOnChanged(std::function<void(const QVariant &)> onChanged)
{
    m_onChanged = std::move(onChanged);
    setEnabled(bool(m_onChanged));
}

void AppDropdownButton::setHint(const QString &hint)
{
    m_hint = hint;
    update();
}

void AppDropdownButton::setMenuMaxHeight(double height)
{
    m_menuMaxHeight = height;
}

void AppDropdownButton::setItemHeight(double height)
{
    // A pointer taken earlier from optionDelegate() dangles after this. The new delegate starts
    // out decorated, so setDecorateItems(false) belongs after this call.
    delete m_delegate;
    m_delegate = new AppDropdownOptionDelegate(height, this);
    setItemDelegate(m_delegate);
}

void AppDropdownButton::setDecorateItems(bool decorate)
{
    m_delegate->setDecorated(decorate);
}

void AppDropdownButton::setSelectedItemBuilder(std::function<QString(const AppDropdownEntry &)> builder)
{
    m_selectedBuilder = std::move(builder);
    update();
}

// Replaces the model's rows from m_entries and m_value, keeping row i equal to entry i. The
// activated handler and paintEvent() rely on that match when they index m_entries by row.
void AppDropdownButton::rebuild()
{
    // While this is set, the activated handler ignores whatever arrives during the refill.
    m_applying = true;
    auto *model = static_cast<QStandardItemModel *>(this->model());
    model->clear();
    int current = -1;
    const auto options = appDropdownMenuItems(m_entries, m_value);
    for (int i = 0; i < options.size(); ++i) {
        auto *item = new QStandardItem(options.at(i).text);
        item->setData(options.at(i).selected, AppDropdownOptionDelegate::selectedRole);
        model->appendRow(item);
        // Equal values can mark several rows, but a combo has one current row, so the first wins:
        // entries valued 3, 5, 5 with 5 chosen give row 1.
        if (options.at(i).selected && current < 0)
            current = i;
    }
    // Needed even for -1, since QComboBox makes the first row current by itself when rows enter an
    // empty model; without this an unset value would show the first entry instead of the hint.
    setCurrentIndex(current);
    m_applying = false;
    update();
}

void AppDropdownButton::showPopup()
{
    // Rebuilt on opening, so the rows take the accent colour in force now.
    rebuild();
    QComboBox::showPopup();
    // The base class sizes the popup while showing it, so the limit is applied afterwards. With
    // rows 58 high the default 420 leaves room for about seven.
    if (QWidget *popup = view()->window(); popup && popup->height() > m_menuMaxHeight)
        popup->setFixedHeight(int(m_menuMaxHeight));
}

void AppDropdownButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
    painter.setBrush(isEnabled() ? AppColors::of(AppColors::surfaceSubtle) : QColor::fromRgba(AppColors::placeholderFill));
    painter.drawRoundedRect(frame, 12, 12);

    // The chevron's square ends 12 from the right edge, and the text stops 8 before it. At a width
    // of 200 the square spans 166 to 188 and the text 14 to 158.
    const QRectF chevron(width() - 12 - 22, (height() - 22) / 2.0, 22, 22);
    painter.setPen(QPen(QColor::fromRgba(AppColors::textMuted), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c = chevron.center();
    painter.drawPolyline(QPolygonF{c + QPointF(-5, -2.5), c + QPointF(0, 2.5), c + QPointF(5, -2.5)});

    QString text;
    bool isHint = false;
    const int row = currentIndex();
    if (row >= 0 && row < m_entries.size())
        text = m_selectedBuilder ? m_selectedBuilder(m_entries.at(row)) : m_entries.at(row).text;
    else {
        text = m_hint;
        isHint = true;
    }
    const QFont font = AppTypography::font(14, isHint ? 600 : 800, this);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(isHint ? AppColors::textMuted : AppColors::textDark));
    const QRectF textBox(14, 0, std::max(0.0, chevron.left() - 8 - 14), height());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(text, Qt::ElideRight, textBox.width()));
}

AppDropdownButtonFormField::AppDropdownButtonFormField(QWidget *parent)
    : QWidget(parent), m_label(new QLabel(this)), m_dropdown(new AppDropdownButton(this)), m_error(new QLabel(this))
{
    auto *layout = kitColumnLayout(this, 6);
    m_label->setTextFormat(Qt::PlainText);
    m_error->setTextFormat(Qt::PlainText);
    AppTypography::apply(m_label, 13, 700);
    AppTypography::apply(m_error, 12, 600);
    m_label->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(AppColors::textSecondary).name()));
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::danger)));
    m_dropdown->setItemHeight(58);
    layout->addWidget(m_label);
    layout->addWidget(m_dropdown);
    layout->addWidget(m_error);
    m_label->hide();
    m_error->hide();
}

// Empty label and error texts hide their rows, and hidden widgets take up no space in the layout.
// An empty hint is skipped instead, so the previous hint stays.
void AppDropdownButtonFormField::setDecoration(const Decoration &decoration)
{
    m_label->setText(decoration.labelText);
    m_label->setVisible(!decoration.labelText.isEmpty());
    m_error->setText(decoration.errorText);
    m_error->setVisible(!decoration.errorText.isEmpty());
    m_dropdown->setAccessibleName(decoration.labelText);
    if (!decoration.hintText.isEmpty())
        m_dropdown->setHint(decoration.hintText);
}
