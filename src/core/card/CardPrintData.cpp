/*
 * Turns a card's values into the text fields the service's print pages take. Values are gathered
 * in fixed blocks and packed with the separator, and the page and document name follow from output
 * and layout. CheckPrintData gives the pre-print checks: the first failure in order returns its
 * message, caption, flags and focus target.
 */
#include "core/card/CardPrintData.h"

#include "core/service/ImageKind.h"

#include <QCoreApplication>

namespace tavix {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("tavix", text);
}

const QString &image(const CardPrintValues &v, ImageKind kind)
{
    return v.images[size_t(kind)];
}

} // namespace

QString PackFields(const QStringList &values)
{
    QString packed;
    for (const QString &value : values)
        packed += value + kFieldSeparator;
    return packed;
}

QString ReplaceAccents(const QString &text)
{
    static const struct
    {
        char16_t letter;
        char plain;
    } table[] = {{u'à', 'a'}, {u'è', 'e'}, {u'é', 'e'}, {u'ì', 'i'}, {u'ò', 'o'}, {u'ù', 'u'}};
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        bool replaced = false;
        for (const auto &entry : table) {
            // Only the six lower-case letters match, so "È" passes unchanged. Each replaced letter
            // adds one character.
            if (c.unicode() == entry.letter) {
                out += QLatin1Char(entry.plain);
                out += QLatin1Char('\'');
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += c;
    }
    return out;
}

QStringList CutPieces(const QString &text, int size, int count)
{
    QStringList pieces;
    // Example: size 70 and count 4 on a 150-character text give characters 0–69, 70–139, 140–149
    // and an empty fourth piece.
    for (int i = 0; i < count; ++i)
        pieces << text.mid(qsizetype(i) * size, size).trimmed();
    return pieces;
}

QString ShownPF(const QString &pf)
{
    // "1" gives "01". An empty or longer PF is returned unchanged.
    return pf.size() == 1 ? QLatin1Char('0') + pf : pf;
}

QString HtmlDocumentName(const QString &pfShown, const QString &foglio, const QString &codice,
                         const QString &sezione)
{
    // Example: "01", "0200", "H501" and an empty sezione give "01_0200_H501.html". PdfDocumentName
    // gives "H501-0200-01.PDF".
    return pfShown + QLatin1Char('_') + foglio + QLatin1Char('_') + codice + sezione +
           QLatin1String(".html");
}

QString PdfDocumentName(const QString &pfShown, const QString &foglio, const QString &codice,
                        const QString &sezione)
{
    return codice + sezione + QLatin1Char('-') + foglio + QLatin1Char('-') + pfShown +
           QLatin1String(".PDF");
}

QString PrintedCardEntry(const QString &pfShown, const QString &foglio, const QString &codice)
{
    return pfShown + QLatin1Char('_') + foglio + QLatin1Char('_') + codice;
}

QStringList IdentityBlock(const CardPrintValues &v)
{
    return {v.pfShown, v.foglio,  v.codice,   v.attendibilita, v.provincia,
            v.comune,  v.sezione, v.allegato, v.particella};
}

QStringList FrontBlock(const CardPrintValues &v)
{
    // 9 identity values, 4 + 4 reference pieces, 8 coordinates, 3 images and 3 annotation pieces
    // make 31.
    QStringList values = IdentityBlock(v);
    values << CutPieces(v.rifPlanim, 70, 4) << CutPieces(v.rifAltim, 70, 4);
    for (const QString &c : v.coordinates)
        values << (v.stampaCoord ? c : QString());
    values << image(v, ImageKind::Photograph) << image(v, ImageKind::MapExtract)
           << image(v, ImageKind::DetailMonograph);
    values << CutPieces(v.annotazioni, 85, 3);
    return values;
}

QStringList TechnicianBlock(const CardPrintValues &v)
{
    return {v.tecnico, v.numeroAlbo, v.qualifica, v.provinciaTecnico};
}

CardPrintFields BuildCardPrint(const CardPrintValues &v, PrintOutput output, CardLayout layout,
                               const QString &cardPrintPage)
{
    // HTML output sends the front and the back separately, the back being identity plus technician
    // (13 values). PDF output sends only the front, with 35 values. Pregeo adds the sportello and
    // the auxiliary image.
    const bool pregeo = layout == CardLayout::Pregeo;
    const QStringList pregeoTail = {v.sportello, image(v, ImageKind::AuxiliaryInfo)};
    CardPrintFields f;
    if (output == PrintOutput::Html) {
        f.page = pregeo ? QStringLiteral("stampa_scheda_pregeo.php") : cardPrintPage;
        QStringList front = FrontBlock(v);
        QStringList back = IdentityBlock(v) + TechnicianBlock(v);
        if (pregeo) {
            front << v.sportello;
            back << pregeoTail;
        }
        f.datiFronte = PackFields(front);
        f.sendRetro = true;
        f.datiRetro = PackFields(back);
        f.documentName = HtmlDocumentName(v.pfShown, v.foglio, v.codice, v.sezione);
    } else {
        f.page = pregeo ? QStringLiteral("pdf_pregeo_crea.php") : QStringLiteral("pdf_crea.php");
        QStringList front = FrontBlock(v) + TechnicianBlock(v);
        if (pregeo)
            front << pregeoTail;
        f.datiFronte = PackFields(front);
        f.documentName = PdfDocumentName(v.pfShown, v.foglio, v.codice, v.sezione);
    }
    return f;
}

PrintCheck CheckPrintData(const PrintCheckInput &in)
{
    const QString avviso = tr("Avviso");
    const QString errore = tr("ERRORE");
    // The text checks return "Avviso", flag 64 and a control to focus. The image checks come last
    // and return "ERRORE", flag 16 and no focus.
    if (in.tecnico.isEmpty())
        return {tr("Nome del tecnico obbligatorio"), avviso, 64, QStringLiteral("TecnicoEdit")};
    if (in.rifPlanim.isEmpty())
        return {tr("Riferimenti planimetrici obbligatori"), avviso, 64,
                QStringLiteral("Memo_RifPlanim")};
    if (in.rifAltim.isEmpty())
        return {tr("Riferimenti altimetrici obbligatori"), avviso, 64,
                QStringLiteral("Memo_RifAltim")};
    if (in.numIscrizTecnico.isEmpty())
        return {
            tr("Il numero dell'albo del tecnico è obbligatorio: inserirlo nel relativo archivio"),
            avviso, 64, QStringLiteral("TecnicoEdit")};
    if (!in.hasMapExtract)
        return {tr("Emp non associato."), errore, 16, QString()};
    if (!in.hasPhotograph)
        return {tr("Fotografia non associata."), errore, 16, QString()};
    return {};
}

} // namespace tavix
