#pragma once

#include "core/card/CardPrintData.h"

namespace tavix {

struct CardRow;
class SettingsStore;

// What a print of the point's card sends when nothing was typed on the card: the row's values
// as the card shows them (the PF with its "0", the memos' line breaks as CR LF), the
// technician's values from the settings (the name in capitals, as the card's field holds it),
// the coordinates unless the settings leave them out, no images and no office.
CardPrintValues RowPrintValues(const CardRow &row, const QString &comuneName,
                               const SettingsStore &settings);

} // namespace tavix
