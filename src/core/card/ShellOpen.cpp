/*
 * Sends every shell open through a replaceable function kept in a function-local static; when that
 * function is empty, QDesktopServices opens the address.
 */
#include "core/card/ShellOpen.h"

#include <QDesktopServices>

namespace tavix {

namespace {

UrlOpener &installedOpener()
{
    static UrlOpener opener;
    return opener;
}

} // namespace

UrlOpener setUrlOpener(UrlOpener opener)
{
    UrlOpener previous = std::move(installedOpener());
    installedOpener() = std::move(opener);
    return previous;
}

bool ShellOpen(const QUrl &url)
{
    if (const UrlOpener &opener = installedOpener())
        return opener(url);
    return QDesktopServices::openUrl(url);
}

} // namespace tavix
