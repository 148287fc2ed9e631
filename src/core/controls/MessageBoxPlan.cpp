/*
 * Turns Windows message-box flag bits into a plan. The low four bits pick the button set, the next
 * four bits the picture, and bits 8 to 11 the default button. The buttons are spread with equal
 * gaps across the row, and Esc is bound to the first button that returns Cancel or No.
 */
#include "core/controls/MessageBoxPlan.h"

#include <QCoreApplication>

namespace tavix {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ZRMessageBox", text);
}

QList<MessageButtonPlan> buttonsOfSet(unsigned set)
{
    switch (set) {
    case MB_OKCANCEL: return {{tr("OK"), IDOK}, {tr("Annulla"), IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{tr("&Interrompi"), IDABORT}, {tr("&Riprova"), IDRETRY}, {tr("I&gnora"), IDIGNORE}};
    case MB_YESNOCANCEL: return {{tr("&Si"), IDYES}, {tr("&No"), IDNO}, {tr("&Annulla"), IDCANCEL}};
    case MB_YESNO: return {{tr("&Si"), IDYES}, {tr("&No"), IDNO}};
    case MB_RETRYCANCEL: return {{tr("&Riprova"), IDRETRY}, {tr("&Annulla"), IDCANCEL}};
    // MB_OK, and any set value not listed, gives a single OK button.
    default: return {{tr("OK"), IDOK}};
    }
}

MessagePicture pictureOf(unsigned field)
{
    switch (field) {
    case MB_ICONERROR: return MessagePicture::Error;
    case MB_ICONQUESTION: return MessagePicture::Question;
    case MB_ICONWARNING: return MessagePicture::Warning;
    case MB_ICONINFORMATION: return MessagePicture::Information;
    default: return MessagePicture::None;
    }
}

// 0-based position of the default button; 3 (the fourth) marks none in every set.
int defaultPosition(unsigned field)
{
    switch (field) {
    case MB_DEFBUTTON2: return 1;
    case MB_DEFBUTTON3: return 2;
    case MB_DEFBUTTON4: return 3;
    default: return 0;
    }
}

} // namespace

MessageBoxPlan planMessageBox(unsigned flags, int buttonRowWidth)
{
    MessageBoxPlan plan;
    plan.buttons = buttonsOfSet(flags & 0x0F);
    plan.picture = pictureOf(flags & 0xF0);

    const int n = int(plan.buttons.size());
    // The row gets equal gaps around and between the buttons: a 300-pixel row with three buttons
    // gives (300 - 225) / 4 = 18, so the lefts are 18, 111 and 204.
    const int gap = (buttonRowWidth - MessageButtonWidth * n) / (n + 1);
    for (int i = 0; i < n; ++i) {
        plan.buttons[i].left = gap + i * (gap + MessageButtonWidth);
        const int result = plan.buttons[i].result;
        // Only the first match counts: in Si/No/Annulla, Esc presses No at index 1.
        if (plan.escapeIndex < 0 && (result == IDCANCEL || result == IDNO))
            plan.escapeIndex = i;
    }
    const int d = defaultPosition(flags & 0xF00);
    // A default position past the end of the set, such as MB_DEFBUTTON3 with Si/No, leaves no
    // default button.
    plan.defaultIndex = d < n ? d : -1;
    return plan;
}

} // namespace tavix
