/*
 * Builds the archive's measured distances from a service answer table. Each valid row becomes a
 * pair with its PF in order, and invalid or repeated pairs are counted as left out. The rows are
 * kept sorted by pair so that find can binary-search them.
 */
#include "core/survey/MeasuredDistances.h"

#include "core/geo/TafGeoRows.h"
#include "core/service/Error.h"
#include "core/service/ResultTable.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace tavix {

namespace {

struct AnswerFields
{
    int foglio1, pf1, foglio2, pf2, distanza, sqm, protocollo, data;
};

AnswerFields answerFields(const ResultTable &table)
{
    // All eight fields are required; the first missing one is named in the error.
    auto need = [&table](const char *name) {
        const int f = optionalField(table, QLatin1String(name));
        if (f < 0)
            throw Error(QStringLiteral("Risposta delle distanze misurate senza il campo %1")
                            .arg(QLatin1String(name)));
        return f;
    };
    return {need("Foglio1"),  need("PF1"), need("Foglio2"),    need("PF2"),
            need("Distanza"), need("SQM"), need("Protocollo"), need("Data_Rilievo")};
}

bool pairLess(const MeasuredDistance &x, const MeasuredDistance &y)
{
    return std::tie(x.first, x.second) < std::tie(y.first, y.second);
}

} // namespace

MeasuredDistances MeasuredDistances::fromTable(const ResultTable &table)
{
    MeasuredDistances model;
    // An inactive table gives an empty model with nothing left out.
    if (!table.isActive())
        return model;
    const AnswerFields f = answerFields(table);
    for (int r = 0; r < table.rowCount(); ++r) {
        MeasuredDistance m;
        m.first = PfKey(table.textAt(r, f.foglio1), table.textAt(r, f.pf1));
        m.second = PfKey(table.textAt(r, f.foglio2), table.textAt(r, f.pf2));
        const std::optional<double> metres = cellNumber(table, r, f.distanza);
        // Rows with an empty PF, a PF paired with itself, or a missing, non-finite or non-positive
        // distance are dropped and counted.
        if (m.first.isEmpty() || m.second.isEmpty() || m.first == m.second || !metres ||
            !std::isfinite(*metres) || *metres <= 0) {
            ++model.m_leftOut;
            continue;
        }
        // Ordering each pair lets (A,B) and (B,A) meet as one pair, and lets find normalise its
        // query the same way.
        if (m.second < m.first)
            std::swap(m.first, m.second);
        m.metres = *metres;
        m.sqm = cellNumber(table, r, f.sqm);
        m.protocollo = table.textAt(r, f.protocollo);
        m.dataRilievo = table.textAt(r, f.data);
        model.m_rows.push_back(std::move(m));
    }
    std::stable_sort(model.m_rows.begin(), model.m_rows.end(), pairLess);
    // stable_sort keeps table order among equal pairs, and unique keeps the first of each run, so
    // a repeated pair keeps its earliest row. For example, (A,B,10) followed by (B,A,12) keeps 10
    // and counts one row left out.
    const auto twins = std::unique(model.m_rows.begin(), model.m_rows.end(),
                                   [](const MeasuredDistance &x, const MeasuredDistance &y) {
                                       return x.first == y.first && x.second == y.second;
                                   });
    model.m_leftOut += int(model.m_rows.end() - twins);
    model.m_rows.erase(twins, model.m_rows.end());
    return model;
}

const MeasuredDistance *MeasuredDistances::find(const PfKey &a, const PfKey &b) const
{
    MeasuredDistance probe;
    probe.first = std::min(a, b);
    probe.second = std::max(a, b);
    // Relies on m_rows being sorted by pairLess, as fromTable leaves it.
    const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), probe, pairLess);
    if (at == m_rows.end() || at->first != probe.first || at->second != probe.second)
        return nullptr;
    return &*at;
}

std::vector<const MeasuredDistance *> MeasuredDistances::of(const PfKey &pf) const
{
    std::vector<const MeasuredDistance *> out;
    // A linear scan; the pointers stay valid as long as the model is unchanged.
    for (const MeasuredDistance &m : m_rows)
        if (m.first == pf || m.second == pf)
            out.push_back(&m);
    return out;
}

} // namespace tavix
