#pragma once

#include <QStringList>

namespace tavix::cli {

// "normalize-image FILE --kind m|f|e|a --out FILE.png": converts an image file to the kind's
// standard form, as the card does before sending it. Exit code 0; 1 when the file cannot be
// read or written; 2 on bad input.
int runNormalizeImage(const QStringList &args);

} // namespace tavix::cli
