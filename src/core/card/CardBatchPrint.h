#pragma once

#include "core/card/CardRow.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace tavix {

class SettingsStore;
class TDM_Data;

struct CardBatchItem
{
    CardRow point;      // the card's province is the row's
    QString comuneName; // as the card shows it ("ROMA")
};

struct CardBatchResult
{
    QString pdfPath;   // the merged document
    QStringList notes; // per PF, what was missing: "PF 0200/1: fotografia mancante"
};

// Prints each point's card in the standard layout as PDF through the service's card print page,
// as the card window does (its values from the row and the technician from the settings, the
// images the service holds for the point named when they could be downloaded), records each
// printed card in the session, fetches each document over the session and merges them, in
// order, into one PDF in `folder` named after the comune and the PF. A point without
// photograph, map extract or references is printed anyway and listed in the notes; the
// downloaded images are deleted afterwards. Throws tavix::Error with an Italian message, and
// writes no merged file, when the technician's name or register number is missing in the
// settings, when there is no point or more than kMaxCards, and naming the PF when a print or
// a fetch fails or a document is not a PDF.
CardBatchResult printCardsAsOnePdf(TDM_Data &data, const SettingsStore &settings,
                                   const std::vector<CardBatchItem> &items, const QString &folder);

// Every card is held in memory until the merge: a bound on what one batch may take.
inline constexpr int kMaxCards = 12;

} // namespace tavix
