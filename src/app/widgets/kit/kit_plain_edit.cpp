/*
 * Trims over-long text whenever it changes, then reports the trimmed text.
 */
#include "widgets/kit/kit_plain_edit.h"

KitPlainEdit::KitPlainEdit()
{
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (applying)
            return;
        QString text = toPlainText();
        if (maxLength > 0 && text.size() > maxLength) {
            // setPlainText emits textChanged again; the flag makes that nested call return early.
            applying = true;
            text.truncate(int(maxLength));
            setPlainText(text);
            moveCursor(QTextCursor::End);
            applying = false;
        }
        if (onEdited)
            onEdited(text);
    });
}
