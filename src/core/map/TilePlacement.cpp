/*
 * Places an image given in a CRS box onto the map's plane. placeImage samples a (Cells + 1)²
 * lattice across the box, converts each point through toPlane, and fits an affine transform from
 * image pixels to plane points. If every lattice point lies within half an image pixel of that
 * fit, paint draws the image with the one transform. Otherwise the placement is warped: paint
 * draws it cell by cell with a quad-to-quad transform per cell, and planeOf interpolates
 * bilinearly in the lattice.
 */
#include "core/map/TilePlacement.h"

#include <QPainter>
#include <QPolygonF>

#include <cmath>

namespace tavix {

namespace {

constexpr double MaxAffineResidualPixels = 0.5;

// Least-squares affine transformation from pixels to plane points (normal equations on
// centred coordinates, solved separately for x and y).
std::optional<QTransform> fitAffine(const std::vector<QPointF> &from,
                                    const std::vector<QPointF> &to)
{
    // from and to must have equal, non-zero sizes.
    const double n = double(from.size());
    QPointF fc, tc;
    for (std::size_t i = 0; i < from.size(); ++i) {
        fc += from[i] / n;
        tc += to[i] / n;
    }
    double suu = 0, suv = 0, svv = 0, sux = 0, svx = 0, suy = 0, svy = 0;
    for (std::size_t i = 0; i < from.size(); ++i) {
        const QPointF f = from[i] - fc, t = to[i] - tc;
        suu += f.x() * f.x();
        suv += f.x() * f.y();
        svv += f.y() * f.y();
        sux += f.x() * t.x();
        svx += f.y() * t.x();
        suy += f.x() * t.y();
        svy += f.y() * t.y();
    }
    const double det = suu * svv - suv * suv;
    // The determinant is zero when the pixel points are collinear; the negation also rejects NaN.
    if (!(std::abs(det) > 0))
        return std::nullopt;
    // Cramer's rule on the 2 × 2 normal equations, once for x and once for y.
    const double a = (sux * svv - svx * suv) / det, b = (svx * suu - sux * suv) / det;
    const double c = (suy * svv - svy * suv) / det, e = (svy * suu - suy * suv) / det;
    // x' = a u + b v + tx; y' = c u + e v + ty
    const double tx = tc.x() - a * fc.x() - b * fc.y(), ty = tc.y() - c * fc.x() - e * fc.y();
    // QTransform(m11, m12, m21, m22, dx, dy) maps (u, v) to (m11 u + m21 v + dx, m12 u + m22 v +
    // dy), hence the order a, c, b, e.
    return QTransform(a, c, b, e, tx, ty);
}

} // namespace

std::optional<TilePlacement> placeImage(QSize imageSize, const QRectF &crsBox,
                                        const CrsToPlane &toPlane)
{
    if (imageSize.isEmpty() || crsBox.isEmpty())
        return std::nullopt;
    TilePlacement p;
    p.imageSize = imageSize;
    std::vector<QPointF> pixels;
    const int n = TilePlacement::Cells;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            // The lattice is row-major, index j × (n + 1) + i, with row 0 at the north edge.
            const double u = double(i) / n, v = double(j) / n;
            // The image's top row is the box's north edge.
            const QPointF crs(crsBox.left() + u * crsBox.width(),
                              crsBox.bottom() - v * crsBox.height());
            const std::optional<QPointF> plane = toPlane(crs);
            // If any point fails to convert, the whole placement is refused.
            if (!plane)
                return std::nullopt;
            p.lattice.push_back(*plane);
            pixels.emplace_back(u * imageSize.width(), v * imageSize.height());
        }
    const std::optional<QTransform> affine = fitAffine(pixels, p.lattice);
    if (!affine)
        return std::nullopt;
    p.affine = *affine;
    // Residuals in pixels of the image: metres over the image's metres per pixel.
    const double metresPerPixel =
        std::sqrt(std::abs(affine->m11() * affine->m22() - affine->m12() * affine->m21()));
    for (std::size_t k = 0; k < pixels.size(); ++k) {
        const QPointF d = affine->map(pixels[k]) - p.lattice[k];
        p.residualPixels = std::max(p.residualPixels, std::hypot(d.x(), d.y()) / metresPerPixel);
    }
    // Warped when the worst residual is 0.5 pixels or more, or NaN.
    p.warped = !(p.residualPixels < MaxAffineResidualPixels);
    return p;
}

QPointF TilePlacement::planeOf(QPointF pixel) const
{
    if (!warped)
        return affine.map(pixel);
    const int n = Cells;
    const double fu = pixel.x() / imageSize.width() * n, fv = pixel.y() / imageSize.height() * n;
    // The clamp keeps a pixel on the far edge (x = width) in the last cell, where u becomes 1.
    const int i = std::clamp(int(fu), 0, n - 1), j = std::clamp(int(fv), 0, n - 1);
    const double u = fu - i, v = fv - j;
    auto at = [this, n](int ii, int jj) { return lattice[std::size_t(jj * (n + 1) + ii)]; };
    // Bilinear blend of the cell's four lattice corners.
    return (1 - v) * ((1 - u) * at(i, j) + u * at(i + 1, j)) +
           v * ((1 - u) * at(i, j + 1) + u * at(i + 1, j + 1));
}

void TilePlacement::paint(QPainter &painter, const QImage &image, const QTransform &toDevice) const
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!warped) {
        // affine * toDevice applies the affine first, then the device transform.
        painter.setTransform(affine * toDevice);
        painter.drawImage(QPointF(0, 0), image);
        painter.restore();
        return;
    }
    const int n = Cells;
    const double cw = double(imageSize.width()) / n, ch = double(imageSize.height()) / n;
    auto at = [this, n](int i, int j) { return lattice[std::size_t(j * (n + 1) + i)]; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const QRectF source(i * cw, j * ch, cw, ch);
            QTransform cell;
            const QPolygonF sourceQuad(
                {source.topLeft(), source.topRight(), source.bottomRight(), source.bottomLeft()});
            // A cell whose quads admit no transform is left undrawn.
            if (!QTransform::quadToQuad(
                    sourceQuad, QPolygonF({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)}),
                    cell))
                continue;
            painter.setTransform(cell * toDevice);
            // Only the cell's own part of the image is drawn, through its own transform.
            painter.drawImage(source, image, source);
        }
    painter.restore();
}

} // namespace tavix
