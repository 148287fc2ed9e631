#pragma once

#include <QUrl>

#include <functional>

namespace tavix {

// The shell's "Open" on an address or a file: the user's browser, PDF reader or text viewer.
// Replaceable, so that tests record what would be opened instead of starting a program.
using UrlOpener = std::function<bool(const QUrl &url)>;

// Installs an opener and returns the previous one; an empty one restores the system's.
UrlOpener setUrlOpener(UrlOpener opener);

// False when nothing could open it.
bool ShellOpen(const QUrl &url);

} // namespace tavix
