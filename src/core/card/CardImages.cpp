/*
 * Keeps the four image slots of an open card in step with finished downloads, and derives from
 * them the paths a print names and the files the card must delete.
 */
#include "core/card/CardImages.h"

#include <QFileInfo>

namespace tavix {

void CardImages::setDownloaded(const std::array<QString, 4> &paths)
{
    for (ImageKind kind : kImageKinds)
        setDownloaded(kind, paths[size_t(kind)]);
}

void CardImages::setDownloaded(ImageKind kind, const QString &path)
{
    CardImage &image = (*this)[kind];
    // A download that did not arrive leaves its kind without an image.
    image.downloaded = !path.isEmpty() && QFileInfo::exists(path) ? path : QString();
    // A finished download drops any pending choice for its kind. Ownership follows whether a file
    // actually arrived.
    image.pending.clear();
    image.ownedByCard = !image.downloaded.isEmpty();
}

bool CardImages::anyPending() const
{
    for (const CardImage &image : m_images)
        if (!image.pending.isEmpty())
            return true;
    return false;
}

QString CardImages::firstDownloadedFolder() const
{
    for (const CardImage &image : m_images) {
        if (!image.downloaded.isEmpty())
            return QFileInfo(image.downloaded).path() + QLatin1Char('/');
    }
    return {};
}

std::array<QString, 4> CardImages::printPaths() const
{
    std::array<QString, 4> paths;
    for (ImageKind kind : kImageKinds) {
        const CardImage &image = (*this)[kind];
        // A pending kind is given empty because its file is not on the server yet, even when a
        // downloaded path is still set.
        if (image.pending.isEmpty())
            paths[size_t(kind)] = image.downloaded;
    }
    return paths;
}

QStringList CardImages::ownedFiles() const
{
    QStringList files;
    for (const CardImage &image : m_images) {
        // The downloaded path wins over the pending one. A file the user chose has ownedByCard
        // false and is skipped.
        const QString &file = image.downloaded.isEmpty() ? image.pending : image.downloaded;
        if (image.ownedByCard && !file.isEmpty())
            files << file;
    }
    return files;
}

} // namespace tavix
