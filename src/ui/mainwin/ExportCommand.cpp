/*
 * Exports the shown rows of the current result to a CSV, GeoJSON, KML or GPX file.
 * FileEsporta_ActionExecute asks for a path and takes the format from the file's suffix, or else
 * from the chosen filter. It adds the format's suffix when the name has none and hands over to
 * ExportShownRows. That method builds the bytes with exportTaf, writes them through QSaveFile and
 * reports how many PF went into the file.
 */
#include "ui/mainwin/ExportCommand.h"

#include "core/geo/TafExport.h"
#include "core/result/CurrentResult.h"
#include "core/service/Error.h"
#include "ui/controls/ZRMessageBox.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

namespace tavix {

ExportCommand::ExportCommand(const CurrentResult &result, QWidget *window)
    : QObject(window), m_result(result), m_window(window)
{
}

void ExportCommand::FileEsporta_ActionExecute()
{
    if (!m_result.table().isActive())
        return;
    QStringList filters;
    for (ExportFormat f :
         {ExportFormat::Csv, ExportFormat::GeoJson, ExportFormat::Kml, ExportFormat::Gpx})
        filters << exportFilter(f);
    // The third filter, KML, is preselected in the dialog.
    QString chosen = filters[2];
    const QString path =
        QFileDialog::getSaveFileName(m_window, tr("Esporta i PF visualizzati"), QString(),
                                     filters.join(QStringLiteral(";;")), &chosen);
    if (path.isEmpty())
        return;
    // The filter's position in the list is cast to ExportFormat; a filter not found in the list
    // gives 0.
    ExportFormat format = ExportFormat(filters.indexOf(chosen) < 0 ? 0 : filters.indexOf(chosen));
    // A known suffix wins over the filter: "punti.gpx" saved with the KML filter is written as
    // GPX.
    if (const std::optional<ExportFormat> bySuffix = exportFormatByName(QFileInfo(path).suffix()))
        format = *bySuffix;
    // A name without a suffix gets the format's one: "punti" with the CSV filter becomes "punti."
    // followed by exportSuffix(Csv).
    const QString file =
        QFileInfo(path).suffix().isEmpty() ? path + QLatin1Char('.') + exportSuffix(format) : path;
    ExportShownRows(file, format);
}

bool ExportCommand::ExportShownRows(const QString &path, ExportFormat format)
{
    TafExport result;
    try {
        const GaussBoagaConverter converter;
        result = exportTaf(m_result.table(), format, converter);
    } catch (const Error &e) {
        ZRMessageBox(m_window, e.text(), tr("ERRORE"), MB_ICONERROR);
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(result.bytes) != result.bytes.size() ||
        !out.commit()) {
        ZRMessageBox(m_window,
                     tr("Impossibile scrivere il file %1: %2")
                         .arg(QDir::toNativeSeparators(path), out.errorString()),
                     tr("ERRORE"), MB_ICONERROR);
        return false;
    }
    // CSV counts every row, while the other formats count only located rows, since the unlocated
    // ones are not in those files.
    const int written =
        format == ExportFormat::Csv ? result.rows.rows : int(result.rows.located.size());
    QString text =
        tr("Esportati %1 PF nel file %2.").arg(written).arg(QDir::toNativeSeparators(path));
    const QString left = unlocatedSummary(result.rows);
    if (!left.isEmpty())
        text += QLatin1Char('\n') + left +
                (format == ExportFormat::Csv ? tr(" Nel CSV hanno latitudine e longitudine vuote.")
                                             : tr(" Non sono nel file."));
    ZRMessageBox(m_window, text, tr("INFORMAZIONE"), MB_ICONINFORMATION);
    return true;
}

} // namespace tavix
