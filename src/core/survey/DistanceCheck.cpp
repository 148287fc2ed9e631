/*
 * Checks a surveyed distance between two PF of a TAF result. The constructor indexes the result's
 * rows by PF, and check validates the pair. reduce brings the surveyed distance onto the pair's
 * common plane when there is one. The difference is then taken against the archive's measured
 * distance or, lacking that, the plane distance of the TAF coordinates. The tolerance comes from
 * the surveyed distance and the terrain, and the verdict from the difference and the tolerance.
 */
#include "core/survey/DistanceCheck.h"

#include "core/geo/CommonPlane.h"
#include "core/geo/TafGeoRows.h"
#include "core/service/Error.h"
#include "core/service/ResultTable.h"
#include "core/survey/MeasuredDistances.h"

#include <cmath>

namespace tavix {

QString referenceName(ReferenceKind kind)
{
    return kind == ReferenceKind::Misurata ? QStringLiteral("MISURATA") : QStringLiteral("TAF");
}

DistanceChecker::DistanceChecker(const ResultTable &taf, const MeasuredDistances &measured,
                                 const GaussBoagaConverter &converter,
                                 const PlaneReduction &reduction)
    : m_taf(taf), m_measured(measured), m_converter(converter), m_reduction(reduction)
{
    for (int r = 0; r < taf.rowCount(); ++r)
        m_rows.emplace(pfKeyOfRow(taf, r), r); // a PF given twice keeps its first row
}

int DistanceChecker::rowOf(const PfKey &pf) const
{
    const auto at = m_rows.find(pf);
    return at == m_rows.end() ? -1 : at->second;
}

void DistanceChecker::reduce(DistanceCheck &c, int row1, int row2) const
{
    const int quota = optionalField(m_taf, QStringLiteral("Quota"));
    // Without a Quota field, the height stays at its default.
    c.height = quota < 0
                   ? PairHeight{}
                   : pairHeight(cellNumber(m_taf, row1, quota), cellNumber(m_taf, row2, quota));
    const std::optional<CommonPlane> plane = commonPlane(m_taf, {row1, row2}, m_converter);
    // No common plane leaves system, tafDistance and reduced unset.
    if (!plane)
        return;
    const QPointF a = plane->points[0], b = plane->points[1];
    // The Gauss-Boaga reduction takes the midpoint: points (0,0) and (300,400) give (150,200) and
    // a plane distance of 500.
    const QPointF middle = (a + b) / 2;
    const std::optional<Reduction> r =
        plane->kind == CommonPlane::GaussBoaga
            ? m_reduction.gaussBoaga(c.surveyed, c.height.metres, plane->fuso, middle.x(),
                                     middle.y())
            : m_reduction.cassini(c.surveyed, c.height.metres);
    // A failed reduction also sets nothing, so tafDistance and reduced are either set together or
    // not at all.
    if (!r)
        return;
    c.system = plane->name();
    c.tafDistance = std::hypot(b.x() - a.x(), b.y() - a.y());
    c.reduced = r->reduced;
}

DistanceCheck DistanceChecker::check(const PfKey &first, const PfKey &second, double surveyed,
                                     Terrain terrain) const
{
    const QString pair = QStringLiteral("%1 - %2").arg(first.text(), second.text());
    const int row1 = rowOf(first), row2 = rowOf(second);
    // A missing PF is named first, before the pair itself is checked.
    for (const auto &[pf, row] : {std::pair{first, row1}, std::pair{second, row2}})
        if (row < 0)
            throw Error(QStringLiteral("Il PF %1 non è nel risultato del comune").arg(pf.text()));
    if (first == second)
        throw Error(QStringLiteral("La coppia %1 unisce un PF a se stesso").arg(pair));
    // Rejects NaN, infinity, zero and negative values.
    if (!std::isfinite(surveyed) || surveyed <= 0)
        throw Error(QStringLiteral("Distanza rilevata non valida per la coppia %1: serve un "
                                   "numero di metri maggiore di zero")
                        .arg(pair));
    DistanceCheck c;
    c.first = first;
    c.second = second;
    c.surveyed = surveyed;
    reduce(c, row1, row2);
    if (const MeasuredDistance *m = m_measured.find(first, second)) {
        c.reference = ReferenceKind::Misurata;
        c.archiveDistance = m->metres;
        // Reduced first whenever the pair has a plane; a pair without coordinates cannot be
        // reduced and is compared as surveyed (the output shows no reduced distance then).
        c.difference = c.reduced.value_or(surveyed) - m->metres;
    } else if (c.tafDistance) {
        c.reference = ReferenceKind::Taf;
        // reduced is always set when tafDistance is: a reduced 100.03 against 100.00 gives 0.03.
        c.difference = *c.reduced - *c.tafDistance;
    } else {
        throw Error(QStringLiteral("La coppia %1 non ha una distanza misurata nell'archivio né "
                                   "un sistema di coordinate comune: servono le coordinate "
                                   "Gauss-Boaga di entrambi i PF, oppure le Cassini-Soldner "
                                   "della stessa origine")
                        .arg(pair));
    }
    // The tolerance takes the surveyed distance as typed, not the reduced one.
    c.tolerance = tolerance(terrain, surveyed);
    c.verdict = verdictOf(c.difference, c.tolerance);
    return c;
}

} // namespace tavix
