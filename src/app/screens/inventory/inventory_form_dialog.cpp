/*
 * Builds the common frame of the inventory forms and the labelled field that goes into it. A
 * subclass or owner adds its rows and switches "Save" on or off, and run() turns the way the
 * dialog closed into a bool. The height of the rows' area is worked out when the dialog is shown,
 * and again through refitHeight() for rows that change while it is open. A field can carry a rule
 * whose answer appears beneath it, but that answer never reaches the "Save" button.
 */
#include "screens/inventory/inventory_form_dialog.h"

#include "navigation/app_navigator.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/kit/form_error_line.h"
#include "screens/inventory/inventory_view_kit.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_dialog.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_scroll.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

InventoryFormDialog::InventoryFormDialog(const QString &title, const QString &subtitle, int maxContentWidth,
                                         QWidget *parent)
    : AppDialog(parent), m_maxContentWidth(maxContentWidth)
{
    setObjectName(QStringLiteral("inventory-form-dialog"));
    // The 48 is the 24 px margin on the left plus the one on the right, so a content width of 560
    // gives a panel of at most 608.
    setMaxPanelWidth(maxContentWidth + 48);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(14);
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new InventoryIconBox(LineIcon::inventory, 44), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = kitText(title, 18, 900, AppColors::of(AppColors::textDark));
    titleLabel->setObjectName(QStringLiteral("inventory-form-title"));
    texts->addWidget(titleLabel);
    auto *subtitleLabel = kitWrappedText(subtitle, 12.5, 600, AppColors::of(AppColors::textMuted));
    texts->addWidget(subtitleLabel);
    header->addLayout(texts, 1);
    layout->addLayout(header);

    auto *content = new QWidget;
    m_rows = new QVBoxLayout(content);
    m_rows->setContentsMargins(0, 0, 4, 0);
    m_rows->setSpacing(12);
    m_scroll = kitPageScroll(QStringLiteral("inventory-form-scroll"));
    m_scroll->setWidget(content);
    // This has to follow setWidget(), because QScrollArea turns the widget's background filling on
    // when it takes the widget.
    content->setAutoFillBackground(false);
    m_scroll->setMaximumWidth(maxContentWidth);
    layout->addWidget(m_scroll, 1);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new AppOutlinedButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("inventory-form-cancel"));
    cancel->setOnPressed([this] { reject(); });
    m_save = new AppElevatedButton(QStringLiteral("Save"));
    m_save->setObjectName(QStringLiteral("inventory-form-save"));
    actions->addWidget(cancel);
    actions->addWidget(m_save);
    layout->addLayout(actions);
    setSaveEnabled(true);
}

void InventoryFormDialog::addRow(QWidget *row)
{
    m_rows->addWidget(row);
}

// Whether the button has an action is the only record of the enabled state; no separate flag is
// kept, so the two cannot drift apart. A call that changes nothing returns early.
void InventoryFormDialog::setSaveEnabled(bool enabled)
{
    if (enabled == isSaveEnabled() && m_save->hasAction() == enabled)
        return;
    if (enabled)
        m_save->setOnPressed([this] { accept(); });
    else
        m_save->clearAction();
}

bool InventoryFormDialog::isSaveEnabled() const
{
    return m_save->hasAction();
}

// Takes the content's wanted height, capped at the share of the host window and never under 80. In
// a window 720 high the cap is 489: content of 300 gets 300, content of 900 gets 489 and scrolls.
// The floor wins over the cap in a very low window.
void InventoryFormDialog::fitHeight()
{
    const QWidget *host = parentWidget() ? parentWidget()->window() : window();
    const int limit = int(host->height() * maxHeightShare);
    QWidget *content = m_scroll->widget();
    const int wanted = content->sizeHint().height();
    m_scroll->setFixedHeight(std::max(80, std::min(wanted, limit)));
}

// Waits for the event loop, then activates the rows' layout so that the size hint counts the new
// rows. A hidden dialog is skipped, since showEvent() fits it anyway.
void InventoryFormDialog::refitHeight()
{
    QPointer<InventoryFormDialog> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->isVisible())
            return;
        if (QLayout *rows = self->m_scroll->widget()->layout())
            rows->activate();
        self->fitHeight();
    });
}

void InventoryFormDialog::showEvent(QShowEvent *event)
{
    AppDialog::showEvent(event);
    fitHeight();
}

// The dialog must not be used after this has been awaited, so read its inputs from the accepted
// signal, as the ingredient dialog does.
QCoro::Task<bool> InventoryFormDialog::run(InventoryFormDialog *dialog, QWidget *context)
{
    QCoro::Task<bool> asking = kitRunDialog(dialog, context);
    const bool accepted = co_await std::move(asking);
    co_return accepted;
}

// Can be called again on the same field to lock or unlock it. Locking stops typing only; code can
// still set the text.
void InventoryFormDialog::styleField(QLineEdit *field, bool readOnly)
{
    field->setReadOnly(readOnly);
    const QColor primary = inventory_view::primary();
    field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid transparent; border-radius: 12px;"
                                        " padding: 10px 12px; color: %2; }"
                                        " QLineEdit:focus { border: 1.5px solid %3; }")
                             .arg(AppColors::css(readOnly ? InventoryTones::readOnlyFieldFill : AppColors::placeholderFill),
                                  AppColors::css(readOnly ? AppColors::textMuted : AppColors::textDark), primary.name()));
}

InventoryFormField::InventoryFormField(const QString &label, QLineEdit *field, const QString &caption, QWidget *parent)
    : QWidget(parent), m_label(kitText(label, 13, 800, AppColors::of(AppColors::textSecondary))), m_field(field),
      m_caption(kitText(caption, 12, 600, AppColors::of(AppColors::textMuted)))
{
    auto *layout = kitColumnLayout(this, 6);
    layout->addWidget(m_label);
    layout->addWidget(m_field);
    m_caption->setWordWrap(true);
    m_caption->setVisible(!caption.isEmpty());
    layout->addWidget(m_caption);
}

void InventoryFormField::setCaption(const QString &caption)
{
    m_caption->setText(caption);
    m_caption->setVisible(!caption.isEmpty());
}

void InventoryFormField::setLabel(const QString &label)
{
    m_label->setText(label);
}

// The error line and the connection are made on the first call only; later calls just swap the
// rule, which the handler looks up at each change. Listening to textChanged means that text set by
// code is checked too. The current text is checked at once, and an empty rule clears the message.
void InventoryFormField::setProblemRule(std::function<std::optional<QString>(const QString &)> rule)
{
    m_rule = std::move(rule);
    if (!m_problem) {
        m_problem = new FormErrorLine(1, 12);
        m_problem->setObjectName(QStringLiteral("inventory-field-problem"));
        layout()->addWidget(m_problem);
        connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
            if (m_rule)
                m_problem->setError(m_rule(text));
        });
    }
    m_problem->setError(m_rule ? m_rule(m_field->text()) : std::nullopt);
}

std::optional<QString> InventoryFormField::shownProblem() const
{
    return m_problem ? m_problem->error() : std::nullopt;
}
