/*
 * Routes every event delivery through notify, so that an exception thrown by a handler is caught
 * there and shown in a message box instead of leaving the event loop.
 */
#include "ui/shell/TavixApplication.h"

#include "core/service/Error.h"
#include "core/service/TransferWatch.h"

#include "ui/controls/ZRMessageBox.h"

#include <exception>
#include <new>

TavixApplication::TavixApplication(int &argc, char **argv) : QApplication(argc, argv) {}

// The handlers run from the most specific type to the least: a cancelled transfer is dropped
// silently, and Error and bad_alloc come before std::exception so that their own texts are used.
bool TavixApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const tavix::TransferCancelled &) {
        // the user ended the wait: the work was left as it was
    } catch (const tavix::Error &e) {
        reportError(e.text());
    } catch (const std::bad_alloc &) {
        reportError(tr("Memoria insufficiente: l'operazione è stata interrotta"));
    } catch (const std::exception &e) {
        reportError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        reportError(tr("Errore sconosciuto"));
    }
    // Reached only after a caught exception; false tells Qt the event was not handled.
    return false;
}

void TavixApplication::reportError(const QString &text)
{
    // The message box is parented to the active window, which is null when none of the program's
    // windows is active.
    ZRMessageBox(activeWindow(), text, applicationDisplayName(), 16);
}
