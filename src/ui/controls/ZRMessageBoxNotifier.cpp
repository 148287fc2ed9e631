/*
 * Routes the core's error reports to the program's message box over the active window.
 */
#include "ui/controls/ZRMessageBoxNotifier.h"
#include "ui/controls/ZRMessageBox.h"

#include <QApplication>

void ZRMessageBoxNotifier::showError(const QString &caption, const QString &text)
{
    ZRMessageBox(QApplication::activeWindow(), text, caption, tavix::MB_OK | tavix::MB_ICONERROR);
}
