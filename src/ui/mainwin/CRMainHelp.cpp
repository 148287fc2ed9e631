// The main window's context help: the topics of its menus, controls and actions for F1.
#include "ui/mainwin/CRMain.h"
#include "ui_CRMain.h"

#include "ui/shell/Help.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace tavix {

void TCRMainForm::setupContextHelp()
{
    QMenuBar *bar = m_ui->ActionMainMenuBar;
    SetContextTopic(bar, 17);
    // File, Selezioni, Utilità, Visualizza, Strumenti, ?
    const int menuTopics[] = {18, 19, 20, 21, 24, 22};
    int next = 0;
    for (QAction *entry : bar->actions()) {
        QMenu *menu = entry->menu();
        if (!menu || next >= int(std::size(menuTopics)))
            continue;
        SetContextTopic(menu, menuTopics[next++]);
        EnableMenuHelp(menu);
    }
    SetContextTopic(m_ui->ActionToolBar, 2);
    SetContextTopic(m_ui->DBNavigator, 25);
    SetContextTopic(m_ui->Ripristina_SB, 11);
}

} // namespace tavix
