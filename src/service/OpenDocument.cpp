/*
 * Opens a local file or an address with the desktop's default program, unless a replacement opener
 * set through setDocumentOpener takes the request instead.
 */
#include "service/OpenDocument.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <utility>

namespace tavix {

namespace {

DocumentOpener &replacement()
{
    // One opener shared by every call, built empty on first use, so the system path is taken until
    // a replacement is set.
    static DocumentOpener opener;
    return opener;
}

} // namespace

bool OpenDocument(const QString &fileOrAddress)
{
    if (replacement())
        return replacement()(fileOrAddress);
    // A path that exists on disk becomes a file URL; any other text is parsed as an address.
    const QUrl url = QFileInfo::exists(fileOrAddress) ? QUrl::fromLocalFile(fileOrAddress)
                                                      : QUrl(fileOrAddress);
    return QDesktopServices::openUrl(url);
}

DocumentOpener setDocumentOpener(DocumentOpener opener)
{
    return std::exchange(replacement(), std::move(opener));
}

} // namespace tavix
