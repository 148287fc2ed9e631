#pragma once
// The common ground of the end-to-end tests of the client: a seeded tafserver of the test's own
// (TafServerProcess), and the client pointed at it: its service and print addresses, the comuni
// files and help pages of the source tree, the program's folders (data, settings, documents) in
// a temporary folder, and the shell's "Open" recording what it is asked to open. Started in
// initTestCase; everything is put back when the fixture ends.

#include "TafServerProcess.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <iterator>
#include <optional>

namespace tavix {
class SettingsStore;
}

class ServiceFixture
{
public:
    ServiceFixture() = default;
    ~ServiceFixture();
    ServiceFixture(const ServiceFixture &) = delete;
    ServiceFixture &operator=(const ServiceFixture &) = delete;

    // Seeds and starts the service and points the client at it; false with `error` set when
    // something fails.
    bool start(QString *error);

    QString baseUrl() const { return server.baseUrl(); }
    QString printBase() const { return server.baseUrl() + QStringLiteral("stampe/"); }
    // What the shell was asked to open, as local files.
    QStringList openedFiles() const;

    TafServerProcess server;
    QList<QUrl> opened;

private:
    bool useTemporaryFolders();

    // Where the program keeps its data and settings; its documents folder is named in the
    // settings folder's user-dirs.dirs, as the desktop names it.
    static constexpr const char *kFolderVariables[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME"};

    QTemporaryDir m_folders;
    bool m_foldersInUse = false;
    std::optional<QByteArray> m_savedFolders[std::size(kFolderVariables)]; // as they were
};

// The service's test account stored as after a registration: not a first start (unless asked),
// no update offered.
void storeTestAccount(tavix::SettingsStore &settings, bool firstStart = false);
