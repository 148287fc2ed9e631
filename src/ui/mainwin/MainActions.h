#pragma once

#include <QCoreApplication>
#include <QHash>
#include <QRgb>
#include <QStringList>

#include <span>

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

namespace tavix {

// A menu of the main window's menu bar, in the bar's order.
struct MainMenuRow
{
    const char *name;  // object name
    const char *title; // translated when built
    int helpTopic;
};

// An action of the main window, in the order of its menu.
struct MainActionRow
{
    enum Flag : unsigned { Separated = 1, Checkable = 2 };

    const char *name;     // object name
    const char *caption;  // translated when built
    const char *hint;     // "short|long": the tooltip, and the long part for the status panel
    const char *shortcut; // portable text ("Ctrl+Shift+F12"), "" for none
    int helpTopic;        // 0: none
    const char *menu;     // object name of its menu; nullptr: in none, the window holds it
    unsigned flags;       // Separated: a separator before it in its menu
};

// An action's picture: the drawn picture named (data/icons/actions/<picture>.svg), or, when
// there is none, its mark on a tile of the command's colour.
struct ActionPictureRow
{
    const char *name;
    const char *mark;
    QRgb colour;
    const char *picture = "";
};

std::span<const MainMenuRow> mainMenuRows();
std::span<const MainActionRow> mainActionRows();
std::span<const ActionPictureRow> actionPictureRows();
// The toolbar in its order; "" is a separator.
std::span<const char *const> mainToolBarRow();

// What is wrong with such tables: a name given twice, an action whose menu is no menu, a
// picture or toolbar entry that is no action, a shortcut that does not read back. Empty when
// they are sound.
QStringList actionTableFaults(std::span<const MainMenuRow> menus,
                              std::span<const MainActionRow> actions,
                              std::span<const ActionPictureRow> pictures,
                              std::span<const char *const> toolBar);

// The main window's menus, actions and toolbar, built from the tables above, and found again
// by object name. Unsound tables, and asking for a name that is not there, stop the program
// with the fault named: a command must never go missing from its menu unseen.
class MainActions
{
    Q_DECLARE_TR_FUNCTIONS(MainActions)

public:
    MainActions(QWidget *window, QMenuBar *bar, QToolBar *toolBar);

    QAction *action(const QString &name) const;
    QMenu *menu(const QString &name) const;

private:
    void buildMenus(QMenuBar *bar);
    void buildActions(QWidget *window);
    void buildToolBar(QToolBar *toolBar) const;

    QHash<QString, QAction *> m_actions;
    QHash<QString, QMenu *> m_menus;
};

} // namespace tavix
