#pragma once

#include "ui/mainwin/SelectionDialog.h"

class QWidget;

namespace tavix {

// The main window as its feature controllers see it: the owner of their windows, its
// province and comune lists, and the states a selection moves it through (empty, searching,
// result). TCRMainForm implements it.
class MainView
{
public:
    // The window that owns the dialogs, the wait window and the message boxes.
    virtual QWidget *widget() = 0;
    // The lists as a dialog copies them.
    virtual ChoiceLists choiceLists() const = 0;
    // Both lists have an item selected (enabled or not).
    virtual bool bothListsSelected() const = 0;
    // Searching: the instruction label hidden (true), shown again (false).
    virtual void setSearching(bool searching) = 0;
    // The result state: SelezioneLabel := name, the grid shown over the instruction label, the
    // status labels and the result actions.
    virtual void showResult(const QString &name) = 0;
    // Back to the empty state with the default comune, as Ripristina_SB does.
    virtual void restoreEmpty() = 0;
    // After a list selection: the group entries of a result drawn from several comuni or
    // provinces, selected in their disabled list.
    virtual void MarkGroupResult(bool severalComuni, bool severalProvinces) = 0;

protected:
    ~MainView() = default;
};

} // namespace tavix
