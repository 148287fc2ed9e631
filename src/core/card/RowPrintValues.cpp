/*
 * Builds the values a print of a point's card sends from the point's database row, the comune's
 * name and the stored settings, without reading the card form. The PF and allegato come as the
 * card shows them, the memos get CR LF line breaks, and the technician's fields come from the
 * settings.
 */
#include "core/card/RowPrintValues.h"

#include "core/card/CardRow.h"
#include "core/settings/CRGestioneRegistro.h"
#include "core/settings/SettingsFormRules.h"

namespace tavix {

namespace {

// Any line break as the CR LF the card's memos send.
QString memoText(QString text)
{
    // The order matters: CR LF first becomes LF so that the pair does not turn into two breaks,
    // then each lone CR becomes LF, then every LF becomes CR LF. For example, "a\rb\r\nc" becomes
    // "a\nb\nc" and then "a\r\nb\r\nc".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

} // namespace

CardPrintValues RowPrintValues(const CardRow &row, const QString &comuneName,
                               const SettingsStore &settings)
{
    // Only the PF and the allegato use the shown form; every other field is copied from the row
    // unchanged.
    const CardShownValues shown = ShownValues(row);
    CardPrintValues v;
    v.pfShown = shown.pf;
    v.foglio = row.foglio;
    v.codice = row.comune;
    v.attendibilita = row.attendibilitaP;
    v.provincia = row.provincia;
    v.comune = comuneName;
    v.sezione = row.sezione;
    v.allegato = shown.allegato;
    v.particella = row.particella;
    v.rifPlanim = memoText(row.rifPlanim);
    v.rifAltim = memoText(row.rifAltim);
    v.annotazioni = memoText(row.annotazioni);
    // The coordinates are always filled in; only the kStampaCoord flag beside them says whether
    // they are printed.
    v.coordinates = {row.xCassini, row.yCassini, row.origineCS, row.nordGauss,
                     row.estGauss, row.fuso,     row.quota,     row.attendibilitaA};
    v.stampaCoord = settings.ReadSettingFlag(setting::kStampaCoord);
    v.tecnico = UpperCaseOneForOne(settings.ReadSetting(setting::kNomeTecnico));
    v.numeroAlbo = settings.ReadSetting(setting::kNumIscrizTecnico);
    v.qualifica = settings.ReadSetting(setting::kQualificaTecnico);
    v.provinciaTecnico = settings.ReadSetting(setting::kProvTecnico);
    return v;
}

} // namespace tavix
