/*
 * Builds and compares PF keys. The constructor keeps the trimmed text for display and derives an
 * upper-case sheet and a zero-stripped number, which only compare uses; equality and ordering both
 * go through compare. parsePfKey checks typed text against the field lengths before building a
 * key, and pfKeyOfRow reads a key from a table row.
 */
#include "core/survey/PfKey.h"

#include "core/geo/TafGeoRows.h"
#include "core/service/ResultTable.h"

namespace tavix {

namespace {

// Keeps at least the last character, so "007" gives "7", "00" gives "0" and "" stays empty.
QString withoutLeadingZeros(const QString &pf)
{
    qsizetype zeros = 0;
    while (zeros + 1 < pf.size() && pf[zeros] == QLatin1Char('0'))
        ++zeros;
    return pf.mid(zeros);
}

bool isPart(QStringView part, qsizetype longest)
{
    if (part.isEmpty() || part.size() > longest)
        return false;
    for (const QChar c : part)
        if (c.isSpace() || c == QLatin1Char('/'))
            return false;
    return true;
}

} // namespace

PfKey::PfKey(QStringView foglio, QStringView pf)
    : m_foglio(foglio.trimmed().toString()), m_pf(pf.trimmed().toString()),
      m_sheetKey(m_foglio.toUpper()), m_pfKey(withoutLeadingZeros(m_pf).toUpper())
{
}

int PfKey::compare(const PfKey &other) const
{
    if (const int c = m_sheetKey.compare(other.m_sheetKey); c != 0)
        return c;
    // Numbers of different lengths order by length: "7" before "10".
    if (m_pfKey.size() != other.m_pfKey.size())
        return m_pfKey.size() < other.m_pfKey.size() ? -1 : 1;
    return m_pfKey.compare(other.m_pfKey);
}

std::strong_ordering PfKey::operator<=>(const PfKey &other) const
{
    const int c = compare(other);
    return c < 0   ? std::strong_ordering::less
           : c > 0 ? std::strong_ordering::greater
                   : std::strong_ordering::equal;
}

std::optional<PfKey> parsePfKey(QStringView text)
{
    const QStringView t = text.trimmed();
    const qsizetype slash = t.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return std::nullopt;
    // Splits at the first slash. A second slash lands in pf and isPart rejects it, as it does
    // blanks around the slash, as in "0200 / 1".
    const QStringView foglio = t.left(slash), pf = t.mid(slash + 1);
    if (!isPart(foglio, 4) || !isPart(pf, 2))
        return std::nullopt;
    return PfKey(foglio, pf);
}

PfKey pfKeyOfRow(const ResultTable &table, int row)
{
    const int foglio = optionalField(table, QStringLiteral("Foglio"));
    const int pf = optionalField(table, QStringLiteral("PF"));
    if (foglio < 0 || pf < 0)
        return {};
    return PfKey(table.textAt(row, foglio), table.textAt(row, pf));
}

} // namespace tavix
