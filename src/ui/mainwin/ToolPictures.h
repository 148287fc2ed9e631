#pragma once

#include <QPixmap>
#include <QSize>

namespace tavix {

// The drawings behind the fields of the zone and distance windows (decoration only).
// A circle with its centre and a radius line.
QPixmap zoneCirclePicture(QSize size);
// Two points joined by a measured line.
QPixmap twoPointsPicture(QSize size);

} // namespace tavix
