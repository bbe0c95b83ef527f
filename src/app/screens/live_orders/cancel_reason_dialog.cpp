/*
 * Asks the user for a reason and hands it back to a coroutine caller. The constructor builds one
 * button per preset plus a text field, and refresh() is the single place that brings them in line
 * with m_selected and the typed text. Clicks reach it through selectReason(), edits through
 * customTextEdited(). Confirming stores resolvedReason() as the dialog's value and accepts, and
 * ask() turns that into its return value or nothing.
 */
#include "screens/live_orders/cancel_reason_dialog.h"

#include "services/admin_appearance_service.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/app_loading_buttons.h"
#include "navigation/destructive_control.h"
#include "widgets/kit/kit_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

CancelReasonDialog::CancelReasonDialog(QWidget *parent)
    : AppDialog(parent)
{
    setObjectName(QStringLiteral("cancel-reason-dialog"));
    setDismissible(false);
    setWidthOptions({.phoneMaxWidth = 520, .tabletMaxWidth = 520, .desktopMaxWidth = 560});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(12);

    auto *title = new QLabel(QStringLiteral("Cancel Order"), this);
    title->setAlignment(Qt::AlignHCenter);
    AppTypography::apply(title, 18, 900);
    layout->addWidget(title);
    auto *hint = new QLabel(QStringLiteral("Select a reason to cancel this order."), this);
    hint->setAlignment(Qt::AlignHCenter);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::textMuted)));
    AppTypography::apply(hint, 13, 500);
    layout->addWidget(hint);

    auto *content = new QWidget(this);
    auto *column = kitColumnLayout(content, 8);
    // Each button carries its reason as its text, and refresh() later finds the chosen row by
    // comparing that text with m_selected. The texts in `reasons` therefore have to stay distinct,
    // and the last one has to stay the custom entry, because isCustomReason() tests for it.
    for (int i = 0; i < reasons.size(); ++i) {
        auto *option = new QPushButton(reasons.at(i), content);
        option->setObjectName(QStringLiteral("cancel-reason-option-%1").arg(i));
        option->setCheckable(true);
        option->setAccessibleName(reasons.at(i));
        const QString reason = reasons.at(i);
        // The reason is captured by value, since the click comes long after this pass of the loop
        // has ended.
        connect(option, &QPushButton::clicked, this, [this, reason] { selectReason(reason); });
        column->addWidget(option);
        m_options.append(option);
    }
    m_customField = new QPlainTextEdit(content);
    m_customField->setObjectName(QStringLiteral("cancel-reason-custom"));
    m_customField->setPlaceholderText(QStringLiteral("Custom reason"));
    m_customField->setAccessibleName(QStringLiteral("Custom reason"));
    // Tab moves the focus on to the next control instead of typing a tab into the reason.
    m_customField->setTabChangesFocus(true);
    const int lineHeight = m_customField->fontMetrics().lineSpacing();
    // Two lines of text plus 18 pixels: with a line spacing of 17 the field is 52 pixels high.
    m_customField->setFixedHeight(lineHeight * 2 + 18);
    connect(m_customField, &QPlainTextEdit::textChanged, this, &CancelReasonDialog::customTextEdited);
    column->addWidget(m_customField);
    m_counter = new QLabel(content);
    m_counter->setObjectName(QStringLiteral("cancel-reason-counter"));
    m_counter->setAlignment(Qt::AlignRight);
    column->addWidget(m_counter);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    auto *back = new AppOutlinedButton(QStringLiteral("Back"), this);
    back->setObjectName(QStringLiteral("cancel-reason-back"));
    back->setOnPressed([this] { reject(); });
    m_confirm = new AppElevatedButton(QStringLiteral("Confirm Cancel"), this);
    m_confirm->setObjectName(QStringLiteral("cancel-reason-confirm"));
    DestructiveControl::mark(m_confirm);
    // Red only while it can be pressed; until a reason is chosen it takes the kit's disabled look.
    m_confirm->setStyleSheet(
        QStringLiteral("QPushButton:enabled { background-color: %1; color: white; }").arg(AppColors::css(AppColors::danger)));
    actions->addWidget(back);
    actions->addWidget(m_confirm);
    layout->addLayout(actions);

    // The first preset is already in m_selected, so this first pass checks its row, hides the
    // custom field and counter, and gives the confirm button its action.
    refresh();
}

QCoro::Task<std::optional<QString>> CancelReasonDialog::ask(AppNavigator *navigator)
{
    auto *dialog = new CancelReasonDialog;
    // The dialog has no parent, so when it could not be opened it has to be deleted here.
    if (!dialog->open(navigator)) {
        delete dialog;
        co_return std::nullopt;
    }
    // Taken as the dialog finishes: the navigator may delete it before this resumes.
    const auto reason = std::make_shared<QString>();
    // The handler and this coroutine share the string, so it outlives the dialog. The handler is
    // connected before the wait starts.
    QObject::connect(dialog, &AppDialog::finished, dialog, [dialog, reason](int result) {
        if (result == AppDialog::Accepted)
            *reason = dialog->value().toString();
    });
    auto finished = dialog->awaitFinished();
    const int result = co_await std::move(finished);
    // Going back and an accepted but empty value both end as "no reason".
    if (result != AppDialog::Accepted || reason->isEmpty())
        co_return std::nullopt;
    co_return *reason;
}

void CancelReasonDialog::selectReason(const QString &reason)
{
    // Text that is not in `reasons` leaves the selection as it was; storing it would leave no row
    // checked.
    if (!reasons.contains(reason))
        return;
    m_selected = reason;
    refresh();
}

QString CancelReasonDialog::resolvedReason() const
{
    // A custom text of spaces alone trims to empty, which refresh() treats as no reason given.
    return isCustomReason() ? m_customField->toPlainText().trimmed() : m_selected;
}

void CancelReasonDialog::customTextEdited()
{
    if (m_applying)
        return;
    const QString text = m_customField->toPlainText();
    // The length is counted in code points, not UTF-16 units: an emoji stored as a surrogate pair
    // counts as one, and the cut below cannot split it.
    const QList<uint> codePoints = text.toUcs4();
    if (codePoints.size() > customReasonMaxLength) {
        // Typing or pasting beyond the limit keeps the first 40 characters.
        m_applying = true;
        // Replacing the text would report another edit. The blocker holds back the field's signals
        // until the end of this block, and m_applying turns away a nested call.
        const QSignalBlocker blocker(m_customField);
        m_customField->setPlainText(QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()),
                                                      customReasonMaxLength));
        // setPlainText() puts the cursor at the start; moving it to the end lets typing go on
        // where the text stops.
        m_customField->moveCursor(QTextCursor::End);
        m_applying = false;
    }
    refresh();
}

void CancelReasonDialog::refresh()
{
    // The primary tints the chosen row; its text stays dark, since the primary itself is a
    // pale fill colour in every preset and unreadable as text on white.
    const QColor primary = AdminAppearanceService::instance().settings().primaryColor();
    for (QPushButton *option : std::as_const(m_options)) {
        const bool selected = option->text() == m_selected;
        // A click has already toggled the checkable button, so clicking the chosen row again would
        // leave it unchecked; this sets it back.
        option->setChecked(selected);
        option->setStyleSheet(selected ? QStringLiteral("text-align: left; padding: 10px; border-radius: 10px;"
                                                        "border: 1px solid %1; background-color: %2; color: %3;")
                                             .arg(primary.name(), AppColors::selectedBg().name(),
                                                  QColor::fromRgba(AppColors::textDark).name())
                                       : QStringLiteral("text-align: left; padding: 10px; border-radius: 10px;"
                                                        "border: 1px solid %2; background-color: white; color: %1;")
                                             .arg(QColor::fromRgba(AppColors::textDark).name(), AppColors::css(AppColors::borderLight)));
    }
    // The field is hidden, not cleared, so a text typed earlier is back when the custom reason is
    // chosen again.
    m_customField->setVisible(isCustomReason());
    m_counter->setVisible(isCustomReason());
    // Counts the text as typed, before trimming: " ab " shows 4/40 although the reason sent would
    // be "ab".
    m_counter->setText(QString::number(m_customField->toPlainText().toUcs4().size()) + QLatin1Char('/')
                       + QString::number(customReasonMaxLength));
    const QString reason = resolvedReason();
    if (reason.isEmpty()) {
        m_confirm->clearAction();
    } else {
        // The reason is read again at the press, not captured here. The value has to be set before
        // accept(), because the handler in ask() reads it as the dialog finishes.
        m_confirm->setOnPressed([this] {
            const QString chosen = resolvedReason();
            if (chosen.isEmpty())
                return;
            setValue(chosen);
            accept();
        });
    }
}
