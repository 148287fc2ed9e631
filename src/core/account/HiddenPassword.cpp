/*
 * Edits the hidden login password one typed key at a time and reports what changed, so the field's
 * stars can follow.
 */
#include "core/account/HiddenPassword.h"

namespace tavix {

PasswordKey ApplyPasswordKey(QString &hidden, QChar typed)
{
    // Backspace on an empty password is Discarded; otherwise it drops the last character.
    if (typed == QLatin1Char('\b')) {
        if (hidden.isEmpty())
            return PasswordKey::Discarded;
        hidden.chop(1);
        return PasswordKey::Removed;
    }
    if (typed == QLatin1Char(' ') || typed == QLatin1Char('"') || typed == QLatin1Char('\'') ||
        typed == QLatin1Char('\\') || !typed.isPrint())
        return PasswordKey::Discarded;
    hidden += typed;
    return PasswordKey::Appended;
}

} // namespace tavix
