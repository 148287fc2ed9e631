#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tavix {

// Entries of the list selections: sheet "/" comune code, and PF "/" sheet "/" comune code. The
// list queries take them apart by position, so they must keep exactly these shapes.
QString SheetEntry(const QString &sheet, const QString &comuneCode);
QString PFEntry(const QString &pf, const QString &sheet, const QString &comuneCode);
// The comune code of an entry: the text after its last "/".
QString EntryComuneCode(const QString &entry);

// Whether the chosen entries belong to more than one comune.
bool SeveralComuni(const QStringList &entries);
// Whether they belong to more than one province; `provinceOf` is asked once per distinct code,
// in entry order, until the first province that differs from the first entry's.
bool SeveralProvinces(const QStringList &entries,
                      const std::function<QString(const QString &code)> &provinceOf);

// The PF list of a sheet is filled again when it is empty or when the four characters from
// the third of its first entry are not the sheet. They are the sheet only after a one-digit PF:
// a list that begins with a two-digit PF is fetched afresh on every exit of the sheet list.
bool PFListNeedsRefill(const QStringList &possibleEntries, const QString &sheet);

// The moves between the possible and the chosen list. Each answers the entry to select
// afterwards in the list named by the function (-1 for none).
struct ListPair
{
    QStringList possible;
    QStringList chosen;
};
// ">": the selected possible entry goes to the end of the chosen list.
int MoveToChosen(ListPair &lists, int selectedPossible);
// "<": the selected chosen entry goes to the end of the possible list.
int MoveToPossible(ListPair &lists, int selectedChosen);
// "<<": every chosen entry, in order, goes to the end of the possible list.
int MoveAllToPossible(ListPair &lists);

// Reliability values are whole numbers; nullopt for a text that is not one.
std::optional<int> ReliabilityValue(const QString &text);

// The first fault of a reliability interval, empty when the interval may be searched.
QString ReliabilityIntervalFault(const std::optional<QString> &from,
                                 const std::optional<QString> &to);

} // namespace tavix
