/*
 * Fetches an installer into a scratch file in the private temporary folder, then fetches its
 * detached signature and checks the file against the release key. Only a verified file is moved to
 * the target. The ScratchFile guard deletes the scratch copy on every return, so a refused or
 * failed installer is left nowhere.
 */
#include "core/account/SignedUpdate.h"

#include "core/service/Error.h"
#include "core/service/ServiceConstants.h"
#include "core/service/ServiceSession.h"
#include "core/service/TempFolder.h"
#include "core/service/UpdateSignature.h"

#include <QCoreApplication>
#include <QFile>

namespace tavix {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("tavix", text);
}

// Removes the scratch copy on every way out.
struct ScratchFile
{
    QString path;
    ~ScratchFile() { QFile::remove(path); }
};

} // namespace

QString FetchSignedUpdate(ServiceSession &session, const QString &address, const QString &target)
{
    ScratchFile scratch{TempFolder() + QStringLiteral("aggiornamento.part")};
    // Clears a leftover scratch file before the download writes to the same name.
    QFile::remove(scratch.path);
    if (!session.Download(address, scratch.path, HttpTransport::kUpdateBytes))
        return tr("Impossibile scaricare l'aggiornamento: riprovare più tardi.");
    QByteArray signature;
    try {
        signature = session.Get(QUrl(address + QStringLiteral(".sig")));
    } catch (const Error &) {
        // no signature: refused below
    }
    if (!VerifyUpdateSignature(scratch.path, signature, releasePublicKey()))
        return tr("L'aggiornamento scaricato non ha una firma valida e potrebbe essere stato "
                  "alterato: non è stato salvato né avviato.");
    // The old target goes first because QFile::rename does not replace an existing file. Copy is
    // tried when rename fails, and the guard removes the scratch copy either way.
    QFile::remove(target);
    if (!QFile::rename(scratch.path, target) && !QFile::copy(scratch.path, target))
        return tr("Impossibile salvare l'aggiornamento in %1").arg(target);
    return {};
}

} // namespace tavix
