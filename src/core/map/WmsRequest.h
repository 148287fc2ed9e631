#pragma once

#include "core/geo/GaussBoaga.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace tavix {

// A base layer of the map: a WMS server, its layers and how to ask it for images.
struct WmsLayer
{
    QString title;       // shown in "Visualizza > Sfondo"
    QUrl address;        // the server's address; its own query items are kept in every request
    QString version;     // "1.3.0" or "1.1.1"
    QStringList layers;  // drawn bottom first
    QString format;      // "image/png"
    QList<int> crs;      // EPSG codes the server offers
    QString attribution; // always drawn over the map
    // Scale denominators the layer is drawn within; 0 leaves that side open.
    double minScale = 0;
    double maxScale = 0;
};

// Whether a GetMap of this version writes the BBOX north first: WMS 1.3.0 follows the axis
// order of the EPSG database, which puts latitude first in the geographic systems (6706,
// 4258, 4326) and northing first in ETRS-TM32/33/34 (3044-3046), unlike UTM 25832-25834;
// 1.1.1 always writes east (longitude) first.
bool northFirst(int epsg, const QString &version);

// The CRS to ask the server for, among those it offers: the UTM zone on the fuso's central
// meridian (its axes nearly coincide with Gauss-Boaga), then its other UTM forms, then the
// geographic ETRF2000/ETRS89 systems; 0 when it offers none of them.
int preferredCrs(const QList<int> &offered, Fuso fuso);

// The GetMap address of one image. box is in the CRS with x east (or longitude) and y north
// (or latitude), whatever the version's axis order; the BBOX written follows that order.
QUrl getMapUrl(const WmsLayer &layer, int epsg, const QRectF &box, QSize size);

// The text of a WMS exception answer (ServiceExceptionReport of 1.1.1/1.3.0 or an OWS
// ExceptionReport), trimmed and bounded; nullopt when the body is no exception.
std::optional<QString> wmsExceptionText(const QByteArray &body, const QByteArray &contentType);

// The scale denominator of a map drawn at this many metres per pixel, with the standard
// rendering pixel of 0.28 mm.
double scaleDenominator(double metresPerPixel);
// Why the layer is not drawn at this scale, in Italian; empty when it is.
QString scaleRefusal(const WmsLayer &layer, double metresPerPixel);

// The largest image asked of a server, in pixels per side.
constexpr int MaxWmsImageSide = 2048;

} // namespace tavix
