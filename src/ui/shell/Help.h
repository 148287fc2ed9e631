#pragma once

#include "core/help/HelpPages.h"

class QMenu;
class QWidget;

// The program's help window and F1: where the pages are is core (HelpPages.h).

// Opens the one help window of the program at the page of the topic (the contents page when the
// topic has no page), raised above the caller. The window is not modal: the user keeps working
// in the caller's window, also when that is a modal dialog.
void ShowHelp(QWidget *parent, int topic);

// Gives a window its help topic: F1 pressed in it opens the help there. Calling it again changes
// the topic (a dialog that serves two topics sets it when shown); -1 when the window has none.
void SetHelpTopic(QWidget *window, int topic);
int HelpTopicOf(const QWidget *window);

// Gives a control, a menu or an action a topic of its own: F1 pressed while the control has the
// focus (or the menu or action is highlighted) opens that topic instead of the window's.
void SetContextTopic(QObject *controlOrAction, int topic);
// The topic F1 opens in the window now: that of the focused control or of the nearest of its
// parents that has one, of the menu bar's highlighted menu, else the window's.
int ContextHelpTopic(const QWidget *window);
// F1 in an open menu opens the topic of its highlighted action, else the menu's.
void EnableMenuHelp(QMenu *menu);
