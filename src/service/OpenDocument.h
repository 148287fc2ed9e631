#pragma once

#include <QString>

#include <functional>

namespace tavix {

// Asks the system to open a local file or an address with its default program (the browser for
// a page, the PDF reader for a PDF). Returns false when nothing could be started.
bool OpenDocument(const QString &fileOrAddress);

// Replaces the system's opener (tests record what they were asked to open); an empty function
// puts the system's one back. Returns the previous replacement.
using DocumentOpener = std::function<bool(const QString &fileOrAddress)>;
DocumentOpener setDocumentOpener(DocumentOpener opener);

} // namespace tavix
