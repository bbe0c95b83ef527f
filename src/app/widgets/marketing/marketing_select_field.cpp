/*
 * Draws a single-choice field and its drop-down option list. The field keeps value, options and
 * callbacks in m_props and pushes them to its painted face through refresh(). Opening builds a new
 * popup with its own model, whose rows a delegate paints from stored roles. A choice travels back
 * as a code through the chosen signal to the field, which closes the list and then calls the
 * change action; the shown value moves when the caller answers with setValue(). Face and rows
 * share one line-breaking helper for measuring and painting.
 */
#include "widgets/marketing/marketing_select_field.h"

#include "theme/app_theme.h"
#include "theme/app_typography.h"

#include <QApplication>
#include <QBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <algorithm>

namespace {
constexpr int kSelectIcon = 19;
constexpr int kSelectIconGap = 10;
constexpr int kSelectSlotGap = 8;
constexpr int kSelectSlot = 20;
constexpr int kSelectPopupMaxWidth = 480;
constexpr int kSelectPopupOffset = 6;
constexpr int kSelectPopupMargin = 6;
constexpr int kSelectRowMinHeight = 48;
constexpr int kSelectRowInsetH = 10;
constexpr int kSelectRowInsetV = 9;
constexpr int kSelectRowOuter = 3;
constexpr int kSelectPopupMaxRowsHeight = 360;

// Roles start above Qt::UserRole so they cannot collide with the roles Qt's views use themselves.
enum MarketingSelectRole {
    selectCodeRole = Qt::UserRole + 1,
    selectIconRole,
    selectCurrentRole,
};

// The text in at most `maxLines` lines of `width`, the last one elided.
QStringList marketingSelectLines(const QFont &font, const QString &text, int width, int maxLines)
{
    QStringList lines;
    // A narrow field can make the computed label width zero or negative; layout and elision need a
    // positive one.
    width = std::max(1, width);
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last permitted line takes the rest of the text from its start, not just what fitted,
        // so the elision can show that something was cut. With maxLines 2 this branch runs once
        // one line is stored; a rest that fits comes back unchanged.
        if (lines.size() == maxLines - 1) {
            lines.append(QFontMetrics(font).elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    // Callers multiply the line count by the font height, so an empty label still yields one line
    // and keeps its height.
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

// The weight changes the width of the text: lines must be measured with the same heavy flag they
// are painted with, or wrapping and row height drift apart.
QFont marketingSelectFont(bool heavy, const QWidget *context)
{
    return AppTypography::font(14, heavy ? 900 : 600, context);
}

// Paints one option row: icon, label on at most two lines, and the check slot.
class MarketingSelectDelegate : public QStyledItemDelegate
{
public:
    // The row width is fixed here because the popup asks for row heights in its constructor,
    // before the list has been laid out.
    MarketingSelectDelegate(QWidget *context, int rowWidth, QObject *parent)
        : QStyledItemDelegate(parent), m_context(context), m_rowWidth(rowWidth)
    {
    }

    // Room left for the label: a 468 wide row leaves 468 - 20 - 19 - 10 - 8 - 20 = 391. The check
    // slot is subtracted for rows without a check too, so labels keep clear of that column.
    int labelWidth(int rowWidth) const
    {
        return rowWidth - 2 * kSelectRowInsetH - kSelectIcon - kSelectIconGap - kSelectSlotGap - kSelectSlot;
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        Q_UNUSED(option);
        const int width = m_rowWidth;
        const bool current = index.data(selectCurrentRole).toBool();
        const QFont font = marketingSelectFont(current, m_context);
        const QStringList lines = marketingSelectLines(font, index.data(Qt::DisplayRole).toString(), labelWidth(width), 2);
        const int text = int(lines.size()) * QFontMetrics(font).height();
        // The minimum applies to the row without its outer gap. With a font 18 high, one line
        // needs 20 + 18 = 38 and is raised to 48, two lines need 36 + 18 = 54; the outer gap then
        // makes them 54 and 60.
        const int content = std::max(kSelectRowMinHeight, std::max(text, kSelectSlot) + 2 * kSelectRowInsetV);
        return {width, content + 2 * kSelectRowOuter};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const bool current = index.data(selectCurrentRole).toBool();
        const QRectF row = QRectF(option.rect).adjusted(0, kSelectRowOuter, 0, -kSelectRowOuter);
        const QColor accent = AppColors::accent();
        // The current row is tested first and keeps its accent tint even when hovered or focused.
        if (current) {
            p->setPen(Qt::NoPen);
            p->setBrush(AppColors::over(accent, 0.09));
            p->drawRoundedRect(row, 11, 11);
        } else if (option.state & (QStyle::State_HasFocus | QStyle::State_MouseOver)) {
            // Where the keyboard or the pointer is: a light wash, so the row to be chosen shows.
            p->setPen(Qt::NoPen);
            p->setBrush(QColor::fromRgba(AppColors::placeholderFill));
            p->drawRoundedRect(row, 11, 11);
        }
        const QRectF content = row.adjusted(kSelectRowInsetH, kSelectRowInsetV, -kSelectRowInsetH, -kSelectRowInsetV);
        const QColor grey = QColor::fromRgba(AppColors::textMuted);
        const auto icon = static_cast<LineIcon>(index.data(selectIconRole).toInt());
        LineIcons::paint(*p, icon, QRectF(content.left(), content.center().y() - kSelectIcon / 2.0, kSelectIcon, kSelectIcon),
                         current ? accent : grey);
        const QFont font = marketingSelectFont(current, m_context);
        const QFontMetrics metrics(font);
        const int width = labelWidth(option.rect.width());
        const QStringList lines = marketingSelectLines(font, index.data(Qt::DisplayRole).toString(), width, 2);
        double y = content.center().y() - lines.size() * metrics.height() / 2.0;
        p->setFont(font);
        p->setPen(QColor::fromRgba(AppColors::textDark));
        const double x = content.left() + kSelectIcon + kSelectIconGap;
        for (const QString &line : lines) {
            p->drawText(QRectF(x, y, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += metrics.height();
        }
        if (current) {
            const QRectF slot(content.right() - kSelectSlot, content.center().y() - kSelectSlot / 2.0, kSelectSlot,
                              kSelectSlot);
            LineIcons::paint(*p, LineIcon::check, slot, accent);
        }
        p->restore();
    }

private:
    QWidget *m_context;
    int m_rowWidth;
};
} // namespace

// The field's face: icon, the label on up to two lines, the arrow. Opens on click, Space,
// Enter or Down.
class MarketingSelectButton : public QWidget
{
public:
    std::function<void()> onOpen;

    explicit MarketingSelectButton(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("marketing-select-button"));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void present(const QString &label, LineIcon icon, bool enabled)
    {
        // The first call may return here as well: an empty label with the tune icon, disabled,
        // equals the initial members, and a plain QWidget already has no focus policy and the
        // arrow cursor.
        if (label == m_label && icon == m_icon && enabled == m_enabled)
            return;
        m_label = label;
        m_icon = icon;
        m_enabled = enabled;
        setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
        setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // A new label may wrap to a different number of lines, so the surrounding layout has to
        // ask for the height again.
        updateGeometry();
        update();
    }
    QString label() const { return m_label; }
    LineIcon icon() const { return m_icon; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QFont font = marketingSelectFont(true, this);
        const int lines = int(marketingSelectLines(font, m_label, labelWidth(width), 2).size());
        return std::max(kSelectIcon, lines * QFontMetrics(font).height());
    }
    QSize sizeHint() const override { return {200, heightForWidth(200)}; }
    QSize minimumSizeHint() const override { return {80, heightForWidth(80)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor grey = QColor::fromRgba(AppColors::textMuted);
        LineIcons::paint(p, m_icon, QRectF(0, (height() - kSelectIcon) / 2.0, kSelectIcon, kSelectIcon),
                         m_enabled ? AppColors::accent() : grey);
        const QFont font = marketingSelectFont(true, this);
        const QFontMetrics metrics(font);
        const QStringList lines = marketingSelectLines(font, m_label, labelWidth(width()), 2);
        double y = (height() - lines.size() * metrics.height()) / 2.0;
        p.setFont(font);
        p.setPen(m_enabled ? QColor::fromRgba(AppColors::textDark) : grey);
        for (const QString &line : lines) {
            p.drawText(QRectF(kSelectIcon + kSelectIconGap, y, labelWidth(width()), metrics.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, line);
            y += metrics.height();
        }
        LineIcons::paint(p, LineIcon::dropDown, QRectF(width() - 18, (height() - 18) / 2.0, 18, 18), grey);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QWidget::mouseReleaseEvent(event);
        if (m_enabled && rect().contains(event->position().toPoint()) && onOpen)
            onOpen();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        // F4 opens too, as in ordinary combo boxes. While the face is disabled the keys fall
        // through to QWidget, which ignores them so that a parent can handle them.
        if (m_enabled && onOpen && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down || key == Qt::Key_F4)) {
            onOpen();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    // Leaves room for the icon, both gaps and the 18 wide arrow: 200 gives 200 - 19 - 10 - 8 - 18
    // = 145.
    static int labelWidth(int width) { return std::max(1, width - kSelectIcon - kSelectIconGap - kSelectSlotGap - 18); }

    QString m_label;
    LineIcon m_icon = LineIcon::tune;
    bool m_enabled = false;
};

LineIcon marketingOptionIcon(const QString &code)
{
    static const QHash<QString, LineIcon> icons{
        {QStringLiteral("PERCENT"), LineIcon::percent},
        {QStringLiteral("FIXED_MINOR"), LineIcon::payments},
        {QStringLiteral("FREE_DELIVERY"), LineIcon::truck},
        {QStringLiteral("TOTAL_SPEND"), LineIcon::wallet},
        {QStringLiteral("ORDER_COUNT"), LineIcon::receipt},
        {QStringLiteral("TENANT"), LineIcon::domain},
        {QStringLiteral("BRAND"), LineIcon::storefront},
        {QStringLiteral("BRANCHES"), LineIcon::locationPin},
    };
    return icons.value(code, LineIcon::tune);
}

// ---- MarketingSelectField ----------------------------------------------------------------

MarketingSelectField::MarketingSelectField(QString value, QList<Option> options, IconResolver icon,
                                           OnboardingInputDecoration decoration, ChangeAction onChanged,
                                           QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("marketing-select-field"));
    m_props.value = std::move(value);
    m_props.options = std::move(options);
    m_props.icon = std::move(icon);
    m_props.onChanged = std::move(onChanged);
    // The field's own prefix icon would repeat the option's icon.
    decoration.icon.reset();
    // Enablement follows from the change action alone; whatever flag the caller put into the
    // decoration is overwritten.
    decoration.enabled = static_cast<bool>(m_props.onChanged);
    m_props.decoration = decoration;
    m_button = new MarketingSelectButton;
    m_button->onOpen = [this] { openPopup(); };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_field = new OnboardingField(decoration, m_button, this);
    layout->addWidget(m_field);
    const QString tip = QStringLiteral("Select ") + (decoration.label.isEmpty() ? QStringLiteral("option") : decoration.label);
    setToolTip(tip);
    m_button->setToolTip(tip);
    refresh();
}

QWidget *MarketingSelectField::button() const
{
    return m_button;
}

QString MarketingSelectField::label() const
{
    // The first option with the value's code wins if codes repeat; a value without an option is
    // shown raw.
    for (const Option &option : m_props.options) {
        if (option.first == m_props.value)
            return option.second;
    }
    return m_props.value;
}

LineIcon MarketingSelectField::iconFor(const QString &code) const
{
    return m_props.icon ? m_props.icon(code) : marketingOptionIcon(code);
}

LineIcon MarketingSelectField::currentIcon() const
{
    return iconFor(m_props.value);
}

QColor MarketingSelectField::iconColor() const
{
    return isSelectEnabled() ? AppColors::accent() : QColor::fromRgba(AppColors::textMuted);
}

void MarketingSelectField::refresh()
{
    // Must run after a change to value, options or action: the button holds its own copy of label,
    // icon and state, and the accessible name is composed here from the field's label and the
    // shown option.
    m_button->present(label(), currentIcon(), isSelectEnabled());
    m_button->setAccessibleName(m_props.decoration.label.isEmpty() ? label()
                                                                   : m_props.decoration.label + QStringLiteral(": ") + label());
}

void MarketingSelectField::setValue(const QString &value)
{
    if (value == m_props.value)
        return;
    // The change action is not called from here, so a caller may set the value from inside that
    // action without a loop. An open list keeps the rows and the mark it was built with.
    m_props.value = value;
    refresh();
}

void MarketingSelectField::setOptions(const QList<Option> &options)
{
    if (options == m_props.options)
        return;
    m_props.options = options;
    refresh();
}

void MarketingSelectField::setOnChanged(ChangeAction onChanged)
{
    const bool wasEnabled = isSelectEnabled();
    m_props.onChanged = std::move(onChanged);
    if (wasEnabled != isSelectEnabled()) {
        // The decoration's enabled flag follows; the field is rebuilt around the same face.
        OnboardingInputDecoration decoration = m_props.decoration;
        decoration.enabled = isSelectEnabled();
        m_props.decoration = decoration;
        // The button goes to the new field before the old one is deleted, because deleting a
        // QWidget also deletes the children still under it.
        auto *field = new OnboardingField(decoration, m_button, this);
        // replaceWidget() returns the old layout item, which the caller owns; the old widget
        // itself is deleted separately.
        delete layout()->replaceWidget(m_field, field);
        delete m_field;
        m_field = field;
    }
    refresh();
}

void MarketingSelectField::openPopup()
{
    // m_popup is a QPointer and turns null when the popup is destroyed, so a second request does
    // nothing while one list still exists.
    if (!isSelectEnabled() || m_popup)
        return;
    // The list hangs from the widget around the button rather than from the bare face. Its width
    // follows that widget up to 480: 300 stays 300, 600 becomes 480.
    QWidget *anchor = m_button->parentWidget() ? m_button->parentWidget() : m_button;
    const int width = std::clamp(anchor->width(), 0, kSelectPopupMaxWidth);
    // Has no parent, so its end is settled by WA_DeleteOnClose and by the connection to
    // destroyed() below. The icon lambda runs during construction and is not stored, so it cannot
    // outlive the field.
    auto *popup = new MarketingSelectPopup(
        m_props.options, m_props.value, [this](const QString &code) { return iconFor(code); }, width);
    popup->adjustSize();
    popup->move(anchor->mapToGlobal(QPoint(0, anchor->height() + kSelectPopupOffset)));
    connect(popup, &MarketingSelectPopup::chosen, this, [this](const QString &code) {
        // The caller may rebuild (and delete) this field from the callback: nothing of it is
        // touched afterwards, and the list closes itself later.
        const ChangeAction onChanged = m_props.onChanged;
        // Closing comes before the callback, while this field still exists. WA_DeleteOnClose
        // leaves the deletion to the event loop, so the popup whose signal is running is not
        // destroyed under it.
        if (m_popup)
            m_popup->close();
        if (onChanged)
            onChanged(code);
    });
    m_popup = popup;
    // Outlives the field if the field goes first while it is open.
    connect(this, &QObject::destroyed, popup, &QObject::deleteLater);
    popup->show();
    popup->list()->setFocus();
}

// ---- MarketingSelectPopup ----------------------------------------------------------------

MarketingSelectPopup::MarketingSelectPopup(const QList<MarketingSelectField::Option> &options, const QString &value,
                                           const MarketingSelectField::IconResolver &icon, int width,
                                           QWidget *parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setFixedWidth(width);
    setObjectName(QStringLiteral("marketing-select-popup"));
    // Closing by Escape, a choice or an outside click destroys the window, which also clears the
    // field's QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    m_model = new QStandardItemModel(this);
    for (int i = 0; i < options.size(); ++i) {
        const auto &option = options.at(i);
        auto *item = new QStandardItem(option.second);
        item->setEditable(false);
        item->setData(option.first, selectCodeRole);
        item->setData(int(icon ? icon(option.first) : marketingOptionIcon(option.first)), selectIconRole);
        const bool current = option.first == value;
        item->setData(current, selectCurrentRole);
        item->setData(option.second, Qt::AccessibleTextRole);
        // With repeated codes each matching row is marked, and the last one becomes the selected
        // row.
        if (current)
            m_selectedRow = i;
        m_model->appendRow(item);
    }
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("marketing-select-list"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new MarketingSelectDelegate(this, std::max(0, width - 2 * kSelectPopupMargin), m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMouseTracking(true);
    m_list->setUniformItemSizes(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    // Selection is off: the delegate marks the current value from its own role, and the view's
    // current index is the keyboard position.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    if (m_model->rowCount() > 0)
        m_list->setCurrentIndex(m_model->index(std::max(0, m_selectedRow), 0));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { Q_EMIT chosen(codeAt(index.row())); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kSelectPopupMargin, kSelectPopupMargin, kSelectPopupMargin, kSelectPopupMargin);
    layout->addWidget(m_list);
    // The list's height is fixed from the measured rows. Three rows of 54 give 162 + 2 = 164;
    // eight give 432, cut to 360 + 2 = 362, and the rest is scrolled.
    int rows = 0;
    for (int i = 0; i < m_model->rowCount(); ++i)
        rows += m_list->sizeHintForRow(i);
    m_list->setFixedHeight(std::min(rows, kSelectPopupMaxRowsHeight) + 2);
}

QString MarketingSelectPopup::codeAt(int row) const
{
    return m_model->index(row, 0).data(selectCodeRole).toString();
}

void MarketingSelectPopup::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Emitting does not close the popup; the field's handler does that. With an empty list
        // Enter is swallowed.
        if (m_list->currentIndex().isValid())
            Q_EMIT chosen(codeAt(m_list->currentIndex().row()));
        return;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int count = m_model->rowCount();
        if (count == 0)
            return;
        // -1 stands for no current row: Down then goes to 0, and Up gives -2, which the clamp also
        // turns into 0. At the ends the position stays put instead of wrapping.
        const int row = m_list->currentIndex().isValid() ? m_list->currentIndex().row() : -1;
        const int next = std::clamp(row + (event->key() == Qt::Key_Down ? 1 : -1), 0, count - 1);
        m_list->setCurrentIndex(m_model->index(next, 0));
        return;
    }
    default:
        QFrame::keyPressEvent(event);
    }
}

void MarketingSelectPopup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
    p.setBrush(Qt::white);
    // The half-pixel inset keeps the 1 wide outline fully inside the widget; on the plain rect its
    // outer half would be clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}
