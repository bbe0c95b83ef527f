/*
 * Provides text inputs that limit their length, show a character counter and tell user edits apart
 * from text set by code. The wrapper field picks a single-line or a multi-line editor when built
 * and hides the difference behind the same calls. An edit first updates the counter and then
 * reaches the owner's callback. Text set by code updates the counter but skips the callback, so an
 * owner can write its state back without starting a loop.
 */
#include "screens/customer_notifications/notification_form_fields.h"

#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/onboarding_panel.h"
#include "widgets/kit/kit_box.h"

#include <QBoxLayout>
#include <QLabel>
#include <QTextBlock>

NotificationPlainEdit::NotificationPlainEdit(int maxLength, int minLines, int maxLines, QWidget *parent)
    : QPlainTextEdit(parent), m_maxLength(maxLength), m_minLines(minLines), m_maxLines(maxLines)
{
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    // Tab moves on to the next field instead of being typed into the text.
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // `setPlainText` emits `textChanged` too. The flag stops this handler from entering itself
        // while it cuts, and from reporting text set by code.
        if (m_applying)
            return;
        QString text = toPlainText();
        // A limit of 0 or less means no limit. With a limit of 200, a paste that makes 230
        // characters keeps the first 200. The cursor is then put at the end because `setPlainText`
        // sends it to the start.
        if (m_maxLength > 0 && text.size() > m_maxLength) {
            m_applying = true;
            text.truncate(m_maxLength);
            setPlainText(text);
            moveCursor(QTextCursor::End);
            m_applying = false;
        }
        fitHeight();
        if (onEdited)
            onEdited(text);
    });
    fitHeight();
}

void NotificationPlainEdit::setText(const QString &text)
{
    if (text == toPlainText())
        return;
    m_applying = true;
    setPlainText(text);
    m_applying = false;
    fitHeight();
}

// Grows with the text between the two line limits. With limits 3 and 6 and a line spacing of 18,
// one line gives 18 * 3 + 16 = 70 pixels and ten lines give 18 * 6 + 16 = 124.
void NotificationPlainEdit::fitHeight()
{
    const int lineHeight = QFontMetrics(font()).lineSpacing();
    int lines = 0;
    // A block is one paragraph and may wrap into several lines. A block without laid-out lines
    // still counts as one.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = std::clamp(lines, m_minLines, m_maxLines);
    setFixedHeight(lineHeight * lines + 16);
}

NotificationTextField::NotificationTextField(const QString &label, const QString &objectName, int maxLength, int minLines,
                                             int maxLines, std::function<void(const QString &)> onEdited, QWidget *parent)
    : QWidget(parent), m_maxLength(maxLength)
{
    if (maxLines <= 1) {
        m_line = new QLineEdit;
        m_line->setFrame(false);
        m_line->setMaxLength(maxLength);
        // `textEdited` is emitted for user edits only, unlike `textChanged`, so `setText` does not
        // reach `onEdited`.
        connect(m_line, &QLineEdit::textEdited, this, [this, onEdited](const QString &text) {
            refreshCounter();
            if (onEdited)
                onEdited(text);
        });
        m_editor = m_line;
    } else {
        m_plain = new NotificationPlainEdit(maxLength, minLines, maxLines);
        m_plain->onEdited = [this, onEdited](const QString &text) {
            refreshCounter();
            if (onEdited)
                onEdited(text);
        };
        m_editor = m_plain;
    }
    m_editor->setObjectName(objectName);
    m_editor->setAccessibleName(label);
    auto *column = kitColumnLayout(this, 2);
    column->addWidget(new OnboardingField(onboardingInputDecoration(label, std::nullopt), m_editor));
    m_counter = new QLabel;
    m_counter->setObjectName(objectName + QStringLiteral("-counter"));
    m_counter->setAlignment(Qt::AlignRight);
    AppTypography::apply(m_counter, 11.5, 600);
    QPalette pal = m_counter->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::textMuted));
    m_counter->setPalette(pal);
    column->addWidget(m_counter);
    // Must come after `m_counter` is created, since it writes to that label.
    refreshCounter();
}

QString NotificationTextField::text() const
{
    return m_line ? m_line->text() : m_plain->toPlainText();
}

void NotificationTextField::setText(const QString &text)
{
    if (m_line) {
        if (m_line->text() != text)
            m_line->setText(text);
    } else {
        m_plain->setText(text);
    }
    refreshCounter();
}

void NotificationTextField::setEditable(bool editable)
{
    m_editor->setEnabled(editable);
}

// `size()` counts UTF-16 units, so one emoji may add two to the counter.
void NotificationTextField::refreshCounter()
{
    m_counter->setText(QStringLiteral("%1/%2").arg(text().size()).arg(m_maxLength));
}
