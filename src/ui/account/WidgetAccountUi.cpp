/*
 * Implements the account flows with widgets: messages go through ZRMessageBox on the focused
 * widget, the busy state uses the application's override cursor, and the wait window lives as long
 * as the scoped object held here. The login dialog is run by a runner installed after
 * construction, save names come from a file dialog, and paths or addresses go to the desktop's
 * default program.
 */
#include "ui/account/WidgetAccountUi.h"

#include "ui/controls/CRAttendere.h"
#include "ui/controls/ZRMessageBox.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QUrl>

namespace tavix {

WidgetAccountUi::WidgetAccountUi(QWidget *mainWindow) : m_mainWindow(mainWindow) {}

WidgetAccountUi::~WidgetAccountUi() = default;

int WidgetAccountUi::message(const QString &text, const QString &caption, int flags)
{
    return ZRMessageBox(QApplication::focusWidget(), text, caption, flags);
}

void WidgetAccountUi::setBusyCursor(bool busy)
{
    // Override cursors stack in Qt, so each busy call with true needs a matching call with false.
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void WidgetAccountUi::showWait(const QString &text)
{
    // The previous wait window is destroyed before the new one is built, so two never exist at
    // once.
    m_wait.reset();
    m_wait = std::make_unique<WaitWindowScope>(nullptr, text);
}

void WidgetAccountUi::closeWait()
{
    m_wait.reset();
}

void WidgetAccountUi::processEvents()
{
    // Handles pending events for at most 50 ms per call, so a long operation keeps the windows
    // painting.
    QApplication::processEvents(QEventLoop::AllEvents, 50);
}

int WidgetAccountUi::runLoginDialog()
{
    // With no runner installed the result is 2, as if the dialog had been cancelled.
    return m_runLogin ? m_runLogin() : 2;
}

QString WidgetAccountUi::askSaveFile(const QString &proposedName, const QString &folder)
{
    QFileDialog dialog(nullptr);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QObject::tr("Tutti (*)"));
    dialog.setDirectory(folder.isEmpty() ? QDir::homePath() : folder);
    dialog.selectFile(proposedName);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setSizeGripEnabled(true);
    // A cancelled dialog, or one that returns no selection, gives an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void WidgetAccountUi::openWithShell(const QString &pathOrAddress)
{
    // A relative path is resolved against the current folder; text that is not a path becomes a
    // URL.
    const QUrl url = QUrl::fromUserInput(pathOrAddress, QDir::currentPath(), QUrl::AssumeLocalFile);
    QDesktopServices::openUrl(url);
}

void WidgetAccountUi::closeMainWindow()
{
    if (m_mainWindow)
        m_mainWindow->close();
}

} // namespace tavix
