/*
 * Sends the current table to the list print page. The list is written to a file and uploaded with
 * the session's credentials as a multipart form. The server's answer is then saved as a local HTML
 * page, and the path of that page is returned for display.
 */
#include "core/listprint/ListPrint.h"

#include "core/listprint/ListFile.h"
#include "core/service/Error.h"
#include "core/service/MultipartForm.h"
#include "core/service/ServiceSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace tavix {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ListPrint", text);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(tr("Impossibile scrivere il file %1: %2")
                        .arg(QDir::toNativeSeparators(path), file.errorString()));
}

} // namespace

QString listPrintFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // An empty location means the platform gives no per-user data folder; mkpath also succeeds
    // when the folder already exists.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        throw Error(tr("Impossibile creare la cartella dei dati dell'utente"));
    return folder;
}

QString PrintList(const ResultTable &table, ServiceSession &session, const QString &address,
                  const QString &folder)
{
    const QDir dir(folder);
    const QString listFile = dir.filePath(QStringLiteral("lista_stampa.txt"));
    const QString pageFile = dir.filePath(QStringLiteral("file.html"));
    // The list is written first because the form attaches it by its path. A throw here stops the
    // call before any request is made.
    writeFile(listFile, ListFileBytes(table));

    MultipartForm form;
    form.addText(QStringLiteral("user"), session.user());
    form.addText(QStringLiteral("pwd"), session.password());
    form.addFile(QStringLiteral("stampa_taf"), listFile);
    // When PostPage throws, the call ends here, so no page file is written for a failed request.
    const QString answer = session.PostPage(address, form);

    // The byte-order mark makes the browser read the page as UTF-8 whatever it declares.
    writeFile(pageFile, QByteArray("\xEF\xBB\xBF") + answer.toUtf8());
    return pageFile;
}

} // namespace tavix
