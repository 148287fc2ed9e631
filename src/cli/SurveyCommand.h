#pragma once

#include <QStringList>

namespace tavix::cli {

// "survey check-distances COMUNE --terrain T --measured A:B=M…" and
// "survey triangle COMUNE --near NORD,EST [--radius M] [--count K]", with the account options
// and "--format csv|table": the distance check against the tolerances and the fiducial
// triangles of a survey point, against the service's archive.
// Exit code 0; 1 when the service failed, a pair was refused or no triangle is admissible;
// 2 on bad input (an unknown PF included).
int runSurvey(const QStringList &args);

} // namespace tavix::cli
