/*
 * A plain-text memo whose length is counted as in the printed fields. Typed characters and pasted
 * text pass through adapted (line breaks, optional capitals) and then insertLimited (the cap).
 * Keys that insert nothing go to the base editor.
 */
#include "ui/card/CardMemo.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>

CardMemo::CardMemo(QWidget *parent) : QPlainTextEdit(parent) {}

int CardMemo::fieldLength(const QString &plainText)
{
    // Each line break counts once more for its CR LF: "AB\nC" is 4 characters plus 1, that is 5.
    return int(plainText.size() + plainText.count(QLatin1Char('\n')));
}

QString CardMemo::fieldText() const
{
    QString text = toPlainText();
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

QString CardMemo::adapted(const QString &typed) const
{
    QString text = typed;
    // CR LF and a lone CR both become "\n", so counting and the stored text see a single kind of
    // break.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (m_upperCase) {
        for (QChar &c : text)
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                c = QChar(c.unicode() - 'a' + 'A');
    }
    return text;
}

// Inserts what still fits in place of the selection.
void CardMemo::insertLimited(const QString &text)
{
    QTextCursor cursor = textCursor();
    // The selection reports its breaks as paragraph separators; they are turned back into "\n" so
    // they count 2 like the rest.
    QString selected = cursor.selectedText();
    selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    // `kept` is the length once the selection is gone. For example, with a maximum of 10, a text
    // of 8 and a selection of 2, `kept` is 6, so up to 4 more fit.
    const int kept = fieldLength(toPlainText()) - fieldLength(selected);
    QString fitting;
    int length = kept;
    // Stops at the first character that does not fit rather than skipping it. With length 9 of 10,
    // a "\n" needing 2 ends the insertion.
    for (QChar c : text) {
        const int size = c == QLatin1Char('\n') ? 2 : 1;
        if (length + size > m_maxLength)
            break;
        fitting += c;
        length += size;
    }
    // With a selection, even an empty insertion runs, so the selection is removed.
    if (!fitting.isEmpty() || cursor.hasSelection())
        cursor.insertText(fitting);
    setTextCursor(cursor);
}

void CardMemo::keyPressEvent(QKeyEvent *event)
{
    if (isReadOnly()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    const bool lineBreak = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QString text = lineBreak ? QStringLiteral("\n") : event->text();
    // Ctrl and Alt combinations and non-printing keys stay with the base editor, so shortcuts,
    // arrows and deletion keep working.
    const bool printable = !text.isEmpty() && (lineBreak || text.at(0).isPrint()) &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (!printable) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    insertLimited(adapted(text));
    event->accept();
}

void CardMemo::insertFromMimeData(const QMimeData *source)
{
    // Only text is taken from a paste or drop; other data is ignored.
    if (source && source->hasText())
        insertLimited(adapted(source->text()));
}
