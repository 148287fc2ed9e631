#pragma once

#include "core/service/ImageKind.h"

#include <QString>
#include <QStringList>

#include <array>

namespace tavix {

// The image of one kind on an open card: none, a file holding the server's image, or a file the
// user chose that is not on the server yet. At most one of the two paths is set.
struct CardImage
{
    QString downloaded;
    QString pending;
    // The file (downloaded, or pending once converted) was written by the card (a download or
    // a converted file), so the card deletes it when it goes; a file the user chose is never
    // deleted.
    bool ownedByCard = false;

    bool isEmpty() const { return downloaded.isEmpty() && pending.isEmpty(); }
};

// The four images of a card, in kind order.
class CardImages
{
public:
    CardImage &operator[](ImageKind kind) { return m_images[size_t(kind)]; }
    const CardImage &operator[](ImageKind kind) const { return m_images[size_t(kind)]; }

    void clear() { m_images = {}; }
    // The files of a download become the downloaded images, owned by the card; a kind whose
    // file is not there (the transfer failed) stays without an image.
    void setDownloaded(const std::array<QString, 4> &paths);
    // One kind's download, as it ends: its file when it arrived, else no image.
    void setDownloaded(ImageKind kind, const QString &path);
    bool anyPending() const;

    // The folder of the first downloaded image in kind order, ending with "/"; empty for none.
    QString firstDownloadedFolder() const;
    // Per kind, what a print names: the downloaded path unless an image is pending.
    std::array<QString, 4> printPaths() const;
    // The files the card must delete when it goes.
    QStringList ownedFiles() const;

private:
    std::array<CardImage, 4> m_images;
};

} // namespace tavix
