#pragma once

#include <QString>
#include <QStringView>

#include <compare>
#include <optional>

namespace tavix {

class ResultTable;

// A PF named by its sheet and number as the archive writes them ("0200" and "1" or "01").
// Two keys name the same PF when the sheets agree (any case) and the numbers agree without
// their leading zeros, so "0200/01" finds the archive's "0200/1"; they order by sheet, then
// numerically by PF, as the archive's answers do.
class PfKey
{
public:
    PfKey() = default;
    PfKey(QStringView foglio, QStringView pf);

    QString foglio() const { return m_foglio; }
    QString pf() const { return m_pf; }
    QString text() const { return m_foglio + QLatin1Char('/') + m_pf; } // "0200/1"
    bool isEmpty() const { return m_foglio.isEmpty() || m_pf.isEmpty(); }

    bool operator==(const PfKey &other) const { return compare(other) == 0; }
    std::strong_ordering operator<=>(const PfKey &other) const;

private:
    int compare(const PfKey &other) const;
    QString m_foglio, m_pf;      // as given, blanks trimmed
    QString m_sheetKey, m_pfKey; // upper case; without leading zeros
};

// "FOGLIO/PF" as a user types it; nullopt when either part is empty, longer than the
// archive's fields (4 and 2), or holds a blank or another "/".
std::optional<PfKey> parsePfKey(QStringView text);

// The PF of a row of a TAF result ("Foglio", "PF"); empty when the table lacks them.
PfKey pfKeyOfRow(const ResultTable &table, int row);

} // namespace tavix
