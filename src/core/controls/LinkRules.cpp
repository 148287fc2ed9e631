/*
 * Pure geometry for placing an edit's partner on one of four sides, and the reverse placement of
 * the edit from its partner, plus splitting a chained text into a fixed count of words. For the
 * same side and gap, placeBeside and placeOwner undo each other.
 */
#include "core/controls/LinkRules.h"

#include <cmath>

namespace tavix {

Allineamento opposite(Allineamento side)
{
    switch (side) {
    case Allineamento::Sinistra: return Allineamento::Destra;
    case Allineamento::Destra: return Allineamento::Sinistra;
    case Allineamento::Sopra: return Allineamento::Sotto;
    // Sotto, like any value outside the enum, reaches the final return, Sopra.
    case Allineamento::Sotto: break;
    }
    return Allineamento::Sopra;
}

int linkGap(double dotsPerInch)
{
    // 96 dpi gives 2; 120 dpi gives 2.5, which lround rounds away from zero to 3.
    return int(std::lround(dotsPerInch / 48.0));
}

QPoint placeBeside(const QRect &edit, QSize partner, Allineamento side, int gap)
{
    switch (side) {
    case Allineamento::Sinistra: return {edit.left() - partner.width() - gap, edit.top()};
    case Allineamento::Destra: return {edit.left() + edit.width() + gap, edit.top()};
    case Allineamento::Sopra: return {edit.left(), edit.top() - partner.height() - gap};
    case Allineamento::Sotto: break;
    }
    // Sotto: an edit at (10, 20) that is 21 pixels high, with gap 2, puts the partner at (10, 43).
    return {edit.left(), edit.top() + edit.height() + gap};
}

QPoint placeOwner(const QRect &partner, QSize owner, Allineamento side, int gap)
{
    switch (side) {
    case Allineamento::Sinistra: return {partner.left() + partner.width() + gap, partner.top()};
    // Destra means the partner is on the owner's right, so the owner starts its own width plus the
    // gap before the partner's left edge.
    case Allineamento::Destra: return {partner.left() - owner.width() - gap, partner.top()};
    case Allineamento::Sopra: return {partner.left(), partner.top() + partner.height() + gap};
    case Allineamento::Sotto: break;
    }
    return {partner.left(), partner.top() - owner.height() - gap};
}

QStringList splitGlobalText(const QString &value, QChar separator, int count)
{
    // SkipEmptyParts treats a run of separators as a single separator: "a;;b" with count 3 gives
    // "a", "b", "". Words beyond count are dropped by mid.
    QStringList words = value.split(separator, Qt::SkipEmptyParts);
    while (words.size() < count)
        words << QString();
    return words.mid(0, count);
}

} // namespace tavix
