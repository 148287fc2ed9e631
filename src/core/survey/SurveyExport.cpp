/*
 * Turns survey results into ExportTable values. Each table gets a note built from the same
 * functions that compute the results, a header, one numeric flag per column in header order, and
 * one row of text cells per check or triangle. Unknown optional values become empty strings.
 * Metres are rounded to millimetres, with the sign dropped when they round to zero.
 */
#include "core/survey/SurveyExport.h"

#include "core/geo/ExportText.h"

#include <cmath>

namespace tavix {

namespace {

QString metres(double value)
{
    // No "-0.000": a difference that rounds to nothing has no sign.
    return QString::number(std::llround(value * 1000) == 0 ? 0.0 : value, 'f', 3);
}

QString metres(const std::optional<double> &value)
{
    return value ? metres(*value) : QString();
}

} // namespace

QString shownNumber(double value, int places)
{
    // Rounding first means -0.004 at two places becomes -0.0, which compares equal to 0 and so
    // prints "0,00".
    const double scale = std::pow(10.0, places);
    const double shown = std::round(value * scale) / scale;
    return QString::number(shown == 0 ? 0.0 : shown, 'f', places)
        .replace(QLatin1Char('.'), QLatin1Char(','));
}

namespace {

QString toleranceRule(Terrain terrain)
{
    // The rule shown with the program's own numbers, so the note never disagrees with them.
    const double at300 = tolerance(terrain, 300.0), above = tolerance(terrain, 1000.0);
    const double base = tolerance(terrain, 0.0), perMetre = (at300 - base) / 300.0;
    return QStringLiteral("terreno %1: tolleranza %2 + %3 x d fino a 300 m compresi, %4 m oltre "
                          "(d distanza rilevata)")
        .arg(terrainName(terrain), csvNumberCell(QString::number(base, 'f', 2)),
             csvNumberCell(QString::number(perMetre, 'f', 4)),
             csvNumberCell(QString::number(above, 'f', 2)));
}

// Lists each pair whose height fell back to 0, as "0200/1-0200/2", joined by commas. When there
// are none, the note says every height came from the PF.
QString withoutHeight(const std::vector<DistanceCheck> &checks)
{
    QStringList pairs;
    for (const DistanceCheck &c : checks)
        if (!c.height.fromArchive)
            pairs << c.first.text() + QLatin1Char('-') + c.second.text();
    if (pairs.isEmpty())
        return QStringLiteral("Quota media dai PF per ogni coppia.");
    return QStringLiteral("Quota media 0 (quota mancante in un PF) per: %1.")
        .arg(pairs.join(QLatin1String(", ")));
}

} // namespace

ExportTable distanceChecksTable(const std::vector<DistanceCheck> &checks, Terrain terrain)
{
    ExportTable t;
    t.note = QStringLiteral("Verifica delle distanze (Istruzione per il rilievo catastale di "
                            "aggiornamento, 1988), %1. Riferimento: la distanza misurata "
                            "dell'archivio se presente, altrimenti la distanza piana dalle "
                            "coordinate TAF. Scarto = ridotta - riferimento (la rilevata quando "
                            "la coppia non ha coordinate). %2 %3")
                 .arg(toleranceRule(terrain), PlaneReduction::methodNote(), withoutHeight(checks));
    // The row cells below follow this column order and must change with it.
    t.header = QStringList{"PF1",
                           "PF2",
                           "Distanza_TAF",
                           "Distanza_misurata",
                           "Distanza_rilevata",
                           "Distanza_ridotta",
                           "Riferimento",
                           "Scarto",
                           "Tolleranza",
                           "Esito"};
    // One flag per header column, true where the cell holds a number.
    t.numeric = {false, false, true, true, true, true, false, true, true, false};
    for (const DistanceCheck &c : checks)
        t.rows << QStringList{c.first.text(),
                              c.second.text(),
                              metres(c.tafDistance),
                              metres(c.archiveDistance),
                              metres(c.surveyed),
                              metres(c.reduced),
                              referenceName(c.reference),
                              metres(c.difference),
                              metres(c.tolerance),
                              verdictText(c.verdict)};
    return t;
}

ExportTable trianglesTable(const std::vector<Triangle> &triangles,
                           const TriangleSearchOptions &options)
{
    ExportTable t;
    t.note = QStringLiteral("Triangolo fiduciale. ") + triangleRulesNote(options);
    t.header = QStringList{"Rango",     "PF1",     "PF2",           "PF3",
                           "Perimetro", "Interno", "Angolo_minimo", "Attendibilita_somma"};
    t.numeric = {true, false, false, false, true, false, true, true};
    // Ranks count from 1 in the order the triangles are given. minAngle keeps two decimals, and a
    // triangle without a reliability sum gets an empty cell.
    int rank = 0;
    for (const Triangle &tr : triangles)
        t.rows << QStringList{QString::number(++rank),
                              tr.pf[0].text(),
                              tr.pf[1].text(),
                              tr.pf[2].text(),
                              metres(tr.perimeter),
                              tr.inside ? QStringLiteral("SI") : QStringLiteral("NO"),
                              QString::number(tr.minAngle, 'f', 2),
                              tr.reliabilitySum ? QString::number(*tr.reliabilitySum) : QString()};
    return t;
}

} // namespace tavix
