/*
 * Applies the sheet-number field's rules to plain strings. It normalises PF numbers and sheet
 * codes into canonical form, splits the field text at "/" into parts in Sequenza order, filters
 * typed keys and decides what a focus change does. A sheet code has a hundreds character (digit or
 * letter), two digits and an allegato character that is "0" or a letter. Four typed digits ending
 * in a non-zero digit have their first two digits, 10 to 35, folded into a letter.
 */
#include "core/controls/SheetRules.h"

#include <QStringList>

namespace tavix::sheet {

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isLetter(QChar c)
{
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
}

bool isLetterOrDigit(QChar c)
{
    return isLetter(c) || isDigit(c);
}

int digitValue(QChar c)
{
    return c.unicode() - '0';
}

// The letter that stands for the first two digits 10..35 of a four-digit sheet.
QChar hundredsLetter(int n)
{
    // 10 gives 'A', 12 gives 'C' and 35 gives 'Z'.
    return QChar(u'A' + (n - 10));
}

// An empty result means the value is invalid. Shorter inputs are padded: "5" gives "0050", "A"
// gives "A000", "12" gives "0120", "A5" gives "A050", "5B" gives "005B", "123" gives "1230", "A5B"
// gives "A05B" and "12B" gives "012B".
QString normaliseSheetOf(const QString &p)
{
    const qsizetype n = p.size();
    const QString zero = QStringLiteral("0");
    if (n == 1) {
        if (isLetter(p[0]))
            return p + QStringLiteral("000");
        if (isDigit(p[0]))
            return QStringLiteral("00") + p + zero;
    } else if (n == 2) {
        if (isLetter(p[0]) && isDigit(p[1]))
            return p.left(1) + zero + p.mid(1) + zero;
        if (isDigit(p[0]) && isDigit(p[1]))
            return zero + p + zero;
        if (isDigit(p[0]) && isLetter(p[1]))
            return QStringLiteral("00") + p;
    } else if (n == 3) {
        if (isLetterOrDigit(p[0]) && isDigit(p[1]) && isDigit(p[2]))
            return p + zero;
        if (isLetter(p[0]) && isDigit(p[1]) && isLetter(p[2]))
            return p.left(1) + zero + p.mid(1);
        if (isDigit(p[0]) && isDigit(p[1]) && isLetter(p[2]))
            return zero + p;
    } else if (n == 4) {
        // A code already in canonical form is kept as it is; "1230" is read as sheet 123 with
        // allegato "0".
        if (isLetterOrDigit(p[0]) && isDigit(p[1]) && isDigit(p[2]) &&
            (p[3] == QLatin1Char('0') || isLetter(p[3])))
            return p;
        // "1234" has hundreds 12, so it becomes "C340"; a value such as "0123" has hundreds 1,
        // falls outside 10 to 35 and is invalid.
        if (isDigit(p[0]) && isDigit(p[1]) && isDigit(p[2]) && isDigit(p[3]) &&
            p[3] != QLatin1Char('0')) {
            const int hundreds = digitValue(p[0]) * 10 + digitValue(p[1]);
            if (hundreds >= 10 && hundreds <= 35)
                return hundredsLetter(hundreds) + p.mid(2) + zero;
        }
    }
    return {};
}

} // namespace

bool NormalisePF(QString &part)
{
    // "7" becomes "07"; only one or two digits are valid.
    if (part.size() == 1 && isDigit(part[0])) {
        part.prepend(QLatin1Char('0'));
        return true;
    }
    return part.size() == 2 && isDigit(part[0]) && isDigit(part[1]);
}

bool NormaliseSheet(QString &part)
{
    const QString canonical = normaliseSheetOf(part);
    if (canonical.isEmpty())
        return false;
    part = canonical;
    return true;
}

int partCount(const QString &text)
{
    return int(text.count(QLatin1Char('/'))) + 1;
}

bool NormaliseText(QString &text, Sequenza sequenza)
{
    QStringList parts = text.split(QLatin1Char('/'));
    const bool pfFirst = sequenza == Sequenza::oPFFoglio;
    // A lone part is a PF or a sheet, depending on which one Sequenza puts first.
    if (parts.size() == 1) {
        QString only = parts[0];
        const bool ok = pfFirst ? NormalisePF(only) : NormaliseSheet(only);
        if (ok)
            text = only;
        return ok;
    }
    // The parts are normalised in place, and text is assigned only at the end, so a failure leaves
    // it unchanged. A third part must not be empty and is kept as typed.
    if (parts.size() > 3)
        return false;
    QString &sheet = pfFirst ? parts[1] : parts[0];
    QString &pf = pfFirst ? parts[0] : parts[1];
    if (!NormaliseSheet(sheet) || !NormalisePF(pf))
        return false;
    if (parts.size() == 3 && parts[2].isEmpty())
        return false;
    text = parts.join(QLatin1Char('/'));
    return true;
}

bool validateText(QString &text, int parametri, Sequenza sequenza)
{
    // Short-circuiting means NormaliseText, and so the rewrite, runs only when the part count
    // matches.
    return !text.isEmpty() && partCount(text) == parametri && NormaliseText(text, sequenza);
}

KeyCheck CheckKey(const QString &text, bool wholeTextSelected, QChar ch, int parametri,
                  Sequenza sequenza)
{
    KeyCheck check;
    // When the whole text is selected, any key is accepted because it replaces everything.
    if (wholeTextSelected)
        return check;
    if (ch == QLatin1Char('\r')) {
        check.validateFirst = true;
        return check;
    }
    if (ch == QLatin1Char('/')) {
        // "/" is refused once the text already has `parametri` parts. Otherwise the existing parts
        // are normalised before the separator goes in, and a part that fails to normalise refuses
        // the key.
        if (partCount(text) >= parametri) {
            check.accepted = false;
            return check;
        }
        check.text = text;
        check.normalised = true;
        check.accepted = NormaliseText(check.text, sequenza);
        return check;
    }
    // With two parts, a key is accepted only while the second part has fewer than 4 characters;
    // every other key passes.
    if (partCount(text) == 2)
        check.accepted = text.section(QLatin1Char('/'), 1).size() < 4;
    return check;
}

LeaveDecision LeaveStep(const QString &saved, int parametri, Sequenza sequenza, bool typedByUser)
{
    LeaveDecision decision;
    // Only a single-part, sheet-first field holding four characters gets a decision; anything else
    // runs the exit event.
    if (parametri != 1 || sequenza != Sequenza::oFoglioPF || saved.size() != 4)
        return decision;
    if (!(isLetterOrDigit(saved[0]) && isDigit(saved[1]) && isDigit(saved[2]) &&
          isLetterOrDigit(saved[3]))) {
        decision.action = LeaveDecision::SyntaxError;
        return decision;
    }
    // A text the field normalised itself, or one whose allegato is not "0", runs the exit event.
    if (!typedByUser || saved[3] != QLatin1Char('0'))
        return decision;
    if (!isDigit(saved[0])) {
        decision.action = LeaveDecision::Stay;
        return decision;
    }
    const int hundreds = digitValue(saved[0]) * 10 + digitValue(saved[1]);
    // A typed "0950" has hundreds 9 and stays as it is. A typed "1230" has hundreds 12 and is
    // replaced by "C300". Hundreds above 35 run the exit event.
    if (hundreds < 10) {
        decision.action = LeaveDecision::Stay;
    } else if (hundreds <= 35) {
        decision.action = LeaveDecision::Replace;
        decision.text = hundredsLetter(hundreds) + saved.mid(2, 2) + QLatin1Char('0');
    }
    return decision;
}

} // namespace tavix::sheet
