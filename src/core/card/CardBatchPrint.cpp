/*
 * Prints a batch of cards into one PDF. The technician is checked once, with the first item. Then,
 * for each point in order, the service's images are downloaded, the card values are built, the
 * missing items become notes, and the card is printed and fetched as bytes. Each point's images
 * live only for one loop pass, because PointImages deletes them on destruction. Any thrown error
 * ends the batch before writeMerged, so a failed batch writes no file.
 */
#include "core/card/CardBatchPrint.h"

#include "core/card/CardPrintRequest.h"
#include "core/card/PdfMerge.h"
#include "core/card/RowPrintValues.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/service/Error.h"
#include "core/service/ImageKind.h"
#include "core/service/ServiceConstants.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

namespace tavix {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("CardBatchPrint", text);
}

QString pfLabel(const CardRow &row)
{
    return row.foglio + QLatin1Char('/') + row.pf; // as the archive gives them: "0200/1"
}

// The card's own messages for the technician; what else the card requires becomes a note.
void checkTechnician(const CardPrintValues &v)
{
    // References and both images are given as present, so only the technician checks can fail.
    // CheckPrintData tests the name first and the register number after the references.
    PrintCheckInput in;
    in.tecnico = v.tecnico;
    in.numIscrizTecnico = v.numeroAlbo;
    in.rifPlanim = in.rifAltim = QStringLiteral("-");
    in.hasMapExtract = in.hasPhotograph = true;
    const PrintCheck check = CheckPrintData(in);
    if (!check.passed())
        throw Error(check.message);
}

// The images the service holds for one point, downloaded for its print and deleted with it.
class PointImages
{
public:
    PointImages(TDM_Data &data, const CardRow &row)
    {
        try {
            // When the request throws, every name stays empty, so no path is set and the notes
            // report a single download failure.
            m_downloaded =
                data.DownloadImages(row.comune, row.sezione, row.foglio, row.pf).localNames;
        } catch (const Error &) {
            m_failed = true; // the data module has reported the failed request
        }
        // Only names whose file exists become print paths. m_downloaded keeps every returned name,
        // so the destructor removes whatever was written.
        for (size_t k = 0; k < m_paths.size(); ++k)
            if (!m_downloaded[k].isEmpty() && QFileInfo(m_downloaded[k]).isFile())
                m_paths[k] = m_downloaded[k]; // a failed transfer leaves no file
    }
    ~PointImages()
    {
        for (const QString &file : m_downloaded)
            if (!file.isEmpty())
                QFile::remove(file);
    }
    // Copying is deleted so that two objects never remove the same files.
    PointImages(const PointImages &) = delete;
    PointImages &operator=(const PointImages &) = delete;

    const std::array<QString, 4> &paths() const { return m_paths; }
    bool has(ImageKind kind) const { return !m_paths[size_t(kind)].isEmpty(); }
    bool failed() const { return m_failed; }

private:
    std::array<QString, 4> m_downloaded, m_paths;
    bool m_failed = false;
};

QStringList missingOf(const CardRow &row, const PointImages &images)
{
    QStringList missing;
    // A failed download replaces the separate photograph and map extract notes with one note. The
    // reference notes are added in both cases, and whitespace-only text counts as missing.
    if (images.failed())
        missing << tr("immagini non scaricate");
    else {
        if (!images.has(ImageKind::Photograph))
            missing << tr("fotografia mancante");
        if (!images.has(ImageKind::MapExtract))
            missing << tr("estratto di mappa mancante");
    }
    if (row.rifPlanim.trimmed().isEmpty())
        missing << tr("riferimenti planimetrici mancanti");
    if (row.rifAltim.trimmed().isEmpty())
        missing << tr("riferimenti altimetrici mancanti");
    return missing;
}

// Prints one card as PDF, records it and fetches the document.
QByteArray printedCard(ServiceSession &session, const CardPrintValues &v, const QString &pf)
{
    // With PDF output, BuildCardPrint picks pdf_crea.php and appends the technician block to the
    // front. cardPrintPage is used only for HTML output.
    const CardPrintFields fields =
        BuildCardPrint(v, PrintOutput::Pdf, CardLayout::Norma, cardPrintPage());
    const QString failure = SendCardPrint(session, fields);
    // A non-empty answer is the service's refusal or the request's failure. Throwing here ends the
    // whole batch.
    if (!failure.isEmpty())
        throw Error(tr("Stampa della scheda del PF %1 non riuscita: %2").arg(pf, failure));
    QByteArray document;
    try {
        document = FetchPrintedCardBytes(session, fields.documentName);
    } catch (const Error &e) {
        throw Error(tr("Impossibile scaricare la scheda del PF %1: %2").arg(pf, e.text()));
    }
    // As the card does: a print whose document never came is not reported as printed.
    session.recordPrintedCard(PrintedCardEntry(v.pfShown, v.foglio, v.codice));
    return document;
}

// "Schede_H501_0200-1_0200-2.pdf": only letters, digits and "-" from the archive's values.
QString mergedName(const std::vector<CardBatchItem> &items)
{
    // The unsafe characters are removed from each part after its "-" is added and before the parts
    // are joined with "_". So a value such as "A/B" becomes "AB", and the separators survive.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9-]"));
    const CardRow &first = items.front().point;
    QStringList parts{QStringLiteral("Schede"), first.comune + first.sezione};
    for (const CardBatchItem &item : items)
        parts << item.point.foglio + QLatin1Char('-') + item.point.pf;
    for (QString &part : parts)
        part.remove(unsafe);
    return parts.join(QLatin1Char('_')) + QLatin1String(".pdf");
}

QString writeMerged(const QString &folder, const QString &name, const QByteArray &pdf)
{
    if (!QDir().mkpath(folder))
        throw Error(tr("Impossibile creare la cartella %1").arg(QDir::toNativeSeparators(folder)));
    const QString path = QDir(folder).filePath(name);
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the path only on commit, so a failed write
    // leaves any existing file at the path as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
        throw Error(tr("Impossibile scrivere il file %1: %2")
                        .arg(QDir::toNativeSeparators(path), file.errorString()));
    return path;
}

} // namespace

CardBatchResult printCardsAsOnePdf(TDM_Data &data, const SettingsStore &settings,
                                   const std::vector<CardBatchItem> &items, const QString &folder)
{
    // Both limits are checked before any download or print is made.
    if (items.empty())
        throw Error(tr("Nessun PF di cui stampare la scheda"));
    if (items.size() > size_t(kMaxCards))
        throw Error(
            tr("Troppe schede in una stampa (%1): al massimo %2").arg(items.size()).arg(kMaxCards));
    // The technician values come from the settings and are the same for every item, so checking
    // the first item covers them all.
    checkTechnician(RowPrintValues(items.front().point, items.front().comuneName, settings));
    CardBatchResult result;
    std::vector<PdfDocument> cards;
    for (const CardBatchItem &item : items) {
        const QString pf = pfLabel(item.point);
        CardPrintValues v = RowPrintValues(item.point, item.comuneName, settings);
        // The images are deleted at the end of this iteration, after printedCard has sent the
        // print and fetched the document.
        const PointImages images(data, item.point);
        v.images = images.paths();
        for (const QString &missing : missingOf(item.point, images))
            result.notes << tr("PF %1: %2").arg(pf, missing);
        // Every document stays in memory until the merge, which kMaxCards bounds at 12 cards.
        cards.push_back({tr("scheda del PF %1").arg(pf), printedCard(data.session(), v, pf)});
    }
    // A merge failure throws before writeMerged, so no partial file is written.
    result.pdfPath = writeMerged(folder, mergedName(items), mergePdfDocuments(cards));
    return result;
}

} // namespace tavix
