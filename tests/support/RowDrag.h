#pragma once

class QWidget;

namespace tavix {
class TafDBGrid;
}

// Drops a row of the grid on the centre of `target` as a drag from the grid delivers it: the
// row becomes current, then enter, move and (when accepted) drop reach the target. Returns
// whether the target accepted the drop. (The offscreen platform runs no real drag.)
bool dropGridRow(tavix::TafDBGrid *grid, int row, QWidget *target);
