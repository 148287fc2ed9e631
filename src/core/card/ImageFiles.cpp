/*
 * Maps a file's extension to the image reader format that reads it, and builds the image dialog's
 * entries from a fixed table. An alias table maps extensions whose reader goes by another name.
 * Each extension is checked against the reader formats this build supports. ImageFilterEntries
 * drops unreadable extensions, and any entry left with none, then puts "Tutti" first.
 * ImageDialogFilter and UnreadableFilterExtensions both derive from the same table and check.
 */
#include "core/card/ImageFiles.h"

#include <QFileInfo>
#include <QImageReader>

namespace tavix {

namespace {

struct Entry
{
    const char *name;
    const char *extensions; // blank-separated
};

// The dialog's entries in their order; "Tutti" is built from them.
const Entry kEntries[] = {
    {"TIFF Bitmap", "tif tiff fax g3n g3f"},
    {"JPEG Bitmap", "jpg jpeg jpe"},
    {"PaintBrush", "pcx"},
    {"Windows Bitmap", "bmp dib rle"},
    {"Windows Icon", "ico"},
    {"Windows Cursor", "cur"},
    {"Portable Network Graphics", "png"},
    {"Windows Metafile", "wmf"},
    {"Enhanced Windows Metafile", "emf"},
    {"Targa Bitmap", "tga targa vda icb vst pix"},
    {"Portable Pixmap, GrayMap, BitMap", "pxm ppm pgm pbm"},
    {"Wireless Bitmap", "wbmp"},
    {"JPEG2000", "jp2"},
    {"JPEG2000 Code Stream", "j2k jpc j2c"},
};

struct Alias
{
    const char *extension;
    const char *format;
};

// Extensions whose reader goes by another name. The rest name their format themselves.
const Alias kAliases[] = {
    {"tif", "tiff"},  {"jpg", "jpeg"}, {"jpe", "jpeg"}, {"dib", "bmp"}, {"rle", "bmp"},
    {"targa", "tga"}, {"vda", "tga"},  {"icb", "tga"},  {"vst", "tga"}, {"pix", "tga"},
    {"pxm", "ppm"},   {"jpc", "jp2"},  {"j2c", "jp2"},  {"j2k", "jp2"},
};

// Lower-cases, then maps an alias to its format; any other extension is its own format name. For
// example "JPE" becomes "jpe", then "jpeg", and "PNG" becomes "png".
QByteArray formatForExtension(const QString &extension)
{
    const QByteArray ext = extension.toLower().toLatin1();
    for (const Alias &alias : kAliases) {
        if (ext == alias.extension)
            return alias.format;
    }
    return ext;
}

bool readable(const QString &extension)
{
    // The supported formats are asked for once, at the first call, and kept for the rest of the
    // process.
    static const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    return formats.contains(formatForExtension(extension));
}

QStringList extensionsOf(const Entry &entry)
{
    // Splits on single blanks; the table's strings have no doubled or trailing blanks, so no empty
    // extension arises.
    return QString::fromLatin1(entry.extensions).split(QLatin1Char(' '));
}

QString labelFor(const QString &name, const QStringList &extensions)
{
    // For example "JPEG Bitmap" with "jpg" and "jpeg" gives "JPEG Bitmap (JPG;JPEG)".
    return QStringLiteral("%1 (%2)").arg(name, extensions.join(QLatin1Char(';')).toUpper());
}

} // namespace

QByteArray ImageFormatForFile(const QString &path)
{
    // Only the text after the last dot counts, so "foto.tar.JPE" gives "JPE".
    const QString extension = QFileInfo(path).suffix();
    if (extension.isEmpty())
        return {};
    for (const Entry &entry : kEntries) {
        // An extension in the dialog's table gets its format without checking that this build can
        // read it.
        if (extensionsOf(entry).contains(extension.toLower()))
            return formatForExtension(extension);
    }
    // Formats outside the dialog's list (a ".gif", a ".webp") still go by their own name.
    const QByteArray own = formatForExtension(extension);
    // Outside the table, an extension is kept only when a reader of that name exists; otherwise
    // the result is empty.
    return QImageReader::supportedImageFormats().contains(own) ? own : QByteArray();
}

QList<ImageFilterEntry> ImageFilterEntries()
{
    QList<ImageFilterEntry> entries;
    QStringList all;
    for (const Entry &entry : kEntries) {
        QStringList kept;
        for (const QString &extension : extensionsOf(entry)) {
            if (readable(extension))
                kept << extension;
        }
        if (kept.isEmpty())
            continue;
        entries.append({labelFor(QString::fromLatin1(entry.name), kept), kept});
        all << kept;
    }
    // Prepended after the loop so it comes first; it holds every kept extension in table order,
    // and it is present even when every other entry was dropped.
    entries.prepend({QStringLiteral("Tutti"), all});
    return entries;
}

QString ImageDialogFilter()
{
    QStringList filters;
    for (const ImageFilterEntry &entry : ImageFilterEntries()) {
        QStringList patterns;
        for (const QString &extension : entry.extensions)
            patterns << QStringLiteral("*.") + extension;
        // The label already ends in a parenthesis, so an entry reads "JPEG Bitmap (JPG;JPEG)
        // (*.jpg *.jpeg)".
        filters << QStringLiteral("%1 (%2)").arg(entry.label, patterns.join(QLatin1Char(' ')));
    }
    return filters.join(QStringLiteral(";;"));
}

QStringList UnreadableFilterExtensions()
{
    QStringList missing;
    for (const Entry &entry : kEntries) {
        for (const QString &extension : extensionsOf(entry)) {
            // Each extension appears once in the table, so the list has no duplicates.
            if (!readable(extension))
                missing << extension;
        }
    }
    return missing;
}

} // namespace tavix
