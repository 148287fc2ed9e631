#pragma once
// The test layer's mark (magenta, deploy/demo-wms.map) found in a picture of the map.

#include <QColor>
#include <QImage>
#include <QPointF>

#include <optional>

// The centre of the mark's magenta pixels, in pixels; nullopt without any.
inline std::optional<QPointF> markAt(const QImage &image)
{
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 90 && c.blue() > 200) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    return n > 0 ? std::optional(QPointF(sx / n, sy / n)) : std::nullopt;
}
