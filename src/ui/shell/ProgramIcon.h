#pragma once

#include <QIcon>

namespace tavix {

// The program's own picture (title bars, the About box): a trig-point marker on a blue tile,
// drawn at run time so the program carries no image file for it.
QIcon ProgramIcon();

} // namespace tavix
