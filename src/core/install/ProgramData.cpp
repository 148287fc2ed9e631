/*
 * Finds a data file or folder in two places. It tries the path beside the executable first, then
 * the installed data folder reached through the TAVIX_DATA_FROM_BIN prefix, and falls back to the
 * first path.
 */
#include "core/install/ProgramData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tavix {

QString ProgramDataPath(const QString &programDir, const QString &relative)
{
    const QDir program(programDir);
    const QString beside = program.filePath(relative);
    if (QFileInfo::exists(beside))
        return beside;
    // cleanPath folds any "." or ".." segments that the joined prefix brings, so the returned path
    // is plain.
    const QString installed = QDir::cleanPath(
        program.filePath(QStringLiteral(TAVIX_DATA_FROM_BIN) + QLatin1Char('/') + relative));
    return QFileInfo::exists(installed) ? installed : beside;
}

QString ProgramDataPath(const QString &relative)
{
    return ProgramDataPath(QCoreApplication::applicationDirPath(), relative);
}

} // namespace tavix
