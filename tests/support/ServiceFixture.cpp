/*
 * Sets up and tears down the client's environment around a TafServerProcess. start() creates the
 * temporary folders and XDG variables, starts the server, then sets the URL, folder and opener
 * overrides that depend on it. The destructor clears each override and puts the folder variables
 * back as they were before.
 */
#include "ServiceFixture.h"

#include "core/card/ShellOpen.h"
#include "core/service/ServiceConstants.h"
#include "core/settings/CRGestioneRegistro.h"
#include "core/settings/ReferenceLists.h"
#include "ui/shell/Help.h"

#include <QDir>
#include <QFile>

using namespace tavix;

// Runs even when start() failed part-way. Each reset takes an empty value, so it is harmless when
// the matching setter never ran.
ServiceFixture::~ServiceFixture()
{
    setUrlOpener({});
    setServiceBaseOverride(QString());
    setPrintBaseOverride(QString());
    setComuniFolder(QString());
    setHelpFolder(QString());
    // Environment variables are touched only if useTemporaryFolders() got as far as setting them.
    for (int i = 0; m_foldersInUse && i < int(std::size(kFolderVariables)); ++i) {
        // A variable that was unset before is removed again, not left set to an empty value.
        if (m_savedFolders[i])
            qputenv(kFolderVariables[i], *m_savedFolders[i]);
        else
            qunsetenv(kFolderVariables[i]);
    }
}

bool ServiceFixture::start(QString *error)
{
    // The folders come before the server, so no server runs when they cannot be made.
    if (!useTemporaryFolders()) {
        *error = QStringLiteral("cartella temporanea non creata: %1").arg(m_folders.errorString());
        return false;
    }
    if (!server.start(error))
        return false;
    // The service and print addresses are known only once the server reports its port.
    setServiceBaseOverride(baseUrl());
    setPrintBaseOverride(printBase());
    setComuniFolder(QStringLiteral(TAVIX_SOURCE_DIR "/data/FilesComuni"));
    setHelpFolder(QStringLiteral(TAVIX_SOURCE_DIR "/data/help"));
    // Records each URL instead of opening it, and reports success so the caller goes on as if it
    // had opened.
    setUrlOpener([this](const QUrl &url) {
        opened << url;
        return true;
    });
    return true;
}

QStringList ServiceFixture::openedFiles() const
{
    QStringList files;
    for (const QUrl &url : opened)
        files << url.toLocalFile();
    return files;
}

bool ServiceFixture::useTemporaryFolders()
{
    // Fails when the temporary folder could not be created. The environment is then left
    // unchanged.
    if (!m_folders.isValid())
        return false;
    const QDir root(m_folders.path());
    const QString data = root.filePath(QStringLiteral("data"));
    const QString config = root.filePath(QStringLiteral("config"));
    const QString documents = root.filePath(QStringLiteral("Documenti"));
    QFile userDirs(QDir(config).filePath(QStringLiteral("user-dirs.dirs")));
    if (!root.mkpath(data) || !root.mkpath(config) || !root.mkpath(documents) ||
        !userDirs.open(QIODevice::WriteOnly))
        return false;
    // The documents folder is named through this file, not through an environment variable.
    userDirs.write("XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(documents) + "\"\n");
    userDirs.close();
    const QString folders[] = {data, config};
    // Keeps the folder list and the variable list the same length, so each variable gets its
    // folder.
    static_assert(std::size(folders) == std::size(kFolderVariables));
    for (int i = 0; i < int(std::size(kFolderVariables)); ++i) {
        // Only a variable that was set is saved. The destructor uses the empty optional to tell
        // "unset" from "empty".
        if (qEnvironmentVariableIsSet(kFolderVariables[i]))
            m_savedFolders[i] = qgetenv(kFolderVariables[i]);
        qputenv(kFolderVariables[i], QFile::encodeName(folders[i]));
    }
    m_foldersInUse = true;
    return true;
}

void storeTestAccount(SettingsStore &settings, bool firstStart)
{
    settings.WriteRootValue(setting::kUser, QString::fromUtf8(TafServerProcess::kUser));
    settings.WriteRootValue(setting::kPwd, QString::fromUtf8(TafServerProcess::kPassword));
    settings.WriteRootValue(setting::kVersione, QStringLiteral("99.0")); // no update offered
    // With firstStart true, the first-start flag is left as the store already has it.
    if (!firstStart)
        settings.WriteFirstStart(false);
    settings.WriteRegistered(true);
}
