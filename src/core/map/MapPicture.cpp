/*
 * Fits a result's points and optional zone into a picture of a given size, then paints it.
 * frameMap chooses the plane rectangle and a single metres-per-pixel scale that hold everything
 * with a margin. MapFrame derives the plane-to-image transform and the world file from that.
 * paintMapPicture draws paper, base layer, zone, points, legend, north arrow, scale bar and
 * credits in that order, so later pieces lie above earlier ones.
 */
#include "core/map/MapPicture.h"

#include "core/geo/TafGeoRows.h"
#include "core/map/BaseLayer.h"
#include "core/map/MapDrawing.h"
#include "core/service/ResultTable.h"

#include <QLocale>
#include <QPainter>

#include <numeric>

namespace tavix {

namespace {
const QColor Paper(0xf6, 0xf3, 0xec);
}

// The y axis is flipped: planeView.bottom() is the north edge and becomes image row 0. With 2 m
// per pixel, left 1000 and bottom 5000, the point (1010, 4990) maps to pixel (5, 5).
QTransform MapFrame::planeToImage() const
{
    return QTransform(1 / metresPerPixel, 0, 0, -1 / metresPerPixel,
                      -planeView.left() / metresPerPixel, planeView.bottom() / metresPerPixel);
}

QString MapFrame::worldFile() const
{
    // The C locale keeps the decimal point a '.' whatever the user's locale is.
    const QLocale c = QLocale::c();
    const auto line = [&](double v) { return c.toString(v, 'f', 6) + QLatin1Char('\n'); };
    // The last two lines are half a pixel in from the north-west corner, because a world file
    // gives the centre of the upper left pixel.
    return line(metresPerPixel) + line(0) + line(0) + line(-metresPerPixel) +
           line(planeView.left() + metresPerPixel / 2) +
           line(planeView.bottom() - metresPerPixel / 2);
}

std::optional<MapFrame> frameMap(const TafMapPoints &points, const std::optional<MapZone> &zone,
                                 QSize size)
{
    // With no points, their bounds are ignored.
    QRectF r = points.points.empty() ? QRectF() : points.bounds;
    if (zone) {
        const QRectF circle(zone->centre.x() - zone->radius, zone->centre.y() - zone->radius,
                            2 * zone->radius, 2 * zone->radius);
        // The zone's square is united with the points' bounds, or stands alone when there are
        // none.
        r = r.isNull() ? circle : (r | circle);
    }
    if (r.isNull() || size.isEmpty())
        return std::nullopt;
    // The window's margin: room for the labels and the legend.
    const double margin = std::max(r.width(), r.height()) * 0.15 + 40;
    // For example, a rectangle 1000 m wide and 600 m tall gets 1000 × 0.15 + 40 = 190 m on each
    // side.
    r.adjust(-margin, -margin, margin, margin);
    MapFrame f;
    f.size = size;
    f.fuso = points.fuso;
    // The larger ratio makes both axes fit. For a 1380 m square in an 800 × 600 picture, the ratio
    // is max(1.725, 2.3) = 2.3 m per pixel, so the view is 1840 × 1380 m, centred on the
    // rectangle.
    f.metresPerPixel = std::max(r.width() / size.width(), r.height() / size.height());
    const QSizeF span(size.width() * f.metresPerPixel, size.height() * f.metresPerPixel);
    f.planeView = QRectF(r.center() - QPointF(span.width() / 2, span.height() / 2), span);
    return f;
}

void paintMapPicture(QPainter &painter, const MapFrame &frame, const TafMapPoints &points,
                     const ResultTable &table, const std::optional<MapZone> &zone,
                     BaseLayer *baseLayer)
{
    const QTransform toImage = frame.planeToImage();
    painter.fillRect(QRect(QPoint(0, 0), frame.size), Paper);
    if (baseLayer)
        baseLayer->paint(painter, toImage, frame.planeView, frame.metresPerPixel);
    painter.setRenderHint(QPainter::Antialiasing);
    if (zone) {
        painter.setPen(QPen(QColor(0xb0, 0x20, 0x60), 2, Qt::DashLine));
        painter.setBrush(QColor(0xb0, 0x20, 0x60, 28));
        const double r = zone->radius / frame.metresPerPixel;
        painter.drawEllipse(toImage.map(zone->centre), r, r);
    }
    std::vector<int> all(points.points.size());
    std::iota(all.begin(), all.end(), 0);
    const int pf = optionalField(table, QStringLiteral("PF"));
    const int foglio = optionalField(table, QStringLiteral("Foglio"));
    // Room is the picture's pixel area per point; max(1, …) keeps an empty set from dividing by
    // zero. Labels appear only at 2500 px² or more: an 800 × 600 picture labels up to 192 points.
    const double room =
        double(frame.size.width()) * frame.size.height() / std::max<double>(1, double(all.size()));
    std::function<QString(int)> label;
    if (room >= 2500)
        label = [&](int row) {
            return (pf >= 0 ? table.textAt(row, pf) : QString()) + QLatin1Char('/') +
                   (foglio >= 0 ? table.textAt(row, foglio) : QString());
        };
    paintMapPoints(painter, toImage, points.points, all, label);
    paintMapLegend(painter);
    paintNorthArrow(painter, frame.size);
    paintScaleBar(painter, frame.size, frame.metresPerPixel);
    if (baseLayer)
        baseLayer->paintCredits(painter, QRect(QPoint(0, 0), frame.size).adjusted(0, 0, -4, -4));
}

} // namespace tavix
