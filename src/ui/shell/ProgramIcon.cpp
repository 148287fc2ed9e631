/*
 * Hands on the drawn program icon.
 */
#include "ui/shell/ProgramIcon.h"

#include "ui/controls/DrawnPicture.h"

namespace tavix {

QIcon ProgramIcon()
{
    return DrawnProgramIcon();
}

} // namespace tavix
