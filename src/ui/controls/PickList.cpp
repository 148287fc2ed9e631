/*
 * Helpers for pick-only combo boxes. Typing opens the list, focus-loss reasons are sorted into
 * leaving or not, and filling a list also widens its drop-down.
 */
#include "ui/controls/PickList.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QScrollBar>

bool DropDownOnTyping(QComboBox *combo, const QKeyEvent *event)
{
    const QString text = event->text();
    // Ctrl and Alt chords stay shortcuts, and a list already open handles its own typing.
    if (text.isEmpty() || !text.at(0).isPrint() ||
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) ||
        combo->view()->isVisible())
        return false;
    combo->showPopup();
    // Moves the current item to the first entry that starts with the typed text.
    combo->view()->keyboardSearch(text);
    return true;
}

bool LeavesControl(const QFocusEvent *event)
{
    // Only user-driven moves count; ActiveWindow, Popup and the other reasons fall to the default
    // and return false.
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::MouseFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason: return true;
    default: return false;
    }
}

void FillPickList(QComboBox *combo, const QStringList &items, const QString &selected)
{
    combo->clear();
    combo->addItems(items);
    // findText gives -1 when nothing matches, so an empty or unknown selection leaves no item
    // selected.
    combo->setCurrentIndex(selected.isEmpty() ? -1 : combo->findText(selected, Qt::MatchExactly));
    QAbstractItemView *view = combo->view();
    // The widest entry, plus the scroll bar, plus the frame on both sides.
    view->setMinimumWidth(view->sizeHintForColumn(0) +
                          view->verticalScrollBar()->sizeHint().width() + 2 * view->frameWidth());
}

QStringList PickListItems(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}
