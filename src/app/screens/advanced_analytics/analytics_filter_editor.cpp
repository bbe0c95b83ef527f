/*
 * Builds the form that edits an analytics filter and, through present(), shows it in a dialog or
 * bottom sheet and hands back the outcome. The model holds the draft: each control writes its
 * choice there, and refresh() then copies the model's period label, brand and branch options and
 * message back to the screen. The currency text is the exception, since it stays in its field
 * until "Apply filters" is pressed. Closing runs through closeRequested, which carries either the
 * applied filter or nothing, and present() waits for its host to finish before returning that
 * value.
 */
#include "screens/advanced_analytics/analytics_filter_editor.h"

#include "navigation/app_dialog.h"
#include "navigation/app_navigator.h"
#include "screens/advanced_analytics/advanced_analytics_views.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "screens/advanced_analytics/advanced_analytics_widgets.h"
#include "widgets/app_bottom_sheet.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/date_range_picker.h"
#include "widgets/line_icons.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// A scroll area that asks for its whole form: a scroll area's own wish stops at a few hundred
// pixels, which left "Apply filters" below the fold of a dialog the window had room for. The
// window still caps the dialog, and only then does the form scroll.
class EditorScroll : public QScrollArea
{
public:
    EditorScroll()
    {
        // sizePolicy() returns a copy, so the changed flag counts only once it is set back.
        QSizePolicy policy = sizePolicy();
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return widget() != nullptr; }
    // Answers with the content's height at the width left inside the frame, plus the frame again.
    // With a 1 px frame and a width of 300, the content is asked about 298, and a wish of 500
    // becomes 502. Content without height-for-width gives its plain size hint instead.
    int heightForWidth(int width) const override
    {
        const QWidget *content = widget();
        if (!content)
            return QScrollArea::heightForWidth(width);
        const int inner = std::max(0, width - 2 * frameWidth());
        const int wanted = content->hasHeightForWidth() ? content->heightForWidth(inner) : content->sizeHint().height();
        return wanted + 2 * frameWidth();
    }
    QSize sizeHint() const override
    {
        QSize hint = QScrollArea::sizeHint();
        // The height is worked out for the wider of the two hints, because wrapped text asked
        // about too narrow a width would claim more lines than it needs. Only the height of the
        // hint is replaced.
        if (const QWidget *content = widget())
            hint.setHeight(heightForWidth(std::max(hint.width(), content->sizeHint().width())));
        return hint;
    }

protected:
    // A scroll area keeps its content's new wishes to itself. When the form grows (the error
    // line above "Apply filters" shows), the dialog is told, so it grows with it instead of
    // cutting the button in half.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // QScrollArea::setWidget installs the scroll area as an event filter on its content, which
        // is why these events arrive without any installation here.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        // The base class must still see the event, as it keeps the content's size and the scroll
        // bars in step from this same filter.
        return QScrollArea::eventFilter(watched, event);
    }
};

// Folds the selection and the options into one text that identifies what a choice shows. With "b2"
// selected among b1 "North" and b2 "South" it gives "b2", "b1=North" and "b2=South" on three
// lines, so a new selection alone already changes it.
QString editorOptionsText(const AnalyticsFilterEditorModel::Options &options, const QString &selected)
{
    QString text = selected;
    for (const auto &[key, label] : options)
        text += QLatin1Char('\n') + key + QLatin1Char('=') + label;
    return text;
}

} // namespace

AnalyticsFilterEditor::AnalyticsFilterEditor(AnalyticsFilterEditorModel model, QWidget *parent)
    : QWidget(parent), m_model(std::move(model))
{
    setObjectName(QStringLiteral("analytics-filter-editor"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new EditorScroll;
    scroll->setObjectName(QStringLiteral("analytics-editor-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so with the sideways bar switched off the text
    // wraps and the tiles rearrange instead of running out of view.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *content = new QWidget;
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(22, 20, 22, 20);
    column->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->addWidget(kitWrappedText(QStringLiteral("Refine your analytics"), 19, 900, AppColors::of(AppColors::textDark)), 1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("analytics-editor-close"));
    close->setIcon(LineIcons::icon(LineIcon::close, QColor::fromRgba(AppColors::textSecondary), 20));
    close->setToolTip(QStringLiteral("Close filters"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, [this] { Q_EMIT closeRequested(std::nullopt); });
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);
    column->addWidget(kitWrappedText(QStringLiteral("These filters apply to every analytics view."), 13, 600, AppColors::of(AppColors::textSecondary)));

    m_period = new AppOutlinedButton;
    m_period->setObjectName(QStringLiteral("analytics-editor-period"));
    kitAccentIcon(m_period, LineIcon::event, 18);
    // Asked once, while the form is built: when the period is not enabled the button gets no
    // action and just shows the label.
    if (m_model.periodEnabled())
        m_period->setOnPressed([this] { runDetached(pickDates(), "analytics editor: dates"); });
    column->addWidget(m_period, 0, Qt::AlignLeft);

    // Both slots start empty and get their choices from refresh(), because brand and branch
    // options are read from the model anew each time.
    m_brand = new AnalyticsViewSlot;
    m_branch = new AnalyticsViewSlot;
    const auto choice = [](const QString &label, const QString &selected, const AnalyticsChoice::Options &options,
                           std::function<void(const QString &)> onChanged) {
        return new AnalyticsChoice(label, selected, options, std::move(onChanged));
    };
    // This choice and the order source below are built once and not replaced by refresh(), so
    // their callbacks can call it directly, unlike the brand and branch ones.
    auto *orderView = choice(QStringLiteral("Order type"), m_model.draft().orderView(), AnalyticsFilter::orderViewLabels(),
                             [this](const QString &key) {
                                 m_model.chooseOrderView(key);
                                 refresh();
                             });
    orderView->setObjectName(QStringLiteral("analytics-editor-order-type"));
    auto *source = choice(QStringLiteral("Order source"), m_model.draft().orderSource(),
                          AnalyticsFilter::orderSourceLabels(), [this](const QString &key) {
                              m_model.chooseOrderSource(key);
                              refresh();
                          });
    source->setObjectName(QStringLiteral("analytics-editor-order-source"));
    m_currency = new QLineEdit(m_model.currencyText());
    m_currency->setObjectName(QStringLiteral("analytics-editor-currency"));
    m_currency->setPlaceholderText(QStringLiteral("Use business currency"));
    m_currency->setMaxLength(3);
    m_currency->setAccessibleName(QStringLiteral("Currency code"));
    m_currency->setMinimumHeight(40);
    auto *currencyTile = new QWidget;
    auto *currencyColumn = kitColumnLayout(currencyTile, 6);
    currencyColumn->addWidget(kitWrappedText(QStringLiteral("Currency code"), 12.5, 700, AppColors::of(AppColors::textSecondary)));
    currencyColumn->addWidget(m_currency);
    // In a 720 px panel the side margins of 22 leave 676 px, which at a text scale of 1 holds two
    // columns of at least 245 px but not three (735 before gaps). Rows are not evened out, so each
    // tile keeps its own height.
    column->addWidget(new AnalyticsTiles({m_brand, m_branch, orderView, source, currencyTile}, 245, false));

    column->addWidget(new AnalyticsNote(QStringLiteral(
        "Online fulfillment means delivery and takeaway/pickup. Staff-created describes the order source, including "
        "staff delivery orders. Currencies are reported separately without conversion.")));
    m_message = kitWrappedText(QString(), 13, 700, AppColors::of(AppColors::danger));
    m_message->setObjectName(QStringLiteral("analytics-editor-message"));
    column->addWidget(m_message);

    auto *applyButton = new AppElevatedButton(QStringLiteral("Apply filters"));
    applyButton->setObjectName(QStringLiteral("analytics-apply-filters"));
    applyButton->setOnPressed([this] {
        // The typed currency must reach the model before apply(), which would otherwise judge the
        // earlier text.
        m_model.setCurrencyText(m_currency->text());
        const std::optional<AnalyticsFilter> result = m_model.apply();
        if (result) {
            Q_EMIT closeRequested(result);
            return;
        }
        // No filter came back, so the form stays open and refresh() shows the model's message.
        refresh();
    });
    column->addWidget(applyButton);
    column->addStretch(1);
    // Has to come last: refresh() uses the period button, both slots and the message label without
    // checking that they exist.
    refresh();
}

void AnalyticsFilterEditor::refresh()
{
    m_period->setText(m_model.periodLabel());
    const AnalyticsFilterEditorModel::Options brands = m_model.brandOptions();
    const QString brand = m_model.selectedBrand();
    // The builder holds copies of the options and the selection, so it does not depend on this
    // function's locals.
    m_brand->showFor(editorOptionsText(brands, brand), [this, brands, brand]() -> QWidget * {
        auto *brandChoice = new AnalyticsChoice(QStringLiteral("Brand"), brand, brands, [this](const QString &key) {
            m_model.chooseBrand(key);
            // The choice that called is replaced by the refresh: after its own signal has ended.
            QMetaObject::invokeMethod(
                this, [this] { refresh(); }, Qt::QueuedConnection);
        });
        brandChoice->setObjectName(QStringLiteral("analytics-editor-brand"));
        return brandChoice;
    });
    const AnalyticsFilterEditorModel::Options branches = m_model.branchOptions();
    const QString branch = m_model.selectedBranch();
    m_branch->showFor(editorOptionsText(branches, branch), [this, branches, branch]() -> QWidget * {
        auto *branchChoice = new AnalyticsChoice(QStringLiteral("Branch"), branch, branches, [this](const QString &key) {
            m_model.chooseBranch(key);
            QMetaObject::invokeMethod(
                this, [this] { refresh(); }, Qt::QueuedConnection);
        });
        branchChoice->setObjectName(QStringLiteral("analytics-editor-branch"));
        return branchChoice;
    });
    const std::optional<QString> message = m_model.message();
    // Without a message the label is hidden as well as emptied, so it takes no room above the
    // button.
    m_message->setText(message.value_or(QString()));
    m_message->setVisible(message.has_value());
}

QCoro::Task<void> AnalyticsFilterEditor::pickDates()
{
    const std::optional<AnalyticsFilterEditorModel::RangeRequest> asked = m_model.rangeRequest();
    if (!asked)
        co_return;
    DateRangePickerRequest request;
    request.firstDate = asked->first;
    request.lastDate = asked->last;
    request.currentDate = asked->last;
    request.initialRange = std::pair{asked->initialStart, asked->initialEnd};
    request.helpText = asked->helpText;
    request.maxSize = QSize(700, 780);
    // The editor can be destroyed while the picker is open. The guarded pointer is therefore
    // checked after the wait, before any member is touched; a cancelled picker leaves the draft as
    // it was.
    QPointer<AnalyticsFilterEditor> self(this);
    QCoro::Task<std::optional<std::pair<QDate, QDate>>> picking = showDateRangePicker(this, request);
    const std::optional<std::pair<QDate, QDate>> range = co_await std::move(picking);
    if (!self || !range)
        co_return;
    m_model.applyRange(range->first, range->second);
    refresh();
}

// The context is used only before the wait, so it need not outlive the dialog. A null context
// leads to the bottom sheet.
QCoro::Task<std::optional<AnalyticsFilter>> AnalyticsFilterEditor::present(QWidget *context,
                                                                           AnalyticsFilterEditorModel model)
{
    const QWidget *window = context ? context->window() : nullptr;
    auto *editor = new AnalyticsFilterEditor(std::move(model));
    AppDialog *host = nullptr;
    // The width of the whole window decides, not that of the context widget: 599 px gives a sheet,
    // 600 px a dialog.
    if (window && opensAsDialog(window->width())) {
        host = new AppDialog;
        host->setMaxPanelWidth(720);
        host->setMaximumHeight(850);
        auto *layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(editor);
    } else {
        auto *sheet = new AppBottomSheet(1.0);
        sheet->setContent(editor);
        host = sheet;
    }
    host->setObjectName(QStringLiteral("analytics-filter-editor-host"));
    // Shared by the signal handler and this coroutine, so the result stays readable whatever
    // happens to the host. It starts empty, which is also the answer when the host finishes
    // without closeRequested.
    auto chosen = std::make_shared<std::optional<AnalyticsFilter>>();
    QObject::connect(editor, &AnalyticsFilterEditor::closeRequested, host,
                     [host, chosen](std::optional<AnalyticsFilter> result) {
                         *chosen = result;
                         // The result is stored before done(), since finishing the host lets the
                         // waiting coroutine go on and read it.
                         host->done(result ? AppDialog::Accepted : AppDialog::Rejected);
                     });
    AppNavigator *navigator = context ? AppNavigator::of(context) : nullptr;
    // A host that did not open would never finish, so it is deleted here and the caller gets
    // nothing, just as after a cancel.
    if (!host->open(navigator)) {
        delete host;
        co_return std::nullopt;
    }
    QCoro::Task<int> waiting = host->awaitFinished();
    co_await std::move(waiting);
    // The finish code is ignored; the stored value alone tells an applied filter from a cancel.
    co_return std::optional<AnalyticsFilter>(*chosen);
}
