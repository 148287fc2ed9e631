#pragma once

#include <QString>

namespace tavix {

class ResultTable;
class ServiceSession;

// The folder of the list and of its page: the per-user data folder, since the program's own
// folder is not writable on every system. Created when missing.
QString listPrintFolder();

// List printing without the windows: writes "lista_stampa.txt" into `folder` (ListFileBytes),
// posts it as "stampa_taf" with the session's account as "user" and "pwd" to `address` (the
// print base and the list page), and stores the answer as "file.html" there; returns that
// file's path. Both files are overwritten each time. Throws tavix::Error when a file cannot be
// written or the request fails (refused, HTTP error, time-out), and then writes no page.
QString PrintList(const ResultTable &table, ServiceSession &session, const QString &address,
                  const QString &folder);

} // namespace tavix
