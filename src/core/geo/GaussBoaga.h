#pragma once

#include <QByteArrayView>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

namespace tavix {

// The two zones of Gauss-Boaga on the Monte Mario (Roma 40) datum.
enum class Fuso { Ovest, Est };

struct GeoPoint
{
    double lat = 0; // WGS84 degrees
    double lon = 0;
};

// The row's "Fuso" text: "OVEST"/"EST" as the archive writes it, also "O", "W", "E", "1", "2",
// any case, blanks around. Anything else is nullopt.
std::optional<Fuso> parseFuso(QByteArrayView text);
// The fuso whose false easting an east value carries (1,500 km west, 2,520 km east); nullopt
// when the value fits neither, as a Cassini-Soldner value does.
std::optional<Fuso> fusoOfEast(double east);
// The fuso of a row: its text when it agrees with the east value, the east value's when the
// text is blank or unknown; nullopt when they disagree or the east value fits no fuso.
std::optional<Fuso> rowFuso(QByteArrayView fusoText, double east);
QString fusoName(Fuso fuso); // "OVEST", "EST"

// Gauss-Boaga (EPSG:3003 fuso Ovest, EPSG:3004 fuso Est) to WGS84 (EPSG:4326) through PROJ,
// with the transformation PROJ chooses by area from the EPSG database without grids (no
// network, no ballpark). Points whose result falls outside the datum's area of use have no
// position. Not thread-safe: one converter per thread.
class GaussBoagaConverter
{
public:
    GaussBoagaConverter(); // throws tavix::Error when PROJ lacks its database
    ~GaussBoagaConverter();
    GaussBoagaConverter(const GaussBoagaConverter &) = delete;
    GaussBoagaConverter &operator=(const GaussBoagaConverter &) = delete;

    std::optional<GeoPoint> toWgs84(Fuso fuso, double east, double north) const;
    // Many points of one fuso at once: xy holds east, north pairs on entry and lon, lat pairs
    // on return; a point without position comes back as NaN.
    void toWgs84(Fuso fuso, double *xy, std::size_t count) const;
    // The same point in the other fuso's plane (x east, y north); nullopt when PROJ fails.
    std::optional<QPointF> toFuso(Fuso from, Fuso to, double east, double north) const;

    // Whether a plane point lies within the bounds of the datum's area of use in that fuso:
    // a cheap check for rows that are drawn without being converted.
    bool inPlane(Fuso fuso, double east, double north) const;

    // Method and expected error, for the metadata of exported files.
    static QString methodNote();
    static constexpr double ExpectedErrorMetres = 4.0;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tavix
