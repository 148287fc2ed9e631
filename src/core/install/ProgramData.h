#pragma once

#include <QString>

namespace tavix {

// The path of a data file or folder of the program (help pages, comuni lists, the images'
// copyright note): beside the program first, as in a build folder, then in the installed data
// folder (share/tavix beside bin/). When neither exists, the path beside the program, which is
// the one a message should name.
QString ProgramDataPath(const QString &programDir, const QString &relative);
// The same beside the running program.
QString ProgramDataPath(const QString &relative);

} // namespace tavix
