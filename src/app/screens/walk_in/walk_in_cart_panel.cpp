#include "screens/walk_in/walk_in_cart_panel.h"

#include "screen_models/walk_in/walk_in_order_model.h"
#include "screens/walk_in/item_configurator.h"
#include "theme/app_theme.h"
#include "utils/async/detached.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/line_icons.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

using namespace walkin;

namespace {

QLabel *cartLabel(const QString &text, qreal pointDelta, bool bold, QRgb colour)
{
    auto *label = new QLabel(text);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() + pointDelta);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    label->setPalette(palette);
    return label;
}

QString cartChipStyle(bool selected)
{
    return selected ? QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 10px; "
                                     "padding: 8px; color: #111827; font-weight: 700; }")
                          .arg(AppColors::brandYellow().name(), AppColors::over(AppColors::brandYellow(), 0.75).name())
                    : QStringLiteral("QPushButton { background: white; border: 1px solid #E5E7EB; border-radius: 10px; "
                                     "padding: 8px; color: #6B7280; }");
}

const QStringList &cartPayments()
{
    static const QStringList payments{QStringLiteral("CASH"), QStringLiteral("CARD"), QStringLiteral("ONLINE")};
    return payments;
}

} // namespace

WalkInCartPanel::WalkInCartPanel(WalkInOrderModel *model, bool compact, QWidget *parent)
    : QWidget(parent), m_model(model), m_compact(compact)
{
    setObjectName(QStringLiteral("walk-in-cart"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#walk-in-cart { background: white; border: 1px solid #E5E7EB; border-radius: 18px; }"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    auto *tile = new QLabel;
    tile->setFixedSize(compact ? 36 : 40, compact ? 36 : 40);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(LineIcons::icon(LineIcon::receipt, QColor::fromRgba(AppColors::textDark), 20).pixmap(20, 20));
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(AppColors::over(AppColors::brandYellow(), 0.28).name()));
    header->addWidget(tile);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_title = cartLabel(QString(), 2, true, AppColors::textDark);
    m_title->setObjectName(QStringLiteral("walk-in-cart-title"));
    m_subtitle = cartLabel(QString(), -1, false, AppColors::textMuted);
    m_subtitle->setObjectName(QStringLiteral("walk-in-cart-subtitle"));
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    m_clear = new AppTextButton(QStringLiteral("Clear all"));
    m_clear->setObjectName(QStringLiteral("walk-in-cart-clear"));
    m_clear->setOnPressed([this] {
        if (m_model)
            m_model->clearCart();
    });
    header->addWidget(m_clear);
    m_cancelEdit = new AppTextButton(QStringLiteral("Cancel edit"));
    m_cancelEdit->setObjectName(QStringLiteral("walk-in-cart-cancel-edit"));
    m_cancelEdit->setOnPressed([this] {
        if (m_model)
            m_model->resetOrderComposer();
    });
    header->addWidget(m_cancelEdit);
    column->addLayout(header);

    auto *linesScroll = new QScrollArea;
    linesScroll->setObjectName(QStringLiteral("walk-in-cart-lines"));
    linesScroll->setWidgetResizable(true);
    linesScroll->setFrameShape(QFrame::NoFrame);
    linesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *linesInner = new QWidget;
    m_lines = new QVBoxLayout(linesInner);
    m_lines->setContentsMargins(0, 0, 0, 0);
    m_lines->setSpacing(10);
    linesScroll->setWidget(linesInner);
    linesScroll->viewport()->setAutoFillBackground(false);
    linesInner->setAutoFillBackground(false);
    column->addWidget(linesScroll, 1);

    auto *footerScroll = new QScrollArea;
    footerScroll->setWidgetResizable(true);
    footerScroll->setFrameShape(QFrame::NoFrame);
    footerScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *footer = new QWidget;
    footer->setAutoFillBackground(false);
    footerScroll->viewport()->setAutoFillBackground(false);
    auto *fields = new QVBoxLayout(footer);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(8);

    auto *types = new QHBoxLayout;
    types->setSpacing(compact ? 5 : 6);
    for (WalkInOrderType type : allOrderTypes()) {
        auto *chip = new QPushButton(orderTypeInfo(type).shortLabel);
        chip->setObjectName(QStringLiteral("walk-in-type-") + orderTypeInfo(type).apiValue);
        chip->setMinimumHeight(compact ? 38 : 42);
        connect(chip, &QPushButton::clicked, this, [this, type] {
            if (m_model && !m_model->composer().submitting)
                m_model->setComposerState([type](WalkInComposer &c) { c.orderType = type; });
        });
        m_typeChips.append(chip);
        types->addWidget(chip, 1);
    }
    fields->addLayout(types);

    m_tableRow = new QWidget;
    auto *tableRow = new QHBoxLayout(m_tableRow);
    tableRow->setContentsMargins(0, 0, 0, 0);
    m_table = new QLineEdit;
    m_table->setObjectName(QStringLiteral("walk-in-table"));
    m_table->setPlaceholderText(QStringLiteral("T-01"));
    m_table->setAccessibleName(QStringLiteral("Table"));
    connect(m_table, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_model)
            m_model->setComposerState([&text](WalkInComposer &c) { c.table = text; });
    });
    tableRow->addWidget(m_table, 1);
    m_guestMinus = new QPushButton(QStringLiteral("−"));
    m_guestMinus->setObjectName(QStringLiteral("walk-in-guests-minus"));
    m_guestMinus->setFixedSize(28, 28);
    connect(m_guestMinus, &QPushButton::clicked, this, [this] {
        if (m_model && m_model->composer().guestCount > 1)
            m_model->setComposerState([](WalkInComposer &c) { --c.guestCount; });
    });
    m_guests = cartLabel(QString(), 0, true, AppColors::textDark);
    m_guests->setObjectName(QStringLiteral("walk-in-guests"));
    auto *guestPlus = new QPushButton(QStringLiteral("+"));
    guestPlus->setObjectName(QStringLiteral("walk-in-guests-plus"));
    guestPlus->setFixedSize(28, 28);
    connect(guestPlus, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->setComposerState([](WalkInComposer &c) { ++c.guestCount; });
    });
    tableRow->addWidget(m_guestMinus);
    tableRow->addWidget(m_guests);
    tableRow->addWidget(guestPlus);
    fields->addWidget(m_tableRow);

    m_phone = new QLineEdit;
    m_phone->setObjectName(QStringLiteral("walk-in-phone"));
    m_phone->setPlaceholderText(QStringLiteral("Customer phone number"));
    m_phone->setAccessibleName(QStringLiteral("Phone number"));
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    connect(m_phone, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_model)
            m_model->setComposerState([&text](WalkInComposer &c) { c.phone = text; });
    });
    fields->addWidget(m_phone);

    m_addressBox = new QWidget;
    auto *addressColumn = new QVBoxLayout(m_addressBox);
    addressColumn->setContentsMargins(0, 0, 0, 0);
    m_address = new QPlainTextEdit;
    m_address->setObjectName(QStringLiteral("walk-in-address"));
    m_address->setPlaceholderText(QStringLiteral("House, street, area and city"));
    m_address->setAccessibleName(QStringLiteral("Delivery address"));
    m_address->setFixedHeight(m_address->fontMetrics().lineSpacing() * 2 + 16);
    connect(m_address, &QPlainTextEdit::textChanged, this, [this] {
        if (m_model && !m_applying)
            m_model->setComposerState([text = m_address->toPlainText()](WalkInComposer &c) { c.address = text; });
    });
    addressColumn->addWidget(m_address);
    QLabel *note = cartLabel(QStringLiteral("Typed addresses have no automatic delivery fee. An unchanged saved address "
                                            "keeps its delivery pricing."),
                             -2, false, AppColors::textMuted);
    note->setWordWrap(true);
    addressColumn->addWidget(note);
    fields->addWidget(m_addressBox);

    auto *payments = new QHBoxLayout;
    payments->setSpacing(8);
    const QStringList labels{QStringLiteral("Cash"), QStringLiteral("Card"), QStringLiteral("Online")};
    for (int i = 0; i < cartPayments().size(); ++i) {
        const QString method = cartPayments().at(i);
        auto *chip = new QPushButton(labels.at(i));
        chip->setObjectName(QStringLiteral("walk-in-payment-") + method);
        chip->setMinimumHeight(42);
        connect(chip, &QPushButton::clicked, this, [this, method] {
            if (m_model)
                m_model->setComposerState([&method](WalkInComposer &c) { c.paymentMethod = method; });
        });
        m_paymentChips.append(chip);
        payments->addWidget(chip, 1);
    }
    fields->addLayout(payments);

    m_notes = new QPlainTextEdit;
    m_notes->setObjectName(QStringLiteral("walk-in-notes"));
    m_notes->setAccessibleName(QStringLiteral("Notes"));
    m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * 2 + 16);
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        if (m_model && !m_applying)
            m_model->setComposerState([text = m_notes->toPlainText()](WalkInComposer &c) { c.notes = text; });
    });
    fields->addWidget(m_notes);

    m_pending = new QPushButton;
    m_pending->setObjectName(QStringLiteral("walk-in-pending"));
    m_pending->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 8px; background: #FFF7ED; "
                                            "border: 1px solid #FED7AA; border-radius: 10px; }"));
    connect(m_pending, &QPushButton::clicked, this, [this] {
        if (m_model && !m_model->composer().syncingPending)
            runDetached(m_model->syncPendingDineInOrders(true), "walk-in: sync from the basket");
    });
    fields->addWidget(m_pending);

    auto *itemsRow = new QHBoxLayout;
    itemsRow->addWidget(cartLabel(QStringLiteral("Items"), -1, false, AppColors::textMuted));
    itemsRow->addStretch();
    m_items = cartLabel(QString(), 0, true, AppColors::textDark);
    m_items->setObjectName(QStringLiteral("walk-in-items"));
    itemsRow->addWidget(m_items);
    fields->addLayout(itemsRow);
    auto *totalRow = new QHBoxLayout;
    totalRow->addWidget(cartLabel(QStringLiteral("Total"), 1, true, AppColors::textDark));
    totalRow->addStretch();
    m_total = cartLabel(QString(), 3, true, AppColors::accent().rgba());
    m_total->setObjectName(QStringLiteral("walk-in-total"));
    totalRow->addWidget(m_total);
    fields->addLayout(totalRow);
    footerScroll->setWidget(footer);
    column->addWidget(footerScroll, 1);

    m_submit = new AppElevatedButton;
    m_submit->setObjectName(QStringLiteral("walk-in-submit"));
    m_submit->setMinimumHeight(compact ? 46 : 50);
    QPointer<WalkInOrderModel> target = m_model;
    m_submit->setOnPressedAsync([target]() -> QCoro::Task<void> {
        if (!target)
            co_return;
        QCoro::Task<void> creating = target->createOrder();
        co_await std::move(creating);
    });
    column->addWidget(m_submit);

    if (m_model)
        connect(m_model, &WalkInOrderModel::composerChanged, this, &WalkInCartPanel::refresh);
    refresh();
}

void WalkInCartPanel::refresh()
{
    if (!m_model)
        return;
    const WalkInComposer &c = m_model->composer();
    const bool editing = c.editingOrderId.has_value();
    const WalkInOrderTypeInfo &type = orderTypeInfo(c.orderType);
    const qint64 qty = m_model->cartQty();
    m_title->setText(editing ? QString(QStringLiteral("Edit ") + type.label + QStringLiteral(" Order"))
                             : QString(type.label + QStringLiteral(" Summary")));
    if (editing)
        m_subtitle->setText(QStringLiteral("Order #%1 - %2 items")
                                .arg(c.editingOrderNumber ? QString::number(*c.editingOrderNumber) : QStringLiteral("-"))
                                .arg(qty));
    else
        m_subtitle->setText(qty > 0 ? QStringLiteral("%1 items").arg(qty) : QStringLiteral("No items added"));
    m_clear->setVisible(!editing && !c.cartLines.isEmpty());
    m_cancelEdit->setVisible(editing);
    m_cancelEdit->setEnabled(!c.submitting);

    while (QLayoutItem *entry = m_lines->takeAt(0)) {
        if (QWidget *widget = entry->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete entry;
    }
    if (c.cartLines.isEmpty()) {
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("walk-in-cart-empty"));
        auto *emptyColumn = new QVBoxLayout(empty);
        emptyColumn->addStretch(1);
        QLabel *title = cartLabel(QStringLiteral("Basket is empty"), 2, true, AppColors::textDark);
        title->setAlignment(Qt::AlignCenter);
        QLabel *message = cartLabel(QStringLiteral("Tap any menu item to add it here."), -1, false, AppColors::textMuted);
        message->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(title);
        emptyColumn->addWidget(message);
        emptyColumn->addStretch(2);
        m_lines->addWidget(empty, 1);
    } else {
        for (int i = 0; i < c.cartLines.size(); ++i)
            m_lines->addWidget(buildLine(i));
        m_lines->addStretch(1);
    }

    for (int i = 0; i < m_typeChips.size(); ++i) {
        m_typeChips.at(i)->setStyleSheet(cartChipStyle(allOrderTypes().at(i) == c.orderType));
        m_typeChips.at(i)->setEnabled(!c.submitting);
    }
    m_tableRow->setVisible(c.orderType == WalkInOrderType::dineIn);
    m_phone->setVisible(c.orderType != WalkInOrderType::dineIn);
    m_addressBox->setVisible(c.orderType == WalkInOrderType::delivery);
    m_guests->setText(QStringLiteral("%1 guests").arg(c.guestCount));
    m_guestMinus->setEnabled(c.guestCount > 1);
    m_applying = true;
    if (m_table->text() != c.table)
        m_table->setText(c.table);
    if (m_phone->text() != c.phone)
        m_phone->setText(c.phone);
    if (m_address->toPlainText() != c.address)
        m_address->setPlainText(c.address);
    if (m_notes->toPlainText() != c.notes)
        m_notes->setPlainText(c.notes);
    m_applying = false;
    static const QStringList hints{QStringLiteral("No onions"), QStringLiteral("Customer name or pickup note"),
                                   QStringLiteral("Delivery instructions")};
    m_notes->setPlaceholderText(hints.at(int(c.orderType)));
    for (int i = 0; i < m_paymentChips.size(); ++i)
        m_paymentChips.at(i)->setStyleSheet(cartChipStyle(cartPayments().at(i) == c.paymentMethod));
    m_pending->setVisible(c.pendingOfflineCount > 0);
    m_pending->setText(QStringLiteral("%1 offline order%2 pending%3")
                           .arg(c.pendingOfflineCount)
                           .arg(c.pendingOfflineCount == 1 ? "" : "s")
                           .arg(c.syncingPending ? QStringLiteral("  (syncing…)") : QStringLiteral("    Sync")));
    m_items->setText(QString::number(qty));
    m_total->setText(walkInMoney(m_model->cartTotal()));
    m_submit->setText(editing ? QStringLiteral("Save Changes") : QString(QStringLiteral("Create ") + type.shortLabel));
    m_submit->setEnabled(!c.cartLines.isEmpty() && !c.submitting);
}

QWidget *WalkInCartPanel::buildLine(int index)
{
    const WalkInCartLine line = m_model->composer().cartLines.at(index);
    auto *tile = new QFrame;
    tile->setObjectName(QStringLiteral("walk-in-cart-line"));
    tile->setProperty("lineKey", line.key);
    tile->setStyleSheet(QStringLiteral("#walk-in-cart-line { background: #FAFAFA; border: 1px solid #E5E7EB; border-radius: 12px; }"));
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(6);
    auto *top = new QHBoxLayout;
    QLabel *name = cartLabel(line.item.name, 0, true, AppColors::textDark);
    name->setWordWrap(true);
    top->addWidget(name, 1);
    const int edge = m_compact ? 32 : 34;
    auto *edit = new QToolButton;
    edit->setObjectName(QStringLiteral("walk-in-line-edit"));
    edit->setToolTip(QStringLiteral("Edit item"));
    edit->setAccessibleName(QStringLiteral("Edit item"));
    edit->setIcon(LineIcons::icon(LineIcon::edit, QColor::fromRgba(AppColors::textDark), 16));
    edit->setFixedSize(edge, edge);
    connect(edit, &QToolButton::clicked, this, [this, key = line.key] { Q_EMIT editLineRequested(key); });
    auto *remove = new QToolButton;
    remove->setObjectName(QStringLiteral("walk-in-line-remove"));
    remove->setToolTip(QStringLiteral("Remove"));
    remove->setAccessibleName(QStringLiteral("Remove"));
    remove->setIcon(LineIcons::icon(LineIcon::close, QColor(0xDC, 0x26, 0x26), 16));
    remove->setFixedSize(edge, edge);
    connect(remove, &QToolButton::clicked, this, [this, key = line.key] {
        if (m_model)
            m_model->removeLine(key);
    });
    top->addWidget(edit, 0, Qt::AlignTop);
    top->addWidget(remove, 0, Qt::AlignTop);
    column->addLayout(top);
    const QStringList labels = variationLabels(line);
    if (!labels.isEmpty()) {
        QLabel *chips = cartLabel(labels.join(QStringLiteral(" · ")), -1, false, AppColors::textSecondary);
        chips->setWordWrap(true);
        column->addWidget(chips);
    }
    auto *bottom = new QHBoxLayout;
    auto *stepper = new QuantityStepper(true);
    stepper->setValue(line.quantity, true);
    connect(stepper, &QuantityStepper::decreased, this, [this, key = line.key] {
        if (m_model)
            m_model->changeLineQty(key, -1);
    });
    connect(stepper, &QuantityStepper::increased, this, [this, key = line.key] {
        if (m_model)
            m_model->changeLineQty(key, 1);
    });
    bottom->addWidget(stepper);
    bottom->addStretch();
    auto *prices = new QVBoxLayout;
    prices->setSpacing(0);
    QLabel *each = cartLabel(walkInMoney(line.unitPrice) + QStringLiteral(" each"), -2, false, AppColors::textMuted);
    each->setAlignment(Qt::AlignRight);
    QLabel *sum = cartLabel(walkInMoney(line.unitPrice * line.quantity), 0, true, AppColors::textDark);
    sum->setAlignment(Qt::AlignRight);
    prices->addWidget(each);
    prices->addWidget(sum);
    bottom->addLayout(prices);
    column->addLayout(bottom);
    return tile;
}
