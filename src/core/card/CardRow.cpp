/*
 * Reads one result row into a CardRow by field name, and derives the texts the card shows for the
 * sheet, the PF and the comune.
 */
#include "core/card/CardRow.h"

#include "core/card/CardPrintData.h"
#include "core/service/Error.h"
#include "core/service/ResultTable.h"

namespace tavix {

CardRow CardRowAt(const ResultTable &table, int row)
{
    // Any lookup that throws gives empty text, so one absent field does not stop the rest of the
    // row.
    auto text = [&](const char *name) {
        try {
            return table.textAt(row, table.fieldByName(QLatin1String(name)));
        } catch (const Error &) {
            return QString(); // a packet without the field
        }
    };
    CardRow r;
    r.provincia = text("Provincia");
    r.comune = text("Comune");
    r.sezione = text("Sezione");
    r.foglio = text("Foglio");
    r.pf = text("PF");
    r.particella = text("Particella");
    r.attendibilitaP = text("Attendibilita_P");
    r.attendibilitaA = text("Attendibilita_A");
    r.xCassini = text("XCassini");
    r.yCassini = text("YCassini");
    r.origineCS = text("Origine_CS");
    r.nordGauss = text("NordGauss");
    r.estGauss = text("EstGauss");
    r.fuso = text("Fuso");
    r.quota = text("Quota");
    r.rifPlanim = text("Rif_Planim");
    r.rifAltim = text("Rif_Altim");
    r.annotazioni = text("Annotazioni");
    return r;
}

CardShownValues ShownValues(const CardRow &row)
{
    CardShownValues shown;
    if (!row.foglio.isEmpty()) {
        // Example: "123A" gives foglio "123" and allegato "A", while "12" gives "12" and an empty
        // allegato.
        shown.foglio = row.foglio.left(3);
        shown.allegato = row.foglio.mid(3, 1);
    }
    shown.pf = ShownPF(row.pf);
    return shown;
}

QString NomePanelText(const QString &comuneName, const QString &sezione)
{
    // Example: "ROMA" with sezione "B" gives "ROMA sezione B", and with no sezione just "ROMA".
    if (sezione.isEmpty())
        return comuneName;
    return comuneName + QLatin1String(" sezione ") + sezione;
}

} // namespace tavix
