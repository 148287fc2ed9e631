/*
 * Supplies the province names from a fixed table, and each province's comuni from a text file in
 * the comuni folder. The folder is the program-data default unless setComuniFolder has set
 * another. Each file is read whole and split by SplitLines, with each line decoded by fromCp1252.
 */
#include "core/settings/ReferenceLists.h"

#include "core/install/ProgramData.h"
#include "core/service/Cp1252.h"
#include "core/service/Error.h"

#include <QCoreApplication>
#include <QFile>

namespace tavix {

namespace {

// clang-format off
const char *const kProvinces[] = {
    "AGRIGENTO", "ALESSANDRIA", "ANCONA", "AOSTA", "AREZZO", "ASCOLI PICENO", "ASTI",
    "AVELLINO", "BARI", "BELLUNO", "BENEVENTO", "BERGAMO", "BIELLA", "BOLOGNA", "BOLZANO",
    "BRESCIA", "BRINDISI", "CAGLIARI", "CALTANISSETTA", "CAMPOBASSO", "CASERTA", "CATANIA",
    "CATANZARO", "CHIETI", "COMO", "COSENZA", "CREMONA", "CROTONE", "CUNEO", "ENNA", "FERRARA",
    "FIRENZE", "FOGGIA", "FORLI", "FROSINONE", "GENOVA", "GORIZIA", "GROSSETO", "IMPERIA",
    "ISERNIA", "LA SPEZIA", "L'AQUILA", "LATINA", "LECCE", "LECCO", "LIVORNO", "LODI", "LUCCA",
    "MACERATA", "MANTOVA", "MASSA CARRARA", "MATERA", "MESSINA", "MILANO", "MODENA", "NAPOLI",
    "NOVARA", "NUORO", "ORISTANO", "PADOVA", "PALERMO", "PARMA", "PAVIA", "PERUGIA", "PESARO",
    "PESCARA", "PIACENZA", "PISA", "PISTOIA", "PORDENONE", "POTENZA", "PRATO", "RAGUSA",
    "RAVENNA", "REGGIO DI CALABRIA", "REGGIO NELL'EMILIA", "RIETI", "RIMINI", "ROMA", "ROVIGO",
    "SALERNO", "SASSARI", "SAVONA", "SIENA", "SIRACUSA", "SONDRIO", "TARANTO", "TERAMO", "TERNI",
    "TORINO", "TRAPANI", "TRENTO", "TREVISO", "TRIESTE", "UDINE", "VARESE", "VENEZIA",
    "VERBANIA", "VERCELLI", "VERONA", "VIBO VALENTIA", "VICENZA", "VITERBO"};
// clang-format on
static_assert(std::size(kProvinces) == 103);

QString &folderOverride()
{
    // Empty until setComuniFolder sets it; shared by every caller of ComuniFolder.
    static QString folder;
    return folder;
}

} // namespace

void FillProvinceList(QStringList &list)
{
    for (const char *name : kProvinces)
        list << QLatin1String(name);
}

QString ComuniFolder()
{
    if (!folderOverride().isEmpty())
        return folderOverride();
    return ProgramDataPath(QStringLiteral("FilesComuni"));
}

void setComuniFolder(const QString &folder)
{
    folderOverride() = folder;
}

QStringList SplitLines(const QByteArray &bytes)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c != '\r' && c != '\n')
            continue;
        // Empty lines are kept: "A\n\nB" gives "A", "", "B".
        lines << fromCp1252(bytes.mid(start, i - start));
        // A CR followed by LF ends one line, not two: "A\r\nB\rC" gives "A", "B", "C".
        if (c == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    // Text after the last line end still makes a line; a final line end adds none.
    if (start < bytes.size())
        lines << fromCp1252(bytes.mid(start));
    return lines;
}

void LoadComuni(const QString &province, QStringList &list)
{
    // Cleared first, so the list is empty if the throw below happens.
    list.clear();
    // "ROMA" reads "ROMA.txt" in the comuni folder; the name is used as given, with no change of
    // case.
    const QString path = ComuniFolder() + QLatin1Char('/') + province + QLatin1String(".txt");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Error(QCoreApplication::translate("tavix", "Impossibile leggere l'elenco dei comuni "
                                                         "%1: %2")
                        .arg(path, file.errorString()));
    }
    list = SplitLines(file.readAll());
}

} // namespace tavix
