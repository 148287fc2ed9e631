#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tavix {

// The image format a file name's extension names ("jpeg" for "foto.JPE"); empty when the
// extension names none the program knows.
QByteArray ImageFormatForFile(const QString &path);

// The entries of the image file dialog, limited to the extensions this build can read; an entry
// left with none is dropped. The first entry, "Tutti", gathers them all.
struct ImageFilterEntry
{
    QString label;          // "JPEG Bitmap (JPG;JPEG;JPE)"
    QStringList extensions; // "jpg", "jpeg", "jpe"
};
QList<ImageFilterEntry> ImageFilterEntries();
// The same as a file dialog filter: "Tutti (*.tif *.tiff ...);;TIFF Bitmap (TIF;TIFF) (*.tif *.tiff);;..."
QString ImageDialogFilter();
// Entries of the dialog that this build cannot read, for the record.
QStringList UnreadableFilterExtensions();

} // namespace tavix
