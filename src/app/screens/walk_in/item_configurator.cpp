/*
 * Lets staff set up one menu item for a counter order: choose its options, set a quantity and see
 * the line total, then hand back a finished cart line. The static present() hosts the configurator
 * in a bottom sheet or a dialog and waits for closeRequested, which carries the line, or nothing
 * on cancel. Choices and quantity live in m_state, and the widgets only mirror it. A handler
 * therefore changes m_state first and then calls refresh() for the figures, with rebuildGroups()
 * before it when an option was toggled.
 */
#include "screens/walk_in/item_configurator.h"

#include "screen_models/walk_in/walk_in_catalog.h"
#include "screens/walk_in/walk_in_text.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "theme/app_theme.h"
#include "widgets/app_bottom_sheet.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_skeleton.h"
#include "widgets/line_icons.h"
#include "widgets/kit/kit_box.h"
#include "widgets/signed_cached_image.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <cmath>

using namespace walkin;

namespace {

// The item's picture in a rounded square of `edge`; the missing-image square without one, or
// when it cannot be loaded.
QWidget *configuratorMissingImage(int edge)
{
    auto *square = new QLabel;
    square->setObjectName(QStringLiteral("walk-in-config-image-missing"));
    square->setFixedSize(edge, edge);
    square->setAlignment(Qt::AlignCenter);
    square->setPixmap(LineIcons::icon(LineIcon::picture, QColor::fromRgba(AppColors::textMuted), 26).pixmap(26, 26));
    square->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(AppColors::css(AppColors::placeholderFill)));
    return square;
}

// A url made only of spaces counts as no picture, because it is trimmed before the test. The same
// missing-image square serves both the empty url and the failed load.
QWidget *configuratorImage(const WalkInMenuItem &item, int edge)
{
    const QString url = item.imageUrl.trimmed();
    if (url.isEmpty())
        return configuratorMissingImage(edge);
    auto *image = new SignedCachedImage;
    image->setObjectName(QStringLiteral("walk-in-config-image"));
    image->setFit(SignedCachedImage::Fit::contain);
    image->setBoxSize(edge, edge);
    image->setBorderRadius(12);
    // The cached bitmap is sized in device pixels so the picture stays sharp on scaled screens: an
    // edge of 62 at a ratio of 1.25 gives 77.5, rounded to 78. Without an application object the
    // ratio falls back to 1.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const int pixels = int(std::lround(edge * ratio));
    image->setMemCacheSize(pixels, pixels);
    // The skeleton and the error square have the same edge as the picture, so the header does not
    // shift when one replaces another.
    image->setPlaceholder(new AppSkeleton(edge, edge, AppSkeleton::Shape::rectangle, 12));
    image->setErrorPlaceholder(configuratorMissingImage(edge));
    image->setImageVersionToken(item.imageVersionToken());
    image->setUrl(url);
    image->setFixedSize(edge, edge);
    return image;
}

// The single-choice test comes first, so maxSelections is ignored for such a group. For a
// multi-select group zero or a negative limit reads as no limit, while 3 gives "Choose up to 3".
QString configuratorRule(const WalkInOptionGroup &group)
{
    if (!group.isMultiSelect)
        return QStringLiteral("Choose one");
    if (group.maxSelections <= 0)
        return QStringLiteral("Choose any");
    return QStringLiteral("Choose up to %1").arg(group.maxSelections);
}

} // namespace

// The stepper keeps no number of its own. A click only emits decreased or increased, and the shown
// value stays as it was until the owner answers with setValue(); the "1" set here is just the
// starting text.
QuantityStepper::QuantityStepper(bool compact, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("quantity-stepper"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(4);
    const int edge = compact ? 28 : 36;
    const auto button = [edge](const QString &key, const QString &name) {
        auto *b = new QToolButton;
        b->setObjectName(key);
        b->setAccessibleName(name);
        b->setFixedSize(edge, edge);
        b->setAutoRaise(true);
        return b;
    };
    m_minus = button(QStringLiteral("stepper-minus"), QStringLiteral("Decrease"));
    m_plus = button(QStringLiteral("stepper-plus"), QStringLiteral("Increase"));
    m_minus->setText(QStringLiteral("−"));
    m_plus->setText(QStringLiteral("+"));
    m_value = walkInLabel(QStringLiteral("1"), compact ? 0 : 2, true, AppColors::textDark);
    m_value->setObjectName(QStringLiteral("stepper-value"));
    m_value->setAlignment(Qt::AlignCenter);
    // The minimum width keeps the plus button from moving when the value goes from 9 to 10.
    m_value->setMinimumWidth(compact ? 24 : 34);
    row->addWidget(m_minus);
    row->addWidget(m_value);
    row->addWidget(m_plus);
    setStyleSheet(QStringLiteral("#quantity-stepper { background: %1; border-radius: 12px; }").arg(AppColors::css(AppColors::placeholderFill)));
    // A plain QWidget subclass does not paint its style sheet background unless this attribute is
    // set; without it the rounded fill would be missing.
    setAttribute(Qt::WA_StyledBackground);
    connect(m_minus, &QToolButton::clicked, this, &QuantityStepper::decreased);
    connect(m_plus, &QToolButton::clicked, this, &QuantityStepper::increased);
}

// Emits nothing, so an owner can call it from its own decreased or increased handler without
// starting a loop. The limits are the caller's decision and show only as enabled or disabled
// buttons.
void QuantityStepper::setValue(int value, bool canDecrease, bool canIncrease)
{
    m_value->setText(QString::number(value));
    m_minus->setEnabled(canDecrease);
    m_plus->setEnabled(canIncrease);
}

// A given line counts as an edit only when it belongs to the same item id; with a line of another
// item the button still says "Add to Order". The flag changes just the button's text and icon, as
// both cases go through the same submit().
ItemConfigurator::ItemConfigurator(WalkInMenuItem item, std::optional<WalkInCartLine> initialLine, bool inSheet,
                                   QWidget *parent)
    : QWidget(parent), m_state(item, initialLine), m_editing(initialLine && initialLine->item.id == item.id),
      m_compact(inSheet)
{
    setObjectName(QStringLiteral("walk-in-configurator"));
    auto *column = kitColumnLayout(this, 0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(18, 16, 12, 12);
    header->setSpacing(12);
    header->addWidget(configuratorImage(item, m_compact ? 62 : 72), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel *name = walkInLabel(item.name, 3, true, AppColors::textDark);
    name->setWordWrap(true);
    texts->addWidget(name);
    QLabel *description = walkInLabel(item.description.isEmpty() ? QStringLiteral("Configure item") : item.description,
                                      -1, false, AppColors::textMuted);
    description->setWordWrap(true);
    // Caps the description at two text lines plus 2 pixels: with a line spacing of 16 that is 34.
    // Longer text is cut off instead of pushing the options down.
    description->setMaximumHeight(description->fontMetrics().lineSpacing() * 2 + 2);
    texts->addWidget(description);
    m_price = walkInLabel(QString(), 2, true, AppColors::accentInk().rgba());
    m_price->setObjectName(QStringLiteral("walk-in-config-price"));
    texts->addWidget(m_price);
    header->addLayout(texts, 1);
    auto *close = new AppIconButton(LineIcons::icon(LineIcon::close, QColor::fromRgba(AppColors::textDark), 20),
                                    QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("walk-in-config-close"));
    // An empty optional is the cancel signal; present() turns it into a rejected dialog and an
    // empty result.
    close->setOnPressed([this] { Q_EMIT closeRequested(std::nullopt); });
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);
    auto *divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::css(AppColors::divider)));
    column->addWidget(divider);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget;
    m_groups = new QVBoxLayout(inner);
    m_groups->setContentsMargins(18, 12, 18, 12);
    m_groups->setSpacing(12);
    scroll->setWidget(inner);
    // The stretch gives all spare height to the options, so the header and the footer stay in view
    // while a long list scrolls between them.
    column->addWidget(scroll, 1);

    auto *footer = new QFrame;
    footer->setObjectName(QStringLiteral("walk-in-config-footer"));
    // The id selector limits the white fill and the top border to the footer frame; a bare rule
    // would be inherited by the labels and buttons inside it.
    footer->setStyleSheet(QStringLiteral("#walk-in-config-footer { background: white; border-top: 1px solid %1; }").arg(AppColors::css(AppColors::borderLight)));
    auto *footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(18, 12, 18, 14);
    footerColumn->setSpacing(8);
    auto *totals = new QHBoxLayout;
    m_stepper = new QuantityStepper(false);
    // Replaces the general names given by the stepper's constructor, so these two buttons can be
    // found apart from those of other steppers.
    m_stepper->decreaseButton()->setObjectName(QStringLiteral("walk-in-config-minus"));
    m_stepper->increaseButton()->setObjectName(QStringLiteral("walk-in-config-plus"));
    connect(m_stepper, &QuantityStepper::decreased, this, [this] {
        // The quantity does not go below 1 from here, even though refresh() also disables the
        // minus button at 1.
        if (m_state.quantity() > 1)
            m_state.setQuantity(m_state.quantity() - 1);
        refresh();
    });
    connect(m_stepper, &QuantityStepper::increased, this, [this] {
        m_state.setQuantity(m_state.quantity() + 1);
        refresh();
    });
    totals->addWidget(m_stepper);
    totals->addStretch();
    auto *totalColumn = new QVBoxLayout;
    totalColumn->setSpacing(0);
    QLabel *caption = walkInLabel(QStringLiteral("Line total"), -1, false, AppColors::textMuted);
    caption->setAlignment(Qt::AlignRight);
    totalColumn->addWidget(caption);
    m_total = walkInLabel(QString(), 3, true, AppColors::textDark);
    m_total->setObjectName(QStringLiteral("walk-in-config-total"));
    m_total->setAlignment(Qt::AlignRight);
    totalColumn->addWidget(m_total);
    totals->addLayout(totalColumn);
    footerColumn->addLayout(totals);
    m_message = walkInLabel(QString(), -1, true, AppColors::danger);
    m_message->setObjectName(QStringLiteral("walk-in-config-message"));
    footerColumn->addWidget(m_message);
    m_submit = new AppElevatedButton(m_editing ? QStringLiteral("Update Item") : QStringLiteral("Add to Order"));
    m_submit->setObjectName(QStringLiteral("walk-in-config-submit"));
    m_submit->setIcon(LineIcons::icon(m_editing ? LineIcon::check : LineIcon::add, QColor::fromRgba(AppColors::textDark), 18));
    m_submit->setMinimumHeight(46);
    // When submit() yields no line nothing is emitted, so the configurator stays open with the
    // choices intact.
    m_submit->setOnPressed([this] {
        if (std::optional<WalkInCartLine> line = m_state.submit())
            Q_EMIT closeRequested(line);
    });
    footerColumn->addWidget(m_submit);
    column->addWidget(footer);

    // Must come after all the widgets exist: rebuildGroups() fills m_groups, and refresh() writes
    // to the price, stepper, total, message and button without null checks.
    rebuildGroups();
    refresh();
}

// Throws away every group box and builds them again from m_state instead of patching single tiles,
// since one toggle can change the look of others, as when a single choice moves.
void ItemConfigurator::rebuildGroups()
{
    // takeAt(0) hands over ownership of the layout entry and returns null once the layout is
    // empty, which ends the loop. The widget must go through deleteLater(), because this method
    // runs inside the click handler of one of these very tiles. Hiding it first keeps the old
    // tiles from showing until the event loop deletes them. The closing stretch has no widget, so
    // only its entry is deleted.
    while (QLayoutItem *entry = m_groups->takeAt(0)) {
        if (QWidget *widget = entry->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete entry;
    }
    const WalkInMenuItem &item = m_state.item();
    // With no groups the loop below does not run, and this note is all that stands above the
    // stretch.
    if (item.optionGroups.isEmpty()) {
        QLabel *note = walkInLabel(QStringLiteral("No variations for this item. Adjust quantity and add it."), 0,
                                   false, AppColors::textSecondary);
        note->setObjectName(QStringLiteral("walk-in-config-no-options"));
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px; padding: 14px;").arg(AppColors::css(AppColors::placeholderFill)));
        m_groups->addWidget(note);
    }
    const auto money = [](qint64 amount) { return walkInMoney(amount); };
    for (const WalkInOptionGroup &group : item.optionGroups) {
        // An empty result means the counter does not send this group. It is still listed, but with
        // a note and disabled tiles. Otherwise the rule text comes from the returned group, while
        // the tiles and toggleOption() use the item's own group.
        const std::optional<WalkInOptionGroup> offered = counterGroup(item, group);
        auto *box = new QFrame;
        box->setObjectName(QStringLiteral("walk-in-config-group"));
        box->setStyleSheet(QStringLiteral("#walk-in-config-group { background: %1; border: 1px solid %2; "
                                          "border-radius: 14px; }")
                               .arg(AppColors::css(WalkInTones::groupFill), AppColors::css(AppColors::borderLight)));
        auto *groupColumn = new QVBoxLayout(box);
        groupColumn->setContentsMargins(12, 10, 12, 12);
        groupColumn->setSpacing(6);
        auto *title = new QHBoxLayout;
        title->addWidget(walkInLabel(group.name, 1, true, AppColors::textDark), 1);
        QLabel *rule = walkInLabel(offered ? configuratorRule(*offered) : QStringLiteral("Not sent from the counter"), -2,
                                   false, AppColors::textMuted);
        rule->setObjectName(QStringLiteral("walk-in-config-rule"));
        title->addWidget(rule);
        groupColumn->addLayout(title);
        if (!offered) {
            QLabel *note = walkInLabel(counterUnsentGroupNote(), -1, false, AppColors::textSecondary);
            note->setObjectName(QStringLiteral("walk-in-config-unsent"));
            note->setWordWrap(true);
            groupColumn->addWidget(note);
        }
        const QSet<QString> selected = m_state.selectedIds(group.id);
        for (const WalkInOption &option : group.options) {
            // Tiles of a group that is not sent are drawn unselected, even if m_state holds their
            // id.
            const bool on = offered && selected.contains(option.id);
            // A choice the order cannot carry has no price to show.
            const QString price = offered ? option.priceLabel(money) : QString();
            auto *tile = new QPushButton(price.isEmpty() ? option.name : option.name + QStringLiteral("    ") + price);
            tile->setObjectName(QStringLiteral("walk-in-option-") + option.id);
            tile->setCheckable(true);
            // The tile flips its own check on a click, but the handler rebuilds it from m_state,
            // so the state has the last word.
            tile->setChecked(on);
            tile->setEnabled(offered.has_value());
            tile->setCursor(offered ? Qt::PointingHandCursor : Qt::ArrowCursor);
            const LineIcon mark = on ? LineIcon::checkCircle : LineIcon::check;
            tile->setIcon(LineIcons::icon(mark, on ? AppColors::of(AppColors::success) : AppColors::of(AppColors::borderStrong), 18));
            if (!offered) {
                tile->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 10px; background: %1; "
                                                   "border: 1px dashed %2; border-radius: 10px; color: %3; }")
                                        .arg(AppColors::css(AppColors::placeholderFill), AppColors::css(AppColors::borderLight),
                                             AppColors::css(AppColors::textMuted)));
                groupColumn->addWidget(tile);
                continue;
            }
            tile->setStyleSheet(on ? QStringLiteral("QPushButton { text-align: left; padding: 10px; background: %1; "
                                                    "border: 1px solid %2; border-radius: 10px; font-weight: 700; }")
                                         .arg(AppColors::selectedBg().name(), AppColors::css(WalkInTones::chosenBorder))
                                   : QStringLiteral("QPushButton { text-align: left; padding: 10px; background: white; "
                                                    "border: 1px solid %1; border-radius: 10px; color: %2; }")
                                         .arg(AppColors::css(AppColors::borderLight), AppColors::css(AppColors::textSecondary)));
            // Group and option are captured by value, so the handler does not depend on the loop's
            // references after this method returns.
            connect(tile, &QPushButton::clicked, this, [this, group, option] {
                m_state.toggleOption(group, option);
                rebuildGroups();
                refresh();
            });
            groupColumn->addWidget(tile);
        }
        m_groups->addWidget(box);
    }
    // Pushes the boxes to the top when they are shorter than the scroll area.
    m_groups->addStretch(1);
}

// Brings the price, quantity, total, message and button in line with m_state. It leaves the option
// tiles alone, so a changed choice needs rebuildGroups() as well.
void ItemConfigurator::refresh()
{
    const qint64 unit = m_state.unitPrice();
    m_price->setText(walkInMoney(unit));
    m_stepper->setValue(m_state.quantity(), m_state.quantity() > 1);
    // The total is the unit price times the quantity, so a unit of 250 and a quantity of 3 pass
    // 750 to walkInMoney().
    m_total->setText(walkInMoney(unit * m_state.quantity()));
    const std::optional<QString> message = m_state.validationMessage();
    m_message->setText(message.value_or(QString()));
    m_message->setVisible(message.has_value());
    // The same message that is shown also blocks the button, so a disabled button comes with its
    // reason.
    m_submit->setEnabled(!message);
}

// Resolves to the finished line, or to nothing when the user cancels or the host cannot open. The
// caller cannot tell those two apart.
QCoro::Task<std::optional<WalkInCartLine>> ItemConfigurator::present(QWidget *context, WalkInMenuItem item,
                                                                     std::optional<WalkInCartLine> initialLine)
{
    const QWidget *window = context ? context->window() : nullptr;
    // The width of the context's top-level window decides: 639 gives the sheet, 640 the dialog.
    // Without a context it is the dialog, with no height cap set here.
    const bool sheet = window && window->width() < 640;
    auto *configurator = new ItemConfigurator(std::move(item), std::move(initialLine), sheet);
    AppDialog *host = nullptr;
    if (sheet) {
        auto *bottom = new AppBottomSheet(0.84);
        bottom->setContent(configurator);
        host = bottom;
    } else {
        host = new AppDialog;
        host->setMaxPanelWidth(620);
        auto *layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(configurator);
        if (window)
            host->setMaximumHeight(int(window->height() * 0.86));
    }
    host->setObjectName(QStringLiteral("walk-in-configurator-host"));
    // Shared by the close handler and this coroutine, so the answer does not depend on the host
    // outliving the wait. It starts empty, so a host closed without closeRequested counts as a
    // cancel.
    auto chosen = std::make_shared<std::optional<WalkInCartLine>>();
    QObject::connect(configurator, &ItemConfigurator::closeRequested, host,
                     [host, chosen](std::optional<WalkInCartLine> line) {
                         *chosen = line;
                         // Has to follow the assignment, since finishing the host is what lets the
                         // waiting coroutine go on and read the answer.
                         host->done(line ? AppDialog::Accepted : AppDialog::Rejected);
                     });
    // A host that did not open would not finish either, so it is deleted here instead of being
    // awaited.
    if (!host->open()) {
        delete host;
        co_return std::nullopt;
    }
    QCoro::Task<int> waiting = host->awaitFinished();
    co_await std::move(waiting);
    co_return std::optional<WalkInCartLine>(*chosen);
}
