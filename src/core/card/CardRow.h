#pragma once

#include <QString>

namespace tavix {

class ResultTable;

// One point of the result as the card takes it: every value as its plain text ("." as the
// decimal point), a field the packet lacks as empty text.
struct CardRow
{
    QString provincia, comune, sezione, foglio, pf, particella;
    QString attendibilitaP, attendibilitaA;
    QString xCassini, yCassini, origineCS, nordGauss, estGauss, fuso, quota;
    QString rifPlanim, rifAltim, annotazioni;
};

// The row `row` of the table as the grid counts rows (through the filter).
CardRow CardRowAt(const ResultTable &table, int row);

// What the card shows for values it does not show as they are.
struct CardShownValues
{
    QString foglio;   // the sheet number: first three characters
    QString allegato; // the fourth character, empty when there is none
    QString pf;       // with a "0" in front when one character long
};
CardShownValues ShownValues(const CardRow &row);

// The comune name, followed by " sezione " and the sezione when there is one.
QString NomePanelText(const QString &comuneName, const QString &sezione);

} // namespace tavix
