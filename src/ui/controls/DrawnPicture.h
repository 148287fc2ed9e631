#pragma once

#include <QIcon>
#include <QString>

#include <span>

class QWidget;

namespace tavix {

// The program's drawn pictures: the SVG files of data/icons/actions, built into the resources
// and rendered here at the sizes toolbars, menus and buttons ask for. Null for a name that has
// no picture, so a caller can fall back on a picture of its own.
QIcon DrawnPicture(const QString &name);

// The program's own icon (title bars, the About box), the one the desktop shows.
QIcon DrawnProgramIcon();

// A button of a window and the picture it shows.
struct ButtonPictureRow
{
    const char *button;  // object name
    const char *picture; // name in data/icons/actions, without ".svg"
};

// Gives each named button of the window its picture; a button or picture that is not there
// keeps its text alone.
void SetButtonPictures(QWidget *window, std::span<const ButtonPictureRow> rows);

} // namespace tavix
