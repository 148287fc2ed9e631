#pragma once

#include <QStringList>

class QComboBox;
class QFocusEvent;
class QKeyEvent;

// Pick-only lists (non-editable combo boxes) as the program uses them.

// A printable key typed into a closed list opens it at the first entry that starts so; true
// when the key was used that way.
bool DropDownOnTyping(QComboBox *combo, const QKeyEvent *event);

// Whether losing the focus means the user went to another control of the window; opening the
// list's own drop-down, or a message box or another window taking the focus, does not.
bool LeavesControl(const QFocusEvent *event);

// Replaces the items and selects the one equal to `selected` (none when absent); the drop-down is
// wide enough for the longest entry.
void FillPickList(QComboBox *combo, const QStringList &items, const QString &selected = QString());

QStringList PickListItems(const QComboBox *combo);
