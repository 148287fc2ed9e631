#pragma once

#include <QStringList>

namespace tavix::cli {

// "map COMUNE --out FILE.png [...]": the comune's PF map as a picture with its world file.
int runMap(const QStringList &args);

} // namespace tavix::cli
