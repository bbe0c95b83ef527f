/*
 * Shows the printer list and turns taps into calls on the model, which holds the data. On each
 * changed signal render() builds a whole new body from the model and carries over only the scroll
 * position. Adding, editing and removing run as coroutines that open a dialog, wait for it and
 * then hand the outcome to the model. The page may be gone when such a wait ends, so both dialog
 * coroutines check a QPointer to it before touching the model again.
 */
#include "screens/printer_management_screen.h"

#include "navigation/app_navigator.h"
#include "screens/printer_management/printer_form_dialog.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/app_back_button.h"
#include "widgets/app_feedback.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_skeleton.h"
#include "screens/printer_management/printer_page_parts.h"
#include "widgets/kit/kit_back_bar.h"
#include "widgets/line_icons.h"
#include "widgets/kit/kit_dialog.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>

namespace {

// Plain text format makes a printer name that contains markup, such as "<b>", appear literally.
// The factor 4/3 turns a size of 12 into 16 px.
QLabel *printerPageText(const QString &text, double size, bool bold, QRgb color = AppColors::textDark)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    // Sizes are given in points; the console's text is sized in logical pixels.
    AppTypography::apply(label, size * 4.0 / 3.0, bold ? 700 : AppTypography::bodyWeight);
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;border:none;").arg(QColor::fromRgba(color).name()));
    return label;
}

// The name is both the object name and the style selector. That confines the border and the
// rounding to the card, where a bare rule would also reach the widgets inside it, and it means the
// name must be usable as a style sheet id.
QFrame *printerPageCard(const QString &name)
{
    auto *card = new QFrame;
    card->setObjectName(name);
    card->setStyleSheet(QStringLiteral("#%1{background:white;border:1px solid %2;border-radius:16px;}").arg(name, AppColors::css(AppColors::borderLight)));
    return card;
}

// The green variant marks a printer with autoprint on; the header and the empty card use the
// neutral one.
QWidget *printerPageIconTile(bool green)
{
    auto *tile = new QFrame;
    tile->setObjectName(QStringLiteral("printer-icon-tile"));
    tile->setFixedSize(44, 44);
    tile->setStyleSheet(green ? QStringLiteral("#printer-icon-tile{background:%1;border-radius:12px;}").arg(AppColors::css(AppColors::successTint))
                              : QStringLiteral("#printer-icon-tile{background:%1;border-radius:12px;}").arg(AppColors::css(AppColors::placeholderFill)));
    auto *layout = new QVBoxLayout(tile);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LineIconView(LineIcon::receipt, green ? AppColors::of(AppColors::success) : QColor::fromRgba(AppColors::textDark), 22),
                      0, Qt::AlignCenter);
    return tile;
}

// One line, cut with an ellipsis at whatever width the layout gives it.
class PrinterElidedLabel : public QLabel
{
public:
    PrinterElidedLabel(QString text, double size, bool bold, QRgb color)
        : m_full(std::move(text))
    {
        AppTypography::apply(this, size * 4.0 / 3.0, bold ? 700 : AppTypography::bodyWeight);
        setStyleSheet(QStringLiteral("color:%1;").arg(QColor::fromRgba(color).name()));
        setMinimumWidth(40);
        // The Ignored policy lets the layout choose the width regardless of the text, and the
        // minimum of 40 px set above is the lower limit. Otherwise a long name would push the
        // tile's buttons outwards.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(m_full);
        setText(m_full);
    }
    // Measured from the full text, because QLabel's own hint follows the text on show, which may
    // already be cut. A name 98 px wide asks for 100.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_full) + 2, QLabel::sizeHint().height()}; }

protected:
    // Cuts from m_full each time, so a wider label gets back the characters a narrower one had
    // lost. Neither the width policy nor the width hint depends on the cut text, so setText() here
    // does not set off a loop of resizes.
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }

private:
    QString m_full;
};

// The error case shares the final return, which also gives a value outside the enum a defined
// result. Without a default branch the compiler can warn when a new tone is not handled.
AppToastType printerPageTone(PrinterManagementModel::Tone tone)
{
    switch (tone) {
    case PrinterManagementModel::Tone::info:
        return AppToastType::info;
    case PrinterManagementModel::Tone::warning:
        return AppToastType::warning;
    case PrinterManagementModel::Tone::error:
        break;
    }
    return AppToastType::error;
}

// Only asks the question: its buttons accept or reject, and deletePrinter() does the removal after
// the dialog has closed.
class PrinterRemoveDialog : public AppDialog
{
public:
    explicit PrinterRemoveDialog(const QString &shortName)
    {
        setObjectName(QStringLiteral("printer-remove-dialog"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 22, 24, 18);
        layout->setSpacing(12);
        QLabel *title = printerPageText(QStringLiteral("Remove Printer"), 15, true);
        AppTypography::apply(title, AdaptiveDialog::titleFontSize(this), AdaptiveDialog::titleWeight);
        layout->addWidget(title);
        QLabel *text = printerPageText(QStringLiteral("Remove \"") + shortName + QStringLiteral("\" from this device?"), 11, false);
        text->setWordWrap(true);
        layout->addWidget(text);
        auto *actions = new QHBoxLayout;
        actions->addStretch(1);
        auto *cancel = new AppOutlinedButton(QStringLiteral("Cancel"), this);
        cancel->setOnPressed([this] { reject(); });
        auto *remove = new AppElevatedButton(QStringLiteral("Remove"), this);
        remove->setObjectName(QStringLiteral("printer-remove-confirm"));
        remove->setStyleSheet(QStringLiteral("background:%1;color:white;").arg(AppColors::css(AppColors::danger)));
        remove->setOnPressed([this] { accept(); });
        actions->addWidget(cancel);
        actions->addWidget(remove);
        layout->addLayout(actions);
    }
};

} // namespace

// The order matters towards the end: render() reads m_model and m_scroll, so both must exist
// before the first call.
PrinterManagementScreen::PrinterManagementScreen(QWidget *parent)
    : AdaptiveAdminScaffold(parent)
{
    setObjectName(QStringLiteral("printer-management-screen"));
    setShowBranchSwitcher(false);
    setMaxContentWidths(1080, 1220);
    m_model = new PrinterManagementModel(this);
    // Queued: a switch's own tap changes the model, and the card it sits in is rebuilt.
    connect(m_model, &PrinterManagementModel::changed, this, &PrinterManagementScreen::render, Qt::QueuedConnection);
    connect(m_model, &PrinterManagementModel::message, this, [this](const QString &text, PrinterManagementModel::Tone tone) {
        AppFeedback::Options options;
        options.type = printerPageTone(tone);
        options.sensitive = tone == PrinterManagementModel::Tone::error;
        AppFeedback::showSnackBar(this, text, options);
    });
    addPrinterRefreshKeys(this, [this] { refresh(); });
    AppIconButton *refreshButton = kitBarIcon(LineIcon::refresh, QStringLiteral("Refresh"), QStringLiteral("printer-management-refresh"));
    refreshButton->setOnPressed([this] { refresh(); });
    setAppBar(kitBackBar(QStringLiteral("Printers"), {refreshButton}));
    m_scroll = printerPageScroll();
    setBody(m_scroll);
    // Drawn once before the load is started, so the page has a body from the beginning; later
    // draws come from the changed signal.
    render();
    // A constructor cannot await, so the load runs detached.
    runDetached(m_model->load(true), "printer management: load");
}

// The model is a child object and is deleted only later, by the base class destructor. close()
// reaches it before that, while this screen's own members still exist.
PrinterManagementScreen::~PrinterManagementScreen()
{
    m_model->close();
}

// Shared by the shortcuts and the bar button. It returns without waiting for the load to finish.
void PrinterManagementScreen::refresh()
{
    runDetached(m_model->load(true), "printer management: refresh");
}

// setWidget() deletes the previous body immediately, together with its buttons. Calling this
// directly from a handler of one of those buttons would destroy the button during its own tap, so
// it should be reached through the queued signal.
void PrinterManagementScreen::render()
{
    const int scroll = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    m_scroll->setWidget(buildBody());
    // The bar clamps the value to its range: a saved position of 600 with a new maximum of 400
    // ends up at 400.
    m_scroll->verticalScrollBar()->setValue(scroll);
}

// Returns a widget without a parent, which render() gives to the scroll area to own. During
// loading, one block of 120 px and three of 84 px hold the places of the header and the tiles.
QWidget *PrinterManagementScreen::buildBody()
{
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(12);
    if (m_model->loading()) {
        column->addWidget(AppSkeleton::block(120));
        for (int i = 0; i < 3; ++i)
            column->addWidget(AppSkeleton::block(84));
        column->addStretch();
        return body;
    }
    column->addWidget(headerCard());
    // No else branch is needed, as the loop below adds nothing for an empty list.
    if (m_model->printers().isEmpty())
        column->addWidget(emptyCard());
    for (const AdminPrinter &printer : m_model->printers())
        column->addWidget(printerTile(printer));
    // The stretch takes up spare height, so a short list stays at the top and its cards are not
    // pulled taller.
    column->addStretch();
    return body;
}

// Puts the add button beside the titles on a wide page and below them on a narrow one. The 32 is
// the body's left and right margin of 16 each, so a viewport of 592 px gives exactly 560 and
// counts as wide, while 591 does not. The choice is made as the card is built and holds until the
// next render.
QWidget *PrinterManagementScreen::headerCard()
{
    QFrame *card = printerPageCard(QStringLiteral("printer-header-card"));
    auto *row = new QHBoxLayout;
    row->addWidget(printerPageIconTile(false));
    auto *titles = new QVBoxLayout;
    titles->addWidget(printerPageText(QStringLiteral("Manage Printers"), 14, true));
    QLabel *count = printerPageText(m_model->countLine(), 10, false, AppColors::textMuted);
    count->setObjectName(QStringLiteral("printer-count"));
    titles->addWidget(count);
    row->addLayout(titles, 1);
    auto *add = new AppElevatedButton(QStringLiteral("Add Printer"));
    add->setObjectName(QStringLiteral("printer-add"));
    // When the model allows no addition, the button is shown but gets no handler.
    if (m_model->canAdd()) {
        QPointer<PrinterManagementScreen> self(this);
        add->setOnPressedAsync([self]() -> QCoro::Task<void> {
            if (self)
                co_await self->openPrinterDialog(std::nullopt);
        });
    }
    // The width rule needs the card's width; the page's content width stands in for it.
    const bool wide = m_scroll->viewport()->width() - 32 >= 560;
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->addLayout(row);
    if (wide)
        row->addWidget(add);
    else
        column->addWidget(add);
    return card;
}

// The button here is wired without asking canAdd(), since openPrinterDialog() asks the model
// before it opens anything.
QWidget *PrinterManagementScreen::emptyCard()
{
    QFrame *card = printerPageCard(QStringLiteral("printer-empty-card"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 24, 20, 24);
    column->setSpacing(8);
    column->addWidget(printerPageIconTile(false), 0, Qt::AlignHCenter);
    QLabel *title = printerPageText(QStringLiteral("No printers added"), 13, true);
    column->addWidget(title, 0, Qt::AlignHCenter);
    QLabel *text = printerPageText(QStringLiteral("Add a system printer to print order receipts from Live Orders."), 10,
                                   false, AppColors::textMuted);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    auto *add = new AppElevatedButton(QStringLiteral("Add Printer"));
    add->setObjectName(QStringLiteral("printer-empty-add"));
    QPointer<PrinterManagementScreen> self(this);
    add->setOnPressedAsync([self]() -> QCoro::Task<void> {
        if (self)
            co_await self->openPrinterDialog(std::nullopt);
    });
    column->addWidget(add, 0, Qt::AlignHCenter);
    return card;
}

// The handlers keep copies of the printer as it was at this render, so they do not depend on the
// model's list staying unchanged. The id in the object names tells the tiles' controls apart.
QWidget *PrinterManagementScreen::printerTile(const AdminPrinter &printer)
{
    QFrame *card = printerPageCard(QStringLiteral("printer-tile-") + printer.id());
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(printerPageIconTile(printer.autoPrint()));
    auto *texts = new QVBoxLayout;
    auto *nameRow = new QHBoxLayout;
    // With a stretch of 1 the name takes the spare width and is also what gives way in a narrow
    // row, so the chip keeps its own size.
    nameRow->addWidget(new PrinterElidedLabel(printer.shortName(), 12, true, AppColors::textDark), 1);
    if (printer.autoPrint()) {
        QLabel *chip = printerPageText(QStringLiteral("Autoprint"), 9, true, AppColors::successInk);
        chip->setObjectName(QStringLiteral("printer-autoprint-chip"));
        // This replaces the style sheet set by printerPageText(), so the text colour has to be
        // given again.
        chip->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:9px;padding:2px 8px;").arg(AppColors::css(AppColors::successInk), AppColors::css(AppColors::successTint)));
        nameRow->addWidget(chip);
    }
    nameRow->addStretch();
    texts->addLayout(nameRow);
    texts->addWidget(new PrinterElidedLabel(printer.systemName(), 10, false, AppColors::textMuted));
    row->addLayout(texts, 1);

    QPointer<PrinterManagementScreen> self(this);
    // Asks for the opposite of the value at this render. A second tap before the tile is rebuilt
    // therefore asks for the same value again and does not flip it back.
    auto *pill = new ActiveTogglePill(printer.autoPrint(), [self, printer] {
        if (self)
            runDetached(self->m_model->toggleAutoPrint(printer, !printer.autoPrint()), "printer management: autoprint");
    });
    pill->setObjectName(QStringLiteral("printer-autoprint-") + printer.id());
    row->addWidget(pill);
    auto *edit = new AppIconButton(LineIcons::icon(LineIcon::edit, QColor::fromRgba(AppColors::textDark), 20),
                                   QStringLiteral("Edit printer"));
    edit->setObjectName(QStringLiteral("printer-edit-") + printer.id());
    // openPrinterDialog() takes its own copy of the printer, so the wait does not rely on the one
    // held by this tile.
    edit->setOnPressedAsync([self, printer]() -> QCoro::Task<void> {
        if (self)
            co_await self->openPrinterDialog(printer);
    });
    row->addWidget(edit);
    auto *remove = new AppIconButton(LineIcons::icon(LineIcon::close, AppColors::of(AppColors::danger), 20), QStringLiteral("Remove printer"));
    remove->setObjectName(QStringLiteral("printer-remove-") + printer.id());
    remove->setOnPressedAsync([self, printer]() -> QCoro::Task<void> {
        if (self)
            co_await self->deletePrinter(printer);
    });
    row->addWidget(remove);
    return card;
}

// Adds when printer is empty and edits when it holds one; the model is told which, as true for
// adding, and can refuse before a dialog appears.
QCoro::Task<void> PrinterManagementScreen::openPrinterDialog(std::optional<AdminPrinter> printer)
{
    QPointer<PrinterManagementScreen> self(this);
    if (!m_model->mayOpenDialog(!printer.has_value()))
        co_return;
    // The printer is copied into the dialog and not moved, because it is needed again for saving.
    QCoro::Task<std::optional<PrinterDialogResult>> asking = PrinterFormDialog::ask(this, printer, m_model->systemPrinters());
    std::optional<PrinterDialogResult> answer = co_await std::move(asking);
    // The page is checked first, since m_model is its member and may be gone with it. An empty
    // answer means the form was closed without saving.
    if (!self || !answer)
        co_return;
    // The model gets the printer as it was before the dialog along with the new entries; for an
    // addition the first is empty.
    QCoro::Task<void> saving = m_model->saveDialogResult(printer, *answer);
    co_await std::move(saving);
}

// Taken by value, so the printer lives in the coroutine while the question is open, even if the
// tile that started it is rebuilt.
QCoro::Task<void> PrinterManagementScreen::deletePrinter(AdminPrinter printer)
{
    QPointer<PrinterManagementScreen> self(this);
    auto *dialog = new PrinterRemoveDialog(printer.shortName());
    QCoro::Task<bool> asking = kitRunDialog(dialog, this);
    const bool accepted = co_await std::move(asking);
    // A yes or no is all this dialog returns, so no answer has to be rescued from it as in the
    // form. Only an accepted question on a page that still exists leads to the removal.
    if (!self || !accepted)
        co_return;
    QCoro::Task<void> removing = m_model->removePrinter(printer);
    co_await std::move(removing);
}
