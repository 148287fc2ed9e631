#pragma once

#include <QIcon>

namespace tavix {

// The program's own picture (title bars, the About box): a trig-point marker on a blue tile,
// the same drawing the desktop shows for the installed program (data/icons/app).
QIcon ProgramIcon();

} // namespace tavix
