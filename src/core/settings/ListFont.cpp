/*
 * Builds the fixed-pitch list font: the named face at 8 points, with a typewriter hint.
 */
#include "core/settings/ListFont.h"

namespace tavix {

QFont ReferenceListFont()
{
    QFont font(QStringLiteral("Courier New"), 8);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

} // namespace tavix
