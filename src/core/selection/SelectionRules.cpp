/*
 * Rules behind the list selection windows. They build and read "/"-separated sheet and PF entries,
 * tell whether chosen entries span several comuni or provinces, move entries between a possible
 * and a chosen list, and check a reliability interval. The functions work only on their arguments;
 * the ListPair moves change the pair passed in.
 */
#include "core/selection/SelectionRules.h"

#include <QCoreApplication>
#include <QSet>

namespace tavix {

namespace {

// Translations are looked up under the context "SelectionRules".
QString tr(const char *text)
{
    return QCoreApplication::translate("SelectionRules", text);
}

const QLatin1Char kSeparator('/');

} // namespace

QString SheetEntry(const QString &sheet, const QString &comuneCode)
{
    return sheet + kSeparator + comuneCode;
}

QString PFEntry(const QString &pf, const QString &sheet, const QString &comuneCode)
{
    return pf + kSeparator + sheet + kSeparator + comuneCode;
}

QString EntryComuneCode(const QString &entry)
{
    // section with -1 gives the text after the last "/", so "3/0012/A001" gives "A001"; an entry
    // without "/" gives itself.
    return entry.section(kSeparator, -1);
}

// Whole codes are compared: a sezione's five characters are one code, and two codes that share
// their last four characters may still be two comuni.
bool SeveralComuni(const QStringList &entries)
{
    if (entries.isEmpty())
        return false;
    const QString first = EntryComuneCode(entries.first());
    for (const QString &entry : entries)
        if (EntryComuneCode(entry) != first)
            return true;
    return false;
}

bool SeveralProvinces(const QStringList &entries,
                      const std::function<QString(const QString &code)> &provinceOf)
{
    if (entries.isEmpty())
        return false;
    // Codes already asked are remembered, so provinceOf runs once per distinct code and the loop
    // stops at the first differing province.
    QSet<QString> asked;
    const QString firstCode = EntryComuneCode(entries.first());
    const QString firstProvince = provinceOf(firstCode);
    asked.insert(firstCode);
    for (const QString &entry : entries) {
        const QString code = EntryComuneCode(entry);
        if (asked.contains(code))
            continue;
        asked.insert(code);
        if (provinceOf(code) != firstProvince)
            return true;
    }
    return false;
}

bool PFListNeedsRefill(const QStringList &possibleEntries, const QString &sheet)
{
    // mid(2, 4) reads characters 2 to 5. "3/0012/A001" gives "0012", but "12/0012/A001" gives
    // "/001", which never equals a four-character sheet.
    return possibleEntries.isEmpty() || possibleEntries.first().mid(2, 4) != sheet;
}

int MoveToChosen(ListPair &lists, int selectedPossible)
{
    // An index out of range moves nothing. The result is 0 whenever chosen holds any entry.
    if (selectedPossible >= 0 && selectedPossible < lists.possible.size())
        lists.chosen.append(lists.possible.takeAt(selectedPossible));
    return lists.chosen.isEmpty() ? -1 : 0;
}

int MoveToPossible(ListPair &lists, int selectedChosen)
{
    if (selectedChosen >= 0 && selectedChosen < lists.chosen.size())
        lists.possible.append(lists.chosen.takeAt(selectedChosen));
    // The result is 0 only while both lists still hold entries.
    return !lists.chosen.isEmpty() && !lists.possible.isEmpty() ? 0 : -1;
}

int MoveAllToPossible(ListPair &lists)
{
    if (lists.chosen.isEmpty())
        return -1;
    lists.possible.append(lists.chosen);
    lists.chosen.clear();
    return 0;
}

std::optional<int> ReliabilityValue(const QString &text)
{
    bool ok = false;
    // Text is trimmed, so " 7 " is accepted; "3.5" and the empty text give nullopt.
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QString ReliabilityIntervalFault(const std::optional<QString> &from,
                                 const std::optional<QString> &to)
{
    if (!from)
        return tr("Selezionare un valore nella lista \"DA\" ");
    if (!to)
        return tr("Selezionare un valore nella lista \"A\" ");
    // Both texts are checked before the comparison, so both dereferences below hold. "5" to "3"
    // fails; equal values pass.
    for (const QString &text : {*from, *to})
        if (!ReliabilityValue(text))
            return tr("\"%1\" non è un valore intero di attendibilità").arg(text);
    if (*ReliabilityValue(*from) > *ReliabilityValue(*to))
        return tr("Il valore scelto \"DA\" deve essere minore del valore scelto \"A\"");
    return {};
}

} // namespace tavix
