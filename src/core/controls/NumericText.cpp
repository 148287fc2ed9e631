/*
 * Implements the numeric edit's rules over a 256-bit set of accepted code-page bytes. The
 * constructor admits the control characters and the digits. configure then adds or removes the
 * sign characters and the separator whenever AccettaSegno, Decimali or Separatore changes, so the
 * set follows those properties. isValidText checks a whole candidate text, which candidateText
 * builds from the edit's state and a single input. formatText rewrites a text into canonical form
 * only when the rewritten text still validates.
 */
#include "core/controls/NumericText.h"
#include "core/service/Cp1252.h"

#include <algorithm>

namespace tavix {

// The set holds bytes of the program's code page, so that "€" and the typographic quotes
// count as the bytes a Windows keyboard gives for them.
bool charSetHas(const CharSet &set, QChar c)
{
    // A character without a code-page byte gives a negative value and is never accepted;
    // charSetSet ignores it as well.
    const int byte = cp1252Byte(c.unicode());
    return byte >= 0 && set.test(std::size_t(byte));
}

void charSetSet(CharSet &set, QChar c, bool on)
{
    const int byte = cp1252Byte(c.unicode());
    if (byte >= 0)
        set.set(std::size_t(byte), on);
}

NumericText::NumericText()
{
    // Bytes 0 to 31 let keys such as Backspace, Enter and Tab through the key filter; isValidText
    // still refuses them inside the text.
    for (char c = 0; c < 32; ++c)
        m_accepted.set(std::size_t(c));
    for (char c = '0'; c <= '9'; ++c)
        m_accepted.set(std::size_t(c));
    configure();
}

void NumericText::configure()
{
    charSetSet(m_accepted, QLatin1Char('+'), m_accettaSegno);
    charSetSet(m_accepted, QLatin1Char('-'), m_accettaSegno);
    // The separator is accepted only while at least one decimal place is allowed.
    charSetSet(m_accepted, m_separatore, m_decimali >= 1);
}

QString NumericText::setAccettaSegno(bool on, const QString &text)
{
    if (on == m_accettaSegno)
        return text;
    m_accettaSegno = on;
    configure();
    QString result = text;
    if (!on) {
        // Only one sign is removed, the "+" if the text has one: "-5" and "+5" both become "5".
        qsizetype at = result.indexOf(QLatin1Char('+'));
        if (at < 0)
            at = result.indexOf(QLatin1Char('-'));
        if (at >= 0)
            result.remove(at, 1);
    }
    return result;
}

void NumericText::setInteri(int n)
{
    m_interi = std::max(n, 0);
}

void NumericText::setDecimali(int n)
{
    n = std::max(n, 0);
    if (n == m_decimali)
        return;
    m_decimali = n;
    configure();
}

void NumericText::setSeparatore(QChar c)
{
    if (c == m_separatore)
        return;
    // The old separator leaves the set before the new one enters it, so only the current separator
    // is accepted.
    charSetSet(m_accepted, m_separatore, false);
    m_separatore = c;
    configure();
}

int NumericText::maxLength() const
{
    // With the defaults this is 6 + 6 + 1 + 1 = 14, which fits "-123456.123456".
    return m_interi + m_decimali + (m_accettaSegno ? 1 : 0) + (m_decimali >= 1 ? 1 : 0);
}

int NumericText::separatorPos(const QString &text) const
{
    // indexOf gives -1 when the separator is absent, so the result is 0 then and 1-based
    // otherwise.
    return int(text.indexOf(m_separatore)) + 1;
}

QString NumericText::integerPartOf(const QString &text) const
{
    const int sep = separatorPos(text);
    QString part = sep > 0 ? text.left(sep - 1) : text;
    // Whenever the text holds a sign, the first character is dropped; this relies on the sign
    // being at position 0, which isValidText checks before calling this.
    if (text.contains(QLatin1Char('-')) || text.contains(QLatin1Char('+')))
        part.remove(0, 1);
    return part;
}

QString NumericText::decimalPartOf(const QString &text) const
{
    const int sep = separatorPos(text);
    return sep > 0 ? text.mid(sep) : QString();
}

QString NumericText::signOf(const QString &text) const
{
    if (text.contains(QLatin1Char('-')))
        return QStringLiteral("-");
    if (text.contains(QLatin1Char('+')))
        return QStringLiteral("+");
    return {};
}

bool NumericText::isValidText(const QString &text) const
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Control characters pass as keys (Backspace, Enter, Tab) but are no part of a number:
        // a pasted "12\r" would look like 12 and fail to convert.
        if (!charSetHas(m_accepted, c) || c.unicode() < 32)
            return false;
        if ((c == QLatin1Char('+') || c == QLatin1Char('-')) && i > 0)
            return false;
    }
    // At most one separator is allowed.
    if (text.count(m_separatore) > 1)
        return false;
    if (integerPartOf(text).size() > m_interi)
        return false;
    const QString decimals = decimalPartOf(text);
    if (decimals.size() > m_decimali)
        return false;
    // The decimal digits, read as an integer, must be a multiple of the precision: with precision
    // 5, ".25" passes and ".12" fails. Empty decimals do not convert, so they pass.
    if (m_decimalPrecision != 0) {
        bool isNumber = false;
        const qlonglong value = decimals.toLongLong(&isNumber);
        if (isNumber && value % m_decimalPrecision != 0)
            return false;
    }
    return true;
}

QString NumericText::formatText(const QString &text) const
{
    QString integer = integerPartOf(text);
    const QString decimals = decimalPartOf(text);
    // ".5" becomes "0.5"; with Interi 0 no zero is added, because it could never fit.
    if (integer.isEmpty() && !decimals.isEmpty() && m_interi > 0)
        integer = QStringLiteral("0");
    QString candidate = signOf(text) + integer;
    // A dangling separator disappears here: "12." has empty decimals, so the candidate is "12".
    if (!decimals.isEmpty())
        candidate += m_separatore + decimals;
    return isValidText(candidate) ? candidate : text;
}

QString candidateText(const EditState &state, EditInput input, const QString &inserted)
{
    QString text = state.text;
    // The selection is clamped to the text, so a start of 10 on a 4-character text becomes 4 with
    // length 0.
    const int start = std::clamp(state.selectionStart, 0, int(text.size()));
    const int length = std::clamp(state.selectionLength, 0, int(text.size()) - start);
    // A selection is removed first, so Backspace, Delete and Cut then remove only the selection,
    // and Insert replaces it.
    if (length > 0) {
        text.remove(start, length);
    } else if (input == EditInput::Backspace && start > 0) {
        text.remove(start - 1, 1);
    } else if (input == EditInput::Delete && start < text.size()) {
        text.remove(start, 1);
    }
    if (input == EditInput::Insert)
        text.insert(start, inserted);
    return text;
}

} // namespace tavix
